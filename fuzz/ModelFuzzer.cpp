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

// The commands a byte picks, in a fixed order so that the corpus keeps its
// meaning.
using Handler = void (*)(TuningCore&);
// The byte is taken modulo the 33 entries. Since 256 = 7*33 + 25, entries 0..24 get eight byte
// values each and entries 25..32 get seven. A byte of 40, for example, gives 7, which is
// selectBand(40).
constexpr Handler handlers[] = {
    [](TuningCore& c) { c.commitEntryToReceive(); },
    [](TuningCore& c) { c.commitEntryToTransmit(); },
    [](TuningCore& c) { c.setMode(TuningCore::Mode::cw); },
    [](TuningCore& c) { c.setMode(TuningCore::Mode::rtty); },
    [](TuningCore& c) { c.selectBand(17); },
    [](TuningCore& c) { c.selectBand(20); },
    [](TuningCore& c) { c.selectBand(30); },
    [](TuningCore& c) { c.selectBand(40); },
    [](TuningCore& c) { c.selectBand(80); },
    [](TuningCore& c) { c.receiveOnHomeFrequency(); },
    [](TuningCore& c) { c.transmitOnHomeFrequency(); },
    [](TuningCore& c) { c.appendToEntry('0'); },
    [](TuningCore& c) { c.appendToEntry('1'); },
    [](TuningCore& c) { c.appendToEntry('4'); },
    [](TuningCore& c) { c.appendToEntry('9'); },
    [](TuningCore& c) { c.appendToEntry('.'); },
    [](TuningCore& c) { c.clearEntry(); },
    [](TuningCore& c) { c.commitEntryToBoth(); },
    [](TuningCore& c) { c.stepReceiveUp(); },
    [](TuningCore& c) { c.stepReceiveDown(); },
    [](TuningCore& c) { c.stepTransmitUp(); },
    [](TuningCore& c) { c.stepTransmitDown(); },
    [](TuningCore& c) { c.exchangeFrequencies(); },
    [](TuningCore& c) { c.copyTransmitToReceive(); },
    [](TuningCore& c) { c.copyReceiveToTransmit(); },
    [](TuningCore& c) { c.transmitOnLowerEdge(); },
    [](TuningCore& c) { c.transmitOnBandMiddle(); },
    [](TuningCore& c) { c.transmitOnUpperEdge(); },
    [](TuningCore& c) { c.receiveWwv(); },
    [](TuningCore& c) { c.receiveChu(); },
    [](TuningCore& c) { c.receiveW1aw(); },
    [](TuningCore& c) { c.receiveBeacons(); },
    [](TuningCore& c) { c.tick(); },
};
// Picked by a byte modulo 6; a byte of 9 gives 3, which is "CAL --".
constexpr const char* calibrationTexts[] = {"CAL ++", "CAL +", "CAL -", "CAL --", "CAL", ""};

// A short text: mostly what an operator types, sometimes any bytes.
std::string text(fuzz::Input& in) {
  // sizeof counts the terminating NUL, so 1 is taken off and the NUL is never picked; b % 16
  // chooses among the 16 characters.
  static const char alphabet[] = "0123456789. -+eE";
  // Lengths run from 0 to 11, so an empty text comes whenever this byte is a multiple of 12.
  const std::size_t length = in.byte() % 12;
  std::string out;
  // The length byte is read first, then this flag, then one byte per character; one byte value in
  // eight gives raw bytes, which may include NUL and non-ASCII.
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
  // The first byte sets the key before startUp, so start-up is exercised with the key both up and
  // down.
  radio.port.setKeyDown(in.byte() % 2 == 1);
  radio.core.startUp();
  radio.checkLink();
  // At most 48 steps, and fewer when the input runs out.
  for (int step = 0; step < 48 && !in.empty(); ++step) {
    const std::uint8_t op = in.byte();
    // Values 6 and 7 both reach the handler table, so commands get a quarter of the op bytes; op
    // 14 gives 6.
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
        // Toggling means that every byte landing here changes the key.
        radio.port.setKeyDown(!radio.port.keyDown());
        break;
      case 4:
        radio.core.calibrate(calibrationTexts[in.byte() % std::size(calibrationTexts)]);
        break;
      case 5:
        radio.tickAndCheck();
        break;
      default:
        handlers[in.byte() % std::size(handlers)](radio.core);
        break;
    }
    radio.checkLink();
  }
  // One last tick with its checks, even when the final step did not tick.
  radio.tickAndCheck();
  return 0;
}
