// Tests of the scheduling function objects: transition matrices (growth, type map, properties
// against a brute-force triangle check, compaction, merge, printout), interval arrays (working and
// real time against a walk over every time point), step and segmented functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

#include "zovp/kernel/allocators.h"
#include "zovp/sched/functions.h"

namespace {

// Bound of the time axis in these tests: breaks may reach it but not pass it, and a step function
// begins at its negative.
constexpr std::int64_t FunctionsH = 4503599627370494LL;

// The matrices keep their entries through this allocator, so each test declares it before them:
// locals are destroyed in reverse order and the heap goes last.
class HeapAllocator : public ZovAllocator {
public:
  // A request for zero bytes gives null rather than whatever malloc(0) returns on the platform;
  // std::free accepts that null later.
  void* allocate(std::uint64_t bytes) override { return bytes ? std::malloc(bytes) : nullptr; }
  void free(void* block, std::uint64_t) override { std::free(block); }
};

// The smallest L >= 0 with M[i][k] <= M[i][l] + L + M[l][k] for all i, l, k (over m indices).
std::int64_t bruteLMin(const ZovTransitionMatrixI& m, std::int64_t size) {
  // Starting at 0 clamps the result: for the single entry 7 the only term is 7 - 7 - 7 = -7, and
  // the answer is 0. Rows and columns are matrix indices, not type numbers.
  std::int64_t best = 0;
  for (std::int64_t i = 0; i < size; ++i)
    for (std::int64_t l = 0; l < size; ++l)
      for (std::int64_t k = 0; k < size; ++k) best = std::max(best, m.entry(i, k) - m.entry(i, l) - m.entry(l, k));
  return best;
}

// Builds a square matrix whose types are 0 to n - 1. The caller owns the result and deletes it
// while the heap is still alive.
ZovTransitionMatrixI* fill(HeapAllocator& heap, const std::vector<std::vector<std::int64_t>>& rows) {
  auto n = static_cast<std::int64_t>(rows.size());
  auto* m = new ZovTransitionMatrixI(&heap, n);
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j) m->setValue(i, j, rows[i][j]);
  return m;
}

TEST(TransitionMatrix, LMinForTIOfSmallAndTriangleMatrices) {
  HeapAllocator heap;
  struct Case {
    std::vector<std::vector<std::int64_t>> rows;
    std::int64_t lMin;
  };
  // Worked values: in the third case going 0 to 1 to 2 costs 5 + 5 against 20 direct, so 10 is
  // missing; in the fourth 3 + 3 equals 6, so nothing is; in the last 9 - 1 - 1 = 7.
  const Case cases[] = {
      {{}, 0},
      {{{7}}, 0},
      {{{0, 5, 20}, {5, 0, 5}, {20, 5, 0}}, 10},
      {{{0, 3, 6}, {3, 0, 3}, {6, 3, 0}}, 0},
      {{{0, 1, 9}, {2, 0, 1}, {4, 5, 0}}, 7},
  };
  for (const Case& c : cases) {
    ZovTransitionMatrixI* m = fill(heap, c.rows);
    EXPECT_EQ(m->computeProperties(), c.lMin) << c.rows.size();
    // With fewer than two types there is no real detour, so the triangle property must hold
    // whatever the diagonal entry is.
    if (c.rows.size() <= 1) {
      EXPECT_TRUE(m->isSemiConvex());
    }
    delete m;
  }
}

TEST(TransitionMatrix, LMinMatchesBruteForceOnRandomMatrices) {
  HeapAllocator heap;
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    // Sizes run from 2 to 6, small enough for the cubic reference check.
    std::int64_t n = 2 + static_cast<std::int64_t>(rng() % 5);
    // Even rounds mirror the upper triangle and odd rounds draw both directions separately, so
    // symmetric and asymmetric matrices are both covered.
    bool symmetric = round % 2 == 0;
    std::vector<std::vector<std::int64_t>> rows(n, std::vector<std::int64_t>(n, 0));
    for (std::int64_t i = 0; i < n; ++i)
      for (std::int64_t j = symmetric ? i + 1 : 0; j < n; ++j) {
        if (i == j) continue;
        rows[i][j] = static_cast<std::int64_t>(rng() % 30);
        if (symmetric) rows[j][i] = rows[i][j];
      }
    ZovTransitionMatrixI* m = fill(heap, rows);
    EXPECT_EQ(m->computeProperties(), bruteLMin(*m, n)) << "round " << round;
    std::int64_t from, to, via;
    // With a tolerance of 0 a violation must be reported exactly when the smallest correction is
    // positive. The three output indices are not checked.
    EXPECT_EQ(m->findTriangleViolation(from, to, via, 0), bruteLMin(*m, n) > 0) << "round " << round;
    std::vector<std::int64_t> lengths(n, 0);
    // This call changes the entries, so it has to follow the comparisons made on the matrix as
    // drawn.
    m->applyMinimalLengths(n, nullptr, lengths.data());
    EXPECT_EQ(bruteLMin(*m, n), 0) << "round " << round;  // closed under shortest paths
    delete m;
  }
}

