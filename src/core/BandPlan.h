#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zarrikon {

// One band's row as a band selection copies it into the radio state.
struct BandRow {
  std::int16_t band;
  std::int16_t ifOffset;
  double scale;
};

// The radio's five bands, written once: what a band selection loads, where
// the band's edges and middle lie (the band-edge presets, whole kHz, both
// edges inside the band), and so what every front end reports of a band: the
// status line's warning, the network servers' band rule and state dumps.
// In the band buttons' order, 17 m down to 80 m.
struct BandPlanRow {
  BandRow row;
  std::string_view lowerEdge, middle, upperEdge;
};

// 85.89934592 is 2^32 / 50 MHz and 134.217728 is 2^32 / 32 MHz. The 80 m
// value is 171.7986918 as the radio was calibrated, not 2^32 / 25 MHz.
inline constexpr std::array<BandPlanRow, 5> bandPlan = {{
    {{17, -5185, 85.89934592}, "18068", "18118", "18168"},
    {{20, -5185, 85.89934592}, "14000", "14175", "14350"},
    {{30, -4000, 134.217728}, "10100", "10125", "10150"},
    {{40, 4000, 134.217728}, "7000", "7150", "7300"},
    {{80, 5185, 171.7986918}, "3500", "3750", "4000"},
}};

}  // namespace zarrikon
