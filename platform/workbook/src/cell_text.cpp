/*
 * Turns cell values into text and ISO date texts into day serials, keeping no state between calls.
 * toText chooses by kind: a number goes through serialToText when its date flag is set and through
 * formatNumber otherwise, and serialToText itself falls back to formatNumber for serials outside
 * its range. Both date directions rest on the same pair of integer calendar functions and step
 * around serial 60, the day the calendar lacks.
 */
#include "cell_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kivwb/workbook.h"

namespace kivwb {

namespace {

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // Years start in March here, so the leap day falls at the end of a year and the day-of-year
  // formula needs no leap test; January and February count to the year before.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  // For z = 0 the shifted day gives doe 135080, yoe 369, doy 306 and mp 10, so d and m become 1
  // and the last step raises y from 1969 to 1970.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

// Serial 25569 is 1970-01-01 in the 1900 system.
constexpr long long UnixEpochSerial = 25569;

}  // namespace

bool isDateFormat(int builtinId, const char* code) {
  if ((builtinId >= 14 && builtinId <= 22) || (builtinId >= 45 && builtinId <= 47)) return true;
  if (code == nullptr) return false;
  bool quoted = false;
  int bracket = 0;
  for (const char* p = code; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '\\' || c == '_' || c == '*') {
      // The character after one of these marks is not a date letter, so it is skipped; the test
      // keeps the loop from stepping past the terminating NUL.
      if (p[1] != '\0') ++p;
    } else if (c == '[') {
      ++bracket;
    } else if (c == ']') {
      if (bracket > 0) --bracket;
    } else if (bracket == 0) {
      const char lower = char(c | 0x20);
      if (lower == 'd' || lower == 'm' || lower == 'y' || lower == 'h' || lower == 's') return true;
    }
  }
  return false;
}

std::string serialToText(double serial) {
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return formatNumber(serial);
  double dayPart = std::floor(serial);
  long long seconds = std::llround((serial - dayPart) * 86400.0);
  // Rounding can reach a full day: 45322.999999 gives 86400 seconds and becomes 2024-02-01 without
  // a time.
  if (seconds >= 86400) {
    seconds -= 86400;
    dayPart += 1;
  }
  const long long day = (long long)dayPart;
  char text[40];
  if (day == 60) {
    std::snprintf(text, sizeof text, "1900-02-29");
  } else {
    long long y = 0;
    unsigned m = 0, d = 0;
    // Serials below 60 need one day more: serial 1 becomes day -25567, which is 1900-01-01.
    civilFromDays(day - UnixEpochSerial + (day < 60 ? 1 : 0), y, m, d);
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", y, m, d);
  }
  std::string out = text;
  if (seconds != 0) {
    std::snprintf(text, sizeof text, " %02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    out += text;
  }
  return out;
}

std::optional<double> textToSerial(std::string_view text) {
  auto number = [&](std::size_t at, std::size_t length, unsigned& value) {
    if (at + length > text.size()) return false;
    const auto result = std::from_chars(text.data() + at, text.data() + at + length, value);
    return result.ec == std::errc() && result.ptr == text.data() + at + length;
  };
  unsigned y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
  if (!number(0, 4, y) || text.size() < 10 || text[4] != '-' || !number(5, 2, m) || text[7] != '-' ||
      !number(8, 2, d) || m < 1 || m > 12 || d < 1 || d > 31)
    return std::nullopt;
  if (text.size() > 10) {
    if ((text[10] != 'T' && text[10] != ' ') || !number(11, 2, hh) || text.size() < 19 || text[13] != ':' ||
        !number(14, 2, mm) || text[16] != ':' || !number(17, 2, ss) || hh > 23 || mm > 59 || ss > 60)
      return std::nullopt;
  }
  long long serial = daysFromCivil(y, m, d) + UnixEpochSerial;
  // The reverse shift: 1900-03-01 gives 61 and stays, 1900-02-28 gives 60 and becomes 59.
  if (serial < 61) serial -= 1;
  return double(serial) + (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
}

std::string formatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Catches negative zero too, which to_chars would write as "-0".
  if (value == 0) return "0";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string CellValue::toText() const {
  switch (kind) {
    case CellKind::Empty:
      return {};
    case CellKind::Number:
      return date ? serialToText(number) : formatNumber(number);
    case CellKind::Boolean:
      return number != 0 ? "TRUE" : "FALSE";
    case CellKind::Text:
    case CellKind::Error:
      return text;
  }
  return {};
}

}  // namespace kivwb
