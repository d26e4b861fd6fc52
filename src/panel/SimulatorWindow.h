#pragma once

#include <QWidget>

#include "core/TuningCore.h"
#include "port/SimulatedPort.h"

class QHideEvent;
class QLabel;
class QPushButton;

namespace zarrikon {

// Shows what the simulated transceiver holds, beside the operator window:
// the two registers with the frequencies they set, the mode and key lines,
// the word count, the last reset word and any framing errors; and a "Key"
// button that holds the key line down while it is pressed.
//
// It is a window of its own, also when given a parent. It only reads the
// tuning core (for the scale and the offset) and only touches the port's key
// line: the operator window learns of the key at its next tick, as it would
// from the radio.
class SimulatorWindow : public QWidget {
  Q_OBJECT
 public:
  SimulatorWindow(SimulatedPort& port, const TuningCore& core, QWidget* parent = nullptr);

 public slots:
  // Called after every handler and tick.
  void refresh();

 protected:
  // A window that goes away with the key held must not leave the radio
  // transmitting.
  void hideEvent(QHideEvent* event) override;

 private:
  void setKeyDown(bool down);

  SimulatedPort& port_;
  const TuningCore& core_;

  QLabel* receiveHex_ = nullptr;
  QLabel* receiveDecimal_ = nullptr;
  QLabel* receiveKHz_ = nullptr;
  QLabel* receiveTunedKHz_ = nullptr;
  QLabel* transmitHex_ = nullptr;
  QLabel* transmitDecimal_ = nullptr;
  QLabel* transmitKHz_ = nullptr;
  QLabel* scale_ = nullptr;
  QLabel* modeLine_ = nullptr;
  QLabel* keyLine_ = nullptr;
  QLabel* wordCount_ = nullptr;
  QLabel* lastResetWord_ = nullptr;
  QLabel* framingErrors_ = nullptr;
  QPushButton* keyButton_ = nullptr;
};

}  // namespace zarrikon
