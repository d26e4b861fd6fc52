#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace zarrikon {

// Two windows to show together: the operator window (the anchor) and the
// link monitor. Every rectangle is a window frame, title bar and borders
// included, in the screen's device-independent pixels.
struct PairLayout {
  // The screen that holds the anchor, less its panels.
  QRect available;
  // The anchor's frame where the window system put it.
  QRect anchor;
  // The size of the monitor's frame.
  QSize monitor;
  // Parts of the anchor the monitor must leave visible (its title bar, its
  // frequency fields), relative to the top-left corner of its frame.
  QList<QRect> keepClear;
  // False once the user may have placed the anchor: then it stays put.
  bool anchorMayMove = false;
};

// Where the two frames' top-left corners go.
struct PairPlace {
  QPoint anchor;
  QPoint monitor;
  bool operator==(const PairPlace&) const = default;
};

// Side by side or one above the other wherever the two fit within
// `available`, the anchor moved only when it must and as little as it must;
// where they cannot fit, the monitor wholly on the screen covering none of
// `keepClear` and as little of the anchor as it can. The monitor's top-left
// corner, where its title bar is, is always inside `available`.
PairPlace placeTogether(const PairLayout& layout);

// The glue to real windows. The parts of `window` to keep clear: its title
// bar and its text fields (the frequencies), relative to its frame.
QList<QRect> keepClearOf(const QWidget* window);

// Moves `monitor`, and `anchor` when `anchorMayMove`, as placeTogether()
// says for `anchor`'s screen; until the monitor has been shown its frame is
// taken to be decorated as the anchor's is. Shows neither.
void placeWindows(QWidget* anchor, QWidget* monitor, bool anchorMayMove);

}  // namespace zarrikon
