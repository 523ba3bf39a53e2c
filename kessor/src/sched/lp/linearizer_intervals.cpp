// The linear relaxation of the linearizer's interval terms, over the columns the relaxation made
// for each interval; the rows of an optional interval hold with its absent defaults when its
// presence column is 0.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_float_eval.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/lp/linearizer.h"
#include "zovp/sched/lp/linearizer_nodes.h"
#include "zovp/sched/lp/lp_subproblem.h"
#include "zovp/sched/overlap_length.h"

using L = ZovsLinearizerI;
using Ctx = ZovsLinearizerContextI;

// Results come back as c plus the column u, with u null when the value is a constant. An undecided
// interval contributes its own 0/1 presence column, so no extra column or row is needed here.
void L::ExecuteI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  u = nullptr;
  if (interval->isPresent()) {
    c = 1;
  } else if (interval->isAbsent()) {
    c = 0;
  } else {
    c = 0;
    u = context->getIntervalKey(interval, Ctx::Presence);
  }
}

void L::StartExpI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  u = nullptr;
  c = 0;
  if (interval->isAbsent()) {
    c = absentValue;
    return;
  }
  // This number picks the bounds in the switch and is also cast to a column kind below, so the
  // switch and the ColumnKind order must agree: 0 start, 1 end, 2 length.
  int kind = attribute();
  double lo, hi;
  switch (kind) {
    case 0:
      lo = static_cast<double>(interval->getStartMin());
      hi = static_cast<double>(interval->getStartMax());
      break;
    case 1:
      lo = static_cast<double>(interval->getEndMin());
      hi = static_cast<double>(interval->getEndMax());
      break;
    default:
      lo = static_cast<double>(interval->getLengthMin());
      hi = static_cast<double>(interval->getLengthMax());
      break;
  }
  const void* key = context->getIntervalKey(interval, static_cast<Ctx::ColumnKind>(kind));
  // A present interval needs no column of its own: the existing start, end or length column is
  // handed back, or the plain number once its bounds have met.
  if (interval->isPresent()) {
    if (lo != hi)
      u = key;
    else
      c = lo;
    return;
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  const void* presence = context->getIntervalKey(interval, Ctx::Presence);
  double v = absentValue;
  // The range is widened to contain the absent value, since the column has to take that value when
  // presence is 0.
  lp->addColumn(this, std::min(lo, v), std::max(hi, v));
  if (lo != hi) {
    double defaultValue =
        kind == 2 ? context->getAbsentDefault(interval, Ctx::End) - context->getAbsentDefault(interval, Ctx::Start)
                  : context->getAbsentDefault(interval, static_cast<Ctx::ColumnKind>(kind));
    // With presence p the row reads this - key + d p = d. At p = 1 it gives this = key. At p = 0
    // the key sits at its default, so this = default + d = v. For v = 0 and a default of 5, d is
    // -5 and 5 - 5 gives 0.
    double d = v - defaultValue;
    lp->addEq3(this, key, presence, 1, -1, d, d);
  } else {
    // For a fixed attribute the row this + (v - lo) p = v runs from v at p = 0 to lo at p = 1,
    // without using the interval's own column.
    lp->addEq2(this, presence, 1, v - lo, v);
  }
  u = this;
}

// The value is the sum of values[i] over the intervals that are present. Present ones go straight
// into c, absent ones are dropped, and the undecided ones are weighted by their presence columns.
// With none undecided, the result is c alone.
void L::AlternativeExprI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  c = 0;
  u = nullptr;
  std::vector<double> coefs;
  std::vector<const void*> keys;
  for (std::int64_t i = 0; i < count; ++i) {
    auto* x = static_cast<ZovsIntervalVarI*>(const_cast<void*>(intervals[i]->datum));
    if (x->isAbsent()) continue;
    if (x->isPresent()) {
      c += values[i];
      continue;
    }
    coefs.push_back(values[i]);
    keys.push_back(context->getIntervalKey(x, Ctx::Presence));
  }
  if (keys.empty()) return;
  ZovsLPSubProblemI* lp = context->getSubProblem();
  lp->addColumn(this, -1e20, 1e20);
  lp->addDefine(static_cast<double>(keys.size()), coefs.data(), keys.data(), this);
  u = this;
}

