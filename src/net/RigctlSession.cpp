#include "net/RigctlSession.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/FrequencyText.h"
#include "core/RadioState.h"

namespace zarrikon::rigctl {

namespace {

enum class Op {
  getFreq,
  setFreq,
  getSplitFreq,
  setSplitFreq,
  getMode,
  setMode,
  getSplitVfo,
  setSplitVfo,
  getVfo,
  setVfo,
  getPtt,
  setPtt,
  dumpState,
  checkVfo,
  getPowerStatus,
  getInfo,
  getLockMode,
  quit,
};

struct Command {
  char letter;  // 0: only the long name
  std::string_view name;
  Op op;
  std::size_t minArgs;
  std::size_t maxArgs;
};

constexpr Command commands[] = {
    {'f', "get_freq", Op::getFreq, 0, 0},
    {'F', "set_freq", Op::setFreq, 1, 1},
    {'i', "get_split_freq", Op::getSplitFreq, 0, 0},
    {'I', "set_split_freq", Op::setSplitFreq, 1, 1},
    {'m', "get_mode", Op::getMode, 0, 0},
    // The passband may be left out: this radio has no filter to set.
    {'M', "set_mode", Op::setMode, 1, 2},
    {'s', "get_split_vfo", Op::getSplitVfo, 0, 0},
    {'S', "set_split_vfo", Op::setSplitVfo, 2, 2},
    {'v', "get_vfo", Op::getVfo, 0, 0},
    {'V', "set_vfo", Op::setVfo, 1, 1},
    {'t', "get_ptt", Op::getPtt, 0, 0},
    {'T', "set_ptt", Op::setPtt, 1, 1},
    {0, "dump_state", Op::dumpState, 0, 0},
    {0, "chk_vfo", Op::checkVfo, 0, 0},
    {0, "get_powerstat", Op::getPowerStatus, 0, 0},
    {'_', "get_info", Op::getInfo, 0, 0},
    // hamlib's rigctl asks before each set_mode and skips it unless unlocked.
    {0, "get_lock_mode", Op::getLockMode, 0, 0},
    {'q', "quit", Op::quit, 0, 0},
    {'Q', "quit", Op::quit, 0, 0},
};

const Command* findCommand(std::string_view word) {
  if (word.size() > 1 && word.front() == '\\') {
    word.remove_prefix(1);
    for (const Command& c : commands) {
      if (c.name == word) return &c;
    }
    return nullptr;
  }
  if (word.size() != 1) return nullptr;
  for (const Command& c : commands) {
    if (c.letter != 0 && c.letter == word.front()) return &c;
  }
  return nullptr;
}

std::vector<std::string_view> splitBlanks(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// One value of an answer: "Key: value" in the extended form, the value alone
// otherwise; a record without a key is sent as it is in both.
struct Record {
  std::string_view key;
  std::string value;
};

struct Outcome {
  int status = statusOk;
  std::vector<Record> records;
  bool close = false;
};

Outcome failed(int status) { return {status, {}, false}; }

// The VFO tokens hamlib's clients send; Main and Sub are its other names for
// the two, and RX and TX name them by what they do here.
enum class Vfo { receiver, transmitter, current, unknown };
Vfo vfoOf(std::string_view token) {
  if (token == "VFOA" || token == "Main" || token == "RX") return Vfo::receiver;
  if (token == "VFOB" || token == "Sub" || token == "TX") return Vfo::transmitter;
  if (token == "currVFO") return Vfo::current;
  return Vfo::unknown;
}

std::string fixed6(double hertz) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, hertz, std::chars_format::fixed, 6);
  return {buffer, result.ptr};
}

// A range line of the state dump: start and end in Hz, modes, low and high
// power in mW (-1: not known to this program), VFOs, antennas.
std::string rangeLine(double startKHz, double endKHz) {
  return fixed6(startKHz * 1000.0) + " " + fixed6(endKHz * 1000.0) + " 0x12 -1 -1 0x3 0x0";
}

// What hamlib's NET rigctl client reads to open the rig (protocol version 1):
// numeric lines in a fixed order, then key=value lines up to "done". Modes
// are hamlib's bits CW 0x2 and RTTY 0x10; VFOs are VFOA 0x1 and VFOB 0x2.
std::vector<Record> stateDump(const std::string& info) {
  std::vector<Record> lines;
  const auto add = [&lines](std::string text) { lines.push_back({{}, std::move(text)}); };
  add("1");                        // protocol version
  add("2");                        // model: NET rigctl
  add("0");                        // ITU region: not stated
  add(rangeLine(400.0, 30000.0));  // receive
  add("0 0 0 0 0 0 0");
  // Transmit: the five bands; the transmitter takes no other frequency.
  add(rangeLine(18068.0, 18168.0));
  add(rangeLine(14000.0, 14350.0));
  add(rangeLine(10100.0, 10150.0));
  add(rangeLine(7000.0, 7300.0));
  add(rangeLine(3500.0, 4000.0));
  add("0 0 0 0 0 0 0");
  add("0x12 1");  // tuning step: 1 Hz in CW and RTTY
  add("0 0");
  add("0 0");                              // filters: none that the program sets
  add("0");                                // max RIT
  add("0");                                // max XIT
  add("0");                                // max IF shift
  add("0");                                // announces
  add("0");                                // preamps
  add("0");                                // attenuators
  for (int i = 0; i < 6; ++i) add("0x0");  // functions, levels, parameters
  add("vfo_ops=0x0");
  add("ptt_type=0x1");  // read from the rig (get_ptt)
  add("targetable_vfo=0x0");
  add("has_set_vfo=1");
  add("has_get_vfo=1");
  add("has_set_freq=1");
  add("has_get_freq=1");
  add("has_set_conf=0");
  add("has_get_conf=0");
  add("has_power2mW=0");
  add("has_mW2power=0");
  add("rig_model=2");
  add("rigctld_version=" + info);
  add("done");
  return lines;
}

std::string formatReply(const Outcome& outcome, std::string_view name,
                        const std::vector<std::string_view>& args, char separator) {
  std::string text;
  if (separator == 0) {
    if (outcome.status != statusOk || outcome.records.empty()) {
      return "RPRT " + std::to_string(outcome.status) + "\n";
    }
    for (const Record& r : outcome.records) {
      text += r.value;
      text += '\n';
    }
    return text;
  }
  // Extended: the command and its arguments, the values with their keys,
  // then RPRT; records end with the separator, the whole with a line feed.
  if (!name.empty()) {
    text += name;
    text += ':';
    for (std::string_view a : args) {
      text += ' ';
      text += a;
    }
    text += separator;
  }
  if (outcome.status == statusOk) {
    for (const Record& r : outcome.records) {
      if (!r.key.empty()) {
        text += r.key;
        text += ": ";
      }
      text += r.value;
      text += separator;
    }
  }
  text += "RPRT " + std::to_string(outcome.status);
  text += '\n';
  return text;
}

bool isExtendedMark(char c) { return c == '+' || c == ';' || c == '|' || c == ','; }

}  // namespace

