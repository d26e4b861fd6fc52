#include "StatusLine.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/BandPlan.h"
#include "core/FrequencyText.h"

#include "Announcer.h"
#include "ModelText.h"
#include "Spoken.h"
#include "ValueField.h"

namespace zarrikon {

namespace {

QString keyWord(const std::optional<bool>& keyDown) {
  if (!keyDown) return {};
  return *keyDown ? QStringLiteral("Transmit") : QStringLiteral("Receive");
}

QString kHzFigure(double kHz) { return QString::fromStdString(plainText(kHz)); }

// The command as shown and as spoken.
std::pair<QString, QString> commandWords(TuningCore::EntryNote::Command command) {
  using C = TuningCore::EntryNote::Command;
  switch (command) {
    case C::receive:
      return {QStringLiteral("R"), QStringLiteral("receiver")};
    case C::transmit:
      return {QStringLiteral("X"), QStringLiteral("transmitter")};
    case C::both:
      return {QStringLiteral("X,R"), QStringLiteral("transmitter and receiver")};
    case C::stepReceive:
      return {QStringLiteral("RU/RD"), QStringLiteral("receive step")};
    case C::stepTransmit:
      return {QStringLiteral("XU/XD"), QStringLiteral("transmit step")};
  }
  return {};
}

}  // namespace

QColor StatusLine::warningBackground() { return {0x9e, 0x0b, 0x0f}; }
QColor StatusLine::warningForeground() { return Qt::white; }

QColor StatusLine::background() const { return field_->background(); }

StatusLine::StatusLine(TuningCore& core, QWidget* window, const QRect& place)
    : QObject(window), core_(core) {
  field_ = new ValueField(tr("Status"), QString(), false, window);
  field_->setObjectName(QStringLiteral("statusLine"));
  field_->setGeometry(place);
  tip_ =
      tr("Band, mode, receive or transmit as the key line was last read, and a calibration "
         "trim; for a few seconds why a command refused the entry; in red, a side held on its "
         "last frequency because its field is not a number, and a transmit frequency outside "
         "the band or none at all");
  field_->setToolTip(tip_);
  announcer_ = new Announcer(window);
  messageTimer_ = new QTimer(this);
  messageTimer_->setSingleShot(true);
  messageTimer_->setInterval(messageMs);
  connect(messageTimer_, &QTimer::timeout, this, [this] {
    message_ = {};
    show();
  });
  refresh(false);
}

void StatusLine::refresh(bool announce, const TuningCore::EntryNote* note) {
  // Copied under the model's lock (the tick may run on a thread of its
  // own), shown outside it.
  const TuningCore::Snapshot model = core_.snapshot();
  Seen now{model.state.band,  model.state.mode,   model.keyDown,
           model.receive,     model.transmit,     calibrationPpm(model.state),
           model.receiveHeld, model.transmitHeld, model.transmitTunedKHz,
           model.offsets};
  const int stepHz = model.tuningStepHz;

  const bool hadSeen = seen_.has_value();
  const QString key = keyWord(now.keyDown);
  QStringList shown{QStringLiteral("%1 m").arg(now.band), modeName(now.mode)};
  QStringList spoken{tr("band %1").arg(spokenBand(now.band)),
                     tr("mode %1").arg(modeName(now.mode))};
  if (!key.isEmpty()) {
    shown << key;
    spoken << key.toLower();
  }
  const Words offset = offsetWords(now.offsets);
  const qsizetype offsetAt = shown.size();
  if (!offset.shown.isEmpty()) {
    shown << offset.shown;
    spoken << offset.spoken;
  }
  // The trim in force, once there is one: at the band's own scale the line
  // stays as short as it was. Closer together where it would not fit.
  if (!now.calibration.isEmpty() && now.calibration != QLatin1String("0.0 ppm")) {
    shown << now.calibration;
    spoken << tr("calibration %1").arg(spokenCalibration(model.state));
  }
  spoken << tr("tuning step %1").arg(spokenStep(stepHz));
  QString line = shown.join(QStringLiteral("   "));
  if (!field_->fits(line)) line = shown.join(QStringLiteral("  "));
  // Still too long with an offset: its figure without the unit, which the
  // reader still says in full.
  if (!field_->fits(line) && !offset.shown.isEmpty()) {
    shown[offsetAt].chop(QStringLiteral(" kHz").size());
    line = shown.join(QStringLiteral("  "));
  }
  state_ = {line, spoken.join(QStringLiteral(", "))};

  const Words held = heldWords(now);
  const bool newHeld = !held.spoken.isEmpty() && held.spoken != held_.spoken;
  held_ = held;
  const Words warning = warningWords(now);
  const bool newWarning = !warning.spoken.isEmpty() && warning.spoken != warning_.spoken;
  warning_ = warning;
  if (note != nullptr) {
    message_ = noteWords(*note);
    messageTimer_->start();
  }
  show();

  QStringList changes;
  if (seen_) {
    if (now.band != seen_->band) changes << tr("Band: %1").arg(spokenBand(now.band));
    if (now.mode != seen_->mode) changes << tr("Mode: %1").arg(modeName(now.mode));
    if (now.keyDown != seen_->keyDown && !key.isEmpty()) changes << key;
    if (now.receive != seen_->receive) {
      changes << tr("Receive frequency: %1").arg(spokenFrequencyText(now.receive));
    }
    if (now.transmit != seen_->transmit) {
      changes << tr("Transmit frequency: %1").arg(spokenFrequencyText(now.transmit));
    }
    if (now.offsets.ritOn != seen_->offsets.ritOn || now.offsets.xitOn != seen_->offsets.xitOn ||
        (offset.spoken != offsetWords(seen_->offsets).spoken)) {
      changes << (offset.spoken.isEmpty() ? tr("RIT and XIT off") : offset.spoken);
    }
    if (now.calibration != seen_->calibration && !now.calibration.isEmpty()) {
      changes << tr("Calibration: %1").arg(spokenCalibration(model.state));
    }
  }
  seen_ = std::move(now);
  // Said once, when a command takes the transmitter outside the band or the
  // band changes under it. Typing into the transmit field passes through
  // such frequencies at every keystroke ("1", "14", ...): that shows, and
  // is in the line's name, but is not announced.
  if (newWarning && hadSeen) changes << warning_.spoken;
  // Said when a side comes to be held, or held on another frequency; the
  // ticks that hold it again say nothing.
  if (newHeld && hadSeen) changes << held_.spoken;
  // What went wrong first, then what the command changed.
  if (note != nullptr) changes.prepend(message_.spoken);
  if (!saidWithChanges_.isEmpty() && announce) {
    changes.prepend(saidWithChanges_);
    saidWithChanges_.clear();
  }
  if (!changes.isEmpty() && announce) {
    announceNow(changes.join(QStringLiteral(". ")));
  }
}

StatusLine::Words StatusLine::offsetWords(const TuningCore::Offsets& offsets) {
  if (!offsets.any()) return {};
  const QString name = offsets.ritOn ? QStringLiteral("RIT") : QStringLiteral("XIT");
  const int hz = offsets.ritOn ? offsets.ritHz : offsets.xitHz;
  const QString kHz = QString::asprintf("%+.2f", hz / 1000.0);
  return {QStringLiteral("%1 %2 kHz").arg(name, kHz),
          tr("%1 %2 %3 kilohertz")
              .arg(name, hz < 0 ? tr("minus") : tr("plus"),
                   QString::asprintf("%.2f", std::abs(hz) / 1000.0))};
}

void StatusLine::tell(const QString& shown, const QString& spoken) {
  message_ = {shown, spoken};
  messageTimer_->start();
  show();
  announceNow(spoken);
}

void StatusLine::tellWithChanges(const QString& shown, const QString& spoken) {
  message_ = {shown, spoken};
  messageTimer_->start();
  show();
  saidWithChanges_ = spoken;
}

StatusLine::Words StatusLine::heldWords(const Seen& now) const {
  // The side in use first: the transmitter while the key is down.
  const bool transmit =
      now.transmitHeld && (now.keyDown.value_or(false) || !now.receiveHeld.has_value());
  const auto& held = transmit ? now.transmitHeld : now.receiveHeld;
  if (!held) return {};
  const std::string& text = transmit ? now.transmit : now.receive;
  const bool empty = QString::fromStdString(text).trimmed().isEmpty();
  const QString letter = transmit ? QStringLiteral("X") : QStringLiteral("R");
  const QString kHz = kHzFigure(held->kHz);
  // Spoken: why, then where the side stays. Shown: the same in short, and
  // shorter still for a long frequency, so that the line shows it whole.
  const QString why = empty ? tr("empty") : tr("not a number");
  const QString spoken =
      transmit ? tr("Transmit field %1: transmitter held on %2").arg(why, spokenKHz(held->kHz))
               : tr("Receive field %1: receiver held on %2").arg(why, spokenKHz(held->kHz));
  const QString shown = empty ? tr("%1 empty: held on %2 kHz").arg(letter, kHz)
                              : tr("%1 not a number: held %2 kHz").arg(letter, kHz);
  if (field_->fits(shown)) return {shown, spoken};
  return {tr("%1 field: held on %2 kHz").arg(letter, kHz), spoken};
}

StatusLine::Words StatusLine::warningWords(const Seen& now) const {
  const auto transmit = strictNumber(now.transmit);
  // A field that does not read while the transmitter was loaded for a
  // frequency (X with "14030,5" loads 14030): say where it is, not that it
  // has none.
  const double tunedKHz = now.transmitTunedKHz.value_or(0.0);
  if (!transmit && tunedKHz > 0.0) {
    const bool empty = QString::fromStdString(now.transmit).trimmed().isEmpty();
    const QString why = empty ? tr("empty") : tr("not a number");
    const QString kHz = kHzFigure(tunedKHz);
    const QString spoken = tr("Transmit field %1: transmitter on %2").arg(why, spokenKHz(tunedKHz));
    const QString shown = tr("X %1: on %2 kHz").arg(why, kHz);
    if (field_->fits(shown)) return {shown, spoken};
    return {tr("X field: on %1 kHz").arg(kHz), spoken};
  }
  // No frequency at all: what X leaves after an empty entry, or a field
  // that does not read before the transmitter was ever loaded.
  if (!transmit || *transmit == 0.0) {
    return {tr("X has no frequency"), tr("The transmitter has no frequency")};
  }
  // The transmit frequency against the band's edges, as the reader would
  // say the band.
  const TransmitBand* band = transmitPlan().band(now.band);
  if (band == nullptr) return {};
  if (*transmit >= band->lowerKHz && *transmit <= band->upperKHz) return {};
  const QString lower = fromUtf8(band->lowerText);
  const QString upper = fromUtf8(band->upperText);
  return {tr("X not in %1 m: %2-%3 kHz").arg(now.band).arg(lower, upper),
          tr("Transmit frequency outside the %1 band, %2 to %3 kilohertz")
              .arg(spokenBand(now.band), lower, upper)};
}

StatusLine::Words StatusLine::noteWords(const TuningCore::EntryNote& note) {
  using Why = TuningCore::EntryNote::Why;
  const auto [command, side] = commandWords(note.command);
  const QString read = kHzFigure(note.readKHz);
  const QString low = kHzFigure(note.lowestKHz);
  const QString high = kHzFigure(note.highestKHz);
  // Shown: the command, then "refused" or what it read, then why; short
  // enough for the line's width. Spoken: why, then what came of it.
  const QString outcome =
      note.refused ? tr("%1 refused").arg(command) : tr("%1 read %2").arg(command, read);
  Words words;
  switch (note.why) {
    case Why::empty:
      words = {tr("%1: entry empty").arg(outcome), tr("The entry is empty")};
      break;
    case Why::notANumber:
      words = {tr("%1: not a number").arg(outcome), tr("Not a number")};
      break;
    case Why::outOfRange:
      words = note.lowestExcluded
                  ? Words{tr("%1: over %2 to %3 kHz").arg(outcome, low, high),
                          tr("Out of range: the %1 takes more than %2, up to %3 kilohertz")
                              .arg(side, low, high)}
                  : Words{tr("%1: %2 to %3 kHz").arg(outcome, low, high),
                          tr("Out of range: the %1 takes %2 to %3 kilohertz").arg(side, low, high)};
      break;
    case Why::finerThanOneHertz:
      words = {tr("%1: finer than 1 Hz").arg(outcome),
               tr("Finer than 1 hertz: the %1 takes whole hertz").arg(side)};
      break;
    case Why::decimalComma:
      words = {tr("%1: use a point").arg(outcome),
               tr("Decimal comma: read as %1, use a point").arg(read)};
      break;
    case Why::trailingText:
      words = {note.refused ? tr("%1: text after %2").arg(outcome, read)
                            : tr("%1 kHz: text after it").arg(outcome),
               tr("Only the number was read: %1 kilohertz").arg(read)};
      break;
  }
  if (note.refused) {
    words.spoken += tr(". Not sent");
  } else if (note.why == Why::empty || note.why == Why::notANumber) {
    words.spoken += tr(", read as %1").arg(read);
  }
  return words;
}

void StatusLine::show() {
  const Words& words = !message_.shown.isEmpty()   ? message_
                       : !held_.shown.isEmpty()    ? held_
                       : !warning_.shown.isEmpty() ? warning_
                                                   : state_;
  if (&words == &state_) {
    field_->setColors({}, {});
  } else if (&words == &warning_ || &words == &held_) {
    field_->setColors(warningBackground(), warningForeground());
  } else {
    // A message in the highlight colours: it is news, not alarm.
    field_->setColors(field_->palette().color(QPalette::Highlight),
                      field_->palette().color(QPalette::HighlightedText));
  }
  // The reader hears the state on Tab whatever shows.
  const QString spoken =
      &words == &state_ ? words.spoken : words.spoken + QStringLiteral(". ") + state_.spoken;
  field_->setText(words.shown, false, spoken);
  // A text longer than the line shows as much as fits; all of it is in the
  // tooltip, as in the reader's text.
  field_->setToolTip(field_->fits(words.shown) ? tip_ : words.shown);
}

void StatusLine::announceNow(const QString& words) {
  announcer_->say(words);
  emit announced(words);
}

}  // namespace zarrikon
