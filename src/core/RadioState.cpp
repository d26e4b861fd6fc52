#include "core/RadioState.h"

namespace zarrikon {

std::optional<BandRow> bandRow(int band) {
  for (const BandRow& row : bandTable) {
    if (row.band == band) return row;
  }
  return std::nullopt;
}

double receiveWord(const RadioState& state, double rxKHz) {
  return (rxKHz * 1000.0) * state.scale + receiveOffsetHz(state) * state.scale;
}

double transmitWord(const RadioState& state, double txKHz) {
  return (txKHz * 1000.0) * state.scale;
}

double shiftWord(const RadioState& state, double txKHz) {
  return transmitWord(state, txKHz) - 170.0 * state.scale;
}

}  // namespace zarrikon
