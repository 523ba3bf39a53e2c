// Logical constraints and nonlinear expressions: the logical extractor and the columns of
// expressions, each model checked by solving it.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

class SorvoLogicalTest : public SorvoEnvTest {
protected:
  KivIntVar intVar(KivInt lb, KivInt ub, const char* name) { return KivIntVar(env_, lb, ub, name); }

  // Extracts and solves the model; the objective value.
  KivNum solve(const KivModel& model) {
    sorvo_ = KivSorvo(env_);
    sorvo_.extract(model);
    EXPECT_TRUE(sorvo_.solve());
    EXPECT_EQ(sorvo_.getImpl()->getStatus(), KivAlgorithm::Optimal);
    return sorvo_.getObjValue();
  }
  KivNum value(const KivNumExprArg& var) { return sorvo_.getValue(KivNumVar(static_cast<KivNumVarI*>(var.getImpl()))); }

  // Name of each general constraint of a kind, in the problem's order.
  std::string generalNames(int kind) {
    std::ostringstream os;
    KivSorvoIndexSet* set = sorvo_.getImpl()->getGeneralSet(kind);
    for (KivInt i = 0; i < set->getCount(); ++i) {
      const char* name = set->getExtractable(i)->getName();
      os << (name ? name : "-") << ";";
    }
    return os.str();
  }

  KivSorvo sorvo_;
};

TEST_F(SorvoLogicalTest, DisjunctionOfRangesAndComparisons) {
  // min x + 2y with (x >= 5 || y >= z), z fixed at 3.
  KivIntVar x = intVar(0, 10, "x");
  KivIntVar y = intVar(0, 10, "y");
  KivIntVar z = intVar(3, 3, "z");
  KivModel model(env_);
  model.add((x >= 5.0) || (KivNumExprArg(y) >= KivNumExprArg(z)));
  model.add(KivMinimize(env_, x + 2.0 * y));
  EXPECT_NEAR(solve(model), 5.0, 1e-6);
  EXPECT_NEAR(value(x), 5.0, 1e-6);
  // The range became an indicator of its own 0-1 variable, the comparison a comparison indicator;
  // each has its converse (the 0-1 variable at 0 forces x <= 4, y <= z - 1).
  EXPECT_EQ(sorvo_.getImpl()->getNumIndConstrs(), 4);

  EXPECT_EQ(generalNames(6), "-;-;-;-;");
  // The range's indicator follows a new lower bound: x >= 7 now costs 7.
  KivRange atLeast = x >= 5.0;
  atLeast.setName("atLeast");
  KivModel second(env_);
  second.add(atLeast || (KivNumExprArg(y) >= KivNumExprArg(z)));
  second.add(KivMinimize(env_, x + 2.0 * y));
  EXPECT_NEAR(solve(second), 5.0, 1e-6);
  atLeast.setLB(5.5);
  atLeast.setLB(7.0);
  EXPECT_EQ(generalNames(6), "-;-;atLeast.indicator;atLeast.converse;");
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 6.0, 1e-6);  // y >= z wins now
  atLeast.setUB(7.0);
  atLeast.setLB(0.0);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 0.0, 1e-6);

  // Forbidding x >= 5 moves the choice to y >= z.
  model.add(x <= 4.0);
  EXPECT_NEAR(solve(model), 6.0, 1e-6);
  EXPECT_NEAR(value(y), 3.0, 1e-6);
}

// A negated range follows the range's new bounds: its converse is made again with its indicator.
TEST_F(SorvoLogicalTest, NegatedRangeFollowsItsBounds) {
  KivIntVar x = intVar(0, 10, "x");
  KivRange atLeast = x >= 5.0;
  atLeast.setName("atLeast");
  KivModel model(env_);
  model.add(!atLeast);
  model.add(KivMaximize(env_, x));
  EXPECT_NEAR(solve(model), 4.0, 1e-6);
  atLeast.setLB(7.0);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 6.0, 1e-6);
  // Between bounds: not (3 <= x <= 7) is x <= 2 or x >= 8.
  atLeast.setUB(7.0);
  atLeast.setLB(3.0);
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 10.0, 1e-6);
  model.add(x <= 9.0);
  EXPECT_NEAR(solve(model), 9.0, 1e-6);
  model.add(x <= 7.0);
  EXPECT_NEAR(solve(model), 2.0, 1e-6);
}

