#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/FieldTexts.h"
#include "core/RadioState.h"
#include "port/Port.h"
#include "synth/Synthesizer.h"

namespace zarrikon {

// The tuning core: the one way in for every front end (the window, tests, any
// later control). It owns the radio state, talks to the synthesizer through
// the port it is given, and reads and writes the frequencies only as the
// field texts. Handlers keep the names of the controls that run them.
//
// A strict read of a field that does not hold a number stops the operation at
// that read: nothing more is loaded, no field changes, and it returns
// normally. The tick reads the field again 100 ms later.
class TuningCore {
 public:
  TuningCore(Port& port, FieldTexts& fields) : port_(port), fields_(fields) {}

  static constexpr int tickIntervalMs = 100;

  // The start-up sequence of the window's load event, up to the timer, which
  // the window then sets to tickIntervalMs.
  void startUp();

  // Commit the entry to the receiver (400..30000 kHz) or the transmitter
  // (0..30000 kHz), whole hertz only; the entry is empty afterwards.
  void key_R_Click();
  void key_X_Click();
  // Load the register(s) for the entry text; receiveSide tells whether the
  // command in progress is a receive-side one.
  void applyEntry(bool receiveSide);

  // Mode buttons and the 100 ms tick: set the mode line for the key line and
  // load what the key state calls for from the fields.
  void enterCw();
  void enterRtty();
  void MODE_CW_Click() { enterCw(); }
  void Mode_RTTY_Click() { enterRtty(); }
  void modeTick();
  void Timer1_Timer() { modeTick(); }

  // Band option buttons: the band's row, then the band setup.
  void seventeen_Click() { selectBand(17); }
  void twenty_Click() { selectBand(20); }
  void thirty_Click() { selectBand(30); }
  void forty_Click() { selectBand(40); }
  void eighty_Click() { selectBand(80); }
  void selectBand(int band);
  void bandSetup();
  // Home frequency of the band and mode to the receiver / the transmitter.
  void key_QRP_R_Click();
  void key_QRP_X_Click();

  // One calibration step, given the text of the selected list entry.
  void Calibrate_Click(std::string_view selectedEntry);

  // What the commands beside the core build on.
  const RadioState& state() const { return state_; }
  FieldTexts& fields() { return fields_; }
  Synthesizer synthesizer() {
    return Synthesizer(port_, state_.portBase, state_.frameStart, state_.frameEnd);
  }
  double receiveWord(double rxKHz) const { return zarrikon::receiveWord(state_, rxKHz); }
  double transmitWord(double txKHz) const { return zarrikon::transmitWord(state_, txKHz); }
  double shiftWord(double txKHz) const { return zarrikon::shiftWord(state_, txKHz); }
  double receiveOffsetHz() const { return zarrikon::receiveOffsetHz(state_); }

 private:
  void commit(double lowerBound, bool receiveSide);
  std::int16_t readKeyLine();
  // Load a register with the word of its field's strict reading; false, with
  // nothing loaded, when the field does not hold a number.
  bool loadReceiveFromField();
  bool loadTransmitFromField();
  // Writes the data register back with the mode line set or clear.
  void writeModeLine(std::uint8_t data, bool high);

  Port& port_;
  FieldTexts& fields_;
  RadioState state_;
};

// The home frequency of a band and mode, as the text written to the fields.
std::optional<std::string_view> homeFrequency(int band, std::string_view mode);

// The calibration list's entries and their factors, in list order.
struct CalibrationStep {
  std::string_view entry;
  double factor;
};
inline constexpr CalibrationStep calibrationSteps[4] = {
    {"CAL ++", 1.000001},
    {"CAL +", 1.0000001},
    {"CAL -", 0.9999999},
    {"CAL --", 0.999999},
};

}  // namespace zarrikon
