// Item and next/previous over integer, float and symbol collections: the element of a collection at
// an index, and the element that follows or precedes a value (by one place or by a step, the
// circular forms wrapping around). The model evaluator computes their values; eval refuses. The
// tuple-set twins share the templates.
#pragma once

#include <iosfwd>
#include <string>
#include <type_traits>
#include <utility>

#include "kiv/collection_expr.h"
#include "kiv/set_expr_nodes.h"

// "item(" C [", " I] ") ".
void KivDisplayItemExpr(std::ostream& os, const KivExtractableI* collection, const KivExtractableI* index);
// "next" or "previous", "C" when circular, "(" C ", " V [", " N] ") ".
void KivDisplayNavigationExpr(std::ostream& os, bool isNext, bool circular, const KivExtractableI* collection,
                              const KivExtractableI* value, const KivExtractableI* step);
// KivWrongUsage "<className>::eval".
[[noreturn]] void KivRefuseItemEval(const char* className);

// Tuple expressions over a tuple set take the set's schema.
template <class Root, class Collection>
void KivTakeSetSchema(Root* self, Collection* collection) {
  if constexpr (std::is_base_of_v<KivSchemaExprI, Root> && std::is_base_of_v<KivSchemaExprI, Collection>) {
    if (collection) self->setSchema(collection->getSchema());
  }
}

// The schema set later on the source, passed on to its copy.
template <class Root>
KivExtractableI* KivPassSchema(const Root* source, Root* copy) {
  if constexpr (std::is_base_of_v<KivSchemaExprI, Root>) {
    if (copy && source->getSchema()) copy->setSchema(source->getSchema());
  }
  return copy;
}

template <class Derived, class Root, class Collection, class Index>
class KivCollectionItemBase : public Root {
public:
  KivCollectionItemBase(KivEnvI* env, Collection* collection, Index* index)
      : Root(env), collection_(collection), index_(index) {
    KivTakeSetSchema(this, collection);
  }
  Collection* getCollection() const { return collection_; }
  Index* getIndex() const { return index_; }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    Collection* collection = KivCopyOperand(env, collection_.get());
    Index* index = KivCopyOperand(env, index_.get());
    return KivPassSchema<Root>(this, new (env) Derived(env, collection, index));
  }
  // The collection, then the index when present.
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    if (index_)
      KivSetExprOperands::visit(visitor, this, {collection_, index_});
    else
      KivSetExprOperands::visit(visitor, this, {collection_});
  }
  void display(std::ostream& os) const override { KivDisplayItemExpr(os, collection_, index_); }

protected:
  KivOperandRef<Collection> collection_;
  KivOperandRef<Index> index_;
};

// ValueFirst: the value is visited before the collection (integer, float and symbol forms); the
// tuple-set form visits the set first.
template <class Derived, class Root, class Collection, class Value, bool ValueFirst>
class KivCollectionNavigationBase : public Root {
public:
  KivCollectionNavigationBase(KivEnvI* env, Collection* collection, Value* value, KivIntExprI* step, KivInt isNext,
                              KivInt circular)
      : Root(env), collection_(collection), value_(value), step_(step), circular_(circular), isNext_(isNext) {
    KivTakeSetSchema(this, collection);
  }
  Collection* getCollection() const { return collection_; }
  Value* getValue() const { return value_; }
  KivIntExprI* getStep() const { return step_; }
  KivInt isCircular() const { return circular_; }
  KivInt isNext() const { return isNext_; }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    Collection* collection = KivCopyOperand(env, collection_.get());
    Value* value = KivCopyOperand(env, value_.get());
    KivIntExprI* step = KivCopyOperand(env, step_.get());
    return KivPassSchema<Root>(this, new (env) Derived(env, collection, value, step, isNext_, circular_));
  }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    KivExtractableI* first = ValueFirst ? static_cast<KivExtractableI*>(value_) : collection_;
    KivExtractableI* second = ValueFirst ? static_cast<KivExtractableI*>(collection_) : value_;
    if (step_)
      KivSetExprOperands::visit(visitor, this, {first, second, step_});
    else
      KivSetExprOperands::visit(visitor, this, {first, second});
  }
  void display(std::ostream& os) const override {
    KivDisplayNavigationExpr(os, isNext_ != 0, circular_ != 0, collection_, value_, step_);
  }

protected:
  KivOperandRef<Collection> collection_;
  KivOperandRef<Value> value_;
  KivOperandRef<KivIntExprI> step_;
  KivInt circular_;
  KivInt isNext_;
};

