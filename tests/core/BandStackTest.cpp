// Band stacks: the order of the slots, what a band change leaves on them, and
// a recall's commands, whose port traffic must be the buttons'.

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "CoreFixture.h"
#include "core/BandStacks.h"

namespace zarrikon {

void PrintTo(const BandStackSlot& slot, std::ostream* os) {
  *os << "{" << slot.receiveKHz << ", " << slot.transmitKHz << ", " << slot.mode << ", "
      << slot.tuningStepHz << "}";
}

}  // namespace zarrikon

namespace zarrikon::testing {
namespace {

using Slots = std::vector<BandStackSlot>;

BandStackSlot cw(double rx, double tx, int step) { return {rx, tx, "cw", step}; }
BandStackSlot rtty(double rx, double tx, int step) { return {rx, tx, "rtty", step}; }

// A push and the 20 m stack it leaves, newest first.
struct PushCase {
  const char* what;
  int band;
  BandStackSlot slot;
  bool taken;
  Slots twenty;
};

TEST(BandStackOrder, PushesKeepTheLastThreeNewestFirstAndMoveARepeatToTheTop) {
  const BandStackSlot a = cw(14060, 14060, 100);
  const BandStackSlot b = cw(14070, 14070, 100);
  const BandStackSlot c = rtty(14080, 14081, 10);
  const BandStackSlot d = cw(14090, 14090, 1000);
  const BandStackSlot dFine = cw(14090, 14090, 10);
  const PushCase cases[] = {
      {"first", 20, a, true, {a}},
      {"second", 20, b, true, {b, a}},
      {"third", 20, c, true, {c, b, a}},
      {"a again: to the top, nothing twice", 20, a, true, {a, c, b}},
      {"a fourth: the oldest drops", 20, d, true, {d, a, c}},
      {"the top again", 20, d, true, {d, a, c}},
      {"another step is another slot", 20, dFine, true, {dFine, d, a}},
      {"another band's push", 40, b, true, {dFine, d, a}},
      {"receive finer than 1 Hz", 20, cw(14060.0005, 14060, 100), false, {dFine, d, a}},
      {"receive below 400 kHz", 20, cw(399.999, 14060, 100), false, {dFine, d, a}},
      {"transmit above 30000 kHz", 20, cw(14060, 30000.001, 100), false, {dFine, d, a}},
      {"transmit finer than 1 Hz", 20, cw(14060, 14060.0004, 100), false, {dFine, d, a}},
      {"a mode the radio lacks", 20, {14060, 14060, "usb", 100}, false, {dFine, d, a}},
      {"a step the knob lacks", 20, cw(14060, 14060, 50), false, {dFine, d, a}},
      {"a band the radio lacks", 15, cw(21060, 21060, 100), false, {dFine, d, a}},
      {"transmit at 0 kHz is X's own", 20, cw(14060, 0, 100), true, {cw(14060, 0, 100), dFine, d}},
  };
  BandStacks stacks;
  for (const PushCase& step : cases) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(stacks.push(step.band, step.slot), step.taken);
    EXPECT_EQ(stacks.stack(20), step.twenty);
  }
  EXPECT_EQ(stacks.stack(40), (Slots{b}));
  EXPECT_TRUE(stacks.stack(15).empty());
}

TEST(BandStackOrder, RecallsWalkFromTheNewestAndStartAgainAfterAPushOrABandChange) {
  const BandStackSlot a = cw(14060, 14060, 100);
  const BandStackSlot b = cw(14070, 14070, 100);
  const BandStackSlot c = rtty(14080, 14081, 10);
  BandStacks stacks;
  EXPECT_FALSE(stacks.next(20));
  for (const BandStackSlot& s : {a, b, c}) stacks.push(20, s);
  // Newest first: c, b, a, then c again.
  struct Expected {
    std::size_t index;
    BandStackSlot slot;
  };
  for (const Expected& e : {Expected{0, c}, Expected{1, b}, Expected{2, a}, Expected{0, c}}) {
    const auto pick = stacks.next(20);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->index, e.index);
    EXPECT_EQ(pick->count, 3U);
    EXPECT_EQ(pick->slot, e.slot);
    stacks.recalled(20, pick->index);
  }
  // Another band's first recall takes its newest, and ends 20 m's run.
  stacks.push(40, cw(7030, 7030, 100));
  stacks.recalled(20, 1);
  EXPECT_EQ(stacks.next(40)->index, 0U);
  stacks.recalled(40, 0);
  EXPECT_EQ(stacks.next(20)->index, 0U);
  // A push ends a run, and so does a band change.
  stacks.recalled(20, 0);
  stacks.push(17, cw(18080, 18080, 100));
  EXPECT_EQ(stacks.next(20)->index, 0U);
  stacks.recalled(20, 0);
  stacks.endRecalls();
  EXPECT_EQ(stacks.next(20)->index, 0U);
  // A stack of one gives its one slot each time.
  stacks.recalled(40, 0);
  EXPECT_EQ(stacks.next(40)->index, 0U);
}