std::optional<std::string> fieldTextOfHertz(std::string_view hertz) {
  const auto value = strictNumber(hertz);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  // Adding 0.0 turns a rounded -0 into 0, so that no field reads "-0".
  return plainText(std::round(*value) / 1000.0 + 0.0);
}

std::string hertzText(double kHz) {
  const double hertz = std::nearbyint(kHz * 1000.0) + 0.0;
  // Room for the largest finite double in fixed notation.
  char buffer[std::numeric_limits<double>::max_exponent10 + 8];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, hertz, std::chars_format::fixed, 0);
  return {buffer, result.ptr};
}

Reply Session::handle(std::string_view line) {
  std::vector<std::string_view> words = splitBlanks(line);
  if (words.empty()) return {};

  char separator = 0;
  if (isExtendedMark(words.front().front())) {
    separator = words.front().front() == '+' ? '\n' : words.front().front();
    words.front().remove_prefix(1);
    if (words.front().empty()) words.erase(words.begin());
    if (words.empty()) return {"RPRT " + std::to_string(notImplemented) + "\n", false};
  }

  const Command* command = findCommand(words.front());
  const std::vector<std::string_view> args(words.begin() + 1, words.end());
  if (command == nullptr) {
    return {formatReply(failed(notImplemented), {}, args, separator), false};
  }
  Outcome outcome;
  if (args.size() < command->minArgs || args.size() > command->maxArgs) {
    outcome = failed(invalidArgument);
  } else {
    TuningCore& core = rig_.core();
    const auto frequencyAnswer = [&outcome](std::string_view key, std::optional<double> kHz) {
      if (!kHz) {
        outcome = failed(notAvailable);
        return;
      }
      outcome.records.push_back({key, hertzText(*kHz)});
    };
    const auto commitOutcome = [](bool accepted) {
      return accepted ? Outcome{} : failed(invalidArgument);
    };
    switch (command->op) {
      case Op::getFreq:
        frequencyAnswer("Frequency", transmitterSelected_ ? rig_.transmitKHz() : rig_.receiveKHz());
        break;
      case Op::setFreq: {
        const auto text = fieldTextOfHertz(args[0]);
        if (!text) {
          outcome = failed(invalidArgument);
        } else if (transmitterSelected_) {
          outcome = commitOutcome(core.commitTransmit(*text));
        } else if (rig_.splitOn()) {
          outcome = commitOutcome(core.commitReceive(*text));
        } else {
          outcome = commitOutcome(core.commitBoth(*text));
        }
        break;
      }
      case Op::getSplitFreq:
        frequencyAnswer("TX Frequency", rig_.transmitKHz());
        break;
      case Op::setSplitFreq: {
        const auto text = fieldTextOfHertz(args[0]);
        outcome = text ? commitOutcome(core.commitTransmit(*text)) : failed(invalidArgument);
        break;
      }
      case Op::getMode:
        outcome.records.push_back({"Mode", core.state().mode == modeCw ? "CW" : "RTTY"});
        outcome.records.push_back({"Passband", "0"});
        break;
      case Op::setMode: {
        std::int64_t passband = 0;
        if (args.size() == 2) {
          const auto [end, error] =
              std::from_chars(args[1].data(), args[1].data() + args[1].size(), passband);
          if (error != std::errc{} || end != args[1].data() + args[1].size()) {
            outcome = failed(invalidArgument);
            break;
          }
        }
        if (args[0] == "CW") {
          core.setMode(TuningCore::Mode::cw);
        } else if (args[0] == "RTTY") {
          core.setMode(TuningCore::Mode::rtty);
        } else {
          outcome = failed(invalidArgument);
        }
        break;
      }
      case Op::getSplitVfo: {
        const bool on = rig_.splitOn();
        outcome.records.push_back({"Split", on ? "1" : "0"});
        outcome.records.push_back({"TX VFO", on ? "VFOB" : "VFOA"});
        break;
      }
      case Op::setSplitVfo: {
        const Vfo vfo = vfoOf(args[1]);
        if (args[0] == "1" && vfo == Vfo::transmitter) {
          rig_.setSplitFlag(true);
        } else if (args[0] == "0" && vfo != Vfo::unknown) {
          rig_.setSplitFlag(false);
          core.copyReceiveToTransmit();
        } else {
          outcome = failed(invalidArgument);
        }
        break;
      }
      case Op::getVfo:
        outcome.records.push_back({"VFO", transmitterSelected_ ? "VFOB" : "VFOA"});
        break;
      case Op::setVfo:
        switch (vfoOf(args[0])) {
          case Vfo::receiver:
            transmitterSelected_ = false;
            break;
          case Vfo::transmitter:
            transmitterSelected_ = true;
            break;
          case Vfo::current:
            break;
          case Vfo::unknown:
            outcome = failed(invalidArgument);
            break;
        }
        break;
      case Op::getPtt:
        outcome.records.push_back({"PTT", core.keyDown().value_or(false) ? "1" : "0"});
        break;
      case Op::setPtt:
        outcome = failed(notAvailable);
        break;
      case Op::dumpState:
        outcome.records = stateDump(rig_.info());
        break;
      case Op::checkVfo:
        outcome.records.push_back({"ChkVFO", "0"});
        break;
      case Op::getPowerStatus:
        outcome.records.push_back({"Power Status", "1"});
        break;
      case Op::getInfo:
        outcome.records.push_back({"Info", rig_.info()});
        break;
      case Op::getLockMode:
        outcome.records.push_back({"Locked", "0"});
        break;
      case Op::quit:
        outcome.close = true;
        break;
    }
  }
  return {formatReply(outcome, command->name, args, separator), outcome.close};
}

}  // namespace zarrikon::rigctl
