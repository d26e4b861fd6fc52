/*
 * Turns the program's arguments into checked Options without touching a display, a file or the
 * port. parseCommandLine first moves Qt's own options out into Options::qtArguments, then parses
 * what is left with QCommandLineParser and the OurOptions set. It refuses positional arguments and
 * repeated options, then runs readRadio, readFiles and readFrontEnds in that order, stopping at
 * the first message. The order matters: --lines and --sim-key read the port set just before them,
 * and --no-window checks the window option that the Qt pass recorded. Beside it are the display
 * check, the --remember port key and the help and version texts.
 */
#include "Options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <optional>
#include <string>

#include "ArgumentBytes.h"
#include "port/HardwarePort.h"

namespace zarrikon {

namespace {

// Back to the bytes given: a path is opened as named, UTF-8 or not.
std::string text(const QString& s) { return argumentBytes(s); }

// A device path: under /dev/, naming something, and not climbing out of /dev
// with "..", since the program opens it and issues ioctls on it.
bool isDevicePath(const QString& value) {
  // "/dev/" alone is five characters and names nothing, so at least one more character is needed.
  if (!value.startsWith(QLatin1String("/dev/")) || value.size() <= 5) return false;
  const QStringList parts = value.split(QLatin1Char('/'));
  // Only a whole ".." segment is refused: "/dev/../etc/x" splits into "", "dev", "..", "etc", "x"
  // and fails, while "/dev/a..b" passes.
  return !parts.contains(QLatin1String(".."));
}

// The options stay at their defaults; only the action and the message count.
CommandLine failure(std::string message) {
  CommandLine result;
  result.action = CommandLine::Action::error;
  result.error = std::move(message);
  return result;
}

// The options Qt itself takes from the command line of any Qt program (the
// core, GUI and widgets applications and the X11 platform plugin), as it
// reads them: one or two dashes, the value in the next argument, or after
// '=' where Qt accepts that.
struct QtOption {
  // Matched exactly, after one or two dashes.
  const char* name;
  // The option has a value, either in the next argument or after '='.
  bool takesValue;
  // Whether "-name=value" in one argument is accepted; when false, "-platform=xcb" matches no
  // entry and is refused as an unknown single-dashed word.
  bool equalsForm;
  // Acts on windows: the last such option typed is recorded so that --no-window can refuse it.
  bool needsWindow;
};
// Searched in order, first match wins; since names compare whole, "platform" does not catch
// "platformtheme".
constexpr QtOption qtOptions[] = {
    {"style", true, true, true},
    {"stylesheet", true, true, true},
    {"widgetcount", false, false, true},
    {"reverse", false, false, true},
    {"qmljsdebugger", true, true, false},
    {"platform", true, false, true},
    {"platformpluginpath", true, false, true},
    {"platformtheme", true, false, true},
    {"plugin", true, false, true},
    {"qwindowgeometry", true, false, true},
    {"qwindowicon", true, false, true},
    {"qwindowtitle", true, false, true},
    {"session", true, false, true},
    {"testability", false, false, true},
    {"display", true, false, true},
    {"geometry", true, false, true},
    {"title", true, false, true},
    {"icon", true, false, true},
    {"name", true, false, true},
    {"visual", true, false, true},
    {"nograb", false, false, true},
    {"dograb", false, false, true},
};

// Ours that take their value from the next argument, which may then start
// with a dash: "--trace -reverse" writes the trace to "-reverse".
bool takesNextArgument(const QString& argument) {
  // Only our options that take a value are listed, both spellings of the allow-list among them; a
  // switch such as --no-window has no value to skip.
  static const QStringList ours{
      QStringLiteral("--port"),          QStringLiteral("--trace"), QStringLiteral("--sim-key"),
      QStringLiteral("--rigctld"),       QStringLiteral("--stats"), QStringLiteral("--lines"),
      QStringLiteral("--rigctld-allow"), QStringLiteral("--flrig"), QStringLiteral("--allow")};
  // Only the separate form matches: "--trace=x" is left to the Qt lookup, which finds nothing and
  // keeps it as ours.
  return ours.contains(argument);
}

// The Qt option `argument` names, and whether it carries its value after '='.
const QtOption* qtOptionOf(const QString& argument, bool& withEquals) {
  // A lone "-" or a word without a dash is never a Qt option.
  if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2) return nullptr;
  // "--style=Fusion" gives "style=Fusion", which matches the "style" entry through its '=' form
  // with withEquals set.
  const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
  for (const QtOption& option : qtOptions) {
    const QLatin1String optionName(option.name);
    if (name == optionName) {
      withEquals = false;
      return &option;
    }
    if (option.equalsForm && name.startsWith(optionName + QLatin1Char('='))) {
      withEquals = true;
      return &option;
    }
  }
  return nullptr;
}

// Moves Qt's options, with their values, from `arguments` into
// `options.qtArguments`; ours stay. Fails on a Qt option without its value.
std::optional<std::string> takeQtOptions(QStringList& arguments, Options& options) {
  // Rebuilt from the program's name onward, so the parser gets argument 0 where it expects it.
  QStringList ours = arguments.mid(0, 1);  // the program's name
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    // The "--" itself goes along too, so whatever follows it reaches the parser as positional
    // arguments and is refused there as unexpected.
    if (argument == QLatin1String("--")) {
      // After it, nothing is an option.
      ours << arguments.mid(i);
      break;
    }
    // Checked before the Qt lookup so that a value which looks like a Qt option stays with ours;
    // if it is the last argument, mid gives it alone and the parser sees it without a value.
    if (takesNextArgument(argument)) {
      ours << arguments.mid(i, 2);
      ++i;
      continue;
    }
    bool withEquals = false;
    const QtOption* option = qtOptionOf(argument, withEquals);
    if (option == nullptr) {
      // Ours are "-h" and double-dashed: a longer single-dashed word would
      // otherwise read as a row of unknown one-letter options.
      if (argument.size() > 2 && argument.startsWith(QLatin1Char('-')) &&
          !argument.startsWith(QLatin1String("--"))) {
        // For example "-foo" stops here with "unknown option '-foo'", while "-h" (two characters)
        // and "--foo" go on to the parser.
        return "unknown option '" + text(argument) + "'";
      }
      ours << argument;
      continue;
    }
    options.qtArguments.push_back(text(argument));
    // A value after '=' is already inside the argument; otherwise the next argument is taken
    // whatever it looks like.
    if (option->takesValue && !withEquals) {
      // E.g. a final "-style" returns "-style needs a value".
      if (i + 1 == arguments.size()) return text(argument) + " needs a value";
      options.qtArguments.push_back(text(arguments.at(++i)));
    }
    const std::string name = option->name;
    // The flags only ever turn on, so an option's position among the others does not matter.
    options.qtStyle = options.qtStyle || name == "style";
    options.qtWindowGeometry =
        options.qtWindowGeometry || name == "qwindowgeometry" || name == "geometry";
    // Overwritten each time, so the last window option typed is the one named in the --no-window
    // message; -qmljsdebugger never sets it.
    if (option->needsWindow) options.qtWindowOption = text(argument);
    options.qtPlatformOrDisplay =
        options.qtPlatformOrDisplay || name == "platform" || name == "display";
  }
  // Qt's options are gone from the list the parser will see.
  arguments = ours;
  return std::nullopt;
}

