/*
 * Implements constraints on one or two intervals and tracks how the presences of two intervals
 * relate. Each constraint is a node in a linked list that starts in the interval's constraint
 * cell, and a binary one has a separate next link for each of its intervals. During the search,
 * flags and links change through reversible setters, so backtracking restores them. A constraint
 * narrows bounds from propagate() and deactivates itself once it has nothing more to deduce; an
 * interval pair instead passes changes on to its owner demon.
 */
#include "zovp/sched/interval_constraints.h"

#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"

ZovsNAryItvCst::~ZovsNAryItvCst() = default;

// Bits are only added here. Skipping the write when they are already set avoids a needless
// reversible save.
void ZovsNAryItvCst::setFlagBits(std::uint64_t bits) {
  if ((flags_ & bits) == bits) return;
  manager_->setReversible(flags_, flags_ | bits);
}

void ZovsNAryItvCst::markInitialised() { setFlagBits(Initialised); }
void ZovsNAryItvCst::deactivate() { setFlagBits(Inactive); }

void ZovsNAryItvCst::attach(ZovsIntervalVarI* interval) {
  if (!isActive()) return;
  ZovRevCell& cell = interval->getConstraintCell();
  // The old head becomes the successor before the cell is overwritten, so the constraint goes in
  // at the front.
  setNext(reinterpret_cast<ZovsNAryItvCst*>(cell.value), interval);
  cell.setValue(manager_, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(this)));
  // Once the scheduler is initialised, a newly linked constraint does its first propagation here.
  // A constraint attached to two intervals gets here once for each.
  if (interval->getScheduler()->isInitialized()) {
    ZovPropagationQueue* q = manager_->getQueue();
    q->freeze();
    initialPropagate();
    q->unfreeze();
  }
}

// A null predecessor means that the constraint is the list head. Detaching from one interval
// deactivates the constraint as a whole, also for a second interval it may be linked to.
void ZovsNAryItvCst::detach(ZovsNAryItvCst* predecessor, ZovsIntervalVarI* interval) {
  ZovsNAryItvCst* n = getNext(interval);
  if (!predecessor) {
    interval->getConstraintCell().setValue(manager_, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(n)));
  } else {
    predecessor->setNext(n, interval);
  }
  deactivate();
}

ZovsUnaryItvCst::ZovsUnaryItvCst(ZovsIntervalVarI* interval, std::int32_t origin)
    : ZovsNAryItvCst(interval->getManager(), origin), interval_(interval) {}

void ZovsUnaryItvCst::initialPropagate() {
  markInitialised();
  propagate();
}

ZovsNAryItvCst* ZovsUnaryItvCst::getNext(const ZovsIntervalVarI*) const {
  return reinterpret_cast<ZovsNAryItvCst*>(next_.value);
}

void ZovsUnaryItvCst::setNext(ZovsNAryItvCst* next, const ZovsIntervalVarI*) {
  next_.setValue(manager_, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(next)));
}

ZovsBinaryItvCst::ZovsBinaryItvCst(ZovsIntervalVarI* a, ZovsIntervalVarI* b, std::int32_t origin)
    : ZovsNAryItvCst(a->getManager(), origin), a_(a), b_(b) {}

// Any interval other than a_ selects the link of b_, without a check.
ZovsNAryItvCst* ZovsBinaryItvCst::getNext(const ZovsIntervalVarI* interval) const {
  return reinterpret_cast<ZovsNAryItvCst*>((interval == a_ ? nextA_ : nextB_).value);
}

void ZovsBinaryItvCst::setNext(ZovsNAryItvCst* next, const ZovsIntervalVarI* interval) {
  (interval == a_ ? nextA_ : nextB_)
      .setValue(manager_, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(next)));
}

// ---------------------------------------------------------------------------------------------
// Same length

ZovsSameLengthCst::ZovsSameLengthCst(ZovsIntervalVarI* a, ZovsIntervalVarI* b) : ZovsBinaryItvCst(a, b, 36) {
  // An interval trivially has its own length. Being inactive also keeps attach from linking the
  // constraint twice into one list, where it would become its own successor.
  if (a == b) flags_ |= Inactive;
}

// Allows for one run per attached interval: the first sets FirstInitial, the second Initialised,
// and later ones return. setupStatusDemon does nothing once FirstInitial is set, so it has to come
// before that flag and installs at most one demon.
void ZovsSameLengthCst::initialPropagate() {
  if (!isActive() || isInitialised()) return;
  statusUpdate(a_);
  statusUpdate(b_);
  statusUpdate(nullptr);
  setupStatusDemon();
  if (!isActive()) return;
  if (flags_ & FirstInitial) {
    markInitialised();
  } else {
    setFlagBits(FirstInitial);
  }
  lengthPropagation();
}

