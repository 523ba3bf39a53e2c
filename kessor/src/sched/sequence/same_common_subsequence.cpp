// The common-subsequence constraint between two sequences: the corresponding pairs whose two
// intervals are both present come in one order in both sequences.
#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/same_sequence.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"

namespace {

constexpr std::int32_t kSubSequenceOrigin = 25;

using Pair = ZovsSameSubSequencePair;
using Sub = ZovsSameSubSequenceI;

const ZovsPrecGraphI* subSequenceGraph(const ZovsSequenceI* s) {
  ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(s->getResource());
  return ct ? ct->getGraph() : nullptr;
}

// The demons. Each names the constraint and its side (1 or 2); the logical-and demon its pair.
class ZovSameSubSequenceHeadDemonI final : public ZovKSRDemonI {
public:
  ZovSameSubSequenceHeadDemonI(ZovManagerI* m, Sub* c, int side) : ZovKSRDemonI(m), c_(c), side_(side) {}
  void propagate() override { c_->reactToChain(side_, true); }
  void display(std::ostream& os) const override { os << "ZovSameSubSequenceHeadDemon"; }

private:
  Sub* c_;
  int side_;
};

class ZovSameSubSequenceTailDemonI final : public ZovKSRDemonI {
public:
  ZovSameSubSequenceTailDemonI(ZovManagerI* m, Sub* c, int side) : ZovKSRDemonI(m), c_(c), side_(side) {}
  void propagate() override { c_->reactToChain(side_, false); }
  void display(std::ostream& os) const override { os << "ZovSameSubSequenceTailDemon"; }

private:
  Sub* c_;
  int side_;
};

class ZovSameSubSequenceNotSeqDemonI final : public ZovKSRDemonI {
public:
  ZovSameSubSequenceNotSeqDemonI(ZovManagerI* m, Sub* c, int side) : ZovKSRDemonI(m), c_(c), side_(side) {}
  void propagate() override { c_->reactToEnds(side_); }
  void display(std::ostream& os) const override { os << "ZovSameSubSequenceNotSeqDemon"; }

private:
  Sub* c_;
  int side_;
};

class ZosSameSubSeqContribDemonI final : public ZovsPrecGraphDemonI {
public:
  ZosSameSubSeqContribDemonI(ZovManagerI* m, Sub* c, int side) : ZovsPrecGraphDemonI(m), c_(c), side_(side) {}
  void propagate() override { c_->reactToNode(side_, getEventNode()); }

private:
  Sub* c_;
  int side_;
};

class ZovsSameSequenceLogicalAndDemonI final : public ZovKSRDemonI {
public:
  ZovsSameSequenceLogicalAndDemonI(ZovManagerI* m, Sub* c, Pair* p) : ZovKSRDemonI(m), c_(c), p_(p) {}
  void propagate() override { c_->reactToPair(p_); }
  void display(std::ostream& os) const override { os << "ZovsSameSequenceLogicalAndDemon"; }

private:
  Sub* c_;
  Pair* p_;
};

}  // namespace

ZovsSameSubSequenceI::ZovsSameSubSequenceI(ZovManagerI* manager, ZovsSameSequenceI* record)
    : ZovKSRConstraintI(manager),
      first_(record->getFirst()),
      second_(record->getSecond()),
      firstToSecond_(record->getFirstToSecond()),
      recorded_(record->getRecordedIntervals()),
      strictOrder_(false) {}

ZovsSameSubSequenceI::ZovsSameSubSequenceI(ZovManagerI* manager, ZovsSequenceI* representative, ZovsSequenceI* member)
    : ZovKSRConstraintI(manager),
      first_(representative),
      second_(member),
      firstToSecond_(nullptr),
      recorded_(nullptr),
      strictOrder_(true) {}

void ZovsSameSubSequenceI::display(std::ostream& os) const {
  auto sequenceName = [](const ZovsSequenceI* q) {
    return q && q->getName() ? q->getName() : "ZovsIntervalSequenceVar";
  };
  os << (getName() ? getName() : "ZovsSameSubSequenceI") << "[" << sequenceName(first_) << ", " << sequenceName(second_)
     << "]";
}
void ZovsSameSubSequenceI::metaPostDemon(ZovKSRDemonI*) {
  KivsMetaConstraintNotAllowed("src/zovssamesequencei", "ZovsSameSubSequenceI::metaPostDemon", 1).raise();
}
ZovKSRConstraintI* ZovsSameSubSequenceI::makeOpposite() {
  KivsMetaConstraintNotAllowed("src/zovssamesequencei", "ZovsSameSubSequenceI::makeOpposite", 1).raise();
  return nullptr;
}

