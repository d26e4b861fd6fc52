#include "clock/PeriodicTicker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarrikon {
namespace {

using namespace std::chrono_literals;
using Clock = PeriodicTicker::Clock;

// Polls until `done` holds, for up to a minute, so that a loaded machine
// cannot fail the test.
template <typename Done>
bool waitFor(Done done) {
  const auto deadline = Clock::now() + 60s;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The point `ms` milliseconds after the clock's epoch.
Clock::time_point at(double ms) {
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
}

struct NextPointCase {
  const char* name;
  // When the call for the point at 1000 ms ended, in ms; the period is 100.
  double endedMs;
  double expectedMs;
};

class NextPointTest : public ::testing::TestWithParam<NextPointCase> {};

TEST_P(NextPointTest, FollowsTheGridAndSkipsMissedPoints) {
  const NextPointCase& c = GetParam();
  EXPECT_EQ(PeriodicTicker::nextPoint(at(1000), at(c.endedMs), 100ms), at(c.expectedMs));
}

INSTANTIATE_TEST_SUITE_P(Grid, NextPointTest,
                         ::testing::Values(NextPointCase{"OnTime", 1000.5, 1100},
                                           NextPointCase{"LateWithinThePeriod", 1099.9, 1100},
                                           NextPointCase{"EndedOnTheNextPoint", 1100, 1100},
                                           NextPointCase{"MissedOnePoint", 1100.1, 1200},
                                           NextPointCase{"MissedTwoPoints", 1230, 1300},
                                           NextPointCase{"EndedExactlyTwoPeriodsLate", 1200, 1200},
                                           NextPointCase{"MissedManyPoints", 5012.5, 5100}),
                         [](const ::testing::TestParamInfo<NextPointCase>& param) {
                           return param.param.name;
                         });

struct AlignedCase {
  const char* name;
  double atMs;
  double expectedMs;
};

class AlignedPointTest : public ::testing::TestWithParam<AlignedCase> {};

TEST_P(AlignedPointTest, IsTheFirstWholePeriodNotBefore) {
  const AlignedCase& c = GetParam();
  EXPECT_EQ(PeriodicTicker::alignedPoint(at(c.atMs), 100ms), at(c.expectedMs));
}

INSTANTIATE_TEST_SUITE_P(Grid, AlignedPointTest,
                         ::testing::Values(AlignedCase{"Zero", 0, 0},
                                           AlignedCase{"OnAPoint", 12300, 12300},
                                           AlignedCase{"JustPastAPoint", 12300.001, 12400},
                                           AlignedCase{"JustBeforeAPoint", 12399.999, 12400},
                                           AlignedCase{"MidPeriod", 12350, 12400}),
                         [](const ::testing::TestParamInfo<AlignedCase>& param) {
                           return param.param.name;
                         });

// What each call saw: the point it was for, when it began and ended.
struct Calls {
  std::mutex mutex;
  std::vector<Clock::time_point> scheduled, began, ended;

  std::size_t count() {
    const std::lock_guard lock(mutex);
    return scheduled.size();
  }
};

TEST(PeriodicTickerTest, CallsOnTheGridNeverEarlyAndNeverInABurst) {
  Calls calls;
  PeriodicTicker ticker;
  const Clock::time_point started = Clock::now();
  constexpr auto period = 2ms;
  ticker.start({period, 0, {}}, [&calls](Clock::time_point scheduled) {
    const Clock::time_point began = Clock::now();
    // The second call overruns by two and a half periods.
    if (calls.count() == 1) std::this_thread::sleep_for(5ms);
    const std::lock_guard lock(calls.mutex);
    calls.scheduled.push_back(scheduled);
    calls.began.push_back(began);
    calls.ended.push_back(Clock::now());
  });
  // start() reads the clock somewhere between these two readings.
  const Clock::time_point returned = Clock::now();
  EXPECT_TRUE(ticker.running());
  ASSERT_TRUE(waitFor([&calls] { return calls.count() >= 6; }));
  ticker.stop();
  EXPECT_FALSE(ticker.running());

  const std::lock_guard lock(calls.mutex);
  const std::size_t n = calls.scheduled.size();
  // The first point is the first whole period of the clock a period or more
  // ahead of the start.
  EXPECT_GE(calls.scheduled[0], started + period);
  EXPECT_LT(calls.scheduled[0], returned + 2 * period);
  EXPECT_EQ(calls.scheduled[0].time_since_epoch() % period, Clock::duration::zero());
  for (std::size_t i = 0; i < n; ++i) {
    // Every point lies on the grid of the first, and no call comes early.
    EXPECT_EQ((calls.scheduled[i] - calls.scheduled[0]) % period, Clock::duration::zero()) << i;
    EXPECT_GE(calls.began[i], calls.scheduled[i]) << i;
    if (i == 0) continue;
    EXPECT_GT(calls.scheduled[i], calls.scheduled[i - 1]) << i;
    // A late call's successor is for a point not before the late call
    // ended: the missed points are skipped, not made up in a burst.
    EXPECT_GE(calls.scheduled[i], calls.ended[i - 1]) << i;
  }
  // The overrun skipped at least two points.
  EXPECT_GE(calls.scheduled[2] - calls.scheduled[1], 3 * period);
}

TEST(PeriodicTickerTest, NoCallAfterStopAndStartsAgain) {
  std::atomic<int> count{0};
  PeriodicTicker ticker;
  ticker.start({1ms, 0, {}}, [&count](Clock::time_point) { ++count; });
  ASSERT_TRUE(waitFor([&count] { return count.load() >= 3; }));
  ticker.stop();
  ticker.stop();  // twice is harmless
  const int atStop = count.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(count.load(), atStop);

  ticker.start({1ms, 0, {}}, [&count](Clock::time_point) { ++count; });
  EXPECT_TRUE(waitFor([&count, atStop] { return count.load() >= atStop + 3; }));
}

TEST(PeriodicTickerTest, ARefusedPriorityIsToldInOneLineAndTheTickStillRuns) {
  std::vector<std::string> notices;
  std::atomic<int> count{0};
  PeriodicTicker ticker;
  // SCHED_FIFO priorities end at 99: 100 is refused on any system.
  ticker.start({1ms, 100, [&notices](const std::string& line) { notices.push_back(line); }},
               [&count](Clock::time_point) { ++count; });
  EXPECT_FALSE(ticker.realtime());
  ASSERT_EQ(notices.size(), 1U);
  EXPECT_EQ(notices[0],
            "real-time priority 100 for the tick not granted (Invalid argument); it runs at "
            "normal priority and may be late when the machine is busy");
  EXPECT_TRUE(waitFor([&count] { return count.load() >= 3; }));
}

TEST(PeriodicTickerTest, NoPriorityAskedNothingTold) {
  std::vector<std::string> notices;
  PeriodicTicker ticker;
  ticker.start({1ms, 0, [&notices](const std::string& line) { notices.push_back(line); }},
               [](Clock::time_point) {});
  EXPECT_FALSE(ticker.realtime());
  EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace zarrikon
