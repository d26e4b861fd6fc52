/*
 * Runs a tick function on its own thread at absolute deadlines on CLOCK_MONOTONIC. start stops any
 * running thread, computes the first aligned point, launches run, names the thread and asks for
 * SCHED_FIFO. run sleeps to each point, checks the stop flag, calls the tick and takes the next
 * point from nextPoint. stop sets the flag and joins, so the thread ends after its current sleep
 * and never inside a call.
 */
#include "PeriodicTicker.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include "LockRules.h"

namespace zarrikon {

namespace {

// steady_clock counts CLOCK_MONOTONIC time since its epoch.
timespec monotonic(PeriodicTicker::Clock::time_point point) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(point.time_since_epoch());
  timespec spec{};
  // Splits nanoseconds into whole seconds and the remainder, as timespec needs: 2,500,000,000 ns
  // is 2 s and 500,000,000 ns.
  spec.tv_sec = static_cast<time_t>(since.count() / 1'000'000'000);
  spec.tv_nsec = static_cast<long>(since.count() % 1'000'000'000);
  return spec;
}

}  // namespace

void PeriodicTicker::sleepUntil(Clock::time_point point) {
  const timespec deadline = monotonic(point);
  // A signal ends the sleep with EINTR, and sleeping again to the same absolute deadline loses no
  // time; any other result, success or error, ends the sleep.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

int PeriodicTicker::askRealtime(std::thread& thread, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return ::pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
}

PeriodicTicker::Clock::time_point PeriodicTicker::alignedPoint(Clock::time_point at,
                                                               std::chrono::nanoseconds period) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
  // Ceiling division: with a 10 ms period, 23 ms rounds up to 30 ms and 20 ms stays 20 ms.
  const auto whole = (since + period - std::chrono::nanoseconds(1)) / period;
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(whole * period));
}

PeriodicTicker::Clock::time_point PeriodicTicker::nextPoint(Clock::time_point last,
                                                            Clock::time_point now,
                                                            std::chrono::nanoseconds period) {
  const Clock::time_point next = last + period;
  if (next >= now) return next;
  // Late by more than a period: the first point not before now.
  const auto behind = now - last;
  // Rounds up to whole periods: last at 100, now at 135 and period 10 give 4 periods, so 140.
  const auto periods = (behind + period - std::chrono::nanoseconds(1)) / period;
  return last + periods * period;
}

void PeriodicTicker::start(const Settings& settings, Tick tick) {
  stop();
  if (settings.period <= std::chrono::nanoseconds::zero()) return;
  tick_ = std::move(tick);
  stopping_.store(false);
  realtime_ = false;
  // One period is added before aligning, so the first call is never sooner than a period from now.
  const Clock::time_point first = alignedPoint(Clock::now() + settings.period, settings.period);
  // The lambda captures this, so the ticker must outlive the thread; the destructor's stop joins
  // it first.
  thread_ = std::thread([this, first, period = settings.period] { run(first, period); });
  // Its own name in top, ps -L and /proc (at most 15 characters).
  ::pthread_setname_np(thread_.native_handle(), "zarrikon-tick");
  // With no priority asked for, realtime_ stays false and no notice is given.
  if (settings.realtimePriority <= 0) return;
  const int error = askRealtime(thread_, settings.realtimePriority);
  realtime_ = error == 0;
  if (realtime_) return;
  const std::string line = "real-time priority " + std::to_string(settings.realtimePriority) +
                           " for the tick not granted (" + std::strerror(error) +
                           "); it runs at normal priority and may be late when the machine is busy";
  if (settings.notice) {
    settings.notice(line);
  } else {
    writeStderrLine(line);
  }
}

void PeriodicTicker::stop() {
  if (!thread_.joinable()) return;
  stopping_.store(true);
  thread_.join();
}

void PeriodicTicker::run(Clock::time_point first, std::chrono::nanoseconds period) {
  Clock::time_point point = first;
  for (;;) {
    sleepUntil(point);
    // The flag is read only after waking, so stop may wait up to one period for the join.
    if (stopping_.load()) return;
    tick_(point);
    // The next point is reckoned from the scheduled point, not the wake-up, so lateness does not
    // shift the grid.
    point = nextPoint(point, Clock::now(), period);
  }
}

}  // namespace zarrikon
