// Shows the simulator window after a start-up with the key held down, as on
// the air in RTTY, and saves what the screen shows of it:
//   Xvfb :98 -screen 0 1280x800x24 &
//   DISPLAY=:98 simwin_screenshot docs/simulator-window.png
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "panel/SimulatorWindow.h"
#include "port/SimulatedPort.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: simwin_screenshot FILE.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  zarrikon::SimulatedPort port;
  zarrikon::PlainFieldTexts fields;
  zarrikon::TuningCore core(port, fields);
  core.startUp();
  port.setKeyDown(true);
  core.modeTick();
  zarrikon::SimulatorWindow window(port, core);
  window.refresh();
  // Drawn held, as the key line is.
  if (auto* key = window.findChild<QPushButton*>(QStringLiteral("keyButton"))) key->setDown(true);
  window.move(20, 20);
  window.show();
  const QString file = QString::fromLocal8Bit(argv[1]);
  int code = 1;
  QTimer::singleShot(800, &app, [&] {
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    code = shot.save(file) ? 0 : 1;
    if (code != 0) std::fprintf(stderr, "simwin_screenshot: cannot save %s\n", argv[1]);
    QApplication::quit();
  });
  QApplication::exec();
  return code;
}
