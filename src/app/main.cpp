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
#include <random>
#include <string>

#include "ArgumentBytes.h"
#include "NetworkControl.h"
#include "Options.h"
#include "PortGate.h"
#include "RunStats.h"
#include "TerminationSignals.h"
#include "TraceDrain.h"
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

// The radio and its tick with no window: the start-up, then a tick every
// tickIntervalMs until the run ends.
int runWithoutWindow(TuningCore& core, RunStats& stats) {
  core.startUp();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(TuningCore::tickIntervalMs);
  QObject::connect(&tick, &QTimer::timeout, [&core, &stats] {
    stats.tick();
    core.Timer1_Timer();
  });
  tick.start();
  stats.timerStarted(std::chrono::steady_clock::now(),
                     std::chrono::milliseconds(TuningCore::tickIntervalMs));
  return QCoreApplication::exec();
}

// The operator window on the model (its load event runs the start-up), and
// beside it the link monitor, shown at once or on Ctrl+M.
int runWithWindows(TuningCore& core, LinkTap& tap, SimulatedPort* simulated, bool showMonitor,
                   const std::function<void()>& endRun, OperatorPanel*& panelWindow,
                   RunStats& stats) {
  // The monitor watches from the start-up on, shown or not.
  LinkMonitor monitor(tap, core, simulated);

  CloseWatch closeWatch(endRun);
  OperatorPanel panel(core);  // runs the start-up
  panelWindow = &panel;
  if (auto* tick = panel.findChild<QTimer*>(QStringLiteral("Timer1"))) {
    // Started with the window a moment ago: its points are near enough.
    stats.timerStarted(std::chrono::steady_clock::now(),
                       std::chrono::milliseconds(tick->interval()));
    QObject::connect(tick, &QTimer::timeout, [&stats] { stats.tick(); });
  }
  panel.installEventFilter(&closeWatch);
  panel.show();

  monitor.attach(&panel);  // its ticks, and Ctrl+M
  if (showMonitor) monitor.showBeside(&panel);

  const int code = QApplication::exec();
  panelWindow = nullptr;
  return code;
}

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

  RunStats stats;
  if (!options.statsFile.empty() && !stats.open(options.statsFile, error)) {
    std::fprintf(stderr, "zarrikon: cannot write stats file %s: %s\n", options.statsFile.c_str(),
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
  // The tap feeds only the link monitor, a window: no window, no decoding.
  std::optional<LinkTap> tap;
  if (!options.noWindow) port = &tap.emplace(*port, RadioState{}.portBase);
  PortGate gate(*port);

  rigctl::ListeningSocket rigctldSocket;
  if (options.rigctld && !openRigctldSocket(*options.rigctld, rigctldSocket)) return exitFailure;

  // Qt sees no argument of ours: "--trace -reverse" must not turn the layout.
  int qtArgc = 1;
  char* qtArgv[] = {programName, nullptr};
  // Without a window the program opens no display at all.
  const std::unique_ptr<QCoreApplication> app =
      options.noWindow ? std::make_unique<QCoreApplication>(qtArgc, qtArgv)
                       : std::make_unique<QApplication>(qtArgc, qtArgv);
  QCoreApplication::setApplicationName(QStringLiteral("zarrikon"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ZARRIKON_VERSION));
  if (!options.noWindow) QApplication::setStyle(QStringLiteral("Fusion"));

  const auto endRun = [&gate] {
    gate.close();
    QCoreApplication::exit(exitOk);
  };
  terminationSignals.watch([&endRun](int) { endRun(); });

  OperatorPanel* panelWindow = nullptr;
  // Called inside a port access or on the trace's writer thread: the window
  // reports from the event loop.
  const auto report = [&app, &panelWindow, &options](const std::string& message) {
    std::fprintf(stderr, "zarrikon: %s\n", message.c_str());
    if (options.noWindow) return;
    QMetaObject::invokeMethod(
        app.get(),
        [&panelWindow, text = QString::fromStdString(message)] {
          QMessageBox::warning(panelWindow, QStringLiteral("ZARRIKON"), text);
        },
        Qt::QueuedConnection);
  };
  if (device) device->setFailureHandler(report);
  traceSink.setStopHandler(report);
  TraceDrain traceDrain(traceSink);

  // The tuning model, which every front end drives; the frequencies live in
  // its field texts.
  PlainFieldTexts fieldTexts;
  TuningCore core(gate, fieldTexts);

  std::unique_ptr<NetworkControl> network;
  if (options.rigctld) {
    network = NetworkControl::start(rigctldSocket, core, error);
    if (!network) {
      std::fprintf(stderr, "zarrikon: rigctld: %s\n", error.c_str());
      return exitFailure;
    }
  }
  // The simulated key going up and down at random, every 0.1 to 2 s.
  QTimer randomKey;
  std::minstd_rand random(std::random_device{}());
  if (simulated && options.simKeyRandom) {
    randomKey.setSingleShot(true);
    const auto again = [&randomKey, &random] {
      randomKey.start(static_cast<int>(100 + random() % 1900));
    };
    stats.watchTransmitLoads(*simulated);
    QObject::connect(&randomKey, &QTimer::timeout, [&simulated, &stats, again] {
      simulated->setKeyDown(!simulated->keyDown());
      stats.keyChanged(simulated->keyDown());
      again();
    });
    again();
  }

  const int code = options.noWindow
                       ? runWithoutWindow(core, stats)
                       : runWithWindows(core, *tap, simulated ? &*simulated : nullptr,
                                        options.showMonitor(), endRun, panelWindow, stats);
  gate.close();
  if (!stats.finish(simulated ? &*simulated : nullptr, error)) {
    std::fprintf(stderr, "zarrikon: cannot write stats file %s: %s\n", options.statsFile.c_str(),
                 error.c_str());
    return exitFailure;
  }
  // Bounded, so that the run still ends at once whatever the trace file does;
  // a script must know when the trace is incomplete.
  traceDrain.stop();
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
