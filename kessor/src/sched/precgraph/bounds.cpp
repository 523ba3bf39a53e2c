// Time bounds along a resource's precedence graph: the arc rule, the bounds from the possible direct
// neighbours of an interval, the propagation to known predecessors and successors, and the
// propagation of the ranked chains' new parts.
#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/transition_time.h"

namespace {
// Two end marks are in use: None ends the walks over chain nodes, while RowEnd ends the lists held
// in a row. The walks must test the one that belongs to their structure.
constexpr std::int64_t None = ZovsPrecGraphI::NoNode;
constexpr std::int64_t RowEnd = static_cast<std::int64_t>(ZovsPrecGraphRow::None);

// Start side of the candidate-neighbour bounds: d starts after the end of one of the candidates
// plus the direct distance; end side: d ends before the start of one of them minus the distance.
class BoundsCandidates {
public:
  // own_ starts as the current bound of d, and best_ as the neutral value of the min or max taken
  // in visit, so the first candidate counted replaces it.
  BoundsCandidates(const ZovsPrecGraphCtI* ct, ZovsDemandI* d, ZovsDemandI* excluded, bool startSide)
      : ct_(ct),
        d_(d),
        excluded_(excluded),
        start_(startSide),
        own_(startSide ? d->getInterval()->getStartMin() : d->getInterval()->getEndMax()),
        best_(startSide ? ZovsTimeMax : ZovsTimeMin) {}
  // False once the walk may stop: a candidate shows that no tightening is possible.
  bool visit(std::int64_t c) {
    // The start or end node as a possible neighbour bounds nothing.
    if (c < 2) return !(early_ = true);
    // Candidates that cannot be the neighbour are skipped without setting any_, so a walk that
    // meets only such nodes leaves the bound of d as it was.
    ZovsDemandI* e = ct_->getNodeDemand(c);
    if (!e || e == excluded_ || e == d_ || e->getInterval()->isAbsent()) return true;
    const ZovsIntervalVarI* y = e->getInterval();
    any_ = true;
    if (start_) {
      // The bound is the weakest over the candidates, as any one of them may be the neighbour.
      // With own_ 10 and candidates giving 15 and 14 the result is 14; a further one giving 9 is
      // not above 10, so the walk stops and the result stays 10.
      std::int64_t v = y->getEndMin() + ct_->directDistance(c, d_->getNodeIndex());
      if (v <= own_) return !(early_ = true);
      best_ = std::min(best_, v);
    } else {
      // Mirror of the start side: the largest value wins, and a candidate that allows d to end at
      // own_ or later ends the walk.
      std::int64_t v = y->getStartMax() - ct_->directDistance(d_->getNodeIndex(), c);
      if (v >= own_) return !(early_ = true);
      best_ = std::max(best_, v);
    }
    return true;
  }
  // An early stop discards best_, because the candidates seen before it do not cover the one that
  // blocks the tightening.
  std::int64_t result() const {
    if (early_ || !any_) return own_;
    return start_ ? std::max(own_, best_) : std::min(own_, best_);
  }
  std::int64_t own() const { return own_; }

private:
  const ZovsPrecGraphCtI* ct_;
  ZovsDemandI* d_;
  ZovsDemandI* excluded_;
  bool start_;
  // Read once at construction, so a changed bound of d is not seen by a walk already under way.
  std::int64_t own_;
  std::int64_t best_;
  // Tells a real best_ from its starting extreme, which would otherwise pass through result as a
  // bound.
  bool any_ = false;
  bool early_ = false;
};

// These four setters drop calls on absent intervals and values that do not tighten, so callers may
// pass weaker bounds freely and no needless domain change is made.
void boundsSetStartMin(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v > x->getStartMin()) x->setStartMin(v, 4, 24);
}
void boundsSetStartMax(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v < x->getStartMax()) x->setStartMax(v, 5, 24);
}
void boundsSetEndMin(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v > x->getEndMin()) x->setEndMin(v, 6, 24);
}
void boundsSetEndMax(ZovsIntervalVarI* x, std::int64_t v) {
  if (!x->isAbsent() && v < x->getEndMax()) x->setEndMax(v, 7, 24);
}
}  // namespace

void ZovsPrecGraphCtEngineDemonI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << text_;
}

// ---------------------------------------------------------------------------------------------
// Distances, chain steps and setters

const ZovsTransitionTimeI* ZovsPrecGraphCtI::anyTransition() const {
  // The cast is unchecked, so the resource must hold a ZovsTransitionTimeI here. The result can be
  // null, which the distance methods read as zero distance.
  return static_cast<const ZovsTransitionTimeI*>(resource_->getAnySuccessorTransition());
}

const ZovsTransitionTimeI* ZovsPrecGraphCtI::directTransition() const {
  return static_cast<const ZovsTransitionTimeI*>(resource_->getDirectTransition());
}

// For nodes that are immediate neighbours. Zero comes back when there is no transition or when
// either node has no demand.
std::int64_t ZovsPrecGraphCtI::directDistance(std::int64_t a, std::int64_t b) const {
  const ZovsTransitionTimeI* t = directTransition();
  ZovsDemandI* x = getNodeDemand(a);
  ZovsDemandI* y = getNodeDemand(b);
  return t && x && y ? t->getDistance(x, y) : 0;
}

