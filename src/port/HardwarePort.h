#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "port/FtdiPort.h"
#include "port/GpioPort.h"
#include "port/PinLines.h"
#include "port/Port.h"
#include "port/PpdevPort.h"

namespace zarrikon {

// What `--port` names.
enum class PortKind {
  simulated,  // "sim"
  ppdev,      // a parallel port, /dev/parportN (any other device path)
  gpio,       // a GPIO chip, /dev/gpiochipN
  ftdi,       // "ftdi" or "ftdi:SERIAL"
};
PortKind portKind(const std::string& port);

// What a trace's header calls the real port `port` names: "Parallel port",
// "GPIO chip" or "FTDI adapter".
std::string hardwareName(const std::string& port);

// The system layers the real ports are opened on; the program's are the real
// ones, a test build's may be fakes. Each must outlive the port opened on it.
struct HardwareSystems {
  PpdevSystem* ppdev = nullptr;
  GpioSystem* gpio = nullptr;
  FtdiSystem* ftdi = nullptr;
};

// Told, inside the access, when a real port fails in the middle of a run.
using PortFailureHandler = std::function<void(const std::string& message)>;

// The device `port` names as the lines about it say ("the GPIO chip
// /dev/gpiochip0"), and what the operator can do when it is lost in the
// middle of a run.
std::string deviceName(const std::string& port);
std::string lostDeviceAdvice(const std::string& port);

// Opens the real port `port` names (not "sim") on its system layer, with the
// lines of `lines` where the port has lines to choose. On failure returns
// nullptr and one line in `error`.
std::unique_ptr<Port> openHardwarePort(const std::string& port, const pins::Choice& lines,
                                       std::int16_t portBase, const HardwareSystems& systems,
                                       const PortFailureHandler& onFailure, std::string& error);

}  // namespace zarrikon
