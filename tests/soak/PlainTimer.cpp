// The floor that the program's tick is measured against: a Qt 100 ms precise
// timer that does nothing, in a process of its own, run beside the program
// under the same load by the soak driver and by bench/tick/measure.sh. On SIGTERM or SIGINT it
// writes the same tick figures as the program's --stats (ticks, longest_tick_gap_ms,
// tick_lateness_*_ms, tick_clock=timer), its points worked out as Qt keeps them.
// It starts on a whole tenth of a second of the monotonic clock, the grid the
// program's tick thread keeps too, so that a stall of the machine at a given
// instant meets both alike.
//
//   zarrikon_plain_timer STATS_FILE
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>

#include "TerminationSignals.h"
#include "clock/LatencyHistogram.h"
#include "clock/PeriodicTicker.h"

namespace {

using Clock = std::chrono::steady_clock;
using zarrikon::inMs;

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s STATS_FILE\n", argv[0]);
    return 2;
  }
  zarrikon::TerminationSignals termination;
  std::string error;
  if (!termination.block(error)) {
    std::fprintf(stderr, "zarrikon_plain_timer: %s\n", error.c_str());
    return 1;
  }
  int qtArgc = 1;
  QCoreApplication app(qtArgc, argv);
  termination.watch([](int) { QCoreApplication::quit(); });

  constexpr auto interval = std::chrono::milliseconds(100);
  zarrikon::LatencyHistogram lateness;
  std::uint64_t ticks = 0;
  Clock::time_point last;
  Clock::duration longestGap{};
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(interval);
  zarrikon::PeriodicTicker::sleepUntil(
      zarrikon::PeriodicTicker::alignedPoint(Clock::now(), interval));
  timer.start();
  zarrikon::TimerGrid grid(Clock::now(), interval);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    if (ticks > 0 && now - last > longestGap) longestGap = now - last;
    last = now;
    ++ticks;
    lateness.add(now - grid.pointFor(now));
  });
  QCoreApplication::exec();

  std::FILE* file = std::fopen(argv[1], "we");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(file,
               "ticks=%llu\nlongest_tick_gap_ms=%.3f\ntick_clock=timer\n"
               "tick_lateness_median_ms=%.3f\ntick_lateness_p99_ms=%.3f\n"
               "tick_lateness_worst_ms=%.3f\n",
               static_cast<unsigned long long>(ticks), inMs(longestGap),
               inMs(lateness.percentile(0.5)), inMs(lateness.percentile(0.99)),
               inMs(lateness.worst()));
  return std::fclose(file) == 0 ? 0 : 1;
}
