// The operator window driven as the operator drives it: real clicks on the
// real widgets, typing into the fields, the model's ticks. The commands'
// own rules are tested without a window; here the wiring is checked.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "panel/OperatorPanel.h"
#include "panel/StatusLine.h"
#include "port/SimulatedPort.h"
#include "support/Controls.h"
#include "support/PlanInForce.h"
#include "support/Recorders.h"

using zarrikon::OperatorPanel;
using zarrikon::PlainFieldTexts;
using zarrikon::SimulatedPort;
using zarrikon::TuningCore;
using zarrikon::testing::Load;
using zarrikon::testing::rx;
using zarrikon::testing::toString;
using zarrikon::testing::tx;
using zarrikon::testing::WordRecorder;

namespace {

// How long a window may take to show: a loaded machine is slow.
constexpr int waitMs = 60000;

// The control table of the window, in pixels (twips / 15), typed in by hand.
struct ControlRow {
  const char* name;
  const char* className;
  const char* caption;  // nullptr: the control has no caption
  int x, y, width, height;
};

// clang-format off
const ControlRow controlTable[] = {
  {"eighty", "QRadioButton", "80", 8, 8, 33, 13},
  {"forty", "QRadioButton", "40", 64, 8, 33, 13},
  {"thirty", "QRadioButton", "30", 120, 8, 33, 13},
  {"twenty", "QRadioButton", "20", 176, 8, 33, 13},
  {"seventeen", "QRadioButton", "17", 232, 8, 33, 13},
  {"xmtrfreqdisplay", "QLineEdit", nullptr, 0, 24, 65, 19},
  {"key_SWAP", "QPushButton", "<SWAP>", 104, 24, 65, 17},
  {"rcvrfreqdisplay", "QLineEdit", nullptr, 208, 24, 65, 19},
  {"Label1", "QLabel", "  Xmtr Freq", 0, 48, 57, 25},
  {"freqselectdisplay", "QLineEdit", nullptr, 104, 48, 65, 19},
  {"Label2", "QLabel", "  Rcvr Freq", 216, 48, 65, 17},
  {"key_Uend", "QPushButton", "U.End", 8, 72, 41, 17},
  {"Mode_RTTY", "QPushButton", "RTTY", 56, 72, 41, 17},
  {"Label4", "QLabel", "Freq input", 112, 72, 49, 17},
  {"MODE_CW", "QPushButton", "CW", 176, 72, 33, 17},
  {"key_CHU", "QPushButton", "CHU", 224, 72, 49, 17},
  {"key_middle", "QPushButton", "MID", 8, 96, 41, 17},
  {"key_XU", "QPushButton", "XU", 72, 96, 17, 33},
  {"key_7", "QPushButton", "7", 96, 96, 17, 17},
  {"key_8", "QPushButton", "8", 128, 96, 17, 17},
  {"key_9", "QPushButton", "9", 160, 96, 17, 17},
  {"key_RU", "QPushButton", "RU", 184, 96, 17, 33},
  {"key_W1AW", "QPushButton", "W1AW", 224, 96, 49, 17},
  {"key_QRP_X", "QPushButton", "QRP", 8, 120, 41, 17},
  {"key_4", "QPushButton", "4", 96, 120, 17, 17},
  {"key_5", "QPushButton", "5", 128, 120, 17, 17},
  {"key_6", "QPushButton", "6", 160, 120, 17, 17},
  {"key_QRP_R", "QPushButton", "QRP", 224, 120, 49, 17},
  {"key_Lend", "QPushButton", "L.End", 8, 144, 41, 17},
  {"key_1", "QPushButton", "1", 96, 144, 17, 17},
  {"key_2", "QPushButton", "2", 128, 144, 17, 17},
  {"key_3", "QPushButton", "3", 160, 144, 17, 17},
  {"key_WWV", "QPushButton", "WWV", 224, 144, 49, 17},
  {"key_XD", "QPushButton", "XD", 72, 152, 17, 33},
  {"key_RD", "QPushButton", "RD", 184, 152, 17, 33},
  {"keyX_equR", "QPushButton", "X=R", 8, 168, 41, 17},
  {"key_X", "QPushButton", "X", 96, 168, 17, 17},
  {"key_0", "QPushButton", "0", 128, 168, 17, 17},
  {"key_R", "QPushButton", "R", 160, 168, 17, 17},
  {"key_RequX", "QPushButton", "R=X", 224, 168, 49, 17},
  {"Calibrate", "QListWidget", nullptr, 8, 192, 57, 17},
  {"key_dot", "QPushButton", ".", 96, 192, 17, 17},
  {"key_XandR", "QPushButton", "X,R", 120, 192, 33, 17},
  {"key_C", "QPushButton", "C", 160, 192, 17, 17},
  {"Beacons", "QPushButton", "Beacons", 216, 192, 57, 17},
  {"tuningStep", "QComboBox", nullptr, 176, 214, 96, 17},
};
// clang-format on

// Tab order of the controls that take focus: the reading order of the table
// above, row by row, then the status line and the tuning step beside it
// below them all. Of the band buttons only the selected one is a Tab stop
// (20 m from the start): tabStops() leaves the others out.
const char* const tabChain[] = {
    "eighty",     "forty",           "thirty",
    "twenty",     "seventeen",       "xmtrfreqdisplay",
    "key_SWAP",   "rcvrfreqdisplay", "freqselectdisplay",
    "key_Uend",   "Mode_RTTY",       "MODE_CW",
    "key_CHU",    "key_middle",      "key_XU",
    "key_7",      "key_8",           "key_9",
    "key_RU",     "key_W1AW",        "key_QRP_X",
    "key_4",      "key_5",           "key_6",
    "key_QRP_R",  "key_Lend",        "key_1",
    "key_2",      "key_3",           "key_WWV",
    "key_XD",     "key_RD",          "keyX_equR",
    "key_X",      "key_0",           "key_R",
    "key_RequX",  "Calibrate",       "key_dot",
    "key_XandR",  "key_C",           "Beacons",
    "statusLine", "tuningStep",
};

QStringList tabStops() {
  QStringList stops;
  for (const char* name : tabChain) {
    const bool otherBand =
        std::string_view(name) == "eighty" || std::string_view(name) == "forty" ||
        std::string_view(name) == "thirty" || std::string_view(name) == "seventeen";
    if (!otherBand) stops.append(QString::fromLatin1(name));
  }
  return stops;
}

// Loads as text, so that a failed comparison shows them.
QStringList describe(const std::vector<Load>& loads) {
  QStringList out;
  for (const Load& load : loads) out.append(QString::fromStdString(toString(load)));
  return out;
}

QString captionOf(const QWidget* widget) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  return {};
}

}  // namespace

class OperatorPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
  void init();
  void cleanup();

  void controlTableMatches();
  void windowCaptionAndFixedClientSize();
  void stateAfterStartUp();
  void windowOpenedAfterTheStartUpShowsTheTexts();
  void focusStartsInEntryField();
  void tabKeyFollowsTabOrder();
  void captionsFitTheirBoxes();
  void accessibleNamesAndToolTips();
  void calibrationListShowsOneWholeEntry();

  void bandOptionButtonsAreExclusiveAndRunTheBandSetup();
  void clickOnSelectedBandRunsTheSetupAgain();
  void keypadThenReceiveCommit();
  void combinedEntryStepAndPreset();
  void calibrationByClickingAnEntry();
  void calibrationListNavigationAppliesNothing();
  void calibrationByKeyboard();

  void typingIntoReceiveFieldRetunesAtTheNextTick();
  void typingIntoEntryFieldLoadsNothing();
  void modelTextsShowAndTypingReachesTheModel();
  void bandButtonsFollowTheModel();

  void keypadCharactersTypedOnAButton();
  void escapeOnAButtonClears();
  void returnAndEnterClickTheFocusedButton();
  void textFieldsKeepTheirOwnKeys();
  void otherKeysOnAButtonDoNothingNew();
  void keypadKeysOnBandButtonsAndTheList();
  void keypadDecimalKeyTypesThePoint();
  void commaTypedOnAButtonIsReadAsTyped();
  void commandKeysFromTheEntryAndFromAButton();
  void commandKeysWaitForTheKeysTypedBefore();
  void commandKeysAreShownAndTold();
  void returnInTheEntrySaysWhichKeysSend();

  void statusLineShowsBandModeAndKeyLine();
  void eachChangeIsAnnouncedOnce();
  void readerActionsOnButtonsClick();
  void readerSelectionOnTheListApplies();
  void focusMarkSurroundsTheFocusedControl();

  void knobTunesTheFieldUnderTheWheelOrWithTheFocus();
  void stepChooserByKeyboardFollowsTheModel();
  void refusedCommitIsShownForAWhileAndSpoken();
  void transmitOutsideTheBandIsWarned();
  void modeInForceShowsByLook();
  void bandInForceShowsFromTheStart();
  void heldReceiverIsShownAndSpokenOnce();
  void transmitWithoutFrequencyIsWarned();
  void unreadableTransmitFieldSaysWhereTheTransmitterIs();
  void calibrationTrimShowsInTheStatusLine();
  void aChosenPlanBoundsTheWindowAndNamesTheEdge();
  void noticesGatherInOneBoxAndTheStatusLine();
  void ctrlWheelMovesBothAndRitShowsInTheStatusLine();
  void ritAndXitFromThisWindow();
  void aLongMessageIsWholeInTheTooltipAndToTheReader();

 private:
  template <typename T = QWidget>
  T* control(const char* name) const {
    return zarrikon::testing::controlOf<T>(*panel_, name);
  }
  // A tick as the station runs it.
  void tick() { core_->tick(); }
  QListWidget* calibrate() const { return control<QListWidget>("Calibrate"); }
  void click(const char* name) { QTest::mouseClick(control(name), Qt::LeftButton); }
  // Shows the panel and forgets the start-up's loads, so that only the
  // clicks load.
  void showQuiet();
  void clickListEntry(const QString& text);
  void wheel(QWidget* target, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  QStringList loads() const { return describe(recorder_->loads()); }
  QString text(const char* field) const { return control<QLineEdit>(field)->text(); }

  std::unique_ptr<SimulatedPort> port_;
  std::unique_ptr<WordRecorder> recorder_;
  std::unique_ptr<PlainFieldTexts> fields_;
  std::unique_ptr<TuningCore> core_;
  std::unique_ptr<OperatorPanel> panel_;
};

void OperatorPanelTest::init() {
  port_ = std::make_unique<SimulatedPort>();
  recorder_ = std::make_unique<WordRecorder>(*port_);
  fields_ = std::make_unique<PlainFieldTexts>();
  core_ = std::make_unique<TuningCore>(*port_, *fields_);
  panel_ = std::make_unique<OperatorPanel>(*core_);
  // As the station does it: the window exists, then the radio starts.
  core_->startUp();
}

void OperatorPanelTest::cleanup() {
  panel_.reset();
  core_.reset();
  fields_.reset();
  recorder_.reset();
  port_.reset();
}

void OperatorPanelTest::showQuiet() {
  panel_->show();
  QVERIFY(QTest::qWaitForWindowExposed(panel_.get(), waitMs));
  recorder_->clear();
}

void OperatorPanelTest::clickListEntry(const QString& entry) {
  QListWidget* list = calibrate();
  const QList<QListWidgetItem*> items = list->findItems(entry, Qt::MatchExactly);
  QCOMPARE(items.size(), 1);
  const QRect where = list->visualItemRect(items.front());
  QVERIFY2(list->viewport()->rect().contains(where), "entry is not shown");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where.center());
}

