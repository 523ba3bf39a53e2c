/*
 * Computes the ranges of integer arithmetic nodes from their operands' ranges and, in the other
 * direction, narrows the operands from a range wanted of the result. computeRange sets min_ and
 * max_; setRangeInternal goes down through setIntRange, or merely tests the value for modulo and
 * conversion, and calls abortEvaluation when it finds that nothing fits. Plus and minus
 * KivEvalIntMax are both the limits of a result and the marks of an open end. The scaled sum
 * records in exact_ whether its last range can be narrowed from, so its setRangeInternal relies on
 * an earlier computeRange.
 */
#include "int_nodes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kiv/exception.h"
#include "kiv/linear_expr.h"
#include "kiv/number.h"
#include "kiv/qel_object.h"
#include "kiv/random.h"
#include "kiv/random_expr.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalIntVarI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalIntUnaryExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalIntBinaryExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalIntNaryExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalIntSumI, KivEvalIntBinaryExprI)
KIV_RTTI_DEFINE(KivEvalIntTimesI, KivEvalIntBinaryExprI)
KIV_RTTI_DEFINE(KivEvalIntDivI, KivEvalIntBinaryExprI)
KIV_RTTI_DEFINE(KivEvalIntModuloI, KivEvalIntBinaryExprI)
KIV_RTTI_DEFINE(KivEvalIntMinI, KivEvalIntBinaryExprI)
KIV_RTTI_DEFINE(KivEvalIntMaxI, KivEvalIntBinaryExprI)
KIV_RTTI_DEFINE(KivEvalIntAbsI, KivEvalIntUnaryExprI)
KIV_RTTI_DEFINE(KivEvalIntSquareI, KivEvalIntUnaryExprI)
KIV_RTTI_DEFINE(KivEvalIntSumArrayI, KivEvalIntNaryExprI)
KIV_RTTI_DEFINE(KivEvalIntMinArrayI, KivEvalIntNaryExprI)
KIV_RTTI_DEFINE(KivEvalIntMaxArrayI, KivEvalIntNaryExprI)
KIV_RTTI_DEFINE(KivEvalIntScaledSumI, KivEvalIntNaryExprI)
KIV_RTTI_DEFINE(KivEvalConditionalIntExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalFloatToIntI, KivEvalIntExprI)

namespace {

constexpr KivInt intNodesMax = KivEvalIntMax;
// The same limit as a KivNum, for tests made before a floating value is cast to KivInt.
constexpr KivNum Limit = static_cast<KivNum>(KivEvalIntMax);

KivInt bounded(KivNum value) {
  // The negated form also rejects NaN, for which both comparisons are false. The cast after it
  // drops the fraction towards zero.
  if (!(value <= Limit && value >= -Limit)) throw KivAdvModelEvaluator::Overflow();
  return static_cast<KivInt>(value);
}

}  // namespace

namespace {

// An operand may be a folded constant beyond the limits (a linear term's collected constant) that
// the other operand brings back within them: sums and products are computed exactly, and only the
// result is tested.
KivInt boundedExact(__int128 value) {
  if (value > intNodesMax || value < -intNodesMax) throw KivAdvModelEvaluator::Overflow();
  return static_cast<KivInt>(value);
}

}  // namespace

// One side is widened before the operator, so the arithmetic itself already runs in 128 bits.
KivInt KivBoundedAdd(KivInt a, KivInt b) { return boundedExact(static_cast<__int128>(a) + b); }
KivInt KivBoundedSub(KivInt a, KivInt b) { return boundedExact(static_cast<__int128>(a) - b); }
KivInt KivBoundedMul(KivInt a, KivInt b) { return boundedExact(static_cast<__int128>(a) * b); }
// Divides as KivNum, so a zero divisor gives an infinity or NaN, which bounded turns into
// Overflow. The quotient is truncated: -7 / 2 gives -3.
KivInt KivBoundedDiv(KivInt a, KivInt b) { return bounded(static_cast<KivNum>(a) / static_cast<KivNum>(b)); }

// ---- product ------------------------------------------------------------------------------------

