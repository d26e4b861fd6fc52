#pragma once

#include <cstdint>

#include "port/LineMap.h"
#include "port/Port.h"

namespace zarrikon {

// Passes every access through until the run ends. Once closed, nothing more
// reaches the port, whatever event the toolkit still delivers on the way out
// (a tick that was already due, a click already queued): writes are dropped
// and reads see an empty slot (0xFF).
class PortGate final : public Port {
 public:
  explicit PortGate(Port& inner) : inner_(inner) {}

  void close() { open_ = false; }
  bool isOpen() const { return open_; }

  std::uint8_t readPort(std::uint16_t address) override {
    return open_ ? inner_.readPort(address) : lines::emptyRead;
  }
  void writePort(std::uint16_t address, std::uint8_t value) override {
    if (open_) inner_.writePort(address, value);
  }
  void flush() override {
    if (open_) inner_.flush();
  }

 private:
  Port& inner_;
  bool open_ = true;
};

}  // namespace zarrikon
