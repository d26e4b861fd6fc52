// Calibration trim: scale times the entry's factor, then an immediate reload
// by mode, whatever the key line says.

#include <cmath>
#include <string>
#include <vector>

#include "CoreFixture.h"

namespace zarrikon::testing {
namespace {

using Calibration = CoreTest;

// 85.89934592 * 1.0000001, worked out beforehand.
constexpr double trimmedScale = 85.8993545099346;

TEST_F(Calibration, RttyLoadsTheTransmitWordThenTheShiftedWordWhateverTheKey) {
  for (const bool keyDown : {false, true}) {
    SCOPED_TRACE(keyDown ? "key down" : "key up");
    startUp(keyDown);
    const bool modeLine = port.modeLineHigh();

    core.calibrate("CAL +");

    EXPECT_EQ(core.state().scale, trimmedScale);
    // 14088 kHz * scale = 1210150106.3359585; minus 170 * scale: 1210135503.4456918.
    EXPECT_EQ(loads(), (std::vector<Load>{tx(1210150106), rx(1210135503)}));
    // Neither the key line nor the mode line is touched.
    EXPECT_EQ(countAccesses('R', statusAddr), 0U);
    EXPECT_EQ(recording.accesses.size(), 2U * 392U);
    EXPECT_EQ(port.modeLineHigh(), modeLine);
    EXPECT_EQ(core.state().keySense, std::optional<std::int16_t>(keyDown ? 0 : 64));
  }
}

TEST_F(Calibration, CwLoadsTheReceiveWordThenTheTransmitWord) {
  startUp(false);
  core.setMode(TuningCore::Mode::cw);
  forget();
  core.calibrate("CAL +");
  EXPECT_EQ(core.state().scale, trimmedScale);
  // ((14088 - 5185) kHz) * scale = 764761953.2019477.
  EXPECT_EQ(loads(), (std::vector<Load>{rx(764761953), tx(1210150106)}));
  EXPECT_EQ(countAccesses('R', statusAddr), 0U);
}

TEST_F(Calibration, StepsAccumulateAndAreNotEachOthersInverse) {
  struct Case {
    std::vector<const char*> steps;
    double scale;
  };
  const Case cases[] = {
      {{"CAL +", "CAL -"}, 85.89934591999915},
      {{"CAL ++", "CAL --"}, 85.8993459199141},
      {{"CAL ++", "CAL ++", "CAL ++"}, 85.89960361829544},
      {{"CAL -"}, 85.89933733006542},
      {{"CAL --"}, 85.89926002065408},
      {{"CAL ++"}, 85.89943181934592},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.steps.size()) + " steps from " + c.steps.front());
    startUp(false);
    for (const char* step : c.steps) core.calibrate(step);
    EXPECT_EQ(core.state().scale, c.scale);
    // The trim is dropped by a band selection, also of the same band.
    core.selectBand(20);
    EXPECT_EQ(core.state().scale, 85.89934592);
  }
}

TEST_F(Calibration, UnknownEntryChangesNoScaleButStillReloads) {
  for (const char* entry : {"", "CAL", "cal +", "CAL +++", " CAL +", "CAL + "}) {
    SCOPED_TRACE(std::string("'") + entry + "'");
    startUp(false);
    core.calibrate(entry);
    EXPECT_EQ(core.state().scale, 85.89934592);
    EXPECT_EQ(loads(), (std::vector<Load>{tx(1210149985), rx(1210135382)}));
  }
}

TEST_F(Calibration, TrimmedScaleIsUsedByTheFollowingTicksAndCommits) {
  startUp(false);
  core.calibrate("CAL +");
  forget();
  core.tick();
  EXPECT_EQ(loads(), std::vector<Load>{rx(764761953)});  // ticks compute with the trim
  forget();
  fields.entry = "14060";
  core.commitEntryToReceive();
  // ((14060 - 5185) kHz) * 85.8993545099346 = 762356771.2756...
  EXPECT_EQ(loads(), std::vector<Load>{rx(762356771)});
}