const ZovsSameSubSequencePair* ZovsSameSubSequenceI::getPair(int side, std::int64_t node) const {
  ZovsSameSubSequencePair* const* table = side == 1 ? pairs1_ : pairs2_;
  const ZovsPrecGraphI* g = side == 1 ? graph1_ : graph2_;
  if (!table || !g || node < 0 || node >= g->getNodeCount() + 2 || (side == 1 && node >= tableSize1_)) return nullptr;
  return table[node];
}

const ZovsSameSubSequencePair* ZovsSameSubSequenceI::getCommonEnd(bool front) const { return front ? head_ : tail_; }

void ZovsSameSubSequenceI::post() {
  ZovManagerI* m = getManager();
  ZovsSequenceI* first = first_;
  ZovsSequenceI* second = second_;
  const ZovsPrecGraphI* g1 = subSequenceGraph(first);
  const ZovsPrecGraphI* g2 = subSequenceGraph(second);
  if (!g1 || !g2) return;
  m->setReversible(graph1_, g1);
  m->setReversible(graph2_, g2);
  // Indexed by node: room for every node of each graph.
  const std::int64_t c1 = std::max(first->getCount(), g1->getNodeCount()) + 2;
  const std::int64_t c2 = std::max(second->getCount(), g2->getNodeCount()) + 2;
  tableSize1_ = c1;
  auto** tables = static_cast<Pair**>(m->alloc(static_cast<std::uint64_t>(c1 + c2) * sizeof(void*)));
  std::fill(tables, tables + c1 + c2, nullptr);
  m->setReversible(pairs1_, tables);
  m->setReversible(pairs2_, tables + c1);
  auto* list = static_cast<Pair*>(m->alloc(static_cast<std::uint64_t>(first->getCount() + 1) * sizeof(Pair)));
  std::int64_t count = 0;
  for (std::int64_t i = 0; i < first->getCount(); ++i) {
    std::int64_t j = firstToSecond_ ? firstToSecond_[i] : i;
    if (j < 0 || j >= second->getCount()) continue;
    // By the intervals the positions named when the record was made.
    ZovsIntervalVarI* a = recorded_ ? recorded_[i] : first->getInterval(i);
    ZovsIntervalVarI* b = recorded_ ? recorded_[first->getCount() + j] : second->getInterval(j);
    ZovsDemandI* da = first->getNode(a);
    ZovsDemandI* db = second->getNode(b);
    if (!da || !db || da->getNodeIndex() <= 1 || db->getNodeIndex() <= 1) continue;
    bool ifOther = false;
    bool ifThis = false;
    if (!a->getPresenceRelation(b, ifOther, ifThis)) continue;
    list[count] = Pair{a, b, da->getNodeIndex(), db->getNodeIndex(), 0};
    ++count;
  }
  // Node order of graph 1; an interval of the second sequence named twice keeps its first pair.
  std::sort(list, list + count, [](const Pair& x, const Pair& y) { return x.node1 < y.node1; });
  std::int64_t kept = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    if (pairs2_[list[k].node2]) continue;
    list[kept] = list[k];
    pairs2_[list[kept].node2] = &list[kept];
    ++kept;
  }
  list_ = list;
  pairCount_ = kept;
  // A single pair orders nothing.
  if (kept < 2) {
    std::fill(tables, tables + c1 + c2, nullptr);
    return;
  }
  for (std::int64_t k = 0; k < kept; ++k) {
    pairs1_[list[k].node1] = &list[k];
    evaluate(&list[k]);
  }
  for (int side = 1; side <= 2; ++side) {
    ZovsSequenceI* s = side == 1 ? first : second;
    auto* record = static_cast<ZovsPrecGraphGlobalDemon*>(s->getResource()->getPrecGraphDemons());
    record->enqueueFirst(m, m->make<ZovSameSubSequenceHeadDemonI>(m, this, side));
    record->enqueueSecond(m, m->make<ZovSameSubSequenceTailDemonI>(m, this, side));
    record->addDemon(m, m->make<ZosSameSubSeqContribDemonI>(m, this, side));
    record->addUnrankedDemon(m, m->make<ZovSameSubSequenceNotSeqDemonI>(m, this, side));
  }
  for (std::int64_t k = 0; k < kept; ++k) {
    Pair* p = &list[k];
    if (!isLive(p) || (p->status & Settled)) continue;
    auto* demon = m->make<ZovsSameSequenceLogicalAndDemonI>(m, this, p);
    p->first->whenStatus(demon);
    p->second->whenStatus(demon);
    first->getScheduler()->addPresencePairDemon(p->first, p->second, demon);
    m->setReversible(p->status, p->status | DemonAttached);
  }
}

