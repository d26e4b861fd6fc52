/*
 * Checks how parseCommandLine handles --port and --lines. It covers the port kind each device name
 * gives, the lines chosen, whether the monitor shows by default, the usage errors for lines that
 * cannot be, and the key that --remember stores a port's calibration under. Each test is a table
 * of argument lists run through one helper.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Options.h"
#include "port/HardwarePort.h"

namespace zarrikon {
namespace {

// Argument zero is the program name, as on a real command line. The rest are decoded as UTF-8, so
// these tables hold only text arguments.
CommandLine parse(const std::vector<const char*>& args) {
  QStringList list{QStringLiteral("zarrikon")};
  for (const char* arg : args) list << QString::fromUtf8(arg);
  return parseCommandLine(list);
}

TEST(DeviceOptionsTest, GpioChipsAndFtdiAdaptersAreNamedAndTheirLinesChosen) {
  struct Case {
    std::vector<const char*> args;
    PortKind kind;
    pins::Choice lines;
  };
  pins::Choice frameOn5;
  frameOn5[pins::frame] = 5;
  pins::Choice ftdiMoved;
  ftdiMoved[pins::key] = 7;
  ftdiMoved[pins::clock] = 4;
  const Case cases[] = {
      {{"--port", "/dev/gpiochip0"}, PortKind::gpio, {}},
      {{"--port", "/dev/gpiochip4", "--lines", "frame=5"}, PortKind::gpio, frameOn5},
      {{"--port", "ftdi"}, PortKind::ftdi, {}},
      {{"--port", "ftdi:A50285BI"}, PortKind::ftdi, {}},
      {{"--lines", "key=7,clock=4", "--port", "ftdi"}, PortKind::ftdi, ftdiMoved},
      {{"--port", "/dev/parport0"}, PortKind::ppdev, {}},
      {{}, PortKind::simulated, {}},
  };
  for (const Case& c : cases) {
    const CommandLine result = parse(c.args);
    // Stops at the first failed parse, since the checks after it read options that a failed parse
    // leaves unset.
    ASSERT_EQ(result.action, CommandLine::Action::run) << result.error;
    EXPECT_EQ(portKind(result.options.port), c.kind) << result.options.port;
    EXPECT_EQ(result.options.lines, c.lines) << result.options.port;
    // A real device hides the monitor by default, as the parallel port does.
    EXPECT_EQ(result.options.showMonitor(), c.kind == PortKind::simulated);
  }
}

TEST(DeviceOptionsTest, LinesThatCannotBeAreUsageErrors) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--lines", "frame=5"},
       "--lines works only with a GPIO chip (--port /dev/gpiochipN) or --port ftdi"},
      {{"--port", "/dev/parport0", "--lines", "frame=5"},
       "--lines works only with a GPIO chip (--port /dev/gpiochipN) or --port ftdi"},
      {{"--port", "ftdi", "--lines", "frame=8"},
       "bad value for --lines: frame on line 8, which is out of range: the lines are 0 to 7"},
      {{"--port", "/dev/gpiochip0", "--lines", "data=17"},
       "bad value for --lines: frame and data both on line 17"},
      {{"--port", "/dev/gpiochip0", "--lines", "strobe=1"},
       "bad value for --lines: no line called 'strobe' (names: frame, data, clock, mode, key)"},
      {{"--port", "ftdi", "--lines", "frame=1", "--lines", "frame=2"},
       "--lines given more than once"},
      {{"--port", "ftdi:"}, "bad value for --port: 'ftdi:'"},
      {{"--port", "ftdi", "--sim-key", "down"}, "--sim-key works only with --port sim"},
  };
  for (const Case& c : cases) {
    const CommandLine result = parse(c.args);
    ASSERT_EQ(result.action, CommandLine::Action::error);
    // rfind with position 0 searches only at the start, so it equals 0 exactly when the error
    // begins with the expected text. Anything after that text is allowed.
    EXPECT_EQ(result.error.rfind(c.error, 0), 0U) << result.error;
  }
}

// What --remember keys a port's calibration by: the port, and on a GPIO chip
// or an FTDI adapter every line in use, the defaults spelt out, so that the
// same wiring named two ways is one port and other lines are another.
TEST(DeviceOptionsTest, APortIsKeyedWithTheLinesInUse) {
  // The GPIO defaults spelt out (frame=17) give the same key as no --lines at all, while frame=5
  // gives another. The lines appear in a fixed order whatever order --lines names them in.
  const struct {
    std::vector<const char*> args;
    std::string key;
  } cases[] = {
      {{}, "sim"},
      {{"--port", "/dev/parport0"}, "/dev/parport0"},
      {{"--port", "/dev/gpiochip0"}, "/dev/gpiochip0 frame=17,mode=23,data=27,clock=22,key=24"},
      {{"--port", "/dev/gpiochip0", "--lines", "frame=17"},
       "/dev/gpiochip0 frame=17,mode=23,data=27,clock=22,key=24"},
      {{"--port", "/dev/gpiochip4", "--lines", "frame=5"},
       "/dev/gpiochip4 frame=5,mode=23,data=27,clock=22,key=24"},
      {{"--port", "ftdi:A50285BI"}, "ftdi:A50285BI frame=0,mode=1,data=2,clock=3,key=6"},
      {{"--lines", "key=7,clock=4", "--port", "ftdi"}, "ftdi frame=0,mode=1,data=2,clock=4,key=7"},
  };
  for (const auto& c : cases) {
    const CommandLine result = parse(c.args);
    ASSERT_EQ(result.action, CommandLine::Action::run) << result.error;
    // The whole key must match, line list included.
    EXPECT_EQ(portKey(result.options), c.key);
  }
}

}  // namespace
}  // namespace zarrikon
