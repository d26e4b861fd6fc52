#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/BandPlan.h"
#include "port/LineMap.h"

namespace zarrikon {

inline constexpr std::string_view modeCw = "cw";
inline constexpr std::string_view modeRtty = "rtty";
// The modes by the names operators and loggers use, "CW" and "RTTY".
inline constexpr std::string_view modeNameCw = "CW";
inline constexpr std::string_view modeNameRtty = "RTTY";

// The band table: each band's row of the band plan.
inline constexpr std::array<BandRow, bandPlan.size()> bandTable = [] {
  std::array<BandRow, bandPlan.size()> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = bandPlan[i].row;
  return rows;
}();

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
