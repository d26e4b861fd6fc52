#include "panel/CalibrationList.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>

namespace zarrikon {

namespace {
// Width of the strip that holds the two arrow buttons, in pixels.
constexpr int arrowStripWidth = 9;

// A flat button that is all arrow: the style's arrow buttons leave almost no
// arrow in a box a few pixels high.
class ArrowButton final : public QAbstractButton {
 public:
  ArrowButton(bool up, QWidget* parent) : QAbstractButton(parent), up_(up) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.fillRect(rect(), palette().color(QPalette::Midlight));
    const QRectF box = QRectF(rect()).adjusted(1.0, 1.5, -1.0, -1.5);
    const double middle = box.center().x();
    const QPolygonF arrow =
        up_ ? QPolygonF({QPointF(box.left(), box.bottom()), QPointF(box.right(), box.bottom()),
                         QPointF(middle, box.top())})
            : QPolygonF({QPointF(box.left(), box.top()), QPointF(box.right(), box.top()),
                         QPointF(middle, box.bottom())});
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawPolygon(arrow);
  }

 private:
  bool up_;
};
// One notch of an ordinary mouse wheel.
constexpr int wheelNotch = 120;
}  // namespace

CalibrationList::CalibrationList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUniformItemSizes(true);
  setTextElideMode(Qt::ElideNone);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setViewportMargins(0, 0, arrowStripWidth, 0);

  const auto makeArrow = [this](bool up, const char* name, const QString& text) {
    auto* button = new ArrowButton(up, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(text);
    button->setToolTip(text);
    return button;
  };
  previous_ = makeArrow(true, "CalibratePrevious", tr("Show the previous calibration step"));
  next_ = makeArrow(false, "CalibrateNext", tr("Show the next calibration step"));
  connect(previous_, &QAbstractButton::clicked, this, [this] { showNeighbour(-1); });
  connect(next_, &QAbstractButton::clicked, this, [this] { showNeighbour(1); });
  connect(this, &QListWidget::itemClicked, this, &CalibrationList::clickItem);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CalibrationList::selectionMoved);
}

namespace {
struct Counting {
  explicit Counting(int& count) : count_(count) { ++count_; }
  ~Counting() { --count_; }
  Counting(const Counting&) = delete;
  Counting& operator=(const Counting&) = delete;
  int& count_;
};
}  // namespace

bool CalibrationList::event(QEvent* event) {
  const Counting own(ownMoves_);
  return QListWidget::event(event);
}

bool CalibrationList::viewportEvent(QEvent* event) {
  const Counting own(ownMoves_);
  return QListWidget::viewportEvent(event);
}

void CalibrationList::selectionMoved(const QItemSelection& selected, const QItemSelection&) {
  if (ownMoves_ > 0) return;
  // From outside: the entry selected is applied as a click on it would be.
  // (Qt's Toggle on the entry already selected does nothing at all: a list
  // of single selection never clears its one entry for a reader.)
  const QModelIndexList chosen = selected.indexes();
  if (chosen.isEmpty()) return;
  QListWidgetItem* entry = item(chosen.front().row());
  if (entry == nullptr) return;
  {
    const Counting own(ownMoves_);
    setCurrentItem(entry);
    scrollToItem(entry, QAbstractItemView::PositionAtTop);
  }
  emit entryClicked();
}

void CalibrationList::setEntries(const QStringList& entries) {
  const Counting own(ownMoves_);
  clear();
  addItems(entries);
  for (int row = 0; row < count(); ++row) item(row)->setSizeHint(entrySize());
}

QSize CalibrationList::entrySize() const {
  const QMargins margins = viewportMargins();
  return contentsRect().marginsRemoved(margins).size();
}

int CalibrationList::shownRow() const {
  if (currentRow() >= 0) return currentRow();
  const QModelIndex top = indexAt(QPoint(0, 0));
  return top.isValid() ? top.row() : 0;
}

void CalibrationList::showNeighbour(int delta) {
  const Counting own(ownMoves_);
  if (count() == 0) return;
  const int from = shownRow();
  const int to = std::clamp(from + delta, 0, count() - 1);
  if (to == from) return;
  setCurrentRow(to);
  scrollToItem(item(to), QAbstractItemView::PositionAtTop);
}

void CalibrationList::clickItem(QListWidgetItem* clicked) {
  // A control-click can clear the selection; the entry clicked is the one meant.
  if (!clicked->isSelected()) setCurrentItem(clicked);
  emit entryClicked();
}

void CalibrationList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // One entry fills the whole visible row, so the list shows exactly one.
  for (int row = 0; row < count(); ++row) item(row)->setSizeHint(entrySize());
  const QRect strip(contentsRect().right() - arrowStripWidth + 1, contentsRect().top(),
                    arrowStripWidth, contentsRect().height());
  const int upperHeight = strip.height() / 2;
  previous_->setGeometry(strip.left(), strip.top(), strip.width(), upperHeight);
  next_->setGeometry(strip.left(), strip.top() + upperHeight, strip.width(),
                     strip.height() - upperHeight);
  if (QListWidgetItem* shown = item(shownRow())) scrollToItem(shown, PositionAtTop);
}

void CalibrationList::wheelEvent(QWheelEvent* event) {
  // Accumulate high-resolution deltas until they make a whole notch.
  wheelRemainder_ += event->angleDelta().y();
  while (wheelRemainder_ >= wheelNotch) {
    wheelRemainder_ -= wheelNotch;
    showNeighbour(-1);
  }
  while (wheelRemainder_ <= -wheelNotch) {
    wheelRemainder_ += wheelNotch;
    showNeighbour(1);
  }
  event->accept();
}

void CalibrationList::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (QListWidgetItem* shown = currentItem()) {
        clickItem(shown);
        event->accept();
        return;
      }
      break;
    default:
      break;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace zarrikon
