/*
 * Tests views, variables whose values are computed from another variable: y + c, c - y, c · y and
 * y squared, over ranges, value lists and binary variables. An update made on a view is translated
 * into an update of the viewed variable, so the tests change the view and then read the variable
 * underneath. Events and deltas travel the other way, from the changed variable up through the
 * view to the demon. The maker functions may fold nested views or return an existing variable,
 * which is checked through type ids and pointers.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "test_support.h"

namespace {

using Values = std::vector<std::int64_t>;

Values intViewsDomainOf(const ZovKSRIntVarI* x) {
  Values values;
  for (std::int64_t v = x->getMin();;) {
    values.push_back(v);
    std::int64_t n = x->getNextValue(v);
    if (n == v) break;
    v = n;
  }
  return values;
}

struct IntViewsCounter : ZovKSRDemonI {
  explicit IntViewsCounter(ZovManagerI* m) : ZovKSRDemonI(m) {}
  void propagate() override { ++runs; }
  int runs = 0;
};

TEST(IntViewsTest, OffsetAndSubtractionTranslateUpdates) {
  struct Case {
    const char* name;
    std::int64_t kind;  // 0: y + c, 1: c - y, 2: -y
    std::int64_t c;
    void (*op)(ZovKSRIntVarI*);
    Values viewAfter, yAfter;
  };
  const Case cases[] = {
      {"y+3 setMin(5)",
       0,
       3,
       [](ZovKSRIntVarI* v) { v->setMin(5); },
       {5, 6, 7, 8, 9, 10, 11, 12, 13},
       {2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"y+3 removeValue(3)",
       0,
       3,
       [](ZovKSRIntVarI* v) { v->removeValue(3); },
       {4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"7-y setMin(0)",
       1,
       7,
       [](ZovKSRIntVarI* v) { v->setMin(0); },
       {0, 1, 2, 3, 4, 5, 6, 7},
       {0, 1, 2, 3, 4, 5, 6, 7}},
      {"-y setMax(INT64_MAX)",
       2,
       0,
       [](ZovKSRIntVarI* v) { v->setMax(INT64_MAX); },
       {-10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"9-y setDomain{4,5}",
       1,
       9,
       [](ZovKSRIntVarI* v) {
         // Both values are mirrored to 9 - 4 = 5 and 9 - 5 = 4, so y ends with the same pair
         // although the order is reversed.
         std::int64_t a[] = {4, 5};
         v->setDomain(a, 2);
       },
       {4, 5},
       {4, 5}},
      {"-y removeRange(-6,-4)",
       2,
       0,
       [](ZovKSRIntVarI* v) { v->removeRange(-6, -4); },
       {-10, -9, -8, -7, -3, -2, -1, 0},
       {0, 1, 2, 3, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZovManagerI m;
    m.leaveEditMode();
    auto* y = m.make<ZovDomainIntVarI>(&m, 0, 10);
    // Kinds 1 and 2 share a maker, since -y is 0 - y. Subtraction swaps the bounds: 7 - y >= 0
    // becomes y <= 7, and removing -6..-4 from -y removes 4..6 from y. An offset only shifts them:
    // y + 3 >= 5 becomes y >= 2.
    ZovKSRIntVarI* v = c.kind == 0 ? ZovMakeShiftedVar(y, c.c) : ZovMakeSubtractedVar(y, c.c);
    c.op(v);
    EXPECT_EQ(intViewsDomainOf(v), c.viewAfter);
    EXPECT_EQ(intViewsDomainOf(y), c.yAfter);
  }
}

TEST(IntViewsTest, SaturatedBounds) {
  // The first two helpers subtract the offset from a bound: (ZovIntMax - 2) - (-5) would pass
  // ZovIntMax and is clamped to it. The other two subtract the bound from the constant, which
  // turns a lower bound into an upper one and the reverse.
  EXPECT_EQ(ZovViewLower(-ZovIntMax, 5), -ZovIntMax);
  EXPECT_EQ(ZovViewUpper(ZovIntMax - 2, -5), ZovIntMax);
  EXPECT_EQ(ZovViewUpperFromLower(INT64_MIN + 1, 3), ZovIntMax);
  EXPECT_EQ(ZovViewLowerFromUpper(INT64_MAX, 3), -ZovIntMax);
}

TEST(IntViewsTest, MakersFold) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* y = m.make<ZovDomainIntVarI>(&m, 0, 10);
  // Constructed directly, 7 - y can be folded: 10 - (7 - y) becomes the single view y + 3. The
  // maker's own view of y, domainSub, is not folded, and subtracting it from 10 gives a
  // ZovIntSubVarI on top.
  ZovKSRIntVarI* plainSub = m.make<ZovIntSubVarI>(y, 7, nullptr);
  ZovKSRIntVarI* folded = ZovMakeSubtractedVar(plainSub, 10);
  EXPECT_EQ(folded->getTypeInfo(), ZovTypeIndexOf<ZovIntAddDomainVarI>());
  EXPECT_EQ(intViewsDomainOf(folded), intViewsDomainOf(ZovMakeShiftedVar(y, 3)));
  ZovKSRIntVarI* domainSub = ZovMakeSubtractedVar(y, 7);
  EXPECT_EQ(ZovMakeSubtractedVar(domainSub, 10)->getTypeInfo(), ZovTypeIndexOf<ZovIntSubVarI>());
  EXPECT_EQ(ZovMakeSubtractedVar(y, 0)->getTypeInfo(), ZovTypeIndexOf<ZovIntOppDomainVarI>());
  // An offset of 0 still yields a new view object, whereas scaling by 1 returns the variable
  // itself.
  EXPECT_NE(ZovMakeShiftedVar(y, 0), y);
  std::ostringstream os;
  y->setName("y");
  os << *ZovMakeShiftedVar(y, 3) << *ZovMakeSubtractedVar(y, 0);
  EXPECT_EQ(os.str(), "(y[0..10] + 3) -(y[0..10]) ");
}

TEST(IntViewsTest, EventsAndDeltasGoThroughTheViewedVariable) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* y = m.make<ZovDomainIntVarI>(&m, 3, 10);
  ZovKSRIntVarI* opp = ZovMakeSubtractedVar(y, 0);
  ZovKSRIntVarI* plus = ZovMakeShiftedVar(y, 1);
  ZovKSRIntVarI* chain = ZovMakeShiftedVar(ZovMakeSubtractedVar(plus, 0), 4);  // 4 - (y + 1)
  struct Recorder : ZovKSRDemonI {
    Recorder(ZovManagerI* m, std::vector<ZovKSRIntVarI*> vs) : ZovKSRDemonI(m), vs(vs) {}
    void propagate() override {
      ++runs;
      for (std::size_t i = 0; i < vs.size(); ++i) {
        ZovKSRIntVarDeltaIterator it(vs[i]);
        ZovKSRIntVarDeltaIterator holes(vs[i], ZovKSRIntVarDeltaIterator::Holes);
        std::int64_t v;
        while (it.next(v)) deltas[i].push_back(v);
        while (holes.next(v)) hole[i].push_back(v);
      }
    }
    std::vector<ZovKSRIntVarI*> vs;
    // One slot per view in vs, so at most three views may be passed. The lists are not cleared and
    // would grow with further runs.
    Values deltas[3], hole[3];
    int runs = 0;
  } rec(&m, {opp, plus, chain});
  // The demon is attached to one view only but reads the deltas of all three, since they share y.
  // y loses 8, 3, 4, 5 in that order, and each view maps the values without sorting them: -y gives
  // -8, -3, -4, -5, and 4 - (y + 1) gives -5, 0, -1, -2.
  opp->whenDomain(&rec);
  EXPECT_TRUE(y->isIdle());
  m.getQueue()->freeze();
  y->setMin(6);
  y->removeValue(8);
  EXPECT_FALSE(plus->isIdle());
  m.getQueue()->unfreeze();
  EXPECT_EQ(rec.runs, 1);
  EXPECT_EQ(rec.deltas[0], (Values{-8, -3, -4, -5}));
  EXPECT_EQ(rec.deltas[1], (Values{9, 4, 5, 6}));
  EXPECT_EQ(rec.deltas[2], (Values{-5, 0, -1, -2}));
  EXPECT_EQ(rec.hole[0], (Values{-8}));
  // Index positions follow the ascending order of the viewed variable 3..7, so the view's values
  // descend from -3 at index 0 to -7 at index 4.
  ZovDomainIndexerI* idx = ZovMakeSubtractedVar(m.make<ZovDomainIntVarI>(&m, 3, 7), 0)->makeIndexer();
  EXPECT_EQ(idx->getSize(), 5);
  EXPECT_EQ(idx->getValue(0), -3);
  EXPECT_EQ(idx->getValue(4), -7);
  EXPECT_EQ(idx->getIndex(-5), 2);
}

TEST(IntViewsTest, SetDomainWithASet) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* y = m.make<ZovDomainIntVarI>(&m, -20, 20);
  ZovKSRIntVarI* v = ZovMakeShiftedVar(y, 10);
  std::int64_t members[] = {1, 2, 40};
  // Through y + 10 the members 1, 2 and 40 ask for y in {-9, -8, 30}, and 30 lies outside -20..20.
  // The later set {100} asks for 90, leaves nothing and fails.
  v->setDomain(m.make<ZovKSRIntSetI>(&m, 3, members, true));
  EXPECT_EQ(intViewsDomainOf(y), (Values{-9, -8}));
  std::int64_t none[] = {100};
  EXPECT_THROW(v->setDomain(m.make<ZovKSRIntSetI>(&m, 1, none, true)), ZovKSRFailException);
}

// Each case builds a fresh view, applies one operation and checks the viewed variable (or failure).
TEST(IntViewsTest, MultipleAndSquareViews) {
  struct Case {
    const char* name;
    int view;  // 0: 3·y, 1: y·y, 2: 5·b, 3: 1 - b
    void (*op)(ZovKSRIntVarI*);
    Values xAfter;  // empty: fails
  };
  const Values y010 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Bounds between products are rounded inward: 3y >= 7 gives y >= 3, 3y <= 7 gives y <= 2, and y
  // squared >= 10 gives y >= 4. Requiring a value that is no product fails, while removing one
  // changes nothing. Removing the squares 5..30 drops 3, 4 and 5, whose squares are 9, 16 and 25.
  const Case cases[] = {
      {"3y setMin(7)", 0, [](ZovKSRIntVarI* v) { v->setMin(7); }, {3, 4, 5, 6, 7, 8, 9, 10}},
      {"3y setMax(7)", 0, [](ZovKSRIntVarI* v) { v->setMax(7); }, {0, 1, 2}},
      {"3y setValue(7)", 0, [](ZovKSRIntVarI* v) { v->setValue(7); }, {}},
      {"3y removeValue(7)", 0, [](ZovKSRIntVarI* v) { v->removeValue(7); }, y010},
      {"3y setRange(-inf,8)", 0, [](ZovKSRIntVarI* v) { v->setRange(-INT64_MAX, 8); }, {0, 1, 2}},
      {"yy setMin(10)", 1, [](ZovKSRIntVarI* v) { v->setMin(10); }, {4, 5, 6, 7, 8, 9, 10}},
      {"yy setMax(10)", 1, [](ZovKSRIntVarI* v) { v->setMax(10); }, {0, 1, 2, 3}},
      {"yy setMax(-1)", 1, [](ZovKSRIntVarI* v) { v->setMax(-1); }, {}},
      {"yy setMin(101)", 1, [](ZovKSRIntVarI* v) { v->setMin(101); }, {}},
      {"yy removeValue(50)", 1, [](ZovKSRIntVarI* v) { v->removeValue(50); }, y010},
      {"yy removeRange(5,30)", 1, [](ZovKSRIntVarI* v) { v->removeRange(5, 30); }, {0, 1, 2, 6, 7, 8, 9, 10}},
      // Bounds near the top of the 64-bit range, whose rounded root squared leaves it.
      {"yy setMax(2^63-1)", 1, [](ZovKSRIntVarI* v) { v->setMax(INT64_MAX); }, y010},
      {"yy setMin(2^63-1)", 1, [](ZovKSRIntVarI* v) { v->setMin(INT64_MAX); }, {}},
      {"yy setValue(2^63-1)", 1, [](ZovKSRIntVarI* v) { v->setValue(INT64_MAX); }, {}},
      {"yy removeValue(2^63-1)", 1, [](ZovKSRIntVarI* v) { v->removeValue(INT64_MAX); }, y010},
      {"yy setRange(-inf,2^63-1)", 1, [](ZovKSRIntVarI* v) { v->setRange(-INT64_MAX, INT64_MAX); }, y010},
      {"5b setMin(3)", 2, [](ZovKSRIntVarI* v) { v->setMin(3); }, {1}},
      {"5b setMax(3)", 2, [](ZovKSRIntVarI* v) { v->setMax(3); }, {0}},
      {"5b setValue(3)", 2, [](ZovKSRIntVarI* v) { v->setValue(3); }, {}},
      {"5b removeValue(3)", 2, [](ZovKSRIntVarI* v) { v->removeValue(3); }, {0, 1}},
      {"5b removeRange(1,9)", 2, [](ZovKSRIntVarI* v) { v->removeRange(1, 9); }, {0}},
      {"5b removeRange(6,9)", 2, [](ZovKSRIntVarI* v) { v->removeRange(6, 9); }, {0, 1}},
      {"5b removeRange(0,5)", 2, [](ZovKSRIntVarI* v) { v->removeRange(0, 5); }, {}},
      {"5b setDomain{0,7}",
       2,
       [](ZovKSRIntVarI* v) {
         std::int64_t a[] = {0, 7};
         v->setDomain(a, 2);
       },
       {0}},
      {"5b setDomain{7}",
       2,
       [](ZovKSRIntVarI* v) {
         std::int64_t a[] = {7};
         v->setDomain(a, 1);
       },
       {}},
      {"1-b setMin(1)", 3, [](ZovKSRIntVarI* v) { v->setMin(1); }, {0}},
      {"1-b setMax(0)", 3, [](ZovKSRIntVarI* v) { v->setMax(0); }, {1}},
      {"1-b setRange(2,5)", 3, [](ZovKSRIntVarI* v) { v->setRange(2, 5); }, {}},
      {"1-b setMax(-1)", 3, [](ZovKSRIntVarI* v) { v->setMax(-1); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZovManagerI m;
    m.leaveEditMode();
    ZovKSRIntVarI* x =
        c.view < 2 ? static_cast<ZovKSRIntVarI*>(m.make<ZovDomainIntVarI>(&m, 0, 10)) : m.make<ZovBinaryVarI>(&m);
    ZovKSRIntVarI* v = c.view == 0   ? ZovMakeScaledVar(x, 3)
                       : c.view == 1 ? ZovMakePosSquareVar(x)
                       : c.view == 2 ? ZovMakeScaledVar(x, 5)
                                     : ZovMakeSubtractedVar(x, 1);
    bool failed = false;
    try {
      c.op(v);
    } catch (ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.xAfter.empty());
    if (!failed) {
      EXPECT_EQ(intViewsDomainOf(x), c.xAfter);
    }
  }
}

TEST(IntViewsTest, MultipleAndSquareQueries) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* y = m.make<ZovDomainIntVarI>(&m, 0, 10);
  ZovKSRIntVarI* t = ZovMakeScaledVar(y, 3);
  EXPECT_TRUE(t->isInDomain(6));
  // The argument need not be a member: from 7 the neighbours among the multiples of 3 are 9 and 6.
  EXPECT_EQ(t->getNextValue(7), 9);
  EXPECT_EQ(t->getPreviousValue(7), 6);
  ZovKSRIntVarI* sq = ZovMakePosSquareVar(y);
  EXPECT_TRUE(sq->isInDomain(49));
  EXPECT_FALSE(sq->isInDomain(50));
  EXPECT_FALSE(sq->isInterval());
  auto* big = m.make<ZovDomainIntVarI>(&m, 0, 94906265);
  EXPECT_EQ(ZovMakePosSquareVar(big)->getMax(), 9007199136250225LL);
  EXPECT_EQ(ZovMakeScaledVar(y, 1), y);
  EXPECT_EQ(ZovMakeScaledVar(y, 0), m.getNullIntConst());
  EXPECT_EQ(ZovMakeScaledVar(y, 4)->makeIndexer()->getIndex(8), 2);
  auto* b = m.make<ZovBinaryVarI>(&m);
  ZovKSRIntVarI* nb = ZovMakeSubtractedVar(b, 1);
  EXPECT_EQ(ZovMakeSubtractedVar(nb, 1), b);
  ZovDomainIndexerI* idx = nb->makeIndexer();
  // The indexer of 1 - b keeps the order of b, so index 0 stands for b = 0 and holds the value 1.
  EXPECT_EQ(idx->getValue(0), 1);
  EXPECT_EQ(idx->getIndex(0), 1);
  EXPECT_EQ(idx->getSize(), 2);
  ZovKSRIntVarI* fb = ZovMakeScaledVar(b, 5);
  EXPECT_EQ(fb->getNextValue(2), 5);
  EXPECT_EQ(fb->makeIndexer()->getIndex(5), 1);
  // Fixing b to 0 removes 1 from it, which each view reports in its own terms: 5 · 1 = 5 for fb
  // and 1 - 1 = 0 for nb.
  b->setValue(0);
  EXPECT_EQ(fb->getMax(), 0);
  EXPECT_TRUE(nb->isInDelta(0));
  unsigned char memory[256];
  std::int64_t v = -1;
  // The iterator is built in the caller's buffer, which the next call uses again, so the first
  // iterator must be finished with by then.
  EXPECT_TRUE(fb->makeDeltaIterator(memory)->next(v));
  EXPECT_EQ(v, 5);
  EXPECT_TRUE(nb->makeDeltaIterator(memory)->next(v));
  EXPECT_EQ(v, 0);
}

// The multiple view over a sparse domain keeps the values whose products are members.
TEST(IntViewsTest, MultipleViewSetDomain) {
  ZovManagerI m;
  m.leaveEditMode();
  std::int64_t yv[] = {0, 2, 5};
  for (auto [members, expected] : std::vector<std::pair<Values, Values>>{{{1, 6, 7, 15, 40}, {2, 5}}, {{1, 7}, {}}}) {
    auto* y = m.make<ZovDomainIntVarI>(&m, ZovIntValues{yv, 3});
    // With y in {0, 2, 5} the view holds {0, 6, 15}. The first set contains 6 and 15, which keeps
    // 2 and 5; the second contains none of them and fails.
    ZovKSRIntVarI* t = ZovMakeScaledVar(y, 3);
    auto* set = m.make<ZovKSRIntSetI>(&m, static_cast<std::int64_t>(members.size()), members.data(), true);
    if (expected.empty()) {
      EXPECT_THROW(t->setDomain(set), ZovKSRFailException);
    } else {
      t->setDomain(set);
      EXPECT_EQ(intViewsDomainOf(y), expected);
    }
  }
}

// A long chain of views takes its iterators' memory from the manager when the inline block is full.
TEST(IntViewsTest, DeepChainsIterate) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* y = m.make<ZovDomainIntVarI>(&m, 0, 10);
  ZovKSRIntVarI* v = ZovMakeShiftedVar(y, 0);
  // Each of the 40 passes adds 1, and scaling by 1 on odd passes does not change the values, so v
  // equals y + 40. Raising the minimum of y to 2 removes 0 and 1, which arrive as 40 and 41.
  for (int i = 0; i < 40; ++i) v = ZovMakeShiftedVar(i % 2 ? ZovMakeScaledVar(v, 1) : v, 1);
  struct Rec : ZovKSRDemonI {
    Rec(ZovManagerI* m, ZovKSRIntVarI* v) : ZovKSRDemonI(m), v(v) {}
    void propagate() override {
      ZovKSRIntVarDeltaIterator it(v);
      std::int64_t x;
      while (it.next(x)) got.push_back(x);
    }
    ZovKSRIntVarI* v;
    Values got;
  } rec(&m, v);
  v->whenRange(&rec);
  y->setMin(2);
  EXPECT_EQ(rec.got, (Values{40, 41}));
}

}  // namespace
