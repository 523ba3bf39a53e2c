/*
 * Checks the linearizer, which turns expression nodes into columns and rows of a linear program.
 * Tests build nodes with the makers, then ask a node for its linear form: a constant c plus an
 * optional column key u. The fixture supplies one LP, one link and one node factory, and the tests
 * either read the resulting rows directly or fix the operands at a point, solve in both directions
 * and compare with the true value. Nodes remember their linear form, so a test that starts a new
 * LP must reset them before asking again. Other tests look at the graph alone: which node a maker
 * picks, its bounds, its feature marks and which constraints the analysis selects.
 */
#include <unistd.h>
#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lp_test_support.h"
#include "sched/sched_support.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_float_eval.h"
#include "zovp/sched/overlap_length.h"

namespace {

using Lin = ZovsLinearizerI;
using LinTerm = ZovsLinearizerI::TermI;
constexpr double LinTestInf = std::numeric_limits<double>::infinity();

// Members are built in declaration order: lp needs env, context needs lp, and lin needs the
// addresses of sched.m, link and allocator. Tests that need other link settings change link first
// and then build a Lin of their own.
struct LinearizerFixture : ::testing::Test {
  SchedFixture sched;
  LpTestEnv env;
  ZovsLPSubProblemI lp{nullptr, nullptr, env.env, 0};
  LpTestContext context{&lp};
  LpTestSolverLink link;
  LpTestAllocator allocator;
  Lin lin{&sched.m, &link, &allocator};
  void SetUp() override { lp.newProblem(); }
  void TearDown() override { lp.end(); }

  // An operand over [lo, hi]: an unbound leaf with those bounds.
  LinTerm* var(double lo, double hi) {
    // Each call makes a new leaf, so two operands with equal bounds still have separate columns.
    // The bounds are plain fields filled in after creation.
    auto* x = static_cast<Lin::UnboundExpI*>(lin.makeUnbound());
    x->lower = lo;
    x->upper = hi;
    return x;
  }
  // Pairs with lp.newProblem(): the new problem has no columns, while the nodes would still answer
  // with the form they computed for the old one. The isTerm() guard is needed because the list can
  // hold nodes that are not terms and so have no linear form to reset.
  void resetAll() {
    for (Lin::NodeI* n = lin.nodes; n; n = n->next)
      if (n->isTerm()) static_cast<LinTerm*>(n)->resetLinearization();
  }
  // Rows count from 0 in the order they were added, so tests that read a row by number also pin
  // the order in which a node posts its rows.
  LpTestRow row(int i) { return lpTestRow(env.env, lp.getProblem(), i); }

  // For random points of the operands' ranges, the LP with the operands fixed there must be
  // feasible and the node's column range must contain the true value (computed in long double).
  void expectValid(LinTerm* node, const std::vector<LinTerm*>& operands,
                   const std::function<long double(const std::vector<long double>&)>& f, int samples = 12,
                   bool integral = false) {
    // The fixed seed makes the sampled points the same on each run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    for (int s = 0; s < samples; ++s) {
      std::vector<long double> point;
      for (LinTerm* x : operands) {
        // Sample 0 puts the operands at their lower bounds and sample 1 at their upper bounds,
        // where tangents and chords tend to be tight; later samples are uniform draws, one per
        // operand.
        double lo = x->getMin(), hi = x->getMax();
        double t = s == 0 ? 0 : (s == 1 ? 1 : std::uniform_real_distribution<double>(0, 1)(random));
        double p = lo + (hi - lo) * t;
        // Rounding keeps the point inside the range only when the bounds are integers, as with
        // [-7, 7] in the integer division case.
        point.push_back(integral ? std::round(p) : p);
      }
      long double truth = f(point);
      // Some functions have no finite value at an end of the range: log over [0, 9] gives minus
      // infinity for sample 0, which cannot be compared with an LP value.
      if (!std::isfinite(static_cast<double>(truth))) continue;
      // The two directions check the two sides: the smallest LP value must not exceed the truth
      // and the largest must not fall below it. The LP is rebuilt for each, so the fixings of one
      // solve do not reach the next.
      for (int minimize = 0; minimize < 2; ++minimize) {
        lp.newProblem();
        resetAll();
        // The operands are linearized first so that their columns exist for fixColumn below, even
        // where the node posts nothing about them, as k / x does when the range touches 0.
        for (LinTerm* x : operands) {
          double c;
          const void* u;
          x->getLinearized(&context, c, u);
        }
        double c;
        const void* u;
        node->getLinearized(&context, c, u);
        for (std::size_t i = 0; i < operands.size(); ++i) lp.fixColumn(operands[i], static_cast<double>(point[i]));
        // The tolerance grows with the size of the value: a truth of 81 allows 1e-7 * 82, or
        // 8.2e-6.
        double tolerance = 1e-7 * (1 + std::fabs(static_cast<double>(truth)));
        // Without a column the node claims to be exactly c, so equality is demanded here instead
        // of containment.
        if (!u) {
          EXPECT_NEAR(c, static_cast<double>(truth), tolerance);
          continue;
        }
        lp.setObjective(u, -1e20, 1e20, minimize);
        // With the operands fixed at a reachable point, infeasible rows would mean the relaxation
        // cuts off a real solution. A failed assertion returns from expectValid only; the calling
        // test goes on.
        ASSERT_EQ(lp.solve(), 0) << "sample " << s << " infeasible";
        // A side without any row is unbounded (infinite bounds are the library's infinity).
        if (SVOLgetstat(env.env, lp.getProblem()) == SVO_STAT_UNBOUNDED) continue;
        // The objective covers just the column u, so the constant part of the linear form is added
        // back before comparing.
        double value = lp.getObjectiveValue() + c;
        if (minimize)
          EXPECT_LE(value, static_cast<double>(truth) + tolerance) << "sample " << s;
        else
          EXPECT_GE(value, static_cast<double>(truth) - tolerance) << "sample " << s;
      }
    }
  }
};

}  // namespace

