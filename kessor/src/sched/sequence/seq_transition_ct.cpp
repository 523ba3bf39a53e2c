#include "zovp/sched/seq_transition_ct.h"

#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/rev_bit_set.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"
#include "zovp/sched/transition_time.h"

namespace {

constexpr std::int64_t kSeqTransitionNone = ZovsPrecGraphI::NoNode;

// Pushes the transition constraint when the possible ends of the unranked nodes change.
class ZovsTransitionPushDemonI final : public ZovKSRDemonI {
public:
  ZovsTransitionPushDemonI(ZovManagerI* m, ZovsPrecGraphTransitionCtI* c, const char* text)
      : ZovKSRDemonI(m), constraint_(c), text_(text) {}
  void propagate() override { constraint_->push(); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : text_); }

private:
  ZovsPrecGraphTransitionCtI* constraint_;
  const char* text_;
};

// Reacts to a change of an interval's size range alone: the size of an interval with an intensity
// is a range of its own, whose changes are no changes of the interval's window.
class ZovsTransitionSizeDemonI final : public ZovKSRDemonI {
public:
  ZovsTransitionSizeDemonI(ZovManagerI* m, ZovsPrecGraphTransitionCtI* c, ZovsDemandI* d)
      : ZovKSRDemonI(m), constraint_(c), demand_(d) {}
  void propagate() override { constraint_->boundsChanged(demand_); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovsTransitionSizeDemon"); }

private:
  ZovsPrecGraphTransitionCtI* constraint_;
  ZovsDemandI* demand_;
};

// The demons of the rank lists: the reaction to the ranked-first (ranked-last) chain's growth.
template <bool Last>
class ZovsTransitionRankDemonI final : public ZovKSRDemonI {
public:
  ZovsTransitionRankDemonI(ZovManagerI* m, ZovsPrecGraphTransitionCtI* c) : ZovKSRDemonI(m), constraint_(c) {}
  void propagate() override {
    if (Last)
      constraint_->onRankedLast();
    else
      constraint_->onRankedFirst();
  }
  void display(std::ostream& os) const override {
    os << (getName() ? getName() : Last ? "ZovsRankLastTransitionDemon" : "ZovsRankFirstTransitionDemon");
  }

private:
  ZovsPrecGraphTransitionCtI* constraint_;
};
using ZovsRankFirstTransitionDemonI = ZovsTransitionRankDemonI<false>;
using ZovsRankLastTransitionDemonI = ZovsTransitionRankDemonI<true>;

// The graph demons of a node's status: a node that became present (contributes) or absent (does
// not contribute). Both run from the graph's queued node events, when the graph is in step.
template <bool Absent>
class ZovsTransitionNodeDemonI final : public ZovsPrecGraphDemonI {
public:
  ZovsTransitionNodeDemonI(ZovManagerI* m, ZovsPrecGraphTransitionCtI* c) : ZovsPrecGraphDemonI(m), constraint_(c) {}
  void propagate() override {
    std::int64_t x = getEventNode();
    if (x < 2) return;
    if (Absent)
      constraint_->onNodeAbsent(x);
    else
      constraint_->onNodePresent(x);
  }
  void display(std::ostream& os) const override {
    os << (getName() ? getName() : Absent ? "ZovsTransitionNotContribCallBack" : "ZovsTransitionContribDemon");
  }

private:
  ZovsPrecGraphTransitionCtI* constraint_;
};
using ZovsTransitionContribDemonI = ZovsTransitionNodeDemonI<false>;
using ZovsTransitionNotContribCallBackI = ZovsTransitionNodeDemonI<true>;

// The smallest transition distance out of (into) the demand's type, 0 without distances.
std::int64_t seqTransitionMinDistance(const ZovsDemandI* d, bool into) {
  const auto* t = static_cast<const ZovsTransitionTimeI*>(d->getResource()->getAnySuccessorTransition());
  if (!t) return 0;
  return into ? t->getMinIn(d) : t->getMinOut(d);
}

ZovsDemandTransitionData* dataOf(const ZovsDemandI* d) {
  return d ? static_cast<ZovsDemandTransitionData*>(d->getTransitionData()) : nullptr;
}

}  // namespace

ZovsPrecGraphTransitionCtI::ZovsPrecGraphTransitionCtI(ZovsResourceI* resource)
    : ZovsResourcePushedGlobalConstraintI(resource, 5) {
  setSwitchable();
}

ZovsResourceGlobalConstraintI* ZovsBuildTransitionCt(ZovsResourceI* resource, ZovsResourceGlobalConstraintI* existing,
                                                     bool) {
  if (existing) return existing;
  return resource->getManager()->make<ZovsPrecGraphTransitionCtI>(resource);
}

ZovsPrecGraphCtI* ZovsPrecGraphTransitionCtI::graphCt() const { return ZovsPrecGraphCtOf(resource_); }

void ZovsPrecGraphTransitionCtI::post() {
  options_ = resource_->getFlags() & AllOptions;
  auto* sequence = static_cast<ZovsSequenceI*>(resource_->getSequence());
  if (!options_ || !sequence) {
    switchOff(true);
    return;
  }
  ZovManagerI* m = resource_->getManager();
  int level = sequence->getExpressionInferenceLevel();
  medium_ = level >= 2 ? 1 : 0;
  extended_ = level >= 3 ? 1 : 0;
  minType_ = sequence->getMinType();
  maxType_ = sequence->getMaxType();
  for (int side = 0; side < 2; ++side) {
    if (!(options_ & (side ? PrevTypes : NextTypes))) continue;
    typeRange_[side][0] = minType_ - 1;
    typeRange_[side][1] = maxType_;
    if (medium_) possibleTypes_[side] = m->make<ZovRevBitSet>(m, minType_ - 1, maxType_, true);
  }
  std::int64_t n = sequence->getCount() + 4;
  capacity_ = n;
  auto words = [&](std::int64_t k) {
    auto* p = static_cast<std::int64_t*>(m->alloc(static_cast<std::uint64_t>(k) * sizeof(std::int64_t)));
    for (std::int64_t i = 0; i < k; ++i) p[i] = 0;
    return p;
  };
  firsts_ = words(n);
  unranked_ = words(n);
  lasts_ = words(n);
  types_ = words(n);
  candidates_ = words(n);
  sorted_ = words(n);
  boundary_ = words(n);
  values_ = words(n + 2);
  counts_ = words(4 * (n + 2));
  bool sizes = false;
  for (std::int64_t i = 0; i < sequence->getCount(); ++i)
    if (ZovsDemandTransitionData* data = dataOf(sequence->getNode(sequence->getInterval(i)))) {
      data->attachDemons(this);
      for (std::int32_t kind : {2, 6}) sizes = sizes || data->findBound(kind);
    }
  // A size of next (previous) reads the neighbours' sizes.
  if (sizes)
    for (std::int64_t i = 0; i < sequence->getCount(); ++i)
      if (ZovsIntervalVarI* x = sequence->getInterval(i); x->getSizeRange())
        x->whenSize(m->make<ZovsTransitionSizeDemonI>(m, this, sequence->getNode(x)));
  auto* record = static_cast<ZovsPrecGraphGlobalDemon*>(resource_->getPrecGraphDemons());
  record->enqueueFirst(m, m->make<ZovsRankFirstTransitionDemonI>(m, this));
  record->enqueueSecond(m, m->make<ZovsRankLastTransitionDemonI>(m, this));
  record->addUnrankedDemon(m, m->make<ZovsTransitionPushDemonI>(m, this, "ZovsTransitionUnrankedDemon"));
  record->addDemon(m, m->make<ZovsTransitionContribDemonI>(m, this));
  // The absent reaction runs from the node's queued status event: the graph's own presence
  // call-backs run before the node's chain is updated.
  record->addDemon(m, m->make<ZovsTransitionNotContribCallBackI>(m, this));
  push();
}

