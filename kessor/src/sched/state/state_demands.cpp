// State requirements of interval variables on a state timetable: the compulsory part of a present
// interval is written into the timetable, and the timetable pushes the interval's bounds past the
// cells that cannot host the requirement.
#include <algorithm>
#include <ostream>

#include "state_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/state_function.h"
#include "zovp/sched/transition_time.h"

using zovs_state::compatible;
using zovs_state::StateTrack;

namespace {

using Cell = ZovsStateTTCell;
using R = ZovsFlaggedRange;
// Passed along with each bound, length and presence change made below, so that all of them carry
// the same origin.
constexpr std::int32_t stateDemandsOrigin = 23;

// Interval ends are exclusive while cell positions are inclusive, so an end is converted as
// stateDemandsIn(end - 1) and written back as ex(y) + 1.
std::int64_t stateDemandsIn(std::int64_t t) { return ZovsStateTimetableI::toInternal(t); }
std::int64_t ex(std::int64_t i) { return ZovsStateTimetableI::toExternal(i); }

}  // namespace

// Turns the requirement's flags into booleans and a signed range. An alignment implies constant,
// and constant implies that noState is false, so the code below may test an alignment alone.
ZovsStateDemandView::ZovsStateDemandView(const ZovsDemandI* d, const ZovsStateTransitionTimeI* transition)
    : interval(d->getInterval()) {
  const R& r = d->getRequirement();
  std::uint64_t f = r.getFlags();
  noState = (f & R::NoRange) != 0;
  ranged = !noState && (f & R::Restricted) != 0;
  constant = !noState && (f & R::MustMeet) != 0;
  startAligned = constant && (f & R::Option1) != 0;
  endAligned = constant && (f & R::Option4) != 0;
  // The unsigned bounds are cut at INT64_MAX before they become signed.
  low = static_cast<std::int64_t>(std::min<std::uint64_t>(r.getMin(), INT64_MAX));
  high = static_cast<std::int64_t>(std::min<std::uint64_t>(r.getMax(), INT64_MAX));
  // With a transition object the range is cut to 0 .. its highest state, which can empty it: 7 ..
  // 9 against a highest state of 5 becomes 7 .. 5, the low > high case that initDemand tests.
  if (transition) {
    low = std::max<std::int64_t>(low, 0);
    high = std::min(high, transition->getMaxState());
  }
}

// ---------------------------------------------------------------------------------------------
// The demand's first processing

void ZovsStateTimetableConstraintI::initDemand(ZovsDemandI* d) {
  ZovsStateTimetableI* t = tt();
  ZovsStateDemandView v(d, t->getTransition());
  ZovsIntervalVarI* x = v.interval;
  // An absent or zero-length interval covers no cell, so it asks nothing of the function.
  if (x->isAbsent() || x->getLengthMax() < 1) return;
  if (v.ranged && v.low > v.high) {
    // No state fits an empty range, so the interval may not cover a cell. One that must have a
    // length becomes absent, and a present one gets length 0. While both ways out are open, a
    // constraint waits on the interval.
    if (x->getLengthMin() >= 1) {
      x->setPresence(false, 10, stateDemandsOrigin);
    } else if (x->isPresent()) {
      x->setLengthMax(0, 9, stateDemandsOrigin);
    } else {
      resource_->getManager()->make<ZovsStateTTNoDemandCtI>(x)->attach(x);
    }
    return;
  }
  // The part is written in full, as this is the first write for the demand. An optional interval
  // writes nothing here.
  if (x->isPresent()) t->addCompulsoryPart(d, false);
  if (t->isDemandDone(d)) return;
  t->propagateDemand(d, false, true, 0, ZovsTTLast);
  // A demand whose cells and presence are settled does not need to stay pending.
  if (!t->isDemandDone(d)) getPending().push(resource_->getManager(), d);
}

ZovsStateTTNoDemandCtI::ZovsStateTTNoDemandCtI(ZovsIntervalVarI* interval)
    : ZovsUnaryItvCst(interval, stateDemandsOrigin) {}

