/*
 * Keeps the level of a capacity resource within its bounds by writing demands into the timetable's
 * cells and narrowing the demands from what the cells then allow. post() enters the demands
 * registered so far, and closing the demand set turns the summed slacks into limits that the rules
 * can use. After that a changed demand corrects the slacks by the difference from its former
 * state, while demons on the timetable's windows push the active demands where cells have
 * tightened. Trackers of the largest height and the tightest range bounds let a demon return
 * without visiting those demands.
 */
#include <algorithm>
#include <ostream>

#include "sched/timetable/tt_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/cap_timetable.h"
#include "zovp/sched/scheduler.h"
#include "zovp/vars/int_expr.h"

namespace {

using namespace zovs_tt;

using Cap = ZovsCapTimetableI;
using Ct = ZovsCapTimetableConstraintI;

std::int64_t posSlackOf(const ZovsTTCell* c) { return Cap::cell(c)->getPosSlack(); }
std::int64_t negSlackOf(const ZovsTTCell* c) { return Cap::cell(c)->getNegSlack(); }
// A cell blocks a range when the two have no level in common: a cell at 4..6 blocks a range of
// 0..3, since 4 > 3, but not one of 0..4.
bool capRangeBlocks(const ZovsTTCell* c, std::int64_t hMin, std::int64_t hMax) {
  return Cap::cell(c)->getMax() < hMin || Cap::cell(c)->getMin() > hMax;
}

}  // namespace

// The rules start with a null timetable, which post() replaces, so no rule may run before that.
ZovsCapTimetableConstraintI::ZovsCapTimetableConstraintI(ZovsResourceI* resource)
    : ZovsTimetableConstraintI(resource), rules_(nullptr, capRangeBlocks) {
  std::uint64_t stamp = resource->getManager()->getStamp();
  for (ZovsTracker* t : {&largestHeight_, &largestRangeMin_, &smallestRangeMax_}) t->stamp = stamp;
}

std::ostream& ZovsCapTimetableConstraintI::display(std::ostream& os) const {
  return displayAs(os, "Cumul Constraint[");
}

// ---------------------------------------------------------------------------------------------
// Hooks

void ZovsCapTimetableConstraintI::post() {
  ZovManagerI* m = resource_->getManager();
  Cap* t = tt();
  rules_.setTimetable(t);
  m->setReversible(posted_, std::int64_t{1});
  // Neutral values while the cells are being filled: a cell with bounds between 0 and INT64_MAX
  // does not count as blocking. initTrackers() puts in the real ones below.
  largestRangeMin_.set(m, 0, nullptr);
  smallestRangeMax_.set(m, INT64_MAX, nullptr);
  t->getBoundsWindow().demons.add(m, makeDemon(m, "ZovsCapTTDemonRange", [this] { propagateRange(); }));
  ZovRevPtrStack& fixedRanges = resource_->getConstConstraintDemands();
  for (std::int64_t i = 0; i < fixedRanges.size(); ++i) {
    auto* f = static_cast<ZovsConstDemandI*>(fixedRanges[i]);
    if (f->isActive()) applyFixedRange(f);
  }
  ZovRevPtrStack& fixed = resource_->getConstContributions();
  for (std::int64_t i = 0; i < fixed.size(); ++i) {
    auto* f = static_cast<ZovsConstDemandI*>(fixed[i]);
    if (f->isActive()) addFixedContribution(f);
  }
  ZovRevPtrStack& ranges = resource_->getIntervalConstraintDemands();
  for (std::int64_t i = 0; i < ranges.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(ranges[i]);
    if (d->isActive()) addLevelRange(d);
  }
  ZovRevPtrStack& contributions = resource_->getIntervalContributions();
  // Must finish before the first addContribution(), which caps heights as long as hasNegative_ is
  // unset. Under a capacity of 5, an added height of 8 is possible next to a subtracted 4; capping
  // in registration order would cut the 8 to 5 before the subtraction was noticed.
  for (std::int64_t i = 0; i < contributions.size() && !hasNegative_; ++i)
    noteSubtracted(static_cast<ZovsDemandI*>(contributions[i]));
  for (std::int64_t i = 0; i < contributions.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(contributions[i]);
    if (d->isActive()) addContribution(d);
  }
  // Needs both active stacks filled, and comes before the slacks close because the slack demons
  // return at once on a largest height of 0.
  initTrackers();
  if (resource_->getContributionDemandSet()->isClosed()) onDemandSetClosed();
}

