/*
 * Turns the slack of timetable cells into bounds on a resource's demands. Scans walk the cells of
 * a window and return a time or a height; the rules choose those windows from a ZovsTTDemandView
 * and write the results to the interval and the demand. A blocked time moves the start, moves the
 * end, or cuts the height where the demand surely covers it. pushAway, pushInto and
 * propagateLevelRange work on a given window a .. b, while the pushChanged methods follow a change
 * of the demand itself and scan mostly what it newly exposes.
 */
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/cap_timetable.h"
#include "zovp/sched/scheduler.h"

namespace {
constexpr std::int64_t kSureCap = ZovsTTEnd + 1;  // the largest last sure time a push may give

// No cell whose slack is at least m can push the demand: its heights are read before its windows.
bool slackBoundSuffices(const ZovsDemandI* d, std::int64_t m) {
  // m is a lower bound of the slack. g is what a present demand already takes out of that slack,
  // so it can grow by m more: with heights 2..5, m = 3 suffices for a present demand, while an
  // optional one needs m = 5.
  if (d->isNull()) return true;
  std::int64_t hMin = d->getValueMin(), hMax = d->getValueMax();
  std::int64_t g = d->getInterval()->isPresent() ? hMin : 0;
  return m >= hMax || (m >= hMin && m >= hMax - g);
}
}  // namespace

// Snapshot in internal, inclusive times: the start lies in es .. ls and the last time in ee .. le,
// so ls .. ee is surely covered when ee >= ls. The rules raise ee here after a start push; the
// other fields keep their first values.
ZovsTTDemandView::ZovsTTDemandView(ZovsDemandI* demand)
    : d(demand), x(demand->getInterval()), pulse(demand->isPulse()) {
  ZovsDemandWindow w{};
  empty = !d->getWindow(w);
  es = w.first;
  ls = w.firstMax;
  ee = w.lastMin;
  le = w.last;
  lmin = pulse ? w.lengthMin : 0;
  hMin = d->getValueMin();
  hMax = d->getValueMax();
  g = x->isPresent() ? hMin : 0;
  const ZovsIntervalWindow& p = x->getPreviousWindow();
  bool atEnd = d->isStepAtEnd();
  // The max here and the min for pee keep the previous sure part pls .. pee within the current
  // one.
  pls = ZovsToInternal(atEnd ? std::max(p.endMax, x->getEndMax()) : std::max(p.startMax, x->getStartMax()));
  pee = pulse ? ZovsToInternal(std::min(p.endMin, x->getEndMin()) - 1) : ZovsTTLast;
  ZovsSchedVarRangeI* range = d->getHeightRange();
  // Without a recorded extension the minimum height counts as unchanged.
  pHMin = range && range->getExtension() ? std::min(range->getExtension()->previousMin, hMin) : hMin;
}

// ---------------------------------------------------------------------------------------------
// Scans

template <class Blocks>
std::int64_t ZovsTTRules::scanStartMin(std::int64_t lo, std::int64_t hi, std::int64_t cap, std::int64_t lmin,
                                       Blocks blocks) {
  // Walks backwards because the last blocking cell decides. Without a cap the result is the time
  // just after it. With one, lmin free units must follow too: with 15..17 blocked, hi = 16 and
  // lmin = 4, the candidate is 18, the walk resumes at 21 and, finding nothing down to 18, returns
  // 18. NoneBackward means nothing blocked.
  bool flexible = cap != NoneBackward;
  std::int64_t result = NoneBackward;
  std::int64_t x = hi;
  tt_->placeWalk(x);
  std::int64_t top = tt_->walk()->next->start;
  while (tt_->walk() && x >= lo) {
    ZovsTTCell* c = tt_->walk();
    ++visited_;
    if (!blocks(c)) {
      x = c->start - 1;
      tt_->setWalk(c->prev);
      continue;
    }
    if (!flexible) return x + 1;
    result = c->next->start;
    // No start up to cap is left. As pushStart sets cap to at most ls - 1, cap + 1 does not pass
    // the latest start.
    if (result - 1 >= cap) return cap + 1;
    x = std::min(result + lmin - 1, cap);
    tt_->placeWalk(x);
    // Cells before the old top are settled by the blocking cell just found, so the new stretch
    // stops there.
    lo = top;
    top = tt_->walk()->next->start;
  }
  return result;
}

