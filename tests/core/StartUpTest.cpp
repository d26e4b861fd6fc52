// Start-up: defaults, the 20 m RTTY band setup, RTTY mode entry, both fields
// to "14088" and the load that the key line calls for.

#include "CoreFixture.h"

namespace zarrikon::testing {
namespace {

using StartUp = CoreTest;

TEST_F(StartUp, KeyUpSendsTheWholeSeriesAndEndsOnTheReceiveWord) {
  port.setKeyDown(false);
  core.startUp();

  // 14088 kHz on 20 m: rx ((14088 - 5185) kHz) * 85.89934592 = 764761876.72576,
  // tx 14088 kHz * 85.89934592 = 1210149985.32096.
  EXPECT_EQ(recorder.words(),
            wordsOf({reset(0xFFFF), sent(rx(764761876)), sent(tx(1210149985)), reset(0xC000),
                     sent(rx(764761876)),     // RTTY mode entry, key up
                     sent(rx(764761876))}));  // the final key-line load
  EXPECT_EQ(port.synthesizer().framingErrors(), 0U);
  EXPECT_FALSE(port.modeLineHigh());

  const RadioState& s = core.state();
  EXPECT_EQ(s.band, 20);
  EXPECT_EQ(s.ifOffset, -5185);
  EXPECT_EQ(s.scale, 85.89934592);
  EXPECT_EQ(s.portBase, 888);
  EXPECT_EQ(s.frameStart, 213);
  EXPECT_EQ(s.frameEnd, 212);
  EXPECT_EQ(s.mode, "rtty");
  EXPECT_EQ(s.keySense, std::optional<std::int16_t>(64));
  EXPECT_EQ(fields.entry, "");
  EXPECT_EQ(fields.receive, "14088");
  EXPECT_EQ(fields.transmit, "14088");
  EXPECT_EQ(port.controlRegister(), 212);
}

TEST_F(StartUp, KeyDownEndsOnTheTransmitWordAndTheShiftedReceiveWord) {
  port.setKeyDown(true);
  core.startUp();

  // Shifted word: ((14088 - 0.17) kHz) * 85.89934592 = 1210135382.4321537.
  EXPECT_EQ(recorder.words(),
            wordsOf({reset(0xFFFF), sent(rx(764761876)), sent(tx(1210149985)), reset(0xC000),
                     sent(tx(1210149985)),  // RTTY mode entry, key down
                     sent(rx(1210135382)),
                     sent(tx(1210149985)),  // the final key-line loads
                     sent(rx(1210135382))}));
  EXPECT_EQ(port.synthesizer().framingErrors(), 0U);
  EXPECT_TRUE(port.modeLineHigh());
  EXPECT_EQ(core.state().keySense, std::optional<std::int16_t>(0));
  EXPECT_EQ(core.state().mode, "rtty");
  EXPECT_EQ(core.state().band, 20);
  EXPECT_EQ(fields.entry, "");
  EXPECT_EQ(fields.receive, "14088");
  EXPECT_EQ(fields.transmit, "14088");
}

TEST_F(StartUp, ReadsTheKeyLineTwiceAndTheBandSetupComesFirst) {
  port.setKeyDown(false);
  core.startUp();

  // Once in the mode entry, once for the final load; the band setup reads none.
  EXPECT_EQ(countAccesses('R', statusAddr), 2U);
  // The band setup is 980 accesses that start with the frame of 0xFFFF.
  ASSERT_GT(recording.accesses.size(), 980U);
  EXPECT_EQ(recording.accesses.front(), (Access{'W', controlAddr, 213}));
  for (std::size_t i = 0; i < 980; ++i) {
    ASSERT_NE(recording.accesses[i].address, statusAddr) << "access " << i;
  }
  // 980 for the band setup, then the mode entry (data read, key read, data
  // write, one load) and the final key read and load.
  EXPECT_EQ(recording.accesses.size(), 980U + 3U + 392U + 1U + 392U);
}

TEST_F(StartUp, BeginsFromTheDefaultsWhateverRanBefore) {
  // Step one sets every item before the band setup reads band and mode: a
  // second start-up after a band change, a trim and CW gives 20 m RTTY again.
  port.setKeyDown(false);
  core.startUp();
  core.calibrate("CAL ++");
  core.selectBand(80);
  core.setMode(TuningCore::Mode::cw);
  fields.entry = "123";
  forget();

  core.startUp();
  EXPECT_EQ(core.state().band, 20);
  EXPECT_EQ(core.state().scale, 85.89934592);
  EXPECT_EQ(core.state().mode, "rtty");
  EXPECT_EQ(fields.entry, "");
  EXPECT_EQ(loads(),
            (std::vector<Load>{rx(764761876), tx(1210149985), rx(764761876), rx(764761876)}));
}

// Presses the key right after the first key-line reading.
class KeyPressedAfterFirstReading final : public Port {
 public:
  explicit KeyPressedAfterFirstReading(SimulatedPort& inner) : inner_(inner) {}
  std::uint8_t readPort(std::uint16_t address) override {
    const std::uint8_t value = inner_.readPort(address);
    if (address == statusAddr) inner_.setKeyDown(true);
    return value;
  }
  void writePort(std::uint16_t address, std::uint8_t value) override {
    inner_.writePort(address, value);
  }

 private:
  SimulatedPort& inner_;
};

TEST(StartUpKeyChange, FinalLoadFollowsTheNewerReadingAndTheModeLineStays) {
  SimulatedPort port;
  WordRecorder recorder(port);
  KeyPressedAfterFirstReading flipping(port);
  PlainFieldTexts fields;
  TuningCore core(flipping, fields);
  port.setKeyDown(false);

  core.startUp();

  EXPECT_EQ(recorder.loads(),
            (std::vector<Load>{rx(764761876), tx(1210149985),      // band setup
                               rx(764761876),                      // mode entry saw the key up
                               tx(1210149985), rx(1210135382)}));  // final load: key down
  EXPECT_EQ(core.state().keySense, std::optional<std::int16_t>(0));
  EXPECT_FALSE(port.modeLineHigh());  // as the mode entry left it; the first tick sets it
  core.tick();
  EXPECT_TRUE(port.modeLineHigh());
}

}  // namespace
}  // namespace zarrikon::testing
