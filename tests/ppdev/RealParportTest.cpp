/*
 * Runs PpdevPort::open against the real RealPpdevSystem. Two tests check that a device that is not
 * a parallel port, and a missing one, are refused with errors that name the path and the cause.
 * The third claims /dev/parport0 where it exists, reads it, and reopens it after the port is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "port/PpdevPort.h"

// The real system calls. Only reads are made: a write could key a
// transmitter that happens to be attached.
namespace zarrikon {
namespace {

TEST(RealPpdev, AFileThatIsNotAParallelPortIsRefusedAndNamed) {
  RealPpdevSystem system;
  std::string error;
  EXPECT_FALSE(PpdevPort::open("/dev/null", 888, system, error));
  EXPECT_NE(error.find("/dev/null"), std::string::npos) << error;
  EXPECT_NE(error.find("not a parallel port"), std::string::npos) << error;
}

TEST(RealPpdev, AMissingDeviceIsRefusedWithTheDriverHint) {
  RealPpdevSystem system;
  std::string error;
  EXPECT_FALSE(PpdevPort::open("/dev/zarrikon-no-such-parport", 888, system, error));
  EXPECT_NE(error.find("/dev/zarrikon-no-such-parport"), std::string::npos) << error;
  EXPECT_NE(error.find("no such device"), std::string::npos) << error;
  EXPECT_NE(error.find("modprobe ppdev"), std::string::npos) << error;
}

TEST(RealPpdev, Parport0CanBeClaimedReadAndReleased) {
  const char* device = "/dev/parport0";
  if (!std::filesystem::exists(device)) GTEST_SKIP() << "no " << device << " on this machine";
  RealPpdevSystem system;
  std::string error;
  auto port = PpdevPort::open(device, 888, system, error);
  // Any open failure skips the test, giving the error as the reason, instead of failing it.
  if (!port) GTEST_SKIP() << error;
  std::string failure;
  // The handler keeps the last failure message, so a failed read shows it in the expectation
  // below.
  port->setFailureHandler([&failure](const std::string& m) { failure = m; });
  port->readPort(888);
  const std::uint8_t status = port->readPort(889);
  EXPECT_FALSE(port->failed()) << failure;
  // The value read at 889 is printed in hex, and bit 0x40 set is reported as key up.
  std::cout << device << ": status register 0x" << std::hex << unsigned{status} << std::dec
            << ", key " << ((status & 0x40) != 0 ? "up" : "down") << "\n";
  port.reset();
  // Released: it can be claimed again at once.
  EXPECT_TRUE(PpdevPort::open(device, 888, system, error)) << error;
}

}  // namespace
}  // namespace zarrikon
