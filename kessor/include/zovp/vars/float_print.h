// Directed decimal printing of doubles and float intervals: a lower bound is never printed above
// the stored double and an upper bound never below it, so a displayed domain never looks tighter
// than it is. Conversions are exact (no intermediate rounding) and reentrant.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// Decimal text of x with the first digit and n further digits (n clamped to 0..18), directed by the
// processor rounding mode: when digits are cut off, the magnitude goes up when the mode points away
// from zero for the sign of x (upward for a positive x, downward for a negative one), else the
// digits are truncated. Scientific form ("d.ddd", "e" and the exponent when it is not 0) or fixed
// form; m bounds the digits written. x must be finite.
std::string ZovExtToDecimal(double x, int n, int m, bool fixed);

// "[lower..upper]" with the lower bound converted downward and the upper upward, with the stream's
// precision as the number of significant digits; infinite ends print "(-Infinity.." and
// "..+Infinity)". The rounding mode in force before the call is restored.
void ZovPrintIntervalDirected(std::ostream& os, double lower, double upper, bool fixed);
// A point interval as "[value]"; otherwise a common decimal part with the two bounds as offsets,
// "[common + [lowOffset..highOffset]]", falling back to the directed text.
void ZovPrintIntervalBase(std::ostream& os, double lower, double upper, bool fixed);
// Splits [lower, upper] into a sign, a common part (padded to 18 characters) and two offsets;
// returns 1 when the form applies, else 0.
int ZovFormatCommonPrefix(double lower, double upper, std::string& sign, std::string& common, std::string& lowOffset,
                          std::string& highOffset, bool fixed);

// Display code of the float expressions (the manager's float display mode) for a value of the
// solver parameter "FloatDisplay": 7 "Standard" 0, 8 "IntScientific" 1, 9 "IntFixed" 2,
// 10 "BasScientific" 3, 11 "BasFixed" 4; any other value 1.
int ZovFloatDisplayCode(std::int64_t parameterValue);
