// The station on a GPIO chip that is pulled out and put back, in the middle
// of a word and between words: the loss is said once, the station carries
// on meanwhile, and once the chip is back the synthesizer on its pins holds
// the words the fields call for, as a station that never lost its chip
// loads them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeGpioChip.h"
#include "core/TuningCore.h"
#include "port/PinLines.h"
#include "port/SimulatedPort.h"
#include "port/SynthesizerModel.h"
#include "station/Station.h"

namespace zarrikon {
namespace {

using testing::FakeGpioChip;

// The fake chip with a synthesizer on its pins (the default lines): every
// change of the frame, data and clock lines reaches the model, as the wire
// carries it. It can be pulled out at a given setting of its lines; while
// out, opening it finds nothing.
class WiredChip final : public GpioSystem {
 public:
  FakeGpioChip chip;
  SynthesizerModel synth;
  std::size_t pullAtSet = std::numeric_limits<std::size_t>::max();
  std::size_t setCount = 0;

  void pull() { chip.unplugged = true; }
  void putBack() { chip.unplugged = false; }

  int open(const char* path, int flags) override {
    if (chip.unplugged) {
      errno = ENOENT;
      return -1;
    }
    return chip.open(path, flags);
  }
  int close(int fd) override { return chip.close(fd); }
  int ioctl(int fd, unsigned long request, void* argument) override {
    if (request == GPIO_V2_LINE_SET_VALUES_IOCTL && ++setCount == pullAtSet) pull();
    const int result = chip.ioctl(fd, request, argument);
    if (result == 0 &&
        (request == GPIO_V2_LINE_SET_VALUES_IOCTL || request == GPIO_V2_GET_LINE_IOCTL)) {
      wire();
    }
    return result;
  }

 private:
  void wire() {
    const pins::Lines& lines = pins::gpioDefault;
    const bool framed = !chip.levels[lines[pins::frame]];  // low during a word
    if (framed != synth.framed()) synth.frameLineChanged(framed);
    std::uint8_t data = 0;
    if (chip.levels[lines[pins::data]]) data |= lines::dataLine;
    if (chip.levels[lines[pins::clock]]) data |= lines::clockLine;
    synth.dataLinesChanged(data);
  }
};

// What the registers hold when the same commands reach a transceiver that
// is never lost.
struct Registers {
  std::uint32_t receive = 0;
  std::uint32_t transmit = 0;
  bool operator==(const Registers&) const = default;
};

Registers reference(const std::vector<std::string>& receive,
                    const std::vector<std::string>& transmit) {
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore model(port, fields);
  model.startUp();
  for (const std::string& text : receive) model.commitReceive(text);
  for (const std::string& text : transmit) model.commitTransmit(text);
  model.tick();
  return {port.synthesizer().receiveRegister(), port.synthesizer().transmitRegister()};
}

struct Pull {
  const char* name;
  // Settings of the lines into the receive load at which the chip goes:
  // 0 before it (between words); a load of four words has over a hundred.
  std::size_t intoLoad;
};

class GpioRecoveryTest : public ::testing::TestWithParam<Pull> {};

TEST_P(GpioRecoveryTest, AfterTheChipIsBackTheRegistersHoldTheFieldsWords) {
  int argc = 1;
  char name[] = "gpio_tests";
  char* argv[] = {name, nullptr};
  const QCoreApplication app(argc, argv);

  WiredChip wired;
  const HardwareSystems systems{nullptr, &wired, nullptr};
  std::vector<std::string> said;
  StationSetup setup;
  setup.device = "/dev/gpiochip0";
  setup.systems = &systems;
  setup.portFailure = [&said](const std::string& line) { said.push_back(line); };
  std::string error;
  std::unique_ptr<Station> station = Station::open(setup, error);
  ASSERT_TRUE(station) << error;
  TuningCore& model = station->model();
  model.startUp();
  station->tick();
  ASSERT_TRUE(model.commitTransmit("7040"));
  EXPECT_EQ((Registers{wired.synth.receiveRegister(), wired.synth.transmitRegister()}),
            reference({}, {"7040"}));

  // The chip goes during (or just before) the receive load.
  if (GetParam().intoLoad == 0) {
    wired.pull();
  } else {
    wired.pullAtSet = wired.setCount + GetParam().intoLoad;
  }
  const std::uint64_t wordsBefore = wired.synth.wordCount();
  ASSERT_TRUE(model.commitReceive("7031"));
  ASSERT_TRUE(wired.chip.unplugged);
  // Cut off: not all of the load's four words arrived.
  EXPECT_LT(wired.synth.wordCount(), wordsBefore + 4);
  ASSERT_EQ(said.size(), 1U);
  EXPECT_EQ(said[0].rfind("lost the GPIO chip /dev/gpiochip0: ", 0), 0U) << said[0];
  EXPECT_NE(said[0].find("; check the chip (ls /dev/gpiochip*) and that no other program holds "
                         "its lines: it is tried again until it is back"),
            std::string::npos)
      << said[0];
  EXPECT_FALSE(station->hardwarePort()->linked());

  // The station carries on without it: commands are taken, ticks run, and
  // tries to open the chip find nothing, quietly.
  ASSERT_TRUE(model.commitTransmit("7045"));
  const auto pause = RecoveringPort::firstPause + std::chrono::milliseconds(100);
  for (int i = 0; i < 3; ++i) {
    station->tick();
    std::this_thread::sleep_for(pause);
  }
  station->tick();
  EXPECT_EQ(said.size(), 1U);
  const Registers wanted = reference({"7031"}, {"7040", "7045"});
  EXPECT_NE(wired.synth.transmitRegister(), wanted.transmit);

  wired.putBack();
  // The next try comes within the longest pause.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!station->hardwarePort()->linked() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    station->tick();
  }
  ASSERT_TRUE(station->hardwarePort()->linked());
  ASSERT_EQ(said.size(), 2U);
  EXPECT_EQ(said[1],
            "the GPIO chip /dev/gpiochip0 is back: the registers are loaded again from "
            "the fields");
  EXPECT_EQ((Registers{wired.synth.receiveRegister(), wired.synth.transmitRegister()}), wanted);
}

INSTANTIATE_TEST_SUITE_P(Pulls, GpioRecoveryTest,
                         ::testing::Values(Pull{"between_words", 0}, Pull{"mid_word", 40},
                                           Pull{"late_in_the_load", 120}),
                         [](const ::testing::TestParamInfo<Pull>& row) { return row.param.name; });

}  // namespace
}  // namespace zarrikon
