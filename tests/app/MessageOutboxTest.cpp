// Messages raised under the model's lock reach stderr from the event loop:
// a stderr that takes nothing more never holds up the thread that raised
// them.

#include "MessageOutbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "clock/ModelLock.h"

namespace zarrikon {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    ::close(read);
    ::close(write);
  }
  // Fills the pipe until it takes nothing more, then makes writes to it
  // block again, as a stderr that nobody reads would.
  void fill() const {
    const int flags = ::fcntl(write, F_GETFL);
    ::fcntl(write, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(write, block.data(), block.size()) > 0) {
    }
    ::fcntl(write, F_SETFL, flags);
  }
};

TEST(MessageOutbox, APostUnderTheLockReturnsWhileStderrIsFullAndTheLineComesLater) {
  int argc = 1;
  char name[] = "message_outbox_test";
  char* argv[] = {name, nullptr};
  const QCoreApplication app(argc, argv);
  Pipe stderrPipe;
  ASSERT_GE(stderrPipe.read, 0);
  stderrPipe.fill();
  MessageOutbox outbox(stderrPipe.write);
  std::string shown;
  outbox.deliverFromEventLoop([&shown](const std::string& message) { shown = message; });

  // As a port failure is raised: inside an access, on the tick's thread,
  // under the model's lock.
  ModelLock lock;
  auto raised = std::async(std::launch::async, [&] {
    const std::lock_guard hold(lock);
    outbox.post("lost the parallel port /dev/parport0");
  });
  ASSERT_EQ(raised.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();

  // Someone reads stderr at last: the line arrives whole, after what was
  // there before.
  std::string arrived;
  std::thread reader([&] {
    const std::string wanted = "zarrikon: lost the parallel port /dev/parport0\n";
    char chunk[4096];
    QDeadlineTimer deadline(60000);
    while (arrived.find(wanted) == std::string::npos && !deadline.hasExpired()) {
      const ssize_t n = ::read(stderrPipe.read, chunk, sizeof chunk);
      if (n <= 0) break;
      arrived.append(chunk, static_cast<std::size_t>(n));
      // Only the tail matters: the filler is all 'x'.
      if (arrived.size() > 8192) arrived.erase(0, arrived.size() - 8192);
    }
  });
  QDeadlineTimer deadline(60000);
  while (shown.empty() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  reader.join();
  EXPECT_EQ(shown, "lost the parallel port /dev/parport0");
  EXPECT_NE(arrived.find("xzarrikon: lost the parallel port /dev/parport0\n"), std::string::npos);
}

TEST(MessageOutbox, MessagesPostedBeforeTheEventLoopWaitForItInOrder) {
  Pipe out;
  ASSERT_GE(out.read, 0);
  MessageOutbox outbox(out.write);
  outbox.post("first");
  outbox.post("second");
  outbox.deliver();  // at the end of a run that never reached the loop
  char text[64] = {};
  const ssize_t n = ::read(out.read, text, sizeof text - 1);
  EXPECT_EQ(std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0),
            "zarrikon: first\nzarrikon: second\n");
}

}  // namespace
}  // namespace zarrikon