void ZovsStateTTNoDemandCtI::propagate() {
  ZovsIntervalVarI* x = interval_;
  if (x->isAbsent()) return;
  // A positive minimum length leaves absence as the way out, and a present interval gets length 0.
  // With neither decided, nothing is changed yet.
  if (x->getLengthMin() > 0) {
    x->setPresence(false, 10, stateDemandsOrigin);
  } else if (x->isPresent() && x->getLengthMax() > 0) {
    x->setLengthMax(0, 9, stateDemandsOrigin);
  }
}

void ZovsStateTTNoDemandCtI::display(std::ostream& os) const { os << "ZovsStateTTNoDemandCt"; }

// ---------------------------------------------------------------------------------------------
// Done tests

namespace {

// Tells whether the window is fixed as far as the timetable can see. Positions before 0 and after
// ZovsTTLast have no cell, so movement there does not count: an internal start range of -5 .. 0 is
// fixed, because each choice begins covering at cell 0.
bool doneOver(std::int64_t sMin, std::int64_t sMax, std::int64_t eMin, std::int64_t eMax) {
  if (sMin >= ZovsHorizon) return true;
  std::int64_t e1 = stateDemandsIn(eMax - 1);
  if (e1 < 0) return true;
  return stateDemandsIn(sMax) <= std::max<std::int64_t>(stateDemandsIn(sMin), 0) &&
         stateDemandsIn(eMin - 1) >= std::min(e1, ZovsTTLast);
}

}  // namespace

bool ZovsStateTimetableI::isDemandDone(const ZovsDemandI* d) const {
  const ZovsIntervalVarI* x = d->getInterval();
  // A length that can only be 0 settles the demand even while presence is open.
  if (x->isAbsent() || x->getLengthMax() <= 0) return true;
  if (!x->isPresent()) return false;
  return doneOver(x->getStartMin(), x->getStartMax(), x->getEndMin(), x->getEndMax());
}

// Answers isDemandDone for the situation before the latest changes, by taking the looser of the
// previous and current value of each bound. A presence decided in the current event means the
// demand was still open.
bool ZovsStateTimetableI::wasDemandDone(const ZovsDemandI* d) const {
  const ZovsIntervalVarI* x = d->getInterval();
  bool decidedNow = (x->getStatus() & ZovsIntervalVarI::StatusEvent) != 0;
  if (x->isAbsent()) return !decidedNow;
  if (decidedNow) return false;
  const ZovsIntervalWindow& p = x->getPreviousWindow();
  if (std::max(p.lengthMax, x->getLengthMax()) <= 0) return true;
  if (!x->isPresent()) return false;
  return doneOver(std::min(p.startMin, x->getStartMin()), std::max(p.startMax, x->getStartMax()),
                  std::min(p.endMin, x->getEndMin()), std::max(p.endMax, x->getEndMax()));
}

// ---------------------------------------------------------------------------------------------
// Compulsory part

