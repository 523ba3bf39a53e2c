// Transition distances on a state timetable: between two neighbouring segments, the time the
// function needs to go from one state to another is stateless; right after or before a segment or
// a demand's interval, the states that cannot be reached in time are excluded.
#include <algorithm>
#include <vector>

#include "state_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/state_function.h"
#include "zovp/sched/transition_time.h"

namespace {

using Cell = ZovsStateTTCell;
using Info = ZovsStateTimetableI::ChangeInfo;
using zovs_state::compatible;
using zovs_state::StateTrack;

std::int64_t stateTransitionsIn(std::int64_t t) { return ZovsStateTimetableI::toInternal(t); }

// A cell's or a demand's state description for the distance queries.
struct Desc {
  // When ranged is false the segment admits any state, and Distances ignores lo and hi.
  bool ranged;
  std::int64_t lo, hi;
};
Desc of(const Cell* c) { return {c->isRanged(), c->stateMin, c->stateMax}; }
Desc of(const ZovsStateDemandView& v) { return {v.ranged, v.low, v.high}; }

// The max figures bound how far a walk has to look, while the min, leave and enter figures decide
// which times are closed. Going by their use below, minOut and minIn apply whatever the
// neighbouring state is, and leave and enter only to a neighbour outside the given range.
struct Distances {
  const ZovsStateTransitionTimeI* t;
  std::int64_t maxOut(Desc d) const { return d.ranged ? t->getMaxOutOfRange(d.lo, d.hi) : t->getMaxDistance(); }
  std::int64_t maxIn(Desc d) const { return d.ranged ? t->getMaxInOfRange(d.lo, d.hi) : t->getMaxDistance(); }
  std::int64_t minOut(Desc d) const { return d.ranged ? t->getMinOutOfRange(d.lo, d.hi) : t->getMinDistance(); }
  std::int64_t minIn(Desc d) const { return d.ranged ? t->getMinInOfRange(d.lo, d.hi) : t->getMinDistance(); }
  std::int64_t leave(Desc d) const { return d.ranged ? t->getMinLeaving(d.lo, d.hi) : t->getMinDistinctDistance(); }
  std::int64_t enter(Desc d) const { return d.ranged ? t->getMinEntering(d.lo, d.hi) : t->getMinDistinctDistance(); }
  // An unranged side may take any state, so the smallest distance out of or into the ranged side
  // is used. The result is then a lower bound on the transition and must not be read as its exact
  // length.
  std::int64_t dist(Desc x, Desc y) const {
    if (x.ranged && y.ranged) return t->getRangeDistance(x.lo, x.hi, y.lo, y.hi);
    if (x.ranged) return t->getMinOutOfRange(x.lo, x.hi);
    if (y.ranged) return t->getMinInOfRange(y.lo, y.hi);
    return t->getMinDistance();
  }
};

// Disjoint duration windows prove that two cells cannot belong to one segment: a cell lasting at
// most 4 and one lasting at least 6 must be separated by a change.
bool stateTransitionsDurationsDisjoint(const Cell* c, std::int64_t lo, std::int64_t hi) {
  return c->durationMax < lo || hi < c->durationMin;
}

// The change tracking of a walk: a stateless cell, or an empty intersection of the ranges met,
// makes the change certain.
void track(const Cell* c, Info& info) {
  // Once certain is set, lo and hi stop being updated, so they are a usable intersection only
  // while certain is false.
  if (info.certain) return;
  if (c->isNoState()) {
    info.certain = true;
  } else if (c->isRanged()) {
    info.lo = std::max(info.lo, c->stateMin);
    info.hi = std::min(info.hi, c->stateMax);
    // For example, ranges 1..3 and 5..6 intersect to lo 5 and hi 3, so no single state can hold
    // over both cells.
    if (info.lo > info.hi) info.certain = true;
  }
}

}  // namespace

void ZovsStateTimetableI::drainTransitions() {
  ZovsTransitionEventStack* stack = events();
  std::int64_t marker = 0, time = 0;
  while (stack->pop(marker, time)) {
    // Events store a time and not a cell, because cells can be split or merged between push and
    // pop. The cell is looked up again here, and an event whose time is no longer the matching
    // boundary of a required cell is dropped.
    if (time < 0 || time > ZovsTTLast) continue;
    Cell* c = cellAt(time);
    if (!c->isRequired()) continue;
    if (marker == 1 && c->getLast() == time) {
      checkAfter(c);
    } else if (marker == 0 && c->start == time) {
      checkBefore(c);
    }
  }
}

