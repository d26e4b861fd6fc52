#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "port/LineMap.h"

namespace zarrikon {

inline constexpr std::string_view modeCw = "cw";
inline constexpr std::string_view modeRtty = "rtty";
// The modes by the names operators and loggers use, "CW" and "RTTY".
inline constexpr std::string_view modeNameCw = "CW";
inline constexpr std::string_view modeNameRtty = "RTTY";

struct BandRow {
  std::int16_t band;
  std::int16_t ifOffset;
  double scale;
};

// 85.89934592 is 2^32 / 50 MHz and 134.217728 is 2^32 / 32 MHz. The 80 m
// value is 171.7986918 as the radio was calibrated, not 2^32 / 25 MHz.
inline constexpr std::array<BandRow, 5> bandTable = {{
    {17, -5185, 85.89934592},
    {20, -5185, 85.89934592},
    {30, -4000, 134.217728},
    {40, 4000, 134.217728},
    {80, 5185, 171.7986918},
}};

// The radio starts on 20 m, with that band's row.
inline constexpr BandRow startBand = bandTable[1];
static_assert(startBand.band == 20);

// The radio's one state record. The receive and transmit frequencies are not
// here: the text of the receive and transmit fields is their only record.
struct RadioState {
  std::int16_t band = startBand.band;          // metres: 17, 20, 30, 40 or 80
  std::int16_t ifOffset = startBand.ifOffset;  // kHz added to a receive frequency
  double scale = startBand.scale;              // tuning-word units per Hz
  std::int16_t portBase = lines::printerPortBase;
  std::int16_t frameStart = 213;         // control value before each word
  std::int16_t frameEnd = 212;           // control value after each word
  std::optional<std::int16_t> keySense;  // last key-line reading: 64 up, 0 down
  std::string mode{modeRtty};            // exactly "cw" or "rtty"
};

// The row for a band, or nothing for a band the radio does not have.
std::optional<BandRow> bandRow(int band);

}  // namespace zarrikon
