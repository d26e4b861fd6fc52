#pragma once

#include <cstdint>

// Where the transceiver's lines sit on the parallel port. Every address is
// computed from the port's base address; every bit is named here, so that no
// call site carries a bare mask.
namespace zarrikon::lines {

// The printer port's base address: the data register; status and control
// follow.
inline constexpr std::int16_t printerPortBase = 888;

// Register offsets from the base address.
inline constexpr std::uint16_t dataOffset = 0;     // read and written (read-modify-write)
inline constexpr std::uint16_t statusOffset = 1;   // read only
inline constexpr std::uint16_t controlOffset = 2;  // written only, whole byte

constexpr std::uint16_t dataAddress(std::int16_t portBase) {
  return static_cast<std::uint16_t>(portBase + dataOffset);
}
constexpr std::uint16_t statusAddress(std::int16_t portBase) {
  return static_cast<std::uint16_t>(portBase + statusOffset);
}
constexpr std::uint16_t controlAddress(std::int16_t portBase) {
  return static_cast<std::uint16_t>(portBase + controlOffset);
}

// Data register: mode line (pin 3), data line (pin 4), clock line (pin 5).
inline constexpr std::uint8_t modeLine = 0x02;
inline constexpr std::uint8_t dataLine = 0x04;
inline constexpr std::uint8_t clockLine = 0x08;
// Control register: frame line (pin 1, which the port drives inverted).
inline constexpr std::uint8_t frameLine = 0x01;
// Status register: key line (pin 10); set means key up (receive).
inline constexpr std::uint8_t keyLine = 0x40;

// What a read gives where nothing drives the lines (an empty I/O slot, a
// port gone quiet): every line pulled high, which reads as key up.
inline constexpr std::uint8_t emptyRead = 0xFF;

// The key-line reading as the radio state keeps it: 64 key up, 0 key down.
constexpr std::int16_t keySenseOf(std::uint8_t status) {
  return static_cast<std::int16_t>(status & keyLine);
}
inline constexpr std::int16_t keyUp = keyLine;
inline constexpr std::int16_t keyDown = 0;

}  // namespace zarrikon::lines
