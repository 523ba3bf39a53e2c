#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "disjunctive_support.h"
#include "kiv/scheduling/sched_exceptions.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/transition_time.h"

namespace {

using DisjTable = std::vector<std::vector<std::int64_t>>;

// Transition distances given by a table over the demands' indices (the table is the caller's: the
// object lives on the manager's heap and is never destroyed).
class DisjTestTransitions : public ZovsTransitionTimeI {
public:
  DisjTestTransitions(ZovsSchedulerI* s, const DisjTable* table) : ZovsTransitionTimeI(s), table_(*table) {}
  std::int64_t getDistance(const ZovsDemandI* a, const ZovsDemandI* b) const override {
    return table_[a->getIndex()][b->getIndex()];
  }
  std::int64_t getMinDistance() const override { return extreme(false); }
  std::int64_t getMaxDistance() const override { return extreme(true); }
  std::int64_t getRangeDistance(std::int64_t, std::int64_t, std::int64_t, std::int64_t) const override { return 0; }
  std::int64_t getMaxOut(const ZovsDemandI* d) const override { return row(d->getIndex(), true, true); }
  std::int64_t getMaxOutOfRange(std::int64_t a, std::int64_t) const override { return row(a, true, true); }
  std::int64_t getMaxIn(const ZovsDemandI* d) const override { return row(d->getIndex(), false, true); }
  std::int64_t getMaxInOfRange(std::int64_t a, std::int64_t) const override { return row(a, false, true); }
  std::int64_t getMinOut(const ZovsDemandI* d) const override { return row(d->getIndex(), true, false); }
  std::int64_t getMinOutOfRange(std::int64_t a, std::int64_t) const override { return row(a, true, false); }
  std::int64_t getMinIn(const ZovsDemandI* d) const override { return row(d->getIndex(), false, false); }
  std::int64_t getMinInOfRange(std::int64_t a, std::int64_t) const override { return row(a, false, false); }
  std::int64_t getMinLeaving(std::int64_t, std::int64_t) const override { return 0; }
  std::int64_t getMinEntering(std::int64_t, std::int64_t) const override { return 0; }
  void getDistances(const ZovsDemandI* a, const ZovsDemandI* b, std::int64_t& ab, std::int64_t& ba) const override {
    ab = getDistance(a, b);
    ba = getDistance(b, a);
  }
  std::int64_t getTriangleExcess() const override { return 0; }

private:
  // The smallest or largest distance out of (or into) the demand of index a, to the others.
  std::int64_t row(std::int64_t a, bool out, bool largest) const {
    std::int64_t v = largest ? 0 : INT64_MAX;
    for (std::size_t b = 0; b < table_.size(); ++b) {
      if (static_cast<std::int64_t>(b) == a) continue;
      std::int64_t t = out ? table_[a][b] : table_[b][a];
      v = largest ? std::max(v, t) : std::min(v, t);
    }
    return v == INT64_MAX ? 0 : v;
  }
  std::int64_t extreme(bool largest) const {
    std::int64_t v = largest ? 0 : INT64_MAX;
    for (const auto& r : table_)
      for (std::int64_t t : r) v = largest ? std::max(v, t) : std::min(v, t);
    return v;
  }
  const DisjTable& table_;
};

// Which constraint a case runs.
enum class DisjKind { Plain, Incremental };
const char* disjKindName(DisjKind k) { return k == DisjKind::Plain ? "plain" : "incremental"; }
void disjPost(DisjFixture& f, DisjKind k) {
  if (k == DisjKind::Plain) {
    ASSERT_NE(ZovsPostDisjunctiveCt(f.r), nullptr);
  } else {
    ASSERT_NE(ZovsPostIncrementalDisjunctiveCt(f.r), nullptr);
  }
}

// Runs f and tells whether the engine failed.
bool disjFails(const std::function<void()>& f) {
  try {
    f();
    return false;
  } catch (const ZovKSRFailException&) {
    return true;
  }
}

// ---------------------------------------------------------------------------------------------
// Worked examples

TEST(SchedDisjunctive, DetectablePrecedenceAfterAStartMove) {
  // i: start 3..10 (just raised from 0), length 5; j: start 6..7, length 2. j's latest start lies
  // before i's new earliest end: j precedes i and i starts at j's earliest end at the earliest.
  struct Case {
    DisjKind kind;
    bool iOptional;
    std::int64_t startMinI, endMaxJ;
  };
  const Case cases[] = {
      {DisjKind::Incremental, false, 8, 9},
      {DisjKind::Plain, false, 8, 9},
      // Optional i without presence relation: j is not pushed by i, i is still pushed by j.
      {DisjKind::Incremental, true, 8, 9},
      {DisjKind::Plain, true, 8, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(disjKindName(c.kind)) + (c.iOptional ? ", optional i" : ""));
    DisjFixture f;
    ZovsDemandI* i = f.pulse(0, 10, 5, 5, !c.iOptional);
    ZovsDemandI* j = f.pulse(6, 7, 2, 2);
    disjPost(f, c.kind);
    f.run();
    EXPECT_EQ(i->getInterval()->getStartMin(), 0);
    i->getInterval()->setStartMin(3, 4, 0);
    f.propagate();
    EXPECT_EQ(i->getInterval()->getStartMin(), c.startMinI);
    EXPECT_EQ(j->getInterval()->getEndMax(), c.endMaxJ);
    EXPECT_EQ(j->getInterval()->getStartMin(), 6);
  }
}

TEST(SchedDisjunctive, AnOptionalIntervalDoesNotPushAPresentOne) {
  // o: optional, start 0..1, length 4; d: present, start 2..20, length 5. o can not follow d, so o
  // precedes d: d is not pushed on o's account, but o's end is capped by d's latest start.
  for (DisjKind kind : {DisjKind::Plain, DisjKind::Incremental}) {
    SCOPED_TRACE(disjKindName(kind));
    DisjFixture f;
    ZovsDemandI* o = f.pulse(0, 1, 4, 4, false);
    ZovsDemandI* d = f.pulse(2, 20, 5, 5);
    disjPost(f, kind);
    f.run();
    EXPECT_EQ(d->getInterval()->getStartMin(), 2);
    EXPECT_FALSE(o->getInterval()->isAbsent());
    // Once o is present it pushes d.
    o->getInterval()->setPresence(true, 10, 0);
    f.propagate();
    EXPECT_EQ(d->getInterval()->getStartMin(), 4);
  }
}

TEST(SchedDisjunctive, StepsThatMustPrecedeAnotherDemand) {
  // A step at start occupies the resource from its start on: when it must come before a pulse it
  // becomes absent, or the branch fails when it is present.
  struct Case {
    DisjKind kind;
    bool present;
  };
  for (const Case& c : {Case{DisjKind::Plain, false}, Case{DisjKind::Plain, true}, Case{DisjKind::Incremental, false},
                        Case{DisjKind::Incremental, true}}) {
    SCOPED_TRACE(std::string(disjKindName(c.kind)) + (c.present ? ", present" : ", optional"));
    DisjFixture f;
    ZovsIntervalVarI* x = c.present ? f.interval(0, 5, 1, 1, 1, 6) : f.optional(0, 5, 1, 1, 1, 6);
    f.add(x, ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::StartAtom));
    f.pulse(2, 3, 5, 5);
    disjPost(f, c.kind);
    bool failed = disjFails([&] { f.run(); });
    EXPECT_EQ(failed, c.present);
    if (!failed) {
      EXPECT_TRUE(x->isAbsent());
    }
  }
}

