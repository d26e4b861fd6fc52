/*
 * Checks the parallel-port line map and the in-memory port built on it. LineMap gives each
 * register's address as an offset from a base, and each signal line as a bit mask in one of those
 * registers. The key sense is read from status bit 6, which is low while the key is down.
 * SimulatedPort latches data and control writes, builds the status byte from its key state,
 * answers 0xFF at any other address and counts every access.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "port/LineMap.h"
#include "port/SimulatedPort.h"

namespace zarrikon {
namespace {

// The three registers at the default base 888, as lines::dataAddress, statusAddress and
// controlAddress give them.
constexpr std::uint16_t dataReg = 888;
constexpr std::uint16_t statusReg = 889;
constexpr std::uint16_t controlReg = 890;

TEST(LineMap, RegistersSitAtBasePlusZeroOneTwo) {
  EXPECT_EQ(lines::dataAddress(888), 888);
  EXPECT_EQ(lines::statusAddress(888), 889);
  EXPECT_EQ(lines::controlAddress(888), 890);
  // Second printer port, to show the base is not baked in.
  EXPECT_EQ(lines::statusAddress(0x278), 0x279);
}

TEST(LineMap, LinesAreTheBitsOfTheConnector) {
  // Pin 3 = data bit 1, pin 4 = bit 2, pin 5 = bit 3, pin 1 = control bit 0,
  // pin 10 = status bit 6.
  EXPECT_EQ(lines::modeLine, 1 << 1);
  EXPECT_EQ(lines::dataLine, 1 << 2);
  EXPECT_EQ(lines::clockLine, 1 << 3);
  EXPECT_EQ(lines::frameLine, 1 << 0);
  EXPECT_EQ(lines::keyLine, 1 << 6);
}

TEST(LineMap, KeySenseKeepsOnlyTheKeyLine) {
  struct Case {
    std::uint8_t status;
    std::int16_t sense;
  };
  // Only bit 6 decides the result: 0x7F has it set, so the key reads up (64); 0x80 has it clear,
  // so the key reads down (0), whatever the other bits hold.
  const Case cases[] = {
      {0xFF, 64}, {0xBF, 0}, {0x40, 64}, {0x00, 0}, {0x7F, 64}, {0x80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "status 0x" << std::hex << int{c.status});
    EXPECT_EQ(lines::keySenseOf(c.status), c.sense);
  }
  EXPECT_EQ(lines::keyUp, 64);
  EXPECT_EQ(lines::keyDown, 0);
}

TEST(SimulatedPort, DataRegisterReadsZeroBeforeTheFirstWrite) {
  SimulatedPort port;
  EXPECT_EQ(port.readPort(dataReg), 0);
  EXPECT_EQ(port.dataRegister(), 0);
}

TEST(SimulatedPort, DataRegisterReadsBackTheLastValueWritten) {
  SimulatedPort port;
  for (const std::uint8_t v : std::initializer_list<std::uint8_t>{0x0E, 0xF1, 0x00, 0xFF, 0x02}) {
    port.writePort(dataReg, v);
    EXPECT_EQ(port.readPort(dataReg), v);
    // Reading does not disturb it.
    EXPECT_EQ(port.readPort(dataReg), v);
    EXPECT_EQ(port.dataRegister(), v);
  }
}

TEST(SimulatedPort, ModeLineFollowsDataBitOne) {
  SimulatedPort port;
  EXPECT_FALSE(port.modeLineHigh());
  port.writePort(dataReg, 0x02);
  EXPECT_TRUE(port.modeLineHigh());
  // 0xFD sets every bit except bit 1, so the mode line goes low even though the other bits are
  // high.
  port.writePort(dataReg, 0xFD);
  EXPECT_FALSE(port.modeLineHigh());
}

TEST(SimulatedPort, ControlRegisterKeepsWhatWasWritten) {
  SimulatedPort port;
  port.writePort(controlReg, 213);
  EXPECT_EQ(port.controlRegister(), 213);
  port.writePort(controlReg, 212);
  EXPECT_EQ(port.controlRegister(), 212);
  // Control writes leave the data register alone, and the other way round.
  port.writePort(dataReg, 0x5A);
  EXPECT_EQ(port.controlRegister(), 212);
  port.writePort(controlReg, 213);
  EXPECT_EQ(port.readPort(dataReg), 0x5A);
}

// Status reads 0xFF with the key up; key down clears only bit 6, giving 0xFF & ~0x40 = 0xBF, which
// keySenseOf turns into keyDown (0).
TEST(SimulatedPort, StatusShowsTheKeyLineWithEveryOtherBitSet) {
  SimulatedPort port;
  EXPECT_FALSE(port.keyDown());
  EXPECT_EQ(port.readPort(statusReg), 0xFF);
  port.setKeyDown(true);
  EXPECT_TRUE(port.keyDown());
  EXPECT_EQ(port.readPort(statusReg), 0xBF);
  EXPECT_EQ(lines::keySenseOf(port.readPort(statusReg)), lines::keyDown);
  port.setKeyDown(false);
  EXPECT_EQ(lines::keySenseOf(port.readPort(statusReg)), lines::keyUp);
}

TEST(SimulatedPort, KeyCanChangeBetweenAnyTwoAccesses) {
  SimulatedPort port;
  port.writePort(dataReg, 0x0C);
  port.setKeyDown(true);
  EXPECT_EQ(port.readPort(statusReg), 0xBF);
  port.setKeyDown(false);
  EXPECT_EQ(port.readPort(statusReg), 0xFF);
  port.setKeyDown(true);
  // A read-modify-write of the data register with the key flipping in the
  // middle keeps the data register intact.
  const std::uint8_t d = port.readPort(dataReg);
  port.setKeyDown(false);
  // Reads 0x0C back and ORs in the mode bit: 0x0C | 0x02 = 0x0E, so the key changes in between
  // leave the data latch untouched.
  port.writePort(dataReg, static_cast<std::uint8_t>(d | 0x02));
  EXPECT_EQ(port.readPort(dataReg), 0x0E);
  EXPECT_EQ(port.readPort(statusReg), 0xFF);
  // Writing to the status register does not change what it reads.
  port.writePort(statusReg, 0x00);
  EXPECT_EQ(port.readPort(statusReg), 0xFF);
}

// 887 and 891 sit just below and just above the three registers at 888 to 890; 0x278 and 0x3BC are
// other port bases, which this port does not serve.
TEST(SimulatedPort, OtherAddressesReadFFAndIgnoreWrites) {
  SimulatedPort port;
  port.writePort(dataReg, 0x11);
  port.writePort(controlReg, 212);
  for (const std::uint16_t address : std::initializer_list<std::uint16_t>{887, 891, 0x278, 0x3BC}) {
    SCOPED_TRACE(address);
    port.writePort(address, 0x00);
    EXPECT_EQ(port.readPort(address), 0xFF);
  }
  EXPECT_EQ(port.readPort(dataReg), 0x11);
  EXPECT_EQ(port.controlRegister(), 212);
}

TEST(SimulatedPort, BaseAddressMovesAllThreeRegisters) {
  SimulatedPort port(0x278);
  port.writePort(0x278, 0x33);
  // 0x27A is the control register at base + 2; the status register moves to 0x279.
  port.writePort(0x27A, 213);
  port.setKeyDown(true);
  EXPECT_EQ(port.readPort(0x278), 0x33);
  EXPECT_EQ(port.readPort(0x279), 0xBF);
  EXPECT_EQ(port.controlRegister(), 213);
  // 888 is now an empty slot.
  EXPECT_EQ(port.readPort(888), 0xFF);
}

TEST(SimulatedPort, CountsEveryAccess) {
  SimulatedPort port;
  port.writePort(controlReg, 213);
  port.readPort(dataReg);
  port.writePort(dataReg, 1);
  port.readPort(statusReg);
  port.readPort(1234);
  // Reads and writes count alike, including the read of 1234, which no register holds.
  EXPECT_EQ(port.accessCount(), 5u);
}

}  // namespace
}  // namespace zarrikon
