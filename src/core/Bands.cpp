#include "core/Bands.h"

namespace zarrikon {

namespace {

// The index of a band in bandsUpward, or -1.
int indexOf(int metres) {
  for (std::size_t i = 0; i < bandsUpward.size(); ++i) {
    if (bandsUpward[i].metres == metres) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::optional<BandSpan> bandSpan(int metres) {
  const int i = indexOf(metres);
  if (i < 0) return std::nullopt;
  return bandsUpward[static_cast<std::size_t>(i)];
}

std::optional<BandSpan> bandHolding(double kHz) {
  for (const BandSpan& span : bandsUpward) {
    if (span.holds(kHz)) return span;
  }
  return std::nullopt;
}

std::optional<BandSpan> bandAbove(int metres) {
  const int i = indexOf(metres);
  if (i < 0 || i + 1 >= static_cast<int>(bandsUpward.size())) return std::nullopt;
  return bandsUpward[static_cast<std::size_t>(i + 1)];
}

std::optional<BandSpan> bandBelow(int metres) {
  const int i = indexOf(metres);
  if (i <= 0) return std::nullopt;
  return bandsUpward[static_cast<std::size_t>(i - 1)];
}

}  // namespace zarrikon
