// Constraint nodes over integer operands and the logical constraints: each computes its truth
// range ([0, 1] undecided, [1, 1] true, [0, 0] false) from its operands, narrows its operands
// when it must hold (post), and builds its negation once (makeOpposite). Constraints register
// with their operands when they are attached, not when they are built.
#pragma once

#include "kivqel/private/bounded_arithmetic.h"
#include "range_nodes.h"

// The shared part of constraints over fixed operands: registers with them at its first attachment.
// It has no run-time type of its own (the constraint classes derive from it in C++ only).
class KivEvalOperandsCt : public KivEvalConstraintI {
public:
  KivEvalOperandsCt(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivInt count, KivEvalExprI** operands);
  void attach() override;
  // The node becomes a dependent of every operand.
  void attachFor(KivEvalExprI* node) override;
  // visit, then visitChild with every operand.
  void accept(KivEvalExprVisitor* visitor) override;
  KivInt getCount() const { return count_; }
  KivEvalExprI* getOperandNode(KivInt i) const { return operands_[i]; }

protected:
  KivInt count_;
  KivEvalExprI** operands_;
  KivInt registered_ = 0;
};

// Constraints over two operands of one value type (integer nodes, or numeric nodes).
template <class Value>
class KivEvalBinaryCt : public KivEvalOperandsCt {
public:
  using Operand = typename KivEvalRangeTraits<Value>::Operand;
  KivEvalBinaryCt(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, Operand* left, Operand* right)
      : KivEvalOperandsCt(evaluator, source, 2, pair_), pair_{left, right} {}
  Operand* getLeft() const { return static_cast<Operand*>(pair_[0]); }
  Operand* getRight() const { return static_cast<Operand*>(pair_[1]); }

protected:
  KivEvalExprI* pair_[2];
};

// Constraints over one operand.
template <class Value>
class KivEvalUnaryCt : public KivEvalOperandsCt {
public:
  using Operand = typename KivEvalRangeTraits<Value>::Operand;
  using ValueType = Value;
  KivEvalUnaryCt(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, Operand* operand)
      : KivEvalOperandsCt(evaluator, source, 1, &operand_), operand_(operand) {}
  Operand* getOperand() const { return static_cast<Operand*>(operand_); }

protected:
  KivEvalExprI* operand_;
};

class KivEvalIntBinaryCtI : public KivEvalBinaryCt<KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntBinaryCtI)
public:
  using KivEvalBinaryCt::KivEvalBinaryCt;
};

class KivEvalNumBinaryCtI : public KivEvalBinaryCt<KivNum> {
  KIV_RTTI_DECLARE(KivEvalNumBinaryCtI)
public:
  using KivEvalBinaryCt::KivEvalBinaryCt;
};

class KivEvalIntUnaryCtI : public KivEvalUnaryCt<KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntUnaryCtI)
public:
  using KivEvalUnaryCt::KivEvalUnaryCt;
};

