/*
 * Ties integer variables to their mean and standard deviation, and builds the scalar product of
 * two float variable arrays. Posting states two equations over the sum and the squares, then has
 * changes of the variables, the mean or the deviation wake a low-priority pass. That pass cuts the
 * number line at the bounds of the unfixed variables and sweeps the segments from left to right,
 * carrying the number of free variables and the sum and square sum of the others. The segments
 * yield a least value for n times the variance and limits for the sum, which are applied once the
 * sweep is over.
 */
#include "zovp/constraints/float/float_spread.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "zovp/constraints/float/float_compare.h"
#include "zovp/constraints/float/float_functions.h"
#include "zovp/constraints/float/float_linear.h"
#include "zovp/constraints/float/float_nodes.h"
#include "zovp/constraints/float/float_product.h"
#include "zovp/constraints/float/float_sum.h"
#include "zovp/kernel/error_reporter.h"
#include "zovp/kernel/manager.h"

namespace {
constexpr double floatSpreadInf = std::numeric_limits<double>::infinity();

class SpreadDemonI : public ZovKSRDemonI {
public:
  explicit SpreadDemonI(ZovKSRSpreadI* c) : ZovKSRDemonI(c->getManager(), c) {}
  // The cast relies on the constructor, which accepts nothing but a ZovKSRSpreadI as the data.
  void propagate() override { static_cast<ZovKSRSpreadI*>(getData())->pushLowPriority(); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovKSRSpreadDemon"); }
};

// A zero expression is its own square, so no further node is built for it.
ZovKSRFloatExpI* squareOf(ZovKSRFloatExpI* e) { return ZovIsFloatZero(e) ? e : ZovKSRFloatSquare(e); }
}  // namespace

ZovKSRSpreadI::ZovKSRSpreadI(ZovKSRIntVarArray vars, ZovKSRFloatExpI* mean, ZovKSRFloatExpI* sd)
    : ZovKSRConstraintI(mean->getManager()),
      vars_(vars),
      mean_(mean),
      sd_(sd),
      views_(nullptr),
      squares_(nullptr),
      total_(nullptr),
      nVar_(nullptr),
      events_(nullptr),
      count_(vars.getSize()),
      nd_(static_cast<double>(vars.getSize())),
      outSum_(0),
      free_(0),
      outSquares_(0),
      best_(0),
      sumLow_(0),
      sumHigh_(0),
      hasSumLow_(false),
      hasSumHigh_(false) {}

void ZovKSRSpreadI::post() {
  ZovManagerI* m = manager_;
  std::int64_t n = count_;
  views_ = static_cast<ZovKSRFloatExpI**>(m->alloc(sizeof(ZovKSRFloatExpI*) * n));
  squares_ = static_cast<ZovKSRFloatExpI**>(m->alloc(sizeof(ZovKSRFloatExpI*) * n));
  for (std::int64_t i = 0; i < n; ++i) {
    views_[i] = ZovKSRFloatExp(ZovKSRToFloatExp(vars_[i]));
    squares_[i] = ZovKSRFloatExp(squareOf(views_[i]));
  }
  total_ = ZovKSRFloatExp(ZovKSRFloatSum(m, n, views_));
  addSubConstraint(ZovKSRFloatEq(ZovKSRFloatScale(nd_, mean_), total_));
  // This is n times the variance. For the values 1 and 3 the deviation is 1 and the result 2, the
  // same as 10 - 4 * 4 / 2 from the squares and the sum.
  nVar_ = ZovKSRFloatExp(ZovKSRFloatScale(nd_, squareOf(sd_)));
  // The equations see the deviation through its square alone and would accept a negative one.
  sd_->setMin(0);
  // n^2 sd^2 = n (sum of squares) - (sum)^2.
  addSubConstraint(
      ZovKSRFloatEq(ZovKSRFloatScale(nd_, nVar_),
                    ZovKSRFloatMinus(ZovKSRFloatScale(nd_, ZovKSRFloatSum(m, n, squares_)), squareOf(total_))));
  // Room for a min and a max event of each variable, the most that propagate can write.
  events_ = static_cast<Event*>(m->alloc(sizeof(Event) * 2 * n));
  for (std::int64_t i = 0; i < n; ++i) vars_[i]->whenEvent(m->make<SpreadDemonI>(this));
  mean_->whenRange(m->make<SpreadDemonI>(this));
  sd_->whenRange(m->make<SpreadDemonI>(this));
}

// With x in 0..4 and y in 2..6 the events are 0, 2, 4, 6. On 0..2 x is free and y counts as 2, on
// 2..4 both are free, and on 4..6 x counts as 4 while y is free.
void ZovKSRSpreadI::propagate() {
  std::int64_t n = count_, e = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    ZovKSRIntExpI* v = vars_[i];
    if (v->isFixed()) continue;
    events_[e++] = {i, v->getMin()};
    events_[e++] = {i, v->getMax()};
  }
  if (e == 0) return;
  std::sort(events_, events_ + e, [](const Event& a, const Event& b) { return a.value < b.value; });
  // If no segment gives a candidate, best_ keeps this value and the setMin after the sweep asks
  // for more than the maximum of nVar_.
  best_ = nVar_->getMax() + 1;
  hasSumLow_ = hasSumHigh_ = false;
  std::int64_t at = 0;
  std::int64_t a = events_[0].value;
  while (at < e && events_[at].value == a) ++at;
  // An unfixed variable has min < max, so an event beyond the smallest value exists and this read
  // stays inside the filled part.
  std::int64_t c = events_[at].value;
  outSum_ = outSquares_ = free_ = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    ZovKSRIntExpI* v = vars_[i];
    if (c <= v->getMin() || v->isFixed()) {
      double lo = static_cast<double>(v->getMin());
      outSum_ += lo;
      outSquares_ += lo * lo;
    } else {
      free_ += 1;
    }
  }
  evaluateSegment(static_cast<double>(a), static_cast<double>(c));
  // Sweep the segments between consecutive event values.
  std::int64_t d = c;
  while (events_[e - 1].value > d) {
    double leaving = 0, entering = 0;
    for (; at < e && events_[at].value == d; ++at) {
      if (vars_[events_[at].index]->getMax() == d)
        leaving += 1;
      else
        entering += 1;
    }
    double dd = static_cast<double>(d);
    // A leaving variable stays at d from now on, an entering one gives up the value d it was
    // counted with. The product k * d plus s is the same before and after, so the sum ranges of
    // neighbouring segments meet.
    outSum_ += (leaving - entering) * dd;
    outSquares_ += (leaving - entering) * dd * dd;
    free_ += entering - leaving;
    std::int64_t next = events_[at].value;
    evaluateSegment(dd, static_cast<double>(next));
    d = next;
  }
  nVar_->setMin(best_);
  if (hasSumLow_) total_->setMin(sumLow_);
  if (hasSumHigh_) total_->setMax(sumHigh_);
}

