// The synthesizer model driven by raw port writes, without the protocol code,
// so that the decoder is checked on its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "port/SimulatedPort.h"
#include "port/SynthesizerModel.h"

namespace zarrikon {
namespace {

constexpr std::uint16_t dataReg = 888;
constexpr std::uint16_t controlReg = 890;

// Drives the lines with whole-register writes. `rest` holds the bits that
// are neither data nor clock, to show they do not matter to the decoder.
class Lines {
 public:
  explicit Lines(SimulatedPort& port, std::uint8_t rest = 0) : port_(port), rest_(rest) {}

  void frame(bool on) { port_.writePort(controlReg, on ? 213 : 212); }
  void data(bool dataLine, bool clockLine) {
    port_.writePort(
        dataReg, static_cast<std::uint8_t>(rest_ | (dataLine ? 0x04 : 0) | (clockLine ? 0x08 : 0)));
  }
  // One bit as a low pulse of the clock with the data line held.
  void bit(bool b) {
    data(b, true);
    data(b, false);
    data(b, true);
  }
  void bits(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bit(((value >> i) & 1U) != 0);
  }
  void word(std::uint16_t w) {
    frame(true);
    bits(w, 16);
    frame(false);
  }

 private:
  SimulatedPort& port_;
  std::uint8_t rest_;
};

class SynthesizerModelTest : public ::testing::Test {
 protected:
  SynthesizerModelTest() {
    model().setWordListener([this](std::uint16_t w) { heard.push_back(w); });
  }
  SynthesizerModel& model() { return port.synthesizer(); }

