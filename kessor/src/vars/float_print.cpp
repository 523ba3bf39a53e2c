/*
 * Turns doubles and intervals into decimal text, rounded by the floating-point mode in force.
 * exactDecimal expands a magnitude into all its digits, and ZovExtToDecimal cuts them and reads
 * the mode to decide whether the last kept digit goes up. ZovPrintIntervalDirected rounds the
 * lower bound down and the upper one up, so the printed range encloses the real one.
 * ZovPrintIntervalBase prefers a shared prefix plus two offsets, and uses the directed form when
 * ZovFormatCommonPrefix returns 0. The mode is shared state, restored by a guard.
 */
#include "zovp/vars/float_print.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

namespace {

constexpr int MaxDigits = 18;
constexpr int MaxLength = 8191;

// Restores the rounding mode of the caller when it leaves.
class floatPrintRoundingGuard {
public:
  floatPrintRoundingGuard() : mode_(std::fegetround()) {}
  floatPrintRoundingGuard(const floatPrintRoundingGuard&) = delete;
  floatPrintRoundingGuard& operator=(const floatPrintRoundingGuard&) = delete;
  ~floatPrintRoundingGuard() { std::fesetround(mode_); }

private:
  int mode_;
};

// Every decimal digit of a finite non-zero magnitude: |x| = d0.d1d2... x 10^exponent.
struct ExactDecimal {
  std::string digits;
  int exponent = 0;
};

// Little-endian big integer in base 10^9.
class BigDecimal {
public:
  explicit BigDecimal(std::uint64_t v) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(v % Base));
      v /= Base;
    } while (v);
  }
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      std::uint64_t p = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(p % Base);
      carry = p / Base;
    }
    while (carry) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % Base));
      carry /= Base;
    }
  }
  // Multiplies by base^count in steps of base^chunkPower.
  void multiplyPower(std::uint32_t base, int count, std::uint32_t chunk, int chunkPower) {
    // chunk must equal base^chunkPower. Fewer than chunkPower factors remain afterwards, so rest
    // stays below chunk and fits 32 bits.
    for (; count >= chunkPower; count -= chunkPower) multiply(chunk);
    std::uint32_t rest = 1;
    for (; count > 0; --count) rest *= base;
    if (rest > 1) multiply(rest);
  }
  std::string toString() const {
    std::string s = std::to_string(limbs_.back());
    char buf[16];
    for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
      // Lower limbs need their leading zeros: 2^30 is held as {73741824, 1} and must read
      // 1073741824, not 173741824.
      std::snprintf(buf, sizeof buf, "%09u", limbs_[i]);
      s += buf;
    }
    return s;
  }

private:
  static constexpr std::uint64_t Base = 1000000000;
  std::vector<std::uint32_t> limbs_;
};

// Exact, since a double is an integer times a power of two. For 0.75 the mantissa reduces to 3
// with e2 = -2; 3 x 5^2 = 75 and shift = -2, so the digits are 75 and the exponent is 2 - 1 - 2 =
// -1.
ExactDecimal exactDecimal(double magnitude) {
  int e2 = 0;
  double fraction = std::frexp(magnitude, &e2);  // magnitude = fraction x 2^e2, fraction in [0.5, 1)
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  e2 -= 53;
  // Subnormals carry fewer bits: the mantissa stays an exact integer either way.
  while (mantissa && (mantissa & 1) == 0) {
    mantissa >>= 1;
    ++e2;
  }
  BigDecimal n(mantissa);
  int shift = 0;
  if (e2 >= 0) {
    n.multiplyPower(2, e2, 1u << 29, 29);
  } else {
    n.multiplyPower(5, -e2, 1220703125u, 13);  // x = m 5^k / 10^k
    shift = e2;
  }
  ExactDecimal d;
  d.digits = n.toString();
  d.exponent = static_cast<int>(d.digits.size()) - 1 + shift;
  return d;
}

// A negative number rounded down grows in magnitude, as a positive one does rounded up. Under the
// other modes the answer is false and the digits are simply cut.
bool awayFromZero(bool negative) {
  int mode = std::fegetround();
  return negative ? mode == FE_DOWNWARD : mode == FE_UPWARD;
}

// Removes zeros after the point, then a final point.
void trimFraction(std::string& s) {
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

std::string stripLeadingZeros(const std::string& s) {
  std::size_t i = s.find_first_not_of('0');
  return i == std::string::npos ? std::string() : s.substr(i);
}

void trimTrailingZeros(std::string& s) {
  while (!s.empty() && s.back() == '0') s.pop_back();
}

}  // namespace