// Our own options, parsed by Qt's command-line parser.
struct OurOptions {
  // No descriptions are given to any option here, since usageText writes the help by hand.
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QString()};
  QCommandLineOption version{QStringLiteral("version"), QString()};
  // A value name makes QCommandLineParser expect a value for the option; options without one are
  // switches.
  QCommandLineOption port{QStringLiteral("port"), QString(), QStringLiteral("port")};
  QCommandLineOption lines{QStringLiteral("lines"), QString(), QStringLiteral("map")};
  QCommandLineOption trace{QStringLiteral("trace"), QString(), QStringLiteral("file")};
  QCommandLineOption simKey{QStringLiteral("sim-key"), QString(), QStringLiteral("state")};
  QCommandLineOption rigctld{QStringLiteral("rigctld"), QString(), QStringLiteral("address")};
  QCommandLineOption flrig{QStringLiteral("flrig"), QString(), QStringLiteral("address")};
  // One allow-list and one read-only switch for every port; the rigctld-
  // names are their older names, from when rigctld was the only port.
  QCommandLineOption allow{{QStringLiteral("allow"), QStringLiteral("rigctld-allow")},
                           QString(),
                           QStringLiteral("list")};
  QCommandLineOption readOnly{{QStringLiteral("read-only"), QStringLiteral("rigctld-read-only")},
                              QString()};
  // This and the options below are switches; their repeats are not checked, since giving one twice
  // changes nothing.
  QCommandLineOption noWindow{QStringLiteral("no-window"), QString()};
  QCommandLineOption stats{QStringLiteral("stats"), QString(), QStringLiteral("file")};
  QCommandLineOption monitor{QStringLiteral("monitor"), QString()};
  QCommandLineOption noMonitor{QStringLiteral("no-monitor"), QString()};
  QCommandLineOption remember{QStringLiteral("remember"), QString()};
};

