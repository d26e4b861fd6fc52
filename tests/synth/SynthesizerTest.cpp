/*
 * Checks Synthesizer's port traffic against a table written out by hand. expectBit and expectWord
 * build the expected accesses. The fixture routes the synthesizer through RecordingPort onto a
 * SimulatedPort whose model WordRecorder also taps. Each test then compares the recorded accesses,
 * the decoded words or the model's registers. The registerValue tests pin how a fractional,
 * negative, huge or NaN word becomes the 32-bit value that is sent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iomanip>
#include <limits>
#include <vector>

#include "port/SimulatedPort.h"
#include "support/Recorders.h"
#include "synth/Synthesizer.h"

namespace zarrikon {
namespace {

using testing::Access;
using testing::RecordingPort;
using testing::WordRecorder;

// The fixture's synthesizer is built on 888, and every data access the tests expect is at dataReg;
// a load must never touch statusReg.
constexpr std::uint16_t dataReg = 888;
constexpr std::uint16_t statusReg = 889;
constexpr std::uint16_t controlReg = 890;

// The port accesses one bit should make, written out from the table of
// data-register writes: three read-modify-writes, each reading what the one
// before wrote.
void expectBit(std::vector<Access>& out, std::uint8_t& d, bool one) {
  // Each step reads what the previous write left, so d carries over from bit to bit and word to
  // word. For a one, 0x0C is set, then 0x08 cleared, then 0x0C set again: from 0xF1 that gives
  // 0xFD, 0xF5, 0xFD. For a zero, 0x04 is cleared and 0x08 set, then both cleared, then the first
  // again: from 0x0E that gives 0x0A, 0x02, 0x0A.
  for (int step = 0; step < 3; ++step) {
    out.push_back({'R', dataReg, d});
    std::uint8_t next = 0;
    if (one) {
      next = step == 1 ? static_cast<std::uint8_t>(d & 247) : static_cast<std::uint8_t>(d | 12);
    } else {
      next =
          step == 1 ? static_cast<std::uint8_t>(d & 243) : static_cast<std::uint8_t>((d & 251) | 8);
    }
    out.push_back({'W', dataReg, next});
    d = next;
  }
}

void expectWord(std::vector<Access>& out, std::uint8_t& d, std::uint16_t word) {
  // A word is one control write, sixteen bits from bit 15 down at six accesses each, then one
  // control write: 1 + 96 + 1 = 98 accesses, the count the tests check.
  out.push_back({'W', controlReg, 213});
  for (int bit = 15; bit >= 0; --bit) expectBit(out, d, ((word >> bit) & 1) != 0);
  out.push_back({'W', controlReg, 212});
}

class SynthesizerTest : public ::testing::Test {
 protected:
  // Puts a value in the data register before recording starts.
  void preset(std::uint8_t data) {
    // The port is written directly, not through rec, so the preset is never recorded; the clear
    // drops what an earlier iteration left, since BitsFromEveryStartingLevel presets 512 times on
    // one fixture.
    port.writePort(dataReg, data);
    rec.accesses.clear();
  }
  std::vector<std::uint8_t> dataWrites() const {
    std::vector<std::uint8_t> out;
    for (const Access& a : rec.accesses) {
      if (a.kind == 'W' && a.address == dataReg) out.push_back(a.value);
    }
    return out;
  }
  // The data-line level of every bit shifted, taken from the first write of
  // each bit.
  std::vector<bool> shiftedBits() const {
    std::vector<bool> out;
    const std::vector<std::uint8_t> writes = dataWrites();
    // Each bit makes three data writes, so the first of each triple holds the bit's level at 0x04.
    for (std::size_t i = 0; i < writes.size(); i += 3) out.push_back((writes[i] & 0x04) != 0);
    return out;
  }

  // Declaration order builds port before rec and words, which refer to it; synth writes through
  // rec, so every access is logged.
  SimulatedPort port;
  RecordingPort rec{port};
  WordRecorder words{port};
  Synthesizer synth{rec, 888, 213, 212};
};

TEST_F(SynthesizerTest, ClockOneKeepsTheOtherLines) {
  preset(0xF1);
  synth.clockOne();
  const std::vector<Access> expected = {
      {'R', dataReg, 0xF1}, {'W', dataReg, 0xFD}, {'R', dataReg, 0xFD},
      {'W', dataReg, 0xF5}, {'R', dataReg, 0xF5}, {'W', dataReg, 0xFD},
  };
  EXPECT_EQ(rec.accesses, expected);
}

TEST_F(SynthesizerTest, ClockZeroKeepsTheModeLineHigh) {
  preset(0x0E);
  synth.clockZero();
  const std::vector<Access> expected = {
      {'R', dataReg, 0x0E}, {'W', dataReg, 0x0A}, {'R', dataReg, 0x0A},
      {'W', dataReg, 0x02}, {'R', dataReg, 0x02}, {'W', dataReg, 0x0A},
  };
  EXPECT_EQ(rec.accesses, expected);
  EXPECT_TRUE(port.modeLineHigh());
}

TEST_F(SynthesizerTest, BitsFromEveryStartingLevel) {
  // Whatever the data register holds, a bit leaves bits 0, 1 and 4..7 as
  // they were, the data line at the bit and the clock high.
  for (int start = 0; start < 256; ++start) {
    for (const bool one : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "start " << start << " bit " << one);
      preset(static_cast<std::uint8_t>(start));
      one ? synth.clockOne() : synth.clockZero();
      std::vector<Access> expected;
      auto d = static_cast<std::uint8_t>(start);
      expectBit(expected, d, one);
      EXPECT_EQ(rec.accesses, expected);
      // 0xF3 masks out 0x04 and 0x08, the two bits a bit drives; every other bit must come through
      // unchanged.
      EXPECT_EQ(port.dataRegister() & 0xF3, start & 0xF3);
      EXPECT_EQ(port.dataRegister() & 0x0C, one ? 0x0C : 0x08);
    }
  }
}

TEST_F(SynthesizerTest, ControlWordIsFramedAndMostSignificantBitFirst) {
  preset(0x00);
  synth.sendControlWord(0x3157);
  std::vector<Access> expected;
  std::uint8_t d = 0;
  expectWord(expected, d, 0x3157);
  EXPECT_EQ(rec.accesses.size(), 98u);
  EXPECT_EQ(rec.accesses, expected);
  EXPECT_EQ(words.words(), std::vector<std::uint16_t>{0x3157});
}

TEST_F(SynthesizerTest, ResetWords) {
  preset(0x00);
  synth.sendControlWord(Synthesizer::resetAll);
  EXPECT_EQ(rec.accesses.size(), 98u);
  EXPECT_EQ(rec.accesses.front(), (Access{'W', controlReg, 213}));
  EXPECT_EQ(rec.accesses.back(), (Access{'W', controlReg, 212}));
  EXPECT_EQ(shiftedBits(), std::vector<bool>(16, true));

  rec.accesses.clear();
  synth.sendControlWord(Synthesizer::resetRelease);
  EXPECT_EQ(rec.accesses.size(), 98u);
  EXPECT_EQ(rec.accesses.front(), (Access{'W', controlReg, 213}));
  EXPECT_EQ(rec.accesses.back(), (Access{'W', controlReg, 212}));
  std::vector<bool> bits(16, false);
  // 0xC000 has only bits 15 and 14 set, and these go out first.
  bits[0] = bits[1] = true;
  EXPECT_EQ(shiftedBits(), bits);

  EXPECT_EQ(Synthesizer::resetAll, 0xFFFF);
  EXPECT_EQ(Synthesizer::resetRelease, 0xC000);
  // Both words count as resets, and the last one seen is the release.
  EXPECT_EQ(port.synthesizer().resetWordCount(), 2u);
  EXPECT_EQ(port.synthesizer().lastResetWord(), 0xC000);
}

TEST_F(SynthesizerTest, LoadIsFourFramedWordsIn392Accesses) {
  // Mode line high and the unused bits set, as in RTTY with the key down.
  preset(0xF3);
  // 764761876.72576 truncates to 764761876 = 0x2D955714, which goes out most significant byte
  // first, each byte under its own command byte: 0x332D, 0x2295, 0x3157, 0x2014.
  synth.loadReceiveWord(764761876.72576);

  std::vector<Access> expected;
  std::uint8_t d = 0xF3;
  for (const std::uint16_t w : std::initializer_list<std::uint16_t>{0x332D, 0x2295, 0x3157, 0x2014})
    expectWord(expected, d, w);
  // Four words at 98 accesses each.
  ASSERT_EQ(expected.size(), 392u);
  EXPECT_EQ(rec.accesses, expected);

  int controlWrites = 0;
  int dataReads = 0;
  int dataWrites = 0;
  for (std::size_t i = 0; i < rec.accesses.size(); ++i) {
    const Access& a = rec.accesses[i];
    if (a.address == controlReg) {
      ASSERT_EQ(a.kind, 'W') << "control register read at " << i;
      ASSERT_TRUE(a.value == 213 || a.value == 212) << int{a.value};
      ++controlWrites;
    } else {
      ASSERT_EQ(a.address, dataReg) << i;
      if (a.kind == 'R') {
        ++dataReads;
      } else {
        ++dataWrites;
        // Exactly one read of the data register just before each write.
        ASSERT_GE(i, 1u);
        EXPECT_EQ(rec.accesses[i - 1], (Access{'R', dataReg, rec.accesses[i - 1].value})) << i;
        if (i >= 2) {
          EXPECT_NE(rec.accesses[i - 2].kind, 'R') << i;
        }
        // The preset's 0xF3 bits must hold in every write of the load, not only in the last.
        EXPECT_EQ(a.value & 0xF3, 0xF3) << i;
      }
    }
  }
  // Two control writes per word; 192 = 4 words × 16 bits × 3 read-modify-writes.
  EXPECT_EQ(controlWrites, 8);
  EXPECT_EQ(dataReads, 192);
  EXPECT_EQ(dataWrites, 192);
  EXPECT_TRUE(port.modeLineHigh());
  EXPECT_EQ(port.synthesizer().receiveRegister(), 764761876u);
}

TEST_F(SynthesizerTest, NoStatusAccessAndNoReadOfControlInALoad) {
  synth.loadTransmitWord(1210149985.32096);
  for (const Access& a : rec.accesses) {
    EXPECT_NE(a.address, statusReg);
    if (a.address == controlReg) {
      EXPECT_EQ(a.kind, 'W');
    }
  }
}

TEST_F(SynthesizerTest, WordsOfTheStartUpReceiveWord) {
  synth.loadReceiveWord(764761876.72576);
  EXPECT_EQ(words.words(), (std::vector<std::uint16_t>{0x332D, 0x2295, 0x3157, 0x2014}));
  words.clear();
  synth.loadTransmitWord(764761876.72576);
  // Transmit words carry the same value bytes under other command bytes, so both registers end
  // equal.
  EXPECT_EQ(words.words(), (std::vector<std::uint16_t>{0x372D, 0x2695, 0x3557, 0x2414}));
  EXPECT_EQ(port.synthesizer().receiveRegister(), 0x2D955714u);
  EXPECT_EQ(port.synthesizer().transmitRegister(), 0x2D955714u);
  EXPECT_EQ(port.synthesizer().framingErrors(), 0u);
}

TEST_F(SynthesizerTest, RepeatedBytesGoOutInTheirOwnWords) {
  // Repeated value bytes are never merged: each word still carries one byte.
  synth.loadReceiveWord(static_cast<double>(0x33333333u));
  EXPECT_EQ(words.words(), (std::vector<std::uint16_t>{0x3333, 0x2233, 0x3133, 0x2033}));
}

TEST_F(SynthesizerTest, LoadLeavesTheCallersWordAlone) {
  double word = 764761876.72576;
  synth.loadTransmitWord(word);
  EXPECT_EQ(word, 764761876.72576);
  synth.loadReceiveWord(word);
  EXPECT_EQ(word, 764761876.72576);
}

TEST_F(SynthesizerTest, ModelDecodesTheValueEachLoadSends) {
  // The transmit load of ~v between the receive loads checks that loading one register leaves the
  // other as it was.
  const std::uint32_t values[] = {0u,          1u,          0x80000000u, 0xFFFFFFFFu,
                                  0x12345678u, 0x7FFFFFFFu, 0x00FF00FFu, 764761876u};
  for (const std::uint32_t v : values) {
    SCOPED_TRACE(v);
    synth.loadReceiveWord(static_cast<double>(v));
    EXPECT_EQ(port.synthesizer().receiveRegister(), v);
    synth.loadTransmitWord(static_cast<double>(~v));
    EXPECT_EQ(port.synthesizer().transmitRegister(), ~v);
    EXPECT_EQ(port.synthesizer().receiveRegister(), v);
  }
  EXPECT_EQ(port.synthesizer().framingErrors(), 0u);
  EXPECT_EQ(port.synthesizer().resetWordCount(), 0u);
}

// Together the cases give the rule: the fraction is dropped, anything below one (negatives, -0.0,
// NaN, denormals) gives 0, and anything at or above 2^32 (infinity too) gives 0xFFFFFFFF.
TEST(RegisterValue, IntegerPartLimitedToThirtyTwoBits) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double word;
    std::uint32_t value;
  };
  const Case cases[] = {
      {764761876.72576, 764761876u},
      {762356695.04, 762356695u},
      {0.999, 0u},
      {0.0, 0u},
      {-0.0, 0u},
      {-1.0, 0u},
      {-0.5, 0u},
      {-411028370.22720003, 0u},
      {4294967295.0, 4294967295u},
      {4294967294.999, 4294967294u},
      {4295139093.6918, 4294967295u},
      {4294967296.0, 0xFFFFFFFFu},  // 2^32
      {1e300, 0xFFFFFFFFu},
      {inf, 0xFFFFFFFFu},
      {-inf, 0u},
      {std::numeric_limits<double>::quiet_NaN(), 0u},
      {std::numeric_limits<double>::denorm_min(), 0u},
      {2147483648.0, 0x80000000u},
      {2147483647.9999998, 0x7FFFFFFFu},
      {1.0, 1u},
      {1210149985.32096, 1210149985u},
      {1210135382.4321537, 1210135382u},
  };
  for (const Case& c : cases) {
    // Seventeen significant digits tell a failing case apart from its neighbours, such as
    // 4294967294.999 from 4294967295.0.
    SCOPED_TRACE(::testing::Message() << std::setprecision(17) << c.word);
    EXPECT_EQ(registerValue(c.word), c.value);
  }
}

TEST(RegisterValue, NegativeWordSendsZeroDataBitsAfterTheCommands) {
  SimulatedPort port;
  WordRecorder words(port);
  Synthesizer synth(port, 888, 213, 212);
  // The negative word becomes 0, so only the command bytes remain in the four words; the word
  // above 2^32 saturates to all ones.
  synth.loadReceiveWord(-411028370.22720003);
  EXPECT_EQ(words.words(), (std::vector<std::uint16_t>{0x3300, 0x2200, 0x3100, 0x2000}));
  synth.loadReceiveWord(4295139093.6918);
  EXPECT_EQ(port.synthesizer().receiveRegister(), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace zarrikon
