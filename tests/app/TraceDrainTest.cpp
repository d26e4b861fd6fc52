#include "TraceDrain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "port/TracingPort.h"

namespace zarrikon {
namespace {

using namespace std::chrono_literals;

// Polls until `done` holds, for up to a minute: a loaded machine may take
// long to run the writer, and the tests must not fail for that.
bool waitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "W 890 <n % 256>", as the trace writes a data-register access.
std::string accessLine(int n) { return "W 890 " + std::to_string(n % 256); }

// What the lines from..to-1 look like in the file.
std::string accessLines(int from, int to) {
  std::string text;
  for (int n = from; n < to; ++n) text += accessLine(n) + "\n";
  return text;
}

// The stop handler's lines, as the writer thread reports them.
struct StopMessages {
  std::mutex mutex;
  std::vector<std::string> lines;

  void attach(FileTraceSink& sink) {
    sink.setStopHandler([this](const std::string& line) {
      const std::lock_guard lock(mutex);
      lines.push_back(line);
    });
  }
  std::vector<std::string> taken() {
    const std::lock_guard lock(mutex);
    return lines;
  }
};

class TraceDrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ignoreTraceWriteSignals();
    char pattern[] = "/tmp/zarrikon-drain-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(TraceDrainTest, WakesWhenLinesWaitAndWritesThemUnasked) {
  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open(path("trace"), error)) << error;
  TraceDrain drain(sink);

  // No flush() from here: only the writer moves the lines.
  for (int n = 0; n < 3; ++n) sink.writeLine(accessLine(n));
  const std::string first = accessLines(0, 3);
  EXPECT_TRUE(waitFor([&] { return readFile(path("trace")) == first; })) << readFile(path("trace"));
  // Once the buffer is empty, the next line wakes the writer again.
  sink.writeLine(accessLine(3));
  EXPECT_TRUE(waitFor([&] { return readFile(path("trace")) == accessLines(0, 4); }))
      << readFile(path("trace"));
  EXPECT_FALSE(sink.failed());
}

TEST_F(TraceDrainTest, WaitsForAFullPipeAndDeliversEveryLineWholeAndInOrder) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open(path("fifo"), error)) << error;
  TraceDrain drain(sink);

  // 12000 lines of 9 to 11 bytes: more than a pipe holds (64 KiB), less than
  // the buffer (256 KiB). They all go in before the reader starts, so the
  // writer has to wait for room.
  constexpr int lineCount = 12000;
  const std::string expected = accessLines(0, lineCount);
  ASSERT_GT(expected.size(), 65536U);
  ASSERT_LT(expected.size(), FileTraceSink::defaultCapacity);
  for (int n = 0; n < lineCount; ++n) sink.writeLine(accessLine(n));

  std::string received;
  char buffer[4096];
  EXPECT_TRUE(waitFor([&] {
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
    return received.size() >= expected.size();
  })) << received.size()
      << " of " << expected.size() << " bytes";
  EXPECT_EQ(received, expected);
  EXPECT_FALSE(sink.failed());
  drain.stop();
  EXPECT_TRUE(sink.finish(0ms)) << sink.shortfall();
  ::close(reader);
}

TEST_F(TraceDrainTest, StopLeavesLaterLinesToFinish) {
  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open(path("trace"), error)) << error;
  TraceDrain drain(sink);
  sink.writeLine(accessLine(0));
  ASSERT_TRUE(waitFor([&] { return readFile(path("trace")) == accessLines(0, 1); }));

  drain.stop();
  drain.stop();  // twice is harmless
  sink.writeLine(accessLine(1));
  sink.writeLine(accessLine(2));
  // No writer any more: the file holds what it held.
  EXPECT_EQ(readFile(path("trace")), accessLines(0, 1));
  EXPECT_TRUE(sink.finish(0ms)) << sink.shortfall();
  EXPECT_EQ(readFile(path("trace")), accessLines(0, 3));
}