template <class Blocks>
std::int64_t ZovsTTRules::scanEndMax(std::int64_t lo, std::int64_t hi, std::int64_t floor, std::int64_t lmin,
                                     Blocks blocks) {
  // Mirror of scanStartMin, returning an inclusive last time. With 15..17 blocked, lo = 16, lmin =
  // 4 and floor = 12, the candidate is 14; the walk resumes at 12 and checks up to 14. NoneForward
  // means nothing blocked.
  bool flexible = floor != NoneBackward;
  std::int64_t i = NoneForward;
  std::int64_t x = lo;
  tt_->placeWalk(x);
  std::int64_t before = tt_->walk()->start - 1;
  while (tt_->hasCursor() && x <= hi) {
    ZovsTTCell* c = tt_->walk();
    ++visited_;
    if (!blocks(c)) {
      tt_->setWalk(c->next);
      x = c->next->start;
      continue;
    }
    if (!flexible) return x - 1;
    i = c->start;
    // The rules pass ee + 1 as floor, so floor - 1 falls back to the earliest last time.
    if (floor >= i) return floor - 1;
    x = std::max(i - lmin, floor);
    tt_->placeWalk(x);
    hi = before;
    before = tt_->walk()->start - 1;
    i = i - 1;
  }
  return i;
}

std::int64_t ZovsTTRules::findStartMin(std::int64_t lo, std::int64_t hi, std::int64_t h, std::int64_t cap,
                                       std::int64_t lmin, Slack slack) {
  return scanStartMin(lo, hi, cap, lmin, [h, slack](const ZovsTTCell* c) { return slack(c) < h; });
}

std::int64_t ZovsTTRules::findEndMax(std::int64_t lo, std::int64_t hi, std::int64_t h, std::int64_t floor,
                                     std::int64_t lmin, Slack slack) {
  return scanEndMax(lo, hi, floor, lmin, [h, slack](const ZovsTTCell* c) { return slack(c) < h; });
}

std::int64_t ZovsTTRules::findRangeStartMin(std::int64_t lo, std::int64_t hi, std::int64_t hMin, std::int64_t hMax,
                                            std::int64_t cap, std::int64_t lmin) {
  // The same walk as findStartMin, but rangeBlocks_ judges a cell against both limits of the
  // demand's range.
  return scanStartMin(lo, hi, cap, lmin,
                      [this, hMin, hMax](const ZovsTTCell* c) { return rangeBlocks_(c, hMin, hMax); });
}

std::int64_t ZovsTTRules::findRangeEndMax(std::int64_t lo, std::int64_t hi, std::int64_t floor, std::int64_t lmin,
                                          std::int64_t hMin, std::int64_t hMax) {
  return scanEndMax(lo, hi, floor, lmin,
                    [this, hMin, hMax](const ZovsTTCell* c) { return rangeBlocks_(c, hMin, hMax); });
}

bool ZovsTTRules::rangeFits(std::int64_t lo, std::int64_t hi, std::int64_t hMin, std::int64_t hMax) {
  tt_->placeWalk(lo);
  for (; tt_->hasCursor() && tt_->walk()->start <= hi; tt_->setWalk(tt_->walk()->next)) {
    ++visited_;
    if (rangeBlocks_(tt_->walk(), hMin, hMax)) return false;
  }
  return true;
}

// The slack already has the demand's own g taken out, so the room is g plus slack: g = 2 and slack
// 1 allow a height of 3. The walk stops once v is below hMin, so such a result shows a misfit and
// need not be the true minimum.
std::int64_t ZovsTTRules::findHeightMax(std::int64_t lo, std::int64_t hi, std::int64_t g, std::int64_t hMin,
                                        std::int64_t start, Slack slack) {
  std::int64_t v = start;
  tt_->placeWalk(lo);
  for (; tt_->hasCursor() && tt_->walk()->start <= hi; tt_->setWalk(tt_->walk()->next)) {
    ++visited_;
    std::int64_t room = g + slack(tt_->walk());
    if (room < v) v = room;
    if (v < hMin) break;
  }
  return v;
}

