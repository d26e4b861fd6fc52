#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackSocket.h"
#include "ServerFixture.h"
#include "clock/LatencyHistogram.h"
#include "clock/PeriodicTicker.h"
#include "core/FieldTexts.h"
#include "core/MemoryBook.h"
#include "core/TuningCore.h"
#include "net/RigControl.h"
#include "net/RigctlServer.h"
#include "port/SimulatedPort.h"

namespace zarrikon::testing {
namespace {

// The rigctld server on the model over the simulated port.
class ServerTest : public LoopbackRigTest {
 protected:
  RigctlServer server{rig};

  void SetUp() override { startServing(server); }
};

// Sixteen connections hold every place; a seventeenth takes the place of the
// one that has gone longest without a request, so that idle connections
// cannot lock a logger out.
TEST_F(ServerTest, SeventeenthConnectionTakesThePlaceOfTheIdlest) {
  std::vector<std::string> notes;
  server.setNotice([&](const std::string& note) { notes.push_back(note); });
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < RigctlServer::maxClients; ++i) {
    clients.push_back(std::make_unique<Client>(server.port()));
  }
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 16; }));
  // All but the first ask something: the first is the idlest.
  for (std::size_t i = 1; i < clients.size(); ++i) clients[i]->send("f\n");
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(clients.begin() + 1, clients.end(),
                       [](const auto& c) { return c->received == "14088000\n"; });
  }));
  Client extra(server.port());
  extra.send("m\n");
  ASSERT_TRUE(waitUntil([&] { return extra.received == "RTTY\n0\n"; }));
  ASSERT_TRUE(waitUntil([&] { return clients.front()->closed; }));
  EXPECT_FALSE(extra.closed);
  EXPECT_EQ(server.clientCount(), 16);
  ASSERT_EQ(notes.size(), 1U);
  EXPECT_NE(notes[0].find(" gives its place to "), std::string::npos) << notes[0];

  for (std::size_t i = 1; i < clients.size(); ++i) clients[i]->send("f\n");
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(clients.begin() + 1, clients.end(),
                       [](const auto& c) { return c->received == "14088000\n14088000\n"; });
  }));
  for (std::size_t i = 1; i < clients.size(); ++i) EXPECT_FALSE(clients[i]->closed) << i;

  // A place comes free when one leaves.
  clients.back()->abort();
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 15; }));
  Client next(server.port());
  next.send("m\n");
  ASSERT_TRUE(waitUntil([&] { return next.received == "RTTY\n0\n"; }));
  EXPECT_FALSE(next.closed);
  EXPECT_EQ(server.clientCount(), 16);
}

// Opens a connection and closes it at once: by a reset, or by an ordinary
// close, before the server has seen it.
void connectAndClose(quint16 port, bool reset) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  if (reset) {
    const linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  close(fd);
}

TEST_F(ServerTest, BurstOfAbruptClosesLeavesRoomForTheNextClient) {
  // 200 connections opened and closed, half by a reset, in rounds that the
  // listening queue holds. The server sees each round only once it is over,
  // all of it at once and already gone; a well-behaved client right behind
  // it is served each time.
  constexpr int rounds = 8;
  constexpr int perRound = 25;
  std::unique_ptr<Client> next;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < perRound; ++i) connectAndClose(server.port(), i % 2 == 0);
    if (next) next->abort();
    next = std::make_unique<Client>(server.port());
    next->send("f\n");
    ASSERT_TRUE(waitUntil([&] { return next->received == "14088000\n" || next->closed; }));
    ASSERT_EQ(next->received, "14088000\n") << "round " << round;
    ASSERT_FALSE(next->closed) << "round " << round;
  }

  // Live clients still count: with fifteen more, a seventeenth takes the
  // place of the idlest, the last client above, which asked before the
  // fifteen connected, once it has been quiet long enough not to count as
  // busy (a busy client of the newcomer's own host keeps its place).
  settle(Server::busyMs + 200);
  std::vector<std::unique_ptr<Client>> others;
  for (int i = 1; i < RigctlServer::maxClients; ++i) {
    others.push_back(std::make_unique<Client>(server.port()));
  }
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == RigctlServer::maxClients; }));
  Client extra(server.port());
  extra.send("f\n");
  ASSERT_TRUE(waitUntil([&] { return extra.received == "14088000\n"; }));
  ASSERT_TRUE(waitUntil([&] { return next->closed; }));
  EXPECT_EQ(server.clientCount(), RigctlServer::maxClients);
  for (const auto& other : others) EXPECT_FALSE(other->closed);
}

