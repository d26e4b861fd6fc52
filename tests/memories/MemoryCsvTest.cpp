/*
 * Tests the memory-list CSV reading and writing: importMemoryCsv picks a layout (the program's
 * own, gqrx bookmarks or rigmem) from the header and returns a MemoryCsvRead holding the channels,
 * the skipped rows with their file line and reason, counts, and a refusal when the whole text is
 * rejected. readMemoryFile reads the program's own file and keeps what it skips, so writeMemoryCsv
 * can write that text back unchanged. Fixtures come from the ZARRIKON_MEMORY_FIXTURES folder, and
 * PlanInForce swaps the band plan that decides which frequencies a channel may use.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/MemoryCsv.h"
#include "support/PlanInForce.h"

namespace zarrikon::testing {
namespace {

using Mode = TuningCore::Mode;

// Binary mode keeps the fixtures' CR LF endings byte for byte, which the tests on line numbering
// and CR LF handling depend on.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ZARRIKON_MEMORY_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps only the channel values, in list order, so a comparison ignores each entry's identity.
std::vector<MemoryChannel> channelsOf(const MemoryCsvRead& read) {
  std::vector<MemoryChannel> out;
  for (const auto& entry : read.channels.entries()) out.push_back(entry.channel);
  return out;
}

// Only the listed skipped rows, at most MemoryCsvRead::maxListed of them, so totals are checked
// through skippedCount instead.
std::vector<std::size_t> skippedLines(const MemoryCsvRead& read) {
  std::vector<std::size_t> out;
  for (const auto& s : read.skipped) out.push_back(s.line);
  return out;
}

// Each bad row in own.csv is skipped for its own reason, and only that row. skippedSummary
// prefixes each reason with the given name and the row's line in the file.
TEST(MemoryCsv, OwnLayoutWithQuotesCrLfAndHostileNumbers) {
  const MemoryCsvRead read = importMemoryCsv(fixture("own.csv"));
  ASSERT_FALSE(read.refused.has_value()) << *read.refused;
  EXPECT_EQ(read.format, MemoryCsvFormat::own);
  EXPECT_EQ(channelsOf(read), (std::vector<MemoryChannel>{
                                  {"Net, Sunday", 14060000, 14060000, Mode::cw, 100},
                                  {"He said \"QRX\"", 7030000, 7031000, Mode::rtty, 1000},
                                  {"plain", 3560000, 3560000, Mode::cw, 10},
                                  {"last", 18100000, 18100000, Mode::rtty, 10000},
                              }));
  EXPECT_EQ(skippedLines(read), (std::vector<std::size_t>{5, 6, 7, 8, 9, 10, 11, 12, 13}));
  // Nine rows is under the listing cap, so the count and the list agree.
  EXPECT_EQ(read.skippedCount, 9U);
  EXPECT_EQ(skippedSummary(read, "own.csv"),
            "own.csv:5: mode USB is not one this radio has (CW, RTTY)\n"
            "own.csv:6: \"1e300\" is not a frequency in whole hertz\n"
            "own.csv:7: \"NaN\" is not a frequency in whole hertz\n"
            "own.csv:8: \"-7030000\" is not a frequency in whole hertz\n"
            "own.csv:9: a quote that is not closed\n"
            "own.csv:10: text after a closing quote\n"
            "own.csv:11: 4 fields where the layout has 5 (name,receive_hz,transmit_hz,mode,"
            "step_hz)\n"
            "own.csv:12: channel \"between\": transmit frequency 10000 kHz is in none of the "
            "bands (17, 20, 30, 40, 80 m)\n"
            "own.csv:13: channel \"step\": tuning step 25 Hz is not one of 10, 100, 1000, 10000 "
            "Hz\n");
}

// A name is quoted when it holds a comma or a quote, has blanks at either end, or starts with '#';
// a quote inside is doubled. An empty name and non-ASCII UTF-8 go out bare.
TEST(MemoryCsv, ExportReadsBackTheSameChannels) {
  ChannelList list;
  list.storeNew({"Net, Sunday", 14060000, 14060000, Mode::cw, 100});
  list.storeNew({"He said \"QRX\"", 7030000, 7031000, Mode::rtty, 1000});
  list.storeNew({" padded ", 3560000, 3560000, Mode::cw, 10});
  list.storeNew({"", 18100000, 18100000, Mode::rtty, 10000});
  list.storeNew({"Ünïcødé ✓", 10120000, 10120000, Mode::cw, 100});
  // Unquoted, this line would read as a comment.
  list.storeNew({"#CWR 30", 10110000, 10110000, Mode::cw, 100});
  const std::string text = writeMemoryCsv(list);
  EXPECT_EQ(text,
            "name,receive_hz,transmit_hz,mode,step_hz\n"
            "\"Net, Sunday\",14060000,14060000,CW,100\n"
            "\"He said \"\"QRX\"\"\",7030000,7031000,RTTY,1000\n"
            "\" padded \",3560000,3560000,CW,10\n"
            ",18100000,18100000,RTTY,10000\n"
            "Ünïcødé ✓,10120000,10120000,CW,100\n"
            "\"#CWR 30\",10110000,10110000,CW,100\n");
  // Both readers must give back the same entries the list held.
  const MemoryCsvRead back = importMemoryCsv(text);
  EXPECT_EQ(back.skippedCount, 0U);
  EXPECT_EQ(back.channels.entries(), list.entries());
  EXPECT_EQ(readMemoryFile(text).channels.entries(), list.entries());
}

// Only gqrx's CW bookmarks become channels, with transmit equal to receive and a 100 Hz step; each
// other mode is skipped with the bookmark's name quoted in the reason.
TEST(MemoryCsv, GqrxBookmarksTakeOnlyCw) {
  const MemoryCsvRead read = importMemoryCsv(fixture("gqrx-bookmarks.csv"));
  ASSERT_FALSE(read.refused.has_value());
  EXPECT_EQ(read.format, MemoryCsvFormat::gqrx);
  EXPECT_EQ(channelsOf(read), (std::vector<MemoryChannel>{
                                  {"QRP calling", 7030000, 7030000, Mode::cw, 100},
                                  {"NCDXF beacons", 14100000, 14100000, Mode::cw, 100},
                              }));
  EXPECT_EQ(skippedSummary(read, "b.csv"),
            "b.csv:7: \"FT8\": mode USB is not one this radio has (CW, RTTY)\n"
            "b.csv:9: \"2m calling\": mode Narrow FM is not one this radio has (CW, RTTY)\n"
            "b.csv:10: \"WWV\": mode AM is not one this radio has (CW, RTTY)\n");
}

// The plan in force decides what is in a band: with Region 1's 40 m
// (7000-7200 kHz) a channel on 7250 kHz is skipped and says the edge; built
// in (Region 2's 7000-7300 kHz) it comes in.
TEST(MemoryCsv, TheBandsAreThoseOfThePlanInForce) {
  const std::string text =
      "name,receive_hz,transmit_hz,mode,step_hz\n"
      "edge,7200000,7200000,CW,100\n"
      "past,7250000,7250000,CW,100\n";
  {
    // Region 1's plan holds only for this block; the reason then ends with where 40 m stops in
    // that plan, 7200 kHz, so "edge" on 7200000 Hz still comes in.
    const zarrikon::testing::PlanInForce plan(*TransmitPlan::region(1));
    const MemoryCsvRead read = importMemoryCsv(text);
    ASSERT_FALSE(read.refused.has_value());
    EXPECT_EQ(channelsOf(read),
              (std::vector<MemoryChannel>{{"edge", 7200000, 7200000, Mode::cw, 100}}));
    EXPECT_EQ(
        skippedSummary(read, "r1.csv"),
        "r1.csv:3: channel \"past\": transmit frequency 7250 kHz is in none of the bands (17, 20, "
        "30, 40, 80 m); 40 m ends at 7200 kHz in Region 1\n");
  }
  // Outside the block the built-in plan applies again and both channels are read.
  const MemoryCsvRead read = importMemoryCsv(text);
  EXPECT_EQ(read.skippedCount, 0U);
  EXPECT_EQ(channelsOf(read).size(), 2U);
}

// Files rigmem wrote against the dummy rig (hamlib 4.5.4 ends each line
// with a comma, 4.7.2 does not), with channels filled in by hand.
TEST(MemoryCsv, RigmemFilesOfBothVersions) {
  // The trailing comma of the older version must not count as an extra field: both files give the
  // same channels and the same skipped lines.
  for (const char* name : {"rigmem-4.5.csv", "rigmem-4.7.csv"}) {
    SCOPED_TRACE(name);
    const MemoryCsvRead read = importMemoryCsv(fixture(name));
    ASSERT_FALSE(read.refused.has_value());
    EXPECT_EQ(read.format, MemoryCsvFormat::rigmem);
    EXPECT_EQ(channelsOf(read), (std::vector<MemoryChannel>{
                                    {"Net 20m", 14060000, 14060000, Mode::cw, 100},
                                    {"RTTY 40", 7040000, 7041000, Mode::rtty, 1000},
                                    {"CWR 30", 10110000, 10110000, Mode::cw, 100},
                                    {"RTTYR 17", 18100000, 18100000, Mode::rtty, 100},
                                }));
    EXPECT_EQ(skippedLines(read), (std::vector<std::size_t>{4, 5, 6, 9, 10}));
    EXPECT_EQ(read.skipped[2].why,
              "channel 4 \"pkt\": mode PKTLSB is not one this radio has (CW, RTTY)");
    EXPECT_EQ(read.skipped[3].why,
              "channel 7 \"CW 60m\": transmit frequency 5351.5 kHz is in none of the bands "
              "(17, 20, 30, 40, 80 m)");
    // A rigmem row with no channel in it is counted here, not skipped.
    EXPECT_EQ(read.emptyChannels, 13U);
  }
}

// What Debian's rigmem writes now, against the dummy rig: every channel
// empty, with the comma or another separator.
TEST(MemoryCsv, RealRigmemSave) {
  // std::system returns nonzero when the shell finds no rigmem, and the test is skipped instead of
  // failed.
  if (std::system("command -v rigmem >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "rigmem (libhamlib-utils) is not installed";
  }
  // mkdtemp fills in the X's in place, so folder then names the new directory.
  char folder[] = "/tmp/zarrikon-rigmem-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  for (const char* separator : {",", ";"}) {
    SCOPED_TRACE(separator);
    const std::string file = std::string(folder) + "/save.csv";
    // Model 1 is the dummy rig, -p sets the separator, timeout stops a run that hangs, and the
    // output is discarded.
    const std::string command = "timeout 60 rigmem -m 1 -p '" + std::string(separator) + "' save " +
                                file + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The header must begin with "num" followed by the chosen separator, which shows rigmem used
    // it.
    ASSERT_EQ(text.str().substr(0, 4), "num" + std::string(separator));
    // Counting line feeds counts the header too, hence rows - 1 empty channels below.
    std::size_t rows = 0;
    for (const char c : text.str()) rows += c == '\n' ? 1 : 0;
    const MemoryCsvRead read = importMemoryCsv(text.str());
    ASSERT_FALSE(read.refused.has_value()) << *read.refused;
    EXPECT_EQ(read.format, MemoryCsvFormat::rigmem);
    EXPECT_TRUE(read.channels.empty());
    EXPECT_EQ(read.skippedCount, 0U);
    EXPECT_EQ(read.emptyChannels, rows - 1);
    EXPECT_GT(read.emptyChannels, 0U);
    // Removing the file each pass leaves the folder empty for rmdir.
    std::remove(file.c_str());
  }
  ::rmdir(folder);
}

// Whatever stands above a layout's header (blank lines, blanks, a CR LF, a
// comment), each row is named by its own line in the file: every skipped
// line of the fixtures above moves down by the lines put on top, the same
// channels are read, and the header itself is never a row. The own file
// writes its header once, the lines from above after it.
TEST(MemoryCsv, LinesAboveTheHeaderCountInEveryLayout) {
  struct Layout {
    const char* fixture;
    MemoryCsvFormat format;
    // Line numbers as the fixture tests above expect them, before anything is put on top.
    std::vector<std::size_t> skipped;  // with nothing above, as the tests above have them
    std::size_t channels;
  };
  const Layout layouts[] = {
      {"own.csv", MemoryCsvFormat::own, {5, 6, 7, 8, 9, 10, 11, 12, 13}, 4},
      {"gqrx-bookmarks.csv", MemoryCsvFormat::gqrx, {7, 9, 10}, 2},
      {"rigmem-4.5.csv", MemoryCsvFormat::rigmem, {4, 5, 6, 9, 10}, 4},
      {"rigmem-4.7.csv", MemoryCsvFormat::rigmem, {4, 5, 6, 9, 10}, 4},
  };
  struct Above {
    const char* text;
    std::size_t lines;
  };
  const Above aboves[] = {
      {"", 0}, {"\n", 1}, {"\n\n\n", 3}, {" \t\r\n\r\n", 2}, {"# my list\n\n", 2}, {"\n# a\n", 2},
  };
  for (const Layout& layout : layouts) {
    for (const Above& above : aboves) {
      SCOPED_TRACE(std::string(layout.fixture) + " below \"" + above.text + "\"");
      const std::string text = above.text + fixture(layout.fixture);
      const MemoryCsvRead read = importMemoryCsv(text);
      ASSERT_FALSE(read.refused.has_value()) << *read.refused;
      EXPECT_EQ(read.format, layout.format);
      EXPECT_EQ(read.channels.size(), layout.channels);
      std::vector<std::size_t> lines;
      for (const std::size_t line : layout.skipped) lines.push_back(line + above.lines);
      EXPECT_EQ(skippedLines(read), lines);
      EXPECT_EQ(read.skippedCount, layout.skipped.size());
      // Only the own layout is read back through readMemoryFile and written again.
      if (layout.format != MemoryCsvFormat::own) continue;
      const MemoryCsvRead file = readMemoryFile(text);
      EXPECT_EQ(skippedLines(file), lines);
      const std::string written = writeMemoryCsv(file.channels);
      // The written text starts with the header and has no second one, even with the lines from
      // above kept after it.
      EXPECT_EQ(written.find("name,receive_hz,transmit_hz,mode,step_hz\n"), 0U);
      EXPECT_EQ(written.find("name,receive_hz", 1), std::string::npos) << written;
    }
  }
}

TEST(MemoryCsv, UnknownLayoutAndTooLargeAreRefusedWhole) {
  // A first line that matches none of the three headers refuses the whole text and reads no
  // channel.
  const MemoryCsvRead unknown = importMemoryCsv("freq,name\n14060000,x\n");
  ASSERT_TRUE(unknown.refused.has_value());
  EXPECT_EQ(*unknown.refused,
            "not a memory list this program reads: its first line is neither "
            "\"name,receive_hz,transmit_hz,mode,step_hz\", a gqrx \"#\" header nor a rigmem "
            "\"num,...\" header");
  EXPECT_TRUE(unknown.channels.empty());

  // 4 MiB is taken; one byte more is not, in either reader.
  std::string big = std::string(memoryCsvHeader) + "\n";
  // Pads with line feeds to exactly 4194304 bytes; blank lines are no rows, so nothing is skipped
  // either.
  big.resize(4U * 1024U * 1024U, '\n');
  EXPECT_FALSE(importMemoryCsv(big).refused.has_value());
  EXPECT_FALSE(readMemoryFile(big).refused.has_value());
  // One byte past 4 MiB.
  big += '\n';
  for (const MemoryCsvRead& read : {importMemoryCsv(big), readMemoryFile(big)}) {
    ASSERT_TRUE(read.refused.has_value());
    EXPECT_EQ(*read.refused,
              "the file is larger than 4 MiB, which no memory list needs; nothing was read");
    EXPECT_TRUE(read.channels.empty());
    // Nothing is kept to be written back either, so a refused file yields no text at all.
    EXPECT_TRUE(read.channels.keptAtEnd().empty());
  }
}

TEST(MemoryCsv, AMillionLinesAreReadAndListedInShort) {
  std::string text = std::string(memoryCsvHeader) + "\n";
  for (int i = 0; i < 1000000; ++i) text += "x\n";
  text += "after,14060000,14060000,CW,100\n";
  const MemoryCsvRead read = importMemoryCsv(text);
  ASSERT_FALSE(read.refused.has_value());
  EXPECT_EQ(read.skippedCount, 1000000U);
  EXPECT_EQ(read.skipped.size(), MemoryCsvRead::maxListed);
  EXPECT_EQ(read.skipped.back().line, 51U);
  EXPECT_EQ(channelsOf(read),
            (std::vector<MemoryChannel>{{"after", 14060000, 14060000, Mode::cw, 100}}));
  const std::string summary = skippedSummary(read, "m.csv");
  // 1000000 skipped rows less the 50 listed leaves 999950 for the closing line.
  EXPECT_EQ(summary.substr(summary.size() - 29), "and 999950 more rows skipped\n");

  // The own file keeps every one of them, and writes them back as they were.
  const MemoryCsvRead file = readMemoryFile(text);
  EXPECT_EQ(file.skippedCount, 1000000U);
  // The own file keeps every skipped line, so writing gives back the input byte for byte.
  EXPECT_EQ(writeMemoryCsv(file.channels), text);
}

TEST(MemoryCsv, BinaryBytesNeverBecomeChannels) {
  // A fixed seed makes the noise the same on every run.
  std::mt19937 random(12345);
  std::string text = std::string(memoryCsvHeader) + "\n";
  // Random bytes may include line feeds, commas, quotes and NULs, so the noise splits into rows of
  // any shape.
  for (int i = 0; i < 200000; ++i) text += static_cast<char>(random() & 0xff);
  text += "\nok,7030000,7030000,CW,100\n";
  const MemoryCsvRead read = importMemoryCsv(text);
  ASSERT_FALSE(read.refused.has_value());
  // Whatever the noise held, every channel read is one the radio can recall
  // and names nothing that is not text.
  for (const auto& entry : read.channels.entries()) {
    // std::nullopt means the radio would accept the channel for recall.
    EXPECT_EQ(recallRefusal(entry.channel), std::nullopt);
    for (const char c : entry.channel.name) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
  }
  EXPECT_EQ(read.channels.entries().back().channel,
            (MemoryChannel{"ok", 7030000, 7030000, Mode::cw, 100}));
  // Nothing is lost from the own file.
  const MemoryCsvRead file = readMemoryFile(text);
  // Even with noise, readMemoryFile keeps every byte it did not take as a channel.
  EXPECT_EQ(writeMemoryCsv(file.channels), text);

  // A name with a NUL, a line feed's neighbour CR, or a broken UTF-8 byte.
  const MemoryCsvRead names = importMemoryCsv(std::string(memoryCsvHeader) + "\n" +
                                              std::string("a\0b,7030000,7030000,CW,100\n", 27) +
                                              "\"a\rb\",7030000,7030000,CW,100\n"
                                              "\xff\xfe,7030000,7030000,CW,100\n"
                                              "\xc0\xaf,7030000,7030000,CW,100\n" +
                                              std::string(101, 'n') + ",7030000,7030000,CW,100\n");
  // Each of the five names is refused, so none of these rows becomes a channel.
  EXPECT_TRUE(names.channels.empty());
  ASSERT_EQ(names.skipped.size(), 5U);
  // A NUL and a CR inside a quoted name are both control characters.
  EXPECT_EQ(names.skipped[0].why, "a control character in the name");
  EXPECT_EQ(names.skipped[1].why, "a control character in the name");
  // 0xff 0xfe and the overlong 0xc0 0xaf are both rejected as non-UTF-8.
  EXPECT_EQ(names.skipped[2].why, "the name is not UTF-8 text");
  EXPECT_EQ(names.skipped[3].why, "the name is not UTF-8 text");
  // 101 bytes is one past the 100-byte limit on a name.
  EXPECT_EQ(names.skipped[4].why, "a name longer than 100 bytes");
}

TEST(MemoryCsv, FieldsAsRfc4180HasThem) {
  struct Case {
    const char* line;
    // An empty expected list marks a line that must be refused.
    std::vector<std::string> fields;  // empty: refused
  };
  // A quote inside an unquoted field stays literal; an empty line is one empty field; an unclosed
  // quote or text after a closing quote is refused, and in "\"a\"\"" the doubled quote leaves the
  // field open at the end.
  const Case cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"", {""}},
      {",", {"", ""}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"he said \"\"hi\"\"\",x", {"he said \"hi\"", "x"}},
      {"\"\"", {""}},
      {"\"\"\"\"", {"\""}},
      {"a\"b,c", {"a\"b", "c"}},
      {"a,\"b\"", {"a", "b"}},
      {"\"a", {}},
      {"\"a\"b", {}},
      {"\"a\"\"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string why;
    // When a line is refused, the reason is put in why.
    const auto fields = splitCsvLine(c.line, ',', why);
    if (c.fields.empty()) {
      EXPECT_FALSE(fields.has_value());
    } else {
      ASSERT_TRUE(fields.has_value()) << why;
      EXPECT_EQ(*fields, c.fields);
    }
  }
}

}  // namespace
}  // namespace zarrikon::testing