// The slack counts this demand at its largest height h, so h - slack is what is missing without
// it: h = 5 and slack 2 leave 3 to supply. Returns lo or the start of a later cell; need is 0 when
// nothing is short.
std::int64_t ZovsTTRules::findFirstShort(std::int64_t lo, std::int64_t hi, std::int64_t h, Slack slack,
                                         std::int64_t& need) {
  tt_->placeWalk(lo);
  std::int64_t x = lo;
  while (tt_->hasCursor() && x <= hi) {
    ZovsTTCell* c = tt_->walk();
    ++visited_;
    need = h - slack(c);
    if (need > 0) return x;
    tt_->setWalk(c->next);
    x = c->next->start;
  }
  need = 0;
  return NoneForward;
}

// Mirror of findFirstShort: returns hi or the last time of an earlier cell.
std::int64_t ZovsTTRules::findLastShort(std::int64_t lo, std::int64_t hi, std::int64_t h, Slack slack,
                                        std::int64_t& need) {
  tt_->placeWalk(hi);
  std::int64_t x = hi;
  while (tt_->walk() && x >= lo) {
    ZovsTTCell* c = tt_->walk();
    ++visited_;
    need = h - slack(c);
    if (need > 0) return x;
    x = c->start - 1;
    tt_->setWalk(c->prev);
  }
  need = 0;
  return NoneBackward;
}

// Largest need over the window, but at least g. A value above h means negative slack, which the
// demand cannot make up even at its largest, so the walk stops.
std::int64_t ZovsTTRules::findNeed(std::int64_t lo, std::int64_t hi, std::int64_t g, std::int64_t h, Slack slack) {
  std::int64_t v = g;
  tt_->placeWalk(lo);
  for (; tt_->hasCursor() && tt_->walk()->start <= hi; tt_->setWalk(tt_->walk()->next)) {
    ++visited_;
    std::int64_t need = h - slack(tt_->walk());
    if (need > v) v = need;
    if (v > h) break;
  }
  return v;
}

// ---------------------------------------------------------------------------------------------
// Rules

void ZovsTTRules::requireCoverage(ZovsDemandI* d, std::int64_t need) {
  // A shortage that the other demands cannot fill makes this one mandatory at no less than the
  // missing height. Callers test for an absent interval afterwards.
  d->getInterval()->setPresence(true, 10, 23);
  if (!d->isNull() && d->getValueMin() < need) d->setValueMin(need, 13, 23);
}

// The start push of a contribution over lo .. hi: the start (or, for a step at the end, the end)
// goes past the last blocking cell; the last sure time follows. False when the interval left.
bool ZovsTTRules::pushStart(ZovsTTDemandView& v, std::int64_t lo, std::int64_t hi, bool flexible, Slack slack) {
  if (lo > hi) return true;
  // The start can go as far as ls, hence a cap one before it. Without a minimum length there is no
  // stretch to fit, and the plain scan is used.
  std::int64_t cap = flexible && v.lmin > 0 ? std::min(v.ls - 1, ZovsTTLast) : NoneBackward;
  std::int64_t s = findStartMin(lo, hi, v.hMin, cap, v.lmin, slack);
  // Also taken when no cell blocks, as the result is then NoneBackward.
  if (s <= v.es) return true;
  if (v.d->isStepAtEnd()) {
    v.x->setEndMin(ZovsTTStartTime(s), 6, 23);
  } else {
    v.x->setStartMin(ZovsTTStartTime(s), 4, 23);
  }
  if (v.x->isAbsent()) return false;
  // The interval now lasts at least to s + lmin - 1, so s = 18 with lmin = 4 gives 21. The
  // following steps read this ee, which may reveal a sure part.
  if (v.pulse) v.ee = std::max(v.ee, std::min(s + v.lmin - 1, kSureCap));
  return true;
}