// x must be finite; the callers here filter infinities first. 0.05 with n = 2 keeps the digits 500
// and drops a non-zero tail, so the fixed form is 0.0500 downward and 0.0501 upward.
std::string ZovExtToDecimal(double x, int n, int m, bool fixed) {
  const bool negative = std::signbit(x);
  n = n < 0 ? 0 : n > MaxDigits ? MaxDigits : n;
  const std::size_t kept = static_cast<std::size_t>(n) + 1;
  std::string digits(kept, '0');
  int exponent = 0;
  if (x != 0) {
    ExactDecimal d = exactDecimal(std::fabs(x));
    exponent = d.exponent;
    // Set only by a non-zero dropped digit, so a value that fits in the kept digits is never moved
    // by the rounding.
    bool cut = false;
    for (std::size_t i = 0; i < d.digits.size(); ++i) {
      if (i < kept)
        digits[i] = d.digits[i];
      else if (d.digits[i] != '0')
        cut = true;
    }
    if (cut && awayFromZero(negative)) {
      // A run of nines wraps to zeros and the digit before it takes the carry, so kept digits 1299
      // become 1300.
      std::size_t i = kept;
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i > 0) {
        ++digits[i - 1];
      } else {
        digits[0] = '1';  // 99..9 became 100..0: one more decimal place
        ++exponent;
      }
    }
  }
  std::string out = negative ? "-" : "";
  if (!fixed) {
    out += digits[0];
    out += '.';
    out.append(digits, 1, std::min<std::size_t>(kept - 1, m > 1 ? static_cast<std::size_t>(m - 1) : 0));
    if (exponent != 0) {
      out += 'e';
      if (exponent > 0) out += '+';
      out += std::to_string(exponent);
    }
    return out;
  }
  if (exponent >= 0) {
    std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (integerDigits <= kept) {
      out.append(digits, 0, integerDigits);
      out += '.';
      out.append(digits, integerDigits, std::string::npos);
    } else {
      // The integer part is longer than the kept digits: zeros fill the missing places, or an E
      // count when there are m or more, and no point is written.
      out += digits;
      std::size_t missing = integerDigits - kept;
      if (missing >= static_cast<std::size_t>(m))
        out += "E" + std::to_string(missing);
      else
        out.append(missing, '0');
    }
    return out;
  }
  std::string text = "0.";
  text.append(static_cast<std::size_t>(-exponent - 1), '0');
  text += digits;
  if (m > 0 && text.size() > static_cast<std::size_t>(m)) text.resize(static_cast<std::size_t>(m));
  return out + text;
}

void ZovPrintIntervalDirected(std::ostream& os, double lower, double upper, bool fixed) {
  floatPrintRoundingGuard guard;
  int n = static_cast<int>(os.precision()) - 1;
  if (lower == -INFINITY) {
    os << "(-Infinity..";
  } else if (lower == INFINITY) {
    os << "(+Infinity..";
  } else {
    std::fesetround(FE_DOWNWARD);
    std::string text = ZovExtToDecimal(lower, n, MaxLength, fixed);
    std::fesetround(FE_TONEAREST);
    os << "[" << text << "..";
  }
  if (upper == -INFINITY) {
    os << "-Infinity)";
  } else if (upper == INFINITY) {
    os << "+Infinity)";
  } else {
    std::fesetround(FE_UPWARD);
    std::string text = ZovExtToDecimal(upper, n, MaxLength, fixed);
    std::fesetround(FE_TONEAREST);
    os << text << "]";
  }
}

void ZovPrintIntervalBase(std::ostream& os, double lower, double upper, bool fixed) {
  floatPrintRoundingGuard guard;
  if (lower == upper && std::isfinite(lower)) {
    std::fesetround(FE_DOWNWARD);
    std::string text = ZovExtToDecimal(lower, MaxDigits, MaxLength, fixed);
    std::fesetround(FE_TONEAREST);
    if (fixed) trimFraction(text);
    os << "[" << text << "]";
    return;
  }
  std::string sign, common, low, high;
  if (ZovFormatCommonPrefix(lower, upper, sign, common, low, high, fixed))
    os << "[" << sign << common << " + [" << low << ".." << high << "]]";
  else
    ZovPrintIntervalDirected(os, lower, upper, fixed);
}

