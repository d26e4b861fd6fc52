// The frequency text conversions on any bytes and any double.
//
// The input is a text for the readers; its first 8 bytes are also a double
// for the writers. Readers are checked against strtod (the C library's
// decimal reader, C locale) on the number that a scanner of our own finds at
// the start of the text; writers against printf's rounding to 15 digits, and
// every text they write must read back as a finite number near the value.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "core/FrequencyText.h"

namespace {

using namespace zarrikon;
using fuzz::check;

bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string shown(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

// Length of the number at the start of `t`: sign, digits with at most one
// point (one digit at least), then an exponent if it has a digit. A state
// machine of its own, not the code under test.
std::size_t scanNumber(std::string_view t) {
  enum State { start, sign, whole, point, fraction, e, eSign, eDigits } state = start;
  std::size_t end = 0;  // longest accepted prefix so far
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    const bool digit = c >= '0' && c <= '9';
    switch (state) {
      case start:
        if (c == '+' || c == '-') {
          state = sign;
        } else if (digit) {
          state = whole;
        } else if (c == '.') {
          state = point;
        } else {
          return 0;
        }
        break;
      case sign:
        if (digit) {
          state = whole;
        } else if (c == '.') {
          state = point;
        } else {
          return 0;
        }
        break;
      case whole:
        if (c == '.') {
          state = fraction;
        } else if (c == 'e' || c == 'E') {
          state = e;
        } else if (!digit) {
          return end;
        }
        break;
      case point:  // "." or "+." with no digit yet
        if (!digit) return 0;
        state = fraction;
        break;
      case fraction:
        if (c == 'e' || c == 'E') {
          state = e;
        } else if (!digit) {
          return end;
        }
        break;
      case e:
        if (c == '+' || c == '-') {
          state = eSign;
        } else if (digit) {
          state = eDigits;
        } else {
          return end;
        }
        break;
      case eSign:
        if (!digit) return end;
        state = eDigits;
        break;
      case eDigits:
        if (!digit) return end;
        break;
    }
    if (state == whole || state == fraction || state == eDigits) end = i + 1;
  }
  return end;
}

double strtodOf(std::string_view number) {
  const std::string copy(number);
  return std::strtod(copy.c_str(), nullptr);  // HUGE_VAL (infinity) or 0 out of range
}

double expectedLeading(std::string_view text) {
  std::string compact;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n') compact.push_back(c);
  }
  const std::size_t n = scanNumber(compact);
  return n == 0 ? 0.0 : strtodOf(std::string_view(compact).substr(0, n));
}

void checkReaders(std::string_view text) {
  const double leading = leadingNumber(text);
  check(!std::isnan(leading), "leadingNumber gave NaN", text);
  check(sameDouble(leading, expectedLeading(text)), "leadingNumber differs from strtod", text);

  std::string_view trimmed = text;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  const bool whole = !trimmed.empty() && scanNumber(trimmed) == trimmed.size();
  const std::optional<double> strict = strictNumber(text);
  check(strict.has_value() == whole, "strictNumber accepts the wrong texts", text);
  if (strict) {
    check(sameDouble(*strict, leading), "strictNumber and leadingNumber disagree", text);
  }
}

// Significant digits (no leading or trailing zeros) and the decimal exponent
// of the first one, of a text in either notation; "0" for zero.
struct Decimal {
  std::string digits;
  long exponent = 0;
  bool operator==(const Decimal&) const = default;
};

Decimal decimalOf(std::string_view t) {
  Decimal d;
  long pointAt = -1;
  long count = 0;  // digits seen, leading zeros included
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+' || t[i] == ' ')) ++i;
  long firstNonZero = -1;
  for (; i < t.size() && t[i] != 'E' && t[i] != 'e'; ++i) {
    if (t[i] == '.') {
      pointAt = count;
      continue;
    }
    if (t[i] != '0' && firstNonZero < 0) firstNonZero = count;
    if (firstNonZero >= 0) d.digits.push_back(t[i]);
    ++count;
  }
  if (pointAt < 0) pointAt = count;
  long exponent = 0;
  if (i < t.size()) exponent = std::strtol(std::string(t.substr(i + 1)).c_str(), nullptr, 10);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) return {"0", 0};
  d.exponent = pointAt - firstNonZero - 1 + exponent;
  return d;
}

void checkWriters(double x) {
  if (!std::isfinite(x)) return;
  const std::string spaced = spacedText(x);
  const std::string plain = plainText(x);
  const std::string detail = shown(x) + " -> '" + spaced + "' / '" + plain + "'";

  // The layout: the sign place, the zero before the point.
  check(spaced[0] == (x < 0 ? '-' : ' '), "spacedText sign place", detail);
  std::string unsignedPlain = x < 0 ? plain.substr(1) : plain;
  check(x >= 0 || plain[0] == '-', "plainText sign", detail);
  if (unsignedPlain.rfind("0.", 0) == 0) unsignedPlain.erase(0, 1);
  check(spaced.substr(1) == unsignedPlain, "spaced and plain differ beyond sign and zero", detail);

  // Reads back finite, the same to both readers, and writes again the same.
  const double back = leadingNumber(plain);
  check(std::isfinite(back), "text reads back as infinity", detail);
  check(sameDouble(leadingNumber(spaced), back), "spaced and plain read back apart", detail);
  const std::optional<double> strict = strictNumber(spaced);
  check(strict && sameDouble(*strict, back), "strictNumber refuses a written text", detail);
  check(plainText(back) == plain && spacedText(back) == spaced, "not stable on a second pass",
        detail);

  // The digits are printf's rounding to 15 significant digits; where that
  // would pass the largest double, the shortest digits that read back.
  const double magnitude = std::fabs(x);
  char rounded[64];
  std::snprintf(rounded, sizeof rounded, "%.14e", magnitude);
  const Decimal written = decimalOf(plain);
  if (std::isinf(std::strtod(rounded, nullptr))) {
    check(back == x, "a large double does not read back as itself", detail);
    check(written.digits.size() <= 17, "more digits than a double needs", detail);
  } else {
    check(written == decimalOf(rounded), "not the 15-digit rounding", detail + " vs " + rounded);
  }
  // Plain decimal from 10^-10 up to below 10^15, an exponent outside.
  const bool exponentForm = plain.find('E') != std::string::npos;
  check(exponentForm == (x != 0 && (written.exponent >= 15 || written.exponent < -10)), "notation",
        detail);

  (void)resolvesToWholeHertz(x);  // defined for every double (UBSan watches the cast)
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkReaders(text);
  fuzz::Input input(data, size);
  checkWriters(input.rawDouble());
  checkWriters(leadingNumber(text));
  return 0;
}
