// The language's CP extractor and evaluation helper on models that declare the CP engine: the
// process-wide evaluation hooks it writes (aggregates over collected maps read the CP solution,
// piecewise-linear functions at data points come from the model evaluator), the integer variables
// of a collected map, and the helper's answers for sub-maps of expressions. Every value is checked
// against the solution values the test reads itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "cp_model_support.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/map_index.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/sub_map_expr.h"
#include "kiv/variables.h"
#include "zovp/extraction/qel/qel_cp_extractor.h"

namespace {

class CpHooksTest : public CpModelTest {
protected:
  // The objects of a class among or below the generated model's members, each once.
  template <class T>
  std::vector<T*> objectsOf() const {
    std::vector<T*> result;
    for (T* e : membersOrBelow<T>())
      if (std::find(result.begin(), result.end(), e) == result.end()) result.push_back(e);
    return result;
  }

  KivCPI* solver() const { return cp_.getImpl(); }

  static KivInt countOf(const std::vector<KivInt>& v, KivInt value) {
    return static_cast<KivInt>(std::count(v.begin(), v.end(), value));
  }
  static double deviationOf(const std::vector<KivInt>& v) {
    double mean = 0;
    for (KivInt x : v) mean += static_cast<double>(x);
    mean /= static_cast<double>(v.size());
    double sq = 0;
    for (KivInt x : v) sq += (static_cast<double>(x) - mean) * (static_cast<double>(x) - mean);
    return std::sqrt(sq / static_cast<double>(v.size()));
  }
};

// Five variables over 0..3 with two of them at 2 (the value given by data) and a deviation bound
// (no solution lies on it: the squared deviations sum to a multiple of 1/5):
// every solution's count, count of different values and deviation through the hooks equal what the
// test computes from the solution values.
const char* const CountModel = R"(using CP;
int v = 2;
range R = 1..5;
dvar int x[R] in 0..3;
subject to {
  count(x, v) == 2;
  standardDeviation(x) <= 1.1;
  x[5] >= x[1];
}
)";

TEST_F(CpHooksTest, AggregatesOverCollectedMapsReadTheSolution) {
  ASSERT_TRUE(generate(CountModel)) << out_.str();
  EXPECT_EQ(KivCountCollectedMapI::EvalHook, &KivCPQelEval::count);
  EXPECT_EQ(KivStandardDeviationCollectedMapI::EvalHook, &KivCPQelEval::standardDeviation);
  EXPECT_EQ(KivCPQelCountDifferentHook, &KivCPQelEval::countDifferent);
  const std::vector<KivCountCollectedMapI*> counts = objectsOf<KivCountCollectedMapI>();
  const std::vector<KivStandardDeviationCollectedMapI*> deviations = objectsOf<KivStandardDeviationCollectedMapI>();
  ASSERT_EQ(counts.size(), 1U);
  ASSERT_EQ(deviations.size(), 1U);

  // The enumeration the test makes of the same model.
  KivInt expected = 0;
  for (int code = 0; code < 4 * 4 * 4 * 4 * 4; ++code) {
    std::vector<KivInt> x;
    for (int c = code, i = 0; i < 5; ++i, c /= 4) x.push_back(c % 4);
    if (countOf(x, 2) == 2 && deviationOf(x) <= 1.1 && x[4] >= x[0]) ++expected;
  }
  const KivInt found = countSolutions([&] {
    const std::vector<KivInt> x = values("x");
    ASSERT_EQ(x.size(), 5U);
    EXPECT_EQ(counts[0]->eval(solver()), static_cast<KivNum>(countOf(x, 2)));
    EXPECT_NEAR(deviations[0]->eval(solver()), deviationOf(x), 1e-9);
    const std::set<KivInt> distinct(x.begin(), x.end());
    EXPECT_EQ(KivCPQelEval::countDifferent(solver(), counts[0]->getCollectedMap()),
              static_cast<KivNum>(distinct.size()));
  });
  EXPECT_EQ(found, expected);
  EXPECT_GT(found, 0);
}