TEST_F(SorvoLogicalTest, ImplicationNegationAndConjunction) {
  KivBoolVar b(env_, "b");
  KivIntVar x = intVar(0, 10, "x");
  KivModel model(env_);
  // b == 1 => x <= 3; max x + 5b: b = 0 and x = 10 win.
  model.add(KivIfThen(env_, b == 1.0, x <= 3.0, "imp"));
  model.add(KivMaximize(env_, x + 5.0 * b));
  EXPECT_NEAR(solve(model), 10.0, 1e-6);
  // not (b == 0): b's own complement says b = 1, so x <= 3.
  model.add(!(b == 0.0));
  EXPECT_NEAR(solve(model), 8.0, 1e-6);
  EXPECT_NEAR(value(b), 1.0, 1e-6);

  // A conjunction used as a 0-1 value: (x >= 2 && x <= 4) || b2 with b2 forced off.
  KivBoolVar b2(env_, "b2");
  KivIntVar w = intVar(0, 10, "w");
  KivModel second(env_);
  second.add(((w >= 2.0) && (w <= 4.0)) || (b2 == 1.0));
  second.add(b2 == 0.0);
  second.add(KivMaximize(env_, w));
  EXPECT_NEAR(solve(second), 4.0, 1e-6);
}

TEST_F(SorvoLogicalTest, AbsoluteValueMaximumAndMinimumGetColumns) {
  KivNumVar a(env_, -5.0, 3.0, "a");
  KivNumVar c(env_, -2.0, 2.0, "c");
  KivNumExprArg absolute = KivAbs(a);
  absolute.setName("abs_a");
  KivModel model(env_);
  model.add(a <= -2.0);
  model.add(KivMinimize(env_, absolute));
  EXPECT_NEAR(solve(model), 2.0, 1e-6);
  EXPECT_EQ(generalNames(9), "abs_a;");
  KivSorvoI* s = sorvo_.getImpl();
  int column = s->getManager()->getColumnSlot(absolute.getImpl()) != nullptr
                   ? *s->getManager()->getColumnSlot(absolute.getImpl())
                   : -1;
  ASSERT_GE(column, 0);
  EXPECT_STREQ(s->getColumnSet()->getExtractable(column)->getName(), "abs_a.abs");

  KivNumExprArray args(env_, 0);
  args.add(a);
  args.add(c);
  KivModel extremes(env_);
  KivNumVar top(env_, -100.0, 100.0, "top");
  extremes.add(KivNumExprArg(top) == KivMax(args));
  extremes.add(KivMinimize(env_, top - KivMin(args)));
  // max - min of (a, c) is least (0) when a = c, anywhere in [-2, 2].
  EXPECT_NEAR(solve(extremes), 0.0, 1e-6);
  EXPECT_NEAR(value(a), value(c), 1e-6);
  EXPECT_EQ(s->getGeneralSet(7)->getCount(), 0);  // the old solver object is gone
  EXPECT_EQ(sorvo_.getImpl()->getGeneralSet(7)->getCount(), 1);
  EXPECT_EQ(sorvo_.getImpl()->getGeneralSet(8)->getCount(), 1);
}

// max(x, y) - min(x, 4) + |i| over x in [3, 10], y in [5, 10], i integer in [-5, -2]: least (5 - 4 +
// 2) for x in [4, 5]; each node gets its variable and auxiliary constraint.
TEST_F(SorvoLogicalTest, TwoOperandAndConstantExtremaAndIntegerAbsoluteValues) {
  KivEnvI* env = env_.getImpl();
  KivNumVar x(env_, 3.0, 10.0, "x");
  KivNumVar y(env_, 5.0, 10.0, "y");
  KivIntVar i = intVar(-5, -2, "i");
  auto* top = new (env) KivNumMaxI(env, x.getImpl(), y.getImpl());
  top->setName("top");
  auto* low = new (env) KivNumMinCstI(env, x.getImpl(), 4.0);
  auto* magnitude = new (env) KivIntAbsI(env, i.getImpl());
  KivModel model(env_);
  model.add(KivMinimize(env_, KivNumExprArg(top) - KivNumExprArg(low) + KivNumExprArg(magnitude)));
  EXPECT_NEAR(solve(model), 3.0, 1e-6);
  EXPECT_GE(value(x), 4.0 - 1e-6);
  KivSorvoI* s = sorvo_.getImpl();
  EXPECT_STREQ(s->getColumnSet()->getExtractable(*s->getManager()->getColumnSlot(top))->getName(), "top.max");
  EXPECT_EQ(s->getGeneralSet(7)->getCount(), 1);
  EXPECT_EQ(s->getGeneralSet(8)->getCount(), 1);

  // The integer forms: min(j, k) >= 3 and max(j, -1) over j, k in [0, 6], maximise nothing but k - j.
  KivIntVar j = intVar(0, 6, "j");
  KivIntVar k = intVar(0, 6, "k");
  auto* least = new (env) KivIntMinI(env, j.getImpl(), k.getImpl());
  auto* most = new (env) KivIntMaxCstI(env, j.getImpl(), -1);
  KivModel integers(env_);
  integers.add(KivNumExprArg(least) >= 3.0);
  integers.add(KivMaximize(env_, KivNumExprArg(k) - KivNumExprArg(most)));
  EXPECT_NEAR(solve(integers), 3.0, 1e-6);
  EXPECT_NEAR(value(j), 3.0, 1e-6);
}

