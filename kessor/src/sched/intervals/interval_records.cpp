/*
 * Builds the optional side lists of an interval when they are first asked for, and keeps ranges
 * whose flag word says whether they are restricted, must be met, are fixed or hold no value. A
 * range that can still change carries an extension with its demons, link id and change bits.
 * Narrowing goes straight into the bounds, or into a scheduler link cell while the interval is
 * being processed, to be replayed by applyLinkCell(). Demons have to run before commit(), which
 * clears the bit that propagate() tests.
 */
#include <algorithm>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/alternative.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"

// ---------------------------------------------------------------------------------------------
// Records made at first use: their assignment is trailed only once search runs (set-up costs none).

template <class T>
void ZovsIntervalVarI::assignRecord(T*& member, T* value) {
  // Backtracking then restores the null pointer, and the next getter call builds a fresh record.
  if (scheduler_->getFirstIntervalStamp() < manager_->getStamp()) manager_->saveValue(&member);
  member = value;
}

ZovRevPtrStack* ZovsIntervalVarI::getSpanRecord() {
  if (!spans_) {
    auto* lists = static_cast<ZovRevPtrStack*>(manager_->alloc(5 * sizeof(ZovRevPtrStack)));
    for (int i = 0; i < 5; ++i) new (&lists[i]) ZovRevPtrStack();
    assignRecord(spans_, lists);
  }
  return spans_;
}

ZovRevPtrStack* ZovsIntervalVarI::getAlternativeRecord() {
  if (!alternatives_) {
    auto* lists = static_cast<ZovRevPtrStack*>(manager_->alloc(2 * sizeof(ZovRevPtrStack)));
    for (int i = 0; i < 2; ++i) new (&lists[i]) ZovRevPtrStack();
    assignRecord(alternatives_, lists);
  }
  return alternatives_;
}

ZovRevPtrStack* ZovsIntervalVarI::getAttachedList() {
  if (!attached_) assignRecord(attached_, manager_->make<ZovRevPtrStack>());
  return attached_;
}

std::int64_t* ZovsIntervalVarI::getSameSequenceRecord() {
  if (!sameSequence_) {
    auto* words = static_cast<std::int64_t*>(manager_->alloc(4 * sizeof(std::int64_t)));
    std::fill(words, words + 4, 0);
    assignRecord(sameSequence_, words);
  }
  return sameSequence_;
}

std::int64_t ZovsIntervalVarI::countAlternativeLeaves() {
  // The Counted bit makes an interval reached through several alternatives contribute once: the
  // first visit returns its leaves, a later one 0.
  if (isAbsent() || (change_ & Counted)) return 0;
  change_ |= Counted;
  if (!alternatives_ || alternatives_[0].size() == 0) return 1;
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < alternatives_[0].size(); ++i)
    sum += static_cast<ZovsAlternativeI*>(alternatives_[0][i])->countLeaves();
  return sum;
}

// ---------------------------------------------------------------------------------------------
// Flagged ranges

namespace {
bool conditional(const ZovsIntervalVarI* interval) { return (interval->getHandler()->getState() & 2) != 0; }
}  // namespace

void ZovsFlaggedRange::setup(ZovManagerI* manager, ZovsIntervalVarI* owner, std::int64_t link, bool restricted,
                             std::uint64_t min, std::uint64_t max, bool mustMeet, bool option1, bool option4) {
  // A range with a single value cannot narrow further, so it gets no extension, and restrict() can
  // then merely accept the request or make the interval absent.
  if (owner && min < max) {
    ext_ = manager->make<Extension>();
    ext_->stamp = manager->getStamp();
    ext_->demons.init();
    ext_->link = link;
    ext_->changes = 0;
  }
  flags_ = SetUpBits;
  if (restricted) {
    min_ = min;
    max_ = max;
    flags_ |= Restricted;
  }
  if (mustMeet) {
    flags_ |= MustMeet | (option1 ? std::uint64_t{Option1} : 0) | (option4 ? std::uint64_t{Option4} : 0);
    if (restricted && min == max) flags_ |= Fixed;
  }
  if (!restricted && !mustMeet) flags_ |= NoRange;
}

