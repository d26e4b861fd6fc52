// The band stack's gesture on the operator window: Shift with a click or the
// space bar on a band button, and the band's Shift+F-key, headless. The
// stacks' own rules and the recall's port traffic are the model's tests;
// here the routing, what the status line shows and what a reader hears.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "panel/OperatorPanel.h"
#include "panel/StatusLine.h"
#include "port/SimulatedPort.h"
#include "support/Controls.h"
#include "support/Recorders.h"

using zarrikon::BandStackSlot;
using zarrikon::OperatorPanel;
using zarrikon::PlainFieldTexts;
using zarrikon::SimulatedPort;
using zarrikon::TuningCore;
using zarrikon::testing::Load;
using zarrikon::testing::toString;
using zarrikon::testing::WordRecorder;

namespace {

constexpr int waitMs = 60000;

QStringList describe(const std::vector<Load>& loads) {
  QStringList out;
  for (const Load& load : loads) out.append(QString::fromStdString(toString(load)));
  return out;
}

QString statusShown(QWidget* status) {
  return QAccessible::queryAccessibleInterface(status)->text(QAccessible::Value);
}

// A radio without a window, for the loads the buttons make.
struct Bare {
  SimulatedPort port;
  WordRecorder recorder{port};
  PlainFieldTexts fields;
  TuningCore core{port, fields};
  Bare() { core.startUp(); }
};

// 20 m left from 14061 / 14062 CW at 1 kHz steps, then from its RTTY home
// at 100 Hz: its stack is {14088 RTTY, 14061 CW}. The radio ends on 40 m.
void leaveTwentyTwice(TuningCore& core) {
  core.setMode(TuningCore::Mode::cw);
  core.setTuningStepHz(1000);
  core.setEntryText("14061");
  core.commitEntryToReceive();
  core.setEntryText("14062");
  core.commitEntryToTransmit();
  core.selectBand(40);
  core.setMode(TuningCore::Mode::rtty);
  core.setTuningStepHz(100);
  core.selectBand(20);
  core.selectBand(40);
}

}  // namespace

class BandStackPanelTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
  void init();
  void cleanup();

  void plainClickStaysTheHomeFrequency();
  void shiftClickRecallsAndCyclesAsThePressesWould();
  void shiftSpaceAndTheKeyRecallToo();
  void emptyStackChangesNothingAndSaysSo();
  void readersAreToldTheGesture();
  void theKeysRunAsTheButtons();

 private:
  template <typename T = QWidget>
  T* control(const char* name) const {
    return zarrikon::testing::controlOf<T>(*panel_, name);
  }
  QString text(const char* field) const { return control<QLineEdit>(field)->text(); }
  void shiftClick(const char* name) {
    QTest::mouseClick(control(name), Qt::LeftButton, Qt::ShiftModifier);
  }
  QStringList loads() const { return describe(recorder_->loads()); }

  std::unique_ptr<SimulatedPort> port_;
  std::unique_ptr<WordRecorder> recorder_;
  std::unique_ptr<PlainFieldTexts> fields_;
  std::unique_ptr<TuningCore> core_;
  std::unique_ptr<OperatorPanel> panel_;
};

void BandStackPanelTest::init() {
  port_ = std::make_unique<SimulatedPort>();
  recorder_ = std::make_unique<WordRecorder>(*port_);
  fields_ = std::make_unique<PlainFieldTexts>();
  core_ = std::make_unique<TuningCore>(*port_, *fields_);
  panel_ = std::make_unique<OperatorPanel>(*core_);
  core_->startUp();
  panel_->show();
  QVERIFY(QTest::qWaitForWindowExposed(panel_.get(), waitMs));
  leaveTwentyTwice(*core_);
  recorder_->clear();
}

void BandStackPanelTest::cleanup() {
  panel_.reset();
  core_.reset();
  fields_.reset();
  recorder_.reset();
  port_.reset();
}

