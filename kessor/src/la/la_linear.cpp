/*
 * Flattens an expression into a constant plus a list of coefficient and object terms, then builds
 * a compact expression from them. add drives addTerm over a work list until no part can be
 * expanded further; foldConstants moves constant terms into the constant, and makeExpr picks the
 * form of the result. The constant is kept as an exact integer for as long as possible, and after
 * that as a double with a separate rounding error. constantParts and shortcutMayLeave steer
 * makeExpr away from forms whose parts would exceed the engine's integers. The scratch vectors are
 * members shared by the building methods, so their contents last just until the next use.
 */
#include "zovp/la/la_linear.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "kiv/operators.h"

#include "zovp/la/la_classes.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_terms.h"

namespace {

// Integer-valued type codes: "int", "intVar", "intExpr", "boolExpr".
bool laLinearIsIntegerTyped(const ZovLaObject* object) {
  int type = object->getTypeCode();
  return type == ZovLaType_Int || type == ZovLaType_IntVar || type == ZovLaType_IntExpr || type == ZovLaType_BoolExpr;
}

// coefficient × object: the object for 1, its negation for -1, else a product with a new constant.
ZovLaObject* makeProduct(ZovLaModel* model, double coefficient, ZovLaObject* object) {
  if (coefficient == 1) return object;
  // A coefficient of -1 needs no constant object, just a negation.
  if (coefficient == -1) return ZovLaUnaryMinus::make(model, object);
  ZovLaObject* constant = ZovLaConstant::make(model, coefficient, nullptr);
  return constant ? ZovLaTimes::make(model, constant, object) : nullptr;
}

// Keeps the rounding mode of the caller while the form computes with doubles to nearest.
class RoundToNearest {
public:
  RoundToNearest() : saved_(std::fegetround()) { std::fesetround(FE_TONEAREST); }
  ~RoundToNearest() { std::fesetround(saved_); }
  RoundToNearest(const RoundToNearest&) = delete;
  RoundToNearest& operator=(const RoundToNearest&) = delete;

private:
  int saved_;
};

}  // namespace

void ZovLaLinearExpr::clear() {
  clearConstant();
  coefficientRounded_ = false;
  terms_.clear();
  pending_.clear();
}

// Beyond 2^53 constant_ is just a rounded view. For 2^53 + 1 it holds 2^53, while exactConstant_
// keeps the 1.
void ZovLaLinearExpr::setIntegerConstant(std::int64_t constant) {
  clearConstant();
  exactConstant_ = constant;
  constant_ = static_cast<double>(constant);
}

void ZovLaLinearExpr::addToConstant(double coefficient, double value) {
  constexpr double Whole = 0x1p62;
  // NaN fails the first test and infinities the second, so whatever passes can be cast to 64 bits.
  auto whole = [](double x) { return std::trunc(x) == x && std::fabs(x) < Whole; };
  if (exact_ && whole(coefficient) && whole(value)) {
    exactConstant_ += static_cast<__int128>(static_cast<std::int64_t>(coefficient)) *
                      static_cast<__int128>(static_cast<std::int64_t>(value));
    // Each product is below 2^124: a constant below 2^125 takes the next one without overflow.
    constexpr __int128 Bound = static_cast<__int128>(1) << 125;
    exact_ = exactConstant_ < Bound && exactConstant_ > -Bound;
    constant_ = static_cast<double>(exactConstant_);
    return;
  }
  if (exact_) {
    // The integer so far, as its double rounds it beyond 2^53.
    exact_ = false;
    // Carries over what the double has lost so far: an exact 2^53 + 1 stands as 2^53 with an error
    // of 1.
    if (std::isfinite(constant_))
      constantError_ = static_cast<double>(exactConstant_ - static_cast<__int128>(constant_));
  }
  const double product = coefficient * value;
  const double sum = constant_ + product;
  if (std::isfinite(sum)) {
    const double back = sum - constant_;
    // fma yields the rounding error of the product, and the rest yields that of the sum. Adding
    // 0.5 to 2^53 leaves the sum at 2^53; back is then 0, and the whole 0.5 goes into the error.
    constantError_ += std::fma(coefficient, value, -product) + ((constant_ - (sum - back)) + (product - back));
  } else {
    // An infinite constant has no error.
    constantError_ = 0;
  }
  constant_ = sum;
}

// Uses a work list instead of recursion, so a deeply nested expression does not deepen the call
// stack. For 2 × (a - 3), the parts 2·a and -2·3 are pushed, giving the term 2·a and a constant of
// -6.
void ZovLaLinearExpr::add(double coefficient, ZovLaObject* expression) {
  pending_.push_back({coefficient, expression});
  while (!pending_.empty()) {
    // Taken by value, because addTerm pushes to the same vector and may move its storage.
    Term next = pending_.back();
    pending_.pop_back();
    addTerm(next.coefficient, next.object);
  }
}

