// The precedence-graph constraint of a resource, its ranking operations, queries and accessors,
// and the automatic ranking of zero-length intervals.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"

namespace {

using V = std::vector<std::int64_t>;

// Nodes 0 and 1 are the graph's sentinels, so the demand ds[i] gets node i + 2 when the pulses are
// made in order on this resource. The tests rely on this when they pass plain node numbers to
// notifyEvent.
struct PGFixture : SchedFixture {
  ZovsResourceI* r = m.make<ZovsResourceI>(s);
  std::vector<ZovsDemandI*> ds;
  // The end window is derived from the start window and the fixed length: pulse(0, 100, 5) starts
  // in 0..100 and ends in 5..105. With present = false the interval is optional, so the graph can
  // remove it instead of failing.
  ZovsDemandI* pulse(std::int64_t sMin, std::int64_t sMax, std::int64_t length, bool present = true) {
    auto* x = interval(sMin, sMax, length, length, sMin + length, sMax + length, present);
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::PulseAtom);
    d->setResource(r, true);
    ds.push_back(d);
    return d;
  }
  // A repeated call returns the constraint already on the resource. Asking with full = true
  // switches that one to the dense form.
  ZovsPrecGraphCtI* ct(bool full = false) { return static_cast<ZovsPrecGraphCtI*>(r->getPrecGraphCt(full)); }
  // Null until go() has run, so node() and direct uses of g() belong after it.
  ZovsPrecGraphI* g() { return ct()->getGraph(); }
  // Requests the graph (bit 0x4, or 0x8 for the dense form), closes the contributions when asked
  // and runs the first propagation.
  void go(bool full = false, bool close = true) {
    r->use(full ? 0x8 : 0x4);
    // Closing says that no further demand will come, which lets the graph draw conclusions from
    // its last candidates. Tests that add demands later, or that need an undecided order, pass
    // close = false.
    if (close) r->closeContributionSet(false);
    start();
  }
  // Needs a demand that has a node: the index is -1 for constraint demands and before the graph
  // exists.
  const ZovsPrecGraphNode* node(const ZovsDemandI* d) { return g()->node(d->getNodeIndex()); }
  // Tries f on a pushed state and undoes it whether or not it fails, so a test can probe a
  // forbidden decision and go on from where it was.
  bool fails(const std::function<void()>& f) {
    m.pushState();
    bool failed = false;
    try {
      f();
      // Requests made during search are events, so a failure may show up only here and not in f
      // itself. The propagation therefore belongs inside the try.
      propagate();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    m.popState();
    return failed;
  }
};

TEST(PrecGraphCt, RequestsBeforeSearchAreReplayedOnceTheNodesExist) {
  PGFixture f;
  // Only ds[2] is optional. It is the one that gets the precedence to itself below, and it must be
  // able to leave.
  for (int i = 0; i < 5; ++i) f.pulse(0, 100, 5, i != 2);
  ZovsPrecGraphCtI* ct = f.ct();
  ct->addPrecedence(f.ds[0], f.ds[1]);
  ct->addPrecedence(f.ds[2], f.ds[2]);
  ct->setFirst(f.ds[3]);
  ct->setLast(f.ds[4]);
  // Without a graph the four requests are only stored, one job for each call.
  EXPECT_EQ(ct->getJobCount(), 4);
  EXPECT_EQ(ct->getGraph(), nullptr);
  EXPECT_FALSE(f.s->isPrecGraphInUse());
  f.go();
  ZovsPrecGraphI* g = f.g();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(f.s->isPrecGraphInUse());
  EXPECT_NE(f.s->getPrecGraphEventPool(), nullptr);
  EXPECT_EQ(f.r->getPrecGraph(), g);
  EXPECT_EQ(g->getNodeCount(), 5);
  for (int i = 0; i < 5; ++i) {
    // Indices 0 and 1 are taken by the sentinels, so the first demand is node 2.
    EXPECT_EQ(f.ds[i]->getNodeIndex(), i + 2);
    EXPECT_EQ(ct->getNodeDemand(i + 2), f.ds[i]);
  }
  EXPECT_TRUE(g->node(2)->successors.contains(3));
  // A request from a demand to itself: the node does not contribute, its interval leaves.
  EXPECT_TRUE(f.node(f.ds[2])->isAbsent());
  EXPECT_TRUE(f.ds[2]->getInterval()->isAbsent());
  // setFirst and setLast are direct links with the sentinels.
  EXPECT_EQ(f.node(f.ds[3])->signedRank(), 2);
  // Signed ranks count from 2 at the front and from -2 at the back; 0 stands for an unranked node.
  EXPECT_EQ(f.node(f.ds[4])->signedRank(), -2);
  // Node 5 is ds[3], which was set first, and node 6 is ds[4], which was set last.
  EXPECT_EQ(g->node(0)->next.getValue(), 5);
  EXPECT_EQ(g->node(1)->prev.getValue(), 6);
  // The present intervals are present nodes.
  EXPECT_TRUE(f.node(f.ds[0])->isPresent());
}

TEST(PrecGraphCt, RequestsDuringSearchAreEvents) {
  PGFixture f;
  for (int i = 0; i < 3; ++i) f.pulse(0, 100, 5);
  f.go(false, false);
  ZovsPrecGraphCtI* ct = f.ct();
  ct->addPrecedence(f.ds[0], f.ds[2]);
  f.propagate();
  // With the graph in place the request went straight to it, and no job was stored.
  EXPECT_EQ(ct->getJobCount(), 0);
  // The arc runs from node 2 to node 4. Both are present, so node 4 loses the first place and node
  // 2 the last one.
  EXPECT_FALSE(f.node(f.ds[2])->canBeFirst());
  EXPECT_FALSE(f.node(f.ds[0])->canBeLast());
  EXPECT_TRUE(ZovsIsPossiblyFirst(f.ds[0]));
  EXPECT_FALSE(ZovsIsPossiblyFirst(f.ds[2]));
}

TEST(PrecGraphCt, PresenceFollowsTheContributionStatus) {
  // Presence must pass between graph and intervals in both modes. Graph-only mode differs in that
  // it leaves the time windows alone.
  for (bool graphOnly : {false, true}) {
    PGFixture f;
    for (int i = 0; i < 3; ++i) f.pulse(0, 100, 5, false);
    f.ct()->setGraphOnly(graphOnly);
    f.go();
    // Taken after the first propagation, so that the comparison below sees only the effect of the
    // presence changes.
    std::vector<Window> before;
    for (auto* d : f.ds) before.push_back(windowOf(d->getInterval()));
    // Event 8 makes node 2 absent and event 7 makes node 3 present. Neither concerns a second
    // node, hence NoNode.
    f.g()->notifyEvent(8, 2, ZovsPrecGraphI::NoNode);
    f.g()->notifyEvent(7, 3, ZovsPrecGraphI::NoNode);
    f.propagate();
    EXPECT_TRUE(f.ds[0]->getInterval()->isAbsent()) << graphOnly;
    EXPECT_TRUE(f.ds[1]->getInterval()->isPresent()) << graphOnly;
    // And the other way: an interval made present makes its node present.
    f.ds[2]->getInterval()->setPresence(true, 10, 0);
    f.propagate();
    EXPECT_TRUE(f.node(f.ds[2])->isPresent()) << graphOnly;
    // The loop starts at 1 because ds[0] has become absent; the windows of the two present
    // intervals are compared.
    if (graphOnly) {
      for (int i = 1; i < 3; ++i) EXPECT_EQ(windowOf(f.ds[i]->getInterval()), before[i]);
    }
  }
}

TEST(PrecGraphCt, ConstraintDemandsGetNoNode) {
  PGFixture f;
  f.pulse(0, 100, 5);
  auto* x = f.interval(0, 100, 5, 5, 5, 105);
  ZovsDemandI* c = ZovsDemandI::makeAlwaysIn(x, 0, 1);
  // The demand sits on the same resource as the pulse, so what keeps it out of the graph is its
  // being a constraint.
  c->setResource(f.r, true);
  ASSERT_TRUE(c->isConstraint());
  f.go();
  EXPECT_EQ(c->getNodeIndex(), -1);
  EXPECT_EQ(f.g()->getNodeCount(), 1);
  // Notifications can still arrive for a demand whose node index is -1. They must neither use that
  // index nor create a node.
  f.ct()->onDemandPresenceFixed(c);
  f.ct()->onDemandIntervalChanged(c);
  f.ct()->onDemandValueChanged(c);
  EXPECT_EQ(f.g()->getNodeCount(), 1);
}

TEST(PrecGraphCt, DemandsAddedDuringSearchGetNodes) {
  PGFixture f;
  f.pulse(0, 100, 5);
  // The contribution set stays open. In a closed graph a late node would have to be absent, and a
  // present interval could not follow it.
  f.go(false, false);
  ZovsDemandI* d = f.pulse(0, 100, 5);
  f.propagate();
  // The first pulse holds node 2, so the late one continues with node 3.
  EXPECT_EQ(d->getNodeIndex(), 3);
  EXPECT_EQ(f.g()->getNodeCount(), 2);
  EXPECT_TRUE(f.node(d)->isPresent());
}

TEST(PrecGraphCt, TemporalArcsBecomePrecedences) {
  PGFixture f;
  ZovsDemandI* a = f.pulse(0, 100, 5);
  ZovsDemandI* b = f.pulse(0, 100, 5);
  // On a unary resource an end-to-start arc orders the two intervals.
  f.r->addFlagsNow(ZovsResourceI::Unary);
  // The arc is posted between the intervals and not on the graph constraint, which has to find it
  // during the first propagation.
  a->getInterval()->addPrecedence(ZovsIntervalVarI::EndBeforeStart, b->getInterval(), 0);
  f.go();
  EXPECT_TRUE(f.g()->node(a->getNodeIndex())->successors.contains(b->getNodeIndex()));
  EXPECT_FALSE(f.node(b)->canBeFirst());
}

TEST(PrecGraphCt, FullGraphRequestSwitchesTheExistingConstraint) {
  PGFixture f;
  // The starts are fixed at 0, 10 and 20 with length 5, so the intervals cover 0..5, 10..15 and
  // 20..25 and can stand in one order only.
  for (int i = 0; i < 3; ++i) f.pulse(10 * i, 10 * i, 5);
  ZovsPrecGraphCtI* light = f.ct(false);
  // The pointer is the same, so references taken before the switch stay valid.
  EXPECT_EQ(f.ct(true), light);
  EXPECT_TRUE(light->isFullGraph());
  f.go(true);
  EXPECT_TRUE(f.g()->isDense());
  // Fixed windows in a row: the bound precedences order them.
  EXPECT_TRUE(f.g()->row(2)->follows(3));
  EXPECT_TRUE(f.g()->row(3)->follows(4));
  // The dense rows also answer for pairs that are not neighbours: 4 follows 2 although 3 stands
  // between them.
  EXPECT_TRUE(f.g()->row(2)->follows(4));
}

// --- ranking operations

TEST(PrecGraphCtRanking, OperationsBeforeTheGraphNameThemselves) {
  // go() is not called here, so the constraint exists but its graph does not.
  PGFixture f;
  ZovsDemandI* d = f.pulse(0, 100, 5);
  ZovsPrecGraphCtI* ct = f.ct();
  // The name serves twice, as the label of the case and as the text expected in the exception. It
  // must match the method name exactly.
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  std::vector<Case> cases = {
      {"rankFirst", [&] { ct->rankFirst(d); }},
      {"rankNotFirst", [&] { ct->rankNotFirst(d); }},
      {"rankNotLast", [&] { ct->rankNotLast(d); }},
      {"rankFirstInDecision", [&] { ct->rankFirstInDecision(d, 2, 32); }},
      {"rankNotFirstInDecision", [&] { ct->rankNotFirstInDecision(d, 2, 32); }},
      {"rankLastInDecision", [&] { ct->rankLastInDecision(d, -2, 32); }},
      {"rankNotLastInDecision", [&] { ct->rankNotLastInDecision(d, -2, 32); }},
      {"setNotSetup", [&] { ct->setNotSetup(d); }},
      {"setNotTeardown", [&] { ct->setNotTeardown(d); }},
      {"setToContribute", [&] { ct->setToContribute(d); }},
      {"setToNotContribute", [&] { ct->setToNotContribute(d); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name << " did not throw";
    } catch (const KivNoPGException& e) {
      std::ostringstream os;
      e.print(os);
      // The printed text carries the bare method name, while getMethod() gives it with its class.
      EXPECT_EQ(os.str(), std::string("Function only available on precedence graph during search: ") + c.name);
      EXPECT_EQ(std::string(e.getMethod()), std::string("ZovsPrecGraphCtI::") + c.name);
    }
  }
}

TEST(PrecGraphCtRanking, DecisionsOnAnAbsentInterval) {
  PGFixture f;
  // This one is optional, so it can be made absent below; the second pulse is present and keeps
  // the graph from being empty.
  ZovsDemandI* d = f.pulse(0, 100, 5, false);
  f.pulse(0, 100, 5);
  f.go();
  d->getInterval()->setPresence(false, 10, 0);
  f.propagate();
  // The whole status word is kept, so that a change to any of its bits would show.
  std::uint64_t status = f.node(d)->status;
  f.ct()->rankFirstInDecision(d, 2, 32);
  f.propagate();
  EXPECT_EQ(f.node(d)->status, status);
  // Ranking the absent interval changed nothing, so its opposite has to fail. Otherwise both
  // branches of the decision would lead to the same state.
  EXPECT_TRUE(f.fails([&] { f.ct()->rankNotFirstInDecision(d, 2, 32); }));
  EXPECT_TRUE(f.fails([&] { f.ct()->rankNotLastInDecision(d, -2, 32); }));
}

TEST(PrecGraphCtRanking, PassedPositionsHoldOnlyForTheIntervalThere) {
  PGFixture f;
  ZovsDemandI* a = f.pulse(0, 100, 5);
  ZovsDemandI* b = f.pulse(0, 100, 5, false);
  ZovsDemandI* c = f.pulse(0, 100, 5);
  f.pulse(0, 100, 5);
  f.go();
  ZovsPrecGraphCtI* ct = f.ct();
  // Position 2 is the first place behind the start sentinel. Once a takes it, the next free
  // position is 3.
  ct->rankFirstInDecision(a, 2, 32);
  f.propagate();
  EXPECT_EQ(f.node(a)->signedRank(), 2);
  EXPECT_EQ(ct->nextFreeFirstPosition(), 3);
  ct->rankFirstInDecision(a, 2, 32);  // holds: nothing changes
  f.propagate();
  EXPECT_TRUE(a->getInterval()->isPresent());
  ct->rankFirstInDecision(b, 2, 32);  // another interval sits there: b leaves
  f.propagate();
  EXPECT_TRUE(b->getInterval()->isAbsent());
  // Like b, c asks for a place that a holds. But c is present and cannot leave, so the branch
  // fails; fails() then restores the state for the steps that follow.
  EXPECT_TRUE(f.fails([&] { ct->rankFirstInDecision(c, 2, 32); }));
  // The refutation of the position a holds removes a.
  EXPECT_TRUE(f.fails([&] { ct->rankNotFirstInDecision(a, 2, 32); }));
  // The next free position: c is ranked there.
  ct->rankFirstInDecision(c, 3, 32);
  f.propagate();
  EXPECT_EQ(f.node(c)->signedRank(), 3);
  // The last interval was ranked first at once (the only possible first of a closed graph): the
  // chains meet, and the next free last position holds for the head of the ranked-first chain.
  EXPECT_EQ(ZovsGetSignedRank(f.ds[3]), 4);
  // a stands at 2, c at 3 and ds[3] at 4, while b is absent and needs no place.
  EXPECT_TRUE(f.g()->isFullyRanked());
  // Position -2 now means the interval at the end of the joined chain. That is ds[3], so the
  // decision already holds and changes nothing.
  ct->rankLastInDecision(f.ds[3], -2, 32);
  f.propagate();
  EXPECT_TRUE(f.ds[3]->getInterval()->isPresent());
  // c is present but stands at 3, and the place at the end belongs to ds[3].
  EXPECT_TRUE(f.fails([&] { ct->rankLastInDecision(c, -2, 32); }));
}

TEST(PrecGraphCtRanking, NotSetupInTheLightGraphForbidsTheFirstPlaceOnly) {
  PGFixture f;
  ZovsDemandI* a = f.pulse(0, 100, 5);
  f.pulse(0, 100, 5);
  f.pulse(0, 100, 5);
  f.go(false, false);
  f.ct()->setNotSetup(a);
  f.propagate();
  EXPECT_FALSE(f.node(a)->canBeFirst());
  // Two other candidates for the first place remain, so nothing is forced into a rank.
  for (auto* d : f.ds) EXPECT_FALSE(f.node(d)->isRanked());
  f.ct()->setNotTeardown(a);
  f.propagate();
  EXPECT_FALSE(f.node(a)->canBeLast());
  // Losing the first or the last place is not a ranking, so the counter keeps its starting value.
  EXPECT_EQ(f.g()->getRankCounter(), 2);  // 2 at creation, one more per ranking
}

// --- queries and accessors

TEST(PrecGraphCtQueries, FirstAndLastOfALightGraphWaitForTheClose) {
  PGFixture f;
  ZovsDemandI* a = f.pulse(0, 100, 5);
  ZovsDemandI* b = f.pulse(0, 100, 5);
  // Left open on purpose: the first checks need a graph that might still receive demands.
  f.go(false, false);
  ZovsPrecGraphCtI* ct = f.ct();
  ct->rankFirst(a);
  ct->rankFirst(b);
  f.propagate();
  EXPECT_EQ(f.g()->node(0)->next.getValue(), a->getNodeIndex());
  // The graph already links the start node to a, yet the query says no and the accessors return
  // null until the set is closed.
  EXPECT_FALSE(ct->isFirst(a));
  EXPECT_EQ(ZovsGetFirstDemand(f.r), nullptr);
  EXPECT_EQ(ZovsGetNextDemand(a), nullptr);
  // Nothing is ranked between the two groups of checks; the close alone changes the answers.
  f.r->closeContributionSet(false);
  f.propagate();
  EXPECT_TRUE(ct->isFirst(a));
  EXPECT_FALSE(ct->isFirst(b));
  EXPECT_TRUE(ct->isLast(b));
  EXPECT_EQ(ZovsGetFirstDemand(f.r), a);
  EXPECT_EQ(ZovsGetLastDemand(f.r), b);
  EXPECT_EQ(ZovsGetNextDemand(a), b);
  EXPECT_EQ(ZovsGetPrevDemand(b), a);
  EXPECT_TRUE(ct->isSequenceComplete());
  EXPECT_TRUE(ZovsIsSequenceComplete(f.r));
  EXPECT_TRUE(ct->isKnownBefore(a, b));
  EXPECT_FALSE(ct->isKnownBefore(b, a));
  // Both were ranked from the front, so b is the latest of that chain and also the end of the
  // sequence.
  EXPECT_EQ(ct->getLastRankedFirstDemand(), b);
  EXPECT_EQ(ZovsGetLastContributingFirstDemand(f.r), b);
  // The counter starts at 2 and the two rankings bring it to 4.
  EXPECT_EQ(ZovsGetGraphCounter(f.r), 4);
}

TEST(PrecGraphCtQueries, SignedRanksAndDemandsWithoutANode) {
  PGFixture f;
  for (int i = 0; i < 6; ++i) f.pulse(0, 100, 5);
  f.go(false, false);
  // Event 3 ranks a node just before the present head of class 5, which moves with each ranking
  // and must be read anew. The four nodes get -2, -3, -4 and -5 in turn.
  for (int i = 0; i < 4; ++i) f.g()->notifyEvent(3, f.ds[i]->getNodeIndex(), f.g()->getHead(5));
  EXPECT_EQ(ZovsGetSignedRank(f.ds[3]), -5);
  EXPECT_EQ(ZovsGetSignedRank(f.ds[4]), 0);
  EXPECT_TRUE(ZovsIsRankedLast(f.ds[0]));
  EXPECT_TRUE(ZovsIsRanked(f.ds[0]));
  EXPECT_FALSE(ZovsIsRanked(f.ds[5]));
  EXPECT_TRUE(ZovsIsRankingDecided(f.ds[0]));
  EXPECT_FALSE(ZovsIsRankingDecided(f.ds[5]));
  // The chain grows from the end towards the middle, so its foremost demand is the one ranked
  // latest.
  EXPECT_EQ(ZovsGetFirstContributingLastDemand(f.r), f.ds[3]);
  // A demand of another resource has no node: it can be first and last.
  ZovsResourceI* other = f.m.make<ZovsResourceI>(f.s);
  auto* x = f.interval(0, 100, 5, 5, 5, 105);
  ZovsDemandI* stranger = ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::PulseAtom);
  stranger->setResource(other, true);
  // No graph was requested for the other resource. The queries then exclude nothing: the demand
  // may be first or last and is not ranked.
  EXPECT_EQ(stranger->getNodeIndex(), -1);
  EXPECT_TRUE(ZovsCanBeFirst(stranger));
  EXPECT_TRUE(ZovsCanBeLast(stranger));
  EXPECT_FALSE(ZovsIsRanked(stranger));
}

TEST(PrecGraphCtQueries, DemandRequestsGoToTheConstraint) {
  PGFixture f;
  ZovsDemandI* a = f.pulse(0, 100, 5);
  ZovsDemandI* b = f.pulse(0, 100, 5);
  // Without a precedence-graph constraint the request has nowhere to go.
  EXPECT_THROW(ZovsAddDemandPrecedence(a, b), KivNoPGException);
  // Creating the constraint is all it takes for the same request to be accepted.
  f.ct();
  ZovsAddDemandPrecedence(a, b);
  ZovsSetDemandFirst(a);
  // The two free functions store their requests as jobs, as the constraint's own methods do.
  EXPECT_EQ(f.ct()->getJobCount(), 2);
  f.go();
  EXPECT_EQ(ZovsGetSignedRank(a), 2);
  EXPECT_FALSE(ZovsIsPossiblyFirst(b));
  // Queries on a resource without a graph answer as for an empty one.
  ZovsResourceI* other = f.m.make<ZovsResourceI>(f.s);
  EXPECT_EQ(ZovsGetFirstDemand(other), nullptr);
  EXPECT_FALSE(ZovsIsFullyRanked(other));
  // A graph's counter starts at 2, so 0 tells a resource without a graph from one where nothing is
  // ranked yet.
  EXPECT_EQ(ZovsGetGraphCounter(other), 0);
}

TEST(PrecGraphCtQueries, RankDemonsAreAddedOnce) {
  PGFixture f;
  f.pulse(0, 100, 5);
  auto* d = f.demon([] {});
  // A second addition to the same list is ignored, but the front and back lists are separate and
  // may hold the same demon.
  ZovsAddRankFirstDemon(f.r, d);
  ZovsAddRankFirstDemon(f.r, d);
  ZovsAddRankLastDemon(f.r, d);
  ZovsPrecGraphGlobalDemon* record = ZovsGetPrecGraphDemons(f.r);
  EXPECT_EQ(record->getList(ZovsPrecGraphGlobalDemon::FrontRanking).size(), 1);
  EXPECT_EQ(record->getList(ZovsPrecGraphGlobalDemon::BackRanking).size(), 1);
  f.go();
  // The graph takes over the record made earlier, so demons registered before it existed are kept.
  EXPECT_EQ(f.g()->getGlobalDemon(), record);
}

TEST(PrecGraphCtQueries, IteratorsWalkTheClasses) {
  PGFixture f;
  for (int i = 0; i < 5; ++i) f.pulse(0, 100, 5);
  f.go(false, false);
  // The result is sorted because the order inside a class is not what is tested. The limit of 20
  // ends the loop if an iterator does not stop.
  auto nodes = [](ZovsPrecGraphNodeIterator it) {
    V out;
    for (; it.ok() && out.size() < 20; it.next()) out.push_back(it.current);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(nodes(ZovsPrecGraphNodeIterator::init(f.r)), (V{2, 3, 4, 5, 6}));
  f.ct()->rankFirst(f.ds[0]);
  f.ct()->rankFirst(f.ds[1]);
  f.g()->notifyEvent(3, 6, f.g()->getHead(5));
  // Nodes 2 and 3 are ranked first and 6 last, so 4 and 5 stay unranked. The arc from 4 to 5 then
  // takes 5 out of the possible firsts.
  f.g()->notifyEvent(1, 4, 5);
  f.propagate();
  EXPECT_EQ(nodes(ZovsPrecGraphNodeIterator::init(f.r)), (V{4, 5}));
  EXPECT_EQ(nodes(ZovsPrecGraphNodeIterator::initPossibleFirsts(f.r)), (V{4}));
  V chain;
  for (auto it = ZovsPrecGraphNodeIterator::initFirstChain(f.r, false); it.ok(); it.next()) chain.push_back(it.current);
  EXPECT_EQ(chain, (V{2, 3}));
  chain.clear();
  // The flag reverses the walk: it starts at node 3, ranked latest, and goes back to node 2.
  for (auto it = ZovsPrecGraphNodeIterator::initFirstChain(f.r, true); it.ok(); it.next()) chain.push_back(it.current);
  EXPECT_EQ(chain, (V{3, 2}));
  chain.clear();
  for (auto it = ZovsPrecGraphNodeIterator::initLastChain(f.r, true); it.ok(); it.next()) chain.push_back(it.current);
  EXPECT_EQ(chain, (V{6}));
}

TEST(PrecGraphCtQueries, NeighbourIteratorSkipsTheSentinels) {
  PGFixture f;
  for (int i = 0; i < 4; ++i) f.pulse(0, 100, 5);
  f.go(true, false);
  // The two arcs give node 3 the predecessors 2 and 4 and leave node 5 unrelated.
  f.ct()->addPrecedence(f.ds[0], f.ds[1]);
  f.ct()->addPrecedence(f.ds[2], f.ds[1]);
  f.propagate();
  for (int kind : {3, 4, 5, 6, 7}) {
    for (auto* d : f.ds) {
      ZovsPrecGraphNeighbourIterator it;
      V seen;
      for (it.init(f.r, d, kind); it.ok() && seen.size() < 20; it.next()) seen.push_back(it.current);
      // Indices 0 and 1 are the sentinels, which must not reach the caller for these kinds.
      for (std::int64_t y : seen) EXPECT_GT(y, 1) << "kind " << kind;
      if (d == f.ds[1] && kind == 6) {
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (V{2, 4}));
      }
    }
  }
  ZovsPrecGraphNeighbourIterator none;
  // A kind outside those walked above gives an iterator that is at its end from the start.
  none.init(f.r, f.ds[0], 9);
  EXPECT_FALSE(none.ok());
}

// --- the interval sequence iterator

TEST(PrecGraphSequenceIterator, TypesWalkTheirClasses) {
  PGFixture f;
  for (int i = 0; i < 5; ++i) f.pulse(0, 100, 5);
  // The sixth interval, node 7, is optional, which lets the last step of the test remove it.
  f.pulse(0, 100, 5, false);
  f.go(false, false);
  ZovIntervalSequenceVar seq(f.r);
  using I = std::vector<ZovsIntervalVarI*>;
  // The type selects the class to walk and from, when given, the interval to start at. The limit
  // of 20 guards against a walk without end.
  auto walk = [&](int type, const ZovsIntervalVarI* from = nullptr) {
    I out;
    for (ZovIntervalSequenceVar::Iterator it(seq, type, from); it.ok() && out.size() < 20; ++it) out.push_back(*it);
    return out;
  };
  auto sorted = [](I v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  auto x = [&](int i) { return f.ds[i]->getInterval(); };
  EXPECT_TRUE(walk(1).empty());
  EXPECT_TRUE(walk(0).empty());
  EXPECT_EQ(walk(2).size(), 6u);
  f.ct()->rankFirst(f.ds[0]);
  f.ct()->rankFirst(f.ds[1]);
  f.g()->notifyEvent(3, 6, f.g()->getHead(5));
  f.g()->notifyEvent(3, 5, f.g()->getHead(5));
  // Event 5 keeps node 4, the interval x(2), from the last place without ranking it. It stays in
  // type 2 and type 3 but drops out of type 4.
  f.g()->notifyEvent(5, 4, f.g()->getHead(5));
  f.propagate();
  EXPECT_EQ(walk(0), (I{x(0), x(1)}));
  // Type 1 walks from the end inwards: x(4) was ranked last first, and x(3) was then put before
  // it.
  EXPECT_EQ(walk(1), (I{x(4), x(3)}));
  EXPECT_EQ(sorted(walk(2)), sorted(I{x(2), x(5)}));
  EXPECT_EQ(sorted(walk(3)), sorted(I{x(2), x(5)}));
  EXPECT_EQ(walk(4), (I{x(5)}));
  // The starting interval is itself part of the walk.
  EXPECT_EQ(walk(0, x(1)), (I{x(1)}));
  EXPECT_EQ(walk(1, x(3)), (I{x(3)}));
  try {
    // x(0) is ranked first and so is not in the unranked class that type 2 walks. A start outside
    // the class is an error, not an empty walk.
    walk(2, x(0));
    ADD_FAILURE() << "no exception";
  } catch (const KivsSequenceIteratorBadStatus& e) {
    EXPECT_STREQ(e.getDetail(), "Invalid interval sequence domain status");
    EXPECT_EQ(e.getInterval(), x(0));
    EXPECT_EQ(e.getLine(), 969);
  }
  // This interval has no demand on the resource, so the sequence does not know it.
  auto* stranger = f.interval(0, 100, 5, 5, 5, 105);
  try {
    walk(0, stranger);
    ADD_FAILURE() << "no exception";
  } catch (const KivModelException& e) {
    EXPECT_STREQ(e.getMessage(), "ZovIntervalSequenceVar::Iterator: not in sequence.");
  }
  try {
    ZovIntervalSequenceVar empty;
    // The constructor itself must throw for an empty handle; there is no sequence to walk.
    ZovIntervalSequenceVar::Iterator it(empty, 0);
    ADD_FAILURE() << "no exception";
  } catch (const KivModelException& e) {
    EXPECT_STREQ(e.getMessage(), "ZovIntervalSequenceVar::Iterator: using empty handle interval sequence.");
  }
  // A next event from a node to itself is its absence.
  f.g()->postNextEvent(7, 7);
  // Node 7 is the optional x(5), so the impossible link removes it, and its interval follows.
  EXPECT_TRUE(f.g()->node(7)->isAbsent());
  EXPECT_TRUE(x(5)->isAbsent());
}

// --- zero-length intervals

struct AutoFixture : PGFixture {
  int sequenceMark = 0;
  // The resource stands in a sequence by a mark, not a sequence object: the graph must not tell it
  // of a complete order.
  AutoFixture() {
    // Only the address is used: the resource counts as being in a sequence because the pointer is
    // not null.
    r->setSequence(&sequenceMark);
    ZovsSetSequenceOrderHook(nullptr);
  }
  // A zero-length interval fixed at t, a member of the resource's sequence.
  ZovsDemandI* point(std::int64_t t) {
    // Start and end are both fixed at t and the length is 0, so two points at the same t leave the
    // times with no say in their order.
    auto* x = interval(t, t, 0, 0, t, t);
    ZovsDemandI* d = ZovsDemandI::makeSequenceMember(x, 0, r);
    ds.push_back(d);
    return d;
  }
  ZovsPrecGraphAutoRankCtI* autoRank() {
    // The cast is unchecked, so the slot must hold a constraint of this type or be null.
    return static_cast<ZovsPrecGraphAutoRankCtI*>(r->getConstraint(ZovsResourceI::AutoRankSlot));
  }
};

TEST(PrecGraphAutoRank, ZeroLengthIntervalsAtOneTimeAreChained) {
  AutoFixture f;
  for (int i = 0; i < 3; ++i) f.point(10);
  f.go();
  ASSERT_NE(f.autoRank(), nullptr);
  EXPECT_FALSE(f.autoRank()->isOff());
  f.propagate();
  // Chained in graph order (the order of the possible-first class), then ranked along the links.
  std::int64_t ranked = 0;
  // Only the number of ranked intervals is checked, since at one common time any order of the
  // three is valid.
  for (auto* d : f.ds) ranked += ZovsIsRanked(d) ? 1 : 0;
  EXPECT_EQ(ranked, 3);
  EXPECT_TRUE(f.ct()->isSequenceComplete());
}

TEST(PrecGraphAutoRank, AnotherTimePreventsTheChain) {
  AutoFixture f;
  f.point(10);
  f.point(10);
  f.point(12);
  // Without the graph constraint's own reasoning, which would rank the interval at 12 last.
  f.ct()->setGraphOnly(true);
  f.go();
  f.propagate();
  // The one interval at 12 is enough to stop the chaining, even for the two that share the time
  // 10.
  for (auto* d : f.ds) EXPECT_FALSE(ZovsIsRanked(d));
}

TEST(PrecGraphAutoRank, PositiveLengthsSwitchItOff) {
  PGFixture f;
  f.pulse(0, 10, 2);
  f.pulse(0, 10, 3);
  f.go();
  auto* a = static_cast<ZovsPrecGraphAutoRankCtI*>(f.r->getConstraint(ZovsResourceI::AutoRankSlot));
  // The constraint is there and merely off, which is why the test checks for both.
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isOff());
}

TEST(PrecGraphAutoRank, NothingWhileASolutionIsReplayed) {
  AutoFixture f;
  for (int i = 0; i < 3; ++i) f.point(10);
  // The query is process-wide and has to be reset below, or later tests would run as replays.
  ZovsSetReplayQuery([](ZovManagerI*) { return true; });
  f.go();
  ZovsSetReplayQuery(nullptr);
  EXPECT_TRUE(f.autoRank()->isOff());
  // The query is gone by now, but the constraint was switched off during go() and this further
  // propagation must not bring it back.
  f.propagate();
  for (auto* d : f.ds) EXPECT_FALSE(ZovsIsRanked(d));
}

}  // namespace