// ---- function evaluations and overlap lengths: a column over the term's current bounds

double L::IntervalVarEvalI::getAbsentValue(ZovsLinContext* context) {
  // This is the abscissa the argument takes when the interval is absent, not the value of the term
  // itself, which linearize reads from expr->getAbsentValue(). A length has no default of its own
  // here, so it is derived as end minus start.
  ZovsIntervalVarI* x = expr->getInterval();
  switch (attribute()) {
    case 0:
      return context->getAbsentDefault(x, Ctx::Start);
    case 1:
      return context->getAbsentDefault(x, Ctx::End);
    default:
      return context->getAbsentDefault(x, Ctx::End) - context->getAbsentDefault(x, Ctx::Start);
  }
}

const void* L::IntervalVarEvalI::getArgumentKey(ZovsLinContext* context) {
  return context->getIntervalKey(expr->getInterval(), static_cast<Ctx::ColumnKind>(attribute()));
}

std::int64_t L::IntervalVarEvalI::findSegment(double p) {
  const ZovsSegmentedFunctionI* f = expr->getFunction();
  // The search walks from the segment found last time, so calls with nearby abscissas are cheap.
  // It moves left or right as needed, stops at the first or last segment, and stores the result
  // for the next call. A negative cursor means no earlier result.
  std::int64_t i = cursor < 0 ? 0 : cursor;
  if (p < f->getSegment(i).x) {
    while (i > 0 && p < f->getSegment(i).x) --i;
  } else {
    while (i + 1 < f->getCount() && p >= f->getSegment(i).nextX()) ++i;
  }
  cursor = i;
  return i;
}

namespace {

// The caller's rounding mode is put back before returning, so linearize can mix samples rounded
// for the lower and upper sides without losing its own mode.
double evalRounded(const ZovPwlSegment& segment, double p, int mode) {
  int saved = ZovGetFpuRoundingMode();
  ZovSetFpuRoundingMode(mode);
  double r = segment.evaluate(p);
  ZovSetFpuRoundingMode(saved);
  return r;
}

// Lower convex hull (upper = false) or upper concave hull of points in increasing abscissa, in
// place; returns the number of hull segments (1 for fewer than three points).
std::size_t evalHull(std::vector<double>& xs, std::vector<double>& ys, bool upper) {
  if (xs.size() < 3) return 1;
  int saved = ZovGetFpuRoundingMode();
  ZovSetFpuRoundingMode(upper ? 2 : 3);
  std::size_t n = 0;
  for (std::size_t k = 0; k < xs.size(); ++k) {
    // The last kept point is dropped when it lies on or beyond the chord from its predecessor to
    // the new point. For the lower hull of (0,0), (1,2), (2,1), left = 2*2 = 4 and right = 1*1 =
    // 1, so (1,2) goes. Equality drops collinear points too, which saves redundant rows.
    while (n >= 2) {
      std::size_t i = n - 1;
      double left = (ys[i] - ys[i - 1]) * (xs[k] - xs[i - 1]);
      double right = (ys[k] - ys[i - 1]) * (xs[i] - xs[i - 1]);
      if (upper ? left <= right : left >= right)
        --n;
      else
        break;
    }
    // Writing in place works because n cannot exceed k, so no unread point is overwritten.
    xs[n] = xs[k];
    ys[n] = ys[k];
    ++n;
  }
  ZovSetFpuRoundingMode(saved);
  xs.resize(n);
  ys.resize(n);
  return n - 1;
}

}  // namespace

