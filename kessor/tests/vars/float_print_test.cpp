/*
 * Tests how doubles and intervals become decimal text under directed rounding. Random doubles and
 * fixed tables go through convert, which switches the rounding mode around one printer call. The
 * results are compared either as literal text or, after parsing to sign, digits and exponent, with
 * the C library's output. Interval texts are collected through string streams, whose precision
 * sets the digit count of the directed form. The rounding mode is state shared by the whole
 * thread, so a test that changes it has to put it back before the next one runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "test_support.h"
#include "zovp/vars/float_print.h"

namespace {

const double FloatPrintInf = std::numeric_limits<double>::infinity();

// n counts the digits after the first significant one, in fixed form too, so n = 18 asks for 19
// digits. The length limit of 8191 is far above what a double needs at that size, so n alone
// decides how many digits appear.
std::string convert(double x, int n, bool fixed, int mode) {
  int saved = std::fegetround();
  std::fesetround(mode);
  std::string s = ZovExtToDecimal(x, n, 8191, fixed);
  std::fesetround(saved);
  return s;
}

// Sign, significant digits without trailing zeros and decimal exponent of a scientific text in
// either this printer's form ("1.5e-3", "2.") or the C library's ("1.5e-03").
struct Parsed {
  bool negative;
  std::string digits;
  // Power of ten of the first significant digit, which makes the two notations comparable:
  // "0.00123" and "1.23e-3" both give digits 123 and exponent -3.
  int exponent;
  bool operator==(const Parsed&) const = default;
};
Parsed parseScientific(const std::string& text) {
  Parsed p{false, "", 0};
  std::size_t i = 0;
  if (text[i] == '-') p.negative = true, ++i;
  for (; i < text.size() && text[i] != 'e'; ++i)
    if (text[i] != '.') p.digits += text[i];
  // atoi takes the sign and skips leading zeros, so "e-03" and "e-3" both give -3. A text without
  // an 'e' keeps exponent 0.
  if (i < text.size()) p.exponent = std::atoi(text.c_str() + i + 1);
  while (p.digits.size() > 1 && p.digits.back() == '0') p.digits.pop_back();
  // The loop above keeps one digit, so "0.00000" ends as "0". Its exponent is forced to 0 to match
  // what parseFixed returns for zero; the sign is kept.
  if (p.digits == "0") p.exponent = 0;
  return p;
}
// The same from a fixed text ("0.00123", "1200.5", "12345000").
Parsed parseFixed(const std::string& text) {
  Parsed p{false, "", 0};
  std::size_t i = 0;
  if (text[i] == '-') p.negative = true, ++i;
  std::string body = text.substr(i);
  std::size_t point = body.find('.');
  std::string all;
  for (char c : body)
    if (c != '.') all += c;
  // Without a point the whole body is integer places. "1200.5" has 4 of them, giving exponent 4 -
  // 1 - 0 = 3; "0.00123" has 1, and "000123" has three leading zeros, giving 1 - 1 - 3 = -3.
  int integerDigits = static_cast<int>(point == std::string::npos ? body.size() : point);
  std::size_t lead = all.find_first_not_of('0');
  // A zero has to leave here, because substr would throw when given npos.
  if (lead == std::string::npos) return Parsed{p.negative, "0", 0};
  p.digits = all.substr(lead);
  p.exponent = integerDigits - 1 - static_cast<int>(lead);
  while (p.digits.size() > 1 && p.digits.back() == '0') p.digits.pop_back();
  return p;
}

// Four sources are mixed because evenly spread values would hardly ever reach extreme exponents.
// Callers seed the generator with a constant, so a failing value turns up again on the next run.
double randomDouble(std::mt19937_64& rng) {
  switch (rng() % 4) {
    case 0: {  // any finite bit pattern: subnormals and extremes included
      double x;
      do {
        std::uint64_t bits = rng();
        std::memcpy(&x, &bits, sizeof x);
      } while (!std::isfinite(x));
      return x;
    }
    case 1:
      return std::uniform_real_distribution<double>(-1000, 1000)(rng);
    case 2:  // subnormal
      // An integer below 2^52 times 2^-1074 is exactly representable, so nothing is rounded here.
      // The integer may be 0, which yields a zero of either sign.
      return std::ldexp(static_cast<double>(rng() % (1ull << 52)), -1074) * (rng() % 2 ? 1 : -1);
    default:
      // Exponents run from -1022 to 1023 and the factor from 1 to 1.999, so the result is a
      // positive normal number and cannot overflow.
      return std::ldexp(1.0 + static_cast<double>(rng() % 1000) / 1000, static_cast<int>(rng() % 2046) - 1022);
  }
}

// Against the C library, which formats under the current rounding mode: the same digits in both
// directions, scientific and fixed, for many digit counts.
TEST(FloatPrint, DirectedDigitsAgreeWithTheCLibrary) {
  std::mt19937_64 rng(231);
  char ref[64];
  for (int i = 0; i < 2000; ++i) {
    double x = randomDouble(rng);
    // 0 to 18 digits after the first. The longest reference, with sign, 19 digits, point and an
    // exponent like e-324, fits easily in ref.
    int n = static_cast<int>(rng() % 19);
    for (int mode : {FE_DOWNWARD, FE_UPWARD}) {
      int saved = std::fegetround();
      // The reference has to be formatted under the same mode that convert is given. The mode is
      // restored before convert runs, so the check at the end of the loop shows that convert put
      // it back.
      std::fesetround(mode);
      std::snprintf(ref, sizeof ref, "%.*e", n, x);
      std::fesetround(saved);
      Parsed expected = parseScientific(ref);
      std::string sci = convert(x, n, false, mode);
      std::string fix = convert(x, n, true, mode);
      ASSERT_EQ(parseScientific(sci), expected) << x << " n=" << n << " " << sci << " vs " << ref;
      // The fixed text is held against the same scientific reference, since parsing removes the
      // difference in notation.
      ASSERT_EQ(parseFixed(fix), expected) << x << " n=" << n << " " << fix << " vs " << ref;
      EXPECT_EQ(std::fegetround(), saved);
    }
  }
}

// Nineteen significant digits are exact enough to read back the same double in either direction;
// and the lower text never lies above the double, the upper text never below it.
TEST(FloatPrint, NineteenDigitsReadBackAndBracketTheDouble) {
  std::mt19937_64 rng(232);
  for (int i = 0; i < 2000; ++i) {
    double x = randomDouble(rng);
    std::string down = convert(x, 18, false, FE_DOWNWARD);
    std::string up = convert(x, 18, false, FE_UPWARD);
    ASSERT_EQ(std::strtod(down.c_str(), nullptr), x) << down;
    ASSERT_EQ(std::strtod(up.c_str(), nullptr), x) << up;
    // Reading to nearest would hide a text lying slightly on the wrong side of x. Reading the
    // lower text upward gives the smallest double not below it; if that is at most x, the text is
    // too. The upper text is checked the other way round.
    int saved = std::fegetround();
    std::fesetround(FE_UPWARD);
    double downReadUp = std::strtod(down.c_str(), nullptr);  // smallest double >= the text
    std::fesetround(FE_DOWNWARD);
    double upReadDown = std::strtod(up.c_str(), nullptr);  // largest double <= the text
    std::fesetround(saved);
    EXPECT_LE(downReadUp, x) << down;
    EXPECT_GE(upReadDown, x) << up;
  }
}

// Exact values such as 0.5 print alike in both directions. The double nearest to 0.2 lies slightly
// above 0.2, so six digits rounded upward give 2.00001e-1 and downward 2.00000e-1.
TEST(FloatPrint, ConversionCases) {
  const double minSub = std::numeric_limits<double>::denorm_min();
  const double maxD = std::numeric_limits<double>::max();
  struct Case {
    double x;
    int n;
    bool fixed;
    int mode;
    std::string text;
  } cases[] = {
      {0.0, 5, false, FE_DOWNWARD, "0.00000"},
      {0.0, 5, true, FE_UPWARD, "0.00000"},
      {0.1, 18, true, FE_DOWNWARD, "0.1000000000000000055"},
      {0.1, 18, true, FE_UPWARD, "0.1000000000000000056"},
      {0.5, 5, true, FE_DOWNWARD, "0.500000"},
      {0.5, 5, true, FE_UPWARD, "0.500000"},
      {0.2, 5, false, FE_UPWARD, "2.00001e-1"},
      {0.2, 5, false, FE_DOWNWARD, "2.00000e-1"},
      {-0.2, 5, false, FE_DOWNWARD, "-2.00001e-1"},  // away from zero for a negative value
      {-0.2, 5, false, FE_UPWARD, "-2.00000e-1"},
      {9.9999999, 2, false, FE_UPWARD, "1.00e+1"},  // carry out of the first digit
      {9.9999999, 2, true, FE_UPWARD, "10.0"},
      {123456.0, 2, true, FE_DOWNWARD, "123000"},  // missing integer places as zeros
      {123.0, 2, true, FE_DOWNWARD, "123."},       // digits ending at the point
      {1e300, 3, true, FE_DOWNWARD, "1000" + std::string(297, '0')},
      {0.00123, 2, true, FE_DOWNWARD, "0.00122"},  // the double lies just below 0.00123
      {minSub, 3, false, FE_DOWNWARD, "4.940e-324"},
      {minSub, 3, false, FE_UPWARD, "4.941e-324"},
      {maxD, 4, false, FE_DOWNWARD, "1.7976e+308"},
      {maxD, 4, false, FE_UPWARD, "1.7977e+308"},
      {-1.5, 40, false, FE_DOWNWARD, "-1.500000000000000000"},  // digits clamped to 18
      {2.5, -3, false, FE_DOWNWARD, "2."},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.x, c.n, c.fixed, c.mode), c.text) << c.x << " n=" << c.n;
  // Digits limited by the maximum length.
  std::fesetround(FE_DOWNWARD);
  // These calls bypass convert, hence the mode set by hand. A limit of 4 leaves four digits of
  // 0.333..., and in "0.0003" the leading zeros and the point use up the 6. 12345e10 has 15
  // integer places, too many for 5, so 123 is followed by E12 for the other twelve.
  EXPECT_EQ(ZovExtToDecimal(1.0 / 3, 10, 4, false), "3.333e-1");
  EXPECT_EQ(ZovExtToDecimal(0.001 / 3, 10, 6, true), "0.0003");
  EXPECT_EQ(ZovExtToDecimal(12345e10, 2, 5, true), "123E12");
  std::fesetround(FE_TONEAREST);
}

// A precision of 6 shows as six significant digits, one more than the n that convert would take
// for the same text.
std::string directed(double lo, double hi, bool fixed, int precision = 6) {
  std::ostringstream os;
  os.precision(precision);
  ZovPrintIntervalDirected(os, lo, hi, fixed);
  return os.str();
}

// A common part as printed: padded to 18 characters (the sign stands before it).
std::string pad(std::string common) {
  bool negative = common[0] == '-';
  if (negative) common.erase(0, 1);
  // The max keeps a text longer than 18 characters whole, since resize would otherwise cut it.
  common.resize(std::max<std::size_t>(common.size(), 18), ' ');
  return (negative ? "-" : "") + common;
}

// The stream keeps its default precision of 6, which shows where the text falls back to the
// directed form.
std::string base(double lo, double hi, bool fixed) {
  std::ostringstream os;
  ZovPrintIntervalBase(os, lo, hi, fixed);
  return os.str();
}

TEST(FloatPrint, IntervalTexts) {
  const double third = 1.0 / 3;
  // The texts are produced while the table is initialised. In the common-part form each bound is
  // the common number plus its offset: 0.125 is 0.1 + 0.25e-1, and 1995..2005 is written around
  // 2000 with -5 and +5. Infinite ends take a round bracket.
  struct Case {
    std::string got;
    std::string expected;
  } cases[] = {
      {directed(0.1, 0.2, true), "[0.100000..0.200001]"},
      {directed(third, std::nextafter(third, 1.0), true), "[0.333333..0.333334]"},
      {directed(0.1, 0.2, false), "[1.00000e-1..2.00001e-1]"},
      {directed(-FloatPrintInf, FloatPrintInf, true), "(-Infinity..+Infinity)"},
      {directed(2, FloatPrintInf, true), "[2.00000..+Infinity)"},
      {directed(-FloatPrintInf, -3, false, 3), "(-Infinity..-3.00]"},
      {directed(FloatPrintInf, -FloatPrintInf, false), "(+Infinity..-Infinity)"},
      {base(2.5, 2.5, true), "[2.5]"},
      {base(2.0, 2.0, true), "[2]"},
      {base(2.5, 2.5, false), "[2.500000000000000000]"},
      {base(0.1, 0.1, true), "[0.1000000000000000055]"},
      {base(-0.75, -0.75, true), "[-0.75]"},
      // Common parts and offsets.
      {base(0.125, 0.1875, true), "[" + pad("0.1") + " + [0.25e-1..0.875e-1]]"},
      {base(1234.5, 1234.75, true), "[" + pad("1234") + " + [0.5..0.75]]"},
      {base(1.25, 3.5, true), "[" + pad("0") + " + [1.25..3.5]]"},
      {base(1995, 2005, true), "[" + pad("2000") + " + [-5..+5]]"},
      {base(-2005, -1995, true), "[" + pad("-2000") + " + [-5..+5]]"},
      {base(1.9375, 2.0625, true), "[" + pad("2.0") + " + [-0.625e-1..+0.625e-1]]"},
      {base(-0.5, 0.25, true), "[" + pad("0.0") + " + [-0.5e-0..0.25e-0]]"},
      {base(-0.0625, 0.0, true), "[" + pad("0.0") + " + [-0.625e-1..0.0]]"},
      {base(-1.5, 0.0, true), "[" + pad("0.0") + " + [-1.500000000000000000..0.0]]"},
      {base(-0.5, 0.25, false), "[" + pad("0.0") + " + [-5.000000000000000000e-1..2.500000000000000000e-1]]"},
      {base(-FloatPrintInf, 1, true), "(-Infinity..1.00000]"},
      // Texts with an exponent fall back to the directed form (stream precision
      // 6).
      {base(0.125, 0.1875, false), "[1.25000e-1..1.87500e-1]"},
      {base(1.25, 1.5, false), "[" + pad("1") + " + [0.250000000000000000..0.500000000000000000]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Common-part texts read back as numbers: common + offset lands on the bound (to the precision of
// long double), for random intervals of both signs.
TEST(FloatPrint, CommonPartAndOffsetsAddUpToTheBounds) {
  std::mt19937_64 rng(233);
  int formed = 0;
  for (int i = 0; i < 3000; ++i) {
    double scale = std::ldexp(1.0, static_cast<int>(rng() % 40) - 20);
    double a = std::uniform_real_distribution<double>(0.5, 10)(rng) * scale;
    // The width runs from a itself down to a / 2^49, so the bounds share anything from no digits
    // to nearly all of them.
    double width = a * std::ldexp(1.0, -static_cast<int>(rng() % 50));
    double lo = a, hi = a + width;
    // Mirrors the interval below zero. The new hi comes from a because lo has already been
    // overwritten.
    if (rng() % 3 == 0) lo = -hi, hi = -a;
    if (rng() % 7 == 0 && hi > 0) lo = -width;
    std::string sign, common, low, high;
    // Intervals that get no common form are skipped; the count after the loop keeps the test from
    // passing with hardly anything compared.
    if (!ZovFormatCommonPrefix(lo, hi, sign, common, low, high, true)) continue;
    ++formed;
    ASSERT_GE(common.size(), 18u);
    // strtold stops at the padding blanks. The sign belongs to the common part alone, as the
    // offsets carry their own.
    long double c = std::strtold((sign + common).c_str(), nullptr);
    long double l = c + std::strtold(low.c_str(), nullptr), h = c + std::strtold(high.c_str(), nullptr);
    long double tolerance = 1e-15L * std::fabs(static_cast<long double>(hi - lo) + std::fabs(hi));
    EXPECT_NEAR(static_cast<double>(l), lo, static_cast<double>(tolerance)) << sign << common << " " << low;
    EXPECT_NEAR(static_cast<double>(h), hi, static_cast<double>(tolerance)) << sign << common << " " << high;
  }
  EXPECT_GT(formed, 2500);
}

// The float expressions' display follows the manager's display mode.
TEST(FloatPrint, FloatExpressionDisplayModes) {
  ZovManagerI m;
  m.leaveEditMode();
  struct Case {
    int mode;
    const char* text;
  } cases[] = {
      {0, "x[0.1..0.2]"},
      {1, "x[1.00000e-1..2.00001e-1]"},
      {2, "x[0.100000..0.200001]"},
      {3, "x[1.00000e-1..2.00001e-1]"},  // texts with exponents: the directed form
      {4, "x[0                  + [0.1000000000000000055..0.2000000000000000112]]"},
  };
  for (const Case& c : cases) {
    // The mode is read from the manager at printing time, so it has to be set before the output.
    m.setFloatDisplayMode(c.mode);
    std::ostringstream os;
    os << *ZovKSRFloatVar(&m, 0.1, 0.2, "x");
    EXPECT_EQ(os.str(), c.text) << c.mode;
  }
}

// 7 to 11 map to 0 to 4; the values tried outside that range give 1.
TEST(FloatPrint, DisplayCodesOfTheParameterValues) {
  struct Case {
    std::int64_t value;
    int code;
  } cases[] = {{7, 0}, {8, 1}, {9, 2}, {10, 3}, {11, 4}, {6, 1}, {12, 1}, {-1, 1}};
  for (const Case& c : cases) EXPECT_EQ(ZovFloatDisplayCode(c.value), c.code) << c.value;
}

// An interval needs its lower end rounded down and its upper end up, so no single caller's mode
// suits both. Whatever the printers switch to, the caller's mode must be back afterwards.
TEST(FloatPrint, RoundingModeIsRestored) {
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    std::ostringstream os;
    ZovPrintIntervalDirected(os, 0.1, 0.3, true);
    ZovPrintIntervalBase(os, 0.1, 0.3, true);
    ZovPrintIntervalBase(os, 0.1, 0.1, false);
    ZovPrintIntervalBase(os, -0.1, 0.3, false);
    EXPECT_EQ(std::fegetround(), mode);
  }
  // The loop ends in FE_TOWARDZERO, which would otherwise leak into later tests.
  std::fesetround(FE_TONEAREST);
}

}  // namespace
