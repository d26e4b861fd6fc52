#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace zarrikon {

// Latencies in 10 us steps up to one second, in a table made at the start so
// that adding one never allocates: a run of days keeps its figures in the
// same 400 KB. The worst is kept exactly; percentiles are a step's upper edge
// (never above the worst), nearest rank.
class LatencyHistogram {
 public:
  using Duration = std::chrono::nanoseconds;
  static constexpr Duration step = std::chrono::microseconds(10);
  static constexpr Duration range = std::chrono::seconds(1);

  LatencyHistogram() : bins_(static_cast<std::size_t>(range / step) + 1, 0) {}

  // A negative latency counts as none.
  void add(Duration latency);

  std::uint64_t count() const { return count_; }
  Duration worst() const { return worst_; }
  // The smallest figure that at least `fraction` of the latencies do not
  // exceed; zero when there are none.
  Duration percentile(double fraction) const;

 private:
  std::vector<std::uint32_t> bins_;  // the last one holds a second and more
  std::uint64_t count_ = 0;
  Duration worst_{0};
};

// Milliseconds as the statistics print them.
inline double inMs(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The points that a Qt timer keeps out of sight, worked out as Qt keeps
// them, for a lateness of its ticks: the first point one interval after the
// start; then each point one interval after the one before, unless the tick
// came later than that, when the grid starts again one interval after the
// tick.
class TimerGrid {
 public:
  using Clock = std::chrono::steady_clock;

  TimerGrid(Clock::time_point started, std::chrono::nanoseconds interval)
      : next_(started + interval), interval_(interval) {}

  // The point that the tick which began at `began` was for.
  Clock::time_point pointFor(Clock::time_point began) {
    const Clock::time_point point = next_;
    next_ += interval_;
    if (next_ < began) next_ = began + interval_;
    return point;
  }

 private:
  Clock::time_point next_;
  std::chrono::nanoseconds interval_;
};

}  // namespace zarrikon
