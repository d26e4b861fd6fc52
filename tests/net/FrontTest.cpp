// The front every port stands behind, the same table of cases on the rigctld
// and the flrig port: read-only, the idlest giving its place, a flood from
// one host beside another host's client, a client that never reads, a head
// that never ends, the hold-back, and the list the link monitor shows.
// 127.0.0.2 is another host than 127.0.0.1 to the server; hosts off the
// allow-list are refused from a second network namespace (netns.sh).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FlrigRequests.h"
#include "LoopbackSocket.h"
#include "ServerFixture.h"
#include "net/FlrigServer.h"
#include "net/RigctlServer.h"
#include "net/Server.h"

namespace zarrikon::testing {
namespace {

// One protocol as the cases speak it.
struct Protocol {
  const char* name;
  std::function<std::unique_ptr<Server>(remote::RigControl&)> make;
  std::string read;        // reads the receive frequency
  std::string readAnswer;  // its whole answer at the start-up (14088 kHz)
  std::string readMoved;   // and once the set has run (7030 kHz)
  std::string set;         // sets the receive frequency to 7030 kHz
  std::string setAnswer;   // its whole answer when done
  std::string shownSet;    // the set as the monitor shows it
  // The sets a read-only client sends, and what each is answered: whole
  // for rigctld, a text in the fault for flrig.
  std::vector<std::string> sets;
  std::string refusal;
  std::string answerEnd;  // how every answer ends
  std::string partial;    // the first bytes of a request
};

std::string flrigSet(const std::string& method, const std::string& value) {
  return post(method, "<param><value>" + value + "</value></param>");
}

const Protocol rigctld{
    "rigctld",
    [](remote::RigControl& rig) { return std::make_unique<RigctlServer>(rig); },
    "f\n",
    "14088000\n",
    "7030000\n",
    "F 7030000\n",
    "RPRT 0\n",
    "F 7030000",
    {"F 7030000\n", "I 7030000\n", "M CW 0\n", "S 1 VFOB\n", "T 1\n", "U RIT 1\n", "U XIT 1\n",
     "J 500\n", "Z 500\n", "E 1\n", "\\set_mem 1\n", "G FROM_VFO\n", "G BAND_DOWN\n", "N 1000\n",
     "\\set_lock_mode 1\n"},
    "RPRT -11\n",
    "\n",
    "F 70",
};

const Protocol flrig{
    "flrig",
    [](remote::RigControl& rig) { return std::make_unique<FlrigServer>(rig, "0.76"); },
    post("rig.get_vfo"),
    answer("<value>14088000</value>"),
    answer("<value>7030000</value>"),
    post("rig.set_vfoA", frequencyParam("7030000")),
    answer("<value></value>"),
    "rig.set_vfoA 7030000",
    {post("rig.set_vfo", frequencyParam("7030000")),
     post("rig.set_vfoA", frequencyParam("7030000")),
     post("rig.set_vfoB", frequencyParam("7030000")),
     post("rig.set_frequency", frequencyParam("7030000")),
     post("main.set_frequency", frequencyParam("7030000")), flrigSet("rig.set_mode", "CW"),
     flrigSet("rig.set_modeA", "CW"), flrigSet("rig.set_modeB", "CW"),
     flrigSet("rig.set_split", "<i4>1</i4>"), flrigSet("rig.set_ptt", "<i4>1</i4>"),
     flrigSet("rig.set_AB", "B")},
    "this client may only read",
    "</methodResponse>\n",
    "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Ty",
};

class FrontTest : public LoopbackRigTest, public ::testing::WithParamInterface<Protocol> {
 protected:
  std::unique_ptr<Server> server = GetParam().make(rig);
  std::vector<std::string> notes;

  void SetUp() override {
    server->setNotice([this](const std::string& note) { notes.push_back(note); });
    startServing(*server);
  }

  // As at the start-up: 20 m, RTTY, both frequencies 14088 kHz, split off,
  // key up, no RIT or XIT.
  bool atStartUp() const {
    return fields.receive == "14088" && fields.transmit == "14088" &&
           core.state().mode == modeRtty && !rig.splitOn() && !core.keyDown().value_or(false) &&
           core.offsets() == TuningCore::Offsets{};
  }

  // Sends a request and waits for its whole answer.
  static std::string ask(Client& client, const std::string& request) {
    client.received.clear();
    client.send(request);
    const std::string& end = GetParam().answerEnd;
    waitUntil([&] { return client.received.ends_with(end) || client.closed; });
    return client.received;
  }

