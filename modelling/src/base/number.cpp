// Number parsing, rounded integer division, roundings, the clamp into the exact-integer range and
// the process CPU clock.
#include "kiv/number.h"

#include <cctype>
#include <cerrno>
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

// Magnitude cut of the decimal exponent, and the powers of ten chosen by its bits.
constexpr int MaxExponent = 511;
constexpr double PowersOf10[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256};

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

  // The mantissa: the longest run of digits with at most one decimal point.
  int pointAt = -1;
  int mantissaSize = 0;
  const char* mantissa = p;
  for (;; ++mantissaSize, ++p) {
    char c = *p;
    if (std::isdigit(static_cast<unsigned char>(c))) continue;
    if (c != '.' || pointAt >= 0) break;
    pointAt = mantissaSize;
  }
  const char* afterMantissa = p;
  if (pointAt < 0) {
    pointAt = mantissaSize;
  } else {
    mantissaSize -= 1;  // the point is not a digit
  }

  KivNum fraction = 0.0;
  const char* stop = text;
  if (mantissaSize > 0) {
    // At most 18 digits are used; the dropped ones scale through the exponent.
    KivInt fractionExponent;
    if (mantissaSize > 18) {
      fractionExponent = pointAt - 18;
      mantissaSize = 18;
    } else {
      fractionExponent = pointAt - mantissaSize;
    }
    const char* q = mantissa;
    auto nextDigit = [&q]() {
      char c = *q++;
      if (c == '.') c = *q++;
      return static_cast<KivInt>(c - '0');
    };
    KivInt first = 0;
    for (; mantissaSize > 9; --mantissaSize) first = 10 * first + nextDigit();
    KivInt second = 0;
    for (; mantissaSize > 0; --mantissaSize) second = 10 * second + nextDigit();
    fraction = 1.0e9 * static_cast<KivNum>(first) + static_cast<KivNum>(second);

    // The exponent.
    p = afterMantissa;
    KivInt exponent = 0;
    bool exponentNegative = false;
    if (*p == 'e' || *p == 'E') {
      ++p;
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
    }
    exponent = exponentNegative ? fractionExponent - exponent : fractionExponent + exponent;

    bool divide = exponent < 0;
    if (divide) exponent = -exponent;
    if (exponent > MaxExponent) {
      exponent = MaxExponent;
      errno = ERANGE;
    }
    KivNum scale = 1.0;
    for (const double* d = PowersOf10; exponent != 0; exponent >>= 1, ++d)
      if (exponent & 1) scale *= *d;
    fraction = divide ? fraction / scale : fraction * scale;
    stop = p;
  }

  if (end != nullptr) *end = stop;
  return negative ? -fraction : fraction;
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
