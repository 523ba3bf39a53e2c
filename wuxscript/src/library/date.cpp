// Dates: the calendar conversions of time values, the date text and its reader, the Date constructor
// with its statics and the methods of the Date prototype.
#include "wuxscript/date.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "library/library.h"
#include "wuxscript/config.h"

namespace {

// Days from 1970-01-01 to 1 March of year y (divisions truncate toward zero).
long long daysBeforeYear(long long y) { return y / 400 + 365 * y + y / 4 - y / 100 - 719468; }

long long floorDiv(long long a, long long b) {
  long long q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

double nonNegativeMod(double x, double m) {
  double r = std::fmod(x, m);
  return r < 0 ? r + m : r;
}

// A computed field as an int; NaN and values beyond the range are clamped so the conversion stays defined.
int clampToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= INT_MAX) return INT_MAX;
  if (x <= INT_MIN) return INT_MIN;
  return static_cast<int>(x);
}

// Day numbers far beyond any calendar are clamped before the integer year arithmetic.
long long clampDays(double t) {
  constexpr double kLimit = 1e12;
  if (std::isnan(t)) return 0;
  return static_cast<long long>(std::fmax(-kLimit, std::fmin(kLimit, t)));
}

// The years the run-time library's calendar serves, as seconds since the epoch.
constexpr double kLibraryFirstSecond = 31536000;  // 1971-01-01 00:00:00 UTC
constexpr double kLibraryEndSecond = 2145916800;  // 2038-01-01 00:00:00 UTC

}  // namespace

double WuxLocalTimeOffset() {
  static double offset = -1;  // -1: not computed yet
  WuxLockGuard guard(WuxGlobalMutex::Date);
  if (offset == -1) {
    const std::time_t noon = 31579200;  // 1971-01-01 12:00:00 UTC
    std::tm local{}, utc{};
    localtime_r(&noon, &local);
    gmtime_r(&noon, &utc);
    // The local calendar day may differ from the UTC one (zones from +12 and beyond); count it too.
    int dayShift = local.tm_year != utc.tm_year ? (local.tm_year < utc.tm_year ? -1 : 1) : local.tm_yday - utc.tm_yday;
    offset = ((dayShift * 24 + local.tm_hour) - utc.tm_hour) * 3600000.0;
  }
  return offset;
}

WuxDateFields WuxDateFields::fromTime(double x, bool utc) {
  WuxDateFields f;
  f.time = x;
  const double s = x / 1000;
  if (s >= kLibraryFirstSecond && s < kLibraryEndSecond) {
    const std::time_t whole = static_cast<std::time_t>(s);
    std::tm t{};
    if (utc) {
      gmtime_r(&whole, &t);
    } else {
      localtime_r(&whole, &t);
    }
    f.year = t.tm_year + 1900;
    f.month = t.tm_mon;
    f.day = t.tm_mday;
    f.hours = t.tm_hour;
    f.minutes = t.tm_min;
    f.seconds = t.tm_sec;
    f.milliseconds = clampToInt(nonNegativeMod(x, 1000));
    return f;
  }
  if (!utc) x += WuxLocalTimeOffset();
  f.milliseconds = clampToInt(nonNegativeMod(x, 1000));
  double d = std::floor(x / 1000);
  f.seconds = clampToInt(nonNegativeMod(d, 60));
  d = std::floor(d / 60);
  f.minutes = clampToInt(nonNegativeMod(d, 60));
  d = std::floor(d / 60);
  f.hours = clampToInt(nonNegativeMod(d, 24));
  const long long t = clampDays(std::floor(d / 24));
  long long u = static_cast<long long>(std::floor(static_cast<double>(t + 719468) / 365.2425));
  if (t < daysBeforeYear(u)) {
    --u;
  } else if (t >= daysBeforeYear(u + 1)) {
    ++u;
  }
  const long long r = t - daysBeforeYear(u);
  const long long v = floorDiv(5 * r + 2, 153);  // 0 = March
  f.day = static_cast<int>(r - floorDiv(153 * v + 2, 5) + 1);
  f.year = clampToInt(static_cast<double>(v > 9 ? u + 1 : u));
  f.month = static_cast<int>(v > 9 ? v - 10 : v + 2);
  return f;
}