void ZovKSRSpreadI::evaluateSegment(double a, double b) {
  ZovRoundingState st;
  double n = nd_, k = free_, s = outSum_, q = outSquares_;
  if (k == 0) {
    double t = ZovFloatDivUp(ZovFloatMulUp(s, s), n);
    best_ = std::fmin(best_, ZovFloatSubDown(q, t));
    st.restore();
    return;
  }
  double lowSum = ZovFloatAddDown(ZovFloatMulDown(k, a), s);
  double highSum = ZovFloatAddUp(ZovFloatMulUp(k, b), s);
  st.restore();
  double totalMin = total_->getMin(), totalMax = total_->getMax();
  if (totalMin > highSum || totalMax < lowSum) return;
  // The free expressions at one common value v of [a, b], the sum T = s + k v.
  double t, v;
  // The free variables do best at the mean of the others, s / (n - k), held within [a, b]. With
  // all n free, s is back at 0 when the sums are exact, so the first test holds as 0 >= 0 and the
  // division by n - k = 0 is not reached.
  if (n * s >= (n - k) * highSum) {
    t = highSum;
    v = b;
  } else if ((n - k) * lowSum >= n * s) {
    t = lowSum;
    v = a;
  } else {
    t = ZovFloatDivDown(ZovFloatMulDown(n, s), n - k);
    v = ZovFloatDivDown(s, n - k);
  }
  double tt = ZovFloatDivUp(ZovFloatMulUp(t, t), n);
  double candidate = ZovFloatSubDown(ZovFloatAddDown(ZovFloatMulDown(k, ZovFloatMulDown(v, v)), q), tt);
  best_ = std::fmin(best_, candidate);
  // The sums compatible with nVar.max, as the roots of the variance in the sum.
  double bigV = nVar_->getMax();
  double lowerRoot = -floatSpreadInf, upperRoot = floatSpreadInf;
  // With k = n the quadratic term vanishes. The roots then stay infinite and fail both range tests
  // at the end.
  if (k < n) {
    double cDown = ZovFloatDivDown(n - k, ZovFloatMulUp(n, k));
    double dd =
        ZovFloatMulDown(ZovFloatSubDown(ZovFloatAddDown(ZovFloatDivDown(ZovFloatMulDown(s, s), k), q), bigV), cDown);
    double g = ZovFloatSubUp(ZovFloatDivUp(ZovFloatMulUp(s, s), ZovFloatMulDown(k, k)), dd);
    // Without a real root no sum on this segment keeps the variance within the maximum of nVar_.
    if (g < 0) {
      st.restore();
      return;
    }
    double r = ZovFloatSqrtUp(g);
    double cUp = ZovFloatDivUp(n - k, ZovFloatMulDown(n, k));
    upperRoot = ZovFloatDivUp(ZovFloatAddUp(ZovFloatDivUp(s, k), r), cDown);
    lowerRoot = ZovFloatDivDown(ZovFloatSubDown(ZovFloatDivDown(s, k), r), cUp);
  }
  st.restore();
  // Segments come in order of rising sums, so the first lower root is kept, while a later upper
  // root replaces an earlier one.
  if (lowerRoot >= lowSum && lowerRoot <= highSum && !hasSumLow_) {
    sumLow_ = lowerRoot;
    hasSumLow_ = true;
  }
  if (upperRoot >= lowSum && upperRoot <= highSum) {
    sumHigh_ = upperRoot;
    hasSumHigh_ = true;
  }
}

void ZovKSRSpreadI::display(std::ostream& os) const {
  if (getName()) os << getName();
}

ZovKSRConstraintI* ZovKSRSpread(ZovKSRIntVarArray vars, ZovKSRFloatExpI* mean, ZovKSRFloatExpI* sd) {
  return mean->getManager()->make<ZovKSRSpreadI>(vars, mean, sd);
}

ZovKSRFloatExpI* ZovKSRFloatScalProd(const ZovKSRFloatVarArray& a, const ZovKSRFloatVarArray& b) {
  ZovManagerI* m = a.getImpl()->getManager();
  std::int64_t n = a.getSize();
  if (b.getSize() != n) m->getErrorReporter()->reportInt(5, "ZovFloatVarArrayI", "bad array size", n);
  auto** terms = static_cast<ZovKSRFloatExpI**>(m->alloc(sizeof(ZovKSRFloatExpI*) * n));
  for (std::int64_t i = 0; i < n; ++i) terms[i] = ZovKSRFloatExp(ZovKSRFloatTimes(a.get(i), b.get(i)));
  return ZovKSRFloatSum(m, n, terms);
}
