#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zarrikon {

class SimulatedPort;

// What --stats writes at the end of a run, for soak tests and for checking a
// station computer: how many ticks ran and the longest gap between two, and
// with the simulated transceiver the words it took and its framing errors.
// One "key=value" line each.
class RunStats {
 public:
  RunStats() = default;
  RunStats(const RunStats&) = delete;
  RunStats& operator=(const RunStats&) = delete;
  ~RunStats();

  // Opened at the start, so that a file that cannot be had stops the program
  // before anything runs.
  bool open(const std::string& path, std::string& error);
  bool active() const { return file_ != nullptr; }

  // Called as each tick starts.
  void tick();

  // Writes the figures and closes the file; false, with the reason, when
  // they could not be written.
  bool finish(const SimulatedPort* simulated, std::string& error);

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t ticks_ = 0;
  std::chrono::steady_clock::time_point lastTick_;
  std::chrono::steady_clock::duration longestGap_{};
};

}  // namespace zarrikon