TEST_F(CpHooksTest, CollectedVariablesInTheMapsOrder) {
  ASSERT_TRUE(generate(CountModel)) << out_.str();
  const std::vector<KivCountCollectedMapI*> counts = objectsOf<KivCountCollectedMapI>();
  ASSERT_EQ(counts.size(), 1U);
  cp_.setParameterValue(SearchTypeParameter, DepthFirst);
  cp_.startNewSearch();
  ASSERT_TRUE(cp_.next());
  const std::vector<KivInt> x = values("x");
  KivExtractableArray vars = KivCPCollectIntVars(solver(), counts[0]->getCollectedMap());
  ASSERT_EQ(vars.getSize(), 5);
  for (KivInt i = 0; i < vars.getSize(); ++i) {
    auto* var = dynamic_cast<KivNumVarI*>(vars.getPointer(i));
    ASSERT_NE(var, nullptr) << i;
    EXPECT_EQ(solver()->getValue(var), static_cast<KivNum>(x[static_cast<std::size_t>(i)])) << i;
  }
  vars.end();
  cp_.endSearch();
}

TEST_F(CpHooksTest, CollectingVariablesRefusesEmptyHandles) {
  ASSERT_TRUE(generate(CountModel)) << out_.str();
  const std::vector<KivCountCollectedMapI*> counts = objectsOf<KivCountCollectedMapI>();
  ASSERT_EQ(counts.size(), 1U);
  try {
    KivCPCollectIntVars(solver(), nullptr);
    ADD_FAILURE() << "no error for an empty map";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: Using empty KivNumCollectedMap handle");
  }
  // A solver on an environment without the language's model evaluator.
  KivEnv bare;
  KivCP other(bare);
  try {
    KivCPCollectIntVars(other.getImpl(), counts[0]->getCollectedMap());
    ADD_FAILURE() << "no error without evaluator";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: Using empty KivAdvModelEvaluator handle");
  }
  other.end();
  bare.end();
}

// A piecewise-linear function applied to a data point is computed from data, fraction included.
TEST_F(CpHooksTest, PiecewiseLinearAtADataPoint) {
  ASSERT_TRUE(generate(CountModel)) << out_.str();
  EXPECT_EQ(KivAdvExprPiecewiseLinearI::Evaluator, &KivCPQelEval::piecewiseLinear);
  KivEnvI* env = env_.getImpl();
  // Slope 1 up to 2, then 0.5, through (0, 0).
  KivNumArray points(env_, 1);
  points[0] = 2;
  KivNumArray slopes(env_, 2);
  slopes[0] = 1;
  slopes[1] = 0.5;
  auto* function = new (env) KivAdvPiecewiseFunctionI(env, points, slopes, 0, 0);
  struct {
    double at, value;
  } const cases[] = {{3, 2.5}, {1, 1}, {-2, -2}, {6, 4}};
  for (const auto& c : cases) {
    KivNumExpr point(env_, c.at);
    auto* application = new (env) KivAdvExprPiecewiseLinearI(env, point.getImpl(), function);
    EXPECT_DOUBLE_EQ(application->eval(solver()), c.value) << c.at;
    application->end();
  }
  // A solver of an environment without the language: its plain evaluator gives the point.
  KivEnv bare;
  KivCP other(bare);
  KivNumExpr point(env_, 3.0);
  auto* application = new (env) KivAdvExprPiecewiseLinearI(env, point.getImpl(), function);
  EXPECT_DOUBLE_EQ(KivCPQelEval::piecewiseLinear(other.getImpl(), application), 2.5);
  application->end();
  function->end();
  other.end();
  bare.end();
}

// An interval's time without open index is computed by the model evaluator, not read from the CP
// solution (an unfixed interval variable has no value there); asked by the evaluator itself, it is
// read from the solution, where intervals have no engine form in this solver.
TEST_F(CpHooksTest, IntervalTimesComeFromTheEvaluator) {
  ASSERT_TRUE(generate(CountModel)) << out_.str();
  EXPECT_EQ(KivIntervalVarExprI::Evaluator, &KivCPQelEval::intervalValue);
  EXPECT_EQ(KivIntervalVarEvalI::Evaluator, &KivCPQelEval::functionAtInterval);
  EXPECT_EQ(KivOverlapVarExprI::Evaluator, &KivCPQelEval::overlapVar);
  EXPECT_EQ(KivOverlapConstExprI::Evaluator, &KivCPQelEval::overlapConst);
  EXPECT_EQ(KivCumulMinMaxExprI::Evaluator, &KivCPQelEval::cumulExtreme);
  EXPECT_EQ(KivAdvSequenceExprI::EvalHook, &KivCPQelEval::sequenceValue);
  EXPECT_EQ(KivAdvCumulHeightExprI::EvalHook, &KivCPQelEval::cumulHeight);
  KivEnvI* env = env_.getImpl();
  auto* interval = new (env) KivIntervalVarI(env);
  auto* start = new (env) KivIntervalVarExprI(env, interval, KivStartTime, KivInt{0});
  try {
    start->eval(solver());
    ADD_FAILURE() << "an unfixed interval's start evaluated";
  } catch (const KivException& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("Access unbound expression", 0), 0U) << e.getMessage();
  }
  // Asked by the language's evaluator itself, the time is not computed by that evaluator again.
  try {
    KivCPQelEval::intervalValue(solver()->getModelEvaluator(), start);
    ADD_FAILURE() << "an interval's start read from a solution";
  } catch (const KivAlgorithm::NotExtractedException& e) {
    EXPECT_EQ(e.getExtractable(), interval);
  }
  auto* height = new (env) KivAdvCumulHeightExprI(env, 1, interval, nullptr, nullptr);
  try {
    KivCPQelEval::cumulHeight(solver(), height);
    ADD_FAILURE() << "a height without function";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "No cumul function.");
  }
}

