#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zarrikon::testing {
namespace {

// hamlib 4.7.2, built by scripts/hamlib.sh, against the built program without
// a window: its rigctl, its library from C, and its own rigctld with the dummy
// rig side by side. Skipped when this build was configured without it.
class CurrentHamlibTest : public ::testing::Test {
 protected:
  int argc = 1;
  char name[5] = "test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  QString prefix = QStringLiteral(ZARRIKON_HAMLIB_PREFIX);
  QProcess program;
  quint16 port = 0;

  void SetUp() override {
    if (prefix.isEmpty() || !QFileInfo::exists(prefix + QStringLiteral("/bin/rigctl"))) {
      GTEST_SKIP() << "hamlib 4.7.2 is not built here: scripts/test.sh builds it with "
                      "scripts/hamlib.sh and configures with -DZARRIKON_HAMLIB_PREFIX=DIR";
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    ASSERT_TRUE(start(
        program, QStringLiteral(ZARRIKON_PROGRAM), {QStringLiteral("--no-window")},
        [](quint16 p) {
          return QStringList{QStringLiteral("--rigctld"), QString::number(p)};
        },
        port))
        << program.readAllStandardError().toStdString();
  }

  void TearDown() override {
    for (QProcess* p : {&program, &daemon}) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
  }

  static quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
  }

  // Starts a server on a free port and waits until it takes connections; a
  // port that another program took in between is tried again.
  template <typename Arguments>
  static bool start(QProcess& process, const QString& path, const QStringList& extra,
                    Arguments arguments, quint16& chosen) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      chosen = freePort();
      process.start(path, arguments(chosen) + extra);
      if (!process.waitForStarted(10000)) return false;
      for (int wait = 0; wait < 600; ++wait) {
        if (process.state() == QProcess::NotRunning) break;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, chosen);
        if (probe.waitForConnected(100)) return true;
        QThread::msleep(50);
      }
      process.waitForFinished(5000);
    }
    return false;
  }

  struct Run {
    int exitCode;
    std::string out;
    std::string err;
    qint64 ms;
  };
  Run rigctl(const QStringList& commands) {
    QProcess client;
    QElapsedTimer clock;
    clock.start();
    client.start(prefix + QStringLiteral("/bin/rigctl"),
                 QStringList{QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"),
                             QStringLiteral("127.0.0.1:%1").arg(port)} +
                     commands);
    if (!client.waitForFinished(120000)) {
      client.kill();
      client.waitForFinished(5000);
      return {-1, "", "rigctl did not finish", clock.elapsed()};
    }
    return {client.exitCode(), client.readAllStandardOutput().toStdString(),
            client.readAllStandardError().toStdString(), clock.elapsed()};
  }

  // One request on a connection of its own, then "q": the answer to the
  // request, read up to the close, without the answer to the quit. "q" goes
  // once the answer has begun: rigctld drops a request now and then when the
  // quit comes in the same packet.
  static std::string exchange(quint16 to, const std::string& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, to);
    if (!socket.waitForConnected(60000)) return "<no connection>";
    const std::string line = request + "\n";
    socket.write(line.data(), static_cast<qint64>(line.size()));
    std::string answer;
    if (socket.waitForReadyRead(60000)) answer += socket.readAll().toStdString();
    socket.write("q\n");
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(60000)) {
      answer += socket.readAll().toStdString();
    }
    answer += socket.readAll().toStdString();
    const std::string quit = "RPRT 0\n";
    const bool quits = request == "q" || request == "+q";
    if (!quits && answer.ends_with(quit)) answer.erase(answer.size() - quit.size());
    return answer;
  }

  QProcess daemon;
};

TEST_F(CurrentHamlibTest, OpensAndChangesModeWithoutWaitingOutTheTimeout) {
  // The floor: opening the rig and one read.
  const Run read = rigctl({QStringLiteral("f")});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, "14088000\n");
  // The library asks \get_lock_mode before each mode change and reads a
  // status line after the value; without it, it waits out its 10 s timeout.
  for (const char* mode : {"CW", "RTTY", "CW"}) {
    const Run set = rigctl({QStringLiteral("M"), QString::fromLatin1(mode), QStringLiteral("0")});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "") << mode;
    EXPECT_LT(set.ms, read.ms + 5000) << mode << ": floor " << read.ms << " ms";
    std::printf("rigctl 4.7.2: M %s 0 in %lld ms (open and f: %lld ms)\n", mode,
                static_cast<long long>(set.ms), static_cast<long long>(read.ms));
    const Run after = rigctl({QStringLiteral("m")});
    EXPECT_EQ(after.out.substr(0, after.out.find('\n')), mode) << after.out;
  }
}

