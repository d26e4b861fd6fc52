#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeFtdi.h"
#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "port/FtdiPort.h"
#include "synth/Synthesizer.h"

namespace zarrikon {
namespace {

using testing::FakeFtdi;
using testing::WordDecoder;

constexpr std::int16_t base = 888;
// The default pins: frame D0, mode D1, data D2, clock D3, key D6.
constexpr std::uint8_t frameBit = 0x01, modeBit = 0x02, dataBit = 0x04, clockBit = 0x08;

class FtdiPortTest : public ::testing::Test {
 protected:
  std::unique_ptr<FtdiPort> openPort(const std::string& serial = "",
                                     const pins::Choice& lines = {}) {
    std::string error;
    auto port = FtdiPort::open(serial, lines, base, adapter, error);
    EXPECT_TRUE(port) << error;
    if (port) port->setFailureHandler([this](const std::string& line) { reports.push_back(line); });
    return port;
  }

  // The words on the default pins in everything written so far.
  std::vector<std::uint16_t> wordsWritten() const {
    WordDecoder decoder;
    for (const std::uint8_t byte : adapter.written()) {
      decoder.state((byte & frameBit) != 0, (byte & dataBit) != 0, (byte & clockBit) != 0);
    }
    return decoder.words;
  }

  FakeFtdi adapter;
  std::vector<std::string> reports;
};

TEST_F(FtdiPortTest, FindsTheAdapterPutsItInBitBangModeAndSetsTheFirstLevels) {
  adapter.bus = {{0x6014, "FT4XYZ"}};  // an FT232H: the second product tried
  auto port = openPort();
  ASSERT_TRUE(port);
  const std::vector<std::string> expected = {
      "open 6001",     "open 6014", "baudrate 62500",
      "bitmode 0f 01",  // D0 to D3 outputs, asynchronous bit-bang
      "write 1",
  };
  EXPECT_EQ(adapter.calls, expected);
  // Frame high (no word), mode, data and clock low.
  EXPECT_EQ(adapter.transfers.back(), std::vector<std::uint8_t>{frameBit});
  port.reset();
  const std::vector<std::string> end = {"bitmode 00 00", "close"};  // given back
  EXPECT_EQ(std::vector<std::string>(adapter.calls.end() - 2, adapter.calls.end()), end);
}

TEST_F(FtdiPortTest, ASerialNumberPicksThatAdapter) {
  adapter.bus = {{0x6001, "AAAA"}, {0x6010, "BBBB"}};
  auto port = openPort("BBBB");
  ASSERT_TRUE(port);
  EXPECT_EQ(adapter.opened, 0x6010);
  EXPECT_EQ(adapter.calls[0], "open 6001 BBBB");
}

TEST_F(FtdiPortTest, ChosenLinesAreTheOutputsAndTheKey) {
  pins::Choice choice;
  choice[pins::frame] = 7;
  choice[pins::key] = 0;
  auto port = openPort("", choice);
  ASSERT_TRUE(port);
  EXPECT_EQ(adapter.outputs, 0x8E);  // D7 frame, D1 mode, D2 data, D3 clock
  port->writePort(890, 213);         // frame low
  adapter.inputs = 0xFE;             // D0, the key, low
  EXPECT_EQ(port->readPort(889), 0xBF);
  EXPECT_EQ(adapter.written(), (std::vector<std::uint8_t>{0x80, 0x00}));
}

TEST_F(FtdiPortTest, ALoadIsOneTransferInProgramOrderAndDecodesToItsWords) {
  auto port = openPort();
  ASSERT_TRUE(port);
  Synthesizer synth(*port, base, 213, 212);
  const std::size_t before = adapter.transfers.size();
  synth.loadReceiveWord(305419896.0);  // 0x12345678
  ASSERT_EQ(adapter.transfers.size(), before + 1);
  // One pin state for each write that changes a pin: two frame edges a word,
  // two clock edges a bit, 30 moves of the data line at the start of a bit,
  // and the clock's first rise.
  EXPECT_EQ(adapter.transfers.back().size(), 8U + 128U + 30U + 1U);
  EXPECT_EQ(wordsWritten(), (std::vector<std::uint16_t>{0x3312, 0x2234, 0x3156, 0x2078}));
  // The same load again starts with the clock high and the data line where the
  // last bit left it (0), and so has one state fewer.
  synth.loadReceiveWord(305419896.0);
  ASSERT_EQ(adapter.transfers.size(), before + 2);
  EXPECT_EQ(adapter.transfers.back().size(), 8U + 128U + 30U);
}

TEST_F(FtdiPortTest, AKeyReadingSendsTheWritesBeforeItThenReadsThePins) {
  auto port = openPort();
  ASSERT_TRUE(port);
  port->writePort(888, 0x02);  // mode up: queued
  EXPECT_EQ(adapter.callsStartingWith("write"), 1U);
  EXPECT_EQ(port->readPort(888), 0x02);  // kept here, nothing asked
  EXPECT_EQ(adapter.callsStartingWith("write"), 1U);
  EXPECT_EQ(port->readPort(889), 0xFF);  // the chip's pull-up: key up
  const std::vector<std::string> tail(adapter.calls.end() - 2, adapter.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"write 1", "readpins"}));
  EXPECT_EQ(adapter.transfers.back(), std::vector<std::uint8_t>{frameBit | modeBit});
  adapter.inputs = 0xBF;  // D6 low: key down
  EXPECT_EQ(port->readPort(889), 0xBF);
  EXPECT_EQ(adapter.callsStartingWith("write"), 2U);  // nothing new to send
}

