// The collection operators over tuple sets: card and ord (integer expressions), first, last, item,
// item by key and next/previous (tuple expressions), union, inter, exclude and symExclude (tuple-set
// expressions), with their builders. The tuple results of item and navigation take the set's schema.
#pragma once

#include <iosfwd>

#include "kiv/collection_item_expr.h"
#include "kiv/constraint.h"
#include "kiv/set_expr_nodes.h"

// Writes name "(" a [", " b] ") ".
void KivDisplayTupleOperator(std::ostream& os, const char* name, const KivExtractableI* a,
                             const KivExtractableI* b = nullptr);

class KivTupleCollectionCardI : public KivUnaryNodeI<KivTupleCollectionCardI, KivIntExprI, KivTupleSetExprI> {
  KIV_SET_EXPR_DECLARE(KivTupleCollectionCardI)
public:
  KivTupleCollectionCardI(KivEnvI* env, KivTupleSetExprI* set) : KivUnaryNodeI(env, set) {}
  ~KivTupleCollectionCardI() override;
  // "card( " set ") ".
  void display(std::ostream& os) const override;
  KivNum eval(KivAlgorithmI* algorithm) override;
};

// `set`, then `tuple`; visited tuple first.
class KivTupleSetOrdI : public KivBinaryNodeI<KivTupleSetOrdI, KivIntExprI, KivTupleSetExprI, KivTupleExprI> {
  KIV_SET_EXPR_DECLARE(KivTupleSetOrdI)
public:
  KivTupleSetOrdI(KivEnvI* env, KivTupleSetExprI* set, KivTupleExprI* tuple) : KivBinaryNodeI(env, set, tuple) {}
  ~KivTupleSetOrdI() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "ord( " set ", " tuple ") " with the API-display flag set, else set " ordtupleSet " tuple.
  void display(std::ostream& os) const override;
  KivNum eval(KivAlgorithmI* algorithm) override;
};

// A tuple (or tuple-set) expression over tuple-set operands, its schema passed on to copies.
template <class Derived, class Root, class... Operands>
class KivTupleOperatorNode;

template <class Derived, class Root>
class KivTupleOperatorNode<Derived, Root, KivTupleSetExprI> : public KivUnaryNodeI<Derived, Root, KivTupleSetExprI> {
  using Base = KivUnaryNodeI<Derived, Root, KivTupleSetExprI>;

public:
  KivTupleOperatorNode(KivEnvI* env, KivTupleSetExprI* set) : Base(env, set) {}
  KivExtractableI* makeClone(KivEnvI* env) const override {
    return KivPassSchema<Root>(this, static_cast<Root*>(Base::makeClone(env)));
  }
};

template <class Derived, class Root>
class KivTupleOperatorNode<Derived, Root, KivTupleSetExprI, KivTupleSetExprI>
    : public KivBinaryNodeI<Derived, Root, KivTupleSetExprI, KivTupleSetExprI> {
  using Base = KivBinaryNodeI<Derived, Root, KivTupleSetExprI, KivTupleSetExprI>;

public:
  KivTupleOperatorNode(KivEnvI* env, KivTupleSetExprI* left, KivTupleSetExprI* right) : Base(env, left, right) {}
  KivExtractableI* makeClone(KivEnvI* env) const override {
    return KivPassSchema<Root>(this, static_cast<Root*>(Base::makeClone(env)));
  }
};

#define KIV_TUPLE_OPERATOR_CLASS(Class, Root, ...)                      \
  class Class : public KivTupleOperatorNode<Class, Root, __VA_ARGS__> { \
    KIV_SET_EXPR_DECLARE(Class)                                         \
  public:                                                               \
    using KivTupleOperatorNode::KivTupleOperatorNode;                   \
    ~Class() override;                                                  \
    void display(std::ostream& os) const override;                      \
    KivNum eval(KivAlgorithmI* algorithm);                              \
  };

