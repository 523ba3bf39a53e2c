/*
 * Builds the demands that intervals and fixed time spans place on a resource, and keeps their
 * heights, state requirements and time windows. A demand starts on the scheduler's default
 * resource; setResource moves it once to a real one and registers it, while process() files it on
 * the resource's stacks and tells the active constraints. Later changes arrive through the
 * interval: propagateToDemands passes them to the constraints and finishDemands commits heights
 * and requirements. A contribution that can no longer have a height becomes null, whereas a
 * condition that cannot hold acts on its interval, by absence or a zero length.
 */
#include "zovp/sched/demand.h"

#include <algorithm>
#include <ostream>

#include "sched/timetable/tt_support.h"
#include "zovp/kernel/int_expr.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_constraints.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"

namespace {

constexpr std::int64_t kTimeEnd = 9007199254740988LL;  // 2^53 - 4: the end sentinel of a timetable
// Steps have no end of their own, so fillWindow gives them this last instant before the sentinel.
constexpr std::int64_t kLastTime = kTimeEnd - 1;
constexpr const char* kDemandFile = "src/zovsresourcei";

ZovManagerI* managerOf(const ZovsIntervalVarI* x) { return x->getScheduler()->getManager(); }

ZovsDemandI* build(ZovsIntervalVarI* x, std::uint64_t flags) {
  return managerOf(x)->make<ZovsDemandI>(x, flags, nullptr);
}

void attach(ZovsIntervalVarI* x, ZovsDemandI* d) { x->getAttachedList()->push(managerOf(x), d); }

}  // namespace

// Shifts a time onto the non-negative axis of the timetables: -ZovsHorizon becomes 0 and 0 becomes
// ZovsHorizon. Times outside the horizon collapse to one value, -1 below it and kTimeEnd from
// ZovsHorizon upwards, so the distance between two such results means nothing.
std::int64_t ZovsToInternal(std::int64_t t) {
  if (t < -ZovsHorizon) return -1;
  if (t >= ZovsHorizon) return kTimeEnd;
  return t + ZovsHorizon;
}

// ---------------------------------------------------------------------------------------------
// Interval demands: construction

ZovsDemandI::ZovsDemandI(ZovsIntervalVarI* interval, std::uint64_t flags, ZovsSchedVarRangeI* height)
    : interval_(interval),
      resource_(interval->getScheduler()->getDefaultResource()),
      valueMin_(height ? height->getMin() : 0),
      valueMax_(height ? height->getMax() : 0),
      valueState_(height),
      flags_(flags) {}

// Makes a pulse or step whose height lies between lo and hi. The flags start at 0 and are set only
// once the atom can contribute, so an impossible, zero or absent one comes back as an object that
// is not attached to its interval.
ZovsDemandI* ZovsDemandI::makeAtom(ZovsIntervalVarI* x, std::int64_t lo, std::int64_t hi, AtomKind kind) {
  // Indexed by the atom kind, so the order must follow the order of AtomKind.
  static constexpr std::uint64_t kFlags[] = {Pulse, StepAtStart, StepAtEnd};
  ZovsDemandI* d = build(x, 0);
  d->valueMin_ = lo;
  d->valueMax_ = hi;
  // No height fits an empty range, so the interval cannot be present; the model stays valid if it
  // is optional.
  if (hi < lo) {
    x->setPresence(false, 3, 1);
    return d;
  }
  // The length matters for a pulse only: a step still changes the level when its interval has
  // length 0.
  if (x->isAbsent() || (lo == 0 && hi == 0) || (kind == PulseAtom && x->getLengthMax() <= 0)) return d;
  d->flags_ = kFlags[kind];
  // A height of 2 to 5 needs a variable, which from then on replaces valueMin_ and valueMax_ in
  // the getters. A height of 3 to 3 is served by the two stored bounds.
  if (lo < hi) {
    d->valueState_ = x->makeSizeRange(lo, hi);
    d->flags_ |= RangedHeight;
    x->getScheduler()->addDemand(d);
  }
  // The attached list is how interval events reach the demand: propagateToDemands and
  // finishDemands both walk it.
  attach(x, d);
  return d;
}

// Requires the level to stay between lo and hi while the interval runs. Unlike an atom, the demand
// is not attached here; process() attaches it once it comes onto a resource.
ZovsDemandI* ZovsDemandI::makeAlwaysIn(ZovsIntervalVarI* x, std::int64_t lo, std::int64_t hi) {
  ZovsDemandI* d = build(x, 0);
  d->valueMin_ = std::max<std::int64_t>(lo, 0);
  d->valueMax_ = hi;
  if (hi < lo) {
    x->setPresence(false, 3, 1);
    return d;
  }
  if (!x->isAbsent()) {
    d->flags_ = AlwaysIn;
    // The levels are checked over the interval's own extent: a start whose extent meets a level
    // out of the range is ruled out without the interval being pushed on, so that a later start
    // is worth trying although nothing pushes the interval there.
    ZovsNoteTimesRead(x);
  }
  return d;
}