// A type added after the properties were computed, at distance 0 from and to every other, may
// break the triangle inequality: the next computation sees it, in either layout.
TEST(TransitionMatrix, PropertiesFollowATypeAddedLater) {
  HeapAllocator heap;
  for (bool expanded : {false, true}) {
    ZovTransitionMatrixI m(&heap);
    // Types 0 and 3 take the first two indices; with only two types at distance 1 each way no
    // detour is shorter, so the first computation gives 0.
    m.setValue(0, 3, 1);
    m.setValue(3, 0, 1);
    if (expanded) m.expand();
    EXPECT_EQ(m.computeProperties(), 0);
    EXPECT_TRUE(m.isSemiConvex());
    // Going 0 to 7 to 3 now costs 0 while 0 to 3 costs 1, so the correction becomes 1. A result
    // kept from the first computation would still say 0.
    m.getOrAddIndex(7);
    ASSERT_EQ(m.getSize(), 3);
    EXPECT_EQ(m.computeProperties(), bruteLMin(m, 3)) << expanded;
    EXPECT_EQ(m.computeProperties(), 1) << expanded;
    EXPECT_FALSE(m.isSemiConvex()) << expanded;
  }
}

TEST(TransitionMatrix, GrowableTypesAndWildcard) {
  HeapAllocator heap;
  ZovTransitionMatrixI m(&heap);
  // Indices follow the order of first request, not the order of type numbers, and asking again for
  // type 2 returns its existing index without adding one.
  EXPECT_EQ(m.getOrAddIndex(5), 0);
  EXPECT_EQ(m.getOrAddIndex(2), 1);
  EXPECT_EQ(m.getOrAddIndex(9), 2);
  EXPECT_EQ(m.getOrAddIndex(2), 1);
  // The wildcard takes the next free index and answers for types never added, such as 10. It
  // counts in the number of types, but does not make those types known.
  m.addWildcard();
  EXPECT_EQ(m.getWildcardIndex(), 3);
  EXPECT_EQ(m.getIndex(10), 3);
  EXPECT_EQ(m.getNbTypes(), 4);
  EXPECT_FALSE(m.isKnownType(0));
  EXPECT_FALSE(m.isKnownType(7));
  // Growth beyond the first capacity keeps every entry in place.
  for (std::int64_t t = 100; t < 130; ++t) m.setValue(t, 5, t);
  m.setValue(5, 9, 42);
  for (std::int64_t t = 100; t < 130; ++t) EXPECT_EQ(m.getValue(t, 5), t);
  EXPECT_EQ(m.getValue(5, 9), 42);
  // Expanding changes the layout only: lookups by type must give the same entries as before.
  m.expand();
  EXPECT_TRUE(m.isStatic());
  for (std::int64_t t = 100; t < 130; ++t) EXPECT_EQ(m.getValue(t, 5), t);
  EXPECT_EQ(m.getValue(5, 9), 42);
  // The pair 9 to 5 was never set, so it reads as 0.
  EXPECT_EQ(m.getValue(0 + 9, 5), 0);
}

