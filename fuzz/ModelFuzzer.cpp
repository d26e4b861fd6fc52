// The tuning model driven by any sequence of commands, field texts, key
// changes and ticks over the simulated transceiver, checked after each step
// as FuzzRadio.h says.

#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "FuzzRadio.h"
#include "core/TuningCore.h"

namespace {

using namespace zarrikon;
using fuzz::Radio;

using Handler = void (TuningCore::*)();
constexpr Handler handlers[] = {
    &TuningCore::key_R_Click,     &TuningCore::key_X_Click,     &TuningCore::MODE_CW_Click,
    &TuningCore::Mode_RTTY_Click, &TuningCore::seventeen_Click, &TuningCore::twenty_Click,
    &TuningCore::thirty_Click,    &TuningCore::forty_Click,     &TuningCore::eighty_Click,
    &TuningCore::key_QRP_R_Click, &TuningCore::key_QRP_X_Click, &TuningCore::key_0_Click,
    &TuningCore::key_1_Click,     &TuningCore::key_4_Click,     &TuningCore::key_9_Click,
    &TuningCore::key_dot_Click,   &TuningCore::key_C_Click,     &TuningCore::key_XandR_Click,
    &TuningCore::key_RU_Click,    &TuningCore::key_RD_Click,    &TuningCore::key_XU_Click,
    &TuningCore::key_XD_Click,    &TuningCore::key_SWAP_Click,  &TuningCore::key_RequX_Click,
    &TuningCore::keyX_equR_Click, &TuningCore::key_Lend_Click,  &TuningCore::key_middle_Click,
    &TuningCore::key_Uend_Click,  &TuningCore::key_WWV_click,   &TuningCore::key_CHU_Click,
    &TuningCore::key_W1AW_Click,  &TuningCore::Beacons_Click,   &TuningCore::Timer1_Timer,
};
constexpr const char* calibrationTexts[] = {"CAL ++", "CAL +", "CAL -", "CAL --", "CAL", ""};

// A short text: mostly what an operator types, sometimes any bytes.
std::string text(fuzz::Input& in) {
  static const char alphabet[] = "0123456789. -+eE";
  const std::size_t length = in.byte() % 12;
  std::string out;
  const bool raw = in.byte() % 8 == 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = in.byte();
    out.push_back(raw ? static_cast<char>(b) : alphabet[b % (sizeof alphabet - 1)]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Radio radio;
  radio.port.setKeyDown(in.byte() % 2 == 1);
  radio.core.startUp();
  radio.checkLink();
  for (int step = 0; step < 48 && !in.empty(); ++step) {
    const std::uint8_t op = in.byte();
    switch (op % 8) {
      case 0:
        radio.fields.entry = text(in);
        break;
      case 1:
        radio.fields.receive = text(in);
        break;
      case 2:
        radio.fields.transmit = text(in);
        break;
      case 3:
        radio.port.setKeyDown(!radio.port.keyDown());
        break;
      case 4:
        radio.core.Calibrate_Click(calibrationTexts[in.byte() % std::size(calibrationTexts)]);
        break;
      case 5:
        radio.tickAndCheck();
        break;
      default:
        (radio.core.*handlers[in.byte() % std::size(handlers)])();
        break;
    }
    radio.checkLink();
  }
  radio.tickAndCheck();
  return 0;
}
