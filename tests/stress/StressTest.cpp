// The tick on its own thread, the trace's writer, the window's commands
// through the event loop, the monitor, 16 rigctld clients and the random
// key, all at once for some seconds. Under ThreadSanitizer (the tsan preset)
// any race among them fails the run; anywhere it must end with every client
// answered, nothing lost from the trace and the windows alive.
//
// A second case counts its work instead of timing it: 8 clients, each a
// fixed number of reads and sets, against the key toggled at random from a
// thread of the test's, then the registers are checked against the fields
// by the tuning words. Run alone, neither case has an accessibility bus
// (offscreen, no AT-SPI bridge); the stress_a11y entry runs the counted case
// again on an X screen with the bridge on (a11y_session.sh), so that Qt's
// D-Bus thread reads the windows while everything else runs.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackSocket.h"
#include "TraceDrain.h"
#include "TuningWords.h"
#include "core/FrequencyText.h"
#include "net/RigControl.h"
#include "net/RigctlServer.h"
#include "panel/LinkMonitor.h"
#include "panel/OperatorPanel.h"
#include "port/TracingPort.h"
#include "station/Station.h"
#include "synth/Synthesizer.h"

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

// Sends one request and waits for its answer (at least one whole line);
// false when it could not be sent or no answer came.
bool exchange(int fd, const std::string& request, std::string& pending) {
  if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    return false;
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
  if (!answered) return false;
  pending.erase(0, pending.rfind('\n') + 1);
  return true;
}

// One client: a request, then its answer, until told to stop. Counts the
// answers.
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
    if (!exchange(fd, requests[draw() % std::size(requests)], pending)) {
      ++failures;
      break;
    }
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

// Reads and sets a logger sends, for the counted case: frequency, mode,
// PTT (refused, the key is the operator's), VFO and the knob's step up.
constexpr const char* mixedRequests[] = {
    "f\n",         "F 14060000\n", "m\n",          "M CW 0\n", "M RTTY 0\n",
    "T 0\n",       "T 1\n",        "V VFOA\n",     "V VFOB\n", "G UP\n",
    "F 7030000\n", "t\n",          "F 10120000\n", "v\n",      "i\n",
};

// One client: `count` requests, each answered. Counts the answers.
void countedClient(std::uint16_t port, unsigned seed, int count, std::atomic<int>& answers,
                   std::atomic<int>& failures) {
  const int fd = testing::connectLoopback(port);
  if (fd < 0) {
    ++failures;
    return;
  }
  std::minstd_rand draw(seed);
  std::string pending;
  for (int i = 0; i < count; ++i) {
    if (!exchange(fd, mixedRequests[draw() % std::size(mixedRequests)], pending)) {
      ++failures;
      break;
    }
    ++answers;
  }
  ::close(fd);
}

