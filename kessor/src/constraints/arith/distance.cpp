/*
 * Ties two integer variables to their distance, held either in a third variable or as a constant
 * limit. The makers at the end build the variables and constraints; post() attaches demons to
 * variables, and later range changes rerun the filters, which narrow bounds and cut holes.
 * Variable distances use clamped arithmetic throughout, while the constant limits come in a
 * clamped and a plain form, picked by an overflow test when the constraint is made. The two
 * constant forms are each other's opposites and build one another through the makers.
 */
#include "zovp/constraints/arith/distance.h"

#include <algorithm>

#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_handles.h"

namespace {

// Range end as a double, so the overflow tests can form sums that might not fit in 64 bits.
constexpr double IntMaxAsDouble = static_cast<double>(ZovIntMax);

// a - b clamped to the engine range.
std::int64_t clampedMinus(std::int64_t a, std::int64_t b) { return ZovSaturatedAdd(a, -b); }
std::int64_t clampedPlus(std::int64_t a, std::int64_t b) { return ZovSaturatedAdd(a, b); }

// The plain sum relies on the makers having ruled out overflow for the operands' ranges before
// choosing Clamped = false.
template <bool Clamped>
std::int64_t plus(std::int64_t a, std::int64_t b) {
  return Clamped ? ZovSaturatedAdd(a, b) : a + b;
}

ZovKSRConstraintI* constantConstraint(ZovManagerI* m, bool value) {
  ZovKSRConstraintI* t = m->getTrueConstraint();
  return value ? t : t->getOpposite();
}

// Removes [lo, hi] from v when the interval is not empty and meets v's range.
void removeHole(ZovKSRIntVarI* v, std::int64_t lo, std::int64_t hi) {
  if (lo <= hi && v->getMax() >= lo && hi >= v->getMin()) v->removeRange(lo, hi);
}

using DistXDemon = ZovOwnerDemonT<ZovDistanceI, &ZovDistanceI::filterFromX>;
using DistYDemon = ZovOwnerDemonT<ZovDistanceI, &ZovDistanceI::filterFromY>;
using DistDDemon = ZovOwnerDemonT<ZovDistanceI, &ZovDistanceI::propagateDistance>;
using AsymXDemon = ZovOwnerDemonT<ZovAsymmetricDistanceI, &ZovAsymmetricDistanceI::fromX>;
using AsymYDemon = ZovOwnerDemonT<ZovAsymmetricDistanceI, &ZovAsymmetricDistanceI::fromY>;
using AsymDDemon = ZovOwnerDemonT<ZovAsymmetricDistanceI, &ZovAsymmetricDistanceI::queueLow>;

}  // namespace

// ---------------------------------------------------------------------------------------------
// D = |x - y|

ZovDistanceI::ZovDistanceI(ZovKSRIntVarI* x, ZovKSRIntVarI* y, ZovKSRIntVarI* d)
    : ZovKSRConstraintI(x->getManager()), x_(x), y_(y), d_(d) {}

// A variable already fixed gets no demon, since its range has nothing left to lose.
void ZovDistanceI::post() {
  if (!x_->isFixed()) x_->whenRange(manager_->make<DistXDemon>(this, "ZovKSRDistCallXDemon"));
  if (!y_->isFixed()) y_->whenRange(manager_->make<DistYDemon>(this, "ZovKSRDistCallYDemon"));
  if (!d_->isFixed()) d_->whenRange(manager_->make<DistDDemon>(this, "ZovKSRDistCallDDemon"));
}

// Narrows d_ from both ranges, then b from a and d_; a itself is left alone, so propagate() calls
// it in both directions. With a in [0, 3] and b in [10, 12], d_ becomes [7, 12]: 10 - 3 is the
// closest pair and 12 - 0 the farthest.
void ZovDistanceI::filterFrom(ZovKSRIntVarI* a, ZovKSRIntVarI* b) {
  std::int64_t amin = a->getMin(), amax = a->getMax(), bmin = b->getMin(), bmax = b->getMax();
  std::int64_t lo = std::max<std::int64_t>({0, clampedMinus(amin, bmax), clampedMinus(bmin, amax)});
  d_->setRange(lo, std::max(clampedMinus(bmax, amin), clampedMinus(amax, bmin)));
  // Read back from d_ instead of reusing the computed limits, because d_ may already have been
  // tighter.
  std::int64_t dmin = d_->getMin(), dmax = d_->getMax();
  b->setRange(clampedMinus(amin, dmax), clampedPlus(amax, dmax));
  // Drops each b that is closer than dmin to all of a's range, that is, above amax - dmin and
  // below amin + dmin. For a in [0, 3] and dmin = 7 this removes [-3, 6]. A wide a makes the
  // interval empty and nothing is removed.
  removeHole(b, clampedPlus(clampedMinus(amax, dmin), 1), clampedMinus(clampedPlus(amin, dmin), 1));
}