void ZovsStateTimetableI::addCompulsoryPart(ZovsDemandI* d, bool incremental) {
  ZovsStateDemandView v(d, transition_);
  ZovsIntervalVarI* x = v.interval;
  const ZovsIntervalWindow& p = x->getPreviousWindow();
  std::int64_t s0 = stateDemandsIn(x->getStartMin()), s1 = stateDemandsIn(x->getStartMax());
  std::int64_t e0 = stateDemandsIn(x->getEndMin() - 1), e1 = stateDemandsIn(x->getEndMax() - 1);
  // These cells are covered wherever the interval is placed: from its latest start to its earliest
  // end, cut to the timetable. A latest start of 10 and an earliest last cell of 14 give 10 .. 14;
  // first > last means there is no such part yet.
  std::int64_t first = std::max<std::int64_t>(s1, 0), last = std::min(e0, ZovsTTLast);
  if (first <= last) {
    if (v.noState) {
      // A stateless demand has no segment and no transition, so the rest does not apply.
      setNoState(first, last, true, true);
      return;
    }
    if (v.ranged) {
      std::int64_t oldFirst = std::max<std::int64_t>(stateDemandsIn(std::max(p.startMax, x->getStartMax())), 0);
      std::int64_t oldLast = std::min(stateDemandsIn(std::min(p.endMin, x->getEndMin()) - 1), ZovsTTLast);
      // An incremental call restricts just the strips added since the previous window: growing
      // from 10 .. 14 to 8 .. 16 writes 8 .. 9 and 15 .. 16. Without an earlier part the whole is
      // written.
      if (incremental && oldFirst <= oldLast) {
        if (first < oldFirst) restrictStates(first, oldFirst - 1, v.low, v.high, v.constant, true, true);
        if (oldLast < last) restrictStates(oldLast + 1, last, v.low, v.high, v.constant, true, true);
      } else {
        restrictStates(first, last, v.low, v.high, v.constant, true, true);
      }
    }
  }
  if (!v.constant) return;
  if (first <= last) {
    // The segment may outgrow the interval unless both ends are aligned, so only then does the
    // interval's longest length bound it.
    std::int64_t dmax = v.startAligned && v.endAligned ? x->getLengthMax() : INT64_MAX;
    // An alignment is passed on once that end is fixed; a start or end that can still move does
    // not tell where the segment's boundary lies.
    requireConstant(first, last, v.startAligned && first == s0, v.endAligned && last == e1, x->getLengthMin(), dmax,
                    true, true);
  }
  if (!transition_ || x->isAbsent()) return;
  // Only the side whose bounds moved is redone; a non-incremental call does both.
  bool endChanged = x->getEndMin() > p.endMin || x->getEndMax() < p.endMax;
  bool startChanged = x->getStartMin() > p.startMin || x->getStartMax() < p.startMax;
  if (!incremental || endChanged) excludeAfterDemand(d);
  if (!incremental || startChanged) excludeBeforeDemand(d);
}

// ---------------------------------------------------------------------------------------------
// Bounds of the interval