// For nodes with others possibly between them; it reads the any-successor transition, so its value
// must not be swapped with directDistance.
std::int64_t ZovsPrecGraphCtI::generalDistance(std::int64_t a, std::int64_t b) const {
  const ZovsTransitionTimeI* t = anyTransition();
  ZovsDemandI* x = getNodeDemand(a);
  ZovsDemandI* y = getNodeDemand(b);
  return t && x && y ? t->getDistance(x, y) : 0;
}

// In the first chain the list runs from the latest node back to the start node, so a later node is
// reached through preceding(). The rank test stops the walk at the end of the chain.
std::int64_t ZovsPrecGraphCtI::laterFirst(std::int64_t x) const {
  std::int64_t p = graph_->node(x)->preceding();
  return p != None && graph_->node(p)->isRankedFirst() ? p : None;
}

// The start node closes this direction. No rank test is made, so x has to be in the first chain
// already.
std::int64_t ZovsPrecGraphCtI::earlierFirst(std::int64_t x) const {
  return x == ZovsPrecGraphI::StartNode ? None : graph_->node(x)->following();
}

// The last chain is linked in time order, so here following() leads to later nodes, opposite to
// the first chain. The end node closes the walk.
std::int64_t ZovsPrecGraphCtI::laterLast(std::int64_t x) const {
  return x == ZovsPrecGraphI::EndNode ? None : graph_->node(x)->following();
}

// The rank test keeps the walk from running out of the last chain into the nodes listed before it.
std::int64_t ZovsPrecGraphCtI::earlierLast(std::int64_t x) const {
  std::int64_t p = graph_->node(x)->preceding();
  return p != None && graph_->node(p)->isRankedLast() ? p : None;
}

void ZovsPrecGraphCtI::raiseStartMin(std::int64_t node, std::int64_t v) {
  if (ZovsDemandI* d = getNodeDemand(node)) boundsSetStartMin(d->getInterval(), v);
}

void ZovsPrecGraphCtI::lowerEndMax(std::int64_t node, std::int64_t v) {
  if (ZovsDemandI* d = getNodeDemand(node)) boundsSetEndMax(d->getInterval(), v);
}

// ---------------------------------------------------------------------------------------------
// The arc rule

void ZovsPrecGraphCtI::propagateArc(std::int64_t p, std::int64_t q, std::int64_t delay) {
  // Nodes without a demand, such as the start and end node, carry no interval, and arcs touching
  // them do nothing.
  ZovsDemandI* a = getNodeDemand(p);
  ZovsDemandI* b = getNodeDemand(q);
  if (!a || !b) return;
  ZovsIntervalVarI* x = a->getInterval();
  ZovsIntervalVarI* y = b->getInterval();
  // Only a present interval may push the other one; an optional one might still drop out. With x
  // ending at 10 or later, delay 2 and a minimal length of 5 for y, y starts at 12 or later and
  // ends at 17 or later.
  if (x->isPresent()) {
    boundsSetStartMin(y, x->getEndMin() + delay);
    // The presence state is read again because the setter before it may have changed y.
    if (!y->isAbsent()) boundsSetEndMin(y, x->getEndMin() + delay + y->getLengthMin());
  }
  if (y->isPresent()) {
    // The backward half is independent of the forward one. If y starts by 30, the delay is 2 and x
    // lasts at least 5, then x ends by 28 and starts by 23.
    boundsSetEndMax(x, y->getStartMax() - delay);
    if (!x->isAbsent()) boundsSetStartMax(x, y->getStartMax() - delay - x->getLengthMin());
  }
}

// ---------------------------------------------------------------------------------------------
// Candidate-neighbour bounds

std::int64_t ZovsPrecGraphCtI::earliestStartAfterFirstChain(ZovsDemandI* d) const {
  // The candidates are the latest present node of the first chain and the nodes ranked after it.
  // With no present node there the start node may be the neighbour, so nothing can be gained.
  BoundsCandidates k(this, d, nullptr, true);
  std::int64_t l = graph_->getLastPresentRankedFirst();
  if (l == ZovsPrecGraphI::StartNode) return k.own();
  for (std::int64_t c = l; c != None && k.visit(c); c = laterFirst(c)) {
  }
  return k.result();
}

std::int64_t ZovsPrecGraphCtI::earliestStartInFirstChain(ZovsDemandI* d, ZovsDemandI* excluded) const {
  BoundsCandidates k(this, d, excluded, true);
  std::int64_t x = d->getNodeIndex();
  std::int64_t f = graph_->getFirstPresentRankedFirst();
  // Ranks in this chain grow away from the start node. If no present node ranks before x, the
  // start node itself may come directly before d and the bound stays.
  if (f == None || graph_->node(x)->rank() <= graph_->node(f)->rank()) return k.own();
  // The nearest contributing node is visited and then ends the walk: it lies between d and
  // whatever comes earlier, so no earlier node can be the direct neighbour.
  for (std::int64_t c = earlierFirst(x); c != None && c != ZovsPrecGraphI::StartNode; c = earlierFirst(c))
    if (!k.visit(c) || contributes(c)) break;
  return k.result();
}

