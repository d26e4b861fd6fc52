// The link monitor on the real widgets, fed through the tap by the tuning
// model's own accesses, with the simulated transceiver and with a ppdev port
// on a fake device, where no simulator exists.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "FakePpdev.h"
#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "panel/LinkMonitor.h"
#include "panel/OperatorPanel.h"
#include "port/LinkTap.h"
#include "port/PpdevPort.h"
#include "port/SimulatedPort.h"
#include "station/SimulatedKey.h"
#include "station/Station.h"

namespace zarrikon {
namespace {

using testing::FakePpdev;

// How long a wait for what must come may take: a loaded machine is slow.
constexpr int waitMs = 60000;

// The transceiver behind the tap: the simulated one, or a ppdev port on a
// fake device.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Port& port() = 0;
  virtual void setKeyDown(bool down) = 0;
  virtual SimulatedPort* simulator() = 0;
  virtual SimulatedKey* key() = 0;
};

class SimBackend final : public Backend {
 public:
  Port& port() override { return sim_; }
  void setKeyDown(bool down) override { sim_.setKeyDown(down); }
  SimulatedPort* simulator() override { return &sim_; }
  SimulatedKey* key() override { return &key_; }

 private:
  SimulatedPort sim_;
  SimulatedKey key_{sim_};
};

class PpdevBackend final : public Backend {
 public:
  PpdevBackend() {
    std::string error;
    port_ = PpdevPort::open("/dev/parport0", 888, fake_, error);
    EXPECT_NE(port_, nullptr) << error;
  }
  Port& port() override { return *port_; }
  // The key line is status bit 6: set key up, clear key down.
  void setKeyDown(bool down) override { fake_.status = down ? 0x3F : 0x7F; }
  SimulatedPort* simulator() override { return nullptr; }
  SimulatedKey* key() override { return nullptr; }

 private:
  FakePpdev fake_;
  std::unique_ptr<PpdevPort> port_;
};

enum class Kind { sim, ppdev };

std::unique_ptr<Backend> makeBackend(Kind kind) {
  if (kind == Kind::sim) return std::make_unique<SimBackend>();
  return std::make_unique<PpdevBackend>();
}

// What the monitor shows, field by field.
struct Shown {
  const char* band;
  const char* mode;
  const char* keyLine;
  const char* receiveKHz;
  const char* transmitKHz;
  const char* calibration;
  const char* receiveHex;
  const char* transmitHex;
  const char* wordCount;
};

class LinkMonitorTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    watchTuning(tap, core);
    monitor = std::make_unique<LinkMonitor>(tap, core, backend->key());
    monitor->show();
  }

  QWidget* field(const char* name) const {
    auto* widget = monitor->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // The text shown, as a screen reader reads it.
  QString value(const char* name) const {
    QWidget* widget = field(name);
    if (widget == nullptr) return QStringLiteral("(missing)");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface != nullptr ? iface->text(QAccessible::Value) : QStringLiteral("(no interface)");
  }
  // A tick as the station runs it; the monitor hears of it from the model.
  void tick() { core.tick(); }
  // Lets the paints happen; the counters show at a refresh once their
  // interval has passed, which the ticks bring.
  void settle(const char* wordCount) {
    // The caller compares what shows; a wait that runs out fails there.
    (void)QTest::qWaitFor(
        [&] {
          monitor->refresh();
          return value("wordCount") == QLatin1String(wordCount);
        },
        waitMs);
  }
  void expectShown(const Shown& e) {
    EXPECT_EQ(value("band"), QLatin1String(e.band));
    EXPECT_EQ(value("mode"), QLatin1String(e.mode));
    EXPECT_EQ(value("keyLine"), QLatin1String(e.keyLine));
    EXPECT_EQ(value("receiveKHz"), QLatin1String(e.receiveKHz));
    EXPECT_EQ(value("transmitKHz"), QLatin1String(e.transmitKHz));
    EXPECT_EQ(value("calibration"), QLatin1String(e.calibration));
    EXPECT_EQ(value("receiveHex"), QLatin1String(e.receiveHex));
    EXPECT_EQ(value("transmitHex"), QLatin1String(e.transmitHex));
    EXPECT_EQ(value("wordCount"), QLatin1String(e.wordCount));
    EXPECT_EQ(value("framingErrors"), QLatin1String("0"));
  }

  std::unique_ptr<Backend> backend = makeBackend(GetParam());
  LinkTap tap{backend->port(), 888};
  PlainFieldTexts fields;
  TuningCore core{tap, fields};
  std::unique_ptr<LinkMonitor> monitor;
};