// The interval being processed is the one that changed. Its status is taken in first, since that
// decides which lengths may be narrowed.
void ZovsSameLengthCst::propagate() {
  if (!isActive()) return;
  if (a_->isProcessing()) {
    if (a_->getStatus() & ZovsIntervalVarI::StatusEvent) statusUpdate(a_);
    if (isActive() && b_->isHandlerIdle()) lengthPropagation();
  } else {
    if (b_->getStatus() & ZovsIntervalVarI::StatusEvent) statusUpdate(b_);
    if (isActive() && a_->isHandlerIdle()) lengthPropagation();
  }
}

void ZovsSameLengthCst::statusChanged() {
  if (flags_ & Settled) return;
  statusUpdate(nullptr);
  if (isActive()) lengthPropagation();
}

// NarrowA lets a_ take over the bounds of b_, which is right only if b_ is present whenever a_ is;
// NarrowB is the mirror case. If a_ is present and b_ open, b_ may be narrowed but a_ may not, as
// b_ could still become absent. Given an interval, only its own status is used; given null, both
// statuses and the logical relation are examined.
void ZovsSameLengthCst::statusUpdate(ZovsIntervalVarI* x) {
  if (!isActive()) return;
  if (x) {
    if (x->isAbsent()) {
      deactivate();
    } else if (x->isPresent()) {
      setFlagBits(x == a_ ? NarrowB : NarrowA);
      setFlagBits(Settled);
    }
    return;
  }
  if (flags_ & Settled) return;
  if (a_->isAbsent() || b_->isAbsent()) {
    deactivate();
    return;
  }
  if (a_->isPresent() && b_->isPresent()) {
    setFlagBits(NarrowA | NarrowB);
  } else if (b_->isPresent()) {
    setFlagBits(NarrowA);
  } else if (a_->isPresent()) {
    setFlagBits(NarrowB);
  } else if (a_ == b_) {
    setFlagBits(NarrowA | NarrowB);
  } else if (a_->getLiteral() >= 0 && b_->getLiteral() >= 0) {
    switch (a_->getScheduler()->getLogNet()->getRelation(a_->getLiteral(), b_->getLiteral())) {
      case ZovsLogNetI::BImpliesA:
        setFlagBits(NarrowB);
        break;
      case ZovsLogNetI::AtMostOne:
      case ZovsLogNetI::Opposite:
        // The two can never be present together, so their lengths need not agree.
        deactivate();
        return;
      case ZovsLogNetI::AImpliesB:
        setFlagBits(NarrowA);
        break;
      case ZovsLogNetI::Equivalent:
        setFlagBits(NarrowA | NarrowB);
        break;
      default:
        break;
    }
  }
  if ((flags_ & (NarrowA | NarrowB)) == (NarrowA | NarrowB)) setFlagBits(Settled);
}

// Watching the relation is worthwhile only while both statuses are open.
void ZovsSameLengthCst::setupStatusDemon() {
  if (flags_ & (Initialised | Inactive | Settled | FirstInitial)) return;
  if (a_->isStatusFixed() || b_->isStatusFixed()) return;
  a_->getScheduler()->getLogNet()->watchRelation(a_->getLiteral(), b_->getLiteral(),
                                                 manager_->make<ZovsBinaryItvCstStatusDemonI>(manager_, this));
}

// Intersects the two ranges: 3 to 8 and 5 to 10 leave 5 to 8. If nothing is left, as with 3 to 4
// and 5 to 10, the intervals are barred from being present together, though either may still be
// present alone.
void ZovsSameLengthCst::lengthPropagation() {
  std::int64_t a = std::max(a_->getLengthMin(), b_->getLengthMin());
  std::int64_t c = std::min(a_->getLengthMax(), b_->getLengthMax());
  if (c < a) {
    a_->postPresenceExclusion(b_, 36);
    deactivate();
    return;
  }
  if ((flags_ & NarrowA) && !a_->isAbsent() && (a_->getLengthMin() < a || a_->getLengthMax() > c))
    a_->setLengthRange(a, c, 10, 36);
  if (!(flags_ & NarrowB)) return;
  if (!b_->isAbsent() && (b_->getLengthMin() < a || b_->getLengthMax() > c)) b_->setLengthRange(a, c, 10, 36);
  // With a single common length both sides are now fixed. Without NarrowA the constraint stays
  // active, because a_ may yet have to be narrowed.
  if (a == c && (flags_ & NarrowA)) deactivate();
}

// Unlike setFlagBits, this can also clear a bit.
void ZovsSameLengthCst::setFlag(ZovManagerI* manager, int bit, bool value) {
  std::uint64_t mask = std::uint64_t{1} << bit;
  std::uint64_t wanted = value ? (flags_ | mask) : (flags_ & ~mask);
  if (wanted != flags_) manager->setReversible(flags_, wanted);
}

