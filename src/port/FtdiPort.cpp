/*
 * Drives the transceiver's lines through an FTDI adapter in bit-bang mode, with RealFtdiSystem
 * holding one libftdi context that it creates on the first open and reuses after that.
 * FtdiPort::open checks the chosen lines, sets the timeouts, tries the products one by one, and
 * then sets the pace, the bit mode and the first pin byte. Each write goes to the kept registers,
 * is turned into a pin byte and, if that byte changed, is queued. The queue is sent when it fills,
 * before a key read, on flush() and in the destructor. Once failed_ is set, close() is the only
 * libftdi call left.
 */
#include "port/FtdiPort.h"

#include <ftdi.h>

#include <cstdio>
#include <utility>

#include "LostDevice.h"

namespace zarrikon {

// The context exists only after open() has run, so it is freed only if one was made.
RealFtdiSystem::~RealFtdiSystem() {
  if (context_ != nullptr) ftdi_free(context_);
}

int RealFtdiSystem::open(int vendor, int product, const std::string& serial) {
  // The context is made once and reused, so trying several products does not create several
  // contexts or reapply these settings; if ftdi_new fails, -1 is returned and errorString()
  // reports the failure to start.
  if (context_ == nullptr) {
    context_ = ftdi_new();
    if (context_ == nullptr) return -1;
    // The serial driver is detached for the run and attached again when the
    // adapter is closed, so that it is a serial adapter again afterwards.
    context_->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    // These are the values setTimeouts() stored, so a timeout set before the first open already
    // bounds that open.
    context_->usb_read_timeout = readTimeoutMs_;
    context_->usb_write_timeout = writeTimeoutMs_;
  }
  // An empty serial passes null, so any adapter with that vendor and product matches.
  return ftdi_usb_open_desc(context_, vendor, product, nullptr,
                            serial.empty() ? nullptr : serial.c_str());
}

// The values are kept for a context made later, and are applied at once if a context already
// exists.
void RealFtdiSystem::setTimeouts(int readMs, int writeMs) {
  readTimeoutMs_ = readMs;
  writeTimeoutMs_ = writeMs;
  if (context_ == nullptr) return;
  context_->usb_read_timeout = readMs;
  context_->usb_write_timeout = writeMs;
}

int RealFtdiSystem::setBaudrate(int baudrate) { return ftdi_set_baudrate(context_, baudrate); }

int RealFtdiSystem::setBitmode(std::uint8_t outputs, std::uint8_t mode) {
  return ftdi_set_bitmode(context_, outputs, mode);
}

int RealFtdiSystem::writeData(const std::uint8_t* bytes, int size) {
  return ftdi_write_data(context_, bytes, size);
}

int RealFtdiSystem::readPins(std::uint8_t& pins) {
  unsigned char value = 0;
  const int result = ftdi_read_pins(context_, &value);
  pins = value;
  return result;
}

int RealFtdiSystem::close() { return ftdi_usb_close(context_); }

// A null context is reported as libftdi failing to start; otherwise libftdi's text for its last
// error is used.
std::string RealFtdiSystem::errorString() {
  if (context_ == nullptr) return "libftdi cannot start (out of memory)";
  const char* text = ftdi_get_error_string(context_);
  return text != nullptr ? text : "unknown error";
}

namespace {

// Codes -4 and -5 get advice the operator can act on; every other code gets libftdi's text and the
// step it failed in.
std::string openFailure(const std::string& head, int code, const std::string& why) {
  switch (code) {
    case -4:
      // libusb could not open the device node: nearly always permission.
      return head + "cannot open the adapter (" + why +
             "); add your user to the plugdev group ('sudo usermod -aG plugdev $USER'), "
             "install the udev rule (README) and plug the adapter in again";
    case -5:
      return head + "cannot claim the adapter (" + why +
             "); another program is using it: close the other program";
    default:
      return head + why + " (while opening the adapter)";
  }
}

}  // namespace

std::unique_ptr<FtdiPort> FtdiPort::open(const std::string& serial, const pins::Choice& choice,
                                         std::int16_t portBase, FtdiSystem& system,
                                         std::string& error) {
  // For example, serial "A1" gives "ftdi:A1" and an empty serial gives "ftdi"; every error and
  // failure report uses this name.
  const std::string name = serial.empty() ? std::string("ftdi") : "ftdi:" + serial;
  const std::string head = "cannot use " + name + ": ";
  pins::Lines lines{};
  if (auto wrong = pins::resolve(choice, pins::ftdiDefault, pins::ftdiLineCount, lines)) {
    error = head + *wrong + " (D0 to D7, --lines)";
    return nullptr;
  }
  // The timeouts are set before the first open, so the open and every later transfer are bounded.
  system.setTimeouts(transferTimeoutMs, transferTimeoutMs);
  int opened = notFound;
  // The loop stops at the first product whose result is not notFound. If the first product returns
  // -5, that busy adapter's error is what gets reported, and no later product can hide it.
  for (const int product : products) {
    opened = system.open(vendor, product, serial);
    if (opened != notFound) break;
  }
  if (opened == notFound) {
    error = head +
            (serial.empty() ? std::string("no FTDI adapter found")
                            : "no FTDI adapter with serial number " + serial + " found") +
            "; check the cable and 'lsusb -d 0403:'";
    return nullptr;
  }
  if (opened < 0) {
    error = openFailure(head, opened, system.errorString());
    return nullptr;
  }

  // The port is built before the adapter is configured, so whichever return follows, its
  // destructor closes the adapter.
  std::unique_ptr<FtdiPort> port(new FtdiPort(system, name, lines, portBase));
  // Every signal's line except the key's is an output. For example, with the key on D4 and the
  // other four on D0 to D3, outputs is 0x0F.
  std::uint8_t outputs = 0;
  for (std::size_t s = 0; s < pins::signalCount; ++s) {
    if (s != pins::key) outputs |= static_cast<std::uint8_t>(1U << lines[s]);
  }
  // step names the call in progress, so the message says which of the three calls failed.
  const char* step = "setting the pace of the pins";
  int result = system.setBaudrate(baudrate);
  if (result >= 0) {
    step = "switching to bit-bang mode";
    result = system.setBitmode(outputs, bitmodeBitbang);
  }
  if (result >= 0) {
    // The outputs from the start as the registers at zero put them.
    step = "setting the first levels";
    // pins_ already holds the byte the constructor derived from the registers at zero.
    result = system.writeData(&port->pins_, 1);
  }
  if (result < 0) {
    error = head + system.errorString() + " (while " + step + ")";
    // With failed_ set, the destructor skips the flush and the bit-mode reset and only closes.
    port->failed_ = true;  // no more than the close
    return nullptr;
  }
  return port;
}

FtdiPort::FtdiPort(FtdiSystem& system, std::string name, const pins::Lines& lines,
                   std::int16_t portBase)
    : system_(system),
      name_(std::move(name)),
      lines_(lines),
      registers_(static_cast<std::uint16_t>(portBase)),
      pins_(pinByte(registers_.outputLevels())) {
  // Reserving a whole transfer means push_back in writePort never reallocates, because the queue
  // is sent when it reaches this size.
  queue_.reserve(transferBytes);
}

FtdiPort::~FtdiPort() {
  if (!failed_) {
    flush();
    // Bit-bang mode is left only if the flush succeeded, so a port that failed while flushing
    // makes no further call except close.
    if (!failed_) system_.setBitmode(0, bitmodeReset);
  }
  system_.close();
}

// Signal bit s goes to pin bit lines_[s]; for example, if signal s is set and lines_[s] is 5, the
// byte gets 0x20.
std::uint8_t FtdiPort::pinByte(unsigned levels) const {
  std::uint8_t byte = 0;
  for (std::size_t s = 0; s < pins::signalCount; ++s) {
    if (s != pins::key && (levels & (1U << s)) != 0)
      byte |= static_cast<std::uint8_t>(1U << lines_[s]);
  }
  return byte;
}

std::uint8_t FtdiPort::readPort(std::uint16_t address) {
  if (registers_.isStatus(address)) {
    // The truth about the key comes after every write before it.
    flush();
    // If the flush failed, the key reads up without another USB call.
    if (failed_) return pins::statusFor(true);
    std::uint8_t levels = 0;
    if (system_.readPins(levels) < 0) {
      fail("reading the key line", system_.errorString());
      return pins::statusFor(true);
    }
    return pins::statusFor((levels & (1U << lines_[pins::key])) != 0);
  }
  // Every other register comes from the kept copy, with no USB traffic.
  return registers_.read(address);
}

void FtdiPort::writePort(std::uint16_t address, std::uint8_t value) {
  if (!registers_.write(address, value)) return;
  const std::uint8_t state = pinByte(registers_.outputLevels());
  // A write that leaves the eight pins as they were queues nothing, so pins_ always equals the
  // last byte queued.
  if (state == pins_ || failed_) return;
  pins_ = state;
  queue_.push_back(state);
  // The queue is sent as soon as it holds transferBytes (4096) states, so it never grows past one
  // transfer.
  if (queue_.size() == transferBytes) flush();
}

void FtdiPort::flush() {
  if (queue_.empty() || failed_) return;
  const int size = static_cast<int>(queue_.size());
  const int sent = system_.writeData(queue_.data(), size);
  // The queue is cleared before the result is checked, so after a short write the unsent states
  // are dropped and not resent. For example, 100 sent of 175 reports "100 of 175 pin states sent".
  queue_.clear();
  if (sent != size) {
    fail("writing to it",
         sent < 0 ? system_.errorString()
                  : std::to_string(sent) + " of " + std::to_string(size) + " pin states sent");
  }
}

void FtdiPort::fail(const char* what, const std::string& why) {
  // Every caller checks failed_ before calling, so the failure is reported only once; clearing the
  // queue leaves the destructor nothing to send.
  failed_ = true;
  queue_.clear();
  reportLostDevice(onFailure_, "the FTDI adapter " + name_, what, why);
}

}  // namespace zarrikon