namespace {

// The factor rules below hold only for a product range strictly above 0; the name passed in tells
// which of them was called otherwise.
void minPosPosCheck(KivInt lo, KivInt hi, const char* name) {
  if (lo <= 0 || hi <= 0) throw KivWrongUsage(name);
}

// Factor bounds when the product lies in [lo, hi] with lo > 0: the co-factor lies in [a, b].
KivInt minPosPos(KivAdvModelEvaluatorI* evaluator, KivInt a, KivInt b, KivInt lo, KivInt hi) {
  minPosPosCheck(lo, hi, "KivEvalIntTimesI::minPosPos");
  // A co-factor of 0 cannot give a positive product, so 0 is trimmed off either end, and a
  // co-factor that can only be 0 fails.
  if (a == 0) {
    if (b == 0) evaluator->abortEvaluation();
    a = 1;
  }
  if (b == 0) b = -1;
  // A positive co-factor gives the smallest factor from the smallest product and the largest
  // co-factor: product [6, 12] and co-factor [2, 3] give 6 / 3 = 2. A negative one takes the
  // largest product over the co-factor nearest 0. If both signs are possible, a co-factor of -1
  // allows -hi.
  if (a > 0) return KivCeilDiv(lo, b);
  if (b < 0) return KivCeilDiv(hi, b);
  return -hi;
}

KivInt maxPosPos(KivAdvModelEvaluatorI* evaluator, KivInt a, KivInt b, KivInt lo, KivInt hi) {
  minPosPosCheck(lo, hi, "KivEvalIntTimesI::maxPosPos");
  if (a == 0) {
    if (b == 0) evaluator->abortEvaluation();
    a = 1;
  }
  if (b == 0) b = -1;
  // The mirror case: product [6, 12] and co-factor [2, 3] give at most 12 / 2 = 6.
  if (a > 0) return KivFloorDiv(hi, a);
  if (b < 0) return KivFloorDiv(lo, a);
  return hi;
}

// A negative product is made positive by negating the co-factor and swapping its ends. When the
// product may be 0, only a co-factor of known sign gives a bound; one that may itself be 0 leaves
// the factor open.
KivInt minOfFactor(KivAdvModelEvaluatorI* evaluator, KivInt a, KivInt b, KivInt lo, KivInt hi) {
  if (lo > 0) return minPosPos(evaluator, a, b, lo, hi);
  if (hi < 0) return minPosPos(evaluator, -b, -a, -hi, -lo);
  if (a > 0) return KivCeilDiv(lo, a);
  if (b < 0) return KivCeilDiv(hi, b);
  return -intNodesMax;
}

KivInt maxOfFactor(KivAdvModelEvaluatorI* evaluator, KivInt a, KivInt b, KivInt lo, KivInt hi) {
  if (lo > 0) return maxPosPos(evaluator, a, b, lo, hi);
  if (hi < 0) return maxPosPos(evaluator, -b, -a, -hi, -lo);
  // The two negations make the rounding go down: a product of at least -7 and a co-factor of at
  // most -2 give -KivCeilDiv(7, -2) = 3.
  if (b < 0) return -KivCeilDiv(-lo, b);
  if (a > 0) return -KivCeilDiv(-hi, a);
  return intNodesMax;
}

}  // namespace

void KivEvalIntTimesI::computeRange() {
  KivInt lmin = left_->getIntMin(), lmax = left_->getIntMax();
  KivInt rmin = right_->getIntMin(), rmax = right_->getIntMax();
  // The extremes of a product over two intervals lie at the corners: [-2, 3] times [4, 5] gives
  // -8, -10, 12 and 15, hence [-10, 15]. A single corner beyond the limits throws Overflow, even
  // while the operands are unbound.
  KivInt corners[4] = {KivBoundedMul(lmin, rmin), KivBoundedMul(lmin, rmax), KivBoundedMul(lmax, rmin),
                       KivBoundedMul(lmax, rmax)};
  min_ = *std::min_element(corners, corners + 4);
  max_ = *std::max_element(corners, corners + 4);
}