void ZovDistanceI::filterFromMax() {
  std::int64_t dmax = d_->getMax();
  y_->setRange(clampedMinus(x_->getMin(), dmax), clampedPlus(x_->getMax(), dmax));
  x_->setRange(clampedMinus(y_->getMin(), dmax), clampedPlus(y_->getMax(), dmax));
}

// With dmin = 0 the interval runs from max + 1 to min - 1, so it is empty. With dmin = 1 and x_
// fixed at 5 it is exactly [5, 5], which makes y_ differ from x_.
void ZovDistanceI::filterFromMin() {
  std::int64_t dmin = d_->getMin();
  removeHole(y_, clampedPlus(clampedMinus(x_->getMax(), dmin), 1), clampedMinus(clampedPlus(x_->getMin(), dmin), 1));
  removeHole(x_, clampedPlus(clampedMinus(y_->getMax(), dmin), 1), clampedMinus(clampedPlus(y_->getMin(), dmin), 1));
}

// The last two steps run again on both variables because the second filterFrom may have tightened
// d_ after y_ was filtered.
void ZovDistanceI::propagate() {
  filterFrom(x_, y_);
  filterFrom(y_, x_);
  filterFromMax();
  filterFromMin();
}

// Does just the half that depends on the bound of d_ that moved: the maximum limits how far apart
// the variables are, the minimum cuts the hole between them.
void ZovDistanceI::propagateDistance() {
  if (d_->getMax() != d_->getPreviousMax()) filterFromMax();
  if (d_->getMin() != d_->getPreviousMin()) filterFromMin();
}

// ---------------------------------------------------------------------------------------------
// d = x - y

ZovAsymmetricDistanceI::ZovAsymmetricDistanceI(ZovKSRIntVarI* x, ZovKSRIntVarI* y, ZovKSRIntVarI* d)
    : ZovKSRConstraintI(x->getManager()), x_(x), y_(y), d_(d) {}

// d_ is watched for domain changes, not just range changes, because losing 0 from its interior
// opens a hole for x_ and y_ without moving a bound.
void ZovAsymmetricDistanceI::post() {
  if (!x_->isFixed()) x_->whenRange(manager_->make<AsymXDemon>(this, "ZovKSRAsymDistCallXDemon"));
  if (!y_->isFixed()) y_->whenRange(manager_->make<AsymYDemon>(this, "ZovKSRAsymDistCallYDemon"));
  if (!d_->isFixed()) d_->whenDomain(manager_->make<AsymDDemon>(this, "ZovKSRAsymDistCallDDemon"));
}

void ZovAsymmetricDistanceI::filterDistance() {
  d_->setRange(clampedMinus(x_->getMin(), y_->getMax()), clampedMinus(x_->getMax(), y_->getMin()));
}

// True when 0 lies strictly inside d_'s range but has been removed, meaning x_ and y_ must differ.
// The outputs are the nearest remaining values on each side of 0, and are written only when the
// result is true.
bool ZovAsymmetricDistanceI::holeAroundZero(std::int64_t& below, std::int64_t& above) const {
  if (!(d_->getMin() < 0 && 0 < d_->getMax()) || d_->isInDomain(0)) return false;
  below = d_->getPreviousValue(0);
  above = d_->getNextValue(0);
  return true;
}

void ZovAsymmetricDistanceI::filterX() {
  x_->setRange(clampedPlus(y_->getMin(), d_->getMin()), clampedPlus(y_->getMax(), d_->getMax()));
  std::int64_t below, above;
  // x_ must be at most y_ + below or at least y_ + above. With y_ in [10, 12], below = -3 and
  // above = 4, the reachable values stop at 9 and resume at 14, so [10, 13] goes.
  if (holeAroundZero(below, above))
    removeHole(x_, clampedPlus(clampedPlus(y_->getMax(), below), 1), clampedMinus(clampedPlus(y_->getMin(), above), 1));
}

void ZovAsymmetricDistanceI::filterY() {
  y_->setRange(clampedMinus(x_->getMin(), d_->getMax()), clampedMinus(x_->getMax(), d_->getMin()));
  std::int64_t below, above;
  // Since y_ = x_ - d_, the two sides swap: above gives the lower edge of the hole and below the
  // upper. With x_ in [10, 12], below = -3 and above = 4, y_ loses [9, 12].
  if (holeAroundZero(below, above))
    removeHole(y_, clampedPlus(clampedMinus(x_->getMax(), above), 1),
               clampedMinus(clampedMinus(x_->getMin(), below), 1));
}