void OperatorPanelTest::wheel(QWidget* target, int angle, Qt::KeyboardModifiers modifiers) {
  const QPointF at(target->rect().center());
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

void OperatorPanelTest::controlTableMatches() {
  for (const ControlRow& row : controlTable) {
    const QWidget* widget = control(row.name);
    const QByteArray where = QByteArray(row.name);
    QVERIFY2(widget->inherits(row.className), where);
    QCOMPARE(widget->parentWidget(), panel_.get());
    QCOMPARE(widget->geometry(), QRect(row.x, row.y, row.width, row.height));
    if (row.caption != nullptr) QCOMPARE(captionOf(widget), QString::fromLatin1(row.caption));
    const bool isLabel = qstrcmp(row.className, "QLabel") == 0;
    QVERIFY2(isLabel == (widget->focusPolicy() == Qt::NoFocus), where);
  }
  // The focus chain, from the first band button round the window and back.
  QStringList chain;
  const QWidget* first = control("eighty");
  const QWidget* widget = first;
  do {
    if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->parentWidget() == panel_.get()) {
      chain.append(widget->objectName());
    }
    widget = widget->nextInFocusChain();
  } while (widget != first);
  QCOMPARE(chain, tabStops());
}

void OperatorPanelTest::windowCaptionAndFixedClientSize() {
  QCOMPARE(panel_->windowTitle(), QStringLiteral("ZARRIKON v0.76 by wembrin"));
  // The layout's 218 pixels, then the status line: 17 high at 214, and a
  // 6-pixel margin below it; the tuning step's chooser ends the line.
  QCOMPARE(panel_->size(), QSize(280, 237));
  QCOMPARE(panel_->minimumSize(), QSize(280, 237));
  QCOMPARE(panel_->maximumSize(), QSize(280, 237));
  QCOMPARE(control("statusLine")->geometry(), QRect(8, 214, 164, 17));
  // The station ticks the radio. The window's one timer ends a status
  // message and runs only while one shows.
  const QList<QTimer*> timers = panel_->findChildren<QTimer*>();
  QCOMPARE(timers.size(), 1);
  QVERIFY(!timers.front()->isActive());
}

void OperatorPanelTest::stateAfterStartUp() {
  panel_->show();
  QVERIFY(QTest::qWaitForWindowExposed(panel_.get(), waitMs));
  // The band in force is the one selected, though no click picked it.
  for (const char* band : {"eighty", "forty", "thirty", "twenty", "seventeen"}) {
    QVERIFY2(control<QRadioButton>(band)->isChecked() == (qstrcmp(band, "twenty") == 0), band);
    QVERIFY(control<QRadioButton>(band)->group() != nullptr);
    QVERIFY(control<QRadioButton>(band)->group()->exclusive());
    QCOMPARE(control<QRadioButton>(band)->group(), control<QRadioButton>("eighty")->group());
  }
  QCOMPARE(panel_->core().state().band, 20);
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(text("freqselectdisplay"), QString());
  for (const char* field : {"rcvrfreqdisplay", "xmtrfreqdisplay", "freqselectdisplay"}) {
    QVERIFY(!control<QLineEdit>(field)->isReadOnly());
    QVERIFY(control<QLineEdit>(field)->maxLength() >= 1 << 30);
  }
  QListWidget* list = calibrate();
  QStringList entries;
  for (int row = 0; row < list->count(); ++row) entries.append(list->item(row)->text());
  QCOMPARE(entries, (QStringList{"CAL ++", "CAL +", "CAL -", "CAL --"}));
  QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
  QVERIFY(list->selectedItems().isEmpty());
  QCOMPARE(list->itemAt(list->viewport()->rect().center())->text(), QStringLiteral("CAL ++"));

  for (const ControlRow& row : controlTable) {
    const QWidget* widget = control(row.name);
    QVERIFY2(widget->isVisible() && widget->isEnabled(), row.name);
    QVERIFY2(!captionOf(widget).contains(QLatin1Char('&')), row.name);
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
      QVERIFY2(!button->isDefault() && !button->autoDefault(), row.name);
    }
  }
}

void OperatorPanelTest::windowOpenedAfterTheStartUpShowsTheTexts() {
  core_->setEntryText("7.5");
  OperatorPanel late(*core_);
  const auto shown = [&late](const char* name) {
    return late.findChild<QLineEdit*>(QString::fromLatin1(name))->text();
  };
  QCOMPARE(shown("rcvrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(shown("xmtrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(shown("freqselectdisplay"), QStringLiteral("7.5"));
  // The band in force shows selected.
  for (QAbstractButton* band : late.findChild<QButtonGroup*>()->buttons()) {
    QCOMPARE(band->isChecked(), band->objectName() == QStringLiteral("twenty"));
  }
}

void OperatorPanelTest::focusStartsInEntryField() {
  showQuiet();
  QVERIFY(QTest::qWaitForWindowActive(panel_.get(), waitMs));
  QCOMPARE(QApplication::focusWidget(), control("freqselectdisplay"));
  // Digits typed before any click go into the entry: both frequencies stay,
  // and the tick loads them as before.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7040"));
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("7040"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088"));
  QVERIFY(loads().isEmpty());
  tick();
  // Key up in RTTY: the receive word of 14088 kHz, from two products,
  // 14088000 * 85.89934592 + (-5185000) * 85.89934592 = 764761876.7.
  QCOMPARE(loads(), describe({rx(764761876)}));
}

void OperatorPanelTest::tabKeyFollowsTabOrder() {
  panel_->show();
  QVERIFY(QTest::qWaitForWindowActive(panel_.get(), waitMs));
  QStringList visited{QApplication::focusWidget()->objectName()};
  // Tab enters the exclusive group of option buttons once (the arrow keys
  // move within it), so a round is the chain with the band group as one stop.
  for (int step = 0; step < 50; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const QString name = QApplication::focusWidget()->objectName();
    if (name == QStringLiteral("xmtrfreqdisplay")) break;
    visited.append(name);
  }
  const QStringList expected = tabStops();
  // From the entry field: the rest of the window, then the band in force.
  const qsizetype entry = expected.indexOf(QStringLiteral("freqselectdisplay"));
  QCOMPARE(visited, expected.mid(entry) + expected.mid(0, 1));
  // Once a band is selected, however it was, Tab and Shift+Tab reach the
  // group at the selected button.
  QTest::mouseClick(control("forty"), Qt::LeftButton);
  control("tuningStep")->setFocus();
  QTest::keyClick(control("tuningStep"), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), control("forty"));
  core_->selectBand(17);
  control("xmtrfreqdisplay")->setFocus();
  QTest::keyClick(control("xmtrfreqdisplay"), Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), control("seventeen"));
}

void OperatorPanelTest::captionsFitTheirBoxes() {
  panel_->show();
  QVERIFY(QTest::qWaitForWindowExposed(panel_.get(), waitMs));
  for (const ControlRow& row : controlTable) {
    const QWidget* widget = control(row.name);
    const QFontMetrics metrics = widget->fontMetrics();
    const QString caption = captionOf(widget);
    if (caption.isEmpty()) continue;
    int room = widget->width();
    if (qobject_cast<const QPushButton*>(widget) != nullptr) room -= 2;  // frame
    if (const auto* radio = qobject_cast<const QRadioButton*>(widget)) {
      QStyleOptionButton option;
      option.initFrom(radio);
      room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
    }
    QVERIFY2(metrics.horizontalAdvance(caption) <= room, row.name);
    QVERIFY2(metrics.height() <= widget->height(), row.name);
  }
  // A stepped frequency with three decimals shows in full in each field.
  for (const char* field : {"rcvrfreqdisplay", "xmtrfreqdisplay", "freqselectdisplay"}) {
    const QLineEdit* edit = control<QLineEdit>(field);
    QVERIFY(edit->fontMetrics().horizontalAdvance(QStringLiteral(" 14060.125")) <
            edit->width() - 4);
  }
}

void OperatorPanelTest::accessibleNamesAndToolTips() {
  QSet<QString> names;
  for (const ControlRow& row : controlTable) {
    const QString name = control(row.name)->accessibleName();
    QVERIFY2(!name.isEmpty(), row.name);
    // A label is named as the field it labels: a reader says it for the field.
    if (qstrcmp(row.className, "QLabel") == 0) continue;
    QVERIFY2(!names.contains(name), qPrintable(name));
    names.insert(name);
  }
  QCOMPARE(control("Label1")->accessibleName(), QStringLiteral("Transmit frequency"));
  QCOMPARE(control("eighty")->accessibleName(), QStringLiteral("Band 80 m"));
  QCOMPARE(control("xmtrfreqdisplay")->accessibleName(), QStringLiteral("Transmit frequency"));
  QCOMPARE(control("key_XU")->accessibleName(), QStringLiteral("Step transmit frequency up"));
  QCOMPARE(control("key_XU")->toolTip(),
           QStringLiteral("Step the transmit frequency up by the entry, in kHz"));
  for (const char* terse :
       {"key_XU",    "key_XD",    "key_RU",    "key_RD",    "key_SWAP",  "key_RequX",
        "keyX_equR", "key_XandR", "key_QRP_X", "key_QRP_R", "key_Lend",  "key_middle",
        "key_Uend",  "key_WWV",   "key_CHU",   "key_W1AW",  "Beacons",   "key_R",
        "key_X",     "key_C",     "key_dot",   "MODE_CW",   "Mode_RTTY", "Calibrate"}) {
    QVERIFY2(!control(terse)->toolTip().isEmpty(), terse);
  }
  QVERIFY(control("key_QRP_X")->toolTip() != control("key_QRP_R")->toolTip());
  QVERIFY(control("key_XU")->toolTip() != control("key_XD")->toolTip());
  // The figures are those the commands use.
  QCOMPARE(
      control("Beacons")->toolTip(),
      QStringLiteral("Tune the receiver to the beacons: 18110 kHz on 17 m, 14100 kHz on 20 m"));
  QCOMPARE(control("key_XandR")->toolTip(),
           QStringLiteral(
               "Send the entry to both the transmitter and the receiver, 1 to 25000 kHz (Alt+B)"));
}

void OperatorPanelTest::calibrationListShowsOneWholeEntry() {
  panel_->show();
  QVERIFY(QTest::qWaitForWindowExposed(panel_.get(), waitMs));
  QListWidget* list = calibrate();
  QVERIFY(!list->verticalScrollBar()->isVisible());
  QVERIFY(!list->horizontalScrollBar()->isVisible());
  QVERIFY(list->frameWidth() <= 1);
  for (int row = 0; row < list->count(); ++row) {
    QCOMPARE(list->visualItemRect(list->item(row)).height(), list->viewport()->height());
    QVERIFY(list->fontMetrics().horizontalAdvance(list->item(row)->text()) <
            list->viewport()->width() - 4);
  }
  QCOMPARE(list->visualItemRect(list->item(0)), list->viewport()->rect());
}

void OperatorPanelTest::bandOptionButtonsAreExclusiveAndRunTheBandSetup() {
  showQuiet();
  click("forty");
  QVERIFY(control<QRadioButton>("forty")->isChecked());
  for (const char* other : {"eighty", "thirty", "twenty", "seventeen"}) {
    QVERIFY2(!control<QRadioButton>(other)->isChecked(), other);
  }
  QCOMPARE(panel_->core().state().band, 40);
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("7088"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("7088"));
  // 40 m RTTY: ((7088 + 4000) * 1000) * 134.217728 and (7088 * 1000) * 134.217728.
  QCOMPARE(loads(), describe({rx(1488206168), tx(951335256)}));

  click("twenty");
  QVERIFY(control<QRadioButton>("twenty")->isChecked());
  QVERIFY(!control<QRadioButton>("forty")->isChecked());
  QCOMPARE(panel_->core().state().band, 20);
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088"));
}

void OperatorPanelTest::clickOnSelectedBandRunsTheSetupAgain() {
  showQuiet();
  click("twenty");
  control<QLineEdit>("rcvrfreqdisplay")->setText(QStringLiteral("14100"));
  recorder_->clear();
  click("twenty");
  QVERIFY(control<QRadioButton>("twenty")->isChecked());
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(loads(), describe({rx(764761876), tx(1210149985)}));
}

void OperatorPanelTest::keypadThenReceiveCommit() {
  showQuiet();
  for (const char* key : {"key_1", "key_4", "key_0", "key_6", "key_0"}) click(key);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("14060"));
  QVERIFY(loads().isEmpty());
  click("key_R");
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14060"));
  QCOMPARE(text("freqselectdisplay"), QString());
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14088"));
  // ((14060 - 5185) * 1000) * 85.89934592 = 762356695.04
  QCOMPARE(loads(), describe({rx(762356695)}));
}

