// The greedy list scheduler: its graph (components against reachability, merging, orientation), the
// arc threshold, and schedules of random small projects checked feasible.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../../sched/timetable/timetable_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/search/lns/greedy_scheduler.h"

namespace {

// Runs the whole scheduler as one search goal, so its changes to the intervals happen inside a
// running search.
struct GreedySchedulerGoal final : ZovKSRGoalI {
  GreedySchedulerGoal(ZovManagerI* m, ZovsSchedulerI* s) : ZovKSRGoalI(m), s(s) {}
  ZovKSRGoalI* execute() override {
    ZovsGreedyListScheduler scheduler(s);
    scheduler.scheduleByTimeNet();
    // Copied out because the scheduler is local to this call, while the test reads the count after
    // next() returns.
    decisions = scheduler.getDecisionCount();
    return nullptr;
  }
  ZovsSchedulerI* s;
  std::int64_t decisions = 0;
};

// Reachability over the enabled arcs, by repeated relaxation.
std::vector<std::vector<bool>> greedyReach(ZovsGreedyGraph& g) {
  // r[s][t] means that t can be reached from s; each node reaches itself, so a lone node forms its
  // own component.
  std::int64_t n = g.getNodeCount();
  std::vector<std::vector<bool>> r(n, std::vector<bool>(n, false));
  for (std::int64_t i = 0; i < n; ++i) r[i][i] = true;
  // One pass may not be enough. With arcs 2 to 1 and 1 to 0, node 1 is visited before 2 is known
  // to reach it, so only the second pass finds that 2 reaches 0. Entries only turn true, so the
  // loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::int64_t i = 0; i < n; ++i)
      for (std::int64_t k = 0; k < g.getNode(i)->out.count; ++k) {
        ZovsGreedyArc* a = g.getNode(i)->out[k];
        if (!a->isEnabled()) continue;
        // Every node that reaches the arc's source also reaches its target.
        for (std::int64_t s = 0; s < n; ++s)
          if (r[s][i] && !r[s][a->to->index]) r[s][a->to->index] = changed = true;
      }
  }
  return r;
}

TEST(GreedyGraph, ComponentsAreTheMutuallyReachableNodes) {
  std::mt19937 rng(129);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    ZovManagerI m;
    ZovsGreedyAllocator allocator(&m);
    const int n = 1 + static_cast<int>(rng() % 9);
    ZovsGreedyGraph g(&allocator, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j && rng() % 4 == 0) {
          ZovsGreedyArc* a = g.addArc(g.getNode(i), g.getNode(j));
          // Disabled arcs stay in the graph, so the components must ignore them just as
          // greedyReach does.
          if (rng() % 5 == 0) a->flags |= ZovsGreedyArc::Disabled;
        }
    std::vector<std::int64_t> order(n);
    std::int64_t count = 0;
    g.computeComponents(n, order.data(), count);
    // Fatal on mismatch, because the loops below read all n entries of order.
    ASSERT_EQ(count, n);
    auto r = greedyReach(g);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        EXPECT_EQ(g.getNode(i)->component == g.getNode(j)->component, r[i][j] && r[j][i]) << i << " " << j;
    // The order groups each component's nodes together.
    std::vector<bool> closed(g.getComponentCount(), false);
    // A component is closed once the order moves on to another one, and must not come back: A A B
    // is accepted, A B A fails at the last node.
    for (int i = 0; i < n; ++i) {
      std::int64_t c = g.getNode(order[i])->component;
      if (i > 0 && g.getNode(order[i - 1])->component != c) closed[g.getNode(order[i - 1])->component] = true;
      EXPECT_FALSE(closed[c]);
    }
    for (int i = 0; i < n; ++i) {
      // The nodes must come back unmarked and with scratch reset, since the same graph may be
      // searched again, as the next test does.
      EXPECT_EQ(g.getNode(i)->flags & ZovsGreedyNode::Visited, 0u);
      EXPECT_EQ(g.getNode(i)->scratch, -std::numeric_limits<double>::infinity());
    }
  }
}