// Worked out by hand (the words are the integer parts the synthesizer is
// sent; a word sets word / scale Hz, and the receiver is tuned that less the
// band's offset):
//
// Start-up, 20 m (offset -5185 kHz, scale 85.89934592), RTTY, key up:
//   receive (14088 - -5185) kHz: 8903000 * 85.89934592 = 764761876.72576
//     = 0x2D955714, which tunes 764761876 / 85.89934592 / 1000 + -5185
//     = 14087.99999155 kHz; transmit 14088000 * 85.89934592 =
//     1210149985.32096 = 0x48216C61, 14087.99999626 kHz. Words: reset,
//     receive, transmit, reset (10), the RTTY entry's receive load and the
//     key-line reading's (8): 18.
// 40 m (offset 4000, scale 134.217728), RTTY home 7088 kHz: receive
//   11088000 * 134.217728 = 1488206168.064 = 0x58B43958, transmit
//   7088000 * 134.217728 = 951335256.064 = 0x38B43958; both tune
//   7087.99999952 kHz. Two resets and two loads: 28 words.
// CAL ++: scale 134.217728 * 1.000001 = 134.217862217728, +1.0 ppm. In RTTY
//   it loads the transmit word 7088000 * 134.217862217728 = 951336207.399
//   = 0x38B43D0F and then, whatever the key, the word 170 Hz below it,
//   951336207.399 - 170 * 134.217862217728 = 951313390.363 = 0x38B3E3EE,
//   into the receive register: with the key up that tunes the receiver to
//   951313390 / 134.217862217728 / 1000 - 4000 = 3087.82999730 kHz until the
//   next tick. 36 words.
// A tick, key up: receive 7088000 * s + 4000000 * s = 1488207656.270
//   = 0x58B43F28, 7087.99999799 kHz. 40 words.
// Key down, a tick: mode line high, transmit 0x38B43D0F again, then the
//   shift word 0x38B3E3EE into the receive register, which sets
//   951313390 / 134.217862217728 / 1000 = 7087.82999730 kHz and carries no
//   offset. 48 words.
// CW with the key down: the transmit register alone, 52 words; the receive
//   register still holds the shift word.
TEST_P(LinkMonitorTest, ShowsWhatEachStepSentInWords) {
  struct Step {
    const char* what;
    std::function<void()> run;
    Shown shown;
  };
  const Step steps[] = {
      {"start-up",
       [&] { core.startUp(); },
       {"20 m", "RTTY", "Receive (key up)", "14088.000 kHz", "14088.000 kHz", "0.0 ppm",
        "0x2D955714", "0x48216C61", "18"}},
      {"40 m",
       [&] { core.selectBand(40); },
       {"40 m", "RTTY", "Receive (key up)", "7088.000 kHz", "7088.000 kHz", "0.0 ppm", "0x58B43958",
        "0x38B43958", "28"}},
      {"CAL ++",
       [&] { core.calibrate("CAL ++"); },
       {"40 m", "RTTY", "Receive (key up)", "3087.830 kHz", "7088.000 kHz", "+1.0 ppm",
        "0x38B3E3EE", "0x38B43D0F", "36"}},
      {"tick, key up",
       [&] { tick(); },
       {"40 m", "RTTY", "Receive (key up)", "7088.000 kHz", "7088.000 kHz", "+1.0 ppm",
        "0x58B43F28", "0x38B43D0F", "40"}},
      {"key down, tick",
       [&] {
         backend->setKeyDown(true);
         tick();
       },
       {"40 m", "RTTY", "Transmit (key down)", "7087.830 kHz (shift)", "7088.000 kHz", "+1.0 ppm",
        "0x38B3E3EE", "0x38B43D0F", "48"}},
      {"CW, key down",
       [&] { core.setMode(TuningCore::Mode::cw); },
       {"40 m", "CW", "Transmit (key down)", "7087.830 kHz (shift)", "7088.000 kHz", "+1.0 ppm",
        "0x38B3E3EE", "0x38B43D0F", "52"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    settle(step.shown.wordCount);
    expectShown(step.shown);
  }
}

TEST_P(LinkMonitorTest, BeforeAnyWordAndAfterABrokenFrame) {
  QCoreApplication::processEvents();
  EXPECT_EQ(value("receiveKHz"), QStringLiteral("\u2014"));
  EXPECT_EQ(value("transmitKHz"), QStringLiteral("\u2014"));
  EXPECT_EQ(value("keyLine"), QStringLiteral("\u2014"));
  EXPECT_EQ(value("receiveHex"), QStringLiteral("0x00000000"));
  EXPECT_EQ(value("wordCount"), QStringLiteral("0"));

  // A frame opened and closed with no bit in it is a framing error.
  tap.writePort(890, 213);
  tap.writePort(890, 212);
  settle("0");
  (void)QTest::qWaitFor(
      [&] {
        monitor->refresh();
        return value("framingErrors") == QLatin1String("1");
      },
      waitMs);
  EXPECT_EQ(value("framingErrors"), QStringLiteral("1"));
}

TEST_P(LinkMonitorTest, HiddenItKeepsCountAndShowsAllOnceShownAgain) {
  monitor->close();
  ASSERT_FALSE(monitor->isVisible());
  core.startUp();
  core.selectBand(40);
  monitor->show();
  // At once, counters included.
  expectShown({"40 m", "RTTY", "Receive (key up)", "7088.000 kHz", "7088.000 kHz", "0.0 ppm",
               "0x58B43958", "0x38B43958", "28"});
}

TEST_P(LinkMonitorTest, TheKeyButtonOnlyWithTheSimulator) {
  auto* key = monitor->findChild<QPushButton*>(QStringLiteral("keyButton"));
  if (GetParam() == Kind::ppdev) {
    EXPECT_EQ(key, nullptr);
    return;
  }
  ASSERT_NE(key, nullptr);
  core.startUp();
  QTest::mousePress(key, Qt::LeftButton);
  EXPECT_TRUE(backend->simulator()->keyDown());
  // The lamp is the model's reading: it follows at the next tick.
  monitor->refresh();
  EXPECT_EQ(value("keyLine"), QStringLiteral("Receive (key up)"));
  tick();
  EXPECT_EQ(value("keyLine"), QStringLiteral("Transmit (key down)"));
  QTest::mouseRelease(key, Qt::LeftButton);
  EXPECT_FALSE(backend->simulator()->keyDown());

  key->setFocus();
  QTest::keyPress(key, Qt::Key_Space);
  EXPECT_TRUE(backend->simulator()->keyDown());
  QTest::keyRelease(key, Qt::Key_Space);
  EXPECT_FALSE(backend->simulator()->keyDown());

  // The space bar works from whichever value has the focus, held or not,
  // and a held key's repeats change nothing.
  for (const char* name : {"band", "calibration", "framingErrors"}) {
    SCOPED_TRACE(name);
    QWidget* valueField = field(name);
    valueField->setFocus();
    QTest::keyPress(valueField, Qt::Key_Space);
    EXPECT_TRUE(backend->simulator()->keyDown());
    EXPECT_TRUE(key->isDown());
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(valueField, &repeat);
    EXPECT_TRUE(backend->simulator()->keyDown());
    QTest::keyRelease(valueField, Qt::Key_Space);
    EXPECT_FALSE(backend->simulator()->keyDown());
    EXPECT_FALSE(key->isDown());
  }

  // Going away with the key held lets it go.
  QTest::mousePress(key, Qt::LeftButton);
  ASSERT_TRUE(backend->simulator()->keyDown());
  monitor->close();
  EXPECT_FALSE(backend->simulator()->keyDown());
}

// The network's clients: none shown before the first list; then each with
// its last change, and the newest client's field changes only for a client
// not listed before, so that a reader hears of each newcomer once.
TEST_P(LinkMonitorTest, ListsTheNetworkClientsAndTheirLastChange) {
  EXPECT_EQ(monitor->findChild<QWidget*>(QStringLiteral("newestClient")), nullptr);
  monitor->showClients({});
  EXPECT_EQ(value("newestClient"), QStringLiteral("\u2014"));
  auto* list = monitor->findChild<QLabel*>(QStringLiteral("clientList"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->text(), QStringLiteral("No client connected"));
  using Client = LinkMonitor::NetworkClient;
  const Client logger{QStringLiteral("127.0.0.1:40522"), QStringLiteral("17:02:09"), {}};
  monitor->showClients({logger});
  EXPECT_EQ(value("newestClient"), QStringLiteral("127.0.0.1:40522 at 17:02:09"));
  const Client remote{QStringLiteral("[fd00::2]:51000"), QStringLiteral("17:05:00"), {}};
  const Client moved{logger.peer, logger.since, QStringLiteral("F 14060000 at 17:06:30")};
  monitor->showClients({moved, remote});
  EXPECT_EQ(value("newestClient"), QStringLiteral("[fd00::2]:51000 at 17:05:00"));
  EXPECT_EQ(list->text(), QStringLiteral("127.0.0.1:40522 since 17:02:09: last change F "
                                         "14060000 at 17:06:30\n[fd00::2]:51000 since "
                                         "17:05:00: no change yet"));
  // The first goes: the newest stays what it was.
  monitor->showClients({remote});
  EXPECT_EQ(value("newestClient"), QStringLiteral("[fd00::2]:51000 at 17:05:00"));
  EXPECT_EQ(list->accessibleName(),
            QStringLiteral("Network clients: [fd00::2]:51000 since 17:05:00: no change yet"));
}

TEST_P(LinkMonitorTest, EveryValueTellsAScreenReaderWhatItIsAndWhatItHolds) {
  core.startUp();
  settle("18");
  struct Row {
    const char* field;
    const char* name;
    const char* value;
  };
  const Row rows[] = {
      // Orca speaks a label's name: what the value is, and the value in
      // words a speech synthesizer reads as the operator would say them.
      {"band", "Band: 20 metres", "20 m"},
      {"mode", "Mode: RTTY", "RTTY"},
      {"keyLine", "Key line: receive, key up", "Receive (key up)"},
      {"receiveKHz", "Receive frequency: 14 088.000 kilohertz", "14088.000 kHz"},
      {"transmitKHz", "Transmit frequency: 14 088.000 kilohertz", "14088.000 kHz"},
      {"calibration", "Calibration: 0.0 parts per million", "0.0 ppm"},
      {"receiveHex", "Receive register: hexadecimal 2D955714", "0x2D955714"},
      {"transmitHex", "Transmit register: hexadecimal 48216C61", "0x48216C61"},
      {"wordCount", "Words loaded: 18", "18"},
      {"framingErrors", "Framing errors: 0", "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    QWidget* widget = field(row.field);
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::StaticText);
    EXPECT_EQ(iface->text(QAccessible::Name), QLatin1String(row.name));
    EXPECT_EQ(iface->text(QAccessible::Value), QLatin1String(row.value));
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), static_cast<int>(std::string(row.value).size()));
    EXPECT_EQ(text->text(0, text->characterCount()), QLatin1String(row.value));
  }
  if (auto* key = monitor->findChild<QPushButton*>(QStringLiteral("keyButton"))) {
    EXPECT_EQ(QAccessible::queryAccessibleInterface(key)->text(QAccessible::Name),
              QStringLiteral("Key"));
  }
}

TEST_P(LinkMonitorTest, ANewValueNeitherResizesAFieldNorTheWindow) {
  core.startUp();
  settle("18");
  const QSize window = monitor->size();
  const QSize transmit = field("transmitKHz")->size();
  const QSize words = field("wordCount")->size();
  // The widest values a field can get.
  fields.transmit = "50000";
  core.commitEntryToBoth();  // refused: nothing changes
  core.selectBand(80);
  core.calibrate("CAL ++");
  for (int i = 0; i < 3; ++i) tick();
  QTest::qWait(LinkMonitor::counterIntervalMs + 100);
  tick();
  QCoreApplication::processEvents();
  EXPECT_EQ(monitor->size(), window);
  EXPECT_EQ(field("transmitKHz")->size(), transmit);
  EXPECT_EQ(field("wordCount")->size(), words);
  EXPECT_EQ(field("transmitKHz")->minimumSize(), field("transmitKHz")->maximumSize());
}

// At most twice a second, as the idle budget allows.
static_assert(LinkMonitor::counterIntervalMs >= 500);

TEST_P(LinkMonitorTest, AFramingErrorShowsAtOnce) {
  core.startUp();
  settle("18");
  // A word cut short after one bit: frame line up, one clock pulse, down.
  tap.writePort(890, 213);
  tap.writePort(888, 12);
  tap.writePort(888, 4);
  tap.writePort(888, 12);
  tap.writePort(890, 212);
  monitor->refresh();
  EXPECT_EQ(value("framingErrors"), QStringLiteral("1"));
  EXPECT_EQ(value("wordCount"), QStringLiteral("18"));
}

TEST_P(LinkMonitorTest, CountersRepaintAtMostOncePerIntervalUnderTicks) {
  core.startUp();
  settle("18");
  int changes = 0;
  QString last = value("wordCount");
  QString lastReceive = value("receiveKHz");
  QElapsedTimer clock;
  clock.start();
  // Ticks for a little over two intervals, as the operator window's timer
  // gives them.
  while (clock.elapsed() < 2 * LinkMonitor::counterIntervalMs + 200) {
    tick();
    QTest::qWait(TuningCore::tickIntervalMs);
    const QString now = value("wordCount");
    if (now != last) ++changes;
    last = now;
  }
  // At most one change per interval, plus the one due at the start.
  EXPECT_LE(changes, static_cast<int>(clock.elapsed() / LinkMonitor::counterIntervalMs) + 1);
  EXPECT_GE(changes, 1);
  // The frequencies, unlike the counters, change at once.
  core.selectBand(80);
  EXPECT_NE(value("receiveKHz"), lastReceive);
  EXPECT_EQ(value("band"), QStringLiteral("80 m"));
}

INSTANTIATE_TEST_SUITE_P(Backends, LinkMonitorTest, ::testing::Values(Kind::sim, Kind::ppdev),
                         [](const ::testing::TestParamInfo<Kind>& param) {
                           return param.param == Kind::sim ? "Simulator" : "Ppdev";
                         });

TEST(LinkMonitorWindow, IsAWindowOfItsOwnThatClosingOnlyHides) {
  SimulatedPort port;
  SimulatedKey key(port);
  LinkTap tap(port, 888);
  PlainFieldTexts fields;
  TuningCore core(tap, fields);
  QWidget owner;
  LinkMonitor monitor(tap, core, &key, &owner);
  EXPECT_TRUE(monitor.isWindow());
  EXPECT_EQ(monitor.windowTitle(), QStringLiteral("ZARRIKON link monitor"));
  EXPECT_FALSE(monitor.testAttribute(Qt::WA_QuitOnClose));
  EXPECT_FALSE(monitor.testAttribute(Qt::WA_DeleteOnClose));
}

// At rest, with the monitor shown and the tick on a thread of its own, the
// event thread is woken for nothing: the word count moves at every tick,
// but is passed on only while someone watches it (the pointer over it).
TEST(LinkMonitorAtRest, WakesNoOneUntilTheCountIsWatched) {
  StationSetup setup;
  setup.linkTap = true;
  std::string error;
  const std::unique_ptr<Station> station = Station::open(setup, error);
  ASSERT_NE(station, nullptr) << error;
  LinkMonitor monitor(*station->linkTap(), station->model(), station->simulatedKey());
  std::atomic<int> ticks{0};
  station->setTickWatch([&](Station::Clock::time_point) { ++ticks; });
  int notices = 0;
  station->model().addListener([&](const TuningCore::Change&) { ++notices; });
  station->start(Station::TickDriver::thread);
  monitor.show();
  QWidget* count = monitor.findChild<QWidget*>(QStringLiteral("wordCount"));
  ASSERT_NE(count, nullptr);
  const auto shownCount = [&] {
    return QAccessible::queryAccessibleInterface(count)->text(QAccessible::Value).toULongLong();
  };
  // Ticks at least this many apart span more than the count's interval.
  const int beyondInterval = LinkMonitor::counterIntervalMs / TuningCore::tickIntervalMs + 10;
  const auto waitTicks = [&](int n) {
    const int from = ticks;
    return QTest::qWaitFor([&] { return ticks >= from + n; }, waitMs);
  };
  // The first tick passes on what the start-up loaded.
  ASSERT_TRUE(waitTicks(3));
  notices = 0;
  const unsigned long long atRest = shownCount();
  ASSERT_TRUE(waitTicks(beyondInterval));
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(shownCount(), atRest);

  // The pointer over the count: it shows the count as it is at once, then
  // the ticks pass it on.
  QHoverEvent enter(QEvent::HoverEnter, QPointF(1, 1), QPointF(1, 1), QPointF(-1, -1));
  QApplication::sendEvent(count, &enter);
  EXPECT_GT(shownCount(), atRest);
  const unsigned long long onEnter = shownCount();
  EXPECT_TRUE(QTest::qWaitFor([&] { return notices > 0 && shownCount() > onEnter; }, waitMs));

  // Gone again: quiet once more, after a notice that may be on its way.
  QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(1, 1));
  QApplication::sendEvent(count, &leave);
  ASSERT_TRUE(waitTicks(3));
  const int afterLeave = notices;
  ASSERT_TRUE(waitTicks(beyondInterval));
  EXPECT_EQ(notices, afterLeave);
  EXPECT_TRUE(station->close());
}

