#pragma once

#include <optional>
#include <string_view>

#include "core/TuningCore.h"

namespace zarrikon {

// The operator panel's keypad, step, copy, exchange and preset commands,
// kept free of the toolkit so that tests run them without a window. They go
// through the tuning core like every other front end, and read and write the
// frequencies only as the core's field texts.
//
// Where a command reads a field strictly and the text is not a number, it
// stops at that read as the core does: nothing more is loaded, nothing more
// changes, and it returns normally. The step commands stop the same way when
// a field's value is so large that the word or the new value overflows.
class PanelCommands {
 public:
  explicit PanelCommands(TuningCore& core) : core_(core) {}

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
  // Combined entry: 1..25000 kHz to receiver and transmitter at once.
  void key_XandR_Click();

  // Steps by the entry, in kHz: receive 0 < d <= 100 and whole hertz only,
  // transmit 0 <= d <= 100. The entry is kept after a step so that it can be
  // repeated, and emptied when the step is refused.
  void key_RU_Click();
  void key_RD_Click();
  void key_XU_Click();
  void key_XD_Click();
  // Exchange and copies; R=X applies through the core as a receive-side
  // command and gives the entry back its text afterwards.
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
  // One preset text per band, in the order 17, 20, 30, 40, 80 m.
  struct PresetTexts {
    std::string_view m17, m20, m30, m40, m80;
  };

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

  TuningCore& core_;
};

}  // namespace zarrikon
