/*
 * Wraps whichever port the Opener gives and stands in for it while it is gone. The opened port
 * reports a failure through lost() inside one of its own accesses. readPort, writePort and flush
 * let it go through dropIfFailed once that access returns. After that, reads come from written_,
 * with the status address reading key up, and retry reopens the device after a doubling pause.
 */
#include "port/RecoveringPort.h"

#include <algorithm>
#include <utility>

#include "clock/LockRules.h"
#include "port/LineMap.h"
#include "port/PinLines.h"

namespace zarrikon {

std::unique_ptr<RecoveringPort> RecoveringPort::open(Opener open, std::string device,
                                                     std::string advice, std::int16_t portBase,
                                                     Say say, std::string& error) {
  std::unique_ptr<RecoveringPort> port(new RecoveringPort(
      std::move(open), std::move(device), std::move(advice), portBase, std::move(say)));
  if (!port->openDevice(error)) return nullptr;
  return port;
}

RecoveringPort::RecoveringPort(Opener open, std::string device, std::string advice,
                               std::int16_t portBase, Say say)
    : open_(std::move(open)),
      device_(std::move(device)),
      advice_(std::move(advice)),
      statusAddress_(lines::statusAddress(portBase)),
      say_(std::move(say)) {}

bool RecoveringPort::openDevice(std::string& error) {
  // The handler captures this, which owns port_ and so outlives it. lost only sets a flag because
  // the port cannot be destroyed from inside its own call.
  port_ = open_([this](const std::string& line) { lost(line); }, error);
  return port_ != nullptr;
}

void RecoveringPort::lost(const std::string& line) {
  failed_ = true;
  tell(line + "; " + advice_ + ": it is tried again until it is back");
}

void RecoveringPort::tell(const std::string& line) const {
  if (say_) {
    say_(line);
  } else {
    writeStderrLine(line);
  }
}

void RecoveringPort::dropIfFailed() {
  if (!failed_) return;
  port_.reset();
  linked_.store(false, std::memory_order_relaxed);
  ++losses_;
}

std::uint8_t RecoveringPort::readPort(std::uint16_t address) {
  if (port_) {
    // A failed device's own answer (the key up, the register as written).
    const std::uint8_t value = port_->readPort(address);
    dropIfFailed();
    return value;
  }
  if (address == statusAddress_) return pins::statusFor(true);
  const auto kept = written_.find(address);
  return kept != written_.end() ? kept->second : 0;
}

void RecoveringPort::writePort(std::uint16_t address, std::uint8_t value) {
  // Recorded even while the device is there, so after a loss reads give back the last value
  // written.
  written_[address] = value;
  if (!port_) return;
  port_->writePort(address, value);
  dropIfFailed();
}

void RecoveringPort::flush() {
  if (!port_) return;
  port_->flush();
  dropIfFailed();
}

bool RecoveringPort::retry(Clock::time_point now) {
  if (port_) return false;
  // The first call after a loss only starts the wait. While opening keeps failing, tries come 500
  // ms later, then 1, 2, 4 and 8 s apart, staying at 8 s.
  if (nextTry_ == Clock::time_point{}) nextTry_ = now + pause_;
  if (now < nextTry_) return false;
  // Cleared first, so the flag left from the loss cannot drop the fresh port on its first access.
  failed_ = false;
  std::string error;
  if (!openDevice(error)) {
    // Quiet: the loss was said, and a try a second is no news.
    pause_ = std::min(pause_ * 2, longestPause);
    nextTry_ = now + pause_;
    return false;
  }
  pause_ = firstPause;
  nextTry_ = {};
  written_.clear();
  linked_.store(true, std::memory_order_relaxed);
  tell(device_ + " is back: the registers are loaded again from the fields");
  return true;
}

}  // namespace zarrikon
