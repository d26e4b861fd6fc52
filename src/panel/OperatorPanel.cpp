#include "panel/OperatorPanel.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "ButtonAccessibility.h"
#include "FocusMark.h"
#include "FramePacer.h"
#include "ModelText.h"
#include "Spoken.h"
#include "StatusLine.h"
#include "ValueField.h"
#include "panel/CalibrationList.h"

namespace zarrikon {

namespace {

// Places and sizes are kept in twips, as the layout gives them; 15 twips are
// one device-independent pixel, and Qt's high-DPI scaling does the rest.
constexpr int twipsPerPixel = 15;
constexpr int pixels(int twips) { return twips / twipsPerPixel; }
constexpr int clientWidthTwips = 4200;
constexpr int clientHeightTwips = 3270;

struct Place {
  int left, top, width, height;
  QRect rect() const { return {pixels(left), pixels(top), pixels(width), pixels(height)}; }
};

struct ButtonRow {
  const char* name;
  const char* caption;
  Place place;
  OperatorPanel::Handler handler;
  const char* accessibleName;
  const char* toolTip;  // only for captions that do not explain themselves
};

using P = OperatorPanel;

// clang-format off
const ButtonRow bandButtons[] = {
  {"eighty", "80", {120, 120, 495, 195}, &P::eighty_Click, "Band 80 m", "80 m band: home frequency to receiver and transmitter"},
  {"forty", "40", {960, 120, 495, 195}, &P::forty_Click, "Band 40 m", "40 m band: home frequency to receiver and transmitter"},
  {"thirty", "30", {1800, 120, 495, 195}, &P::thirty_Click, "Band 30 m", "30 m band: home frequency to receiver and transmitter"},
  {"twenty", "20", {2640, 120, 495, 195}, &P::twenty_Click, "Band 20 m", "20 m band: home frequency to receiver and transmitter"},
  {"seventeen", "17", {3480, 120, 495, 195}, &P::seventeen_Click, "Band 17 m", "17 m band: home frequency to receiver and transmitter"},
};

const ButtonRow pushButtons[] = {
  {"key_SWAP", "<SWAP>", {1560, 360, 975, 255}, &P::key_SWAP_Click, "Exchange receive and transmit frequencies", "Exchange the receive and transmit frequencies"},
  {"key_Uend", "U.End", {120, 1080, 615, 255}, &P::key_Uend_Click, "Transmit on the upper band edge", "Send the upper edge of the band to the transmitter"},
  {"Mode_RTTY", "RTTY", {840, 1080, 615, 255}, &P::Mode_RTTY_Click, "RTTY mode", "RTTY mode: while keyed, the receiver sits 170 Hz below the transmitter"},
  {"MODE_CW", "CW", {2640, 1080, 495, 255}, &P::MODE_CW_Click, "CW mode", "CW mode"},
  {"key_CHU", "CHU", {3360, 1080, 735, 255}, &P::key_CHU_Click, "Receive time signal CHU", "Tune the receiver to the time-signal station CHU"},
  {"key_middle", "MID", {120, 1440, 615, 255}, &P::key_middle_Click, "Transmit in the middle of the band", "Send the middle of the band to the transmitter"},
  {"key_XU", "XU", {1080, 1440, 255, 495}, &P::key_XU_Click, "Step transmit frequency up", "Step the transmit frequency up by the entry, in kHz"},
  {"key_7", "7", {1440, 1440, 255, 255}, &P::key_7_Click, "Key 7", nullptr},
  {"key_8", "8", {1920, 1440, 255, 255}, &P::key_8_Click, "Key 8", nullptr},
  {"key_9", "9", {2400, 1440, 255, 255}, &P::key_9_Click, "Key 9", nullptr},
  {"key_RU", "RU", {2760, 1440, 255, 495}, &P::key_RU_Click, "Step receive frequency up", "Step the receive frequency up by the entry, in kHz"},
  {"key_W1AW", "W1AW", {3360, 1440, 735, 255}, &P::key_W1AW_Click, "Receive W1AW bulletins", "Tune the receiver to the W1AW bulletin frequency of the band"},
  {"key_QRP_X", "QRP", {120, 1800, 615, 255}, &P::key_QRP_X_Click, "Transmit on the QRP home frequency", "Put the transmitter on the home frequency of the band and mode"},
  {"key_4", "4", {1440, 1800, 255, 255}, &P::key_4_Click, "Key 4", nullptr},
  {"key_5", "5", {1920, 1800, 255, 255}, &P::key_5_Click, "Key 5", nullptr},
  {"key_6", "6", {2400, 1800, 255, 255}, &P::key_6_Click, "Key 6", nullptr},
  {"key_QRP_R", "QRP", {3360, 1800, 735, 255}, &P::key_QRP_R_Click, "Receive on the QRP home frequency", "Put the receiver on the home frequency of the band and mode"},
  {"key_Lend", "L.End", {120, 2160, 615, 255}, &P::key_Lend_Click, "Transmit on the lower band edge", "Send the lower edge of the band to the transmitter"},
  {"key_1", "1", {1440, 2160, 255, 255}, &P::key_1_Click, "Key 1", nullptr},
  {"key_2", "2", {1920, 2160, 255, 255}, &P::key_2_Click, "Key 2", nullptr},
  {"key_3", "3", {2400, 2160, 255, 255}, &P::key_3_Click, "Key 3", nullptr},
  {"key_WWV", "WWV", {3360, 2160, 735, 255}, &P::key_WWV_click, "Receive time signal WWV", "Tune the receiver to the time-signal station WWV"},
  {"key_XD", "XD", {1080, 2280, 255, 495}, &P::key_XD_Click, "Step transmit frequency down", "Step the transmit frequency down by the entry, in kHz"},
  {"key_RD", "RD", {2760, 2280, 255, 495}, &P::key_RD_Click, "Step receive frequency down", "Step the receive frequency down by the entry, in kHz"},
  {"keyX_equR", "X=R", {120, 2520, 615, 255}, &P::keyX_equR_Click, "Copy receive frequency to transmitter", "Set the transmit frequency to the receive frequency"},
  {"key_X", "X", {1440, 2520, 255, 255}, &P::key_X_Click, "Send entry to transmitter", "Send the entry to the transmitter"},
  {"key_0", "0", {1920, 2520, 255, 255}, &P::key_0_Click, "Key 0", nullptr},
  {"key_R", "R", {2400, 2520, 255, 255}, &P::key_R_Click, "Send entry to receiver", "Send the entry to the receiver"},
  {"key_RequX", "R=X", {3360, 2520, 735, 255}, &P::key_RequX_Click, "Copy transmit frequency to receiver", "Set the receive frequency to the transmit frequency"},
  {"key_dot", ".", {1440, 2880, 255, 255}, &P::key_dot_Click, "Decimal point", "Decimal point"},
  {"key_XandR", "X,R", {1800, 2880, 495, 255}, &P::key_XandR_Click, "Send entry to transmitter and receiver", "Send the entry to both the transmitter and the receiver, %1 to %2 kHz"},
  {"key_C", "C", {2400, 2880, 255, 255}, &P::key_C_Click, "Clear entry", "Clear the entry"},
  {"Beacons", "Beacons", {3240, 2880, 855, 255}, &P::Beacons_Click, "Receive beacons", "Tune the receiver to the beacons: %1 kHz on 17 m, %2 kHz on 20 m"},
};
// clang-format on

// The keys of the commits and of the clear key, which work wherever the
// focus is in the window. With Alt: Ctrl+X, Ctrl+C and their kind are the
// text fields' own, and no caption has an access key that Alt would reach.
// B for both, X,R.
struct CommandKey {
  const char* button;
  QKeyCombination key;
};
constexpr CommandKey commandKeys[] = {
    {"key_R", Qt::ALT | Qt::Key_R},
    {"key_X", Qt::ALT | Qt::Key_X},
    {"key_XandR", Qt::ALT | Qt::Key_B},
    {"key_C", Qt::ALT | Qt::Key_C},
};

QKeySequence commandKeyOf(const char* button) {
  for (const CommandKey& key : commandKeys) {
    if (qstrcmp(key.button, button) == 0) return QKeySequence(key.key);
  }
  return {};
}

// The key as the window shows and says it: "Alt+R".
QString keyText(const char* button) {
  return commandKeyOf(button).toString(QKeySequence::NativeText);
}

// The tooltip of a push button, with the figures that the model's commands
// hold filled in, and its key if it has one. Readers get it as the
// button's description.
QString toolTipFor(const ButtonRow& row) {
  QString tip = OperatorPanel::tr(row.toolTip);
  if (qstrcmp(row.name, "Beacons") == 0) {
    tip = tip.arg(fromUtf8(TuningCore::beaconFrequency(17).value_or("")),
                  fromUtf8(TuningCore::beaconFrequency(20).value_or("")));
  }
  if (qstrcmp(row.name, "key_XandR") == 0) {
    tip = tip.arg(TuningCore::combinedMinKHz).arg(TuningCore::combinedMaxKHz);
  }
  if (const QString key = keyText(row.name); !key.isEmpty()) {
    tip += QStringLiteral(" (%1)").arg(key);
  }
  return tip;
}

// The numeric keypad's decimal key, whatever it types: a comma on many
// layouts, or the locale's own separator. Not when it types the point
// already, nor as Delete with Num Lock off.
bool isKeypadDecimal(const QKeyEvent& event) {
  if ((event.modifiers() & Qt::KeypadModifier) == 0) return false;
  const QString text = event.text();
  if (text.isEmpty() || text == QLatin1String(".")) return false;
  return event.key() == Qt::Key_Comma || event.key() == Qt::Key_Period ||
         text == QLatin1String(",") || text == QLocale().decimalPoint();
}

// Text that a key typed, to go into the entry as typed: printable, and not
// the space bar, which presses the button.
bool isTypedText(const QString& text) {
  if (text.isEmpty()) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
}

struct FieldRow {
  QLineEdit* OperatorPanel::*field;
  const char* name;
  Place place;
  const char* accessibleName;
};

struct LabelRow {
  const char* name;
  const char* caption;
  Place place;
  const char* accessibleName;
  const char* buddy;
};

const LabelRow labels[] = {
    {"Label1", "  Xmtr Freq", {0, 720, 855, 375}, "Transmit frequency", "xmtrfreqdisplay"},
    {"Label2", "  Rcvr Freq", {3240, 720, 975, 255}, "Receive frequency", "rcvrfreqdisplay"},
    {"Label4", "Freq input", {1680, 1080, 735, 255}, "Frequency entry", "freqselectdisplay"},
};

constexpr Place calibratePlace{120, 2880, 855, 255};
// Below every control of the layout, across the window with the tuning
// step's chooser at its end; the window grows by its height and a margin.
constexpr Place statusPlace{120, 3210, 2460, 255};
constexpr Place tuningStepPlace{2640, 3210, 1440, 255};
constexpr int statusMarginTwips = 90;

// Makes the small fixed boxes work: no padding around button captions, and a
// radio indicator that fits the 13-pixel-high option buttons.
// The mode in force wears the highlight colours: its look, not a control,
// moves when the mode changes.
constexpr const char* panelStyleSheet =
    "QPushButton { padding: 0px; }"
    "QPushButton[current=\"true\"] { background-color: palette(highlight);"
    " color: palette(highlighted-text); border: 1px solid palette(dark); }"
    "QRadioButton::indicator { width: 10px; height: 10px; }";

constexpr int largestFontPixels = 11;
constexpr int smallestFontPixels = 7;

bool captionFits(const QWidget* widget) {
  const QFontMetrics metrics = widget->fontMetrics();
  const auto fits = [&](const QString& text, QSize room) {
    return metrics.horizontalAdvance(text) <= room.width() && metrics.height() <= room.height();
  };
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<const QRadioButton*>(button) != nullptr;
    // The push-button frame takes one pixel on each side.
    const QRect room =
        radio ? button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button)
              : button->rect().adjusted(1, 1, -1, -1);
    return fits(button->text(), room.size());
  }
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    return fits(label->text(), label->size());
  }
  if (const auto* list = qobject_cast<const CalibrationList*>(widget)) {
    // The item delegate keeps this margin on each side of the text.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const QSize room = list->entrySize() - QSize(2 * margin, 0);
    for (int row = 0; row < list->count(); ++row) {
      if (!fits(list->item(row)->text(), room)) return false;
    }
    return true;
  }
  if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
    // A frequency such as " 14060.125" must show in full.
    return fits(QStringLiteral(" 00000.000"), field->contentsRect().size() - QSize(4, 2));
  }
  return true;
}

}  // namespace