TEST(BandStackOrder, PuttingSlotsBackDropsWhatARecallCouldNotRun) {
  const BandStackSlot a = cw(14060, 14060, 100);
  const BandStackSlot b = cw(14070, 14070, 100);
  const BandStackSlot c = rtty(14080, 14081, 10);
  const BandStackSlot d = cw(14090, 14090, 1000);
  BandStacks stacks;
  EXPECT_TRUE(stacks.setStack(20, {a, cw(14060, 14060, 7), a, b, c, d}));
  EXPECT_EQ(stacks.stack(20), (Slots{a, b, c}));
  EXPECT_FALSE(stacks.setStack(21, {a}));
  EXPECT_TRUE(stacks.setStack(20, {}));
  EXPECT_TRUE(stacks.stack(20).empty());
}

// What the operator does, then every band's stack as worked out by hand.
struct ChangeCase {
  const char* what;
  std::function<void(TuningCore&)> act;
  Slots m17, m20, m30, m40, m80;
};

void typeAnd(TuningCore& core, const char* text, void (TuningCore::*key)()) {
  core.setEntryText(text);
  (core.*key)();
}

using BandStackChanges = CoreTest;

TEST_F(BandStackChanges, LeavingABandPushesWhatTheRadioHadThere) {
  const ChangeCase cases[] = {
      // The start-up: 20 m RTTY, 14088 kHz both sides, 100 Hz steps.
      {"R on 14060",
       [](TuningCore& c) { typeAnd(c, "14060", &TuningCore::commitEntryToReceive); },
       {},
       {},
       {},
       {},
       {}},
      {"40 m", [](TuningCore& c) { c.selectBand(40); }, {}, {rtty(14060, 14088, 100)}, {}, {}, {}},
      // The same band: nothing is left, nothing pushed.
      {"40 m again",
       [](TuningCore& c) { c.selectBand(40); },
       {},
       {rtty(14060, 14088, 100)},
       {},
       {},
       {}},
      {"CW, 1 kHz steps",
       [](TuningCore& c) {
         c.setMode(TuningCore::Mode::cw);
         c.setTuningStepHz(1000);
       },
       {},
       {rtty(14060, 14088, 100)},
       {},
       {},
       {}},
      // 40 m in RTTY had 7088 kHz; the mode and step are the ones in force.
      {"20 m",
       [](TuningCore& c) { c.selectBand(20); },
       {},
       {rtty(14060, 14088, 100)},
       {},
       {cw(7088, 7088, 1000)},
       {}},
      // 14060 (CW home) + 0.5 kHz.
      {"RU by 0.5, 17 m",
       [](TuningCore& c) {
         typeAnd(c, "0.5", &TuningCore::stepReceiveUp);
         c.selectBand(17);
       },
       {},
       {cw(14060.5, 14060, 1000), rtty(14060, 14088, 100)},
       {},
       {cw(7088, 7088, 1000)},
       {}},
      {"20 m",
       [](TuningCore& c) { c.selectBand(20); },
       {cw(18096, 18096, 1000)},
       {cw(14060.5, 14060, 1000), rtty(14060, 14088, 100)},
       {},
       {cw(7088, 7088, 1000)},
       {}},
      {"17 m",
       [](TuningCore& c) { c.selectBand(17); },
       {cw(18096, 18096, 1000)},
       {cw(14060, 14060, 1000), cw(14060.5, 14060, 1000), rtty(14060, 14088, 100)},
       {},
       {cw(7088, 7088, 1000)},
       {}},
      // 17 m's home again: the same slot, not a second one.
      {"20 m",
       [](TuningCore& c) { c.selectBand(20); },
       {cw(18096, 18096, 1000)},
       {cw(14060, 14060, 1000), cw(14060.5, 14060, 1000), rtty(14060, 14088, 100)},
       {},
       {cw(7088, 7088, 1000)},
       {}},
      // A fourth 20 m slot: the oldest, the RTTY one, drops out.
      {"X on 14100, 30 m",
       [](TuningCore& c) {
         typeAnd(c, "14100", &TuningCore::commitEntryToTransmit);
         c.selectBand(30);
       },
       {cw(18096, 18096, 1000)},
       {cw(14060, 14100, 1000), cw(14060, 14060, 1000), cw(14060.5, 14060, 1000)},
       {},
       {cw(7088, 7088, 1000)},
       {}},
      {"20 m",
       [](TuningCore& c) { c.selectBand(20); },
       {cw(18096, 18096, 1000)},
       {cw(14060, 14100, 1000), cw(14060, 14060, 1000), cw(14060.5, 14060, 1000)},
       {cw(10116, 10116, 1000)},
       {cw(7088, 7088, 1000)},
       {}},
      // A receive field that is no frequency, before any tick held it: no
      // slot to push.
      {"receive field \"abc\", 40 m",
       [](TuningCore& c) {
         c.setReceiveText("abc");
         c.selectBand(40);
       },
       {cw(18096, 18096, 1000)},
       {cw(14060, 14100, 1000), cw(14060, 14060, 1000), cw(14060.5, 14060, 1000)},
       {cw(10116, 10116, 1000)},
       {cw(7088, 7088, 1000)},
       {}},
      // Held by a tick on its last frequency, 40 m's CW home: that is where
      // the receiver is.
      {"receive field \"x\", a tick, 80 m",
       [](TuningCore& c) {
         c.setReceiveText("x");
         c.tick();
         c.selectBand(80);
       },
       {cw(18096, 18096, 1000)},
       {cw(14060, 14100, 1000), cw(14060, 14060, 1000), cw(14060.5, 14060, 1000)},
       {cw(10116, 10116, 1000)},
       {cw(7040, 7040, 1000), cw(7088, 7088, 1000)},
       {}},
      // A transmit frequency X takes but the band does not: kept as it is.
      {"X on 0.5, 17 m",
       [](TuningCore& c) {
         typeAnd(c, "0.5", &TuningCore::commitEntryToTransmit);
         c.selectBand(17);
       },
       {cw(18096, 18096, 1000)},
       {cw(14060, 14100, 1000), cw(14060, 14060, 1000), cw(14060.5, 14060, 1000)},
       {cw(10116, 10116, 1000)},
       {cw(7040, 7040, 1000), cw(7088, 7088, 1000)},
       {cw(3560, 0.5, 1000)}},
  };
  startUp(false);
  for (const ChangeCase& step : cases) {
    SCOPED_TRACE(step.what);
    step.act(core);
    EXPECT_EQ(core.bandStack(17), step.m17);
    EXPECT_EQ(core.bandStack(20), step.m20);
    EXPECT_EQ(core.bandStack(30), step.m30);
    EXPECT_EQ(core.bandStack(40), step.m40);
    EXPECT_EQ(core.bandStack(80), step.m80);
  }
}

