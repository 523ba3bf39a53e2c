// The overlap length of two intervals, or of an interval and a fixed window [start, end) given by
// two integer expressions (a window node that is always present).
#pragma once

#include "interval_nodes.h"

// A window [start, end): start and end from their nodes, size and length from their difference.
class KivEvalIntervalConstExprI : public KivEvalIntervalExprI {
  KIV_RTTI_DECLARE(KivEvalIntervalConstExprI)
public:
  // Has no source extractable.
  KivEvalIntervalConstExprI(KivAdvModelEvaluatorI* evaluator, KivEvalIntExprI* start, KivEvalIntExprI* end);
  void accept(KivEvalExprVisitor* visitor) override;
  void normalize(KivEvalNormalizer* normalizer) override;

protected:
  // KivInvalidExpression of kind 9 for a start below the interval domain or an end above it, of
  // kind 8 for an end that cannot reach the start.
  void computeBounds() override;

private:
  KivEvalIntExprI* start_;
  KivEvalIntExprI* end_;
};

// The length of the common part of a and b: the absent value (its node's range; [0, 2^52 - 2]
// without one) when either is absent, the hull of both while a presence is undecided.
class KivEvalOverlapExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalOverlapExprI)
public:
  // absent may be null.
  KivEvalOverlapExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntervalExprI* a,
                      KivEvalIntervalExprI* b, KivEvalIntExprI* absent);
  void computeRange() override;
  // Fails the evaluation when the range wanted misses the current one, else stores it.
  void setRangeInternal(KivInt lo, KivInt hi) override;
  void accept(KivEvalExprVisitor* visitor) override;
  void normalize(KivEvalNormalizer* normalizer) override;

private:
  KivEvalIntervalExprI* a_;
  KivEvalIntervalExprI* b_;
  KivEvalIntExprI* absent_;
};
