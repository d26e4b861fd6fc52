#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ArgumentBytes.h"
#include "MessageOutbox.h"
#include "NetworkControl.h"
#include "Options.h"
#include "RunStats.h"
#include "RuntimeDir.h"
#include "ServiceNotifier.h"
#include "SystemLayers.h"
#include "TerminationSignals.h"
#include "TraceDrain.h"
#include "clock/LockRules.h"
#include "core/MemoryBook.h"
#include "panel/LinkMonitor.h"
#include "panel/MemoriesWindow.h"
#include "panel/OperatorPanel.h"
#include "panel/SessionMemory.h"
#include "port/TracingPort.h"
#include "station/Station.h"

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

void cannotWriteStats(const Options& options, const std::string& why) {
  writeStderrLine("cannot write stats file " + options.statsFile + ": " + why);
}

// Opens the trace and statistics files, so that a file that cannot be had
// stops the program before anything runs. Says why when it fails.
bool openOutputs(const Options& options, FileTraceSink& traceSink, RunStats& stats) {
  std::string error;
  ignoreTraceWriteSignals();
  if (!options.traceFile.empty() && !traceSink.open(options.traceFile, error)) {
    writeStderrLine("cannot write trace file " + options.traceFile + ": " + error);
    return false;
  }
  if (!options.statsFile.empty() && !stats.open(options.statsFile, error)) {
    cannotWriteStats(options, error);
    return false;
  }
  return true;
}

StationSetup stationSetup(const Options& options, FileTraceSink& traceSink) {
  StationSetup setup;
  if (!options.simulated()) setup.device = options.port;
  setup.lines = options.lines;
  setup.systems = systemLayers();
  setup.keyDown = options.simKeyDown;
  if (!options.traceFile.empty()) setup.trace = &traceSink;
  // The tap feeds only the link monitor, a window: no window, no decoding.
  setup.linkTap = !options.noWindow;
  setup.memoriesPath = memoriesPath();
  return setup;
}

// Qt sees its own options alone: "--trace -reverse" must not turn the
// layout. Without a window the program opens no display at all.
std::unique_ptr<QCoreApplication> makeApplication(const Options& options, int& argc, char** argv) {
  const bool withWindows = !options.noWindow;
  std::unique_ptr<QCoreApplication> app = withWindows
                                              ? std::make_unique<QApplication>(argc, argv)
                                              : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zarrikon"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ZARRIKON_VERSION));
  // Ours unless the user chose one, as Qt lets every program's user do.
  if (withWindows && !options.qtStyle && qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) {
    QApplication::setStyle(QStringLiteral("Fusion"));
  }
  return app;
}

// The start-up, then with --remember the remembered state through the
// model's commands, both before the first tick: the ticker starts after
// them, and nothing is held across them.
void startRemembering(Station& station, Station::TickDriver driver, SessionMemory* memory) {
  if (memory == nullptr) {
    station.start(driver);
  } else {
    station.start(driver, [memory] { memory->restore(); });
  }
}

// The clients of every port in the link monitor: who is connected, on which
// protocol, since when, and the last request of each that changed the radio.
void watchClients(NetworkControl& network, LinkMonitor& monitor) {
  const auto clock = [](std::chrono::system_clock::time_point when) {
    return QDateTime::fromSecsSinceEpoch(
               std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count())
        .toString(QStringLiteral("HH:mm:ss"));
  };
  const auto show = [&network, &monitor, clock] {
    std::vector<LinkMonitor::NetworkClient> rows;
    for (const Server::ClientView& client : network.clients()) {
      QString change;
      if (client.changedAt) {
        change = QString::fromStdString(client.lastChange) + QStringLiteral(" at ") +
                 clock(*client.changedAt);
      }
      rows.push_back({QString::fromStdString(client.protocol + " " + client.peer),
                      clock(client.connectedAt), change});
    }
    monitor.showClients(rows);
  };
  for (Server* server : network.servers()) {
    QObject::connect(server, &Server::clientsChanged, &monitor, show);
  }
  show();
}

