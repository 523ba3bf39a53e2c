// The linear normaliser: comparisons and ranges in canonical linear form.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "kiv/operators.h"
#include "pass_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_value_spans.h"
#include "zovp/presolve/passes.h"
#include "zovp/vars/float_expr.h"

using namespace zov_presolve;

namespace {
constexpr double normalizerInfinity = std::numeric_limits<double>::infinity();

bool isComparison(int op) { return op >= ZovLaOp_Equal && op <= ZovLaOp_Less; }

constexpr std::int64_t NoClass = -1;
}  // namespace

ZovLaLinearConstraintNormalizer::ZovLaLinearConstraintNormalizer(ZovLaModelPresolver* presolver)
    : ZovLaModelTransformer(presolver, "LinearExpressionNormalizer"),
      stack_(&getAllocator()),
      termIndex_(&getAllocator()),
      terms_(&getAllocator()),
      intScratch_(&getAllocator()),
      floatScratch_(&getAllocator()),
      objectScratch_(&getAllocator()) {}

void ZovLaLinearConstraintNormalizer::push(double d, ZovLaObject* x) { stack_.push({d, x}); }

namespace {
// Whether the double a·b (a + b) differs from the exact product (sum) of a and b.
bool productRounds(double a, double b, double v) { return std::isfinite(v) && std::fma(a, b, -v) != 0; }
bool sumRounds(double a, double b, double v) {
  // The error of the sum (exact where |a| >= |b|, which the order below gives).
  const double big = std::fabs(a) >= std::fabs(b) ? a : b, small = big == a ? b : a;
  return std::isfinite(v) && (v - big) - small != 0;
}
}  // namespace

void ZovLaLinearConstraintNormalizer::noteRounding(double a, double b) {
  if (ZovLaIsIntegral(a) && ZovLaIsIntegral(b))
    rounded_ = true;
  else
    inexact_ = true;
}

double ZovLaLinearConstraintNormalizer::exactProduct(double a, double b) {
  const double v = a * b;
  if (productRounds(a, b, v)) noteRounding(a, b);
  return v;
}

double ZovLaLinearConstraintNormalizer::exactSum(double a, double b) {
  const double v = a + b;
  if (sumRounds(a, b, v)) noteRounding(a, b);
  return v;
}

double ZovLaLinearConstraintNormalizer::quotientBound(double n, double c, bool up) const {
  // n - total_ rounded the way that moves the quotient in the direction asked.
  const double difference = (c > 0) == up ? ZovFloatSubUp(n, total_) : ZovFloatSubDown(n, total_);
  const double q = up ? ZovFloatDivUp(difference, c) : ZovFloatDivDown(difference, c);
  std::fesetround(FE_TONEAREST);
  return q;
}

void ZovLaLinearConstraintNormalizer::addTerm(double d, ZovLaObject* x) {
  if (!ZovLaIsIntegral(d)) fractional_ = true;
  std::int64_t& position = termIndex_[x->getIndex()];
  if (position < 0) {
    position = terms_.size;
    terms_.push({d, x});
  } else {
    terms_[position].coefficient = exactSum(terms_[position].coefficient, d);
  }
}

void ZovLaLinearConstraintNormalizer::flatten(ZovLaObject* e) { flattenDifference(e, nullptr, 0); }

void ZovLaLinearConstraintNormalizer::flattenDifference(ZovLaObject* a, ZovLaObject* b, double c) {
  total_ = c;
  scale_ = std::fabs(c);
  fractional_ = !isWhole(c);
  rounded_ = false;
  inexact_ = false;
  stack_.clear();
  terms_.clear();
  termIndex_.growTo(model_->getNextIndex() + 1, -1);
  push(1.0, a);
  if (b) push(-1.0, b);
  expand();
}

