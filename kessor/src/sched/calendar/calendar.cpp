// The calendar of an interval: the rate view of its intensity (a step function, or the working time
// outside breaks), and the propagation between start, end, length and size that it performs with
// the forbidden windows whenever the interval changes.
#include "zovp/sched/calendar.h"

#include <algorithm>
#include <limits>

#include "zovp/kernel/manager.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"

namespace {
// Translates between time and work for one interval and tightens its start, end, length and size
// accordingly. The constructor turns an intensity function or a list of breaks into steps with a
// rate and a running integral, on which binary searches answer how much work lies before a time
// and when a given amount is reached. propagate copies the interval's bounds into a window, moves
// the latest placement left and the earliest one right until the forbidden windows, lengths and
// work limits hold, then derives length and size bounds from the two. Improved bounds go back
// through the interval's setters, which may make it absent.
constexpr std::int64_t Big = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t calendarH = ZovsHorizon;
constexpr const char* Source = "src/zovscalendari";
constexpr const char* Constructor = "ZovsCalendarExtI::ZovsCalendarExtI";
// Interval changes made by a calendar carry this origin code.
constexpr std::int32_t calendarOrigin = 10;

// Saturates at plus or minus Big, so that a limit meaning "unbounded" stays huge when something is
// added to it.
std::int64_t addSat(std::int64_t a, std::int64_t b) {
  std::int64_t s;
  if (!__builtin_add_overflow(a, b, &s)) return s;
  return b > 0 ? Big : -Big;
}
std::int64_t mulSat(std::int64_t a, std::int64_t b) {
  std::int64_t s;
  if (!__builtin_mul_overflow(a, b, &s)) return s;
  return (a < 0) != (b < 0) ? -Big : Big;
}
// Expects a positive divisor. Division truncates toward zero, which already rounds a negative
// quotient up: 7 by 3 gives 3, and -7 by 3 gives -2.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b + (a % b != 0) : a / b; }

using Record = ZovsIntervalArrayI::Record;

// The last window starting at or before t (strictly before t when strict), -1 when none.
std::int64_t lastStarting(const ZovsIntervalArrayI* list, std::int64_t t, bool strict) {
  // The binary search needs the windows in ascending order of start. The strict form serves
  // interval ends: a window starting exactly where an interval ends does not touch it.
  const Record* r = list->getRecords();
  const Record* end = r + list->getCount();
  const Record* p = strict ? std::lower_bound(r, end, t, [](const Record& a, std::int64_t v) { return a.start < v; })
                           : std::upper_bound(r, end, t, [](std::int64_t v, const Record& a) { return v < a.start; });
  return (p - r) - 1;
}

// The first window ending after t, the count when none.
std::int64_t firstEndingAfter(const ZovsIntervalArrayI* list, std::int64_t t) {
  // Needs the window ends in ascending order as well.
  const Record* r = list->getRecords();
  const Record* end = r + list->getCount();
  return std::upper_bound(r, end, t, [](std::int64_t v, const Record& a) { return v < a.end; }) - r;
}

bool hasWindows(const ZovsIntervalArrayI* list) { return list && list->getCount() > 0; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Rates

std::int64_t ZovsCalendarRates::stepOf(std::int64_t t) const {
  // Times before the first point are assigned to step 0, so callers always get a valid step.
  std::int64_t i = std::upper_bound(x, x + n, t) - x - 1;
  return i < 0 ? 0 : i;
}

std::int64_t ZovsCalendarRates::integral(std::int64_t t) const {
  // Work done before t, with the unit starting at t excluded. With rate 2 from 0 and rate 1 from
  // 10, the integral at 13 is 20 + 3 = 23.
  std::int64_t i = stepOf(t);
  if (t < x[i]) return 0;
  return before(i) + (t - x[i]) * v[i];
}

std::int64_t ZovsCalendarRates::lastTime(std::int64_t i) const { return i + 1 < n ? x[i + 1] - 1 : calendarH; }

std::int64_t ZovsCalendarRates::timeAtIntegralFloor(std::int64_t w) const {
  // Gives the latest time whose integral does not exceed w. With rate 1 from 0, 0 from 5 and 1
  // from 8, w = 5 gives 8, the end of the pause.
  if (w < 0) return x[0] - 1;
  // The first step whose integral at its end exceeds w holds the answer.
  const std::int64_t i = std::upper_bound(c, c + n, w) - c;
  if (i == n) return calendarH + 1;
  // The chosen step raises the integral above w, so its rate is positive and the division is
  // defined.
  return x[i] + (w - before(i)) / v[i];
}

std::int64_t ZovsCalendarRates::timeAtIntegralCeil(std::int64_t w) const {
  // Gives the earliest time whose integral reaches w: in the example of the floor version, w = 5
  // gives 5, the start of the pause. An amount that is never reached gives Big, which callers have
  // to cap or compare.
  if (w <= 0) return x[0];
  // The first step whose integral at its end reaches w holds the answer.
  const std::int64_t i = std::lower_bound(c, c + n, w) - c;
  if (i == n) return Big;
  return x[i] + ceilDiv(w - before(i), v[i]);
}

// ---------------------------------------------------------------------------------------------
// Construction

ZovsCalendarExtI::ZovsCalendarExtI(ZovsIntervalVarI* interval, ZovsStepFunctionI* intensity,
                                   const ZovsIntervalArrayI* breaks, std::int64_t granularity)
    : scheduler_(interval->getScheduler()),
      stamp_(interval->getManager()->getStamp()),
      intensity_(intensity),
      g_(granularity),
      breaks_(breaks),
      interval_(interval),
      manager_(interval->getManager()) {
  if (intensity_) {
    if (g_ < 1) throw KivExtractionException("The granularity must be strictly positive", Source, Constructor, 156);
    // The total integral, exactly.
    const std::int64_t n = intensity_->getCount();
    // The sum is kept in 128 bits and the loop stops once it passes the limit, so the check itself
    // does not wrap around.
    __int128 total = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t v = intensity_->getValue(i);
      if (v <= 0) continue;
      const std::int64_t last = i + 1 < n ? intensity_->getPoint(i + 1) - 1 : calendarH;
      total += static_cast<__int128>(v) * (last - intensity_->getPoint(i) + 1);
      if (total + g_ - 1 > Big) break;
    }
    // computeIntegral comes last and runs only when the total is known to fit. Negative rates are
    // refused because the searches need an integral that never decreases.
    if (total + g_ - 1 > Big || intensity_->getSmallest() < 0 || !intensity_->computeIntegral())
      throw KivExtractionException("The intensity integral overflows", Source, Constructor, 163);
    rates_ = {intensity_->getPoints(), intensity_->getValues(), intensity_->getIntegral(), n};
  } else if (breaks_) {
    // Rate 1 outside the breaks, 0 inside them; the size is the working time.
    g_ = 1;
    const std::int64_t m = breaks_->getCount();
    // One opening step plus at most two per break gives the size 2m + 1.
    auto* xs = static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t) * (2 * m + 1)));
    auto* vs = static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t) * (2 * m + 1)));
    auto* cs = static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t) * (2 * m + 1)));
    std::int64_t n = 0;
    auto push = [&](std::int64_t at, std::int64_t rate) {
      // A second push at the same time replaces the rate. For breaks 5..8 and 8..10, the rate 1
      // pushed at 8 is overwritten by 0, so no working time appears between them.
      if (n > 0 && xs[n - 1] == at) {
        vs[n - 1] = rate;
        return;
      }
      if (n > 0 && vs[n - 1] == rate) return;
      xs[n] = at;
      vs[n] = rate;
      ++n;
    };
    push(-calendarH, 1);
    for (std::int64_t k = 0; k < m; ++k) {
      push(std::max(breaks_->getRecord(k).start, -calendarH), 0);
      // A break that reaches past the horizon has no step after it; the rate stays 0 to the end.
      if (breaks_->getRecord(k).end <= calendarH) push(breaks_->getRecord(k).end, 1);
    }
    std::int64_t total = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t last = i + 1 < n ? xs[i + 1] - 1 : calendarH;
      // The final step includes the horizon itself as a unit, hence the + 1.
      total += vs[i] * (last - xs[i] + 1);
      cs[i] = total;
    }
    rates_ = {xs, vs, cs, n};
    if (m > 0) projection_.functionA = breaks_;
  }
}

