/*
 * Gives BandButton and ModeButton an accessible interface of their own, through a factory each
 * constructor installs and which answers only for those two classes. Every reader action, Press or
 * Toggle, calls click(), so a reader runs the same clicked handlers as the mouse. BandButton
 * records whether Shift was held during the release that produces a click, and clears the flag
 * afterwards. ModeButton's current flag drives a style sheet property and the checked state
 * readers see, and setCurrent() tells readers of both the state change and the description change.
 */
#include "ButtonAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

namespace zarrikon {

namespace {

class ClickingButtonAccessible final : public QAccessibleWidget {
 public:
  explicit ClickingButtonAccessible(QAbstractButton* button)
      : QAccessibleWidget(button, qobject_cast<QRadioButton*>(button) != nullptr
                                      ? QAccessible::RadioButton
                                      : QAccessible::Button) {}

  QString text(QAccessible::Text t) const override {
    // With no accessible name set, the caption serves as the name.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return button()->text();
    // Orca does not speak a push button's checked state; it speaks this.
    const auto* mode = qobject_cast<const ModeButton*>(button());
    if (t == QAccessible::Description && mode != nullptr && mode->isCurrent()) {
      return QStringLiteral("Current mode. ") + QAccessibleWidget::text(t);
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (role() == QAccessible::RadioButton) {
      s.checkable = true;
      s.checked = button()->isChecked();
    }
    // A mode button keeps the Button role but is reported as checkable, and checked only while its
    // mode is current.
    if (const auto* mode = qobject_cast<const ModeButton*>(button())) {
      s.checkable = true;
      s.checked = mode->isCurrent();
    }
    if (button()->isDown()) s.pressed = true;
    return s;
  }

  QStringList actionNames() const override {
    QStringList names;
    // A disabled button offers none of these actions. A radio button lists Toggle then Press, and
    // a push button Press then Toggle.
    if (widget()->isEnabled()) {
      // Qt's first action for the kind stays first: a reader's default.
      if (role() == QAccessible::RadioButton) {
        names << toggleAction() << pressAction();
      } else {
        names << pressAction() << toggleAction();
      }
    }
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& name) override {
    // A disabled button ignores even the base class's actions.
    if (!widget()->isEnabled()) return;
    if (name == pressAction() || name == toggleAction()) {
      // No release event comes with this click, so clickedWithShift() reads false during it.
      button()->click();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* clickingButtonAccessible(const QString&, QObject* object) {
  if (auto* band = qobject_cast<BandButton*>(object)) return new ClickingButtonAccessible(band);
  if (auto* mode = qobject_cast<ModeButton*>(object)) return new ClickingButtonAccessible(mode);
  return nullptr;
}

}  // namespace

BandButton::BandButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {
  // Installing the same factory again changes nothing.
  QAccessible::installFactory(&clickingButtonAccessible);
}

// The click runs inside the release; the flag lasts as long as it does.
void BandButton::mouseReleaseEvent(QMouseEvent* event) {
  // Set before the base handler, since the click is emitted inside it, and reset after it, so a
  // later click from a reader sees false.
  withShift_ = (event->modifiers() & Qt::ShiftModifier) != 0;
  QRadioButton::mouseReleaseEvent(event);
  withShift_ = false;
}

void BandButton::keyReleaseEvent(QKeyEvent* event) {
  withShift_ = (event->modifiers() & Qt::ShiftModifier) != 0;
  QRadioButton::keyReleaseEvent(event);
  withShift_ = false;
}

ModeButton::ModeButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  QAccessible::installFactory(&clickingButtonAccessible);
}

void ModeButton::setCurrent(bool current) {
  // An unchanged value returns early, so readers hear no repeated change.
  if (current == current_) return;
  current_ = current;
  // The style sheet draws the mode in force from this property.
  setProperty("current", current);
  // Re-polishing makes the style sheet evaluate its selectors on the new property value again.
  style()->unpolish(this);
  style()->polish(this);
  update();
  if (QAccessible::isActive()) {
    QAccessible::State changed;
    // This marks which state changed, not its new value; readers query state() for the value.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    QAccessibleEvent description(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
  }
}

}  // namespace zarrikon
