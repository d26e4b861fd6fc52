// The system layers of the program's test build (zarrikon_fakepins): a
// parallel port, a GPIO chip and an FTDI adapter in memory, each recording
// what reached its pins. Only this build links them; the program's own
// systemLayers() gives the real devices.
//
// Read from the environment:
//   ZARRIKON_FAKE_PINS=FILE         at the end, what reached the pins of the
//                                   device used, as a Value Change Dump
//   ZARRIKON_FAKE_UNPLUG_AFTER=N    the device vanishes after N calls that
//                                   set its pins, for the rest of the run:
//                                   the program's tries to open it again
//                                   find nothing

#include <sys/ioctl.h>  // first: the ppdev request numbers are built with _IO*

#include <linux/ppdev.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../ftdi/FakeFtdi.h"
#include "../gpio/FakeGpioChip.h"
#include "PinLog.h"
#include "SystemLayers.h"

namespace zarrikon {
namespace {

using testing::FakeFtdi;
using testing::FakeGpioChip;
using testing::PinLog;

long unplugAfter() {
  const char* value = std::getenv("ZARRIKON_FAKE_UNPLUG_AFTER");
  return value != nullptr ? std::atol(value) : -1;
}

// A parallel port behind ppdev: the data and control registers as latches,
// the key up; pins 1 (control bit 0, inverted), 3, 4 and 5 (data bits 1 to
// 3) logged at each write.
class FakeParport final : public PpdevSystem {
 public:
  PinLog log{{"pin1", "pin3", "pin4", "pin5"}};
  bool used = false;
  bool gone = false;
  long callsAfter = 0;  // calls once the device had vanished, the close aside

  int open(const char*, int) override {
    used = true;
    if (gone) {
      errno = ENOENT;
      return -1;
    }
    return 5;
  }
  int close(int) override { return 0; }
  int stat(const char*, struct stat*) override { return -1; }
  int ioctl(int, unsigned long request, void* argument) override {
    auto* byte = static_cast<std::uint8_t*>(argument);
    const bool write = request == PPWDATA || request == PPWCONTROL;
    if (gone) ++callsAfter;
    if (gone || (write && unplugged())) {
      gone = true;
      errno = ENODEV;
      return -1;
    }
    if (request == PPRDATA) *byte = data_;
    if (request == PPRSTATUS) *byte = 0x7F;  // bit 6: key up
    if (request == PPWDATA) data_ = *byte;
    if (request == PPWCONTROL) control_ = *byte;
    if (write) {
      log.state({{0, (control_ & 1) == 0},
                 {1, (data_ & 2) != 0},
                 {2, (data_ & 4) != 0},
                 {3, (data_ & 8) != 0}});
    }
    return 0;
  }

 private:
  bool unplugged() {
    const long limit = unplugAfter();
    return limit >= 0 && ++writes_ > limit;
  }
  std::uint8_t data_ = 0;
  std::uint8_t control_ = 0;
  long writes_ = 0;
};

// The fake chip, vanishing after so many settings of its lines.
class UnpluggingChip final : public GpioSystem {
 public:
  FakeGpioChip chip;
  bool used = false;
  long callsAfter = 0;  // calls once the device had vanished, the close aside

  int open(const char* path, int flags) override {
    used = true;
    if (chip.unplugged) {
      errno = ENOENT;
      return -1;
    }
    return chip.open(path, flags);
  }
  int close(int fd) override { return chip.close(fd); }
  int ioctl(int fd, unsigned long request, void* argument) override {
    if (chip.unplugged) ++callsAfter;
    const long limit = unplugAfter();
    if (request == GPIO_V2_LINE_SET_VALUES_IOCTL && limit >= 0 && ++sets_ > limit) {
      chip.unplugged = true;
    }
    // Only the pins matter here; the chip's call records would grow all run.
    chip.calls.clear();
    chip.sets.clear();
    chip.reads.clear();
    return chip.ioctl(fd, request, argument);
  }

 private:
  long sets_ = 0;
};

// The fake adapter, vanishing after so many transfers.
class UnpluggingAdapter final : public FtdiSystem {
 public:
  FakeFtdi adapter;
  bool used = false;
  long callsAfter = 0;  // calls once the device had vanished, the close aside

  int open(int vendor, int product, const std::string& serial) override {
    used = true;
    if (adapter.unplugged) {
      gone_ = true;
      return -3;  // libftdi's "device not found"
    }
    return adapter.open(vendor, product, serial);
  }
  void setTimeouts(int readMs, int writeMs) override { adapter.setTimeouts(readMs, writeMs); }
  int setBaudrate(int baudrate) override {
    if (adapter.unplugged) ++callsAfter;
    return adapter.setBaudrate(baudrate);
  }
  int setBitmode(std::uint8_t outputs, std::uint8_t mode) override {
    return adapter.setBitmode(outputs, mode);
  }
  int writeData(const std::uint8_t* bytes, int size) override {
    if (adapter.unplugged) ++callsAfter;
    const long limit = unplugAfter();
    if (limit >= 0 && ++writes_ > limit) adapter.unplugged = true;
    adapter.calls.clear();
    adapter.transfers.clear();
    return adapter.writeData(bytes, size);
  }
  int readPins(std::uint8_t& pins) override {
    if (adapter.unplugged) ++callsAfter;
    return adapter.readPins(pins);
  }
  int close() override { return adapter.close(); }
  std::string errorString() override {
    return gone_ ? std::string("device not found") : adapter.errorString();
  }

 private:
  long writes_ = 0;
  bool gone_ = false;
};

// The three devices for the whole run; what reached the pins of the one used
// is written when the program ends, after the station has let it go.
struct Devices {
  FakeParport parport;
  UnpluggingChip gpio;
  UnpluggingAdapter ftdi;
  HardwareSystems systems{&parport, &gpio, &ftdi};

  ~Devices() {
    const char* path = std::getenv("ZARRIKON_FAKE_PINS");
    if (path == nullptr) return;
    bool written = true;
    if (parport.used) written = parport.log.write(path);
    if (gpio.used && gpio.chip.log) written = gpio.chip.log->write(path);
    if (ftdi.used) written = ftdi.adapter.log.write(path);
    if (!written) std::fprintf(stderr, "zarrikon_fakepins: cannot write %s\n", path);
    const long after = parport.callsAfter + gpio.callsAfter + ftdi.callsAfter;
    if (after > 0) {
      std::fprintf(stderr, "zarrikon_fakepins: %ld calls after the device vanished\n", after);
    }
  }
};

Devices devices;

}  // namespace

const HardwareSystems* systemLayers() { return &devices.systems; }

}  // namespace zarrikon
