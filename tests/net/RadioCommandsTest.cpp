/*
 * Checks the radio commands a network client reaches, case by case: each refused request must give
 * the exact refusal kind and reason and leave the port, both frequency fields and the band
 * untouched. Table cases run one fixture test, CommandRefusalTest, which runs an optional setup on
 * a started rig, clears the recorded port traffic, snapshots the state and then runs the request.
 * Two plain tests follow: XIT applied to tuning notches, and what a read-only client may still do.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "RigFixture.h"
#include "net/RadioCommands.h"

namespace zarrikon::testing {
namespace {

using remote::Commands;
using remote::Outcome;
using remote::Refusal;
using remote::Side;

// A refused request: what leads up to it, the request, and the refusal with
// its reason as a client or a log shows it, written out by hand from the
// band plan (20 m is 14000-14350 kHz, 17 m 18068-18168 kHz).
struct RefusalCase {
  // Becomes the generated test name, so it must be unique within each suite.
  const char* name;
  // May be empty; setup steps run before the traffic record is cleared, so their port accesses do
  // not count.
  std::function<void(Commands&)> before;
  std::function<Outcome(Commands&)> request;
  Refusal refusal;
  const char* reason;
};

// Both instantiations below share this one test body.
class CommandRefusalTest : public RigTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CommandRefusalTest, SaysWhyAndChangesNothing) {
  startUp();
  Commands commands(rig);
  // An empty std::function is false here, so cases with nullptr skip the setup.
  if (GetParam().before) GetParam().before(commands);
  // Clearing here makes the later empty check cover only the request itself.
  recording.accesses.clear();
  const std::string receive = core.receiveText();
  const std::string transmit = core.transmitText();
  const int band = core.state().band;

  const Outcome outcome = GetParam().request(commands);

  EXPECT_EQ(outcome.refusal, GetParam().refusal);
  EXPECT_EQ(outcome.reason, GetParam().reason);
  // A refusal must never reach the port: any recorded access fails the case.
  EXPECT_TRUE(recording.accesses.empty());
  EXPECT_EQ(core.receiveText(), receive);
  EXPECT_EQ(core.transmitText(), transmit);
  EXPECT_EQ(core.state().band, band);
}

// Cases for frequency, mode, step, band and key line, plus one read-only case; the generator turns
// each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Reasons, CommandRefusalTest,
    ::testing::Values(
        RefusalCase{"TransmitterOutOfBand", nullptr,
                    [](Commands& c) { return c.setFrequency(Side::transmitter, 7030000); },
                    Refusal::outsideBand,
                    "transmitter: 7030 kHz is outside 20 m (14000-14350 kHz)"},
        RefusalCase{"ReceiverBetweenBandsWithSplitOff", nullptr,
                    [](Commands& c) { return c.setFrequency(Side::receiver, 12000000); },
                    Refusal::noBand,
                    "12000 kHz is in no band, and with split off the transmitter follows the "
                    "receiver"},
        RefusalCase{"ReceiverBelowItsRange", [](Commands& c) { (void)c.setSplit(true); },
                    [](Commands& c) { return c.setFrequency(Side::receiver, 300000); },
                    Refusal::outsideRange, "receiver: 300 kHz is outside 400-30000 kHz"},
        RefusalCase{"NotAFrequency", nullptr,
                    [](Commands& c) {
                      // NaN is refused as no frequency at all, before any band or range check.
                      return c.setFrequency(Side::receiver,
                                            std::numeric_limits<double>::quiet_NaN());
                    },
                    Refusal::badValue, "not a frequency"},
        RefusalCase{"ModeTheRadioLacks", nullptr, [](Commands& c) { return c.setMode("USB"); },
                    Refusal::badValue, "mode USB: only CW and RTTY"},
        RefusalCase{"StepTheKnobLacks", nullptr, [](Commands& c) { return c.setTuningStep(5); },
                    Refusal::badValue, "tuning step 5 Hz: one of 10, 100, 1000, 10000 Hz"},
        RefusalCase{"NoBandAboveSeventeenMetres", [](Commands& c) { (void)c.bandUp(); },
                    [](Commands& c) { return c.bandUp(); }, Refusal::noBand,
                    "no band beyond 17 m (18068-18168 kHz)"},
        RefusalCase{"KeyingTheTransmitter", nullptr, [](Commands& c) { return c.setPtt(true); },
                    Refusal::keyLine, "the key line is the operator's"},
        RefusalCase{"ReadOnlyClient", [](Commands& c) { c.setReadOnly(true); },
                    [](Commands& c) { return c.setFrequency(Side::receiver, 14060000); },
                    Refusal::readOnly, "this client may only read"}),
    [](const auto& param) { return std::string(param.param.name); });

// RIT and XIT refused: the offset's bounds and steps, one at a time, and
// the band rule for where XIT or a move with an offset takes the
// transmitter. The start-up leaves both sides on 14088 kHz at 20 m.
INSTANTIATE_TEST_SUITE_P(
    OffsetReasons, CommandRefusalTest,
    ::testing::Values(
        RefusalCase{"RitPastItsLimit", nullptr, [](Commands& c) { return c.setRit(10000); },
                    Refusal::badValue, "RIT 10000 Hz: -9990 to +9990 Hz in 10 Hz steps"},
        RefusalCase{"XitFarPastItsLimit", nullptr,
                    [](Commands& c) { return c.setXit(-5000000000LL); }, Refusal::badValue,
                    "XIT -5000000000 Hz: -9990 to +9990 Hz in 10 Hz steps"},
        RefusalCase{"XitBetweenSteps", nullptr, [](Commands& c) { return c.setXit(2005); },
                    Refusal::badValue, "XIT 2005 Hz: -9990 to +9990 Hz in 10 Hz steps"},
        RefusalCase{"XitWhileRitIsOn", [](Commands& c) { c.ritOn(true); },
                    [](Commands& c) { return c.xitOn(true); }, Refusal::badValue,
                    "XIT: RIT is on, one offset at a time"},
        RefusalCase{"XitOnPastTheUpperEdge",
                    [](Commands& c) {
                      // 14345 kHz plus 9990 Hz puts the transmitter at 14354.99 kHz once XIT goes
                      // on, 4.99 kHz past the 20 m top of 14350.
                      c.setFrequency(Side::receiver, 14345000);
                      c.setXit(9990);
                    },
                    [](Commands& c) { return c.xitOn(true); }, Refusal::outsideBand,
                    "transmitter: 14354.99 kHz is outside 20 m (14000-14350 kHz)"},
        RefusalCase{"XitOffsetPastTheLowerEdge",
                    [](Commands& c) {
                      // With XIT on at 14003 kHz, an offset of -3010 Hz gives 14003 - 3.01 =
                      // 13999.99 kHz, just under 20 m.
                      c.setFrequency(Side::receiver, 14003000);
                      c.xitOn(true);
                    },
                    [](Commands& c) { return c.setXit(-3010); }, Refusal::outsideBand,
                    "transmitter: 13999.99 kHz is outside 20 m (14000-14350 kHz)"},
        // The dial is the transmitter with RIT: 14350.3 is past 20 m's edge,
        // whichever VFO the request names.
        RefusalCase{"FrequencyWithRitPutsTheTransmitterInNoBand",
                    [](Commands& c) {
                      // RIT -500 Hz on makes the dial the transmitter, so a receiver set to
                      // 14350300 Hz is refused for the transmitter at 14350.3 kHz.
                      c.setRit(-500);
                      c.ritOn(true);
                    },
                    [](Commands& c) { return c.setFrequency(Side::receiver, 14350300); },
                    Refusal::outsideBand,
                    "transmitter: 14350.3 kHz is in no band, and with RIT or XIT on it follows "
                    "the dial"},
        RefusalCase{"TransmitFrequencyWithRitInNoBand",
                    [](Commands& c) {
                      c.setRit(-500);
                      c.ritOn(true);
                    },
                    [](Commands& c) { return c.setFrequency(Side::transmitter, 14350010); },
                    Refusal::outsideBand,
                    "transmitter: 14350.01 kHz is in no band, and with RIT or XIT on it follows "
                    "the dial"},
        RefusalCase{"FrequencyWithXitBeyondTheBand",
                    [](Commands& c) {
                      // XIT +2000 Hz on: receiver 14349 kHz plus 2 kHz is 14351 kHz, past the
                      // band.
                      c.setXit(2000);
                      c.xitOn(true);
                    },
                    [](Commands& c) { return c.setFrequency(Side::receiver, 14349000); },
                    Refusal::outsideBand,
                    "transmitter: 14351 kHz is in no band, and with RIT or XIT on it follows the "
                    "dial"},
        RefusalCase{"TransceiveUpPastTheEdge",
                    [](Commands& c) {
                      // One notch at the start-up step moves the receiver to 14340.1 kHz, and
                      // 14340.1 + 9.99 = 14350.09 kHz is refused.
                      c.setFrequency(Side::receiver, 14340000);
                      c.setXit(9990);
                      c.xitOn(true);
                    },
                    [](Commands& c) { return c.tune(Side::receiver, 1); }, Refusal::outsideBand,
                    "transmitter: 14350.09 kHz is outside 20 m (14000-14350 kHz)"},
        RefusalCase{"ReadOnlyOffset", [](Commands& c) { c.setReadOnly(true); },
                    [](Commands& c) { return c.setXit(100); }, Refusal::readOnly,
                    "this client may only read"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

// With XIT on, a notch is checked where the model puts the transmitter:
// the receiver stepped, plus the offset, whatever the transmit field held.
TEST_F(RigTest, ANotchWithXitIsCheckedWhereTheModelPutsTheTransmitter) {
  // Walks the receiver to just under the edge with XIT on, then tunes until the transmitter would
  // pass 14350 kHz.
  startUp();
  Commands commands(rig);
  ASSERT_TRUE(commands.setFrequency(Side::receiver, 14340000).ok());
  ASSERT_TRUE(commands.setXit(9000).ok());
  ASSERT_TRUE(commands.xitOn(true).ok());
  // With XIT on, the transmit field is the receiver plus the offset: 14340 + 9 = 14349.
  EXPECT_EQ(core.transmitText(), "14349");
  // 14340.1 + 9 = 14349.1 kHz: inside 20 m.
  EXPECT_TRUE(commands.tune(Side::transmitter, 1).ok());
  // A transmitter notch moved the receiver too, and the transmitter stays the receiver plus 9 kHz.
  EXPECT_EQ(core.receiveText(), "14340.1");
  EXPECT_EQ(core.transmitText(), "14349.1");
  // A 1 kHz notch: 14341.1 + 9 = 14350.1 kHz, past the edge.
  ASSERT_TRUE(commands.setTuningStep(1000).ok());
  // The refusal is judged on the computed transmitter, 14350.1 kHz, not on what the transmit field
  // held.
  const Outcome past = commands.tune(Side::receiver, 1);
  EXPECT_EQ(past.refusal, Refusal::outsideBand);
  EXPECT_EQ(past.reason, "transmitter: 14350.1 kHz is outside 20 m (14000-14350 kHz)");
  // A refused notch leaves both fields as they were.
  EXPECT_EQ(core.receiveText(), "14340.1");
  EXPECT_EQ(core.transmitText(), "14349.1");
}

// Read-only blocks changes but not reads, and releasing the key line is allowed because it keys
// nothing.
TEST_F(RigTest, AReadOnlyClientStillReadsAndReleasesAnUnkeyedLine) {
  startUp();
  Commands commands(rig);
  commands.setReadOnly(true);
  EXPECT_EQ(commands.frequencyKHz(Side::receiver), 14088.0);
  EXPECT_EQ(commands.modeName(), "RTTY");
  EXPECT_TRUE(commands.setPtt(false).ok());
  EXPECT_EQ(commands.setMode("CW").refusal, Refusal::readOnly);
  // The refused mode change leaves RTTY in place, and no call here reaches the port.
  EXPECT_EQ(core.state().mode, "rtty");
  EXPECT_TRUE(recording.accesses.empty());
}

}  // namespace
}  // namespace zarrikon::testing