// Sub-maps of decision variables: read at data indexes the helper answers the cell's variable, at a
// decision index it refuses; the inner level answers nothing. The solutions are checked by
// enumeration.
TEST_F(CpHooksTest, HelperSubMapsOfExpressions) {
  const char* const model = R"(using CP;
int r = 2;
dvar int x[1..3][1..2] in 0..2;
dvar int k in 1..3;
subject to {
  x[r][1] == 1;
  x[k][2] == 2;
  x[1][1] + x[3][2] <= 1;
  x[3][1] >= x[1][1];
}
)";
  ASSERT_TRUE(generate(model)) << out_.str();
  KivCPQELHelperI helper(solver());
  // The generation turned x[r][1] into its variable: only the decision-indexed cell stays a sub-map.
  const std::vector<KivIntExprSubMapExprI*> cells = objectsOf<KivIntExprSubMapExprI>();
  KivIntExprSubMapExprI* decisionCell = nullptr;
  for (KivIntExprSubMapExprI* e : cells)
    if (e->isLastDim()) decisionCell = e;
  ASSERT_NE(decisionCell, nullptr);
  EXPECT_TRUE(helper.hasVariableIndex(decisionCell));
  try {
    helper.getElementItem(decisionCell);
    ADD_FAILURE() << "an element at a decision index";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: Element Expression cannot be extracted at this point!");
  }
  // The same map read at data: x[1][1] by integer expressions, x[2] by a constant key.
  KivEnvI* env = env_.getImpl();
  KivMapI* map = decisionCell->getMap();
  KivIntExprSubMapRootI* row1 =
      makeIntExprSubMapRoot(map, new (env) KivMapIntExprIndexI(env, KivIntExpr(env_, 1).getImpl()));
  KivIntExprSubMapSubI* dataCell = makeIntExprSubMapSub(row1, KivIntExpr(env_, 1));
  KivIntExprSubMapRootI* row2 = makeIntExprSubMapRoot(map, new (env) KivMapIntIndexI(env, KivInt{2}));
  EXPECT_FALSE(helper.hasVariableIndex(dataCell));
  EXPECT_FALSE(helper.hasVariableIndex(row1));
  EXPECT_FALSE(helper.hasVariableIndex(row2));
  EXPECT_EQ(helper.getElementItem(row1), nullptr);
  EXPECT_EQ(helper.getElementItem(row2), nullptr);
  auto* var = dynamic_cast<KivNumVarI*>(helper.getElementItem(dataCell));
  ASSERT_NE(var, nullptr);
  EXPECT_FALSE(helper.hasVariableIndex(nullptr));
  EXPECT_EQ(helper.getElementItem(nullptr), nullptr);

  KivInt expected = 0;
  for (int code = 0; code < 729 * 3; ++code) {
    int c = code;
    KivInt x[3][2];
    for (auto& r : x)
      for (KivInt& cell : r) {
        cell = c % 3;
        c /= 3;
      }
    const KivInt k = c + 1;
    if (x[1][0] == 1 && x[k - 1][1] == 2 && x[0][0] + x[2][1] <= 1 && x[2][0] >= x[0][0]) ++expected;
  }
  const KivInt found = countSolutions([&] {
    const std::vector<KivInt> x = values("x");
    ASSERT_EQ(x.size(), 6U);
    // The variable the helper answered for x[1][1] is the cell (1, 1).
    EXPECT_EQ(solver()->getValue(var), static_cast<KivNum>(x[0]));
    EXPECT_EQ(x[2], 1);
  });
  EXPECT_EQ(found, expected);
}

}  // namespace
