// The choosers of set-times search: which interval is decided next, on which side and at which
// targets, and how far the next window reaches.
#include <algorithm>
#include <cmath>

#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/settimes.h"

namespace {

using settimesChoosersRecord = ZovsSetTimesTIExtensionI;
constexpr std::int64_t settimesChoosersInfinity = INT64_MAX;

// Converting a double outside the integer range is undefined, so the limits are tested first.
// 9.2e18 lies a little below 2^63, about 9.22e18, which leaves room for rounding.
std::int64_t settimesChoosersClampToInt(double v) {
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return -INT64_MAX;
  return static_cast<std::int64_t>(v);
}

// One candidate of the quick scope: its side and the fields the choosers compare.
struct settimesChoosersCandidate {
  ZovsIntervalVarI* x;
  const settimesChoosersRecord* r;
  bool isStart;
};

// Calls f for every candidate of the quick scope, in scope order.
template <class F>
void forCandidates(ZovsSetTimesDataI* data, F f) {
  ZovsSetTimesScopeI* quick = data->getQuickScope();
  for (std::int64_t i = 0; i < quick->size(); ++i) {
    ZovsIntervalVarI* x = quick->at(i);
    const settimesChoosersRecord& r = data->record(x);
    // The flags come from the last refresh of the scope, which sets one status for each interval
    // it keeps. A postponed interval has neither of these two and is passed over.
    if (r.flags & settimesChoosersRecord::SelectableStart)
      f(settimesChoosersCandidate{x, &r, true});
    else if (r.flags & settimesChoosersRecord::SelectableEnd)
      f(settimesChoosersCandidate{x, &r, false});
  }
}

std::int64_t sideMin(const settimesChoosersCandidate& c) { return c.isStart ? c.x->getStartMin() : c.x->getEndMin(); }
std::int64_t sideMax(const settimesChoosersCandidate& c) { return c.isStart ? c.x->getStartMax() : c.x->getEndMax(); }

// The least key by the comparison less (lexicographic keys); a complete tie goes to the later
// candidate when later is set, else to the earlier.
template <class Key>
bool pickBest(ZovsSetTimesDataI* data, Key key, bool later, settimesChoosersCandidate& best) {
  // Returns false, with best untouched, when the scope holds no candidate.
  bool any = false;
  decltype(key(std::declval<settimesChoosersCandidate>())) bestKey{};
  forCandidates(data, [&](const settimesChoosersCandidate& c) {
    auto k = key(c);
    if (!any || k < bestKey || (later && !(bestKey < k))) {
      best = c;
      bestKey = k;
      any = true;
    }
  });
  return any;
}

void setResult(ZovsSetTimesChoice& out, const settimesChoosersCandidate& c, std::int64_t value, std::int64_t value2) {
  out.interval = c.x;
  out.isStart = c.isStart;
  out.value = value;
  out.value2 = value2;
}

// Key 2 x start minimum + 1 for a start, 2 x end minimum for an end: at equal times ends first.
std::int64_t timeKey(const settimesChoosersCandidate& c) {
  // A start at 5 gives 11, an end at 5 gives 10 and an end at 6 gives 12. Times are doubled here,
  // so they must stay within half the integer range.
  return c.isStart ? 2 * c.x->getStartMin() + 1 : 2 * c.x->getEndMin();
}

// Compares by time, then by the oracle's lower estimate if asked for, then by the latest end, then
// by the tie key.
void chooseEarliest(ZovsSetTimesDataI* data, ZovsSetTimesChoice& out, bool oracleTies) {
  settimesChoosersCandidate best{};
  auto key = [oracleTies](const settimesChoosersCandidate& c) {
    std::int64_t lower = oracleTies ? (c.isStart ? c.r->startEstimateMin : c.r->endEstimateMin) : 0;
    return std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>(timeKey(c), lower, c.x->getEndMax(),
                                                                              c.r->tieKey);
  };
  if (!pickBest(data, key, true, best)) {
    out.interval = nullptr;
    // 2^62 - 1 is INT64_MAX halved, as a key is halved below. The null interval is what makes
    // next() open another window or finish.
    out.value = out.value2 = (std::int64_t{1} << 62) - 1;
    out.isStart = true;
    return;
  }
  std::int64_t k = timeKey(best);
  // Drops the bit that marks a start: 11 and 10 both give 5. The shift rounds down for negative
  // times as well: a start at -3 has key -5 and gives -3 again.
  std::int64_t v = k >> 1;  // floor(key / 2)
  setResult(out, best, v, v);
}

}  // namespace