TEST(TransitionMatrix, CompactionSharesIdenticalRowsAndColumns) {
  HeapAllocator heap;
  // Types 0 and 1 have equal rows and equal columns, yet a matrix built with a fixed size keeps
  // its three indices.
  ZovTransitionMatrixI* m = fill(heap, {{0, 0, 4}, {0, 0, 4}, {3, 3, 0}});
  m->compact();  // already compacted at construction: nothing
  EXPECT_EQ(m->getSize(), 3);
  delete m;

  // Types 1 and 7 have the same distances to and from type 2 and 0 between themselves, so
  // compaction gives them one index. Lookups by either type number still work.
  ZovTransitionMatrixI g(&heap);
  g.setValue(1, 2, 4);
  g.setValue(7, 2, 4);
  g.setValue(2, 1, 3);
  g.setValue(2, 7, 3);
  g.compact();
  EXPECT_EQ(g.getSize(), 2);
  EXPECT_EQ(g.getIndex(1), g.getIndex(7));
  EXPECT_NE(g.getIndex(1), g.getIndex(2));
  EXPECT_EQ(g.getValue(7, 2), 4);
  EXPECT_EQ(g.getValue(2, 1), 3);
  std::uint64_t hash = g.hashData();
  // Source and target are the same object here; the maximum of an entry with itself changes
  // nothing, so the hash must stay.
  g.mergeMax(g);
  EXPECT_EQ(g.hashData(), hash);
}

TEST(TransitionMatrix, MergeTakesTheLargerEntryOverBothTypeSets) {
  HeapAllocator heap;
  ZovTransitionMatrixI a(&heap);
  a.setValue(1, 2, 5);
  a.setValue(2, 1, 1);
  ZovTransitionMatrixI b(&heap);
  b.setValue(2, 1, 6);
  b.setValue(3, 1, 2);
  // The type sets {1, 2} and {1, 2, 3} are joined by type number, although the two matrices index
  // them differently. Entry 2 to 1 becomes max(1, 6) = 6, and 1 to 3, set in neither, reads 0.
  a.mergeMax(b);
  EXPECT_EQ(a.getValue(1, 2), 5);
  EXPECT_EQ(a.getValue(2, 1), 6);
  EXPECT_EQ(a.getValue(3, 1), 2);
  EXPECT_EQ(a.getValue(1, 3), 0);
  EXPECT_TRUE(a.isKnownType(3));

  ZovTransitionMatrixI c(&heap);
  c.setValue(4, 1, 8);
  ZovTransitionMatrixI d(&heap);
  d.setValue(1, 9, 2);
  // Both matrices change: each gains the types it lacked, so 1, 4 and 9 have equal indices in the
  // two, while the entries stay with their type pairs.
  c.unifyMappings(d);
  for (std::int64_t t : {1, 4, 9}) EXPECT_EQ(c.getIndex(t), d.getIndex(t)) << t;
  EXPECT_EQ(c.getValue(4, 1), 8);
  EXPECT_EQ(d.getValue(1, 9), 2);

  ZovTransitionMatrixI e(&heap);
  e.assign(a);
  EXPECT_EQ(e.compareData(a), 0);
  EXPECT_EQ(e.hashData(), a.hashData());
  // The entry was 2 after the merge, so this single change must be enough for the comparison to
  // tell the two apart.
  e.setValue(3, 1, 1);
  EXPECT_NE(e.compareData(a), 0);
}

TEST(TransitionMatrix, Printouts) {
  HeapAllocator heap;
  ZovTransitionMatrixI* m = fill(heap, {{0, 2}, {3, 0}});
  std::ostringstream brief;
  m->print(brief, true);
  EXPECT_EQ(brief.str(), "transitionMatrix(\n             0, 2,\n             3, 0)");
  // The same print call gives a longer text once the properties are computed, so the short form
  // has to be checked first.
  m->computeProperties();
  std::ostringstream full;
  m->print(full, true);
  EXPECT_EQ(full.str(),
            "transitionMatrix(\n  matrixSize             = 2,\n  compacted              = yes,\n"
            "  lMinForTI              = 0, \n  matrix = [ 0, 2,\n             3, 0 ]\n"
            "  // contiguous: 1\n  // static:     1\n)");
  delete m;
}

// Real time of a working time by walking every time point: the earliest and the latest real time
// whose count of working points before it equals the working time.
struct WorkingClock {
  // Half-open intervals [start, end). They must not overlap, or the shared part would be
  // subtracted twice.
  std::vector<std::pair<std::int64_t, std::int64_t>> breaks;
  bool inBreak(std::int64_t t) const {
    for (auto [s, e] : breaks)
      if (t >= s && t < e) return true;
    return false;
  }
  // Working points in [0, real). For 32 with breaks [10, 20) and [30, 35) this is 32 - 10 - 2 =
  // 20; the maximum with 0 ignores breaks that start later.
  std::int64_t working(std::int64_t real) const {
    std::int64_t w = real;
    for (auto [s, e] : breaks) w -= std::max<std::int64_t>(0, std::min(real, e) - s);
    return w;
  }
};

