#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "port/SimulatedPort.h"
#include "port/TracingPort.h"
#include "port/VcdTrace.h"
#include "support/Recorders.h"

namespace zarrikon {
namespace {

using testing::WordRecorder;

// One access and the record line it must give (after the header, for the
// first).
struct Step {
  bool write;
  std::uint16_t address;
  std::uint8_t value;
  std::uint64_t clock;  // the monotonic clock's reading, nanoseconds
  std::string_view record;
};

std::vector<std::string> recordsOf(VcdTrace& vcd, const std::vector<Step>& steps) {
  std::vector<std::string> out;
  for (const Step& s : steps) {
    std::string record(vcd.record(s.write, s.address, s.value, s.clock));
    if (out.empty()) {
      // The header ends where the first record starts.
      constexpr std::string_view headerEnd = "$enddefinitions $end ";
      const std::size_t start = record.find(headerEnd);
      record = start == std::string::npos ? "(no header)" : record.substr(start + headerEnd.size());
    }
    out.push_back(record);
  }
  return out;
}

std::vector<std::string> expectedOf(const std::vector<Step>& steps) {
  std::vector<std::string> out;
  for (const Step& s : steps) out.emplace_back(s.record);
  return out;
}

// Levels on the pins: frame (pin 1) is the inverse of control bit 0; mode,
// data and clock (pins 3, 4, 5) are data bits 1, 2, 3, shown by writes and
// reads alike; key (pin 10) is status bit 6. Only changes are listed.
TEST(VcdTrace, RecordsEachPinAtItsLevelOnThePin) {
  VcdTrace vcd(VcdTrace::Timing::step, 888);
  const std::vector<Step> steps = {
      {true, 890, 213, 0, "#0 0! x\" x# x$ x%"},  // frameStart: pin 1 low
      {false, 888, 0xF1, 0, "#1 0\" 0# 0$"},      // 1111 0001: mode, data, clock 0
      {true, 888, 0xFD, 0, "#2 1# 1$"},           // 1111 1101: data and clock 1
      {false, 888, 0xFD, 0, "#3"},                // nothing new
      {true, 888, 0xF5, 0, "#4 0$"},              // 1111 0101: clock 0
      {false, 889, 0xBF, 0, "#5 0%"},             // key down: bit 6 clear
      {false, 889, 0xFF, 0, "#6 1%"},             // key up
      {true, 888, 0xF7, 0, "#7 1\""},             // 1111 0111: mode 1, clock 0
      {true, 890, 212, 0, "#8 1!"},               // frameEnd: pin 1 high
      {true, 889, 0x00, 0, "#9"},                 // a write to the status register
      {false, 890, 0x00, 0, "#10"},               // a read of the control register
      {false, 887, 0x00, 0, "#11"},               // another address
  };
  EXPECT_EQ(recordsOf(vcd, steps), expectedOf(steps));
}

TEST(VcdTrace, HeaderNamesEachPinAndStatesTheStep) {
  VcdTrace vcd(VcdTrace::Timing::step, 888);
  const std::string first(vcd.record(true, 890, 213, 0));
  EXPECT_EQ(first.rfind("$comment ", 0), 0U) << first;
  EXPECT_NE(first.find("a fixed step of 1 us per port access"), std::string::npos) << first;
  EXPECT_NE(first.find(" $timescale 1 us $end "), std::string::npos) << first;
  EXPECT_NE(first.find(" $var wire 1 ! pin1_frame $end"
                       " $var wire 1 \" pin3_mode $end"
                       " $var wire 1 # pin4_data $end"
                       " $var wire 1 $ pin5_clock $end"
                       " $var wire 1 % pin10_key $end"
                       " $upscope $end $enddefinitions $end #0 "),
            std::string::npos)
      << first;
  // One line: the trace file counts one per access.
  EXPECT_EQ(first.find('\n'), std::string::npos) << first;
}

// A real port: nanoseconds from the first access, always later than the
// record before, even when the clock did not move.
TEST(VcdTrace, MonotonicTimeCountsFromTheFirstAccess) {
  VcdTrace vcd(VcdTrace::Timing::monotonic, 888);
  const std::vector<Step> steps = {
      {true, 890, 213, 5'000'000'000, "#0 0! x\" x# x$ x%"},
      {false, 888, 0x00, 5'000'001'500, "#1500 0\" 0# 0$"},
      {true, 888, 0x0C, 5'000'001'500, "#1501 1# 1$"},
      {false, 888, 0x0C, 5'000'001'400, "#1502"},
      {true, 888, 0x04, 5'100'000'000, "#100000000 0$"},
  };
  EXPECT_EQ(recordsOf(vcd, steps), expectedOf(steps));
  VcdTrace again(VcdTrace::Timing::monotonic, 888);
  const std::string header = again.header(5'000'000'000);
  EXPECT_NE(header.find("$timescale 1 ns $end"), std::string::npos) << header;
  EXPECT_NE(header.find("from the first at 5000000000 ns."), std::string::npos) << header;
}

TEST(VcdTrace, RegistersFollowThePortBase) {
  VcdTrace vcd(VcdTrace::Timing::step, 0x278);
  const std::vector<Step> steps = {
      {true, 0x27A, 213, 0, "#0 0! x\" x# x$ x%"},
      {false, 0x278, 0x08, 0, "#1 0\" 0# 1$"},
      {false, 0x279, 0x40, 0, "#2 1%"},
      {true, 890, 212, 0, "#3"},  // the standard port's control register: not this one
  };
  EXPECT_EQ(recordsOf(vcd, steps), expectedOf(steps));
}

struct FormatCase {
  const char* path;
  TraceFormat format;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }
class TraceFormatOf : public ::testing::TestWithParam<FormatCase> {};
TEST_P(TraceFormatOf, ByTheEndOfTheName) {
  EXPECT_EQ(traceFormatOf(GetParam().path), GetParam().format);
}
INSTANTIATE_TEST_SUITE_P(Names, TraceFormatOf,
                         ::testing::Values(FormatCase{"run.vcd", TraceFormat::vcd},
                                           FormatCase{"/tmp/RUN.VCD", TraceFormat::vcd},
                                           FormatCase{".vcd", TraceFormat::vcd},
                                           FormatCase{"run.vcd.txt", TraceFormat::text},
                                           FormatCase{"run_vcd", TraceFormat::text},
                                           FormatCase{"vcd", TraceFormat::text},
                                           FormatCase{"accesses.txt", TraceFormat::text}),
                         [](const ::testing::TestParamInfo<FormatCase>& param) {
                           std::string name;
                           for (const char* c = param.param.path; *c != '\0'; ++c) {
                             name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
                           }
                           return name +
                                  (param.param.format == TraceFormat::vcd ? "_vcd" : "_text");
                         });

class VcdSink final : public TraceSink {
 public:
  void writeLine(std::string_view line) override { lines.emplace_back(line); }
  TraceFormat format() const override { return TraceFormat::vcd; }
  std::vector<std::string> lines;
};

// A port that is not the simulation, as a device is.
class PlainPort final : public Port {
 public:
  std::uint8_t readPort(std::uint16_t) override { return 0xFF; }
  void writePort(std::uint16_t, std::uint8_t) override {}
};

TEST(TracingPortVcd, StepsOnTheSimulationAndTheClockOnAnyOtherPort) {
  SimulatedPort simulated;
  VcdSink stepSink;
  TracingPort stepping(simulated, stepSink);
  PlainPort plain;
  VcdSink clockSink;
  TracingPort clocked(plain, clockSink);
  for (Port* port : {static_cast<Port*>(&stepping), static_cast<Port*>(&clocked)}) {
    port->writePort(890, 213);
    port->readPort(888);
    port->readPort(889);
  }
  // One record per access.
  ASSERT_EQ(stepSink.lines.size(), 3U);
  ASSERT_EQ(clockSink.lines.size(), 3U);
  EXPECT_NE(stepSink.lines[0].find("$timescale 1 us"), std::string::npos);
  EXPECT_EQ(stepSink.lines[1], "#1 0\" 0# 0$");
  EXPECT_EQ(stepSink.lines[2], "#2 1%");
  EXPECT_NE(clockSink.lines[0].find("$timescale 1 ns"), std::string::npos);
  EXPECT_EQ(clockSink.lines[1].find(" 1\" 1# 1$"), clockSink.lines[1].find(' '))
      << clockSink.lines[1];
}

// Runs sigrok-cli's SPI decoder over a dump; the 16-bit words of `channel`
// (pin4_data: what the synthesizer took; pin10_key: the key line at each of
// them), in order.
std::vector<std::uint16_t> decode(const std::filesystem::path& file, std::string_view channel,
                                  std::string& error) {
  const std::string annotation = channel == "pin4_data" ? "mosi-data" : "miso-data";
  const std::string role = channel == "pin4_data" ? "mosi" : "miso";
  const std::string command =
      "sigrok-cli -I vcd -i '" + file.string() +
      "' -P spi:clk=pin5_clock:cs=pin1_frame:cpol=1:cpha=0:cs_polarity=active-low:wordsize=16:" +
      role + "=" + std::string(channel) + " -A spi=" + annotation + " 2>&1";
  std::vector<std::uint16_t> words;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    error = "cannot run sigrok-cli";
    return words;
  }
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    unsigned word = 0;
    if (std::sscanf(line, "spi-1: %x", &word) == 1) {
      words.push_back(static_cast<std::uint16_t>(word));
    } else {
      error += line;
    }
  }
  if (::pclose(pipe) != 0) error += "sigrok-cli failed (install it: scripts/deps.sh)";
  return words;
}

std::string hex(const std::vector<std::uint16_t>& words) {
  std::ostringstream out;
  out << std::hex << std::uppercase;
  for (std::uint16_t w : words) out << w << ' ';
  return out.str();
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarrikon-vcd-XXXXXX");
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A session on the simulated transceiver, traced to a .vcd file as the
// program does: start-up, ticks, a band change, a calibration step, and RTTY
// ticks with the key down. sigrok-cli, a decoder nobody here wrote, must read
// from the file exactly the words the synthesizer model took from the lines.
TEST(VcdTraceSession, SigrokDecodesTheWordsTheSynthesizerTook) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::filesystem::path file = dir.path() / "session.vcd";
  SimulatedPort simulated;
  WordRecorder recorder(simulated);
  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open(file.string(), error)) << error;
  TracingPort tracing(simulated, sink);
  PlainFieldTexts fields;
  TuningCore core(tracing, fields);

  core.startUp();
  core.tick();
  core.selectBand(40);
  core.tick();
  core.calibrate("CAL ++");
  core.tick();
  const std::size_t wordsKeyUp = recorder.words().size();
  simulated.setKeyDown(true);
  core.tick();
  core.tick();
  ASSERT_TRUE(sink.finish(std::chrono::seconds(5))) << sink.shortfall();

  const std::vector<std::uint16_t>& took = recorder.words();
  // The session is what it claims to be, by figures worked out by hand: the
  // start-up's reset word and receive load for 14088 kHz on 20 m, then, with
  // the key down in RTTY, a transmit load and the receive register's shift
  // word on every tick.
  ASSERT_GE(took.size(), 5U);
  EXPECT_EQ(hex({took.begin(), took.begin() + 5}), "FFFF 332D 2295 3157 2014 ");
  ASSERT_EQ(took.size() - wordsKeyUp, 2U * 8U);
  for (std::size_t i = wordsKeyUp; i < took.size(); ++i) {
    const unsigned command = took[i] >> 8U;
    const unsigned expected[] = {0x37, 0x26, 0x35, 0x24, 0x33, 0x22, 0x31, 0x20};
    EXPECT_EQ(command, expected[(i - wordsKeyUp) % 8]) << "word " << i;
  }

  const std::vector<std::uint16_t> decoded = decode(file, "pin4_data", error);
  EXPECT_EQ(hex(decoded), hex(took)) << error;

  // The key line as sigrok samples it at every bit of every word: up (all
  // ones) until the key went down, down (all zeros) after. The band setup's
  // words go out before the first key reading, with the pin still unknown.
  const std::vector<std::uint16_t> key = decode(file, "pin10_key", error);
  ASSERT_EQ(key.size(), took.size()) << error;
  const std::size_t bandSetupWords = 10;  // 0xFFFF, two loads, 0xC000
  for (std::size_t i = bandSetupWords; i < key.size(); ++i) {
    EXPECT_EQ(key[i], i < wordsKeyUp ? 0xFFFF : 0x0000) << "word " << i;
  }
}

}  // namespace
}  // namespace zarrikon
