#pragma once

#include <QWidget>

#include "core/TuningCore.h"
#include "port/SimulatedPort.h"

namespace zarrikon {

// Shows what the simulated transceiver holds, beside the operator window:
// the two registers with the frequencies they set, the mode and key lines,
// the word count, the last reset word and any framing errors; and a "Key"
// button that holds the key line down while it is pressed.
class SimulatorWindow : public QWidget {
  Q_OBJECT
 public:
  SimulatorWindow(SimulatedPort& port, const TuningCore& core, QWidget* parent = nullptr);

 public slots:
  // Called after every handler and tick.
  void refresh();

 private:
  SimulatedPort& port_;
  const TuningCore& core_;
};

}  // namespace zarrikon
