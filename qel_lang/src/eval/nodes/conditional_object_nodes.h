// cond ? then : else whose branches are symbols, tuples, symbol sets or tuple sets: the value is
// the value object of the branch the condition selects (1 the then-branch, any other value the
// else-branch), shared and not copied, while the condition and that branch are bound; otherwise
// the node is unbound. A constant condition is not folded. An imposed value that is not the
// node's own value object fails the evaluation.
#pragma once

#include "collection_nodes.h"

// Base: KivEvalAnyExprI for symbols and tuples, a set root for the set conditionals (whose value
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
  KIV_RTTI_DECLARE(KivEvalConditionalSymbolExprI)
public:
  using KivEvalConditionalExpr::KivEvalConditionalExpr;
  void computeValue() override;
};

class KivEvalConditionalTupleExprI : public KivEvalConditionalExpr<KivEvalAnyExprI, KivEvalAnyExprI> {
  KIV_RTTI_DECLARE(KivEvalConditionalTupleExprI)
public:
  KivEvalConditionalTupleExprI(KivAdvModelEvaluatorI* evaluator, KivEvalIntExprI* condition, KivEvalAnyExprI* thenNode,
                               KivEvalAnyExprI* elseNode, KivExtractableI* source);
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
  KIV_RTTI_DECLARE(KivEvalConditionalSymbolSetExprI)
public:
  using KivEvalConditionalSetExpr::KivEvalConditionalSetExpr;
  // False while the condition is unbound; then both branches must be collection-bound.
  bool isBound() override;
};

class KivEvalConditionalTupleSetExprI : public KivEvalConditionalSetExpr<KivEvalTupleSetExprI> {
  KIV_RTTI_DECLARE(KivEvalConditionalTupleSetExprI)
public:
  using KivEvalConditionalSetExpr::KivEvalConditionalSetExpr;
};
