#pragma once

#include <cstdint>
#include <utility>

#include "port/LineMap.h"
#include "port/Port.h"
#include "port/SynthesizerModel.h"

namespace zarrikon {

// A decorator that watches the link on its way to any port: every access goes
// through to the inner port unchanged and in order, and each write is decoded
// as the synthesizer on the lines would decode it. So with a real port it
// knows what the synthesizer was sent, and with the simulated one what it
// holds. It never adds, drops or changes an access.
class LinkTap final : public Port {
 public:
  LinkTap(Port& inner, std::int16_t portBase)
      : inner_(inner), base_(static_cast<std::uint16_t>(portBase)) {}

  std::uint8_t readPort(std::uint16_t address) override { return inner_.readPort(address); }
  void writePort(std::uint16_t address, std::uint8_t value) override {
    inner_.writePort(address, value);
    const auto offset = static_cast<std::uint16_t>(address - base_);
    if (offset == lines::dataOffset) data_ = value;
    decoder_.registerWritten(offset, value);
  }

  // What was sent: the registers, the word counts, the framing errors.
  const SynthesizerModel& synthesizer() const { return decoder_; }
  // Told of every decoded word, inside the access that completed it.
  void setWordListener(SynthesizerModel::WordListener listener) {
    decoder_.setWordListener(std::move(listener));
  }
  // The mode line as last written (data register bit 1).
  bool modeLineHigh() const { return (data_ & lines::modeLine) != 0; }

 private:
  Port& inner_;
  std::uint16_t base_;
  std::uint8_t data_ = 0;
  SynthesizerModel decoder_;
};

}  // namespace zarrikon