// The makers rewrite trivial or composite operations into simpler nodes, and the casts below pin
// the exact node type because later bounds and rows depend on it.
TEST_F(LinearizerFixture, MakersNormaliseTheirOperators) {
  LinTerm* x = var(1, 4);
  // With factor 0 the operand plays no part, so a null operand is accepted and the result is the
  // constant 0.
  auto* zero = dynamic_cast<Lin::ConstExpI*>(lin.makeTimesCst(nullptr, 0));
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->value, 0);
  EXPECT_EQ(lin.makeIntDivCst(x, 1), x);
  // Division truncates toward zero, so the sign can be moved outside: x div -3 equals -(x div 3).
  // For x = 4 both give -1.
  auto* neg = dynamic_cast<Lin::TimesCstI*>(lin.makeIntDivCst(x, -3));
  ASSERT_NE(neg, nullptr);
  EXPECT_EQ(neg->factor, -1);
  auto* div = dynamic_cast<Lin::IntDivCstI*>(neg->operand);
  ASSERT_NE(div, nullptr);
  EXPECT_EQ(div->divisor, 3);
  EXPECT_EQ(div->operand, x);
  // A fractional exponent becomes exp(2.5 * log x), which is why the chain checked below is exp,
  // then a scaling, then the logarithm of x.
  auto* power = dynamic_cast<Lin::ExpI*>(lin.makePower(x, 2.5));
  ASSERT_NE(power, nullptr);
  auto* scaled = dynamic_cast<Lin::TimesCstI*>(power->operand);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->factor, 2.5);
  ASSERT_NE(dynamic_cast<Lin::LogI*>(scaled->operand), nullptr);
  EXPECT_EQ(static_cast<Lin::LogI*>(scaled->operand)->operand, x);
  // An integral exponent given as a double goes to the integer power instead of the exponential
  // form, and its parity is stored because odd powers keep the sign of the operand.
  auto* cube = dynamic_cast<Lin::PowerIntCstI*>(lin.makePower(x, 3.0));
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->exponent, 3);
  EXPECT_EQ(cube->odd, 1);
  // A negative exponent is the reciprocal of the positive one: x to the -2 is 1 / (x squared), and
  // the inner square uses the dedicated node.
  auto* inverse = dynamic_cast<Lin::RecDivCstI*>(lin.makePowerInt(x, -2));
  ASSERT_NE(inverse, nullptr);
  EXPECT_NE(dynamic_cast<Lin::SquareI*>(inverse->operand), nullptr);
  // Exponent 1 yields a scaling by 1 rather than x itself, unlike integer division by 1 above,
  // which returns its operand.
  auto* one = dynamic_cast<Lin::TimesCstI*>(lin.makePowerInt(x, 1));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->factor, 1);
  LinTerm* a[] = {x, x};
  LinTerm* b[] = {x, var(0, 1)};
  // The dot product is x * x + x * y. The pair with the same node on both sides becomes a square,
  // which has a tighter range than a product of two independent operands.
  auto* dot = dynamic_cast<Lin::SumI*>(lin.makeIntDotProduct(a, b, 2, nullptr));
  ASSERT_NE(dot, nullptr);
  EXPECT_NE(dynamic_cast<Lin::SquareI*>(dot->operands[0]), nullptr);
  EXPECT_NE(dynamic_cast<Lin::TimesI*>(dot->operands[1]), nullptr);
  // A comparison is first in the constraints and in the dependents of both operands.
  LinTerm* y = var(0, 3);
  LinTerm* le = lin.makeLe(nullptr, x, y);
  EXPECT_EQ(lin.constraints->node, le);
  EXPECT_EQ(x->dependents->node, le);
  EXPECT_EQ(y->dependents->node, le);
  // A null operand of a sum becomes an unbound leaf that is not listed.
  LinTerm* withNull[] = {x, nullptr};
  auto* sum = static_cast<Lin::SumI*>(lin.makeIntSum(withNull, 2, nullptr, 0));
  EXPECT_NE(dynamic_cast<Lin::UnboundExpI*>(sum->operands[1]), nullptr);
  // The replacement leaf is reachable only through the sum, so loops over lin.nodes, such as
  // resetAll, do not visit it.
  for (Lin::NodeI* n = lin.nodes; n; n = n->next) EXPECT_NE(n, sum->operands[1]);
  LinTerm* twice[] = {x, x};
  // The same operand twice is recorded in repeated. The next check makes sure that building these
  // nodes left no visit marks on x, since a stale mark would make a later traversal skip it.
  EXPECT_EQ(static_cast<Lin::SumI*>(lin.makeIntSum(twice, 2, nullptr, 0))->repeated, 1);
  EXPECT_EQ(x->flags & (Lin::Visiting | Lin::Visited), 0u);
}

TEST_F(LinearizerFixture, BoundsOfTheArithmeticNodes) {
  struct Case {
    const char* name;
    std::function<LinTerm*()> make;
    double lo, hi;
  };
  // The expected ranges come from the end points. For times over [-3, 1] and [-2, 1] the four
  // products are 6, -3, -2 and 1, hence [-3, 6]. For k / x touching 0 both sides are infinite,
  // even though 1 / x over (0, 5] stays above 0. Integer division truncates, so [-7, 8] div 3 is
  // [-2, 2].
  const Case cases[] = {
      {"times", [&] { return lin.makeTimes(var(-3, 1), var(-2, 1)); }, -3, 6},
      {"recdiv touching 0", [&] { return lin.makeRecDivCst(1, var(0, 5)); }, -LinTestInf, LinTestInf},
      {"recdiv positive", [&] { return lin.makeRecDivCst(2, var(1, 4)); }, 0.5, 2},
      {"square of negatives", [&] { return lin.makeSquare(var(-3, -1)); }, 1, 9},
      {"even power", [&] { return lin.makePowerInt(var(-3, -1), 4); }, 1, 81},
      {"odd power", [&] { return lin.makePowerInt(var(-3, -1), 3); }, -27, -1},
      {"abs", [&] { return lin.makeAbs(var(-5, 2)); }, 0, 5},
      {"times cst", [&] { return lin.makeTimesCst(var(-1, 2), -3); }, -6, 3},
      {"int div", [&] { return lin.makeIntDivCst(var(-7, 8), 3); }, -2, 2},
      {"min cst", [&] { return lin.makeMinCst(var(-1, 5), 2); }, -1, 2},
      {"max", [&] { return lin.makeMax(var(-1, 5), var(0, 3)); }, 0, 5},
      {"exp", [&] { return lin.makeExp(var(0, 0)); }, 1, 1},
  };
  for (const Case& c : cases) {
    LinTerm* node = c.make();
    // Exact comparison is fine here because the expected bounds are small integers, halves or
    // infinities that a double holds exactly.
    EXPECT_EQ(node->getMin(), c.lo) << c.name;
    EXPECT_EQ(node->getMax(), c.hi) << c.name;
  }
}

// Selection depends on both link values: relaxation 0 selects nothing whatever the level, and with
// relaxation 1 a higher level goes from nothing, through the temporal constraints, to the full
// list.
TEST_F(LinearizerFixture, AnalyzeSelectsByTheRelaxationLevel) {
  struct Case {
    double relaxation, level;
    int expected;  // 0 none, 2 the temporal one, 3 every constraint
  };
  const Case cases[] = {{0, 6, 0}, {1, 0, 0}, {1, 1, 0}, {1, 3, 2}, {1, 6, 3}, {1, 10, 3}};
  for (const Case& c : cases) {
    link.relaxation = c.relaxation;
    link.level = c.level;
    // A new linearizer per case is built after link is filled in, so one case's settings and
    // constraints do not affect the next.
    Lin l{&sched.m, &link, &allocator};
    ZovsIntervalVarI* x = sched.interval(0, 10, 2, 2, 2, 12);
    LinTerm* start = l.makeIntervalExp(0, x, nullptr, 0);
    LinTerm* u = l.makeUnbound();
    LinTerm* v = l.makeUnbound();
    // This one counts as temporal because an operand is the start of an interval; the comparison
    // of two unbound leaves below carries no time and serves as the contrast.
    LinTerm* temporal = l.makeLe(nullptr, start, l.makeConst(5));
    LinTerm* unrelated = l.makeLe(nullptr, u, v);
    l.setObjective(1, start);
    l.beginModel(4);
    l.endModel();
    // The table from node index to node lives between beginModel and endModel, so it must be gone
    // at this point.
    EXPECT_EQ(l.nodeOfIndex, nullptr);
    EXPECT_EQ(l.objectiveMonotone, 1);
    int count = 0;
    bool hasTemporal = false, hasUnrelated = false;
    for (Lin::Cell* cell = l.selected; cell; cell = cell->next) {
      ++count;
      hasTemporal |= cell->node == temporal;
      hasUnrelated |= cell->node == unrelated;
    }
    // A linearizer here owns two constraints, so the expected selection has 0, 1 or 2 cells.
    EXPECT_EQ(count, c.expected == 0 ? 0 : (c.expected == 2 ? 1 : 2)) << c.level;
    if (c.expected == 3) {
      // At the full level the selection is the constraint list itself, not a copy, so the two
      // heads must be the same cell.
      EXPECT_EQ(l.selected, l.constraints);
    }
    EXPECT_EQ(hasTemporal, c.expected >= 2);
    EXPECT_EQ(hasUnrelated, c.expected == 3);
    // The feature marks on the objective do not depend on the selection: they are expected even in
    // the cases that select no constraint.
    EXPECT_TRUE(start->has(Lin::FeatureTime));
    EXPECT_TRUE(start->has(Lin::LowerSecond));
  }
}

