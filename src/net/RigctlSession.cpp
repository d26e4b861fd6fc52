#include "net/RigctlSession.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Bands.h"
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
  vfoOperation,
  getTuningStep,
  setTuningStep,
  getInfo,
  getPowerStatus,
  dumpState,
  checkVfo,
  getVfoInfo,
  setLockMode,
  getLockMode,
  setSeparator,
  getSeparator,
  setVfoOption,
  dumpCaps,
  getRigInfo,
  sendMorse,
  stopMorse,
  waitMorse,
  setLevel,
  // Memory channels.
  setMemory,
  getMemory,
  quit,
  // RIT and XIT.
  setRit,
  getRit,
  setXit,
  getXit,
  setFunc,
  getFunc,
};

// How an answer is framed, after the flags of rigctld's command table.
enum Framing : unsigned {
  // rigctld's ARG_OUT: the values are the whole plain answer. Without it a
  // status line follows the values in every form, as after a set.
  valuesAnswer = 1U << 0,
  // Each value ends with a line feed whatever the separator: these rigctld
  // prints with a line feed where the others print the separator.
  lineEnds = 1U << 1,
  // No header in the extended form: rigctld answers chk_vfo without one and
  // quit before it prints one.
  noHeader = 1U << 2,
  // No status line after a success in any form: clients read exactly one
  // line for chk_vfo.
  noStatus = 1U << 3,
  // The connection ends after the answer.
  closes = 1U << 4,
  // With the VFO option on, a VFO comes before the arguments: rigctld's
  // commands without ARG_NOVFO.
  takesVfo = 1U << 5,
  // The one argument is the rest of the line (send_morse's text).
  wholeLine = 1U << 6,
};

// One row of the command table: the letter (0: the long name only), the long
// name, the argument names (the first `required` of them must be there), the
// keys of the values in the extended form, and the framing.
struct Row {
  char letter;
  std::string_view name;
  Op op;
  std::array<std::string_view, 2> args;
  std::size_t required;
  std::array<std::string_view, 5> keys;
  unsigned framing;
};

constexpr Row table[] = {
    {'F', "set_freq", Op::setFreq, {"Frequency"}, 1, {}, takesVfo},
    {'f', "get_freq", Op::getFreq, {}, 0, {"Frequency"}, valuesAnswer | takesVfo},
    {'I', "set_split_freq", Op::setSplitFreq, {"TX Frequency"}, 1, {}, takesVfo},
    {'i', "get_split_freq", Op::getSplitFreq, {}, 0, {"TX Frequency"}, valuesAnswer | takesVfo},
    // The passband may be left out: this radio has no filter to set.
    {'M', "set_mode", Op::setMode, {"Mode", "Passband"}, 1, {}, takesVfo},
    {'m', "get_mode", Op::getMode, {}, 0, {"Mode", "Passband"}, valuesAnswer | takesVfo},
    {'S', "set_split_vfo", Op::setSplitVfo, {"Split", "TX VFO"}, 2, {}, takesVfo},
    {'s', "get_split_vfo", Op::getSplitVfo, {}, 0, {"Split", "TX VFO"}, valuesAnswer | takesVfo},
    {'V', "set_vfo", Op::setVfo, {"VFO"}, 1, {}, 0},
    {'v', "get_vfo", Op::getVfo, {}, 0, {"VFO"}, valuesAnswer},
    {'T', "set_ptt", Op::setPtt, {"PTT"}, 1, {}, takesVfo},
    {'t', "get_ptt", Op::getPtt, {}, 0, {"PTT"}, valuesAnswer | takesVfo},
    {'G', "vfo_op", Op::vfoOperation, {"Mem/VFO Op"}, 1, {}, takesVfo},
    {'N', "set_ts", Op::setTuningStep, {"Tuning Step"}, 1, {}, takesVfo},
    {'n', "get_ts", Op::getTuningStep, {}, 0, {"Tuning Step"}, valuesAnswer | takesVfo},
    // No level can be set here; "L ?" lists none.
    {'L', "set_level", Op::setLevel, {"Level", "Level Value"}, 1, {}, takesVfo},
    // The radio has no keyer a client can reach: the key is the operator's.
    {'b', "send_morse", Op::sendMorse, {"Morse"}, 0, {}, wholeLine},
    {0, "stop_morse", Op::stopMorse, {}, 0, {}, 0},
    {0, "wait_morse", Op::waitMorse, {}, 0, {}, 0},
    {'_', "get_info", Op::getInfo, {}, 0, {"Info"}, valuesAnswer},
    {0, "get_powerstat", Op::getPowerStatus, {}, 0, {"Power Status"}, valuesAnswer},
    {0, "dump_state", Op::dumpState, {}, 0, {}, valuesAnswer | lineEnds},
    // rigctld prints the caps with line feeds and then its status, in every
    // form.
    {0, "dump_caps", Op::dumpCaps, {}, 0, {}, lineEnds},
    {0, "get_rig_info", Op::getRigInfo, {}, 0, {}, valuesAnswer | lineEnds},
    {0, "chk_vfo", Op::checkVfo, {}, 0, {"ChkVFO"}, lineEnds | noHeader | noStatus},
    {0, "set_vfo_opt", Op::setVfoOption, {"Status"}, 1, {}, 0},
    {0,
     "get_vfo_info",
     Op::getVfoInfo,
     {"VFO"},
     1,
     {"Freq", "Mode", "Width", "Split", "SatMode"},
     valuesAnswer},
    // hamlib's client asks before each set_mode and skips it while locked.
    {0, "set_lock_mode", Op::setLockMode, {"Locked"}, 1, {}, 0},
    {0, "get_lock_mode", Op::getLockMode, {}, 0, {"Locked"}, lineEnds},
    {0, "set_separator", Op::setSeparator, {"Separator"}, 1, {}, 0},
    {0, "get_separator", Op::getSeparator, {}, 0, {"Separator"}, lineEnds},
    // Memory channels: the number G TO_VFO, FROM_VFO and MCL work on.
    {'E', "set_mem", Op::setMemory, {"Memory#"}, 1, {}, takesVfo},
    {'e', "get_mem", Op::getMemory, {}, 0, {"Memory#"}, valuesAnswer | takesVfo},
    // RIT and XIT: the offsets in hertz, and switched as hamlib's functions.
    {'J', "set_rit", Op::setRit, {"RIT"}, 1, {}, takesVfo},
    {'j', "get_rit", Op::getRit, {}, 0, {"RIT"}, valuesAnswer | takesVfo},
    {'Z', "set_xit", Op::setXit, {"XIT"}, 1, {}, takesVfo},
    {'z', "get_xit", Op::getXit, {}, 0, {"XIT"}, valuesAnswer | takesVfo},
    {'U', "set_func", Op::setFunc, {"Func", "Func Status"}, 1, {}, takesVfo},
    {'u', "get_func", Op::getFunc, {"Func"}, 1, {"Func Status"}, valuesAnswer | takesVfo},
    {'q', "quit", Op::quit, {}, 0, {}, noHeader | closes},
    {'Q', "quit", Op::quit, {}, 0, {}, noHeader | closes},
};

