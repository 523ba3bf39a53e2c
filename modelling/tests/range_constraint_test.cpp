#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "expr_test_support.h"
#include "kiv/modelling.h"

namespace {

const KivNum rangeConstraintKInf = std::numeric_limits<KivNum>::infinity();

class RangeTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

// Keeps the bounds carried by range records.
class RangeRecorder : public RecordingAlgorithm {
public:
  using RecordingAlgorithm::RecordingAlgorithm;
  void recordChange(KivChange* change) override {
    if (auto* b = dynamic_cast<KivSetRangeBounds*>(change)) bounds.emplace_back(b->getLB(), b->getUB());
    if (auto* c = dynamic_cast<KivSetRangeCoef*>(change)) coefs.emplace_back(c->getCoef(), c->getPreviousCoef());
  }
  std::vector<std::pair<KivNum, KivNum>> bounds;
  std::vector<std::pair<KivNum, KivNum>> coefs;
};

TEST_F(RangeTest, ConstantMovesIntoTheBounds) {
  KivNumVar x(env, 0, 10, "x");
  KivRange r(env, 2, x + 3.0, 10);
  EXPECT_EQ(r.getLB(), -1.0);
  EXPECT_EQ(r.getUB(), 7.0);
  EXPECT_EQ(r.getImpl()->getExpr()->getConstant(), 0.0);
  RecordingAlgorithm alg(env.getImpl());
  alg.values[x.getImpl()] = 5;
  EXPECT_EQ(r.getImpl()->eval(&alg), 1.0);
  alg.values[x.getImpl()] = 7.5;
  EXPECT_EQ(r.getImpl()->eval(&alg), 0.0);
  alg.values[x.getImpl()] = std::nan("");
  EXPECT_EQ(r.getImpl()->eval(&alg), 0.0);
}

TEST_F(RangeTest, BoundsThatStayAsGiven) {
  KivNumVar x(env, 0, 10, "x");
  KivRange free(env, -rangeConstraintKInf, x + 3.0, rangeConstraintKInf);
  EXPECT_EQ(free.getImpl()->getExpr()->getConstant(), 3.0);
  EXPECT_EQ(free.getLB(), -rangeConstraintKInf);
  KivRange zero(env, 1, x + 0.0, 4);
  EXPECT_EQ(zero.getLB(), 1.0);
  KivRange infinite(env, 1, x + rangeConstraintKInf, 4);
  EXPECT_EQ(infinite.getLB(), 1.0);
  EXPECT_EQ(infinite.getImpl()->getExpr()->getConstant(), rangeConstraintKInf);
}

// The constant of an integer expression moves into integer bounds exactly: each bound is the exact
// difference, rounded once, also where the constant lies beyond +-(2^53-1) and its double is
// rounded (x + L + 2 == L - 2 is x == -4, not x == -3). A bound is told exact where it is an
// integer within +-(2^53-1) or the double holds the moved difference (2^53 + 1 is rounded), and
// its integer is known where it is one within +-(2^53-1) or the moved difference of such a bound
// (2^53 + 1, whose double is rounded), not where the bound given lies beyond (4 2^53 may have been
// rounded); a copy keeps both, a bound set afterwards is exact and known where it is an integer
// within +-(2^53-1).
TEST_F(RangeTest, IntegerConstantsMoveExactlyAndBoundsTellWhetherTheyAreExact) {
  constexpr KivInt L = 9007199254740991;
  constexpr KivNum two53 = 9007199254740992.0;
  constexpr KivInt p53 = KivInt{1} << 53;
  constexpr std::optional<KivInt> none;
  KivIntVar x(env, 0, 10, "x");
  struct Case {
    KivNum lb;
    KivInt constant, more;
    KivNum ub;
    KivNum movedLB, movedUB;
    bool exactLB, exactUB;
    std::optional<KivInt> integerLB, integerUB;
  };
  const Case cases[] = {
      {1, -L, 0, rangeConstraintKInf, two53, rangeConstraintKInf, true, false, p53, none},
      {2, -L, 0, rangeConstraintKInf, two53, rangeConstraintKInf, false, false, p53 + 1, none},
      {3, -L, 0, rangeConstraintKInf, two53 + 2, rangeConstraintKInf, true, false, p53 + 2, none},
      {-L, L, 0, L, -2 * two53 + 2, 0, true, true, -2 * L, 0},
      {-rangeConstraintKInf, L, 0, -2, -rangeConstraintKInf, -two53, false, false, none, -p53 - 1},
      {0.5, -1, 0, 4, 1.5, 5, false, true, none, 5},
      {1, 0, 0, 4, 1, 4, true, true, 1, 4},
      {L - 2, L, 2, L - 2, -4, -4, true, true, -4, -4},
      {-2, -L, -2, -2, L, L, true, true, L, L},
      {4 * two53, -1, 0, rangeConstraintKInf, 4 * two53, rangeConstraintKInf, false, false, none, none},
  };
  KivEnv other;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lb << " <= x + " << c.constant << " + " << c.more << " <= " << c.ub);
    KivRange r(env, c.lb, x + c.constant + c.more, c.ub);
    EXPECT_EQ(r.getLB(), c.movedLB);
    EXPECT_EQ(r.getUB(), c.movedUB);
    EXPECT_EQ(r.getImpl()->getExpr()->getConstant(), 0.0);
    EXPECT_EQ(r.getImpl()->hasExactLB(), c.exactLB);
    EXPECT_EQ(r.getImpl()->hasExactUB(), c.exactUB);
    EXPECT_EQ(r.getImpl()->getIntegerLB(), c.integerLB);
    EXPECT_EQ(r.getImpl()->getIntegerUB(), c.integerUB);
    auto* copy = static_cast<KivRangeI*>(other.getImpl()->getCopy(r.getImpl()));
    EXPECT_EQ(copy->getLB(), c.movedLB);
    EXPECT_EQ(copy->getUB(), c.movedUB);
    EXPECT_EQ(copy->hasExactLB(), c.exactLB);
    EXPECT_EQ(copy->hasExactUB(), c.exactUB);
    EXPECT_EQ(copy->getIntegerLB(), c.integerLB);
    EXPECT_EQ(copy->getIntegerUB(), c.integerUB);
    r.setLB(4 * two53);
    r.setUB(7);
    EXPECT_FALSE(r.getImpl()->hasExactLB());
    EXPECT_TRUE(r.getImpl()->hasExactUB());
    EXPECT_EQ(r.getImpl()->getIntegerLB(), none);
    EXPECT_EQ(r.getImpl()->getIntegerUB(), 7);
  }
  other.end();
}