TEST(SchedDisjunctive, TwoStepsAtStartCannotBothStay) {
  for (DisjKind kind : {DisjKind::Plain, DisjKind::Incremental}) {
    for (bool bothPresent : {false, true}) {
      SCOPED_TRACE(std::string(disjKindName(kind)) + (bothPresent ? ", present" : ", one optional"));
      DisjFixture f;
      ZovsIntervalVarI* a = f.interval(0, 5, 1, 1, 1, 6);
      ZovsIntervalVarI* b = bothPresent ? f.interval(0, 5, 1, 1, 1, 6) : f.optional(0, 5, 1, 1, 1, 6);
      f.add(a, ZovsDemandI::makeAtom(a, 1, 1, ZovsDemandI::StartAtom));
      f.add(b, ZovsDemandI::makeAtom(b, 1, 1, ZovsDemandI::StartAtom));
      disjPost(f, kind);
      bool failed = disjFails([&] { f.run(); });
      EXPECT_EQ(failed, bothPresent);
      if (!failed) {
        EXPECT_TRUE(b->isAbsent());
      }
    }
  }
}

TEST(SchedDisjunctive, OneDemandIsLeftAlone) {
  for (DisjKind kind : {DisjKind::Plain, DisjKind::Incremental}) {
    SCOPED_TRACE(disjKindName(kind));
    DisjFixture f;
    ZovsDemandI* d = f.pulse(0, 10, 3, 3);
    disjPost(f, kind);
    f.run();
    EXPECT_EQ(windowOf(d->getInterval()), (Window{0, 10, 3, 13, 3, 3}));
  }
}

TEST(SchedDisjunctive, ZeroLengthDemandsArePushedAtMostToTheirOwnEnds) {
  // z: start 4..5, length 0..2; p: present, [1, 6). z can neither precede nor follow p with a
  // positive length; while it may take no time its end is lowered at most to its own latest start
  // (5, not p's start 1), and it pushes nothing.
  DisjFixture f;
  ZovsDemandI* z = f.pulse(4, 5, 0, 2);
  ZovsDemandI* p = f.pulse(1, 1, 5, 5);
  disjPost(f, DisjKind::Incremental);
  f.run();
  EXPECT_EQ(windowOf(z->getInterval()), (Window{4, 5, 4, 5, 0, 1}));
  EXPECT_EQ(windowOf(p->getInterval()), (Window{1, 1, 6, 6, 5, 5}));
  // Once z must take time it must follow p, which it can not.
  EXPECT_TRUE(disjFails([&] {
    z->getInterval()->setLengthMin(1, 8, 0);
    f.propagate();
  }));
}

TEST(SchedDisjunctive, TransitionDistancesSeparateOrderedDemands) {
  // a: present, start 5..5, length 5 (end 10); b: start 0..20, length 3, earliest end above a's
  // latest start: b can not precede a. With tt(a -> b) = 5, b starts at 15 at the earliest.
  for (DisjKind kind : {DisjKind::Plain, DisjKind::Incremental}) {
    SCOPED_TRACE(disjKindName(kind));
    DisjFixture f;
    const DisjTable table{{0, 5}, {0, 0}};
    f.r->setTransitionTime(f.m.make<DisjTestTransitions>(f.s, &table), false);
    f.pulse(5, 5, 5, 5);
    ZovsDemandI* b = f.pulse(3, 20, 3, 3);
    disjPost(f, kind);
    f.run();
    EXPECT_EQ(b->getInterval()->getStartMin(), 15);
  }
}

TEST(SchedDisjunctive, ThePlainConstraintOnANonUnaryResource) {
  DisjFixture f(0);
  f.pulse(0, 10, 3, 3);
  disjPost(f, DisjKind::Plain);
  try {
    f.run();
    ADD_FAILURE() << "no exception";
  } catch (const KivNotYetImplementedException& e) {
    EXPECT_STREQ(e.getMessage(), "Not yet implemented");
  }
}