bool ZovsPrecGraphTransitionCtI::ready() const {
  if (isOff()) return false;
  ZovsPrecGraphCtI* ct = graphCt();
  const ZovsPrecGraphI* g = ct ? ct->getGraph() : nullptr;
  return g && g->isClosed() && resource_->getContributionDemandSet()->isClosed();
}

ZovsDemandI* ZovsPrecGraphTransitionCtI::demandOf(std::int64_t x) const { return graphCt()->getNodeDemand(x); }

bool ZovsPrecGraphTransitionCtI::isAbsentNode(std::int64_t x) const {
  ZovsDemandI* d = demandOf(x);
  return graphCt()->getGraph()->node(x)->isAbsent() || !d || d->getInterval()->isAbsent();
}

bool ZovsPrecGraphTransitionCtI::isPresentNode(std::int64_t x) const {
  ZovsDemandI* d = demandOf(x);
  return d && d->getInterval()->isPresent();
}

void ZovsPrecGraphTransitionCtI::onDemandPresenceFixed(ZovsDemandI* d) {
  if (isOff()) return;
  if (ZovsDemandTransitionData* data = dataOf(d)) {
    if (d->getInterval()->isAbsent())
      data->setAbsent();
    else
      data->setPresent();
  }
  push();
}

// ---------------------------------------------------------------------------------------------
// The order

void ZovsPrecGraphTransitionCtI::readOrder() {
  const ZovsPrecGraphI* g = graphCt()->getGraph();
  firstCount_ = unrankedCount_ = lastCount_ = 0;
  std::int64_t n = g->getNodeCount();
  for (std::int64_t x = 2; x < n + 2 && x - 2 < capacity_; ++x) {
    if (isAbsentNode(x)) continue;
    const ZovsPrecGraphNode* node = g->node(x);
    if (node->isRankedFirst())
      firsts_[firstCount_++] = x;
    else if (node->isRankedLast())
      lasts_[lastCount_++] = x;
    else
      unranked_[unrankedCount_++] = x;
  }
  // The ranked-first chain from the source, the ranked-last chain towards the sink.
  std::sort(firsts_, firsts_ + firstCount_,
            [g](std::int64_t a, std::int64_t b) { return g->node(a)->rank() < g->node(b)->rank(); });
  std::sort(lasts_, lasts_ + lastCount_,
            [g](std::int64_t a, std::int64_t b) { return g->node(a)->rank() > g->node(b)->rank(); });
}

void ZovsPrecGraphTransitionCtI::addCandidate(std::int64_t x) {
  candidates_[candidateCount_++] = x;
  ZovsDemandI* d = demandOf(x);
  types_[typeCount_++] = d->getType();
  hull_.add(d->getInterval(), d);
}

void ZovsPrecGraphTransitionCtI::clearScratch() {
  candidateCount_ = typeCount_ = 0;
  none_ = false;
  hull_.clear();
}

// The nodes that can come directly after (before) x: along x's chain up to the first present
// node, then the unranked nodes, then the other chain up to its first present node, and the sink
// (source) when every node on the way may be absent.
void ZovsPrecGraphTransitionCtI::collect(std::int64_t x, bool previous) {
  const ZovsPrecGraphI* g = graphCt()->getGraph();
  clearScratch();
  const ZovsPrecGraphNode* node = g->node(x);
  // Seen from the previous side, the chains exchange their roles.
  std::int64_t* own = previous ? lasts_ : firsts_;
  std::int64_t ownCount = previous ? lastCount_ : firstCount_;
  std::int64_t* other = previous ? firsts_ : lasts_;
  std::int64_t otherCount = previous ? firstCount_ : lastCount_;
  bool inOwn = previous ? node->isRankedLast() : node->isRankedFirst();
  bool inOther = previous ? node->isRankedFirst() : node->isRankedLast();
  // Walks a chain in the direction away from x's side: own chain towards the unranked nodes, the
  // other chain from the unranked nodes towards its end. Own chain: from the source side to the
  // unranked nodes is increasing index; the other from the unranked nodes is increasing index.
  auto walkOwn = [&](std::int64_t from) {
    // own[] is ordered from the source (sink) towards the unranked nodes.
    for (std::int64_t i = from; i < ownCount; ++i) {
      addCandidate(own[i]);
      if (isPresentNode(own[i])) return true;
    }
    return false;
  };
  auto walkOther = [&](std::int64_t from) {
    // other[] is ordered from the source to the unranked nodes (previous side: reversed use).
    if (!previous) {
      for (std::int64_t i = from; i < otherCount; ++i) {
        addCandidate(other[i]);
        if (isPresentNode(other[i])) return true;
      }
    } else {
      for (std::int64_t i = otherCount - 1 - from; i >= 0; --i) {
        addCandidate(other[i]);
        if (isPresentNode(other[i])) return true;
      }
    }
    return false;
  };
  auto indexIn = [](const std::int64_t* list, std::int64_t count, std::int64_t y) {
    for (std::int64_t i = 0; i < count; ++i)
      if (list[i] == y) return i;
    return count;
  };
  if (inOther) {
    // x is on the chain of the far end: its neighbours follow it on that chain.
    std::int64_t i = indexIn(other, otherCount, x);
    std::int64_t from = previous ? otherCount - i : i + 1;
    if (!walkOther(from)) none_ = true;
    return;
  }
  if (inOwn) {
    // The own chain is ordered so that a larger index is further from the source (sink), except
    // that lasts_ is ordered from the unranked nodes to the sink: walk it backwards.
    if (!previous) {
      std::int64_t i = indexIn(own, ownCount, x);
      if (walkOwn(i + 1)) return;
    } else {
      std::int64_t i = indexIn(own, ownCount, x);
      for (std::int64_t k = i - 1; k >= 0; --k) {
        addCandidate(own[k]);
        if (isPresentNode(own[k])) return;
      }
    }
    bool present = false;
    // The unranked candidates' hull apart from the chain's, so that their time bound applies to them
    // alone.
    const ZovsNeighbourHull chainPart = hull_;
    hull_.clear();
    for (std::int64_t k = 0; k < unrankedCount_; ++k) {
      std::int64_t y = unranked_[k];
      const ZovsPrecGraphNode* n = g->node(y);
      if (previous ? !n->canBeLast() : !n->canBeFirst()) continue;
      addCandidate(y);
      present = present || isPresentNode(y);
    }
    if (present) boundUnrankedNeighbour(previous);
    hull_.merge(chainPart);
    if (present) return;
    if (!walkOther(0)) none_ = true;
    return;
  }
  for (std::int64_t k = 0; k < unrankedCount_; ++k)
    if (unranked_[k] != x) addCandidate(unranked_[k]);
  // An unranked node that cannot be last (first) has an unranked neighbour.
  if (previous ? !node->canBeFirst() : !node->canBeLast()) return;
  if (!walkOther(0)) none_ = true;
}

