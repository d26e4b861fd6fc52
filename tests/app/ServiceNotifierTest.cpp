// What the service manager is told, read from a socket of the test's own in
// place of systemd's: the datagrams' texts, where $NOTIFY_SOCKET points in
// both its forms, the watchdog's pace, and that a stalled tick stops feeding
// the watchdog while a running one keeps feeding it.

#include "ServiceNotifier.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "port/SimulatedPort.h"
#include "station/Station.h"

namespace zarrikon {
namespace {

using namespace std::chrono_literals;

// A datagram socket standing in for systemd's: bound to a path in a
// directory of its own, or to an abstract name.
class FakeManager {
 public:
  explicit FakeManager(bool abstract) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string unique = std::to_string(getpid()) + "-" + std::to_string(++count_);
    std::size_t length = 0;
    if (abstract) {
      name_ = "@zarrikon-notify-test-" + unique;
      std::memcpy(address.sun_path, name_.data(), name_.size());
      address.sun_path[0] = '\0';
      length = offsetof(sockaddr_un, sun_path) + name_.size();
    } else {
      char directory[] = "/tmp/zarrikon-notify-XXXXXX";
      directory_ = ::mkdtemp(directory);
      name_ = directory_ + "/notify";
      std::memcpy(address.sun_path, name_.c_str(), name_.size() + 1);
      length = sizeof address;
    }
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                    static_cast<socklen_t>(length)) == 0;
  }
  ~FakeManager() {
    ::close(fd_);
    if (!directory_.empty()) {
      ::unlink(name_.c_str());
      ::rmdir(directory_.c_str());
    }
  }
  FakeManager(const FakeManager&) = delete;
  FakeManager& operator=(const FakeManager&) = delete;

  bool bound() const { return bound_; }
  const std::string& name() const { return name_; }

  // Every datagram that comes within `wait`.
  std::vector<std::string> read(std::chrono::milliseconds wait) {
    std::vector<std::string> texts;
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd in{fd_, POLLIN, 0};
      if (::poll(&in, 1, static_cast<int>(std::max(left, 0ms).count())) <= 0) return texts;
      char buffer[512];
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got >= 0) texts.emplace_back(buffer, static_cast<std::size_t>(got));
    }
  }
  // The first datagram, waiting for it up to a minute.
  std::string next() {
    const std::vector<std::string> texts = readOne();
    return texts.empty() ? std::string("(nothing)") : texts.front();
  }

 private:
  std::vector<std::string> readOne() {
    pollfd in{fd_, POLLIN, 0};
    if (::poll(&in, 1, 60000) <= 0) return {};
    char buffer[512];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0) return {};
    return {std::string(buffer, static_cast<std::size_t>(got))};
  }

  static inline int count_ = 0;
  int fd_ = -1;
  bool bound_ = false;
  std::string name_;
  std::string directory_;
};

std::size_t pings(const std::vector<std::string>& texts) {
  std::size_t count = 0;
  for (const std::string& text : texts) count += text == "WATCHDOG=1";
  return count;
}

TEST(ServiceNotifierTest, TellsReadyAndStoppingThroughAPathOrAnAbstractSocket) {
  for (const bool abstract : {false, true}) {
    SCOPED_TRACE(abstract ? "abstract" : "path");
    FakeManager manager(abstract);
    ASSERT_TRUE(manager.bound());
    ServiceNotifier notifier(manager.name(), 0us);
    ASSERT_TRUE(notifier.active());
    notifier.ready();
    EXPECT_EQ(manager.next(), "READY=1\nSTATUS=tuning the transceiver");
    notifier.stopping();
    EXPECT_EQ(manager.next(), "STOPPING=1");
    // No watchdog asked for: no ping, however many ticks.
    for (int i = 0; i < 3; ++i) notifier.tickDone();
    EXPECT_TRUE(manager.read(100ms).empty());
  }
}

