#pragma once

#include <QString>
#include <string_view>

namespace zarrikon {

// The model's texts (field texts, reasons, names) are UTF-8; the windows
// show them as Qt's strings.
inline QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace zarrikon