// When enforceTransition answers true, the pair is settled and its cells may have been rebuilt, so
// p and n are not touched again. When it answers false, only the weaker exclusions on both sides
// of the gap are applied.
void ZovsStateTimetableI::checkAfter(Cell* p) {
  Distances t{transition_};
  // If no transition out of p takes time, no neighbour can be too close, and the walk is skipped.
  if (t.maxOut(of(p)) == 0) return;
  Info info{};
  Cell* n = findNextSegment(p, info);
  if (n && enforceTransition(p, n, info)) return;
  excludeAfterSegment(p);
  if (n) excludeBeforeSegment(n);
}

void ZovsStateTimetableI::checkBefore(Cell* n) {
  Distances t{transition_};
  if (t.maxIn(of(n)) == 0) return;
  Info info{};
  Cell* p = findPreviousSegment(n, info);
  if (p && enforceTransition(p, n, info)) return;
  if (p) excludeAfterSegment(p);
  excludeBeforeSegment(n);
}

// Returns the nearest required cell that p's longest transition could still affect, with info
// describing everything met on the way. info.certain says that p and the returned cell cannot be
// one segment.
Cell* ZovsStateTimetableI::findNextSegment(Cell* p, Info& info) const {
  Distances t{transition_};
  // With p ending at 9 and a longest transition of 5, reach is 15. A segment starting there leaves
  // 10..14 free, which is already enough, so later ones need no look.
  std::int64_t reach = std::min(p->getLast() + 1 + t.maxOut(of(p)), ZovsTTLast);
  info = Info{p->isEndAligned(), p->isRanged(), p->low(), p->high()};
  for (Cell* c = nextCell(p); c && c->start <= reach; c = nextCell(c)) {
    track(c, info);
    if (!c->isRequired()) continue;
    // The two cells must be different segments if the next one has to start exactly at its own
    // start, or if no duration suits both.
    if (!info.certain)
      info.certain = c->isStartAligned() || c->durationMax < p->durationMin || p->durationMax < c->durationMin;
    return c;
  }
  return nullptr;
}

Cell* ZovsStateTimetableI::findPreviousSegment(Cell* n, Info& info) const {
  Distances t{transition_};
  // Mirror of the reach above: for a start of 20 and a longest transition of 5 the limit is 14,
  // which leaves 15..19 free.
  std::int64_t limit = n->start - t.maxIn(of(n)) - 1;
  info = Info{n->isStartAligned(), n->isRanged(), n->low(), n->high()};
  for (Cell* c = prevCell(n); c && c->getLast() >= limit; c = prevCell(c)) {
    track(c, info);
    if (!c->isRequired()) continue;
    if (!info.certain)
      info.certain = c->isEndAligned() || c->durationMax < n->durationMin || n->durationMax < c->durationMin;
    return c;
  }
  return nullptr;
}

// Continues past n, on the assumption that p and n are one segment, to the first required cell
// that cannot belong to it. Cells that could still belong are skipped, but they narrow the states
// and durations that the segment may have.
Cell* ZovsStateTimetableI::findNextSegmentFrom(Cell* n, Info& info) const {
  Distances t{transition_};
  std::int64_t reach = std::min(n->getLast() + 1 + t.maxOut(of(n)), ZovsTTLast);
  // An unranged description carries no usable limits, so the intersection starts from the widest
  // range.
  if (!info.ranged) {
    info.lo = INT64_MIN;
    info.hi = INT64_MAX;
  }
  std::int64_t dlo = n->durationMin, dhi = n->durationMax;
  for (Cell* c = nextCell(n); c && c->start <= reach; c = nextCell(c)) {
    track(c, info);
    if (!c->isRequired()) continue;
    if (info.certain || c->isStartAligned() || stateTransitionsDurationsDisjoint(c, dlo, dhi)) return c;
    // Each skipped cell tightens the common duration window, so a later cell can be ruled out even
    // if it would suit n alone.
    dlo = std::max(dlo, c->durationMin);
    dhi = std::min(dhi, c->durationMax);
  }
  return nullptr;
}

Cell* ZovsStateTimetableI::findPreviousSegmentFrom(Cell* p, Info& info) const {
  Distances t{transition_};
  std::int64_t limit = p->start - t.maxIn(of(p)) - 1;
  if (!info.ranged) {
    info.lo = INT64_MIN;
    info.hi = INT64_MAX;
  }
  std::int64_t dlo = p->durationMin, dhi = p->durationMax;
  for (Cell* c = prevCell(p); c && c->getLast() >= limit; c = prevCell(c)) {
    track(c, info);
    if (!c->isRequired()) continue;
    if (info.certain || c->isEndAligned() || stateTransitionsDurationsDisjoint(c, dlo, dhi)) return c;
    dlo = std::max(dlo, c->durationMin);
    dhi = std::min(dhi, c->durationMax);
  }
  return nullptr;
}