TEST_F(ServerTest, SeveralRequestsOnALineAreServedInTurn) {
  Client client(server.port());
  Client other(server.port());
  // Many requests on one line, then one on the next.
  std::string line;
  for (int i = 0; i < 500; ++i) line += "f";
  client.send(line + "\nv\n");
  other.send("m\n");
  std::string expected;
  for (int i = 0; i < 500; ++i) expected += "14088000\n";
  expected += "VFOA\n";
  ASSERT_TRUE(waitUntil([&] { return client.received == expected; }));
  ASSERT_TRUE(waitUntil([&] { return other.received == "RTTY\n0\n"; }));
}

// A channel stored where the file cannot be written (no one, root
// included, makes a folder in /proc) is answered as an I/O error, not as
// done; the requests around it are answered as ever.
TEST_F(ServerTest, AMemoryChangeThatCouldNotBeSavedIsAnsweredAsAFailure) {
  MemoryBook book("/proc/zarrikon-memories/memories.csv");
  rig.setMemories(&book);
  Client client(server.port());
  client.send("E 0\nG FROM_VFO\nf\n+\\set_mem 0\n");
  ASSERT_TRUE(waitUntil([&] {
    return client.received == "RPRT 0\nRPRT -6\n14088000\nset_mem: 0\nRPRT 0\n";
  })) << client.received;
  EXPECT_EQ(book.channels().size(), 1U);
  rig.setMemories(nullptr);
}

// A save that fails is said once, not once per request: a logger polling a
// thousand times after it adds no line and no rewrite of the list; a change
// that fails for the same reason is answered as failed and not said again;
// the save that succeeds is said.
TEST_F(ServerTest, AFailedSaveIsSaidOnceForAThousandPolls) {
  // A file where the directory should be: no save can make it.
  const std::string dir = ::testing::TempDir() + "zarrikon-save-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::FILE* blocker = std::fopen(dir.c_str(), "w");
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  MemoryBook book(dir + "/memories.csv");
  rig.setMemories(&book);
  std::vector<std::string> said;
  rig.setNotice([&](const std::string& line) { said.push_back(line); });
  Client client(server.port());
  client.send("G FROM_VFO\n");
  ASSERT_TRUE(waitUntil([&] { return client.received == "RPRT -6\n"; })) << client.received;
  ASSERT_EQ(said.size(), 1U);
  const long long tries = rig.saveTries();
  QElapsedTimer clock;
  clock.start();
  std::string polls;
  std::string answers;
  for (int i = 0; i < 1000; ++i) {
    polls += "f\n";
    answers += "14088000\n";
  }
  client.received.clear();
  client.send(polls);
  ASSERT_TRUE(waitUntil([&] { return client.received == answers; }));
  EXPECT_EQ(said.size(), 1U);
  // At most one try per back-off, however slow the machine.
  EXPECT_LE(rig.saveTries() - tries, 1 + clock.elapsed() / remote::RigControl::saveBackOffMs);

  client.received.clear();
  client.send("G FROM_VFO\n");
  ASSERT_TRUE(waitUntil([&] { return client.received == "RPRT -6\n"; })) << client.received;
  EXPECT_EQ(said.size(), 1U);

  // The directory comes: the next change is saved, and that is said.
  std::filesystem::remove(dir);
  std::filesystem::create_directories(dir);
  client.received.clear();
  client.send("G FROM_VFO\nf\n");
  ASSERT_TRUE(waitUntil([&] { return client.received == "RPRT 0\n14088000\n"; }))
      << client.received;
  ASSERT_EQ(said.size(), 2U);
  EXPECT_EQ(said[1], "memories saved again");
  EXPECT_EQ(book.channels().size(), 1U);
  rig.setMemories(nullptr);
  std::filesystem::remove_all(dir);
}

