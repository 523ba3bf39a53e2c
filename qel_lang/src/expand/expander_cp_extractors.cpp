// The expander's tables for constraint-programming models: collected maps (the arrays of
// comprehensions that global constraints and scheduling constraints take) become maps over
// 0..n-1 holding their items once these can be enumerated; scheduling decision objects stay
// shared; an element of an array of scheduling objects becomes the object its keys select.
#include <vector>

#include "expander_rules.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/scope_guard.h"

namespace {

using namespace kivqel_expander;

// A one-dimension map over 0..n-1 holding the items, their leaf tag given.
KivMapI* mapOfItems(KivEnvI* env, const std::vector<KivQelObject>& items, std::int32_t leafTag) {
  KivArray indexers(KivEnv(env), 0);
  KivAtScopeExit endIndexers([&indexers] { indexers.end(); });
  indexers.add(new (env) KivIntRangeI(env, 0, static_cast<KivInt>(items.size()) - 1));
  KivMapI* map = KivMapI::makeFromIndexSets(env, indexers, leafTag);
  for (std::size_t i = 0; i < items.size(); ++i) map->setAt(static_cast<KivInt>(i), items[i]);
  return map;
}

// Whether the collected map's items can be enumerated here: its comprehension can be iterated.
bool enumerable(KivAdvExpanderI* expander, Evaluator* evaluator, KivComprehensionI* comprehension) {
  if (evaluator == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty KivAdvModelEvaluator handle");
  return comprehension == nullptr || expander->isComprehensionEvaluable(comprehension);
}

// A numeric collected map: the items by the map's kind, integer or float variables (each of the
// map's kind), integers or floats.
KivExtractableI* numericCollectedMap(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* collected = dynamic_cast<KivRealNumCollectedMapI*>(object);
  if (collected == nullptr) throw KivWrongUsage("ASSERT FAILED: ");
  if (!enumerable(expander, evaluator, collected->getComprehension())) return nullptr;
  const std::int32_t kind = collected->getType();
  if (kind < KivNumCollectedMap::NumValues || kind > KivNumCollectedMap::IntVars) return nullptr;
  std::vector<KivQelObject> items;
  std::int32_t leafTag = kind == KivNumCollectedMap::IntValues ? KivTagInt : KivTagNum;
  {
    KivNumCollectedMap::Iterator it(collected, evaluator);
    KivAtScopeExit endIterator([&it] { it.end(); });
    for (; it.getImpl()->ok(); it.getImpl()->next()) {
      if (kind == KivNumCollectedMap::IntVars || kind == KivNumCollectedMap::NumVars) {
        KivExtractableI* variable = kind == KivNumCollectedMap::IntVars ? it.getIntVar() : it.getNumVar();
        items.emplace_back(variable);
      } else if (kind == KivNumCollectedMap::IntValues) {
        items.emplace_back(it.getImpl()->getIntValue());
      } else {
        items.emplace_back(it.getImpl()->getNumValue());
      }
    }
  }
  if (kind == KivNumCollectedMap::IntVars || kind == KivNumCollectedMap::NumVars)
    leafTag = items.empty() ? KivTagIntExpr : items.front().getTag();
  KivEnvI* env = expander->getEnv();
  return new (env)
      KivMapAsNumCollectedMapI(env, mapOfItems(env, items, leafTag), static_cast<KivNumCollectedMap::Type>(kind));
}

// A collected map of modelling objects (intervals): the items, shared.
KivExtractableI* extractableCollectedMap(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* collected = dynamic_cast<KivRealExtractableCollectedMapI*>(object);
  if (collected == nullptr) throw KivWrongUsage("ASSERT FAILED: ");
  if (!enumerable(expander, evaluator, collected->getComprehension())) return nullptr;
  if (collected->getType() != 0) return nullptr;
  std::vector<KivQelObject> items;
  {
    KivExtractableCollectedMap::Iterator it(collected, evaluator);
    KivAtScopeExit endIterator([&it] { it.end(); });
    for (; it.getImpl()->ok(); it.getImpl()->next())
      items.emplace_back(KivTagObject, reinterpret_cast<KivInt>(it.getIntVar()));
  }
  KivEnvI* env = expander->getEnv();
  return new (env) KivMapAsExtractableCollectedMapI(env, mapOfItems(env, items, KivTagObject), 0);
}

}  // namespace

KivExpanderCPExtractor::~KivExpanderCPExtractor() = default;

void KivExpanderCPExtractor::registerAll() {
  add<KivRealNumCollectedMapI>(*this, numericCollectedMap);
  add<KivRealExtractableCollectedMapI>(*this, extractableCollectedMap);
}

KivExpanderSchedulingExtractor::~KivExpanderSchedulingExtractor() = default;

void KivExpanderSchedulingExtractor::registerAll() {
  add<KivIntervalVarI>(*this, keep);
  add<KivIntervalSequenceVarI>(*this, keep);
  add<KivCumulAtomI>(*this, keep);
  add<KivStateFunctionI>(*this, keep);
  add<KivAdvPiecewiseFunctionI>(*this, keep);
  addSubMaps<KivIntervalVarSubMapExprI, KivIntervalVarSubMapRootI, KivIntervalVarSubMapSubI, ItemKind::Scheduling>(
      *this);
  addSubMaps<KivIntervalSequenceVarSubMapExprI, KivIntervalSequenceVarSubMapRootI, KivIntervalSequenceVarSubMapSubI,
             ItemKind::Scheduling>(*this);
  addSubMaps<KivCumulFunctionExprSubMapExprI, KivCumulFunctionExprSubMapRootI, KivCumulFunctionExprSubMapSubI,
             ItemKind::Scheduling>(*this);
  addSubMaps<KivStateFunctionExprSubMapExprI, KivStateFunctionExprSubMapRootI, KivStateFunctionExprSubMapSubI,
             ItemKind::Scheduling>(*this);
  addSubMaps<KivAdvPiecewiseFunctionExprSubMapExprI, KivAdvPiecewiseFunctionSubMapRootI,
             KivAdvPiecewiseFunctionSubMapSubI, ItemKind::Scheduling>(*this);
}
