// A float expression of integer variables in two constraints, built anew for each: presolve merges
// the two into one shared expression. One constraint compares it with a constant it reaches at
// some assignment (negated, or within the engine's precision; the modelling layer takes no strict
// comparison of float expressions, a negation makes one), the other bounds it redundantly. The
// solutions, with presolve off and under presolve settings, are those of an enumeration in exact
// integer arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../brute_force.h"
#include "kiv/modelling.h"
#include "kiv/sos.h"
#include "zovp/search/default_search.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace shared_float_expression_test {

using Make = std::function<KivNumExpr(const KivEnv&, const KivIntVar&, const KivIntVar&)>;

// 1.75x + 2.125y, which is 31/8 at (1, 1) alone.
KivNumExpr eighths(const KivEnv&, const KivIntVar& x, const KivIntVar& y) { return 1.75 * x + 2.125 * y; }
std::int64_t eighthsTimes8(std::int64_t x, std::int64_t y) { return 14 * x + 17 * y; }
// 0.1x + 0.2y: its doubles only approximate 0.3 at (1, 1).
KivNumExpr tenths(const KivEnv&, const KivIntVar& x, const KivIntVar& y) { return 0.1 * x + 0.2 * y; }
// 2.0x + 3.0y: float typed with whole coefficients.
KivNumExpr wholeFloats(const KivEnv&, const KivIntVar& x, const KivIntVar& y) { return 2.0 * x + 3.0 * y; }
// 2x + 3y, integer typed.
KivNumExpr wholeInts(const KivEnv&, const KivIntVar& x, const KivIntVar& y) { return 2 * x + 3 * y; }
struct Case {
  const char* what;
  // The constraints, in the order added, each with the expression made anew by e().
  std::function<std::vector<KivConstraint>(const KivEnv&, const std::function<KivNumExpr()>& e)> constraints;
  Make expression;
  std::function<bool(std::int64_t, std::int64_t)> holds;  // in integers, of x and y
};

// x and y in -1..3 under the case's constraints: every solution the depth-first search reports.
brute::SolutionSet solve(const Case& c, bool presolve, int iterations) {
  KivEnv env;
  brute::SolutionSet found;
  {
    KivModel model(env);
    KivIntVar x(env, -1, 3);
    KivIntVar y(env, -1, 3);
    for (const KivConstraint& k : c.constraints(env, [&] { return c.expression(env, x, y); })) model.add(k);
    KivCP cp(env);
    cp.setParameterValue(ZovParamPresolve, presolve ? 1 : 0);
    cp.setParameterValue(ZovParamPresolveIterations, iterations);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    cp.setParameterValue(ZovParamSearchType, ZovDepthFirst);
    cp.setParameterValue(ZovParamWorkers, 1);
    cp.getImpl()->extract(model.getImpl());
    cp.startNewSearch();
    while (cp.next()) {
      const brute::Assignment a{static_cast<std::int64_t>(cp.getValue(KivNumVar(x))),
                                static_cast<std::int64_t>(cp.getValue(KivNumVar(y)))};
      EXPECT_TRUE(found.insert(a).second) << "twice";
    }
    cp.endSearch();
    cp.end();
  }
  env.end();
  return found;
}

TEST(SharedFloatExpression, ComparisonsOfTheSharedExpressionKeepTheSolutions) {
  using E = std::function<KivNumExpr()>;
  using L = std::vector<KivConstraint>;
  const Case cases[] = {
      {"not (e >= 31/8), then the redundant e >= -31/8",
       [](const KivEnv&, const E& e) {
         return L{!(e() >= 3.875), e() >= -3.875};
       },
       &eighths, [](std::int64_t x, std::int64_t y) { return eighthsTimes8(x, y) < 31; }},
      {"the redundant e >= -31/8, then not (e >= 31/8)",
       [](const KivEnv&, const E& e) {
         return L{e() >= -3.875, !(e() >= 3.875)};
       },
       &eighths, [](std::int64_t x, std::int64_t y) { return eighthsTimes8(x, y) < 31; }},
      {"not (e <= 31/8) beside the redundant e <= 93/8",
       [](const KivEnv&, const E& e) {
         return L{!(e() <= 3.875), e() <= 11.625};
       },
       &eighths, [](std::int64_t x, std::int64_t y) { return eighthsTimes8(x, y) > 31; }},
      {"not (e == 31/8) beside the redundant e >= -31/8",
       [](const KivEnv&, const E& e) {
         return L{!(e() == 3.875), e() >= -3.875};
       },
       &eighths, [](std::int64_t x, std::int64_t y) { return eighthsTimes8(x, y) != 31; }},
      {"not (e != 31/8) beside the redundant e >= -31/8",
       [](const KivEnv& env, const E& e) {
         return L{!KivDiff(env, e(), KivNumExpr(env, 3.875)), e() >= -3.875};
       },
       &eighths, [](std::int64_t x, std::int64_t y) { return eighthsTimes8(x, y) == 31; }},
      {"not (e >= 31/8) and the redundant e >= -31/8 in one constraint",
       [](const KivEnv&, const E& e) { return L{!(e() >= 3.875) && (e() >= -3.875)}; }, &eighths,
       [](std::int64_t x, std::int64_t y) { return eighthsTimes8(x, y) < 31; }},
      {"0.1x + 0.2y == 0.3 beside the redundant e >= -0.3",
       [](const KivEnv&, const E& e) {
         return L{e() == 0.3, e() >= -0.3};
       },
       &tenths, [](std::int64_t x, std::int64_t y) { return x + 2 * y == 3; }},
      {"0.1x + 0.2y <= 0.3 beside the redundant e >= -0.3",
       [](const KivEnv&, const E& e) {
         return L{e() <= 0.3, e() >= -0.3};
       },
       &tenths, [](std::int64_t x, std::int64_t y) { return x + 2 * y <= 3; }},
      {"not (0.1x + 0.2y >= 0.3) beside the redundant e >= -0.3",
       [](const KivEnv&, const E& e) {
         return L{!(e() >= 0.3), e() >= -0.3};
       },
       &tenths, [](std::int64_t x, std::int64_t y) { return x + 2 * y < 3; }},
      {"not (2.0x + 3.0y >= 5) beside the redundant e >= -5",
       [](const KivEnv&, const E& e) {
         return L{!(e() >= 5.0), e() >= -5.0};
       },
       &wholeFloats, [](std::int64_t x, std::int64_t y) { return 2 * x + 3 * y < 5; }},
      {"not (2x + 3y >= 5) beside the redundant e >= -5",
       [](const KivEnv&, const E& e) {
         return L{!(e() >= 5.0), e() >= -5.0};
       },
       &wholeInts, [](std::int64_t x, std::int64_t y) { return 2 * x + 3 * y < 5; }},
  };
  const std::vector<brute::Domain> box(2, brute::Domain{-1, 0, 1, 2, 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const brute::SolutionSet expected =
        brute::enumerate(box, [&](const brute::Assignment& a) { return c.holds(a[0], a[1]); });
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(solve(c, false, 1), expected) << "presolve off";
    for (int iterations : {1, 3}) EXPECT_EQ(solve(c, true, iterations), expected) << iterations << " iterations";
  }
}

}  // namespace shared_float_expression_test
