/*
 * Checks the pin-line helpers: reading a --lines text into a choice, laying that choice over a
 * default set of lines, refusing clashes and out-of-range lines, keeping the default lines off the
 * Pi header's buses, and mapping register values to output levels. Each table row is parsed first,
 * and only accepted rows go on to resolve, so a parse error never reaches it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "port/PinLines.h"

namespace zarrikon {
namespace {

struct Parse {
  const char* text;
  const char* error;  // nullptr: accepted
  // Listed in the order frame, mode, data, clock, key; with the default 17, 23, 27, 22, 24,
  // "frame=5" changes only the first.
  pins::Lines lines;  // on the GPIO default, when accepted
};

TEST(PinLinesTest, ChoicesAreReadAndLaidOverTheDefault) {
  const Parse cases[] = {
      {"frame=5", nullptr, {5, 23, 27, 22, 24}},
      {"key=4,mode=26,clock=6,data=5,frame=12", nullptr, {12, 26, 5, 6, 4}},
      {"data=0", nullptr, {17, 23, 0, 22, 24}},
      {"", "--lines needs at least one NAME=NUMBER", {}},
      {"frame", "'frame' is not NAME=NUMBER (names: frame, data, clock, mode, key)", {}},
      {"strobe=3", "no line called 'strobe' (names: frame, data, clock, mode, key)", {}},
      {"frame=-1", "'-1' for frame is not a line number (0 to 65535)", {}},
      {"frame=+1", "'+1' for frame is not a line number (0 to 65535)", {}},
      {"frame=", "'' for frame is not a line number (0 to 65535)", {}},
      {"frame=65536", "'65536' for frame is not a line number (0 to 65535)", {}},
      {"frame=1,", "'' is not NAME=NUMBER (names: frame, data, clock, mode, key)", {}},
      {"frame=1,frame=2", "frame given more than once", {}},
  };
  for (const Parse& c : cases) {
    pins::Choice choice;
    const std::optional<std::string> error = pins::parseChoice(c.text, choice);
    if (c.error != nullptr) {
      // value_or makes an unexpected acceptance fail as a mismatch against the expected message,
      // without reading an empty optional.
      EXPECT_EQ(error.value_or("accepted"), c.error) << c.text;
      continue;
    }
    ASSERT_FALSE(error) << c.text << ": " << *error;
    pins::Lines lines{};
    // resolve returns an error text, or nothing once it has filled lines.
    ASSERT_FALSE(pins::resolve(choice, pins::gpioDefault, 0, lines)) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(PinLinesTest, TwoSignalsOnOneLineOrALineBeyondTheDeviceAreRefused) {
  pins::Choice choice;
  choice[pins::key] = 17;  // the default frame line
  pins::Lines lines{};
  // The key moves onto 17 while frame keeps its default 17, so the clash names both signals.
  EXPECT_EQ(pins::resolve(choice, pins::gpioDefault, 0, lines).value_or(""),
            "frame and key both on line 17");
  pins::Choice beyond;
  beyond[pins::clock] = 8;
  EXPECT_EQ(pins::resolve(beyond, pins::ftdiDefault, pins::ftdiLineCount, lines).value_or(""),
            "clock on line 8, which is out of range: the lines are 0 to 7");
}

TEST(PinLinesTest, DefaultGpioLinesKeepClearOfTheBusesOfThePiHeader) {
  // BCM 0 and 1 (ID EEPROM), 2 and 3 (I2C), 7 to 11 (SPI0), 14 and 15 (UART).
  for (const unsigned line : pins::gpioDefault) {
    EXPECT_FALSE(line <= 3 || (line >= 7 && line <= 11) || line == 14 || line == 15) << line;
  }
}

TEST(PinLinesTest, OutputLevelsAreThoseOfTheParallelPortsPins) {
  // frameEnd 212: control bit 0 clear, pin 1 high; frameStart 213 drives it low.
  EXPECT_EQ(pins::outputLevels(0x00, 212), 1U << pins::frame);
  // 212 is 1101'0100 with bit 0 clear, and 213 sets that bit; the frame pin runs opposite to it.
  EXPECT_EQ(pins::outputLevels(0x00, 213), 0U);
  // 0xF1: only bits without a pin set.
  EXPECT_EQ(pins::outputLevels(0xF1, 213), 0U);
  // 0x0E is 0000'1110, so bits 1, 2 and 3 map to mode, data and clock.
  EXPECT_EQ(pins::outputLevels(0x0E, 213),
            (1U << pins::mode) | (1U << pins::data) | (1U << pins::clock));
}

}  // namespace
}  // namespace zarrikon