// Handles an absent interval as a constant, then a fixed argument, then the general case, where
// the function is sampled over the argument's range and enclosed between hull lines. lowerNeeded
// and upperNeeded decide which sides get rows.
void L::IntervalVarEvalI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  ZovsIntervalVarI* x = expr->getInterval();
  double v = expr->getAbsentValue();
  c = 0;
  u = nullptr;
  if (x->isAbsent()) {
    c = v;
    return;
  }
  bool present = x->isPresent();
  double lo = expr->getMin();
  double hi = expr->getMax();
  if (!present) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  const void* arg = getArgumentKey(context);
  const void* presence = present ? nullptr : context->getIntervalKey(x, Ctx::Presence);
  double k = present ? 0 : getAbsentValue(context);
  bool lower = lowerNeeded();
  bool upper = upperNeeded();
  const ZovsSegmentedFunctionI* f = expr->getFunction();
  // The mode set here lasts for the rest of the method, so each later exit has to restore the
  // saved one.
  int saved = ZovGetFpuRoundingMode();
  ZovSetFpuRoundingMode(3);
  double from = static_cast<double>(expr->getQuantityMin());
  double to = static_cast<double>(expr->getQuantityMax());
  // The column is created only on the paths that need one; infinite bounds are replaced by -1e20
  // and 1e20.
  auto column = [&] {
    lp->addColumn(this, std::isinf(lo) ? -1e20 : lo, std::isinf(hi) ? 1e20 : hi);
    u = this;
  };
  // With a fixed argument the term depends on presence alone: y = v + (g - v) p, which is g at p =
  // 1 and v at p = 0. It is written as an equality or as just the side that is needed.
  if (from == to) {
    double g = f->getSegment(findSegment(from)).evaluate(from);
    if (present) {
      c = g;
    } else {
      column();
      if (lower && upper)
        lp->addEq2(this, presence, 1, v - g, v);
      else if (lower)
        lp->addLe2(this, presence, -1, g - v, -v);
      else if (upper)
        lp->addLe2(this, presence, 1, v - g, v);
    }
    ZovSetFpuRoundingMode(saved);
    return;
  }
  // Sample the graph: each segment's start (or the range's start) and its last integer.
  std::vector<double> lx, ly, ux, uy;
  for (std::int64_t i = findSegment(from); i < f->getCount(); ++i) {
    const ZovPwlSegment& s = f->getSegment(i);
    double start = s.x;
    if (start > to) break;
    // Only the first segment visited can begin before the range, so clamping matters there alone;
    // later segments are sampled at their own start.
    double p = std::max(from, start);
    lx.push_back(p);
    ux.push_back(p);
    if (p == start) {
      ly.push_back(s.getStartValue());
      uy.push_back(s.getStartValue());
    } else {
      ly.push_back(evalRounded(s, p, 3));
      uy.push_back(evalRounded(s, p, 2));
    }
    // Arguments are integers, so the gap between a segment's last integer and the next start needs
    // no covering. With from = 3, to = 20 and a segment covering 0 up to 10, the samples are 3 and
    // 9. The tests below skip this second point when it would repeat the first, as in a segment
    // holding one integer.
    double last = s.nextX() - 1;
    if (start < to && from < last && start < last) {
      double q = std::min(to, last);
      lx.push_back(q);
      ux.push_back(q);
      ly.push_back(evalRounded(s, q, 3));
      uy.push_back(evalRounded(s, q, 2));
    }
  }
  column();
  // The row a arg + b y <= r, lifted for an undecided interval so that it holds at (K, v) when
  // the presence column is 0.
  auto line = [&](double a, double b, double r, bool equality) {
    // A row with a non-finite coefficient is left out. That only loosens the relaxation, and the
    // column bounds still hold.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(r)) return;
    if (present) {
      if (equality)
        lp->addEq2(arg, this, a, b, r);
      else
        lp->addLe2(arg, this, a, b, r);
      return;
    }
    // The lifted row is a arg + b y + s p <= s + r. At p = 1 the s cancels and the original row
    // remains; at p = 0 the right side is a k + b v, which (k, v) meets exactly.
    double s = a * k + b * v - r;
    if (equality)
      lp->addEq3(arg, this, presence, a, b, s, s + r);
    else
      lp->addLe3(arg, this, presence, a, b, s, s + r);
  };
  if (lx.size() == 2) {
    // The line through both points is a x + b y = r with b negative, so "<=" keeps y above it.
    // Points (2,3) and (6,11) give a = 8, b = -4, r = 4, hence y >= 2x - 1. Negating all three
    // numbers gives the upper side.
    double a = ly[1] - ly[0];
    double b = lx[0] - lx[1];
    double r = lx[0] * a + b * ly[0];
    if (lower && upper)
      line(a, b, r, true);
    else if (lower)
      line(a, b, r, false);
    else if (upper)
      line(-a, -b, -r, false);
  } else if (lx.size() > 2) {
    // The hulls use separate arrays because evalHull compacts its input in place and the two sides
    // were rounded differently.
    if (lower) {
      std::size_t n = evalHull(lx, ly, false);
      for (std::size_t i = 0; i < n; ++i) {
        double a = ly[i + 1] - ly[i];
        double b = lx[i] - lx[i + 1];
        line(a, b, lx[i] * a + ly[i] * b, false);
      }
    }
    if (upper) {
      std::size_t n = evalHull(ux, uy, true);
      for (std::size_t i = 0; i < n; ++i) {
        // The signs are reversed from the lower hull: b is now positive, so each row keeps y below
        // its segment.
        double a = uy[i] - uy[i + 1];
        double b = ux[i + 1] - ux[i];
        line(a, b, ux[i] * a + uy[i] * b, false);
      }
    }
  }
  ZovSetFpuRoundingMode(saved);
}

