#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RigFixture.h"
#include "core/MemoryBook.h"
#include "core/MemoryChannels.h"

namespace zarrikon::testing {
namespace {

using Mode = TuningCore::Mode;

// The rig with a memory list that lives for the test only.
class MemoryCommandsTest : public RigTest {
 protected:
  MemoryBook book{""};
  void SetUp() override {
    rig.setMemories(&book);
    startUp();
  }
};

TEST_F(MemoryCommandsTest, SelectAndReadTheChannelNumber) {
  EXPECT_EQ(ask("e"), "0\n");
  EXPECT_EQ(ask("E 12"), "RPRT 0\n");
  EXPECT_EQ(ask("e"), "12\n");
  EXPECT_EQ(ask("+\\get_mem"), "get_mem:\nMemory#: 12\nRPRT 0\n");
  EXPECT_EQ(ask("E -1"), "RPRT -1\n");
  EXPECT_EQ(ask("E x"), "RPRT -1\n");
  EXPECT_EQ(ask("e"), "12\n");
  // Shared by every connection, as rigctld keeps it for the rig.
  rigctl::Session other(rig);
  EXPECT_EQ(answerLine(other, "e").text, "12\n");
}

TEST_F(MemoryCommandsTest, StoreRecallAndClearByNumber) {
  // Store onto the number just past the end: a new channel.
  EXPECT_EQ(ask("M CW 0 F 7030500"), "RPRT 0\nRPRT 0\n");
  EXPECT_EQ(ask("E 0 G FROM_VFO"), "RPRT 0\nRPRT 0\n");
  ASSERT_EQ(book.channels().size(), 1U);
  EXPECT_EQ(book.channels().at(0), (MemoryChannel{"channel 0", 7030500, 7030500, Mode::cw, 100}));
  EXPECT_TRUE(book.due());
  rig.saveMemories();
  EXPECT_FALSE(book.due());

  // Past that, refused; over channel 0, its name kept.
  EXPECT_EQ(ask("E 2 G FROM_VFO"), "RPRT 0\nRPRT -1\n");
  EXPECT_EQ(ask("N 1000 F 14060000 E 0 G FROM_VFO"), "RPRT 0\nRPRT 0\nRPRT 0\nRPRT 0\n");
  EXPECT_EQ(book.channels().at(0),
            (MemoryChannel{"channel 0", 14060000, 14060000, Mode::cw, 1000}));

  // Recall after the radio moved.
  EXPECT_EQ(ask("F 3560000 M RTTY 0 N 10"), "RPRT 0\nRPRT 0\nRPRT 0\n");
  EXPECT_EQ(ask("G TO_VFO"), "RPRT 0\n");
  EXPECT_EQ(fields.receive, "14060");
  EXPECT_EQ(fields.transmit, "14060");
  EXPECT_EQ(core.state().band, 20);
  EXPECT_EQ(core.state().mode, "cw");
  EXPECT_EQ(ask("n"), "1000\n");

  EXPECT_EQ(ask("E 1 G TO_VFO"), "RPRT 0\nRPRT -1\n");
  EXPECT_EQ(ask("G MCL"), "RPRT -1\n");
  EXPECT_EQ(ask("E 0 G MCL"), "RPRT 0\nRPRT 0\n");
  EXPECT_TRUE(book.channels().empty());
  EXPECT_EQ(ask("G TO_VFO"), "RPRT -1\n");
}

TEST_F(MemoryCommandsTest, ARecallNeverTakesTheTransmitterOutOfTheBands) {
  book.channels().storeNew({"wwv", 10000000, 10000000, Mode::cw, 100});
  book.channels().storeNew({"lw", 300000, 14060000, Mode::cw, 100});
  for (const char* number : {"0", "1"}) {
    SCOPED_TRACE(number);
    recording.accesses.clear();
    EXPECT_EQ(ask(std::string("E ") + number + " G TO_VFO"), "RPRT 0\nRPRT -1\n");
    EXPECT_TRUE(recording.accesses.empty());
    EXPECT_EQ(fields.receive, "14088");
    EXPECT_EQ(fields.transmit, "14088");
  }
  const remote::Outcome outcome = session.commands().recallMemory();
  EXPECT_EQ(outcome.reason,
            "channel \"lw\": receive frequency 300 kHz is outside the receiver's 400-30000 kHz");
}

TEST_F(MemoryCommandsTest, AStoreOfAFieldThatIsNoFrequencyIsRefused) {
  core.setReceiveText("14O60");
  EXPECT_EQ(ask("G FROM_VFO"), "RPRT -1\n");
  EXPECT_TRUE(book.channels().empty());
  EXPECT_FALSE(book.due());
}

TEST_F(MemoryCommandsTest, ALockedModeRefusesAChannelOfTheOtherMode) {
  book.channels().storeNew({"cw", 14060000, 14060000, Mode::cw, 100});
  book.channels().storeNew({"rtty", 14083000, 14083000, Mode::rtty, 100});
  EXPECT_EQ(ask("\\set_lock_mode 1"), "RPRT 0\n");
  EXPECT_EQ(ask("E 0 G TO_VFO"), "RPRT 0\nRPRT -1\n");
  EXPECT_EQ(ask("E 1 G TO_VFO"), "RPRT 0\nRPRT 0\n");
  EXPECT_EQ(fields.receive, "14083");
}

TEST_F(MemoryCommandsTest, AReadOnlyClientOnlyReads) {
  book.channels().storeNew({"cw", 7030000, 7030000, Mode::cw, 100});
  session.commands().setReadOnly(true);
  // The channel number is the rig's, shared by every client: a change.
  EXPECT_EQ(ask("E 1"), "RPRT -11\n");
  EXPECT_EQ(ask("e"), "0\n");
  for (const char* op : {"G TO_VFO", "G FROM_VFO", "G MCL"}) {
    EXPECT_EQ(ask(op), "RPRT -11\n") << op;
  }
  EXPECT_EQ(book.channels().size(), 1U);
  EXPECT_EQ(fields.receive, "14088");
}

// A list whose file cannot be written (no one, root included, makes a folder
// in /proc): the request that changed it must not be answered as done; one
// that changed nothing is not made a failure by the save still due.
class MemoryCommandsUnsaved : public RigTest {
 protected:
  MemoryBook book{"/proc/zarrikon-memories/memories.csv"};
  void SetUp() override {
    rig.setMemories(&book);
    startUp();
  }
};

TEST_F(MemoryCommandsUnsaved, OnlyTheRequestThatChangedTheListFails) {
  EXPECT_EQ(ask("E 0"), "RPRT 0\n");
  EXPECT_TRUE(rig.saveMemories());
  EXPECT_EQ(ask("G FROM_VFO"), "RPRT 0\n");
  EXPECT_FALSE(rig.saveMemories());
  // Kept for the run, and due to be saved.
  EXPECT_EQ(book.channels().size(), 1U);
  EXPECT_TRUE(book.due());
  EXPECT_EQ(ask("f"), "14088000\n");
  EXPECT_TRUE(rig.saveMemories());
  EXPECT_TRUE(book.due());
  // A clear that cannot be saved fails the same way.
  EXPECT_EQ(ask("G MCL"), "RPRT 0\n");
  EXPECT_FALSE(rig.saveMemories());
}

TEST(MemoryAnswers, AnUnsavedChangesLastStatusSaysSo) {
  using rigctl::ioError;
  using rigctl::withStatus;
  EXPECT_EQ(withStatus("RPRT 0\n", ioError), "RPRT -6\n");
  EXPECT_EQ(withStatus("set_mem: 0\nRPRT 0\n", ioError), "set_mem: 0\nRPRT -6\n");
  // Not an answer of success: as it is.
  EXPECT_EQ(withStatus("RPRT -1\n", ioError), "RPRT -1\n");
  EXPECT_EQ(withStatus("14088000\n", ioError), "14088000\n");
  EXPECT_EQ(withStatus("", ioError), "");
}

TEST(MemoryCommandsWithoutAList, EveryMemoryRequestIsRefused) {
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core{port, fields};
  core.startUp();
  remote::RigControl rig{core, "ZARRIKON test"};
  rigctl::Session session{rig};
  for (const char* request : {"E 0", "G TO_VFO", "G FROM_VFO", "G MCL"}) {
    EXPECT_EQ(answerLine(session, request).text, "RPRT -1\n") << request;
  }
}

TEST_F(MemoryCommandsTest, TheStateDumpDeclaresTheMemoryOperations) {
  const std::string dump = ask("\\dump_state");
  // CPY, XCHG, FROM_VFO, TO_VFO, MCL, UP, DOWN, BAND_UP, BAND_DOWN: bits 0
  // to 8, all set.
  EXPECT_NE(dump.find("\nvfo_ops=0x1ff\n"), std::string::npos);
  EXPECT_EQ(ask("G ?"), "CPY XCHG FROM_VFO TO_VFO MCL UP DOWN BAND_UP BAND_DOWN \nRPRT 0\n");
}

// A recall by number moves the radio as the memories window's recall, and so
// as the buttons do.
class MemoryRecallTrace : public ::testing::TestWithParam<bool> {};

TEST_P(MemoryRecallTrace, RecallByNumberIsTheButtonsTraffic) {
  const MemoryChannel channel{"40", 7030500, 7031000, Mode::cw, 10};
  struct Radio {
    SimulatedPort port;
    RecordingPort recording{port};
    PlainFieldTexts fields;
    TuningCore core{recording, fields};
  };
  Radio network;
  Radio buttons;
  for (Radio* radio : {&network, &buttons}) {
    radio->port.setKeyDown(GetParam());
    radio->core.startUp();
    radio->recording.accesses.clear();
  }
  MemoryBook book("");
  book.channels().storeNew({"other", 14060000, 14060000, Mode::rtty, 100});
  book.channels().storeNew(channel);
  remote::RigControl rig(network.core, "ZARRIKON test");
  rig.setMemories(&book);
  rigctl::Session session(rig);
  EXPECT_EQ(answerLine(session, "E 1 G TO_VFO").text, "RPRT 0\nRPRT 0\n");

  buttons.core.selectBand(40);
  buttons.core.setMode(Mode::cw);
  buttons.core.setEntryText("7030.5");
  buttons.core.commitEntryToReceive();
  buttons.core.setEntryText("7031");
  buttons.core.commitEntryToTransmit();
  buttons.core.setTuningStepHz(10);

  EXPECT_FALSE(buttons.recording.accesses.empty());
  EXPECT_EQ(network.recording.accesses, buttons.recording.accesses);
  EXPECT_EQ(network.fields.receive, "7030.5");
  EXPECT_EQ(network.fields.transmit, "7031");
  EXPECT_EQ(network.core.tuningStepHz(), 10);
}

INSTANTIATE_TEST_SUITE_P(KeyUpAndDown, MemoryRecallTrace, ::testing::Bool());

}  // namespace
}  // namespace zarrikon::testing