void ZovLaLinearConstraintNormalizer::expand() {
  while (!stack_.empty()) {
    auto [d, x] = stack_.pop();
    // A zero factor drops the whole sub-expression.
    if (d == 0.0) continue;
    switch (x->getOpCode()) {
      case ZovLaOp_Plus:
        push(d, x->getArgument(0));
        push(d, x->getArgument(1));
        break;
      case ZovLaOp_Minus:
        push(d, x->getArgument(0));
        push(-d, x->getArgument(1));
        break;
      case ZovLaOp_UnaryMinus:
        push(-d, x->getArgument(0));
        break;
      case ZovLaOp_Times: {
        double c = 0;
        if (ZovLaObject* factor = ZovLaScaledFactor(x, c); factor && KivProductKeepsValue(d, c))
          push(exactProduct(d, c), factor);
        else
          addTerm(d, x);
        break;
      }
      case ZovLaOp_FloatDiv: {
        // A division by the constant 0 stays a term of its own: no coefficient is divided by 0.
        const ZovLaConstant* c = asConstant(x->getArgument(1));
        if (c && c->getValue() != 0 && KivQuotientKeepsValue(d, c->getValue())) {
          const double q = d / c->getValue();
          if (std::fma(q, c->getValue(), -d) != 0) inexact_ = true;
          push(q, x->getArgument(0));
        } else
          addTerm(d, x);
        break;
      }
      case ZovLaOp_Constant: {
        const double v = exactProduct(d, static_cast<const ZovLaConstant*>(x)->getValue());
        total_ = exactSum(total_, v);
        scale_ += std::fabs(v);
        if (!isWhole(v)) fractional_ = true;
        break;
      }
      case ZovLaOp_True:
        total_ = exactSum(total_, d);
        scale_ += std::fabs(d);
        if (!ZovLaIsIntegral(d)) fractional_ = true;
        break;
      case ZovLaOp_False:
        break;
      case ZovLaOp_Sum: {
        const ZovLaObject* array = x->getArgument(0);
        for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) push(d, array->getArgument(i));
        break;
      }
      case ZovLaOp_ScalProd: {
        const ZovLaObject* values = x->getArgument(0);
        const ZovLaObject* array = x->getArgument(1);
        if (!isOp(values, ZovLaOp_FloatArray) && !isOp(values, ZovLaOp_IntArray)) {
          addTerm(d, x);
          break;
        }
        std::int64_t n = std::min(array->getArgumentCount(), ZovLaElementCount(values));
        if (!ZovLaScaledNumbersKeepValues(d, values, n)) {
          addTerm(d, x);
          break;
        }
        for (std::int64_t i = 0; i < n; ++i) push(exactProduct(d, ZovLaNumberAt(values, i)), array->getArgument(i));
        break;
      }
      default:
        addTerm(d, x);
        break;
    }
  }
  std::int64_t kept = 0;
  for (std::int64_t i = 0; i < terms_.size; ++i) {
    termIndex_[terms_[i].object->getIndex()] = -1;
    if (terms_[i].coefficient != 0.0) terms_[kept++] = terms_[i];
  }
  terms_.size = kept;
}

bool ZovLaLinearConstraintNormalizer::bounds(double& low, double& high) const {
  low = high = 0;
  // Over integer variables with whole coefficients the bounds are exact or none: a bound rounded
  // beyond 2^53 proves nothing (x + y - 1 <= L over x <= L, y <= 2 has the bound L + 2, which
  // rounds to L + 1 and took the constraint for always true).
  bool integral = true, rounds = false;
  for (const Term& term : terms_) {
    double lo, hi;
    const double c = term.coefficient;
    if (const ZovLaIntVar* x = asIntVar(term.object)) {
      lo = static_cast<double>(x->getMin());
      hi = static_cast<double>(x->getMax());
      integral = integral && isWhole(c);
    } else if (const ZovLaFloatVar* f = asFloatVar(term.object)) {
      lo = f->getMin();
      hi = f->getMax();
      integral = false;
    } else {
      return false;
    }
    if (c < 0) std::swap(lo, hi);
    const double a = c * lo, b = c * hi;
    rounds = rounds || productRounds(c, lo, a) || productRounds(c, hi, b) || sumRounds(low, a, low + a) ||
             sumRounds(high, b, high + b);
    low += a;
    high += b;
  }
  return !(integral && rounds);
}

