#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "port/Port.h"
#include "port/SimulatedPort.h"
#include "port/SynthesizerModel.h"

namespace zarrikon::testing {

// One register load as the synthesizer model decoded it from the lines.
struct Load {
  SynthesizerModel::Register target;
  std::uint32_t value;
  bool operator==(const Load&) const = default;
};
std::string toString(const Load& load);
inline Load rx(std::uint32_t value) { return {SynthesizerModel::Register::receive, value}; }
inline Load tx(std::uint32_t value) { return {SynthesizerModel::Register::transmit, value}; }

// Collects the words the synthesizer model applies, and groups them into
// loads: four words whose command bytes run 0x33 0x22 0x31 0x20 (receive) or
// 0x37 0x26 0x35 0x24 (transmit). Any other word is kept as a reset word.
class WordRecorder {
 public:
  explicit WordRecorder(SimulatedPort& port);

  const std::vector<std::uint16_t>& words() const { return words_; }
  // Completed loads in order; words that do not form a load are skipped.
  std::vector<Load> loads() const;
  void clear() { words_.clear(); }

 private:
  std::vector<std::uint16_t> words_;
};

// One port access as a decorator saw it.
struct Access {
  char kind;  // 'R' or 'W'
  std::uint16_t address;
  std::uint8_t value;
  bool operator==(const Access&) const = default;
};

// A decorator that records every access in order.
class RecordingPort final : public Port {
 public:
  explicit RecordingPort(Port& inner) : inner_(inner) {}
  std::uint8_t readPort(std::uint16_t address) override;
  void writePort(std::uint16_t address, std::uint8_t value) override;

  std::vector<Access> accesses;

 private:
  Port& inner_;
};

}  // namespace zarrikon::testing