// By now the slacks must hold the contributions registered so far, since registerContribution()
// adds nothing to a closed side. The demons are attached before closeSlacks() widens both slack
// windows, so that this first change reaches them.
void ZovsCapTimetableConstraintI::onDemandSetClosed() {
  ZovManagerI* m = resource_->getManager();
  Cap* t = tt();
  // Closed once: a second closing set would attach the slack demons again.
  if (t->isPosClosed() && t->isNegClosed()) return;
  t->getPosSlackWindow().demons.add(m, makeDemon(m, "ZovsCapTTDemonPosSlack", [this] { propagatePosSlack(); }));
  t->getNegSlackWindow().demons.add(m, makeDemon(m, "ZovsCapTTDemonNegSlack", [this] { propagateNegSlack(); }));
  t->closeSlacks();
}

// Sets hasNegative_ when a subtracted contribution can really lower the level; a null height, or a
// pulse that can only have length 0, does not count. The flag is trailed, so it goes back on
// backtracking.
void ZovsCapTimetableConstraintI::noteSubtracted(const ZovsDemandI* d) {
  const ZovsIntervalVarI* x = d->getInterval();
  if (!hasNegative_ && !x->isAbsent() && d->isActive() && !d->isNull() && !d->isPositive() && d->getValueMax() > 0 &&
      (!d->isPulse() || x->getLengthMax() > 0))
    resource_->getManager()->setReversible(hasNegative_, std::int64_t{1});
}

// An open set does not qualify, because a subtraction could still arrive and let an added height
// exceed the global maximum.
bool ZovsCapTimetableConstraintI::onlyAdded() const {
  return !hasNegative_ && resource_->getContributionDemandSet()->isClosed();
}

void ZovsCapTimetableConstraintI::onDemandAdded(ZovsDemandI* d) {
  if (!d->isActive()) return;
  ZovManagerI* m = resource_->getManager();
  if (d->isContribution()) {
    // A subtracted contribution added after posting lets the added ones exceed the capacity, as
    // one there at posting does.
    noteSubtracted(d);
    std::int64_t h = addContribution(d);
    if (h <= 0) return;
    // Raised before the push: the slack demons look for cells with less slack than this value, and
    // would overlook d where the slack lies between the old value and h.
    if (largestHeight_.value < h) largestHeight_.set(m, h, d);
    // Covers the whole horizon without searching for tight cells. A closed cell with slack below 0
    // fails, so 0 is a valid lower bound for both sides.
    propagateContribution(d, 0, ZovsTTLast, 0, 0);
    return;
  }
  if (!addLevelRange(d)) return;
  std::int64_t lo = std::min(d->getValueMin(), tt()->getGlobalMax());
  if (!largestRangeMin_.holder || largestRangeMin_.value < lo) largestRangeMin_.set(m, lo, d);
  std::int64_t hi = std::max(d->getValueMax(), tt()->getGlobalMin());
  if (!smallestRangeMax_.holder || hi < smallestRangeMax_.value) smallestRangeMax_.set(m, hi, d);
}

// A fixed-time demand registered after posting is written as one there at posting. A contribution
// comes only while the contributions are open (a closed set rejects it), so its slacks are still
// only summed; a level range bounds the cells at once and the demons push the demands from there.
void ZovsCapTimetableConstraintI::onConstDemandAdded(ZovsConstDemandI* f) {
  if (!f->isActive()) return;
  if (f->isConstraint()) return applyFixedRange(f);
  addFixedContribution(f);
}

void ZovsCapTimetableConstraintI::onDemandChanged(ZovsDemandI* d) {
  if (!d->isActive()) return;
  if (d->isConstraint()) {
    propagateChangedRange(d);
  } else {
    propagateChangedContribution(d);
  }
}

// ---------------------------------------------------------------------------------------------
// Registration

