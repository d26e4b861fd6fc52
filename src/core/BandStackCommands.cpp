// The band stacks' part of the tuning model: what a band change leaves on
// them, and the recall.
#include <mutex>

#include "TuningCommand.h"
#include "core/FrequencyText.h"
#include "core/TuningCore.h"

namespace zarrikon {

void TuningCore::leaveBand() {
  // Where the radio is: the field's frequency, or the one a side is held on.
  const auto where = [](const std::string& text,
                        const std::optional<Held>& held) -> std::optional<double> {
    if (const auto kHz = strictNumber(text)) return kHz;
    if (held) return held->kHz;
    return std::nullopt;
  };
  const auto receive = where(fields_.receiveText(), receiveHeld_);
  const auto transmit = where(fields_.transmitText(), transmitHeld_);
  if (receive && transmit) {
    bandStacks_.push(state_.band, {*receive, *transmit, state_.mode, tuningStepHz_});
  }
  bandStacks_.endRecalls();
}

std::optional<TuningCore::StackRecall> TuningCore::recallBandStack(int band) {
  const Command command(*this);
  const auto pick = bandStacks_.next(band);
  if (!pick) return std::nullopt;
  const BandStackSlot& slot = pick->slot;
  endOffset("the band stack");
  if (state_.band != band) selectBand(band);
  if (state_.mode != slot.mode) setMode(slot.mode == modeCw ? Mode::cw : Mode::rtty);
  writeEntry(plainText(slot.receiveKHz));
  commitEntryToReceive();
  writeEntry(plainText(slot.transmitKHz));
  commitEntryToTransmit();
  if (tuningStepHz_ != slot.tuningStepHz) setTuningStepHz(slot.tuningStepHz);
  // After the band change, which starts every stack's recalls afresh.
  bandStacks_.recalled(band, pick->index);
  return StackRecall{band, pick->index + 1, pick->count};
}

std::vector<BandStackSlot> TuningCore::bandStack(int band) const {
  const std::lock_guard hold(lock_);
  return bandStacks_.stack(band);
}

bool TuningCore::setBandStack(int band, const std::vector<BandStackSlot>& given) {
  const std::lock_guard hold(lock_);
  return bandStacks_.setStack(band, given);
}

}  // namespace zarrikon
