#include "zovp/sched/same_sequence.h"

#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"

namespace {

constexpr std::int32_t kSameSequenceOrigin = 25;
constexpr std::uint64_t kQueued = 1;
constexpr std::uint64_t kDone = 2;

// The interval's record: the intervals that correspond to it, then its position.
ZovRevPtrStack* correspondents(ZovsIntervalVarI* x) {
  return reinterpret_cast<ZovRevPtrStack*>(x->getSameSequenceRecord());
}
void setRecordPosition(ZovsIntervalVarI* x, std::int64_t position) { x->getSameSequenceRecord()[3] = position; }

std::int64_t positionIn(const ZovsSequenceI* s, const ZovsIntervalVarI* x) {
  for (std::int64_t i = 0; i < s->getCount(); ++i)
    if (s->getInterval(i) == x) return i;
  return -1;
}

const ZovsPrecGraphI* graphOf(const ZovsSequenceI* s) {
  ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(s->getResource());
  const ZovsPrecGraphI* g = ct ? ct->getGraph() : nullptr;
  return g && g->isClosed() ? g : nullptr;
}

// Pushes a constraint when a graph it watches changes.
class ZovsSameSequencePushDemonI final : public ZovKSRDemonI {
public:
  ZovsSameSequencePushDemonI(ZovManagerI* m, ZovKSRConstraintI* c) : ZovKSRDemonI(m), constraint_(c) {}
  void propagate() override { constraint_->push(3); }

private:
  ZovKSRConstraintI* constraint_;
};
class ZovsSameSequenceGraphDemonI final : public ZovsPrecGraphDemonI {
public:
  ZovsSameSequenceGraphDemonI(ZovManagerI* m, ZovKSRConstraintI* c) : ZovsPrecGraphDemonI(m), constraint_(c) {}
  void propagate() override { constraint_->push(3); }

private:
  ZovKSRConstraintI* constraint_;
};

void watchGraphOf(ZovsSequenceI* s, ZovKSRConstraintI* c) {
  ZovManagerI* m = s->getManager();
  auto* record = static_cast<ZovsPrecGraphGlobalDemon*>(s->getResource()->getPrecGraphDemons());
  record->enqueueFirst(m, m->make<ZovsSameSequencePushDemonI>(m, c));
  record->enqueueSecond(m, m->make<ZovsSameSequencePushDemonI>(m, c));
  record->addUnrankedDemon(m, m->make<ZovsSameSequencePushDemonI>(m, c));
  record->addDemon(m, m->make<ZovsSameSequenceGraphDemonI>(m, c));
}

bool isAbsentDemand(const ZovsPrecGraphI* g, const ZovsDemandI* d) {
  return d->getInterval()->isAbsent() || g->node(d->getNodeIndex())->isAbsent();
}

// Whether x comes before y in every order the graph still allows (both not absent).
bool orderedBefore(const ZovsPrecGraphI* g, std::int64_t x, std::int64_t y) {
  const ZovsPrecGraphNode* a = g->node(x);
  const ZovsPrecGraphNode* b = g->node(y);
  if (a->isRankedFirst()) return !b->isRankedFirst() || a->rank() < b->rank();
  if (b->isRankedFirst()) return false;
  if (b->isRankedLast()) return !a->isRankedLast() || a->rank() > b->rank();
  if (a->isRankedLast()) return false;
  return g->isKnownBefore(x, y);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

ZovsSameSequenceI::ZovsSameSequenceI(ZovsSequenceI* first, ZovsSequenceI* second, bool strict)
    : first_(first), second_(second), strict_(strict ? 1 : 0) {
  for (ZovsSequenceI* s : {first, second})
    for (std::int64_t i = 0; i < s->getCount(); ++i) s->getInterval(i)->getSameSequenceRecord();
  registerWithScheduler();
}

ZovsSameSequenceI::ZovsSameSequenceI(ZovsSequenceI* first, ZovsSequenceI* second, std::int64_t n,
                                     ZovsIntervalVarI* const* pairs, bool strict)
    : first_(first), second_(second), strict_(strict ? 1 : 0) {
  for (ZovsSequenceI* s : {first, second})
    for (std::int64_t i = 0; i < s->getCount(); ++i) {
      s->getInterval(i)->getSameSequenceRecord();
      setRecordPosition(s->getInterval(i), i);
    }
  std::int64_t c1 = first->getCount();
  std::int64_t c2 = second->getCount();
  auto* buffer = static_cast<std::int64_t*>(manager()->alloc(static_cast<std::uint64_t>(c1 + c2 + 1) * 8));
  for (std::int64_t k = 0; k < c1 + c2; ++k) buffer[k] = -1;
  firstToSecond_ = buffer;
  secondToFirst_ = buffer + c1;
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t i = positionIn(first, pairs[k]);
    std::int64_t j = positionIn(second, pairs[n + k]);
    if (i < 0 || j < 0) continue;
    firstToSecond_[i] = j;
    secondToFirst_[j] = i;
  }
  registerWithScheduler();
}

ZovsSameSequenceI::~ZovsSameSequenceI() = default;

ZovManagerI* ZovsSameSequenceI::manager() const { return first_->getManager(); }

void ZovsSameSequenceI::registerWithScheduler() {
  ZovsSchedulerI* s = first_->getScheduler();
  if (strict_)
    s->addSameSequence(this);
  else
    s->addSameSubSequence(this);
}

void ZovsSameSequenceI::linkPresences() {
  for (std::int64_t i = 0; i < first_->getCount(); ++i) {
    std::int64_t j = toSecond(i);
    if (j < 0) continue;
    ZovsIntervalVarI* a = first_->getInterval(i);
    ZovsIntervalVarI* b = second_->getInterval(j);
    if (a->isPresent())
      b->setPresence(true, 10, kSameSequenceOrigin);
    else if (a->isAbsent())
      b->setPresence(false, 10, kSameSequenceOrigin);
    else if (b->isPresent())
      a->setPresence(true, 10, kSameSequenceOrigin);
    else if (b->isAbsent())
      a->setPresence(false, 10, kSameSequenceOrigin);
    else
      a->linkPresence(b);
  }
}

void ZovsSameSequenceI::addToSequences() {
  ZovManagerI* m = manager();
  first_->getSameSequenceRecords().push(m, this);
  second_->getSameSequenceRecords().push(m, this);
}

bool ZovsSameSequenceI::isPromotable() const {
  if (first_->getCount() != second_->getCount()) return false;
  for (std::int64_t i = 0; i < first_->getCount(); ++i) {
    std::int64_t j = toSecond(i);
    if (j < 0) return false;
    const ZovsIntervalVarI* a = first_->getInterval(i);
    const ZovsIntervalVarI* b = second_->getInterval(j);
    if (a->isPresent() || b->isPresent()) {
      if (!(a->isPresent() && b->isPresent())) return false;
    } else if (a->isAbsent() || b->isAbsent()) {
      if (!(a->isAbsent() && b->isAbsent())) return false;
    } else {
      bool ifOther = false;
      bool ifThis = false;
      if (!a->getPresenceRelation(b, ifOther, ifThis) || !ifOther || !ifThis) return false;
    }
  }
  return true;
}

void ZovsSameSequenceI::promote() { manager()->setReversible(strict_, std::int64_t{1}); }

void ZovsSameSequenceI::reverse() {
  ZovManagerI* m = manager();
  ZovsSequenceI* f = first_;
  std::int64_t* a = firstToSecond_;
  m->setReversible(first_, second_);
  m->setReversible(second_, f);
  m->setReversible(firstToSecond_, secondToFirst_);
  m->setReversible(secondToFirst_, a);
}

void ZovsSameSequenceI::rebase() {
  ZovManagerI* m = manager();
  ZovsSequenceI* s = first_;
  ZovsSequenceI* r = s->getRepresentative();
  for (std::int64_t i = 0; i < r->getCount() && i < second_->getCount(); ++i)
    correspondents(r->getInterval(i))->push(m, second_->getInterval(i));
  if (s == r) return;
  auto* link = static_cast<ZovsSameSequenceI*>(s->getGroupLink());
  if (link && link->firstToSecond_) {
    std::int64_t n = r->getCount();
    std::int64_t c2 = second_->getCount();
    auto* buffer = static_cast<std::int64_t*>(m->alloc(static_cast<std::uint64_t>(n + c2 + 1) * 8));
    for (std::int64_t k = 0; k < n + c2; ++k) buffer[k] = -1;
    // From r's positions through s (the link) and then to t (this record).
    for (std::int64_t i = 0; i < n; ++i) {
      std::int64_t p = link->toSecond(i);
      std::int64_t q = p < 0 ? -1 : toSecond(p);
      buffer[i] = q;
      if (q >= 0 && q < c2) buffer[n + q] = i;
    }
    m->setReversible(firstToSecond_, buffer);
    m->setReversible(secondToFirst_, buffer + n);
  }
  m->setReversible(first_, r);
}

void ZovsSameSequenceI::checkCycle() {
  ZovsSequenceI* s = first_;
  ZovsSequenceI* t = second_;
  ZovsSequenceI* r = s->getRepresentative();
  auto* ls = static_cast<ZovsSameSequenceI*>(s->getGroupLink());
  auto* lt = static_cast<ZovsSameSequenceI*>(t->getGroupLink());
  for (std::int64_t i = 0; i < r->getCount(); ++i) {
    std::int64_t p = ls && s != r ? ls->toSecond(i) : i;
    std::int64_t a = p < 0 ? -1 : toSecond(p);
    std::int64_t b = lt && t != r ? lt->toSecond(i) : i;
    if (a != b) r->getInterval(i)->setPresence(false, 10, kSameSequenceOrigin);
  }
}

// ---------------------------------------------------------------------------------------------
// The grouping pass

namespace {

void reorderIntervals(ZovsSequenceI* s) {
  auto* link = static_cast<ZovsSameSequenceI*>(s->getGroupLink());
  if (!link || !link->getFirstToSecond()) return;
  ZovManagerI* m = s->getManager();
  std::int64_t n = s->getCount();
  auto* intervals = static_cast<ZovsIntervalVarI**>(m->alloc(static_cast<std::uint64_t>(n + 1) * sizeof(void*)));
  std::int64_t* types = nullptr;
  if (s->getTypes()) types = static_cast<std::int64_t*>(m->alloc(static_cast<std::uint64_t>(n + 1) * 8));
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t j = link->toSecond(i);
    if (j < 0 || j >= n) j = i;
    intervals[i] = s->getInterval(j);
    if (types) types[i] = s->getTypes()[j];
  }
  s->replacePositions(intervals, types);
}

}  // namespace

