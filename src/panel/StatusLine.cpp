#include "StatusLine.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStringList>
#include <QWidget>
#include <mutex>

#include "Spoken.h"
#include "ValueField.h"

namespace zarrikon {

namespace {

// The announcer: an empty widget that readers see as a notification named
// by the words to say. Shown anew for each announcement.
class Announcer final : public QWidget {
 public:
  explicit Announcer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("announcer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
  }
};

class AnnouncerAccessible final : public QAccessibleWidget {
 public:
  explicit AnnouncerAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Notification) {}
};

QAccessibleInterface* announcerAccessible(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr || dynamic_cast<Announcer*>(widget) == nullptr) return nullptr;
  return new AnnouncerAccessible(widget);
}

QString keyWord(const std::optional<bool>& keyDown) {
  if (!keyDown) return {};
  return *keyDown ? QStringLiteral("Transmit") : QStringLiteral("Receive");
}

}  // namespace

StatusLine::StatusLine(TuningCore& core, QWidget* window, const QRect& place)
    : QObject(window), core_(core) {
  QAccessible::installFactory(&announcerAccessible);
  field_ = new ValueField(tr("Status"), QString(), false, window);
  field_->setObjectName(QStringLiteral("statusLine"));
  field_->setGeometry(place);
  field_->setToolTip(tr("Band, mode, and receive or transmit as the key line was last read"));
  announcer_ = new Announcer(window);
  announcer_->hide();
  refresh(false);
}

void StatusLine::refresh(bool announce) {
  // Copied under the model's lock (the tick may run on a thread of its
  // own), shown outside it.
  std::unique_lock hold(core_.lock());
  const RadioState state = core_.state();
  Seen now{state.band,          state.mode,           core_.keyDown(),
           core_.receiveText(), core_.transmitText(), calibrationPpm(state)};
  hold.unlock();

  const QString key = keyWord(now.keyDown);
  QStringList shown{QStringLiteral("%1 m").arg(now.band), modeName(now.mode)};
  QStringList spoken{tr("band %1").arg(spokenBand(now.band)),
                     tr("mode %1").arg(modeName(now.mode))};
  if (!key.isEmpty()) {
    shown << key;
    spoken << key.toLower();
  }
  field_->setText(shown.join(QStringLiteral("   ")), false, spoken.join(QStringLiteral(", ")));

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
    if (now.calibration != seen_->calibration && !now.calibration.isEmpty()) {
      changes << tr("Calibration: %1").arg(spokenCalibration(state));
    }
  }
  seen_ = std::move(now);
  if (announce && !changes.isEmpty()) announceNow(changes.join(QStringLiteral(". ")));
}

void StatusLine::announceNow(const QString& words) {
  announcer_->setAccessibleName(words);
  // A reader hears a notification when it comes into view.
  announcer_->hide();
  announcer_->show();
  emit announced(words);
}

}  // namespace zarrikon
