// The timetable of a sequence's resource: occupied windows widened by half the transition
// distances, conflicts, the zone left by the ranked ends, the pushes of undecided intervals, and
// a soundness property against enumeration on random small sequences with transition matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/seq_timetable.h"
#include "zovp/sched/sequence.h"
#include "zovp/sched/transition_time.h"

namespace {

using V = std::vector<std::int64_t>;
constexpr std::int64_t SeqTTH = ZovsHorizon;

struct SeqTTFixture : SchedFixture {
  ZovsSequenceI* seq = nullptr;
  std::vector<ZovsIntervalVarI*> xs;
  ZovTransitionMatrixI* matrix = nullptr;
  SeqTTFixture() { s->setTimetablingAlgorithm(0); }
  // Intervals {sMin, sMax, length, status (1 present, 0 optional)} with types; a matrix of n types
  // given row by row (empty: none), used as the direct and (or) the any-successor matrix.
  void make(const std::vector<V>& intervals, const V& types, const V& entries, bool direct = true, bool any = true) {
    auto n = static_cast<std::int64_t>(intervals.size());
    seq = m.make<ZovsSequenceI>(s, n, false);
    for (std::int64_t i = 0; i < n; ++i) {
      const V& v = intervals[static_cast<std::size_t>(i)];
      auto* x = interval(v[0], v[1], v[2], v[2], v[0] + v[2], v[1] + v[2], v[3] == 1, true);
      xs.push_back(x);
      std::int64_t t = types.empty() ? -1 : types[static_cast<std::size_t>(i)];
      seq->setInterval(i, x, t, t);
    }
    if (!entries.empty()) {
      std::int64_t k = 0;
      while (k * k < static_cast<std::int64_t>(entries.size())) ++k;
      matrix = m.make<ZovTransitionMatrixI>(ZovsPersistentAllocator(&m), k);
      for (std::int64_t i = 0; i < k; ++i)
        for (std::int64_t j = 0; j < k; ++j) matrix->setValue(i, j, entries[static_cast<std::size_t>(i * k + j)]);
    }
    m.add(m.make<ZovsNoOverlapI>(s, seq, direct ? matrix : nullptr, any ? matrix : nullptr));
    seq->getResource()->use(0x2);
    seq->closeIntervalSet();
  }
  ZovsSeqTimetableI* tt() {
    auto* ct = static_cast<ZovsPolyCumulTableConstraintI*>(seq->getResource()->getTimetableCt());
    return static_cast<ZovsSeqTimetableI*>(ct->getTimetable());
  }
  ZovsSeqTimetableConstraintI* ttct() {
    auto* ct = static_cast<ZovsPolyCumulTableConstraintI*>(seq->getResource()->getTimetableCt());
    return static_cast<ZovsSeqTimetableConstraintI*>(ct->getInner());
  }
  ZovsDemandI* demand(std::size_t i) { return seq->getNode(xs[i]); }
  ZovsDemandI* at(std::int64_t t) { return tt()->occupantAt(t + SeqTTH); }
  bool startFails() {
    try {
      start();
      propagate();
      return false;
    } catch (const ZovKSRFailException&) {
      return true;
    }
  }
  bool undecided(std::size_t i) {
    ZovRevPtrStack& l = ttct()->getUndecided();
    for (std::int64_t k = 0; k < l.size(); ++k)
      if (l[k] == demand(i)) return true;
    return false;
  }
};

TEST(SchedSeqTimetable, IsChosenForSequencesWhenAskedFor) {
  for (std::int64_t algorithm : {0, 1}) {
    SeqTTFixture f;
    f.s->setTimetablingAlgorithm(algorithm);
    f.make({{0, 10, 5, 1}}, {}, {});
    ASSERT_FALSE(f.startFails());
    auto* ct = static_cast<ZovsPolyCumulTableConstraintI*>(f.seq->getResource()->getTimetableCt());
    EXPECT_EQ(ct->getKind(),
              algorithm == 0 ? ZovsPolyCumulTableConstraintI::Sequence : ZovsPolyCumulTableConstraintI::Unsigned);
    if (algorithm == 0) {
      EXPECT_STREQ(ct->getInner()->getName(), "Sequence Timetable Constraint");
      EXPECT_EQ(f.ttct()->getKind(), 0x20000000);
    }
  }
}

// Sure parts 0 .. 4 and 15 .. 19 with the smallest distances 10 each way: the windows -5 .. 9 and
// 10 .. 24 touch without overlapping.
TEST(SchedSeqTimetable, OccupiedWindowsAreWidenedByHalfTheDistances) {
  SeqTTFixture f;
  f.make({{0, 0, 5, 1}, {15, 15, 5, 1}}, {0, 1}, {0, 10, 10, 0});
  ASSERT_FALSE(f.startFails());
  std::int64_t s, e;
  ASSERT_TRUE(f.tt()->getOccupiedWindow(f.demand(0), s, e));
  EXPECT_EQ(s - SeqTTH, -5);
  EXPECT_EQ(e - SeqTTH, 9);
  ASSERT_TRUE(f.tt()->getOccupiedWindow(f.demand(1), s, e));
  EXPECT_EQ(s - SeqTTH, 10);
  EXPECT_EQ(e - SeqTTH, 24);
  const struct {
    std::int64_t t;
    int occupant;
  } cells[] = {{-6, -1}, {-5, 0}, {9, 0}, {10, 1}, {24, 1}, {25, -1}};
  for (const auto& c : cells) EXPECT_EQ(f.at(c.t), c.occupant < 0 ? nullptr : f.demand(c.occupant)) << c.t;
}

TEST(SchedSeqTimetable, OverlappingSureParts) {
  struct Row {
    std::vector<V> intervals;
    V entries;
    bool fails;
  };
  const Row rows[] = {
      {{{0, 0, 5, 1}, {3, 3, 5, 1}}, {}, true},
      {{{0, 0, 5, 1}, {5, 5, 5, 1}}, {}, false},
      // Distances 4: the windows 0 .. 6 and 3 .. 11 (sure parts 0 .. 4, 7 .. 11) meet.
      {{{0, 0, 5, 1}, {7, 7, 5, 1}}, {0, 4, 4, 0}, true},
      {{{0, 0, 5, 1}, {9, 9, 5, 1}}, {0, 4, 4, 0}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    SeqTTFixture f;
    f.make(row.intervals, row.entries.empty() ? V{} : V{0, 1}, row.entries);
    EXPECT_EQ(f.startFails(), row.fails);
  }
}

TEST(SchedSeqTimetable, ACompleteSequenceSwitchesTheTimetableOff) {
  SeqTTFixture f;
  f.make({{0, 0, 5, 1}, {10, 10, 5, 1}, {20, 30, 5, 1}}, {}, {});
  ASSERT_FALSE(f.startFails());
  EXPECT_EQ(f.at(0), f.demand(0));
  EXPECT_FALSE(f.tt()->isZoneEmpty());
  auto* pg = static_cast<ZovsPrecGraphCtI*>(f.seq->getResource()->getPrecGraphCt(false));
  f.m.pushState();
  for (std::size_t i = 0; i < 3; ++i) {
    if (ZovsIsRanked(f.demand(i))) continue;
    pg->rankFirst(f.demand(i));
    f.propagate();
  }
  // The next event finds the sequence complete.
  f.xs[2]->setStartMax(25, 0, 0);
  f.propagate();
  EXPECT_TRUE(f.tt()->isZoneEmpty());
  EXPECT_EQ(f.tt()->countCells(), 1);
  EXPECT_EQ(f.at(0), nullptr);
  f.m.popState();
  EXPECT_FALSE(f.tt()->isZoneEmpty());
  EXPECT_EQ(f.at(0), f.demand(0));
  EXPECT_EQ(f.at(10), f.demand(1));
}

TEST(SchedSeqTimetable, BlockingTheZone) {
  SeqTTFixture f;
  f.make({{0, 0, 5, 1}, {10, 10, 5, 1}}, {}, {});
  ASSERT_FALSE(f.startFails());
  ZovsSeqTimetableI* t = f.tt();
  f.m.pushState();
  t->blockBefore(SeqTTH + 7);
  EXPECT_EQ(t->getZoneLo(), SeqTTH + 8);
  EXPECT_EQ(f.at(0), nullptr);
  EXPECT_EQ(f.at(10), f.demand(1));
  t->blockAfter(SeqTTH + 12);
  EXPECT_EQ(t->getZoneHi(), SeqTTH + 11);
  EXPECT_EQ(f.at(10), f.demand(1));
  EXPECT_EQ(f.at(12), nullptr);
  t->blockBefore(ZovsTTEnd);
  EXPECT_TRUE(t->isZoneEmpty());
  EXPECT_EQ(t->countCells(), 1);
  f.m.popState();
  f.m.pushState();
  t->blockAfter(-1);
  EXPECT_TRUE(t->isZoneEmpty());
  EXPECT_EQ(t->getZoneLo(), ZovsTTEnd);
  f.m.popState();
  EXPECT_EQ(t->getZoneLo(), -1);
  EXPECT_EQ(t->getZoneHi(), ZovsTTEnd);
}

// An optional interval without a sure part waits on the undecided list and is pushed once another
// demand occupies cells within its reach.
TEST(SchedSeqTimetable, UndecidedIntervalsArePushedByTheDemon) {
  SeqTTFixture f;
  f.make({{0, 50, 5, 1}, {0, 100, 10, 0}}, {}, {});
  ASSERT_FALSE(f.startFails());
  EXPECT_TRUE(f.undecided(1));
  EXPECT_EQ(f.xs[1]->getStartMin(), 0);
  f.xs[0]->setStartMax(2, 0, 0);
  f.propagate();
  // x0 occupies 2 .. 4; x1 of length 10 cannot end before 2, so it starts after x0's end.
  EXPECT_EQ(f.at(2), f.demand(0));
  EXPECT_EQ(f.xs[1]->getStartMin(), 5);
  EXPECT_TRUE(f.undecided(1));
  EXPECT_FALSE(f.undecided(0));
}

TEST(SchedSeqTimetable, OccupantsExchangeTransitionBounds) {
  SeqTTFixture f;
  // Sure parts 0 .. 4 and 12 .. 16 (start in [10, 12], length 7); the distance 0 -> 1 is 6.
  f.make({{0, 0, 5, 1}, {10, 12, 7, 1}}, {0, 1}, {0, 6, 6, 0});
  ASSERT_FALSE(f.startFails());
  EXPECT_EQ(f.xs[1]->getStartMin(), 11);
  EXPECT_EQ(f.xs[0]->getEndMax(), 5);
}

// --- soundness against enumeration

struct SeqTTCase {
  std::vector<V> intervals;  // sMin, sMax, length, status
  V types;
  V entries;
  // The matrix as direct and any-successor matrix (both), direct only, any-successor only, or none.
  int mode;
};

// Whether the present intervals of the placement (start per interval, -1 absent) admit an order in
// which every interval is apart from each later one by the distance of their types (from the next
// one only for a direct matrix alone, by 0 without a matrix).
bool seqTTFeasible(const SeqTTCase& c, const V& starts) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < starts.size(); ++i)
    if (starts[i] >= 0) order.push_back(i);
  do {
    bool ok = true;
    for (std::size_t a = 0; ok && a < order.size(); ++a)
      for (std::size_t b = a + 1; ok && b < order.size(); ++b) {
        std::size_t i = order[a], j = order[b];
        bool counts = c.mode == 0 || c.mode == 2 || (c.mode == 1 && b == a + 1);
        std::int64_t d = counts ? c.entries[static_cast<std::size_t>(c.types[i] * 3 + c.types[j])] : 0;
        ok = starts[i] + c.intervals[i][2] + d <= starts[j];
      }
    if (ok) return true;
  } while (std::next_permutation(order.begin(), order.end()));
  return false;
}

