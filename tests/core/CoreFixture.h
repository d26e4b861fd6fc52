#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "port/SimulatedPort.h"
#include "support/Recorders.h"

namespace zarrikon::testing {

inline constexpr std::uint16_t dataAddr = 888;
inline constexpr std::uint16_t statusAddr = 889;
inline constexpr std::uint16_t controlAddr = 890;

// One thing the synthesizer receives: a reset word or a whole register load.
struct Sent {
  bool isLoad;
  std::uint16_t reset;
  Load load;
};
inline Sent reset(std::uint16_t word) { return {false, word, {}}; }
inline Sent sent(Load load) { return {true, 0, load}; }

// The 16-bit words the synthesizer must see for a series of resets and loads,
// with the command bytes of the receive and transmit registers.
inline std::vector<std::uint16_t> wordsOf(std::initializer_list<Sent> series) {
  static constexpr std::uint16_t rxCommands[4] = {0x33, 0x22, 0x31, 0x20};
  static constexpr std::uint16_t txCommands[4] = {0x37, 0x26, 0x35, 0x24};
  std::vector<std::uint16_t> out;
  for (const Sent& s : series) {
    if (!s.isLoad) {
      out.push_back(s.reset);
      continue;
    }
    const auto& commands =
        s.load.target == SynthesizerModel::Register::receive ? rxCommands : txCommands;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<std::uint16_t>((s.load.value >> (8 * (3 - i))) & 0xFFU);
      out.push_back(static_cast<std::uint16_t>(commands[i] << 8U | byte));
    }
  }
  return out;
}

// The core on the simulated transceiver, every access recorded, every decoded
// word kept.
class CoreTest : public ::testing::Test {
 protected:
  SimulatedPort port;
  WordRecorder recorder{port};
  RecordingPort recording{port};
  PlainFieldTexts fields;
  TuningCore core{recording, fields};

  // Start up with the given key state, then forget what the start-up sent.
  void startUp(bool keyDown = false) {
    port.setKeyDown(keyDown);
    core.startUp();
    forget();
  }
  void forget() {
    recorder.clear();
    recording.accesses.clear();
  }
  std::vector<Load> loads() const { return recorder.loads(); }

  std::size_t countAccesses(char kind, std::uint16_t address) const {
    std::size_t n = 0;
    for (const Access& a : recording.accesses) {
      if (a.kind == kind && a.address == address) ++n;
    }
    return n;
  }
};

// Readable failure messages for loads.
inline void PrintTo(const Load& load, std::ostream* os) { *os << toString(load); }

}  // namespace zarrikon::testing