void ZovsCalendarExtI::setForbidStart(const ZovsIntervalArrayI* windows) { setWindows(forbidStart_, windows); }
void ZovsCalendarExtI::setForbidEnd(const ZovsIntervalArrayI* windows) { setWindows(forbidEnd_, windows); }
void ZovsCalendarExtI::setForbidExtent(const ZovsIntervalArrayI* windows) { setWindows(forbidExtent_, windows); }

// The field is one of the three window lists; its old value returns on backtracking.
void ZovsCalendarExtI::setWindows(const ZovsIntervalArrayI*& field, const ZovsIntervalArrayI* windows) {
  manager_->setReversible(field, windows);
  // Once the scheduler runs, the new windows act at once.
  if (scheduler_->isInitialized() && !interval_->isAbsent()) propagate(interval_, true);
}

// ---------------------------------------------------------------------------------------------
// Latest placement

bool ZovsCalendarExtI::tightenLatest(Window& w) const {
  // Finds the latest start and end that fit together. Every correction moves one or both of them
  // left and the rules are then tested again from the top, since a move can break a rule checked
  // earlier. It ends when all hold, or returns false once a bound falls below its minimum.
  const ZovsCalendarRates& r = rates_;
  for (;;) {
    // Too long a placement gives up its end, too short a one moves its start back: with start 10,
    // end 30 and maximum length 15, the end becomes 25.
    if (w.lMax < w.e1 - w.s1) {
      w.e1 = w.s1 + w.lMax;
      if (w.e1 < w.e0) return false;
    } else if (w.e1 - w.s1 < w.lMin) {
      w.s1 = w.e1 - w.lMin;
      if (w.s1 < w.s0) return false;
    }
    if (hasWindows(forbidStart_)) {
      const std::int64_t k = lastStarting(forbidStart_, w.s1, false);
      // Windows are half-open for starts: with 10..15 forbidden, a start at 12 moves to 9, while
      // 15 is allowed.
      if (k >= 0 && w.s1 < forbidStart_->getRecord(k).end) {
        w.s1 = forbidStart_->getRecord(k).start - 1;
        if (w.s1 < w.s0) return false;
        continue;
      }
    }
    if (hasWindows(forbidEnd_)) {
      const std::int64_t k = lastStarting(forbidEnd_, w.e1, true);
      // For ends the window excludes its start and includes its end: with 10..15 forbidden, an end
      // at 15 moves to 10, which is allowed.
      if (k >= 0 && w.e1 <= forbidEnd_->getRecord(k).end) {
        w.e1 = forbidEnd_->getRecord(k).start;
        if (w.e1 < w.e0) return false;
        continue;
      }
    }
    if (hasWindows(forbidExtent_)) {
      const std::int64_t k = lastStarting(forbidExtent_, w.e1, true);
      // The placement overlaps the window, so its end retreats to the window's start; the length
      // rule then pulls the start along on the next pass.
      if (k >= 0 && w.s1 < forbidExtent_->getRecord(k).end) {
        w.e1 = forbidExtent_->getRecord(k).start;
        if (w.e1 < w.e0) return false;
        continue;
      }
    }
    if (!hasRates()) return true;
    const std::int64_t fs = r.integral(w.s1);
    const std::int64_t fe = r.integral(w.e1);
    const std::int64_t I = fe - fs;
    const bool over = I > w.iMax;
    // A minimum below 1 asks for no work, so only a positive one can be missed.
    const bool under = w.iMin >= 1 && I < w.iMin;
    if (!over && !under) return true;
    // While the length may still shrink, the end moves back to the latest time that keeps the work
    // within iMax.
    if (over && w.lMin < w.e1 - w.s1) {
      w.e1 = r.timeAtIntegralFloor(addSat(fs, w.iMax));
      if (w.e1 < w.e0) return false;
      continue;
    }
    if (under && w.e1 - w.s1 < w.lMax) {
      // A negative target means that even all the work before the end is less than iMin.
      const std::int64_t target = fe - w.iMin;
      if (target < 0) return false;
      w.s1 = r.timeAtIntegralFloor(target);
      if (w.s1 < w.s0) return false;
      continue;
    }
    // The length is at its bound: shift the placement left. While the last unit of the placement
    // and the unit before its start stay in their steps, each unit of shift changes the integral
    // by the difference of their rates.
    const std::int64_t ie = r.stepOf(w.e1 - 1);
    const std::int64_t is = r.stepOf(w.s1 - 1);
    // The shift is limited to the units left in both steps, but is at least 1 so that the loop
    // advances when the start is at or before the first point.
    std::int64_t t = std::max<std::int64_t>(1, std::min(w.e1 - r.x[ie], w.s1 - r.x[is]));
    const std::int64_t ve = r.v[ie];
    const std::int64_t vs = r.v[is];
    // Each unit of shift loses ve and gains vs. An excess of 8 with rates 3 and 1 needs a shift of
    // 4.
    if (over && ve > vs) t = std::min(t, ceilDiv(I - w.iMax, ve - vs));
    if (under && vs > ve) t = std::min(t, ceilDiv(w.iMin - I, vs - ve));
    w.s1 -= t;
    w.e1 -= t;
    if (w.s1 < w.s0 || w.e1 < w.e0) return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Earliest placement

void ZovsCalendarExtI::tightenEarliest(Window& w) const {
  // Mirrors tightenLatest: start and end only move right. It returns nothing; crossed bounds are
  // simply left in the window.
  const ZovsCalendarRates& r = rates_;
  // Past the latest placement nothing is left; the write-back makes it fail.
  auto crossed = [&w]() { return w.s0 > w.s1 || w.e0 > w.e1; };
  for (;;) {
    if (crossed()) return;
    if (w.lMax < w.e0 - w.s0) {
      // Here an excess of length is removed by moving the start right, and a lack of it by moving
      // the end right.
      w.s0 = w.e0 - w.lMax;
    } else if (w.e0 - w.s0 < w.lMin) {
      w.e0 = w.s0 + w.lMin;
    }
    if (hasWindows(forbidStart_)) {
      const std::int64_t k = lastStarting(forbidStart_, w.s0, false);
      if (k >= 0 && w.s0 < forbidStart_->getRecord(k).end) {
        w.s0 = forbidStart_->getRecord(k).end;
        continue;
      }
    }
    if (hasWindows(forbidEnd_)) {
      const std::int64_t k = lastStarting(forbidEnd_, w.e0, true);
      if (k >= 0 && w.e0 <= forbidEnd_->getRecord(k).end) {
        // The window's end is itself a forbidden interval end, so the first allowed one is a unit
        // later: with 10..15, an end at 15 becomes 16.
        w.e0 = forbidEnd_->getRecord(k).end + 1;
        continue;
      }
    }
    if (hasWindows(forbidExtent_)) {
      const std::int64_t k = firstEndingAfter(forbidExtent_, w.s0);
      // The first window ending after the start is the only one to test: if it begins at or after
      // the end, the later ones do too.
      if (k < forbidExtent_->getCount() && forbidExtent_->getRecord(k).start < w.e0) {
        w.s0 = forbidExtent_->getRecord(k).end;
        continue;
      }
    }
    if (!hasRates() || crossed()) return;
    const std::int64_t fs = r.integral(w.s0);
    const std::int64_t fe = r.integral(w.e0);
    const std::int64_t I = fe - fs;
    const bool over = I > w.iMax;
    const bool under = w.iMin >= 1 && I < w.iMin;
    if (!over && !under) return;
    if (over && w.lMin < w.e0 - w.s0) {
      // An unreachable amount comes back as Big; the cap just past the horizon keeps the following
      // additions and differences small.
      w.s0 = std::min(r.timeAtIntegralCeil(fe - w.iMax), calendarH + 1);
      continue;
    }
    if (under && w.e0 - w.s0 < w.lMax) {
      w.e0 = std::min(r.timeAtIntegralCeil(addSat(fs, w.iMin)), calendarH + 1);
      continue;
    }
    // Shift right: the first unit of the placement leaves, the unit at its end joins.
    const std::int64_t is = r.stepOf(w.s0);
    const std::int64_t ie = r.stepOf(w.e0);
    // Counts the units left in the steps at the start and at the end, so that the rate difference
    // used below stays constant over the shift.
    std::int64_t t = std::max<std::int64_t>(1, std::min(r.lastTime(is) - w.s0 + 1, r.lastTime(ie) - w.e0 + 1));
    const std::int64_t vs = r.v[is];
    const std::int64_t ve = r.v[ie];
    if (over && vs > ve) t = std::min(t, ceilDiv(I - w.iMax, vs - ve));
    if (under && ve > vs) t = std::min(t, ceilDiv(w.iMin - I, ve - vs));
    w.s0 = std::min(w.s0 + t, calendarH + 1);
    w.e0 = std::min(w.e0 + t, calendarH + 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Length and size

void ZovsCalendarExtI::boundLengthAndSize(Window& w) const {
  // The widest and narrowest spans of the window: starts 10..12 and ends 20..25 allow lengths
  // 8..15.
  w.lMax = std::min(w.lMax, w.e1 - w.s0);
  w.lMin = std::max(w.lMin, w.e0 - w.s1);
  if (hasWindows(forbidExtent_)) {
    const std::int64_t first = firstEndingAfter(forbidExtent_, w.s0);
    const std::int64_t last = lastStarting(forbidExtent_, w.e1, true);
    if (first <= last) {
      const Record& a = forbidExtent_->getRecord(first);
      const Record& b = forbidExtent_->getRecord(last);
      // The interval must avoid the windows, so it lies before the first, after the last or
      // between them. From 0 to 30 with one window 12..15 the terms are 12, 15 and 0, giving a
      // maximum length of 15.
      w.lMax = std::min(w.lMax, std::max({a.start - w.s0, w.e1 - b.end, (b.end - a.end) - (b.sum - a.sum)}));
    }
  }
  if (!hasRates()) return;
  const ZovsCalendarRates& r = rates_;
  // When the earliest end lies after the latest start, every placement covers the stretch between
  // them. Its length and work are fixed shares, and only the rest is estimated with extreme rates.
  const std::int64_t c = w.e0 - w.s1;
  const std::int64_t compI = c > 0 ? r.integral(w.e0) - r.integral(w.s1) : 0;
  const std::int64_t compL = c > 0 ? c : 0;
  // The extreme rates over the steps that the interval may cover.
  std::int64_t vMin = Big, vMax = 0;
  const std::int64_t from = r.stepOf(w.s0);
  const std::int64_t to = w.e1 > w.s0 ? r.stepOf(w.e1 - 1) : from;
  for (std::int64_t i = from; i <= to; ++i) {
    vMin = std::min(vMin, r.v[i]);
    vMax = std::max(vMax, r.v[i]);
  }
  const std::int64_t fullI = r.integral(w.e1) - r.integral(w.s0);
  std::int64_t upper = vMax == 0 ? compI : fullI;
  // The fixed work plus the highest rate over the remaining length: with 3 units of work in a
  // fixed stretch of 4, a maximum length of 10 and rate 2, at most 2 * 6 + 3 = 15.
  if (vMax > 0) upper = std::min(upper, addSat(mulSat(vMax, w.lMax - compL), compI));
  if (upper < w.iMax) {
    w.iMax = upper;
    // The negative case is separate because division would round -1 / 100 to 0 and hide that no
    // size is possible.
    w.sMax = std::min(w.sMax, w.iMax < 0 ? -1 : w.iMax / g_);
  }
  const std::int64_t lower = addSat(mulSat(w.lMin - compL, vMin), compI);
  if (lower > w.iMin) {
    w.iMin = lower;
    w.sMin = std::max(w.sMin, w.iMin / g_);
  }
  // The work still needed outside the fixed stretch takes at least this long at the highest rate.
  if (vMax > 0) w.lMin = std::max(w.lMin, ceilDiv(w.iMin - compI, vMax) + compL);
  // The work outside the compulsory part is at least the lowest rate per unit.
  if (vMin > 0 && w.iMax >= compI) w.lMax = std::min(w.lMax, (w.iMax - compI) / vMin + compL);
  if (breakMode()) {
    // Working time: the break time of the compulsory part and of the whole possible stretch.
    const std::int64_t compB = compL - compI;
    const std::int64_t allB = (w.e1 - w.s0) - fullI;
    w.sMax = std::min({w.sMax, w.lMax - compB, fullI});
    // At most allB - compB units outside the fixed stretch are breaks; the others are work. With a
    // fixed stretch of 4 holding 3 of work, 5 break units in all and a minimum length of 12, 8
    // units lie outside, at most 4 are breaks, and the size is at least 7.
    w.sMin = std::max(w.sMin, compI + std::max<std::int64_t>(0, w.lMin - allB - compL + compB));
    w.lMin = std::max(w.lMin, w.sMin + compB);
    w.lMax = std::min(w.lMax, addSat(w.sMax, allB));
    // With breaks the granularity is 1, so the work limits equal the size limits.
    w.iMin = w.sMin;
    w.iMax = w.sMax;
  }
}

// Replaces the estimates of boundLengthAndSize by exact extremes over candidate starts. It visits
// each step in the stretch, and propagate calls it only in full mode with breaks.
void ZovsCalendarExtI::sweepBreaks(Window& w) const {
  const ZovsCalendarRates& r = rates_;
  if (w.s0 >= w.e1) return;
  const std::int64_t from = r.stepOf(w.s0);
  const std::int64_t to = r.stepOf(w.e1 - 1);
  if (w.lMin != w.lMax) {
    // The span of a stretch starting at x that holds a given working time changes slope only where
    // x or the stretch's end meets a break boundary: the extremes are at those points (and their
    // neighbours, times being integers).
    auto sweep = [&](std::int64_t work, bool shortest) {
      std::int64_t best = shortest ? Big : -Big;
      auto at = [&](std::int64_t x) {
        if (x < w.s0 || x > w.e1) return;
        const std::int64_t target = addSat(r.integral(x), work);
        if (shortest) {
          // The shortest stretch ends as soon as the work is done; the longest one below runs on
          // through a following break, up to the latest end.
          const std::int64_t y = r.timeAtIntegralCeil(target);
          if (y <= w.e1) best = std::min(best, y - x);
        } else {
          best = std::max(best, std::min(w.e1, r.timeAtIntegralFloor(target)) - x);
        }
      };
      auto around = [&](std::int64_t x) {
        at(x - 1);
        at(x);
        at(x + 1);
      };
      around(w.s0);
      const std::int64_t fe1 = r.integral(w.e1);
      // These starts place the end of the stretch exactly at the latest end.
      around(r.timeAtIntegralCeil(fe1 - work));
      around(r.timeAtIntegralFloor(fe1 - work));
      for (std::int64_t i = from + 1; i <= to + 1 && i < r.n; ++i) {
        around(r.x[i]);
        // Going back by the work from a boundary gives the starts whose stretch ends there.
        const std::int64_t before = r.before(i) - work;
        if (before >= 0) {
          around(r.timeAtIntegralCeil(before));
          around(r.timeAtIntegralFloor(before));
        }
      }
      return best;
    };
    if (w.sMin > 0) {
      const std::int64_t best = sweep(w.sMin, true);
      // Big means that no tested start can hold the work, and the minimum length then stays as it
      // is.
      if (best != Big) w.lMin = std::max(w.lMin, best);
    }
    w.lMax = std::min(w.lMax, std::max<std::int64_t>(0, sweep(w.sMax, false)));
  }
  if (w.sMin != w.sMax) {
    // The work of a placement of length L as a function of its start changes slope only where the
    // start or the end meets a break boundary.
    auto extreme = [&](std::int64_t L, bool smallest) {
      std::int64_t best = smallest ? Big : -Big;
      const std::int64_t last = w.e1 - L;
      auto at = [&](std::int64_t x) {
        if (x < w.s0 || x > last) return;
        const std::int64_t work = r.integral(x + L) - r.integral(x);
        best = smallest ? std::min(best, work) : std::max(best, work);
      };
      at(w.s0);
      at(last);
      for (std::int64_t i = from + 1; i <= to; ++i) {
        at(r.x[i]);
        at(r.x[i] - L);
      }
      return best;
    };
    // The length must fit between the earliest start and the latest end. Then the start at s0 is
    // accepted, so the result is a real amount of work and not the initial extreme.
    if (w.lMin > 0 && w.e1 - w.lMin >= w.s0) w.sMin = std::max(w.sMin, extreme(w.lMin, true));
    if (w.e1 - w.lMax >= w.s0) w.sMax = std::min(w.sMax, extreme(w.lMax, false));
  }
}

// ---------------------------------------------------------------------------------------------
// Propagation

void ZovsCalendarExtI::propagate(ZovsIntervalVarI* interval, bool full) {
  // An absent interval has no bounds to tighten.
  if (interval->isAbsent()) return;
  ZovsIntervalWindow current;
  interval->loadWindow(current);
  Window w{current.startMin,
           current.startMax,
           current.endMin,
           current.endMax,
           current.lengthMin,
           current.lengthMax,
           0,
           calendarH,
           0,
           Big};
  // Without a size range the size is free between 0 and the horizon, so the work limits hardly
  // restrict the placement.
  if (sizeRange_) {
    w.sMin = sizeRange_->getMin();
    w.sMax = sizeRange_->getMax();
  }
  w.iMin = mulSat(g_ > 0 ? g_ : 1, w.sMin);
  // A size s covers work from s * g_ up to just below the next multiple: with granularity 100,
  // sizes 3..5 allow work 300..599.
  w.iMax = addSat(mulSat(g_ > 0 ? g_ : 1, addSat(w.sMax, 1)), -1);
  if (!tightenLatest(w)) {
    // No placement fits, so the interval can only be absent.
    interval->setPresence(false, 1, calendarOrigin);
    return;
  }
  // Must follow tightenLatest, whose results are the limits against which the earliest placement
  // is tested.
  tightenEarliest(w);
  boundLengthAndSize(w);
  if (full && breakMode()) sweepBreaks(w);
  // Every improved bound goes back through the interval's setters.
  struct Write {
    bool improved;
    void (ZovsIntervalVarI::*set)(std::int64_t, std::int32_t, std::int32_t);
    std::int64_t value;
    std::int32_t code;
  };
  // Improvement is judged against the bounds loaded at the start, so only what this run has
  // tightened is written.
  const Write writes[] = {
      {w.s0 > current.startMin, &ZovsIntervalVarI::setStartMin, w.s0, 4},
      {w.s1 < current.startMax, &ZovsIntervalVarI::setStartMax, w.s1, 5},
      {w.e0 > current.endMin, &ZovsIntervalVarI::setEndMin, w.e0, 6},
      {w.e1 < current.endMax, &ZovsIntervalVarI::setEndMax, w.e1, 7},
      {w.lMin > current.lengthMin, &ZovsIntervalVarI::setLengthMin, w.lMin, 8},
      {w.lMax < current.lengthMax, &ZovsIntervalVarI::setLengthMax, w.lMax, 9},
  };
  for (const Write& x : writes) {
    // Any setter can make the interval absent, after which the remaining writes are dropped.
    if (interval->isAbsent()) return;
    if (x.improved) (interval->*x.set)(x.value, x.code, calendarOrigin);
  }
  if (!sizeRange_ || interval->isAbsent()) return;
  // The size is compared with its current range, because the writes above may already have
  // narrowed it.
  if (w.sMin > sizeRange_->getMin()) interval->setSizeMin(w.sMin, 11, calendarOrigin);
  if (!interval->isAbsent() && w.sMax < sizeRange_->getMax()) interval->setSizeMax(w.sMax, 12, calendarOrigin);
}