KIV_TUPLE_OPERATOR_CLASS(KivTupleCollectionFirstI, KivTupleExprI, KivTupleSetExprI)
KIV_TUPLE_OPERATOR_CLASS(KivTupleCollectionLastI, KivTupleExprI, KivTupleSetExprI)
KIV_TUPLE_OPERATOR_CLASS(KivTupleCollectionUnionI, KivTupleSetExprI, KivTupleSetExprI, KivTupleSetExprI)
KIV_TUPLE_OPERATOR_CLASS(KivTupleCollectionInterI, KivTupleSetExprI, KivTupleSetExprI, KivTupleSetExprI)
KIV_TUPLE_OPERATOR_CLASS(KivTupleCollectionExcludeI, KivTupleSetExprI, KivTupleSetExprI, KivTupleSetExprI)
KIV_TUPLE_OPERATOR_CLASS(KivTupleCollectionSymExcludeI, KivTupleSetExprI, KivTupleSetExprI, KivTupleSetExprI)

// item(set [, index]), item(set, key) and next/previous over a tuple set (the set visited first).
KIV_ITEM_CLASS(KivTupleSetExprItemI,
               (KivCollectionItemBase<KivTupleSetExprItemI, KivTupleExprI, KivTupleSetExprI, KivIntExprI>),
               KivNum eval(KivAlgorithmI* algorithm);)
KIV_ITEM_CLASS(KivTupleSetExprItemByKeyI,
               (KivCollectionItemBase<KivTupleSetExprItemByKeyI, KivTupleExprI, KivTupleSetExprI, KivTupleExprI>),
               KivNum eval(KivAlgorithmI* algorithm);)
KIV_ITEM_CLASS(
    KivTupleSetExprOperatorI,
    (KivCollectionNavigationBase<KivTupleSetExprOperatorI, KivTupleExprI, KivTupleSetExprI, KivTupleExprI, false>),
    KivNum eval(KivAlgorithmI* algorithm);)

// ---- builders ------------------------------------------------------------------------------------
// KivWrongUsage "KivCard: using empty handle".
KivIntExprArg KivCard(const KivTupleSetExprArg& set);
KivTupleExprArg KivFirst(const KivTupleSetExprArg& set);
KivTupleExprArg KivLast(const KivTupleSetExprArg& set);
KivTupleSetExprArg KivUnion(const KivTupleSetExprArg& l, const KivTupleSetExprArg& r);
KivTupleSetExprArg KivInter(const KivTupleSetExprArg& l, const KivTupleSetExprArg& r);
KivTupleSetExprArg KivExclude(const KivTupleSetExprArg& l, const KivTupleSetExprArg& r);
KivTupleSetExprArg KivSymExclude(const KivTupleSetExprArg& l, const KivTupleSetExprArg& r);
// KivWrongUsage "KivOrd: mixing envs".
KivIntExprArg KivOrd(const KivTupleSetExprArg& set, const KivTupleExprArg& tuple);
// KivEmptyHandleException "KivItem: Using empty set" / "KivItem: Using empty key".
KivTupleExprArg KivItem(const KivTupleSetExprArg& set, const KivTupleExprArg& key);
KivTupleExprArg KivNext(const KivTupleSetExprArg& set, const KivTupleExprArg& tuple);
KivTupleExprArg KivNext(const KivTupleSetExprArg& set, const KivTupleExprArg& tuple, const KivIntExprArg& n);
KivTupleExprArg KivNextC(const KivTupleSetExprArg& set, const KivTupleExprArg& tuple);
KivTupleExprArg KivNextC(const KivTupleSetExprArg& set, const KivTupleExprArg& tuple, const KivIntExprArg& n);
KivTupleExprArg KivPrevious(const KivTupleSetExprArg& set, const KivTupleExprArg& tuple);
KivTupleExprArg KivPrevious(const KivTupleSetExprArg& set, const KivTupleExprArg& tuple, const KivIntExprArg& n);
KivTupleExprArg KivPreviousC(const KivTupleSetExprArg& set, const KivTupleExprArg& tuple);
KivTupleExprArg KivPreviousC(const KivTupleSetExprArg& set, const KivTupleExprArg& tuple, const KivIntExprArg& n);
// ord(S, a) < ord(S, b), over a constant copy of the value of S when the default evaluator can
// compute it, else over S itself.
KivConstraint KivOrdered(const KivTupleSetExprArg& set, const KivTupleExprArg& a, const KivTupleExprArg& b);
