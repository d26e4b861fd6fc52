#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace zarrikon {

// Calls a function on a thread of its own at every point of a fixed grid,
// the whole multiples of the period on the monotonic clock, sleeping to each
// point as an absolute deadline: no drift, and nothing on another thread that
// the call does not wait for (an event loop, a file write) holds it up. What
// the call itself waits for (a lock another thread holds) still does: see
// ModelLock.h for what a holder of the tick's lock may do. A call that comes
// too late for
// one or more points skips to the next point still ahead instead of running
// the missed ones in a burst.
//
// The thread asks for real-time priority (SCHED_FIFO), which removes most of
// the lateness that other processes cause; where the system does not grant
// it (no root, no CAP_SYS_NICE, RLIMIT_RTPRIO 0) it runs at normal priority
// and says so once.
class PeriodicTicker {
 public:
  using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
  // Called with the grid point that the call is for.
  using Tick = std::function<void(Clock::time_point scheduled)>;
  // One line, without the program's name, telling why real-time priority
  // was not had.
  using Notice = std::function<void(const std::string& line)>;

  struct Settings {
    // The caller's: the radio's own lives with its model.
    std::chrono::nanoseconds period{};
    // SCHED_FIFO priority to ask for; 0 asks for none.
    int realtimePriority = 10;
    // Without one, the notice goes to stderr.
    Notice notice;
  };

  PeriodicTicker() = default;
  ~PeriodicTicker() { stop(); }
  PeriodicTicker(const PeriodicTicker&) = delete;
  PeriodicTicker& operator=(const PeriodicTicker&) = delete;

  // Starts the thread; the first call is at the first grid point at least
  // one period from now. Returns once the priority is settled (and the
  // notice, if any, given). Without a period (zero or less) nothing starts.
  void start(const Settings& settings, Tick tick);
  // Ends the thread, at most one period from now and never inside a call;
  // no call follows. Does nothing when not running.
  void stop();

  bool running() const { return thread_.joinable(); }
  // Whether the thread got the real-time priority it asked for.
  bool realtime() const { return realtime_; }

  // Sleeps on the calling thread to `point` of the monotonic clock, as an
  // absolute deadline, whatever signals come meanwhile.
  static void sleepUntil(Clock::time_point point);

  // Asks for SCHED_FIFO at `priority` for a running thread: 0 when granted,
  // otherwise the error number.
  static int askRealtime(std::thread& thread, int priority);

  // The first whole multiple of `period` on the clock not before `at`. A grid
  // on whole periods is the same in every process on the machine: a
  // reference timer put on it meets the same stalls of the machine (which
  // come at set instants on a virtual machine) as the tick, so that the two
  // compare fairly.
  static Clock::time_point alignedPoint(Clock::time_point at, std::chrono::nanoseconds period);

  // The point to sleep to after the call for `last` ended at `now`: the next
  // grid point, or when that has passed already, the first one not before
  // `now`.
  static Clock::time_point nextPoint(Clock::time_point last, Clock::time_point now,
                                     std::chrono::nanoseconds period);

 private:
  void run(Clock::time_point first, std::chrono::nanoseconds period);

  Tick tick_;
  std::atomic<bool> stopping_{false};
  bool realtime_ = false;
  std::thread thread_;
};

}  // namespace zarrikon
