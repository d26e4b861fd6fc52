// What the model offers every front end beyond the panel's handlers: the
// change listeners, and the commits of a text given directly.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "support/CaseNames.h"
#include "support/LockProbe.h"

namespace zarrikon::testing {
namespace {

using Change = TuningCore::Change;

class Listeners : public CoreTest {
 protected:
  std::vector<Change> heard;
  TuningCore::ListenerId id = core.addListener([this](const Change& c) { heard.push_back(c); });
};

bool same(const Change& a, const Change& b) {
  return a.fields == b.fields && a.band == b.band && a.mode == b.mode && a.keyLine == b.keyLine &&
         a.scale == b.scale && a.tick == b.tick;
}

TEST_F(Listeners, EachCommandThatChangesSomethingIsHeardOnceWithWhatChanged) {
  core.startUp();  // fields written, key line read for the first time
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(same(heard[0], {true, false, false, true}));

  struct Step {
    const char* what;
    std::function<void()> command;
    Change expected;
  };
  const Step steps[] = {
      {"band change: setup, commits, home texts, the 40 m scale",
       [this] { core.selectBand(40); },
       {true, true, false, false, true}},
      {"back to 20 m: its scale again",
       [this] { core.selectBand(20); },
       {true, true, false, false, true}},
      {"17 m keeps the 20 m scale",
       [this] { core.selectBand(17); },
       {true, true, false, false, false}},
      {"CW: the mode only",
       [this] { core.setMode(TuningCore::Mode::cw); },
       {false, false, true, false, false}},
      {"calibration: the scale only",
       [this] { core.calibrate("CAL ++"); },
       {false, false, false, false, true}},
      {"keypad", [this] { core.appendToEntry('7'); }, {true, false, false, false, false}},
      {"R: receive text and entry",
       [this] { core.commitEntryToReceive(); },
       {true, false, false, false, false}},
  };
  for (const Step& step : steps) {
    heard.clear();
    step.command();
    ASSERT_EQ(heard.size(), 1u) << step.what;
    EXPECT_TRUE(same(heard[0], step.expected)) << step.what;
  }
}

TEST_F(Listeners, NothingIsHeardWhenNothingChanged) {
  core.startUp();
  heard.clear();
  core.clearEntry();             // entry already empty
  core.setReceiveText("14088");  // the text it already holds
  EXPECT_TRUE(heard.empty());
  // A refused empty entry changes nothing either; it is heard only for the
  // note of why.
  core.commitEntryToBoth();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(same(heard[0], {}));
  EXPECT_FALSE(heard[0].tuningStep || heard[0].startUp);
  ASSERT_TRUE(heard[0].entryNote.has_value());
  EXPECT_EQ(heard[0].entryNote->why, TuningCore::EntryNote::Why::empty);
  EXPECT_TRUE(heard[0].entryNote->refused);
}

TEST_F(Listeners, EveryTickIsHeardThoughItChangedNothing) {
  core.startUp();
  heard.clear();
  // Same key, same fields: the registers loaded again, and the tick told.
  core.tick();
  core.tick();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_TRUE(same(heard[0], {false, false, false, false, false, true}));
  EXPECT_TRUE(same(heard[1], {false, false, false, false, false, true}));
  // A command is not a tick, even one that a tick's loads would match.
  heard.clear();
  core.setMode(TuningCore::Mode::cw);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_FALSE(heard[0].tick);
}

TEST_F(Listeners, TheKeyLineChangeIsHeardAtTheTickThatReadsIt) {
  core.startUp();
  heard.clear();
  port.setKeyDown(true);
  EXPECT_TRUE(heard.empty());
  core.tick();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(same(heard[0], {false, false, false, true, false, true}));
  EXPECT_EQ(core.keyDown(), true);
}

TEST_F(Listeners, ListenersHearTheStateAfterTheCommandAndCanLeave) {
  std::string receiveSeen;
  const auto second = core.addListener([&](const Change&) { receiveSeen = core.receiveText(); });
  core.startUp();
  EXPECT_EQ(receiveSeen, "14088");
  core.removeListener(second);
  core.selectBand(40);
  EXPECT_EQ(receiveSeen, "14088");
  EXPECT_EQ(heard.size(), 2u);

  // One that leaves while being told, and one that joins, disturb nobody.
  TuningCore::ListenerId self = 0;
  int selfHeard = 0;
  self = core.addListener([&](const Change&) {
    ++selfHeard;
    core.removeListener(self);
    core.addListener([](const Change&) {});
  });
  core.appendToEntry('1');
  core.appendToEntry('2');
  EXPECT_EQ(selfHeard, 1);
  EXPECT_EQ(heard.size(), 4u);
}

TEST_F(Listeners, AreToldOnceTheLockIsLetGoEvenUnderAFrontEndsOwnHold) {
  core.startUp();
  heard.clear();
  std::vector<bool> free;
  core.addListener(
      [&](const Change&) { free.push_back(testing::freeForAnotherThread(core.lock())); });
  core.selectBand(40);
  {
    // A request that reads and then commands holds the lock around both:
    // its notice waits for the end of that hold.
    const std::lock_guard hold(core.lock());
    core.selectBand(80);
    core.setMode(TuningCore::Mode::cw);
    EXPECT_EQ(heard.size(), 1u);
  }
  // The two commands under the one hold, told as one.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_TRUE(same(heard[1], {true, true, true, false, true}));
  EXPECT_EQ(free, std::vector<bool>({true, true}));
}

// A commit of a given text does to the radio exactly what the panel's commit
// does with that text in the entry, and leaves the entry as it was.
enum class Commit { receive, transmit, both };

struct TextCase {
  const char* text;
  Commit commit;
  bool keyDown;
  bool accepted;
};

// clang-format off
const TextCase textCases[] = {
    {"14060", Commit::receive, false, true},
    {" 7030.5", Commit::receive, false, true},
    {"399.999", Commit::receive, false, false},  // below the receiver's range
    {"14060.0001", Commit::receive, false, false},  // finer than 1 Hz
    {"12", Commit::transmit, false, true},
    {"14061", Commit::transmit, true, true},  // RTTY, key down: transmit and shift
    {"30000.001", Commit::transmit, false, false},
    {"14060", Commit::both, false, true},
    {"25000.001", Commit::both, false, false},
    {"14060x", Commit::both, false, false},  // the strict reading refuses it
};
// clang-format on

void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TextCommit : public ::testing::TestWithParam<TextCase> {};

struct Radio {
  SimulatedPort port;
  RecordingPort recording{port};
  PlainFieldTexts fields;
  TuningCore core{recording, fields};
  explicit Radio(bool keyDown) {
    port.setKeyDown(keyDown);
    core.startUp();
    recording.accesses.clear();
  }
};

TEST_P(TextCommit, SameAccessesAsThePanelCommitAndTheEntryIsLeftAlone) {
  const TextCase& c = GetParam();
  Radio panel(c.keyDown);
  Radio remote(c.keyDown);
  panel.fields.entry = c.text;
  remote.fields.entry = "7";  // the operator is typing
  bool accepted = false;
  switch (c.commit) {
    case Commit::receive:
      panel.core.commitEntryToReceive();
      accepted = remote.core.commitReceive(c.text);
      break;
    case Commit::transmit:
      panel.core.commitEntryToTransmit();
      accepted = remote.core.commitTransmit(c.text);
      break;
    case Commit::both:
      panel.core.commitEntryToBoth();
      accepted = remote.core.commitBoth(c.text);
      break;
  }
  EXPECT_EQ(accepted, c.accepted) << c.text;
  EXPECT_EQ(remote.recording.accesses, panel.recording.accesses) << c.text;
  EXPECT_EQ(remote.fields.receive, panel.fields.receive);
  EXPECT_EQ(remote.fields.transmit, panel.fields.transmit);
  EXPECT_EQ(remote.fields.entry, "7");
  EXPECT_EQ(panel.recording.accesses.empty(), !c.accepted) << c.text;
}

std::string textCaseName(const ::testing::TestParamInfo<TextCase>& param) {
  static constexpr const char* commits[] = {"R", "X", "XandR"};
  const TextCase& c = param.param;
  return caseName(param.index, std::string(commits[static_cast<int>(c.commit)]) +
                                   (c.keyDown ? " keyDown " : " keyUp ") + c.text);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextCommit, ::testing::ValuesIn(textCases), textCaseName);

}  // namespace
}  // namespace zarrikon::testing
