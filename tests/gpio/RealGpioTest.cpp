#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "port/GpioPort.h"

namespace zarrikon {
namespace {

namespace fs = std::filesystem;

// The kernel's simulated GPIO chip (gpio-sim, configured through configfs):
// where it can be had, the port's lines are checked from the simulator's own
// side, through sysfs.
class GpioSim {
 public:
  static constexpr const char* root = "/sys/kernel/config/gpio-sim";

  // Why it cannot be had here, or empty when it can.
  static std::string unavailable() {
    if (!fs::exists(root)) {
      return "no gpio-sim here (needs configfs at /sys/kernel/config and the gpio-sim module, "
             "which this machine cannot load)";
    }
    if (::access(root, W_OK) != 0) return "gpio-sim is there, but only root may make a chip";
    return {};
  }

  bool make(unsigned lines) {
    dir_ = fs::path(root) / ("zarrikon-" + std::to_string(::getpid()));
    std::error_code error;
    fs::create_directory(dir_, error);
    fs::create_directory(dir_ / "bank0", error);
    if (error) return false;
    if (!put(dir_ / "bank0" / "num_lines", std::to_string(lines))) return false;
    if (!put(dir_ / "live", "1")) return false;
    std::ifstream name(dir_ / "bank0" / "chip_name");
    std::ifstream device(dir_ / "dev_name");
    return static_cast<bool>(name >> chip_) && static_cast<bool>(device >> device_);
  }

  ~GpioSim() {
    if (dir_.empty()) return;
    put(dir_ / "live", "0");
    std::error_code error;
    fs::remove(dir_ / "bank0", error);
    fs::remove(dir_, error);
  }

  std::string chipPath() const { return "/dev/" + chip_; }

  // What the simulator sees on a line: "1" or "0".
  std::string value(unsigned line) const { return read(line, "value"); }
  // Pull a line from the simulator's side: "pull-up" or "pull-down".
  bool pull(unsigned line, const char* how) const { return put(lineDir(line) / "pull", how); }

 private:
  fs::path lineDir(unsigned line) const {
    return fs::path("/sys/devices/platform") / device_ / chip_ /
           ("sim_gpio" + std::to_string(line));
  }
  std::string read(unsigned line, const char* what) const {
    std::ifstream in(lineDir(line) / what);
    std::string text;
    in >> text;
    return text;
  }
  static bool put(const fs::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    return static_cast<bool>(out);
  }

  fs::path dir_;
  std::string chip_;
  std::string device_;
};

TEST(RealGpioTest, TheLinesOfASimulatedChipFollowTheRegisters) {
  const std::string why = GpioSim::unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  GpioSim sim;
  ASSERT_TRUE(sim.make(32));
  RealGpioSystem system;
  std::string error;
  pins::Choice lines;
  lines[pins::frame] = 1;
  lines[pins::mode] = 2;
  lines[pins::data] = 3;
  lines[pins::clock] = 4;
  lines[pins::key] = 5;
  auto port = GpioPort::open(sim.chipPath(), lines, 888, system, error);
  ASSERT_TRUE(port) << error;
  EXPECT_EQ(sim.value(1), "1");  // frame high: no word
  port->writePort(888, 0x0E);
  port->writePort(890, 213);
  EXPECT_EQ(sim.value(1), "0");
  EXPECT_EQ(sim.value(2), "1");
  EXPECT_EQ(sim.value(3), "1");
  EXPECT_EQ(sim.value(4), "1");
  // The pull-up holds an unconnected key up; the simulator pulls it down.
  EXPECT_EQ(port->readPort(889), 0xFF);
  ASSERT_TRUE(sim.pull(5, "pull-down"));
  EXPECT_EQ(port->readPort(889), 0xBF);
}

}  // namespace
}  // namespace zarrikon