ZovsSetTimesTIChooserI::~ZovsSetTimesTIChooserI() = default;

std::int64_t ZovsSetTimesTIChooserI::getWindowBound(ZovsSetTimesDataI*, std::int64_t) const {
  return settimesChoosersInfinity;
}

// Sets how far the next window reaches, from the earliest times of the intervals in the basic
// scope. It reads their status flags, so that scope must have been refreshed before. For 20
// intervals at times 0 to 100 with 4 windows left, k is 4 and the first bound is floor(100 * 0.7 /
// 4) = 17.
std::int64_t ZovsSetTimesDefaultTIChooserI::getWindowBound(ZovsSetTimesDataI* data, std::int64_t from) const {
  ZovsSetTimesScopeI* basic = data->getBasicScope();
  const std::int64_t n = basic->size();
  // The last window, and a scope of five or fewer, take in everything. Past this test n / 5 and
  // the windows left are both at least 1, so k is never zero.
  if (data->getWindowsLeft() <= 1 || n <= 5) return settimesChoosersInfinity;
  std::int64_t lo = settimesChoosersInfinity, hi = -settimesChoosersInfinity;
  for (std::int64_t i = 0; i < n; ++i) {
    ZovsIntervalVarI* x = basic->at(i);
    const settimesChoosersRecord& r = data->record(x);
    std::int64_t t;
    if (r.flags & (settimesChoosersRecord::SelectableStart | settimesChoosersRecord::PostponedOnStart))
      t = x->getStartMin();
    else if (r.flags & (settimesChoosersRecord::SelectableEnd | settimesChoosersRecord::PostponedOnEnd))
      t = x->getEndMin();
    else
      continue;
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  // lo stays above hi when no interval had a usable status. When from has reached the last time
  // there is nothing left to divide.
  if (lo > hi || from >= hi) return from;
  const std::int64_t a = std::max(lo, from);
  const std::int64_t k = std::min(n / 5, data->getWindowsLeft());
  return settimesChoosersClampToInt(static_cast<double>(a) +
                                    std::floor(static_cast<double>(hi - a) * 0.7 / static_cast<double>(k)));
}

void ZovsSetTimesDefaultTIChooserI::choose(ZovsSetTimesDataI* data, ZovsSetTimesChoice& out) const {
  chooseEarliest(data, out, false);
}

void ZovsSetTimesOracleBreakTiesTIChooserI::choose(ZovsSetTimesDataI* data, ZovsSetTimesChoice& out) const {
  chooseEarliest(data, out, true);
}

void ZovsSetTimesDefaultTIChooser2I::choose(ZovsSetTimesDataI* data, ZovsSetTimesChoice& out) const {
  // The first deadline c over the quick scope; the windows reach it.
  auto deadline = [data] {
    std::int64_t c = settimesChoosersInfinity;
    ZovsSetTimesScopeI* quick = data->getQuickScope();
    for (std::int64_t i = 0; i < quick->size(); ++i) {
      ZovsIntervalVarI* x = quick->at(i);
      const settimesChoosersRecord& r = data->record(x);
      if (r.flags & (settimesChoosersRecord::SelectableStart | settimesChoosersRecord::PostponedOnStart)) {
        // The 1 goes with the strict test below: a latest start of 9 gives 10, and a start at 9
        // still counts as before the deadline.
        c = std::min(c, x->getStartMax() + 1);
        // From here on, a successor could start if this interval went first. With a least length
        // of 0 the end may equal the start, and the interval would then fail the strict test
        // against its own deadline.
        if (x->getLengthMin() > 0) c = std::min(c, x->getEndMin() + r.tailDelay);
      } else if (r.flags & (settimesChoosersRecord::SelectableEnd | settimesChoosersRecord::PostponedOnEnd)) {
        c = std::min(c, x->getEndMin() + r.tailDelay);
      }
    }
    return c;
  };
  std::int64_t c = deadline();
  // An interval outside the window could have an earlier deadline, so the window must reach c
  // before c can be relied on. The basic scope is refreshed first because the new window is copied
  // from it, and c is computed again over the new scope.
  while (data->getQuickScope()->getWindowBound() < c) {
    data->refresh(data->getBasicScope(), false);
    data->openWindow(c);
    c = deadline();
  }
  bool anyCandidate = false;
  bool qualified = false;
  settimesChoosersCandidate best{};
  std::pair<std::int64_t, std::int64_t> bestKey{};
  forCandidates(data, [&](const settimesChoosersCandidate& cand) {
    anyCandidate = true;
    bool ok = cand.isStart ? cand.x->getStartMin() < c : cand.x->getEndMin() <= c;
    if (!ok) return;
    // The least slack wins: a start in 3 to 5 goes before one in 0 to 9, though the latter could
    // start earlier.
    std::pair<std::int64_t, std::int64_t> k(sideMax(cand) - sideMin(cand), cand.r->tieKey);
    if (!qualified || k < bestKey) {
      best = cand;
      bestKey = k;
      qualified = true;
    }
  });
  if (qualified) {
    setResult(out, best, sideMin(best), sideMin(best));
    return;
  }
  // Postponed intervals count for the deadline but are no candidates, so all candidates may lie
  // past it; the earliest one is then taken.
  if (anyCandidate) {
    chooseEarliest(data, out, false);
    return;
  }
  out.interval = nullptr;
}

// The least maximum of the side decides first, then the earlier time with ends before starts, then
// the tie key.
void ZovsSetTimesDefaultTIChooser3I::choose(ZovsSetTimesDataI* data, ZovsSetTimesChoice& out) const {
  settimesChoosersCandidate best{};
  auto key = [](const settimesChoosersCandidate& c) {
    return std::tuple<std::int64_t, std::int64_t, std::int64_t>(sideMax(c), 2 * sideMin(c) + (c.isStart ? 1 : 0),
                                                                c.r->tieKey);
  };
  if (!pickBest(data, key, true, best)) {
    out.interval = nullptr;
    return;
  }
  setResult(out, best, sideMin(best), sideMin(best));
}

void ZovsSetTimesDefaultTIOracleChooserI::choose(ZovsSetTimesDataI* data, ZovsSetTimesChoice& out) const {
  auto target = [](const settimesChoosersCandidate& c) {
    std::int64_t lower = c.isStart ? c.r->startEstimateMin : c.r->endEstimateMin;
    // The estimates date from the making of the state, while the bounds have moved since, so the
    // estimate is brought inside them: 4 with bounds 6 to 10 gives 6.
    return std::min(sideMax(c), std::max(lower, sideMin(c)));
  };
  auto oracleKey = [&target](const settimesChoosersCandidate& c) { return 2 * target(c) + (c.isStart ? 1 : 0); };
  settimesChoosersCandidate best{};
  auto key = [&](const settimesChoosersCandidate& c) {
    // Equal targets are told apart by the upper estimate, then by the shorter least length, then
    // by the tie key.
    return std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>(
        oracleKey(c), c.isStart ? c.r->startEstimateMax : c.r->endEstimateMax, c.x->getLengthMin(), c.r->tieKey);
  };
  if (!pickBest(data, key, true, best)) {
    out.interval = nullptr;
    return;
  }
  ZovsIntervalVarI* x = best.x;
  if (x->isPresent()) {
    std::int64_t v = oracleKey(best) >> 1;
    std::int64_t upper = best.isStart ? best.r->startEstimateMax : best.r->endEstimateMax;
    // A target at the earliest time is used for both values. Otherwise the second is the upper
    // estimate held within the bounds: 12 with bounds 5 to 10 gives 10.
    std::int64_t v2 = v == sideMin(best) ? v : std::clamp(upper, sideMin(best), sideMax(best));
    setResult(out, best, v, v2);
    return;
  }
  // Presence first with the (normalised) probability of the oracle.
  double p = best.r->presenceProbability;
  ZovKSRGoalI* present = ZovsMakeSetTimesGoal(data, ZovsSetTimesGoalKind::SetPresent, x);
  ZovKSRGoalI* absent = ZovsMakeSetTimesGoal(data, ZovsSetTimesGoalKind::SetAbsent, x);
  // next() returns a goal before it looks at the interval, so an open presence is settled by this
  // choice point and the times are chosen in a later call.
  out.interval = nullptr;
  // A probability of 0.8 tries presence first in about eight draws of ten; the other status
  // remains as the second branch.
  if (p >= data->getRandom()->nextDouble())
    out.goal = ZovOrWithLabel(present, absent, nullptr);
  else
    out.goal = ZovOrWithLabel(absent, present, nullptr);
}
