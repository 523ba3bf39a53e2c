/*
 * Builds the evaluation node of a collected array read at an index: one template extracts the
 * index expression, then makes an integer or a float element node over it, and the table pairs
 * each source class with its instantiation for registration.
 */
#include "collected_element_extractors.h"

#include "../nodes/collected_map_element_nodes.h"
#include "extractor_entries.h"
#include "kiv/exception.h"
#include "kivqel/eval/model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalElementCollectedMapIntExprI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalElementCollectedMapFloatExprI, KivEvalFloatExprI)

namespace {

template <class Source, class Node>
KivEvalExprI* extractElement(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivIntExprI* indexExpr = static_cast<Source*>(extractable)->getIndex();
  evaluator->extractOne(indexExpr);
  KivEvalNumExprI* index = KivEvalAsNum(evaluator->getEvalExpr(indexExpr));
  // A float index is refused like a missing node, which is what makes the cast to an integer node
  // below valid; the failure carries the class name of the source.
  if (index == nullptr || !index->isInt()) throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  return evaluator->makeNode<Node>(evaluator, extractable, static_cast<KivEvalIntExprI*>(index));
}

constinit const KivExtractorEntry Entries[] = {
    {&KivElementCollectedMapIntExprI::GetTypeIndex,
     &extractElement<KivElementCollectedMapIntExprI, KivEvalElementCollectedMapIntExprI>},
    {&KivElementCollectedMapNumExprI::GetTypeIndex,
     &extractElement<KivElementCollectedMapNumExprI, KivEvalElementCollectedMapFloatExprI>},
};

}  // namespace

void KivRegisterCollectedElementExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, Entries);
}