  int notesWith(const std::string& text) const {
    return static_cast<int>(std::count_if(notes.begin(), notes.end(), [&](const std::string& n) {
      return n.find(text) != std::string::npos;
    }));
  }
};

TEST_P(FrontTest, ReadOnlyClientsReadAndEverySetIsRefused) {
  server->setReadOnly(true);
  Client client(server->port());
  EXPECT_EQ(ask(client, GetParam().read), GetParam().readAnswer);
  for (const std::string& set : GetParam().sets) {
    const std::string got = ask(client, set);
    EXPECT_NE(got.find(GetParam().refusal), std::string::npos) << set << " answered " << got;
  }
  EXPECT_TRUE(atStartUp());
  EXPECT_EQ(rig.memoryChannel(), 0);
  EXPECT_EQ(ask(client, GetParam().read), GetParam().readAnswer);
  ASSERT_EQ(server->clients().size(), 1U);
  EXPECT_EQ(server->clients()[0].lastChange, "");

  // Read-only is the server's at connect: a client of a server that is not
  // read-only changes the radio.
  server->setReadOnly(false);
  Client writer(server->port());
  EXPECT_EQ(ask(writer, GetParam().set), GetParam().setAnswer);
  EXPECT_EQ(fields.receive, "7030");
}

// What the link monitor shows: the protocol, the peer, since when, and the
// last request that changed the radio with its time; news for each change.
TEST_P(FrontTest, ClientsShowTheirProtocolAndLastChange) {
  int news = 0;
  QObject::connect(server.get(), &Server::clientsChanged, [&] { ++news; });
  const auto before = std::chrono::system_clock::now();
  Client client(server->port());
  ASSERT_TRUE(waitUntil([&] { return server->clientCount() == 1; }));
  EXPECT_EQ(news, 1);
  EXPECT_EQ(ask(client, GetParam().read), GetParam().readAnswer);
  EXPECT_EQ(news, 1);
  EXPECT_EQ(ask(client, GetParam().set), GetParam().setAnswer);
  EXPECT_EQ(news, 2);
  EXPECT_EQ(ask(client, GetParam().read), GetParam().readMoved);
  EXPECT_EQ(news, 2);
  const auto views = server->clients();
  ASSERT_EQ(views.size(), 1U);
  EXPECT_EQ(views[0].protocol, GetParam().name);
  EXPECT_EQ(views[0].peer.rfind("127.0.0.1:", 0), 0U) << views[0].peer;
  EXPECT_GE(views[0].connectedAt, before);
  EXPECT_EQ(views[0].lastChange, GetParam().shownSet);
  ASSERT_TRUE(views[0].changedAt);
  EXPECT_GE(*views[0].changedAt, views[0].connectedAt);
}

// Sixteen connections hold every place; a seventeenth takes the place of the
// one that has gone longest without a request.
TEST_P(FrontTest, SeventeenthTakesThePlaceOfTheIdlest) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < Server::maxClients; ++i) {
    clients.push_back(std::make_unique<Client>(server->port()));
    ASSERT_TRUE(waitUntil([&] { return server->clientCount() == i + 1; }));
  }
  for (std::size_t i = 1; i < clients.size(); ++i) {
    EXPECT_EQ(ask(*clients[i], GetParam().read), GetParam().readAnswer) << i;
  }
  Client extra(server->port());
  EXPECT_EQ(ask(extra, GetParam().read), GetParam().readAnswer);
  ASSERT_TRUE(waitUntil([&] { return clients.front()->closed; }));
  EXPECT_EQ(server->clientCount(), Server::maxClients);
  for (std::size_t i = 1; i < clients.size(); ++i) EXPECT_FALSE(clients[i]->closed) << i;
  EXPECT_EQ(notesWith(" gives its place to "), 1);
}

// A host opening connection after connection, more than there are places:
// another host's working client keeps its place, the flood's own newest
// replace its oldest, and the notes are a few lines, not one per connection.
TEST_P(FrontTest, AFloodFromOneHostLeavesAnotherHostsClientAlone) {
  Client logger(server->port(), false, "127.0.0.2");
  EXPECT_EQ(ask(logger, GetParam().read), GetParam().readAnswer);
  // Each of the flood asks once as it comes: every one of them has asked
  // more lately than the logger, which asks only now and then.
  std::vector<std::unique_ptr<Client>> flood;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 3 * Server::maxClients; ++i) {
    flood.push_back(std::make_unique<Client>(server->port()));
    ask(*flood.back(), GetParam().read);
    if (i % 16 == 15) {
      EXPECT_EQ(ask(logger, GetParam().read), GetParam().readAnswer) << i;
    }
  }
  settle(200);
  EXPECT_FALSE(logger.closed);
  EXPECT_EQ(ask(logger, GetParam().read), GetParam().readAnswer);
  EXPECT_EQ(server->clientCount(), Server::maxClients);
  // 33 newcomers replaced or refused: a few lines per window of the burst
  // for each kind (replacements, refusals), however long the machine took.
  const int lines = notesWith(" gives its place to ") + notesWith("refused 127.0.0.1:");
  EXPECT_GE(lines, 1);
  EXPECT_LE(lines, 2 * Server::notesPerWindow * (1 + clock.elapsed() / Server::noteWindowMs));
}

