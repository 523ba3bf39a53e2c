// Restart no-goods of the failure-directed search: the branch a run stood on when its limit ended
// it becomes unit no-goods and one record of conditional no-goods; every run restores the root
// snapshot, posts the units and propagates the records.
#include <cstdint>
#include <cstring>

#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/fds/failure_directed_search.h"
#include "zovp/vars/int_var.h"

namespace {
constexpr std::int32_t fdsNoPostOrigin = 34;
// Equal to 2^52 - 2. As a minimum, paired with its negation as the maximum, it gives an absent
// interval ranges that are empty.
constexpr std::int64_t fdsNoAbsentMin = 4503599627370494;

// The no-good constraint runs its records again when one of their literals changes.
class ZovsNoGoodWakeI final : public ZovKSRConstraintI {
public:
  ZovsNoGoodWakeI(ZovManagerI* m, ZovsNoGoodConstraintI* owner) : ZovKSRConstraintI(m), owner_(owner) {}
  void post() override {}
  // The changed records wait on the owner's list, so one queue entry serves any number of them. A
  // wake that is still queued after deactivate() does nothing.
  void propagate() override {
    if (owner_->isActive()) owner_->propagateChangedRecords();
  }

private:
  ZovsNoGoodConstraintI* owner_;
};
}  // namespace

// --- constraint

ZovsNoGoodConstraintI::ZovsNoGoodConstraintI(ZovsSchedulerI* scheduler, ZovAllocator* allocator)
    : ZovKSRConstraintI(scheduler->getManager()), scheduler_(scheduler), allocator_(allocator) {
  intervalCount_ = scheduler->getNumberOfIntervals();
  // Room for one interval is taken even when the scheduler has none, so the size is never zero.
  // watch_ has no such spare slot.
  std::int64_t words = ZovsSnapshotWords * (intervalCount_ > 0 ? intervalCount_ : 1);
  root_ = static_cast<std::int64_t*>(allocator_->allocate(sizeof(std::int64_t) * words));
  std::memset(root_, 0, sizeof(std::int64_t) * words);
  ZovsTakeIntervalSnapshot(scheduler, root_);
  wake_ = scheduler->getManager()->make<ZovsNoGoodWakeI>(scheduler->getManager(), this);
  if (intervalCount_ > 0) {
    watch_ = static_cast<WatchList*>(allocator_->allocate(sizeof(WatchList) * intervalCount_));
    for (std::int64_t i = 0; i < intervalCount_; ++i) watch_[i] = WatchList{nullptr, 0, 0};
  }
}

ZovsNoGoodConstraintI::~ZovsNoGoodConstraintI() {
  // The storage of records and arrays belongs to the search's allocator, released with it.
}

// Both arrays are kept exactly unitCount_ long, so each call copies all earlier units, and free()
// must be given the old sizes. A true sign makes activate() post the decision's negative side, a
// false one its positive side.
void ZovsNoGoodConstraintI::addUnit(ZovsDecisionI* decision, bool sign) {
  auto* decisions = static_cast<ZovsDecisionI**>(allocator_->allocate(sizeof(ZovsDecisionI*) * (unitCount_ + 1)));
  auto* signs = static_cast<std::int64_t*>(allocator_->allocate(sizeof(std::int64_t) * (unitCount_ + 1)));
  if (unitCount_ > 0) {
    std::memcpy(decisions, unitDecisions_, sizeof(ZovsDecisionI*) * unitCount_);
    std::memcpy(signs, unitSigns_, sizeof(std::int64_t) * unitCount_);
    allocator_->free(unitDecisions_, sizeof(ZovsDecisionI*) * unitCount_);
    allocator_->free(unitSigns_, sizeof(std::int64_t) * unitCount_);
  }
  decisions[unitCount_] = decision;
  signs[unitCount_] = sign ? 1 : 0;
  unitDecisions_ = decisions;
  unitSigns_ = signs;
  ++unitCount_;
}

