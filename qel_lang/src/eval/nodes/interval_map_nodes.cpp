/*
 * Turns a collected map of interval variables into the vector of their evaluation nodes. One walk
 * over the map checks, looks up, links and refreshes each item, and the member function runs the
 * same walk on its own source without linking a dependent.
 */
#include "interval_map_nodes.h"

#include "kiv/collected_map.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/exception.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scope_guard.h"
#include "kivqel/eval/model_evaluator.h"

KIV_RTTI_DEFINE(KivEvalExtractableCollectedMapI, KivEvalExprI)
KIV_RTTI_DEFINE(KivEvalRealExtractableCollectedMapI, KivEvalExtractableCollectedMapI)

std::vector<KivEvalIntervalExprI*> KivEvalMakeIntervalArray(KivAdvModelEvaluatorI* evaluator,
                                                            KivExtractableCollectedMapI* map, KivEvalExprI* dependent) {
  if (evaluator == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty KivAdvModelEvaluator handle");
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty KivExtractableCollectedMap handle");
  if (map->getType() != 0) throw KivWrongUsage("KivEvalExtractableCollectedMapI::makeEvalIntervalArray: invalid type");
  std::vector<KivEvalIntervalExprI*> nodes;
  KivExtractableCollectedMap::Iterator items(map, evaluator);
  // The guard ends the iterator on every way out, including the throws inside the loop.
  KivAtScopeExit close([&items] { items.end(); });
  for (; items.getImpl()->ok(); items.getImpl()->next()) {
    KivExtractableI* item = items.getIntVar();
    if (item == nullptr || !item->isType(KivIntervalVarI::GetTypeInfo()))
      throw KivWrongUsage("KivExtractableCollectedMap::Iterator::getIntVar : Bad type of item.");
    auto* node = dynamic_cast<KivEvalIntervalExprI*>(evaluator->getOrExtractEvalExpr(item));
    if (node == nullptr) throw KivAlgorithm::NotExtractedException(evaluator, item);
    // An item met twice is registered once as a dependency, yet it still takes two places in the
    // result.
    if (dependent != nullptr && !node->hasDependent(dependent)) node->addDependent(dependent);
    node->refresh();
    nodes.push_back(node);
  }
  // The number of items is known only after the walk, so the size check comes last.
  map->checkRange(evaluator, static_cast<KivInt>(nodes.size()));
  return nodes;
}

std::vector<KivEvalIntervalExprI*> KivEvalExtractableCollectedMapI::makeEvalIntervalArray() {
  return KivEvalMakeIntervalArray(evaluator_, static_cast<KivExtractableCollectedMapI*>(source_), nullptr);
}
