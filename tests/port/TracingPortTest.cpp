#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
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
  // Nothing reaches the file inside a port access; the event loop flushes.
  EXPECT_EQ(readFile(file), "");
  EXPECT_TRUE(sink.pending());
  sink.flush();
  EXPECT_FALSE(sink.pending());
  EXPECT_FALSE(sink.failed());
  EXPECT_EQ(readFile(file), "W 890 213\nR 888 0\nR 889 255\n");
  EXPECT_TRUE(sink.finish(std::chrono::milliseconds(0)));
  EXPECT_EQ(sink.untracedCount(), 0U);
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
  sink.flush();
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

TEST(FileTraceSink, FailedWriteStopsTheTraceWithOneMessage) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open("/dev/full", error)) << error;
  std::vector<std::string> messages;
  sink.setStopHandler([&messages](const std::string& m) { messages.push_back(m); });
  sink.writeLine("W 890 213");
  sink.writeLine("W 890 212");
  sink.flush();
  EXPECT_TRUE(sink.failed());
  EXPECT_FALSE(sink.pending());
  sink.writeLine("W 890 213");
  sink.flush();
  // One message, not one per line or per flush.
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_NE(messages[0].find("/dev/full"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find(std::strerror(ENOSPC)), std::string::npos) << messages[0];
  EXPECT_EQ(messages[0].find('\n'), std::string::npos) << messages[0];
  EXPECT_FALSE(sink.finish(std::chrono::milliseconds(0)));
  EXPECT_EQ(sink.untracedCount(), 3U);
  EXPECT_EQ(sink.shortfall(),
            "trace file /dev/full is incomplete: 3 of 3 port accesses were not traced");
}

TEST(FileTraceSink, TheStopHandlerIsToldWithTheBufferFree) {
  // A handler that blocks (stderr into a full pipe) must not hold up the
  // port accesses of other threads: it runs with the buffer's lock let go,
  // whether the writer or a port access stopped the trace.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const bool fromWriter : {true, false}) {
    SCOPED_TRACE(fromWriter ? "a failed write" : "a full buffer");
    FileTraceSink sink(fromWriter ? FileTraceSink::defaultCapacity : 16);
    std::string error;
    ASSERT_TRUE(sink.open("/dev/full", error)) << error;
    int told = 0;
    bool bufferFree = false;
    // Kept out here, so that a handler that held the buffer would fail the
    // test rather than wait for ever.
    std::future<void> other;
    sink.setStopHandler([&](const std::string&) {
      ++told;
      // Another thread's access meanwhile: it must not wait for this one.
      other = std::async(std::launch::async, [&sink] { sink.writeLine("W 890 212"); });
      bufferFree = other.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    });
    sink.writeLine("W 890 213");
    sink.writeLine("W 890 213");  // past 16 bytes
    if (fromWriter) sink.flush();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(bufferFree);
  }
}

TEST(FileTraceSink, WithoutAStopHandlerTheMessageGoesToStderr) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open("/dev/full", error)) << error;
  ::testing::internal::CaptureStderr();
  sink.writeLine("W 890 213");
  sink.flush();
  sink.writeLine("W 890 212");
  sink.flush();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("/dev/full"), std::string::npos) << messages;
  EXPECT_EQ(messages.find('\n'), messages.size() - 1) << messages;
}

TEST(FileTraceSink, TheWakeHandlerHearsWhenLinesStartWaiting) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open((dir.path() / "trace.txt").string(), error)) << error;
  int wakes = 0;
  sink.setWakeHandler([&wakes] { ++wakes; });
  sink.writeLine("W 890 213");
  sink.writeLine("R 888 0");
  EXPECT_EQ(wakes, 1);
  sink.flush();
  sink.writeLine("R 889 255");
  EXPECT_EQ(wakes, 2);
}

TEST(FileTraceSink, IsCrowdedWhileMoreThanHalfItsBufferWaits) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // "W 890 213" and its end are 10 bytes: 5 lines fill half of 100.
  FileTraceSink sink(100);
  EXPECT_FALSE(sink.crowded());  // not open
  std::string error;
  ASSERT_TRUE(sink.open((dir.path() / "trace.txt").string(), error)) << error;
  for (int i = 0; i < 5; ++i) sink.writeLine("W 890 213");
  EXPECT_FALSE(sink.crowded());
  sink.writeLine("W 890 213");
  EXPECT_TRUE(sink.crowded());
  sink.flush();
  EXPECT_FALSE(sink.crowded());

  // Once tracing has stopped nothing waits for the file any more.
  sink.setStopHandler([](const std::string&) {});
  for (int i = 0; i < 11; ++i) sink.writeLine("W 890 213");
  ASSERT_TRUE(sink.failed());
  EXPECT_FALSE(sink.crowded());
}

// Makes the calling test fail (the process dies) instead of hanging when a
// call it guards blocks; cancelled at the end of the scope.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds) { ::alarm(seconds); }
  ~HangGuard() { ::alarm(0); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

// Sets a signal to be ignored for the scope of a test.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signo) : signo_(signo) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(signo_, &ignore, &saved_);
  }
  ~IgnoredSignal() { ::sigaction(signo_, &saved_, nullptr); }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int signo_;
  struct sigaction saved_ {};
};

// Reads what the pipe holds now, without waiting.
std::string drainPipe(int fd) {
  std::string got;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return got;
    got.append(chunk, static_cast<std::size_t>(n));
  }
}

// Lines "0", "1", ... "count - 1" with their ends.
std::string numberedLines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::to_string(i) + "\n";
  return text;
}