OperatorPanel::OperatorPanel(TuningCore& core, QWidget* parent) : QWidget(parent), core_(core) {
  setObjectName(QStringLiteral("OperatorPanel"));
  // A band plan chosen by the operator is named where it is always seen.
  const std::string& plan = transmitPlan().name();
  setWindowTitle(QStringLiteral("ZARRIKON v") + QStringLiteral(ZARRIKON_VERSION) +
                 QStringLiteral(" by wembrin") +
                 (plan.empty() ? QString() : QStringLiteral(" - ") + fromUtf8(plan)));
  setFixedSize(pixels(clientWidthTwips),
               pixels(statusPlace.top + statusPlace.height + statusMarginTwips));
  setStyleSheet(QString::fromLatin1(panelStyleSheet));
  new FramePacer(this);
  buildControls();
  buildForReaders();
  buildOffsetActions();
  fitFont();
  // Keys typed before any click go to the entry, where only R, X or X,R
  // send them on.
  freqselectdisplay_->setFocus(Qt::OtherFocusReason);
  listener_ = core_.addListener([this](const TuningCore::Change& change) { follow(change); });
  // The texts and the band as they stand: the band in force wears the
  // selected look from the start, as a clicked one does (checking a button
  // runs no handler, so nothing is loaded).
  // Nothing to announce: this is the window's state when it opens.
  TuningCore::Change texts;
  texts.fields = true;
  texts.band = true;
  silent_ = true;
  follow(texts);
  silent_ = false;
}