void OperatorPanelTest::combinedEntryStepAndPreset() {
  showQuiet();
  for (const char* key : {"key_1", "key_4", "key_0", "key_6", "key_0", "key_XandR"}) click(key);
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14060"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14060"));
  QCOMPARE(text("freqselectdisplay"), QString());
  // 762356695.04 and (14060 * 1000) * 85.89934592 = 1207744803.6352
  QCOMPARE(loads(), describe({rx(762356695), tx(1207744803)}));

  recorder_->clear();
  click("key_1");
  click("key_XU");
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral(" 14061"));
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("1"));
  // (14060 * 1000 + 1000) * 85.89934592 = 1207830702.98112
  QCOMPARE(loads(), describe({tx(1207830702)}));

  recorder_->clear();
  click("key_WWV");
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("14999.2"));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14999.2"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral(" 14061"));
  // ((14999.2 - 5185) * 1000) * 85.89934592 = 843033360.7280641
  QCOMPARE(loads(), describe({rx(843033360)}));
}

void OperatorPanelTest::calibrationByClickingAnEntry() {
  showQuiet();
  QListWidget* list = calibrate();
  auto* next = list->findChild<QAbstractButton*>(QStringLiteral("CalibrateNext"));
  QVERIFY(next != nullptr);
  QTest::mouseClick(next, Qt::LeftButton);
  QCOMPARE(panel_->core().state().scale, 85.89934592);
  QVERIFY(loads().isEmpty());

  clickListEntry(QStringLiteral("CAL +"));
  QCOMPARE(list->selectedItems().size(), 1);
  QCOMPARE(list->selectedItems().front()->text(), QStringLiteral("CAL +"));
  QCOMPARE(panel_->core().state().scale, 85.89934592 * 1.0000001);
  // RTTY: (14088 * 1000) * scale = 1210150106.3359585, then that minus
  // 170 * scale = 1210135503.4456918.
  QCOMPARE(loads(), describe({tx(1210150106), rx(1210135503)}));

  // Each click on the entry shown is one more step.
  recorder_->clear();
  clickListEntry(QStringLiteral("CAL +"));
  QCOMPARE(panel_->core().state().scale, 85.89934592 * 1.0000001 * 1.0000001);
  QCOMPARE(loads().size(), 2);
}

void OperatorPanelTest::calibrationListNavigationAppliesNothing() {
  showQuiet();
  QListWidget* list = calibrate();
  const auto shown = [list] { return list->itemAt(list->viewport()->rect().center())->text(); };

  // One entry per wheel notch, down to the last entry and no further.
  const QStringList downward{"CAL +", "CAL -", "CAL --", "CAL --"};
  for (const QString& expected : downward) {
    wheel(list->viewport(), -120);
    QCOMPARE(shown(), expected);
    QCOMPARE(list->selectedItems().front()->text(), expected);
  }
  // Half notches add up.
  wheel(list->viewport(), 60);
  QCOMPARE(shown(), QStringLiteral("CAL --"));
  wheel(list->viewport(), 60);
  QCOMPARE(shown(), QStringLiteral("CAL -"));

  // Arrow keys move the same way.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Up);
  QCOMPARE(shown(), QStringLiteral("CAL +"));
  QTest::keyClick(list, Qt::Key_Up);
  QCOMPARE(shown(), QStringLiteral("CAL ++"));
  QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(shown(), QStringLiteral("CAL +"));

  auto* previous = list->findChild<QAbstractButton*>(QStringLiteral("CalibratePrevious"));
  QVERIFY(previous != nullptr);
  QTest::mouseClick(previous, Qt::LeftButton);
  QCOMPARE(shown(), QStringLiteral("CAL ++"));

  QCOMPARE(panel_->core().state().scale, 85.89934592);
  QVERIFY(loads().isEmpty());
}

void OperatorPanelTest::calibrationByKeyboard() {
  showQuiet();
  click("MODE_CW");
  recorder_->clear();
  QListWidget* list = calibrate();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(list->currentItem()->text(), QStringLiteral("CAL -"));
  QVERIFY(loads().isEmpty());
  QTest::keyClick(list, Qt::Key_Return);
  QCOMPARE(panel_->core().state().scale, 85.89934592 * 0.9999999);
  // CW reloads both registers, receive first, with the trimmed scale:
  // (14088 - 5185) * 1000 * 85.89934592 * 0.9999999 = 764761800.2495723,
  // 14088 * 1000 * 85.89934592 * 0.9999999 = 1210149864.3059616.
  QCOMPARE(loads(), describe({rx(764761800), tx(1210149864)}));
}

void OperatorPanelTest::typingIntoReceiveFieldRetunesAtTheNextTick() {
  panel_->show();
  QVERIFY(QTest::qWaitForWindowExposed(panel_.get(), waitMs));
  QLineEdit* field = control<QLineEdit>("rcvrfreqdisplay");
  QTest::mouseClick(field, Qt::LeftButton);
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("14100"));
  QCOMPARE(field->text(), QStringLiteral("14100"));
  recorder_->clear();
  tick();
  // (14100 * 1000) * 85.89934592 + (-5185 * 1000) * 85.89934592 = 765792668.8768001
  QCOMPARE(loads(), describe({rx(765792668)}));
}

void OperatorPanelTest::typingIntoEntryFieldLoadsNothing() {
  showQuiet();
  QLineEdit* entry = control<QLineEdit>("freqselectdisplay");
  QTest::mouseClick(entry, Qt::LeftButton);
  QTest::keyClicks(entry, QStringLiteral("7000"));
  QCOMPARE(entry->text(), QStringLiteral("7000"));
  QVERIFY(loads().isEmpty());
  // The tick reads the receive field only: still 14088 kHz.
  tick();
  QCOMPARE(loads(), describe({rx(764761876)}));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14088"));
}

void OperatorPanelTest::modelTextsShowAndTypingReachesTheModel() {
  showQuiet();
  const std::string long_(40000, '7');
  for (const std::string& written : {std::string(" 14061"), std::string(), std::string("7040.1.5"),
                                     std::string("14 060 kHz \xC2\xB5"), long_}) {
    core_->setReceiveText(written);
    core_->setTransmitText(written);
    core_->setEntryText(written);
    const QString shown = QString::fromStdString(written);
    QCOMPARE(text("rcvrfreqdisplay"), shown);
    QCOMPARE(text("xmtrfreqdisplay"), shown);
    QCOMPARE(text("freqselectdisplay"), shown);
  }
  QCOMPARE(text("rcvrfreqdisplay").size(), 40000);

  // What the operator types is the model's text at once, before any tick.
  control<QLineEdit>("rcvrfreqdisplay")->clear();
  QTest::keyClicks(control<QLineEdit>("rcvrfreqdisplay"), QStringLiteral("7030.5"));
  QCOMPARE(QString::fromStdString(fields_->receive), QStringLiteral("7030.5"));
  QTest::keyClicks(control<QLineEdit>("freqselectdisplay"), QStringLiteral("1"));
  QCOMPARE(fields_->entry.size(), std::size_t{40001});
  // Text, not a command: nothing loaded, band and mode as they were.
  QVERIFY(loads().isEmpty());
  QCOMPARE(core_->state().band, 20);
  QCOMPARE(core_->state().mode, std::string("rtty"));
}

void OperatorPanelTest::bandButtonsFollowTheModel() {
  showQuiet();
  // A band changed by another front end shows as the operator's click would.
  core_->selectBand(40);
  QVERIFY(control<QRadioButton>("forty")->isChecked());
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("7088"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("7088"));
  core_->setMode(TuningCore::Mode::cw);
  core_->receiveOnHomeFrequency();
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("7040"));
  click("seventeen");
  QVERIFY(!control<QRadioButton>("forty")->isChecked());
  QCOMPARE(core_->state().band, 17);
}

// The keyboard while a push button has the focus: the keypad's characters,
// Escape for "C", Return and Enter for the button itself.
void OperatorPanelTest::keypadCharactersTypedOnAButton() {
  showQuiet();
  auto* swap = control<QPushButton>("key_SWAP");
  swap->setFocus();
  // One keypad handler per character, as seven clicks would run.
  QTest::keyClicks(swap, QStringLiteral("14060.5"));
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("14060.5"));
  // The digits of the numeric keypad too.
  QTest::keyClick(swap, Qt::Key_3, Qt::KeypadModifier);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("14060.53"));
  // Nothing loaded, the other fields untouched, the focus where it was.
  QVERIFY(loads().isEmpty());
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(QApplication::focusWidget(), swap);

  // Appended to the end of whatever the entry holds, as the keypad does.
  QLineEdit* entry = control<QLineEdit>("freqselectdisplay");
  entry->setFocus();
  entry->selectAll();
  QTest::keyClicks(entry, QStringLiteral("abc"));
  entry->setCursorPosition(0);
  auto* seven = control<QPushButton>("key_7");
  seven->setFocus();
  QTest::keyClick(seven, Qt::Key_5);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("abc5"));
  QCOMPARE(panel_->core().entryText(), std::string("abc5"));
}

void OperatorPanelTest::escapeOnAButtonClears() {
  showQuiet();
  for (const char* key : {"key_1", "key_2"}) click(key);
  auto* cw = control<QPushButton>("MODE_CW");
  cw->setFocus();
  QTest::keyClick(cw, Qt::Key_Escape);
  QCOMPARE(text("freqselectdisplay"), QString());
  // "C" only: the button with the focus did not run.
  QCOMPARE(panel_->core().state().mode, std::string("rtty"));
  QVERIFY(loads().isEmpty());
}

void OperatorPanelTest::returnAndEnterClickTheFocusedButton() {
  showQuiet();
  auto* r = control<QPushButton>("key_R");
  r->setFocus();
  QTest::keyClicks(r, QStringLiteral("14060"));
  QTest::keyClick(r, Qt::Key_Return);
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14060"));
  QCOMPARE(text("freqselectdisplay"), QString());
  // ((14060 - 5185) * 1000) * 85.89934592 = 762356695.04
  QCOMPARE(loads(), describe({rx(762356695)}));

  recorder_->clear();
  auto* x = control<QPushButton>("key_X");
  x->setFocus();
  QTest::keyClicks(x, QStringLiteral("7030"));
  QTest::keyClick(x, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("7030"));
  // RTTY, key up: the transmit register, 7030000 * 85.89934592 = 603872401.8176.
  QCOMPARE(loads(), describe({tx(603872401)}));

  // Held down, it clicks once: a second swap would put both back.
  recorder_->clear();
  auto* swap = control<QPushButton>("key_SWAP");
  swap->setFocus();
  QTest::keyPress(swap, Qt::Key_Return);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
  QApplication::sendEvent(swap, &repeat);
  QTest::keyRelease(swap, Qt::Key_Return);
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14060"));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("7030"));
}

void OperatorPanelTest::textFieldsKeepTheirOwnKeys() {
  showQuiet();
  QLineEdit* entry = control<QLineEdit>("freqselectdisplay");
  QTest::mouseClick(entry, Qt::LeftButton);
  QTest::keyClicks(entry, QStringLiteral("70.4"));
  QTest::keyClick(entry, Qt::Key_Escape);
  QTest::keyClick(entry, Qt::Key_Return);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("70.4"));
  QLineEdit* transmit = control<QLineEdit>("xmtrfreqdisplay");
  QTest::mouseClick(transmit, Qt::LeftButton);
  transmit->end(false);
  QTest::keyClicks(transmit, QStringLiteral("9"));
  QTest::keyClick(transmit, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("140889"));
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("70.4"));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088"));
  QVERIFY(loads().isEmpty());
}

