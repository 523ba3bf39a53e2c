#include "zovp/constraints/arith/int_sum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <ostream>
#include <type_traits>

#include "zovp/constraints/arith/int_mul.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/linear_row.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_handles.h"
#include "zovp/vars/int_views.h"

namespace {
constexpr std::int64_t Max = ZovIntMax;
constexpr double sumInf = std::numeric_limits<double>::infinity();

std::int64_t clamp128(__int128 v) { return v > Max ? Max : v < -Max ? -Max : static_cast<std::int64_t>(v); }
// A bound moved by a difference of bounds, held one past an end where it lies beyond the range
// (a lower bound of L + 1 fails its summand, -L - 1 bounds nothing).
std::int64_t movedBound(std::int64_t a, std::int64_t d) {
  const __int128 s = static_cast<__int128>(a) + d;
  return s > Max ? Max + 1 : s < -Max ? -Max - 1 : static_cast<std::int64_t>(s);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Computed sums

template <class T>
ZovArraySumT<T>::ZovArraySumT(ZovManagerI* manager, std::int64_t count, ZovKSRIntExpI** terms)
    : ZovRealIntExpI(manager), count_(count), terms_(terms) {
  if constexpr (std::is_same_v<T, ZovSignedDomainTerms>)
    for (std::int64_t i = 0; i < count; ++i)
      if (ZovIsA<ZovIntOppDomainVarI>(terms[i])) opposites_ |= std::uint32_t{1} << i;
}

template <class T>
template <bool Upper>
std::int64_t ZovArraySumT<T>::bound(std::int64_t i) const {
  auto read = [](const auto* x) { return Upper ? x->getMax() : x->getMin(); };
  if constexpr (std::is_same_v<T, ZovSignedDomainTerms>) {
    if (opposites_ >> i & 1) return read(static_cast<ZovIntOppDomainVarI*>(terms_[i]));
    return read(static_cast<ZovDomainIntVarI*>(terms_[i]));
  } else {
    return read(term(i));
  }
}

template <class T>
void ZovArraySumT<T>::narrow(std::int64_t i, std::int64_t a, std::int64_t b) const {
  if constexpr (std::is_same_v<T, ZovSignedDomainTerms>) {
    if (opposites_ >> i & 1)
      static_cast<ZovIntOppDomainVarI*>(terms_[i])->setRange(a, b);
    else
      static_cast<ZovDomainIntVarI*>(terms_[i])->setRange(a, b);
  } else {
    term(i)->setRange(a, b);
  }
}

template <class T>
void ZovArraySumT<T>::display(std::ostream& os) const {
  os << (std::is_same_v<T, ZovDomainIntVarI> ? "ZovDomainIntVarArraySumI(" : "ZovKSRArraySumI(")
     << static_cast<const void*>(this) << ")[" << getMin() << ".." << getMax() << "]";
}

template <class T>
std::int64_t ZovArraySumT<T>::getMin() const {
  std::int64_t s = 0;
  for (std::int64_t i = 0; i < count_; ++i) s += bound<false>(i);
  return s;
}

template <class T>
std::int64_t ZovArraySumT<T>::getMax() const {
  std::int64_t s = 0;
  for (std::int64_t i = 0; i < count_; ++i) s += bound<true>(i);
  return s;
}

template <class T>
void ZovArraySumT<T>::setRange(std::int64_t a, std::int64_t b) {
  // The summands' bounds are read once (the maker builds sums of at most 20 terms): narrowing one
  // summand leaves the others' bounds where they were until the queue serves its events, and a
  // summand that appears twice only gets bounds from its older, looser bounds, which still hold.
  constexpr std::int64_t Kept = 20;
  std::int64_t mins[Kept], maxs[Kept];
  const bool kept = count_ <= Kept;
  std::int64_t sumMin = 0, sumMax = 0, maxWidth = 0;
  for (std::int64_t i = 0; i < count_; ++i) {
    std::int64_t lo = bound<false>(i), hi = bound<true>(i);
    if (kept) mins[i] = lo, maxs[i] = hi;
    sumMin += lo;
    sumMax += hi;
    maxWidth = std::max(maxWidth, hi - lo);
  }
  // The differences of bounds are exact in 64 bits (the sums of at most a few hundred summands'
  // bounds stay far inside them): saturated onto the ends, the others' maxima of a summand near L
  // beside others near -L narrowed it below its value.
  bool canRaise = maxWidth > static_cast<__int128>(sumMax) - a && a > sumMin;
  bool canLower = maxWidth > static_cast<__int128>(b) - sumMin && b < sumMax;
  if (!canRaise && !canLower) return;
  // Each summand: at least a minus the others' maxima, at most b minus the others' minima; a
  // summand these bounds do not narrow is left alone.
  for (std::int64_t j = 0; j < count_; ++j) {
    const std::int64_t lo = kept ? mins[j] : bound<false>(j), hi = kept ? maxs[j] : bound<true>(j);
    const std::int64_t newLo = movedBound(a, hi - sumMax), newHi = movedBound(b, lo - sumMin);
    if (newLo > lo || newHi < hi) narrow(j, newLo, newHi);
  }
}

template <class T>
void ZovArraySumT<T>::whenEvent(ZovKSRDemonI* demon) {
  for (std::int64_t i = 0; i < count_; ++i) terms_[i]->whenEvent(demon);
}

template <class T>
void ZovArraySumT<T>::addLinearTerms(ZovLinearRow& row, __int128 k) const {
  for (std::int64_t i = 0; i < count_; ++i) row.add(terms_[i], k);
}

template class ZovArraySumT<ZovKSRIntExpI>;
template class ZovArraySumT<ZovDomainIntVarI>;
template class ZovArraySumT<ZovIntMulPosBoolVarI>;
template class ZovArraySumT<ZovSignedDomainTerms>;

void ZovOverflowArraySumI::display(std::ostream& os) const {
  os << "ZovKSRArraySumI(" << static_cast<const void*>(this) << ")[" << getMin() << ".." << getMax() << "]";
}

std::int64_t ZovOverflowArraySumI::checkedBound(bool upper) const {
  int mode = ZovGetFpuRoundingMode();
  double lo = 0, hi = 0;
  // The bound itself is the exact sum of the summands' bounds: the doubles, rounded outward near
  // the ends, only tell whether a sum may leave the range (a fixed sum kept a width of a few units
  // there, and its value was never decided).
  __int128 exact = 0;
  bool leaves = false;
  for (std::int64_t i = 0; i < count_; ++i) {
    std::int64_t m = terms_[i]->getMin(), M = terms_[i]->getMax();
    exact += upper ? M : m;
    lo = ZovFloatAddDown(lo, m <= -Max ? -sumInf : static_cast<double>(m));
    hi = ZovFloatAddUp(hi, M >= Max ? sumInf : static_cast<double>(M));
    leaves = leaves || static_cast<double>(M) - static_cast<double>(m) > static_cast<double>(Max);
  }
  ZovSetFpuRoundingMode(mode);
  double limit = static_cast<double>(Max);
  leaves = leaves || lo <= -limit || lo >= limit || hi <= -limit || hi >= limit;
  const std::int64_t result = clamp128(exact);
  if (leaves) return result;
  // Every summand moved by the whole width stays in range: no later sum can leave it.
  double w = hi - lo;
  for (std::int64_t i = 0; i < count_; ++i) {
    double m = static_cast<double>(terms_[i]->getMin()), M = static_cast<double>(terms_[i]->getMax());
    if (M - w < -limit || m + w > limit) return result;
  }
  manager_->saveValue(&checking_);
  checking_ = 0;
  return result;
}

void ZovOverflowArraySumI::setRange(std::int64_t a, std::int64_t b) {
  if (!checking_) {
    plain_.setRange(a, b);
    return;
  }
  if (b < a) manager_->fail();
  __int128 exactMin = 0, exactMax = 0;
  for (std::int64_t i = 0; i < count_; ++i) {
    exactMin += terms_[i]->getMin();
    exactMax += terms_[i]->getMax();
  }
  ZovSat::failBeyond(manager_, exactMin, exactMax);
  bool aInf = a <= -Max, bInf = b >= Max;
  // The exact bounds decide what the doubles below cannot: a summand at an end of the range stands
  // for an infinity there, and a sum that misses [a, b] by a little would pass.
  if ((!aInf && exactMax < a) || (!bInf && exactMin > b)) manager_->fail();
  int mode = ZovGetFpuRoundingMode();
  // Sums over the finite bounds, with the single summand whose bound is infinite remembered.
  double minSum = 0, maxSum = 0, maxWidth = 0;
  std::int64_t infMin = 0, infMax = 0, infMinAt = -1, infMaxAt = -1;
  for (std::int64_t i = 0; i < count_; ++i) {
    std::int64_t m = terms_[i]->getMin(), M = terms_[i]->getMax();
    if (m <= -Max) {
      ++infMin;
      infMinAt = i;
    } else {
      minSum = ZovFloatAddDown(minSum, static_cast<double>(m));
    }
    if (M >= Max) {
      ++infMax;
      infMaxAt = i;
    } else {
      maxSum = ZovFloatAddUp(maxSum, static_cast<double>(M));
    }
    if (m > -Max && M < Max)
      maxWidth = std::max(maxWidth, ZovFloatSubUp(static_cast<double>(M), static_cast<double>(m)));
  }
  if (infMin || infMax) maxWidth = sumInf;
  double fullMin = infMin ? -sumInf : minSum, fullMax = infMax ? sumInf : maxSum;
  if (maxWidth == 0) {
    // Every summand is fixed at a value inside the range: the exact sum, tested above, decides
    // (the doubles, rounded outward, failed a sum equal to a near the ends).
    ZovSetFpuRoundingMode(mode);
    return;
  }
  double c = infMax > 1 ? -sumInf : ZovFloatSubDown(static_cast<double>(a), maxSum);
  double e = infMin > 1 ? sumInf : ZovFloatSubUp(static_cast<double>(b), minSum);
  bool canRaise = !aInf && fullMin < static_cast<double>(a) && (infMax == 0 ? maxWidth > -c : infMax == 1);
  bool canLower = !bInf && fullMax > static_cast<double>(b) && (infMin == 0 ? maxWidth > e : infMin == 1);
  if (canRaise || canLower) {
    for (std::int64_t k = 0; k < count_; ++k) {
      ZovKSRIntExpI* x = terms_[k];
      double lo = -sumInf, hi = sumInf;
      if (canRaise) lo = infMax ? (k == infMaxAt ? c : -sumInf) : ZovFloatAddDown(c, static_cast<double>(x->getMax()));
      if (canLower) hi = infMin ? (k == infMinAt ? e : sumInf) : ZovFloatAddUp(e, static_cast<double>(x->getMin()));
      if (lo > hi) {
        ZovSetFpuRoundingMode(mode);
        manager_->fail();
      }
      x->setRange(ZovLowerBoundOf(std::ceil(lo)), ZovUpperBoundOf(std::floor(hi)));
    }
  }
  ZovSetFpuRoundingMode(mode);
}

// ---------------------------------------------------------------------------------------------
// Sum constraint

namespace {
class ZovIntSumCtSumChangedI final : public ZovKSRDemonI {
public:
  explicit ZovIntSumCtSumChangedI(ZovIntSumCtI* c) : ZovKSRDemonI(c->getManager(), c) {}
  void propagate() override { static_cast<ZovIntSumCtI*>(data_)->sumChanged(); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovIntSumCtSumChanged"); }
};

class ZovIntSumCtSummandChangedI final : public ZovKSRDemonI {
public:
  ZovIntSumCtSummandChangedI(ZovIntSumCtI* c, std::int64_t index) : ZovKSRDemonI(c->getManager(), c), index_(index) {}
  void propagate() override { static_cast<ZovIntSumCtI*>(data_)->summandChanged(index_); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovIntSumCtSummandChanged"); }

private:
  std::int64_t index_;
};
}  // namespace

ZovIntSumCtI::ZovIntSumCtI(ZovKSRIntVarI* s, std::int64_t n, ZovKSRIntVarI** terms)
    : ZovKSRConstraintI(s->getManager()),
      count_(n),
      sum_(s),
      domainSum_(ZovIsA<ZovDomainIntVarI>(s) ? static_cast<ZovDomainIntVarI*>(s) : nullptr),
      terms_(terms),
      active_(static_cast<std::int64_t*>(s->getManager()->alloc(static_cast<std::uint64_t>(n) * sizeof(std::int64_t)))),
      seenMin_(
          static_cast<std::int64_t*>(s->getManager()->alloc(static_cast<std::uint64_t>(n) * sizeof(std::int64_t)))),
      seenMax_(
          static_cast<std::int64_t*>(s->getManager()->alloc(static_cast<std::uint64_t>(n) * sizeof(std::int64_t)))),
      countStamp_(s->getManager()->getStamp()),
      minSumStamp_(countStamp_),
      minSum_(0),
      maxSumStamp_(minSumStamp_),
      maxSum_(0),
      maxWidthStamp_(minSumStamp_),
      maxWidth_(18014398509481982LL),
      delayed_(0),
      initialized_(0),
      binary_(static_cast<ZovBinaryVarI**>(s->getManager()->alloc(static_cast<std::uint64_t>(n) * sizeof(void*)))),
      factor_(static_cast<std::int64_t*>(s->getManager()->alloc(static_cast<std::uint64_t>(n) * sizeof(std::int64_t)))),
      scaled_(static_cast<ZovIntMulPosDomainVarI**>(
          s->getManager()->alloc(static_cast<std::uint64_t>(n) * sizeof(ZovIntMulPosDomainVarI*)))) {
  std::iota(active_, active_ + n, std::int64_t{0});
  std::fill(seenMin_, seenMin_ + n, std::int64_t{0});
  std::fill(seenMax_, seenMax_ + n, std::int64_t{0});
  for (std::int64_t i = 0; i < n; ++i) {
    binary_[i] = nullptr;
    factor_[i] = 0;
    scaled_[i] = ZovIsA<ZovIntMulPosDomainVarI>(terms[i]) ? static_cast<ZovIntMulPosDomainVarI*>(terms[i]) : nullptr;
    if (!ZovIsA<ZovIntMulPosBoolVarI>(terms[i])) continue;
    const auto* x = static_cast<const ZovIntMulPosBoolVarI*>(terms[i]);
    binary_[i] = x->getVar();
    factor_[i] = x->getFactor();
  }
}

inline void ZovIntSumCtI::boundsOf(std::int64_t i, std::int64_t& m, std::int64_t& M) const {
  if (const ZovBinaryVarI* b = binary_[i]) {
    const std::int64_t state = b->getState();
    m = state == 1 ? factor_[i] : 0;
    M = state == 0 ? 0 : factor_[i];
  } else if (const ZovIntMulPosDomainVarI* v = scaled_[i]) {
    m = v->getMin();
    M = v->getMax();
  } else {
    m = terms_[i]->getMin();
    M = terms_[i]->getMax();
  }
}

inline std::int64_t ZovIntSumCtI::sumMin() const { return domainSum_ ? domainSum_->getMin() : sum_->getMin(); }

inline std::int64_t ZovIntSumCtI::sumMax() const { return domainSum_ ? domainSum_->getMax() : sum_->getMax(); }

inline void ZovIntSumCtI::setMinSum(std::int64_t v) {
  manager_->saveIfStampChanged(&minSum_, &minSumStamp_);
  minSum_ = v;
}

inline void ZovIntSumCtI::setMaxSum(std::int64_t v) {
  manager_->saveIfStampChanged(&maxSum_, &maxSumStamp_);
  maxSum_ = v;
}

void ZovIntSumCtI::setDelayed(bool on) {
  std::int64_t v = on ? 1 : 0;
  if (delayed_ != v) manager_->setReversible(delayed_, v);
}

void ZovIntSumCtI::post() {
  if (!sum_->isFixed()) sum_->whenRange(manager_->make<ZovIntSumCtSumChangedI>(this));
  for (std::int64_t i = 0; i < count_; ++i)
    if (!terms_[i]->isFixed()) terms_[i]->whenRange(manager_->make<ZovIntSumCtSummandChangedI>(this, i));
}

void ZovIntSumCtI::propagate() {
  if (!initialized_) {
    recompute();
    manager_->setReversible(initialized_, std::int64_t{1});
  }
  propagateBounds();
}

inline void ZovIntSumCtI::raiseSumMin() {
  if (minSum_ > Max) manager_->fail();
  if (minSum_ > -Max && minSum_ > sumMin()) sum_->setMin(minSum_);
}

inline void ZovIntSumCtI::lowerSumMax() {
  if (maxSum_ < -Max) manager_->fail();
  if (maxSum_ < Max && maxSum_ < sumMax()) sum_->setMax(maxSum_);
}

void ZovIntSumCtI::recompute() {
  std::int64_t lo = 0, hi = 0;
  for (std::int64_t i = 0; i < count_; ++i) {
    manager_->saveValue(&seenMin_[i]);
    manager_->saveValue(&seenMax_[i]);
    seenMin_[i] = terms_[i]->getMin();
    seenMax_[i] = terms_[i]->getMax();
    lo += seenMin_[i];
    hi += seenMax_[i];
  }
  setMinSum(lo);
  setMaxSum(hi);
  raiseSumMin();
  lowerSumMax();
}

inline bool ZovIntSumCtI::slacksCoverWidths() const {
  std::int64_t up, down;
  if (!__builtin_sub_overflow(sumMax(), minSum_, &up) && !__builtin_sub_overflow(maxSum_, sumMin(), &down))
    return up >= maxWidth_ && down >= maxWidth_;
  return static_cast<__int128>(sumMax()) - minSum_ >= maxWidth_ &&
         static_cast<__int128>(maxSum_) - sumMin() >= maxWidth_;
}

inline void ZovIntSumCtI::afterDemon() {
  if (!delayed_) {
    propagateBounds();
  } else if (!(getQueueFlags() & InQueue) && !slacksCoverWidths()) {
    push(5);
  }
}

void ZovIntSumCtI::propagateBounds() {
  if (slacksCoverWidths()) return;
  // Slack of the sum against the bound sums, in 128 bits: the sums of up to 1,024 summands at the
  // ends of the range need them.
  __int128 up = static_cast<__int128>(sumMax()) - minSum_;
  __int128 down = static_cast<__int128>(maxSum_) - sumMin();
  std::int64_t w = narrowActive(up, down);
  manager_->saveIfStampChanged(&maxWidth_, &maxWidthStamp_);
  maxWidth_ = w;
}

std::int64_t ZovIntSumCtI::narrowActive(__int128 up, __int128 down) {
  std::int64_t w = 0;
  // Every active summand is at most maxWidth_ wide, so a bound moves exactly when the summand is
  // wider than its slack: the others are passed over by one comparison.
  const __int128 slack = std::min(up, down);
  const std::int64_t narrowest = slack > INT64_MAX   ? INT64_MAX
                                 : slack < INT64_MIN ? INT64_MIN
                                                     : static_cast<std::int64_t>(slack);
  for (std::int64_t i = 0; i < count_;) {
    const std::int64_t k = active_[i];
    // Through the summands the bounds would cost two virtual calls.
    const std::int64_t m = seenMin_[k];
    const std::int64_t M = seenMax_[k];
    if (m == M) {
      // Fixed: it leaves the active list for the place after it, its bounds staying in the sums.
      // Only the count is trailed: the swaps keep the summands active at an earlier count in front
      // of it, in some order.
      std::swap(active_[i], active_[count_ - 1]);
      manager_->saveIfStampChanged(&count_, &countStamp_);
      --count_;
      continue;
    }
    std::int64_t width = M - m;
    if (width > narrowest) {
      const std::int64_t lower = down < maxWidth_ ? clamp128(M - down) : m;
      const std::int64_t upper = up < maxWidth_ ? clamp128(m + up) : M;
      if (ZovBinaryVarI* b = binary_[k]) {
        // An open k·b is [0, k]: the bounds of b are those of the quotients by k, rounded inwards.
        const std::int64_t f = factor_[k];
        b->setRange(lower <= 0 ? 0 : lower <= f ? 1 : 2, upper >= f ? 1 : upper >= 0 ? 0 : -1);
        width = b->getState() == 2 ? f : 0;
      } else if (ZovIntMulPosDomainVarI* v = scaled_[k]) {
        v->setRange(lower, upper);
        width = v->getMax() - v->getMin();
      } else {
        terms_[k]->setRange(lower, upper);
        width = terms_[k]->getMax() - terms_[k]->getMin();
      }
    }
    // The width it has now: a narrowed summand's demon, still to come, narrows the sums to it, so
    // that a later test of the slacks against the widths need not count the width it had.
    w = std::max(w, width);
    ++i;
  }
  return w;
}

void ZovIntSumCtI::sumChanged() {
  if (sumMax() != sum_->getPreviousMax() && sumMax() < minSum_) manager_->fail();
  if (sumMin() != sum_->getPreviousMin() && maxSum_ < sumMin()) manager_->fail();
  afterDemon();
}

void ZovIntSumCtI::summandChanged(std::int64_t i) {
  // Before the first pass the sums are not made yet; that pass reads every summand.
  if (!initialized_) return;
  std::int64_t m, M;
  boundsOf(i, m, M);
  if (m != seenMin_[i]) {
    setMinSum(minSum_ + (m - seenMin_[i]));
    manager_->saveValue(&seenMin_[i]);
    seenMin_[i] = m;
    raiseSumMin();
  }
  if (M != seenMax_[i]) {
    setMaxSum(maxSum_ + (M - seenMax_[i]));
    manager_->saveValue(&seenMax_[i]);
    seenMax_[i] = M;
    lowerSumMax();
  }
  afterDemon();
}

// ---------------------------------------------------------------------------------------------
// Count of 0-1 summands

class ZovKSRCardSumI::XDemon final : public ZovKSRDemonI {
public:
  XDemon(ZovKSRCardSumI* c, std::int64_t position) : ZovKSRDemonI(c->getManager(), c), position(position) {}
  void propagate() override { static_cast<ZovKSRCardSumI*>(data_)->summandFixed(this); }
  std::int64_t position;
};

namespace {
class ZovKSRCardSumCardDemonI final : public ZovKSRDemonI {
public:
  explicit ZovKSRCardSumCardDemonI(ZovKSRCardSumI* c) : ZovKSRDemonI(c->getManager(), c) {}
  void propagate() override { static_cast<ZovKSRCardSumI*>(data_)->sumChanged(); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovKSRCardSumCardDemon"); }
};
}  // namespace

ZovKSRCardSumI::ZovKSRCardSumI(ZovKSRIntVarI* s, std::int64_t n, ZovKSRIntVarI** terms)
    : ZovKSRConstraintI(s->getManager()),
      sum_(s),
      n_(n),
      terms_(terms),
      demons_(static_cast<XDemon**>(s->getManager()->alloc(static_cast<std::uint64_t>(n) * sizeof(void*)))),
      ones_(0),
      end_(n),
      onesStamp_(s->getManager()->getStamp()),
      endStamp_(onesStamp_),
      done_(0),
      started_(0) {
  std::fill(demons_, demons_ + n, nullptr);
}

void ZovKSRCardSumI::setOnes(std::int64_t v) {
  manager_->saveIfStampChanged(&ones_, &onesStamp_);
  ones_ = v;
}

void ZovKSRCardSumI::setEnd(std::int64_t v) {
  manager_->saveIfStampChanged(&end_, &endStamp_);
  end_ = v;
}

void ZovKSRCardSumI::post() {
  for (std::int64_t k = 0; k < n_; ++k) {
    if (terms_[k]->isFixed()) continue;
    demons_[k] = manager_->make<XDemon>(this, k);
    terms_[k]->whenValue(demons_[k]);
  }
  if (!sum_->isFixed()) sum_->whenRange(manager_->make<ZovKSRCardSumCardDemonI>(this));
}

void ZovKSRCardSumI::swap(std::int64_t p, std::int64_t q) {
  if (p == q) return;
  std::swap(terms_[p], terms_[q]);
  std::swap(demons_[p], demons_[q]);
  if (demons_[p]) demons_[p]->position = p;
  if (demons_[q]) demons_[q]->position = q;
}

void ZovKSRCardSumI::fixOpen(std::int64_t v) {
  std::int64_t end = end_;
  for (std::int64_t k = ones_; k < end; ++k) terms_[k]->setValue(v);
  if (!done_) manager_->setReversible(done_, std::int64_t{1});
}

void ZovKSRCardSumI::propagate() {
  if (!started_) {
    manager_->setReversible(started_, std::int64_t{1});
    std::int64_t j = 0;
    for (std::int64_t p = 0; p < n_; ++p)
      if (terms_[p]->getMin() == 1) swap(p, j++);
    std::int64_t i = n_;
    for (std::int64_t p = n_ - 1; p >= j; --p)
      if (terms_[p]->getMax() == 0) swap(p, --i);
    setOnes(j);
    setEnd(i);
  }
  sum_->setRange(ones_, end_);
  if (done_) return;
  if (sum_->getMax() == ones_)
    fixOpen(0);
  else if (sum_->getMin() == end_)
    fixOpen(1);
}

void ZovKSRCardSumI::summandFixed(XDemon* demon) {
  if (done_) return;
  std::int64_t p = demon->position;
  if (terms_[p]->getMin() == 1) {
    std::int64_t old = ones_;
    setOnes(old + 1);
    sum_->setMin(ones_);
    swap(p, old);
    if (sum_->getMax() == ones_) fixOpen(0);
  } else {
    setEnd(end_ - 1);
    sum_->setMax(end_);
    swap(p, end_);
    if (sum_->getMin() == end_) fixOpen(1);
  }
}

void ZovKSRCardSumI::sumChanged() {
  if (done_) return;
  if (sum_->getMax() == ones_)
    fixOpen(0);
  else if (sum_->getMin() == end_)
    fixOpen(1);
}

// ---------------------------------------------------------------------------------------------
// Makers

bool ZovKSRIntExp::sumMayOverflow(std::int64_t n, ZovKSRIntExpI* const* terms) {
  double lo = 0, hi = 0, limit = static_cast<double>(Max);
  for (std::int64_t i = 0; i < n; ++i) {
    double m = static_cast<double>(terms[i]->getMin()), M = static_cast<double>(terms[i]->getMax());
    if (M - m > limit) return true;
    lo += m;
    hi += M;
    if (lo <= -limit || lo >= limit || hi <= -limit || hi >= limit) return true;
  }
  return false;
}

namespace {
ZovKSRIntExpI* makeArraySum(ZovManagerI* m, std::int64_t n, ZovKSRIntExpI** terms) {
  if (ZovKSRIntExp::sumMayOverflow(n, terms)) return m->make<ZovOverflowArraySumI>(m, n, terms);
  if (std::all_of(terms, terms + n, [](ZovKSRIntExpI* t) { return ZovIsA<ZovDomainIntVarI>(t); }))
    return m->make<ZovDomainIntVarArraySumI>(m, n, terms);
  if (std::all_of(terms, terms + n, [](ZovKSRIntExpI* t) { return ZovIsA<ZovIntMulPosBoolVarI>(t); }))
    return m->make<ZovScaledBinaryArraySumI>(m, n, terms);
  if (n <= 20 && std::all_of(terms, terms + n, [](ZovKSRIntExpI* t) {
        return ZovIsA<ZovDomainIntVarI>(t) || ZovIsA<ZovIntOppDomainVarI>(t);
      }))
    return m->make<ZovSignedDomainArraySumI>(m, n, terms);
  return m->make<ZovKSRArraySumI>(m, n, terms);
}

// The sums of consecutive groups of the given size (the last takes the rest), then their sum.
template <class MakeGroup>
ZovKSRIntExpI* sumOfGroups(ZovManagerI* m, std::int64_t n, ZovKSRIntExpI** terms, std::int64_t size,
                           MakeGroup makeGroup) {
  std::int64_t groups = (n + size - 1) / size;
  auto** parts = static_cast<ZovKSRIntExpI**>(m->alloc(static_cast<std::uint64_t>(groups) * sizeof(void*)));
  for (std::int64_t g = 0; g < groups; ++g) parts[g] = makeGroup(std::min(size, n - g * size), terms + g * size);
  return ZovKSRIntExp::sum(m, groups, parts);
}
}  // namespace

ZovKSRIntExpI* ZovKSRIntExp::sum(ZovManagerI* m, std::int64_t n, ZovKSRIntExpI** terms) {
  if (n == 0) return m->getNullIntConst();
  if (n == 1) return terms[0];
  if (n == 2) return plus(terms[0], terms[1]);
  for (std::int64_t i = 0; i < n; ++i) terms[i] = terms[i]->getIntVar();
  // The entries are variables now; the constraints see the array as one of variables.
  auto** vars = reinterpret_cast<ZovKSRIntVarI**>(terms);
  if (std::all_of(terms, terms + n, [](ZovKSRIntExpI* t) { return t->getMin() >= 0 && t->getMax() <= 1; })) {
    ZovKSRIntVarI* s = ZovKSRIntVar(m, 0, n).getImpl();
    m->add(m->make<ZovKSRCardSumI>(s, n, vars));
    return s;
  }
  if (!m->isSumMode() || n < 10) {
    if (n < 20) return makeArraySum(m, n, terms);
    return sumOfGroups(m, n, terms, 20, [m](std::int64_t k, ZovKSRIntExpI** t) { return makeArraySum(m, k, t); });
  }
  if (n > 1024) return sumOfGroups(m, n, terms, 1024, [m](std::int64_t k, ZovKSRIntExpI** t) { return sum(m, k, t); });
  // The sum's first bounds are the exact sums of the summands' bounds: summed as doubles beside
  // summands beyond 2^53 they were rounded, and a fixed sum became a constant a few units off its
  // value, which the first pass then failed.
  __int128 lo = 0, hi = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    lo += terms[i]->getMin();
    hi += terms[i]->getMax();
  }
  ZovKSRIntVarI* s = ZovKSRIntVar(m, clamp128(lo), clamp128(hi)).getImpl();
  auto* c = m->make<ZovIntSumCtI>(s, n, vars);
  c->setDelayed(true);
  m->add(c);
  return s;
}

ZovKSRIntExpI* ZovKSRIntVarArray::sum(const ZovKSRIntVarArray& array) {
  ZovKSRIntVarArray copied = array.copy();
  return ZovKSRIntExp::sum(array.getManager(), copied.getSize(), copied.getImpl());
}

namespace {
void checkProductSizes(const ZovKSRIntVarArray& x, std::int64_t ySize) {
  if (ySize != x.getSize())
    x.getManager()->getErrorReporter()->reportInt(5, "ZovIntVarArrayI", "bad array size", x.getSize());
}

template <class Product>
ZovKSRIntExpI* productSum(const ZovKSRIntVarArray& x, std::int64_t ySize, Product product) {
  ZovManagerI* m = x.getManager();
  checkProductSizes(x, ySize);
  ZovKSRIntVarArray terms(m, x.getSize());
  for (std::int64_t i = 0; i < x.getSize(); ++i) terms[i] = product(i);
  return ZovKSRIntExp::sum(m, terms.getSize(), terms.getImpl());
}
}  // namespace

ZovKSRIntExpI* ZovKSRIntVarArray::scalProd(const ZovKSRIntVarArray& x, const ZovKSRIntVarArray& y) {
  return productSum(x, y.getSize(), [&](std::int64_t i) { return ZovKSRIntExp::times(x[i], y[i]); });
}

namespace {
// The parts of a coefficient c of x, each of magnitude at most `largest`, so that each part times
// x stays within the range: 0 when c x stays within it (one part, c itself), or when more than
// `MostParts` parts would be needed (the term is kept whole).
constexpr std::int64_t MostParts = 16;
std::int64_t scaledParts(std::int64_t c, const ZovKSRIntExpI* x, std::int64_t& largest) {
  const std::int64_t magnitude = std::max(-x->getMin(), x->getMax());
  if (magnitude <= 0 || c == 0) return 0;
  const __int128 absC = c < 0 ? -static_cast<__int128>(c) : c;
  if (absC * magnitude <= Max) return 0;
  largest = Max / magnitude;
  const __int128 parts = (absC + largest - 1) / largest;
  return parts > MostParts ? 0 : static_cast<std::int64_t>(parts);
}
}  // namespace

ZovKSRIntExpI* ZovKSRIntVarArray::scalProd(const ZovKSRIntVarArray& x, const ZovKSRIntArray& coefficients) {
  // A term c x whose values may leave the range (2 x with x near L) has no engine value there,
  // although the whole sum may have one: such a term is summed as parts c1 x + c2 x + ... that
  // each stay within the range, and the sum's own propagator handles a sum that may leave it.
  ZovManagerI* m = x.getManager();
  std::int64_t count = 0;
  for (std::int64_t i = 0; i < x.getSize() && i < coefficients.getSize(); ++i) {
    std::int64_t largest = 0;
    count += std::max<std::int64_t>(1, scaledParts(coefficients[i], x[i], largest));
  }
  if (count == x.getSize())
    return productSum(x, coefficients.getSize(),
                      [&](std::int64_t i) { return ZovKSRIntExp::timesConstant(coefficients[i], x[i]); });
  checkProductSizes(x, coefficients.getSize());
  ZovKSRIntVarArray terms(m, count);
  std::int64_t at = 0;
  for (std::int64_t i = 0; i < x.getSize(); ++i) {
    const std::int64_t c = coefficients[i];
    std::int64_t largest = 0;
    const std::int64_t parts = scaledParts(c, x[i], largest);
    if (parts == 0) {
      terms[at++] = ZovKSRIntExp::timesConstant(c, x[i]);
      continue;
    }
    const std::int64_t part = c < 0 ? -largest : largest;
    std::int64_t rest = c;
    for (std::int64_t k = 1; k < parts; ++k, rest -= part) terms[at++] = ZovKSRIntExp::timesConstant(part, x[i]);
    terms[at++] = ZovKSRIntExp::timesConstant(rest, x[i]);
  }
  return ZovKSRIntExp::sum(m, terms.getSize(), terms.getImpl());
}
