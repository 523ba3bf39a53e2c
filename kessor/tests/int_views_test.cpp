/*
 * Checks views y + c and c - y over an integer variable, where an update made on one side must
 * show up, translated, on the other. Domains are read back through value iteration and compared as
 * plain lists, on the view and on y. Further tests cover bound arithmetic near the integer limits,
 * the view class the makers choose, demons and deltas seen through a view, and narrowing by a set.
 * Tests that create variables leave edit mode first.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "test_support.h"

namespace {

using Values = std::vector<std::int64_t>;

// Relies on getNextValue returning its argument at the largest value, which ends the loop. Holes
// are skipped, and the domain must not be empty.
Values domainOf(const ZovKSRIntVarI* x) {
  Values values;
  for (std::int64_t v = x->getMin();;) {
    values.push_back(v);
    std::int64_t n = x->getNextValue(v);
    if (n == v) break;
    v = n;
  }
  return values;
}

struct Counter : ZovKSRDemonI {
  explicit Counter(ZovManagerI* m) : ZovKSRDemonI(m) {}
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
         // Subtraction reverses order: 4 maps to y = 5 and 5 to y = 4, so y ends with the same two
         // values.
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
    // Kind 2 carries c = 0, so -y is built as 0 - y by the same maker as kind 1.
    ZovKSRIntVarI* v = c.kind == 0 ? ZovMakeShiftedVar(y, c.c) : ZovMakeSubtractedVar(y, c.c);
    c.op(v);
    EXPECT_EQ(domainOf(v), c.viewAfter);
    EXPECT_EQ(domainOf(y), c.yAfter);
  }
}

// The translated bound clamps instead of overflowing. With offset -5, an upper bound of ZovIntMax
// - 2 would become ZovIntMax + 3 on the viewed variable, so the result stays at ZovIntMax.
TEST(IntViewsTest, SaturatedBounds) {
  EXPECT_EQ(ZovViewLower(-ZovIntMax, 5), -ZovIntMax);
  EXPECT_EQ(ZovViewUpper(ZovIntMax - 2, -5), ZovIntMax);
  EXPECT_EQ(ZovViewUpperFromLower(INT64_MIN + 1, 3), ZovIntMax);
  EXPECT_EQ(ZovViewLowerFromUpper(INT64_MAX, 3), -ZovIntMax);
}

TEST(IntViewsTest, MakersFold) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* y = m.make<ZovDomainIntVarI>(&m, 0, 10);
  // Built directly, bypassing the maker, so the next call meets a plain subtraction: 10 - (7 - y)
  // folds to y + 3.
  ZovKSRIntVarI* plainSub = m.make<ZovIntSubVarI>(y, 7, nullptr);
  ZovKSRIntVarI* folded = ZovMakeSubtractedVar(plainSub, 10);
  EXPECT_EQ(folded->getTypeInfo(), ZovTypeIndexOf<ZovIntAddDomainVarI>());
  EXPECT_EQ(domainOf(folded), domainOf(ZovMakeShiftedVar(y, 3)));
  // The maker's own view of y is not folded: subtracting it from 10 gives a ZovIntSubVarI on top.
  ZovKSRIntVarI* domainSub = ZovMakeSubtractedVar(y, 7);
  EXPECT_EQ(ZovMakeSubtractedVar(domainSub, 10)->getTypeInfo(), ZovTypeIndexOf<ZovIntSubVarI>());
  EXPECT_EQ(ZovMakeSubtractedVar(y, 0)->getTypeInfo(), ZovTypeIndexOf<ZovIntOppDomainVarI>());
  EXPECT_NE(ZovMakeShiftedVar(y, 0), y);
  std::ostringstream os;
  y->setName("y");
  os << *ZovMakeShiftedVar(y, 3) << *ZovMakeSubtractedVar(y, 0);
  EXPECT_EQ(os.str(), "(y[0..10] + 3) -(y[0..10]) ");
}

// The demon is attached to opp alone, yet events on y reach it and the sibling views report the
// same changes in their own values.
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
    Values deltas[3], hole[3];
    int runs = 0;
  } rec(&m, {opp, plus, chain});
  opp->whenDomain(&rec);
  EXPECT_TRUE(y->isIdle());
  // Freezing the queue holds the demon back until both updates are in, so it runs once and sees
  // their combined delta.
  m.getQueue()->freeze();
  y->setMin(6);
  y->removeValue(8);
  EXPECT_FALSE(plus->isIdle());
  m.getQueue()->unfreeze();
  EXPECT_EQ(rec.runs, 1);
  // The hole at 8 comes before the values 3, 4 and 5 cut by setMin; the Holes iterator reports
  // only the 8.
  EXPECT_EQ(rec.deltas[0], (Values{-8, -3, -4, -5}));
  EXPECT_EQ(rec.deltas[1], (Values{9, 4, 5, 6}));
  EXPECT_EQ(rec.deltas[2], (Values{-5, 0, -1, -2}));
  EXPECT_EQ(rec.hole[0], (Values{-8}));
  // Indices follow y upwards, so the view's values descend: index 2 is y = 5, read as -5.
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
  // Through v = y + 10, 1 and 2 become -9 and -8, while 40 would need y = 30 and drops out.
  std::int64_t members[] = {1, 2, 40};
  v->setDomain(m.make<ZovKSRIntSetI>(&m, 3, members, true));
  EXPECT_EQ(domainOf(y), (Values{-9, -8}));
  // 100 would need y = 90, which leaves no value, so the call fails by throwing.
  std::int64_t none[] = {100};
  EXPECT_THROW(v->setDomain(m.make<ZovKSRIntSetI>(&m, 1, none, true)), ZovKSRFailException);
}

}  // namespace