const Row* rowOfLetter(char letter) {
  for (const Row& row : table) {
    if (row.letter != 0 && row.letter == letter) return &row;
  }
  return nullptr;
}

const Row* rowOfName(std::string_view name) {
  for (const Row& row : table) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void skipBlanks(std::string_view& rest) {
  while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
}

// The next blank-separated word of `rest`, taken from it; empty at the end.
std::string_view takeWord(std::string_view& rest) {
  skipBlanks(rest);
  std::size_t end = 0;
  while (end < rest.size() && !isBlank(rest[end])) ++end;
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

// A mark before a command that asks for the extended answer with itself as
// the separator: any punctuation but the backslash of a long name, "_"
// (get_info), "#" (a comment) and the parentheses, as rigctld reads them.
bool isSeparatorMark(char c) {
  return std::ispunct(static_cast<unsigned char>(c)) != 0 && c != '\\' && c != '_' && c != '#' &&
         c != '(' && c != ')';
}

// What a command gives back: its status and, after a success, its values in
// the order of the row's keys.
struct Outcome {
  int status = statusOk;
  std::vector<std::string> values;
};

Outcome failed(int status) { return {status, {}}; }

// The one place an answer is framed. `separator` is 0 for the plain answer.
// `vfo` is empty unless the connection's VFO option is on; rigctld's header
// then names the VFO (currVFO for a command that takes none) and joins the
// first argument to it with a colon, get_vfo_info's excepted.
std::string frame(const Row& row, std::string_view vfo, const std::vector<std::string_view>& args,
                  char separator, const Outcome& outcome) {
  const bool extended = separator != 0;
  const char between = extended ? separator : '\n';
  std::string text;
  if (extended && (row.framing & noHeader) == 0) {
    text += row.name;
    text += ':';
    if (!vfo.empty()) {
      text += ' ';
      text += vfo;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
      text += i == 0 && !vfo.empty() && row.op != Op::getVfoInfo ? ':' : ' ';
      text += args[i];
    }
    text += between;
  }
  if (outcome.status != statusOk) return text + statusLine(outcome.status);
  for (std::size_t i = 0; i < outcome.values.size(); ++i) {
    if (extended && i < row.keys.size() && !row.keys[i].empty()) {
      text += row.keys[i];
      text += ": ";
    }
    text += outcome.values[i];
    text += (row.framing & lineEnds) != 0 ? '\n' : between;
  }
  if ((row.framing & noStatus) == 0 && (extended || (row.framing & valuesAnswer) == 0)) {
    text += statusLine(statusOk);
  }
  return text;
}

// The VFO tokens hamlib's clients send; Main and Sub are its other names for
// the two, and RX and TX name them by what they do here.
enum class Vfo { receiver, transmitter, current, unknown };
Vfo vfoOf(std::string_view token) {
  if (token == "VFOA" || token == "Main" || token == "RX") return Vfo::receiver;
  if (token == "VFOB" || token == "Sub" || token == "TX") return Vfo::transmitter;
  if (token == "currVFO") return Vfo::current;
  return Vfo::unknown;
}

// A VFO before the arguments, as rigctld reads it in VFO mode: hamlib's
// name for it (which the extended header echoes), and which side it is.
// A word hamlib does not know reads as its "None", the current VFO; a VFO
// this radio does not have is refused.
struct VfoSlot {
  std::string_view name;
  Vfo vfo;
};
VfoSlot vfoSlotOf(std::string_view token) {
  constexpr VfoSlot known[] = {
      {"VFOA", Vfo::receiver},   {"VFOB", Vfo::transmitter}, {"VFOC", Vfo::unknown},
      {"currVFO", Vfo::current}, {"MEM", Vfo::unknown},      {"VFO", Vfo::current},
      {"TX", Vfo::transmitter},  {"RX", Vfo::receiver},      {"Main", Vfo::receiver},
      {"MainA", Vfo::unknown},   {"MainB", Vfo::unknown},    {"MainC", Vfo::unknown},
      {"Sub", Vfo::transmitter}, {"SubA", Vfo::unknown},     {"SubB", Vfo::unknown},
      {"SubC", Vfo::unknown},    {"None", Vfo::current},     {"otherVFO", Vfo::unknown},
      {"AllVFOs", Vfo::unknown},
  };
  for (const VfoSlot& slot : known) {
    if (slot.name == token) return slot;
  }
  if (token == "1") return {"VFOA", Vfo::receiver};  // hamlib's alias, for gpredict
  return {"None", Vfo::current};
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

// The VFO operations this radio has, by hamlib's names and bits, in the
// order hamlib lists them.
enum class VfoOperation {
  copy,
  exchange,
  up,
  down,
  bandUp,
  bandDown,
  // Memory channels.
  fromVfo,
  toVfo,
  memoryClear,
};
struct VfoOperationName {
  std::string_view name;
  unsigned bit;
  VfoOperation operation;
};
constexpr VfoOperationName vfoOperations[] = {
    {"CPY", 1U << 0, VfoOperation::copy},
    {"XCHG", 1U << 1, VfoOperation::exchange},
    // Memory channels.
    {"FROM_VFO", 1U << 2, VfoOperation::fromVfo},
    {"TO_VFO", 1U << 3, VfoOperation::toVfo},
    {"MCL", 1U << 4, VfoOperation::memoryClear},
    {"UP", 1U << 5, VfoOperation::up},
    {"DOWN", 1U << 6, VfoOperation::down},
    {"BAND_UP", 1U << 7, VfoOperation::bandUp},
    {"BAND_DOWN", 1U << 8, VfoOperation::bandDown},
};

// The functions this radio has, by hamlib's names and bits (RIG_FUNC_RIT,
// RIG_FUNC_XIT), in the order hamlib lists them.
enum class Function { rit, xit };
struct FunctionName {
  std::string_view name;
  unsigned long bit;
  Function function;
};
constexpr FunctionName functions[] = {
    {"RIT", 1UL << 24, Function::rit},
    {"XIT", 1UL << 31, Function::xit},
};

std::string functionMask() {
  unsigned long mask = 0;
  for (const FunctionName& f : functions) mask |= f.bit;
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, mask, 16);
  return "0x" + std::string(buffer, result.ptr);
}

std::string functionList() {
  std::string list;
  for (const FunctionName& f : functions) list += std::string(f.name) + " ";
  return list;
}

std::string vfoOperationMask() {
  unsigned mask = 0;
  for (const VfoOperationName& op : vfoOperations) mask |= op.bit;
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, mask, 16);
  return "0x" + std::string(buffer, result.ptr);
}

// What hamlib's NET rigctl client reads to open the rig (protocol version 1):
// numeric lines in a fixed order, then key=value lines up to "done". Modes
// are hamlib's bits CW 0x2 and RTTY 0x10; VFOs are VFOA 0x1 and VFOB 0x2.
std::vector<std::string> stateDump(const std::string& info) {
  std::vector<std::string> lines;
  const auto add = [&lines](std::string text) { lines.push_back(std::move(text)); };
  add("1");  // protocol version
  add("2");  // model: NET rigctl
  add("0");  // ITU region: not stated
  // Receive: the whole range.
  add(rangeLine(TuningCore::receiveLowestKHz, TuningCore::highestKHz));
  add("0 0 0 0 0 0 0");
  // Transmit: the five bands; the transmitter takes no other frequency.
  for (const BandRow& row : bandTable) {
    const auto band = bandSpan(row.band);
    if (band) add(rangeLine(band->lowerKHz, band->upperKHz));
  }
  add("0 0 0 0 0 0 0");
  // Tuning steps in CW and RTTY: the knob's, which G UP and G DOWN take.
  for (const int hz : TuningCore::tuningStepsHz) add("0x12 " + std::to_string(hz));
  add("0 0");
  add("0 0");                                      // filters: none that the program sets
  add(std::to_string(TuningCore::offsetLimitHz));  // max RIT
  add(std::to_string(TuningCore::offsetLimitHz));  // max XIT
  add("0");                                        // max IF shift
  add("0");                                        // announces
  add("0");                                        // preamps
  add("0");                                        // attenuators
  add(functionMask());                             // functions to get: RIT, XIT
  add(functionMask());                             // and to set
  for (int i = 0; i < 4; ++i) add("0x0");          // levels, parameters
  add("vfo_ops=" + vfoOperationMask());
  // RIG_PTT_RIG: get_ptt answers the key line. hamlib's NET rigctl client
  // (4.5 and 4.7) keeps its own RIG_PTT_RIG_MICDATA unless its user chose
  // CAT PTT, so no value here tells a client that T is refused; 0x0 would
  // only make a client set to CAT PTT fail every PTT read by itself.
  add("ptt_type=0x1");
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

// hamlib's CRC-32 of get_rig_info (reflected, polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (const char c : text) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFU;
}

std::string hex8(std::uint32_t value) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  std::string digits(buffer, result.ptr);
  return "0x" + std::string(8 - digits.size(), '0') + digits;
}

