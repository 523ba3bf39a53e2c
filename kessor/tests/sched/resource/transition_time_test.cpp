/*
 * Checks the transition-time lookups of sequences and state resources against small matrices whose
 * entries are chosen so that a wrong row, column or diagonal shows up as a different number. A
 * test fills a matrix first, builds the transition-time object over it and then queries that
 * object. The state-resource objects also need computeTables() before their first query. The last
 * test fills matrices from a seeded generator and compares the range queries with plain loops over
 * the entries.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../sched_support.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/transition_time.h"

namespace {

constexpr std::int64_t H = ZovsHorizon;

TEST(SchedTransitionTime, ASequenceOfOneTypeUsesTheDiagonal) {
  SchedFixture f;
  ZovTransitionMatrixI m(ZovsPersistentAllocator(&f.m), 3);
  // Entry (i, j) becomes 10 * i + j + 1, so no two entries are equal; the diagonal entry of type 2
  // is 20 + 2 + 1 = 23.
  for (std::int64_t i = 0; i < 3; ++i)
    for (std::int64_t j = 0; j < 3; ++j) m.setValue(i, j, 10 * i + j + 1);
  const std::int64_t types[] = {2, 2, 2, 2};
  ZovsNoOverlapTransitionTimeI tt(f.s, &m, 4, types);
  // Type 2 is the only type in use, so the minimum over other types has no candidate and stays at
  // the horizon.
  EXPECT_EQ(tt.getMinOutOther(2), H);
  EXPECT_EQ(tt.getMinInOther(2), H);
  EXPECT_FALSE(tt.hasUnknownType());
  auto* x = f.interval(0, 10, 1, 1, 1, 11);
  ZovsResourceI* r = f.m.make<ZovsResourceI>(f.s);
  ZovsDemandI* d = ZovsDemandI::makeSequenceMember(x, 2, r);
  d->setTypeIndex(2);
  EXPECT_EQ(tt.getMinOut(d), 23);
  EXPECT_EQ(tt.getMinIn(d), 23);
  EXPECT_EQ(tt.getMaxOut(d), 23);
  EXPECT_EQ(tt.getDistance(d, d), 23);
  EXPECT_EQ(tt.getMinEntry(), 23);
  EXPECT_EQ(tt.getMaxEntry(), 23);
  // Caught by hand because the message is compared too; ADD_FAILURE() reports the case where
  // nothing is thrown.
  try {
    tt.getMinLeaving(0, 1);
    ADD_FAILURE();
  } catch (const ZovsTransitionTimeI::IncompatibleFunctionException& e) {
    EXPECT_STREQ(e.getMessage(), "ZovsTransitionTimeI: Call to incompatible function");
  }
  EXPECT_THROW(tt.getMinEntering(0, 1), ZovsTransitionTimeI::IncompatibleFunctionException);
}

TEST(SchedTransitionTime, ASequenceWithoutTypesUsesPositions) {
  SchedFixture f;
  ZovTransitionMatrixI m(ZovsPersistentAllocator(&f.m));
  // Gives (0, 1) = 5 and (1, 0) = 6, with zeros on the diagonal, so the two directions differ.
  for (std::int64_t i = 0; i < 2; ++i)
    for (std::int64_t j = 0; j < 2; ++j) m.setValue(i, j, i == j ? 0 : 5 + i);
  m.addWildcard();
  m.setValue(2, 0, 9);
  m.setValue(0, 2, 4);
  m.expand();
  ZovsNoOverlapTransitionTimeI tt(f.s, &m, 4, nullptr);
  EXPECT_TRUE(tt.hasUnknownType());
  EXPECT_EQ(tt.getRowOfType(1), m.getIndex(1));
  // The sequence has four positions but only 0 and 1 have rows of their own, so position 3 falls
  // back on the wildcard row.
  EXPECT_EQ(tt.getRowOfType(3), m.getWildcardIndex());
  // Rows 0, 1 and the default row are in use; the minima leave the diagonal out where asked.
  EXPECT_EQ(tt.getMinOutOfRange(0, 0), 0);
  // Row 0 holds 0, 5 and 4, column 0 holds 0, 6 and 9. Leaving out the diagonal, the minima become
  // 4 and 6.
  EXPECT_EQ(tt.getMaxOutOfRange(0, 0), 5);
  EXPECT_EQ(tt.getMaxInOfRange(0, 0), 9);
  EXPECT_EQ(tt.getMinOutOther(0), 4);
  EXPECT_EQ(tt.getMinInOther(0), 6);
  // With an unknown type the triangle excess is the largest entry.
  EXPECT_EQ(tt.getTriangleExcess(), 9);
  EXPECT_FALSE(tt.satisfiesTriangle());
}

TEST(SchedTransitionTime, StateMatrices) {
  SchedFixture f;
  ZovTransitionMatrixI zeros(ZovsPersistentAllocator(&f.m), 3);
  ZovsStateTransitionTimeI z(f.s, &zeros, 0);
  z.computeTables();
  EXPECT_EQ(z.getMaxDistance(), 0);
  EXPECT_EQ(z.getMaxState(), 2);
  ZovTransitionMatrixI one(ZovsPersistentAllocator(&f.m), 1);
  one.setValue(0, 0, 4);
  ZovsStateTransitionTimeI s(f.s, &one, 0);
  s.computeTables();
  // A single state has no pair of distinct states, so the distinct minimum falls back to the plain
  // one.
  EXPECT_EQ(s.getMinDistinctDistance(), s.getMinDistance());
  EXPECT_EQ(s.getMinLeaving(0, 0), 4);
  EXPECT_EQ(s.getMinEntering(0, 0), 4);
  EXPECT_EQ(s.getMinLeaving(0, 0), s.getMinOutOfRange(0, 0));
  ZovTransitionMatrixI three(ZovsPersistentAllocator(&f.m), 3);
  ZovsStateTransitionTimeI t(f.s, &three, 2);
  t.computeTables();
  // The range [0, 2] covers all three states; no state is left to go to, which gives the horizon.
  EXPECT_EQ(t.getMinLeaving(0, 2), H);
}

// Every range query of the general mode equals its enumeration over the matrix.
TEST(SchedTransitionTime, RangeQueriesAgainstEnumeration) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    SchedFixture f;
    const std::int64_t n = 5;
    ZovTransitionMatrixI m(ZovsPersistentAllocator(&f.m), n);
    for (std::int64_t i = 0; i < n; ++i)
      for (std::int64_t j = 0; j < n; ++j) m.setValue(i, j, static_cast<std::int64_t>(rng() % 20));
    ZovsStateTransitionTimeI t(f.s, &m, 2);
    t.computeTables();
    if (m.isSemiConvex()) continue;
    for (std::int64_t a = 0; a < n; ++a)
      for (std::int64_t na = a; na < n; ++na)
        for (std::int64_t b = 0; b < n; ++b)
          for (std::int64_t e = b; e < n; ++e) {
            // Compares only ranges of at least two states that do not cover the whole matrix, on
            // both sides. With n = 5, rows 1-2 against columns 0-3 are checked, row 1 alone is
            // not.
            if (a == na || b == e || (a == 0 && na == n - 1) || (b == 0 && e == n - 1)) continue;
            std::int64_t best = H;
            for (std::int64_t i = a; i <= na; ++i)
              for (std::int64_t j = b; j <= e; ++j) best = std::min(best, m.entry(i, j));
            EXPECT_EQ(t.getRangeDistance(a, na, b, e), best) << round << " " << a << na << b << e;
          }
    for (std::int64_t a = 0; a < n; ++a)
      for (std::int64_t e = a + 1; e < n; ++e) {
        if (a == 0 && e == n - 1) continue;
        std::int64_t leaving = H, entering = H;
        // Here i stays inside [a, e] and k outside it. The full range was skipped above, so at
        // least one k exists and both minima drop below the horizon.
        for (std::int64_t i = a; i <= e; ++i)
          for (std::int64_t k = 0; k < n; ++k)
            if (k < a || k > e) {
              leaving = std::min(leaving, m.entry(i, k));
              entering = std::min(entering, m.entry(k, i));
            }
        EXPECT_EQ(t.getMinLeaving(a, e), leaving) << round;
        EXPECT_EQ(t.getMinEntering(a, e), entering) << round;
      }
  }
}

}  // namespace
