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
// For screen readers it is a label that the Tab key reaches, named by what
// the value is and the value, as they are to be heard ("Mode: RTTY",
// "Receive frequency: 14 070.000 kilohertz"): Orca speaks a label's name,
// not its text. Its text is the value as shown. A new value is announced as
// a name change, which Orca speaks while the field has the focus.
class ValueField final : public QWidget {
  Q_OBJECT
 public:
  // `what` names the value for the reader. `widest` is a text at least as
  // wide as any this field will show; empty, the field keeps the size it is
  // given.
  ValueField(const QString& what, const QString& widest, bool fixedPitch,
             QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  // Repaints only when the text differs from what is shown: later, in the
  // event loop's next paint, or with `now` at once. `spoken` is the value
  // as the reader is to say it; empty, the text shown.
  void setText(const QString& text, bool now = false, const QString& spoken = {});
  // The accessible name: what the value is and its value.
  QString spokenName() const;
  // A value that moves at every tick is read when asked for, never announced.
  void setQuiet(bool quiet) { quiet_ = quiet; }
  // Whether the text shows whole at the field's present width and font.
  bool fits(const QString& text) const;
  // An invalid colour leaves the background to the window.
  void setColors(const QColor& background, const QColor& foreground);
  const QColor& background() const { return background_; }

  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitSize();
  // A smaller font for a text that does not fit the field, down to three
  // quarters of the size.
  QFont fittingFont() const;

  QString what_;
  QString text_;
  QString spoken_;
  QString widest_;
  bool quiet_ = false;
  QColor background_;
  QColor foreground_;
  // The last text fits() measured and whether it fitted: a line formed
  // again after each change is mostly the same text, and measuring it
  // shapes it anew.
  mutable QString measured_;
  mutable bool measuredValid_ = false;
  mutable bool measuredFits_ = false;
};

}  // namespace zarrikon
