#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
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
//
// It also notes what each register's last load was for: the tuning the word
// was computed with, which it asks of its tuning source at the load, and
// whether a receive load came while the mode line was high (the RTTY shift,
// which carries no offset). From that it gives the frequency a register
// tunes.
class LinkTap final : public Port {
 public:
  using Register = SynthesizerModel::Register;

  LinkTap(Port& inner, std::int16_t portBase)
      : inner_(inner), base_(static_cast<std::uint16_t>(portBase)) {
    decoder_.setWordListener([this](std::uint16_t word) { wordDecoded(word); });
  }
  LinkTap(const LinkTap&) = delete;
  LinkTap& operator=(const LinkTap&) = delete;

  std::uint8_t readPort(std::uint16_t address) override { return inner_.readPort(address); }
  void flush() override { inner_.flush(); }
  void writePort(std::uint16_t address, std::uint8_t value) override {
    inner_.writePort(address, value);
    const auto offset = static_cast<std::uint16_t>(address - base_);
    if (offset == lines::dataOffset) data_ = value;
    const std::uint64_t errors = decoder_.framingErrors();
    decoder_.registerWritten(offset, value);
    if (decoder_.framingErrors() != errors) shownChanges_.fetch_add(1, std::memory_order_relaxed);
  }

  // What was sent: the registers, the word counts, the framing errors.
  const SynthesizerModel& synthesizer() const { return decoder_; }
  // The mode line as last written (data register bit 1).
  bool modeLineHigh() const { return (data_ & lines::modeLine) != 0; }

  // The tuning words are computed with: tuning-word units per Hz, and the
  // offset in kHz that a receive word adds.
  struct Tuning {
    double scale = 0;
    std::int16_t ifOffset = 0;
  };
  // Asked, inside the access that completes a load, what the tuning is.
  void setTuningSource(std::function<Tuning()> source) { tuningSource_ = std::move(source); }

  // What a register was last loaded for.
  struct LoadedFor {
    bool loaded = false;
    Tuning tuning;
    bool shift = false;  // a receive load while the mode line was high
    bool operator==(const LoadedFor& other) const {
      return loaded == other.loaded && tuning.scale == other.tuning.scale &&
             tuning.ifOffset == other.tuning.ifOffset && shift == other.shift;
    }
  };
  const LoadedFor& loadedFor(Register r) const { return loaded_[indexOf(r)]; }
  // The frequency in kHz that the register's word tunes, as it was loaded:
  // word / scale Hz, less the offset for a receive word that is no shift.
  // Nothing before a load with a known tuning.
  std::optional<double> loadedKHz(Register r) const {
    const LoadedFor& loaded = loadedFor(r);
    if (!loaded.loaded || loaded.tuning.scale <= 0) return std::nullopt;
    const std::uint32_t word =
        r == Register::receive ? decoder_.receiveRegister() : decoder_.transmitRegister();
    double kHz = static_cast<double>(word) / loaded.tuning.scale / 1000.0;
    if (r == Register::receive && !loaded.shift) kHz -= static_cast<double>(loaded.tuning.ifOffset);
    return kHz;
  }

  // What a viewer shows, taken at once: the registers and counts sent, and
  // what each register was loaded for and tunes, receive first.
  struct Snapshot {
    std::array<std::uint32_t, 2> registers{};
    std::array<LoadedFor, 2> loaded{};
    std::array<std::optional<double>, 2> kHz{};
    std::uint64_t wordCount = 0;
    std::uint64_t framingErrors = 0;
  };
  Snapshot snapshot() const {
    Snapshot s;
    s.registers = {decoder_.receiveRegister(), decoder_.transmitRegister()};
    s.loaded = loaded_;
    s.kHz = {loadedKHz(Register::receive), loadedKHz(Register::transmit)};
    s.wordCount = decoder_.wordCount();
    s.framingErrors = decoder_.framingErrors();
    return s;
  }
  // A register's place in the arrays above: receive 0, transmit 1.
  static constexpr std::size_t indexOf(Register r) { return r == Register::receive ? 0 : 1; }

  // For another thread, without the lock the accesses run under: how often
  // what a viewer shows has moved (a register's word or what it was loaded
  // for, a framing error), and the words decoded so far. Whoever wakes a
  // viewer compares them with what it last passed on.
  std::uint64_t shownChanges() const { return shownChanges_.load(std::memory_order_relaxed); }
  std::uint64_t wordsDecoded() const { return words_.load(std::memory_order_relaxed); }
  // Whether someone watches a viewer's word count now: only then is a tick
  // that moved nothing but the count worth waking it for. From any thread.
  void setCountsShown(bool shown) { countsShown_.store(shown, std::memory_order_relaxed); }
  bool countsShown() const { return countsShown_.load(std::memory_order_relaxed); }

 private:
  void wordDecoded(std::uint16_t word) {
    words_.fetch_add(1, std::memory_order_relaxed);
    const auto target = SynthesizerModel::registerOf(word);
    if (!target) return;
    const std::size_t i = indexOf(*target);
    LoadedFor now;
    now.loaded = true;
    now.tuning = tuningSource_ ? tuningSource_() : Tuning{};
    now.shift = *target == Register::receive && modeLineHigh();
    const std::uint32_t value = decoder_.registerValue(*target);
    if (!(now == loaded_[i]) || value != shownWord_[i]) {
      shownChanges_.fetch_add(1, std::memory_order_relaxed);
    }
    loaded_[i] = now;
    shownWord_[i] = value;
  }

  Port& inner_;
  std::uint16_t base_;
  std::uint8_t data_ = 0;
  SynthesizerModel decoder_;
  std::function<Tuning()> tuningSource_;
  std::array<LoadedFor, 2> loaded_{};
  std::array<std::uint32_t, 2> shownWord_{};
  std::atomic<std::uint64_t> shownChanges_{0};
  std::atomic<std::uint64_t> words_{0};
  std::atomic<bool> countsShown_{false};
};

}  // namespace zarrikon