// A fractional constant moved out of the bounds leaves each bound rounded to the nearest double
// (1 - 0.1 is stored as the double 0.9, above the exact difference); the outer bounds are the
// nearest doubles at or beyond the exact ones, as the normalising constructor, a later upper
// bound (c <= e <= u) and a copy leave them. The exact differences are long doubles here.
TEST_F(RangeTest, OuterBoundsAreTheDoublesBesideTheExactDifferences) {
  using LD = long double;
  const KivNum inf = rangeConstraintKInf;
  KivNumVar f(env, -inf, inf, "f");
  KivIntVar x(env, -10, 10, "x");
  struct Case {
    KivNum lb, constant, ub;
    bool integer = false;  // over x, else f
  };
  const Case cases[] = {
      {1, 0.1, 1}, {1, 0.3, 1},          {2.5, 0.1, 1},         {-inf, 0.1, 2.5},           {1, 0.1, inf},
      {0.5, 2, 3}, {1e308, -1e308, inf}, {-inf, 1e308, -1e308}, {0x1p55, -1, 0x1p55, true}, {-0x1p55, 1, 0x1p55, true},
  };
  // The largest double at most v (the smallest at least v), beside a finite or infinite double d
  // that v rounds to.
  auto below = [&](KivNum d, LD v) { return static_cast<LD>(d) <= v ? d : std::nextafter(d, -inf); };
  auto above = [&](KivNum d, LD v) { return static_cast<LD>(d) >= v ? d : std::nextafter(d, inf); };
  auto check = [&](const KivRangeI* r, const Case& c, const char* what) {
    SCOPED_TRACE(what);
    const LD lb = static_cast<LD>(c.lb) - c.constant, ub = static_cast<LD>(c.ub) - c.constant;
    if (c.lb != -inf) {
      EXPECT_EQ(r->getLB(), static_cast<KivNum>(lb));
      EXPECT_EQ(r->getOuterLB(), below(static_cast<KivNum>(lb), lb));
    }
    if (c.ub != inf) {
      EXPECT_EQ(r->getUB(), static_cast<KivNum>(ub));
      EXPECT_EQ(r->getOuterUB(), above(static_cast<KivNum>(ub), ub));
    }
  };
  KivEnv other;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lb << " <= e + " << c.constant << " <= " << c.ub);
    // A fresh expression for each range (a range takes an expression no one else holds).
    auto e = [&] { return c.integer ? KivNumExprArg(x + c.constant) : f + c.constant; };
    KivRange r(env, c.lb, e(), c.ub);
    check(r.getImpl(), c, "constructed");
    check(static_cast<KivRangeI*>(other.getImpl()->getCopy(r.getImpl())), c, "copied");
    if (c.lb != -inf) check((c.lb <= e() <= c.ub).getImpl(), c, "lb <= e <= ub");
    // Bounds set later are exact as given.
    r.setLB(-3);
    r.setUB(0.5);
    EXPECT_EQ(r.getImpl()->getOuterLB(), -3);
    EXPECT_EQ(r.getImpl()->getOuterUB(), 0.5);
  }
  {
    // A copy that moves a constant given with setExpr out of a rounded bound: 1 - 0.1 - 0.5 from
    // the double below 0.9.
    KivRange r(env, 1, f + 0.1, inf);
    r.setExpr(f + 0.5);
    auto* copy = static_cast<KivRangeI*>(other.getImpl()->getCopy(r.getImpl()));
    EXPECT_LE(static_cast<LD>(copy->getOuterLB()), 1 - static_cast<LD>(0.1) - 0.5L);
    EXPECT_EQ(copy->getOuterLB(), std::nextafter(0.9, 0.0) - 0.5);
  }
  other.end();
}