// Copies the literals, so the caller may free its array. Their order matters: propagate() reads a
// negative literal as implied by the positive ones before it. The record goes to the front of the
// list, which deactivate() relies on.
void ZovsNoGoodConstraintI::addRecord(std::int64_t n, const ZovsNoGoodLiteral* literals) {
  auto* r = static_cast<ZovsNoGoodRecord*>(allocator_->allocate(sizeof(ZovsNoGoodRecord)));
  auto* copy = static_cast<ZovsNoGoodLiteral*>(allocator_->allocate(sizeof(ZovsNoGoodLiteral) * n));
  for (std::int64_t i = 0; i < n; ++i)
    copy[i] = ZovsNoGoodLiteral{literals[i].flags & ~ZovsNoGoodLiteral::Watched, literals[i].decision};
  *r = ZovsNoGoodRecord{manager_, allocator_, n, copy, 0, 0, records_, 0};
  records_ = r;
  ++recordCount_;
  // The record follows the intervals of its literals.
  for (std::int64_t i = 0; i < n; ++i) {
    ZovsIntervalVarI* xs[2];
    int k = copy[i].decision->getWatchedIntervals(xs);
    for (int j = 0; j < k; ++j) {
      std::int64_t at = xs[j]->getRegistryIndex();
      // The stored index is used only if the scheduler holds this very interval there. Otherwise
      // the whole scheduler is searched, and an interval not found gets no watch.
      if (at < 0 || at >= intervalCount_ || scheduler_->getInterval(at) != xs[j]) {
        at = -1;
        for (std::int64_t q = 0; q < intervalCount_; ++q)
          if (scheduler_->getInterval(q) == xs[j]) at = q;
      }
      if (at < 0) continue;
      WatchList& w = watch_[at];
      // Two literals of a record can share an interval. Since only this call appends r, an earlier
      // entry for it must be the last one, and a single comparison avoids a duplicate.
      if (w.count > 0 && w.items[w.count - 1] == r) continue;
      if (w.count == w.capacity) {
        std::int64_t grown = w.capacity < 4 ? 4 : 2 * w.capacity;
        auto* items = static_cast<ZovsNoGoodRecord**>(allocator_->allocate(sizeof(ZovsNoGoodRecord*) * grown));
        for (std::int64_t q = 0; q < w.count; ++q) items[q] = w.items[q];
        if (w.items) allocator_->free(w.items, sizeof(ZovsNoGoodRecord*) * w.capacity);
        w.items = items;
        w.capacity = grown;
      }
      w.items[w.count++] = r;
    }
  }
}

// The argument is a scheduler index below intervalCount_. The records are only marked here and are
// examined when the wake constraint runs.
void ZovsNoGoodConstraintI::onIntervalChange(std::int64_t interval) {
  WatchList& w = watch_[interval];
  for (std::int64_t i = 0; i < w.count; ++i) markChanged(w.items[i]);
}

// The dirty flag means that the record is on the changed list, so it is held there at most once
// however many of its intervals change.
void ZovsNoGoodConstraintI::markChanged(ZovsNoGoodRecord* r) {
  if (!r->dirty) {
    // The list is not trailed: a record left on it by a failure is only examined once more.
    if (changedCount_ == changedCapacity_) {
      std::int64_t grown = changedCapacity_ < 8 ? 8 : 2 * changedCapacity_;
      auto* items = static_cast<ZovsNoGoodRecord**>(allocator_->allocate(sizeof(ZovsNoGoodRecord*) * grown));
      for (std::int64_t i = 0; i < changedCount_; ++i) items[i] = changed_[i];
      if (changed_) allocator_->free(changed_, sizeof(ZovsNoGoodRecord*) * changedCapacity_);
      changed_ = items;
      changedCapacity_ = grown;
    }
    changed_[changedCount_++] = r;
    r->dirty = 1;
  }
  // Done even for a record that was already dirty: after a failure the record can still be listed
  // while the wake has left the queue, and without a new push it would not be examined.
  ZovKSRConstraintI* wake = wake_;
  if (!(wake->getQueueFlags() & ZovKSRConstraintI::InQueue)) manager_->getQueue()->pushConstraint(wake, 3);
}