void ZovLaLinearExpr::addTerm(double x, ZovLaObject* e) {
  if (x == 0) return;
  // Parts are pushed last first, so that the work list expands them in operand order.
  auto pend = [this](double c, ZovLaObject* o) { pending_.push_back({c, o}); };
  auto constantOf = [](const ZovLaObject* o, double& value) {
    if (o->getOpCode() != ZovLaOp_Constant) return false;
    value = static_cast<const ZovLaConstant*>(o)->getValue();
    return true;
  };
  double c = 0;
  switch (e->getOpCode()) {
    case ZovLaOp_Plus:
      pend(x, e->getArgument(1));
      pend(x, e->getArgument(0));
      return;
    case ZovLaOp_Minus:
      pend(-x, e->getArgument(1));
      pend(x, e->getArgument(0));
      return;
    case ZovLaOp_UnaryMinus:
      pend(-x, e->getArgument(0));
      return;
    case ZovLaOp_Times:
      if (ZovLaObject* factor = ZovLaScaledFactor(e, c); factor && KivProductKeepsValue(x, c)) {
        // fma returns the exact product minus the rounded one, so a nonzero result means the new
        // coefficient is inexact. The flag stays set until clear.
        coefficientRounded_ = coefficientRounded_ || std::fma(x, c, -(x * c)) != 0;
        pend(x * c, factor);
        return;
      }
      break;
    case ZovLaOp_FloatDiv:
      // A divisor that is zero or not constant leaves the division as a term of its own. With x =
      // 6 and a divisor of 4, the operand is taken on with 1.5.
      if (constantOf(e->getArgument(1), c) && c != 0 && KivQuotientKeepsValue(x, c)) {
        coefficientRounded_ = coefficientRounded_ || std::fma(x / c, c, -x) != 0;
        pend(x / c, e->getArgument(0));
        return;
      }
      break;
    case ZovLaOp_Not:
      // The negation of b counts as 1 - b, so x times it adds x to the constant and -x times b to
      // the terms.
      addToConstant(x, 1);
      pend(-x, e->getArgument(0));
      return;
    case ZovLaOp_Constant:
      addToConstant(x, static_cast<const ZovLaConstant*>(e)->getValue());
      return;
    case ZovLaOp_Sum: {
      const ZovLaObject* array = e->getArgument(0);
      for (std::int64_t i = array->getArgumentCount(); i-- > 0;) pend(x, array->getArgument(i));
      return;
    }
    case ZovLaOp_ScalProd: {
      const ZovLaObject* coefficients = e->getArgument(0);
      const ZovLaObject* expressions = e->getArgument(1);
      // The whole array is checked before anything is pushed, so a scalar product is either
      // expanded completely or kept as one term.
      if (!ZovLaScaledNumbersKeepValues(x, coefficients, expressions->getArgumentCount())) break;
      for (std::int64_t i = expressions->getArgumentCount(); i-- > 0;) {
        const double a = ZovLaNumberAt(coefficients, i);
        coefficientRounded_ = coefficientRounded_ || std::fma(x, a, -(x * a)) != 0;
        pend(x * a, expressions->getArgument(i));
      }
      return;
    }
    default:
      break;
  }
  // Reached by whatever was not taken apart above. Terms on the same object are not merged: a + a
  // gives two entries.
  terms_.push_back({x, e});
}

// Tells whether folding simplified anything: a zero term was dropped, or the constants met
// outnumber the parts needed to write the result. A 3 already in the constant and one constant
// term 4 make two sources for the single part 7, so the answer is true. Two constants that still
// need two parts give false, so a constant already split does not count as foldable again.
bool ZovLaLinearExpr::foldConstants() {
  // The error terms in addToConstant hold for rounding to nearest, whatever mode the caller has
  // set.
  RoundToNearest nearest;
  bool zeroMet = false;
  int sources = constant_ != 0 ? 1 : 0;
  std::size_t kept = 0;
  for (const Term& term : terms_) {
    if (term.coefficient == 0) {
      zeroMet = true;
    } else if (term.object->getOpCode() == ZovLaOp_Constant) {
      addToConstant(term.coefficient, static_cast<const ZovLaConstant*>(term.object)->getValue());
      ++sources;
    } else {
      // Terms that stay are moved down over those removed, in their old order.
      terms_[kept++] = term;
    }
  }
  terms_.resize(kept);
  // Computed after the list has been compacted, because the split depends on whether the remaining
  // terms are all integer.
  constantParts(partScratch_);
  return zeroMet || sources > std::max(1, static_cast<int>(partScratch_.size()));
}