ZovsDemandI* ZovsDemandI::makeStateRequirement(ZovsIntervalVarI* x, const ZovsStateRequirement& r) {
  ZovsDemandI* d = build(x, 0);
  if (r.rangeGiven && r.high < r.low) {
    x->setPresence(false, 3, 1);
    return d;
  }
  // A requirement over no time asks for nothing, so the demand keeps flags 0 and stays off the
  // attached list.
  if (x->isAbsent() || x->getLengthMax() <= 0) return d;
  if (r.noState) {
    d->requirement_.setNone();
  } else {
    // A state range with room keeps a record of its narrowings, deferred like heights.
    bool ranged = r.rangeGiven && r.low < r.high;
    // A range such as 2 to 5 can still narrow and gets the interval and a fresh link id; 4 to 4
    // cannot narrow without becoming empty and passes null and -1.
    d->requirement_.setup(managerOf(x), ranged ? x : nullptr, ranged ? x->newLinkId() : -1, r.rangeGiven, r.low, r.high,
                          r.constant, r.startAligned, r.endAligned);
  }
  d->flags_ = IntervalState;
  attach(x, d);
  return d;
}

ZovsDemandI* ZovsDemandI::makeNoState(ZovsIntervalVarI* x) {
  ZovsStateRequirement none;
  none.noState = true;
  return makeStateRequirement(x, none);
}

// A sequence member has height 1 and goes onto its resource at once, so the caller has no
// setResource call to make.
ZovsDemandI* ZovsDemandI::makeSequenceMember(ZovsIntervalVarI* x, std::int64_t type, ZovsResourceI* resource) {
  ZovsDemandI* d = build(x, SequenceMember);
  d->valueMin_ = d->valueMax_ = 1;
  d->type_ = type;
  attach(x, d);
  d->setResource(resource, true);
  return d;
}

const char* ZovsDemandI::getName() const { return name_ ? name_->name : nullptr; }
void ZovsDemandI::setName(const char* text) { ZovSetObjectName(managerOf(interval_), &name_, text); }
void ZovsDemandI::setTransitionData(void* data) { managerOf(interval_)->setReversible(transitionData_, data); }

// With a height variable the current bounds live there, and valueMin_ and valueMax_ keep the
// values from construction. Read heights through these getters, not through the fields.
std::int64_t ZovsDemandI::getValueMin() const { return valueState_ ? valueState_->getMin() : valueMin_; }
std::int64_t ZovsDemandI::getValueMax() const { return valueState_ ? valueState_->getMax() : valueMax_; }

// The write is reversible, so search can take it back; an unchanged value is not recorded at all.
void ZovsDemandI::setFlags(std::uint64_t flags) {
  if (flags != flags_) managerOf(interval_)->setReversible(flags_, flags);
}

// ---------------------------------------------------------------------------------------------
// Resource setting

void ZovsDemandI::setResource(ZovsResourceI* resource, bool positive) {
  // A demand leaves the default resource once. Repeating the call with the same resource and sign
  // does nothing, while the other sign or another resource throws.
  std::uint64_t sign = positive ? Added : Subtracted;
  if (resource == resource_) {
    if (!(flags_ & sign))
      throw KivsDemandResourceSgnSetting("Resource demand sign already set", this, ZovsDisplayDemand, resource,
                                         ZovsDisplayResource, kDemandFile, "ZovsDemandI::setResource", 1);
    return;
  }
  if (!resource_->isDefault())
    throw KivsDemandResourceSetting("Resource demand already set", this, ZovsDisplayDemand, resource,
                                    ZovsDisplayResource, kDemandFile, "ZovsDemandI::setResource", 1);
  // A demand of an absent interval stays on the default resource and is not registered.
  if (interval_->isAbsent()) return;
  ZovManagerI* m = managerOf(interval_);
  // process() reads both the resource and the sign, so they are written before the demand is
  // registered.
  m->setReversible(resource_, resource);
  m->setReversible(flags_, flags_ | sign);
  if (isActive() || isStateDemand()) resource->registerDemand(this);
}

// ---------------------------------------------------------------------------------------------
// Heights

void ZovsDemandI::setValueMax(std::int64_t v, std::int32_t c1, std::int32_t c2) {
  if (isNull()) return;
  // A condition has no height to give up: if its range cannot meet the bound, the interval becomes
  // absent. This is a test only, and the lower maximum is not stored.
  if (isConstraint()) {
    if (v < getValueMin()) interval_->setPresence(false, c1, c2);
    return;
  }
  std::int64_t lo = std::max<std::int64_t>(0, getValueMin());
  std::int64_t hi = std::min(v, getValueMax());
  // A result of 0 from the variable ends the call; any other result makes the demand null. For a
  // stored height of 3, v = 5 gives lo 3 and hi 3 and the demand stays, while v = 2 gives hi 2
  // below lo 3 and it becomes null.
  if (valueState_) {
    if (valueState_->setDemandRange(interval_, lo, hi, c1, c2, isPulse()) == 0) return;
  } else if (hi >= lo && hi > 0) {
    return;
  }
  makeNull(nullptr, c2);
}