// ---- overlap length

namespace {

constexpr double OverlapInf = std::numeric_limits<double>::infinity();

// A value computed rounding upward.
template <class F>
double overlapUp(F&& f) {
  int saved = ZovGetFpuRoundingMode();
  ZovSetFpuRoundingMode(2);
  double r = f();
  ZovSetFpuRoundingMode(saved);
  return r;
}

// max(0, end of a - c): a column, or null when the difference is never positive.
const void* overlapEndMinusConst(Ctx* context, ZovsIntervalVarI* a, double c) {
  double eLo = static_cast<double>(a->getEndMin()), eHi = static_cast<double>(a->getEndMax());
  // Null stands for a term without a column; relaxCases then limits the overlap by the term's
  // constant upper bound instead.
  if (c >= eHi) return nullptr;
  ZovsLPSubProblemI* lp = context->getSubProblem();
  const void* en = context->getIntervalKey(a, Ctx::End);
  const void* k = lp->newKey();
  lp->addColumn(k, std::max(0.0, eLo - c), std::max(0.0, eHi - c));
  if (eLo < c) {
    lp->addLe2(en, k, 1, -1, c);
    // When the sign is undecided, k lies above both 0 and end - c, and below the chord from (eLo,
    // 0) to (eHi, eHi - c). For an end in [0,10] and c = 4 the chord row is 10k - 6 end <= 0, so k
    // <= 6 at end = 10. Rounding the right side up avoids cutting off valid points.
    lp->addLe2(k, en, eHi - eLo, c - eHi, overlapUp([&] { return eLo * (c - eHi); }));
  } else {
    lp->addEq2(k, en, 1, -1, -c);
  }
  return k;
}

// max(0, c - start of a).
const void* overlapConstMinusStart(Ctx* context, ZovsIntervalVarI* a, double c) {
  double sLo = static_cast<double>(a->getStartMin()), sHi = static_cast<double>(a->getStartMax());
  if (sLo >= c) return nullptr;
  ZovsLPSubProblemI* lp = context->getSubProblem();
  const void* s = context->getIntervalKey(a, Ctx::Start);
  const void* k = lp->newKey();
  lp->addColumn(k, std::max(0.0, c - sHi), std::max(0.0, c - sLo));
  if (sHi > c) {
    lp->addLe2(k, s, -1, -1, -c);
    // The chord falls from c - sLo at the earliest start to 0 at the latest. For a start in [2,12]
    // and c = 7 it is 10k + 5s <= 60, giving k <= 5 at s = 2 and k <= 0 at s = 12.
    lp->addLe2(k, s, sHi - sLo, c - sLo, overlapUp([&] { return sHi * (c - sLo); }));
  } else {
    lp->addEq2(k, s, 1, 1, c);
  }
  return k;
}

// max(0, end of b - start of a).
const void* overlapEndMinusStart(Ctx* context, ZovsIntervalVarI* a, ZovsIntervalVarI* b) {
  double sLo = static_cast<double>(a->getStartMin()), sHi = static_cast<double>(a->getStartMax());
  double eLo = static_cast<double>(b->getEndMin()), eHi = static_cast<double>(b->getEndMax());
  // A fixed start or end reduces this to a one-variable case, which also ensures that the width
  // used as a coefficient below is not zero.
  if (sLo == sHi) return overlapEndMinusConst(context, b, sLo);
  if (eLo == eHi) return overlapConstMinusStart(context, a, eLo);
  if (eHi <= sLo) return nullptr;
  ZovsLPSubProblemI* lp = context->getSubProblem();
  const void* s = context->getIntervalKey(a, Ctx::Start);
  const void* en = context->getIntervalKey(b, Ctx::End);
  const void* k = lp->newKey();
  lp->addColumn(k, std::max(0.0, eLo - sHi), std::max(0.0, eHi - sLo));
  if (eLo < sHi) {
    lp->addLe3(en, s, k, 1, -1, -1, 0);
    // This is the chord over the difference end - start, from eLo - sHi to eHi - sLo. With start
    // in [0,4] and end in [2,10] it reads 12k + 10 start - 10 end <= 20, so k reaches at most 10
    // at the widest difference and 0 at the narrowest.
    lp->addLe3(k, s, en, (eHi - eLo) + (sHi - sLo), eHi - sLo, sLo - eHi,
               overlapUp([&] { return (sHi - eLo) * (eHi - sLo); }));
  } else {
    lp->addEq3(k, en, s, 1, -1, 1, 0);
  }
  return k;
}

}  // namespace

