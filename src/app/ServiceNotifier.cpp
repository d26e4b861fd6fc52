/*
 * Tells a service manager about the run by sending text datagrams to the socket that
 * $NOTIFY_SOCKET names, whose address is built once in the constructor. The socket is
 * non-blocking, and every message goes through send(), which gives up quietly when the descriptor
 * never opened or the datagram cannot go. tickDone() spaces watchdog pings by half the interval,
 * keeping the last ping's clock count in an atomic.
 */
#include "ServiceNotifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace zarrikon {

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The interval systemd gives in $WATCHDOG_USEC, when it is meant for this
// process; zero when there is none.
std::chrono::microseconds watchdogFromEnvironment() {
  const std::string pid = environment("WATCHDOG_PID");
  // A watchdog meant for another process, named by its pid, is left to that process.
  if (!pid.empty() && pid != std::to_string(getpid())) return {};
  const std::string usec = environment("WATCHDOG_USEC");
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(usec.c_str(), &end, 10);
  // An empty value, trailing characters or an overflow (ERANGE) leave no watchdog.
  if (usec.empty() || *end != '\0' || errno != 0) return {};
  return std::chrono::microseconds(value);
}

}  // namespace

ServiceNotifier::ServiceNotifier()
    : ServiceNotifier(environment("NOTIFY_SOCKET"), watchdogFromEnvironment()) {}

ServiceNotifier::ServiceNotifier(std::string socket, std::chrono::microseconds watchdog)
    : watchdog_(watchdog) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path, or an abstract name after '@'; nothing that does not fit.
  if (socket.size() < 2 || socket.size() >= sizeof address.sun_path ||
      (socket[0] != '/' && socket[0] != '@')) {
    return;
  }
  std::memcpy(address.sun_path, socket.data(), socket.size());
  // An abstract name starts with a NUL byte in place of the '@'.
  if (socket[0] == '@') address.sun_path[0] = '\0';
  // A path counts its terminating NUL, which comes from the zeroed address; an abstract name does
  // not. For "/run/n" (6 bytes) the length is the offset plus 7.
  const std::size_t length = offsetof(sockaddr_un, sun_path) + socket.size() + (socket[0] == '/');
  address_.assign(reinterpret_cast<const char*>(&address), length);
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

ServiceNotifier::~ServiceNotifier() {
  if (fd_ >= 0) ::close(fd_);
}

bool ServiceNotifier::send(const char* text) {
  if (fd_ < 0) return false;
  const auto* address = reinterpret_cast<const sockaddr*>(address_.data());
  return ::sendto(fd_, text, std::strlen(text), MSG_NOSIGNAL | MSG_DONTWAIT, address,
                  static_cast<socklen_t>(address_.size())) >= 0;
}

void ServiceNotifier::ready() { send("READY=1\nSTATUS=tuning the transceiver"); }

void ServiceNotifier::stopping() { send("STOPPING=1"); }

void ServiceNotifier::tickDone(Clock::time_point now) {
  if (fd_ < 0 || watchdog_.count() <= 0) return;
  const Clock::rep last = lastPing_.load(std::memory_order_relaxed);
  const Clock::rep at = now.time_since_epoch().count();
  const auto half = std::chrono::duration_cast<Clock::duration>(watchdog_ / 2).count();
  // A last value of 0 means no ping yet, so the first tick always sends one. With an interval of
  // 10 s, a tick 3 s after the last ping sends nothing.
  if (last != 0 && at - last < half) return;
  lastPing_.store(at, std::memory_order_relaxed);
  send("WATCHDOG=1");
}

}  // namespace zarrikon
