#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "LineMap.h"
#include "Port.h"
#include "VcdTrace.h"

namespace zarrikon {

// What a trace file holds: text lines, or a Value Change Dump of the pins.
enum class TraceFormat { text, vcd };

// The format a trace file's name asks for: a Value Change Dump for a name
// ending in ".vcd" (any case), text lines for any other.
TraceFormat traceFormatOf(std::string_view path);

// Where trace lines go. Each call carries one whole record of one access,
// without its end (the first record of a Value Change Dump carries the
// file's header before it).
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void writeLine(std::string_view line) = 0;
  // The format the records are to take.
  virtual TraceFormat format() const { return TraceFormat::text; }
};

// Appends trace lines to a file without ever holding up the caller: the file
// may be a FIFO whose reader stalls, a full disk or past the file-size limit,
// and the radio must go on all the same.
//
// Lines wait in a bounded buffer and go out from a writer of their own
// (flush(), when the file can take more) in non-blocking writes of whole
// lines; into a pipe or socket at most PIPE_BUF bytes each, which it takes
// whole or not at all. The buffer has a lock of its own, never held during a write: a
// write to a regular file can sleep for tens of milliseconds, and a port
// access must never wait for it. One thread at a time flushes. So the file
// only ever holds whole lines: a regular file that takes part of a write
// (disk full, file-size limit) is cut back to its last whole line when
// tracing stops.
//
// Tracing stops for good when a write fails (say, no space left) or when the
// buffer is full because the reader is not keeping up; the stop handler hears
// of it once. From then on lines are only counted; finish() tells at the end
// of the run whether every line reached the file.
class FileTraceSink final : public TraceSink {
 public:
  // Told once, with one line naming the file and the reason, when tracing
  // stops. Called from writeLine(), that is inside a port access (under the
  // model's lock: it must not block, see ModelLock.h), or from flush(), on
  // the writer's thread; never with the buffer's lock held. Without a
  // handler the line goes to stderr.
  using StopHandler = std::function<void(const std::string& message)>;
  // Told when lines start waiting in an empty buffer, so that the writer
  // wakes and calls flush(). Called inside a port access with the buffer's
  // lock held: it must be quick and must not call the sink.
  using WakeHandler = std::function<void()>;

  // About 5 seconds of a run with the key up, 3 with it down, on top of
  // what a pipe holds itself (64 KiB).
  static constexpr std::size_t defaultCapacity = 256 * 1024;

  explicit FileTraceSink(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}
  ~FileTraceSink() override;
  FileTraceSink(const FileTraceSink&) = delete;
  FileTraceSink& operator=(const FileTraceSink&) = delete;

  // Creates or truncates the file, without waiting: a FIFO that no one reads
  // fails at once (and says so) instead of waiting for a reader. On failure
  // returns the reason and leaves the sink closed.
  bool open(const std::string& path, std::string& error);

  // Puts the line in the buffer; makes no system call.
  void writeLine(std::string_view line) override;
  // By the name of the file last opened.
  TraceFormat format() const override { return format_; }

  // Writes waiting lines until the buffer is empty or the file takes no more
  // without blocking. The flusher: one thread at a time.
  void flush();

  // At the end of the run, once no other thread flushes: writes what is
  // left, waiting at most `patience` for the file to take it, then drops
  // the rest. Returns true when every
  // line reached the file; otherwise shortfall() tells how many did not.
  bool finish(std::chrono::milliseconds patience);
  std::string shortfall() const;

  // Set by open() only, before any thread uses the sink.
  int fd() const { return fd_; }
  bool pending() const {
    const std::lock_guard lock(mutex_);
    return waiting();
  }
  // Whether more than half the buffer waits for the file while tracing goes
  // on. Work that may wait (requests from the network) should then wait, so
  // that the tick's lines always find room; a flood of requests is thus
  // paced by the file instead of stopping the trace within milliseconds.
  bool crowded() const {
    const std::lock_guard lock(mutex_);
    return !stopped_ && fd_ >= 0 && buffer_.size() - head_ > capacity_ / 2;
  }
  // True once tracing has stopped (a failed write or a full buffer).
  bool failed() const {
    const std::lock_guard lock(mutex_);
    return stopped_;
  }
  std::uint64_t lineCount() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }
  std::uint64_t untracedCount() const {
    const std::lock_guard lock(mutex_);
    return untraced_;
  }

  void setStopHandler(StopHandler handler) {
    const std::lock_guard lock(mutex_);
    onStop_ = std::move(handler);
  }
  void setWakeHandler(WakeHandler handler) {
    const std::lock_guard lock(mutex_);
    onWake_ = std::move(handler);
  }

 private:
  bool waiting() const { return buffer_.size() > head_; }
  // Stops tracing and words the message; `dropWaiting` drops the lines
  // still waiting too (the file failed), otherwise they still go out.
  void stop(const std::string& reason, bool dropWaiting);
  // Lets the buffer's lock go, then tells the handler the message: a
  // handler that blocks (stderr on a full pipe) must not hold up the port
  // accesses of other threads waiting for the buffer.
  void tellStopped(std::unique_lock<std::mutex>& lock);
  // Counts the lines still in the buffer as not traced and cuts a part line
  // from the file.
  void dropPending();

  // Guards everything below but capacity_, fd_, regularFile_, pipe_ and path_,
  // which only open() sets, and outgoing_, the flusher's own.
  mutable std::mutex mutex_;
  std::size_t capacity_;
  int fd_ = -1;
  bool regularFile_ = false;
  bool pipe_ = false;  // a FIFO or a socket, or not known
  bool stopped_ = false;
  TraceFormat format_ = TraceFormat::text;
  std::string path_;
  std::string buffer_;          // lines waiting, from head_ on
  std::string outgoing_;        // the flusher's copy of the chunk it writes
  std::size_t head_ = 0;        // bytes of buffer_ already written
  std::uint64_t written_ = 0;   // bytes the file took
  std::uint64_t wholeEnd_ = 0;  // bytes up to the end of the last whole line
  std::uint64_t lines_ = 0;     // lines given
  std::uint64_t untraced_ = 0;  // lines that did not or will not reach the file
  StopHandler onStop_;
  WakeHandler onWake_;
  std::string stopMessage_;  // worded by stop(), told by tellStopped()
};

// A decorator that reports every access to a sink, in program order, in the
// sink's format: as text, "R <address> <value>" or "W <address> <value>",
// decimal, a read with the value it returned; or as a Value Change Dump of
// the pins (VcdTrace), timed by a fixed step per access when `inner` is the
// simulated transceiver and by the monotonic clock otherwise. `portBase` is
// the base address that the accesses use, needed only to tell the registers
// apart in a Value Change Dump; `hardware` names a real port in its header.
class TracingPort final : public Port {
 public:
  TracingPort(Port& inner, TraceSink& sink, std::int16_t portBase = lines::printerPortBase,
              std::string hardware = "Parallel port");

  std::uint8_t readPort(std::uint16_t address) override;
  void writePort(std::uint16_t address, std::uint8_t value) override;
  void flush() override { inner_.flush(); }

 private:
  void trace(char kind, std::uint16_t address, std::uint8_t value);

  Port& inner_;
  TraceSink& sink_;
  std::optional<VcdTrace> vcd_;
};

}  // namespace zarrikon
