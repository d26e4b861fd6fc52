#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "port/Port.h"

namespace zarrikon {

// A real port that survives its device going away in the middle of a run (a
// GPIO chip or FTDI adapter unplugged, a parallel port claimed by another
// program): the loss is said once, with what to do about it; while the
// device is gone the accesses go nowhere, the data and control registers
// read back as last written and the key reads up (receive); the device is
// opened again with a growing pause between tries (retry()), and once it is
// back the one who owns the radio loads the registers again from the
// fields. With the device never lost it passes every access on unchanged.
class RecoveringPort final : public Port {
 public:
  using Clock = std::chrono::steady_clock;
  using Say = std::function<void(const std::string& line)>;
  // Opens the device; the handler is to be told, inside an access, when the
  // device fails. On failure returns nothing and the reason in `error`.
  using Opener = std::function<std::unique_ptr<Port>(const Say& onFailure, std::string& error)>;

  // The pauses between tries: from the first, doubling up to the last.
  static constexpr std::chrono::milliseconds firstPause{500};
  static constexpr std::chrono::milliseconds longestPause{8000};

  // Opens the device through `open`; on failure returns nothing and one
  // line in `error`. `device` names it in the lines said, `advice` is what
  // the operator can do when it is lost. `say` takes those lines, inside an
  // access (under the model's lock: it must not block); without it they go
  // to stderr.
  static std::unique_ptr<RecoveringPort> open(Opener open, std::string device, std::string advice,
                                              std::int16_t portBase, Say say, std::string& error);

  std::uint8_t readPort(std::uint16_t address) override;
  void writePort(std::uint16_t address, std::uint8_t value) override;
  void flush() override;

  // Whether the device is there. Read from any thread.
  bool linked() const { return linked_.load(std::memory_order_relaxed); }
  // While the device is lost and its pause has passed: one try to open it
  // again. True when it is back: the registers are to be loaded again (the
  // words of a load cut off in the middle are lost, and the device starts
  // from the registers at zero). Called by the owner of the radio's time,
  // under the model's lock.
  bool retry(Clock::time_point now = Clock::now());
  // How many times the device was lost, and came back, in this run.
  int losses() const { return losses_; }

 private:
  RecoveringPort(Opener open, std::string device, std::string advice, std::int16_t portBase,
                 Say say);
  bool openDevice(std::string& error);
  // The device's own line, when it fails: said once, with the advice.
  void lost(const std::string& line);
  void tell(const std::string& line) const;
  // After an access: a device that failed in it is let go.
  void dropIfFailed();

  Opener open_;
  std::string device_;
  std::string advice_;
  std::uint16_t statusAddress_;
  Say say_;
  std::unique_ptr<Port> port_;
  bool failed_ = false;  // told by the device, not yet handled
  std::atomic<bool> linked_{true};
  // The registers as last written, for reads while the device is gone.
  std::map<std::uint16_t, std::uint8_t> written_;
  Clock::time_point nextTry_{};
  std::chrono::milliseconds pause_{firstPause};
  int losses_ = 0;
};

}  // namespace zarrikon
