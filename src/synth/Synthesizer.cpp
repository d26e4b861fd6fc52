/*
 * Works the synthesizer's serial line through a Port. Each bit is three read-modify-writes of the
 * data register. Each word is framed by writes of the frame values to the control register. A
 * register load is four such words carrying the 32 bits of registerValue, one byte in each, then a
 * single flush.
 */
#include "synth/Synthesizer.h"

#include "port/LineMap.h"

namespace zarrikon {

namespace {

constexpr std::uint8_t keepAll = 0xFF;
constexpr std::uint8_t setNone = 0x00;
// Turns a set of lines into the AND mask that clears them: for 0x08 it gives 0xF7.
constexpr auto bitMask = [](std::uint8_t mask) { return static_cast<std::uint8_t>(~mask & 0xFFU); };

// The command bytes of a load's four words, in sending order: word i carries commands[i] as its
// high byte.
constexpr std::uint8_t receiveCommands[4] = {0x33, 0x22, 0x31, 0x20};
constexpr std::uint8_t transmitCommands[4] = {0x37, 0x26, 0x35, 0x24};

}  // namespace

std::uint32_t registerValue(double word) {
  std::uint32_t value = 0;
  double w = word;
  double weight = 2147483648.0;  // 2^31
  for (int bit = 31; bit >= 0; --bit) {
    // Example with 5.7: bit 2 is set, leaving 1.7; bit 1 is skipped; bit 0 is set, leaving 0.7;
    // the result is 5.
    if (w >= weight) {
      value |= 1U << bit;
      w -= weight;
    }
    weight /= 2.0;
  }
  return value;
}

// Reads the data register first, so lines outside both masks keep their levels. The AND comes
// before the OR, so a line that is in both masks ends up set.
void Synthesizer::updateData(std::uint8_t clearMask, std::uint8_t setMask) {
  const std::uint16_t address = lines::dataAddress(portBase_);
  const std::uint8_t d = port_.readPort(address);
  port_.writePort(address, static_cast<std::uint8_t>((d & clearMask) | setMask));
}

void Synthesizer::clockOne() {
  constexpr auto dataAndClock = static_cast<std::uint8_t>(lines::dataLine | lines::clockLine);
  updateData(keepAll, dataAndClock);               // d OR 12
  updateData(bitMask(lines::clockLine), setNone);  // d AND 247
  updateData(keepAll, dataAndClock);               // d OR 12
}

void Synthesizer::clockZero() {
  constexpr auto dataAndClock = static_cast<std::uint8_t>(lines::dataLine | lines::clockLine);
  updateData(bitMask(lines::dataLine), lines::clockLine);  // (d AND 251) OR 8
  updateData(bitMask(dataAndClock), setNone);              // d AND 243
  updateData(bitMask(lines::dataLine), lines::clockLine);  // (d AND 251) OR 8
}

void Synthesizer::sendControlWord(std::uint16_t word) {
  sendWord(word);
  port_.flush();
}

void Synthesizer::sendWord(std::uint16_t word) {
  const std::uint16_t control = lines::controlAddress(portBase_);
  port_.writePort(control, static_cast<std::uint8_t>(frameStart_));
  // Most significant bit first.
  for (unsigned mask = 0x8000U; mask != 0U; mask >>= 1U) {
    if ((word & mask) != 0U) {
      clockOne();
    } else {
      clockZero();
    }
  }
  port_.writePort(control, static_cast<std::uint8_t>(frameEnd_));
}

void Synthesizer::loadRegister(const std::uint8_t (&commands)[4], double word) {
  const std::uint32_t value = registerValue(word);
  for (int i = 0; i < 4; ++i) {
    // Top byte first: a value of 0x12345678 goes out as 0x12, 0x34, 0x56 and 0x78, the low bytes
    // of the four words.
    const auto byte = (value >> (8 * (3 - i))) & 0xFFU;
    sendWord(static_cast<std::uint16_t>(commands[i] * 256U + byte));
  }
  // The four words go out together where the port gathers writes.
  port_.flush();
}

void Synthesizer::loadReceiveWord(double word) { loadRegister(receiveCommands, word); }

void Synthesizer::loadTransmitWord(double word) { loadRegister(transmitCommands, word); }

}  // namespace zarrikon