// When every place of the newcomer's host is busy, the newcomer is refused
// before an established client that works is pushed out.
TEST_P(FrontTest, ANewcomerIsRefusedBeforeABusyClientOfItsHostGoes) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < Server::maxClients; ++i) {
    clients.push_back(std::make_unique<Client>(server->port()));
    ASSERT_TRUE(waitUntil([&] { return server->clientCount() == i + 1; }));
  }
  for (auto& client : clients) EXPECT_EQ(ask(*client, GetParam().read), GetParam().readAnswer);
  Client extra(server->port());
  ASSERT_TRUE(waitUntil([&] { return extra.closed; }));
  EXPECT_EQ(extra.received, "");
  for (auto& client : clients) EXPECT_FALSE(client->closed);
  EXPECT_EQ(notesWith("refused 127.0.0.1:"), 1);

  // Once the idlest has been quiet for longer than busyMs, it makes room.
  settle(Server::busyMs + 200);
  Client later(server->port());
  EXPECT_EQ(ask(later, GetParam().read), GetParam().readAnswer);
  EXPECT_TRUE(waitUntil([&] { return clients.front()->closed; }));
}

TEST_P(FrontTest, ClientThatNeverReadsIsDropped) {
  SilentSocket silent(server->port());
  ASSERT_TRUE(silent.connected());
  Client reader(server->port());
  ASSERT_TRUE(waitUntil([&] { return server->clientCount() == 2; }));
  std::string requests;
  for (int i = 0; i < 64; ++i) requests += GetParam().read;
  ASSERT_TRUE(waitUntil(
      [&] {
        silent.sendSome(requests);
        return server->clientCount() == 1;
      },
      60000));
  EXPECT_EQ(ask(reader, GetParam().read), GetParam().readAnswer);
  EXPECT_FALSE(reader.closed);
}

// A request begun and never finished (slowloris) ends its connection after
// the head's time; a connection that sends nothing stays, and one whose
// request came whole was answered.
TEST_P(FrontTest, AHeadThatNeverEndsIsClosed) {
  Client slow(server->port());
  Client idle(server->port());
  Client whole(server->port());
  ASSERT_TRUE(waitUntil([&] { return server->clientCount() == 3; }));
  QElapsedTimer clock;
  clock.start();
  slow.send(GetParam().partial);
  EXPECT_EQ(ask(whole, GetParam().read), GetParam().readAnswer);
  // A byte now and then does not keep it alive.
  ASSERT_TRUE(waitUntil([&] {
    if (clock.elapsed() % 1000 < 10) slow.send("x");
    return slow.closed;
  }));
  EXPECT_GE(clock.elapsed(), Server::headTimeoutMs);
  EXPECT_EQ(slow.received, "");
  EXPECT_FALSE(idle.closed);
  EXPECT_FALSE(whole.closed);
  EXPECT_EQ(ask(whole, GetParam().read), GetParam().readAnswer);
  EXPECT_EQ(notesWith(": its request did not come whole in 5 s"), 1);
  EXPECT_TRUE(atStartUp());
}

// While the hold-back answers true, no request runs; then all do, in order.
TEST_P(FrontTest, RequestsWaitForTheHoldBack) {
  bool held = true;
  int asked = 0;
  server->setHoldBack([&] {
    ++asked;
    return held;
  });
  Client client(server->port());
  client.send(GetParam().set + GetParam().read);
  ASSERT_TRUE(waitUntil([&] { return asked >= 5; }));
  settle(100);
  EXPECT_EQ(client.received, "");
  EXPECT_TRUE(atStartUp());
  held = false;
  const std::string want = GetParam().setAnswer + GetParam().readMoved;
  ASSERT_TRUE(waitUntil([&] { return client.received.size() >= want.size(); }));
  EXPECT_EQ(client.received, want);
  EXPECT_EQ(fields.receive, "7030");
}

INSTANTIATE_TEST_SUITE_P(BothPorts, FrontTest, ::testing::Values(rigctld, flrig),
                         [](const ::testing::TestParamInfo<Protocol>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace zarrikon::testing