  SimulatedPort port;
  Lines lines{port};
  std::vector<std::uint16_t> heard;
};

TEST_F(SynthesizerModelTest, StartsEmpty) {
  EXPECT_EQ(model().receiveRegister(), 0u);
  EXPECT_EQ(model().transmitRegister(), 0u);
  EXPECT_EQ(model().wordCount(), 0u);
  EXPECT_EQ(model().framingErrors(), 0u);
  EXPECT_EQ(model().resetWordCount(), 0u);
  EXPECT_EQ(model().lastResetWord(), 0);
  EXPECT_FALSE(model().framed());
}

TEST_F(SynthesizerModelTest, FourWordsLoadTheReceiveRegister) {
  for (const std::uint16_t w : std::initializer_list<std::uint16_t>{0x332D, 0x2295, 0x3157, 0x2014})
    lines.word(w);
  EXPECT_EQ(model().receiveRegister(), 0x2D955714u);
  EXPECT_EQ(model().transmitRegister(), 0u);
  EXPECT_EQ(model().wordCount(), 4u);
  EXPECT_EQ(model().framingErrors(), 0u);
  EXPECT_EQ(model().resetWordCount(), 0u);
  EXPECT_EQ(heard, (std::vector<std::uint16_t>{0x332D, 0x2295, 0x3157, 0x2014}));
}

TEST_F(SynthesizerModelTest, FourWordsLoadTheTransmitRegister) {
  for (const std::uint16_t w : std::initializer_list<std::uint16_t>{0x372D, 0x2695, 0x3557, 0x2414})
    lines.word(w);
  EXPECT_EQ(model().transmitRegister(), 0x2D955714u);
  EXPECT_EQ(model().receiveRegister(), 0u);
  EXPECT_EQ(model().registerValue(SynthesizerModel::Register::transmit), 0x2D955714u);
}

TEST_F(SynthesizerModelTest, EachWordSetsOneByteAndKeepsTheOthers) {
  struct Case {
    std::uint16_t word;
    std::uint32_t receive;
    std::uint32_t transmit;
  };
  // The low nibble of the command numbers the byte: 3..0 receive, 7..4
  // transmit; the high nibble may be 3 or 2.
  const Case cases[] = {
      {0x2011, 0x00000011, 0},          {0x3122, 0x00002211, 0},
      {0x2233, 0x00332211, 0},          {0x3344, 0x44332211, 0},
      {0x3055, 0x44332255, 0},          {0x2366, 0x66332255, 0},
      {0x2477, 0x66332255, 0x00000077}, {0x3788, 0x66332255, 0x88000077},
      {0x3599, 0x66332255, 0x88009977}, {0x26AA, 0x66332255, 0x88AA9977},
      {0x3400, 0x66332255, 0x88AA9900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "word 0x" << std::hex << c.word);
    lines.word(c.word);
    EXPECT_EQ(model().receiveRegister(), c.receive);
    EXPECT_EQ(model().transmitRegister(), c.transmit);
  }
  EXPECT_EQ(model().resetWordCount(), 0u);
}

TEST_F(SynthesizerModelTest, OtherWordsAreResetWords) {
  lines.word(0x3344);
  const std::uint16_t others[] = {0xFFFF, 0xC000, 0x1234, 0x4312, 0x3812, 0x2F00, 0x0000};
  std::uint64_t n = 0;
  for (const std::uint16_t w : others) {
    SCOPED_TRACE(::testing::Message() << "word 0x" << std::hex << w);
    lines.word(w);
    ++n;
    EXPECT_EQ(model().resetWordCount(), n);
    EXPECT_EQ(model().lastResetWord(), w);
    EXPECT_EQ(model().receiveRegister(), 0x44000000u);
    EXPECT_EQ(model().transmitRegister(), 0u);
  }
  EXPECT_EQ(model().wordCount(), 1u + n);
  EXPECT_EQ(heard.size(), 1u + n);
  EXPECT_EQ(heard.back(), 0x0000);
}

TEST_F(SynthesizerModelTest, FramesOfAnotherLengthAreErrorsAndNotApplied) {
  struct Case {
    int bits;
    std::uint32_t value;
  };
  // Each would, if taken, change a register or look like a reset word.
  const Case cases[] = {{0, 0},        {1, 1},          {8, 0x33}, {15, 0x3344 >> 1},
                        {17, 0x33440}, {32, 0x33443344}};
  std::uint64_t errors = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    lines.frame(true);
    EXPECT_TRUE(model().framed());
    lines.bits(c.value, c.bits);
    lines.frame(false);
    EXPECT_FALSE(model().framed());
    EXPECT_EQ(model().framingErrors(), ++errors);
    EXPECT_EQ(model().wordCount(), 0u);
    EXPECT_EQ(model().resetWordCount(), 0u);
    EXPECT_EQ(model().receiveRegister(), 0u);
    EXPECT_EQ(model().transmitRegister(), 0u);
  }
  EXPECT_TRUE(heard.empty());
  // The next whole word is taken as usual: a frame rise starts afresh.
  lines.word(0x3312);
  EXPECT_EQ(model().receiveRegister(), 0x12000000u);
  EXPECT_EQ(model().framingErrors(), errors);
}

TEST_F(SynthesizerModelTest, BitIsTakenAtTheFallingClockEdge) {
  lines.frame(true);
  // For each bit the data line is wrong while the clock is high and right
  // only in the write that takes the clock low, then wrong again: only the
  // level at the falling edge counts.
  const std::uint16_t w = 0x3157;
  for (int i = 15; i >= 0; --i) {
    const bool b = ((w >> i) & 1) != 0;
    lines.data(!b, true);
    lines.data(b, false);
    lines.data(!b, false);
    lines.data(!b, true);
  }
  lines.frame(false);
  EXPECT_EQ(heard, std::vector<std::uint16_t>{0x3157});
  EXPECT_EQ(model().receiveRegister(), 0x00005700u);
}

TEST_F(SynthesizerModelTest, NoBitWithoutAFallingEdge) {
  lines.frame(true);
  lines.data(true, true);
  // Repeated writes with the clock high, or low, or a rise: no bit.
  lines.data(false, true);
  lines.data(true, true);
  for (int i = 0; i < 16; ++i) lines.bit(true);
  lines.data(true, false);  // falling edge: bit 17
  lines.data(false, false);
  lines.data(true, false);
  lines.frame(false);
  EXPECT_EQ(model().framingErrors(), 1u);
  EXPECT_TRUE(heard.empty());
}

TEST_F(SynthesizerModelTest, ClockOutsideAFrameIsIgnored) {
  lines.bits(0xFFFF, 7);
  lines.word(0x2299);
  lines.bits(0x0000, 5);
  lines.word(0x3388);
  EXPECT_EQ(model().receiveRegister(), 0x88990000u);
  EXPECT_EQ(model().framingErrors(), 0u);
}

TEST_F(SynthesizerModelTest, ClockLowBeforeTheFrameGivesNoBitAtTheFrame) {
  // The clock rests low when the frame rises; the first rise is no bit.
  lines.data(false, false);
  lines.frame(true);
  lines.bits(0x20AB, 16);
  lines.frame(false);
  EXPECT_EQ(heard, std::vector<std::uint16_t>{0x20AB});
}

TEST_F(SynthesizerModelTest, RewritingTheFrameLineHighIsNoNewWord) {
  // A frame start written again while framed is no rise: the bits so far stay.
  lines.frame(true);
  lines.bits(0x31, 8);
  lines.frame(true);
  lines.bits(0xCD, 8);
  lines.frame(false);
  lines.frame(false);  // and a second fall is no second word
  EXPECT_EQ(heard, std::vector<std::uint16_t>{0x31CD});
  EXPECT_EQ(model().framingErrors(), 0u);
}

TEST_F(SynthesizerModelTest, OnlyControlBitZeroIsTheFrameLine) {
  port.writePort(controlReg, 0x01);
  EXPECT_TRUE(model().framed());
  lines.bits(0x2042, 16);
  port.writePort(controlReg, 0xFE);
  EXPECT_FALSE(model().framed());
  EXPECT_EQ(heard, std::vector<std::uint16_t>{0x2042});
}

TEST(SynthesizerModelLines, OtherDataBitsDoNotDisturbTheDecoder) {
  SimulatedPort port;
  Lines lines(port, 0xF3);  // mode line and bits 0, 4..7 set throughout
  for (const std::uint16_t w : std::initializer_list<std::uint16_t>{0x3712, 0x2634, 0x3556, 0x2478})
    lines.word(w);
  EXPECT_EQ(port.synthesizer().transmitRegister(), 0x12345678u);
  EXPECT_EQ(port.synthesizer().framingErrors(), 0u);
}

}  // namespace
}  // namespace zarrikon