bool ZovsSameSubSequenceI::isLive(const Pair* p) const { return pairs1_ && pairs1_[p->node1] == p; }

void ZovsSameSubSequenceI::evaluate(Pair* p) {
  std::uint64_t status = p->status & DemonAttached;
  bool ifOther = false;
  bool ifThis = false;
  const bool graphAbsent =
      (graph1_ && graph1_->node(p->node1)->isAbsent()) || (graph2_ && graph2_->node(p->node2)->isAbsent());
  if (graphAbsent || !p->first->getPresenceRelation(p->second, ifOther, ifThis)) {
    status |= NotCommon | Settled;
  } else {
    if (p->first->isPresent() && p->second->isPresent()) status |= Common | Settled;
    if (ifOther) status |= CommonIfSecond;
    if (ifThis) status |= CommonIfFirst;
  }
  if (status != p->status) getManager()->setReversible(p->status, status);
}

void ZovsSameSubSequenceI::removePair(Pair* p) {
  if (!isLive(p)) return;
  ZovManagerI* m = getManager();
  m->setReversible(pairs1_[p->node1], static_cast<Pair*>(nullptr));
  m->setReversible(pairs2_[p->node2], static_cast<Pair*>(nullptr));
}

// At most one of the two may be present; fails when both are.
void ZovsSameSubSequenceI::makeNotCommon(Pair* p) {
  evaluate(p);
  if (p->status & Common) getManager()->fail();
  if (!(p->status & NotCommon)) {
    if (p->first->isPresent())
      p->second->setPresence(false, 10, kSubSequenceOrigin);
    else if (p->second->isPresent())
      p->first->setPresence(false, 10, kSubSequenceOrigin);
    else
      p->first->postPresenceExclusion(p->second, kSubSequenceOrigin);
    evaluate(p);
  }
  removePair(p);
}

// --- walks along a graph's node list
//
// From the head of the list: the ranked-first chain from its last node back to its first, the
// source, the unranked nodes by section (first only, both ends, last only, neither), the ranked-last
// chain from its start to its last node, and the sink. Toward the head is the preceding link,
// toward the sink side the following one. Absent nodes are no longer on the list.

namespace {

using SubSeqNode = ZovsPrecGraphNode;
using SubSeqGraph = ZovsPrecGraphI;
constexpr std::int64_t kSubSeqSource = ZovsPrecGraphI::StartNode;
constexpr std::int64_t kSubSeqSink = ZovsPrecGraphI::EndNode;

std::int64_t subSeqTowardHead(const SubSeqGraph* g, std::int64_t x) { return g->node(x)->preceding(); }
std::int64_t subSeqTowardSink(const SubSeqGraph* g, std::int64_t x) { return g->node(x)->following(); }

// Visits the nodes from `from` to `to`, both included, along one direction; `visit` returns false to
// end the walk. The walk also ends at the end of the list. Returns false when `visit` ended it.
template <class Visit>
bool subSeqWalk(const SubSeqGraph* g, std::int64_t from, std::int64_t to, bool towardHead, Visit&& visit) {
  std::int64_t guard = g->getNodeCount() + 2;
  for (std::int64_t x = from; x != ZovsPrecGraphI::NoNode && guard-- > 0;) {
    const std::int64_t after = towardHead ? subSeqTowardHead(g, x) : subSeqTowardSink(g, x);
    if (!visit(x)) return false;
    if (x == to) break;
    x = after;
  }
  return true;
}

// Visits the nodes from `from` up to `to` excluded, toward the sink side.
template <class Visit>
bool subSeqWalkBefore(const SubSeqGraph* g, std::int64_t from, std::int64_t to, Visit&& visit) {
  std::int64_t guard = g->getNodeCount() + 2;
  for (std::int64_t x = from; x != to && x != ZovsPrecGraphI::NoNode && guard-- > 0;) {
    const std::int64_t after = subSeqTowardSink(g, x);
    if (!visit(x)) return false;
    x = after;
  }
  return true;
}

bool subSeqRankedAt(const SubSeqNode* node, bool front) { return front ? node->isRankedFirst() : node->isRankedLast(); }

}  // namespace