TEST(IntervalArray, WorkingAndRealTimes) {
  std::int64_t pairs[] = {10, 20, 30, 35};
  ZovArrayAllocatorCPP allocator;
  ZovsIntervalArrayI a(&allocator, 2, pairs);
  // A null cursor starts a fresh lookup. It is reset before each query so that no answer depends
  // on the one before.
  const ZovsIntervalArrayI::Record* cursor = nullptr;
  std::int64_t real = 0;
  // Ten working points precede the first break, so the 15th is reached five after its end: 20 + 5
  // = 25.
  a.earliestRealTime(cursor, real, 15);
  EXPECT_EQ(real, 25);
  cursor = nullptr;
  a.latestRealTime(cursor, real, 15);
  EXPECT_EQ(real, 25);
  cursor = nullptr;
  // Working time 10 is reached at 10 and does not advance until 20, so the earliest and the latest
  // real time are the two ends of the break.
  a.earliestRealTime(cursor, real, 10);
  EXPECT_EQ(real, 10);
  cursor = nullptr;
  a.latestRealTime(cursor, real, 10);
  EXPECT_EQ(real, 20);
  cursor = nullptr;
  EXPECT_EQ(a.workingTimeForward(cursor, 32), 20);
  cursor = nullptr;
  EXPECT_EQ(a.workingTimeBackward(cursor, 32), 20);

  WorkingClock clock{{{10, 20}, {30, 35}}};
  for (std::int64_t t = 0; t <= 45; ++t) {
    cursor = nullptr;
    EXPECT_EQ(a.workingTimeForward(cursor, t), clock.working(t)) << t;
    cursor = nullptr;
    EXPECT_EQ(a.workingTimeBackward(cursor, t), clock.working(t)) << t;
  }
  // The breaks total 15, so working time 30 is real time 45 and the walk up to 60 contains the
  // latest match for each value tried.
  for (std::int64_t w = 0; w <= 30; ++w) {
    std::int64_t earliest = -1;
    std::int64_t latest = -1;
    for (std::int64_t t = 0; t <= 60; ++t)
      if (clock.working(t) == w) {
        if (earliest < 0) earliest = t;
        latest = t;
      }
    cursor = nullptr;
    a.earliestRealTime(cursor, real, w);
    EXPECT_EQ(real, earliest) << w;
    cursor = nullptr;
    a.latestRealTime(cursor, real, w);
    EXPECT_EQ(real, latest) << w;
  }
}

TEST(IntervalArray, BreaksMustStayWithinTheHorizon) {
  ZovArrayAllocatorCPP allocator;
  // An end exactly on the bound is still accepted.
  std::int64_t inside[] = {0, 5, 7, FunctionsH};
  ZovsIntervalArrayI ok(&allocator, 2, inside);
  EXPECT_EQ(ok.getCount(), 2);
  struct Case {
    std::int64_t first, last;
    KivInt line;
  };
  // Each case passes one bound by a single unit, the end first and then the start; the expected
  // line number tells which check refused it.
  const Case cases[] = {{0, FunctionsH + 1, 806}, {-FunctionsH - 1, 5, 803}};
  for (const Case& c : cases) {
    std::int64_t pairs[] = {c.first, c.last};
    try {
      ZovsIntervalArrayI refused(&allocator, 1, pairs);
      ADD_FAILURE() << "accepted";
    } catch (const KivExtractionException& e) {
      EXPECT_EQ(e.getLine(), c.line);
      EXPECT_STREQ(e.getFile(), "../../../src/zovsfunci");
      EXPECT_STREQ(e.getMethod(), "ZovsIntervalArrayI::ZovsIntervalArrayI");
      EXPECT_STREQ(e.getMessage(),
                   "Breaks and forbidden times intervals cannot exceed interval [KivIntervalMin, KivIntervalMax].");
    }
  }
  ZovsIntervalArrayI copy(&allocator);
  copy.assign(ok);
  EXPECT_EQ(copy.compareData(ok), 0);
  EXPECT_EQ(copy.hashData(), ok.hashData());
  ZovsIntervalArrayI none(&allocator);
  // With no breaks nothing is mixed in, so the hash is still the FNV starting value.
  EXPECT_EQ(none.hashData(), ZovFnvHash::OffsetBasis);
  EXPECT_EQ(ok.compareData(none), -1);
}