// The front ends with windows: the operator window on the model, and beside
// it the link monitor, shown at once or on Ctrl+M, and the memories window,
// shown on Ctrl+E. The station starts the radio before the window is first
// shown; with --remember the remembered state follows the start-up, and the
// windows stand where they were.
int runWithWindows(Station& station, Station::TickDriver driver, bool showMonitor,
                   bool operatorPlacedByUser, const std::function<void()>& endRun,
                   OperatorPanel*& panelWindow, SessionMemory* memory, NetworkControl* network,
                   ServiceNotifier& service) {
  // The monitor watches from the start-up on, shown or not.
  LinkMonitor monitor(*station.linkTap(), station.model(), station.simulatedKey());
  if (network != nullptr) watchClients(*network, monitor);

  CloseWatch closeWatch(endRun);
  OperatorPanel panel(station.model());
  panelWindow = &panel;
  startRemembering(station, driver, memory);
  if (memory != nullptr) {
    if (!operatorPlacedByUser && !memory->operatorGeometry.isEmpty()) {
      operatorPlacedByUser = panel.restoreGeometry(memory->operatorGeometry);
    }
  }
  panel.installEventFilter(&closeWatch);
  panel.show();
  service.ready();

  if (operatorPlacedByUser) monitor.keepAnchorInPlace();
  monitor.attach(&panel);  // Ctrl+M
  // The memory channels and RIT/XIT, on Ctrl+E.
  MemoriesWindow memories(station.memories(), station.model());
  memories.attach(&panel);
  if (showMonitor) {
    if (memory != nullptr && monitor.restoreGeometry(memory->monitorGeometry)) {
      monitor.show();
    } else {
      monitor.showBeside(&panel);
    }
  }

  const int code = QApplication::exec();
  if (memory != nullptr) {
    memory->operatorGeometry = panel.saveGeometry();
    memory->monitorShown = monitor.isVisible();
    memory->monitorGeometry = monitor.isVisible() ? monitor.saveGeometry() : QByteArray();
  }
  panelWindow = nullptr;
  return code;
}

// No window: the station alone, until the run ends.
int runWithoutWindow(Station& station, Station::TickDriver driver, SessionMemory* memory,
                     ServiceNotifier& service) {
  startRemembering(station, driver, memory);
  service.ready();
  return QCoreApplication::exec();
}

// The statistics and the trace's last lines; false, having said why, when
// either is incomplete.
bool finishOutputs(const Options& options, const Station& station, RunStats& stats,
                   FileTraceSink& traceSink) {
  std::string error;
  if (!stats.finish(station.simulatedPort(), error)) {
    cannotWriteStats(options, error);
    return false;
  }
  // Bounded, so that the run still ends at once whatever the trace file does;
  // a script must know when the trace is incomplete.
  if (!traceSink.finish(std::chrono::milliseconds(250))) {
    writeStderrLine(traceSink.shortfall());
    return false;
  }
  return true;
}