void OperatorPanelTest::otherKeysOnAButtonDoNothingNew() {
  showQuiet();
  // Something in the entry, so that a key that cleared it or took a
  // character away would show.
  core_->setEntryText("12");
  auto* five = control<QPushButton>("key_5");
  five->setFocus();
  struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  // Keys that type nothing, and keys with Ctrl, Alt or Meta that are not
  // the window's command keys.
  const Press presses[] = {
      {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier},
      {Qt::Key_Tab, Qt::ControlModifier},  {Qt::Key_1, Qt::ControlModifier},
      {Qt::Key_2, Qt::AltModifier},        {Qt::Key_Period, Qt::ControlModifier},
      {Qt::Key_Comma, Qt::AltModifier},    {Qt::Key_A, Qt::AltModifier},
      {Qt::Key_X, Qt::ControlModifier},    {Qt::Key_R, Qt::MetaModifier},
      {Qt::Key_Escape, Qt::AltModifier},   {Qt::Key_Return, Qt::ControlModifier},
      {Qt::Key_F1, Qt::NoModifier},        {Qt::Key_Left, Qt::NoModifier},
  };
  for (const Press& press : presses) {
    five->setFocus();
    QTest::keyClick(five, press.key, press.modifiers);
  }
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("12"));
  QVERIFY(loads().isEmpty());
  QCOMPARE(core_->state().band, 20);
  QCOMPARE(core_->state().mode, std::string("rtty"));

  // The space bar clicks the button, as it always did.
  five->setFocus();
  QTest::keyClick(five, Qt::Key_Space);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("125"));

  // Any other character goes into the entry as typed, to the end, so that
  // the command that reads it says what it made of it.
  const Press typed[] = {
      {Qt::Key_A, Qt::NoModifier},     {Qt::Key_C, Qt::NoModifier},
      {Qt::Key_Plus, Qt::NoModifier},  {Qt::Key_Minus, Qt::NoModifier},
      {Qt::Key_Comma, Qt::NoModifier},
  };
  for (const Press& press : typed) QTest::keyClick(five, press.key, press.modifiers);
  QTest::sendKeyEvent(QTest::Click, five, Qt::Key_K, QStringLiteral("K"), Qt::ShiftModifier);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("125ac+-,K"));
  QTest::sendKeyEvent(QTest::Click, five, Qt::Key_Eacute, QStringLiteral("\u00e9"), Qt::NoModifier);
  QCOMPARE(panel_->core().entryText(), std::string("125ac+-,K\xc3\xa9"));
  QVERIFY(loads().isEmpty());
  QCOMPARE(QApplication::focusWidget(), five);
}

void OperatorPanelTest::keypadKeysOnBandButtonsAndTheList() {
  showQuiet();
  auto* forty = control<QRadioButton>("forty");
  forty->setFocus();
  QTest::keyClicks(forty, QStringLiteral("7040.5"));
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("7040.5"));
  QTest::keyClick(forty, Qt::Key_Escape);
  QCOMPARE(text("freqselectdisplay"), QString());
  QVERIFY(loads().isEmpty());
  // Return clicks it: the band setup of 40 m, as the mouse runs it.
  QTest::keyClick(forty, Qt::Key_Return);
  QVERIFY(forty->isChecked());
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("7088"));
  QCOMPARE(loads(), describe({rx(1488206168), tx(951335256)}));

  // On the list the same keys, and its own Return applies the entry shown.
  recorder_->clear();
  QListWidget* list = calibrate();
  list->setFocus();
  QTest::keyClicks(list, QStringLiteral("14."));
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("14."));
  QTest::keyClick(list, Qt::Key_Escape);
  QCOMPARE(text("freqselectdisplay"), QString());
  QVERIFY(loads().isEmpty());
  QCOMPARE(panel_->core().state().scale, 134.217728);
  QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(list->currentItem()->text(), QStringLiteral("CAL +"));
  QCOMPARE(panel_->core().state().scale, 134.217728);
  QTest::keyClick(list, Qt::Key_Return);
  QCOMPARE(panel_->core().state().scale, 134.217728 * 1.0000001);
}

namespace {

// The status line's text as shown, and its name as a reader hears it.
QString statusShown(QWidget* status) {
  return QAccessible::queryAccessibleInterface(status)->text(QAccessible::Value);
}
QString statusHeard(QWidget* status) {
  return QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name);
}

// One key pressed and let go as the keyboard sends it: its code, the text
// the layout made of it, and the modifiers.
void typeKey(QWidget* target, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
  QTest::sendKeyEvent(QTest::Press, target, key, text, modifiers);
  QTest::sendKeyEvent(QTest::Release, target, key, text, modifiers);
}

}  // namespace

// On many layouts the numeric keypad's decimal key types a comma: in the
// window it types the point, in every field and on the buttons.
void OperatorPanelTest::keypadDecimalKeyTypesThePoint() {
  showQuiet();
  QLineEdit* entry = control<QLineEdit>("freqselectdisplay");
  entry->setFocus();
  QTest::keyClicks(entry, QStringLiteral("7030"));
  // A German layout: the key is a comma. Another: a period key that types a
  // comma.
  typeKey(entry, Qt::Key_Comma, QStringLiteral(","), Qt::KeypadModifier);
  QTest::keyClicks(entry, QStringLiteral("5"));
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("7030.5"));
  entry->setCursorPosition(4);
  typeKey(entry, Qt::Key_Period, QStringLiteral(","), Qt::KeypadModifier);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("7030..5"));
  QCOMPARE(panel_->core().entryText(), std::string("7030..5"));
  // Typed where the cursor is, over a selection, and undone as one key.
  entry->setSelection(4, 2);
  typeKey(entry, Qt::Key_Comma, QStringLiteral(","), Qt::KeypadModifier);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("7030.5"));
  // The main keyboard's comma is a comma, and Num Lock off makes the key
  // Delete.
  entry->setCursorPosition(0);
  typeKey(entry, Qt::Key_Comma, QStringLiteral(","), Qt::NoModifier);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral(",7030.5"));
  entry->setCursorPosition(0);
  typeKey(entry, Qt::Key_Delete, QString(), Qt::KeypadModifier);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("7030.5"));

  // The receive field, read by the next tick: 7030.5 kHz on 20 m,
  // ((7030.5 - 5185) * 1000) * 85.89934592 = 158527242.89536.
  QLineEdit* receive = control<QLineEdit>("rcvrfreqdisplay");
  receive->setFocus();
  receive->selectAll();
  QTest::keyClicks(receive, QStringLiteral("7030"));
  typeKey(receive, Qt::Key_Comma, QStringLiteral(","), Qt::KeypadModifier);
  QTest::keyClicks(receive, QStringLiteral("5"));
  QCOMPARE(panel_->core().receiveText(), std::string("7030.5"));
  recorder_->clear();
  tick();
  QCOMPARE(loads(), describe({rx(158527242)}));

  // The locale's own separator, whatever key the layout gives it.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  const QString arabicPoint = QLocale().decimalPoint();
  QVERIFY(arabicPoint != QLatin1String(".") && arabicPoint != QLatin1String(","));
  entry->setFocus();
  entry->end(false);
  typeKey(entry, Qt::Key_unknown, arabicPoint, Qt::KeypadModifier);
  QLocale::setDefault(before);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("7030.5."));

  // On a button, it is the keypad's "." key.
  auto* swap = control<QPushButton>("key_SWAP");
  swap->setFocus();
  typeKey(swap, Qt::Key_Comma, QStringLiteral(","), Qt::KeypadModifier);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("7030.5.."));
  QCOMPARE(QApplication::focusWidget(), swap);
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14088"));
}

// A comma typed on a button used to vanish, so that "1810,5" became 18105
// kHz without a word. Now it reaches the entry and the command says what it
// read.
void OperatorPanelTest::commaTypedOnAButtonIsReadAsTyped() {
  panel_->show();
  panel_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(panel_.get(), waitMs));
  recorder_->clear();
  QWidget* status = control("statusLine");
  auto* swap = control<QPushButton>("key_SWAP");
  swap->setFocus();
  QTest::keyClicks(swap, QStringLiteral("1810,5"));
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("1810,5"));
  // X,R reads the whole text: refused.
  QTest::keyClick(swap, Qt::Key_B, Qt::AltModifier);
  QVERIFY(loads().isEmpty());
  QCOMPARE(statusShown(status), QStringLiteral("X,R refused: use a point"));
  QCOMPARE(text("freqselectdisplay"), QString());
  // R reads up to the comma, and says so: 1810 kHz on 80 m,
  // ((1810 + 5185) * 1000) * 171.7986918 = 1201731849.141.
  core_->selectBand(80);
  recorder_->clear();
  QTest::keyClicks(swap, QStringLiteral("1810,5"));
  QTest::keyClick(swap, Qt::Key_R, Qt::AltModifier);
  QCOMPARE(loads(), describe({rx(1201731849)}));
  QCOMPARE(statusShown(status), QStringLiteral("R read 1810: use a point"));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("1810,5"));
  // Letters too: "7025abc" is read as 7025 kHz, and said to be.
  core_->selectBand(40);
  recorder_->clear();
  QTest::keyClicks(swap, QStringLiteral("7025abc"));
  QTest::keyClick(swap, Qt::Key_R, Qt::AltModifier);
  QCOMPARE(statusShown(status), QStringLiteral("R read 7025 kHz: text after it"));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("7025abc"));
}

// The command keys work wherever the focus is, click their button at once,
// and leave the focus where it was.
void OperatorPanelTest::commandKeysFromTheEntryAndFromAButton() {
  panel_->show();
  panel_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(panel_.get(), waitMs));
  struct Case {
    Qt::Key key;
    const char* entry;
    std::vector<Load> loads;
    const char* receive;
    const char* transmit;
  };
  // 20 m RTTY, key up. R 14060: ((14060 - 5185) * 1000) * 85.89934592 =
  // 762356695.04; X 7030: 7030000 * 85.89934592 = 603872401.8176; X,R 14060:
  // the receive word, then 14060000 * 85.89934592 = 1207744803.6352.
  const Case cases[] = {
      {Qt::Key_R, "14060", {rx(762356695)}, "14060", "14088"},
      {Qt::Key_X, "7030", {tx(603872401)}, "14088", "7030"},
      {Qt::Key_B, "14060", {rx(762356695), tx(1207744803)}, "14060", "14060"},
      {Qt::Key_C, "123", {}, "14088", "14088"},
  };
  for (const char* from : {"freqselectdisplay", "key_7", "key_SWAP", "twenty", "Calibrate",
                           "rcvrfreqdisplay", "tuningStep", "statusLine"}) {
    for (const Case& c : cases) {
      const QByteArray where =
          QByteArray(from) + " Alt+" + QKeySequence(c.key).toString().toLatin1();
      core_->setReceiveText("14088");
      core_->setTransmitText("14088");
      core_->setEntryText(c.entry);
      recorder_->clear();
      QWidget* focus = control(from);
      focus->setFocus();
      QTest::keyClick(focus, c.key, Qt::AltModifier);
      QVERIFY2(loads() == describe(c.loads), where);
      QVERIFY2(text("freqselectdisplay").isEmpty(), where);
      QVERIFY2(text("rcvrfreqdisplay") == QLatin1String(c.receive), where);
      QVERIFY2(text("xmtrfreqdisplay") == QLatin1String(c.transmit), where);
      QVERIFY2(QApplication::focusWidget() == focus, where);
      // At once: what is typed next starts the next entry.
      if (focus == control("freqselectdisplay") || qobject_cast<QAbstractButton*>(focus) ||
          focus == calibrate()) {
        QTest::keyClicks(focus, QStringLiteral("5"));
        QVERIFY2(text("freqselectdisplay") == QLatin1String("5"), where);
      }
    }
  }
  QCOMPARE(core_->state().band, 20);
  QCOMPARE(core_->state().scale, 85.89934592);
}

