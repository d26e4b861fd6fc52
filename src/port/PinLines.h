#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

// Which line of a GPIO chip or of an FTDI adapter carries each of the
// transceiver's five signals, as `--lines frame=N,data=N,clock=N,mode=N,key=N`
// gives them. The signals are those of the parallel port's pins: frame (pin 1,
// low during a word), mode (pin 3), data (pin 4), clock (pin 5) and the key
// (pin 10, an input, high with the key up).
namespace zarrikon::pins {

enum Signal : std::size_t { frame, mode, data, clock, key, signalCount };

// Their names on the command line, in the order of Signal.
inline constexpr std::array<const char*, signalCount> signalNames = {"frame", "mode", "data",
                                                                     "clock", "key"};

// One line number per signal.
using Lines = std::array<unsigned, signalCount>;

// What the command line says: a number for the signals it names.
using Choice = std::array<std::optional<unsigned>, signalCount>;

// The Raspberry Pi's 40-pin header, by BCM number: pins 11, 13, 15, 16 and 18,
// clear of the ID EEPROM (0, 1), I2C (2, 3), SPI0 (7 to 11) and the serial
// console (14, 15).
inline constexpr Lines gpioDefault = {17, 23, 27, 22, 24};
// An FTDI adapter's D0 to D7, as the parallel port's registers have them:
// frame D0, mode D1, data D2, clock D3 like control bit 0 and data bits 1 to
// 3, the key D6 like status bit 6.
inline constexpr Lines ftdiDefault = {0, 1, 2, 3, 6};
// An FTDI adapter in bit-bang mode has eight lines, D0 to D7.
inline constexpr unsigned ftdiLineCount = 8;

// Reads "frame=17,key=24": names in any order, each at most once, numbers in
// decimal. Returns what is wrong, or nothing.
std::optional<std::string> parseChoice(const std::string& text, Choice& choice);

// The default with the choice laid over it; what is wrong when two signals
// share a line or a line is at or above `lineCount` (0: no limit known).
std::optional<std::string> resolve(const Choice& choice, const Lines& defaults, unsigned lineCount,
                                   Lines& lines);

}  // namespace zarrikon::pins

#include <cstdint>

namespace zarrikon::pins {

// The levels the parallel port's registers put on the output pins, bit s for
// signal s: pin 1 is control bit 0 inverted (low during a word), pins 3, 4 and
// 5 are data bits 1, 2 and 3.
unsigned outputLevels(std::uint8_t dataRegister, std::uint8_t controlRegister);
inline constexpr unsigned outputMask = (1U << frame) | (1U << mode) | (1U << data) | (1U << clock);

// The status register for a key pin at this level: bit 6 is the pin, as
// pin 10 of the parallel port; the bits without a pin read 1, as an idle
// port's do (0xFF key up, 0xBF key down).
constexpr std::uint8_t statusFor(bool keyHigh) { return keyHigh ? 0xFF : 0xBF; }

// The data and control registers of a port that drives lines of its own (a
// GPIO chip, an FTDI adapter): kept as the program wrote them and read back
// so, as a parallel port's are. The status register is the port's own.
class KeptRegisters {
 public:
  explicit KeptRegisters(std::uint16_t base) : base_(base) {}
  bool isStatus(std::uint16_t address) const;
  // Keeps a write to the data or control register; false for any other.
  bool write(std::uint16_t address, std::uint8_t value);
  // The data or control register as kept; any other address but the
  // status register reads as an empty I/O slot.
  std::uint8_t read(std::uint16_t address) const;
  // The levels the two registers put on the output pins (outputLevels).
  unsigned outputLevels() const { return pins::outputLevels(data_, control_); }

 private:
  std::uint16_t base_;
  std::uint8_t data_ = 0;
  std::uint8_t control_ = 0;
};

}  // namespace zarrikon::pins
