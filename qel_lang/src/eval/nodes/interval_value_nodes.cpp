/*
 * Computes value ranges for two kinds of node over intervals: a segmented function taken at one
 * measure of an interval, and the overlap length of two intervals. Both register with their
 * operands in the constructor. A range computation first brings the intervals up to date, then
 * reads their bounds, and last blends in the absent value according to presence. Without an absent
 * value, an interval not known to be present leaves the widest range the node starts from. The
 * overlap node can also fix its intervals first and must then end with a single value.
 */
#include "interval_value_nodes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kiv/exception.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/segmented_function.h"
#include "node_operands.h"
#include "piecewise_function_nodes.h"

KIV_RTTI_DEFINE(KivEvalIntervalVarEvalExprI, KivEvalFloatExprI)
KIV_RTTI_DEFINE(KivEvalOverlapExprI, KivEvalIntExprI)

// ---- a function at an interval --------------------------------------------------------------------

KivEvalIntervalVarEvalExprI::KivEvalIntervalVarEvalExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                         KivInt kind, KivEvalIntervalExprI* interval,
                                                         KivParameterI* function,
                                                         KivEvalAdvPiecewiseFunctionExprI* functionNode,
                                                         KivEvalNumExprI* absent)
    : KivEvalFloatExprI(evaluator, source),
      kind_(kind),
      interval_(interval),
      function_(function),
      functionNode_(functionNode),
      absent_(absent) {
  // The two null tests are equal when both functions are given or both are missing, and either
  // case is refused.
  if ((function_ == nullptr) == (functionNode_ == nullptr)) throw KivWrongUsage("KivEvalIntervalVarEvalExprI");
  // functionNode_ is null when a plain function object was given, and absent_ may be null too, so
  // the array can hold nulls. function_ is no evaluator node and is not registered.
  KivEvalRegisterWith(this, std::array<KivEvalExprI*, 3>{interval_, functionNode_, absent_});
}

void KivEvalIntervalVarEvalExprI::computeRange() {
  // Every early return below leaves this unbounded range in place, for instance when the function
  // node has no function yet.
  lb_ = -HUGE_VAL;
  ub_ = HUGE_VAL;
  KivParameterI* parameter = function_;
  if (parameter == nullptr) {
    if (!functionNode_->isDecisionExpr(true))
      throw KivWrongUsage("Piecewise function should be ground in this context!");
    KivAdvPiecewiseFunctionI* value = functionNode_->getSubstitutionAsQelPiecewiseFunction();
    parameter = value != nullptr ? value->getSegmentedFunction() : nullptr;
  }
  if (parameter == nullptr) return;
  auto* f = dynamic_cast<KivSegmentedFunctionI*>(parameter);
  if (f == nullptr) throw KivWrongUsage("ASSERT FAILED: ");
  // The getters below return stored fields without recomputing, so the refresh has to come before
  // them.
  interval_->refresh();
  KivInt from = 0;
  KivInt to = 0;
  switch (kind_) {
    case 0:
      from = interval_->getStartMin();
      to = interval_->getStartMax();
      break;
    case 1:
      from = interval_->getEndMin();
      to = interval_->getEndMax();
      break;
    case 2:
      // The length range is derived from size, start and end, not from the interval's own length
      // bounds. With size at least 2, start 0..4 and end 3..9, the lower bound is max(2, max(0, 3
      // - 4)) = 2 and the upper is 9 - 0 = 9.
      from = std::max(interval_->getSizeMin(), std::max<KivInt>(0, interval_->getEndMin() - interval_->getStartMax()));
      to = interval_->getEndMax() - interval_->getStartMin();
      break;
    case 3:
      from = interval_->getSizeMin();
      to = interval_->getSizeMax();
      break;
    default:
      throw KivWrongUsage("ASSERT FAILED: ");
  }
  const auto a = static_cast<KivNum>(from);
  const auto b = static_cast<KivNum>(to);
  const KivNum fMin = f->getMin(a, b);
  const KivNum fMax = f->getMax(a, b);
  if (interval_->isPresent()) {
    lb_ = fMin;
    ub_ = fMax;
    return;
  }
  if (absent_ == nullptr) return;
  KivNum avMin = 0;
  KivNum avMax = 0;
  absent_->getRange(avMin, avMax);
  if (interval_->isAbsent()) {
    lb_ = avMin;
    ub_ = avMax;
  } else {
    // Presence is undecided, so the range has to cover both outcomes: a function range of 2..5
    // with an absent value of 0 gives 0..5.
    lb_ = std::min(avMin, fMin);
    ub_ = std::max(avMax, fMax);
  }
}

