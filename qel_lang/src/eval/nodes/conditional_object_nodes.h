// cond ? then : else whose branches are symbols, tuples, symbol sets or tuple sets: the value is
// the value object of the branch the condition selects (1 the then-branch, any other value the
// else-branch), shared and not copied, while the condition and that branch are bound; otherwise
// the node is unbound. A constant condition is not folded. An imposed value that is not the
// node's own value object fails the evaluation.
#pragma once

#include "collection_nodes.h"
#include "tuple_expr_nodes.h"

// Base: KivEvalAnyExprI for symbols, KivEvalTupleExprI for tuples, a set root for the set conditionals (whose value
// is the selected branch's collection, borrowed).
template <class Base, class Branch>
class KivEvalConditionalExpr : public Base {
public:
  // KivWrongUsage "KivEvalConditionalExpr::KivEvalConditionalExpr" for a missing operand or
  // source.
  KivEvalConditionalExpr(KivAdvModelEvaluatorI* evaluator, KivEvalIntExprI* condition, Branch* thenNode,
                         Branch* elseNode, KivExtractableI* source);
  bool isBound() override;
  void setValueInternal(void* value) override;

protected:
  // The selected branch when the condition is bound, else null.
  Branch* selected();

  KivEvalIntExprI* condition_;
  Branch* then_;
  Branch* else_;
};

class KivEvalConditionalSymbolExprI : public KivEvalConditionalExpr<KivEvalAnyExprI, KivEvalAnyExprI> {
public:
  using KivEvalConditionalExpr::KivEvalConditionalExpr;
  void computeValue() override;
};

// Answers as a tuple node (no run-time type of its own).
class KivEvalConditionalTupleExprI : public KivEvalConditionalExpr<KivEvalTupleExprI, KivEvalTupleExprI> {
public:
  using KivEvalConditionalExpr::KivEvalConditionalExpr;
  void computeValue() override;
};

// The set conditionals: collection-bound when both branches are (the condition is not consulted).
template <class Root>
class KivEvalConditionalSetExpr : public KivEvalConditionalExpr<Root, Root> {
public:
  using KivEvalConditionalExpr<Root, Root>::KivEvalConditionalExpr;
  bool isCollectionBound() override;

protected:
  void computeCollection() override;
};

class KivEvalConditionalSymbolSetExprI : public KivEvalConditionalSetExpr<KivEvalSymbolCollectionExprI> {
public:
  using KivEvalConditionalSetExpr::KivEvalConditionalSetExpr;
  // False while the condition is unbound; then both branches must be collection-bound.
  bool isBound() override;
};

class KivEvalConditionalTupleSetExprI : public KivEvalConditionalSetExpr<KivEvalTupleSetExprI> {
public:
  using KivEvalConditionalSetExpr::KivEvalConditionalSetExpr;
};

// cond ? then : else over integer and float sets: the value is a copy of the selected branch's
// collection, owned by the node (condition 1 and a bound then-set: the then-set; otherwise a bound
// else-set, also when the condition is 1 but the then-set is unknown). Collection-bound when both
// branches are; bound when the condition is too. The element bounds are those of the copy; the
// node cannot be narrowed.
template <class Root>
class KivEvalConditionalCopiedSet : public Root {
public:
  // KivWrongUsage "KivEvalConditionalExpr::KivEvalConditionalExpr" for a missing operand or
  // source.
  KivEvalConditionalCopiedSet(KivAdvModelEvaluatorI* evaluator, KivEvalIntExprI* condition, Root* thenNode,
                              Root* elseNode, KivExtractableI* source);
  bool isCollectionBound() override;
  bool isBound() override;
  KivEvalIntExprI* getCondition() const { return condition_; }
  Root* getThen() const { return then_; }
  Root* getElse() const { return else_; }

protected:
  void computeCollection() override;
  // KivWrongUsage "Can not call KivEvalConditionalIntSetExprI::setRangeInternal" ("can not call
  // KivEvalConditionalNumSetExprI::setRangeInternal" for floats).
  [[noreturn]] void refuseNarrowing() const;

  KivEvalIntExprI* condition_;
  Root* then_;
  Root* else_;
};

class KivEvalConditionalIntSetExprI : public KivEvalConditionalCopiedSet<KivEvalIntCollectionExprI> {
  KIV_RTTI_DECLARE(KivEvalConditionalIntSetExprI)
public:
  using KivEvalConditionalCopiedSet::KivEvalConditionalCopiedSet;
  void setRangeInternal(KivInt, KivInt) override { refuseNarrowing(); }
};

class KivEvalConditionalNumSetExprI : public KivEvalConditionalCopiedSet<KivEvalFloatCollectionExprI> {
  KIV_RTTI_DECLARE(KivEvalConditionalNumSetExprI)
public:
  using KivEvalConditionalCopiedSet::KivEvalConditionalCopiedSet;
  void setRangeInternal(KivNum, KivNum) override { refuseNarrowing(); }
};