// Unknown where a term is no integer expression of known span.
ZovLaValueSpan ZovLaLinearConstraintNormalizer::termsSpan(const Term* first, const Term* last,
                                                          ZovLaValueSpans& spans) const {
  ZovLaValueSpan sum;
  for (const Term* term = first; term != last; ++term) {
    if (!ZovLaIsIntegerTyped(term->object)) return {0, 0, false};
    const ZovLaValueSpan& span = spans.of(term->object);
    if (!span.known) return {0, 0, false};
    const long double c = term->coefficient;
    sum.low += std::min(c * span.low, c * span.high);
    sum.high += std::max(c * span.low, c * span.high);
  }
  return sum;
}

bool ZovLaLinearConstraintNormalizer::staysInside(const Term& term, double s) const {
  // The engine computes an integer expression only where its value and those of its operands lie
  // within its integers: a side moved across must stay there wherever its variables may be, or it
  // would fail assignments the comparison as written accepts.
  ZovLaValueSpans spans;
  const ZovLaValueSpan span = termsSpan(&term, &term + 1, spans);
  if (!span.known) return true;
  const long double limit = static_cast<long double>(IntMax);
  return std::max(std::fabs(span.low), std::fabs(span.high)) <= limit && span.low + s >= -limit &&
         span.high + s <= limit;
}

bool ZovLaLinearConstraintNormalizer::partsStayInside() const {
  // Rebuilt by buildLinear, the terms are computed in parts of their own: each term c·x, each sum
  // of three or more terms of one coefficient (unscaled and scaled), and the sum of all terms
  // before the constant. Where one of them may leave the engine's integers though the whole form
  // does not (2 x in 1 - 2 x at x = 2^52, or x1 - 3 x0 - x2 in x1 - 3 x0 - x2 + L + 1 at x0 = L), it
  // would fail assignments the expression as written accepts.
  ZovLaValueSpans spans;
  const long double limit = static_cast<long double>(IntMax);
  auto inside = [&](const Term* first, const Term* last) {
    const ZovLaValueSpan span = termsSpan(first, last, spans);
    return !span.known || (span.low >= -limit && span.high <= limit);
  };
  if (!inside(terms_.begin(), terms_.end())) return false;
  for (const Term& term : terms_)
    if (!inside(&term, &term + 1)) return false;
  if (terms_.size < 3) return true;
  std::vector<Term> sorted(terms_.begin(), terms_.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Term& p, const Term& q) { return p.coefficient < q.coefficient; });
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    while (j < sorted.size() && sorted[j].coefficient == sorted[i].coefficient) ++j;
    if (j - i >= 3) {
      std::vector<Term> unit(sorted.begin() + static_cast<std::ptrdiff_t>(i),
                             sorted.begin() + static_cast<std::ptrdiff_t>(j));
      for (Term& term : unit) term.coefficient = 1;
      if (!inside(sorted.data() + i, sorted.data() + j) || !inside(unit.data(), unit.data() + unit.size()))
        return false;
    }
    i = j;
  }
  return true;
}

// A negated zero is written as 0.
ZovLaObject* ZovLaLinearConstraintNormalizer::constant(double v) {
  return ZovLaConstant::make(model_, v == 0 ? 0.0 : v);
}

ZovLaObject* ZovLaLinearConstraintNormalizer::scaled(double c, ZovLaObject* x) {
  if (c == 1) return x;
  if (c == -1) return ZovLaUnaryMinus::make(model_, x);
  return ZovLaTimes::make(model_, constant(c), x);
}

double ZovLaLinearConstraintNormalizer::precisionOfExpansion(double extra) const {
  // An infinite constant is no rounded value.
  if (!fractional_ || !std::isfinite(scale_ + extra)) return 0;
  for (const Term& term : terms_)
    if (!ZovLaIsIntegerTyped(term.object)) return 0;
  return getPrecision() * std::fmax(1.0, scale_ + extra);
}

// Whether the folded constant t satisfies t op 0, within the distance given.
ZovLaObject* ZovLaLinearConstraintNormalizer::decide(int op, double t, double within) {
  bool holds = false;
  switch (op) {
    case ZovLaOp_Equal:
      holds = std::fabs(t) <= within;
      break;
    case ZovLaOp_Diff:
      holds = std::fabs(t) > within;
      break;
    case ZovLaOp_LessOrEqual:
      holds = t <= within;
      break;
    default:
      holds = t < -within;
      break;
  }
  return holds ? nullptr : ZovLaFalse::make(model_);
}

