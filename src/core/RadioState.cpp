/*
 * Looks up a band's row in the band table, or nothing for an unknown band.
 */
#include "core/RadioState.h"

namespace zarrikon {

std::optional<BandRow> bandRow(int band) {
  const auto place = bandPlace(band);
  if (!place) return std::nullopt;
  return bandTable[*place];
}

}  // namespace zarrikon
