// The tick on its own thread, the trace's writer, the window's commands
// through the event loop, the monitor, 16 rigctld clients and the random
// key, all at once for some seconds. Under ThreadSanitizer (the tsan preset)
// any race among them fails the run; anywhere it must end with every client
// answered, nothing lost from the trace and the windows alive.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackSocket.h"
#include "TraceDrain.h"
#include "net/RigControl.h"
#include "net/RigctlServer.h"
#include "panel/LinkMonitor.h"
#include "panel/OperatorPanel.h"
#include "port/TracingPort.h"
#include "station/Station.h"

namespace zarrikon {
namespace {

// Requests a logger sends, valid and not.
constexpr const char* requests[] = {
    "f\n",       "F 14060000\n", "m\n",
    "M CW 0\n",  "t\n",          "F 7040000\n",
    "v\n",       "M RTTY 0\n",   "s\n",
    "garbage\n", "F -5\n",       "\\dump_state\n",
    "i\n",       "I 10116000\n", "F 99999999999\n",
};

// One client: a request, then its answer (at least one whole line), until
// told to stop. Counts the answers.
void client(std::uint16_t port, unsigned seed, const std::atomic<bool>& stop,
            std::atomic<int>& answers, std::atomic<int>& failures) {
  const int fd = testing::connectLoopback(port);
  if (fd < 0) {
    ++failures;
    return;
  }
  std::minstd_rand draw(seed);
  std::string pending;
  while (!stop) {
    const std::string request = requests[draw() % std::size(requests)];
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
      ++failures;
      break;
    }
    // An answer ends with a newline; a generous wait, as the machine may be
    // slow under the checker.
    bool answered = false;
    QDeadlineTimer deadline(60000);
    while (!answered && !deadline.hasExpired()) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(n));
      answered = pending.find('\n') != std::string::npos;
    }
    if (!answered) {
      ++failures;
      break;
    }
    pending.erase(0, pending.rfind('\n') + 1);
    ++answers;
  }
  ::close(fd);
}

TEST(Stress, WindowCommandsSixteenClientsAndTheRandomKeyTogether) {
  char traceName[] = "/tmp/zarrikon-stress-XXXXXX";
  const int traceFd = ::mkstemp(traceName);
  ASSERT_GE(traceFd, 0);
  ::close(traceFd);
  FileTraceSink traceSink;
  std::string error;
  ASSERT_TRUE(traceSink.open(traceName, error)) << error;
  std::atomic<int> traceStops{0};
  traceSink.setStopHandler([&traceStops](const std::string&) { ++traceStops; });

  StationSetup setup;
  setup.linkTap = true;
  setup.trace = &traceSink;
  const std::unique_ptr<Station> station = Station::open(setup, error);
  ASSERT_NE(station, nullptr) << error;
  TraceDrain drain(traceSink);

  LinkMonitor monitor(*station->linkTap(), station->model(), station->simulatedKey());
  OperatorPanel panel(station->model());
  remote::RigControl rig(station->model(), "ZARRIKON stress");
  RigctlServer server(rig);
  ASSERT_TRUE(server.listen({"127.0.0.1", 0, false}, error)) << error;
  server.setHoldBack([&traceSink] { return traceSink.crowded(); });

  station->start(Station::TickDriver::thread);
  panel.show();
  monitor.show();
  station->simulatedKey()->startRandom();

  // The operator at the window: a button every 20 ms, as the event loop
  // delivers it.
  const QList<QAbstractButton*> buttons = panel.findChildren<QAbstractButton*>();
  ASSERT_FALSE(buttons.empty());
  std::minstd_rand draw(2026);
  int clicks = 0;
  QTimer operatorHand;
  QObject::connect(&operatorHand, &QTimer::timeout, [&] {
    buttons[static_cast<qsizetype>(draw() % static_cast<unsigned>(buttons.size()))]->click();
    ++clicks;
  });
  operatorHand.start(20);

  constexpr int clients = RigctlServer::maxClients;
  std::atomic<bool> stop{false};
  std::atomic<int> answers{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < clients; ++i) {
    senders.emplace_back(client, server.port(), static_cast<unsigned>(i + 1), std::cref(stop),
                         std::ref(answers), std::ref(failures));
  }

  // Some seconds of it: how long the load lasts, not a bound on anything.
  QDeadlineTimer load(5000);
  while (!load.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  stop = true;
  // The clients finish their last request; the event loop serves them.
  QDeadlineTimer last(120000);
  std::atomic<int> finished{0};
  std::vector<std::thread> joiners;
  for (std::thread& sender : senders) {
    joiners.emplace_back([&sender, &finished] {
      sender.join();
      ++finished;
    });
  }
  while (finished < clients && !last.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  for (std::thread& joiner : joiners) joiner.join();
  operatorHand.stop();

  EXPECT_TRUE(station->close());
  drain.stop();
  EXPECT_TRUE(traceSink.finish(std::chrono::milliseconds(10000))) << traceSink.shortfall();
  ::unlink(traceName);
  EXPECT_EQ(failures, 0);
  EXPECT_GE(answers, clients);
  EXPECT_GT(clicks, 0);
  EXPECT_EQ(traceStops, 0);
  EXPECT_EQ(station->linkTap()->synthesizer().framingErrors(), 0u);
  EXPECT_TRUE(monitor.isVisible());
}

}  // namespace
}  // namespace zarrikon

int main(int argc, char** argv) {
  // Never a real window, also when CTest lists the tests without the
  // environment the tests run with.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
