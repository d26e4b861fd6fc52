#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clock/ModelLock.h"
#include "core/FieldTexts.h"
#include "core/RadioState.h"
#include "port/Port.h"

namespace zarrikon {

class Synthesizer;

// The tuning model: the one way in for every front end (the window, the
// network server, tests). It owns the radio state, computes every tuning word
// and alone talks to the synthesizer, through the port it is given. The
// frequencies live only as the three field texts; front ends read them here
// and learn of every change through the listeners. Handlers keep the names of
// the controls that run them.
//
// A strict read of a field that does not hold a number stops the operation at
// that read: nothing more is loaded, no field changes, and it returns
// normally. The tick reads the field again 100 ms later.
class TuningCore {
 public:
  TuningCore(Port& port, FieldTexts& fields) : port_(port), fields_(fields) {}
  TuningCore(const TuningCore&) = delete;
  TuningCore& operator=(const TuningCore&) = delete;

  static constexpr int tickIntervalMs = 100;

  // What one command or tick changed. Listeners run after the outermost
  // command has run to its end, never in the middle of one. A tick is always
  // announced, so that whoever watches the loads sees each tick's, even when
  // it only loaded the registers again.
  struct Change {
    bool fields = false;  // any of the three texts
    bool band = false;
    bool mode = false;
    bool keyLine = false;  // the last key-line reading
    bool scale = false;    // a calibration step or a band change
    bool tick = false;     // the notice ends a tick
    bool any() const { return fields || band || mode || keyLine || scale || tick; }
  };
  using Listener = std::function<void(const Change&)>;
  using ListenerId = int;
  ListenerId addListener(Listener listener);
  void removeListener(ListenerId id);

  // The one lock around the model: every command and every tick holds it
  // from its start to the end of its notice, so that when the tick runs on a
  // thread of its own a command never falls between a tick's loads, nor a
  // tick inside a command. Whoever reads the model outside a command (a
  // request that reads and then commands, a view copying what it shows)
  // takes it too.
  ModelLock& lock() const { return lock_; }
  // Where the notices go. Without a relay, listeners hear at once, on the
  // thread that ran the command. A relay that returns true has taken the
  // notice, to hand to tellListeners() later, on the listeners' own thread
  // and under the lock: how a tick on a thread of its own reaches front ends
  // through their event loop.
  using Relay = std::function<bool(const Change&)>;
  void setRelay(Relay relay) { relay_ = std::move(relay); }
  void tellListeners(const Change& change);

  // What front ends read.
  const RadioState& state() const { return state_; }
  std::string entryText() const { return fields_.entryText(); }
  std::string receiveText() const { return fields_.receiveText(); }
  std::string transmitText() const { return fields_.transmitText(); }
  // The last key-line reading: true for key down; nothing before the first.
  std::optional<bool> keyDown() const;

  // The operator's own typing into a field: the text is kept as typed and
  // nothing is loaded; the tick takes the receive and transmit texts from
  // there.
  void setEntryText(std::string_view text);
  void setReceiveText(std::string_view text);
  void setTransmitText(std::string_view text);

  // The start-up sequence; whoever owns the radio's time runs it once, then
  // the tick every tickIntervalMs.
  void startUp();

  // Commit the entry to the receiver (400..30000 kHz) or the transmitter
  // (0..30000 kHz), whole hertz only; the entry is empty afterwards.
  void key_R_Click();
  void key_X_Click();
  // Load the register(s) for the entry text; receiveSide tells whether the
  // command in progress is a receive-side one.
  void applyEntry(bool receiveSide);

  // The same commits for a text given by another front end: the checks,
  // readings and loads of R, X and X,R on that text, leaving the entry field
  // alone. True when the text was accepted.
  bool commitReceive(std::string_view text);
  bool commitTransmit(std::string_view text);
  bool commitBoth(std::string_view text);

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