// The transceiver and its simulated key.
// An option as the user typed it, of its names ("--rigctld-allow" or
// "--allow").
std::string typedName(const QCommandLineParser& parser, const QCommandLineOption& option) {
  // The parser's names are those found on the command line, so the first one that belongs to
  // `option` is the spelling typed, e.g. "--rigctld-allow".
  for (const QString& name : parser.optionNames()) {
    if (option.names().contains(name)) return "--" + name.toStdString();
  }
  // Falls back to the option's first name when none of its names was found.
  return "--" + option.names().constFirst().toStdString();
}

std::optional<std::string> readRadio(const QCommandLineParser& parser, const OurOptions& o,
                                     Options& options) {
  if (parser.isSet(o.port)) {
    const QString value = parser.value(o.port);
    // "ftdi" alone or "ftdi:" followed by at least one character; "ftdi:" with nothing after it is
    // refused.
    const bool ftdi = value == QLatin1String("ftdi") ||
                      (value.startsWith(QLatin1String("ftdi:")) && value.size() > 5);
    if (value != QLatin1String("sim") && !ftdi && !isDevicePath(value)) {
      return "bad value for --port: '" + text(value) +
             "' (use sim, a parallel port such as /dev/parport0, a GPIO chip such as "
             "/dev/gpiochip0, or ftdi[:SERIAL])";
    }
    // Kept as the bytes given, since the path is opened as named.
    options.port = text(value);
  }
  if (parser.isSet(o.lines)) {
    // Reads the port set just above, or the default when --port was not given, so --lines needs
    // --port earlier in this function.
    const PortKind kind = portKind(options.port);
    if (kind != PortKind::gpio && kind != PortKind::ftdi) {
      return "--lines works only with a GPIO chip (--port /dev/gpiochipN) or --port ftdi";
    }
    if (auto wrong = pins::parseChoice(text(parser.value(o.lines)), options.lines)) {
      return "bad value for --lines: " + *wrong;
    }
    // A chip's line count is known only once it is open; an adapter's is not.
    pins::Lines lines{};
    const bool onFtdi = kind == PortKind::ftdi;
    // Only a check here: the resolved lines are thrown away, and portKey resolves them again from
    // the same choice.
    if (auto wrong = pins::resolve(options.lines, onFtdi ? pins::ftdiDefault : pins::gpioDefault,
                                   onFtdi ? pins::ftdiLineCount : 0, lines)) {
      return "bad value for --lines: " + *wrong;
    }
  }
  if (parser.isSet(o.simKey)) {
    const QString value = parser.value(o.simKey);
    // The value is checked before the port, so a bad value is reported even without --port sim.
    if (value != QLatin1String("up") && value != QLatin1String("down") &&
        value != QLatin1String("random")) {
      return "bad value for --sim-key: '" + text(value) + "' (use up, down or random)";
    }
    // A real transceiver's key line is the operator's, not ours to set.
    if (!options.simulated()) return "--sim-key works only with --port sim";
    // "up" leaves both flags false, the key up and steady.
    options.simKeyDown = value == QLatin1String("down");
    options.simKeyRandom = value == QLatin1String("random");
  }
  return std::nullopt;
}

