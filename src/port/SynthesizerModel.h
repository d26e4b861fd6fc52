#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "port/LineMap.h"

namespace zarrikon {

// A model of the frequency synthesizer as it sits on the port's lines. It
// decodes what the lines carry, not what the program meant: a word starts
// when the frame bit of the control register is set (the port drives that
// pin inverted, so the pin itself falls), a bit is taken from the data line
// at each falling edge of the clock line while framed, and the word ends
// when the frame bit is cleared. Only a word of exactly 16 bits is applied.
class SynthesizerModel {
 public:
  enum class Register { receive, transmit };

  // Told of every applied 16-bit word, in order. Tests use it to see the loads.
  using WordListener = std::function<void(std::uint16_t word)>;

  // Feed the model one write to the port, by its register's offset from the
  // base address (lines::dataOffset...): what the lines then carry. Every
  // backend that watches the lines decodes them through here. Inline: it is
  // called on nearly every access.
  void registerWritten(std::uint16_t offset, std::uint8_t value) {
    if (offset == lines::dataOffset) {
      dataLinesChanged(value);
    } else if (offset == lines::controlOffset) {
      frameLineChanged((value & lines::frameLine) != 0);
    }
  }

  // The new levels of the lines, one register at a time.
  void dataLinesChanged(std::uint8_t dataRegister) {
    const bool clockHigh = (dataRegister & lines::clockLine) != 0;
    if (clockHigh_ && !clockHigh && framed_) {
      shift_ = (shift_ << 1) | ((dataRegister & lines::dataLine) != 0 ? 1U : 0U);
      ++bits_;
    }
    clockHigh_ = clockHigh;
  }
  void frameLineChanged(bool framed);

  std::uint32_t receiveRegister() const { return receive_; }
  std::uint32_t transmitRegister() const { return transmit_; }
  std::uint32_t registerValue(Register r) const {
    return r == Register::receive ? receive_ : transmit_;
  }
  std::uint64_t wordCount() const { return words_; }
  std::uint64_t framingErrors() const { return framingErrors_; }
  std::uint64_t resetWordCount() const { return resetWords_; }
  // The last word that was not a register byte (0xFFFF and 0xC000 in use);
  // 0 until one arrives.
  std::uint16_t lastResetWord() const { return lastResetWord_; }
  bool framed() const { return framed_; }

  void setWordListener(WordListener listener) { listener_ = std::move(listener); }

  // The register a word loads a byte of, or nothing for any other word (a
  // reset word): command bytes 0x20..0x23 and 0x30..0x33 go to the receive
  // register, 0x24..0x27 and 0x34..0x37 to the transmit register.
  static std::optional<Register> registerOf(std::uint16_t word);

 private:
  void apply(std::uint16_t word);

  std::uint32_t receive_ = 0;
  std::uint32_t transmit_ = 0;
  std::uint64_t words_ = 0;
  std::uint64_t framingErrors_ = 0;
  std::uint64_t resetWords_ = 0;
  std::uint16_t lastResetWord_ = 0;

  bool framed_ = false;
  bool clockHigh_ = false;
  std::uint32_t shift_ = 0;
  int bits_ = 0;
  WordListener listener_;
};

}  // namespace zarrikon
