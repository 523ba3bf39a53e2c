// Same-sequence records and their grouping when the scheduler initialises.
#include "zovp/sched/same_sequence.h"

#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"

namespace {

constexpr std::int32_t kSameSequenceOrigin = 25;
// The queued mark stays set after a sequence is popped, so a sequence that was reached through a
// record carries both marks in the end, while the one a group starts from carries only the done
// mark.
constexpr std::uint64_t kSameSeqQueued = 1;
constexpr std::uint64_t kSameSeqDone = 2;

// The interval's record: the intervals that correspond to it, then its position.
ZovRevPtrStack* sameSeqCorrespondents(ZovsIntervalVarI* x) {
  // The record is an array of 64-bit words: the stack object sits at its start and the position is
  // kept in word 3, so the layout here and in sameSeqSetPosition must change together.
  return reinterpret_cast<ZovRevPtrStack*>(x->getSameSequenceRecord());
}
void sameSeqSetPosition(ZovsIntervalVarI* x, std::int64_t position) { x->getSameSequenceRecord()[3] = position; }

// A linear scan that returns the first match, or -1 when x is not in s. The pair constructor runs
// it twice for each pair.
std::int64_t sameSeqPositionIn(const ZovsSequenceI* s, const ZovsIntervalVarI* x) {
  for (std::int64_t i = 0; i < s->getCount(); ++i)
    if (s->getInterval(i) == x) return i;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records
//
// Each sequence's order, which the times of its intervals decide, is tied to the other's: a time
// that would put an interval at a place the other sequence cannot match is ruled out without the
// interval being pushed on, so the times of every interval of both are read.

ZovsSameSequenceI::ZovsSameSequenceI(ZovsSequenceI* first, ZovsSequenceI* second, bool strict)
    : first_(first), second_(second), strict_(strict ? 1 : 0) {
  for (ZovsSequenceI* s : {first, second}) {
    s->noteOrderRead();
    s->noteTimesReadOfEvery();
    for (std::int64_t i = 0; i < s->getCount(); ++i) s->getInterval(i)->getSameSequenceRecord();
  }
  recordIntervals();
  registerWithScheduler();
}

// The pairs array holds n intervals of the first sequence followed by their n partners in the
// second: with n = 2 and {a, b, x, y}, a goes with x and b with y. Intervals that no pair names
// have no counterpart and keep -1 in the maps.
ZovsSameSequenceI::ZovsSameSequenceI(ZovsSequenceI* first, ZovsSequenceI* second, std::int64_t n,
                                     ZovsIntervalVarI* const* pairs, bool strict)
    : first_(first), second_(second), strict_(strict ? 1 : 0) {
  for (ZovsSequenceI* s : {first, second})
    for (std::int64_t i = 0; i < s->getCount(); ++i) {
      if (i == 0) {
        s->noteOrderRead();
        s->noteTimesReadOfEvery();
      }
      s->getInterval(i)->getSameSequenceRecord();
      sameSeqSetPosition(s->getInterval(i), i);
    }
  std::int64_t c1 = first->getCount();
  std::int64_t c2 = second->getCount();
  // Both maps share one block. With c1 = 2 and c2 = 3 the map from first to second takes words 0
  // and 1, and the inverse starts at word 2. The extra word keeps the request above zero when both
  // sequences are empty.
  auto* buffer = static_cast<std::int64_t*>(manager()->alloc(static_cast<std::uint64_t>(c1 + c2 + 1) * 8));
  for (std::int64_t k = 0; k < c1 + c2; ++k) buffer[k] = -1;
  firstToSecond_ = buffer;
  secondToFirst_ = buffer + c1;
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t i = sameSeqPositionIn(first, pairs[k]);
    std::int64_t j = sameSeqPositionIn(second, pairs[n + k]);
    // A pair with an interval outside its sequence is dropped whole, so neither map gets half of
    // it.
    if (i < 0 || j < 0) continue;
    firstToSecond_[i] = j;
    secondToFirst_[j] = i;
  }
  recordIntervals();
  registerWithScheduler();
}

ZovsSameSequenceI::~ZovsSameSequenceI() = default;

ZovManagerI* ZovsSameSequenceI::manager() const { return first_->getManager(); }

// Takes a snapshot of the intervals, first sequence then second, in the order they have at
// construction. It does not follow the later swaps in reverse, the change of first_ in rebase or
// the reordering of a sequence.
void ZovsSameSequenceI::recordIntervals() {
  const std::int64_t c1 = first_->getCount();
  const std::int64_t c2 = second_->getCount();
  recorded_ =
      static_cast<ZovsIntervalVarI**>(manager()->alloc(static_cast<std::uint64_t>(c1 + c2 + 1) * sizeof(void*)));
  for (std::int64_t i = 0; i < c1; ++i) recorded_[i] = first_->getInterval(i);
  for (std::int64_t j = 0; j < c2; ++j) recorded_[c1 + j] = second_->getInterval(j);
}

void ZovsSameSequenceI::registerWithScheduler() {
  ZovsSchedulerI* s = first_->getScheduler();
  if (strict_)
    s->addSameSequence(this);
  else
    s->addSameSubSequence(this);
}

// Makes paired intervals agree on presence. The first one found decided, a before b, fixes the
// other; when both are open they are linked, so that a later decision carries over. Intervals
// without a counterpart are passed over.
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

// The record goes onto both sequences, so the grouping pass can reach it from either end and turn
// it round when it arrives from the second.
void ZovsSameSequenceI::addToSequences() {
  ZovManagerI* m = manager();
  first_->getSameSequenceRecords().push(m, this);
  second_->getSameSequenceRecords().push(m, this);
}

// A common record can count as strict only if it pairs every interval of two equally long
// sequences and the presences of each pair are already known to agree. One present interval beside
// an undecided one is enough to refuse.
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
      // Two undecided intervals pass only when the presence of each implies that of the other; one
      // direction alone could still leave one present and the other absent.
      if (!a->getPresenceRelation(b, ifOther, ifThis) || !ifOther || !ifThis) return false;
    }
  }
  return true;
}

