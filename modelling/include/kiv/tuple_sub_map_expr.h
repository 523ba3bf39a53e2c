// Items of maps of tuples indexed by expressions. Each level holds the integer sub-map expression
// over the map's row map that selects the row at that level; the last level's value is the row of
// the item in the map's tuples. A root applies the first index, each deeper level the next one.
#pragma once

#include <iosfwd>

#include "kiv/index_expr.h"
#include "kiv/operand_ref.h"
#include "kiv/set_expr.h"
#include "kiv/sub_map_expr.h"

class KivAdvModelEvaluatorI;
class KivTupleMapI;
class KivTupleSubMapSubI;

class KivTupleSubMapExprI : public KivTupleExprI {
  KIV_SET_EXPR_DECLARE(KivTupleSubMapExprI)
public:
  ~KivTupleSubMapExprI() override;
  KivIntSubMapExprI* getRowExpr() const { return rowExpr_; }
  KivTupleMapI* getMap() const { return map_; }
  // One level deeper with the index (owned by the new level's row expression), this as parent.
  KivTupleSubMapSubI* makeSub(KivMapExtractIndexI* index);
  // The index of this level and the indexer of its dimension.
  KivMapExtractIndexI* getLevelIndex() const { return rowExpr_->getIndex(); }
  KivDiscreteDataCollectionI* getIndexer() const { return rowExpr_->getIndexer(); }
  // The row of the map's tuples that the indexes select under the evaluator (last level only).
  KivInt evalRow(KivAdvModelEvaluatorI* evaluator);

protected:
  // Holds one reference on the row expression; the schema is that of the map's tuples.
  KivTupleSubMapExprI(KivEnvI* env, KivIntSubMapExprI* rowExpr, KivTupleMapI* map);

  KivOperandRef<KivIntSubMapExprI> rowExpr_;
  KivTupleMapI* map_;
};

class KivTupleSubMapRootI : public KivTupleSubMapExprI {
  KIV_SET_EXPR_DECLARE(KivTupleSubMapRootI)
public:
  // The first level over the map's row map at the index (owned from now on).
  KivTupleSubMapRootI(KivEnvI* env, KivMapExtractIndexI* index, KivTupleMapI* map);
  // Over a row expression already made (the copies).
  KivTupleSubMapRootI(KivEnvI* env, KivIntSubMapExprI* rowExpr, KivTupleMapI* map);
  ~KivTupleSubMapRootI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivTupleSubMapRootI(...)"; API form "KivTupleSubMapRootI(" index ", " map address ") ".
  void display(std::ostream& os) const override;
};

class KivTupleSubMapSubI : public KivTupleSubMapExprI {
  KIV_SET_EXPR_DECLARE(KivTupleSubMapSubI)
public:
  // One reference held on the parent and on the row expression.
  KivTupleSubMapSubI(KivEnvI* env, KivIntSubMapExprI* rowExpr, KivTupleSubMapExprI* parent);
  ~KivTupleSubMapSubI() override;
  KivTupleSubMapExprI* getParent() const { return parent_; }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // parent "[" index "]"; API form "KivTupleSubMapSubI(" index ", " parent ") ".
  void display(std::ostream& os) const override;

private:
  KivOperandRef<KivTupleSubMapExprI> parent_;
};
