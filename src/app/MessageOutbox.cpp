/*
 * Queues messages from any thread and writes them on the event thread. post() appends under the
 * mutex and rings the doorbell only when the queue was empty. deliverFromEventLoop() installs the
 * doorbell and the show callback, then rings for anything posted earlier. deliver() swaps the
 * queue out and writes each message as one line before showing it.
 */
#include "MessageOutbox.h"

#include <cerrno>

#include "clock/LockRules.h"
#include "station/Doorbell.h"

namespace zarrikon {

MessageOutbox::MessageOutbox(int fd) : fd_(fd) {
  // Room for a few, so that a post rarely allocates under a caller's lock.
  waiting_.reserve(8);
}

MessageOutbox::~MessageOutbox() = default;

void MessageOutbox::post(std::string message) {
  bool ring = false;
  {
    const std::lock_guard hold(mutex_);
    // One delivery drains the whole queue, so only the first message needs to ring; before
    // deliverFromEventLoop() runs, messages only wait.
    ring = waiting_.empty() && doorbell_ != nullptr;
    waiting_.push_back(std::move(message));
  }
  if (ring) doorbell_->ring();
}

void MessageOutbox::deliverFromEventLoop(Show show) {
  show_ = std::move(show);
  bool waiting = false;
  {
    const std::lock_guard hold(mutex_);
    doorbell_ = std::make_unique<Doorbell>([this] { deliver(); });
    waiting = !waiting_.empty();
  }
  if (waiting) doorbell_->ring();
}

void MessageOutbox::deliver() {
  std::vector<std::string> messages;
  {
    const std::lock_guard hold(mutex_);
    // Swapping takes the batch out, so posts made while writing go into a fresh queue.
    messages.swap(waiting_);
    waiting_.reserve(8);
  }
  if (!messages.empty() && fd_ == STDERR_FILENO) expectModelLockFree("a stderr write");
  for (const std::string& message : messages) {
    const std::string line = "zarrikon: " + message + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
      // A write interrupted by a signal is retried; any other error or a zero write drops the rest
      // of that line, but the message is still shown.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (show_) show_(message);
  }
}

}  // namespace zarrikon
