#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "port/PinLines.h"
#include "port/Port.h"

struct ftdi_context;

namespace zarrikon {

// The libftdi calls the FTDI backend makes, on one adapter, behind a seam so
// that tests can put a fake adapter behind it. Each returns what the libftdi
// function of that name returns: 0 or a count on success, a negative code on
// failure, with errorString() telling it in words.
class FtdiSystem {
 public:
  virtual ~FtdiSystem() = default;
  // ftdi_usb_open_desc: the adapter of that vendor and product, and of that
  // serial number unless it is empty. -3 means no such adapter.
  virtual int open(int vendor, int product, const std::string& serial) = 0;
  // How long, in milliseconds, one USB transfer may take before it fails
  // (libftdi's usb_read_timeout and usb_write_timeout; 5000 unless set):
  // for every call after it, open among them.
  virtual void setTimeouts(int readMs, int writeMs) = 0;
  virtual int setBaudrate(int baudrate) = 0;
  virtual int setBitmode(std::uint8_t outputs, std::uint8_t mode) = 0;
  // ftdi_write_data: the bytes, one pin state each, in one transfer.
  virtual int writeData(const std::uint8_t* bytes, int size) = 0;
  // ftdi_read_pins: the pins as they are now.
  virtual int readPins(std::uint8_t& pins) = 0;
  // ftdi_usb_close; the kernel's serial driver gets the adapter back.
  virtual int close() = 0;
  virtual std::string errorString() = 0;
};

// libftdi itself. The kernel's ftdi_sio driver is detached when the adapter
// is opened and attached again when it is closed.
class RealFtdiSystem final : public FtdiSystem {
 public:
  RealFtdiSystem() = default;
  ~RealFtdiSystem() override;
  RealFtdiSystem(const RealFtdiSystem&) = delete;
  RealFtdiSystem& operator=(const RealFtdiSystem&) = delete;

  int open(int vendor, int product, const std::string& serial) override;
  void setTimeouts(int readMs, int writeMs) override;
  int setBaudrate(int baudrate) override;
  int setBitmode(std::uint8_t outputs, std::uint8_t mode) override;
  int writeData(const std::uint8_t* bytes, int size) override;
  int readPins(std::uint8_t& pins) override;
  int close() override;
  std::string errorString() override;

 private:
  ftdi_context* context_ = nullptr;
  int readTimeoutMs_ = 5000;
  int writeTimeoutMs_ = 5000;
};

// The transceiver on an FTDI USB adapter (FT232R, FT232H, FT2232, FT4232,
// FT230X) in asynchronous bit-bang mode: frame, mode, data and clock as
// outputs on four of D0 to D7, the key as an input on a fifth (the chip's
// weak pull-up keeps it high, key up, when nothing is connected).
//
// The pins carry what the parallel port's pins carry, as GpioPort's do. The
// registers are kept here, and the writes are gathered: each write that
// changes a line adds the new state of all eight pins to a queue, which goes
// to the adapter as one transfer when the key is read, when the program
// says a load is complete (flush()), when it fills a transfer, and at the
// end. The chip puts the bytes on the pins one after another, so the pins
// see every change in program order. A read of the key sends the queue
// first, then reads the pins.
//
// When a call fails in the middle of a run (the adapter unplugged, or
// stalled: no transfer may take longer than transferTimeoutMs) the port goes
// quiet: it reports once, makes no further call, and the key reads up from
// then on. Every call runs inside a port access, under the model's lock, so
// a stalled adapter holds up the tick, the window and the server for one
// timeout at most, never libftdi's five seconds.
class FtdiPort final : public Port {
 public:
  using FailureHandler = std::function<void(const std::string& message)>;

  // FTDI's vendor ID, and the products tried in this order.
  static constexpr int vendor = 0x0403;
  static constexpr int products[] = {0x6001, 0x6014, 0x6010, 0x6011, 0x6015};
  // libftdi's codes.
  static constexpr int notFound = -3;
  static constexpr std::uint8_t bitmodeReset = 0x00;
  static constexpr std::uint8_t bitmodeBitbang = 0x01;
  // The pace of the pins: libftdi sets the bit-bang clock from it, a few
  // hundred thousand pin states a second, near a parallel port's.
  static constexpr int baudrate = 62500;
  // Bytes in one USB transfer of libftdi's (its write chunk size).
  static constexpr std::size_t transferBytes = 4096;
  // The longest one transfer may take, reading or writing. A whole transfer
  // of pin states takes transferBytes / baudrate = 66 ms even at the slowest
  // pace the chips could run (one state per baud; they run four to sixteen
  // times faster), but the largest a run sends is 175 states (ftdi_tests
  // measure it), 2.8 ms at that pace; a pin reading is one control transfer
  // of a millisecond or so. 50 ms leaves room for a busy USB bus, and keeps
  // a stalled adapter to half a tick.
  static constexpr int transferTimeoutMs = 50;

  // Finds the adapter (the first of any product, or the one with that serial
  // number), detaches the serial driver, and puts it in bit-bang mode with
  // the pins as the registers at zero put them: frame high (no word), mode,
  // data and clock low. On failure returns nullptr and one line in `error`.
  static std::unique_ptr<FtdiPort> open(const std::string& serial, const pins::Choice& lines,
                                        std::int16_t portBase, FtdiSystem& system,
                                        std::string& error);

  // Sends what is queued, leaves bit-bang mode and gives the adapter back to
  // the serial driver.
  ~FtdiPort() override;
  FtdiPort(const FtdiPort&) = delete;
  FtdiPort& operator=(const FtdiPort&) = delete;

  std::uint8_t readPort(std::uint16_t address) override;
  void writePort(std::uint16_t address, std::uint8_t value) override;
  void flush() override;

  void setFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }
  bool failed() const { return failed_; }
  const pins::Lines& lines() const { return lines_; }

 private:
  FtdiPort(FtdiSystem& system, std::string name, const pins::Lines& lines, std::int16_t portBase);

  // The eight pins for these output levels (bit per signal).
  std::uint8_t pinByte(unsigned levels) const;
  void fail(const char* what, const std::string& why);

  FtdiSystem& system_;
  std::string name_;
  pins::Lines lines_;
  pins::KeptRegisters registers_;
  bool failed_ = false;
  std::uint8_t pins_;  // the last pin state queued or sent
  std::vector<std::uint8_t> queue_;
  FailureHandler onFailure_;
};

}  // namespace zarrikon