// The node of a pair in graph t.
static std::int64_t subSeqNodeIn(const Pair* p, int t) { return t == 1 ? p->node1 : p->node2; }

// The status bit telling that the pair becomes common once its interval in graph t is present.
static std::uint64_t subSeqCommonIf(int t) { return t == 1 ? Sub::CommonIfFirst : Sub::CommonIfSecond; }

std::int64_t ZovsSameSubSequenceI::headNode(int t) const { return head_ ? subSeqNodeIn(head_, t) : kSubSeqSource; }
std::int64_t ZovsSameSubSequenceI::tailNode(int t) const { return tail_ ? subSeqNodeIn(tail_, t) : kSubSeqSink; }

Pair* ZovsSameSubSequenceI::livePair(int t, std::int64_t x) const {
  if (x < 2) return nullptr;
  return tableOf(t)[x];
}

// A conflict between P and Q: the one not marked common is made not common; two common ones fail.
// False when P was the one taken out.
bool ZovsSameSubSequenceI::resolveConflict(Pair* p, Pair* q) {
  if (!(p->status & Common)) {
    makeNotCommon(p);
    return false;
  }
  // Fails when Q is marked common too.
  makeNotCommon(q);
  return true;
}

void ZovsSameSubSequenceI::checkOrder(int t, Pair* p, bool before) {
  if (!isLive(p) || (p->status & NotCommon)) return;
  const SubSeqGraph* o = graphOf(t);
  const SubSeqGraph* other = graphOf(3 - t);
  const std::int64_t x = subSeqNodeIn(p, t);
  const SubSeqNode* at = o->node(x);
  const SubSeqNode* there = other->node(subSeqNodeIn(p, 3 - t));
  const std::int64_t b = there->rank();
  // Whether Q, placed before (after) P in O, is placed after (before) it in T.
  auto conflicts = [&](const SubSeqNode* q) {
    if (before) {
      if (there->isRankedFirst()) return !q->isRankedFirst() || q->rank() > b;
      if (there->isRankedLast()) return q->isRankedLast() && q->rank() < b;
      return q->isRankedLast();
    }
    if (there->isRankedFirst()) return q->isRankedFirst() && q->rank() < b;
    if (there->isRankedLast()) return !q->isRankedLast() || q->rank() > b;
    return q->isRankedFirst();
  };
  auto visit = [&](std::int64_t y) {
    ++scanSteps_;
    if (!isLive(p) || (p->status & NotCommon)) return false;
    if (y == x) return true;
    Pair* q = livePair(t, y);
    if (!q || o->node(y)->isAbsent() || (q->status & NotCommon)) return true;
    if (!((p->status | q->status) & Common)) return true;
    const SubSeqNode* qThere = other->node(subSeqNodeIn(q, 3 - t));
    if (qThere->isAbsent()) return true;
    ++orderComparisons_;
    if (!conflicts(qThere)) return true;
    return resolveConflict(p, q);
  };
  if (before) {
    const std::int64_t from = at->isRankedFirst() ? x : o->getHead(0);
    // Back toward the source along the ranked-first chain, down to the common head.
    const std::int64_t stop = headNode(t);
    std::int64_t guard = o->getNodeCount() + 2;
    for (std::int64_t y = from; y != SubSeqGraph::NoNode && guard-- > 0; y = subSeqTowardSink(o, y)) {
      if (!visit(y)) return;
      if (y == stop || y == kSubSeqSource) break;
    }
    if (at->isRankedLast()) subSeqWalkBefore(o, o->getHead(1), x, visit);
    return;
  }
  const std::int64_t stop = tailNode(t);
  std::int64_t from = o->getHead(5);
  if (at->isRankedFirst()) {
    if (!subSeqWalk(o, x, o->getHead(0), true, visit)) return;
    from = o->getHead(1);
  } else if (at->isRankedLast()) {
    from = x;
  }
  subSeqWalk(o, from, stop, false, visit);
}