std::string seqTTShow(const V& v) {
  std::string out = "{";
  for (std::int64_t x : v) out += std::to_string(x) + " ";
  return out + "}";
}

std::string seqTTShow(const SeqTTCase& c) {
  std::string out = "intervals (sMin sMax length status)";
  for (const V& v : c.intervals) out += " " + seqTTShow(v);
  return out + " types " + seqTTShow(c.types) + " matrix " + seqTTShow(c.entries) + " mode " + std::to_string(c.mode);
}

// Every feasible placement inside the propagated bounds, counted; the bounds found by the engine
// must keep every placement that enumeration finds within the given windows.
void seqTTEnumerate(const SeqTTCase& c, std::size_t i, V& starts, std::vector<V>& out) {
  if (i == c.intervals.size()) {
    if (seqTTFeasible(c, starts)) out.push_back(starts);
    return;
  }
  const V& v = c.intervals[i];
  if (v[3] == 0) {
    starts[i] = -1;
    seqTTEnumerate(c, i + 1, starts, out);
  }
  for (std::int64_t s = v[0]; s <= v[1]; ++s) {
    starts[i] = s;
    seqTTEnumerate(c, i + 1, starts, out);
  }
}

TEST(SchedSeqTimetable, BoundsNeverExcludeAFeasiblePlacement) {
  std::mt19937_64 rng(122);
  auto pick = [&](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); };
  int propagatedCases = 0;
  for (int round = 0; round < 240; ++round) {
    SeqTTCase c;
    std::size_t n = static_cast<std::size_t>(pick(2, 4));
    for (std::size_t i = 0; i < n; ++i) {
      std::int64_t a = pick(0, 12);
      c.intervals.push_back({a, a + pick(0, 6), pick(0, 5), pick(0, 3) == 0 ? 0 : 1});
      c.types.push_back(pick(0, 2));
    }
    for (int k = 0; k < 9; ++k) c.entries.push_back(pick(0, 4));
    c.mode = round % 4;
    SeqTTFixture f;
    f.make(c.intervals, c.types, c.mode == 3 ? V{} : c.entries, c.mode <= 1, c.mode == 0 || c.mode == 2);
    V starts(n, 0);
    std::vector<V> placements;
    seqTTEnumerate(c, 0, starts, placements);
    // A second step: one interval's start is fixed to a value of its window.
    std::size_t fixed = static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(n) - 1));
    std::int64_t value = pick(c.intervals[fixed][0], c.intervals[fixed][1]);
    for (int step = 0; step < 2; ++step) {
      SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
      bool failed = false;
      try {
        if (step == 0) {
          f.start();
        } else {
          f.xs[fixed]->setStartRange(value, value, 0, 0);
        }
        f.propagate();
      } catch (const ZovKSRFailException&) {
        failed = true;
      }
      std::vector<V> kept;
      for (const V& p : placements)
        if (step == 0 || p[fixed] == value) kept.push_back(p);
      if (failed) {
        EXPECT_TRUE(kept.empty()) << kept.size() << " placements remain, such as " << seqTTShow(kept.front()) << " in "
                                  << seqTTShow(c);
        break;
      }
      ++propagatedCases;
      for (const V& p : kept)
        for (std::size_t i = 0; i < n; ++i) {
          ZovsIntervalVarI* x = f.xs[i];
          if (p[i] < 0) {
            EXPECT_FALSE(x->isPresent()) << "interval " << i;
            continue;
          }
          EXPECT_FALSE(x->isAbsent()) << "interval " << i;
          EXPECT_LE(x->getStartMin(), p[i]) << "interval " << i;
          EXPECT_GE(x->getStartMax(), p[i]) << "interval " << i;
          EXPECT_LE(x->getEndMin(), p[i] + c.intervals[i][2]) << "interval " << i;
          EXPECT_GE(x->getEndMax(), p[i] + c.intervals[i][2]) << "interval " << i;
        }
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << seqTTShow(c);
        return;
      }
    }
  }
  EXPECT_GT(propagatedCases, 80);
}

}  // namespace