void BandStackPanelTest::plainClickStaysTheHomeFrequency() {
  Bare buttons;
  leaveTwentyTwice(buttons.core);
  buttons.recorder.clear();
  buttons.core.selectBand(20);

  QTest::mouseClick(control("twenty"), Qt::LeftButton);
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(loads(), describe(buttons.recorder.loads()));
  QCOMPARE(statusShown(control("statusLine")), QStringLiteral("20 m   RTTY   Receive"));
}

void BandStackPanelTest::shiftClickRecallsAndCyclesAsThePressesWould() {
  auto* status = panel_->findChild<zarrikon::StatusLine*>();
  QSignalSpy said(status, &zarrikon::StatusLine::announced);

  // The newest: 20 m's RTTY home, from 40 m in RTTY; the band, R and X.
  Bare buttons;
  leaveTwentyTwice(buttons.core);
  buttons.recorder.clear();
  buttons.core.selectBand(20);
  buttons.core.setEntryText("14088");
  buttons.core.commitEntryToReceive();
  buttons.core.setEntryText("14088");
  buttons.core.commitEntryToTransmit();

  shiftClick("twenty");
  QCOMPARE(core_->state().band, 20);
  QVERIFY(control<QRadioButton>("twenty")->isChecked());
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(loads(), describe(buttons.recorder.loads()));
  QCOMPARE(statusShown(control("statusLine")), QStringLiteral("20 m stack 1 of 2"));
  // Said once, the slot first, then what changed.
  QCOMPARE(said.count(), 1);
  QVERIFY2(said.last().first().toString().startsWith(
               QStringLiteral("20 metres band stack, slot 1 of 2. Band: 20 metres. Receive "
                              "frequency: 14 088.000 kilohertz")),
           qPrintable(said.last().first().toString()));

  // Again on the same band: the one before, CW at 1 kHz; no band button.
  recorder_->clear();
  buttons.recorder.clear();
  buttons.core.setMode(TuningCore::Mode::cw);
  buttons.core.setEntryText("14061");
  buttons.core.commitEntryToReceive();
  buttons.core.setEntryText("14062");
  buttons.core.commitEntryToTransmit();
  buttons.core.setTuningStepHz(1000);

  shiftClick("twenty");
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14061"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14062"));
  QCOMPARE(core_->state().mode, std::string("cw"));
  QCOMPARE(core_->tuningStepHz(), 1000);
  QCOMPARE(control<QComboBox>("tuningStep")->currentData().toInt(), 1000);
  QCOMPARE(loads(), describe(buttons.recorder.loads()));
  QCOMPARE(statusShown(control("statusLine")), QStringLiteral("20 m stack 2 of 2"));
  QCOMPARE(said.count(), 2);
  QVERIFY2(said.last().first().toString().startsWith(
               QStringLiteral("20 metres band stack, slot 2 of 2. Mode: CW. Receive frequency: "
                              "14 061.000 kilohertz")),
           qPrintable(said.last().first().toString()));

  // And round to the newest.
  shiftClick("twenty");
  QCOMPARE(statusShown(control("statusLine")), QStringLiteral("20 m stack 1 of 2"));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(core_->state().mode, std::string("rtty"));
}