TEST_F(CurrentHamlibTest, VfoInfoAndSplitThroughTheClient) {
  const Run sets = rigctl({QStringLiteral("I"), QStringLiteral("14070000")});
  ASSERT_EQ(sets.exitCode, 0) << sets.err;
  const Run info = rigctl({QStringLiteral("get_vfo_info"), QStringLiteral("VFOA")});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  // Frequency, mode, width, split, satellite mode: the receiver on 14088 kHz,
  // the transmitter on 14070 kHz, so split.
  EXPECT_EQ(info.out.substr(0, info.out.find('\n')), "14088000") << info.out;
  EXPECT_NE(info.out.find("RTTY"), std::string::npos) << info.out;
  EXPECT_EQ(exchange(port, "\\get_vfo_info VFOB"), "14070000\nRTTY\n0\n1\n0\n");
}

// CQRLOG's split buttons (\set_xit, \set_func) through hamlib 4.7.2's
// client, whose command line takes the long names without the backslash: XIT 2 kHz on puts
// the transmitter on 14088 + 2 = 14090 kHz, while f and i answer the VFO
// without the offset, as hamlib means them; the offset back to 0 and XIT
// off put it on the receiver again. Read on connections of their own.
TEST_F(CurrentHamlibTest, CqrlogSplitButtonsThroughTheClient) {
  const Run on = rigctl({QStringLiteral("set_xit"), QStringLiteral("2000"),
                         QStringLiteral("set_func"), QStringLiteral("XIT"), QStringLiteral("1")});
  ASSERT_EQ(on.exitCode, 0) << on.err;
  EXPECT_EQ(on.out, "") << on.out;
  EXPECT_EQ(exchange(port, "f"), "14088000\n");
  EXPECT_EQ(exchange(port, "i"), "14088000\n");
  EXPECT_EQ(exchange(port, "z"), "2000\n");
  EXPECT_EQ(exchange(port, "u XIT"), "1\n");
  const Run off = rigctl({QStringLiteral("set_xit"), QStringLiteral("0"),
                          QStringLiteral("set_func"), QStringLiteral("XIT"), QStringLiteral("0")});
  ASSERT_EQ(off.exitCode, 0) << off.err;
  EXPECT_EQ(off.out, "") << off.out;
  EXPECT_EQ(exchange(port, "i"), "14088000\n");
  EXPECT_EQ(exchange(port, "z"), "0\n");
  EXPECT_EQ(exchange(port, "u XIT"), "0\n");
}

TEST_F(CurrentHamlibTest, LibraryClientPollsWithoutAnError) {
  const QString poller = QStringLiteral(ZARRIKON_HAMLIB_POLLER);
  ASSERT_FALSE(poller.isEmpty()) << "the poller was not built with the library";
  // 30 s here; ZARRIKON_POLL_SECONDS sets a longer run by hand.
  const char* seconds = std::getenv("ZARRIKON_POLL_SECONDS");
  QProcess client;
  client.start(poller, {QStringLiteral("127.0.0.1:%1").arg(port),
                        QString::fromLatin1(seconds != nullptr ? seconds : "30")});
  ASSERT_TRUE(client.waitForFinished(-1));
  const std::string report = client.readAllStandardOutput().toStdString();
  std::printf("hamlib 4.7.2 library client: %s", report.c_str());
  long polls = 0, requests = 0, errors = -1, timeouts = -1, sets = 0;
  double worstMs = 0;
  ASSERT_EQ(std::sscanf(report.c_str(),
                        "polls %ld requests %ld errors %ld timeouts %ld sets %ld worst_ms %lf",
                        &polls, &requests, &errors, &timeouts, &sets, &worstMs),
            6)
      << report << client.readAllStandardError().toStdString();
  RecordProperty("polls", std::to_string(polls));
  RecordProperty("worst_request_us", std::to_string(static_cast<long>(worstMs * 1000)));
  EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(timeouts, 0);
  EXPECT_GT(polls, 0);
  EXPECT_GE(sets, 1);
}

