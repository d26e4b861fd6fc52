#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ArgumentBytes.h"
#include "Options.h"
#include "PortGate.h"
#include "TerminationSignals.h"
#include "TraceDrain.h"
#include "panel/OperatorPanel.h"
#include "panel/SimulatorWindow.h"
#include "port/PpdevPort.h"
#include "port/SimulatedPort.h"
#include "port/TracingPort.h"

namespace {

using namespace zarrikon;

// Runs `onClose` when the watched window gets its close event, before the
// window goes away, so that the run ends at once.
class CloseWatch final : public QObject {
 public:
  explicit CloseWatch(std::function<void()> onClose) : onClose_(std::move(onClose)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) onClose_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onClose_;
};

int run(const Options& options, char* programName) {
  TerminationSignals terminationSignals;
  std::string error;
  if (!terminationSignals.block(error)) {
    std::fprintf(stderr, "zarrikon: cannot watch for SIGINT and SIGTERM: %s\n", error.c_str());
    return exitFailure;
  }

  ignoreTraceWriteSignals();
  FileTraceSink traceSink;
  if (!options.traceFile.empty() && !traceSink.open(options.traceFile, error)) {
    std::fprintf(stderr, "zarrikon: cannot write trace file %s: %s\n", options.traceFile.c_str(),
                 error.c_str());
    return exitFailure;
  }

  // The port stack, innermost first: the transceiver, the trace, and the gate
  // that shuts when the run ends.
  std::optional<SimulatedPort> simulated;
  RealPpdevSystem ppdevSystem;  // outlives the device that uses it
  std::unique_ptr<PpdevPort> device;
  Port* port = nullptr;
  if (options.simulated()) {
    simulated.emplace();
    simulated->setKeyDown(options.simKeyDown);
    port = &*simulated;
  } else {
    device = PpdevPort::open(options.port, 888, ppdevSystem, error);
    if (!device) {
      std::fprintf(stderr, "zarrikon: %s\n", error.c_str());
      return exitFailure;
    }
    port = device.get();
  }
  std::optional<TracingPort> tracing;
  if (!options.traceFile.empty()) port = &tracing.emplace(*port, traceSink);
  PortGate gate(*port);

  // Qt sees no argument of ours: "--trace -reverse" must not turn the layout.
  int qtArgc = 1;
  char* qtArgv[] = {programName, nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("zarrikon"));
  QApplication::setApplicationVersion(QStringLiteral(ZARRIKON_VERSION));
  QApplication::setStyle(QStringLiteral("Fusion"));

  const auto endRun = [&gate] {
    gate.close();
    QCoreApplication::exit(exitOk);
  };
  terminationSignals.watch([&endRun](int) { endRun(); });

  OperatorPanel* panelWindow = nullptr;
  // Called inside a port access: report from the event loop instead.
  const auto report = [&app, &panelWindow](const std::string& message) {
    std::fprintf(stderr, "zarrikon: %s\n", message.c_str());
    QTimer::singleShot(0, &app, [&panelWindow, text = QString::fromStdString(message)] {
      QMessageBox::warning(panelWindow, QStringLiteral("ZARRIKON"), text);
    });
  };
  if (device) device->setFailureHandler(report);
  traceSink.setStopHandler(report);
  const TraceDrain traceDrain(traceSink);

  CloseWatch closeWatch(endRun);
  OperatorPanel panel(gate);  // runs the start-up
  panelWindow = &panel;
  panel.installEventFilter(&closeWatch);
  panel.show();

  std::unique_ptr<SimulatorWindow> simulator;
  if (simulated) {
    simulator = std::make_unique<SimulatorWindow>(*simulated, panel.core());
    // Closing it alone leaves the radio running; closing the operator window
    // ends the program.
    simulator->setAttribute(Qt::WA_QuitOnClose, false);
    simulator->setAttribute(Qt::WA_ShowWithoutActivating);
    const QRect frame = panel.frameGeometry();
    simulator->move(frame.x() + frame.width(), frame.y());
    QObject::connect(&panel, &OperatorPanel::handlerRan, simulator.get(),
                     &SimulatorWindow::refresh);
    simulator->refresh();
    simulator->show();
  }

  const int code = QApplication::exec();
  gate.close();
  // Bounded, so that the run still ends at once whatever the trace file does;
  // a script must know when the trace is incomplete.
  if (!traceSink.finish(std::chrono::milliseconds(250))) {
    std::fprintf(stderr, "zarrikon: %s\n", traceSink.shortfall().c_str());
    return exitFailure;
  }
  return code;
}

}  // namespace

int main(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << argumentFromBytes(argv[i]);
  const CommandLine commandLine = parseCommandLine(arguments);
  switch (commandLine.action) {
    case CommandLine::Action::help:
      std::fputs(usageText().c_str(), stdout);
      return exitOk;
    case CommandLine::Action::version:
      std::printf("%s\n", versionText().c_str());
      return exitOk;
    case CommandLine::Action::error:
      std::fprintf(stderr, "zarrikon: %s\n\n%s", commandLine.error.c_str(), usageText().c_str());
      return exitUsage;
    case CommandLine::Action::run:
      break;
  }
  return run(commandLine.options, argv[0]);
}
