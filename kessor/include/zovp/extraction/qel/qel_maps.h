// The extraction of the modelling language's maps into La objects: collected maps (the arguments of
// the global constraints) become La arrays, and maps read at decision-variable indexes become
// element expressions over the flattened map, restricted to the cells the indexes can reach.
#pragma once

#include <cstdint>

#include "kiv/adv_model_evaluator.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/exception.h"
#include "kiv/map_index.h"
#include "zovp/la/la_array.h"

class KivDiscreteDataCollectionI;
class KivExtractableArray;
class KivExtractableCollectedMapI;
class KivExtractableI;
class KivIntExprI;
class KivLaQelExtractorI;
class KivLaQelExtractorSet;
class KivNumCollectedMapI;

// Registers the extractors of the collected-map constraints, of the sub-map expressions over maps
// of values and of expressions, and of the forall over ground generators.
void KivLaQelRegisterMapExtractors(KivLaQelExtractorSet& set);

// The walkers of collected maps. `owner` is the modelling object being extracted: the collected
// map's unbound and range errors are raised again with it recorded.
namespace KivLaQelMaps {

// Walks the items of a collected map (Handle: its handle class, Unbound: its unbound error) for the
// model evaluator, item by item, then applies the map's size check. The iterator is ended on every
// path. The unbound error of a sub-expression is raised again with `owner` recorded, or with the
// data it came with when owner is null. Empty handles: the map's, "ASSERT FAILED: Using empty
// KivAdvModelEvaluator handle" for a null evaluator, then the iterator's.
template <class Handle, class Unbound, class Map, class Visit>
void walkCollectedMap(KivAdvModelEvaluatorI* evaluator, Map* map, KivExtractableI* owner, Visit visit) {
  Handle handle(map);
  handle.checkedImpl();
  if (!evaluator) throw KivWrongUsage("ASSERT FAILED: Using empty KivAdvModelEvaluator handle");
  typename Handle::Iterator it(handle, evaluator);
  struct End {
    typename Handle::Iterator& it;
    ~End() {
      if (it.getImpl()) it.end();
    }
  } end{it};
  if (!it.getImpl()) throw KivWrongUsage(Handle::Texts::EmptyIterator);
  KivInt count = 0;
  try {
    for (; it.getImpl()->ok(); it.getImpl()->next(), ++count) visit(it);
  } catch (const Unbound& e) {
    throw Unbound(e.getMap(), owner ? owner : e.getContext(), e.getSubExpression());
  }
  it.end();
  map->checkRange(evaluator, count);
}

// A La object array of the items: the La objects of variables, constants of values.
ZovLaObject* extractCollectedMapItems(KivLaQelExtractorI& x, KivNumCollectedMapI* map, KivExtractableI* owner);
// A La integer (float) array of the values of a collected map of integers (floats).
ZovLaObject* extractCollectedMapIntValues(KivLaQelExtractorI& x, KivNumCollectedMapI* map, KivExtractableI* owner);
ZovLaObject* extractCollectedMapNumValues(KivLaQelExtractorI& x, KivNumCollectedMapI* map, KivExtractableI* owner);
// Appends the La objects of the items of a collected map of modelling objects.
void collectExtractableItems(KivLaQelExtractorI& x, ZovLaPtrArray& items, KivExtractableCollectedMapI* map,
                             KivExtractableI* owner);
// The items of `values` are index values of `target`: a La object array of their positions
// 0..n-1 in target's items. The side constraints that tie them are joined into `slot` (a La
// conjunction, or null when none is needed); the caller marks it after making its constraint.
ZovLaObject* makePositions(KivLaQelExtractorI& x, KivNumCollectedMapI* values, KivNumCollectedMapI* target,
                           ZovLaObject*& slot, KivExtractableI* owner);
// The same positions into the items of a collected map of modelling objects.
ZovLaObject* makePositions(KivLaQelExtractorI& x, KivNumCollectedMapI* values, KivExtractableCollectedMapI* target,
                           ZovLaObject*& slot, KivExtractableI* owner);
// Appends the items themselves of a collected map of modelling objects to a modelling-layer array.
void makeExtractableArray(KivLaQelExtractorI& x, KivExtractableArray& array, KivExtractableCollectedMapI* map,
                          KivExtractableI* owner);

// Whether an index of the chain of levels of a sub-map (Family: the family's class, Sub: its deeper
// class) depends on decision variables.
template <class Family, class Sub>
bool subMapHasDecisionIndex(KivModelEvaluatorI* evaluator, Family* level) {
  for (Family* l = level; l;) {
    KivMapExtractIndexI* index = l->getIndex();
    if (index->isExtractableIndex() && evaluator->hasDecisionVar(index->getExtractable())) return true;
    l = l->isType(Sub::GetTypeInfo()) ? static_cast<Sub*>(l)->getParent() : nullptr;
  }
  return false;
}

// The La position of an integer index expression in an indexer of integers; lo and hi receive the
// reachable positions (hi < lo when none).
ZovLaObject* extractIndexExpressionPosition(KivLaQelExtractorI& x, KivIntExprI* index,
                                            KivDiscreteDataCollectionI* indexer, std::int64_t& lo, std::int64_t& hi);

}  // namespace KivLaQelMaps