// Decides what the gap between p and n allows. If the direct transition fits, the gap is narrowed
// when a change is certain. If it does not fit, p and n are merged into one segment, or the
// timetable fails when a change is certain. True means settled, and false means the caller should
// still apply the exclusions on each side.
bool ZovsStateTimetableI::enforceTransition(Cell* p, Cell* n, Info info) {
  Distances t{transition_};
  const Desc pd = of(p), nd = of(n);
  const Desc gathered{info.ranged, info.lo, info.hi};
  // Boundaries and descriptions are copied before any restriction, since changing the timetable
  // may split or merge the cells behind p and n.
  const std::int64_t pStart = p->start, pLast = p->getLast(), nStart = n->start, nLast = n->getLast();
  const bool pEnd = p->isEndAligned(), nStartAligned = n->isStartAligned();
  // h is one more than the free length. With pLast 9 and nStart 15, h is 6 and the gap 10..14 has
  // five units, so a distance of 5 fits and one of 6 does not. This is why the tests compare e <
  // h.
  const std::int64_t e = t.dist(pd, nd), g = pLast + 1, h = nStart - pLast;
  // Without the triangle inequality a third segment may fit in a gap that the direct transition
  // does not: only a gap too short for any segment between the two is settled here.
  const bool roomForThird = t.minOut(pd) + t.minIn(nd) + 1 < h;
  bool certain = info.certain;
  if (e < h) {
    if (!certain) {
      Info next{n->isEndAligned(), info.ranged, info.lo, info.hi};
      Cell* r = findNextSegmentFrom(n, next);
      // If p and n were one segment in the gathered states, it would have to reach r in time. If
      // that transition is too long for the space after nLast, they cannot be one segment and the
      // change is certain.
      if (r && t.dist(gathered, of(r)) >= r->start - nLast) {
        certain = true;
      } else {
        // The same proof towards the past: a merged segment that cannot be reached from s in time
        // is impossible.
        Info previous{p->isStartAligned(), info.ranged, info.lo, info.hi};
        Cell* s = findPreviousSegmentFrom(p, previous);
        certain = s && t.dist(of(s), gathered) >= pStart - s->getLast();
      }
    }
    if (roomForThird) return false;
    if (nStart == pLast + 1) return false;
    if (!certain) {
      // Without a certain change the gap holds p's segment, n's segment or no state, as there is
      // no room for a third. States outside the hull of both ranges are removed: 1..2 and 5..6
      // leave 1..6.
      if (pd.ranged && nd.ranged)
        restrictStates(g, nStart - 1, std::min(pd.lo, nd.lo), std::max(pd.hi, nd.hi), false, false, true);
      return false;
    }
    // p can stretch at most to nStart - e - 1 and n can start no earlier than pLast + e + 1, so
    // the times between are stateless. With pLast 9, nStart 15 and e 4, that is 11..13, while 10
    // may still belong to p and 14 to n. An alignment pins its side to the edge of the gap.
    std::int64_t first = (pEnd || nStart - e <= g) ? g : nStart - e;
    std::int64_t last = nStartAligned ? nStart - 1 : std::min(pLast + e, nStart - 1);
    std::int64_t pA, pB, nA, nB, mA = 0, mB = -1;
    bool stateless = first <= last;
    if (stateless) {
      setNoState(first, last, false, true);
      pA = g, pB = first - 1, nA = last + 1, nB = nStart - 1;
    } else {
      // With e 2 in the same gap, first is 13 and last is 11, so nothing is surely stateless.
      // Times 10..11 can only extend p, 13..14 can only extend n, and 12 may belong to either, so
      // it gets the hull.
      pA = g, pB = last, nA = first, nB = nStart - 1, mA = last + 1, mB = first - 1;
    }
    if (pd.ranged) {
      if (pA <= pB) restrictStates(pA, pB, pd.lo, pd.hi, false, false, true);
      // An unranged n admits any state, so neither its own part nor the shared middle can be
      // narrowed.
      if (!nd.ranged) return true;
      if (!stateless && mA <= mB)
        restrictStates(mA, mB, std::min(pd.lo, nd.lo), std::max(pd.hi, nd.hi), false, false, true);
    }
    if (nd.ranged && nA <= nB) restrictStates(nA, nB, nd.lo, nd.hi, false, false, true);
    return true;
  }
  // The direct transition does not fit here. When the triangle inequality fails, a detour through
  // other states may still be shorter, so the pair stays open if such a chain exists.
  if (roomForThird && !transition_->satisfiesTriangle() && segmentsFitBetween(p, n)) return false;
  if (!certain) {
    // Both cells must be one segment, so the range is cut to the gathered states over the whole
    // span and the span is then made constant.
    if (info.ranged) restrictStates(pStart, nLast, info.lo, info.hi, true, false, false);
    requireConstant(pStart, nLast, false, false, 0, INT64_MAX, false, false);
    if (info.ranged) {
      // The merged cell is looked up again, as p may no longer describe it. Narrower states can
      // mean longer transitions, so each outer end whose range changed is queued again: marker 0
      // for the start and marker 1 for the end, as drainTransitions expects.
      Cell* merged = cellAt(pStart);
      if (info.lo != pd.lo || info.hi != pd.hi) pushEvent(merged->start, 0);
      if (info.lo != nd.lo || info.hi != nd.hi) pushEvent(merged->getLast(), 1);
    }
    return true;
  }
  // A change is certain and there is no time for it, so no schedule remains.
  fail(22, pLast, nStart);
}