TEST(SchedDisjunctive, GraphFormsReceivePrecedencesOrRankFacts) {
  // d: present, start 0..0, length 5; o: present, start 2..10, length 3. o can not precede d.
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "full form" : "light form");
    DisjFixture f;
    ZovsDemandI* d = f.pulse(0, 0, 5, 5);
    ZovsDemandI* o = f.pulse(2, 10, 3, 3);
    f.r->use(full ? 0x8 : 0x4);
    disjPost(f, DisjKind::Plain);
    f.run();
    auto* pg = static_cast<ZovsPrecGraphCtI*>(f.r->getConstraint(ZovsResourceI::PrecGraphSlot));
    ASSERT_NE(pg, nullptr);
    ASSERT_NE(pg->getGraph(), nullptr);
    EXPECT_EQ(o->getInterval()->getStartMin(), 5);
    ZovsPrecGraphI* g = pg->getGraph();
    if (full) {
      EXPECT_FALSE(g->row(d->getNodeIndex())->isExplicitSuccessor(o->getNodeIndex()));
      EXPECT_FALSE(g->node(o->getNodeIndex())->canBeFirst());
      EXPECT_FALSE(g->node(d->getNodeIndex())->canBeLast());
    } else {
      EXPECT_TRUE(g->node(d->getNodeIndex())->successors.contains(o->getNodeIndex()));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Mode of the incremental constraint

TEST(SchedDisjunctive, ModeChoiceOnACapacityResource) {
  constexpr std::uint64_t kCumulative = ZovsResourceI::HasActiveDemand | ZovsResourceI::AllAdded;
  struct Case {
    const char* what;
    std::vector<std::int64_t> heights;
    bool on;
    std::int64_t threshold;
  };
  const Case cases[] = {
      {"6, 6, 3", {6, 6, 3}, true, 5},
      {"6 then ten of 4", {6, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, false, 0},
      {"6, 6, 6, 4, 4, 4, 4, 4", {6, 6, 6, 4, 4, 4, 4, 4}, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisjFixture f(kCumulative);
    f.r->setCapacity(10);
    std::int64_t t = 0;
    for (std::int64_t h : c.heights) f.pulse(10 * t, 10 * t + 5, 2, 2, true, h), ++t;
    ZovsIncrementalDisjunctiveCtI* ct = ZovsPostIncrementalDisjunctiveCt(f.r);
    ASSERT_NE(ct, nullptr);
    f.run();
    EXPECT_EQ(ct->isSwitchedOff(), !c.on);
    if (!c.on) continue;
    EXPECT_EQ(ct->getMode(), 1);
    EXPECT_EQ(ct->getThreshold(), c.threshold);
    // A demand of height 3 added later is excluded at once.
    ZovsDemandI* late = f.pulse(0, 100, 2, 2, true, 3);
    EXPECT_TRUE(late->getFlags() & ZovsDemandFlags::Disjunctive);
    EXPECT_FALSE(ct->isActive(late));
    // A demand of height 7 lowers the threshold to 10 - 7 + 1: demands of height 4 now take part.
    ZovsDemandI* large = f.pulse(200, 300, 2, 2, true, 7);
    EXPECT_EQ(ct->getThreshold(), 4);
    EXPECT_TRUE(ct->isActive(large));
  }
}

TEST(SchedDisjunctive, HeightsOfDemandsThatMustOverlapAreReduced) {
  // Capacity 10: i of height 6 and j of height 4..5 must overlap; j keeps height 4 at most. Two
  // demands of heights 6 and 5 exclude each other.
  DisjFixture f(ZovsResourceI::HasActiveDemand | ZovsResourceI::AllAdded);
  f.r->setCapacity(10);
  f.pulse(0, 0, 6, 6, true, 6);
  ZovsDemandI* j = f.pulse(2, 3, 3, 3);
  ZovsIntervalVarI* y = j->getInterval();
  (void)y;
  ZovsIntervalVarI* x = f.interval(2, 3, 3, 3, 5, 6);
  ZovsDemandI* k = f.add(x, ZovsDemandI::makeAtom(x, 4, 5, ZovsDemandI::PulseAtom));
  ZovsDemandI* h = f.pulse(0, 20, 2, 2, true, 6);
  ZovsIncrementalDisjunctiveCtI* ct = ZovsPostIncrementalDisjunctiveCt(f.r);
  f.run();
  ASSERT_FALSE(ct->isSwitchedOff());
  EXPECT_EQ(ct->getMode(), 1);
  EXPECT_EQ(k->getHeightMax(), 4);
  // h (height 6) may not overlap the first demand (height 6): it starts at 6 at the earliest.
  EXPECT_EQ(h->getInterval()->getStartMin(), 6);
}

// A requirement of a state within a range, aligned at start or not, over a present interval.
ZovsDemandI* disjState(DisjFixture& f, std::int64_t a, std::int64_t b, std::int64_t p, std::uint64_t lo,
                       std::uint64_t hi, bool startAligned) {
  ZovsIntervalVarI* x = f.interval(a, b, p, p, a + p, b + p);
  ZovsStateRequirement r;
  r.rangeGiven = true;
  r.low = lo;
  r.high = hi;
  r.constant = true;
  r.startAligned = startAligned;
  return f.add(x, ZovsDemandI::makeStateRequirement(x, r));
}

TEST(SchedDisjunctive, StateRequirements) {
  struct Case {
    const char* what;
    std::uint64_t jLo, jHi;
    bool iStartAligned;
    std::int64_t jStartMin;
  };
  // i: start 5..6, length 5; j: start 3..12, length 4, so that j ends after i starts.
  const Case cases[] = {
      // Incompatible states exclude each other: j can not precede i (it ends after i's latest
      // start), so it follows i.
      {"disjoint ranges", 2, 2, false, 10},
      // Compatible states may overlap.
      {"same state", 1, 1, false, 3},
      // A start-aligned i: a compatible j that overlaps it can not start before it.
      {"start-aligned", 1, 3, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisjFixture f(ZovsResourceI::StateResource);
    disjState(f, 5, 6, 5, 1, 1, c.iStartAligned);
    ZovsDemandI* j = disjState(f, 3, 12, 4, c.jLo, c.jHi, false);
    ZovsIncrementalDisjunctiveCtI* ct = ZovsPostIncrementalDisjunctiveCt(f.r);
    f.run();
    ASSERT_FALSE(ct->isSwitchedOff());
    EXPECT_EQ(ct->getMode(), 2);
    EXPECT_EQ(ct->getActiveCount(), 2);
    EXPECT_EQ(j->getInterval()->getStartMin(), c.jStartMin);
  }
}

TEST(SchedDisjunctive, CleanModeDropsDemandsFixedInTime) {
  // A state resource whose timetable is in use: present demands fixed in time leave the orders, at
  // the attach or at the event that fixes them.
  DisjFixture f(ZovsResourceI::StateResource);
  ZovsDemandI* fixed = disjState(f, 0, 0, 5, 1, 1, false);
  ZovsDemandI* moving = disjState(f, 10, 20, 5, 1, 1, false);
  f.r->use(0x1);
  ZovsIncrementalDisjunctiveCtI* ct = ZovsPostIncrementalDisjunctiveCt(f.r);
  f.run();
  ASSERT_FALSE(ct->isSwitchedOff());
  EXPECT_TRUE(ct->getOwnFlags() & ZovsIncrementalDisjunctiveCtI::CleanMode);
  EXPECT_EQ(ct->getCleanCt(), nullptr);
  EXPECT_FALSE(ct->isActive(fixed));
  EXPECT_TRUE(ct->isActive(moving));
  moving->getInterval()->setStartMax(10, 5, 0);
  f.propagate();
  EXPECT_FALSE(ct->isActive(moving));
  EXPECT_EQ(ct->getActiveCount(), 0);
}

TEST(SchedDisjunctive, RankedDemandsLeaveTheOrders) {
  for (bool full : {false, true}) {
    for (bool first : {true, false}) {
      SCOPED_TRACE(std::string(full ? "full form" : "light form") + (first ? ", ranked first" : ", ranked last"));
      DisjFixture f;
      ZovsDemandI* a = f.pulse(0, 20, 4, 4);
      ZovsDemandI* b = f.pulse(0, 20, 4, 4);
      f.r->use(full ? 0x8 : 0x4);
      ZovsIncrementalDisjunctiveCtI* ct = ZovsPostIncrementalDisjunctiveCt(f.r);
      f.run();
      auto* pg = static_cast<ZovsPrecGraphCtI*>(f.r->getConstraint(ZovsResourceI::PrecGraphSlot));
      ASSERT_NE(pg->getGraph(), nullptr);
      // An event of this node makes the orders current, then a is ranked.
      b->getInterval()->setStartMax(19, 5, 0);
      f.propagate();
      EXPECT_EQ(ct->getActiveCount(), 2);
      if (first) {
        pg->rankFirst(a);
      } else {
        pg->rankLastInDecision(a, pg->nextFreeLastPosition(), 0);
      }
      f.propagate();
      EXPECT_FALSE(ct->isActive(a));
      EXPECT_TRUE(ct->isActive(b));
    }
  }
}

TEST(SchedDisjunctive, BacktrackingRebuildsTheOrders) {
  DisjFixture f;
  ZovsDemandI* a = f.pulse(0, 20, 4, 4);
  ZovsDemandI* b = f.pulse(0, 20, 4, 4, false);
  ZovsIncrementalDisjunctiveCtI* ct = ZovsPostIncrementalDisjunctiveCt(f.r);
  f.run();
  EXPECT_EQ(ct->getActiveCount(), 2);
  f.m.pushState();
  b->getInterval()->setPresence(false, 10, 0);
  f.propagate();
  EXPECT_EQ(ct->getActiveCount(), 1);
  f.m.popState();
  f.m.pushState();
  a->getInterval()->setStartMax(0, 5, 0);
  f.propagate();
  // b is back in the orders and pushed after a; a, fixed and over before anything undecided can
  // start, then leaves them.
  EXPECT_TRUE(ct->isActive(b));
  EXPECT_EQ(b->getInterval()->getStartMin(), 4);
  EXPECT_FALSE(ct->isActive(a));
  EXPECT_EQ(ct->getActiveCount(), 1);
  f.m.popState();
}

// ---------------------------------------------------------------------------------------------
// Against enumeration

// Builds the tasks as pulses on a fresh fixture with the constraint of the given kind, and the
// transition distances of the reference when asked (the table stays with the caller).
void disjBuild(DisjFixture& f, const std::vector<RefTask>& tasks, DisjKind kind, DisjTable* table = nullptr) {
  for (const RefTask& t : tasks) f.pulse(t.a, t.b, t.p, t.p, !t.optional);
  if (table) {
    table->assign(tasks.size(), std::vector<std::int64_t>(tasks.size(), 0));
    for (std::size_t i = 0; i < tasks.size(); ++i)
      for (std::size_t j = 0; j < tasks.size(); ++j)
        (*table)[i][j] = i == j ? 0 : refDistance(tasks[i], tasks[j], true);
    f.r->setTransitionTime(f.m.make<DisjTestTransitions>(f.s, table), false);
  }
  disjPost(f, kind);
}

std::string disjDescribe(const std::vector<RefTask>& tasks) {
  std::ostringstream os;
  for (const RefTask& t : tasks)
    os << "[" << t.a << ".." << t.b << " p" << t.p << " type " << t.type << (t.optional ? " opt" : "") << "] ";
  return os.str();
}

TEST(SchedDisjunctive, EveryBoundIsImpliedByTheFeasibleSequencings) {
  std::mt19937_64 rng(123);
  for (int round = 0; round < 160; ++round) {
    std::int64_t n = 2 + round % 6;
    bool transitions = round % 2 == 1;
    // No precedence graph, a light one, a full one.
    int graph = (round / 2) % 3;
    std::vector<RefTask> tasks = refRandomTasks(rng, n, n >= 6 ? 2 : 3);
    RefSupport ref = refEnumerate(tasks, transitions);
    for (DisjKind kind : {DisjKind::Plain, DisjKind::Incremental}) {
      SCOPED_TRACE(std::string(disjKindName(kind)) + (transitions ? " with distances " : " ") + "graph " +
                   std::to_string(graph) + " " + disjDescribe(tasks));
      DisjFixture f;
      DisjTable table;
      if (graph > 0) f.r->use(graph == 1 ? 0x4 : 0x8);
      disjBuild(f, tasks, kind, transitions ? &table : nullptr);
      bool failed = disjFails([&] { f.run(); });
      if (!ref.feasible) continue;
      ASSERT_FALSE(failed);
      for (std::size_t i = 0; i < tasks.size(); ++i) {
        ZovsIntervalVarI* x = f.xs[i];
        if (!ref.canBePresent[i]) continue;
        ASSERT_FALSE(x->isAbsent()) << "task " << i;
        EXPECT_LE(x->getStartMin(), ref.startMin[i]) << "task " << i;
        EXPECT_GE(x->getStartMax(), ref.startMax[i]) << "task " << i;
      }
    }
  }
}

// Every placement of the tasks (a start in each window, or absence for an optional task) that the
// test accepts: per task, whether some placement has it present, and its smallest and largest
// start there.
RefSupport disjEnumeratePlacements(const std::vector<RefTask>& tasks,
                                   const std::function<bool(const std::vector<std::int64_t>&)>& accept) {
  RefSupport out;
  std::size_t n = tasks.size();
  out.canBePresent.assign(n, false);
  out.canBeAbsent.assign(n, false);
  out.startMin.assign(n, INT64_MAX);
  out.startMax.assign(n, INT64_MIN);
  // Choice per task: -1 absent (optional ones only), else a start in its window.
  std::vector<std::int64_t> choice(n);
  std::function<void(std::size_t)> place = [&](std::size_t k) {
    if (k == n) {
      if (!accept(choice)) return;
      out.feasible = true;
      for (std::size_t i = 0; i < n; ++i) {
        if (choice[i] < 0) {
          out.canBeAbsent[i] = true;
          continue;
        }
        out.canBePresent[i] = true;
        out.startMin[i] = std::min(out.startMin[i], choice[i]);
        out.startMax[i] = std::max(out.startMax[i], choice[i]);
      }
      return;
    }
    if (tasks[k].optional) {
      choice[k] = -1;
      place(k + 1);
    }
    for (std::int64_t v = tasks[k].a; v <= tasks[k].b; ++v) {
      choice[k] = v;
      place(k + 1);
    }
  };
  place(0);
  return out;
}

// Whether two placed tasks overlap.
bool disjOverlap(const std::vector<RefTask>& tasks, const std::vector<std::int64_t>& choice, std::size_t i,
                 std::size_t j) {
  return choice[i] >= 0 && choice[j] >= 0 && choice[i] < choice[j] + tasks[j].p && choice[j] < choice[i] + tasks[i].p;
}

TEST(SchedDisjunctive, LargeDemandsKeepEveryFeasiblePlacement) {
  // Capacity 10; the first demand's height is a range of up to three values, the others fixed.
  std::mt19937_64 rng(99);
  int attached = 0;
  int reduced = 0;
  for (int round = 0; round < 120; ++round) {
    std::int64_t n = 2 + round % 4;
    std::vector<RefTask> tasks = refRandomTasks(rng, n, 1, 10);
    std::vector<std::int64_t> heights;
    for (std::int64_t i = 0; i < n; ++i) heights.push_back(3 + static_cast<std::int64_t>(rng() % 6));
    std::int64_t firstMin = std::max<std::int64_t>(3, heights[0] - static_cast<std::int64_t>(rng() % 3));
    // Every height of the first demand, every placement: the union of the supports, and the
    // largest first height with a placement that has the first demand present.
    RefSupport ref;
    ref.canBePresent.assign(tasks.size(), false);
    ref.startMin.assign(tasks.size(), INT64_MAX);
    ref.startMax.assign(tasks.size(), INT64_MIN);
    std::int64_t firstMax = -1;
    std::vector<std::int64_t> h = heights;
    for (h[0] = firstMin; h[0] <= heights[0]; ++h[0]) {
      RefSupport one = disjEnumeratePlacements(tasks, [&](const std::vector<std::int64_t>& choice) {
        for (std::int64_t t = 0; t < 40; ++t) {
          std::int64_t load = 0;
          for (std::size_t i = 0; i < tasks.size(); ++i)
            if (choice[i] >= 0 && choice[i] <= t && t < choice[i] + tasks[i].p) load += h[i];
          if (load > 10) return false;
        }
        return true;
      });
      ref.feasible |= one.feasible;
      if (one.canBePresent[0]) firstMax = h[0];
      for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (!one.canBePresent[i]) continue;
        ref.canBePresent[i] = true;
        ref.startMin[i] = std::min(ref.startMin[i], one.startMin[i]);
        ref.startMax[i] = std::max(ref.startMax[i], one.startMax[i]);
      }
    }
    SCOPED_TRACE(disjDescribe(tasks) + "first height " + std::to_string(firstMin) + ".." + std::to_string(heights[0]));
    DisjFixture f(ZovsResourceI::HasActiveDemand | ZovsResourceI::AllAdded);
    f.r->setCapacity(10);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      const RefTask& t = tasks[i];
      ZovsIntervalVarI* x = t.optional ? f.optional(t.a, t.b, t.p, t.p, t.a + t.p, t.b + t.p)
                                       : f.interval(t.a, t.b, t.p, t.p, t.a + t.p, t.b + t.p);
      f.add(x, ZovsDemandI::makeAtom(x, i == 0 ? firstMin : heights[i], heights[i], ZovsDemandI::PulseAtom));
    }
    ZovsIncrementalDisjunctiveCtI* ct = ZovsPostIncrementalDisjunctiveCt(f.r);
    bool failed = disjFails([&] { f.run(); });
    if (!ct->isSwitchedOff()) ++attached;
    if (!ref.feasible) continue;
    ASSERT_FALSE(failed);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (!ref.canBePresent[i]) continue;
      ZovsIntervalVarI* x = f.xs[i];
      ASSERT_FALSE(x->isAbsent()) << "task " << i;
      EXPECT_LE(x->getStartMin(), ref.startMin[i]) << "task " << i;
      EXPECT_GE(x->getStartMax(), ref.startMax[i]) << "task " << i;
    }
    EXPECT_GE(f.ds[0]->getHeightMax(), firstMax);
    reduced += f.ds[0]->getHeightMax() < heights[0] ? 1 : 0;
  }
  // Mode 1 was chosen, and heights reduced, often enough for the check to mean something.
  EXPECT_GT(attached, 30);
  EXPECT_GT(reduced, 0);
}

TEST(SchedDisjunctive, StateRequirementsKeepEveryFeasiblePlacement) {
  // Requirements of a state within a range: two of them may overlap only when their ranges meet;
  // overlapping ones then share one segment of the state function, so none starts before a
  // start-aligned one nor ends after an end-aligned one.
  std::mt19937_64 rng(5);
  int pruned = 0;
  for (int round = 0; round < 120; ++round) {
    std::int64_t n = 2 + round % 4;
    std::vector<RefTask> tasks = refRandomTasks(rng, n, 1, 10);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::vector<bool> startAligned, endAligned;
    bool aligned = round % 2 == 1;
    for (std::int64_t i = 0; i < n; ++i) {
      std::uint64_t lo = rng() % 3;
      // With alignment, one state per requirement: overlapping ones then certainly share it.
      ranges.emplace_back(lo, aligned ? lo : lo + rng() % 2);
      startAligned.push_back(aligned && rng() % 2 == 0);
      endAligned.push_back(aligned && rng() % 2 == 0);
    }
    RefSupport ref = disjEnumeratePlacements(tasks, [&](const std::vector<std::int64_t>& choice) {
      for (std::size_t i = 0; i < tasks.size(); ++i)
        for (std::size_t j = 0; j < tasks.size(); ++j) {
          if (i == j || !disjOverlap(tasks, choice, i, j)) continue;
          if (std::max(ranges[i].first, ranges[j].first) > std::min(ranges[i].second, ranges[j].second)) return false;
          if (startAligned[i] && choice[j] < choice[i]) return false;
          if (endAligned[i] && choice[j] + tasks[j].p > choice[i] + tasks[i].p) return false;
        }
      return true;
    });
    std::ostringstream states;
    for (std::size_t i = 0; i < tasks.size(); ++i)
      states << "{" << ranges[i].first << ".." << ranges[i].second << (startAligned[i] ? " start" : "")
             << (endAligned[i] ? " end" : "") << "} ";
    SCOPED_TRACE(disjDescribe(tasks) + states.str());
    DisjFixture f(ZovsResourceI::StateResource);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      const RefTask& t = tasks[i];
      ZovsIntervalVarI* x = t.optional ? f.optional(t.a, t.b, t.p, t.p, t.a + t.p, t.b + t.p)
                                       : f.interval(t.a, t.b, t.p, t.p, t.a + t.p, t.b + t.p);
      ZovsStateRequirement r;
      r.rangeGiven = true;
      r.low = ranges[i].first;
      r.high = ranges[i].second;
      r.constant = true;
      r.startAligned = startAligned[i];
      r.endAligned = endAligned[i];
      f.add(x, ZovsDemandI::makeStateRequirement(x, r));
    }
    ZovsIncrementalDisjunctiveCtI* ct = ZovsPostIncrementalDisjunctiveCt(f.r);
    bool failed = disjFails([&] { f.run(); });
    ASSERT_FALSE(ct->isSwitchedOff());
    if (!ref.feasible) continue;
    ASSERT_FALSE(failed);
    bool tightened = false;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      ZovsIntervalVarI* x = f.xs[i];
      tightened |= x->isAbsent() || x->getStartMin() > tasks[i].a || x->getStartMax() < tasks[i].b;
      if (!ref.canBePresent[i]) continue;
      ASSERT_FALSE(x->isAbsent()) << "task " << i;
      EXPECT_LE(x->getStartMin(), ref.startMin[i]) << "task " << i;
      EXPECT_GE(x->getStartMax(), ref.startMax[i]) << "task " << i;
    }
    pruned += tightened ? 1 : 0;
  }
  // The constraint had something to do in enough cases for the check to mean something.
  EXPECT_GT(pruned, 20);
}