ZovLaObject* ZovLaLinearConstraintNormalizer::unchangedOriginal(int op, ZovLaObject* left, ZovLaObject* right) const {
  ZovLaObject* k = original_;
  if (!k || k->getOpCode() != op || k->getSubKind() != 0 || k->getArgumentCount() != 2) return nullptr;
  if (op == ZovLaOp_Equal || op == ZovLaOp_Diff) ZovLaOrderOperands(left, right);
  if (k->getArgument(0) != left || k->getArgument(1) != right) return nullptr;
  if (model_->getName(k->getIndex()) || model_->getLocation(k->getIndex()).isKnown()) return nullptr;
  return k;
}

ZovLaObject* ZovLaLinearConstraintNormalizer::buildComparison(ZovLaObject* left, int op, ZovLaObject* right) {
  // A comparison already in its normal form stays as it is: a copy would only churn the model.
  if (op == ZovLaOp_Equal || op == ZovLaOp_Diff || op == ZovLaOp_GreaterOrEqual || op == ZovLaOp_LessOrEqual)
    if (ZovLaObject* k = unchangedOriginal(op, left, right)) return k;
  // A strict comparison over float variables alone becomes non-strict. Any other term may take
  // the bound at some assignment of its integer variables (0.5·x < 1.5 at x = 3), so a
  // comparison that is not integer typed and has such a term stays strict.
  bool floatVariablesOnly = true;
  for (const Term& term : terms_)
    if (!asFloatVar(term.object)) floatVariablesOnly = false;
  switch (op) {
    case ZovLaOp_Equal:
      return ZovLaEqual::make(model_, left, right);
    case ZovLaOp_Diff:
      return ZovLaDiff::make(model_, left, right);
    case ZovLaOp_GreaterOrEqual:
      return ZovLaGreaterOrEqual::make(model_, left, right);
    case ZovLaOp_LessOrEqual:
      return ZovLaLessOrEqual::make(model_, left, right);
    case ZovLaOp_Greater:
      if (!ZovLaIsIntegerTyped(left)) {
        if (floatVariablesOnly) return ZovLaGreaterOrEqual::make(model_, left, right);
        return ZovLaGreater::make(model_, left, right);
      }
      // A strict bound at an end of the range stays strict: the integer beyond it is no value.
      if (const ZovLaConstant* c = asConstant(right); c && aboveBound(c->getValue()) <= IntMax)
        return ZovLaGreaterOrEqual::make(model_, left, constant(static_cast<double>(aboveBound(c->getValue()))));
      return ZovLaGreater::make(model_, left, right);
    default:
      if (!ZovLaIsIntegerTyped(left)) {
        if (floatVariablesOnly) return ZovLaLessOrEqual::make(model_, left, right);
        return ZovLaLess::make(model_, left, right);
      }
      if (const ZovLaConstant* c = asConstant(right); c && belowBound(c->getValue()) >= -IntMax)
        return ZovLaLessOrEqual::make(model_, left, constant(static_cast<double>(belowBound(c->getValue()))));
      return ZovLaLess::make(model_, left, right);
  }
}

ZovLaObject* ZovLaLinearConstraintNormalizer::twoSided(int op) {
  double c1 = terms_[0].coefficient;
  double c2 = terms_[1].coefficient;
  ZovLaObject* x = terms_[0].object;
  ZovLaObject* y = terms_[1].object;
  double p, q, s;
  if (c1 > 0) {
    p = c1;
    q = -c2;
    s = -total_;
  } else {
    p = -c1;
    q = c2;
    s = total_;
    op = mirror(op);
  }
  ZovLaObject* left = scaled(p, x);
  ZovLaObject* right;
  if (q > 0) {
    right = scaled(q, y);
    if (s > 0)
      right = ZovLaPlus::make(model_, right, constant(s));
    else if (s < 0)
      right = ZovLaMinus::make(model_, right, constant(-s));
  } else if (s != 0) {
    right = ZovLaMinus::make(model_, constant(s), scaled(-q, y));
  } else {
    right = scaled(q, y);
  }
  return buildComparison(left, op, right);
}