// Whether one or more segments can lie in the gap between p and n with every transition of the
// chain p, ..., n respected: the earliest end of a segment in each state, found like shortest
// paths (a transition starts the next segment at the first time at or after the distance whose
// cell admits its state, and the segment lasts one unit), then the last transition into n.
bool ZovsStateTimetableI::segmentsFitBetween(const Cell* p, const Cell* n) const {
  const std::int64_t states = transition_->getMaxState() + 1, nStart = n->start;
  // Clips a cell's range to the states the transition table knows. An empty result makes the loops
  // over it do nothing.
  auto stateRange = [states](const Cell* c, std::int64_t& lo, std::int64_t& hi) {
    lo = c->isRanged() ? std::max<std::int64_t>(c->stateMin, 0) : 0;
    hi = c->isRanged() ? std::min(c->stateMax, states - 1) : states - 1;
  };
  auto distance = [this](std::int64_t i, std::int64_t j) { return transition_->getRangeDistance(i, i, j, j); };
  // The first time at or after t, before n, whose cell admits state u; nStart when none.
  auto firstAdmitting = [&](std::int64_t t, std::int64_t u) {
    // A stateless cell or one with an unsuitable range is stepped over. Asked for time 13 inside a
    // stateless cell 12..15, the answer is 16 if the next cell admits u.
    if (t >= nStart) return nStart;
    for (const Cell* c = cellAt(t); c && c->start < nStart; c = nextCell(c)) {
      if (c->isNoState() || (c->isRanged() && (u < c->stateMin || u > c->stateMax))) continue;
      return std::max(t, c->start);
    }
    return nStart;
  };
  const auto k = static_cast<std::size_t>(states);
  // end holds the first time after the earliest one-unit segment in each state, and INT64_MAX
  // means not reached. The same exclusive form is used for p, hence getLast() + 1 below.
  std::vector<std::int64_t> end(k, INT64_MAX);
  std::vector<bool> settled(k, false);
  auto relax = [&](std::int64_t from, std::int64_t fromEnd) {
    for (std::size_t u = 0; u < k; ++u) {
      std::int64_t d = distance(from, static_cast<std::int64_t>(u));
      // The next segment needs at least one unit before n, so a transition that uses up all the
      // remaining time is useless.
      if (d >= nStart - fromEnd) continue;
      std::int64_t t = firstAdmitting(fromEnd + d, static_cast<std::int64_t>(u));
      if (t < nStart) end[u] = std::min(end[u], t + 1);
    }
  };
  std::int64_t pLo, pHi, nLo, nHi;
  stateRange(p, pLo, pHi);
  stateRange(n, nLo, nHi);
  for (std::int64_t s = pLo; s <= pHi; ++s) relax(s, p->getLast() + 1);
  for (;;) {
    std::size_t best = k;
    for (std::size_t s = 0; s < k; ++s)
      if (!settled[s] && end[s] != INT64_MAX && (best == k || end[s] < end[best])) best = s;
    if (best == k) return false;
    // A settled state is final: with distances of zero or more, a segment reached from it ends at
    // least one unit later, so no later step can improve an earlier end.
    settled[best] = true;
    const auto from = static_cast<std::int64_t>(best);
    for (std::int64_t v = nLo; v <= nHi; ++v)
      if (distance(from, v) <= nStart - end[best]) return true;
    relax(from, end[best]);
  }
}

