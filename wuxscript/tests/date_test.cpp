// Dates in scripts: construction, the calendar in local time and UTC, the date text and its reader,
// the setters that refuse a field that does not read back, and the conversions against the C library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>

#include "script_support.h"

namespace {

// New York's rules as a POSIX rule string, so the tests need no time-zone database: UTC-5, daylight
// saving time UTC-4 from the second Sunday of March to the first Sunday of November.
class DateTest : public ScriptMachineTest {
protected:
  static void SetUpTestSuite() {
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
  }

  struct Case {
    const char* script;
    const char* output;
    const char* error;  // "" when the script ends normally
  };
  void runTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      ScriptRun r = run(c.script);
      EXPECT_EQ(r.output, c.output) << c.script;
      EXPECT_EQ(r.error, c.error) << c.script;
    }
  }
};

TEST_F(DateTest, ConstructionCalendarAndText) {
  runTable({
      // the C composition normalises 30 February 2016 into 1 March
      {"var d = new Date(2016, 1, 30); writeln(d.getYear(), ' ', d.getMonth(), ' ', d.getDate())", "2016 2 1\n", ""},
      {"writeln(new Date(99, 0, 1).getYear(), ' ', new Date(-5, 0, 1).getYear())", "1999 1895\n", ""},
      {"var d = new Date(2016, 5, 1); d.setYear(99); writeln(d.getYear(), ' ', d.getMonth(), ' ', d.getDate())",
       "99 5 1\n", ""},
      {"writeln(Date.UTC() == -2208988800000, ' ', Date.UTC(2016) == 1451606400000)", "true true\n", ""},
      {"writeln(new Date(0).toUTCString())", "01/01/1970 00:00:00 000\n", ""},
      {"writeln(new Date(2016, 2, 7, 14, 5, 9, 42))", "03/07/2016 14:05:09 042\n", ""},
      {"var d = new Date(2016, 2, 7, 14, 5, 9, 42); writeln(d.toLocaleString() == '' + d, ' ', typeof d)",
       "true date\n", ""},
      {"writeln(new Date(-1).toUTCString(), ' ', new Date(-86400001).toUTCString())",
       "12/31/1969 23:59:59 999 12/30/1969 23:59:59 999\n", ""},
      // local midnight of 25 December 2015 is 05:00 UTC
      {"writeln(Date.parse('12/25/2015') == Date.UTC(2015, 11, 25, 5), ' ', Date.parse(' 12/25/2015 ') == "
       "Date.parse('12/25/2015 0:0:0 0'))",
       "true true\n", ""},
      {"writeln(new Date('07/04/2016 10:30:00 5').getMilliseconds(), ' ', new Date('07/04/2016 10:30').getMinutes())",
       "5 30\n", ""},
      // outside 1971-2037 the fixed offset of five hours holds, daylight saving time or not
      {"writeln(new Date(1965, 6, 1).getTime() - Date.UTC(1965, 6, 1), ' ', new Date(2040, 6, 1).getTime() - "
       "Date.UTC(2040, 6, 1), ' ', new Date(2016, 6, 1).getTime() - Date.UTC(2016, 6, 1), ' ', new Date(2016, 0, "
       "1).getTime() - Date.UTC(2016, 0, 1))",
       "18000000 18000000 14400000 18000000\n", ""},
      {"var a = new Date(2016, 0, 1); var b = new Date(2016, 0, 2); writeln(b - a, ' ', a == new Date(a.getTime()), ' "
       "', "
       "a == b)",
       "86400000 true false\n", ""},
      {"var n = new Date(NaN); writeln(n == n, ' ', new Date(5) == new Date(5))", "false true\n", ""},
      {"var d = new Date(7); d.setTime(1000); writeln(d.getTime(), ' ', new Date(new Date(3)).getTime())", "1000 3\n",
       ""},
      {"var t0 = new Date().getTime(); writeln(t0 > 1.7e12, ' ', t0 == Math.floor(t0))", "true true\n", ""},
  });
}

TEST_F(DateTest, Errors) {
  runTable({
      {"Date.parse('12/25')", "", "\"t.js\", line 1: incorrect date syntax: 12/25"},
      {"new Date('Christmas')", "", "\"t.js\", line 1: incorrect date syntax: Christmas"},
      {"Date(2000, 1, 1, 0, 0, 0, 0, 0)", "", "\"t.js\", line 1: too many arguments"},
      {"Date.UTC(2000, 1, 1, 0, 0, 0, 0, 0)", "", "\"t.js\", line 1: too many arguments"},
      {"var o = new Object(); o.t = new Date(0).getTime; o.t()", "",
       "\"t.js\", line 1: method applied to the wrong object type: getTime"},
  });
}

