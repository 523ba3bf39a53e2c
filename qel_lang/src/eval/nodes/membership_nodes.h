// Membership constraints: an element in a set node, or not in it, for integer, float, symbol and
// tuple elements. Their truth range is decided once the element is bound and the set known (or,
// for integer and float elements, once no member lies in the element's range); required to hold,
// a member constraint narrows an integer or float element to the members' span in its range and
// fails the evaluation when the element cannot be a member. Member and not-member are each other's
// opposite. Like the other constraints they register with their operands when they are attached.
#pragma once

#include "collection_reader_nodes.h"

template <class Kind, bool Not>
class KivEvalCollectionMember : public KivEvalConstraintI {
public:
  KivEvalCollectionMember(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, typename Kind::Operand* element,
                          typename Kind::Set* set);
  void attach() override;
  // The node becomes a dependent of both operands.
  void attachFor(KivEvalExprI* node) override;
  // Hands over the element, then the set: a filter is placed under the innermost generator whose
  // index either of them reads.
  void accept(KivEvalExprVisitor* visitor) override;
  void computeRange() override;
  void post() override;
  KivEvalConstraintI* makeOpposite() override;
  typename Kind::Operand* getElement() const { return element_; }
  typename Kind::Set* getSet() const { return set_; }

private:
  // 1 member, 0 not a member, -1 undecided.
  int decide();

  typename Kind::Operand* element_;
  typename Kind::Set* set_;
  KivInt registered_ = 0;
};

#define KIV_EVAL_MEMBER(Class, Kind, Not)                   \
  class Class : public KivEvalCollectionMember<Kind, Not> { \
    KIV_RTTI_DECLARE(Class)                                 \
    using Base = KivEvalCollectionMember<Kind, Not>;        \
                                                            \
  public:                                                   \
    using Base::Base;                                       \
  };

KIV_EVAL_MEMBER(KivEvalIntCollectionExprMemberI, KivEvalIntKind, false)
KIV_EVAL_MEMBER(KivEvalIntCollectionExprNotMemberI, KivEvalIntKind, true)
KIV_EVAL_MEMBER(KivEvalFloatCollectionExprMemberI, KivEvalNumKind, false)
KIV_EVAL_MEMBER(KivEvalFloatCollectionExprNotMemberI, KivEvalNumKind, true)
KIV_EVAL_MEMBER(KivEvalSymbolCollectionExprMemberI, KivEvalSymbolKind, false)
KIV_EVAL_MEMBER(KivEvalSymbolCollectionExprNotMemberI, KivEvalSymbolKind, true)
KIV_EVAL_MEMBER(KivEvalTupleSetExprMemberI, KivEvalTupleKind, false)
KIV_EVAL_MEMBER(KivEvalTupleSetExprNotMemberI, KivEvalTupleKind, true)

#undef KIV_EVAL_MEMBER

// The first set node's collection is contained in the second's (a proper subset when equality is
// not allowed), over integer, float, symbol and tuple sets: undecided until both are known; a
// sorted first set is judged by its first and last elements; tuple sets of two schemas are never
// contained in each other. Required to hold, every outcome found false fails the evaluation.
template <class Kind>
class KivEvalCollectionSubset : public KivEvalConstraintI {
public:
  KivEvalCollectionSubset(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, typename Kind::Set* first,
                          typename Kind::Set* second, bool allowsEqual);
  void attach() override;
  // The node becomes a dependent of both operands.
  void attachFor(KivEvalExprI* node) override;
  void computeRange() override;
  void post() override;
  bool allowsEqual() const { return allowsEqual_ != 0; }

private:
  // 1 contained, 0 not, -1 undecided.
  int decide(bool compareSchemas);

  typename Kind::Set* first_;
  typename Kind::Set* second_;
  KivInt allowsEqual_;
  KivInt registered_ = 0;
};

#define KIV_EVAL_SUBSET(Class, Kind)                        \
  class Class : public KivEvalCollectionSubset<Kind> {      \
    KIV_RTTI_DECLARE(Class)                                 \
                                                            \
  public:                                                   \
    using KivEvalCollectionSubset::KivEvalCollectionSubset; \
  };

KIV_EVAL_SUBSET(KivEvalIntCollectionExprSubsetI, KivEvalIntKind)
KIV_EVAL_SUBSET(KivEvalFloatCollectionExprSubsetI, KivEvalNumKind)
KIV_EVAL_SUBSET(KivEvalSymbolCollectionExprSubsetI, KivEvalSymbolKind)
KIV_EVAL_SUBSET(KivEvalTupleSetExprSubsetI, KivEvalTupleKind)

#undef KIV_EVAL_SUBSET