// Closes the time just after p to states that p's segment cannot reach so soon. With p ending at
// 9, minOut 2 and leave 5, an aligned end makes 10..11 stateless and leaves 12..14 only p's own
// range. Without alignment p may go on, so 10..14 is only cut to the range.
void ZovsStateTimetableI::excludeAfterSegment(Cell* p) {
  Distances t{transition_};
  std::int64_t x = p->getLast() + 1;
  if (x >= ZovsTTEnd) return;
  const Desc pd = of(p);
  const std::int64_t pLast = p->getLast();
  const bool endAligned = p->isEndAligned();
  std::int64_t lv = t.leave(pd);
  if (lv == 0) return;
  std::int64_t mo = t.minOut(pd), d = pLast;
  if (endAligned && mo > 0) {
    std::int64_t y = std::min(pLast + mo, ZovsTTLast);
    if (y >= x) setNoState(x, y, false, true);
    if (y > ZovsTTLast - 1) return;
    d = y;
    // When leaving the range takes no longer than any other transition, every state is reachable
    // after the stateless part, and no further cut is valid.
    if (lv == mo) return;
  }
  if (!pd.ranged) return;
  // The distance is capped before the addition so that a very large value does not enter the sum.
  std::int64_t last = std::min(pLast + std::min(lv, ZovsTTEnd), ZovsTTLast);
  if (d + 1 <= last) restrictStates(d + 1, last, pd.lo, pd.hi, false, false, true);
}

// Mirror of excludeAfterSegment. For n starting at 20, minIn 2 and enter 5, an aligned start makes
// 18..19 stateless and 15..17 keep only n's range.
void ZovsStateTimetableI::excludeBeforeSegment(Cell* n) {
  Distances t{transition_};
  const std::int64_t nStart = n->start;
  if (nStart <= 0) return;
  const Desc nd = of(n);
  const bool startAligned = n->isStartAligned();
  std::int64_t en = t.enter(nd);
  if (en == 0) return;
  std::int64_t mi = t.minIn(nd), d = nStart;
  if (startAligned && mi > 0) {
    std::int64_t lo = std::max<std::int64_t>(nStart - mi, 0);
    if (lo <= nStart - 1) setNoState(lo, nStart - 1, false, true);
    // The stateless part already reaches time 0, so there is nothing earlier to restrict.
    if (nStart - mi < 1) return;
    d = lo;
    if (en == mi) return;
  }
  if (!nd.ranged) return;
  std::int64_t first = std::max<std::int64_t>(nStart - std::min(en, ZovsTTEnd), 0);
  if (first <= d - 1) restrictStates(first, d - 1, nd.lo, nd.hi, false, false, true);
}

// Works as excludeAfterSegment does for an end that is not fixed. Only times after the latest end
// and still too close to the earliest end are closed, since these hold wherever the interval ends.
// If its last time lies in 10..12, with minOut 3 and leave 6, an aligned end makes 13 stateless
// and 14..16 keep the demand's range.
void ZovsStateTimetableI::excludeAfterDemand(const ZovsDemandI* dm) {
  Distances t{transition_};
  ZovsStateDemandView v(dm, transition_);
  const ZovsIntervalVarI* x = v.interval;
  // Interval ends are exclusive, so subtracting 1 gives the last time covered.
  std::int64_t e0 = stateTransitionsIn(x->getEndMin() - 1), e1 = stateTransitionsIn(x->getEndMax() - 1);
  std::int64_t b = std::max<std::int64_t>(e1, 0);
  // An interval that may be empty holds no segment to leave.
  if (x->getLengthMin() < 1 || b > ZovsTTLast - 1 || e0 >= b) return;
  std::int64_t lv = t.leave(of(v));
  // If the end can move by the leaving distance or more, no time is too close for every placement.
  if (b - e0 >= lv) return;
  std::int64_t mo = t.minOut(of(v)), first = b + 1;
  if (v.endAligned && mo > 0) {
    std::int64_t y = std::min(e0 + mo, ZovsTTLast);
    if (y >= first) {
      setNoState(first, y, true, true);
      first = y + 1;
    }
  }
  std::int64_t last = std::min(e0 + lv, ZovsTTLast);
  if (v.ranged && first <= last) restrictStates(first, last, v.low, v.high, false, true, true);
}