std::int64_t ZovsCapTimetableConstraintI::addContribution(ZovsDemandI* d) {
  ZovsIntervalVarI* x = d->getInterval();
  std::int64_t lo, hi;
  registeredHeights(d, lo, hi);
  if (absentBefore(x) || hi == 0 || d->isNull() || emptyPulse(d)) return 0;
  // With additions alone, a height of 8 cannot fit under a global maximum of 5, so it is cut to 5.
  // A pulse that may have length 0 is left as it is, since it could keep the greater height
  // without touching the level.
  if (!x->isAbsent() && (!d->isPulse() || x->getLengthMin() > 0) && onlyAdded() &&
      tt()->getGlobalMax() < d->getValueMax())
    d->setValueMax(tt()->getGlobalMax(), 14, 23);
  registerContribution(d);
  std::int64_t p = d->getFreeHeight();
  if (p > 0) getActiveContributions().push(resource_->getManager(), d);
  return p;
}

// The possible window gets the greatest height and the certain window the least. For an added,
// present demand of height 2..3 with first 0, last 20, firstMax 5 and lastMin 12, the negative
// slack grows by 3 over 0..20 and the positive slack shrinks by 2 over 5..12.
void ZovsCapTimetableConstraintI::registerContribution(ZovsDemandI* d) {
  Cap* t = tt();
  bool positive = d->isPositive();
  // Once the far side is closed its slack has served as a limit, and a height added late would
  // loosen bounds already derived from it.
  if (positive ? t->isNegClosed() : t->isPosClosed()) return;
  ZovsIntervalVarI* x = d->getInterval();
  std::int64_t lo, hi;
  registeredHeights(d, lo, hi);
  ZovsDemandWindow r;
  if (absentBefore(x) || emptyPulse(d) || hi == 0 || !d->getWindowHull(r)) return;
  t->decreaseFarSlack(r.first, r.last, -hi, positive);
  if (presentBefore(x) && lo != 0) t->decreaseNearSlack(r.firstMax, r.lastMin, lo, positive);
}

// Moves the slacks from the demand's former state, R with heights rlo and H, to its current one, C
// with heights e and h, by writing just the differences. It must run once per change, or the same
// difference would be taken off twice. Returns the free height left, or 0 when the demand no
// longer needs pushing.
std::int64_t ZovsCapTimetableConstraintI::updateContribution(ZovsDemandI* d) {
  Cap* t = tt();
  ZovsIntervalVarI* x = d->getInterval();
  bool positive = d->isPositive();
  std::int64_t rlo, H;
  registeredHeights(d, rlo, H);
  if (H == 0 || absentBefore(x) || emptyPulse(d)) return 0;
  ZovsDemandWindow R, C;
  if (!d->getWindowHull(R)) return 0;
  bool cEmpty = !d->getWindow(C);
  const ZovsIntervalWindow& p = x->getPreviousWindow();
  // A pulse that could have had length 0 escaped the cap in addContribution(); now that it must
  // last, the cap applies.
  if (d->isPulse() && std::min(p.lengthMin, x->getLengthMin()) <= 0 && x->getLengthMin() > 0 && onlyAdded() &&
      t->getGlobalMax() < d->getValueMax() && !d->isNull()) {
    d->setValueMax(t->getGlobalMax(), 14, 23);
    // Made null: its change has withdrawn the contribution already.
    if (d->isNull()) return 0;
  }
  // A least height counts as certain only for a present interval, so c is 0 if it was not present
  // before, and e below is 0 if it is not present now.
  std::int64_t c = presentBefore(x) ? rlo : 0;
  std::int64_t h = 0, e = 0;
  if (!(cEmpty || d->isNull() || (d->isPulse() && x->getLengthMax() <= 0))) {
    h = d->getValueMax();
    e = x->isPresent() ? d->getValueMin() : 0;
  }
  // Remembers what stays in the far slack after this update, so that
  // propagateChangedContribution() can take it out if the rules then make the demand null. The
  // window is meaningful only with a height above 0.
  keptHeight_ = h > 0 ? h : 0;
  keptFirst_ = C.first;
  keptLast_ = C.last;
  if (h > 0) {
    // The far slack loses the full old height where the demand can no longer be, and the drop in
    // height where it still can. With H = 5 over 0..20 and now h = 3 over 4..16, it loses 5 over
    // 0..3 and 17..20, and 2 over 4..16.
    t->decreaseFarSlack(R.first, C.first - 1, H, positive);
    t->decreaseFarSlack(C.last + 1, R.last, H, positive);
    if (h < H) t->decreaseFarSlack(C.first, C.last, H - h, positive);
    if (e > 0 && C.firstMax <= C.lastMin) {
      if (c > 0 && R.firstMax <= R.lastMin) {
        // The near slack pays the full certain height on newly covered flanks and the increase on
        // the old core. If 10..12 was certain at c = 2 and 8..15 is now at e = 3, it loses 3 over
        // 8..9, 1 over 10..12 and 3 over 13..15.
        t->decreaseNearSlack(C.firstMax, R.firstMax - 1, e, positive);
        if (c < e) t->decreaseNearSlack(R.firstMax, R.lastMin, e - c, positive);
        t->decreaseNearSlack(R.lastMin + 1, C.lastMin, e, positive);
      } else {
        t->decreaseNearSlack(C.firstMax, C.lastMin, e, positive);
      }
    }
  } else {
    // Nothing of the demand is left, so its whole former height leaves the far slack.
    t->decreaseFarSlack(R.first, R.last, H, positive);
  }
  return refreshLargestHeight(d, h <= 0);
}

