/*
 * Keeps the demands of a unary resource from overlapping, by comparing one demand with the others
 * and tightening intervals when one order of a pair has become impossible. post and the event
 * methods lead to propagateDemand, which copies the demand's bounds into snapshot_ and picks its
 * partners: the resource's list without a precedence graph, the unordered nodes of a light graph,
 * or the unranked nodes of a full one. propagatePair handles each pair; a light graph gets the
 * precedence at once, while a full one gets events that wait in buffer_ until flushBuffer.
 */
#include "zovp/sched/disjunctive.h"

#include "kiv/scheduling/sched_exceptions.h"
#include "occupation.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/transition_time.h"

namespace {

constexpr const char* kDisjunctiveFile = "../../../src/zovsdisji";

}  // namespace

// ---------------------------------------------------------------------------------------------
// What the constraints read of demands and graphs

void ZovsDisjRaiseS(const ZovsDemandI* d, std::int64_t v) {
  ZovsIntervalVarI* x = d->getInterval();
  if (x->isAbsent()) return;
  // A demand that does not begin at its interval's start begins at the interval's end, so the same
  // lower bound is then put on the end.
  if (ZovsDisjAtStart(d)) {
    if (v > x->getStartMin()) x->setStartMin(v, 4, ZovsDisjunctiveCause);
  } else if (v > x->getEndMin()) {
    x->setEndMin(v, 6, ZovsDisjunctiveCause);
  }
}

// Null stands for both a missing constraint and one without a graph; propagateDemand then falls
// back to comparing all pairs.
ZovsPrecGraphCtI* ZovsDisjGraphConstraint(const ZovsResourceI* r) {
  auto* c = static_cast<ZovsPrecGraphCtI*>(r->getConstraint(ZovsResourceI::PrecGraphSlot));
  return c && c->getGraph() ? c : nullptr;
}

// Only y is tested for absence here, so a caller must have dealt with an absent x itself.
bool ZovsDisjUnordered(const ZovsPrecGraphI* g, std::int64_t x, std::int64_t y) {
  if (x == y || g->node(y)->isAbsent()) return false;
  if (g->isKnownBefore(x, y) || g->isKnownBefore(y, x)) return false;
  // The light form keeps the arcs in the nodes' successor lists.
  return g->isFull() || !(g->node(x)->successors.contains(y) || g->node(y)->successors.contains(x));
}

