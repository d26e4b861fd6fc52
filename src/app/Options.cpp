#include "Options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace zarrikon {

namespace {

std::string text(const QString& s) { return s.toLocal8Bit().toStdString(); }

// A device path: under /dev/, naming something, and not climbing out of /dev
// with "..", since the program opens it and issues ioctls on it.
bool isDevicePath(const QString& value) {
  if (!value.startsWith(QLatin1String("/dev/")) || value.size() <= 5) return false;
  const QStringList parts = value.split(QLatin1Char('/'));
  return !parts.contains(QLatin1String(".."));
}

CommandLine failure(std::string message) {
  CommandLine result;
  result.action = CommandLine::Action::error;
  result.error = std::move(message);
  return result;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
  const QCommandLineOption version(QStringLiteral("version"), QString());
  const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("port"));
  const QCommandLineOption trace(QStringLiteral("trace"), QString(), QStringLiteral("file"));
  const QCommandLineOption simKey(QStringLiteral("sim-key"), QString(), QStringLiteral("state"));
  const QCommandLineOption monitor(QStringLiteral("monitor"), QString());
  const QCommandLineOption noMonitor(QStringLiteral("no-monitor"), QString());
  parser.addOptions({help, version, port, trace, simKey, monitor, noMonitor});

  if (!parser.parse(arguments)) return failure(text(parser.errorText()));
  if (!parser.positionalArguments().isEmpty()) {
    return failure("unexpected argument '" + text(parser.positionalArguments().constFirst()) + "'");
  }
  if (parser.isSet(help)) return {CommandLine::Action::help, {}, {}};
  if (parser.isSet(version)) return {CommandLine::Action::version, {}, {}};

  // An option given twice is more likely a slip than a wish for the last one.
  for (const QCommandLineOption* option : {&port, &trace, &simKey}) {
    if (parser.values(*option).size() > 1) {
      return failure("--" + text(option->names().constFirst()) + " given more than once");
    }
  }

  CommandLine result;
  if (parser.isSet(port)) {
    const QString value = parser.value(port);
    if (value != QLatin1String("sim") && !isDevicePath(value)) {
      return failure("bad value for --port: '" + text(value) +
                     "' (use sim, or a parallel port device such as /dev/parport0)");
    }
    result.options.port = text(value);
  }
  if (parser.isSet(trace)) {
    const QString value = parser.value(trace);
    if (value.isEmpty()) return failure("--trace needs a file name");
    result.options.traceFile = text(value);
  }
  if (parser.isSet(simKey)) {
    const QString value = parser.value(simKey);
    if (value != QLatin1String("up") && value != QLatin1String("down")) {
      return failure("bad value for --sim-key: '" + text(value) + "' (use up or down)");
    }
    // A real transceiver's key line is the operator's, not ours to set.
    if (!result.options.simulated()) return failure("--sim-key works only with --port sim");
    result.options.simKeyDown = value == QLatin1String("down");
  }
  if (parser.isSet(monitor) && parser.isSet(noMonitor)) {
    return failure("--monitor and --no-monitor given together");
  }
  if (parser.isSet(monitor)) result.options.monitor = true;
  if (parser.isSet(noMonitor)) result.options.monitor = false;
  return result;
}

std::string usageText() {
  return "Usage: zarrikon [options]\n"
         "Tunes a CW/RTTY transceiver through the PC parallel port.\n"
         "\n"
         "Options:\n"
         "  --port sim|/dev/parportN  the transceiver: sim, the built-in simulated one\n"
         "                            (default), or a parallel port device (ppdev)\n"
         "  --trace FILE              write every port access to FILE, one line each:\n"
         "                            \"R <address> <value>\" or \"W <address> <value>\"\n"
         "  --sim-key up|down         key line of the simulated transceiver at start\n"
         "                            (default up); only with --port sim\n"
         "  --monitor, --no-monitor   show or hide the link monitor at start (default:\n"
         "                            shown with sim, hidden with a device); Ctrl+M in\n"
         "                            the operator window shows it\n"
         "  -h, --help                show this help and exit\n"
         "  --version                 show the version and exit\n";
}

std::string versionText() { return "zarrikon " ZARRIKON_VERSION; }

}  // namespace zarrikon
