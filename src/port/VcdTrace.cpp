#include "VcdTrace.h"

#include <algorithm>
#include <charconv>

#include "LineMap.h"

namespace zarrikon {
namespace {

// The signals in the order of the pins, with their identifier codes.
struct Signal {
  char code;
  const char* name;
};
constexpr Signal signals[] = {
    {'!', "pin1_frame"}, {'"', "pin3_mode"}, {'#', "pin4_data"},
    {'$', "pin5_clock"}, {'%', "pin10_key"},
};

void appendNumber(std::string& out, std::uint64_t n) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

std::string VcdTrace::header(std::uint64_t firstNanoseconds) const {
  // One line: the trace file counts and keeps whole lines, one per access,
  // and the format only asks for white space between its words.
  std::string text =
      "$comment ZARRIKON port trace: the transceiver's pins on the parallel port's connector,"
      " each at its level on the pin (pin 1 is low during a word). One record per port access,"
      " one line each; x until an access shows the pin's level. ";
  if (timing_ == Timing::step) {
    text +=
        "Simulated transceiver: a fixed step of 1 us per port access; the time counts accesses,"
        " it is not the time of day.";
  } else {
    text += hardware_;
    text += ": the monotonic clock's time of each access, from the first at ";
    appendNumber(text, firstNanoseconds);
    text += " ns.";
  }
  text += " $end $timescale ";
  text += timing_ == Timing::step ? "1 us" : "1 ns";
  text += " $end $scope module parport $end";
  for (const Signal& s : signals) {
    text += " $var wire 1 ";
    text += s.code;
    text += ' ';
    text += s.name;
    text += " $end";
  }
  text += " $upscope $end $enddefinitions $end ";
  return text;
}

void VcdTrace::level(Pin pin, bool high) {
  const char value = high ? '1' : '0';
  if (levels_[pin] == value) return;
  levels_[pin] = value;
  out_ += ' ';
  out_ += value;
  out_ += signals[pin].code;
}

std::string_view VcdTrace::record(bool write, std::uint16_t address, std::uint8_t value,
                                  std::uint64_t nanoseconds) {
  out_.clear();
  std::uint64_t time = 0;
  const bool first = !started_;
  if (first) {
    started_ = true;
    start_ = nanoseconds;
    out_ = header(nanoseconds);
  } else if (timing_ == Timing::step) {
    time = last_ + 1;
  } else {
    // A clock that did not move still gives the access a later time: a
    // record at the time of the last one would hide a level in between.
    time = std::max(nanoseconds - std::min(nanoseconds, start_), last_ + 1);
  }
  last_ = time;
  out_ += '#';
  appendNumber(out_, time);
  const std::size_t changesFrom = out_.size();

  if (address == lines::dataAddress(base_)) {
    // A read shows the levels as much as a write sets them.
    level(mode, (value & lines::modeLine) != 0);
    level(data, (value & lines::dataLine) != 0);
    level(clock, (value & lines::clockLine) != 0);
  } else if (address == lines::statusAddress(base_) && !write) {
    level(key, (value & lines::keyLine) != 0);
  } else if (address == lines::controlAddress(base_) && write) {
    // The port drives pin 1 inverted.
    level(frame, (value & lines::frameLine) == 0);
  }

  if (first) {
    // The first record states every pin, those still unknown as x.
    out_.resize(changesFrom);
    for (int pin = 0; pin < pinCount; ++pin) {
      out_ += ' ';
      out_ += levels_[pin];
      out_ += signals[pin].code;
    }
  }
  return out_;
}

}  // namespace zarrikon