void ZovsDemandI::setValueMin(std::int64_t v, std::int32_t c1, std::int32_t c2) {
  if (isNull()) return;
  if (isConstraint()) {
    // A raised level minimum that the demand's range cannot meet makes the interval absent.
    if (v <= getValueMin()) return;
    if (valueState_) {
      valueState_->setMin(interval_, v, c1, c2);
    } else if (v > getValueMax()) {
      interval_->setPresence(false, c1, c2);
    }
    return;
  }
  // A stored height is fixed, so raising the minimum either changes nothing or rules it out: a
  // height of 3 with v = 4 gives lo 4 above hi 3, and the demand becomes null.
  std::int64_t lo = std::max({v, std::int64_t{0}, getValueMin()});
  std::int64_t hi = std::min(ZovsHorizon, getValueMax());
  if (valueState_) {
    if (valueState_->setDemandRange(interval_, lo, hi, c1, c2, isPulse()) == 0) return;
  } else if (hi >= lo && hi > 0) {
    return;
  }
  makeNull(nullptr, c2);
}

void ZovsDemandI::setValueRange(std::int64_t lo, std::int64_t hi, std::int32_t c1, std::int32_t c2) {
  if (isNull()) return;
  if (isConstraint()) {
    if (valueState_) {
      // A condition with a variable is narrowed there. One with stored bounds only has to overlap
      // the request: 2 to 5 accepts 4 to 9 but not 6 to 9.
      valueState_->setRange(interval_, lo, hi, c1, c2);
    } else if (hi < lo || lo > getValueMax() || hi < getValueMin()) {
      interval_->setPresence(false, c1, c2);
    }
    return;
  }
  // These intersections decide for a stored height only; a variable receives the bounds as given.
  // A stored 3 asked to lie in 4 to 9 gives a = 4 and b = 3, which is empty.
  std::int64_t a = std::max(lo, getValueMin());
  std::int64_t b = std::min(hi, getValueMax());
  if (valueState_) {
    if (valueState_->setDemandRange(interval_, lo, hi, c1, c2, isPulse()) == 0) return;
  } else if (b >= a && b > 0) {
    return;
  }
  makeNull(nullptr, c2);
}

// Withdraws the demand from its resource. The constraint passed as except is not called back,
// which lets a constraint null a demand without hearing of its own change.
void ZovsDemandI::makeNull(void* except, std::int32_t cause) {
  if (isNull()) return;
  ZovManagerI* m = managerOf(interval_);
  // The flag is set before the notifications, so the constraints see the demand as null and a
  // nested call returns at the first test.
  m->setReversible(flags_, flags_ | Null);
  ZovPropagationQueue* q = m->getQueue();
  // The queue stays frozen until every active constraint has been told.
  q->freeze();
  resource_->forEachActive([&](ZovsResourceGlobalConstraintI* c) {
    if (c != except) c->onDemandChanged(this);
  });
  q->unfreeze();
  // Nothing is left to enforce when the interval is absent, the height cannot reach 1 or a pulse
  // cannot last. Otherwise the interval could still be present with a positive height, and a
  // constraint attached to it takes that over.
  if (interval_->isAbsent() || getValueMax() < 1 || (isPulse() && interval_->getLengthMax() < 1)) return;
  m->make<ZovsNullCapAreaCst>(this, cause)->attach(interval_);
}

// Runs once per demand on a search branch, guarded by a reversible flag.
void ZovsDemandI::makeNullEnergy() {
  if (flags_ & NullEnergyDone) return;
  setFlags(flags_ | NullEnergyDone);
  if (isPulse() && interval_->getSizeRange()) {
    // With a size above 0 no positive height leaves zero energy, so the demand is null at once.
    // With a possible size of 0 the interval may also shrink or be absent, and the choice is left
    // to a constraint.
    if (interval_->getSizeMin() > 0) return makeNull(nullptr, 29);
    if (!interval_->isAbsent() && getValueMax() > 0)
      managerOf(interval_)->make<ZovsNullEnergyCst>(this, 29)->attach(interval_);
    return;
  }
  if (getValueMax() < 0 || isNull()) return;
  if (isConstraint()) {
    if (getValueMin() >= 0) interval_->setPresence(false, 14, 29);
    return;
  }
  // The range 0 to -1 is empty, so it asks the variable to give up every height. A stored height
  // has nothing to ask and goes straight to null.
  if (!valueState_ || valueState_->setDemandRange(interval_, 0, -1, 14, 29, isPulse()) != 0) makeNull(nullptr, 29);
}

void ZovsDemandI::markEdgeFinding() { setFlags(flags_ | EdgeFinding); }
void ZovsDemandI::markDisjunctive() { setFlags(flags_ | Disjunctive); }
void ZovsDemandI::setNodeIndex(std::int64_t i) { managerOf(interval_)->setReversible(nodeIndex_, i); }

void ZovsDemandI::setTypeIndex(std::int64_t i) { requirement_.setFixed(static_cast<std::uint64_t>(i)); }

// ---------------------------------------------------------------------------------------------
// Windows

