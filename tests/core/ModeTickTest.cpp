// The mode operations and the 100 ms tick: the mode line, the key line and
// the register loads that each mode and key state call for.

#include <algorithm>
#include <string>

#include "CoreFixture.h"

namespace zarrikon::testing {
namespace {

struct TickCase {
  const char* name;
  bool cw;
  bool keyDown;
  std::uint8_t preload;     // data register before the tick
  std::uint8_t written;     // the one data-register write of the mode operation
  bool writeBeforeKeyRead;  // CW writes before reading the key line, RTTY after
  std::vector<Load> expected;
};

// 20 m, both fields "14088": rx 764761876.72576, tx 1210149985.32096, shifted
// 1210135382.4321537. Only bit 1 of the written value may differ from the
// preload.
const TickCase tickCases[] = {
    {"rtty key up", false, false, 0xAE, 0xAC, false, {rx(764761876)}},
    {"rtty key down", false, true, 0xF5, 0xF7, false, {tx(1210149985), rx(1210135382)}},
    {"cw key up", true, false, 0xAE, 0xAC, true, {rx(764761876)}},
    {"cw key down", true, true, 0xF7, 0xF5, true, {tx(1210149985)}},
};

using ModeTick = CoreTest;

TEST_F(ModeTick, WritesTheModeLineReadsTheKeyLineAndLoadsWhatTheStateCallsFor) {
  for (const TickCase& c : tickCases) {
    SCOPED_TRACE(c.name);
    startUp(false);
    if (c.cw) core.setMode(TuningCore::Mode::cw);
    port.setKeyDown(c.keyDown);
    port.writePort(dataAddr, c.preload);  // around the core: not recorded
    const std::uint32_t rxBefore = port.synthesizer().receiveRegister();
    const std::uint32_t txBefore = port.synthesizer().transmitRegister();
    forget();

    core.tick();

    const std::uint8_t status = c.keyDown ? 0xBF : 0xFF;
    const std::vector<Access> head = c.writeBeforeKeyRead
                                         ? std::vector<Access>{{'R', dataAddr, c.preload},
                                                               {'W', dataAddr, c.written},
                                                               {'R', statusAddr, status}}
                                         : std::vector<Access>{{'R', dataAddr, c.preload},
                                                               {'R', statusAddr, status},
                                                               {'W', dataAddr, c.written}};
    ASSERT_GE(recording.accesses.size(), 3U);
    EXPECT_EQ(std::vector<Access>(recording.accesses.begin(), recording.accesses.begin() + 3),
              head);
    EXPECT_EQ(recording.accesses.size(), 3U + 392U * c.expected.size());
    EXPECT_EQ(countAccesses('R', statusAddr), 1U);
    EXPECT_EQ(loads(), c.expected);

    EXPECT_EQ(port.modeLineHigh(), !c.cw && c.keyDown);
    EXPECT_EQ(core.state().mode, c.cw ? "cw" : "rtty");
    EXPECT_EQ(core.state().keySense, std::optional<std::int16_t>(c.keyDown ? 0 : 64));
    // The register that the state does not call for is left alone.
    if (!c.keyDown) {
      EXPECT_EQ(port.synthesizer().transmitRegister(), txBefore);
    }
    if (c.cw && c.keyDown) {
      EXPECT_EQ(port.synthesizer().receiveRegister(), rxBefore);
    }
    // The other lines are back where they were once the loads are through.
    EXPECT_EQ(port.dataRegister() & 0xF1, c.preload & 0xF1);
  }
}

TEST_F(ModeTick, ModeButtonsSwitchTheModeAndTheTickKeepsIt) {
  startUp(true);
  core.setMode(TuningCore::Mode::cw);
  EXPECT_EQ(core.state().mode, "cw");
  EXPECT_FALSE(port.modeLineHigh());
  EXPECT_EQ(loads(), std::vector<Load>{tx(1210149985)});
  // The shifted word stays in the receive register until the key goes up.
  EXPECT_EQ(port.synthesizer().receiveRegister(), 1210135382U);
  forget();
  core.tick();
  core.tick();
  EXPECT_EQ(core.state().mode, "cw");
  EXPECT_EQ(loads(), (std::vector<Load>{tx(1210149985), tx(1210149985)}));
  forget();
  core.setMode(TuningCore::Mode::rtty);
  EXPECT_EQ(core.state().mode, "rtty");
  EXPECT_TRUE(port.modeLineHigh());
  EXPECT_EQ(loads(), (std::vector<Load>{tx(1210149985), rx(1210135382)}));
}

TEST_F(ModeTick, AFieldChangedBetweenTicksReachesTheSynthesizerAtTheNextTick) {
  for (const bool cw : {false, true}) {
    SCOPED_TRACE(cw ? "cw" : "rtty");
    startUp(false);
    if (cw) core.setMode(TuningCore::Mode::cw);
    forget();

    // Typed with a leading blank, as the step commands write it: strict
    // reading accepts blanks at the ends. ((14059.5 - 5185) kHz) * 85.89934592
    // = 762313745.3...
    fields.receive = " 14059.5";
    core.tick();
    EXPECT_EQ(loads(), std::vector<Load>{rx(762313745)});

    forget();
    port.setKeyDown(true);
    fields.transmit = "7040.5";  // 604774344.9... and shifted 604759742.0...
    core.tick();
    const std::vector<Load> keyDownLoads =
        cw ? std::vector<Load>{tx(604774344)} : std::vector<Load>{tx(604774344), rx(604759742)};
    EXPECT_EQ(loads(), keyDownLoads);
  }
}

// A field that strict reading rejects: the operation has set mode, keySense
// and the mode line, changes no field, and loads that side's last word again:
// after the start-up, the band setup's receive word of 14088 kHz,
// ((14088 - 5185) * 1000) * 85.89934592 = 764761876.72576, or its transmit
// word, 14088000 * 85.89934592 = 1210149985.32096, shifted in RTTY by
// 170 * 85.89934592 to 1210135382.4321536. The next tick that reads the
// field loads the field: 14060 kHz gives rx 762356695.04, tx 1207744803.6352
// and shifted 1207730200.7463936.
TEST_F(ModeTick, ARejectedFieldHoldsTheLastWordAndTheNextGoodTickLoadsTheField) {
  const char* const rejected[] = {"", "abc", "7040.1.5", "14060abc", " ", "nan", "inf", "1e"};
  for (const bool cw : {false, true}) {
    for (const bool keyDown : {false, true}) {
      for (const char* bad : rejected) {
        SCOPED_TRACE(std::string(cw ? "cw" : "rtty") + (keyDown ? " key down '" : " key up '") +
                     bad + "'");
        startUp(!keyDown);  // keySense starts at the other value
        if (cw) core.setMode(TuningCore::Mode::cw);
        port.writePort(dataAddr, keyDown ? 0x00 : 0xFF);  // mode line the wrong way
        if (keyDown) {
          fields.transmit = bad;
        } else {
          fields.receive = bad;
        }
        fields.entry = "123";
        const std::string entryBefore = fields.entry;
        const std::string receiveBefore = fields.receive;
        const std::string transmitBefore = fields.transmit;
        port.setKeyDown(keyDown);
        forget();

        core.tick();

        const std::vector<Load> held = !keyDown ? std::vector<Load>{rx(764761876)}
                                       : cw     ? std::vector<Load>{tx(1210149985)}
                                                : std::vector<Load>{tx(1210149985), rx(1210135382)};
        EXPECT_EQ(loads(), held);
        EXPECT_EQ(recording.accesses.size(), 3U + 392U * held.size());
        EXPECT_EQ(fields.entry, entryBefore);
        EXPECT_EQ(fields.receive, receiveBefore);
        EXPECT_EQ(fields.transmit, transmitBefore);
        EXPECT_EQ(core.state().mode, cw ? "cw" : "rtty");
        EXPECT_EQ(core.state().keySense, std::optional<std::int16_t>(keyDown ? 0 : 64));
        EXPECT_EQ(port.modeLineHigh(), !cw && keyDown);
        const auto heldSide = keyDown ? core.transmitHeld() : core.receiveHeld();
        ASSERT_TRUE(heldSide.has_value());
        EXPECT_EQ(heldSide->kHz, 14088.0);
        EXPECT_FALSE((keyDown ? core.receiveHeld() : core.transmitHeld()).has_value());

        // Again at the next tick, then the field as soon as it reads.
        forget();
        core.tick();
        EXPECT_EQ(loads(), held);
        if (keyDown) {
          fields.transmit = "14060";
        } else {
          fields.receive = "14060";
        }
        forget();
        core.tick();
        const std::vector<Load> good = !keyDown ? std::vector<Load>{rx(762356695)}
                                       : cw     ? std::vector<Load>{tx(1207744803)}
                                                : std::vector<Load>{tx(1207744803), rx(1207730200)};
        EXPECT_EQ(loads(), good);
        EXPECT_FALSE(core.receiveHeld().has_value());
        EXPECT_FALSE(core.transmitHeld().has_value());
      }
    }
  }
}

// The tour's case: in RTTY, "14030,5" committed with R tunes 14030 kHz and
// leaves the text in the receive field. Keyed, the receive register gets the
// transmitter's shift; with the key up again it gets the word of 14030 kHz
// back, ((14030 - 5185) * 1000) * 85.89934592 = 759779714.6624, bit for bit
// the word R loaded (its evaluation order, not the tick's).
TEST_F(ModeTick, TheReceiverComesBackToItsLastWordAfterTheShift) {
  startUp(false);
  std::vector<TuningCore::Change> heard;
  core.addListener([&heard](const TuningCore::Change& change) { heard.push_back(change); });
  fields.entry = "14030,5";
  core.commitEntryToReceive();
  EXPECT_EQ(loads(), std::vector<Load>{rx(759779714)});
  EXPECT_EQ(fields.receive, "14030,5");
  forget();
  core.tick();
  EXPECT_EQ(loads(), std::vector<Load>{rx(759779714)});
  ASSERT_TRUE(core.receiveHeld().has_value());
  EXPECT_EQ(core.receiveHeld()->kHz, 14030.0);

  port.setKeyDown(true);
  forget();
  core.tick();
  EXPECT_EQ(loads(), (std::vector<Load>{tx(1210149985), rx(1210135382)}));
  EXPECT_EQ(port.synthesizer().receiveRegister(), 1210135382U);

  port.setKeyDown(false);
  forget();
  core.tick();
  EXPECT_EQ(loads(), std::vector<Load>{rx(759779714)});
  EXPECT_EQ(port.synthesizer().receiveRegister(), 759779714U);
  EXPECT_EQ(port.synthesizer().transmitRegister(), 1210149985U);
  ASSERT_TRUE(core.receiveHeld().has_value());
  EXPECT_EQ(core.receiveHeld()->kHz, 14030.0);

  // The listeners hear of the hold when it begins, not at every tick.
  const auto heldNotices = [&heard] {
    return std::count_if(heard.begin(), heard.end(),
                         [](const TuningCore::Change& change) { return change.held; });
  };
  EXPECT_EQ(heldNotices(), 1);

  // A number typed into the field ends the hold at once, and the tick loads
  // it: 14088 kHz in the tick's order, 764761876.72576.
  core.setReceiveText("14088");
  EXPECT_FALSE(core.receiveHeld().has_value());
  EXPECT_EQ(heldNotices(), 2);
  forget();
  core.tick();
  EXPECT_EQ(loads(), std::vector<Load>{rx(764761876)});
}

// The transmit side holds too: "7040.1.5" committed with X reads 7040.1 kHz,
// 7040100 * 85.89934592 = 604739985.211392, and a keyed tick loads that word
// again, in RTTY with its shift 604739985.211392 - 170 * 85.89934592
// = 604725382.3225856.
TEST_F(ModeTick, TheTransmitterHoldsItsLastWordWhenItsFieldDoesNotRead) {
  for (const bool cw : {false, true}) {
    SCOPED_TRACE(cw ? "cw" : "rtty");
    startUp(false);
    if (cw) core.setMode(TuningCore::Mode::cw);
    fields.entry = "7040.1.5";
    core.commitEntryToTransmit();
    EXPECT_EQ(fields.transmit, "7040.1.5");
    port.setKeyDown(true);
    forget();
    core.tick();
    const std::vector<Load> held =
        cw ? std::vector<Load>{tx(604739985)} : std::vector<Load>{tx(604739985), rx(604725382)};
    EXPECT_EQ(loads(), held);
    ASSERT_TRUE(core.transmitHeld().has_value());
    EXPECT_EQ(core.transmitHeld()->kHz, 7040.1);
    EXPECT_FALSE(core.receiveHeld().has_value());
    // With the key up the receive field reads: the transmit side stays held,
    // for it will be held again at the next key-down.
    port.setKeyDown(false);
    forget();
    core.tick();
    EXPECT_EQ(loads(), std::vector<Load>{rx(764761876)});
    EXPECT_TRUE(core.transmitHeld().has_value());
    // A band change writes both fields: nothing is held.
    core.selectBand(20);
    EXPECT_FALSE(core.transmitHeld().has_value());
  }
}

// Texts with huge exponents read as infinities; the words are sent by the
// same limits as any other word.
TEST_F(ModeTick, NonFiniteWordsAreSentByTheSameLimitsAsAnyOther) {
  startUp(false);
  fields.receive = "1e400";
  core.tick();
  EXPECT_EQ(loads(), std::vector<Load>{rx(0xFFFFFFFF)});
  forget();
  fields.receive = "-1e400";
  core.tick();
  EXPECT_EQ(loads(), std::vector<Load>{rx(0)});

  forget();
  port.setKeyDown(true);
  fields.transmit = "1e400";
  core.tick();
  EXPECT_EQ(loads(), (std::vector<Load>{tx(0xFFFFFFFF), rx(0xFFFFFFFF)}));
  forget();
  fields.transmit = " -1E+400 ";
  core.tick();
  EXPECT_EQ(loads(), (std::vector<Load>{tx(0), rx(0)}));

  // 1e-400 underflows to zero: the transmit word 0, the shifted word below 0.
  forget();
  fields.transmit = "1e-400";
  core.tick();
  EXPECT_EQ(loads(), (std::vector<Load>{tx(0), rx(0)}));
  EXPECT_EQ(port.synthesizer().framingErrors(), 0U);
}

}  // namespace
}  // namespace zarrikon::testing
