// Set nodes: nodes whose value is a collection of integers, floats, symbols or tuples. A set node
// computes its collection once per evaluation stamp (computeCollection); it either borrows the
// collection (constants) or owns it (ranges and set operators: the previous value is deleted when
// a new one is computed and when the node ends). Integer and float set nodes are numeric nodes
// whose range is the bounds of their elements; symbol and tuple set nodes hold the collection as
// their value object.
#pragma once

#include <cstdint>
#include <utility>

#include "kiv/adv_model_evaluator.h"

class KivAnyCollectionI;
class KivDiscreteDataCollectionI;
class KivIntCollectionI;
class KivNumCollectionI;
class KivTupleSetI;

// The sort kind a set node builds its sets with: the source's "SortSet" property, 11 for the
// value 11, 12 for any other value, 10 without the property.
std::int32_t KivEvalSortKindOf(KivExtractableI* source);

// What every set node shares, over the node base Base (integer, float or value node) and the
// collection class of its value.
template <class Base, class Collection>
class KivEvalCollectionNode : public Base {
public:
  KivEvalCollectionNode(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source);
  ~KivEvalCollectionNode() override;

  // The collection of the current stamp (computed first), null while it is not known.
  Collection* getCollection();
  bool isCollectionBound() override { return getCollection() != nullptr; }
  bool isBound() override { return isCollectionBound(); }
  // 0 while the collection is not known.
  KivInt getSize() override;
  bool isCollectionConst() const override { return constant_ != 0; }
  bool isConstant() const override { return constant_ != 0; }
  // Whether the collection stays the same while the node lives: a constant, or a node computed
  // from such collections only (it reads no generator index), which computes it once.
  bool isInvariant() const { return constant_ != 0 || invariant_; }
  // A copy of the collection that the caller owns; KivModelEvaluator::Unbound without one.
  KivRtti* getFreeCopyOfValue() override;
  std::int32_t getSortKind() const { return sortKind_; }

protected:
  // Sets current_ (borrowed) or calls own() (a new collection); leaves it null when unknown.
  virtual void computeCollection() = 0;
  // Takes a new collection as the value; the previous owned one is deleted.
  void own(Collection* collection);
  // Runs computeCollection, releasing an owned value first; false when the node keeps the
  // collection it has (an invariant node keeps the first one it computed, and its range with it).
  bool recompute();

  Collection* current_ = nullptr;
  bool owned_ = false;
  bool invariant_ = false;
  bool kept_ = false;
  KivInt constant_ = 0;
  std::int32_t sortKind_;
};

// Integer set nodes: the range is the smallest..largest element (full while unknown or empty).
class KivEvalIntCollectionExprI : public KivEvalCollectionNode<KivEvalIntExprI, KivIntCollectionI> {
  KIV_RTTI_DECLARE(KivEvalIntCollectionExprI)
public:
  using KivEvalCollectionNode::KivEvalCollectionNode;
  void computeRange() override;
  // The elements' bounds are not narrowed.
  void setRangeInternal(KivInt lo, KivInt hi) override;
  KivIntCollectionI* getSubstitutionAsIntCollection() override { return getCollection(); }
};

class KivEvalFloatCollectionExprI : public KivEvalCollectionNode<KivEvalFloatExprI, KivNumCollectionI> {
  KIV_RTTI_DECLARE(KivEvalFloatCollectionExprI)
public:
  using KivEvalCollectionNode::KivEvalCollectionNode;
  void computeRange() override;
  void setRangeInternal(KivNum lb, KivNum ub) override;
  KivNumCollectionI* getSubstitutionAsNumCollection() override { return getCollection(); }
};

// Symbol and tuple set nodes: the value object is the collection. A value imposed on them that is
// not their own collection fails the evaluation.
class KivEvalSymbolCollectionExprI : public KivEvalCollectionNode<KivEvalAnyExprI, KivAnyCollectionI> {
  KIV_RTTI_DECLARE(KivEvalSymbolCollectionExprI)
public:
  using KivEvalCollectionNode::KivEvalCollectionNode;
  void computeValue() override;
  void setValueInternal(void* value) override;
  KivAnyCollectionI* getSubstitutionAsAnyCollection() override { return getCollection(); }
};