OperatorPanel::~OperatorPanel() { core_.removeListener(listener_); }

namespace {

void place(QWidget* widget, const char* name, const Place& where, const char* accessibleName) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(where.rect());
  widget->setAccessibleName(OperatorPanel::tr(accessibleName));
}

}  // namespace

void OperatorPanel::buildControls() {
  buildBandButtons();
  buildFrequencyFields();
  buildPushButtons();
  buildLabels();
  buildCalibrationList();
  buildStepChooser();
  buildBandStackKeys();
}

void OperatorPanel::buildBandButtons() {
  // Option buttons: one exclusive group, none selected until the operator
  // picks one. A click on the selected one runs its band setup again.
  auto* bands = new QButtonGroup(this);
  bands->setObjectName(QStringLiteral("bands"));
  bands->setExclusive(true);
  bands_ = bands;
  for (const ButtonRow& row : bandButtons) {
    auto* button = new BandButton(QString::fromLatin1(row.caption), this);
    place(button, row.name, row.place, row.accessibleName);
    button->setToolTip(tr(row.toolTip));
    // The button's id in the group is its band in metres, as the band plan
    // names the button.
    int metres = 0;
    for (const BandPlanRow& plan : bandPlan) {
      if (plan.button == row.name) metres = plan.row.band;
    }
    bands->addButton(button, metres);
    const Handler handler = row.handler;
    const int band = bands->id(button);
    connect(button, &QAbstractButton::clicked, this, [this, handler, button, band] {
      if (button->clickedWithShift()) {
        recallBandStack(band);
      } else {
        (this->*handler)();
      }
    });
  }
}

