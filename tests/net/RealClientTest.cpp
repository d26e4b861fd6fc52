#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <memory>
#include <string>

#include "LoopbackSocket.h"

namespace zarrikon::testing {
namespace {

// hamlib's own client, rigctl with the NET rigctl rig (model 2), against the
// built program with the simulated transceiver.
class RealClientTest : public ::testing::Test {
 protected:
  int argc = 1;
  char name[5] = "test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  QString rigctl = QStandardPaths::findExecutable(QStringLiteral("rigctl"));
  quint16 port = 0;
  QProcess program;

  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(5000);
    }
  }

  // The program runs with no display at all.
  void withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
  }

  static quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
  }

  // Starts the program on a free port and waits until it takes connections.
  // A port that another program took in between is tried again.
  bool start(const QStringList& extra) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      port = freePort();
      program.start(QStringLiteral(ZARRIKON_PROGRAM),
                    QStringList{QStringLiteral("--rigctld"), QString::number(port)} + extra);
      if (!program.waitForStarted(60000)) return false;
      // A minute: a loaded machine can be slow to start it.
      QElapsedTimer waited;
      waited.start();
      while (waited.elapsed() < 60000) {
        if (program.state() == QProcess::NotRunning) break;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(100)) return true;
        QThread::msleep(50);
      }
      program.waitForFinished(5000);
    }
    return false;
  }

  struct Run {
    int exitCode;
    std::string out;
    std::string err;
  };
  Run rigctlRun(const QStringList& commands) {
    QProcess client;
    client.start(rigctl,
                 QStringList{QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"),
                             QStringLiteral("127.0.0.1:%1").arg(port)} +
                     commands);
    if (!client.waitForFinished(60000)) {
      client.kill();
      client.waitForFinished(5000);
      return {-1, "", "rigctl did not finish"};
    }
    return {client.exitCode(), client.readAllStandardOutput().toStdString(),
            client.readAllStandardError().toStdString()};
  }

  // The whole session: sets, then a fresh client reads them back (hamlib's
  // client answers a get from its own cache right after a set).
  void session(bool keyDown) {
    ASSERT_FALSE(rigctl.isEmpty()) << "rigctl not found: install libhamlib-utils (scripts/deps.sh)";
    const Run sets = rigctlRun({"F", "14060000", "M", "CW", "0", "S", "1", "VFOB", "F", "14070000",
                                "I", "14050000", "T", "1"});
    EXPECT_EQ(sets.exitCode, 0) << sets.err;
    // The one refusal, reported on stdout: PTT is the operator's key.
    EXPECT_EQ(sets.out.rfind("set_ptt: error", 0), 0U) << sets.out;
    EXPECT_EQ(sets.out.find(": error =", sets.out.find(": error =") + 1), std::string::npos)
        << sets.out;
    EXPECT_NE(sets.out.find("returning(-11) Feature not available"), std::string::npos) << sets.out;

    // F moved both sides to 14060 kHz, then, split on, the receiver alone to
    // 14070 kHz; I put the transmitter on 14050 kHz.
    const Run reads = rigctlRun({"f", "i", "m", "s", "t", "_"});
    EXPECT_EQ(reads.exitCode, 0) << reads.err;
    EXPECT_EQ(reads.out, std::string("14070000\n14050000\nCW\n0\n1\nVFOB\n") +
                             (keyDown ? "1" : "0") + "\nZARRIKON " ZARRIKON_VERSION "\n\n");

    // Split off copies the receiver to the transmitter.
    const Run splitOff = rigctlRun({"S", "0", "VFOA"});
    EXPECT_EQ(splitOff.exitCode, 0) << splitOff.err;
    const Run after = rigctlRun({"s", "f", "i"});
    EXPECT_EQ(after.out, "0\nVFOA\n14070000\n14070000\n");

    // SIGTERM ends the program cleanly.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  }
};

TEST_F(RealClientTest, HamlibClientDrivesTheWindowedProgram) {
  ASSERT_TRUE(start({})) << program.readAllStandardError().toStdString();
  session(false);
}

TEST_F(RealClientTest, HamlibClientDrivesTheProgramWithoutWindow) {
  // No display at all: the program must not need one.
  withoutDisplay();
  ASSERT_TRUE(
      start({QStringLiteral("--no-window"), QStringLiteral("--sim-key"), QStringLiteral("down")}))
      << program.readAllStandardError().toStdString();
  session(true);
}