void ZovsStateTimetableI::propagateDemand(ZovsDemandI* d, bool usePrevious, bool checkSegments, std::int64_t a,
                                          std::int64_t b) {
  ZovsStateDemandView v(d, transition_);
  ZovsIntervalVarI* x = v.interval;
  if (x->isAbsent()) return;
  std::int64_t L = x->getLengthMin();
  std::int64_t s0 = stateDemandsIn(x->getStartMin()), s1 = stateDemandsIn(x->getStartMax());
  std::int64_t e0 = stateDemandsIn(x->getEndMin() - 1), e1 = stateDemandsIn(x->getEndMax() - 1);
  // These are the looser earlier bounds, used to leave out cells already examined. Without
  // usePrevious they equal the current ones.
  std::int64_t p0 = s0, pe0 = e0, ps1 = s1, pe1 = e1;
  if (usePrevious) {
    const ZovsIntervalWindow& p = x->getPreviousWindow();
    p0 = stateDemandsIn(std::min(p.startMin, x->getStartMin()));
    pe0 = stateDemandsIn(std::min(p.endMin, x->getEndMin()) - 1);
    ps1 = stateDemandsIn(std::max(p.startMax, x->getStartMax()));
    pe1 = stateDemandsIn(std::max(p.endMax, x->getEndMax()) - 1);
  }
  std::int64_t hi = std::min(pe1, b), lo = std::max(a, p0);
  if (hi >= lo) {
    bool noCompulsory = e0 < s1;
    // If the earlier window already had a compulsory part, then s1 - 1 < ps1 <= pe0 and e0 + 1 >
    // pe0 >= ps1, so neither scan has a new cell to look at.
    bool skipped = usePrevious && pe0 >= ps1;
    if (!skipped) {
      // Cells up to pe0 count as scanned. With pe0 = 12, ps1 = 30, e0 = 16 and s1 = 25 the scan
      // covers 13 .. 16, unless lo or hi cuts it further.
      std::int64_t from = usePrevious ? std::max(std::min(pe0 + 1, ps1), lo) : lo;
      std::int64_t to = std::min({s1 - 1, e0, hi});
      if (from <= to) {
        // Relocation tries starts up to s1 - 1; if none of them fits, the scan answers s1 itself.
        // With a compulsory part there is no relocation and the limit is not used.
        std::int64_t maxStart = noCompulsory ? std::min(s1, ZovsTTEnd) - 1 : INT64_MAX;
        std::int64_t y = scanEarliestStart(from, to, maxStart, L, noCompulsory && L > 0, d);
        if (y > s0) {
          x->setStartMin(ex(y), 4, stateDemandsOrigin);
          if (x->isAbsent()) return;
          // Moving the start also moves the earliest last cell: y = 8 with L = 5 gives 12. The
          // later steps rely on this local e0, and the move can create a compulsory part.
          std::int64_t grown = std::max(e0, std::min(y + L - 1, ZovsTTEnd - 1));
          if (grown > e0) {
            e0 = grown;
            noCompulsory = noCompulsory && e0 < s1;
          }
        }
      }
    }
    // An optional interval would cover s1 .. e0 if it were present, so a refusal there makes it
    // absent. With an earlier part only the strips on its two sides are tested.
    if (!x->isPresent() && s1 <= e0) {
      auto refuses = [&](std::int64_t f, std::int64_t t) { return f <= t && !isWindowCompatible(f, t, d); };
      bool absent;
      if (usePrevious && ps1 <= pe0) {
        absent = (ps1 > s1 && refuses(std::max(s1, lo), std::min(ps1 - 1, hi))) ||
                 (pe0 < e0 && refuses(std::max(pe0 + 1, lo), std::min(e0, hi)));
      } else {
        absent = refuses(std::max(s1, lo), std::min(e0, hi));
      }
      if (absent) {
        x->setPresence(false, 10, stateDemandsOrigin);
        return;
      }
    }
    if (!skipped) {
      std::int64_t from = std::max(e0 + 1, s1);
      std::int64_t to = usePrevious ? std::min(std::max(ps1 - 1, e0), hi) : std::min(e1, hi);
      if (from <= to) {
        bool relocate = noCompulsory && L > 0;
        // Mirror of maxStart: relocation stops at e0 + 1, and the scan then answers e0.
        std::int64_t minEnd = relocate ? std::max<std::int64_t>(e0 + 1, 0) : INT64_MAX;
        std::int64_t y = scanLatestEnd(from, to, minEnd, L, relocate, d);
        if (y < stateDemandsIn(x->getEndMax() - 1)) x->setEndMax(ex(y) + 1, 7, stateDemandsOrigin);
      }
    }
  }
  if (!checkSegments || x->isAbsent() || !v.constant) return;
  // A constant demand also reacts to the required segments in a .. b. The answer INT64_MAX, given
  // when there is none, ends the work here.
  std::int64_t f = firstRequiredStart(a, b);
  if (f > b) return;
  pushAlignments(f, lastRequiredEnd(f, b), d);
  if (!transition_) return;
  // The bound is read again on each call because the step before may have moved it. A false answer
  // means the interval became absent, and the remaining steps are skipped.
  auto raise = [&](std::int64_t y) {
    if (!x->isAbsent() && y > stateDemandsIn(x->getStartMin())) x->setStartMin(ex(y), 4, stateDemandsOrigin);
    return !x->isAbsent();
  };
  auto lower = [&](std::int64_t y) {
    if (!x->isAbsent() && y < stateDemandsIn(x->getEndMax() - 1)) x->setEndMax(ex(y) + 1, 7, stateDemandsOrigin);
    return !x->isAbsent();
  };
  if (!raise(startAfterPrevious(f, b, d))) return;
  if (!raise(startFromEndSegment(f, b, d))) return;
  if (!lower(endBeforeNext(f, b, d))) return;
  lower(endFromStartSegment(f, b, d));
}

// Walks forward from the cell of from and returns the latest last position that avoids the refused
// cells. lower .. result is the tentative placement, and cells that do not touch it are passed
// over.
std::int64_t ZovsStateTimetableI::scanLatestEnd(std::int64_t from, std::int64_t to, std::int64_t minEnd, std::int64_t L,
                                                bool relocate, const ZovsDemandI* d) {
  ZovsStateDemandView v(d, transition_);
  const ZovsIntervalVarI* x = v.interval;
  std::int64_t result = stateDemandsIn(x->getEndMax() - 1), lower = stateDemandsIn(x->getStartMax());
  Cell* c = cellAt(from);
  std::int64_t mark = c->start - 1;
  StateTrack track(v);
  while (c && from <= to) {
    bool meets = c->getLast() >= lower && c->start <= result;
    if (meets && !compatible(c, v, track, true, lower, result, L)) {
      std::int64_t u = c->start;
      if (!relocate) return from - 1;
      if (u <= minEnd) return minEnd - 1;
      // The L cells before the refused one become the new placement: u = 20 and L = 5 give 15 ..
      // 19. The cells after mark have just been passed, so the walk stops at mark, and the state
      // range starts afresh.
      result = u - 1;
      lower = u - L;
      from = std::max(u - L, minEnd);
      to = mark;
      c = cellAt(from);
      mark = c->start - 1;
      track = StateTrack(v);
      continue;
    }
    from = c->getLast() + 1;
    c = nextCell(c);
  }
  return result;
}

