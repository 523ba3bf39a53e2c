// Items of maps of tuples read at expression keys. A map of tuples keeps its tuples in one
// collection and the row of each item in a map of integers over the same index sets; each level of
// a tuple access follows the node of its row expression, the integer slice of that row map at the
// same keys. The last level's value is the tuple of the map's collection at the row once the row is
// known; the earlier levels stand for a slice and have no value of their own.
#pragma once

#include "tuple_expr_nodes.h"

class KivTupleMapI;

class KivEvalTupleSubMapExprI : public KivEvalTupleExprI {
  KIV_RTTI_DECLARE(KivEvalTupleSubMapExprI)
public:
  // Depends on the row node; the parent is the level before (none for a root).
  KivEvalTupleSubMapExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivTupleMapI* map,
                          KivEvalIntExprI* row, KivEvalTupleSubMapExprI* parent, bool lastDimension);
  ~KivEvalTupleSubMapExprI() override;

  // The tuple at the row once the row node is bound (last level only), else none.
  void computeValue() override;
  // An imposed tuple other than the one at the bound row fails the evaluation.
  void setValueInternal(void* value) override;
  void normalize(KivEvalNormalizer* normalizer) override;
  // visit, then the row node as a child.
  void accept(KivEvalExprVisitor* visitor) override;
  bool isLastDimSubMap() const override { return last_; }

  KivEvalTupleSubMapExprI* getParent() const { return parent_; }
  KivEvalIntExprI* getRowNode() const { return row_; }
  KivTupleMapI* getMap() const { return map_; }

private:
  // The row the keys select, once known (last level only).
  bool rowOf(KivInt& row);

  KivTupleMapI* map_;
  KivEvalIntExprI* row_;
  KivEvalTupleSubMapExprI* parent_;
  bool last_;
};

// The last-dimension slices derive from the slice of their level (a root or a deeper slice).
#define KIV_EVAL_TUPLE_SUB_MAP_LINK(Name, Base) \
  class Name : public Base {                    \
    KIV_RTTI_DECLARE(Name)                      \
  public:                                       \
    using Base::Base;                           \
  };

KIV_EVAL_TUPLE_SUB_MAP_LINK(KivEvalTupleSubMapRootI, KivEvalTupleSubMapExprI)
KIV_EVAL_TUPLE_SUB_MAP_LINK(KivEvalTupleSubMapSubI, KivEvalTupleSubMapExprI)
KIV_EVAL_TUPLE_SUB_MAP_LINK(KivEvalTupleSubMapRootLastDimI, KivEvalTupleSubMapRootI)
KIV_EVAL_TUPLE_SUB_MAP_LINK(KivEvalTupleSubMapSubLastDimI, KivEvalTupleSubMapSubI)

#undef KIV_EVAL_TUPLE_SUB_MAP_LINK