void OperatorPanel::buildFrequencyFields() {
  const FieldRow fields[] = {
      {&OperatorPanel::xmtrfreqdisplay_,
       "xmtrfreqdisplay",
       {0, 360, 975, 285},
       "Transmit frequency"},
      {&OperatorPanel::rcvrfreqdisplay_,
       "rcvrfreqdisplay",
       {3120, 360, 975, 285},
       "Receive frequency"},
      {&OperatorPanel::freqselectdisplay_,
       "freqselectdisplay",
       {1560, 720, 975, 285},
       "Frequency entry"},
  };
  for (const FieldRow& row : fields) {
    auto* field = new QLineEdit(this);
    place(field, row.name, row.place, row.accessibleName);
    field->setToolTip(tr("%1, kHz").arg(tr(row.accessibleName)));
    // The text is kept exactly as written, however long.
    field->setMaxLength(std::numeric_limits<int>::max());
    this->*row.field = field;
  }
  for (QLineEdit* side : {rcvrfreqdisplay_, xmtrfreqdisplay_}) {
    side->setToolTip(side->toolTip() +
                     tr("; the mouse wheel or Up and Down tune it by the tuning step, "
                        "with Ctrl both sides together"));
  }
  freqselectdisplay_->setToolTip(
      tr("%1; %2 sends it to the receiver, %3 to the transmitter, %4 to both")
          .arg(freqselectdisplay_->toolTip(), keyText("key_R"), keyText("key_X"),
               keyText("key_XandR")));
  // The knob, the keypad's decimal key and Return: see eventFilter().
  for (QLineEdit* field : {rcvrfreqdisplay_, xmtrfreqdisplay_, freqselectdisplay_}) {
    field->installEventFilter(this);
  }
  // The operator's typing goes to the model as it happens, so that the tick
  // and every other front end see the text on the screen.
  connect(freqselectdisplay_, &QLineEdit::textEdited, this, [this](const QString& text) {
    silent_ = true;
    core_.setEntryText(text.toStdString());
    silent_ = false;
  });
  connect(rcvrfreqdisplay_, &QLineEdit::textEdited, this, [this](const QString& text) {
    silent_ = true;
    core_.setReceiveText(text.toStdString());
    silent_ = false;
  });
  connect(xmtrfreqdisplay_, &QLineEdit::textEdited, this, [this](const QString& text) {
    silent_ = true;
    core_.setTransmitText(text.toStdString());
    silent_ = false;
  });
}

void OperatorPanel::buildPushButtons() {
  for (const ButtonRow& row : pushButtons) {
    // The mode buttons tell readers which mode is in force.
    const QString caption = QString::fromLatin1(row.caption);
    auto* button = caption == QLatin1String("CW") || caption == QLatin1String("RTTY")
                       ? new ModeButton(caption, this)
                       : new QPushButton(caption, this);
    place(button, row.name, row.place, row.accessibleName);
    if (row.toolTip != nullptr) button->setToolTip(toolTipFor(row));
    // Readers also learn the key from the button's press action.
    button->setShortcut(commandKeyOf(row.name));
    button->setAutoDefault(false);
    button->setDefault(false);
    const Handler handler = row.handler;
    connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    button->installEventFilter(this);
    // A keypad key is named by the one character it appends.
    if (caption.size() == 1 && (caption[0].isDigit() || caption[0] == QLatin1Char('.'))) {
      keypad_.emplace(caption[0], row.handler);
    }
    if (caption == QLatin1String("C")) clear_ = row.handler;
  }
}

