#include "port/PpdevPort.h"

#include <fcntl.h>
#include <sys/ioctl.h>  // first: the ppdev request numbers are built with _IO*
#include <unistd.h>

#include <linux/major.h>
#include <linux/ppdev.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Interrupted.h"
#include "LostDevice.h"
#include "port/LineMap.h"

namespace zarrikon {

int RealPpdevSystem::open(const char* path, int flags) { return interrupted::open(path, flags); }

int RealPpdevSystem::ioctl(int fd, unsigned long request, void* argument) {
  return interrupted::ioctl(fd, request, argument);
}

// Not retried on EINTR: on Linux the descriptor is gone either way.
int RealPpdevSystem::close(int fd) { return ::close(fd); }

int RealPpdevSystem::stat(const char* path, struct stat* info) { return ::stat(path, info); }

namespace {

enum class Step { open, exclusive, claim };

// Whether the path names a ppdev device (character major PP_MAJOR). ENXIO
// and ENODEV from open mean "nothing behind this device" for any driver: only
// for a ppdev device does that point at the parallel port or its driver.
bool isOtherThanPpdev(PpdevSystem& system, const std::string& device) {
  struct stat info {};
  if (system.stat(device.c_str(), &info) != 0) return false;  // cannot tell: keep the usual fix
  return !S_ISCHR(info.st_mode) || major(info.st_rdev) != PP_MAJOR;
}

// One line: the device, what went wrong, and what usually puts it right.
std::string claimFailure(PpdevSystem& system, const std::string& device, Step step, int error) {
  const std::string head = "cannot use " + device + ": ";
  if (step == Step::open && (error == ENXIO || error == ENODEV) &&
      isOtherThanPpdev(system, device)) {
    // /dev/tty without a terminal, say: not the parallel-port driver's doing.
    return head + "not a parallel port (ppdev) device, and nothing answers behind it (" +
           std::strerror(error) + "); give a device such as /dev/parport0";
  }
  switch (error) {
    case ENOENT:
      return head +
             "no such device; check the name (ls /dev/parport*) and load the parallel-port "
             "driver with 'sudo modprobe ppdev'";
    case EACCES:
    case EPERM:
      return head +
             "permission denied; add your user to the lp group "
             "('sudo usermod -aG lp $USER') and log in again";
    case EBUSY:
      return head + "the port is claimed by another program; close the other program";
    case ENOTTY:
    case EINVAL:
      return head + "not a parallel port (ppdev) device; give a device such as /dev/parport0";
    case ENXIO:
    case ENODEV:
      if (step == Step::claim) {
        // ppdev answered, so the driver is there: either no port hangs
        // behind the device or someone else has it and exclusive access is
        // refused (the printer driver lp registers on every port).
        return head +
               "no parallel port behind it, or another program or driver holds the port; close "
               "the other program, or unload the printer driver with 'sudo rmmod lp'";
      }
      return head +
             "no parallel port behind it, or the ppdev driver is not loaded; run "
             "'sudo modprobe ppdev' and check that the port is enabled in the firmware setup";
    default:
      break;
  }
  const char* doing = step == Step::open        ? "opening it"
                      : step == Step::exclusive ? "asking for exclusive access"
                                                : "claiming the port";
  return head + std::strerror(error) + " (while " + doing + ")";
}

}  // namespace

std::unique_ptr<PpdevPort> PpdevPort::open(const std::string& device, std::int16_t portBase,
                                           PpdevSystem& system, std::string& error) {
  const int fd = system.open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = claimFailure(system, device, Step::open, errno);
    return nullptr;
  }
  // PPEXCL must come before the claim: it decides how the claim registers.
  const Step steps[] = {Step::exclusive, Step::claim};
  for (const Step step : steps) {
    const unsigned long request = step == Step::exclusive ? PPEXCL : PPCLAIM;
    if (system.ioctl(fd, request, nullptr) < 0) {
      error = claimFailure(system, device, step, errno);
      system.close(fd);
      return nullptr;
    }
  }
  return std::unique_ptr<PpdevPort>(new PpdevPort(system, fd, device, portBase));
}

PpdevPort::PpdevPort(PpdevSystem& system, int fd, std::string device, std::int16_t portBase)
    : system_(system),
      fd_(fd),
      device_(std::move(device)),
      base_(static_cast<std::uint16_t>(portBase)) {}

PpdevPort::~PpdevPort() {
  // A failed port makes no more calls on the device but the close; closing
  // also drops the claim.
  if (!failed_) system_.ioctl(fd_, PPRELEASE, nullptr);
  system_.close(fd_);
}

std::uint8_t PpdevPort::readPort(std::uint16_t address) {
  if (address == base_ + lines::dataOffset) {
    std::uint8_t value = 0;
    if (!failed_ && access(PPRDATA, value, "reading the data register")) data_ = value;
    return data_;
  }
  if (address == base_ + lines::statusOffset) {
    std::uint8_t value = 0;
    if (!failed_ && access(PPRSTATUS, value, "reading the status register")) return value;
    return idleRead;
  }
  // The program never reads the control register; nothing else is ours.
  return idleRead;
}

void PpdevPort::writePort(std::uint16_t address, std::uint8_t value) {
  if (address == base_ + lines::dataOffset) {
    // Kept even when the write fails: a read must give back what was written.
    data_ = value;
    if (!failed_) access(PPWDATA, value, "writing the data register");
  } else if (address == base_ + lines::controlOffset) {
    // The driver owns bits 4 to 7 (interrupt enable, data direction) and
    // ignores them here; the frame line is bit 0, among the bits carried.
    auto carried = static_cast<std::uint8_t>(value & controlBitsCarried);
    if (!failed_) access(PPWCONTROL, carried, "writing the control register");
  }
}

bool PpdevPort::access(unsigned long request, std::uint8_t& value, const char* what) {
  if (system_.ioctl(fd_, request, &value) >= 0) return true;
  fail(what, errno);
  return false;
}

void PpdevPort::fail(const char* what, int error) {
  failed_ = true;
  reportLostDevice(onFailure_, "the parallel port " + device_, what, std::strerror(error));
}

}  // namespace zarrikon
