// Models built through the modelling API, written back as QEL: the text parses, checks and solves,
// on an environment of its own, to the optimum the binding reaches on the original (and to the
// optimum worked out by hand).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "small_model_test_support.h"

namespace {

struct ApiModel {
  const char* name;
  std::function<KivModel(KivEnv&)> build;
  KivNum optimum;
};

class WrittenModelRoundTripTest : public SorvoEnvTest, public ::testing::WithParamInterface<ApiModel> {};

TEST_P(WrittenModelRoundTripTest, WrittenModelReachesTheOptimum) {
  const ApiModel& c = GetParam();
  KivModel model = c.build(env_);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  ASSERT_NEAR(sorvo.getObjValue(), c.optimum, 1e-6);
  ExpectPrintedModelReaches(model.getImpl(), c.optimum);
  // Writing leaves the model as it was: a second writing gives the same text.
  std::ostringstream first;
  std::ostringstream second;
  KivQelWriteModel(first, model.getImpl());
  KivQelWriteModel(second, model.getImpl());
  EXPECT_EQ(first.str(), second.str());
}

const ApiModel ApiModels[] = {
    // max 3x + 5y  s.t.  x <= 4, 2y <= 12, 3x + 2y <= 18: x = 2, y = 6.
    {"Lp",
     [](KivEnv& env) {
       KivNumVar x(env, 0.0, KivInfinity, "x");
       KivNumVar y(env, 0.0, KivInfinity, "y");
       KivModel model(env);
       model.add(x <= 4.0);
       model.add(2.0 * y <= 12.0);
       model.add(3.0 * x + 2.0 * y <= 18.0);
       model.add(KivMaximize(env, 3.0 * x + 5.0 * y));
       return model;
     },
     36.0},
    // Two-sided ranges, an equality and a free variable: x = y - 1 and 2 <= 3y - 1 <= 5 give y in
    // [1, 2]; 3x + y + 0.5 = 4y - 2.5 is least at y = 1.
    {"RangesEqualityAndFreeVariable",
     [](KivEnv& env) {
       KivNumVar x(env, -10.0, 10.0, "x");
       KivNumVar y(env, -KivInfinity, KivInfinity, "y");
       KivModel model(env);
       model.add(KivRange(env, 2.0, x + 2.0 * y, 5.0));
       model.add(KivRange(env, -1.0, x - y, -1.0));
       model.add(KivRange(env, -KivInfinity, 0.25 * x - y, 100.0));
       model.add(KivMinimize(env, 3.0 * x + y + 0.5));
       return model;
     },
     1.5},
    // The knapsack over Booleans: b and c (20; the relaxation reaches 21).
    {"BooleanKnapsack",
     [](KivEnv& env) {
       const KivNum value[] = {10.0, 13.0, 7.0, 8.0};
       const KivNum weight[] = {5.0, 6.0, 4.0, 5.0};
       KivExpr worth(KivNumExprArg(env, 0.0));
       KivExpr load(KivNumExprArg(env, 0.0));
       for (int i = 0; i < 4; ++i) {
         KivBoolVar v(env);
         worth += value[i] * v;
         load += weight[i] * v;
       }
       KivModel model(env);
       model.add(load <= 10.0);
       model.add(KivMaximize(env, worth));
       return model;
     },
     20.0},
    // An integer and a bounded float: 3n + x <= 10.5 with x <= 1.2 gives n = 3, x = 1.2.
    {"IntegerAndFloat",
     [](KivEnv& env) {
       KivIntVar n(env, 0, 10, "n");
       KivNumVar x(env, -5.0, 1.2, "x");
       KivModel model(env);
       model.add(3 * n + x <= 10.5);
       model.add(KivMaximize(env, 2 * n + x));
       return model;
     },
     7.2},
    // A convex quadratic objective with a row: x = 3, w = 1.
    {"QuadraticObjective",
     [](KivEnv& env) {
       KivNumVar x(env, 0.0, 10.0, "x");
       KivNumVar w(env, 0.0, 10.0, "w");
       KivModel model(env);
       model.add(w >= 1.0);
       model.add(KivMinimize(env, x * x - 6.0 * x + w));
       return model;
     },
     -8.0},
    // Squares and a cross term: x = 2, y = -1.
    {"QuadraticCrossTerm",
     [](KivEnv& env) {
       KivNumVar x(env, 0.0, 10.0, "x");
       KivNumVar y(env, -1.0, 1.0, "y");
       KivModel model(env);
       model.add(KivMinimize(env, x * x + x * y + y * y - 3.0 * x));
       return model;
     },
     -3.0},
    // A disjunction and an implication over integers: x >= 5 or y >= 5, and y >= 1 forces
    // x >= 8; the cheapest choice is x = 5, y = 0.
    {"LogicalConstraints",
     [](KivEnv& env) {
       KivIntVar x(env, 0, 10, "x");
       KivIntVar y(env, 0, 10, "y");
       KivModel model(env);
       model.add(x >= 5 || y >= 5);
       model.add(KivIfThen(env, y >= 1, x >= 8));
       model.add(KivMinimize(env, x + 2 * y));
       return model;
     },
     5.0},
    // Constraints in a sub-model, and unnamed variables of an array.
    {"SubModelAndArray",
     [](KivEnv& env) {
       KivNumVarArray z(env, 3, 0.0, 10.0);
       KivModel inner(env);
       for (KivInt i = 0; i < 3; ++i) inner.add(z[i] <= static_cast<KivNum>(i + 1));
       KivModel model(env);
       model.add(inner);
       model.add(z[0] + z[1] + z[2] <= 5.0);
       model.add(KivMaximize(env, z[0] + 2.0 * z[1] + 3.0 * z[2]));
       return model;
     },
     // z3 = 3, z2 = 2, z1 = 0: 4 + 9.
     13.0},
};

INSTANTIATE_TEST_SUITE_P(ApiModels, WrittenModelRoundTripTest, ::testing::ValuesIn(ApiModels),
                         [](const ::testing::TestParamInfo<ApiModel>& info) { return std::string(info.param.name); });

}  // namespace