void OperatorPanel::buildLabels() {
  for (const LabelRow& row : labels) {
    auto* label = new QLabel(QString::fromLatin1(row.caption), this);
    place(label, row.name, row.place, row.accessibleName);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setBuddy(findChild<QLineEdit*>(QString::fromLatin1(row.buddy)));
  }
}

void OperatorPanel::buildCalibrationList() {
  auto* calibrate = new CalibrationList(this);
  place(calibrate, "Calibrate", calibratePlace, "Calibration step");
  calibrate->setToolTip(
      tr("Calibration trim: click the entry shown to apply it; the wheel, the arrow keys or the "
         "small arrows show the others"));
  QStringList entries;
  for (const CalibrationStep& step : calibrationSteps) entries.append(fromUtf8(step.entry));
  calibrate->setEntries(entries);
  connect(calibrate, &CalibrationList::entryClicked, this, [this] { Calibrate_Click(); });
  Calibrate_ = calibrate;
}

void OperatorPanel::buildStepChooser() {
  auto* chooser = new QComboBox(this);
  place(chooser, "tuningStep", tuningStepPlace, "Tuning step");
  chooser->setToolTip(
      tr("Tuning step of the mouse wheel and the Up and Down keys over the receive and transmit "
         "frequencies"));
  for (const int hz : TuningCore::tuningStepsHz) {
    chooser->addItem(tr("Step %1").arg(shownStep(hz)), hz);
  }
  chooser->setCurrentIndex(chooser->findData(core_.tuningStepHz()));
  connect(chooser, &QComboBox::activated, this,
          [this](int index) { core_.setTuningStepHz(tuningStep_->itemData(index).toInt()); });
  tuningStep_ = chooser;
}

void OperatorPanel::buildForReaders() {
  // The keypad's keys work on a band button as on a push button.
  for (QAbstractButton* band : bands_->buttons()) band->installEventFilter(this);
  modeButtons_ = {findChild<ModeButton*>(QStringLiteral("MODE_CW")),
                  findChild<ModeButton*>(QStringLiteral("Mode_RTTY"))};
  // The keypad's keys work on the calibration list as on a push button.
  Calibrate_->installEventFilter(this);

  statusLine_ = new StatusLine(core_, this, statusPlace.rect());
  new FocusMark(this);
  // The command keys reach every control that can hold the focus before
  // the control itself: the step chooser would take Alt+R as a search.
  for (QWidget* child : findChildren<QWidget*>()) {
    if (child->focusPolicy() != Qt::NoFocus) child->installEventFilter(this);
  }

  // Tab follows the reading order: row by row from the top, left to right
  // within a row; the band buttons are one stop, the status line the last.
  QList<QWidget*> chain;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if ((child->focusPolicy() & Qt::TabFocus) != 0) chain.append(child);
  }
  std::stable_sort(chain.begin(), chain.end(), [](const QWidget* a, const QWidget* b) {
    return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
  });
  for (qsizetype i = 0; i + 1 < chain.size(); ++i) setTabOrder(chain[i], chain[i + 1]);
}

void OperatorPanel::fitFont() {
  QFont panelFont = font();
  // A narrow face where the system has one; the size check below decides.
  panelFont.setStretch(QFont::SemiCondensed);
  const QList<QWidget*> controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (int size = largestFontPixels; size >= smallestFontPixels; --size) {
    panelFont.setPixelSize(size);
    // Set on each control: the style sheet stops the panel's font from
    // propagating to them.
    setFont(panelFont);
    for (QWidget* control : controls) control->setFont(panelFont);
    bool allFit = true;
    for (const QWidget* control : controls) allFit = allFit && captionFits(control);
    if (allFit) return;
  }
}

