/*
 * Keeps each band's stack of recallable slots, newest first, and the cursor of a run of recalls.
 * push and setStack accept only slots that usable() passes and bands that bandPlace finds, cap
 * each pile at slotsPerBand and clear lastRecall_. next reads the cursor without moving it;
 * recalled moves it once the caller has run the recall.
 */
#include "core/BandStacks.h"

#include <algorithm>
#include <cmath>

#include "core/FrequencyText.h"
#include "core/TuningCore.h"

namespace zarrikon {

namespace {

// Returned by stack() for an unknown band, so the reference it hands out stays valid.
const std::vector<BandStackSlot> noSlots;

// A NaN or infinity fails isfinite before the range checks; receive and transmit differ only in
// their lower bound.
bool takes(double kHz, double lowestKHz) {
  return std::isfinite(kHz) && kHz >= lowestKHz && kHz <= TuningCore::highestKHz &&
         resolvesToWholeHertz(kHz);
}

}  // namespace

bool BandStacks::usable(const BandStackSlot& slot) {
  const auto& steps = TuningCore::tuningStepsHz;
  return takes(slot.receiveKHz, TuningCore::receiveLowestKHz) && takes(slot.transmitKHz, 0.0) &&
         (slot.mode == modeCw || slot.mode == modeRtty) &&
         std::find(steps.begin(), steps.end(), slot.tuningStepHz) != steps.end();
}

std::optional<std::size_t> BandStacks::placeOf(int band) const { return bandPlace(band); }

bool BandStacks::push(int band, const BandStackSlot& slot) {
  const auto place = placeOf(band);
  if (!place || !usable(slot)) return false;
  std::vector<BandStackSlot>& pile = stacks_[*place];
  // Erasing an equal slot first makes a repeat move to the top instead of appearing twice; with
  // three slots held, a fourth distinct one drops the oldest at the back.
  std::erase(pile, slot);
  pile.insert(pile.begin(), slot);
  if (pile.size() > slotsPerBand) pile.resize(slotsPerBand);
  lastRecall_.reset();
  return true;
}

const std::vector<BandStackSlot>& BandStacks::stack(int band) const {
  const auto place = placeOf(band);
  return place ? stacks_[*place] : noSlots;
}

bool BandStacks::setStack(int band, const std::vector<BandStackSlot>& given) {
  const auto place = placeOf(band);
  if (!place) return false;
  std::vector<BandStackSlot>& pile = stacks_[*place];
  pile.clear();
  for (const BandStackSlot& slot : given) {
    if (pile.size() == slotsPerBand) break;
    if (!usable(slot) || std::find(pile.begin(), pile.end(), slot) != pile.end()) continue;
    pile.push_back(slot);
  }
  lastRecall_.reset();
  return true;
}

std::optional<BandStacks::Pick> BandStacks::next(int band) const {
  const std::vector<BandStackSlot>& pile = stack(band);
  if (pile.empty()) return std::nullopt;
  std::size_t index = 0;
  // The cursor advances only on the band last recalled: with three slots, after index 2 the next
  // pick wraps to 0.
  if (lastRecall_ && lastRecall_->band == band) index = (lastRecall_->index + 1) % pile.size();
  return Pick{index, pile.size(), pile[index]};
}

void BandStacks::recalled(int band, std::size_t index) { lastRecall_ = LastRecall{band, index}; }

}  // namespace zarrikon