TEST_F(FtdiPortTest, AWriteThatMovesNoPinQueuesNothing) {
  auto port = openPort();
  ASSERT_TRUE(port);
  port->writePort(888, 0xF1);  // bits without a pin
  port->writePort(890, 0xD4);  // frameEnd: frame stays high
  port->writePort(889, 0x00);  // the status register
  port->flush();
  EXPECT_EQ(adapter.callsStartingWith("write"), 1U);  // the first levels only
  EXPECT_EQ(port->readPort(888), 0xF1);
}

TEST_F(FtdiPortTest, WritesLeftQueuedAtTheEndAreSent) {
  auto port = openPort();
  ASSERT_TRUE(port);
  port->writePort(888, 0x08);
  port.reset();
  EXPECT_EQ(adapter.transfers.back(), std::vector<std::uint8_t>{frameBit | clockBit});
}

TEST_F(FtdiPortTest, UnpluggedTheAdapterIsToldOnceThenLeftAloneAndTheKeyReadsUp) {
  auto port = openPort("");
  ASSERT_TRUE(port);
  port->writePort(888, 0x08);
  adapter.unplugged = true;
  adapter.inputs = 0x00;
  EXPECT_EQ(port->readPort(889), 0xFF);
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_EQ(reports[0],
            "lost the FTDI adapter ftdi: writing to it failed (USB device unavailable); the "
            "transceiver is no longer tuned and its key is taken as up");
  const std::size_t calls = adapter.calls.size();
  port->writePort(888, 0x00);
  port->writePort(890, 213);
  port->flush();
  EXPECT_EQ(port->readPort(889), 0xFF);
  EXPECT_EQ(port->readPort(888), 0x00);
  EXPECT_EQ(adapter.calls.size(), calls);
  EXPECT_EQ(reports.size(), 1U);
  port.reset();
  EXPECT_EQ(adapter.calls.back(), "close");
  EXPECT_EQ(adapter.calls.size(), calls + 1);
}

TEST_F(FtdiPortTest, ATransferMayTakeTensOfMillisecondsFiveTimesTheLongestOfARun) {
  auto port = openPort();
  ASSERT_TRUE(port);
  // Set before the adapter is opened, for every call; not libftdi's 5000.
  const std::pair<int, int> bounded{FtdiPort::transferTimeoutMs, FtdiPort::transferTimeoutMs};
  EXPECT_EQ(adapter.timeoutsAtOpen, bounded);
  EXPECT_EQ(adapter.readTimeoutMs, FtdiPort::transferTimeoutMs);
  EXPECT_EQ(adapter.writeTimeoutMs, FtdiPort::transferTimeoutMs);
  EXPECT_GE(FtdiPort::transferTimeoutMs, 10);
  EXPECT_LT(FtdiPort::transferTimeoutMs, 100);

  // A run's heaviest work: the start-up, every band in both modes with the
  // key down and up, a calibration step, the frequencies typed.
  PlainFieldTexts fields;
  TuningCore model(*port, fields);
  model.startUp();
  for (const int band : {17, 20, 30, 40, 80}) {
    for (const TuningCore::Mode mode : {TuningCore::Mode::cw, TuningCore::Mode::rtty}) {
      model.selectBand(band);
      model.setMode(mode);
      adapter.inputs = 0xBF;  // D6 low: key down
      model.tick();
      adapter.inputs = 0xFF;
      model.tick();
    }
  }
  model.calibrate("CAL ++");
  model.commitBoth("14060");
  model.tick();
  std::size_t largest = 0;
  for (const auto& transfer : adapter.transfers) largest = std::max(largest, transfer.size());
  // At the slowest pace the chips could run, one pin state per baud.
  const double slowestMs = 1000.0 * static_cast<double>(largest) / FtdiPort::baudrate;
  std::cout << "largest transfer: " << largest << " pin states, " << slowestMs
            << " ms at one state per baud\n";
  EXPECT_GT(largest, 16U);  // at least a word's clocking
  EXPECT_LE(5 * slowestMs, FtdiPort::transferTimeoutMs) << largest << " pin states";
  EXPECT_TRUE(reports.empty());
}