// A random dive with backtracking over a built fixture: after every decision the propagation
// fails only when the decided problem has no placement left, and otherwise keeps every start and
// presence that some placement of the decided problem has.
void disjDive(std::mt19937_64& steps, DisjFixture& f, std::vector<RefTask> decided,
              const std::function<RefSupport(const std::vector<RefTask>&)>& reference) {
  std::vector<std::vector<RefTask>> saved;
  for (int depth = 0; depth < 10; ++depth) {
    std::size_t i = steps() % decided.size();
    ZovsIntervalVarI* x = f.xs[i];
    if (x->isAbsent()) continue;
    int what = static_cast<int>(steps() % 4);
    std::int64_t lo = x->getStartMin();
    std::int64_t hi = x->getStartMax();
    std::int64_t v = lo + static_cast<std::int64_t>(steps() % static_cast<std::uint64_t>(hi - lo + 1));
    if (what >= 2 && !x->isOptional()) what = 0;
    f.m.pushState();
    saved.push_back(decided);
    RefTask& t = decided[i];
    if (what == 0) t.a = std::max(t.a, v);
    if (what == 1) t.b = std::min(t.b, v);
    if (what == 2) t.optional = false;
    if (what == 3) t.b = t.a - 1;  // absent: no start left when present
    RefSupport ref = reference(decided);
    bool failed = disjFails([&] {
      if (what == 0) x->setStartMin(v, 4, 0);
      if (what == 1) x->setStartMax(v, 5, 0);
      if (what >= 2) x->setPresence(what == 2, 10, 0);
      f.propagate();
    });
    SCOPED_TRACE("depth " + std::to_string(depth));
    ASSERT_FALSE(failed && ref.feasible);
    if (!failed) {
      for (std::size_t k = 0; k < decided.size(); ++k) {
        if (!ref.canBePresent[k]) continue;
        ZovsIntervalVarI* y = f.xs[k];
        ASSERT_FALSE(y->isAbsent()) << "task " << k;
        EXPECT_LE(y->getStartMin(), ref.startMin[k]) << "task " << k;
        EXPECT_GE(y->getStartMax(), ref.startMax[k]) << "task " << k;
      }
    }
    if (failed || steps() % 3 == 0) {
      f.m.popState();
      decided = saved.back();
      saved.pop_back();
    }
  }
}

