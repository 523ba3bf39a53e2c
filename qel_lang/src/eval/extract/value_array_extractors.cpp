/*
 * Builds the nodes for elements of value arrays and for membership in them. Each extractor first
 * has the evaluator extract the index or the tested operand, then looks up that operand's node and
 * constructs its own node over it. When no suitable operand node is found, the integer and float
 * forms fall back to a computed node, while the symbol and any forms throw ExtractFailure. The
 * table at the end ties the functions to their type indexes for registration.
 */
#include "value_array_extractors.h"

#include "../eval_nodes.h"
#include "../nodes/value_array_nodes.h"
#include "extractor_entries.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/value_array_expr.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// Extraction has to come before the lookup, because getEvalExpr does not extract. A null result
// means there is no numeric node to build on.
KivEvalNumExprI* valueArrayNumNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand) {
  evaluator->extractOne(operand);
  return KivEvalAsNum(evaluator->getEvalExpr(operand));
}

// The isInt test guards the downcast. A float node gives null even if it currently holds 3.0, so
// the callers need an integer node and not just a whole value.
KivEvalIntExprI* valueArrayIntNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand) {
  KivEvalNumExprI* node = valueArrayNumNodeOf(evaluator, operand);
  return node != nullptr && node->isInt() ? static_cast<KivEvalIntExprI*>(node) : nullptr;
}

KivEvalExprI* extractKivIntArrayElementI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivEvalIntExprI* index = valueArrayIntNodeOf(evaluator, static_cast<KivIntArrayElementI*>(extractable)->getExpr());
  if (index == nullptr) return evaluator->makeNode<KivEvalComputedInt>(evaluator, extractable);
  return evaluator->makeNode<KivEvalIntArrayElementI>(evaluator, extractable, index);
}

// The index must be integer-valued (KivAdvModelEvaluator::ElementNumIndex otherwise).
KivEvalExprI* extractKivNumArrayElementI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivIntExprI* indexExpr = static_cast<KivNumArrayElementI*>(extractable)->getExpr();
  KivEvalIntExprI* index = valueArrayIntNodeOf(evaluator, indexExpr);
  // This check stands before the null test, so an index that is not integer-valued is refused with
  // an exception instead of ending up as a computed float node.
  if (!indexExpr->isIntegerValued()) throw KivAdvModelEvaluator::ElementNumIndex(extractable, indexExpr);
  if (index == nullptr) return evaluator->makeNode<KivEvalComputedFloat>(evaluator, extractable);
  return evaluator->makeNode<KivEvalNumArrayElementI>(evaluator, extractable, index);
}

KivEvalExprI* extractKivIntArrayMemberI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivEvalIntExprI* x = valueArrayIntNodeOf(evaluator, static_cast<KivIntArrayMemberI*>(extractable)->getExpr());
  if (x == nullptr) return evaluator->makeNode<KivEvalComputedConstraint>(evaluator, extractable);
  return evaluator->makeNode<KivEvalIntArrayMemberI>(evaluator, extractable, x);
}

KivEvalExprI* extractKivNumArrayMemberI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // Membership in a float array accepts an integer or a float operand node, so the narrowing to an
  // integer node is left out here.
  KivEvalNumExprI* x = valueArrayNumNodeOf(evaluator, static_cast<KivNumArrayMemberI*>(extractable)->getExpr());
  if (x == nullptr) return evaluator->makeNode<KivEvalComputedConstraint>(evaluator, extractable);
  return evaluator->makeNode<KivEvalNumArrayMemberI>(evaluator, extractable, x);
}

// A symbol operand without a symbol node leaves the membership to the modelling object's own value.
KivEvalExprI* extractKivAnyArrayMemberI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivExtractableI* operand = static_cast<KivAnyArrayMemberI*>(extractable)->getExpr();
  evaluator->extractOne(operand);
  KivEvalAnyExprI* x = KivEvalAsAny(evaluator->getEvalExpr(operand));
  if (x == nullptr) throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  return evaluator->makeNode<KivEvalAnyArrayMemberI>(evaluator, extractable, x);
}

KivEvalExprI* extractKivSymbolArrayElementI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivEvalIntExprI* index = valueArrayIntNodeOf(evaluator, static_cast<KivSymbolArrayElementI*>(extractable)->getExpr());
  // An index without an integer node ends the extraction here, with no computed node in its place.
  if (index == nullptr) throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  return evaluator->makeNode<KivEvalSymbolArrayElementI>(evaluator, extractable, index);
}

constinit const KivExtractorEntry ValueArrayEntries[] = {
    {&KivAnyArrayMemberI::GetTypeIndex, &extractKivAnyArrayMemberI},
    {&KivSymbolArrayElementI::GetTypeIndex, &extractKivSymbolArrayElementI},
    {&KivNumArrayMemberI::GetTypeIndex, &extractKivNumArrayMemberI},
    {&KivIntArrayMemberI::GetTypeIndex, &extractKivIntArrayMemberI},
    {&KivIntArrayElementI::GetTypeIndex, &extractKivIntArrayElementI},
    {&KivNumArrayElementI::GetTypeIndex, &extractKivNumArrayElementI},
};

}  // namespace

void KivRegisterValueArrayExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, ValueArrayEntries);
}
