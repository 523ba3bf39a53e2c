// Number parsing, rounded integer division, roundings, the clamp into the exact-integer range and
// the process CPU clock.
#include "kiv/number.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "kiv/exception.h"

KivNum KivInfinity = std::numeric_limits<KivNum>::infinity();

void KivSetInfinity() {
  if (KivInfinity != std::numeric_limits<KivNum>::infinity()) KivInfinity = std::numeric_limits<KivNum>::infinity();
}

namespace {

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Magnitude of the decimal exponent beyond which a number text is out of range.
constexpr int MaxExponent = 511;

}  // namespace

KivInt KivParseInt(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  if (startsWith(text, "maxint")) return KivIntMax;
  if (startsWith(text, "-maxint")) return -KivIntMax;
  if (startsWith(text, "true")) return 1;
  if (startsWith(text, "false")) return 0;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  bool outOfRange = errno == ERANGE;
  if (*end != '\0') throw KivParsingNumberMismatch(text, KivParsingNumberMismatch::IntegerLeftOver);
  if (outOfRange) throw KivParsingNumberMismatch(text, KivParsingNumberMismatch::OutOfRange);
  return static_cast<KivInt>(value);
}

KivNum KivParseNum(const char* text) {
  if (text == nullptr || *text == '\0') return 0.0;
  if (startsWith(text, "infinity") || startsWith(text, "Infinity")) return std::numeric_limits<KivNum>::infinity();
  if (startsWith(text, "-infinity") || startsWith(text, "-Infinity")) return -std::numeric_limits<KivNum>::infinity();
  errno = 0;
  const char* end = nullptr;
  KivNum value = KivStrToNum(text, &end);
  bool outOfRange = errno == ERANGE;
  if (*end != '\0') throw KivParsingNumberMismatch(text, KivParsingNumberMismatch::NumberLeftOver);
  if (outOfRange) throw KivParsingNumberMismatch(text, KivParsingNumberMismatch::OutOfRange);
  return value;
}

KivNum KivStrToNum(const char* text, const char** end) {
  if (text == nullptr) {
    // No text: no digit, the value 0.
    if (end != nullptr) *end = nullptr;
    return 0.0;
  }
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }

  // The mantissa: the longest run of digits with at most one decimal point. Leading zeros are not
  // significant: the exponent checked against the range counts from the first non-zero digit.
  const char* mantissa = p;
  KivInt digits = 0;
  KivInt pointAt = -1;
  KivInt firstSignificant = -1;
  for (;; ++p) {
    char c = *p;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (c != '0' && firstSignificant < 0) firstSignificant = digits;
      ++digits;
      continue;
    }
    if (c != '.' || pointAt >= 0) break;
    pointAt = digits;
  }
  if (digits == 0) {
    if (end != nullptr) *end = text;
    return negative ? -0.0 : 0.0;
  }
  if (pointAt < 0) pointAt = digits;

  // The exponent: an optional sign and digits after an "e" or "E" (without digits it is 0, the end
  // then after the "e" and its sign).
  KivInt exponent = 0;
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool exponentNegative = false;
    if (*p == '-') {
      exponentNegative = true;
      ++p;
    } else if (*p == '+') {
      ++p;
    }
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      // Saturates far beyond the cut so that long digit runs cannot overflow.
      if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (exponentNegative) exponent = -exponent;
  }
  if (end != nullptr) *end = p;

  KivNum value = 0.0;
  if (firstSignificant >= 0) {
    // The exponent of the significant digits read as an integer of at most 18 digits.
    KivInt significant = digits - firstSignificant;
    KivInt scale = exponent + pointAt - firstSignificant - std::min<KivInt>(significant, 18);
    if (scale > MaxExponent || scale < -MaxExponent) errno = ERANGE;
    // The correctly rounded value of the whole text (every digit counts).
    auto [stop, error] = std::from_chars(mantissa, p, value, std::chars_format::general);
    (void)stop;
    if (error == std::errc::result_out_of_range) {
      KivInt magnitude = exponent + pointAt - firstSignificant;  // 10^(magnitude-1) <= |value|
      value = magnitude > 0 ? std::numeric_limits<KivNum>::infinity() : 0.0;
    }
  }
  return negative ? -value : value;
}

