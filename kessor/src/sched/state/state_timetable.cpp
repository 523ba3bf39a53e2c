// The state timetable: its cells, their allocator, the cell modifiers and the three writes (no
// state, a state range, one constant segment), with the segment access of the fixed function.
#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/state_function.h"
#include "zovp/sched/transition_time.h"

namespace {

using Cell = ZovsStateTTCell;

// Both ranges are inclusive, so one shared end is enough to overlap: 1 .. 3 and 3 .. 5 are not
// disjoint.
bool disjoint(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) { return b < c || d < a; }
// A cell without a range sets no limit on the state, so it is disjoint from nothing.
bool rangesDisjoint(const Cell* x, const Cell* y) {
  return x->isRanged() && y->isRanged() && disjoint(x->stateMin, x->stateMax, y->stateMin, y->stateMax);
}
bool durationsDisjoint(const Cell* x, std::int64_t lo, std::int64_t hi) {
  return disjoint(x->durationMin, x->durationMax, lo, hi);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cells

void ZovsStateTTCell::reset(ZovManagerI* m) {
  // Clears the cell to undecided: no flags, no state range and an unbounded duration. Each write
  // is trailed, so backtracking restores the earlier contents.
  m->setReversible(stateMin, std::int64_t{0});
  m->setReversible(stateMax, Unbounded);
  m->setReversible(flags, std::int64_t{0});
  m->setReversible(durationMin, std::int64_t{0});
  m->setReversible(durationMax, Unbounded);
}

// Makes the cell a required segment and replaces its flags as a whole, which also drops NoState.
// Without a range, stateMin and stateMax keep their old values, so readers must test isRanged
// first.
void ZovsStateTTCell::setContents(ZovManagerI* m, bool ranged, std::int64_t lo, std::int64_t hi, bool startAligned,
                                  bool endAligned, std::int64_t durationLow, std::int64_t durationHigh) {
  if (ranged) {
    m->setReversible(stateMin, lo);
    m->setReversible(stateMax, hi);
  }
  m->setReversible(
      flags, Required | (ranged ? Ranged : 0) | (startAligned ? StartAligned : 0) | (endAligned ? EndAligned : 0));
  m->setReversible(durationMin, durationLow);
  m->setReversible(durationMax, durationHigh);
}

// Intersects the range with lo .. hi: 2 .. 8 with 5 .. 12 gives 5 .. 8. An empty result is not
// detected here, so callers test for disjoint ranges first.
void ZovsStateTTCell::narrowRange(ZovManagerI* m, std::int64_t lo, std::int64_t hi, bool require) {
  bool wasRanged = isRanged();
  std::int64_t f = flags | Ranged;
  // Durations have a meaning only for a required cell, so they start unbounded when it becomes
  // one.
  if (require && !isRequired()) {
    f |= Required;
    m->setReversible(durationMin, std::int64_t{0});
    m->setReversible(durationMax, Unbounded);
  }
  if (f != flags) m->setReversible(flags, f);
  // The bounds of an unranged cell are leftovers, so they are overwritten rather than compared.
  if (!wasRanged || stateMin < lo) m->setReversible(stateMin, lo);
  if (!wasRanged || hi < stateMax) m->setReversible(stateMax, hi);
}

// Fixes the segment's end at the cell's last position. With the start fixed too, the duration
// becomes the exact length: a cell at 10 whose successor starts at 15 lasts 5, and a minimum
// duration of 6 fails. That step reads next->start, so the cell needs a successor.
void ZovsStateTTCell::setEndAligned(ZovsStateTimetableI* tt) {
  ZovManagerI* m = tt->getManager();
  m->setReversible(flags, flags | EndAligned);
  if (!isStartAligned()) return;
  std::int64_t length = next->start - start;
  if (length < durationMin || durationMax < length) tt->fail(22, start, getLast());
  m->setReversible(durationMin, length);
  m->setReversible(durationMax, length);
}

// The counterpart of setEndAligned; whichever of the two comes second pins the duration.
void ZovsStateTTCell::setStartAligned(ZovsStateTimetableI* tt) {
  ZovManagerI* m = tt->getManager();
  m->setReversible(flags, flags | StartAligned);
  if (!isEndAligned()) return;
  std::int64_t length = next->start - start;
  if (length < durationMin || durationMax < length) tt->fail(22, start, getLast());
  m->setReversible(durationMin, length);
  m->setReversible(durationMax, length);
}

// A required cell equals no other, because two adjacent segments with the same range are still two
// segments. Two stateless cells are the same whatever else they hold.
bool ZovsStateTTCell::sameAs(ZovsTimetableI*, const ZovsTTCell* o) const {
  const Cell* other = static_cast<const Cell*>(o);
  if (other->isNoState()) return isNoState();
  if (isNoState() || isRequired() || other->isRequired()) return false;
  if (!isRanged()) return !other->isRanged();
  return other->isRanged() && other->stateMin == stateMin && other->stateMax == stateMax;
}

// Copies the bounds that the source's flags make meaningful; the others get neutral values instead
// of leftovers.
void ZovsStateTTCell::copyFrom(ZovsTimetableI* tt, const ZovsTTCell* o) {
  const Cell* other = static_cast<const Cell*>(o);
  ZovManagerI* m = tt->getManager();
  m->setReversible(flags, other->flags);
  m->setReversible(stateMin, other->isRanged() ? other->stateMin : std::int64_t{0});
  m->setReversible(stateMax, other->isRanged() ? other->stateMax : Unbounded);
  m->setReversible(durationMin, other->isRequired() ? other->durationMin : std::int64_t{0});
  m->setReversible(durationMax, other->isRequired() ? other->durationMax : Unbounded);
}

ZovsStateTTCellAllocator::ZovsStateTTCellAllocator(ZovManagerI* manager)
    : ZovsTTCellAllocator(manager, manager->make<ZovsStateTTCell>()) {}

// Places count cells in one block from the manager, chains them after current and returns the last
// one. count must be at least 1, since count - 1 indexes the returned cell.
ZovsTTCell* ZovsStateTTCellAllocator::allocateBlock(ZovsTimetableI*, std::int64_t count, ZovsTTCell* current) {
  auto* block = static_cast<Cell*>(manager_->alloc(sizeof(Cell) * static_cast<std::uint64_t>(count)));
  for (std::int64_t i = 0; i < count; ++i) new (block + i) Cell();
  for (std::int64_t i = 0; i + 1 < count; ++i) block[i].next = block + i + 1;
  current->next = block;
  return block + count - 1;
}

// Made on first request; the pointer is trailed, so that an allocator made in an abandoned branch
// is not used after it.
ZovsTTCellAllocator* ZovsSchedulerI::getStateCellAllocator() {
  if (!stateCells_)
    manager_->setReversible(stateCells_,
                            static_cast<ZovsTTCellAllocator*>(manager_->make<ZovsStateTTCellAllocator>(manager_)));
  return stateCells_;
}

ZovsTransitionEventStack* ZovsSchedulerI::getTransitionEvents() {
  if (!transitionEvents_)
    manager_->setReversible(transitionEvents_, manager_->make<ZovsTransitionEventStack>(manager_));
  return transitionEvents_;
}

// Trailed, so backtracking past the done mark restores the count.
void ZovsSchedulerI::noteStateFunctionDone() { manager_->setReversible(counts_[2], counts_[2] - 1); }

ZovsTransitionEventStack::ZovsTransitionEventStack(ZovManagerI* manager) {
  words_.init(ZovsPersistentAllocator(manager), 32);
}

// Each event takes two words with the marker on top, which is why pop reads the marker first.
void ZovsTransitionEventStack::push(std::int64_t time, std::int64_t marker) {
  words_.push(reinterpret_cast<void*>(static_cast<std::intptr_t>(time)));
  words_.push(reinterpret_cast<void*>(static_cast<std::intptr_t>(marker)));
}

// Returns false and leaves both outputs untouched when no complete event is left.
bool ZovsTransitionEventStack::pop(std::int64_t& marker, std::int64_t& time) {
  if (words_.size() < 2) return false;
  marker = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(words_.pop()));
  time = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(words_.pop()));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Modifiers

void ZovsNoStateModifier::apply(ZovsTimetableI* timetable, std::int64_t, ZovsTTCell* c, std::int64_t last) {
  Cell* x = ZovsStateTimetableI::cell(c);
  // A required state cannot be withdrawn. This catches segments in the middle of the window, which
  // the scans of setNoState from the two ends may not have reached.
  if (x->isRequired()) timetable->fail(21, x->start, last);
  if (!x->isNoState()) x->setFlags(timetable->getManager(), Cell::NoState);
}

void ZovsStateRangeModifier::apply(ZovsTimetableI* timetable, std::int64_t lo, ZovsTTCell* c, std::int64_t last) {
  auto* tt = static_cast<ZovsStateTimetableI*>(timetable);
  Cell* x = ZovsStateTimetableI::cell(c);
  // A stateless cell satisfies a range that is not required, since there is no state to restrict.
  if (x->isNoState()) {
    if (require_) tt->fail(21, x->start, last);
    return;
  }
  bool mustHaveState = require_ || x->isRequired();
  bool newlyRequired = require_ && !x->isRequired();
  if (x->isRanged()) {
    // The cell already lies inside the new range, so there is nothing to record unless it has yet
    // to become required.
    if (lo <= x->stateMin && x->stateMax <= stateMax_ && !newlyRequired) return;
    if (disjoint(x->stateMin, x->stateMax, lo, stateMax_)) {
      if (mustHaveState) tt->fail(21, x->start, last);
      // No value is left, but nothing requires a state here, so the cell becomes stateless.
      x->setFlags(tt->getManager(), Cell::NoState);
    }
  }
  // Skipped for a cell that has just become stateless.
  if (!x->isNoState()) x->narrowRange(tt->getManager(), lo, stateMax_, mustHaveState);
  changed_ = true;
  tt->widenChanges(x->start, last);
  tt->notifyChange();
}

// ---------------------------------------------------------------------------------------------
// Timetable

ZovsStateTimetableI::ZovsStateTimetableI(ZovsTTCellAllocator* allocator, ZovsTTCell* firstCell)
    : ZovsTimetableI(allocator, firstCell) {
  changes_.init(manager_);
  // The first cell is reset so that the timetable starts with no requirement.
  cell(firstCell)->reset(manager_);
}

std::int64_t ZovsStateTimetableI::toInternal(std::int64_t t) { return ZovsToInternal(t); }
std::int64_t ZovsStateTimetableI::toExternal(std::int64_t i) { return ZovsTTStartTime(i); }

void ZovsStateTimetableI::flushChanges() { changes_.flush(manager_); }

ZovsTransitionEventStack* ZovsStateTimetableI::events() const { return scheduler_->getTransitionEvents(); }

// Adjusts both flags in place before a write. Without a transition object, or without queueing,
// both become false and the event stack is not touched. A call with reset starts a new batch; one
// without it adds to the running batch.
bool ZovsStateTimetableI::batch(bool& reset, bool& queue) {
  if (!transition_ || !queue) reset = queue = false;
  if (reset) {
    events()->clear();
    events()->setActive(true);
  }
  return queue;
}

// Marker 0 goes with a segment's start and marker 1 with its last position.
void ZovsStateTimetableI::pushEvent(std::int64_t time, std::int64_t marker) { events()->push(time, marker); }

void ZovsStateTimetableI::finishChange(bool reset) {
  // The call that opened the batch drains it after its own writes, and the notification follows
  // the drain.
  if (reset && events()->isActive() && !events()->empty()) {
    drainTransitions();
    events()->setActive(false);
  }
  notifyChange();
}

void ZovsStateTimetableI::setNoState(std::int64_t a, std::int64_t b, bool reset, bool queue) {
  batch(reset, queue);
  // The stateless cells at both ends are passed over; a required cell is a conflict.
  std::int64_t first = -1;
  for (Cell* c = cellAt(a); c && std::max(a, c->start) <= b; c = nextCell(c)) {
    std::int64_t x = std::max(a, c->start);
    if (c->isRequired()) fail(21, x, std::min(c->getLast(), b));
    if (c->isNoState()) continue;
    first = x;
    break;
  }
  // The whole window is already stateless.
  if (first < 0) return;
  // The other end is trimmed the same way. With 10 .. 20 asked for and 10 .. 12 and 18 .. 20
  // already stateless, 13 .. 17 is written.
  std::int64_t last = first;
  for (Cell* c = cellAt(b); c && std::min(b, c->getLast()) >= first; c = prevCell(c)) {
    std::int64_t x = std::min(b, c->getLast());
    if (c->isRequired()) fail(21, std::max(c->start, first), x);
    if (c->isNoState()) continue;
    last = x;
    break;
  }
  ZovsNoStateModifier none;
  applyModifier(none, 0, first, last, false);
  // Looked up after the write, which may have changed the cells.
  Cell* c = cellAt(first);
  std::int64_t lowest = first;
  // A segment cannot continue into a stateless cell, so a required neighbour ends just before it
  // or starts just after it. Fixing that boundary can fail on the neighbour's duration bounds.
  if (Cell* p = prevCell(c); p && p->isRequired() && !p->isEndAligned()) {
    p->setEndAligned(this);
    lowest = p->start;
  }
  if (Cell* n = nextCell(c); n && n->isRequired() && !n->isStartAligned()) {
    n->setStartAligned(this);
    last = n->getLast();
  }
  widenChanges(lowest, last);
  // The nearest required segments in reach are queued at the ends that face the stateless stretch.
  if (queue) {
    if (Cell* p = previousRequiredInReach(c)) pushEvent(p->getLast(), 1);
    if (Cell* n = nextRequiredInReach(c)) pushEvent(n->start, 0);
  }
  finishChange(reset);
}

// Limits the states on a .. b to lo .. hi; with require the cells must also have a state. Passes
// from both ends deal with required cells, the modifier writes from the first to the last
// undecided cell, and then the alignments are brought in line.
void ZovsStateTimetableI::restrictStates(std::int64_t a, std::int64_t b, std::int64_t lo, std::int64_t hi, bool require,
                                         bool reset, bool queue) {
  batch(reset, queue);
  std::int64_t lowest = INT64_MAX;
  bool narrowed = false;
  // A pass over the cells from one end: required cells are narrowed in place; it stops at the first
  // undecided cell. Answers where it stopped (none: -1).
  auto pass = [&](Cell* c, std::int64_t x, bool forward, std::int64_t& highest) -> bool {
    if (c->isNoState()) {
      if (require) fail(21, forward ? x : std::max(c->start, a), forward ? std::min(c->getLast(), b) : x);
      return false;
    }
    if (!c->isRequired()) return true;
    if (lo <= c->low() && c->high() <= hi) return false;
    // A required cell cannot become stateless, so a disjoint range is a conflict here.
    if (disjoint(c->low(), c->high(), lo, hi)) fail(21, std::max(c->start, a), std::min(c->getLast(), b));
    c->narrowRange(manager_, lo, hi, true);
    lowest = std::min(lowest, c->start);
    highest = std::max(highest, c->getLast());
    narrowed = true;
    if (queue) {
      pushEvent(c->start, 0);
      pushEvent(c->getLast(), 1);
    }
    return false;
  };
  std::int64_t first = -1, unused = -1;
  for (Cell* c = cellAt(a); c && std::max(a, c->start) <= b; c = nextCell(c)) {
    if (pass(c, std::max(a, c->start), true, unused)) {
      first = std::max(a, c->start);
      break;
    }
  }
  // No undecided cell was met, so the first pass has handled the whole window and the modifier has
  // nothing to do.
  if (first < 0) {
    if (!queue || !narrowed) return;
    finishChange(reset);
    return;
  }
  std::int64_t last = first, highest = -1;
  for (Cell* c = cellAt(b); c && std::min(b, c->getLast()) >= first; c = prevCell(c)) {
    if (pass(c, std::min(b, c->getLast()), false, highest)) {
      last = std::min(b, c->getLast());
      break;
    }
  }
  if (highest < 0) highest = last;
  ZovsStateRangeModifier modifier(hi, require);
  // The modifier widens the change record itself, so comparing the record before and after tells
  // whether it had an effect.
  std::uint64_t before = changes_.stamp;
  std::int64_t beforeFrom = changes_.from, beforeTo = changes_.to;
  applyModifier(modifier, lo, first, last, false);
  bool widened = changes_.stamp != before || changes_.from != beforeFrom || changes_.to != beforeTo;
  // With require, first and last now lie in required segments, whose outer ends are queued.
  if (queue && require) {
    pushEvent(cellAt(last)->getLast(), 1);
    pushEvent(cellAt(first)->start, 0);
  }
  // Alignment upkeep: segment boundaries next to cells that cannot continue a segment.
  bool aligned = false;
  for (Cell* c = cellAt(a); c && c->start <= b; c = nextCell(c)) {
    if (!c->isRequired()) continue;
    Cell* p = prevCell(c);
    if (c->isStartAligned()) {
      // A fixed start leaves no room for the segment before it to continue, so that segment's end
      // is fixed as well.
      if (p && p->isRequired() && !p->isEndAligned()) {
        p->setEndAligned(this);
        aligned = true;
        lowest = std::min(lowest, p->start);
      }
    } else if (p && (p->isEndAligned() || p->isNoState() || rangesDisjoint(p, c) ||
                     (p->isRequired() && durationsDisjoint(p, c->durationMin, c->durationMax)))) {
      // c has to start here because p cannot belong to the same segment: its end is fixed, it has
      // no state, or its range or duration bounds have nothing in common with those of c. Ranges 1
      // .. 3 and 5 .. 7 force such a boundary.
      c->setStartAligned(this);
      aligned = true;
      lowest = std::min(lowest, std::max(c->start, first));
      if (p->isRequired() && !p->isEndAligned()) {
        p->setEndAligned(this);
        aligned = true;
        lowest = std::min(lowest, p->start);
      }
    }
    Cell* n = nextCell(c);
    if (!n) continue;
    if (!c->isEndAligned()) {
      if (n->isStartAligned() || n->isNoState() || rangesDisjoint(n, c) ||
          (n->isRequired() && durationsDisjoint(n, c->durationMin, c->durationMax))) {
        c->setEndAligned(this);
        aligned = true;
        highest = std::max(highest, std::min(last, n->start - 1));
      } else {
        // c and n may still be one segment, so the boundary stays open.
        continue;
      }
    }
    if (n->isRequired() && !n->isStartAligned()) {
      n->setStartAligned(this);
      aligned = true;
      highest = std::max(highest, n->getLast());
    }
  }
  if (highest >= lowest) {
    widenChanges(lowest, highest);
    widened = true;
  }
  if (!queue && !widened) return;
  // Inside a drain only a change queues the segments around it, so that the drain ends.
  if (queue && !require && (reset || modifier.changed() || aligned)) {
    if (Cell* r = nextRequiredInReach(cellAt(last))) {
      pushEvent(r->start, 0);
      // last moves to the end of the next segment in reach, so that the walk below queues that
      // segment's end as well.
      last = r->getLast();
    }
    Cell* y = cellAt(first);
    if (Cell* p = previousRequiredInReach(y)) {
      pushEvent(p->getLast(), 1);
    } else if (Cell* n = nextRequiredInReach(y)) {
      pushEvent(n->start, 0);
    }
    for (Cell* c = y; c && c->start <= last; c = nextCell(c))
      if (c->isRequired()) pushEvent(c->getLast(), 1);
  }
  finishChange(reset);
}

// Merges a .. b into one required cell. The loop only reads the cells: it widens the window over
// the required segments it touches and gathers the common range, durations and alignments. The
// cells are replaced after that, so a conflict found in the loop comes before any of them is
// rewritten.
void ZovsStateTimetableI::requireConstant(std::int64_t a, std::int64_t b, bool sa, bool ea, std::int64_t dmin,
                                          std::int64_t dmax, bool reset, bool queue) {
  batch(reset, queue);
  bool changed = false, gathered = false;
  std::int64_t glo = 0, ghi = 0;
  for (Cell* c = cellAt(a); c && c->start <= b; c = nextCell(c)) {
    std::int64_t from = std::max(a, c->start), to = std::min(b, c->getLast());
    if (c->isNoState()) fail(22, from, to);
    if (!c->isRequired()) {
      changed = true;
    } else {
      // The merged segment has to meet the duration bounds of each segment it absorbs: 3 .. 8 with
      // 5 .. 12 leaves 5 .. 8.
      std::int64_t lo = std::max(dmin, c->durationMin), hi = std::min(dmax, c->durationMax);
      if (lo > hi) fail(22, from, to);
      if (c->durationMin < lo || c->durationMax > hi) changed = true;
      dmin = lo;
      dmax = hi;
      if (c->start < a) {
        // A required segment that began earlier takes the merged one back to its own start, which
        // contradicts a start fixed at a.
        if (sa) fail(22, from, to);
        a = c->start;
        if (c->isStartAligned()) sa = true;
      } else if (c->isStartAligned()) {
        // A fixed start after a would fall inside the merged segment. With a = 10, a fixed start
        // at 12 fails, while one at 10 fixes the merged start.
        if (c->start > a) fail(22, from, to);
        sa = true;
      }
      // The same rules at the other end, with b growing forward.
      if (c->getLast() > b) {
        if (ea) fail(22, from, to);
        b = c->getLast();
        if (c->isEndAligned()) ea = true;
      } else if (c->isEndAligned()) {
        if (c->getLast() < b) fail(22, from, to);
        ea = true;
      }
    }
    if (c->isRanged()) {
      if (!gathered) {
        glo = c->stateMin;
        ghi = c->stateMax;
        gathered = true;
      } else {
        if (c->stateMin < glo || c->stateMax > ghi) changed = true;
        glo = std::max(glo, c->stateMin);
        ghi = std::min(ghi, c->stateMax);
        if (glo > ghi) fail(22, from, to);
      }
    } else if (gathered) {
      // The range gathered so far will now apply to this unranged cell too.
      changed = true;
    }
  }
  std::int64_t length = b - a + 1;
  // Two fixed ends give an exact duration; otherwise the segment can still grow and its present
  // length is a lower bound. For 10 .. 14 that is exactly 5, or at least 5.
  if (sa && ea) {
    if (length < dmin || dmax < length) fail(22, a, b);
    dmin = dmax = length;
  } else {
    dmin = std::max(dmin, length);
    if (dmin > dmax) fail(22, a, b);
  }
  Cell* firstCell = cellAt(a);
  Cell* lastCell = cellAt(b);
  auto differs = [&](const Cell* c) { return !c->isRanged() || c->stateMin != glo || c->stateMax != ghi; };
  // Compared before makeSingleCell, while the cells at both ends still hold their old contents.
  bool leftChanged =
      !firstCell->isRequired() || (sa && !firstCell->isStartAligned()) || (gathered && differs(firstCell));
  bool rightChanged = !lastCell->isRequired() || (ea && !lastCell->isEndAligned()) || (gathered && differs(lastCell));
  Cell* c = cell(makeSingleCell(a, b));
  c->setContents(manager_, gathered, glo, ghi, sa, ea, dmin, dmax);
  if (Cell* p = prevCell(c)) {
    // boundary stays true when the segment certainly starts here: sa is set, or p is stateless,
    // has a fixed end, or cannot agree with c on range or duration. A required p then has to end
    // just before c.
    bool boundary = true;
    if (p->isNoState() || p->isEndAligned()) {
      if (!sa) {
        c->setStartAligned(this);
        leftChanged = true;
      }
    } else if (!sa) {
      if ((gathered && p->isRanged() && disjoint(p->stateMin, p->stateMax, glo, ghi)) ||
          (p->isRequired() && durationsDisjoint(p, dmin, dmax))) {
        c->setStartAligned(this);
        leftChanged = true;
      } else {
        // p and c may still turn out to be one segment.
        boundary = false;
      }
    }
    if (boundary && p->isRequired() && !p->isEndAligned()) {
      p->setEndAligned(this);
      // a moves only to report p as changed; the new cell keeps its extent.
      a = p->start;
      changed = true;
    }
  }
  if (Cell* n = nextCell(c)) {
    // The right side follows the same rules, with n and ea.
    bool boundary = true;
    if (n->isNoState() || n->isStartAligned()) {
      if (!ea) {
        c->setEndAligned(this);
        rightChanged = true;
      }
    } else if (!ea) {
      if ((gathered && n->isRanged() && disjoint(n->stateMin, n->stateMax, glo, ghi)) ||
          (n->isRequired() && durationsDisjoint(n, dmin, dmax))) {
        c->setEndAligned(this);
        rightChanged = true;
      } else {
        boundary = false;
      }
    }
    if (boundary && n->isRequired() && !n->isStartAligned()) {
      n->setStartAligned(this);
      b = n->getLast();
      changed = true;
    }
  }
  // A requirement that already held widens nothing and queues nothing.
  if (changed || leftChanged || rightChanged) {
    widenChanges(a, b);
    if (queue) {
      if (leftChanged) pushEvent(c->start, 0);
      if (rightChanged) pushEvent(c->getLast(), 1);
    }
  }
  finishChange(reset);
}

// ---------------------------------------------------------------------------------------------
// Segment access

void ZovsStateTimetableI::prepareAccess() {
  // Built once: a positive count means the access data is already there.
  if (getSegmentCount() > 0) return;
  std::int64_t count = 0, open = ZovsTTEnd;
  for (const Cell* c = cell(getFirst()); c; c = nextCell(c)) {
    ++count;
    // open keeps the start of the first required cell not yet down to one value; ZovsTTEnd means
    // there is none.
    if (open == ZovsTTEnd && c->isRequired() && (!c->isRanged() || c->stateMin != c->stateMax)) open = c->start;
  }
  setAccessInfo(open, count);
}

void ZovsStateTimetableI::moveSegmentCursor(std::int64_t index) { stepSegmentCursor(index); }

// The result lies before a when the required cell holding a starts earlier: a = 10 in a cell 7 ..
// 12 gives 7. INT64_MAX means there is none, which propagateDemand sees as a result above b.
std::int64_t ZovsStateTimetableI::firstRequiredStart(std::int64_t a, std::int64_t b) const {
  for (const Cell* c = cellAt(a); c && c->start <= b; c = nextCell(c))
    if (c->isRequired()) return c->start;
  return INT64_MAX;
}

// The counterpart from the right: the result may lie after b, and -INT64_MAX means a .. b meets no
// required cell.
std::int64_t ZovsStateTimetableI::lastRequiredEnd(std::int64_t a, std::int64_t b) const {
  for (const Cell* c = cellAt(b); c && c->getLast() >= a; c = prevCell(c))
    if (c->isRequired()) return c->getLast();
  return -INT64_MAX;
}