// ---------------------------------------------------------------------------------------------
// Demands of one interval

ZovsSameHeightCst::ZovsSameHeightCst(ZovsDemandI* first, ZovsDemandI* second, std::int32_t origin)
    : ZovsUnaryItvCst(first->getInterval(), origin), first_(first), second_(second) {}

void ZovsSameHeightCst::propagate() {
  if (interval_->isAbsent()) deactivate();
  // Intersects the height ranges of two demands of one interval: 1 to 5 and 3 to 8 leave 3 to 5,
  // while 1 to 2 and 4 to 6 leave nothing.
  std::int64_t a = std::max(first_->getHeightMin(), second_->getHeightMin());
  std::int64_t b = std::min(first_->getHeightMax(), second_->getHeightMax());
  if (b < a) {
    // The interval cannot be present: the absence protocol of the presence setter.
    if (!interval_->isAbsent()) interval_->setPresence(false, 10, 31);
    deactivate();
    return;
  }
  auto wider = [a, b](const ZovsDemandI* d) { return d->getHeightMin() < a || d->getHeightMax() > b; };
  if (wider(first_) && !first_->isNull()) first_->setValueRange(a, b, 14, 31);
  if (wider(second_) && !second_->isNull()) second_->setValueRange(a, b, 14, 31);
  if (a == b) deactivate();
}

ZovsNullEnergyCst::ZovsNullEnergyCst(ZovsDemandI* demand, std::int32_t origin)
    : ZovsUnaryItvCst(demand->getInterval(), origin), demand_(demand) {}

// Settles everything in a single run. A height that can be 0 has its maximum set to 0; otherwise
// the size has to give way. Height 2 to 4 with size 0 to 6 ends with size 0, while height 0 to 4
// ends with height 0.
void ZovsNullEnergyCst::propagate() {
  if (!interval_->isAbsent() && demand_->getHeightMax() > 0 && interval_->getSizeMax() > 0) {
    if (demand_->getHeightMin() != 0) {
      interval_->setSizeMax(0, 12, origin_);
    } else if (!demand_->isNull()) {
      demand_->setValueMax(0, 14, origin_);
    }
  }
  deactivate();
}

ZovsNullCapAreaCst::ZovsNullCapAreaCst(ZovsDemandI* demand, std::int32_t origin)
    : ZovsUnaryItvCst(demand->getInterval(), origin), demand_(demand) {}

void ZovsNullCapAreaCst::propagate() {
  enum class Extent { Start, End, Length };
  std::uint64_t f = demand_->getFlags();
  // UntilEnd is tested first and so wins over AtEnd.
  Extent extent = (f & ZovsDemandI::UntilEnd) ? Extent::Length : (f & ZovsDemandI::AtEnd) ? Extent::End : Extent::Start;
  ZovsIntervalVarI* x = interval_;
  if (x->isAbsent() || demand_->getHeightMax() <= 0) return deactivate();
  std::int64_t p = extent == Extent::End ? x->getEndMin() : x->getStartMin();
  bool cannotContribute = extent == Extent::Length ? x->getLengthMax() == 0 : p >= ZovsHorizon;
  if (cannotContribute) return deactivate();
  if (demand_->getHeightMin() > 0) {
    // The demand must have a height: its extent leaves the horizon.
    if (extent == Extent::Length) {
      if (x->getLengthMax() > 0) x->setLengthMax(0, 9, origin_);
    } else if (extent == Extent::End) {
      if (x->getEndMin() < ZovsHorizon) x->setEndMin(ZovsHorizon, 6, origin_);
    } else if (x->getStartMin() < ZovsHorizon) {
      x->setStartMin(ZovsHorizon, 4, origin_);
    }
    return deactivate();
  }
  // The height can be 0 and the extent can still be null or reach the horizon, so neither may be
  // forced yet; this is the one exit that leaves the constraint active. For a demand at the start,
  // once the latest start is below ZovsHorizon, a height of 0 to 4 becomes 0.
  bool free = extent == Extent::Length ? x->getLengthMin() == 0
              : extent == Extent::End  ? x->getEndMax() >= ZovsHorizon
                                       : x->getStartMax() >= ZovsHorizon;
  if (free) return;
  if (demand_->getHeightMax() > 0 && !demand_->isNull()) demand_->setValueMax(0, 14, origin_);
  deactivate();
}

void ZovsBinaryItvCstStatusDemonI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
  } else {
    os << "ZovsBinaryItvCstStatusDemon";
  }
}

// ---------------------------------------------------------------------------------------------
// Interval pairs

ZovManagerI* ZovsIntervalPair::manager() const { return a->getManager(); }

