/*
 * Acts as a port with no device behind it. It keeps the data and control registers as written,
 * answers the status register from keyDown(), and counts every access in accesses_. Each write is
 * handed to synth_ as an offset from the base.
 */
#include "SimulatedPort.h"

#include "LineMap.h"

namespace zarrikon {

SimulatedPort::SimulatedPort(std::int16_t portBase) : base_(static_cast<std::uint16_t>(portBase)) {}

std::uint8_t SimulatedPort::readPort(std::uint16_t address) {
  ++accesses_;
  if (address == base_ + lines::dataOffset) return data_;
  if (address == base_ + lines::controlOffset) return control_;
  if (address == base_ + lines::statusOffset) {
    return keyDown() ? static_cast<std::uint8_t>(lines::emptyRead ^ lines::keyLine)
                     : lines::emptyRead;
  }
  return lines::emptyRead;
}

void SimulatedPort::writePort(std::uint16_t address, std::uint8_t value) {
  ++accesses_;
  // Addresses below the base wrap to large offsets that match no register, but they still reach
  // synth_.
  const auto offset = static_cast<std::uint16_t>(address - base_);
  if (offset == lines::dataOffset) {
    data_ = value;
  } else if (offset == lines::controlOffset) {
    control_ = value;
  }
  synth_.registerWritten(offset, value);
}

bool SimulatedPort::modeLineHigh() const { return (data_ & lines::modeLine) != 0; }

}  // namespace zarrikon