TEST(SchedDisjunctive, DivesOnCapacityAndStateResourcesKeepEveryPlacement) {
  std::mt19937_64 rng(31);
  for (int round = 0; round < 60; ++round) {
    bool states = round % 2 == 1;
    // States with distances between different states: twice the difference of the states.
    bool distances = states && round % 4 == 3;
    std::int64_t n = 3 + round % 3;
    std::vector<RefTask> tasks = refRandomTasks(rng, n, 2, 10);
    std::vector<std::int64_t> heights;
    std::vector<std::uint64_t> lows;
    std::vector<bool> startAligned, endAligned;
    for (std::int64_t i = 0; i < n; ++i) {
      heights.push_back(4 + static_cast<std::int64_t>(rng() % 5));
      lows.push_back(rng() % 3);
      startAligned.push_back(states && rng() % 3 == 0);
      endAligned.push_back(states && rng() % 3 == 0);
    }
    SCOPED_TRACE(std::string(states ? (distances ? "states with distances " : "states ") : "heights ") +
                 disjDescribe(tasks));
    DisjFixture f(states ? ZovsResourceI::StateResource : ZovsResourceI::HasActiveDemand | ZovsResourceI::AllAdded);
    f.r->setCapacity(10);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      const RefTask& t = tasks[i];
      if (!states) {
        f.pulse(t.a, t.b, t.p, t.p, !t.optional, heights[i]);
        continue;
      }
      ZovsIntervalVarI* x = t.optional ? f.optional(t.a, t.b, t.p, t.p, t.a + t.p, t.b + t.p)
                                       : f.interval(t.a, t.b, t.p, t.p, t.a + t.p, t.b + t.p);
      ZovsStateRequirement r;
      r.rangeGiven = true;
      r.low = lows[i];
      r.high = lows[i];
      r.constant = true;
      r.startAligned = startAligned[i];
      r.endAligned = endAligned[i];
      f.add(x, ZovsDemandI::makeStateRequirement(x, r));
    }
    DisjTable table(tasks.size(), std::vector<std::int64_t>(tasks.size(), 0));
    auto distance = [&](std::size_t a, std::size_t b) {
      return distances ? 2 * static_cast<std::int64_t>(lows[a] > lows[b] ? lows[a] - lows[b] : lows[b] - lows[a]) : 0;
    };
    for (std::size_t a = 0; a < tasks.size(); ++a)
      for (std::size_t b = 0; b < tasks.size(); ++b) table[a][b] = distance(a, b);
    if (distances) f.r->setTransitionTime(f.m.make<DisjTestTransitions>(f.s, &table), false);
    ZovsPostIncrementalDisjunctiveCt(f.r);
    auto reference = [&](const std::vector<RefTask>& decided) {
      return disjEnumeratePlacements(decided, [&](const std::vector<std::int64_t>& choice) {
        for (std::size_t i = 0; i < decided.size(); ++i)
          for (std::size_t j = 0; j < decided.size(); ++j) {
            if (i == j || choice[i] < 0 || choice[j] < 0) continue;
            // i before j needs the distance from i's state to j's between them.
            if (distances && choice[i] <= choice[j] && choice[i] + decided[i].p <= choice[j] &&
                choice[i] + decided[i].p + distance(i, j) > choice[j])
              return false;
            if (!disjOverlap(decided, choice, i, j)) continue;
            if (!states) continue;
            // Overlapping requirements share one state segment (see the test above).
            if (lows[i] != lows[j]) return false;
            if (startAligned[i] && choice[j] < choice[i]) return false;
            if (endAligned[i] && choice[j] + decided[j].p > choice[i] + decided[i].p) return false;
          }
        if (states) return true;
        for (std::int64_t t = 0; t < 40; ++t) {
          std::int64_t load = 0;
          for (std::size_t i = 0; i < decided.size(); ++i)
            if (choice[i] >= 0 && choice[i] <= t && t < choice[i] + decided[i].p) load += heights[i];
          if (load > 10) return false;
        }
        return true;
      });
    };
    if (disjFails([&] { f.run(); })) {
      ASSERT_FALSE(reference(tasks).feasible);
      continue;
    }
    std::mt19937_64 steps(rng());
    disjDive(steps, f, tasks, reference);
  }
}