// Evaluates the overlap with both intervals at their absent defaults, or the first against the
// fixed window. The result is used only when one presence column governs everything, so that a 0
// there puts all the columns involved at their defaults.
double L::OverlapLengthExpI::getValueAtAbsentDefaults(ZovsLinContext* context) {
  ZovsIntervalVarI* a = expr->getFirst();
  ZovsIntervalVarI* b = expr->getSecond();
  double e1 = context->getAbsentDefault(a, Ctx::End), s1 = context->getAbsentDefault(a, Ctx::Start);
  double e2 = b ? context->getAbsentDefault(b, Ctx::End) : static_cast<double>(expr->getWindowEnd());
  double s2 = b ? context->getAbsentDefault(b, Ctx::Start) : static_cast<double>(expr->getWindowStart());
  return std::max(0.0, std::min(e1, e2) - std::max(s1, s2));
}

// Returns a column that is 1 exactly when the undecided intervals are all present. single is set
// when one presence decides the whole term; it stays false when one interval may be absent while
// the other is present. Known implications are used first, to avoid a new binary column.
const void* L::OverlapLengthExpI::getJointPresence(ZovsLinContext* context, bool& single) {
  ZovsIntervalVarI* a = expr->getFirst();
  ZovsIntervalVarI* b = expr->getSecond();
  single = !b || b == a;
  if (b && b != a && !b->isPresent()) {
    if (a->isPresent()) return context->getIntervalKey(b, Ctx::Presence);
    // bImpliesA: b's presence implies a's; aImpliesB the converse.
    bool bImpliesA = false, aImpliesB = false;
    a->getPresenceRelation(b, bImpliesA, aImpliesB);
    if (bImpliesA && !aImpliesB) return context->getIntervalKey(b, Ctx::Presence);
    if (bImpliesA && aImpliesB) {
      single = true;
      return context->getIntervalKey(a, Ctx::Presence);
    }
    if (aImpliesB) return context->getIntervalKey(a, Ctx::Presence);
    ZovsLPSubProblemI* lp = context->getSubProblem();
    const void* pa = context->getIntervalKey(a, Ctx::Presence);
    const void* pb = context->getIntervalKey(b, Ctx::Presence);
    // z is the conjunction of the two presences: it cannot exceed either one, and pa + pb - z <= 1
    // forces it to 1 when both are 1.
    const void* z = lp->newKey();
    lp->addBinaryColumn(z);
    lp->addLe2(z, pa, 1, -1, 0);
    lp->addLe2(z, pb, 1, -1, 0);
    lp->addLe3(pa, pb, z, 1, 1, -1, 1);
    return z;
  }
  return context->getIntervalKey(a, Ctx::Presence);
}

