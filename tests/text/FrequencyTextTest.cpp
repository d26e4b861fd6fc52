#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <locale>
#include <optional>
#include <random>
#include <string>

#include "core/FrequencyText.h"

namespace zarrikon {
namespace {

const double inf = std::numeric_limits<double>::infinity();

// Shows texts with their blanks and control characters visible.
std::string shown(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "'";
}

TEST(LeadingNumber, ReadsTheLongestLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"14060", 14060},
      {"7040.1.5", 7040.1},
      {"", 0},
      {"14,060", 14},
      {"1 4060", 14060},
      {".5", 0.5},
      {"abc", 0},
      {"\t14\n060", 14060},
      {"5.", 5},
      {"-2.5", -2.5},
      {"+3", 3},
      {"1e3", 1000},
      {"1E3", 1000},
      {"2.5e-1", 0.25},
      {"1e", 1},
      {"1e+", 1},
      {"1ex", 1},
      {"14060abc", 14060},
      {" 14059.5", 14059.5},
      {"14088  ", 14088},
      {".", 0},
      {"-", 0},
      {"+.", 0},
      {"-.5", -0.5},
      {"--5", 0},
      {"0007047.500", 7047.5},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0},
      {"0.000001e400", inf},
      {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.text));
    EXPECT_EQ(leadingNumber(c.text), c.value);
  }
}

TEST(LeadingNumber, TinyNegativeUnderflowKeepsItsSign) {
  const double v = leadingNumber("-1e-400");
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(std::signbit(v));
}

TEST(StrictNumber, WholeTextMustBeANumberApartFromOuterBlanks) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {" 14059.5", 14059.5},
      {"14060", 14060},
      {"  7047.5  ", 7047.5},
      {"1e3", 1000},
      {"-2.5", -2.5},
      {"+3", 3},
      {".5", 0.5},
      {"5.", 5},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"7040.1.5", std::nullopt},
      {"14060abc", std::nullopt},
      {"14 060", std::nullopt},
      {"14,060", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"\t5", std::nullopt},  // only blanks are trimmed
      {"5\n", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.text));
    EXPECT_EQ(strictNumber(c.text), c.value);
  }
}

TEST(StrictNumber, HugeExponentsGiveInfinityOrZero) {
  EXPECT_EQ(strictNumber("1e400"), inf);
  EXPECT_EQ(strictNumber("-1e400"), -inf);
  EXPECT_EQ(strictNumber("1e-400"), 0.0);
}

struct FormatCase {
  double x;
  const char* spaced;
  const char* plain;
};

TEST(FormatText, SpacedAndPlain) {
  const FormatCase cases[] = {
      {14059.5, " 14059.5", "14059.5"},
      {14060, " 14060", "14060"},
      {-2.5, "-2.5", "-2.5"},
      {0, " 0", "0"},
      {-0.0, " 0", "0"},
      {0.5, " .5", "0.5"},
      {-0.25, "-.25", "-0.25"},
      {14088, " 14088", "14088"},
      // Slightly above 14060.3; 15 significant digits, not the shortest
      // text that reads back as the same double.
      {14060.1 + 0.2, " 14060.3", "14060.3"},
      {0.1 + 0.2, " .3", "0.3"},
      {7047.0005, " 7047.0005", "7047.0005"},
      {0.001, " .001", "0.001"},
      {-0.0625, "-.0625", "-0.0625"},
      {30000, " 30000", "30000"},
      {100, " 100", "100"},
      {123456789012345.0, " 123456789012345", "123456789012345"},
      {99999.99999999999, " 100000", "100000"},  // rounding carries into a new digit
      {1.0 / 3.0, " .333333333333333", "0.333333333333333"},
      {2.0 / 3.0, " .666666666666667", "0.666666666666667"},
      {14060.123456789012, " 14060.123456789", "14060.123456789"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::setprecision(17) << c.x);
    EXPECT_EQ(spacedText(c.x), c.spaced);
    EXPECT_EQ(plainText(c.x), c.plain);
  }
}

