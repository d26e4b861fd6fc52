#include "panel/SimulatorWindow.h"

namespace zarrikon {

SimulatorWindow::SimulatorWindow(SimulatedPort& port, const TuningCore& core, QWidget* parent)
    : QWidget(parent), port_(port), core_(core) {}

void SimulatorWindow::refresh() {}

}  // namespace zarrikon
