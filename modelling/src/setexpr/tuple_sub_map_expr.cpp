#include "kiv/tuple_sub_map_expr.h"

#include <ostream>

#include "kiv/adv_model_evaluator.h"
#include "kiv/collection_item_expr.h"
#include "kiv/env.h"
#include "kiv/expr_node.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"

KIV_SET_EXPR_DEFINE(KivTupleSubMapExprI, KivTupleExprI)

KivTupleSubMapExprI::KivTupleSubMapExprI(KivEnvI* env, KivIntSubMapExprI* rowExpr, KivTupleMapI* map)
    : KivTupleExprI(env), rowExpr_(rowExpr), map_(map) {
  schema_ = map->getTuples()->getSchema();
}

KivTupleSubMapExprI::~KivTupleSubMapExprI() = default;

KivTupleSubMapSubI* KivTupleSubMapExprI::makeSub(KivMapExtractIndexI* index) {
  KivOperandRef<KivIntSubMapExprI> rowExpr(rowExpr_->makeSub(index));
  return new (env_) KivTupleSubMapSubI(env_, rowExpr, this);
}

KivInt KivTupleSubMapExprI::evalRow(KivAdvModelEvaluatorI* evaluator) { return rowExpr_->getItem(evaluator).getInt(); }

// ---- root ---------------------------------------------------------------------------------------

KIV_SET_EXPR_DEFINE(KivTupleSubMapRootI, KivTupleSubMapExprI)

KivTupleSubMapRootI::KivTupleSubMapRootI(KivEnvI* env, KivMapExtractIndexI* index, KivTupleMapI* map)
    : KivTupleSubMapRootI(env, new (env) KivIntSubMapRootI(env, index, map->getRowMap()), map) {}

KivTupleSubMapRootI::KivTupleSubMapRootI(KivEnvI* env, KivIntSubMapExprI* rowExpr, KivTupleMapI* map)
    : KivTupleSubMapExprI(env, rowExpr, map) {}

KivTupleSubMapRootI::~KivTupleSubMapRootI() = default;

KivExtractableI* KivTupleSubMapRootI::makeClone(KivEnvI* env) const {
  KivOperandRef<KivIntSubMapExprI> rowExpr(KivCopyOperand(env, rowExpr_.get()));
  return KivPassSchema<KivSchemaExprI>(this, new (env) KivTupleSubMapRootI(env, rowExpr.get(), map_));
}

void KivTupleSubMapRootI::visitSubExtractables(KivExtractableVisitor* visitor) {
  KivSetExprOperands::visit(visitor, this, {rowExpr_});
}

void KivTupleSubMapRootI::display(std::ostream& os) const {
  if (!KivSetExprOperands::apiDisplay(env_)) {
    os << "KivTupleSubMapRootI(...)";
    return;
  }
  KivSetDisplay(os) << "KivTupleSubMapRootI(" << getLevelIndex() << ", ";
  os << static_cast<const void*>(map_) << ") ";
}

// ---- deeper levels ------------------------------------------------------------------------------

KIV_SET_EXPR_DEFINE(KivTupleSubMapSubI, KivTupleSubMapExprI)

KivTupleSubMapSubI::KivTupleSubMapSubI(KivEnvI* env, KivIntSubMapExprI* rowExpr, KivTupleSubMapExprI* parent)
    : KivTupleSubMapExprI(env, rowExpr, parent->getMap()), parent_(parent) {}

KivTupleSubMapSubI::~KivTupleSubMapSubI() = default;

KivExtractableI* KivTupleSubMapSubI::makeClone(KivEnvI* env) const {
  KivOperandRef<KivIntSubMapExprI> rowExpr(KivCopyOperand(env, rowExpr_.get()));
  KivOperandRef<KivTupleSubMapExprI> parent(KivCopyOperand(env, parent_.get()));
  return KivPassSchema<KivSchemaExprI>(this, new (env) KivTupleSubMapSubI(env, rowExpr.get(), parent.get()));
}

void KivTupleSubMapSubI::visitSubExtractables(KivExtractableVisitor* visitor) {
  KivSetExprOperands::visit(visitor, this, {rowExpr_, parent_});
}

void KivTupleSubMapSubI::display(std::ostream& os) const {
  if (KivSetExprOperands::apiDisplay(env_))
    KivSetDisplay(os) << "KivTupleSubMapSubI(" << getLevelIndex() << ", " << parent_ << ") ";
  else
    KivSetDisplay(os) << parent_ << "[" << getLevelIndex() << "]";
}