// With a present unranked node, the neighbour of the ranked-first chain's end is an unranked node
// that comes before every present one: with L(y) the length minimum of y and the smallest distance
// out of its type, it starts at the latest at max(start max + L) - sum of L over the present
// nodes (the same over those that can be first), and at the smallest start max of those that can
// be first. The mirror: the previous of the ranked-last chain's head ends at the earliest at
// min(end min - L) + sum of L (L with the distance into the type), and at the largest end min.
void ZovsPrecGraphTransitionCtI::boundUnrankedNeighbour(bool previous) {
  if (!(options_ & (previous ? PrevBounds : NextBounds)) || graphCt()->isGraphOnly()) return;
  const ZovsPrecGraphI* g = graphCt()->getGraph();
  std::int64_t sumAll = 0, sumEdge = 0;
  std::int64_t farAll = previous ? ZovsIntMax : -ZovsIntMax, farEdge = farAll;
  std::int64_t nearEdge = previous ? -ZovsIntMax : ZovsIntMax;
  bool anyEdge = false;
  for (std::int64_t k = 0; k < unrankedCount_; ++k) {
    std::int64_t y = unranked_[k];
    if (!isPresentNode(y)) continue;
    ZovsDemandI* d = demandOf(y);
    const ZovsIntervalVarI* itv = d->getInterval();
    std::int64_t l = itv->getLengthMin() + seqTransitionMinDistance(d, previous);
    const ZovsPrecGraphNode* n = g->node(y);
    bool edge = previous ? n->canBeLast() : n->canBeFirst();
    sumAll += l;
    if (previous)
      farAll = std::min(farAll, itv->getEndMin() - l);
    else
      farAll = std::max(farAll, itv->getStartMax() + l);
    if (!edge) continue;
    anyEdge = true;
    sumEdge += l;
    if (previous) {
      farEdge = std::min(farEdge, itv->getEndMin() - l);
      nearEdge = std::max(nearEdge, itv->getEndMin());
    } else {
      farEdge = std::max(farEdge, itv->getStartMax() + l);
      nearEdge = std::min(nearEdge, itv->getStartMax());
    }
  }
  if (previous) {
    std::int64_t v = farAll + sumAll;
    if (anyEdge) v = std::max({v, farEdge + sumEdge, nearEdge});
    hull_.raiseEndMin(v);
  } else {
    std::int64_t v = farAll - sumAll;
    if (anyEdge) v = std::min({v, farEdge - sumEdge, nearEdge});
    hull_.lowerStartMax(v);
  }
}

// Restricts x's type variable and bounds of the side to what S and H allow. With prune, every type
// S does not support goes; without, the type range narrows to S's. A member x is one of S's nodes
// itself: the hull is read without it.
void ZovsPrecGraphTransitionCtI::applySupports(std::int64_t x, bool previous, bool prune, bool member) {
  ZovsDemandI* d = demandOf(x);
  ZovsDemandTransitionData* data = dataOf(d);
  if (!data) return;
  ZovsIntervalVarI* itv = d->getInterval();
  if (itv->isAbsent()) {
    data->setAbsent();
    return;
  }
  // Nothing can be the neighbour and the interval cannot be at the end: it cannot be present.
  if (candidateCount_ - (member ? 1 : 0) <= 0 && !none_) {
    itv->setPresence(false, 10, ZovsTransitionDataOrigin);
    return;
  }
  const bool types = (options_ & (previous ? PrevTypes : NextTypes)) != 0;
  const bool bounds = (options_ & (previous ? PrevBounds : NextBounds)) != 0;
  ZovKSRIntVarI* tv = data->getTypeVar(previous);
  if (types && tv) {
    // S's values, ascending: the none marker below the types.
    std::int64_t n = 0;
    const std::int64_t absent = data->getAbsentType();
    if (prune && tv->isInDomain(absent)) values_[n++] = absent;
    const std::int64_t first = n;
    if (none_) values_[n++] = data->getEdgeType();
    const std::int64_t from = n;
    for (std::int64_t i = 0; i < typeCount_; ++i) values_[n++] = types_[i];
    std::sort(values_ + from, values_ + n);
    n = std::unique(values_ + from, values_ + n) - values_;
    if (n - first == 1)
      data->setType(previous, values_[first], prune);
    else if (prune)
      tv->setDomain(values_, n);
    else
      data->restrictTypes(previous, values_[first], values_[n - 1]);
  }
  if (bounds && data->hasBounds() && data->getBounds(previous).size() > 0) {
    if (candidateCount_ - (member ? 1 : 0) <= 0) {
      const ZovRevPtrStack& list = data->getBounds(previous);
      for (std::int64_t i = 0; i < list.size(); ++i)
        static_cast<ZovsTransitionBoundI*>(list[i])->getValue()->setAbsent();
    } else {
      data->propagateBounds(previous, hull_, graphCt()->isGraphOnly());
    }
    if (!none_) data->setHasNeighbour(previous);
  }
}

// A present ranked x tells its bounds of the side about the intervals that can follow (precede) it:
// its neighbour on its chain, when present, is its next (previous) and takes the bounds' ranges;
// every other candidate comes after (before) that neighbour in time, so that a start or end of
// next (previous) bounds it on one side. Times follow the order only when the graph is not order-
// only.
void ZovsPrecGraphTransitionCtI::linkBounds(std::int64_t x, bool previous) {
  if (!(options_ & (previous ? PrevBounds : NextBounds)) || graphCt()->isGraphOnly()) return;
  ZovsDemandI* d = demandOf(x);
  ZovsDemandTransitionData* data = dataOf(d);
  const ZovsPrecGraphNode* node = graphCt()->getGraph()->node(x);
  if (!data || !data->hasBounds() || !node->isRanked() || !d->getInterval()->isPresent() || candidateCount_ == 0)
    return;
  const std::int64_t* chain = node->isRankedFirst() ? firsts_ : lasts_;
  std::int64_t count = node->isRankedFirst() ? firstCount_ : lastCount_;
  std::int64_t i = 0;
  while (i < count && chain[i] != x) ++i;
  std::int64_t j = previous ? i - 1 : i + 1;
  std::int64_t neighbour = i < count && j >= 0 && j < count ? chain[j] : kSeqTransitionNone;
  for (std::int64_t k = 0; k < candidateCount_; ++k) {
    std::int64_t c = candidates_[k];
    ZovsIntervalVarI* n = demandOf(c)->getInterval();
    if (k == 0 && c == neighbour && n->isPresent())
      data->restrictNeighbour(previous, n);
    else
      data->restrictNeighbourOneSide(previous, n);
  }
}

