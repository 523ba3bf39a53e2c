// The read-only services of a resource's precedence graph (iterators, first/last and order queries,
// chain-end bounds), the graph accessors of resources and demands, the automatic ranking of
// zero-length intervals, and the builders through which the resource makes these constraints.
#include <cmath>

#include "zovp/kernel/manager.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"
#include "zovp/sched/transition_time.h"

namespace {
// Two end markers are in play: this one ends walks along the graph's node links, while EndMarker
// ends walks along the lists of a row. Each must be compared only with ids from its own kind of
// walk.
constexpr std::int64_t queriesNone = ZovsPrecGraphI::NoNode;
constexpr std::int64_t EndMarker = static_cast<std::int64_t>(ZovsPrecGraphRow::None);

// Null when the resource has no precedence graph constraint. The queries below test for this and
// give a neutral answer, so asking about ordering does not require a graph.
const ZovsPrecGraphI* graphOf(const ZovsResourceI* resource) {
  ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(resource);
  return ct ? ct->getGraph() : nullptr;
}

ZovsDemandI* demandOfNode(const ZovsResourceI* resource, std::int64_t node) {
  ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(resource);
  return ct ? ct->getNodeDemand(node) : nullptr;
}

// A negative node index marks a demand that has no node, so it is tested before the graph is
// indexed. Callers get null both for that case and for a resource without a graph.
const ZovsPrecGraphNode* nodeOfDemand(const ZovsDemandI* d) {
  const ZovsPrecGraphI* g = graphOf(d->getResource());
  if (!g || d->getNodeIndex() < 0) return nullptr;
  return g->node(d->getNodeIndex());
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Queries of the constraint

ZovsDemandI* ZovsPrecGraphCtI::getLastRankedFirstDemand() const {
  // Ids 0 and 1 are the start and end sentinels and demands begin at 2. With nothing ranked first,
  // head 0 is the start node itself, which the test below turns into null.
  if (!graph_) return nullptr;
  std::int64_t x = graph_->getHead(0);
  if (x == queriesNone || x < 2) return nullptr;
  return getNodeDemand(x);
}

// Follows the next links from the start node and succeeds only if they reach the end node. A
// negative next value means the successor is not settled, so the sequence is incomplete.
bool ZovsPrecGraphCtI::isSequenceComplete() const {
  if (!graph_ || !graph_->isClosed() || !graph_->isFullyRanked()) return false;
  std::int64_t x = ZovsPrecGraphI::StartNode;
  // Bounds the walk by the number of nodes plus the two sentinels, so links that form a cycle
  // cannot keep it running. With 3 demands at most 5 steps are taken, and a path start, 2, 3, 4,
  // end needs 4.
  std::int64_t limit = graph_->getNodeCount() + 2;
  while (x != ZovsPrecGraphI::EndNode && limit-- > 0) {
    x = graph_->node(x)->next.getValue();
    if (x < 0) return false;
  }
  return x == ZovsPrecGraphI::EndNode;
}

bool ZovsPrecGraphCtI::isFirst(const ZovsDemandI* d) const {
  if (!graph_ || d->getNodeIndex() < 0) return false;
  std::int64_t x = d->getNodeIndex();
  // The full graph can show that x is first in two ways: by the next link of the start node, or by
  // the start node's row. The row is asked about order only once x is declared in it.
  if (graph_->isFull()) {
    if (graph_->node(0)->next.getValue() == x) return true;
    const ZovsPrecGraphRow* r = graph_->row(0);
    return r->isDeclared(x) && r->follows(x);
  }
  // Without rows only the next link can tell, and it is trusted only once the graph is closed. A
  // value of 0, 1 or below names no demand, hence the test for more than 1.
  if (!graph_->isClosed()) return false;
  std::int64_t first = graph_->node(0)->next.getValue();
  return first > 1 && getNodeDemand(first) == d;
}

bool ZovsPrecGraphCtI::isLast(const ZovsDemandI* d) const {
  if (!graph_ || d->getNodeIndex() < 0) return false;
  std::int64_t x = d->getNodeIndex();
  // Mirror of isFirst: the previous link and the row of the end node take the place of those of
  // the start node.
  if (graph_->isFull()) {
    if (graph_->node(1)->prev.getValue() == x) return true;
    const ZovsPrecGraphRow* r = graph_->row(1);
    return r->isDeclared(x) && r->precedes(x);
  }
  if (!graph_->isClosed()) return false;
  std::int64_t last = graph_->node(1)->prev.getValue();
  return last > 1 && getNodeDemand(last) == d;
}

bool ZovsPrecGraphCtI::isKnownBefore(const ZovsDemandI* a, const ZovsDemandI* b) const {
  if (!graph_ || a->getNodeIndex() < 0 || b->getNodeIndex() < 0) return false;
  return graph_->isKnownBefore(a->getNodeIndex(), b->getNodeIndex());
}

// Lowers to t the latest end of the last ranked-first interval. If that one is optional it may
// still drop out, so the walk goes on to the one ranked before it, and stops after the first
// present interval. With t = 50, an optional B ranked after a present A: B is capped at 50, then
// A, and nothing ranked before A is touched.
void ZovsPrecGraphCtI::capFirstChainEnds(std::int64_t t) {
  if (!graph_) return;
  std::int64_t x = lastRankedFirstNode();
  // With nothing ranked first, the walk starts at the node that follows the start node in the
  // list. The stop node keeps it out of the ranked-last chain when no node lies between the two.
  if (x == ZovsPrecGraphI::StartNode) x = graph_->node(x)->following();
  std::int64_t stop = firstRankedLastNode();
  std::int64_t limit = graph_->getNodeCount() + 2;
  while (x != queriesNone && x > 1 && x != stop && limit-- > 0) {
    const ZovsPrecGraphNode* n = graph_->node(x);
    // Chosen before the bound changes, so the next step does not depend on what setEndMax may
    // trigger. For ranked-first nodes the following link leads back towards the start of the
    // sequence.
    std::int64_t toward = n->isRankedFirst() ? n->following() : n->preceding();
    if (ZovsDemandI* d = getNodeDemand(x)) {
      ZovsIntervalVarI* v = d->getInterval();
      // Absent intervals are left alone but still stepped over. The comparison avoids a call when
      // the bound already holds.
      if (!v->isAbsent() && v->getEndMax() > t) v->setEndMax(t, 7, 24);
    }
    if (n->isPresent()) break;
    x = toward;
  }
}

// Counterpart of capFirstChainEnds at the other end: raises earliest starts to t from the
// ranked-last node farthest from the end, along following links towards the end node. It too
// passes optional intervals and stops after the first present one.
void ZovsPrecGraphCtI::raiseLastChainStarts(std::int64_t t) {
  if (!graph_) return;
  std::int64_t x = firstRankedLastNode();
  std::int64_t limit = graph_->getNodeCount() + 2;
  while (x != queriesNone && x > 1 && limit-- > 0) {
    const ZovsPrecGraphNode* n = graph_->node(x);
    if (ZovsDemandI* d = getNodeDemand(x)) {
      ZovsIntervalVarI* v = d->getInterval();
      if (!v->isAbsent() && v->getStartMin() < t) v->setStartMin(t, 4, 24);
    }
    if (n->isPresent()) break;
    x = n->following();
  }
}

// ---------------------------------------------------------------------------------------------
// Iterators

void ZovsPrecGraphNodeIterator::next() {
  const ZovsPrecGraphNode* n = graph->node(current);
  current = direction > 0 ? n->following() : n->preceding();
}

namespace {
// Without a graph the iterator keeps its default positions, so current and end are set only when
// there is something to walk. The end node is exclusive and must lie in the given direction from
// the first.
ZovsPrecGraphNodeIterator makeIterator(ZovsResourceI* resource, std::int64_t first, std::int64_t end, int direction) {
  ZovsPrecGraphNodeIterator it;
  it.constraint = ZovsPrecGraphCtOf(resource);
  it.graph = it.constraint ? it.constraint->getGraph() : nullptr;
  if (!it.graph) return it;
  it.current = first;
  it.end = end;
  it.direction = direction;
  return it;
}
}  // namespace

// The node list is cut into sections by its heads: 0 holds ranked-first nodes, 1 those that can
// only be first, 2 those that can be first or last, 3 those that can only be last, 4 those that
// can be neither, 5 ranked-last nodes. Walking from head 1 up to head 5 therefore yields exactly
// the unranked nodes.
ZovsPrecGraphNodeIterator ZovsPrecGraphNodeIterator::init(ZovsResourceI* resource) {
  const ZovsPrecGraphI* g = graphOf(resource);
  if (!g || g->getNodeCount() == 0) return ZovsPrecGraphNodeIterator{};
  return makeIterator(resource, g->getHead(1), g->getHead(5), 1);
}

ZovsPrecGraphNodeIterator ZovsPrecGraphNodeIterator::initPossibleFirsts(ZovsResourceI* resource) {
  const ZovsPrecGraphI* g = graphOf(resource);
  if (!g) return ZovsPrecGraphNodeIterator{};
  // Sections 1 and 2 together; head 3 is the first node past them.
  return makeIterator(resource, g->getHead(1), g->getHead(3), 1);
}

ZovsPrecGraphNodeIterator ZovsPrecGraphNodeIterator::initNewRankedFirst(ZovsResourceI* resource) {
  const ZovsPrecGraphI* g = graphOf(resource);
  if (!g) return ZovsPrecGraphNodeIterator{};
  // From the node ranked after the watermark, in rank order (preceding links), to the chain's end.
  std::int64_t seen = g->getSeenHead0();
  std::int64_t first = seen == queriesNone ? queriesNone : g->node(seen)->preceding();
  return makeIterator(resource, first, queriesNone, -1);
}

ZovsPrecGraphNodeIterator ZovsPrecGraphNodeIterator::initNewRankedLast(ZovsResourceI* resource) {
  const ZovsPrecGraphI* g = graphOf(resource);
  if (!g) return ZovsPrecGraphNodeIterator{};
  // From the node ranked before the watermark towards the first ranked-last node, included.
  std::int64_t seen = g->getSeenHead5();
  std::int64_t first = seen == queriesNone ? queriesNone : g->node(seen)->preceding();
  std::int64_t h5 = g->getHead(5);
  std::int64_t end = g->node(h5)->preceding();
  // If nothing was ranked last since the watermark, the node before it lies outside the
  // ranked-last chain. Clearing the start keeps the iterator from handing out an unranked node.
  if (first != queriesNone && !g->node(first)->isRankedLast()) first = queriesNone;
  return makeIterator(resource, first, end, -1);
}

// Following links run from the latest ranked node back to the start node, and preceding links run
// in rank order. Backwards therefore starts at head 0 with direction 1, while the default starts
// at the first ranked node with direction -1.
ZovsPrecGraphNodeIterator ZovsPrecGraphNodeIterator::initFirstChain(ZovsResourceI* resource, bool backwards) {
  const ZovsPrecGraphI* g = graphOf(resource);
  if (!g) return ZovsPrecGraphNodeIterator{};
  if (backwards) return makeIterator(resource, g->getHead(0), ZovsPrecGraphI::StartNode, 1);
  std::int64_t first = g->getFirstRankedFirst();
  return makeIterator(resource, first, queriesNone, -1);
}

ZovsPrecGraphNodeIterator ZovsPrecGraphNodeIterator::initLastChain(ZovsResourceI* resource, bool forwards) {
  const ZovsPrecGraphI* g = graphOf(resource);
  if (!g) return ZovsPrecGraphNodeIterator{};
  std::int64_t h5 = g->getHead(5);
  if (forwards) return makeIterator(resource, h5, ZovsPrecGraphI::EndNode, 1);
  std::int64_t last = g->getFirstRankedLast();
  // The node just before head 5 is the first one outside the chain, which makes it the exclusive
  // end when walking away from the end node.
  return makeIterator(resource, last, g->node(h5)->preceding(), -1);
}

// Needs the full graph, since the neighbour lists live in its rows. Otherwise, and for a demand
// without a node or an unlisted kind, the iterator starts exhausted. Kinds 6 and 7 chain two
// lists, the explicit neighbours first and the implied ones after them.
void ZovsPrecGraphNeighbourIterator::init(ZovsResourceI* resource, const ZovsDemandI* demand, int kind) {
  row = nullptr;
  current = second = EndMarker;
  const ZovsPrecGraphI* g = graphOf(resource);
  if (!g || !g->isFull() || demand->getNodeIndex() < 0) return;
  row = g->row(demand->getNodeIndex());
  using R = ZovsPrecGraphRow;
  switch (kind) {
    case 3:
      current = row->head(R::ExplicitPredecessors);
      break;
    case 4:
      current = row->head(R::ExplicitSuccessors);
      break;
    case 5:
      current = row->head(R::Unrelated);
      break;
    case 6:
      current = row->head(R::ExplicitPredecessors);
      second = row->head(R::ImpliedPredecessors);
      break;
    case 7:
      current = row->head(R::ExplicitSuccessors);
      second = row->head(R::ImpliedSuccessors);
      break;
    default:
      return;
  }
  skipSentinels();
}

// Moves on until current is a demand's node or both lists are used up. Take an explicit list 0, 5
// and an implied list 1, 7: init skips 0 and stops at 5; the next call runs off the first list,
// switches to the second, skips 1 and stops at 7. Clearing second marks the switch as done, so the
// loop ends.
void ZovsPrecGraphNeighbourIterator::skipSentinels() {
  for (;;) {
    while (current != EndMarker && current < 2) current = row->nextInList(current);
    if (current != EndMarker || second == EndMarker) return;
    current = second;
    second = EndMarker;
  }
}

// May be called again once exhausted: current stays at the end marker, the row is not read and the
// marker is returned.
std::int64_t ZovsPrecGraphNeighbourIterator::next() {
  if (current != EndMarker) current = row->nextInList(current);
  skipSentinels();
  return current;
}

// ---------------------------------------------------------------------------------------------
// Accessors of resources and demands

ZovsPrecGraphCtI* ZovsPrecGraphCtOf(const ZovsResourceI* resource) {
  // The graph constraint sits in a fixed slot of the resource. This only reads the slot and builds
  // nothing, so null means that no graph was asked for.
  return static_cast<ZovsPrecGraphCtI*>(resource->getConstraint(ZovsResourceI::PrecGraphSlot));
}

std::int64_t ZovsGetGraphCounter(const ZovsResourceI* resource) {
  const ZovsPrecGraphI* g = graphOf(resource);
  return g ? g->getRankCounter() : 0;
}

ZovsDemandI* ZovsGetLastContributingFirstDemand(const ZovsResourceI* resource) {
  const ZovsPrecGraphI* g = graphOf(resource);
  // The fallback 0 stands for the start sentinel, so a missing graph and a chain without a present
  // interval both end in null at the test below.
  std::int64_t x = g ? g->getLastPresentRankedFirst() : 0;
  return x < 2 ? nullptr : demandOfNode(resource, x);
}

ZovsDemandI* ZovsGetFirstContributingLastDemand(const ZovsResourceI* resource) {
  const ZovsPrecGraphI* g = graphOf(resource);
  std::int64_t x = g ? g->getLastPresentRankedLast() : 0;
  return x < 2 ? nullptr : demandOfNode(resource, x);
}

ZovsDemandI* ZovsGetFirstDemand(const ZovsResourceI* resource) {
  const ZovsPrecGraphI* g = graphOf(resource);
  // The link is read only when the graph is full or closed. In other states no first demand is
  // reported, even if one could be guessed from the ranks.
  if (!g || (!g->isFull() && !g->isClosed())) return nullptr;
  std::int64_t x = g->node(0)->next.getValue();
  return x < 2 ? nullptr : demandOfNode(resource, x);
}

ZovsDemandI* ZovsGetLastDemand(const ZovsResourceI* resource) {
  const ZovsPrecGraphI* g = graphOf(resource);
  if (!g || (!g->isFull() && !g->isClosed())) return nullptr;
  std::int64_t x = g->node(1)->prev.getValue();
  return x < 2 ? nullptr : demandOfNode(resource, x);
}

bool ZovsIsFullyRanked(const ZovsResourceI* resource) {
  const ZovsPrecGraphI* g = graphOf(resource);
  return g && g->isFullyRanked();
}

bool ZovsIsSequenceComplete(const ZovsResourceI* resource) {
  const ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(resource);
  return ct && ct->isSequenceComplete();
}

// Free energy left in the time window of the demands whose ranking is still open: window width
// times capacity, less the least energy of the demands inside it. With capacity 1, a window from 0
// to 10 and two demands of height 1 and minimum lengths 3 and 4, the slack is 10 - 7 = 3. A
// negative result means the window cannot hold them. INT64_MAX means no usable figure.
std::int64_t ZovsGetRankingSlack(const ZovsResourceI* resource) {
  constexpr std::int64_t Unbounded = INT64_MAX;
  std::uint64_t f = resource->getFlags();
  if (!(f & ZovsResourceI::HasActiveDemand) || !(f & ZovsResourceI::NoZeroHeight) ||
      !(f & (ZovsResourceI::AllAdded | ZovsResourceI::AllSubtracted)))
    return Unbounded;
  bool withGraph = resource->getPrecGraph() != nullptr;
  auto& contributions = const_cast<ZovsResourceI*>(resource)->getIntervalContributions();
  // Only active pulses count. Once there is a graph, demands with a decided ranking drop out, so
  // the slack covers just what remains to be ordered.
  auto counts = [&](const ZovsDemandI* d) {
    if (!d->isActive() || !d->isPulse()) return false;
    return !withGraph || !ZovsIsRankingDecided(d);
  };
  std::int64_t lo = INT64_MAX;
  std::int64_t hi = INT64_MIN;
  bool any = false;
  for (std::int64_t i = 0; i < contributions.size(); ++i) {
    auto* d = static_cast<const ZovsDemandI*>(contributions[i]);
    const ZovsIntervalVarI* x = d->getInterval();
    if (!counts(d) || d->getValueMin() < 1 || !x->isPresent()) continue;
    // Intervals with fixed times do not widen the window. They can still use energy within it,
    // which is why the second loop does not repeat this test.
    if (x->getStartMin() == x->getStartMax() && x->getEndMin() == x->getEndMax()) continue;
    lo = std::min(lo, x->getStartMin());
    hi = std::max(hi, x->getEndMax());
    any = true;
  }
  if (!any || lo > hi) return Unbounded;
  double energy = 0;
  for (std::int64_t i = 0; i < contributions.size(); ++i) {
    auto* d = static_cast<const ZovsDemandI*>(contributions[i]);
    const ZovsIntervalVarI* x = d->getInterval();
    // A demand counts only if its whole range, from earliest start to latest end, lies within the
    // window; one that can reach outside might spend its energy there.
    if (!counts(d) || !x->isPresent() || x->getStartMin() < lo || x->getEndMax() > hi) continue;
    energy += static_cast<double>(x->getLengthMin() * d->getValueMin());
  }
  double g =
      static_cast<double>(hi - lo) * static_cast<double>(static_cast<std::uint64_t>(resource->getCapacity())) - energy;
  if (g > 9223372036854775808.0) return Unbounded;
  // Rounds towards zero and clamps to plus or minus 2^53 - 1, the range in which a double
  // represents every integer exactly. This also keeps the conversion to a 64-bit integer in range.
  double t = std::trunc(g);
  if (t > 9007199254740991.0) t = 9007199254740991.0;
  if (t < -9007199254740991.0) t = -9007199254740991.0;
  return static_cast<std::int64_t>(t);
}

ZovsPrecGraphGlobalDemon* ZovsGetPrecGraphDemons(ZovsResourceI* resource) {
  return static_cast<ZovsPrecGraphGlobalDemon*>(resource->getPrecGraphDemons());
}

// The demon object of the resource must exist before this call, as it is used directly. First and
// second stand for its two queues, ranked first and ranked last.
void ZovsAddRankFirstDemon(ZovsResourceI* resource, ZovKSRDemonI* demon) {
  ZovsGetPrecGraphDemons(resource)->enqueueFirst(resource->getManager(), demon);
}

void ZovsAddRankLastDemon(ZovsResourceI* resource, ZovKSRDemonI* demon) {
  ZovsGetPrecGraphDemons(resource)->enqueueSecond(resource->getManager(), demon);
}

ZovsDemandI* ZovsGetNextDemand(const ZovsDemandI* d) {
  const ZovsPrecGraphI* g = graphOf(d->getResource());
  if (!g || (!g->isFull() && !g->isClosed()) || d->getNodeIndex() < 0) return nullptr;
  std::int64_t x = g->node(d->getNodeIndex())->next.getValue();
  // The end sentinel as successor gives null, so the last demand has no next one.
  return x < 2 ? nullptr : demandOfNode(d->getResource(), x);
}

ZovsDemandI* ZovsGetPrevDemand(const ZovsDemandI* d) {
  const ZovsPrecGraphI* g = graphOf(d->getResource());
  if (!g || (!g->isFull() && !g->isClosed()) || d->getNodeIndex() < 0) return nullptr;
  std::int64_t x = g->node(d->getNodeIndex())->prev.getValue();
  return x < 2 ? nullptr : demandOfNode(d->getResource(), x);
}

// A demand without a node reads as an unranked node that can be first and last.
std::int64_t ZovsGetSignedRank(const ZovsDemandI* d) {
  const ZovsPrecGraphNode* n = nodeOfDemand(d);
  return n ? n->signedRank() : 0;
}
bool ZovsIsPossiblyFirst(const ZovsDemandI* d) {
  const ZovsPrecGraphNode* n = nodeOfDemand(d);
  return !n || n->canBeFirst();
}
bool ZovsIsPossiblyLast(const ZovsDemandI* d) {
  const ZovsPrecGraphNode* n = nodeOfDemand(d);
  return !n || n->canBeLast();
}
bool ZovsIsRankedFirst(const ZovsDemandI* d) {
  const ZovsPrecGraphNode* n = nodeOfDemand(d);
  return n && n->isRankedFirst();
}
bool ZovsIsRankedLast(const ZovsDemandI* d) {
  const ZovsPrecGraphNode* n = nodeOfDemand(d);
  return n && n->isRankedLast();
}
bool ZovsIsRanked(const ZovsDemandI* d) {
  const ZovsPrecGraphNode* n = nodeOfDemand(d);
  return n && n->isRanked();
}

// Asks the graph whether the node may directly follow the start node, whereas ZovsIsPossiblyFirst
// reads the node's own status. Lacking a graph or a node, nothing forbids it and the answer is
// true.
bool ZovsCanBeFirst(const ZovsDemandI* d) {
  const ZovsPrecGraphI* g = d->getNodeIndex() < 0 ? nullptr : graphOf(d->getResource());
  return !g || g->canBeNext(ZovsPrecGraphI::StartNode, d->getNodeIndex());
}

bool ZovsCanBeLast(const ZovsDemandI* d) {
  const ZovsPrecGraphI* g = d->getNodeIndex() < 0 ? nullptr : graphOf(d->getResource());
  return !g || g->canBeNext(d->getNodeIndex(), ZovsPrecGraphI::EndNode);
}

// A demand without a node counts as undecided, so ZovsGetRankingSlack keeps it in its sum.
bool ZovsIsRankingDecided(const ZovsDemandI* d) {
  const ZovsPrecGraphNode* n = nodeOfDemand(d);
  if (!n) return false;
  // The graph cannot be null here, because nodeOfDemand has just found a node in it.
  if (graphOf(d->getResource())->isFull()) {
    // Left the nodes awaiting a decision: ranked, or absent (its row was cleared).
    return n->isRanked() || n->isAbsent();
  }
  return n->rank() != 0 || n->isAbsent();
}

namespace {
// The precedence-graph constraint a demand's request goes to; a resource that never asked for one
// cannot take the request.
ZovsPrecGraphCtI* requestTarget(const ZovsDemandI* d, const char* function, const char* method) {
  ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(d->getResource());
  // The request is refused rather than building a graph on the spot. The two names only identify
  // the caller in the exception.
  if (!ct) throw KivNoPGException(function, method, 1);
  return ct;
}
}  // namespace

void ZovsSetNextDemand(ZovsDemandI* d, ZovsDemandI* e) {
  requestTarget(d, "setNextDemand", "ZovsDemandI::setNextDemand")->setNext(d, e);
}
void ZovsAddDemandPrecedence(ZovsDemandI* d, ZovsDemandI* e) {
  requestTarget(d, "addPrecedence", "ZovsDemandI::addPrecedence")->addPrecedence(d, e);
}
void ZovsSetDemandFirst(ZovsDemandI* d) { requestTarget(d, "setFirst", "ZovsDemandI::setFirst")->setFirst(d); }
void ZovsSetDemandLast(ZovsDemandI* d) { requestTarget(d, "setLast", "ZovsDemandI::setLast")->setLast(d); }
void ZovsSetDemandNotSetup(ZovsDemandI* d) {
  requestTarget(d, "setNotSetup", "ZovsDemandI::setNotSetup")->setNotSetup(d);
}
void ZovsSetDemandNotTeardown(ZovsDemandI* d) {
  requestTarget(d, "setNotTeardown", "ZovsDemandI::setNotTeardown")->setNotTeardown(d);
}

// ---------------------------------------------------------------------------------------------
// Automatic ranking of zero-length intervals

namespace {
// Shared by all managers of the process, which is why the query takes the manager as its argument.
// While it is null, post asks the manager's kernel solver instead.
ZovsReplayQuery gReplayQuery = nullptr;

// The order of the resource's sequence is free to choose only when nothing beside the times reads
// it; a constraint that does may not yet have told the graph what it asks. The sequence is the one
// of the scheduler's sequences whose resource this is (the resource's own link to its sequence is
// only a mark).
bool orderIsFree(const ZovsResourceI* resource) {
  const ZovsSchedulerI* scheduler = resource->getScheduler();
  if (!scheduler || !resource->getSequence()) return true;
  const ZovRevPtrStack& sequences = scheduler->getRegistry(ZovsSchedulerI::Sequences);
  for (std::int64_t k = 0; k < sequences.size(); ++k) {
    const auto* sequence = static_cast<const ZovsSequenceI*>(sequences[k]);
    // The first sequence found for this resource decides; finding none leaves the order free.
    if (sequence->getResource() == resource) return !sequence->isOrderRead();
  }
  return true;
}
}  // namespace

void ZovsSetReplayQuery(ZovsReplayQuery query) { gReplayQuery = query; }
ZovsReplayQuery ZovsGetReplayQuery() { return gReplayQuery; }

ZovsPrecGraphAutoRankCtI::ZovsPrecGraphAutoRankCtI(ZovsResourceI* resource)
    : ZovsResourcePushedGlobalConstraintI(resource, 5),
      precGraphCt_(static_cast<ZovsPrecGraphCtI*>(resource->getPrecGraphCt(false))) {
  setSwitchable();
}

ZovsPrecGraphAutoRankCtI::~ZovsPrecGraphAutoRankCtI() = default;

void ZovsPrecGraphAutoRankCtI::post() {
  ZovManagerI* manager = resource_->getManager();
  const ZovsReplayQuery query = ZovsGetReplayQuery();
  const bool replaying =
      query ? query(manager) : manager->getKernelSolver() && manager->getKernelSolver()->kernelReplaying();
  // While a solution is being replayed the constraint adds no ordering of its own and switches
  // itself off.
  if (replaying) {
    switchOff(true);
    return;
  }
  auto* direct = static_cast<ZovsTransitionTimeI*>(resource_->getDirectTransition());
  ZovRevPtrStack& contributions = resource_->getIntervalContributions();
  // Looks for one interval that could have zero length with no transition distance forced on it.
  // The first such candidate is enough to schedule a propagation; if there is none, the constraint
  // is switched off.
  for (std::int64_t i = 0; i < contributions.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(contributions[i]);
    const ZovsIntervalVarI* x = d->getInterval();
    if (x->isAbsent() || x->getLengthMin() != 0) continue;
    // A nonzero minimum distance already rules the demand out. This is a cheap first filter;
    // chains applies the stricter test on the maximum distances.
    if (direct && (direct->getMinIn(d) != 0 || direct->getMinOut(d) != 0)) continue;
    push();
    return;
  }
  switchOff(true);
}

// Wakes the propagation only for an interval that has just become usable: length 0, a fixed start,
// not yet ranked and still possible at one end of the sequence. The ordering itself is left to
// propagate.
void ZovsPrecGraphAutoRankCtI::onDemandIntervalChanged(ZovsDemandI* d) {
  if (isOff() || !d->isContribution() || d->getNodeIndex() < 0) return;
  const ZovsPrecGraphI* g = precGraphCt_ ? precGraphCt_->getGraph() : nullptr;
  if (!g) return;
  const ZovsIntervalVarI* x = d->getInterval();
  if (x->isAbsent() || x->getLengthMax() > 0 || x->getStartMin() != x->getStartMax() || !g->isClosed()) return;
  const ZovsPrecGraphNode* n = g->node(d->getNodeIndex());
  if (n->isRanked() || n->isAbsent() || (!n->canBeFirst() && !n->canBeLast())) return;
  push();
}

namespace {
// Whether a transition distance may lie between the interval of d and another one of the resource:
// the order of intervals at one time is then not free.
bool autoRankHasDistance(const void* transition, const ZovsDemandI* d) {
  const auto* t = static_cast<const ZovsTransitionTimeI*>(transition);
  // The maximum is tested, so a distance that is merely possible already counts. A resource
  // without a transition object has none.
  return t && (t->getMaxIn(d) > 0 || t->getMaxOut(d) > 0);
}

bool hasDistance(const ZovsResourceI* resource, const ZovsDemandI* d) {
  return autoRankHasDistance(resource->getDirectTransition(), d) ||
         autoRankHasDistance(resource->getAnySuccessorTransition(), d);
}
}  // namespace

// Stricter than orderIsFree: at least one sequence must belong to the resource, every one that
// does must be unseen with its order unread, and no demand may have a transition distance. Missing
// information gives false here, where orderIsFree answers true.
bool ZovsIsOrderUnseen(const ZovsResourceI* resource) {
  const ZovsSchedulerI* scheduler = resource->getScheduler();
  if (!scheduler || !resource->getSequence()) return false;
  const ZovRevPtrStack& sequences = scheduler->getRegistry(ZovsSchedulerI::Sequences);
  bool any = false;
  for (std::int64_t k = 0; k < sequences.size(); ++k) {
    const auto* sequence = static_cast<const ZovsSequenceI*>(sequences[k]);
    if (sequence->getResource() != resource) continue;
    if (!sequence->isUnseen() || sequence->isOrderRead()) return false;
    any = true;
  }
  if (!any) return false;
  const ZovRevPtrStack& contributions = resource->getIntervalContributions();
  for (std::int64_t i = 0; i < contributions.size(); ++i)
    if (hasDistance(resource, static_cast<const ZovsDemandI*>(contributions[i]))) return false;
  return true;
}

// Works in two passes. The first checks that all candidates for one end are present, zero-length,
// at the same time and free of distances, so their mutual order makes no difference. The second
// links them in list order. Posting only after the full check means a failing candidate leaves no
// partial chain behind.
bool ZovsPrecGraphAutoRankCtI::chains(bool firsts) {
  const ZovsPrecGraphI* g = precGraphCt_->getGraph();
  // Possible firsts: classes 1 and 2; possible lasts: classes 2 and 3, in graph order.
  std::int64_t from = g->getHead(firsts ? 1 : 2);
  std::int64_t to = g->getHead(firsts ? 3 : 4);
  std::int64_t count = 0;
  std::int64_t time = 0;
  for (std::int64_t u = from; u != to && u != queriesNone; u = g->node(u)->following()) {
    const ZovsPrecGraphNode* n = g->node(u);
    ZovsDemandI* d = precGraphCt_->getNodeDemand(u);
    if (!d || !n->isPresent()) return false;
    // A candidate whose link on the side to be set is already decided cannot be given another
    // neighbour.
    if (firsts ? g->hasDirectSuccessor(u) : g->hasDirectPredecessor(u)) return false;
    const ZovsIntervalVarI* x = d->getInterval();
    // Earliest start equal to latest end, say both 12, fixes start and end at 12 and so implies
    // length zero.
    if (x->getStartMin() != x->getEndMax()) return false;
    if (count > 0 && x->getStartMin() != time) return false;
    if (hasDistance(resource_, d)) return false;
    time = x->getStartMin();
    ++count;
  }
  if (count == 0) return false;
  ZovsDemandI* previous = nullptr;
  for (std::int64_t u = from; u != to && u != queriesNone; u = g->node(u)->following()) {
    ZovsDemandI* d = precGraphCt_->getNodeDemand(u);
    // For candidates u1, u2, u3 the firsts become u1, u2, u3 in sequence, while the lasts are
    // linked from the end inwards and become u3, u2, u1. A single candidate posts nothing, yet the
    // result is still true.
    if (previous) {
      if (firsts)
        precGraphCt_->setNext(previous, d);
      else
        precGraphCt_->setNext(d, previous);
    }
    previous = d;
  }
  return true;
}

void ZovsPrecGraphAutoRankCtI::propagate() {
  if (isOff() || !precGraphCt_ || !precGraphCt_->getGraph() || !orderIsFree(resource_)) return;
  // Waits until the demand set is closed, since a demand added later could join the candidates and
  // spoil the check made in chains.
  if (!resource_->getContributionDemandSet()->isClosed()) return;
  // Only one end is chained per run. Nodes that can be both first and last belong to both
  // candidate sets, and the two calls would link them in opposite directions.
  if (chains(true)) return;
  chains(false);
}

// ---------------------------------------------------------------------------------------------
// Builders

ZovsResourceGlobalConstraintI* ZovsBuildPrecGraphCt(ZovsResourceI* resource, ZovsResourceGlobalConstraintI* existing,
                                                    bool full) {
  // A resource keeps one graph constraint. A later request for the full graph upgrades it in
  // place, and a request for the light one leaves a full graph as it is.
  if (existing) {
    if (full) static_cast<ZovsPrecGraphCtI*>(existing)->switchToFullGraph();
    return existing;
  }
  return resource->getManager()->make<ZovsPrecGraphCtI>(resource, full, false);
}

ZovsResourceGlobalConstraintI* ZovsBuildAutoRankCt(ZovsResourceI* resource, ZovsResourceGlobalConstraintI* existing,
                                                   bool) {
  if (existing) return existing;
  return resource->getManager()->make<ZovsPrecGraphAutoRankCtI>(resource);
}

// ---------------------------------------------------------------------------------------------
// Interval sequence iterator

namespace {
constexpr const char* kSequenceFile = "scpext";
constexpr const char* kIteratorMethod = "ZovIntervalSequenceVar::Iterator::Iterator";

// The status bits a starting node of each type must show (set) or must not show (clear).
struct TypeTest {
  std::uint64_t set;
  std::uint64_t clear;
};
// Indexed by the iterator type, so the order must match the cases of the switch in the
// constructor. Type 3, for example, rejects a node that has the NotFirst bit set.
constexpr TypeTest TypeTests[5] = {{ZovsPrecGraphNode::RankedFirst, 0},
                                   {ZovsPrecGraphNode::RankedLast, 0},
                                   {0, ZovsPrecGraphNode::RankedFirst | ZovsPrecGraphNode::RankedLast},
                                   {0, ZovsPrecGraphNode::NotFirst},
                                   {0, ZovsPrecGraphNode::NotLast}};
}  // namespace

KivsSequenceIteratorBadStatus::~KivsSequenceIteratorBadStatus() = default;

void KivsSequenceIteratorBadStatus::print(std::ostream& os) const {
  os << detail_;
  if (interval_) {
    os << ": ";
    interval_->display(os);
  }
}

// Throws a copy with this class as its type, so handlers for it still match when raise is called
// through a base reference.
void KivsSequenceIteratorBadStatus::raise() const { throw KivsSequenceIteratorBadStatus(*this); }

// Sets up a walk along preceding links over one section of the graph's node list. An optional
// interval moves the starting position to its node, provided that node belongs to the section.
ZovIntervalSequenceVar::Iterator::Iterator(const ZovIntervalSequenceVar& sequence, int type,
                                           const ZovsIntervalVarI* interval) {
  if (!sequence.getResource())
    throw KivModelException("ZovIntervalSequenceVar::Iterator: using empty handle interval sequence.", kSequenceFile,
                            kIteratorMethod, 936);
  constraint_ = ZovsPrecGraphCtOf(sequence.getResource());
  graph_ = constraint_ ? constraint_->getGraph() : nullptr;
  if (!graph_) return;
  const ZovsPrecGraphI* g = graph_;
  // Since the walk uses preceding links, a section starts at the node before the next section's
  // head and stops at the node before its own head. For type 3 with possible firsts p, q, r the
  // visit order is r, q, p. An empty section has equal heads, so first_ and stop_ coincide.
  auto before = [g](std::int64_t x) { return x == queriesNone ? queriesNone : g->node(x)->preceding(); };
  switch (type) {
    case 0:
      first_ = current_ = g->getFirstRankedFirst();
      break;
    case 1:
      first_ = current_ = g->getFirstRankedLast();
      if (first_ != queriesNone) stop_ = before(g->getHead(5));
      break;
    case 2:
      first_ = before(g->getHead(5));
      stop_ = before(g->getHead(1));
      break;
    case 3:
      first_ = before(g->getHead(3));
      stop_ = before(g->getHead(1));
      break;
    case 4:
      first_ = before(g->getHead(4));
      stop_ = before(g->getHead(2));
      break;
    default:
      break;
  }
  if (type >= 2 && type <= 4) current_ = first_;
  if (!interval) return;
  std::int64_t node = -1;
  // Demand nodes are numbered from 2, so 3 demands occupy ids 2 to 4. The search is linear and
  // stops at the first demand with this interval.
  for (std::int64_t i = 2; i < g->getNodeCount() + 2 && node < 0; ++i) {
    const ZovsDemandI* d = constraint_->getNodeDemand(i);
    if (d && d->getInterval() == interval) node = d->getNodeIndex();
  }
  if (node < 0)
    throw KivModelException("ZovIntervalSequenceVar::Iterator: not in sequence.", kSequenceFile, kIteratorMethod, 943);
  current_ = node;
  std::uint64_t status = g->node(node)->status;
  // The type's range is checked before it indexes the table. All set bits must be present and no
  // clear bit may be; for types 2 to 4 set is 0 and that half holds trivially.
  bool passes = type >= 0 && type <= 4 && (status & TypeTests[type].set) == TypeTests[type].set &&
                (status & TypeTests[type].clear) == 0;
  if (node < 1 || !passes)
    throw KivsSequenceIteratorBadStatus("Invalid interval sequence domain status", interval, kSequenceFile,
                                        kIteratorMethod, 969);
}

// Gives null where the current node carries no demand. It reads the constraint directly, so it may
// be used only on an iterator built over a resource that has a graph.
ZovsIntervalVarI* ZovIntervalSequenceVar::Iterator::operator*() const {
  const ZovsDemandI* d = constraint_->getNodeDemand(current_);
  return d ? d->getInterval() : nullptr;
}

ZovIntervalSequenceVar::Iterator& ZovIntervalSequenceVar::Iterator::operator++() {
  // The same step serves every type, because the constructor chose first_ and stop_ for this
  // direction.
  current_ = graph_->node(current_)->preceding();
  return *this;
}
