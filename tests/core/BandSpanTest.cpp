/*
 * Checks the band table lookups: bandHolding maps a kHz frequency to the band whose span holds it,
 * both edges included, while bandAbove and bandBelow walk the five bands in frequency order and
 * give nothing past either end or for a band the table lacks; bandSpan gives a band's edges.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/Bands.h"

namespace zarrikon::testing {
namespace {

// Which band holds a frequency, in kHz: the band-edge presets are inside.
struct HoldingCase {
  double kHz;
  std::optional<int> band;
};

TEST(BandSpan, HoldingTakesTheEdgesAndNothingBetweenBands) {
  // Probes sit 0.001 kHz, 1 Hz, either side of an edge, so an exclusive comparison in place of an
  // inclusive one fails here.
  const HoldingCase cases[] = {
      {3500.0, 80},
      {3499.999, std::nullopt},
      {4000.0, 80},
      {4000.001, std::nullopt},
      {7000.0, 40},
      {7300.0, 40},
      {7030.5, 40},
      {10000.0, std::nullopt},
      {10100.0, 30},
      {10150.0, 30},
      {14000.0, 20},
      {14350.0, 20},
      {14350.001, std::nullopt},
      {18068.0, 17},
      {18168.0, 17},
      {21025.0, std::nullopt},
      {400.0, std::nullopt},
      {145890.0, std::nullopt},
  };
  for (const HoldingCase& c : cases) {
    const auto band = bandHolding(c.kHz);
    // A missing band becomes nullopt and a found one its metres, so a single comparison covers
    // both outcomes.
    EXPECT_EQ(band ? std::optional<int>(band->metres) : std::nullopt, c.band) << c.kHz;
  }
}

TEST(BandSpan, UpAndDownWalkTheBandsByFrequencyAndStopAtTheEnds) {
  // 80 m (3.5 MHz) up to 17 m (18 MHz).
  const int upward[] = {80, 40, 30, 20, 17};
  for (int i = 0; i < 5; ++i) {
    const auto above = bandAbove(upward[i]);
    const auto below = bandBelow(upward[i]);
    EXPECT_EQ(above ? std::optional<int>(above->metres) : std::nullopt,
              i < 4 ? std::optional<int>(upward[i + 1]) : std::nullopt);
    EXPECT_EQ(below ? std::optional<int>(below->metres) : std::nullopt,
              i > 0 ? std::optional<int>(upward[i - 1]) : std::nullopt);
  }
  EXPECT_FALSE(bandAbove(15));
  EXPECT_FALSE(bandBelow(15));
  EXPECT_FALSE(bandSpan(15));
  ASSERT_TRUE(bandSpan(30));
  EXPECT_EQ(bandSpan(30)->lowerKHz, 10100.0);
  EXPECT_EQ(bandSpan(30)->upperKHz, 10150.0);
}

}  // namespace
}  // namespace zarrikon::testing