// A ranked x whose neighbour on its chain it cannot accept: x absent when that neighbour is
// present, else the neighbour absent when x is present. A neighbour x accepts is present when x is
// and the node after it, present, is one x cannot accept.
void ZovsPrecGraphTransitionCtI::pruneChainNeighbour(std::int64_t x, bool previous) {
  const ZovsPrecGraphNode* node = graphCt()->getGraph()->node(x);
  if (!node->isRanked()) return;
  std::int64_t* chain = node->isRankedFirst() ? firsts_ : lasts_;
  std::int64_t count = node->isRankedFirst() ? firstCount_ : lastCount_;
  std::int64_t i = 0;
  while (i < count && chain[i] != x) ++i;
  if (i == count) return;
  // Both chains are ordered from the source side to the sink side.
  std::int64_t j = previous ? i - 1 : i + 1;
  if (j < 0 || j >= count) {
    pruneAtChainEnd(x, previous);
    return;
  }
  ZovsDemandI* d = demandOf(x);
  ZovsDemandI* c = demandOf(chain[j]);
  ZovsDemandTransitionData* data = dataOf(d);
  if (!data) return;
  if (data->accepts(previous, c, true)) {
    // On the chain that grows towards the unranked nodes from x's side: an optional neighbour
    // followed by a present node that x cannot accept must be present.
    bool grows = previous ? node->isRankedLast() : node->isRankedFirst();
    std::int64_t k = previous ? j - 1 : j + 1;
    if (grows && k >= 0 && k < count && d->getInterval()->isPresent() && !c->getInterval()->isStatusFixed()) {
      ZovsDemandI* after = demandOf(chain[k]);
      if (after->getInterval()->isPresent() && !data->accepts(previous, after, true))
        c->getInterval()->setPresence(true, 10, ZovsTransitionDataOrigin);
    }
    return;
  }
  if (c->getInterval()->isPresent())
    d->getInterval()->setPresence(false, 10, ZovsTransitionDataOrigin);
  else if (d->getInterval()->isPresent())
    c->getInterval()->setPresence(false, 10, ZovsTransitionDataOrigin);
}

// x present at the end of the ranked-first chain (next side) or at the start of the ranked-last
// chain (previous side): an unranked node that x cannot have as its neighbour cannot be ranked
// next to x; when no unranked node can, every unranked node is absent and the nodes of the other
// chain up to the first acceptable one are absent too.
void ZovsPrecGraphTransitionCtI::pruneAtChainEnd(std::int64_t x, bool previous) {
  const ZovsPrecGraphNode* node = graphCt()->getGraph()->node(x);
  if (previous ? !node->isRankedLast() : !node->isRankedFirst()) return;
  ZovsDemandI* d = demandOf(x);
  ZovsDemandTransitionData* data = dataOf(d);
  if (!data || !d->getInterval()->isPresent()) return;
  ZovsPrecGraphCtI* ct = graphCt();
  const ZovsPrecGraphI* g = ct->getGraph();
  bool acceptable = false;
  for (std::int64_t k = 0; k < unrankedCount_; ++k) {
    std::int64_t y = unranked_[k];
    const ZovsPrecGraphNode* n = g->node(y);
    if (previous ? !n->canBeLast() : !n->canBeFirst()) continue;
    ZovsDemandI* c = demandOf(y);
    if (data->accepts(previous, c, true)) {
      acceptable = true;
    } else if (previous) {
      ct->rankNotLast(c, d);
    } else {
      ct->rankNotFirst(c, d);
    }
  }
  if (acceptable) return;
  // The other chain from its side next to the unranked nodes.
  std::int64_t* other = previous ? firsts_ : lasts_;
  std::int64_t otherCount = previous ? firstCount_ : lastCount_;
  for (std::int64_t i = 0; i < otherCount; ++i) {
    ZovsDemandI* c = demandOf(previous ? other[otherCount - 1 - i] : other[i]);
    if (data->accepts(previous, c, true)) return;
    c->getInterval()->setPresence(false, 10, ZovsTransitionDataOrigin);
  }
}

void ZovsPrecGraphTransitionCtI::pruneByTypes(ZovsDemandI* d, bool previous) {
  ZovsDemandTransitionData* data = dataOf(d);
  if (isOff() || !data) return;
  ZovsIntervalVarI* itv = d->getInterval();
  if (itv->isAbsent()) return;
  ZovKSRIntVarI* tv = data->getTypeVar(previous);
  if (tv) {
    if (tv->getMax() == data->getAbsentType()) {
      itv->setPresence(false, 10, ZovsTransitionDataOrigin);
      return;
    }
    if (!itv->isPresent() && data->isPresentByTypes()) itv->setPresence(true, 10, ZovsTransitionDataOrigin);
    if (tv->getMax() == data->getEdgeType() && ready()) {
      ZovsPrecGraphCtI* ct = graphCt();
      if (previous) {
        if (!ct->isFirst(d)) ct->setFirst(d);
      } else if (!ct->isLast(d)) {
        ct->setLast(d);
      }
    }
  }
  // A ranked node tests the candidates along its chain.
  const std::int64_t x = d->getNodeIndex();
  if (ready() && x >= 2 && !itv->isAbsent() && graphCt()->getGraph()->node(x)->isRanked()) {
    readOrder();
    pruneChainNeighbour(x, previous);
  }
  push();
}

void ZovsPrecGraphTransitionCtI::boundRangeChanged(ZovsTransitionBoundI* bound) {
  if (isOff()) return;
  if (!graphCt()->isGraphOnly()) bound->onRangeChange();
  ZovsDemandI* d = bound->getDemand();
  const bool previous = bound->isPrevious();
  const std::int64_t x = d->getNodeIndex();
  if (ready() && x >= 2) {
    const ZovsPrecGraphNode* node = graphCt()->getGraph()->node(x);
    if (node->isPresent() && node->isRanked())
      linkRanked(x, previous);
    else if (node->isPresent())
      tellDirectNeighbours(x, bound);
  }
  if (dataOf(d)) pruneByTypes(d, previous);
  push();
}

// The lists of the graph for x's direct neighbours of a side: the link and the declared
// neighbours (with the source and the sink), then the neighbours recorded without them.
namespace {
template <class Visit>
void seqTransitionForDirect(const ZovsPrecGraphI* g, std::int64_t x, bool previous, bool declared, Visit&& visit) {
  const ZovsPrecGraphNode* node = g->node(x);
  if (declared) {
    const std::int64_t link = previous ? node->prev.getValue() : node->next.getValue();
    if (link >= 2) visit(link);
    for (const auto* c = (previous ? node->declaredPrevs : node->declaredNexts).head; c; c = c->next)
      if (c->node >= 2 && c->node != link) visit(c->node);
    return;
  }
  for (const auto* c = (previous ? node->predecessors : node->successors).head; c; c = c->next)
    if (c->node >= 2) visit(c->node);
}
}  // namespace

