// A segmented function of the modelling layer applied to an integer variable, extracted and solved
// by the CP solver: the solutions against enumeration of the function's values.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kiv/modelling.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/segmented_function.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/solver/solver.h"

namespace {

struct SegmentedPiecewiseExtractionCase {
  const char* what;
  bool steps;                          // values[0] before points[0], values[i] from points[i - 1] on
  std::vector<double> points, slopes;  // the slopes, or the step values
  double x0, y0;
  std::function<double(KivInt)> f;  // by hand, each piece closed on the left
};

// Each case as a function object and as a function expression of the modelling layer.
class SegmentedPiecewiseExtraction
    : public ::testing::TestWithParam<std::tuple<SegmentedPiecewiseExtractionCase, bool>> {};

TEST_P(SegmentedPiecewiseExtraction, SolutionsAgreeWithEnumeration) {
  const auto& [c, asExpression] = GetParam();
  KivEnv env;
  {
    KivNumArray points(env, 0), slopes(env, 0);
    for (double p : c.points) points.add(p);
    for (double s : c.slopes) slopes.add(s);
    KivIntVar x(env, -3, 5, "x");
    KivIntVar y(env, -6, 8, "y");
    KivNumExprArg applied;
    if (asExpression) {
      auto* f = c.steps ? new (env.getImpl()) KivAdvPiecewiseFunctionI(env.getImpl(), points, slopes)
                        : new (env.getImpl()) KivAdvPiecewiseFunctionI(env.getImpl(), points, slopes, c.x0, c.y0);
      applied = KivNumExprArg(new (env.getImpl()) KivAdvExprPiecewiseLinearI(env.getImpl(), x.getImpl(), f));
    } else {
      KivSegmentedFunctionI* f = KivSegmentedFunctionI::Make(env.getImpl(), -100, 100, 0);
      if (c.steps)
        f->setSteps(points, slopes);
      else
        f->setSlopes(points, slopes, c.x0, c.y0);
      applied = KivNumExprArg(new (env.getImpl()) KivAdvExprPiecewiseLinearI(env.getImpl(), x.getImpl(), f));
    }
    KivModel model(env);
    model.add(KivNumExprArg(y.getImpl()) == applied);
    KivCP cp(env);
    // A function expression is extracted in the language's context only.
    if (asExpression) cp.getImpl()->setLaExtractor(std::make_unique<KivLaQelExtractorI>(cp.getImpl()));
    cp.getImpl()->extract(model.getImpl());
    cp.setParameterValue(13, 24);  // SearchType: DepthFirst
    cp.setParameterValue(25, 1);   // Workers
    std::set<std::pair<KivInt, KivInt>> found, expected;
    cp.startNewSearch();
    while (cp.next()) found.insert({cp.getValue(KivIntExpr(x)), cp.getValue(KivIntExpr(y))});
    cp.endSearch();
    for (KivInt a = -3; a <= 5; ++a)
      for (KivInt b = -6; b <= 8; ++b)
        if (c.f(a) == static_cast<double>(b)) expected.insert({a, b});
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(found, expected);
    cp.end();
    points.end();
    slopes.end();
  }
  env.end();
}

const SegmentedPiecewiseExtractionCase SegmentedPiecewiseExtractionCases[] = {
    {"FallingRisingFlat",
     false,
     {0, 2},
     {-1, 2, 0},
     0,
     1,
     [](KivInt t) { return t < 0   ? 1.0 - t
                           : t < 2 ? 1.0 + 2 * t
                                   : 5; }},
    {"JumpAtTwo", false, {2, 2}, {1, 3, -1}, 0, 0, [](KivInt t) { return t < 2 ? t : 5.0 - (t - 2); }},
    {"HalfSlope", false, {1}, {0.5, 0}, 1, 2, [](KivInt t) { return t < 1 ? 2 + 0.5 * (t - 1) : 2.0; }},
    {"Steps", true, {-1, 2}, {3, -2, 1}, 0, 0, [](KivInt t) { return t < -1  ? 3.0
                                                                     : t < 2 ? -2.0
                                                                             : 1.0; }},
};
INSTANTIATE_TEST_SUITE_P(Cases, SegmentedPiecewiseExtraction,
                         ::testing::Combine(::testing::ValuesIn(SegmentedPiecewiseExtractionCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).what) +
                                  (std::get<1>(info.param) ? "AsExpression" : "AsObject");
                         });

}  // namespace