// Prepares a run in a fixed order: root bounds, then records, then units. The queue is frozen for
// the first two, so their changes propagate together, and the final propagate() brings everything
// to a fixpoint. A second call without deactivate() does nothing.
void ZovsNoGoodConstraintI::activate() {
  if (active_) return;
  active_ = 1;
  activeHead_ = records_;
  ZovPropagationQueue* q = manager_->getQueue();
  q->freeze();
  for (std::int64_t i = 0; i < intervalCount_; ++i) {
    // Word 0 is 1 for absent and 0 for present; another value leaves the presence open. Words 1 to
    // 6 hold the minimum and maximum of start, end and length, in that order.
    const std::int64_t* r = root_ + ZovsSnapshotWords * i;
    ZovsIntervalVarI* x = scheduler_->getInterval(i);
    if (r[0] == 1) {
      if (!x->isAbsent()) x->setPresence(false, 10, fdsNoPostOrigin);
      continue;
    }
    if (r[0] == 0 && !x->isPresent()) x->setPresence(true, 10, fdsNoPostOrigin);
    if (x->isAbsent()) continue;
    if (x->getStartMin() < r[1] || x->getStartMax() > r[2]) x->setStartRange(r[1], r[2], 4, fdsNoPostOrigin);
    // Setting a range can turn an optional interval absent, so this is asked again before each
    // further range.
    if (x->isAbsent()) continue;
    if (x->getEndMin() < r[3] || x->getEndMax() > r[4]) x->setEndRange(r[3], r[4], 6, fdsNoPostOrigin);
    if (x->isAbsent()) continue;
    if (x->getLengthMin() < r[5] || x->getLengthMax() > r[6]) x->setLengthRange(r[5], r[6], 8, fdsNoPostOrigin);
  }
  for (ZovsNoGoodRecord* rec = records_; rec; rec = rec->next) {
    rec->propagate(this);
    for (std::int64_t i = 0; i < rec->count; ++i) rec->literals[i].flags |= ZovsNoGoodLiteral::Watched;
  }
  q->unfreeze();
  for (std::int64_t i = 0; i < unitCount_; ++i) {
    if (unitSigns_[i])
      unitDecisions_[i]->postNegative();
    else
      unitDecisions_[i]->postPositive();
  }
  q->propagate();
}

// Records are taken from the end until the list is empty, including those that a deduction made
// here marks again.
void ZovsNoGoodConstraintI::propagateChangedRecords() {
  while (changedCount_ > 0) {
    ZovsNoGoodRecord* r = changed_[--changedCount_];
    // Cleared before propagating, so that the record can be listed again if its own deduction
    // changes one of its intervals, or if propagation fails halfway.
    r->dirty = 0;
    r->propagate(this);
  }
}

// Walks from the head saved by activate(). Records added since then stand in front of it and had
// the Watched flag cleared by addRecord(), so they need no visit.
void ZovsNoGoodConstraintI::deactivate() {
  if (!active_) return;
  for (ZovsNoGoodRecord* rec = activeHead_; rec; rec = rec->next)
    for (std::int64_t i = 0; i < rec->count; ++i) rec->literals[i].flags &= ~ZovsNoGoodLiteral::Watched;
  active_ = 0;
}

// Intersects the root snapshot with s; bounds only get tighter and absence is final. A root start
// of 0 to 100 met by 10 to 120 becomes 10 to 100.
void ZovsNoGoodConstraintI::tightenRootSnapshot(const std::int64_t* s) {
  for (std::int64_t i = 0; i < intervalCount_; ++i) {
    std::int64_t* r = root_ + ZovsSnapshotWords * i;
    const std::int64_t* t = s + ZovsSnapshotWords * i;
    if (r[0] == 1) continue;
    if (t[0] == 1) {
      r[0] = 1;
      r[1] = r[3] = r[5] = fdsNoAbsentMin;
      r[2] = r[4] = r[6] = -fdsNoAbsentMin;
      continue;
    }
    if (t[0] == 0) r[0] = 0;
    // Odd words are minima and take the larger value; the even word after each is its maximum and
    // takes the smaller.
    for (int w = 1; w < 7; w += 2) {
      if (t[w] > r[w]) r[w] = t[w];
      if (t[w + 1] < r[w + 1]) r[w + 1] = t[w + 1];
    }
  }
}

void ZovsNoGoodConstraintI::countDeduction() {
  // Deductions made while the search probes are left out of the statistics.
  auto* search = static_cast<ZovsImpactSearchI*>(scheduler_->getActiveImpactSearch());
  if (search && !search->isProbing()) search->countNoGoodDeduction();
}

// --- records