void KivEvalIntTimesI::setRangeInternal(KivInt lo, KivInt hi) {
  KivInt lmin = left_->getIntMin(), lmax = left_->getIntMax();
  KivInt rmin = right_->getIntMin(), rmax = right_->getIntMax();
  // A product of 0 forces a factor to 0 only when the other factor cannot be 0; otherwise either
  // one may be the zero.
  if (lo == 0 && hi == 0) {
    if (rmin > 0 || rmax < 0) left_->setIntRange(0, 0);
    if (lmin > 0 || lmax < 0) right_->setIntRange(0, 0);
    return;
  }
  left_->setIntRange(minOfFactor(evaluator_, rmin, rmax, lo, hi), maxOfFactor(evaluator_, rmin, rmax, lo, hi));
  // Uses the left range read at the start, not the one just narrowed; that can be looser but cuts
  // off no valid value.
  right_->setIntRange(minOfFactor(evaluator_, lmin, lmax, lo, hi), maxOfFactor(evaluator_, lmin, lmax, lo, hi));
}

// ---- sum with coefficients ----------------------------------------------------------------------

namespace {

// Built-in division truncates towards zero, so the quotient is lowered when a remainder is left
// and the signs differ: -7 / 2 gives -3, then -4.
__int128 floorDiv(__int128 a, __int128 b) {
  __int128 q = a / b;
  return a % b != 0 && (a < 0) != (b < 0) ? q - 1 : q;
}

__int128 ceilDiv(__int128 a, __int128 b) {
  __int128 q = a / b;
  return a % b != 0 && (a < 0) == (b < 0) ? q + 1 : q;
}

KivInt cutToLimits(__int128 value) {
  return static_cast<KivInt>(std::clamp<__int128>(value, -intNodesMax, intNodesMax));
}

// The bounds of k x for an operand in [lo, hi]; an open side (a bound at the limit of an operand
// that is not bound) stays open.
struct ScaledBounds {
  __int128 low = 0, high = 0;
  bool openLow = false, openHigh = false;
};

ScaledBounds scaledBounds(KivInt k, KivInt lo, KivInt hi) {
  // The test hi != lo keeps an operand bound exactly at a limit from counting as open.
  const bool openBelow = lo == -intNodesMax && hi != lo, openAbove = hi == intNodesMax && hi != lo;
  ScaledBounds b;
  if (k >= 0) {
    b = {static_cast<__int128>(k) * lo, static_cast<__int128>(k) * hi, openBelow, openAbove};
  } else {
    // A negative coefficient swaps the ends and their open marks: k = -2 on [1, 5] gives [-10,
    // -2].
    b = {static_cast<__int128>(k) * hi, static_cast<__int128>(k) * lo, openAbove, openBelow};
  }
  if (k == 0) b.openLow = b.openHigh = false;
  return b;
}

}  // namespace

KivEvalIntScaledSumI::KivEvalIntScaledSumI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count,
                                           KivEvalIntExprI** operands, const KivInt* coefficients, KivInt constant)
    : KivEvalIntNaryExprI(evaluator, source, count, operands), constant_(constant) {
  // The coefficients are copied, so the caller's array need not outlive the constructor. The
  // maximum with 1 avoids asking for zero bytes.
  coefficients_ = static_cast<KivInt*>(evaluator->allocateNodeMemory(sizeof(KivInt) * std::max<KivInt>(count, 1)));
  std::copy(coefficients, coefficients + count, coefficients_);
}