// The backward scan of a graph from its sink: pairs that cannot be common leave the tables on the
// way; it stops at a pair still open that the graph's own interval would not make common, and at a
// node without pair that is not absent.
void ZovsSameSubSequenceI::scanFromSink(int side) {
  const std::int64_t done = side == 1 ? Scanned1 | Unpaired1 : Scanned2 | Unpaired2;
  if (scanFlags_ & done) return;
  const SubSeqGraph* g = graphOf(side);
  const std::uint64_t decidedByThis = subSeqCommonIf(side);
  std::int64_t guard = g->getNodeCount() + 2;
  for (std::int64_t x = subSeqTowardHead(g, kSubSeqSink);
       x != kSubSeqSource && x != SubSeqGraph::NoNode && guard-- > 0;) {
    const std::int64_t next = subSeqTowardHead(g, x);
    const bool absent = g->node(x)->isAbsent();
    Pair* p = livePair(side, x);
    if (!p) {
      if (!absent) {
        getManager()->setReversible(scanFlags_, scanFlags_ | (side == 1 ? Unpaired1 : Unpaired2));
        return;
      }
    } else {
      if (!(p->status & Settled)) evaluate(p);
      if (!(p->status & Common)) {
        if (absent || (p->status & NotCommon))
          makeNotCommon(p);
        else if (!(p->status & decidedByThis))
          return;
      }
    }
    x = next;
  }
  getManager()->setReversible(scanFlags_, scanFlags_ | (side == 1 ? Scanned1 : Scanned2));
}

// The scan of one ranked chain of graph t (front: ranked first), from its far end or, incremental,
// from where the previous scan stopped, up to the chain's unranked end.
void ZovsSameSubSequenceI::scanChain(int t, bool front, bool incremental) {
  const SubSeqGraph* g = graphOf(t);
  const std::int64_t end = g->getHead(front ? 0 : 5);
  std::int64_t start = front ? kSubSeqSource : kSubSeqSink;
  if (incremental) {
    const std::int64_t seen = front ? g->getSeenHead0() : g->getSeenHead5();
    if (seen >= 0 && seen < g->getNodeCount() + 2 && subSeqRankedAt(g->node(seen), front)) start = seen;
  }
  if (start == end) return;
  Pair* remembered = nullptr;
  subSeqWalk(g, start, end, true, [&](std::int64_t x) {
    ++scanSteps_;
    Pair* p = livePair(t, x);
    if (!p) return true;
    const SubSeqNode* node = g->node(x);
    if (node->isAbsent()) {
      makeNotCommon(p);
      return true;
    }
    if (!(p->status & Settled)) evaluate(p);
    if (p->status & NotCommon) {
      removePair(p);
      return true;
    }
    checkOrder(3 - t, p, front);
    if (!isLive(p) || (p->status & NotCommon)) return true;
    if (!remembered && (p->status & Common) && node->isPresent() &&
        !graphOf(3 - t)->node(subSeqNodeIn(p, 3 - t))->isRanked())
      remembered = p;
    return true;
  });
  if (!incremental && remembered) filter(t, remembered, front, front, !front);
}

// The filter of 8 at one end (front: the next ranked first) for side t: the pairs that follow
// (precede) P, or the ranked chain of the other end without P, cannot be next at that end of the
// other graph.
void ZovsSameSubSequenceI::filter(int t, Pair* p, bool front, bool rankedFirst, bool rankedLast) {
  const SubSeqGraph* o = graphOf(t);
  const SubSeqGraph* other = graphOf(3 - t);
  if (p && !rankedFirst && !rankedLast) p = nullptr;
  const bool atEnd = p && (front ? rankedFirst : rankedLast);
  const bool atOtherEnd = p && (front ? rankedLast : rankedFirst);
  if (p && other->node(subSeqNodeIn(p, 3 - t))->isRanked()) return;
  ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf((t == 1 ? second_ : first_)->getResource());
  const std::uint64_t commonIfOther = subSeqCommonIf(3 - t);
  // False ends the filter: a common pair the other graph has ranked bounds what can come next.
  auto visit = [&](std::int64_t x, bool stops) {
    Pair* r = livePair(t, x);
    if (!r || r == p || o->node(x)->isAbsent() || (r->status & NotCommon)) return true;
    const std::int64_t y = subSeqNodeIn(r, 3 - t);
    const SubSeqNode* node = other->node(y);
    if (node->isRanked()) return !(stops && (r->status & Common));
    if (!(r->status & commonIfOther) || node->isAbsent()) return true;
    if (front ? !node->canBeFirst() : !node->canBeLast()) return true;
    if (front)
      ct->rankNotFirst(ct->getNodeDemand(y));
    else
      ct->rankNotLast(ct->getNodeDemand(y));
    return true;
  };
  if (atEnd) {
    const std::int64_t x = subSeqNodeIn(p, t);
    // P's own chain beyond P, then the unranked nodes.
    if (!subSeqWalk(o, x, o->getHead(front ? 0 : 5), true, [&](std::int64_t y) { return visit(y, true); })) return;
    subSeqWalkBefore(o, o->getHead(1), o->getHead(5), [&](std::int64_t y) { return visit(y, false); });
  }
  // The chain of the other end, from its unranked end (from past P when P is on it) toward the
  // sink side (along the ranked-first chain, back toward the source), up to the common tail (head).
  const std::int64_t from = atOtherEnd ? subSeqTowardSink(o, subSeqNodeIn(p, t)) : o->getHead(front ? 5 : 0);
  const std::int64_t stop = front ? tailNode(t) : headNode(t);
  std::int64_t guard = o->getNodeCount() + 2;
  for (std::int64_t y = from; y != stop && y != SubSeqGraph::NoNode && guard-- > 0; y = subSeqTowardSink(o, y)) {
    if (!visit(y, true)) return;
    if (y == (front ? kSubSeqSink : kSubSeqSource)) break;
  }
}