void ZovsNoGoodRecord::propagate(ZovsNoGoodConstraintI* owner) {
  // Literals stand in branch order. Status 0 means that a literal holds, 1 that it is refuted, 2
  // that it is open. With literals (+a, +b, -c): if a and b hold, c is refuted; if a holds, b is
  // open and c holds, b is refuted; if a is refuted, the record says nothing.
  std::int64_t first = -1;
  for (std::int64_t i = 0; i < count; ++i) {
    const ZovsNoGoodLiteral& l = literals[i];
    int s = l.getStatus();
    if (l.isPositive()) {
      if (s == 2) {
        first = i;
        break;
      }
      if (s == 1) return;
      continue;
    }
    // Every positive literal before this one holds, so the negative literal is implied false now.
    if (s != 1) {
      l.refute();
      owner->countDeduction();
    }
  }
  if (first < 0) return;
  w1 = first;
  w2 = count;
  // One positive literal is open. It can be refuted only if all positive literals up to some
  // holding negative one hold as well.
  for (std::int64_t j = first + 1; j < count; ++j) {
    const ZovsNoGoodLiteral& l = literals[j];
    int s = l.getStatus();
    if (l.isPositive()) {
      if (s == 0) continue;
      // A second positive literal that does not hold blocks any deduction about the first.
      w2 = j;
      return;
    }
    if (s == 0) {
      if (literals[first].getStatus() != 1) {
        literals[first].refute();
        owner->countDeduction();
      }
      return;
    }
  }
}

// --- recording, storing

void ZovsImpactSearchI::countNoGoodDeduction() {
  ++levels_[top_].noGoodCount;
  ++noGoodDeductions_;
}

void ZovsImpactSearchI::recordNoGood() {
  // Assumptions below the last refuted decision prove nothing and are cut off: a branch + - + - +
  // + keeps its first four levels. Levels count from 1, and a branch without a refutation records
  // nothing.
  std::int64_t k = top_;
  while (k >= 1 && levels_[k].decision->getStatus() != ZovsPostedMinus) --k;
  if (k < 1) return;
  auto* literals = static_cast<ZovsNoGoodLiteral*>(allocator_.allocate(sizeof(ZovsNoGoodLiteral) * k));
  bool seenPositive = false;
  for (std::int64_t i = 1; i <= k; ++i) {
    const Level& l = levels_[i];
    ZovsDecisionI* d = l.decision;
    std::uint64_t flags = 0;
    bool positive = d->getStatus() == ZovsPostedPlus;
    if (positive) flags |= ZovsNoGoodLiteral::Positive;
    if (d->isNegativeFirst()) flags |= ZovsNoGoodLiteral::Orientation;
    if (!positive && l.firstFailed && !l.forced) flags |= ZovsNoGoodLiteral::RefutedBySearch;
    if (positive) seenPositive = true;
    if (!positive && !seenPositive) {
      // Refuted under no assumption: the decision leaves the pool for good.
      d->retire();
      --liveDecisions_;
    }
    if (!positive &&
        (d->getKind() == ZovsStartTimeKind || d->getKind() == ZovsEndTimeKind || d->getKind() == ZovsIntVarRangeKind)) {
      // When the level's value differs from the decision's current one, the literal takes the
      // decision keyed on the level's value. If that cannot be had, the literal keeps d. Retiring
      // above has already acted on the branch's own decision.
      if (l.value != d->getValue()) {
        ZovsDecisionKey key = getDecisionKey(d);
        key.w2 = l.value;
        bool found = false;
        if (ZovsDecisionI* stronger = findOrMakeDecision(key, found)) d = stronger;
      }
    }
    literals[i - 1] = ZovsNoGoodLiteral{flags, d};
  }
  // The retired decisions leave the branch items too.
  std::int64_t kept = 0;
  for (std::int64_t i = 0; i < items_.count; ++i)
    if (!items_[i]->isRetired()) items_[kept++] = items_[i];
  items_.count = kept;
  storeNoGood(k, literals);
  shareNoGood(k, literals);
  allocator_.free(literals, sizeof(ZovsNoGoodLiteral) * k);
}

