/*
 * Files each latency into a fixed table of 10 us steps, clamping the top, and answers nearest-rank
 * percentiles. It walks the table from the bottom until the running count reaches the rank.
 */
#include "LatencyHistogram.h"

#include <algorithm>
#include <cmath>

namespace zarrikon {

void LatencyHistogram::add(Duration latency) {
  latency = std::max(latency, Duration::zero());
  // latency / step counts whole steps, so 25 us falls in bin 2; anything past the last bin is
  // clamped into it.
  const auto bin = std::min(static_cast<std::size_t>(latency / step), bins_.size() - 1);
  ++bins_[bin];
  ++count_;
  worst_ = std::max(worst_, latency);
}

LatencyHistogram::Duration LatencyHistogram::percentile(double fraction) const {
  if (count_ == 0) return Duration::zero();
  // With 10 latencies, fraction 0.95 gives ceil(9.5) = 10, the largest. The floor of 1 keeps
  // fraction 0 from asking for rank 0.
  const auto rank = std::max<std::uint64_t>(
      1, static_cast<std::uint64_t>(std::ceil(fraction * static_cast<double>(count_))));
  std::uint64_t seen = 0;
  for (std::size_t bin = 0; bin < bins_.size(); ++bin) {
    seen += bins_[bin];
    if (seen >= rank) {
      // The last step has no upper edge.
      return bin + 1 == bins_.size() ? worst_
                                     : std::min(worst_, step * static_cast<Duration::rep>(bin + 1));
    }
  }
  return worst_;
}

}  // namespace zarrikon
