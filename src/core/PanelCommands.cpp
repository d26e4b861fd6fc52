// The operator panel's keypad, step, copy, exchange and preset commands, on
// the tuning model like the core's own handlers.
#include <cmath>
#include <string>

#include "TuningCommand.h"
#include "TuningWords.h"
#include "core/FrequencyText.h"
#include "core/TuningCore.h"
#include "synth/Synthesizer.h"

namespace zarrikon {

namespace {

// Accepted ranges, in kHz, both ends inclusive.
constexpr double combinedMinKHz = 1.0;
constexpr double combinedMaxKHz = 25000.0;
constexpr double stepMaxKHz = 100.0;

// The beacon frequencies of the two bands that have one.
constexpr std::string_view beacon17m = "18110";
constexpr std::string_view beacon20m = "14100";

}  // namespace

void TuningCore::appendToEntry(char key) {
  const Command command(*this);
  std::string text = fields_.entryText();
  text.push_back(key);
  writeEntry(text);
}

void TuningCore::discardEntry() { writeEntry(""); }

void TuningCore::key_0_Click() { appendToEntry('0'); }
void TuningCore::key_1_Click() { appendToEntry('1'); }
void TuningCore::key_2_Click() { appendToEntry('2'); }
void TuningCore::key_3_Click() { appendToEntry('3'); }
void TuningCore::key_4_Click() { appendToEntry('4'); }
void TuningCore::key_5_Click() { appendToEntry('5'); }
void TuningCore::key_6_Click() { appendToEntry('6'); }
void TuningCore::key_7_Click() { appendToEntry('7'); }
void TuningCore::key_8_Click() { appendToEntry('8'); }
void TuningCore::key_9_Click() { appendToEntry('9'); }
void TuningCore::key_dot_Click() { appendToEntry('.'); }

void TuningCore::key_C_Click() {
  const Command command(*this);
  discardEntry();
}

void TuningCore::key_XandR_Click() {
  const Command command(*this);
  // Every way out, refused or carried out, leaves the entry empty.
  combinedEntry(fields_.entryText());
  discardEntry();
}

bool TuningCore::commitBoth(std::string_view text) {
  const Command command(*this);
  return combinedEntry(text);
}

bool TuningCore::combinedEntry(std::string_view text) {
  const std::string entry(text);
  if (!resolvesToWholeHertz(leadingNumber(entry))) return false;
  if (entry.empty()) return false;
  // The strict reading also refuses blanks only, trailing letters and a
  // second point, which the commits would let through.
  const auto v = strictNumber(entry);
  if (!v || *v < combinedMinKHz || *v > combinedMaxKHz) return false;

  writeReceive(entry);
  synthesizer().loadReceiveWord(words::summedReceiveWord(state_, *v));
  writeTransmit(entry);
  synthesizer().loadTransmitWord(words::transmitWord(state_, *v));
  return true;
}

void TuningCore::key_RU_Click() { stepReceive(1.0); }
void TuningCore::key_RD_Click() { stepReceive(-1.0); }
void TuningCore::key_XU_Click() { stepTransmit(1.0); }
void TuningCore::key_XD_Click() { stepTransmit(-1.0); }

void TuningCore::stepReceive(double sign) {
  const Command command(*this);
  const double d = leadingNumber(fields_.entryText());
  if (!resolvesToWholeHertz(d) || !(d > 0.0 && d <= stepMaxKHz)) {
    discardEntry();
    return;
  }
  const double r = leadingNumber(fields_.receiveText());
  const double word = words::steppedReceiveWord(state_, r, sign, d);
  // Only a field with a huge exponent gets here; loading the clamped word and
  // writing "Infinity" into the field would help nobody.
  if (!std::isfinite(word)) return;
  synthesizer().loadReceiveWord(word);
  const double stepped = r + sign * d;
  if (!std::isfinite(stepped)) return;
  writeReceive(spacedText(stepped));
}

void TuningCore::stepTransmit(double sign) {
  const Command command(*this);
  const double d = leadingNumber(fields_.entryText());
  if (!(d >= 0.0 && d <= stepMaxKHz)) {
    discardEntry();
    return;
  }
  const double word =
      words::steppedTransmitWord(state_, leadingNumber(fields_.transmitText()), sign, d);
  if (!std::isfinite(word)) return;
  synthesizer().loadTransmitWord(word);
  // The new text comes from the strict reading: a field that is not a number
  // stays as it is, though its lenient value has already been loaded.
  const auto t = strictNumber(fields_.transmitText());
  if (!t) return;
  const double stepped = *t + sign * d;
  if (!std::isfinite(stepped)) return;
  // spacedText rounds to 15 significant digits, as the round trip through
  // plainText and leadingNumber would.
  writeTransmit(spacedText(stepped));
}

void TuningCore::key_SWAP_Click() {
  const Command command(*this);
  const std::string oldReceive = fields_.receiveText();
  writeReceive(fields_.transmitText());
  writeTransmit(oldReceive);

  const auto rxKHz = strictNumber(fields_.receiveText());
  if (!rxKHz) return;
  synthesizer().loadReceiveWord(words::summedReceiveWord(state_, *rxKHz));
  const auto txKHz = strictNumber(fields_.transmitText());
  if (!txKHz) return;
  synthesizer().loadTransmitWord(words::transmitWord(state_, *txKHz));
}

void TuningCore::key_RequX_Click() {
  const Command command(*this);
  const std::string saved = fields_.entryText();
  writeReceive(fields_.transmitText());
  writeEntry(fields_.transmitText());
  applyEntry(true);
  writeEntry(saved);
}

void TuningCore::keyX_equR_Click() {
  const Command command(*this);
  writeTransmit(fields_.receiveText());
  const auto txKHz = strictNumber(fields_.transmitText());
  if (!txKHz) return;
  synthesizer().loadTransmitWord(words::transmitWord(state_, *txKHz));
}

std::optional<std::string_view> TuningCore::presetForBand(const PresetTexts& texts) const {
  switch (state_.band) {
    case 17:
      return texts.m17;
    case 20:
      return texts.m20;
    case 30:
      return texts.m30;
    case 40:
      return texts.m40;
    case 80:
      return texts.m80;
    default:
      return std::nullopt;
  }
}

void TuningCore::bandEdgePreset(const PresetTexts& texts) {
  const Command command(*this);
  const auto preset = presetForBand(texts);
  if (!preset) return;
  writeEntry(*preset);
  key_X_Click();
}

void TuningCore::stationPreset(const PresetTexts& texts) {
  const Command command(*this);
  const auto preset = presetForBand(texts);
  if (!preset) return;
  writeEntry(*preset);
  writeReceive(*preset);
  // The preset stays in the entry field, so a following X sends it on.
  applyEntry(true);
}

void TuningCore::key_Lend_Click() { bandEdgePreset(lowerEdge); }
void TuningCore::key_middle_Click() { bandEdgePreset(bandMiddle); }
void TuningCore::key_Uend_Click() { bandEdgePreset(upperEdge); }
void TuningCore::key_WWV_click() { stationPreset(wwv); }
void TuningCore::key_CHU_Click() { stationPreset(chu); }
void TuningCore::key_W1AW_Click() { stationPreset(w1aw); }

void TuningCore::Beacons_Click() {
  const Command command(*this);
  if (state_.band == 17) {
    writeReceive(beacon17m);
  } else if (state_.band == 20) {
    writeReceive(beacon20m);
  }
  const auto rxKHz = strictNumber(fields_.receiveText());
  if (!rxKHz) return;
  synthesizer().loadReceiveWord(words::receiveWord(state_, *rxKHz));
}

}  // namespace zarrikon
