// The nodes of the collected maps of modelling objects that the scheduling constraints take (an
// array of intervals, two arrays appended, the array of a comprehension), and the interval nodes
// of such a map in its order.
#pragma once

#include <vector>

#include "interval_nodes.h"

class KivExtractableCollectedMapI;

// The nodes of the items of a map of interval variables, in the map's order: each extracted on
// first use and refreshed, with `dependent` (when given) made its dependent. KivWrongUsage
// "KivEvalExtractableCollectedMapI::makeEvalIntervalArray: invalid type" for a map of other
// objects, "KivExtractableCollectedMap::Iterator::getIntVar : Bad type of item." for an item that
// is not an interval, "ASSERT FAILED: Using empty KivExtractableCollectedMap handle" without a
// map; the map's range exception when it is indexed by an integer range of another size.
std::vector<KivEvalIntervalExprI*> KivEvalMakeIntervalArray(KivAdvModelEvaluatorI* evaluator,
                                                            KivExtractableCollectedMapI* map, KivEvalExprI* dependent);

// A collected map of modelling objects, read item by item when asked.
class KivEvalExtractableCollectedMapI : public KivEvalExprI {
  KIV_RTTI_DECLARE(KivEvalExtractableCollectedMapI)
public:
  using KivEvalExprI::KivEvalExprI;
  std::vector<KivEvalIntervalExprI*> makeEvalIntervalArray();
};

// The array of a comprehension.
class KivEvalRealExtractableCollectedMapI : public KivEvalExtractableCollectedMapI {
  KIV_RTTI_DECLARE(KivEvalRealExtractableCollectedMapI)
public:
  using KivEvalExtractableCollectedMapI::KivEvalExtractableCollectedMapI;
};