// A zero-delay cycle: one component; merged, the representative keeps one arc per neighbour.
TEST(GreedyGraph, ZeroDelayCycleIsMergedIntoOneNode) {
  ZovManagerI m;
  ZovsGreedyAllocator allocator(&m);
  ZovsGreedyGraph g(&allocator, 4);
  // Assigns the flags instead of adding to them, so Hard is the only flag left on the arc.
  auto arc = [&](int a, int b) { g.addArc(g.getNode(a), g.getNode(b))->flags = ZovsGreedyArc::Hard; };
  arc(0, 1);
  arc(1, 0);
  arc(0, 2);
  arc(1, 2);
  arc(3, 1);
  std::int64_t order[4], count = 0;
  g.computeComponents(4, order, count);
  // Nodes 0 and 1 reach each other; 2 and 3 stand alone.
  EXPECT_EQ(g.getComponentCount(), 3);
  EXPECT_EQ(g.getNode(0)->component, g.getNode(1)->component);
  // Afterwards 1 to 2 would duplicate 0 to 2, and 3 to 1 has to end at node 0. The counts below
  // expect one enabled arc for each neighbour.
  g.mergeNodes(g.getNode(0), g.getNode(1));
  EXPECT_TRUE(g.getNode(1)->isRemoved());
  EXPECT_EQ(g.getNode(1)->in.count + g.getNode(1)->out.count, 0);
  int toTwo = 0, fromThree = 0;
  for (std::int64_t k = 0; k < g.getNode(0)->out.count; ++k) {
    ZovsGreedyArc* a = g.getNode(0)->out[k];
    // Disabled arcs may remain in the list, so only enabled ones are counted.
    if (a->isEnabled()) {
      EXPECT_NE(a->to, g.getNode(1));
      toTwo += a->to == g.getNode(2);
    }
  }
  for (std::int64_t k = 0; k < g.getNode(0)->in.count; ++k)
    if (g.getNode(0)->in[k]->isEnabled()) fromThree += g.getNode(0)->in[k]->from == g.getNode(3);
  EXPECT_EQ(toTwo, 1);
  EXPECT_EQ(fromThree, 1);
  g.computeComponents(4, order, count);
  // Four nodes are passed in, but the removed one is left out of the order and of the components.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(g.getComponentCount(), 3);
}

// Orientation keeps the hard arcs acyclic: soft arcs turn hard only forward in one order.
TEST(GreedyGraph, OrientedSoftArcsLeaveTheHardGraphAcyclic) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    ZovManagerI m;
    ZovsGreedyAllocator allocator(&m);
    const int n = 2 + static_cast<int>(rng() % 8);
    ZovsGreedyGraph g(&allocator, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // Both directions of a pair can be drawn, so soft arcs may form cycles with each other and
        // with hard arcs.
        if (i == j || rng() % 3 != 0) continue;
        ZovsGreedyArc* a = g.addArc(g.getNode(i), g.getNode(j));
        // Hard arcs go forward in index order: the hard graph is acyclic.
        a->flags = i < j && rng() % 2 ? ZovsGreedyArc::Hard : ZovsGreedyArc::Soft;
        // Weights run from 0 down to -4.
        a->weight = -static_cast<double>(rng() % 5);
      }
    g.orientSoftArcs();
    for (int i = 0; i < n; ++i)
      for (std::int64_t k = 0; k < g.getNode(i)->out.count; ++k) {
        ZovsGreedyArc* a = g.getNode(i)->out[k];
        // Components follow every enabled arc, so whatever did not turn hard is disabled first,
        // leaving only the hard graph to be examined.
        a->flags = a->flags & ZovsGreedyArc::Hard ? ZovsGreedyArc::Hard : ZovsGreedyArc::Disabled;
      }
    std::vector<std::int64_t> order(n);
    std::int64_t count = 0;
    g.computeComponents(n, order.data(), count);
    // With no arc from a node to itself, n components for n nodes mean that no cycle exists.
    EXPECT_EQ(g.getComponentCount(), n);
  }
}