// A blocked time up to ee and before ls forces a later start, since the interval cannot end before
// it; one after ee and from ls on forces an earlier end. For starts 3..9 and length 4 these are
// 3..6 and 9..12; 7 and 8 alone force neither.
void ZovsTTRules::pushAway(ZovsDemandI* d, std::int64_t a, std::int64_t b, std::int64_t m, Slack slack) {
  if (slackBoundSuffices(d, m)) return;
  ZovsTTDemandView v(d);
  ZovsIntervalVarI* x = v.x;
  if (v.empty || d->isNull() || m >= v.hMax || (m >= v.hMin && m >= v.hMax - v.g)) return;
  if (b < v.es || (v.pulse && v.le < a)) return;
  bool flexible = v.pulse && v.ee < v.ls;
  if (m < v.hMin) {
    std::int64_t lo = std::max(a, v.es), hi = std::min(b, v.ls - 1);
    if (v.pulse) hi = std::min(hi, v.ee);
    if (!pushStart(v, lo, hi, flexible, slack)) return;
    // Computed again because the start push may have raised ee up to ls.
    flexible = v.pulse && v.ee < v.ls;
  }
  // On the sure part the demand cannot move away, so its largest height is lowered instead.
  if (m < v.hMax - v.g && v.ee >= v.ls) {
    std::int64_t lo = std::max(a, v.ls), hi = v.pulse ? std::min(b, v.ee) : b;
    if (lo <= hi) {
      std::int64_t h = findHeightMax(lo, hi, v.g, v.hMin, v.hMax, slack);
      if (h < v.hMax && !d->isNull()) d->setValueMax(h, 14, 23);
      if (x->isAbsent()) return;
    }
  }
  if (v.pulse && m < v.hMin) {
    std::int64_t lo = std::max({a, v.ls, v.ee + 1}), hi = std::min(b, v.le);
    if (lo <= hi) {
      std::int64_t floor = flexible && v.lmin > 0 ? std::max<std::int64_t>(v.ee + 1, 0) : NoneBackward;
      std::int64_t e = findEndMax(lo, hi, v.hMin, floor, v.lmin, slack);
      if (e < v.le) x->setEndMax(ZovsTTEndTime(e), 7, 23);
    }
  }
}

// Counterpart of pushAway for a level that must be reached: where slack falls below hMax, the
// demand has to be present, high enough and cover the short time.
void ZovsTTRules::pushInto(ZovsDemandI* d, std::int64_t a, std::int64_t b, std::int64_t m, Slack slack) {
  if (slackBoundSuffices(d, m)) return;
  ZovsTTDemandView v(d);
  ZovsIntervalVarI* x = v.x;
  if (v.empty || d->isNull() || m >= v.hMax || (m >= v.hMin && m >= v.hMax - v.g)) return;
  if (b < v.es || (v.pulse && v.le < a)) return;
  std::int64_t need = 0;
  std::int64_t lo = std::max(a, v.es), hi = std::min(b, v.ls - 1);
  if (lo <= hi) {
    // The first short time gives the tightest limit: the demand must have started by then or, for
    // a step at the end, have ended.
    std::int64_t at = findFirstShort(lo, hi, v.hMax, slack, need);
    if (need > 0) {
      requireCoverage(d, need);
      if (x->isAbsent()) return;
      if (d->isStepAtEnd()) {
        x->setEndMax(ZovsTTStartTime(at), 7, 23);
      } else {
        x->setStartMax(ZovsTTStartTime(at), 5, 23);
      }
      if (x->isAbsent()) return;
    }
  }
  if (v.ee >= v.ls && m < v.hMax - v.g) {
    lo = std::max(a, v.ls);
    hi = v.pulse ? std::min(b, v.ee) : b;
    if (lo <= hi) {
      // g is what the demand surely gives already, so just a larger need changes anything.
      std::int64_t h = findNeed(lo, hi, v.g, v.hMax, slack);
      if (h > v.g) requireCoverage(d, h);
      if (x->isAbsent()) return;
    }
  }
  if (!v.pulse) return;
  lo = std::max(a, v.ee + 1);
  hi = std::min(b, v.le);
  if (lo > hi) return;
  // The last short time must still be covered, so the exclusive end goes one past it.
  std::int64_t at = findLastShort(lo, hi, v.hMax, slack, need);
  if (need <= 0) return;
  requireCoverage(d, need);
  if (!x->isAbsent()) x->setEndMin(ZovsTTEndTime(at), 6, 23);
}

