/*
 * Carries a command-line argument through a QString and back without losing a byte.
 * argumentFromBytes walks the bytes: ASCII is copied, each valid UTF-8 sequence found by
 * validSequence becomes one UTF-16 unit or a surrogate pair, and any other byte becomes escapeBase
 * plus that byte. argumentBytes walks the units the other way: pairs and ordinary units are
 * re-encoded by appendUtf8, and escape units give their byte back. The two directions share only
 * escapeBase.
 */
#include "ArgumentBytes.h"

#include <cstdint>

namespace zarrikon {

namespace {

// Only bytes at or above 0x80 are ever escaped, so only the units U+DC80..U+DCFF occur.
constexpr char16_t escapeBase = 0xDC00;  // + the byte, for bytes 0x80..0xFF

// The code point of the valid UTF-8 sequence at the start of `bytes` and its
// length, or length 0 when it does not start with one (overlong forms,
// surrogates and values past U+10FFFF are not valid).
struct Sequence {
  char32_t codePoint = 0;
  std::size_t length = 0;
};

// Needs a non-empty view; the caller only calls it with a lead byte of 0x80 or more. For E2 82 AC:
// the lead gives 2, then (2<<6)|2 = 130, then (130<<6)|0x2C = 0x20AC, with length 3.
Sequence validSequence(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  char32_t codePoint = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1FU;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0FU;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07U;
    smallest = 0x10000;
  } else {
    // C0, C1 (always overlong), F5..FF and bare continuation bytes start no sequence.
    return {};
  }
  // A sequence cut short by the end of the argument is invalid, so its lead byte is escaped and
  // the bytes after it are looked at again on their own.
  if (bytes.size() < length) return {};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[k]);
    if ((next & 0xC0U) != 0x80U) return {};
    codePoint = (codePoint << 6U) | (next & 0x3FU);
  }
  // The smallest value rejects overlong forms; E0 80 80, for example, decodes to 0, which is below
  // 0x800.
  if (codePoint < smallest || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return {};
  }
  return {codePoint, length};
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0U | (c >> 6U)));
    out.push_back(static_cast<char>(0x80U | (c & 0x3FU)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0U | (c >> 12U)));
    out.push_back(static_cast<char>(0x80U | ((c >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (c & 0x3FU)));
  } else {
    out.push_back(static_cast<char>(0xF0U | (c >> 18U)));
    out.push_back(static_cast<char>(0x80U | ((c >> 12U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | ((c >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (c & 0x3FU)));
  }
}

}  // namespace

QString argumentFromBytes(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  while (!bytes.empty()) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
      text.append(QChar(static_cast<char16_t>(lead)));
      bytes.remove_prefix(1);
      continue;
    }
    const Sequence s = validSequence(bytes);
    if (s.length == 0) {
      // Only the lead byte is consumed here, so any continuation bytes after it are escaped one by
      // one in later passes.
      text.append(QChar(static_cast<char16_t>(escapeBase + lead)));
      bytes.remove_prefix(1);
      continue;
    }
    // Code points past U+FFFF need two UTF-16 units.
    if (s.codePoint >= 0x10000) {
      text.append(QChar(QChar::highSurrogate(s.codePoint)));
      text.append(QChar(QChar::lowSurrogate(s.codePoint)));
    } else {
      text.append(QChar(static_cast<char16_t>(s.codePoint)));
    }
    bytes.remove_prefix(s.length);
  }
  return text;
}

std::string argumentBytes(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    // A high surrogate is joined only when a low one follows it; otherwise it is handled alone
    // below.
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      appendUtf8(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
      ++i;
    } else if (unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF) {
      out.push_back(static_cast<char>(unit - escapeBase));
    } else if (QChar::isSurrogate(unit)) {
      appendUtf8(out, 0xFFFD);  // no argument decodes to it
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace zarrikon