// Here the caller supplies the earliest candidate. The walk covers it and the later nodes of the
// first chain up to d, which is left out.
std::int64_t ZovsPrecGraphCtI::earliestStartFrom(std::int64_t node, ZovsDemandI* d, ZovsDemandI* excluded) const {
  BoundsCandidates k(this, d, excluded, true);
  std::int64_t x = d->getNodeIndex();
  for (std::int64_t c = node; c != None && c != x && k.visit(c); c = laterFirst(c)) {
  }
  return k.result();
}

std::int64_t ZovsPrecGraphCtI::earliestStartInLastChain(ZovsDemandI* d, ZovsDemandI* excluded) const {
  BoundsCandidates k(this, d, excluded, true);
  std::int64_t x = d->getNodeIndex();
  std::int64_t e = graph_->getLastPresentRankedLast();
  bool full = graph_->isFullyRanked();
  // In this chain ranks grow away from the end node, so a smaller rank means later. Without a
  // present node before x, the neighbour may be an unranked node, which this walk does not visit;
  // only a fully ranked graph lets the search go on.
  if (!(graph_->node(x)->rank() < graph_->node(e)->rank()) && !full) return k.own();
  bool found = false;
  for (std::int64_t c = earlierLast(x); c != None; c = earlierLast(c)) {
    if (!k.visit(c)) return k.result();
    if (contributes(c)) {
      found = true;
      break;
    }
  }
  if (!found) {
    if (!full) return k.own();
    // Without a contributing interval before it, d may follow the start node.
    for (std::int64_t c = graph_->getHead(0); c != None && c != ZovsPrecGraphI::StartNode; c = earlierFirst(c)) {
      if (!k.visit(c)) return k.result();
      if (contributes(c)) return k.result();
    }
    // The walk ended without a contributing node, so the start node remains a possible neighbour
    // and the gathered best_ must not be used.
    return k.own();
  }
  return k.result();
}

std::int64_t ZovsPrecGraphCtI::earliestStartFromLastChain(std::int64_t node, ZovsDemandI* d,
                                                          ZovsDemandI* excluded) const {
  BoundsCandidates k(this, d, excluded, true);
  std::int64_t x = d->getNodeIndex();
  std::int64_t c = node;
  // A node of the first chain makes the walk cross from one chain to the other. Unranked nodes in
  // between are not visited, so callers pass such a node only when the graph is fully ranked.
  if (graph_->node(node)->isRankedFirst()) {
    for (; c != None; c = laterFirst(c))
      if (!k.visit(c)) return k.result();
    c = graph_->getHead(5);
  }
  for (; c != None && c != x; c = laterLast(c))
    if (!k.visit(c)) break;
  return k.result();
}

std::int64_t ZovsPrecGraphCtI::latestEndBeforeLastChain(ZovsDemandI* d) const {
  BoundsCandidates k(this, d, nullptr, false);
  std::int64_t e = graph_->getLastPresentRankedLast();
  // Mirror of earliestStartAfterFirstChain: if no present node is ranked last, the end node may
  // follow d directly.
  if (e == ZovsPrecGraphI::EndNode) return k.own();
  for (std::int64_t c = e; c != None && k.visit(c); c = earlierLast(c)) {
  }
  return k.result();
}

std::int64_t ZovsPrecGraphCtI::latestEndInFirstChain(ZovsDemandI* d, ZovsDemandI* excluded) const {
  BoundsCandidates k(this, d, excluded, false);
  std::int64_t x = d->getNodeIndex();
  std::int64_t l = graph_->getLastPresentRankedFirst();
  bool full = graph_->isFullyRanked();
  // Without a present node after x in the first chain, an unranked node could come next, so the
  // search goes on only in a fully ranked graph, where the last chain follows directly.
  if (graph_->node(x)->rank() >= graph_->node(l)->rank() && !full) return k.own();
  bool found = false;
  for (std::int64_t c = laterFirst(x); c != None; c = laterFirst(c)) {
    if (!k.visit(c)) return k.result();
    if (contributes(c)) {
      found = true;
      break;
    }
  }
  if (!found) {
    if (!full) return k.own();
    // Without a contributing interval after it, d may precede the end node.
    for (std::int64_t c = graph_->getHead(5); c != None && c != ZovsPrecGraphI::EndNode; c = laterLast(c)) {
      if (!k.visit(c)) return k.result();
      if (contributes(c)) return k.result();
    }
    // The end node may be the direct successor, so the candidates seen on both chains give no
    // bound.
    return k.own();
  }
  return k.result();
}