ZovLaObject* ZovLaLinearConstraintNormalizer::pseudoBoolean() {
  if (terms_.size < 2) return nullptr;
  bool integral = true;
  for (const Term& term : terms_) {
    if (!isZeroOne(term.object)) return nullptr;
    if (!ZovLaIsIntegral(term.coefficient)) integral = false;
  }
  objectScratch_.clear();
  for (const Term& term : terms_) objectScratch_.push(term.object);
  ZovLaObject* elements = model_->makeArray(objectScratch_.size, objectScratch_.buffer);
  return scalarProductOver(elements, integral);
}

ZovLaObject* ZovLaLinearConstraintNormalizer::scalarProductOver(ZovLaObject* elements, bool integral) {
  ZovLaObject* coefficients;
  if (integral) {
    intScratch_.clear();
    for (const Term& term : terms_) intScratch_.push(static_cast<std::int64_t>(term.coefficient));
    coefficients = ZovLaIntArray::make(model_, intScratch_.size, intScratch_.buffer);
  } else {
    floatScratch_.clear();
    for (const Term& term : terms_) floatScratch_.push(term.coefficient);
    coefficients = ZovLaFloatArray::make(model_, floatScratch_.size, floatScratch_.buffer);
  }
  return ZovLaScalProd::make(model_, coefficients, elements);
}

bool ZovLaLinearConstraintNormalizer::boundRule(int op, double within) {
  double c = terms_[0].coefficient;
  double v = -total_ / c;
  if (ZovLaIntVar* x = asIntVar(terms_[0].object)) {
    // c·x lies within `within` of -total_ (==), at most that far above it (<=), or more than that
    // below it (<).
    const double low = (-total_ - within) / c, high = (-total_ + within) / c;
    switch (op) {
      case ZovLaOp_Equal:
        domainOf(x).setMin(ceilBound(c > 0 ? low : high));
        domainOf(x).setMax(floorBound(c > 0 ? high : low));
        return true;
      case ZovLaOp_Diff:
        if (within > 0 || !ZovLaIsIntegral(v) || !x->getValues()) return false;
        domainOf(x).removeValue(static_cast<std::int64_t>(v));
        return true;
      case ZovLaOp_LessOrEqual:
        if (c > 0)
          domainOf(x).setMax(floorBound(high));
        else
          domainOf(x).setMin(ceilBound(high));
        return true;
      default:
        if (c > 0)
          domainOf(x).setMax(belowBound(low));
        else
          domainOf(x).setMin(aboveBound(low));
        return true;
    }
  }
  if (ZovLaFloatVar* f = asFloatVar(terms_[0].object)) {
    // A float variable takes the bound rounded outward, as the engine's propagation would: to
    // the nearest, -1 / c for the coefficient c of f / 49 is 49.00000000000001, which cut off
    // f = 49 where f / 49 == 1 holds.
    double lo = f->getMin(), hi = f->getMax();
    switch (op) {
      case ZovLaOp_Equal:
        lo = std::max(lo, quotientBound(0, c, false));
        hi = std::min(hi, quotientBound(0, c, true));
        break;
      case ZovLaOp_LessOrEqual:
        if (c > 0)
          hi = std::min(hi, quotientBound(0, c, true));
        else
          lo = std::max(lo, quotientBound(0, c, false));
        break;
      default:
        return false;
    }
    f->setRange(lo, hi);
    return true;
  }
  return false;
}

