/*
 * Keeps a chain of time cells, with a capacity and the slack left in it, and narrows the demands
 * of a resource against that chain. Contributions use up slack where they must run, level ranges
 * lower the capacity, and both mark the touched times in the change window. Two demons read the
 * window: one pushes contributions away from cells with too little slack, the other handles level
 * ranges. Two reversible trackers, the largest free height and the smallest range maximum, let
 * these demons skip cells that cannot matter, so they must stay in step with the lists of active
 * demands.
 */
#include "zovp/sched/unsgn_timetable.h"

#include <algorithm>
#include <ostream>

#include "sched/timetable/tt_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/scheduler.h"
#include "zovp/vars/int_expr.h"

namespace {

using namespace zovs_tt;

using Uns = ZovsUnsgnTimetableI;

std::int64_t slackOf(const ZovsTTCell* c) { return Uns::cell(c)->getSlack(); }
// A level range cannot cover a cell that already requires more than the range's maximum. The
// cell's capacity plays no part, since it can still be lowered.
bool unsRangeBlocks(const ZovsTTCell* c, std::int64_t, std::int64_t hMax) { return Uns::cell(c)->getRequired() > hMax; }

// Takes v out of the slack and leaves the capacity alone. With capacity 5 and slack 3, v = 2
// leaves slack 1, while v = 4 would give -1 and fails before the cell is written. It records no
// window itself, because increaseRequired widens the change window once for the whole range.
struct IncreaseReqModifier : ZovsTTModifier {
  void apply(ZovsTimetableI* t, std::int64_t v, ZovsTTCell* cell, std::int64_t w) override {
    auto* tt = static_cast<Uns*>(t);
    auto* c = Uns::cell(cell);
    std::int64_t n = c->getSlack() - v;
    if (n < 0) tt->fail(19, c->start, w);
    tt->setCell(c, c->getCapacity(), n);
  }
};

// Lowers capacity and slack by the same amount, so the height already required stays as it was.
// With capacity 5 and slack 3, v = 3 gives capacity 3 and slack 1; v = 1 would need 4 units of
// slack and fails.
struct unsgnTimetableMaxModifier : ZovsTTModifier {
  void apply(ZovsTimetableI* t, std::int64_t v, ZovsTTCell* cell, std::int64_t w) override {
    auto* tt = static_cast<Uns*>(t);
    auto* c = Uns::cell(cell);
    if (v < 0) tt->fail(18, c->start, w);
    std::int64_t d = c->getCapacity() - v;
    // A cell already at or below v is left alone and not recorded, so the windows cover only cells
    // whose capacity really fell.
    if (d <= 0) return;
    if (c->getSlack() < d) tt->fail(19, c->start, w);
    tt->setCell(c, v, c->getSlack() - d);
    tt->record(tt->getChangeWindow(), c->start, w);
    tt->record(tt->getCapacityWindow(), c->start, w);
  }
};

// Brings the capacity down to what is required: capacity 5 with slack 2 becomes capacity 3 with
// slack 0.
struct FixedIfClosedModifier : ZovsTTModifier {
  void apply(ZovsTimetableI* t, std::int64_t, ZovsTTCell* cell, std::int64_t) override {
    auto* tt = static_cast<Uns*>(t);
    auto* c = Uns::cell(cell);
    if (c->getSlack() > 0) tt->setCell(c, c->getCapacity() - c->getSlack(), 0);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cells and timetable

void ZovsUnsgnTTCell::display(std::ostream& os) const {
  displayTimes(os);
  os << ":height=" << getCapacity() << " :slack=" << getSlack();
}

void ZovsUnsgnTTCell::copyFrom(ZovsTimetableI* tt, const ZovsTTCell* other) {
  auto* o = static_cast<const ZovsUnsgnTTCell*>(other);
  // The values are set through the manager, so that they are undone when the search backtracks.
  capacity.setValue(tt->getManager(), o->getCapacity());
  slack.setValue(tt->getManager(), o->getSlack());
}

// Both values must agree. Capacity 5 with slack 3 differs from capacity 4 with slack 2, although
// each leaves 2 units in use.
bool ZovsUnsgnTTCell::sameAs(ZovsTimetableI*, const ZovsTTCell* other) const {
  auto* o = static_cast<const ZovsUnsgnTTCell*>(other);
  return getCapacity() == o->getCapacity() && getSlack() == o->getSlack();
}

// Nothing is required at the start, so the slack of the first cell equals its capacity. The
// previous capacity also starts at that value.
ZovsUnsgnTimetableI::ZovsUnsgnTimetableI(ZovsTTCellAllocator* allocator, ZovsTTCell* firstCell, std::int64_t capacity)
    : ZovsTimetableI(allocator, firstCell),
      capacity_(ZovRevCell::make(manager_, capacity)),
      prevCapacity_(ZovRevCell::make(manager_, capacity)) {
  capacityWindow_.init(manager_);
  changeWindow_.init(manager_);
  cell(firstCell)->capacity = ZovRevCell::make(manager_, capacity);
  cell(firstCell)->slack = ZovRevCell::make(manager_, capacity);
}

void ZovsUnsgnTimetableI::display(std::ostream& os) const {
  os << "ZovsUnsgnTimetableI[height=" << getCapacity() << "]";
}

void ZovsUnsgnTimetableI::flushChanges() {
  capacityWindow_.flush(manager_);
  changeWindow_.flush(manager_);
}

// Counts the cells and finds the start of the first one with slack, once: a positive segment count
// means that this was done before. If no cell has slack, the first open time stays ZovsTTEnd.
void ZovsUnsgnTimetableI::prepareAccess() {
  if (getSegmentCount() > 0) return;
  std::int64_t count = 0, firstOpen = ZovsTTEnd;
  for (const ZovsTTCell* c = getFirst(); !isSentinel(c); c = c->next) {
    ++count;
    if (firstOpen == ZovsTTEnd && cell(c)->getSlack() > 0) firstOpen = c->start;
  }
  setAccessInfo(firstOpen, count);
}

// Both bounds are inclusive and clipped to the horizon. An empty range or a height of zero or less
// is a no-op, and updateContribution relies on this when a compulsory part did not grow on one
// side.
void ZovsUnsgnTimetableI::increaseRequired(std::int64_t a, std::int64_t b, std::int64_t v) {
  if (v <= 0) return;
  b = std::min(b, ZovsTTLast);
  a = std::max<std::int64_t>(a, 0);
  if (b < a) return;
  IncreaseReqModifier m;
  applyModifier(m, v, a, b, true);
  changeWindow_.widen(manager_, a, b);
  notifyChange();
}

// Places the walk at a before scanning; findLastCapAbove does not, and is called after this one. A
// result beyond b means that no cell in the range exceeds v. A negative v fails, since a capacity
// cannot go below zero.
std::int64_t ZovsUnsgnTimetableI::findFirstCapAbove(std::int64_t a, std::int64_t b, std::int64_t v) {
  placeWalk(a);
  if (v < 0) fail(18, a, b);
  return scanFirst(
      a, b, [v](const ZovsTTCell* c) { return cell(c)->getCapacity() > v; }, [](const ZovsTTCell*) { return false; },
      18);
}

std::int64_t ZovsUnsgnTimetableI::findLastCapAbove(std::int64_t a, std::int64_t b, std::int64_t v) {
  return scanLast(
      a, b, [v](const ZovsTTCell* c) { return cell(c)->getCapacity() > v; }, [](const ZovsTTCell*) { return false; },
      18);
}

// Caps the capacity at v between a and b, both inclusive. The overall capacity bounds every cell,
// so a v at or above it changes nothing.
void ZovsUnsgnTimetableI::setCapacityMax(std::int64_t a, std::int64_t b, std::int64_t v) {
  if (v >= getCapacity()) return;
  b = std::min(b, ZovsTTLast);
  a = std::max<std::int64_t>(a, 0);
  if (b < a) return;
  // Only a cap on the whole horizon lowers the overall capacity. The old value must be saved
  // first, because propagateChanges and propagateChangedRange compare against it.
  if (a <= 0 && b >= ZovsTTLast) {
    prevCapacity_.setValue(manager_, getCapacity());
    capacity_.setValue(manager_, v);
  }
  // The modifier runs only from the first to the last time above v. With capacities 3, 5 and 2 on
  // 0..9, 10..19 and 20..29 and v = 3, it runs on 10..19 alone.
  std::int64_t first = findFirstCapAbove(a, b, v);
  if (first > b) return;
  std::int64_t last = first < b ? findLastCapAbove(first, b, v) : b;
  unsgnTimetableMaxModifier m;
  applyModifier(m, v, first, last, false);
  notifyChange();
}

// Once the contribution set is closed, nothing can use the remaining slack, so the profile is
// final. propagateChanges comes here when the largest free height is 0. The access data is
// prepared last, on the finished cells.
void ZovsUnsgnTimetableI::fixIfClosed() {
  if (!resource_ || !resource_->getContributionDemandSet()->isClosed() || isComplete()) return;
  FixedIfClosedModifier m;
  applyModifier(m, 0, 0, ZovsTTLast, false);
  prepareAccess();
}

// Raises the minimum of high to the largest height required between a and b. Looking at a changed
// window is enough after a first full pass, because required heights only grow along a branch.
void ZovsUnsgnTimetableI::narrowCapacityExpr(ZovKSRIntExpI* high, std::int64_t a, std::int64_t b) {
  placeWalk(a);
  std::int64_t r = 0;
  while (hasCursor() && walk_->start <= b) {
    std::int64_t required = cell(walk_)->getRequired();
    // No cell can require more than the overall capacity, so the scan may stop here.
    if (required >= getCapacity()) {
      r = required;
      break;
    }
    r = std::max(r, required);
    walk_ = walk_->next;
  }
  if (high->getMin() < r) high->setMin(r);
}

// ---------------------------------------------------------------------------------------------
// Constraint

ZovsUnsgnTimetableConstraintI::ZovsUnsgnTimetableConstraintI(ZovsResourceI* resource)
    : ZovsTimetableConstraintI(resource), rules_(nullptr, unsRangeBlocks) {
  std::uint64_t stamp = resource->getManager()->getStamp();
  largestHeight_.stamp = smallestRangeMax_.stamp = stamp;
}

std::ostream& ZovsUnsgnTimetableConstraintI::display(std::ostream& os) const {
  return displayAs(os, "Unsigned Cumul Constraint[");
}

// Attaches the demons first, then applies fixed demands before interval demands, so that the
// latter are narrowed against a profile that is already reduced. The trackers come last because
// they are computed from the active lists that addLevelRange and addContribution fill.
void ZovsUnsgnTimetableConstraintI::post() {
  ZovManagerI* m = resource_->getManager();
  Uns* t = tt();
  rules_.setTimetable(t);
  m->setReversible(posted_, std::int64_t{1});
  // With this value propagateRanges returns at once, until initTrackers computes the real minimum.
  smallestRangeMax_.set(m, INT64_MAX, nullptr);
  t->getChangeWindow().demons.add(m, makeDemon(m, "ZovsUnsgnTTDemonConditions", [this] { propagateRanges(); }));
  t->getChangeWindow().demons.add(m, makeDemon(m, "ZovsUnsgnTTDemonChanges", [this] { propagateChanges(); }));
  ZovRevPtrStack& fixedRanges = resource_->getConstConstraintDemands();
  for (std::int64_t i = 0; i < fixedRanges.size(); ++i) {
    auto* f = static_cast<ZovsConstDemandI*>(fixedRanges[i]);
    if (f->isActive()) applyFixedRange(f);
  }
  ZovRevPtrStack& fixed = resource_->getConstContributions();
  for (std::int64_t i = 0; i < fixed.size(); ++i) {
    auto* f = static_cast<ZovsConstDemandI*>(fixed[i]);
    if (f->isActive() && f->getValueMin() != 0)
      t->increaseRequired(ZovsToInternal(f->getStart()), ZovsToInternal(f->getEnd() - 1), f->getValueMin());
  }
  ZovRevPtrStack& ranges = resource_->getIntervalConstraintDemands();
  for (std::int64_t i = 0; i < ranges.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(ranges[i]);
    if (d->isActive()) addLevelRange(d);
  }
  ZovRevPtrStack& contributions = resource_->getIntervalContributions();
  for (std::int64_t i = 0; i < contributions.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(contributions[i]);
    if (d->isActive()) addContribution(d);
  }
  initTrackers();
}

void ZovsUnsgnTimetableConstraintI::applyFixedRange(ZovsConstDemandI* f) {
  Uns* t = tt();
  ZovManagerI* m = resource_->getManager();
  // Ends are exclusive while the timetable takes inclusive bounds, hence the - 1: a demand from 3
  // to 7 covers 3 to 6. An empty demand gives b < a.
  std::int64_t a = ZovsToInternal(f->getStart()), b = ZovsToInternal(f->getEnd() - 1);
  if (b < a) return;
  const ZovsConstDemandI::Bounds* bounds = f->getBounds();
  if (ZovKSRIntExpI* high = bounds ? bounds->high : nullptr) {
    if (high->getMin() < 0) high->setMin(0);
    if (!high->isFixed()) {
      // The demon captures plain pointers rather than this, so the resource is copied into a local
      // first.
      ZovsResourceI* r = resource_;
      high->whenEvent(makeDemon(m, "ZovsUnsgnConditionVarDemon", [t, high, r] {
        std::int64_t v = high->getMax();
        t->setCapacityMax(0, ZovsTTLast, v);
        r->setLevelMax(v, 23);
      }));
    }
    // The window is captured by reference, so the demon reads the flushed bounds as they are when
    // it runs, not as they are now.
    ZovsTTWindow& w = t->getChangeWindow();
    w.demons.add(m, makeDemon(m, "ZovsUnsgnConditionTableDemon",
                              [t, high, &w] { t->narrowCapacityExpr(high, w.flushFrom, w.flushTo); }));
    // The demons react only to later changes, so the current bounds are exchanged once by hand in
    // both directions.
    t->setCapacityMax(0, ZovsTTLast, high->getMax());
    t->narrowCapacityExpr(high, 0, ZovsTTLast);
  }
  t->setCapacityMax(a, b, f->getValueMax());
}

// Registers a contribution and returns its free height; a positive result means that it joined the
// active list. The caller must then update the largest-height tracker, through initTrackers or
// onDemandAdded.
std::int64_t ZovsUnsgnTimetableConstraintI::addContribution(ZovsDemandI* d) {
  Uns* t = tt();
  ZovsIntervalVarI* x = d->getInterval();
  std::int64_t lo, hi;
  registeredHeights(d, lo, hi);
  if (hi == 0 || absentBefore(x) || emptyPulse(d) || d->isNull()) return 0;
  if (!x->isAbsent()) {
    // A demand that must take some time has to fit under the capacity, so its height is cut. A
    // pulse that may still have length 0 is not cut; if even its minimum height does not fit, its
    // length is forced to 0 instead.
    if ((!d->isPulse() || x->getLengthMin() > 0) && t->getCapacity() < d->getValueMax()) {
      d->setValueMax(t->getCapacity(), 14, 23);
    } else if (d->isPulse() && x->getLengthMin() == 0 && t->getCapacity() < d->getValueMin() && x->getLengthMax() > 0) {
      x->setLengthMax(0, 9, 23);
    }
  }
  ZovsDemandWindow r;
  // The heights are read again because the cut above may have changed them. What is registered is
  // the state of the previous step, so that updateContribution later adds just the difference.
  registeredHeights(d, lo, hi);
  if (lo != 0 && presentBefore(x) && d->getWindowHull(r)) t->increaseRequired(r.firstMax, r.lastMin, lo);
  std::int64_t p = d->getFreeHeight();
  if (p > 0) getActiveContributions().push(resource_->getManager(), d);
  return p;
}

// Adds to the profile what a demand's compulsory part gained since the previous step, then
// refreshes its place in the active list. R and r describe the registered part, C and e the
// current one. Returns 0 when nothing is left to push.
std::int64_t ZovsUnsgnTimetableConstraintI::updateContribution(ZovsDemandI* d) {
  Uns* t = tt();
  ZovsIntervalVarI* x = d->getInterval();
  std::int64_t r, H;
  registeredHeights(d, r, H);
  ZovsDemandWindow R, C;
  if (absentBefore(x) || H == 0 || emptyPulse(d) || !d->getWindowHull(R)) return 0;
  bool inactive = true;
  if (d->getValueMax() > 0 && !x->isAbsent() && (!d->isPulse() || x->getLengthMax() > 0) && !d->isNull() &&
      d->getWindow(C)) {
    const ZovsIntervalWindow& p = x->getPreviousWindow();
    // The length minimum has just become positive, so the cut that addContribution withheld from a
    // possibly empty pulse is now due.
    if (d->isPulse() && std::min(p.lengthMin, x->getLengthMin()) <= 0 && x->getLengthMin() > 0 &&
        t->getCapacity() < d->getValueMax())
      d->setValueMax(t->getCapacity(), 14, 23);
    std::int64_t e = d->getValueMin();
    if (x->isPresent() && e > 0 && C.firstMax <= C.lastMin) {
      // The registered part already holds r, so only the rest is added. With r = 2 on 5..7 and e =
      // 3 on 4..9, this adds 3 on 4, 1 on 5..7 and 3 on 8..9. Adding 3 throughout would count the
      // middle twice.
      if (presentBefore(x) && r > 0 && R.firstMax <= R.lastMin) {
        t->increaseRequired(C.firstMax, R.firstMax - 1, e);
        if (r < e) t->increaseRequired(R.firstMax, R.lastMin, e - r);
        t->increaseRequired(R.lastMin + 1, C.lastMin, e);
      } else {
        t->increaseRequired(C.firstMax, C.lastMin, e);
      }
    }
    inactive = false;
  }
  return refreshLargestHeight(d, inactive);
}

// Returns true if the range joined the active list, which means that it may restrict more later.
// The smallest-maximum tracker is left to the caller.
bool ZovsUnsgnTimetableConstraintI::addLevelRange(ZovsDemandI* d) {
  Uns* t = tt();
  ZovsIntervalVarI* x = d->getInterval();
  if (x->isAbsent() || x->getLengthMax() < 1 || d->getValueMax() >= t->getCapacity() ||
      ZovsToInternal(x->getEndMax() - 1) < ZovsToInternal(x->getStartMin()))
    return false;
  if (x->isPresent()) {
    ZovsDemandWindow w;
    if (d->getWindow(w) && w.firstMax <= w.lastMin) t->setCapacityMax(w.firstMax, w.lastMin, d->getValueMax());
    // Once start and end are fixed, the capacity just lowered says all that this range can say.
    if (settled(x)) return false;
  }
  propagateLevelRange(d, 0, ZovsTTLast, t->getCapacity());
  // The propagation above may have fixed the interval or emptied it, so the tests are made again
  // before the push.
  if (settled(x) || x->getLengthMax() <= 0 || d->getValueMax() >= t->getCapacity()) return false;
  getActiveRanges().push(resource_->getManager(), d);
  return true;
}

void ZovsUnsgnTimetableConstraintI::onDemandAdded(ZovsDemandI* d) {
  if (!d->isActive()) return;
  ZovManagerI* m = resource_->getManager();
  if (d->isContribution()) {
    std::int64_t p = addContribution(d);
    if (p <= 0) return;
    // The tracker must cover the new demand before later changes arrive, otherwise
    // propagateChanges could skip cells that are too tight for it. Existing cells are handled by
    // the full push that follows.
    if (largestHeight_.value < p) setLargestHeight(d, p);
    pushAway(d, 0, ZovsTTLast, 0);
    return;
  }
  if (addLevelRange(d) && (!smallestRangeMax_.holder || d->getValueMax() < smallestRangeMax_.value))
    smallestRangeMax_.set(m, d->getValueMax(), d);
}

// A fixed level range registered after posting lowers the capacity over its window at once (the
// demons push the contributions from there). A range needing a positive level never comes here:
// the resource hands it to a capacity timetable. Nor does a contribution: this timetable is chosen
// only once the contributions are closed, and a closed set rejects any later one.
void ZovsUnsgnTimetableConstraintI::onConstDemandAdded(ZovsConstDemandI* f) {
  if (f->isActive() && f->isConstraint()) applyFixedRange(f);
}

void ZovsUnsgnTimetableConstraintI::onDemandChanged(ZovsDemandI* d) {
  if (!d->isActive()) return;
  if (d->isConstraint()) {
    propagateChangedRange(d);
  } else {
    propagateChangedContribution(d);
  }
}

void ZovsUnsgnTimetableConstraintI::pushAway(ZovsDemandI* d, std::int64_t a, std::int64_t b, std::int64_t m) {
  rules_.pushAway(d, a, b, m, slackOf);
}

void ZovsUnsgnTimetableConstraintI::propagateLevelRange(ZovsDemandI* d, std::int64_t a, std::int64_t b,
                                                        std::int64_t c) {
  // c is the highest capacity met in the window, so a range whose maximum is not below it has
  // nothing to lower there.
  if (d->getValueMax() >= c) return;
  rules_.propagateLevelRange(d, a, b, INT64_MIN + 1, INT64_MAX);
}

void ZovsUnsgnTimetableConstraintI::propagateChangedContribution(ZovsDemandI* d) {
  // The update comes before the view is built, because it may cut the height that the view reads.
  if (updateContribution(d) == 0) return;
  ZovsTTDemandView v(d);
  if (v.empty) return;
  rules_.pushChangedContribution(v, slackOf);
}

void ZovsUnsgnTimetableConstraintI::propagateChangedRange(ZovsDemandI* d) {
  Uns* t = tt();
  ZovsIntervalVarI* x = d->getInterval();
  const ZovsIntervalWindow& p = x->getPreviousWindow();
  if (absentBefore(x) || (x->getLengthMax() < 1 && p.lengthMax < 1) || d->getValueMax() >= t->getPrevCapacity()) return;
  // A range that was already present and fixed, and has not moved, was dealt with at an earlier
  // step.
  bool alreadyFixed = presentBefore(x) && p.startMin == p.startMax && p.endMin == p.endMax &&
                      p.startMin == x->getStartMin() && p.endMin == x->getEndMin();
  if (alreadyFixed) return;
  if (x->isAbsent() || x->getLengthMax() < 1 || d->getValueMax() >= t->getCapacity()) {
    dropLevelRange(d);
    return;
  }
  ZovsTTDemandView v(d);
  if (v.empty) return;
  if (x->isPresent() && v.ls <= v.ee) {
    if (!presentBefore(x) || v.pee < v.pls) {
      t->setCapacityMax(v.ls, v.ee, v.hMax);
    } else {
      if (v.ls < v.pls) t->setCapacityMax(v.ls, v.pls - 1, v.hMax);
      if (v.pee < v.ee) t->setCapacityMax(v.pee + 1, v.ee, v.hMax);
    }
  }
  // The tests are repeated because a cap over the whole horizon may just have brought the overall
  // capacity down to this range's own maximum.
  if (x->isAbsent() || x->getLengthMax() < 1 || settled(x) || d->getValueMax() >= t->getCapacity()) return;
  if (presentBefore(x) && v.pee >= v.pls) return;
  rules_.pushChangedRange(v, false);
}

// Pushes the active contributions away from the changed cells whose slack is below the largest
// free height h; no demand can be blocked elsewhere. With h = 3 and slacks 4, 2, 5, 1, 6 on cells
// of ten units from 0, the demands are pushed on 10..39 with m = 1.
void ZovsUnsgnTimetableConstraintI::propagateChanges() {
  Uns* t = tt();
  std::int64_t h = largestHeight_.value;
  if (h == 0) {
    t->fixIfClosed();
    return;
  }
  // Slack never exceeds the capacity, so a larger h would make even unused cells look tight.
  h = std::min(h, t->getPrevCapacity());
  if (h == 0) return;
  ZovsTTWindow& w = t->getChangeWindow();
  std::int64_t a = w.flushFrom, b = w.flushTo;
  t->placeWalk(a);
  std::int64_t x = a, first = ZovsTTEnd, last = -1, m = t->getCapacity();
  while (t->hasCursor() && x <= b) {
    auto* c = Uns::cell(t->walk());
    if (c->getSlack() < h) {
      if (first == ZovsTTEnd) first = x;
      last = c->getLast();
      m = std::min(m, c->getSlack());
    }
    t->setWalk(c->next);
    x = c->next->start;
  }
  if (first == ZovsTTEnd) return;
  // The last cell may reach past the changed window, so its end is cut back to b.
  last = std::min(last, b);
  forEachDemand(getActiveContributions(), [&](ZovsDemandI* d) {
    const ZovsIntervalVarI* iv = d->getInterval();
    if (d->getValueMax() > 0 && !iv->isAbsent() && (!d->isPulse() || iv->getLengthMax() > 0))
      pushAway(d, first, last, m);
  });
}

// Looks for changed cells whose capacity is above the smallest range maximum, since only these can
// still be lowered by a range. With range maxima 2 and 4 and capacities 2, 3, 2, only the middle
// cell counts and c = 3, so the range with maximum 4 is skipped.
void ZovsUnsgnTimetableConstraintI::propagateRanges() {
  Uns* t = tt();
  ZovRevPtrStack& ranges = getActiveRanges();
  if (ranges.size() == 0 || smallestRangeMax_.value >= t->getCapacity()) return;
  ZovsTTWindow& w = t->getChangeWindow();
  std::int64_t a = w.flushFrom, b = w.flushTo;
  t->placeWalk(a);
  std::int64_t x = a, first = ZovsTTEnd, last = -1, c = 0;
  while (t->hasCursor() && x <= b) {
    auto* cell = Uns::cell(t->walk());
    if (cell->getCapacity() > smallestRangeMax_.value) {
      if (first == ZovsTTEnd) first = x;
      last = cell->getLast();
      c = std::max(c, cell->getCapacity());
    }
    t->setWalk(cell->next);
    x = cell->next->start;
  }
  if (first == ZovsTTEnd) return;
  last = std::min(last, b);
  forEachDemand(ranges, [&](ZovsDemandI* d) {
    const ZovsIntervalVarI* iv = d->getInterval();
    if (!iv->isAbsent() && iv->getLengthMax() > 0) propagateLevelRange(d, first, last, c);
  });
}

void ZovsUnsgnTimetableConstraintI::setLargestHeight(ZovsDemandI* d, std::int64_t v) {
  ZovManagerI* m = resource_->getManager();
  // No free height is left. The whole horizon is marked as changed so that propagateChanges runs
  // and reaches fixIfClosed.
  if (v == 0) {
    tt()->getChangeWindow().widen(m, 0, ZovsTTLast);
    tt()->notifyChange();
  }
  // A holder matters only from 2 up. From 1 the value can only fall to 0, which is noticed when
  // the active list empties, so no rescan is needed.
  largestHeight_.set(m, v, v >= 2 ? d : nullptr);
}

void ZovsUnsgnTimetableConstraintI::initTrackers() {
  ZovManagerI* m = resource_->getManager();
  Uns* t = tt();
  ZovRevPtrStack& active = getActiveContributions();
  std::int64_t cap = t->getCapacity();
  std::int64_t best = 0;
  ZovsDemandI* holder = nullptr;
  if (active.size() > 0 && cap > 1) {
    for (std::int64_t i = 0; i < active.size(); ++i) {
      auto* d = static_cast<ZovsDemandI*>(active[i]);
      std::int64_t p = d->getFreeHeight();
      // A free height at or above the capacity counts as the capacity and ends the search, as no
      // larger value would tell more.
      if (p >= cap) {
        best = cap;
        holder = d;
        break;
      }
      if (p > best) {
        best = p;
        holder = d;
      }
    }
  } else if (active.size() > 0) {
    best = 1;
  }
  setLargestHeight(holder, best);
  ZovRevPtrStack& ranges = getActiveRanges();
  if (ranges.size() == 0) {
    smallestRangeMax_.set(m, cap, nullptr);
    return;
  }
  if (cap <= 0) smallestRangeMax_.set(m, INT64_MAX, nullptr);
  std::int64_t current = cap;
  ZovsDemandI* rangeHolder = nullptr;
  for (std::int64_t i = 0; i < ranges.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(ranges[i]);
    std::int64_t v = d->getValueMax();
    // Such a range restricts nothing. If all are like this, the tracker gets the capacity and no
    // holder, and propagateRanges returns at once.
    if (v >= cap) continue;
    if (v <= 0) {
      current = 0;
      rangeHolder = d;
      break;
    }
    if (v < current) {
      current = v;
      rangeHolder = d;
    }
  }
  smallestRangeMax_.set(m, current, rangeHolder);
}

// Takes a finished demand out of the active list and returns the free height still to push. The
// list is rescanned only if d held the largest height and has lost some of it; a change in another
// demand cannot lower the maximum.
std::int64_t ZovsUnsgnTimetableConstraintI::refreshLargestHeight(ZovsDemandI* d, bool inactive) {
  ZovManagerI* m = resource_->getManager();
  ZovRevPtrStack& active = getActiveContributions();
  std::int64_t p = d->getFreeHeight();
  if (inactive || p == 0) {
    active.remove(m, d);
    if (active.size() == 0) {
      tt()->getChangeWindow().widen(m, 0, ZovsTTLast);
      tt()->notifyChange();
      largestHeight_.set(m, 0, nullptr);
      return 0;
    }
    p = 0;
  }
  std::int64_t L = largestHeight_.value;
  if (L <= 1 || largestHeight_.holder != d || p >= L) return p;
  std::int64_t cap = std::min(tt()->getCapacity(), L);
  std::int64_t best = p;
  // With p = 0 the demand no longer counts, so it must not remain as holder.
  ZovsDemandI* holder = p == 0 ? nullptr : d;
  if (p < cap) {
    for (std::int64_t i = 0; i < active.size(); ++i) {
      auto* e = static_cast<ZovsDemandI*>(active[i]);
      std::int64_t h = e->getFreeHeight();
      if (h > cap) {
        best = cap + 1;
        holder = e;
        break;
      }
      if (h > best) {
        best = h;
        holder = e;
      }
    }
  }
  setLargestHeight(holder, best);
  return p;
}

void ZovsUnsgnTimetableConstraintI::dropLevelRange(ZovsDemandI* d) {
  ZovManagerI* m = resource_->getManager();
  ZovRevPtrStack& ranges = getActiveRanges();
  // If another range holds the minimum, removing this one does not change it.
  if (!ranges.remove(m, d) || smallestRangeMax_.holder != d) return;
  std::int64_t cap = tt()->getCapacity();
  if (ranges.size() == 0 || cap <= 0) {
    // This maximum keeps propagateRanges idle while no range is active.
    smallestRangeMax_.set(m, INT64_MAX, nullptr);
    return;
  }
  std::int64_t current = cap, old = smallestRangeMax_.value;
  ZovsDemandI* holder = nullptr;
  ZovsDemandI* redundant = nullptr;
  for (std::int64_t i = 0; i < ranges.size(); ++i) {
    auto* e = static_cast<ZovsDemandI*>(ranges[i]);
    std::int64_t v = e->getValueMax();
    if (v >= cap) {
      redundant = e;
      continue;
    }
    // Removing a range cannot make the minimum smaller, so one that is already at the old value
    // settles the search.
    if (v <= old) {
      current = old;
      holder = e;
      break;
    }
    if (v < current) {
      current = v;
      holder = e;
    }
  }
  smallestRangeMax_.set(m, current, holder);
  // Removal waits until the scan is over, because it moves the last entry into the freed place and
  // would disturb the loop. At most one redundant range is dropped per call.
  if (redundant) ranges.remove(m, redundant);
}
