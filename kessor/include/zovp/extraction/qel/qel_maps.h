// The extraction of the modelling language's maps into La objects: collected maps (the arguments of
// the global constraints) become La arrays, and maps read at decision-variable indexes become
// element expressions over the flattened map, restricted to the cells the indexes can reach.
#pragma once

#include <cstdint>

#include "zovp/la/la_array.h"

class KivDiscreteDataCollectionI;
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

// The La position of an integer index expression in an indexer of integers; lo and hi receive the
// reachable positions (hi < lo when none).
ZovLaObject* extractIndexExpressionPosition(KivLaQelExtractorI& x, KivIntExprI* index,
                                            KivDiscreteDataCollectionI* indexer, std::int64_t& lo, std::int64_t& hi);

}  // namespace KivLaQelMaps
