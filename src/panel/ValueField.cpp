/*
 * Draws a value as a fixed-size opaque box and shows it to assistive technology as a static-text
 * label with a read-only text interface. The constructor installs a factory that wraps each
 * ValueField in that interface. setText() keeps the shown and spoken text, repaints only on a new
 * shown text and raises a name change unless quiet. paintEvent() draws the background, the text
 * (smaller through fittingFont() or elided when fits() says no) and a focus frame. fits() caches
 * one measurement, dropped on a font change or resize.
 */
#include "ValueField.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace zarrikon {

namespace {

constexpr int horizontalPadding = 6;
constexpr int verticalPadding = 2;

// What assistive technology sees of a value field: a label whose name is
// what the value is and the value, and whose value and text are the value.
class ValueFieldAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ValueFieldAccessible(ValueField* field)
      : QAccessibleWidget(field, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    // The value is the text as shown, while the name joins what_ with the spoken value, as
    // spokenName() builds it.
    if (t == QAccessible::Value) return field()->text();
    if (t == QAccessible::Name) return field()->spokenName();
    return QAccessibleWidget::text(t);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Offering the text interface lets a reader fetch the characters of the value, not only its
    // name.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // Read-only text: no selection, the cursor at the start.
  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString& all = field()->text();
    // Offsets are clamped into the text and a negative end means its end: for "14 070", text(2,
    // -1) gives " 070", and an end before the start gives an empty string.
    const auto start = std::clamp<qsizetype>(startOffset, 0, all.size());
    const auto end =
        endOffset < 0 ? all.size() : std::clamp<qsizetype>(endOffset, start, all.size());
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(field()->text().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

 private:
  ValueField* field() const { return static_cast<ValueField*>(widget()); }
};

QAccessibleInterface* valueFieldAccessible(const QString&, QObject* object) {
  if (auto* field = qobject_cast<ValueField*>(object)) return new ValueFieldAccessible(field);
  // Any other object gets nullptr from this factory.
  return nullptr;
}

}  // namespace

ValueField::ValueField(const QString& what, const QString& widest, bool fixedPitch, QWidget* parent)
    : QWidget(parent), what_(what), widest_(widest) {
  // Installing the same factory again changes nothing.
  QAccessible::installFactory(&valueFieldAccessible);
  // Tab reaches the field; a click does not give it focus.
  setFocusPolicy(Qt::TabFocus);
  // It paints every pixel of its box, so a new value repaints the box alone,
  // not the window behind it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (fixedPitch) setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  fitSize();
}

void ValueField::setText(const QString& text, bool now, const QString& spoken) {
  const QString said = spoken.isEmpty() ? text : spoken;
  // A spoken text changed alone skips the repaint below but still raises the name change.
  if (text == text_ && said == spoken_) return;
  const bool newText = text != text_;
  text_ = text;
  spoken_ = said;
  if (newText) {
    if (now) {
      repaint();
    } else {
      update();
    }
  }
  // A quiet field still takes the new name, read when asked for; only the event is skipped.
  if (!quiet_ && QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

bool ValueField::fits(const QString& text) const {
  if (!measuredValid_ || text != measured_) {
    measured_ = text;
    measuredValid_ = true;
    // Fits when the text's advance plus 6 pixels of padding on each side is within the width.
    measuredFits_ = fontMetrics().horizontalAdvance(text) + 2 * horizontalPadding <= width();
  }
  return measuredFits_;
}

QString ValueField::spokenName() const {
  return spoken_.isEmpty() ? what_ : what_ + QStringLiteral(": ") + spoken_;
}

void ValueField::setColors(const QColor& background, const QColor& foreground) {
  if (background == background_ && foreground == foreground_) return;
  background_ = background;
  foreground_ = foreground;
  update();
}

void ValueField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The palette fill first covers every pixel, as the opaque attribute requires, before the
  // rounded lamp colour; its half-pixel inset keeps the antialiased edge inside the box.
  painter.fillRect(rect(), palette().color(backgroundRole()));
  if (background_.isValid()) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
  // An invalid foreground falls back to the window's text colour.
  painter.setPen(foreground_.isValid() ? foreground_ : palette().color(QPalette::WindowText));
  const QRect room = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
  if (fits(text_)) {
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, text_);
  } else {
    const QFont smaller = fittingFont();
    painter.setFont(smaller);
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(smaller, this).elidedText(text_, Qt::ElideRight, room.width()));
  }
  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

QFont ValueField::fittingFont() const {
  // A text wider than the box is drawn smaller, down to three quarters of
  // the size, before its end gives way to an ellipsis.
  QFont shown = font();
  const int room = width() - 2 * horizontalPadding;
  // A positive pixel size means the font is set in pixels; otherwise its point size is stepped.
  const bool pixels = shown.pixelSize() > 0;
  const qreal size = pixels ? shown.pixelSize() : shown.pointSizeF();
  // Steps down by one from the size: for 12 it tries 11, 10 and 9, stopping at the first that
  // fits; when none does, 9 stays and the text is elided.
  for (qreal smaller = size - 1; smaller >= size * 3 / 4; smaller -= 1) {
    if (pixels) {
      shown.setPixelSize(static_cast<int>(smaller));
    } else {
      shown.setPointSizeF(smaller);
    }
    if (QFontMetrics(shown, this).horizontalAdvance(text_) <= room) break;
  }
  return shown;
}

void ValueField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // A new font changes both the measurement and the box size drawn from widest_.
    measuredValid_ = false;
    fitSize();
  }
  QWidget::changeEvent(event);
}

void ValueField::resizeEvent(QResizeEvent* event) {
  // A new width can change whether the cached text fits.
  measuredValid_ = false;
  QWidget::resizeEvent(event);
}

void ValueField::fitSize() {
  // Without a widest text the field keeps the size it was given.
  if (widest_.isEmpty()) return;
  const QFontMetrics metrics = fontMetrics();
  setFixedSize(metrics.horizontalAdvance(widest_) + 2 * horizontalPadding,
               metrics.height() + 2 * verticalPadding);
}

}  // namespace zarrikon
