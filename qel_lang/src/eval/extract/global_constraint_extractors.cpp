// The collected-map table of the evaluator: the inner extractors of the global constraints and
// statistics over collected maps, and the environment hook that appends the table to every new
// evaluator of the language runtime.
#include <vector>

#include "../nodes/global_constraint_nodes.h"
#include "extractor_entries.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/exception.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// The node of an integer operand, extracted first; null for an absent operand.
KivEvalIntExprI* intOperand(KivQelModelEvaluatorI* evaluator, KivIntExprI* operand) {
  if (operand == nullptr) return nullptr;
  evaluator->extractOne(operand);
  KivEvalNumExprI* node = KivEvalAsNum(evaluator->getEvalExpr(operand));
  if (node == nullptr || !node->isInt()) throw KivWrongUsage("ASSERT FAILED: ");
  return static_cast<KivEvalIntExprI*>(node);
}

// The scalar operands of each constraint class, in order.
std::vector<KivEvalIntExprI*> noScalars(KivQelModelEvaluatorI*, KivExtractableI*) { return {}; }

std::vector<KivEvalIntExprI*> minDistanceScalars(KivQelModelEvaluatorI* evaluator, KivExtractableI* source) {
  KivIntExprI* offset = static_cast<KivAllMinDistanceCollectedMapI*>(source)->getOffset();
  if (offset == nullptr) return {};
  return {intOperand(evaluator, offset)};
}

std::vector<KivEvalIntExprI*> packScalars(KivQelModelEvaluatorI* evaluator, KivExtractableI* source) {
  KivIntExprI* used = static_cast<KivPackCollectedMapI*>(source)->getNumBinUsed();
  if (used == nullptr) return {};
  return {intOperand(evaluator, used)};
}

template <class Source>
std::vector<KivEvalIntExprI*> arrayScalars(KivQelModelEvaluatorI* evaluator, KivExtractableI* source) {
  const KivNumExprArray& exprs = static_cast<Source*>(source)->getExprs();
  std::vector<KivEvalIntExprI*> nodes;
  nodes.reserve(static_cast<std::size_t>(exprs.getSize()));
  for (KivInt i = 0; i < exprs.getSize(); ++i)
    nodes.push_back(intOperand(evaluator, static_cast<KivIntExprI*>(exprs[i].getImpl())));
  return nodes;
}

using Scalars = std::vector<KivEvalIntExprI*> (*)(KivQelModelEvaluatorI*, KivExtractableI*);

// The value expressions of both arrays of a two-array constraint, extracted with the constraint:
// under a forall each array's items are read at the instance's index values, so that reading
// one array never leaves the forall's index without the uses that the other array's items hold.
template <class Source>
std::vector<KivEvalIntExprI*> twoArrays(KivQelModelEvaluatorI* evaluator, KivExtractableI* source) {
  for (KivNumCollectedMapI* map :
       {static_cast<Source*>(source)->getCollectedMap1(), static_cast<Source*>(source)->getCollectedMap2()})
    if (auto* collected = dynamic_cast<KivRealNumCollectedMapI*>(map)) evaluator->extractOne(collected->getValue());
  return {};
}

template <Scalars ScalarsOf, KivEvalCollectedMapCheck Check>
KivEvalExprI* extractConstraint(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeNode<KivEvalCollectedMapCtI>(evaluator, extractable, Check, ScalarsOf(evaluator, extractable));
}

// The tuple set first, then the variables.
KivEvalExprI* extractTable(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivAnyExprI* values = static_cast<KivTableConstraintMapI*>(extractable)->getValues();
  evaluator->extractOne(values);
  KivEvalExprI* tuples = evaluator->getEvalExpr(values);
  if (tuples == nullptr) throw KivWrongUsage("ASSERT FAILED: ");
  std::vector<KivEvalIntExprI*> variables = arrayScalars<KivTableConstraintMapI>(evaluator, extractable);
  return evaluator->makeNode<KivEvalCollectedMapCtI>(evaluator, extractable, &KivEvalTableCheck, std::move(variables),
                                                     tuples);
}

KivEvalExprI* extractCount(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivEvalIntExprI* value = intOperand(evaluator, static_cast<KivCountCollectedMapI*>(extractable)->getValue());
  return evaluator->makeNode<KivEvalCountCollectedMapI>(evaluator, extractable, value);
}

KivEvalExprI* extractStandardDeviation(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeNode<KivEvalStandardDeviationCollectedMapI>(evaluator, extractable);
}

constinit const KivExtractorEntry globalConstraintEntries[] = {
    {&KivAllDiffCollectedMapI::GetTypeIndex, &extractConstraint<noScalars, &KivEvalAllDiffCheck>},
    {&KivAllMinDistanceCollectedMapI::GetTypeIndex,
     &extractConstraint<minDistanceScalars, &KivEvalAllMinDistanceCheck>},
    {&KivStrongCollectedMapI::GetTypeIndex, &extractConstraint<noScalars, &KivEvalStrongCheck>},
    {&KivStrongExprArrayI::GetTypeIndex, &extractConstraint<arrayScalars<KivStrongExprArrayI>, &KivEvalStrongCheck>},
    {&KivInverseCollectedMapI::GetTypeIndex,
     &extractConstraint<twoArrays<KivInverseCollectedMapI>, &KivEvalInverseCheck>},
    {&KivPackCollectedMapI::GetTypeIndex, &extractConstraint<packScalars, &KivEvalPackCheck>},
    {&KivTableConstraintMapI::GetTypeIndex, &extractTable},
    {&KivCountCollectedMapI::GetTypeIndex, &extractCount},
    {&KivStandardDeviationCollectedMapI::GetTypeIndex, &extractStandardDeviation},
    {&KivLexCollectedMapI::GetTypeIndex, &extractConstraint<twoArrays<KivLexCollectedMapI>, &KivEvalLexCheck>},
};

}  // namespace

void KivModelEvaluatorCPExtractor::registerAll() { KivRegisterExtractorEntries(this, globalConstraintEntries); }

void KivQelAppendLanguageExtractors(KivAlgorithmI* algorithm) {
  auto* evaluator = dynamic_cast<KivQelModelEvaluatorI*>(algorithm);
  if (evaluator == nullptr) return;
  auto* collectedMaps = new KivModelEvaluatorCPExtractor();
  evaluator->addExtractor(collectedMaps);
  collectedMaps->registerAll();
  auto* scheduling = new KivModelEvaluatorSchedulingExtractor();
  evaluator->addExtractor(scheduling);
  scheduling->registerAll();
}
