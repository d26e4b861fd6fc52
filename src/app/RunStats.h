#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "clock/LatencyHistogram.h"

namespace zarrikon {

class SimulatedPort;

// What --stats writes at the end of a run, for soak tests, benchmarks and
// for checking a station computer: how many ticks ran, the longest gap
// between two and how late they came against the points they were for
// (median, 99th percentile, worst); with the simulated transceiver the words
// it took and its framing errors, and with its random key how long a key-down
// took to reach the transmit register. One "key=value" line each; times in
// milliseconds.
//
// Nothing here touches the port: the figures come from the clock and from
// the simulated synthesizer's decoding of what the program sent.
class RunStats {
 public:
  using Clock = std::chrono::steady_clock;

  RunStats() = default;
  RunStats(const RunStats&) = delete;
  RunStats& operator=(const RunStats&) = delete;
  ~RunStats();

  // Opened at the start, so that a file that cannot be had stops the program
  // before anything runs.
  bool open(const std::string& path, std::string& error);
  bool active() const { return file_ != nullptr; }

  // Called as each tick starts, with the point it was due at.
  void tick(Clock::time_point due);
  // How the tick was driven, for the figures: "fifo", "thread" or "timer".
  void setTickClock(const char* name) { tickClock_ = name; }

  // Measures key-down to transmit-register load on the simulated
  // transceiver: call before the run. keyChanged() at each change of the
  // simulated key, from any thread.
  void watchTransmitLoads(SimulatedPort& simulated);
  void keyChanged(bool down);

  // Writes the figures and closes the file; false, with the reason, when
  // they could not be written.
  bool finish(const SimulatedPort* simulated, std::string& error);

 private:
  void transmitWordApplied();

  std::FILE* file_ = nullptr;
  std::uint64_t ticks_ = 0;
  Clock::time_point lastTick_;
  Clock::duration longestGap_{};
  LatencyHistogram lateness_;
  const char* tickClock_ = "timer";

  // Key-down time in ns of the steady clock, 0 with the key up or once the
  // transmit register was loaded after it.
  std::atomic<std::int64_t> keyDownAt_{0};
  std::int64_t keyDownSeen_ = 0;  // of the load being counted
  int transmitWords_ = 0;         // of that load, 4 in all
  LatencyHistogram keyToTransmit_;
  bool watchingKey_ = false;
};

}  // namespace zarrikon