// Every start, length and presence of tasks whose length may be 0 (a task of length 0 occupies
// nothing): the supported starts, and the largest supported length per task in lengthMax.
RefSupport disjEnumerateLengths(const std::vector<RefTask>& tasks, const std::vector<bool>& mayBeZero,
                                std::vector<std::int64_t>* lengthMax) {
  std::size_t n = tasks.size();
  RefSupport out;
  out.canBePresent.assign(n, false);
  out.canBeAbsent.assign(n, false);
  out.startMin.assign(n, INT64_MAX);
  out.startMax.assign(n, INT64_MIN);
  std::vector<std::int64_t> lMax(n, -1);
  std::vector<std::int64_t> start(n), length(n);
  std::function<void(std::size_t)> place = [&](std::size_t k) {
    if (k == n) {
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
          if (start[i] >= 0 && start[j] >= 0 && length[i] > 0 && length[j] > 0 && start[i] < start[j] + length[j] &&
              start[j] < start[i] + length[i])
            return;
      out.feasible = true;
      for (std::size_t i = 0; i < n; ++i) {
        if (start[i] < 0) continue;
        out.canBePresent[i] = true;
        out.startMin[i] = std::min(out.startMin[i], start[i]);
        out.startMax[i] = std::max(out.startMax[i], start[i]);
        lMax[i] = std::max(lMax[i], length[i]);
      }
      return;
    }
    if (tasks[k].optional) {
      start[k] = -1;
      place(k + 1);
    }
    for (std::int64_t v = tasks[k].a; v <= tasks[k].b; ++v)
      for (std::int64_t l = mayBeZero[k] ? 0 : tasks[k].p; l <= tasks[k].p; ++l) {
        start[k] = v;
        length[k] = l;
        place(k + 1);
      }
  };
  place(0);
  if (lengthMax) *lengthMax = lMax;
  return out;
}

