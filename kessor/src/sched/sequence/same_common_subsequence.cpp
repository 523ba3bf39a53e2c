// The common-subsequence constraint between two sequences: the corresponding pairs whose two
// intervals are both present come in one order in both sequences.
#include <algorithm>
#include <limits>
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
constexpr int kSubSequencePriority = 3;

using Pair = ZovsSameSubSequencePair;
using Sub = ZovsSameSubSequenceI;

const ZovsPrecGraphI* subSequenceGraph(const ZovsSequenceI* s) {
  ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(s->getResource());
  return ct ? ct->getGraph() : nullptr;
}

// The nodes of a graph's ranked-first (front) or ranked-last chain, from the source (sink) on.
std::int64_t subSequenceChain(const ZovsPrecGraphI* g, bool front, std::int64_t* out) {
  std::int64_t n = 0;
  for (std::int64_t x = 2; x < g->getNodeCount() + 2; ++x) {
    const ZovsPrecGraphNode* node = g->node(x);
    if (front ? node->isRankedFirst() : node->isRankedLast()) out[n++] = x;
  }
  std::sort(out, out + n, [g](std::int64_t a, std::int64_t b) { return g->node(a)->rank() < g->node(b)->rank(); });
  return n;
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
  void propagate() override { c_->reactToNode(side_, -1); }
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
  scratch_ = static_cast<std::int64_t*>(m->alloc(static_cast<std::uint64_t>(2 * (c1 + c2)) * 8));
  walk_ = scratch_ + c1 + c2;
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

// The place of node x in the order of graph g as one number: the ranked-first nodes by rank, every
// unranked node at one place between the two chains, the ranked-last nodes by rank from the sink.
// Two nodes are known to come in one order exactly when their places differ.
static std::int64_t subSequencePlace(const ZovsPrecGraphI* g, std::int64_t x) {
  constexpr std::int64_t kUnranked = std::int64_t{1} << 33;
  const ZovsPrecGraphNode* node = g->node(x);
  if (node->isRankedFirst()) return node->rank();
  if (node->isRankedLast()) return 2 * kUnranked - node->rank();
  return kUnranked;
}

// The live pairs in the order of graph 1, walking its chain: the ranked-first chain from the source
// in rank order, then the unranked nodes and the ranked-last chain up to the sink. Two sweeps along
// it compare each pair with the common pairs placed before (after) it in graph 1: a pair that graph 2
// places before (after) one of them contradicts it and is made not common (a common one fails).
void ZovsSameSubSequenceI::checkOrders() {
  for (std::int64_t k = 0; k < pairCount_; ++k) {
    Pair* p = &list_[k];
    if (!isLive(p)) continue;
    evaluate(p);
    if (p->status & NotCommon) removePair(p);
  }
  std::int64_t* order = scratch_;
  std::int64_t n = 0;
  auto take = [&](std::int64_t x) {
    if (x >= 2 && pairs1_[x]) order[n++] = x;
  };
  const ZovsPrecGraphI* g = graph1_;
  for (std::int64_t x = g->node(ZovsPrecGraphI::StartNode)->preceding(); x != ZovsPrecGraphI::NoNode;
       x = g->node(x)->preceding())
    take(x);
  for (std::int64_t x = g->node(ZovsPrecGraphI::StartNode)->following(); x != ZovsPrecGraphI::EndNode;
       x = g->node(x)->following())
    take(x);
  // Nodes of one place in graph 1 (the unranked ones) are not ordered there: each is compared with
  // the places of the common pairs before (after) their group only.
  auto sweep = [&](bool forward) {
    std::int64_t bound = forward ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    std::int64_t k = forward ? 0 : n - 1;
    const std::int64_t step = forward ? 1 : -1;
    while (k >= 0 && k < n) {
      const std::int64_t place = subSequencePlace(g, order[k]);
      std::int64_t groupBound = bound;
      for (; k >= 0 && k < n && subSequencePlace(g, order[k]) == place; k += step) {
        Pair* q = pairs1_[order[k]];
        if (!q) continue;
        const std::int64_t there = subSequencePlace(graph2_, q->node2);
        ++orderComparisons_;
        if (forward ? bound > there : bound < there)
          makeNotCommon(q);
        else if (q->status & Common)
          groupBound = forward ? std::max(groupBound, there) : std::min(groupBound, there);
      }
      bound = groupBound;
    }
  };
  sweep(true);
  sweep(false);
}

// The common head (front) or tail: the pairs met in the same order along the ranked-first
// (ranked-last) chains of both graphs. The next pair of each chain must be present and common to
// extend it; two different next common pairs fail.
void ZovsSameSubSequenceI::advance(bool front) {
  const ZovsPrecGraphI* graphs[2] = {graph1_, graph2_};
  Pair** tables[2] = {pairs1_, pairs2_};
  std::int64_t* chains[2] = {scratch_, scratch_ + tableSize1_};
  std::int64_t lengths[2] = {0, 0};
  for (int t = 0; t < 2; ++t) {
    const ZovsPrecGraphI* g = graphs[t];
    for (std::int64_t x = 2; x < g->getNodeCount() + 2; ++x) {
      const ZovsPrecGraphNode* node = g->node(x);
      if (front ? node->isRankedFirst() : node->isRankedLast()) chains[t][lengths[t]++] = x;
    }
    std::sort(chains[t], chains[t] + lengths[t],
              [g](std::int64_t a, std::int64_t b) { return g->node(a)->rank() < g->node(b)->rank(); });
  }
  Pair* matched = nullptr;
  std::int64_t at[2] = {0, 0};
  for (;;) {
    Pair* next[2] = {nullptr, nullptr};
    for (int t = 0; t < 2; ++t) {
      while (at[t] < lengths[t] && !tables[t][chains[t][at[t]]]) ++at[t];
      if (at[t] == lengths[t]) break;
      Pair* c = tables[t][chains[t][at[t]]];
      const ZovsPrecGraphNode* node = graphs[t]->node(chains[t][at[t]]);
      evaluate(c);
      if (node->isAbsent() || (c->status & NotCommon)) {
        makeNotCommon(c);
        break;
      }
      if (!node->isPresent() || !(c->status & Common)) break;
      next[t] = c;
    }
    if (!next[0] || !next[1]) break;
    if (next[0] != next[1]) makeNotCommon(next[0]);
    matched = next[0];
    ++at[0];
    ++at[1];
  }
  if (strictOrder_) mirrorNext(front, chains, lengths, at);
  ZovManagerI* m = getManager();
  if (front && matched != head_) m->setReversible(head_, matched);
  if (!front && matched != tail_) m->setReversible(tail_, matched);
}

// In a strict group the present intervals come in one order: when one graph's ranked-first
// (ranked-last) chain goes on past the common head (tail) with a present pair and the other's holds
// nothing but absent nodes past it, that pair's node is the next one ranked first (last) in the
// other graph.
void ZovsSameSubSequenceI::mirrorNext(bool front, const std::int64_t* const* chains, const std::int64_t* lengths,
                                      const std::int64_t* at) {
  const ZovsPrecGraphI* graphs[2] = {graph1_, graph2_};
  Pair** tables[2] = {pairs1_, pairs2_};
  ZovsSequenceI* sequences[2] = {first_, second_};
  Pair* nextPresent[2] = {nullptr, nullptr};
  bool onlyAbsent[2] = {true, true};
  for (int t = 0; t < 2; ++t)
    for (std::int64_t k = at[t]; k < lengths[t]; ++k) {
      const ZovsPrecGraphNode* node = graphs[t]->node(chains[t][k]);
      if (node->isAbsent()) continue;
      onlyAbsent[t] = false;
      Pair* p = tables[t][chains[t][k]];
      if (p && node->isPresent() && (p->status & Common)) nextPresent[t] = p;
      break;
    }
  for (int t = 0; t < 2; ++t) {
    const int o = 1 - t;
    Pair* p = nextPresent[t];
    if (!p || !onlyAbsent[o]) continue;
    const std::int64_t x = o == 0 ? p->node1 : p->node2;
    const ZovsPrecGraphNode* node = graphs[o]->node(x);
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
  scanFromSink(1);
  scanFromSink(2);
  checkOrders();
  advance(true);
  advance(false);
  for (int side = 1; side <= 2; ++side) {
    filterNotSequenced(side, true);
    filterNotSequenced(side, false);
  }
}

// From the sink over the ranked-last chain and then the unranked nodes (those that can be last
// first): pairs that are not common are taken out on the way; the scan stops at a pair that may
// still be common without the other graph's interval deciding it, and at a node without pair that
// is not absent.
void ZovsSameSubSequenceI::scanFromSink(int side) {
  const std::int64_t done = side == 1 ? Scanned1 | Unpaired1 : Scanned2 | Unpaired2;
  if (scanFlags_ & done) return;
  const ZovsPrecGraphI* g = graphOf(side);
  Pair** table = tableOf(side);
  std::int64_t* order = walk_;
  std::int64_t n = subSequenceChain(g, false, order);
  // The unranked sections from the sink side: neither end, last only, both ends, first only.
  const std::int64_t unranked = n;
  for (std::int64_t x = 2; x < g->getNodeCount() + 2; ++x)
    if (!g->node(x)->isRanked()) order[n++] = x;
  auto section = [g](std::int64_t x) {
    const ZovsPrecGraphNode* node = g->node(x);
    return node->canBeFirst() ? (node->canBeLast() ? 2 : 3) : (node->canBeLast() ? 1 : 0);
  };
  std::stable_sort(order + unranked, order + n,
                   [&](std::int64_t a, std::int64_t b) { return section(a) < section(b); });
  const std::uint64_t decidedByThis = side == 1 ? CommonIfFirst : CommonIfSecond;
  for (std::int64_t k = 0; k < n; ++k) {
    const std::int64_t x = order[k];
    const bool absent = g->node(x)->isAbsent();
    Pair* p = table[x];
    if (!p) {
      if (absent) continue;
      getManager()->setReversible(scanFlags_, scanFlags_ | (side == 1 ? Unpaired1 : Unpaired2));
      return;
    }
    if (!(p->status & Settled)) evaluate(p);
    if (p->status & Common) continue;
    if (absent || (p->status & NotCommon)) {
      makeNotCommon(p);
      continue;
    }
    if (!(p->status & decidedByThis)) return;
  }
  getManager()->setReversible(scanFlags_, scanFlags_ | (side == 1 ? Scanned1 : Scanned2));
}

void ZovsSameSubSequenceI::filter(int side, Pair* p, bool front) {
  const ZovsPrecGraphI* own = graphOf(side);
  const ZovsPrecGraphI* other = graphOf(3 - side);
  Pair** table = tableOf(side);
  auto nodeIn = [](const Pair* q, int t) { return t == 1 ? q->node1 : q->node2; };
  auto rankedAt = [](const ZovsPrecGraphNode* node, bool first) {
    return first ? node->isRankedFirst() : node->isRankedLast();
  };
  const ZovsPrecGraphNode* at = p ? own->node(nodeIn(p, side)) : nullptr;
  const bool atEnd = at && rankedAt(at, front);
  const bool atOtherEnd = at && rankedAt(at, !front);
  if (p) {
    const ZovsPrecGraphNode* there = other->node(nodeIn(p, 3 - side));
    if ((atEnd || atOtherEnd) && there->isRanked()) return;
    // Not ranked in own graph, P precedes (follows) the whole other chain; only while the other
    // graph has not placed it at this end does that say anything.
    if (!atEnd && !atOtherEnd) {
      if (rankedAt(there, front)) return;
      p = nullptr;
    }
  }
  ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf((side == 1 ? second_ : first_)->getResource());
  const std::uint64_t commonIfOther = side == 1 ? CommonIfSecond : CommonIfFirst;
  // False ends the filter: a common pair the other graph has ranked bounds what can follow.
  auto visit = [&](std::int64_t x, bool onChain) {
    Pair* r = table[x];
    if (!r || r == p || own->node(x)->isAbsent() || (r->status & NotCommon)) return true;
    const std::int64_t y = nodeIn(r, 3 - side);
    const ZovsPrecGraphNode* node = other->node(y);
    if (node->isRanked()) return !(onChain && (r->status & Common));
    if (node->isAbsent() || !(r->status & (Common | commonIfOther))) return true;
    if (front ? !node->canBeFirst() : !node->canBeLast()) return true;
    if (front)
      ct->rankNotFirst(ct->getNodeDemand(y));
    else
      ct->rankNotLast(ct->getNodeDemand(y));
    return true;
  };
  std::int64_t* chain = walk_;
  std::int64_t n = 0;
  std::int64_t k = 0;
  if (atEnd) {
    // P's own chain beyond P, then the unranked nodes.
    n = subSequenceChain(own, front, chain);
    while (k < n && chain[k] != nodeIn(p, side)) ++k;
    for (++k; k < n; ++k)
      if (!visit(chain[k], true)) return;
    for (std::int64_t x = 2; x < own->getNodeCount() + 2; ++x)
      if (!own->node(x)->isRanked() && !visit(x, false)) return;
  }
  // The other chain from its unranked end (from past P when P is on it) up to the common tail
  // (head).
  n = subSequenceChain(own, !front, chain);
  k = n - 1;
  if (atOtherEnd) {
    while (k >= 0 && chain[k] != nodeIn(p, side)) --k;
    --k;
  }
  const Pair* end = front ? tail_ : head_;
  const std::int64_t stop = end ? nodeIn(end, side) : -1;
  for (; k >= 0 && chain[k] != stop; --k)
    if (!visit(chain[k], true)) return;
}

void ZovsSameSubSequenceI::filterNotSequenced(int side, bool front) {
  const int o = 3 - side;
  const ZovsPrecGraphI* own = graphOf(o);
  const ZovsPrecGraphI* other = graphOf(side);
  Pair** table = tableOf(o);
  auto otherNode = [o](const Pair* r) { return o == 1 ? r->node2 : r->node1; };
  auto rankedAt = [](const ZovsPrecGraphNode* node, bool first) {
    return first ? node->isRankedFirst() : node->isRankedLast();
  };
  // On a chain of O: a common pair T has placed at the other end ends the filter, one present in
  // O that T has not placed at this end filters T and ends it. True when the filter ends.
  auto bounds = [&](std::int64_t x) {
    Pair* r = table[x];
    if (!r || !(r->status & Common) || own->node(x)->isAbsent()) return false;
    const ZovsPrecGraphNode* node = other->node(otherNode(r));
    if (rankedAt(node, !front)) return true;
    if (!own->node(x)->isPresent() || rankedAt(node, front)) return false;
    filter(o, r, front);
    return true;
  };
  std::int64_t* chain = walk_;
  std::int64_t n = subSequenceChain(own, front, chain);
  for (std::int64_t k = 0; k < n; ++k)
    if (bounds(chain[k])) return;
  // Past the chain, the first present unranked node of O is one that can be next at that end. When
  // each of those would be common once present in O and is not at that end of T yet, a present node
  // of O that cannot be next at that end follows (precedes) a common pair T has not placed there:
  // its pair, common once present in T, cannot be next at that end of T.
  const std::uint64_t commonIfOwn = o == 1 ? CommonIfFirst : CommonIfSecond;
  const std::uint64_t commonIfOther = o == 1 ? CommonIfSecond : CommonIfFirst;
  auto atEnd = [front](const ZovsPrecGraphNode* node) { return front ? node->canBeFirst() : node->canBeLast(); };
  bool any = false;
  bool acceptable = true;
  bool anyPresent = false;
  // An unranked common pair present in O that T has not placed at that end precedes (follows) the
  // whole other chain of O.
  bool remembered = false;
  for (std::int64_t x = 2; x < own->getNodeCount() + 2; ++x) {
    const ZovsPrecGraphNode* node = own->node(x);
    if (node->isRanked() || node->isAbsent()) continue;
    anyPresent = anyPresent || node->isPresent();
    const Pair* r = table[x];
    const ZovsPrecGraphNode* t = r ? other->node(otherNode(r)) : nullptr;
    if (r && (r->status & Common) && node->isPresent() && !rankedAt(t, front)) remembered = true;
    if (!atEnd(node)) continue;
    any = true;
    if (!r || (r->status & NotCommon) || !(r->status & (Common | commonIfOwn)) || rankedAt(t, front))
      acceptable = false;
  }
  acceptable = acceptable && any;
  if (acceptable) {
    ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf((side == 1 ? first_ : second_)->getResource());
    for (std::int64_t x = 2; x < own->getNodeCount() + 2; ++x) {
      const ZovsPrecGraphNode* node = own->node(x);
      if (node->isRanked() || node->isAbsent() || atEnd(node)) continue;
      const Pair* r = table[x];
      if (!r || (r->status & NotCommon) || !(r->status & (Common | commonIfOther))) continue;
      const std::int64_t y = otherNode(r);
      const ZovsPrecGraphNode* t = other->node(y);
      if (t->isRanked() || t->isAbsent() || !atEnd(t)) continue;
      if (front)
        ct->rankNotFirst(ct->getNodeDemand(y));
      else
        ct->rankNotLast(ct->getNodeDemand(y));
    }
  }
  // A common pair present in O comes before (after) O's other chain: its pairs common once present
  // in T cannot be next at that end of T. That holds for the candidates only when one of O's
  // unranked nodes is present: else all of them may be absent in O.
  if (remembered || (acceptable && anyPresent)) {
    filter(o, nullptr, front);
    return;
  }
  // Else the first common pair on O's other chain, from its unranked end, that T has placed at
  // neither end bounds the pairs past it.
  n = subSequenceChain(own, !front, chain);
  const Pair* end = front ? tail_ : head_;
  const std::int64_t stop = end ? (o == 1 ? end->node1 : end->node2) : -1;
  for (std::int64_t k = n - 1; k >= 0 && chain[k] != stop; --k)
    if (bounds(chain[k])) return;
}

void ZovsSameSubSequenceI::filterCommon(Pair* p) {
  if (!(p->status & Common) || !graph1_->node(p->node1)->isPresent() || !graph2_->node(p->node2)->isPresent()) return;
  if (graph1_->node(p->node1)->isRanked() && graph2_->node(p->node2)->isRanked()) return;
  for (int side = 1; side <= 2; ++side) {
    filter(side, p, true);
    filter(side, p, false);
  }
}

// The reactions gather into one propagation of the constraint.
void ZovsSameSubSequenceI::reactToPair(Pair* p) {
  if (!isLive(p)) return;
  evaluate(p);
  // A pair that cannot be common leaves the tables at once; the head and tail follow in the
  // propagation.
  if (p->status & NotCommon) removePair(p);
  if (p->status & (Common | NotCommon)) push(kSubSequencePriority);
}

void ZovsSameSubSequenceI::reactToChain(int, bool) { push(kSubSequencePriority); }

void ZovsSameSubSequenceI::reactToNode(int side, std::int64_t node) {
  if (node >= 0) {
    const Pair* p = getPair(side, node);
    const ZovsPrecGraphI* g = side == 1 ? graph1_ : graph2_;
    // A node without pair changes no order of the pairs.
    if (!p && g && !g->node(node)->isAbsent()) {
      if (!(scanFlags_ & (side == 1 ? Unpaired1 : Unpaired2)))
        getManager()->setReversible(scanFlags_, scanFlags_ | (side == 1 ? Unpaired1 : Unpaired2));
      return;
    }
    if (p && isLive(p) && g && !g->node(node)->isAbsent()) {
      auto* q = const_cast<Pair*>(p);
      if (!(q->status & Settled)) evaluate(q);
      if (q->status & NotCommon)
        removePair(q);
      else
        filterCommon(q);
    }
  }
  push(kSubSequencePriority);
}
