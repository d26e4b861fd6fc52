/*
 * Wakes the event loop through an eventfd that a QSocketNotifier watches; if no eventfd can be
 * made, an atomic flag polled every 10 ms by a QTimer takes its place, with the handler run once
 * per answered ring.
 */
#include "station/Doorbell.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>

namespace zarrikon {

Doorbell::Doorbell(std::function<void()> handler) : handler_(std::move(handler)) {
  fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd_ < 0) {
    fallback_ = std::make_unique<QTimer>();
    QObject::connect(fallback_.get(), &QTimer::timeout, [this] {
      if (rung_.exchange(false)) handler_();
    });
    fallback_->start(fallbackPollMs);
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { answer(); });
}

Doorbell::~Doorbell() {
  // The notifier goes before the descriptor is closed, so it never watches a closed descriptor.
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void Doorbell::ring() {
  if (fd_ < 0) {
    rung_.store(true);
    return;
  }
  const std::uint64_t one = 1;
  // Fails only when the count is near 2^64: the bell is ringing already.
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Doorbell::answer() {
  std::uint64_t count = 0;
  // Reading an eventfd returns its count and resets it to zero, so many rings before this give one
  // handler call.
  while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
  handler_();
}

}  // namespace zarrikon
