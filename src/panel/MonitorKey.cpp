/*
 * Keys the simulated transceiver from the monitor: the button's pressed and released signals, or a
 * space bar caught by the event filter on the monitor's other widgets, set the key line through
 * setDown(), and the button's pressed look follows either way.
 */
#include "MonitorKey.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include "station/SimulatedKey.h"

namespace zarrikon {

MonitorKey::MonitorKey(SimulatedKey& key, QWidget& monitor)
    : QObject(&monitor), key_(key), button_(new QPushButton(tr("Key"), &monitor)) {
  button_->setObjectName(QStringLiteral("keyButton"));
  button_->setAccessibleName(tr("Key"));
  button_->setAccessibleDescription(
      tr("Holds the simulated key line down while pressed, as the transceiver's key would"));
  button_->setToolTip(
      tr("Hold to key the simulated transmitter (mouse, or the space bar while this window has "
         "focus)"));
  button_->setMinimumHeight(36);
  button_->setAutoDefault(false);
  connect(button_, &QPushButton::pressed, this, [this] { setDown(true); });
  connect(button_, &QPushButton::released, this, [this] { setDown(false); });
}

void MonitorKey::release() {
  // Nothing is held, so nothing to let go.
  if (!button_->isDown()) return;
  button_->setDown(false);
  setDown(false);
}

void MonitorKey::setDown(bool down) { key_.setDown(down); }

bool MonitorKey::eventFilter(QObject* watched, QEvent* event) {
  // The button takes its own space bar, which already keys through its pressed and released
  // signals.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      watched != button_ && qobject_cast<QWidget*>(watched) != nullptr) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier) {
      // Auto-repeat presses neither key again nor reach the focused widget.
      if (!key.isAutoRepeat()) {
        const bool down = event->type() == QEvent::KeyPress;
        button_->setDown(down);
        setDown(down);
      }
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zarrikon
