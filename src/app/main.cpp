#include <QApplication>

#include "panel/OperatorPanel.h"
#include "port/SimulatedPort.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  zarrikon::SimulatedPort port;
  zarrikon::OperatorPanel panel(port);
  panel.show();
  return QApplication::exec();
}
