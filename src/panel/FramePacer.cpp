#include "FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace zarrikon {

FramePacer::FramePacer(QWidget* window) : QObject(window), window_(window) {
  held_.setSingleShot(true);
  held_.setTimerType(Qt::PreciseTimer);
  connect(&held_, &QTimer::timeout, this, &FramePacer::paintNow);
  window_->installEventFilter(this);
}

int FramePacer::frameMs() const {
  const QScreen* screen = window_->screen();
  const double hz = screen != nullptr ? screen->refreshRate() : 0.0;
  // A screen that says nothing sensible is taken as 60 Hz.
  if (!(hz >= 20.0 && hz <= 500.0)) return 16;
  return std::max(2, static_cast<int>(std::floor(1000.0 / hz)));
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
  // Qt asks a top-level widget to paint what was marked with one update
  // request, and asks no more until that one has been served.
  if (watched != window_ || event->type() != QEvent::UpdateRequest || releasing_) return false;
  const int frame = frameMs();
  if (!sincePaint_.isValid() || sincePaint_.elapsed() >= frame) {
    sincePaint_.start();
    return false;
  }
  if (!held_.isActive()) held_.start(static_cast<int>(frame - sincePaint_.elapsed()));
  return true;
}

void FramePacer::paintNow() {
  sincePaint_.start();
  releasing_ = true;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window_, &request);
  releasing_ = false;
}

}  // namespace zarrikon
