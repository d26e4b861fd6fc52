/*
 * Runs the tuning model's commands: each public one opens a Command for its span, writes the three
 * field texts through writeEntry/writeReceive/writeTransmit so a real change is flagged, and sends
 * words to the synthesizer through loadReceive/loadTransmit, which remember the last word and
 * frequency of each side. The tick re-enters the current mode: it reads the key line, sets the
 * mode line and loads the side the key calls for from its field, or holds that side on its
 * remembered word when the field does not read as a number. Band setup resets the synthesizer
 * around loading both home frequencies.
 */
#include "core/TuningCore.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "TuningCommand.h"
#include "TuningWords.h"
#include "core/BandPlan.h"
#include "core/FrequencyText.h"
#include "port/LineMap.h"
#include "synth/Synthesizer.h"

namespace zarrikon {

namespace {

constexpr double maxEntryKHz = TuningCore::highestKHz;
constexpr double receiveMinKHz = TuningCore::receiveLowestKHz;
constexpr double transmitMinKHz = 0.0;

}  // namespace

// Nothing for a band without a place in the plan, or for any mode but CW and RTTY.
std::optional<std::string_view> homeFrequency(int band, std::string_view mode) {
  const auto place = bandPlace(band);
  if (!place) return std::nullopt;
  if (mode == modeCw) return bandPlan[*place].homeCw;
  if (mode == modeRtty) return bandPlan[*place].homeRtty;
  return std::nullopt;
}

// The release hook takes whatever change is pending; with nothing to say it returns an empty
// telling, else a closure holding that change, so listeners are told after the lock is let go.
TuningCore::TuningCore(Port& port, FieldTexts& fields) : port_(port), fields_(fields) {
  lock_.setReleaseHook([this]() -> ModelLock::Telling {
    const Change change = notices_.takePending();
    if (!change.any()) return {};
    return [this, change] { notices_.pass(change); };
  });
}

// Any sense other than the two key values, such as the state before the first reading, gives
// nothing.
std::optional<bool> TuningCore::keyDown() const {
  if (state_.keySense == lines::keyDown) return true;
  if (state_.keySense == lines::keyUp) return false;
  return std::nullopt;
}

// Built afresh on each call from the port and the current state, so a changed port base or frame
// applies from the next load on.
Synthesizer TuningCore::synthesizer() {
  return Synthesizer(port_, state_.portBase, state_.frameStart, state_.frameEnd);
}

// The field is written even when unchanged; only a differing text flags a change for the notice.
void TuningCore::writeEntry(std::string_view text) {
  if (fields_.entryText() != text) fieldsChanged_ = true;
  fields_.setEntryText(text);
}

void TuningCore::writeReceive(std::string_view text) {
  if (fields_.receiveText() != text) fieldsChanged_ = true;
  fields_.setReceiveText(text);
  // A number ends the hold now, not at the next key-up: it is what the
  // receiver gets then.
  if (strictNumber(text)) receiveHeld_.reset();
}

void TuningCore::writeTransmit(std::string_view text) {
  if (fields_.transmitText() != text) fieldsChanged_ = true;
  fields_.setTransmitText(text);
  if (strictNumber(text)) transmitHeld_.reset();
}

void TuningCore::setEntryText(std::string_view text) {
  const Command command(*this);
  writeEntry(text);
}

// An offset ends only when the typed text differs, so writing the same text again keeps RIT or XIT
// on.
void TuningCore::setReceiveText(std::string_view text) {
  const Command command(*this);
  if (text != fields_.receiveText()) endOffset("typing");
  writeReceive(text);
}

void TuningCore::setTransmitText(std::string_view text) {
  const Command command(*this);
  if (text != fields_.transmitText()) endOffset("typing");
  writeTransmit(text);
}

// Kept in the state so that keyDown() and the notice reflect the latest reading.
std::int16_t TuningCore::readKeyLine() {
  const std::int16_t sense =
      lines::keySenseOf(port_.readPort(lines::statusAddress(state_.portBase)));
  state_.keySense = sense;
  return sense;
}

// Only the mode-line bit changes: high ORs it in, low masks it out with the complement, and every
// other bit of data goes back as read.
void TuningCore::writeModeLine(std::uint8_t data, bool high) {
  const auto value = high ? static_cast<std::uint8_t>(data | lines::modeLine)
                          : static_cast<std::uint8_t>(data & (0xFF ^ lines::modeLine));
  port_.writePort(lines::dataAddress(state_.portBase), value);
}

// The synthesizer gets the word first; the pair kept here is what holdReceive() loads again.
void TuningCore::loadReceive(double word, double kHz) {
  synthesizer().loadReceiveWord(word);
  lastReceive_ = Tuned{word, kHz};
}

void TuningCore::loadTransmit(double word, double kHz) {
  synthesizer().loadTransmitWord(word);
  lastTransmit_ = Tuned{word, kHz};
}

bool TuningCore::loadReceiveFromField() {
  const auto rx = strictNumber(fields_.receiveText());
  if (!rx) return false;
  loadReceive(words::receiveWord(state_, *rx), *rx);
  return true;
}

// With no plan chosen there is never a refusal here; otherwise the band the radio is on decides.
TuningCore::Refusal TuningCore::chosenPlanRefusal(double kHz) const {
  if (!transmitPlan().chosen()) return std::nullopt;
  return outsideBandText(state_.band, kHz);
}

// A transmit field outside the chosen plan reads as no number: the tick
// holds the transmitter where it last was rather than send it there.
bool TuningCore::loadTransmitFromField() {
  const auto tx = strictNumber(fields_.transmitText());
  if (!tx || chosenPlanRefusal(*tx)) return false;
  loadTransmit(words::transmitWord(state_, *tx), *tx);
  return true;
}

bool TuningCore::loadTransmitAndShiftFromField() {
  const auto tx = strictNumber(fields_.transmitText());
  if (!tx || chosenPlanRefusal(*tx)) return false;
  loadTransmitAndShift(words::transmitWord(state_, *tx), *tx);
  return true;
}

// Only the transmit load is remembered, so a later receive hold goes back to the receiver's own
// frequency, not the shift.
void TuningCore::loadTransmitAndShift(double transmitWord, double kHz) {
  loadTransmit(transmitWord, kHz);
  // The shift is the transmitter's: the receiver's last word stays its own.
  synthesizer().loadReceiveWord(words::shiftedWord(state_, transmitWord));
}

// A receive field that does not read leaves the transmitter untouched; otherwise the result is the
// transmit load's.
bool TuningCore::reloadReceiveThenTransmit() {
  const auto rx = strictNumber(fields_.receiveText());
  if (!rx) return false;
  loadReceive(words::summedReceiveWord(state_, *rx), *rx);
  return loadTransmitFromField();
}

// With no earlier receive load there is nothing to hold, and the side is not marked as held.
void TuningCore::holdReceive() {
  if (!lastReceive_) return;
  synthesizer().loadReceiveWord(lastReceive_->word);
  receiveHeld_ = Held{lastReceive_->kHz};
}

void TuningCore::holdTransmit(bool withShift) {
  // A word from another band may lie outside this one's plan.
  if (!lastTransmit_ || chosenPlanRefusal(lastTransmit_->kHz)) return;
  synthesizer().loadTransmitWord(lastTransmit_->word);
  if (withShift) synthesizer().loadReceiveWord(words::shiftedWord(state_, lastTransmit_->word));
  transmitHeld_ = Held{lastTransmit_->kHz};
}

// Everything remembered is cleared before the band setup, so no hold or offset from before carries
// into the start-up loads.
void TuningCore::startUp() {
  const Command command(*this);
  startingUp_ = true;
  state_ = RadioState{};
  offsets_ = {};
  offsetReturn_.reset();
  lastReceive_.reset();
  lastTransmit_.reset();
  receiveHeld_.reset();
  transmitHeld_.reset();

  bandSetup();
  enterRtty();

  // Both fields on the home frequency of the band and mode it starts in.
  const std::string_view startUpFrequency = *homeFrequency(state_.band, state_.mode);
  writeReceive(startUpFrequency);
  writeTransmit(startUpFrequency);

  // A sense that is neither key value loads nothing beyond the band setup's loads.
  const std::int16_t sense = readKeyLine();
  if (sense == lines::keyUp) {
    loadReceiveFromField();
  } else if (sense == lines::keyDown) {
    if (!loadTransmitFromField()) return;
    // The shift is taken here as 0.17 kHz below, read from the field afresh.
    const auto again = strictNumber(fields_.transmitText());
    if (!again) return;
    synthesizer().loadReceiveWord(words::startUpShiftWord(state_, *again));
  }
}

void TuningCore::commitEntryToReceive() {
  const Command command(*this);
  // Copied because the commit and the final writeEntry change the entry field this text comes
  // from.
  const std::string entry = fields_.entryText();
  const bool accepted = commitText(entry, receiveMinKHz, true);
  if (accepted) endOffset("R");
  // Called whether or not the commit was accepted; it keeps a note only when there is something to
  // say.
  noteEntry(entry, EntryNote::Command::receive, !accepted, receiveMinKHz, maxEntryKHz, false, true);
  writeEntry("");
}

void TuningCore::commitEntryToTransmit() {
  const Command command(*this);
  const std::string entry = fields_.entryText();
  const bool accepted = commitText(entry, transmitMinKHz, false);
  if (accepted) endOffset("X");
  noteEntry(entry, EntryNote::Command::transmit, !accepted, transmitMinKHz, maxEntryKHz, false,
            true);
  writeEntry("");
}

// The checks run in a fixed order and the first that fits wins: blank, no leading number, decimal
// comma, out of range, finer than a hertz, trailing text. For "14030,5" the reading is 14030, the
// rest ",5" starts with a comma and a digit, so the note says decimalComma though 14030 is in
// range.
void TuningCore::noteEntry(std::string_view text, EntryNote::Command command, bool refused,
                           double lowKHz, double highKHz, bool lowExcluded, bool wholeHertz) {
  EntryNote note;
  note.command = command;
  note.refused = refused;
  note.readKHz = leadingNumber(text);
  note.lowestKHz = lowKHz;
  note.highestKHz = highKHz;
  note.lowestExcluded = lowExcluded;
  const auto rest = afterLeadingNumber(text);
  const double v = note.readKHz;
  const bool comma =
      rest && rest->size() > 1 && (*rest)[0] == ',' && (*rest)[1] >= '0' && (*rest)[1] <= '9';
  // With lowExcluded the lowest value itself is out: low 0 excluded refuses a reading of 0.
  const bool inRange = (lowExcluded ? v > lowKHz : v >= lowKHz) && v <= highKHz;
  if (text.find_first_not_of(" \t\n") == std::string_view::npos) {
    note.why = EntryNote::Why::empty;
  } else if (!rest) {
    note.why = EntryNote::Why::notANumber;
  } else if (comma) {
    // Said first: "0,5" is refused as 0, but the comma is what went wrong.
    note.why = EntryNote::Why::decimalComma;
  } else if (!inRange) {
    note.why = EntryNote::Why::outOfRange;
  } else if (wholeHertz && !resolvesToWholeHertz(v)) {
    note.why = EntryNote::Why::finerThanOneHertz;
  } else if (!rest->empty()) {
    note.why = EntryNote::Why::trailingText;
  } else {
    // Read whole and taken: nothing to say.
    return;
  }
  // A later note within the same command replaces an earlier one.
  entryNote_ = note;
}

bool TuningCore::commitReceive(std::string_view text) {
  const Command command(*this);
  const bool accepted = commitText(text, receiveMinKHz, true);
  if (accepted) endOffset("R");
  return accepted;
}

bool TuningCore::commitTransmit(std::string_view text) {
  const Command command(*this);
  const bool accepted = commitText(text, transmitMinKHz, false);
  if (accepted) endOffset("X");
  return accepted;
}

// Accepted when the leading number lies between lowerBound and maxEntryKHz and resolves to whole
// hertz; "300" on the receive side is below 400 and refused with nothing written. The whole text,
// not the number, goes into the field.
bool TuningCore::commitText(std::string_view text, double lowerBound, bool receiveSide) {
  // The field may be the entry itself: keep the text before writing fields.
  const std::string entry(text);
  const double e = leadingNumber(entry);
  const bool accepted = e >= lowerBound && e <= maxEntryKHz && resolvesToWholeHertz(e);
  if (!accepted) return false;
  if (!receiveSide) {
    // Only the transmit side meets the chosen plan, and only that refusal is kept for the notice.
    if (Refusal no = chosenPlanRefusal(e)) {
      refuse(*no);
      return false;
    }
  }
  if (receiveSide) {
    writeReceive(entry);
  } else {
    writeTransmit(entry);
  }
  applyText(entry, receiveSide);
  return true;
}

void TuningCore::applyEntry(bool receiveSide) {
  const Command command(*this);
  applyText(fields_.entryText(), receiveSide);
}

// The receive side uses its own applied word and never meets the plan. On transmit, CW loads the
// transmit word alone; RTTY reads the key line now, loading the shift too with the key down, the
// transmit word alone with it up, and nothing for any other sense.
void TuningCore::applyText(std::string_view text, bool receiveSide) {
  const double e = leadingNumber(text);
  if (receiveSide) {
    loadReceive(words::appliedReceiveWord(state_, e), e);
    return;
  }
  if (chosenPlanRefusal(e)) return;
  const double w = words::transmitWord(state_, e);
  if (state_.mode == modeCw) {
    loadTransmit(w, e);
  } else if (state_.mode == modeRtty) {
    const std::int16_t sense = readKeyLine();
    if (sense == lines::keyDown) {
      loadTransmitAndShift(w, e);
    } else if (sense == lines::keyUp) {
      // The receiver is in use while the key is up, so leave it alone; the
      // transmitter then already holds the new frequency when the key goes down.
      loadTransmit(w, e);
    }
  }
}

// In CW the mode line is cleared whatever the key, then the side the key calls for is loaded or,
// failing a number, held.
void TuningCore::enterCw() {
  const Command command(*this);
  state_.mode = modeCw;
  const std::uint8_t d = port_.readPort(lines::dataAddress(state_.portBase));
  writeModeLine(d, false);
  const std::int16_t sense = readKeyLine();
  if (sense == lines::keyUp) {
    if (loadReceiveFromField()) {
      receiveHeld_.reset();
    } else {
      holdReceive();
    }
  } else if (sense == lines::keyDown) {
    if (loadTransmitFromField()) {
      transmitHeld_.reset();
    } else {
      holdTransmit(false);
    }
  }
}

// In RTTY the mode line follows the key: set with it down, clear with it up; any other sense
// writes nothing and loads nothing.
void TuningCore::enterRtty() {
  const Command command(*this);
  state_.mode = modeRtty;
  const std::uint8_t d = port_.readPort(lines::dataAddress(state_.portBase));
  const std::int16_t sense = readKeyLine();
  if (sense == lines::keyUp) {
    writeModeLine(d, false);
    if (loadReceiveFromField()) {
      receiveHeld_.reset();
    } else {
      holdReceive();
    }
  } else if (sense == lines::keyDown) {
    writeModeLine(d, true);
    if (loadTransmitAndShiftFromField()) {
      transmitHeld_.reset();
    } else {
      holdTransmit(true);
    }
  }
}

void TuningCore::setMode(Mode mode) {
  if (mode == Mode::cw) {
    enterCw();
  } else {
    enterRtty();
  }
}

// Each tick re-enters the current mode, so the key line is read again and the side it calls for
// reloaded every tickIntervalMs.
void TuningCore::tick() {
  const Command command(*this);
  ticked_ = true;
  if (state_.mode == modeCw) {
    enterCw();
  } else if (state_.mode == modeRtty) {
    enterRtty();
  }
}

void TuningCore::reloadRegisters() {
  const Command command(*this);
  reloadReceiveThenTransmit();
}

void TuningCore::selectBand(int band) {
  const Command command(*this);
  // Checked before ending the offset, so a band without a row leaves RIT or XIT as they were.
  if (!bandRow(band)) return;
  endOffset("the band button");
  selectBandKeepingOffset(band);
}

void TuningCore::selectBandKeepingOffset(int band) {
  const Command command(*this);
  const auto row = bandRow(band);
  if (!row) return;
  // Reselecting the band in use pushes nothing onto its stack.
  if (row->band != state_.band) leaveBand();
  state_.band = row->band;
  state_.ifOffset = row->ifOffset;
  double& own = bandScales_[*bandPlace(row->band)];
  // Without keepBandScales the band's own scale goes back to the table's, dropping its trim.
  if (!keepBandScales_) own = row->scale;
  state_.scale = own;
  bandSetup();
  // The band setup puts both sides on the home frequency; an offset in
  // force applies again from there.
  if (offsets_.any()) placeFromAnchor();
}

// The loads sit between the reset and its release, so both registers take the home frequencies
// before the synthesizer runs again.
void TuningCore::bandSetup() {
  const Command command(*this);
  synthesizer().sendControlWord(Synthesizer::resetAll);
  receiveOnHomeFrequency();
  transmitOnHomeFrequency();
  synthesizer().sendControlWord(Synthesizer::resetRelease);
}

void TuningCore::receiveOnHomeFrequency() {
  const Command command(*this);
  endOffset("QRP");
  if (const auto home = homeFrequency(state_.band, state_.mode)) {
    writeEntry(*home);
    // Goes through the entry and the receive commit, so its range checks and note apply and the
    // entry ends empty.
    commitEntryToReceive();
  }
}

void TuningCore::transmitOnHomeFrequency() {
  const Command command(*this);
  endOffset("QRP");
  if (const auto home = homeFrequency(state_.band, state_.mode)) {
    writeTransmit(*home);
    // Written straight to the field and loaded from it: the entry's range checks are skipped, the
    // chosen plan's is not.
    loadTransmitFromField();
  }
}

void TuningCore::calibrate(std::string_view selectedEntry) {
  const Command command(*this);
  // Only the first matching entry trims: "CAL +" on a scale of 1.0 gives 1.0000001. An entry that
  // matches none leaves the scale as it was, but the reload below still runs.
  for (const CalibrationStep& step : calibrationSteps) {
    if (selectedEntry == step.entry) {
      state_.scale = state_.scale * step.factor;
      if (const auto index = bandPlace(state_.band)) bandScales_[*index] = state_.scale;
      break;
    }
  }
  // CW reloads both sides; RTTY reloads only the transmitter and its shift.
  if (state_.mode == modeCw) {
    reloadReceiveThenTransmit();
  } else if (state_.mode == modeRtty) {
    loadTransmitAndShiftFromField();
  }
}

void TuningCore::keepBandScales(bool keep) {
  // These take the lock themselves rather than run as a Command.
  const std::lock_guard hold(lock_);
  keepBandScales_ = keep;
}

std::optional<double> TuningCore::bandScale(int band) const {
  const std::lock_guard hold(lock_);
  const auto index = bandPlace(band);
  if (!index) return std::nullopt;
  return bandScales_[*index];
}

bool TuningCore::setBandScale(int band, double scale) {
  const std::lock_guard hold(lock_);
  const auto index = bandPlace(band);
  // Zero, negative, NaN and infinite scales are refused.
  if (!index || !std::isfinite(scale) || scale <= 0.0) return false;
  bandScales_[*index] = scale;
  return true;
}

}  // namespace zarrikon
