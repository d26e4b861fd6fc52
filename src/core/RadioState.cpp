#include "core/RadioState.h"

namespace zarrikon {

std::optional<BandRow> bandRow(int band) {
  for (const BandRow& row : bandTable) {
    if (row.band == band) return row;
  }
  return std::nullopt;
}

double receiveWord(const RadioState& state, double rxKHz) {
  const auto offsetHz = static_cast<std::int32_t>(state.ifOffset) * 1000;  // exact
  return (rxKHz * 1000.0) * state.scale + static_cast<double>(offsetHz) * state.scale;
}

double transmitWord(const RadioState& state, double txKHz) {
  return (txKHz * 1000.0) * state.scale;
}

double shiftWord(const RadioState& state, double txKHz) {
  return transmitWord(state, txKHz) - 170.0 * state.scale;
}

}  // namespace zarrikon