TEST_F(ServerTest, HeldBackRequestsWaitThenAllAreServedInOrder) {
  bool held = true;
  int asked = 0;
  server.setHoldBack([&] {
    ++asked;
    return held;
  });
  Client client(server.port());
  client.send("M CW 0\nm\nF 14060000\nf\n");
  // It keeps asking, and meanwhile runs nothing.
  ASSERT_TRUE(waitUntil([&] { return asked >= 5; }));
  settle(100);
  EXPECT_EQ(client.received, "");
  EXPECT_EQ(core.state().mode, modeRtty);

  held = false;
  ASSERT_TRUE(waitUntil([&] { return client.received == "RPRT 0\nCW\n0\nRPRT 0\n14060000\n"; }))
      << client.received;
  EXPECT_EQ(core.state().mode, modeCw);
  EXPECT_FALSE(client.closed);
}

TEST_F(ServerTest, LineLongerThanFourKibibytesIsRefusedAndClosed) {
  Client longest(server.port());
  Client tooLong(server.port());
  Client inPieces(server.port());
  longest.send(std::string(4096, 'a') + "\nf\n");
  tooLong.send(std::string(4097, 'a') + "\nf\n");
  inPieces.send(std::string(3000, 'b'));
  ASSERT_TRUE(waitUntil([&] { return tooLong.closed; }));
  settle();
  EXPECT_FALSE(inPieces.closed);
  inPieces.send(std::string(1200, 'b'));
  ASSERT_TRUE(waitUntil([&] { return tooLong.closed && inPieces.closed; }));
  EXPECT_EQ(tooLong.received, "RPRT -1\n");
  EXPECT_EQ(inPieces.received, "RPRT -1\n");
  ASSERT_TRUE(waitUntil([&] { return longest.received == "RPRT -4\n14088000\n"; }));
  settle();
  EXPECT_FALSE(longest.closed);
  EXPECT_EQ(server.clientCount(), 1);
}

TEST_F(ServerTest, GarbageAndHalfLinesNeverStallTheOthers) {
  Client garbage(server.port());
  Client steady(server.port());
  garbage.send(std::string("\0\xff\x01\r\n", 5) + "f\r" + "\nm\n\r" + "F 1406");
  ASSERT_TRUE(waitUntil([&] { return garbage.received == "RPRT -4\n14088000\nRTTY\n0\n"; }));
  steady.send("f\n");
  ASSERT_TRUE(waitUntil([&] { return steady.received == "14088000\n"; }));
  garbage.send("0000\r\n");
  ASSERT_TRUE(waitUntil([&] { return garbage.received.ends_with("RTTY\n0\nRPRT 0\n"); }));
  EXPECT_EQ(fields.receive, "14060");
  EXPECT_FALSE(garbage.closed);
}

TEST_F(ServerTest, AbruptDisconnectsLeaveTheServerWorking) {
  {
    Client midLine(server.port());
    Client midFlood(server.port());
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 2; }));
    midLine.send("F 140");
    std::string flood;
    for (int i = 0; i < 2000; ++i) flood += "f\n\\dump_state\n";
    midFlood.send(flood);
    settle(50);
    midLine.abort();
    midFlood.abort();
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 0; }));
  }
  Client after(server.port());
  after.send("F 14060000\nf\n");
  ASSERT_TRUE(waitUntil([&] { return after.received == "RPRT 0\n14060000\n"; }));
}

