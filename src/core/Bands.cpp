/*
 * Gives the five bands as plain spans from the plan in force, re-read on every call so a plan
 * newly put in force is seen. The spans are sorted by lower edge, so neighbours in the array are
 * neighbours in frequency. Each lookup builds that array afresh and searches it by metres or by
 * frequency.
 */
#include "core/Bands.h"

#include <algorithm>

namespace zarrikon {

namespace {

// The index of a band in bandsUpward(), or -1.
int indexOf(const std::array<BandSpan, bandPlan.size()>& spans, int metres) {
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].metres == metres) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::array<BandSpan, bandPlan.size()> bandsUpward() {
  std::array<BandSpan, bandPlan.size()> spans{};
  const auto& bands = transmitPlan().bands();
  for (std::size_t i = 0; i < spans.size(); ++i) {
    spans[i] = {bands[i].metres, bands[i].lowerKHz, bands[i].upperKHz};
  }
  // The plan keeps the band table's order, 17 m first; after sorting, 80 m is at index 0 and 17 m
  // at 4, which is what bandAbove and bandBelow step through.
  std::sort(spans.begin(), spans.end(),
            [](const BandSpan& a, const BandSpan& b) { return a.lowerKHz < b.lowerKHz; });
  return spans;
}

std::optional<BandSpan> bandSpan(int metres) {
  const auto spans = bandsUpward();
  const int i = indexOf(spans, metres);
  if (i < 0) return std::nullopt;
  return spans[static_cast<std::size_t>(i)];
}

std::optional<BandSpan> bandHolding(double kHz) {
  for (const BandSpan& span : bandsUpward()) {
    if (span.holds(kHz)) return span;
  }
  return std::nullopt;
}

std::optional<BandSpan> bandAbove(int metres) {
  const auto spans = bandsUpward();
  const int i = indexOf(spans, metres);
  if (i < 0 || i + 1 >= static_cast<int>(spans.size())) return std::nullopt;
  return spans[static_cast<std::size_t>(i + 1)];
}

std::optional<BandSpan> bandBelow(int metres) {
  const auto spans = bandsUpward();
  const int i = indexOf(spans, metres);
  // Index 0 is the lowest band, so both an unknown band (-1) and 80 m end here.
  if (i <= 0) return std::nullopt;
  return spans[static_cast<std::size_t>(i - 1)];
}

}  // namespace zarrikon
