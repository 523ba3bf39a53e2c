// The model evaluator's nodes of state functions and of what reads them: a state function (plain
// or chosen in an array), the range and alignment of a state condition, the state condition itself
// (alwaysIn, alwaysEqual, alwaysConstant, alwaysNoState) and the readings of a state function
// (its segments and its value at a point). A state function has no value of its own: it is read in
// a solution, segment by segment, through the evaluator's solution getter. Without a solution
// getter the readers stay undecided.
#pragma once

#include "sched_sub_map_nodes.h"

class KivModelEvaluatorSolutionGetterI;

// A node that stands for a state function.
class KivEvalStateFunctionExprI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalStateFunctionExprI)
public:
  using KivEvalExprI::KivEvalExprI;
  // The modelling state function the node stands for now (null while it stands for none).
  virtual KivExtractableI* getFunction() = 0;
  // Brings the node up to the evaluator's stamp.
  virtual void refresh() {}
  // The function is known and can be handed on (always false for a false flag).
  virtual bool isDecisionExpr(bool flag) = 0;
};

// A state function of the model: the source itself.
class KivEvalStateFunctionI : public KivEvalStateFunctionExprI {
  KIV_RTTI_DECLARE(KivEvalStateFunctionI)
public:
  using KivEvalStateFunctionExprI::KivEvalStateFunctionExprI;
  KivExtractableI* getFunction() override { return source_; }
  bool isDecisionExpr(bool) override { return true; }
  void normalize(KivEvalNormalizer*) override {}
  void accept(KivEvalExprVisitor* visitor) override;
};

// The element of an array of state functions chosen by keys known only when evaluated.
class KivEvalStateFunctionExprSubMapExprI : public KivEvalSubMapNode<KivEvalStateFunctionExprI> {
  KIV_RTTI_DECLARE(KivEvalStateFunctionExprSubMapExprI)
public:
  using KivEvalSubMapNode::KivEvalSubMapNode;
  // The element at the link's key once the link is the last dimension's and its keys are bound.
  KivExtractableI* getFunction() override;
  // Extracts the selected element and refreshes its node.
  void refresh() override;
  bool isDecisionExpr(bool) override { return isLastDimension() && indicesBound(); }
};

// The range of values of a state condition: [low, high] (high is low for a single value).
class KivEvalAdvStateRangeI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalAdvStateRangeI)
public:
  KivEvalAdvStateRangeI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* low,
                        KivEvalIntExprI* high);
  // Refreshes both operands; the high one's answer.
  bool isBound();
  bool isDecisionExpr(bool flag);
  KivEvalIntExprI* getLow() const { return low_; }
  KivEvalIntExprI* getHigh() const { return high_; }
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;

private:
  KivEvalIntExprI* low_;
  KivEvalIntExprI* high_;
};

// The alignment of a state condition: whether the window must start and end with the segment.
class KivEvalAdvStateAlignmentI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalAdvStateAlignmentI)
public:
  KivEvalAdvStateAlignmentI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* start,
                            KivEvalIntExprI* end);
  bool isBound();
  bool isDecisionExpr(bool flag);
  // Set when the flag's value is certainly not 0.
  bool alignsStart() const;
  bool alignsEnd() const;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;

private:
  KivEvalIntExprI* start_;
  KivEvalIntExprI* end_;
};

// A fixed window [start, end) as an interval: present, bounded by its start and end nodes. It has
// no source extractable.
class KivEvalIntervalConstExprI : public KivEvalIntervalExprI {
  KIV_RTTI_DECLARE(KivEvalIntervalConstExprI)
public:
  KivEvalIntervalConstExprI(KivAdvModelEvaluatorI* evaluator, KivEvalIntExprI* start, KivEvalIntExprI* end);
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;

protected:
  void computeBounds() override;

private:
  KivEvalIntExprI* start_;
  KivEvalIntExprI* end_;
};

// A state condition over the window of an interval (an absent interval satisfies it). Without
// range and alignment no state is allowed; with an alignment the window lies in one segment (whose
// value lies in the range when there is one); with a range only, every segment with a state met by
// the window has its value in the range. Undecided until the function and the interval are known
// and the solution is read.
class KivEvalAdvStateAlwaysI : public KivEvalConstraintI {
  KIV_RTTI_DECLARE(KivEvalAdvStateAlwaysI)
public:
  // range and alignment may be null.
  KivEvalAdvStateAlwaysI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalStateFunctionExprI* function,
                         KivEvalIntervalExprI* interval, KivEvalAdvStateRangeI* range,
                         KivEvalAdvStateAlignmentI* alignment);
  void computeRange() override;
  // A violated condition fails the evaluation.
  void post() override;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;

private:
  KivEvalStateFunctionExprI* function_;
  KivEvalIntervalExprI* interval_;
  KivEvalAdvStateRangeI* range_;
  KivEvalAdvStateAlignmentI* alignment_;
  KivEvalExprI* operands_[4];
};

// The number of segments, a segment's start, end or value, or the value at a point of a state
// function in the solution (the odd kinds of the segment readings); a value below 0 means no
// state.
class KivEvalStateFunctionValueExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalStateFunctionValueExprI)
public:
  // argument may be null (number of segments).
  KivEvalStateFunctionValueExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                 KivEvalStateFunctionExprI* function, KivEvalIntExprI* argument);
  void computeRange() override;
  void setRangeInternal(KivInt, KivInt) override {}
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;

private:
  KivEvalStateFunctionExprI* function_;
  KivEvalIntExprI* argument_;
};

// The evaluator's solution getter when it reads solutions of the language runtime; null without a
// getter; KivWrongUsage "ASSERT FAILED: " for a getter of another kind.
KivModelEvaluatorSolutionGetterI* KivEvalStateSolutionGetter(KivAdvModelEvaluatorI* evaluator);

KIV_EVAL_SCHED_SUB_MAP_LINKS(KivEvalStateFunctionExprSubMapRootI, KivEvalStateFunctionExprSubMapSubI,
                             KivEvalStateFunctionExprSubMapExprI)
