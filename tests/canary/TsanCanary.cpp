// The thread checker's canary: a data race of our own, which the checker
// must report under the very suppressions the suites run with. A std::thread
// posts to the main thread's event loop (as the tick and the network post
// theirs), then writes; the main thread touches the same bytes in what the
// post runs there, with nothing between the two that the checker can see.
// One race a run, by the first argument:
//   slot   a queued call writes an int (called from Qt's QObject::event);
//   event  a posted event's destructor writes it (called from Qt's
//          QCoreApplicationPrivate::sendPostedEvents, which deletes it);
//   copy   a queued call has Qt copy a buffer the thread writes (the read
//          is Qt's own memcpy).
// expect_race.sh fails the suite when a report does not come, so that no
// suppression can grow to hide a race of ours.

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdio>
#include <string_view>
#include <thread>

// Unguarded on purpose: these are the races. Outside the unnamed namespace,
// so that the compiler keeps every write.
int canaryValue = 0;
char canaryText[64] = "canary";

namespace {

[[gnu::noinline]] void canaryWriteFromThread() { canaryValue = 1; }

[[gnu::noinline]] void canaryWriteFromQueuedCall() { canaryValue = 2; }

// One plain store: GCC leaves a memcpy of a constant size that it turns
// into stores unseen by the checker.
[[gnu::noinline]] void canaryWriteTextFromThread() { canaryText[0] = 'w'; }

class CanaryEvent final : public QEvent {
 public:
  CanaryEvent() : QEvent(QEvent::User) {}
  CanaryEvent(const CanaryEvent&) = delete;
  CanaryEvent& operator=(const CanaryEvent&) = delete;
  ~CanaryEvent() override { canaryValue = 3; }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string_view race = argc > 1 ? argv[1] : "";
  if (race != "slot" && race != "event" && race != "copy") {
    std::fprintf(stderr, "usage: tsan_canary slot|event|copy\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  QObject receiver;
  QByteArray copied;
  std::thread writer([&] {
    // Everything is posted before the write: a post wakes the main loop
    // through a descriptor, which the checker takes as an order, so a post
    // after the write would order it before the main thread's access.
    if (race == "slot") {
      QMetaObject::invokeMethod(
          &receiver, [] { canaryWriteFromQueuedCall(); }, Qt::QueuedConnection);
    } else if (race == "event") {
      QCoreApplication::postEvent(&receiver, new CanaryEvent);
    } else {
      QMetaObject::invokeMethod(
          &receiver, [&copied] { copied = QByteArray(canaryText, sizeof canaryText); },
          Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        &receiver, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    if (race == "copy") {
      canaryWriteTextFromThread();
    } else {
      canaryWriteFromThread();
    }
  });
  const int status = QCoreApplication::exec();
  writer.join();
  return status;
}