ZovLaObject* ZovLaLinearConstraintNormalizer::normalizeZero(ZovLaObject* k, int op) {
  // Float coefficients of integers compare within the engine's precision (as the conversion does).
  const double within = precisionOfExpansion(0);
  if (keepsWritten(within)) return k;
  if (terms_.size == 0) return decide(op, total_, within);
  double low, high;
  if (bounds(low, high)) {
    double t = -total_;
    bool redundant = false;
    switch (op) {
      case ZovLaOp_Equal:
        redundant = low == t && high == t;
        break;
      case ZovLaOp_Diff:
        redundant = t + within < low || t - within > high;
        break;
      case ZovLaOp_LessOrEqual:
        redundant = high <= t;
        break;
      default:
        redundant = high < t - within;
        break;
    }
    if (redundant) return nullptr;
  }
  // Two terms face each other unless they compare within precision: a constant side keeps the
  // comparison one the conversion widens.
  if (terms_.size == 2 && within == 0 &&
      (op != ZovLaOp_LessOrEqual || !isZeroOne(terms_[0].object) || !isZeroOne(terms_[1].object))) {
    if (!staysInside(terms_[0], 0) || !staysInside(terms_[1], total_)) return k;
    return twoSided(op);
  }
  if (terms_.size >= 2) {
    if (!partsStayInside()) return k;
    ZovLaObject* e = k->isAdded() ? pseudoBoolean() : nullptr;
    if (!e) e = buildLinear(0);
    if (isOp(e, ZovLaOp_UnaryMinus)) return buildComparison(e->getArgument(0), mirror(op), constant(total_));
    return buildComparison(e, op, constant(-total_));
  }
  if (k->isAdded() && boundRule(op, within)) return nullptr;
  if (!partsStayInside()) return k;
  double c = terms_[0].coefficient;
  ZovLaObject* x = terms_[0].object;
  if (c == 1) return buildComparison(x, op, constant(-total_));
  if (c == -1) return buildComparison(constant(total_), op, x);
  return buildComparison(ZovLaTimes::make(model_, constant(c), x), op, constant(-total_));
}

ZovLaObject* ZovLaLinearConstraintNormalizer::normalizeRange(ZovLaObject* k) {
  const auto* range = static_cast<const ZovLaRange*>(k);
  double lo = range->getLower();
  double hi = range->getUpper();
  ZovLaObject* e = k->getArgument(0);
  if (lo == -normalizerInfinity && hi == normalizerInfinity) return nullptr;
  if (lo == -normalizerInfinity) {
    flattenDifference(e, nullptr, -hi);
    return normalizeZero(k, ZovLaOp_LessOrEqual);
  }
  if (hi == normalizerInfinity) {
    // lo - e <= 0
    flattenDifference(e, nullptr, -lo);
    for (Term& term : terms_) term.coefficient = -term.coefficient;
    total_ = -total_;
    return normalizeZero(k, ZovLaOp_LessOrEqual);
  }
  if (lo == hi) {
    flattenDifference(e, nullptr, -lo);
    return normalizeZero(k, ZovLaOp_Equal);
  }
  flatten(e);
  const double t = total_;
  // The bounds that the terms alone must meet.
  const double below = exactSum(lo, -t), above = exactSum(hi, -t);
  const double within = precisionOfExpansion(std::fmax(std::fabs(lo), std::fabs(hi)));
  if (keepsWritten(within)) return k;
  if (terms_.size == 0) return t >= lo && t <= hi ? nullptr : ZovLaFalse::make(model_);
  double low, high;
  if (bounds(low, high) && low >= below && high <= above) return nullptr;
  if (terms_.size == 1 && k->isAdded()) {
    double c = terms_[0].coefficient;
    double l = (below - within) / c;
    double h = (above + within) / c;
    if (c < 0) std::swap(l, h);
    if (ZovLaIntVar* x = asIntVar(terms_[0].object)) {
      domainOf(x).setMin(ceilBound(l));
      domainOf(x).setMax(floorBound(h));
      return nullptr;
    }
    if (ZovLaFloatVar* f = asFloatVar(terms_[0].object)) {
      // Rounded outward as in the bound rule.
      const double low = quotientBound(c > 0 ? lo : hi, c, false), high = quotientBound(c > 0 ? hi : lo, c, true);
      f->setRange(std::max(f->getMin(), low), std::min(f->getMax(), high));
      return nullptr;
    }
  }
  if (!partsStayInside()) return k;
  ZovLaObject* linear = k->isAdded() ? pseudoBoolean() : nullptr;
  if (!linear) linear = buildLinear(0);
  return ZovLaRange::make(model_, linear, below, above);
}