// The overlap is the smallest of four terms: the two lengths and the two end-minus-start
// differences. Each term considered bounds it from above. The lower side is not convex, so it is
// handled separately through a chord on one chosen term.
const void* L::OverlapLengthExpI::relaxCases(ZovsLinContext* context, const void* presence) {
  ZovsLPSubProblemI* lp = context->getSubProblem();
  ZovsIntervalVarI* a = expr->getFirst();
  ZovsIntervalVarI* b = expr->getSecond();
  double h = static_cast<double>(expr->lowerBoundAll());
  double d = static_cast<double>(expr->upperBoundActive());
  double e = static_cast<double>(expr->lowerBoundActive());
  const void* overlap = expr;
  if (!presence) {
    lp->addColumn(overlap, e, d);
  } else {
    // With a joint presence p the overlap is held between e p and d p, so it drops to 0 when p is
    // 0.
    lp->addColumn(overlap, 0, d);
    lp->addLe2(overlap, presence, 1, -d, 0);
    if (e != 0) lp->addLe2(presence, overlap, e, -1, 0);
  }
  const void* terms[4] = {nullptr, nullptr, nullptr, nullptr};
  double los[4], his[4];
  for (int j = 0; j < 4; ++j) {
    los[j] = static_cast<double>(expr->termLowerBound(j));
    his[j] = static_cast<double>(expr->termUpperBound(j));
    // A term whose lower bound exceeds d cannot tighten the overlap, which is already capped at d.
    bool considered = h == e ? expr->isCaseActive(j) : los[j] <= d;
    if (!considered) continue;
    const void* t = nullptr;
    if (los[j] < his[j]) {
      switch (j) {
        case 0:
          t = context->getIntervalKey(a, Ctx::Length);
          break;
        case 1:
          t = b ? context->getIntervalKey(b, Ctx::Length) : nullptr;
          break;
        case 2:
          t = b ? overlapEndMinusStart(context, a, b)
                : overlapConstMinusStart(context, a, static_cast<double>(expr->getWindowEnd()));
          break;
        default:
          t = b ? overlapEndMinusStart(context, b, a)
                : overlapEndMinusConst(context, a, static_cast<double>(expr->getWindowStart()));
          break;
      }
    }
    if (t)
      lp->addLe2(overlap, t, 1, -1, 0);
    else
      lp->restrictColumn(overlap, 0, his[j]);
    terms[j] = t;
  }
  if (!lowerNeeded()) return overlap;
  std::int64_t selector = expr->getSelector();
  if (selector >= 0) {
    // One case realises the overlap: it is that case's term (U <= T is already there).
    if (terms[selector] && !presence) lp->addEq2(overlap, terms[selector], 1, -1, 0);
    return overlap;
  }
  // The search keeps one candidate term T with a column, and m, the least lower bound among the
  // other active terms. The minimum of all terms is then at least min(T, m).
  double m = OverlapInf;
  int candidate = -1;
  for (int j = 0; j < 4; ++j) {
    if (!expr->isCaseActive(j)) continue;
    if (candidate < 0) {
      if (!terms[j]) {
        m = std::min(m, los[j]);
      } else if (los[j] >= m) {
        continue;
      } else if (los[j] > e) {
        m = los[j];
      } else {
        candidate = j;
      }
    } else if (los[j] < m) {
      m = los[j];
      // Another term can already be as low as the candidate, so a chord would not rise above the
      // candidate's own lower bound and no row is worth adding.
      if (los[j] <= los[candidate]) return overlap;
    }
  }
  if (candidate < 0) return overlap;
  double lo = los[candidate], hi = his[candidate];
  if (!(lo < m)) return overlap;
  // min(T, M) equals T on [lo, hi] when M is at least hi: the chord ends at (hi, min(M, hi)).
  double top = std::min(m, hi);
  const void* q = overlap;
  if (presence) {
    q = lp->newKey();
    lp->addColumn(q, lo, hi);
    lp->addLe2(overlap, q, 1, -1, 0);
  }
  // The row keeps q above the chord from (lo, lo) to (hi, top). For lo = 2, hi = 10 and m = 6 it
  // is -8q + 4T <= -8, giving q >= 2 at T = 2 and q >= 6 at T = 10.
  lp->addLe2(q, terms[candidate], lo - hi, top - lo, overlapUp([&] { return (top - hi) * lo; }));
  return overlap;
}

