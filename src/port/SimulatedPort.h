#pragma once

#include <atomic>
#include <cstdint>

#include "LineMap.h"
#include "Port.h"
#include "SynthesizerModel.h"

namespace zarrikon {

// The parallel port with the transceiver attached, in software: the default
// backend, and the tests' main tool.
//
// The data register reads back the last value written (0 at first); the
// control register keeps what was written; the status register reads with
// every bit 1 but the key line, so that a caller that forgets to mask shows up
// (0xFF key up, 0xBF key down). Other addresses read 0xFF and ignore writes,
// as an empty I/O slot does.
class SimulatedPort final : public Port {
 public:
  explicit SimulatedPort(std::int16_t portBase = lines::printerPortBase);

  std::uint8_t readPort(std::uint16_t address) override;
  void writePort(std::uint16_t address, std::uint8_t value) override;

  // The operator's hand, from any thread: the tick may read the key line on
  // a thread of its own.
  void setKeyDown(bool down) { keyDown_.store(down, std::memory_order_relaxed); }
  bool keyDown() const { return keyDown_.load(std::memory_order_relaxed); }

  std::uint8_t dataRegister() const { return data_; }
  std::uint8_t controlRegister() const { return control_; }
  bool modeLineHigh() const;

  SynthesizerModel& synthesizer() { return synth_; }
  const SynthesizerModel& synthesizer() const { return synth_; }

  std::uint64_t accessCount() const { return accesses_; }

 private:
  std::uint16_t base_;
  std::uint8_t data_ = 0;
  std::uint8_t control_ = 0;
  std::atomic<bool> keyDown_{false};
  std::uint64_t accesses_ = 0;
  SynthesizerModel synth_;
};

}  // namespace zarrikon
