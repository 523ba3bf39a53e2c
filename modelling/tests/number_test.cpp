/*
 * Checks the number helpers of kiv/number.h, from reading text to rounding, integer division and
 * the CPU clock. The lenient parsers report bad text by throwing, and mismatchKind turns that
 * exception into a small code which a table row can state. The strict readers answer with a bool
 * and fill an out parameter, while KivStrToNum hands back where it stopped and reports range
 * errors through errno. Its results are compared bit for bit with the C library's strtod. State
 * that outlives a call, errno and KivInfinity, is reset by the tests that depend on it.
 */
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiv/exception.h"
#include "kiv/number.h"

namespace {

const KivNum NumberInf = std::numeric_limits<KivNum>::infinity();

// Kind of the KivParsingNumberMismatch raised by f, or -1 when none is raised.
template <class F>
int mismatchKind(F f) {
  // Only this exception type is caught, so anything else thrown by f escapes and fails the calling
  // test. The message is checked on each catch, and -1 cannot be confused with the kinds 0, 1 and
  // 2 expected below.
  try {
    f();
  } catch (const KivParsingNumberMismatch& e) {
    EXPECT_STREQ(e.getMessage(), "Problem parsing this string");
    return e.getKind();
  }
  return -1;
}

// The words match as prefixes, so "maxint7" and "falsehood" are accepted with their tails ignored.
// Leading blanks are skipped, and empty or null text reads as 0. The last row checks that the
// largest KivInt is read exactly.
TEST(NumberTest, ParseIntSpellingsAndDecimals) {
  struct Case {
    const char* text;
    KivInt value;
  };
  const Case cases[] = {
      {"maxint", KivIntMax},
      {"maxint7", KivIntMax},
      {"-maxint", -KivIntMax},
      {"true", 1},
      {"true1", 1},
      {"false", 0},
      {"falsehood", 0},
      {"42", 42},
      {"  -17", -17},
      {"+5", 5},
      {"", 0},
      {"0", 0},
      {"9223372036854775807", std::numeric_limits<KivInt>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(KivParseInt(c.text), c.value) << c.text;
  EXPECT_EQ(KivParseInt(nullptr), 0);
}

// Kind 0 means the text is not wholly an integer, kind 2 that its value does not fit. A blank
// after the digits is refused although blanks before them are skipped, and a lone blank is an
// error where "" is 0.
TEST(NumberTest, ParseIntErrors) {
  struct Case {
    const char* text;
    int kind;
  };
  const Case cases[] = {
      {"12a", 0},
      {"12 ", 0},
      {" ", 0},
      {"abc", 0},
      {"1.5", 0},
      {"99999999999999999999", 2},
      {"-99999999999999999999", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(mismatchKind([&] { KivParseInt(c.text); }), c.kind) << c.text;
}

TEST(NumberTest, ParsingErrorKeepsTheText) {
  const char* text = "12a";
  try {
    KivParseInt(text);
    FAIL();
  } catch (const KivParsingNumberMismatch& e) {
    EXPECT_EQ(e.getText(), text);
  }
}

// Malformed text gives kind 1 here, where KivParseInt gives 0. Kind 2 covers both ends of the
// range: 1e999 is too large and 1e-999 too small to be represented. The infinity words are also
// matched as prefixes.
TEST(NumberTest, ParseNum) {
  EXPECT_EQ(KivParseNum("Infinity"), NumberInf);
  EXPECT_EQ(KivParseNum("infinity"), NumberInf);
  EXPECT_EQ(KivParseNum("infinityAndMore"), NumberInf);
  EXPECT_EQ(KivParseNum("-infinity"), -NumberInf);
  EXPECT_EQ(KivParseNum("-Infinity"), -NumberInf);
  EXPECT_EQ(KivParseNum("  -2.5e-3"), -0.0025);
  EXPECT_EQ(KivParseNum("3"), 3.0);
  EXPECT_EQ(KivParseNum("0.5"), 0.5);
  EXPECT_EQ(KivParseNum("123.456e2"), 12345.6);
  EXPECT_EQ(KivParseNum(""), 0.0);
  EXPECT_EQ(KivParseNum(nullptr), 0.0);
  EXPECT_EQ(mismatchKind([] { KivParseNum("1.5x"); }), 1);
  EXPECT_EQ(mismatchKind([] { KivParseNum("abc"); }), 1);
  EXPECT_EQ(mismatchKind([] { KivParseNum("1.2.3"); }), 1);
  EXPECT_EQ(mismatchKind([] { KivParseNum("1e999"); }), 2);
  EXPECT_EQ(mismatchKind([] { KivParseNum("1e-999"); }), 2);
}

TEST(NumberTest, StrToNumEndsAndSigns) {
  // Starting from a non-null value proves that the call below really writes null to end.
  const char* end = "unchanged";
  EXPECT_EQ(KivStrToNum(nullptr, &end), 0.0);  // no text: no digit
  EXPECT_EQ(end, nullptr);
  EXPECT_EQ(KivStrToNum(nullptr), 0.0);
  // An exponent mark without digits adds nothing to the value but is still consumed, so the end
  // lies after the "e". The C strtod would stop before it.
  const char* text = "1e";
  EXPECT_EQ(KivStrToNum(text, &end), 1.0);
  EXPECT_EQ(end, text + 2);

  // The sign after the mark is consumed as well: "7E+" is three characters, and the end points at
  // the "x".
  text = "7E+x";
  EXPECT_EQ(KivStrToNum(text, &end), 7.0);
  EXPECT_EQ(end, text + 3);

  text = "  12.5abc";
  EXPECT_EQ(KivStrToNum(text, &end), 12.5);
  // Two blanks and the four characters of "12.5" make 6.
  EXPECT_EQ(end, text + 6);

  // No digit at all: zero with the sign, the end at the start of the text.
  text = "  -.e5";
  KivNum zero = KivStrToNum(text, &end);
  EXPECT_EQ(zero, 0.0);
  // Negative zero compares equal to 0.0, so the sign needs a check of its own.
  EXPECT_TRUE(std::signbit(zero));
  EXPECT_EQ(end, text);

  EXPECT_EQ(KivStrToNum("-.5"), -0.5);
  EXPECT_EQ(KivStrToNum("5."), 5.0);
}

TEST(NumberTest, StrToNumCountsOnlySignificantDigits) {
  // Leading zeros, before or after the point, are not significant digits.
  struct Case {
    const char* text;
    KivNum value;
  };
  // In the row ending in e78 the 1 is the 78th decimal, so the exponent brings it back to exactly
  // 1. A reader that spent its digit budget on the zeros would lose that 1 and return 0.
  const Case cases[] = {
      {"0.00000000000000000125", 1.25e-18},
      {"000000000000000000012.5", 12.5},
      {"0.00000000000000012345", 1.2345e-16},
      {"-0000000000000000000000000000001", -1.0},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000001e78", 1.0},
      {"1234567890123456789012345", 1234567890123456789012345.0},
      {"00000000000000000000000000.000000000000000000000000001234567890123456789", 1.234567890123456789e-27},
  };
  for (const Case& c : cases) EXPECT_EQ(KivStrToNum(c.text), c.value) << c.text;
  // Every digit counts towards the rounding: the halfway point between 1 and the next number,
  // then a digit just above or below it far behind.
  EXPECT_EQ(KivStrToNum("1.00000000000000011102230246251565404236316680908203125"), 1.0);  // tie to even
  // 0x1p-52 is the gap between 1 and the next number. The final 1, far behind the tie, must push
  // the result up by that whole gap.
  EXPECT_EQ(KivStrToNum("1.000000000000000111022302462515654042363166809082031250000001"), 1.0 + 0x1p-52);
  EXPECT_EQ(KivStrToNum("1.000000000000000111022302462515654042363166809082031249999999"), 1.0);
}

// The conversion agrees with the C library's correctly rounded strtod on random and edge-case
// texts: long mantissas, leading and trailing zeros, points anywhere, exponents near the ends of
// the range and subnormal values.
TEST(NumberTest, StrToNumAgreesWithStrtod) {
  // The fixed seed lets a failure be reproduced by running the same build again.
  std::mt19937_64 random(20261214);
  auto digitsOf = [&](int count, bool leadingZeros) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
    if (leadingZeros) text.insert(0, std::string(random() % 30, '0'));
    return text;
  };
  // These sit on rounding borders. 9007199254740993 is 2^53 + 1, halfway between two representable
  // numbers. 2.4e-324 and 2.5e-324 lie on either side of half the smallest subnormal, so the first
  // rounds to zero and the second does not.
  std::vector<std::string> texts = {"0",
                                    "0.0",
                                    "1",
                                    "9007199254740993",
                                    "2.2250738585072011e-308",
                                    "4.9e-324",
                                    "2.5e-324",
                                    "2.4e-324",
                                    "1.7976931348623157e308",
                                    "1.7976931348623158e308",
                                    "0.1",
                                    "0.3",
                                    "5e-324",
                                    "123456789012345678901234567890e-30",
                                    "8.988465674311579539e307"};
  for (int i = 0; i < 4000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    // Every fifth text may have up to 60 random digits, the others up to 20. The count is at least
    // 1, so no text is without a digit.
    std::string digits = digitsOf(1 + static_cast<int>(random() % (i % 5 == 0 ? 60 : 20)), random() % 3 == 0);
    // Position size + 1 stands for no point at all. With three digits the draw is 0 to 4: 0 to 3
    // insert a point, including before the first and after the last digit, and 4 leaves the text
    // whole.
    std::size_t point = random() % (digits.size() + 2);
    if (point <= digits.size()) digits.insert(point, ".");
    text += digits;
    // Exponents run from -350 to 349, past both ends of the range. A digit always follows the "e",
    // which matters because KivStrToNum and strtod place the end differently after a bare mark.
    if (random() % 2 == 0) text += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    char* expectedEnd = nullptr;
    const KivNum expected = std::strtod(text.c_str(), &expectedEnd);
    const char* end = nullptr;
    const KivNum value = KivStrToNum(text.c_str(), &end);
    if (std::isnan(expected)) continue;
    // Comparing bytes also tells -0.0 from 0.0, which EXPECT_EQ on the values would not.
    EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << ": " << value << " vs " << expected;
    EXPECT_EQ(end, text.c_str() + (expectedEnd - text.c_str())) << text;
  }
}

// Unlike the lenient parsers, these refuse empty text, surrounding blanks, words with a tail and
// values out of range. KivReadInt judges the value and not the spelling: "3e2" is 300 and "3.0" is
// 3, but "2.5" is refused.
TEST(NumberTest, StrictReadersTakeOneWholeNumberText) {
  struct Case {
    const char* text;
    bool isNum;  // KivReadNum takes it (with strtod's value)
    bool isInt;  // KivReadInt takes it
    // Compared only where isInt is true. 9223372036854775807 has no exact KivNum and would round
    // up to 2^63, which does not fit, so plain digits cannot take the way through KivNum.
    KivInt whole;
  } cases[] = {
      {"42", true, true, 42},
      {"-7", true, true, -7},
      {"+3", true, true, 3},
      {"3.0", true, true, 3},
      {"3e2", true, true, 300},
      {"-0", true, true, 0},
      {".5", true, false, 0},
      {"5.", true, true, 5},
      {"2.5", true, false, 0},
      {"1e-3", true, false, 0},
      {"9223372036854775807", true, true, std::numeric_limits<KivInt>::max()},
      {"-9223372036854775808", true, true, std::numeric_limits<KivInt>::min()},
      {"9223372036854775808", true, false, 0},
      {"9.3e18", true, false, 0},
      {"-9.223372036854775808e18", true, true, std::numeric_limits<KivInt>::min()},
      {"Infinity", true, false, 0},
      {"-infinity", true, false, 0},
      {"", false, false, 0},
      {" 1", false, false, 0},
      {"1 ", false, false, 0},
      {"abc", false, false, 0},
      {"2,5", false, false, 0},
      {"1e3x", false, false, 0},
      {"1e", false, false, 0},
      {"e5", false, false, 0},
      {"-", false, false, 0},
      {".", false, false, 0},
      {"1..2", false, false, 0},
      {"0x10", false, false, 0},
      {"nan", false, false, 0},
      {"true", false, false, 0},
      {"maxint", false, false, 0},
      {"Infinityx", false, false, 0},
      {"1e400", false, false, 0},
      {"1e-400", false, false, 0},
      {"1e999999999999", false, false, 0},
  };
  for (const Case& c : cases) {
    KivNum number = 0;
    EXPECT_EQ(KivReadNum(c.text, number), c.isNum) << c.text;
    if (c.isNum) {
      EXPECT_EQ(number, std::strtod(c.text, nullptr)) << c.text;
    }
    KivInt whole = 0;
    EXPECT_EQ(KivReadInt(c.text, whole), c.isInt) << c.text;
    if (c.isInt) {
      EXPECT_EQ(whole, c.whole) << c.text;
    }
  }
  KivNum number = 0;
  KivInt whole = 0;
  EXPECT_FALSE(KivReadNum(nullptr, number));
  EXPECT_FALSE(KivReadInt(nullptr, whole));
  // Truncation into a range: the bounds count, NaN and infinities do not fit.
  EXPECT_TRUE(KivTruncToInt(2147483647.9, INT32_MIN, INT32_MAX, whole));
  // The fraction is dropped before the bound is tested, so 2147483647.9 still fits.
  EXPECT_EQ(whole, INT32_MAX);
  EXPECT_TRUE(KivTruncToInt(-2.7, INT32_MIN, INT32_MAX, whole));
  EXPECT_EQ(whole, -2);
  // 4294967299 is 2^32 + 3: cut to 32 bits it would look like a valid 3, so the range must be
  // tested before any narrowing.
  for (KivNum x : {2147483648.0, -2147483649.0, 4294967299.0, NumberInf, -NumberInf, std::nan("")})
    EXPECT_FALSE(KivTruncToInt(x, INT32_MIN, INT32_MAX, whole)) << x;
  // The largest KivInt turned into a KivNum rounds up to 2^63, so a plain "x <= max" would wrongly
  // accept this value.
  EXPECT_FALSE(KivTruncToInt(std::ldexp(1.0, 63), std::numeric_limits<KivInt>::min(),
                             std::numeric_limits<KivInt>::max(), whole));
}

TEST(NumberTest, StrToNumExponentRange) {
  // A successful call does not clear errno, so it is zeroed before each conversion whose errno is
  // checked.
  errno = 0;
  KivNum big = KivStrToNum("1e600");
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(big, NumberInf);
  errno = 0;
  EXPECT_EQ(KivStrToNum("2e300"), 2e300);
  EXPECT_EQ(errno, 0);
  // A very long exponent is cut, not overflowed.
  errno = 0;
  EXPECT_EQ(KivStrToNum("1e-99999999999999999999999"), 0.0);
  EXPECT_EQ(errno, ERANGE);
}

TEST(NumberTest, FloorAndCeilDivision) {
  struct Case {
    KivInt a, b, floor, ceil;
  };
  // Built-in division truncates toward zero, so -7 / 2 is -3 there, while the floor is -4. The
  // rows cover the four sign pairs, exact quotients and a zero dividend.
  const Case cases[] = {
      {-7, 2, -4, -3}, {7, -2, -4, -3}, {7, 2, 3, 4}, {-7, -2, 3, 4}, {6, 3, 2, 2},
      {-6, 3, -2, -2}, {0, 5, 0, 0},    {1, 5, 0, 1}, {-1, 5, -1, 0}, {KivIntMax, 2, KivIntMax / 2, KivIntMax / 2 + 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KivFloorDiv(c.a, c.b), c.floor) << c.a << "/" << c.b;
    EXPECT_EQ(KivCeilDiv(c.a, c.b), c.ceil) << c.a << "/" << c.b;
  }
  // The lowest KivInt has no positive counterpart, so an implementation that negates its operands
  // would overflow here.
  const KivInt min = std::numeric_limits<KivInt>::min();
  EXPECT_EQ(KivFloorDiv(min, 1), min);
  EXPECT_EQ(KivCeilDiv(min, 2), min / 2);
  EXPECT_THROW(KivFloorDiv(1, 0), KivWrongUsage);
  EXPECT_THROW(KivCeilDiv(1, 0), KivWrongUsage);
}

TEST(NumberTest, Roundings) {
  // The two roundings differ on negative ties: -2.5 goes to -3 away from zero, but up to -2.
  EXPECT_EQ(KivRoundHalfAway(2.5), 3.0);
  EXPECT_EQ(KivRoundHalfAway(-2.5), -3.0);
  EXPECT_EQ(KivRoundHalfAway(2.4), 2.0);
  EXPECT_EQ(KivRoundHalfAway(-2.4), -2.0);
  EXPECT_EQ(KivRoundHalfAway(-2.6), -3.0);
  EXPECT_EQ(KivRoundHalfAway(NumberInf), NumberInf);
  EXPECT_EQ(KivRoundHalfAway(-NumberInf), -NumberInf);
  EXPECT_TRUE(std::signbit(KivRoundHalfAway(-0.0)));
  EXPECT_TRUE(std::isnan(KivRoundHalfAway(std::nan(""))));
  EXPECT_EQ(KivRoundHalfUp(-2.5), -2.0);
  EXPECT_EQ(KivRoundHalfUp(2.5), 3.0);
  EXPECT_EQ(KivRoundHalfUp(-2.6), -3.0);
}

TEST(NumberTest, ClampToInt) {
  EXPECT_EQ(KivClampToInt(1e300), KivIntMax);
  EXPECT_EQ(KivClampToInt(-1e300), -KivIntMax);
  EXPECT_EQ(KivClampToInt(NumberInf), KivIntMax);
  EXPECT_EQ(KivClampToInt(3.9), 3);
  EXPECT_EQ(KivClampToInt(-3.9), -3);
  EXPECT_EQ(KivClampToInt(9007199254740991.0), KivIntMax);
  // NaN maps to the lowest KivInt, which differs from the -KivIntMax given for large negative
  // values.
  EXPECT_EQ(KivClampToInt(std::nan("")), std::numeric_limits<KivInt>::min());
  EXPECT_TRUE(KivIsNaN(std::nan("")));
  EXPECT_FALSE(KivIsNaN(NumberInf));
}

TEST(NumberTest, InfinityIsRestored) {
  EXPECT_EQ(KivInfinity, NumberInf);
  // KivInfinity is a writable global, so it must be restored before other tests in this process
  // read it.
  KivInfinity = 1.0;
  KivSetInfinity();
  EXPECT_EQ(KivInfinity, NumberInf);
}

TEST(NumberTest, CpuTimeNeverRunsBackwards) {
  KivNum first = KivCpuTime();
  // The volatile sink keeps the loop from being optimized away, so that CPU time is really spent.
  volatile double sink = 0;
  for (int i = 0; i < 100000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
  EXPECT_GE(first, 0.0);
  EXPECT_GE(KivCpuTime(), first);
}

// The clock reads seconds: a busy loop measured by the C library's process clock reads about the
// same on this one (a clock in milliseconds would read a thousand times more).
TEST(NumberTest, CpuTimeIsInSeconds) {
  const std::clock_t start = std::clock();
  const KivNum first = KivCpuTime();
  volatile double sink = 0;
  while (static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC < 0.05)
    for (int i = 0; i < 10000; ++i) sink = sink + std::sqrt(static_cast<double>(i));
  const KivNum measured = KivCpuTime() - first;
  const double reference = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  // The factor of two either way absorbs clock granularity: for 0.05 s of reference, readings
  // between 0.025 and 0.1 pass.
  EXPECT_GT(measured, reference / 2);
  EXPECT_LT(measured, reference * 2);
}

}  // namespace
