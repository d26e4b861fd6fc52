#include "panel/PanelCommands.h"

#include <cmath>
#include <string>

#include "core/FrequencyText.h"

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

void PanelCommands::appendToEntry(char key) {
  std::string text = core_.fields().entryText();
  text.push_back(key);
  core_.fields().setEntryText(text);
}

void PanelCommands::discardEntry() { core_.fields().setEntryText(""); }

void PanelCommands::key_0_Click() { appendToEntry('0'); }
void PanelCommands::key_1_Click() { appendToEntry('1'); }
void PanelCommands::key_2_Click() { appendToEntry('2'); }
void PanelCommands::key_3_Click() { appendToEntry('3'); }
void PanelCommands::key_4_Click() { appendToEntry('4'); }
void PanelCommands::key_5_Click() { appendToEntry('5'); }
void PanelCommands::key_6_Click() { appendToEntry('6'); }
void PanelCommands::key_7_Click() { appendToEntry('7'); }
void PanelCommands::key_8_Click() { appendToEntry('8'); }
void PanelCommands::key_9_Click() { appendToEntry('9'); }
void PanelCommands::key_dot_Click() { appendToEntry('.'); }
void PanelCommands::key_C_Click() { discardEntry(); }

void PanelCommands::key_XandR_Click() {
  FieldTexts& fields = core_.fields();
  // Every way out, refused or carried out, leaves the entry empty.
  const auto run = [&] {
    if (!resolvesToWholeHertz(leadingNumber(fields.entryText()))) return;
    if (fields.entryText().empty()) return;
    // The strict reading also refuses blanks only, trailing letters and a
    // second point, which the commits would let through.
    const std::string entry = fields.entryText();
    const auto v = strictNumber(entry);
    if (!v || *v < combinedMinKHz || *v > combinedMaxKHz) return;

    const double scale = core_.state().scale;
    fields.setReceiveText(entry);
    core_.synthesizer().loadReceiveWord((*v * 1000.0 + core_.receiveOffsetHz()) * scale);
    fields.setTransmitText(entry);
    core_.synthesizer().loadTransmitWord((*v * 1000.0) * scale);
  };
  run();
  discardEntry();
}

void PanelCommands::key_RU_Click() { stepReceive(1.0); }
void PanelCommands::key_RD_Click() { stepReceive(-1.0); }
void PanelCommands::key_XU_Click() { stepTransmit(1.0); }
void PanelCommands::key_XD_Click() { stepTransmit(-1.0); }

void PanelCommands::stepReceive(double sign) {
  FieldTexts& fields = core_.fields();
  if (!resolvesToWholeHertz(leadingNumber(fields.entryText()))) {
    discardEntry();
    return;
  }
  const double d = leadingNumber(fields.entryText());
  if (!(d > 0.0 && d <= stepMaxKHz)) {
    discardEntry();
    return;
  }
  const double r = leadingNumber(fields.receiveText());
  const double word =
      ((r * 1000.0 + core_.receiveOffsetHz()) + sign * (d * 1000.0)) * core_.state().scale;
  // Only a field with a huge exponent gets here; loading the clamped word and
  // writing "Infinity" into the field would help nobody.
  if (!std::isfinite(word)) return;
  core_.synthesizer().loadReceiveWord(word);
  const double stepped = r + sign * d;
  if (!std::isfinite(stepped)) return;
  fields.setReceiveText(spacedText(stepped));
}

void PanelCommands::stepTransmit(double sign) {
  FieldTexts& fields = core_.fields();
  const double d = leadingNumber(fields.entryText());
  if (!(d >= 0.0 && d <= stepMaxKHz)) {
    discardEntry();
    return;
  }
  const double word =
      (leadingNumber(fields.transmitText()) * 1000.0 + d * (sign * 1000.0)) * core_.state().scale;
  if (!std::isfinite(word)) return;
  core_.synthesizer().loadTransmitWord(word);
  // The new text comes from the strict reading: a field that is not a number
  // stays as it is, though its lenient value has already been loaded.
  const auto t = strictNumber(fields.transmitText());
  if (!t) return;
  const double stepped = *t + sign * d;
  if (!std::isfinite(stepped)) return;
  // spacedText rounds to 15 significant digits, as the round trip through
  // plainText and leadingNumber would.
  fields.setTransmitText(spacedText(stepped));
}

void PanelCommands::key_SWAP_Click() {
  FieldTexts& fields = core_.fields();
  const std::string oldReceive = fields.receiveText();
  fields.setReceiveText(fields.transmitText());
  fields.setTransmitText(oldReceive);

  const double scale = core_.state().scale;
  const auto rxKHz = strictNumber(fields.receiveText());
  if (!rxKHz) return;
  core_.synthesizer().loadReceiveWord((*rxKHz * 1000.0 + core_.receiveOffsetHz()) * scale);
  const auto txKHz = strictNumber(fields.transmitText());
  if (!txKHz) return;
  core_.synthesizer().loadTransmitWord((*txKHz * 1000.0) * scale);
}

void PanelCommands::key_RequX_Click() {
  FieldTexts& fields = core_.fields();
  const std::string saved = fields.entryText();
  fields.setReceiveText(fields.transmitText());
  fields.setEntryText(fields.transmitText());
  core_.applyEntry(true);
  fields.setEntryText(saved);
}

void PanelCommands::keyX_equR_Click() {
  FieldTexts& fields = core_.fields();
  fields.setTransmitText(fields.receiveText());
  const auto txKHz = strictNumber(fields.transmitText());
  if (!txKHz) return;
  core_.synthesizer().loadTransmitWord((*txKHz * 1000.0) * core_.state().scale);
}

std::optional<std::string_view> PanelCommands::presetForBand(const PresetTexts& texts) const {
  switch (core_.state().band) {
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

void PanelCommands::bandEdgePreset(const PresetTexts& texts) {
  const auto preset = presetForBand(texts);
  if (!preset) return;
  core_.fields().setEntryText(*preset);
  core_.key_X_Click();
}

void PanelCommands::stationPreset(const PresetTexts& texts) {
  const auto preset = presetForBand(texts);
  if (!preset) return;
  core_.fields().setEntryText(*preset);
  core_.fields().setReceiveText(*preset);
  // The preset stays in the entry field, so a following X sends it on.
  core_.applyEntry(true);
}

void PanelCommands::key_Lend_Click() { bandEdgePreset(lowerEdge); }
void PanelCommands::key_middle_Click() { bandEdgePreset(bandMiddle); }
void PanelCommands::key_Uend_Click() { bandEdgePreset(upperEdge); }
void PanelCommands::key_WWV_click() { stationPreset(wwv); }
void PanelCommands::key_CHU_Click() { stationPreset(chu); }
void PanelCommands::key_W1AW_Click() { stationPreset(w1aw); }

void PanelCommands::Beacons_Click() {
  FieldTexts& fields = core_.fields();
  if (core_.state().band == 17) {
    fields.setReceiveText(beacon17m);
  } else if (core_.state().band == 20) {
    fields.setReceiveText(beacon20m);
  }
  const auto rxKHz = strictNumber(fields.receiveText());
  if (!rxKHz) return;
  core_.synthesizer().loadReceiveWord(core_.receiveWord(*rxKHz));
}

}  // namespace zarrikon