// What a web page makes a browser send: HTTP with rigctld requests in its
// body. The connection closes before anything on it runs, with one note
// naming the peer; the radio and the other clients go on.
TEST_F(ServerTest, HttpIsClosedBeforeAnythingRuns) {
  const std::string body = "F 7030000\n\\set_lock_mode 1\nM CW 0\n";
  const std::vector<std::string> attacks = {
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: null\r\nContent-Type: text/plain\r\n"
      "Content-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body,
      "OPTIONS * HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + body,
      "GET /?F+7030000 HTTP/1.0\r\n\r\n" + body,
      // A request line split across packets still is one line.
      "POST /x HTTP/1.1",
      // A header as the first line, as a broken sender may send it.
      "Host: 127.0.0.1:4532\r\n" + body,
      "Origin: http://example.com\n" + body,
  };
  std::vector<std::string> notes;
  server.setNotice([&](const std::string& note) { notes.push_back(note); });
  Client bystander(server.port());
  // Each from a host of its own: the notes about one host are a few per
  // burst, not one per connection.
  int host = 10;
  for (const std::string& attack : attacks) {
    notes.clear();
    const std::string from = "127.0.0." + std::to_string(host++);
    Client browser(server.port(), false, from.c_str());
    browser.send(attack);
    if (attack == "POST /x HTTP/1.1") {
      settle(50);
      browser.send("\r\nHost: x\r\n\r\n" + body);
    }
    ASSERT_TRUE(waitUntil([&] { return browser.closed; })) << attack;
    EXPECT_EQ(browser.received, "") << attack;
    ASSERT_EQ(notes.size(), 1U) << attack;
    EXPECT_EQ(notes[0].rfind("closed " + from + ":", 0), 0U) << notes[0];
    EXPECT_NE(notes[0].find("HTTP"), std::string::npos) << notes[0];
  }
  EXPECT_EQ(fields.receive, "14088");
  EXPECT_EQ(fields.transmit, "14088");
  EXPECT_FALSE(rig.modeLocked());
  bystander.send("f\nm\n");
  ASSERT_TRUE(waitUntil([&] { return bystander.received == "14088000\nRTTY\n0\n"; }));
  EXPECT_FALSE(bystander.closed);
  EXPECT_EQ(server.clientCount(), 1);
}

// A read-only server answers reads and refuses every change with RPRT -11.
TEST_F(ServerTest, ReadOnlyClientsReadAndChangeNothing) {
  server.setReadOnly(true);
  Client client(server.port());
  client.send("F 14060000\nf\nM CW 0\nm\n");
  ASSERT_TRUE(waitUntil([&] {
    return client.received == "RPRT -11\n14088000\nRPRT -11\nRTTY\n0\n";
  })) << client.received;
  EXPECT_EQ(fields.receive, "14088");
  EXPECT_TRUE(server.clients().at(0).lastChange.empty());
}

// What the link monitor shows: each client, when it came, and the last
// request that changed the radio.
TEST_F(ServerTest, ClientsShowTheLastChangeEach) {
  int news = 0;
  QObject::connect(&server, &RigctlServer::clientsChanged, [&] { ++news; });
  const auto before = std::chrono::system_clock::now();
  Client first(server.port());
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
  Client second(server.port());
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 2; }));
  EXPECT_EQ(news, 2);
  first.send("F 14060000 f  N 1000\n");
  ASSERT_TRUE(waitUntil([&] { return first.received == "RPRT 0\n14060000\nRPRT 0\n"; }));
  second.send("f\n");
  ASSERT_TRUE(waitUntil([&] { return second.received == "14060000\n"; }));
  const auto views = server.clients();
  ASSERT_EQ(views.size(), 2U);
  EXPECT_EQ(views[0].peer.rfind("127.0.0.1:", 0), 0U);
  EXPECT_GE(views[0].connectedAt, before);
  EXPECT_LE(views[0].connectedAt, views[1].connectedAt);
  EXPECT_EQ(views[0].lastChange, "N 1000");
  ASSERT_TRUE(views[0].changedAt);
  EXPECT_GE(*views[0].changedAt, views[0].connectedAt);
  // Reads change nothing.
  EXPECT_EQ(views[1].lastChange, "");
  EXPECT_FALSE(views[1].changedAt);
  // Two changes: news each time, and none for reads.
  EXPECT_EQ(news, 4);
  first.abort();
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
  EXPECT_EQ(news, 5);
}

