/*
 * Turns wheel and arrow-key events over the receive or transmit field into whole-notch tuning
 * commands on the core. event() reads the wheel angle or the key, turn() gathers a wheel's part
 * notches per field in rest_, and tune() or tuneBoth() passes the notch count to TuningCore, with
 * Ctrl choosing both sides.
 */
#include "TuningKnob.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace zarrikon {

int TuningKnob::turn(Field field, int delta) {
  // Index 0 is receive's leftover, 1 transmit's, so the two fields never share a part notch.
  int& rest = rest_[field == Field::receive ? 0 : 1];
  // A turn against the leftover drops it: rest 60 then delta -30 leaves -30, not 30.
  if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0)) rest = 0;
  rest += delta;
  // Division truncates towards zero: a leftover keeps its sign.
  const int notches = rest / notch;
  rest -= notches * notch;
  return notches;
}

bool TuningKnob::event(Field field, const QEvent& event) {
  if (event.type() == QEvent::Wheel) {
    const auto& wheel = static_cast<const QWheelEvent&>(event);
    const QPoint angle = wheel.angleDelta();
    // A horizontal wheel or tilt turns the knob too.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    const int notches = turn(field, delta);
    // A part notch is still taken as handled, with nothing tuned yet.
    if (notches == 0) return true;
    if ((wheel.modifiers() & Qt::ControlModifier) != 0) {
      tuneBoth(notches);
    } else {
      tune(field, notches);
    }
    return true;
  }
  if (event.type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(event);
    // The keypad flag is dropped so keypad arrows count as arrows; Shift or Alt makes the key
    // refused.
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::ControlModifier) return false;
    const int notches = key.key() == Qt::Key_Up ? 1 : key.key() == Qt::Key_Down ? -1 : 0;
    if (notches == 0) return false;
    if (modifiers == Qt::ControlModifier) {
      tuneBoth(notches);
    } else {
      tune(field, notches);
    }
    return true;
  }
  return false;
}

void TuningKnob::tune(Field field, int notches) {
  if (field == Field::receive) {
    core_.tuneReceive(notches);
  } else {
    core_.tuneTransmit(notches);
  }
}

void TuningKnob::tuneBoth(int notches) { core_.tuneBoth(notches); }

}  // namespace zarrikon