// The monitor with the operator window on a running station, as the program
// opens them.
class WithOperatorWindow : public ::testing::Test {
 protected:
  static std::unique_ptr<Station> openStation() {
    StationSetup setup;
    setup.linkTap = true;
    std::string error;
    std::unique_ptr<Station> station = Station::open(setup, error);
    if (!station) ADD_FAILURE() << error;
    return station;
  }
  void SetUp() override { station->start(); }

  std::unique_ptr<Station> station = openStation();
  LinkMonitor monitor{*station->linkTap(), station->model(), station->simulatedKey()};
  OperatorPanel panel{station->model()};
};

TEST_F(WithOperatorWindow, OpensBesideTheOperatorWindowAndInsideTheScreen) {
  panel.show();
  monitor.showBeside(&panel);
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.isVisible(); }, waitMs));
  const QRect available = panel.screen()->availableGeometry();
  const QRect frame = monitor.frameGeometry();
  if (frame.width() <= available.width() && frame.height() <= available.height()) {
    EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y();
  }
  EXPECT_TRUE(available.contains(frame.topLeft()));
  // Beside it, not over it, where the screen has room for both.
  if (panel.frameGeometry().width() + frame.width() <= available.width()) {
    EXPECT_FALSE(frame.intersects(panel.frameGeometry()));
  }
}

