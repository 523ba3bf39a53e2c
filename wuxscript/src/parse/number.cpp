#include <locale.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "wuxscript/tokenizer.h"

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The C library reads numbers under the C locale's punctuation: a host program's locale with a decimal
// comma must not make "7,0" a number.
double readWithCNumbers(const char* text, char** end) {
  static const locale_t classic = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return classic ? strtod_l(text, end, classic) : std::strtod(text, end);
}
}  // namespace

bool WuxStrToNum(const char* text, const char** end, double* value) {
  const char* p = text;
  std::string digits;
  if (*p == '+' || *p == '-') digits.push_back(*p++);
  const char* intStart = p;
  while (isDigit(*p)) digits.push_back(*p++);
  int intDigits = static_cast<int>(p - intStart);
  if (*p != '.') {
    // The C library's conversion of the whole text, with its spellings of infinity and NaN.
    char* e = nullptr;
    *value = readWithCNumbers(text, &e);
    *end = e;
    return std::isfinite(*value);
  }
  ++p;
  int n = 0;
  while (isDigit(*p)) {
    digits.push_back(*p++);
    ++n;
  }
  if (intDigits == 0 && n == 0) {
    // A lone point is no number.
    *value = 0;
    *end = text;
    return true;
  }
  long exponent = 0;
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    while (isDigit(*p)) {
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (negative) exponent = -exponent;
  }
  *end = p;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "e%ld", exponent - n);
  digits += suffix;
  *value = std::strtod(digits.c_str(), nullptr);
  return std::isfinite(*value);
}
