#pragma once

#include <QPointer>
#include <QWidget>

namespace zarrikon {

// A clearly visible mark round the control that has the keyboard focus: a
// 2-pixel outline in the highlight colour, drawn over the window's controls
// just outside the focused one, so that no control changes its own look.
// It takes no mouse events and no focus, and readers do not see it.
class FocusMark final : public QWidget {
  Q_OBJECT
 public:
  // Marks the focus within `window`, whose child it becomes.
  explicit FocusMark(QWidget* window);

  static constexpr int width = 2;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow(QWidget* focused);
  void place();

  QPointer<QWidget> marked_;
};

}  // namespace zarrikon
