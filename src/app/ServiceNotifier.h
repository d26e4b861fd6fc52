#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace zarrikon {

// What a run tells the service manager that started it (systemd's
// Type=notify): that it is ready, that it is alive, that it is stopping.
// Each is one datagram to the socket that $NOTIFY_SOCKET names (a path, or
// an abstract socket where it begins with '@'). Without $NOTIFY_SOCKET it
// does nothing, so a run from a terminal is as before.
class ServiceNotifier {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads $NOTIFY_SOCKET, and $WATCHDOG_USEC where $WATCHDOG_PID is unset
  // or names this process.
  ServiceNotifier();
  // For the tests: the socket and the watchdog's interval as given.
  ServiceNotifier(std::string socket, std::chrono::microseconds watchdog);
  ~ServiceNotifier();
  ServiceNotifier(const ServiceNotifier&) = delete;
  ServiceNotifier& operator=(const ServiceNotifier&) = delete;

  bool active() const { return fd_ >= 0; }
  // READY=1: the port is open, the radio started and the servers listen.
  void ready();
  // STOPPING=1: the run ends.
  void stopping();
  // Called after each tick, on the tick's thread, with no lock held: a
  // WATCHDOG=1 when half the watchdog's interval has passed since the last
  // one, so that a tick that stops coming lets the manager restart the run.
  // Never blocks.
  void tickDone(Clock::time_point now = Clock::now());

  std::chrono::microseconds watchdogInterval() const { return watchdog_; }

 private:
  // False, quietly, when the datagram could not go: the manager is gone or
  // busy, and a run must not stop for that.
  bool send(const char* text);

  int fd_ = -1;
  std::string address_;  // the sockaddr_un as bytes
  std::chrono::microseconds watchdog_{0};
  std::atomic<Clock::rep> lastPing_{0};
};

}  // namespace zarrikon
