#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Options.h"
#include "PortGate.h"
#include "TerminationSignals.h"
#include "core/FieldTexts.h"
#include "core/RadioState.h"
#include "core/TuningCore.h"
#include "panel/LinkMonitor.h"
#include "panel/OperatorPanel.h"
#include "port/LinkTap.h"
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

  FileTraceSink traceSink;
  if (!options.traceFile.empty() && !traceSink.open(options.traceFile, error)) {
    std::fprintf(stderr, "zarrikon: cannot write trace file %s: %s\n", options.traceFile.c_str(),
                 error.c_str());
    return exitFailure;
  }

  // The port stack, innermost first: the transceiver, the trace, the link
  // monitor's tap, and the gate that shuts when the run ends.
  std::optional<SimulatedPort> simulated;
  RealPpdevSystem ppdevSystem;  // outlives the device that uses it
  std::unique_ptr<PpdevPort> device;
  Port* port = nullptr;
  if (options.simulated()) {
    simulated.emplace();
    simulated->setKeyDown(options.simKeyDown);
    port = &*simulated;
  } else {
    device = PpdevPort::open(options.port, RadioState{}.portBase, ppdevSystem, error);
    if (!device) {
      std::fprintf(stderr, "zarrikon: %s\n", error.c_str());
      return exitFailure;
    }
    port = device.get();
  }
  std::optional<TracingPort> tracing;
  if (!options.traceFile.empty()) port = &tracing.emplace(*port, traceSink);
  LinkTap tap(*port, RadioState{}.portBase);
  PortGate gate(tap);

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
  if (device) {
    // Called inside a port access: report from the event loop instead.
    device->setFailureHandler([&app, &panelWindow](const std::string& message) {
      std::fprintf(stderr, "zarrikon: %s\n", message.c_str());
      QTimer::singleShot(0, &app, [&panelWindow, text = QString::fromStdString(message)] {
        QMessageBox::warning(panelWindow, QStringLiteral("ZARRIKON"), text);
      });
    });
  }

  // The tuning model, which every front end drives; the frequencies live in
  // its field texts.
  PlainFieldTexts fieldTexts;
  TuningCore core(gate, fieldTexts);

  // The monitor watches from the start-up on, shown or not.
  LinkMonitor monitor(tap, core, simulated ? &*simulated : nullptr);

  CloseWatch closeWatch(endRun);
  OperatorPanel panel(core);  // runs the start-up
  panelWindow = &panel;
  panel.installEventFilter(&closeWatch);
  panel.show();

  monitor.attach(&panel);  // its ticks, and Ctrl+M
  if (options.showMonitor()) monitor.showBeside(&panel);

  const int code = QApplication::exec();
  gate.close();
  return code;
}

}  // namespace

int main(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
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
