/*
 * Computes the interval a float expression can lie in from the intervals of its operands, and
 * sends a demanded interval back down to them. computeRange reads the operands' bounds and sets
 * the node's own; setRangeInternal takes the demand lo..hi and either narrows the operands through
 * setRange or, for functions that are not inverted here, only tests the value of bound operands. A
 * demand that cannot be met ends in abortEvaluation, and an undefined operation in
 * KivInvalidExpression. Products and quotients are handled by the signs of their operands,
 * roundings through one table of range functions, and an array element hands both directions to
 * the node its index selects.
 */
#include "float_nodes.h"

#include <algorithm>
#include <cmath>

#include "kiv/array_functions.h"
#include "kiv/exception.h"
#include "kiv/number.h"
#include "kiv/qel_object.h"
#include "kivqel/eval/model_evaluator.h"

// The second argument is the nearest base with type information of its own. Templates that lie
// between in the C++ hierarchy, such as KivEvalFloatFunctionOp above KivEvalFloatCeilI, are passed
// over.
KIV_RTTI_DEFINE(KivEvalFloatVarI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalFloatUnaryExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalFloatBinaryExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalFloatNaryExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalFloatSumI, KivEvalFloatBinaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatMinI, KivEvalFloatBinaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatMaxI, KivEvalFloatBinaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatTimesI, KivEvalFloatBinaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatDivI, KivEvalFloatBinaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatPowerI, KivEvalFloatBinaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatAbsI, KivEvalFloatUnaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatSquareI, KivEvalFloatUnaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatLogI, KivEvalFloatUnaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatExponentI, KivEvalFloatUnaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatCeilI, KivEvalFloatUnaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatFloorI, KivEvalFloatUnaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatRoundI, KivEvalFloatUnaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatTruncI, KivEvalFloatUnaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatFractI, KivEvalFloatUnaryExprI)
KIV_RTTI_DEFINE(KivEvalDistToIntI, KivEvalFloatUnaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatSumArrayI, KivEvalFloatNaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatMinArrayI, KivEvalFloatNaryExprI)
KIV_RTTI_DEFINE(KivEvalFloatMaxArrayI, KivEvalFloatNaryExprI)
KIV_RTTI_DEFINE(KivEvalConditionalNumExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalNumExprArrayElementI, KivEvalFloatExprI)

namespace {

constexpr KivNum floatNodesInf = INFINITY;

// The kinds passed by the operators are 1 for 0 divided by 0, 2 for a negative base with a
// fractional exponent and 3 for the logarithm of a negative number. The element node throws kind 5
// itself, because its value is an integer.
[[noreturn]] void invalid(KivExtractableI* source, KivNum value1, KivNum value2, std::int32_t kind) {
  throw KivInvalidExpression(source, KivQelObject(value1), KivQelObject(value2), kind);
}

}  // namespace

// ---- product ------------------------------------------------------------------------------------

void KivEvalFloatTimesI::computeRange() {
  // The extremes of a product over two intervals lie at corner pairs. With x in [-2, 3] and y in
  // [4, 5] the corners are -8, 12, -10 and 15, so the range is [-10, 15].
  KivNum xl = left_->getMin(), xu = left_->getMax();
  KivNum yl = right_->getMin(), yu = right_->getMax();
  KivNum lo = -floatNodesInf, hi = floatNodesInf;
  // The flag lets the first usable corner replace both infinite start values. Without it no
  // product could be less than -infinity or greater than +infinity, and the range would stay open.
  bool first = true;
  // A NaN product (0 times an infinity) never replaces a bound.
  for (KivNum p : {yl * xl, yu * xl, yl * xu, yu * xu}) {
    if (std::isnan(p)) continue;
    if (first || p < lo) lo = p;
    if (first || p > hi) hi = p;
    first = false;
  }
  if (first) lo = -floatNodesInf, hi = floatNodesInf;
  store(lo, hi);
}