void BandStackPanelTest::shiftSpaceAndTheKeyRecallToo() {
  auto* twenty = control<QRadioButton>("twenty");
  twenty->setFocus(Qt::TabFocusReason);
  QTest::keyClick(twenty, Qt::Key_Space, Qt::ShiftModifier);
  QCOMPARE(core_->state().band, 20);
  QCOMPARE(statusShown(control("statusLine")), QStringLiteral("20 m stack 1 of 2"));

  // The key works from the entry field, where the focus starts; it leaves
  // 20 m for 40 m's stack: its RTTY home, left by the recall above, then
  // 7040 kHz (its CW home) in RTTY, left by leaveTwentyTwice.
  control("freqselectdisplay")->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(control("freqselectdisplay"), Qt::Key_F2, Qt::ShiftModifier);
  QCOMPARE(core_->state().band, 40);
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("7088"));
  QCOMPARE(text("freqselectdisplay"), QString());
  QCOMPARE(statusShown(control("statusLine")), QStringLiteral("40 m stack 1 of 2"));
  QTest::keyClick(control("freqselectdisplay"), Qt::Key_F2, Qt::ShiftModifier);
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("7040"));
  QCOMPARE(core_->state().mode, std::string("rtty"));
  QCOMPARE(statusShown(control("statusLine")), QStringLiteral("40 m stack 2 of 2"));
  // F2 alone is no gesture.
  QTest::keyClick(control("freqselectdisplay"), Qt::Key_F2);
  QCOMPARE(statusShown(control("statusLine")), QStringLiteral("40 m stack 2 of 2"));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("7040"));
}

void BandStackPanelTest::emptyStackChangesNothingAndSaysSo() {
  auto* status = panel_->findChild<zarrikon::StatusLine*>();
  QSignalSpy said(status, &zarrikon::StatusLine::announced);
  shiftClick("seventeen");
  QCOMPARE(core_->state().band, 40);
  QVERIFY(control<QRadioButton>("forty")->isChecked());
  QVERIFY(!control<QRadioButton>("seventeen")->isChecked());
  QVERIFY(loads().isEmpty());
  QCOMPARE(statusShown(control("statusLine")), QStringLiteral("17 m stack empty"));
  QCOMPARE(said.count(), 1);
  QCOMPARE(said.last().first().toString(),
           QStringLiteral("The 17 metres band stack is empty: it fills as you leave the band"));
}

void BandStackPanelTest::readersAreToldTheGesture() {
  const struct {
    const char* button;
    const char* key;
  } rows[] = {{"seventeen", "Shift+F5"},
              {"twenty", "Shift+F4"},
              {"thirty", "Shift+F3"},
              {"forty", "Shift+F2"},
              {"eighty", "Shift+F1"}};
  for (const auto& row : rows) {
    const QString description =
        QAccessible::queryAccessibleInterface(control(row.button))->text(QAccessible::Description);
    QVERIFY2(
        description.contains(
            QStringLiteral("Shift+click or %1: the band stack").arg(QString::fromLatin1(row.key))),
        qPrintable(description));
    QVERIFY2(description.contains(QStringLiteral("home frequency to receiver and transmitter")),
             qPrintable(description));
  }
  // A reader's press is a plain click: the home frequency.
  QAccessibleInterface* twenty = QAccessible::queryAccessibleInterface(control("twenty"));
  twenty->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(core_->tuningStepHz(), 100);
  QCOMPARE(statusShown(control("statusLine")), QStringLiteral("20 m   RTTY   Receive"));
}

// The keys run as the buttons do, left to right, 80 m to 17 m; Shift+F8,
// 80 m's key before, still reaches 80 m.
void BandStackPanelTest::theKeysRunAsTheButtons() {
  const struct {
    Qt::Key key;
    int band;
  } rows[] = {{Qt::Key_F1, 80}, {Qt::Key_F2, 40}, {Qt::Key_F3, 30},
              {Qt::Key_F4, 20}, {Qt::Key_F5, 17}, {Qt::Key_F8, 80}};
  for (const auto& row : rows) {
    const auto home = zarrikon::homeFrequency(row.band, zarrikon::modeCw);
    const double kHz = std::stod(std::string(*home)) + 1.0;
    core_->setBandStack(row.band, {{kHz, kHz, std::string(zarrikon::modeCw), 100}});
  }
  core_->selectBand(20);
  for (const auto& row : rows) {
    control("freqselectdisplay")->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(control("freqselectdisplay"), row.key, Qt::ShiftModifier);
    QCOMPARE(core_->state().band, row.band);
  }
}

QTEST_MAIN(BandStackPanelTest)
#include "BandStackPanelTest.moc"