TEST_F(ServerTest, QuitClosesOnlyThatConnection) {
  Client leaving(server.port());
  Client staying(server.port());
  leaving.send("f\nq\nf\n");
  ASSERT_TRUE(waitUntil([&] { return leaving.closed; }));
  EXPECT_EQ(leaving.received, "14088000\nRPRT 0\n");
  staying.send("f\n");
  ASSERT_TRUE(waitUntil([&] { return staying.received == "14088000\n"; }));
}

TEST_F(ServerTest, ClientThatStopsReadingIsDropped) {
  SilentSocket silent(server.port());
  ASSERT_TRUE(silent.connected());
  Client reader(server.port());
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 2; }));

  // Each state dump answers with about 800 bytes.
  std::string requests;
  for (int i = 0; i < 64; ++i) requests += "\\dump_state\n";
  long rounds = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        silent.sendSome(requests);
        ++rounds;
        return server.clientCount() == 1;
      },
      30000))
      << "after " << rounds << " rounds";

  // The reading client was served all along and is still there.
  reader.send("f\n");
  ASSERT_TRUE(waitUntil([&] { return reader.received == "14088000\n"; }));
  EXPECT_FALSE(reader.closed);
}

// A plain socket that sends its requests, shuts down its sending side, as
// nc -N does, and then reads until the server closes.
class HalfClosingSocket : public RawSocket {
 public:
  explicit HalfClosingSocket(quint16 port) : RawSocket(port) {}

  // Sends what the socket takes now; true once all of `bytes` has gone and
  // the sending side is shut.
  bool sendAllThenShut(const std::string& bytes) {
    while (sent_ < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + sent_, bytes.size() - sent_, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent_ += static_cast<std::size_t>(n);
    }
    return shutdown(fd_, SHUT_WR) == 0;
  }
  // Reads what has come; true once the server has closed or reset.
  bool readUntilEnd() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0) {
        received.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) return true;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
      reset = true;
      return true;
    }
  }

  std::string received;
  bool reset = false;

 private:
  std::size_t sent_ = 0;
};

class HalfCloseTest : public ServerTest, public ::testing::WithParamInterface<bool> {};

// Many requests, a set among them, then the sending side shut: every answer
// comes, then the server closes. With every place taken, the FIN does not
// make the connection look gone to a newcomer, who is refused instead.
TEST_P(HalfCloseTest, HalfClosedClientGetsEveryAnswer) {
  const bool slotsFull = GetParam();
  std::vector<std::unique_ptr<Client>> others;
  if (slotsFull) {
    for (int i = 1; i < RigctlServer::maxClients; ++i) {
      others.push_back(std::make_unique<Client>(server.port()));
    }
  }
  const int before = static_cast<int>(others.size());
  HalfClosingSocket halfClosed(server.port());
  ASSERT_TRUE(halfClosed.connected());
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == before + 1; }));

  // 3000 reads (24 KiB of requests, more than the server reads ahead), a
  // set, and a read of what was set.
  std::string requests;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    requests += "f\n\\get_freq\n";
    expected += "14088000\n14088000\n";
  }
  requests += "F 14060000\nf\n";
  expected += "RPRT 0\n14060000\n";
  ASSERT_TRUE(waitUntil([&] { return halfClosed.sendAllThenShut(requests); }));
  std::unique_ptr<Client> newcomer;
  if (slotsFull) {
    newcomer = std::make_unique<Client>(server.port());
    newcomer->send("f\n");
  }

  ASSERT_TRUE(waitUntil([&] { return halfClosed.readUntilEnd(); }));
  EXPECT_FALSE(halfClosed.reset);
  EXPECT_EQ(halfClosed.received.size(), expected.size());
  EXPECT_TRUE(halfClosed.received == expected);
  EXPECT_EQ(fields.receive, "14060");
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == before; }));
  if (slotsFull) {
    // Its f comes before or after the F among the others' requests.
    ASSERT_TRUE(waitUntil(
        [&] { return newcomer->received == "14088000\n" || newcomer->received == "14060000\n"; }));
    EXPECT_FALSE(newcomer->closed);
    EXPECT_EQ(std::count_if(others.begin(), others.end(), [](const auto& c) { return c->closed; }),
              1);
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, HalfCloseTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("AllTaken") : std::string("Free");
                         });