// A stalled adapter is lost as an unplugged one is: told once, after one
// timeout, then left alone, the key up.
TEST_F(FtdiPortTest, AStalledAdapterIsLostAfterOneTimeoutAsAnUnplugIs) {
  struct Stall {
    const char* what;
    bool queued;  // a write waits in the queue when the key is read
    const char* line;
  };
  const Stall stalls[] = {
      {"while sending the writes", true,
       "lost the FTDI adapter ftdi: writing to it failed (usb bulk write failed); the "
       "transceiver is no longer tuned and its key is taken as up"},
      {"while reading the key", false,
       "lost the FTDI adapter ftdi: reading the key line failed (read pins failed); the "
       "transceiver is no longer tuned and its key is taken as up"},
  };
  for (const Stall& stall : stalls) {
    SCOPED_TRACE(stall.what);
    adapter = FakeFtdi{};
    reports.clear();
    auto port = openPort();
    ASSERT_TRUE(port);
    if (stall.queued) port->writePort(888, 0x08);
    adapter.stalled = true;
    adapter.inputs = 0x00;  // the key would read down
    EXPECT_EQ(port->readPort(889), 0xFF);
    EXPECT_EQ(adapter.waitedMs, FtdiPort::transferTimeoutMs);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0], stall.line);
    EXPECT_TRUE(port->failed());
    // No more calls, no more waiting.
    const std::size_t calls = adapter.calls.size();
    port->writePort(888, 0x00);
    port->writePort(890, 213);
    port->flush();
    EXPECT_EQ(port->readPort(889), 0xFF);
    EXPECT_EQ(adapter.calls.size(), calls);
    EXPECT_EQ(adapter.waitedMs, FtdiPort::transferTimeoutMs);
    EXPECT_EQ(reports.size(), 1U);
    port.reset();
    EXPECT_EQ(adapter.calls.back(), "close");
    EXPECT_EQ(adapter.calls.size(), calls + 1);
  }
}

struct Refusal {
  const char* what;
  const char* serial;
  void (*arrange)(FakeFtdi&);
  const char* message;
  bool closes;  // an adapter was opened and is closed again
};

TEST_F(FtdiPortTest, EveryRefusalIsOneLineNamingTheAdapterTheReasonAndTheFix) {
  const Refusal refusals[] = {
      {"none on the bus", "", [](FakeFtdi& f) { f.bus.clear(); },
       "cannot use ftdi: no FTDI adapter found; check the cable and 'lsusb -d 0403:'", false},
      {"not that serial", "NOPE", [](FakeFtdi&) {},
       "cannot use ftdi:NOPE: no FTDI adapter with serial number NOPE found; check the cable and "
       "'lsusb -d 0403:'",
       false},
      {"permission", "", [](FakeFtdi& f) { f.openCode = -4; },
       "cannot use ftdi: cannot open the adapter (usb_open() failed); add your user to the plugdev "
       "group ('sudo usermod -aG plugdev $USER'), install the udev rule (README) and plug the "
       "adapter in again",
       false},
      {"claimed by another", "", [](FakeFtdi& f) { f.openCode = -5; },
       "cannot use ftdi: cannot claim the adapter (usb_open() failed); another program is using "
       "it: close the other program",
       false},
      {"no bit-bang", "", [](FakeFtdi& f) { f.bitmodeCode = -1; },
       "cannot use ftdi: unable to configure bitbang mode (while switching to bit-bang mode)",
       true},
  };
  for (const Refusal& refusal : refusals) {
    FakeFtdi fake;
    refusal.arrange(fake);
    std::string error;
    EXPECT_FALSE(FtdiPort::open(refusal.serial, {}, base, fake, error)) << refusal.what;
    EXPECT_EQ(error, refusal.message) << refusal.what;
    EXPECT_EQ(fake.callsStartingWith("close"), refusal.closes ? 1U : 0U) << refusal.what;
  }
  // Every product was looked for before "not found".
  FakeFtdi empty;
  empty.bus.clear();
  std::string error;
  FtdiPort::open("", {}, base, empty, error);
  EXPECT_EQ(empty.calls, (std::vector<std::string>{"open 6001", "open 6014", "open 6010",
                                                   "open 6011", "open 6015"}));
}

}  // namespace
}  // namespace zarrikon