std::int64_t ZovsPrecGraphCtI::latestEndFrom(std::int64_t node, ZovsDemandI* d, ZovsDemandI* excluded) const {
  BoundsCandidates k(this, d, excluded, false);
  std::int64_t x = d->getNodeIndex();
  std::int64_t c = node;
  // A start in the last chain means the walk crosses back into the first one at its latest node.
  // As in the start-side method, this holds only when no unranked node lies between the chains.
  if (graph_->node(node)->isRankedLast()) {
    for (; c != None; c = earlierLast(c))
      if (!k.visit(c)) return k.result();
    c = graph_->getHead(0);
  }
  for (; c != None && c != x; c = earlierFirst(c))
    if (!k.visit(c)) break;
  return k.result();
}

std::int64_t ZovsPrecGraphCtI::latestEndInLastChain(ZovsDemandI* d, ZovsDemandI* excluded) const {
  BoundsCandidates k(this, d, excluded, false);
  std::int64_t x = d->getNodeIndex();
  std::int64_t f = graph_->getFirstPresentRankedLast();
  // No present node is ranked after x, so the end node may follow d and the bound stays.
  if (f == None || graph_->node(x)->rank() <= graph_->node(f)->rank()) return k.own();
  for (std::int64_t c = laterLast(x); c != None; c = laterLast(c)) {
    // Reaching the end node proves that no contributing node follows, so the bounds collected on
    // the way are dropped.
    if (c == ZovsPrecGraphI::EndNode) return k.own();
    if (!k.visit(c) || contributes(c)) break;
  }
  return k.result();
}

std::int64_t ZovsPrecGraphCtI::latestEndFromLastChain(std::int64_t node, ZovsDemandI* d, ZovsDemandI* excluded) const {
  BoundsCandidates k(this, d, excluded, false);
  std::int64_t x = d->getNodeIndex();
  for (std::int64_t c = node; c != None && c != x && k.visit(c); c = earlierLast(c)) {
  }
  return k.result();
}

// ---------------------------------------------------------------------------------------------
// Chain bounds from one node

void ZovsPrecGraphCtI::propagateFirstChainFrom(ZovsDemandI* d, ZovsDemandI* excluded) {
  std::int64_t x = d->getNodeIndex();
  bool full = graph_->isFullyRanked();
  // b is the nearest contributing node at or before x. Without one the start node may precede the
  // later nodes directly, and their start bounds are left alone.
  std::int64_t b = None;
  if (contributes(x)) {
    b = x;
  } else {
    for (std::int64_t c = earlierFirst(x); c != None && c != ZovsPrecGraphI::StartNode; c = earlierFirst(c))
      if (contributes(c)) {
        b = c;
        break;
      }
  }
  if (b != None) {
    bool found = false;
    for (std::int64_t c = laterFirst(x); c != None; c = laterFirst(c)) {
      // Each node after x is recomputed, up to and including the next contributing one. Nodes
      // beyond that have it between them and x, so x is not among their possible direct
      // neighbours.
      raiseStartMin(c, earliestStartFrom(b, getNodeDemand(c), excluded));
      if (contributes(c)) {
        found = true;
        break;
      }
    }
    if (!found && full)
      for (std::int64_t c = graph_->getHead(5); c != None && c != ZovsPrecGraphI::EndNode; c = laterLast(c)) {
        raiseStartMin(c, earliestStartFromLastChain(b, getNodeDemand(c), excluded));
        if (contributes(c)) break;
      }
  }
  std::int64_t e = None;
  std::int64_t l = graph_->getLastPresentRankedFirst();
  if (contributes(x)) {
    // The second half works backwards from e, the nearest contributing node at or after x. If x
    // ranks after the latest present node, e can only lie in the last chain, and it is a neighbour
    // across chains only when nothing is unranked.
    e = x;
  } else if (graph_->node(x)->rank() > graph_->node(l)->rank()) {
    std::int64_t r = graph_->getLastPresentRankedLast();
    if (full && r != ZovsPrecGraphI::EndNode) e = r;
  } else {
    for (std::int64_t c = laterFirst(x); c != None; c = laterFirst(c))
      if (contributes(c)) {
        e = c;
        break;
      }
  }
  if (e == None) return;
  // End bounds are lowered back to the nearest contributing node before x, which is itself
  // included because its direct successor may have changed.
  for (std::int64_t c = earlierFirst(x); c != None && c != ZovsPrecGraphI::StartNode; c = earlierFirst(c)) {
    lowerEndMax(c, latestEndFrom(e, getNodeDemand(c), excluded));
    if (contributes(c)) break;
  }
}