bool OperatorPanel::commandKey(QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  auto& key = static_cast<QKeyEvent&>(*event);
  const QKeyCombination typed = key.keyCombination();
  for (const CommandKey& command : commandKeys) {
    if (typed != command.key) continue;
    // Taken over from the shortcut map, so that the key arrives as a key
    // press: a screen reader's bridge holds key presses until the reader
    // has seen them, and shortcuts not, so Alt+B could read "70" of a
    // "7030" whose last digits were still held.
    if (event->type() == QEvent::KeyPress) {
      auto* button = findChild<QAbstractButton*>(QString::fromLatin1(command.button));
      // One press, one command, however long the key is held.
      if (button != nullptr && !key.isAutoRepeat()) button->click();
    }
    event->accept();
    return true;
  }
  // The window's own actions (the link monitor, the memories window) the
  // same way: a text field would keep Ctrl+E as "end of line", and a window
  // opened ahead of the keys typed before it would take them.
  const QList<QAction*> own = actions();
  for (QAction* action : own) {
    if (action->shortcut().isEmpty() || typed != action->shortcut()[0]) continue;
    if (event->type() == QEvent::KeyPress && !key.isAutoRepeat()) action->trigger();
    event->accept();
    return true;
  }
  return false;
}

bool OperatorPanel::event(QEvent* event) {
  if (commandKey(event)) return true;
  return QWidget::event(event);
}

