#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "port/SimulatedPort.h"
#include "port/TracingPort.h"

namespace zarrikon {
namespace {

class VectorSink final : public TraceSink {
 public:
  void writeLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A scratch directory removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarrikon-trace-XXXXXX");
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(TracingPort, ReportsEveryAccessInProgramOrder) {
  SimulatedPort port;
  VectorSink sink;
  TracingPort tracing(port, sink);

  tracing.writePort(890, 213);
  EXPECT_EQ(tracing.readPort(888), 0);
  EXPECT_EQ(tracing.readPort(889), 255);
  tracing.writePort(888, 12);
  EXPECT_EQ(tracing.readPort(888), 12);
  port.setKeyDown(true);
  EXPECT_EQ(tracing.readPort(889), 191);
  tracing.writePort(890, 212);

  const std::vector<std::string> expected = {
      "W 890 213", "R 888 0", "R 889 255", "W 888 12", "R 888 12", "R 889 191", "W 890 212",
  };
  EXPECT_EQ(sink.lines, expected);
}

TEST(TracingPort, PassesAccessesThroughUnchanged) {
  SimulatedPort port;
  VectorSink sink;
  TracingPort tracing(port, sink);
  tracing.writePort(888, 0xF1);
  tracing.writePort(890, 213);
  EXPECT_EQ(port.dataRegister(), 0xF1);
  EXPECT_EQ(port.controlRegister(), 213);
  EXPECT_EQ(port.accessCount(), 2u);
  // Extremes of both fields print in full.
  tracing.writePort(65535, 255);
  EXPECT_EQ(tracing.readPort(0), 255);
  EXPECT_EQ(sink.lines[2], "W 65535 255");
  EXPECT_EQ(sink.lines[3], "R 0 255");
}

TEST(FileTraceSink, WritesWholeLinesToTheFile) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::filesystem::path file = dir.path() / "trace.txt";

  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open(file.string(), error)) << error;
  SimulatedPort port;
  TracingPort tracing(port, sink);
  tracing.writePort(890, 213);
  tracing.readPort(888);
  tracing.readPort(889);
  EXPECT_FALSE(sink.failed());
  EXPECT_EQ(readFile(file), "W 890 213\nR 888 0\nR 889 255\n");
}

TEST(FileTraceSink, OpenTruncatesAnOldTrace) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::filesystem::path file = dir.path() / "trace.txt";
  {
    std::ofstream old(file);
    old << "an old and much longer trace\nW 1 2\n";
  }
  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open(file.string(), error)) << error;
  sink.writeLine("W 890 212");
  EXPECT_EQ(readFile(file), "W 890 212\n");
}

TEST(FileTraceSink, OpenFailureGivesAReason) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::filesystem::path file = dir.path() / "no-such-dir" / "trace.txt";

  FileTraceSink sink;
  std::string error;
  EXPECT_FALSE(sink.open(file.string(), error));
  EXPECT_FALSE(error.empty());
  // A closed sink takes lines without doing anything.
  sink.writeLine("W 890 213");
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(FileTraceSink, FailedWriteStopsTheTrace) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open("/dev/full", error)) << error;
  ::testing::internal::CaptureStderr();
  sink.writeLine("W 890 213");
  sink.writeLine("W 890 212");
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(sink.failed());
  // One message, not one per line.
  EXPECT_NE(messages.find("/dev/full"), std::string::npos) << messages;
  EXPECT_EQ(messages.find('\n'), messages.size() - 1) << messages;
}

}  // namespace
}  // namespace zarrikon
