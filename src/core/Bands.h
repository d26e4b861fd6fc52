#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/RadioState.h"
#include "core/TuningCore.h"

namespace zarrikon {

// The radio's five bands as numbers, for front ends that place a frequency
// in a band or walk the bands in frequency order.
struct BandSpan {
  int metres;
  double lowerKHz, upperKHz;  // the band-edge presets, both inside the band
  bool holds(double kHz) const { return kHz >= lowerKHz && kHz <= upperKHz; }
};

namespace detail {

// A band edge's text as kHz, read when the program is built: the edges are
// whole kHz, and a text that is not one stops the build.
constexpr double wholeKHz(std::string_view text) {
  if (text.empty()) throw "a band edge is not a whole number of kHz";
  double kHz = 0.0;
  for (const char c : text) {
    if (c < '0' || c > '9') throw "a band edge is not a whole number of kHz";
    kHz = kHz * 10.0 + (c - '0');
  }
  return kHz;
}

}  // namespace detail

// The bands, lowest frequency first (80, 40, 30, 20, 17 m), their edges
// taken from the same texts as the band-edge presets.
inline constexpr std::array<BandSpan, bandTable.size()> bandsUpward = [] {
  static_assert(TuningCore::bandEdges().size() == bandTable.size());
  std::array<BandSpan, bandTable.size()> spans{};
  for (std::size_t i = 0; i < spans.size(); ++i) {
    spans[i] = {bandTable[i].band, detail::wholeKHz(TuningCore::bandEdges()[i].lower),
                detail::wholeKHz(TuningCore::bandEdges()[i].upper)};
  }
  // Sorted by hand: the table's order is 17 m down to 80 m.
  for (std::size_t i = 0; i < spans.size(); ++i) {
    for (std::size_t j = i + 1; j < spans.size(); ++j) {
      if (spans[j].lowerKHz < spans[i].lowerKHz) {
        const BandSpan swap = spans[i];
        spans[i] = spans[j];
        spans[j] = swap;
      }
    }
  }
  return spans;
}();

// The band a band number names; nothing for a band the radio does not have.
std::optional<BandSpan> bandSpan(int metres);
// The band whose edges hold the frequency; nothing between the bands.
std::optional<BandSpan> bandHolding(double kHz);
// The next band up or down in frequency from a band; nothing past the ends
// (17 m has none above, 80 m none below) or for an unknown band.
std::optional<BandSpan> bandAbove(int metres);
std::optional<BandSpan> bandBelow(int metres);

}  // namespace zarrikon
