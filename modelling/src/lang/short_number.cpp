/*
 * Formats a number in short form, as plain decimals or with an exponent, by letting snprintf round
 * it to scientific notation and rearranging the digits.
 */
#include "kiv/short_number.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void stripTrailingZeros(std::string& digits) {
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

// Text that doesn't fit is cut: "1234.5" in a buffer of 4 becomes "123", and 3 is returned. The
// terminator isn't counted.
KivInt store(char* buffer, KivInt bufferSize, const std::string& text) {
  if (buffer == nullptr || bufferSize <= 0) return 0;
  auto length = static_cast<KivInt>(text.size());
  if (length > bufferSize - 1) length = bufferSize - 1;
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return length;
}

}  // namespace

KivInt KivFormatShortNumber(char* buffer, KivInt bufferSize, KivNum value, int precision, int& status) {
  if (precision == -1 || precision > 14) precision = 14;
  if (precision < 1) precision = 1;
  char scratch[34];
  std::snprintf(scratch, sizeof scratch, "%22.*e", precision, value);
  const char* e = std::strrchr(scratch, 'e');
  // Infinity and NaN print without an exponent, so they end up here.
  if (e == nullptr) {
    status = -1;
    return store(buffer, bufferSize, "?");
  }
  status = 0;
  char expSign = e[1];
  int exponent = 0;
  for (const char* p = e + 2; *p >= '0' && *p <= '9'; ++p) exponent = exponent * 10 + (*p - '0');
  if (expSign == '-') exponent = -exponent;

  // The mantissa's digits: its first digit, then the digits after its point.
  const char* p = scratch;
  while (*p != '\0' && (*p < '0' || *p > '9')) ++p;
  std::string digits(1, *p);
  for (const char* q = p + 2; q < e; ++q)
    if (*q >= '0' && *q <= '9') digits += *q;

  std::string text;
  // With precision 6, 1.5e10 becomes "1.5e+10"; the exponent isn't padded.
  if (exponent > precision || exponent < -6) {
    std::string fraction = digits.substr(1);
    stripTrailingZeros(fraction);
    text = digits.substr(0, 1);
    if (!fraction.empty()) text += "." + fraction;
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%d", expSign == '-' ? '-' : '+', exponent < 0 ? -exponent : exponent);
    text += tail;
  } else if (exponent == 0) {
    std::string fraction = digits.substr(1);
    stripTrailingZeros(fraction);
    text = digits.substr(0, 1);
    if (!fraction.empty()) text += "." + fraction;
  } else if (exponent > 0) {
    // For 1234.5 at precision 6 the digits are 1234500 and the exponent is 3, giving "1234" and
    // then ".5". When the exponent equals the precision, no digits are left for a fraction.
    text = digits.substr(0, static_cast<std::size_t>(exponent) + 1);
    if (exponent < precision) {
      std::string fraction = digits.substr(static_cast<std::size_t>(exponent) + 1);
      stripTrailingZeros(fraction);
      if (!fraction.empty()) text += "." + fraction;
    }
  } else {
    std::string mantissa = digits;
    stripTrailingZeros(mantissa);
    // 0.00123 has exponent -3, so two zeros precede 123.
    text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
  }
  return store(buffer, bufferSize, text);
}