namespace {
// What a screen reader's bridge does to the keyboard: each key press and
// release typed is held until the reader has seen it, then delivered.
class HeldKeys : public QObject {
 public:
  HeldKeys() { qApp->installEventFilter(this); }
  ~HeldKeys() override { qApp->removeEventFilter(this); }
  // Delivers what was held, in the order it was typed.
  void deliver() {
    qApp->removeEventFilter(this);
    for (auto& [target, key] : held_) {
      if (target) QCoreApplication::postEvent(target, key.release());
    }
    held_.clear();
    QCoreApplication::processEvents();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        event->spontaneous() && watched->isWidgetType()) {
      held_.emplace_back(watched, static_cast<QKeyEvent*>(event)->clone());
      return true;
    }
    return false;
  }

 private:
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};
}  // namespace

// A command key typed after digits that are still held sends them all: the
// key waits its turn with them, as a screen reader's bridge delivers keys.
void OperatorPanelTest::commandKeysWaitForTheKeysTypedBefore() {
  panel_->show();
  panel_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(panel_.get(), waitMs));
  recorder_->clear();
  for (const char* from : {"freqselectdisplay", "key_SWAP"}) {
    core_->setReceiveText("14088");
    core_->setTransmitText("14088");
    recorder_->clear();
    QWidget* focus = control(from);
    focus->setFocus();
    {
      HeldKeys bridge;
      QTest::keyClicks(focus, QStringLiteral("14060"));
      QTest::keyClick(focus, Qt::Key_B, Qt::AltModifier);
      // Nothing sent while the keys are held.
      QVERIFY2(loads().isEmpty(), from);
      bridge.deliver();
    }
    // 14060 to both: ((14060 - 5185) * 1000) * 85.89934592 = 762356695.04,
    // then 14060000 * 85.89934592 = 1207744803.6352.
    QVERIFY2(loads() == describe({rx(762356695), tx(1207744803)}), from);
    QVERIFY2(text("rcvrfreqdisplay") == QLatin1String("14060"), from);
    QVERIFY2(text("xmtrfreqdisplay") == QLatin1String("14060"), from);
    QVERIFY2(text("freqselectdisplay").isEmpty(), from);
  }
}

// Each command key in its button's tooltip, and for readers in the
// button's description and its press action; and in the entry's.
void OperatorPanelTest::commandKeysAreShownAndTold() {
  struct Case {
    const char* button;
    const char* key;
    const char* tip;
  };
  const Case cases[] = {
      {"key_R", "Alt+R", "Send the entry to the receiver (Alt+R)"},
      {"key_X", "Alt+X", "Send the entry to the transmitter (Alt+X)"},
      {"key_XandR", "Alt+B",
       "Send the entry to both the transmitter and the receiver, 1 to 25000 kHz (Alt+B)"},
      {"key_C", "Alt+C", "Clear the entry (Alt+C)"},
  };
  for (const Case& c : cases) {
    auto* button = control<QPushButton>(c.button);
    QCOMPARE(button->toolTip(), QString::fromLatin1(c.tip));
    QCOMPARE(button->shortcut(), QKeySequence(QString::fromLatin1(c.key)));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    QVERIFY(iface != nullptr);
    QCOMPARE(iface->text(QAccessible::Description), QString::fromLatin1(c.tip));
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions != nullptr);
    QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList{QString::fromLatin1(c.key)});
  }
  // No other control has a key, so none is taken twice.
  for (const ControlRow& row : controlTable) {
    const auto* button = qobject_cast<const QAbstractButton*>(control(row.name));
    if (button == nullptr) continue;
    const bool commandKey = std::any_of(std::begin(cases), std::end(cases), [&row](const Case& c) {
      return qstrcmp(c.button, row.name) == 0;
    });
    QVERIFY2(button->shortcut().isEmpty() != commandKey, row.name);
  }
  QCOMPARE(QAccessible::queryAccessibleInterface(control("freqselectdisplay"))
               ->text(QAccessible::Description),
           QStringLiteral("Frequency entry, kHz; Alt+R sends it to the receiver, Alt+X to the "
                          "transmitter, Alt+B to both"));
}

// Return in the entry still sends nothing; the status line says which keys
// do, once per press.
void OperatorPanelTest::returnInTheEntrySaysWhichKeysSend() {
  showQuiet();
  QWidget* status = control("statusLine");
  auto* line = panel_->findChild<zarrikon::StatusLine*>();
  QSignalSpy said(line, &zarrikon::StatusLine::announced);
  QTimer* timer = panel_->findChild<QTimer*>();
  const QString shown = QStringLiteral("To send: Alt+R, Alt+X, Alt+B");
  const QString spoken = QStringLiteral(
      "Return sends nothing. Alt+R sends the entry to the receiver, Alt+X to the transmitter, "
      "Alt+B to both");
  QLineEdit* entry = control<QLineEdit>("freqselectdisplay");
  entry->setFocus();
  QTest::keyClicks(entry, QStringLiteral("7030"));
  QCOMPARE(said.count(), 0);
  QTest::keyClick(entry, Qt::Key_Return);
  QVERIFY(loads().isEmpty());
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("7030"));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14088"));
  QCOMPARE(statusShown(status), shown);
  QCOMPARE(statusHeard(status),
           QStringLiteral("Status: ") + spoken +
               QStringLiteral(". band 20 metres, mode RTTY, receive, tuning step 100 hertz"));
  QCOMPARE(said.count(), 1);
  QCOMPARE(said.last().first().toString(), spoken);
  QVERIFY(timer->isActive());
  // It fits the line, with the field's padding of 6 pixels on each side.
  QVERIFY(status->fontMetrics().horizontalAdvance(shown) + 12 <= status->width());
  // Held down, it is said once; the keypad's Enter says it again.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
  QApplication::sendEvent(entry, &repeat);
  QCOMPARE(said.count(), 1);
  QTest::keyClick(entry, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(said.count(), 2);
  // Then the state again.
  QTRY_COMPARE_WITH_TIMEOUT(statusShown(status), QStringLiteral("20 m   RTTY   Receive"), waitMs);
  // Return in the receive and transmit fields, which retune by themselves,
  // says nothing; nor does Return on a button, which clicks it.
  for (const char* field : {"rcvrfreqdisplay", "xmtrfreqdisplay"}) {
    control(field)->setFocus();
    QTest::keyClick(control(field), Qt::Key_Return);
  }
  control("key_7")->setFocus();
  QTest::keyClick(control("key_7"), Qt::Key_Return);
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("70307"));
  QCOMPARE(said.count(), 2);
  QCOMPARE(statusShown(status), QStringLiteral("20 m   RTTY   Receive"));
  QVERIFY(loads().isEmpty());
}

void OperatorPanelTest::statusLineShowsBandModeAndKeyLine() {
  showQuiet();
  QWidget* status = control("statusLine");
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(status);
  QVERIFY(iface != nullptr);
  QCOMPARE(iface->role(), QAccessible::StaticText);
  // The start-up read the key line: up.
  QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("20 m   RTTY   Receive"));
  QCOMPARE(iface->text(QAccessible::Name),
           QStringLiteral("Status: band 20 metres, mode RTTY, receive, tuning step 100 hertz"));
  QVERIFY((status->focusPolicy() & Qt::TabFocus) != 0);
  click("eighty");
  click("MODE_CW");
  port_->setKeyDown(true);
  tick();
  QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("80 m   CW   Transmit"));
  QCOMPARE(iface->text(QAccessible::Name),
           QStringLiteral("Status: band 80 metres, mode CW, transmit, tuning step 100 hertz"));
}

void OperatorPanelTest::eachChangeIsAnnouncedOnce() {
  showQuiet();
  auto* status = panel_->findChild<zarrikon::StatusLine*>();
  QVERIFY(status != nullptr);
  QSignalSpy said(status, &zarrikon::StatusLine::announced);
  const auto last = [&said] { return said.last().first().toString(); };
  // The start-up itself is not news; an idle tick says nothing.
  tick();
  QCOMPARE(said.count(), 0);

  for (const char* key : {"key_1", "key_4", "key_0", "key_6", "key_0"}) click(key);
  QCOMPARE(said.count(), 0);
  click("key_R");
  QCOMPARE(said.count(), 1);
  QCOMPARE(last(), QStringLiteral("Receive frequency: 14 060.000 kilohertz"));
  for (const char* key : {"key_7", "key_0", "key_3", "key_0", "key_dot", "key_5"}) click(key);
  click("key_X");
  // 7030.5 kHz is outside 20 m: said once, with the band's edges.
  QCOMPARE(last(), QStringLiteral("Transmit frequency: 7 030.500 kilohertz. Transmit frequency "
                                  "outside the 20 metres band, 14000 to 14350 kilohertz"));
  for (const char* key : {"key_1", "key_0", "key_1", "key_2", "key_0", "key_XandR"}) click(key);
  QCOMPARE(last(), QStringLiteral("Receive frequency: 10 120.000 kilohertz. "
                                  "Transmit frequency: 10 120.000 kilohertz"));
  click("key_1");
  click("key_RU");
  QCOMPARE(last(), QStringLiteral("Receive frequency: 10 121.000 kilohertz"));
  click("forty");
  QCOMPARE(last(), QStringLiteral("Band: 40 metres. Receive frequency: 7 088.000 kilohertz. "
                                  "Transmit frequency: 7 088.000 kilohertz"));
  click("MODE_CW");
  QCOMPARE(last(), QStringLiteral("Mode: CW"));
  clickListEntry(QStringLiteral("CAL ++"));
  QCOMPARE(last(), QStringLiteral("Calibration: +1.0 parts per million"));
  const qsizetype before = said.count();
  port_->setKeyDown(true);
  tick();
  QCOMPARE(said.count(), before + 1);
  QCOMPARE(last(), QStringLiteral("Transmit"));
  tick();
  QCOMPARE(said.count(), before + 1);
  port_->setKeyDown(false);
  tick();
  QCOMPARE(last(), QStringLiteral("Receive"));
  // A command that changes nothing says nothing; the operator's typing is
  // echoed by the reader, not announced.
  const qsizetype quiet = said.count();
  click("MODE_CW");
  QTest::mouseClick(control("rcvrfreqdisplay"), Qt::LeftButton);
  QTest::keyClicks(control("rcvrfreqdisplay"), QStringLiteral("5"));
  tick();
  QCOMPARE(said.count(), quiet);

  // A text set by another front end is spoken as the radio reads it: a
  // number, blanks around it or not, as kilohertz; what it refuses as it
  // stands, even what other readers of numbers take.
  core_->setReceiveText(" 7030.5 ");
  QCOMPARE(last(), QStringLiteral("Receive frequency: 7 030.500 kilohertz"));
  core_->setReceiveText("inf");
  QCOMPARE(last(), QStringLiteral("Receive frequency: inf"));
  core_->setReceiveText("\t14060");
  QCOMPARE(last(), QStringLiteral("Receive frequency: 14060"));
}