// Qt's own options as the argc and argv that it keeps for the whole run.
class QtArguments {
 public:
  QtArguments(const Options& options, char* programName)
      : bytes_(options.qtArguments), argv_{programName} {
    for (std::string& argument : bytes_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
    argc_ = static_cast<int>(argv_.size()) - 1;
  }
  QtArguments(const QtArguments&) = delete;
  QtArguments& operator=(const QtArguments&) = delete;
  int& argc() { return argc_; }
  char** argv() { return argv_.data(); }

 private:
  std::vector<std::string> bytes_;
  std::vector<char*> argv_;
  int argc_ = 0;
};

// The rigctld and flrig servers on their sockets; nothing without --rigctld
// or --flrig, and nothing, having said why, when they cannot start.
bool startNetwork(const Options& options, rigctl::ListeningSocket& socket,
                  rigctl::ListeningSocket& flrigSocket, Station& station, FileTraceSink& traceSink,
                  std::unique_ptr<NetworkControl>& network) {
  if (!options.rigctld && !options.flrig) return true;
  std::string error;
  network = NetworkControl::start(socket, flrigSocket, station.model(), error, options.allow,
                                  options.readOnly);
  if (!network) {
    writeStderrLine("network: " + error);
    return false;
  }
  network->setMemories(station.memories());
  // The clients see a device that is away.
  if (const RecoveringPort* device = station.hardwarePort()) {
    network->setLinkWatch([device] { return !device->linked(); });
  }
  // Requests wait while the trace file's writer is behind: a flood of them
  // is paced by the file, and the trace stays whole.
  if (!options.traceFile.empty()) {
    network->setHoldBack([&traceSink] { return traceSink.crowded(); });
  }
  return true;
}

// --sim-key random: the simulated key moves by itself, watched by the
// statistics when they are kept.
void startRandomKey(const Options& options, Station& station, RunStats& stats) {
  if (!options.simKeyRandom || station.simulatedKey() == nullptr) return;
  if (stats.active()) {
    stats.watchTransmitLoads(*station.simulatedPort());
    station.simulatedKey()->setChangeWatch([&stats](bool down) { stats.keyChanged(down); });
  }
  station.simulatedKey()->startRandom();
}

// With --remember, what the last such run kept, read but not yet applied.
std::unique_ptr<SessionMemory> readMemory(const Options& options, Station& station) {
  if (!options.remember) return nullptr;
  auto memory = std::make_unique<SessionMemory>(
      station.model(), SessionMemory::standardPath(), portKey(options),
      [](const QString& line) { writeStderrLine(line.toLocal8Bit().toStdString()); });
  memory->read();
  return memory;
}

// The tick on a thread of its own; ZARRIKON_TICK=timer puts it back on the
// event loop's timer, for comparison.
Station::TickDriver tickDriver() {
  const char* tickSetting = std::getenv("ZARRIKON_TICK");
  return tickSetting != nullptr && std::string(tickSetting) == "timer"
             ? Station::TickDriver::eventLoop
             : Station::TickDriver::thread;
}

int run(const Options& options, char* programName) {
  TerminationSignals terminationSignals;
  std::string error;
  if (!terminationSignals.block(error)) {
    writeStderrLine("cannot watch for SIGINT and SIGTERM: " + error);
    return exitFailure;
  }
  FileTraceSink traceSink;
  RunStats stats;
  if (!openOutputs(options, traceSink, stats)) return exitFailure;

  // Called inside a port access, under the model's lock, or on the trace's
  // writer thread: the message is queued there, and written to stderr and
  // shown in the window by the event loop.
  // The application outlives the station, whose timers and notifiers are
  // Qt's: it is made further down, once the port and the socket are had.
  std::unique_ptr<QCoreApplication> app;
  OperatorPanel* panelWindow = nullptr;
  MessageOutbox messages;
  const auto report = [&messages](const std::string& message) { messages.post(message); };
  StationSetup setup = stationSetup(options, traceSink);
  setup.portFailure = report;
  const std::unique_ptr<Station> station = Station::open(setup, error);
  if (!station) {
    writeStderrLine(error);
    return exitFailure;
  }
  // The memory channels, with or without --remember; a line the file holds
  // that is not a channel is named here, and kept.
  const std::string memoryProblems = station->memories().load();
  for (std::string_view problems = memoryProblems; !problems.empty();) {
    const std::size_t end = problems.find('\n');
    writeStderrLine("memories: " + std::string(problems.substr(0, end)));
    problems.remove_prefix(end == std::string_view::npos ? problems.size() : end + 1);
  }

  rigctl::ListeningSocket rigctldSocket;
  if (options.rigctld &&
      !openRigctldSocket(*options.rigctld, rigctldSocket, options.allow.has_value())) {
    return exitFailure;
  }
  rigctl::ListeningSocket flrigSocket;
  if (options.flrig &&
      !openServerSocket("flrig", *options.flrig, flrigSocket, options.allow.has_value())) {
    return exitFailure;
  }

  QtArguments qtArguments(options, programName);
  const PrivateRuntimeDir runtimeDir;  // before Qt looks for it
  app = makeApplication(options, qtArguments.argc(), qtArguments.argv());

  // Under a service manager: ready once the port is open, the radio started
  // and the servers listen; fed by every tick; told when the run ends.
  ServiceNotifier service;
  station->setTickDone([&service] { service.tickDone(); });
  const auto endRun = [&station, &service] {
    service.stopping();
    station->close();
    QCoreApplication::exit(exitOk);
  };
  terminationSignals.watch([&endRun](int) { endRun(); });
  if (options.noWindow) {
    messages.deliverFromEventLoop(nullptr);
  } else {
    messages.deliverFromEventLoop([&panelWindow](const std::string& message) {
      QMessageBox::warning(panelWindow, QStringLiteral("ZARRIKON"),
                           QString::fromStdString(message));
    });
  }
  traceSink.setStopHandler(report);
  TraceDrain traceDrain(traceSink);
  if (stats.active()) {
    station->setTickWatch([&stats](Station::Clock::time_point due) { stats.tick(due); });
  }

  std::unique_ptr<NetworkControl> network;
  if (!startNetwork(options, rigctldSocket, flrigSocket, *station, traceSink, network))
    return exitFailure;
  // A memories save that failed for a request is said as the program's
  // other messages are: on stderr, and in the window.
  if (network) network->setNotice(report);
  startRandomKey(options, *station, stats);

  const std::unique_ptr<SessionMemory> memory = readMemory(options, *station);
  // The command line's choice of monitor comes before the remembered one.
  const bool showMonitor = options.monitor || memory == nullptr
                               ? options.showMonitor()
                               : memory->monitorShown.value_or(options.showMonitor());

  const Station::TickDriver driver = tickDriver();
  const int code = options.noWindow
                       ? runWithoutWindow(*station, driver, memory.get(), service)
                       : runWithWindows(*station, driver, showMonitor, options.qtWindowGeometry,
                                        endRun, panelWindow, memory.get(), network.get(), service);
  station->close();
  if (memory != nullptr) {
    QString why;
    if (!memory->write(why)) writeStderrLine(why.toLocal8Bit().toStdString());
  }
  stats.setTickClock(station->tickClock());
  traceDrain.stop();
  // What came after the event loop's last pass: to stderr alone.
  messages.deliverFromEventLoop(nullptr);
  messages.deliver();
  if (!finishOutputs(options, *station, stats, traceSink)) return exitFailure;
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
      // The mistake stays on the screen: the usage is one option away.
      writeStderr("zarrikon: " + commandLine.error + "\n" + tryHelpLine + "\n");
      return exitUsage;
    case CommandLine::Action::run:
      break;
  }
  if (const auto missing = missingDisplay(commandLine.options, displayEnvironment())) {
    writeStderrLine(*missing);
    return exitFailure;
  }
  return run(commandLine.options, argv[0]);
}