TEST(FileTraceSink, AFifoThatNoOneReadsFailsAtOnceAndSaysSo) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string fifo = (dir.path() / "trace.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const HangGuard guard(5);
  FileTraceSink sink;
  std::string error;
  EXPECT_FALSE(sink.open(fifo, error));
  EXPECT_NE(error.find("FIFO that no one reads"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(FileTraceSink, AStalledReaderNeverHoldsUpTheWriterAndGetsOnlyWholeLines) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string fifo = (dir.path() / "trace.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const HangGuard guard(10);

  // A pipe of one page and a buffer of 1000 bytes: lines "0\n" to "1999\n"
  // are 8890 bytes, far more than both hold.
  constexpr std::size_t capacity = 1000;
  constexpr std::size_t total = 2000;
  FileTraceSink sink(capacity);
  std::string error;
  ASSERT_TRUE(sink.open(fifo, error)) << error;
  ASSERT_GE(::fcntl(sink.fd(), F_SETPIPE_SZ, 4096), 4096);
  std::vector<std::string> messages;
  sink.setStopHandler([&messages](const std::string& m) { messages.push_back(m); });
  for (std::size_t i = 0; i < total; ++i) {
    sink.writeLine(std::to_string(i));
    if (i % 100 == 99) sink.flush();
  }
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_NE(messages[0].find("not keeping up"), std::string::npos) << messages[0];
  EXPECT_TRUE(sink.failed());

  // The reader wakes up: it gets the lines in order, whole, first the pipe's
  // and then those that waited in the buffer, and nothing after the stop.
  std::string got = drainPipe(reader);
  EXPECT_FALSE(got.empty());
  EXPECT_EQ(got, numberedLines(static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n'))));
  while (sink.pending()) {
    sink.flush();
    got += drainPipe(reader);
  }
  const auto traced = static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n'));
  EXPECT_EQ(got, numberedLines(traced));
  // At most a full buffer and a full pipe before the stop.
  EXPECT_LE(got.size(), capacity + 4096);
  EXPECT_GT(got.size(), capacity);
  EXPECT_FALSE(sink.finish(std::chrono::milliseconds(0)));
  EXPECT_EQ(sink.untracedCount(), total - traced);
  EXPECT_EQ(sink.lineCount(), total);
  EXPECT_EQ(messages.size(), 1U);
  ::close(reader);
}

TEST(FileTraceSink, FinishGivesUpOnAStalledReaderWithinItsPatience) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string fifo = (dir.path() / "trace.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const HangGuard guard(10);
  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open(fifo, error)) << error;
  ASSERT_GE(::fcntl(sink.fd(), F_SETPIPE_SZ, 4096), 4096);
  for (int i = 0; i < 1000; ++i) sink.writeLine(std::to_string(i));  // 3890 bytes
  sink.flush();
  EXPECT_FALSE(sink.pending());
  for (int i = 1000; i < 2000; ++i) sink.writeLine(std::to_string(i));  // 5000 more
  sink.flush();
  ASSERT_TRUE(sink.pending());

  // A plain 200 ms sleep just before and just after: how long such a wait
  // takes on this machine now, the floor for the bound.
  const auto plainWait = [] {
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return std::chrono::steady_clock::now() - from;
  };
  const auto plainBefore = plainWait();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sink.finish(std::chrono::milliseconds(200)));
  const auto waited = std::chrono::steady_clock::now() - start;
  const auto plain = std::max(plainBefore, plainWait());
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  // Bounded: it gives up as a plain wait does, not when the reader reads.
  EXPECT_LT(waited, 5 * plain);
  const std::string got = drainPipe(reader);
  const auto traced = static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n'));
  EXPECT_EQ(got, numberedLines(traced));
  EXPECT_EQ(sink.untracedCount(), 2000 - traced);
  ::close(reader);
}

TEST(FileTraceSink, AReaderThatLeavesStopsTheTrace) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string fifo = (dir.path() / "trace.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const IgnoredSignal noSigpipe(SIGPIPE);  // as the program has it
  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open(fifo, error)) << error;
  ::close(reader);
  std::vector<std::string> messages;
  sink.setStopHandler([&messages](const std::string& m) { messages.push_back(m); });
  sink.writeLine("W 890 213");
  sink.flush();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_NE(messages[0].find(std::strerror(EPIPE)), std::string::npos) << messages[0];
  EXPECT_FALSE(sink.finish(std::chrono::milliseconds(0)));
}

TEST(FileTraceSink, TheFileSizeLimitCutsTheFileBackToItsLastWholeLine) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::filesystem::path file = dir.path() / "trace.txt";
  FileTraceSink sink;
  std::string error;
  ASSERT_TRUE(sink.open(file.string(), error)) << error;
  std::vector<std::string> messages;
  sink.setStopHandler([&messages](const std::string& m) { messages.push_back(m); });
  for (int i = 0; i < 20; ++i) sink.writeLine("W 888 12");  // 9 bytes each

  // 100 bytes: eleven lines (99 bytes) and the first byte of the twelfth.
  {
    const IgnoredSignal noSigxfsz(SIGXFSZ);  // as the program has it
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    sink.flush();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  }
  std::string expected;
  for (int i = 0; i < 11; ++i) expected += "W 888 12\n";
  EXPECT_EQ(readFile(file), expected);
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_NE(messages[0].find(std::strerror(EFBIG)), std::string::npos) << messages[0];
  EXPECT_FALSE(sink.finish(std::chrono::milliseconds(0)));
  EXPECT_EQ(sink.untracedCount(), 9U);
}

}  // namespace
}  // namespace zarrikon