TEST(StepFunction, ConstructionFlagsAndIntegral) {
  ZovArrayAllocatorCPP allocator;
  // Without any steps the function is the constant 0, held as one step from the lower bound.
  ZovsStepFunctionI zero(&allocator, 0, nullptr, nullptr);
  EXPECT_EQ(zero.getCount(), 1);
  EXPECT_EQ(zero.getPoint(0), -FunctionsH);
  EXPECT_EQ(zero.getValue(0), 0);
  EXPECT_NE(zero.getFlags() & ZovsStepFunctionI::ConstantFlag, 0u);
  ASSERT_TRUE(zero.computeIntegral());
  EXPECT_EQ(zero.getIntegral()[0], 0);

  // The first given step starts at 5, so a step of value 0 is put before it. The values 0, 3 and 1
  // then rule out both flags.
  std::int64_t xs[] = {5, 8};
  std::int64_t vs[] = {3, 1};
  ZovsStepFunctionI lead(&allocator, 2, xs, vs);
  ASSERT_EQ(lead.getCount(), 3);
  EXPECT_EQ(lead.getPoint(0), -FunctionsH);
  EXPECT_EQ(lead.getValue(0), 0);
  EXPECT_EQ(lead.getPoint(1), 5);
  EXPECT_EQ(lead.getValue(1), 3);
  EXPECT_EQ(lead.getSmallest(), 0);
  EXPECT_EQ(lead.getLargest(), 3);
  EXPECT_EQ(lead.getFlags() & (ZovsStepFunctionI::ConstantFlag | ZovsStepFunctionI::TwoValuesFlag), 0u);

  // These points already begin at the lower bound, so no step is added, and three steps with only
  // the values 0 and 2 set the two-value flag.
  std::int64_t ys[] = {-FunctionsH, 0, 10};
  std::int64_t ws[] = {0, 2, 0};
  ZovsStepFunctionI two(&allocator, 3, ys, ws);
  EXPECT_EQ(two.getCount(), 3);
  EXPECT_NE(two.getFlags() & ZovsStepFunctionI::TwoValuesFlag, 0u);
  // Entry i is the integral up to the end of step i: step 1 gives 2 * 10 = 20, and the last step,
  // of value 0, leaves it there.
  ASSERT_TRUE(two.computeIntegral());
  EXPECT_EQ(two.getIntegral()[1], 20);  // 2 on [0, 9]
  EXPECT_EQ(two.getIntegral()[2], 20);
  ZovsStepFunctionI copy(&allocator);
  copy.assign(two);
  EXPECT_EQ(copy.compareData(two), 0);
  EXPECT_EQ(copy.hashData(), two.hashData());
  EXPECT_NE(copy.compareData(lead), 0);
}

TEST(SegmentedFunction, SegmentsAndLookup) {
  ZovArrayAllocatorCPP allocator;
  ZovsSegmentedFunctionI one(&allocator, 1, 4, 0, nullptr, nullptr, nullptr);
  for (double t : {-1e9, 0.0, 3.5, 1e12}) EXPECT_EQ(one.findSegment(t), 0);
  // Two starts make three segments: segment 0 lies left of 0, and a start belongs to the segment
  // on its right, so 10 is in segment 2.
  double xs[] = {0, 10};
  double ys[] = {1, 6};
  double slopes[] = {0.5, 0};
  ZovsSegmentedFunctionI f(&allocator, 3, 1, 0, xs, ys, slopes);
  EXPECT_EQ(f.findSegment(-5), 0);
  EXPECT_EQ(f.findSegment(0), 1);
  EXPECT_EQ(f.findSegment(9.5), 1);
  EXPECT_EQ(f.findSegment(10), 2);
  // Segment 1 gives 1 + 0.5 * 4 = 3 here and 1 + 0.5 * 10 = 6 at its end, where the flat last
  // segment continues.
  EXPECT_DOUBLE_EQ(f.evaluate(4), 3);
  EXPECT_DOUBLE_EQ(f.getSegment(1).getEndValue(), 6);
  EXPECT_DOUBLE_EQ(f.evaluate(20), 6);
  ZovsSegmentedFunctionI copy(&allocator);
  copy.assign(f);
  EXPECT_EQ(copy.compareData(f), 0);
  EXPECT_EQ(copy.hashData(), f.hashData());
}

}  // namespace
