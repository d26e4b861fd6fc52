#pragma once

// The tuning words, private to the tuning model: no front end computes one.
//
// Each command evaluates its receive word in its own order of sums and
// products, and the synthesizer sees the last bit of every word, so a
// command that borrowed another's order would load a register one unit off
// for some frequencies. Each order is written here once, under the name of
// the commands that use it; tests pin each on a case where the last bit
// depends on it. The project builds with -ffp-contract=off so that no
// multiply and add are fused behind these lines.

#include <cstdint>

#include "core/RadioState.h"

namespace zarrikon::words {

// The receive offset in Hz: ifOffset * 1000, an exact integer product.
inline double receiveOffsetHz(const RadioState& state) {
  return static_cast<double>(static_cast<std::int32_t>(state.ifOffset) * 1000);
}

// The tick, the start-up and Beacons: two products added,
// (rxKHz * 1000) * scale + (ifOffset * 1000) * scale.
inline double receiveWord(const RadioState& state, double rxKHz) {
  return (rxKHz * 1000.0) * state.scale + receiveOffsetHz(state) * state.scale;
}

// The receive commit and every receive-side apply (R, the receive home
// frequency, R=X, the station presets): offset added in kHz first,
// ((e + ifOffset) * 1000) * scale.
inline double appliedReceiveWord(const RadioState& state, double entryKHz) {
  return ((entryKHz + state.ifOffset) * 1000.0) * state.scale;
}

// X,R, the exchange and the CW calibration reload: the sum in Hz first, then
// one product, (rxKHz * 1000 + ifOffset * 1000) * scale.
inline double summedReceiveWord(const RadioState& state, double rxKHz) {
  return (rxKHz * 1000.0 + receiveOffsetHz(state)) * state.scale;
}

// RU and RD: the field and its offset summed, then the step, then one
// product, ((r * 1000 + ifOffset * 1000) + sign * (d * 1000)) * scale.
inline double steppedReceiveWord(const RadioState& state, double rxKHz, double sign,
                                 double stepKHz) {
  return ((rxKHz * 1000.0 + receiveOffsetHz(state)) + sign * (stepKHz * 1000.0)) * state.scale;
}

// The transmit register: (txKHz * 1000) * scale.
inline double transmitWord(const RadioState& state, double txKHz) {
  return (txKHz * 1000.0) * state.scale;
}

// XU and XD: (t * 1000 + d * (sign * 1000)) * scale.
inline double steppedTransmitWord(const RadioState& state, double txKHz, double sign,
                                  double stepKHz) {
  return (txKHz * 1000.0 + stepKHz * (sign * 1000.0)) * state.scale;
}

// The receive register while an RTTY transmission is keyed: 170 Hz below the
// transmit word just loaded, without the offset.
inline double shiftedWord(const RadioState& state, double transmitWord) {
  return transmitWord - 170.0 * state.scale;
}
inline double shiftWord(const RadioState& state, double txKHz) {
  return shiftedWord(state, transmitWord(state, txKHz));
}

// The start-up with the key down takes the shift as 0.17 kHz below the
// transmit frequency instead: ((txKHz - 0.17) * 1000) * scale.
inline double startUpShiftWord(const RadioState& state, double txKHz) {
  return ((txKHz - 0.17) * 1000.0) * state.scale;
}

}  // namespace zarrikon::words