// Mirror for the start: the closed times lie before the earliest start and within reach of the
// latest one. For starts 20..22, minIn 3 and enter 6, an aligned start makes 19 stateless and
// 16..18 keep the demand's range.
void ZovsStateTimetableI::excludeBeforeDemand(const ZovsDemandI* dm) {
  Distances t{transition_};
  ZovsStateDemandView v(dm, transition_);
  const ZovsIntervalVarI* x = v.interval;
  std::int64_t s0 = stateTransitionsIn(x->getStartMin()), s1 = stateTransitionsIn(x->getStartMax());
  if (x->getLengthMin() < 1 || s0 <= 0) return;
  std::int64_t s0c = std::min(s0, ZovsTTLast);
  std::int64_t en = t.enter(of(v));
  if (s0c >= s1 || s1 - s0c >= en) return;
  std::int64_t mi = t.minIn(of(v)), last = s0 - 1;
  std::int64_t lo = std::max<std::int64_t>(s1 - mi, 0);
  if (v.startAligned && mi > 0 && lo <= s0 - 1) {
    setNoState(lo, s0 - 1, true, true);
    last = std::min(last, lo - 1);
  }
  std::int64_t first = std::max<std::int64_t>(s1 - en, 0);
  if (v.ranged && first <= last) restrictStates(first, last, v.low, v.high, false, true, true);
}

// Uses the global maximum distance, not one for the cell's states, so it also works from a
// stateless cell. Null means that there are no transitions or no required cell close enough.
Cell* ZovsStateTimetableI::nextRequiredInReach(Cell* c) const {
  if (!transition_) return nullptr;
  std::int64_t reach = std::min(c->start + transition_->getMaxDistance() + 1, ZovsTTLast);
  for (Cell* n = nextCell(c); n && n->start <= reach; n = nextCell(n))
    if (n->isRequired()) return n;
  return nullptr;
}

