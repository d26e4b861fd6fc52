#include "Options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "ArgumentBytes.h"

namespace zarrikon {

namespace {

// Back to the bytes given: a path is opened as named, UTF-8 or not.
std::string text(const QString& s) { return argumentBytes(s); }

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
  const QCommandLineOption rigctld(QStringLiteral("rigctld"), QString(), QStringLiteral("address"));
  const QCommandLineOption noWindow(QStringLiteral("no-window"), QString());
  const QCommandLineOption stats(QStringLiteral("stats"), QString(), QStringLiteral("file"));
  const QCommandLineOption monitor(QStringLiteral("monitor"), QString());
  const QCommandLineOption noMonitor(QStringLiteral("no-monitor"), QString());
  parser.addOptions(
      {help, version, port, trace, simKey, rigctld, noWindow, stats, monitor, noMonitor});

  if (!parser.parse(arguments)) return failure(text(parser.errorText()));
  if (!parser.positionalArguments().isEmpty()) {
    return failure("unexpected argument '" + text(parser.positionalArguments().constFirst()) + "'");
  }
  if (parser.isSet(help)) return {CommandLine::Action::help, {}, {}};
  if (parser.isSet(version)) return {CommandLine::Action::version, {}, {}};

  // An option given twice is more likely a slip than a wish for the last one.
  for (const QCommandLineOption* option : {&port, &trace, &simKey, &rigctld, &stats}) {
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
    if (value != QLatin1String("up") && value != QLatin1String("down") &&
        value != QLatin1String("random")) {
      return failure("bad value for --sim-key: '" + text(value) + "' (use up, down or random)");
    }
    // A real transceiver's key line is the operator's, not ours to set.
    if (!result.options.simulated()) return failure("--sim-key works only with --port sim");
    result.options.simKeyDown = value == QLatin1String("down");
    result.options.simKeyRandom = value == QLatin1String("random");
  }
  if (parser.isSet(stats)) {
    const QString value = parser.value(stats);
    if (value.isEmpty()) return failure("--stats needs a file name");
    result.options.statsFile = text(value);
  }
  if (parser.isSet(rigctld)) {
    const QString value = parser.value(rigctld);
    result.options.rigctld = rigctl::parseListenAddress(text(value));
    if (!result.options.rigctld) {
      return failure("bad value for --rigctld: '" + text(value) +
                     "' (use PORT, or ADDRESS:PORT such as 0.0.0.0:4532 or [::]:4532)");
    }
  }
  if (parser.isSet(noWindow)) {
    // Without the server nothing could reach the radio.
    if (!result.options.rigctld) return failure("--no-window works only with --rigctld");
    result.options.noWindow = true;
  }
  if (parser.isSet(monitor) && parser.isSet(noMonitor)) {
    return failure("--monitor and --no-monitor given together");
  }
  if (parser.isSet(monitor)) {
    // The monitor is a window beside the operator window.
    if (result.options.noWindow) return failure("--monitor does not go with --no-window");
    result.options.monitor = true;
  }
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
         "  --sim-key up|down|random  key line of the simulated transceiver at start\n"
         "                            (default up), or going up and down at random;\n"
         "                            only with --port sim\n"
         "  --rigctld [ADDRESS:]PORT  answer hamlib's rigctld protocol (\"NET rigctl\") on\n"
         "                            PORT of 127.0.0.1, or of ADDRESS (0.0.0.0, [::])\n"
         "  --no-window               run the radio and the server without a window;\n"
         "                            only with --rigctld\n"
         "  --monitor, --no-monitor   show or hide the link monitor at start (default:\n"
         "                            shown with sim, hidden with a device); Ctrl+M in\n"
         "                            the operator window shows it\n"
         "  --stats FILE              at the end, write the number of ticks, the longest\n"
         "                            gap between two, how late they came, and the\n"
         "                            simulated transceiver's words, framing errors and\n"
         "                            key-down to transmit delay to FILE\n"
         "  -h, --help                show this help and exit\n"
         "  --version                 show the version and exit\n";
}

std::string versionText() { return "zarrikon " ZARRIKON_VERSION; }

}  // namespace zarrikon
