#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace zarrikon {

// One value of the link monitor: a line of text in a box of fixed size, sized
// once for the widest text it will show, so that a new value repaints this
// box alone and never lays out the window again. It can wear colours, as a
// lamp does.
//
// For screen readers its accessible name says what the value is ("Receive
// register, hexadecimal") and the value itself is its accessible value and
// its text, so both are heard.
class ValueField final : public QWidget {
  Q_OBJECT
 public:
  // `widest` is a text at least as wide as any this field will show.
  ValueField(const QString& accessibleName, const QString& widest, bool fixedPitch,
             QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  // Repaints only when the text differs from what is shown: later, in the
  // event loop's next paint, or with `now` at once.
  void setText(const QString& text, bool now = false);
  // An invalid colour leaves the background to the window.
  void setColors(const QColor& background, const QColor& foreground);

  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fitSize();

  QString text_;
  QString widest_;
  QColor background_;
  QColor foreground_;
};

}  // namespace zarrikon
