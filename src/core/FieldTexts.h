#pragma once

#include <string>
#include <string_view>

namespace zarrikon {

// The three frequency fields, entry, receive and transmit, as the tuning core
// reads and writes them. The window implements this with its own text fields,
// so that the fields stay the only record of the frequencies; tests implement
// it with three strings. Texts are stored exactly as written.
class FieldTexts {
 public:
  virtual ~FieldTexts() = default;

  virtual std::string entryText() const = 0;
  virtual std::string receiveText() const = 0;
  virtual std::string transmitText() const = 0;

  virtual void setEntryText(std::string_view text) = 0;
  virtual void setReceiveText(std::string_view text) = 0;
  virtual void setTransmitText(std::string_view text) = 0;
};

// Three plain strings: for tests and for front ends without text fields.
class PlainFieldTexts final : public FieldTexts {
 public:
  std::string entry;
  std::string receive;
  std::string transmit;

  std::string entryText() const override { return entry; }
  std::string receiveText() const override { return receive; }
  std::string transmitText() const override { return transmit; }
  void setEntryText(std::string_view text) override { entry = text; }
  void setReceiveText(std::string_view text) override { receive = text; }
  void setTransmitText(std::string_view text) override { transmit = text; }
};

}  // namespace zarrikon