class KivEvalTupleSetExprI : public KivEvalCollectionNode<KivEvalAnyExprI, KivTupleSetI> {
  KIV_RTTI_DECLARE(KivEvalTupleSetExprI)
public:
  KivEvalTupleSetExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source);
  void computeValue() override;
  void setValueInternal(void* value) override;
  // KivWrongUsage "KivEvalTupleSetExprI: not bound" without a value.
  KivTupleSetI* getSubstitutionAsTupleSet() override;
  KivAnyCollectionI* getSubstitutionAsAnyCollection() override;
};

// The collection of any set node, null for a node that is not one or has no value yet.
KivDiscreteDataCollectionI* KivEvalCollectionOf(KivEvalExprI* node);

// A new empty set of the node's element kind and of the sort kind, which the caller owns; tuple
// sets are made over the source's schema, or over the body's when the source has none.
class KivAnySetI;
class KivIntSetI;
class KivNumSetI;
KivIntSetI* KivEvalEmptySet(KivEvalIntCollectionExprI* node, KivEnvI* env, std::int32_t kind,
                            KivIntCollectionI* body = nullptr);
KivNumSetI* KivEvalEmptySet(KivEvalFloatCollectionExprI* node, KivEnvI* env, std::int32_t kind,
                            KivNumCollectionI* body = nullptr);
KivAnySetI* KivEvalEmptySet(KivEvalSymbolCollectionExprI* node, KivEnvI* env, std::int32_t kind,
                            KivAnyCollectionI* body = nullptr);
KivTupleSetI* KivEvalEmptySet(KivEvalTupleSetExprI* node, KivEnvI* env, std::int32_t kind,
                              KivTupleSetI* body = nullptr);

// Constant sets: the source's collection, never recomputed.
template <class Root, class Collection>
class KivEvalCollectionConst : public Root {
public:
  KivEvalCollectionConst(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, Collection* collection);
  Collection* getStoredCollection() const { return stored_; }

protected:
  void computeCollection() override { this->current_ = stored_; }

private:
  Collection* stored_;
};

#define KIV_EVAL_COLLECTION_CONST(Class, Root, Collection)        \
  class Class : public KivEvalCollectionConst<Root, Collection> { \
    KIV_RTTI_DECLARE(Class)                                       \
  public:                                                         \
    using KivEvalCollectionConst::KivEvalCollectionConst;         \
  };

KIV_EVAL_COLLECTION_CONST(KivEvalIntCollectionConstI, KivEvalIntCollectionExprI, KivIntCollectionI)
KIV_EVAL_COLLECTION_CONST(KivEvalFloatCollectionConstI, KivEvalFloatCollectionExprI, KivNumCollectionI)
KIV_EVAL_COLLECTION_CONST(KivEvalSymbolCollectionConstI, KivEvalSymbolCollectionExprI, KivAnyCollectionI)
KIV_EVAL_COLLECTION_CONST(KivEvalTupleSetConstI, KivEvalTupleSetExprI, KivTupleSetI)

#undef KIV_EVAL_COLLECTION_CONST

// lb..ub over two integer nodes: a new integer range (empty when ub < lb) once both are bound;
// constant when both bounds are.
class KivEvalIntRangeExprI : public KivEvalIntCollectionExprI {
  KIV_RTTI_DECLARE(KivEvalIntRangeExprI)
public:
  KivEvalIntRangeExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* lb,
                       KivEvalIntExprI* ub);
  bool isConstantRange() const override { return constant_ != 0; }
  KivEvalIntExprI* getLowerBound() const { return lb_; }
  KivEvalIntExprI* getUpperBound() const { return ub_; }

protected:
  void computeCollection() override;

private:
  KivEvalIntExprI* lb_;
  KivEvalIntExprI* ub_;
};

// The four binary set operations, one table entry each: the collection's operation taking the right
// operand and the sort kind.
enum class KivEvalSetOperation { Union, Inter, Exclude, SymExclude };

