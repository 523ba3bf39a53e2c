// A comparison shared by every term of a long sum, through the modelling API into the CP solver:
// the presolve gives each place of the sum the comparison's 0-1 variable, and the optimum is the
// one found by enumeration of the two variables compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "kiv/modelling.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"

namespace long_shared_sum {

constexpr int Terms = 8000;

// A comparison of x and y, as a constraint and on integers; a bound on the sum 1 + Terms times the
// comparison (as a constraint and on integers).
struct Case {
  const char* name;
  std::function<KivConstraint(const KivIntVar&, const KivIntVar&)> compare;
  std::function<bool(long, long)> holds;
  std::function<KivConstraint(const KivNumExpr&)> bound;
  std::function<bool(long)> within;
};

const Case Cases[] = {
    {"EqualAtMostHalf", [](const KivIntVar& x, const KivIntVar& y) { return x == y; },
     [](long x, long y) { return x == y; }, [](const KivNumExpr& s) { return s <= Terms / 2; },
     [](long s) { return s <= Terms / 2; }},
    {"LessAtLeastAll", [](const KivIntVar& x, const KivIntVar& y) { return x < y; },
     [](long x, long y) { return x < y; }, [](const KivNumExpr& s) { return s >= Terms + 1; },
     [](long s) { return s >= Terms + 1; }},
};

// The largest 3 x + y over x, y in 0..3 whose sum keeps the bound; -1 for none.
long bestByEnumeration(const Case& c) {
  long best = -1;
  for (long x = 0; x <= 3; ++x)
    for (long y = 0; y <= 3; ++y)
      if (c.within(1 + Terms * (c.holds(x, y) ? 1 : 0))) best = std::max(best, 3 * x + y);
  return best;
}

class LongSharedSumTest : public ::testing::TestWithParam<Case> {};

TEST_P(LongSharedSumTest, SolvesToTheEnumeratedOptimum) {
  const Case& c = GetParam();
  KivEnv env;
  {
    KivModel model(env);
    KivIntVar x(env, 0, 3, "x");
    KivIntVar y(env, 0, 3, "y");
    KivNumExpr sum(env, 1.0);
    for (int k = 0; k < Terms; ++k) sum += c.compare(x, y);
    model.add(c.bound(sum));
    model.add(KivMaximize(env, 3 * x + y));
    KivCP cp(env);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    cp.getImpl()->extract(model.getImpl());
    ASSERT_TRUE(cp.solve());
    EXPECT_EQ(cp.getObjValue(), static_cast<double>(bestByEnumeration(c)));
    cp.end();
  }
  env.end();
}

INSTANTIATE_TEST_SUITE_P(Shapes, LongSharedSumTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace long_shared_sum
