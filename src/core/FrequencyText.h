#pragma once

#include <optional>
#include <string>
#include <string_view>

// Frequency text: decimal kHz as the three fields hold it. "." is the decimal
// point whatever the locale; nothing here reads the C or C++ locale.
//
// A number is an optional sign, digits with at most one "." among them (at
// least one digit), and an optional exponent: E or e, an optional sign,
// digits. A number too large for a double reads as infinity, one too small
// as zero.
namespace zarrikon {

// Lenient: drops every blank, tab and line feed, then reads the longest
// leading number; 0 when there is none. Never fails.
double leadingNumber(std::string_view text);

// What follows the leading number that leadingNumber reads, blanks dropped
// as it drops them ("" for a text that is one number); nothing when the text
// does not start with a number at all.
std::optional<std::string> afterLeadingNumber(std::string_view text);

// Strict: apart from blanks at either end the whole text must be one number.
std::optional<double> strictNumber(std::string_view text);

// Text of a double: magnitude rounded to 15 significant digits in plain
// decimal, trailing zeros and a bare point dropped. spacedText puts a blank
// before a value that is not negative and no zero before the point (" .5",
// " 0"); plainText does neither ("0.5", "0"). Magnitudes of 10^15 and more,
// or below 10^-10, are written with an exponent ("1.5E+15"). Every finite
// double reads back as a finite value: the four largest of each sign, whose
// 15 digits round past the largest double, keep as many digits as they need
// ("1.7976931348623157E+308").
std::string spacedText(double x);
std::string plainText(double x);

// The resolution rule: the entry times 10000, rounded half to even as a
// 32-bit signed count of tenths of a hertz, must be a whole number of hertz.
// An entry whose count leaves the 32-bit range fails.
bool resolvesToWholeHertz(double kHz);

}  // namespace zarrikon
