/*
 * Reads and writes the decimal kHz texts of the frequency fields without the locale. numberLength
 * finds how much of a text is a number, and readNumber turns that into a double through
 * from_chars. formatMagnitude writes a magnitude back, in plain or exponent form, from the
 * 15-digit scientific text that decimalOf yields. leadingNumber and afterLeadingNumber first drop
 * blanks, tabs and line feeds anywhere in the text; strictNumber trims only spaces at the ends and
 * needs all that is left to be one number.
 */
#include "core/FrequencyText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace zarrikon {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The longest leading number of `text` (no blanks expected): its length, or
// 0 when the text does not start with one.
std::size_t numberLength(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool point = false;
  std::size_t digits = 0;
  for (; i < text.size(); ++i) {
    if (isDigit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // A lone sign or point ("+", ".") has no digit and so is no number.
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t expStart = j;
    while (j < text.size() && isDigit(text[j])) ++j;
    // An exponent with no digits is left out, so the number ends before the 'e': "12e+" gives
    // length 2.
    if (j > expStart) i = j;
  }
  return i;
}

// Reads a text that numberLength() accepted whole.
double readNumber(std::string_view number) {
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a leading '+'; handling '-'
  // here as well keeps one path.
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  double value = 0.0;
  const std::errc ec = std::from_chars(number.data(), number.data() + number.size(), value,
                                       std::chars_format::general)
                           .ec;
  // On a range error the sign of the decimal exponent decides. magnitude is one more than the
  // exponent of the first nonzero digit: "0.001e-400" gives -3 from the fraction plus -400, so
  // zero, while "5e400" gives 1 + 400, so infinity.
  if (ec == std::errc::result_out_of_range) {
    // Decide overflow or underflow from the decimal magnitude of the text.
    std::int64_t magnitude = 0;
    bool seenPoint = false;
    bool seenNonZero = false;
    std::size_t i = 0;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
      const char c = number[i];
      if (c == '.') {
        seenPoint = true;
      } else if (!seenNonZero) {
        if (c != '0') {
          seenNonZero = true;
          magnitude = seenPoint ? magnitude - 1 : 1;
        } else if (seenPoint) {
          --magnitude;
        }
      } else if (!seenPoint) {
        ++magnitude;
      }
    }
    std::int64_t exponent = 0;
    bool expNegative = false;
    if (i < number.size()) {
      ++i;
      if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
        expNegative = number[i] == '-';
        ++i;
      }
      for (; i < number.size(); ++i) {
        // Accumulation stops past a billion so the count cannot overflow; an exponent that large
        // already decides the outcome.
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
      }
    }
    magnitude += expNegative ? -exponent : exponent;
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  // Otherwise from_chars read the whole text: numberLength() accepts only
  // what it reads.
  return negative ? -value : value;
}

// Digits and decimal exponent of |x| rounded to 15 significant digits,
// trailing zeros dropped: 14060.5 gives {"140605", 4}. The four largest
// doubles round up past the largest double ("1.79769313486232E+308"), a text
// that reads back as infinity; they get the shortest digits that read back as
// themselves instead (up to 17).
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal decimalOf(double magnitude) {
  char buf[64];
  // Fourteen digits after the point make 15 significant digits. If that rounding reads back out of
  // range, the shortest form that reads back as the value is used instead.
  auto result = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
  double back = 0.0;
  if (std::from_chars(buf, result.ptr, back, std::chars_format::scientific).ec ==
      std::errc::result_out_of_range) {
    result = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  }
  const std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  Decimal d;
  const std::size_t e = text.find('e');
  // 14060.5 is written "1.40605000000000e+04": the digits before 'e', less the point, are
  // "140605000000000", and the trailing zeros are dropped below.
  for (std::size_t i = 0; i < e; ++i) {
    if (text[i] != '.') d.digits.push_back(text[i]);
  }
  // The '+' is skipped because from_chars for an int accepts '-' but not '+'.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  d.exponent);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

std::string formatMagnitude(double magnitude, bool zeroBeforePoint) {
  if (std::isnan(magnitude)) return "NaN";
  if (std::isinf(magnitude)) return "Infinity";
  if (magnitude == 0.0) return "0";
  const Decimal d = decimalOf(magnitude);
  const int n = static_cast<int>(d.digits.size());
  std::string out;
  // 1.5e15 has digits "15" and exponent 15, so it is written "1.5E+15".
  if (d.exponent >= 15 || d.exponent < -10) {
    out.push_back(d.digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(d.digits, 1);
    }
    out.append(d.exponent < 0 ? "E-" : "E+");
    out.append(std::to_string(d.exponent < 0 ? -d.exponent : d.exponent));
    return out;
  }
  if (d.exponent >= 0) {
    // whole is the count of digits before the point. 14060.5 has exponent 4, so whole is 5 and the
    // text is "14060.5"; 2000 has digits "2" and exponent 3, so three zeros are padded.
    const int whole = d.exponent + 1;
    if (n <= whole) {
      out = d.digits;
      out.append(static_cast<std::size_t>(whole - n), '0');
    } else {
      out.assign(d.digits, 0, static_cast<std::size_t>(whole));
      out.push_back('.');
      out.append(d.digits, static_cast<std::size_t>(whole));
    }
    return out;
  }
  if (zeroBeforePoint) out.push_back('0');
  out.push_back('.');
  // Below 1 the point is followed by -exponent-1 zeros: 0.005 has exponent -3, which gives ".005"
  // (or "0.005").
  out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
  out.append(d.digits);
  return out;
}

// Only blank, tab and line feed count; a carriage return stays in the text and ends the number.
bool isBlankForLeading(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

namespace {

std::string withoutBlanks(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (const char c : text) {
    if (!isBlankForLeading(c)) compact.push_back(c);
  }
  return compact;
}

}  // namespace

double leadingNumber(std::string_view text) {
  const std::string compact = withoutBlanks(text);
  const std::size_t length = numberLength(compact);
  if (length == 0) return 0.0;
  return readNumber(std::string_view(compact).substr(0, length));
}

std::optional<std::string> afterLeadingNumber(std::string_view text) {
  const std::string compact = withoutBlanks(text);
  const std::size_t length = numberLength(compact);
  if (length == 0) return std::nullopt;
  return compact.substr(length);
}

std::optional<double> strictNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const std::size_t length = numberLength(text);
  if (length == 0 || length != text.size()) return std::nullopt;
  return readNumber(text);
}

std::string spacedText(double x) {
  const bool negative = x < 0.0;
  // A value that is not negative gets a leading blank in place of the sign; -0.0 is not below
  // zero, so it gets the blank.
  std::string out(1, negative ? '-' : ' ');
  out += formatMagnitude(std::fabs(x), false);
  return out;
}

std::string plainText(double x) {
  std::string out = x < 0.0 ? "-" : "";
  out += formatMagnitude(std::fabs(x), true);
  return out;
}

bool resolvesToWholeHertz(double kHz) {
  // nearbyint rounds half to even in the default rounding mode.
  const double n = std::nearbyint(kHz * 10000.0);
  // The negated test also rejects NaN, whose comparisons are all false, and keeps the cast in
  // range (up to 214748.3647 kHz).
  if (!(n >= -2147483648.0 && n <= 2147483647.0)) return false;
  return static_cast<std::int32_t>(n) % 10 == 0;
}

}  // namespace zarrikon
