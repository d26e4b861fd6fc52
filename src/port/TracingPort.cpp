#include "TracingPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "SimulatedPort.h"
#include "clock/LockRules.h"

namespace zarrikon {

TraceFormat traceFormatOf(std::string_view path) {
  constexpr std::string_view ending = ".vcd";
  if (path.size() < ending.size()) return TraceFormat::text;
  const std::string_view tail = path.substr(path.size() - ending.size());
  const bool vcd = std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
  return vcd ? TraceFormat::vcd : TraceFormat::text;
}

FileTraceSink::~FileTraceSink() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileTraceSink::open(const std::string& path, std::string& error) {
  // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader,
  // and a device for its carrier; it also keeps every later write from
  // waiting for a reader that has stopped reading.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int cause = errno;
    struct stat info {};
    if (cause == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
      // Waiting for a reader would either hold up the radio or lose the
      // start of its trace; the reader comes first.
      error = "it is a FIFO that no one reads; start its reader first";
    } else {
      error = std::strerror(cause);
    }
    return false;
  }
  const std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  regularFile_ = known && S_ISREG(info.st_mode);
  pipe_ = !known || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
  stopped_ = false;
  format_ = traceFormatOf(path);
  path_ = path;
  buffer_.clear();
  head_ = 0;
  written_ = wholeEnd_ = lines_ = untraced_ = 0;
  return true;
}

void FileTraceSink::writeLine(std::string_view line) {
  if (fd_ < 0) return;
  std::unique_lock lock(mutex_);
  ++lines_;
  if (stopped_) {
    ++untraced_;
    return;
  }
  const std::size_t waiting = buffer_.size() - head_;
  if (waiting + line.size() + 1 > capacity_) {
    ++untraced_;
    // The lines already waiting are whole and still go out if the reader
    // catches up; nothing after them does.
    stop("the reader is not keeping up (" + std::to_string((waiting + 1023) / 1024) +
             " KiB waiting)",
         false);
    tellStopped(lock);
    return;
  }
  buffer_.append(line);
  buffer_.push_back('\n');
  if (waiting == 0 && onWake_) onWake_();
}

void FileTraceSink::flush() {
  std::unique_lock lock(mutex_);
  while (fd_ >= 0 && waiting()) {
    // Whole lines; into a pipe at most PIPE_BUF bytes unless one line is
    // longer, which a pipe takes whole or not at all. A file or a device
    // (/dev/null) takes all there is in one write, which keeps up with a
    // flood of commands; a part that a regular file takes is cut back when
    // tracing stops.
    const std::string_view rest(buffer_.data() + head_, buffer_.size() - head_);
    std::size_t chunk = rest.size();
    if (chunk > PIPE_BUF && pipe_) {
      const std::size_t lastEnd = rest.rfind('\n', PIPE_BUF - 1);
      chunk = (lastEnd != std::string_view::npos ? lastEnd : rest.find('\n')) + 1;
    }
    // Written from a copy, without the lock: lines keep coming meanwhile and
    // may move the buffer. Only the flusher moves head_ or drops lines, so
    // the chunk is still at head_ afterwards.
    outgoing_.assign(rest.data(), chunk);
    lock.unlock();
    const ssize_t n = ::write(fd_, outgoing_.data(), chunk);
    const int cause = errno;
    lock.lock();
    if (n < 0 && cause == EINTR) continue;
    if (n < 0 && (cause == EAGAIN || cause == EWOULDBLOCK)) break;
    if (n <= 0) {
      const std::string reason = n < 0 ? std::strerror(cause) : "the file takes nothing more";
      if (stopped_) {
        dropPending();  // already told
      } else {
        stop(reason, true);
        tellStopped(lock);
      }
      return;
    }
    const auto taken = static_cast<std::size_t>(n);
    const std::size_t lastEnd = std::string_view(outgoing_).substr(0, taken).rfind('\n');
    if (lastEnd != std::string_view::npos) wholeEnd_ = written_ + lastEnd + 1;
    written_ += taken;
    head_ += taken;
  }
  if (head_ == buffer_.size()) {
    buffer_.clear();
    head_ = 0;
  } else if (head_ >= buffer_.size() / 2) {
    buffer_.erase(0, head_);
    head_ = 0;
  }
}

bool FileTraceSink::finish(std::chrono::milliseconds patience) {
  if (fd_ < 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    flush();
    if (!pending()) break;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) break;
    pollfd watch{fd_, POLLOUT, 0};
    if (::poll(&watch, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
  }
  const std::lock_guard lock(mutex_);
  dropPending();
  return untraced_ == 0;
}

std::string FileTraceSink::shortfall() const {
  const std::lock_guard lock(mutex_);
  return "trace file " + path_ + " is incomplete: " + std::to_string(untraced_) + " of " +
         std::to_string(lines_) + " port accesses were not traced";
}

void FileTraceSink::stop(const std::string& reason, bool dropWaiting) {
  stopped_ = true;
  if (dropWaiting) dropPending();
  stopMessage_ = "trace file " + path_ + ": " + reason +
                 "; tracing stopped, later port accesses are not traced";
}

void FileTraceSink::tellStopped(std::unique_lock<std::mutex>& lock) {
  const std::string message = std::move(stopMessage_);
  const StopHandler handler = onStop_;
  lock.unlock();
  if (handler) {
    handler(message);
  } else {
    writeStderrLine(message);
  }
}

void FileTraceSink::dropPending() {
  const std::string_view rest(buffer_.data() + head_, buffer_.size() - head_);
  untraced_ += static_cast<std::uint64_t>(std::count(rest.begin(), rest.end(), '\n'));
  buffer_.clear();
  head_ = 0;
  // A regular file that took part of a line loses that part: a cut line
  // could still parse, with the wrong value. A pipe never took one.
  if (written_ > wholeEnd_ && regularFile_ &&
      ::ftruncate(fd_, static_cast<off_t>(wholeEnd_)) == 0) {
    written_ = wholeEnd_;
  }
}

TracingPort::TracingPort(Port& inner, TraceSink& sink, std::int16_t portBase, std::string hardware)
    : inner_(inner), sink_(sink) {
  if (sink.format() == TraceFormat::vcd) {
    // The simulation has no time of its own but the order of its accesses.
    const bool simulated = dynamic_cast<const SimulatedPort*>(&inner) != nullptr;
    vcd_.emplace(simulated ? VcdTrace::Timing::step : VcdTrace::Timing::monotonic, portBase,
                 std::move(hardware));
  }
}

std::uint8_t TracingPort::readPort(std::uint16_t address) {
  const std::uint8_t value = inner_.readPort(address);
  trace('R', address, value);
  return value;
}

void TracingPort::writePort(std::uint16_t address, std::uint8_t value) {
  inner_.writePort(address, value);
  trace('W', address, value);
}

void TracingPort::trace(char kind, std::uint16_t address, std::uint8_t value) {
  if (vcd_) {
    std::uint64_t now = 0;
    if (vcd_->timing() == VcdTrace::Timing::monotonic) {
      now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
    }
    sink_.writeLine(vcd_->record(kind == 'W', address, value, now));
    return;
  }
  char line[16];
  char* p = line;
  *p++ = kind;
  *p++ = ' ';
  p = std::to_chars(p, line + sizeof line, address).ptr;
  *p++ = ' ';
  p = std::to_chars(p, line + sizeof line, value).ptr;
  sink_.writeLine(std::string_view(line, static_cast<std::size_t>(p - line)));
}

}  // namespace zarrikon