// A step as hamlib's sprintf_freq writes it: "10.0 Hz", "1.0000 kHz".
std::string stepText(int hz) {
  char buffer[32];
  const bool kilo = hz >= 1000;
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, kilo ? hz / 1000.0 : hz * 1.0,
                                    std::chars_format::fixed, kilo ? 4 : 1);
  return std::string(buffer, result.ptr) + (kilo ? " kHz" : " Hz");
}

constexpr std::string_view modeList = "CW RTTY ";
constexpr std::string_view vfoList = "VFOA VFOB ";

// What hamlib's dumpcaps prints, in its order and with its labels (4.7.2),
// with this radio's truth: two modes, two VFOs, the five bands to transmit
// on, no levels, functions, memories or filters, no keyer and no voice.
// CQRLOG reads "Can send Morse" and the lines near it and stops at
// "Can get mW2power"; the list ends with the warnings line.
std::vector<std::string> capsDump(const std::string& info) {
  std::vector<std::string> lines;
  const auto add = [&lines](std::string text) { lines.push_back(std::move(text)); };
  const auto can = [&add](std::string_view what, bool yes) {
    add("Can " + std::string(what) + ":\t" + (yes ? "Y" : "N"));
  };
  add("Caps dump for model: 2");
  add("Model name:\tZARRIKON");
  add("Mfg name:\tHome-built");
  add("Hamlib version:\t" + info);
  add("Backend version:\t" + info);
  add("Backend copyright:\tGPL");
  add("Backend status:\tStable");
  add("Rig type:\tTransceiver ");
  add("PTT type:\tRig capable");
  add("DCD type:\tNone");
  add("Port type:\tNetwork link");
  add("Write delay: 0ms, timeout 0ms, 0 retry");
  add("Post write delay: 0ms");
  add("Has targetable VFO: N");
  add("Targetable features: None");
  add("Has async data support: N");
  add("Announce: 0x0");
  // As hamlib prints it: kHz, a point, and the hertz left over.
  const std::string maxOffset = std::to_string(TuningCore::offsetLimitHz / 1000) + "." +
                                std::to_string(TuningCore::offsetLimitHz % 1000) + "kHz";
  add("Max RIT: -" + maxOffset + "/+" + maxOffset);
  add("Max XIT: -" + maxOffset + "/+" + maxOffset);
  add("Max IF-SHIFT: -0.0kHz/+0.0kHz");
  add("Preamp: None");
  add("Attenuator: None");
  add("AGC levels: 9=NONE");
  add("CTCSS: None");
  add("DCS: None");
  add("Get functions: " + functionList());
  add("Set functions: " + functionList());
  add("Extra functions:");
  add("Get level: ");
  add("Set level: ");
  add("Extra levels:");
  add("Get parameters: ");
  add("Set parameters: ");
  add("Extra parameters:");
  add("Mode list: " + std::string(modeList));
  add("VFO list: " + std::string(vfoList));
  std::string ops;
  for (const VfoOperationName& op : vfoOperations) ops += std::string(op.name) + " ";
  add("VFO Ops: " + ops);
  add("Scan Ops: ");
  add("Number of banks:\t0");
  add("Memory name desc size:\t0");
  add("Memories: None");
  const auto range = [&add](double lowKHz, double highKHz, bool transmit) {
    add("\t" + hertzText(lowKHz) + " Hz - " + hertzText(highKHz) + " Hz");
    add("\t\tVFO list: " + std::string(vfoList));
    add("\t\tMode list: " + std::string(modeList));
    add("\t\tAntenna list: ANT_NONE");
    // The power is not known to this program.
    if (transmit) add("\t\tLow power: 0 W, High power: 0 W");
  };
  add("TX ranges #1 for ZARRIKON:");
  for (const BandRow& row : bandTable) {
    const auto band = bandSpan(row.band);
    if (band) range(band->lowerKHz, band->upperKHz, true);
  }
  add("RX ranges #1 for ZARRIKON:");
  range(TuningCore::receiveLowestKHz, TuningCore::highestKHz, false);
  for (int list = 2; list <= 5; ++list) {
    add("TX ranges #" + std::to_string(list) + " for TBD:");
    add("RX ranges #" + std::to_string(list) + " for TBD:");
  }
  for (int list = 1; list <= 5; ++list) {
    const std::string label = list == 1 ? "ZARRIKON" : "TBD";
    add("TX ranges #" + std::to_string(list) + " status for " + label + ":\tOK (0)");
    add("RX ranges #" + std::to_string(list) + " status for " + label + ":\tOK (0)");
  }
  add("Tuning steps:");
  for (const int hz : TuningCore::tuningStepsHz) add("\t" + stepText(hz) + ":   \tCW RTTY ");
  add("Tuning steps status:\tOK (0)");
  add("Filters: None");
  add("Bandwidths:");
  add("Spectrum scopes: None");
  add("Spectrum modes: ");
  add("Spectrum spans: ");
  add("Spectrum averaging modes: ");
  add("Spectrum attenuator: None");
  add("Has priv data:\tN");
  add("Has Init:\tN");
  add("Has Cleanup:\tN");
  add("Has Open:\tN");
  add("Has Close:\tN");
  can("set Conf", false);
  can("get Conf", false);
  can("set Frequency", true);
  can("get Frequency", true);
  can("set Mode", true);
  can("get Mode", true);
  can("set VFO", true);
  can("get VFO", true);
  can("set PTT", false);  // the key line is the operator's
  can("get PTT", true);
  can("get DCD", false);
  can("set Repeater Duplex", false);
  can("get Repeater Duplex", false);
  can("set Repeater Offset", false);
  can("get Repeater Offset", false);
  can("set Split Freq", true);
  can("get Split Freq", true);
  can("set Split Mode", false);
  can("get Split Mode", false);
  can("set Split VFO", true);
  can("get Split VFO", true);
  can("set Tuning Step", true);
  can("get Tuning Step", true);
  can("set RIT", true);
  can("get RIT", true);
  can("set XIT", true);
  can("get XIT", true);
  for (const char* what : {"CTCSS", "DCS", "CTCSS Squelch", "DCS Squelch"}) {
    can("set " + std::string(what), false);
    can("get " + std::string(what), false);
  }
  can("set Power Stat", false);
  can("get Power Stat", true);
  can("Reset", false);
  can("get Ant", false);
  can("set Ant", false);
  can("set Transceive", false);
  can("get Transceive", false);
  can("set Func", true);
  can("get Func", true);
  for (const char* what : {"Level", "Param"}) {
    can("set " + std::string(what), false);
    can("get " + std::string(what), false);
  }
  can("send DTMF", false);
  can("recv DTMF", false);
  can("send Morse", false);
  can("stop Morse", false);
  can("wait Morse", false);
  can("send Voice", false);
  can("decode Events", false);
  can("set Bank", false);
  can("set Mem", false);
  can("get Mem", false);
  can("set Channel", false);
  can("get Channel", false);
  can("ctl Mem/VFO", true);
  can("Scan", false);
  can("get Info", true);
  can("get power2mW", false);
  can("get mW2power", false);
  add("");
  add("Overall backend warnings: 0   ");
  return lines;
}