// The collection left (op) right of the root's element kind, a new collection the caller owns. For
// tuple sets whose source declares reference columns (its "TupleSetReferences" property), the
// result resolves them through the referenced tuple sets.
template <class Root>
auto KivEvalApplySetOperation(KivEvalSetOperation op, decltype(std::declval<Root&>().getCollection()) left,
                              decltype(std::declval<Root&>().getCollection()) right, std::int32_t sortKind,
                              KivExtractableI* source = nullptr) -> decltype(left);

// Declares on a new tuple set the reference columns of the source's "TupleSetReferences"
// property (nothing without one).
void KivEvalDeclareTupleReferences(KivExtractableI* source, KivTupleSetI* set);

// left (op) right over two set nodes of the same root, with the node's sort kind; unknown while
// an operand is. Tuple results have their key-column flag cleared. Over two invariant operands the
// result is computed once.
template <class Root, KivEvalSetOperation Op>
class KivEvalCollectionOperator : public Root {
public:
  KivEvalCollectionOperator(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, Root* left, Root* right);
  Root* getLeft() const { return left_; }
  Root* getRight() const { return right_; }

protected:
  void computeCollection() override;

private:
  Root* left_;
  Root* right_;
};

#define KIV_EVAL_SET_OPERATOR(Class, Root, Op)                                    \
  class Class : public KivEvalCollectionOperator<Root, KivEvalSetOperation::Op> { \
    KIV_RTTI_DECLARE(Class)                                                       \
  public:                                                                         \
    using KivEvalCollectionOperator::KivEvalCollectionOperator;                   \
  };
KIV_EVAL_SET_OPERATOR(KivEvalIntCollectionUnionI, KivEvalIntCollectionExprI, Union)
KIV_EVAL_SET_OPERATOR(KivEvalIntCollectionInterI, KivEvalIntCollectionExprI, Inter)
KIV_EVAL_SET_OPERATOR(KivEvalIntCollectionExcludeI, KivEvalIntCollectionExprI, Exclude)
KIV_EVAL_SET_OPERATOR(KivEvalIntCollectionSymExcludeI, KivEvalIntCollectionExprI, SymExclude)
KIV_EVAL_SET_OPERATOR(KivEvalNumCollectionUnionI, KivEvalFloatCollectionExprI, Union)
KIV_EVAL_SET_OPERATOR(KivEvalNumCollectionInterI, KivEvalFloatCollectionExprI, Inter)
KIV_EVAL_SET_OPERATOR(KivEvalNumCollectionExcludeI, KivEvalFloatCollectionExprI, Exclude)
KIV_EVAL_SET_OPERATOR(KivEvalNumCollectionSymExcludeI, KivEvalFloatCollectionExprI, SymExclude)
KIV_EVAL_SET_OPERATOR(KivEvalSymbolCollectionUnionI, KivEvalSymbolCollectionExprI, Union)
KIV_EVAL_SET_OPERATOR(KivEvalSymbolCollectionInterI, KivEvalSymbolCollectionExprI, Inter)
KIV_EVAL_SET_OPERATOR(KivEvalSymbolCollectionExcludeI, KivEvalSymbolCollectionExprI, Exclude)
KIV_EVAL_SET_OPERATOR(KivEvalSymbolCollectionSymExcludeI, KivEvalSymbolCollectionExprI, SymExclude)
KIV_EVAL_SET_OPERATOR(KivEvalTupleCollectionUnionI, KivEvalTupleSetExprI, Union)
KIV_EVAL_SET_OPERATOR(KivEvalTupleCollectionInterI, KivEvalTupleSetExprI, Inter)
KIV_EVAL_SET_OPERATOR(KivEvalTupleCollectionExcludeI, KivEvalTupleSetExprI, Exclude)
KIV_EVAL_SET_OPERATOR(KivEvalTupleCollectionSymExcludeI, KivEvalTupleSetExprI, SymExclude)

#undef KIV_EVAL_SET_OPERATOR