void ZovsSameSequenceI::promote() { manager()->setReversible(strict_, std::int64_t{1}); }

// Swaps the two ends and the two maps, so toSecond then reads what was the inverse map. The old
// first_ and firstToSecond_ are kept in locals because the reversible writes overwrite them, and
// backtracking restores the former direction.
void ZovsSameSequenceI::reverse() {
  ZovManagerI* m = manager();
  ZovsSequenceI* f = first_;
  std::int64_t* a = firstToSecond_;
  m->setReversible(first_, second_);
  m->setReversible(second_, f);
  m->setReversible(firstToSecond_, secondToFirst_);
  m->setReversible(secondToFirst_, a);
}

// Makes the record lead from the group's representative r straight to its second sequence, instead
// of from the neighbour s through which the pass came. The link of s has been rebased already, as
// s was reached earlier, so one composition is enough however long the chain is.
void ZovsSameSequenceI::rebase() {
  ZovManagerI* m = manager();
  ZovsSequenceI* s = first_;
  ZovsSequenceI* r = s->getRepresentative();
  for (std::int64_t i = 0; i < r->getCount() && i < second_->getCount(); ++i)
    sameSeqCorrespondents(r->getInterval(i))->push(m, second_->getInterval(i));
  if (s == r) return;
  auto* link = static_cast<ZovsSameSequenceI*>(s->getGroupLink());
  // If the link has no map, positions in s are those in r, and the record's own map serves
  // unchanged.
  if (link && link->firstToSecond_) {
    std::int64_t n = r->getCount();
    std::int64_t c2 = second_->getCount();
    auto* buffer = static_cast<std::int64_t*>(m->alloc(static_cast<std::uint64_t>(n + c2 + 1) * 8));
    for (std::int64_t k = 0; k < n + c2; ++k) buffer[k] = -1;
    // From r's positions through s (the link) and then to t (this record).
    for (std::int64_t i = 0; i < n; ++i) {
      // If the link takes position 0 of r to 2 in s, and this record takes 2 in s to 1 in t, then
      // buffer[0] = 1 and buffer[n + 1] = 0. A gap in either step leaves -1.
      std::int64_t p = link->toSecond(i);
      std::int64_t q = p < 0 ? -1 : toSecond(p);
      buffer[i] = q;
      if (q >= 0 && q < c2) buffer[n + q] = i;
    }
    // The composed maps go into a new block rather than over the old one, so that backtracking can
    // bring back the old pointers with their contents intact.
    m->setReversible(firstToSecond_, buffer);
    m->setReversible(secondToFirst_, buffer + n);
  }
  m->setReversible(first_, r);
}

