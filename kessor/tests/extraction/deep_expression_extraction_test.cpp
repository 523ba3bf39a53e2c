// Expressions nested deeper than the stack can extract, built through the modelling API (operators,
// comparisons, logical constraints and maxima of arrays as terms): the extraction nests one level of
// calls per operator and ends in its named error once the stack runs short, and the environment
// ends cleanly after it. The same shapes a few levels deep solve to the optimum found by
// enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "kiv/modelling.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace deep_expression_extraction {

// One level of a shape: the modelling expression and the same step on integers.
struct Shape {
  const char* name;
  std::function<KivNumExpr(const KivNumExpr&, const KivIntVar&)> build;
  std::function<long(long, long)> value;
};

const Shape Shapes[] = {
    {"ProductOfSums", [](const KivNumExpr& e, const KivIntVar& x) { return x * (e + 1); },
     [](long e, long x) { return x * (e + 1); }},
    {"AbsoluteDifferences", [](const KivNumExpr& e, const KivIntVar& x) { return KivAbs(e - x); },
     [](long e, long x) { return std::labs(e - x); }},
    {"ComparisonsAsTerms", [](const KivNumExpr& e, const KivIntVar& x) { return (e == x) + x; },
     [](long e, long x) { return (e == x ? 1 : 0) + x; }},
    {"DisjunctionsAsTerms", [](const KivNumExpr& e, const KivIntVar& x) { return ((e <= 1) || (x == 0)) + x; },
     [](long e, long x) { return (e <= 1 || x == 0 ? 1 : 0) + x; }},
    {"NegationsAsTerms", [](const KivNumExpr& e, const KivIntVar& x) { return !(e == x) + x; },
     [](long e, long x) { return (e != x ? 1 : 0) + x; }},
    {"ImplicationsAsTerms",
     [](const KivNumExpr& e, const KivIntVar& x) { return KivIfThen(x.getEnv(), e >= 1, x == 1) + x; },
     [](long e, long x) { return (e < 1 || x == 1 ? 1 : 0) + x; }},
    {"MaximaOfArrays",
     [](const KivNumExpr& e, const KivIntVar& x) {
       KivNumExprArray pair(x.getEnv(), 0);
       pair.add(e);
       pair.add(2 * x);
       return KivMax(pair) - x;
     },
     [](long e, long x) { return std::max(e, 2 * x) - x; }},
};

struct Outcome {
  std::string error;  // the message of what extraction or the solve raised, empty when none
  bool solved = false;
  double objective = 0;
};

// e over binary x[0..depth-1] nested `depth - 1` times by the shape; maximises the sum of the x
// subject to e <= 2.
Outcome solveNested(const Shape& shape, int depth) {
  KivEnv env;
  KivModel model(env);
  KivIntVarArray x(env, depth, 0, 1);
  KivNumExpr e = x[0];
  for (int i = 1; i < depth; ++i) e = shape.build(e, x[i]);
  KivNumExpr sum = x[0];
  for (int i = 1; i < depth; ++i) sum += x[i];
  model.add(e <= 2);
  model.add(KivMaximize(env, sum));
  KivCP cp(env);
  cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  Outcome out;
  try {
    cp.getImpl()->extract(model.getImpl());
    out.solved = cp.solve();
    if (out.solved) out.objective = cp.getObjValue();
  } catch (const KivException& ex) {
    out.error = ex.getMessage();
  }
  cp.end();
  env.end();
  return out;
}

// The largest sum of the x over every assignment that keeps e <= 2.
long bestByEnumeration(const Shape& shape, int depth) {
  long best = -1;
  for (long mask = 0; mask < (1L << depth); ++mask) {
    long e = mask & 1;
    for (int i = 1; i < depth; ++i) e = shape.value(e, (mask >> i) & 1);
    if (e <= 2) best = std::max(best, static_cast<long>(__builtin_popcountl(mask)));
  }
  return best;
}

class DeepExpressionExtractionTest : public ::testing::TestWithParam<Shape> {};

TEST_P(DeepExpressionExtractionTest, DeepTreeEndsInTheNamedError) {
  const Outcome out = solveNested(GetParam(), 100000);
  EXPECT_EQ(out.error, "Expression nested too deeply to extract");
  EXPECT_FALSE(out.solved);
}

TEST_P(DeepExpressionExtractionTest, ShallowTreeSolvesToTheEnumeratedOptimum) {
  constexpr int depth = 12;
  const Outcome out = solveNested(GetParam(), depth);
  EXPECT_EQ(out.error, "");
  ASSERT_TRUE(out.solved);
  EXPECT_EQ(out.objective, bestByEnumeration(GetParam(), depth));
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepExpressionExtractionTest, ::testing::ValuesIn(Shapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace deep_expression_extraction
