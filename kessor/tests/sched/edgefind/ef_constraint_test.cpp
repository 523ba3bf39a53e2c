#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ef_support.h"
#include "zovp/sched/ef_trees.h"
#include "zovp/sched/precgraph_ct.h"

namespace ef_constraint_test {

using Table = ZovsEFTaskTableI;

std::vector<std::int64_t> rowsOf(const ZovRevPtrStack& stack) {
  std::vector<std::int64_t> rows;
  for (std::int64_t k = 0; k < stack.size(); ++k) rows.push_back(static_cast<ZovsEFPusherI*>(stack[k])->getRow());
  return rows;
}

std::int64_t rowNamed(const char* name) {
  for (std::int64_t r = 0; ZovsEdgeFinderCtI::getClassName(r); ++r)
    if (std::string(ZovsEdgeFinderCtI::getClassName(r)) == name) return r;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Algorithm selection

TEST(EdgeFinderCt, UseOfAnInactiveAlgorithmReusesIt) {
  EfFixture f;
  f.addAll({{0, 10, 4}, {2, 20, 5}});
  f.go(1u << 11);
  ZovsEdgeFinderCtI* ef = f.ef();
  ASSERT_EQ(ef->getActive().size(), 1);
  auto* a = static_cast<ZovsEFPusherI*>(ef->getActive()[0]);
  EXPECT_EQ(a->getAlgorithmId(), 11);
  EXPECT_EQ(a->getPriority64(), 2);
  ef->unuse(&f.m, 1u << 11);
  EXPECT_EQ(ef->getActive().size(), 0);
  ASSERT_EQ(ef->getInactive().size(), 1);
  EXPECT_FALSE(a->isActive());
  ef->use(&f.m, 1u << 11);
  ASSERT_EQ(ef->getActive().size(), 1);
  EXPECT_EQ(ef->getActive()[0], a);
  EXPECT_EQ(ef->getInactive().size(), 0);
  // Active again and queued (its stamp is the queue's).
  EXPECT_TRUE(a->isActive());
}

TEST(EdgeFinderCt, CreationOrderAndClassesOnAUnaryTable) {
  struct Case {
    std::uint64_t mask;
    std::vector<const char*> classes;
    std::int64_t estB;  // after propagation (edge finding alone deduces nothing here)
  };
  const Case cases[] = {
      {(1u << 24) | (1u << 25) | (1u << 26) | (1u << 27) | (1u << 28),
       {"ZovsUnaryEF_nlogn_CtI", "ZovsUnaryEF_nlogn_CtI", "ZovsUnaryEF_nlogn_CtI"},
       2},
      {(1u << 20) | (1u << 11) | (1u << 7) | (1u << 14),
       {"ZovsUnaryEF_nlogn_CtI", "ZovsUnaryDetectablePrec_n2_CtI", "ZovsUnaryCheckOverload_n2_CtI",
        "ZovsUnaryPrecedenceEnergy_CtI"},
       4},
      {(1u << 22) | (1u << 23), {"ZovsUnaryNotFirstNotLast_nlogn_CtI", "ZovsUnaryNotFirstNotLast_n2_CtI"}, 4},
  };
  for (const Case& c : cases) {
    // The resource refuses two variants of one algorithm; the edge finder is asked directly.
    EfFixture f;
    f.addAll({{0, 10, 4}, {2, 20, 5}});
    f.go(1u << 19);
    f.ef()->use(&f.m, c.mask);
    std::vector<std::int64_t> expected = {rowNamed("ZovsUnaryPositions_CtI")};
    for (const char* name : c.classes) expected.push_back(rowNamed(name));
    EXPECT_EQ(rowsOf(f.ef()->getActive()), expected) << c.mask;
    f.propagate();
    EXPECT_EQ(f.xs[1]->getStartMin(), c.estB) << c.mask;
  }
}

TEST(EdgeFinderCt, UnaryOnlyIdOnACumulativeTableRaisesAfterTheOthers) {
  EfFixture f(3);
  f.addAll({{0, 10, 4}, {2, 20, 5}});
  bool raised = false;
  try {
    ZovsPostEdgeFinder(f.r, (1u << 10) | (1u << 15) | (1u << 27));
  } catch (const KivInvalidParameterException& e) {
    raised = true;
    EXPECT_STREQ(e.getMessage(), "Cannot use unary Edge Finder algorithm on non-unary resource.");
    EXPECT_STREQ(e.getMethod(), "ZovsEdgeFinderCtI::use");
    EXPECT_EQ(e.getLine(), 100);
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(rowsOf(f.ef()->getActive()),
            (std::vector<std::int64_t>{rowNamed("ZovsDiscreteEF_n2_CtI"), rowNamed("ZovsDiscreteTriples_n2_CtI")}));
}

TEST(EdgeFinderCt, TwoPassBodiesLeaveTheTableMirroredAndOneTaskRunsNone) {
  struct Case {
    std::vector<EfTask> tasks;
    bool mirrored;
  };
  const Case cases[] = {
      {{{0, 10, 4}, {2, 20, 5}}, true}, {{{0, 10, 4}}, false}, {{{0, 10, 4, true}, {2, 20, 5, true}}, false}};
  for (const Case& c : cases) {
    EfFixture f;
    f.addAll(c.tasks);
    f.go(1u << 14);
    EXPECT_EQ(f.table()->isMirrored(), c.mirrored) << c.tasks.size();
  }
}

// Rank events remove ranked tasks on a unary table only; without a graph nothing is ranked.
TEST(EdgeFinderCt, RankEventsOnACumulativeTableAreIgnored) {
  for (std::int64_t capacity : {1, 3}) {
    EfFixture f(capacity);
    f.addAll({{0, 10, 4}, {2, 20, 5}});
    f.go(1u << 10);
    std::int64_t before = f.table()->getTaskCount();
    f.ef()->getRankFirstCatcher()->propagate();
    f.ef()->getRankLastCatcher()->propagate();
    EXPECT_EQ(f.table()->getTaskCount(), before) << capacity;
    EXPECT_NO_THROW(f.propagate());
  }
}

// A task ranked first on the resource's precedence graph leaves the task set; the edge finder
// bounds the ranked-first chain by the latest start of the tasks left (mirrored pass).
TEST(EdgeFinderCt, RankedTasksLeaveTheSetAndBoundTheChain) {
  EfFixture f;
  f.addAll({{0, 100, 5}, {0, 100, 5}, {0, 100, 5}});
  f.r->use(0x4);
  ZovsPostEdgeFinder(f.r, 1u << 11);
  f.r->closeContributionSet(false);
  f.start();
  auto* ct = static_cast<ZovsPrecGraphCtI*>(f.r->getPrecGraphCt(false));
  ASSERT_NE(ct->getGraph(), nullptr);
  EXPECT_EQ(f.table()->getTaskCount(), 3);
  ct->rankFirstInDecision(f.ds[0], 2, 32);
  f.propagate();
  EXPECT_FALSE(f.table()->isMember(f.ds[0]->getIndex()));
  EXPECT_EQ(f.table()->getTaskCount(), 2);
  EXPECT_EQ(f.xs[0]->getEndMax(), 90);
  EXPECT_EQ(f.xs[1]->getEndMax(), 100);
  EXPECT_EQ(f.xs[2]->getEndMax(), 100);
}

// ---------------------------------------------------------------------------------------------
// The task table

// The positions algorithm has no sweep here: its propagation only prepares the table.
constexpr std::uint64_t kPrepareOnly = 1u << 19;

TEST(EFTaskTable, WindowsOfStepsAndZeroLengthPulses) {
  struct Item {
    std::int64_t sMin, sMax, lMin, lMax, eMin, eMax;
    ZovsDemandI::AtomKind kind;
    std::int64_t est, lct, duration;
    std::uint64_t flags;  // of 0x1c
    bool regular;
  };
  const std::vector<std::vector<Item>> cases = {
      {{0, 10, 0, 100, 0, 110, ZovsDemandI::StartAtom, 0, kEfMax, kEfMax - 10, 0, true},
       {0, 15, 0, 100, 5, 20, ZovsDemandI::EndAtom, 5, kEfMax, kEfMax - 20, 0, true}},
      {{0, 30, 4, 4, 4, 34, ZovsDemandI::PulseAtom, 0, 34, 4, 0, true},
       {2, 6, 0, 4, 3, 6, ZovsDemandI::PulseAtom, 2, 6, 1, 0x14, false},
       {5, 9, 0, 4, 5, 9, ZovsDemandI::PulseAtom, 5, 9, 1, 0x1c, false}},
  };
  for (const std::vector<Item>& items : cases) {
    EfFixture f;
    for (const Item& it : items) f.add(f.interval(it.sMin, it.sMax, it.lMin, it.lMax, it.eMin, it.eMax), it.kind);
    f.go(kPrepareOnly);
    Table* t = f.table();
    std::int64_t regular = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(i);
      const Item& it = items[i];
      std::int64_t slot = f.ds[i]->getIndex();
      EXPECT_EQ(t->est(slot), it.est);
      EXPECT_EQ(t->lct(slot), it.lct);
      EXPECT_EQ(t->duration(slot), it.duration);
      EXPECT_EQ(t->taskFlags(slot) & 0x1c, it.flags);
      EXPECT_EQ(t->isRegular(slot), it.regular);
      regular += it.regular;
    }
    EXPECT_EQ(t->getRegularCount(), regular);
  }
}

TEST(EFTaskTable, CumulativeHorizonClipsTheLatestEnd) {
  EfFixture f(3);
  f.addAll({{0, kEfMax, 4}, {0, 20, 5}});
  f.go(1u << 10);
  Table* t = f.table();
  // The two-pass sweep leaves the table mirrored: read it forward.
  if (t->isMirrored()) t->mirror();
  EXPECT_FALSE(t->isUnary());
  EXPECT_EQ(t->getHorizon(), 1501199875790164);
  EXPECT_EQ(t->lct(0), 1501199875790164);
  EXPECT_NE(t->taskFlags(0) & Table::TaskClippedLct, 0u);
  EXPECT_FALSE(t->isRegular(0));
  EXPECT_EQ(t->lct(1), 20);
  // A task that starts at or beyond the horizon leaves the set, flagged on both sides.
  EfFixture g(3);
  std::int64_t h = 1501199875790164;
  g.addAll({{h + 10, h + 20, 5}, {0, 20, 5}, {2, 30, 5}});
  g.go(1u << 10);
  EXPECT_FALSE(g.table()->isMember(0));
  EXPECT_EQ(g.table()->taskFlags(0) & 0x180, 0x180u);
  EXPECT_EQ(g.table()->getTaskCount(), 2);
}

TEST(EFTaskTable, FixedPrefixIsCut) {
  EfFixture f(3);
  f.addAll({{0, 5, 5}, {2, 7, 5}, {4, 10, 6}, {6, 20, 3}});
  f.go(1u << 10);
  Table* t = f.table();
  if (t->isMirrored()) t->mirror();
  EXPECT_FALSE(t->isMember(0));
  EXPECT_EQ(t->est(1), 6);
  EXPECT_EQ(t->duration(1), 1);
  EXPECT_EQ(t->est(2), 6);
  EXPECT_EQ(t->duration(2), 4);
  EXPECT_NE(t->taskFlags(1) & Table::TaskCutByPrefix, 0u);
  EXPECT_NE(t->taskFlags(2) & Table::TaskCutByPrefix, 0u);
  EXPECT_EQ(t->est(3), 6);
  EXPECT_EQ(t->duration(3), 3);
  EXPECT_EQ(t->taskFlags(3) & Table::TaskCutByPrefix, 0u);
  EXPECT_EQ(t->getTaskCount(), 3);
}

TEST(EFTaskTable, EnergyCapsDurationAndHeight) {
  EfFixture f(5);
  f.add(f.interval(0, 20, 1, 10, 1, 30), ZovsDemandI::PulseAtom, 3);
  f.addAll({{0, 30, 3, false, 1, 10}});
  f.go(1u << 10);
  Table* t = f.table();
  if (t->isMirrored()) t->mirror();
  t->pushEnergyMax(0, 10);
  EXPECT_EQ(f.xs[0]->getLengthMax(), 4);
  t->pushEnergyMax(1, 10);
  EXPECT_EQ(f.ds[1]->getHeightMax(), 4);
}

// Two steps at start whose durations together exceed the interval maximum: the overflow sweeps
// drop the optional pulse that no representable sum could hold (the steps occupy the resource up
// to the horizon, so it cannot be present), and no product wraps.
TEST(EFTaskTable, OverflowSweepsDropATaskThatCannotBeRepresented) {
  EfFixture f;
  f.add(f.interval(0, 0, 0, kEfMax, 0, kEfMax), ZovsDemandI::StartAtom);
  f.add(f.interval(0, 10, 0, kEfMax, 0, kEfMax), ZovsDemandI::StartAtom);
  f.add(f.optional(20, 25, 5, 5, 25, 30), ZovsDemandI::PulseAtom);
  f.go(kPrepareOnly);
  Table* t = f.table();
  std::int64_t x = f.ds[2]->getIndex();
  EXPECT_FALSE(t->isMember(x));
  EXPECT_NE(t->taskFlags(x) & Table::TaskDropped, 0u);
  EXPECT_TRUE(f.xs[2]->isAbsent() || f.ds[2]->isNull());
  EXPECT_TRUE(t->isMember(f.ds[0]->getIndex()));
  EXPECT_TRUE(t->isMember(f.ds[1]->getIndex()));
  EXPECT_NE(t->getMode() & Table::ModeOverflowCheck, 0u);
}

TEST(EFTaskTable, MirroredFailureReportsTheNegatedWindow) {
  for (bool mirrored : {false, true}) {
    EfFixture f;
    f.addAll({{0, 10, 4}, {2, 20, 5}});
    f.go(1u << 20);
    Table* t = f.table();
    if (t->isMirrored() != mirrored) t->mirror();
    EXPECT_THROW(t->fail(3, 5), ZovKSRFailException);
    EXPECT_EQ(f.failLow(), mirrored ? -3 : 3);
    EXPECT_EQ(f.failHigh(), mirrored ? -5 : 5);
    EXPECT_EQ(f.failCause(), 29);
  }
}

// A failure inside a phase still charges the phase's work: the open meters are flushed first.
TEST(EFTaskTable, AFailureChargesTheOpenMeters) {
  EfFixture f;
  f.addAll({{0, 10, 4}, {2, 20, 5}});
  f.go(1u << 20);
  Table* t = f.table();
  double before = f.m.getWork();
  {
    Table::WorkMeter outer(t, 100, 2);
    outer.count(5);
    Table::WorkMeter inner(t, 1, 1);
    inner.count(3);
    EXPECT_THROW(t->fail(0, 10), ZovKSRFailException);
    EXPECT_DOUBLE_EQ(f.m.getWork() - before, 100 + 2 * 5 + 1 + 3);
  }
  EXPECT_DOUBLE_EQ(f.m.getWork() - before, 100 + 2 * 5 + 1 + 3);
}

// A demand that joins during search grows the table; backtracking past the growth gives the slot
// count back, and the next prepare recounts the set and rebuilds the orders.
TEST(EFTaskTable, BacktrackingPastAResizeRecountsTheSet) {
  EfFixture f;
  f.addAll({{0, 10, 4}, {0, 20, 5}});
  ZovsPostEdgeFinder(f.r, 1u << 15);
  f.start();
  Table* t = f.table();
  ASSERT_EQ(t->getSlotCount(), 2);
  f.m.pushState();
  f.add({0, 30, 3});
  f.propagate();
  EXPECT_EQ(t->getSlotCount(), 3);
  EXPECT_EQ(t->getTaskCount(), 3);
  f.m.popState();
  EXPECT_EQ(t->getSlotCount(), 2);
  f.xs[1]->setStartMin(2, 4, 1);
  f.propagate();
  EXPECT_EQ(t->getTaskCount(), 2);
  EXPECT_EQ(f.xs[1]->getStartMin(), 4);
}

TEST(EFTaskTable, TreeShapes) {
  struct Case {
    std::int64_t n;
    std::uint64_t leaves, nodes, depth;
  };
  for (const Case& c : {Case{5, 8, 12, 3}, Case{2, 2, 3, 1}, Case{1, 2, 2, 1}, Case{8, 8, 15, 3}, Case{9, 16, 24, 4}}) {
    ZovsEFTreeShape s(c.n);
    EXPECT_EQ(s.leafCount, c.leaves) << c.n;
    EXPECT_EQ(s.nodeCount, c.nodes) << c.n;
    EXPECT_EQ(s.depth, c.depth) << c.n;
  }
}

}  // namespace ef_constraint_test
