#pragma once

#include <cstdint>

#include "port/Port.h"

namespace zarrikon {

// The synthesizer's serial protocol, bit for bit. The synthesizer is
// write-only: nothing is read back and nothing here remembers what its
// registers hold, so every load sends all four words.
//
// Cheap to make: the tuning core builds one from its radio state whenever it
// loads, so the port base and frame values are never kept twice.
class Synthesizer {
 public:
  Synthesizer(Port& port, std::int16_t portBase, std::int16_t frameStart, std::int16_t frameEnd)
      : port_(port), portBase_(portBase), frameStart_(frameStart), frameEnd_(frameEnd) {}

  // One bit: three read-modify-writes of the data register, one low pulse of
  // the clock line with the data line held at the bit's value.
  void clockOne();
  void clockZero();

  // One framed 16-bit word, most significant bit first.
  void sendControlWord(std::uint16_t word);

  // Four framed words carrying the integer part of the tuning word, limited
  // to 0..4294967295. The word is taken by value; the caller's is unchanged.
  void loadReceiveWord(double word);
  void loadTransmitWord(double word);

  static constexpr std::uint16_t resetAll = 0xFFFF;
  static constexpr std::uint16_t resetRelease = 0xC000;

 private:
  void updateData(std::uint8_t clearMask, std::uint8_t setMask);
  // One framed word, without the flush that ends a burst.
  void sendWord(std::uint16_t word);
  void loadRegister(const std::uint8_t (&commands)[4], double word);

  Port& port_;
  std::int16_t portBase_;
  std::int16_t frameStart_;
  std::int16_t frameEnd_;
};

// The 32 bits a load sends for a tuning word. Decided from bit 31 down by
// comparison and subtraction in double precision, which is defined for every
// double: a negative word or NaN gives 0, 2^32 or more (infinity too) gives
// all ones, and a fraction is dropped, never rounded.
std::uint32_t registerValue(double word);

}  // namespace zarrikon