bool ZovsDisjNothingToOrder(const ZovsPrecGraphI* g, std::int64_t node) {
  const ZovsPrecGraphNode* n = g->node(node);
  if (g->isFull()) return n->isRanked() || n->isAbsent();
  if (n->isAbsent()) return true;
  // Demand nodes are numbered from 2: with three of them the loop visits 2, 3 and 4.
  std::int64_t last = g->getNodeCount() + 2;
  for (std::int64_t y = 2; y < last; ++y)
    if (ZovsDisjUnordered(g, node, y)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The plain constraint

ZovsDisjunctiveCtI::ZovsDisjunctiveCtI(ZovsResourceI* resource)
    : ZovsResourceGlobalConstraintI(resource),
      transition_(static_cast<ZovsTransitionTimeI*>(resource->getAnySuccessorTransition())) {
  // With these wide starting bounds the snapshot excludes no order until propagateDemand fills it.
  snapshot_.sMax = ZovsHorizon;
  snapshot_.eMin = -ZovsHorizon;
}

ZovsDisjunctiveCtI::~ZovsDisjunctiveCtI() = default;

ZovsPrecGraphCtI* ZovsDisjunctiveCtI::graphConstraint() const { return ZovsDisjGraphConstraint(resource_); }

void ZovsDisjunctiveCtI::post() {
  const ZovRevPtrStack& demands = resource_->getIntervalContributions();
  for (std::int64_t i = 0; i < demands.size(); ++i) propagateDemand(static_cast<ZovsDemandI*>(demands[i]));
}

// An absent demand takes no room, so a presence decided the other way needs no work.
void ZovsDisjunctiveCtI::onDemandPresenceFixed(ZovsDemandI* d) {
  if (d->getInterval()->isPresent()) propagateDemand(d);
}

void ZovsDisjunctiveCtI::onDemandChanged(ZovsDemandI* d) {
  if (!d->getInterval()->isAbsent()) propagateDemand(d);
}

void ZovsDisjunctiveCtI::propagateDemand(ZovsDemandI* d) {
  if (!(resource_->getFlags() & ZovsResourceI::Unary))
    throw KivNotYetImplementedException("Not yet implemented", kDisjunctiveFile, "ZovsDisjunctiveCtI::propagateDemand",
                                        144);
  ZovsIntervalVarI* x = d->getInterval();
  // The snapshot stays as it is for the whole walk, even if a pair tightens this demand. Bounds
  // only get tighter within a branch, so the older values remain valid, just weaker.
  snapshot_.interval = x;
  snapshot_.atStart = ZovsDisjAtStart(d);
  snapshot_.pulse = d->isPulse();
  snapshot_.sMax = ZovsDisjSMax(d);
  snapshot_.eMin = ZovsDisjEMin(d);
  snapshot_.present = x->isPresent();
  ZovsPrecGraphCtI* pg = graphConstraint();
  if (!pg) {
    const ZovRevPtrStack& demands = resource_->getIntervalContributions();
    for (std::int64_t k = 0; k < demands.size(); ++k) {
      auto* o = static_cast<ZovsDemandI*>(demands[k]);
      if (o != d) propagatePair(d, o, false, false);
    }
    return;
  }
  ZovsPrecGraphI* g = pg->getGraph();
  std::int64_t node = d->getNodeIndex();
  // A node number below 2 is not a demand node, so such a demand has nothing to compare in the
  // graph.
  if (node < 2 || ZovsDisjNothingToOrder(g, node)) return;
  std::int64_t last = g->getNodeCount() + 2;
  // The light form takes each precedence inside the loop, so the order is tested again for each y.
  if (!g->isFull()) {
    for (std::int64_t y = 2; y < last; ++y) {
      if (!ZovsDisjUnordered(g, node, y)) continue;
      ZovsDemandI* o = pg->getNodeDemand(y);
      if (o && o != d) propagatePair(d, o, true, true);
    }
    return;
  }
  // Events for the full form are collected during the walk and sent after it, so they do not
  // interfere with the list being walked.
  resetBuffer();
  ZovsDisjForEachUnranked(g, [&](std::int64_t y) {
    ZovsDemandI* o = pg->getNodeDemand(y);
    if (o && o != d) propagatePair(d, o, true, false);
  });
  flushBuffer();
}

// a is the latest end o may have and still precede d, and b the same for d before o. Say d starts
// by 10 and ends at 8 or later, o starts by 20 and ends at 12 or later, dToO is 2 and oToD is 1.
// Then a is 9 and b is 18; 12 exceeds 9, so d must come first. The start of o rises to 10, and the
// end of d drops to 18 if o is present.
void ZovsDisjunctiveCtI::propagatePair(ZovsDemandI* d, ZovsDemandI* o, bool record, bool post) {
  std::int64_t dToO = 0;
  std::int64_t oToD = 0;
  if (transition_) transition_->getDistances(d, o, dToO, oToD);
  std::int64_t a = snapshot_.sMax - oToD;
  std::int64_t b = ZovsDisjSMax(o) - dToO;
  bool oNotBeforeD = ZovsDisjEMin(o) > a;
  bool dNotBeforeO = snapshot_.eMin > b;
  if (!oNotBeforeD && !dNotBeforeO) return;
  ZovsIntervalVarI* xd = snapshot_.interval;
  ZovsIntervalVarI* xo = o->getInterval();
  ZovsPrecGraphCtI* pg = record || post ? graphConstraint() : nullptr;
  if (oNotBeforeD) {
    // An optional demand must not push the other one: each bound is changed only when the demand
    // that causes it is known to be present.
    if (snapshot_.present) ZovsDisjRaiseS(o, snapshot_.eMin + dToO);
    if (xo->isPresent() && !xd->isAbsent() && b < xd->getEndMax()) xd->setEndMax(b, 7, ZovsDisjunctiveCause);
    if (post) {
      pg->addPrecedence(d, o);
    } else if (record) {
      // d is the same for the whole walk, so one pointer records it however many partners give the
      // reason; the partners themselves need a list.
      if (xo->isPresent()) buffer_.pendingNotLast = d;
      if (snapshot_.present && pg->getGraph()->node(o->getNodeIndex())->canBeFirst())
        buffer_.notFirst[buffer_.notFirstCount++] = o;
    }
  }
  // This is not an else: when neither order fits, both parts run and their bounds work against
  // each other, which can rule out an optional demand.
  if (dNotBeforeO) {
    if (xo->isPresent() && !xd->isAbsent()) {
      std::int64_t v = ZovsDisjEMin(o) + oToD;
      if (snapshot_.atStart ? v > xd->getStartMin() : v > xd->getEndMin()) ZovsDisjRaiseS(d, v);
    }
    if (snapshot_.present && !xo->isAbsent() && a < xo->getEndMax()) xo->setEndMax(a, 7, ZovsDisjunctiveCause);
    if (post) {
      pg->addPrecedence(o, d);
    } else if (record) {
      if (xo->isPresent()) buffer_.pendingNotFirst = d;
      if (snapshot_.present && pg->getGraph()->node(o->getNodeIndex())->canBeLast())
        buffer_.notLast[buffer_.notLastCount++] = o;
    }
  }
}

void ZovsDisjunctiveCtI::resetBuffer() {
  std::int64_t n = resource_->getIntervalDemandCount();
  if (buffer_.capacity < n) growBuffer(n);
  buffer_.notFirstCount = 0;
  buffer_.notLastCount = 0;
  buffer_.pendingNotFirst = nullptr;
  buffer_.pendingNotLast = nullptr;
}

void ZovsDisjunctiveCtI::growBuffer(std::int64_t n) {
  ZovManagerI* m = resource_->getManager();
  // The capacity and both pointers are saved before they change, so backtracking returns to the
  // earlier block together with its size.
  m->saveValue(&buffer_.capacity);
  m->saveValue(&buffer_.notFirst);
  m->saveValue(&buffer_.notLast);
  std::int64_t c = buffer_.capacity;
  if (c == 0) {
    c = n;
  } else {
    while (c < n) c *= 2;
  }
  // One block serves both lists. A capacity of 4 with 9 demands doubles to 16, so 32 pointers are
  // taken and notLast begins at position 16. Old entries are not copied because resetBuffer clears
  // the counts next.
  auto* block = static_cast<ZovsDemandI**>(m->alloc(static_cast<std::uint64_t>(2 * c) * sizeof(ZovsDemandI*)));
  buffer_.capacity = c;
  buffer_.notFirst = block;
  buffer_.notLast = block + c;
}

void ZovsDisjunctiveCtI::flushBuffer() {
  ZovsPrecGraphCtI* pg = graphConstraint();
  ZovsPrecGraphI* g = pg->getGraph();
  if (!g->isFull()) return;
  std::int64_t firstAnchor = g->getHead(0);
  std::int64_t lastAnchor = g->getHead(5);
  auto notFirst = [&](ZovsDemandI* d) {
    if (g->node(d->getNodeIndex())->canBeFirst()) g->notifyEvent(4, d->getNodeIndex(), firstAnchor);
  };
  auto notLast = [&](ZovsDemandI* d) {
    if (g->node(d->getNodeIndex())->canBeLast()) g->notifyEvent(5, d->getNodeIndex(), lastAnchor);
  };
  // Each demand is tested again just before its event, since an earlier event may already have
  // settled its position.
  if (buffer_.pendingNotFirst) notFirst(buffer_.pendingNotFirst);
  if (buffer_.pendingNotLast) notLast(buffer_.pendingNotLast);
  for (std::int64_t k = 0; k < buffer_.notFirstCount; ++k) notFirst(buffer_.notFirst[k]);
  for (std::int64_t k = 0; k < buffer_.notLastCount; ++k) notLast(buffer_.notLast[k]);
}

// ---------------------------------------------------------------------------------------------
// Entry points

ZovsResourceGlobalConstraintI* ZovsBuildDisjunctiveCt(ZovsResourceI* resource, ZovsResourceGlobalConstraintI* existing,
                                                      bool) {
  // An existing constraint is handed back, so a repeated request does not create a second one.
  if (existing) return existing;
  return resource->getManager()->make<ZovsDisjunctiveCtI>(resource);
}

ZovsResourceGlobalConstraintI* ZovsBuildIncrementalDisjunctiveCt(ZovsResourceI* resource,
                                                                 ZovsResourceGlobalConstraintI* existing, bool) {
  if (existing) return existing;
  return resource->getManager()->make<ZovsIncrementalDisjunctiveCtI>(resource);
}

// use must come first, as the slot is read right after it; the result is null if the slot holds no
// constraint of this type.
ZovsDisjunctiveCtI* ZovsPostDisjunctiveCt(ZovsResourceI* resource) {
  resource->use(0x40);
  return dynamic_cast<ZovsDisjunctiveCtI*>(resource->getConstraint(ZovsResourceI::DisjunctiveSlot));
}

ZovsIncrementalDisjunctiveCtI* ZovsPostIncrementalDisjunctiveCt(ZovsResourceI* resource) {
  resource->use(0x200);
  return dynamic_cast<ZovsIncrementalDisjunctiveCtI*>(
      resource->getConstraint(ZovsResourceI::IncrementalDisjunctiveSlot));
}
