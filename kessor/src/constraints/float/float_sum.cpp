/*
 * Builds sums of float expressions in two forms, and scalar products with constants on top of
 * them. One form is an expression that computes its bounds from its terms and hands a demanded
 * range down to them. The other is a variable tied to the terms by a constraint, which adjusts
 * running bounds as single terms change and asks for a full pass when some term may be narrowed.
 * Both take fixed terms out of the working part and fold them into separate totals. Lower sums are
 * rounded down and upper sums up.
 */
#include "zovp/constraints/float/float_sum.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

#include "zovp/constraints/float/float_linear.h"
#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/manager.h"

namespace {
constexpr double floatSumInf = std::numeric_limits<double>::infinity();
// From this many terms on, a computed sum is split into a tree of smaller sums.
constexpr std::int64_t floatSumGroupSize = 30;

// A private copy is needed because recompute reorders terms_ and must leave the caller's array
// alone. An empty sum still gets one slot.
ZovKSRFloatExpI** copyTerms(ZovManagerI* m, std::int64_t n, ZovKSRFloatExpI* const* terms) {
  auto** copy = static_cast<ZovKSRFloatExpI**>(m->alloc((n ? n : 1) * sizeof(ZovKSRFloatExpI*)));
  for (std::int64_t i = 0; i < n; ++i) copy[i] = terms[i];
  return copy;
}

// A width that is NaN counts as unfixed: it beats every other width.
double widerOf(double best, double w) { return (std::isnan(w) || w > best) ? (std::isnan(w) ? floatSumInf : w) : best; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Computed sum

ZovKSRFloatArraySumI::ZovKSRFloatArraySumI(ZovManagerI* manager, std::int64_t n, ZovKSRFloatExpI* const* terms)
    : ZovKSRFloatExpI(manager, -floatSumInf, floatSumInf),
      minInfinite_(0),
      maxInfinite_(0),
      maxWidth_(0),
      count_(n),
      terms_(copyTerms(manager, n, terms)),
      fixedMax_(0),
      fixedMin_(0),
      n_(n),
      fixedStamp_(0) {
  for (std::int64_t i = 0; i < n; ++i) terms_[i]->addDependent(this);
}

// Must run before the fields are written, or the new values would be the ones restored. Under one
// stamp a single save is enough.
void ZovKSRFloatArraySumI::saveFixedState() {
  if (fixedStamp_ == manager_->getStamp()) return;
  fixedStamp_ = manager_->getStamp();
  manager_->saveValue(&count_);
  manager_->saveValue(&fixedMin_);
  manager_->saveValue(&fixedMax_);
}

// The terms before count_ are unfixed; those behind it are fixed and contained in fixedMin_ and
// fixedMax_. Swaps happen inside the front part, so when backtracking restores a larger count_,
// the same set of terms stands before it, perhaps in another order. That is why terms_ itself is
// not saved.
void ZovKSRFloatArraySumI::recompute() {
  // The results are dropped. The loops below read stored bounds, so the terms are asked for their
  // bounds beforehand.
  for (std::int64_t j = 0; j < count_; ++j) terms_[j]->getMin();
  ZovRoundingState saved;
  double low = 0, width = 0;
  std::int64_t lowInfinite = 0;
  for (std::int64_t j = 0; j < count_;) {
    ZovKSRFloatExpI* t = terms_[j];
    double m = t->getStoredMin(), M = t->getStoredMax();
    // An infinite width, or NaN from two equal infinities, is not 0, so such a term stays among
    // the unfixed ones.
    if (M - m == 0) {
      saveFixedState();
      terms_[j] = terms_[count_ - 1];
      terms_[count_ - 1] = t;
      --count_;
      fixedMin_ = ZovFloatAddDown(fixedMin_, m);
      fixedMax_ = ZovFloatAddUp(fixedMax_, M);
      // The index stays, since the term swapped into this place has not been looked at yet.
      continue;
    }
    low = ZovFloatAddDown(low, m);
    width = widerOf(width, M - m);
    if (m == -floatSumInf) ++lowInfinite;
    ++j;
  }
  min_ = ZovFloatAddDown(low, fixedMin_);
  maxWidth_ = width;
  double high = 0;
  std::int64_t highInfinite = 0;
  // Runs after count_ is settled: a term fixed in the first loop is already in fixedMax_ and would
  // otherwise be added twice.
  for (std::int64_t j = 0; j < count_; ++j) {
    double M = terms_[j]->getStoredMax();
    high = ZovFloatAddUp(high, M);
    if (M == floatSumInf) ++highInfinite;
  }
  max_ = ZovFloatAddUp(high, fixedMax_);
  minInfinite_ = lowInfinite;
  maxInfinite_ = highInfinite;
  saved.restore();
}

// Values shared by the summands during one setRangeImpl call. lowGap is the demanded min less the
// largest sum, highGap the demanded max less the smallest sum.
struct ZovKSRFloatArraySumI::Gaps {
  double a, b, lowGap, highGap;
  bool canRaise, canLower;
  // Exactly one summand with an infinite max (min) may still be bounded when the gap cannot be used.
  bool oneInfiniteMax, oneInfiniteMin;
  // Sums of the other summands' maxima (minima) for the one summand with an infinite max (min).
  double othersMax, othersMin;
};

// Writes the new min and max of summand j, infinite where nothing follows. With x in 0..10, y in
// 0..5 and a demanded min of 12, lowGap is 12 - 15 = -3, so x must reach 10 - 3 = 7 and y must
// reach 5 - 3 = 2.
void ZovKSRFloatArraySumI::summandBounds(const Gaps& g, std::int64_t j, double* out) const {
  ZovKSRFloatExpI* t = terms_[j];
  double m = t->getMin(), M = t->getMax();
  out[0] = -floatSumInf;
  out[1] = floatSumInf;
  if (g.canRaise)
    out[0] = ZovFloatAddDown(g.lowGap, M);
  else if (g.oneInfiniteMax && M == floatSumInf)
    out[0] = ZovFloatSubDown(g.a, g.othersMax);
  if (g.canLower)
    out[1] = ZovFloatAddUp(g.highGap, m);
  else if (g.oneInfiniteMin && m == -floatSumInf)
    out[1] = ZovFloatSubUp(g.b, g.othersMin);
}

void ZovKSRFloatArraySumI::setRangeImpl(double a, double b) {
  double lo = getMin(), hi = getMax();
  ZovRoundingState saved;
  Gaps g{a, b, ZovFloatSubDown(a, hi), ZovFloatSubUp(b, lo), false, false, false, false, 0, 0};
  // A term no wider than the gap cannot be cut, because M + lowGap lies at or below its min; the
  // widest term therefore tells whether a pass can achieve anything. If the largest sum is
  // infinite, so is the gap, and this test is false.
  g.canRaise = maxWidth_ > -g.lowGap && a > lo;
  g.canLower = g.highGap < maxWidth_ && b < hi;
  // Two unbounded terms can make up for each other, so a bound follows for a single one. With x in
  // 0..infinity, y in 0..5 and a = 12, x must reach 12 - 5 = 7.
  g.oneInfiniteMax = !g.canRaise && maxInfinite_ == 1 && a > lo;
  g.oneInfiniteMin = !g.canLower && minInfinite_ == 1 && b < hi;
  if (!g.canRaise && !g.canLower && !g.oneInfiniteMax && !g.oneInfiniteMin) {
    saved.restore();
    return;
  }
  if (g.oneInfiniteMax) {
    // The loop covers the unfixed terms, so the fixed ones enter through this start value.
    double s = fixedMax_;
    for (std::int64_t j = 0; j < count_; ++j)
      if (terms_[j]->getMax() != floatSumInf) s = ZovFloatAddUp(s, terms_[j]->getMax());
    g.othersMax = s;
  }
  if (g.oneInfiniteMin) {
    double s = fixedMin_;
    for (std::int64_t j = 0; j < count_; ++j)
      if (terms_[j]->getMin() != -floatSumInf) s = ZovFloatAddDown(s, terms_[j]->getMin());
    g.othersMin = s;
  }
  std::int64_t n = count_;
  double bounds[2];
  if (manager_->isGlobalArrayLocked()) {
    // A caller holds the scratch array: each summand is narrowed as soon as its bounds are known.
    for (std::int64_t j = 0; j < n; ++j) {
      summandBounds(g, j, bounds);
      saved.restore();
      terms_[j]->setRange(bounds[0], bounds[1]);
    }
    return;
  }
  // All new bounds from one consistent state first, then applied with the queue frozen.
  auto* scratch = reinterpret_cast<double*>(manager_->lockGlobalArray(2 * n));
  ZovKSRFloatExpI** terms = terms_;
  for (std::int64_t j = 0; j < n; ++j) summandBounds(g, j, scratch + 2 * j);
  // The rounding mode goes back first, so that setRange on the terms runs in the caller's mode.
  saved.restore();
  ZovPropagationQueue* queue = manager_->getQueue();
  queue->freeze();
  for (std::int64_t j = 0; j < n; ++j) terms[j]->setRange(scratch[2 * j], scratch[2 * j + 1]);
  // The bounds have been used up by now. Releasing the array before the queue resumes leaves it
  // free for the work that follows.
  manager_->unlockGlobalArray();
  queue->unfreeze();
}

// Uses n_ and not count_, because the terms behind count_ can become unfixed again on
// backtracking.
void ZovKSRFloatArraySumI::whenRangeImpl(ZovKSRDemonI* demon) {
  for (std::int64_t i = 0; i < n_; ++i) terms_[i]->whenRange(demon);
}

void ZovKSRFloatArraySumI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "ZovKSRFloatArraySumI(" << static_cast<const void*>(this) << ")";
  os << "[" << min_ << ".." << max_ << "]";
}

// ---------------------------------------------------------------------------------------------
// Sum constraint

namespace {
class SumChangedDemonI final : public ZovKSRDemonI {
public:
  explicit SumChangedDemonI(ZovFloatSumCtI* ct) : ZovKSRDemonI(ct->getManager()), ct_(ct) {}
  void propagate() override { ct_->sumChanged(); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovFloatSumCtSumChanged"); }

private:
  ZovFloatSumCtI* ct_;
};

// Carries the index so that the constraint can adjust its sums by this one term without reading
// the others.
class SummandChangedDemonI final : public ZovKSRDemonI {
public:
  SummandChangedDemonI(ZovFloatSumCtI* ct, std::int64_t index)
      : ZovKSRDemonI(ct->getManager()), ct_(ct), index_(index) {}
  void propagate() override { ct_->summandChanged(index_); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovFloatSumCtSummandChanged"); }

private:
  ZovFloatSumCtI* ct_;
  std::int64_t index_;
};
}  // namespace

ZovFloatSumCtI::ZovFloatSumCtI(ZovKSRFloatExpI* s, std::int64_t n, ZovKSRFloatExpI* const* terms)
    : ZovKSRConstraintI(s->getManager()),
      count_(n),
      sum_(s),
      n_(n),
      terms_(copyTerms(s->getManager(), n, terms)),
      active_(static_cast<std::int64_t*>(s->getManager()->alloc((n ? n : 1) * sizeof(std::int64_t)))),
      counted_(static_cast<Counted*>(s->getManager()->alloc((n ? n : 1) * sizeof(Counted)))),
      stamp_(s->getManager()->getStamp()),
      minSum_(-floatSumInf),
      fixedMin_(0),
      maxSum_(floatSumInf),
      fixedMax_(0),
      maxWidth_(floatSumInf) {
  // Until the first pass every summand counts as unbounded: a demon before it sends it the work.
  for (std::int64_t i = 0; i < n; ++i) {
    active_[i] = i;
    counted_[i] = {-floatSumInf, floatSumInf, stamp_};
  }
}

// The five values share one stamp, so a writer calls this before changing the first of them.
void ZovFloatSumCtI::saveSums() {
  if (stamp_ == manager_->getStamp()) return;
  stamp_ = manager_->getStamp();
  manager_->saveValue(&minSum_);
  manager_->saveValue(&fixedMin_);
  manager_->saveValue(&maxSum_);
  manager_->saveValue(&fixedMax_);
  manager_->saveValue(&maxWidth_);
}

// Records the bounds of term i that the running sums account for. Each record has its own stamp,
// so a change of one term saves that record alone.
void ZovFloatSumCtI::count(std::int64_t i, double min, double max) {
  Counted& c = counted_[i];
  if (c.min == min && c.max == max) return;
  if (c.stamp != manager_->getStamp()) {
    c.stamp = manager_->getStamp();
    manager_->saveValue(&c.min);
    manager_->saveValue(&c.max);
  }
  c.min = min;
  c.max = max;
}

void ZovFloatSumCtI::post() {
  if (!sum_->isFixed()) sum_->whenRange(manager_->make<SumChangedDemonI>(this));
  for (std::int64_t i = 0; i < n_; ++i)
    if (!terms_[i]->isFixed()) terms_[i]->whenRange(manager_->make<SummandChangedDemonI>(this, i));
}

void ZovFloatSumCtI::narrowSum() {
  sum_->setRange(minSum_, floatSumInf);
  sum_->setRange(-floatSumInf, maxSum_);
}

// Rebuilds the sums from the active terms, narrows these terms against the sum, then narrows the
// sum.
void ZovFloatSumCtI::propagate() {
  ZovRoundingState saved;
  double newFixedMin = 0, newFixedMax = 0, activeMin = 0, activeMax = 0, width = 0;
  for (std::int64_t i = 0; i < count_;) {
    const std::int64_t k = active_[i];
    ZovKSRFloatExpI* x = terms_[k];
    double m = x->getMin(), M = x->getMax();
    count(k, m, M);
    if (m == M) {
      newFixedMin = ZovFloatAddDown(newFixedMin, m);
      newFixedMax = ZovFloatAddUp(newFixedMax, M);
      // The index of the fixed term is overwritten rather than swapped to the end. Both writes are
      // reversible, so backtracking brings the slot and the count back together.
      manager_->setReversible(active_[i], active_[count_ - 1]);
      manager_->setReversible(count_, count_ - 1);
      continue;
    }
    activeMin = ZovFloatAddDown(activeMin, m);
    activeMax = ZovFloatAddUp(activeMax, M);
    width = widerOf(width, ZovFloatSubUp(M, m));
    ++i;
  }
  // fixedMin_ holds the terms that left in earlier passes; the newly fixed ones come on top.
  double fixedMin = ZovFloatAddDown(fixedMin_, newFixedMin);
  double fixedMax = ZovFloatAddUp(fixedMax_, newFixedMax);
  double minSum = ZovFloatAddDown(fixedMin, activeMin);
  double maxSum = ZovFloatAddUp(fixedMax, activeMax);
  if (fixedMin != fixedMin_ || fixedMax != fixedMax_ || minSum != minSum_ || maxSum != maxSum_ ||
      !(width == maxWidth_)) {
    saveSums();
    fixedMin_ = fixedMin;
    fixedMax_ = fixedMax;
    minSum_ = minSum;
    maxSum_ = maxSum;
    maxWidth_ = width;
  }
  double up = ZovFloatSubUp(sum_->getMax(), minSum_);
  double down = ZovFloatSubUp(maxSum_, sum_->getMin());
  for (std::int64_t i = 0; i < count_; ++i) {
    ZovKSRFloatExpI* x = terms_[active_[i]];
    double m = x->getMin(), M = x->getMax();
    // With two terms in 0..10 and a sum of at most 4, up is 4 - 0 = 4 and each term gets the max 0
    // + 4. An infinite gap fails the width test, and the term keeps its bound.
    double lo = maxWidth_ > down ? ZovFloatSubDown(M, down) : m;
    double hi = maxWidth_ > up ? ZovFloatAddUp(m, up) : M;
    saved.restore();
    x->setRange(lo, hi);
  }
  saved.restore();
  narrowSum();
}

// Compares with the old bounds to react to the side that moved. A full pass is requested if the
// widest term exceeds the slack left on that side: with a slack of 7 and no term wider than 5,
// nothing can be cut.
void ZovFloatSumCtI::sumChanged() {
  ZovRoundingState saved;
  double smin = sum_->getMin(), smax = sum_->getMax();
  bool fail = false;
  if (smax < sum_->getOldMax()) {
    if (smax < minSum_)
      fail = true;
    else if (maxWidth_ > ZovFloatSubDown(smax, minSum_))
      push(5);
  }
  if (!fail && smin > sum_->getOldMin()) {
    if (smin > maxSum_)
      fail = true;
    else if (maxWidth_ > ZovFloatSubDown(maxSum_, smin))
      push(5);
  }
  saved.restore();
  // Fails after the restore, so that the changed rounding mode is not left behind.
  if (fail) manager_->fail();
}

// Replaces the old share of one term in the sums by its new one. If a full pass has already
// counted the new bounds, both comparisons are false and nothing is added twice.
void ZovFloatSumCtI::summandChanged(std::int64_t i) {
  ZovKSRFloatExpI* x = terms_[i];
  ZovRoundingState saved;
  // The old bounds have to be read before count overwrites them.
  double pm = counted_[i].min, m = x->getMin(), pM = counted_[i].max, M = x->getMax();
  count(i, m, M);
  if (m > pm) {
    // An infinite sum cannot be corrected by a difference, as infinity less infinity is NaN, so
    // the full pass rebuilds it.
    if (std::isinf(minSum_)) {
      push(5);
    } else {
      saveSums();
      // If the min of a term rises from 1 to 3, a sum of 6 becomes 6 - 1 + 3 = 8. Both steps round
      // down, so the result may end slightly too low but not too high.
      minSum_ = ZovFloatAddDown(ZovFloatSubDown(minSum_, pm), m);
      // maxWidth_ dates from the last full pass. Terms have only shrunk since, so it may cause a
      // needless pass but does not suppress a useful one.
      if (maxWidth_ > ZovFloatSubDown(sum_->getMax(), minSum_)) push(5);
    }
  }
  if (M < pM) {
    if (std::isinf(maxSum_)) {
      push(5);
    } else {
      saveSums();
      maxSum_ = ZovFloatAddUp(ZovFloatSubUp(maxSum_, pM), M);
      if (maxWidth_ > ZovFloatSubDown(maxSum_, sum_->getMin())) push(5);
    }
  }
  saved.restore();
  narrowSum();
}

void ZovFloatSumCtI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
    return;
  }
  os << "ZovFloatSumCtI(" << *sum_ << " == ";
  for (std::int64_t i = 0; i < n_; ++i) os << (i ? " + " : "") << *terms_[i];
  os << ")";
}

// ---------------------------------------------------------------------------------------------
// Makers

ZovKSRFloatExpI* ZovKSRFloatSum(ZovManagerI* m, std::int64_t n, ZovKSRFloatExpI* const* terms) {
  if (n <= 0) return m->getFloatZero();
  if (n == 1) return terms[0];
  if (n == 2) return ZovKSRFloatPlus(terms[0], terms[1]);
  // In this mode the sum is a new variable, created with the bounds of the terms so that it starts
  // out finite whenever they are.
  if (m->isSumMode()) {
    ZovRoundingState saved;
    double lo = 0, hi = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      ZovKSRFloatExpI* t = ZovKSRFloatExp(terms[i]);
      lo = ZovFloatAddDown(lo, t->getMin());
      hi = ZovFloatAddUp(hi, t->getMax());
    }
    saved.restore();
    ZovKSRFloatExpI* s = ZovKSRFloatVar(m, lo, hi);
    m->add(m->make<ZovFloatSumCtI>(s, n, terms));
    return s;
  }
  if (n < floatSumGroupSize) return m->make<ZovKSRFloatArraySumI>(m, n, terms);
  // Rounds up: 65 terms give groups of 30, 30 and 5, and the three group sums are then added by
  // the recursive call. Exactly 30 terms give one group, which that call returns as it is.
  std::int64_t groups = (n + floatSumGroupSize - 1) / floatSumGroupSize;
  auto** sums = static_cast<ZovKSRFloatExpI**>(m->alloc(groups * sizeof(ZovKSRFloatExpI*)));
  for (std::int64_t g = 0; g < groups; ++g) {
    std::int64_t first = g * floatSumGroupSize;
    std::int64_t size = n - first < floatSumGroupSize ? n - first : floatSumGroupSize;
    sums[g] = ZovKSRFloatExp(m->make<ZovKSRFloatArraySumI>(m, size, terms + first));
  }
  return ZovKSRFloatSum(m, groups, sums);
}