ZovLaObject* ZovLaLinearConstraintNormalizer::normalizeConstraint(ZovLaObject* k) {
  int op = k->getOpCode();
  if (op == ZovLaOp_Range) return normalizeRange(k);
  if (!isComparison(op)) return k;
  ZovLaObject* a = k->getArgument(0);
  ZovLaObject* b = k->getArgument(1);
  if (op == ZovLaOp_GreaterOrEqual) {
    std::swap(a, b);
    op = ZovLaOp_LessOrEqual;
  } else if (op == ZovLaOp_Greater) {
    std::swap(a, b);
    op = ZovLaOp_Less;
  }
  flattenDifference(a, b, 0);
  return normalizeZero(k, op);
}

ZovLaObject* ZovLaLinearConstraintNormalizer::linearOfTwo(const Term& first, const Term& second) {
  double a = first.coefficient, b = second.coefficient;
  ZovLaObject* x = first.object;
  ZovLaObject* y = second.object;
  if (b < 0 && a == 1) return ZovLaMinus::make(model_, x, scaled(-b, y));
  if (b < 0 && a == -1) return ZovLaMinus::make(model_, scaled(b, y), x);
  if (b < 0) return ZovLaMinus::make(model_, scaled(a, x), scaled(-b, y));
  if (a < 0) return ZovLaMinus::make(model_, scaled(b, y), scaled(-a, x));
  return ZovLaPlus::make(model_, scaled(a, x), scaled(b, y));
}

ZovLaObject* ZovLaLinearConstraintNormalizer::buildLinear(double s) {
  ZovLaObject* r;
  std::int64_t n = terms_.size;
  if (n == 0) return constant(s);
  if (n == 1) {
    r = scaled(terms_[0].coefficient, terms_[0].object);
  } else if (n == 2) {
    r = linearOfTwo(terms_[0], terms_[1]);
  } else {
    std::stable_sort(terms_.begin(), terms_.end(),
                     [](const Term& p, const Term& q) { return p.coefficient < q.coefficient; });
    // Runs of three or more equal coefficients become one sum; the entries replace the terms.
    std::int64_t entries = 0;
    for (std::int64_t i = 0; i < n;) {
      std::int64_t j = i;
      while (j < n && terms_[j].coefficient == terms_[i].coefficient) ++j;
      if (j - i >= 3) {
        objectScratch_.clear();
        for (std::int64_t m = i; m < j; ++m) objectScratch_.push(terms_[m].object);
        ZovLaObject* sum = ZovLaSum::make(model_, model_->makeArray(objectScratch_.size, objectScratch_.buffer));
        terms_[entries++] = {terms_[i].coefficient, sum};
      } else {
        for (std::int64_t m = i; m < j; ++m) terms_[entries++] = terms_[m];
      }
      i = j;
    }
    terms_.size = entries;
    if (entries == 1) {
      r = scaled(terms_[0].coefficient, terms_[0].object);
    } else if (entries == 2) {
      r = linearOfTwo(terms_[0], terms_[1]);
    } else {
      objectScratch_.clear();
      bool integral = true;
      for (const Term& term : terms_) {
        objectScratch_.push(term.object);
        if (!ZovLaIsIntegral(term.coefficient)) integral = false;
      }
      ZovLaObject* elements = model_->makeArray(objectScratch_.size, objectScratch_.buffer);
      r = scalarProductOver(elements, integral && elements->getTypeCode() == ZovLaType_IntExprArray);
    }
  }
  if (s > 0) {
    if (isOp(r, ZovLaOp_UnaryMinus)) return ZovLaMinus::make(model_, constant(s), r->getArgument(0));
    return ZovLaPlus::make(model_, r, constant(s));
  }
  if (s < 0) {
    if (isOp(r, ZovLaOp_UnaryMinus)) return ZovLaMinus::make(model_, constant(s), r->getArgument(0));
    return ZovLaMinus::make(model_, r, constant(-s));
  }
  return r;
}