// Two radios with the same past; one recalls, the other gets the presses a
// recall stands for. Everything that reaches the port must be the same.
struct Radio {
  SimulatedPort port;
  RecordingPort recording{port};
  PlainFieldTexts fields;
  TuningCore core{recording, fields};

  explicit Radio(bool keyDown) {
    port.setKeyDown(keyDown);
    core.startUp();
  }
};

struct RecallCase {
  const char* name;
  std::function<void(TuningCore&)> before;
  int band;
  TuningCore::StackRecall recall;
  std::function<void(TuningCore&)> presses;
  const char* receive;
  const char* transmit;
};

// 20 m: 14060.5 / 14061 CW at 1 kHz steps, then 14070 / 14070.25 RTTY at
// 10 Hz, so that its stack is {RTTY slot, CW slot}; then 40 m, which pushes
// 20 m's home (14088 both, RTTY, 10 Hz) on top.
void twentyMetreSlots(TuningCore& c) {
  c.setMode(TuningCore::Mode::cw);
  c.setTuningStepHz(1000);
  typeAnd(c, "14060.5", &TuningCore::commitEntryToReceive);
  typeAnd(c, "14061", &TuningCore::commitEntryToTransmit);
  c.selectBand(40);
  c.selectBand(20);
  c.setMode(TuningCore::Mode::rtty);
  c.setTuningStepHz(10);
  typeAnd(c, "14070", &TuningCore::commitEntryToReceive);
  typeAnd(c, "14070.25", &TuningCore::commitEntryToTransmit);
  c.selectBand(40);
  c.selectBand(20);
  c.selectBand(40);
}

