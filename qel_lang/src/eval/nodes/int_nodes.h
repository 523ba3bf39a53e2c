// Integer expression nodes: decision variables and the arithmetic operators. Each keeps the range
// [min, max] of its value inside -(2^53-1)..2^53-1, computes it lazily from its operands' ranges
// (computeRange) and pushes a narrowing of its own range into its operands (setRangeInternal),
// without storing it: the narrowed operands invalidate this node, which recomputes on its next
// refresh. The operators shared with float nodes are the templates of range_nodes.h.
#pragma once

#include "kivqel/private/bounded_arithmetic.h"
#include "range_nodes.h"

class KivQelModelEvaluatorI;

// An integer decision variable: the variable's bounds rounded inward and clamped to the limits.
class KivEvalIntVarI : public KivEvalVarNode<KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntVarI)
public:
  using KivEvalVarNode::KivEvalVarNode;
};

class KivEvalIntUnaryExprI : public KivEvalUnaryNode<KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntUnaryExprI)
public:
  using KivEvalUnaryNode::KivEvalUnaryNode;
};

class KivEvalIntBinaryExprI : public KivEvalBinaryNode<KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntBinaryExprI)
public:
  using KivEvalBinaryNode::KivEvalBinaryNode;
};

class KivEvalIntNaryExprI : public KivEvalNaryNode<KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntNaryExprI)
public:
  using KivEvalNaryNode::KivEvalNaryNode;
};

#define KIV_EVAL_INT_OPERATOR(Class, Base)                \
  class Class : public Base {                             \
    KIV_RTTI_DECLARE(Class)                               \
  public:                                                 \
    using Base::Base;                                     \
    void computeRange() override;                         \
    void setRangeInternal(KivInt lo, KivInt hi) override; \
  };

KIV_EVAL_INT_OPERATOR(KivEvalIntTimesI, KivEvalIntBinaryExprI)
KIV_EVAL_INT_OPERATOR(KivEvalIntDivI, KivEvalIntBinaryExprI)
KIV_EVAL_INT_OPERATOR(KivEvalIntModuloI, KivEvalIntBinaryExprI)
KIV_EVAL_INT_OPERATOR(KivEvalIntSquareI, KivEvalIntUnaryExprI)

#undef KIV_EVAL_INT_OPERATOR

// A class of the shared operator templates.
#define KIV_EVAL_INT_SHARED(Class, Template, Base) \
  class Class : public Template<Base> {            \
    KIV_RTTI_DECLARE(Class)                        \
  public:                                          \
    using Template::Template;                      \
  };

KIV_EVAL_INT_SHARED(KivEvalIntSumI, KivEvalSumOp, KivEvalIntBinaryExprI)
KIV_EVAL_INT_SHARED(KivEvalIntMinI, KivEvalMinOp, KivEvalIntBinaryExprI)
KIV_EVAL_INT_SHARED(KivEvalIntMaxI, KivEvalMaxOp, KivEvalIntBinaryExprI)
KIV_EVAL_INT_SHARED(KivEvalIntAbsI, KivEvalAbsOp, KivEvalIntUnaryExprI)
KIV_EVAL_INT_SHARED(KivEvalIntSumArrayI, KivEvalSumArrayOp, KivEvalIntNaryExprI)
KIV_EVAL_INT_SHARED(KivEvalIntMinArrayI, KivEvalMinArrayOp, KivEvalIntNaryExprI)
KIV_EVAL_INT_SHARED(KivEvalIntMaxArrayI, KivEvalMaxArrayOp, KivEvalIntNaryExprI)

#undef KIV_EVAL_INT_SHARED

// k1 x1 + ... + kn xn + c with constant coefficients: each product and the sum are computed
// exactly, and only a total beyond the limits overflows (k x may leave them where the sum does
// not). A sum of more than two operands (the constant counting as one) stays full until every
// operand is bound, as the sum of an array does; a shorter one follows its operands' ranges. A
// range beyond the limits is cut to them while an operand is not bound. The operand and
// coefficient arrays live in the node heap.
class KivEvalIntScaledSumI : public KivEvalIntNaryExprI {
  KIV_RTTI_DECLARE(KivEvalIntScaledSumI)
public:
  KivEvalIntScaledSumI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count,
                       KivEvalIntExprI** operands, const KivInt* coefficients, KivInt constant);
  void computeRange() override;
  void setRangeInternal(KivInt lo, KivInt hi) override;
  KivInt getCoefficient(KivInt i) const { return coefficients_[i]; }
  KivInt getConstant() const { return constant_; }

private:
  KivInt* coefficients_;
  KivInt constant_;
  // The range was computed from bounded operands and not cut: a narrowing can be pushed.
  bool exact_ = false;
};

// cond ? a : b over a constraint node and two integer nodes.
class KivEvalConditionalIntExprI : public KivEvalConditionalNode<KivInt> {
  KIV_RTTI_DECLARE(KivEvalConditionalIntExprI)
public:
  using KivEvalConditionalNode::KivEvalConditionalNode;
};

// A numeric operand taken as an integer: its bounds must be exact integers within the limits
// (KivBadConversion otherwise, KivAdvModelEvaluator::Overflow beyond the limits).
class KivEvalFloatToIntI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalFloatToIntI)
public:
  KivEvalFloatToIntI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalNumExprI* operand);
  void computeRange() override;
  void setRangeInternal(KivInt lo, KivInt hi) override;

private:
  KivEvalNumExprI* operand_;
};

// A random integer in [0, n) drawn from the source's random generator at every refresh, n being
// the bound's smallest value. It depends on the evaluator's combination count, so that every new
// combination draws again.
class KivEvalIntRandomExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalIntRandomExprI)
public:
  KivEvalIntRandomExprI(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* bound);
  void computeRange() override;
  // A drawn value is not narrowed.
  void setRangeInternal(KivInt, KivInt) override {}

private:
  KivEvalIntExprI* bound_;
};
