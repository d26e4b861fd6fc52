#include "core/RadioState.h"

namespace zarrikon {

std::optional<BandRow> bandRow(int band) {
  for (const BandRow& row : bandTable) {
    if (row.band == band) return row;
  }
  return std::nullopt;
}

}  // namespace zarrikon