namespace {

// Bounds of a factor of a product in [zl, zu] (zl > 0) whose co-factor lies in [l, u].
void checkPositiveProduct(KivNum zl, KivNum zu, const char* name) {
  if (!(zl > 0 && zu > 0)) throw KivWrongUsage(name);
}

// With a co-factor on one side of 0, the largest factor comes from one corner. For z in [4, 8] and
// a co-factor in [2, 4] it is 8 / 2 = 4; for a co-factor in [-4, -2] it is 4 / -4 = -1.
KivNum maxPosPos(KivAdvModelEvaluatorI* evaluator, KivNum l, KivNum u, KivNum zl, KivNum zu) {
  checkPositiveProduct(zl, zu, "KivEvalFloatTimesI::maxPosPos");
  // A factor fixed at 0 cannot give a strictly positive product, so the demand fails.
  if (l == 0 && u == 0) evaluator->abortEvaluation();
  if (l > 0) return zu / l;
  if (u < 0) return zl / l;
  // A co-factor range that reaches 0 limits the factor to the product's upper bound.
  return zu;
}

// The counterpart of maxPosPos: for z in [4, 8], a co-factor in [2, 4] gives 4 / 4 = 1 and a
// co-factor in [-4, -2] gives 8 / -2 = -4.
KivNum minPosPos(KivAdvModelEvaluatorI* evaluator, KivNum l, KivNum u, KivNum zl, KivNum zu) {
  checkPositiveProduct(zl, zu, "KivEvalFloatTimesI::minPosPos");
  if (l == 0 && u == 0) evaluator->abortEvaluation();
  if (l > 0) return zl / u;
  if (u < 0) return zu / u;
  return -zu;
}

// Reduces the signs to the positive case. A negative product is mirrored together with the
// co-factor, since x * y = z is the same as x * -y = -z; both intervals swap their ends when
// negated.
KivNum minOfFactor(KivAdvModelEvaluatorI* evaluator, KivNum l, KivNum u, KivNum zl, KivNum zu) {
  if (zl > 0) return minPosPos(evaluator, l, u, zl, zu);
  if (zu < 0) return minPosPos(evaluator, -u, -l, -zu, -zl);
  // From here the product may be 0. A co-factor with a sign still limits the factor: z in [-6, 4]
  // over [2, 3] gives at least -6 / 2 = -3. A co-factor that may be 0 allows any factor, hence the
  // infinity at the end.
  if (l > 0) return zl / l;
  if (u < 0) return zu / u;
  return -floatNodesInf;
}

// Mirrors in the same way as minOfFactor; the two must treat the same sign cases so that their
// results form one interval.
KivNum maxOfFactor(KivAdvModelEvaluatorI* evaluator, KivNum l, KivNum u, KivNum zl, KivNum zu) {
  if (zl > 0) return maxPosPos(evaluator, l, u, zl, zu);
  if (zu < 0) return maxPosPos(evaluator, -u, -l, -zu, -zl);
  if (u < 0) return zl / u;
  if (l > 0) return zu / l;
  return floatNodesInf;
}

}  // namespace

// The bounds of both operands are read before either is narrowed, so the right factor is limited
// by the left one's earlier, wider range. That is less tight but loses no solution.
void KivEvalFloatTimesI::setRangeInternal(KivNum lo, KivNum hi) {
  KivNum xl = left_->getMin(), xu = left_->getMax();
  KivNum yl = right_->getMin(), yu = right_->getMax();
  // A product of exactly 0 says something about one factor only if the other cannot be 0; then
  // that factor must be 0 itself.
  if (lo == 0 && hi == 0) {
    if (yl > 0 || yu < 0) left_->setRange(0, 0);
    if (xl > 0 || xu < 0) right_->setRange(0, 0);
    return;
  }
  left_->setRange(minOfFactor(evaluator_, yl, yu, lo, hi), maxOfFactor(evaluator_, yl, yu, lo, hi));
  right_->setRange(minOfFactor(evaluator_, xl, xu, lo, hi), maxOfFactor(evaluator_, xl, xu, lo, hi));
}

// ---- quotient -----------------------------------------------------------------------------------

void KivEvalFloatDivI::computeRange() {
  KivNum xl = left_->getMin(), xu = left_->getMax();
  KivNum yl = right_->getMin(), yu = right_->getMax();
  // With a divisor of one sign each end is found by choosing the divisor bound that stretches or
  // shrinks the dividend. For x in [-4, 8] and y in [2, 4] the ends are -4 / 2 = -2 and 8 / 2 = 4;
  // for x in [4, 8] the lower end is 4 / 4 = 1.
  if (yl > 0) {
    store(xl <= 0 ? xl / yl : xl / yu, xu >= 0 ? xu / yl : xu / yu);
  } else if (yu < 0) {
    store(xu >= 0 ? xu / yu : xu / yl, xl <= 0 ? xl / yu : xl / yl);
  } else {
    // A divisor range that touches 0 leaves the quotient open. Only a divisor fixed at 0 goes on:
    // the sign of the dividend then picks an infinity, and 0 / 0 is an error.
    store(-floatNodesInf, floatNodesInf);
    if (yl != yu) return;
    // Divided by 0.
    if (xl > 0)
      store(floatNodesInf, floatNodesInf);
    else if (xu < 0)
      store(-floatNodesInf, -floatNodesInf);
    else if (xl == xu)
      invalid(source_, 0, 0, 1);
  }
}

