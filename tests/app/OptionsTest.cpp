#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Options.h"

namespace zarrikon {
namespace {

using Action = CommandLine::Action;

CommandLine parse(const std::vector<const char*>& args) {
  QStringList list{QStringLiteral("zarrikon")};
  for (const char* arg : args) list << QString::fromUtf8(arg);
  return parseCommandLine(list);
}

std::string joined(const std::vector<const char*>& args) {
  std::string text;
  for (const char* arg : args) text += std::string(text.empty() ? "" : " ") + "'" + arg + "'";
  return text;
}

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
    SCOPED_TRACE(joined(c.args));
    const CommandLine result = parse(c.args);
    ASSERT_EQ(result.action, Action::run) << result.error;
    EXPECT_EQ(result.options.port, c.port);
    EXPECT_EQ(result.options.simulated(), c.port == "sim");
    EXPECT_EQ(result.options.traceFile, c.trace);
    EXPECT_EQ(result.options.simKeyDown, c.keyDown);
  }
}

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const CommandLine result = parse(c.args);
    ASSERT_EQ(result.action, Action::error);
    EXPECT_NE(result.error.find(c.named), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
  }
}

TEST(OptionsTest, VersionAndUsageTexts) {
  EXPECT_EQ(versionText(), "zarrikon 0.76");
  const std::string usage = usageText();
  EXPECT_EQ(usage.rfind("Usage: zarrikon", 0), 0u);
  for (const char* option : {"--port", "--trace", "--sim-key", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(usage.back(), '\n');
}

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
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--monitor", "--no-monitor"},
        std::vector<const char*>{"--no-monitor", "--port", "sim", "--monitor"}}) {
    SCOPED_TRACE(joined(args));
    const CommandLine result = parse(args);
    ASSERT_EQ(result.action, Action::error);
    EXPECT_NE(result.error.find("--no-monitor"), std::string::npos) << result.error;
  }
  EXPECT_EQ(parse({"--monitor=yes"}).action, Action::error);
  const std::string usage = usageText();
  for (const char* option : {"--monitor", "--no-monitor", "Ctrl+M"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace zarrikon