// Shape is a parenthesised base type.
#define KIV_ITEM_CLASS(Class, Shape, ...)                       \
  class Class : public KivParenthesisedType<void Shape>::Type { \
    KIV_SET_EXPR_DECLARE(Class)                                 \
  public:                                                       \
    using Base = KivParenthesisedType<void Shape>::Type;        \
    using Base::Base;                                           \
    ~Class() override;                                          \
    __VA_ARGS__                                                 \
  };

#define KIV_ITEM_EVAL KivNum eval(KivAlgorithmI* algorithm) override;
#define KIV_ITEM_INTEGER_VALUED bool isIntegerValued() const override;

KIV_ITEM_CLASS(KivIntCollectionExprItemI,
               (KivCollectionItemBase<KivIntCollectionExprItemI, KivIntExprI, KivIntExprI, KivIntExprI>), KIV_ITEM_EVAL)
KIV_ITEM_CLASS(KivNumCollectionExprItemI,
               (KivCollectionItemBase<KivNumCollectionExprItemI, KivNumExprI, KivNumExprI, KivIntExprI>),
               KIV_ITEM_EVAL KIV_ITEM_INTEGER_VALUED)
KIV_ITEM_CLASS(
    KivSymbolCollectionExprItemI,
    (KivCollectionItemBase<KivSymbolCollectionExprItemI, KivSymbolExprI, KivSymbolCollectionExprI, KivIntExprI>),
    KivNum eval(KivAlgorithmI* algorithm);)
KIV_ITEM_CLASS(
    KivIntCollectionExprOperatorI,
    (KivCollectionNavigationBase<KivIntCollectionExprOperatorI, KivIntExprI, KivIntExprI, KivIntExprI, true>),
    KIV_ITEM_EVAL)
KIV_ITEM_CLASS(
    KivNumCollectionExprOperatorI,
    (KivCollectionNavigationBase<KivNumCollectionExprOperatorI, KivNumExprI, KivNumExprI, KivNumExprI, true>),
    KIV_ITEM_EVAL KIV_ITEM_INTEGER_VALUED)
KIV_ITEM_CLASS(KivSymbolCollectionExprOperatorI,
               (KivCollectionNavigationBase<KivSymbolCollectionExprOperatorI, KivSymbolExprI, KivSymbolCollectionExprI,
                                            KivSymbolExprI, true>),
               KivNum eval(KivAlgorithmI* algorithm);)

// A next/previous node of the builder named `builder` over the handles (n may be null): the empty-handle
// checks in the order set, value, n, then the node in the environment of the set.
template <class Node>
Node* KivMakeNavigation(const char* builder, const KivExtractable& set, const KivExtractable& value,
                        const KivExtractable* n, KivInt isNext, KivInt circular) {
  const std::string name = builder;
  KivCheckHandle(set, (name + ": Using empty set").c_str());
  KivCheckHandle(value, (name + ": Using empty value").c_str());
  if (n) KivCheckHandle(*n, (name + ": Using empty n").c_str());
  using Collection = std::remove_pointer_t<decltype(std::declval<Node>().getCollection())>;
  using Value = std::remove_pointer_t<decltype(std::declval<Node>().getValue())>;
  auto* collection = static_cast<Collection*>(set.getImpl());
  KivEnvI* env = collection->getEnv();
  auto* step = n ? static_cast<KivIntExprI*>(n->getImpl()) : nullptr;
  return new (env) Node(env, collection, static_cast<Value*>(value.getImpl()), step, isNext, circular);
}

// next, nextc, previous and previousc. Empty handles raise KivEmptyHandleException
// "<builder>: Using empty set", "... value", "... n", in that order.
#define KIV_NAVIGATION_BUILDERS(Name)                                                                         \
  KivIntExprArg Name(const KivIntCollectionExprArg& set, const KivIntExprArg& value);                         \
  KivIntExprArg Name(const KivIntCollectionExprArg& set, const KivIntExprArg& value, const KivIntExprArg& n); \
  KivNumExprArg Name(const KivNumCollectionExprArg& set, const KivNumExprArg& value);                         \
  KivNumExprArg Name(const KivNumCollectionExprArg& set, const KivNumExprArg& value, const KivIntExprArg& n); \
  KivSymbolExprArg Name(const KivSymbolCollectionExprArg& set, const KivSymbolExprArg& value);                \
  KivSymbolExprArg Name(const KivSymbolCollectionExprArg& set, const KivSymbolExprArg& value, const KivIntExprArg& n);

KIV_NAVIGATION_BUILDERS(KivNext)
KIV_NAVIGATION_BUILDERS(KivNextC)
KIV_NAVIGATION_BUILDERS(KivPrevious)
KIV_NAVIGATION_BUILDERS(KivPreviousC)
#undef KIV_NAVIGATION_BUILDERS