bool ZovLaLinearExpr::hasIntegerTerms() const {
  // True for an empty list as well, so a constant alone counts as having integer terms.
  return std::all_of(terms_.begin(), terms_.end(),
                     [](const Term& t) { return ZovLaIsIntegral(t.coefficient) && laLinearIsIntegerTyped(t.object); });
}

// Gives the numbers whose sum is the constant, and none for zero. An exact integer beyond the
// range is split among integer terms: 9007199254741001 becomes 9007199254740990 and 11.
void ZovLaLinearExpr::constantParts(std::vector<double>& parts) const {
  parts.clear();
  if (constant_ == 0 && constantError_ == 0) return;
  constexpr std::int64_t Max = 9007199254740991;  // the engine's largest integer
  constexpr __int128 MostParts = 16;
  const __int128 magnitude = exactConstant_ < 0 ? -exactConstant_ : exactConstant_;
  // Everything else keeps the double, followed by its error when there is one: 2^53 with an error
  // of 0.5 gives two parts. The upper limit holds a split to at most 17 parts.
  if (!exact_ || magnitude <= Max || magnitude > MostParts * Max || !hasIntegerTerms()) {
    if (constant_ != 0) parts.push_back(constant_);
    if (constantError_ != 0) parts.push_back(constantError_);
    return;
  }
  // No part is an end of the range, which the engine's sums read as an infinity.
  constexpr std::int64_t Largest = Max - 1;
  const double part = exactConstant_ < 0 ? -static_cast<double>(Largest) : static_cast<double>(Largest);
  __int128 rest = exactConstant_;
  for (; rest > Largest || rest < -Largest; rest -= static_cast<std::int64_t>(part)) parts.push_back(part);
  parts.push_back(static_cast<double>(rest));
}

// Tells whether a chain of products and binary sums for one or two terms could have a step beyond
// the engine's integers, even if the total fits. Longer lists do not get such a chain, so they
// need no test.
bool ZovLaLinearExpr::shortcutMayLeave() const {
  if (terms_.size() > 2 || !hasIntegerTerms()) return false;
  constexpr long double Max = 9007199254740991.0L;  // the engine's largest integer
  auto beyond = [](long double lo, long double hi) { return lo < -Max || hi > Max; };
  long double lo = constant_, hi = constant_;
  for (std::size_t i = 0; i < terms_.size(); ++i) {
    // Only a variable's values are known without a walk of the term.
    if (terms_[i].object->getOpCode() != ZovLaOp_IntVar) return false;
    const auto* x = static_cast<const ZovLaIntVar*>(terms_[i].object);
    const long double c = terms_[i].coefficient;
    const long double a = c * static_cast<long double>(x->getMin()), b = c * static_cast<long double>(x->getMax());
    // A coefficient of 1 or -1 makes no scaled product. With 2·x and x up to 2^53, the product
    // reaches 2^54 and the answer is true.
    if (std::fabs(c) != 1 && beyond(std::min(a, b), std::max(a, b))) return true;
    lo += std::min(a, b);
    hi += std::max(a, b);
    // The constant and the first of two terms.
    if (i == 0 && terms_.size() == 2 && constant_ != 0 && beyond(lo, hi)) return true;
  }
  return false;
}

bool ZovLaLinearExpr::buildsOneObject() const {
  // A local vector, since this const method leaves the shared scratch alone.
  std::vector<double> parts;
  constantParts(parts);
  return parts.size() > 1 || shortcutMayLeave();
}

// Passes a null base through, so calls can be nested and a failure at any step comes out as null.
ZovLaObject* ZovLaLinearExpr::appendTerm(ZovLaObject* base, const Term& term) {
  if (!base) return nullptr;
  ZovLaModel* model = base->getModel();
  double c = term.coefficient;
  bool negative = !(c >= 0);
  ZovLaObject* product = makeProduct(model, negative ? -c : c, term.object);
  if (!product) return nullptr;
  // A negative coefficient becomes a subtraction: for -3·x the result is base - 3·x, without a
  // negative constant.
  if (negative) return ZovLaMinus::make(model, base, product);
  return ZovLaPlus::make(model, base, product);
}

