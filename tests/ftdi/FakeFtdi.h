#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../pins/PinLog.h"
#include "port/FtdiPort.h"

namespace zarrikon::testing {

// FTDI adapters on a USB bus in memory, answering as libftdi does: open finds
// one by product and serial number; in bit-bang mode each byte written is one
// state of the eight pins, of which those set in the bit mask are outputs.
// It records every call and every transfer, and can refuse open with a code
// or be unplugged (every call fails as libftdi fails on a vanished device) or
// stall (every transfer waits its whole timeout, then fails as libftdi does
// when libusb gives up: the time is counted, not slept).
class FakeFtdi final : public FtdiSystem {
 public:
  struct Adapter {
    int product;
    std::string serial;
  };
  std::vector<Adapter> bus = {{0x6001, "A50285BI"}};
  int openCode = 0;  // a failure of libftdi's for a found adapter (-4, -5)
  int bitmodeCode = 0;
  bool unplugged = false;
  bool stalled = false;
  // libftdi's timeouts, as set; 5000 ms until then.
  int readTimeoutMs = 5000;
  int writeTimeoutMs = 5000;
  // The timeouts in force when open was called, read and write.
  std::optional<std::pair<int, int>> timeoutsAtOpen;
  // The time the stalled transfers waited.
  long waitedMs = 0;
  std::uint8_t inputs = 0xFF;  // the level of every pin that is not an output

  // What happened: "open 6001 A50285BI", "baudrate 62500", "bitmode 0f 01",
  // "write 3", "readpins", "close".
  std::vector<std::string> calls;
  std::vector<std::vector<std::uint8_t>> transfers;
  std::uint8_t outputs = 0;   // the bit mask of bit-bang mode
  std::uint8_t mode = 0xFF;   // the bit mode; 0xFF before any
  std::uint8_t latch = 0;     // the outputs' levels
  std::optional<int> opened;  // the product open found
  // Every pin state written, D0 to D7.
  PinLog log{{"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"}};

  std::size_t callsStartingWith(const std::string& head) const {
    std::size_t n = 0;
    for (const std::string& call : calls) n += call.rfind(head, 0) == 0 ? 1U : 0U;
    return n;
  }

  int open(int vendor, int product, const std::string& serial) override {
    calls.push_back("open " + hex(product, 4) + (serial.empty() ? "" : " " + serial));
    timeoutsAtOpen = std::make_pair(readTimeoutMs, writeTimeoutMs);
    if (vendor != 0x0403) return fail(-3, "device not found");
    for (const Adapter& adapter : bus) {
      if (adapter.product != product || (!serial.empty() && adapter.serial != serial)) continue;
      if (openCode != 0) return fail(openCode, "usb_open() failed");
      opened = product;
      return 0;
    }
    return fail(-3, "device not found");
  }
  void setTimeouts(int readMs, int writeMs) override {
    readTimeoutMs = readMs;
    writeTimeoutMs = writeMs;
  }
  int setBaudrate(int baudrate) override {
    calls.push_back("baudrate " + std::to_string(baudrate));
    return ready() ? 0 : fail(-666, "USB device unavailable");
  }
  int setBitmode(std::uint8_t mask, std::uint8_t bitmode) override {
    calls.push_back("bitmode " + hex(mask, 2) + " " + hex(bitmode, 2));
    if (!ready()) return fail(-666, "USB device unavailable");
    if (bitmodeCode != 0) return fail(bitmodeCode, "unable to configure bitbang mode");
    outputs = mask;
    mode = bitmode;
    return 0;
  }
  int writeData(const std::uint8_t* bytes, int size) override {
    calls.push_back("write " + std::to_string(size));
    if (!ready()) return fail(-666, "USB device unavailable");
    if (stalled) {
      waitedMs += writeTimeoutMs;
      return fail(-1, "usb bulk write failed");
    }
    transfers.emplace_back(bytes, bytes + size);
    for (int i = 0; i < size; ++i) {
      latch = bytes[i];
      std::vector<std::pair<std::size_t, bool>> state;
      for (std::size_t pin = 0; pin < 8; ++pin) {
        if ((outputs & (1U << pin)) != 0) state.emplace_back(pin, (latch & (1U << pin)) != 0);
      }
      log.state(state);
    }
    return size;
  }
  int readPins(std::uint8_t& pins) override {
    calls.push_back("readpins");
    if (!ready()) return fail(-666, "USB device unavailable");
    if (stalled) {
      waitedMs += readTimeoutMs;
      return fail(-1, "read pins failed");
    }
    pins = static_cast<std::uint8_t>((latch & outputs) | (inputs & ~outputs));
    return 0;
  }
  int close() override {
    calls.push_back("close");
    opened.reset();
    return 0;
  }
  std::string errorString() override { return error_; }

  // The bytes of every transfer, in order.
  std::vector<std::uint8_t> written() const {
    std::vector<std::uint8_t> all;
    for (const auto& transfer : transfers) all.insert(all.end(), transfer.begin(), transfer.end());
    return all;
  }

 private:
  bool ready() const { return opened.has_value() && !unplugged; }
  int fail(int code, const char* text) {
    error_ = text;
    return code;
  }
  static std::string hex(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
  }

  std::string error_;
};

}  // namespace zarrikon::testing
