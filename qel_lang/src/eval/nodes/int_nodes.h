// Integer expression nodes: decision variables and the arithmetic operators. Each keeps the range
// [min, max] of its value inside -(2^53-1)..2^53-1, computes it lazily from its operands' ranges
// (computeRange) and pushes a narrowing of its own range into its operands (setRangeInternal),
// without storing it: the narrowed operands invalidate this node, which recomputes on its next
// refresh.
#pragma once

#include "kiv/adv_model_evaluator.h"

class KivNumVarI;

// Range arithmetic in double precision: KivAdvModelEvaluator::Overflow when the result leaves
// -(2^53-1)..2^53-1, else the result truncated toward zero.
KivInt KivBoundedAdd(KivInt a, KivInt b);
KivInt KivBoundedSub(KivInt a, KivInt b);
KivInt KivBoundedMul(KivInt a, KivInt b);
KivInt KivBoundedDiv(KivInt a, KivInt b);

// An integer decision variable: the variable's bounds as read at construction; a narrowing is
// stored.
class KivEvalIntVarI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalIntVarI)
public:
  KivEvalIntVarI(KivAdvModelEvaluatorI* evaluator, KivNumVarI* variable);
  void computeRange() override;
  void setRangeInternal(KivInt lo, KivInt hi) override;

private:
  KivInt savedMin_;
  KivInt savedMax_;
};

// Operators over one integer operand.
class KivEvalIntUnaryExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalIntUnaryExprI)
public:
  KivEvalIntUnaryExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* operand);
  KivEvalIntExprI* getOperand() const { return operand_; }

protected:
  KivEvalIntExprI* operand_;
};

// Operators over two integer operands (for division and modulo, left is the dividend).
class KivEvalIntBinaryExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalIntBinaryExprI)
public:
  KivEvalIntBinaryExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* left,
                        KivEvalIntExprI* right);
  // Both operands bound, then the node's own range is one value.
  bool isBound() override;
  KivEvalIntExprI* getLeft() const { return left_; }
  KivEvalIntExprI* getRight() const { return right_; }

protected:
  KivEvalIntExprI* left_;
  KivEvalIntExprI* right_;
};

// Operators over an array of integer operands (the array lives in the node heap).
class KivEvalIntNaryExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalIntNaryExprI)
public:
  KivEvalIntNaryExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count,
                      KivEvalIntExprI** operands);
  // Every operand bound (stopping at the first that is not), then one value.
  bool isBound() override;
  KivInt getCount() const { return count_; }
  KivEvalIntExprI* getOperand(KivInt i) const { return operands_[i]; }

protected:
  KivInt count_;
  KivEvalIntExprI** operands_;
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
KIV_EVAL_INT_OPERATOR(KivEvalIntMinI, KivEvalIntBinaryExprI)
KIV_EVAL_INT_OPERATOR(KivEvalIntMaxI, KivEvalIntBinaryExprI)
KIV_EVAL_INT_OPERATOR(KivEvalIntAbsI, KivEvalIntUnaryExprI)
KIV_EVAL_INT_OPERATOR(KivEvalIntSquareI, KivEvalIntUnaryExprI)
KIV_EVAL_INT_OPERATOR(KivEvalIntMinArrayI, KivEvalIntNaryExprI)
KIV_EVAL_INT_OPERATOR(KivEvalIntMaxArrayI, KivEvalIntNaryExprI)

#undef KIV_EVAL_INT_OPERATOR

// l + r; a constant left operand is put second.
class KivEvalIntSumI : public KivEvalIntBinaryExprI {
  KIV_RTTI_DECLARE(KivEvalIntSumI)
public:
  KivEvalIntSumI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* left,
                 KivEvalIntExprI* right);
  void computeRange() override;
  void setRangeInternal(KivInt lo, KivInt hi) override;
};

// The sum of more than two operands. Its range is computed only when every operand is bound;
// otherwise it stays full and a narrowing does not propagate. Constant operands are folded into
// one shared constant at construction (the evaluator's constant of their sum, last).
class KivEvalIntSumArrayI : public KivEvalIntNaryExprI {
  KIV_RTTI_DECLARE(KivEvalIntSumArrayI)
public:
  KivEvalIntSumArrayI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count,
                      KivEvalIntExprI** operands);
  void computeRange() override;
  void setRangeInternal(KivInt lo, KivInt hi) override;
  KivInt getMaxWidth() const { return maxWidth_; }

private:
  KivInt maxWidth_ = 0;
};

// cond ? a : b over a constraint node and two integer nodes.
class KivEvalConditionalIntExprI : public KivEvalIntExprI {
  KIV_RTTI_DECLARE(KivEvalConditionalIntExprI)
public:
  KivEvalConditionalIntExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* condition,
                             KivEvalIntExprI* thenNode, KivEvalIntExprI* elseNode);
  void computeRange() override;
  void setRangeInternal(KivInt lo, KivInt hi) override;

private:
  KivEvalIntExprI* condition_;
  KivEvalIntExprI* then_;
  KivEvalIntExprI* else_;
};