bool OperatorPanel::eventFilter(QObject* watched, QEvent* event) {
  if (commandKey(event)) return true;
  if (knobEvent(watched, event)) {
    event->accept();
    return true;
  }
  if (event->type() == QEvent::Shortcut) {
    // A command key clicks its button at once, not after the 100 ms that
    // Qt's pressed look takes: keys typed next must not reach the entry
    // before the command reads it.
    auto* button = qobject_cast<QAbstractButton*>(watched);
    const auto& shortcut = static_cast<const QShortcutEvent&>(*event);
    if (button != nullptr && !shortcut.isAmbiguous() && shortcut.key() == button->shortcut()) {
      button->click();
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress && fieldKey(watched, static_cast<QKeyEvent&>(*event))) {
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const bool taken = button != nullptr       ? keyOnButton(button, key)
                       : watched == Calibrate_ ? keyOnList(key)
                                               : false;
    if (taken) {
      event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool OperatorPanel::knobEvent(QObject* watched, QEvent* event) {
  if (watched != rcvrfreqdisplay_ && watched != xmtrfreqdisplay_) return false;
  return knob_.event(
      watched == rcvrfreqdisplay_ ? TuningKnob::Field::receive : TuningKnob::Field::transmit,
      *event);
}

bool OperatorPanel::fieldKey(QObject* watched, const QKeyEvent& event) {
  auto* field = qobject_cast<QLineEdit*>(watched);
  if (field == nullptr ||
      (field != freqselectdisplay_ && field != rcvrfreqdisplay_ && field != xmtrfreqdisplay_)) {
    return false;
  }
  if (isKeypadDecimal(event)) {
    // Typed as the point, through the field's own typing: its cursor,
    // selection and undo work as for any key.
    QKeyEvent point(QEvent::KeyPress, Qt::Key_Period, event.modifiers(), QStringLiteral("."),
                    event.isAutoRepeat(), static_cast<quint16>(event.count()));
    QCoreApplication::sendEvent(field, &point);
    return true;
  }
  const bool plain =
      (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
  if (field == freqselectdisplay_ && plain && !event.isAutoRepeat() &&
      (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)) {
    // Return sends nothing, as ever; the line says what does. The field
    // still gets the key.
    statusLine_->tell(
        tr("To send: %1, %2, %3").arg(keyText("key_R"), keyText("key_X"), keyText("key_XandR")),
        tr("Return sends nothing. %1 sends the entry to the receiver, %2 to the transmitter, %3 "
           "to both")
            .arg(keyText("key_R"), keyText("key_X"), keyText("key_XandR")));
  }
  return false;
}

bool OperatorPanel::keyOnButton(QAbstractButton* button, const QKeyEvent& event) {
  // Shortcuts with a modifier stay the window's; Shift is how some layouts
  // reach the digits.
  if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
    return false;
  }
  if (isKeypadDecimal(event)) {
    (this->*keypad_.at(QLatin1Char('.')))();
    return true;
  }
  switch (event.key()) {
    case Qt::Key_Escape:
      (this->*clear_)();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (button == nullptr) return false;
      // One press, one click, however long the key is held.
      if (!event.isAutoRepeat()) button->click();
      return true;
    default:
      break;
  }
  const QString text = event.text();
  if (text.size() == 1) {
    const auto key = keypad_.find(text[0]);
    if (key != keypad_.end()) {
      (this->*key->second)();
      return true;
    }
  }
  // Anything else typed goes into the entry as typed, so that R, X and X,R
  // say what they make of "1810,5", rather than the comma going nowhere.
  if (isTypedText(text)) {
    const std::string typed = text.toStdString();
    core_.appendToEntry(std::string_view(typed));
    return true;
  }
  return false;
}

bool OperatorPanel::keyOnList(const QKeyEvent& event) {
  // Return, Enter and Space apply the entry shown, as the list itself does.
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) return false;
  return keyOnButton(nullptr, event);
}

void OperatorPanel::Calibrate_Click() {
  const QList<QListWidgetItem*> selected = Calibrate_->selectedItems();
  const std::string entry =
      selected.isEmpty() ? std::string() : selected.front()->text().toStdString();
  core_.calibrate(entry);
}

void OperatorPanel::follow(const TuningCore::Change& change) {
  // A tick that changed nothing leaves the window and the readers' view as
  // they were, without taking the lock.
  if (!(change.fields || change.band || change.mode || change.keyLine || change.scale ||
        change.startUp || change.tuningStep || change.held || change.entryNote || change.offsets ||
        change.offsetRefusal || change.offsetEnded)) {
    return;
  }
  // A notice may come from the tick's own thread, through the event loop:
  // what is shown is copied under the model's lock and painted outside it.
  const TuningCore::Snapshot now = core_.snapshot();
  const std::string& entry = now.entry;
  const std::string& receive = now.receive;
  const std::string& transmit = now.transmit;
  const RadioState& state = now.state;
  const int stepHz = now.tuningStepHz;
  if (change.fields) {
    // Only a text that differs is set: setText would move the cursor of a
    // field the operator is typing into.
    const auto show = [](QLineEdit* field, const std::string& text) {
      const QString shown = fromUtf8(text);
      if (field->text() != shown) field->setText(shown);
    };
    show(freqselectdisplay_, entry);
    show(rcvrfreqdisplay_, receive);
    show(xmtrfreqdisplay_, transmit);
  }
  // The start-up may come after the window and leave the band as it was.
  if (change.band || change.startUp) {
    if (QAbstractButton* button = bands_->button(state.band)) {
      button->setChecked(true);
      // Tab and Shift+Tab reach the group at the checked button, however
      // it was checked (Qt sees to that only for a button given the focus).
      for (QAbstractButton* band : bands_->buttons()) {
        band->setFocusPolicy(band == button ? Qt::StrongFocus : Qt::ClickFocus);
      }
    }
  }
  if (change.tuningStep) {
    tuningStep_->setCurrentIndex(tuningStep_->findData(stepHz));
  }
  if (stackRecalled_) {
    const TuningCore::StackRecall& recall = *stackRecalled_;
    statusLine_->tellWithChanges(
        tr("%1 m stack %2 of %3").arg(recall.band).arg(recall.position).arg(recall.count),
        tr("%1 band stack, slot %2 of %3")
            .arg(spokenBand(recall.band))
            .arg(recall.position)
            .arg(recall.count));
    stackRecalled_.reset();
  }
  if (memoryRecalled_) {
    statusLine_->tellWithChanges(tr("Memory: %1").arg(*memoryRecalled_),
                                 tr("Memory %1").arg(*memoryRecalled_));
    memoryRecalled_.reset();
  }
  // The start-up is the window's state when it opens, not news.
  showForReaders(state.mode, !silent_ && !change.startUp,
                 change.entryNote ? &*change.entryNote : nullptr);
  if (change.offsets || change.offsetRefusal || change.startUp) showOffsetActions(now.offsets);
  // Why RIT, XIT or a notch that moves both sides changed nothing.
  if (change.offsetRefusal) {
    const QString why = fromUtf8(*change.offsetRefusal);
    statusLine_->tell(why, why);
  }
  // A command that set a side itself switched the offset off.
  if (change.offsetEnded) {
    const QString what = fromUtf8(*change.offsetEnded);
    statusLine_->tell(what, what);
  }
}

void OperatorPanel::showForReaders(const std::string& mode, bool announce,
                                   const TuningCore::EntryNote* note) {
  modeButtons_[0]->setCurrent(mode == modeCw);
  modeButtons_[1]->setCurrent(mode == modeRtty);
  statusLine_->refresh(announce, note);
}

// The band stacks: a gesture of their own, so that a plain click on a band
// button stays the band's home frequency.
namespace {

// Shift+F<n> for the band plan's key n; function keys are consecutive.
QKeyCombination stackKey(int n) { return Qt::SHIFT | static_cast<Qt::Key>(Qt::Key_F1 + (n - 1)); }

}  // namespace

void OperatorPanel::buildBandStackKeys() {
  for (const BandPlanRow& plan : bandPlan) {
    const int band = plan.row.band;
    for (const int n : {plan.stackKey, plan.stackKeyAlias}) {
      if (n == 0) continue;
      auto* shortcut = new QShortcut(QKeySequence(stackKey(n)), this);
      shortcut->setObjectName(n == plan.stackKey ? QStringLiteral("bandStack%1").arg(band)
                                                 : QStringLiteral("bandStack%1Alias").arg(band));
      connect(shortcut, &QShortcut::activated, this, [this, band] { recallBandStack(band); });
    }
    // Readers get the tooltip as the button's description.
    if (QAbstractButton* button = bands_->button(band)) {
      button->setToolTip(
          tr("%1. Shift+click or %2: the band stack, where the band was last left; again for "
             "the one before")
              .arg(button->toolTip(),
                   QKeySequence(stackKey(plan.stackKey)).toString(QKeySequence::NativeText)));
    }
  }
}

void OperatorPanel::notice(const QString& message) {
  statusLine_->tell(message, message);
  if (notices_ == nullptr) {
    notices_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("ZARRIKON"), message,
                               QMessageBox::Close, this);
    notices_->setObjectName(QStringLiteral("notices"));
    notices_->setAttribute(Qt::WA_DeleteOnClose);
    notices_->setModal(false);
    notices_->show();
    return;
  }
  notices_->setText(notices_->text() + QLatin1Char('\n') + message);
  notices_->raise();
}

void OperatorPanel::recallBandStack(int band) {
  std::optional<TuningCore::StackRecall> recall;
  int bandNow = 0;
  {
    // Held until the words wait for the recall's notice, which goes out as
    // it is let go.
    const std::lock_guard hold(core_.lock());
    recall = core_.recallBandStack(band);
    if (recall) stackRecalled_ = recall;
    bandNow = core_.state().band;
  }
  if (recall) return;
  // A click checked the button; the radio stayed on its band.
  if (QAbstractButton* button = bands_->button(bandNow)) button->setChecked(true);
  statusLine_->tell(
      tr("%1 m stack empty").arg(band),
      tr("The %1 band stack is empty: it fills as you leave the band").arg(spokenBand(band)));
}

std::optional<std::string> OperatorPanel::recallMemory(const MemoryChannel& channel) {
  const QString name = fromUtf8(channel.name);
  std::optional<std::string> refusal;
  bool moved = false;
  {
    // Held until the name waits for the recall's notice, which goes out as
    // it is let go. A recall onto where the radio already is changes
    // nothing and so brings no notice: its name is said at once instead.
    const std::lock_guard hold(core_.lock());
    const auto where = [this] {
      return std::tuple(core_.state().band, core_.state().mode, core_.receiveText(),
                        core_.transmitText(), core_.tuningStepHz());
    };
    const auto before = where();
    refusal = recallChannelLocked(core_, channel);
    moved = !refusal && where() != before;
    if (moved) memoryRecalled_ = name;
  }
  if (refusal) {
    const QString why = fromUtf8(*refusal);
    statusLine_->tell(why, why);
  } else if (!moved) {
    statusLine_->tell(tr("Memory: %1").arg(name), tr("Memory %1").arg(name));
  }
  return refusal;
}

// RIT and XIT switched from this window: a key each and its context menu.
// Alt+I and Alt+T, as in the memories window's boxes, so that one pair of
// keys does it wherever the operator is; no caption here has an access
// key that Alt would reach. The offsets are set in the memories window or
// by a client.
void OperatorPanel::buildOffsetActions() {
  struct Offset {
    QAction* OperatorPanel::*member;
    const char* name;
    QKeyCombination key;
  };
  static constexpr Offset offsets[] = {
      {&OperatorPanel::rit_, "rit", Qt::ALT | Qt::Key_I},
      {&OperatorPanel::xit_, "xit", Qt::ALT | Qt::Key_T},
  };
  for (const Offset& offset : offsets) {
    auto* action = new QAction(this);
    action->setObjectName(QLatin1String(offset.name));
    action->setCheckable(true);
    action->setShortcut(QKeySequence(offset.key));
    // The model says whether it took it (its refusal goes to the status
    // line); the action then shows what it has.
    const bool rit = offset.member == &OperatorPanel::rit_;
    connect(action, &QAction::triggered, this, [this, rit](bool on) {
      if (rit) {
        (void)core_.setRit(on);
      } else {
        (void)core_.setXit(on);
      }
      showOffsetActions(core_.snapshot().offsets);
    });
    addAction(action);
    this->*offset.member = action;
  }
  setContextMenuPolicy(Qt::ActionsContextMenu);
  showOffsetActions(core_.snapshot().offsets);
}

void OperatorPanel::showOffsetActions(const TuningCore::Offsets& offsets) {
  const auto kHz = [](int hz) { return QString::asprintf("%+.2f", hz / 1000.0); };
  rit_->setChecked(offsets.ritOn);
  xit_->setChecked(offsets.xitOn);
  rit_->setText(tr("RIT (%1 kHz)").arg(kHz(offsets.ritHz)));
  xit_->setText(tr("XIT (%1 kHz)").arg(kHz(offsets.xitHz)));
}

}  // namespace zarrikon