void KivEvalFloatDivI::setRangeInternal(KivNum zl, KivNum zu) {
  KivNum xl = left_->getMin(), xu = left_->getMax();
  KivNum yl = right_->getMin(), yu = right_->getMax();
  // A divisor that can have either sign gives no single interval for the dividend, so nothing is
  // narrowed.
  if (yl < 0 && 0 < yu) return;
  // The divisor, when the dividend has a sign.
  if (xl > 0 || xu < 0) {
    KivNum a = xl, b = xu, l = zl, u = zu;
    // A negative dividend is mirrored with the quotient, since -x / y = -z, which leaves only
    // positive dividends a..b below.
    if (b < 0) a = -xu, b = -xl, l = -zu, u = -zl;
    // For x in [4, 8] and a quotient in [2, 4] the divisor lies in [4 / 4, 8 / 2] = [1, 4]. A
    // quotient range that includes 0 gives no limit, and the divisor keeps its bounds.
    if (l > 0)
      right_->setRange(std::max(yl, a / u), std::min(yu, b / l));
    else if (u < 0)
      right_->setRange(std::max(yl, b / u), std::min(yu, a / l));
    else
      right_->setRange(yl, yu);
  }
  // The dividend, with the divisor's bounds read before.
  KivNum c = yl, d = yu, l = zl, u = zu;
  // The dividend is divisor times quotient. A negative divisor is mirrored with the quotient, so
  // the products below may assume c and d are not negative.
  if (d < 0) c = -yu, d = -yl, l = -zu, u = -zl;
  if (c < 0 || d < 0) throw KivWrongUsage("KivEvalFloatDivI::reduceDomainOfX");
  KivNum low, high;
  // The sign of the quotient decides which divisor bound gives each extreme. With a divisor in [2,
  // 4] and a quotient in [-3, 5] the dividend lies in [4 * -3, 4 * 5] = [-12, 20].
  if (u <= 0)
    low = d * l, high = c * u;
  else if (l >= 0)
    low = c * l, high = d * u;
  else
    low = d * l, high = d * u;
  // The operand's own bound comes first on purpose: std::max and std::min keep their first
  // argument when the comparison with a NaN is false, so a product of 0 and an infinity leaves
  // that bound as it was.
  left_->setRange(std::max(left_->getMin(), low), std::min(left_->getMax(), high));
}

// ---- power --------------------------------------------------------------------------------------

void KivEvalFloatPowerI::computeRange() {
  // The node stays open until both operands are bound; no interval is derived from partly known
  // operands.
  store(-floatNodesInf, floatNodesInf);
  if (!left_->isBound() || !right_->isBound()) return;
  KivNum base = left_->getMin(), exponent = right_->getMin();
  // A negative base has a real power only for an integer exponent: -2 to the 3 gives -8, while -8
  // to the 0.5 is reported as kind 2.
  if (left_->getMax() < 0 && std::fabs(KivRoundHalfAway(exponent) - exponent) > 0) invalid(source_, base, exponent, 2);
  KivNum v = std::pow(base, exponent);
  store(v, v);
}

void KivEvalFloatPowerI::setRangeInternal(KivNum lo, KivNum hi) {
  if (!left_->isBound() || !right_->isBound()) return;
  KivNum v = std::pow(left_->getMin(), right_->getMin());
  // Operands are never narrowed through a power, only checked. The negated test also fails when v
  // is NaN, which a plain v < lo || v > hi would let through.
  if (!(lo <= v && v <= hi)) evaluator_->abortEvaluation();
  store(v, v);
}

// ---- square, logarithm, exponential -------------------------------------------------------------

void KivEvalFloatSquareI::computeRange() {
  KivNum xl = operand_->getMin(), xu = operand_->getMax();
  // A range across 0 has its minimum at 0, not at an end: [-3, 2] gives [0, 9], while [-3, -2]
  // gives [4, 9].
  store(xl >= 0 ? xl * xl : xu <= 0 ? xu * xu : 0, std::max(xu * xu, xl * xl));
}

