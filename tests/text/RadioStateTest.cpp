#include <gtest/gtest.h>

#include <iomanip>

#include "TuningWords.h"
#include "core/RadioState.h"

namespace zarrikon {
namespace {

TEST(RadioState, StartsOnTwentyMetresRttyAtTheFiftyMegahertzClock) {
  const RadioState s;
  EXPECT_EQ(s.band, 20);
  EXPECT_EQ(s.mode, "rtty");
  // 2^32 tuning-word units per 50 MHz.
  EXPECT_EQ(s.scale, 4294967296.0 / 50e6);
  // LPT1 at 0x378; the frame values differ in the frame bit (bit 0) alone:
  // 0xD5 and 0xD4.
  EXPECT_EQ(s.portBase, 0x378);
  EXPECT_EQ(s.frameStart, 0xD5);
  EXPECT_EQ(s.frameEnd, 0xD4);
  EXPECT_FALSE(s.keySense.has_value());
}

TEST(BandTable, ScalesAreTheSynthesizerClocks) {
  const double twoTo32 = 4294967296.0;
  // 17 and 20 m on the 50 MHz clock, 30 and 40 m on the 32 MHz one.
  EXPECT_EQ(bandRow(17)->scale, twoTo32 / 50e6);
  EXPECT_EQ(bandRow(20)->scale, twoTo32 / 50e6);
  EXPECT_EQ(bandRow(30)->scale, twoTo32 / 32e6);
  EXPECT_EQ(bandRow(40)->scale, twoTo32 / 32e6);
  // 80 m keeps its calibrated figure, just below 2^32 / 25 MHz.
  EXPECT_NE(bandRow(80)->scale, twoTo32 / 25e6);
  EXPECT_LT(bandRow(80)->scale, twoTo32 / 25e6);
}

TEST(BandTable, NoRowForOtherBands) {
  for (const int band : {0, 10, 15, 19, 21, 160, -20}) {
    SCOPED_TRACE(band);
    EXPECT_FALSE(bandRow(band).has_value());
  }
}

RadioState onBand(int band) {
  RadioState s;
  const BandRow row = *bandRow(band);
  s.band = row.band;
  s.ifOffset = row.ifOffset;
  s.scale = row.scale;
  return s;
}

TEST(TuningWords, StartUpWordsOnTwentyMetres) {
  const RadioState s;
  // The start-up figures, each an exact double.
  EXPECT_EQ(words::receiveWord(s, 14088), 764761876.72576);
  EXPECT_EQ(words::transmitWord(s, 14088), 1210149985.32096);
  EXPECT_EQ(words::shiftWord(s, 14088), 1210135382.4321537);
  // The shifted word taken as 0.17 kHz below gives the same double here.
  EXPECT_EQ(((14088 - 0.17) * 1000) * s.scale, 1210135382.4321537);
}

TEST(TuningWords, EvaluatedInTheirStatedOrder) {
  struct Case {
    int band;
    double kHz;
  };
  const Case cases[] = {
      {20, 14088}, {20, 400},   {17, 18068.5}, {30, 10106.123}, {40, 7040.1},
      {80, 19815}, {80, 19816}, {80, 3560.7},  {30, 30000},     {40, 0.001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.band << " m, " << std::setprecision(17) << c.kHz);
    const RadioState s = onBand(c.band);
    // volatile keeps the compiler from folding the reference another way.
    volatile double scale = s.scale;
    volatile double offsetHz = s.ifOffset * 1000.0;
    const double tx = (c.kHz * 1000) * scale;
    const double rx = tx + offsetHz * scale;
    EXPECT_EQ(words::receiveWord(s, c.kHz), rx);
    EXPECT_EQ(words::transmitWord(s, c.kHz), tx);
    EXPECT_EQ(words::shiftWord(s, c.kHz), tx - 170 * scale);
  }
}

TEST(TuningWords, FiguresAtTheEdges) {
  // Worked out in Python with the same order of operations.
  EXPECT_EQ(words::receiveWord(onBand(20), 400), -411028370.22720003);
  EXPECT_EQ(words::receiveWord(onBand(80), 19815), 4294967295.0);
  EXPECT_EQ(words::receiveWord(onBand(80), 19816), 4295139093.6918);
  EXPECT_EQ(words::receiveWord(onBand(40), 7040), 1481763717.12);
  EXPECT_EQ(words::receiveWord(onBand(30), 10106), 819533447.168);
}

TEST(TuningWords, ReadScaleAndOffsetWhenComputed) {
  RadioState s;
  const double before = words::transmitWord(s, 14088);
  s.scale *= 1.0001;  // a calibration trim
  EXPECT_EQ(words::transmitWord(s, 14088), (14088 * 1000.0) * (85.89934592 * 1.0001));
  EXPECT_NE(words::transmitWord(s, 14088), before);
  s.ifOffset = 4000;
  EXPECT_EQ(words::receiveWord(s, 7000), (7000 * 1000.0) * s.scale + (4000 * 1000.0) * s.scale);
}

}  // namespace
}  // namespace zarrikon
