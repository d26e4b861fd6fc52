/*
 * Closes each framed word that dataLinesChanged() shifted in: a word of exactly 16 bits loads one
 * byte of the receive or transmit register, and any other word counts as a reset word.
 */
#include "SynthesizerModel.h"

#include "LineMap.h"

namespace zarrikon {

void SynthesizerModel::frameLineChanged(bool framed) {
  if (framed && !framed_) {
    shift_ = 0;
    bits_ = 0;
  } else if (!framed && framed_) {
    if (bits_ == 16) {
      apply(static_cast<std::uint16_t>(shift_ & 0xFFFFU));
    } else {
      // Any other bit count, 0 or 17 alike, drops the word and counts only an error.
      ++framingErrors_;
    }
  }
  framed_ = framed;
}

std::optional<SynthesizerModel::Register> SynthesizerModel::registerOf(std::uint16_t word) {
  const unsigned command = word >> 8U;
  const unsigned high = command >> 4U;
  const unsigned low = command & 0x0FU;
  if ((high != 3 && high != 2) || low > 7) return std::nullopt;
  return low <= 3 ? Register::receive : Register::transmit;
}

void SynthesizerModel::apply(std::uint16_t word) {
  ++words_;
  const auto byte = static_cast<std::uint32_t>(word & 0xFFU);
  if (const auto target = registerOf(word)) {
    std::uint32_t& value = *target == Register::receive ? receive_ : transmit_;
    // The command's low two bits pick the byte: word 0x2512 has command 0x25, so transmit, shift
    // 8, and 0x12 lands in bits 8 to 15.
    const unsigned shift = 8U * ((static_cast<unsigned>(word) >> 8U) & 3U);
    value = (value & ~(0xFFU << shift)) | (byte << shift);
  } else {
    ++resetWords_;
    lastResetWord_ = word;
  }
  if (listener_) listener_(word);
}

}  // namespace zarrikon
