#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
};

// The real system calls.
PpdevSystem& realPpdevSystem();

// The parallel port through the Linux ppdev driver (/dev/parportN).
class PpdevPort final : public Port {
 public:
  // Called once, with one line naming the device and the reason, when an
  // access fails in the middle of a run.
  using FailureHandler = std::function<void(const std::string& message)>;

  // Opens the device and claims it exclusively. On failure returns nullptr
  // and puts one line in `error` that names the device, the reason and the
  // usual fix.
  static std::unique_ptr<PpdevPort> open(const std::string& device, std::int16_t portBase,
                                         PpdevSystem& system, std::string& error);

  ~PpdevPort() override;
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  std::uint8_t readPort(std::uint16_t address) override;
  void writePort(std::uint16_t address, std::uint8_t value) override;

  void setFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }
  bool failed() const { return failed_; }

 private:
  PpdevPort(PpdevSystem& system, int fd, std::string device, std::int16_t portBase);

  PpdevSystem& system_;
  int fd_;
  std::string device_;
  std::uint16_t base_;
  bool failed_ = false;
  FailureHandler onFailure_;
};

}  // namespace zarrikon