// Tasks of length 0 to p (some of them) on a fresh fixture with the incremental constraint.
void disjBuildLengths(DisjFixture& f, const std::vector<RefTask>& tasks, const std::vector<bool>& mayBeZero) {
  for (std::size_t i = 0; i < tasks.size(); ++i)
    f.pulse(tasks[i].a, tasks[i].b, mayBeZero[i] ? 0 : tasks[i].p, tasks[i].p, !tasks[i].optional);
  disjPost(f, DisjKind::Incremental);
}

std::string disjDescribeLengths(const std::vector<bool>& mayBeZero) {
  std::ostringstream what;
  for (bool z : mayBeZero) what << (z ? "0.." : "fixed ");
  return "lengths " + what.str();
}

TEST(SchedDisjunctive, DemandsThatMayTakeNoTimeKeepEveryPlacement) {
  // Some tasks have a length of 0 to p: with length 0 a task occupies nothing and may sit anywhere.
  std::mt19937_64 rng(17);
  for (int round = 0; round < 100; ++round) {
    std::int64_t n = 2 + round % 2;
    std::vector<RefTask> tasks = refRandomTasks(rng, n, 1, 9);
    std::vector<bool> mayBeZero;
    for (std::int64_t i = 0; i < n; ++i) mayBeZero.push_back(rng() % 2 == 0);
    std::vector<std::int64_t> lMax;
    RefSupport ref = disjEnumerateLengths(tasks, mayBeZero, &lMax);
    SCOPED_TRACE(disjDescribe(tasks) + disjDescribeLengths(mayBeZero));
    DisjFixture f;
    disjBuildLengths(f, tasks, mayBeZero);
    bool failed = disjFails([&] { f.run(); });
    if (!ref.feasible) continue;
    ASSERT_FALSE(failed);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (!ref.canBePresent[i]) continue;
      ZovsIntervalVarI* x = f.xs[i];
      ASSERT_FALSE(x->isAbsent()) << "task " << i;
      EXPECT_LE(x->getStartMin(), ref.startMin[i]) << "task " << i;
      EXPECT_GE(x->getStartMax(), ref.startMax[i]) << "task " << i;
      EXPECT_GE(x->getLengthMax(), lMax[i]) << "task " << i;
    }
  }
}

TEST(SchedDisjunctive, DivesWithDemandsThatMayTakeNoTime) {
  std::mt19937_64 rng(23);
  for (int round = 0; round < 40; ++round) {
    std::int64_t n = 2 + round % 2;
    std::vector<RefTask> tasks = refRandomTasks(rng, n, 1, 9);
    std::vector<bool> mayBeZero;
    for (std::int64_t i = 0; i < n; ++i) mayBeZero.push_back(rng() % 2 == 0);
    SCOPED_TRACE(disjDescribe(tasks) + disjDescribeLengths(mayBeZero));
    DisjFixture f;
    disjBuildLengths(f, tasks, mayBeZero);
    auto reference = [&](const std::vector<RefTask>& decided) {
      return disjEnumerateLengths(decided, mayBeZero, nullptr);
    };
    if (disjFails([&] { f.run(); })) {
      ASSERT_FALSE(reference(tasks).feasible);
      continue;
    }
    std::mt19937_64 steps(rng());
    disjDive(steps, f, tasks, reference);
  }
}

TEST(SchedDisjunctive, DivesWithPrecedenceGraphsKeepEverySequencing) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < 48; ++round) {
    DisjKind kind = round % 2 == 0 ? DisjKind::Plain : DisjKind::Incremental;
    bool full = (round / 2) % 2 == 1;
    bool transitions = (round / 4) % 2 == 1;
    std::vector<RefTask> tasks = refRandomTasks(rng, 3 + round % 4, 2, 20);
    SCOPED_TRACE(std::string(disjKindName(kind)) + (full ? ", full graph" : ", light graph") +
                 (transitions ? ", distances " : " ") + disjDescribe(tasks));
    DisjFixture f;
    DisjTable table;
    f.r->use(full ? 0x8 : 0x4);
    disjBuild(f, tasks, kind, transitions ? &table : nullptr);
    auto reference = [&](const std::vector<RefTask>& decided) { return refEnumerate(decided, transitions); };
    if (disjFails([&] { f.run(); })) {
      ASSERT_FALSE(reference(tasks).feasible);
      continue;
    }
    std::mt19937_64 steps(rng());
    disjDive(steps, f, tasks, reference);
  }
}

