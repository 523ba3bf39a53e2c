/*
 * Checks the solver's maximum and minimum expressions against plain integer arithmetic. The first
 * test walks a table that pairs an expression maker with an oracle function, turns each pair into
 * two brute-force families and lets the harness compare the solver with enumeration. The later
 * tests build a manager by hand, leave edit mode before they create variables, and read bounds,
 * node types or printed text directly. Narrowings that must fail run inside a goal, where
 * countSolutions turns the failure into a count of 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "brute_force.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/arith/min_max.h"

namespace {

using brute::Assignment;
using brute::Family;
using brute::Instance;
using brute::Level;
using brute::Vars;
using Cs = std::vector<ZovKSRConstraintI*>;

// One table row: make builds the solver expression and value computes the same result on plain
// integers. Both are bare function pointers, so the lambdas in the table must not capture
// anything; what they need comes in through the arguments.
struct ExtremeCase {
  const char* name;
  // Number of variables the expression reads. The equality family adds one more variable for the
  // result, found at index operands.
  int operands;
  std::int64_t lo, hi;
  ZovKSRIntExpI* (*make)(ZovManagerI&, const Vars&, const Instance&);
  std::int64_t (*value)(const Assignment&, const Instance&);
};

// Looks at the first n values alone, so a trailing result variable does not take part. n must be
// at least 1, because max_element on an empty range returns its end, which must not be
// dereferenced.
std::int64_t maxOf(const Assignment& a, int n) { return *std::max_element(a.begin(), a.begin() + n); }
std::int64_t minOf(const Assignment& a, int n) { return *std::min_element(a.begin(), a.begin() + n); }

// The rows with a lone c take constants[2], which keeps c apart from constants[0] and
// constants[1], the bounds of the range family. The last row takes constants[0], so there c is
// also the lower bound.
const ExtremeCase extremeCases[] = {
    {"max(x, y)", 2, -3, 3, [](ZovManagerI&, const Vars& v, const Instance&) { return ZovKSRMax(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return maxOf(a, 2); }},
    {"min(x, y)", 2, -3, 3, [](ZovManagerI&, const Vars& v, const Instance&) { return ZovKSRMin(v[0], v[1]); },
     [](const Assignment& a, const Instance&) { return minOf(a, 2); }},
    {"max(x, c)", 1, -3, 3,
     [](ZovManagerI&, const Vars& v, const Instance& i) { return ZovKSRMax(v[0], i.constants[2]); },
     [](const Assignment& a, const Instance& i) { return std::max(a[0], i.constants[2]); }},
    {"min(c, x)", 1, -3, 3,
     [](ZovManagerI&, const Vars& v, const Instance& i) { return ZovKSRMin(i.constants[2], v[0]); },
     [](const Assignment& a, const Instance& i) { return std::min(a[0], i.constants[2]); }},
    {"max of 3", 3, -2, 3,
     [](ZovManagerI& m, const Vars& v, const Instance&) {
       ZovKSRIntExpI* e[] = {v[0], v[1], v[2]};
       return ZovKSRMaxOfArray(&m, 3, e);
     },
     [](const Assignment& a, const Instance&) { return maxOf(a, 3); }},
    {"min of 3", 3, -2, 3,
     [](ZovManagerI& m, const Vars& v, const Instance&) {
       ZovKSRIntExpI* e[] = {v[0], v[1], v[2]};
       return ZovKSRMinOfArray(&m, 3, e);
     },
     [](const Assignment& a, const Instance&) { return minOf(a, 3); }},
    {"max of 3 (0-1)", 3, 0, 1,
     [](ZovManagerI& m, const Vars& v, const Instance&) {
       ZovKSRIntExpI* e[] = {v[0], v[1], v[2]};
       return ZovMakeArrayMax(&m, 3, e);
     },
     [](const Assignment& a, const Instance&) { return maxOf(a, 3); }},
    {"min of 3 (0-1)", 3, 0, 1,
     [](ZovManagerI& m, const Vars& v, const Instance&) {
       ZovKSRIntExpI* e[] = {v[0], v[1], v[2]};
       return ZovMakeArrayMin(&m, 3, e);
     },
     [](const Assignment& a, const Instance&) { return minOf(a, 3); }},
    {"max(x, y) - min(x, c)", 2, -3, 3,
     [](ZovManagerI&, const Vars& v, const Instance& i) {
       // x occurs in both parts, so interval arithmetic is looser than the truth. With c = 0 the
       // bounds give [-3, 3] minus [-3, 0], that is [-3, 6], yet max(x, y) >= x >= min(x, c) keeps
       // the real values in [0, 6].
       return ZovKSRIntExp::minus(ZovKSRMax(v[0], v[1]), ZovKSRMin(v[0], i.constants[0]));
     },
     [](const Assignment& a, const Instance& i) { return maxOf(a, 2) - std::min(a[0], i.constants[0]); }},
};

TEST(MinMaxTest, ExpressionsAgreeWithEnumerationBothWays) {
  for (const ExtremeCase& c : extremeCases) {
    SCOPED_TRACE(c.name);
    // The lambdas below keep this pointer. It refers to the static table, so it stays valid for as
    // long as a family may be used.
    const ExtremeCase* cp = &c;
    // The expression must equal one extra variable, which lets narrowing start from the operands
    // or from the result. For max(x, y), the assignment (-1, 2, 2) holds and (-1, 2, 1) does not.
    Family asEquality{c.name,
                      c.operands + 1,
                      c.lo,
                      c.hi,
                      [cp](ZovManagerI& m, const Vars& v, const Instance& i) {
                        return Cs{ZovKSREq(cp->make(m, v, i), v[static_cast<std::size_t>(cp->operands)])};
                      },
                      [cp](const Assignment& a, const Instance& i) {
                        return cp->value(a, i) == a[static_cast<std::size_t>(cp->operands)];
                      },
                      Level::None,
                      {}};
    brute::check(asEquality, 80, 31337);
    brute::checkEveryWay(asEquality, 8, 31337 + 90001);
    // The expression is confined to a constant interval with no result variable. If constants[0]
    // exceeds constants[1], the oracle rejects all assignments and the expected solution set is
    // empty.
    Family asRange{c.name,
                   c.operands,
                   c.lo,
                   c.hi,
                   [cp](ZovManagerI& m, const Vars& v, const Instance& i) {
                     return Cs{brute::exprRange(cp->make(m, v, i), i.constants[0], i.constants[1])};
                   },
                   [cp](const Assignment& a, const Instance& i) {
                     std::int64_t e = cp->value(a, i);
                     return i.constants[0] <= e && e <= i.constants[1];
                   },
                   Level::None,
                   {}};
    brute::check(asRange, 80, 31338);
    brute::checkEveryWay(asRange, 8, 31338 + 90001);
  }
}

// Long arrays go through the tree of groups; the result still equals the extreme.
TEST(MinMaxTest, LongArraysAgreeWithTheirExtremes) {
  // The generator's sequence is fixed by the standard, and the values are taken with % instead of
  // a library distribution, whose algorithm may differ between implementations. The domains are
  // therefore the same on all platforms.
  std::mt19937_64 rng(5);
  // Sizes 19, 20 and 21 straddle the group size of 20, and 45 needs three groups. 401 is one more
  // than 20 groups of 20 can hold, so the groups themselves outnumber a single group.
  for (int n : {19, 20, 21, 45, 401}) {
    ZovManagerI m;
    m.leaveEditMode();
    std::vector<ZovKSRIntExpI*> e;
    // Each start value is the neutral one for its max or min, so the first operand replaces it. A
    // maximum ranges from the largest lower bound to the largest upper bound, a minimum from the
    // smallest to the smallest: [3, 10] and [7, 8] give [7, 10] for the maximum and [3, 8] for the
    // minimum.
    std::int64_t lo = INT64_MIN, hi = INT64_MIN, loMin = INT64_MAX, hiMin = INT64_MAX;
    for (int i = 0; i < n; ++i) {
      // b is a plus a non-negative amount, so the domain is never empty.
      std::int64_t a = static_cast<std::int64_t>(rng() % 100), b = a + static_cast<std::int64_t>(rng() % 50);
      e.push_back(ZovKSRIntVar(&m, a, b).getImpl());
      lo = std::max(lo, a);
      hi = std::max(hi, b);
      loMin = std::min(loMin, a);
      hiMin = std::min(hiMin, b);
    }
    ZovKSRIntExpI* mx = ZovKSRMaxOfArray(&m, n, e.data());
    ZovKSRIntExpI* mn = ZovKSRMinOfArray(&m, n, e.data());
    EXPECT_EQ(mx->getMin(), lo) << n;
    EXPECT_EQ(mx->getMax(), hi) << n;
    EXPECT_EQ(mn->getMin(), loMin) << n;
    EXPECT_EQ(mn->getMax(), hiMin) << n;
  }
}

TEST(MinMaxTest, GroupsOfTwenty) {
  ZovManagerI m;
  m.leaveEditMode();
  std::vector<ZovKSRIntExpI*> e;
  // 45 operands split into 20, 20 and 5. The last one, [44, 144], has the largest lower and upper
  // bounds, which the top node must report through the groups.
  for (int i = 0; i < 45; ++i) e.push_back(ZovKSRIntVar(&m, i, i + 100).getImpl());
  ZovKSRIntExpI* top = ZovKSRMaxOfArray(&m, 45, e.data());
  // An ASSERT leaves the test on a mismatch, so the cast below is reached only with the right
  // type, and the loop only with three elements to index.
  ASSERT_TRUE(ZovIsA<ZovKSRArrayMax>(top));
  auto* array = static_cast<ZovKSRArrayMax*>(top);
  ASSERT_EQ(array->getCount(), 3);
  for (int i = 0; i < 3; ++i) {
    ZovKSRIntExpI* group = array->getElements()[i];
    // The tree holds the groups' variables; each stands for one array maximum.
    ASSERT_TRUE(ZovIsA<ZovDomainIntVarI>(group));
  }
  EXPECT_EQ(array->getMin(), 44);
  EXPECT_EQ(array->getMax(), 144);
  // One operand past the group size leaves just two parts, and the top node is then ZovKSRMaxI,
  // not an array maximum.
  ZovKSRIntExpI* top21 = ZovKSRMaxOfArray(&m, 21, e.data());
  EXPECT_TRUE(ZovIsA<ZovKSRMaxI>(top21));
}

TEST(MinMaxTest, MakersFoldDominatedOperands) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 3).getImpl();
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, 5, 9).getImpl();
  ZovKSRIntVarI* z = ZovKSRIntVar(&m, 5, 9).getImpl();
  // These comparisons are on pointers: when the domains already decide the result, the maker must
  // hand back the operand itself and build no new node. With x in [0, 3] and y in [5, 9], y is the
  // maximum and x the minimum.
  EXPECT_EQ(ZovKSRMax(x, x), x);
  EXPECT_EQ(ZovKSRMax(x, y), y);
  EXPECT_EQ(ZovKSRMin(x, y), x);
  ZovKSRIntExpI* five = ZovKSRMax(x, 5);
  EXPECT_TRUE(five->isFixed());
  EXPECT_EQ(five->getMin(), 5);
  // Touching bounds are enough to fold: y is never below 5 and never above 9, so neither constant
  // can change the result.
  EXPECT_EQ(ZovKSRMax(y, 5), y);
  EXPECT_EQ(ZovKSRMin(y, 9), y);
  // y and z have equal domains, so neither dominates and a real node is needed. Asking again with
  // the operands swapped must give the same node, while the minimum of the same pair must stay a
  // different one.
  ZovKSRIntExpI* yz = ZovKSRMax(y, z);
  EXPECT_EQ(ZovKSRMax(z, y), yz);
  EXPECT_NE(ZovKSRMax(y, z), ZovKSRMin(y, z));
  EXPECT_EQ(ZovKSRMax(y, 7), ZovKSRMax(7, y));
  std::ostringstream os;
  y->setName("y");
  z->setName("z");
  // The text is compared exactly, including the space after the comma between two variables and
  // its absence before a constant.
  os << *ZovKSRMax(y, z) << "|" << *ZovKSRMin(y, 7);
  EXPECT_EQ(os.str(), "ZovMax(y[5..9], z[5..9])|ZovMin(y[5..9],7)");
}

TEST(MinMaxTest, NarrowingEdgeCases) {
  struct Case {
    std::int64_t lo, hi;
    std::int64_t xMin, xMax;
    bool fails;
  };
  // With max(x, 5) and x in [0, 10]: [6, 8] is out of reach for 5, so x must supply it and becomes
  // [6, 8]. [2, 7] is already met from below by 5, so x just loses what lies above 7. [0, 4] is
  // impossible, as the maximum is at least 5; that row's x bounds are not read.
  const Case cases[] = {{6, 8, 6, 8, false}, {2, 7, 0, 7, false}, {0, 4, 0, 0, true}};
  for (const Case& c : cases) {
    ZovManagerI m;
    m.leaveEditMode();
    ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 10).getImpl();
    ZovKSRIntExpI* e = ZovKSRMax(x, 5);
    struct Data {
      ZovKSRIntExpI* e;
      const Case* c;
    } data{e, &c};
    // The goal gets its input through the void pointer, since the lambda captures nothing. data
    // must outlive the countSolutions call.
    auto narrow = [](ZovManagerI* mm, void* p) -> ZovKSRGoalI* {
      auto* d = static_cast<Data*>(p);
      d->e->setRange(d->c->lo, d->c->hi);
      return ZovGoalTrue(mm);
    };
    // The goal narrows without enumerating x, so a success counts as one solution however many
    // values x still has.
    EXPECT_EQ(countSolutions(m, makeGoal(&m, narrow, &data)), c.fails ? 0 : 1);
    if (!c.fails) {
      e->setRange(c.lo, c.hi);
      EXPECT_EQ(x->getMin(), c.xMin);
      EXPECT_EQ(x->getMax(), c.xMax);
    }
  }
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 10).getImpl();
  ZovKSRIntVarI* y = ZovKSRIntVar(&m, 3, 4).getImpl();
  // y ends at 4 and cannot reach 6, so the lower bound falls on x alone.
  ZovKSRMax(x, y)->setRange(6, 10);
  EXPECT_EQ(x->getMin(), 6);
  EXPECT_EQ(x->getMax(), 10);
}

TEST(MinMaxTest, BinaryArrays) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntExpI* b[3];
  for (auto& v : b) v = ZovKSRIntVar(&m, 0, 1).getImpl();
  ZovKSRIntExpI* mx = ZovMakeArrayMax(&m, 3, b);
  EXPECT_TRUE(ZovIsA<ZovBinaryArrayMaxI>(mx));
  std::ostringstream os;
  os << *mx;
  EXPECT_NE(os.str().find(")[0..1]"), std::string::npos);
  // With two of the three variables at 0, a maximum of 1 can come only from b[2], which must
  // therefore be fixed to 1.
  b[0]->setValue(0);
  b[1]->setValue(0);
  mx->setRange(1, 1);
  EXPECT_EQ(b[2]->getValue(), 1);

  ZovKSRIntExpI* c[3];
  for (auto& v : c) v = ZovKSRIntVar(&m, 0, 0).getImpl();
  ZovKSRIntExpI* allZero = ZovMakeArrayMax(&m, 3, c);
  auto fails = [](ZovManagerI* mm, void* p) -> ZovKSRGoalI* {
    static_cast<ZovKSRIntExpI*>(p)->setRange(1, 1);
    return ZovGoalTrue(mm);
  };
  EXPECT_EQ(countSolutions(m, makeGoal(&m, fails, allZero)), 0);
  // An empty array yields the neutral values: 0 for a maximum over 0-1 variables and 1 for a
  // minimum.
  EXPECT_EQ(ZovMakeArrayMax(&m, 0, c)->getMax(), 0);
  EXPECT_EQ(ZovMakeArrayMin(&m, 0, c)->getMin(), 1);
}

TEST(MinMaxTest, BinaryArrayConstraintBothWays) {
  for (int way = 0; way < 2; ++way) {
    ZovManagerI m;
    m.leaveEditMode();
    ZovKSRIntExpI* b[2] = {ZovKSRIntVar(&m, 0, 1).getImpl(), ZovKSRIntVar(&m, 0, 1).getImpl()};
    ZovKSRIntVarI* y = ZovKSRIntVar(&m, 0, 1).getImpl();
    ZovKSRIntExpI* mx = ZovMakeArrayMax(&m, 2, b);
    ZovKSRConstraintI* eq = ZovKSREq(mx, y);
    // Equating a 0-1 array maximum with a variable must select the dedicated constraint type,
    // which the narrowing below then exercises.
    EXPECT_EQ(eq->getTypeInfo(), ZovTypeIndexOf<ZovBinaryArrayMaxCtI>());
    m.add(eq);
    // Downwards, a maximum of 0 forces both operands to 0. Upwards, a single operand at 1 is
    // enough to raise y to 1 while b[0] is still open. Each direction has its own manager, so one
    // narrowing cannot hide the other.
    if (way == 0) {
      y->setValue(0);
      EXPECT_EQ(b[0]->getMax(), 0);
      EXPECT_EQ(b[1]->getMax(), 0);
    } else {
      b[1]->setValue(1);
      EXPECT_EQ(y->getMin(), 1);
    }
  }
}

}  // namespace
