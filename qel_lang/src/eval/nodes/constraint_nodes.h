// Constraint nodes over integer operands and the logical constraints: each computes its truth
// range ([0, 1] undecided, [1, 1] true, [0, 0] false) from its operands, narrows its operands
// when it must hold (post), and builds its negation once (makeOpposite). Constraints register
// with their operands when they are attached, not when they are built.
#pragma once

#include "kiv/adv_model_evaluator.h"

// A constraint over fixed operands: registers with them at its first attachment.
class KivEvalOperandsCtI : public KivEvalConstraintI {
  KIV_RTTI_DECLARE(KivEvalOperandsCtI)
public:
  KivEvalOperandsCtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count,
                     KivEvalIntExprI** operands);
  void attach() override;
  KivInt getCount() const { return count_; }
  KivEvalIntExprI* getOperand(KivInt i) const { return operands_[i]; }

protected:
  KivInt count_;
  KivEvalIntExprI** operands_;
  KivInt registered_ = 0;
};

// x == y, x != y, x + offset <= y.
class KivEvalIntBinaryCtI : public KivEvalOperandsCtI {
  KIV_RTTI_DECLARE(KivEvalIntBinaryCtI)
public:
  KivEvalIntBinaryCtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* left,
                      KivEvalIntExprI* right);
  KivEvalIntExprI* getLeft() const { return pair_[0]; }
  KivEvalIntExprI* getRight() const { return pair_[1]; }

protected:
  KivEvalIntExprI* pair_[2];
};

#define KIV_EVAL_CONSTRAINT(Class, Base)         \
  class Class : public Base {                    \
    KIV_RTTI_DECLARE(Class)                      \
  public:                                        \
    using Base::Base;                            \
    void computeRange() override;                \
    void post() override;                        \
    KivEvalConstraintI* makeOpposite() override; \
  };

KIV_EVAL_CONSTRAINT(KivEvalIntEqI, KivEvalIntBinaryCtI)
KIV_EVAL_CONSTRAINT(KivEvalIntNeqI, KivEvalIntBinaryCtI)

class KivEvalIntLeOffsetI : public KivEvalIntBinaryCtI {
  KIV_RTTI_DECLARE(KivEvalIntLeOffsetI)
public:
  KivEvalIntLeOffsetI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* left,
                      KivEvalIntExprI* right, KivInt offset);
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;
  KivInt getOffset() const { return offset_; }

private:
  KivInt offset_;
};

// Constraints on one integer operand.
class KivEvalIntUnaryCtI : public KivEvalOperandsCtI {
  KIV_RTTI_DECLARE(KivEvalIntUnaryCtI)
public:
  KivEvalIntUnaryCtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* operand);
  KivEvalIntExprI* getOperandNode() const { return operand_; }

protected:
  KivEvalIntExprI* operand_;
};

// x >= c (Ge) and x <= c (Le).
template <bool Ge>
class KivEvalIntCstCt : public KivEvalIntUnaryCtI {
public:
  KivEvalIntCstCt(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* operand, KivInt constant)
      : KivEvalIntUnaryCtI(evaluator, source, operand), constant_(constant) {}
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;
  KivInt getConstant() const { return constant_; }

private:
  KivInt constant_;
};

class KivEvalIntGeCstI : public KivEvalIntCstCt<true> {
  KIV_RTTI_DECLARE(KivEvalIntGeCstI)
public:
  using KivEvalIntCstCt::KivEvalIntCstCt;
};

class KivEvalIntLeCstI : public KivEvalIntCstCt<false> {
  KIV_RTTI_DECLARE(KivEvalIntLeCstI)
public:
  using KivEvalIntCstCt::KivEvalIntCstCt;
};

// lo <= x <= hi; its negation exists only for lo == hi (x != c).
class KivEvalIntRangeI : public KivEvalIntUnaryCtI {
  KIV_RTTI_DECLARE(KivEvalIntRangeI)
public:
  KivEvalIntRangeI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* operand, KivInt lo,
                   KivInt hi);
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;

private:
  KivInt lo_;
  KivInt hi_;
};

// A constant truth value.
class KivEvalConstConstraintI : public KivEvalConstraintI {
  KIV_RTTI_DECLARE(KivEvalConstConstraintI)
public:
  KivEvalConstConstraintI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, bool value);
  bool isConstant() const override { return true; }
  void computeRange() override {}
  void post() override;
  KivEvalConstraintI* makeOpposite() override;
};

// Conjunction and disjunction of constraint nodes; reserve, add and remove serve model changes.
template <bool IsAnd>
class KivEvalLogicalList : public KivEvalConstraintI {
public:
  KivEvalLogicalList(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count,
                     KivEvalConstraintI** operands);
  void attach() override;
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;
  void reserve(KivInt n);
  void add(KivEvalConstraintI* constraint);
  void remove(KivEvalConstraintI* constraint);
  KivInt getCount() const { return count_; }
  KivEvalConstraintI* getOperand(KivInt i) const { return operands_[i]; }

private:
  KivInt capacity_;
  KivInt count_;
  KivEvalConstraintI** operands_;
  KivInt registered_ = 0;
};

class KivEvalAndI : public KivEvalLogicalList<true> {
  KIV_RTTI_DECLARE(KivEvalAndI)
public:
  using KivEvalLogicalList::KivEvalLogicalList;
};

class KivEvalOrI : public KivEvalLogicalList<false> {
  KIV_RTTI_DECLARE(KivEvalOrI)
public:
  using KivEvalLogicalList::KivEvalLogicalList;
};

class KivEvalNotI : public KivEvalConstraintI {
  KIV_RTTI_DECLARE(KivEvalNotI)
public:
  KivEvalNotI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalConstraintI* operand);
  void attach() override;
  void computeRange() override;
  void post() override;

private:
  KivEvalConstraintI* operand_;
  KivInt registered_ = 0;
};

#undef KIV_EVAL_CONSTRAINT
