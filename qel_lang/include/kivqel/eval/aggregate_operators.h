// The evaluator's aggregate operators: the compute operators derive the range of an integer or
// float aggregate from the ranges of its terms, the modify operators narrow the terms when the
// aggregate's range is narrowed, and the forall range operator combines the truth values of the
// forall's combinations.
#pragma once

#include "kiv/aggregate.h"
#include "kiv/types.h"

class KivEvalConstraintI;
class KivEvalExprI;
class KivLabelCallbackI;

// The result range of a compute operator.
template <class Value>
class KivEvalRangeOperator : public KivEvalHomomorphismOperatorI {
public:
  using KivEvalHomomorphismOperatorI::KivEvalHomomorphismOperatorI;
  Value getLow() const { return low_; }
  Value getHigh() const { return high_; }

protected:
  Value low_{};
  Value high_{};
};

using KivEvalIntHomomorphismOperatorI = KivEvalRangeOperator<KivInt>;
using KivEvalFloatHomomorphismOperatorI = KivEvalRangeOperator<KivNum>;

// Sum of the terms' ranges; KivAdvModelEvaluator::Overflow when an integer end leaves the limits.
// The float sum stops once its range is one infinite value (no later term can change it).
template <class Value>
class KivEvalAggregateSumCompute : public KivEvalRangeOperator<Value> {
public:
  using KivEvalRangeOperator<Value>::KivEvalRangeOperator;
  void begin() override;
  void end() override;
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;
  bool query() override;
  bool isCompute() override;
};

// Product of the terms' ranges (in double precision); stops at [0, 0].
template <class Value>
class KivEvalAggregateProdCompute : public KivEvalRangeOperator<Value> {
public:
  using KivEvalRangeOperator<Value>::KivEvalRangeOperator;
  void begin() override;
  void end() override;
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;

private:
  KivNum flow_ = 1.0;
  KivNum fhigh_ = 1.0;
};

// Minimum (Max = false) or maximum (Max = true) of the terms' ranges; an empty aggregate gives the
// operator's start value (2^53-1 or -(2^53-1), +infinity or -infinity). Stops at the extreme
// value no later term can change.
template <class Value, bool Max>
class KivEvalAggregateExtremumCompute : public KivEvalRangeOperator<Value> {
public:
  using KivEvalRangeOperator<Value>::KivEvalRangeOperator;
  void begin() override;
  void end() override;
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;

private:
  KivInt first_ = 0;
};

using KivEvalIntAggregateSumCompute = KivEvalAggregateSumCompute<KivInt>;
using KivEvalNumAggregateSumCompute = KivEvalAggregateSumCompute<KivNum>;
using KivEvalIntAggregateProdCompute = KivEvalAggregateProdCompute<KivInt>;
using KivEvalNumAggregateProdCompute = KivEvalAggregateProdCompute<KivNum>;
using KivEvalIntAggregateMinCompute = KivEvalAggregateExtremumCompute<KivInt, false>;
using KivEvalIntAggregateMaxCompute = KivEvalAggregateExtremumCompute<KivInt, true>;
using KivEvalNumAggregateMinCompute = KivEvalAggregateExtremumCompute<KivNum, false>;
using KivEvalNumAggregateMaxCompute = KivEvalAggregateExtremumCompute<KivNum, true>;

// Narrows every term of a sum to [term max - s2, term min + s1] (s1 = new high - current low,
// s2 = current high - new low); a term that cannot take it fails the evaluation. Value is the
// aggregate's kind (integer or float terms).
template <class Value>
class KivEvalAggregateSumModifyOp : public KivEvalHomomorphismOperatorI {
public:
  KivEvalAggregateSumModifyOp(KivAlgorithmI* algorithm, KivNum s1, KivNum s2)
      : KivEvalHomomorphismOperatorI(algorithm), s1_(s1), s2_(s2) {}
  void begin() override;
  void end() override;
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;

private:
  KivNum s1_;
  KivNum s2_;
};

// Raises every term's minimum (Max = false) or lowers every term's maximum (Max = true) to the
// bound.
template <class Value, bool Max>
class KivEvalAggregateBoundModify : public KivEvalHomomorphismOperatorI {
public:
  KivEvalAggregateBoundModify(KivAlgorithmI* algorithm, KivNum bound)
      : KivEvalHomomorphismOperatorI(algorithm), bound_(bound) {}
  void begin() override;
  void end() override;
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;

private:
  KivNum bound_;
};

// A product's terms are never narrowed.
template <class Value>
class KivEvalAggregateProdModifyOp : public KivEvalHomomorphismOperatorI {
public:
  using KivEvalHomomorphismOperatorI::KivEvalHomomorphismOperatorI;
  void begin() override;
  void end() override;
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;
};

using KivEvalIntAggregateSumModify = KivEvalAggregateSumModifyOp<KivInt>;
using KivEvalNumAggregateSumModify = KivEvalAggregateSumModifyOp<KivNum>;
using KivEvalIntAggregateProdModify = KivEvalAggregateProdModifyOp<KivInt>;
using KivEvalNumAggregateProdModify = KivEvalAggregateProdModifyOp<KivNum>;
using KivEvalIntAggregateMinModify = KivEvalAggregateBoundModify<KivInt, false>;
using KivEvalIntAggregateMaxModify = KivEvalAggregateBoundModify<KivInt, true>;
using KivEvalNumAggregateMinModify = KivEvalAggregateBoundModify<KivNum, false>;
using KivEvalNumAggregateMaxModify = KivEvalAggregateBoundModify<KivNum, true>;

// The truth range of a forall: the least minimum and the least maximum of its combinations'
// truth ranges, [1, 1] over no combination. A combination whose truth is not decided leaves the
// forall undecided (it does not make the forall false). With a label callback on the evaluator
// the forall is its context for the time of the evaluation, and each false combination reports
// its label.
class KivForAllComputeRangeOp : public KivEvalHomomorphismOperatorI {
public:
  KivForAllComputeRangeOp(KivAlgorithmI* algorithm, KivExtractableI* source)
      : KivEvalHomomorphismOperatorI(algorithm), source_(source) {}
  void begin() override;
  void end() override;
  void apply(KivEvalExprI* node, KivExtractableI* body, KivExtractableI* source) override;
  KivInt getLow() const { return low_; }
  KivInt getHigh() const { return high_; }

private:
  KivInt low_ = 1;
  KivInt high_ = 1;
  KivExtractableI* source_;
  // The evaluator's label callback ("__ForAll_Callback") for the time of an evaluation.
  KivLabelCallbackI* callback_ = nullptr;
};