TEST(GreedyListScheduler, ArcsBeyondNinetyPercentOfTheHorizonAreIgnored) {
  EXPECT_EQ(ZovsGreedyListScheduler::Threshold(0, 100), -90);
  // The width is 11 and 90 percent of it is 9.9, which gives -9: the fraction is dropped.
  EXPECT_EQ(ZovsGreedyListScheduler::Threshold(10, 21), -9);
  struct Case {
    std::int64_t delay;
    bool same, startToEnd, kept;
  };
  // The columns are delay, same, startToEnd and kept. A delay below the threshold of -90 is
  // dropped whatever the flags, while -90 itself is kept. With same set, a nonzero delay also
  // needs startToEnd: 5 is kept only with it and -3 is dropped without it, but 0 passes.
  const Case cases[] = {
      {-91, false, false, false}, {-90, false, false, true}, {-1, false, false, true},
      {5, true, false, false},    {5, true, true, true},     {0, true, false, true},
      {-91, true, true, false},   {-3, true, false, false},  {40, false, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZovsGreedyListScheduler::KeepsArc(c.delay, -90, c.same, c.startToEnd), c.kept) << c.delay;
}

struct GreedyTask {
  std::int64_t sMin, lMin, lMax, height;
};

// Random projects with precedences and a capacity: every interval ends fixed, every precedence and
// the capacity at every time hold.
TEST(GreedyListScheduler, SchedulesOfRandomProjectsAreFeasible) {
  std::mt19937 rng(1290);
  auto pick = [&rng](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); };
  // Wide enough for a schedule to exist: even one task after another needs at most 5 + 7 * 6 + 6 *
  // 2 = 59 time units, counting the latest earliest start, the longest lengths and the largest
  // delays.
  const std::int64_t horizon = 200;
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::int64_t capacity = pick(1, 3);
    const int n = static_cast<int>(pick(1, 7));
    std::vector<GreedyTask> tasks;
    for (int i = 0; i < n; ++i) {
      std::int64_t l = pick(1, 4);
      // Only every third round has variable lengths. The height never exceeds the capacity, so
      // each task fits on its own.
      tasks.push_back({pick(0, 5), l, l + (round % 3 == 0 ? pick(0, 2) : 0), pick(1, capacity)});
    }
    struct Prec {
      int i, j;
      std::int64_t delay;
    };
    std::vector<Prec> precs;
    // Precedences go from a lower to a higher index, so they cannot form a cycle.
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (pick(0, 3) == 0) precs.push_back({i, j, pick(0, 2)});
    TTFixture f(2);
    f.capacity(capacity);
    // The latest start leaves room for the longest length before the horizon, which lets the
    // capacity loop below stop there.
    for (const GreedyTask& t : tasks) f.pulse(t.sMin, horizon - t.lMax, t.lMin, t.lMax, t.height, t.height);
    for (const Prec& p : precs) f.xs[p.i]->addPrecedence(4, f.xs[p.j], p.delay);
    f.go();
    f.s->countVariables();
    auto* goal = f.m.make<GreedySchedulerGoal>(&f.m, f.s);
    ZovKSRSearchI* srch = f.m.startNewSearch(goal);
    ASSERT_TRUE(srch->next());
    // The sweep fixed both ends of every interval; nothing was left to the completion.
    EXPECT_EQ(goal->decisions, 2 * n);
    std::vector<std::int64_t> s(n), e(n);
    for (int k = 0; k < n; ++k) {
      ZovsIntervalVarI* x = f.xs[k];
      ASSERT_TRUE(x->isPresent());
      // Fatal if not fixed, because the minima are read below as the actual start and end.
      ASSERT_EQ(x->getStartMin(), x->getStartMax());
      ASSERT_EQ(x->getEndMin(), x->getEndMax());
      s[k] = x->getStartMin();
      e[k] = x->getEndMin();
      EXPECT_GE(s[k], tasks[k].sMin);
      EXPECT_GE(e[k] - s[k], tasks[k].lMin);
      EXPECT_LE(e[k] - s[k], tasks[k].lMax);
    }
    for (const Prec& p : precs) EXPECT_LE(e[p.i] + p.delay, s[p.j]) << p.i << " before " << p.j;
    // A task occupies its start but not its end, so one may start at the very time another ends
    // without both counting.
    for (std::int64_t t = 0; t < horizon; ++t) {
      std::int64_t level = 0;
      for (int k = 0; k < n; ++k)
        if (t >= s[k] && t < e[k]) level += tasks[k].height;
      EXPECT_LE(level, capacity) << "at " << t;
    }
    // The marks of the fixing are cleared.
    for (int k = 0; k < n; ++k) EXPECT_EQ(f.xs[k]->getMarkWord() & ZovsGreedyListScheduler::FixingMark, 0u);
    srch->end();
  }
}

