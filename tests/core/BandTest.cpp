// Band change: the band's row, the reset words around the home frequency on
// both sides, and the two home-frequency buttons.

#include <string>

#include "CoreFixture.h"

namespace zarrikon::testing {
namespace {

// One row per band and mode: the state a band change must set and the two words it must send.
struct BandCase {
  bool cw;
  std::int16_t band;
  std::int16_t ifOffset;
  double scale;
  const char* home;
  std::uint32_t rxWord;  // ((home + ifOffset) kHz) * scale
  std::uint32_t txWord;  // home kHz * scale
};

// Words are the frequency in Hz times scale, fraction dropped: 40 m RTTY's home 7088 kHz gives
// 7088000 × 134.217728 = 951335256.064, so 951335256; with the 4000 kHz offset, 11088000 ×
// 134.217728 = 1488206168.064 gives the receive word.
const BandCase bandCases[] = {
    {true, 17, -5185, 85.89934592, "18096", 1109046455, 1554434563},
    {false, 17, -5185, 85.89934592, "18138", 1112654227, 1558042336},
    {true, 20, -5185, 85.89934592, "14060", 762356695, 1207744803},
    {false, 20, -5185, 85.89934592, "14088", 764761876, 1210149985},
    {true, 30, -4000, 134.217728, "10116", 820875624, 1357746536},
    {false, 30, -4000, 134.217728, "10138", 823828414, 1360699326},
    {true, 40, 4000, 134.217728, "7040", 1481763717, 944892805},
    {false, 40, 4000, 134.217728, "7088", 1488206168, 951335256},
    {true, 80, 5185, 171.7986918, "3560", 1502379559, 611603342},
    {false, 80, 5185, 171.7986918, "3588", 1507189923, 616413706},
};

using Band = CoreTest;

TEST_F(Band, ChangeSendsResetsAndHomeFrequenciesAndLeavesModeAndKeyAlone) {
  for (const BandCase& c : bandCases) {
    for (const bool keyDown : {false, true}) {
      SCOPED_TRACE(std::to_string(c.band) + (c.cw ? " cw" : " rtty") +
                   (keyDown ? " key down" : " key up"));
      // Start-up is redone on each pass so that every band, mode and key case begins from the same
      // state.
      startUp(keyDown);
      // CW is set before the change, and the expected mode afterwards shows that the change keeps
      // it.
      if (c.cw) core.setMode(TuningCore::Mode::cw);
      core.calibrate("CAL --");  // a trim that the band change drops
      // The fields hold other values so that the expected home texts and empty entry prove the
      // change writes all three.
      fields.entry = "12345";
      fields.receive = "7001";
      fields.transmit = "7002";
      const bool modeLine = port.modeLineHigh();
      port.setKeyDown(!keyDown);  // a band change does not look
      // Called last so that the recordings hold only what selectBand sends.
      forget();

      core.selectBand(c.band);

      EXPECT_EQ(recorder.words(),
                wordsOf({reset(0xFFFF), sent(rx(c.rxWord)), sent(tx(c.txWord)), reset(0xC000)}));
      // 980 accesses: each reset word takes 98 and each frequency load 392, so 98 + 392 + 392 +
      // 98.
      EXPECT_EQ(recording.accesses.size(), 980U);
      EXPECT_EQ(countAccesses('R', statusAddr), 0U);
      EXPECT_EQ(port.synthesizer().framingErrors(), 0U);

      EXPECT_EQ(core.state().band, c.band);
      EXPECT_EQ(core.state().ifOffset, c.ifOffset);
      // Compared exactly with the table value, so the trim set by calibrate must be gone.
      EXPECT_EQ(core.state().scale, c.scale);
      EXPECT_EQ(core.state().mode, c.cw ? "cw" : "rtty");
      EXPECT_EQ(core.state().keySense, std::optional<std::int16_t>(keyDown ? 0 : 64));
      EXPECT_EQ(port.modeLineHigh(), modeLine);
      EXPECT_EQ(fields.entry, "");
      EXPECT_EQ(fields.receive, c.home);
      EXPECT_EQ(fields.transmit, c.home);
    }
  }
}

TEST_F(Band, ChangeFramesTheFirstAndTheLastResetWord) {
  startUp(false);
  core.selectBand(40);
  ASSERT_EQ(recording.accesses.size(), 980U);
  // 0xFFFF: sixteen ones, each a data-and-clock high, clock low, high again.
  EXPECT_EQ(recording.accesses.front(), (Access{'W', controlAddr, 213}));
  // Index 97 ends the first reset word and index 980 - 98 starts the last, so each reset word
  // spans 98 accesses.
  EXPECT_EQ(recording.accesses[97], (Access{'W', controlAddr, 212}));
  EXPECT_EQ(recording.accesses[980 - 98], (Access{'W', controlAddr, 213}));
  EXPECT_EQ(recording.accesses.back(), (Access{'W', controlAddr, 212}));
  EXPECT_EQ(recorder.words().front(), 0xFFFF);
  EXPECT_EQ(recorder.words().back(), 0xC000);
  EXPECT_EQ(port.synthesizer().lastResetWord(), 0xC000);
}

TEST_F(Band, TheNextTickShiftsTheNewTransmitFrequencyInRttyKeyDown) {
  startUp(true);
  core.selectBand(80);
  forget();
  core.tick();
  // 3588 kHz * 171.7986918 = 616413706.1784; 170 Hz lower: 616384500.4...
  EXPECT_EQ(loads(), (std::vector<Load>{tx(616413706), rx(616384500)}));
}

TEST_F(Band, QrpReceiveReplacesTheEntryAndLoadsTheReceiverOnly) {
  startUp(true);  // RTTY key down: a receive-side command loads the receiver anyway
  core.selectBand(40);
  fields.entry = "999";
  fields.receive = "7001";
  fields.transmit = "7002";
  // Captured before forget so the unchanged transmitter can be shown after the receive-only load.
  const std::uint32_t txBefore = port.synthesizer().transmitRegister();
  forget();

  core.receiveOnHomeFrequency();

  EXPECT_EQ(fields.entry, "");
  EXPECT_EQ(fields.receive, "7088");
  EXPECT_EQ(fields.transmit, "7002");
  EXPECT_EQ(loads(), std::vector<Load>{rx(1488206168)});
  EXPECT_EQ(port.synthesizer().transmitRegister(), txBefore);
  EXPECT_EQ(countAccesses('R', statusAddr), 0U);
  EXPECT_EQ(recorder.words().size(), 4U);  // no reset words
}

TEST_F(Band, QrpTransmitLoadsTheTransmitterAtOnceAndNothingElse) {
  startUp(true);  // RTTY key down
  core.selectBand(40);
  fields.entry = "999";
  fields.receive = "7001";
  fields.transmit = "7002";
  const std::uint32_t rxBefore = port.synthesizer().receiveRegister();
  forget();

  core.transmitOnHomeFrequency();

  // Unlike the receive button, this one leaves the entry and the receive field as they were.
  EXPECT_EQ(fields.entry, "999");
  EXPECT_EQ(fields.receive, "7001");
  EXPECT_EQ(fields.transmit, "7088");
  EXPECT_EQ(loads(), std::vector<Load>{tx(951335256)});
  EXPECT_EQ(port.synthesizer().receiveRegister(), rxBefore);  // shift waits for the tick
  EXPECT_EQ(countAccesses('R', statusAddr), 0U);
}

}  // namespace
}  // namespace zarrikon::testing