// Bounds the cells under the certain part of a level range, then narrows the interval against the
// cells. True means the range went on the active stack and can still have an effect, so the caller
// must update the range trackers.
bool ZovsCapTimetableConstraintI::addLevelRange(ZovsDemandI* d) {
  Cap* t = tt();
  ZovsIntervalVarI* x = d->getInterval();
  // A range that contains the global bounds excludes no level a cell can take. A range of 0..10
  // has no effect while the global bounds are 2..8.
  auto unbinding = [&] { return d->getValueMax() >= t->getGlobalMax() && d->getValueMin() <= t->getGlobalMin(); };
  if (x->isAbsent() || x->getLengthMax() < 1 || unbinding()) return false;
  if (x->isPresent()) {
    ZovsDemandWindow w;
    if (d->getWindow(w) && w.firstMax <= w.lastMin) {
      t->setLevelMax(w.firstMax, w.lastMin, d->getValueMax());
      t->setLevelMin(w.firstMax, w.lastMin, d->getValueMin());
    }
    // Writing the levels can feed back into the interval, so its state is read again here and once
    // more after the rule.
    if (x->isAbsent() || settled(x)) return false;
  }
  rules_.propagateLevelRange(d, 0, ZovsTTLast, 0, ZovsHorizon);
  if (x->isAbsent() || settled(x) || x->getLengthMax() < 1 || unbinding()) return false;
  getActiveRanges().push(resource_->getManager(), d);
  return true;
}

// Applies a range over a fixed stretch of time. Bounds given as expressions are tied both ways: a
// change of an expression moves the levels, and a change of the levels narrows the expression.
void ZovsCapTimetableConstraintI::applyFixedRange(ZovsConstDemandI* f) {
  Cap* t = tt();
  ZovManagerI* m = resource_->getManager();
  // The end of the demand is exclusive and cell positions are inclusive, hence the step back by
  // one.
  std::int64_t a = ZovsToInternal(f->getStart()), b = ZovsToInternal(f->getEnd() - 1);
  if (f->getStart() <= -ZovsHorizon) a = 0;
  if (const ZovsConstDemandI::Bounds* bounds = f->getBounds()) {
    ZovKSRIntExpI* low = bounds->low;
    ZovKSRIntExpI* high = bounds->high;
    if (high && !high->isFixed())
      high->whenEvent(makeDemon(m, "ZovsConditionVarDemon", [t, high] { t->onBoundChanged(high, 1); }));
    if (low && !low->isFixed())
      low->whenEvent(makeDemon(m, "ZovsConditionVarDemon", [t, low] { t->onBoundChanged(low, 0); }));
    ZovsTTWindow& w = t->getBoundsWindow();
    // Reads flushFrom and flushTo when it runs, not when it is attached, so it walks the stretch
    // changed last.
    w.demons.add(m, makeDemon(m, "ZovsConditionTableDemon",
                              [t, low, high, &w] { t->narrowBoundExprs(low, high, w.flushFrom, w.flushTo); }));
    // The links act on later changes, so the present values are written once by hand. Expression
    // bounds hold over the whole horizon, unlike the constant ones below, which hold over a..b.
    if (high) t->setLevelMax(0, ZovsTTLast, high->getMax());
    if (low) t->setLevelMin(0, ZovsTTLast, low->getMin());
    if (high || low) t->narrowBoundExprs(low, high, 0, ZovsTTLast);
  }
  t->setLevelMax(a, b, f->getValueMax());
  t->setLevelMin(a, b, f->getValueMin());
}

