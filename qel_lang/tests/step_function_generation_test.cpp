// Step and piecewise-linear functions written with "stepwise" and "piecewise" in models loaded by
// a model object without solver: the function objects they generate, the functions applied to
// expressions, and the intensity of intervals, read back point by point.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cp_model_load_support.h"
#include "kiv/map.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/segmented_function.h"

namespace {

// Tests on top of the model-loading fixture, with two shared helpers: one evaluates the constant
// arrays inside a function object, the other samples a segmented function at chosen points against
// a reference lambda.
class StepFunctionGenerationTest : public CpModelLoadTest {
protected:
  // The values of an array of constant expressions.
  static std::vector<KivNum> valuesOf(const KivNumExprArray& array) {
    std::vector<KivNum> values;
    // The null argument means there is no algorithm to ask for values, so the array may hold only
    // expressions that evaluate without a solution.
    for (KivInt i = 0; i < array.getSize(); ++i) values.push_back(array[i].getImpl()->eval(nullptr));
    return values;
  }
  static void expectValues(KivParameterI* function, const std::vector<KivNum>& points,
                           const std::function<KivNum(KivNum)>& reference) {
    // A null function also yields null from the cast, so an interval without an intensity fails
    // here. The ASSERT leaves only this helper; the calling test goes on to its next statement.
    auto* segmented = dynamic_cast<KivSegmentedFunctionI*>(function);
    ASSERT_NE(segmented, nullptr);
    for (KivNum x : points) EXPECT_DOUBLE_EQ(segmented->getValue(x), reference(x)) << x;
  }
};

// Shared by two tests, so a changed number must be changed in both. Each "v -> x" gives the value
// v up to the breakpoint x, and the last entry, without a breakpoint, holds from there on: cal is
// 100 before 4, 50 from 4 up to 8, and 100 from 8. In piecewise the entries are slopes, and the
// trailing pair is a point the function passes through.
const char* const Calendars =
    "using CP;\n"
    "int n = 3;\n"
    "float w[1..n] = [1, 2, 4];\n"
    "stepFunction cal = stepwise{ 100 -> 4; 50 -> 8; 100 };\n"
    "stepFunction ramp = stepwise(i in 1..n){ 10 * i -> w[i]; 0 };\n"
    "pwlFunction cost = piecewise{ 1 -> 0; 2 -> 10; 0 }(0, 5);\n"
    "pwlFunction rising = piecewise(i in 1..n){ i -> w[i]; 0 }(0, 0);\n"
    "dvar interval a size 4 intensity cal;\n"
    "dvar interval b size 2 intensity stepwise{ 0 -> 1; 100 };\n"
    "dvar interval r size 3 intensity ramp;\n"
    "dvar interval c size 2;\n"
    "dexpr float early = stepwise{ 1 -> 3; 0 } startOf(c);\n"
    "minimize early;\n"
    "subject to {\n"
    "}\n";

TEST_F(StepFunctionGenerationTest, FunctionsOfExpressionsAndOfGenerators) {
  ASSERT_TRUE(load(Calendars)) << out_.str();
  auto* cal = element<KivAdvPiecewiseExprFunctionI>("cal");
  ASSERT_NE(cal, nullptr);
  EXPECT_TRUE(cal->isStepFunction());
  // The breakpoints are one fewer than the values, because the last value has no end: 4 and 8
  // separate 100, 50 and 100.
  EXPECT_EQ(valuesOf(cal->getX()), (std::vector<KivNum>{4, 8}));
  EXPECT_EQ(valuesOf(cal->getY()), (std::vector<KivNum>{100, 50, 100}));
  EXPECT_EQ(cal->getX0(), nullptr);
  auto* cost = element<KivAdvPiecewiseExprFunctionI>("cost");
  ASSERT_NE(cost, nullptr);
  EXPECT_FALSE(cost->isStepFunction());
  // Slope 1 up to 0, slope 2 up to 10, then slope 0, anchored at the point (0, 5).
  EXPECT_EQ(valuesOf(cost->getX()), (std::vector<KivNum>{0, 10}));
  EXPECT_EQ(valuesOf(cost->getY()), (std::vector<KivNum>{1, 2, 0}));
  ASSERT_NE(cost->getY0(), nullptr);
  EXPECT_EQ(cost->getX0()->eval(nullptr), 0);
  EXPECT_EQ(cost->getY0()->eval(nullptr), 5);
  // The generator form is kept as an aggregate object, so only its last value is read here; the
  // values it expands to are checked through the interval r in IntervalsFollowTheirIntensity.
  auto* ramp = element<KivAggregateStepFunctionI>("ramp");
  ASSERT_NE(ramp, nullptr);
  EXPECT_TRUE(ramp->isStepFunction());
  EXPECT_EQ(ramp->getLastValue()->eval(nullptr), 0);
  auto* rising = element<KivAggregatePiecewiseFunctionI>("rising");
  ASSERT_NE(rising, nullptr);
  EXPECT_FALSE(rising->isStepFunction());
  // A step function applied to an expression.
  auto* early = dynamic_cast<KivAdvExprPiecewiseLinearI*>(findBelowMembers(KivAdvExprPiecewiseLinearI::GetTypeInfo()));
  // Found by its type, not by a name; a failed search and a wrong type both end as null here.
  ASSERT_NE(early, nullptr);
  ASSERT_NE(early->getFunction(), nullptr);
  EXPECT_TRUE(early->getFunction()->isStepFunction());
}

// An array of calendars, one per interval of an array, chosen by the interval's index.
TEST_F(StepFunctionGenerationTest, IntensitiesChosenInAnArrayOfFunctions) {
  ASSERT_TRUE(
      load("using CP;\n"
           "stepFunction cals[i in 1..2] = stepwise{ 100 -> i; 10 * i };\n"
           "dvar interval t[i in 1..2] size 3 intensity cals[i];\n"
           "subject to {\n}\n"))
      << out_.str();
  for (KivInt i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    auto* map = element<KivMapI>("t");
    ASSERT_NE(map, nullptr);
    // Absolute positions count from 0 while the index range starts at 1, hence i - 1.
    auto* t = static_cast<KivIntervalVarI*>(map->getAtAbsoluteIndex(i - 1).getPointer());
    // The point 1.5 tells the two calendars apart: the first has already dropped to 10 there, the
    // second is still at 100 until 2.
    expectValues(t->getIntensity(), {0, 0.5, 1, 1.5, 2, 3},
                 [i](KivNum x) { return x < static_cast<KivNum>(i) ? 100.0 : 10.0 * static_cast<KivNum>(i); });
  }
}

TEST_F(StepFunctionGenerationTest, IntervalsFollowTheirIntensity) {
  ASSERT_TRUE(load(Calendars)) << out_.str();
  // The points sit on both sides of the breakpoints and on them: 3.9 must still give 100 and 4
  // already 50, so a breakpoint belongs to the segment it starts.
  const std::vector<KivNum> points = {-10, 0, 0.5, 3.9, 4, 7, 8, 9, 10, 19, 20, 29, 30, 31, 1000};
  auto* a = element<KivIntervalVarI>("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getGranularity(), 100);
  expectValues(a->getIntensity(), points, [](KivNum x) { return x >= 4 && x < 8 ? 50.0 : 100.0; });
  auto* b = element<KivIntervalVarI>("b");
  ASSERT_NE(b, nullptr);
  expectValues(b->getIntensity(), points, [](KivNum x) { return x < 1 ? 0.0 : 100.0; });
  // ramp: 10 before 1, 20 from 1, 30 from 2, 0 from 4.
  auto* r = element<KivIntervalVarI>("r");
  ASSERT_NE(r, nullptr);
  expectValues(r->getIntensity(), {-1, 0.5, 1, 1.5, 2, 3.9, 4, 50}, [](KivNum x) {
    return x < 1 ? 10.0 : x < 2 ? 20.0 : x < 4 ? 30.0 : 0.0;
  });
  auto* c = element<KivIntervalVarI>("c");
  ASSERT_NE(c, nullptr);
  // Without an intensity clause the interval has no function at all, not a constant one.
  EXPECT_EQ(c->getIntensity(), nullptr);
}

}  // namespace