// A constant folded with rounding before the range is made (1 - (0.1 - f) is f + 0.9, the double
// above 1 - 0.1) leaves the outer bounds beside the difference of the bound and the constant as
// written, also where that lies many doubles from the stored bound ((0.1 + 0.2) - f == 0.3 stores
// -0.3 + 0.30000000000000004, twice the exact difference); so does a constant side folded with
// rounding (f == 0.1 + 0.2). The stored bounds stay those of the rounded constant. The constants as
// written are exact long doubles here but for the quotient, whose error lies far below a double's.
TEST_F(RangeTest, OuterBoundsHoldTheConstantAsWrittenWhereItsFoldsRounded) {
  using LD = long double;
  const KivNum inf = rangeConstraintKInf;
  KivNumVar f(env, -inf, inf, "f");
  const LD tenth = 0.1, fifth = 0.2;
  struct Case {
    const char* what;
    std::function<KivNumExprArg()> e;
    KivNum stored;  // the constant the expression holds
    LD written;     // the constant as written
  };
  auto k = [&](KivNum v) { return KivNumExprArg(env, v); };
  const Case cases[] = {
      {"1 - (0.1 - f)", [&] { return 1 - (0.1 - f); }, 1 - 0.1, 1 - tenth},
      {"((0.1 - f) + 0.2) - 0.2", [&] { return ((0.1 - f) + 0.2) - 0.2; }, 0.1 + 0.2 - 0.2, tenth},
      {"(0.1 + 0.2) - f", [&] { return (k(0.1) + 0.2) - f; }, 0.1 + 0.2, tenth + fifth},
      {"(0.1 - f) + (1 - 0.1)", [&] { return (0.1 - f) + (1 - k(0.1)); }, 0.1 + (1 - 0.1), 1},
      {"3 * (f - 0.1)", [&] { return 3 * (f - 0.1); }, 3 * -0.1, 3 * -tenth},
      {"(f + 1 - 0.1) * 2", [&] { return (f + 1 - 0.1) * 2; }, (1 + -0.1) * 2, (1 - tenth) * 2},
      {"0.1 * 3 - f", [&] { return k(0.1) * k(3) - f; }, 0.1 * 3, 3 * tenth},
      {"f - 1 / 3", [&] { return f - k(1) / 3; }, -(1.0 / 3), -1.0L / 3},
      {"f + 1 / (1 - 0.1)", [&] { return f + 1 / (1 - k(0.1)); }, 1 / (1 - 0.1), 1 / (1 - tenth)},
      {"sum of 0.1 - f, 0.2, -0.2",
       [&] {
         KivNumExprArray a(env, 0);
         a.add(0.1 - f);
         a.add(k(0.2));
         a.add(k(-0.2));
         return KivSum(a);
       },
       0.1 + 0.2 - 0.2, tenth},
      {"e += 0.1, 0.2, f",
       [&] {
         KivExpr e(k(0));
         e += 0.1;
         e += 0.2;
         e += f;
         return KivNumExprArg(e);
       },
       0.1 + 0.2, tenth + fifth},
  };
  // The largest double at most v where d lies above v, d otherwise (the smallest at least v where
  // d lies below it).
  auto below = [](KivNum d, LD v) {
    if (static_cast<LD>(d) <= v) return d;
    const auto n = static_cast<KivNum>(v);
    return static_cast<LD>(n) <= v ? n : std::nextafter(n, -rangeConstraintKInf);
  };
  auto above = [](KivNum d, LD v) {
    if (static_cast<LD>(d) >= v) return d;
    const auto n = static_cast<KivNum>(v);
    return static_cast<LD>(n) >= v ? n : std::nextafter(n, rangeConstraintKInf);
  };
  KivEnv other;
  for (const Case& c : cases) {
    for (const auto& [lb, ub] : {std::pair{0.3, 0.3}, std::pair{-inf, 0.9}, std::pair{-1.0, inf}}) {
      SCOPED_TRACE(testing::Message() << c.what << " in " << lb << ".." << ub);
      auto check = [&](const KivRangeI* r, const char* what) {
        SCOPED_TRACE(what);
        if (lb != -inf) {
          EXPECT_EQ(r->getLB(), lb - c.stored);
          EXPECT_EQ(r->getOuterLB(), below(r->getLB(), lb - c.written));
        }
        if (ub != inf) {
          EXPECT_EQ(r->getUB(), ub - c.stored);
          EXPECT_EQ(r->getOuterUB(), above(r->getUB(), ub - c.written));
        }
      };
      KivRange r(env, lb, c.e(), ub);
      check(r.getImpl(), "constructed");
      check(static_cast<KivRangeI*>(other.getImpl()->getCopy(r.getImpl())), "copied");
      if (lb != -inf) check((lb <= c.e() <= ub).getImpl(), "lb <= e <= ub");
      if (lb == ub) check(KivRange(c.e() == ub).getImpl(), "e == c");
    }
  }
  // The constant side 0.1 + 0.2 of a comparison, on either side: the bounds are the rounded sum,
  // the outer ones beside the exact one.
  const LD sum = tenth + fifth;
  const KivNum rounded = 0.1 + 0.2;
  struct Side {
    const char* what;
    std::function<KivConstraint()> c;
    bool lower, upper;
  };
  auto s = [&] { return k(0.1) + 0.2; };
  const Side sides[] = {
      {"f == s", [&] { return f == s(); }, true, true},  {"s == f", [&] { return s() == f; }, true, true},
      {"f <= s", [&] { return f <= s(); }, false, true}, {"s <= f", [&] { return s() <= f; }, true, false},
      {"f >= s", [&] { return f >= s(); }, true, false}, {"s >= f", [&] { return s() >= f; }, false, true},
  };
  for (const Side& side : sides) {
    SCOPED_TRACE(side.what);
    auto* r = dynamic_cast<KivRangeI*>(side.c().getImpl());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getLB(), side.lower ? rounded : -inf);
    EXPECT_EQ(r->getUB(), side.upper ? rounded : inf);
    EXPECT_EQ(r->getOuterLB(), side.lower ? below(rounded, sum) : -inf);
    EXPECT_EQ(r->getOuterUB(), side.upper ? above(rounded, sum) : inf);
  }
  other.end();
}

