// The synthesizer decoder on the simulated port, fed any sequence of port
// writes and reads, key changes and clean register loads.
//
// A reference decoder written here from the protocol (a word starts when the
// frame line rises, a bit is the data line at each falling clock edge while
// framed, a word of exactly 16 bits is applied when the frame line falls)
// follows every access; after each one the port and the model must agree
// with it. A clean load by the program's own Synthesizer, started with the
// frame line down, must leave the register holding its word whatever came
// before, without a framing error and with the mode line untouched.

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "port/SimulatedPort.h"
#include "synth/Synthesizer.h"

namespace {

using namespace zarrikon;
using fuzz::check;

struct Reference {
  std::uint16_t base = 888;
  std::uint8_t data = 0;
  std::uint8_t control = 0;
  bool keyDown = false;
  std::uint64_t accesses = 0;

  bool framed = false;
  bool clockHigh = false;  // the data register starts at 0
  std::vector<bool> bits;
  std::uint32_t receive = 0;
  std::uint32_t transmit = 0;
  std::uint64_t words = 0;
  std::uint64_t framingErrors = 0;
  std::uint64_t resetWords = 0;
  std::uint16_t lastResetWord = 0;
  std::vector<std::uint16_t> applied;

  void write(std::uint16_t address, std::uint8_t value) {
    ++accesses;
    if (address == base) {
      data = value;
      const bool clock = (value & 0x08) != 0;
      if (framed && clockHigh && !clock) bits.push_back((value & 0x04) != 0);
      clockHigh = clock;
    } else if (address == base + 2) {
      control = value;
      const bool frame = (value & 0x01) != 0;
      if (frame && !framed) bits.clear();
      if (!frame && framed) endWord();
      framed = frame;
    }
  }

  std::uint8_t read(std::uint16_t address) {
    ++accesses;
    if (address == base) return data;
    if (address == base + 1) return keyDown ? 0xBF : 0xFF;
    if (address == base + 2) return control;
    return 0xFF;
  }