TEST_F(SorvoLogicalTest, PiecewiseLinearExpressionGetsAColumn) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivNumArray breaks(env_, 1);
  breaks[0] = 2.0;
  KivNumArray slopes(env_, 2);
  slopes[0] = 1.0;
  slopes[1] = -1.0;
  KivModel model(env_);
  model.add(KivMaximize(env_, KivPiecewiseLinear(x, breaks, slopes, 2.0, 2.0)));
  EXPECT_NEAR(solve(model), 2.0, 1e-6);
  EXPECT_NEAR(value(x), 2.0, 1e-6);
}

TEST_F(SorvoLogicalTest, RangeIndicatorsByTheirBounds) {
  // b fixed at 1 forces lb <= x + 2 <= ub; the objective pushes x against one bound.
  const struct {
    KivNum lb, ub;
    bool maximize;
    KivNum expected;
    const char* names;
  } cases[] = {{-1e20, 5.0, true, 3.0, "r;"},
               {3.0, 1e20, false, 1.0, "r;"},
               {4.0, 4.0, true, 2.0, "r;"},
               {3.0, 5.0, true, 3.0, "r1;r2;r;"},
               {3.0, 5.0, false, 1.0, "r1;r2;r;"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lb << " " << c.ub << " " << c.maximize);
    KivBoolVar b(env_, "b");
    KivNumVar x(env_, 0.0, 10.0, "x");
    KivModel model(env_);
    model.add(b == 1.0);
    model.add(c.maximize ? KivMaximize(env_, x) : KivMinimize(env_, x));
    sorvo_ = KivSorvo(env_);
    sorvo_.extract(model);
    KivLPExtractorManager* manager = sorvo_.getImpl()->getManager();
    KivNumExprArg body = KivNumExprArg(x) + 2.0;
    auto* indicator =
        KivRangeIndicatorI::Create(manager->getColumnSlot(b.getImpl()), b.getImpl(), c.lb, body.getImpl(), c.ub, "r");
    model.add(KivExtractable(indicator));
    EXPECT_EQ(generalNames(6), c.names);
    // A split range keeps no indicator of its own; its halves are named after b.
    if (std::string(c.names) != "r;") {
      EXPECT_EQ(manager->getRowSlot(indicator), nullptr);
      EXPECT_STREQ(sorvo_.getImpl()->getGeneralSet(6)->getExtractable(0)->getName(), "r1");
    }
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo_.getObjValue(), c.expected, 1e-6);
  }
}

TEST_F(SorvoLogicalTest, ExpressionDefinitionRowsAndUnboundedIndicators) {
  KivNumVar x(env_, 0.0, 4.0, "x");
  KivNumVar y(env_, 0.0, 4.0, "y");
  // max of a product of a variable and a constant array element through an expression column.
  KivNumExprArray args(env_, 0);
  args.add(2.0 * x + 1.0);
  args.add(KivNumExprArg(y));
  KivModel model(env_);
  model.add(x + y <= 5.0);
  model.add(KivMaximize(env_, KivMin(args)));
  // min(2x + 1, y) with x + y <= 5: 2x + 1 = y = 11/3.
  EXPECT_NEAR(solve(model), 11.0 / 3.0, 1e-6);

  // An indicator over a free variable needs no big-M: max 10 b + free with free <= 5 and
  // b = 1 forcing free <= 3 takes b = 1 (13 against 5).
  KivBoolVar b(env_, "b");
  KivNumVar free(env_, -KivInfinity, KivInfinity, "free");
  KivModel indicated(env_);
  indicated.add(KivIfThen(env_, b == 1.0, free <= 3.0));
  indicated.add(free <= 5.0);
  indicated.add(KivMaximize(env_, 10.0 * b + free));
  EXPECT_NEAR(solve(indicated), 13.0, 1e-6);
}

}  // namespace