void ZovsGroupSameSequences(ZovsSchedulerI* scheduler) {
  ZovRevPtrStack& strict = scheduler->getRegistryForChange(ZovsSchedulerI::SameSequences);
  ZovRevPtrStack& common = scheduler->getRegistryForChange(ZovsSchedulerI::SameSubSequences);
  if (strict.size() == 0 && common.size() == 0) return;
  ZovManagerI* m = scheduler->getManager();
  for (std::int64_t k = 0; k < strict.size(); ++k) static_cast<ZovsSameSequenceI*>(strict[k])->linkPresences();
  for (std::int64_t k = 0; k < common.size();) {
    auto* r = static_cast<ZovsSameSequenceI*>(common[k]);
    if (!r->isPromotable()) {
      ++k;
      continue;
    }
    r->promote();
    strict.push(m, r);
    // The last record takes its place and is examined next.
    common.takeLastInto(m, k);
  }
  for (std::int64_t k = 0; k < strict.size(); ++k) static_cast<ZovsSameSequenceI*>(strict[k])->addToSequences();
  const ZovRevPtrStack& sequences = scheduler->getRegistry(ZovsSchedulerI::Sequences);
  for (std::int64_t k = 0; k < sequences.size(); ++k) static_cast<ZovsSequenceI*>(sequences[k])->setVisitMarks(0);
  auto** stack =
      static_cast<ZovsSequenceI**>(m->alloc(static_cast<std::uint64_t>(sequences.size() + 1) * sizeof(void*)));
  for (std::int64_t k = 0; k < sequences.size(); ++k) {
    auto* g = static_cast<ZovsSequenceI*>(sequences[k]);
    if (g->getSameSequenceRecords().size() == 0 || (g->getVisitMarks() & kDone)) continue;
    g->setRepresentative(g);
    std::int64_t top = 0;
    stack[top++] = g;
    while (top > 0) {
      ZovsSequenceI* s = stack[--top];
      s->setVisitMarks(s->getVisitMarks() | kDone);
      ZovRevPtrStack& records = s->getSameSequenceRecords();
      for (std::int64_t i = 0; i < records.size(); ++i) {
        auto* r = static_cast<ZovsSameSequenceI*>(records[i]);
        if (r == r->getFirst()->getGroupLink() || r == r->getSecond()->getGroupLink()) continue;
        if (r->getSecond() == s) r->reverse();
        ZovsSequenceI* t = r->getSecond();
        if (t->getVisitMarks() & kQueued) {
          r->checkCycle();
        } else if (t->getVisitMarks() & kDone) {
          continue;
        } else {
          r->rebase();
          t->setRepresentative(g);
          t->setGroupLink(r);
          stack[top++] = t;
          t->setVisitMarks(t->getVisitMarks() | kQueued);
        }
      }
    }
  }
  for (std::int64_t k = 0; k < sequences.size(); ++k) {
    auto* s = static_cast<ZovsSequenceI*>(sequences[k]);
    if (s->getSameSequenceRecords().size() == 0 || s->getRepresentative() == s) continue;
    reorderIntervals(s);
    m->add(m->make<ZovsSameSequenceOrderI>(m, s, s->getRepresentative()));
  }
  for (std::int64_t k = 0; k < common.size(); ++k)
    m->add(m->make<ZovsSameSubSequenceI>(m, static_cast<ZovsSameSequenceI*>(common[k])));
}

