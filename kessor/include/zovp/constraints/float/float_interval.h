// Float interval arithmetic with outward rounding: directed-rounding elementary functions (powers,
// exponential, logarithm) and the interval operations built on them. Lower bounds are computed with
// the processor rounding downward, upper bounds upward; each operation says which mode it leaves.
#pragma once

#include <cstdint>

bool ZovIsRoundingDownward();
bool ZovIsRoundingUpward();

// Lower and upper bounds of x^n for x >= 0 (n = 0 gives 1 and leaves the mode untouched).
double ZovPowerIntDown(double x, std::int64_t n);
double ZovPowerIntUp(double x, std::int64_t n);
// A double at least one unit in the last place below (above) x; 0 steps to -1e-16 (1e-16).
double ZovStepDown(double x);
double ZovStepUp(double x);
// ln of the mantissa m in [0.5, 1) after adjusting the exponent e, rounded to nearest.
double ZovLogKernel(double m, int& e);
double ZovLogDown(double x);
double ZovLogUp(double x);
// exp r for |r| <= ln 2 / 2, rounded to nearest.
double ZovExpKernel(double r);
double ZovExpReducedDown(double x, double n);
double ZovExpReducedUp(double x, double n);
double ZovExpUpScaled(double x, double n);
// ZovExpDown leaves the mode downward.
double ZovExpDown(double x);
double ZovExpUp(double x);
double ZovExpDownSafe(double x);
double ZovExpUpSafe(double x);
// x^c for x >= 0, c >= 0; the Down forms leave the mode downward, the Up forms upward.
double ZovPowerDown(double x, double c);
double ZovPowerUp(double x, double c);
// Bounds of x^c over c in [c1, c2].
double ZovPowerRangeDown(double x, double c1, double c2);
double ZovPowerRangeUp(double x, double c1, double c2);

// Interval operations: out receives [lower, upper].
void ZovIntervalAdd(double* out, double a, double b, double c, double d);
void ZovIntervalSub(double* out, double a, double b, double c, double d);
void ZovIntervalMul(double* out, double a, double b, double c, double d);
void ZovIntervalPowerInt(double* out, double a, double b, std::int64_t n);
// In place on the pair.
void ZovIntervalExp(double* pair);
void ZovIntervalLog(double* pair);
void ZovIntervalPower(double* out, double a, double b, double c);
void ZovIntervalPowerRange(double* out, double a, double b, double c, double d);

// The constants of the interval arithmetic, exact bit patterns.
struct ZovIntervalConstants {
  double oneMinusUlp, onePlusUlp, log2eLow, log2eHigh, ln2HeadLow, ln2HeadHigh, ln2TailLow, ln2TailHigh, lnMax, nearMax,
      tiny, halfLn2;
};
const ZovIntervalConstants& ZovGetIntervalConstants();
