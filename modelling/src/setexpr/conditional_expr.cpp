/*
 * Implements expressions that choose between two alternatives according to a condition. The scalar
 * integer and numeric forms evaluate the condition and then the chosen branch through
 * selectedValue, whereas the integer and numeric set forms are paired with
 * KIV_SET_EXPR_REFUSE_EVAL.
 */
#include "kiv/conditional_expr.h"

#include "expr/operator_chain.h"
#include "kiv/constraint.h"

// Returns -1 when the truth is not known in advance, that is for a null condition or one that is
// not a constant constraint. The type test must come first because it justifies the static_cast.
KivInt KivConstantTruthValue(const KivExtractableI* condition) {
  if (!condition || !condition->isType(KivConstConstraintI::GetTypeInfo())) return -1;
  return static_cast<const KivConstConstraintI*>(condition)->getTruthValue();
}

#define KIV_CONDITIONAL_DEFINE(Class, Root) \
  KIV_SET_EXPR_DEFINE(Class, Root)          \
  Class::~Class() = default;

void KivDisplayChoice(std::ostream& os, const KivExtractableI* choice) {
  kiv_detail::displayExpressionTree(os, choice);
}

KIV_CONDITIONAL_DEFINE(KivConditionalIntExprI, KivIntExprI)
KIV_CONDITIONAL_DEFINE(KivConditionalNumExprI, KivNumExprI)
KIV_CONDITIONAL_DEFINE(KivConditionalIntSetExprI, KivIntExprI)
KIV_CONDITIONAL_DEFINE(KivConditionalNumSetExprI, KivNumExprI)
KIV_CONDITIONAL_DEFINE(KivConditionalSymbolSetExprI, KivSymbolCollectionExprI)
KIV_CONDITIONAL_DEFINE(KivConditionalTupleSetExprI, KivTupleSetExprI)
KIV_CONDITIONAL_DEFINE(KivConditionalSymbolExprI, KivSymbolExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivConditionalIntSetExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivConditionalNumSetExprI)

namespace {

// Only the chosen branch is evaluated, so the other one may have no value yet. Exactly 1.0 selects
// the then branch; 0.0 or any other value selects the else branch.
template <class Conditional>
KivNum selectedValue(Conditional* conditional, KivAlgorithmI* algorithm) {
  const KivNum truth = kiv_detail::evalOperand(conditional->getCondition(), algorithm);
  return kiv_detail::evalOperand(truth == 1.0 ? conditional->getThen() : conditional->getElse(), algorithm);
}

}  // namespace

KivNum KivConditionalIntExprI::eval(KivAlgorithmI* algorithm) { return selectedValue(this, algorithm); }
bool KivConditionalIntExprI::isIntegerValued() const { return true; }
KivNum KivConditionalNumExprI::eval(KivAlgorithmI* algorithm) { return selectedValue(this, algorithm); }
// Answers false without looking at the branches, even if both happen to be integer valued.
bool KivConditionalNumExprI::isIntegerValued() const { return false; }