// The status a refusal answers with.
int statusOf(const remote::Outcome& outcome) {
  using remote::Refusal;
  switch (outcome.refusal) {
    case Refusal::none:
      return statusOk;
    case Refusal::badValue:
    case Refusal::outsideBand:
    case Refusal::outsideRange:
    case Refusal::noBand:
    case Refusal::noChannel:
      return invalidArgument;
    case Refusal::keyLine:
    case Refusal::readOnly:
    case Refusal::noFrequency:
      return notAvailable;
  }
  return invalidArgument;
}

Outcome answer(const remote::Outcome& outcome) { return {statusOf(outcome), {}}; }

// Runs one command of the table: reads its arguments, hands it to the
// command layer and turns what came of it into values and a status.
class Runner {
 public:
  Runner(remote::Commands& commands, const std::string& info, char& separator, bool& vfoOption)
      : commands_(commands), info_(info), separator_(separator), vfoOption_(vfoOption) {}

  // `side` is the VFO a request named before its arguments; without one,
  // the connection's own.
  Outcome run(Op op, const std::vector<std::string_view>& args, std::optional<remote::Side> side) {
    using remote::Side;
    const Side named = side.value_or(commands_.selectedSide());
    switch (op) {
      case Op::getFreq:
        return frequency(commands_.frequencyKHz(named));
      case Op::setFreq:
        return setFrequency(named, args[0]);
      case Op::getSplitFreq:
        return frequency(commands_.frequencyKHz(Side::transmitter));
      case Op::setSplitFreq:
        return setFrequency(Side::transmitter, args[0]);
      case Op::getMode:
        return {statusOk, {std::string(commands_.modeName()), "0"}};
      case Op::setMode:
        return setMode(args);
      case Op::getSplitVfo: {
        const bool on = commands_.splitOn();
        return {statusOk, {on ? "1" : "0", on ? "VFOB" : "VFOA"}};
      }
      case Op::setSplitVfo:
        return setSplit(args[0], vfoOf(args[1]));
      case Op::getVfo:
        return {statusOk, {transmitterSelected() ? "VFOB" : "VFOA"}};
      case Op::setVfo:
        return setVfo(vfoOf(args[0]));
      case Op::getPtt:
        return {statusOk, {commands_.keyDown() ? "1" : "0"}};
      case Op::setPtt: {
        const auto ptt = integer(args[0]);
        if (!ptt) return failed(invalidArgument);
        return answer(commands_.setPtt(*ptt != 0));
      }
      case Op::vfoOperation:
        return vfoOperation(args[0], named);
      case Op::getTuningStep:
        return {statusOk, {std::to_string(commands_.tuningStepHz())}};
      case Op::setTuningStep: {
        const auto hz = integer(args[0]);
        if (!hz) return failed(invalidArgument);
        return answer(commands_.setTuningStep(*hz));
      }
      case Op::getInfo:
        return {statusOk, {info_}};
      case Op::getPowerStatus:
        return {statusOk, {"1"}};
      case Op::dumpState:
        return {statusOk, stateDump(info_)};
      case Op::checkVfo:
        return {statusOk, {vfoOption_ ? "1" : "0"}};
      case Op::setVfoOption: {
        const auto value = integer(args[0]);
        if (!value) return failed(invalidArgument);
        vfoOption_ = *value != 0;
        return {};
      }
      case Op::dumpCaps:
        return {statusOk, capsDump(info_)};
      case Op::getRigInfo:
        return rigInfo();
      case Op::sendMorse:
      case Op::stopMorse:
      case Op::waitMorse:
        return failed(notAvailable);
      case Op::setLevel:
        // hamlib lists the levels there are: none.
        if (args[0] == "?") return {statusOk, {""}};
        if (args.size() < 2) return failed(invalidArgument);
        return failed(notAvailable);
      case Op::getVfoInfo:
        return vfoInfo(vfoOf(args[0]));
      case Op::setLockMode: {
        const auto value = integer(args[0]);
        if (!value) return failed(invalidArgument);
        return answer(commands_.setModeLock(*value != 0));
      }
      case Op::getLockMode:
        return {statusOk, {commands_.modeLocked() ? "1" : "0"}};
      case Op::setSeparator:
        separator_ = args[0].front();
        return {};
      case Op::getSeparator: {
        char buffer[8];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer,
                                          static_cast<unsigned char>(separator_), 16);
        return {statusOk, {"0x" + std::string(buffer, result.ptr)}};
      }
      // Memory channels.
      case Op::setMemory: {
        const auto number = integer(args[0]);
        if (!number) return failed(invalidArgument);
        return answer(commands_.selectMemoryChannel(*number));
      }
      case Op::getMemory:
        return {statusOk, {std::to_string(commands_.memoryChannel())}};
      case Op::quit:
        return {};
      case Op::setRit:
      case Op::setXit: {
        const auto hz = integer(args[0]);
        if (!hz) return failed(invalidArgument);
        return answer(op == Op::setRit ? commands_.setRit(*hz) : commands_.setXit(*hz));
      }
      case Op::getRit:
        return {statusOk, {std::to_string(commands_.offsets().ritHz)}};
      case Op::getXit:
        return {statusOk, {std::to_string(commands_.offsets().xitHz)}};
      case Op::setFunc:
        return setFunction(args);
      case Op::getFunc:
        return getFunction(args[0]);
    }
    return failed(notImplemented);
  }

 private:
  bool transmitterSelected() const { return commands_.selectedSide() == remote::Side::transmitter; }

  static std::optional<std::int64_t> integer(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
  }

  static Outcome frequency(std::optional<double> kHz) {
    if (!kHz) return failed(notAvailable);
    return {statusOk, {hertzText(*kHz)}};
  }

  Outcome setFrequency(remote::Side side, std::string_view hertz) {
    const auto value = strictNumber(hertz);
    if (!value) return failed(invalidArgument);
    return answer(commands_.setFrequency(side, *value));
  }

  // RIT and XIT switched as hamlib's functions; "?" lists them.
  static const FunctionName* functionOf(std::string_view name) {
    for (const FunctionName& f : functions) {
      if (f.name == name) return &f;
    }
    return nullptr;
  }

  Outcome setFunction(const std::vector<std::string_view>& args) {
    if (args[0] == "?") return {statusOk, {functionList()}};
    const FunctionName* f = functionOf(args[0]);
    // A function this radio lacks is not available, as hamlib answers for
    // a rig without it (U SYNC 0, U NB 1).
    if (f == nullptr && args.size() >= 2) return failed(notAvailable);
    if (f == nullptr || args.size() < 2) return failed(invalidArgument);
    const auto on = integer(args[1]);
    if (!on) return failed(invalidArgument);
    return answer(f->function == Function::rit ? commands_.ritOn(*on != 0)
                                               : commands_.xitOn(*on != 0));
  }

  Outcome getFunction(std::string_view name) {
    if (name == "?") return {statusOk, {functionList()}};
    const FunctionName* f = functionOf(name);
    if (f == nullptr) return failed(invalidArgument);
    const TuningCore::Offsets offsets = commands_.offsets();
    const bool on = f->function == Function::rit ? offsets.ritOn : offsets.xitOn;
    return {statusOk, {on ? "1" : "0"}};
  }

  // hamlib's VFO operations as the buttons they name.
  Outcome vfoOperation(std::string_view name, remote::Side side) {
    if (name == "?") {
      std::string list;
      for (const VfoOperationName& op : vfoOperations) list += std::string(op.name) + " ";
      return {statusOk, {list}};
    }
    const VfoOperationName* found = nullptr;
    for (const VfoOperationName& op : vfoOperations) {
      if (op.name == name) found = &op;
    }
    if (found == nullptr) return failed(notImplemented);
    switch (found->operation) {
      case VfoOperation::copy:
        return answer(commands_.copyReceiveToTransmit());
      case VfoOperation::exchange:
        return answer(commands_.exchange());
      case VfoOperation::up:
        return answer(commands_.tune(side, 1));
      case VfoOperation::down:
        return answer(commands_.tune(side, -1));
      case VfoOperation::bandUp:
        return answer(commands_.bandUp());
      case VfoOperation::bandDown:
        return answer(commands_.bandDown());
      // Memory channels.
      case VfoOperation::fromVfo:
        return answer(commands_.storeMemory());
      case VfoOperation::toVfo:
        return answer(commands_.recallMemory());
      case VfoOperation::memoryClear:
        return answer(commands_.clearMemory());
    }
    return failed(notImplemented);
  }

  Outcome setMode(const std::vector<std::string_view>& args) {
    // hamlib lists the modes there are.
    if (args[0] == "?") {
      return {statusOk, {std::string(modeNameCw) + " " + std::string(modeNameRtty) + " "}};
    }
    // A locked mode takes any request, a bad passband too.
    if (!commands_.modeLocked() && args.size() == 2 && !integer(args[1])) {
      return failed(invalidArgument);
    }
    return answer(commands_.setMode(args[0]));
  }

  Outcome setSplit(std::string_view on, Vfo vfo) {
    if (on == "1" && vfo == Vfo::transmitter) return answer(commands_.setSplit(true));
    if (on == "0" && vfo != Vfo::unknown) return answer(commands_.setSplit(false));
    return failed(invalidArgument);
  }

  Outcome setVfo(Vfo vfo) {
    switch (vfo) {
      case Vfo::receiver:
        commands_.selectSide(remote::Side::receiver);
        return {};
      case Vfo::transmitter:
        commands_.selectSide(remote::Side::transmitter);
        return {};
      case Vfo::current:
        return {};
      case Vfo::unknown:
        break;
    }
    return failed(invalidArgument);
  }

  // Frequency of that VFO, mode, width (none set here), split, satellite mode.
  Outcome vfoInfo(Vfo vfo) {
    if (vfo == Vfo::unknown) return failed(invalidArgument);
    const bool transmitter =
        vfo == Vfo::transmitter || (vfo == Vfo::current && transmitterSelected());
    Outcome outcome = frequency(
        commands_.frequencyKHz(transmitter ? remote::Side::transmitter : remote::Side::receiver));
    if (outcome.status != statusOk) return outcome;
    outcome.values.emplace_back(commands_.modeName());
    outcome.values.emplace_back("0");
    outcome.values.emplace_back(commands_.splitOn() ? "1" : "0");
    outcome.values.emplace_back("0");
    return outcome;
  }

  // Both VFOs as hamlib's get_rig_info writes them (4.7.2), then its CRC of
  // those lines, then the empty line rigctld adds. While the device is away
  // a status line comes before the CRC, for a client to show.
  Outcome rigInfo() {
    const auto receive = commands_.frequencyKHz(remote::Side::receiver);
    const auto transmit = commands_.frequencyKHz(remote::Side::transmitter);
    if (!receive || !transmit) return failed(notAvailable);
    const std::string mode(commands_.modeName());
    const bool split = commands_.splitOn();
    std::vector<std::string> lines{
        "VFO=VFOA Freq=" + hertzText(*receive) + " Mode=" + mode +
            " Width=0 RX=1 TX=" + (split ? "0" : "1"),
        "VFO=VFOB Freq=" + hertzText(*transmit) + " Mode=" + mode +
            " Width=0 RX=0 TX=" + (split ? "1" : "0"),
        std::string("Split=") + (split ? "1" : "0") + " SatMode=0",
        "Rig=ZARRIKON",
        "App=Hamlib",
        "Version=20241103 1.1.0",
        "Model=2",
    };
    if (commands_.linkLost()) lines.emplace_back("Status=link lost");
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    lines.push_back("CRC=" + hex8(crc32(text)));
    lines.emplace_back();
    return {statusOk, std::move(lines)};
  }

  remote::Commands& commands_;
  const std::string& info_;
  char& separator_;
  bool& vfoOption_;
};

}  // namespace