class KivEvalNumUnaryCtI : public KivEvalUnaryCt<KivNum> {
  KIV_RTTI_DECLARE(KivEvalNumUnaryCtI)
public:
  using KivEvalUnaryCt::KivEvalUnaryCt;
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

KIV_EVAL_CONSTRAINT(KivEvalIntNeqI, KivEvalIntBinaryCtI)

// x == y; as a filter of a tuple generator it may become a slice of the generator's tuples.
class KivEvalIntEqI : public KivEvalIntBinaryCtI {
  KIV_RTTI_DECLARE(KivEvalIntEqI)
public:
  using KivEvalIntBinaryCtI::KivEvalIntBinaryCtI;
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;
  // Hands both sides to the normaliser's equality slicing.
  void normalize(KivEvalNormalizer* normalizer) override;
};

// x + offset <= y.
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

// x >= c (Ge) and x <= c (Le).
template <bool Ge>
class KivEvalIntCstCt : public KivEvalIntUnaryCtI {
public:
  KivEvalIntCstCt(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* operand, KivInt constant)
      : KivEvalIntUnaryCtI(evaluator, source, operand), constant_(constant) {}
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;
  // Hands the operand and the constant to the normaliser as a lower (x >= c) or upper (x <= c)
  // bound of a slice.
  void normalize(KivEvalNormalizer* normalizer) override;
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

// Comparisons of two numeric operands.
using KivEvalCompare = KivCompare;

template <KivEvalCompare Op>
class KivEvalNumCompareCt : public KivEvalNumBinaryCtI {
public:
  using KivEvalNumBinaryCtI::KivEvalNumBinaryCtI;
  void computeRange() override;
  void post() override;
  // == and != are each other's; >, >=, <, <= become <=, <, >=, > on the same operands.
  KivEvalConstraintI* makeOpposite() override;
  // == hands both sides to the normaliser's equality slicing; >= and <= against a constant node
  // hand the other side and the constant over as a bound; the others normalise their operands.
  void normalize(KivEvalNormalizer* normalizer) override;
};

#define KIV_EVAL_NUM_COMPARE(Class, Op)                          \
  class Class : public KivEvalNumCompareCt<KivEvalCompare::Op> { \
    KIV_RTTI_DECLARE(Class)                                      \
  public:                                                        \
    using KivEvalNumCompareCt::KivEvalNumCompareCt;              \
  };

KIV_EVAL_NUM_COMPARE(KivEvalNumEqI, Eq)
KIV_EVAL_NUM_COMPARE(KivEvalNumNeqI, Neq)
KIV_EVAL_NUM_COMPARE(KivEvalNumLTI, LT)
KIV_EVAL_NUM_COMPARE(KivEvalNumLeI, Le)
KIV_EVAL_NUM_COMPARE(KivEvalNumGTI, GT)
KIV_EVAL_NUM_COMPARE(KivEvalNumGeI, Ge)

#undef KIV_EVAL_NUM_COMPARE

// lo <= x <= hi with constant bounds; its negation exists only for lo == hi: x != c.
template <class Parent>
class KivEvalBoundsCt : public Parent {
public:
  using Value = typename Parent::ValueType;
  KivEvalBoundsCt(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, typename Parent::Operand* operand,
                  Value lo, Value hi)
      : Parent(evaluator, source, operand), lo_(lo), hi_(hi) {}
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;
  Value getLow() const { return lo_; }
  Value getHigh() const { return hi_; }

private:
  // Integer bounds beyond +-(2^53-1) over data whose value is not known yet: nothing is decided.
  bool waits();
  Value lo_;
  Value hi_;
};

class KivEvalIntRangeI : public KivEvalBoundsCt<KivEvalIntUnaryCtI> {
  KIV_RTTI_DECLARE(KivEvalIntRangeI)
public:
  using KivEvalBoundsCt::KivEvalBoundsCt;
};

class KivEvalFloatRangeI : public KivEvalBoundsCt<KivEvalNumUnaryCtI> {
  KIV_RTTI_DECLARE(KivEvalFloatRangeI)
public:
  using KivEvalBoundsCt::KivEvalBoundsCt;
};

// lb <= x <= ub with expression bounds (integer nodes, or numeric nodes): false when x lies
// wholly outside [lb.min, ub.max], true when it lies within [lb.max, ub.min]; no negation.
template <class Value>
class KivEvalRangeWithExprBoundsCt : public KivEvalOperandsCt {
public:
  using Operand = typename KivEvalRangeTraits<Value>::Operand;
  KivEvalRangeWithExprBoundsCt(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, Operand* lower, Operand* expr,
                               Operand* upper)
      : KivEvalOperandsCt(evaluator, source, 3, nodes_), nodes_{lower, expr, upper} {}
  void computeRange() override;
  void post() override;

private:
  Operand* at(int i) const { return static_cast<Operand*>(nodes_[i]); }
  // An integer bound beyond +-(2^53-1) over data whose value is not known yet: nothing is decided.
  bool waits();
  KivEvalExprI* nodes_[3];
};

class KivEvalIntRangeWithExprBoundsI : public KivEvalRangeWithExprBoundsCt<KivInt> {
  KIV_RTTI_DECLARE(KivEvalIntRangeWithExprBoundsI)
public:
  using KivEvalRangeWithExprBoundsCt::KivEvalRangeWithExprBoundsCt;
};

class KivEvalNumRangeWithExprBoundsI : public KivEvalRangeWithExprBoundsCt<KivNum> {
  KIV_RTTI_DECLARE(KivEvalNumRangeWithExprBoundsI)
public:
  using KivEvalRangeWithExprBoundsCt::KivEvalRangeWithExprBoundsCt;
};

// cond ? c1 : c2: the chosen constraint's truth once the condition is bound, else undecided.
class KivEvalConditionalConstraintI : public KivEvalOperandsCt {
  KIV_RTTI_DECLARE(KivEvalConditionalConstraintI)
public:
  KivEvalConditionalConstraintI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* condition,
                                KivEvalConstraintI* thenNode, KivEvalConstraintI* elseNode);
  void computeRange() override;
  void post() override;
  // Forwarded to the then- and else-constraints only.
  void attachFor(KivEvalExprI* node) override;
  // The members the condition selects report themselves.
  void reportViolatedParts() override;

private:
  KivEvalConstraintI* chosen() const;
  KivEvalExprI* nodes_[3];
};

// Equality and difference of two symbol nodes (symbols of one text are equal) or of two tuple
// nodes (tuple equality); each is the other's negation.
template <bool Tuple>
class KivEvalValuePairCt : public KivEvalOperandsCt {
public:
  KivEvalValuePairCt(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalAnyExprI* left,
                     KivEvalAnyExprI* right)
      : KivEvalOperandsCt(evaluator, source, 2, pair_), pair_{left, right} {}
  KivEvalAnyExprI* getLeft() const { return static_cast<KivEvalAnyExprI*>(pair_[0]); }
  KivEvalAnyExprI* getRight() const { return static_cast<KivEvalAnyExprI*>(pair_[1]); }

protected:
  KivEvalExprI* pair_[2];
};

class KivEvalAnyBinaryCtI : public KivEvalValuePairCt<false> {
  KIV_RTTI_DECLARE(KivEvalAnyBinaryCtI)
public:
  using KivEvalValuePairCt::KivEvalValuePairCt;
};

class KivEvalTupleBinaryCtI : public KivEvalValuePairCt<true> {
  KIV_RTTI_DECLARE(KivEvalTupleBinaryCtI)
public:
  using KivEvalValuePairCt::KivEvalValuePairCt;
};

template <class Parent, bool Equal>
class KivEvalValueCompareCt : public Parent {
public:
  using Parent::Parent;
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;
  // Symbol and tuple equality hand both sides to the normaliser's equality slicing.
  void normalize(KivEvalNormalizer* normalizer) override;
};

#define KIV_EVAL_VALUE_COMPARE(Class, Parent, Equal)          \
  class Class : public KivEvalValueCompareCt<Parent, Equal> { \
    KIV_RTTI_DECLARE(Class)                                   \
  public:                                                     \
    using KivEvalValueCompareCt::KivEvalValueCompareCt;       \
  };

KIV_EVAL_VALUE_COMPARE(KivEvalAnyEqI, KivEvalAnyBinaryCtI, true)
KIV_EVAL_VALUE_COMPARE(KivEvalAnyNeqI, KivEvalAnyBinaryCtI, false)
KIV_EVAL_VALUE_COMPARE(KivEvalTupleEqI, KivEvalTupleBinaryCtI, true)
KIV_EVAL_VALUE_COMPARE(KivEvalTupleNeqI, KivEvalTupleBinaryCtI, false)

#undef KIV_EVAL_VALUE_COMPARE

// The order of two symbol nodes by their texts (byte by byte as unsigned characters): decided once
// both are bound; a surely false order fails. Each order's negation is the opposite order.
enum class KivEvalSymbolOrder { LT, Le, GT, Ge };

template <KivEvalSymbolOrder Order>
class KivEvalSymbolOrderCt : public KivEvalAnyBinaryCtI {
public:
  using KivEvalAnyBinaryCtI::KivEvalAnyBinaryCtI;
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;
};

#define KIV_EVAL_SYMBOL_ORDER(Class, Order)                              \
  class Class : public KivEvalSymbolOrderCt<KivEvalSymbolOrder::Order> { \
    KIV_RTTI_DECLARE(Class)                                              \
  public:                                                                \
    using KivEvalSymbolOrderCt::KivEvalSymbolOrderCt;                    \
  };

KIV_EVAL_SYMBOL_ORDER(KivEvalSymbolLTI, LT)
KIV_EVAL_SYMBOL_ORDER(KivEvalSymbolLeI, Le)
KIV_EVAL_SYMBOL_ORDER(KivEvalSymbolGTI, GT)
KIV_EVAL_SYMBOL_ORDER(KivEvalSymbolGeI, Ge)

#undef KIV_EVAL_SYMBOL_ORDER

// A conjunction (kind 5) or a disjunction (any other kind) of a body constraint over every
// combination of a comprehension, computed through the node's own homomorphism.
class KivEvalAggregateConstraintI : public KivEvalConstraintI {
  KIV_RTTI_DECLARE(KivEvalAggregateConstraintI)
public:
  KivEvalAggregateConstraintI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivExtractableI* comprehension,
                              KivEvalComprehensionI* comprehensionNode, KivExtractableI* body,
                              KivEvalConstraintI* bodyNode, std::int32_t kind);
  ~KivEvalAggregateConstraintI() override;
  // KivInvalidExpression of kind 4 when a combination's failure was absorbed.
  void computeRange() override;
  // The conjunction posts its body for every combination; the disjunction posts the body of its
  // only possible combination, and fails without one.
  void post() override;
  // The comprehension is normalised with the body in its scope, like the other aggregates.
  void normalize(KivEvalNormalizer* normalizer) override;
  // Forwarded to the body.
  void attachFor(KivEvalExprI* node) override;
  KivEvalHomomorphismI* getHomomorphism() { return &hom_; }
  bool isConjunction() const { return kind_ == 5; }

  // The homomorphism embedded in a conjunction or disjunction over generators.
  class Hom : public KivEvalHomomorphismI {
    KIV_RTTI_DECLARE(Hom)
  public:
    using KivEvalHomomorphismI::KivEvalHomomorphismI;
  };

private:
  Hom hom_;
  KivExtractableI* comprehension_;
  KivEvalConstraintI* body_;
  std::int32_t kind_;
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
  // Forwarded to the operands.
  void attachFor(KivEvalExprI* node) override;
  // visit, then visitChild with every operand (the filter's depth is its deepest operand's).
  void accept(KivEvalExprVisitor* visitor) override;
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;
  // A conjunction reports each constraint of its source conjunction.
  void reportViolatedParts() override;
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
  void attachFor(KivEvalExprI* node) override;
  // visit, then visitChild with the operand.
  void accept(KivEvalExprVisitor* visitor) override;
  void computeRange() override;
  void post() override;

private:
  KivEvalConstraintI* operand_;
  KivInt registered_ = 0;
};

#undef KIV_EVAL_CONSTRAINT
