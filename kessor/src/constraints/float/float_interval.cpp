/*
 * Computes lower and upper bounds for double arithmetic, powers, exponentials and logarithms, so
 * that each pair encloses the real result. The basic operations run in whatever rounding mode is
 * in force, and the functions above them choose that mode first. The exponential and logarithm
 * kernels run to nearest instead, and their callers push the result outward by a relative step.
 * Real powers chain the two: the logarithm's bound times the exponent, rounded the same way, goes
 * to the exponential. The rounding mode is shared state, so the order of mode changes and helper
 * calls matters.
 */
#include "zovp/constraints/float/float_interval.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <iostream>
#include <limits>

#include "zovp/kernel/error_reporter.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/float_expr.h"

// This file is compiled with -frounding-math, and every operation goes through volatile operands,
// so that no floating-point operation is folded or moved across a change of the rounding mode.

namespace {
constexpr double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// The Low and High entries bracket their constant, so a product with the matching end, rounded in
// the matching direction, remains a bound although the constant itself is not representable.
constexpr ZovIntervalConstants Constants{
    fromBits(0x3FEFFFFFFFFFFFFEULL),  // oneMinusUlp
    fromBits(0x3FF0000000000001ULL),  // onePlusUlp
    fromBits(0x3FF71547652B82FDULL),  // log2eLow
    fromBits(0x3FF71547652B82FFULL),  // log2eHigh
    fromBits(0x3FE62FFFFFFFFFFFULL),  // ln2HeadLow
    fromBits(0x3FE6300000000001ULL),  // ln2HeadHigh
    fromBits(0x3F2BD0105C60FE3EULL),  // ln2TailLow
    fromBits(0x3F2BD0105C611B12ULL),  // ln2TailHigh
    fromBits(0x40862E42FEFA39EEULL),  // lnMax
    fromBits(0x7FEFFFFFFFFFF38EULL),  // nearMax
    fromBits(0x0003FFFFFFFFFFA8ULL),  // tiny
    fromBits(0x3FD62E42FEFA39F0ULL),  // halfLn2
};

// ln 2 is split as Ln2Head - Ln2Tail. The low bits of the head are zero, so its product with any
// binary exponent of a double is exact and only the tail's product rounds.
constexpr double Ln2Head = fromBits(0x3FE6300000000000ULL);
constexpr double Ln2Tail = fromBits(0x3F2BD0105C610CA8ULL);
constexpr double SqrtHalf = fromBits(0x3FE6A09E667F3BCDULL);
constexpr double Nudge = fromBits(0x3C9CD2B297D889BCULL);
constexpr double floatIntervalInf = std::numeric_limits<double>::infinity();
constexpr double MaxDouble = std::numeric_limits<double>::max();

// Logarithm kernel coefficients.
constexpr double P[7] = {fromBits(0x3F0809A76A5F974FULL), fromBits(0x3FDFE7EED9795A1AULL),
                         fromBits(0x401A40A2C66C74C9ULL), fromBits(0x403DC9A97E3D411DULL),
                         fromBits(0x404E4E6D64EBDCDCULL), fromBits(0x404C5E122519D312ULL),
                         fromBits(0x4033E3A589B13130ULL)};
constexpr double Q[6] = {fromBits(0x402E10160DFBD0A2ULL), fromBits(0x4054AF6D47AE79C7ULL),
                         fromBits(0x406B9542A44B455AULL), fromBits(0x40733411298310D7ULL),
                         fromBits(0x406ADE942A8D3423ULL), fromBits(0x404DD5784E89C9C8ULL)};
constexpr double R[3] = {fromBits(0xBFE9443DDC6C0E84ULL), fromBits(0x403062FC73027B6BULL),
                         fromBits(0xC050090611222A20ULL)};
constexpr double S[3] = {fromBits(0xC041D60D43EC6D0AULL), fromBits(0x40738180112AE40EULL),
                         fromBits(0xC0880D8919B33F3BULL)};
// Exponential kernel coefficients.
constexpr double E1 = fromBits(0x3F208A008399B72DULL);
constexpr double E2 = fromBits(0x3F9F06E1B1502726ULL);
constexpr double F1 = fromBits(0x3EC92F589857AC41ULL);
constexpr double F2 = fromBits(0x3F64AE563B72044CULL);
constexpr double F3 = fromBits(0x3FCD170DC1A95F1EULL);

// One IEEE operation in the mode in force.
double add(double a, double b) {
  volatile double x = a, y = b;
  volatile double r = x + y;
  return r;
}
double sub(double a, double b) {
  volatile double x = a, y = b;
  volatile double r = x - y;
  return r;
}
double mul(double a, double b) {
  volatile double x = a, y = b;
  volatile double r = x * y;
  return r;
}
double div(double a, double b) {
  volatile double x = a, y = b;
  volatile double r = x / y;
  return r;
}
void down() { std::fesetround(FE_DOWNWARD); }
void up() { std::fesetround(FE_UPWARD); }
void nearest() { std::fesetround(FE_TONEAREST); }

// Saves the rounding state at construction; restore() selects it again (toward zero: nothing).
struct SavedMode {
  int code = ZovGetFpuRoundingMode();
  void restore() const { ZovSetFpuRoundingMode(code); }
};

// Binary exponent k = floor(x log2 e + 1/2) rounded both ways; leaves the mode upward.
void exponentBounds(double x, double& k1, double& k2) {
  // The two results can differ only when x log2 e + 1/2 lies next to an integer; callers then
  // shift x until they agree. For x = 1 the sum is about 1.94 both ways, so both are 1.
  down();
  double t1 = add(mul(Constants.log2eLow, x), 0.5);
  up();
  k1 = std::floor(t1);
  k2 = std::floor(add(mul(Constants.log2eHigh, x), 0.5));
}
}  // namespace