std::optional<std::string> fieldTextOfHertz(std::string_view hertz) {
  const auto value = strictNumber(hertz);
  if (!value) return std::nullopt;
  return remote::fieldTextOfHertz(*value);
}

std::string hertzText(double kHz) {
  const double hertz = std::nearbyint(kHz * 1000.0) + 0.0;
  // Room for the largest finite double in fixed notation.
  char buffer[std::numeric_limits<double>::max_exponent10 + 8];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, hertz, std::chars_format::fixed, 0);
  return {buffer, result.ptr};
}

std::string statusLine(int status) { return "RPRT " + std::to_string(status) + "\n"; }

std::string withStatus(std::string_view answer, int status) {
  const std::string done = statusLine(0);
  if (!answer.ends_with(done)) return std::string(answer);
  return std::string(answer.substr(0, answer.size() - done.size())) + statusLine(status);
}

Reply Session::next(std::string_view& rest) {
  skipBlanks(rest);
  if (rest.empty()) return {};

  // A request the table cannot read ends its line: where its arguments stop
  // is not known.
  const auto refuse = [&rest](int status) {
    rest = {};
    return Reply{statusLine(status), false};
  };

  char separator = 0;
  if (rest.front() == '+') {
    separator = '\n';
    rest.remove_prefix(1);
  }
  if (!rest.empty() && isSeparatorMark(rest.front())) {
    separator = rest.front();
    rest.remove_prefix(1);
  }
  skipBlanks(rest);
  if (rest.empty()) return refuse(notImplemented);
  if (separator == 0 && rest.front() == '#') {
    rest = {};  // a comment
    return {};
  }

  const Row* row = nullptr;
  if (rest.front() == '\\') {
    rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    row = rowOfName(rest.substr(0, end));
    rest.remove_prefix(end);
  } else {
    row = rowOfLetter(rest.front());
    rest.remove_prefix(1);
  }
  if (row == nullptr) return refuse(notImplemented);

  // With the VFO option on, the VFO comes first; the header then names it,
  // or currVFO for a command that takes none. The option as it stood before
  // this request frames its answer, set_vfo_opt's own included.
  const bool vfoOption = vfoOption_;
  std::string_view vfoName = vfoOption ? "currVFO" : "";
  std::optional<remote::Side> side;
  bool badVfo = false;
  if (vfoOption && (row->framing & takesVfo) != 0) {
    const std::string_view word = takeWord(rest);
    const VfoSlot slot = vfoSlotOf(word);
    vfoName = slot.name;
    badVfo = word.empty() || slot.vfo == Vfo::unknown;
    if (slot.vfo == Vfo::receiver) side = remote::Side::receiver;
    if (slot.vfo == Vfo::transmitter) side = remote::Side::transmitter;
  }

  std::vector<std::string_view> args;
  if ((row->framing & wholeLine) != 0) {
    skipBlanks(rest);
    if (!rest.empty()) args.push_back(rest);
    rest = {};
  }
  for (std::string_view name : row->args) {
    if (name.empty() || (row->framing & wholeLine) != 0) break;
    const std::string_view word = takeWord(rest);
    if (word.empty()) break;
    args.push_back(word);
  }
  Outcome outcome;
  if (badVfo || args.size() < row->required) {
    outcome = failed(invalidArgument);
  } else {
    outcome = Runner(commands_, info_, separator_, vfoOption_).run(row->op, args, side);
  }
  const bool close = outcome.status == statusOk && (row->framing & closes) != 0;
  if (close) rest = {};
  return {frame(*row, vfoName, args, separator, outcome), close};
}

std::vector<std::string> commandNames() {
  std::vector<std::string> names;
  const auto add = [&names](std::string name) {
    for (const std::string& known : names) {
      if (known == name) return;
    }
    names.push_back(std::move(name));
  };
  for (const Row& row : table) {
    if (row.letter != 0) add(std::string(1, row.letter));
  }
  for (const Row& row : table) add("\\" + std::string(row.name));
  for (const VfoOperationName& op : vfoOperations) add(std::string(op.name));
  return names;
}

}  // namespace zarrikon::rigctl