WuxDateFields WuxDateFields::fromFields(int year, int month, int day, int hours, int minutes, int seconds,
                                        int milliseconds, bool utc) {
  WuxDateFields f;
  f.year = year;
  f.month = month;
  f.day = day;
  f.hours = hours;
  f.minutes = minutes;
  f.seconds = seconds;
  f.milliseconds = milliseconds;
  if (!utc && year >= 1971 && year <= 2037) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month;
    t.tm_mday = day;
    t.tm_hour = hours;
    t.tm_min = minutes;
    t.tm_sec = seconds;
    t.tm_isdst = -1;  // let the library decide daylight saving time
    f.time = static_cast<double>(std::mktime(&t)) * 1000 + milliseconds;
    return f;
  }
  const long long a = month < 2 ? static_cast<long long>(year) - 1 : year;
  const long long m = month < 2 ? static_cast<long long>(month) + 12 : month;
  const long long days = daysBeforeYear(a) + floorDiv(153 * m - 304, 5) + (static_cast<long long>(day) - 1);
  double time = (((static_cast<double>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
  if (!utc) time -= WuxLocalTimeOffset();
  f.time = time;
  return f;
}

std::string WuxDateFields::format() const {
  char text[96];
  std::snprintf(text, sizeof text, "%02d/%02d/%d %02d:%02d:%02d %03d", month + 1, day, year, hours, minutes, seconds,
                milliseconds);
  return text;
}

namespace {

// One "%d" of scanf: white space, a sign, digits; values beyond int are clamped.
bool readInt(const char*& p, int& out) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* q = p;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (*q < '0' || *q > '9') return false;
  long long v = 0;
  for (; *q >= '0' && *q <= '9'; ++q) {
    if (v <= INT_MAX) v = v * 10 + (*q - '0');
  }
  if (negative) v = -v;
  out = static_cast<int>(v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : v));
  p = q;
  return true;
}

}  // namespace

bool WuxParseDate(const char* text, double& time) {
  // "%d/%d/%d %d:%d:%d %d": month, day, year, hours, minutes, seconds, milliseconds
  static const char kSeparators[] = "// :: ";
  int fields[7] = {0, 0, 0, 0, 0, 0, 0};
  int read = 0;
  const char* p = text;
  for (; read < 7; ++read) {
    if (read > 0) {
      const char sep = kSeparators[read - 1];
      if (sep == ' ') {
        while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
      } else if (*p == sep) {
        ++p;
      } else {
        break;
      }
    }
    if (!readInt(p, fields[read])) break;
  }
  if (read < 3) return false;
  time = WuxMakeLocalTime(fields[2], fields[0] - 1, fields[1], fields[3], fields[4], fields[5], fields[6]);
  return true;
}

// ---- date values

WuxHDate::WuxHDate(WuxVM* vm, double time) : WuxHStdObject(vm, *vm->prototypeRef(WuxVM::P_DATE)), time_(time) {}

bool WuxHDate::isSame(WuxHValue* other) {
  return other->getType() == WUX_TYPE_DATE && static_cast<WuxHDate*>(other)->time_ == time_;  // NaN equals nothing
}

WuxStatus WuxHDate::equals(WuxHValue* other, bool, WuxHValuePtr& result) {
  result = getVM()->booleanValue(isSame(other));
  return WUX_STAT_OK;
}

void WuxHDate::typeOf(WuxHValuePtr& result) { result = getVM()->typeName(WuxVM::TN_DATE); }

WuxStatus WuxHDate::defaultString(WuxHValuePtr& result) {
  const std::string text = WuxDateFields::fromTime(time_, false).format();
  getVM()->makeString(text.c_str(), static_cast<int>(text.size()), result);
  return WUX_STAT_OK;
}