// The files the run writes.
std::optional<std::string> readFiles(const QCommandLineParser& parser, const OurOptions& o,
                                     Options& options) {
  if (parser.isSet(o.trace)) {
    const QString value = parser.value(o.trace);
    // Reached with "--trace=", whose value is empty.
    if (value.isEmpty()) return "--trace needs a file name";
    options.traceFile = text(value);
  }
  if (parser.isSet(o.stats)) {
    const QString value = parser.value(o.stats);
    if (value.isEmpty()) return "--stats needs a file name";
    options.statsFile = text(value);
  }
  return std::nullopt;
}

// The rigctld server, and the windows or none.
std::optional<std::string> readFrontEnds(const QCommandLineParser& parser, const OurOptions& o,
                                         Options& options) {
  // Both addresses are read first, since the allow-list, read-only and --no-window checks below
  // ask whether either server was requested.
  if (parser.isSet(o.rigctld)) {
    const QString value = parser.value(o.rigctld);
    options.rigctld = rigctl::parseListenAddress(text(value));
    if (!options.rigctld) {
      return "bad value for --rigctld: '" + text(value) +
             "' (use PORT, or ADDRESS:PORT such as 0.0.0.0:4532 or [::]:4532)";
    }
  }
  if (parser.isSet(o.flrig)) {
    const QString value = parser.value(o.flrig);
    options.flrig = rigctl::parseListenAddress(text(value));
    if (!options.flrig) {
      return "bad value for --flrig: '" + text(value) +
             "' (use PORT, or ADDRESS:PORT such as 0.0.0.0:12345 or [::]:12345)";
    }
  }
  if (parser.isSet(o.allow)) {
    const std::string name = typedName(parser, o.allow);
    // Reports the option under the name typed, new or old.
    if (!options.rigctld && !options.flrig) return name + " works only with --rigctld or --flrig";
    const QString value = parser.value(o.allow);
    std::string why;
    options.allow = rigctl::AllowList::parse(text(value), why);
    if (!options.allow) {
      // The parser's own reason comes before the example list.
      return "bad value for " + name + ": '" + text(value) + "': " + why +
             " (use addresses and networks such as 192.168.1.20,192.168.1.0/24,fd00::/8)";
    }
  }
  if (parser.isSet(o.readOnly)) {
    if (!options.rigctld && !options.flrig) {
      return typedName(parser, o.readOnly) + " works only with --rigctld or --flrig";
    }
    options.readOnly = true;
  }
  // Read before --monitor, whose check depends on noWindow.
  if (parser.isSet(o.noWindow)) {
    // Without a server nothing could reach the radio.
    if (!options.rigctld && !options.flrig) {
      return "--no-window works only with --rigctld or --flrig";
    }
    // Qt's window options have no window to act on.
    if (!options.qtWindowOption.empty()) {
      // E.g. "-reverse does not go with --no-window", using the spelling recorded by the Qt pass.
      return options.qtWindowOption + " does not go with --no-window";
    }
    options.noWindow = true;
  }
  if (parser.isSet(o.monitor) && parser.isSet(o.noMonitor)) {
    return "--monitor and --no-monitor given together";
  }
  if (parser.isSet(o.monitor)) {
    // The monitor is a window beside the operator window.
    if (options.noWindow) return "--monitor does not go with --no-window";
    options.monitor = true;
  }
  // Neither switch leaves monitor unset, and Options::showMonitor then picks it by port kind.
  if (parser.isSet(o.noMonitor)) options.monitor = false;
  options.remember = parser.isSet(o.remember);
  return std::nullopt;
}

}  // namespace

