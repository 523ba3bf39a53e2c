/*
 * Keeps, for a sequence resource, a timetable whose cells are either free or held by one demand,
 * and uses it to tighten starts and ends. A present demand with a time it must occupy gets a cell;
 * the others are undecided, and their earliest start and latest end are pushed past the cells in
 * their way. Ranked demands instead shrink the zone, the part of the timetable still worked on. A
 * new or grown cell widens a change window, over which the constraint later pushes the undecided
 * demands again. The undecided list and the transition times must be set before demands are added,
 * as post does.
 */
#include "zovp/sched/seq_timetable.h"

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/transition_time.h"

namespace {

constexpr std::int64_t kBig = INT64_MAX;
// Failures and bound changes of the sequence timetable carry this kind.
constexpr std::int32_t kKind = 33;

// Timetable time without clamping, and back.
std::int64_t in(std::int64_t t) { return t + ZovsHorizon; }
std::int64_t ext(std::int64_t i) { return i - ZovsHorizon; }

// Sums and differences of transition distances saturate at +-(2^63 - 1).
std::int64_t add(std::int64_t a, std::int64_t b) {
  // On overflow the sign of b gives the direction. The final max handles a sum that fits but
  // equals INT64_MIN: add(-kBig, -1) does not overflow, yet must come back as -kBig so that
  // negating it stays possible.
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kBig : -kBig;
  return std::max(r, -kBig);
}
std::int64_t sub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kBig : -kBig;
  return std::max(r, -kBig);
}

// Without transition times the distance is 0, so the walks need no separate case for it.
std::int64_t distance(const ZovsTransitionTimeI* t, const ZovsDemandI* a, const ZovsDemandI* b) {
  return t ? t->getDistance(a, b) : 0;
}

