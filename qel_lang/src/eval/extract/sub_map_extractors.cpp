#include "sub_map_extractors.h"

#include "../nodes/sub_map_nodes.h"
#include "extractor_entries.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/map_index.h"
#include "kiv/sub_map_expr.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// The node of this link's index expression (extracted first); none for a constant key.
KivEvalIndexExprI* indexNodeOf(KivQelModelEvaluatorI* evaluator, KivMapExtractIndexI* key,
                               KivExtractableI* extractable) {
  if (!key->isExtractableIndex()) return nullptr;
  KivExtractableI* expression = key->getExtractable();
  evaluator->extractOne(expression);
  KivEvalIndexExprI* index = KivEvalAsIndex(evaluator->getEvalExpr(expression));
  if (index == nullptr) throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  return index;
}

// The slice's map; a slice without one is refused.
KivMapI* mapOf(KivMapI* map) {
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  return map;
}

// A root link: the last-dimension class when the map has one dimension only.
template <class Source, class Node, class Root, class RootLastDim>
KivEvalExprI* extractRoot(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* root = static_cast<Source*>(extractable);
  KivEvalIndexExprI* index = indexNodeOf(evaluator, root->getIndex(), extractable);
  KivMapI* map = mapOf(root->getMap());
  if (root->getLevel() == map->getNbDim())
    return evaluator->makeNode<RootLastDim>(evaluator, extractable, root->getIndex(), index, map, nullptr, true);
  return evaluator->makeNode<Root>(evaluator, extractable, root->getIndex(), index, map, nullptr, false);
}

// A deeper link over the node of its parent expression.
template <class Source, class Node, class Sub, class SubLastDim>
KivEvalExprI* extractSub(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* sub = static_cast<Source*>(extractable);
  evaluator->extractOne(sub->getParent());
  KivEvalExprI* parentNode = evaluator->getEvalExpr(sub->getParent());
  if (parentNode == nullptr || !parentNode->isType(Node::GetTypeInfo()))
    throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  auto* parent = static_cast<Node*>(parentNode);
  KivEvalIndexExprI* index = indexNodeOf(evaluator, sub->getIndex(), extractable);
  bool last = sub->getLevel() == mapOf(sub->getMap())->getNbDim();
  if (last)
    return evaluator->makeNode<SubLastDim>(evaluator, extractable, sub->getIndex(), index, nullptr, parent, true);
  return evaluator->makeNode<Sub>(evaluator, extractable, sub->getIndex(), index, nullptr, parent, false);
}

#define KIV_SUB_MAP_ENTRIES(Family)                                                                     \
  {&Kiv##Family##SubMapRootI::GetTypeIndex,                                                             \
   &extractRoot<Kiv##Family##SubMapRootI, KivEval##Family##SubMapExprI, KivEval##Family##SubMapRootI,   \
                KivEval##Family##SubMapRootLastDimI>},                                                  \
  {                                                                                                     \
    &Kiv##Family##SubMapSubI::GetTypeIndex,                                                             \
        &extractSub<Kiv##Family##SubMapSubI, KivEval##Family##SubMapExprI, KivEval##Family##SubMapSubI, \
                    KivEval##Family##SubMapSubLastDimI>                                                 \
  }

const KivExtractorEntry SubMapEntries[] = {
    KIV_SUB_MAP_ENTRIES(Int),           KIV_SUB_MAP_ENTRIES(Num),
    KIV_SUB_MAP_ENTRIES(IntExpr),       KIV_SUB_MAP_ENTRIES(NumExpr),
    KIV_SUB_MAP_ENTRIES(Symbol),        KIV_SUB_MAP_ENTRIES(IntCollection),
    KIV_SUB_MAP_ENTRIES(NumCollection), KIV_SUB_MAP_ENTRIES(SymbolCollection),
    KIV_SUB_MAP_ENTRIES(TupleSet),
};

#undef KIV_SUB_MAP_ENTRIES

}  // namespace

void KivRegisterSubMapExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, SubMapEntries);
}