TEST(Stress, EightClientsReadAndSetAgainstARandomKeyThenTheRegistersMatchTheFields) {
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
  std::atomic<int> ticks{0};
  station->setTickWatch([&ticks](Station::Clock::time_point) { ++ticks; });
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
  // Under a11y_session.sh the bridge must really be on, or the run proves
  // nothing about it: it comes up once Qt has reached the bus.
  if (!qEnvironmentVariableIsEmpty("ZARRIKON_EXPECT_ACCESSIBILITY")) {
    QDeadlineTimer bridge(60000);
    while (!QAccessible::isActive() && !bridge.hasExpired()) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(QAccessible::isActive()) << "no accessibility bridge";
  }

  constexpr int clients = 8;
  constexpr int requestsEach = 250;
  std::atomic<int> answers{0};
  std::atomic<int> failures{0};
  std::atomic<int> finished{0};

  // The key from a thread of its own, at random moments and positions, at
  // least keyChanges times and for as long as a client still sends; up at
  // the end.
  SimulatedKey& key = *station->simulatedKey();
  constexpr int keyChanges = 100;
  int changes = 0;
  std::thread hand([&key, &finished, &changes] {
    std::minstd_rand draw(29);
    while (changes < keyChanges || finished < clients) {
      key.setDown(draw() % 2 == 1);
      ++changes;
      std::this_thread::sleep_for(std::chrono::microseconds(draw() % 5000));
    }
    key.setDown(false);
  });
  std::vector<std::thread> senders;
  for (int i = 0; i < clients; ++i) {
    senders.emplace_back([&, i] {
      countedClient(server.port(), static_cast<unsigned>(100 + i), requestsEach, answers, failures);
      ++finished;
    });
  }
  // The event loop serves them until each has had its answers: the bound
  // is the work, the deadline only a guard against a hang.
  QDeadlineTimer guard(600000);
  while (finished < clients && !guard.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  for (std::thread& sender : senders) sender.join();
  hand.join();
  ASSERT_EQ(failures, 0);
  ASSERT_EQ(answers, clients * requestsEach);
  EXPECT_GE(changes, keyChanges);

  // Nothing moves the radio any more but the key, set by the test: two
  // whole ticks with it in place, then the registers as they stand.
  const auto ticksWith = [&](bool down) {
    key.setDown(down);
    const int from = ticks.load();
    QDeadlineTimer wait(60000);
    while (ticks.load() < from + 2 && !wait.hasExpired()) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_GE(ticks.load(), from + 2);
  };
  const SimulatedPort& port = *station->simulatedPort();
  ticksWith(true);
  TuningCore::Snapshot down = station->model().snapshot();
  std::uint32_t rxDown = 0;
  std::uint32_t txDown = 0;
  bool modeLineDown = false;
  {
    const std::lock_guard hold(station->model().lock());
    rxDown = port.synthesizer().receiveRegister();
    txDown = port.synthesizer().transmitRegister();
    modeLineDown = port.modeLineHigh();
  }
  ticksWith(false);
  TuningCore::Snapshot up = station->model().snapshot();
  std::uint32_t rxUp = 0;
  bool modeLineUp = true;
  {
    const std::lock_guard hold(station->model().lock());
    rxUp = port.synthesizer().receiveRegister();
    modeLineUp = port.modeLineHigh();
  }

  EXPECT_TRUE(station->close());
  drain.stop();
  EXPECT_TRUE(traceSink.finish(std::chrono::milliseconds(10000))) << traceSink.shortfall();
  ::unlink(traceName);
  EXPECT_EQ(traceStops, 0);
  EXPECT_EQ(station->linkTap()->synthesizer().framingErrors(), 0u);
  EXPECT_TRUE(monitor.isVisible());

  // The fields the clients left, read as the tick reads them.
  EXPECT_EQ(down.keyDown, std::optional<bool>(true));
  EXPECT_EQ(up.keyDown, std::optional<bool>(false));
  const auto transmitKHz = strictNumber(down.transmit);
  ASSERT_TRUE(transmitKHz.has_value()) << down.transmit;
  const auto receiveKHz = strictNumber(up.receive);
  ASSERT_TRUE(receiveKHz.has_value()) << up.receive;
  const bool rtty = down.state.mode == modeRtty;
  EXPECT_EQ(txDown, registerValue(words::transmitWord(down.state, *transmitKHz)))
      << down.transmit << " kHz in " << down.state.mode;
  if (rtty) {
    EXPECT_EQ(rxDown, registerValue(words::shiftWord(down.state, *transmitKHz)))
        << down.transmit << " kHz shifted";
  }
  EXPECT_EQ(rxUp, registerValue(words::receiveWord(up.state, *receiveKHz)))
      << up.receive << " kHz in " << up.state.mode;
  EXPECT_EQ(modeLineDown, rtty) << down.state.mode;
  EXPECT_FALSE(modeLineUp);
  // And the link monitor's decoder, which saw every word go by, agrees.
  EXPECT_EQ(station->linkTap()->synthesizer().receiveRegister(), rxUp);
  EXPECT_EQ(station->linkTap()->synthesizer().transmitRegister(), txDown);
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
