// The language's interval-map constraints: the isomorphism and the multiple span between two
// collected maps of intervals, with the optional map of indexes of the second map's intervals.
#include "extraction/qel/qel_interval_maps.h"

#include "extraction/ksr_extractors.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/collected_map.h"
#include "kiv/scheduling/adv_constraints.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/extraction/qel/qel_maps.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/solver/solver.h"

namespace {

using intervalMapsExtractor = KivLaQelExtractorI;

// The item array draws on the extractor's allocator and is filled in the order in which the map is
// walked, which fixes each interval's place in the La array.
ZovLaObject* intervalMapsItems(intervalMapsExtractor& x, KivExtractableCollectedMapI* map, KivExtractableI* owner) {
  ZovLaPtrArray items(&x.getAllocator());
  KivLaQelMaps::collectExtractableItems(x, items, map, owner);
  return KivLaMade(ZovLaIntervalVarArray::make(x.getModel(), items.size, items.buffer));
}

KivAdvModelEvaluatorI* intervalMapsEvaluator(intervalMapsExtractor& x) {
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(x.getSolver()->getModelEvaluator());
  if (!evaluator) throw KivWrongUsage("ASSERT FAILED: Using empty KivAdvModelEvaluator handle");
  return evaluator;
}

ZovLaObject* intervalMapsExtract(intervalMapsExtractor& x, KivExtractableI* e) {
  auto* c = static_cast<KivAdvIntervalMapConstraintI*>(e);
  std::int64_t flag = c->isIsomorphism() ? 1 : 0;
  ZovLaObject* a1 = intervalMapsItems(x, c->getMap1(), e);
  ZovLaObject* a2 = intervalMapsItems(x, c->getMap2(), e);
  // Without an index map the constraint gets no positions, and the count passed beside them is 0.
  if (!c->getIndexMap())
    return KivLaMade(ZovLaIntervalMapConstraint::make(x.getModel(), flag, a1, a2, nullptr, 0, e->getName()));
  // The index map's values are turned into positions in the first map, so that map must be
  // integer-indexed with a single dimension; any other shape raises the dimension exception.
  KivExtractableCollectedMapI* first = KivExtractableCollectedMap(c->getMap1()).checkedImpl();
  if (!first->isIntIndexed() || first->getNbDim() > 1)
    throw KivWrongExtractableCollectedMapDimensionException(c->getMap1(), 1, e);
  KivAdvModelEvaluatorI* evaluator = intervalMapsEvaluator(x);
  std::int64_t n;
  // A given size must not depend on decision variables and is rebased by the first map's first
  // index value: size 5 with first index 1 gives n = 4. When no size is given, n is the number of
  // intervals in the first map.
  if (KivIntExprI* size = c->getValue()) {
    if (evaluator->hasDecisionVar(size)) throw KivAlgorithm::ExtractFailure();
    n = evaluator->getIntValueOf(size) - first->getFirstIndex(evaluator);
  } else {
    n = a1->getArgumentCount();
  }
  ZovLaObject* slot = nullptr;
  ZovLaObject* positions = KivLaQelMaps::makePositions(x, c->getIndexMap(), c->getMap1(), slot, e);
  ZovLaObject* made =
      KivLaMade(ZovLaIntervalMapConstraint::make(x.getModel(), flag, a1, a2, positions, n, e->getName()));
  // A non-null slot holds the constraints tying newly made position variables to the index map's
  // items; unless it is added, those positions would be free.
  if (slot) x.getModel()->addObject(KivLaMade(slot));
  return made;
}

}  // namespace

void KivLaQelRegisterIntervalMaps(KivLaQelExtractorSet& set) {
  set.registerQelFunction<&intervalMapsExtract>(KivAdvIntervalMapConstraintI::GetTypeIndex());
}
