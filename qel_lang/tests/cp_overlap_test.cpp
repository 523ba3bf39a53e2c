// The overlap length of two intervals, or of an interval and a fixed range, in models that declare
// the CP engine, generated, extracted and searched: every pair of starts the search enumerates
// against the pairs whose overlap meets the constraint.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "cp_model_support.h"

namespace {

class CpOverlap : public CpModelTest {};

TEST_F(CpOverlap, SearchFindsExactlyTheStartsOfTheOverlap) {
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
    KivInt count = 0;
    try {
      count = countSolutions([&] {
        found.insert({cp_.getValue(KivIntExpr(model_->getElement("sa")->asIntVar())),
                      cp_.getValue(KivIntExpr(model_->getElement("sb")->asIntVar()))});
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
