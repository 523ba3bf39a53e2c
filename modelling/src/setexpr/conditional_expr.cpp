#include "kiv/conditional_expr.h"

#include "kiv/constraint.h"

KivInt KivConstantTruthValue(const KivExtractableI* condition) {
  if (!condition || !condition->isType(KivConstConstraintI::GetTypeInfo())) return -1;
  return static_cast<const KivConstConstraintI*>(condition)->getTruthValue();
}

#define KIV_CONDITIONAL_DEFINE(Class, Root) \
  KIV_SET_EXPR_DEFINE(Class, Root)          \
  Class::~Class() = default;

KIV_CONDITIONAL_DEFINE(KivConditionalIntSetExprI, KivIntExprI)
KIV_CONDITIONAL_DEFINE(KivConditionalNumSetExprI, KivNumExprI)
KIV_CONDITIONAL_DEFINE(KivConditionalSymbolSetExprI, KivSymbolCollectionExprI)
KIV_CONDITIONAL_DEFINE(KivConditionalTupleSetExprI, KivTupleSetExprI)
KIV_CONDITIONAL_DEFINE(KivConditionalSymbolExprI, KivSymbolExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivConditionalIntSetExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivConditionalNumSetExprI)