// d_ is narrowed first so that both variable filters work from its new bounds.
void ZovAsymmetricDistanceI::propagate() {
  filterDistance();
  filterX();
  filterY();
}

// ---------------------------------------------------------------------------------------------
// |x - y| <= k and |x - y| >= k

template <bool Clamped>
void ZovKSRMaxDistanceI<Clamped>::post() {
  // The constraint itself serves as the demon.
  x_->whenRange(this);
  y_->whenRange(this);
}

template <bool Clamped>
void ZovKSRMaxDistanceI<Clamped>::propagate() {
  y_->setRange(plus<Clamped>(x_->getMin(), -k_), plus<Clamped>(x_->getMax(), k_));
  x_->setRange(plus<Clamped>(y_->getMin(), -k_), plus<Clamped>(y_->getMax(), k_));
}

// Range events are enough here, because isFalse() reads nothing but bounds.
template <bool Clamped>
void ZovKSRMaxDistanceI<Clamped>::metaPostDemon(ZovKSRDemonI* demon) {
  x_->whenRange(demon);
  y_->whenRange(demon);
}

template <bool Clamped>
ZovKSRConstraintI* ZovKSRMaxDistanceI<Clamped>::makeOpposite() {
  // Over integers, a distance not at most k_ is at least k_ + 1.
  return ZovKSRMakeMinDistance(x_, y_, k_ + 1);
}

// Certain violation: the two ranges lie more than k_ apart, as with x_ in [0, 2], y_ in [9, 12]
// and k_ = 5, where 9 > 7. The clamped form compares in doubles, since the integer sums may
// overflow.
template <bool Clamped>
bool ZovKSRMaxDistanceI<Clamped>::isFalse() const {
  if (Clamped) {
    double k = static_cast<double>(k_);
    return static_cast<double>(y_->getMin()) > static_cast<double>(x_->getMax()) + k ||
           static_cast<double>(x_->getMin()) > static_cast<double>(y_->getMax()) + k;
  }
  return y_->getMin() > x_->getMax() + k_ || x_->getMin() > y_->getMax() + k_;
}

template <bool Clamped>
void ZovKSRMinDistanceI<Clamped>::post() {
  x_->whenRange(this);
  y_->whenRange(this);
}

// m_ is the required distance less one, so the removed interval includes its ends. For a distance
// of at least 3, m_ = 2, and x_ fixed at 5 removes [3, 7] from y_. Once a range is wider than 2 *
// m_, lo exceeds hi and the other variable loses nothing.
template <bool Clamped>
void ZovKSRMinDistanceI<Clamped>::propagate() {
  std::int64_t lo = plus<Clamped>(x_->getMax(), -m_), hi = plus<Clamped>(x_->getMin(), m_);
  if (lo <= hi) y_->removeRange(lo, hi);
  lo = plus<Clamped>(y_->getMax(), -m_);
  hi = plus<Clamped>(y_->getMin(), m_);
  if (lo <= hi) x_->removeRange(lo, hi);
}

template <bool Clamped>
void ZovKSRMinDistanceI<Clamped>::metaPostDemon(ZovKSRDemonI* demon) {
  x_->whenRange(demon);
  y_->whenRange(demon);
}

template <bool Clamped>
ZovKSRConstraintI* ZovKSRMinDistanceI<Clamped>::makeOpposite() {
  // No adjustment is needed: m_ is already the largest distance that violates this constraint.
  return ZovKSRMakeMaxDistance(x_, y_, m_);
}

// Certain violation: even the farthest pair is within m_. With x_ in [4, 5] and m_ = 2, this holds
// once y_ lies inside [3, 6].
template <bool Clamped>
bool ZovKSRMinDistanceI<Clamped>::isFalse() const {
  if (Clamped) {
    double m = static_cast<double>(m_);
    return static_cast<double>(y_->getMin()) >= static_cast<double>(x_->getMax()) - m &&
           static_cast<double>(y_->getMax()) <= static_cast<double>(x_->getMin()) + m;
  }
  return y_->getMin() >= x_->getMax() - m_ && y_->getMax() <= x_->getMin() + m_;
}

// The member bodies live in this source file, so both forms are instantiated here for other users
// to link against.
template class ZovKSRMaxDistanceI<false>;
template class ZovKSRMaxDistanceI<true>;
template class ZovKSRMinDistanceI<false>;
template class ZovKSRMinDistanceI<true>;

