#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "port/LineMap.h"
#include "port/Port.h"

namespace zarrikon {

// The system calls the ppdev backend makes, behind a seam so that tests can
// put a fake device behind it. Each returns what the system call of the same
// name returns and leaves the reason in errno.
class PpdevSystem {
 public:
  virtual ~PpdevSystem() = default;
  virtual int open(const char* path, int flags) = 0;
  virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual int close(int fd) = 0;
  // Only to name the cause when the device cannot be opened.
  virtual int stat(const char* path, struct stat* info) = 0;
};

// The real system calls. Stateless; the program makes one and hands it to
// PpdevPort::open, which keeps a reference: it must outlive the port.
class RealPpdevSystem final : public PpdevSystem {
 public:
  int open(const char* path, int flags) override;
  int ioctl(int fd, unsigned long request, void* argument) override;
  int close(int fd) override;
  int stat(const char* path, struct stat* info) override;
};

// The parallel port through the Linux ppdev driver (/dev/parportN), claimed
// exclusively for the whole run.
//
// Registers: the data register at portBase (PPRDATA/PPWDATA), the status
// register at portBase + 1 (PPRSTATUS, read only), the control register at
// portBase + 2 (PPWCONTROL, written only). The driver keeps control bits 4 to
// 7 for itself and carries bits 0 to 3, so only those are handed on; the
// frame line is bit 0, and the protocol is unaffected. A read of the control
// register or of any other address returns 0xFF and a write to the status
// register or any other address is dropped, both without a system call.
//
// When an access fails in the middle of a run (the device was unplugged, say)
// the port goes quiet: it reports once, makes no further system call, and
// reads give safe values from then on: the data register the last value
// written to it, the status register 0xFF (key up, so the radio is taken to
// be receiving).
class PpdevPort final : public Port {
 public:
  // Called once, with one line naming the device and the reason, when an
  // access fails in the middle of a run. Without a handler the line goes to
  // stderr.
  using FailureHandler = std::function<void(const std::string& message)>;

  // Opens the device (O_RDWR | O_CLOEXEC) and claims it exclusively (PPEXCL,
  // then PPCLAIM). Nothing is written to the port. On failure returns nullptr
  // and puts one line in `error` that names the device, the reason and the
  // usual fix; the device is closed again.
  static std::unique_ptr<PpdevPort> open(const std::string& device, std::int16_t portBase,
                                         PpdevSystem& system, std::string& error);

  // Releases the port (PPRELEASE, unless it has failed) and closes the
  // device. Nothing is written: the lines stay as last written.
  ~PpdevPort() override;
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  std::uint8_t readPort(std::uint16_t address) override;
  void writePort(std::uint16_t address, std::uint8_t value) override;

  void setFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }
  bool failed() const { return failed_; }
  const std::string& device() const { return device_; }

  // Control-register bits that the driver carries to the port.
  static constexpr std::uint8_t controlBitsCarried = 0x0F;
  // What a read gives where no register is read: an empty I/O slot; and the
  // status register after a failure: every line high, key up.
  static constexpr std::uint8_t idleRead = lines::emptyRead;

 private:
  PpdevPort(PpdevSystem& system, int fd, std::string device, std::int16_t portBase);

  // One register access; false (and the port failed) when the ioctl fails.
  bool access(unsigned long request, std::uint8_t& value, const char* what);
  void fail(const char* what, int error);

  PpdevSystem& system_;
  int fd_;
  std::string device_;
  std::uint16_t base_;
  bool failed_ = false;
  std::uint8_t data_ = 0;  // the data register as last read or written
  FailureHandler onFailure_;
};

}  // namespace zarrikon
