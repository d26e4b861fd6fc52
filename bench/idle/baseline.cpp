// The yardstick for the program's idle cost: an empty Qt window of the
// operator window's size (4200 x 3270 twips, 280 x 218 pixels) with a 100 ms
// timer that does nothing, in the same style; with --still, without the
// timer, an event thread that sleeps until something happens.
// bench/idle/measure.sh and wakeups.sh run it side by side with zarrikon.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zarrikon_idle_baseline"));
  QApplication::setStyle(QStringLiteral("Fusion"));

  QWidget window;
  window.setWindowTitle(QStringLiteral("zarrikon idle baseline"));
  window.setFixedSize(280, 218);
  // Precise, as the station's tick is.
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, &window, [] {});
  if (!QApplication::arguments().contains(QStringLiteral("--still"))) tick.start(100);
  window.show();
  return QApplication::exec();
}
