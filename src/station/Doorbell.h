#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace zarrikon {

// Wakes the event loop of the thread that made it, from any thread, without
// Qt's cross-thread posting: that allocates an event on the calling thread
// and frees it on the event thread through Qt's own primitives, which a
// thread checker cannot see (Debian's Qt is not instrumented), and it would
// allocate under the model's lock. ring() writes to an eventfd: no
// allocation, no wait, no lock; the event loop then runs the handler once
// for however many rings came before it. What the handler is to take, the
// ringer leaves behind a mutex of its own.
class Doorbell {
 public:
  explicit Doorbell(std::function<void()> handler);
  ~Doorbell();
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  // From any thread, under any lock.
  void ring();

 private:
  void answer();

  std::function<void()> handler_;
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  // Without an eventfd (out of descriptors): a flag the event thread looks
  // at every fallbackPollMs, as a Qt post would break the lock's rules.
  static constexpr int fallbackPollMs = 10;
  std::atomic<bool> rung_{false};
  std::unique_ptr<QTimer> fallback_;
};

}  // namespace zarrikon