// A file that fails the writer: tracing stops with one line naming the file
// and the reason, the file keeps only whole lines, and the end of the run
// reports the lines that did not reach it.
struct FailingFile {
  const char* name;
  // The file's path in the test's folder, or an absolute one.
  const char* file;
  // A file-size limit in bytes for the test's process, or 0 for none.
  rlim_t sizeLimit;
  const char* reason;
  // Whole lines that reach the file, out of the 50 written: a 105-byte
  // limit holds ten 10-byte lines and half of the eleventh, which is cut.
  int linesKept;
};

class TraceDrainFailureTest : public TraceDrainTest,
                              public ::testing::WithParamInterface<FailingFile> {};

TEST_P(TraceDrainFailureTest, StopsOnceKeepsWholeLinesAndReportsTheShortfall) {
  const FailingFile& c = GetParam();
  const std::string file = c.file[0] == '/' ? c.file : path(c.file);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  if (c.sizeLimit > 0) {
    rlimit limited = saved;
    limited.rlim_cur = c.sizeLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  }
  FileTraceSink sink;
  StopMessages messages;
  messages.attach(sink);
  std::string error;
  ASSERT_TRUE(sink.open(file, error)) << error;
  {
    TraceDrain drain(sink);
    // "W 890 100" to "W 890 149": 10 bytes each with the line end.
    for (int n = 100; n < 150; ++n) sink.writeLine(accessLine(n));
    EXPECT_TRUE(waitFor([&] { return sink.failed(); }));
  }
  EXPECT_FALSE(sink.finish(0ms));
  ::setrlimit(RLIMIT_FSIZE, &saved);

  const std::vector<std::string> expectedMessages = {
      "trace file " + file + ": " + c.reason +
      "; tracing stopped, later port accesses are not traced"};
  EXPECT_EQ(messages.taken(), expectedMessages);
  if (c.file[0] != '/') {
    EXPECT_EQ(readFile(file), accessLines(100, 100 + c.linesKept));
  }
  EXPECT_EQ(sink.shortfall(), "trace file " + file +
                                  " is incomplete: " + std::to_string(50 - c.linesKept) +
                                  " of 50 port accesses were not traced");
}

INSTANTIATE_TEST_SUITE_P(
    Files, TraceDrainFailureTest,
    ::testing::Values(FailingFile{"DevFull", "/dev/full", 0, "No space left on device", 0},
                      FailingFile{"FileSizeLimit", "trace", 105, "File too large", 10}),
    [](const ::testing::TestParamInfo<FailingFile>& param) { return param.param.name; });

TEST_F(TraceDrainTest, AReaderThatFallsBehindStopsTheTraceWithoutLosingWholeness) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  FileTraceSink sink(1000);
  StopMessages messages;
  messages.attach(sink);
  std::string error;
  ASSERT_TRUE(sink.open(path("fifo"), error)) << error;
  TraceDrain drain(sink);

  // The reader takes nothing, and 99 KB is more than the pipe and the
  // 1000-byte buffer hold together.
  constexpr int lineCount = 10000;
  for (int n = 0; n < lineCount; ++n) sink.writeLine(accessLine(n));
  ASSERT_TRUE(waitFor([&] { return sink.failed(); }));
  drain.stop();
  EXPECT_FALSE(sink.finish(0ms));

  std::string received;
  char buffer[4096];
  for (ssize_t got = 0; (got = ::read(reader, buffer, sizeof buffer)) > 0;) {
    received.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(reader);
  // Whatever got through is the first lines, whole.
  std::istringstream lines(received);
  std::string line;
  int reached = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line, accessLine(reached));
    ++reached;
  }
  EXPECT_TRUE(received.empty() || received.back() == '\n');
  EXPECT_GT(reached, 0);
  EXPECT_LT(reached, lineCount);
  const std::vector<std::string> expectedMessages = {
      "trace file " + path("fifo") +
      ": the reader is not keeping up (1 KiB waiting); tracing stopped, later port accesses "
      "are not traced"};
  EXPECT_EQ(messages.taken(), expectedMessages);
  EXPECT_EQ(sink.shortfall(), "trace file " + path("fifo") + " is incomplete: " +
                                  std::to_string(lineCount - reached) + " of " +
                                  std::to_string(lineCount) + " port accesses were not traced");
}

}  // namespace
}  // namespace zarrikon