void OperatorPanelTest::readerActionsOnButtonsClick() {
  showQuiet();
  const auto doAction = [](QWidget* widget, const QString& action) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface != nullptr);
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions != nullptr);
    QVERIFY2(actions->actionNames().contains(action), qPrintable(action));
    actions->doAction(action);
  };
  doAction(control("forty"), QAccessibleActionInterface::toggleAction());
  QVERIFY(control<QRadioButton>("forty")->isChecked());
  QCOMPARE(panel_->core().state().band, 40);
  // The loads of a click on 40 m, from 20 m RTTY.
  QCOMPARE(loads(), describe({rx(1488206168), tx(951335256)}));
  QAccessibleInterface* forty = QAccessible::queryAccessibleInterface(control("forty"));
  QVERIFY(forty->state().checked);
  QCOMPARE(forty->role(), QAccessible::RadioButton);

  // Toggle on the checked one runs the setup again, as a click does.
  recorder_->clear();
  doAction(control("forty"), QAccessibleActionInterface::toggleAction());
  QVERIFY(control<QRadioButton>("forty")->isChecked());
  QCOMPARE(loads(), describe({rx(1488206168), tx(951335256)}));
  doAction(control("thirty"), QAccessibleActionInterface::pressAction());
  QCOMPARE(panel_->core().state().band, 30);
  QVERIFY(!control<QRadioButton>("forty")->isChecked());

  // Mode buttons: which is current, for readers only.
  QAccessibleInterface* cw = QAccessible::queryAccessibleInterface(control("MODE_CW"));
  QAccessibleInterface* rtty = QAccessible::queryAccessibleInterface(control("Mode_RTTY"));
  QVERIFY(rtty->state().checked && !cw->state().checked);
  QVERIFY(rtty->text(QAccessible::Description).startsWith(QStringLiteral("Current mode. ")));
  QVERIFY(!cw->text(QAccessible::Description).contains(QStringLiteral("Current")));
  doAction(control("MODE_CW"), QAccessibleActionInterface::toggleAction());
  QCOMPARE(panel_->core().state().mode, std::string("cw"));
  QVERIFY(cw->state().checked && !rtty->state().checked);
  QCOMPARE(cw->role(), QAccessible::Button);
  // They look as they always did: not checkable push buttons.
  QVERIFY(!control<QPushButton>("MODE_CW")->isCheckable());
  doAction(control("Mode_RTTY"), QAccessibleActionInterface::pressAction());
  QCOMPARE(panel_->core().state().mode, std::string("rtty"));
}

void OperatorPanelTest::readerSelectionOnTheListApplies() {
  showQuiet();
  click("MODE_CW");
  recorder_->clear();
  QListWidget* list = calibrate();
  // As a reader's Toggle on an entry selects it: through the selection
  // model, from outside the list's own events.
  list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::ClearAndSelect);
  QCOMPARE(panel_->core().state().scale, 85.89934592 * 0.9999999);
  QCOMPARE(list->currentItem()->text(), QStringLiteral("CAL -"));
  QCOMPARE(list->itemAt(list->viewport()->rect().center())->text(), QStringLiteral("CAL -"));
  // The loads of calibrationByKeyboard's step: 764761800 and 1210149864.
  QCOMPARE(loads(), describe({rx(764761800), tx(1210149864)}));
  // Clearing the selection applies nothing.
  recorder_->clear();
  list->selectionModel()->clearSelection();
  QVERIFY(loads().isEmpty());
}

void OperatorPanelTest::focusMarkSurroundsTheFocusedControl() {
  panel_->show();
  QVERIFY(QTest::qWaitForWindowActive(panel_.get()));
  auto* mark = panel_->findChild<QWidget*>(QStringLiteral("focusMark"));
  QVERIFY(mark != nullptr);
  for (const char* name : {"xmtrfreqdisplay", "key_7", "twenty", "Calibrate", "statusLine"}) {
    control(name)->setFocus();
    QVERIFY2(mark->isVisible(), name);
    // Two pixels all round.
    QCOMPARE(mark->geometry(), control(name)->geometry().adjusted(-2, -2, 2, 2));
    QVERIFY(mark->testAttribute(Qt::WA_TransparentForMouseEvents));
  }
  // The mark is on top, and its outline is drawn in the highlight colour.
  const QImage shot = panel_->grab().toImage();
  const QRect around = mark->geometry();
  QCOMPARE(shot.pixelColor(around.left() + around.width() / 2, around.top()),
           panel_->palette().color(QPalette::Active, QPalette::Highlight));
}

void OperatorPanelTest::knobTunesTheFieldUnderTheWheelOrWithTheFocus() {
  showQuiet();
  auto* status = panel_->findChild<zarrikon::StatusLine*>();
  QSignalSpy said(status, &zarrikon::StatusLine::announced);
  core_->setEntryText("7040");
  // One notch over the receive field: RU by the 100 Hz step, 20 m RTTY,
  // ((14088000 + -5185000) + 100) * 85.89934592 = 764770466.66.
  wheel(control("rcvrfreqdisplay"), 120);
  QCOMPARE(loads(), describe({rx(764770466)}));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral(" 14088.1"));
  QCOMPARE(said.last().first().toString(),
           QStringLiteral("Receive frequency: 14 088.100 kilohertz"));
  // A fine wheel's half notches add up to one: 8903200 * 85.89934592.
  recorder_->clear();
  wheel(control("rcvrfreqdisplay"), 60);
  QVERIFY(loads().isEmpty());
  wheel(control("rcvrfreqdisplay"), 60);
  QCOMPARE(loads(), describe({rx(764779056)}));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral(" 14088.2"));
  // Up with the focus in the transmit field: XU by 0.1 kHz,
  // (14088000 + 100) * 85.89934592 = 1210158575.26.
  recorder_->clear();
  control("xmtrfreqdisplay")->setFocus();
  QTest::keyClick(control("xmtrfreqdisplay"), Qt::Key_Up);
  QCOMPARE(loads(), describe({tx(1210158575)}));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral(" 14088.1"));
  QTest::keyClick(control("xmtrfreqdisplay"), Qt::Key_Down);
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral(" 14088"));
  // The entry keeps what it held; Up in the entry field is the field's own.
  QCOMPARE(text("freqselectdisplay"), QStringLiteral("7040"));
  recorder_->clear();
  control("freqselectdisplay")->setFocus();
  QTest::keyClick(control("freqselectdisplay"), Qt::Key_Up);
  QVERIFY(loads().isEmpty());
}

void OperatorPanelTest::stepChooserByKeyboardFollowsTheModel() {
  showQuiet();
  auto* chooser = control<QComboBox>("tuningStep");
  QCOMPARE(chooser->accessibleName(), QStringLiteral("Tuning step"));
  QCOMPARE(chooser->currentText(), QStringLiteral("Step 100 Hz"));
  QVERIFY((chooser->focusPolicy() & Qt::TabFocus) != 0);
  QVERIFY(statusHeard(control("statusLine")).endsWith(QStringLiteral("tuning step 100 hertz")));
  chooser->setFocus();
  QTest::keyClick(chooser, Qt::Key_Down);
  QCOMPARE(core_->tuningStepHz(), 1000);
  QVERIFY(statusHeard(control("statusLine")).endsWith(QStringLiteral("tuning step 1 kilohertz")));
  // A notch down over the transmit field: 14087000 * 85.89934592.
  recorder_->clear();
  wheel(control("xmtrfreqdisplay"), -120);
  QCOMPARE(loads(), describe({tx(1210064085)}));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral(" 14087"));
  // A step set by another front end shows here.
  QVERIFY(core_->setTuningStepHz(10));
  QCOMPARE(chooser->currentText(), QStringLiteral("Step 10 Hz"));
}

void OperatorPanelTest::refusedCommitIsShownForAWhileAndSpoken() {
  showQuiet();
  QWidget* status = control("statusLine");
  auto* line = panel_->findChild<zarrikon::StatusLine*>();
  QSignalSpy said(line, &zarrikon::StatusLine::announced);
  QTimer* timer = panel_->findChild<QTimer*>();
  for (const char* key : {"key_5", "key_0", "key_0", "key_0", "key_0"}) click(key);
  click("key_R");
  QVERIFY(loads().isEmpty());
  QCOMPARE(text("freqselectdisplay"), QString());
  QCOMPARE(statusShown(status), QStringLiteral("R refused: 400 to 30000 kHz"));
  QCOMPARE(said.count(), 1);
  QCOMPARE(said.last().first().toString(),
           QStringLiteral("Out of range: the receiver takes 400 to 30000 kilohertz. Not sent"));
  QVERIFY(timer->isActive());
  // A tick does not say it again, nor end it.
  tick();
  QCOMPARE(said.count(), 1);
  QCOMPARE(statusShown(status), QStringLiteral("R refused: 400 to 30000 kHz"));
  // Then the line shows the state again, and the timer stops.
  QTRY_COMPARE_WITH_TIMEOUT(statusShown(status), QStringLiteral("20 m   RTTY   Receive"), waitMs);
  QVERIFY(!timer->isActive());

  // A decimal comma is read up to the comma: R tunes 14030 kHz, and says so,
  // ((14030 + -5185) * 1000) * 85.89934592 = 759779714.66.
  core_->setEntryText("14030,5");
  recorder_->clear();
  click("key_R");
  QCOMPARE(loads(), describe({rx(759779714)}));
  QCOMPARE(statusShown(status), QStringLiteral("R read 14030: use a point"));
  // The field keeps the text as typed, as R always wrote it; the note says
  // what was read.
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14030,5"));
  QCOMPARE(said.last().first().toString(),
           QStringLiteral("Decimal comma: read as 14030, use a point. Receive frequency: 14030,5"));
  // Finer than a hertz: refused, and said.
  core_->setEntryText("14061.2345");
  click("key_R");
  QCOMPARE(statusShown(status), QStringLiteral("R refused: finer than 1 Hz"));
  QCOMPARE(said.last().first().toString(),
           QStringLiteral("Finer than 1 hertz: the receiver takes whole hertz. Not sent"));
}

void OperatorPanelTest::transmitOutsideTheBandIsWarned() {
  showQuiet();
  QWidget* status = control("statusLine");
  auto* line = panel_->findChild<zarrikon::StatusLine*>();
  QSignalSpy said(line, &zarrikon::StatusLine::announced);
  QVERIFY(!line->background().isValid());
  core_->setEntryText("14351");
  click("key_X");
  // The load is X's as ever: 14351000 * 85.89934592 = 1232741513.3.
  QCOMPARE(loads(), describe({tx(1232741513)}));
  QCOMPARE(statusShown(status), QStringLiteral("X not in 20 m: 14000-14350 kHz"));
  QCOMPARE(line->background(), zarrikon::StatusLine::warningBackground());
  QCOMPARE(said.count(), 1);
  QVERIFY(said.last().first().toString().endsWith(
      QStringLiteral("Transmit frequency outside the 20 metres band, 14000 to 14350 kilohertz")));
  QVERIFY(statusHeard(status).contains(QStringLiteral("band 20 metres, mode RTTY")));
  // Said once: not again at a tick, nor at a step that stays outside.
  tick();
  core_->tuneTransmit(1);
  QCOMPARE(said.count(), 2);
  QVERIFY(!said.last().first().toString().contains(QStringLiteral("outside")));
  // The band's own edge is inside.
  core_->setEntryText("14350");
  click("key_X");
  QCOMPARE(statusShown(status), QStringLiteral("20 m   RTTY   Receive"));
  QVERIFY(!line->background().isValid());
  // Every band's warning, and the longest refusal, fit the line: the text
  // and the field's padding of 6 pixels on each side.
  const auto fits = [status](const QString& text) {
    return status->fontMetrics().horizontalAdvance(text) + 12 <= status->width();
  };
  for (const int band : {80, 40, 30, 20, 17}) {
    core_->selectBand(band);
    core_->setEntryText("1");
    click("key_X");
    QVERIFY2(statusShown(status).startsWith(QStringLiteral("X not in")),
             qPrintable(statusShown(status)));
    QVERIFY2(fits(statusShown(status)), qPrintable(statusShown(status)));
  }
  core_->setEntryText("0");
  click("key_RU");
  QCOMPARE(statusShown(status), QStringLiteral("RU/RD refused: over 0 to 100 kHz"));
  QVERIFY(fits(statusShown(status)));
  core_->selectBand(20);
  core_->setEntryText("14350");
  click("key_X");
  QTRY_COMPARE_WITH_TIMEOUT(statusShown(status), QStringLiteral("20 m   RTTY   Receive"), waitMs);
  QCOMPARE(statusShown(status), QStringLiteral("20 m   RTTY   Receive"));
  QVERIFY(!line->background().isValid());
  // Typing into the transmit field passes through frequencies outside the
  // band at every keystroke: shown, not announced.
  const qsizetype before = said.count();
  QLineEdit* transmit = control<QLineEdit>("xmtrfreqdisplay");
  transmit->setFocus();
  transmit->selectAll();
  QTest::keyClicks(transmit, QStringLiteral("7"));
  QCOMPARE(statusShown(status), QStringLiteral("X not in 20 m: 14000-14350 kHz"));
  QTest::keyClicks(transmit, QStringLiteral("040"));
  tick();
  QCOMPARE(said.count(), before);
}

