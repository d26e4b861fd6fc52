/*
 * Checks PpdevPort against FakePpdev, an in-memory ppdev that records each open, ioctl and close
 * and can refuse any of them with an errno. A test opens a port through PpdevPort::open with the
 * fake, drives writePort and readPort at addresses counted from a base, then compares the recorded
 * calls, the values read back or the error text. The tests cover the claim on open, which ioctl
 * each register access becomes, the one-line message for each way the claim fails, the silent
 * fallback after a failure in the middle of a run, and the release and close on destruction.
 * Table-driven tests build a fresh fake for each row so that no row's calls or refusals carry into
 * the next.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakePpdev.h"
#include "port/PpdevPort.h"

namespace zarrikon {
namespace {

using testing::closeCall;
using testing::FakePpdev;
using testing::ioctlCall;

// The base most tests use: as the tables show, the data register sits at the base, status at base
// + 1 and control at base + 2, here 888, 889 and 890.
constexpr std::int16_t base = 888;

class PpdevPortTest : public ::testing::Test {
 protected:
  // Opens through the fixture's fake and expects success with an empty error string; on failure it
  // still returns the null port, so callers ASSERT_TRUE before touching it.
  std::unique_ptr<PpdevPort> openPort(const std::string& device = "/dev/parport0",
                                      std::int16_t portBase = base) {
    std::string error;
    auto port = PpdevPort::open(device, portBase, system, error);
    EXPECT_TRUE(port) << error;
    EXPECT_EQ(error, "");
    return port;
  }

  // Its calls vector keeps growing for the whole test, so tests that check one step clear it just
  // before that step.
  FakePpdev system;
};

// After open the recorded calls are exactly the open with O_RDWR | O_CLOEXEC, then PPEXCL, then
// PPCLAIM: no data or control write appears, so opening leaves the lines as they were.
TEST_F(PpdevPortTest, OpensReadWriteCloseOnExecThenClaimsExclusivelyAndWritesNothing) {
  auto port = openPort("/dev/parport2");
  ASSERT_TRUE(port);
  EXPECT_EQ(system.openedPath, "/dev/parport2");
  const std::vector<FakePpdev::Call> expected = {
      {"open", O_RDWR | O_CLOEXEC, 0, 0},
      ioctlCall(PPEXCL),
      ioctlCall(PPCLAIM),
  };
  EXPECT_EQ(system.calls, expected);
  EXPECT_FALSE(port->failed());
  EXPECT_EQ(port->device(), "/dev/parport2");
}

// Each access of the program, the system call it becomes and what it returns.
struct Mapping {
  const char* name;
  std::int16_t portBase;
  bool write;
  std::uint16_t address;
  std::uint8_t value;                      // written, or expected back from a read
  std::optional<FakePpdev::Call> syscall;  // nothing: no system call at all
};

TEST_F(PpdevPortTest, EachRegisterGoesToItsIoctlAndNothingElseIsTouched) {
  // Control writes keep only bits 0..3, so 0xF0 gives 0x00 and 0xF1 gives 0x01. A control read, a
  // status write and any address outside base..base + 2 make no call, and reads of them give 0xFF.
  // The rows with base 632 show that the window moves with the base.
  const Mapping table[] = {
      {"data write", 888, true, 888, 0xA5, ioctlCall(PPWDATA, 0xA5)},
      {"data read", 888, false, 888, 0x5A, ioctlCall(PPRDATA, 0x5A)},
      {"status read, key down", 888, false, 889, 0xBF, ioctlCall(PPRSTATUS, 0xBF)},
      {"status read, key up", 888, false, 889, 0x7F, ioctlCall(PPRSTATUS, 0x7F)},
      // frameStart 213 = 1101'0101 and frameEnd 212 = 1101'0100: bits 0..3 are 0101 / 0100.
      {"control write frameStart", 888, true, 890, 213, ioctlCall(PPWCONTROL, 0x05)},
      {"control write frameEnd", 888, true, 890, 212, ioctlCall(PPWCONTROL, 0x04)},
      {"control write, all bits", 888, true, 890, 0xFF, ioctlCall(PPWCONTROL, 0x0F)},
      {"control write, high nibble only", 888, true, 890, 0xF0, ioctlCall(PPWCONTROL, 0x00)},
      {"control write, bits 1 and 3", 888, true, 890, 0x0A, ioctlCall(PPWCONTROL, 0x0A)},
      // 1111'0001: the frame bit alone among the bits carried reaches the device.
      {"control write, frame bit under the driver's bits", 888, true, 890, 0xF1,
       ioctlCall(PPWCONTROL, 0x01)},
      {"control read", 888, false, 890, 0xFF, std::nullopt},
      {"status write", 888, true, 889, 0x12, std::nullopt},
      {"read below the port", 888, false, 887, 0xFF, std::nullopt},
      {"read above the port", 888, false, 891, 0xFF, std::nullopt},
      {"write above the port", 888, true, 891, 0x12, std::nullopt},
      {"other base: data write", 632, true, 632, 0x33, ioctlCall(PPWDATA, 0x33)},
      {"other base: status read", 632, false, 633, 0xBF, ioctlCall(PPRSTATUS, 0xBF)},
      {"other base: control write", 632, true, 634, 213, ioctlCall(PPWCONTROL, 0x05)},
      {"other base: 888 is not the port", 632, true, 888, 0x33, std::nullopt},
      {"other base: 889 is not the port", 632, false, 889, 0xFF, std::nullopt},
  };
  for (const Mapping& m : table) {
    SCOPED_TRACE(m.name);
    // The fake's calls are cleared after open, which drops open, PPEXCL and PPCLAIM, so at most
    // the one call made by the access itself is left to compare.
    FakePpdev fresh;
    std::string error;
    auto port = PpdevPort::open("/dev/parport0", m.portBase, fresh, error);
    ASSERT_TRUE(port) << error;
    // Latch and status both take the row's value, so a read of either register has to return
    // exactly m.value; for a write row the two settings do not matter.
    fresh.dataLatch = m.value;
    fresh.status = m.value;
    fresh.calls.clear();
    if (m.write) {
      port->writePort(m.address, m.value);
    } else {
      EXPECT_EQ(port->readPort(m.address), m.value);
    }
    if (m.syscall) {
      ASSERT_EQ(fresh.calls.size(), 1U);
      EXPECT_EQ(fresh.calls[0], *m.syscall);
    } else {
      EXPECT_TRUE(fresh.calls.empty());
    }
    EXPECT_FALSE(port->failed());
  }
}

// The latch is changed behind the port's back after the write, so getting 0xF1 rather than 0x0E
// shows that a healthy port issues PPRDATA for each data read.
TEST_F(PpdevPortTest, DataRegisterReadsComeFromTheDeviceNotFromACopy) {
  auto port = openPort();
  ASSERT_TRUE(port);
  port->writePort(888, 0x0E);
  system.dataLatch = 0xF1;  // something else drove the latch
  EXPECT_EQ(port->readPort(888), 0xF1);
}

// A refused step of the claim, and the line the operator gets.
struct ClaimFailure {
  unsigned long request;  // 0: open itself
  int error;
  const char* reason;
  const char* fix;
};

// Each row refuses one step. The message must name the device, give the reason and the hint, and
// stay on one line.
TEST_F(PpdevPortTest, EachWayOfNotGettingThePortGivesOneLineWithDeviceReasonAndFix) {
  const ClaimFailure table[] = {
      {0, ENOENT, "no such device", "modprobe ppdev"},
      {0, EACCES, "permission denied", "lp group"},
      {0, EPERM, "permission denied", "lp group"},
      {0, ENXIO, "ppdev driver is not loaded", "modprobe ppdev"},
      {0, ENODEV, "ppdev driver is not loaded", "modprobe ppdev"},
      {0, EBUSY, "claimed by another program", "close the other program"},
      {PPEXCL, ENOTTY, "not a parallel port", "/dev/parport0"},
      {PPEXCL, EINVAL, "not a parallel port", "/dev/parport0"},
      {PPCLAIM, ENOTTY, "not a parallel port", "/dev/parport0"},
      {PPCLAIM, EBUSY, "claimed by another program", "close the other program"},
      {PPCLAIM, ENXIO, "another program or driver holds the port", "rmmod lp"},
      {PPCLAIM, EACCES, "permission denied", "lp group"},
  };
  for (const ClaimFailure& c : table) {
    SCOPED_TRACE(std::string("request ") + std::to_string(c.request) + ", " +
                 std::strerror(c.error));
    FakePpdev fresh;
    // A request of 0 refuses open itself; any other value refuses that ioctl, which means open
    // went through.
    if (c.request == 0) {
      fresh.openErrno = c.error;
    } else {
      fresh.ioctlErrno[c.request] = c.error;
    }
    std::string error;
    auto port = PpdevPort::open("/dev/parport1", base, fresh, error);
    EXPECT_FALSE(port);
    EXPECT_NE(error.find("/dev/parport1"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find(c.fix), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;

    // No port access; the device, once opened, is closed again without a release.
    for (const auto& call : fresh.calls) {
      // Only open and close (both recorded with request 0), PPEXCL and PPCLAIM may appear, so a
      // failed claim never reaches a register access or PPRELEASE.
      EXPECT_TRUE(call.request == 0 || call.request == PPEXCL || call.request == PPCLAIM)
          << std::hex << call.request;
    }
    // If an ioctl was refused the device was open, and the last call must be its close. If open
    // was refused, that open is the last and only call. A refused PPEXCL stops before PPCLAIM:
    // open, PPEXCL, close.
    const bool opened = c.request != 0;
    ASSERT_FALSE(fresh.calls.empty());
    EXPECT_EQ(fresh.calls.back().op, opened ? "close" : "open");
    if (c.request == PPEXCL) {
      EXPECT_EQ(fresh.calls.size(), 3U);  // open, PPEXCL, close
    }
  }
}

TEST_F(PpdevPortTest, NothingBehindADeviceBlamesTheParallelPortDriverOnlyForAPpdevDevice) {
  // /dev/tty without a terminal answers ENXIO to open; so does a ppdev device
  // with the driver gone. Only the second is the driver's business.
  struct Case {
    const char* name;
    mode_t fileType;
    unsigned major;
    int statErrno;
    int openErrno;
    bool blamesDriver;
  };
  // The driver is blamed only when stat shows a character device with PP_MAJOR, or when stat
  // itself fails, as in the last row. Every other file type or major gets "not a parallel port"
  // with the open's strerror text, and no word of the driver or modprobe.
  const Case table[] = {
      {"ppdev device, ENXIO", S_IFCHR, PP_MAJOR, 0, ENXIO, true},
      {"ppdev device, ENODEV", S_IFCHR, PP_MAJOR, 0, ENODEV, true},
      {"terminal (tty major 5), ENXIO", S_IFCHR, 5, 0, ENXIO, false},
      {"other character device, ENODEV", S_IFCHR, 10, 0, ENODEV, false},
      {"block device, ENXIO", S_IFBLK, 0, 0, ENXIO, false},
      {"socket, ENXIO", S_IFSOCK, 0, 0, ENXIO, false},
      {"cannot tell what it is, ENXIO", S_IFCHR, 5, EACCES, ENXIO, true},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    FakePpdev fresh;
    fresh.fileType = c.fileType;
    fresh.deviceMajor = c.major;
    fresh.statErrno = c.statErrno;
    fresh.openErrno = c.openErrno;
    std::string error;
    EXPECT_FALSE(PpdevPort::open("/dev/tty", base, fresh, error));
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the prefix.
    EXPECT_EQ(error.rfind("cannot use /dev/tty: ", 0), 0U) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    if (c.blamesDriver) {
      EXPECT_NE(error.find("ppdev driver is not loaded"), std::string::npos) << error;
    } else {
      EXPECT_NE(error.find("not a parallel port"), std::string::npos) << error;
      EXPECT_NE(error.find(std::strerror(c.openErrno)), std::string::npos) << error;
      EXPECT_EQ(error.find("driver"), std::string::npos) << error;
      EXPECT_EQ(error.find("modprobe"), std::string::npos) << error;
    }
  }
}

// EIO on PPCLAIM falls outside the known cases of the claim table, so the message is expected to
// fall back on the system's strerror text and name the step, "claiming".
TEST_F(PpdevPortTest, AnUnknownErrorNamesTheDeviceTheSystemsReasonAndTheStep) {
  system.ioctlErrno[PPCLAIM] = EIO;
  std::string error;
  EXPECT_FALSE(PpdevPort::open("/dev/parport0", base, system, error));
  EXPECT_NE(error.find("/dev/parport0"), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
  EXPECT_NE(error.find("claiming"), std::string::npos) << error;
}

// An access that fails in the middle of a run, and what the port does after.
struct MidRunFailure {
  const char* name;
  unsigned long request;
  const char* what;  // in the message
};

TEST_F(PpdevPortTest, AFailureInTheRunIsReportedOnceAndThePortFallsSilentWithSafeReads) {
  const MidRunFailure table[] = {
      {"data read", PPRDATA, "reading the data register"},
      {"data write", PPWDATA, "writing the data register"},
      {"status read", PPRSTATUS, "reading the status register"},
      {"control write", PPWCONTROL, "writing the control register"},
  };
  for (const MidRunFailure& f : table) {
    SCOPED_TRACE(f.name);
    FakePpdev fresh;
    std::string error;
    auto port = PpdevPort::open("/dev/parport0", base, fresh, error);
    ASSERT_TRUE(port) << error;
    std::vector<std::string> messages;
    port->setFailureHandler([&messages](const std::string& m) { messages.push_back(m); });

    // A healthy start: the key is down and the mode line high.
    fresh.status = 0xBF;
    port->writePort(888, 0x0E);
    EXPECT_EQ(port->readPort(889), 0xBF);
    ASSERT_TRUE(messages.empty());

    // The device goes away.
    fresh.ioctlErrno[f.request] = ENODEV;
    // With one request now refused, these four accesses use all four register ioctls, so exactly
    // one of them fails whichever row runs. Only one message comes out.
    port->writePort(890, 213);
    port->writePort(888, 0x0A);
    port->readPort(888);
    port->readPort(889);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_TRUE(port->failed());
    EXPECT_NE(messages[0].find("/dev/parport0"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(f.what), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(std::strerror(ENODEV)), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0].find('\n'), std::string::npos) << messages[0];

    // From now on: no system call, data reads give the last value written, status reads
    // key up, and nothing more is reported.
    const auto callsAtFailure = fresh.calls.size();
    // In the failed state, the data read gives back 0x4C, the last value written. Status and
    // control reads give 0xFF, and a hundred more status reads add no calls and no messages.
    port->writePort(888, 0x4C);
    EXPECT_EQ(port->readPort(888), 0x4C);
    EXPECT_EQ(port->readPort(889), 0xFF);
    port->writePort(890, 212);
    EXPECT_EQ(port->readPort(890), 0xFF);
    for (int i = 0; i < 100; ++i) port->readPort(889);
    EXPECT_EQ(fresh.calls.size(), callsAtFailure);
    EXPECT_EQ(messages.size(), 1U);

    // On the way out only the close: the claim goes with the descriptor.
    fresh.calls.clear();
    // After a failure, destruction makes only the close, with no PPRELEASE.
    port.reset();
    EXPECT_EQ(fresh.calls, std::vector<FakePpdev::Call>{closeCall()});
  }
}

// Even though PPWDATA is refused, the data read gives back the 0x0A passed to the write that
// failed.
TEST_F(PpdevPortTest, AFailedDataWriteStillReadsBackTheValueWritten) {
  auto port = openPort();
  ASSERT_TRUE(port);
  port->setFailureHandler([](const std::string&) {});
  system.ioctlErrno[PPWDATA] = EIO;
  port->writePort(888, 0x0A);
  EXPECT_EQ(port->readPort(888), 0x0A);
}

TEST_F(PpdevPortTest, WithoutAHandlerTheFailureGoesToStderrAsOneLine) {
  auto port = openPort();
  ASSERT_TRUE(port);
  system.ioctlErrno[PPRSTATUS] = EIO;
  ::testing::internal::CaptureStderr();
  // The failed status read itself already returns 0xFF, the key-up value. The second read adds no
  // second line, which is checked by the only newline being the last character.
  EXPECT_EQ(port->readPort(889), 0xFF);
  port->readPort(889);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("/dev/parport0"), std::string::npos) << err;
  EXPECT_NE(err.find(std::strerror(EIO)), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// Destruction makes only PPRELEASE and then close. The latch still holds 0x0E and control holds
// 212 masked to 0x04, so no register is written on the way out.
TEST_F(PpdevPortTest, DestructionReleasesThenClosesAndWritesNothing) {
  auto port = openPort();
  ASSERT_TRUE(port);
  port->writePort(888, 0x0E);
  port->writePort(890, 212);
  system.calls.clear();
  port.reset();
  const std::vector<FakePpdev::Call> expected = {ioctlCall(PPRELEASE), closeCall()};
  EXPECT_EQ(system.calls, expected);
  EXPECT_EQ(system.dataLatch, 0x0E);
  EXPECT_EQ(system.control, 0x04);
}

}  // namespace
}  // namespace zarrikon