// The not-seq filter of 9 for side t at one end: past the common head (tail) of the other graph O,
// the first common pair that T = graph t has not placed there, or the candidates next at that end
// of O, bound what can be next at that end of T.
void ZovsSameSubSequenceI::filterNotSequenced(int t, bool front) {
  const int s = 3 - t;
  const SubSeqGraph* o = graphOf(s);
  const SubSeqGraph* other = graphOf(t);
  ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf((t == 1 ? first_ : second_)->getResource());
  auto there = [&](const Pair* r) { return other->node(subSeqNodeIn(r, t)); };
  // On O's chain at this end: a common pair placed at the other end of T ends the filter; one
  // present in O that T has not placed at this end filters T and ends it.
  auto onChain = [&](std::int64_t x, bool rankedFirst) {
    Pair* r = livePair(s, x);
    if (!r || !(r->status & Common) || o->node(x)->isAbsent()) return true;
    if (subSeqRankedAt(there(r), !front)) return false;
    if (o->node(x)->isPresent() && !subSeqRankedAt(there(r), front)) {
      filter(s, r, front, rankedFirst, !rankedFirst);
      return false;
    }
    return true;
  };
  // 1. O's chain at this end, from the common head (tail) to its unranked end.
  const std::int64_t matched = front ? headNode(s) : tailNode(s);
  const std::int64_t chainEnd = o->getHead(front ? 0 : 5);
  if (matched != chainEnd &&
      !subSeqWalk(o, subSeqTowardHead(o, matched), chainEnd, true, [&](std::int64_t x) { return onChain(x, front); }))
    return;
  const std::uint64_t commonIfOwn = subSeqCommonIf(s);
  const std::uint64_t commonIfThere = subSeqCommonIf(t);
  bool acceptable = true;
  bool remembered = false;
  // Whether an unranked node of O is present: without one, O's unranked nodes may all be absent and
  // the candidates say nothing.
  bool anyPresent = false;
  // 2. The sections that can be next at this end.
  const std::int64_t candidatesFrom = o->getHead(front ? 1 : 2);
  const std::int64_t candidatesTo = o->getHead(front ? 3 : 4);
  subSeqWalkBefore(o, candidatesFrom, candidatesTo, [&](std::int64_t x) {
    if (o->node(x)->isAbsent()) return true;
    anyPresent = anyPresent || o->node(x)->isPresent();
    const Pair* r = livePair(s, x);
    const bool fits = r && !(r->status & NotCommon) && (r->status & commonIfOwn) && !subSeqRankedAt(there(r), front);
    if (!fits) acceptable = false;
    if (fits && !remembered && (r->status & Common) && o->node(x)->isPresent()) remembered = true;
    return acceptable || !remembered;
  });
  // 3. The other sections: while the candidates are acceptable, their pairs cannot be next at that
  // end of T.
  auto others = [&](std::int64_t x) {
    if (remembered && !acceptable) return false;
    if (o->node(x)->isAbsent()) return true;
    anyPresent = anyPresent || o->node(x)->isPresent();
    Pair* r = livePair(s, x);
    if (!r || (r->status & NotCommon)) return true;
    const std::int64_t y = subSeqNodeIn(r, t);
    const SubSeqNode* node = other->node(y);
    bool filtered = false;
    if (acceptable && (r->status & commonIfThere) && !subSeqRankedAt(node, !front)) {
      filtered = true;
      if (!node->isAbsent() && (front ? node->canBeFirst() : node->canBeLast()) && !node->isRanked()) {
        if (front)
          ct->rankNotFirst(ct->getNodeDemand(y));
        else
          ct->rankNotLast(ct->getNodeDemand(y));
      }
    }
    if (!remembered && (r->status & Common) && o->node(x)->isPresent() && (!subSeqRankedAt(node, front) || filtered))
      remembered = true;
    return true;
  };
  if (front) {
    subSeqWalkBefore(o, o->getHead(3), o->getHead(5), others);
  } else if (subSeqWalkBefore(o, o->getHead(4), o->getHead(5), others)) {
    subSeqWalkBefore(o, o->getHead(1), o->getHead(2), others);
  }
  // 4. A common pair present in O that T has not placed at this end, or the candidates when one of
  // O's unranked nodes is present, come before (after) O's other chain.
  if (remembered || (acceptable && anyPresent)) {
    filter(s, nullptr, front, false, false);
    return;
  }
  // Else the first common pair of O's other chain, from its unranked end to the common tail (head).
  const std::int64_t stop = front ? tailNode(s) : headNode(s);
  std::int64_t guard = o->getNodeCount() + 2;
  for (std::int64_t x = o->getHead(front ? 5 : 0); x != stop && x != SubSeqGraph::NoNode && guard-- > 0;
       x = subSeqTowardSink(o, x)) {
    if (!onChain(x, !front)) return;
    if (x == (front ? kSubSeqSink : kSubSeqSource)) break;
  }
}