// Time and height are fixed, so possible and certain coincide and both slacks move over the same
// stretch: an added height of 3 raises the negative slack by 3 and lowers the positive one by 3.
void ZovsCapTimetableConstraintI::addFixedContribution(ZovsConstDemandI* f) {
  Cap* t = tt();
  std::int64_t v = f->getValueMax(), a = ZovsToInternal(f->getStart()), b = ZovsToInternal(f->getEnd() - 1);
  t->decreaseFarSlack(a, b, -v, f->isPositive());
  t->decreaseNearSlack(a, b, v, f->isPositive());
  if (!hasNegative_ && !f->isPositive() && v > 0 && a <= b)
    resource_->getManager()->setReversible(hasNegative_, std::int64_t{1});
}

// ---------------------------------------------------------------------------------------------
// Rules and demons

void ZovsCapTimetableConstraintI::propagateContribution(ZovsDemandI* d, std::int64_t a, std::int64_t b,
                                                        std::int64_t posMin, std::int64_t negMin) {
  // An added demand is pushed away from cells short of positive slack and into cells that need it
  // to reach their minimum, which the negative slack tells. For a subtracted demand the two slacks
  // swap roles. An open side is skipped because its sum is not final.
  Cap* t = tt();
  if (d->isPositive()) {
    if (t->isPosClosed()) rules_.pushAway(d, a, b, posMin, posSlackOf);
    // pushAway() may just have made the interval absent, so this is tested again.
    if (t->isNegClosed() && !d->getInterval()->isAbsent()) rules_.pushInto(d, a, b, negMin, negSlackOf);
  } else {
    if (t->isNegClosed()) rules_.pushAway(d, a, b, negMin, negSlackOf);
    if (t->isPosClosed() && !d->getInterval()->isAbsent()) rules_.pushInto(d, a, b, posMin, posSlackOf);
  }
}

// Can be entered again for the same demand while its own rules run, since narrowing a demand is
// itself a change. pushing_ and the pushed fields tell such a nested call which demand is being
// pushed and what it still holds in the slacks.
void ZovsCapTimetableConstraintI::propagateChangedContribution(ZovsDemandI* d) {
  Cap* t = tt();
  ZovManagerI* m = resource_->getManager();
  if (d == pushing_ && d->isNull()) {
    // The rules narrowed its height to nothing: it keeps no height over its window either.
    if (pushedHeight_ > 0) t->decreaseFarSlack(pushedFirst_, pushedLast_, pushedHeight_, d->isPositive());
    pushedHeight_ = 0;
    refreshLargestHeight(d, true);
    return;
  }
  // Comes first because the rules read the slacks, which must already match the demand's new
  // state.
  if (updateContribution(d) == 0) return;
  bool positive = d->isPositive();
  if (positive ? !t->isPosClosed() : !t->isNegClosed()) return;
  ZovsTTDemandView v(d);
  if (v.empty) return;
  ZovsDemandI* outer = pushing_;
  const std::int64_t outerHeight = pushedHeight_, outerFirst = pushedFirst_, outerLast = pushedLast_;
  pushedHeight_ = keptHeight_;
  pushedFirst_ = keptFirst_;
  pushedLast_ = keptLast_;
  // Trailed, so that a failure inside the rules, which skips the restoring lines below, does not
  // leave it set. The pushed fields need no trail, as they are read only for the demand that
  // pushing_ names.
  m->setReversible(pushing_, d);
  rules_.pushChangedContribution(v, positive ? posSlackOf : negSlackOf);
  m->setReversible(pushing_, outer);
  pushedHeight_ = outerHeight;
  pushedFirst_ = outerFirst;
  pushedLast_ = outerLast;
}

