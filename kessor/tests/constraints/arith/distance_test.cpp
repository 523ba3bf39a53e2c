/*
 * Checks the distance constraints and the difference expressions in two ways. A table of families
 * pairs a poster, which builds constraints through the makers, with a predicate that computes the
 * same relation in plain integers, and the brute_force helpers compare the two over small domains.
 * The other tests build a few variables on a fixture and assert exact domains, folded results or
 * the class a maker chose.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "brute_force.h"
#include "zovp/constraints/arith/distance.h"
#include "zovp/kessor.h"

namespace {

using brute::Assignment;
using brute::Family;
using brute::Instance;
using brute::Level;
using brute::Vars;
using Cs = std::vector<ZovKSRConstraintI*>;

// Each distance constraint against enumeration: the made variables tied to a third variable, and
// the constant forms with the instance's constants as k (negative and zero k included).
const Family distanceFamilies[] = {
    {"z == |x - y|",
     3,
     -4,
     4,
     [](ZovManagerI&, const Vars& v, const Instance&) { return Cs{ZovKSREq(ZovKSRMakeDistance(v[0], v[1]), v[2])}; },
     [](const Assignment& a, const Instance&) { return a[2] == std::llabs(a[0] - a[1]); },
     Level::None,
     {}},
    {"z == x - y",
     3,
     -4,
     4,
     [](ZovManagerI&, const Vars& v, const Instance&) {
       return Cs{ZovKSREq(ZovKSRMakeAsymDistance(v[0], v[1]), v[2])};
     },
     [](const Assignment& a, const Instance&) { return a[2] == a[0] - a[1]; },
     Level::None,
     {}},
    {"d = x - y",
     3,
     -4,
     4,
     [](ZovManagerI&, const Vars& v, const Instance&) { return Cs{ZovKSRMakeEqAsymDistance(v[2], v[0], v[1])}; },
     [](const Assignment& a, const Instance&) { return a[2] == a[0] - a[1]; },
     Level::None,
     {}},
    {"|x - y| <= k",
     2,
     -5,
     5,
     [](ZovManagerI&, const Vars& v, const Instance& i) {
       return Cs{ZovKSRMakeMaxDistance(v[0], v[1], i.constants[0])};
     },
     [](const Assignment& a, const Instance& i) { return std::llabs(a[0] - a[1]) <= i.constants[0]; },
     Level::None,
     {}},
    {"|x - y| >= k",
     2,
     -5,
     5,
     [](ZovManagerI&, const Vars& v, const Instance& i) {
       return Cs{ZovKSRMakeMinDistance(v[0], v[1], i.constants[0])};
     },
     [](const Assignment& a, const Instance& i) { return std::llabs(a[0] - a[1]) >= i.constants[0]; },
     Level::None,
     {}},
    {"not |x - y| <= k",
     2,
     -5,
     5,
     [](ZovManagerI&, const Vars& v, const Instance& i) {
       // k can be negative: |x - y| <= -1 never holds, so its opposite has to accept every pair.
       return Cs{ZovKSRMakeMaxDistance(v[0], v[1], i.constants[0])->getOpposite()};
     },
     [](const Assignment& a, const Instance& i) { return !(std::llabs(a[0] - a[1]) <= i.constants[0]); },
     Level::None,
     {}},
    {"not |x - y| >= k",
     2,
     -5,
     5,
     [](ZovManagerI&, const Vars& v, const Instance& i) {
       // With k = 0 the inner constraint holds for any pair, so its opposite has no solution.
       return Cs{ZovKSRMakeMinDistance(v[0], v[1], i.constants[0])->getOpposite()};
     },
     [](const Assignment& a, const Instance& i) { return !(std::llabs(a[0] - a[1]) >= i.constants[0]); },
     Level::None,
     {}},
};

TEST(DistanceTest, DistanceConstraintsAgreeWithEnumeration) {
  std::uint64_t seed = 11;
  for (const Family& f : distanceFamilies) {
    // Seeds run on across the table: the first family uses 11 and 12, the second 13 and 14, so a
    // family inserted in the middle changes the seeds of the later ones. The call in between takes
    // the incremented seed, 12 + 90001 at first, and does not advance it.
    brute::check(f, 150, seed++);
    brute::checkEveryWay(f, 8, seed + 90001);
    brute::check(f, 50, seed++, true);
  }
}

struct DistanceFixture {
  ZovManagerI m;
  // The tests read domains right after add or setValue, without a search, so propagation must
  // already be immediate.
  DistanceFixture() { m.leaveEditMode(); }
  ZovKSRIntVarI* var(std::int64_t lo, std::int64_t hi) { return ZovKSRIntVar(&m, lo, hi).getImpl(); }
};

TEST(DistanceTest, DistanceVariableAndItsHole) {
  DistanceFixture f;
  ZovKSRIntVarI* x = f.var(0, 10);
  ZovKSRIntVarI* y = f.var(3, 4);
  ZovKSRIntExpI* d = ZovKSRMakeDistance(x, y);
  EXPECT_EQ(d->getMin(), 0);
  EXPECT_EQ(d->getMax(), 7);
  // y = 3 puts x at 9 and y = 4 puts it at 10; -3 and -2 fall outside x. The maximum of 7 read
  // before is 10 - 3.
  d->setValue(6);
  EXPECT_EQ(brute::domainOf(x), (brute::Domain{9, 10}));
}

TEST(DistanceTest, SignedDifferenceCutsAroundZero) {
  DistanceFixture f;
  ZovKSRIntVarI* x = f.var(0, 5);
  ZovKSRIntVarI* y = f.var(0, 5);
  ZovKSRIntVarI* d = ZovKSRMakeAsymDistance(x, y)->getIntVar();
  EXPECT_EQ(d->getMin(), -5);
  EXPECT_EQ(d->getMax(), 5);
  // The bounds of d stay at -5 and 5, so the cut is only a hole inside them. Once x = 3, the hole
  // covers y in 2..4.
  d->removeRange(-1, 1);
  x->setValue(3);
  EXPECT_EQ(brute::domainOf(y), (brute::Domain{0, 1, 5}));
}

TEST(DistanceTest, MakersFoldConstantCases) {
  DistanceFixture f;
  ZovKSRIntVarI* x = f.var(0, 9);
  ZovKSRIntVarI* y = f.var(0, 9);
  ZovKSRConstraintI* t = f.m.getTrueConstraint();
  ZovKSRConstraintI* fls = t->getOpposite();
  // Results are compared by address, so a maker must return the manager's own true constraint or
  // its opposite, not an equivalent new one.
  EXPECT_EQ(ZovKSRMakeMinDistance(x, x, 3), fls);
  EXPECT_EQ(ZovKSRMakeMinDistance(x, y, 0), t);
  EXPECT_EQ(ZovKSRMakeMaxDistance(x, y, -1), fls);
  EXPECT_EQ(ZovKSRMakeMaxDistance(x, x, 0), t);
}

TEST(DistanceTest, MinimumDistanceRemovesTheWindow) {
  DistanceFixture f;
  ZovKSRIntVarI* x = f.var(5, 5);
  ZovKSRIntVarI* y = f.var(0, 10);
  f.m.add(ZovKSRMakeMinDistance(x, y, 3));
  // With x = 5, a distance below 3 means y in 3..7, and that window goes.
  EXPECT_EQ(brute::domainOf(y), (brute::Domain{0, 1, 2, 8, 9, 10}));
}

TEST(DistanceTest, BoundsNearTheEngineRangeAreClamped) {
  DistanceFixture f;
  ZovKSRIntVarI* x = f.var(ZovIntMax - 10, ZovIntMax);
  ZovKSRIntVarI* y = f.var(-ZovIntMax, ZovIntMax);
  ZovKSRConstraintI* c = ZovKSRMakeMaxDistance(x, y, 100);
  EXPECT_NE(dynamic_cast<ZovKSRMaxDistanceI<true>*>(c), nullptr);
  f.m.add(c);
  EXPECT_EQ(y->getMax(), ZovIntMax);
  // The lowest x less 100 is ZovIntMax - 110. Upwards, x + 100 would pass the end of the range, so
  // the maximum of y stays at ZovIntMax.
  EXPECT_EQ(y->getMin(), ZovIntMax - 110);
  EXPECT_EQ(dynamic_cast<ZovKSRMaxDistanceI<true>*>(ZovKSRMakeMaxDistance(f.var(0, 5), f.var(0, 5), 100)), nullptr);
}

TEST(DistanceTest, OppositesSwapMinimumAndMaximum) {
  DistanceFixture f;
  ZovKSRIntVarI* x = f.var(0, 9);
  ZovKSRIntVarI* y = f.var(0, 9);
  ZovKSRConstraintI* opp = ZovKSRMakeMaxDistance(x, y, 2)->getOpposite();
  EXPECT_NE(dynamic_cast<ZovKSRMinDistanceI<false>*>(opp), nullptr);
  x->setValue(4);
  f.m.add(opp);  // |x - y| >= 3
  EXPECT_EQ(brute::domainOf(y), (brute::Domain{0, 1, 7, 8, 9}));
  ZovKSRConstraintI* back = ZovKSRMakeMinDistance(x, y, 3)->getOpposite();
  EXPECT_NE(dynamic_cast<ZovKSRMaxDistanceI<false>*>(back), nullptr);
  // |x - y| <= 2 is decided on bounds: still open while y spans both sides of x.
  EXPECT_FALSE(back->isFalse());
  // With x = 4 the nearest y is now 7, at distance 3, so a distance of at most 2 is impossible.
  y->setMin(7);
  EXPECT_TRUE(back->isFalse());
}

}  // namespace