void ZovsPrecGraphTransitionCtI::tellDirectNeighbours(std::int64_t x, ZovsTransitionBoundI* bound) {
  ZovsDemandTransitionData* data = dataOf(demandOf(x));
  if (!data) return;
  const ZovsPrecGraphI* g = graphCt()->getGraph();
  const bool previous = bound->isPrevious();
  // A recorded direct neighbour is the neighbour whenever it is present.
  seqTransitionForDirect(g, x, previous, true, [&](std::int64_t y) {
    if (!isAbsentNode(y)) data->restrictNeighbour(previous, demandOf(y)->getInterval());
  });
  // A node recorded only as coming before (after) x lies before (after) x's neighbour in time when
  // the times follow the order; a sequence without a no-overlap leaves them free.
  const ZovsOptRangeVarI* v = bound->getValue();
  if (v->getMin() == v->getMax() || graphCt()->isGraphOnly()) return;
  seqTransitionForDirect(g, x, previous, false, [&](std::int64_t y) {
    if (!isAbsentNode(y)) data->restrictNeighbourOneSide(previous, demandOf(y)->getInterval());
  });
}

void ZovsPrecGraphTransitionCtI::updateDirectNeighbours(std::int64_t x, bool previous) {
  if (!(options_ & (previous ? PrevBounds : NextBounds))) return;
  const ZovsPrecGraphI* g = graphCt()->getGraph();
  if (g->node(x)->isRanked() || !isPresentNode(x)) return;
  ZovsDemandI* d = demandOf(x);
  ZovsNeighbourHull h{};
  h.clear();
  h.add(d->getInterval(), d);
  // Next side: x is the next of the nodes recorded as its direct predecessors. Of the nodes only
  // recorded before it, x or a node after them is the next, which bounds that next's times only
  // when the times follow the order.
  const int lists = graphCt()->isGraphOnly() ? 1 : 2;
  for (int list = 0; list < lists; ++list)
    seqTransitionForDirect(g, x, !previous, list == 0, [&](std::int64_t p) {
      ZovsDemandTransitionData* data = dataOf(demandOf(p));
      if (!data || isAbsentNode(p)) return;
      if (list == 0)
        data->restrictFromRecord(previous, h);
      else
        data->restrictOneSide(previous, h);
    });
}

void ZovsPrecGraphTransitionCtI::boundStatusChanged(ZovsTransitionBoundI* bound) {
  if (isOff()) return;
  ZovsDemandI* d = bound->getDemand();
  ZovsPrecGraphCtI* ct = graphCt();
  const ZovsOptRangeVarI* v = bound->getValue();
  if (v->isAbsent() && d->getInterval()->isPresent() && ready()) {
    if (bound->isPrevious()) {
      if (!ct->isFirst(d)) ct->setFirst(d);
    } else if (!ct->isLast(d)) {
      ct->setLast(d);
    }
  } else if (v->isPresent()) {
    if (bound->isPrevious())
      ZovsSetDemandNotSetup(d);
    else
      ZovsSetDemandNotTeardown(d);
  }
  if (dataOf(d)) pruneByTypes(d, bound->isPrevious());
  push();
}

// ---------------------------------------------------------------------------------------------
// Incremental reactions

bool ZovsPrecGraphTransitionCtI::usesSide(bool previous) const {
  return (options_ & (previous ? (PrevTypes | PrevBounds) : (NextTypes | NextBounds))) != 0;
}

void ZovsPrecGraphTransitionCtI::refresh(std::int64_t x, bool previous) {
  ZovsDemandI* d = demandOf(x);
  ZovsDemandTransitionData* data = dataOf(d);
  if (!data) return;
  if (d->getInterval()->isAbsent()) {
    data->setAbsent();
    return;
  }
  collect(x, previous);
  applySupports(x, previous, true, false);
  linkBounds(x, previous);
  pruneChainNeighbour(x, previous);
}

std::int64_t ZovsPrecGraphTransitionCtI::chainSplit(std::int64_t x, bool firstChain) const {
  const ZovsPrecGraphI* g = graphCt()->getGraph();
  const std::int64_t* chain = firstChain ? firsts_ : lasts_;
  std::int64_t count = firstChain ? firstCount_ : lastCount_;
  std::int64_t r = g->node(x)->rank();
  std::int64_t i = 0;
  // The ranked-first chain rises in rank from the source, the ranked-last chain falls towards the sink.
  while (i < count && (firstChain ? g->node(chain[i])->rank() < r : g->node(chain[i])->rank() > r)) ++i;
  return i;
}

// The next of a chain node p is the node after it towards the sink when that one is present, else one
// of the nodes further on: a change at x concerns the nodes before x (next side; after x for the
// previous side) up to the first present one.
void ZovsPrecGraphTransitionCtI::refreshChainNeighbours(std::int64_t x, bool previous) {
  const ZovsPrecGraphNode* node = graphCt()->getGraph()->node(x);
  if (node->isRanked()) refreshChainNeighbours(x, previous, node->isRankedFirst());
}

void ZovsPrecGraphTransitionCtI::refreshChainNeighbours(std::int64_t x, bool previous, bool firstChain) {
  const std::int64_t* chain = firstChain ? firsts_ : lasts_;
  const std::int64_t count = firstChain ? firstCount_ : lastCount_;
  std::int64_t split = chainSplit(x, firstChain);
  if (!previous) {
    for (std::int64_t i = split - 1; i >= 0; --i) {
      refresh(chain[i], false);
      if (isPresentNode(chain[i])) return;
    }
    return;
  }
  std::int64_t i = split < count && chain[split] == x ? split + 1 : split;
  for (; i < count; ++i) {
    refresh(chain[i], true);
    if (isPresentNode(chain[i])) return;
  }
}

void ZovsPrecGraphTransitionCtI::boundsChanged(ZovsDemandI* d) {
  if (isOff()) return;
  if (!(options_ & (NextBounds | PrevBounds)) || d->isStateDemand() || !ready()) {
    push();
    return;
  }
  std::int64_t x = d->getNodeIndex();
  if (x < 2 || graphCt()->getGraph()->node(x)->isAbsent()) return;
  ZovsDemandTransitionData* data = dataOf(d);
  if (data && !graphCt()->isGraphOnly()) data->propagateFromOwnInterval();
  readOrder();
  for (int side = 0; side < 2; ++side) {
    const bool previous = side == 1;
    if (!(options_ & (previous ? PrevBounds : NextBounds))) continue;
    refreshChainNeighbours(x, previous);
    updateDirectNeighbours(x, previous);
    if (data) pruneByTypes(d, previous);
  }
  push();
}

void ZovsPrecGraphTransitionCtI::onNodePresent(std::int64_t x) {
  if (isOff() || !ready()) return;
  const ZovsPrecGraphNode* node = graphCt()->getGraph()->node(x);
  if (!node->isPresent()) return;
  ZovsDemandI* d = demandOf(x);
  if (ZovsDemandTransitionData* data = dataOf(d)) data->setPresent();
  readOrder();
  for (int side = 0; side < 2; ++side) {
    const bool previous = side == 1;
    if (!usesSide(previous)) continue;
    refreshChainNeighbours(x, previous);
    if (node->isRanked()) linkRanked(x, previous);
    if (dataOf(d)) pruneByTypes(d, previous);
  }
  push();
}