void KivEvalIntScaledSumI::computeRange() {
  // Set first, so that an early return or the Overflow below leaves an open range that is marked
  // unfit for narrowing.
  exact_ = false;
  store(-intNodesMax, intNodesMax);
  bool bound = true;
  for (KivInt i = 0; i < count_; ++i) bound = bound && operands_[i]->isBound();
  // While an operand is unbound, a range is worked out for at most two terms, a nonzero constant
  // counting as one: 2x + 5 or 2x - 3y, but not 2x - 3y + 5.
  if (!bound && count_ + (constant_ != 0 ? 1 : 0) > 2) return;
  // Each product is below 2^117 in magnitude: a sum of them leaves the 128-bit integers only far
  // beyond the limits, and is then an overflow too.
  __int128 low = constant_, high = constant_;
  bool openLow = false, openHigh = false, wide = false;
  for (KivInt i = 0; i < count_; ++i) {
    // For 2x - 3y with x in [1, 4] and y in [0, 2], the shares [2, 8] and [-6, 0] add up to [-4,
    // 8].
    const ScaledBounds b = scaledBounds(coefficients_[i], operands_[i]->getIntMin(), operands_[i]->getIntMax());
    openLow = openLow || b.openLow;
    openHigh = openHigh || b.openHigh;
    // The builtin stands left of || so that the addition still runs once wide is set.
    wide = __builtin_add_overflow(low, b.low, &low) || wide;
    wide = __builtin_add_overflow(high, b.high, &high) || wide;
  }
  if (bound) {
    if (wide || low < -intNodesMax || high > intNodesMax) throw KivAdvModelEvaluator::Overflow();
    store(static_cast<KivInt>(low), static_cast<KivInt>(high));
    exact_ = true;
    return;
  }
  if (wide) return;
  // An open or cut end is no true total, and setRangeInternal could not subtract an operand's
  // share from it.
  exact_ = !openLow && !openHigh && low >= -intNodesMax && high <= intNodesMax;
  store(openLow ? -intNodesMax : cutToLimits(low), openHigh ? intNodesMax : cutToLimits(high));
}

void KivEvalIntScaledSumI::setRangeInternal(KivInt lo, KivInt hi) {
  if (!exact_) return;
  __int128 low = constant_, high = constant_;
  for (KivInt i = 0; i < count_; ++i) {
    const ScaledBounds b = scaledBounds(coefficients_[i], operands_[i]->getIntMin(), operands_[i]->getIntMax());
    low += b.low;
    high += b.high;
  }
  // The totals are those from before this loop. If an operand occurs twice, its first narrowing
  // only makes the others' share look wider in the second round, so no valid value is lost.
  for (KivInt i = 0; i < count_; ++i) {
    const KivInt k = coefficients_[i];
    if (k == 0) continue;
    KivEvalIntExprI* operand = operands_[i];
    const ScaledBounds b = scaledBounds(k, operand->getIntMin(), operand->getIntMax());
    // k x lies in [lo - (the others' highest), hi - (the others' lowest)].
    const __int128 from = lo - (high - b.high), to = hi - (low - b.low);
    // Take the same 2x - 3y, wanted in [7, 8]. For x, from is 7 - 0 and to is 8 + 6, giving [4,
    // 7]. For y, from is -1 and to is 6, and dividing by -3 swaps the ends to give [-2, 0].
    const __int128 first = k > 0 ? ceilDiv(from, k) : ceilDiv(to, k);
    const __int128 last = k > 0 ? floorDiv(to, k) : floorDiv(from, k);
    // A bound beyond the limits is kept beyond them, so that a narrowing past the operand's range
    // still fails.
    operand->setIntRange(static_cast<KivInt>(std::clamp<__int128>(first, -intNodesMax - 1, intNodesMax + 1)),
                         static_cast<KivInt>(std::clamp<__int128>(last, -intNodesMax - 1, intNodesMax + 1)));
  }
}

// ---- division -----------------------------------------------------------------------------------

void KivEvalIntDivI::computeRange() {
  KivInt xmin = left_->getIntMin(), xmax = left_->getIntMax();
  KivInt ymin = right_->getIntMin(), ymax = right_->getIntMax();
  // Each end picks the divisor that pushes the quotient furthest: the one nearest 0, unless the
  // dividend's sign would then pull the wrong way. Dividend [-7, 9] over [2, 4] gives 9 / 2 = 4
  // and -7 / 2 = -3.
  if (ymin > 0) {
    max_ = KivBoundedDiv(xmax, xmax < 0 ? ymax : ymin);
    min_ = KivBoundedDiv(xmin, xmin > 0 ? ymax : ymin);
  } else if (ymax < 0) {
    min_ = KivBoundedDiv(xmax, xmax < 0 ? ymin : ymax);
    max_ = KivBoundedDiv(xmin, xmin > 0 ? ymin : ymax);
  } else if (ymin == ymax) {
    // Neither sign test held, so equal ends can only mean a divisor of exactly 0.
    throw KivInvalidExpression(source_, KivQelObject(KivInt{0}), KivQelObject(KivInt{0}), 1);
  } else {
    // The divisor may still become nonzero, so the quotient stays open instead of failing.
    min_ = -intNodesMax;
    max_ = intNodesMax;
  }
}