void KivEvalFloatSquareI::setRangeInternal(KivNum lo, KivNum hi) {
  // An unbound operand is left alone, because a demand on the square allows two separate
  // intervals, one for each sign.
  if (!operand_->isBound()) return;
  KivNum v = operand_->getMin();
  if (!(lo <= v * v && v * v <= hi)) evaluator_->abortEvaluation();
}

void KivEvalFloatLogI::computeRange() {
  KivNum xl = operand_->getMin(), xu = operand_->getMax();
  // A lower bound at or below 0 maps to -infinity, which avoids the NaN of a negative argument.
  // Only a range wholly below 0 is an error.
  lb_ = xl <= 0 ? -floatNodesInf : std::log(xl);
  if (xu < 0) invalid(source_, xl, xl, 3);
  // At 0 the logarithm is -infinity, as on data: an operand bound to 0 gives a bound node.
  ub_ = xu > 0 ? std::log(xu) : -floatNodesInf;
}

// The exponential increases, so it maps the bounds back in order. A lower demand of -infinity
// becomes 0, which keeps the operand out of the negatives.
void KivEvalFloatLogI::setRangeInternal(KivNum lo, KivNum hi) { operand_->setRange(std::exp(lo), std::exp(hi)); }

void KivEvalFloatExponentI::computeRange() { store(std::exp(operand_->getMin()), std::exp(operand_->getMax())); }

void KivEvalFloatExponentI::setRangeInternal(KivNum lo, KivNum hi) {
  // An exponential is positive, so an upper demand of 0 or less has no solution. A lower demand of
  // 0 or less says nothing about the operand and becomes -infinity instead of going through
  // std::log.
  if (hi <= 0) evaluator_->abortEvaluation();
  operand_->setRange(lo <= 0 ? -floatNodesInf : std::log(lo), std::log(hi));
}

// ---- roundings and distances to integers --------------------------------------------------------

namespace {

KivNum truncated(KivNum v) { return static_cast<KivNum>(KivClampToInt(v)); }
KivNum ceiling(KivNum v) { return std::ceil(v); }
KivNum flooring(KivNum v) { return std::floor(v); }

// Enough for a function that never decreases, where the ends of the operand give the ends of the
// result: ceiling maps [1.2, 3.7] to [2, 4]. F is a template argument so that each instance has
// the plain signature the table needs.
template <KivNum (*F)(KivNum)>
void monotone(KivNum xl, KivNum xu, KivNum& lo, KivNum& hi) {
  KivNum c1 = F(xl), c2 = F(xu);
  lo = std::min(c1, c2);
  hi = std::max(c1, c2);
}

// The fractional part, never negative; known only for a bound operand.
void fract(KivNum xl, KivNum xu, KivNum& lo, KivNum& hi) {
  if (xl != xu) {
    lo = -floatNodesInf, hi = floatNodesInf;
    return;
  }
  // For a negative value the fraction is measured from the integer above it, so 2.75 and -2.75
  // both give 0.75.
  lo = hi = xl >= 0 ? xl - std::floor(xl) : std::ceil(xl) - xl;
}

// The distance to the nearest integer, exact at every double.
KivNum distanceToInteger(KivNum v) { return std::fabs(KivRoundHalfAway(v) - v); }

// Whether [xl, xu] holds a double that is an integer plus one half. From 2^52 on every double is
// an integer, and the first half above -2^52 is -2^52 + 0.5.
bool holdsHalf(KivNum xl, KivNum xu) {
  constexpr KivNum allIntegral = 4503599627370496.0;
  // Written as a negation so that a NaN end is refused as well.
  if (!(xl < allIntegral && xu > -allIntegral)) return false;
  // Without this limit an infinite lower end would make half -infinity, and the final comparison
  // would succeed for each upper end.
  const KivNum from = std::max(xl, -allIntegral);
  // The candidate is the first half at or above from. For [1.7, 2.6] it starts as 1.5, moves up to
  // 2.5 and is inside; for [1.2, 1.4] it is 1.5 and outside.
  KivNum half = std::floor(from) + 0.5;
  if (half < from) half += 1;
  return half <= xu;
}

// The distance to the nearest integer: 0 where the operand's range holds an integer, 0.5 where it
// holds a half, else the end distances (the function is monotone between an integer and a half).
// A bound operand (and an empty or NaN range) gives the function's values at the ends.
void distToInt(KivNum xl, KivNum xu, KivNum& lo, KivNum& hi) {
  const KivNum g = distanceToInteger(xl), h = distanceToInteger(xu);
  lo = std::min(g, h);
  hi = std::max(g, h);
  if (!(xl < xu)) return;
  // The first integer at or above xl decides. [1.8, 2.1] holds 2, so the minimum drops to 0, while
  // the larger end distance of about 0.2 stays as the maximum. [1.4, 1.7] holds 1.5 but no integer
  // and gives about [0.3, 0.5].
  if (std::ceil(xl) <= xu) lo = 0;
  // An infinite end has no distance: the doubles next to it are all integers.
  if (holdsHalf(xl, xu))
    hi = 0.5;
  else if (std::isinf(xl) || std::isinf(xu))
    hi = 0;
}

using RangeOf = void (*)(KivNum, KivNum, KivNum&, KivNum&);

// Indexed by KivEvalFloatFunction.
constexpr RangeOf FunctionRanges[] = {
    &monotone<&ceiling>, &monotone<&flooring>, &monotone<&KivRoundHalfUp>, &monotone<&truncated>, &fract, &distToInt};

}  // namespace