void ZovsCapTimetableConstraintI::propagateChangedRange(ZovsDemandI* d) {
  Cap* t = tt();
  ZovsIntervalVarI* x = d->getInterval();
  const ZovsIntervalWindow& p = x->getPreviousWindow();
  if (absentBefore(x) || (x->getLengthMax() < 1 && p.lengthMax < 1)) return;
  // Compared with the previous global bounds: a range that already contained those had no effect
  // before this change either.
  if (d->getValueMax() >= t->getPrevGlobalMax() && d->getValueMin() <= t->getPrevGlobalMin()) return;
  bool alreadyFixed = presentBefore(x) && p.startMin == p.startMax && p.endMin == p.endMax &&
                      p.startMin == x->getStartMin() && p.endMin == x->getEndMin();
  if (alreadyFixed) return;
  if (x->isAbsent() || x->getLengthMax() < 1 ||
      (d->getValueMax() >= t->getGlobalMax() && d->getValueMin() <= t->getGlobalMin())) {
    // The range can no longer exclude a level or cover any time, so it leaves the stack and later
    // demon runs do not visit it.
    dropLevelRange(d);
    return;
  }
  ZovsTTDemandView v(d);
  if (v.empty) return;
  auto write = [&](std::int64_t a, std::int64_t b) {
    if (a > b) return;
    t->setLevelMax(a, b, v.hMax);
    t->setLevelMin(a, b, v.hMin);
  };
  // Writes just what is newly covered, as the rest was bounded earlier. With pls..pee at 10..12
  // and ls..ee at 8..15, that is 8..9 and 13..15.
  if (x->isPresent() && v.ls <= v.ee) {
    if (!presentBefore(x) || v.pee < v.pls) {
      write(v.ls, v.ee);
    } else {
      if (v.ls < v.pls) write(v.ls, v.pls - 1);
      if (v.pee < v.ee) write(v.pee + 1, v.ee);
    }
  }
  // The writes above may have changed the interval, so it is tested again before the rule runs.
  if (x->isAbsent() || settled(x)) {
    dropLevelRange(d);
    return;
  }
  if (v.pee >= v.pls) return;
  rules_.pushChangedRange(v, true);
}

// Looks through the changed cells for those that could block some active range, and shows the
// demands just the stretch that spans them.
void ZovsCapTimetableConstraintI::propagateRange() {
  ZovRevPtrStack& ranges = getActiveRanges();
  if (ranges.size() == 0) return;
  Cap* t = tt();
  std::int64_t lo = largestRangeMin_.value, hi = smallestRangeMax_.value;
  // The tightest tracked bounds do not cut into the global ones, so no cell can block and the walk
  // is saved.
  if (lo <= t->getGlobalMin() && hi >= t->getGlobalMax()) return;
  ZovsTTWindow& w = t->getBoundsWindow();
  std::int64_t a = w.flushFrom, b = w.flushTo;
  t->placeWalk(a);
  std::int64_t x = a, first = ZovsTTEnd, last = -1, spanMin = lo, spanMax = hi;
  while (t->hasCursor() && x <= b) {
    auto* c = Cap::cell(t->walk());
    if (c->getMax() < lo || c->getMin() > hi) {
      // Starts from x and not from the start of the cell, because the first cell visited may begin
      // before the flushed stretch. The last one may reach past it, so last is cut to b after the
      // loop.
      if (first == ZovsTTEnd) first = x;
      last = c->getLast();
      spanMin = std::min(spanMin, c->getMin());
      spanMax = std::max(spanMax, c->getMax());
    }
    t->setWalk(c->next);
    x = c->next->start;
  }
  last = std::min(last, b);
  if (last < first) return;
  forEachDemand(ranges, [&](ZovsDemandI* d) {
    const ZovsIntervalVarI* iv = d->getInterval();
    if (!iv->isAbsent() && iv->getLengthMax() > 0) rules_.propagateLevelRange(d, first, last, spanMin, spanMax);
  });
}