void PrintTo(const RecallCase& c, std::ostream* os) { *os << c.name; }

// Each case with the key up and with it down.
class BandStackRecall : public ::testing::TestWithParam<std::tuple<RecallCase, bool>> {};

const RecallCase recallCases[] = {
    // 40 m in RTTY at 10 Hz: the band, R, X; mode and step as they are.
    {"NewestFromAnotherBand",
     twentyMetreSlots,
     20,
     {20, 1, 3},
     [](TuningCore& c) {
       c.selectBand(20);
       typeAnd(c, "14088", &TuningCore::commitEntryToReceive);
       typeAnd(c, "14088", &TuningCore::commitEntryToTransmit);
     },
     "14088",
     "14088"},
    // Second on the same band: no band button, R, X.
    {"SecondOnTheSameBand",
     [](TuningCore& c) {
       twentyMetreSlots(c);
       c.recallBandStack(20);
     },
     20,
     {20, 2, 3},
     [](TuningCore& c) {
       typeAnd(c, "14070", &TuningCore::commitEntryToReceive);
       typeAnd(c, "14070.25", &TuningCore::commitEntryToTransmit);
     },
     "14070",
     "14070.25"},
    // Third: the CW one, so the mode button and the step too.
    {"ThirdChangesModeAndStep",
     [](TuningCore& c) {
       twentyMetreSlots(c);
       c.recallBandStack(20);
       c.recallBandStack(20);
     },
     20,
     {20, 3, 3},
     [](TuningCore& c) {
       c.setMode(TuningCore::Mode::cw);
       typeAnd(c, "14060.5", &TuningCore::commitEntryToReceive);
       typeAnd(c, "14061", &TuningCore::commitEntryToTransmit);
       c.setTuningStepHz(1000);
     },
     "14060.5",
     "14061"},
    // After the third, the first again.
    {"AroundToTheNewest",
     [](TuningCore& c) {
       twentyMetreSlots(c);
       for (int i = 0; i < 3; ++i) c.recallBandStack(20);
     },
     20,
     {20, 1, 3},
     [](TuningCore& c) {
       c.setMode(TuningCore::Mode::rtty);
       typeAnd(c, "14088", &TuningCore::commitEntryToReceive);
       typeAnd(c, "14088", &TuningCore::commitEntryToTransmit);
       c.setTuningStepHz(10);
     },
     "14088",
     "14088"},
    // From 20 m to 40 m's only slot, in CW at 10 kHz: all five.
    {"AnotherBandInAnotherMode",
     [](TuningCore& c) {
       c.selectBand(40);
       c.setTuningStepHz(10000);
       typeAnd(c, "7001.5", &TuningCore::commitEntryToReceive);
       c.setMode(TuningCore::Mode::cw);
       c.selectBand(20);
       c.setMode(TuningCore::Mode::rtty);
       c.setTuningStepHz(100);
     },
     40,
     {40, 1, 1},
     [](TuningCore& c) {
       c.selectBand(40);
       c.setMode(TuningCore::Mode::cw);
       typeAnd(c, "7001.5", &TuningCore::commitEntryToReceive);
       typeAnd(c, "7088", &TuningCore::commitEntryToTransmit);
       c.setTuningStepHz(10000);
     },
     "7001.5",
     "7088"},
};