namespace {
void fillWindow(const ZovsDemandI* d, ZovsDemandWindow& w, std::int64_t sMin, std::int64_t sMax, std::int64_t eMin,
                std::int64_t eMax, std::int64_t lMin, std::int64_t lMax) {
  // A pulse covers the half-open span from start to end, so its last instants are one before the
  // end bounds: ends between 10 and 12 give 9 and 11 before the shift.
  if (d->isPulse()) {
    w = {ZovsToInternal(sMin), ZovsToInternal(sMax), ZovsToInternal(eMin - 1), ZovsToInternal(eMax - 1), lMin, lMax};
    return;
  }
  bool atStart = (d->getFlags() & ZovsDemandI::AtStart) != 0;
  // A step acts from its start or end event onwards, so the event bounds fill the first two fields
  // and the rest take the last instant.
  w = {ZovsToInternal(atStart ? sMin : eMin),
       ZovsToInternal(atStart ? sMax : eMax),
       kLastTime,
       kLastTime,
       kLastTime,
       kLastTime};
}
}  // namespace

// Returns false when the demand covers no instant. A pulse with earliest start 4 and latest end 4
// has last 3 before first 4 and is rejected, although its interval may be present.
bool ZovsDemandI::getWindow(ZovsDemandWindow& w) const {
  const ZovsIntervalVarI* x = interval_;
  if (x->isAbsent()) return false;
  fillWindow(this, w, x->getStartMin(), x->getStartMax(), x->getEndMin(), x->getEndMax(), x->getLengthMin(),
             x->getLengthMax());
  return w.last >= w.first;
}

// Spans both the previous and the current window, so it also covers times the demand has just
// left. If the earliest start moved from 3 to 5, the hull begins at 3.
bool ZovsDemandI::getWindowHull(ZovsDemandWindow& w) const {
  const ZovsIntervalVarI* x = interval_;
  // Presence is tested as it was before the change: an interval that has just become absent still
  // has a hull, which tells where its old contribution may lie.
  if (zovs_tt::absentBefore(x)) return false;
  const ZovsIntervalWindow& p = x->getPreviousWindow();
  fillWindow(this, w, std::min(p.startMin, x->getStartMin()), std::max(p.startMax, x->getStartMax()),
             std::min(p.endMin, x->getEndMin()), std::max(p.endMax, x->getEndMax()),
             std::min(p.lengthMin, x->getLengthMin()), std::max(p.lengthMax, x->getLengthMax()));
  return w.last >= w.first;
}

// Returns the part of the height that is still undecided, 0 when nothing is open.
std::int64_t ZovsDemandI::getFreeHeight() const {
  const ZovsIntervalVarI* x = interval_;
  std::int64_t lo = getValueMin(), hi = getValueMax();
  bool fixedTimes = x->getStartMin() == x->getStartMax() && x->getEndMin() == x->getEndMax();
  bool fixed = x->isAbsent() || (x->isPresent() && fixedTimes);
  if (isNull() || x->isAbsent() || hi == 0 || (lo == hi && fixed)) return 0;
  ZovsDemandWindow w;
  if (!getWindow(w)) return 0;
  // A present demand with a fixed window surely contributes its minimum, so heights of 2 to 5
  // leave 3 open. If presence or the window is open, all 5 are. A step at the start gets here with
  // its end still open, since its window depends on the start alone.
  if (x->isPresent() && w.first == w.firstMax && w.lastMin == w.last) return hi - lo;
  return hi;
}

bool ZovsDemandI::isSettled() const {
  const ZovsIntervalVarI* x = interval_;
  if (x->isAbsent()) return true;
  // An open height is tested before presence, so such a demand is unsettled even on a present
  // interval. A maximum of 0 settles it whether or not the interval is present.
  if (valueState_ && getValueMin() != getValueMax()) return false;
  if (getValueMax() == 0) return true;
  if (!x->isPresent()) return false;
  if (isPulse()) return x->getLengthMin() == x->getLengthMax();
  if (flags_ & AtStart) return x->getStartMin() == x->getStartMax();
  if (flags_ & AtEnd) return x->getEndMin() == x->getEndMax();
  return false;
}

// ---------------------------------------------------------------------------------------------
// Processing by the resource

