#pragma once

#include <QObject>
#include <QPoint>
#include <optional>

class QWidget;

namespace zarrikon {

// Where the monitor window shows, beside the operator window (its anchor):
// a small state machine that waits for the window system to map the anchor,
// places the two together, then checks the place once the monitor's real
// frame is known. After that, whatever moves the anchor is the user, and a
// monitor the user has moved shows again where it was left.
class MonitorPlacement final : public QObject {
 public:
  explicit MonitorPlacement(QWidget& monitor) : QObject(nullptr), monitor_(monitor) {}

  // Shows the monitor beside `anchor`'s window; raises it if shown already.
  // At the first showing the anchor may move to make room, unless
  // keepAnchorInPlace() said otherwise.
  void showBeside(QWidget* anchor);
  // Shows it beside `anchor` without ever moving the anchor (Ctrl+M).
  void showBesideFixed(QWidget* anchor) { showWith(anchor, false); }
  // The anchor's place is the user's: never move it.
  void keepAnchorInPlace() { anchorPlacedByUser_ = true; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showWith(QWidget* anchor, bool anchorMayMove);
  void place();

  QWidget& monitor_;
  QWidget* anchor_ = nullptr;
  bool awaitingAnchor_ = false;
  bool checkingPlace_ = false;
  bool anchorMayMove_ = false;
  bool anchorPlacedByUser_ = false;
  // Where the monitor was last placed, once it has been.
  std::optional<QPoint> placedAt_;
};

}  // namespace zarrikon
