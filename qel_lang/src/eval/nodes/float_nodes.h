// Float expression nodes: decision variables, arithmetic, roundings, logarithm and exponential,
// powers, minimum and maximum, conditionals and elements of expression arrays. Each keeps the
// range [lb, ub] of its value (within -inf..+inf), computes it lazily from its operands' ranges and
// pushes a narrowing into its operands. Operands are numeric nodes, integer or float. The
// operators shared with integer nodes are the templates of range_nodes.h.
#pragma once

#include "range_nodes.h"

class KivEvalFloatVarI : public KivEvalVarNode<KivNum> {
  KIV_RTTI_DECLARE(KivEvalFloatVarI)
public:
  using KivEvalVarNode::KivEvalVarNode;
};

class KivEvalFloatUnaryExprI : public KivEvalUnaryNode<KivNum> {
  KIV_RTTI_DECLARE(KivEvalFloatUnaryExprI)
public:
  using KivEvalUnaryNode::KivEvalUnaryNode;
};

class KivEvalFloatBinaryExprI : public KivEvalBinaryNode<KivNum> {
  KIV_RTTI_DECLARE(KivEvalFloatBinaryExprI)
public:
  using KivEvalBinaryNode::KivEvalBinaryNode;
};

class KivEvalFloatNaryExprI : public KivEvalNaryNode<KivNum> {
  KIV_RTTI_DECLARE(KivEvalFloatNaryExprI)
public:
  using KivEvalNaryNode::KivEvalNaryNode;
};

#define KIV_EVAL_FLOAT_SHARED(Class, Template, Base) \
  class Class : public Template<Base> {              \
    KIV_RTTI_DECLARE(Class)                          \
  public:                                            \
    using Template::Template;                        \
  };

KIV_EVAL_FLOAT_SHARED(KivEvalFloatSumI, KivEvalSumOp, KivEvalFloatBinaryExprI)
KIV_EVAL_FLOAT_SHARED(KivEvalFloatMinI, KivEvalMinOp, KivEvalFloatBinaryExprI)
KIV_EVAL_FLOAT_SHARED(KivEvalFloatMaxI, KivEvalMaxOp, KivEvalFloatBinaryExprI)
KIV_EVAL_FLOAT_SHARED(KivEvalFloatAbsI, KivEvalAbsOp, KivEvalFloatUnaryExprI)
KIV_EVAL_FLOAT_SHARED(KivEvalFloatSumArrayI, KivEvalSumArrayOp, KivEvalFloatNaryExprI)
KIV_EVAL_FLOAT_SHARED(KivEvalFloatMinArrayI, KivEvalMinArrayOp, KivEvalFloatNaryExprI)
KIV_EVAL_FLOAT_SHARED(KivEvalFloatMaxArrayI, KivEvalMaxArrayOp, KivEvalFloatNaryExprI)

#undef KIV_EVAL_FLOAT_SHARED

#define KIV_EVAL_FLOAT_OPERATOR(Class, Base)              \
  class Class : public Base {                             \
    KIV_RTTI_DECLARE(Class)                               \
  public:                                                 \
    using Base::Base;                                     \
    void computeRange() override;                         \
    void setRangeInternal(KivNum lo, KivNum hi) override; \
  };

// Products and quotients (left is the dividend), powers (left is the base).
KIV_EVAL_FLOAT_OPERATOR(KivEvalFloatTimesI, KivEvalFloatBinaryExprI)
KIV_EVAL_FLOAT_OPERATOR(KivEvalFloatDivI, KivEvalFloatBinaryExprI)
KIV_EVAL_FLOAT_OPERATOR(KivEvalFloatPowerI, KivEvalFloatBinaryExprI)
KIV_EVAL_FLOAT_OPERATOR(KivEvalFloatSquareI, KivEvalFloatUnaryExprI)
KIV_EVAL_FLOAT_OPERATOR(KivEvalFloatLogI, KivEvalFloatUnaryExprI)
KIV_EVAL_FLOAT_OPERATOR(KivEvalFloatExponentI, KivEvalFloatUnaryExprI)

#undef KIV_EVAL_FLOAT_OPERATOR

// The rounding functions and the distances to integers: the range follows from the operand's two
// bounds; a narrowing only checks the value of a bound operand.
enum class KivEvalFloatFunction { Ceil, Floor, Round, Trunc, Fract, DistToInt };

template <KivEvalFloatFunction F>
class KivEvalFloatFunctionOp : public KivEvalFloatUnaryExprI {
public:
  using KivEvalFloatUnaryExprI::KivEvalFloatUnaryExprI;
  void computeRange() override;
  void setRangeInternal(KivNum lo, KivNum hi) override;
};

#define KIV_EVAL_FLOAT_FUNCTION(Class, F)                                \
  class Class : public KivEvalFloatFunctionOp<KivEvalFloatFunction::F> { \
    KIV_RTTI_DECLARE(Class)                                              \
  public:                                                                \
    using KivEvalFloatFunctionOp::KivEvalFloatFunctionOp;                \
  };

KIV_EVAL_FLOAT_FUNCTION(KivEvalFloatCeilI, Ceil)
KIV_EVAL_FLOAT_FUNCTION(KivEvalFloatFloorI, Floor)
KIV_EVAL_FLOAT_FUNCTION(KivEvalFloatRoundI, Round)
KIV_EVAL_FLOAT_FUNCTION(KivEvalFloatTruncI, Trunc)
KIV_EVAL_FLOAT_FUNCTION(KivEvalFloatFractI, Fract)
KIV_EVAL_FLOAT_FUNCTION(KivEvalDistToIntI, DistToInt)

#undef KIV_EVAL_FLOAT_FUNCTION

// cond ? a : b over a constraint node and two numeric nodes.
class KivEvalConditionalNumExprI : public KivEvalConditionalNode<KivNum> {
  KIV_RTTI_DECLARE(KivEvalConditionalNumExprI)
public:
  using KivEvalConditionalNode::KivEvalConditionalNode;
};

// exprs[index] over the numeric expressions of the source's array: the range of the selected
// element's node (extracted on first use) once the index is bound, else the full range. An index
// outside the array is KivInvalidExpression of kind 5.
class KivEvalNumExprArrayElementI : public KivEvalFloatExprI {
  KIV_RTTI_DECLARE(KivEvalNumExprArrayElementI)
public:
  KivEvalNumExprArrayElementI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* index);
  void computeRange() override;
  void setRangeInternal(KivNum lo, KivNum hi) override;

private:
  // The node of the element the bound index selects.
  KivEvalNumExprI* selected();
  KivEvalIntExprI* index_;
};
