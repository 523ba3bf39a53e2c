/*
 * Tests the 0-1 truth variables that tell whether a constraint holds. The table-driven tests
 * equate such a variable with an extra last variable b and compare the solutions with enumeration,
 * so that both truth values are explored. The hand-built tests narrow either the operands or the
 * truth variable and expect the other side to follow. Constraints under test are mostly reified
 * through getBooleanVar without being added to the manager, because adding one settles its truth
 * at 1. Edit mode matters too: truth variables requested during it are collected in batches, and
 * their effect is checked after leaveEditMode.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "brute_force.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/arith/int_arith.h"
#include "zovp/constraints/arith/reification.h"
#include "zovp/vars/eq_expr.h"

namespace {

using brute::Assignment;
using brute::Family;
using brute::Instance;
using brute::Level;
using brute::Vars;
using Cs = std::vector<ZovKSRConstraintI*>;

// A comparison over the first variables; the last variable (made 0-1) must equal its truth.
struct ReifiedCase {
  const char* name;
  // Number of variables the comparison reads, and at the same time the index of b, which follows
  // them.
  int operands;
  ZovKSRConstraintI* (*make)(const Vars&, const Instance&);
  bool (*holds)(const Assignment&, const Instance&);
};

// A row's two functions must agree even on odd constants. With a = 2 and b = -1 the interval is
// empty: "a <= x <= b" is false for every x, and "x not in [a, b]" is true for every x, since x <
// 2 or x > -1 covers all integers.
const ReifiedCase reifiedCases[] = {
    {"x == a", 1, [](const Vars& v, const Instance& i) { return ZovKSREqCst(v[0], i.constants[0]); },
     [](const Assignment& a, const Instance& i) { return a[0] == i.constants[0]; }},
    {"x != a", 1, [](const Vars& v, const Instance& i) { return ZovKSRNeqCst(v[0], i.constants[0]); },
     [](const Assignment& a, const Instance& i) { return a[0] != i.constants[0]; }},
    {"x >= a", 1, [](const Vars& v, const Instance& i) { return ZovKSRGeCst(v[0], i.constants[0]); },
     [](const Assignment& a, const Instance& i) { return a[0] >= i.constants[0]; }},
    {"x <= a", 1, [](const Vars& v, const Instance& i) { return ZovKSRLeCst(v[0], i.constants[0]); },
     [](const Assignment& a, const Instance& i) { return a[0] <= i.constants[0]; }},
    {"a <= x <= b", 1,
     [](const Vars& v, const Instance& i) { return ZovKSRRange(v[0], i.constants[0], i.constants[1]); },
     [](const Assignment& a, const Instance& i) { return i.constants[0] <= a[0] && a[0] <= i.constants[1]; }},
    {"x not in [a, b]", 1,
     [](const Vars& v, const Instance& i) { return ZovKSRNotRange(v[0], i.constants[0], i.constants[1]); },
     [](const Assignment& a, const Instance& i) { return a[0] < i.constants[0] || a[0] > i.constants[1]; }},
    {"x == y", 2, [](const Vars& v, const Instance&) { return ZovKSREq(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return a[0] == a[1]; }},
    {"x != y", 2, [](const Vars& v, const Instance&) { return ZovKSRNeq(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return a[0] != a[1]; }},
    {"x <= y", 2, [](const Vars& v, const Instance&) { return ZovKSRLe(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return a[0] <= a[1]; }},
    {"x > y + ... via x - y > a", 2,
     [](const Vars& v, const Instance& i) { return ZovKSRGtCst(ZovKSRIntExp::minus(v[0], v[1]), i.constants[0]); },
     [](const Assignment& a, const Instance& i) { return a[0] - a[1] > i.constants[0]; }},
    {"x + y == z", 3, [](const Vars& v, const Instance&) { return ZovKSREq(ZovKSRIntExp::plus(v[0], v[1]), v[2]); },
     [](const Assignment& a, const Instance&) { return a[0] + a[1] == a[2]; }},
    {"x * y != a", 2,
     [](const Vars& v, const Instance& i) { return ZovKSRNeqCst(ZovKSRIntExp::times(v[0], v[1]), i.constants[0]); },
     [](const Assignment& a, const Instance& i) { return a[0] * a[1] != i.constants[0]; }},
    {"|x - y| == a on the expression", 2,
     [](const Vars& v, const Instance& i) {
       // The comparison is made on the computed expression. With x and y in [-3, 3], |x - y| lies
       // in [0, 6], so a negative constant makes the truth 0 for all assignments.
       return ZovKSRCstExpressionEq(ZovKSRIntExp::abs(ZovKSRIntExp::minus(v[0], v[1])), i.constants[0]);
     },
     [](const Assignment& a, const Instance& i) { return std::abs(a[0] - a[1]) == i.constants[0]; }},
    {"x - y != a on the expression", 2,
     [](const Vars& v, const Instance& i) {
       return ZovKSRCstExpressionNEq(ZovKSRIntExp::minus(v[0], v[1]), i.constants[0]);
     },
     [](const Assignment& a, const Instance& i) { return a[0] - a[1] != i.constants[0]; }},
};

// b is the last variable: its domain is set to {0, 1} by the instance maker below.
Instance withBoolean(Instance inst) {
  // inst is a copy, so the caller's instance keeps its domains. There must be at least one
  // variable for back(), which holds for the reified families, as they have operands + 1.
  inst.domains.back() = {0, 1};
  return inst;
}

// b == truth of the case, b the last variable (its values in [0, 1]).
Family reifiedFamily(const ReifiedCase& c) {
  // The returned family keeps this pointer, so c must outlive it. The entries of reifiedCases do;
  // a temporary case would not.
  const ReifiedCase* cp = &c;
  // One range per variable, in variable order: two operands give [-3, 3], [-3, 3], [0, 1]. The 0-1
  // range has to come last to line up with b at index operands.
  brute::Ranges ranges(static_cast<std::size_t>(c.operands), {-3, 3});
  ranges.push_back({0, 1});
  return Family{c.name,
                c.operands + 1,
                -3,
                3,
                [cp](ZovManagerI&, const Vars& v, const Instance& i) {
                  ZovKSRIntVarI* b = v[static_cast<std::size_t>(cp->operands)];
                  ZovKSRIntVarI* truth = cp->make(v, i)->getBooleanVar();
                  // Only the link between the truth variable and b is posted. Posting the
                  // comparison itself as well would remove the assignments with b = 0, which the
                  // oracle expects to see.
                  return Cs{ZovKSREq(truth, b)};
                },
                [cp](const Assignment& a, const Instance& i) {
                  // For "x <= y", (1, 2, 1) and (2, 1, 0) are solutions, while (1, 2, 0) and (2,
                  // 1, 1) are not.
                  return a[static_cast<std::size_t>(cp->operands)] == (cp->holds(a, i) ? 1 : 0);
                },
                Level::None,
                {},
                ranges};
}

// Every case under every labelling strategy and posting mode.
TEST(ReificationTest, EveryWay) {
  std::uint64_t seed = 6500;
  for (const ReifiedCase& c : reifiedCases) {
    SCOPED_TRACE(c.name);
    // The seed is advanced before use, so the first case runs with 6501 and no two cases share a
    // seed.
    brute::checkEveryWay(reifiedFamily(c), 20, ++seed);
  }
}

TEST(ReificationTest, TruthVariableFollowsTheConstraintBothWays) {
  for (bool editMode : {false, true}) {
    for (const ReifiedCase& c : reifiedCases) {
      SCOPED_TRACE(std::string(c.name) + (editMode ? " (edit mode)" : ""));
      Family f = reifiedFamily(c);
      // The last variable's domain is forced to {0, 1} (a truth value) for every instance.
      std::mt19937_64 rng(4242);
      for (int k = 0; k < 80; ++k) {
        Instance inst = withBoolean(brute::randomInstance(rng, f.vars, 6, f.lo, f.hi));
        std::vector<int> order(static_cast<std::size_t>(f.vars));
        for (int i = 0; i < f.vars; ++i) order[static_cast<std::size_t>(i)] = i;
        // The shuffled order is the one given to the solver, so b may come before or after its
        // operands and the link is tried in both directions.
        std::shuffle(order.begin(), order.end(), rng);
        brute::SolutionSet expected =
            brute::enumerate(inst.domains, [&](const Assignment& a) { return f.holds(a, inst); });
        brute::EngineRun run = brute::solve(inst, f.post, order, editMode);
        ASSERT_EQ(run.solutions, expected) << brute::describe(inst);
        // Decided at the root: b is fixed when every assignment agrees on the truth.
        if (run.rootFailed || expected.empty()) continue;
        bool allTrue = true, allFalse = true;
        // The conditional picks which flag to clear: a solution with b = 1 rules out "all false",
        // one with b = 0 rules out "all true". If b is 1 in all solutions, only allTrue survives
        // and the root domain must be {1}.
        for (const Assignment& a : expected) (a.back() ? allFalse : allTrue) = false;
        const brute::Domain& bRoot = run.rootDomains.back();
        // Fixing b at the root is required just for one variable compared with one constant. The
        // interval cases and those with several operands are held to the right solution set, not
        // to this early decision.
        if (c.operands == 1 && std::string(c.name) != "a <= x <= b" && std::string(c.name) != "x not in [a, b]") {
          if (allTrue) {
            EXPECT_EQ(bRoot, (brute::Domain{1})) << brute::describe(inst);
          }
          if (allFalse) {
            EXPECT_EQ(bRoot, (brute::Domain{0})) << brute::describe(inst);
          }
        }
      }
    }
  }
}

TEST(ReificationTest, BooleanVarOfPostedConstraintsAndReuse) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 10).getImpl();
  ZovKSRConstraintI* ge = ZovKSRGeCst(x, 5);
  ZovKSRIntVarI* b = ge->getBooleanVar();
  // A second request must return the same variable, not a new one with an equal meaning.
  EXPECT_EQ(ge->getBooleanVar(), b);
  // The opposite of a reified constraint shares its variable as 1 - b.
  ZovKSRConstraintI* lt = ge->getOpposite();
  ZovKSRIntVarI* nb = lt->getBooleanVar();
  EXPECT_NE(nb, b);
  // Setting b to 1 must reach both sides: x rises to at least 5, and the opposite's variable,
  // being 1 - b, drops to 0.
  b->setValue(1);
  EXPECT_EQ(x->getMin(), 5);
  EXPECT_EQ(nb->getMax(), 0);
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, 0, 10).getImpl();
  ZovKSRConstraintI* le = ZovKSRLeCst(y, 8);
  // Here the constraint is added before its truth is first requested, so the answer is the
  // manager's constant one and no new variable is needed.
  m.add(le);
  EXPECT_EQ(le->getBooleanVar(), m.getOneIntConst());
  ZovKSRConstraintI* neq = ZovKSRNeqCst(y, 7);
  // Adding the opposite, y == 7, makes "y != 7" false, so its truth is the constant zero.
  m.add(neq->getOpposite());
  EXPECT_EQ(neq->getBooleanVar(), m.getNullIntConst());
}

TEST(ReificationTest, BoundLinksBothWays) {
  for (int way = 0; way < 2; ++way) {
    ZovManagerI m;
    m.leaveEditMode();
    ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 10).getImpl();
    // Nothing is added to the manager; asking for the truth variable is enough to set up the link
    // in both directions.
    ZovKSRIntVarI* b = ZovKSRGeCst(x, 5)->getBooleanVar();
    EXPECT_FALSE(b->isFixed());
    if (way == 0) {
      // b = 0 means x < 5, so the upper bound falls to 4 and the lower bound stays at 0. In the
      // other direction, x = 7 satisfies x >= 5 and raises b to 1.
      b->setValue(0);
      EXPECT_EQ(x->getMin(), 0);
      EXPECT_EQ(x->getMax(), 4);
    } else {
      x->setValue(7);
      EXPECT_EQ(b->getMin(), 1);
    }
  }
}

TEST(ReificationTest, EqualityWithAConstantListensWhereItCanChange) {
  ZovManagerI m;
  m.leaveEditMode();
  // 3 lies strictly inside the domain, so removing it leaves the bounds at 1 and 5. The truth
  // variable must notice the lost value itself, not a change of bounds.
  std::int64_t odd[] = {1, 3, 5};
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, ZovIntValues{odd, 3}).getImpl();
  ZovKSRIntVarI* b = ZovKSREqCst(x, 3)->getBooleanVar();
  EXPECT_FALSE(b->isFixed());
  x->removeValue(3);
  EXPECT_EQ(b->getMax(), 0);

  // Here 3 is the lower bound, so its removal shows up as the minimum moving to 4, and the truth
  // must drop to 0 by that way as well.
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, 3, 9).getImpl();
  ZovKSRIntVarI* c = ZovKSREqCst(y, 3)->getBooleanVar();
  y->removeValue(3);
  EXPECT_EQ(y->getMin(), 4);
  EXPECT_EQ(c->getMax(), 0);
}

TEST(ReificationTest, EqualityOfVariablesKeepsASupport) {
  ZovManagerI m;
  m.leaveEditMode();
  std::int64_t a[] = {1, 2}, c[] = {3, 4};
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, ZovIntValues{a, 2}).getImpl();
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, ZovIntValues{c, 2}).getImpl();
  // {1, 2} and {3, 4} share no value, so the equality folds when it is made. The pointer
  // comparison requires the manager's own false constraint, which is the opposite of the true one.
  EXPECT_EQ(ZovKSREq(x, y), m.getTrueConstraint()->getOpposite());

  // 5 is the only common value. Once it leaves w, the ranges 1..7 and 2..8 still overlap, so b can
  // become 0 only if the values are compared and not just the bounds.
  std::int64_t d[] = {1, 5, 7}, e[] = {2, 5, 8};
  ZovKSRIntVarI* u = ZovKSRIntVar(&m, ZovIntValues{d, 3}).getImpl();
  ZovKSRIntVarI* w = ZovKSRIntVar(&m, ZovIntValues{e, 3}).getImpl();
  ZovKSRIntVarI* b = ZovKSREq(u, w)->getBooleanVar();
  EXPECT_FALSE(b->isFixed());
  w->removeValue(5);
  EXPECT_EQ(b->getMax(), 0);
}

TEST(ReificationTest, EditModeCollectsBoundsIntoBatches) {
  ZovManagerI m;
  // The batches are built only during edit mode, so the test stops here if a new manager does not
  // start in it.
  ASSERT_TRUE(m.isInEditMode());
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 10).getImpl();
  ZovKSRIntVarI* b1 = ZovKSRGeCst(x, 5)->getBooleanVar();
  ZovKSRIntVarI* b2 = ZovKSRLeCst(x, 2)->getBooleanVar();
  ZovKSRIntVarI* b3 = ZovKSRRange(x, 3, 4)->getBooleanVar();
  EXPECT_NE(m.getRegistryPointer(1), nullptr);
  EXPECT_NE(m.getRegistryPointer(2), nullptr);
  EXPECT_NE(m.getRegistryPointer(3), nullptr);
  // The cast is unchecked and relies on slot 1 holding the batch of >= bounds. A single such bound
  // was requested, hence a count of 1.
  EXPECT_EQ(static_cast<ZovGeCstBoolVarConstraintI*>(m.getRegistryPointer(1))->getCount(), 1);
  m.add(ZovKSRLeCst(x, 4));
  // Expectations come after this call, when the posted x <= 4 has been applied. It rules out x >=
  // 5, so b1 is 0, while x <= 2 and 3 <= x <= 4 are both still possible.
  m.leaveEditMode();
  EXPECT_EQ(b1->getMax(), 0);
  EXPECT_FALSE(b2->isFixed());
  EXPECT_FALSE(b3->isFixed());
  auto step = [](ZovManagerI* mm, void* data) -> ZovKSRGoalI* {
    auto** v = static_cast<ZovKSRIntVarI**>(data);
    // Refuting x <= 2 lifts x to at least 3. Together with x <= 4 this leaves [3, 4], exactly the
    // range behind b3, which must turn to 1 in the same step.
    v[1]->setValue(0);
    EXPECT_EQ(v[0]->getMin(), 3);
    EXPECT_EQ(v[2]->getMin(), 1);
    return ZovGoalTrue(mm);
  };
  // The order matters, as the goal reads x, b2 and b3 by index 0, 1 and 2.
  ZovKSRIntVarI* vars[] = {x, b2, b3};
  EXPECT_EQ(countSolutions(m, makeGoal(&m, step, vars)), 1);
}

TEST(ReificationTest, ConstraintWithoutOppositeIsReported) {
  ZovManagerI m;
  m.leaveEditMode();
  ThrowingReporter reporter;
  m.setErrorReporter(&reporter);
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 3).getImpl();
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, 0, 3).getImpl();
  // Obtaining the truth variable works without an opposite. The opposite is needed only when the
  // variable becomes 0, so the report is expected at setValue(0), which is the call inside the try
  // block.
  ZovKSRIntVarI* b = ZovKSREqOrEscape(x, y, 0)->getBooleanVar();
  try {
    b->setValue(0);
    // Reached only if setValue returned normally, that is, if nothing was reported.
    FAIL() << "the missing opposite is reported";
  } catch (const ReportedError& e) {
    EXPECT_EQ(e.code, 40);
  }
}

}  // namespace

namespace {

// The equal-to-one constraint ties a 0-1 variable to its expression itself: b == min(x, y) for the
// constraint, b == 1 - min(x, y) for its opposite, against enumeration in and outside edit mode.
TEST(ReificationTest, EqOneTiesTheVariableToItsExpression) {
  for (bool opposite : {false, true}) {
    for (bool editMode : {false, true}) {
      SCOPED_TRACE(std::string(opposite ? "opposite" : "constraint") + (editMode ? " (edit mode)" : ""));
      brute::Family f{"eq one",
                      3,
                      0,
                      1,
                      [opposite](ZovManagerI& m, const Vars& v, const Instance&) {
                        ZovKSRConstraintI* c = m.make<ZovEqOneI>(ZovKSRMin(v[0], v[1]));
                        if (opposite) c = c->getOpposite();
                        // reifyWith ties the constraint to the given variable v[2] instead of
                        // creating a new one. The link is in place after this call, so the
                        // returned list of constraints to post is empty.
                        c->reifyWith(v[2]);
                        return Cs{};
                      },
                      [opposite](const Assignment& a, const Instance&) {
                        // With 0-1 operands the minimum is 1 exactly when both are 1, so it
                        // doubles as the truth of "equals one". For (1, 0) it is 0: b must be 0
                        // for the constraint and 1 for its opposite.
                        std::int64_t truth = std::min(a[0], a[1]);
                        return a[2] == (opposite ? 1 - truth : truth);
                      },
                      Level::None,
                      {}};
      brute::check(f, 60, 57, editMode);
    }
  }
}

// The truth of e == a and e != a on a computed expression follows the operands' changes alone: b is
// decided once the expression's bounds exclude a or are both a, and left open otherwise.
TEST(ReificationTest, TruthOfAnExpressionAgainstAConstantFollowsTheOperands) {
  struct Case {
    bool equal;                   // e == 1, else e != 1, with e = |x - y|, x and y in [0, 4]
    std::int64_t x0, x1, y0, y1;  // the ranges the operands are narrowed to
    std::int64_t truth;           // b's value, -1 when open
  };
  // In the first row |1 - 2| = 1 settles the equality as true. In the third, x in [3, 4] and y = 0
  // put e in [3, 4], which excludes 1, so it is false although x is not fixed. In the fourth, e
  // can be 0 or 1, so b stays open.
  const Case cases[] = {
      {true, 1, 1, 2, 2, 1},  {true, 1, 1, 1, 1, 0},  {true, 3, 4, 0, 0, 0},  {true, 0, 1, 0, 1, -1},
      {false, 1, 1, 2, 2, 0}, {false, 1, 1, 1, 1, 1}, {false, 3, 4, 0, 0, 1}, {false, 0, 1, 0, 1, -1},
      {true, 2, 2, 3, 3, 1},  {false, 4, 4, 3, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.equal ? "==" : "!=") << " x in [" << c.x0 << ", " << c.x1 << "], y in ["
                                      << c.y0 << ", " << c.y1 << "]");
    ZovManagerI m;
    m.leaveEditMode();
    ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 4).getImpl();
    ZovKSRIntVarI* y = ZovKSRIntVar(&m, 0, 4).getImpl();
    ZovKSRIntExpI* e = ZovKSRIntExp::abs(ZovKSRIntExp::minus(x, y));
    ZovKSRConstraintI* k = c.equal ? ZovKSRCstExpressionEq(e, 1) : ZovKSRCstExpressionNEq(e, 1);
    // The truth variable is made while x and y still have their full ranges. e then spans [0, 4]
    // and may or may not be 1, so b must start open, and its later value can come only from the
    // narrowing below.
    ZovKSRIntVarI* b = k->getBooleanVar();
    ASSERT_FALSE(b->isFixed());
    x->setRange(c.x0, c.x1);
    y->setRange(c.y0, c.y1);
    // The value is read only when b is fixed. -1 can stand for an open variable because a truth
    // value is 0 or 1.
    EXPECT_EQ(b->isFixed() ? b->getValue() : -1, c.truth);
  }
}

}  // namespace
