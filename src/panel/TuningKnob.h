#pragma once

#include <array>

#include "core/TuningCore.h"

class QEvent;

namespace zarrikon {

// The tuning knob over the receive and transmit fields: the mouse wheel and
// Up/Down step the side under it by the tuning step, one step command per
// notch. With Ctrl held, the wheel and Up/Down move both sides together by
// the step, so that an operator who tuned the receiver to a station answers
// on it without X=R. With RIT or XIT on, the model moves both sides on any
// notch and keeps the offset.
class TuningKnob {
 public:
  enum class Field { receive, transmit };
  // A wheel's notch, in Qt's eighths of a degree.
  static constexpr int notch = 120;

  explicit TuningKnob(TuningCore& core) : core_(core) {}

  // The notch rule, on its own: whole notches of a turn of `delta` eighths
  // over a field. What is not yet a whole notch is kept for the field's
  // next turn in the same direction (fine wheels and tuning knobs send a
  // notch in many small parts); a turn back drops it and starts a new
  // notch, rather than undoing part of the last.
  int turn(Field field, int delta);

  // A wheel or key event over the field: true when taken.
  bool event(Field field, const QEvent& event);

  // Notches on a field, or on both sides.
  void tune(Field field, int notches);
  void tuneBoth(int notches);

 private:
  TuningCore& core_;
  // Receive, then transmit.
  std::array<int, 2> rest_{};
};

}  // namespace zarrikon
