/*
 * Checks how relations between intervals become arcs between their start and end nodes in the time
 * network, and what those arcs do to bounds, delays and presence. A test builds a few intervals
 * through SchedFixture, giving a start range, a length range and an end range, and start() runs
 * the first propagation. Relations posted before start() take effect there, while a precedence
 * posted later can act within the call. An impossible relation throws ZovKSRFailException for
 * present intervals and makes optional ones absent. popState undoes what was done since pushState,
 * so several cases can share one fixture.
 */
#include <gtest/gtest.h>

#include "sched_support.h"

namespace {

using K = ZovsIntervalVarI;

// With the same point on both sides the time cancels out, so the delay alone decides: 3 asks s + 3
// <= s, which no start meets, while -2 asks e - 2 <= e, which holds for any end. An equality holds
// at delay 0 only.
TEST(SchedArcs, RelationsOfAnIntervalToItself) {
  // (kind, delay) -> present fails, optional becomes absent, absent unchanged; or nothing.
  struct Row {
    int kind;
    std::int64_t delay;
    bool impossible;
  };
  const Row rows[] = {{K::StartBeforeStart, 0, false},
                      {K::StartBeforeStart, 3, true},
                      {K::EndBeforeEnd, -2, false},
                      {K::StartAtStart, 0, false},
                      {K::EndAtEnd, 1, true}};
  for (const Row& r : rows) {
    for (int status = 0; status < 3; ++status) {
      SchedFixture f;
      auto* x = status == 0   ? f.interval(0, 10, 1, 5, 0, 20)
                : status == 1 ? f.optional(0, 10, 1, 5, 0, 20)
                              : f.interval(0, 10, 1, 5, 0, 20, false, false);
      f.start();
      f.m.pushState();
      // A present interval cannot escape the relation by becoming absent, so this is the one
      // status that has to throw.
      if (r.impossible && status == 0) {
        EXPECT_THROW(x->addPrecedence(r.kind, x, r.delay), ZovKSRFailException);
        EXPECT_EQ(f.s->getFailureCause().code1, 10);
        EXPECT_EQ(f.s->getFailureCause().code2, 8);
      } else {
        x->addPrecedence(r.kind, x, r.delay);
        EXPECT_EQ(x->isAbsent(), status == 2 || (r.impossible && status == 1)) << r.kind << " " << r.delay;
      }
      f.m.popState();
    }
  }
  // start before its own end by 2: an arc from the start to the end; with the start fixed the length
  // minimum follows.
  SchedFixture f;
  // The start is fixed at 3, so the end is at least 3 + 2 = 5 and the length at least 5 - 3 = 2,
  // although it was declared from 0.
  auto* x = f.interval(3, 3, 0, 5, 0, 20);
  f.start();
  x->addPrecedence(K::StartBeforeEnd, x, 2);
  EXPECT_EQ(x->getEndMin(), 5);
  EXPECT_EQ(x->getLengthMin(), 2);
}

TEST(SchedArcs, ExpressionRelationOfAnIntervalToItselfConstrainsTheDelay) {
  // start before its own start by d: d <= 0 when present; p d <= 0 while optional, where p is the
  // presence. The equality forms ask d = 0.
  struct Row {
    int kind;
    bool optional;
    std::int64_t minAfter, maxAfter;  // d after the interval became present
  };
  const Row rows[] = {{K::StartBeforeStart, false, -5, 0},
                      {K::StartBeforeStart, true, -5, 0},
                      {K::EndAtEnd, false, 0, 0},
                      {K::EndAtEnd, true, 0, 0}};
  for (const Row& r : rows) {
    SchedFixture f;
    auto* x = r.optional ? f.optional(0, 10, 1, 5, 0, 20) : f.interval(0, 10, 1, 5, 0, 20);
    // The range lies on both sides of 0, so a cut shows: the inequality keeps -5..0 and the
    // equality leaves 0..0.
    ZovDomainIntVarI delay(&f.m, -5, 5);
    x->addExpressionPrecedence(r.kind, x, &delay);
    f.start();
    if (r.optional) {
      // With p = 0 any delay satisfies the relation, so cutting the maximum to 0 now would lose
      // the solutions in which the interval is absent.
      EXPECT_EQ(delay.getMax(), 5);  // nothing while the presence is open
      f.m.pushState();
      x->setPresence(true, 10, 0);
      f.propagate();
    }
    EXPECT_EQ(delay.getMin(), r.minAfter) << r.kind;
    EXPECT_EQ(delay.getMax(), r.maxAfter) << r.kind;
    if (r.optional) {
      f.m.popState();
      // A delay that cannot meet the relation makes the optional interval absent.
      f.m.pushState();
      // The popState above reopened the presence and gave the delay its full range back. From
      // there a minimum of 1 leaves p = 0 as the only way to keep either kind of relation.
      delay.setMin(1);
      f.propagate();
      EXPECT_TRUE(x->isAbsent());
      f.m.popState();
    }
  }
}

// An arc is fixed when neither end can be present without the other: both are present anyway, or
// they share one presence. One optional end without such a link is enough to make it conditional.
TEST(SchedArcs, ArcKindsByPresenceRelation) {
  struct Row {
    bool aOptional, bOptional, equalLiterals;
    bool fixedArc;
  };
  const Row rows[] = {{false, false, false, true},
                      {false, true, false, false},
                      {true, false, false, false},
                      {true, true, false, false},
                      {true, true, true, true}};
  for (const Row& r : rows) {
    SchedFixture f;
    auto* a = r.aOptional ? f.optional(0, 10, 1, 1, 0, 20) : f.interval(0, 10, 1, 1, 0, 20);
    auto* b = r.bOptional ? f.optional(0, 10, 1, 1, 0, 20) : f.interval(0, 10, 1, 1, 0, 20);
    // The link comes before the precedence, so the presences are already tied when the arc is
    // created.
    if (r.equalLiterals) a->linkPresence(b);
    f.start();
    a->addPrecedence(K::EndBeforeStart, b, 2);
    ZovRevPtrStack& out = a->getEndNode()->outgoing();
    // The end node also holds the arc of its interval's own length, so the new precedence is
    // looked up as the last entry.
    ZovsTimeNetArcI* arc = static_cast<ZovsTimeNetArcI*>(out[out.size() - 1]);
    EXPECT_EQ(arc->isFixed(), r.fixedArc);
    EXPECT_EQ(arc->target, b->getStartNode());
    EXPECT_EQ(arc->getDelayMin(), 2);
  }
  SchedFixture f;
  auto* a = f.interval(0, 10, 1, 1, 0, 20);
  auto* b = f.interval(0, 10, 1, 1, 0, 20);
  f.start();
  std::int64_t arcs = f.s->getTimeNet()->getArcCount();
  a->addPrecedence(K::EndAtStart, b, 0);
  // The equality is kept as two inequalities, one arc in each direction, hence two more arcs.
  EXPECT_EQ(f.s->getTimeNet()->getArcCount(), arcs + 2);
  auto* forward = static_cast<ZovsTimeNetArcI*>(a->getEndNode()->outgoing()[1]);
  auto* back = static_cast<ZovsTimeNetArcI*>(b->getStartNode()->outgoing()[1]);
  EXPECT_EQ(forward->getDelayMin(), 0);
  EXPECT_EQ(back->getDelayMin(), 0);
  EXPECT_EQ(back->target, a->getEndNode());
  // a ends at 0 + 1 = 1 at the earliest, which raises b's start from 0. b starts at 10 at the
  // latest, which lowers a's end from 10 + 1 = 11.
  EXPECT_EQ(b->getStartMin(), 1);
  EXPECT_EQ(a->getEndMax(), 10);
}

// a ends at 5 + 1 = 6 at the earliest. Pushing b to 6 is right only if a is present whenever b is;
// otherwise b could still start at 0 with a absent.
TEST(SchedArcs, ConditionalArcActsOnceThePresencesAreRelated) {
  SchedFixture f;
  auto* a = f.optional(5, 10, 1, 1, 0, 20);
  auto* b = f.optional(0, 10, 1, 1, 0, 20);
  a->addPrecedence(K::EndBeforeStart, b, 0);
  f.start();
  EXPECT_EQ(b->getStartMin(), 0);  // unrelated presences: no narrowing
  f.m.pushState();
  b->addPresenceImplication(a);  // b present implies a present: b may be pushed
  f.propagate();
  EXPECT_EQ(b->getStartMin(), 6);
  f.m.popState();
  EXPECT_EQ(b->getStartMin(), 0);
  f.m.pushState();
  // Once a is present, b's presence implies a's whatever b does, so the arc may push b just as
  // under the implication.
  a->setPresence(true, 10, 0);
  EXPECT_EQ(b->getStartMin(), 6);
  f.m.popState();
}

TEST(SchedTimeNet, ArcBeforeSetUpWaitsForTheInitialPropagation) {
  SchedFixture f;
  auto* a = f.interval(3, 10, 2, 2, 0, 20);
  auto* b = f.interval(0, 10, 1, 1, 0, 20);
  a->addPrecedence(K::EndBeforeStart, b, 1);
  EXPECT_EQ(b->getStartMin(), 0);
  f.start();
  // a ends at 3 + 2 = 5 at the earliest, so b starts from 5 + 1 = 6. Backwards, b starts by 10, so
  // a ends by 10 - 1 = 9.
  EXPECT_EQ(b->getStartMin(), 6);
  EXPECT_EQ(a->getEndMax(), 9);
  auto* c = f.interval(0, 10, 1, 1, 0, 20);
  b->addPrecedence(K::EndBeforeStart, c, 0);  // after set-up: at once
  EXPECT_EQ(c->getStartMin(), 7);
}

// A round of the cycle adds 4: two lengths of 1 and two delays of 1. With starts up to 1000,
// waiting for the bounds to cross would take about 250 rounds of four arcs, far above the limits
// on work checked below.
TEST(SchedTimeNet, PositiveCyclesByMode) {
  // mode 1 finds the cycle at the first bound change; mode 0 after a few rounds of it.
  struct Row {
    bool cycleDetection;
    bool optional;
  };
  const Row rows[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const Row& r : rows) {
    SchedFixture f;
    f.s->setInferenceLevels(r.cycleDetection ? ZovsSchedulerI::Medium : ZovsSchedulerI::Basic, ZovsSchedulerI::Basic);
    auto* a = r.optional ? f.optional(0, 1000, 1, 1, 0, 2000) : f.interval(0, 1000, 1, 1, 0, 2000);
    auto* b = r.optional ? f.optional(0, 1000, 1, 1, 0, 2000) : f.interval(0, 1000, 1, 1, 0, 2000);
    // Without the link the cycle would only say that a and b are not both present, and neither
    // could be made absent.
    if (r.optional) a->linkPresence(b);
    f.start();
    EXPECT_EQ(f.s->getTimeNet()->getMode(), r.cycleDetection ? 1 : 0);
    f.m.pushState();
    a->addPrecedence(K::EndBeforeStart, b, 1);
    // Read after the first precedence, so that only the work caused by the arc closing the cycle
    // is counted.
    std::int64_t before = f.s->getTimeNet()->getRelaxations();
    if (!r.optional) {
      EXPECT_THROW(b->addPrecedence(K::EndBeforeStart, a, 1), ZovKSRFailException);
    } else {
      b->addPrecedence(K::EndBeforeStart, a, 1);
      EXPECT_TRUE(a->isAbsent());
      EXPECT_TRUE(b->isAbsent());
    }
    std::int64_t work = f.s->getTimeNet()->getRelaxations() - before;
    // found at once with cycle detection; without it, once a node has moved more often than
    // there are nodes (long before the bounds would cross)
    EXPECT_LT(work, r.cycleDetection ? 100 : 200);
    f.m.popState();
  }
}

// Even with delays of 0 the two lengths add 1 + 1 = 2 per round. Both arcs exist before start(),
// so the first propagation has to find the cycle itself: the linked pair becomes absent, the
// present pair makes start() throw.
TEST(SchedTimeNet, InitialPassFindsCyclesAndMakesOptionalsAbsent) {
  SchedFixture f;
  auto* a = f.optional(0, 100, 1, 1, 0, 200);
  auto* b = f.optional(0, 100, 1, 1, 0, 200);
  a->linkPresence(b);
  a->addPrecedence(K::EndBeforeStart, b, 0);
  b->addPrecedence(K::EndBeforeStart, a, 0);
  f.start();
  EXPECT_TRUE(a->isAbsent());
  EXPECT_TRUE(b->isAbsent());
  SchedFixture g;
  auto* c = g.interval(0, 100, 1, 1, 0, 200);
  auto* d = g.interval(0, 100, 1, 1, 0, 200);
  c->addPrecedence(K::EndBeforeStart, d, 0);
  d->addPrecedence(K::EndBeforeStart, c, 0);
  EXPECT_THROW(g.start(), ZovKSRFailException);
}

TEST(SchedTimeNet, AbsentNodeLosesItsArcsAndMovedArcsKeepTheirPositions) {
  SchedFixture f;
  auto* hub = f.interval(0, 100, 1, 1, 0, 200);
  auto* x = f.optional(0, 100, 1, 1, 0, 200);
  auto* y = f.interval(0, 100, 1, 1, 0, 200);
  auto* z = f.interval(0, 100, 1, 1, 0, 200);
  hub->addPrecedence(K::EndBeforeStart, x, 0);
  hub->addPrecedence(K::EndBeforeStart, y, 0);
  hub->addPrecedence(K::EndBeforeStart, z, 5);
  f.start();
  ZovsTimeNetI* net = f.s->getTimeNet();
  ZovRevPtrStack& out = hub->getEndNode()->outgoing();
  std::int64_t arcs = net->getArcCount();
  EXPECT_EQ(out.size(), 4);  // the length arc and three precedences
  f.m.pushState();
  x->setPresence(false, 10, 0);
  EXPECT_EQ(out.size(), 3);
  EXPECT_EQ(net->getArcCount(), arcs - 3);  // x's two length arcs and the precedence
  // The list stays dense when an arc leaves it, so another arc can change its place. Each arc
  // stores its own index, and a stale one would make a later removal take out a different arc.
  for (std::int64_t i = 0; i < out.size(); ++i) EXPECT_EQ(static_cast<ZovsTimeNetArcI*>(out[i])->outPosition, i);
  // Removing the moved arc again removes the right one.
  ZovRevPtrStack& intoZ = z->getStartNode()->incoming();
  // z's start also has an incoming arc from its own length. The ASSERT on the source stops the
  // test before removeArc could be given that one.
  auto* toZ = static_cast<ZovsTimeNetArcI*>(intoZ[intoZ.size() - 1]);
  ASSERT_EQ(toZ->source, hub->getEndNode());
  net->removeArc(toZ);
  EXPECT_EQ(out.size(), 2);
  for (std::int64_t i = 0; i < out.size(); ++i) EXPECT_NE(out[i], toZ);
  f.m.popState();
  // One popState brings back both kinds of removal, the arcs lost with x and the one removed by
  // hand.
  EXPECT_EQ(out.size(), 4);
  EXPECT_EQ(net->getArcCount(), arcs);
}

TEST(SchedTimeNet, NodeTableGrownDuringSearchReturnsOnBacktrack) {
  SchedFixture f;
  f.interval(0, 10, 1, 1, 0, 20);
  f.start();
  ZovsTimeNetI* net = f.s->getTimeNet();
  std::int64_t capacity = net->getNodeCapacity();
  std::int64_t nodes = net->getNodeCount();
  f.m.pushState();
  for (int i = 0; i < 20; ++i) f.interval(0, 10, 1, 1, 0, 20);
  // This keeps the test meaningful: if the table had room for the 20 new intervals, the capacity
  // check after popState would pass without any growth.
  EXPECT_GT(net->getNodeCapacity(), capacity);
  EXPECT_EQ(f.s->getNumberOfIntervals(), 21);
  f.m.popState();
  EXPECT_EQ(net->getNodeCapacity(), capacity);
  EXPECT_EQ(net->getNodeCount(), nodes);
  EXPECT_EQ(f.s->getNumberOfIntervals(), 1);
}

TEST(SchedTimeNet, DelayInferenceLowersAnExpressionDelay) {
  SchedFixture f;
  f.s->setInferenceLevels(ZovsSchedulerI::Extended, ZovsSchedulerI::Basic);
  auto* p = f.interval(0, 100, 0, 0, 0, 100);
  auto* q = f.interval(0, 100, 0, 0, 0, 100);
  ZovDomainIntVarI delay(&f.m, -10, 10);
  p->addExpressionPrecedence(K::StartBeforeStart, q, &delay);  // q >= p + delay
  q->addPrecedence(K::StartBeforeStart, p, 4);                 // p >= q + 4
  f.start();
  // Together the relations give q >= q + 4 + delay, so the delay is at most -4. Bounds alone would
  // not show it: q is at most 96 and p at least 4, which still allows a delay of 92. The minimum
  // stays, since a smaller delay only loosens the relation.
  EXPECT_EQ(delay.getMax(), -4);
  EXPECT_EQ(delay.getMin(), -10);
}

TEST(SchedTimeNet, LongestPathsAndComponents) {
  SchedFixture f;
  auto* a = f.interval(0, 100, 2, 2, 0, 200);
  auto* b = f.interval(0, 100, 3, 3, 0, 200);
  auto* c = f.interval(0, 100, 1, 1, 0, 200);
  auto* lone = f.interval(0, 100, 1, 1, 0, 200);
  a->addPrecedence(K::EndBeforeStart, b, 1);
  b->addPrecedence(K::EndBeforeStart, c, 0);
  f.start();
  ZovsTimeNetI* net = f.s->getTimeNet();
  // The distances are indexed by node index, so the buffer needs one entry per node of the
  // network.
  std::vector<std::int64_t> d(static_cast<std::size_t>(net->getNodeCount()));
  net->computeDistancesFrom(a->getStartNode(), d.data());
  EXPECT_EQ(d[c->getStartNode()->index], 6);  // 2 + 1 + 3
  EXPECT_EQ(d[b->getEndNode()->index], 6);
  net->computeWeakComponents();
  // Arc directions do not count here: the precedences tie a, b and c together, and lone stays
  // apart.
  EXPECT_EQ(net->getWeakComponentCount(), 2);
  EXPECT_EQ(a->getStartNode()->component, c->getEndNode()->component);
  EXPECT_NE(a->getStartNode()->component, lone->getStartNode()->component);
  net->computeStrongComponents();
  // start and end of an interval form one strong component through the two length arcs.
  EXPECT_EQ(a->getStartNode()->strongComponent, a->getEndNode()->strongComponent);
  // The precedence gives an arc from a to b and nothing leads back, so no cycle joins the two.
  EXPECT_NE(a->getStartNode()->strongComponent, b->getStartNode()->strongComponent);
}

TEST(SchedTimeNet, SelfCleaningRemovesRedundantArcs) {
  SchedFixture f;
  f.s->setInferenceLevels(ZovsSchedulerI::Medium, ZovsSchedulerI::Basic);  // keeps the option
  f.s->setTimeNetSelfCleaningSensitivity(1.0);                             // factor 0: every present node with an arc
  auto* a = f.interval(0, 100, 2, 2, 0, 200);
  auto* b = f.interval(0, 100, 3, 3, 0, 200);
  auto* c = f.interval(0, 100, 1, 1, 0, 200);
  a->addPrecedence(K::EndBeforeStart, b, 1);
  b->addPrecedence(K::EndBeforeStart, c, 0);
  a->addPrecedence(K::EndBeforeStart, c, 2);  // implied by the path a -> b -> c (4)
  f.start();
  // The 6 comes by way of b, 2 + 1 + 3. The direct arc would give only 2 + 2 = 4, so dropping it
  // loses no bound.
  EXPECT_EQ(c->getStartMin(), 6);
  for (std::int64_t i = 0; i < a->getEndNode()->outgoing().size(); ++i)
    EXPECT_NE(static_cast<ZovsTimeNetArcI*>(a->getEndNode()->outgoing()[i])->target, c->getStartNode());
}

}  // namespace

