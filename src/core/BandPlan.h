#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarrikon {

// One band's row as a band selection copies it into the radio state.
struct BandRow {
  std::int16_t band;
  std::int16_t ifOffset;
  double scale;
};

// The radio's five bands, each band fact written once: what a band
// selection loads, the band button's name (its caption is the band), where
// the band's edges and middle lie (the band-edge presets, whole kHz, both
// edges inside the band), the home frequencies, the station presets, the
// beacon, and the function key of its band stack. Every table and lookup by
// band reads these rows. In the band table's order, 17 m down to 80 m. The
// edges here are the built-in ones; the plan in force (below) may be another
// region's or narrower.
struct BandPlanRow {
  BandRow row;
  std::string_view button;
  std::string_view lowerEdge, middle, upperEdge;
  std::string_view homeCw, homeRtty;
  std::string_view wwv, chu, w1aw;
  std::string_view beacon;  // empty: the band has none
  // Shift+F<stackKey> recalls the band stack; the keys run 1 to 5 as the
  // buttons do, left to right. stackKeyAlias is an older key kept, or 0.
  int stackKey;
  int stackKeyAlias;
};

// 85.89934592 is 2^32 / 50 MHz and 134.217728 is 2^32 / 32 MHz. The 80 m
// value is 171.7986918 as the radio was calibrated, not 2^32 / 25 MHz.
// The WWV and CHU texts are the carriers 0.8 kHz below on the bands whose
// offset is negative and above on the others; CHU left 7335 kHz for 7850 kHz
// in 2009.
// clang-format off
inline constexpr std::array<BandPlanRow, 5> bandPlan = {{
    {{17, -5185, 85.89934592}, "seventeen", "18068", "18118", "18168", "18096", "18138",
     "19999.2", "14669.2", "18097.5", "18110", 5, 0},
    {{20, -5185, 85.89934592}, "twenty", "14000", "14175", "14350", "14060", "14088",
     "14999.2", "14669.2", "14047.5", "14100", 4, 0},
    {{30, -4000, 134.217728}, "thirty", "10100", "10125", "10150", "10116", "10138",
     "9999.2", "7849.2", "7047.5", "", 3, 0},
    {{40, 4000, 134.217728}, "forty", "7000", "7150", "7300", "7040", "7088",
     "5000.8", "7850.8", "7047.5", "", 2, 0},
    {{80, 5185, 171.7986918}, "eighty", "3500", "3750", "4000", "3560", "3588",
     "5000.8", "3330.8", "3581.5", "", 1, 8},
}};
// clang-format on

// A band's place in the band table (and so in bandPlan), or nothing for a
// band the radio does not have: the one lookup by band.
constexpr std::optional<std::size_t> bandPlace(int band) {
  for (std::size_t i = 0; i < bandPlan.size(); ++i) {
    if (bandPlan[i].row.band == band) return i;
  }
  return std::nullopt;
}

// One band's transmit edges in the plan in force: where the transmitter may
// go on that band, what the band-edge presets send, and where each edge comes
// from ("Region 1", "bandplan line 3"), for a refusal to name.
struct TransmitBand {
  int metres = 0;
  double lowerKHz = 0.0, upperKHz = 0.0;
  std::string lowerText, middleText, upperText;
  std::string lowerOrigin, upperOrigin;
};

// The transmit edges of all five bands, in the band table's order. Built in:
// the edges above, which are Region 2's (the Americas). An operator's region
// or own file makes it another; then it is "chosen", and the window keeps the
// transmitter inside the band too, as the network servers always do. The
// receiver's range is not part of it: only transmitting is bounded.
class TransmitPlan {
 public:
  // The edges above, not chosen: the radio as it always was.
  static TransmitPlan builtIn();
  // ITU Region 1, 2 or 3; nothing for another number.
  static std::optional<TransmitPlan> region(int number);

  // What the plan is called where it is shown: "Region 1"; empty built in.
  const std::string& name() const { return name_; }
  int regionNumber() const { return region_; }
  bool chosen() const { return chosen_; }
  const std::array<TransmitBand, bandPlan.size()>& bands() const { return bands_; }
  const TransmitBand* band(int metres) const;

  // The operator's own file, applied over this plan. Each line (blank lines
  // and lines starting with '#' aside) is
  //   <band in metres> <lower kHz> <upper kHz> [widen]
  // An edge inside the plan's narrows the band; one outside it needs the
  // word "widen" (a special permit) and is warned of. A malformed line
  // refuses the whole file: `error` names it and the plan stays as it was.
  struct FileResult {
    std::optional<std::string> error;
    std::vector<std::string> warnings;
  };
  FileResult applyFile(std::string_view text, std::string_view fileName);

 private:
  std::string name_;
  int region_ = 0;
  bool chosen_ = false;
  std::array<TransmitBand, bandPlan.size()> bands_{};
};

// The plan in force for the whole run. Put in force at start, before any
// front end or tick runs; readable from any thread.
const TransmitPlan& transmitPlan();
void putInForce(TransmitPlan plan);

// Why the transmitter may not go to kHz on that band of the plan in force
// ("transmitter: 7250 kHz is outside 40 m (7000-7200 kHz); 40 m ends at
// 7200 kHz in Region 1"), or nothing when it may. The built-in plan says no
// origin, as the radio always said it.
std::optional<std::string> outsideBandText(int metres, double kHz);
// For a frequency in no band: the nearest band's edge and its origin ("40 m
// ends at 7200 kHz in Region 1"); nothing inside a band or built in.
std::optional<std::string> nearestEdgeText(double kHz);

}  // namespace zarrikon
