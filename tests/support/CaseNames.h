#pragma once

// Names for the cases of a parameterised test, as CTest lists them: the
// case's position, then its text with every character that a test name
// cannot hold spelled out, so that a name says which case failed and stays
// the same from build to build.

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace zarrikon::testing {

inline std::string caseName(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index);
  if (!text.empty()) name += '_';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0) {
      name += c;
    } else if (c == ' ') {
      name += '_';
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "x%02X", byte);
      name += hex;
    }
  }
  return name;
}

}  // namespace zarrikon::testing
