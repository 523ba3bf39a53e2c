// Dates of scripts: a date value holds one time value (milliseconds since 1970-01-01 00:00:00 UTC);
// calendar work converts that number to fields and back, in local time or in UTC.
#pragma once

#include <string>

#include "wuxscript/objects.h"

// The calendar fields of a time value.
struct WuxDateFields {
  double time = 0;
  int year = 1970;
  int month = 0;  // 0 = January
  int day = 1;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int milliseconds = 0;

  static WuxDateFields fromTime(double time, bool utc);
  static WuxDateFields fromFields(int year, int month, int day, int hours, int minutes, int seconds, int milliseconds,
                                  bool utc);
  // "MM/DD/YYYY hh:mm:ss mmm"
  std::string format() const;
};

inline double WuxMakeLocalTime(int year, int month, int day, int hours, int minutes, int seconds, int ms) {
  return WuxDateFields::fromFields(year, month, day, hours, minutes, seconds, ms, false).time;
}
inline double WuxMakeUTCTime(int year, int month, int day, int hours, int minutes, int seconds, int ms) {
  return WuxDateFields::fromFields(year, month, day, hours, minutes, seconds, ms, true).time;
}

// The local time value of a text in the date format; false when fewer than month, day and year are read.
bool WuxParseDate(const char* text, double& time);

// The offset of local time from UTC in whole hours, as milliseconds, without daylight saving time;
// computed once per process.
double WuxLocalTimeOffset();

class WuxHDate : public WuxHStdObject {
public:
  WuxHDate(WuxVM* vm, double time);
  const char* getClassName() const override { return "WuxHDate"; }
  int getType() const override { return WUX_TYPE_DATE; }
  bool isSame(WuxHValue* other) override;
  void typeOf(WuxHValuePtr& result) override;
  WuxStatus defaultString(WuxHValuePtr& result) override;
  WuxStatus convertNumber(double& result) override {
    result = time_;
    return WUX_STAT_OK;
  }
  WuxStatus equals(WuxHValue* other, bool reversed, WuxHValuePtr& result) override;

  double getTime() const { return time_; }
  void setTime(double time) { time_ = time; }

  // The setters of one local field; a field that does not read back as requested keeps the old time
  // value and reports SET_DATE_IMPOSSIBLE (the call itself succeeds).
  enum Field { F_YEAR, F_MONTH, F_DAY, F_HOUR, F_MIN, F_SEC, F_MSEC };
  WuxStatus setField(Field field, int value);

private:
  double time_;
};