template <KivEvalFloatFunction F>
void KivEvalFloatFunctionOp<F>::computeRange() {
  // The enumerator is used as the position in the table, so the order of KivEvalFloatFunction and
  // of FunctionRanges must change together.
  FunctionRanges[static_cast<int>(F)](operand_->getMin(), operand_->getMax(), lb_, ub_);
}

template <KivEvalFloatFunction F>
void KivEvalFloatFunctionOp<F>::setRangeInternal(KivNum lo, KivNum hi) {
  if (!operand_->isBound()) return;
  KivNum v, w;
  // The table functions fill two bounds; for a bound operand the first is the value to test, and w
  // is not used.
  FunctionRanges[static_cast<int>(F)](operand_->getMin(), operand_->getMax(), v, w);
  if (!(lo <= v && v <= hi)) evaluator_->abortEvaluation();
}

// The member definitions are in this source file, so each function needs its instantiation here. A
// new enumerator needs one too, besides its table entry.
template class KivEvalFloatFunctionOp<KivEvalFloatFunction::Ceil>;
template class KivEvalFloatFunctionOp<KivEvalFloatFunction::Floor>;
template class KivEvalFloatFunctionOp<KivEvalFloatFunction::Round>;
template class KivEvalFloatFunctionOp<KivEvalFloatFunction::Trunc>;
template class KivEvalFloatFunctionOp<KivEvalFloatFunction::Fract>;
template class KivEvalFloatFunctionOp<KivEvalFloatFunction::DistToInt>;

// ---- elements of expression arrays --------------------------------------------------------------

KivEvalNumExprArrayElementI::KivEvalNumExprArrayElementI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                         KivEvalIntExprI* index)
    : KivEvalFloatExprI(evaluator, source), index_(index) {
  // Only the index can be registered at construction; the element is registered by selected(),
  // when the index says which one it is.
  index_->addDependent(this);
}

KivEvalNumExprI* KivEvalNumExprArrayElementI::selected() {
  auto* array = static_cast<KivNumExprArrayElementI*>(source_);
  // Callers must have checked that the index is bound, since its minimum is taken as its value.
  KivInt i = index_->getIntMin();
  // The index is checked before the array is read.
  if (i < 0 || i >= array->getSize()) throw KivInvalidExpression(source_, KivQelObject(i), KivQelObject(i), 5);
  KivNumExprI* element = array->getElement(i);
  auto* ev = static_cast<KivQelModelEvaluatorI*>(evaluator_);
  ev->extractOne(element);
  KivEvalNumExprI* node = KivEvalAsNum(ev->getEvalExpr(element));
  if (node == nullptr) throw KivWrongUsage("KivEvalNumExprArrayElementI: element is not numeric");
  // This method runs at each computation and each narrowing, so the check prevents repeated
  // registration. Elements chosen under earlier index values are not unregistered here.
  if (!node->hasDependent(this)) node->addDependent(this);
  return node;
}

void KivEvalNumExprArrayElementI::computeRange() {
  if (!index_->isBound()) {
    lb_ = -floatNodesInf, ub_ = floatNodesInf;
    return;
  }
  selected()->getRange(lb_, ub_);
}

void KivEvalNumExprArrayElementI::setRangeInternal(KivNum lo, KivNum hi) {
  if (!index_->isBound()) {
    // With no element chosen yet there is no operand to narrow, so the demand is only recorded in
    // this node's bounds.
    lb_ = lo, ub_ = hi;
    return;
  }
  selected()->setRange(lo, hi);
}