// ---------------------------------------------------------------------------------------------
// One order for a sequence and its representative

ZovsSameSequenceOrderI::ZovsSameSequenceOrderI(ZovManagerI* manager, ZovsSequenceI* sequence,
                                               ZovsSequenceI* representative)
    : ZovKSRConstraintI(manager), sequence_(sequence), representative_(representative) {}

void ZovsSameSequenceOrderI::post() {
  ZovManagerI* m = getManager();
  std::int64_t n = sequence_->getCount() + 2;
  for (auto*& p : positions_) p = static_cast<std::int64_t*>(m->alloc(static_cast<std::uint64_t>(n) * 8));
  for (auto*& p : scratch_) p = static_cast<std::int64_t*>(m->alloc(static_cast<std::uint64_t>(n) * 8));
  watchGraphOf(sequence_, this);
  watchGraphOf(representative_, this);
}

void ZovsSameSequenceOrderI::display(std::ostream& os) const { os << "ZovsSameSequenceOrderI"; }
void ZovsSameSequenceOrderI::metaPostDemon(ZovKSRDemonI*) {
  KivsMetaConstraintNotAllowed("src/zovssamesequencei", "ZovsSameSequenceOrderI::metaPostDemon", 1).raise();
}
ZovKSRConstraintI* ZovsSameSequenceOrderI::makeOpposite() {
  KivsMetaConstraintNotAllowed("src/zovssamesequencei", "ZovsSameSequenceOrderI::makeOpposite", 1).raise();
  return nullptr;
}

