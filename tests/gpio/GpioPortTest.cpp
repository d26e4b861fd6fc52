#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeGpioChip.h"
#include "port/GpioPort.h"
#include "synth/Synthesizer.h"

namespace zarrikon {
namespace {

using testing::FakeGpioChip;
using testing::WordDecoder;

constexpr std::int16_t base = 888;
// The default lines by BCM number.
constexpr unsigned frameLine = 17, dataLine = 27, clockLine = 22, modeLine = 23, keyLine = 24;

class GpioPortTest : public ::testing::Test {
 protected:
  std::unique_ptr<GpioPort> openPort(const pins::Choice& lines = {}) {
    std::string error;
    auto port = GpioPort::open("/dev/gpiochip0", lines, base, chip, error);
    EXPECT_TRUE(port) << error;
    if (port) port->setFailureHandler([this](const std::string& line) { reports.push_back(line); });
    return port;
  }

  FakeGpioChip chip;
  std::vector<std::string> reports;
};

TEST_F(GpioPortTest, RequestsFourOutputsAndThePulledUpKeyInOneRequestAndFreesTheChip) {
  auto port = openPort();
  ASSERT_TRUE(port);
  EXPECT_EQ(chip.openedPath, "/dev/gpiochip0");
  EXPECT_EQ(chip.openFlags, O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(chip.granted);
  EXPECT_EQ(chip.granted->num_lines, 5U);
  EXPECT_STREQ(chip.granted->consumer, "zarrikon");
  // Frame starts high (no word on the wire), the other outputs low.
  struct Expected {
    unsigned line;
    bool output, pullUp, high;
  };
  for (const Expected& e : {Expected{frameLine, true, false, true},
                            {dataLine, true, false, false},
                            {clockLine, true, false, false},
                            {modeLine, true, false, false},
                            {keyLine, false, true, false}}) {
    const FakeGpioChip::LineConfig config = chip.configOf(e.line);
    EXPECT_EQ(config.output, e.output) << "line " << e.line;
    EXPECT_EQ(config.input, !e.output) << "line " << e.line;
    EXPECT_EQ(config.pullUp, e.pullUp) << "line " << e.line;
    EXPECT_EQ(config.high, e.high) << "line " << e.line;
  }
  // The chip's own descriptor is closed at once; the request keeps the lines.
  ASSERT_EQ(chip.calls.back().op, "close");
  EXPECT_EQ(chip.calls.back().fd, FakeGpioChip::chipFd);
  EXPECT_EQ(chip.callsOf("set"), 0U);  // nothing written at start
  port.reset();
  ASSERT_EQ(chip.calls.back().op, "close");
  EXPECT_EQ(chip.calls.back().fd, FakeGpioChip::lineFd);
}

TEST_F(GpioPortTest, LinesChosenOnTheCommandLineAreTheOnesRequested) {
  pins::Choice choice;
  choice[pins::frame] = 5;
  choice[pins::key] = 6;
  auto port = openPort(choice);
  ASSERT_TRUE(port);
  EXPECT_TRUE(chip.configOf(5).output);
  EXPECT_TRUE(chip.configOf(5).high);
  EXPECT_TRUE(chip.configOf(6).input);
  EXPECT_TRUE(chip.configOf(6).pullUp);
  EXPECT_TRUE(chip.configOf(dataLine).output);
  EXPECT_FALSE(chip.configOf(frameLine).output || chip.configOf(frameLine).input);
}

// Register writes, one after another from the start, and the lines each
// changes: none means no call at all.
struct Write {
  const char* what;
  std::uint16_t address;
  std::uint8_t value;
  std::map<unsigned, bool> changed;
};

TEST_F(GpioPortTest, EachWriteSetsExactlyTheLinesItChangesAndNoCallWhenNoneChanges) {
  const Write writes[] = {
      {"data and clock up", 888, 0x0C, {{dataLine, true}, {clockLine, true}}},
      {"the same again", 888, 0x0C, {}},
      {"bits without a pin change nothing", 888, 0xFD, {}},  // 1111'1101: data, clock 1
      {"mode up", 888, 0xFF, {{modeLine, true}}},
      {"clock down, others kept", 888, 0xF7, {{clockLine, false}}},
      {"frameStart: pin low", 890, 213, {{frameLine, false}}},
      {"another control value with bit 0 set", 890, 0xFF, {}},
      {"frameEnd: pin high", 890, 212, {{frameLine, true}}},
      {"everything low but the unpinned bits", 888, 0xF1, {{modeLine, false}, {dataLine, false}}},
      {"status register: not writable", 889, 0x00, {}},
      {"above the port", 891, 0xFF, {}},
  };
  auto port = openPort();
  ASSERT_TRUE(port);
  for (const Write& write : writes) {
    const std::size_t before = chip.sets.size();
    port->writePort(write.address, write.value);
    if (write.changed.empty()) {
      EXPECT_EQ(chip.sets.size(), before) << write.what;
    } else {
      ASSERT_EQ(chip.sets.size(), before + 1) << write.what;
      EXPECT_EQ(chip.sets.back(), write.changed) << write.what;
    }
  }
}

TEST_F(GpioPortTest, RegistersReadBackFromTheProgramAndTheKeyFromItsLine) {
  auto port = openPort();
  ASSERT_TRUE(port);
  EXPECT_EQ(port->readPort(888), 0x00);
  port->writePort(888, 0xA6);
  port->writePort(890, 213);
  const std::size_t calls = chip.calls.size();
  EXPECT_EQ(port->readPort(888), 0xA6);
  EXPECT_EQ(port->readPort(890), 213);
  EXPECT_EQ(port->readPort(887), 0xFF);
  EXPECT_EQ(chip.calls.size(), calls);  // none of these asks the chip

  // Key up: the pull-up holds the line high; every bit reads 1, as 0xFF on
  // an idle parallel port. Key down: bit 6 alone drops.
  EXPECT_EQ(port->readPort(889), 0xFF);
  chip.inputs[keyLine] = false;
  EXPECT_EQ(port->readPort(889), 0xBF);
  EXPECT_EQ(chip.reads, (std::vector<unsigned>{keyLine, keyLine}));
}

TEST_F(GpioPortTest, ARegisterLoadReachesTheLinesAsTheSynthesizerReadsIt) {
  auto port = openPort();
  ASSERT_TRUE(port);
  Synthesizer synth(*port, base, 213, 212);
  WordDecoder decoder;
  const std::size_t before = chip.sets.size();
  synth.loadReceiveWord(305419896.0);  // 0x12345678
  // Replay the lines' levels after each call.
  std::map<unsigned, bool> levels = {{frameLine, true}, {dataLine, false}, {clockLine, false}};
  for (std::size_t i = before; i < chip.sets.size(); ++i) {
    for (const auto& [line, high] : chip.sets[i]) levels[line] = high;
    decoder.state(levels[frameLine], levels[dataLine], levels[clockLine]);
  }
  // Receive commands 0x33, 0x22, 0x31, 0x20, each with a byte of the word.
  EXPECT_EQ(decoder.words, (std::vector<std::uint16_t>{0x3312, 0x2234, 0x3156, 0x2078}));
  // Two frame edges a word and two clock edges a bit, plus a call wherever
  // the data line moves at the start of a bit: 30 times within these 64
  // bits, and at the first bit the clock's first rise (its level was low).
  EXPECT_EQ(chip.sets.size() - before, 8U + 128U + 30U + 1U);
}

TEST_F(GpioPortTest, LosingTheChipIsToldOnceThenNothingMoreIsAskedAndTheKeyReadsUp) {
  auto port = openPort();
  ASSERT_TRUE(port);
  port->writePort(888, 0x08);
  chip.unplugged = true;
  port->writePort(888, 0x0C);
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_EQ(reports[0],
            "lost the GPIO chip /dev/gpiochip0: setting the lines failed (No such device); the "
            "transceiver is no longer tuned and its key is taken as up");
  const std::size_t calls = chip.calls.size();
  port->writePort(888, 0x00);
  port->writePort(890, 213);
  chip.inputs[keyLine] = false;
  EXPECT_EQ(port->readPort(889), 0xFF);
  EXPECT_EQ(port->readPort(888), 0x00);  // still the last value written
  EXPECT_EQ(chip.calls.size(), calls);
  EXPECT_EQ(reports.size(), 1U);
  EXPECT_TRUE(port->failed());
  port.reset();
  EXPECT_EQ(chip.calls.size(), calls + 1);  // the close alone
}

TEST_F(GpioPortTest, AKeyReadingThatFailsIsToldAndReadsUp) {
  auto port = openPort();
  ASSERT_TRUE(port);
  chip.inputs[keyLine] = false;
  chip.unplugged = true;
  EXPECT_EQ(port->readPort(889), 0xFF);
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_NE(reports[0].find("reading the key line failed"), std::string::npos);
}

// Opening refused, and the one line that says why.
struct Refusal {
  const char* what;
  void (*arrange)(FakeGpioChip&);
  const char* message;
};

TEST_F(GpioPortTest, EveryRefusalIsOneLineNamingTheChipTheReasonAndTheFix) {
  const Refusal refusals[] = {
      {"no such chip", [](FakeGpioChip& c) { c.openErrno = ENOENT; },
       "cannot use /dev/gpiochip0: no such GPIO chip; check the name (ls /dev/gpiochip*)"},
      {"permission", [](FakeGpioChip& c) { c.openErrno = EACCES; },
       "cannot use /dev/gpiochip0: permission denied; add your user to the gpio group ('sudo "
       "usermod -aG gpio $USER') and log in again, or give the group the chip with a udev rule "
       "(README)"},
      {"not a chip", [](FakeGpioChip& c) { c.ioctlErrno[GPIO_GET_CHIPINFO_IOCTL] = ENOTTY; },
       "cannot use /dev/gpiochip0: not a GPIO chip; give a device such as /dev/gpiochip0"},
      {"line out of range", [](FakeGpioChip& c) { c.lineCount = 20; },
       "cannot use /dev/gpiochip0: mode on line 23, which is out of range: the lines are 0 to 19 "
       "of chip pinctrl-bcm2711 (--lines)"},
      {"line taken", [](FakeGpioChip& c) { c.taken[22] = "spi1 CS"; },
       "cannot use /dev/gpiochip0: line 22 (clock) is taken by \"spi1 CS\"; free it, or choose "
       "other lines with --lines"},
      {"line taken by a nameless holder", [](FakeGpioChip& c) { c.taken[24] = ""; },
       "cannot use /dev/gpiochip0: line 24 (key) is taken by a driver that gives no name; free it, "
       "or choose other lines with --lines"},
      {"kernel before v2", [](FakeGpioChip& c) { c.ioctlErrno[GPIO_V2_GET_LINE_IOCTL] = ENOTTY; },
       "cannot use /dev/gpiochip0: the kernel has no GPIO character device v2 (Linux 5.10 or "
       "later)"},
      {"something else", [](FakeGpioChip& c) { c.ioctlErrno[GPIO_V2_GET_LINE_IOCTL] = EIO; },
       "cannot use /dev/gpiochip0: Input/output error (while requesting lines 17, 23, 27, 22 and "
       "24)"},
  };
  for (const Refusal& refusal : refusals) {
    FakeGpioChip fake;
    refusal.arrange(fake);
    std::string error;
    EXPECT_FALSE(GpioPort::open("/dev/gpiochip0", {}, base, fake, error)) << refusal.what;
    EXPECT_EQ(error, refusal.message) << refusal.what;
    // Whatever was opened is closed again.
    EXPECT_EQ(fake.callsOf("close"), fake.openErrno == 0 ? 1U : 0U) << refusal.what;
  }
}

}  // namespace
}  // namespace zarrikon