namespace {

// Narrows the divisor [c, d] of x / y in [lo, hi] when the dividend [a, b] has a known sign.
void reduceDomainOfY(KivEvalIntExprI* y, KivInt a, KivInt b, KivInt c, KivInt d, KivInt lo, KivInt hi) {
  KivInt X, L, H, h;
  if (b >= 0) {
    X = b, L = lo, H = hi, h = a + 1;
  } else {
    // A negative dividend is mirrored: negating it and the quotient leaves the divisor unchanged,
    // so one set of formulas serves both signs.
    X = -a, L = -hi, H = -lo, h = -b + 1;
  }
  KivInt q0, q1;
  // A quotient that may be 0 puts no bound here on how large the divisor may be.
  if (L <= 0 && H >= 0) return;
  if (L <= 0) {
    q0 = -KivFloorDiv(X, -H);
    q1 = -KivCeilDiv(h, 1 - L);
  } else {
    // x / y <= H means x + 1 <= (H + 1) * y, hence h = a + 1. Dividend [6, 9] with quotient [2, 3]
    // gives y from 7 / 4 rounded up = 2 to 9 / 2 rounded down = 4.
    q0 = KivCeilDiv(h, H + 1);
    q1 = KivFloorDiv(X, L);
  }
  y->setIntRange(std::max(c, q0), std::min(q1, d));
}

// Narrows the dividend when the divisor [c, d] excludes 0.
void reduceDomainOfX(KivEvalIntExprI* x, KivInt c, KivInt d, KivInt lo, KivInt hi) {
  KivInt xmin = x->getIntMin(), xmax = x->getIntMax();
  // Negating both the divisor and the quotient keeps the dividend, so only a positive divisor
  // remains to be handled.
  if (d < 0) {
    KivInt c2 = -d, d2 = -c, lo2 = -hi, hi2 = -lo;
    c = c2, d = d2, lo = lo2, hi = hi2;
  }
  if (c < 0 || d < 0) throw KivWrongUsage("KivEvalIntDivI::reduceDomainOfX");
  KivInt u, w;
  // Truncation widens the upper end: a quotient of at most 3 with divisors up to 4 allows 4 * 4 -
  // 1 = 15. That product is formed only if xmax / d exceeds hi, so it cannot pass xmax. A negative
  // hi takes the smallest divisor instead: c = 2 and hi = -3 give -6.
  if (hi < 0)
    u = std::min(xmax, KivInt{-1}) / c > hi ? c * hi : -1;
  else
    u = xmax < 0 ? intNodesMax : (xmax / d > hi ? (hi + 1) * d - 1 : intNodesMax);
  // The lower end mirrors the upper one: a quotient of at least -2 with divisors up to 4 allows
  // (-3) * 4 + 1 = -11.
  if (lo > 0)
    w = std::max(xmin, KivInt{1}) / d < lo ? c * lo : 1;
  else
    w = xmin > 0 ? -intNodesMax : (xmin / d < lo ? (lo - 1) * d + 1 : -intNodesMax);
  x->setIntRange(w, u);
}

}  // namespace