// Runs after positive slack has dropped: added demands move away from the tight cells, and
// subtracted ones are drawn in where they are needed to stay under the maximum.
void ZovsCapTimetableConstraintI::propagatePosSlack() {
  Cap* t = tt();
  std::int64_t h = largestHeight_.value;
  if (h == 0) return;
  ZovsTTWindow& w = t->getPosSlackWindow();
  std::int64_t lo = w.flushFrom, hi = w.flushTo, m;
  // Searches with the largest height, since a cell with at least that much slack has room for the
  // others too. The call narrows lo and hi, which is why they are copies of the flushed stretch.
  if (!t->findPosSlackWindow(lo, hi, h, m)) return;
  forEachDemand(getActiveContributions(), [&](ZovsDemandI* d) {
    const ZovsIntervalVarI* x = d->getInterval();
    if (d->getValueMax() <= 0 || x->isAbsent() || (d->isPulse() && x->getLengthMax() <= 0)) return;
    if (d->isPositive()) {
      rules_.pushAway(d, lo, hi, m, posSlackOf);
    } else {
      rules_.pushInto(d, lo, hi, m, posSlackOf);
    }
  });
}

// Mirror of propagatePosSlack(): here added demands are the ones needed to hold the minimum, and
// subtracted ones must keep away.
void ZovsCapTimetableConstraintI::propagateNegSlack() {
  Cap* t = tt();
  std::int64_t h = largestHeight_.value;
  if (h == 0) return;
  ZovsTTWindow& w = t->getNegSlackWindow();
  std::int64_t lo = w.flushFrom, hi = w.flushTo, m;
  if (!t->findNegSlackWindow(lo, hi, h, m)) return;
  forEachDemand(getActiveContributions(), [&](ZovsDemandI* d) {
    if (d->getInterval()->isAbsent()) return;
    if (d->isPositive()) {
      rules_.pushInto(d, lo, hi, m, negSlackOf);
    } else {
      rules_.pushAway(d, lo, hi, m, negSlackOf);
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Trackers

void ZovsCapTimetableConstraintI::initTrackers() {
  ZovManagerI* m = resource_->getManager();
  Cap* t = tt();
  ZovRevPtrStack& active = getActiveContributions();
  constexpr std::uint64_t kSubtractive =
      ZovsResourceI::HasActiveDemand | ZovsResourceI::NoZeroHeight | ZovsResourceI::AllSubtracted;
  // The cap lets the search below stop early. Without active demands it becomes 0, which switches
  // the slack demons off.
  std::int64_t cap = (resource_->getFlags() & kSubtractive) == kSubtractive ? t->getGlobalMax() : INT64_MAX;
  if (active.size() == 0) cap = 0;
  largestHeight_.set(m, 0, nullptr);
  if (cap <= 1) {
    largestHeight_.set(m, cap, nullptr);
  } else {
    std::int64_t best = 0;
    ZovsDemandI* holder = nullptr;
    for (std::int64_t i = 0; i < active.size(); ++i) {
      auto* d = static_cast<ZovsDemandI*>(active[i]);
      std::int64_t p = d->getFreeHeight();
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
    largestHeight_.set(m, best, holder);
  }
  ZovRevPtrStack& ranges = getActiveRanges();
  std::int64_t maxValue = t->getGlobalMax(), minValue = t->getGlobalMin();
  ZovsDemandI *maxHolder = nullptr, *minHolder = nullptr;
  bool maxDone = false, minDone = false;
  for (std::int64_t i = 0; i < ranges.size() && !(maxDone && minDone); ++i) {
    auto* d = static_cast<ZovsDemandI*>(ranges[i]);
    if (!maxDone && d->getValueMax() < maxValue) {
      maxHolder = d;
      // Any value below the global minimum blocks the same cells, so one step below is enough and
      // ends the search. With a global minimum of 3, a range maximum of 1 is kept as 2, and a
      // cell's minimum of 3 or more exceeds both.
      if (d->getValueMax() < t->getGlobalMin()) {
        maxValue = t->getGlobalMin() - 1;
        maxDone = true;
      } else {
        maxValue = d->getValueMax();
      }
    }
    if (!minDone && d->getValueMin() > minValue) {
      minHolder = d;
      if (d->getValueMin() > t->getGlobalMax()) {
        minValue = t->getGlobalMax() + 1;
        minDone = true;
      } else {
        minValue = d->getValueMin();
      }
    }
  }
  // If no range is tighter, these are the global bounds without a holder, and propagateRange()
  // returns at once.
  smallestRangeMax_.set(m, maxValue, maxHolder);
  largestRangeMin_.set(m, minValue, minHolder);
}

// Brings the active stack and the largest height up to date after d has changed. Returns the free
// height of d, or 0 once it has left the stack.
std::int64_t ZovsCapTimetableConstraintI::refreshLargestHeight(ZovsDemandI* d, bool inactive) {
  ZovManagerI* m = resource_->getManager();
  ZovRevPtrStack& active = getActiveContributions();
  std::int64_t p = d->getFreeHeight();
  if (inactive || p == 0) {
    active.remove(m, d);
    if (active.size() == 0) {
      largestHeight_.set(m, 0, nullptr);
      return 0;
    }
    p = 0;
  }
  std::int64_t L = largestHeight_.value;
  // The stack is searched again only if d held the maximum and fell below it. A value of 1 needs
  // no search while the stack is not empty, since a demand on it has a free height of at least 1.
  if (L <= 1 || largestHeight_.holder != d || p >= L) return p;
  std::int64_t cap = onlyAdded() ? std::min(L, tt()->getGlobalMax()) : L;
  std::int64_t best = p;
  ZovsDemandI* holder = p == 0 ? nullptr : d;
  // Suppose L is 7, d falls to 4 and the others have 3 and 7: the search stops at the 7 and makes
  // that demand the holder. If the others had only 3, d would stay the holder with 4.
  if (p < cap) {
    for (std::int64_t i = 0; i < active.size(); ++i) {
      auto* e = static_cast<ZovsDemandI*>(active[i]);
      std::int64_t h = e->getFreeHeight();
      if (h >= cap) {
        best = cap;
        holder = cap < 2 ? nullptr : e;
        break;
      }
      if (h > best) {
        best = h;
        holder = e;
      }
    }
    // A value below 2 is kept without a holder, in line with the early return above.
    if (best < 2) holder = nullptr;
  } else if (p < 2) {
    holder = nullptr;
  }
  largestHeight_.set(m, best, holder);
  return p;
}

// Removes d before the trackers are refreshed, or the search would find it again. A range that was
// not on the stack leaves the trackers alone.
void ZovsCapTimetableConstraintI::dropLevelRange(ZovsDemandI* d) {
  if (!getActiveRanges().remove(resource_->getManager(), d)) return;
  if (largestRangeMin_.holder == d) refreshLargestMin();
  if (smallestRangeMax_.holder == d) refreshSmallestMax();
}

// Finds the tightest remaining maximum, starting from the global one, which stands without a
// holder if no range is below it.
void ZovsCapTimetableConstraintI::refreshSmallestMax() {
  ZovManagerI* m = resource_->getManager();
  Cap* t = tt();
  ZovRevPtrStack& ranges = getActiveRanges();
  std::int64_t current = t->getGlobalMax(), old = smallestRangeMax_.value;
  ZovsDemandI* holder = nullptr;
  for (std::int64_t i = 0; i < ranges.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(ranges[i]);
    std::int64_t v = d->getValueMax();
    if (v >= current) continue;
    if (v < t->getGlobalMin()) {
      current = t->getGlobalMin() - 1;
      holder = d;
      break;
    }
    current = v;
    holder = d;
    // A value as tight as the one just given up ends the search.
    if (v <= old) break;
  }
  smallestRangeMax_.set(m, current, holder);
}

// Mirror of refreshSmallestMax(): larger minimums are tighter, and one beyond the global maximum
// is kept as that maximum plus 1.
void ZovsCapTimetableConstraintI::refreshLargestMin() {
  ZovManagerI* m = resource_->getManager();
  Cap* t = tt();
  ZovRevPtrStack& ranges = getActiveRanges();
  std::int64_t current = t->getGlobalMin(), old = largestRangeMin_.value;
  ZovsDemandI* holder = nullptr;
  for (std::int64_t i = 0; i < ranges.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(ranges[i]);
    std::int64_t v = d->getValueMin();
    if (v <= current) continue;
    if (v > t->getGlobalMax()) {
      current = t->getGlobalMax() + 1;
      holder = d;
      break;
    }
    current = v;
    holder = d;
    if (v >= old) break;
  }
  largestRangeMin_.set(m, current, holder);
}
