// Calendars of intervals: the size through an intensity and its granularity, breaks, forbidden
// start, end and extent windows; stated cases, and random calendars whose propagated bounds are
// checked against the enumeration of every placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/calendar.h"
#include "zovp/sched/functions.h"

namespace {

// Intervals whose size is the integral of an intensity over their extent, divided by the
// granularity and rounded down, are propagated and checked. CalendarTestBed builds the functions,
// window lists and intervals and keeps them alive; the first tests compare the outcome with values
// worked out by hand. The random tests draw a CalendarCase and pass it to calendarCheckSoundness,
// which lists the placements with calendarFeasible, without the solver, then propagates and
// narrows bounds step by step. Forbidden windows must be set on the calendar before the
// propagation that is expected to apply them.
constexpr std::int64_t calendarH = ZovsHorizon;

// The raw pointers handed out stay valid as long as the test bed, since the vectors own the
// objects and growing them moves only the owners. heap is declared before functions and lists, so
// it is destroyed after the objects that were given its address.
struct CalendarTestBed {
  SchedFixture f;
  ZovArrayAllocatorCPP heap;
  std::vector<std::unique_ptr<ZovsStepFunctionI>> functions;
  std::vector<std::unique_ptr<ZovsIntervalArrayI>> lists;

  // Values vs from the points xs on (0 before the first point).
  ZovsStepFunctionI* step(std::vector<std::int64_t> xs, std::vector<std::int64_t> vs) {
    functions.push_back(
        std::make_unique<ZovsStepFunctionI>(&heap, static_cast<std::int64_t>(xs.size()), xs.data(), vs.data()));
    return functions.back().get();
  }
  // pairs is a flat list of starts and ends: {10, 15, 22, 100} gives the windows 10..15 and
  // 22..100. An empty list becomes a count of zero with a null pointer.
  const ZovsIntervalArrayI* windows(std::vector<std::int64_t> pairs) {
    lists.push_back(std::make_unique<ZovsIntervalArrayI>(&heap, static_cast<std::int64_t>(pairs.size() / 2),
                                                         pairs.empty() ? nullptr : pairs.data()));
    return lists.back().get();
  }
  ZovsIntervalVarI* interval(std::int64_t a, std::int64_t b, std::int64_t smin, std::int64_t smax, std::int64_t lmin,
                             std::int64_t lmax, std::int64_t c, std::int64_t d, bool present,
                             ZovsStepFunctionI* intensity, std::int64_t g) {
    return f.m.make<ZovsIntervalVarI>(f.s, a, b, smin, smax, lmin, lmax, c, d, present, true, intensity, g);
  }
};

std::string calendarMessageOf(const KivExtractionException& e) {
  std::ostringstream os;
  os << e.getMessage();
  return os.str();
}

TEST(SchedCalendar, IntensityChecksAtConstruction) {
  struct Case {
    std::vector<std::int64_t> xs, vs;
    std::int64_t g;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {{0, 10}, {50, 100}, 0, "The granularity must be strictly positive"},
      {{0, 10}, {50, 100}, -3, "The granularity must be strictly positive"},
      {{0, 10}, {50, 100}, 1, nullptr},
      // 2^61 over the whole horizon (2^53 time units) overflows the 64-bit integral.
      {{-calendarH}, {std::int64_t{1} << 12}, 100, "The intensity integral overflows"},
      {{0}, {1000}, 100, nullptr},
  };
  for (const Case& c : cases) {
    CalendarTestBed t;
    ZovsStepFunctionI* fn = t.step(c.xs, c.vs);
    if (!c.message) {
      ZovsIntervalVarI* x = t.interval(0, 10, 0, calendarH, 0, calendarH, 0, 20, true, fn, c.g);
      EXPECT_NE(x->getCalendar(), nullptr);
      continue;
    }
    try {
      t.interval(0, 10, 0, calendarH, 0, calendarH, 0, 20, true, fn, c.g);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const KivExtractionException& e) {
      EXPECT_EQ(calendarMessageOf(e), c.message);
    }
  }
}

TEST(SchedCalendar, FullIntensityMakesTheSizeTheLength) {
  // 100 everywhere with g = 100: no calendar at all; 100 on [0, 50) and 200 after: one, and the
  // size equals the length while the interval stays before 50.
  CalendarTestBed t;
  // The rate equals g at every time, so size and length coincide and no calendar is attached.
  ZovsIntervalVarI* plain = t.interval(0, 10, 3, 5, 0, calendarH, 0, 40, true, t.step({-calendarH}, {100}), 100);
  EXPECT_EQ(plain->getCalendar(), nullptr);
  // The change at 50 lies beyond the latest end 40, so the calendar exists but the rate is 100
  // wherever the interval can lie.
  ZovsIntervalVarI* x = t.interval(0, 10, 3, 5, 0, calendarH, 0, 40, true, t.step({-calendarH, 50}, {100, 200}), 100);
  ASSERT_NE(x->getCalendar(), nullptr);
  t.f.start();
  EXPECT_EQ(x->getLengthMin(), 3);
  EXPECT_EQ(x->getLengthMax(), 5);
  EXPECT_EQ(x->getEndMax(), 15);
  x->setLengthMin(4, 8, 0);
  t.f.propagate();
  EXPECT_EQ(x->getSizeMin(), 4);
}

TEST(SchedCalendar, OneStepCoversTheSpan) {
  // Intensity 50 with g = 100 over the whole possible span: size = floor(length / 2).
  CalendarTestBed t;
  ZovsIntervalVarI* x = t.interval(0, 20, 3, 4, 0, calendarH, 0, 40, true, t.step({-calendarH, 100}, {50, 100}), 100);
  t.f.start();
  // Length 5 gives floor(250 / 100) = 2, below the minimum size 3, while 6 gives exactly 3. At the
  // other end 9 gives floor(450 / 100) = 4 and 10 would give 5.
  EXPECT_EQ(x->getLengthMin(), 6);
  EXPECT_EQ(x->getLengthMax(), 9);
  x->setLengthMax(7, 9, 0);
  t.f.propagate();
  EXPECT_EQ(x->getSizeMax(), 3);
}

TEST(SchedCalendar, ForbiddenWindows) {
  // The bounds differ by list: a start is forbidden on [start, end), an end on (start, end], and
  // an extent when it overlaps the window. expected lists the start, end and length bounds in that
  // order.
  struct Case {
    const char* what;
    int list;  // 0 start, 1 end, 2 extent
    std::vector<std::int64_t> windows;
    std::int64_t a, b, lmin, lmax, c, d;
    Window expected;
  };
  // In the third row the latest end 14 lies in (10, 15] and drops to 10, which with length 3 pulls
  // the latest start to 7. In the last row the free gaps within reach are 0..10 and 15..22: the
  // wider one limits the length to 10, and an empty interval at 22 gives the latest start and end.
  const Case cases[] = {
      {"start max inside [10, 15) drops to 9", 0, {10, 15}, 0, 12, 2, 2, 0, 100, {0, 9, 2, 11, 2, 2}},
      {"start min inside [10, 15) rises to 15", 0, {10, 15}, 12, 20, 2, 2, 0, 100, {15, 20, 17, 22, 2, 2}},
      {"end max in (10, 15] drops to 10", 1, {10, 15}, 0, 20, 3, 3, 0, 14, {0, 7, 3, 10, 3, 3}},
      {"end max after the window stays", 1, {10, 15}, 0, 20, 3, 3, 0, 18, {0, 15, 3, 18, 3, 3}},
      {"end max at 15 drops to 10", 1, {10, 15}, 0, 12, 3, 3, 0, 15, {0, 7, 3, 10, 3, 3}},
      {"end min in (10, 15] rises to 16", 1, {10, 15}, 9, 30, 3, 3, 0, 100, {13, 30, 16, 33, 3, 3}},
      {"end at the window's start is allowed", 1, {10, 15}, 7, 7, 3, 3, 0, 100, {7, 7, 10, 10, 3, 3}},
      {"extent overlapped by the latest placement", 2, {10, 15}, 0, 12, 3, 3, 0, 100, {0, 7, 3, 10, 3, 3}},
      {"extent overlapped by the earliest placement", 2, {10, 15}, 8, 30, 3, 3, 0, 100, {15, 30, 18, 33, 3, 3}},
      {"extent bounds the length by the gaps", 2, {10, 15, 22, 100}, 0, 30, 0, 50, 0, 120, {0, 22, 0, 22, 0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CalendarTestBed t;
    ZovsIntervalVarI* x = t.f.interval(c.a, c.b, c.lmin, c.lmax, c.c, c.d);
    ZovsCalendarExtI* cal = x->getCalendarExt();
    const ZovsIntervalArrayI* w = t.windows(c.windows);
    if (c.list == 0) cal->setForbidStart(w);
    if (c.list == 1) cal->setForbidEnd(w);
    if (c.list == 2) cal->setForbidExtent(w);
    t.f.start();
    EXPECT_EQ(windowOf(x), c.expected);
  }
}

TEST(SchedCalendar, WindowsSetDuringSearchActAtOnceAndAreUndone) {
  CalendarTestBed t;
  ZovsIntervalVarI* x = t.f.interval(0, 20, 2, 2, 0, 100);
  t.f.start();
  t.f.m.pushState();
  // The calendar is created after pushState(), so popState() takes away the calendar itself as
  // well as the narrowed bound. Start 20 lies in [15, 40), which makes 14 the latest start.
  x->getCalendarExt()->setForbidStart(t.windows({15, 40}));
  t.f.propagate();
  EXPECT_EQ(x->getStartMax(), 14);
  t.f.m.popState();
  EXPECT_EQ(x->getStartMax(), 20);
  EXPECT_EQ(x->getCalendar(), nullptr);
}

TEST(SchedCalendar, AnImpossibleSizeMakesAnOptionalIntervalAbsent) {
  // Breaks [5, 20): with the start in [0, 3] and length at most 6 the work is at most 5.
  CalendarTestBed t;
  ZovsStepFunctionI* fn = t.step({-calendarH, 5, 20}, {100, 0, 100});
  ZovsIntervalVarI* x = t.interval(0, 3, 6, 6, 0, 6, 0, 100, false, fn, 100);
  ASSERT_NE(x->getCalendar(), nullptr);
  EXPECT_NE(x->getCalendar()->getBreaks(), nullptr);
  t.f.start();
  EXPECT_TRUE(x->isAbsent());
  CalendarTestBed u;
  ZovsIntervalVarI* y = u.interval(0, 3, 6, 6, 0, 6, 0, 100, true, u.step({-calendarH, 5, 20}, {100, 0, 100}), 100);
  EXPECT_NE(y, nullptr);
  EXPECT_THROW(u.f.start(), ZovKSRFailException);
}

TEST(SchedCalendar, IntegralInverses) {
  // Rate 2 on [0, 10), 0 on [10, 20), 3 from 20 on; the integral before 0 is 0.
  CalendarTestBed t;
  // The integral is 2t up to time 10, stays at 20 until time 20, then grows by 3 per unit.
  ZovsIntervalVarI* x = t.interval(0, 10, 0, calendarH, 0, calendarH, 0, 40, true, t.step({0, 10, 20}, {2, 0, 3}), 1);
  const ZovsCalendarRates& r = x->getCalendar()->getRates();
  // The largest value the integral reaches; one more has no time, which timeAtIntegralCeil reports
  // as the largest 64-bit integer.
  const std::int64_t total = r.c[r.n - 1];
  struct Case {
    std::int64_t w, floor, ceil;
  };
  // Floor is the last time whose integral does not exceed w, ceil the first time that reaches it.
  // For w = 20 the flat stretch separates them into 20 and 10. For w = 21 the integral goes from
  // 20 at time 20 to 23 at time 21, giving 20 and 21.
  const Case cases[] = {{0, 0, -calendarH}, {1, 0, 1}, {4, 2, 2}, {20, 20, 10}, {21, 20, 21}, {23, 21, 21}};
  for (const Case& c : cases) {
    EXPECT_EQ(r.timeAtIntegralFloor(c.w), c.floor) << c.w;
    EXPECT_EQ(r.timeAtIntegralCeil(c.w), c.ceil) << c.w;
  }
  EXPECT_EQ(r.timeAtIntegralCeil(total + 1), std::numeric_limits<std::int64_t>::max());
}

// ---------------------------------------------------------------------------------------------
// Random calendars against enumeration

struct CalendarCase {
  std::vector<std::int64_t> xs, vs;  // intensity steps
  std::int64_t g;
  // Flat start and end pairs as for windows(); an empty list means that the rule is not set.
  std::vector<std::int64_t> forbidStart, forbidEnd, forbidExtent;
  std::int64_t a, b, smin, smax, lmin, lmax, c, d;
  bool present;
};

// The last step at or before t wins, which needs xs in ascending order. With xs {2, 5} and vs {3,
// 1}, time 1 gives 0, time 4 gives 3 and time 5 gives 1.
std::int64_t calendarIntensityAt(const CalendarCase& k, std::int64_t t) {
  std::int64_t v = 0;
  for (std::size_t i = 0; i < k.xs.size(); ++i)
    if (k.xs[i] <= t) v = k.vs[i];
  return v;
}

bool calendarInWindows(const std::vector<std::int64_t>& w, std::int64_t t, bool closedEnd) {
  for (std::size_t i = 0; i + 1 < w.size(); i += 2)
    if (t >= w[i] && (closedEnd ? t <= w[i + 1] : t < w[i + 1])) return true;
  return false;
}

// Decides a placement from the case alone, so it can serve as the reference for the solver. The
// integral is summed unit by unit and divided once at the end: rate 3 over 2..7 with g = 4 gives
// 15 / 4 = 3.
bool calendarFeasible(const CalendarCase& k, std::int64_t s, std::int64_t e) {
  const std::int64_t L = e - s;
  if (s < k.a || s > k.b || e < k.c || e > k.d || L < k.lmin || L > k.lmax) return false;
  std::int64_t I = 0;
  for (std::int64_t t = s; t < e; ++t) I += calendarIntensityAt(k, t);
  const std::int64_t size = I / k.g;
  if (size < k.smin || size > k.smax) return false;
  if (calendarInWindows(k.forbidStart, s, false)) return false;
  // An end in (start, end] of a forbidden-end window.
  for (std::size_t i = 0; i + 1 < k.forbidEnd.size(); i += 2)
    if (e > k.forbidEnd[i] && e <= k.forbidEnd[i + 1]) return false;
  // Touching is allowed: window 10..15 accepts an end at 10 or a start at 15. An empty interval at
  // 12 is still refused, since 10 < 12 and 12 < 15.
  for (std::size_t i = 0; i + 1 < k.forbidExtent.size(); i += 2)
    if (k.forbidExtent[i] < e && s < k.forbidExtent[i + 1]) return false;
  return true;
}

std::vector<std::int64_t> calendarRandomWindows(std::mt19937& rng, int count) {
  std::vector<std::int64_t> out;
  std::int64_t t = std::uniform_int_distribution<std::int64_t>(0, 6)(rng);
  for (int i = 0; i < count; ++i) {
    const std::int64_t len = std::uniform_int_distribution<std::int64_t>(1, 4)(rng);
    out.push_back(t);
    out.push_back(t + len);
    // The gap of at least one keeps the windows sorted and disjoint.
    t += len + std::uniform_int_distribution<std::int64_t>(1, 8)(rng);
  }
  return out;
}

CalendarCase calendarRandomCase(std::mt19937& rng, bool breaksOnly) {
  // Both limits are included, so u(0, 2) == 0 holds in about one case out of three.
  auto u = [&rng](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  CalendarCase k;
  // Intensities stay within the granularity (at most full intensity).
  k.g = breaksOnly ? 1 : u(1, 4);
  std::int64_t t = u(-2, 4);
  const int steps = static_cast<int>(u(1, 5));
  for (int i = 0; i < steps; ++i) {
    k.xs.push_back(t);
    // The zero and one rates alternate; the step inserted below at the far left supplies the
    // working time before the first break.
    k.vs.push_back(breaksOnly ? (i % 2 == 0 ? 0 : 1) : u(0, k.g));
    t += u(1, 6);
  }
  if (breaksOnly) {
    // Working before the first break.
    k.xs.insert(k.xs.begin(), -calendarH);
    k.vs.insert(k.vs.begin(), 1);
  }
  if (u(0, 2) == 0) k.forbidStart = calendarRandomWindows(rng, static_cast<int>(u(1, 2)));
  if (u(0, 2) == 0) k.forbidEnd = calendarRandomWindows(rng, static_cast<int>(u(1, 2)));
  if (u(0, 3) == 0) k.forbidExtent = calendarRandomWindows(rng, static_cast<int>(u(1, 2)));
  k.a = u(0, 8);
  k.b = k.a + u(0, 8);
  k.lmin = u(0, 4);
  k.lmax = k.lmin + u(0, 8);
  k.c = u(0, 10);
  // The end window is drawn independently of the start window, so a case can have no placement at
  // all, for instance starts from 8 with ends up to 5.
  k.d = k.c + u(0, 14);
  k.smin = u(0, 4);
  k.smax = k.smin + u(0, 6);
  k.present = u(0, 1) == 0;
  return k;
}

std::string calendarDescribe(const CalendarCase& k) {
  std::ostringstream os;
  auto list = [&os](const char* name, const std::vector<std::int64_t>& v) {
    os << name << " {";
    for (std::int64_t x : v) os << x << " ";
    os << "} ";
  };
  list("xs", k.xs);
  list("vs", k.vs);
  os << "g " << k.g << " ";
  list("fs", k.forbidStart);
  list("fe", k.forbidEnd);
  list("fx", k.forbidExtent);
  os << "start [" << k.a << "," << k.b << "] size [" << k.smin << "," << k.smax << "] length [" << k.lmin << ","
     << k.lmax << "] end [" << k.c << "," << k.d << "] " << (k.present ? "present" : "optional");
  return os.str();
}

struct calendarPlacement {
  std::int64_t s, e;
};

// Builds the case, propagates, then narrows one bound at a time; after every propagation each
// placement that enumeration finds calendarFeasible lies inside the bounds and has its size in the size
// range, and an interval without calendarFeasible placement is never made present.
void calendarCheckSoundness(const CalendarCase& k, std::mt19937& rng) {
  SCOPED_TRACE(calendarDescribe(k));
  std::vector<calendarPlacement> placements;
  for (std::int64_t s = k.a; s <= k.b; ++s)
    for (std::int64_t e = std::max(s, k.c); e <= k.d; ++e)
      if (calendarFeasible(k, s, e)) placements.push_back({s, e});
  CalendarTestBed t;
  ZovsStepFunctionI* fn = t.step(k.xs, k.vs);
  ZovsIntervalVarI* x = t.interval(k.a, k.b, k.smin, k.smax, k.lmin, k.lmax, k.c, k.d, k.present, fn, k.g);
  if (!k.forbidStart.empty()) x->getCalendarExt()->setForbidStart(t.windows(k.forbidStart));
  if (!k.forbidEnd.empty()) x->getCalendarExt()->setForbidEnd(t.windows(k.forbidEnd));
  if (!k.forbidExtent.empty()) x->getCalendarExt()->setForbidExtent(t.windows(k.forbidExtent));
  // An absent interval contains nothing. Propagation that makes an optional interval absent while
  // a placement exists is therefore reported as a loss.
  auto contains = [&](const calendarPlacement& p) {
    if (x->isAbsent()) return false;
    std::int64_t I = 0;
    for (std::int64_t u = p.s; u < p.e; ++u) I += calendarIntensityAt(k, u);
    const std::int64_t size = I / k.g;
    return p.s >= x->getStartMin() && p.s <= x->getStartMax() && p.e >= x->getEndMin() && p.e <= x->getEndMax() &&
           p.e - p.s >= x->getLengthMin() && p.e - p.s <= x->getLengthMax() && size >= x->getSizeMin() &&
           size <= x->getSizeMax();
  };
  try {
    t.f.start();
  } catch (const ZovKSRFailException&) {
    EXPECT_TRUE(placements.empty()) << "failed with " << placements.size() << " placements";
    return;
  }
  for (const calendarPlacement& p : placements)
    ASSERT_TRUE(contains(p)) << "lost " << p.s << ".." << p.e << " " << windowOf(x);
  // Narrowings along a branch: each keeps a random calendarFeasible placement when there is one.
  for (int round = 0; round < 3 && !placements.empty() && !x->isAbsent(); ++round) {
    // Because the new bound is taken from a surviving placement, that placement still satisfies
    // every bound, and any failure below is an error.
    const calendarPlacement keep =
        placements[std::uniform_int_distribution<std::size_t>(0, placements.size() - 1)(rng)];
    const int which = std::uniform_int_distribution<int>(0, 4)(rng);
    std::vector<calendarPlacement> left;
    try {
      switch (which) {
        case 0:
          x->setStartMin(keep.s, 4, 0);
          break;
        case 1:
          x->setEndMax(keep.e, 7, 0);
          break;
        case 2:
          x->setLengthMax(keep.e - keep.s, 9, 0);
          break;
        case 3:
          x->setStartMax(keep.s, 5, 0);
          break;
        default:
          x->setEndMin(keep.e, 6, 0);
          break;
      }
      t.f.propagate();
    } catch (const ZovKSRFailException&) {
      ADD_FAILURE() << "failed keeping " << keep.s << ".." << keep.e;
      return;
    }
    for (const calendarPlacement& p : placements) {
      // Applies the same cut to the enumerated list; only the clause of the chosen case can
      // reject. Keeping 3..9 with which = 1 drops a placement 2..11, since 11 > 9.
      const bool kept = (which != 0 || p.s >= keep.s) && (which != 1 || p.e <= keep.e) &&
                        (which != 2 || p.e - p.s <= keep.e - keep.s) && (which != 3 || p.s <= keep.s) &&
                        (which != 4 || p.e >= keep.e);
      if (kept) left.push_back(p);
    }
    // The cuts accumulate, so the next round must start from the reduced list.
    placements = left;
    for (const calendarPlacement& p : placements)
      ASSERT_TRUE(contains(p)) << "round " << round << " lost " << p.s << ".." << p.e << " " << windowOf(x);
  }
}

TEST(SchedCalendar, RandomIntensitiesNeverLoseAPlacement) {
  // Cases and narrowings draw from one generator, so an extra draw anywhere changes the later
  // cases.
  std::mt19937 rng(124);
  for (int n = 0; n < 400; ++n) calendarCheckSoundness(calendarRandomCase(rng, false), rng);
}

TEST(SchedCalendar, RandomBreaksNeverLoseAPlacement) {
  std::mt19937 rng(142);
  for (int n = 0; n < 400; ++n) calendarCheckSoundness(calendarRandomCase(rng, true), rng);
}

}  // namespace