namespace {

// Offset of a bound around 0: "-0.<digits>e-<zeros>" for a text whose integer part is 0, else the
// text itself.
std::string offsetAroundZero(const std::string& text, bool negative, bool fixed) {
  // In fixed form 0.05 strips to .05, giving z = 1 and digits 5, written 0.5e-1. A text such as
  // 3.5 does not start with a point and is returned whole.
  std::string rest = stripLeadingZeros(text);
  const char* sign = negative ? "-" : "";
  if (rest.empty() || rest[0] != '.') return sign + rest;
  std::size_t z = 0;
  while (z + 1 < rest.size() && rest[z + 1] == '0') ++z;
  std::string digits = rest.substr(z + 1);
  if (fixed) trimTrailingZeros(digits);
  if (digits.empty()) return "0.0";
  return std::string(sign) + "0." + digits + "e-" + std::to_string(z);
}

// The offset of one bound's rest after the common part (see ZovFormatCommonPrefix).
std::string offsetText(const std::string& rest, const char* sign, bool fixed, bool pointCommon, bool carry,
                       bool neitherPassed, std::int64_t k) {
  // A rest such as 0.25 has only zeros before its point and is scaled by the zeros after it; 3.5
  // still holds integer digits and is written as it stands. Without a point in the rest, leading
  // zeros count towards the exponent only if the point is already behind.
  std::size_t point = rest.find('.');
  std::string body = stripLeadingZeros(rest);
  std::size_t leading = rest.size() - body.size();
  bool raw = false;
  std::int64_t z = 0;
  std::string digits;
  if (point != std::string::npos && !body.empty() && body[0] == '.') {
    std::size_t i = 1;
    while (i < body.size() && body[i] == '0') ++i;
    z = static_cast<std::int64_t>(i - 1);
    digits = body.substr(i);
  } else if (point != std::string::npos) {
    raw = true;
    digits = body;
  } else {
    digits = body;
    z = pointCommon || carry ? static_cast<std::int64_t>(leading) : 0;
  }
  if (fixed) {
    trimTrailingZeros(digits);
    if (!digits.empty() && digits.back() == '.') digits.pop_back();
  }
  if (digits.empty()) return "0.0";
  if (raw || (!carry && !pointCommon && neitherPassed)) return sign + digits;
  std::string out = std::string(sign) + "0." + digits;
  // k places are already in the common part and z more are zeros: 3.125..3.1875 shares 3.1, so k =
  // 1 and the offsets are 0.25e-1 and 0.875e-1.
  if (k != 0 || z != 0) out += "e" + std::to_string(-(k + z));
  return out;
}

bool passesPoint(const std::string& rest) {
  if (rest.find('.') == std::string::npos) return false;
  std::string body = stripLeadingZeros(rest);
  return !body.empty() && body[0] == '.';
}

}  // namespace

