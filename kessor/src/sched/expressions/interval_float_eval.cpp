// The float evaluation of a segmented function at an interval's start, end, length or size: the
// range over the quantity's integer points with outward rounding, the shape of the function over
// that range (so that later ranges need two evaluations), and the restriction of the quantity to
// the points whose value lies in the expression's range. Compiled with the compiler honouring the
// dynamic rounding mode.
#include "zovp/sched/interval_float_eval.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <ostream>

#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/sched_exceptions.h"

namespace {
constexpr double intervalFloatInf = std::numeric_limits<double>::infinity();
// Integer results of the scans are clamped to one step beyond this on either side.
constexpr std::int64_t intervalFloatH = ZovsHorizon;
constexpr std::int32_t O = ZovsFloatEvalOrigin;

// Sets a rounding mode for its own lifetime and gives back the mode it found, on every path.
class RoundingGuard {
public:
  // The initializer reads the old mode before the body changes it.
  explicit RoundingGuard(int mode) : saved_(std::fegetround()) { std::fesetround(mode); }
  // A copy would restore the saved mode a second time, at the wrong moment.
  RoundingGuard(const RoundingGuard&) = delete;
  RoundingGuard& operator=(const RoundingGuard&) = delete;
  ~RoundingGuard() { std::fesetround(saved_); }

private:
  int saved_;
};

// A double to an integer time, clamped one beyond the horizon on both sides.
std::int64_t clampToInt(double v) {
  // The test is negated so that a NaN also ends here, since every ordered comparison with a NaN is
  // false. Converting an infinite, NaN or too large double to an integer would be undefined, hence
  // the clamping before the cast.
  if (!(v > static_cast<double>(-intervalFloatH - 1))) return -intervalFloatH - 1;
  if (!(v < static_cast<double>(intervalFloatH + 1))) return intervalFloatH + 1;
  return static_cast<std::int64_t>(v);
}

// Value at t in the current rounding mode.
double valueAt(const ZovPwlSegment& s, double t) {
  // A flat segment skips the arithmetic, which could otherwise form infinity times zero, a NaN.
  if (s.slope == 0) return s.y;
  // A segment that starts at minus infinity has no finite start to measure from, so its y belongs
  // to its right end, nextX. Otherwise y belongs to x: with x = 10, y = 4 and slope 2, the value
  // at 13 is 3 * 2 + 4 = 10.
  const double r = s.x == -intervalFloatInf ? s.nextX() : s.x;
  return (t - r) * s.slope + s.y;
}
// For a sloped segment reaching back to minus infinity, the start value is the limit there: minus
// infinity when rising, plus infinity when falling.
double startValue(const ZovPwlSegment& s) {
  if (s.slope != 0 && s.x == -intervalFloatInf) return s.slope > 0 ? -intervalFloatInf : intervalFloatInf;
  return s.y;
}
// Segments are half open and the quantities are integers, so the last point of a segment is one
// before the next start.
double lastPoint(const ZovPwlSegment& s) { return s.nextX() - 1; }

// Recomputes the expression when its interval changes.
class FromEvalExpToFloatVar final : public ZovKSRDemonI {
public:
  FromEvalExpToFloatVar(ZovManagerI* m, ZovsIntervalFloatEvalExpI* e) : ZovKSRDemonI(m), e_(e) {}
  // Reads the interval and narrows the expression; the opposite direction belongs to the
  // constraint below.
  void propagate() override {
    double lo, hi;
    e_->computeBounds(lo, hi);
    e_->setRange(lo, hi);
  }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovFromEvalExpToFloatVar"); }

private:
  ZovsIntervalFloatEvalExpI* e_;
};

// Carries the expression's range back to its interval.
class FromFloatVarToEvalExp final : public ZovKSRConstraintI {
public:
  FromFloatVarToEvalExp(ZovManagerI* m, ZovsIntervalFloatEvalExpI* e) : ZovKSRConstraintI(m), e_(e) {}
  void post() override;
  void propagate() override {
    // The interval is narrowed first, so the bounds computed next already take that narrowing into
    // account.
    propagateToInterval();
    double lo, hi;
    e_->computeBounds(lo, hi);
    e_->setRange(lo, hi);
  }
  // Takes the expression's range as it stands at the moment of the call.
  void propagateToInterval() { e_->propagateToInterval(e_->getMin(), e_->getMax()); }

private:
  ZovsIntervalFloatEvalExpI* e_;
};

// Wakes on changes of the expression's range and only pushes them to the interval. If the interval
// moves, its own events wake FromEvalExpToFloatVar, which recomputes the expression.
class FromFloatVarToEvalExpDemon final : public ZovKSRDemonI {
public:
  FromFloatVarToEvalExpDemon(ZovManagerI* m, FromFloatVarToEvalExp* c) : ZovKSRDemonI(m), c_(c) {}
  void propagate() override { c_->propagateToInterval(); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovFromFloatVarToEvalExpDemon"); }

private:
  FromFloatVarToEvalExp* c_;
};

// Defined after the demon class because creating the demon needs its complete type.
void FromFloatVarToEvalExp::post() { e_->whenRange(manager_->make<FromFloatVarToEvalExpDemon>(manager_, this)); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

ZovsIntervalFloatEvalRootExpI::ZovsIntervalFloatEvalRootExpI(ZovsIntervalVarI* interval,
                                                             const ZovsSegmentedFunctionI* function, double absentValue)
    : ZovKSRFloatExpI(interval->getManager(), -intervalFloatInf, intervalFloatInf),
      interval_(interval),
      function_(function),
      absentValue_(absentValue) {}

// Stores the bounds by plain assignment, without setRange and without saving the old values with
// the manager.
void ZovsIntervalFloatEvalRootExpI::recompute() {
  double lo, hi;
  computeBounds(lo, hi);
  min_ = lo;
  max_ = hi;
}

// The caches start at the infinities, which no finite value reaches, so finite values cannot end
// the first scan early and it can settle the shape.
ZovsIntervalFloatEvalExpI::ZovsIntervalFloatEvalExpI(ZovsIntervalVarI* interval, const ZovsSegmentedFunctionI* function,
                                                     double absentValue)
    : ZovsIntervalFloatEvalRootExpI(interval, function, absentValue),
      cachedMin_(-intervalFloatInf),
      cachedMax_(intervalFloatInf) {}

const ZovPwlSegment& ZovsIntervalFloatEvalExpI::segment(std::int64_t i) const { return function_->getSegment(i); }

// Finds the segments holding the two ends of the quantity's range; with segment starts 0, 10 and
// 20, the range 5 to 20 gives low 0 and high 2. The second walk continues from the first one's
// result, as b is not below a.
void ZovsIntervalFloatEvalExpI::locateSegments() {
  if (interval_->isAbsent()) return;
  const double a = static_cast<double>(getQuantityMin());
  const double b = static_cast<double>(getQuantityMax());
  // The function's definition is half open, so its end is already outside. The whole range of the
  // quantity must be covered, or the construction of the expression stops here.
  if (function_->getDefinitionStart() > a || b >= function_->getDefinitionEnd())
    throw ZovCPExceptions::UndefinedFunctionValue(this);
  std::int64_t i = 0;
  const std::int64_t n = function_->getCount();
  while (i + 1 < n && segment(i + 1).x <= a) ++i;
  low_.segment = i;
  while (i + 1 < n && segment(i + 1).x <= b) ++i;
  high_.segment = i;
}

void ZovsIntervalFloatEvalExpI::initialize() {
  // An absent interval needs neither cursors nor extremes, since computeBounds answers with the
  // absent value before looking at them.
  if (interval_->isAbsent()) {
    markShape(0xF, NonDecreasing);
    return;
  }
  // Must come before the two scans, which start from the low cursor. Each scan fills its cached
  // extreme and may also record the shape.
  locateSegments();
  const double a = static_cast<double>(getQuantityMin());
  const double b = static_cast<double>(getQuantityMax());
  computeExtreme(a, b, true);
  computeExtreme(a, b, false);
}

// Installs both directions: a demon from the interval to the expression, and a constraint from the
// expression back to the interval. It must run after initialize, because the demon's computeBounds
// relies on the cursors.
void ZovsIntervalFloatEvalExpI::attachToInterval(bool watchSize) {
  // The expression keeps its range behind an event handler.
  startActivation();
  auto* toExpr = manager_->make<FromEvalExpToFloatVar>(manager_, this);
  if (watchSize)
    interval_->whenSize(toExpr);
  else
    interval_->whenBounds(toExpr);
  // Only an optional interval can change its presence later, so the others are spared this
  // subscription.
  if (interval_->isOptional()) interval_->whenStatus(toExpr);
  manager_->add(manager_->make<FromFloatVarToEvalExp>(manager_, this));
}

void ZovsIntervalFloatEvalExpI::display(std::ostream& os) const {
  static const char* const Labels[] = {"[StartEval:", "[EndEval:", "[LengthEval:", "[SizeEval:"};
  os << (getName() ? getName() : "ZovFloatExp") << Labels[getQuantityKind()];
  ZovsPrintNameOrDisplay(os, interval_);
  if (function_) {
    os << ":";
    function_->display(os);
  }
  os << "]";
}

// ---------------------------------------------------------------------------------------------
// Reversible state

void ZovsIntervalFloatEvalExpI::moveCursor(Cursor& c, std::int64_t to) {
  if (c.segment == to) return;
  // The old index is saved before it is overwritten, so that backtracking restores it.
  manager_->saveIfStampChanged(&c.segment, &c.stamp);
  c.segment = to;
}

// Adds shape bits unless one of the bits in unless is already set. Bits are added and never
// cleared here: what holds over a range, such as being monotone, still holds over the smaller
// ranges deeper in the search, and the saved value returns on backtracking.
void ZovsIntervalFloatEvalExpI::markShape(std::uint64_t bits, std::uint64_t unless) {
  if (shape_ & unless) return;
  manager_->saveValue(&shape_);
  shape_ |= bits;
}

// The range only shrinks along a branch, so the low cursor moves only right and the high one only
// left. With starts 0, 10 and 20, a = 12 takes the low cursor from 0 to 1, and b = 15 takes the
// high one from 2 to 1.
void ZovsIntervalFloatEvalExpI::moveCursors(double a, double b) {
  const std::int64_t n = function_->getCount();
  if (a > lastPoint(segment(low_.segment))) {
    std::int64_t i = low_.segment;
    while (i + 1 < n && segment(i + 1).x <= a) ++i;
    moveCursor(low_, i);
  }
  if (segment(high_.segment).x > b) {
    std::int64_t i = high_.segment;
    while (i > 0 && segment(i).x > b) --i;
    moveCursor(high_, i);
  }
}

// ---------------------------------------------------------------------------------------------
// Range

void ZovsIntervalFloatEvalExpI::computeBounds(double& lo, double& hi) {
  if (interval_->isAbsent()) {
    lo = hi = absentValue_;
    return;
  }
  lo = -intervalFloatInf;
  hi = intervalFloatInf;
  computeRange(static_cast<double>(getQuantityMin()), static_cast<double>(getQuantityMax()), lo, hi);
  // While the presence is undecided, the range is widened to include the absent value: 3 to 8 with
  // an absent value of 0 becomes 0 to 8.
  if (interval_->isPresent()) return;
  lo = std::fmin(lo, absentValue_);
  hi = std::fmax(hi, absentValue_);
}

// Tells whether the cached extreme is still attained inside a to b. A rising segment has its
// minimum at its start and a falling one at its last point, so that point must remain in the
// range; for a maximum the slope is negated. For a segment from 10 with slope 2 and y = 4, the
// cached minimum 4 is refused as soon as a is 11.
bool ZovsIntervalFloatEvalExpI::extremeValid(const Cursor& c, double a, double b, bool minimum) const {
  if (c.segment < 0) return false;
  const ZovPwlSegment& s = segment(c.segment);
  const double t = lastPoint(s);
  if (s.x > b || t < a) return false;
  const double rising = minimum ? s.slope : -s.slope;
  if (rising > 0 && a > s.x) return false;
  if (rising < 0 && t > b) return false;
  return true;
}

void ZovsIntervalFloatEvalExpI::computeRange(double a, double b, double& lo, double& hi) {
  // The two evaluations below read the segments under the cursors, so these must match a and b
  // first.
  moveCursors(a, b);
  const ZovPwlSegment& fl = segment(low_.segment);
  const ZovPwlSegment& fh = segment(high_.segment);
  // The lower bound rounds down and the upper bound rounds up, so that rounding never cuts off a
  // value the function takes.
  auto down = [](const ZovPwlSegment& s, double t) {
    RoundingGuard g(FE_DOWNWARD);
    return valueAt(s, t);
  };
  auto up = [](const ZovPwlSegment& s, double t) {
    RoundingGuard g(FE_UPWARD);
    return valueAt(s, t);
  };
  auto increasing = [&]() {
    lo = down(fl, a);
    hi = up(fh, b);
  };
  auto decreasing = [&]() {
    lo = down(fh, b);
    hi = up(fl, a);
  };
  // For a monotone shape the two ends of the range give both bounds, with no scan.
  if (shape_ & NonDecreasing) return increasing();
  if (shape_ & NonIncreasing) return decreasing();
  // One valley or one peak: on which side of it the range lies.
  for (const bool valley : {true, false}) {
    if (!(shape_ & (valley ? Valley : Peak))) continue;
    const Cursor& c = valley ? minSegment_ : maxSegment_;
    // Without a known extreme segment, the general route after the loop is taken.
    if (c.segment < 0) break;
    const ZovPwlSegment& s = segment(c.segment);
    const double u = s.x, t = lastPoint(s), slope = valley ? s.slope : -s.slope;
    // For a valley, the range now lies to the right of the lowest point and the function only
    // rises there. With a lowest segment 10 to 19 of slope 2, the range 12 to 30 qualifies, as 12
    // is past its start. A peak uses the negated slope and gives the falling case.
    if (a >= t || (a >= u && slope >= 0)) {
      if (valley) {
        // Recording the shape lets later calls return through the monotone tests at the top.
        markShape(0xD, NonDecreasing);
        return increasing();
      }
      markShape(0xE, NonIncreasing);
      return decreasing();
    }
    // The mirror case: the range ends before or at the extreme, so a valley only falls there and a
    // peak only rises.
    if (u >= b || (t >= b && slope <= 0)) {
      if (valley) {
        markShape(0xE, NonIncreasing);
        return decreasing();
      }
      markShape(0xD, NonDecreasing);
      return increasing();
    }
    // The extreme is still inside the range, so the cached value serves for one bound, and the
    // other is the better of the two end values. A valley with end values 8 and 5 and a cached
    // minimum of 1 gives 1 to 8.
    if (valley) {
      lo = cachedMin_;
      hi = std::fmax(up(fl, a), up(fh, b));
    } else {
      hi = cachedMax_;
      lo = std::fmin(down(fl, a), down(fh, b));
    }
    return;
  }
  // With no usable shape, each bound reuses its cached extreme where it is still attained and
  // otherwise rescans the segments.
  lo = extremeValid(minSegment_, a, b, true) ? cachedMin_ : computeExtreme(a, b, true);
  hi = extremeValid(maxSegment_, a, b, false) ? cachedMax_ : computeExtreme(a, b, false);
}

// Scans the segments from the low cursor to b. Segments are linear, so testing the two ends of
// each, clipped to a and b, finds the extreme. The same pass counts the changes of direction to
// learn the shape.
double ZovsIntervalFloatEvalExpI::computeExtreme(double a, double b, bool minimum) {
  RoundingGuard g(minimum ? FE_DOWNWARD : FE_UPWARD);
  const double cached = minimum ? cachedMin_ : cachedMax_;
  auto better = [minimum](double v, double best) { return minimum ? v < best : v > best; };
  // The cached extreme came from a range at least as wide, so nothing in this one can beat it;
  // once a value matches it, the scan can stop.
  auto reaches = [minimum, cached](double v) { return minimum ? cached >= v : cached <= v; };
  double best = minimum ? intervalFloatInf : -intervalFloatInf;
  std::int64_t bestSegment = -1;
  int direction = 0, peaks = 0, valleys = 0;
  // Equal values leave the direction alone, so flat stretches are not turns. The sequence 5, 2, 2,
  // 7 falls, stays, then rises, which counts as one valley and no peak.
  auto compare = [&](double from, double to) {
    if (from > to) {
      if (direction == 1) ++peaks;
      direction = -1;
    } else if (from < to) {
      if (direction == -1) ++valleys;
      direction = 1;
    }
  };
  const std::int64_t n = function_->getCount();
  std::int64_t seg = low_.segment;
  double prev = valueAt(segment(seg), a);
  double pos = segment(seg).x;
  bool stopped = false;
  while (seg < n && segment(seg).x <= b) {
    const ZovPwlSegment& s = segment(seg);
    double v;
    // Only the first segment can begin before a, so it is cut there; later ones are entered at
    // their start.
    if (a > pos) {
      pos = a;
      v = valueAt(s, a);
    } else {
      v = startValue(s);
    }
    // Compares across the boundary of two segments, so a jump between them counts as a rise or a
    // fall too.
    compare(prev, v);
    prev = v;
    if (better(v, best)) {
      best = v;
      bestSegment = seg;
      if (reaches(v)) {
        stopped = true;
        break;
      }
    }
    const double t = lastPoint(s);
    // A segment with a single point left has no second end to test.
    if (t > pos) {
      const double e = std::fmin(t, b);
      const double w = valueAt(s, e);
      if (better(w, best)) {
        best = w;
        bestSegment = seg;
        if (reaches(w)) {
          stopped = true;
          break;
        }
      }
      compare(v, w);
      prev = w;
    }
    ++seg;
    if (seg < n) pos = segment(seg).x;
  }
  // After an early stop the turns beyond that point are unknown, so the shape is recorded only
  // from a complete scan.
  if (!stopped) {
    if (valleys == 1 && peaks == 0)
      markShape(Valley, Valley);
    else if (peaks == 1 && valleys == 0)
      markShape(Peak, Peak);
    else if (valleys == 0 && peaks == 0)
      direction > 0   ? markShape(0xD, NonDecreasing)
      : direction < 0 ? markShape(0xE, NonIncreasing)
                      : markShape(0xF, NonDecreasing);
  }
  Cursor& c = minimum ? minSegment_ : maxSegment_;
  // If the best segment is unchanged, the older cached value stays. That does no harm, because
  // extremeValid refuses it when the end of a sloped segment that gives the extreme is outside the
  // range.
  if (bestSegment != c.segment) {
    moveCursor(c, bestSegment);
    double& cache = minimum ? cachedMin_ : cachedMax_;
    manager_->saveValue(&cache);
    cache = best;
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Back to the interval

void ZovsIntervalFloatEvalExpI::propagateToInterval(double y, double x) {
  // An absent value outside the allowed range y to x rules out absence.
  if (!interval_->isPresent() && (absentValue_ < y || absentValue_ > x)) interval_->setPresence(true, 10, O);
  if (interval_->isAbsent()) return;
  supportAbove(y);
  // The first pass may have made the interval absent, and then no quantity is left to narrow.
  if (interval_->isAbsent()) return;
  supportBelow(x);
}

void ZovsIntervalFloatEvalExpI::supportBelow(double x) { support(x, false); }
void ZovsIntervalFloatEvalExpI::supportAbove(double y) { support(y, true); }

// Keeps the points t of the quantity's range [l, m] with f(t) >= bound (above) or f(t) <= bound:
// the first and the last such point, scanning forward from the low cursor and backward from the
// high one. Values round upward above, downward below (the backward crossing below takes its
// quotient downward and the subtraction upward).
void ZovsIntervalFloatEvalExpI::support(double bound, bool above) {
  const std::int64_t l = getQuantityMin(), m = getQuantityMax();
  const double dl = static_cast<double>(l), dm = static_cast<double>(m);
  // The strict test beyond is separate from meets so that a segment end exactly on the bound is
  // taken directly, without a rounded division.
  auto meets = [above, bound](double v) { return above ? v >= bound : v <= bound; };
  auto beyond = [above, bound](double v) { return above ? v > bound : v < bound; };
  // These defaults stand for no change on either side, and are replaced only when an end of the
  // range fails the bound.
  std::int64_t n = -intervalFloatH, k = intervalFloatH;
  {
    // The guard's block closes before the setters run, so changes to the interval take place in
    // the caller's rounding mode.
    RoundingGuard g(above ? FE_UPWARD : FE_DOWNWARD);
    moveCursors(dl, dm);
    const std::int64_t count = function_->getCount();
    if (!meets(valueAt(segment(low_.segment), dl))) {
      // One past the horizon stands for no supporting point found; pushed as the minimum, it
      // leaves no value in the quantity's range.
      double found = static_cast<double>(intervalFloatH + 1);
      for (std::int64_t i = low_.segment; i < count; ++i) {
        const ZovPwlSegment& s = segment(i);
        if (dm < s.x) break;
        const double pos = i == low_.segment ? dl : s.x;
        const double v = valueAt(s, pos);
        if (meets(v)) {
          found = pos;
          break;
        }
        const double t = lastPoint(s);
        if (t > pos) {
          const double e = std::fmin(t, dm);
          const double w = valueAt(s, e);
          // The start fails and the end passes strictly, so the slope is not zero and the crossing
          // lies between them. With pos = 10, v = 4, slope 2 and a bound of 9 from below, 10 + 2.5
          // = 12.5 rounds up to 13, where the value is 10, while 12 gives only 8.
          if (beyond(w)) {
            found = std::ceil(pos + (bound - v) / s.slope);
            break;
          }
          if (w == bound) {
            found = e;
            break;
          }
        }
      }
      n = clampToInt(found);
    }
    // The same search from the other end, for the last point that meets the bound.
    if (!meets(valueAt(segment(high_.segment), dm))) {
      double found = static_cast<double>(-intervalFloatH - 1);
      for (std::int64_t i = high_.segment; i >= 0; --i) {
        const ZovPwlSegment& s = segment(i);
        const double e = std::fmin(lastPoint(s), dm);
        const double w = valueAt(s, e);
        if (meets(w)) {
          found = e;
          break;
        }
        if (e > s.x) {
          // The segment is cut at the low end of the quantity, so a crossing before that is not
          // considered.
          const double pos = dl > s.x ? dl : s.x;
          const double v = valueAt(s, pos);
          if (beyond(v)) {
            if (above) {
              // With a segment from 10, y = 22 and slope -2, the value at e = 19 is 4. For a lower
              // bound of 9, 19 - 2.5 = 16.5 rounds down to 16, where the value is 10; 17 gives 8.
              found = std::floor(e + (bound - w) / s.slope);
            } else {
              // A smaller quotient and a larger difference both push the crossing to the right, so
              // rounding cannot drop a point that meets the bound. With slope 2, w = 22 at e = 19
              // and a bound of 9, q is 6.5 and 12.5 rounds down to 12.
              const double q = (w - bound) / s.slope;
              std::fesetround(FE_UPWARD);
              found = std::floor(e - q);
              std::fesetround(FE_DOWNWARD);
            }
            break;
          }
          if (v == bound) {
            found = pos;
            break;
          }
          if (s.x == -intervalFloatInf) break;
        }
        // This segment already contains the low end, so earlier ones lie outside the range.
        if (s.x <= dl) break;
      }
      k = clampToInt(found);
    }
  }
  // The maximum goes first; since that may make an optional interval absent, the minimum is pushed
  // only after another test.
  if (k < m) setQuantityMax(k);
  if (n > l && !interval_->isAbsent()) setQuantityMin(n);
}

// ---------------------------------------------------------------------------------------------
// Leaves

namespace {
// Per quantity: its bounds and setters with their bound codes.
template <int Kind>
struct Quantity;
// The codes match those of the attribute expressions for the same bounds: 4 and 5 for start, 6 and
// 7 for end, 8 and 9 for length, 11 and 12 for size.
template <>
struct Quantity<0> {
  static std::int64_t min(const ZovsIntervalVarI* x) { return x->getStartMin(); }
  static std::int64_t max(const ZovsIntervalVarI* x) { return x->getStartMax(); }
  static void setMin(ZovsIntervalVarI* x, std::int64_t v) { x->setStartMin(v, 4, O); }
  static void setMax(ZovsIntervalVarI* x, std::int64_t v) { x->setStartMax(v, 5, O); }
};
template <>
struct Quantity<1> {
  static std::int64_t min(const ZovsIntervalVarI* x) { return x->getEndMin(); }
  static std::int64_t max(const ZovsIntervalVarI* x) { return x->getEndMax(); }
  static void setMin(ZovsIntervalVarI* x, std::int64_t v) { x->setEndMin(v, 6, O); }
  static void setMax(ZovsIntervalVarI* x, std::int64_t v) { x->setEndMax(v, 7, O); }
};
template <>
struct Quantity<2> {
  static std::int64_t min(const ZovsIntervalVarI* x) { return x->getLengthMin(); }
  static std::int64_t max(const ZovsIntervalVarI* x) { return x->getLengthMax(); }
  static void setMin(ZovsIntervalVarI* x, std::int64_t v) { x->setLengthMin(v, 8, O); }
  static void setMax(ZovsIntervalVarI* x, std::int64_t v) { x->setLengthMax(v, 9, O); }
};
template <>
struct Quantity<3> {
  static std::int64_t min(const ZovsIntervalVarI* x) { return x->getSizeMin(); }
  static std::int64_t max(const ZovsIntervalVarI* x) { return x->getSizeMax(); }
  static void setMin(ZovsIntervalVarI* x, std::int64_t v) { x->setSizeMin(v, 11, O); }
  static void setMax(ZovsIntervalVarI* x, std::int64_t v) { x->setSizeMax(v, 12, O); }
};
}  // namespace

template <int Kind>
std::int64_t ZovsQuantityFloatEvalExpI<Kind>::getQuantityMin() const {
  return Quantity<Kind>::min(interval_);
}
template <int Kind>
std::int64_t ZovsQuantityFloatEvalExpI<Kind>::getQuantityMax() const {
  return Quantity<Kind>::max(interval_);
}
template <int Kind>
void ZovsQuantityFloatEvalExpI<Kind>::setQuantityMin(std::int64_t v) {
  // The size setter compares itself; the others only when tighter.
  if (interval_->isAbsent() || (Kind != 3 && v <= getQuantityMin())) return;
  Quantity<Kind>::setMin(interval_, v);
}
template <int Kind>
void ZovsQuantityFloatEvalExpI<Kind>::setQuantityMax(std::int64_t v) {
  if (interval_->isAbsent() || (Kind != 3 && v >= getQuantityMax())) return;
  Quantity<Kind>::setMax(interval_, v);
}

template class ZovsQuantityFloatEvalExpI<0>;
template class ZovsQuantityFloatEvalExpI<1>;
template class ZovsQuantityFloatEvalExpI<2>;
template class ZovsQuantityFloatEvalExpI<3>;

namespace {
template <int Kind>
ZovsIntervalFloatEvalExpI* makeEval(ZovsIntervalVarI* x, const ZovsSegmentedFunctionI* f, double absent) {
  auto* e = x->getManager()->make<ZovsQuantityFloatEvalExpI<Kind>>(x, f, absent);
  // Runs on the finished object because it asks for the quantity's bounds, which the derived class
  // supplies. If the function does not cover the range, the exception leaves here before anything
  // is subscribed.
  e->initialize();
  // Only the size kind listens to the size event; the other three listen to the bounds.
  e->attachToInterval(Kind == 3);
  // Made when the constraint or the objective that reads it is extracted, before any objective's
  // reading scope: an evaluation in the objective marks its interval too (which only keeps the
  // interval from being put off).
  ZovsNoteTimesRead(x);
  return e;
}
using EvalMaker = ZovsIntervalFloatEvalExpI* (*)(ZovsIntervalVarI*, const ZovsSegmentedFunctionI*, double);
// Indexed by kind, in the order start, end, length, size.
constexpr EvalMaker EvalMakers[] = {&makeEval<0>, &makeEval<1>, &makeEval<2>, &makeEval<3>};
}  // namespace

ZovsIntervalFloatEvalExpI* ZovsMakeIntervalFloatEval(int kind, ZovsIntervalVarI* interval,
                                                     const ZovsSegmentedFunctionI* function, double absentValue) {
  // An unknown kind gives null instead of an expression, so the caller must test the result.
  if (kind < 0 || kind > 3) return nullptr;
  return EvalMakers[kind](interval, function, absentValue);
}