bool rankedFirst(const ZovsDemandI* d) { return ZovsIsRankedFirst(d); }
bool rankedLast(const ZovsDemandI* d) { return ZovsIsRankedLast(d); }
bool ranked(const ZovsDemandI* d) { return ZovsIsRanked(d); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cells

void ZovsSeqTTCell::display(std::ostream& os) const {
  displayTimes(os);
  if (ZovsDemandI* d = getOccupant()) {
    os << ":";
    ZovsDisplayDemand(os, d);
  } else {
    os << ":free";
  }
}

void ZovsSeqTTCell::copyFrom(ZovsTimetableI* tt, const ZovsTTCell* other) {
  occupant.set(tt->getManager(), static_cast<const ZovsSeqTTCell*>(other)->getOccupant());
}

// Compares occupants by pointer and ignores the time ranges, so two free cells count as the same.
bool ZovsSeqTTCell::sameAs(ZovsTimetableI*, const ZovsTTCell* other) const {
  return getOccupant() == static_cast<const ZovsSeqTTCell*>(other)->getOccupant();
}

ZovsSeqTTCellAllocator::ZovsSeqTTCellAllocator(ZovManagerI* manager)
    : ZovsTTCellAllocator(manager, manager->make<ZovsSeqTTCell>()) {}

// Gets count cells in one allocation and chains them behind current: with count = 3, current leads
// to cells 0, 1 and 2, and cell 2 is returned as the new end. The count must be at least 1, since
// the address of the last cell is returned.
ZovsTTCell* ZovsSeqTTCellAllocator::allocateBlock(ZovsTimetableI*, std::int64_t count, ZovsTTCell* current) {
  auto* block = static_cast<ZovsSeqTTCell*>(manager_->alloc(sizeof(ZovsSeqTTCell) * static_cast<std::uint64_t>(count)));
  for (std::int64_t i = 0; i < count; ++i) {
    new (block + i) ZovsSeqTTCell();
    block[i].occupant.set(manager_, nullptr);
  }
  for (std::int64_t i = 0; i + 1 < count; ++i) block[i].next = block + i + 1;
  current->next = block;
  return block + count - 1;
}

ZovsTTCellAllocator* ZovsSchedulerI::getSeqCellAllocator() {
  // Made during search on the solver heap: the pointer goes back with the trail.
  if (!seqCells_)
    manager_->setReversible(seqCells_,
                            static_cast<ZovsTTCellAllocator*>(manager_->make<ZovsSeqTTCellAllocator>(manager_)));
  return seqCells_;
}

// ---------------------------------------------------------------------------------------------
// Timetable

ZovsSeqTimetableI::ZovsSeqTimetableI(ZovsTTCellAllocator* allocator, ZovsTTCell* firstCell)
    : ZovsTimetableI(allocator, firstCell),
      triangle_(ZovRevCell::make(manager_, 1)),
      zoneLo_(ZovRevCell::make(manager_, -1)),
      zoneHi_(ZovRevCell::make(manager_, ZovsTTEnd)) {
  changeWindow_.init(manager_);
  anySuccessor_.init(nullptr);
  direct_.init(nullptr);
  cell(firstCell)->occupant.init(nullptr);
}

void ZovsSeqTimetableI::display(std::ostream& os) const { os << "ZovsSeqTimetableI[]"; }

void ZovsSeqTimetableI::setTransitions(ZovsTransitionTimeI* anySuccessor, ZovsTransitionTimeI* direct) {
  anySuccessor_.set(manager_, anySuccessor);
  direct_.set(manager_, direct);
  // A null transition stores 0 here, which does not stop the pushes from ending at the nearest
  // occupant: they test for a null transition separately.
  triangle_.setValue(manager_, anySuccessor && anySuccessor->satisfiesTriangle() ? 1 : 0);
}

bool ZovsSeqTimetableI::isComplete() const { return ZovsIsSequenceComplete(resource_); }

void ZovsSeqTimetableI::setZone(std::int64_t lo, std::int64_t hi) {
  zoneLo_.setValue(manager_, lo);
  zoneHi_.setValue(manager_, hi);
}

// Gives the times d occupies wherever it is placed, from its latest start to the last unit before
// its earliest end, and false when there are none or d may be absent. Half of the least distance
// is added on each side, rounded up before and down after, so two halves of 5 make 3 + 2. With
// latest start 14, earliest end 14 and least distances 5 and 3, the window is 11 to 14, from the
// distances alone (horizon shift left out).
bool ZovsSeqTimetableI::getOccupiedWindow(const ZovsDemandI* d, std::int64_t& s, std::int64_t& e) const {
  const ZovsIntervalVarI* x = d->getInterval();
  if (!x->isPresent()) return false;
  s = in(x->getStartMax());
  e = in(x->getEndMin() - 1);
  if (ZovsTransitionTimeI* t = getDirectTransition()) {
    s = sub(s, (t->getMinIn(d) + 1) / 2);
    e = add(e, t->getMinOut(d) / 2);
  }
  return e >= s;
}

// Finds the cell d was given before the current change, so the bounds are the previous ones
// wherever those were looser. A null result means that d had no such cell, and the caller then
// makes a new one.
ZovsSeqTTCell* ZovsSeqTimetableI::findOccupiedCell(const ZovsDemandI* d) {
  const ZovsIntervalVarI* x = d->getInterval();
  if (!x->isPresent() || (x->getStatus() & ZovsIntervalVarI::StatusEvent)) return nullptr;
  const ZovsIntervalWindow& p = x->getPreviousWindow();
  std::int64_t s = in(std::max(p.startMax, x->getStartMax()));
  std::int64_t e = in(std::min(p.endMin, x->getEndMin()) - 1);
  if (ZovsTransitionTimeI* t = getAnySuccessorTransition()) {
    s = sub(s, (t->getMinIn(d) + 1) / 2);
    e = add(e, t->getMinOut(d) / 2);
  }
  if (e < s) return nullptr;
  ZovsTTCell* c = findCell(s);
  if (isSentinel(c) || cell(c)->getOccupant() != d) return nullptr;
  return cell(c);
}

bool ZovsSeqTimetableI::checkFree(ZovsDemandI* d, std::int64_t s, std::int64_t e, ZovsSeqTTCell* own) {
  std::int64_t lo = getZoneLo(), hi = getZoneHi();
  std::int64_t g = std::max(s, lo), h = std::min(e, hi);
  // The demand's own cell needs no check. Without one nothing is skipped: a window that touches
  // an end of the zone must not be stretched over the rest of it.
  if (own) {
    // Leaves out the part that d's own cell covers. With the cell at 10 to 12 and the window grown
    // to 8 to 12, only 8 and 9 are looked at; an unchanged window gives g = 13 and h = 9, and
    // nothing is done. If it grew on both sides the whole range is walked and the cell is passed
    // over by its occupant.
    if (g >= own->start) g = std::max(own->getLast() + 1, lo);
    if (own->getLast() >= h) h = std::min(own->start - 1, hi);
  }
  if (g > h) return true;
  placeWalk(g);
  for (; hasCursor() && walk_->start <= h; walk_ = walk_->next) {
    ZovsDemandI* p = cell(walk_)->getOccupant();
    if (p && p != d) {
      // Windows are given only for present intervals, so another occupant here contradicts d's
      // presence rather than just ruling out an option.
      d->getInterval()->setPresence(false, 10, kKind);
      return false;
    }
  }
  if (getAnySuccessorTransition()) propagateTransitions(d);
  return true;
}

// Stretches d's cell over the window, or makes one, after clipping to the zone. If the cell
// already covers it, nothing is announced, which keeps unchanged demands from waking the
// constraint.
void ZovsSeqTimetableI::occupy(ZovsDemandI* d, std::int64_t s, std::int64_t e, ZovsSeqTTCell* own) {
  std::int64_t c = std::max(s, getZoneLo() + 1), b = std::min(e, getZoneHi());
  if (c > b) return;
  if (own) {
    if (own->start <= c && own->getLast() >= b) return;
    setCellRange(own, c, b);
  } else {
    auto* n = cell(cells_.allocator->getCell(this, c));
    n->occupant.set(manager_, d);
    placeCell(n, c, b);
  }
  const ZovsIntervalVarI* x = d->getInterval();
  std::int64_t r1 = in(x->getStartMax()), r2 = in(x->getEndMin() - 1);
  if (ZovsTransitionTimeI* t = getAnySuccessorTransition()) {
    // The announced range reaches out by the greatest distances, because a demand that far away
    // may now have to keep its distance from d.
    r1 = sub(r1, t->getMaxIn(d));
    r2 = add(r2, t->getMaxOut(d));
  }
  r1 = std::max(r1, getZoneLo() + 1);
  r2 = std::min(r2, getZoneHi() - 1);
  if (r1 <= r2) {
    changeWindow_.widen(manager_, r1, r2);
    notifyChange();
  }
}

// ---------------------------------------------------------------------------------------------
// Zone

void ZovsSeqTimetableI::freeCells(std::int64_t u, std::int64_t v, bool fromStart) {
  ZovsTTCell* c = fromStart ? getFirst() : findCell(ZovsTTLast);
  walk_ = c;
  cells_.cursor.set(manager_, c);
  if (cell(c)->getOccupant()) {
    auto* n = cell(cells_.allocator->getCell(this, u));
    n->occupant.set(manager_, nullptr);
    c = placeCell(n, u, v);
  } else if (!(c->start <= u && c->getLast() >= v)) {
    c = setCellRange(c, u, v);
  }
  c = coalesce(c);
  walk_ = c;
  cells_.cursor.set(manager_, c);
}

void ZovsSeqTimetableI::blockBefore(std::int64_t x) {
  if (x <= getZoneLo()) return;
  // Nothing of the zone is left. An upper end of -1 is never above the lower end, which starts at
  // -1, so the zone reads as empty from then on.
  if (x >= getZoneHi()) {
    setZone(getZoneLo(), -1);
    freeCells(0, ZovsTTLast, true);
    return;
  }
  setZone(x + 1, getZoneHi());
  freeCells(0, x, true);
}

void ZovsSeqTimetableI::blockAfter(std::int64_t y) {
  if (y >= getZoneHi()) return;
  if (getZoneLo() < y) {
    setZone(getZoneLo(), y - 1);
    freeCells(y, ZovsTTLast, false);
    return;
  }
  // Reached when y is not above the lower end. As that is at least -1, blockAfter(-1) always comes
  // here, which is how the timetable is switched off for a complete sequence.
  setZone(ZovsTTEnd, -1);
  freeCells(0, ZovsTTLast, false);
}

// Moves an end of the zone when d is the innermost demand ranked on its side; one ranked further
// out changes nothing. The same demand may be innermost on both sides, so both tests are made.
void ZovsSeqTimetableI::onRankedDemand(ZovsDemandI* d) {
  if (getZoneLo() >= getZoneHi()) return;
  if (isComplete()) {
    blockAfter(-1);
    return;
  }
  const ZovsIntervalVarI* x = d->getInterval();
  if (!x->isPresent()) return;
  auto* ct = ZovsPrecGraphCtOf(resource_);
  if (!ct) return;
  ZovsTransitionTimeI* t = getAnySuccessorTransition();
  if (d == ct->getNodeDemand(ct->lastRankedFirstNode()))
    blockBefore(add(add(in(x->getEndMin() - 1), t ? t->getMinOut(d) : 0), 1));
  if (d == ct->getNodeDemand(ct->firstRankedLastNode()))
    blockAfter(sub(sub(in(x->getStartMax()), t ? t->getMinIn(d) : 0), 1));
}

// ---------------------------------------------------------------------------------------------
// Demand entry points

bool ZovsSeqTimetableI::isOff() {
  if (isZoneEmpty()) return true;
  if (isComplete()) {
    blockAfter(-1);
    return true;
  }
  return false;
}

void ZovsSeqTimetableI::addSeqDemand(ZovsDemandI* d) {
  if (isOff()) return;
  ZovsIntervalVarI* x = d->getInterval();
  if (x->isAbsent()) return;
  // Ranking is tested before the window because ranked demands act through the zone and get no
  // cell from here.
  if (ranked(d)) {
    onRankedDemand(d);
    return;
  }
  std::int64_t s, e;
  if (getOccupiedWindow(d, s, e)) {
    checkFree(d, s, e, nullptr);
    occupy(d, s, e, nullptr);
    return;
  }
  pushUndecided(d, -kBig, kBig, false);
  // The push may have made the interval absent, and then it must not join the list.
  if (!x->isAbsent() && undecided_) undecided_->push(manager_, d);
}

void ZovsSeqTimetableI::onSeqDemandChanged(ZovsDemandI* d) {
  if (isOff()) return;
  if (d->getInterval()->isAbsent()) return;
  if (ranked(d)) {
    onRankedDemand(d);
    return;
  }
  std::int64_t s, e;
  if (getOccupiedWindow(d, s, e)) {
    ZovsSeqTTCell* own = findOccupiedCell(d);
    checkFree(d, s, e, own);
    occupy(d, s, e, own);
    // With no earlier cell, the demand has only now gained its window, so it moves from the
    // undecided list to the timetable.
    if (!own && undecided_) undecided_->remove(manager_, d);
    return;
  }
  pushUndecided(d, -kBig, kBig, true);
}

void ZovsSeqTimetableI::onSeqPresenceFixed(ZovsDemandI* d) {
  if (isOff()) return;
  if (!d->getInterval()->isAbsent()) {
    if (ranked(d)) {
      onRankedDemand(d);
      return;
    }
    std::int64_t s, e;
    // Present but still without a time it must occupy: the demand stays on the undecided list. An
    // absent one, or one that just got its cell, is taken off below.
    if (!getOccupiedWindow(d, s, e)) return;
    checkFree(d, s, e, nullptr);
    occupy(d, s, e, nullptr);
  }
  if (undecided_) undecided_->remove(manager_, d);
}

// ---------------------------------------------------------------------------------------------
// Pushing the undecided demands

void ZovsSeqTimetableI::pushUndecided(ZovsDemandI* d, std::int64_t a, std::int64_t b, bool changed) {
  // Pushes d against the cells from a to b, first its earliest start, then its latest end. L and E
  // are the latest start and the last unit before the earliest end; pL and pE are the same before
  // the change. When changed is set, a half whose deciding bound did not move is skipped, and the
  // range is cut down towards the times the move exposed.
  ZovsIntervalVarI* x = d->getInterval();
  std::int64_t A = std::max(getZoneLo(), a), B = std::min(getZoneHi(), b);
  ZovsTransitionTimeI* t = getAnySuccessorTransition();
  std::int64_t maxIn = t ? t->getMaxIn(d) : 0, maxOut = t ? t->getMaxOut(d) : 0;
  const ZovsIntervalWindow& p = x->getPreviousWindow();
  std::int64_t L = in(x->getStartMax()), pL = in(std::max(p.startMax, x->getStartMax()));
  std::int64_t E = in(x->getEndMin() - 1), pE = in(std::min(p.endMin, x->getEndMin()) - 1);
  if (!changed || E > pE) {
    std::int64_t w = sub(in(x->getStartMin()), maxIn);
    std::int64_t f = add(E, maxOut);
    std::int64_t g = L - 1;
    // Happens when the interval may have length zero: with earliest start and end both 5 and no
    // distances, w is 5 and f is 4. The range is then set so that time 5 itself is still looked
    // at.
    if (f < w) {
      f = w;
      g = L;
    }
    std::int64_t lo = std::max(A, w), hi = std::min(std::max(g, f), B);
    bool run = true;
    if (changed) {
      if (lo > hi) {
        run = false;
      } else {
        lo = std::max(lo, std::min(pE + 1, pL));
        hi = std::min(hi, pL - 1);
      }
    }
    if (run && lo <= hi) {
      pushStartMin(d, lo, hi, std::min(g, B));
      if (x->isAbsent()) return;
      // The first push may have raised the earliest end, so it is read again before the second
      // half uses it.
      E = in(x->getEndMin() - 1);
    }
  }
  if (changed && pL <= L) return;
  std::int64_t o = sub(L, maxIn);
  std::int64_t W = add(in(x->getEndMax() - 1), maxOut);
  std::int64_t f1 = E + 1;
  if (W < o) {
    o = W;
    f1 = E;
  }
  std::int64_t lo = std::max({A, o, f1}), hi = std::min(W, B);
  if (changed && lo <= hi) {
    lo = std::max(lo, E + 1);
    hi = std::min(lo, std::max(E, pL - 1));
  }
  if (lo <= hi) pushEndMax(d, lo, hi, std::max(f1, A));
}

// Walks back from hi to lo. An occupant that d can no longer precede forces d to start after it,
// and the walk starts again around the new position. Take d with start 0, end 4 and least length
// 4, and p in a cell from 2 to 5 with earliest end 6 and distance 1: the cell starts before 4, so
// d moves to start 7 and end 11.
void ZovsSeqTimetableI::pushStartMin(ZovsDemandI* d, std::int64_t lo, std::int64_t hi, std::int64_t limit) {
  ZovsIntervalVarI* x = d->getInterval();
  ZovsTransitionTimeI* t = getAnySuccessorTransition();
  std::int64_t maxIn = t ? t->getMaxIn(d) : 0, maxOut = t ? t->getMaxOut(d) : 0;
  if (maxIn == 0 && maxOut == 0) t = nullptr;
  bool stopAtFirst = !t || satisfiesTriangle();
  std::int64_t sBound = x->getStartMin(), eBound = x->getEndMin(), lmin = x->getLengthMin();
  std::int64_t pos = hi;
  placeWalk(pos);
  std::int64_t o = std::max(lo, hi - maxIn + 1);
  while (hasCursor() && lo <= pos) {
    ZovsTTCell* c = walk_;
    ZovsDemandI* p = cell(c)->getOccupant();
    auto stepBack = [&] {
      pos = c->start - 1;
      walk_ = c->prev;
    };
    // Free cells, d itself and demands ranked last, which follow d, cannot raise its start. In
    // pushEndMax the roles of ranked first and ranked last are exchanged.
    if (!p || p == d || rankedLast(p)) {
      stepBack();
      continue;
    }
    if (rankedFirst(p)) return;
    const ZovsIntervalVarI* px = p->getInterval();
    std::int64_t gap;
    if (ext(c->start) < eBound) {
      gap = distance(t, p, d);
    } else if (add(eBound, distance(t, d, p)) <= px->getStartMax()) {
      // d may still end before p starts at its latest: p need not precede d.
      stepBack();
      continue;
    } else {
      gap = 0;
    }
    std::int64_t s = add(px->getEndMin(), gap);
    if (s <= sBound) {
      stepBack();
      continue;
    }
    if (s > x->getStartMin()) {
      x->setStartMin(s, 4, kKind);
      // Past the limit there is no room left for the start to move, and an absent interval needs
      // no bounds, so the walk ends.
      if (s > ext(limit) || x->isAbsent()) return;
    }
    if (stopAtFirst || p->getType() == d->getType()) o = std::max(o, c->getLast() + 1);
    sBound = s;
    eBound = add(s, lmin);
    lo = std::max(o, sub(in(s), maxIn));
    hi = std::min(std::max(sub(in(s), maxIn), add(in(add(s, lmin) - 1), maxOut)), limit);
    if (lo > hi) return;
    pos = hi;
    placeWalk(hi);
    o = std::max(lo, hi - maxIn + 1);
  }
}

// The mirror of pushStartMin, walking forward. With latest start 10, latest end 14 and least
// length 4, and p in a cell from 8 to 11 with latest start 8 and distance 1, d cannot follow p:
// its end drops to 7 and its latest start to 3.
void ZovsSeqTimetableI::pushEndMax(ZovsDemandI* d, std::int64_t lo, std::int64_t hi, std::int64_t limit) {
  ZovsIntervalVarI* x = d->getInterval();
  ZovsTransitionTimeI* t = getAnySuccessorTransition();
  std::int64_t maxIn = t ? t->getMaxIn(d) : 0, maxOut = t ? t->getMaxOut(d) : 0;
  if (maxIn == 0 && maxOut == 0) t = nullptr;
  bool stopAtFirst = !t || satisfiesTriangle();
  std::int64_t sBound = x->getStartMax(), eBound = x->getEndMax(), lmin = x->getLengthMin();
  std::int64_t pos = lo;
  placeWalk(lo);
  std::int64_t o = std::min(lo + maxOut - 1, hi);
  while (hasCursor() && pos <= hi) {
    ZovsTTCell* c = walk_;
    ZovsDemandI* p = cell(c)->getOccupant();
    auto stepOn = [&] {
      walk_ = c->next;
      pos = walk_->start;
    };
    if (!p || p == d || rankedFirst(p)) {
      stepOn();
      continue;
    }
    if (rankedLast(p)) return;
    const ZovsIntervalVarI* px = p->getInterval();
    std::int64_t gap;
    if (ext(c->getLast()) > sBound) {
      gap = distance(t, d, p);
    } else if (add(px->getEndMin(), distance(t, p, d)) <= sBound) {
      stepOn();
      continue;
    } else {
      gap = 0;
    }
    std::int64_t e = sub(px->getStartMax(), gap);
    if (e >= eBound) {
      stepOn();
      continue;
    }
    if (e < x->getEndMax()) {
      x->setEndMax(e, 7, kKind);
      if (e < ext(limit) || x->isAbsent()) return;
    }
    if (stopAtFirst && p->getType() == d->getType()) o = std::min(o, c->start - 1);
    sBound = sub(e, lmin);
    eBound = e;
    lo = std::max(std::min(sub(in(sub(e, lmin)), maxIn), add(in(e - 1), maxOut)), limit);
    hi = std::min(add(in(e - 1), maxOut), o);
    if (lo > hi) return;
    pos = lo;
    placeWalk(lo);
  }
}

// Applies "a before b" in both directions and needs a transition to be set. With a ending at 10 at
// the earliest and a distance of 3, b starts at 13 or later; with b starting at 20 at the latest,
// a ends by 17.
void ZovsSeqTimetableI::pairBound(ZovsDemandI* a, ZovsDemandI* b) {
  ZovsTransitionTimeI* t = getAnySuccessorTransition();
  std::int64_t gap = t->getDistance(a, b);
  ZovsIntervalVarI* x = a->getInterval();
  ZovsIntervalVarI* y = b->getInterval();
  std::int64_t s = add(x->getEndMin(), gap);
  if (!y->isAbsent() && s > y->getStartMin()) y->setStartMin(s, 4, kKind);
  std::int64_t e = sub(y->getStartMax(), gap);
  if (!x->isAbsent() && e < x->getEndMax()) x->setEndMax(e, 7, kKind);
}

void ZovsSeqTimetableI::propagateTransitions(ZovsDemandI* d) {
  ZovsTransitionTimeI* t = getAnySuccessorTransition();
  const ZovsIntervalVarI* x = d->getInterval();
  bool triangle = satisfiesTriangle();
  // The walks start beside d's occupied window: an occupant wholly before (after) it must precede
  // (follow) d, while one between the window and d's latest start (earliest end) may go either way
  // when the window comes from the distances alone.
  std::int64_t ws, we;
  if (!getOccupiedWindow(d, ws, we)) return;
  if (std::int64_t m = t->getMaxIn(d); m > 0) {
    std::int64_t from = std::min(ws - 1, getZoneHi());
    // No occupant that ends more than the greatest distance before d's latest start can matter, so
    // the walk stops there.
    std::int64_t to = std::max(sub(in(x->getStartMax()) - 1, m), getZoneLo());
    if (from >= to) {
      for (ZovsTTCell* c = findCell(from); c && !isSentinel(c) && c->getLast() >= to; c = c->prev) {
        ZovsDemandI* p = cell(c)->getOccupant();
        if (!p || p == d) continue;
        if (ranked(p)) {
          if (rankedLast(p)) return;
          break;
        }
        pairBound(p, d);
        // Under the triangle inequality the nearest occupant is enough: going from a farther one
        // directly to d is never longer than going by way of the nearest, which is already kept
        // apart from both.
        if (triangle || p->getType() == d->getType()) break;
      }
    }
  }
  if (std::int64_t m = t->getMaxOut(d); m > 0) {
    std::int64_t from = std::max(getZoneLo(), we + 1);
    std::int64_t to = std::min(add(in(x->getEndMin() - 1), m), getZoneHi());
    for (ZovsTTCell* c = findCell(std::max<std::int64_t>(from, 0)); !isSentinel(c) && c->start <= to; c = c->next) {
      if (c->getLast() < from) continue;
      ZovsDemandI* p = cell(c)->getOccupant();
      if (!p || p == d) continue;
      if (ranked(p)) return;
      pairBound(d, p);
      if (triangle || p->getType() == d->getType()) return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Constraint

ZovsSeqTimetableConstraintI::ZovsSeqTimetableConstraintI(ZovsResourceI* resource)
    : ZovsTimetableConstraintI(resource) {}

// The list and the transitions are handed over first because addSeqDemand uses both, and the demon
// is attached before any demand can announce a change.
void ZovsSeqTimetableConstraintI::post() {
  ZovsSeqTimetableI* t = tt();
  t->setUndecided(&getUndecided());
  t->setTransitions(static_cast<ZovsTransitionTimeI*>(resource_->getAnySuccessorTransition()),
                    static_cast<ZovsTransitionTimeI*>(resource_->getDirectTransition()));
  ZovManagerI* m = resource_->getManager();
  t->getChangeWindow().demons.add(m, m->make<ZovsSeqTTDemonI>(m, this));
  if (ZovsIsSequenceComplete(resource_)) return;
  ZovRevPtrStack& demands = resource_->getIntervalContributions();
  for (std::int64_t i = 0; i < demands.size(); ++i) t->addSeqDemand(static_cast<ZovsDemandI*>(demands[i]));
}

void ZovsSeqTimetableConstraintI::propagateChanges() {
  ZovsSeqTimetableI* t = tt();
  if (t->isZoneEmpty()) return;
  if (ZovsIsSequenceComplete(resource_)) {
    t->blockAfter(-1);
    return;
  }
  const ZovsTTWindow& w = t->getChangeWindow();
  std::int64_t a = std::min(w.flushTo, t->getZoneHi()), b = std::max(w.flushFrom, t->getZoneLo());
  // The changed range lies wholly outside the zone: a change from 5 to 9 with the zone starting at
  // 12 gives b = 12 and a = 9, and no push is needed.
  if (a < b) return;
  // The pushes change the list: they walk a copy, in a pooled array (a failure leaves by a long jump
  // past every destructor, and the backtrack over it releases the pooled array).
  ZovRevPtrStack& list = getUndecided();
  ZovManagerI* m = resource_->getManager();
  const std::int64_t n = list.size();
  std::int64_t* pending = m->getPooledArray(n + 1);
  for (std::int64_t i = 0; i < n; ++i) pending[i] = reinterpret_cast<std::intptr_t>(list[i]);
  for (std::int64_t i = 0; i < n; ++i) {
    auto* d = reinterpret_cast<ZovsDemandI*>(pending[i]);
    // Tested again for each entry, because an earlier push in this loop may have made the interval
    // absent since the copy was taken.
    if (!d->getInterval()->isAbsent() && !ZovsIsRanked(d)) t->pushUndecided(d, b, a, false);
  }
  m->releasePooledArray(pending);
}

std::ostream& ZovsSeqTimetableConstraintI::display(std::ostream& os) const {
  return displayAs(os, "Sequence Timetable Constraint[");
}

void ZovsSeqTTDemonI::display(std::ostream& os) const { os << "ZovsSeqTTDemon"; }

// Hands back two objects, the timetable through the reference and the constraint as the result.
// The constraint is not posted here, so until the caller does so the timetable has no transitions
// and no demands. The cell allocator belongs to the scheduler and is shared by its sequence
// timetables.
ZovsTimetableConstraintI* ZovsMakeSeqTimetable(ZovsResourceI* resource, ZovsTimetableI*& timetable) {
  ZovsSchedulerI* s = resource->getScheduler();
  ZovManagerI* m = s->getManager();
  ZovsTTCellAllocator* cells = s->getSeqCellAllocator();
  timetable = m->make<ZovsSeqTimetableI>(cells, cells->getCell(nullptr, 0));
  return m->make<ZovsSeqTimetableConstraintI>(resource);
}