// Memory channels by number through hamlib's client: the memories file
// read at the start (its malformed line named and kept), a recall, a store.
TEST_F(RealClientTest, HamlibClientRecallsAndStoresMemoryChannels) {
  ASSERT_FALSE(rigctl.isEmpty()) << "rigctl not found: install libhamlib-utils (scripts/deps.sh)";
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  const QString folder = data.path() + QStringLiteral("/zarrikon");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + QStringLiteral("/memories.csv");
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(
        "name,receive_hz,transmit_hz,mode,step_hz\n"
        "\"QRP, 40 m\",7030500,7030500,CW,10\n"
        "2m,145500000,145500000,FM,100\n");
  }
  withoutDisplay();
  QProcessEnvironment environment = program.processEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
  program.setProcessEnvironment(environment);
  ASSERT_TRUE(start({QStringLiteral("--no-window")}))
      << program.readAllStandardError().toStdString();

  const Run recall = rigctlRun({"E", "0", "G", "TO_VFO"});
  EXPECT_EQ(recall.exitCode, 0) << recall.err;
  EXPECT_EQ(recall.out.find("error"), std::string::npos) << recall.out;
  const Run reads = rigctlRun({"f", "m", "e"});
  // The passband is 0: the radio has no filter to set.
  EXPECT_EQ(reads.out, "7030500\nCW\n0\n0\n");

  const Run store = rigctlRun({"F", "7040000", "M", "RTTY", "0", "E", "1", "G", "FROM_VFO"});
  EXPECT_EQ(store.exitCode, 0) << store.err;
  EXPECT_EQ(store.out.find("error"), std::string::npos) << store.out;
  // Saved at once; the line that was not a channel stays after the last
  // channel, as in the file it was read from.
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll().toStdString(),
            "name,receive_hz,transmit_hz,mode,step_hz\n"
            "\"QRP, 40 m\",7030500,7030500,CW,10\n"
            "channel 1,7040000,7040000,RTTY,10\n"
            "2m,145500000,145500000,FM,100\n");

  program.terminate();
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitCode(), 0);
  const std::string err = program.readAllStandardError().toStdString();
  EXPECT_NE(err.find("memories: " + file.toStdString() +
                     ":3: mode FM is not one this radio has (CW, RTTY)"),
            std::string::npos)
      << err;
}

// CQRLOG's split buttons (\set_xit, \set_func) through Debian's hamlib
// client, whose command line takes the long names without the backslash: XIT 2 kHz on puts
// the transmitter 2 kHz above the receiver (14088 + 2 = 14090 kHz); the
// offset back to 0 and XIT off put it on the receiver again. Each read is a
// fresh client, which cannot answer from its cache.
TEST_F(RealClientTest, CqrlogSplitButtonsThroughTheClient) {
  ASSERT_FALSE(rigctl.isEmpty()) << "rigctl not found: install libhamlib-utils (scripts/deps.sh)";
  withoutDisplay();
  ASSERT_TRUE(start({QStringLiteral("--no-window")}))
      << program.readAllStandardError().toStdString();
  const Run on = rigctlRun({"set_xit", "2000", "set_func", "XIT", "1"});
  EXPECT_EQ(on.exitCode, 0) << on.err;
  EXPECT_EQ(on.out, "") << on.out;
  // The VFOs without the offset, as hamlib means them; the offset apart.
  EXPECT_EQ(rigctlRun({"f", "i", "z", "u", "XIT"}).out, "14088000\n14088000\n2000\n1\n");
  const Run off = rigctlRun({"set_xit", "0", "set_func", "XIT", "0"});
  EXPECT_EQ(off.exitCode, 0) << off.err;
  EXPECT_EQ(off.out, "") << off.out;
  EXPECT_EQ(rigctlRun({"f", "i", "z", "u", "XIT"}).out, "14088000\n14088000\n0\n0\n");
  // XIT may not take the transmitter out of the band: 14345 + 9.99 kHz.
  EXPECT_EQ(rigctlRun({"F", "14345000", "Z", "9990"}).exitCode, 0);
  const Run refused = rigctlRun({"U", "XIT", "1"});
  EXPECT_NE(refused.out.find("set_func: error"), std::string::npos) << refused.out;
  EXPECT_EQ(rigctlRun({"i", "u", "XIT"}).out, "14345000\n0\n");
}

// A client that sends its requests and then shuts down its sending side, as
// nc -N does: every answer comes, then the program closes the connection.
TEST_F(RealClientTest, HalfClosingClientGetsEveryAnswer) {
  withoutDisplay();
  ASSERT_TRUE(start({QStringLiteral("--no-window")}))
      << program.readAllStandardError().toStdString();

  const int fd = connectLoopback(port);
  ASSERT_GE(fd, 0);
  // A minute for the whole answer: a loaded machine is slow, a broken
  // server never ends it.
  const timeval minute{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &minute, sizeof minute);
  std::string requests;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    requests += "f\n";
    expected += "14088000\n";
  }
  requests += "F 14060000\nf\n";
  expected += "RPRT 0\n14060000\n";
  ASSERT_EQ(send(fd, requests.data(), requests.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(requests.size()));
  ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
  std::string received;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
    received.append(buffer, static_cast<std::size_t>(n));
  }
  const int error = n < 0 ? errno : 0;
  close(fd);
  EXPECT_EQ(error, 0) << "the connection ended by an error or the time ran out";
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