// Each region's transmit ranges as hamlib 4.7.2's library reads them from
// \dump_state: the ITU allocations, by hand, lowest band last.
TEST_F(CurrentHamlibTest, LibraryReadsEachRegionsTransmitRanges) {
  const QString poller = QStringLiteral(ZARRIKON_HAMLIB_POLLER);
  ASSERT_FALSE(poller.isEmpty()) << "the poller was not built with the library";
  const std::string common = "tx 18068000 18168000\ntx 14000000 14350000\ntx 10100000 10150000\n";
  const struct {
    QStringList options;
    std::string ranges;
  } cases[] = {
      {{}, common + "tx 7000000 7300000\ntx 3500000 4000000\n"},
      {{QStringLiteral("--region"), QStringLiteral("1")},
       common + "tx 7000000 7200000\ntx 3500000 3800000\n"},
      {{QStringLiteral("--region"), QStringLiteral("2")},
       common + "tx 7000000 7300000\ntx 3500000 4000000\n"},
      {{QStringLiteral("--region"), QStringLiteral("3")},
       common + "tx 7000000 7200000\ntx 3500000 3900000\n"},
  };
  QTemporaryDir config;  // no operator's bandplan file here
  ASSERT_TRUE(config.isValid());
  QProcessEnvironment environment = program.processEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  for (const auto& c : cases) {
    program.kill();
    program.waitForFinished(5000);
    program.setProcessEnvironment(environment);
    ASSERT_TRUE(start(
        program, QStringLiteral(ZARRIKON_PROGRAM),
        QStringList{QStringLiteral("--no-window")} + c.options,
        [](quint16 p) {
          return QStringList{QStringLiteral("--rigctld"), QString::number(p)};
        },
        port))
        << program.readAllStandardError().toStdString();
    QProcess client;
    client.start(poller, {QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("ranges")});
    ASSERT_TRUE(client.waitForFinished(120000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_EQ(client.readAllStandardOutput().toStdString(), c.ranges)
        << c.options.join(QLatin1Char(' ')).toStdString();
  }
}

// A raw request, and what may differ from the dummy rig on purpose.
struct ShapeCase {
  const char* request;
  // The status this radio answers where the dummy rig does something a
  // two-mode radio with a receiver and a transmitter cannot; 0: the same.
  int refusedWith = 0;
  // The state dump: only its header, its last line and its status compare.
  bool dump = false;
};

// The shape of an answer: one entry per record (a line, or a piece between
// separators), the key of a keyed record and a mark for a value; the status
// line as it is.
std::vector<std::string> shapeOf(const std::string& answer, const std::string& request, bool dump) {
  char separator = '\n';
  if (!request.empty() && request[0] != '+' && request[0] != '\\' && request[0] != '_' &&
      std::ispunct(static_cast<unsigned char>(request[0])) != 0) {
    separator = request[0];
  }
  std::vector<std::string> records;
  std::string record;
  for (char c : answer) {
    if (c == '\n' || c == separator) {
      records.push_back(record);
      record.clear();
    } else {
      record += c;
    }
  }
  if (!record.empty()) records.push_back(record + "<unended>");
  std::vector<std::string> shape;
  for (const std::string& r : records) {
    const std::size_t colon = r.find(": ");
    if (r.starts_with("RPRT ")) {
      shape.push_back(r);
    } else if (r.ends_with(":")) {
      shape.push_back(r);  // a header without arguments
    } else if (colon != std::string::npos) {
      // A header with its arguments, or "Key: value".
      shape.push_back(r.substr(0, colon) + ": ...");
    } else {
      shape.push_back(r == "done" ? r : "value");
    }
  }
  if (dump) {
    // The rig's own capabilities differ: the header, "done" and the status.
    std::vector<std::string> ends;
    for (const std::string& s : shape) {
      if (s != "value") ends.push_back(s);
    }
    return ends;
  }
  return shape;
}

// Every request both servers take, on a connection of its own to each: the
// program and hamlib 4.7.2's rigctld with its dummy rig, started once.
const ShapeCase shapeCases[] = {
    {"f"},
    {"+f"},
    {";f"},
    {"*f"},
    {"\\get_freq"},
    {"+\\get_freq"},
    {"F 14060000"},
    {"+F 14060000"},
    {";F 14060000"},
    {"F abc"},
    {"+F abc"},
    {"i"},
    {"+i"},
    {"I 14070000"},
    {"+\\set_split_freq 14070000"},
    {"m"},
    {"+m"},
    {"|m"},
    {"?m"},
    {"M CW 0"},
    {"M RTTY 0"},
    {"+M CW 0"},
    {",M RTTY 0"},
    {"M CW x"},
    {"M USB 2400", -1},
    {"s"},
    {"+s"},
    {",s"},
    {"S 1 VFOB"},
    {"S 0 VFOA"},
    {"+S 0 VFOA"},
    {"v"},
    {"+v"},
    {"V VFOB"},
    {"V VFOA"},
    {"+V VFOA"},
    {"t"},
    {"+t"},
    {"T 0"},
    {"+T 1", -11},
    {"_"},
    {"+_"},
    {"\\get_info"},
    {"\\get_powerstat"},
    {"+\\get_powerstat"},
    {"\\chk_vfo"},
    {"+\\chk_vfo"},
    {"\\dump_state", 0, true},
    {"+\\dump_state", 0, true},
    {"\\get_vfo_info VFOA"},
    {"+\\get_vfo_info VFOA"},
    {";\\get_vfo_info VFOB"},
    {"\\get_lock_mode"},
    {"+\\get_lock_mode"},
    {";\\get_lock_mode"},
    {"\\set_lock_mode 0"},
    {"+\\set_lock_mode 0"},
    {"\\get_separator"},
    {"+\\get_separator"},
    {"\\set_separator ,"},
    {"n"},
    {"+n"},
    {"N 1000"},
    {"+\\set_ts 100"},
    {"N 5", -1},
    {"G ?"},
    {"G CPY"},
    {"+G XCHG"},
    {"G UP"},
    {";\\vfo_op DOWN"},
    {"fmv"},
    {"f v"},
    {"F 14060000 f"},
    {"+f m"},
    {"q"},
    {"+q"},
};

TEST_F(CurrentHamlibTest, AnswersHaveTheShapesOfRigctld) {
  quint16 daemonPort = 0;
  ASSERT_TRUE(start(
      daemon, prefix + QStringLiteral("/bin/rigctld"), {},
      [](quint16 p) {
        return QStringList{QStringLiteral("-m"),        QStringLiteral("1"),  QStringLiteral("-T"),
                           QStringLiteral("127.0.0.1"), QStringLiteral("-t"), QString::number(p)};
      },
      daemonPort))
      << daemon.readAllStandardError().toStdString();
  std::printf("%-28s %s\n", "request", "shape (both)");
  for (const ShapeCase& c : shapeCases) {
    SCOPED_TRACE(c.request);
    const std::string ours = exchange(port, c.request);
    const std::vector<std::string> shape = shapeOf(ours, c.request, c.dump);
    const auto expectedOf = [&c](const std::string& answer) {
      std::vector<std::string> lines = shapeOf(answer, c.request, c.dump);
      if (c.refusedWith != 0 && !lines.empty()) {
        lines.back() = "RPRT " + std::to_string(c.refusedWith);
      }
      return lines;
    };
    // rigctld now and then closes a fresh connection without an answer, or,
    // on a loaded machine, loses the answer to the quit that follows: asked
    // again, it answers in full. A real difference stays on every try.
    std::string theirs = exchange(daemonPort, c.request);
    std::vector<std::string> expected = expectedOf(theirs);
    for (int again = 0; again < 3 && expected != shape; ++again) {
      theirs = exchange(daemonPort, c.request);
      expected = expectedOf(theirs);
    }
    std::string row;
    for (const std::string& s : shape) row += s + " | ";
    std::printf("%-28s %s\n", c.request, row.c_str());
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(shape, expected) << "ours:\n" << ours << "rigctld 4.7.2 -m 1:\n" << theirs;
  }
}

}  // namespace
}  // namespace zarrikon::testing