void KivEvalIntervalVarEvalExprI::setRangeInternal(KivNum lb, KivNum ub) {
  lb_ = lb;
  ub_ = ub;
}

void KivEvalIntervalVarEvalExprI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOver(normalizer, std::array<KivEvalExprI*, 3>{interval_, functionNode_, absent_});
}

void KivEvalIntervalVarEvalExprI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOver(this, visitor, std::array<KivEvalExprI*, 3>{interval_, functionNode_, absent_});
}

// ---- overlap length -------------------------------------------------------------------------------

KivEvalOverlapExprI::KivEvalOverlapExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                         KivEvalIntervalExprI* a, KivEvalIntervalExprI* b, KivEvalIntExprI* absent)
    : KivEvalIntExprI(evaluator, source), a_(a), b_(b), absent_(absent) {
  KivEvalRegisterWith(this, std::array<KivEvalExprI*, 3>{a_, b_, absent_});
}

void KivEvalOverlapExprI::computeRange() { computeWithMode(0); }

KivInt KivEvalOverlapExprI::computeFixed() {
  computeWithMode(1);
  return min_;
}

// In mode 1 an absent interval without an absent value keeps 0..KivEvalIntervalMax and therefore
// raises the exception.
void KivEvalOverlapExprI::computeWithMode(KivInt mode) {
  KivEvalBringIntervals(mode, {a_, b_});
  overlapRange();
  if (mode == 1 && min_ != max_)
    throw KivWrongUsage("ASSERT FAILED: KivEvalOverlapExprI::computeRange: not bound Expression");
}

void KivEvalOverlapExprI::overlapRange() {
  min_ = 0;
  max_ = KivEvalIntervalMax;
  if (a_->isAbsent() || b_->isAbsent()) {
    if (absent_ != nullptr) {
      // The result is unused; the call is made before the bounds of the absent value are read.
      absent_->isBound();
      min_ = absent_->getIntMin();
      max_ = absent_->getIntMax();
    }
    return;
  }
  // The smaller of the two end-to-start distances bounds the overlap, and the lengths cap it when
  // one interval lies inside the other. For fixed intervals 0..10 and 3..5 the distances are 7 and
  // 5, but the length 2 of the second is the overlap. A distance below 1 means the overlap may be
  // 0.
  const KivInt lo = std::min(a_->getEndMin() - b_->getStartMax(), b_->getEndMin() - a_->getStartMax());
  const KivInt lower = lo >= 1 ? std::min({lo, a_->getLengthMin(), b_->getLengthMin()}) : 0;
  if (lower < 0) throw KivWrongUsage("ASSERT FAILED: ");
  // The same formula with the latest ends and earliest starts gives the largest overlap.
  const KivInt hi = std::min(a_->getEndMax() - b_->getStartMin(), b_->getEndMax() - a_->getStartMin());
  const KivInt upper = hi >= 1 ? std::min({hi, a_->getLengthMax(), b_->getLengthMax()}) : 0;
  if (upper < lower) throw KivWrongUsage("ASSERT FAILED: ");
  if (a_->isPresent() && b_->isPresent()) {
    min_ = lower;
    max_ = upper;
  } else if (absent_ != nullptr) {
    absent_->isBound();
    min_ = std::min(lower, absent_->getIntMin());
    max_ = std::max(upper, absent_->getIntMax());
  }
}

void KivEvalOverlapExprI::setRangeInternal(KivInt lo, KivInt hi) {
  // Ranges that share a single value still meet: 3..7 against 7..9 does not fail, 3..7 against
  // 8..9 does.
  if (max_ < lo || hi < min_) evaluator_->abortEvaluation();
  min_ = lo;
  max_ = hi;
}

void KivEvalOverlapExprI::normalize(KivEvalNormalizer* normalizer) {
  KivEvalNormalizeOver(normalizer, std::array<KivEvalExprI*, 3>{a_, b_, absent_});
}

void KivEvalOverlapExprI::accept(KivEvalExprVisitor* visitor) {
  KivEvalAcceptOver(this, visitor, std::array<KivEvalExprI*, 3>{a_, b_, absent_});
}