void KivEvalIntDivI::setRangeInternal(KivInt lo, KivInt hi) {
  KivInt a = left_->getIntMin(), b = left_->getIntMax();
  KivInt c = right_->getIntMin(), d = right_->getIntMax();
  if (c < 0 && 0 < d) {
    if (a > 0 || b < 0) {
      reduceDomainOfY(right_, a, b, c, d, lo, hi);
    } else if (lo > 0) {
      // Quotient and operands must agree in sign, so each side of the divisor is bounded by the
      // dividend of its own sign. Dividend [-6, 9] and lo = 4 leave a divisor in [-1, 2].
      c = std::max(c, -KivFloorDiv(-a, lo));
      d = std::min(KivFloorDiv(b, lo), d);
      right_->setIntRange(c, d);
    } else if (hi < 0) {
      c = std::max(c, -KivFloorDiv(b, -hi));
      d = std::min(KivFloorDiv(-a, -hi), d);
      right_->setIntRange(c, d);
    }
    // p0 to p1 bounds the dividend for positive divisors and q0 to q1 for negative ones; the hull
    // of both is kept because the divisor's sign is open. The narrowing above can bring c or d to
    // 0, so each is tested before it divides.
    KivInt p1 = hi < 0 ? hi : d == 0 ? -1 : (b / d > hi ? (hi + 1) * d - 1 : intNodesMax);
    KivInt p0 = lo > 0 ? lo : d == 0 ? 1 : (a / d < lo ? (lo - 1) * d + 1 : -intNodesMax);
    KivInt q0 = hi < 0 ? -hi : c == 0 ? 1 : (a / c > hi ? (hi + 1) * c + 1 : -intNodesMax);
    KivInt q1 = lo > 0 ? -lo : c == 0 ? -1 : (b / c < lo ? (lo - 1) * c - 1 : intNodesMax);
    left_->setIntRange(std::min(p0, q0), std::max(p1, q1));
    return;
  }
  // Here the divisor does not lie on both sides of 0, so a 0 at one end can be dropped: [0, 5]
  // becomes [1, 5].
  KivInt y0 = c == 0 ? 1 : c;
  KivInt y1 = d == 0 ? -1 : d;
  if (!(y0 > 0 || y1 < 0)) throw KivWrongUsage("KivEvalIntDivI::setRangeInternalWhenSignYIsKnown");
  if (a <= 0 && 0 <= b) {
    // If the quotient may be 0, a dividend of 0 goes with any divisor left, so only the dividend
    // is narrowed.
    if (lo <= 0 && 0 <= hi) {
      reduceDomainOfX(left_, y0, y1, lo, hi);
      return;
    }
    // The quotient now has a strict sign, which with the divisor's sign fixes the dividend's: a
    // negative quotient and a negative divisor need a positive dividend.
    bool positive = hi < 0 ? y1 < 0 : y0 > 0;
    if (positive) {
      if (b <= 0) evaluator_->abortEvaluation();
      a = 1;
    } else {
      if (a >= 0) evaluator_->abortEvaluation();
      b = -1;
    }
  }
  reduceDomainOfY(right_, a, b, y0, y1, lo, hi);
  reduceDomainOfX(left_, y0, y1, lo, hi);
}

// ---- modulo -------------------------------------------------------------------------------------

void KivEvalIntModuloI::computeRange() {
  KivInt xmin = left_->getIntMin(), xmax = left_->getIntMax();
  KivInt ymin = right_->getIntMin(), ymax = right_->getIntMax();
  if (ymin == ymax && ymin == 0)
    throw KivInvalidExpression(source_, KivQelObject(KivInt{0}), KivQelObject(KivInt{0}), 0);
  if (ymin == ymax) {
    // The remainder of truncating division: its sign is the dividend's, and the divisor's sign
    // does not change it (-7 mod 3 = -1, 7 mod -3 = 1).
    if (xmin == xmax) {
      min_ = max_ = xmin % ymin;
      return;
    }
    const KivInt m = ymin < 0 ? -ymin : ymin;
    // Over dividends of one sign: the remainders of their magnitudes, negated for negative ones.
    if (xmin >= 0 || xmax <= 0) {
      const bool negative = xmax <= 0 && xmin < 0;
      const KivInt lo = negative ? -xmax : xmin, hi = negative ? -xmin : xmax;
      KivInt rlo = 0, rhi = m - 1;
      // The remainders keep their order only if the interval does not cross a multiple of m. With
      // m = 5, [7, 9] gives [2, 4], but [8, 11] crosses 10 and keeps [0, 4].
      if (hi - lo < m && lo % m <= hi % m) rlo = lo % m, rhi = hi % m;
      min_ = negative ? -rhi : rlo;
      max_ = negative ? -rlo : rhi;
      return;
    }
  }
  // The remainder is smaller in magnitude than the largest divisor and than the dividend, and has
  // the dividend's sign.
  KivInt largest = std::max(ymax < 0 ? -ymax : ymax, ymin < 0 ? -ymin : ymin) - 1;
  min_ = xmin >= 0 ? 0 : std::max(xmin, -largest);
  max_ = xmax <= 0 ? 0 : std::min(xmax, largest);
}

