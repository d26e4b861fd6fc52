#pragma once

#include <cstdint>

namespace zarrikon {

// The parallel printer port as the program sees it: byte-wide registers at
// I/O addresses. Every access of the program goes through these two calls, in
// program order; a backend neither reorders, retries nor checks them.
class Port {
 public:
  virtual ~Port() = default;
  virtual std::uint8_t readPort(std::uint16_t address) = 0;
  virtual void writePort(std::uint16_t address, std::uint8_t value) = 0;
  // The accesses so far are on the pins when it returns. Called where a
  // burst of writes ends (a word or a register load sent); a backend that
  // gathers writes into transfers sends them now, every other does nothing.
  virtual void flush() {}
};

}  // namespace zarrikon