void ZovsPrecGraphCtI::propagateLastChainFrom(ZovsDemandI* d, ZovsDemandI* excluded) {
  std::int64_t x = d->getNodeIndex();
  bool full = graph_->isFullyRanked();
  std::int64_t earliest = graph_->getLastPresentRankedLast();
  std::int64_t a = None;
  if (contributes(x))
    a = x;
  else if (!(graph_->node(x)->rank() < graph_->node(earliest)->rank()))
    a = earliest;
  if (a != None) {
    bool found = false;
    for (std::int64_t c = earlierLast(x); c != None; c = earlierLast(c)) {
      lowerEndMax(c, latestEndFromLastChain(a, getNodeDemand(c), excluded));
      if (contributes(c)) {
        found = true;
        break;
      }
    }
    // When no contributing node lies before x in this chain and the graph is fully ranked, the
    // affected nodes go on into the first chain.
    if (!found && full)
      for (std::int64_t c = graph_->getHead(0); c != None && c != ZovsPrecGraphI::StartNode; c = earlierFirst(c)) {
        lowerEndMax(c, latestEndFrom(a, getNodeDemand(c), excluded));
        if (contributes(c)) break;
      }
  }
  std::int64_t s = None;
  if (contributes(x)) {
    // s is the nearest contributing node at or before x, the earliest candidate for the start
    // bounds of the nodes after x. It may come from the first chain only when the graph is fully
    // ranked.
    s = x;
  } else if (graph_->node(x)->rank() > graph_->node(earliest)->rank()) {
    std::int64_t l = graph_->getLastPresentRankedFirst();
    if (full && l != ZovsPrecGraphI::StartNode) s = l;
  } else {
    for (std::int64_t c = earlierLast(x); c != None; c = earlierLast(c))
      if (contributes(c)) {
        s = c;
        break;
      }
  }
  if (s == None) return;
  for (std::int64_t c = laterLast(x); c != None && c != ZovsPrecGraphI::EndNode; c = laterLast(c)) {
    raiseStartMin(c, earliestStartFromLastChain(s, getNodeDemand(c), excluded));
    if (contributes(c)) break;
  }
}

// ---------------------------------------------------------------------------------------------
// Known predecessors and successors

void ZovsPrecGraphCtI::propagateToPredecessors(std::int64_t v, ZovsDemandI* d) {
  std::int64_t x = d->getNodeIndex();
  // Stopping at a contributing node is sound only under the triangle inequality. With distances
  // a-b 1, b-c 1 and a-c 9 and b of length 2, the path through b separates a and c by 4 while
  // their own arc asks for 9.
  bool unsafe = triangleUnsafe_ != 0;
  if (graph_->isFull()) {
    const ZovsPrecGraphRow* row = graph_->row(x);
    for (int list : {ZovsPrecGraphRow::ExplicitPredecessors, ZovsPrecGraphRow::ImpliedPredecessors}) {
      // Implied predecessors are reached through the explicit ones, step by step, when the
      // triangle inequality holds; otherwise each needs its own distance.
      if (list == ZovsPrecGraphRow::ImpliedPredecessors && !unsafe) break;
      for (std::int64_t c = row->head(list); c != RowEnd; c = row->nextInList(c))
        if (c >= 2) lowerEndMax(c, v - generalDistance(c, x));
    }
    return;
  }
  const ZovsPrecGraphNode* n = graph_->node(x);
  // These cells hold the precedences stored on the node itself; the order given by the chains is
  // not in them and is walked separately below.
  for (const ZovsPrecGraphList::Cell* cell = n->predecessors.head; cell; cell = cell->next)
    if (cell->node >= 2) lowerEndMax(cell->node, v - generalDistance(cell->node, x));
  if (n->isRankedLast()) {
    for (std::int64_t c = earlierLast(x); c != None; c = earlierLast(c)) {
      lowerEndMax(c, v - generalDistance(c, x));
      if (contributes(c) && !unsafe) return;
    }
    bool someContributes = false;
    // For a node ranked last, the unranked nodes all come before it. They have no order among
    // themselves here, so the loop covers all of them, and one that contributes can stand for the
    // first chain behind them.
    if (graph_->getNodeCount() > 0)
      for (std::int64_t u = graph_->getHead(1); u != None && u != graph_->getHead(5);
           u = graph_->node(u)->following()) {
        lowerEndMax(u, v - generalDistance(u, x));
        someContributes = someContributes || contributes(u);
      }
    if (someContributes && !unsafe) return;
  }
  const ZovsTransitionTimeI* any = anyTransition();
  // A node that is not in the first chain comes after that whole chain, so the walk starts at its
  // latest node.
  std::int64_t start = n->isRankedFirst() ? earlierFirst(x) : graph_->getHead(0);
  for (std::int64_t c = start; c != None && c != ZovsPrecGraphI::StartNode; c = earlierFirst(c)) {
    if (any) {
      ZovsDemandI* e = getNodeDemand(c);
      // The largest distance into d is a cheap filter before the exact one. With v 50 and a
      // maximum of 8, a node that ends by 42 needs nothing. If such a node contributes, the walk
      // may stop even without the triangle inequality, as the nodes before it must end earlier
      // still.
      if (e && v - any->getMaxIn(d) < e->getInterval()->getEndMax()) {
        lowerEndMax(c, v - generalDistance(c, x));
        if (unsafe) continue;
      }
    } else {
      lowerEndMax(c, v);
    }
    if (contributes(c)) break;
  }
}