void OperatorPanelTest::modeInForceShowsByLook() {
  showQuiet();
  QWidget* cw = control("MODE_CW");
  QWidget* rtty = control("Mode_RTTY");
  const QRect cwPlace = cw->geometry();
  QCOMPARE(rtty->property("current").toBool(), true);
  QCOMPARE(cw->property("current").toBool(), false);
  const QImage cwBefore = cw->grab().toImage();
  const QImage rttyBefore = rtty->grab().toImage();
  click("MODE_CW");
  QCOMPARE(cw->property("current").toBool(), true);
  QCOMPARE(rtty->property("current").toBool(), false);
  // The look changed, the place did not.
  QVERIFY(cw->grab().toImage() != cwBefore);
  QVERIFY(rtty->grab().toImage() != rttyBefore);
  QCOMPARE(cw->geometry(), cwPlace);
  // The highlight fills the button in force.
  const QImage now = cw->grab().toImage();
  QCOMPARE(now.pixelColor(now.width() / 2, 2), cw->palette().color(QPalette::Highlight));
}

void OperatorPanelTest::bandInForceShowsFromTheStart() {
  // The window was made before the start-up (as the station does it): the
  // 20 m button wears the selected look all the same, and Tab reaches the
  // group there.
  showQuiet();
  auto* twenty = control<QRadioButton>("twenty");
  QVERIFY(twenty->isChecked());
  for (const char* other : {"eighty", "forty", "thirty", "seventeen"}) {
    QVERIFY2(!control<QRadioButton>(other)->isChecked(), other);
  }
  QVERIFY(QAccessible::queryAccessibleInterface(twenty)->state().checked);
  control("tuningStep")->setFocus();
  QTest::keyClick(control("tuningStep"), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), twenty);
  // It looks as a clicked one does.
  const QImage checked = twenty->grab().toImage();
  click("forty");
  QVERIFY(twenty->grab().toImage() != checked);
  click("twenty");
  QCOMPARE(twenty->grab().toImage(), checked);

  // A window opened on a running radio shows its band, and loads nothing.
  core_->selectBand(40);
  recorder_->clear();
  {
    OperatorPanel late(*core_);
    QVERIFY(late.findChild<QRadioButton*>(QStringLiteral("forty"))->isChecked());
    QVERIFY(!late.findChild<QRadioButton*>(QStringLiteral("twenty"))->isChecked());
  }
  QVERIFY(loads().isEmpty());
}

void OperatorPanelTest::heldReceiverIsShownAndSpokenOnce() {
  showQuiet();
  QWidget* status = control("statusLine");
  auto* line = panel_->findChild<zarrikon::StatusLine*>();
  QSignalSpy said(line, &zarrikon::StatusLine::announced);
  // The tour: RTTY, "14030,5" and R; R tunes 14030 kHz,
  // ((14030 - 5185) * 1000) * 85.89934592 = 759779714.6624.
  core_->setEntryText("14030,5");
  click("key_R");
  QCOMPARE(loads(), describe({rx(759779714)}));
  QCOMPARE(statusShown(status), QStringLiteral("R read 14030: use a point"));
  const qsizetype afterR = said.count();
  // The tick cannot read the field: it holds the receiver on 14030 kHz and
  // says so once.
  recorder_->clear();
  tick();
  QCOMPARE(loads(), describe({rx(759779714)}));
  QCOMPARE(said.count(), afterR + 1);
  QCOMPARE(said.last().first().toString(),
           QStringLiteral("Receive field not a number: receiver held on 14 030.000 kilohertz"));
  // R's note keeps the line for its while, then the hold shows, in the
  // warning's colours.
  QCOMPARE(statusShown(status), QStringLiteral("R read 14030: use a point"));
  QTRY_COMPARE_WITH_TIMEOUT(statusShown(status), QStringLiteral("R not a number: held 14030 kHz"),
                            waitMs);
  QCOMPARE(line->background(), zarrikon::StatusLine::warningBackground());
  QVERIFY(statusHeard(status).startsWith(QStringLiteral(
      "Status: Receive field not a number: receiver held on 14 030.000 kilohertz. ")));

  // Key down: the shift of 14088 kHz, 14088000 * 85.89934592 - 170 *
  // 85.89934592 = 1210135382.43; key up: 14030 kHz again, and no word more.
  port_->setKeyDown(true);
  recorder_->clear();
  tick();
  QCOMPARE(loads(), describe({tx(1210149985), rx(1210135382)}));
  port_->setKeyDown(false);
  recorder_->clear();
  tick();
  QCOMPARE(loads(), describe({rx(759779714)}));
  QCOMPARE(port_->synthesizer().receiveRegister(), 759779714U);
  QCOMPARE(statusShown(status), QStringLiteral("R not a number: held 14030 kHz"));
  QCOMPARE(said.count(), afterR + 3);  // "Transmit", "Receive": the key line only
  QVERIFY(!said.last().first().toString().contains(QStringLiteral("held")));

  // A long frequency is said shorter, so that the line shows it whole: the
  // text and 6 pixels of padding each side.
  const auto fits = [status](const QString& text) {
    return status->fontMetrics().horizontalAdvance(text) + 12 <= status->width();
  };
  QVERIFY(fits(statusShown(status)));
  core_->setEntryText("18168.125");
  click("key_R");
  core_->setReceiveText("18168.125abc");
  tick();
  QTRY_VERIFY_WITH_TIMEOUT(statusShown(status).endsWith(QStringLiteral("18168.125 kHz")), waitMs);
  QVERIFY2(statusShown(status) == QStringLiteral("R not a number: held 18168.125 kHz") ||
               statusShown(status) == QStringLiteral("R field: held on 18168.125 kHz"),
           qPrintable(statusShown(status)));
  QVERIFY2(fits(statusShown(status)), qPrintable(statusShown(status)));

  // A field typed empty says so; one that reads again ends the hold.
  QLineEdit* receive = control<QLineEdit>("rcvrfreqdisplay");
  receive->setFocus();
  receive->selectAll();
  QTest::keyClick(receive, Qt::Key_Delete);
  tick();
  QCOMPARE(statusShown(status), QStringLiteral("R empty: held on 18168.125 kHz"));
  QTest::keyClicks(receive, QStringLiteral("14060"));
  QCOMPARE(statusShown(status), QStringLiteral("20 m   RTTY   Receive"));
  QVERIFY(!line->background().isValid());
  recorder_->clear();
  tick();
  // 14060000 * 85.89934592 + (-5185000) * 85.89934592 = 762356695.04.
  QCOMPARE(loads(), describe({rx(762356695)}));
}

void OperatorPanelTest::transmitWithoutFrequencyIsWarned() {
  showQuiet();
  QWidget* status = control("statusLine");
  auto* line = panel_->findChild<zarrikon::StatusLine*>();
  QSignalSpy said(line, &zarrikon::StatusLine::announced);
  // X with an empty entry puts 0 kHz in the field and loads it, as ever.
  click("key_X");
  QCOMPARE(loads(), describe({tx(0)}));
  QCOMPARE(text("xmtrfreqdisplay"), QString());
  QCOMPARE(said.count(), 1);
  QVERIFY2(
      said.last().first().toString().endsWith(QStringLiteral("The transmitter has no frequency")),
      qPrintable(said.last().first().toString()));
  QTRY_COMPARE_WITH_TIMEOUT(statusShown(status), QStringLiteral("X has no frequency"), waitMs);
  QCOMPARE(line->background(), zarrikon::StatusLine::warningBackground());
  // Zero and a text that is not a number are no frequency either; the
  // warning is said once, whatever else is.
  for (const char* none : {"0", " 0.000", "abc", "7040.1.5", ""}) {
    core_->setTransmitText(none);
    tick();
    QCOMPARE(statusShown(status), QStringLiteral("X has no frequency"));
  }
  const auto warnings = [&said] {
    return std::count_if(said.begin(), said.end(), [](const QList<QVariant>& words) {
      return words.first().toString().contains(QStringLiteral("no frequency"));
    });
  };
  QCOMPARE(warnings(), 1);
  // Keyed on it: the transmitter is held on 0 kHz, and that shows first.
  port_->setKeyDown(true);
  recorder_->clear();
  tick();
  QCOMPARE(loads(), describe({tx(0), rx(0)}));
  QCOMPARE(statusShown(status), QStringLiteral("X empty: held on 0 kHz"));
  port_->setKeyDown(false);
  tick();
  // A frequency ends both.
  core_->setEntryText("14060");
  click("key_X");
  QCOMPARE(statusShown(status), QStringLiteral("20 m   RTTY   Receive"));
  QVERIFY(!line->background().isValid());
}

void OperatorPanelTest::unreadableTransmitFieldSaysWhereTheTransmitterIs() {
  showQuiet();
  QWidget* status = control("statusLine");
  auto* line = panel_->findChild<zarrikon::StatusLine*>();
  QSignalSpy said(line, &zarrikon::StatusLine::announced);
  // X reads the leading number: the transmitter goes to 14030 kHz and the
  // field keeps the text as typed.
  core_->setEntryText("14030,5");
  click("key_X");
  // (14030 * 1000) * 85.89934592 = 1205167823.2576
  QCOMPARE(loads(), describe({tx(1205167823)}));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14030,5"));
  // Once the note about the comma has gone: where the transmitter is, never
  // "no frequency".
  QTRY_COMPARE_WITH_TIMEOUT(statusShown(status), QStringLiteral("X not a number: on 14030 kHz"),
                            waitMs);
  QCOMPARE(line->background(), zarrikon::StatusLine::warningBackground());
  const auto saidWords = [&said] {
    QStringList all;
    for (const auto& words : said) all << words.first().toString();
    return all.join(QStringLiteral(" | "));
  };
  QVERIFY2(saidWords().contains(
               QStringLiteral("Transmit field not a number: transmitter on 14 030.000 kilohertz")),
           qPrintable(saidWords()));
  QVERIFY2(!saidWords().contains(QStringLiteral("no frequency")), qPrintable(saidWords()));
  core_->setTransmitText("");
  tick();
  QCOMPARE(statusShown(status), QStringLiteral("X empty: on 14030 kHz"));
  // A number in the field ends it.
  core_->setTransmitText("14030");
  tick();
  QCOMPARE(statusShown(status), QStringLiteral("20 m   RTTY   Receive"));
}

void OperatorPanelTest::calibrationTrimShowsInTheStatusLine() {
  showQuiet();
  QWidget* status = control("statusLine");
  QCOMPARE(statusShown(status), QStringLiteral("20 m   RTTY   Receive"));
  // One "CAL ++": scale up by 1 part in 10^6, +1.0 ppm.
  clickListEntry(QStringLiteral("CAL ++"));
  QCOMPARE(statusShown(status), QStringLiteral("20 m   RTTY   Receive   +1.0 ppm"));
  QVERIFY(statusHeard(status).contains(QStringLiteral("calibration +1.0 parts per million")));
  // Ten "CAL --" on 80 m, keyed: the longest state line still fits.
  core_->selectBand(80);
  port_->setKeyDown(true);
  for (int i = 0; i < 12; ++i) core_->calibrate("CAL --");
  tick();
  // Closer together where the usual spacing would not fit.
  QVERIFY2(statusShown(status) == QStringLiteral("80 m   RTTY   Transmit   -12.0 ppm") ||
               statusShown(status) == QStringLiteral("80 m  RTTY  Transmit  -12.0 ppm"),
           qPrintable(statusShown(status)));
  QVERIFY2(status->fontMetrics().horizontalAdvance(statusShown(status)) + 12 <= status->width(),
           qPrintable(statusShown(status)));
  // A band change sets the scale back: nothing to show.
  port_->setKeyDown(false);
  tick();
  click("twenty");
  QCOMPARE(statusShown(status), QStringLiteral("20 m   RTTY   Receive"));
}

