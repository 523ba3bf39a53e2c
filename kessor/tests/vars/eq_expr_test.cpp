/*
 * Checks equality with a constant, both as a 0-1 expression and as a constraint, and the variable
 * that stands for a computed expression. Information must flow both ways: narrowing x decides the
 * truth value or moves the linked variable, and narrowing either of those changes x. ShiftExpr
 * supplies the computed expression by passing reads and narrowings on to its variable, so results
 * can be read from x. Most tests leave edit mode before making changes, and contradictions then
 * surface as ZovKSRFailException; the last test creates its links in edit mode instead.
 */
#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

namespace {

struct Counter : ZovKSRDemonI {
  explicit Counter(ZovManagerI* m) : ZovKSRDemonI(m) {}
  void propagate() override { ++runs; }
  // A plain member that the trail does not restore, so the count keeps growing across
  // backtracking.
  int runs = 0;
};

TEST(EqExprTest, DemonsRunOnceWhenDecided) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* x = m.make<ZovDomainIntVarI>(&m, 0, 10);
  ZovKSREqConstraintExpr* b = ZovMakeEqualityExpr(x, 4);
  Counter c(&m);
  b->whenValue(&c);
  EXPECT_FALSE(b->isFixed());
  EXPECT_EQ(b->getMin(), 0);
  EXPECT_EQ(b->getMax(), 1);
  struct State {
    ZovDomainIntVarI* x;
    ZovKSREqConstraintExpr* b;
    Counter* c;
    // The goals log here in order. The first branch gives 1, 1, 0: one run on losing 4, none on
    // losing 7, and the value 0. The second gives 0, 2, 1, 0: undecided again, a second run, the
    // value 1, and 0 as the value lost.
    std::vector<int> runs;
  } st{x, b, &c, {}};
  auto removeFour = [](ZovManagerI* mm, void* d) -> ZovKSRGoalI* {
    auto* s = static_cast<State*>(d);
    s->x->removeValue(4);
    s->runs.push_back(s->c->runs);
    s->x->removeValue(7);
    s->runs.push_back(s->c->runs);
    s->runs.push_back(static_cast<int>(s->b->getValue()));
    // Failing ends this branch, so both removals are undone and the search moves on to fixFour
    // with 4 back in the domain.
    mm->fail();
  };
  auto fixFour = [](ZovManagerI*, void* d) -> ZovKSRGoalI* {
    auto* s = static_cast<State*>(d);
    s->runs.push_back(s->b->isFixed() ? 1 : 0);
    s->x->setValue(4);
    s->runs.push_back(s->c->runs);
    s->runs.push_back(static_cast<int>(s->b->getValue()));
    // The caller provides the memory for the iterator. As v starts at -1, a delta without values
    // would be logged as -1 and not as 0.
    unsigned char memory[64];
    std::int64_t v = -1;
    s->b->makeDeltaIterator(memory)->next(v);
    s->runs.push_back(static_cast<int>(v));
    return nullptr;
  };
  m.enterEditMode();
  EXPECT_TRUE(m.solve(ZovOrWithLabel(makeGoal(&m, removeFour, &st), makeGoal(&m, fixFour, &st), nullptr), false));
  EXPECT_EQ(st.runs, (std::vector<int>{1, 1, 0, 0, 2, 1, 0}));
}

TEST(EqExprTest, UpdatesOfTheTruthValue) {
  struct Case {
    const char* name;
    void (*op)(ZovKSREqConstraintExpr*);
    int outcome;  // -1 fails, 0: 4 removed from x, 1: x fixed to 4, 2: nothing
  };
  // The truth value ranges over 0 and 1, and an update that leaves neither fails. Removing 1..3
  // leaves 0, so x loses 4; removing 0..3 leaves nothing; removing -5..-1 touches neither value.
  const Case cases[] = {
      {"setValue(1)", [](ZovKSREqConstraintExpr* b) { b->setValue(1); }, 1},
      {"setValue(0)", [](ZovKSREqConstraintExpr* b) { b->setValue(0); }, 0},
      {"setValue(2)", [](ZovKSREqConstraintExpr* b) { b->setValue(2); }, -1},
      {"removeRange(-5,-1)", [](ZovKSREqConstraintExpr* b) { b->removeRange(-5, -1); }, 2},
      {"removeRange(0,3)", [](ZovKSREqConstraintExpr* b) { b->removeRange(0, 3); }, -1},
      {"removeRange(1,3)", [](ZovKSREqConstraintExpr* b) { b->removeRange(1, 3); }, 0},
      {"setDomain{1}",
       [](ZovKSREqConstraintExpr* b) {
         std::int64_t v[] = {1};
         b->setDomain(v, 1);
       },
       1},
      {"setDomain{0}",
       [](ZovKSREqConstraintExpr* b) {
         std::int64_t v[] = {0};
         b->setDomain(v, 1);
       },
       0},
      {"setDomain{4}",
       [](ZovKSREqConstraintExpr* b) {
         std::int64_t v[] = {4};
         b->setDomain(v, 1);
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own manager, since a narrowing or a failure would carry over to the next
    // one.
    ZovManagerI m;
    m.leaveEditMode();
    auto* x = m.make<ZovDomainIntVarI>(&m, 0, 10);
    ZovKSREqConstraintExpr* b = ZovMakeEqualityExpr(x, 4);
    bool failed = false;
    try {
      c.op(b);
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.outcome == -1);
    if (c.outcome == 0) {
      EXPECT_FALSE(x->isInDomain(4));
    }
    if (c.outcome == 1) {
      EXPECT_EQ(x->getMin(), 4);
    }
    if (c.outcome == 2) {
      // All 11 values of 0..10 are still there.
      EXPECT_EQ(x->getSize(), 11);
    }
  }
}

TEST(EqExprTest, DecidedAtCreation) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* x = m.make<ZovDomainIntVarI>(&m, 0, 10);
  // 20 is outside the domain of x, so the expression is 0 from the start. Narrowing x later
  // decides nothing new and must not wake the demon.
  ZovKSREqConstraintExpr* b = ZovMakeEqualityExpr(x, 20);
  Counter c(&m);
  b->whenDomain(&c);
  x->setMax(5);
  EXPECT_TRUE(b->isFixed());
  EXPECT_EQ(b->getValue(), 0);
  EXPECT_EQ(c.runs, 0);
}

// e = x + 0 as a computed expression over bounds.
class ShiftExpr : public ZovRealIntExpI {
public:
  explicit ShiftExpr(ZovDomainIntVarI* x) : ZovRealIntExpI(x->getManager()), x_(x) {}
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ShiftExpr>(); }
  bool isActive() const override { return true; }
  std::int64_t getMin() const override { return x_->getMin(); }
  std::int64_t getMax() const override { return x_->getMax(); }
  void setRange(std::int64_t a, std::int64_t b) override {
    // Clamps the lower end from below and the upper end from above, so that a request open on one
    // side reaches the variable within the engine's integer limits.
    x_->setRange(a < -ZovIntMax ? -ZovIntMax : a, b > ZovIntMax ? ZovIntMax : b);
  }
  // The bounds are all this expression computes from, so a hole inside the variable's domain needs
  // no wake-up.
  void whenEvent(ZovKSRDemonI* d) override { x_->whenRange(d); }

private:
  ZovDomainIntVarI* x_;
};

