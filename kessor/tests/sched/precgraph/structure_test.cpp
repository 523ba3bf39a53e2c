/*
 * Drives the precedence graph directly through its events, with no resource in between. A fixture
 * builds a graph whose own nodes start at 2, behind the start sentinel 0 and the end sentinel 1.
 * post() sends an event and reports a failure as false, and the test then reads ranks, class
 * heads, counts or the demons that were woken. Events take effect at once unless a test switches
 * propagation off or freezes the queue to see them waiting. State is undone only by pushState and
 * popState, so expected failures are wrapped in the pair. The last test compares the incremental
 * bookkeeping with a recomputation on random scripts.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "precgraph_support.h"

namespace {

using V = std::vector<std::int64_t>;
constexpr std::int64_t None = ZovsPrecGraphI::NoNode;

TEST(PrecGraphStructure, ClassChainFollowsRankings) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(3);
  // The chain lists the classes in order: the start sentinel, the unranked nodes 4, 3 and 2, then
  // the end sentinel.
  EXPECT_EQ(f.chain(), (V{0, 4, 3, 2, 1}));
  // An empty class shares the head of the next class that has a node. Class 1 is empty and points
  // to 4 like class 2; classes 3 and 4 point to the end sentinel.
  EXPECT_EQ(f.heads(), (V{0, 4, 4, 1, 1, 1}));
  EXPECT_EQ(g->getPossibleFirstCount(), 3);
  EXPECT_EQ(g->getPossibleLastCount(), 3);
  // Event 2 names the node and the present head of class 0. The node is put before that head, so
  // the ranked-first class reads newest first: 3, then 0.
  ASSERT_TRUE(f.post(2, 3, 0));
  EXPECT_EQ(f.chain(), (V{3, 0, 4, 2, 1}));
  EXPECT_EQ(g->getHead(0), 3);
  ASSERT_TRUE(f.post(3, 2, 1));
  // Node 2 already stood next to the end sentinel, so the chain keeps its order and only the heads
  // of classes 3 to 5 move from 1 to 2.
  EXPECT_EQ(f.chain(), (V{3, 0, 4, 2, 1}));
  EXPECT_EQ(f.heads(), (V{3, 4, 4, 2, 2, 2}));
  EXPECT_EQ(g->node(3)->signedRank(), 2);
  EXPECT_EQ(g->node(2)->signedRank(), -2);
  EXPECT_EQ(g->getFirstRankedFirst(), 3);
  EXPECT_EQ(g->getFirstRankedLast(), 2);
  // The optional nodes stay where they were counted: no present node ranked yet.
  EXPECT_EQ(g->getLastPresentRankedFirst(), 0);
  EXPECT_EQ(g->getLastPresentRankedLast(), 1);
}

TEST(PrecGraphStructure, RankingANodeThatCouldBeLastLowersBothCounts) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(4, false);
  ASSERT_TRUE(f.post(2, 5, 0));
  // A ranked node is a candidate for neither end any more, so the single ranking takes both counts
  // from 4 to 3.
  EXPECT_EQ(g->getPossibleFirstCount(), 3);
  EXPECT_EQ(g->getPossibleLastCount(), 3);
  // Positions begin at 2, as signed ranks do.
  EXPECT_EQ(g->node(5)->position.getValue(), 2);
  EXPECT_EQ(g->getLastPresentRankedFirst(), 5);
  EXPECT_EQ(g->getFirstPresentRankedFirst(), 5);
  // The start node's next is the ranked node, whose prev is the start node.
  EXPECT_EQ(g->node(0)->next.getValue(), 5);
  EXPECT_EQ(g->node(5)->prev.getValue(), 0);
}

TEST(PrecGraphStructure, NoNodeIsItsOwnPossibleNext) {
  GraphFixture f;
  for (bool dense : {false, true}) {
    ZovsPrecGraphI* g = f.make(3, false, false, dense);
    // The range 0 to 4 covers both sentinels as well as the three nodes.
    for (std::int64_t x = 0; x < 5; ++x) EXPECT_FALSE(g->isPossibleNext(x, x)) << x << " dense " << dense;
    EXPECT_TRUE(g->isPossibleNext(0, 2));
    EXPECT_TRUE(g->isPossibleNext(2, 3));
    EXPECT_TRUE(g->isPossibleNext(4, 1));
  }
}

TEST(PrecGraphStructure, CapacityDoublesFromSixteenAndKeepsIndices) {
  struct Case {
    std::int64_t n;
    std::int64_t added;
    std::int64_t capacity;
  };
  // Capacity counts the sentinels. 14 nodes fill 16 places exactly and one more doubles them to
  // 32; 20 nodes need 22, above the minimum of 16, and one more gives 44.
  for (Case c : {Case{14, 0, 16}, Case{14, 1, 32}, Case{20, 0, 22}, Case{0, 0, 16}, Case{20, 1, 44}}) {
    GraphFixture f;
    ZovsPrecGraphI* g = f.make(c.n);
    std::vector<ZovsPrecGraphNode*> before;
    for (std::int64_t i = 0; i < c.n + 2; ++i) before.push_back(g->node(i));
    g->addNodes(c.added);
    EXPECT_EQ(g->getCapacity(), c.capacity) << c.n << "+" << c.added;
    EXPECT_EQ(g->getNodeCount(), c.n + c.added);
    // Growth must not move the nodes: pointers taken before addNodes still have to be valid.
    for (std::int64_t i = 0; i < c.n + 2; ++i) EXPECT_EQ(g->node(i), before[i]);
    // Nodes added to an open graph start as possible firsts, like those it was made with.
    EXPECT_EQ(g->getPossibleFirstCount(), c.n + c.added);
  }
}

TEST(PrecGraphStructure, ClosedGraphWithoutIntervalsLinksStartToEnd) {
  // Closing at creation and closing later must end in the same state. While the graph is open, a
  // node could still come between start and end.
  for (bool closeLater : {false, true}) {
    GraphFixture f;
    ZovsPrecGraphI* g = f.make(0, true, !closeLater);
    if (closeLater) g->close();
    EXPECT_TRUE(g->isClosed());
    EXPECT_EQ(g->node(0)->next.getValue(), 1);
    EXPECT_EQ(g->node(1)->prev.getValue(), 0);
  }
}

TEST(PrecGraphStructure, NodesAddedToAClosedGraphAreAbsent) {
  for (bool dense : {false, true}) {
    GraphFixture f;
    ZovsPrecGraphI* g = f.make(2, true, true, dense);
    // The new nodes take the indices 4 and 5; the two older ones keep their state and their place
    // in the counts.
    g->addNodes(2);
    EXPECT_TRUE(f.absent(4) && f.absent(5)) << dense;
    EXPECT_FALSE(f.absent(2));
    EXPECT_EQ(g->getPossibleFirstCount(), 2);
  }
  // Nodes present from their creation cannot leave: the branch fails.
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(2, false, true);
  // The exception leaves addNodes half done, and the pop is what brings the graph back.
  f.m.pushState();
  EXPECT_THROW(g->addNodes(1), ZovKSRFailException);
  f.m.popState();
}

TEST(PrecGraphStructure, BacktrackingRestoresNodesAndHeads) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(5);
  // Copies the raw words and not the answers of the accessors, so a single bit left unrestored
  // shows up. The node count is read on each call, so the two snapshots cover the same nodes only
  // if it was restored too.
  auto snapshot = [&] {
    std::vector<std::uint64_t> words;
    for (std::int64_t i = 0; i < g->getNodeCount() + 2; ++i) {
      const ZovsPrecGraphNode* x = g->node(i);
      words.push_back(x->status);
      words.push_back(x->link);
      words.push_back(x->next.value);
      words.push_back(x->prev.value);
      words.push_back(x->position.value);
    }
    for (int c = 0; c < 6; ++c) words.push_back(static_cast<std::uint64_t>(g->getHead(c)));
    words.push_back(static_cast<std::uint64_t>(g->getPossibleFirstCount()));
    words.push_back(static_cast<std::uint64_t>(g->getPossibleLastCount()));
    words.push_back(static_cast<std::uint64_t>(g->getNodeCount()));
    return words;
  };
  // Posted before the push, so the state to return to is not simply that of a new graph.
  ASSERT_TRUE(f.post(7, 3));
  auto outer = snapshot();
  f.m.pushState();
  ASSERT_TRUE(f.post(2, 3, 0));
  ASSERT_TRUE(f.post(1, 4, 5));
  ASSERT_TRUE(f.post(8, 6));
  ASSERT_TRUE(f.post(3, 2, 1));
  // 5 nodes, 12 more and the 2 sentinels make 19, which is over 16 and forces the growth to 32
  // inside the pushed state.
  g->addNodes(12);
  EXPECT_EQ(g->getCapacity(), 32);
  f.m.popState();
  EXPECT_EQ(snapshot(), outer);
  EXPECT_EQ(g->getCapacity(), 16);
}

// --- events

TEST(PrecGraphEvents, ArcsFromTheStartOrIntoTheEndAreIgnored) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(2, false);
  // The start precedes everything and the end follows everything, so such arcs say nothing new and
  // are not stored.
  ASSERT_TRUE(f.post(1, 0, 2));
  ASSERT_TRUE(f.post(1, 3, 1));
  EXPECT_TRUE(g->node(0)->successors.empty());
  EXPECT_TRUE(g->node(3)->successors.empty());
  EXPECT_TRUE(g->node(2)->canBeFirst() && g->node(3)->canBeLast());
  // An arc between two ordinary present nodes does count: it costs 3 the first place and 2 the
  // last.
  ASSERT_TRUE(f.post(1, 2, 3));
  EXPECT_FALSE(g->node(3)->canBeFirst());
  EXPECT_FALSE(g->node(2)->canBeLast());
}

TEST(PrecGraphEvents, ImpossibleNextFailsPresentPairsAndRemovesTheOptionalOne) {
  for (bool dense : {false, true}) {
    GraphFixture f;
    ZovsPrecGraphI* g = f.make(3, true, false, dense);
    ASSERT_TRUE(f.post(7, 2));
    ASSERT_TRUE(f.post(7, 3));
    ASSERT_TRUE(f.post(2, 2, 0));
    ASSERT_TRUE(f.post(3, 3, 1));
    // 4 sits between them in the sequence: 2 and 3 cannot be neighbours, nor can 2 lead to 4 when
    // 4 is ranked last before 3 ... first a present pair.
    ASSERT_TRUE(f.post(7, 4));
    f.m.pushState();
    // Node 2 is ranked first, 3 last, and the present node 4 has to stand between them. A direct
    // link from 2 to 3 would leave it no place, and no node is optional, so the event fails.
    EXPECT_FALSE(f.post(6, 2, 3)) << dense;
    f.m.popState();
    // Node 4 optional now: 2 -> 4 is possible, 4 -> 2 is not, and 4 becomes absent.
    f.m.pushState();
    // make() replaces the fixture's graph, so the posts that follow act on this new one, where
    // node 4 is still optional.
    ZovsPrecGraphI* h = f.make(3, true, false, dense);
    ASSERT_TRUE(f.post(7, 2));
    ASSERT_TRUE(f.post(2, 2, 0));
    // Only the start can stand before node 2, so 4 cannot lead to it. Node 2 is present and stays;
    // node 4 is the one that can leave.
    ASSERT_TRUE(f.post(6, 4, 2));
    EXPECT_TRUE(f.absent(4)) << dense;
    EXPECT_TRUE(f.present(2));
    (void)g;
    (void)h;
    f.m.popState();
  }
}

TEST(PrecGraphEvents, EventsQueuedBeforeAFailureAreDropped) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(4);
  // With propagation off the events wait in the queue, which makes their number visible.
  g->setPropagationEnabled(false);
  f.m.pushState();
  ASSERT_TRUE(f.post(7, 2));
  ASSERT_TRUE(f.post(2, 3, 0));
  EXPECT_EQ(g->getPendingEventCount(), 2);
  f.m.popState();  // the fail stamp moves
  ASSERT_TRUE(f.post(7, 4));
  // Posting after the failure first drops the two old events, so the count is 1 and not 3.
  EXPECT_EQ(g->getPendingEventCount(), 1);
  g->enablePropagation();
  EXPECT_TRUE(f.present(4));
  EXPECT_FALSE(f.present(2));
  EXPECT_FALSE(g->node(3)->isRanked());
  // The propagation itself drops what was queued before a failure.
  g->setPropagationEnabled(false);
  ASSERT_TRUE(f.post(7, 5));
  // An empty push and pop is enough to count as a failure; nothing needs to have changed in
  // between.
  f.m.pushState();
  f.m.popState();
  // No event is posted after the pop this time, so the propagation itself has to notice that the
  // queue is out of date.
  g->enablePropagation();
  EXPECT_FALSE(f.present(5));
  EXPECT_EQ(g->getPendingEventCount(), 0);
}

TEST(PrecGraphEvents, EventsRecordedInARowRunNewestFirst) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(3);
  std::vector<std::int64_t> order;
  auto* d = f.demon([&] { order.push_back(g->getCurrentNode()); });
  g->getGlobalDemon()->addContributionCallback(&f.m, d);
  g->setPropagationEnabled(false);
  ASSERT_TRUE(f.post(7, 2));
  ASSERT_TRUE(f.post(7, 4));
  ASSERT_TRUE(f.post(8, 3));
  g->enablePropagation();
  // The events were posted for 2, 4 and 3 and run in the opposite order. Code that posts several
  // in a row must not depend on the first taking effect first.
  EXPECT_EQ(order, (V{3, 4, 2}));
}

TEST(PrecGraphEvents, NegativeAbsenceIsIgnoredWithoutScheduling) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(3);
  g->setPropagationEnabled(false);
  ASSERT_TRUE(f.post(8, -1));
  // The negative index is discarded at posting, before anything is queued.
  EXPECT_EQ(g->getPendingEventCount(), 0);
  // A present node cannot be made absent, nor an absent one present: both fail at posting.
  ASSERT_TRUE(f.post(8, 3));
  // Run now so that node 3 is really absent; the contradiction below is then found as soon as it
  // is posted.
  g->enablePropagation();
  f.m.pushState();
  EXPECT_FALSE(f.post(7, 3));
  f.m.popState();
  ASSERT_TRUE(f.post(7, 2));
  f.m.pushState();
  EXPECT_FALSE(f.post(8, 2));
  f.m.popState();
}

TEST(PrecGraphEvents, ThreeNextLinksOfTwentyNodesRunTheBatchStep) {
  // Two links are ranked one at a time and three go through the batch step. The ranks must come
  // out alike, and only the number of wake-ups may differ.
  for (int links : {2, 3}) {
    GraphFixture f;
    ZovsPrecGraphI* g = f.make(20, false);
    int woken = 0;
    g->getGlobalDemon()->addPossibleFirstsCallback(&f.m, f.demon([&] { ++woken; }));
    g->setPropagationEnabled(false);
    // Event 6 makes the second node the direct next of the first. The links run 0 to 2, 2 to 3
    // and, in the longer case, 3 to 4.
    ASSERT_TRUE(f.post(6, 0, 2));
    for (int k = 1; k < links; ++k) ASSERT_TRUE(f.post(6, k + 1, k + 2));
    EXPECT_EQ(g->getNextLinkCount(), links);
    g->enablePropagation();
    // Both ways have to reset the counter, or the next round of links would start from a wrong
    // number.
    EXPECT_EQ(g->getNextLinkCount(), 0);
    for (int k = 0; k < links; ++k) EXPECT_EQ(g->node(k + 2)->signedRank(), k + 2) << links;
    // The batch step ranks the chain without notifying each ranking: one wake-up in all.
    EXPECT_EQ(woken, links == 3 ? 1 : links) << links;
  }
}

TEST(PrecGraphEvents, LastPossibleFirstOfAClosedGraphIsRanked) {
  for (bool dense : {false, true}) {
    GraphFixture f;
    ZovsPrecGraphI* g = f.make(3, false, true, dense);
    ASSERT_TRUE(f.post(1, 2, 3));
    ASSERT_TRUE(f.post(1, 2, 4));
    // Only node 2 can be first: it is ranked first, and then the chain completes.
    EXPECT_EQ(g->node(2)->signedRank(), 2) << dense;
    // Behind node 2 only 3 can come next, so it gets rank 3, and node 4 follows as the last one
    // left.
    ASSERT_TRUE(f.post(1, 3, 4));
    EXPECT_EQ(g->node(3)->signedRank(), 3) << dense;
    EXPECT_TRUE(g->node(4)->isRanked()) << dense;
    EXPECT_TRUE(g->isComplete());
  }
  // A node kept from the first place is possible first again after the next ranking; once no
  // possible first is left the two chains are joined.
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(2, false, true);
  // Event 4 bars node 2 from the first place, which leaves 3 as the only candidate. Once 3 is
  // ranked, the bar no longer matters and 2 takes the next place.
  ASSERT_TRUE(f.post(4, 2, 0));
  EXPECT_EQ(g->node(3)->signedRank(), 2);
  EXPECT_EQ(g->node(2)->signedRank(), 3);
  EXPECT_EQ(g->node(2)->next.getValue(), 1);
  EXPECT_EQ(g->node(1)->prev.getValue(), 2);
}

TEST(PrecGraphEvents, StaleRankFirstRanksNothing) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(3);
  ASSERT_TRUE(f.post(2, 2, 0));
  // Node 2 heads class 0 by now, so naming the start sentinel as the head is out of date. The
  // event is dropped: it neither ranks 3 nor removes it. Callers should pass getHead(0).
  ASSERT_TRUE(f.post(2, 3, 0));
  EXPECT_FALSE(g->node(3)->isRanked());
  EXPECT_FALSE(f.absent(3));
}

// --- demons

TEST(PrecGraphDemons, AFlagPostedTwiceQueuesTheHandlerOnce) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(3);
  int runs = 0;
  g->getGlobalDemon()->addDemon(&f.m, f.demon([&] { ++runs; }));
  int closedRuns = 0;
  g->getGlobalDemon()->addToList(&f.m, ZovsPrecGraphGlobalDemon::GraphClosed, f.demon([&] { ++closedRuns; }));
  // The frozen queue holds the handler back, so the two identical flags meet in one pending run.
  // Otherwise each could run on its own.
  f.m.getQueue()->freeze();
  g->addNodeFlags(2, ZovsPrecGraphI::StatusChanged);
  EXPECT_NE(g->node(2)->handler->getFlags() & ZovsPrecGraphHandlerBaseI::Queued, 0u);
  g->addNodeFlags(2, ZovsPrecGraphI::StatusChanged);
  // Flags whose lists are empty: the handler runs and wakes nothing for them.
  g->addNodeFlags(3, ZovsPrecGraphI::Cycles);
  f.m.getQueue()->unfreeze();
  // One run in all: the repeated flag on node 2 was merged, and the flag on node 3 woke no demon
  // of this list.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(g->node(2)->handler->getFlags(), 1u << 16);
  EXPECT_EQ(g->node(3)->handler->getFlags(), 1u << 16);
  g->close();
  EXPECT_EQ(closedRuns, 1);
}

TEST(PrecGraphDemons, ADemonServesOneGlobalRecord) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(2);
  auto* d = f.demon([] {});
  ZovsPrecGraphGlobalDemon* mine = g->getGlobalDemon();
  mine->addSuccessorDemon(&f.m, d);
  // The same demon may be in several lists of one record, but only once in each.
  mine->addSuccessorDemon(&f.m, d);
  mine->addNextDemon(&f.m, d);
  EXPECT_EQ(d->getRecord(), mine);
  EXPECT_EQ(mine->getList(ZovsPrecGraphGlobalDemon::ExplicitSuccessors).size(), 1);
  EXPECT_TRUE(g->isNextTracking());
  ZovsPrecGraphGlobalDemon* other = ZovsPrecGraphGlobalDemon::make(&f.m);
  try {
    // The demon already belongs to the first record, so the second must refuse it instead of
    // taking it over.
    other->addDemon(&f.m, d);
    FAIL() << "no error";
  } catch (const ZovCPExceptions::SolverErrorException& e) {
    EXPECT_EQ(e.getNumber(), 33);
    EXPECT_STREQ(e.getContext(), "Scheduler");
    EXPECT_STREQ(e.getMessage(), "Cannot share precedence graph global demon");
  }
}

TEST(PrecGraphDemons, NodeDemonsReadTheNodeThatWokeThem) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(3, false);
  std::vector<std::int64_t> succ;
  std::vector<std::int64_t> pred;
  // Declared before the lambdas because each one reads its own demon through the captured
  // variable. The pointer is set before any event can run it.
  ZovsPrecGraphDemonI* ds = nullptr;
  ZovsPrecGraphDemonI* dp = nullptr;
  ds = f.demon([&] { succ.push_back(ds->getGraphData()); });
  dp = f.demon([&] { pred.push_back(dp->getGraphData()); });
  g->getGlobalDemon()->addNewLightSuccessorDemon(&f.m, ds);
  g->getGlobalDemon()->addNewLightPredecessorDemon(&f.m, dp);
  ASSERT_TRUE(f.post(1, 3, 4));
  // For the arc from 3 to 4 the successor demon reads 3, the node that gained a successor, and the
  // predecessor demon reads 4.
  EXPECT_EQ(succ, (V{3}));
  EXPECT_EQ(pred, (V{4}));
}

TEST(PrecGraphDemons, NextTrackingRequestedBeforeTheGraphIsCopied) {
  GraphFixture f;
  ZovsPrecGraphGlobalDemon* record = ZovsPrecGraphGlobalDemon::make(&f.m);
  // The request is made on the record alone; the graph learns of it when it is created with that
  // record.
  record->requestNextTracking(&f.m);
  ZovsPrecGraphI* g = f.make(2, true, false, false, record);
  EXPECT_TRUE(g->isNextTracking());
  EXPECT_EQ(record->getGraph(), g);
}

// --- possible nexts

TEST(PrecGraphQueries, PossibleNextsFollowTheRanking) {
  for (bool dense : {false, true}) {
    GraphFixture f;
    ZovsPrecGraphI* g = f.make(3, false, false, dense);
    ASSERT_TRUE(f.post(2, 2, 0));
    ASSERT_TRUE(f.post(3, 3, 1));
    ZovsPrecGraphNextIterator it(g);
    V nexts;
    for (it.initNexts(2); !it.atEnd(); it.next()) nexts.push_back(it.current());
    std::sort(nexts.begin(), nexts.end());
    // Node 3 is ranked last, but 4 is present and still has to come between, so 3 is not yet a
    // possible next of 2.
    EXPECT_EQ(nexts, (V{4})) << dense;
    V prevs;
    for (it.initPrevs(3); !it.atEnd(); it.next()) prevs.push_back(it.current());
    EXPECT_EQ(prevs, (V{4})) << dense;
    // The ends of the next and prev chains are read for the sparse form only.
    if (!dense) {
      EXPECT_EQ(g->endOfNextChain(0), 2);
      EXPECT_EQ(g->startOfPrevChain(1), 3);
    }
  }
}

}  // namespace

namespace {

// The sparse bookkeeping recomputed from scratch: the chain holds every node that is not absent,
// in classes 0 to 5 in order with the heads at their starts; an unranked node is a possible first
// exactly when no present predecessor is left unranked-first (the mirror for last); the counts
// are the class sizes.
void expectSparseBookkeeping(const GraphFixture& f) {
  const ZovsPrecGraphI* g = f.g;
  std::int64_t total = g->getNodeCount() + 2;
  std::vector<std::int64_t> chain = f.chain();
  std::int64_t onChain = 0;
  for (std::int64_t i = 0; i < total; ++i) onChain += g->node(i)->isAbsent() ? 0 : 1;
  // The chain must have one entry for each node that is not absent, so a lost or leftover entry
  // shows in its length.
  ASSERT_EQ(static_cast<std::int64_t>(chain.size()), onChain);
  ASSERT_EQ(g->getHead(0), chain.front());
  int c = 0;
  std::int64_t firsts = 0, lasts = 0;
  for (std::int64_t x : chain) {
    int k = g->classOf(x);
    ASSERT_GE(k, c) << "node " << x << " out of class order";
    // Steps over empty classes too, whose head must be the same node. With heads 3, 4, 4, 2, 2, 2
    // and the chain 3, 0, 4, 2, 1, reaching node 4 checks classes 1 and 2 together.
    while (c < k) {
      ++c;
      ASSERT_EQ(g->getHead(c), x) << "head " << c;
    }
    const ZovsPrecGraphNode* n = g->node(x);
    if (n->isRanked()) continue;
    bool blockedFirst = false, blockedLast = false;
    // An optional predecessor does not block, since it may still leave. One that is ranked first
    // does not either, since it already stands in front.
    for (const auto* p = n->predecessors.head; p; p = p->next)
      blockedFirst = blockedFirst || (g->node(p->node)->isPresent() && !g->node(p->node)->isRankedFirst());
    for (const auto* s = n->successors.head; s; s = s->next)
      blockedLast = blockedLast || (g->node(s->node)->isPresent() && !g->node(s->node)->isRankedLast());
    EXPECT_EQ(n->canBeFirst(), !blockedFirst) << "node " << x;
    EXPECT_EQ(n->canBeLast(), !blockedLast) << "node " << x;
    firsts += n->canBeFirst() ? 1 : 0;
    lasts += n->canBeLast() ? 1 : 0;
  }
  EXPECT_EQ(g->getPossibleFirstCount(), firsts);
  EXPECT_EQ(g->getPossibleLastCount(), lasts);
}

TEST(PrecGraphSparse, BookkeepingMatchesARecomputationOnRandomScripts) {
  // The fixed seed gives the same scripts on each run, so a reported round and step can be found
  // again.
  std::mt19937 rng(2121);
  for (int round = 0; round < 60; ++round) {
    GraphFixture f;
    std::int64_t n = 2 + static_cast<std::int64_t>(rng() % 9);
    bool closed = rng() % 3 == 0;
    ZovsPrecGraphI* g = f.make(n, true, closed);
    // Arcs follow a drawn order, so that no cycle arises.
    std::vector<std::int64_t> rankOf(n + 2);
    for (std::int64_t i = 0; i < n + 2; ++i) rankOf[i] = static_cast<std::int64_t>(rng() % 1000);
    // Counts the open pushes, so that a pop is made only when there is one to match.
    int depth = 0;
    for (int step = 0; step < 25; ++step) {
      int what = static_cast<int>(rng() % 10);
      std::int64_t x = 2 + static_cast<std::int64_t>(rng() % n);
      std::int64_t y = 2 + static_cast<std::int64_t>(rng() % n);
      if (what == 0) {
        f.m.pushState();
        ++depth;
        continue;
      }
      bool ok = true;
      // With nothing to pop, a drawn 1 falls through to the next branch and posts an arc.
      if (what == 1 && depth > 0) {
        f.m.popState();
        --depth;
      } else if (what < 5) {
        if (x == y) continue;
        if (rankOf[x] > rankOf[y]) std::swap(x, y);
        ok = f.post(1, x, y);
      } else if (what < 7) {
        ok = f.post(7, x);
      } else if (what < 8) {
        ok = f.post(8, x);
      } else if (what < 9) {
        // The head is read at the moment of posting; an old one would make the event stale and the
        // step would test nothing.
        ok = f.post(2, x, g->getHead(0));
      } else {
        ok = f.post(3, x, g->getHead(5));
      }
      if (!ok) {
        // A failure leaves the graph in the middle of its propagation, and only a pop repairs it.
        // Without an open push the round has to end here.
        if (depth == 0) break;
        f.m.popState();
        --depth;
      }
      // Also runs after a pop, so the bookkeeping is checked on restored states and not only on
      // those reached going forward.
      expectSparseBookkeeping(f);
      // An ASSERT inside the helper leaves only the helper, so the script has to look for the
      // failure itself and stop.
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "round " << round << " step " << step;
        return;
      }
    }
    while (depth-- > 0) f.m.popState();
  }
}

}  // namespace
