/*
 * Checks that rigctl requests move the model exactly as the matching panel actions do. Two
 * stations are built alike, each case's `before` runs on both, and their recordings are cleared.
 * The requests then go through a `rigctl::Session` over `RigControl` on one station, and the panel
 * lambda runs on the other. Port accesses, frequency fields, mode, band and scale must then agree,
 * and one more tick must make the same traffic. Every case runs once with the key down and once
 * with it up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "RigFixture.h"
#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "net/RigControl.h"
#include "net/RigctlSession.h"
#include "port/SimulatedPort.h"
#include "support/Recorders.h"

namespace zarrikon::testing {
namespace {

// One radio, its model and every port access it makes.
struct Station {
  // Declaration order is construction order: `recording` wraps `port`, and `core` talks only
  // through `recording`, so every access the model makes is logged.
  SimulatedPort port;
  RecordingPort recording{port};
  PlainFieldTexts fields;
  TuningCore core{recording, fields};

  // The key state is set before `startUp`, so startup itself already sees it.
  explicit Station(bool keyDown) {
    port.setKeyDown(keyDown);
    core.startUp();
  }
};

// A network request sequence and the panel actions it stands for. `before`
// runs on both stations first, unrecorded.
struct Equivalence {
  const char* name;
  std::function<void(TuningCore&)> before;
  std::vector<std::string> requests;
  std::function<void(TuningCore&)> panel;
};

// Lets gtest name a failing case by `name` instead of dumping the struct's bytes.
void PrintTo(const Equivalence& eq, std::ostream* os) { *os << eq.name; }

// Does what an operator does: type into the entry field, then press the key given as a member
// pointer, e.g. `&TuningCore::commitEntryToBoth`.
void typeAndPress(TuningCore& core, const char* text, void (TuningCore::*key)()) {
  core.setEntryText(text);
  (core.*key)();
}

// Requests give hertz, the panel takes kilohertz. "F 14060000" pairs with typing 14060, and "N
// 10000" (a 10000 Hz step) pairs with typing 10 before the step key. The half-hertz case checks
// that 14060500.4 Hz leaves the same traffic as the typed 14060.5.
const Equivalence equivalences[] = {
    {"SetFrequencySplitOff",
     {},
     {"F 14060000"},
     [](TuningCore& c) { typeAndPress(c, "14060", &TuningCore::commitEntryToBoth); }},
    {"SetFrequencySplitOffHalfHertz",
     {},
     {"F 14060500.4"},
     [](TuningCore& c) { typeAndPress(c, "14060.5", &TuningCore::commitEntryToBoth); }},
    {"SetFrequencySplitOn",
     {},
     {"S 1 VFOB", "F 14060000"},
     [](TuningCore& c) { typeAndPress(c, "14060", &TuningCore::commitEntryToReceive); }},
    {"SetFrequencyTransmitterDiffers",
     [](TuningCore& c) { typeAndPress(c, "14120", &TuningCore::commitEntryToTransmit); },
     {"F 14110000"},
     [](TuningCore& c) { typeAndPress(c, "14110", &TuningCore::commitEntryToReceive); }},
    // Split on: the receiver alone, anywhere it tunes, the band kept.
    {"SetFrequencySplitOnBetweenBands",
     {},
     {"S 1 VFOB", "F 10000000"},
     [](TuningCore& c) { typeAndPress(c, "10000", &TuningCore::commitEntryToReceive); }},
    // A frequency in another band: that band's button, then the commit.
    {"SetFrequencyInAnotherBand",
     {},
     {"F 7030500.4"},
     [](TuningCore& c) {
       c.selectBand(40);
       typeAndPress(c, "7030.5", &TuningCore::commitEntryToBoth);
     }},
    {"SetFrequencyOnAnotherBandsEdge",
     {},
     {"F 3500000"},
     [](TuningCore& c) {
       c.selectBand(80);
       typeAndPress(c, "3500", &TuningCore::commitEntryToBoth);
     }},
    {"SetFrequencyOnAnotherBandsUpperEdge",
     {},
     {"F 18168000"},
     [](TuningCore& c) {
       c.selectBand(17);
       typeAndPress(c, "18168", &TuningCore::commitEntryToBoth);
     }},
    {"SetFrequencyInAnotherBandSplitOn",
     {},
     {"S 1 VFOB", "F 10110000"},
     [](TuningCore& c) {
       c.selectBand(30);
       typeAndPress(c, "10110", &TuningCore::commitEntryToReceive);
     }},
    {"SetFrequencyInAnotherBandAfterCalibration",
     [](TuningCore& c) { c.calibrate("CAL +"); },
     {"F 7030000"},
     [](TuningCore& c) {
       c.selectBand(40);
       typeAndPress(c, "7030", &TuningCore::commitEntryToBoth);
     }},
    // The VFO operations and the buttons they name.
    {"CopyReceiveToTransmit",
     [](TuningCore& c) { typeAndPress(c, "14070", &TuningCore::commitEntryToTransmit); },
     {"G CPY"},
     [](TuningCore& c) { c.copyReceiveToTransmit(); }},
    {"Exchange",
     [](TuningCore& c) { typeAndPress(c, "14070", &TuningCore::commitEntryToTransmit); },
     {"\\vfo_op XCHG"},
     [](TuningCore& c) { c.exchangeFrequencies(); }},
    {"UpIsReceiveUpByTheStep",
     {},
     {"G UP"},
     [](TuningCore& c) { typeAndPress(c, "0.1", &TuningCore::stepReceiveUp); }},
    {"DownWithATenKilohertzStep",
     {},
     {"N 10000", "G DOWN"},
     [](TuningCore& c) { typeAndPress(c, "10", &TuningCore::stepReceiveDown); }},
    {"UpOnTheTransmitter",
     {},
     {"V VFOB", "N 10", "G UP"},
     [](TuningCore& c) { typeAndPress(c, "0.01", &TuningCore::stepTransmitUp); }},
    {"DownOnTheTransmitterOntoTheLowerEdge",
     [](TuningCore& c) { typeAndPress(c, "14001", &TuningCore::commitEntryToTransmit); },
     {"V VFOB", "N 1000", "G DOWN"},
     [](TuningCore& c) { typeAndPress(c, "1", &TuningCore::stepTransmitDown); }},
    {"BandUp", {}, {"G BAND_UP"}, [](TuningCore& c) { c.selectBand(17); }},
    {"BandDown", {}, {"G BAND_DOWN"}, [](TuningCore& c) { c.selectBand(30); }},
    {"BandDownToTheLowest",
     [](TuningCore& c) { c.selectBand(40); },
     {"G BAND_DOWN"},
     [](TuningCore& c) { c.selectBand(80); }},
    {"BandUpInCw",
     [](TuningCore& c) {
       // CW is set before moving to 80 m, so BAND_UP starts from 80 m in CW.
       c.setMode(TuningCore::Mode::cw);
       c.selectBand(80);
     },
     {"G BAND_UP"},
     [](TuningCore& c) { c.selectBand(40); }},
    {"SetSplitFrequency",
     {},
     {"I 14070000"},
     [](TuningCore& c) { typeAndPress(c, "14070", &TuningCore::commitEntryToTransmit); }},
    {"SetFrequencyOfVfoB",
     {},
     {"V VFOB", "F 14070000"},
     [](TuningCore& c) { typeAndPress(c, "14070", &TuningCore::commitEntryToTransmit); }},
    {"SetModeCw", {}, {"M CW 0"}, [](TuningCore& c) { c.setMode(TuningCore::Mode::cw); }},
    {"SetModeRtty",
     [](TuningCore& c) { c.setMode(TuningCore::Mode::cw); },
     {"M RTTY 0"},
     [](TuningCore& c) { c.setMode(TuningCore::Mode::rtty); }},
    {"SplitOff",
     [](TuningCore& c) { typeAndPress(c, "14070", &TuningCore::commitEntryToTransmit); },
     {"S 0 VFOA"},
     [](TuningCore& c) { c.copyReceiveToTransmit(); }},
    {"SplitOffOnFortyMetres",
     [](TuningCore& c) {
       c.selectBand(40);
       typeAndPress(c, "7010.5", &TuningCore::commitEntryToTransmit);
     },
     {"S 0 VFOA"},
     [](TuningCore& c) { c.copyReceiveToTransmit(); }},
};

// Each parameter pairs one table case with the key-down flag.
class TraceEquivalenceTest : public ::testing::TestWithParam<std::tuple<Equivalence, bool>> {};

TEST_P(TraceEquivalenceTest, NetworkCommandMovesTheRadioAsThePanelDoes) {
  const auto& [eq, keyDown] = GetParam();
  // Both stations start from the same key state, so any difference comes from the request or the
  // panel action alone.
  Station network(keyDown);
  Station panel(keyDown);
  // `before` may be empty. When set, it runs on both stations so their starting states match.
  if (eq.before) {
    eq.before(network.core);
    eq.before(panel.core);
  }
  // Clearing here keeps startup and `before` traffic out of the comparison. Only what the requests
  // and the panel action cause is compared.
  network.recording.accesses.clear();
  panel.recording.accesses.clear();

  // The session wraps only the network station; the panel station never sees a request.
  remote::RigControl rig(network.core, "ZARRIKON test");
  rigctl::Session session(rig);
  // What the operator is typing stays as it is.
  network.core.setEntryText("3");
  // Each request must be accepted with "RPRT 0", and a failure names the request.
  for (const std::string& request : eq.requests) {
    EXPECT_EQ(answerLine(session, request).text, "RPRT 0\n") << request;
  }
  eq.panel(panel.core);

  // Without this guard, two empty logs would compare equal and pass trivially.
  EXPECT_FALSE(panel.recording.accesses.empty());
  EXPECT_EQ(network.recording.accesses, panel.recording.accesses);
  EXPECT_EQ(network.fields.receive, panel.fields.receive);
  EXPECT_EQ(network.fields.transmit, panel.fields.transmit);
  EXPECT_EQ(network.core.state().mode, panel.core.state().mode);
  // The entry text is compared only on the network side. The panel side typed into the entry
  // field, while requests must leave the operator's "3" untouched.
  EXPECT_EQ(network.fields.entry, "3");
  EXPECT_EQ(network.core.state().band, panel.core.state().band);
  EXPECT_EQ(network.core.state().scale, panel.core.state().scale);

  // And the next tick goes on from the same fields.
  network.recording.accesses.clear();
  // After another clear, one tick on each station must issue the same accesses, so the two models
  // went on from matching state.
  panel.recording.accesses.clear();
  // The network station ticks first, but each station's log is separate, so order does not matter.
  network.core.tick();
  panel.core.tick();
  EXPECT_EQ(network.recording.accesses, panel.recording.accesses);
}

// `Combine` crosses every table entry with both key states.
INSTANTIATE_TEST_SUITE_P(Commands, TraceEquivalenceTest,
                         ::testing::Combine(::testing::ValuesIn(equivalences), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Equivalence, bool>>& param) {
                           // Test names join the case name with KeyDown or KeyUp, which keeps each
                           // pair distinct.
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) ? "KeyDown" : "KeyUp");
                         });

}  // namespace
}  // namespace zarrikon::testing