// ---------------------------------------------------------------------------------------------
// Makers

bool ZovKSRMaxDistanceMayOverflow(const ZovKSRIntExpI* x, const ZovKSRIntExpI* y, std::int64_t k) {
  // Covers the same four sums that propagate() forms, in doubles so that the test cannot wrap.
  double kd = static_cast<double>(k);
  return static_cast<double>(x->getMin()) - kd < -IntMaxAsDouble ||
         static_cast<double>(x->getMax()) + kd > IntMaxAsDouble ||
         static_cast<double>(y->getMin()) - kd < -IntMaxAsDouble ||
         static_cast<double>(y->getMax()) + kd > IntMaxAsDouble;
}

// Takes the distance k but tests k - 1, the value the constraint stores. The pairing follows
// propagate(): maximum minus m, minimum plus m.
bool ZovKSRMinDistanceMayOverflow(const ZovKSRIntExpI* x, const ZovKSRIntExpI* y, std::int64_t k) {
  double m = static_cast<double>(k) - 1;
  return static_cast<double>(x->getMax()) - m < -IntMaxAsDouble ||
         static_cast<double>(x->getMin()) + m > IntMaxAsDouble ||
         static_cast<double>(y->getMax()) - m < -IntMaxAsDouble ||
         static_cast<double>(y->getMin()) + m > IntMaxAsDouble;
}

// Creates d with the tightest bounds the current ranges allow and adds the constraint to the
// manager itself, so the caller just uses the returned expression.
ZovKSRIntExpI* ZovKSRMakeDistance(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  ZovManagerI* m = x->getManager();
  std::int64_t xmin = x->getMin(), xmax = x->getMax(), ymin = y->getMin(), ymax = y->getMax();
  std::int64_t lo = std::max<std::int64_t>({0, clampedMinus(xmin, ymax), clampedMinus(ymin, xmax)});
  std::int64_t hi = std::max(clampedMinus(ymax, xmin), clampedMinus(xmax, ymin));
  ZovKSRIntVarI* d = ZovKSRIntVar(m, lo, hi).getImpl();
  m->add(m->make<ZovDistanceI>(x->getIntVar(), y->getIntVar(), d));
  return d;
}

ZovKSRIntExpI* ZovKSRMakeAsymDistance(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  ZovManagerI* m = x->getManager();
  ZovKSRIntVarI* d =
      ZovKSRIntVar(m, clampedMinus(x->getMin(), y->getMax()), clampedMinus(x->getMax(), y->getMin())).getImpl();
  m->add(m->make<ZovAsymmetricDistanceI>(x->getIntVar(), y->getIntVar(), d));
  return d;
}

// Unlike the maker above, this returns the constraint without adding it; that is left to the
// caller.
ZovKSRConstraintI* ZovKSRMakeEqAsymDistance(ZovKSRIntExpI* d, ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  ZovManagerI* m = x->getManager();
  return m->make<ZovAsymmetricDistanceI>(x->getIntVar(), y->getIntVar(), d->getIntVar());
}

ZovKSRConstraintI* ZovKSRMakeMaxDistance(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::int64_t k) {
  ZovManagerI* m = x->getManager();
  // Must come before the identity test: a negative limit fails even for x == y, whose distance is
  // 0.
  if (k < 0) return constantConstraint(m, false);
  if (x == y) return constantConstraint(m, true);
  ZovKSRIntVarI* xv = x->getIntVar();
  ZovKSRIntVarI* yv = y->getIntVar();
  if (ZovKSRMaxDistanceMayOverflow(x, y, k)) return m->make<ZovKSRMaxDistanceI<true>>(xv, yv, k);
  return m->make<ZovKSRMaxDistanceI<false>>(xv, yv, k);
}

ZovKSRConstraintI* ZovKSRMakeMinDistance(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::int64_t k) {
  ZovManagerI* m = x->getManager();
  // Tested before identity, as a distance of at least 0 holds even when x and y are the same
  // expression.
  if (k <= 0) return constantConstraint(m, true);
  if (x == y) return constantConstraint(m, false);
  ZovKSRIntVarI* xv = x->getIntVar();
  ZovKSRIntVarI* yv = y->getIntVar();
  // Both forms receive k - 1, the value that propagate(), isFalse() and makeOpposite() expect in
  // m_.
  if (ZovKSRMinDistanceMayOverflow(x, y, k)) return m->make<ZovKSRMinDistanceI<true>>(xv, yv, k - 1);
  return m->make<ZovKSRMinDistanceI<false>>(xv, yv, k - 1);
}
