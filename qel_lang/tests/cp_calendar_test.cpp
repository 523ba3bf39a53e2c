// Intervals with an intensity in models that declare the CP engine, generated, extracted and
// searched: every (start, end) pair the search enumerates against the pairs whose work, the
// integral of the intensity divided by its granularity, equals the declared size.
#include <gtest/gtest.h>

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
  const char* extra;       // more constraints
  int startFrom, startTo;  // the starts the extra constraints allow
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

class CpCalendar : public CpModelTest {};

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
        if (s < m.startFrom || s > m.startTo) continue;
        int work = 0;
        for (int t = s; t < e; ++t) work += valueAt(m, t);
        if (work / 100 == m.size) expected.insert({s, e});
      }
    ASSERT_TRUE(generate(modelText(m))) << out_.str();
    std::set<std::pair<KivInt, KivInt>> found;
    KivInt count = 0;
    try {
      count = countSolutions([&] {
        found.insert({cp_.getValue(KivIntExpr(model_->getElement("s")->asIntVar())),
                      cp_.getValue(KivIntExpr(model_->getElement("e")->asIntVar()))});
      });
    } catch (const KivException& e) {
      ADD_FAILURE() << e.getMessage();
      continue;
    }
    EXPECT_EQ(count, static_cast<KivInt>(found.size()));
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
