#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <sys/ioctl.h>  // first: the ppdev request numbers are built with _IO*

#include <linux/major.h>
#include <linux/ppdev.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "port/PpdevPort.h"

namespace zarrikon::testing {

// A ppdev device in memory: it records every system call and can refuse any
// of them with an errno.
class FakePpdev final : public PpdevSystem {
 public:
  struct Call {
    std::string op;  // "open", "ioctl" or "close"
    int fd = -1;     // the descriptor used; for open, the flags
    unsigned long request = 0;
    std::uint8_t value = 0;  // the byte passed to a write, or handed back by a read
    bool operator==(const Call&) const = default;
    friend void PrintTo(const Call& c, std::ostream* os) {
      *os << c.op << "(fd/flags " << c.fd << ", request 0x" << std::hex << c.request << ", value 0x"
          << unsigned{c.value} << std::dec << ")";
    }
  };

  static constexpr int deviceFd = 7;

  std::vector<Call> calls;
  std::string openedPath;
  int openErrno = 0;                        // refuse open with this errno
  std::map<unsigned long, int> ioctlErrno;  // refuse this request with this errno
  std::uint8_t dataLatch = 0;               // what PPRDATA hands back
  std::uint8_t status = 0x7F;               // what PPRSTATUS hands back
  std::uint8_t control = 0;                 // the last PPWCONTROL
  // What stat() tells of the path: a ppdev character device unless changed;
  // statErrno refuses stat itself.
  mode_t fileType = S_IFCHR;
  unsigned deviceMajor = PP_MAJOR;
  int statErrno = 0;

  int open(const char* path, int flags) override {
    openedPath = path;
    calls.push_back({"open", flags, 0, 0});
    if (openErrno != 0) {
      errno = openErrno;
      return -1;
    }
    return deviceFd;
  }

  int ioctl(int fd, unsigned long request, void* argument) override {
    Call call{"ioctl", fd, request, 0};
    const auto refused = ioctlErrno.find(request);
    if (refused != ioctlErrno.end()) {
      calls.push_back(call);
      errno = refused->second;
      return -1;
    }
    auto* byte = static_cast<std::uint8_t*>(argument);
    if (request == PPRDATA) {
      *byte = dataLatch;
    } else if (request == PPRSTATUS) {
      *byte = status;
    } else if (request == PPWDATA) {
      dataLatch = *byte;
    } else if (request == PPWCONTROL) {
      control = *byte;
    }
    if (byte != nullptr) call.value = *byte;
    calls.push_back(call);
    return 0;
  }

  int close(int fd) override {
    calls.push_back({"close", fd, 0, 0});
    return 0;
  }

  // Not recorded: it touches no device.
  int stat(const char*, struct stat* info) override {
    if (statErrno != 0) {
      errno = statErrno;
      return -1;
    }
    *info = {};
    info->st_mode = fileType | 0660;
    if (S_ISCHR(fileType)) info->st_rdev = makedev(deviceMajor, 0);
    return 0;
  }
};

inline FakePpdev::Call ioctlCall(unsigned long request, std::uint8_t value = 0) {
  return {"ioctl", FakePpdev::deviceFd, request, value};
}
inline FakePpdev::Call closeCall() { return {"close", FakePpdev::deviceFd, 0, 0}; }

}  // namespace zarrikon::testing