const ZovIntervalConstants& ZovGetIntervalConstants() { return Constants; }

bool ZovIsRoundingDownward() { return std::fegetround() == FE_DOWNWARD; }
bool ZovIsRoundingUpward() { return std::fegetround() == FE_UPWARD; }

namespace {
template <bool Up>
double powerInt(double x, std::int64_t n) {
  if (n == 0) return 1.0;
  // The bound holds for x >= 0, where a partial product rounded one way keeps the next product on
  // that side. A negative factor would flip the side at each step, which is why
  // ZovIntervalPowerInt passes magnitudes and negates the result.
  SavedMode saved;
  Up ? up() : down();
  double r = x;
  // One factor at a time: the bound stays monotone in each product.
  for (std::int64_t i = 1; i < n; ++i) r = mul(r, x);
  saved.restore();
  return r;
}
}  // namespace

double ZovPowerIntDown(double x, std::int64_t n) { return powerInt<false>(x, n); }
double ZovPowerIntUp(double x, std::int64_t n) { return powerInt<true>(x, n); }

// Returns a value below x by a relative step of 2^-52, which is at least one ulp for a normal x.
// This makes a lower bound out of a kernel result that was rounded to nearest.
double ZovStepDown(double x) {
  SavedMode saved;
  double r;
  if (x > 0) {
    down();
    r = mul(x, Constants.oneMinusUlp);
  } else if (x < 0) {
    // Lowering a negative value means growing its magnitude, hence the factor above 1. Rounding up
    // trims the product toward zero, but for a normal x it still ends at least one ulp below x.
    up();
    r = mul(x, Constants.onePlusUlp);
  } else {
    // Scaling cannot move zero, so a fixed small amount is subtracted instead.
    down();
    r = sub(x, Nudge);
  }
  saved.restore();
  return r;
}

double ZovStepUp(double x) {
  SavedMode saved;
  double r;
  if (x > 0) {
    up();
    r = mul(x, Constants.onePlusUlp);
  } else if (x < 0) {
    down();
    r = mul(x, Constants.oneMinusUlp);
  } else {
    up();
    r = add(x, Nudge);
  }
  saved.restore();
  return r;
}

// Expects a mantissa in [0.5, 1) and its exponent from frexp(). A mantissa below sqrt(1/2) is
// doubled and e lowered by one, so that ln x = result + e ln 2 holds with the e left behind. For
// ln 1, frexp() gives 0.5 and e = 1; the kernel turns that into t = 0, result 0 and e = 0.
double ZovLogKernel(double x, int& e) {
  SavedMode saved;
  nearest();
  double result;
  if (e < -2 || e > 2) {
    double z, y;
    if (x < SqrtHalf) {
      e -= 1;
      z = sub(x, 0.5);
      y = add(mul(0.5, z), 0.5);
    } else {
      z = sub(sub(x, 0.5), 0.5);
      y = add(mul(0.5, x), 0.5);
    }
    // With m the reduced mantissa, t equals 2(m - 1)/(m + 1) in both branches, and ln m is taken
    // as t plus t times a rational function of t squared.
    double t = div(z, y);
    double w = mul(t, t);
    double num = mul(add(mul(add(mul(R[0], w), R[1]), w), R[2]), w);
    double den = add(mul(add(mul(add(w, S[0]), w), S[1]), w), S[2]);
    result = add(mul(div(num, den), t), t);
  } else {
    double t;
    if (x < SqrtHalf) {
      e -= 1;
      t = sub(std::ldexp(x, 1), 1.0);
    } else {
      t = sub(x, 1.0);
    }
    // Here t = m - 1, and ln m is t - t^2/2 + t^3 P(t)/Q(t). The small terms are summed first and
    // t is added last, which keeps the rounding error relative to t.
    double w = mul(t, t);
    double p = P[0];
    for (int i = 1; i < 7; ++i) p = add(mul(p, t), P[i]);
    // The leading coefficient of Q is 1 and is not stored, so Horner's scheme starts from t +
    // Q[0]; S is used the same way above.
    double q = add(t, Q[0]);
    for (int i = 1; i < 6; ++i) q = add(mul(q, t), Q[i]);
    result = add(sub(mul(div(mul(p, w), q), t), std::ldexp(w, -1)), t);
  }
  saved.restore();
  return result;
}