void ZovsPrecGraphTransitionCtI::onNodeAbsent(std::int64_t x) {
  if (isOff() || !ready()) return;
  if (!graphCt()->getGraph()->node(x)->isAbsent()) return;
  if (ZovsDemandTransitionData* data = dataOf(demandOf(x))) data->setAbsent();
  readOrder();
  // The chain nodes that had x as a possible neighbour now see past it. The graph has taken x out
  // of its chain already, keeping its rank only: the nodes around that rank on either chain. (An
  // unranked x was a candidate of the chains' ends only, which the full propagation serves.)
  if (graphCt()->getGraph()->node(x)->rank() != 0)
    for (int side = 0; side < 2; ++side)
      if (usesSide(side == 1))
        for (bool firstChain : {true, false}) refreshChainNeighbours(x, side == 1, firstChain);
  push();
}

// The new part of the chain since the reaction last ran, with the chain's nodes beyond it up to the
// first present one (their neighbours were among the new nodes' candidates).
void ZovsPrecGraphTransitionCtI::onRanked(bool last) {
  if (isOff() || !ready()) return;
  const ZovsPrecGraphI* g = graphCt()->getGraph();
  std::int64_t& seen = rankSeen_[last ? 1 : 0];
  const std::int64_t next = last ? g->getNextBackRank() : g->getNextFrontRank();
  if (seen == next) return;
  readOrder();
  // The chain from its end next to the unranked nodes: the new nodes come first.
  const std::int64_t count = last ? lastCount_ : firstCount_;
  auto at = [&](std::int64_t i) { return last ? lasts_[i] : firsts_[count - 1 - i]; };
  std::int64_t to = 0;
  while (to < count && g->node(at(to))->rank() >= seen) ++to;
  while (to < count && !isPresentNode(at(to))) ++to;
  if (to < count) ++to;
  for (int side = 0; side < 2; ++side) {
    const bool previous = side == 1;
    if (!usesSide(previous)) continue;
    for (std::int64_t i = 0; i < to; ++i) refresh(at(i), previous);
    if (count > 0 && isPresentNode(at(0))) linkRanked(at(0), previous);
  }
  resource_->getManager()->saveValue(&seen);
  seen = next;
  push();
}

void ZovsPrecGraphTransitionCtI::onRankedFirst() { onRanked(false); }
void ZovsPrecGraphTransitionCtI::onRankedLast() { onRanked(true); }

// ---------------------------------------------------------------------------------------------
// Bound linking

void ZovsPrecGraphTransitionCtI::linkAlong(std::int64_t x, bool previous, bool firstChain) {
  if (isOff() || !ready() || x < 2) return;
  const ZovsPrecGraphNode* node = graphCt()->getGraph()->node(x);
  if (firstChain ? !node->isRankedFirst() : !node->isRankedLast()) return;
  readOrder();
  collect(x, previous);
  linkBounds(x, previous);
}

void ZovsPrecGraphTransitionCtI::linkNextInFirstChain(std::int64_t x) { linkAlong(x, false, true); }
void ZovsPrecGraphTransitionCtI::linkPrevInFirstChain(std::int64_t x) { linkAlong(x, true, true); }
void ZovsPrecGraphTransitionCtI::linkNextInLastChain(std::int64_t x) { linkAlong(x, false, false); }
void ZovsPrecGraphTransitionCtI::linkPrevInLastChain(std::int64_t x) { linkAlong(x, true, false); }

// The member of the family for x's chain and the side.
void ZovsPrecGraphTransitionCtI::linkRanked(std::int64_t x, bool previous) {
  using Member = void (ZovsPrecGraphTransitionCtI::*)(std::int64_t);
  static constexpr Member members[2][2] = {
      {&ZovsPrecGraphTransitionCtI::linkNextInFirstChain, &ZovsPrecGraphTransitionCtI::linkNextInLastChain},
      {&ZovsPrecGraphTransitionCtI::linkPrevInFirstChain, &ZovsPrecGraphTransitionCtI::linkPrevInLastChain}};
  const ZovsPrecGraphNode* node = graphCt()->getGraph()->node(x);
  if (!node->isRanked() || !(options_ & (previous ? PrevBounds : NextBounds))) return;
  (this->*members[previous ? 1 : 0][node->isRankedFirst() ? 0 : 1])(x);
}

// ---------------------------------------------------------------------------------------------
// Full propagation

void ZovsPrecGraphTransitionCtI::propagate() {
  if (!ready()) return;
  readOrder();
  for (int side = 0; side < 2; ++side) {
    const bool previous = side == 1;
    if (usesSide(previous)) propagateSide(previous);
  }
  if (extended_) {
    if (options_ & NextTypes) countTypes(false);
    if (options_ & PrevTypes) countTypes(true);
  }
  // Once, what the type variables already say of their interval: a variable narrowed before the
  // constraint watched it wakes no demon.
  if (typesRead_) return;
  resource_->getManager()->saveValue(&typesRead_);
  typesRead_ = 1;
  const std::int64_t n = graphCt()->getGraph()->getNodeCount();
  for (std::int64_t x = 2; x < n + 2; ++x) {
    ZovsDemandI* d = demandOf(x);
    ZovsDemandTransitionData* data = dataOf(d);
    if (!data || d->getInterval()->isAbsent()) continue;
    if (data->isAbsentByTypes()) d->getInterval()->setPresence(false, 10, ZovsTransitionDataOrigin);
    if (d->getInterval()->isAbsent()) continue;
    if (!d->getInterval()->isPresent() && data->isPresentByTypes())
      d->getInterval()->setPresence(true, 10, ZovsTransitionDataOrigin);
    ZovsPrecGraphCtI* ct = graphCt();
    if ((options_ & NextTypes) && data->isEdgeByTypes(false) && !ct->isLast(d)) ct->setLast(d);
    if ((options_ & PrevTypes) && data->isEdgeByTypes(true) && !ct->isFirst(d)) ct->setFirst(d);
  }
}