// The mirror of scanLatestEnd: walks backward from to and returns the earliest start, moving
// result .. upper behind each refused cell. A refused cell ending at 9 with L = 5 gives 10 .. 14.
std::int64_t ZovsStateTimetableI::scanEarliestStart(std::int64_t from, std::int64_t to, std::int64_t maxStart,
                                                    std::int64_t L, bool relocate, const ZovsDemandI* d) {
  ZovsStateDemandView v(d, transition_);
  const ZovsIntervalVarI* x = v.interval;
  std::int64_t result = stateDemandsIn(x->getStartMin()), upper = stateDemandsIn(x->getEndMin() - 1);
  Cell* c = cellAt(to);
  std::int64_t mark = c->getLast() + 1;
  StateTrack track(v);
  while (c && from <= to) {
    bool meets = c->getLast() >= result && c->start <= upper;
    if (meets && !compatible(c, v, track, false, result, upper, L)) {
      std::int64_t e = c->getLast();
      if (!relocate) return to + 1;
      // No start up to maxStart is left, so the answer is the first position past it.
      if (e >= maxStart) return maxStart + 1;
      result = e + 1;
      // The guard keeps e + L from overflowing, and the cap to ZovsTTLast below keeps the lookup
      // on the timetable.
      upper = e > INT64_MAX - L ? INT64_MAX : e + L;
      to = std::min(upper, maxStart);
      from = mark;
      c = cellAt(std::min(to, ZovsTTLast));
      mark = c->getLast() + 1;
      track = StateTrack(v);
      continue;
    }
    to = c->start - 1;
    c = prevCell(c);
  }
  return result;
}

// Tests the cells from .. to as if the interval were present, without changing the timetable.
bool ZovsStateTimetableI::isWindowCompatible(std::int64_t from, std::int64_t to, const ZovsDemandI* d) {
  ZovsStateDemandView v(d, transition_);
  const ZovsIntervalVarI* x = v.interval;
  std::int64_t s0 = stateDemandsIn(x->getStartMin()), e1 = stateDemandsIn(x->getEndMax() - 1), L = x->getLengthMin();
  std::int64_t cFirst = std::max<std::int64_t>(stateDemandsIn(x->getStartMax()), 0);
  std::int64_t cLast = std::min(stateDemandsIn(x->getEndMin() - 1), ZovsTTLast);
  StateTrack track(v);
  for (const Cell* c = cellAt(from); c && c->start <= to; c = nextCell(c)) {
    if (v.constant && c->isRequired()) {
      if (c->getLast() < cFirst || c->start > cLast) return true;
      // A segment reaching outside the compulsory part conflicts with a fixed, aligned end of the
      // demand, and a fixed segment boundary strictly inside the part would be crossed. The
      // segment's longest duration must also hold the interval's minimum length.
      if (c->start < cFirst && v.startAligned && cFirst == s0) return false;
      if (c->start > cFirst && c->isStartAligned()) return false;
      if (c->getLast() > cLast && v.endAligned && cLast == e1) return false;
      if (c->getLast() < cLast && c->isEndAligned()) return false;
      if (c->durationMax < L) return false;
    }
    // A demand with no state meets no required cell. One that only bounds the state may still meet
    // a required cell inside its range after a stateless stretch: the checks below apply.
    if (v.noState) {
      if (c->isRequired()) return false;
      continue;
    }
    if (c->isNoState()) {
      if (v.constant) return false;
    } else if (c->isRanged() && track.disjointFrom(c)) {
      // A demand that is not constant can meet an undecided cell with a disjoint range, since that
      // cell may still become stateless.
      if (v.constant || c->isRequired()) return false;
    } else if (c->isRanged() && v.constant) {
      // One value must hold across the window: 1 .. 5 then 4 .. 8 leaves 4 .. 5, so a later 6 .. 9
      // is refused although it overlaps the second range.
      track.narrow(c);
    }
  }
  return true;
}