namespace {

// x <= 2 or x >= 8 against 3 <= x <= 7: the library refines and relaxes the problem it holds,
// the disjunction's binaries and indicators included.
TEST_F(SorvoLogicalTest, ConflictsAndRelaxationsOverADisjunction) {
  KivNumVar x(env_, 0.0, 100.0, "x");
  auto either = (x <= 2.0) || (x >= 8.0);
  auto low = x >= 3.0;
  auto high = x <= 7.0;
  KivModel model(env_);
  model.add(either);
  model.add(low);
  model.add(high);
  model.add(KivMinimize(env_, x));
  sorvo_ = KivSorvo(env_);
  sorvo_.extract(model);
  EXPECT_FALSE(sorvo_.solve());
  KivSorvoI* solver = sorvo_.getImpl();
  std::vector<KivExtractableI*> all{either.getImpl(), low.getImpl(), high.getImpl()};
  EXPECT_TRUE(solver->refineConflict(all, {1.0, 1.0, 1.0}));
  for (KivExtractableI* c : all) EXPECT_EQ(solver->getConflictStatus(c), 3);
  // A constraint left out of the groups stays in the problem; one of negative preference leaves.
  EXPECT_TRUE(solver->refineConflict({either.getImpl(), low.getImpl()}, {1.0, 1.0}));
  EXPECT_EQ(solver->getConflictStatus(low.getImpl()), 3);
  EXPECT_THROW(solver->getConflictStatus(high.getImpl()), KivSorvo::UnknownExtractableException);
  EXPECT_FALSE(solver->refineConflict(all, {-1.0, 1.0, 1.0}));

  // Only x >= 3 may move: to x >= 2, at cost 1.
  EXPECT_TRUE(solver->feasOpt({low.getImpl()}, {1.0}));
  double value = 0;
  const int column = static_cast<int>(solver->getColumnIndex(x.getImpl()));
  ASSERT_EQ(SVOLgetx(solver->getSorvoEnv(), solver->getSorvoProblem(), &value, column, column), 0);
  EXPECT_NEAR(value, 2.0, 1e-6);
  // Nothing may move: no relaxation.
  EXPECT_FALSE(solver->feasOpt({low.getImpl()}, {0.0}));
}

}  // namespace

namespace {

// y = |x - 5| with y >= 3 and 4 <= x <= 6 cannot hold; the bounds on z have nothing to do with it.
// The conflict holds the absolute value (a general constraint) and the three rows, not z's rows;
// the relaxation of y >= 3 alone moves it as little as it must, to y >= 1.
TEST_F(SorvoLogicalTest, MinimalConflictAndRelaxationOverAGeneralConstraint) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivNumVar y(env_, 0.0, 10.0, "y");
  KivNumVar z(env_, 0.0, 10.0, "z");
  auto absolute = y == KivAbs(x - 5.0);
  auto high = y >= 3.0;
  auto low = x >= 4.0;
  auto up = x <= 6.0;
  auto zUp = z <= 7.0;
  auto zLow = z >= 1.0;
  KivModel model(env_);
  model.add(absolute);
  model.add(high);
  model.add(low);
  model.add(up);
  model.add(zUp);
  model.add(zLow);
  model.add(KivMinimize(env_, y + z));
  sorvo_ = KivSorvo(env_);
  sorvo_.extract(model);
  EXPECT_FALSE(sorvo_.solve());
  KivSorvoI* solver = sorvo_.getImpl();
  std::vector<KivExtractableI*> all{absolute.getImpl(), high.getImpl(), low.getImpl(),
                                    up.getImpl(),       zUp.getImpl(),  zLow.getImpl()};
  ASSERT_TRUE(solver->refineConflict(all, {1, 1, 1, 1, 1, 1}));
  const int expected[] = {3, 3, 3, 3, -1, -1};
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(solver->getConflictStatus(all[i]), expected[i]) << i;

  ASSERT_TRUE(solver->feasOpt({high.getImpl()}, {1.0}));
  const int column = static_cast<int>(solver->getColumnIndex(y.getImpl()));
  double value = 0, cost = 0;
  ASSERT_EQ(SVOLgetx(solver->getSorvoEnv(), solver->getSorvoProblem(), &value, column, column), 0);
  ASSERT_EQ(SVOLgetobjval(solver->getSorvoEnv(), solver->getSorvoProblem(), &cost), 0);
  EXPECT_NEAR(value, 1.0, 1e-6);
  EXPECT_NEAR(cost, 2.0, 1e-6);
}

}  // namespace