TEST_F(RangeTest, HeldExpressionIsCopiedFreshOneIsTaken) {
  KivNumVar x(env, 0, 10, "x");
  KivNumExpr held(x + 3.0);
  KivRange r(env, 2, held, 10);
  EXPECT_NE(r.getImpl()->getExpr(), held.getImpl());
  EXPECT_EQ(held.getImpl()->getConstant(), 3.0);
  KivNumExprArg fresh = x + 3.0;
  KivRange s(env, 2, fresh, 10);
  EXPECT_EQ(s.getImpl()->getExpr(), fresh.getImpl());
  EXPECT_EQ(fresh.getImpl()->getConstant(), 0.0);
}

TEST_F(RangeTest, BoundChangesAreAnnouncedOnlyWhenTheyChange) {
  KivNumVar x(env, 0, 10, "x");
  KivRange r(env, 0, x, 7);
  KivModel model(env);
  model.add(r);
  RangeRecorder alg(env.getImpl());
  alg.extract(model.getImpl());
  r.setUB(7);
  EXPECT_TRUE(alg.bounds.empty());
  r.setUB(8);
  ASSERT_EQ(alg.bounds.size(), 1u);
  EXPECT_EQ(alg.bounds[0], std::make_pair(0.0, 8.0));
}

TEST_F(RangeTest, CoefficientChangesCopyOnWrite) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExprArg fresh = x + 2.0 * y;
  KivNumExpr other(fresh);  // a second holder
  KivRange r(env, 0, fresh, 7);
  KivModel model(env);
  model.add(r);
  RangeRecorder alg(env.getImpl());
  alg.extract(model.getImpl());
  r.setLinearCoef(y, 5.0);
  EXPECT_NE(r.getImpl()->getExpr(), other.getImpl());
  EXPECT_EQ(Show(other), "x  + 2 * y ");
  EXPECT_EQ(Show(r.getExpr()), "x  + 5 * y ");
  ASSERT_EQ(alg.coefs.size(), 1u);
  EXPECT_EQ(alg.coefs[0], std::make_pair(5.0, 2.0));
  // Announced even when nothing changes.
  r.setLinearCoef(y, 5.0);
  EXPECT_EQ(alg.coefs.size(), 2u);
}