// Returns the first problem found, with the checks running in the order below, so with several
// mistakes only the first is reported.
CommandLine parseCommandLine(const QStringList& arguments) {
  CommandLine result;
  QStringList ours = arguments;
  if (auto error = takeQtOptions(ours, result.options)) return failure(*error);

  QCommandLineParser parser;
  const OurOptions o;
  parser.addOptions({o.help, o.version, o.port, o.lines, o.trace, o.simKey, o.rigctld, o.allow,
                     o.readOnly, o.flrig, o.noWindow, o.stats, o.monitor, o.noMonitor, o.remember});
  // Parse errors and stray arguments are reported ahead of --help, so "zarrikon --help extra" is
  // an error.
  if (!parser.parse(ours)) return failure(text(parser.errorText()));
  if (!parser.positionalArguments().isEmpty()) {
    return failure("unexpected argument '" + text(parser.positionalArguments().constFirst()) + "'");
  }
  // Help and version are answered before the repeat check and the value checks, so "--help --port
  // bad" still shows the help.
  if (parser.isSet(o.help)) return {CommandLine::Action::help, {}, {}};
  if (parser.isSet(o.version)) return {CommandLine::Action::version, {}, {}};

  // An option given twice is more likely a slip than a wish for the last one.
  for (const QCommandLineOption* option :
       {&o.port, &o.lines, &o.trace, &o.simKey, &o.rigctld, &o.allow, &o.flrig, &o.stats}) {
    // Both spellings of the allow-list count as one option here, so "--allow a --rigctld-allow b"
    // is refused as given twice.
    if (parser.values(*option).size() > 1) {
      return failure(typedName(parser, *option) + " given more than once");
    }
  }
  for (const auto read : {readRadio, readFiles, readFrontEnds}) {
    // The first group to fail ends the parse, and its partly filled options are dropped with
    // result.
    if (auto error = read(parser, o, result.options)) return failure(*error);
  }
  return result;
}