// A rejected strict read: scale has changed already, and the reload stops at
// that read with nothing more loaded.
TEST_F(Calibration, RejectedFieldStopsTheReloadAtThatRead) {
  startUp(false);
  fields.transmit = "7040.1.5";
  core.calibrate("CAL +");
  EXPECT_EQ(core.state().scale, trimmedScale);
  EXPECT_TRUE(recording.accesses.empty());

  startUp(false);
  core.setMode(TuningCore::Mode::cw);
  forget();
  fields.receive = "abc";
  core.calibrate("CAL +");
  EXPECT_TRUE(recording.accesses.empty());  // receive field read first: nothing loaded

  startUp(false);
  core.setMode(TuningCore::Mode::cw);
  forget();
  fields.transmit = "";
  core.calibrate("CAL +");
  EXPECT_EQ(loads(), std::vector<Load>{rx(764761953)});  // loaded before the failing read
  EXPECT_EQ(fields.transmit, "");
  EXPECT_EQ(fields.receive, "14088");
}

TEST_F(Calibration, NonFiniteFieldSendsAllOnes) {
  startUp(false);
  fields.transmit = "1e400";
  core.calibrate("CAL +");
  EXPECT_EQ(loads(), (std::vector<Load>{tx(0xFFFFFFFF), rx(0xFFFFFFFF)}));
}

}  // namespace
}  // namespace zarrikon::testing

namespace zarrikon::testing {
namespace {

using KeptBandScales = CoreTest;

// With the band scales kept (--remember), each band leaves its trim behind
// and takes it back when chosen again; its band setup loads with it at once.
TEST_F(KeptBandScales, EachBandTakesItsOwnTrimBackWhenChosen) {
  startUp(false);
  core.keepBandScales(true);
  core.calibrate("CAL +");
  EXPECT_EQ(core.bandScale(20), trimmedScale);
  core.selectBand(40);
  EXPECT_EQ(core.state().scale, 134.217728);
  core.calibrate("CAL --");
  // 134.217728 * 0.999999 = 134.217593782272 (bc).
  EXPECT_EQ(core.state().scale, 134.217728 * 0.999999);
  EXPECT_NEAR(core.state().scale, 134.217593782272, 1e-12);
  forget();
  core.selectBand(20);
  EXPECT_EQ(core.state().scale, trimmedScale);
  // The band setup: 14088 kHz * 85.8993545099346 = 1210150106.34 (bc) to
  // the transmitter, with the trim, not the table's 1210149985.
  EXPECT_EQ(loads().at(1), tx(1210150106));
  core.selectBand(40);
  EXPECT_EQ(core.state().scale, 134.217728 * 0.999999);
  // Dropped again by a band selection once they are no longer kept.
  core.keepBandScales(false);
  core.selectBand(40);
  EXPECT_EQ(core.state().scale, 134.217728);
  EXPECT_EQ(core.bandScale(40), 134.217728);
}

TEST_F(KeptBandScales, ASetScaleWaitsForItsBandAndOnlyARealOneIsTaken) {
  startUp(false);
  core.keepBandScales(true);
  forget();
  EXPECT_TRUE(core.setBandScale(20, 85.9));
  EXPECT_TRUE(loads().empty());
  EXPECT_EQ(core.state().scale, 85.89934592);
  for (const double wrong : {0.0, -85.9, std::nan(""), HUGE_VAL}) {
    EXPECT_FALSE(core.setBandScale(20, wrong));
  }
  EXPECT_FALSE(core.setBandScale(15, 85.9));
  EXPECT_FALSE(core.bandScale(15).has_value());
  core.selectBand(20);
  EXPECT_EQ(core.state().scale, 85.9);
}

}  // namespace
}  // namespace zarrikon::testing