// Negative literals ahead of the first positive one depend on nothing and become units; the rest
// forms one record. For (-a, -b, +c, -d) that gives units a and b and the record (+c, -d).
void ZovsImpactSearchI::storeNoGood(std::int64_t n, ZovsNoGoodLiteral* literals) {
  for (std::int64_t i = 0; i < n; ++i) {
    if (!literals[i].isPositive()) {
      noGoods_->addUnit(literals[i].decision, !literals[i].isNegativeFirst());
      refresh_ = 1;
      continue;
    }
    noGoods_->addRecord(n - i, literals + i);
    return;
  }
}

// --- sharing

void ZovsSharedNoGood::release(std::int64_t* block) {
  // Word 0 names the allocator that owns the block and word 4 the literal count, from which the
  // size to free is computed.
  auto* owner = reinterpret_cast<ZovAllocator*>(block[0]);
  owner->free(block, byteSize(block[4]));
}

std::int64_t* ZovsImpactSearchI::makeSharedNoGood(ZovAllocator* allocator, std::int64_t n,
                                                  const ZovsNoGoodLiteral* literals) const {
  // Five header words (allocator, list link, run, worker, literal count) are followed by three per
  // literal, so literal 1 fills words 8 to 10. Decisions travel as keys because pointers mean
  // nothing to another worker.
  auto* block = static_cast<std::int64_t*>(allocator->allocate(ZovsSharedNoGood::byteSize(n)));
  block[0] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(allocator));
  block[1] = 0;
  block[2] = runCount_;
  block[3] = settings_.workerNumber;
  block[4] = n;
  for (std::int64_t i = 0; i < n; ++i) {
    ZovsDecisionKey key = getDecisionKey(literals[i].decision);
    // The three low flag bits share a word with the key; the receiver masks out the low byte to
    // get the key back.
    block[5 + 3 * i] = key.w0 | static_cast<std::int64_t>(literals[i].flags & 0x7);
    block[6 + 3 * i] = key.w1;
    block[7 + 3 * i] = key.w2;
  }
  return block;
}

void ZovsImpactSearchI::shareNoGood(std::int64_t n, const ZovsNoGoodLiteral* literals) {
  if (settings_.workerNumber == 0 || !sender_) return;
  std::int64_t* block = makeSharedNoGood(&allocator_, n, literals);
  // A sender that returns false has not taken the block, so it is released here.
  if (!sender_(senderData_, block)) ZovsSharedNoGood::release(block);
}

void ZovsImpactSearchI::addReceivedNoGood(const std::int64_t* block) {
  std::uint64_t bytes = ZovsSharedNoGood::byteSize(block[4]);
  auto* copy = static_cast<std::int64_t*>(allocator_.allocate(bytes));
  std::memcpy(copy, block, bytes);
  // The copy must name this search's allocator, since release() frees through word 0. Word 1 links
  // it in front of the blocks already waiting.
  copy[0] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(static_cast<ZovAllocator*>(&allocator_)));
  copy[1] = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(received_));
  received_ = copy;
}

std::int64_t ZovsImpactSearchI::getReceivedCount() const {
  std::int64_t n = 0;
  for (const std::int64_t* b = received_; b; b = reinterpret_cast<const std::int64_t*>(b[1])) ++n;
  return n;
}

void ZovsImpactSearchI::receiveNoGoods() {
  std::int64_t* list = received_;
  received_ = nullptr;
  while (list) {
    std::int64_t* next = reinterpret_cast<std::int64_t*>(list[1]);
    std::int64_t n = list[4];
    auto* literals = static_cast<ZovsNoGoodLiteral*>(allocator_.allocate(sizeof(ZovsNoGoodLiteral) * (n > 0 ? n : 1)));
    std::int64_t kept = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      ZovsDecisionKey key{list[5 + 3 * i] & ~std::int64_t{0xFF}, list[6 + 3 * i], list[7 + 3 * i]};
      bool found = false;
      ZovsDecisionI* d = findOrMakeDecision(key, found);
      // A key this worker cannot read ends the literals it can use.
      if (!d) break;
      literals[kept++] = ZovsNoGoodLiteral{static_cast<std::uint64_t>(list[5 + 3 * i] & 0x7), d};
    }
    // A no-good is stored whole or not at all: without one of its positive literals it would
    // forbid more than was proved. Storing does not share it again.
    if (kept == n) storeNoGood(n, literals);
    allocator_.free(literals, sizeof(ZovsNoGoodLiteral) * (n > 0 ? n : 1));
    ZovsSharedNoGood::release(list);
    list = next;
  }
}
