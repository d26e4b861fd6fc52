#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace zarrikon {

class FileTraceSink;

// A write past the file-size limit or into a FIFO whose reader has gone must
// fail (EFBIG, EPIPE) and stop the trace, not kill the program: ignores
// SIGXFSZ and SIGPIPE. Call it before the trace file is opened.
void ignoreTraceWriteSignals();

// Moves the trace from the sink's buffer to its file on a thread of its own,
// so that neither a port access nor the event loop ever waits for the file:
// a write to a regular file can sleep for tens of milliseconds when the page
// cache is throttled. The writer sleeps until lines start waiting, lets the
// burst that woke it gather for half a millisecond (a tick's loads are some
// 800 lines within about that; a flood of commands fills the buffer in a few
// milliseconds), then writes; a FIFO that takes no more is watched until it
// has room. The sink must outlive the drain.
class TraceDrain {
 public:
  // How long the writer lets a burst gather before it writes.
  static constexpr std::chrono::microseconds gatherTime{500};
  // Its SCHED_FIFO priority where granted: below the tick's 10.
  static constexpr int writerPriority = 5;

  // Starts the writer when the sink is open.
  explicit TraceDrain(FileTraceSink& sink);
  ~TraceDrain();
  TraceDrain(const TraceDrain&) = delete;
  TraceDrain& operator=(const TraceDrain&) = delete;

  // Ends the writer, after the write it is in, if any; the lines still
  // waiting stay in the sink for its finish().
  void stop();

 private:
  void run();

  FileTraceSink& sink_;
  int wakeFd_ = -1;  // an eventfd: lines wait, or the drain stops
  std::atomic<bool> stopping_{false};
  std::thread writer_;
};

}  // namespace zarrikon