// Tightens the bounds against the required segments of a .. b. A set call may make the interval
// absent, hence the tests between the steps.
void ZovsStateTimetableI::pushAlignments(std::int64_t a, std::int64_t b, ZovsDemandI* d) {
  ZovsStateDemandView v(d, transition_);
  ZovsIntervalVarI* x = v.interval;
  std::int64_t L = x->getLengthMin();
  std::int64_t s1 = stateDemandsIn(x->getStartMax()), e0 = stateDemandsIn(x->getEndMin() - 1);
  std::int64_t a2 = a, b2 = b;
  if (L > 0 && (v.startAligned || v.endAligned)) {
    std::int64_t lo = std::min(s1, e0), hi = std::max(s1, e0);
    if (hi < a || b < lo) return;
    bool widened = false;
    const Cell* c = cellAt(std::max(lo, a));
    for (; c && c->start <= std::min(hi, b); c = nextCell(c)) {
      // Each placement meets such a segment, even without a compulsory part: with s1 = 12 and e0 =
      // 9 a segment 8 .. 14 is unavoidable. An aligned start then lies at 8 or before, an aligned
      // end at 14 or after.
      if (c->isRequired() && c->start <= e0 && c->getLast() >= s1) {
        s1 = std::min(s1, c->start);
        e0 = std::max(e0, c->getLast());
        widened = true;
      }
    }
    b2 = std::min(b, hi);
    a2 = cellAt(b2)->getLast() + 1;
    if (widened) {
      if (v.startAligned && s1 < stateDemandsIn(x->getStartMax())) x->setStartMax(ex(s1), 5, stateDemandsOrigin);
      if (x->isAbsent()) return;
      if (v.endAligned && e0 > stateDemandsIn(x->getEndMin() - 1)) x->setEndMin(ex(e0) + 1, 6, stateDemandsOrigin);
      if (x->isAbsent()) return;
    }
  }
  // An interval that may have length 0 can avoid the segments altogether.
  if (L <= 0) return;
  std::int64_t s0 = stateDemandsIn(x->getStartMin());
  e0 = stateDemandsIn(x->getEndMin() - 1);
  if (s0 < e0 && e0 <= a2 && e0 <= b2 && e0 >= 0) {
    const Cell* c = cellAt(e0);
    if (c->isRequired()) {
      // An aligned end that falls in this segment must be the segment's own end, so it cannot come
      // before it.
      if (v.endAligned && c->getLast() > e0) x->setEndMin(ex(c->getLast()) + 1, 6, stateDemandsOrigin);
      if (x->isAbsent()) return;
      // The interval reaches e0 and may not cross a fixed segment start: with s0 = 3, a segment
      // starting at 6 and e0 = 8, the earliest start becomes 6.
      if (c->isStartAligned() && c->start > s0) x->setStartMin(ex(c->start), 4, stateDemandsOrigin);
      if (x->isAbsent()) return;
    }
  }
  s1 = stateDemandsIn(x->getStartMax());
  std::int64_t e1 = stateDemandsIn(x->getEndMax() - 1);
  // The mirror case around the latest start: an aligned start moves back to the segment's start,
  // and a fixed segment end caps the interval's end.
  if (s1 < e1 && s1 <= ZovsTTLast && s1 >= 0) {
    const Cell* c = cellAt(s1);
    if (c->isRequired()) {
      if (v.startAligned && c->start < s1) x->setStartMax(ex(c->start), 5, stateDemandsOrigin);
      if (x->isAbsent()) return;
      if (c->isEndAligned() && c->getLast() < e1) x->setEndMax(ex(c->getLast()) + 1, 7, stateDemandsOrigin);
    }
  }
}