TEST_F(RangeTest, NonLinearPartsRefuseCoefficientChanges) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 1, 10, "y");
  KivRange r(env, 0, x + x / y, 7);
  try {
    r.setLinearCoef(x, 2.0);
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "You can not change the coefficient of a nonlinear expression");
  }
}

TEST_F(RangeTest, ExpressionReplacementAndClone) {
  KivEnv other;
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivRange r(env, 1, x, 6);
  r.setExpr(y + 4.0);
  EXPECT_EQ(r.getLB(), 1.0);
  EXPECT_EQ(r.getImpl()->getExpr()->getConstant(), 4.0);
  RecordingAlgorithm alg(env.getImpl());
  alg.values[y.getImpl()] = 1;
  EXPECT_EQ(r.getImpl()->eval(&alg), 1.0);
  alg.values[y.getImpl()] = 3;
  EXPECT_EQ(r.getImpl()->eval(&alg), 0.0);
  auto* clone = static_cast<KivRangeI*>(other.getImpl()->getCopy(r.getImpl()));
  EXPECT_EQ(clone->getLB(), -3.0);
  EXPECT_EQ(clone->getUB(), 2.0);
  EXPECT_EQ(clone->getExpr()->getConstant(), 0.0);
  other.end();
}

TEST_F(RangeTest, Display) {
  KivNumVar x(env, 0, 10, "x");
  EXPECT_EQ(Show(KivRange(env, 1, x, 5)), "1 <= x  <= 5 ");
  EXPECT_EQ(Show(KivRange(env, 5, x, 5)), "x  == 5 ");
  EXPECT_EQ(Show(KivRange(env, -rangeConstraintKInf, x, rangeConstraintKInf)), "x  ");
  EXPECT_EQ(Show(KivRange(env, 1, x, rangeConstraintKInf, "c")), "c: 1 <= x  ");
  env.getImpl()->flags |= 0x20;
  EXPECT_EQ(Show(KivRange(env, -rangeConstraintKInf, x, 5)), "( x  <= 5) ");
  env.getImpl()->flags &= ~KivInt(0x20);
}