TEST_F(WithOperatorWindow, FollowsTheTicksOfTheStation) {
  monitor.show();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(
                monitor.findChild<QWidget*>(QStringLiteral("receiveKHz")))
                ->text(QAccessible::Value),
            QStringLiteral("14088.000 kHz"));
  // Typed into the receive field: the model hears of it at once, the
  // receiver is loaded at the tick. 14100 kHz on 20 m: (14100 - 5185) *
  // 1000 * 85.89934592 = 765792668.877 = 0x2DA5119C.
  auto* receive = panel.findChild<QLineEdit*>(QStringLiteral("rcvrfreqdisplay"));
  receive->setFocus();
  receive->selectAll();
  QTest::keyClicks(receive, QStringLiteral("14100"));
  const auto shown = [this](const char* name) {
    return QAccessible::queryAccessibleInterface(
               monitor.findChild<QWidget*>(QString::fromLatin1(name)))
        ->text(QAccessible::Value);
  };
  EXPECT_EQ(shown("receiveHex"), QStringLiteral("0x2D955714"));
  // The station's next tick loads it, and the monitor shows it unasked.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return shown("receiveHex") == QLatin1String("0x2DA5119C"); }, 60000));
  EXPECT_EQ(shown("receiveKHz"), QStringLiteral("14100.000 kHz"));
}

