// Numeric services of the modelling layer: plus infinity, parsing of integer and number texts,
// rounded integer division, roundings, the clamp into the exact-integer range and the CPU clock.
#pragma once

#include "kiv/types.h"

// The process-wide plus-infinity number.
extern KivNum KivInfinity;
// Sets KivInfinity to plus infinity when it does not hold it (done whenever an environment is made).
void KivSetInfinity();

// Integer text: "maxint", "-maxint", "true" and "false" as prefixes, else a base-10 conversion of the
// whole text (leading white space and a sign accepted); an empty or null text gives 0.
// Characters left over: KivParsingNumberMismatch kind 0; out of the 64-bit range: kind 2.
KivInt KivParseInt(const char* text);
// Number text: "infinity"/"Infinity" and "-infinity"/"-Infinity" as prefixes, else KivStrToNum;
// an empty or null text gives 0. Characters left over: KivParsingNumberMismatch kind 1; an exponent
// beyond the range of KivStrToNum: kind 2.
KivNum KivParseNum(const char* text);
// Decimal conversion, correctly rounded over every digit; errno is set to ERANGE when the decimal
// exponent of the significant digits (leading zeros excluded, at most 18 of them read as an integer)
// exceeds 511 in magnitude. When end is given it receives the position after the last character
// used (the start of the text when no digit was found).
KivNum KivStrToNum(const char* text, const char** end = nullptr);

// Strict readers of texts from outside (database columns, settings): true with the value when the
// whole text is one number and nothing else, false otherwise.
// A number: an optional sign, then digits with at most one decimal point and an optional exponent
// ("e" or "E", an optional sign, digits), or "infinity"/"Infinity". An empty text, white space or
// other characters anywhere, and a finite text whose value overflows or underflows give false.
bool KivReadNum(const char* text, KivNum& value);
// A whole number: a number text (as KivReadNum) with an integral value in the 64-bit range; a text
// of digits alone is read exactly.
bool KivReadInt(const char* text, KivInt& value);
// The number truncated toward zero when that lies in low..high; false for NaN and values outside.
bool KivTruncToInt(KivNum x, KivInt low, KivInt high, KivInt& value);

// a / b rounded toward minus infinity; KivWrongUsage when b is 0.
KivInt KivFloorDiv(KivInt a, KivInt b);
// a / b rounded toward plus infinity; KivWrongUsage when b is 0.
KivInt KivCeilDiv(KivInt a, KivInt b);
// floor(x + 0.5).
KivNum KivRoundHalfUp(KivNum x);
// The nearest integral value, halves away from zero; infinities, zeros and NaN unchanged.
KivNum KivRoundHalfAway(KivNum x);
// x truncated toward zero into -(2^53-1) .. 2^53-1; a NaN gives -2^63.
KivInt KivClampToInt(KivNum x);
bool KivIsNaN(KivNum x);
// CPU time of the process in seconds (0 when it cannot be read).
KivNum KivCpuTime();