TEST(ServiceNotifierTest, WithoutAUsableSocketDoesNothing) {
  for (const char* socket : {"", "@", "relative/notify", "x"}) {
    SCOPED_TRACE(socket);
    ServiceNotifier notifier(socket, 1s);
    EXPECT_FALSE(notifier.active());
    notifier.ready();
    notifier.tickDone();
  }
  // A manager that is gone costs the run nothing.
  ServiceNotifier gone("@zarrikon-notify-test-nobody-listens", 1s);
  EXPECT_TRUE(gone.active());
  gone.ready();
  gone.tickDone();
}

// A ping at most every half interval: the first tick pings, one just before
// half the interval does not, one on it does, and the next half counts from
// that ping.
TEST(ServiceNotifierTest, PingsTheWatchdogEveryHalfInterval) {
  FakeManager manager(true);
  ASSERT_TRUE(manager.bound());
  ServiceNotifier notifier(manager.name(), 400ms);
  const ServiceNotifier::Clock::time_point start{10s};
  struct Row {
    std::chrono::microseconds at;
    bool pings;
  };
  for (const Row row : {Row{0us, true}, Row{100ms, false}, Row{199999us, false}, Row{200ms, true},
                        Row{399999us, false}, Row{400ms, true}, Row{700ms, true}}) {
    SCOPED_TRACE(row.at.count());
    notifier.tickDone(start + row.at);
    // A local datagram is queued by the time sendto returns.
    EXPECT_EQ(pings(manager.read(50ms)), row.pings ? 1U : 0U);
  }
}

TEST(ServiceNotifierTest, ReadsTheWatchdogIntervalMeantForThisProcess) {
  struct Row {
    const char* usec;
    const char* pid;  // nullptr: unset; "self": this process
    std::chrono::microseconds expected;
  };
  for (const Row& row :
       {Row{"5000000", nullptr, 5s}, Row{"5000000", "self", 5s}, Row{"5000000", "1", 0us},
        Row{"", nullptr, 0us}, Row{"5s", nullptr, 0us}, Row{nullptr, nullptr, 0us}}) {
    SCOPED_TRACE(std::string(row.usec ? row.usec : "(unset)") + " " + (row.pid ? row.pid : "-"));
    if (row.usec != nullptr) {
      ::setenv("WATCHDOG_USEC", row.usec, 1);
    } else {
      ::unsetenv("WATCHDOG_USEC");
    }
    if (row.pid == nullptr) {
      ::unsetenv("WATCHDOG_PID");
    } else {
      const std::string pid = std::string(row.pid) == "self" ? std::to_string(getpid()) : row.pid;
      ::setenv("WATCHDOG_PID", pid.c_str(), 1);
    }
    EXPECT_EQ(ServiceNotifier().watchdogInterval(), row.expected);
  }
  ::unsetenv("WATCHDOG_USEC");
  ::unsetenv("WATCHDOG_PID");
}

// The station's tick thread feeds the watchdog; held up on the model's lock
// (as by a command that never lets it go) it stops, and it feeds it again
// once the lock is let go.
TEST(ServiceNotifierTest, AStalledTickStopsFeedingTheWatchdog) {
  int argc = 1;
  char name[] = "service_notifier_test";
  char* argv[] = {name, nullptr};
  const QCoreApplication app(argc, argv);
  FakeManager manager(true);
  ASSERT_TRUE(manager.bound());
  ServiceNotifier notifier(manager.name(), 400ms);
  SimulatedPort port;
  Station station(port);
  station.setTickDone([&notifier] { notifier.tickDone(); });
  station.start(Station::TickDriver::thread);
  // Ticks every 100 ms, a ping every 200 ms: twenty in four seconds, and at
  // least two however loaded the machine is.
  EXPECT_GE(pings(manager.read(4000ms)), 2U);
  {
    const std::lock_guard stall(station.model().lock());
    // A tick that ended just before the stall may still ping.
    manager.read(300ms);
    EXPECT_EQ(pings(manager.read(1500ms)), 0U);
  }
  EXPECT_GE(pings(manager.read(4000ms)), 2U);
  station.close();
  manager.read(200ms);
  EXPECT_EQ(pings(manager.read(500ms)), 0U) << "a closed station feeds no watchdog";
}

}  // namespace
}  // namespace zarrikon