void ZovLaLinearConstraintNormalizer::transform(ZovLaModel& model) {
  std::fesetround(FE_TONEAREST);
  model_ = &model;
  // Classes: 0 constants, 2 linear aggregates, products and quotients by constants as their
  // operand (1 when it has none); objects without a class are absent.
  ZovLaObjectIntMap classes;
  auto classOf = [&](const ZovLaObject* o) {
    std::int64_t c = classes.get(o);
    return c == ZovLaObjectIntMap::Unset ? NoClass : c;
  };
  auto orOne = [](std::int64_t c) { return c == NoClass ? 1 : c; };
  ZovLaWalkState walk(getPresolver());
  ZovLaWalk(walk, model, [&](ZovLaObject* o) {
    std::int64_t c = NoClass;
    switch (o->getOpCode()) {
      case ZovLaOp_Constant:
        c = 0;
        break;
      case ZovLaOp_Plus:
      case ZovLaOp_Minus:
      case ZovLaOp_Sum:
      case ZovLaOp_ScalProd:
        c = 2;
        break;
      case ZovLaOp_UnaryMinus:
        c = orOne(classOf(o->getArgument(0)));
        break;
      case ZovLaOp_Times:
        if (classOf(o->getArgument(0)) == 0)
          c = orOne(classOf(o->getArgument(1)));
        else if (classOf(o->getArgument(1)) == 0)
          c = orOne(classOf(o->getArgument(0)));
        break;
      case ZovLaOp_FloatDiv:
        if (classOf(o->getArgument(1)) == 0) c = orOne(classOf(o->getArgument(0)));
        break;
      default:
        break;
    }
    if (c != NoClass) classes.set(o, c);
  });
  // Linear aggregates used by something that is not itself a linear aggregate.
  ZovLaObjectSet roots;
  for (ZovLaObjectIntMap::Iterator it(classes); it.ok(); ++it) {
    ZovLaObject* x = *it;
    if (classOf(x) < 2) continue;
    for (std::int64_t u = 0; u < x->getUserCount(); ++u)
      if (classOf(x->getUser(u)) < 2) {
        roots.add(x);
        break;
      }
  }
  // Uses of each object by the normalised constraints, by index (0: none; no index is given again
  // within the pass, which collects no garbage), sized to the model and held below 2^31: a count
  // that high already leaves its object fewer than 3 other users, an object having fewer than
  // 2^31. Four bytes an object, where a map by index took 16 and grew by doubling.
  ZovLaArray<std::int32_t> counted(&getAllocator());
  counted.reserveExact(model.getNextIndex());
  counted.growTo(model.getNextIndex(), 0);
  auto countOperands = [&](const ZovLaObject* k) {
    for (std::int64_t i = 0; i < k->getArgumentCount(); ++i) {
      std::int64_t a = k->getArgument(i)->getIndex();
      counted.growTo(a + 1, 0);
      if (counted[a] < std::numeric_limits<std::int32_t>::max()) ++counted[a];
    }
  };
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it) {
    ZovLaObject* k = *it;
    int op = k->getOpCode();
    if (!isComparison(op) && op != ZovLaOp_Range) continue;
    original_ = k;
    ZovLaObject* n = normalizeConstraint(k);
    original_ = nullptr;
    if (n == k) {
      // Kept as it is: its operands still count as used by a normalised constraint.
      if (isComparison(op)) countOperands(k);
      continue;
    }
    bool stop = false;
    if (k->isAdded()) {
      model.removeObject(k);
      if (n) {
        model.addObject(n);
        stop = isOp(n, ZovLaOp_False);
      }
      if (k->getUserCount() > 0) model.replace(k, ZovLaTrue::make(&model));
    } else {
      model.replace(k, n ? n : ZovLaTrue::make(&model));
    }
    countOperands(k);
    if (stop) break;
  }
  // Shared linear expressions, unless they serve mostly the constraints just rebuilt.
  for (ZovLaObjectSet::Iterator it(roots); it.ok(); ++it) {
    ZovLaObject* x = *it;
    std::int64_t c = x->getIndex() < counted.size ? counted[x->getIndex()] : 0;
    if (c != 0 && x->getUserCount() - c < 3) continue;
    flatten(x);
    if (keepsWritten(0) || !partsStayInside()) continue;
    model.replace(x, buildLinear(total_));
  }
  model_ = nullptr;
}
