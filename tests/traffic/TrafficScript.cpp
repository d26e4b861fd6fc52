// Every command of the model in every band and mode, with the key up and
// down and with several entries, through a recording port: each scenario's
// port accesses go out as a count and a digest, one line each, and the last
// line sums up the whole run. Two builds whose outputs are the same made the
// same accesses, in the same order, on every path.
//
//   traffic_script           one line per scenario, then the summary
//   traffic_script --full    every access as well, "R 0379 7f" or "W 0378 06"
//   traffic_script --expect SUMMARY
//                            fails unless the summary line is SUMMARY

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "port/SimulatedPort.h"
#include "support/Recorders.h"

namespace {

using zarrikon::PlainFieldTexts;
using zarrikon::SimulatedPort;
using zarrikon::TuningCore;
using zarrikon::testing::Access;
using zarrikon::testing::RecordingPort;

struct Command {
  const char* name;
  std::function<void(TuningCore&)> run;
};

// clang-format off
const std::vector<Command> commands = {
  {"commitEntryToReceive", [](TuningCore& c) { c.commitEntryToReceive(); }},
  {"commitEntryToTransmit", [](TuningCore& c) { c.commitEntryToTransmit(); }},
  {"commitEntryToBoth", [](TuningCore& c) { c.commitEntryToBoth(); }},
  {"applyEntryReceive", [](TuningCore& c) { c.applyEntry(true); }},
  {"applyEntryTransmit", [](TuningCore& c) { c.applyEntry(false); }},
  {"setModeCw", [](TuningCore& c) { c.setMode(TuningCore::Mode::cw); }},
  {"setModeRtty", [](TuningCore& c) { c.setMode(TuningCore::Mode::rtty); }},
  {"tick", [](TuningCore& c) { c.tick(); }},
  {"selectBand17", [](TuningCore& c) { c.selectBand(17); }},
  {"selectBand20", [](TuningCore& c) { c.selectBand(20); }},
  {"selectBand30", [](TuningCore& c) { c.selectBand(30); }},
  {"selectBand40", [](TuningCore& c) { c.selectBand(40); }},
  {"selectBand80", [](TuningCore& c) { c.selectBand(80); }},
  {"selectBand15", [](TuningCore& c) { c.selectBand(15); }},
  {"bandSetup", [](TuningCore& c) { c.bandSetup(); }},
  {"receiveOnHomeFrequency", [](TuningCore& c) { c.receiveOnHomeFrequency(); }},
  {"transmitOnHomeFrequency", [](TuningCore& c) { c.transmitOnHomeFrequency(); }},
  {"calibrateUpTwo", [](TuningCore& c) { c.calibrate("CAL ++"); }},
  {"calibrateUp", [](TuningCore& c) { c.calibrate("CAL +"); }},
  {"calibrateDown", [](TuningCore& c) { c.calibrate("CAL -"); }},
  {"calibrateDownTwo", [](TuningCore& c) { c.calibrate("CAL --"); }},
  {"calibrateNothingSelected", [](TuningCore& c) { c.calibrate(""); }},
  {"append0", [](TuningCore& c) { c.appendToEntry('0'); }},
  {"append9", [](TuningCore& c) { c.appendToEntry('9'); }},
  {"appendPoint", [](TuningCore& c) { c.appendToEntry('.'); }},
  {"clearEntry", [](TuningCore& c) { c.clearEntry(); }},
  {"stepReceiveUp", [](TuningCore& c) { c.stepReceiveUp(); }},
  {"stepReceiveDown", [](TuningCore& c) { c.stepReceiveDown(); }},
  {"stepTransmitUp", [](TuningCore& c) { c.stepTransmitUp(); }},
  {"stepTransmitDown", [](TuningCore& c) { c.stepTransmitDown(); }},
  {"exchangeFrequencies", [](TuningCore& c) { c.exchangeFrequencies(); }},
  {"copyTransmitToReceive", [](TuningCore& c) { c.copyTransmitToReceive(); }},
  {"copyReceiveToTransmit", [](TuningCore& c) { c.copyReceiveToTransmit(); }},
  {"transmitOnLowerEdge", [](TuningCore& c) { c.transmitOnLowerEdge(); }},
  {"transmitOnBandMiddle", [](TuningCore& c) { c.transmitOnBandMiddle(); }},
  {"transmitOnUpperEdge", [](TuningCore& c) { c.transmitOnUpperEdge(); }},
  {"receiveWwv", [](TuningCore& c) { c.receiveWwv(); }},
  {"receiveChu", [](TuningCore& c) { c.receiveChu(); }},
  {"receiveW1aw", [](TuningCore& c) { c.receiveW1aw(); }},
  {"receiveBeacons", [](TuningCore& c) { c.receiveBeacons(); }},
  {"commitReceiveText", [](TuningCore& c) { c.commitReceive("7040.5"); }},
  {"commitTransmitText", [](TuningCore& c) { c.commitTransmit("7040.5"); }},
  {"commitBothText", [](TuningCore& c) { c.commitBoth("7040.5"); }},
  {"startUpAgain", [](TuningCore& c) { c.startUp(); }},
};
// clang-format on

// What the fields hold when the command runs: a frequency, a step, text that
// is not a number, and a number in the entry with both frequency fields
// holding text that is not one.
struct Fields {
  const char* name;
  const char* entry;
  const char* receive;  // nullptr: as the band and mode left it
  const char* transmit;
};
const Fields fieldCases[] = {
    {"frequency", "7030.5", nullptr, nullptr},
    {"step", "0.5", nullptr, nullptr},
    {"text", "x1", nullptr, nullptr},
    {"badFields", "1", "x", " 14060 kHz"},
};

constexpr int bands[] = {17, 20, 30, 40, 80};

// FNV-1a, 64 bits, over each access's kind, address and value.
struct Digest {
  std::uint64_t value = 1469598103934665603ULL;
  void add(std::uint8_t byte) {
    value ^= byte;
    value *= 1099511628211ULL;
  }
  void add(const Access& access) {
    add(static_cast<std::uint8_t>(access.kind));
    add(static_cast<std::uint8_t>(access.address >> 8));
    add(static_cast<std::uint8_t>(access.address & 0xFF));
    add(access.value);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool full = argc > 1 && std::strcmp(argv[1], "--full") == 0;
  const char* expected = argc > 2 && std::strcmp(argv[1], "--expect") == 0 ? argv[2] : nullptr;
  Digest total;
  std::uint64_t accesses = 0;
  std::uint64_t scenarios = 0;
  for (const int band : bands) {
    for (const bool cw : {false, true}) {
      for (const bool keyDown : {false, true}) {
        for (const Fields& fields : fieldCases) {
          for (const Command& command : commands) {
            SimulatedPort port;
            port.setKeyDown(keyDown);
            RecordingPort recorder(port);
            PlainFieldTexts texts;
            TuningCore model(recorder, texts);
            // The whole road: start-up, band, mode, the texts, the command,
            // then the key the other way round and a tick.
            model.startUp();
            model.selectBand(band);
            model.setMode(cw ? TuningCore::Mode::cw : TuningCore::Mode::rtty);
            model.setEntryText(fields.entry);
            if (fields.receive != nullptr) model.setReceiveText(fields.receive);
            if (fields.transmit != nullptr) model.setTransmitText(fields.transmit);
            command.run(model);
            port.setKeyDown(!keyDown);
            model.tick();

            Digest digest;
            for (const Access& access : recorder.accesses) {
              digest.add(access);
              total.add(access);
            }
            accesses += recorder.accesses.size();
            ++scenarios;
            std::printf("%d m %s key %s %s %s: %zu accesses %016llx\n", band, cw ? "cw" : "rtty",
                        keyDown ? "down" : "up", fields.name, command.name,
                        recorder.accesses.size(), static_cast<unsigned long long>(digest.value));
            if (!full) continue;
            for (const Access& access : recorder.accesses) {
              std::printf("%c %04x %02x\n", access.kind, access.address, access.value);
            }
          }
        }
      }
    }
  }
  char summary[128];
  std::snprintf(summary, sizeof summary, "scenarios %llu accesses %llu digest %016llx",
                static_cast<unsigned long long>(scenarios),
                static_cast<unsigned long long>(accesses),
                static_cast<unsigned long long>(total.value));
  std::printf("%s\n", summary);
  if (expected != nullptr && std::strcmp(summary, expected) != 0) {
    std::fprintf(stderr, "traffic_script: expected %s\n", expected);
    return 1;
  }
  return 0;
}