TEST_F(LinearizerFixture, MarkingOptionOnLeavesAnalyzeWithoutEffect) {
  // With this configuration value the linearizer starts with markingOption set to 1, as asserted
  // below; level 6 would otherwise select constraints.
  link.configuration = 8;
  link.level = 6;
  Lin l{&sched.m, &link, &allocator};
  ASSERT_EQ(l.markingOption, 1);
  ZovsIntervalVarI* x = sched.interval(0, 10, 2, 2, 2, 12);
  LinTerm* start = l.makeIntervalExp(0, x, nullptr, 0);
  l.makeLe(nullptr, start, l.makeConst(5));
  l.setObjective(1, start);
  EXPECT_EQ(l.objectiveMonotone, 1);
  l.analyze();
  EXPECT_EQ(l.selected, nullptr);
  for (Lin::NodeI* n = l.nodes; n; n = n->next) {
    auto* t = static_cast<LinTerm*>(n);
    EXPECT_TRUE(t->has(Lin::FirstPass));
    // After the marking pass, flags above the low eight bits must still be clear, so none of those
    // later marks were set on these nodes.
    EXPECT_EQ(t->flags & ~static_cast<std::uint64_t>(0xff), 0u);
  }
  // Maximising a start is not monotone.
  l.setObjective(0, start);
  EXPECT_EQ(l.objectiveMonotone, 0);
}

TEST_F(LinearizerFixture, FeaturePassFollowsTheOperators) {
  LinTerm* start = lin.makeIntervalExp(0, sched.interval(0, 10, 2, 2, 2, 12), nullptr, 0);
  // Scaling by 0 removes the dependence on the start, so none of the bits in this mask may appear.
  EXPECT_EQ(lin.makeTimesCst(start, 0)->flags & 0x1fc00, 0u);
  // Despite its name, the node scales by -2. The start on its own may increase, and the negative
  // factor turns that into a possible decrease.
  LinTerm* zero = lin.makeTimesCst(start, -2);
  Lin::visitFeatures(zero);
  EXPECT_TRUE(zero->has(Lin::MayDecrease));
  EXPECT_FALSE(zero->has(Lin::MayIncrease));
  // The range contains 0, and 1 / x jumps there from minus to plus infinity, so the node has no
  // single direction and gets both marks.
  LinTerm* rec = lin.makeRecDivCst(1, var(-1, 1));
  Lin::visitFeatures(rec);
  EXPECT_TRUE(rec->has(Lin::MayDecrease) && rec->has(Lin::MayIncrease));
  // x <= y with y decreasing gives x the decrease bit.
  LinTerm* x = var(0, 1);
  // This is 0 minus the end of an interval, which gives an operand whose direction is decreasing.
  LinTerm* y = lin.makeIntOpp(0, lin.makeIntervalExp(1, sched.interval(0, 10, 2, 2, 2, 12), nullptr, 0), nullptr);
  LinTerm* le = lin.makeLe(nullptr, x, y);
  Lin::visitFeatures(le);
  EXPECT_TRUE(x->has(Lin::MayDecrease));
  // A NaN coefficient counts as not 0.
  LinTerm* s = lin.makeIntervalExp(0, sched.interval(0, 10, 2, 2, 2, 12), nullptr, 0);
  LinTerm* ops[] = {s};
  // NaN compares unequal to 0, so a test for a zero coefficient does not drop this term and its
  // time feature still reaches the sum.
  const double nan[] = {std::nan("")};
  LinTerm* lt = lin.makeIntLinTerm(ops, nan, 1, nullptr, 0);
  Lin::visitFeatures(lt);
  EXPECT_TRUE(lt->has(Lin::FeatureTime));
  const double zeroCoef[] = {0};
  // A fresh start node is needed because marks stay on a node after a pass: the check below wants
  // to see that an operand with coefficient 0 is not visited at all.
  LinTerm* s2 = lin.makeIntervalExp(0, sched.interval(0, 10, 2, 2, 2, 12), nullptr, 0);
  LinTerm* ops2[] = {s2};
  LinTerm* lt0 = lin.makeIntLinTerm(ops2, zeroCoef, 1, nullptr, 0);
  Lin::visitFeatures(lt0);
  EXPECT_FALSE(lt0->has(Lin::FeatureTime));
  EXPECT_FALSE(s2->has(Lin::Visited));
}

TEST_F(LinearizerFixture, LinearTermsPassOrDefineTheirColumn) {
  LinTerm* x = var(0, 10);
  LinTerm* ops[] = {x};
  const double one[] = {1.0};
  const double two[] = {2.0};
  double c;
  const void* u;
  LinTerm* same = lin.makeIntLinTerm(ops, one, 1, nullptr, 0);
  same->getLinearized(&context, c, u);
  // One term with coefficient 1 and constant 0 is the operand itself, so its column is passed on
  // and no row is needed. The key of an unbound leaf is its own address.
  EXPECT_EQ(u, x);
  EXPECT_EQ(lp.getRowCount(), 0);
  LinTerm* doubled = lin.makeIntLinTerm(ops, two, 1, nullptr, 3);
  doubled->getLinearized(&context, c, u);
  // The second call must answer from the stored form; otherwise the row count below would be 2.
  doubled->getLinearized(&context, c, u);
  EXPECT_EQ(u, doubled);
  // The constant 3 stays outside the LP, so the column of doubled stands for 2 x alone.
  EXPECT_EQ(c, 3);
  EXPECT_EQ(lp.getRowCount(), 1);
  EXPECT_EQ(lp.getColumnCount(), 2);
  // a - a is the difference of the constants.
  lin.makeIntMinus(x, x, nullptr)->getLinearized(&context, c, u);
  EXPECT_EQ(u, nullptr);
  // a + a gives y - 2 x = 0.
  LinTerm* plus = lin.makeIntPlus(x, x, nullptr);
  plus->getLinearized(&context, c, u);
  LpTestRow r = row(lp.getRowCount() - 1);
  EXPECT_EQ(r.coefs[lp.getColumn(x)], -2);
  EXPECT_EQ(r.coefs[lp.getColumn(plus)], 1);
}

// For integer x and q = x div 3 the remainder lies in [-2, 2], which gives x - 3 q <= 2 and 3 q -
// x <= 2. For x = -7, q is -2 and the remainder is -1.
TEST_F(LinearizerFixture, IntegerDivisionGetsItsTwoRows) {
  LinTerm* x = var(-7, 7);
  LinTerm* q = lin.makeIntDivCst(x, 3);
  double c;
  const void* u;
  x->getLinearized(&context, c, u);
  q->getLinearized(&context, c, u);
  ASSERT_EQ(lp.getRowCount(), 2);
  int cx = lp.getColumn(x), cy = lp.getColumn(q);
  LpTestRow r0 = row(0), r1 = row(1);
  EXPECT_EQ(r0.coefs, (std::map<int, double>{{cx, 1}, {cy, -3}}));
  EXPECT_EQ(r0.rhs, 2);
  EXPECT_EQ(r1.coefs, (std::map<int, double>{{cx, -1}, {cy, 3}}));
  EXPECT_EQ(r1.rhs, 2);
}

TEST_F(LinearizerFixture, CubeAcrossZeroGetsItsChordsAndTangent) {
  LinTerm* x = var(-1, 2);
  LinTerm* cube = lin.makePowerInt(x, 3);
  double c;
  const void* u;
  x->getLinearized(&context, c, u);
  cube->getLinearized(&context, c, u);
  ASSERT_EQ(lp.getRowCount(), 3);
  int cx = lp.getColumn(x), cy = lp.getColumn(cube);
  struct Expect {
    double x, y, rhs;
  };
  // In row order, y is the column of x cubed. 0.75 x - y <= 0.25 is the line through (-1, -1) that
  // touches the curve at 0.5. 12 x - y <= 16 is the tangent at 2, where 12 * 2 - 16 = 8. -3 x + y
  // <= 2 is the chord from (-1, -1) to (2, 8), which bounds the curve from above.
  const Expect expect[] = {{0.75, -1, 0.25}, {12, -1, 16}, {-3, 1, 2}};
  for (int i = 0; i < 3; ++i) {
    LpTestRow r = row(i);
    EXPECT_NEAR(r.coefs[cx], expect[i].x, 1e-12) << i;
    EXPECT_EQ(r.coefs[cy], expect[i].y) << i;
    EXPECT_NEAR(r.rhs, expect[i].rhs, 1e-12) << i;
  }
}