namespace {
// ln x = kernel + e·head - e·tail: the kernel stepped outward, e·tail rounded the other way and
// subtracted in the bound's direction, then the exact e·head added in that direction.
template <bool Up>
double logBound(double x) {
  SavedMode saved;
  int e = 0;
  double m = std::frexp(x, &e);
  // e goes in by reference and may come back one lower, so it must not be tested or multiplied
  // before this call.
  double kernel = ZovLogKernel(m, e);
  double k = Up ? ZovStepUp(kernel) : ZovStepDown(kernel);
  if (e != 0) {
    Up ? down() : up();
    double t = mul(static_cast<double>(e), Ln2Tail);
    k = Up ? ZovFloatSubUp(k, t) : ZovFloatSubDown(k, t);
    // This addition sets no mode of its own; it uses the one in force after ZovFloatSubUp or
    // ZovFloatSubDown.
    k = add(k, mul(static_cast<double>(e), Ln2Head));
  }
  saved.restore();
  return k;
}
}  // namespace

double ZovLogDown(double x) { return logBound<false>(x); }
double ZovLogUp(double x) { return logBound<true>(x); }

// Approximates e^r as 1 + 2p/(q - p), where p is odd and q even in r. Equivalently it is (q +
// p)/(q - p), so r = 0 gives exactly 1. It is meant for a reduced argument, about |r| <= ln 2 / 2.
double ZovExpKernel(double r) {
  SavedMode saved;
  nearest();
  double w = mul(r, r);
  double p = mul(add(mul(add(mul(E1, w), E2), w), 1.0), r);
  double q = add(mul(add(mul(add(mul(F1, w), F2), w), F3), w), 2.0);
  double result = add(std::ldexp(div(p, sub(q, p)), 1), 1.0);
  saved.restore();
  return result;
}

namespace {
// x - n ln 2 as an interval: x - n head + n tail.
void reduced(double* j, double x, double n) {
  double i1[2], i2[2];
  ZovIntervalMul(i1, Constants.ln2HeadLow, Constants.ln2HeadHigh, n, n);
  ZovIntervalSub(j, x, x, i1[0], i1[1]);
  ZovIntervalMul(i2, Constants.ln2TailLow, Constants.ln2TailHigh, n, n);
  // j is both input and output here; that works because ZovIntervalAdd takes the ends by value and
  // writes out only after computing both.
  ZovIntervalAdd(j, j[0], j[1], i2[0], i2[1]);
}
}  // namespace

double ZovExpReducedDown(double x, double n) {
  double j[2];
  reduced(j, x, n);
  return j[0];
}

double ZovExpReducedUp(double x, double n) {
  double j[2];
  reduced(j, x, n);
  return j[1];
}

double ZovExpDown(double x) {
  double k1, k2;
  exponentBounds(x, k1, k2);
  while (k1 != k2) {
    down();
    // Rounded down, the subtraction moves x to a lower double even when the amount is smaller than
    // the spacing at x, so each pass makes progress and the result stays a lower bound.
    x = sub(x, Nudge);
    if (x < -Constants.lnMax) return 0.0;
    exponentBounds(x, k1, k2);
  }
  // Rounding can carry the reduced argument slightly past -ln 2 / 2, and the clamp brings it back.
  // For x = 1 and k1 = 1, r is about 0.3069, the kernel gives about 1.3591, and ldexp() doubles it
  // to about 2.7183.
  double r = std::fmax(ZovExpReducedDown(x, k1), -Constants.halfLn2);
  double f = ZovExpKernel(r);
  down();
  return std::ldexp(mul(Constants.oneMinusUlp, f), static_cast<int>(k1));
}