// Two intervals whose starts are bound by a zero-delay cycle start together.
TEST(GreedyListScheduler, ZeroDelayCycleStartsTogether) {
  // The heights add up to 3 under a capacity of 5, so the time relations alone decide the starts.
  TTFixture f(2);
  f.capacity(5);
  f.pulse(0, 50, 2, 2, 1, 1);
  f.pulse(3, 50, 4, 4, 1, 1);
  f.pulse(0, 50, 1, 1, 1, 1);
  // Start of 0 at the start of 1, both ways; 2 after 1.
  f.xs[0]->addTimeRelation(f.xs[1], true, true, false, 0);
  f.xs[1]->addTimeRelation(f.xs[0], true, true, false, 0);
  f.xs[1]->addPrecedence(4, f.xs[2], 0);
  f.go();
  f.s->countVariables();
  auto* goal = f.m.make<GreedySchedulerGoal>(&f.m, f.s);
  ZovKSRSearchI* srch = f.m.startNewSearch(goal);
  ASSERT_TRUE(srch->next());
  // Six time points, two of them merged: five records fix something.
  EXPECT_EQ(goal->decisions, 5);
  // Interval 0 could start at 0 but is tied to interval 1, which cannot start before 3. Interval 1
  // has length 4 and ends at 7, where interval 2 follows.
  EXPECT_EQ(f.xs[0]->getStartMin(), 3);
  EXPECT_EQ(f.xs[1]->getStartMin(), 3);
  EXPECT_EQ(f.xs[2]->getStartMin(), 7);
  EXPECT_EQ(f.xs[2]->getStartMax(), 7);
  srch->end();
}

}  // namespace