TEST_F(LinearizerFixture, ExponentialAndLogarithmTangents) {
  LinTerm* x = var(0, 1);
  LinTerm* e = lin.makeExp(x);
  double c;
  const void* u;
  x->getLinearized(&context, c, u);
  e->getLinearized(&context, c, u);
  ASSERT_EQ(lp.getRowCount(), 5);
  int cx = lp.getColumn(x), cy = lp.getColumn(e);
  // The exponential is convex, so tangents bound it from below. The slopes belong to the points 0,
  // 1, 1/3 and 2/3 in that order: first the two ends, then the interior points.
  const double slopes[] = {1, std::exp(1.0), std::exp(1.0 / 3), std::exp(2.0 / 3)};
  for (int i = 0; i < 4; ++i) {
    LpTestRow r = row(i);
    EXPECT_NEAR(r.coefs[cx], slopes[i], 1e-12) << i;
    EXPECT_EQ(r.coefs[cy], -1);
  }
  // The chord from (0, 1) to (1, e) bounds the curve from above: y <= 1 + (e - 1) x.
  LpTestRow chord = row(4);
  EXPECT_NEAR(chord.coefs[cx], -(std::exp(1.0) - 1), 1e-12);
  EXPECT_EQ(chord.coefs[cy], 1);
  EXPECT_NEAR(chord.rhs, 1, 1e-12);

  // No reset is needed after this new problem because the nodes used from here on are new and have
  // no stored form.
  lp.newProblem();
  LinTerm* z = var(0, 9);
  LinTerm* lg = lin.makeLog(z);
  z->getLinearized(&context, c, u);
  lg->getLinearized(&context, c, u);
  ASSERT_EQ(lp.getRowCount(), 3);
  int cz = lp.getColumn(z), cl = lp.getColumn(lg);
  // The logarithm is concave, so tangents lie above it. The slope 1 / p belongs to p = 9, 3 and 6.
  // The lower end 0 has no finite value there, so it gets neither a tangent nor a chord.
  const double logSlopes[] = {1.0 / 9, 1.0 / 3, 1.0 / 6};
  for (int i = 0; i < 3; ++i) {
    LpTestRow r = row(i);
    EXPECT_NEAR(r.coefs[cz], -logSlopes[i], 1e-12) << i;
    EXPECT_EQ(r.coefs[cl], 1);
  }
}

