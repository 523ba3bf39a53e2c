// Intervals with an intensity in models that declare the CP engine, generated, extracted and
// searched: every (start, end) pair the search enumerates against the pairs whose work, the
// integral of the intensity divided by its granularity, equals the declared size; and the overlap
// lengths of intervals, every pair of starts against the pairs whose overlap meets the constraint.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cp_model_support.h"

namespace {

struct CalendarModel {
  const char* what;
  // The QEL step function, 0 outside [0, 40): an intensity whose integral over the whole time line
  // exceeds 2^53 is refused by the model.
  const char* intensity;
  std::vector<std::pair<int, int>> steps;  // (from, value) within [0, 30]: the value from that time on
  int size;
  const char* extra;                 // more constraints
  int startFrom, startTo;            // the starts the extra constraints allow
  int forbidFrom = 0, forbidTo = 0;  // the starts they forbid
};

int valueAt(const CalendarModel& m, int t) {
  int v = 100;
  for (const auto& [from, value] : m.steps)
    if (from <= t) v = value;
  return v;
}

std::string modelText(const CalendarModel& m) {
  std::ostringstream os;
  os << "using CP;\n"
     << "dvar int s in 0..20;\n"
     << "dvar int e in 0..30;\n"
     << "dvar interval a in 0..30 size " << m.size << " intensity " << m.intensity << ";\n"
     << "subject to {\n  startOf(a) == s;\n  endOf(a) == e;\n"
     << m.extra << "}\n";
  return os.str();
}

class CpCalendar : public CpModelTest {
protected:
  // The (first, second) values of two integer decision variables over every solution of a
  // depth-first enumeration; false (with a failure) when the search raised.
  bool pairs(const char* first, const char* second, std::set<std::pair<KivInt, KivInt>>& found) {
    KivInt count = 0;
    try {
      count = countSolutions([&] {
        found.insert({cp_.getValue(KivIntExpr(model_->getElement(first)->asIntVar())),
                      cp_.getValue(KivIntExpr(model_->getElement(second)->asIntVar()))});
      });
    } catch (const KivException& e) {
      ADD_FAILURE() << e.getMessage();
      return false;
    }
    EXPECT_EQ(count, static_cast<KivInt>(found.size()));
    return true;
  }
};

TEST_F(CpCalendar, SearchFindsExactlyThePlacementsOfTheSize) {
  const CalendarModel models[] = {
      {"a break on [5, 8)", "stepwise{ 0 -> 0; 100 -> 5; 0 -> 8; 100 -> 40; 0 }", {{5, 0}, {8, 100}}, 3, "", 0, 20},
      {"half intensity on [4, 10)",
       "stepwise{ 0 -> 0; 100 -> 4; 50 -> 10; 100 -> 40; 0 }",
       {{4, 50}, {10, 100}},
       4,
       "",
       0,
       20},
      {"two breaks",
       "stepwise{ 0 -> 0; 100 -> 5; 0 -> 8; 100 -> 12; 0 -> 13; 100 -> 40; 0 }",
       {{5, 0}, {8, 100}, {12, 0}, {13, 100}},
       5,
       "",
       0,
       20},
      {"a break and forbidden starts [2, 6)",
       "stepwise{ 0 -> 0; 100 -> 5; 0 -> 8; 100 -> 40; 0 }",
       {{5, 0}, {8, 100}},
       3,
       "  forbidStart(a, stepwise{ 1 -> 2; 0 -> 6; 1 });\n",
       0,
       20,
       2,
       6},
      {"a break and a start window",
       "stepwise{ 0 -> 0; 100 -> 5; 0 -> 8; 100 -> 40; 0 }",
       {{5, 0}, {8, 100}},
       4,
       "  s >= 2;\n  s <= 9;\n",
       2,
       9},
  };
  for (const CalendarModel& m : models) {
    SCOPED_TRACE(m.what);
    std::set<std::pair<KivInt, KivInt>> expected;
    for (int s = 0; s <= 20; ++s)
      for (int e = s; e <= 30; ++e) {
        if (s < m.startFrom || s > m.startTo || (s >= m.forbidFrom && s < m.forbidTo)) continue;
        int work = 0;
        for (int t = s; t < e; ++t) work += valueAt(m, t);
        if (work / 100 == m.size) expected.insert({s, e});
      }
    ASSERT_TRUE(generate(modelText(m))) << out_.str();
    std::set<std::pair<KivInt, KivInt>> found;
    if (!pairs("s", "e", found)) continue;
    EXPECT_EQ(found, expected);
  }
}

// The overlap length of two intervals, or of an interval and a fixed range.
TEST_F(CpCalendar, OverlapSearchFindsExactlyTheStartsOfTheOverlap) {
  struct Case {
    const char* constraint;
    bool (*holds)(int sa, int sb);
  };
  // a has size 4, b size 3; starts in 0..8.
  auto overlap = [](int sa, int ea, int sb, int eb) { return std::max(0, std::min(ea, eb) - std::max(sa, sb)); };
  static decltype(overlap) ov = overlap;
  const Case cases[] = {
      {"overlapLength(a, b) == 2", [](int sa, int sb) { return ov(sa, sa + 4, sb, sb + 3) == 2; }},
      {"overlapLength(a, b) >= 1", [](int sa, int sb) { return ov(sa, sa + 4, sb, sb + 3) >= 1; }},
      {"overlapLength(a, 3, 6) + overlapLength(b, 3, 6) == 3",
       [](int sa, int sb) { return ov(sa, sa + 4, 3, 6) + ov(sb, sb + 3, 3, 6) == 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraint);
    std::ostringstream os;
    os << "using CP;\n"
       << "dvar int sa in 0..8;\n"
       << "dvar int sb in 0..8;\n"
       << "dvar interval a in 0..20 size 4;\n"
       << "dvar interval b in 0..20 size 3;\n"
       << "subject to {\n  startOf(a) == sa;\n  startOf(b) == sb;\n  " << c.constraint << ";\n}\n";
    std::set<std::pair<KivInt, KivInt>> expected;
    for (int sa = 0; sa <= 8; ++sa)
      for (int sb = 0; sb <= 8; ++sb)
        if (c.holds(sa, sb)) expected.insert({sa, sb});
    ASSERT_TRUE(generate(os.str())) << out_.str();
    std::set<std::pair<KivInt, KivInt>> found;
    if (!pairs("sa", "sb", found)) continue;
    EXPECT_EQ(found, expected);
  }
}

// A segmented function evaluated at an interval's start, end or length, bounded: the starts and
// ends the search finds against those where the function's value meets the bound.
TEST_F(CpCalendar, FunctionsAtIntervalsKeepExactlyTheirPoints) {
  // 10 before 5, then rising by 2 a unit.
  auto f = [](int t) { return t < 5 ? 10 : 10 + 2 * (t - 5); };
  struct Case {
    const char* constraint;
    bool (*holds)(int s, int e, int (*f)(int));
  };
  const Case cases[] = {
      {"startEval(a, f) <= 14", [](int s, int, int (*g)(int)) { return g(s) <= 14; }},
      {"endEval(a, f) >= 15.5", [](int, int e, int (*g)(int)) { return g(e) >= 15.5; }},
      {"lengthEval(a, f) == 10", [](int s, int e, int (*g)(int)) { return g(e - s) == 10; }},
      {"startEval(a, f) + endEval(a, f) >= 30", [](int s, int e, int (*g)(int)) { return g(s) + g(e) >= 30; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraint);
    std::ostringstream os;
    os << "using CP;\n"
       << "pwlFunction f = piecewise{ 0 -> 5; 2 }(0, 10);\n"
       << "dvar int s in 0..12;\n"
       << "dvar int e in 0..16;\n"
       << "dvar interval a in 0..16 size 1..6;\n"
       << "subject to {\n  startOf(a) == s;\n  endOf(a) == e;\n  " << c.constraint << ";\n}\n";
    std::set<std::pair<KivInt, KivInt>> expected;
    for (int s = 0; s <= 12; ++s)
      for (int e = s + 1; e <= std::min(16, s + 6); ++e)
        if (c.holds(s, e, +f)) expected.insert({s, e});
    ASSERT_TRUE(generate(os.str())) << out_.str();
    std::set<std::pair<KivInt, KivInt>> found;
    if (!pairs("s", "e", found)) continue;
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
