#include "MonitorPlacement.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "panel/WindowPlacement.h"

namespace zarrikon {

void MonitorPlacement::showBeside(QWidget* anchor) {
  showWith(anchor, !placedAt_ && !anchorPlacedByUser_);
}

void MonitorPlacement::showWith(QWidget* anchor, bool anchorMayMove) {
  if (monitor_.isVisible()) {
    monitor_.raise();
    return;
  }
  anchor_ = anchor->window();
  anchorMayMove_ = anchorMayMove;
  // Where the user left it, it shows again.
  if (placedAt_ && monitor_.pos() != *placedAt_) {
    monitor_.show();
    return;
  }
  QWindow* anchorWindow = anchor_->windowHandle();
  if (anchorWindow == nullptr || anchorWindow->isExposed()) {
    place();
    return;
  }
  // The window system places the anchor when it maps it; wait for that.
  if (!awaitingAnchor_) {
    awaitingAnchor_ = true;
    anchorWindow->installEventFilter(this);
  }
}

void MonitorPlacement::place() {
  placeWindows(anchor_, &monitor_, anchorMayMove_);
  placedAt_ = monitor_.pos();
  monitor_.show();
  // Once shown, the real frame is known: check the place against it.
  if (!checkingPlace_ && monitor_.windowHandle() != nullptr) {
    checkingPlace_ = true;
    monitor_.windowHandle()->installEventFilter(this);
  }
}

bool MonitorPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Expose) return QObject::eventFilter(watched, event);
  auto* window = qobject_cast<QWindow*>(watched);
  if (awaitingAnchor_ && anchor_ != nullptr && window == anchor_->windowHandle() &&
      window->isExposed()) {
    awaitingAnchor_ = false;
    window->removeEventFilter(this);
    place();
  } else if (checkingPlace_ && window == monitor_.windowHandle() && window->isExposed()) {
    checkingPlace_ = false;
    window->removeEventFilter(this);
    if (anchor_ != nullptr && monitor_.pos() == *placedAt_) {
      placeWindows(anchor_, &monitor_, anchorMayMove_);
      placedAt_ = monitor_.pos();
    }
    // Whatever moves the operator window from now on is the user.
    anchorMayMove_ = false;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zarrikon