namespace {

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

// The length of the number text at p (sign, mantissa, exponent), 0 when there is none.
std::size_t numberSyntax(const char* p, bool& nonZero) {
  const char* at = p;
  if (*at == '-' || *at == '+') ++at;
  std::size_t digits = 0;
  bool point = false;
  for (;; ++at) {
    if (isDigitChar(*at)) {
      nonZero = nonZero || *at != '0';
      ++digits;
    } else if (*at == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return 0;
  if (*at == 'e' || *at == 'E') {
    const char* exponent = at + 1;
    if (*exponent == '-' || *exponent == '+') ++exponent;
    if (!isDigitChar(*exponent)) return 0;
    while (isDigitChar(*exponent)) ++exponent;
    at = exponent;
  }
  return std::size_t(at - p);
}

}  // namespace

bool KivReadNum(const char* text, KivNum& value) {
  if (text == nullptr) return false;
  const char* unsigned_ = text + (*text == '-' || *text == '+' ? 1 : 0);
  if (std::strcmp(unsigned_, "infinity") == 0 || std::strcmp(unsigned_, "Infinity") == 0) {
    value = *text == '-' ? -std::numeric_limits<KivNum>::infinity() : std::numeric_limits<KivNum>::infinity();
    return true;
  }
  bool nonZero = false;
  const std::size_t length = numberSyntax(text, nonZero);
  if (length == 0 || text[length] != '\0') return false;
  errno = 0;
  const char* end = nullptr;
  const KivNum read = KivStrToNum(text, &end);
  // Beyond the range: an exponent too large, an infinite value, or a zero from non-zero digits.
  if (errno == ERANGE || end != text + length || std::isinf(read) || (read == 0 && nonZero)) return false;
  value = read;
  return true;
}

bool KivReadInt(const char* text, KivInt& value) {
  if (text == nullptr) return false;
  const char* digits = text + (*text == '-' || *text == '+' ? 1 : 0);
  const std::size_t length = std::strlen(text);
  if (*digits != '\0' && std::all_of(digits, text + length, isDigitChar)) {
    long long exact = 0;
    // from_chars takes no plus sign.
    const char* from = *text == '+' ? digits : text;
    const auto [stop, error] = std::from_chars(from, text + length, exact);
    if (error != std::errc() || stop != text + length) return false;
    value = static_cast<KivInt>(exact);
    return true;
  }
  KivNum number = 0;
  if (!KivReadNum(text, number) || std::trunc(number) != number) return false;
  return KivTruncToInt(number, std::numeric_limits<KivInt>::min(), std::numeric_limits<KivInt>::max(), value);
}

bool KivTruncToInt(KivNum x, KivInt low, KivInt high, KivInt& value) {
  if (std::isnan(x)) return false;
  const KivNum whole = std::trunc(x);
  // Within -2^63 .. 2^63 (exclusive) the conversion is defined; the bounds are then compared exactly.
  if (whole < -std::ldexp(1.0, 63) || whole >= std::ldexp(1.0, 63)) return false;
  const KivInt truncated = static_cast<KivInt>(whole);
  if (truncated < low || truncated > high) return false;
  value = truncated;
  return true;
}

namespace {
[[noreturn]] void divisionByZero(const char* message) { throw KivWrongUsage(message); }
}  // namespace

KivInt KivFloorDiv(KivInt a, KivInt b) {
  if (b == 0) divisionByZero("KivFloorDiv: division by zero");
  // Wide arithmetic so that negating the smallest integer is defined.
  __int128 x = a;
  __int128 y = b;
  if (y < 0) {
    x = -x;
    y = -y;
  }
  __int128 q = x < 0 ? (x + 1) / y - 1 : x / y;
  return static_cast<KivInt>(q);
}

KivInt KivCeilDiv(KivInt a, KivInt b) {
  if (b == 0) divisionByZero("KivCeilDiv: division by zero");
  __int128 x = a;
  __int128 y = b;
  if (y < 0) {
    x = -x;
    y = -y;
  }
  __int128 q = x <= 0 ? x / y : (x - 1) / y + 1;
  return static_cast<KivInt>(q);
}

KivNum KivRoundHalfUp(KivNum x) { return std::floor(x + 0.5); }

KivNum KivRoundHalfAway(KivNum x) {
  if (std::isinf(x) || x == 0.0) return x;
  if (x > 0) {
    KivNum f = std::floor(x);
    return x - f < 0.5 ? f : std::ceil(x);
  }
  if (x < 0) {
    KivNum c = std::ceil(x);
    return c - x < 0.5 ? c : std::floor(x);
  }
  return x;  // NaN
}

KivInt KivClampToInt(KivNum x) {
  if (std::isnan(x)) return std::numeric_limits<KivInt>::min();
  if (x < -static_cast<KivNum>(KivIntMax)) return -KivIntMax;
  if (x > static_cast<KivNum>(KivIntMax)) return KivIntMax;
  return static_cast<KivInt>(x);
}

bool KivIsNaN(KivNum x) { return std::isnan(x); }

KivNum KivCpuTime() {
  timespec ts{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) == 0)
    return static_cast<KivNum>(ts.tv_sec) + static_cast<KivNum>(ts.tv_nsec) * 1e-9;
  std::clock_t c = std::clock();
  if (c == static_cast<std::clock_t>(-1)) return 0.0;
  return static_cast<KivNum>(c) / CLOCKS_PER_SEC;
}