ZovKSRFloatExpI* ZovKSRFloatSum(const ZovKSRFloatVarArray& array) {
  ZovManagerI* m = array.getImpl()->getManager();
  std::int64_t n = array.getSize();
  auto** terms = static_cast<ZovKSRFloatExpI**>(m->alloc((n ? n : 1) * sizeof(ZovKSRFloatExpI*)));
  for (std::int64_t i = 0; i < n; ++i) terms[i] = array.get(i);
  return ZovKSRFloatSum(m, n, terms);
}

// Sums the terms with positive and with negative coefficients apart and subtracts, so that the
// scale factors are all positive. Zero coefficients are dropped.
ZovKSRFloatExpI* ZovKSRFloatScalProd(const ZovKSRFloatVarArray& x, const ZovKSRFloatArray& c) {
  std::int64_t n = x.getSize();
  if (n != c.getSize()) throw ZovCPExceptions::WrongUsage(-1, "Bad size when extracting an ZovFloatVarArray");
  ZovManagerI* m = x.getImpl()->getManager();
  auto** terms = static_cast<ZovKSRFloatExpI**>(m->alloc((n ? n : 1) * sizeof(ZovKSRFloatExpI*)));
  // Positive terms fill the array from the front, negative ones from the back; p + q is at most n,
  // so they do not meet. Coefficients 2, 0, -3 put 2 x0 in slot 0 and 3 x2 in slot 2, and the
  // result is 2 x0 - 3 x2.
  std::int64_t p = 0, q = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    double k = c[i];
    if (k > 0)
      terms[p++] = ZovKSRFloatScale(k, x.get(i));
    else if (k < 0)
      terms[n - 1 - q++] = ZovKSRFloatScale(-k, x.get(i));
  }
  if (p == 0 && q == 0) return ZovKSRFloatConst(m, 0.0);
  ZovKSRFloatExpI* positive = p ? ZovKSRFloatSum(m, p, terms) : nullptr;
  ZovKSRFloatExpI* negative = q ? ZovKSRFloatSum(m, q, terms + (n - q)) : nullptr;
  if (!negative) return positive;
  if (!positive) return ZovKSRFloatOpposite(negative);
  return ZovKSRFloatMinus(positive, negative);
}
