#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace zarrikon {

// Holds a window's repaints to at most one per frame of its screen. Every
// change a command makes marks what it moved, and Qt would paint them at the
// next pass of the event loop: under a client that sets the frequency as
// fast as it can, or a knob spun fast, that is a paint per request, which
// the next request waits for. A paint asked for less than a frame after the
// last one is held back to the frame's end, and then everything marked
// since is painted at once. What the window shows in its values, and so
// what readers get, is up to date all along: only the pixels wait.
class FramePacer final : public QObject {
 public:
  // A child of `window`, a top-level widget, for its life.
  explicit FramePacer(QWidget* window);

  // The shortest time between two paints, from the screen's refresh rate.
  int frameMs() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void paintNow();

  QWidget* window_;
  QElapsedTimer sincePaint_;
  QTimer held_;
  bool releasing_ = false;
};

}  // namespace zarrikon
