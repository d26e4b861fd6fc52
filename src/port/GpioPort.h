#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "port/PinLines.h"
#include "port/Port.h"

namespace zarrikon {

// The system calls the GPIO backend makes, behind a seam so that tests can
// put a fake chip behind it. Each returns what the system call of the same
// name returns and leaves the reason in errno.
class GpioSystem {
 public:
  virtual ~GpioSystem() = default;
  virtual int open(const char* path, int flags) = 0;
  virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual int close(int fd) = 0;
};

// The real system calls; stateless. It must outlive the port that uses it.
class RealGpioSystem final : public GpioSystem {
 public:
  int open(const char* path, int flags) override;
  int ioctl(int fd, unsigned long request, void* argument) override;
  int close(int fd) override;
};

// The transceiver on five lines of a Linux GPIO chip (/dev/gpiochipN), through
// the kernel's character device (uAPI v2, Linux 5.10 and later): frame, mode,
// data and clock as outputs, the key as an input with the pull-up on, so that
// nothing connected reads as key up, as on the parallel port.
//
// The pins carry what the parallel port's pins carry: frame low during a word
// (control bit 0, inverted), mode, data and clock as data bits 1 to 3, the key
// in status bit 6. The registers are kept here: a read of the data register
// gives the last value written, with no system call; a write reaches the
// chip only when it changes a line, as one call setting the lines it changes;
// a read of the status register is one call reading the key. Until the first
// write the outputs stand as the registers at zero put them: frame high (no
// word), mode, data and clock low.
//
// When a call fails in the middle of a run (a USB GPIO expander unplugged,
// say) the port goes quiet: it reports once, makes no further call, and the
// key reads up from then on.
class GpioPort final : public Port {
 public:
  using FailureHandler = std::function<void(const std::string& message)>;

  // Opens the chip, checks the lines against it and requests them, all five
  // at once, as "zarrikon". On failure returns nullptr and one line in
  // `error` naming the chip, the reason and the usual fix (the consumer the
  // kernel names for a line already taken).
  static std::unique_ptr<GpioPort> open(const std::string& device, const pins::Choice& lines,
                                        std::int16_t portBase, GpioSystem& system,
                                        std::string& error);

  // Gives the lines back (closes the request); the kernel decides what they
  // do then.
  ~GpioPort() override;
  GpioPort(const GpioPort&) = delete;
  GpioPort& operator=(const GpioPort&) = delete;

  std::uint8_t readPort(std::uint16_t address) override;
  void writePort(std::uint16_t address, std::uint8_t value) override;

  void setFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }
  bool failed() const { return failed_; }
  const pins::Lines& lines() const { return lines_; }

  // The name the lines are requested under, which others see as their
  // consumer.
  static constexpr const char* consumer = "zarrikon";

 private:
  GpioPort(GpioSystem& system, int fd, std::string device, const pins::Lines& lines,
           std::int16_t portBase);

  void drive(unsigned levels);
  void fail(const char* what, int error);

  GpioSystem& system_;
  int fd_;  // the line request
  std::string device_;
  pins::Lines lines_;
  pins::KeptRegisters registers_;
  bool failed_ = false;
  unsigned levels_;  // the outputs as last driven, bit per signal
  FailureHandler onFailure_;
};

}  // namespace zarrikon