void ZovsFlaggedRange::update(ZovManagerI* manager, bool none, bool restricted, std::uint64_t min, std::uint64_t max,
                              bool mustMeet, bool option1, bool option4) {
  // The flags are rebuilt from nothing, so a bit not asked for again is dropped; the trail is
  // written just for values that differ.
  std::uint64_t f = SetUpBits;
  if (none) {
    f |= NoRange;
  } else {
    if (restricted) {
      f |= Restricted;
      if (min_ != min) manager->setReversible(min_, min);
      if (max_ != max) manager->setReversible(max_, max);
      if (min == max) f |= Fixed;
    }
    if (mustMeet) f |= MustMeet | (option1 ? std::uint64_t{Option1} : 0) | (option4 ? std::uint64_t{Option4} : 0);
  }
  if (f != flags_) manager->setReversible(flags_, f);
}

void ZovsFlaggedRange::restrict(ZovsIntervalVarI* interval, std::uint64_t a, std::uint64_t b, std::int32_t code1,
                                std::int32_t code2) {
  // A disjoint request is impossible when the range must be met: 3..5 against 6..9 gives a = 6 >
  // max_ = 5, and the interval becomes absent, or fails if it is present.
  if ((flags_ & NoRange) || a > b || ((flags_ & MustMeet) && (flags_ & Restricted) && (a > max_ || min_ > b))) {
    interval->setPresence(false, code1, code2);
    return;
  }
  if (!ext_ || ((flags_ & Restricted) && min_ >= a && max_ <= b)) return;
  ZovManagerI* m = interval->getManager();
  ZovsSchedulerI* s = interval->getScheduler();
  // While the handler processes the interval, the request waits in the link cell. The first one
  // resets the cell and sets bit 0x2; later ones narrow what is already there.
  if (conditional(interval)) {
    bool reset = (ext_->changes & 0x2) == 0;
    auto lo = static_cast<std::int64_t>(a), hi = static_cast<std::int64_t>(b);
    if (!s->narrowLinkCell(ext_->link, lo, hi, reset)) {
      interval->setPresence(false, code1, code2);
      return;
    }
    if (reset) {
      ext_->changes |= 0x2;
      interval->touch();
    }
    return;
  }
  if (flags_ & Restricted) {
    if (ext_->stamp != m->getStamp()) {
      ext_->stamp = m->getStamp();
      m->saveValue(&min_);
      m->saveValue(&max_);
    }
  } else {
    m->setReversible(flags_, flags_ | Restricted);
    m->saveValue(&min_);
    m->saveValue(&max_);
    // An unrestricted range starts from the widest bounds, so a request for 4..9 gives max(0, 4) =
    // 4 and min(max_, 9) = 9.
    min_ = 0;
    max_ = 0x7FFFFFFFFFFFFFFFULL;
  }
  min_ = std::max(min_, a);
  max_ = std::min(max_, b);
  if (min_ == max_) m->setReversible(flags_, flags_ | Fixed);
  if (!(ext_->changes & 0x1)) {
    ext_->changes |= 0x1;
    interval->touch();
  }
}

void ZovsFlaggedRange::applyLinkCell(ZovsIntervalVarI* interval, std::int32_t code) {
  ZovsLinkCell* cell = interval->getScheduler()->getLinkCell(ext_->link);
  // The cell is copied before the link id may be released below. Once the extension is gone,
  // restrict() can still detect an empty range.
  std::uint64_t a = static_cast<std::uint64_t>(cell->min), b = static_cast<std::uint64_t>(cell->max);
  if (min_ == max_) {
    interval->releaseLinkId(ext_->link);
    interval->getManager()->setReversible(ext_, static_cast<Extension*>(nullptr));
  }
  restrict(interval, a, b, code, 7);
}

void ZovsFlaggedRange::commit() {
  if (!ext_) return;
  // Each pending bit takes the bit two places above it along: changes of 0xD become 0x9 here and
  // 0x8 at the end, since 0x2 was not set.
  if (ext_->changes & 0x1) ext_->changes &= ~static_cast<std::uint64_t>(0x4);
  if (ext_->changes & 0x2) ext_->changes &= ~static_cast<std::uint64_t>(0x8);
  ext_->changes &= ~static_cast<std::uint64_t>(0x3);
}

void ZovsFlaggedRange::dropIfFixed(ZovsIntervalVarI* interval) {
  if (!ext_) return;
  commit();
  if (min_ == max_) {
    interval->releaseLinkId(ext_->link);
    interval->getManager()->setReversible(ext_, static_cast<Extension*>(nullptr));
  }
}

void ZovsFlaggedRange::propagate() {
  if (!ext_ || !(ext_->changes & 0x1)) return;
  for (std::int64_t i = 0; i < ext_->demons.size(); ++i) ext_->demons.begin()[i]->run();
}

void ZovsFlaggedRange::setFixed(std::uint64_t v) {
  min_ = max_ = v;
  flags_ |= 0x150;
}
