#include "core/BandStacks.h"

#include <algorithm>
#include <cmath>

#include "core/FrequencyText.h"
#include "core/TuningCore.h"

namespace zarrikon {

namespace {

const std::vector<BandStackSlot> noSlots;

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

std::optional<std::size_t> BandStacks::placeOf(int band) const {
  for (std::size_t i = 0; i < bandTable.size(); ++i) {
    if (bandTable[i].band == band) return i;
  }
  return std::nullopt;
}

bool BandStacks::push(int band, const BandStackSlot& slot) {
  const auto place = placeOf(band);
  if (!place || !usable(slot)) return false;
  std::vector<BandStackSlot>& stack = stacks_[*place];
  std::erase(stack, slot);
  stack.insert(stack.begin(), slot);
  if (stack.size() > slotsPerBand) stack.resize(slotsPerBand);
  lastRecall_.reset();
  return true;
}

const std::vector<BandStackSlot>& BandStacks::slots(int band) const {
  const auto place = placeOf(band);
  return place ? stacks_[*place] : noSlots;
}

bool BandStacks::setSlots(int band, const std::vector<BandStackSlot>& slots) {
  const auto place = placeOf(band);
  if (!place) return false;
  std::vector<BandStackSlot>& stack = stacks_[*place];
  stack.clear();
  for (const BandStackSlot& slot : slots) {
    if (stack.size() == slotsPerBand) break;
    if (!usable(slot) || std::find(stack.begin(), stack.end(), slot) != stack.end()) continue;
    stack.push_back(slot);
  }
  lastRecall_.reset();
  return true;
}

std::optional<BandStacks::Pick> BandStacks::next(int band) const {
  const std::vector<BandStackSlot>& stack = slots(band);
  if (stack.empty()) return std::nullopt;
  std::size_t index = 0;
  if (lastRecall_ && lastRecall_->band == band) index = (lastRecall_->index + 1) % stack.size();
  return Pick{index, stack.size(), stack[index]};
}

void BandStacks::recalled(int band, std::size_t index) { lastRecall_ = LastRecall{band, index}; }

}  // namespace zarrikon
