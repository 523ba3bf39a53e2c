// The scheduler's side of the search: the structure analysis for the simple completion, the aids of
// the temporal relaxation, the activity of the resources, the items of the current decision
// interval and what a precedence posted by the search tells them, the waking of the decisions that
// wait for a presence, and the demand term of the search-space size.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

#include "../sched_support.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/solver_link.h"
#include "zovp/sched/lp/linearizer.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/sequence.h"
#include "zovp/sched/span.h"
#include "zovp/sched/transition_time.h"

namespace {

// A solver link that answers an objective (or none) and the two temporal-relaxation parameters.
struct SchedStructureLink : ZovKernelSolverI {
  bool objective = false;
  double relaxation = 1;
  double level = 2;
  std::ostream* warnings = nullptr;
  KivEnvI* kernelEnv() const override { return nullptr; }
  bool kernelTimeLimitReached() const override { return false; }
  KivCPExternalStopI* kernelExternalStop() const override { return nullptr; }
  const ZovKSRObjective* kernelObjective() const override {
    // The link's own address serves as a non-null marker for "there is an objective". It points to
    // no real objective and must not be read as one.
    return objective ? reinterpret_cast<const ZovKSRObjective*>(this) : nullptr;
  }
  ZovAllocator* kernelObjectiveAllocator() const override { return nullptr; }
  void kernelResetSearchState() override {}
  std::int32_t kernelInferenceLevel(std::int32_t) const override { return 4; }
  std::int64_t kernelInferenceParameter(std::int64_t) const override { return 4; }
  std::ostream& kernelWarning() const override { return *warnings; }
  bool kernelReplaying() const override { return false; }
  // Answers the two relaxation parameters only. For any other id it returns false and leaves value
  // untouched, so the caller's own value stands.
  bool kernelParameterValue(std::int64_t id, double& value) const override {
    if (id == ZovParamTemporalRelaxation)
      value = relaxation;
    else if (id == ZovParamTemporalRelaxationLevel)
      value = level;
    else
      return false;
    return true;
  }
};

struct SchedStructureRelaxation : ZovsTemporalRelaxationStateI {
  bool pending = false;
  bool isPending() const override { return pending; }
};

// An objective term of the linearizer with the feature bits given.
struct SchedStructureTerm : ZovsLinearizerI::TermI {
  // The term contributes nothing to a linear form; the relaxation tests use only its feature
  // flags.
  void linearize(ZovsLinearizerContextI*, double& c, const void*& u) override {
    c = 0;
    u = nullptr;
  }
  void propagateRequirements() override {}
};

// The relaxation is used when there is an objective, both parameters are non-zero, a relaxation
// state is set and not pending, and the linearizer is missing or has status 0. Options A and B
// come from the objective's feature bits and do not depend on that last condition: with status 1,
// B is true although the relaxation itself is not used.
TEST(SchedRelaxationOptions, ByObjectiveLevelLinearizerAndRelaxationState) {
  enum Relaxation { NoRelaxation, Pending, Ready };
  struct Row {
    const char* what;
    bool objective;
    double relaxation, level;
    int linearizer;  // -1 none, else the marking option
    std::uint64_t features;
    Relaxation state;
    bool use, a, b;
  };
  using L = ZovsLinearizerI;
  // The "no linearizer" row is the base case. The rows before it and the two after it each change
  // one condition and turn the use off. The option rows raise the level to 3, and the last row
  // shows that feature bits have no effect at level 0.
  const Row rows[] = {
      {"no objective", false, 1, 2, -1, 0, Ready, false, false, false},
      {"relaxation off", true, 0, 2, -1, 0, Ready, false, false, false},
      {"level 0", true, 1, 0, -1, 0, Ready, false, false, false},
      {"no linearizer", true, 1, 2, -1, 0, Ready, true, false, false},
      {"relaxation pending", true, 1, 2, -1, 0, Pending, false, false, false},
      {"no relaxation yet", true, 1, 2, -1, 0, NoRelaxation, false, false, false},
      {"linearizer with status 0", true, 1, 2, 0, 0, Ready, true, false, false},
      {"linearizer with status 1", true, 1, 2, 1, 0, Ready, false, false, false},
      {"option A", true, 1, 3, 0, L::FeatureNonTemporal, Ready, true, true, false},
      {"option B, status 1", true, 1, 3, 1, L::InvolvesPresence, Ready, false, false, true},
      {"both options, pending", true, 1, 3, 1, L::InvolvesPresence | L::InvolvesNonTemporal, Pending, false, false,
       false},
      {"options without level", true, 1, 0, 0, L::FeatureNonTemporal | L::FeaturePresence, Ready, false, false, false},
  };
  for (const Row& r : rows) {
    SchedStructureLink link;
    link.objective = r.objective;
    link.relaxation = r.relaxation;
    link.level = r.level;
    SchedFixture f;
    f.m.setSolver(nullptr, &link);
    SchedStructureRelaxation state;
    state.pending = r.state == Pending;
    // Without this call the scheduler has no relaxation state at all, which the table treats
    // differently from one that exists and is pending only in its set-up: both turn the use off.
    if (r.state != NoRelaxation) f.s->setTemporalRelaxationState(&state);
    SchedStructureTerm objective;
    objective.flags = r.features;
    // A value of -1 means that no linearizer is attached, which must give the same status as an
    // attached one whose marking option is 0.
    if (r.linearizer >= 0) {
      auto* lin = f.m.make<ZovsLinearizerI>(&f.m, nullptr, ZovsPersistentAllocator(&f.m));
      lin->markingOption = r.linearizer;
      lin->objective = &objective;
      f.s->setLinearizer(lin);
    }
    // The outputs start as true, so an expected false passes only if the call really writes it.
    bool use = true, a = true, b = true;
    f.s->getRelaxationOptions(use, a, b);
    EXPECT_EQ(use, r.use) << r.what;
    EXPECT_EQ(a, r.a) << r.what;
    EXPECT_EQ(b, r.b) << r.what;
    EXPECT_EQ(f.s->linearizerStatus(), r.linearizer > 0 ? r.linearizer : 0) << r.what;
    // Detaches the link so that the fixture is torn down without it; the link is declared first
    // and therefore outlives the fixture.
    f.m.setSolver(nullptr, nullptr);
  }
}

// A resource with pulses of the given heights (negative: subtracted) on intervals of length 2.
struct SchedStructureFixture : SchedFixture {
  ZovsResourceI* resource(const std::vector<std::int64_t>& heights, std::int64_t levelMax = 1) {
    auto* r = m.make<ZovsResourceI>(s);
    r->setLevelMax(levelMax, 0);
    for (std::int64_t h : heights) {
      auto* x = interval(0, 10, 2, 2, 2, 12);
      // The sign of a height selects adding or subtracting while the demand itself gets the
      // absolute value: {2, -1} gives a pulse of 2 added and a pulse of 1 subtracted.
      ZovsDemandI::makeAtom(x, std::abs(h), std::abs(h), ZovsDemandI::PulseAtom)->setResource(r, h > 0);
    }
    r->enableAnalysis();
    r->closeContributionSet(false);
    return r;
  }
  // The model must be complete before this call, since start() leaves edit mode. The phases are
  // collected next, because the flags are computed from both the model and the phases.
  std::uint64_t analyse(const ZovsPhaseSummary& phases = {}) {
    start();
    s->collectPhaseVariables(phases);
    return s->getStructureFlags();
  }
};

// Most rows add one feature to an otherwise simple model, so a wrong flag points at the test that
// handles this feature. Rows that pass expect SimpleWithoutObjective because no solver link, and
// so no objective, is set in the loop.
TEST(SchedStructure, SimpleSchedulingModelsByTheirFirstFailedTest) {
  using S = ZovsSchedulerI;
  struct Row {
    const char* what;
    ZovsPhaseSummary phases;
    std::function<void(SchedStructureFixture&)> build;
    std::uint64_t flags;
  };
  auto none = [](SchedStructureFixture&) {};
  const Row rows[] = {
      {"empty model", {}, none, S::SimpleWithoutObjective},
      {"search set-up word", {0x8, 0, false}, none, S::NotSimple},
      {"two interval phases", {0, 2, false}, none, S::NotSimple},
      {"one interval phase", {0, 1, false}, none, S::SimpleWithoutObjective},
      {"one interval phase and auxiliary phases", {0, 1, true}, none, S::NotSimple},
      {"chain of end-before-start arcs",
       {},
       [](SchedStructureFixture& f) {
         auto* a = f.interval(0, 10, 2, 2, 2, 12);
         auto* b = f.interval(0, 10, 2, 2, 2, 12);
         // A delay of 1 or more only pushes b later. It sets no latest time for either interval,
         // so the model stays simple.
         a->addPrecedence(ZovsIntervalVarI::EndBeforeStart, b, 1);
       },
       S::SimpleWithoutObjective},
      {"deadline arc between two intervals",
       {},
       [](SchedStructureFixture& f) {
         auto* a = f.interval(0, 10, 2, 2, 2, 12);
         auto* b = f.interval(0, 10, 2, 2, 2, 12);
         // A negative delay works as a deadline: start(a) - 3 <= start(b) means that a may start
         // at most 3 after b, so delaying a can break the arc.
         a->addPrecedence(ZovsIntervalVarI::StartBeforeStart, b, -3);
       },
       S::NotSimple},
      {"start synchronised with an end",
       {},
       [](SchedStructureFixture& f) {
         auto* a = f.interval(0, 10, 2, 2, 2, 12);
         auto* b = f.interval(0, 10, 3, 3, 3, 13);
         // An equality between a start and an end binds in both directions, unlike the one-sided
         // arc of the chain row.
         a->addPrecedence(ZovsIntervalVarI::StartAtEnd, b, 0);
       },
       S::NotSimple},
      {"disjunctive resource over independent intervals",
       {},
       [](SchedStructureFixture& f) {
         f.resource({1, 1});
       },
       S::SimpleWithoutObjective},
      {"two intervals of one resource in one component",
       {},
       [](SchedStructureFixture& f) {
         f.resource({1, 1});
         // The helper does not return its intervals, so they are fetched from the scheduler by
         // index. They are the first two, as the row creates no others.
         auto* x = f.s->getInterval(0);
         auto* y = f.s->getInterval(1);
         // Without this arc the model is that of the previous row and counts as simple. The arc
         // puts two users of one resource into the same component, and that alone changes the
         // answer.
         x->addPrecedence(ZovsIntervalVarI::EndBeforeStart, y, 0);
       },
       S::NotSimple},
      {"added and subtracted pulses over a capacity of 3",
       {},
       [](SchedStructureFixture& f) {
         f.resource({2, -1}, 3);
       },
       S::NotSimple},
      {"open ranged height",
       {},
       [](SchedStructureFixture& f) {
         auto* x = f.interval(0, 10, 2, 2, 2, 12);
         auto* r = f.m.make<ZovsResourceI>(f.s);
         // The height may be anything from 1 to 3, so fixing the start times would not complete a
         // solution.
         ZovsDemandI::makeAtom(x, 1, 3, ZovsDemandI::PulseAtom)->setResource(r, true);
       },
       S::NotSimple},
      {"span over two members that may both start it",
       {},
       [](SchedStructureFixture& f) {
         auto* span = f.interval(0, 20, 0, 30, 0, 40);
         // Both members have the start window [0, 10], so either could be the one that starts the
         // span; the choice is still open when the model is analysed.
         auto* g = f.m.make<ZovsSpanGroup>(span, 2);
         g->addMember(f.interval(0, 10, 2, 2, 2, 12));
         g->addMember(f.interval(0, 10, 2, 2, 2, 12));
         g->close();
       },
       S::NotSimple},
  };
  for (const Row& r : rows) {
    // A fresh fixture per row keeps the intervals and resources of one model out of the next.
    SchedStructureFixture f;
    r.build(f);
    EXPECT_EQ(f.analyse(r.phases), r.flags) << r.what;
    // Analysed to its end, the component test leaves component maintenance on.
    const bool reachedTheEnd = r.flags != S::NotSimple;
    if (reachedTheEnd) {
      EXPECT_TRUE(f.s->getComponentMaintenance()) << r.what;
    }
  }
  // With an objective the simple model keeps both bits clear.
  SchedStructureLink link;
  // Same kind of model as the simple rows, with an objective added: SimpleWithoutObjective no
  // longer applies, NotSimple does not either, and the flags are 0.
  link.objective = true;
  SchedStructureFixture f;
  f.m.setSolver(nullptr, &link);
  f.interval(0, 10, 2, 2, 2, 12);
  EXPECT_EQ(f.analyse(), 0u);
  // The flags are recomputed at each call; forceNotSimple changes them reversibly in between.
  f.m.pushState();
  // Called after pushState(), so that popState() takes the mark back and the second call returns 0
  // again.
  f.s->forceNotSimple();
  EXPECT_EQ(f.s->getStructureFlags(), S::NotSimple);
  f.m.popState();
  EXPECT_EQ(f.s->getStructureFlags(), 0u);
  f.m.setSolver(nullptr, nullptr);
}

TEST(SchedStructure, ActiveFlagAndResourceBounds) {
  SchedStructureFixture f;
  f.s->updateActiveFlag();
  EXPECT_FALSE(f.s->isResourceActive());  // no resource
  auto* idle = f.m.make<ZovsResourceI>(f.s);
  ZovsResourceI* r = f.resource({1, 1});
  f.start();
  f.s->updateActiveFlag();
  // Compared with the resource's own algorithms instead of a fixed true, so the check holds
  // whichever algorithms the resource has chosen for itself.
  EXPECT_EQ(f.s->isResourceActive(), r->getAlgorithmsInUse() != 0);
  SchedStructureFixture g;
  auto* alone = g.m.make<ZovsResourceI>(g.s);
  g.start();
  g.s->updateActiveFlag();
  EXPECT_FALSE(g.s->isResourceActive());  // nothing in use
  g.m.pushState();
  // Switches on one algorithm bit by hand below the choice point. The flag does not follow by
  // itself; it changes when updateActiveFlag() is called.
  alone->use(0x2);
  g.s->updateActiveFlag();
  EXPECT_TRUE(g.s->isResourceActive());
  // No updateActiveFlag() follows the pop, so the false below shows that the flag itself is
  // restored, not recomputed.
  g.m.popState();
  EXPECT_FALSE(g.s->isResourceActive());  // the change was trailed
  // The level bounds are recomputed from the contributions; nothing moved since the analysis.
  const std::int64_t capacity = r->getCapacity();
  f.s->restoreResourceBounds();
  EXPECT_EQ(r->getCapacity(), capacity);
  // The resource without contributions must come through the restoring of bounds with no algorithm
  // switched on.
  EXPECT_EQ(idle->getAlgorithmsInUse(), 0u);
}

// Counts the wakes of the decisions waiting for an interval.
struct SchedStructureWaiting : ZovsWaitingDecisionsI {
  // Keeps every wake in order, so a double wake shows as a size of 2.
  std::vector<ZovsIntervalVarI*> woken;
  void wakeWaitingDecisions(ZovsIntervalVarI* interval) override { woken.push_back(interval); }
};

// A wake needs three things: the interval is present, a search is active and the interval is
// marked. The mark goes when a marked interval becomes present, even if no search is active to be
// woken, and it stays when the interval becomes absent.
TEST(SchedWaitingDecisions, PresentIntervalsWakeTheActiveSearch) {
  enum Change { Present, Absent, BoundsOfPresent };
  struct Row {
    Change change;
    bool active, marked;
    bool woken, markLeft;
  };
  const Row rows[] = {
      {Present, true, true, true, false},         {Present, false, true, false, false},
      {Present, true, false, false, false},       {Absent, true, true, false, true},
      {BoundsOfPresent, true, true, true, false}, {BoundsOfPresent, false, false, false, false},
  };
  for (const Row& r : rows) {
    SchedFixture f;
    SchedStructureWaiting search;
    // The bounds rows need an interval that is present from the start, so that the change of start
    // is the only event; the presence rows need one whose presence is still open.
    ZovsIntervalVarI* x = r.change == BoundsOfPresent ? f.interval(0, 10, 2, 2, 2, 12) : f.optional(0, 10, 2, 2, 2, 12);
    f.s->setWaitingDecisions(&search);
    f.start();
    f.m.pushState();
    // Any non-null address marks a search as active here; the integer's value plays no part.
    int active = 0;
    if (r.active) f.s->setActiveImpactSearch(&active);
    if (r.marked) x->markWaitingDecisions();
    if (r.change == Present) x->setPresence(true, 10, 0);
    if (r.change == Absent) x->setPresence(false, 10, 0);
    if (r.change == BoundsOfPresent) x->setStartMin(3, 4, 0);
    // The changes above only queue work, so the wakes and the mark are checked after the queue has
    // run.
    f.propagate();
    EXPECT_EQ(search.woken.size(), r.woken ? 1u : 0u) << r.change << r.active << r.marked;
    if (r.woken) {
      EXPECT_EQ(search.woken[0], x);
    }
    EXPECT_EQ(x->hasWaitingDecisions(), r.markLeft) << r.change << r.active << r.marked;
    f.m.popState();
  }
}

// Three intervals of length 5 in one sequence with types 0, 1 and 2 and transition times
// 10 + i + j between types i and j.
struct SchedItemsFixture : SchedFixture {
  std::vector<ZovsIntervalVarI*> xs;
  ZovsSequenceI* seq = nullptr;
  // Has to run before item() and graph(), since seq is null until then. It also calls start(), so
  // whatever a test adds afterwards is added to a running model.
  void make(bool transitions) {
    seq = m.make<ZovsSequenceI>(s, 3, false);
    for (std::int64_t i = 0; i < 3; ++i) {
      xs.push_back(interval(0, 100, 5, 5, 5, 105));
      // Interval i gets type i, so a transition time can be read from the indices of two
      // intervals.
      seq->setInterval(i, xs.back(), i, i);
    }
    ZovTransitionMatrixI* t = nullptr;
    if (transitions) {
      t = m.make<ZovTransitionMatrixI>(ZovsPersistentAllocator(&m), 3);
      // Gives 11 between types 0 and 1, 12 between 0 and 2 and 13 between 1 and 2, the same in
      // both directions, so the result tells which pair was used.
      for (std::int64_t i = 0; i < 3; ++i)
        for (std::int64_t j = 0; j < 3; ++j) t->setValue(i, j, i == j ? 0 : 10 + i + j);
    }
    // Without transitions t is still null here, and the no-overlap constraint then separates the
    // intervals by nothing more than their lengths.
    m.add(m.make<ZovsNoOverlapI>(s, seq, t, t));
    seq->closeIntervalSet();
    start();
  }
  ZovsDemandI* item(std::size_t i) const { return seq->getNode(xs[i]); }
  const ZovsPrecGraphI* graph() const {
    return static_cast<ZovsPrecGraphCtI*>(seq->getResource()->getPrecGraphCt(false))->getGraph();
  }
};

TEST(SchedDecisionItems, CurrentDecisionIntervalMarksItsItems) {
  SchedItemsFixture f;
  f.make(false);
  ZovsResourceI* r = f.seq->getResource();
  // The second resource holds an item of interval 0 only. It shows that the mark reaches each
  // resource the interval has an item on, and that it goes when the decision moves to interval 1.
  auto* other = f.m.make<ZovsResourceI>(f.s);
  ZovsDemandI* pulse = ZovsDemandI::makeAtom(f.xs[0], 1, 1, ZovsDemandI::PulseAtom);
  pulse->setResource(other, true);
  EXPECT_EQ(r->getDecisionItem(), nullptr);
  f.s->setCurrentDecisionInterval(f.xs[0]);
  EXPECT_EQ(f.s->getCurrentDecisionInterval(), f.xs[0]);
  EXPECT_EQ(r->getDecisionItem(), f.item(0));
  EXPECT_EQ(other->getDecisionItem(), pulse);
  f.s->setCurrentDecisionInterval(f.xs[1]);
  EXPECT_EQ(r->getDecisionItem(), f.item(1));
  EXPECT_EQ(other->getDecisionItem(), nullptr);  // the previous interval's marks are cleared
  // Marks made below a choice point go with it.
  f.m.pushState();
  f.s->setCurrentDecisionInterval(f.xs[2]);
  EXPECT_EQ(r->getDecisionItem(), f.item(2));
  f.m.popState();
  EXPECT_EQ(f.s->getCurrentDecisionInterval(), f.xs[1]);
  EXPECT_EQ(r->getDecisionItem(), f.item(1));
  // A null interval clears the mark without setting another.
  f.s->setCurrentDecisionInterval(nullptr);
  EXPECT_EQ(r->getDecisionItem(), nullptr);
}

TEST(SchedDecisionItems, SearchPrecedenceTakesTheTransitionAndTellsTheGraph) {
  struct Row {
    bool transitions;
    std::size_t from, to;
    std::int64_t delay;
    bool withGraphs;
    std::int64_t startMin;  // of the second interval
    bool known;             // the graph knows the order
  };
  // The second interval can start at the first one's earliest end, 5, plus the larger of delay and
  // transition time. For types 0 and 1 a delay of 0 gives 5 + 11 = 16, and a delay of 20 gives 25.
  // Without the graphs the transition time still counts, but the graph does not learn the order.
  const Row rows[] = {
      {true, 0, 1, 0, true, 5 + 11, true},  {true, 0, 2, 0, true, 5 + 12, true},   {true, 2, 1, 0, true, 5 + 13, true},
      {true, 0, 1, 20, true, 5 + 20, true}, {true, 0, 1, 0, false, 5 + 11, false}, {false, 0, 1, 0, true, 5, true},
  };
  for (const Row& r : rows) {
    SchedItemsFixture f;
    f.make(r.transitions);
    f.m.pushState();
    ZovsIntervalVarI* a = f.xs[r.from];
    ZovsIntervalVarI* b = f.xs[r.to];
    a->postPrecedence(ZovsIntervalVarI::EndBeforeStart, b, r.delay, r.withGraphs);
    f.propagate();
    // Posting the precedence also makes its first interval the current decision interval.
    EXPECT_EQ(f.s->getCurrentDecisionInterval(), a);
    EXPECT_EQ(b->getStartMin(), r.startMin) << (&r - rows);
    ASSERT_NE(f.graph(), nullptr);
    // The graph learnt the order: the later item cannot come first, the earlier one cannot come last.
    EXPECT_EQ(!ZovsIsPossiblyFirst(f.item(r.to)) && !ZovsIsPossiblyLast(f.item(r.from)), r.known) << (&r - rows);
    f.m.popState();
  }
}

TEST(SchedSearchSpace, OpenDemandHeightsAddTheirRanges) {
  // Nine present intervals, one of start [0, 4] and length 2, eight fixed; the free one carries
  // demands of heights [1, 4] (adds ln 3), [2, 2] (fixed: nothing), and a requirement [0, 7]
  // (a constraint demand: skipped).
  SchedFixture f;
  // Start window [0, 4] gives 5 choices and the fixed length gives 1. The fixed intervals below
  // add no choices of their own, but they raise the interval count that caps each factor to 9.
  auto* x = f.interval(0, 4, 2, 2, 2, 6);
  for (int i = 0; i < 8; ++i) f.interval(0, 0, 1, 1, 1, 1);
  auto* r = f.m.make<ZovsResourceI>(f.s);
  ZovsDemandI::makeAtom(x, 1, 4, ZovsDemandI::PulseAtom)->setResource(r, true);
  ZovsDemandI::makeAtom(x, 2, 2, ZovsDemandI::PulseAtom)->setResource(r, true);
  ZovsDemandI::makeAlwaysIn(x, 0, 7)->setResource(r, true);
  f.start();
  // Start choices 5, size choices 1: p = min(5, 9) x min(1, 9) = 5.
  EXPECT_NEAR(f.s->getLogSearchSpace(), (std::log(5.0) + std::log(3.0)) / std::log(2.0), 1e-12);
  // Once the height is fixed only the interval's own term is left.
  f.m.pushState();
  ZovRevPtrStack* attached = x->findAttachedList();
  ASSERT_NE(attached, nullptr);
  // The cast and index 0 rely on the open demand having been attached first. Its height goes from
  // [1, 4] to 2, so its term ln(4 - 1) disappears and the size drops from log2(15), about 3.91, to
  // log2(5), about 2.32.
  static_cast<ZovsDemandI*>((*attached)[0])->setValueRange(2, 2, 3, 0);
  f.propagate();
  EXPECT_NEAR(f.s->getLogSearchSpace(), std::log(5.0) / std::log(2.0), 1e-12);
  f.m.popState();
}

TEST(SchedEndSolve, IntervalsAndTheirItemsReleaseTheirCallbacks) {
  SchedFixture f;
  auto* x = f.interval(0, 10, 2, 2, 2, 12);
  auto* r = f.m.make<ZovsResourceI>(f.s);
  ZovsDemandI* open = ZovsDemandI::makeAtom(x, 1, 4, ZovsDemandI::PulseAtom);
  ZovsDemandI* fixed = ZovsDemandI::makeAtom(x, 2, 2, ZovsDemandI::PulseAtom);
  open->setResource(r, true);
  fixed->setResource(r, true);
  f.start();
  int runs = 0;
  // The entry's function counts its runs through the data pointer, and the last field, null, is
  // the link to a next entry.
  ZovCallbackEntry entry{[](void* data, void*, ZovCallbackEntry*) { ++*static_cast<int*>(data); }, &runs, nullptr};
  x->addCallback(entry);
  // Kept in a local so that the same callback list can be read again after endSolve().
  ZovsSchedVarRangeI::Extension* ext = open->getHeightRange()->getExtension();
  ASSERT_NE(ext, nullptr);
  open->getHeightRange()->addCallback(&f.m, entry);
  ASSERT_NE(ext->callbacks, nullptr);
  EXPECT_EQ(fixed->getHeightRange(), nullptr);  // a fixed height has no range record
  // Must empty both lists, the interval's own and the one on the height range of its open demand.
  f.s->endSolve();
  EXPECT_EQ(x->getCallbackList(), nullptr);
  EXPECT_EQ(ext->callbacks, nullptr);
  f.s->endSolve();  // nothing left to release
  EXPECT_EQ(ext->callbacks, nullptr);
}

// The impact search the scheduler owns: the destroy function counts its calls.
struct SchedEndSolveSearch {
  int destroyed = 0;
  // Receives the search as an untyped pointer and only counts the call. It frees nothing, because
  // the test keeps the search on the stack.
  static void destroy(void* search) { ++static_cast<SchedEndSolveSearch*>(search)->destroyed; }
};

// Three calls end an owned search: the end of the solve, an explicit drop and the building of a
// new logical network. Each must call the destroy function once and forget both the search and the
// waiting decisions.
TEST(SchedEndSolve, TheOwnedImpactSearchEnds) {
  struct Row {
    const char* what;
    // A plain function pointer is enough, since the lambdas in the table capture nothing and
    // convert to it.
    void (*end)(ZovsSchedulerI*);
  };
  const Row rows[] = {{"end of solve", [](ZovsSchedulerI* s) { s->endSolve(); }},
                      {"dropped", [](ZovsSchedulerI* s) { s->dropImpactSearch(); }},
                      {"new conversion", [](ZovsSchedulerI* s) { s->buildLogicalNetwork(); }}};
  for (const Row& r : rows) {
    SchedFixture f;
    SchedEndSolveSearch search;
    SchedStructureWaiting waiting;
    f.s->setImpactSearch(&search, &SchedEndSolveSearch::destroy);
    f.s->setWaitingDecisions(&waiting);
    r.end(f.s);
    EXPECT_EQ(search.destroyed, 1) << r.what;
    // The pointer has to be null by now: the endSolve() below would otherwise destroy the same
    // search a second time.
    EXPECT_EQ(f.s->getImpactSearch(), nullptr) << r.what;
    EXPECT_EQ(f.s->getWaitingDecisions(), nullptr) << r.what;
    f.s->endSolve();  // already gone
    EXPECT_EQ(search.destroyed, 1) << r.what;
  }
  // Without a destroy function the search is only forgotten.
  SchedFixture f;
  SchedEndSolveSearch search;
  // With no destroy function given, the scheduler does not own the search: endSolve() drops its
  // pointer and the caller's object stays as it was.
  f.s->setImpactSearch(&search);
  f.s->endSolve();
  EXPECT_EQ(search.destroyed, 0);
  EXPECT_EQ(f.s->getImpactSearch(), nullptr);
}

}  // namespace