void OperatorPanelTest::ctrlWheelMovesBothAndRitShowsInTheStatusLine() {
  showQuiet();
  QWidget* status = control("statusLine");
  // Ctrl and a notch over the receive field: RU and XU by the 100 Hz step,
  // 20 m RTTY: ((14088000 + -5185000) + 100) * 85.89934592 = 764770466.66
  // and (14088000 + 100) * 85.89934592 = 1210158575.26.
  wheel(control("rcvrfreqdisplay"), 120, Qt::ControlModifier);
  QCOMPARE(loads(), describe({rx(764770466), tx(1210158575)}));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral(" 14088.1"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral(" 14088.1"));
  // Ctrl+Down in the transmit field: both back down.
  control("xmtrfreqdisplay")->setFocus();
  QTest::keyClick(control("xmtrfreqdisplay"), Qt::Key_Down, Qt::ControlModifier);
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral(" 14088"));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral(" 14088"));
  // RIT on, +500 Hz: the receiver on 14088.5 kHz, the line says so.
  QVERIFY(!core_->setRitHz(500));
  QVERIFY(!core_->setRit(true));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088.5"));
  // Closer together where the usual spacing would not fit, and without the
  // unit where that would not either; whole, whichever it is.
  QVERIFY2(statusShown(status) == QStringLiteral("20 m   RTTY   Receive   RIT +0.50 kHz") ||
               statusShown(status) == QStringLiteral("20 m  RTTY  Receive  RIT +0.50 kHz") ||
               statusShown(status) == QStringLiteral("20 m  RTTY  Receive  RIT +0.50"),
           qPrintable(statusShown(status)));
  QVERIFY2(status->fontMetrics().horizontalAdvance(statusShown(status)) + 12 <= status->width(),
           qPrintable(statusShown(status)));
  QVERIFY(statusHeard(status).contains(QStringLiteral("RIT plus 0.50 kilohertz")));
  // A plain notch on the transmit field now moves both, keeping 500 Hz.
  wheel(control("xmtrfreqdisplay"), -120);
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14087.9"));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14088.4"));
  // XIT refused while RIT is on: the reason shows for a while.
  QVERIFY(core_->setXit(true).has_value());
  QCOMPARE(statusShown(status), QStringLiteral("XIT: RIT is on, one offset at a time"));
  QVERIFY(!core_->setRit(false));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14087.9"));
  // XIT on, then X with an entry: X sets the transmitter itself, so XIT
  // goes off, said on the line and to the reader; the next notch moves the
  // transmitter by one step.
  QVERIFY(!core_->setXitHz(1000));
  QVERIFY(!core_->setXit(true));
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14088.9"));
  for (const char* key : {"key_1", "key_4", "key_1", "key_0", "key_0"}) click(key);
  QSignalSpy said(panel_->findChild<zarrikon::StatusLine*>(), &zarrikon::StatusLine::announced);
  click("key_X");
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("14100"));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14087.9"));
  QVERIFY(!core_->offsets().xitOn);
  QCOMPARE(statusShown(status), QStringLiteral("XIT switched off by X"));
  bool heard = false;
  for (const QList<QVariant>& words : said) {
    heard |= words.at(0).toString().contains(QStringLiteral("XIT switched off by X"));
  }
  QVERIFY(heard);
  wheel(control("xmtrfreqdisplay"), 120);
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral(" 14100.1"));
  QCOMPARE(text("rcvrfreqdisplay"), QStringLiteral("14087.9"));
}

void OperatorPanelTest::ritAndXitFromThisWindow() {
  panel_->show();
  panel_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(panel_.get(), waitMs));
  QWidget* status = control("statusLine");
  const auto action = [this](const char* name) {
    const QList<QAction*> all = panel_->actions();
    const auto found = std::find_if(all.begin(), all.end(), [name](QAction* a) {
      return a->objectName() == QLatin1String(name);
    });
    return found == all.end() ? nullptr : *found;
  };
  QAction* rit = action("rit");
  QAction* xit = action("xit");
  QVERIFY(rit != nullptr && xit != nullptr);
  // In the context menu, with their keys.
  QCOMPARE(panel_->contextMenuPolicy(), Qt::ActionsContextMenu);
  QCOMPARE(rit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_I));
  QCOMPARE(xit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_T));
  QVERIFY(rit->isCheckable() && !rit->isChecked());
  QCOMPARE(rit->text(), QStringLiteral("RIT (+0.00 kHz)"));
  // The offsets as the memories window or a client set them.
  QVERIFY(!core_->setRitHz(500));
  QVERIFY(!core_->setXitHz(-1000));
  QCOMPARE(rit->text(), QStringLiteral("RIT (+0.50 kHz)"));
  QCOMPARE(xit->text(), QStringLiteral("XIT (-1.00 kHz)"));
  // From the entry, a button and a frequency field: each key switches its
  // offset, and types nothing.
  for (const char* from : {"freqselectdisplay", "key_7", "rcvrfreqdisplay"}) {
    QWidget* focus = control(from);
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_I, Qt::AltModifier);
    QVERIFY2(core_->offsets().ritOn, from);
    QVERIFY2(rit->isChecked(), from);
    QCOMPARE(text("rcvrfreqdisplay").trimmed(), QStringLiteral("14088.5"));
    QCOMPARE(text("xmtrfreqdisplay").trimmed(), QStringLiteral("14088"));
    // One at a time: XIT refused, said on the status line, left unchecked.
    QTest::keyClick(focus, Qt::Key_T, Qt::AltModifier);
    QVERIFY2(!core_->offsets().xitOn, from);
    QVERIFY2(!xit->isChecked(), from);
    QCOMPARE(statusShown(status), QStringLiteral("XIT: RIT is on, one offset at a time"));
    QTest::keyClick(focus, Qt::Key_I, Qt::AltModifier);
    QVERIFY2(!core_->offsets().ritOn && !rit->isChecked(), from);
    QCOMPARE(text("rcvrfreqdisplay").trimmed(), QStringLiteral("14088"));
    QTest::keyClick(focus, Qt::Key_T, Qt::AltModifier);
    QVERIFY2(core_->offsets().xitOn && xit->isChecked(), from);
    QCOMPARE(text("xmtrfreqdisplay").trimmed(), QStringLiteral("14087"));
    QTest::keyClick(focus, Qt::Key_T, Qt::AltModifier);
    QVERIFY2(!core_->offsets().xitOn && !xit->isChecked(), from);
    QVERIFY2(text("freqselectdisplay").isEmpty(), from);
  }
  // The menu's entry does the same; switched elsewhere, it follows.
  rit->trigger();
  QVERIFY(core_->offsets().ritOn);
  QVERIFY(!core_->setRit(false));
  QVERIFY(!rit->isChecked());
}

void OperatorPanelTest::aLongMessageIsWholeInTheTooltipAndToTheReader() {
  showQuiet();
  auto* status = control("statusLine");
  const QString usual = status->toolTip();
  // XIT +1 kHz with the receiver 0.5 kHz below the band's top: refused,
  // with the band named at the end of a line too long for the field.
  core_->setEntryText("14349.5");
  core_->commitEntryToBoth();
  QVERIFY(!core_->setXitHz(1000));
  QVERIFY(core_->setXit(true).has_value());
  const QString shown = statusShown(status);
  QVERIFY2(
      shown.startsWith(QStringLiteral("transmitter: ")) && shown.contains(QStringLiteral("20 m")),
      qPrintable(shown));
  QVERIFY2(status->fontMetrics().horizontalAdvance(shown) + 12 > status->width(),
           qPrintable(shown));
  QCOMPARE(status->toolTip(), shown);
  QVERIFY2(statusHeard(status).contains(shown), qPrintable(statusHeard(status)));
  // A message that fits keeps the line's own tooltip.
  core_->setEntryText("1");
  core_->commitEntryToReceive();
  QVERIFY(!statusShown(status).startsWith(QStringLiteral("transmitter: ")));
  QCOMPARE(status->toolTip(), usual);
}

QTEST_MAIN(OperatorPanelTest)
// With Region 1 in force: the title names it, U.End sends 7200 kHz on 40 m,
// X refuses 7200.01 kHz and says the edge and where it comes from, and a
// transmit field typed past the edge is noted with the region's edges.
void OperatorPanelTest::aChosenPlanBoundsTheWindowAndNamesTheEdge() {
  const zarrikon::testing::PlanInForce plan(*zarrikon::TransmitPlan::region(1));
  panel_ = std::make_unique<OperatorPanel>(*core_);
  QVERIFY2(panel_->windowTitle().endsWith(QStringLiteral(" - Region 1")),
           qPrintable(panel_->windowTitle()));
  showQuiet();
  auto* status = panel_->findChild<zarrikon::StatusLine*>();
  QSignalSpy said(status, &zarrikon::StatusLine::announced);
  click("forty");
  click("key_Uend");
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("7200"));
  // A transmit field typed past the edge: noted with the region's edges, and
  // not loaded.
  recorder_->clear();
  core_->setTransmitText("7250");
  tick();
  QCOMPARE(statusShown(control("statusLine")), QStringLiteral("X not in 40 m: 7000-7200 kHz"));
  click("key_middle");
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("7100"));
  for (const char* key : {"key_7", "key_2", "key_0", "key_0", "key_dot", "key_0", "key_1"}) {
    click(key);
  }
  recorder_->clear();
  click("key_X");
  QVERIFY(loads().isEmpty());
  QCOMPARE(text("xmtrfreqdisplay"), QStringLiteral("7100"));
  QCOMPARE(said.last().first().toString(),
           QStringLiteral("transmitter: 7200.01 kHz is outside 40 m (7000-7200 kHz); 40 m ends "
                          "at 7200 kHz in Region 1"));
}

// Problems from outside the window (a file refused, a failed save) are said
// in the status line and gathered in one box the operator closes.
void OperatorPanelTest::noticesGatherInOneBoxAndTheStatusLine() {
  showQuiet();
  auto* status = panel_->findChild<zarrikon::StatusLine*>();
  QSignalSpy said(status, &zarrikon::StatusLine::announced);
  panel_->notice(QStringLiteral("memories: line 3: not a channel"));
  panel_->notice(QStringLiteral("band plan refused: bandplan line 2: \"15\" is not a band"));
  const auto boxes = panel_->findChildren<QMessageBox*>(QStringLiteral("notices"));
  QCOMPARE(boxes.size(), 1);
  QVERIFY(boxes.front()->isVisible());
  QVERIFY(!boxes.front()->isModal());
  QCOMPARE(boxes.front()->text(),
           QStringLiteral("memories: line 3: not a channel\nband plan refused: bandplan line 2: "
                          "\"15\" is not a band"));
  QCOMPARE(said.last().first().toString(),
           QStringLiteral("band plan refused: bandplan line 2: \"15\" is not a band"));
  // Closed, the next problem opens a box of its own.
  boxes.front()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  panel_->notice(QStringLiteral("cannot save the memories"));
  const auto again = panel_->findChildren<QMessageBox*>(QStringLiteral("notices"));
  QCOMPARE(again.size(), 1);
  QCOMPARE(again.front()->text(), QStringLiteral("cannot save the memories"));
}

#include "OperatorPanelTest.moc"
