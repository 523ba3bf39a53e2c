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
constexpr int kSubSequencePriority = 3;

using Pair = ZovsSameSubSequencePair;
using Sub = ZovsSameSubSequenceI;

const ZovsPrecGraphI* subSequenceGraph(const ZovsSequenceI* s) {
  ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(s->getResource());
  return ct ? ct->getGraph() : nullptr;
}

// Whether node x comes before node y in every order the graph still allows for the two present.
bool subSequenceBefore(const ZovsPrecGraphI* g, std::int64_t x, std::int64_t y) {
  const ZovsPrecGraphNode* a = g->node(x);
  const ZovsPrecGraphNode* b = g->node(y);
  if (a->isRankedFirst()) return !b->isRankedFirst() || a->rank() < b->rank();
  if (b->isRankedFirst()) return false;
  if (b->isRankedLast()) return !a->isRankedLast() || a->rank() > b->rank();
  if (a->isRankedLast()) return false;
  return g->isKnownBefore(x, y);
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

// Every two live pairs of which one is common: when their orders in the two graphs contradict,
// the other one is made not common (both common: failure).
void ZovsSameSubSequenceI::checkOrders() {
  std::int64_t* live = scratch_;
  std::int64_t n = 0;
  for (std::int64_t k = 0; k < pairCount_; ++k) {
    Pair* p = &list_[k];
    if (!isLive(p)) continue;
    evaluate(p);
    if (p->status & NotCommon)
      removePair(p);
    else
      live[n++] = k;
  }
  for (std::int64_t u = 0; u < n; ++u) {
    Pair* p = &list_[live[u]];
    for (std::int64_t v = u + 1; v < n && isLive(p); ++v) {
      Pair* q = &list_[live[v]];
      if (!isLive(q)) continue;
      const bool cp = (p->status & Common) != 0;
      const bool cq = (q->status & Common) != 0;
      if (!cp && !cq) continue;
      const bool conflict =
          (subSequenceBefore(graph1_, p->node1, q->node1) && subSequenceBefore(graph2_, q->node2, p->node2)) ||
          (subSequenceBefore(graph1_, q->node1, p->node1) && subSequenceBefore(graph2_, p->node2, q->node2));
      if (!conflict) continue;
      makeNotCommon(cp ? q : p);
    }
  }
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
  checkOrders();
  advance(true);
  advance(false);
}

// The reactions gather into one propagation of the constraint.
void ZovsSameSubSequenceI::reactToPair(Pair* p) {
  if (!isLive(p)) return;
  evaluate(p);
  if (p->status & (Common | NotCommon)) push(kSubSequencePriority);
}

void ZovsSameSubSequenceI::reactToChain(int, bool) { push(kSubSequencePriority); }

void ZovsSameSubSequenceI::reactToNode(int side, std::int64_t node) {
  if (node >= 0) {
    const Pair* p = getPair(side, node);
    const ZovsPrecGraphI* g = side == 1 ? graph1_ : graph2_;
    // A node without pair changes no order of the pairs.
    if (!p && g && !g->node(node)->isAbsent()) return;
  }
  push(kSubSequencePriority);
}
