// Shows the operator window with the link monitor beside it, as the program
// opens them with the simulated transceiver, and saves what the screen shows
// of the two, window frames included:
//   Xvfb :98 -screen 0 1280x800x24 & DISPLAY=:98 openbox &
//   DISPLAY=:98 monitor_screenshot docs/operator-window-and-monitor.png
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "panel/LinkMonitor.h"
#include "panel/OperatorPanel.h"
#include "station/Station.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: monitor_screenshot FILE.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  zarrikon::StationSetup setup;
  setup.linkTap = true;
  std::string error;
  const std::unique_ptr<zarrikon::Station> station = zarrikon::Station::open(setup, error);
  if (!station) return 1;
  zarrikon::LinkMonitor monitor(*station->linkTap(), station->model(), station->simulatedKey());
  zarrikon::OperatorPanel panel(station->model());
  station->start();
  panel.move(20, 20);
  panel.show();
  monitor.attach(&panel);
  monitor.showBeside(&panel);
  const QString file = QString::fromLocal8Bit(argv[1]);
  int code = 1;
  QTimer::singleShot(1500, &app, [&] {
    const QRect both = panel.frameGeometry().united(monitor.frameGeometry()).adjusted(-8, -8, 8, 8);
    const QPixmap shot =
        panel.screen()->grabWindow(0, both.x(), both.y(), both.width(), both.height());
    code = shot.save(file) ? 0 : 1;
    if (code != 0) std::fprintf(stderr, "monitor_screenshot: cannot save %s\n", argv[1]);
    QApplication::quit();
  });
  QApplication::exec();
  return code;
}