namespace {

TEST(SchedTimeNet, BackwardWalkFindsEarlierConstrainingPoints) {
  SchedFixture f;
  auto* a = f.interval(0, 50, 2, 2, 0, 100);
  auto* b = f.interval(0, 50, 3, 3, 0, 100);
  auto* c = f.interval(0, 50, 1, 1, 0, 100);
  a->addPrecedence(ZovsIntervalVarI::EndBeforeStart, c, 0);
  b->addPrecedence(ZovsIntervalVarI::EndBeforeStart, c, 0);
  f.start();
  ZovsTimeNetI* net = f.s->getTimeNet();
  std::vector<std::int64_t> offsets(static_cast<std::size_t>(net->getNodeCount()), 0);
  // Nodes whose minimum reaches 0: the walk from c's start returns c's start first.
  EXPECT_EQ(net->startBackwardWalk(c->getStartNode(), 0, offsets.data(), false), c->getStartNode());
  // These are the nodes with an arc into c's start: the ends of a and b, and c's own end through
  // its length. Which of them comes first is left open.
  ZovsTimeNetNodeI* next = net->continueBackwardWalk(0, offsets.data(), false);
  EXPECT_TRUE(next == a->getEndNode() || next == b->getEndNode() || next == c->getEndNode()) << next->index;
  net->endBackwardWalk();
  // c's start was expanded by a walk that ended early: explored, returned at once by a later walk.
  EXPECT_TRUE(c->getStartNode()->flags & ZovsTimeNetNodeI::Explored);
  // The limit of 1000 is above the minimum of every node, c's start being at 3, so only the
  // Explored mark explains why a node is returned.
  EXPECT_EQ(net->startBackwardWalk(c->getEndNode(), 1000, offsets.data(), false), c->getStartNode());
  net->endBackwardWalk();
  // Ending a walk leaves the marks in place, so clearing them is a separate step, needed before a
  // walk that must not stop at nodes explored earlier.
  net->clearWalkMarks();
  EXPECT_FALSE(c->getStartNode()->flags & ZovsTimeNetNodeI::Explored);
  // After the marks are cleared it is explored again; a limit no node reaches ends with null.
  EXPECT_EQ(net->startBackwardWalk(c->getEndNode(), 1000, offsets.data(), false), nullptr);
  net->endBackwardWalk();
  net->clearWalkMarks();
}

TEST(SchedTimeNet, TemporalDistancesFromAnInterval) {
  SchedFixture f;
  auto* a = f.interval(0, 50, 2, 2, 0, 100);
  auto* b = f.interval(0, 50, 3, 3, 0, 100);
  a->addPrecedence(ZovsIntervalVarI::EndBeforeStart, b, 4);
  f.start();
  // The flag picks the point of a that is measured from. With true it is the end: 4 to b's start
  // and 4 + 3 = 7 to b's end. With false it is the start, from which a's own end lies 2 away.
  ZovsTemporalDistances d(a, true);
  EXPECT_EQ(d.atStart(b), 4);
  EXPECT_EQ(d.atEnd(b), 7);
  d.release();
  ZovsTemporalDistances s(a, false);
  EXPECT_EQ(s.atEnd(a), 2);
  s.release();
}

}  // namespace