DisplayEnvironment displayEnvironment() {
  // A variable that is set but empty counts as not set.
  return {!qEnvironmentVariableIsEmpty("DISPLAY"), !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"),
          !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")};
}

std::optional<std::string> missingDisplay(const Options& options,
                                          const DisplayEnvironment& environment) {
  // Any one of these is enough: no windows are asked for, the user named a platform or display, or
  // the environment names one.
  if (options.noWindow || options.qtPlatformOrDisplay || environment.display ||
      environment.waylandDisplay || environment.qpaPlatform) {
    return std::nullopt;
  }
  return "no display: set DISPLAY or WAYLAND_DISPLAY, or use --rigctld PORT --no-window";
}

// For "sim", a parallel port or anything other than a GPIO chip or FTDI adapter, the key is the
// port string alone.
std::string portKey(const Options& options) {
  const PortKind kind = portKind(options.port);
  if (kind != PortKind::gpio && kind != PortKind::ftdi) return options.port;
  pins::Lines lines{};
  const bool onFtdi = kind == PortKind::ftdi;
  // resolve hands back a message on failure, so a truthy result means the lines could not be
  // resolved.
  if (pins::resolve(options.lines, onFtdi ? pins::ftdiDefault : pins::gpioDefault,
                    onFtdi ? pins::ftdiLineCount : 0, lines)) {
    return options.port;  // refused by the command line's check already
  }
  std::string key = options.port;
  // Port, one space, then name=line pairs joined by commas in pins::signalNames order, so the same
  // device with other lines gives another key.
  for (std::size_t signal = 0; signal < pins::signalCount; ++signal) {
    key += (signal == 0 ? " " : ",");
    key += pins::signalNames[signal];
    key += "=" + std::to_string(lines[signal]);
  }
  return key;
}

// Written by hand: an option added to OurOptions or qtOptions appears here only if it is also
// added to this text.
std::string usageText() {
  return "Usage: zarrikon [options]\n"
         "Tunes a CW/RTTY transceiver through a parallel port, GPIO lines or an FTDI\n"
         "USB adapter.\n"
         "\n"
         "Options:\n"
         "  --port sim|/dev/parportN|/dev/gpiochipN|ftdi[:SERIAL]\n"
         "                            the transceiver: sim, the built-in simulated one\n"
         "                            (default), a parallel port device (ppdev), a GPIO\n"
         "                            chip (Raspberry Pi), or an FTDI USB adapter in\n"
         "                            bit-bang mode (the first found, or by serial number)\n"
         "  --lines frame=N,data=N,clock=N,mode=N,key=N\n"
         "                            the lines of a GPIO chip or FTDI adapter (D0-D7)\n"
         "                            that carry each signal; defaults: GPIO frame=17,\n"
         "                            data=27,clock=22,mode=23,key=24 (BCM), FTDI\n"
         "                            frame=0,data=2,clock=3,mode=1,key=6\n"
         "  --trace FILE              write every port access to FILE, one line each:\n"
         "                            \"R <address> <value>\" or \"W <address> <value>\";\n"
         "                            a FILE ending in .vcd gets the pins' levels as a\n"
         "                            Value Change Dump (sigrok, PulseView)\n"
         "  --sim-key up|down|random  key line of the simulated transceiver at start\n"
         "                            (default up), or going up and down at random;\n"
         "                            only with --port sim\n"
         "  --rigctld [ADDRESS:]PORT  answer hamlib's rigctld protocol (\"NET rigctl\") on\n"
         "                            PORT of 127.0.0.1, or of ADDRESS (0.0.0.0, [::])\n"
         "  --allow LIST              only these hosts may connect to any port, besides\n"
         "                            this computer: IPv4 and IPv6 addresses and\n"
         "                            networks, separated by commas\n"
         "                            (192.168.1.20,192.168.1.0/24,fd00::/8)\n"
         "  --read-only               clients on any port may read the radio, not\n"
         "                            change it\n"
         "  --rigctld-allow LIST      the older name of --allow\n"
         "  --rigctld-read-only       the older name of --read-only\n"
         "  --flrig [ADDRESS:]PORT    answer flrig's XML-RPC (fldigi, WSJT-X \"FLRig\",\n"
         "                            hamlib model 4) on PORT (flrig's is 12345) of\n"
         "                            127.0.0.1, or of ADDRESS (0.0.0.0, [::])\n"
         "  --no-window               run the radio and the servers without a window;\n"
         "                            only with --rigctld or --flrig\n"
         "  --monitor, --no-monitor   show or hide the link monitor at start (default:\n"
         "                            shown with sim, hidden with a device); Ctrl+M in\n"
         "                            the operator window shows it\n"
         "  --remember                start where the last --remember run ended: band,\n"
         "                            mode, frequencies, calibration, tuning step, band\n"
         "                            stacks and windows, kept in\n"
         "                            $XDG_CONFIG_HOME/zarrikon/\n"
         "  --stats FILE              at the end, write the number of ticks, the longest\n"
         "                            gap between two, how late they came, and the\n"
         "                            simulated transceiver's words, framing errors and\n"
         "                            key-down to transmit delay to FILE\n"
         "  -h, --help                show this help and exit\n"
         "  --version                 show the version and exit\n"
         "\n"
         "Qt's own options, as in any Qt program, with one dash or two; none\n"
         "goes with --no-window but -qmljsdebugger:\n"
         "  -style STYLE, -style=STYLE\n"
         "                            the widget style (default Fusion)\n"
         "  -stylesheet FILE, -stylesheet=FILE\n"
         "                            a Qt style sheet for every window\n"
         "  -platform NAME[:OPTIONS]  the window system's plugin: xcb, wayland, ...\n"
         "  -platformpluginpath DIR   where to look for that plugin\n"
         "  -platformtheme NAME       the desktop's theme plugin (gtk3, kde, ...)\n"
         "  -plugin NAME              load a further plugin (evdevtouch, tuiotouch, ...)\n"
         "  -qwindowgeometry GEOMETRY, -geometry GEOMETRY\n"
         "                            the operator window's size and place, as in\n"
         "                            X11's WIDTHxHEIGHT+X+Y; it then stays there\n"
         "  -qwindowtitle TITLE       the operator window's title\n"
         "  -qwindowicon FILE         the windows' icon\n"
         "  -reverse                  lay the windows out right to left\n"
         "  -session ID               rejoin the desktop session ID\n"
         "  -display DISPLAY          the X display to use instead of $DISPLAY\n"
         "  -widgetcount              at the end, print how many widgets were left\n"
         "  -qmljsdebugger=PORT       Qt's QML debugger (no QML here: no effect)\n"
         "Qt's X11 plugin also reads -title, -icon, -name, -visual, -nograb and\n"
         "-dograb, and Qt -testability; see Qt's QApplication documentation.\n";
}

// ZARRIKON_VERSION is joined to the literal at compile time, so it must expand to a string
// literal.
std::string versionText() { return "zarrikon " ZARRIKON_VERSION; }

}  // namespace zarrikon