void ZovsTTRules::propagateLevelRange(ZovsDemandI* d, std::int64_t a, std::int64_t b, std::int64_t lo,
                                      std::int64_t hi) {
  ZovsTTDemandView v(d);
  ZovsIntervalVarI* x = v.x;
  // A level strictly inside the demand's range cannot conflict with it; one that touches a limit
  // is still left to rangeBlocks_.
  if (v.empty || (v.hMin < lo && hi < v.hMax)) return;
  if (b < v.es || v.le < a) return;
  std::int64_t rlo = std::max(a, v.es), rhi = std::min({b, v.ee, v.ls - 1});
  if (rlo <= rhi) {
    std::int64_t cap = v.ee < v.ls && v.lmin > 0 ? std::min(v.ls - 1, ZovsTTLast) : NoneBackward;
    std::int64_t s = findRangeStartMin(rlo, rhi, v.hMin, v.hMax, cap, v.lmin);
    if (s > v.es) {
      x->setStartMin(ZovsTTStartTime(s), 4, 23);
      if (x->isAbsent()) return;
      v.ee = std::max(v.ee, std::min(s + v.lmin - 1, kSureCap));
    }
  }
  // An optional demand that would surely cover a misfit becomes absent. This step leaves a present
  // one alone.
  if (!x->isPresent() && v.ee >= v.ls) {
    rlo = std::max(a, v.ls);
    rhi = std::min(b, v.ee);
    if (rlo <= rhi && !rangeFits(rlo, rhi, v.hMin, v.hMax)) {
      x->setPresence(false, 10, 23);
      return;
    }
  }
  rlo = std::max({a, v.ls, v.ee + 1});
  rhi = std::min(b, v.le);
  if (rlo > rhi) return;
  std::int64_t floor = v.ee < v.ls && v.lmin > 0 ? std::max<std::int64_t>(v.ee + 1, 0) : NoneBackward;
  std::int64_t e = findRangeEndMax(rlo, rhi, floor, v.lmin, v.hMin, v.hMax);
  if (e < v.le) x->setEndMax(ZovsTTEndTime(e), 7, 23);
}

void ZovsTTRules::pushChangedContribution(ZovsTTDemandView& v, Slack slack) {
  ZovsDemandI* d = v.d;
  ZovsIntervalVarI* x = v.x;
  bool presentBefore = x->isPresent() && !(x->getStatus() & ZovsIntervalVarI::StatusEvent);
  // With an earlier sure part, times before it already belonged to the start scan and times after
  // it to the end scan. If the demand was also present and its minimum height has not risen,
  // nothing new needs scanning.
  if (presentBefore && v.hMin == v.pHMin && (!v.pulse || v.pee >= v.pls)) return;
  std::int64_t A = std::min(v.le, ZovsTTLast), B = std::max<std::int64_t>(v.es, 0);
  if (A < B) return;
  bool flexible = v.pulse && v.ee < v.ls && v.hMin > 0;
  bool rose = v.pHMin < v.hMin;
  bool changed = rose || (v.pulse && v.pee < v.pls);
  if (changed) {
    std::int64_t lo = B;
    // At an unchanged height, times up to pee already belonged to the start scan: pee = 6 and ee =
    // 8 leave 7..8 to read when ls is later.
    if (v.pulse && !rose) lo = std::max(B, std::min(v.pee + 1, v.pls));
    std::int64_t hi = std::min(v.ls - 1, A);
    if (v.pulse) hi = std::min(hi, v.ee);
    if (!pushStart(v, lo, hi, flexible, slack)) return;
  }
  if (v.g < v.hMax && v.ee >= v.ls) {
    std::int64_t h = v.hMax;
    // An earlier sure part is read at its new margins alone: growing from 10..14 to 8..16 reads
    // 8..9 and 15..16. A sure part that is new is read whole.
    if (!v.pulse || v.pee >= v.pls) {
      if (v.ls < v.pls) {
        std::int64_t lo = std::max(B, v.ls), hi = std::min(A, v.pls - 1);
        if (lo <= hi) h = findHeightMax(lo, hi, v.g, v.hMin, h, slack);
      }
      if (v.pulse && v.pee < v.ee) {
        std::int64_t lo = std::max(B, v.pee + 1), hi = std::min(A, v.ee);
        if (lo <= hi) h = findHeightMax(lo, hi, v.g, v.hMin, h, slack);
      }
    } else {
      std::int64_t lo = std::max(B, v.ls), hi = std::min(A, v.ee);
      if (lo <= hi) h = findHeightMax(lo, hi, v.g, v.hMin, h, slack);
    }
    if (h < v.hMax && !d->isNull()) d->setValueMax(h, 14, 23);
    // A demand made null contributes nothing left to push.
    if (x->isAbsent() || d->isNull()) return;
  }
  if (!changed || !v.pulse) return;
  std::int64_t lo = std::max({v.ls, v.ee + 1, B});
  // Times from pls on already belonged to the end scan, so they are read again just for a greater
  // height.
  std::int64_t hi = rose ? A : std::min(A, std::max(v.pls - 1, v.ee));
  if (hi < lo) return;
  std::int64_t floor = flexible && v.lmin > 0 ? std::max<std::int64_t>(v.ee + 1, 0) : NoneBackward;
  std::int64_t e = findEndMax(lo, hi, v.hMin, floor, v.lmin, slack);
  if (e < v.le) x->setEndMax(ZovsTTEndTime(e), 7, 23);
}

