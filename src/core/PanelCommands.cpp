// The keypad, step, copy, exchange and preset commands of the tuning model.
#include <algorithm>
#include <cmath>
#include <string>

#include "TuningCommand.h"
#include "TuningWords.h"
#include "core/BandPlan.h"
#include "core/FrequencyText.h"
#include "core/TuningCore.h"
#include "synth/Synthesizer.h"

namespace zarrikon {

namespace {

// Accepted ranges, in kHz, both ends inclusive.
constexpr double stepMaxKHz = 100.0;

}  // namespace

void TuningCore::appendToEntry(char key) { appendToEntry(std::string_view(&key, 1)); }

void TuningCore::appendToEntry(std::string_view typed) {
  const Command command(*this);
  std::string text = fields_.entryText();
  text.append(typed);
  writeEntry(text);
}

void TuningCore::discardEntry() { writeEntry(""); }

void TuningCore::clearEntry() {
  const Command command(*this);
  discardEntry();
}

void TuningCore::commitEntryToBoth() {
  const Command command(*this);
  // Every way out, refused or carried out, leaves the entry empty.
  const std::string entry = fields_.entryText();
  const bool accepted = combinedEntry(entry);
  if (accepted) endOffset("X,R");
  noteEntry(entry, EntryNote::Command::both, !accepted, combinedMinKHz, combinedMaxKHz, false,
            true);
  discardEntry();
}

bool TuningCore::commitBoth(std::string_view text) {
  const Command command(*this);
  const bool accepted = combinedEntry(text);
  if (accepted) endOffset("X,R");
  return accepted;
}

bool TuningCore::combinedEntry(std::string_view text) {
  const std::string entry(text);
  if (!resolvesToWholeHertz(leadingNumber(entry))) return false;
  if (entry.empty()) return false;
  // The strict reading also refuses blanks only, trailing letters and a
  // second point, which the commits would let through.
  const auto v = strictNumber(entry);
  if (!v || *v < combinedMinKHz || *v > combinedMaxKHz) return false;
  if (Refusal no = chosenPlanRefusal(*v)) {
    refuse(*no);
    return false;
  }

  writeReceive(entry);
  loadReceive(words::summedReceiveWord(state_, *v), *v);
  writeTransmit(entry);
  loadTransmit(words::transmitWord(state_, *v), *v);
  return true;
}

void TuningCore::stepReceiveUp() { stepReceive(1.0); }
void TuningCore::stepReceiveDown() { stepReceive(-1.0); }
void TuningCore::stepTransmitUp() { stepTransmit(1.0); }
void TuningCore::stepTransmitDown() { stepTransmit(-1.0); }

void TuningCore::stepReceive(double sign) {
  const Command command(*this);
  const std::string entry = fields_.entryText();
  const double d = leadingNumber(entry);
  const bool refused = !resolvesToWholeHertz(d) || !(d > 0.0 && d <= stepMaxKHz);
  noteEntry(entry, EntryNote::Command::stepReceive, refused, 0.0, stepMaxKHz, true, true);
  if (refused) {
    discardEntry();
    return;
  }
  endOffset(sign > 0 ? "RU" : "RD");
  stepReceiveBy(sign, d);
}

void TuningCore::stepReceiveBy(double sign, double d) {
  const double r = leadingNumber(fields_.receiveText());
  const double word = words::steppedReceiveWord(state_, r, sign, d);
  // Only a field with a huge exponent gets here; loading the clamped word and
  // writing "Infinity" into the field would help nobody.
  if (!std::isfinite(word)) return;
  loadReceive(word, r + sign * d);
  // A finite word means a finite field value, and the step is at most 10 kHz.
  writeReceive(spacedText(r + sign * d));
}

void TuningCore::stepTransmit(double sign) {
  const Command command(*this);
  const std::string entry = fields_.entryText();
  const double d = leadingNumber(entry);
  const bool refused = !(d >= 0.0 && d <= stepMaxKHz);
  noteEntry(entry, EntryNote::Command::stepTransmit, refused, 0.0, stepMaxKHz, false, false);
  if (refused) {
    discardEntry();
    return;
  }
  endOffset(sign > 0 ? "XU" : "XD");
  stepTransmitBy(sign, d);
}

void TuningCore::stepTransmitBy(double sign, double d) {
  const double t0 = leadingNumber(fields_.transmitText());
  const double word = words::steppedTransmitWord(state_, t0, sign, d);
  if (!std::isfinite(word)) return;
  if (Refusal no = chosenPlanRefusal(t0 + sign * d)) {
    refuse(*no);
    return;
  }
  loadTransmit(word, t0 + sign * d);
  // The new text comes from the strict reading: a field that is not a number
  // stays as it is, though its lenient value has already been loaded.
  const auto t = strictNumber(fields_.transmitText());
  if (!t) return;
  // A strict reading is the lenient one of the same text, whose word was
  // finite: so is the stepped value. spacedText rounds to 15 significant
  // digits, as the round trip through plainText and leadingNumber would.
  writeTransmit(spacedText(*t + sign * d));
}

bool TuningCore::setTuningStepHz(int hz) {
  const Command command(*this);
  if (std::find(tuningStepsHz.begin(), tuningStepsHz.end(), hz) == tuningStepsHz.end()) {
    return false;
  }
  tuningStepHz_ = hz;
  return true;
}

// Every tuning step is whole hertz and at most 10 kHz, inside what RU/RD and
// XU/XD accept, so no notch is ever refused. Hz / 1000 is the same double as
// the step's text read by leadingNumber ("0.1" and 100 / 1000.0 alike).
void TuningCore::tuneReceive(int notches) { tuneSides(notches, true, false); }

void TuningCore::tuneTransmit(int notches) { tuneSides(notches, false, true); }

void TuningCore::tuneSides(int notches, bool receive, bool transmit) {
  const Command command(*this);
  // With RIT or XIT on, the knob on either field moves both and keeps the
  // offset.
  if (offsets_.any()) {
    transceive(notches);
    return;
  }
  const double d = tuningStepHz_ / 1000.0;
  const double sign = notches < 0 ? -1.0 : 1.0;
  for (long long n = std::abs(static_cast<long long>(notches)); n > 0; --n) {
    if (receive) stepReceiveBy(sign, d);
    if (transmit) stepTransmitBy(sign, d);
  }
}

void TuningCore::exchangeFrequencies() {
  const Command command(*this);
  const std::string oldReceive = fields_.receiveText();
  if (const auto tx = strictNumber(oldReceive)) {
    if (Refusal no = chosenPlanRefusal(*tx)) {
      refuse(*no);
      return;
    }
  }
  endOffset("<SWAP>");
  writeReceive(fields_.transmitText());
  writeTransmit(oldReceive);
  reloadReceiveThenTransmit();
}

void TuningCore::copyTransmitToReceive() {
  const Command command(*this);
  endOffset("R=X");
  const std::string saved = fields_.entryText();
  writeReceive(fields_.transmitText());
  writeEntry(fields_.transmitText());
  applyEntry(true);
  writeEntry(saved);
}

void TuningCore::copyReceiveToTransmit() {
  const Command command(*this);
  if (const auto tx = strictNumber(fields_.receiveText())) {
    if (Refusal no = chosenPlanRefusal(*tx)) {
      refuse(*no);
      return;
    }
  }
  endOffset("X=R");
  writeTransmit(fields_.receiveText());
  loadTransmitFromField();
}

void TuningCore::bandEdgePreset(Edge edge) {
  const Command command(*this);
  const TransmitBand* band = transmitPlan().band(state_.band);
  if (band == nullptr) return;
  endOffset("a preset");
  // The text itself, character for character, as the plan holds it.
  const std::string preset = edge == Edge::lower    ? band->lowerText
                             : edge == Edge::middle ? band->middleText
                                                    : band->upperText;
  writeEntry(preset);
  commitEntryToTransmit();
}

void TuningCore::stationPreset(std::string_view BandPlanRow::*text) {
  const Command command(*this);
  const auto place = bandPlace(state_.band);
  if (!place) return;
  endOffset("a preset");
  const std::string_view preset = bandPlan[*place].*text;
  writeEntry(preset);
  writeReceive(preset);
  // The preset stays in the entry field, so a following X sends it on.
  applyEntry(true);
}

void TuningCore::transmitOnLowerEdge() { bandEdgePreset(Edge::lower); }
void TuningCore::transmitOnBandMiddle() { bandEdgePreset(Edge::middle); }
void TuningCore::transmitOnUpperEdge() { bandEdgePreset(Edge::upper); }
void TuningCore::receiveWwv() { stationPreset(&BandPlanRow::wwv); }
void TuningCore::receiveChu() { stationPreset(&BandPlanRow::chu); }
void TuningCore::receiveW1aw() { stationPreset(&BandPlanRow::w1aw); }

std::optional<std::string_view> TuningCore::beaconFrequency(int band) {
  const auto place = bandPlace(band);
  if (!place || bandPlan[*place].beacon.empty()) return std::nullopt;
  return bandPlan[*place].beacon;
}

void TuningCore::receiveBeacons() {
  const Command command(*this);
  if (const auto beacon = beaconFrequency(state_.band)) {
    endOffset("a preset");
    writeReceive(*beacon);
  }
  loadReceiveFromField();
}

}  // namespace zarrikon