TEST_F(LinearizerFixture, EveryRelaxationContainsTheTrueValue) {
  using V = std::vector<long double>;
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> ranges;
    std::function<LinTerm*(const std::vector<LinTerm*>&)> make;
    std::function<long double(const V&)> f;
  };
  // Ranges are chosen by sign and shape, since products and odd powers behave differently on each
  // side of 0. The two cubes differ in more than size: the line from (-1, -1) touches the curve at
  // 0.5, which is inside [-1, 2] but outside [-1, 0.3].
  const std::vector<Case> cases = {
      {"times",
       {{-3, 1}, {-2, 1}},
       [&](auto& o) { return lin.makeTimes(o[0], o[1]); },
       [](const V& p) { return p[0] * p[1]; }},
      {"times positive",
       {{1, 4}, {2, 3}},
       [&](auto& o) { return lin.makeTimes(o[0], o[1]); },
       [](const V& p) { return p[0] * p[1]; }},
      {"times negative",
       {{-4, -1}, {2, 3}},
       [&](auto& o) { return lin.makeTimes(o[0], o[1]); },
       [](const V& p) { return p[0] * p[1]; }},
      {"square", {{-2, 3}}, [&](auto& o) { return lin.makeSquare(o[0]); }, [](const V& p) { return p[0] * p[0]; }},
      {"cube across 0",
       {{-1, 2}},
       [&](auto& o) { return lin.makePowerInt(o[0], 3); },
       [](const V& p) { return p[0] * p[0] * p[0]; }},
      {"cube small",
       {{-1, 0.3}},
       [&](auto& o) { return lin.makePowerInt(o[0], 3); },
       [](const V& p) { return p[0] * p[0] * p[0]; }},
      {"fifth negative",
       {{-2, -0.5}},
       [&](auto& o) { return lin.makePowerInt(o[0], 5); },
       [](const V& p) { return std::pow(p[0], 5.0L); }},
      {"fourth",
       {{-1.5, 2}},
       [&](auto& o) { return lin.makePowerInt(o[0], 4); },
       [](const V& p) { return std::pow(p[0], 4.0L); }},
      {"exp", {{-1, 2}}, [&](auto& o) { return lin.makeExp(o[0]); }, [](const V& p) { return std::exp(p[0]); }},
      {"log", {{0, 9}}, [&](auto& o) { return lin.makeLog(o[0]); }, [](const V& p) { return std::log(p[0]); }},
      {"log positive",
       {{0.5, 20}},
       [&](auto& o) { return lin.makeLog(o[0]); },
       [](const V& p) { return std::log(p[0]); }},
      {"recdiv", {{1, 5}}, [&](auto& o) { return lin.makeRecDivCst(3, o[0]); }, [](const V& p) { return 3 / p[0]; }},
      {"recdiv negative",
       {{-5, -1}},
       [&](auto& o) { return lin.makeRecDivCst(3, o[0]); },
       [](const V& p) { return 3 / p[0]; }},
      {"abs", {{-5, 2}}, [&](auto& o) { return lin.makeAbs(o[0]); }, [](const V& p) { return std::fabs(p[0]); }},
      {"min",
       {{-5, 2}, {-1, 4}},
       [&](auto& o) { return lin.makeMin(o[0], o[1]); },
       [](const V& p) { return std::min(p[0], p[1]); }},
      {"max",
       {{-5, 2}, {-1, 4}},
       [&](auto& o) { return lin.makeMax(o[0], o[1]); },
       [](const V& p) { return std::max(p[0], p[1]); }},
      {"max cst",
       {{-5, 2}},
       [&](auto& o) { return lin.makeMaxCst(o[0], 0); },
       [](const V& p) { return std::max(p[0], 0.0L); }},
      {"min array",
       {{-5, 2}, {-1, 4}, {-5, 3}},
       [&](auto& o) {
         // The array lives only for this call while the node is linearized later, so the test
         // relies on the maker not keeping a pointer to it.
         LinTerm* xs[] = {o[0], o[1], o[2]};
         return lin.makeIntMinArray(xs, 3, nullptr);
       },
       [](const V& p) {
         return std::min({p[0], p[1], p[2]});
       }},
      {"max array",
       {{-5, 2}, {-1, 4}, {-5, 3}},
       [&](auto& o) {
         LinTerm* xs[] = {o[0], o[1], o[2]};
         return lin.makeIntMaxArray(xs, 3, nullptr);
       },
       [](const V& p) {
         return std::max({p[0], p[1], p[2]});
       }},
      {"int div",
       {{-7, 7}},
       [&](auto& o) { return lin.makeIntDivCst(o[0], 3); },
       [](const V& p) { return std::trunc(p[0] / 3); }},
      {"minus",
       {{-7, 7}, {1, 2}},
       [&](auto& o) { return lin.makeIntMinus(o[0], o[1], nullptr); },
       [](const V& p) { return p[0] - p[1]; }},
      {"opp",
       {{-7, 7}},
       [&](auto& o) { return lin.makeIntOpp(4, o[0], nullptr); },
       [](const V& p) { return 4 - p[0]; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LinTerm*> ops;
    for (auto& r : c.ranges) ops.push_back(var(r.first, r.second));
    LinTerm* node = c.make(ops);
    // Integer division holds on integer points only.
    expectValid(node, ops, c.f, 12, std::string(c.name) == "int div");
  }
}

// An optional interval with start fixed at 10 contributes 10 when present and 0 when absent, so
// the start column equals 10 times the presence column. That is a single equality, start - 10 p =
// 0.
TEST_F(LinearizerFixture, OptionalStartWithAFixedStartIsTiedToThePresence) {
  ZovsIntervalVarI* x = sched.optional(10, 10, 5, 5, 15, 15);
  LinTerm* start = lin.makeIntervalExp(0, x, nullptr, 0);
  double c;
  const void* u;
  start->getLinearized(&context, c, u);
  ASSERT_EQ(u, start);
  ASSERT_EQ(lp.getRowCount(), 1);
  LpTestRow r = row(0);
  // Interval columns have no object of their own: their key is the interval's address plus an
  // offset that says which quantity is meant.
  int presence = lp.getColumn(reinterpret_cast<const char*>(x) + ZovsLinearizerContextI::Presence);
  EXPECT_EQ(r.sense, 'E');
  EXPECT_EQ(r.rhs, 0);
  EXPECT_EQ(r.coefs[lp.getColumn(start)], 1);
  EXPECT_EQ(r.coefs[presence], -10);
  // A present interval gives its start column, an absent value is a constant.
  ZovsIntervalVarI* y = sched.interval(0, 4, 1, 1, 1, 5);
  lin.makeIntervalExp(1, y, nullptr, 0)->getLinearized(&context, c, u);
  EXPECT_EQ(u, reinterpret_cast<const char*>(y) + ZovsLinearizerContextI::End);
  lin.makeExecute(nullptr, y)->getLinearized(&context, c, u);
  // This interval is not optional, so its execution is the constant 1 and needs no column.
  EXPECT_EQ(c, 1);
  EXPECT_EQ(u, nullptr);
}

// Comparisons are over integers, so strictness and negation move the right-hand side by 1. With a
// = 1 + x and b = 3 + y, a <= b is x - y <= 2 and a < b is x - y <= 1. The negation of a <= b is a
// >= b + 1, or y - x <= -3. A negated equality has no linear form and posts no row.
TEST_F(LinearizerFixture, ComparisonsPostTheirRows) {
  struct Case {
    const char* name;
    int kind;  // 0 eq, 1 le, 2 lt
    bool negated;
    int rows;
    double a, b, rhs;  // coefficients of x(a), x(b) and the right-hand side of the row
  };
  const Case cases[] = {
      {"eq", 0, false, 1, 1, -1, 2},         {"eq negated", 0, true, 0, 0, 0, 0}, {"le", 1, false, 1, 1, -1, 2},
      {"le negated", 1, true, 1, -1, 1, -3}, {"lt", 2, false, 1, 1, -1, 1},       {"lt negated", 2, true, 1, -1, 1, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lp.newProblem();
    resetAll();
    LinTerm* a = lin.makeIntPlusCst(var(0, 10), 1, nullptr);  // a = 1 + x
    LinTerm* b = lin.makeIntPlusCst(var(0, 10), 3, nullptr);  // b = 3 + y
    auto* ct = static_cast<Lin::ConstraintI*>(c.kind == 0   ? lin.makeEq(nullptr, a, b)
                                              : c.kind == 1 ? lin.makeLe(nullptr, a, b)
                                                            : lin.makeLt(nullptr, a, b));
    double ca;
    const void *ua, *ub;
    // Adding a constant leaves the slope at 1, so the column passed back is that of the underlying
    // variable. The constants are overwritten in ca because the rows already carry them on the
    // right-hand side.
    a->getLinearized(&context, ca, ua);
    b->getLinearized(&context, ca, ub);
    ct->post(&context, c.negated);
    ASSERT_EQ(lp.getRowCount(), c.rows);
    if (c.rows == 0) continue;
    LpTestRow r = row(0);
    EXPECT_EQ(r.coefs[lp.getColumn(ua)], c.a);
    EXPECT_EQ(r.coefs[lp.getColumn(ub)], c.b);
    EXPECT_EQ(r.rhs, c.rhs);
  }
  // A constant side tightens the other side's bound.
  lp.newProblem();
  resetAll();
  LinTerm* x = var(0, 10);
  auto* le = static_cast<Lin::ConstraintI*>(lin.makeLe(nullptr, x, lin.makeConst(4)));
  // A comparison with a constant becomes a column bound, not a row. Both posts go to the same LP
  // and leave lower bound 5 above upper bound 4, which does no harm because the bounds are read
  // without solving.
  le->post(&context, true);  // x >= 5
  EXPECT_EQ(lpTestBound(env.env, lp.getProblem(), lp.getColumn(x), false), 5);
  le->post(&context, false);  // x <= 4
  EXPECT_EQ(lpTestBound(env.env, lp.getProblem(), lp.getColumn(x), true), 4);
}

// The optimum is x = 3, y = 4: the absolute value vanishes, x + y reaches 7 and the maximum is 4.
// Moving to x = y = 3.5 would save 0.5 on the maximum but cost 1 on the absolute value.
TEST_F(LinearizerFixture, ObjectiveLinearizationWrittenToAFileMatchesCbc) {
  // minimise max(x, y) + 2 |w| with w = x - 3 and x + y >= 7 over [0, 10]^2.
  LinTerm* x = var(0, 10);
  LinTerm* y = var(0, 10);
  LinTerm* w = var(-3, 7);
  LinTerm* sum[] = {lin.makeMax(x, y), lin.makeAbs(w)};
  const double coefs[] = {1, 2};
  LinTerm* obj = lin.makeIntLinTerm(sum, coefs, 2, nullptr, 0);
  lin.setObjective(1, obj);
  double c;
  const void* u;
  lin.linearizeObjective(&context, c, u, true);
  ASSERT_NE(u, nullptr);
  // The solver helper takes rows with <=, so x + y >= 7 is passed with its signs reversed.
  lp.addLe2(x, y, -1, -1, -7);
  lp.addEq2(w, x, 1, -1, -3);
  lp.setObjective(u, -1e20, 1e20, 1);
  ASSERT_EQ(lp.solve(), 0);
  EXPECT_NEAR(lp.getObjectiveValue() + c, 4, 1e-9);
  // The process id in the name keeps test processes running at the same time in one directory from
  // overwriting each other's file.
  std::string file = "linearizer_" + std::to_string(getpid()) + ".lp";
  ASSERT_EQ(SVOLwriteprob(env.env, lp.getProblem(), file.c_str(), "LP"), 0);
  double reference = lpTestCbcObjective(file);
  std::remove(file.c_str());
  // The constant c is left out on both sides here, since neither the LP objective nor the file
  // that was written from it contains it.
  EXPECT_NEAR(lp.getObjectiveValue(), reference, 1e-6);
}

namespace {

// Fixes the columns of a present interval at a start and a length.
void linTestPlace(LpTestContext& context, ZovsLPSubProblemI& lp, ZovsIntervalVarI* x, double start, double length) {
  using C = ZovsLinearizerContextI;
  // Start, end and length are fixed together because a relaxation may use any of the three
  // columns; setting the end to start plus length keeps the point consistent.
  lp.fixColumn(context.getIntervalKey(x, C::Start), start);
  lp.fixColumn(context.getIntervalKey(x, C::End), start + length);
  lp.fixColumn(context.getIntervalKey(x, C::Length), length);
}

}  // namespace

TEST_F(LinearizerFixture, StepFunctionEvaluationIsSampledAtEachSide) {
  ZovArrayAllocatorCPP heap;
  const double xs[] = {5};
  const double ys[] = {3};
  const double slopes[] = {0};
  // The function is 1 before 5 and 3 from 5 on, matching the truth computed in the loop.
  ZovsSegmentedFunctionI fn(&heap, 2, 1, 0, xs, ys, slopes);
  ZovsIntervalVarI* x = sched.interval(0, 10, 2, 2, 2, 12);
  sched.start();
  ZovsIntervalFloatEvalExpI* e = ZovsMakeIntervalFloatEval(0, x, &fn, 0);
  LinTerm* node = lin.makeIntervalEval(0, e);
  // No analysis runs in this test, so the marks that request the lower and upper sides are set by
  // hand.
  node->flags |= Lin::LowerSecond | Lin::UpperSecond;
  // Integer starts cover both sides of the step. At start 4 the hulls give the interval [1, 2.6]
  // around the truth 1; at 5 they give about [1.33, 3] around the truth 3.
  for (int s = 0; s <= 10; ++s) {
    for (int minimize = 0; minimize < 2; ++minimize) {
      lp.newProblem();
      resetAll();
      double c;
      const void* u;
      node->getLinearized(&context, c, u);
      ASSERT_EQ(u, node);
      // Lower hull (0,1) (4,1) (10,3) and upper hull (0,1) (5,3) (10,3): two rows each.
      EXPECT_EQ(lp.getRowCount(), 4);
      linTestPlace(context, lp, x, s, 2);
      lp.setObjective(u, -1e20, 1e20, minimize);
      ASSERT_EQ(lp.solve(), 0) << s;
      double truth = s < 5 ? 1 : 3;
      if (minimize)
        EXPECT_LE(lp.getObjectiveValue(), truth + 1e-9) << s;
      else
        EXPECT_GE(lp.getObjectiveValue(), truth - 1e-9) << s;
    }
  }
}

TEST_F(LinearizerFixture, EvaluationInsideOneSegmentIsOneEquality) {
  ZovArrayAllocatorCPP heap;
  const double xs[] = {0};
  const double ys[] = {2};
  const double slopes[] = {0.5};
  ZovsSegmentedFunctionI fn(&heap, 2, 2, 0, xs, ys, slopes);
  ZovsIntervalVarI* x = sched.interval(0, 10, 2, 2, 2, 12);
  sched.start();
  // Evaluation kind 1 reads the function at the end of the interval, so the placement below, start
  // 6 and length 2, evaluates it at 8.
  LinTerm* node = lin.makeIntervalEval(1, ZovsMakeIntervalFloatEval(1, x, &fn, 0));
  node->flags |= Lin::LowerSecond | Lin::UpperSecond;
  double c;
  const void* u;
  node->getLinearized(&context, c, u);
  ASSERT_EQ(lp.getRowCount(), 1);
  EXPECT_EQ(row(0).sense, 'E');
  linTestPlace(context, lp, x, 6, 2);
  // An equality fixes the column completely, so one direction is enough: the value at 8 is 2 + 0.5
  // * 8 = 6.
  lp.setObjective(u, -1e20, 1e20, 1);
  ASSERT_EQ(lp.solve(), 0);
  EXPECT_NEAR(lp.getObjectiveValue(), 2 + 0.5 * 8, 1e-9);
}

TEST_F(LinearizerFixture, UnrelatedPresencesGetAJointColumn) {
  ZovsIntervalVarI* a = sched.optional(0, 10, 2, 6, 2, 16);
  ZovsIntervalVarI* b = sched.optional(3, 12, 1, 5, 4, 17);
  sched.start();
  auto* e = sched.m.make<ZovsOverlapLengthExpI>(a, b, 0);
  auto* node = static_cast<Lin::OverlapLengthExpI*>(lin.makeOverlapLength(e));
  // It starts as true so that the check below proves the call set it to false, which reports that
  // no existing presence column could stand for both.
  bool single = true;
  const void* z = node->getJointPresence(&context, single);
  EXPECT_FALSE(single);
  using C = ZovsLinearizerContextI;
  int pa = lp.getColumn(context.getIntervalKey(a, C::Presence));
  int pb = lp.getColumn(context.getIntervalKey(b, C::Presence));
  int cz = lp.getColumn(z);
  EXPECT_EQ(lpTestBound(env.env, lp.getProblem(), cz, false), 0);
  EXPECT_EQ(lpTestBound(env.env, lp.getProblem(), cz, true), 1);
  ASSERT_EQ(lp.getRowCount(), 3);
  // The three rows make z the logical and of two 0/1 presences: z <= pa, z <= pb and pa + pb - z
  // <= 1. With both present the last row forces z to 1; with one absent the first or second forces
  // it to 0.
  EXPECT_EQ(row(0).coefs, (std::map<int, double>{{cz, 1}, {pa, -1}}));
  EXPECT_EQ(row(1).coefs, (std::map<int, double>{{cz, 1}, {pb, -1}}));
  EXPECT_EQ(row(2).coefs, (std::map<int, double>{{pa, 1}, {pb, 1}, {cz, -1}}));
  EXPECT_EQ(row(2).rhs, 1);
}

TEST_F(LinearizerFixture, OverlapRelaxationContainsTheTrueOverlap) {
  struct Case {
    const char* name;
    bool window;
    bool self;
  };
  const Case cases[] = {{"two intervals", false, false}, {"window", true, false}, {"itself", false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case gets its own scheduler, and the linearizer below is declared after it so that it
    // is destroyed first.
    SchedFixture f;
    ZovsIntervalVarI* a = f.interval(0, 10, 2, 6, 2, 16);
    ZovsIntervalVarI* b = f.interval(3, 12, 1, 5, 4, 17);
    f.start();
    ZovsOverlapLengthExpI* e =
        k.window ? f.m.make<ZovsOverlapLengthExpI>(a, 4, 9, 0) : f.m.make<ZovsOverlapLengthExpI>(a, k.self ? a : b, 0);
    Lin l{&f.m, &link, &allocator};
    LinTerm* node = l.makeOverlapLength(e);
    node->flags |= Lin::LowerSecond | Lin::UpperSecond;
    std::mt19937 random(11);
    for (int sample = 0; sample < 16; ++sample) {
      // The draws stay inside the domains declared above: start 0 to 10 and length 2 to 6 for a,
      // start 3 to 12 and length 1 to 5 for b. A draw outside them could make the LP infeasible.
      double sa = random() % 11, la = 2 + random() % 5, sb = 3 + random() % 10, lb = 1 + random() % 5;
      double sb2 = k.window ? 4 : (k.self ? sa : sb);
      double eb2 = k.window ? 9 : (k.self ? sa + la : sb + lb);
      // The overlap is the earlier end minus the later start, cut at 0 for disjoint intervals.
      // With sa = 3, la = 4 and the window [4, 9] it is 7 - 4 = 3. Against itself, an interval
      // gives its own length.
      double truth = std::max(0.0, std::min(sa + la, eb2) - std::max(sa, sb2));
      for (int minimize = 0; minimize < 2; ++minimize) {
        lp.newProblem();
        // resetAll walks the fixture's lin, so the nodes of the local linearizer have to be reset
        // here.
        for (Lin::NodeI* n = l.nodes; n; n = n->next) static_cast<LinTerm*>(n)->resetLinearization();
        double c;
        const void* u;
        node->getLinearized(&context, c, u);
        linTestPlace(context, lp, a, sa, la);
        // The second interval is placed only when it takes part in the expression; the window and
        // the interval with itself have no columns for b.
        if (!k.window && !k.self) linTestPlace(context, lp, b, sb, lb);
        if (!u) {
          EXPECT_EQ(c, truth);
          continue;
        }
        lp.setObjective(u, -1e20, 1e20, minimize);
        ASSERT_EQ(lp.solve(), 0) << sample;
        double value = lp.getObjectiveValue() + c;
        if (minimize)
          EXPECT_LE(value, truth + 1e-9) << sa << " " << la << " " << sb << " " << lb;
        else
          EXPECT_GE(value, truth - 1e-9) << sa << " " << la << " " << sb << " " << lb;
      }
    }
  }
}

TEST_F(LinearizerFixture, CatalogOperationsChooseTheirMakerByTheConstantArgument) {
  using A = Lin::Argument;
  LinTerm* x = var(1, 3);
  LinTerm* y = var(2, 5);
  // An argument holds a node, a value and a flag telling which of the two counts. The constants
  // carry a null node, so the operations must test the flag before touching it.
  A ax{x, 0, false}, ay{y, 0, false}, k2{nullptr, 2, true}, k0{nullptr, 0, true}, k25{nullptr, 2.5, true};
  struct Case {
    const char* name;
    std::function<LinTerm*()> make;
    std::function<bool(LinTerm*)> check;
  };
  auto is = [](auto* p) { return p != nullptr; };
  // Each check tests the node type, and where it matters the operands, because a swapped pair
  // would still give a valid type. Division by 2 becomes a scaling by 0.5, x - 2 becomes x plus
  // -2, and an integer division by 0 or by a non-constant falls back to the general integer
  // expression.
  const std::vector<Case> cases = {
      {"k / y", [&] { return lin.linearizeDivision(k2, ay); },
       [&](LinTerm* n) {
         auto* r = dynamic_cast<Lin::RecDivCstI*>(n);
         return r && r->numerator == 2 && r->operand == y;
       }},
      {"x / k", [&] { return lin.linearizeDivision(ax, k2); },
       [&](LinTerm* n) {
         auto* t = dynamic_cast<Lin::TimesCstI*>(n);
         return t && t->factor == 0.5 && t->operand == x;
       }},
      {"x / y", [&] { return lin.linearizeDivision(ax, ay); },
       [&](LinTerm* n) {
         // A general quotient is built as x times the reciprocal of y, so it reuses the
         // relaxations of the product and of k / y.
         auto* t = dynamic_cast<Lin::TimesI*>(n);
         return t && t->a == x && is(dynamic_cast<Lin::RecDivCstI*>(t->b));
       }},
      {"x div 2", [&] { return lin.linearizeIntDivision(ax, k2, nullptr); },
       [&](LinTerm* n) { return is(dynamic_cast<Lin::IntDivCstI*>(n)); }},
      {"x div 0", [&] { return lin.linearizeIntDivision(ax, k0, nullptr); },
       [&](LinTerm* n) { return is(dynamic_cast<Lin::IntExpI*>(n)); }},
      {"x div y", [&] { return lin.linearizeIntDivision(ax, ay, nullptr); },
       [&](LinTerm* n) { return is(dynamic_cast<Lin::IntExpI*>(n)); }},
      {"max(k, y)", [&] { return lin.linearizeMax(k2, ay); },
       [&](LinTerm* n) {
         auto* m = dynamic_cast<Lin::MaxCstI*>(n);
         return m && m->operand == y && m->constant2 == 2;
       }},
      {"min(x, y)", [&] { return lin.linearizeMin(ax, ay); },
       [&](LinTerm* n) { return is(dynamic_cast<Lin::MinI*>(n)); }},
      {"k - y", [&] { return lin.linearizeIntMinus(k2, ay, nullptr); },
       [&](LinTerm* n) {
         auto* o = dynamic_cast<Lin::OppI*>(n);
         return o && o->constant2 == 2 && o->operand == y;
       }},
      {"x - k", [&] { return lin.linearizeIntMinus(ax, k2, nullptr); },
       [&](LinTerm* n) {
         auto* p = dynamic_cast<Lin::PlusCstI*>(n);
         return p && p->constant2 == -2 && p->operand == x;
       }},
      {"x - y", [&] { return lin.linearizeFloatMinus(ax, ay, nullptr); },
       [&](LinTerm* n) { return is(dynamic_cast<ZovsLinNumMinusI*>(n)); }},
      {"k + y", [&] { return lin.linearizeFloatPlus(k2, ay, nullptr); },
       [&](LinTerm* n) { return is(dynamic_cast<ZovsLinNumPlusCstI*>(n)); }},
      {"x + y", [&] { return lin.linearizeIntPlus(ax, ay, nullptr); },
       [&](LinTerm* n) { return is(dynamic_cast<ZovsLinIntPlusI*>(n)); }},
      {"k x", [&] { return lin.linearizeTimes(k2, ax); },
       [&](LinTerm* n) {
         auto* t = dynamic_cast<Lin::TimesCstI*>(n);
         return t && t->factor == 2 && t->operand == x;
       }},
      {"x y", [&] { return lin.linearizeTimes(ax, ay); },
       [&](LinTerm* n) { return is(dynamic_cast<Lin::TimesI*>(n)); }},
      {"2 ^ y", [&] { return lin.linearizePower(k2, ay); },
       [&](LinTerm* n) {
         // A constant base turns the power into exp(y * log 2), so the factor on y is compared
         // with log 2 up to rounding.
         auto* e = dynamic_cast<Lin::ExpI*>(n);
         auto* t = e ? dynamic_cast<Lin::TimesCstI*>(e->operand) : nullptr;
         return t && t->operand == y && std::fabs(t->factor - std::log(2.0)) < 1e-15;
       }},
      {"0 ^ y", [&] { return lin.linearizePower(k0, ay); },
       [&](LinTerm* n) {
         // Base 0 follows the same path: log 0 is minus infinity and becomes the factor as it is.
         auto* e = dynamic_cast<Lin::ExpI*>(n);
         auto* t = e ? dynamic_cast<Lin::TimesCstI*>(e->operand) : nullptr;
         return t && t->factor == -LinTestInf;
       }},
      {"x ^ 2", [&] { return lin.linearizePower(ax, k2); },
       [&](LinTerm* n) { return is(dynamic_cast<Lin::SquareI*>(n)); }},
      {"x ^ 2.5", [&] { return lin.linearizePower(ax, k25); },
       [&](LinTerm* n) { return is(dynamic_cast<Lin::ExpI*>(n)); }},
      {"x ^ y", [&] { return lin.linearizePower(ax, ay); },
       [&](LinTerm* n) {
         // With neither side constant, the power is exp(y * log x), so the product has y as its
         // first factor and the logarithm as its second.
         auto* e = dynamic_cast<Lin::ExpI*>(n);
         auto* t = e ? dynamic_cast<Lin::TimesI*>(e->operand) : nullptr;
         return t && t->a == y && is(dynamic_cast<Lin::LogI*>(t->b));
       }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.check(c.make())) << c.name;
  // A delay that is not a constant involves a presence.
  LinTerm* delay = var(0, 4);
  A ad{delay, 0, false};
  // The call returns null in both cases; its effect is the mark left on the delay node. A constant
  // delay has no node that could be marked.
  EXPECT_EQ(lin.markEndBeforeEndDelay(&ad), nullptr);
  EXPECT_TRUE(delay->has(Lin::InvolvesPresence));
  EXPECT_EQ(lin.markEndBeforeEndDelay(&k2), nullptr);
  // Constants get their node on first use.
  lin.beginModel(3);
  // The first request for index 1 creates the constant node and records it in the table; the
  // repeat must return the same node. Index 0 has had no request, so it stays null.
  LinTerm* k = lin.getConstantNode(1, 7);
  EXPECT_EQ(lin.getConstantNode(1, 7), k);
  EXPECT_EQ(lin.getNode(1), k);
  EXPECT_EQ(lin.getNode(0), nullptr);
  const std::int64_t ints[] = {1, 2, 3};
  // The integer values are converted to doubles, since the array node stores doubles.
  Lin::FloatArrayI* fa = lin.makeFloatArrayFromInts(ints, 3);
  EXPECT_EQ(fa->count, 3);
  EXPECT_EQ(fa->values[2], 3.0);
  lin.endModel();
}

TEST_F(LinearizerFixture, ObjectiveEntryPoints) {
  struct Case {
    int kind;
    int minimize;
  };
  // In these cases the odd kinds minimise and the even kinds maximise.
  const Case cases[] = {{1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 0}};
  for (const Case& c : cases) {
    LinTerm* x = var(0, 10);
    EXPECT_EQ(lin.setObjectiveFromCall(c.kind, x), nullptr);
    EXPECT_EQ(lin.objective, x);
    EXPECT_EQ(lin.minimize, c.minimize) << c.kind;
  }
  // A constant objective is its value with no column.
  lin.setObjective(1, lin.makeConst(42));
  double c;
  const void* u;
  lin.linearizeObjective(&context, c, u, false);
  EXPECT_EQ(c, 42);
  EXPECT_EQ(u, nullptr);
  // The objective is still the constant set above, which has no interval beneath it and so no
  // length.
  EXPECT_FALSE(lin.objectiveInvolvesLength());
}

TEST_F(LinearizerFixture, MarkingOptionWithSkipPostsNoConstraint) {
  link.configuration = 8;
  Lin l{&sched.m, &link, &allocator};
  LinTerm* x = l.makeUnbound();
  // var() creates its leaf in the fixture's lin, so the bounds of a leaf of this local linearizer
  // are set directly.
  static_cast<Lin::UnboundExpI*>(x)->lower = 0;
  static_cast<Lin::UnboundExpI*>(x)->upper = 10;
  l.setObjective(1, x);
  double c;
  const void* u;
  // The last argument asks to skip the constraints, so just the objective is linearized. It is a
  // plain leaf, so its own column comes back and no row is added.
  l.linearizeObjective(&context, c, u, true);
  EXPECT_EQ(u, x);
  EXPECT_EQ(l.selected, nullptr);
  EXPECT_EQ(lp.getRowCount(), 0);
  l.linearizeObjective(&context, c, u, false);
  EXPECT_EQ(l.selected, l.constraints);
}

TEST_F(LinearizerFixture, DecidedComparisonsPostThroughTheirTruthVariable) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 10).getImpl();
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, 0, 10).getImpl();
  // The truth field is 0 for a comparison already known to be false and -1 for one whose truth
  // variable is left open.
  struct Case {
    const char* name;
    ZovKSRConstraintI* ct;
    bool eq;
    std::int64_t truth;
    int rows;
  };
  const Case cases[] = {{"le false", ZovKSRLe(x, y), false, 0, 1},
                        {"eq false", ZovKSREq(x, y), true, 0, 0},
                        {"le undecided", ZovKSRLe(y, x), false, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lp.newProblem();
    resetAll();
    LinTerm* a = lin.makeIntExp(x);
    LinTerm* b = lin.makeIntExp(y);
    LinTerm* node = c.eq ? lin.makeEq(c.ct, a, b) : lin.makeLe(c.ct, a, b);
    // The truth must be set before linearizing, because that is when the node decides between
    // posting a row and returning a column.
    if (c.truth >= 0) c.ct->getBooleanVar()->setValue(c.truth);
    double k;
    const void* u;
    node->getLinearized(&context, k, u);
    // While undecided, the comparison is represented by its truth variable, which serves as the
    // column key; nothing is posted about its sides.
    if (c.truth < 0) {
      EXPECT_EQ(u, c.ct->getBooleanVar());
      continue;
    }
    // Once decided, the comparison is a constant and its meaning moves into the rows. A false
    // equality still has none, since x != y is not linear.
    EXPECT_EQ(u, nullptr);
    ASSERT_EQ(lp.getRowCount(), c.rows);
    if (c.rows) {
      // x >= y + 1: y - x <= -1.
      LpTestRow r = row(0);
      EXPECT_EQ(r.coefs[lp.getColumn(x)], -1);
      EXPECT_EQ(r.coefs[lp.getColumn(y)], 1);
      EXPECT_EQ(r.rhs, -1);
    }
  }
}

TEST_F(LinearizerFixture, RowsAddedPerNodeKind) {
  struct Case {
    const char* name;
    std::function<LinTerm*(LinTerm*)> make;
    double lo, hi;
    int rows;
    bool operandLinearized;
  };
  // The row counts follow from the shape of the function. The exponential has four tangents and a
  // chord; the logarithm has three rows when the range starts at 0 and five when both ends have
  // finite values. A factor of 0 and a reciprocal touching 0 do not even need the operand's
  // column.
  const Case cases[] = {
      {"27th power across 0", [&](LinTerm* x) { return lin.makePowerInt(x, 27); }, -1, 1, 0, true},
      {"square across 0", [&](LinTerm* x) { return lin.makeSquare(x); }, -2, 3, 3, true},
      {"k / x touching 0", [&](LinTerm* x) { return lin.makeRecDivCst(1, x); }, 0, 5, 0, false},
      {"k / x positive", [&](LinTerm* x) { return lin.makeRecDivCst(1, x); }, 1, 5, 3, true},
      {"abs across 0", [&](LinTerm* x) { return lin.makeAbs(x); }, -2, 3, 2, true},
      {"abs non-negative", [&](LinTerm* x) { return lin.makeAbs(x); }, 0, 3, 0, true},
      {"times by 0", [&](LinTerm* x) { return lin.makeTimesCst(x, 0); }, -2, 3, 0, false},
      {"exp", [&](LinTerm* x) { return lin.makeExp(x); }, -1, 1, 5, true},
      {"log on [0, 9]", [&](LinTerm* x) { return lin.makeLog(x); }, 0, 9, 3, true},
      {"log on [1, 9]", [&](LinTerm* x) { return lin.makeLog(x); }, 1, 9, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lp.newProblem();
    resetAll();
    LinTerm* x = var(c.lo, c.hi);
    LinTerm* node = c.make(x);
    double k;
    const void* u;
    // Here x is not linearized beforehand, so the presence of its column below shows whether the
    // node itself asked for it.
    node->getLinearized(&context, k, u);
    EXPECT_EQ(lp.getRowCount(), c.rows);
    EXPECT_EQ(lp.hasColumn(x), c.operandLinearized);
  }
  // The square's chord above and its lower bound 0.
  lp.newProblem();
  resetAll();
  LinTerm* x = var(-2, 3);
  LinTerm* sq = lin.makeSquare(x);
  double k;
  const void* u;
  sq->getLinearized(&context, k, u);
  // The lower side 0 is a bound on the column and so does not count as a row.
  EXPECT_EQ(lpTestBound(env.env, lp.getProblem(), lp.getColumn(sq), false), 0);
  // The chord comes last, after the two other rows. It joins (-2, 4) and (3, 9), so its slope is
  // 1.
  LpTestRow chord = row(2);
  EXPECT_EQ(chord.coefs[lp.getColumn(sq)], 1);
  EXPECT_EQ(chord.coefs[lp.getColumn(x)], -1);
  EXPECT_EQ(chord.rhs, 6);  // y <= 4 + (X + 2)
  // A minimum whose operands overlap gets its own column under each operand; one that is never
  // above the others passes on its column.
  lp.newProblem();
  resetAll();
  LinTerm* a = var(0, 8);
  LinTerm* b = var(0, 3);
  LinTerm* ops[] = {a, b};
  LinTerm* m = lin.makeIntMinArray(ops, 2, nullptr);
  // The ranges [0, 8] and [0, 3] overlap, so either operand can be the smaller. The result needs
  // its own column, with one row per operand holding it below that operand.
  m->getLinearized(&context, k, u);
  EXPECT_EQ(u, m);
  EXPECT_EQ(lp.getRowCount(), 2);
  // The upper bound -1 is below the lower bound 0 of both other operands, so this one is the
  // minimum at every point and its column can be passed on. The row count stays at the 2 rows of
  // the previous minimum.
  LinTerm* low = var(-5, -1);
  LinTerm* ops2[] = {a, low, b};
  lin.makeIntMinArray(ops2, 3, nullptr)->getLinearized(&context, k, u);
  EXPECT_EQ(u, low);
  EXPECT_EQ(lp.getRowCount(), 2);
}