void ZovsPrecGraphCtI::propagateToSuccessors(std::int64_t v, ZovsDemandI* d) {
  std::int64_t x = d->getNodeIndex();
  bool unsafe = triangleUnsafe_ != 0;
  if (graph_->isFull()) {
    const ZovsPrecGraphRow* row = graph_->row(x);
    for (int list : {ZovsPrecGraphRow::ExplicitSuccessors, ZovsPrecGraphRow::ImpliedSuccessors}) {
      // Same rule as for the predecessors: the implied list is needed only when a step-by-step
      // path can be weaker than the arc itself.
      if (list == ZovsPrecGraphRow::ImpliedSuccessors && !unsafe) break;
      for (std::int64_t c = row->head(list); c != RowEnd; c = row->nextInList(c))
        if (c >= 2) raiseStartMin(c, v + generalDistance(x, c));
    }
    return;
  }
  const ZovsPrecGraphNode* n = graph_->node(x);
  for (const ZovsPrecGraphList::Cell* cell = n->successors.head; cell; cell = cell->next)
    if (cell->node >= 2) raiseStartMin(cell->node, v + generalDistance(x, cell->node));
  const ZovsTransitionTimeI* any = anyTransition();
  if (n->isRankedFirst()) {
    for (std::int64_t c = laterFirst(x); c != None; c = laterFirst(c)) {
      ZovsDemandI* e = getNodeDemand(c);
      // The largest distance out of d spares the exact lookup. With v 20 and a maximum of 6, a
      // node that starts at 26 or later cannot be raised.
      if (!any || (e && e->getInterval()->getStartMin() < v + any->getMaxOut(d)))
        raiseStartMin(c, v + generalDistance(x, c));
      if (contributes(c) && !unsafe) return;
    }
    bool someContributes = false;
    if (graph_->getNodeCount() > 0)
      for (std::int64_t u = graph_->getHead(1); u != None && u != graph_->getHead(5);
           u = graph_->node(u)->following()) {
        raiseStartMin(u, v + generalDistance(x, u));
        someContributes = someContributes || contributes(u);
      }
    // A contributing unranked node lies before the whole last chain and passes the bound on, so
    // the chain is skipped under the triangle inequality.
    if (someContributes && !unsafe) return;
  }
  // A node outside the last chain comes before all of it, so the walk then starts at the chain's
  // earliest node.
  std::int64_t start = n->isRankedLast() ? laterLast(x) : graph_->getHead(5);
  for (std::int64_t c = start; c != None && c != ZovsPrecGraphI::EndNode; c = laterLast(c)) {
    raiseStartMin(c, v + generalDistance(x, c));
    if (contributes(c) && !unsafe) break;
  }
}

// ---------------------------------------------------------------------------------------------
// The ranked chains' new parts

void ZovsPrecGraphCtI::arcsToUnrankedAndLastChain(std::int64_t x, bool allLastChain) {
  bool someContributes = false;
  if (graph_->getNodeCount() > 0)
    for (std::int64_t u = graph_->getHead(1); u != None && u != graph_->getHead(5); u = graph_->node(u)->following()) {
      propagateArc(x, u, generalDistance(x, u));
      someContributes = someContributes || contributes(u);
    }
  // The last chain is left out when an unranked node contributes, even with allLastChain set: that
  // flag only keeps the chain walk from stopping at its first contributing node.
  if (someContributes) return;
  for (std::int64_t c = graph_->getHead(5); c != None && c != ZovsPrecGraphI::EndNode; c = laterLast(c)) {
    propagateArc(x, c, generalDistance(x, c));
    if (!allLastChain && contributes(c)) break;
  }
}

// Mirror of arcsToUnrankedAndLastChain, with the arcs ending in x and the first chain walked from
// its latest node to the start node.
void ZovsPrecGraphCtI::arcsFromUnrankedAndFirstChain(std::int64_t x, bool allFirstChain) {
  bool someContributes = false;
  if (graph_->getNodeCount() > 0)
    for (std::int64_t u = graph_->getHead(1); u != None && u != graph_->getHead(5); u = graph_->node(u)->following()) {
      propagateArc(u, x, generalDistance(u, x));
      someContributes = someContributes || contributes(u);
    }
  if (someContributes) return;
  for (std::int64_t c = graph_->getHead(0); c != None && c != ZovsPrecGraphI::StartNode; c = earlierFirst(c)) {
    propagateArc(c, x, generalDistance(c, x));
    if (!allFirstChain && contributes(c)) break;
  }
}

void ZovsPrecGraphCtI::propagateFirstChain() { propagateFirstChainSafe(triangleUnsafe_ != 0); }
void ZovsPrecGraphCtI::propagateLastChain() { propagateLastChainSafe(triangleUnsafe_ != 0); }

