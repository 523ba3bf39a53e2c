/*
 * Checks that interval arithmetic with directed rounding encloses the true results, using
 * references finer than double: the sign of a fused multiply-add, quad precision and long double.
 * The floating-point rounding mode is state shared by the whole thread; code 2 rounds upward and
 * code 3 downward. Some of the exponential and power functions may leave another mode behind, so
 * the tests set mode 1 again before they compute a reference or go on. Fixed seeds make the random
 * trials repeatable.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "test_support.h"
#include "zovp/constraints/float/float_interval.h"

namespace {

constexpr double FloatIntervalInf = std::numeric_limits<double>::infinity();
// The largest finite double, which is still a valid lower bound when the true value is infinite.
constexpr double MaxDouble = std::numeric_limits<double>::max();
using Quad = __float128;

// Runs f under each of the three modes the engine selects and checks that the mode it finds
// afterwards is the one the caller had.
template <class F>
void expectModeRestored(const char* what, F f) {
  for (int code : {1, 2, 3}) {
    ZovSetFpuRoundingMode(code);
    f();
    EXPECT_EQ(ZovGetFpuRoundingMode(), code) << what;
  }
  // Later references in the same test must not be computed under the last mode tried.
  ZovSetFpuRoundingMode(1);
}

// The exact product a·b lies in [lo, hi]: fma rounds the exact a·b - lo once, keeping its sign.
void expectProductEnclosed(double a, double b, double lo, double hi) {
  // An infinite factor would make the fused form below meaningless, and zero times infinity counts
  // as 0 here, not as NaN.
  if (std::isinf(a) || std::isinf(b) || a == 0 || b == 0) {
    double p = (a == 0 || b == 0) ? 0.0 : a * b;
    EXPECT_LE(lo, p);
    EXPECT_GE(hi, p);
    return;
  }
  // A plain a * b would be rounded before the comparison and could land on the wrong side of lo.
  EXPECT_GE(std::fma(a, b, -lo), 0.0) << a << " * " << b;
  EXPECT_LE(std::fma(a, b, -hi), 0.0) << a << " * " << b;
}

TEST(FloatIntervalTest, ConstantsAreTheirBitPatterns) {
  const ZovIntervalConstants& k = ZovGetIntervalConstants();
  // 2^-52 is the gap above 1. Below 1 doubles lie twice as close, so this constant is two doubles
  // under 1.
  EXPECT_EQ(k.oneMinusUlp, 1.0 - 0x1p-52);
  EXPECT_EQ(k.onePlusUlp, 1.0 + 0x1p-52);
  // The enclosures of log2(e) and ln 2 really enclose them (long double reference).
  EXPECT_LT(k.log2eLow, 1.0L / std::log(2.0L));
  EXPECT_GT(k.log2eHigh, 1.0L / std::log(2.0L));
  // ln 2 is split as head - tail: the head is a short binary fraction just above ln 2, which
  // leaves a small positive tail of about 0.000212.
  long double head = 0.693359375L, tail = head - std::log(2.0L);
  EXPECT_LT(k.ln2HeadLow, head);
  EXPECT_GT(k.ln2HeadHigh, head);
  EXPECT_LT(k.ln2TailLow, tail);
  EXPECT_GT(k.ln2TailHigh, tail);
  EXPECT_LE(k.lnMax, std::log(static_cast<long double>(MaxDouble)));
  EXPECT_LT(k.nearMax, MaxDouble);
  EXPECT_GT(k.tiny, 0.0);
  // Smaller than the least normal double, hence subnormal, but still positive.
  EXPECT_LT(k.tiny, std::numeric_limits<double>::min());
}

TEST(FloatIntervalTest, EdgeCases) {
  ZovSetFpuRoundingMode(2);
  EXPECT_EQ(ZovPowerIntDown(3.5, 0), 1.0);
  EXPECT_EQ(ZovPowerIntUp(3.5, 0), 1.0);
  // Asked after the two power calls, this also shows that they left the upward mode in place.
  EXPECT_TRUE(ZovIsRoundingUpward());
  ZovSetFpuRoundingMode(3);
  EXPECT_TRUE(ZovIsRoundingDownward());
  EXPECT_FALSE(ZovIsRoundingUpward());
  ZovSetFpuRoundingMode(1);
  EXPECT_EQ(ZovPowerIntDown(3.5, 1), 3.5);
  EXPECT_EQ(ZovPowerIntUp(3.5, 1), 3.5);
  // At zero a step relative to the value would not move, so a fixed distance is expected.
  EXPECT_EQ(ZovStepDown(0), -1e-16);
  EXPECT_EQ(ZovStepUp(0), 1e-16);
  EXPECT_EQ(ZovStepDown(1), 0.9999999999999998);
  EXPECT_EQ(ZovStepUp(1), 1.0000000000000002);
  // For a negative value, stepping down means a larger magnitude, the reverse of the case at 1.
  EXPECT_LT(ZovStepDown(-1), -1.0);
  EXPECT_GT(ZovStepUp(-1), -1.0);
  EXPECT_LE(ZovLogDown(1), 0.0);
  EXPECT_GE(ZovLogUp(1), 0.0);

  const ZovIntervalConstants& k = ZovGetIntervalConstants();
  // e^710 is finite but larger than any double, so the enclosure runs from a value near the
  // maximum to infinity.
  EXPECT_EQ(ZovExpDownSafe(710), k.nearMax);
  EXPECT_EQ(ZovExpUpSafe(710), FloatIntervalInf);
  // e^-710 is positive yet extremely small: 0 is below it, and the upper bound must not be 0.
  EXPECT_EQ(ZovExpDownSafe(-710), 0.0);
  EXPECT_EQ(ZovExpUpSafe(-710), k.tiny);
  EXPECT_LE(ZovExpDown(0), 1.0);
  ZovSetFpuRoundingMode(1);
  EXPECT_GE(ZovExpUp(0), 1.0);

  double r[2];
  ZovIntervalMul(r, 0, 0, -FloatIntervalInf, FloatIntervalInf);
  EXPECT_EQ(r[0], 0.0);
  EXPECT_EQ(r[1], 0.0);
  // The corner products are 10, -14, -15 and 21; the least and the greatest are the bounds.
  ZovIntervalMul(r, -2, 3, -5, 7);
  EXPECT_EQ(r[0], -15.0);
  EXPECT_EQ(r[1], 21.0);
  // The base range crosses zero, so the lower bound is 0 and not the smaller end value, 2^2 = 4.
  ZovIntervalPowerInt(r, -3, 2, 2);
  EXPECT_EQ(r[0], 0.0);
  EXPECT_EQ(r[1], 9.0);
  // An odd power is increasing, so each end maps to its own end.
  ZovIntervalPowerInt(r, -3, 2, 3);
  EXPECT_EQ(r[0], -27.0);
  EXPECT_EQ(r[1], 8.0);
  ZovIntervalPowerInt(r, -3, 2, 0);
  EXPECT_EQ(r[0], 1.0);
  EXPECT_EQ(r[1], 1.0);
  // The array is both input and output: the logarithm replaces the two ends in place, and ln 0
  // becomes minus infinity.
  double p[2] = {0, 1};
  ZovIntervalLog(p);
  EXPECT_EQ(p[0], -FloatIntervalInf);
  EXPECT_GE(p[1], 0.0);
  p[0] = 1;
  p[1] = FloatIntervalInf;
  ZovIntervalLog(p);
  EXPECT_LE(p[0], 0.0);
  EXPECT_EQ(p[1], FloatIntervalInf);

  // ln 0.5 < 0 picks the larger exponent for the lower bound, ln 2 > 0 the smaller.
  ZovSetFpuRoundingMode(1);
  // 0.5^2 = 0.25 is the least value for exponents 1 to 2. The result may be rounded below it, so a
  // narrow window is tested.
  EXPECT_LE(ZovPowerRangeDown(0.5, 1, 2), 0.25);
  EXPECT_GT(ZovPowerRangeDown(0.5, 1, 2), 0.2499999);
  EXPECT_LE(ZovPowerRangeDown(2, 1, 2), 2.0);
  EXPECT_GT(ZovPowerRangeDown(2, 1, 2), 1.999999);
  EXPECT_EQ(ZovPowerRangeDown(1, 1, 2), 1.0);
  EXPECT_EQ(ZovPowerDown(0, 3), 0.0);
  // With an infinite base the two directions differ: the lower bound stays finite.
  EXPECT_EQ(ZovPowerDown(FloatIntervalInf, 3), MaxDouble);
  EXPECT_EQ(ZovPowerUp(FloatIntervalInf, 3), FloatIntervalInf);
  ZovSetFpuRoundingMode(1);
}

TEST(FloatIntervalTest, IntervalOperationsRestoreTheMode) {
  double r[2];
  expectModeRestored("add", [&] { ZovIntervalAdd(r, 1, 2, 0.1, 0.3); });
  expectModeRestored("sub", [&] { ZovIntervalSub(r, 1, 2, 0.1, 0.3); });
  expectModeRestored("mul", [&] { ZovIntervalMul(r, -1.1, 2, -0.1, 0.3); });
  expectModeRestored("powerInt", [&] { ZovIntervalPowerInt(r, -1.1, 2.3, 4); });
  expectModeRestored("log", [&] { ZovLogDown(3.3), ZovLogUp(3.3); });
  expectModeRestored("expUp", [&] { ZovExpUp(3.3); });
  expectModeRestored("step", [&] { ZovStepDown(3.3), ZovStepUp(-3.3); });
  // The lower exponential leaves the mode downward.
  ZovSetFpuRoundingMode(1);
  // Mode 1 is set just before, so the downward mode found afterwards can only come from this call.
  ZovExpDown(1.5);
  EXPECT_TRUE(ZovIsRoundingDownward());
  ZovSetFpuRoundingMode(1);
}

TEST(FloatIntervalTest, SumsAndProductsEncloseTheExactResult) {
  std::mt19937_64 rng(20261215);
  std::uniform_real_distribution<double> mant(-1, 1);
  std::uniform_int_distribution<int> expo(-60, 60);
  // Three draws in sixteen give zero or an infinity; the others spread over about 120 powers of
  // two with either sign.
  auto draw = [&] {
    switch (rng() % 16) {
      case 0:
        return 0.0;
      case 1:
        return FloatIntervalInf;
      case 2:
        return -FloatIntervalInf;
      default:
        return std::ldexp(mant(rng), expo(rng));
    }
  };
  for (int i = 0; i < 20000; ++i) {
    double a = draw(), b = draw(), c = draw(), d = draw();
    if (a > b) std::swap(a, b);
    if (c > d) std::swap(c, d);
    // An interval with both ends at the same infinity holds no real number.
    if (std::isinf(a) && a == b) continue;
    if (std::isinf(c) && c == d) continue;
    double r[2];
    ZovIntervalMul(r, a, b, c, d);
    ASSERT_LE(r[0], r[1]);
    // A product over two intervals takes its extremes at the corners, so these four cases cover
    // the whole box.
    for (double x : {a, b})
      for (double y : {c, d}) expectProductEnclosed(x, y, r[0], r[1]);
    if (std::isinf(a) || std::isinf(b) || std::isinf(c) || std::isinf(d)) continue;
    // Sums of doubles within 2^120 of each other are exact in quad precision.
    ZovIntervalAdd(r, a, b, c, d);
    EXPECT_LE(static_cast<Quad>(r[0]), static_cast<Quad>(a) + c);
    EXPECT_GE(static_cast<Quad>(r[1]), static_cast<Quad>(b) + d);
    // A difference is least at a - d and greatest at b - c, so the ends of the second interval
    // swap.
    ZovIntervalSub(r, a, b, c, d);
    EXPECT_LE(static_cast<Quad>(r[0]), static_cast<Quad>(a) - d);
    EXPECT_GE(static_cast<Quad>(r[1]), static_cast<Quad>(b) - c);
  }
  // After thousands of mixed calls the mode must still be the initial one.
  EXPECT_EQ(ZovGetFpuRoundingMode(), 1);
}

TEST(FloatIntervalTest, IntegerPowersEncloseTheExactResult) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int i = 0; i < 5000; ++i) {
    double a = u(rng), b = u(rng);
    if (a > b) std::swap(a, b);
    auto n = static_cast<std::int64_t>(rng() % 7);
    double r[2];
    ZovIntervalPowerInt(r, a, b, n);
    // The extreme values of x^n over [a, b] are at the ends, or 0 for an even power across 0.
    for (double x : {a, b, (a < 0 && b > 0) ? 0.0 : a}) {
      // With n = 0 the loop does not run and p stays 1, which matches x^0. Quad carries 113 bits,
      // so higher powers are rounded far more finely than a double.
      Quad p = 1;
      for (std::int64_t k = 0; k < n; ++k) p *= x;
      EXPECT_LE(static_cast<Quad>(r[0]), p) << x << "^" << n;
      EXPECT_GE(static_cast<Quad>(r[1]), p) << x << "^" << n;
    }
  }
}

TEST(FloatIntervalTest, LogarithmAndExponentialEncloseTheirValues) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> mant(0.5, 1);
  std::uniform_int_distribution<int> expo(-1070, 1023);
  std::uniform_real_distribution<double> ex(-708, 709.7);
  std::uniform_real_distribution<double> small(-3, 3);
  for (int i = 0; i < 20000; ++i) {
    // Odd trials cover nearly all exponents, subnormals included; even ones keep x near 1, where
    // the logarithm is close to 0.
    double x = std::ldexp(mant(rng), i % 2 ? expo(rng) : expo(rng) % 4);
    long double ref = std::log(static_cast<long double>(x));
    double lo = ZovLogDown(x), hi = ZovLogUp(x);
    ASSERT_LE(lo, ref) << x;
    ASSERT_GE(hi, ref) << x;
    // The allowed width is relative to large logarithms but absolute below 1, where a relative
    // limit would shrink to nothing.
    ASSERT_LT(hi - lo, 1e-13 * std::fmax(1.0, std::fabs(lo))) << x;

    double y = i % 3 ? ex(rng) : small(rng);
    long double e = std::exp(static_cast<long double>(y));
    double elo = ZovExpDownSafe(y);
    // The lower exponential may leave rounding downward, so the mode is reset before the upper one
    // is computed.
    ZovSetFpuRoundingMode(1);
    double ehi = ZovExpUpSafe(y);
    ZovSetFpuRoundingMode(1);
    ASSERT_LE(elo, e) << y;
    ASSERT_GE(ehi, e) << y;
    // The reduction by n ln 2 through an enclosure of ln 2 widens the result with |n|.
    ASSERT_LE(ehi - elo, 1e-12 * ehi) << y;

    // One end is always 0: y = -2 gives [-2, 0] and y = 3 gives [0, 3].
    double pr[2] = {std::fmin(y, 0.0), std::fmax(y, 0.0)};
    ZovIntervalExp(pr);
    // The references below are computed inside the assertions, so the mode must be reset first.
    ZovSetFpuRoundingMode(1);
    EXPECT_LE(pr[0], std::exp(static_cast<long double>(std::fmin(y, 0.0))));
    EXPECT_GE(pr[1], std::exp(static_cast<long double>(std::fmax(y, 0.0))));
  }
}

TEST(FloatIntervalTest, RealPowersEncloseTheirValues) {
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> base(0, 50);
  std::uniform_real_distribution<double> expo(0, 6);
  for (int i = 0; i < 5000; ++i) {
    double a = base(rng), b = base(rng), c = expo(rng), d = expo(rng);
    if (a > b) std::swap(a, b);
    if (c > d) std::swap(c, d);
    double r[2];
    ZovIntervalPower(r, a, b, c);
    ZovSetFpuRoundingMode(1);
    // For a base and an exponent that are not negative the power does not decrease as the base
    // grows, so a gives the low end and b the high end.
    EXPECT_LE(r[0], std::pow(static_cast<long double>(a), static_cast<long double>(c)));
    EXPECT_GE(r[1], std::pow(static_cast<long double>(b), static_cast<long double>(c)));
    ZovIntervalPowerRange(r, a, b, c, d);
    ZovSetFpuRoundingMode(1);
    // For a fixed base the power is monotone in the exponent, so its extremes over both ranges lie
    // at the four corners.
    for (double x : {a, b})
      for (double y : {c, d}) {
        long double p = std::pow(static_cast<long double>(x), static_cast<long double>(y));
        EXPECT_LE(r[0], p) << x << "^" << y;
        EXPECT_GE(r[1], p) << x << "^" << y;
      }
  }
}

TEST(FloatIntervalDeathTest, MalformedProductEndsTheProcess) {
  // In this style the child process runs the test binary again instead of continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  double r[2];
  // The first interval has its ends reversed, 3 above 2. That ends the process with a message on
  // the error stream, so no exception can be caught.
  EXPECT_DEATH(ZovIntervalMul(r, 3, 2, 1, 1), "Quadrel : Execution error: Problem in multiplication");
}

}  // namespace
