/*
 * Draws an outline in the highlight colour round whichever descendant of the window has the
 * keyboard focus, following the application's focusChanged signal. follow() takes the event filter
 * off the previous control, then either hides the mark or filters the new control's Move and
 * Resize events, so that place() runs again whenever that control moves or changes size. Readers
 * get an interface with no role, no text and no children, marked invisible.
 */
#include "FocusMark.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace zarrikon {

namespace {
// Readers skip it: it has no role, no text and no children.
class HiddenAccessible final : public QAccessibleObject {
 public:
  explicit HiddenAccessible(QObject* o) : QAccessibleObject(o) {}
  QAccessibleInterface* parent() const override {
    // Reports the window's interface as its parent, so the reader's tree stays connected.
    return QAccessible::queryAccessibleInterface(object()->parent());
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text) const override { return {}; }
  QAccessible::Role role() const override { return QAccessible::NoRole; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.invisible = true;
    return s;
  }
};

QAccessibleInterface* focusMarkAccessible(const QString&, QObject* object) {
  if (qobject_cast<FocusMark*>(object) == nullptr) return nullptr;
  return new HiddenAccessible(object);
}
}  // namespace

FocusMark::FocusMark(QWidget* window) : QWidget(window) {
  QAccessible::installFactory(&focusMarkAccessible);
  setObjectName(QStringLiteral("focusMark"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

void FocusMark::follow(QWidget* focused) {
  // marked_ is a QPointer, so it is null once the control is destroyed, and no filter is removed
  // from a deleted widget.
  if (marked_ != nullptr) marked_->removeEventFilter(this);
  marked_ = nullptr;
  // The mark hides when nothing has focus, when the window itself has it, or when the focus lies
  // outside the window.
  if (focused == nullptr || focused == parentWidget() || !parentWidget()->isAncestorOf(focused)) {
    hide();
    return;
  }
  marked_ = focused;
  // It follows the control if that moves or changes size.
  marked_->installEventFilter(this);
  place();
}

void FocusMark::place() {
  // A control at (10, 20) in the window, 50 by 30 in size, gives a mark at (8, 18), 54 by 34.
  const QRect around(marked_->mapTo(parentWidget(), QPoint(0, 0)), marked_->size());
  setGeometry(around.adjusted(-width, -width, width, width));
  // raise() keeps the mark above sibling controls created after it.
  raise();
  show();
}

bool FocusMark::eventFilter(QObject* watched, QEvent* event) {
  if (watched == marked_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    place();
  }
  return QWidget::eventFilter(watched, event);
}

void FocusMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
  const QRect all = rect();
  // Four bars, so that the control inside shows through untouched.
  painter.fillRect(QRect(all.left(), all.top(), all.width(), width), colour);
  // bottom() is top plus height minus 1, so for a height of 34 this bar covers rows 32 and 33.
  painter.fillRect(QRect(all.left(), all.bottom() - width + 1, all.width(), width), colour);
  painter.fillRect(QRect(all.left(), all.top(), width, all.height()), colour);
  painter.fillRect(QRect(all.right() - width + 1, all.top(), width, all.height()), colour);
}

}  // namespace zarrikon