TEST_F(RangeTest, ArrayBoundsAreAnnouncedOnce) {
  KivNumVar x(env, 0, 10, "x");
  KivRangeArray ranges(env, 0);
  ranges.addPointer(KivRange(env, 0, x, 1).getImpl());
  ranges.addPointer(nullptr);
  ranges.addPointer(KivRange(env, 0, x, 1).getImpl());
  KivModel model(env);
  model.add(ranges[0]);
  RecordingAlgorithm alg(env.getImpl());
  alg.extract(model.getImpl());
  KivNumArray lbs(env, 3);
  KivNumArray ubs(env, 3);
  lbs[0] = 2;
  ubs[0] = 3;
  lbs[2] = 4;
  ubs[2] = 5;
  ranges.setBounds(lbs, ubs);
  EXPECT_EQ(ranges[0].getLB(), 2.0);
  EXPECT_EQ(ranges[2].getUB(), 5.0);
  ASSERT_EQ(alg.changes.size(), 1u);
  EXPECT_EQ(alg.changes[0], "KivSetRangeArrayBounds");
  EXPECT_THROW(ranges.setLBs(KivNumArray()), KivEmptyHandleException);
  KivRangeArray empties(env, 2);
  empties.setUBs(ubs);
  EXPECT_EQ(alg.changes.size(), 1u);
}

// Writes the steps a record replays.
class StepRecorder : public KivChangeReceiver {
public:
  void add(KivExtractableI* context, KivExtractableI* e) override { steps.emplace_back("add", context, e); }
  void remove(KivExtractableI* context, KivExtractableI* e) override { steps.emplace_back("remove", context, e); }
  std::vector<std::tuple<std::string, KivExtractableI*, KivExtractableI*>> steps;
};

TEST_F(RangeTest, RecordsReplayTheirStepsAndNameWhatChanged) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivRange r(env, 0, x, 5);
  KivNumExprArg before(r.getImpl()->getExpr());
  KivNumExprArg after(y + 1.0);
  KivSetRangeExpr exprChange(r.getImpl(), before.getImpl(), after.getImpl());
  StepRecorder receiver;
  exprChange.forwardTo(env.getImpl(), r.getImpl(), &receiver);
  ASSERT_EQ(receiver.steps.size(), 2u);
  EXPECT_EQ(receiver.steps[0], std::make_tuple(std::string("remove"), static_cast<KivExtractableI*>(r.getImpl()),
                                               static_cast<KivExtractableI*>(before.getImpl())));
  EXPECT_EQ(receiver.steps[1], std::make_tuple(std::string("add"), static_cast<KivExtractableI*>(r.getImpl()),
                                               static_cast<KivExtractableI*>(after.getImpl())));
  KivSetRangeBounds bounds(r.getImpl(), 0, 5);
  KivSetRangeCoef coef(r.getImpl(), x.getImpl(), 2, 1);
  bounds.forwardTo(env.getImpl(), r.getImpl(), &receiver);
  coef.forwardTo(env.getImpl(), r.getImpl(), &receiver);
  EXPECT_EQ(receiver.steps.size(), 2u);
  KivRangeArray ranges(env, 0);
  ranges.addPointer(r.getImpl());
  KivNumArray lbs(env, 1);
  KivNumArray ubs(env, 1);
  KivSetRangeArrayBounds arrayBounds(ranges.getImpl(), lbs, ubs);
  KivSetRangeArrayLbs arrayLbs(ranges.getImpl(), lbs);
  KivSetRangeArrayUbs arrayUbs(ranges.getImpl(), ubs);
  RecordingAlgorithm alg(env.getImpl());
  for (KivChange* single : std::vector<KivChange*>{&exprChange, &bounds, &coef}) {
    EXPECT_FALSE(single->isArrayScoped());
    EXPECT_EQ(single->getChangedExtractable(), r.getImpl());
    EXPECT_THROW(single->getChangedExtractableArray(), KivWrongUsage);
  }
  for (KivChange* array : std::vector<KivChange*>{&arrayBounds, &arrayLbs, &arrayUbs}) {
    EXPECT_TRUE(array->isArrayScoped());
    EXPECT_EQ(array->getChangedExtractableArray().getImpl(), ranges.getImpl());
    EXPECT_THROW(array->getChangedExtractable(), KivWrongUsage);
  }
  // Nothing installs hooks for these records here: applying them is refused.
  for (KivChange* change : std::vector<KivChange*>{&exprChange, &bounds, &coef, &arrayBounds, &arrayLbs, &arrayUbs}) {
    try {
      change->applyTo(&alg, nullptr);
      ADD_FAILURE() << change->getClassName();
    } catch (KivAlgorithm::CannotChangeException& e) {
      e.end();
    }
  }
}

