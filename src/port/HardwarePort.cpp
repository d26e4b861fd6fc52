/*
 * Turns the text given to --port into a kind of port, and uses that kind to choose names, advice
 * and the backend that opens it. Prefixes decide the kind, and anything that is not recognised
 * counts as a parallel port. openHardwarePort hands the port to its backend's open along with that
 * backend's system layer, and attaches the failure handler only to a port that opened.
 */
#include "port/HardwarePort.h"

namespace zarrikon {

// The checks run in order. "/dev/parport0" becomes ppdev, and so does "ftdi2", because it is
// neither "ftdi" exactly nor starts with "ftdi:".
PortKind portKind(const std::string& port) {
  if (port == "sim") return PortKind::simulated;
  if (port == "ftdi" || port.rfind("ftdi:", 0) == 0) return PortKind::ftdi;
  if (port.rfind("/dev/gpiochip", 0) == 0) return PortKind::gpio;
  return PortKind::ppdev;
}

// Both "sim" and ppdev fall through to the parallel-port name.
std::string hardwareName(const std::string& port) {
  switch (portKind(port)) {
    case PortKind::gpio:
      return "GPIO chip";
    case PortKind::ftdi:
      return "FTDI adapter";
    case PortKind::simulated:
    case PortKind::ppdev:
      break;
  }
  return "Parallel port";
}

std::string deviceName(const std::string& port) {
  switch (portKind(port)) {
    case PortKind::gpio:
      return "the GPIO chip " + port;
    case PortKind::ftdi:
      return "the FTDI adapter " + port;
    case PortKind::simulated:
    case PortKind::ppdev:
      break;
  }
  return "the parallel port " + port;
}

std::string lostDeviceAdvice(const std::string& port) {
  switch (portKind(port)) {
    case PortKind::gpio:
      return "check the chip (ls /dev/gpiochip*) and that no other program holds its lines";
    case PortKind::ftdi:
      return "plug the adapter in again (lsusb -d 0403:)";
    case PortKind::simulated:
    case PortKind::ppdev:
      break;
  }
  return "close the program that took the port, or check its cable";
}

std::unique_ptr<Port> openHardwarePort(const std::string& port, const pins::Choice& lines,
                                       std::int16_t portBase, const HardwareSystems& systems,
                                       const PortFailureHandler& onFailure, std::string& error) {
  switch (portKind(port)) {
    case PortKind::gpio: {
      auto opened = GpioPort::open(port, lines, portBase, *systems.gpio, error);
      // The handler is attached only to a port that opened; on failure, error holds the backend's
      // message.
      if (opened) opened->setFailureHandler(onFailure);
      return opened;
    }
    case PortKind::ftdi: {
      // substr(5) strips "ftdi:", so "ftdi:A1" gives serial "A1", and plain "ftdi" gives an empty
      // serial, which matches any adapter.
      const std::string serial = port == "ftdi" ? std::string() : port.substr(5);
      auto opened = FtdiPort::open(serial, lines, portBase, *systems.ftdi, error);
      if (opened) opened->setFailureHandler(onFailure);
      return opened;
    }
    case PortKind::ppdev: {
      auto opened = PpdevPort::open(port, portBase, *systems.ppdev, error);
      if (opened) opened->setFailureHandler(onFailure);
      return opened;
    }
    case PortKind::simulated:
      break;
  }
  // Only "sim" reaches this point, since every other kind returned above.
  error = "no device named: " + port;
  return nullptr;
}

}  // namespace zarrikon