// One side of the full propagation (written for the next side; the previous side exchanges the
// chains, first and last, source and sink). S and H start with the unranked nodes, whose next is
// an unranked node or, for one of them, a node of the boundary: the ranked-last chain from its head
// up to its first present node, or none when every one of them may be absent (S' and H' hold the
// boundary alone). Then the end of the ranked-first chain and the nodes behind it up to its last
// present node take what can follow them.
void ZovsPrecGraphTransitionCtI::propagateSide(bool previous) {
  ZovsPrecGraphCtI* ct = graphCt();
  const ZovsPrecGraphI* g = ct->getGraph();
  const bool types = (options_ & (previous ? PrevTypes : NextTypes)) != 0;
  const bool bounds = (options_ & (previous ? PrevBounds : NextBounds)) != 0;
  const std::int64_t edge = minType_ - 1;
  const std::int64_t otherCount = previous ? firstCount_ : lastCount_;
  auto otherAt = [&](std::int64_t i) { return previous ? firsts_[firstCount_ - 1 - i] : lasts_[i]; };
  const std::int64_t ownCount = previous ? lastCount_ : firstCount_;
  auto ownFromEnd = [&](std::int64_t i) { return previous ? lasts_[i] : firsts_[firstCount_ - 1 - i]; };
  // Next side: a node that cannot be last has an unranked next; one that can be first can follow
  // the end of the ranked-first chain.
  auto inner = [&](std::int64_t x) {
    const ZovsPrecGraphNode* n = g->node(x);
    return previous ? !n->canBeFirst() : !n->canBeLast();
  };
  auto atOwnEnd = [&](std::int64_t x) {
    const ZovsPrecGraphNode* n = g->node(x);
    return previous ? n->canBeLast() : n->canBeFirst();
  };
  // The unranked nodes.
  clearScratch();
  boundaryCount_ = 0;
  boundaryNone_ = false;
  boundaryHull_.clear();
  bool anyPresent = false;
  for (std::int64_t k = 0; k < unrankedCount_; ++k) {
    addCandidate(unranked_[k]);
    anyPresent = anyPresent || isPresentNode(unranked_[k]);
  }
  // The nodes whose neighbour is unranked.
  for (std::int64_t k = 0; k < unrankedCount_; ++k)
    if (inner(unranked_[k])) applySupports(unranked_[k], previous, false, true);
  // The boundary.
  bool closed = false;
  for (std::int64_t i = 0; i < otherCount && !closed; ++i) {
    const std::int64_t y = otherAt(i);
    addCandidate(y);
    boundary_[boundaryCount_++] = y;
    boundaryHull_.add(demandOf(y)->getInterval(), demandOf(y));
    closed = isPresentNode(y);
  }
  if (!closed) none_ = boundaryNone_ = true;
  // S's types, ascending, for the support counts.
  std::copy(types_, types_ + typeCount_, sorted_);
  std::sort(sorted_, sorted_ + typeCount_);
  auto supports = [&](std::int64_t t) {
    auto r = std::equal_range(sorted_, sorted_ + typeCount_, t);
    return static_cast<std::int64_t>(r.second - r.first) + (t == edge && none_ ? 1 : 0);
  };
  // Each unranked node on its own: its own type when nothing else has it; a fixed type only one
  // boundary node has; whether it can be the last unranked node.
  for (std::int64_t k = 0; k < unrankedCount_ && types; ++k) {
    const std::int64_t e = unranked_[k];
    ZovsDemandI* d = demandOf(e);
    ZovsDemandTransitionData* data = dataOf(d);
    ZovKSRIntVarI* tv = data ? data->getTypeVar(previous) : nullptr;
    if (!tv || d->getInterval()->isAbsent()) continue;
    if (supports(d->getType()) <= 1) data->removeType(previous, d->getType(), medium_ != 0);
    if (tv->getMin() == tv->getMax() && tv->getMin() > edge) {
      std::int64_t f = kSeqTransitionNone;
      if (supports(tv->getMin()) == 1)
        for (std::int64_t i = 0; i < candidateCount_; ++i)
          if (types_[i] == tv->getMin()) f = candidates_[i];
      if (f == e) {
        d->getInterval()->setPresence(false, 10, ZovsTransitionDataOrigin);
        continue;
      }
      const bool inBoundary = std::find(boundary_, boundary_ + boundaryCount_, f) != boundary_ + boundaryCount_;
      if (f != kSeqTransitionNone && inBoundary && !isDirectNeighbour(e, f, previous)) {
        if (previous)
          ct->setNext(demandOf(f), d);
        else
          ct->setNext(d, demandOf(f));
      }
    }
    if (!inner(e) && !lastCompatible(e, previous)) {
      if (previous)
        ct->rankNotFirst(d);
      else
        ct->rankNotLast(d);
    }
  }
  // The types no node of S has are no one's next.
  if (ZovRevBitSet* possible = types ? possibleTypes_[previous ? 1 : 0] : nullptr) {
    for (std::int64_t t = possible->firstMember(); t <= possible->getMax(); t = possible->nextMember(t + 1)) {
      if (supports(t) > 0) continue;
      possible->remove(t);
      for (std::int64_t k = 0; k < unrankedCount_; ++k)
        if (ZovsDemandTransitionData* data = dataOf(demandOf(unranked_[k])))
          if (ZovKSRIntVarI* tv = data->getTypeVar(previous)) tv->removeValue(t);
    }
  }
  // Without bounds, S applies to the unranked nodes' types when its range narrowed (the medium
  // level has done better already).
  bool shared = bounds;
  if (!bounds && !medium_ && typeCount_ + (none_ ? 1 : 0) > 0) {
    std::int64_t* range = typeRange_[previous ? 1 : 0];
    const std::int64_t lo = none_ ? edge : sorted_[0];
    const std::int64_t hi = typeCount_ > 0 ? sorted_[typeCount_ - 1] : edge;
    ZovManagerI* m = resource_->getManager();
    if (lo > range[0]) {
      m->saveValue(&range[0]);
      range[0] = lo;
      shared = true;
    }
    if (hi < range[1]) {
      m->saveValue(&range[1]);
      range[1] = hi;
      shared = true;
    }
  }
  // S and H narrow every unranked node.
  if (shared)
    for (std::int64_t k = 0; k < unrankedCount_; ++k) applySupports(unranked_[k], previous, false, true);
  // With a present unranked node, the end of the ranked-first chain is followed by an unranked
  // node that can be first.
  if (anyPresent) {
    clearScratch();
    for (std::int64_t k = 0; k < unrankedCount_; ++k)
      if (atOwnEnd(unranked_[k])) addCandidate(unranked_[k]);
    boundUnrankedNeighbour(previous);
  }
  // The ranked-first chain from its end back to its last present node.
  for (std::int64_t i = 0; i < ownCount; ++i) {
    const std::int64_t p = ownFromEnd(i);
    applySupports(p, previous, true, false);
    addCandidate(p);
    if (isPresentNode(p)) break;
  }
}

bool ZovsPrecGraphTransitionCtI::isDirectNeighbour(std::int64_t x, std::int64_t y, bool previous) const {
  const ZovsPrecGraphNode* node = graphCt()->getGraph()->node(x);
  if ((previous ? node->prev.getValue() : node->next.getValue()) == y) return true;
  return (previous ? node->declaredPrevs : node->declaredNexts).contains(y);
}