double ZovExpUp(double x) {
  SavedMode saved;
  double k1, k2;
  exponentBounds(x, k1, k2);
  while (k1 != k2) {
    // Relies on exponentBounds() having left the mode upward, so that x really increases.
    x = add(x, Nudge);
    if (x > Constants.lnMax) return floatIntervalInf;
    exponentBounds(x, k1, k2);
  }
  double result = ZovExpUpScaled(x, k1);
  saved.restore();
  return result;
}

// n must be the integer nearest to x / ln 2. With a smaller n the reduced argument would exceed
// halfLn2, the clamp would cut it, and the result would no longer be an upper bound.
double ZovExpUpScaled(double x, double n) {
  SavedMode saved;
  double r = std::fmin(ZovExpReducedUp(x, n), Constants.halfLn2);
  double f = ZovExpKernel(r);
  up();
  double result = std::ldexp(mul(Constants.onePlusUlp, f), static_cast<int>(n));
  saved.restore();
  return result;
}

// Past lnMax a large finite value is still a valid lower bound, and below -lnMax zero is. The
// upper counterpart returns infinity and a tiny positive number, since e^x never reaches 0 for
// finite x.
double ZovExpDownSafe(double x) {
  if (x > Constants.lnMax) return Constants.nearMax;
  if (x < -Constants.lnMax) return 0.0;
  return ZovExpDown(x);
}

double ZovExpUpSafe(double x) {
  if (x > Constants.lnMax) return floatIntervalInf;
  if (x < -Constants.lnMax) return Constants.tiny;
  return ZovExpUp(x);
}

// Expects x >= 0 and c > 0: zero and infinity then map to themselves, and the lower bound of ln x
// yields the lower bound of the power.
double ZovPowerDown(double x, double c) {
  if (x == 0) return 0.0;
  if (x == floatIntervalInf) return MaxDouble;
  double p = ZovFloatMulDown(ZovLogDown(x), c);
  if (p > Constants.lnMax) return Constants.nearMax;
  if (p < -Constants.lnMax) return 0.0;
  return ZovExpDown(p);
}

double ZovPowerUp(double x, double c) {
  if (x == 0) return 0.0;
  if (x == floatIntervalInf) return floatIntervalInf;
  double p = ZovFloatMulUp(ZovLogUp(x), c);
  if (p > Constants.lnMax) return floatIntervalInf;
  if (p < -Constants.lnMax) return Constants.tiny;
  return ZovExpUp(p);
}

double ZovPowerRangeDown(double x, double c1, double c2) {
  if (x == 0) return 0.0;
  // 1 to any finite power is exactly 1, but the general path would widen it, because ZovLogDown(1)
  // is -Nudge and not 0.
  if (x == 1) return 1.0;
  if (x == floatIntervalInf) return MaxDouble;
  double l = ZovLogDown(x);
  // x^c grows with c when x > 1 and shrinks when x < 1, so the sign of the logarithm picks the
  // exponent. For x = 0.5 and exponents [1, 2] it picks 2, giving about 0.25.
  return ZovExpDownSafe(ZovFloatMulDown(l, l > 0 ? c1 : c2));
}

double ZovPowerRangeUp(double x, double c1, double c2) {
  if (x == 0) return 0.0;
  if (x == 1) return 1.0;
  if (x == floatIntervalInf) return floatIntervalInf;
  double l = ZovLogUp(x);
  return ZovExpUpSafe(ZovFloatMulUp(l, l > 0 ? c2 : c1));
}

void ZovIntervalAdd(double* out, double a, double b, double c, double d) {
  SavedMode saved;
  down();
  double lo = add(a, c);
  double hi = ZovFloatAddUp(b, d);
  out[0] = lo;
  out[1] = hi;
  saved.restore();
}

void ZovIntervalSub(double* out, double a, double b, double c, double d) {
  SavedMode saved;
  down();
  double lo = sub(a, d);
  double hi = ZovFloatSubUp(b, c);
  out[0] = lo;
  out[1] = hi;
  saved.restore();
}