void ZovsIntervalPair::setFlags(std::uint64_t f) { manager()->setReversible(flags, f); }

// These are plain assignments, which backtracking does not undo.
void ZovsIntervalPair::init(ZovsIntervalVarI* first, ZovsIntervalVarI* second) {
  a = first;
  b = second;
  flags = 0;
  owner = nullptr;
}

// Installs the demon where the next relevant change can occur: nowhere if one interval is absent
// or both are present, on the open interval's status if the other is present, and on the logical
// relation if both are open. If a and b are the same open interval there is no relation to watch,
// so its status is used.
void ZovsAttachPairDemon(ZovsIntervalVarI* a, ZovsIntervalVarI* b, ZovKSRDemonI* demon) {
  if (a->isAbsent() || b->isAbsent()) return;
  auto pendingOrOpen = [](ZovsIntervalVarI* x) {
    return !x->isStatusFixed() || (x->getStatus() & ZovsIntervalVarI::StatusEvent);
  };
  if (!b->isPresent()) {
    if (a->isPresent()) {
      if (pendingOrOpen(b)) b->whenStatus(demon);
      return;
    }
    if (a != b) {
      a->getScheduler()->getLogNet()->watchRelation(a->getLiteral(), b->getLiteral(), demon);
      return;
    }
  } else if (a->isPresent()) {
    return;
  }
  if (pendingOrOpen(a)) a->whenStatus(demon);
}

void ZovsIntervalPair::watch(std::int32_t origin, ZovKSRDemonI* ownerDemon) {
  // Tracked is set even if no demon is needed, so a second call returns at once. The owner is
  // recorded only while the pair is still open.
  if (flags & Tracked) return;
  std::uint64_t before = flags;
  setFlags(flags | Tracked);
  if (a->isAbsent() || b->isAbsent() || (a->isPresent() && b->isPresent()) || (before & Decided)) return;
  ZovManagerI* m = manager();
  ZovsAttachPairDemon(a, b, m->make<ZovsLogicalAndDemonI>(m, this, origin));
  m->setReversible(owner, ownerDemon);
}

// Derives the pair's state from the two presences and, when both are open, from the logical
// network. If a is present, b trivially implies it, hence BImpliesA; a present b gives AImpliesB
// in the same way.
void ZovsIntervalPair::update(std::int32_t origin, bool notify) {
  if (a->isAbsent() || b->isAbsent()) {
    excludeBoth(origin);
  } else if (a->isPresent() && b->isPresent()) {
    makeBothPresent(origin);
  } else {
    std::uint64_t r = 0;
    if (a == b) {
      r = Equal;
    } else if (a->isPresent()) {
      r = BImpliesA;
    } else if (b->isPresent()) {
      r = AImpliesB;
    } else {
      switch (a->getScheduler()->getLogNet()->getRelation(a->getLiteral(), b->getLiteral())) {
        case ZovsLogNetI::BImpliesA:
          r = BImpliesA;
          break;
        case ZovsLogNetI::AImpliesB:
          r = AImpliesB;
          break;
        case ZovsLogNetI::Equivalent:
          r = Equal;
          break;
        case ZovsLogNetI::AtMostOne:
        case ZovsLogNetI::Opposite:
          excludeBoth(origin);
          if (notify && owner) owner->propagate();
          return;
        default:
          break;
      }
    }
    // The relation is unchanged, so the owner is not woken.
    if (r + Tracked == flags) return;
    setFlags(r + Tracked);
  }
  if (notify && owner) owner->propagate();
}

void ZovsIntervalPair::exclude(std::int32_t origin, bool notify) {
  if (flags & 0x2) return;
  // excludeBoth replaces the flags, so whether the pair was tracked is read from the earlier
  // value.
  std::uint64_t before = flags;
  excludeBoth(origin);
  if (notify && (before & Tracked) && owner) owner->propagate();
}

void ZovsIntervalPair::excludeBoth(std::int32_t origin) {
  if (flags & 0x1) a->makeAbsentOrFail(10, origin);
  // An interval that is excluded together with itself has to be absent.
  if (a == b) {
    a->makeAbsentOrFail(10, origin);
  } else {
    a->postPresenceExclusion(b, origin);
  }
  setFlags(NotBoth);
}

void ZovsIntervalPair::makeBothPresent(std::int32_t origin) {
  a->makePresentOrFail(10, origin);
  b->makePresentOrFail(10, origin);
  setFlags(Both);
}

void ZovsLogicalAndDemonI::propagate() {
  // Once the pair is decided there is nothing left to derive, so later wake-ups are ignored.
  if (pair_->flags & ZovsIntervalPair::Decided) return;
  pair_->update(origin_, true);
}

void ZovsLogicalAndDemonI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
  } else {
    os << "ZovsLogicalAndDemon";
  }
}
