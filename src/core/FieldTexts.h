#pragma once

#include <string>
#include <string_view>

namespace zarrikon {

// The three frequency fields, entry, receive and transmit, as the tuning core
// reads and writes them: the only record of the frequencies. The station keeps
// them as three strings (PlainFieldTexts), and every front end, the window's
// text fields among them, shows and edits them through the model. Texts are
// stored exactly as written.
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

// Three plain strings: the station's record, and the tests'.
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