Cell* ZovsStateTimetableI::previousRequiredInReach(Cell* c) const {
  if (!transition_) return nullptr;
  // A stateless cell is measured from its last time: for 10..14 and a maximum of 6 the limit is 7.
  std::int64_t limit = (c->isNoState() ? c->getLast() : c->start) - transition_->getMaxDistance() - 1;
  for (Cell* p = prevCell(c); p && p->getLast() >= limit; p = prevCell(p))
    if (p->isRequired()) return p;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Transition bounds of a constant demand's interval from the segments around it. They hold for an
// interval that covers some time (length minimum at least 1) when the distances satisfy the
// triangle inequality (no third segment can shorten a transition); otherwise the bound is
// answered unchanged.

namespace {

struct BoundView {
  // v must stay the first member, because the initialisers of the others read it and members are
  // initialised in declaration order.
  ZovsStateDemandView v;
  // L is the minimum length, s0 and s1 the earliest and latest start, and e0 and e1 the earliest
  // and latest last covered time, all in internal time.
  std::int64_t L, s0, s1, e0, e1;
  Desc d;
  BoundView(const ZovsDemandI* dm, const ZovsStateTransitionTimeI* t)
      : v(dm, t),
        L(v.interval->getLengthMin()),
        s0(stateTransitionsIn(v.interval->getStartMin())),
        s1(stateTransitionsIn(v.interval->getStartMax())),
        e0(stateTransitionsIn(v.interval->getEndMin() - 1)),
        e1(stateTransitionsIn(v.interval->getEndMax() - 1)),
        d(of(v)) {}
};

// An unranged cell is never inside, even when nothing is tracked yet.
bool inside(const Cell* c, const StateTrack& track) {
  return c->isRanged() && (!track.set || (track.lo <= c->stateMin && c->stateMax <= track.hi));
}

// The change tracking of the walks of the bounds: an unset tracked range takes the first range met.
void trackChange(const Cell* c, StateTrack& track, bool& certain) {
  if (certain) return;
  if (c->isNoState()) {
    certain = true;
  } else if (c->isRanged()) {
    track.lo = track.set ? std::max(track.lo, c->stateMin) : c->stateMin;
    track.hi = track.set ? std::min(track.hi, c->stateMax) : c->stateMax;
    track.set = true;
    if (track.lo > track.hi) certain = true;
  }
}

bool rangesMeet(const Cell* c, const StateTrack& track) {
  return !track.set || !c->isRanged() || (c->stateMin <= track.hi && track.lo <= c->stateMax);
}

}  // namespace

// Gives a lower bound on the start from the segment before it. The window a..b limits which times
// matter: the walk stops at a, and nothing is done when b is too far before s0 for the longest
// transition. The result may lie below s0, so it is a bound and not always an improvement.
std::int64_t ZovsStateTimetableI::startAfterPrevious(std::int64_t a, std::int64_t b, const ZovsDemandI* dm) {
  Distances t{transition_};
  BoundView w(dm, transition_);
  std::int64_t mi = t.maxIn(w.d);
  if (w.L < 1 || !transition_->satisfiesTriangle()) return w.s0;
  if (a >= w.s0 || w.e1 < w.s0 || mi == 0 || mi < w.s0 - b) return w.s0;
  const std::int64_t cap = ZovsTTEnd;
  StateTrack track(w.v);
  bool certain = false;
  std::int64_t o = w.s0;
  Cell* from = cellAt(std::min(w.s0, ZovsTTLast));
  if (w.s0 <= ZovsTTLast) {
    Cell* x = from;
    // The copy keeps the tracked range as it was before compatible gets it, for the inside test
    // below.
    StateTrack before = track;
    // The interval cannot cover this cell, so it starts after the cell's last time at the
    // earliest.
    if (!compatible(x, w.v, track, false, w.s0, w.e0, w.L)) return std::min(cap, x->getLast()) + 1;
    if (x->isRequired()) {
      o = x->start;
      certain = w.v.startAligned || x->isStartAligned();
      if (!w.v.ranged || inside(x, before)) return w.s0;
    }
    from = prevCell(x);
  }
  std::int64_t limit = std::max(a, w.s0 - mi);
  for (Cell* c = from; c && c->getLast() >= limit; c = prevCell(c)) {
    trackChange(c, track, certain);
    if (!c->isRequired()) continue;
    // The interval cannot share c's segment, so a full transition must lie between them: with c
    // ending at 9 and a distance of 4, times 10..13 are used and the start is at least 14.
    if (certain || c->isEndAligned() || c->durationMax < w.L)
      return std::min(c->getLast() + t.dist(of(c), w.d), cap) + 1;
    return std::min(o - 1, cap) + 1;
  }
  return std::min(w.s0, cap + 1);
}

// Tests the earliest end against the next segment. Every placement ends at e0 or later, so one
// that starts by e0 covers it. If such a placement cannot be followed by the next segment, the
// start moves later. It can also raise the interval's end minimum directly, so the interval may
// become absent during the call.
std::int64_t ZovsStateTimetableI::startFromEndSegment(std::int64_t a, std::int64_t b, const ZovsDemandI* dm) {
  Distances t{transition_};
  BoundView w(dm, transition_);
  std::int64_t mo = t.maxOut(w.d);
  if (w.L < 1 || !transition_->satisfiesTriangle()) return w.s0;
  if (w.e0 >= b || w.e0 < w.s0 || mo == 0 || mo < a - w.e0 || w.e0 < 0) return w.s0;
  std::int64_t cap = ZovsTTLast;
  StateTrack track(w.v);
  bool certain = false;
  std::int64_t o = w.e0;
  Cell* x = cellAt(w.e0);
  StateTrack before = track;
  if (!compatible(x, w.v, track, true, w.s1, w.e1, w.L)) return std::min(cap, x->getLast()) + 1;
  if (x->isRequired()) {
    o = x->getLast();
    if (w.v.endAligned && w.e0 < o) {
      ZovsIntervalVarI* interval = w.v.interval;
      // The interval must end with the segment it covers. The + 1 turns a last covered time back
      // into an exclusive end.
      interval->setEndMin(ZovsStateTimetableI::toExternal(o) + 1, 6, 23);
      if (interval->isAbsent()) return w.s0;
      cap = o;
    } else {
      certain = x->isEndAligned();
    }
    if (!w.v.ranged || inside(x, before)) return w.s0;
  }
  std::int64_t reach = std::min(w.e0 + mo, b);
  Cell* c = nextCell(x);
  for (; c && c->start <= reach; c = nextCell(c)) {
    trackChange(c, track, certain);
    if (c->isRequired()) break;
  }
  if (!c || c->start > reach) return w.s0;
  // The interval may still share c's segment, in which case no transition is needed and no bound
  // follows.
  if (!certain && !c->isStartAligned() && c->durationMax >= w.L) return w.s0;
  if (t.dist(w.d, of(c)) >= c->start - o) {
    // The interval cannot end before c's transition, but it may lie in c's own segment, so an
    // aligned c limits only where it starts or ends.
    if (rangesMeet(c, track)) {
      if (w.v.endAligned) {
        w.v.interval->setEndMin(ZovsStateTimetableI::toExternal(c->getLast()) + 1, 6, 23);
        if (w.v.interval->isAbsent()) return w.s0;
      }
      if (c->isStartAligned()) return std::min(cap, c->start);
      return w.s0;
    }
    // With incompatible states the interval has to follow c. If o is 10, c is 14..20 and the
    // distance to c is 4, the three free units are too few. With 3 units from c back to the
    // demand, the start is at least 24.
    std::int64_t y = c->getLast() + 1 + t.dist(of(c), w.d);
    return y > cap ? cap + 1 : y;
  }
  return w.s0;
}

// Mirror of startAfterPrevious for the latest last covered time. A result of -1 means that no time
// from 0 on is left for the end.
std::int64_t ZovsStateTimetableI::endBeforeNext(std::int64_t a, std::int64_t b, const ZovsDemandI* dm) {
  Distances t{transition_};
  BoundView w(dm, transition_);
  std::int64_t mo = t.maxOut(w.d);
  if (w.L < 1 || !transition_->satisfiesTriangle()) return w.e1;
  if (w.e1 >= b || w.e1 < w.s1 || mo == 0 || mo < a - w.e1 || w.e1 < 0) return w.e1;
  const std::int64_t cap = 0;
  StateTrack track(w.v);
  bool certain = false;
  std::int64_t o = w.e1;
  Cell* x = cellAt(w.e1);
  StateTrack before = track;
  if (!compatible(x, w.v, track, true, w.s1, w.e1, w.L)) return std::max(x->start, cap) - 1;
  if (x->isRequired()) {
    o = x->getLast();
    certain = w.v.endAligned || x->isEndAligned();
    if (!w.v.ranged || inside(x, before)) return std::max(cap - 1, w.e1);
  }
  std::int64_t reach = std::min(w.e1 + mo, b);
  for (Cell* c = nextCell(x); c && c->start <= reach; c = nextCell(c)) {
    trackChange(c, track, certain);
    if (!c->isRequired()) continue;
    // With c starting at 30 and a distance of 4, times 26..29 hold the transition and the interval
    // covers 25 at the latest.
    if (certain || c->isStartAligned() || c->durationMax < w.L) return std::max(cap, c->start - t.dist(w.d, of(c))) - 1;
    return std::max(cap, o + 1) - 1;
  }
  return w.e1;
}

// Mirror of startFromEndSegment: tests the latest start against the previous segment and may lower
// the interval's start maximum as a side effect, so absence is checked after each change.
std::int64_t ZovsStateTimetableI::endFromStartSegment(std::int64_t a, std::int64_t b, const ZovsDemandI* dm) {
  Distances t{transition_};
  BoundView w(dm, transition_);
  std::int64_t mi = t.maxIn(w.d);
  if (w.L < 1 || !transition_->satisfiesTriangle()) return w.e1;
  if (a >= w.s1 || w.e1 < w.s1 || mi == 0 || mi < w.s1 - b || w.s1 < 0) return w.e1;
  std::int64_t cap = 0;
  StateTrack track(w.v);
  bool certain = false;
  std::int64_t o = w.s1;
  Cell* from = cellAt(std::min(w.s1, ZovsTTLast));
  if (w.s1 < ZovsTTEnd) {
    Cell* x = from;
    StateTrack before = track;
    if (!compatible(x, w.v, track, false, w.s0, w.e0, w.L)) return std::max(x->start, cap) - 1;
    if (x->isRequired()) {
      if (w.v.startAligned && x->start < w.s1) {
        w.v.interval->setStartMax(ZovsStateTimetableI::toExternal(x->start), 5, 23);
        if (w.v.interval->isAbsent()) return w.e1;
        // The start has moved back to the cell's start, so the gap is measured from there, and cap
        // keeps the answer from falling below x->start - 1.
        o = cap = x->start;
      } else {
        certain = x->isStartAligned();
      }
      if (!w.v.ranged || inside(x, before)) return w.e1;
      o = x->start;
    }
    from = prevCell(x);
  }
  std::int64_t limit = std::max(a, w.s1 - mi);
  Cell* c = from;
  for (; c && c->getLast() >= limit; c = prevCell(c)) {
    trackChange(c, track, certain);
    if (c->isRequired()) break;
  }
  if (!c || c->getLast() < limit) return w.e1;
  if (!certain && !c->isEndAligned() && c->durationMax >= w.L) return w.e1;
  if (t.dist(of(c), w.d) >= o - c->getLast()) {
    if (rangesMeet(c, track)) {
      if (w.v.startAligned) {
        w.v.interval->setStartMax(ZovsStateTimetableI::toExternal(c->start), 5, 23);
        if (w.v.interval->isAbsent()) return w.e1;
      }
      if (c->isEndAligned()) return std::max(c->getLast(), cap - 1);
      return w.e1;
    }
    // The interval must lie before c as a whole. For c at 10..16, o 20 and a distance of 4 from c,
    // the gap 17..19 is too short. With 2 units from the demand to c, the last covered time is at
    // most 7.
    return std::max(c->start - t.dist(w.d, of(c)), cap) - 1;
  }
  return w.e1;
}
