// Nodes over the constant value array of their source extractable: the element of an integer or
// float array at an index node, and the membership of an operand's value in the array (and its
// negation). The array stays in the modelling object; the nodes read it there.
#pragma once

#include "constraint_nodes.h"
#include "range_nodes.h"

class KivIntArrayElementI;
class KivNumArrayElementI;
class KivIntArrayMemberI;
class KivNumArrayMemberI;

// values[index]: [v, v] once the index is bound, else the hull of all values (an empty array gives
// the inverted full range); a narrowing of a bound element fails unless it holds the value and is
// stored otherwise; the index itself is never narrowed. An index outside the array is
// KivInvalidExpression of kind 5 (invalid index).
template <class Value, class Source>
class KivEvalValueArrayElement : public KivEvalRangeNode<Value> {
public:
  KivEvalValueArrayElement(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* index);
  void computeRange() override;
  void setRangeInternal(Value lo, Value hi) override;
  void normalize(KivEvalNormalizer* normalizer) override;
  void accept(KivEvalExprVisitor* visitor) override;
  KivEvalIntExprI* getIndex() const { return index_; }

private:
  // The value at the bound index, checked against the array's size first.
  Value selected();
  KivEvalIntExprI* index_;
};

class KivEvalIntArrayElementI : public KivEvalValueArrayElement<KivInt, KivIntArrayElementI> {
  KIV_RTTI_DECLARE(KivEvalIntArrayElementI)
public:
  using KivEvalValueArrayElement::KivEvalValueArrayElement;
};

class KivEvalNumArrayElementI : public KivEvalValueArrayElement<KivNum, KivNumArrayElementI> {
  KIV_RTTI_DECLARE(KivEvalNumArrayElementI)
public:
  using KivEvalValueArrayElement::KivEvalValueArrayElement;
};

// x in values (In) and x not in values, over an integer or a numeric operand; each is the other's
// opposite, over the same operand and source.
template <class Parent, class Source, bool In>
class KivEvalArrayMemberCt : public Parent {
public:
  using Value = typename Parent::ValueType;
  using Parent::Parent;
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;

private:
  // Whether a value of the array lies in [lo, hi]; the smallest and largest such values.
  bool valuesWithin(Value lo, Value hi, Value& smallest, Value& largest) const;
};

#define KIV_EVAL_ARRAY_MEMBER(Class, Parent, Source, In)          \
  class Class : public KivEvalArrayMemberCt<Parent, Source, In> { \
    KIV_RTTI_DECLARE(Class)                                       \
  public:                                                         \
    using KivEvalArrayMemberCt::KivEvalArrayMemberCt;             \
  };

KIV_EVAL_ARRAY_MEMBER(KivEvalIntArrayMemberI, KivEvalIntUnaryCtI, KivIntArrayMemberI, true)
KIV_EVAL_ARRAY_MEMBER(KivEvalIntArrayNotMemberI, KivEvalIntUnaryCtI, KivIntArrayMemberI, false)
KIV_EVAL_ARRAY_MEMBER(KivEvalNumArrayMemberI, KivEvalNumUnaryCtI, KivNumArrayMemberI, true)
KIV_EVAL_ARRAY_MEMBER(KivEvalNumArrayNotMemberI, KivEvalNumUnaryCtI, KivNumArrayMemberI, false)

#undef KIV_EVAL_ARRAY_MEMBER