TEST_P(BandStackRecall, LoadsWhatThePressesLoad) {
  const auto& [c, keyDown] = GetParam();
  Radio recalled(keyDown);
  Radio pressed(keyDown);
  c.before(recalled.core);
  c.before(pressed.core);
  recalled.recording.accesses.clear();
  pressed.recording.accesses.clear();

  const auto result = recalled.core.recallBandStack(c.band);
  c.presses(pressed.core);

  ASSERT_TRUE(result);
  EXPECT_EQ(*result, c.recall);
  EXPECT_FALSE(recalled.recording.accesses.empty());
  EXPECT_EQ(recalled.recording.accesses, pressed.recording.accesses);
  EXPECT_EQ(recalled.fields.receive, c.receive);
  EXPECT_EQ(recalled.fields.transmit, c.transmit);
  EXPECT_EQ(recalled.fields.entry, "");
  EXPECT_EQ(recalled.fields.receive, pressed.fields.receive);
  EXPECT_EQ(recalled.fields.transmit, pressed.fields.transmit);
  EXPECT_EQ(recalled.core.state().band, pressed.core.state().band);
  EXPECT_EQ(recalled.core.state().mode, pressed.core.state().mode);
  EXPECT_EQ(recalled.core.tuningStepHz(), pressed.core.tuningStepHz());
}

INSTANTIATE_TEST_SUITE_P(Cases, BandStackRecall,
                         ::testing::Combine(::testing::ValuesIn(recallCases), ::testing::Bool()),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) ? "KeyDown" : "KeyUp");
                         });

TEST_F(BandStackChanges, AnEmptyStackOrAnUnknownBandRecallsNothing) {
  startUp(false);
  typeAnd(core, "14060", &TuningCore::commitEntryToTransmit);
  core.setEntryText("7");
  forget();
  int notices = 0;
  core.addListener([&notices](const TuningCore::Change&) { ++notices; });
  EXPECT_FALSE(core.recallBandStack(40));
  EXPECT_FALSE(core.recallBandStack(15));
  // The current band's stack is empty too until the band is left once.
  EXPECT_FALSE(core.recallBandStack(20));
  EXPECT_TRUE(recording.accesses.empty());
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(core.state().band, 20);
  EXPECT_EQ(fields.transmit, "14060");
  EXPECT_EQ(fields.entry, "7");
}

TEST_F(BandStackChanges, ARecallThatLeavesABandPushesIt) {
  startUp(false);
  typeAnd(core, "14061", &TuningCore::commitEntryToReceive);
  core.selectBand(40);  // 20 m: {14061, 14088, RTTY, 100 Hz}
  typeAnd(core, "7031", &TuningCore::commitEntryToReceive);
  // 40 m's state goes onto its stack as 20 m's slot comes back.
  EXPECT_EQ(core.recallBandStack(20), (TuningCore::StackRecall{20, 1, 1}));
  EXPECT_EQ(core.bandStack(40), (Slots{rtty(7031, 7088, 100)}));
  EXPECT_EQ(fields.receive, "14061");
  EXPECT_EQ(fields.transmit, "14088");
  // Back on 40 m by its stack: 20 m's slot is the same, so it stays one.
  EXPECT_EQ(core.recallBandStack(40), (TuningCore::StackRecall{40, 1, 1}));
  EXPECT_EQ(core.bandStack(20), (Slots{rtty(14061, 14088, 100)}));
  EXPECT_EQ(fields.receive, "7031");
}

}  // namespace
}  // namespace zarrikon::testing
