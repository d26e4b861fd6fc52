#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "core/BandPlan.h"

namespace zarrikon {

// The radio's five bands as numbers, for front ends that place a frequency
// in a band or walk the bands in frequency order: the transmit edges of the
// plan in force (BandPlan.h).
struct BandSpan {
  int metres;
  double lowerKHz, upperKHz;  // the band-edge presets, both inside the band
  bool holds(double kHz) const { return kHz >= lowerKHz && kHz <= upperKHz; }
};

// The bands of the plan in force, lowest frequency first (80, 40, 30, 20,
// 17 m).
std::array<BandSpan, bandPlan.size()> bandsUpward();

// The band a band number names; nothing for a band the radio does not have.
std::optional<BandSpan> bandSpan(int metres);
// The band whose edges hold the frequency; nothing between the bands.
std::optional<BandSpan> bandHolding(double kHz);
// The next band up or down in frequency from a band; nothing past the ends
// (17 m has none above, 80 m none below) or for an unknown band.
std::optional<BandSpan> bandAbove(int metres);
std::optional<BandSpan> bandBelow(int metres);

}  // namespace zarrikon
