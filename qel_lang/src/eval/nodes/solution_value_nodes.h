// Solution values: the dual value and the slack of a constraint, the reduced cost of a variable.
// While the evaluator reads a solution (an active solution getter) the node is fixed at the value
// the getter gives for the object its operand stands for, and a narrowing that excludes it fails;
// without one the node is unbounded and a narrowing is stored.
#pragma once

#include "kiv/eval_node.h"

enum class KivEvalSolutionValueKind { Dual, Slack, ReducedCost };

template <KivEvalSolutionValueKind Kind>
class KivEvalSolutionValueNode : public KivEvalFloatExprI {
public:
  KivEvalSolutionValueNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalNumExprI* operand);
  void computeRange() override;
  void setRangeInternal(KivNum lb, KivNum ub) override;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;
  KivEvalNumExprI* getOperand() const { return operand_; }

private:
  // Whether a solution is read; the value for the operand's object then.
  bool readValue(KivNum& value);

  KivEvalNumExprI* operand_;
};

#define KIV_EVAL_SOLUTION_VALUE(Class, Kind)                                      \
  class Class : public KivEvalSolutionValueNode<KivEvalSolutionValueKind::Kind> { \
    KIV_RTTI_DECLARE(Class)                                                       \
  public:                                                                         \
    using KivEvalSolutionValueNode::KivEvalSolutionValueNode;                     \
  };

KIV_EVAL_SOLUTION_VALUE(KivEvalDualExprI, Dual)
KIV_EVAL_SOLUTION_VALUE(KivEvalSlackExprI, Slack)
KIV_EVAL_SOLUTION_VALUE(KivEvalReducedCostExprI, ReducedCost)

#undef KIV_EVAL_SOLUTION_VALUE