TEST(EqExprTest, ConstantComparisonsOnComputedExpressions) {
  struct Case {
    std::int64_t lo, hi;
    bool equal;
    std::int64_t c;
    std::int64_t min, max;  // min > max: fails
    bool isFalse;
  };
  // Where the constraint fails, the expected bounds are 1 and 0. Excluding 6 from 5..8 leaves both
  // bounds alone because it is an inner value, while excluding 5 moves the minimum to 6.
  const Case cases[] = {
      {3, 8, true, 5, 5, 5, false},  {3, 8, true, 9, 1, 0, true},  {5, 8, false, 5, 6, 8, false},
      {5, 8, false, 6, 5, 8, false}, {5, 5, false, 5, 1, 0, true}, {5, 6, false, 5, 6, 6, false},
  };
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    auto* x = m.make<ZovDomainIntVarI>(&m, c.lo, c.hi);
    auto* e = m.make<ShiftExpr>(x);
    ZovKSRConstraintI* k = c.equal ? ZovKSRCstExpressionEq(e, c.c) : ZovKSRCstExpressionNEq(e, c.c);
    // Asked before the constraint is added, so the answer must come from the current bounds alone.
    EXPECT_EQ(k->isFalse(), c.isFalse);
    EXPECT_NE(k->getOpposite(), nullptr);
    bool failed = false;
    try {
      m.add(k);
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.min > c.max);
    if (!failed) {
      EXPECT_EQ(x->getMin(), c.min);
      EXPECT_EQ(x->getMax(), c.max);
    }
  }
}

// A computed expression's variable follows the expression and narrows it back.
TEST(EqExprTest, ExpressionVariableLink) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* x = m.make<ZovDomainIntVarI>(&m, 0, 10);
  auto* e = m.make<ShiftExpr>(x);
  ZovKSRIntVarI* v = e->getIntVar();
  // The variable is made once: a second request must return the same one.
  EXPECT_EQ(e->getIntVar(), v);
  EXPECT_NE(v, x);
  EXPECT_EQ(v->getMin(), 0);
  EXPECT_EQ(v->getMax(), 10);
  v->setMax(7);
  EXPECT_EQ(x->getMax(), 7);
  x->setMin(3);
  EXPECT_EQ(v->getMin(), 3);
  // By now v lies in 3..7, its upper bound set directly and its lower bound received from x, so 9
  // is out of reach.
  EXPECT_THROW(v->setValue(9), ZovKSRFailException);
}

// Links made in edit mode wait in the manager's one shared constraint and work once edit mode ends.
TEST(EqExprTest, LinksMadeInEditModeAreCollected) {
  ZovManagerI m;
  ASSERT_TRUE(m.isInEditMode());
  auto* x = m.make<ZovDomainIntVarI>(&m, 0, 10);
  auto* y = m.make<ZovDomainIntVarI>(&m, 0, 10);
  auto* e = m.make<ShiftExpr>(x);
  auto* f = m.make<ShiftExpr>(y);
  ZovKSRIntVarI* v = e->getIntVar();
  ZovKSRIntVarI* w = f->getIntVar();
  // The shared constraint is found through the manager's registry, and must hold one link for each
  // of the two expressions.
  auto* batch = static_cast<ZovIntVarsConstraintI*>(m.getRegistryPointer(ZovIntVarsConstraintI::Slot));
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->getCount(), 2);
  // From here on the links propagate in both directions: v narrows x, and y raises the minimum of
  // w to 4, which makes 2 impossible.
  m.leaveEditMode();
  v->setMax(7);
  EXPECT_EQ(x->getMax(), 7);
  y->setMin(4);
  EXPECT_EQ(w->getMin(), 4);
  EXPECT_THROW(w->setValue(2), ZovKSRFailException);
}

}  // namespace