  // Keypad: append the key's character to the end of the entry text.
  void key_0_Click();
  void key_1_Click();
  void key_2_Click();
  void key_3_Click();
  void key_4_Click();
  void key_5_Click();
  void key_6_Click();
  void key_7_Click();
  void key_8_Click();
  void key_9_Click();
  void key_dot_Click();
  void key_C_Click();
  // Combined entry: 1..25000 kHz to receiver and transmitter at once; the
  // entry is empty afterwards.
  void key_XandR_Click();

  // Steps by the entry, in kHz: receive 0 < d <= 100 and whole hertz only,
  // transmit 0 <= d <= 100. The entry is kept after a step so that it can be
  // repeated, and emptied when the step is refused. They stop before loading
  // when a field's value is so large that the word or the new value overflows.
  void key_RU_Click();
  void key_RD_Click();
  void key_XU_Click();
  void key_XD_Click();
  // Exchange and copies; R=X applies as a receive-side command and gives the
  // entry back its text afterwards.
  void key_SWAP_Click();
  void key_RequX_Click();
  void keyX_equR_Click();

  // Presets by band. The band edges commit to the transmitter and leave the
  // entry empty; the stations apply to the receiver and leave their text in
  // the entry; Beacons loads the receiver from the receive field.
  void key_Lend_Click();
  void key_middle_Click();
  void key_Uend_Click();
  void key_WWV_click();
  void key_CHU_Click();
  void key_W1AW_Click();
  void Beacons_Click();

 private:
  // Marks one public command for the listeners: the outermost one announces
  // what changed when it ends.
  class Command;

  // One preset text per band, in the order 17, 20, 30, 40, 80 m.
  struct PresetTexts {
    std::string_view m17, m20, m30, m40, m80;
  };

  Synthesizer synthesizer();
  // Field writes go through these, so that a change is noticed.
  void writeEntry(std::string_view text);
  void writeReceive(std::string_view text);
  void writeTransmit(std::string_view text);

  bool commitText(std::string_view text, double lowerBound, bool receiveSide);
  void applyText(std::string_view text, bool receiveSide);
  bool combinedEntry(std::string_view text);
  std::int16_t readKeyLine();
  // Load a register with the word of its field's strict reading; false, with
  // nothing loaded, when the field does not hold a number.
  bool loadReceiveFromField();
  bool loadTransmitFromField();
  // Writes the data register back with the mode line set or clear.
  void writeModeLine(std::uint8_t data, bool high);

  void appendToEntry(char key);
  // A refused entry or step: empty the entry field and nothing else.
  void discardEntry();
  void stepReceive(double sign);
  void stepTransmit(double sign);
  void bandEdgePreset(const PresetTexts& texts);
  void stationPreset(const PresetTexts& texts);
  // The preset for the current band, or nothing for a band without one.
  std::optional<std::string_view> presetForBand(const PresetTexts& texts) const;

  static constexpr PresetTexts lowerEdge{"18068", "14000", "10100", "7000", "3500"};
  static constexpr PresetTexts bandMiddle{"18118", "14175", "10125", "7150", "3750"};
  static constexpr PresetTexts upperEdge{"18168", "14350", "10150", "7300", "4000"};
  static constexpr PresetTexts wwv{"19999.2", "14999.2", "9999.2", "5000.8", "5000.8"};
  static constexpr PresetTexts chu{"14669.2", "14669.2", "7334.2", "7335.8", "3330.8"};
  static constexpr PresetTexts w1aw{"18097.5", "14047.5", "7047.5", "7047.5", "3581.5"};

  Port& port_;
  FieldTexts& fields_;
  RadioState state_;

  mutable ModelLock lock_;
  Relay relay_;
  std::vector<std::pair<ListenerId, Listener>> listeners_;
  ListenerId nextListenerId_ = 1;
  int commandDepth_ = 0;
  bool fieldsChanged_ = false;
  bool ticked_ = false;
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