void ZovsDemandI::process() {
  ZovsResourceI* r = resource_;
  ZovsIntervalVarI* x = interval_;
  ZovManagerI* m = managerOf(x);
  std::uint64_t f = r->getFlags();
  std::uint64_t add = 0, clear = 0;
  // Once the resource has lost this flag it must not regain it: the flags are read again at the
  // end, and the bit is cleared there even if a constraint set it meanwhile.
  if (!(f & ZovsResourceI::NoZeroHeight)) clear |= ZovsResourceI::NoZeroHeight;
  if (x->isAbsent()) {
    // An absent contribution is marked null directly, without makeNull, because no constraint has
    // been told of it yet. Demands with transition data keep their flags.
    if (!transitionData_ && isActive() && isContribution() && !isNull()) setFlags(flags_ | Null);
  }
  // A sequence also takes the demands of absent intervals, and skips the merging and the flag
  // update below.
  bool sequence = r->getSequence() != nullptr;
  if (!sequence) {
    if (x->isAbsent()) return;
    if (isPulse() && x->getLengthMax() <= 0) {
      // A pulse that can no longer last contributes nothing: the interval's later events must not
      // withdraw from the timetables a height that was never added to them.
      if (!transitionData_ && isActive() && isContribution() && !isNull()) setFlags(flags_ | Null);
      return;
    }
    // An interval has one kept state requirement per resource. The first is marked StateKept and
    // goes on; later ones are folded into it and end here.
    if (isStateDemand() && !isActive()) {
      if (mergeStateRequirement()) return;
      setFlags(flags_ | StateKept);
    }
    if (isContribution() && getValueMax() <= 0) return;
    if (isActive()) {
      if (flags_ & ZeroHeight) clear |= ZovsResourceI::NoZeroHeight;
      add |= ZovsResourceI::HasActiveDemand;
      // SomeSubtracted is set together with SignedTimetable, so once it is there neither can
      // change and the tests are skipped.
      if (!(f & ZovsResourceI::SomeSubtracted)) {
        if (isConstraint()) {
          if (!(f & ZovsResourceI::SignedTimetable) && x->getLengthMax() > 0 && getValueMin() > 0)
            add |= ZovsResourceI::SignedTimetable;
        } else if (!isPositive() && getValueMax() > 0) {
          // A step acts only if its event can come before the horizon; one whose earliest time is
          // ZovsHorizon or later does not force a signed timetable.
          std::int64_t anchor = (flags_ & AtStart) ? x->getStartMin() : x->getEndMin();
          bool acts = isPulse() ? x->getLengthMax() != 0 : anchor < ZovsHorizon;
          if (acts) add |= ZovsResourceI::SignedTimetable | ZovsResourceI::SomeSubtracted;
        }
      }
    }
    if (!(f & ZovsResourceI::StateResource) && isStateDemand()) add |= ZovsResourceI::StateResource;
  }
  if (isConstraint()) {
    // State requirements are attached from their construction on.
    ZovRevPtrStack* attached = x->getAttachedList();
    // An always-in condition is not on the list yet. A second entry would have the dispatch loops
    // handle the same demand twice.
    bool listed = false;
    for (std::int64_t i = 0; i < attached->size() && !listed; ++i) listed = (*attached)[i] == this;
    if (!listed) attached->push(m, this);
    r->getIntervalConstraintDemands().push(m, this);
  } else {
    r->getIntervalContributions().push(m, this);
  }
  // The demand is already on the resource's stack when the constraints hear of it, but the
  // resource's flags are not updated yet.
  r->forEachActive([this](ZovsResourceGlobalConstraintI* c) { c->onDemandAdded(this); });
  if (sequence) return;
  // The flags are read afresh instead of reusing f, as the callbacks may have changed them.
  std::uint64_t g = (r->getFlags() | add) & ~clear;
  if (g != r->getFlags()) r->setFlags(g);
}