void KivEvalIntModuloI::setRangeInternal(KivInt lo, KivInt hi) {
  // Nothing is narrowed: the wanted range is only tested against the remainder once both operands
  // are bound.
  if (!left_->isBound() || !right_->isBound()) return;
  KivInt m = right_->getIntMin();
  // Tested before the % below, which has no defined result for 0.
  if (m == 0) evaluator_->abortEvaluation();
  KivInt r = left_->getIntMin() % m;
  if (r < lo || r > hi) evaluator_->abortEvaluation();
}

// ---- square ------------------------------------------------------------------

void KivEvalIntSquareI::computeRange() {
  KivInt xmin = operand_->getIntMin(), xmax = operand_->getIntMax();
  KivInt low = KivBoundedMul(xmin, xmin);
  KivInt high = KivBoundedMul(xmax, xmax);
  max_ = std::max(low, high);
  // An interval that straddles 0 reaches the square 0 between its ends: [-3, 2] gives [0, 9].
  min_ = xmin >= 0 ? low : xmax <= 0 ? high : 0;
}

void KivEvalIntSquareI::setRangeInternal(KivInt lo, KivInt hi) {
  if (hi < 0) evaluator_->abortEvaluation();
  auto r = static_cast<KivInt>(std::floor(std::sqrt(static_cast<KivNum>(hi))));
  operand_->setIntRange(-r, r);
  // The lower bound cuts a hole around 0 that setIntRange cannot express. For a square in [5, 10],
  // r = 3 and s = 3, so [-3, 3] loses [-2, 2]. For lo = 1 just 0 goes.
  if (lo > 0) {
    auto s = static_cast<KivInt>(std::ceil(std::sqrt(static_cast<KivNum>(lo))));
    operand_->removeRange(1 - s, s - 1);
  }
}

// ---- conversion of a number -----------------------------------------------------------------------

KivEvalFloatToIntI::KivEvalFloatToIntI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                       KivEvalNumExprI* operand)
    : KivEvalIntExprI(evaluator, source), operand_(operand) {
  operand_->addDependent(this);
}

void KivEvalFloatToIntI::computeRange() {
  KivNum a = operand_->getMin(), b = operand_->getMax();
  // The limits are tested before the casts, so a value beyond them is reported as Overflow rather
  // than as a bad conversion.
  if (a < -Limit || b > Limit) throw KivAdvModelEvaluator::Overflow();
  // Both ends must be integers even while the operand is unbound: [1, 2.5] throws.
  if (!KivIsExactInteger(a) || !KivIsExactInteger(b)) throw KivBadConversion();
  min_ = static_cast<KivInt>(std::min(a, b));
  max_ = static_cast<KivInt>(std::max(a, b));
}

void KivEvalFloatToIntI::setRangeInternal(KivInt lo, KivInt hi) {
  // An unbound operand is left alone; a bound one is only compared with the wanted range.
  if (!operand_->isBound()) return;
  KivNum v = operand_->getMin();
  if (!KivIsExactInteger(v)) throw KivBadConversion();
  if (v < static_cast<KivNum>(lo) || v > static_cast<KivNum>(hi)) evaluator_->abortEvaluation();
}

// ---- random integer -----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivEvalIntRandomExprI, KivEvalIntExprI)

KivEvalIntRandomExprI::KivEvalIntRandomExprI(KivQelModelEvaluatorI* evaluator, KivExtractableI* source,
                                             KivEvalIntExprI* bound)
    : KivEvalIntExprI(evaluator, source), bound_(bound) {
  // Registered with the evaluator's count node as well as with the bound, so the node depends on
  // more than its operand.
  evaluator->getCountNode()->addDependent(this);
  bound_->addDependent(this);
}

void KivEvalIntRandomExprI::computeRange() {
  // Each computation draws again, so two calls may give different values; the single draw is
  // stored as both ends. The argument is the lower end of the bound's range.
  KivInt v = static_cast<KivIntRandomExprI*>(source_)->getRandom()->getInt(bound_->getIntMin());
  min_ = max_ = v;
}
