#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace zarrikon {

// Turns port accesses into a Value Change Dump that a logic analyser's
// software (sigrok's PulseView and sigrok-cli, GTKWave) reads: one signal per
// wired pin of the 25-pin connector, at its level on the pin, that is after
// the port's own inversions. Pin 1 (frame) is the inverse of control bit 0, so
// it is low during a word; pins 3, 4 and 5 (mode, data, clock) are data bits
// 1, 2 and 3; pin 10 (key) is status bit 6, high with the key up.
//
// One record per access, one line each: its time, then the pins whose level
// it changed or first revealed ("#42 0! 1$"). The header shares the first
// line, so that a trace cut after any whole line is a readable dump. A pin is "x" until an access
// shows its level: a write for the driven pins, a read of the data register
// for pins 3 to 5, a read of the status register for pin 10.
//
// Time is either a fixed step per access (the simulated transceiver, whose
// time is only the order of its accesses: the same run gives the same file)
// or the monotonic clock in nanoseconds from the first access (a real port).
// Either way every record's time is later than the one before.
class VcdTrace {
 public:
  enum class Timing {
    step,       // access n at n microseconds
    monotonic,  // nanoseconds from the first access, by the monotonic clock
  };

  // `hardware` names the real port in the header, where the monotonic time
  // comes from.
  VcdTrace(Timing timing, std::int16_t portBase, std::string hardware = "Parallel port")
      : timing_(timing), base_(portBase), hardware_(std::move(hardware)) {}

  Timing timing() const { return timing_; }

  // The record of one access, one line without its end; on the first, the
  // file's header comes before it on the same line. `nanoseconds` is the
  // monotonic clock's reading (ignored with the step). The view lasts until
  // the next call.
  std::string_view record(bool write, std::uint16_t address, std::uint8_t value,
                          std::uint64_t nanoseconds);

  // The header alone, as record() puts it before the first record.
  std::string header(std::uint64_t firstNanoseconds) const;

 private:
  enum Pin { frame, mode, data, clock, key, pinCount };
  void level(Pin pin, bool high);

  Timing timing_;
  std::int16_t base_;
  std::string hardware_;
  bool started_ = false;
  std::uint64_t start_ = 0;  // the first access's clock reading
  std::uint64_t last_ = 0;   // the last record's time
  char levels_[pinCount] = {'x', 'x', 'x', 'x', 'x'};
  std::string out_;
};

}  // namespace zarrikon