namespace {

constexpr int WuxDateFields::*kFieldMembers[] = {
    &WuxDateFields::year,    &WuxDateFields::month,   &WuxDateFields::day,          &WuxDateFields::hours,
    &WuxDateFields::minutes, &WuxDateFields::seconds, &WuxDateFields::milliseconds,
};
// The setters' own names, which the error shows.
constexpr const char* kSetterNames[] = {"setYear", "setMonth", "setDay", "setHour", "setMin", "setSec", "setMsec"};

}  // namespace

WuxStatus WuxHDate::setField(Field field, int value) {
  WuxDateFields f = WuxDateFields::fromTime(time_, false);
  f.*kFieldMembers[field] = value;
  const double previous = time_;
  time_ = WuxMakeLocalTime(f.year, f.month, f.day, f.hours, f.minutes, f.seconds, f.milliseconds);
  if (WuxDateFields::fromTime(time_, false).*kFieldMembers[field] == value) return WUX_STAT_OK;
  time_ = previous;
  // The call succeeds with the date unchanged: the refusal is a warning, not an error of the run.
  getVM()->warn(SET_DATE_IMPOSSIBLE, kSetterNames[field], std::to_string(value));
  return WUX_STAT_OK;
}

// ---- the library

namespace {

using Self = const WuxHValuePtr*;
using Args = WuxPrimArgs;

double currentTime() {
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec / 1000000);
}

// Year, month, day, hours, minutes, seconds and milliseconds from up to seven arguments, as 32-bit
// integers; day defaults to 1, the rest to 0, and a year below 100 is in the 1900s.
WuxStatus readFields(WuxVM* vm, const Args& a, int fields[7]) {
  if (a.argc > 7) return vm->raise(RT_TOO_MANY_ARGS);
  const int defaults[7] = {0, 0, 1, 0, 0, 0, 0};
  for (int k = 0; k < 7; ++k) {
    fields[k] = defaults[k];
    if (k < a.argc && a.argv[k]->toInt32Checked(fields[k]) != WUX_STAT_OK) return WUX_STAT_ERROR;
  }
  if (fields[0] < 100) fields[0] += 1900;
  return WUX_STAT_OK;
}

WuxStatus parseText(WuxVM* vm, const WuxHValuePtr& text, double& time) {
  if (!WuxParseDate(WuxRepOf(text).str().c_str(), time)) return vm->raise(RT_BAD_DATE_SYNTAX, text);
  return WUX_STAT_OK;
}

WuxStatus dateConstructor(WuxVM* vm, WuxHSymbol*, Self, const Args& a, WuxHValuePtr& result) {
  double time = 0;
  if (a.argc == 0) {
    time = currentTime();
  } else if (a.argc == 1 && a.argv[0]->getType() == WUX_TYPE_STRING) {
    if (parseText(vm, a.argv[0], time) != WUX_STAT_OK) return WUX_STAT_ERROR;
  } else if (a.argc == 1) {
    if (a.argv[0]->toNumArith(time) != WUX_STAT_OK) return WUX_STAT_ERROR;
  } else {
    int f[7];
    if (readFields(vm, a, f) != WUX_STAT_OK) return WUX_STAT_ERROR;
    time = WuxMakeLocalTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
  }
  result = new WuxHDate(vm, time);
  return WUX_STAT_OK;
}

WuxStatus dateUTC(WuxVM* vm, WuxHSymbol*, Self, const Args& a, WuxHValuePtr& result) {
  int f[7];
  if (readFields(vm, a, f) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return WuxResultNumber(vm, WuxMakeUTCTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]), result);
}