void L::OverlapLengthExpI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  ZovsIntervalVarI* a = expr->getFirst();
  ZovsIntervalVarI* b = expr->getSecond();
  double f = static_cast<double>(expr->getAbsentValue());
  c = 0;
  u = nullptr;
  if ((expr->getFlags() & ZovsOverlapLengthExpI::AbsentValued) || a->isAbsent() || (b && b->isAbsent())) {
    c = f;
    return;
  }
  double h = static_cast<double>(expr->lowerBoundAll());
  double l = static_cast<double>(expr->upperBoundActive());
  bool certain = (expr->getFlags() & ZovsOverlapLengthExpI::BothPresent) || (a->isPresent() && (!b || b->isPresent()));
  // Unless both intervals are certain to be present, the range has to include the absent value f
  // as well.
  double lower = certain ? h : std::min(h, f);
  double upper = certain ? l : std::max(f, l);
  if (lower == upper) {
    c = lower;
    return;
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  bool single = false;
  const void* presence = certain ? nullptr : getJointPresence(context, single);
  if (h == l) {
    if (f != h) {
      lp->addColumn(this, lower, upper);
      // When the overlap is the same in every present case, presence alone decides: the row gives
      // h at 1 and f at 0.
      lp->addEq2(this, presence, 1, f - h, f);
      u = this;
    } else {
      c = f;
    }
    return;
  }
  // A single presence is not passed on, since the interval columns then fall to their defaults
  // together and the overlap column follows them. Otherwise relaxCases must force the overlap to 0
  // itself.
  const void* overlap = relaxCases(context, presence && !single ? presence : nullptr);
  u = overlap;
  if (!presence) return;
  // w is what must be added at absence to reach f. If the defaults overlap by 5 and f is 3, w is
  // -2. The row this - overlap + w p = w then gives 5 - 2 = 3 at p = 0 and the overlap itself at p
  // = 1. When w is 0 the overlap column already serves as the result.
  double w = single ? f - getValueAtAbsentDefaults(context) : f;
  if (w == 0) return;
  lp->addColumn(this, lower, upper);
  lp->addEq3(this, overlap, presence, 1, -1, w, w);
  u = this;
}