// Debian's hamlib client against each region: on 40 m the transmitter goes
// to the region's upper edge and not 10 Hz past it (the ITU allocations, by
// hand). The library's reading of the ranges is CurrentHamlibTest's.
TEST_F(RealClientTest, HamlibClientIsHeldToEachRegionsEdge) {
  ASSERT_FALSE(rigctl.isEmpty()) << "rigctl not found: install libhamlib-utils (scripts/deps.sh)";
  const struct {
    QStringList options;
    const char* top40;
    const char* past40;
  } cases[] = {
      {{}, "7300000", "7300010"},
      {{QStringLiteral("--region"), QStringLiteral("1")}, "7200000", "7200010"},
      {{QStringLiteral("--region"), QStringLiteral("2")}, "7300000", "7300010"},
      {{QStringLiteral("--region"), QStringLiteral("3")}, "7200000", "7200010"},
  };
  QTemporaryDir config;  // no operator's bandplan file here
  ASSERT_TRUE(config.isValid());
  withoutDisplay();
  QProcessEnvironment environment = program.processEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  program.setProcessEnvironment(environment);
  for (const auto& c : cases) {
    const std::string what = c.options.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(start(QStringList{QStringLiteral("--no-window")} + c.options))
        << program.readAllStandardError().toStdString();
    // F takes 40 m with both sides; then I, the transmitter alone.
    const Run past = rigctlRun({"F", "7100000", "I", c.past40});
    EXPECT_NE(past.out.find("set_split_freq: error"), std::string::npos) << what << past.out;
    // A fresh client each time: hamlib's answers a get after a set from its
    // own cache.
    EXPECT_EQ(rigctlRun({"i"}).out, "7100000\n") << what;
    const Run on = rigctlRun({"I", c.top40});
    EXPECT_EQ(on.exitCode, 0) << what << on.err;
    EXPECT_EQ(on.out, "") << what;
    EXPECT_EQ(rigctlRun({"i"}).out, std::string(c.top40) + "\n") << what;
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));
  }
}

// The operator's own file through the program: a narrower 40 m holds, a
// widened one is warned of, and a malformed one is refused by its line with
// the region's plan in force.
TEST_F(RealClientTest, TheOperatorsBandPlanFileNarrowsWidensOrIsRefused) {
  ASSERT_FALSE(rigctl.isEmpty()) << "rigctl not found: install libhamlib-utils (scripts/deps.sh)";
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  ASSERT_TRUE(QDir().mkpath(config.path() + QStringLiteral("/zarrikon")));
  const QString path = config.path() + QStringLiteral("/zarrikon/bandplan");
  const struct {
    const char* file;
    const char* top40;   // taken
    const char* past40;  // refused
    std::string said;    // on stderr, after "zarrikon: "
  } cases[] = {
      {"# licence class\n40 7000 7100\n", "7100000", "7100010", ""},
      {"40 7000 7250 widen\n", "7250000", "7250010",
       "band plan: " + path.toStdString() +
           " line 1: 40 m widened to 7000-7250 kHz beyond Region 1's 7000-7200 kHz (a special "
           "permit): make sure yours allows it"},
      {"40 7000 7100\n15 21000 21450\n", "7200000", "7200010",
       "band plan refused: " + path.toStdString() +
           " line 2: \"15\" is not a band (17, 20, 30, 40, 80); Region 1 holds"},
  };
  withoutDisplay();
  QProcessEnvironment environment = program.processEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  program.setProcessEnvironment(environment);
  for (const auto& c : cases) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.file);
    file.close();
    ASSERT_TRUE(
        start({QStringLiteral("--no-window"), QStringLiteral("--region"), QStringLiteral("1")}))
        << program.readAllStandardError().toStdString();
    const Run past = rigctlRun({"F", "7050000", "I", c.past40});
    EXPECT_NE(past.out.find("set_split_freq: error"), std::string::npos) << c.file << past.out;
    EXPECT_EQ(rigctlRun({"I", c.top40}).out, "") << c.file;
    EXPECT_EQ(rigctlRun({"i"}).out, std::string(c.top40) + "\n") << c.file;
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));
    const std::string err = program.readAllStandardError().toStdString();
    if (c.said.empty()) {
      EXPECT_EQ(err.find("band plan"), std::string::npos) << err;
    } else {
      EXPECT_NE(err.find("zarrikon: " + c.said + "\n"), std::string::npos) << err;
    }
  }
}

TEST_F(RealClientTest, PortInUseEndsTheRunBeforeAnyPortAccess) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString trace = dir.filePath(QStringLiteral("run.trace"));
  program.start(QStringLiteral(ZARRIKON_PROGRAM),
                {QStringLiteral("--rigctld"), QString::number(holder.serverPort()),
                 QStringLiteral("--trace"), trace});
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitCode(), 1);
  const std::string err = program.readAllStandardError().toStdString();
  const std::string expected =
      "zarrikon: cannot listen on 127.0.0.1:" + std::to_string(holder.serverPort()) + ": ";
  EXPECT_EQ(err.rfind(expected, 0), 0U) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  // The trace file is there, and empty: nothing reached the port.
  QFile file(trace);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.size(), 0);
}

}  // namespace
}  // namespace zarrikon::testing
