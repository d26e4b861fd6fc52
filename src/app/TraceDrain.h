#pragma once

#include <memory>

class QSocketNotifier;

namespace zarrikon {

class FileTraceSink;

// A write past the file-size limit or into a FIFO whose reader has gone must
// fail (EFBIG, EPIPE) and stop the trace, not kill the program: ignores
// SIGXFSZ and SIGPIPE. Call it before the trace file is opened.
void ignoreTraceWriteSignals();

// Moves the trace from the sink's buffer to its file from the event loop,
// whenever the file can take more without blocking, so that no port access
// ever waits for the trace. Needs the application object; the sink must
// outlive it.
class TraceDrain {
 public:
  explicit TraceDrain(FileTraceSink& sink);
  ~TraceDrain();
  TraceDrain(const TraceDrain&) = delete;
  TraceDrain& operator=(const TraceDrain&) = delete;

 private:
  void drain();

  FileTraceSink& sink_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace zarrikon