void ZovIntervalMul(double* out, double a, double b, double c, double d) {
  SavedMode saved;
  down();
  double lo, hi;
  // A product with a zero factor is exactly 0 (not NaN) where an infinite bound meets it.
  if (a >= 0) {
    if (c >= 0) {
      lo = mul(a, c);
      hi = (b == 0 || d == 0) ? 0.0 : ZovFloatMulUp(b, d);
    } else if (d <= 0) {
      lo = b == 0 ? 0.0 : mul(b, c);
      hi = ZovFloatMulUp(a, d);
    } else {
      lo = b == 0 ? 0.0 : mul(b, c);
      hi = b == 0 ? 0.0 : ZovFloatMulUp(b, d);
    }
  } else if (b <= 0) {
    if (c >= 0) {
      lo = d == 0 ? 0.0 : mul(a, d);
      hi = ZovFloatMulUp(b, c);
    } else if (d <= 0) {
      lo = (d == 0 || b == 0) ? 0.0 : mul(b, d);
      hi = ZovFloatMulUp(a, c);
    } else {
      lo = mul(a, d);
      hi = ZovFloatMulUp(a, c);
    }
  } else {
    if (c >= 0) {
      lo = d == 0 ? 0.0 : mul(a, d);
      hi = d == 0 ? 0.0 : ZovFloatMulUp(b, d);
    } else if (d <= 0) {
      lo = mul(b, c);
      hi = ZovFloatMulUp(a, c);
    } else {
      // With both intervals straddling zero either cross product can be the extreme. [-2, 3] times
      // [-4, 5] gives min(-12, -10) = -12 and max(15, 8) = 15. Both lower products are taken
      // before the upward helpers are called, as mul() uses the mode in force.
      double bc = mul(b, c), ad = mul(a, d);
      lo = std::fmin(bc, ad);
      double bd = ZovFloatMulUp(b, d), ac = ZovFloatMulUp(a, c);
      hi = std::fmax(bd, ac);
    }
  }
  // With a <= b, c <= d and outward rounding, lo cannot exceed hi, so getting here means one of
  // these does not hold.
  if (lo > hi) {
    std::cout.precision(16);
    std::cout << "a:" << a << "\nb:" << b << "\nc:" << c << "\nd:" << d << "\nx:" << lo << "\ny:" << hi << std::endl;
    ZovKSRReportEmptyHandle(0, "Quadrel", "Execution error: Problem in multiplication");
  }
  out[0] = lo;
  out[1] = hi;
  saved.restore();
}

void ZovIntervalPowerInt(double* out, double a, double b, std::int64_t n) {
  SavedMode saved;
  double lo, hi;
  if (n == 0) {
    down();
    lo = 1.0;
    up();
    hi = 1.0;
  } else if (n == 1) {
    lo = a;
    hi = b;
  } else if (n % 2 == 1) {
    // Odd powers keep the order of the ends. A negative end is raised as a magnitude with the
    // opposite rounding and then negated: [-2, 3] cubed gives -(2^3 rounded up) = -8 and 27.
    lo = a >= 0 ? ZovPowerIntDown(a, n) : -ZovPowerIntUp(-a, n);
    hi = b >= 0 ? ZovPowerIntUp(b, n) : -ZovPowerIntDown(-b, n);
  } else if (a >= 0) {
    lo = ZovPowerIntDown(a, n);
    hi = ZovPowerIntUp(b, n);
  } else if (b <= 0) {
    lo = ZovPowerIntDown(-b, n);
    hi = ZovPowerIntUp(-a, n);
  } else {
    down();
    lo = 0.0;
    // The interval contains zero, so the even power's minimum is 0 and its maximum comes from the
    // end of larger magnitude: [-2, 3] squared is [0, 9].
    hi = std::fmax(ZovPowerIntUp(b, n), ZovPowerIntUp(-a, n));
  }
  out[0] = lo;
  out[1] = hi;
  saved.restore();
}

void ZovIntervalExp(double* pair) {
  pair[0] = ZovExpDownSafe(pair[0]);
  pair[1] = ZovExpUpSafe(pair[1]);
}

void ZovIntervalLog(double* pair) {
  pair[0] = pair[0] <= 0 ? -floatIntervalInf : ZovLogDown(pair[0]);
  if (pair[1] < floatIntervalInf) pair[1] = ZovLogUp(pair[1]);
}

void ZovIntervalPower(double* out, double a, double b, double c) {
  double lo = ZovPowerDown(a, c);
  double hi = ZovPowerUp(b, c);
  out[0] = lo;
  out[1] = hi;
}

void ZovIntervalPowerRange(double* out, double a, double b, double c, double d) {
  // Pairing a with the lower bound and b with the upper one is right only while x^c does not
  // decrease in x, so the exponents must not be negative.
  double lo = ZovPowerRangeDown(a, c, d);
  double hi = ZovPowerRangeUp(b, c, d);
  out[0] = lo;
  out[1] = hi;
}
