#include "clock/LatencyHistogram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace zarrikon {
namespace {

using namespace std::chrono_literals;

TEST(LatencyHistogramTest, NothingAddedGivesZeros) {
  const LatencyHistogram histogram;
  EXPECT_EQ(histogram.count(), 0U);
  EXPECT_EQ(histogram.percentile(0.5), 0ns);
  EXPECT_EQ(histogram.worst(), 0ns);
}

TEST(LatencyHistogramTest, PercentilesByNearestRankInTenMicrosecondSteps) {
  LatencyHistogram histogram;
  // 1 ms to 100 ms, added out of order.
  for (int ms = 100; ms >= 1; --ms) histogram.add(std::chrono::milliseconds(ms));
  EXPECT_EQ(histogram.count(), 100U);
  // Rank 50 is 50 ms, in the step [50 ms, 50.01 ms).
  EXPECT_EQ(histogram.percentile(0.5), 50010us);
  EXPECT_EQ(histogram.percentile(0.99), 99010us);
  // Never above the worst, which is exact.
  EXPECT_EQ(histogram.percentile(1.0), 100ms);
  EXPECT_EQ(histogram.worst(), 100ms);
  EXPECT_EQ(histogram.percentile(0.0), 1010us);
}

TEST(LatencyHistogramTest, BeyondTheRangeAndBelowZero) {
  LatencyHistogram histogram;
  histogram.add(-3ms);  // counts as none
  histogram.add(2500ms);
  histogram.add(4ms);
  EXPECT_EQ(histogram.count(), 3U);
  EXPECT_EQ(histogram.percentile(0.3), 10us);
  EXPECT_EQ(histogram.percentile(0.6), 4010us);
  EXPECT_EQ(histogram.percentile(1.0), 2500ms);
  EXPECT_EQ(histogram.worst(), 2500ms);
}

TEST(TimerGridTest, FollowsTheIntervalAndStartsAgainAfterALateTick) {
  using Clock = TimerGrid::Clock;
  const auto at = [](std::chrono::microseconds us) { return Clock::time_point(us); };
  TimerGrid grid(at(0us), 100ms);
  // (tick began, the point it was for), in microseconds.
  const std::vector<std::pair<long, long>> ticks = {
      {100'500, 100'000},                      // on time
      {230'000, 200'000},                      // 30 ms late, within the interval: the grid holds
      {300'100, 300'000}, {450'000, 400'000},  // 50 ms late: next point 500 ms is still ahead
      {650'000, 500'000},                      // 150 ms late: the grid starts again at 750 ms
      {750'200, 750'000}, {850'000, 850'000},
  };
  for (const auto& [began, point] : ticks) {
    EXPECT_EQ(grid.pointFor(at(std::chrono::microseconds(began))),
              at(std::chrono::microseconds(point)))
        << "tick at " << began << " us";
  }
}

}  // namespace
}  // namespace zarrikon