TEST(SchedDisjunctive, FixedTasksFailExactlyWhenTheyOverlap) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::int64_t n = 2 + round % 6;
    std::vector<RefTask> tasks;
    for (std::int64_t i = 0; i < n; ++i) {
      std::int64_t p = 1 + static_cast<std::int64_t>(rng() % 4);
      std::int64_t s = static_cast<std::int64_t>(rng() % 14);
      tasks.push_back({s, s, p, rng() % 4 == 0});
    }
    // Every optional task decided at random; overlap among the present ones.
    std::vector<bool> present(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) present[i] = !tasks[i].optional || rng() % 2 == 0;
    bool overlap = false;
    for (std::size_t i = 0; i < tasks.size(); ++i)
      for (std::size_t j = i + 1; j < tasks.size(); ++j)
        if (present[i] && present[j] && tasks[i].a < tasks[j].a + tasks[j].p && tasks[j].a < tasks[i].a + tasks[i].p)
          overlap = true;
    for (DisjKind kind : {DisjKind::Plain, DisjKind::Incremental}) {
      for (bool decideFirst : {false, true}) {
        SCOPED_TRACE(std::string(disjKindName(kind)) + (decideFirst ? ", decided first " : ", decided after ") +
                     disjDescribe(tasks));
        DisjFixture f;
        disjBuild(f, tasks, kind);
        auto decide = [&] {
          for (std::size_t i = 0; i < tasks.size(); ++i)
            if (tasks[i].optional) f.xs[i]->setPresence(present[i], 10, 0);
          f.propagate();
        };
        bool failed = disjFails([&] {
          if (decideFirst) {
            decide();
            f.run();
          } else {
            f.run();
            decide();
          }
        });
        EXPECT_EQ(failed, overlap);
      }
    }
  }
}

// The windows after propagation keep every start that some feasible sequencing of the decided
// problem gives, and every interval that can be present in one.
void disjCheckSupport(const DisjFixture& f, const RefSupport& ref) {
  for (std::size_t k = 0; k < f.xs.size(); ++k) {
    if (!ref.canBePresent[k]) continue;
    ZovsIntervalVarI* x = f.xs[k];
    ASSERT_FALSE(x->isAbsent()) << "task " << k;
    EXPECT_LE(x->getStartMin(), ref.startMin[k]) << "task " << k;
    EXPECT_GE(x->getStartMax(), ref.startMax[k]) << "task " << k;
  }
}

// Random dives: the same decisions on both constraints; both keep every solution of the decided
// problem, and the incremental one is at least as strong.
TEST(SchedDisjunctive, IncrementalAndPlainAgreeOnRandomDives) {
  std::mt19937_64 rng(2027);
  for (int round = 0; round < 160; ++round) {
    std::int64_t n = 3 + round % 5;
    bool transitions = round % 2 == 1;
    std::vector<RefTask> tasks = refRandomTasks(rng, n, 2, 24);
    DisjFixture plain;
    DisjFixture inc;
    DisjTable plainTable;
    DisjTable incTable;
    // The incremental side may also have a light or a full precedence graph, which can only
    // strengthen it.
    int graph = (round / 2) % 3;
    if (graph > 0) inc.r->use(graph == 1 ? 0x4 : 0x8);
    disjBuild(plain, tasks, DisjKind::Plain, transitions ? &plainTable : nullptr);
    disjBuild(inc, tasks, DisjKind::Incremental, transitions ? &incTable : nullptr);
    bool pf = disjFails([&] { plain.run(); });
    bool incf = disjFails([&] { inc.run(); });
    ASSERT_TRUE(!pf || incf) << disjDescribe(tasks);
    if (pf || incf) continue;
    std::uint64_t seed = rng();
    std::mt19937_64 steps(seed);
    // The problem as the decisions made it, and its earlier forms for backtracking.
    std::vector<RefTask> decided = tasks;
    std::vector<std::vector<RefTask>> saved;
    for (int depth = 0; depth < 12; ++depth) {
      // One decision: a start bound or a presence of a random task.
      std::size_t i = steps() % tasks.size();
      int what = static_cast<int>(steps() % 3);
      ZovsIntervalVarI* px = plain.xs[i];
      if (px->isAbsent()) continue;
      std::int64_t lo = px->getStartMin();
      std::int64_t hi = px->getStartMax();
      std::int64_t v = lo + static_cast<std::int64_t>(steps() % static_cast<std::uint64_t>(hi - lo + 1));
      bool backtrack = steps() % 4 == 0;
      auto apply = [&](DisjFixture& f) {
        return disjFails([&] {
          ZovsIntervalVarI* x = f.xs[i];
          if (what == 0) x->setStartMin(v, 4, 0);
          if (what == 1) x->setStartMax(v, 5, 0);
          if (what == 2 && x->isOptional()) x->setPresence(true, 10, 0);
          f.propagate();
        });
      };
      plain.m.pushState();
      inc.m.pushState();
      saved.push_back(decided);
      RefTask& t = decided[i];
      if (what == 0) t.a = std::max(t.a, v);
      if (what == 1) t.b = std::min(t.b, v);
      if (what == 2) t.optional = false;
      RefSupport ref = refEnumerate(decided, transitions);
      bool a = apply(plain);
      bool b = apply(inc);
      SCOPED_TRACE(disjDescribe(tasks) + (transitions ? "with distances" : "") + " graph " + std::to_string(graph) +
                   " depth " + std::to_string(depth));
      // A failure with a feasible sequencing left would have lost solutions.
      ASSERT_FALSE((a || b) && ref.feasible);
      ASSERT_TRUE(!a || b);
      if (!b) {
        disjCheckSupport(plain, ref);
        disjCheckSupport(inc, ref);
        for (std::size_t k = 0; k < tasks.size(); ++k) {
          ZovsIntervalVarI* x = plain.xs[k];
          ZovsIntervalVarI* y = inc.xs[k];
          ASSERT_TRUE(!x->isAbsent() || y->isAbsent()) << "task " << k;
          if (x->isAbsent() || y->isAbsent()) continue;
          EXPECT_GE(y->getStartMin(), x->getStartMin()) << "task " << k;
          EXPECT_LE(y->getStartMax(), x->getStartMax()) << "task " << k;
        }
      }
      if (a || b || backtrack) {
        plain.m.popState();
        inc.m.popState();
        decided = saved.back();
        saved.pop_back();
      }
    }
  }
}

}  // namespace