// Tries the forms from shortest to most general: a lone constant, one term, two terms with a unit
// coefficient, a sum, a negated sum, and last a scalar product. The result is null if an object
// could not be made.
ZovLaObject* ZovLaLinearExpr::makeExpr(ZovLaModel* model) {
  const double k = constant_;
  const std::int64_t n = getTermCount();
  auto constant = [model](double value) -> ZovLaObject* { return ZovLaConstant::make(model, value, nullptr); };
  constantParts(partScratch_);
  // Without terms, a constant with a rounding error is written as a sum, so that the error is not
  // lost.
  if (n == 0) return constantError_ != 0 ? makeSum(model, partScratch_) : constant(k);
  // A constant in parts joins the terms of a sum or a scalar product, and so do terms whose
  // shortcut forms would have a part beyond the engine's integers.
  const bool whole = partScratch_.size() <= 1 && !shortcutMayLeave();
  const Term& t0 = terms_[0];
  if (n == 1 && whole) {
    if (k != 0) return appendTerm(constant(k), t0);
    return makeProduct(model, t0.coefficient, t0.object);
  }
  const Term& t1 = terms_[1];
  // One unit coefficient is enough to make the binary form short: for -2·x + y the second term
  // leads and gives y - 2·x. Two terms with other coefficients go on to the scalar product.
  if (n == 2 && whole && (std::fabs(t0.coefficient) == 1 || std::fabs(t1.coefficient) == 1)) {
    if (k != 0) return appendTerm(appendTerm(constant(k), t0), t1);
    // The non-negative term leads, so that the result needs no negation.
    if (t1.coefficient >= 0) return appendTerm(makeProduct(model, t1.coefficient, t1.object), t0);
    return appendTerm(makeProduct(model, t0.coefficient, t0.object), t1);
  }
  bool allOne = true;
  bool allMinusOne = true;
  for (const Term& term : terms_) {
    allOne = allOne && term.coefficient == 1;
    allMinusOne = allMinusOne && term.coefficient == -1;
  }
  if (allOne) return makeSum(model, partScratch_);
  // The constant goes inside the negation, so its sign is flipped first: -a - b - c + 5 becomes
  // -(a + b + c + (-5)).
  if (allMinusOne && whole) {
    for (double& part : partScratch_) part = -part;
    ZovLaObject* sum = makeSum(model, partScratch_);
    return sum ? ZovLaUnaryMinus::make(model, sum) : nullptr;
  }
  return makeScalProd(model, partScratch_);
}

// The term objects come first and the constant parts after them; makeScalProd lays out its
// coefficients in the same order.
bool ZovLaLinearExpr::collectTerms(ZovLaModel* model, const std::vector<double>& parts) {
  objectScratch_.clear();
  for (const Term& term : terms_) objectScratch_.push_back(term.object);
  for (double part : parts) {
    ZovLaObject* c = ZovLaConstant::make(model, part, nullptr);
    if (!c) return false;
    objectScratch_.push_back(c);
  }
  return true;
}

ZovLaObject* ZovLaLinearExpr::makeSum(ZovLaModel* model, const std::vector<double>& parts) {
  if (!collectTerms(model, parts)) return nullptr;
  ZovLaObject* array =
      model->makeArray(static_cast<std::int64_t>(objectScratch_.size()), objectScratch_.data(), nullptr);
  return array ? ZovLaSum::make(model, array) : nullptr;
}

ZovLaObject* ZovLaLinearExpr::makeScalProd(ZovLaModel* model, const std::vector<double>& parts) {
  // A fractional constant joins the terms with coefficient 1: the integer form cannot hold it.
  const bool integral =
      std::all_of(parts.begin(), parts.end(), [](double part) { return ZovLaIsIntegral(part); }) && hasIntegerTerms();
  if (!collectTerms(model, parts)) return nullptr;
  const auto count = static_cast<std::int64_t>(objectScratch_.size());
  ZovLaObject* coefficients = nullptr;
  ZovLaObject* expressions = nullptr;
  if (integral) {
    intScratch_.clear();
    for (const Term& term : terms_) intScratch_.push_back(static_cast<std::int64_t>(term.coefficient));
    // Each constant part takes coefficient 1, which keeps both arrays the same length: 2x + 3y +
    // 5z + 7 gives 2, 3, 5, 1 against x, y, z, 7.
    intScratch_.insert(intScratch_.end(), parts.size(), 1);
    coefficients = ZovLaIntArray::make(model, count, intScratch_.data(), nullptr);
    expressions = ZovLaObjectArray::make(model, count, objectScratch_.data(), nullptr);
  } else {
    floatScratch_.clear();
    for (const Term& term : terms_) floatScratch_.push_back(term.coefficient);
    floatScratch_.insert(floatScratch_.end(), parts.size(), 1.0);
    coefficients = ZovLaFloatArray::make(model, count, floatScratch_.data(), nullptr);
    expressions = model->makeArray(count, objectScratch_.data(), nullptr);
  }
  // Either array may have failed, so both are checked before they are joined.
  if (!coefficients || !expressions) return nullptr;
  return ZovLaScalProd::makeWithCoefficients(model, coefficients, expressions);
}