namespace {

// Runs an arbitrary step inside a search, so single scheduler steps can be tested without the full
// schedule.
struct GreedyStepGoal final : ZovKSRGoalI {
  // The caller keeps the function: heap objects are never destroyed.
  GreedyStepGoal(ZovManagerI* m, const std::function<void()>* f) : ZovKSRGoalI(m), f(f) {}
  ZovKSRGoalI* execute() override {
    (*f)();
    return nullptr;
  }
  const std::function<void()>* f;
};

// The temporal-network steps make optional intervals absent and fix the present ones at their
// earliest; the by-name steps make them present.
TEST(GreedyListScheduler, TimeNetStepsDropOptionalsAndInOrderStepsKeepThem) {
  for (bool timeNet : {true, false}) {
    SCOPED_TRACE(timeNet ? "time net" : "in order");
    TTFixture f(2);
    // Equal to the sum of the three heights, so capacity never delays an interval.
    f.capacity(3);
    f.pulse(2, 30, 3, 3, 1, 1);
    // The final false makes the interval optional; the first one has to be present.
    f.pulse(0, 30, 2, 2, 1, 1, false);
    f.pulse(1, 30, 4, 4, 1, 1, false);
    // Interval 0 occupies 2 to 5, so interval 2, if present, starts at 5 and not at its own
    // earliest 1.
    f.xs[0]->addPrecedence(4, f.xs[2], 0);
    f.go();
    f.s->countVariables();
    // Created outside the goal so that its decision count can still be read after the step has
    // run.
    ZovsGreedyListScheduler scheduler(f.s);
    // A named variable, because the goal keeps only a pointer to it and the function must live as
    // long as the search.
    std::function<void()> step = [&] {
      if (timeNet)
        scheduler.fixIntervalsOnTimeNet();
      else
        scheduler.fixIntervalsInOrder(0);
    };
    ZovKSRSearchI* srch = f.m.startNewSearch(f.m.make<GreedyStepGoal>(&f.m, &step));
    ASSERT_TRUE(srch->next());
    EXPECT_TRUE(f.xs[0]->isPresent());
    EXPECT_EQ(f.xs[0]->getStartMax(), 2);
    EXPECT_EQ(f.xs[0]->getEndMax(), 5);
    for (int k : {1, 2}) {
      if (timeNet) {
        EXPECT_TRUE(f.xs[k]->isAbsent()) << k;
      } else {
        EXPECT_TRUE(f.xs[k]->isPresent()) << k;
        EXPECT_EQ(f.xs[k]->getStartMin(), f.xs[k]->getStartMax()) << k;
      }
    }
    if (!timeNet) {
      EXPECT_EQ(f.xs[1]->getStartMin(), 0);
      EXPECT_EQ(f.xs[2]->getStartMin(), 5);
    }
    // Three in both modes, as many as there are intervals, whether the optional ones are dropped
    // or placed.
    EXPECT_EQ(scheduler.getDecisionCount(), 3);
    srch->end();
  }
}

// Bit 128: by name (unnamed ones last, by start); with bit 256: by start, then name; neither: by
// start.
TEST(GreedyListScheduler, CandidateOrderOfTheSearchConfiguration) {
  struct Item {
    const char* name;
    std::int64_t start;
  };
  // Items 0 and 3 share start 1 to expose how ties are broken, and "B" against "a" shows whether
  // case matters.
  const Item items[] = {{"b", 1}, {nullptr, 4}, {"a", 5}, {"ab", 1}, {nullptr, 0}, {"B", 3}};
  struct Case {
    std::uint64_t configuration;
    std::vector<int> order;
  };
  // By start, the tie at 1 keeps input order: 0 before 3. With 128, "B" precedes "a" because
  // capitals compare lower, and the unnamed ones follow as 4, 1 by start. With both bits, "ab"
  // wins the tie over "b". Bit 256 alone gives the same order as no bits.
  const Case cases[] = {
      {0, {4, 0, 3, 5, 1, 2}},
      {128, {5, 2, 3, 0, 4, 1}},
      {128 | 256, {4, 3, 0, 5, 1, 2}},
      {256, {4, 0, 3, 5, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configuration);
    SchedFixture f;
    std::vector<ZovsIntervalVarI*> xs;
    for (const Item& it : items) {
      xs.push_back(f.interval(it.start, 40, 1, 1, it.start + 1, 41));
      if (it.name) xs.back()->setName(it.name);
    }
    // Neither absent ones nor those with alternatives are candidates.
    ZovsIntervalVarI* absent = f.interval(0, 40, 1, 1, 1, 41, false, false);
    // The name "0" sorts before every other name and its start is the earliest, so if this
    // interval were wrongly included it would come to the front.
    absent->setName("0");
    f.start();
    ZovsGreedyListScheduler scheduler(f.s);
    ZovsGreedyArray<ZovsIntervalVarI*> order = scheduler.orderCandidates(c.configuration);
    // An extra candidate shows in the count, and a fatal check keeps the loop below from indexing
    // past the expected order.
    ASSERT_EQ(order.count, static_cast<std::int64_t>(c.order.size()));
    for (std::int64_t i = 0; i < order.count; ++i) EXPECT_EQ(order[i], xs[c.order[i]]) << i;
  }
}

}  // namespace
