/*
 * Turns the --lines text into a line number for each signal and checks the result. It also maps
 * the parallel port's data and control registers onto those signals for backends that drive lines
 * of their own. parseChoice fills a Choice, and resolve lays it over a backend's defaults to give
 * Lines. KeptRegisters keeps the two written registers so outputLevels can derive the pins' levels
 * from them.
 */
#include "port/PinLines.h"

#include <charconv>
#include <string_view>

#include "port/LineMap.h"

namespace zarrikon::pins {

// Items are split at commas, and the first bad item ends the parse with its message; choice keeps
// what the earlier items set. "frame=17,key=24" sets choice[frame] to 17 and choice[key] to 24 and
// leaves the rest empty. A trailing comma gives an empty item, which fails as not NAME=NUMBER.
std::optional<std::string> parseChoice(const std::string& text, Choice& choice) {
  if (text.empty()) return "--lines needs at least one NAME=NUMBER";
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      return "'" + std::string(item) +
             "' is not NAME=NUMBER (names: frame, data, clock, mode, key)";
    }
    const std::string_view name = item.substr(0, equals);
    const std::string_view number = item.substr(equals + 1);
    std::size_t signal = signalCount;
    for (std::size_t s = 0; s < signalCount; ++s) {
      if (name == signalNames[s]) signal = s;
    }
    if (signal == signalCount) {
      return "no line called '" + std::string(name) + "' (names: frame, data, clock, mode, key)";
    }
    unsigned value = 0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    // Digits only: from_chars would take a leading minus for a signed type,
    // never here, but a '+' or a blank must not slip through either.
    if (number.empty() || error != std::errc() || stop != end || value > 65535) {
      return "'" + std::string(number) + "' for " + std::string(name) +
             " is not a line number (0 to 65535)";
    }
    // Any value already in choice counts, so "frame=1,frame=2" fails on the second item.
    if (choice[signal]) return std::string(name) + " given more than once";
    choice[signal] = value;
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return std::nullopt;
}

std::optional<std::string> resolve(const Choice& choice, const Lines& defaults, unsigned lineCount,
                                   Lines& lines) {
  // Every line is filled from the choice or the default before any check, so lines is set even
  // when an error is returned.
  for (std::size_t s = 0; s < signalCount; ++s) lines[s] = choice[s].value_or(defaults[s]);
  for (std::size_t s = 0; s < signalCount; ++s) {
    // With lineCount 8 and data=9 the message ends "the lines are 0 to 7"; a lineCount of 0 skips
    // this check.
    if (lineCount != 0 && lines[s] >= lineCount) {
      return std::string(signalNames[s]) + " on line " + std::to_string(lines[s]) +
             ", which is out of range: the lines are 0 to " + std::to_string(lineCount - 1);
    }
    for (std::size_t t = 0; t < s; ++t) {
      if (lines[t] == lines[s]) {
        return std::string(signalNames[t]) + " and " + signalNames[s] + " both on line " +
               std::to_string(lines[s]);
      }
    }
  }
  return std::nullopt;
}

}  // namespace zarrikon::pins

#include "port/LineMap.h"

namespace zarrikon::pins {

unsigned outputLevels(std::uint8_t dataRegister, std::uint8_t controlRegister) {
  unsigned levels = 0;
  // Frame is active low, so its bit is set when the control register's frame bit is clear. With
  // that bit clear and only the mode bit set in data, levels is (1 << frame) | (1 << mode), which
  // is 3.
  if ((controlRegister & lines::frameLine) == 0) levels |= 1U << frame;
  if ((dataRegister & lines::modeLine) != 0) levels |= 1U << mode;
  if ((dataRegister & lines::dataLine) != 0) levels |= 1U << data;
  if ((dataRegister & lines::clockLine) != 0) levels |= 1U << clock;
  return levels;
}

bool KeptRegisters::isStatus(std::uint16_t address) const {
  return address == base_ + lines::statusOffset;
}

bool KeptRegisters::write(std::uint16_t address, std::uint8_t value) {
  if (address == base_ + lines::dataOffset) {
    data_ = value;
  } else if (address == base_ + lines::controlOffset) {
    control_ = value;
  } else {
    return false;
  }
  return true;
}

// Reads of the status address also end here and get emptyRead.
std::uint8_t KeptRegisters::read(std::uint16_t address) const {
  if (address == base_ + lines::dataOffset) return data_;
  if (address == base_ + lines::controlOffset) return control_;
  return lines::emptyRead;  // nothing of ours: an empty I/O slot
}

}  // namespace zarrikon::pins
