/*
 * Mirrors the simulated port's synthesizer and lines in a window of read-only labels, kept current
 * by refresh, which reads the port's synthesizer and the tuning core's state and rewrites every
 * label each time. The constructor lays out three group boxes (registers, lines, words received),
 * then a Key button whose press and release go through setKeyDown to the port and then to refresh,
 * so the key lamp follows at once. hideEvent lets go of a held key before the window hides. The
 * helpers above the class format words and frequencies, and restyle a label only when its style
 * sheet really changes.
 */
#include "panel/SimulatorWindow.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

namespace zarrikon {

namespace {

// Zero-padded to `digits` hex digits; only the digits are upper-cased, not the prefix: 255 with 4
// digits gives "0x00FF".
QString hexWord(std::uint32_t value, int digits) {
  return QStringLiteral("0x") +
         QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Hz resolution: the synthesizer steps by 1/scale Hz, about 0.01 Hz.
QString kHzText(double kHz) { return QString::number(kHz, 'f', 3) + QStringLiteral(" kHz"); }

// The frequency a register word sets: word / scale Hz.
double wordKHz(std::uint32_t word, double scale) {
  // A scale of zero or less gives 0 instead of dividing by it. Example: word 1,407,000,000 at a
  // scale of 100 is 14,070,000 Hz, so 14070 kHz.
  return scale > 0 ? static_cast<double>(word) / scale / 1000.0 : 0.0;
}

QLabel* indicator(QWidget* parent, const char* objectName, const QString& accessibleName,
                  bool fixedPitch) {
  // The parent owns the label, so it is deleted with the window. Its text is selectable so a value
  // can be copied.
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(objectName));
  label->setAccessibleName(accessibleName);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A fixed-pitch font keeps every digit the same width, so the register columns do not shift as
  // the values change.
  if (fixedPitch) label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return label;
}

// Restyling repolishes and repaints the widget, which is most of what a
// refresh costs ten times a second; do it only when the style changes.
void restyle(QWidget* widget, const QString& sheet) {
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

// A lamp: a label whose colours tell the state at a glance; the text says it
// too, for screen readers and for the colour-blind.
void setLamp(QLabel* lamp, const QString& text, const char* background, const char* foreground) {
  lamp->setText(text);
  restyle(lamp, QStringLiteral("QLabel { background: %1; color: %2; padding: 4px 10px;"
                               " border-radius: 4px; }")
                    .arg(QLatin1String(background), QLatin1String(foreground)));
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

SimulatorWindow::SimulatorWindow(SimulatedPort& port, const TuningCore& core, QWidget* parent)
    : QWidget(parent), port_(port), core_(core) {
  setWindowFlag(Qt::Window);
  setObjectName(QStringLiteral("simulatorWindow"));
  setWindowTitle(QStringLiteral("ZARRIKON simulated transceiver"));

  auto* registers = new QGroupBox(QStringLiteral("Synthesizer registers"), this);
  auto* grid = new QGridLayout(registers);
  grid->setHorizontalSpacing(18);
  grid->addWidget(heading(QStringLiteral("Hexadecimal"), registers), 0, 1);
  grid->addWidget(heading(QStringLiteral("Decimal"), registers), 0, 2);
  grid->addWidget(heading(QStringLiteral("Sets"), registers), 0, 3);
  grid->addWidget(heading(QStringLiteral("Receiver tuned to"), registers), 0, 4);

  grid->addWidget(heading(QStringLiteral("Receive"), registers), 1, 0);
  receiveHex_ =
      indicator(registers, "receiveHex", QStringLiteral("Receive register, hexadecimal"), true);
  receiveDecimal_ =
      indicator(registers, "receiveDecimal", QStringLiteral("Receive register, decimal"), true);
  receiveKHz_ = indicator(registers, "receiveKHz",
                          QStringLiteral("Frequency the receive register sets"), true);
  receiveTunedKHz_ = indicator(registers, "receiveTunedKHz",
                               QStringLiteral("Frequency the receiver is tuned to"), true);
  grid->addWidget(receiveHex_, 1, 1);
  grid->addWidget(receiveDecimal_, 1, 2);
  grid->addWidget(receiveKHz_, 1, 3);
  grid->addWidget(receiveTunedKHz_, 1, 4);

  grid->addWidget(heading(QStringLiteral("Transmit"), registers), 2, 0);
  transmitHex_ =
      indicator(registers, "transmitHex", QStringLiteral("Transmit register, hexadecimal"), true);
  transmitDecimal_ =
      indicator(registers, "transmitDecimal", QStringLiteral("Transmit register, decimal"), true);
  transmitKHz_ = indicator(registers, "transmitKHz",
                           QStringLiteral("Frequency the transmit register sets"), true);
  grid->addWidget(transmitHex_, 2, 1);
  grid->addWidget(transmitDecimal_, 2, 2);
  grid->addWidget(transmitKHz_, 2, 3);

  // Row 3 spans all five columns, under the headings and the register rows.
  scale_ = indicator(registers, "scale", QStringLiteral("Scale and receive offset"), false);
  grid->addWidget(scale_, 3, 0, 1, 5);

  auto* lineBox = new QGroupBox(QStringLiteral("Lines"), this);
  auto* lineRow = new QHBoxLayout(lineBox);
  modeLine_ = indicator(lineBox, "modeLine", QStringLiteral("Mode line"), false);
  keyLine_ = indicator(lineBox, "keyLine", QStringLiteral("Key line"), false);
  lineRow->addWidget(modeLine_);
  lineRow->addWidget(keyLine_);
  lineRow->addStretch();

  auto* wordBox = new QGroupBox(QStringLiteral("Words received"), this);
  auto* wordRow = new QHBoxLayout(wordBox);
  wordCount_ = indicator(wordBox, "wordCount", QStringLiteral("Words loaded"), false);
  // It changes at every tick: selectable text would rebuild a text document
  // each time, which costs more than the rest of the window together.
  wordCount_->setTextInteractionFlags(Qt::NoTextInteraction);
  lastResetWord_ = indicator(wordBox, "lastResetWord", QStringLiteral("Last reset word"), false);
  framingErrors_ = indicator(wordBox, "framingErrors", QStringLiteral("Framing errors"), false);
  wordRow->addWidget(wordCount_);
  wordRow->addSpacing(18);
  wordRow->addWidget(lastResetWord_);
  wordRow->addSpacing(18);
  wordRow->addWidget(framingErrors_);
  wordRow->addStretch();

  keyButton_ = new QPushButton(QStringLiteral("Key"), this);
  keyButton_->setObjectName(QStringLiteral("keyButton"));
  keyButton_->setAccessibleName(QStringLiteral("Key"));
  keyButton_->setAccessibleDescription(
      QStringLiteral("Holds the key line down while pressed, as the transceiver's key would"));
  keyButton_->setToolTip(QStringLiteral(
      "Hold to key the transmitter (mouse, or the space bar while this window has focus)"));
  keyButton_->setMinimumHeight(44);
  keyButton_->setAutoDefault(false);
  // Pressed and released, not clicked: the key line stays down for exactly as long as the button
  // is held.
  connect(keyButton_, &QPushButton::pressed, this, [this] { setKeyDown(true); });
  connect(keyButton_, &QPushButton::released, this, [this] { setKeyDown(false); });

  auto* column = new QVBoxLayout(this);
  column->addWidget(registers);
  column->addWidget(lineBox);
  column->addWidget(wordBox);
  column->addWidget(keyButton_);

  // Filled in once here, so the labels show the port's state before the first tick or handler
  // calls refresh.
  refresh();
}

void SimulatorWindow::refresh() {
  const SynthesizerModel& synth = port_.synthesizer();
  const RadioState& state = core_.state();

  const std::uint32_t rx = synth.receiveRegister();
  const double rxKHz = wordKHz(rx, state.scale);
  receiveHex_->setText(hexWord(rx, 8));
  receiveDecimal_->setText(QString::number(rx));
  receiveKHz_->setText(kHzText(rxKHz));
  // While the mode line is high (RTTY, key down) the receive register holds
  // the shift word, 170 Hz below the transmit frequency and without the
  // offset: no receiver is tuned by it.
  receiveTunedKHz_->setText(port_.modeLineHigh()
                                ? QStringLiteral("\u2014 (RTTY shift)")
                                : kHzText(rxKHz - static_cast<double>(state.ifOffset)));

  const std::uint32_t tx = synth.transmitRegister();
  transmitHex_->setText(hexWord(tx, 8));
  transmitDecimal_->setText(QString::number(tx));
  transmitKHz_->setText(kHzText(wordKHz(tx, state.scale)));

  // Twelve significant digits, not the default six, so a calibrated scale's small trim stays
  // visible.
  scale_->setText(QStringLiteral("Scale %1 units per Hz, receive offset %2 kHz (%3 m)")
                      .arg(QString::number(state.scale, 'g', 12))
                      .arg(state.ifOffset)
                      .arg(state.band));

  // Each lamp's style sheet is rebuilt on every refresh, but restyle applies it only when the line
  // has changed state.
  if (port_.modeLineHigh()) {
    setLamp(modeLine_, QStringLiteral("Mode line: high"), "#f2c230", "#000000");
  } else {
    setLamp(modeLine_, QStringLiteral("Mode line: low"), "#d9d9d9", "#000000");
  }
  if (port_.keyDown()) {
    setLamp(keyLine_, QStringLiteral("Key: down"), "#c62828", "#ffffff");
  } else {
    setLamp(keyLine_, QStringLiteral("Key: up"), "#2e7d32", "#ffffff");
  }

  wordCount_->setText(QStringLiteral("Words loaded: %1").arg(synth.wordCount()));
  lastResetWord_->setText(QStringLiteral("Last reset word: %1")
                              .arg(synth.resetWordCount() == 0
                                       ? QStringLiteral("none")
                                       : hexWord(synth.lastResetWord(), 4)));
  const std::uint64_t errors = synth.framingErrors();
  framingErrors_->setText(QStringLiteral("Framing errors: %1").arg(errors));
  // An empty sheet puts the default colour back once there are no errors.
  restyle(framingErrors_, errors == 0 ? QString() : QStringLiteral("QLabel { color: #c62828; }"));
}

void SimulatorWindow::hideEvent(QHideEvent* event) {
  // setDown only changes how the button looks and emits no released signal, so the port's key line
  // is released here directly.
  if (keyButton_->isDown()) {
    keyButton_->setDown(false);
    setKeyDown(false);
  }
  QWidget::hideEvent(event);
}

void SimulatorWindow::setKeyDown(bool down) {
  // The port goes first, so that refresh shows the new key line at once instead of at the next
  // tick.
  port_.setKeyDown(down);
  refresh();
}

}  // namespace zarrikon
