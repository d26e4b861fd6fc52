/*
 * Checks `parseCommandLine`, `usageText`, `versionText` and `missingDisplay` from the outside, one
 * table of command lines per concern. Each case goes through `parse`, which builds the full
 * argument list, and then checks the chosen `CommandLine::Action` (`run`, `help`, `version` or
 * `error`) and the fields of `result.options`. Rejected lines must give a single-line error that
 * contains the offending option or value. Qt's own options must reach `qtArguments` unchanged, and
 * a run that needs a window is checked against a `DisplayEnvironment` that each case supplies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Options.h"

namespace zarrikon {
namespace {

using Action = CommandLine::Action;

// Puts "zarrikon" first as the program name and converts each test argument from UTF-8, so the
// case tables list only what follows the name: {"--port", "sim"} becomes ["zarrikon", "--port",
// "sim"].
CommandLine parse(const std::vector<const char*>& args) {
  QStringList list{QStringLiteral("zarrikon")};
  for (const char* arg : args) list << QString::fromUtf8(arg);
  return parseCommandLine(list);
}

// Quotes every argument and joins them with single spaces, so a trace still shows empty values and
// embedded spaces: {"--port", ""} gives "'--port' ''", and {"--trace=/tmp/a b.trace"} stays one
// quoted argument.
std::string joined(const std::vector<const char*>& args) {
  std::string text;
  for (const char* arg : args) text += std::string(text.empty() ? "" : " ") + "'" + arg + "'";
  return text;
}

// With no arguments the port is "sim", and `simulated()` must agree with that.
TEST(OptionsTest, NoArgumentsRunsTheSimulatorWithTheKeyUpAndNoTrace) {
  const CommandLine result = parse({});
  ASSERT_EQ(result.action, Action::run);
  EXPECT_EQ(result.options.port, "sim");
  EXPECT_TRUE(result.options.simulated());
  EXPECT_EQ(result.options.traceFile, "");
  EXPECT_FALSE(result.options.simKeyDown);
}

TEST(OptionsTest, AcceptedCommandLines) {
  struct Case {
    std::vector<const char*> args;
    std::string port;
    std::string trace;
    bool keyDown;
  };
  // These cases cover both "--opt value" and "--opt=value", an "=" value with a space in it, and
  // the options in any order. Options that are not given keep their defaults: port "sim", no
  // trace, key up.
  const Case cases[] = {
      {{"--port", "sim"}, "sim", "", false},
      {{"--port", "/dev/parport0"}, "/dev/parport0", "", false},
      {{"--port=/dev/parport1"}, "/dev/parport1", "", false},
      {{"--trace", "run.trace"}, "sim", "run.trace", false},
      {{"--trace=/tmp/a b.trace"}, "sim", "/tmp/a b.trace", false},
      {{"--sim-key", "down"}, "sim", "", true},
      {{"--sim-key", "up", "--port", "sim"}, "sim", "", false},
      {{"--port", "sim", "--sim-key", "down", "--trace", "t"}, "sim", "t", true},
      {{"--trace", "t", "--port", "/dev/parport2"}, "/dev/parport2", "t", false},
  };
  for (const Case& c : cases) {
    // Names the failing row in gtest output, since every row runs through the same assertions.
    SCOPED_TRACE(joined(c.args));
    const CommandLine result = parse(c.args);
    // The parser's error is streamed so that a wrongly rejected row shows why; ASSERT stops the
    // row before its options are read.
    ASSERT_EQ(result.action, Action::run) << result.error;
    EXPECT_EQ(result.options.port, c.port);
    // `simulated()` is checked against the port text itself, so it must be true exactly when the
    // port is "sim".
    EXPECT_EQ(result.options.simulated(), c.port == "sim");
    EXPECT_EQ(result.options.traceFile, c.trace);
    EXPECT_EQ(result.options.simKeyDown, c.keyDown);
  }
}

// "--help" wins over "--version" in either order, and over valid options given before it, but an
// unknown option still makes the result an error.
TEST(OptionsTest, HelpAndVersionWinOverEverythingButAnUnknownOption) {
  struct Case {
    std::vector<const char*> args;
    Action action;
  };
  const Case cases[] = {
      {{"--help"}, Action::help},
      {{"-h"}, Action::help},
      {{"--version"}, Action::version},
      {{"--version", "--help"}, Action::help},
      {{"--port", "/dev/parport0", "--sim-key", "down", "--help"}, Action::help},
      {{"--help", "--bogus"}, Action::error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(parse(c.args).action, c.action);
  }
}

TEST(OptionsTest, RejectedCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<const char*> args;
    std::string named;  // part of the one-line error
  };
  // Each row is rejected, and its error must name the culprit. That is the bad value when one was
  // given ("sim2", "DOWN", "/dev/../etc/passwd"). It is the option when the value is missing or
  // empty, when the option is repeated, or when a simulator key setting meets a real port. After
  // "--", "--port" is taken as a stray argument and rejected.
  const Case cases[] = {
      {{"--bogus"}, "bogus"},
      {{"-x"}, "x"},
      {{"--port"}, "--port"},
      {{"--trace"}, "--trace"},
      {{"--sim-key"}, "--sim-key"},
      {{"--port", "sim2"}, "sim2"},
      {{"--port", "SIM"}, "SIM"},
      {{"--port", "parport0"}, "parport0"},
      {{"--port", "dev/parport0"}, "dev/parport0"},
      {{"--port", "/dev/"}, "/dev/"},
      {{"--port", "/dev/../etc/passwd"}, "/dev/../etc/passwd"},
      {{"--port", ""}, "--port"},
      {{"--sim-key", "sideways"}, "sideways"},
      {{"--sim-key", "DOWN"}, "DOWN"},
      {{"--trace", ""}, "--trace"},
      {{"extra"}, "extra"},
      {{"--", "--port"}, "--port"},
      {{"--port", "/dev/parport0", "--sim-key", "up"}, "--sim-key"},
      {{"--sim-key", "down", "--port", "/dev/parport0"}, "--sim-key"},
      {{"--port", "sim", "--port", "/dev/parport0"}, "--port"},
      {{"--trace", "a", "--trace", "b"}, "--trace"},
      {{"--sim-key", "Random"}, "Random"},
      {{"--port", "/dev/parport0", "--sim-key", "random"}, "--sim-key"},
      {{"--stats", ""}, "--stats"},
      {{"--stats", "a", "--stats", "b"}, "--stats"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const CommandLine result = parse(c.args);
    // ASSERT, so a row that was accepted is not then searched for an error text it lacks.
    ASSERT_EQ(result.action, Action::error);
    EXPECT_NE(result.error.find(c.named), std::string::npos) << result.error;
    // Errors must stay on one line; a newline anywhere fails the row.
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
  }
}

// "--sim-key random" sets `simKeyRandom` and leaves `simKeyDown` false, and "--stats" names
// `statsFile`. Neither is set by default, and "down" does not set the random flag.
TEST(OptionsTest, SoakOptions) {
  const CommandLine plain = parse({});
  EXPECT_FALSE(plain.options.simKeyRandom);
  EXPECT_EQ(plain.options.statsFile, "");
  const CommandLine soak = parse({"--sim-key", "random", "--stats", "run.stats"});
  ASSERT_EQ(soak.action, Action::run) << soak.error;
  EXPECT_TRUE(soak.options.simKeyRandom);
  EXPECT_FALSE(soak.options.simKeyDown);
  EXPECT_EQ(soak.options.statsFile, "run.stats");
  const CommandLine down = parse({"--sim-key", "down"});
  EXPECT_FALSE(down.options.simKeyRandom);
}

TEST(OptionsTest, VersionAndUsageTexts) {
  EXPECT_EQ(versionText(), "zarrikon 0.76");
  const std::string usage = usageText();
  // `rfind` from position 0 can only match at the start, so this checks that the text begins with
  // "Usage: zarrikon".
  EXPECT_EQ(usage.rfind("Usage: zarrikon", 0), 0u);
  for (const char* option : {"--port", "--trace", "--sim-key", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // The usage text must end in a newline.
  EXPECT_EQ(usage.back(), '\n');
}

// `remember` is false unless the flag is given, still holds among the network options, and is a
// plain switch, so the "=" form is an error.
TEST(OptionsTest, RememberIsAskedForOnly) {
  EXPECT_FALSE(parse({}).options.remember);
  EXPECT_TRUE(parse({"--remember"}).options.remember);
  EXPECT_TRUE(parse({"--rigctld", "4532", "--no-window", "--remember"}).options.remember);
  // It takes no value.
  EXPECT_EQ(parse({"--remember=yes"}).action, Action::error);
  EXPECT_NE(usageText().find("--remember"), std::string::npos);
}

// `showMonitor()` is true by default with the simulator and false with a real port, and
// "--monitor" or "--no-monitor" overrides either. Repeating "--monitor" is accepted.
TEST(OptionsTest, TheMonitorShowsWithTheSimulatorUnlessAskedOtherwise) {
  struct Case {
    std::vector<const char*> args;
    bool shown;
  };
  const Case cases[] = {
      {{}, true},
      {{"--port", "/dev/parport0"}, false},
      {{"--no-monitor"}, false},
      {{"--monitor"}, true},
      {{"--port", "/dev/parport0", "--monitor"}, true},
      {{"--no-monitor", "--port", "/dev/parport0"}, false},
      {{"--monitor", "--monitor"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const CommandLine result = parse(c.args);
    ASSERT_EQ(result.action, Action::run) << result.error;
    EXPECT_EQ(result.options.showMonitor(), c.shown);
  }
  // Both switches on one line is an error naming "--no-monitor", whatever their order and whatever
  // options stand between them.
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--monitor", "--no-monitor"},
        std::vector<const char*>{"--no-monitor", "--port", "sim", "--monitor"}}) {
    SCOPED_TRACE(joined(args));
    const CommandLine result = parse(args);
    ASSERT_EQ(result.action, Action::error);
    EXPECT_NE(result.error.find("--no-monitor"), std::string::npos) << result.error;
  }
  EXPECT_EQ(parse({"--monitor=yes"}).action, Action::error);
  // The monitor is a window: not without one.
  const CommandLine headless = parse({"--rigctld", "4532", "--no-window", "--monitor"});
  // A monitor with "--no-window" is refused, and the error names "--no-window".
  ASSERT_EQ(headless.action, Action::error);
  EXPECT_NE(headless.error.find("--no-window"), std::string::npos) << headless.error;
  // Asking for no monitor without a window is consistent, so it runs.
  EXPECT_EQ(parse({"--rigctld", "4532", "--no-window", "--no-monitor"}).action, Action::run);
  const std::string usage = usageText();
  // The usage text must mention the monitor switches and the Ctrl+M key.
  for (const char* option : {"--monitor", "--no-monitor", "Ctrl+M"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

// With no "--flrig", `flrig` stays empty, and "--rigctld" alone does not set it.
TEST(OptionsTest, FlrigOption) {
  EXPECT_FALSE(parse({}).options.flrig.has_value());
  EXPECT_FALSE(parse({"--rigctld", "4532"}).options.flrig.has_value());
  struct Accepted {
    std::vector<const char*> args;
    std::string host;
    int port;
    bool noWindow;
    bool rigctld;
  };
  const Accepted accepted[] = {
      {{"--flrig", "12345"}, "127.0.0.1", 12345, false, false},
      {{"--flrig=12346", "--no-window"}, "127.0.0.1", 12346, true, false},
      {{"--no-window", "--flrig", "0.0.0.0:12345"}, "0.0.0.0", 12345, true, false},
      {{"--flrig", "[::]:12345", "--rigctld", "4532"}, "::", 12345, false, true},
  };
  for (const Accepted& c : accepted) {
    SCOPED_TRACE(joined(c.args));
    const CommandLine result = parse(c.args);
    ASSERT_EQ(result.action, Action::run) << result.error;
    ASSERT_TRUE(result.options.flrig.has_value());
    EXPECT_EQ(result.options.flrig->host, c.host);
    EXPECT_EQ(result.options.flrig->port, c.port);
    EXPECT_EQ(result.options.noWindow, c.noWindow);
    EXPECT_EQ(result.options.rigctld.has_value(), c.rigctld);
  }
  struct Rejected {
    std::vector<const char*> args;
    std::string named;
  };
  // "--no-window" alone is an error naming "--flrig", and the rigctld table expects "--rigctld"
  // for the same line. Port 0 is quoted in the error, host names are rejected, and a repeated
  // "--flrig" is refused.
  const Rejected rejected[] = {
      {{"--no-window"}, "--flrig"},
      {{"--flrig"}, "--flrig"},
      {{"--flrig", "0"}, "'0'"},
      {{"--flrig", "localhost:12345"}, "localhost:12345"},
      {{"--flrig", "12345", "--flrig", "12346"}, "--flrig"},
  };
  for (const Rejected& c : rejected) {
    SCOPED_TRACE(joined(c.args));
    const CommandLine result = parse(c.args);
    ASSERT_EQ(result.action, Action::error);
    EXPECT_NE(result.error.find(c.named), std::string::npos) << result.error;
  }
  // The usage text must spell the argument as "[ADDRESS:]PORT".
  EXPECT_NE(usageText().find("--flrig [ADDRESS:]PORT"), std::string::npos);
}

TEST(OptionsTest, NetworkControlOptions) {
  EXPECT_FALSE(parse({}).options.rigctld.has_value());
  EXPECT_FALSE(parse({}).options.noWindow);
  struct Accepted {
    std::vector<const char*> args;
    std::string host;
    int port;
    bool noWindow;
  };
  const Accepted accepted[] = {
      {{"--rigctld", "4532"}, "127.0.0.1", 4532, false},
      {{"--rigctld=4533", "--no-window"}, "127.0.0.1", 4533, true},
      {{"--no-window", "--rigctld", "0.0.0.0:4532"}, "0.0.0.0", 4532, true},
      {{"--rigctld", "[::]:4532", "--port", "/dev/parport0"}, "::", 4532, false},
  };
  for (const Accepted& c : accepted) {
    SCOPED_TRACE(joined(c.args));
    const CommandLine result = parse(c.args);
    ASSERT_EQ(result.action, Action::run) << result.error;
    ASSERT_TRUE(result.options.rigctld.has_value());
    EXPECT_EQ(result.options.rigctld->host, c.host);
    EXPECT_EQ(result.options.rigctld->port, c.port);
    EXPECT_EQ(result.options.noWindow, c.noWindow);
  }
  struct Rejected {
    std::vector<const char*> args;
    std::string named;
  };
  // 65536 and 0 are out of range. "::1:4532" is refused because an IPv6 host without brackets
  // cannot be split from its port. The allow-list rows expect the error to quote the bad entry, to
  // reject a prefix length past 32 for IPv4 or 128 for IPv6, and to reject an empty entry.
  const Rejected rejected[] = {
      {{"--no-window"}, "--rigctld"},
      {{"--rigctld"}, "--rigctld"},
      {{"--rigctld", "0"}, "'0'"},
      {{"--rigctld", "65536"}, "65536"},
      {{"--rigctld", "localhost:4532"}, "localhost:4532"},
      {{"--rigctld", "::1:4532"}, "::1:4532"},
      {{"--rigctld", "4532", "--rigctld", "4533"}, "--rigctld"},
      // Bad allow-lists name their entry.
      {{"--rigctld", "4532", "--rigctld-allow", "radio-pc"}, "'radio-pc' is not a numeric"},
      {{"--rigctld", "4532", "--rigctld-allow", "10.0.0.0/33"}, "'10.0.0.0/33'"},
      {{"--rigctld", "4532", "--rigctld-allow", "fd00::/129"}, "'fd00::/129'"},
      {{"--rigctld", "4532", "--rigctld-allow", "10.0.0.1,,10.0.0.2"}, "an empty entry"},
      {{"--rigctld", "4532", "--rigctld-allow", ""}, "an empty entry"},
      {{"--rigctld", "4532", "--rigctld-allow", "1.2.3.4", "--rigctld-allow", "5.6.7.8"},
       "--rigctld-allow given more than once"},
      {{"--rigctld", "4532", "--rigctld-allow"}, "--rigctld-allow"},
      {{"--flrig", "12345", "--allow", "radio-pc"}, "bad value for --allow: 'radio-pc'"},
      // One switch under two names: given under both, it is given twice.
      {{"--rigctld", "4532", "--allow", "1.2.3.4", "--rigctld-allow", "5.6.7.8"},
       "--allow given more than once"},
      // They act on the servers only.
      {{"--rigctld-allow", "10.0.0.1"}, "--rigctld-allow works only with --rigctld or --flrig"},
      {{"--rigctld-read-only"}, "--rigctld-read-only works only with --rigctld or --flrig"},
      {{"--allow", "10.0.0.1"}, "--allow works only with --rigctld or --flrig"},
      {{"--read-only"}, "--read-only works only with --rigctld or --flrig"},
  };
  for (const Rejected& c : rejected) {
    SCOPED_TRACE(joined(c.args));
    const CommandLine result = parse(c.args);
    ASSERT_EQ(result.action, Action::error);
    EXPECT_NE(result.error.find(c.named), std::string::npos) << result.error;
    // The same one-line rule as for the other rejected lines.
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
  }
  // Good allow-lists, and read-only.
  EXPECT_FALSE(parse({"--rigctld", "4532"}).options.allow.has_value());
  // Without "--read-only", a server is not read-only.
  EXPECT_FALSE(parse({"--rigctld", "4532"}).options.readOnly);
  // The accepted lists include a single address, mixed IPv4 and IPv6 prefixes, a space after a
  // comma, and the catch-all prefixes /0. Each is tried under both option names, once with the
  // rigctld server and once with flrig.
  for (const char* list :
       {"192.168.1.20", "192.168.1.0/24,fd00::/8", "10.0.0.1, 2001:db8::7", "0.0.0.0/0", "::/0"}) {
    // Under either name, with either server.
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"--rigctld", "0.0.0.0:4532", "--rigctld-allow", list,
                                   "--rigctld-read-only"},
          std::vector<const char*>{"--flrig", "0.0.0.0:12345", "--allow", list, "--read-only"}}) {
      const CommandLine result = parse(args);
      ASSERT_EQ(result.action, Action::run) << list << ": " << result.error;
      // Only presence is checked; the parsed content of `allow` is not compared here.
      EXPECT_TRUE(result.options.allow.has_value()) << list;
      EXPECT_TRUE(result.options.readOnly) << list;
    }
  }
  // The usage text must show both spellings of each option.
  const std::string usage = usageText();
  EXPECT_NE(usage.find("--rigctld-allow LIST"), std::string::npos);
  EXPECT_NE(usage.find("--allow LIST"), std::string::npos);
  EXPECT_NE(usage.find("--read-only"), std::string::npos);
  EXPECT_NE(usage.find("--rigctld-read-only"), std::string::npos);
  EXPECT_NE(usage.find("--rigctld"), std::string::npos);
  EXPECT_NE(usage.find("--no-window"), std::string::npos);
}

// Qt's own options go to Qt, value and all, as spelt and in their order;
// ours are read as before around them.
TEST(OptionsTest, QtOptionsGoToQtInEitherSpelling) {
  // `qt` is the exact list expected in `qtArguments`, and `trace` is where an option's value might
  // be mistaken for one of ours.
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> qt;
    std::string trace;
  };
  // This table covers one and two leading dashes, "=" values, and values containing ":" or "=".
  // When a value looks like an option, the option before it decides: "-qwindowtitle --trace" goes
  // whole to Qt, while "--trace -reverse" names a trace file "-reverse". The last row mixes our
  // options with Qt's and expects Qt's kept in their order.
  const Case cases[] = {
      {{"-style", "Fusion"}, {"-style", "Fusion"}, ""},
      {{"--style", "Fusion"}, {"--style", "Fusion"}, ""},
      {{"-style=Windows"}, {"-style=Windows"}, ""},
      {{"--style=Windows"}, {"--style=Windows"}, ""},
      {{"-stylesheet", "a.qss"}, {"-stylesheet", "a.qss"}, ""},
      {{"--stylesheet=a.qss"}, {"--stylesheet=a.qss"}, ""},
      {{"-platformtheme", "kde"}, {"-platformtheme", "kde"}, ""},
      {{"-platform", "offscreen:fontengine=freetype"},
       {"-platform", "offscreen:fontengine=freetype"},
       ""},
      {{"--platformpluginpath", "/opt/p"}, {"--platformpluginpath", "/opt/p"}, ""},
      {{"-plugin", "evdevtouch"}, {"-plugin", "evdevtouch"}, ""},
      {{"-qwindowgeometry", "300x200+10+20"}, {"-qwindowgeometry", "300x200+10+20"}, ""},
      {{"-geometry", "+0+0"}, {"-geometry", "+0+0"}, ""},
      {{"-qwindowtitle", "Rig 2"}, {"-qwindowtitle", "Rig 2"}, ""},
      {{"--qwindowicon", "rig.png"}, {"--qwindowicon", "rig.png"}, ""},
      {{"-reverse"}, {"-reverse"}, ""},
      {{"--reverse"}, {"--reverse"}, ""},
      {{"-session", "1234_5"}, {"-session", "1234_5"}, ""},
      {{"-display", ":1"}, {"-display", ":1"}, ""},
      {{"-widgetcount"}, {"-widgetcount"}, ""},
      {{"-qmljsdebugger=port:3768"}, {"-qmljsdebugger=port:3768"}, ""},
      {{"-qmljsdebugger", "port:3768"}, {"-qmljsdebugger", "port:3768"}, ""},
      {{"-title", "t", "-icon", "i", "-name", "n", "-visual", "TrueColor", "-nograb", "-dograb"},
       {"-title", "t", "-icon", "i", "-name", "n", "-visual", "TrueColor", "-nograb", "-dograb"},
       ""},
      // A value that looks like an option is still a value, Qt's or ours.
      {{"-qwindowtitle", "--trace"}, {"-qwindowtitle", "--trace"}, ""},
      {{"--trace", "-reverse"}, {}, "-reverse"},
      {{"--trace=-x", "-reverse", "--port", "sim", "-style", "Fusion"},
       {"-reverse", "-style", "Fusion"},
       "-x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const CommandLine result = parse(c.args);
    ASSERT_EQ(result.action, Action::run) << result.error;
    EXPECT_EQ(result.options.qtArguments, c.qt);
    EXPECT_EQ(result.options.traceFile, c.trace);
    // No row sets a real port, so "sim" here shows that Qt options never change our port.
    EXPECT_EQ(result.options.port, "sim");
  }
  EXPECT_TRUE(parse({}).options.qtArguments.empty());
  // The style can be set in any spelling; "-stylesheet" is a different option and does not count
  // as a style.
  EXPECT_TRUE(parse({"--style", "Fusion"}).options.qtStyle);
  EXPECT_TRUE(parse({"-style=Fusion"}).options.qtStyle);
  EXPECT_FALSE(parse({"-stylesheet", "s.qss"}).options.qtStyle);
  EXPECT_TRUE(parse({"-qwindowgeometry", "+0+0"}).options.qtWindowGeometry);
  // "-geometry" counts as window geometry, just as "-qwindowgeometry" does. The same value under
  // "-qwindowtitle" does not.
  EXPECT_TRUE(parse({"--geometry", "+0+0"}).options.qtWindowGeometry);
  EXPECT_FALSE(parse({"-qwindowtitle", "+0+0"}).options.qtWindowGeometry);
  // Qt options do not stop "--help" from winning.
  EXPECT_EQ(parse({"-style", "Fusion", "--help"}).action, Action::help);
}

TEST(OptionsTest, QtOptionsRejected) {
  struct Case {
    std::vector<const char*> args;
    std::string named;
  };
  // A Qt option without its value is our usage error, not passed on. "=" is accepted only where
  // the table says so. Near misses such as "-styles" and "---style" are unknown options, and the
  // "---style" error quotes "-style" as its name. A Qt option given together with "--no-window" is
  // refused.
  const Case cases[] = {
      // Without its value: a usage error, not Qt's silence.
      {{"-style"}, "-style needs a value"},
      {{"--platformtheme"}, "--platformtheme needs a value"},
      {{"--port", "sim", "-qwindowgeometry"}, "-qwindowgeometry"},
      // Only -style, -stylesheet and -qmljsdebugger take "=", as in Qt.
      {{"-platform=xcb"}, "platform=xcb"},
      {{"-reverse=yes"}, "reverse=yes"},
      // Near misses are not Qt's.
      {{"-styles", "x"}, "unknown option '-styles'"},
      {{"---style", "x"}, "'-style'"},
      // No window for them to act on.
      {{"--rigctld", "4532", "--no-window", "-style", "Fusion"},
       "-style does not go with --no-window"},
      {{"-reverse", "--rigctld", "4532", "--no-window"}, "-reverse does not go with --no-window"},
      // After "--", nothing is an option.
      {{"--", "-reverse"}, "-reverse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const CommandLine result = parse(c.args);
    ASSERT_EQ(result.action, Action::error);
    EXPECT_NE(result.error.find(c.named), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
  }
  // The QML debugger is the core's, with or without a window.
  const CommandLine headless =
      parse({"--rigctld", "4532", "--no-window", "-qmljsdebugger=port:3768"});
  ASSERT_EQ(headless.action, Action::run) << headless.error;
  // "-qmljsdebugger" is exempt from the "--no-window" rule and still reaches Qt.
  EXPECT_EQ(headless.options.qtArguments, std::vector<std::string>{"-qmljsdebugger=port:3768"});
}

// Windows wanted and nowhere named for them: one line and no start, before
// Qt aborts. Each row: the command line, then DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM set or not, then whether the run is refused.
TEST(OptionsTest, NoDisplayRefusedBeforeQtAborts) {
  // The environment is passed to `missingDisplay` directly, so no case depends on the real
  // DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
  struct Case {
    std::vector<const char*> args;
    DisplayEnvironment environment;
    bool refused;
  };
  // With all three variables unset, any run that shows a window is refused. This includes the
  // default run, a network server without "--no-window", and one given a Qt style. Any one
  // variable being set is enough to allow the run. So are "-platform" or "--platform" and
  // "-display" on the command line, and so is "--no-window".
  const Case cases[] = {
      {{}, {false, false, false}, true},
      {{"--port", "sim", "--monitor"}, {false, false, false}, true},
      {{"--rigctld", "4532"}, {false, false, false}, true},
      {{"-style", "Fusion"}, {false, false, false}, true},
      {{}, {true, false, false}, false},
      {{}, {false, true, false}, false},
      {{}, {false, false, true}, false},
      {{}, {true, true, true}, false},
      {{"-platform", "offscreen"}, {false, false, false}, false},
      {{"--platform", "xcb"}, {false, false, false}, false},
      {{"-display", ":1"}, {false, false, false}, false},
      {{"--rigctld", "4532", "--no-window"}, {false, false, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args) + " DISPLAY " + (c.environment.display ? "set" : "unset") +
                 " WAYLAND_DISPLAY " + (c.environment.waylandDisplay ? "set" : "unset") +
                 " QT_QPA_PLATFORM " + (c.environment.qpaPlatform ? "set" : "unset"));
    const CommandLine result = parse(c.args);
    // Every row parses cleanly; refusing the run is up to `missingDisplay` alone.
    ASSERT_EQ(result.action, Action::run) << result.error;
    // The result is empty when the run may go ahead, or holds the one-line message when it may
    // not.
    const auto missing = missingDisplay(result.options, c.environment);
    ASSERT_EQ(missing.has_value(), c.refused);
    if (missing) {
      EXPECT_EQ(*missing,
                "no display: set DISPLAY or WAYLAND_DISPLAY, or use --rigctld PORT --no-window");
    }
  }
}

}  // namespace
}  // namespace zarrikon