// Returns 0, leaving the strings untouched, for a non-finite bound or, away from zero, a text with
// an exponent. For 123.5..127.25 in fixed form the shared 12 is filled to 120 and the offsets are
// 3.5 and 7.25.
int ZovFormatCommonPrefix(double lower, double upper, std::string& sign, std::string& common, std::string& lowOffset,
                          std::string& highOffset, bool fixed) {
  if (!std::isfinite(lower) || !std::isfinite(upper)) return 0;
  floatPrintRoundingGuard guard;
  std::fesetround(FE_DOWNWARD);
  std::string low = ZovExtToDecimal(lower, MaxDigits, MaxLength, fixed);
  std::fesetround(FE_UPWARD);
  std::string high = ZovExtToDecimal(upper, MaxDigits, MaxLength, fixed);
  std::fesetround(FE_TONEAREST);

  if (lower <= 0 && upper >= 0) {
    common = "0.0";
    sign.clear();
    lowOffset = offsetAroundZero(low.substr(1), true, fixed);
    highOffset = offsetAroundZero(high[0] == '-' ? high.substr(1) : high, false, fixed);
    common.resize(18, ' ');
    return 1;
  }
  if (low.find('e') != std::string::npos || high.find('e') != std::string::npos) return 0;
  const bool negative = lower < 0;
  sign = negative ? "-" : "";
  // Both bounds lie on the same side of zero here, so magnitudes are compared and one sign serves
  // both.
  if (low[0] == '-') low.erase(0, 1);
  if (high[0] == '-') high.erase(0, 1);
  std::size_t lowPoint = low.find('.'), highPoint = high.find('.');
  if (lowPoint != std::string::npos && highPoint != std::string::npos) {
    // Equal indexes then mean equal decimal places: 9.5 beside 10.25 becomes 09.5.
    if (lowPoint < highPoint) low.insert(0, highPoint - lowPoint, '0');
    if (highPoint < lowPoint) high.insert(0, lowPoint - highPoint, '0');
  }
  std::size_t p = 0;
  while (p < low.size() && p < high.size() && low[p] == high[p]) ++p;
  common = low.substr(0, p);
  std::size_t commonPoint = common.find('.');
  const bool pointCommon = commonPoint != std::string::npos;
  std::int64_t k = pointCommon ? static_cast<std::int64_t>(common.size() - commonPoint - 1) : 0;

  // The bound farther from zero is the outer one.
  std::string& outer = negative ? low : high;
  std::string& inner = negative ? high : low;
  bool carry = false;
  std::size_t advance = 0;
  bool ended = p + 1 >= outer.size() || p + 1 >= inner.size();
  if (!ended) {
    // When outer is just above a round number and inner just below it, that number becomes the
    // base. 9.5..10.25 differs at 1 against 0, followed by 0 against 9, so common becomes 10 and
    // the offsets are -0.5 and +0.25.
    char o = outer[p], i = inner[p], on = outer[p + 1], in = inner[p + 1];
    bool farApart = (o - i >= 2 || i - o >= 2) && i != '9' && o != '1';
    if (farApart) {
      // no carry
    } else if (on == '.' && in == '.') {
      // Here the point separates the two digits: 2.9375..3.0625 gets the base 3.0, and advance = 2
      // skips the digit and the point, leaving 9375 and 0625.
      if (p + 2 < outer.size() && p + 2 < inner.size() && outer[p + 2] == '0' && inner[p + 2] == '9') {
        carry = true;
        common += o;
        common += ".0";
        advance = 2;
      }
    } else if (on == '0' && in == '9') {
      carry = true;
      common += o;
      if (!pointCommon) {
        std::size_t point = outer.find('.', p + 1);
        std::size_t end = point == std::string::npos ? outer.size() : point;
        common.append(end - (p + 1), '0');
      }
      advance = 1;
    }
  }
  if (!carry && !pointCommon) {
    // Zeros for the places of the lower text's rest before its point.
    std::size_t point = low.find('.', p);
    std::size_t end = point == std::string::npos ? low.size() : point;
    if (end > p) common.append(end - p, '0');
  }
  std::string lowRest = low.substr(std::min(low.size(), p + advance));
  std::string highRest = high.substr(std::min(high.size(), p + advance));
  if (carry) {
    // The digit o has joined the base after the point, so the offsets start one place further
    // right.
    if (pointCommon) ++k;
    // The inner rest becomes its ten's complement.
    std::string& in = negative ? highRest : lowRest;
    // The inner bound is now measured back from the base: 9.5 turns into 0.4999..., and adding one
    // in the last place gives 0.5, each 9 handing the one on to the left.
    for (char& c : in)
      if (c >= '0' && c <= '9') c = static_cast<char>('9' - (c - '0'));
    for (std::size_t j = in.size(); j-- > 0;) {
      if (in[j] == '.') continue;
      if (in[j] == '9') {
        in[j] = '0';
        continue;
      }
      ++in[j];
      break;
    }
  }
  if (!common.empty() && common.back() == '.') common.pop_back();
  bool neitherPassed = !passesPoint(lowRest) && !passesPoint(highRest);
  // After a carry the base lies between the bounds, so the offsets have opposite signs whatever
  // the base's own sign: -10.25..-9.5 is -10 with -0.25 and +0.5. Otherwise both offsets point
  // away from zero.
  const char* lowSign = carry ? "-" : negative ? "-" : "";
  const char* highSign = carry ? "+" : negative ? "-" : "";
  lowOffset = offsetText(lowRest, lowSign, fixed, pointCommon, carry, neitherPassed, k);
  highOffset = offsetText(highRest, highSign, fixed, pointCommon, carry, neitherPassed, k);
  if (common.size() < 18) common.resize(18, ' ');
  return 1;
}

// Values 7 to 11 map to display modes 0 to 4, so 9 gives 2; other values fall back to 1.
int ZovFloatDisplayCode(std::int64_t parameterValue) {
  return parameterValue >= 7 && parameterValue <= 11 ? static_cast<int>(parameterValue - 7) : 1;
}