// The argument is true when the triangle inequality may fail. Only the nodes ranked after the seen
// head are visited, in time order, so each one builds on bounds already raised for those before
// it.
void ZovsPrecGraphCtI::propagateFirstChainSafe(bool unsafe) {
  std::int64_t latest = graph_->getLastPresentRankedFirst();
  std::int64_t r = graph_->node(latest)->rank();
  std::int64_t first = laterFirst(graph_->getSeenHead0());
  std::int64_t sum = 0;
  // The nearest contributing node before the one visited: a node that does not contribute passes
  // no bound on, so the arc from the node before stands for the whole chain only when that one
  // contributes (several nodes ranked in one step were never unranked behind their predecessors).
  std::int64_t anchor = None;
  for (std::int64_t c = graph_->getSeenHead0(); c != None && c >= 2; c = earlierFirst(c))
    if (contributes(c)) {
      anchor = c;
      break;
    }
  for (std::int64_t x = first; x != None; x = laterFirst(x)) {
    ZovsDemandI* dx = getNodeDemand(x);
    if (!dx) continue;
    if (!unsafe) {
      std::int64_t w = earlierFirst(x);
      // The node directly before gets the direct distance, while the anchor, with other nodes in
      // between, gets the general one. The test against w avoids a second arc for the same pair.
      if (w != None && w >= 2) propagateArc(w, x, directDistance(w, x));
      if (anchor != None && anchor != w) propagateArc(anchor, x, generalDistance(anchor, x));
    }
    if (directDistances_) {
      raiseStartMin(x, earliestStartInFirstChain(dx, nullptr));
      lowerEndMax(x, latestEndInFirstChain(dx, nullptr));
    }
    // The anchor moves only after the arcs into x are made, or x would become its own anchor. sum
    // gathers the minimal lengths of the new contributing nodes for the backward pass below.
    if (contributes(x)) {
      sum += dx->getInterval()->getLengthMin();
      anchor = x;
    }
    if (!unsafe) {
      // A node ranked before the latest present one leaves the arcs beyond the chain to that node
      // and to those ranked after it.
      if (graph_->node(x)->rank() >= r) arcsToUnrankedAndLastChain(x, false);
      continue;
    }
    bool someContributes = false;
    std::int64_t next = laterFirst(x);
    // Without the triangle inequality, x gets an arc to every later node of the chain; only the
    // next one is a neighbour and takes the direct distance.
    for (std::int64_t y = next; y != None; y = laterFirst(y)) {
      propagateArc(x, y, y == next ? directDistance(x, y) : generalDistance(x, y));
      someContributes = someContributes || contributes(y);
    }
    if (someContributes) {
      if (graph_->getNodeCount() > 0)
        for (std::int64_t u = graph_->getHead(1); u != None && u != graph_->getHead(5);
             u = graph_->node(u)->following())
          propagateArc(x, u, generalDistance(x, u));
    } else {
      arcsToUnrankedAndLastChain(x, true);
    }
  }
  if (latest >= 2) {
    std::int64_t e = getNodeDemand(latest)->getInterval()->getEndMax();
    for (std::int64_t x = first; x != None; x = laterFirst(x)) {
      if (!contributes(x) || !getNodeDemand(x)) continue;
      // x's own length is taken off first, so sum is the work that must still fit between its end
      // and e. With e 40 and lengths 3, 4 and 5, the ends are at most 31, 35 and 40. Transition
      // distances are not counted here.
      sum -= getNodeDemand(x)->getInterval()->getLengthMin();
      lowerEndMax(x, e - sum);
    }
  }
  push();
}

// Mirror of propagateFirstChainSafe: the new part of the last chain is walked from its latest node
// to its earliest, so upper bounds are lowered in the direction they travel.
void ZovsPrecGraphCtI::propagateLastChainSafe(bool unsafe) {
  std::int64_t earliest = graph_->getLastPresentRankedLast();
  std::int64_t r = graph_->node(earliest)->rank();
  std::int64_t first = earlierLast(graph_->getSeenHead5());
  std::int64_t sum = 0;
  // The nearest contributing node after the one visited: a node that does not contribute passes
  // no bound on, so the arc to the node after stands for the whole chain only when that one
  // contributes (several nodes ranked in one step were never unranked ahead of their successors).
  std::int64_t anchor = None;
  for (std::int64_t c = graph_->getSeenHead5(); c != None && c >= 2; c = laterLast(c))
    if (contributes(c)) {
      anchor = c;
      break;
    }
  for (std::int64_t x = first; x != None; x = earlierLast(x)) {
    ZovsDemandI* dx = getNodeDemand(x);
    if (!dx) continue;
    if (!unsafe) {
      std::int64_t w = laterLast(x);
      // w follows x directly and takes the direct distance; the anchor, when it lies further on,
      // takes the general one.
      if (w != None && w >= 2) propagateArc(x, w, directDistance(x, w));
      if (anchor != None && anchor != w) propagateArc(x, anchor, generalDistance(x, anchor));
    }
    if (directDistances_) {
      lowerEndMax(x, latestEndInLastChain(dx, nullptr));
      raiseStartMin(x, earliestStartInLastChain(dx, nullptr));
    }
    if (contributes(x)) {
      sum += dx->getInterval()->getLengthMin();
      anchor = x;
    }
    if (!unsafe) {
      // Nodes later than the earliest present one leave the arcs from unranked nodes and the first
      // chain to that one and to the nodes before it.
      if (graph_->node(x)->rank() >= r) arcsFromUnrankedAndFirstChain(x, false);
      continue;
    }
    bool someContributes = false;
    std::int64_t next = earlierLast(x);
    // Each earlier node of the chain gets its own arc into x, as a path through the nodes between
    // may ask for less distance.
    for (std::int64_t y = next; y != None; y = earlierLast(y)) {
      propagateArc(y, x, y == next ? directDistance(y, x) : generalDistance(y, x));
      someContributes = someContributes || contributes(y);
    }
    if (someContributes) {
      if (graph_->getNodeCount() > 0)
        for (std::int64_t u = graph_->getHead(1); u != None && u != graph_->getHead(5);
             u = graph_->node(u)->following())
          propagateArc(u, x, generalDistance(u, x));
    } else {
      arcsFromUnrankedAndFirstChain(x, true);
    }
  }
  if (earliest >= 2) {
    std::int64_t s = getNodeDemand(earliest)->getInterval()->getStartMin();
    for (std::int64_t x = first; x != None; x = earlierLast(x)) {
      if (!contributes(x) || !getNodeDemand(x)) continue;
      // After the subtraction, sum is the minimal work of the new contributing nodes before x.
      // With s 10 and lengths 5, 4 and 3 from latest to earliest, the starts are at least 17, 13
      // and 10.
      sum -= getNodeDemand(x)->getInterval()->getLengthMin();
      raiseStartMin(x, s + sum);
    }
  }
  push();
}