// Folds this requirement into the kept one of the same interval and resource. True means that the
// caller has nothing more to file, either because it was merged or because the interval has no
// time to cover; false means that no kept one exists.
bool ZovsDemandI::mergeStateRequirement() {
  ZovsIntervalVarI* x = interval_;
  if (x->isAbsent() || x->getLengthMax() <= 0) return true;
  ZovRevPtrStack* list = x->getAttachedList();
  ZovsDemandI* s = nullptr;
  for (std::int64_t i = 0; i < list->size() && !s; ++i) {
    auto* other = static_cast<ZovsDemandI*>((*list)[i]);
    if (other != this && other->isStateDemand() && (other->flags_ & StateKept) && other->resource_ == resource_)
      s = other;
  }
  if (!s) return false;
  ZovManagerI* m = managerOf(x);
  using R = ZovsFlaggedRange;
  std::uint64_t df = requirement_.getFlags(), sf = s->requirement_.getFlags();
  // Contradictory requirements do not make the interval absent: a length of 0 leaves no time in
  // which they could clash.
  auto forceEmpty = [x]() {
    if (!x->isAbsent() && x->getLengthMax() > 0) x->setLengthMax(0, 9, 23);
  };
  // The constraints in force hear of the new requirement: one that wrote the earlier one into its
  // timetable writes it again.
  auto tellMerged = [s]() {
    s->resource_->forEachActive([s](ZovsResourceGlobalConstraintI* c) { c->onRequirementMerged(s); });
  };
  auto mergeNone = [&]() {
    s->requirement_.update(m, true, false, 0, 0, false, false, false);
    tellMerged();
  };
  // This demand wants no state. That clashes with a kept requirement that must meet one; any other
  // kept requirement is replaced by no state.
  if (df & R::NoRange) {
    if (sf & R::MustMeet) {
      forceEmpty();
    } else if (!(sf & R::NoRange)) {
      mergeNone();
    }
    return true;
  }
  // The kept requirement already excludes all states, so a weaker one adds nothing and one that
  // must meet a state forces the length to 0.
  if (sf & R::NoRange) {
    if (df & R::MustMeet) forceEmpty();
    return true;
  }
  bool constant = (sf & R::MustMeet) != 0, start = (sf & R::Option1) != 0, end = (sf & R::Option4) != 0;
  bool changed = false;
  // Alignment counts only together with MustMeet. The flags only ever gain bits here, and changed
  // records whether the kept requirement has to be written again.
  if (!(constant && start && end) && (df & R::MustMeet)) {
    if (!constant) constant = changed = true;
    if ((df & R::Option1) && !start) start = changed = true;
    if ((df & R::Option4) && !end) end = changed = true;
  }
  bool sRange = (sf & R::Restricted) != 0;
  std::uint64_t lo = s->requirement_.getMin(), hi = s->requirement_.getMax();
  auto merge = [&](std::uint64_t a, std::uint64_t b, bool range) {
    s->requirement_.update(m, false, range, a, b, constant, start, end);
    tellMerged();
  };
  if (df & R::Restricted) {
    std::uint64_t dl = requirement_.getMin(), dh = requirement_.getMax();
    if (!sRange) {
      merge(dl, dh, true);
    } else if (dh < lo || hi < dl) {
      // No state lies in both ranges. If one must be met the interval is emptied; otherwise having
      // no state is the one way left to satisfy both.
      if (constant) {
        forceEmpty();
      } else {
        mergeNone();
      }
    } else {
      // Kept 2 to 6 and new 4 to 9 give 4 to 6. Nothing is written when the kept range is already
      // inside the new one and no flag changed, which spares the constraints a needless call.
      std::uint64_t a = std::max(lo, dl), b = std::min(hi, dh);
      if (b < hi || a > lo || changed) merge(a, b, true);
    }
  } else if (changed) {
    merge(lo, hi, sRange);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Services for interval variables

void ZovsIntervalVarI::propagateToDemands() {
  // Presence goes first: that dispatch takes demands of an absent interval off the resource's
  // stacks before the bounds and heights are handled.
  bool presenceDecided = (status_ & StatusEvent) && isStatusFixed();
  if (presenceDecided) ZovsResourceI::dispatchPresenceFixed(attached_);
  ZovsResourceI::dispatchIntervalChange(attached_, (change_ & BoundsChanged) != 0);
}

void ZovsDemandI::releaseHeightDemons(ZovRevPtrStack* attached) {
  for (std::int64_t i = 0; i < attached->size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>((*attached)[i]);
    ZovsSchedVarRangeI::Extension* ext = d->valueState_ ? d->valueState_->getExtension() : nullptr;
    if (ext && ext->callbacks) ZovCallbackList::release(managerOf(d->interval_), ext->callbacks);
  }
}

void ZovsIntervalVarI::finishDemands() {
  // The resources took the current heights when the changes were dispatched, so every height
  // range is committed before any watcher runs: a watcher may narrow a height or make a demand
  // null (its resources then withdraw at once the heights the previous range says they hold), on
  // this demand or on another of the interval. Then the watchers run, a narrowing deferred during
  // the processing is applied, and a contribution left with a null request is made null.
  for (std::int64_t i = 0; i < attached_->size(); ++i)
    if (ZovsSchedVarRangeI* range = static_cast<ZovsDemandI*>((*attached_)[i])->getHeightRange())
      range->commitForWatchers();
  for (std::int64_t i = 0; i < attached_->size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>((*attached_)[i]);
    ZovsFlaggedRange& requirement = d->getRequirement();
    if (requirement.getExtension()) {
      // Read before propagate() and commit() work on the same record, since the link cell is
      // applied only after them.
      bool deferred = (requirement.getExtension()->changes & 0x2) != 0;
      if (!isAbsent()) requirement.propagate();
      requirement.commit();
      if (deferred && !isAbsent()) requirement.applyLinkCell(this, 3);
    }
    ZovsSchedVarRangeI* range = d->getHeightRange();
    // Only contributions can become null; a condition without a possible range is not handled
    // through makeNull.
    if (range && range->runUnwatched(this, 3) && d->isContribution()) d->makeNull(nullptr, 7);
  }
}

// ---------------------------------------------------------------------------------------------
// Fixed-time demands

ZovsConstDemandI::ZovsConstDemandI(ZovsSchedulerI* scheduler, std::int64_t start, std::int64_t end, std::int64_t lo,
                                   std::int64_t hi, std::uint64_t flags)
    : manager_(scheduler->getManager()),
      start_(start),
      end_(end),
      valueMin_(lo),
      valueMax_(hi),
      resource_(scheduler->getDefaultResource()),
      flags_(flags) {}

// The span is half-open, so start equal to end is empty. Empty or zero atoms get flags 0 and are
// not registered by setResource.
ZovsConstDemandI* ZovsConstDemandI::makeAtom(ZovsSchedulerI* s, std::int64_t start, std::int64_t end, std::int64_t h) {
  bool empty = start >= end || h == 0;
  return s->getManager()->make<ZovsConstDemandI>(s, start, end, h, h, empty ? 0 : FixedAtom);
}

ZovsConstDemandI* ZovsConstDemandI::makeAlwaysIn(ZovsSchedulerI* s, std::int64_t start, std::int64_t end,
                                                 std::int64_t lo, std::int64_t hi) {
  bool empty = start >= end || hi < lo;
  return s->getManager()->make<ZovsConstDemandI>(s, start, end, lo, hi, empty ? 0 : FixedAlwaysIn);
}

ZovsConstDemandI* ZovsConstDemandI::makeGlobalRange(ZovsSchedulerI* s, std::int64_t lo, std::int64_t hi) {
  return s->getManager()->make<ZovsConstDemandI>(s, ZovsTimeMin, ZovsTimeMax, lo, hi, hi < lo ? 0 : FixedAlwaysIn);
}

// Bounds a level by expressions, either of which may be null and is then replaced by its default.
// The stored range is the widest possible: low in 2 to 4 and high in 5 to 9 store 2 to 9.
ZovsConstDemandI* ZovsConstDemandI::makeGlobalRange(ZovsSchedulerI* s, ZovKSRIntExpI* low, ZovKSRIntExpI* high,
                                                    std::int64_t defaultLow, std::int64_t defaultHigh) {
  std::int64_t lo = std::max<std::int64_t>(low ? low->getMin() : defaultLow, 0);
  std::int64_t hi = std::max(high ? high->getMax() : defaultHigh, lo);
  // Compares the expressions themselves, since hi was raised to lo above. Low in 3 to 4 with high
  // in 0 to 1 stores 3 to 3 but counts as empty.
  bool empty = low && high && low->getMin() > high->getMax();
  ZovManagerI* m = s->getManager();
  auto* d = m->make<ZovsConstDemandI>(s, -INT64_MAX, INT64_MAX, lo, hi, empty ? 0 : FixedAlwaysIn);
  d->bounds_ = m->make<Bounds>(Bounds{low, high});
  return d;
}

ZovsConstDemandI* ZovsConstDemandI::makeStateRequirement(ZovsSchedulerI* s, std::int64_t start, std::int64_t end,
                                                         const ZovsStateRequirement& r) {
  bool empty = start >= end || (r.rangeGiven && r.high < r.low);
  // Asking for no state drops the alignment, constancy and range bits, as they describe a state
  // that will not exist.
  std::uint64_t bits = r.noState ? StateNone
                                 : (r.startAligned ? StateStartAligned : 0) | (r.endAligned ? StateEndAligned : 0) |
                                       (r.constant ? StateConstant : 0) | (r.rangeGiven ? StateRange : 0);
  auto* d = s->getManager()->make<ZovsConstDemandI>(s, start, end, 0, 0, empty ? 0 : FixedState | bits);
  d->stateLow_ = r.low;
  d->stateHigh_ = r.high;
  return d;
}

ZovsConstDemandI* ZovsConstDemandI::makeNoState(ZovsSchedulerI* s, std::int64_t start, std::int64_t end) {
  ZovsStateRequirement none;
  none.noState = true;
  return makeStateRequirement(s, start, end, none);
}

const char* ZovsConstDemandI::getName() const { return name_ ? name_->name : nullptr; }
void ZovsConstDemandI::setName(const char* text) { ZovSetObjectName(manager_, &name_, text); }

void ZovsConstDemandI::setResource(ZovsResourceI* resource, bool positive) {
  std::uint64_t sign = positive ? Added : Subtracted;
  if (resource == resource_) {
    if (!(flags_ & sign))
      throw KivsConstDemandResourceSgnSetting("Resource demand sign already set", this, ZovsDisplayConstDemand,
                                              resource, ZovsDisplayResource, kDemandFile,
                                              "ZovsConstDemandI::setResource", 1);
    return;
  }
  if (!resource_->isDefault())
    throw KivsConstDemandResourceSetting("Resource demand already set", this, ZovsDisplayConstDemand, resource,
                                         ZovsDisplayResource, kDemandFile, "ZovsConstDemandI::setResource", 1);
  // An empty span stays on the default resource without an error.
  if (start_ >= end_) return;
  manager_->setReversible(resource_, resource);
  manager_->setReversible(flags_, flags_ | sign);
  if (isActive() || (flags_ & StateDemand)) resource->registerDemand(this);
}

void ZovsConstDemandI::process() {
  ZovsResourceI* r = resource_;
  std::uint64_t f = r->getFlags();
  std::uint64_t add = 0, clear = (f & ZovsResourceI::NoZeroHeight) ? std::uint64_t{0}
                                                                   : std::uint64_t{ZovsResourceI::NoZeroHeight};
  if (start_ >= end_) return;
  if (isActive()) {
    // A high expression is tested at its present maximum: if even that lies below the stored
    // minimum, no level fits and the resource fails.
    if (bounds_ && bounds_->high) {
      if (bounds_->high->getMax() < valueMin_) r->fail(2, 1, start_, end_);
    } else if (!isConstraint() && valueMax_ < 1) {
      return;
    }
    if (flags_ & ZeroHeight) clear |= ZovsResourceI::NoZeroHeight;
    add |= ZovsResourceI::HasActiveDemand;
    if (!(f & ZovsResourceI::SomeSubtracted)) {
      if (isConstraint()) {
        // The largest value the low expression may take is used, not its smallest. With low in 0
        // to 3 the minimum can still rise above 0, so the signed timetable is needed from the
        // start.
        std::int64_t required = bounds_ && bounds_->low ? bounds_->low->getMax() : valueMin_;
        if (!(f & ZovsResourceI::SignedTimetable) && required > 0) add |= ZovsResourceI::SignedTimetable;
      } else if (!isPositive() && valueMax_ > 0) {
        add |= ZovsResourceI::SignedTimetable | ZovsResourceI::SomeSubtracted;
      }
    }
  }
  if (!(f & ZovsResourceI::StateResource) && (flags_ & StateDemand)) add |= ZovsResourceI::StateResource;
  ZovManagerI* m = manager_;
  (isConstraint() ? r->getConstConstraintDemands() : r->getConstContributions()).push(m, this);
  r->forEachActive([this](ZovsResourceGlobalConstraintI* c) { c->onConstDemandAdded(this); });
  std::uint64_t g = (r->getFlags() | add) & ~clear;
  if (g != r->getFlags()) r->setFlags(g);
}

// ---------------------------------------------------------------------------------------------
// Displays

namespace {
// The resource a demand is on: its name, else its display; NULL without one.
void demandResourceText(std::ostream& os, const ZovsResourceI* r) {
  if (!r) {
    os << "NULL";
  } else if (r->getName()) {
    os << r->getName();
  } else {
    r->display(os);
  }
}
}  // namespace

std::ostream& ZovsDemandI::display(std::ostream& os) const {
  os << (getName() ? getName() : "ZovsDemand") << "[";
  interval_->display(os);
  os << ":";
  demandResourceText(os, resource_);
  if (flags_ & Active) {
    os << ":capacity:" << (isConstraint() ? "condition:" : "change:");
    ZovsPrintSymbolicRange(os, getValueMin(), getValueMax());
    if (isContribution()) {
      os << ((flags_ & Subtracted) ? ":decrease" : ":increase");
      // The tests run from the most specific flag down, so a demand that carries several of them
      // is shown by the first that matches.
      if (flags_ & UntilEnd)
        os << "OnInterval:";
      else if (flags_ & ZeroHeight)
        os << "Continuously:";
      else if (flags_ & AtStart)
        os << "AtStart:";
      else
        os << "AtEnd:";
    }
  }
  std::uint64_t state = requirement_.getFlags();
  if (state & ZovsFlaggedRange::SetUpBits) {
    os << ":state";
    if (state & ZovsFlaggedRange::NoRange) {
      os << ":no";
    } else {
      if (state & ZovsFlaggedRange::Restricted) {
        os << ":range:";
        ZovsPrintUnsignedSymbolicRange(os, requirement_.getMin(), requirement_.getMax());
      }
      if (state & ZovsFlaggedRange::MustMeet) {
        bool atStart = (state & ZovsFlaggedRange::Option1) != 0;
        bool atEnd = (state & ZovsFlaggedRange::Option4) != 0;
        os << ":align" << (atStart && atEnd ? ":start-end" : atStart ? ":start" : atEnd ? ":end" : "");
      }
    }
  }
  return os << "]";
}

std::ostream& ZovsConstDemandI::display(std::ostream& os) const {
  os << "ZovsContDemand[[" << start_ << "," << end_ << "):";
  demandResourceText(os, resource_);
  if (flags_ & Active) {
    os << ":capacity:";
    if (isConstraint()) {
      os << "condition:";
      // A bound given by an expression is shown as that expression, and a missing one by the
      // stored value.
      if (bounds_ && (bounds_->low || bounds_->high)) {
        if (bounds_->low)
          bounds_->low->display(os);
        else
          ZovsPrintSymbolic(os, valueMin_);
        os << " <= ";
        if (bounds_->high)
          bounds_->high->display(os);
        else
          ZovsPrintSymbolic(os, valueMax_);
      } else {
        ZovsPrintSymbolicRange(os, valueMin_, valueMax_);
      }
    } else {
      os << "change:";
      ZovsPrintSymbolicRange(os, valueMin_, valueMax_);
      os << ((flags_ & Subtracted) ? ":decrease" : ":increase") << "OnInterval";
    }
  }
  if (flags_ & StateDemand) {
    os << ":state:";
    if (flags_ & StateNone) {
      os << "no";
    } else {
      // The state range of a requirement is kept in its own words, not in the height.
      if (flags_ & StateRange) {
        os << ":range:";
        ZovsPrintUnsignedSymbolicRange(os, stateLow_, stateHigh_);
      }
      if (flags_ & StateConstant) {
        bool atStart = (flags_ & StateStartAligned) != 0;
        bool atEnd = (flags_ & StateEndAligned) != 0;
        os << ":align:" << (atStart && atEnd ? ":start-end" : atStart ? ":start" : atEnd ? ":end" : "");
      }
    }
  }
  return os << "]";
}

// Has the untyped signature the exceptions in setResource take for printing; the pointer must
// really be a ZovsDemandI.
void ZovsDisplayDemand(std::ostream& os, const void* demand) { static_cast<const ZovsDemandI*>(demand)->display(os); }

void ZovsDisplayConstDemand(std::ostream& os, const void* demand) {
  static_cast<const ZovsConstDemandI*>(demand)->display(os);
}