// Handles a record that joins two sequences already in one group. Each position of the
// representative is followed to t by two routes, through s and this record and through t's own
// link. Where they end at different places the representative's interval cannot be present: with a
// = 1 and b = 0 for i = 0, interval 0 is made absent.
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

// Permutes s so that its position i holds the interval matching position i of the representative;
// types move with their intervals. A link without a map means the positions agree already.
void sameSeqReorderIntervals(ZovsSequenceI* s) {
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

// Groups sequences joined by strict records. Presences are linked first, because isPromotable may
// rely on them; fitting common records then become strict, and each group is walked from one
// representative. What the walk leaves in links and maps is turned into constraints at the end.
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
  // Runs after the promotions, so that promoted records also take part in the walk.
  for (std::int64_t k = 0; k < strict.size(); ++k) static_cast<ZovsSameSequenceI*>(strict[k])->addToSequences();
  const ZovRevPtrStack& sequences = scheduler->getRegistry(ZovsSchedulerI::Sequences);
  for (std::int64_t k = 0; k < sequences.size(); ++k) static_cast<ZovsSequenceI*>(sequences[k])->setVisitMarks(0);
  // A sequence is pushed at most once, since the marks stop a second push, so one slot for each is
  // enough.
  auto** stack =
      static_cast<ZovsSequenceI**>(m->alloc(static_cast<std::uint64_t>(sequences.size() + 1) * sizeof(void*)));
  for (std::int64_t k = 0; k < sequences.size(); ++k) {
    auto* g = static_cast<ZovsSequenceI*>(sequences[k]);
    if (g->getSameSequenceRecords().size() == 0 || (g->getVisitMarks() & kSameSeqDone)) continue;
    g->setRepresentative(g);
    std::int64_t top = 0;
    stack[top++] = g;
    while (top > 0) {
      ZovsSequenceI* s = stack[--top];
      s->setVisitMarks(s->getVisitMarks() | kSameSeqDone);
      ZovRevPtrStack& records = s->getSameSequenceRecords();
      for (std::int64_t i = 0; i < records.size(); ++i) {
        auto* r = static_cast<ZovsSameSequenceI*>(records[i]);
        // This record brought one of its ends into the group and was used up by rebase then;
        // looking at it again would compare it with itself.
        if (r == r->getFirst()->getGroupLink() || r == r->getSecond()->getGroupLink()) continue;
        if (r->getSecond() == s) r->reverse();
        ZovsSequenceI* t = r->getSecond();
        // Tested before the done mark because both may be set. With records g-s, g-t and s-t, the
        // first two link s and t to g; s-t then finds its other end queued and is checked as a
        // cycle.
        if (t->getVisitMarks() & kSameSeqQueued) {
          r->checkCycle();
        } else if (t->getVisitMarks() & kSameSeqDone) {
          // Only the group's starting sequence is done without being queued. Its records were all
          // examined when it was popped, so nothing is left to check.
          continue;
        } else {
          r->rebase();
          t->setRepresentative(g);
          t->setGroupLink(r);
          stack[top++] = t;
          t->setVisitMarks(t->getVisitMarks() | kSameSeqQueued);
        }
      }
    }
  }
  for (std::int64_t k = 0; k < sequences.size(); ++k) {
    auto* s = static_cast<ZovsSequenceI*>(sequences[k]);
    if (s->getSameSequenceRecords().size() == 0 || s->getRepresentative() == s) continue;
    // The reordering must come before the constraint is made, which is given the two sequences
    // without any map.
    sameSeqReorderIntervals(s);
    m->add(m->make<ZovsSameSubSequenceI>(m, s->getRepresentative(), s));
  }
  for (std::int64_t k = 0; k < common.size(); ++k)
    m->add(m->make<ZovsSameSubSequenceI>(m, static_cast<ZovsSameSequenceI*>(common[k])));
}
