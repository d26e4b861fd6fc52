/*
 * Runs the transceiver on five lines of a Linux GPIO chip through the character device's v2
 * ioctls, with RealGpioSystem passing calls on and retrying those a signal interrupts.
 * GpioPort::open opens the chip, asks it what it is, checks the lines against its line count, and
 * requests all five lines in one ioctl. It then closes the chip descriptor and keeps only the
 * request's descriptor. After that, writes update the kept registers and drive() sets only the
 * lines that changed, while a status read asks for the key line. After the first failed call, no
 * further calls are made except the closing one.
 */
#include "port/GpioPort.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/gpio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Interrupted.h"
#include "LostDevice.h"

namespace zarrikon {

int RealGpioSystem::open(const char* path, int flags) { return interrupted::open(path, flags); }

int RealGpioSystem::ioctl(int fd, unsigned long request, void* argument) {
  return interrupted::ioctl(fd, request, argument);
}

// Not retried on EINTR: on Linux the descriptor is gone either way.
int RealGpioSystem::close(int fd) { return ::close(fd); }

namespace {

// A fixed-size name from the kernel, which may fill its array without a NUL.
std::string kernelName(const char (&name)[GPIO_MAX_NAME_SIZE]) {
  // strnlen stops at the end of the array, so a name that fills every byte with no NUL still gives
  // a string of GPIO_MAX_NAME_SIZE characters.
  return std::string(name, strnlen(name, sizeof name));
}

// Used again with an empty head when the line request is refused for lack of permission.
std::string openFailure(const std::string& head, int error) {
  switch (error) {
    case ENOENT:
      return head + "no such GPIO chip; check the name (ls /dev/gpiochip*)";
    case EACCES:
    case EPERM:
      return head +
             "permission denied; add your user to the gpio group ('sudo usermod -aG gpio "
             "$USER') and log in again, or give the group the chip with a udev rule (README)";
    default:
      return head + std::strerror(error) + " (while opening it)";
  }
}

// Who holds the first of our lines that is taken, from the kernel's line
// information; empty when none says so.
std::string takenLine(GpioSystem& system, int chip, const pins::Lines& lines) {
  // Lines whose information cannot be read are skipped, and the search stops at the first line
  // marked used; the caller puts in generic text when the result is empty.
  for (std::size_t s = 0; s < pins::signalCount; ++s) {
    gpio_v2_line_info info{};
    info.offset = lines[s];
    if (system.ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info) < 0) continue;
    if ((info.flags & GPIO_V2_LINE_FLAG_USED) == 0) continue;
    const std::string who = kernelName(info.consumer);
    return std::string("line ") + std::to_string(lines[s]) + " (" + pins::signalNames[s] +
           ") is taken by " + (who.empty() ? "a driver that gives no name" : "\"" + who + "\"");
  }
  return {};
}

}  // namespace

