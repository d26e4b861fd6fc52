// Committing the entry with R and X: the checks, the copy as typed and the
// loads of the apply.

#include <string>

#include "CoreFixture.h"

namespace zarrikon::testing {
namespace {

enum class Button { R, X };

struct CommitCase {
  Button button;
  const char* entry;
  bool commits;
  std::vector<Load> expected;  // loads when it commits
};

// R runs in RTTY with the key up, X in CW: in both a commit is exactly one load.
// Receive words are ((e - 5185) kHz) * 85.89934592, transmit words
// e kHz * 85.89934592, worked out beforehand.
const CommitCase commitCases[] = {
    // Bounds: 400 and 30000 pass for R, 0 for X.
    {Button::R, "400", true, {rx(0)}},  // below the offset: a negative word sends 0
    {Button::R, "30000", true, {rx(2131592269)}},
    {Button::R, "399.9", false, {}},
    {Button::R, "30000.001", false, {}},
    {Button::R, "", false, {}},
    {Button::R, "abc", false, {}},
    {Button::X, "0", true, {tx(0)}},
    {Button::X, "", true, {tx(0)}},  // reads as 0, inside 0..30000
    {Button::X, "30000", true, {tx(2576980377)}},
    {Button::X, "50000", false, {}},
    {Button::X, "-5", false, {}},
    // Resolution: at most whole hertz, to the nearest tenth of a hertz.
    {Button::R, "7047.5", true, {rx(159987531)}},
    {Button::R, "7047.0005", false, {}},
    {Button::R, "14060.001", true, {rx(762356780)}},
    {Button::R, "14060.00004", true, {rx(762356698)}},
    {Button::X, "14060.0005", false, {}},
    // Copied as typed, applied by its leading number.
    {Button::R, "014060", true, {rx(762356695)}},
    {Button::R, " 14 060", true, {rx(762356695)}},
    {Button::X, "14060abc", true, {tx(1207744803)}},
    {Button::X, "7040.1.5", true, {tx(604739985)}},
    // Out of the 32-bit range of the resolution count, and huge exponents.
    {Button::R, "-300000", false, {}},
    {Button::X, "-300000", false, {}},
    {Button::X, "-214748.3649", false, {}},
    {Button::R, "1e400", false, {}},
    {Button::X, "1e400", false, {}},
    {Button::X, "-1e400", false, {}},
};

using Commit = CoreTest;

TEST_F(Commit, ChecksCopiesAppliesAndAlwaysEmptiesTheEntry) {
  for (const CommitCase& c : commitCases) {
    SCOPED_TRACE(std::string(c.button == Button::R ? "R '" : "X '") + c.entry + "'");
    startUp(false);
    if (c.button == Button::X) core.setMode(TuningCore::Mode::cw);
    fields.receive = "7001";
    fields.transmit = "7002";
    const std::uint32_t rxBefore = port.synthesizer().receiveRegister();
    const std::uint32_t txBefore = port.synthesizer().transmitRegister();
    forget();

    fields.entry = c.entry;
    if (c.button == Button::R) {
      core.commitEntryToReceive();
    } else {
      core.commitEntryToTransmit();
    }

    EXPECT_EQ(fields.entry, "");
    const std::string& target = c.button == Button::R ? fields.receive : fields.transmit;
    const std::string& other = c.button == Button::R ? fields.transmit : fields.receive;
    EXPECT_EQ(other, c.button == Button::R ? "7002" : "7001");
    if (c.commits) {
      EXPECT_EQ(target, c.entry);
      EXPECT_EQ(loads(), c.expected);
    } else {
      // Refused: the target field and the synthesizer stay as they were.
      EXPECT_EQ(target, c.button == Button::R ? "7001" : "7002");
      EXPECT_TRUE(recording.accesses.empty());
      EXPECT_EQ(port.synthesizer().receiveRegister(), rxBefore);
      EXPECT_EQ(port.synthesizer().transmitRegister(), txBefore);
    }
  }
}

// The 20 m figures: rx ((14060 - 5185) kHz) * 85.89934592 = 762356695.04,
// tx 14060 kHz * 85.89934592 = 1207744803.6352, shifted 1207730200.7463937.
TEST_F(Commit, ReceiveCommitLoadsTheReceiveRegisterOnlyAndReadsNoKeyLine) {
  startUp(true);  // RTTY, key down: the receive side ignores both
  fields.entry = "14060";
  core.commitEntryToReceive();
  EXPECT_EQ(fields.receive, "14060");
  EXPECT_EQ(fields.transmit, "14088");
  EXPECT_EQ(loads(), std::vector<Load>{rx(762356695)});
  EXPECT_EQ(countAccesses('R', statusAddr), 0U);
  EXPECT_EQ(recording.accesses.size(), 392U);
}

TEST_F(Commit, TransmitCommitInCwLoadsTheTransmitRegisterOnly) {
  startUp(true);
  core.setMode(TuningCore::Mode::cw);
  const std::uint32_t rxBefore = port.synthesizer().receiveRegister();
  forget();
  fields.entry = "14060";
  core.commitEntryToTransmit();
  EXPECT_EQ(fields.transmit, "14060");
  EXPECT_EQ(loads(), std::vector<Load>{tx(1207744803)});
  EXPECT_EQ(port.synthesizer().receiveRegister(), rxBefore);
  EXPECT_EQ(countAccesses('R', statusAddr), 0U);
}

TEST_F(Commit, TransmitCommitInRttyKeyDownReadsTheKeyLineFirstThenLoadsBoth) {
  startUp(false);  // keySense 64
  port.setKeyDown(true);
  fields.entry = "14060";
  core.commitEntryToTransmit();

  EXPECT_EQ(loads(), (std::vector<Load>{tx(1207744803), rx(1207730200)}));
  ASSERT_FALSE(recording.accesses.empty());
  EXPECT_EQ(recording.accesses.front(), (Access{'R', statusAddr, 0xBF}));
  EXPECT_EQ(countAccesses('R', statusAddr), 1U);
  EXPECT_EQ(recording.accesses.size(), 1U + 2U * 392U);
  EXPECT_EQ(core.state().keySense, std::optional<std::int16_t>(0));
  EXPECT_EQ(fields.transmit, "14060");
  EXPECT_EQ(fields.entry, "");
}

TEST_F(Commit, TransmitCommitInRttyKeyUpLoadsTheTransmitRegisterAndLeavesTheReceiver) {
  startUp(true);  // keySense 0, receive register holds the shifted word
  port.setKeyDown(false);
  const std::uint32_t rxBefore = port.synthesizer().receiveRegister();
  fields.entry = "14060";
  core.commitEntryToTransmit();

  EXPECT_EQ(loads(), std::vector<Load>{tx(1207744803)});
  EXPECT_EQ(port.synthesizer().receiveRegister(), rxBefore);
  EXPECT_EQ(port.synthesizer().transmitRegister(), 1207744803U);
  ASSERT_FALSE(recording.accesses.empty());
  EXPECT_EQ(recording.accesses.front(), (Access{'R', statusAddr, 0xFF}));
  EXPECT_EQ(core.state().keySense, std::optional<std::int16_t>(64));
  EXPECT_EQ(fields.transmit, "14060");
  // No mode-line write: the commit leaves the data register's bit 1 alone.
  EXPECT_TRUE(port.modeLineHigh());
}

TEST_F(Commit, ApplyEntryReadsTheEntryAndWritesNoField) {
  startUp(false);
  core.setMode(TuningCore::Mode::cw);
  forget();
  fields.entry = "7040";
  core.applyEntry(true);
  core.applyEntry(false);
  EXPECT_EQ(loads(), (std::vector<Load>{rx(159343286), tx(604731395)}));
  EXPECT_EQ(fields.entry, "7040");
  EXPECT_EQ(fields.receive, "14088");
  EXPECT_EQ(fields.transmit, "14088");
}

// Each operation keeps its own order of evaluation, and the synthesizer sees
// the difference. On 80 m the apply and the CW trim reload compute
// ((e + 5185) kHz) * 171.7986918, the tick (e kHz) * 171.7986918 + (5185 kHz)
// * 171.7986918; worked out in double arithmetic outside the program:
//   5476.061 kHz: 1831556332.9999998 against 1831556333
//   11137.122 kHz: 2804119206.9999995 against 2804119207
TEST_F(Commit, ApplyTickAndTrimEachKeepTheirOwnEvaluationOrder) {
  struct OrderCase {
    const char* entry;
    std::uint32_t applied;
    std::uint32_t ticked;
  };
  const OrderCase cases[] = {
      {"5476.061", 1831556332, 1831556333},
      {"11137.122", 2804119206, 2804119207},
  };
  startUp(false);
  core.selectBand(80);
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.entry);
    core.setMode(TuningCore::Mode::rtty);
    forget();
    fields.entry = c.entry;
    core.commitEntryToReceive();
    EXPECT_EQ(loads(), std::vector<Load>{rx(c.applied)});
    forget();
    core.tick();
    EXPECT_EQ(loads(), std::vector<Load>{rx(c.ticked)});
  }
  // The trim reload sums in Hz first, as the apply does: (5476.061 * 1000 +
  // 5185000) * 171.7986918 = 1831556332.9999998.
  fields.entry = "5476.061";
  core.commitEntryToReceive();
  core.setMode(TuningCore::Mode::cw);
  forget();
  core.calibrate("no step");  // no factor, only the reload
  EXPECT_EQ(loads(), (std::vector<Load>{rx(1831556332), tx(616413706)}));
}

}  // namespace
}  // namespace zarrikon::testing
