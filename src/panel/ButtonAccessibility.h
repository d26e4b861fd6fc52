#pragma once

#include <QPushButton>
#include <QRadioButton>

class QKeyEvent;
class QMouseEvent;

namespace zarrikon {

// The buttons whose meaning readers must get right. A reader asks Qt for an
// interface by class, and Qt's own interface for an option button checks it
// on the reader's Toggle without a click, so these have their own.

// A band option button: every reader action (Toggle, Press) clicks it,
// exactly as the mouse does, so that checking it from a reader, speech
// control or a switch runs its band setup.
class BandButton final : public QRadioButton {
  Q_OBJECT
 public:
  explicit BandButton(const QString& caption, QWidget* parent = nullptr);

  // Whether the click being handled came with Shift held: a mouse click or
  // the space bar, the band stack's gesture. False for a reader's action.
  bool clickedWithShift() const { return withShift_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  bool withShift_ = false;
};

// A mode push button (CW, RTTY): every reader action clicks it, and readers
// see it as a checkable button, checked while its mode is in force. Its look
// and its click stay those of a push button.
class ModeButton final : public QPushButton {
  Q_OBJECT
 public:
  explicit ModeButton(const QString& caption, QWidget* parent = nullptr);

  bool isCurrent() const { return current_; }
  // Tells readers of a change.
  void setCurrent(bool current);

 private:
  bool current_ = false;
};

}  // namespace zarrikon