TEST_F(WithOperatorWindow, CtrlMInTheOperatorWindowShowsItAgain) {
  monitor.attach(&panel);
  panel.show();
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel, waitMs));
  EXPECT_FALSE(monitor.isVisible());
  // From a text field too.
  auto* field = panel.findChild<QLineEdit*>(QStringLiteral("xmtrfreqdisplay"));
  ASSERT_NE(field, nullptr);
  field->setFocus();
  QTest::keyClick(field, Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.isVisible(); }, waitMs));
  EXPECT_EQ(field->text(), QStringLiteral("14088"));  // nothing typed

  monitor.close();
  EXPECT_FALSE(monitor.isVisible());
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel, waitMs));
  QTest::keyClick(field, Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.isVisible(); }, waitMs));
}

// Where neither side has room (the offscreen screen is 800 x 800, the
// operator window 280 x 218 and the monitor about 300 x 285, each with the
// plugin's thin frame), below it, left-aligned, and the operator window
// stays where it was.
TEST_F(WithOperatorWindow, BelowWhereNeitherSideHasRoom) {
  ASSERT_EQ(panel.screen()->availableGeometry(), QRect(0, 0, 800, 800));
  panel.move(290, 200);
  panel.show();
  monitor.showBeside(&panel);
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.isVisible(); }, waitMs));
  const QRect operatorFrame = panel.frameGeometry();
  const QSize size = monitor.frameGeometry().size();
  ASSERT_GT(size.width(), 290);                                // not on the left
  ASSERT_GT(size.width(), 800 - operatorFrame.right() - 1);    // nor on the right
  ASSERT_LE(size.height(), 800 - operatorFrame.bottom() - 1);  // but below
  EXPECT_EQ(panel.pos(), QPoint(290, 200));
  EXPECT_EQ(monitor.pos(), QPoint(290, operatorFrame.bottom() + 1));
}

// Ctrl+M never moves the operator window, and a monitor the user moved
// shows again where the user left it.
TEST_F(WithOperatorWindow, CtrlMMovesNeitherWindowTheUserPlaced) {
  monitor.attach(&panel);
  panel.move(290, 200);
  panel.show();
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel, waitMs));
  QTest::keyClick(&panel, Qt::Key_M, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.isVisible(); }, waitMs));
  EXPECT_EQ(panel.pos(), QPoint(290, 200));

  monitor.move(7, 9);  // the user's drag
  monitor.close();
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel, waitMs));
  QTest::keyClick(&panel, Qt::Key_M, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.isVisible(); }, waitMs));
  EXPECT_EQ(monitor.pos(), QPoint(7, 9));
  EXPECT_EQ(panel.pos(), QPoint(290, 200));
}

}  // namespace
}  // namespace zarrikon

int main(int argc, char** argv) {
  // Never a real window, also when CTest lists the tests without the
  // environment the tests run with.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