// The common head (front) or tail: the pairs met in the same order along the ranked-first
// (ranked-last) chains of both graphs. The next pair of each chain must be present and common to
// extend it; two different next common pairs fail.
void ZovsSameSubSequenceI::advance(bool front) {
  std::int64_t at[2] = {front ? headNode(1) : tailNode(1), front ? headNode(2) : tailNode(2)};
  const SubSeqGraph* graphs[2] = {graph1_, graph2_};
  auto continues = [&](int k) { return at[k] != graphs[k]->getHead(front ? 0 : 5); };
  if (!continues(0) || !continues(1)) {
    if (strictOrder_) mirrorNext(front, at);
    return;
  }
  Pair* matched = front ? head_ : tail_;
  for (;;) {
    Pair* next[2] = {nullptr, nullptr};
    std::int64_t where[2] = {at[0], at[1]};
    for (int k = 0; k < 2; ++k) {
      const SubSeqGraph* g = graphs[k];
      Pair* c = nullptr;
      while (!c && where[k] != g->getHead(front ? 0 : 5)) {
        where[k] = subSeqTowardHead(g, where[k]);
        ++scanSteps_;
        c = livePair(k + 1, where[k]);
      }
      if (!c) break;
      const SubSeqNode* node = g->node(where[k]);
      if (!(c->status & Settled)) evaluate(c);
      if (node->isAbsent() || (c->status & NotCommon)) {
        makeNotCommon(c);
        break;
      }
      if (!node->isPresent() || !(c->status & Common)) break;
      next[k] = c;
    }
    if (!next[0] || !next[1]) break;
    // Fails: both are marked common.
    if (next[0] != next[1]) makeNotCommon(next[0]);
    matched = next[0];
    at[0] = where[0];
    at[1] = where[1];
  }
  ZovManagerI* m = getManager();
  if (front && matched != head_) m->setReversible(head_, matched);
  if (!front && matched != tail_) m->setReversible(tail_, matched);
  if (strictOrder_) mirrorNext(front, at);
}

// In a strict group the present intervals come in one order: when one graph's ranked-first
// (ranked-last) chain goes on past the common head (tail) with a present common pair and the
// other's holds nothing past it, that pair's node is the next one ranked first (last) in the other
// graph.
void ZovsSameSubSequenceI::mirrorNext(bool front, const std::int64_t* at) {
  const SubSeqGraph* graphs[2] = {graph1_, graph2_};
  ZovsSequenceI* sequences[2] = {first_, second_};
  Pair* nextPresent[2] = {nullptr, nullptr};
  bool nothing[2] = {true, true};
  for (int k = 0; k < 2; ++k) {
    const SubSeqGraph* g = graphs[k];
    if (at[k] == g->getHead(front ? 0 : 5)) continue;
    const std::int64_t x = subSeqTowardHead(g, at[k]);
    if (g->node(x)->isAbsent()) continue;
    nothing[k] = false;
    Pair* p = livePair(k + 1, x);
    if (p && g->node(x)->isPresent() && (p->status & Common)) nextPresent[k] = p;
  }
  for (int k = 0; k < 2; ++k) {
    const int o = 1 - k;
    Pair* p = nextPresent[k];
    if (!p || !nothing[o]) continue;
    const std::int64_t x = subSeqNodeIn(p, o + 1);
    const SubSeqNode* node = graphs[o]->node(x);
    if (node->isRanked() || node->isAbsent()) continue;
    ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(sequences[o]->getResource());
    if (front)
      ct->rankFirst(ct->getNodeDemand(x));
    else
      ct->rankLastInDecision(ct->getNodeDemand(x), ct->nextFreeLastPosition(), kSubSequenceOrigin);
    return;
  }
}

