#pragma once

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
// changes, and it returns normally.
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

  // Steps by the entry, in kHz.
  void key_RU_Click();
  void key_RD_Click();
  void key_XU_Click();
  void key_XD_Click();
  // Exchange and copies.
  void key_SWAP_Click();
  void key_RequX_Click();
  void keyX_equR_Click();

  // Presets by band.
  void key_Lend_Click();
  void key_middle_Click();
  void key_Uend_Click();
  void key_WWV_click();
  void key_CHU_Click();
  void key_W1AW_Click();
  void Beacons_Click();

 private:
  TuningCore& core_;
};

}  // namespace zarrikon