  void endWord() {
    if (bits.size() != 16) {
      ++framingErrors;
      return;
    }
    std::uint16_t word = 0;
    for (const bool bit : bits) word = static_cast<std::uint16_t>(word * 2U + (bit ? 1U : 0U));
    ++words;
    applied.push_back(word);
    // Command bytes 0x30..0x33 and 0x20..0x23 load the receive register's
    // bytes 0..3; 0x34..0x37 and 0x24..0x27 the transmit register's.
    const int command = word >> 8;
    const auto byte = static_cast<std::uint32_t>(word & 0xFF);
    if ((command >= 0x20 && command <= 0x27) || (command >= 0x30 && command <= 0x37)) {
      std::uint32_t& target = (command & 0x04) == 0 ? receive : transmit;
      const auto shift = static_cast<unsigned>(8 * (command & 0x03));
      target = (target & ~(0xFFU << shift)) | byte << shift;
    } else {
      ++resetWords;
      lastResetWord = word;
    }
  }
};

// `checkedWords` counts the words already compared, so that a step costs
// only its own words.
void checkSame(const SimulatedPort& port, const Reference& ref,
               const std::vector<std::uint16_t>& heard, std::size_t& checkedWords) {
  const SynthesizerModel& m = port.synthesizer();
  check(port.dataRegister() == ref.data, "data register");
  check(port.controlRegister() == ref.control, "control register");
  check(port.keyDown() == ref.keyDown, "key");
  check(port.modeLineHigh() == ((ref.data & 0x02) != 0), "mode line");
  check(port.accessCount() == ref.accesses, "access count");
  check(m.framed() == ref.framed, "frame line");
  check(m.receiveRegister() == ref.receive, "receive register");
  check(m.transmitRegister() == ref.transmit, "transmit register");
  check(m.registerValue(SynthesizerModel::Register::receive) == ref.receive, "registerValue rx");
  check(m.registerValue(SynthesizerModel::Register::transmit) == ref.transmit, "registerValue tx");
  check(m.wordCount() == ref.words, "word count");
  check(m.framingErrors() == ref.framingErrors, "framing errors");
  check(m.resetWordCount() == ref.resetWords, "reset words");
  check(m.lastResetWord() == ref.lastResetWord, "last reset word");
  check(heard.size() == ref.applied.size(), "count of words told to the listener");
  for (; checkedWords < heard.size(); ++checkedWords) {
    check(heard[checkedWords] == ref.applied[checkedWords], "word told to the listener");
  }
}

// Addresses around the port and far from it.
std::uint16_t addressOf(std::uint16_t base, std::uint8_t pick, fuzz::Input& in) {
  switch (pick % 8) {
    case 0:
    case 1:
      return base;  // the data register, where most of the traffic goes
    case 2:
      return static_cast<std::uint16_t>(base + 1);
    case 3:
    case 4:
      return static_cast<std::uint16_t>(base + 2);
    case 5:
      return static_cast<std::uint16_t>(base - 1);
    case 6:
      return static_cast<std::uint16_t>(base + 3);
    default:
      return in.u16();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint16_t bases[] = {888, 632, 956, 0x278, 0, 0xFFFD};
  Reference ref;
  ref.base = bases[in.byte() % 6];
  SimulatedPort port(static_cast<std::int16_t>(ref.base));
  std::vector<std::uint16_t> heard;
  std::size_t checkedWords = 0;
  port.synthesizer().setWordListener([&heard](std::uint16_t w) { heard.push_back(w); });

  // Bounded: long inputs add nothing but time. A load is 392 accesses, so
  // only the first few of an input are made.
  int loads = 0;
  for (int step = 0; step < 4096 && !in.empty(); ++step) {
    const std::uint8_t op = in.byte();
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {  // a write
        const std::uint16_t address = addressOf(ref.base, in.byte(), in);
        const std::uint8_t value = in.byte();
        port.writePort(address, value);
        ref.write(address, value);
        break;
      }
      case 3: {  // a bit-level write of the data register: clock, data and mode lines
        const std::uint8_t value = static_cast<std::uint8_t>(op >> 3U & 0x0EU);
        port.writePort(ref.base, value);
        ref.write(ref.base, value);
        break;
      }
      case 4: {  // a frame line change
        const std::uint8_t value = (op & 0x08) != 0 ? 213 : 212;
        port.writePort(static_cast<std::uint16_t>(ref.base + 2), value);
        ref.write(static_cast<std::uint16_t>(ref.base + 2), value);
        break;
      }
      case 5: {  // a read
        const std::uint16_t address = addressOf(ref.base, in.byte(), in);
        check(port.readPort(address) == ref.read(address), "read value");
        break;
      }
      case 6:
        ref.keyDown = (op & 0x08) != 0;
        port.setKeyDown(ref.keyDown);
        break;
      default: {  // a clean load through the program's synthesizer code
        if (++loads > 8) break;
        const bool transmit = (op & 0x08) != 0;
        const std::uint32_t word = in.u32();
        const bool wasFramed = ref.framed;
        const bool modeHigh = port.modeLineHigh();
        const std::uint64_t errorsBefore = port.synthesizer().framingErrors();
        // Its accesses go through a port that feeds the reference too.
        struct Both final : Port {
          SimulatedPort& port;
          Reference& ref;
          Both(SimulatedPort& p, Reference& r) : port(p), ref(r) {}
          std::uint8_t readPort(std::uint16_t a) override {
            const std::uint8_t v = port.readPort(a);
            check(v == ref.read(a), "read value during a load");
            return v;
          }
          void writePort(std::uint16_t a, std::uint8_t v) override {
            port.writePort(a, v);
            ref.write(a, v);
          }
        } both(port, ref);
        Synthesizer synth(both, static_cast<std::int16_t>(ref.base), 213, 212);
        if (transmit) {
          synth.loadTransmitWord(word);
        } else {
          synth.loadReceiveWord(word);
        }
        const SynthesizerModel& m = port.synthesizer();
        if (!wasFramed) {
          check(m.registerValue(transmit ? SynthesizerModel::Register::transmit
                                         : SynthesizerModel::Register::receive) == word,
                "a clean load leaves another value", std::to_string(word));
          check(m.framingErrors() == errorsBefore, "a clean load made a framing error");
        }
        check(!m.framed(), "a load leaves the frame line up");
        check(port.modeLineHigh() == modeHigh, "a load changed the mode line");
        break;
      }
    }
    checkSame(port, ref, heard, checkedWords);
  }
  return 0;
}
