// The tap between the tuning model and the port: it must pass every access
// through untouched and decode the same words the synthesizer on the lines
// decodes, whatever the port behind it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FakePpdev.h"
#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "port/LinkTap.h"
#include "port/PpdevPort.h"
#include "port/SimulatedPort.h"
#include "support/Recorders.h"

namespace zarrikon {
namespace {

using testing::Access;
using testing::FakePpdev;
using testing::RecordingPort;

// Start-up, a band change, CAL ++ and a key-down tick in RTTY.
void runSession(TuningCore& core, const std::function<void(bool)>& setKeyDown) {
  core.startUp();
  core.selectBand(40);
  core.calibrate("CAL ++");
  setKeyDown(true);
  core.tick();
}

TEST(LinkTap, PassesEveryAccessThroughUnchanged) {
  // The same session with and without the tap, each recorded at the port.
  SimulatedPort plainPort;
  RecordingPort plainRecord(plainPort);
  PlainFieldTexts plainFields;
  TuningCore plainCore(plainRecord, plainFields);
  runSession(plainCore, [&](bool down) { plainPort.setKeyDown(down); });

  SimulatedPort tappedPort;
  RecordingPort tappedRecord(tappedPort);
  LinkTap tap(tappedRecord, 888);
  RecordingPort aboveTap(tap);
  PlainFieldTexts tappedFields;
  TuningCore tappedCore(aboveTap, tappedFields);
  runSession(tappedCore, [&](bool down) { tappedPort.setKeyDown(down); });

  ASSERT_FALSE(plainRecord.accesses.empty());
  EXPECT_EQ(tappedRecord.accesses, plainRecord.accesses);
  // Reads hand back what the port gave.
  EXPECT_EQ(aboveTap.accesses, tappedRecord.accesses);
}

TEST(LinkTap, DecodesWhatTheSimulatedSynthesizerHolds) {
  SimulatedPort port;
  LinkTap tap(port, 888);
  PlainFieldTexts fields;
  TuningCore core(tap, fields);
  runSession(core, [&](bool down) { port.setKeyDown(down); });

  const SynthesizerModel& held = port.synthesizer();
  EXPECT_EQ(tap.synthesizer().receiveRegister(), held.receiveRegister());
  EXPECT_EQ(tap.synthesizer().transmitRegister(), held.transmitRegister());
  EXPECT_EQ(tap.synthesizer().wordCount(), held.wordCount());
  EXPECT_EQ(tap.synthesizer().lastResetWord(), held.lastResetWord());
  EXPECT_EQ(tap.wordsDecoded(), held.wordCount());
  EXPECT_EQ(tap.modeLineHigh(), port.modeLineHigh());
  EXPECT_TRUE(tap.modeLineHigh());  // RTTY, key down
}

TEST(LinkTap, DecodesARecordedStreamOnTheWayToARealPort) {
  // The accesses of a session, recorded once, then replayed through a tap
  // to a ppdev port on a fake device: the tap knows what the device was
  // sent. By hand: after CAL ++ on 40 m (scale 134.217728 * 1.000001) and a
  // key-down tick in RTTY, the transmit register holds 7088000 *
  // 134.217862217728 = 951336207.399 = 0x38B43D0F and the receive register
  // 170 Hz below, 951336207.399 - 170 * 134.217862217728 = 951313390.363 =
  // 0x38B3E3EE. Words: start-up 18, band 10, CAL 8, tick 8.
  SimulatedPort sim;
  RecordingPort recorder(sim);
  PlainFieldTexts fields;
  TuningCore core(recorder, fields);
  runSession(core, [&](bool down) { sim.setKeyDown(down); });

  FakePpdev fake;
  std::string error;
  const auto device = PpdevPort::open("/dev/parport0", 888, fake, error);
  ASSERT_NE(device, nullptr) << error;
  LinkTap tap(*device, 888);
  for (const Access& a : recorder.accesses) {
    if (a.kind == 'W') {
      tap.writePort(a.address, a.value);
    } else {
      tap.readPort(a.address);
    }
  }
  EXPECT_EQ(tap.synthesizer().transmitRegister(), 0x38B43D0Fu);
  EXPECT_EQ(tap.synthesizer().receiveRegister(), 0x38B3E3EEu);
  EXPECT_EQ(tap.synthesizer().wordCount(), 44u);
  EXPECT_EQ(tap.synthesizer().framingErrors(), 0u);
  EXPECT_EQ(tap.synthesizer().lastResetWord(), 0xC000);
  EXPECT_TRUE(tap.modeLineHigh());
  // And the device got the writes: the last data-register value, and the
  // last control value (212, the frame line down) in the bits ppdev carries.
  std::uint8_t lastData = 0;
  for (const Access& a : recorder.accesses) {
    if (a.kind == 'W' && a.address == 888) lastData = a.value;
  }
  EXPECT_EQ(fake.dataLatch, lastData);
  EXPECT_EQ(fake.control, 212 & 0x0F);
}

TEST(LinkTap, NotesWhatEachLoadWasForAndTheFrequencyItTunes) {
  SimulatedPort port;
  LinkTap tap(port, 888);
  PlainFieldTexts fields;
  TuningCore core(tap, fields);
  using R = LinkTap::Register;
  // No tuning source: loads are noted, but no frequency can be worked out.
  core.startUp();  // 20 m, RTTY, key up: receive and transmit loaded
  EXPECT_TRUE(tap.loadedFor(R::receive).loaded);
  EXPECT_FALSE(tap.loadedKHz(R::receive));

  // The tuning is asked for at each load, not when the note is read.
  LinkTap::Tuning tuning{85.89934592, -5185};
  tap.setTuningSource([&tuning] { return tuning; });
  core.tick();  // key up: the receiver again
  tuning = {1.0, 0};
  EXPECT_EQ(tap.loadedFor(R::receive).tuning.scale, 85.89934592);
  EXPECT_EQ(tap.loadedFor(R::receive).tuning.ifOffset, -5185);
  EXPECT_FALSE(tap.loadedFor(R::receive).shift);
  // 764761876 / 85.89934592 / 1000 + 5185 = 14087.99999... kHz
  EXPECT_NEAR(*tap.loadedKHz(R::receive), 14088.0, 0.0005);
  // The transmit register's last load was the start-up's, with no source.
  EXPECT_FALSE(tap.loadedKHz(R::transmit));

  // RTTY key down: the transmitter, and the receiver 170 Hz below it while
  // the mode line is high, which carries no offset.
  tuning = {85.89934592, -5185};
  port.setKeyDown(true);
  core.tick();
  EXPECT_TRUE(tap.loadedFor(R::receive).shift);
  EXPECT_FALSE(tap.loadedFor(R::transmit).shift);
  // 1210149985 / 85.89934592 / 1000 = 14088.0000... kHz; the shift word
  // 1210149985.25 - 170 * 85.89934592 = 1210135382.36, which is 14087.830 kHz.
  EXPECT_NEAR(*tap.loadedKHz(R::transmit), 14088.0, 0.0005);
  EXPECT_NEAR(*tap.loadedKHz(R::receive), 14087.830, 0.0005);
}

TEST(LinkTap, OnlyTheDataAndControlRegistersAreDecoded) {
  SimulatedPort port;
  LinkTap tap(port, 888);
  // Frame line up and down through the control register, with a write to
  // the status register and one to a foreign address in between: an empty
  // frame, one framing error.
  tap.writePort(890, 213);
  tap.writePort(889, 0x00);
  tap.writePort(999, 0xFF);
  tap.writePort(890, 212);
  EXPECT_EQ(tap.synthesizer().framingErrors(), 1u);
  EXPECT_FALSE(tap.modeLineHigh());
  tap.writePort(888, 0x02);
  EXPECT_TRUE(tap.modeLineHigh());
  tap.writePort(890, 0x02);  // not the data register
  EXPECT_TRUE(tap.modeLineHigh());
}

}  // namespace
}  // namespace zarrikon
