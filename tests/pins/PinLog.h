#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zarrikon::testing {

// What reached a fake device's pins: one state of all its output pins per
// change the device made, in order. It can be written as a Value Change Dump
// with one signal per pin, named as the hardware names it ("gpio17", "D0"),
// one microsecond per state, for sigrok-cli to decode.
class PinLog {
 public:
  explicit PinLog(std::vector<std::string> names)
      : names_(std::move(names)), levels_(names_.size(), 'x') {}

  // The pins after one change of the device; a pin not given keeps its level.
  void state(const std::vector<std::pair<std::size_t, bool>>& pins) {
    std::string changes;
    for (const auto& [pin, high] : pins) {
      const char level = high ? '1' : '0';
      if (levels_[pin] == level) continue;
      levels_[pin] = level;
      changes += ' ';
      changes += level;
      changes += code(pin);
    }
    ++states_;
    if (!changes.empty()) records_.push_back("#" + std::to_string(states_) + changes);
  }

  std::size_t states() const { return states_; }
  char level(std::size_t pin) const { return levels_[pin]; }

  // The dump; false when the file cannot be written.
  bool write(const std::string& path) const {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    std::fputs("$timescale 1 us $end $scope module pins $end\n", file);
    for (std::size_t pin = 0; pin < names_.size(); ++pin) {
      std::fprintf(file, "$var wire 1 %c %s $end\n", code(pin), names_[pin].c_str());
    }
    std::fputs("$upscope $end $enddefinitions $end\n#0", file);
    for (std::size_t pin = 0; pin < names_.size(); ++pin) std::fprintf(file, " x%c", code(pin));
    std::fputc('\n', file);
    for (const std::string& record : records_) std::fprintf(file, "%s\n", record.c_str());
    std::fprintf(file, "#%zu\n", states_ + 1);
    return std::fclose(file) == 0;
  }

 private:
  static char code(std::size_t pin) { return static_cast<char>('!' + pin); }

  std::vector<std::string> names_;
  std::vector<char> levels_;
  std::vector<std::string> records_;
  std::size_t states_ = 0;
};

// The 16-bit words on three pins of a log's states, as the synthesizer takes
// them: while frame is low, a bit at each falling edge of the clock, most
// significant first; a word ends when frame goes high again.
class WordDecoder {
 public:
  void state(bool frame, bool data, bool clock) {
    if (!frame && frameHigh_) {
      bits_ = 0;
      word_ = 0;
    }
    if (!frame && clockHigh_ && !clock) {
      word_ = static_cast<std::uint16_t>((word_ << 1) | (data ? 1 : 0));
      ++bits_;
    }
    if (frame && !frameHigh_ && bits_ > 0) {
      words.push_back(bits_ == 16 ? word_ : 0xDEAD);  // a short word shows as 0xDEAD
    }
    frameHigh_ = frame;
    clockHigh_ = clock;
  }
  std::vector<std::uint16_t> words;

 private:
  bool frameHigh_ = true;
  bool clockHigh_ = false;
  int bits_ = 0;
  std::uint16_t word_ = 0;
};

}  // namespace zarrikon::testing
