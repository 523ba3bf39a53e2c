// The model evaluator's nodes of values measured on intervals: a step or piecewise-linear function
// evaluated at the start, end, length or size of an interval (startEval, endEval, lengthEval,
// sizeEval), and the length of the overlap of an interval with another one or with a fixed window
// (overlapLength). Their range is what the interval's bounds allow, with the absent value while the
// interval may be absent.
#pragma once

#include "interval_nodes.h"

class KivEvalAdvPiecewiseFunctionExprI;
class KivParameterI;

// The function at the start (kind 0), end (1), length (2) or size (3) of an interval.
class KivEvalIntervalVarEvalExprI : public KivEvalFloatExprI {
  KIV_RTTI_DECLARE(KivEvalIntervalVarEvalExprI)
public:
  // Exactly one of function (a function object) and functionNode is given, else KivWrongUsage
  // "KivEvalIntervalVarEvalExprI"; absent may be null.
  KivEvalIntervalVarEvalExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt kind,
                              KivEvalIntervalExprI* interval, KivParameterI* function,
                              KivEvalAdvPiecewiseFunctionExprI* functionNode, KivEvalNumExprI* absent);
  // The function's bounds over what the interval allows of the kind; KivWrongUsage "Piecewise
  // function should be ground in this context!" for a function node that is not known.
  void computeRange() override;
  void setRangeInternal(KivNum lb, KivNum ub) override;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;

private:
  KivInt kind_;
  KivEvalIntervalExprI* interval_;
  KivParameterI* function_;
  KivEvalAdvPiecewiseFunctionExprI* functionNode_;
  KivEvalNumExprI* absent_;
};

// The length of the overlap of two intervals (b may be a fixed window).
class KivEvalOverlapExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalOverlapExprI)
public:
  // absent may be null.
  KivEvalOverlapExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntervalExprI* a,
                      KivEvalIntervalExprI* b, KivEvalIntExprI* absent);
  // computeWithMode(0).
  void computeRange() override;
  // The range with both intervals refreshed (mode 0) or fixed at their earliest placements (mode
  // 1); in mode 1 a range of more than one value raises KivWrongUsage "ASSERT FAILED:
  // KivEvalOverlapExprI::computeRange: not bound Expression".
  void computeWithMode(KivInt mode);
  // The single value of mode 1.
  KivInt computeFixed();
  // Fails the evaluation when the range wanted misses the current one, else stores it.
  void setRangeInternal(KivInt lo, KivInt hi) override;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;

private:
  // The range from the bounds the intervals have now.
  void overlapRange();

  KivEvalIntervalExprI* a_;
  KivEvalIntervalExprI* b_;
  KivEvalIntExprI* absent_;
};
