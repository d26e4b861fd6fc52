#include "core/TuningCore.h"

#include "core/FrequencyText.h"
#include "port/LineMap.h"

namespace zarrikon {

namespace {

struct HomeRow {
  int band;
  std::string_view cw;
  std::string_view rtty;
};

constexpr HomeRow homeTable[] = {
    {17, "18096", "18138"}, {20, "14060", "14088"}, {30, "10116", "10138"},
    {40, "7040", "7088"},   {80, "3560", "3588"},
};

constexpr double maxEntryKHz = 30000.0;
constexpr double receiveMinKHz = 400.0;
constexpr double transmitMinKHz = 0.0;

}  // namespace

std::optional<std::string_view> homeFrequency(int band, std::string_view mode) {
  for (const HomeRow& row : homeTable) {
    if (row.band != band) continue;
    if (mode == modeCw) return row.cw;
    if (mode == modeRtty) return row.rtty;
    return std::nullopt;
  }
  return std::nullopt;
}

std::int16_t TuningCore::readKeyLine() {
  const std::int16_t sense =
      lines::keySenseOf(port_.readPort(lines::statusAddress(state_.portBase)));
  state_.keySense = sense;
  return sense;
}

void TuningCore::writeModeLine(std::uint8_t data, bool high) {
  const auto value = high ? static_cast<std::uint8_t>(data | lines::modeLine)
                          : static_cast<std::uint8_t>(data & (0xFF ^ lines::modeLine));
  port_.writePort(lines::dataAddress(state_.portBase), value);
}

bool TuningCore::loadReceiveFromField() {
  const auto rx = strictNumber(fields_.receiveText());
  if (!rx) return false;
  synthesizer().loadReceiveWord(receiveWord(*rx));
  return true;
}

bool TuningCore::loadTransmitFromField() {
  const auto tx = strictNumber(fields_.transmitText());
  if (!tx) return false;
  synthesizer().loadTransmitWord(transmitWord(*tx));
  return true;
}

void TuningCore::startUp() {
  state_.portBase = 888;
  state_.frameStart = 213;
  state_.frameEnd = 212;
  state_.band = 20;
  state_.ifOffset = -5185;
  state_.scale = 85.89934592;
  state_.mode = modeRtty;
  state_.keySense.reset();

  bandSetup();
  enterRtty();

  fields_.setReceiveText(plainText(14088));
  fields_.setTransmitText(plainText(14088));

  const std::int16_t sense = readKeyLine();
  if (sense == lines::keyUp) {
    loadReceiveFromField();
  } else if (sense == lines::keyDown) {
    if (!loadTransmitFromField()) return;
    // The shift is taken here as 0.17 kHz below, read from the field afresh.
    const auto again = strictNumber(fields_.transmitText());
    if (!again) return;
    synthesizer().loadReceiveWord(((*again - 0.17) * 1000.0) * state_.scale);
  }
}

void TuningCore::key_R_Click() { commit(receiveMinKHz, true); }

void TuningCore::key_X_Click() { commit(transmitMinKHz, false); }

void TuningCore::commit(double lowerBound, bool receiveSide) {
  const std::string entry = fields_.entryText();
  const double e = leadingNumber(entry);
  const bool accepted = e >= lowerBound && e <= maxEntryKHz && resolvesToWholeHertz(e);
  if (accepted) {
    if (receiveSide) {
      fields_.setReceiveText(entry);
    } else {
      fields_.setTransmitText(entry);
    }
    applyEntry(receiveSide);
  }
  fields_.setEntryText("");
}

void TuningCore::applyEntry(bool receiveSide) {
  const double e = leadingNumber(fields_.entryText());
  if (receiveSide) {
    synthesizer().loadReceiveWord(((e + state_.ifOffset) * 1000.0) * state_.scale);
    return;
  }
  const double w = (e * 1000.0) * state_.scale;
  if (state_.mode == modeCw) {
    synthesizer().loadTransmitWord(w);
  } else if (state_.mode == modeRtty) {
    const std::int16_t sense = readKeyLine();
    if (sense == lines::keyDown) {
      synthesizer().loadTransmitWord(w);
      synthesizer().loadReceiveWord(w - 170.0 * state_.scale);
    } else if (sense == lines::keyUp) {
      // The receiver is in use while the key is up, so leave it alone; the
      // transmitter then already holds the new frequency when the key goes down.
      synthesizer().loadTransmitWord(w);
    }
  }
}

void TuningCore::enterCw() {
  state_.mode = modeCw;
  const std::uint8_t d = port_.readPort(lines::dataAddress(state_.portBase));
  writeModeLine(d, false);
  const std::int16_t sense = readKeyLine();
  if (sense == lines::keyUp) {
    loadReceiveFromField();
  } else if (sense == lines::keyDown) {
    loadTransmitFromField();
  }
}

void TuningCore::enterRtty() {
  state_.mode = modeRtty;
  const std::uint8_t d = port_.readPort(lines::dataAddress(state_.portBase));
  const std::int16_t sense = readKeyLine();
  if (sense == lines::keyUp) {
    writeModeLine(d, false);
    loadReceiveFromField();
  } else if (sense == lines::keyDown) {
    writeModeLine(d, true);
    const auto tx = strictNumber(fields_.transmitText());
    if (!tx) return;
    const double tw = transmitWord(*tx);
    synthesizer().loadTransmitWord(tw);
    synthesizer().loadReceiveWord(tw - 170.0 * state_.scale);
  }
}

void TuningCore::modeTick() {
  if (state_.mode == modeCw) {
    enterCw();
  } else if (state_.mode == modeRtty) {
    enterRtty();
  }
}

void TuningCore::selectBand(int band) {
  const auto row = bandRow(band);
  if (!row) return;
  state_.band = row->band;
  state_.ifOffset = row->ifOffset;
  state_.scale = row->scale;
  bandSetup();
}

void TuningCore::bandSetup() {
  synthesizer().sendControlWord(Synthesizer::resetAll);
  key_QRP_R_Click();
  key_QRP_X_Click();
  synthesizer().sendControlWord(Synthesizer::resetRelease);
}

void TuningCore::key_QRP_R_Click() {
  const auto home = homeFrequency(state_.band, state_.mode);
  if (!home) return;
  fields_.setEntryText(*home);
  key_R_Click();
}

void TuningCore::key_QRP_X_Click() {
  const auto home = homeFrequency(state_.band, state_.mode);
  if (!home) return;
  fields_.setTransmitText(*home);
  loadTransmitFromField();
}

void TuningCore::Calibrate_Click(std::string_view selectedEntry) {
  for (const CalibrationStep& step : calibrationSteps) {
    if (selectedEntry == step.entry) {
      state_.scale = state_.scale * step.factor;
      break;
    }
  }
  if (state_.mode == modeCw) {
    const auto r = strictNumber(fields_.receiveText());
    if (!r) return;
    synthesizer().loadReceiveWord(((*r * 1000.0) + receiveOffsetHz()) * state_.scale);
    const auto x = strictNumber(fields_.transmitText());
    if (!x) return;
    synthesizer().loadTransmitWord((*x * 1000.0) * state_.scale);
  } else if (state_.mode == modeRtty) {
    const auto x = strictNumber(fields_.transmitText());
    if (!x) return;
    const double w = (*x * 1000.0) * state_.scale;
    synthesizer().loadTransmitWord(w);
    synthesizer().loadReceiveWord(w - state_.scale * 170.0);
  }
}

}  // namespace zarrikon