// ---------------------------------------------------------------------------------------------
// Demon bodies

void ZovsPrecGraphCtI::onRankedNotContributing(std::int64_t node) {
  ZovsDemandI* d = getNodeDemand(node);
  // The callback runs as the change happens: a node leaving is not marked contributing.
  if (!d || contributes(node)) return;
  const ZovsPrecGraphNode* n = graph_->node(node);
  // d is also passed as the excluded demand, so that it does not count as a neighbour even if its
  // interval does not read as absent yet.
  if (n->isRankedFirst())
    propagateFirstChainFrom(d, d);
  else if (n->isRankedLast())
    propagateLastChainFrom(d, d);
}

void ZovsPrecGraphCtI::onNewLightPredecessor(std::int64_t node) {
  ZovsDemandI* d = getNodeDemand(node);
  // A node that does not contribute passes no bound on, so its new predecessor gets nothing from
  // here.
  if (!d || !contributes(node)) return;
  propagateToPredecessors(d->getInterval()->getStartMax(), d);
  push();
}

void ZovsPrecGraphCtI::onNewLightSuccessor(std::int64_t node) {
  ZovsDemandI* d = getNodeDemand(node);
  if (!d || !contributes(node)) return;
  // The earliest end of d is sent on, and the distance to each successor is added on the way.
  propagateToSuccessors(d->getInterval()->getEndMin(), d);
  push();
}

void ZovsPrecGraphCtI::onNextSet(std::int64_t node) {
  if (node < 2 || node == None) return;
  // The value is used as the immediate successor, hence the direct distance. Values below 2 are
  // the start and end node, which have no interval to bound.
  std::int64_t y = graph_->node(node)->next.getValue();
  if (y >= 2) propagateArc(node, y, directDistance(node, y));
}

void ZovsPrecGraphCtI::onPrevSet(std::int64_t node) {
  if (node < 2 || node == None) return;
  std::int64_t y = graph_->node(node)->prev.getValue();
  if (y >= 2) propagateArc(y, node, directDistance(y, node));
}

void ZovsPrecGraphCtI::onNewSuccessors(std::int64_t x) {
  if (x == None || !graph_->isFull()) return;
  const ZovsPrecGraphRow* row = graph_->row(x);
  // The walk runs from the list head to the snapshot node and so covers only the successors added
  // ahead of it.
  std::int64_t seen = row->snapshot(ZovsPrecGraphRow::SnapExplicitSucc);
  bool unsafe = triangleUnsafe_ != 0;
  auto eachRelated = [&](std::int64_t node, bool successors, auto f) {
    const ZovsPrecGraphRow* r = graph_->row(node);
    int lists[2] = {successors ? ZovsPrecGraphRow::ExplicitSuccessors : ZovsPrecGraphRow::ExplicitPredecessors,
                    successors ? ZovsPrecGraphRow::ImpliedSuccessors : ZovsPrecGraphRow::ImpliedPredecessors};
    for (int list : lists)
      for (std::int64_t c = r->head(list); c != RowEnd; c = r->nextInList(c))
        if (c >= 2) f(c);
  };
  for (std::int64_t y = row->head(ZovsPrecGraphRow::ExplicitSuccessors); y != RowEnd && y != seen;
       y = row->nextInList(y)) {
    if (y < 2) continue;
    propagateArc(x, y, generalDistance(x, y));
    // Under the triangle inequality the arc from x to y is enough, because further nodes are
    // reached step by step.
    if (!unsafe) continue;
    eachRelated(y, true, [&](std::int64_t s) { propagateArc(x, s, generalDistance(x, s)); });
    // A new arc also links what lies before x with what lies after y, and each such pair needs its
    // own distance. With 2 predecessors and 3 successors, one new y gives 1 + 3 + 2 + 6 = 12 arcs.
    eachRelated(x, false, [&](std::int64_t p) {
      propagateArc(p, y, generalDistance(p, y));
      eachRelated(y, true, [&](std::int64_t s) { propagateArc(p, s, generalDistance(p, s)); });
    });
  }
  push();
}