TEST_F(DateTest, SettersKeepTheDateWhenTheFieldDoesNotReadBack) {
  const struct {
    const char* call;
    const char* report;
  } cases[] = {
      {"setDate(30)", "cannot call setDay (30) on the date"},
      {"setMonth(12)", "cannot call setMonth (12) on the date"},
      {"setHours(24)", "cannot call setHour (24) on the date"},
      {"setMinutes(-1)", "cannot call setMin (-1) on the date"},
      {"setSeconds(60)", "cannot call setSec (60) on the date"},
      {"setMilliseconds(1000)", "cannot call setMsec (1000) on the date"},
  };
  for (const auto& c : cases) {
    ide.reported.clear();
    ScriptRun r = run(std::string("var d = new Date(2016, 1, 10, 8, 30); var t = d.getTime(); var u = d.") + c.call +
                      "; writeln(d.getTime() == t, ' ', u)");
    EXPECT_EQ(r.status, WUX_STAT_OK) << c.call;
    EXPECT_EQ(r.output, "true undefined\n") << c.call;
    ASSERT_EQ(ide.reported.size(), 1u) << c.call;
    EXPECT_NE(ide.reported[0].find(c.report), std::string::npos) << ide.reported[0];
  }
  ide.reported.clear();
  ScriptRun r =
      run("var d = new Date(2016, 1, 10, 8, 30); d.setDate(29); d.setMonth(6); d.setHours(23); d.setMinutes(59);\n"
          "d.setSeconds(58); d.setMilliseconds(999); writeln(d)");
  EXPECT_EQ(r.output, "07/29/2016 23:59:58 999\n");
  EXPECT_TRUE(ide.reported.empty());
}

// The closed-form calendar used outside 1971-2037 against the C library's proleptic Gregorian one, and
// local text read back to the same time value across the whole range.
TEST_F(DateTest, ClosedFormCalendarAgreesWithTheLibrary) {
  std::mt19937_64 rng(20261215);
  const double from = -11676096000000.0;  // 1600-01-01 UTC
  const double to = 13569465600000.0;     // 2400-01-01 UTC
  std::uniform_real_distribution<double> pick(from, to);
  for (int k = 0; k < 20000; ++k) {
    const double x = std::floor(pick(rng));
    const std::time_t s = static_cast<std::time_t>(std::floor(x / 1000));
    std::tm t{};
    gmtime_r(&s, &t);
    const WuxDateFields f = WuxDateFields::fromTime(x, true);
    ASSERT_EQ(f.year, t.tm_year + 1900) << x;
    ASSERT_EQ(f.month, t.tm_mon) << x;
    ASSERT_EQ(f.day, t.tm_mday) << x;
    ASSERT_EQ(f.hours, t.tm_hour) << x;
    ASSERT_EQ(f.minutes, t.tm_min) << x;
    ASSERT_EQ(f.seconds, t.tm_sec) << x;
    ASSERT_EQ(WuxMakeUTCTime(f.year, f.month, f.day, f.hours, f.minutes, f.seconds, f.milliseconds), x) << x;
    const WuxDateFields local = WuxDateFields::fromTime(x, false);
    double back = 0;
    ASSERT_TRUE(WuxParseDate(local.format().c_str(), back)) << local.format();
    // an hour that repeats when daylight saving time ends may read back as its first occurrence
    ASSERT_TRUE(back == x || back == x - 3600000) << local.format() << " " << x;
  }
}

TEST_F(DateTest, LocalOffsetIsWholeHoursWithoutDaylightSavingTime) {
  EXPECT_EQ(WuxLocalTimeOffset(), -5 * 3600000.0);
  // NaN and huge time values give some fields, never a crash
  WuxDateFields::fromTime(std::nan(""), false).format();
  WuxDateFields::fromTime(1e300, true).format();
  WuxDateFields::fromTime(-1e300, false).format();
}

// Zones east of +11 have a different calendar day than UTC at the reference instant; the offset counts the
// day, so Auckland in January (daylight saving time, +13) is not taken for -11. The offset is computed once
// per process, hence the child process of its own.
TEST(DateOffsetTest, ZonesEastOfElevenHoursKeepTheirSign) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("TZ", "NZST-12NZDT,M9.5.0,M4.1.0/3", 1);
        tzset();
        std::exit(WuxLocalTimeOffset() == 13 * 3600000.0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
