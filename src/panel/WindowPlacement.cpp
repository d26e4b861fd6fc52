#include "panel/WindowPlacement.h"

#include <QLineEdit>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

namespace zarrikon {

namespace {

qint64 area(const QRect& r) { return r.isEmpty() ? 0 : qint64{r.width()} * r.height(); }

// `low` wins where the range is empty: a window bigger than the screen keeps
// its top-left corner on it.
int clampTo(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// How far apart two rectangles are, 0 when they touch or overlap.
int gapBetween(const QRect& a, const QRect& b) {
  const int dx = std::max({0, b.left() - (a.right() + 1), a.left() - (b.right() + 1)});
  const int dy = std::max({0, b.top() - (a.bottom() + 1), a.top() - (b.bottom() + 1)});
  return dx + dy;
}

void addOnce(std::vector<int>& values, int value) {
  if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
}

// The places worth trying for the monitor beside `anchor`, most wanted
// first: right, left, below, above (aligned with the anchor), then every
// line of the anchor, of the parts to keep clear and of the screen's edges.
std::vector<QPoint> monitorCandidates(const QRect& anchor, const QSize& monitor,
                                      const QList<QRect>& keepClear, const QRect& available) {
  const auto insideX = [&](int x) {
    return clampTo(x, available.left(), available.right() + 1 - monitor.width());
  };
  const auto insideY = [&](int y) {
    return clampTo(y, available.top(), available.bottom() + 1 - monitor.height());
  };
  std::vector<int> xs{anchor.right() + 1, anchor.left() - monitor.width(), anchor.left(),
                      available.left(), available.right() + 1 - monitor.width()};
  std::vector<int> ys{anchor.top(), anchor.bottom() + 1, anchor.top() - monitor.height(),
                      available.top(), available.bottom() + 1 - monitor.height()};
  for (const QRect& part : keepClear) {
    addOnce(xs, part.right() + 1);
    addOnce(xs, part.left() - monitor.width());
    addOnce(ys, part.bottom() + 1);
    addOnce(ys, part.top() - monitor.height());
  }
  std::vector<QPoint> points{
      {anchor.right() + 1, anchor.top()},
      {anchor.left() - monitor.width(), anchor.top()},
      {anchor.left(), anchor.bottom() + 1},
      {anchor.left(), anchor.top() - monitor.height()},
  };
  for (const int x : xs) {
    for (const int y : ys) points.emplace_back(x, y);
  }
  for (QPoint& p : points) p = {insideX(p.x()), insideY(p.y())};
  return points;
}

// The anchor where it is, and where it would leave room for the monitor on
// each side, each kept on the screen.
std::vector<QPoint> anchorCandidates(const PairLayout& in) {
  const QRect& a = in.anchor;
  if (!in.anchorMayMove) return {a.topLeft()};
  const QRect& s = in.available;
  const int w = in.monitor.width();
  const int h = in.monitor.height();
  const auto insideX = [&](int x) { return clampTo(x, s.left(), s.right() + 1 - a.width()); };
  const auto insideY = [&](int y) { return clampTo(y, s.top(), s.bottom() + 1 - a.height()); };
  const int xs[] = {insideX(a.left()), insideX(std::min(a.left(), s.right() + 1 - a.width() - w)),
                    insideX(std::max(a.left(), s.left() + w))};
  const int ys[] = {insideY(a.top()), insideY(std::min(a.top(), s.bottom() + 1 - a.height() - h)),
                    insideY(std::max(a.top(), s.top() + h))};
  std::vector<QPoint> points{a.topLeft()};
  for (const int x : xs) {
    for (const int y : ys) points.emplace_back(x, y);
  }
  return points;
}

}  // namespace

PairPlace placeTogether(const PairLayout& in) {
  // Lowest wins, in this order: the parts to keep clear covered, the anchor
  // covered, the gap between the two, how far the anchor moved. The first
  // of equals wins, so the anchor stays put and the monitor goes to its
  // right whenever nothing else is better.
  using Score = std::tuple<qint64, qint64, int, int>;
  PairPlace best{in.anchor.topLeft(), in.anchor.topLeft()};
  std::optional<Score> bestScore;
  for (const QPoint& anchorAt : anchorCandidates(in)) {
    const QRect anchor(anchorAt, in.anchor.size());
    QList<QRect> keepClear;
    for (const QRect& part : in.keepClear) keepClear.append(part.translated(anchorAt));
    for (const QPoint& at : monitorCandidates(anchor, in.monitor, keepClear, in.available)) {
      const QRect monitor(at, in.monitor);
      qint64 clearCovered = 0;
      for (const QRect& part : keepClear) clearCovered += area(monitor.intersected(part));
      const Score score{
          clearCovered, area(monitor.intersected(anchor)), gapBetween(monitor, anchor),
          std::abs(anchorAt.x() - in.anchor.x()) + std::abs(anchorAt.y() - in.anchor.y())};
      if (!bestScore || score < *bestScore) {
        bestScore = score;
        best = {anchorAt, at};
      }
    }
  }
  return best;
}

QList<QRect> keepClearOf(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QPoint client = window->mapToGlobal(QPoint(0, 0)) - frame.topLeft();
  QList<QRect> parts;
  if (client.y() > 0) parts.append(QRect(0, 0, frame.width(), client.y()));
  for (const QLineEdit* field : window->findChildren<QLineEdit*>()) {
    if (field->isVisible()) {
      parts.append(QRect(field->mapTo(window, QPoint(0, 0)) + client, field->size()));
    }
  }
  return parts;
}

void placeWindows(QWidget* anchor, QWidget* monitor, bool anchorMayMove) {
  QMargins margins;
  if (monitor->windowHandle() != nullptr && !monitor->windowHandle()->frameMargins().isNull()) {
    margins = monitor->windowHandle()->frameMargins();
  } else if (anchor->windowHandle() != nullptr) {
    margins = anchor->windowHandle()->frameMargins();
  }
  monitor->ensurePolished();
  if (!monitor->isVisible()) monitor->adjustSize();
  PairLayout layout;
  layout.available = anchor->screen()->availableGeometry();
  layout.anchor = anchor->frameGeometry();
  layout.monitor = monitor->size().grownBy(margins);
  layout.keepClear = keepClearOf(anchor);
  layout.anchorMayMove = anchorMayMove;
  const PairPlace place = placeTogether(layout);
  // A top-level widget's position is its frame's.
  if (place.anchor != anchor->pos()) anchor->move(place.anchor);
  if (place.monitor != monitor->pos()) monitor->move(place.monitor);
}

}  // namespace zarrikon