TEST(FormatText, TheExtremeDoublesReadBackFinite) {
  // The four largest doubles round to "1.79769313486232E+308" at 15 digits,
  // past the largest double (1.7976931348623157E+308): they keep the shortest
  // digits that read back exactly. The next one down has 15 digits again, and
  // so do the smallest ones. The texts are worked out apart from this code.
  const double max = std::numeric_limits<double>::max();
  struct Case {
    double x;
    const char* text;
    bool exact;  // reads back as x itself, not only within 15 digits
  };
  const Case cases[] = {
      {max, "1.7976931348623157E+308", true},
      {0x1.ffffffffffffep+1023, "1.7976931348623155E+308", true},
      {0x1.ffffffffffffdp+1023, "1.7976931348623153E+308", true},
      {0x1.ffffffffffffcp+1023, "1.7976931348623151E+308", true},
      {0x1.ffffffffffffbp+1023, "1.79769313486231E+308", false},
      // The smallest subnormal, where 15 digits are more than the double holds,
      // and the smallest normal double.
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324", true},
      {std::numeric_limits<double>::min(), "2.2250738585072E-308", false},
  };
  for (const Case& c : cases) {
    for (const double x : {c.x, -c.x}) {
      SCOPED_TRACE(::testing::Message() << std::setprecision(17) << x);
      EXPECT_EQ(plainText(x), (x < 0 ? "-" : "") + std::string(c.text));
      EXPECT_EQ(spacedText(x), (x < 0 ? "-" : " ") + std::string(c.text));
      for (const std::string& text : {plainText(x), spacedText(x)}) {
        const double back = leadingNumber(text);
        EXPECT_TRUE(std::isfinite(back)) << text;
        EXPECT_EQ(strictNumber(text), back) << text;
        if (c.exact) {
          EXPECT_EQ(back, x) << text;
        } else {
          EXPECT_LE(std::fabs(back - x), 0.5e-14 * std::fabs(x)) << text;
        }
      }
    }
  }
}

TEST(FormatText, IntegerThroughPlainText) {
  const int kHz = 14088;
  EXPECT_EQ(plainText(kHz), "14088");
}

// The largest error that rounding x to 15 significant digits may make.
double halfUnitOf15thDigit(double x) {
  const double exponent = std::floor(std::log10(std::fabs(x)));
  return 0.5 * std::pow(10.0, exponent - 14.0);
}

TEST(FormatText, ReadsBackWithinFifteenDigits) {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> kinds(0, 3);
  std::uniform_real_distribution<double> wide(-1e6, 1e6);
  std::uniform_real_distribution<double> band(400.0, 30000.0);
  std::uniform_real_distribution<double> small(1e-6, 1.0);
  std::uniform_int_distribution<int> millis(0, 999);
  for (int i = 0; i < 20000; ++i) {
    double x = 0;
    switch (kinds(random)) {
      case 0:
        x = wide(random);
        break;
      case 1:
        x = band(random);
        break;
      case 2:
        // A keypad-like entry plus a step, as the step commands make.
        x = std::floor(band(random)) + millis(random) / 1000.0 + 0.2;
        break;
      default:
        x = (i % 2 ? -1 : 1) * small(random);
        break;
    }
    SCOPED_TRACE(::testing::Message() << std::setprecision(17) << x);
    const std::string spaced = spacedText(x);
    const std::string plain = plainText(x);
    // Plus one unit in the last place for reading the decimal text back.
    const double bound =
        halfUnitOf15thDigit(x) + (std::nextafter(std::fabs(x), inf) - std::fabs(x));
    ASSERT_LE(std::fabs(leadingNumber(spaced) - x), bound) << shown(spaced);
    ASSERT_LE(std::fabs(leadingNumber(plain) - x), bound) << shown(plain);
    // Both forms are whole numbers to the strict reader too.
    ASSERT_EQ(strictNumber(spaced), leadingNumber(spaced)) << shown(spaced);
    ASSERT_EQ(strictNumber(plain), leadingNumber(plain)) << shown(plain);
    // Writing the read-back value gives the same text again.
    ASSERT_EQ(spacedText(leadingNumber(spaced)), spaced);
    ASSERT_EQ(plainText(leadingNumber(plain)), plain);
    // The two forms differ only in the sign place and the zero before ".".
    ASSERT_EQ(spaced[0], x < 0 ? '-' : ' ');
    ASSERT_NE(plain[0], ' ');
  }
}

