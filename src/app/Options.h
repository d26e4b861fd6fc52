#pragma once

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "net/AllowList.h"
#include "net/ListenAddress.h"
#include "port/PinLines.h"

namespace zarrikon {

// Exit codes of the program.
inline constexpr int exitOk = 0;
inline constexpr int exitFailure = 1;  // no display, trace, port or listen port cannot be had,
                                       // or the trace was cut short
inline constexpr int exitUsage = 2;    // bad command line

// What the command line asks for, once it has been checked.
struct Options {
  // "sim" for the built-in simulated transceiver, a device path under /dev/
  // (a GPIO chip /dev/gpiochipN, else a ppdev parallel port), or "ftdi" or
  // "ftdi:SERIAL" for an FTDI adapter.
  std::string port = "sim";
  // The lines --lines chose on a GPIO chip or an FTDI adapter.
  pins::Choice lines;
  // Every port access goes to this file when it is not empty.
  std::string traceFile;
  // The simulated key line at start: true holds the key down (transmit).
  bool simKeyDown = false;
  // The simulated key goes up and down at random, as an operator's would.
  bool simKeyRandom = false;
  // The run's figures go to this file at its end when it is not empty.
  std::string statsFile;
  // Where the rigctld server listens; no server when empty.
  std::optional<rigctl::ListenAddress> rigctld;
  // Where the flrig XML-RPC server listens; no server when empty.
  std::optional<rigctl::ListenAddress> flrig;
  // The radio, the tick and the servers without a window (needs a server).
  // --allow (--rigctld-allow): who else may connect to any port; without
  // it, every host that can reach the address.
  std::optional<rigctl::AllowList> allow;
  // --read-only (--rigctld-read-only): clients of every port may read the
  // radio and change nothing.
  bool readOnly = false;
  // The radio, the tick and the server without a window (needs rigctld).
  bool noWindow = false;
  // --monitor or --no-monitor; unset, the link monitor shows with the
  // simulated transceiver and not with a device.
  std::optional<bool> monitor;
  // Start where the last --remember run ended, and keep this run's end for
  // the next; without it nothing is read or written.
  bool remember = false;
  // Qt's own options (-style Fusion, --reverse, ...), each value after its
  // option, as given: for the QApplication, which acts on them.
  std::vector<std::string> qtArguments;
  // -style given: it is the user's, not our default.
  bool qtStyle = false;
  // -qwindowgeometry (or -geometry) given: the operator window goes there
  // and stays there.
  bool qtWindowGeometry = false;
  // The last of Qt's options given that acts on windows, as spelt; empty
  // when none was.
  std::string qtWindowOption;
  // -platform or -display given: the user named where the windows go.
  bool qtPlatformOrDisplay = false;

  bool simulated() const { return port == "sim"; }
  bool showMonitor() const { return monitor.value_or(simulated()); }
};

struct CommandLine {
  enum class Action { run, help, version, error };
  Action action = Action::run;
  Options options;
  // One line telling what is wrong, for Action::error.
  std::string error;
};

// Checks the arguments, program name first, without touching a display, a
// file or the port, so that every mistake is reported before anything starts.
// Make each argument with argumentFromBytes() (ArgumentBytes.h): the paths
// in Options are then the bytes given.
CommandLine parseCommandLine(const QStringList& arguments);

// What the environment says of a display, each true when the variable is
// set and not empty.
struct DisplayEnvironment {
  bool display = false;         // DISPLAY
  bool waylandDisplay = false;  // WAYLAND_DISPLAY
  bool qpaPlatform = false;     // QT_QPA_PLATFORM
};
DisplayEnvironment displayEnvironment();

// One line telling that the windows have nowhere to go, or nothing: Qt
// would otherwise abort the program with a page about reinstalling it.
std::optional<std::string> missingDisplay(const Options& options,
                                          const DisplayEnvironment& environment);

// The second line under a command-line error.
inline constexpr const char* tryHelpLine = "Try 'zarrikon --help'.";
// The port as --remember keys what belongs to it (calibration, the
// monitor): "sim", the device path, or "ftdi[:SERIAL]"; for a GPIO chip and
// an FTDI adapter followed by the lines in use, as --lines spells them, since
// other lines are another transceiver.
std::string portKey(const Options& options);

// The help text, ending with a newline.
std::string usageText();

// "zarrikon <major>.<minor>".
std::string versionText();

}  // namespace zarrikon