std::unique_ptr<GpioPort> GpioPort::open(const std::string& device, const pins::Choice& choice,
                                         std::int16_t portBase, GpioSystem& system,
                                         std::string& error) {
  const std::string head = "cannot use " + device + ": ";
  // O_CLOEXEC keeps the chip descriptor from passing to programs started by exec.
  const int chip = system.open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (chip < 0) {
    error = openFailure(head, errno);
    return nullptr;
  }
  // Every failure after the chip opened goes through this lambda, so the chip descriptor is closed
  // on each of those paths.
  const auto failWith = [&](std::string message) {
    error = head + std::move(message);
    system.close(chip);
    return nullptr;
  };

  gpiochip_info info{};
  if (system.ioctl(chip, GPIO_GET_CHIPINFO_IOCTL, &info) < 0) {
    // errno is saved at once, because failWith's close could overwrite it.
    const int why = errno;
    // The chip-info ioctl doubles as a check that the device is a GPIO chip; a device that does
    // not know the request fails with ENOTTY or EINVAL.
    if (why == ENOTTY || why == EINVAL) {
      return failWith("not a GPIO chip; give a device such as /dev/gpiochip0");
    }
    return failWith(std::string(std::strerror(why)) + " (while asking the chip what it is)");
  }
  pins::Lines lines{};
  // The lines are checked against info.lines, so an offset beyond this chip's count is rejected
  // before the request.
  if (auto wrong = pins::resolve(choice, pins::gpioDefault, info.lines, lines)) {
    return failWith(*wrong + " of chip " + kernelName(info.label) + " (--lines)");
  }

  // One request for all five: four outputs, starting as the registers at
  // zero put them, and the key as an input pulled up.
  gpio_v2_line_request request{};
  // Offsets go in signal order, so bit s of each mask and value below is signal s.
  for (std::size_t s = 0; s < pins::signalCount; ++s) request.offsets[s] = lines[s];
  request.num_lines = pins::signalCount;
  // Copying at most size minus 1 leaves the zeroed last byte in place, so the consumer name always
  // ends in a NUL.
  std::strncpy(request.consumer, consumer, sizeof request.consumer - 1);
  // Output is the default for all five lines; the two attributes then set values for the outputs
  // and override the key's flags.
  request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
  request.config.num_attrs = 2;
  request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  // The starting levels are those of the registers at zero, applied only to the output signals.
  request.config.attrs[0].attr.values = pins::outputLevels(0, 0);
  request.config.attrs[0].mask = pins::outputMask;
  request.config.attrs[1].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
  request.config.attrs[1].attr.flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
  request.config.attrs[1].mask = 1U << pins::key;
  if (system.ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request) < 0) {
    const int why = errno;
    if (why == EBUSY) {
      // For EBUSY, the kernel's line information is asked who holds the line.
      std::string taken = takenLine(system, chip, lines);
      if (taken.empty()) taken = "a line is taken by another program or driver";
      return failWith(taken + "; free it, or choose other lines with --lines");
    }
    if (why == ENOTTY) {
      return failWith("the kernel has no GPIO character device v2 (Linux 5.10 or later)");
    }
    // With an empty head, openFailure adds only the permission advice after this function's own
    // head.
    if (why == EACCES || why == EPERM) return failWith(openFailure("", why));
    return failWith(std::string(std::strerror(why)) + " (while requesting lines " +
                    std::to_string(lines[pins::frame]) + ", " + std::to_string(lines[pins::mode]) +
                    ", " + std::to_string(lines[pins::data]) + ", " +
                    std::to_string(lines[pins::clock]) + " and " +
                    std::to_string(lines[pins::key]) + ")");
  }
  // The request holds the lines on its own descriptor.
  system.close(chip);
  // The kernel filled request.fd, and that descriptor now holds the lines.
  return std::unique_ptr<GpioPort>(new GpioPort(system, request.fd, device, lines, portBase));
}

GpioPort::GpioPort(GpioSystem& system, int fd, std::string device, const pins::Lines& lines,
                   std::int16_t portBase)
    : system_(system),
      fd_(fd),
      device_(std::move(device)),
      lines_(lines),
      registers_(static_cast<std::uint16_t>(portBase)),
      levels_(registers_.outputLevels()) {}

GpioPort::~GpioPort() { system_.close(fd_); }

std::uint8_t GpioPort::readPort(std::uint16_t address) {
  if (registers_.isStatus(address)) {
    // After a failure the key reads up without a system call.
    if (failed_) return pins::statusFor(true);
    gpio_v2_line_values values{};
    // Because the offsets were requested in signal order, bit pins::key selects the key line.
    values.mask = 1U << pins::key;
    if (system_.ioctl(fd_, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) < 0) {
      fail("reading the key line", errno);
      return pins::statusFor(true);
    }
    return pins::statusFor((values.bits & (1U << pins::key)) != 0);
  }
  // Every other register comes from the kept copy, with no system call.
  return registers_.read(address);
}

void GpioPort::writePort(std::uint16_t address, std::uint8_t value) {
  if (registers_.write(address, value)) drive(registers_.outputLevels());
}

void GpioPort::drive(unsigned levels) {
  // The XOR gives the signals that changed. For example, with levels_ at 0b0001 and levels at
  // 0b0100, the mask is 0b0101 and the bits are 0b0100, so one call sets both lines.
  const unsigned changed = levels ^ levels_;
  if (changed == 0 || failed_) return;
  gpio_v2_line_values values{};
  values.mask = changed;
  values.bits = levels & changed;
  if (system_.ioctl(fd_, GPIO_V2_LINE_SET_VALUES_IOCTL, &values) < 0) {
    fail("setting the lines", errno);
    return;
  }
  // levels_ moves on only after the call succeeds.
  levels_ = levels;
}

void GpioPort::fail(const char* what, int error) {
  failed_ = true;
  // strerror is given the errno the caller saved straight after the failed call.
  reportLostDevice(onFailure_, "the GPIO chip " + device_, what, std::strerror(error));
}

}  // namespace zarrikon