TEST_F(RangeTest, EmptyRangeAndReleasedExpressions) {
  KivNumVar x(env, 0, 10, "x");
  KivRange empty(env, 1, 4, "e");
  ASSERT_NE(empty.getImpl()->getExpr(), nullptr);
  EXPECT_TRUE(empty.getImpl()->getExpr()->isConstant());
  EXPECT_EQ(empty.getImpl()->getExpr()->getReferenceCount(), 1);
  EXPECT_EQ(Show(empty), "e: 1 <= 0  <= 4 ");
  EXPECT_TRUE(empty.getImpl()->isRange());
  // Replacing the expression releases the range's reference on the previous one.
  KivNumExpr held(x + 2.0);
  KivRange r(env, -rangeConstraintKInf, held, rangeConstraintKInf);
  EXPECT_EQ(held.getImpl()->getReferenceCount(), 2);
  r.setExpr(x);
  EXPECT_EQ(held.getImpl()->getReferenceCount(), 1);
  // Ending the range releases its expression.
  KivNumExpr second(x + 3.0);
  KivRange s(env, -rangeConstraintKInf, second, rangeConstraintKInf);
  EXPECT_EQ(second.getImpl()->getReferenceCount(), 2);
  s.end();
  EXPECT_EQ(second.getImpl()->getReferenceCount(), 1);
}

TEST_F(RangeTest, ArraySettersCheckTheirArrays) {
  KivNumVar x(env, 0, 10, "x");
  KivRangeArray ranges(env, 0);
  ranges.addPointer(KivRange(env, 0, x, 1).getImpl());
  ranges.addPointer(KivRange(env, 0, x, 1).getImpl());
  KivNumArray shortArray(env, 1);
  shortArray[0] = 3;
  EXPECT_THROW(ranges.setUBs(shortArray), KivArrayError);
  EXPECT_EQ(ranges[0].getUB(), 1.0);
  try {
    ranges.setBounds(shortArray, KivNumArray());
    FAIL() << "expected KivEmptyHandleException";
  } catch (const KivEmptyHandleException& e) {
    EXPECT_STREQ(e.getMessage(), "Using empty handle.");
  }
  EXPECT_EQ(ranges[0].getLB(), 0.0);
  KivNumArray ubs(env, 2);
  ubs[0] = 8;
  ubs[1] = 9;
  ranges.setUBs(ubs);
  EXPECT_EQ(ranges[0].getUB(), 8.0);
  EXPECT_EQ(ranges[1].getUB(), 9.0);
  EXPECT_THROW(KivRangeArray().setLBs(ubs), KivEmptyHandleException);
}

}  // namespace