TEST(ResolvesToWholeHertz, AtMostThreeDecimalsInKHz) {
  // The product e * 10000 is worked out exactly (Python Decimal) for the
  // cases that sit near a half.
  struct Case {
    double kHz;
    bool passes;
  };
  const Case cases[] = {
      {14060.001, true},       // 140600010
      {14060.0005, false},     // 140600005
      {14060.00004, true},     // 140600000.40000000596 -> 140600000
      {14060.00099, true},     // 140600009.90000000596 -> 140600010: rounded, not cut
      {7047.5, true},          // 70475000
      {7047.0005, false},      // 70470005
      {14060, true},           //
      {0, true},               //
      {0.00005, true},         // exactly 0.5 -> 0 (halves go to even)
      {-0.00005, true},        // exactly -0.5 -> 0
      {14060.00005, true},     // exactly 140600000.5 -> 140600000
      {0.00015, false},        // 1.49999999999999977796 -> 1
      {0.00035, false},        // exactly 3.5 -> 4
      {14060.00015, false},    // exactly 140600001.5 -> 140600002
      {14060.00095, true},     // 140600009.5 as a double product -> 140600010, not ...09
      {214748.364, true},      // 2147483640: top of the 32-bit range
      {214748.3647, false},    // 2147483647, in range
      {214748.36475, false},   // exactly 2147483647.5 -> 2147483648: out of range
      {-214748.364, true},     // -2147483640
      {-214748.36485, false},  // exactly -2147483648.5 -> -2147483648, remainder -8
      {-214748.3649, false},   // -2147483649: out of range
      {1e12, false},
      {-1e12, false},
      {inf, false},
      {-inf, false},
      {std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::setprecision(17) << c.kHz);
    EXPECT_EQ(resolvesToWholeHertz(c.kHz), c.passes);
  }
}

// A numpunct with a decimal comma, for a C++ global locale that would break
// any conversion going through iostreams.
class CommaPunct final : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* now = std::setlocale(LC_ALL, nullptr);
    savedC_ = now != nullptr ? now : "C";
    savedCpp_ = std::locale();
  }
  void TearDown() override {
    std::locale::global(savedCpp_);
    std::setlocale(LC_ALL, savedC_.c_str());
  }

  static void expectPointConversions() {
    EXPECT_EQ(leadingNumber("7047.5"), 7047.5);
    EXPECT_EQ(leadingNumber("14,060"), 14);
    EXPECT_EQ(strictNumber(" 14059.5"), 14059.5);
    EXPECT_EQ(strictNumber("14059,5"), std::nullopt);
    EXPECT_EQ(spacedText(14059.5), " 14059.5");
    EXPECT_EQ(spacedText(0.5), " .5");
    EXPECT_EQ(plainText(-2.5), "-2.5");
    EXPECT_EQ(plainText(123456.25), "123456.25");
    EXPECT_TRUE(resolvesToWholeHertz(14060.001));
  }

 private:
  std::string savedC_;
  std::locale savedCpp_;
};

TEST_F(LocaleTest, DecimalCommaInTheCppGlobalLocale) {
  std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  expectPointConversions();
}

TEST_F(LocaleTest, UnderTheSystemLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "C.UTF-8"};
  const char* used = nullptr;
  for (const char* name : names) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      used = name;
      break;
    }
  }
  if (used == nullptr) GTEST_SKIP() << "no such locale installed";
  try {
    std::locale::global(std::locale(used));
  } catch (const std::runtime_error&) {
    // The C library has it but the C++ library cannot build it; the C side
    // is still in force.
  }
  RecordProperty("locale", used);
  expectPointConversions();
}

}  // namespace
}  // namespace zarrikon