void ZovsTTRules::pushChangedRange(ZovsTTDemandView& v, bool capacityRules) {
  ZovsIntervalVarI* x = v.x;
  std::int64_t A = std::min(ZovsToInternal(x->getEndMax() - 1), ZovsTTLast), B = std::max<std::int64_t>(v.es, 0);
  if (A < B) return;
  bool previousSure = v.pee >= v.pls;
  bool optionalSure = !x->isPresent() && v.ls <= v.ee;
  if (capacityRules || !previousSure) {
    // Times up to pee are left out, as they already belonged to the start scan under the previous
    // windows.
    std::int64_t lo = std::max(B, v.pee + 1), hi = std::min({v.ls - 1, v.ee, A});
    if (lo <= hi) {
      std::int64_t cap = v.ee < v.ls && v.lmin > 0 ? std::min(v.ls - 1, ZovsTTLast) : NoneBackward;
      std::int64_t s = findRangeStartMin(lo, hi, v.hMin, v.hMax, cap, v.lmin);
      if (s > v.es) {
        x->setStartMin(ZovsTTStartTime(s), 4, 23);
        if (x->isAbsent()) return;
        v.ee = std::max(v.ee, std::min(s + v.lmin - 1, kSureCap));
      }
    }
  }
  if (optionalSure) {
    // An empty range counts as fitting, which lets the callers pass margins without checking them.
    auto fails = [&](std::int64_t lo, std::int64_t hi) { return lo <= hi && !rangeFits(lo, hi, v.hMin, v.hMax); };
    bool misfit;
    // capacityRules asks for the whole sure part even when one existed before; otherwise the two
    // new margins are enough.
    if (capacityRules || !previousSure) {
      misfit = fails(std::max(B, v.ls), std::min(v.ee, A));
    } else {
      misfit = (v.ls < v.pls && fails(std::max(B, v.ls), std::min(v.pls - 1, A))) ||
               (v.pee < v.ee && fails(std::max(B, v.pee + 1), std::min(v.ee, A)));
    }
    if (misfit) {
      x->setPresence(false, 10, 23);
      return;
    }
    if (!capacityRules && previousSure) return;
  }
  std::int64_t lo = std::max({v.ls, v.ee + 1, B});
  // Stops before the times that the previous latest start had already given to the end scan.
  std::int64_t hi = capacityRules ? std::min(A, v.pls - 1) : std::min(A, std::max(v.pee, v.pls - 1));
  if (lo > hi) return;
  std::int64_t floor = v.ee < v.ls && v.lmin > 0 ? std::max<std::int64_t>(v.ee + 1, 0) : NoneBackward;
  std::int64_t e = findRangeEndMax(lo, hi, floor, v.lmin, v.hMin, v.hMax);
  if (e < ZovsToInternal(x->getEndMax() - 1)) x->setEndMax(ZovsTTEndTime(e), 7, 23);
}
