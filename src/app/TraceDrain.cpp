#include "TraceDrain.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "clock/PeriodicTicker.h"
#include "port/TracingPort.h"

namespace zarrikon {

void ignoreTraceWriteSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  sigaction(SIGPIPE, &ignore, nullptr);
}

namespace {

void signal(int eventFd) {
  const std::uint64_t one = 1;
  while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace

TraceDrain::TraceDrain(FileTraceSink& sink) : sink_(sink) {
  if (sink_.fd() < 0) return;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Without an eventfd (out of descriptors) the lines still reach the file
  // when the run ends, through the sink's finish().
  if (wakeFd_ < 0) return;
  // One write to the eventfd each time lines start waiting in an empty
  // buffer, not one per line.
  sink_.setWakeHandler([fd = wakeFd_] { signal(fd); });
  writer_ = std::thread([this] { run(); });
  ::pthread_setname_np(writer_.native_handle(), "zarrikon-trace");
  // A flood of commands makes tens of megabytes of trace a second, which
  // the buffer holds for a few milliseconds only: the writer must not wait
  // behind busy processes for its turn. Real-time priority, below the
  // tick's, where the system grants it; otherwise it does its best.
  PeriodicTicker::askRealtime(writer_, writerPriority);
}

TraceDrain::~TraceDrain() {
  stop();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void TraceDrain::stop() {
  if (!writer_.joinable()) return;
  sink_.setWakeHandler(nullptr);
  stopping_.store(true);
  signal(wakeFd_);
  writer_.join();
}

void TraceDrain::run() {
  for (;;) {
    sink_.flush();
    // Lines that the file did not take yet (a FIFO that is full): wait for
    // room as well as for the next wake.
    pollfd watch[2] = {{wakeFd_, POLLIN, 0}, {sink_.fd(), POLLOUT, 0}};
    const bool waiting = sink_.pending();
    if (::poll(watch, waiting ? 2 : 1, -1) < 0 && errno != EINTR) return;
    if ((watch[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
      }
      if (stopping_.load()) return;
      std::this_thread::sleep_for(gatherTime);
    }
  }
}

}  // namespace zarrikon