// The tick on its own precise timer while the flood helper runs: how late it
// comes after its due time.
TEST_F(ServerTest, TickKeepsItsTimeWhileSixteenClientsFlood) {
  constexpr int floodSeconds = 3;
  constexpr auto interval = std::chrono::milliseconds(TuningCore::tickIntervalMs);
  std::vector<double> lateMs;
  // The points as Qt keeps them: a tick later than a whole period moves the
  // ones after it, which are then not late themselves.
  std::optional<TimerGrid> grid;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(interval);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const auto now = TimerGrid::Clock::now();
    lateMs.push_back(inMs(now - grid->pointFor(now)));
    core.tick();
  });

  QProcess flood;
  flood.start(
      QStringLiteral(ZARRIKON_FLOOD_CLIENT),
      {QString::number(server.port()), QStringLiteral("16"), QString::number(floodSeconds)});
  ASSERT_TRUE(flood.waitForStarted(60000));
  ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 16; }));
  // Beside it, a plain timer on a thread of its own with nothing to do: how
  // late the machine alone makes a timer now, the floor for the tick.
  std::atomic<bool> stopFloor{false};
  double floorWorstMs = 0;
  std::thread floorTimer([&] {
    auto due = PeriodicTicker::Clock::now() + interval;
    while (!stopFloor.load()) {
      std::this_thread::sleep_until(due);
      const auto now = PeriodicTicker::Clock::now();
      floorWorstMs = std::max(floorWorstMs, inMs(now - due));
      due = PeriodicTicker::nextPoint(due, now, interval);
    }
  });
  tick.start();
  grid.emplace(TimerGrid::Clock::now(), interval);
  const bool floodEnded = waitUntil([&] { return flood.state() == QProcess::NotRunning; });
  tick.stop();
  stopFloor = true;
  floorTimer.join();
  ASSERT_TRUE(floodEnded);

  ASSERT_EQ(flood.exitCode(), 0) << flood.readAllStandardError().toStdString();
  const std::string report = flood.readAllStandardOutput().toStdString();
  long answers = 0;
  int closed = -1;
  ASSERT_EQ(std::sscanf(report.c_str(), "answers %ld closed %d", &answers, &closed), 2) << report;
  ASSERT_FALSE(lateMs.empty());
  std::vector<double> sorted = lateMs;
  std::sort(sorted.begin(), sorted.end());
  const double worst = sorted.back();
  std::printf(
      "flood: %ld answers in %d s; %zu ticks late by %.3f ms (median), %.3f ms (worst); "
      "a plain timer %.3f ms (worst)\n",
      answers, floodSeconds, sorted.size(), sorted[sorted.size() / 2], worst, floorWorstMs);
  RecordProperty("answers", std::to_string(answers));
  RecordProperty("worst_tick_lateness_us", std::to_string(static_cast<long>(worst * 1000.0)));

  // The flood was served and nobody was dropped: every client read its answers.
  EXPECT_GT(answers, 1000);
  EXPECT_EQ(closed, 0);
  // Only a bound that catches starvation: no tick may wait a whole period
  // longer than the plain timer waited, whatever else loads the machine.
  // The figure itself is measured, not asserted: see the benchmark.
  EXPECT_GE(lateMs.size(),
            static_cast<std::size_t>(floodSeconds * 1000 / TuningCore::tickIntervalMs / 2));
  EXPECT_LT(worst, TuningCore::tickIntervalMs + floorWorstMs);
}

}  // namespace
}  // namespace zarrikon::testing