void ZovsSameSequenceOrderI::propagate() {
  ZovsSequenceI* seqs[2] = {representative_, sequence_};
  const ZovsPrecGraphI* g[2] = {graphOf(seqs[0]), graphOf(seqs[1])};
  if (!g[0] || !g[1]) return;
  std::int64_t n = sequence_->getCount();
  if (representative_->getCount() != n) return;
  // The present nodes of each ranked chain, as positions: the ranked-first chain from the source,
  // the ranked-last chain towards the sink.
  std::int64_t* firsts[2] = {scratch_[0], scratch_[1]};
  std::int64_t* lasts[2] = {scratch_[2], scratch_[3]};
  std::int64_t firstCount[2] = {0, 0};
  std::int64_t lastCount[2] = {0, 0};
  bool clean[2] = {true, true};  // no undecided node on the ranked-first chain
  bool complete[2] = {true, true};
  for (int k = 0; k < 2; ++k) {
    std::int64_t* pos = positions_[k];
    for (std::int64_t i = 0; i < n; ++i) {
      ZovsDemandI* d = seqs[k]->getNode(seqs[k]->getInterval(i));
      if (d->getNodeIndex() < 0) return;
      pos[d->getNodeIndex()] = i;
    }
    for (std::int64_t x = 2; x < n + 2; ++x) {
      const ZovsPrecGraphNode* node = g[k]->node(x);
      ZovsDemandI* d = ZovsPrecGraphCtOf(seqs[k]->getResource())->getNodeDemand(x);
      if (!d || isAbsentDemand(g[k], d)) continue;
      bool present = d->getInterval()->isPresent();
      if (node->isRankedFirst()) {
        if (present) firsts[k][firstCount[k]++] = x;
        if (!present) clean[k] = false;
      } else if (node->isRankedLast()) {
        if (present) lasts[k][lastCount[k]++] = x;
      } else {
        complete[k] = false;
      }
    }
    const ZovsPrecGraphI* gk = g[k];
    std::sort(firsts[k], firsts[k] + firstCount[k],
              [gk](std::int64_t a, std::int64_t b) { return gk->node(a)->rank() < gk->node(b)->rank(); });
    std::sort(lasts[k], lasts[k] + lastCount[k],
              [gk](std::int64_t a, std::int64_t b) { return gk->node(a)->rank() > gk->node(b)->rank(); });
    for (std::int64_t i = 0; i < firstCount[k]; ++i) firsts[k][i] = pos[firsts[k][i]];
    for (std::int64_t i = 0; i < lastCount[k]; ++i) lasts[k][i] = pos[lasts[k][i]];
  }
  ZovManagerI* m = getManager();
  std::int64_t common = std::min(firstCount[0], firstCount[1]);
  for (std::int64_t i = 0; i < common; ++i)
    if (firsts[0][i] != firsts[1][i]) m->fail();
  for (std::int64_t i = 0; i < std::min(lastCount[0], lastCount[1]); ++i)
    if (lasts[0][lastCount[0] - 1 - i] != lasts[1][lastCount[1] - 1 - i]) m->fail();
  if (complete[0] && complete[1]) {
    if (firstCount[0] + lastCount[0] != firstCount[1] + lastCount[1]) m->fail();
    for (std::int64_t i = 0; i < firstCount[0] + lastCount[0]; ++i) {
      std::int64_t a = i < firstCount[0] ? firsts[0][i] : lasts[0][i - firstCount[0]];
      std::int64_t b = i < firstCount[1] ? firsts[1][i] : lasts[1][i - firstCount[1]];
      if (a != b) m->fail();
    }
    return;
  }
  // The longer ranked-first chain ranks the next interval of the other one.
  for (int k = 0; k < 2; ++k) {
    int o = 1 - k;
    if (firstCount[k] <= firstCount[o] || !clean[o]) continue;
    std::int64_t position = firsts[k][firstCount[o]];
    ZovsDemandI* d = seqs[o]->getNode(seqs[o]->getInterval(position));
    const ZovsPrecGraphNode* node = g[o]->node(d->getNodeIndex());
    if (node->isRanked() || isAbsentDemand(g[o], d)) continue;
    ZovsPrecGraphCtOf(seqs[o]->getResource())->rankFirst(d);
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Common subsequence

ZovsSameSubSequenceI::ZovsSameSubSequenceI(ZovManagerI* manager, ZovsSameSequenceI* record)
    : ZovKSRConstraintI(manager), record_(record) {}

void ZovsSameSubSequenceI::display(std::ostream& os) const {
  auto sequenceName = [](const ZovsSequenceI* q) {
    return q && q->getName() ? q->getName() : "ZovsIntervalSequenceVar";
  };
  os << (getName() ? getName() : "ZovsSameSubSequenceI") << "[" << sequenceName(record_->getFirst()) << ", "
     << sequenceName(record_->getSecond()) << "]";
}
void ZovsSameSubSequenceI::metaPostDemon(ZovKSRDemonI*) {
  KivsMetaConstraintNotAllowed("src/zovssamesequencei", "ZovsSameSubSequenceI::metaPostDemon", 1).raise();
}
ZovKSRConstraintI* ZovsSameSubSequenceI::makeOpposite() {
  KivsMetaConstraintNotAllowed("src/zovssamesequencei", "ZovsSameSubSequenceI::makeOpposite", 1).raise();
  return nullptr;
}

void ZovsSameSubSequenceI::post() {
  ZovManagerI* m = getManager();
  ZovsSequenceI* first = record_->getFirst();
  ZovsSequenceI* second = record_->getSecond();
  pairs_ = static_cast<ZovsDemandI**>(m->alloc(static_cast<std::uint64_t>(2 * first->getCount() + 2) * sizeof(void*)));
  for (std::int64_t i = 0; i < first->getCount(); ++i) {
    std::int64_t j = record_->toSecond(i);
    if (j < 0 || j >= second->getCount()) continue;
    ZovsIntervalVarI* a = first->getInterval(i);
    ZovsIntervalVarI* b = second->getInterval(j);
    bool ifOther = false;
    bool ifThis = false;
    if (!a->getPresenceRelation(b, ifOther, ifThis)) continue;
    pairs_[2 * pairCount_] = first->getNode(a);
    pairs_[2 * pairCount_ + 1] = second->getNode(b);
    ++pairCount_;
  }
  // A single pair orders nothing.
  if (pairCount_ < 2) return;
  watchGraphOf(first, this);
  watchGraphOf(second, this);
}

void ZovsSameSubSequenceI::makeNotCommon(std::int64_t k) {
  ZovsIntervalVarI* a = pairs_[2 * k]->getInterval();
  ZovsIntervalVarI* b = pairs_[2 * k + 1]->getInterval();
  if (a->isAbsent() || b->isAbsent()) return;
  bool ifOther = false;
  bool ifThis = false;
  if (!a->getPresenceRelation(b, ifOther, ifThis)) return;
  a->postPresenceExclusion(b, kSameSequenceOrigin);
}

void ZovsSameSubSequenceI::propagate() {
  if (pairCount_ < 2) return;
  const ZovsPrecGraphI* g1 = graphOf(record_->getFirst());
  const ZovsPrecGraphI* g2 = graphOf(record_->getSecond());
  if (!g1 || !g2) return;
  auto live = [&](std::int64_t k) {
    return !isAbsentDemand(g1, pairs_[2 * k]) && !isAbsentDemand(g2, pairs_[2 * k + 1]);
  };
  auto common = [&](std::int64_t k) {
    return pairs_[2 * k]->getInterval()->isPresent() && pairs_[2 * k + 1]->getInterval()->isPresent();
  };
  for (std::int64_t p = 0; p < pairCount_; ++p) {
    if (!live(p)) continue;
    for (std::int64_t q = p + 1; q < pairCount_; ++q) {
      if (!live(q) || !live(p)) continue;
      std::int64_t p1 = pairs_[2 * p]->getNodeIndex();
      std::int64_t p2 = pairs_[2 * p + 1]->getNodeIndex();
      std::int64_t q1 = pairs_[2 * q]->getNodeIndex();
      std::int64_t q2 = pairs_[2 * q + 1]->getNodeIndex();
      bool conflict = (orderedBefore(g1, p1, q1) && orderedBefore(g2, q2, p2)) ||
                      (orderedBefore(g1, q1, p1) && orderedBefore(g2, p2, q2));
      if (!conflict) continue;
      bool cp = common(p);
      bool cq = common(q);
      if (cp && cq) getManager()->fail();
      if (cp)
        makeNotCommon(q);
      else if (cq)
        makeNotCommon(p);
    }
  }
}