WuxStatus dateParse(WuxVM* vm, WuxHSymbol*, Self, const Args& a, WuxHValuePtr& result) {
  double time = 0;
  if (parseText(vm, a.v[0], time) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return WuxResultNumber(vm, time, result);
}

WuxHDate* receiver(Self self) { return self->as<WuxHDate>(); }

template <bool Utc>
WuxStatus text(WuxVM* vm, WuxHSymbol*, Self self, const Args&, WuxHValuePtr& result) {
  const std::string t = WuxDateFields::fromTime(receiver(self)->getTime(), Utc).format();
  vm->makeString(t.c_str(), static_cast<int>(t.size()), result);
  return WUX_STAT_OK;
}

template <WuxHDate::Field F>
WuxStatus getLocalField(WuxVM* vm, WuxHSymbol*, Self self, const Args&, WuxHValuePtr& result) {
  return WuxResultNumber(vm, WuxDateFields::fromTime(receiver(self)->getTime(), false).*kFieldMembers[F], result);
}

template <WuxHDate::Field F>
WuxStatus setLocalField(WuxVM* vm, WuxHSymbol*, Self self, const Args& a, WuxHValuePtr& result) {
  receiver(self)->setField(F, a.i[0]);
  result = vm->undefinedValue();
  return WUX_STAT_OK;
}

}  // namespace

void WuxInstallDateLib(WuxVM* vm) {
  WuxHValuePtr proto = *vm->prototypeRef(WuxVM::P_DATE);
  WuxHValuePtr ctor(
      new WuxHPrimConstructor(vm, "Date", proto, new WuxFunWrapperRaw, dateConstructor, vm->getGlobalObject()));
  WuxAddStatic(vm, ctor, "UTC", new WuxFunWrapperRaw, dateUTC);
  WuxAddStatic(vm, ctor, "parse", new WuxFunWrapperS, dateParse);
  WuxInstallToString(vm, proto);
  using F = WuxHDate;
  struct Method {
    const char* name;
    WuxFunWrapper* adaptor;
    WuxPrimCallback callback;
  };
  const Method methods[] = {
      {"toLocaleString", new WuxFunWrapperNoArg, text<false>},
      {"toUTCString", new WuxFunWrapperNoArg, text<true>},
      {"getTime", new WuxFunWrapperNoArg,
       [](WuxVM* vm, WuxHSymbol*, Self self, const Args&, WuxHValuePtr& result) {
         return WuxResultNumber(vm, receiver(self)->getTime(), result);
       }},
      {"setTime", new WuxFunWrapperN,
       [](WuxVM* vm, WuxHSymbol*, Self self, const Args& a, WuxHValuePtr& result) {
         receiver(self)->setTime(a.n[0]);
         result = vm->undefinedValue();
         return WUX_STAT_OK;
       }},
      {"getYear", new WuxFunWrapperNoArg, getLocalField<F::F_YEAR>},
      {"setYear", new WuxFunWrapperI, setLocalField<F::F_YEAR>},
      {"getMonth", new WuxFunWrapperNoArg, getLocalField<F::F_MONTH>},
      {"setMonth", new WuxFunWrapperI, setLocalField<F::F_MONTH>},
      {"getDate", new WuxFunWrapperNoArg, getLocalField<F::F_DAY>},
      {"setDate", new WuxFunWrapperI, setLocalField<F::F_DAY>},
      {"getHours", new WuxFunWrapperNoArg, getLocalField<F::F_HOUR>},
      {"setHours", new WuxFunWrapperI, setLocalField<F::F_HOUR>},
      {"getMinutes", new WuxFunWrapperNoArg, getLocalField<F::F_MIN>},
      {"setMinutes", new WuxFunWrapperI, setLocalField<F::F_MIN>},
      {"getSeconds", new WuxFunWrapperNoArg, getLocalField<F::F_SEC>},
      {"setSeconds", new WuxFunWrapperI, setLocalField<F::F_SEC>},
      {"getMilliseconds", new WuxFunWrapperNoArg, getLocalField<F::F_MSEC>},
      {"setMilliseconds", new WuxFunWrapperI, setLocalField<F::F_MSEC>},
  };
  for (const Method& m : methods) WuxAddMethod(vm, proto, m.name, new WuxMethWrapperD, m.adaptor, m.callback);
}
