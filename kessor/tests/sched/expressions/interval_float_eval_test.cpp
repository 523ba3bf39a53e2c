// Float evaluations of segmented functions at interval quantities: stated cases, every entry
// rounding mode, and random functions whose range and narrowings are checked against the values
// at every point the quantity may take.
#include "zovp/sched/interval_float_eval.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../sched_support.h"
#include "kiv/env.h"
#include "kiv/scheduling/segmented_function.h"
#include "zovp/sched/functions.h"

namespace {

// Checks that a piecewise linear function taken at an interval's start, end or length gets
// enclosing bounds, and that narrowing those bounds narrows the interval without losing a possible
// value. The bed owns the functions its two builders return, so those pointers are good only while
// it lives. The allocator is declared before the functions built on it and so is destroyed after
// them. The usual path is function, interval, expression, start, then setRange and propagate
// before the windows are read. The random test compares the outcome with a plain evaluation
// written here.
struct FloatEvalBed {
  SchedFixture f;
  ZovArrayAllocatorCPP heap;
  KivEnv env;
  std::vector<std::unique_ptr<ZovsSegmentedFunctionI>> functions;
  ~FloatEvalBed() { env.end(); }
  // Pieces (start, value at start, slope) after a first piece from minus infinity, on the whole line.
  const ZovsSegmentedFunctionI* pieces(double y0, double slope0, std::vector<double> xs, std::vector<double> ys,
                                       std::vector<double> slopes) {
    // The piece count is one more than the number of breakpoints, because the piece from minus
    // infinity has no entry in xs: one breakpoint makes two pieces.
    functions.push_back(std::make_unique<ZovsSegmentedFunctionI>(&heap, static_cast<std::int64_t>(xs.size() + 1), y0,
                                                                 slope0, xs.data(), ys.data(), slopes.data()));
    return functions.back().get();
  }
  // A modelling function on [xmin, xmax): value c + d (x - a) on each [a, b) given.
  const ZovsSegmentedFunctionI* defined(double xmin, double xmax, std::vector<std::vector<double>> parts) {
    KivSegmentedFunctionI* k = KivSegmentedFunctionI::Make(env.getImpl(), xmin, xmax, 0);
    // Each part must hold four numbers in the order a, b, c, d, since the indexing is unchecked.
    for (const auto& p : parts) k->setValue(p[0], p[1], p[2], p[3]);
    functions.push_back(std::make_unique<ZovsSegmentedFunctionI>(&heap, k));
    return functions.back().get();
  }
};

TEST(SchedFloatEval, AQuantityOutsideTheDefinitionThrows) {
  FloatEvalBed t;
  const ZovsSegmentedFunctionI* fn = t.defined(0, 100, {{0, 100, 0, 1}});
  // The start may reach 100, which the half-open definition [0, 100) leaves out, so a single point
  // outside is enough to make the building of the expression throw.
  ZovsIntervalVarI* x = t.f.interval(0, 100, 0, 0, 0, 200);
  try {
    ZovsMakeIntervalFloatEval(0, x, fn, 0);
    ADD_FAILURE() << "no exception";
  } catch (const ZovCPExceptions::UndefinedFunctionValue& e) {
    std::ostringstream os;
    e.print(os);
    // Searching backwards from position 0 can match only at the very front, so this tests the
    // prefix and leaves the rest of the message free.
    EXPECT_EQ(os.str().rfind("Kessor Error : Accessing function outside its definition interval in expression ", 0), 0u)
        << os.str();
  }
  // With 99 as the last start, every start lies in [0, 100) and the same function is accepted.
  ZovsIntervalVarI* inside = t.f.interval(0, 99, 0, 0, 0, 200);
  EXPECT_NE(ZovsMakeIntervalFloatEval(0, inside, fn, 0), nullptr);
}

TEST(SchedFloatEval, AStepFunctionNarrowsTheStart) {
  // 5 before 10, 2 from 10 on, defined on [0, 20).
  FloatEvalBed t;
  const ZovsSegmentedFunctionI* fn = t.defined(0, 20, {{0, 10, 5, 0}, {10, 20, 2, 0}});
  ZovsIntervalVarI* x = t.f.interval(0, 19, 1, 1, 0, 40);
  ZovsIntervalFloatEvalExpI* e = ZovsMakeIntervalFloatEval(0, x, fn, 0);
  t.f.start();
  EXPECT_EQ(e->getShape(), 0xEu);
  EXPECT_EQ(e->getMin(), 2);
  EXPECT_EQ(e->getMax(), 5);
  // Starts 0 to 9 give 5, above the new maximum of 3, while 10 to 19 give 2, so only the start
  // minimum moves.
  e->setRange(0, 3);
  t.f.propagate();
  EXPECT_EQ(x->getStartMin(), 10);
  EXPECT_EQ(x->getStartMax(), 19);
}

TEST(SchedFloatEval, TheIdentityNarrowsToTheIntegerPointsInside) {
  FloatEvalBed t;
  const ZovsSegmentedFunctionI* fn = t.defined(0, 100, {{0, 100, 0, 1}});
  ZovsIntervalVarI* x = t.f.interval(0, 50, 1, 1, 0, 100);
  ZovsIntervalFloatEvalExpI* e = ZovsMakeIntervalFloatEval(0, x, fn, 0);
  t.f.start();
  // The value equals the start, so the range bounds are rounded inward: 0.5 goes up to 1 and 20.5
  // goes down to 20.
  e->setRange(0.5, 20.5);
  t.f.propagate();
  EXPECT_EQ(x->getStartMin(), 1);
  EXPECT_EQ(x->getStartMax(), 20);
}

TEST(SchedFloatEval, AbsenceAndPresence) {
  FloatEvalBed t;
  const ZovsSegmentedFunctionI* fn = t.pieces(1, 0, {5}, {3}, {0});
  ZovsIntervalVarI* gone = t.f.interval(0, 10, 1, 1, 0, 40, false, false);
  ZovsIntervalFloatEvalExpI* e = ZovsMakeIntervalFloatEval(1, gone, fn, -7);
  ZovsIntervalVarI* open = t.f.optional(0, 10, 1, 1, 0, 40);
  // The end runs from 1 to 11, so a present interval gives 1 or 3. While presence is open the
  // absent value -7 counts too, which makes the bounds -7 and 3.
  ZovsIntervalFloatEvalExpI* g = ZovsMakeIntervalFloatEval(1, open, fn, -7);
  t.f.start();
  EXPECT_EQ(e->getShape(), 0xFu);
  EXPECT_EQ(e->getMin(), -7);
  EXPECT_EQ(e->getMax(), -7);
  EXPECT_EQ(g->getMin(), -7);
  EXPECT_EQ(g->getMax(), 3);
  // The absent value excluded: the interval becomes present, then its end narrows.
  g->setRange(2, 5);
  t.f.propagate();
  EXPECT_TRUE(open->isPresent());
  EXPECT_EQ(open->getEndMin(), 5);
}

TEST(SchedFloatEval, BoundsEncloseUnderEveryEntryRoundingMode) {
  // A third per unit: values that no double holds exactly.
  const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  // A fresh bed for each mode, because the range set at the end of a pass narrows its interval for
  // good.
  for (int mode : modes) {
    FloatEvalBed t;
    const ZovsSegmentedFunctionI* fn = t.pieces(0, 0, {0}, {0.1}, {1.0 / 3.0});
    ZovsIntervalVarI* x = t.f.interval(1, 7, 2, 2, 0, 40);
    ZovsIntervalFloatEvalExpI* e = ZovsMakeIntervalFloatEval(2, x, fn, 0);
    ZovsIntervalVarI* y = t.f.interval(1, 7, 2, 2, 0, 40);
    ZovsIntervalFloatEvalExpI* s = ZovsMakeIntervalFloatEval(0, y, fn, 0);
    t.f.start();
    // The mode is changed only around the calls under test and read back before it is reset, so
    // that the expected values and the checks are worked out in round-to-nearest.
    std::fesetround(mode);
    double lo = 0, hi = 0;
    e->computeBounds(lo, hi);
    double slo = 0, shi = 0;
    s->computeBounds(slo, shi);
    const int after = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(after, mode);
    // The length is 2: 0.1 + 2/3, enclosed.
    const long double exact = 0.1L + 2.0L / 3.0L;
    EXPECT_LE(static_cast<long double>(lo), exact);
    EXPECT_GE(static_cast<long double>(hi), exact);
    // Enclosure alone would also hold for very loose bounds; with the length fixed at 2 they must
    // nearly coincide.
    EXPECT_LT(hi - lo, 1e-12);
    EXPECT_LE(static_cast<long double>(slo), 0.1L + 1.0L / 3.0L);
    EXPECT_GE(static_cast<long double>(shi), 0.1L + 7.0L / 3.0L);
    // The support searches under the mode restore it too (a range that narrows nothing: the
    // interval setters belong to the propagation, which sets its own mode).
    std::fesetround(mode);
    s->propagateToInterval(-10, 10);
    const int afterSupports = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(afterSupports, mode);
    // The margin of 1e-9 keeps start 2, whose value is the lower limit itself, from being lost to
    // rounding. Start 1 gives about 0.43 and is cut; start 5 gives about 1.77 and stays, and start
    // 6 gives 2.1, above 2.
    s->setRange(0.1 + 2.0 / 3.0 - 1e-9, 2);
    t.f.propagate();
    EXPECT_EQ(y->getStartMin(), 2);
    EXPECT_EQ(y->getStartMax(), 5);
  }
}

TEST(SchedFloatEval, AValleyIsFoundOnceAndFollowedAsTheRangeShrinks) {
  // 10 - t before 10, t - 10 after: one valley at 10.
  FloatEvalBed t;
  // The first piece takes its value at the first breakpoint, so 0 with slope -1 before 10 means 10
  // - t.
  const ZovsSegmentedFunctionI* fn = t.pieces(0, -1, {10}, {0}, {1});
  ZovsIntervalVarI* x = t.f.interval(2, 18, 1, 1, 0, 40);
  ZovsIntervalFloatEvalExpI* e = ZovsMakeIntervalFloatEval(0, x, fn, 0);
  t.f.start();
  EXPECT_EQ(e->getShape(), std::uint64_t{ZovsIntervalFloatEvalExpI::Valley});
  EXPECT_EQ(e->getMin(), 0);
  EXPECT_EQ(e->getMax(), 8);
  struct Step {
    std::int64_t from, to;
    double lo, hi;
    std::uint64_t shape;
  };
  // The steps act on one interval and add up, so each window must lie inside the one before. The
  // first two still contain the valley at 10, hence a minimum of 0; 12 to 13 lies wholly on the
  // rising side and gives 2 to 3.
  const Step steps[] = {{5, 15, 0, 5, 0x4}, {5, 13, 0, 5, 0x4}, {12, 13, 2, 3, 0xD}};
  for (const Step& s : steps) {
    x->setStartMin(s.from, 4, 0);
    x->setStartMax(s.to, 5, 0);
    t.f.propagate();
    EXPECT_EQ(e->getMin(), s.lo) << s.from << ".." << s.to;
    EXPECT_EQ(e->getMax(), s.hi) << s.from << ".." << s.to;
    EXPECT_EQ(e->getShape(), s.shape) << s.from << ".." << s.to;
  }
}

// ---------------------------------------------------------------------------------------------
// Random functions against the values at every point

struct FloatEvalCase {
  double y0, slope0;
  std::vector<double> xs, ys, slopes;
  int kind;
  std::int64_t a, b, lmin, lmax;
  bool optional;
  double absent, lo, hi;
};

// Reference evaluation by linear scan. The breakpoints must ascend, because the last match wins.
double floatEvalValue(const FloatEvalCase& k, double t) {
  // The last piece starting at or before t.
  double x = -INFINITY, y = k.y0, s = k.slope0;
  for (std::size_t i = 0; i < k.xs.size(); ++i)
    if (k.xs[i] <= t) {
      x = k.xs[i];
      y = k.ys[i];
      s = k.slopes[i];
    }
  if (s == 0) return y;
  // The first piece has no finite start, so its line is anchored at the first breakpoint. With y0
  // 2, slope 0.5 and a breakpoint at 4, t = 0 gives (0 - 4) * 0.5 + 2 = 0.
  if (x == -INFINITY) x = k.xs.empty() ? 0 : k.xs[0];
  return (t - x) * s + y;
}

TEST(SchedFloatEval, RandomNarrowingsKeepEveryPointInside) {
  std::mt19937 rng(261);
  auto u = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int n = 0; n < 600; ++n) {
    FloatEvalCase k;
    // Values, slopes and range bounds are small multiples of one half and the breakpoints are
    // integers, so doubles hold every result exactly and the checks below need no tolerance.
    k.y0 = u(-4, 4);
    k.slope0 = u(0, 2) == 0 ? u(-2, 2) * 0.5 : 0;
    const int pieces = u(0, 4);
    double x = u(-2, 4);
    for (int i = 0; i < pieces; ++i) {
      k.xs.push_back(x);
      k.ys.push_back(u(-4, 4));
      k.slopes.push_back(u(0, 1) == 0 ? u(-3, 3) * 0.5 : 0);
      x += u(1, 5);
    }
    // Without a breakpoint the function is made constant, so its value does not depend on where
    // the first piece is anchored.
    if (k.xs.empty()) k.slope0 = 0;
    k.kind = u(0, 2);
    k.a = u(0, 8);
    k.b = k.a + u(0, 8);
    k.lmin = u(0, 3);
    k.lmax = k.lmin + u(0, 4);
    k.optional = u(0, 1) == 0;
    k.absent = u(-3, 3);
    k.lo = u(-8, 6) * 0.5;
    k.hi = k.lo + u(0, 8) * 0.5;
    std::ostringstream trace;
    trace << "kind " << k.kind << " start [" << k.a << "," << k.b << "] length [" << k.lmin << "," << k.lmax
          << "] range [" << k.lo << "," << k.hi << "] absent " << k.absent << " y0 " << k.y0 << " s0 " << k.slope0;
    for (std::size_t i = 0; i < k.xs.size(); ++i)
      trace << " (" << k.xs[i] << " " << k.ys[i] << " " << k.slopes[i] << ")";
    SCOPED_TRACE(trace.str());
    FloatEvalBed t;
    const ZovsSegmentedFunctionI* fn = t.pieces(k.y0, k.slope0, k.xs, k.ys, k.slopes);
    // The latest possible end is 16 + 7 = 23, so the horizon of 100 cuts off no placement listed
    // below.
    ZovsIntervalVarI* v =
        k.optional ? t.f.optional(k.a, k.b, k.lmin, k.lmax, 0, 100) : t.f.interval(k.a, k.b, k.lmin, k.lmax, 0, 100);
    ZovsIntervalFloatEvalExpI* e = ZovsMakeIntervalFloatEval(k.kind, v, fn, k.absent);
    t.f.start();
    // Every placement (start, length) with its quantity.
    struct Point {
      std::int64_t s, l;
      double value;
    };
    std::vector<Point> points;
    for (std::int64_t s = k.a; s <= k.b; ++s)
      for (std::int64_t l = k.lmin; l <= k.lmax; ++l) {
        const std::int64_t q = k.kind == 0 ? s : k.kind == 1 ? s + l : l;
        points.push_back({s, l, floatEvalValue(k, static_cast<double>(q))});
      }
    for (const Point& p : points) {
      ASSERT_LE(e->getMin(), p.value);
      ASSERT_GE(e->getMax(), p.value);
    }
    // An optional interval may answer the range by being absent, but only if the absent value
    // itself lies in it.
    const bool absentFits = k.optional && k.absent >= k.lo && k.absent <= k.hi;
    std::vector<Point> kept;
    for (const Point& p : points)
      if (p.value >= k.lo && p.value <= k.hi) kept.push_back(p);
    try {
      e->setRange(k.lo, k.hi);
      t.f.propagate();
    } catch (const ZovKSRFailException&) {
      // Failing is right only when no placement and no absence can satisfy the range.
      EXPECT_TRUE(kept.empty() && !absentFits) << kept.size() << " points left";
      continue;
    }
    if (!absentFits) {
      EXPECT_FALSE(v->isAbsent());
    }
    if (kept.empty()) {
      // Together with the presence check above, this demands a failure when nothing fits: without
      // absentFits, one check wants the interval not absent and the other wants it absent.
      EXPECT_TRUE(v->isAbsent() || absentFits);
      continue;
    }
    if (v->isAbsent()) {
      EXPECT_TRUE(absentFits);
      continue;
    }
    // Windows are plain bounds, so a value outside the range may remain between two good ones.
    // What is required is that no good placement falls outside the start, length or end window.
    for (const Point& p : kept) {
      ASSERT_TRUE(p.s >= v->getStartMin() && p.s <= v->getStartMax() && p.l >= v->getLengthMin() &&
                  p.l <= v->getLengthMax() && p.s + p.l >= v->getEndMin() && p.s + p.l <= v->getEndMax())
          << "lost " << p.s << "+" << p.l << " " << windowOf(v);
      ASSERT_LE(e->getMin(), p.value);
      ASSERT_GE(e->getMax(), p.value);
    }
  }
}

}  // namespace
