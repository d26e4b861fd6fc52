#include "panel/LinkMonitor.h"

#include <QAction>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QShowEvent>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <mutex>
#include <vector>

#include "FocusMark.h"
#include "FramePacer.h"
#include "MonitorKey.h"
#include "MonitorPlacement.h"
#include "Spoken.h"
#include "ValueField.h"
#include "panel/OperatorPanel.h"

namespace zarrikon {

namespace {

using Register = SynthesizerModel::Register;

const QString none = QStringLiteral("\u2014");
// What a reader says for a value not known yet.
const QString noneSpoken = QStringLiteral("none yet");

// Lamp colours: receive green, transmit red, each with white text.
const QColor receiveLamp{0x2e, 0x7d, 0x32};
const QColor transmitLamp{0xc6, 0x28, 0x28};
const QColor lampText{0xff, 0xff, 0xff};

QString hexWord(std::uint32_t value) {
  return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// To 1 Hz.
QString kHzText(double kHz) { return QString::number(kHz, 'f', 3) + QStringLiteral(" kHz"); }

}  // namespace

LinkMonitor::LinkMonitor(LinkTap& tap, TuningCore& core, SimulatedKey* key, QWidget* parent)
    : QWidget(parent),
      tap_(tap),
      core_(core),
      key_(key),
      placement_(std::make_unique<MonitorPlacement>(*this)) {
  setWindowFlag(Qt::Window);
  setObjectName(QStringLiteral("linkMonitor"));
  setWindowTitle(QStringLiteral("ZARRIKON link monitor"));
  // Closing it hides it; only the operator window ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_ShowWithoutActivating);
  buildFields();
  new FocusMark(this);
  new FramePacer(this);

  // After every command of any front end and every tick, once it has run to
  // its end.
  listener_ = core_.addListener([this](const TuningCore::Change&) { refresh(); });
}

LinkMonitor::~LinkMonitor() {
  tap_.setCountsShown(false);
  core_.removeListener(listener_);
}

void LinkMonitor::buildFields() {
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(3);
  // The window is as big as its fixed fields make it, once and for all.
  grid->setSizeConstraint(QLayout::SetFixedSize);
  int row = 0;
  std::vector<ValueField*> fields;
  const auto add = [this, grid, &row, &fields](const char* objectName, const QString& caption,
                                               const QString& accessibleName, const QString& widest,
                                               bool fixedPitch) {
    auto* label = new QLabel(caption, this);
    label->setTextFormat(Qt::PlainText);
    auto* field = new ValueField(accessibleName, widest, fixedPitch, this);
    field->setObjectName(QString::fromLatin1(objectName));
    field->setText(none, false, noneSpoken);
    // No buddy: the field's own name says what it is, and a reader would
    // say the caption twice.
    fields.push_back(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    ++row;
    return field;
  };
  const QString frequencyWidest = QStringLiteral("00000.000 kHz (shift)");
  band_ = add("band", tr("Band"), tr("Band"), QStringLiteral("80 m"), false);
  mode_ = add("mode", tr("Mode"), tr("Mode"), QStringLiteral("RTTY"), false);
  keyLine_ = add("keyLine", tr("Key line"), tr("Key line"), tr("Transmit (key down)"), false);
  receiveKHz_ = add("receiveKHz", tr("Receive"), tr("Receive frequency"), frequencyWidest, true);
  transmitKHz_ =
      add("transmitKHz", tr("Transmit"), tr("Transmit frequency"), frequencyWidest, true);
  calibration_ = add("calibration", tr("Calibration"), tr("Calibration"),
                     QStringLiteral("+00000.0 ppm"), true);
  receiveHex_ = add("receiveHex", tr("Receive register"), tr("Receive register"),
                    QStringLiteral("0x00000000"), true);
  transmitHex_ = add("transmitHex", tr("Transmit register"), tr("Transmit register"),
                     QStringLiteral("0x00000000"), true);

  auto* heading = new QLabel(tr("Counts since start"), this);
  heading->setTextFormat(Qt::PlainText);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  grid->addWidget(heading, row++, 0, 1, 2);
  wordCount_ = add("wordCount", tr("Words loaded"), tr("Words loaded"),
                   QStringLiteral("000000000000"), true);
  framingErrors_ = add("framingErrors", tr("Framing errors"), tr("Framing errors"),
                       QStringLiteral("000000000000"), true);
  // It moves at every tick: read when the reader asks, never announced.
  wordCount_->setQuiet(true);
  wordCount_->setAttribute(Qt::WA_Hover);
  wordCount_->installEventFilter(this);
  // Made after the values, so that the button comes last in the Tab order
  // and the window opens with the focus on the first value, not on Key.
  if (key_ != nullptr) {
    keyInput_ = new MonitorKey(*key_, *this);
    grid->addWidget(keyInput_->button(), row++, 0, 1, 2);
    // The space bar keys from any value too.
    for (ValueField* field : fields) field->installEventFilter(keyInput_);
  }
}

void LinkMonitor::showClients(const std::vector<NetworkClient>& clients) {
  auto* grid = static_cast<QGridLayout*>(layout());
  if (newestClient_ == nullptr) {
    // Below everything else, Key included: made on the first call, so that
    // a run without a server shows no such rows.
    const int row = grid->rowCount();
    auto* heading = new QLabel(tr("Network clients"), this);
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid->addWidget(heading, row, 0, 1, 2);
    auto* caption = new QLabel(tr("Newest"), this);
    caption->setTextFormat(Qt::PlainText);
    newestClient_ =
        new ValueField(tr("Newest network client"),
                       QStringLiteral("[ffff:ffff:ffff::ffff]:65535 at 00:00:00"), true, this);
    newestClient_->setObjectName(QStringLiteral("newestClient"));
    newestClient_->setText(none, false, noneSpoken);
    grid->addWidget(caption, row + 1, 0);
    grid->addWidget(newestClient_, row + 1, 1);
    clientList_ = new QLabel(this);
    clientList_->setObjectName(QStringLiteral("clientList"));
    clientList_->setTextFormat(Qt::PlainText);
    clientList_->setFocusPolicy(Qt::TabFocus);
    grid->addWidget(clientList_, row + 2, 0, 1, 2);
  }
  QStringList lines;
  std::vector<QString> peers;
  const NetworkClient* newest = nullptr;
  for (const NetworkClient& client : clients) {
    peers.push_back(client.peer);
    QString line = tr("%1 since %2").arg(client.peer, client.since);
    line += client.lastChange.isEmpty() ? tr(": no change yet")
                                        : tr(": last change %1").arg(client.lastChange);
    lines.push_back(line);
    if (std::find(listedPeers_.begin(), listedPeers_.end(), client.peer) == listedPeers_.end()) {
      newest = &client;
    }
  }
  listedPeers_ = std::move(peers);
  const QString list = lines.isEmpty() ? tr("No client connected") : lines.join(QLatin1Char('\n'));
  // A fixed size, the text's own, so that a new text of the same size (a
  // client's next frequency: the digits are all as wide) repaints the list
  // alone rather than laying out the window again. Only a client more or
  // fewer, or a line of another width, moves the window.
  const QMargins margins = clientList_->contentsMargins();
  const QSize size = clientList_->fontMetrics().size(0, list) +
                     QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
  if (size != clientList_->minimumSize() || size != clientList_->maximumSize()) {
    clientList_->setFixedSize(size);
  }
  clientList_->setText(list);
  clientList_->setAccessibleName(tr("Network clients: %1").arg(list));
  // A client not listed before: its field changes, which is said once.
  if (newest != nullptr) {
    newestClient_->setText(tr("%1 at %2").arg(newest->peer, newest->since));
  }
}

void LinkMonitor::refresh() {
  // A hidden monitor catches up when it is shown.
  if (!isVisible()) return;
  // The tick may run on a thread of its own: what is shown is copied under
  // the model's lock and painted outside it.
  LinkTap::Snapshot sent;
  const TuningCore::Snapshot model = core_.snapshotWith([&] { sent = tap_.snapshot(); });
  const RadioState& state = model.state;
  const std::optional<bool>& keyDown = model.keyDown;
  const bool all = !shown_.valid;
  shown_.valid = true;
  showModel(state, keyDown, all);
  showRegisters(sent, all);

  // The word count moves at every tick: shown about every
  // counterIntervalMs, at the first refresh after it, and painted there and
  // then rather than in a pass of the event loop of their own. The tick
  // brings that refresh; a tick on a thread of its own brings it once per
  // interval while the count is watched, timed on that thread, so the
  // interval is judged here with a little slack for the event loop's
  // lateness. A framing error is rare and means a fault: at once.
  const bool wordsMoved = sent.wordCount != shownWords_;
  const bool errorsMoved = sent.framingErrors != shownErrors_;
  const bool countsDue = sinceCounters_.elapsed() >= counterIntervalMs - counterSlackMs;
  if (all || errorsMoved || (wordsMoved && countsDue)) {
    showCounters(sent, !all);
  }
}

void LinkMonitor::showModel(const RadioState& state, std::optional<bool> keyDown, bool all) {
  if (all || state.band != shown_.band) {
    shown_.band = state.band;
    band_->setText(QStringLiteral("%1 m").arg(state.band), false, spokenBand(state.band));
  }
  if (all || state.mode != shown_.mode) {
    shown_.mode = state.mode;
    mode_->setText(modeName(state.mode));
  }
  if (all || keyDown != shown_.keyDown) {
    shown_.keyDown = keyDown;
    if (!keyDown) {
      keyLine_->setText(none, false, noneSpoken);
      keyLine_->setColors({}, {});
    } else if (*keyDown) {
      keyLine_->setText(tr("Transmit (key down)"), false, tr("transmit, key down"));
      keyLine_->setColors(transmitLamp, lampText);
    } else {
      keyLine_->setText(tr("Receive (key up)"), false, tr("receive, key up"));
      keyLine_->setColors(receiveLamp, lampText);
    }
  }
  if (all || state.scale != shown_.scale) {
    shown_.scale = state.scale;
    QString ppm = calibrationPpm(state);
    if (ppm.isEmpty()) ppm = none;
    calibration_->setText(ppm, false, ppm == none ? noneSpoken : spokenCalibration(state));
  }
}

void LinkMonitor::showRegisters(const LinkTap::Snapshot& sent, bool all) {
  for (const Register r : {Register::receive, Register::transmit}) {
    const std::size_t i = LinkTap::indexOf(r);
    const LinkTap::LoadedFor& loaded = sent.loaded[i];
    if (!all && sent.registers[i] == shown_.registers[i] && loaded == shown_.loaded[i]) continue;
    shown_.registers[i] = sent.registers[i];
    shown_.loaded[i] = loaded;
    const bool receive = r == Register::receive;
    (receive ? receiveHex_ : transmitHex_)
        ->setText(hexWord(sent.registers[i]), false,
                  tr("hexadecimal %1").arg(hexWord(sent.registers[i]).mid(2)));
    QString frequency = none;
    QString spoken = noneSpoken;
    if (const auto kHz = sent.kHz[i]) {
      frequency = kHzText(*kHz);
      spoken = spokenKHz(*kHz);
      if (receive && loaded.shift) {
        frequency += QStringLiteral(" (shift)");
        spoken += tr(", shift");
      }
    }
    (receive ? receiveKHz_ : transmitKHz_)->setText(frequency, false, spoken);
  }
}

void LinkMonitor::showCounters(const LinkTap::Snapshot& sent, bool now) {
  shownWords_ = sent.wordCount;
  shownErrors_ = sent.framingErrors;
  wordCount_->setText(QString::number(shownWords_), now);
  framingErrors_->setText(QString::number(shownErrors_), now);
  framingErrors_->setColors({}, shownErrors_ == 0 ? QColor() : transmitLamp);
  sinceCounters_.start();
}

void LinkMonitor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Whatever happened while hidden shows now, all of it.
  shown_.valid = false;
  refresh();
  watchCount();
}

void LinkMonitor::hideEvent(QHideEvent* event) {
  if (keyInput_ != nullptr) keyInput_->release();
  tap_.setCountsShown(false);
  QWidget::hideEvent(event);
}

bool LinkMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == wordCount_) {
    switch (event->type()) {
      case QEvent::HoverEnter:
      case QEvent::HoverLeave:
        pointerOnCount_ = event->type() == QEvent::HoverEnter;
        watchCount();
        break;
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        watchCount();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LinkMonitor::watchCount() {
  const bool watchedNow = isVisible() && (pointerOnCount_ || wordCount_->hasFocus());
  const bool before = tap_.countsShown();
  tap_.setCountsShown(watchedNow);
  if (watchedNow && !before) {
    LinkTap::Snapshot sent;
    core_.snapshotWith([&] { sent = tap_.snapshot(); });
    showCounters(sent, false);
  }
}

void LinkMonitor::showBeside(QWidget* anchor) { placement_->showBeside(anchor); }

void LinkMonitor::keepAnchorInPlace() { placement_->keepAnchorInPlace(); }

void LinkMonitor::attach(OperatorPanel* operatorWindow) {
  // A key, and an entry in the window's context menu that shows the key.
  auto* show = new QAction(tr("Link monitor"), operatorWindow);
  show->setObjectName(QStringLiteral("showLinkMonitor"));
  show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  operatorWindow->addAction(show);
  operatorWindow->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(show, &QAction::triggered, this,
          [this, operatorWindow] { placement_->showBesideFixed(operatorWindow); });
}

}  // namespace zarrikon
