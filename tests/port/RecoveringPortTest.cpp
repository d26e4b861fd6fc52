// A real port that outlives its device: every access passed on unchanged
// while the device is there; its loss said once, with what to do; nothing
// reaching the device while it is gone, the key reading up and the
// registers reading back; tries to open it again at growing pauses, quiet
// while they fail; and once it is back, the owner told to load the
// registers again.

#include "port/RecoveringPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zarrikon {
namespace {

using namespace std::chrono_literals;
using Access = std::pair<std::uint16_t, int>;  // address, value written (-1: a read)

// A device that records what reaches it and fails, as a real one does,
// once it is pulled out: it tells its handler once and answers the key up.
class Device final : public Port {
 public:
  Device(std::vector<Access>& log, bool& pulled, RecoveringPort::Say onFailure)
      : log_(log), pulled_(pulled), onFailure_(std::move(onFailure)) {}
  std::uint8_t readPort(std::uint16_t address) override {
    if (check()) return 0xFF;
    log_.emplace_back(address, -1);
    return address == 889 ? 0xBF : 0x5A;  // the key down; any data
  }
  void writePort(std::uint16_t address, std::uint8_t value) override {
    if (!check()) log_.emplace_back(address, value);
  }

 private:
  // True once the device is gone, having told so the first time.
  bool check() {
    if (!pulled_) return false;
    if (!told_) onFailure_("lost the device: writing failed (No such device)");
    told_ = true;
    return true;
  }
  std::vector<Access>& log_;
  bool& pulled_;
  RecoveringPort::Say onFailure_;
  bool told_ = false;
};

class RecoveringPortTest : public ::testing::Test {
 protected:
  std::unique_ptr<RecoveringPort> openPort() {
    std::string error;
    auto port = RecoveringPort::open(
        [this](const RecoveringPort::Say& onFailure, std::string& why) -> std::unique_ptr<Port> {
          ++opens;
          if (absent) {
            why = "no such device";
            return nullptr;
          }
          pulled = false;
          return std::make_unique<Device>(log, pulled, onFailure);
        },
        "the device /dev/thing", "plug it in again", 888,
        [this](const std::string& line) { said.push_back(line); }, error);
    EXPECT_EQ(port != nullptr, error.empty()) << error;
    return port;
  }

  std::vector<Access> log;
  bool pulled = false;
  bool absent = false;
  int opens = 0;
  std::vector<std::string> said;
  const RecoveringPort::Clock::time_point t0{100s};
};

TEST_F(RecoveringPortTest, PassesEveryAccessOnWhileTheDeviceIsThere) {
  auto port = openPort();
  ASSERT_TRUE(port);
  port->writePort(888, 0x08);
  port->writePort(890, 213);
  EXPECT_EQ(port->readPort(889), 0xBF);
  EXPECT_EQ(port->readPort(888), 0x5A);
  EXPECT_EQ(log, (std::vector<Access>{{888, 0x08}, {890, 213}, {889, -1}, {888, -1}}));
  EXPECT_TRUE(port->linked());
  EXPECT_FALSE(port->retry(t0 + 1h));  // nothing to try
  EXPECT_EQ(opens, 1);
  EXPECT_TRUE(said.empty());
}

TEST_F(RecoveringPortTest, ADeviceThatCannotBeOpenedAtStartIsARefusal) {
  absent = true;
  std::string error;
  EXPECT_FALSE(RecoveringPort::open(
      [](const RecoveringPort::Say&, std::string& why) -> std::unique_ptr<Port> {
        why = "cannot use /dev/thing: no such device";
        return nullptr;
      },
      "the device", "advice", 888, nullptr, error));
  EXPECT_EQ(error, "cannot use /dev/thing: no such device");
}

TEST_F(RecoveringPortTest, ALossIsSaidOnceAndNothingReachesTheDeviceUntilItIsBack) {
  auto port = openPort();
  ASSERT_TRUE(port);
  port->writePort(888, 0x08);
  port->writePort(890, 212);
  pulled = true;
  absent = true;
  port->writePort(888, 0x0C);  // the access that finds it gone
  ASSERT_EQ(said.size(), 1U);
  EXPECT_EQ(said[0],
            "lost the device: writing failed (No such device); plug it in again: it is tried "
            "again until it is back");
  EXPECT_FALSE(port->linked());
  EXPECT_EQ(port->losses(), 1);
  const std::size_t reached = log.size();
  // Meanwhile: the key up, the registers as last written, nothing passed on.
  EXPECT_EQ(port->readPort(889), 0xFF);
  EXPECT_EQ(port->readPort(888), 0x0C);
  EXPECT_EQ(port->readPort(890), 212);
  port->writePort(890, 213);
  EXPECT_EQ(port->readPort(890), 213);
  port->flush();
  EXPECT_EQ(log.size(), reached);

  // The pauses between tries: 0.5 s, then doubling up to 8 s; each try
  // opens once, on its time and not a moment before; failing tries are
  // quiet.
  ASSERT_FALSE(port->retry(t0));  // the first pause starts
  EXPECT_EQ(opens, 1);
  auto at = t0;
  for (const auto pause : {500ms, 1000ms, 2000ms, 4000ms, 8000ms, 8000ms}) {
    SCOPED_TRACE(pause.count());
    const int before = opens;
    EXPECT_FALSE(port->retry(at + pause - 1ns));
    EXPECT_EQ(opens, before);
    at += pause;
    EXPECT_FALSE(port->retry(at));
    EXPECT_EQ(opens, before + 1);
  }
  EXPECT_EQ(said.size(), 1U);

  absent = false;
  EXPECT_FALSE(port->retry(at + 8000ms - 1ns));
  EXPECT_TRUE(port->retry(at + 8000ms));
  EXPECT_TRUE(port->linked());
  ASSERT_EQ(said.size(), 2U);
  EXPECT_EQ(said[1],
            "the device /dev/thing is back: the registers are loaded again from the fields");
  EXPECT_FALSE(port->retry(at + 1h));  // back: nothing more to try
  port->writePort(888, 0x02);
  EXPECT_EQ(port->readPort(889), 0xBF);
  EXPECT_EQ(log.back(), Access(889, -1));
  EXPECT_EQ(log[log.size() - 2], Access(888, 0x02));

  // Lost again: said again, and the pauses start over from 0.5 s.
  pulled = true;
  EXPECT_EQ(port->readPort(889), 0xFF);
  EXPECT_EQ(said.size(), 3U);
  EXPECT_EQ(port->losses(), 2);
  const auto t1 = at + 1h;
  EXPECT_FALSE(port->retry(t1));
  EXPECT_TRUE(port->retry(t1 + 500ms));
}

}  // namespace
}  // namespace zarrikon
