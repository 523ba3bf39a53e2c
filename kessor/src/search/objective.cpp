// The objective (zovp/kernel/objective.h): its values, and the bound constraints and goals it makes
// over the criteria, which is why it is defined with the searches.
#include "zovp/kernel/objective.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

#include "kiv/saved_vars.h"
#include "kiv/solution.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/float/float_compare.h"
#include "zovp/constraints/float/float_linear.h"
#include "zovp/kernel/allocators.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/search/float_goals.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_var.h"

namespace {
constexpr double objectiveInf = std::numeric_limits<double>::infinity();
constexpr double objectiveMaxDouble = 1.7976931348623157e308;
double clampInf(double x) {
  return x == objectiveInf ? objectiveMaxDouble : x == -objectiveInf ? -objectiveMaxDouble : x;
}

// Puts the caller's rounding mode back when a tolerance computation ends.
struct RoundingScope {
  int saved;
  explicit RoundingScope(int mode) : saved(std::fegetround()) { std::fesetround(mode); }
  ~RoundingScope() { std::fesetround(saved); }
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// Value vectors

void ZovKSRObjectiveValue::initEmpty() {
  allocator_ = nullptr;
  objective_ = nullptr;
  count_ = 0;
  values_ = nullptr;
}

void ZovKSRObjectiveValue::allocate(std::int64_t count) {
  count_ = count;
  values_ = count >= 1 ? static_cast<double*>(allocator_->allocate(count * 8)) : nullptr;
}

void ZovKSRObjectiveValue::initForObjective(const ZovKSRObjective* objective, ZovAllocator* allocator) {
  release();
  objective_ = objective;
  allocator_ = allocator ? allocator : objective->getDefaultAllocator();
  allocate(objective->getCount());
  for (std::int64_t i = 0; i < count_; ++i) values_[i] = 0.0;
}

void ZovKSRObjectiveValue::initForSolver(const ZovKernelSolverI* solver, ZovAllocator* allocator) {
  release();
  objective_ = solver->kernelObjective();
  allocator_ = allocator ? allocator : solver->kernelObjectiveAllocator();
  allocate(objective_ ? objective_->getCount() : 0);
  for (std::int64_t i = 0; i < count_; ++i) values_[i] = 0.0;
}

ZovKSRObjectiveValue::ZovKSRObjectiveValue(const ZovKSRObjectiveValue& other, ZovAllocator* allocator) {
  initEmpty();
  objective_ = other.objective_;
  allocator_ = allocator ? allocator : other.allocator_;
  if (other.values_ && allocator_) {
    allocate(other.count_);
    std::memcpy(values_, other.values_, count_ * 8);
  } else {
    count_ = other.count_;
  }
}

ZovKSRObjectiveValue& ZovKSRObjectiveValue::operator=(const ZovKSRObjectiveValue& other) {
  if (this == &other) return *this;
  if (!(values_ && count_ == other.count_ && allocator_ == other.allocator_)) {
    release();
    allocator_ = other.allocator_;
    objective_ = other.objective_;
    if (other.values_ && allocator_)
      allocate(other.count_);
    else
      count_ = other.count_;
  }
  objective_ = other.objective_;
  if (values_) std::memcpy(values_, other.values_, count_ * 8);
  return *this;
}

void ZovKSRObjectiveValue::release() {
  if (values_ && objective_ && allocator_) allocator_->free(values_, count_ * 8);
  values_ = nullptr;
}

void ZovKSRObjectiveValue::setInfinite() {
  for (std::int64_t i = 0; i < count_; ++i) values_[i] = objectiveInf;
}

void ZovKSRObjectiveValue::copySigned(double* out) const {
  int sense = objective_ ? objective_->getSense() : 1;
  for (std::int64_t i = 0; i < count_; ++i) out[i] = sense * values_[i];
}

void ZovKSRObjectiveValue::print(std::ostream& os) const {
  os << "[";
  for (std::int64_t i = 0; i < count_; ++i) os << (i ? ", " : "") << values_[i];
  os << "]";
}

ZovKSRObjectiveValue ZovKSRObjectiveValue::plus(const ZovKSRObjectiveValue& other) const {
  ZovKSRObjectiveValue r(*this);
  for (std::int64_t i = 0; i < r.count_ && i < other.count_ && r.values_; ++i) r.values_[i] += other.values_[i];
  return r;
}

ZovKSRObjectiveValue ZovKSRObjectiveValue::minus(const ZovKSRObjectiveValue& other) const {
  ZovKSRObjectiveValue r(*this);
  for (std::int64_t i = 0; i < r.count_ && i < other.count_ && r.values_; ++i) r.values_[i] -= other.values_[i];
  return r;
}

ZovKSRObjectiveValue ZovKSRObjectiveValue::pow(double exponent) const {
  ZovKSRObjectiveValue r(*this);
  for (std::int64_t i = 0; i < r.count_ && r.values_; ++i) r.values_[i] = std::pow(r.values_[i], exponent);
  return r;
}

std::ostream& operator<<(std::ostream& os, const ZovKSRObjectiveValue& value) {
  value.print(os);
  return os;
}

// ---------------------------------------------------------------------------------------------
// Descriptor

ZovKSRObjective::ZovKSRObjective(ZovManagerI* manager, std::uint32_t kind, std::int32_t sense, std::int64_t count,
                                 ZovKSRIntExpI* const* intCriteria, ZovKSRFloatExpI* const* floatCriteria,
                                 double relativeTolerance, double absoluteTolerance)
    : manager_(manager),
      kind_(kind),
      sense_(sense),
      relativeTolerance_(relativeTolerance),
      absoluteTolerance_(absoluteTolerance),
      count_(count) {
  auto pointers = [&](void) { return static_cast<void**>(manager->alloc((count ? count : 1) * sizeof(void*))); };
  criteria_ = reinterpret_cast<ZovKSRFloatExpI**>(pointers());
  intCriteria_ = reinterpret_cast<ZovKSRIntExpI**>(pointers());
  floatCriteria_ = reinterpret_cast<ZovKSRFloatExpI**>(pointers());
  for (std::int64_t i = 0; i < count; ++i) {
    ZovKSRIntExpI* ic = intCriteria ? intCriteria[i] : nullptr;
    ZovKSRFloatExpI* fc = ic ? nullptr : floatCriteria[i];
    intCriteria_[i] = ic;
    floatCriteria_[i] = fc;
    // The view of an integer criterion keeps stored bounds of its own, and a float criterion is
    // activated as the model's expression; the opposite of a maximised criterion stays lazy: its
    // bounds are recomputed from its operand when read (after the operand changed), and a narrowing
    // goes down to the operand. Activated, it would propagate every change of the objective in both
    // directions through an event handler that nothing but the readers of its bounds needs.
    const ZovReadingScope reading(ZovReadingScope::Objective, nullptr);
    ZovKSRFloatExpI* c = ic ? ZovKSRToFloatExp(ic) : ZovKSRFloatExp(fc);
    criteria_[i] = sense == -1 ? ZovKSRFloatOpposite(c) : c;
  }
}

ZovAllocator* ZovKSRObjective::getDefaultAllocator() const { return &manager_->getFastAllocator(); }

void ZovKSRObjective::printKind(std::ostream& os) const {
  static const char* const names[] = {"Unknown", "Simple", "StaticLex", "DynamicLex"};
  os << names[kind_ <= 3 ? kind_ : 0];
}

bool ZovKSRObjective::isFixed() const {
  for (std::int64_t i = 0; i < count_; ++i)
    if (!criteria_[i]->isFixed()) return false;
  return true;
}

std::int64_t ZovKSRObjective::indexOfIntCriterion(const ZovKSRIntExpI* e) const {
  for (std::int64_t i = 0; i < count_; ++i)
    if (intCriteria_[i] == e) return i;
  return -1;
}

double ZovKSRObjective::getCriterionValue(std::int64_t i) const {
  if (intCriteria_[i]) {
    if (!intCriteria_[i]->isFixed())
      manager_->getErrorReporter()->reportExpr(10, "ZovIntExpI::getValue", "non-fixed constrained variable",
                                               intCriteria_[i]);
    return static_cast<double>(intCriteria_[i]->getValue());
  }
  if (floatCriteria_[i]) return floatCriteria_[i]->getValue();
  return 0;
}

double ZovKSRObjective::getSignedCriterionValue(std::int64_t i) const {
  // The float view of an integer criterion may hold a range the integer no longer has (a presence
  // decided before search wakes no demon of the view) and is then fixed by splitting it down to the
  // float precision: its middle is not the integer's value.
  if (const ZovKSRIntExpI* x = intCriteria_[i]; x && x->isFixed()) return sense_ * static_cast<double>(x->getValue());
  return criteria_[i]->getValue();
}

ZovKSRObjectiveValue ZovKSRObjective::getLowerBounds(ZovAllocator* allocator) const {
  ZovKSRObjectiveValue v;
  v.initForObjective(this, allocator);
  for (std::int64_t i = 0; i < count_; ++i) v[i] = criterionBound(i, false);
  return v;
}

ZovKSRObjectiveValue ZovKSRObjective::getUpperBounds(ZovAllocator* allocator) const {
  ZovKSRObjectiveValue v;
  v.initForObjective(this, allocator);
  for (std::int64_t i = 0; i < count_; ++i) v[i] = criterionBound(i, true);
  return v;
}

double ZovKSRObjective::getUpperBound(std::int64_t i) const { return criterionBound(i, true); }

// The float view of an integer criterion may hold bounds between two integers (narrowed by a float
// expression over it, x > -1 by ceil(min(c, x, y)) >= 0, while the integer still holds -1): read as
// they are, the bound improvement took -1 + 1e-16 for the least value, its next value for 1e-16,
// and the window above it for x >= 1. Rounded inward, they are the integer criterion's bounds.
double ZovKSRObjective::criterionBound(std::int64_t i, bool upper) const {
  const double b = upper ? criteria_[i]->getMax() : criteria_[i]->getMin();
  if (!intCriteria_[i]) return b;
  return upper ? std::floor(b) : std::ceil(b);
}

// The float view of an integer criterion lies within the integer's bounds: a bound the integer
// meets, read without the view's recomputation, holds for the view's rounded bound too.
bool ZovKSRObjective::upperBoundAtMost(std::int64_t i, double b) const {
  if (const ZovKSRIntExpI* e = intCriteria_[i]) {
    const std::int64_t greatest = sense_ == -1 ? e->getMin() : e->getMax();
    if (greatest > -ZovIntMax && greatest < ZovIntMax &&
        (sense_ == -1 ? -static_cast<double>(greatest) : static_cast<double>(greatest)) <= b)
      return true;
  }
  return criterionBound(i, true) <= b;
}

ZovKSRObjectiveValue ZovKSRObjective::getCurrentValue(ZovAllocator* allocator) const {
  ZovKSRObjectiveValue v;
  v.initForObjective(this, allocator);
  for (std::int64_t i = 0; i < count_; ++i) v[i] = getSignedCriterionValue(i);
  return v;
}

ZovKSRObjectiveValue ZovKSRObjective::getValueOfSolution(const KivSolution& solution, const KivObjective& objective,
                                                         ZovAllocator* allocator) const {
  ZovKSRObjectiveValue v;
  const KivSavedObjectiveI* saved = solution.getSavedObjective(objective);
  if (saved == nullptr) return v;
  v.initForObjective(this, allocator);
  for (std::int64_t i = 0; i < count_ && i < saved->getCount(); ++i) v[i] = sense_ * saved->getValue(i);
  return v;
}

ZovKSRObjectiveValue ZovKSRObjective::makeInfiniteValue() const {
  ZovKSRObjectiveValue v;
  v.initForObjective(this);
  v.setInfinite();
  return v;
}

ZovKSRObjectiveValue ZovKSRObjective::makeMinusInfiniteValue() const {
  ZovKSRObjectiveValue v;
  v.initForObjective(this);
  for (std::int64_t i = 0; i < count_; ++i) v[i] = -objectiveInf;
  return v;
}

ZovKSRObjectiveValue ZovKSRObjective::makeLeadingValue(double x, const ZovKSRObjectiveValue& like) const {
  ZovKSRObjectiveValue v(like);
  for (std::int64_t i = 0; i < v.getCount(); ++i) v[i] = -objectiveInf;
  if (v.getCount() > 0 && (kind_ == Simple || kind_ == StaticLex)) v[0] = x;
  return v;
}

ZovKSRObjectiveValue ZovKSRObjective::combineValues(const ZovKSRObjectiveValue& lo, const ZovKSRObjectiveValue& hi,
                                                    bool roundUp) const {
  ZovKSRObjectiveValue v;
  if (kind_ != Simple && kind_ != StaticLex) return v;
  v.initForObjective(this);
  std::int64_t n = kind_ == Simple ? 1 : count_;
  for (std::int64_t i = 0; i < n; ++i) {
    double m = clampInf(lo[i]) * 0.5 + clampInf(hi[i]) * 0.5;
    if (intCriteria_[i]) m = roundUp ? std::ceil(m) : std::floor(m);
    v[i] = m;
  }
  return v;
}

ZovKSRObjectiveValue ZovKSRObjective::nextValue(const ZovKSRObjectiveValue& v) const {
  if (kind_ != Simple && kind_ != StaticLex) return ZovKSRObjectiveValue();
  ZovKSRObjectiveValue next(v);
  std::int64_t last = kind_ == Simple ? 0 : count_ - 1;
  if (intCriteria_[last])
    next[last] = v[last] + 1;
  else if (v[last] == -objectiveInf)
    next[last] = -objectiveMaxDouble;
  return next;
}

bool ZovKSRObjective::isGreater(const ZovKSRObjectiveValue& p, const ZovKSRObjectiveValue& q) const {
  if (kind_ == Simple) return q[0] > p[0];
  if (kind_ != StaticLex) return false;
  for (std::int64_t i = 0; i < count_; ++i)
    if (p[i] != q[i]) return q[i] > p[i];
  return false;
}

// A float criterion fixed within its precision spans a rounding step or more at a solution, and the
// same point reached again may span a narrower one: compared by the values alone it looked better
// on that criterion, so a worse later criterion passed for an improvement.
bool ZovKSRObjective::isGreaterBeyondSpans(const ZovKSRObjectiveValue& p, const ZovKSRObjectiveValue& pLow,
                                           const ZovKSRObjectiveValue& pHigh, const ZovKSRObjectiveValue& q,
                                           const ZovKSRObjectiveValue& qLow, const ZovKSRObjectiveValue& qHigh) const {
  const bool spans = pLow.getCount() == count_ && pHigh.getCount() == count_ && qLow.getCount() == count_ &&
                     qHigh.getCount() == count_;
  if (kind_ != StaticLex || !spans) return isGreater(p, q) && !isGreater(q, p);
  for (std::int64_t i = 0; i + 1 < count_; ++i)
    if (const int c = compareSpans(pLow[i], pHigh[i], qLow[i], qHigh[i])) return c < 0;
  return q[count_ - 1] > p[count_ - 1];
}

int ZovKSRObjective::compareSpans(double aLow, double aHigh, double bLow, double bHigh) {
  if (aHigh < bLow) return -1;
  if (bHigh < aLow) return 1;
  return 0;
}

void ZovKSRObjective::getCriterionSpan(std::int64_t i, double& low, double& high) const {
  if (const ZovKSRIntExpI* x = intCriteria_[i]; x && x->isFixed()) {
    low = high = getSignedCriterionValue(i);
    return;
  }
  low = criteria_[i]->getMin();
  high = criteria_[i]->getMax();
}

bool ZovKSRObjective::isEqual(const ZovKSRObjectiveValue& p, const ZovKSRObjectiveValue& q) const {
  for (std::int64_t i = 0; i < count_; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

bool ZovKSRObjective::failsToImprove(const ZovKSRObjectiveValue& p, const ZovKSRObjectiveValue& q) const {
  double rel = relativeTolerance_, abs = absoluteTolerance_;
  if (kind_ == Simple) return p[0] > lowerByTolerance(0, q[0], rel, abs);
  if (kind_ != StaticLex) return false;
  for (std::int64_t i = 0; i < count_; ++i)
    if (!(p[i] > lowerByTolerance(i, q[i], rel, abs))) return false;
  return true;
}

bool ZovKSRObjective::improvesOn(const ZovKSRObjectiveValue& p, const ZovKSRObjectiveValue& q,
                                 const ZovKSRObjectiveValue* pLow, const ZovKSRObjectiveValue* qLow,
                                 const ZovKSRObjectiveValue* pHigh, const ZovKSRObjectiveValue* qHigh) const {
  double rel = relativeTolerance_, abs = absoluteTolerance_;
  if (kind_ == Simple) return p[0] <= lowerByTolerance(0, q[0], rel, abs);
  // A dynamic order has no improvement constraint of its own: its order alone decides.
  if (kind_ != StaticLex) return true;
  const ZovKSRObjectiveValue& pTop = pHigh ? *pHigh : p;
  const ZovKSRObjectiveValue& qTop = qHigh ? *qHigh : q;
  const bool spans = pLow && qLow && pLow->getCount() == count_ && qLow->getCount() == count_ &&
                     pTop.getCount() == count_ && qTop.getCount() == count_;
  for (std::int64_t i = 0; i < count_; ++i) {
    if (spans && i + 1 < count_ && compareSpans((*pLow)[i], pTop[i], (*qLow)[i], qTop[i]) == 0) continue;
    if (p[i] <= lowerByTolerance(i, q[i], rel, abs)) return true;
    if (p[i] > q[i]) return false;
  }
  return false;
}

double ZovKSRObjective::lowerByTolerance(std::int64_t i, double a, double rel, double abs) const {
  if (a == objectiveInf) return objectiveMaxDouble;
  if (a == -objectiveInf) return -objectiveInf;
  if (lowered_.i == i && lowered_.a == a && lowered_.rel == rel && lowered_.abs == abs) return lowered_.result;
  RoundingScope up(FE_UPWARD);
  volatile double va = a;
  volatile double factor = a >= 0 ? 1 - rel : 1 + rel;
  double t = abs;
  volatile double r;
  for (;;) {
    volatile double vt = t;
    volatile double d = va - vt;
    volatile double s = va * factor;
    r = d < s ? d : s;
    if (r != a) break;
    t = t == 0 ? std::numeric_limits<double>::denorm_min() : 2 * t;
  }
  double result = r;
  if (intCriteria_[i]) result = std::floor(result);
  lowered_ = LoweredBound{i, a, rel, abs, result};
  return result;
}

double ZovKSRObjective::raiseByTolerance(std::int64_t i, double a, double rel, double abs) const {
  if (a == objectiveInf) return objectiveInf;
  if (a == -objectiveInf) return -objectiveMaxDouble;
  RoundingScope down(FE_DOWNWARD);
  volatile double va = a;
  volatile double x = va + abs;
  volatile double y = va + rel * std::fabs(a);
  double r = x < y ? x : y;
  // Without tolerances, strictly above by a rounding step (by one on an integer criterion).
  if (r == a) r = std::nextafter(a, objectiveInf);
  return intCriteria_[i] ? std::ceil(r) : r;
}

ZovKSRConstraintI* ZovKSRObjective::integerBound(std::int64_t i, bool atMost, double v) const {
  // Integers up to 2^53 are exact doubles; the criterion is the expression times the sense.
  constexpr double Exact = 9007199254740992.0;
  // A computed expression holds no bounds of its own (its bounds are its operands'): its float view
  // does, and readers of the criterion's bounds rely on that.
  if (!intCriteria_[i] || !intCriteria_[i]->isVar() || !(std::fabs(v) < Exact)) return nullptr;
  ZovKSRIntExpI* x = intCriteria_[i];
  if (sense_ == -1) {
    v = -v;
    atMost = !atMost;
  }
  return atMost ? ZovKSRLeCst(x, static_cast<std::int64_t>(std::floor(v)))
                : ZovKSRGeCst(x, static_cast<std::int64_t>(std::ceil(v)));
}

ZovKSRConstraintI* ZovKSRObjective::criterionConstraint(std::int64_t i, Bound bound, double v, double rel,
                                                        double abs) const {
  // An integer variable criterion is bounded directly: no float view in between.
  if (intCriteria_[i]) {
    double lowered = bound == StrictBelow ? lowerByTolerance(i, v, rel, abs)
                     : bound == Above     ? raiseByTolerance(i, v, rel, abs)
                                          : v;
    if (ZovKSRConstraintI* c = integerBound(i, bound != Above && bound != AtLeast, lowered)) return c;
  }
  if (bound == TiedAtMost && !intCriteria_[i] && std::isfinite(v)) {
    const double below = lowerByTolerance(i, v, rel, abs);
    double tied;
    {
      RoundingScope up(FE_UPWARD);
      volatile double vv = v;
      volatile double t = vv + (vv - below);
      tied = t;
    }
    return ZovKSRLeFloatCst(criteria_[i], tied);
  }
  switch (bound) {
    case StrictBelow:
      return ZovKSRLeFloatCst(criteria_[i], lowerByTolerance(i, v, rel, abs));
    case Above:
      return ZovKSRGeFloatCst(criteria_[i], raiseByTolerance(i, v, rel, abs));
    case AtMost:
    case TiedAtMost:
      return ZovKSRLeFloatCst(criteria_[i], v);
    case AtLeast:
      return ZovKSRGeFloatCst(criteria_[i], v);
  }
  return nullptr;
}

ZovKSRConstraintI* ZovKSRObjective::chain(const ZovKSRObjectiveValue& v, Bound last, Bound strict, Bound weak,
                                          double rel, double abs, bool exactIntegers,
                                          const ZovKSRObjectiveValue* strictAt) const {
  if (kind_ == Simple) return criterionConstraint(0, last, v[0], rel, abs);
  if (kind_ != StaticLex || count_ < 2) return nullptr;
  std::int64_t n = count_;
  auto c = [&](std::int64_t i, Bound b) {
    const bool exact = exactIntegers && intCriteria_[i] != nullptr;
    const double at = strictAt && b == strict && i < n - 1 ? (*strictAt)[i] : v[i];
    return criterionConstraint(i, b, at, exact ? 0 : rel, exact ? 0 : abs);
  };
  ZovKSRConstraintI* l = ZovKSRConstraintAnd(ZovKSRConstraintOr(c(n - 1, last), c(n - 2, strict)), c(n - 2, weak));
  for (std::int64_t i = n - 3; i >= 0; --i) l = ZovKSRConstraintAnd(c(i, weak), ZovKSRConstraintOr(c(i, strict), l));
  return l;
}

ZovKSRConstraintI* ZovKSRObjective::makeImprovementConstraint(const ZovKSRObjectiveValue& v) const {
  return makeImprovingConstraint(v, relativeTolerance_, absoluteTolerance_);
}

// A float criterion fixed within its precision spans a rounding step or more at a solution (at 2e300,
// say), and the same point, reached again with a narrower enclosure, lies below the span's top.
// Strictly below that top, a criterion before the last let that point back in with a worse later
// criterion, and the search ended on it instead of the optimum it had found.
ZovKSRConstraintI* ZovKSRObjective::makeImprovementConstraint(const ZovKSRObjectiveValue& v,
                                                              const ZovKSRObjectiveValue& low) const {
  return chain(v, StrictBelow, StrictBelow, AtMost, relativeTolerance_, absoluteTolerance_, false, &low);
}

ZovKSRConstraintI* ZovKSRObjective::makeImprovingConstraint(const ZovKSRObjectiveValue& v, double rel,
                                                            double abs) const {
  return chain(v, StrictBelow, StrictBelow, AtMost, rel, abs);
}

// The bounds are exact lexicographic ones: with the optimality tolerances a criterion strictly
// below (above) its bound would have to be so by the tolerance, and within it the later criteria
// were held to theirs, which left out vectors within the bounds (an optimum among them) from the
// windows and proofs that rely on them; on float criteria as well, where a window of the bound
// improvement that held the optimum then raised the bound past it. An integer criterion is strictly
// below (above) its bound by one, a float one by a rounding step. A float criterion fixed within
// its precision may span a rounding step about the value a search recorded for its solution:
// bounded at that value itself, a float criterion before the last left out the solutions at that
// value, so a window there failed and raised the later criteria's bound past the optimum. Up to a
// rounding step above the bound it ties.
ZovKSRConstraintI* ZovKSRObjective::makeUpperBoundConstraint(const ZovKSRObjectiveValue& v) const {
  return chain(v, AtMost, StrictBelow, TiedAtMost, 0, 0, true);
}

ZovKSRConstraintI* ZovKSRObjective::makeLowerBoundConstraint(const ZovKSRObjectiveValue& v) const {
  return chain(v, AtLeast, Above, AtLeast, 0, 0, true);
}

void ZovKSRObjective::postUpperBound(const ZovKSRObjectiveValue& v) const {
  if (ZovKSRConstraintI* c = makeUpperBoundConstraint(v)) manager_->add(c);
}

void ZovKSRObjective::postLowerBound(const ZovKSRObjectiveValue& v) const {
  if (ZovKSRConstraintI* c = makeLowerBoundConstraint(v)) manager_->add(c);
}

void ZovKSRObjective::postBounds(const ZovKSRObjectiveValue& lo, const ZovKSRObjectiveValue& hi) const {
  postLowerBound(lo);
  postUpperBound(hi);
}

ZovKSRGoalI* ZovKSRObjective::makeGoal() const {
  if (kind_ == Simple) return ZovKSRFloatInstantiate(criteria_[0]);
  if (kind_ != StaticLex) return nullptr;
  ZovKSRGoalI* g = nullptr;
  for (std::int64_t i = count_ - 1; i >= 0; --i) {
    ZovKSRGoalI* gi = ZovKSRFloatInstantiate(criteria_[i]);
    g = g ? ZovAnd(gi, g) : gi;
  }
  return g;
}

ZovKSRGoalI* ZovKSRObjective::makeRangeGoal(const ZovKSRObjectiveValue& lo, const ZovKSRObjectiveValue& hi) const {
  if (kind_ == Simple) return ZovSetMinMax(criteria_[0], lo[0], hi[0]);
  if (kind_ != StaticLex) return nullptr;
  ZovKSRGoalI* g = nullptr;
  for (std::int64_t i = count_ - 1; i >= 0; --i) {
    ZovKSRGoalI* gi = ZovSetMinMax(criteria_[i], lo[i], hi[i]);
    g = g ? ZovAnd(gi, g) : gi;
  }
  return g;
}

namespace {
// Marks that the narrowed range held.
class HeldI final : public ZovKSRGoalI {
public:
  HeldI(ZovManagerI* manager, bool& held) : ZovKSRGoalI(manager), held_(held) {}
  ZovKSRGoalI* execute() override {
    held_ = true;
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovSetMinMaxHeld"; }

private:
  bool& held_;
};

// Goes on without the narrowed range only where it failed at once.
class UnlessHeldI final : public ZovKSRGoalI {
public:
  UnlessHeldI(ZovManagerI* manager, const bool& held) : ZovKSRGoalI(manager), held_(held) {}
  ZovKSRGoalI* execute() override {
    if (held_) manager_->fail();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovSetMinMaxUnlessHeld"; }

private:
  const bool& held_;
};

class SetMinMaxI : public ZovKSRGoalI {
public:
  SetMinMaxI(ZovKSRFloatExpI* e, double min, double max) : ZovKSRGoalI(e->getManager()), e_(e), min_(min), max_(max) {}
  // An expression the goals before this one fixed keeps the value they gave it: its bounds are an
  // enclosure of that value, and another enclosure of the same value (one that a bound the value
  // itself breaks narrowed within its rounding, at 2e300 say) may not meet them. So for one that
  // the goals before left a range: (x1 + x0) / 1e-300 at x0 = -1, x1 = 1 is 0 within a unit of the
  // last place of 1e300 either side, and a worker's improving bound may have narrowed its own
  // enclosure to a point below the range the same integers give here.
  // Where the recorded range cuts into the current one, the values it leaves out may hold the
  // expression's value all the same (a criterion that cancels terms far larger than itself, known
  // within some 1e284 at a point of 2e300, whose recorded range a bound narrowed within that
  // rounding): where the narrowed range fails at once, the goal goes on without it; a failure
  // after it held is the search's own.
  ZovKSRGoalI* execute() override {
    if (e_->isFixed() || max_ < e_->getMin() || min_ > e_->getMax()) return nullptr;
    if (min_ <= e_->getMin() && e_->getMax() <= max_) return nullptr;
    // A goal run again (a replay goal kept for a later search) starts without the mark of an
    // earlier run.
    held_ = false;
    ZovKSRGoalI* narrow = ZovAnd(ZovAnd(ZovKSRFloatSetMin(e_, min_), ZovKSRFloatSetMax(e_, max_)),
                                 manager_->make<HeldI>(manager_, held_));
    return ZovOr(narrow, manager_->make<UnlessHeldI>(manager_, held_));
  }

protected:
  const char* getClassText() const override { return "ZovSetMinMax"; }

private:
  ZovKSRFloatExpI* e_;
  double min_;
  double max_;
  bool held_ = false;
};
}  // namespace

ZovKSRGoalI* ZovSetMinMax(ZovKSRFloatExpI* e, double min, double max) {
  return e->getManager()->make<SetMinMaxI>(e, min, max);
}
