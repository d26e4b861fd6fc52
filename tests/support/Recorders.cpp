/*
 * Turns what the simulated synthesizer sees back into test evidence: WordRecorder keeps each word
 * the model applies and groups them into loads by command byte, and RecordingPort passes each
 * access to the inner port before logging it, so a read logs the value the inner port returned.
 */
#include "support/Recorders.h"

#include <cstdio>

namespace zarrikon::testing {

std::string toString(const Load& load) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s %u (0x%08X)",
                load.target == SynthesizerModel::Register::receive ? "rx" : "tx", load.value,
                load.value);
  return buf;
}

WordRecorder::WordRecorder(SimulatedPort& port) {
  // The listener captures this, so the recorder must outlive every load sent through that port.
  port.synthesizer().setWordListener([this](std::uint16_t word) { words_.push_back(word); });
}

std::vector<Load> WordRecorder::loads() const {
  static constexpr std::uint8_t rxCommands[4] = {0x33, 0x22, 0x31, 0x20};
  static constexpr std::uint8_t txCommands[4] = {0x37, 0x26, 0x35, 0x24};
  std::vector<Load> out;
  // A mismatch moves the window on by one word, so a reset word or a stray word is skipped and the
  // next load realigns; a run of fewer than four words at the end yields no load.
  for (std::size_t i = 0; i + 3 < words_.size();) {
    bool isRx = true;
    bool isTx = true;
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const unsigned command = words_[i + k] >> 8U;
      isRx = isRx && command == rxCommands[k];
      isTx = isTx && command == txCommands[k];
      value = (value << 8U) | (words_[i + k] & 0xFFU);
    }
    if (isRx || isTx) {
      out.push_back(
          {isRx ? SynthesizerModel::Register::receive : SynthesizerModel::Register::transmit,
           value});
      i += 4;
    } else {
      ++i;
    }
  }
  return out;
}

std::uint8_t RecordingPort::readPort(std::uint16_t address) {
  const std::uint8_t value = inner_.readPort(address);
  accesses.push_back({'R', address, value});
  return value;
}

void RecordingPort::writePort(std::uint16_t address, std::uint8_t value) {
  inner_.writePort(address, value);
  accesses.push_back({'W', address, value});
}

}  // namespace zarrikon::testing