void ZovsSameSubSequenceI::propagate() {
  if (pairCount_ < 2 || !graph1_ || !graph2_) return;
  std::int64_t live = 0;
  for (std::int64_t k = 0; k < pairCount_; ++k) {
    Pair* p = &list_[k];
    if (!isLive(p)) continue;
    if (!(p->status & Settled)) evaluate(p);
    if (p->status & NotCommon)
      removePair(p);
    else
      ++live;
  }
  if (live < 2) return;
  scanFromSink(1);
  scanFromSink(2);
  scanChain(1, true, false);
  scanChain(2, true, false);
  advance(true);
  scanChain(1, false, false);
  scanChain(2, false, false);
  advance(false);
  for (int side = 1; side <= 2; ++side) {
    filterNotSequenced(side, true);
    filterNotSequenced(side, false);
  }
}

// --- the demons' reactions

void ZovsSameSubSequenceI::reactToChain(int side, bool front) {
  if (!graph1_ || !graph2_ || !pairs1_) return;
  scanChain(side, front, true);
  advance(front);
}

void ZovsSameSubSequenceI::reactToEnds(int side) {
  if (!graph1_ || !graph2_ || !pairs1_) return;
  filterNotSequenced(side, true);
  filterNotSequenced(side, false);
  filterNotSequenced(3 - side, true);
  filterNotSequenced(3 - side, false);
}

void ZovsSameSubSequenceI::reactToPair(Pair* p) {
  if (!isLive(p)) return;
  if (!(p->status & Settled)) evaluate(p);
  if (!(p->status & NotCommon)) return;
  removePair(p);
  const SubSeqNode* a = graph1_->node(p->node1);
  const SubSeqNode* b = graph2_->node(p->node2);
  if (a->isRankedFirst() || b->isRankedFirst()) advance(true);
  if (a->isRankedLast() || b->isRankedLast()) advance(false);
}

void ZovsSameSubSequenceI::reactToNode(int side, std::int64_t x) {
  const SubSeqGraph* g = graphOf(side);
  if (!g || !pairs1_ || x < 2 || x >= g->getNodeCount() + 2) return;
  const SubSeqNode* node = g->node(x);
  Pair* p = livePair(side, x);
  if (node->isAbsent()) {
    if (!p) return;
    makeNotCommon(p);
    // An absent node keeps no ranked bit: the chains may have lost a pair that held them apart.
    advance(true);
    advance(false);
    return;
  }
  if (!p) {
    const std::int64_t flag = side == 1 ? Unpaired1 : Unpaired2;
    if (!(scanFlags_ & flag)) getManager()->setReversible(scanFlags_, scanFlags_ | flag);
    return;
  }
  if (!(p->status & Settled)) evaluate(p);
  if (p->status & NotCommon) {
    removePair(p);
    return;
  }
  if (!(p->status & Common)) return;
  for (int t : {side, 3 - side}) {
    checkOrder(t, p, true);
    checkOrder(t, p, false);
  }
  const SubSeqNode* a = graphOf(side)->node(subSeqNodeIn(p, side));
  const SubSeqNode* b = graphOf(3 - side)->node(subSeqNodeIn(p, 3 - side));
  if (!b->isPresent()) return;
  if (a->isRankedFirst() && b->isRankedFirst()) {
    advance(true);
  } else if (a->isRankedLast() && b->isRankedLast()) {
    advance(false);
  } else if (!a->isRanked() || !b->isRanked()) {
    for (int t : {side, 3 - side}) {
      const SubSeqNode* own = t == side ? a : b;
      filter(t, p, true, own->isRankedFirst(), own->isRankedLast());
      filter(t, p, false, own->isRankedFirst(), own->isRankedLast());
    }
  }
}