// Counting on the types: every present interval that can be a next needs one interval pointing to
// its type. The pointers are the last present ranked-first node (the source when there is none) and
// every node after it; the pointed nodes the nodes after that one, up to the first present ranked-
// last node, and the sink when all ranked-last nodes may be absent.
void ZovsPrecGraphTransitionCtI::countTypes(bool previous) {
  // Seen from the previous side the chains exchange their roles (and their directions).
  std::int64_t* own = previous ? lasts_ : firsts_;
  std::int64_t ownCount = previous ? lastCount_ : firstCount_;
  std::int64_t* other = previous ? firsts_ : lasts_;
  std::int64_t otherCount = previous ? firstCount_ : lastCount_;
  // Own chain in order from its end node (source or sink) to the unranked nodes.
  auto ownAt = [&](std::int64_t i) { return previous ? own[ownCount - 1 - i] : own[i]; };
  // Other chain in order from the unranked nodes to its end node.
  auto otherAt = [&](std::int64_t i) { return previous ? other[otherCount - 1 - i] : other[i]; };
  std::int64_t lastPresent = -1;
  for (std::int64_t i = 0; i < ownCount; ++i)
    if (isPresentNode(ownAt(i))) lastPresent = i;
  std::int64_t span = maxType_ - minType_ + 2;  // types from edgeType = minType - 1 to maxType
  std::int64_t* present = counts_;
  std::int64_t* possible = counts_ + span;
  std::int64_t* pointing = counts_ + 2 * span;
  std::int64_t* fixed = counts_ + 3 * span;
  if (4 * span > 4 * (capacity_ + 2)) return;
  for (std::int64_t t = 0; t < 4 * span; ++t) counts_[t] = 0;
  std::int64_t edge = minType_ - 1;
  auto slot = [&](std::int64_t t) { return t - edge; };
  auto count = [&](std::int64_t y) {
    ZovsDemandI* d = demandOf(y);
    std::int64_t t = d->getType();
    if (t < edge || t > maxType_) return;
    ++possible[slot(t)];
    if (d->getInterval()->isPresent()) ++present[slot(t)];
  };
  for (std::int64_t i = lastPresent + 1; i < ownCount; ++i) count(ownAt(i));
  for (std::int64_t k = 0; k < unrankedCount_; ++k) count(unranked_[k]);
  bool sink = true;
  for (std::int64_t i = 0; i < otherCount; ++i) {
    count(otherAt(i));
    if (isPresentNode(otherAt(i))) {
      sink = false;
      break;
    }
  }
  if (sink) {
    ++possible[slot(edge)];
    ++present[slot(edge)];
  }
  std::int64_t free = 0;
  auto point = [&](std::int64_t y) {
    ZovsDemandI* d = demandOf(y);
    ZovsDemandTransitionData* data = dataOf(d);
    ZovKSRIntVarI* tv = data ? data->getTypeVar(previous) : nullptr;
    if (!tv) {
      ++free;
      return;
    }
    std::int64_t absent = data->getAbsentType();
    // getNextValue answers the next value above its argument (the argument itself when none).
    std::int64_t lo = tv->getMin() == absent ? tv->getNextValue(absent) : tv->getMin();
    std::int64_t hi = tv->getMax();
    if (hi <= absent) return;
    if (lo == hi) {
      if (d->getInterval()->isPresent() && hi >= edge) ++fixed[slot(hi)];
      if (hi >= edge) ++pointing[slot(hi)];
      return;
    }
    for (std::int64_t v = lo;; v = tv->getNextValue(v)) {
      if (v >= edge && v <= maxType_) ++pointing[slot(v)];
      if (v >= hi) break;
    }
  };
  if (lastPresent < 0)
    ++free;  // the source
  else
    point(ownAt(lastPresent));
  for (std::int64_t i = lastPresent + 1; i < ownCount; ++i) point(ownAt(i));
  for (std::int64_t k = 0; k < unrankedCount_; ++k) point(unranked_[k]);
  for (std::int64_t i = 0; i < otherCount; ++i) {
    if (isPresentNode(otherAt(i))) break;
    point(otherAt(i));
  }
  bool complete = false;
  std::int64_t firstTight = -1;
  for (std::int64_t t = 0; t < span; ++t) {
    if (free + pointing[t] < present[t] || possible[t] < fixed[t]) resource_->getManager()->fail();
    if (t > 0 && fixed[t] == possible[t] && present[t] < possible[t]) complete = true;
    if (firstTight < 0 && free + pointing[t] == present[t] && fixed[t] < free + pointing[t]) firstTight = t;
  }
  if (firstTight >= 0) {
    // A tight type needs every interval that can point to it: each pointer whose type is open and
    // holds a tight type is fixed to the first one it holds.
    auto tighten = [&](std::int64_t y) {
      ZovsDemandTransitionData* data = dataOf(demandOf(y));
      ZovKSRIntVarI* tv = data ? data->getTypeVar(previous) : nullptr;
      if (!tv || tv->getMin() == tv->getMax()) return;
      for (std::int64_t t = firstTight; t < span; ++t) {
        if (free + pointing[t] != present[t] || fixed[t] >= free + pointing[t]) continue;
        if (tv->isInDomain(t + edge)) {
          tv->setValue(t + edge);
          return;
        }
      }
    };
    if (lastPresent >= 0) tighten(ownAt(lastPresent));
    for (std::int64_t i = lastPresent + 1; i < ownCount; ++i) tighten(ownAt(i));
    for (std::int64_t k = 0; k < unrankedCount_; ++k) tighten(unranked_[k]);
    for (std::int64_t i = 0; i < otherCount; ++i) {
      if (isPresentNode(otherAt(i))) break;
      tighten(otherAt(i));
    }
  }
  if (!complete) return;
  // A type whose every interval is the fixed next of a present one: those intervals are present.
  auto require = [&](std::int64_t y) {
    ZovsDemandI* d = demandOf(y);
    std::int64_t t = d->getType();
    if (t <= edge || t > maxType_ || d->getInterval()->isStatusFixed()) return;
    std::int64_t k = slot(t);
    if (fixed[k] == possible[k] && present[k] < possible[k])
      d->getInterval()->setPresence(true, 10, ZovsTransitionDataOrigin);
  };
  for (std::int64_t i = lastPresent + 1; i < ownCount; ++i) require(ownAt(i));
  for (std::int64_t k = 0; k < unrankedCount_; ++k) require(unranked_[k]);
  for (std::int64_t i = 0; i < otherCount; ++i) {
    if (isPresentNode(otherAt(i))) break;
    require(otherAt(i));
  }
}

// ---------------------------------------------------------------------------------------------
// The unranked nodes as a whole

// Whether x, unranked, can be the last unranked node (previous: the first): its neighbour is then
// a boundary node, S' and H' (or none, when the boundary may be empty).
bool ZovsPrecGraphTransitionCtI::lastCompatible(std::int64_t x, bool previous) const {
  const ZovsDemandTransitionData* data = dataOf(demandOf(x));
  if (!data) return true;
  const ZovKSRIntVarI* tv = data->getTypeVar(previous);
  if (boundaryCount_ > 0 && data->allCompatible(previous, boundaryHull_)) {
    if (!tv) return true;
    for (std::int64_t i = 0; i < boundaryCount_; ++i)
      if (tv->isInDomain(demandOf(boundary_[i])->getType())) return true;
  }
  if (!boundaryNone_) return false;
  if (tv && !tv->isInDomain(data->getEdgeType())) return false;
  // With no neighbour every bound of the side is undefined.
  const ZovRevPtrStack& list = data->getBounds(previous);
  for (std::int64_t i = 0; i < list.size(); ++i)
    if (static_cast<ZovsTransitionBoundI*>(list[i])->getValue()->isPresent()) return false;
  return true;
}
