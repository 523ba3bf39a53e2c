// Collected maps and sub-map expressions of the modelling language as La objects.
//
// A map read at indexes that depend on decision variables becomes an element expression over the
// map's cells in row-major order (last dimension fastest). Each index becomes a La position with
// the range of positions it can reach; the positions are combined into one linear index. When the
// reachable box is the whole map, the element runs over every cell; when it is a part, only the
// cells inside the box are kept, and a fresh index over them is tied to the linear index.
#include "zovp/extraction/qel/qel_maps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/data_collection.h"
#include "kiv/exception.h"
#include "kiv/forall.h"
#include "kiv/int_fixed_array.h"
#include "kiv/map.h"
#include "kiv/map_index.h"
#include "kiv/map_item_expr.h"
#include "kiv/model_evaluator.h"
#include "kiv/ranges.h"
#include "kiv/sub_map_expr.h"
#include "kiv/tuple_set_expr.h"
#include "zovp/extraction/qel/qel_aggregates.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/solver/solver.h"

namespace {

using mapsExtractor = KivLaQelExtractorI;

// The largest integer of the modelling layer.
constexpr std::int64_t mapsIntMax = 9007199254740991LL;

// Turns a null result of a La factory into the out-of-memory exception, so that callers can pass
// the result straight into another factory call without testing it.
template <class T>
T* mapsMade(T* object) {
  if (!object) ZovLaThrowNoMemory();
  return object;
}

// Ends the extraction of the current expression. It serves for forms that have no La translation
// here, whereas broken assumptions about maps and indexers throw KivWrongUsage. Being noreturn, it
// may stand as the last statement of a function that returns a value.
[[noreturn]] void fail() { throw KivAlgorithm::ExtractFailure(); }

// Ranges, ground values and the decision-variable test all come from the advanced evaluator
// interface, so a solver whose evaluator does not offer it is a usage error. Callers may use the
// result without a null test.
KivAdvModelEvaluatorI* evaluatorOf(mapsExtractor& x) {
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(x.getSolver()->getModelEvaluator());
  if (!evaluator) throw KivWrongUsage("ASSERT FAILED: Using empty KivAdvModelEvaluator handle");
  return evaluator;
}

ZovLaObject* constant(mapsExtractor& x, double value, const char* name = nullptr) {
  return mapsMade(ZovLaConstant::make(x.getModel(), value, name));
}

// The opcode test is what justifies the static_cast. A null result means "not a constant"; the
// argument itself must not be null, since its opcode is read at once.
const ZovLaConstant* mapsAsConstant(const ZovLaObject* object) {
  return object->getOpCode() == ZovLaOp_Constant ? static_cast<const ZovLaConstant*>(object) : nullptr;
}

// Adds a constraint to the model as a statement of its own, beside the expression that needed it.
// positionsOf does not use this but hands its side constraints back, leaving the caller to add
// them.
void mark(mapsExtractor& x, ZovLaObject* constraint) { x.getModel()->addObject(mapsMade(constraint)); }

// Marks lo <= e <= hi.
void markBounds(mapsExtractor& x, ZovLaObject* e, std::int64_t lo, std::int64_t hi) {
  // The two bounds are separate constraints and no order is required of them: lo = 7 with hi = 4
  // is accepted and leaves e without any possible value, which is how an index that cannot reach
  // its map becomes infeasible.
  ZovLaModel* model = x.getModel();
  mark(x, ZovLaGreaterOrEqual::make(model, e, constant(x, static_cast<double>(lo))));
  mark(x, ZovLaLessOrEqual::make(model, e, constant(x, static_cast<double>(hi))));
}

// ---- collected maps --------------------------------------------------------------------------------

template <class Handle, class Unbound, class Map, class Visit>
void walkItems(mapsExtractor& x, Map* map, KivExtractableI* owner, Visit visit) {
  // Handle and Unbound appear in no parameter, so a caller has to name them, while Map and Visit
  // are deduced from the arguments.
  KivLaQelMaps::walkCollectedMap<Handle, Unbound>(
      dynamic_cast<KivAdvModelEvaluatorI*>(x.getSolver()->getModelEvaluator()), map, owner, visit);
}

template <class Visit>
void walkNumItems(mapsExtractor& x, KivNumCollectedMapI* map, KivExtractableI* owner, Visit visit) {
  walkItems<KivNumCollectedMap, KivNumCollectedMapUnboundException>(x, map, owner, visit);
}

// Asked before the items are read through an accessor for one kind of value, so a map of another
// kind stops here and is not read with the wrong accessor.
void requireKind(KivNumCollectedMapI* map, KivNumCollectedMap::Type kind) {
  if (map->getType() != kind) throw KivWrongUsage("ASSERT FAILED: ");
}

// The positions of target's index values: target's first index value and whether its indexer is
// an integer set.
struct IndexBase {
  // Subtracted from an index value to get its position, but only for targets that are not indexed
  // by a set; for a set, positions come from the places of the values in it.
  KivInt first;
  bool isSet;
  // Null unless isSet is true.
  KivDiscreteDataCollectionI* set;
};

template <class Map>
IndexBase indexBaseOf(mapsExtractor& x, Map* target) {
  return {target->getFirstIndex(evaluatorOf(x)), target->isIntSetIndexed(),
          target->isIntSetIndexed() ? target->getIntSetIndex() : nullptr};
}

// The La integer array of the values of an integer set (cached per array by the extractor).
ZovLaObject* setValues(mapsExtractor& x, KivDiscreteDataCollectionI* set) {
  // A null set contradicts the map's claim to be indexed by a set and is a usage error. A set
  // whose values are not integers merely has no La integer array, so it ends the extraction
  // instead.
  if (!set) throw KivWrongUsage("ASSERT FAILED: null indexer-set in a int-endexed collected-map.");
  if (!set->isIntCollection()) fail();
  KivIntArray values = static_cast<KivIntCollectionI*>(set)->getArray();
  return x.getIntArray(values.getImpl());
}

// Joins the side constraints into the caller's slot.
void joinIntoSlot(mapsExtractor& x, std::vector<ZovLaObject*>& sides, ZovLaObject*& slot) {
  // makeAndTree takes the first and last places, both included, so an empty list would give the
  // range 0 to -1. Returning early also leaves a null slot null, which callers read as "nothing to
  // add".
  if (sides.empty()) return;
  ZovLaObject* joined = x.makeAndTree(sides.data(), 0, static_cast<std::int64_t>(sides.size()) - 1);
  // A constraint already in the slot is kept by conjunction. extractInverse relies on this, since
  // it passes the same slot through two calls.
  slot = slot ? mapsMade(ZovLaAnd::make(x.getModel(), slot, joined)) : joined;
}

// Turns items that hold index values of a target map into 0-based positions in that map. New
// variables are made for the positions, and the constraints linking them to the items go into
// slot, not into the model, so the caller has to add slot for the positions to mean anything. The
// result keeps the order and the number of the items.
ZovLaObject* positionsOf(mapsExtractor& x, ZovLaObject* items, const IndexBase& base, ZovLaObject*& slot) {
  ZovLaModel* model = x.getModel();
  const std::int64_t k = items->getArgumentCount();
  // With integer indexes starting at 0, an index value is already its position, so the items are
  // returned as they are and slot is left alone.
  if (!base.isSet && base.first == 0) return items;
  std::vector<ZovLaObject*> positions;
  std::vector<ZovLaObject*> sides;
  if (base.isSet) {
    // For a set, a position p is a variable over the places of the set, linked by item =
    // values[p]. With the set {2, 5, 9}, p ranges over 0..2, and an item equal to 5 forces p = 1.
    ZovLaObject* values = setValues(x, base.set);
    const std::int64_t size = ZovLaElementCount(values);
    // There must be at least as many index values as items; a smaller set ends the extraction.
    if (size < k) fail();
    for (std::int64_t i = 0; i < k; ++i) {
      ZovLaObject* p = mapsMade(ZovLaIntVar::make(model, 0, size - 1));
      positions.push_back(p);
      sides.push_back(
          mapsMade(ZovLaEqual::make(model, items->getArgument(i), mapsMade(ZovLaIntElement::make(model, p, values)))));
    }
  } else {
    // Without a set, positions are the items shifted by the first index value, and one constant
    // node is shared by all the subtractions. With first = 1, an item ranging over 1..4 gets a
    // position over 0..3 and the constraint p = item - 1.
    ZovLaObject* c = constant(x, static_cast<double>(base.first));
    for (std::int64_t i = 0; i < k; ++i) {
      ZovLaObject* a = items->getArgument(i);
      // The shifted range is read from the variable's own minimum and maximum, so an item that is
      // any other kind of node, a constant included, ends the extraction.
      if (a->getOpCode() != ZovLaOp_IntVar) fail();
      auto* v = static_cast<ZovLaIntVar*>(a);
      ZovLaObject* p = mapsMade(ZovLaIntVar::make(model, v->getMin() - base.first, v->getMax() - base.first));
      positions.push_back(p);
      sides.push_back(mapsMade(ZovLaEqual::make(model, p, mapsMade(ZovLaMinus::make(model, a, c)))));
    }
  }
  joinIntoSlot(x, sides, slot);
  return mapsMade(ZovLaObjectArray::make(model, static_cast<std::int64_t>(positions.size()), positions.data()));
}

}  // namespace

namespace KivLaQelMaps {

// Builds one La array from the map's items in walk order. The kind is read once, before the walk,
// and decides for each item whether it is extracted as a variable or wrapped in a constant; a map
// of kind NumVars is refused as a usage error before any item is visited.
ZovLaObject* extractCollectedMapItems(mapsExtractor& x, KivNumCollectedMapI* map, KivExtractableI* owner) {
  std::vector<ZovLaObject*> items;
  KivNumCollectedMap handle(map);
  const KivNumCollectedMap::Type kind = handle.checkedImpl()->getType();
  if (kind == KivNumCollectedMap::NumVars) throw KivWrongUsage("ASSERT FAILED: ");
  walkNumItems(x, map, owner, [&](KivNumCollectedMap::Iterator& it) {
    if (kind == KivNumCollectedMap::IntVars)
      items.push_back(x.extractOperand(it.getIntVar()));
    else if (kind == KivNumCollectedMap::IntValues)
      items.push_back(constant(x, static_cast<double>(it.getImpl()->getIntValue())));
    else
      items.push_back(constant(x, it.getImpl()->getNumValue()));
  });
  return mapsMade(x.getModel()->makeArray(static_cast<std::int64_t>(items.size()), items.data()));
}

// Unlike extractCollectedMapItems, this yields an array of plain integers and not of La nodes, for
// the constraints that take their data as values: element tables and pack weights. A map of any
// other kind is a usage error.
ZovLaObject* extractCollectedMapIntValues(mapsExtractor& x, KivNumCollectedMapI* map, KivExtractableI* owner) {
  requireKind(KivNumCollectedMap(map).checkedImpl(), KivNumCollectedMap::IntValues);
  std::vector<std::int64_t> values;
  walkNumItems(x, map, owner, [&](KivNumCollectedMap::Iterator& it) { values.push_back(it.getImpl()->getIntValue()); });
  return mapsMade(ZovLaIntArray::make(x.getModel(), static_cast<std::int64_t>(values.size()), values.data()));
}

// The floating-point counterpart of extractCollectedMapIntValues. Only a map of kind NumValues is
// accepted, so integer values are not converted here.
ZovLaObject* extractCollectedMapNumValues(mapsExtractor& x, KivNumCollectedMapI* map, KivExtractableI* owner) {
  requireKind(KivNumCollectedMap(map).checkedImpl(), KivNumCollectedMap::NumValues);
  std::vector<double> values;
  walkNumItems(x, map, owner, [&](KivNumCollectedMap::Iterator& it) { values.push_back(it.getImpl()->getNumValue()); });
  return mapsMade(ZovLaFloatArray::make(x.getModel(), static_cast<std::int64_t>(values.size()), values.data()));
}

}  // namespace KivLaQelMaps

namespace {
// Walks a collected map of modelling objects (their kind must be 0).
template <class Visit>
void walkExtractableItems(mapsExtractor& x, KivExtractableCollectedMapI* map, KivExtractableI* owner, Visit visit) {
  // The kind is checked before the walk, so no item has been handed to the visitor when a map is
  // refused.
  if (KivExtractableCollectedMap(map).checkedImpl()->getType() != 0) throw KivWrongUsage("ASSERT FAILED: ");
  walkItems<KivExtractableCollectedMap, KivExtractableCollectedMapUnboundException>(x, map, owner, visit);
}
}  // namespace

namespace KivLaQelMaps {

// Appends the La object of each item, extracting it on the way, in walk order. Items already in
// the array stay in front.
void collectExtractableItems(mapsExtractor& x, ZovLaPtrArray& items, KivExtractableCollectedMapI* map,
                             KivExtractableI* owner) {
  walkExtractableItems(x, map, owner,
                       [&](KivExtractableCollectedMap::Iterator& it) { items.push(x.extractOperand(it.getIntVar())); });
}

// Collects the modelling objects themselves, where collectExtractableItems would extract each one
// into its La object.
void makeExtractableArray(mapsExtractor& x, KivExtractableArray& array, KivExtractableCollectedMapI* map,
                          KivExtractableI* owner) {
  walkExtractableItems(x, map, owner,
                       [&](KivExtractableCollectedMap::Iterator& it) { array.addPointer(it.getIntVar()); });
}

// Reads `values` as index values of `target`. The items are extracted first and then rebased by
// positionsOf, which may add link constraints to slot; the caller must add a non-null slot to the
// model.
ZovLaObject* makePositions(mapsExtractor& x, KivNumCollectedMapI* values, KivNumCollectedMapI* target,
                           ZovLaObject*& slot, KivExtractableI* owner) {
  ZovLaObject* items = extractCollectedMapItems(x, values, owner);
  return positionsOf(x, items, indexBaseOf(x, KivNumCollectedMap(target).checkedImpl()), slot);
}

// The same conversion for a target whose items are modelling objects, such as the interval maps.
// Only the target's indexing matters here; its items are not read.
ZovLaObject* makePositions(mapsExtractor& x, KivNumCollectedMapI* values, KivExtractableCollectedMapI* target,
                           ZovLaObject*& slot, KivExtractableI* owner) {
  ZovLaObject* items = extractCollectedMapItems(x, values, owner);
  return positionsOf(x, items, indexBaseOf(x, KivExtractableCollectedMap(target).checkedImpl()), slot);
}

// ---- positions of indexes ----------------------------------------------------------------------------

ZovLaObject* extractIndexExpressionPosition(mapsExtractor& x, KivIntExprI* index, KivDiscreteDataCollectionI* indexer,
                                            std::int64_t& lo, std::int64_t& hi) {
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(x);
  ZovLaModel* model = x.getModel();
  // An index whose variables the test does not see (under an aggregate over an index set) has no
  // value, or the value of the variables' bounds, which may lie outside the indexer: it is
  // extracted as a decision, whose values outside the indexer are refused as any decision's.
  std::int64_t position = -1;
  // An index free of decision variables is tried as a value first. Both a missing value and a
  // value absent from the indexer leave position negative, and the code then goes on to treat the
  // index as a decision.
  if (!evaluator->hasDecisionVar(index)) {
    try {
      position = indexer->getIndex(evaluator->getIntValueOf(index));
    } catch (const KivModelEvaluator::Unbound&) {
      position = -1;
    }
  }
  if (position >= 0) {
    // A known position is a range of one place, so this dimension adds a factor of 1 to the size
    // of the reachable box.
    lo = hi = position;
    return constant(x, static_cast<double>(position));
  }
  ZovLaObject* X = x.extractOperand(index);
  // The reachable values: the evaluator's range of the expression (an overflow while computing it
  // leaves the whole integer line).
  std::int64_t min = -mapsIntMax;
  std::int64_t max = mapsIntMax;
  try {
    // An expression without a numeric evaluation node keeps the full integer range set above,
    // which only makes the reachable box wider.
    auto* node = dynamic_cast<KivEvalNumExprI*>(evaluator->getOrExtractEvalExpr(index));
    if (node) {
      // Rounding inwards keeps just the integers inside the range: 1.2..4.7 becomes 2..4. The
      // comparison with the integer limit comes before the cast because converting a double
      // outside the range of int64 is undefined in C++, and the bounds may be infinite.
      const double a = std::ceil(node->getMin());
      const double b = std::floor(node->getMax());
      min = a < -static_cast<double>(mapsIntMax) ? -mapsIntMax : static_cast<std::int64_t>(a);
      max = b > static_cast<double>(mapsIntMax) ? mapsIntMax : static_cast<std::int64_t>(b);
    }
  } catch (const KivAdvModelEvaluator::Overflow&) {
    min = -mapsIntMax;
    max = mapsIntMax;
  }
  // In a range the position is just a subtraction, so no variable is needed. For the indexer 3..7
  // and an expression reaching 5..20, X is held within 3..7, lo = 5 - 3 = 2, hi = 7 - 3 = 4, and X
  // - 3 is returned. For an expression reaching 10..20, lo = 7 and hi = 4: hi below lo tells the
  // caller that nothing is reachable.
  if (indexer->isIntRange()) {
    const std::int64_t a = indexer->getIntValue(0);
    const std::int64_t b = a + indexer->getSize() - 1;
    markBounds(x, X, a, b);
    lo = std::max(a, min) - a;
    hi = std::min(max, b) - a;
    return mapsMade(ZovLaMinus::make(model, X, constant(x, static_cast<double>(a))));
  }
  // Integers with gaps need a position variable P with X = S[P]: for {2, 5, 9}, P ranges over
  // 0..2. The reach is the whole set, as the range computed above is not used to narrow it.
  if (indexer->isIntCollection()) {
    ZovLaObject* S = setValues(x, indexer);
    const std::int64_t size = ZovLaElementCount(S);
    mark(x, ZovLaIntMember::make(model, X, S));
    lo = 0;
    hi = size - 1;
    ZovLaObject* P = mapsMade(ZovLaIntVar::make(model, 0, size - 1));
    mark(x, ZovLaEqual::make(model, X, mapsMade(ZovLaIntElement::make(model, P, S))));
    return P;
  }
  // Reached when the indexer holds no integers, for which an integer expression has no position.
  fail();
}

}  // namespace KivLaQelMaps

namespace {

using KivLaQelMaps::extractIndexExpressionPosition;

// The position of a map level's index that is not an integer: a symbol or tuple expression over
// an indexer of symbols or tuples, a ground float over a float set. `slice` is a map of that level.
std::int64_t constantIndexPosition(mapsExtractor& x, KivMapExtractIndexI* index, KivDiscreteDataCollectionI* indexer,
                                   KivMapI* slice) {
  // Looks the value up and may return a negative position for one the indexer does not contain;
  // subMapIndex refuses it. An index that depends on decision variables ends the extraction here,
  // since only integer indexers support such an index.
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(x);
  if (indexer->isAnyCollection() || indexer->isTupleCollection() || indexer->isTupleSet()) {
    if (!index->isType(KivMapAnyExprIndexI::GetTypeInfo())) fail();
    KivExtractableI* expression = static_cast<KivMapAnyExprIndexI*>(index)->getExpression();
    if (evaluator->hasDecisionVar(expression)) fail();
    // The index must evaluate to a symbol or tuple node. The same node gives the position in both
    // cases, through getMapIndex for symbols and getTupleMapIndex for tuples, each of them asked
    // about the slice at this level.
    auto* node = dynamic_cast<KivEvalIndexExprI*>(evaluator->getOrExtractEvalExpr(expression));
    if (!node || !node->isAny()) throw KivWrongUsage("ASSERT FAILED: wrong eval type!");
    return indexer->isAnyCollection() ? node->getMapIndex(slice) : node->getTupleMapIndex(slice);
  }
  if (indexer->isNumCollection()) {
    if (!index->isType(KivMapNumExprIndexI::GetTypeInfo())) fail();
    KivNumExprI* expression = static_cast<KivMapNumExprIndexI*>(index)->getSimplifiedExpr();
    if (evaluator->hasDecisionVar(expression)) fail();
    return indexer->getIndex(static_cast<KivNum>(evaluator->getNumValueOf(expression)));
  }
  throw KivWrongUsage("ASSERT FAILED: wrong map indexer type");
}

// The map of the given depth below the root (all maps of one depth share their indexer).
KivMapI* sliceAt(KivMapI* root, KivInt depth) {
  // Goes down through the first cell of each map, which is enough because maps of one depth share
  // their indexer. Depth 0 returns the root itself; a cell on the way that is not a map is a usage
  // error.
  KivMapI* map = root;
  for (KivInt d = 0; d < depth && map; ++d) {
    const KivQelObject item = map->getAtAbsoluteIndex(0);
    if (!(item.getTag() & KivTagMap)) throw KivWrongUsage("Map Item is not a submap.");
    map = static_cast<KivMapI*>(item.getPointer());
  }
  return map;
}

// The La position of one level's index (lo and hi receive its reachable positions).
template <class Family>
ZovLaObject* subMapIndex(mapsExtractor& x, Family* level, KivDiscreteDataCollectionI* indexer, std::int64_t& lo,
                         std::int64_t& hi) {
  // Integer indexers accept an expression, which may be a decision, or a plain integer; every
  // other indexer needs a ground index. The level number counts from 1, so the slice for a level
  // lies at depth level - 1, and the outermost level uses the root map.
  KivMapExtractIndexI* index = level->getIndex();
  std::int64_t position;
  if (indexer->isIntCollection()) {
    if (index->isIntExprIndex()) {
      auto* expression = static_cast<KivIntExprI*>(static_cast<KivMapNumExprIndexI*>(index)->getSimplifiedExpr());
      return extractIndexExpressionPosition(x, expression, indexer, lo, hi);
    }
    if (!index->isIntIndex()) fail();
    position = indexer->getIndex(index->getIntIndex());
  } else {
    position = constantIndexPosition(x, index, indexer, sliceAt(level->getMap(), level->getLevel() - 1));
  }
  // A ground index that is not in the indexer has no cell to select, so the extraction ends before
  // a constant could be made from a negative position.
  if (position < 0) fail();
  lo = hi = position;
  return constant(x, static_cast<double>(position));
}

// The linearised index of a multi-dimensional map access, built from the last dimension to the
// first.
struct LinearIndex {
  // Sum of the positions times their strides, over the dimensions added so far.
  ZovLaObject* L = nullptr;
  // Smallest and, in sumHi, largest value that L can take, given the reach of each dimension.
  std::int64_t sumLo = 0;
  std::int64_t sumHi = 0;
  // Product of the sizes of the dimensions added so far, which is also the factor for the next
  // one. After the first dimension has been added it is the number of cells in the whole map.
  std::int64_t stride = 0;
  // Number of cells in the reachable box. elementOverBox compares it with stride to tell whether
  // the box is the whole map, and sets it to 0 for an empty reach.
  std::int64_t count = 1;
  // Stays true while the last dimension can move and all the others are fixed; the cells of the
  // box then follow one another and the last position alone can index them.
  bool onlyLast = true;

  // Must be called from the last dimension to the first, as each stride depends on the dimensions
  // after it. For a 3 by 4 map whose last index reaches 0..3 and whose first reaches 1..2, the
  // first call sets L = P1, the range 0..3, stride 4 and count 4. The second gives L = P1 + 4 *
  // P0, the range 4..11, stride 12 and count 8.
  void addDimension(mapsExtractor& x, bool last, ZovLaObject* P, std::int64_t lo0, std::int64_t hi0,
                    std::int64_t size) {
    ZovLaModel* model = x.getModel();
    const std::int64_t lo = std::max<std::int64_t>(lo0, 0);
    const std::int64_t hi = std::min<std::int64_t>(hi0, size - 1);
    if (last) {
      L = P;
      stride = size;
      // A last position with a single value rules out using it as the index by itself.
      if (lo == hi) onlyLast = false;
      sumLo = lo;
      sumHi = hi;
    } else {
      // The product is simplified where it can be: stride 1 gives P, a position fixed at 0 gives P
      // itself as the zero term, and one fixed at 1 gives the stride constant. Other cases build a
      // multiplication.
      ZovLaObject* s = constant(x, static_cast<double>(stride));
      ZovLaObject* term;
      if (stride == 0)
        term = s;
      else if (stride == 1)
        term = P;
      else if (const ZovLaConstant* c = mapsAsConstant(P))
        term = c->getValue() == 0 ? P : c->getValue() == 1 ? s : mapsMade(ZovLaTimes::make(model, s, P));
      else
        term = mapsMade(ZovLaTimes::make(model, s, P));
      L = mapsMade(ZovLaPlus::make(model, L, term));
      if (lo != hi) onlyLast = false;
      sumLo += lo * stride;
      sumHi += hi * stride;
      stride *= size;
      markBounds(x, P, lo, hi);
    }
    // The bounds on L follow from those on the positions but are stated as well. For the last
    // dimension L is P itself, so this call is also the one that bounds that position.
    markBounds(x, L, sumLo, sumHi);
    // An empty reach does not touch the count here; elementOverBox has already set it to 0, and it
    // stays 0 through the later dimensions.
    if (hi - lo + 1 > 0) count *= hi - lo + 1;
  }
};

// The cells of a map inside the box lo..hi (per dimension, clamped to the map) in row-major order
// (last dimension fastest), each with its flat position in the whole map.
template <class Visit>
void walkBox(mapsExtractor& x, KivAbstractMapI* map, const std::vector<std::int64_t>& lo,
             const std::vector<std::int64_t>& hi, Visit& visit) {
  // Visits cells like an odometer. In a 2 by 3 map with the box 0..1 by 1..2, the strides are 3
  // and 1 and the cells (0,1), (0,2), (1,1), (1,2) are visited with flat positions 1, 2, 4 and 5.
  const auto n = static_cast<KivInt>(lo.size());
  std::vector<std::int64_t> first(lo.size()), last(lo.size()), stride(lo.size());
  std::int64_t step = 1;
  for (KivInt d = n - 1; d >= 0; --d) {
    const std::int64_t size = map->getIndexer(d)->getSize();
    // Clamping lets a caller ask for the whole map with 0 and the largest integer as bounds,
    // whatever the sizes are. A dimension left empty by it means no cell is visited at all.
    first[d] = std::max<std::int64_t>(lo[d], 0);
    last[d] = std::min<std::int64_t>(hi[d], size - 1);
    if (first[d] > last[d]) return;
    stride[d] = step;
    step *= size;
  }
  KivIntFixedArray positions(x.getSolver()->getEnv(), n);
  // The destructor releases the position array by end() on every way out, including an exception
  // thrown by visit, which may extract expressions and so may fail.
  struct End {
    KivIntFixedArray& positions;
    ~End() { positions.end(); }
  } end{positions};
  for (KivInt d = 0; d < n; ++d) positions[d] = first[d];
  for (;;) {
    std::int64_t at = 0;
    for (KivInt d = 0; d < n; ++d) at += positions[d] * stride[d];
    visit(map->getAt(positions), at);
    // Advances the last dimension that is not yet at its end and resets those after it; when every
    // dimension is at its end, d drops below 0 and the walk is over.
    KivInt d = n - 1;
    while (d >= 0 && positions[d] == last[d]) {
      positions[d] = first[d];
      --d;
    }
    if (d < 0) return;
    ++positions[d];
  }
}

// What distinguishes the four families of sub-map expressions: the items of the map (integer or
// float values, integer or float expressions) and the La objects made of them.
struct IntValueCells {
  using Family = KivIntSubMapExprI;
  using Sub = KivIntSubMapSubI;
  static constexpr bool Expressions = false;
  std::vector<std::int64_t> values;
  // Cells are appended in the order of the walk, so the place of a value in the array is the
  // number that the element's index has to take.
  void add(mapsExtractor&, const KivQelObject& item) { values.push_back(item.getInt()); }
  ZovLaObject* array(mapsExtractor& x) {
    return mapsMade(ZovLaIntArray::make(x.getModel(), static_cast<std::int64_t>(values.size()), values.data()));
  }
  static ZovLaObject* element(mapsExtractor& x, ZovLaObject* index, ZovLaObject* array, const char* name) {
    return mapsMade(ZovLaIntElement::make(x.getModel(), index, array, name));
  }
  // An element whose index can only be -1, which is no place in its one-cell array, so no choice
  // of the index selects a value. The expression still needs an La object of the right type, and
  // this provides it without any cells.
  static ZovLaObject* emptyBox(mapsExtractor& x, const char* name) {
    const std::int64_t zero = 0;
    ZovLaModel* model = x.getModel();
    return element(x, mapsMade(ZovLaIntVar::make(model, -1, -1)), mapsMade(ZovLaIntArray::make(model, 1, &zero)), name);
  }
  // Without decision indexes the whole expression has one value, so a constant takes the place of
  // an element and the map's cells need not be collected.
  static ZovLaObject* ground(mapsExtractor& x, KivAdvModelEvaluatorI* evaluator, KivExtractableI* e, const char* name) {
    return constant(x, static_cast<double>(evaluator->getIntValueOf(e)), name);
  }
};

struct NumValueCells {
  using Family = KivNumSubMapExprI;
  using Sub = KivNumSubMapSubI;
  static constexpr bool Expressions = false;
  std::vector<double> values;
  void add(mapsExtractor&, const KivQelObject& item) { values.push_back(item.getNum()); }
  ZovLaObject* array(mapsExtractor& x) {
    return mapsMade(ZovLaFloatArray::make(x.getModel(), static_cast<std::int64_t>(values.size()), values.data()));
  }
  static ZovLaObject* element(mapsExtractor& x, ZovLaObject* index, ZovLaObject* array, const char* name) {
    return mapsMade(ZovLaFloatElement::make(x.getModel(), index, array, name));
  }
  // As for integer values, with a float cell so that the result stays a float expression.
  static ZovLaObject* emptyBox(mapsExtractor& x, const char* name) {
    const double zero = 0;
    ZovLaModel* model = x.getModel();
    return element(x, mapsMade(ZovLaIntVar::make(model, -1, -1)), mapsMade(ZovLaFloatArray::make(model, 1, &zero)),
                   name);
  }
  static ZovLaObject* ground(mapsExtractor& x, KivAdvModelEvaluatorI* evaluator, KivExtractableI* e, const char* name) {
    return constant(x, evaluator->getNumValueOf(e), name);
  }
};

// Maps of modelling expressions: the items are extracted; Typed makes a float expression array.
template <class FamilyT, class SubT, bool Typed>
struct ExpressionCells {
  using Family = FamilyT;
  using Sub = SubT;
  static constexpr bool Expressions = true;
  std::vector<ZovLaObject*> items;
  // A cell of the map holds a modelling expression, and walking a box extracts each one in it.
  // Keeping the box small therefore limits how many expressions enter the La model, not just the
  // array's length.
  void add(mapsExtractor& x, const KivQelObject& item) {
    KivExtractableI* expression = item.getExtractable();
    if (!expression) throw KivWrongUsage("eval: using an empty handle");
    items.push_back(x.extractOperand(expression));
  }
  ZovLaObject* array(mapsExtractor& x) {
    const auto n = static_cast<std::int64_t>(items.size());
    if constexpr (Typed)
      return mapsMade(x.getModel()->makeArray(n, items.data()));
    else
      return mapsMade(ZovLaObjectArray::make(x.getModel(), n, items.data()));
  }
  static ZovLaObject* element(mapsExtractor& x, ZovLaObject* index, ZovLaObject* array, const char* name) {
    return mapsMade(ZovLaObjectElement::make(x.getModel(), index, array, name));
  }
  // The single item must match the type of the family: a constant 0 for float expressions, and the
  // index variable itself, an integer expression, for the others.
  static ZovLaObject* emptyBox(mapsExtractor& x, const char* name) {
    ZovLaModel* model = x.getModel();
    ZovLaObject* v = mapsMade(ZovLaIntVar::make(model, -1, -1));
    ZovLaObject* item = Typed ? constant(x, 0) : v;
    return element(x, v, mapsMade(ZovLaObjectArray::make(model, 1, &item)), name);
  }
  // Ground indexes select one item, which is extracted.
  static ZovLaObject* ground(mapsExtractor& x, KivAdvModelEvaluatorI* evaluator, KivExtractableI* e, const char*) {
    // Asks the evaluator which cell the ground indexes select and extracts that one alone. The
    // name is not passed on, since the selected expression is an object in its own right.
    KivExtractableI* selected = evaluator->getSelectedExpression(e);
    if (!selected) fail();
    return x.extractOperand(selected);
  }
};
using IntExprCells = ExpressionCells<KivIntExprSubMapExprI, KivIntExprSubMapSubI, false>;
using NumExprCells = ExpressionCells<KivNumExprSubMapExprI, KivNumExprSubMapSubI, true>;

// Whether an index of the chain of levels depends on decision variables.
template <class Cells>
bool hasDecisionIndex(KivAdvModelEvaluatorI* evaluator, typename Cells::Family* level) {
  return KivLaQelMaps::subMapHasDecisionIndex<typename Cells::Family, typename Cells::Sub>(evaluator, level);
}

// The element over the cells of a multi-dimensional map that the positions can reach. position(d,
// indexer, lo, hi) gives the La position of dimension d (null: no more dimensions), called from the
// last dimension to the first.
template <class Cells, class Position>
ZovLaObject* elementOverBox(mapsExtractor& x, KivAbstractMapI* map, const char* name, Position position) {
  const KivInt n = map->getNbDim();
  // The bounds start at -1 and -2, an empty range, so a dimension never filled in counts as having
  // no reach.
  std::vector<ZovLaObject*> P(static_cast<std::size_t>(n), nullptr);
  std::vector<std::int64_t> lo(static_cast<std::size_t>(n), -1);
  std::vector<std::int64_t> hi(static_cast<std::size_t>(n), -2);
  LinearIndex linear;
  for (KivInt d = n - 1; d >= 0; --d) {
    KivDiscreteDataCollectionI* indexer = map->getIndexer(d);
    P[d] = position(d, indexer, lo[d], hi[d]);
    if (!P[d]) break;
    // Set before addDimension, which leaves a count of 0 unchanged. The bounds of the dimension
    // are still stated there, so an index that cannot reach the map also makes the model
    // infeasible.
    if (hi[d] < lo[d]) linear.count = 0;
    linear.addDimension(x, d == n - 1, P[d], lo[d], hi[d], indexer->getSize());
  }
  // Leaves before any cell is visited, so no item is extracted for an access that cannot reach the
  // map.
  if (linear.count <= 0) return Cells::emptyBox(x, name);
  Cells cells;
  std::vector<std::int64_t> positions;
  auto visit = [&](const KivQelObject& item, std::int64_t at) {
    cells.add(x, item);
    positions.push_back(at);
  };
  // When every dimension reaches its full size the box is the whole map, as with count 12 for a 3
  // by 4 map. Flat positions then equal places in the array, so L serves directly as the index.
  if (linear.count == linear.stride) {
    std::vector<std::int64_t> all0(static_cast<std::size_t>(n), 0), all1(static_cast<std::size_t>(n), mapsIntMax);
    walkBox(x, map, all0, all1, visit);
    return Cells::element(x, linear.L, cells.array(x), name);
  }
  walkBox(x, map, lo, hi, visit);
  ZovLaModel* model = x.getModel();
  ZovLaObject* array = cells.array(x);
  ZovLaObject* index;
  // One full slice along the last dimension: in a 3 by 4 map with the first index fixed at 2, the
  // kept cells are 8..11 and the last position 0..3 already numbers them. No extra variable is
  // needed.
  if (linear.onlyLast && linear.count == map->getIndexer(n - 1)->getSize()) {
    index = P[n - 1];
  } else {
    // Otherwise the kept cells are renumbered from 0. In a 3 by 4 map with box 1..2 by 1..2, Q is
    // {5, 6, 9, 10} and index ranges over 0..3; L = Q[index] then links the access to the array,
    // so L = 9 selects place 2.
    index = mapsMade(ZovLaIntVar::make(model, 0, linear.count - 1));
    ZovLaObject* Q =
        mapsMade(ZovLaIntArray::make(model, static_cast<std::int64_t>(positions.size()), positions.data()));
    mark(x, ZovLaIntMember::make(model, linear.L, Q));
    mark(x, ZovLaEqual::make(model, linear.L, mapsMade(ZovLaIntElement::make(model, index, Q))));
  }
  return Cells::element(x, index, array, name);
}

template <class Cells>
ZovLaObject* extractSubMap(mapsExtractor& x, KivExtractableI* e) {
  using Family = typename Cells::Family;
  auto* expression = static_cast<Family*>(e);
  const char* name = e->getName();
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(x);
  // Ground indexes are tried first because they avoid building an element altogether. An
  // extraction failure raised on that path is passed on, while any other modelling exception leads
  // to the general path below.
  if (!hasDecisionIndex<Cells>(evaluator, expression)) {
    try {
      return Cells::ground(x, evaluator, e, name);
    } catch (const KivAlgorithm::ExtractFailure&) {
      throw;
    } catch (const KivException&) {
      // The test does not see the variables under an aggregate over an index set: an index without
      // a value, or whose bounds' value lies outside the map, is a decision, extracted below (and
      // refused there when it is none).
    }
  }
  KivMapI* map = expression->getMap();
  // An element needs at least one cell, so an empty map ends the extraction.
  if (map->getTotalSize() < 1) fail();
  const KivInt n = map->getNbDim();
  // With one dimension the position needs no linearising, and the array takes all the cells of the
  // map. The reach in lo and hi is not used; for an integer indexer the constraints stated with
  // the position keep it inside the map.
  if (n == 1) {
    std::int64_t lo = -1;
    std::int64_t hi = -2;
    ZovLaObject* P = subMapIndex(x, expression, map->getIndexer(0), lo, hi);
    Cells cells;
    std::vector<std::int64_t> all0(1, 0), all1(1, mapsIntMax);
    auto visit = [&](const KivQelObject& item, std::int64_t) { cells.add(x, item); };
    walkBox(x, map, all0, all1, visit);
    return Cells::element(x, P, cells.array(x), name);
  }
  // The expression itself is the level of the last dimension, and getParent leads towards the
  // first. The callback moves `level` on at each call, so it depends on being called once per
  // dimension from last to first, and it returns null once the root has been used.
  Family* level = expression;
  // The positions from the last dimension to the first, each from its level of the chain.
  return elementOverBox<Cells>(
      x, map, name,
      [&](KivInt, KivDiscreteDataCollectionI* indexer, std::int64_t& lo, std::int64_t& hi) -> ZovLaObject* {
        if (!level) return nullptr;
        ZovLaObject* P = subMapIndex(x, level, indexer, lo, hi);
        level =
            level->isType(Cells::Sub::GetTypeInfo()) ? static_cast<typename Cells::Sub*>(level)->getParent() : nullptr;
        return P;
      });
}

// ---- decision expressions ------------------------------------------------------------------------------

// Whether a subscript of a decision expression's instance is an expression over decision variables.
bool isDecisionSubscript(KivAdvModelEvaluatorI* evaluator, const KivQelObject& subscript) {
  // Literal integers, floats and symbols are never decisions. A tuple pattern carries an
  // expression without counting as extractable, so its tag is tested separately.
  if (!subscript.isExtractable() && subscript.getTag() != KivTagTuplePattern) return false;
  KivExtractableI* expression = subscript.getExtractable();
  return expression && evaluator->hasDecisionVar(expression);
}

// The La position of a subscript of a decision expression's instance in the indexer.
ZovLaObject* subscriptPosition(mapsExtractor& x, const KivQelObject& value, KivDiscreteDataCollectionI* indexer,
                               std::int64_t& lo, std::int64_t& hi) {
  // Each kind of indexer accepts its own subscripts: integers, or integer expressions that may be
  // decisions; symbols; and for floats a literal number or an expression free of decision
  // variables. Anything else ends the extraction, except an indexer of unknown kind, which is a
  // usage error.
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(x);
  const bool expression = value.isExtractable() || value.getTag() == KivTagTuplePattern;
  std::int64_t position;
  if (indexer->isIntCollection()) {
    // The integer tag is tested as a bit because an integer expression carries it together with
    // others, whereas the symbol and number tests below compare the whole tag.
    if (!(value.getTag() & KivTagInt)) fail();
    if (expression) {
      auto* index = dynamic_cast<KivIntExprI*>(value.getExtractable());
      if (!index) fail();
      return KivLaQelMaps::extractIndexExpressionPosition(x, index, indexer, lo, hi);
    }
    position = indexer->getIndex(value.getInt());
  } else if (indexer->isAnyCollection()) {
    if (value.getTag() != KivTagSymbol) fail();
    position = indexer->getIndex(value.getSymbol());
  } else if (indexer->isNumCollection()) {
    if (expression) {
      auto* index = dynamic_cast<KivNumExprI*>(value.getExtractable());
      if (!index || evaluator->hasDecisionVar(index)) fail();
      position = indexer->getIndex(static_cast<KivNum>(evaluator->getNumValueOf(index)));
    } else if (value.getTag() == KivTagNum || value.getTag() == KivTagInt) {
      position = indexer->getIndex(value.getNum());
    } else {
      fail();
    }
  } else {
    throw KivWrongUsage("ASSERT FAILED: wrong map indexer type");
  }
  // A literal or ground subscript that is not in the indexer selects no instance.
  if (position < 0) fail();
  lo = hi = position;
  return constant(x, static_cast<double>(position));
}

// The element over the instances of the map that the subscripts of the instance can reach.
template <class Cells, class DExpr>
ZovLaObject* makeDExprElement(mapsExtractor& x, DExpr* instance) {
  KivAbstractMapI* map = instance->getOwner();
  // The instance must belong to a non-empty map and have exactly one subscript for each dimension,
  // as the callback below reads them by dimension number. Unlike the chain of sub-map levels,
  // these subscripts hold no state between calls.
  if (!map || map->getTotalSize() < 1) fail();
  const KivQelObjectArray& subscripts = instance->getSubscripts();
  if (subscripts.getSize() != map->getNbDim()) fail();
  return elementOverBox<Cells>(x, map, instance->getName(),
                               [&](KivInt d, KivDiscreteDataCollectionI* indexer, std::int64_t& lo, std::int64_t& hi) {
                                 return subscriptPosition(x, subscripts.get(d), indexer, lo, hi);
                               });
}

// A named decision expression stands for its defining expression, whose La object takes the name
// when it has none yet; an instance whose subscripts depend on decision variables stands for the
// element over the instances its subscripts can reach.
template <class DExpr, class Cells>
ZovLaObject* extractDExpr(mapsExtractor& x, KivExtractableI* e) {
  auto* instance = static_cast<DExpr*>(e);
  const KivQelObjectArray& subscripts = instance->getSubscripts();
  ZovLaObject* la = nullptr;
  // The element is built only if some subscript depends on decision variables; the scan stops at
  // the first one. With ground subscripts, or without an owner map, the instance already denotes
  // one definite expression.
  if (!subscripts.isEmpty() && instance->getOwner()) {
    KivAdvModelEvaluatorI* evaluator = evaluatorOf(x);
    bool decision = false;
    for (KivInt i = 0; i < subscripts.getSize() && !decision; ++i)
      decision = isDecisionSubscript(evaluator, subscripts.get(i));
    if (decision) la = makeDExprElement<Cells>(x, instance);
  }
  if (!la) la = x.extractOperand(instance->getExpr());
  if (!la) return nullptr;
  ZovLaModel* model = x.getModel();
  // The La object may be shared with other uses of the same expression, so a name it already has
  // is kept.
  if (e->getName() && !model->getName(*la)) model->setName(la, e->getName());
  return la;
}

// ---- the collected-map constraints -------------------------------------------------------------------

using KivLaQelMaps::extractCollectedMapIntValues;
using KivLaQelMaps::extractCollectedMapItems;
using KivLaQelMaps::extractCollectedMapNumValues;

// La(items of the one map), for the constraints over one collected map.
template <class Node, class La>
ZovLaObject* extractOverItems(mapsExtractor& x, KivExtractableI* e) {
  ZovLaObject* items = extractCollectedMapItems(x, static_cast<Node*>(e)->getCollectedMap(), e);
  return mapsMade(La::make(x.getModel(), items, e->getName()));
}

ZovLaObject* mapsExtractStandardDeviation(mapsExtractor& x, KivExtractableI* e) {
  ZovLaObject* items =
      extractCollectedMapItems(x, static_cast<KivStandardDeviationCollectedMapI*>(e)->getCollectedMap(), e);
  // Infinite bounds leave the value of the deviation unrestricted; limits come from the
  // constraints that use it.
  const double inf = std::numeric_limits<double>::infinity();
  return mapsMade(ZovLaStandardDeviation::make(x.getModel(), items, -inf, inf, e->getName()));
}

ZovLaObject* mapsExtractAllMinDistance(mapsExtractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivAllMinDistanceCollectedMapI*>(e);
  ZovLaObject* items = extractCollectedMapItems(x, node->getCollectedMap(), e);
  // The distance goes to La as a plain integer, so the offset is evaluated now and is not
  // extracted as an expression.
  const std::int64_t distance = x.evalInt(node->getOffset());
  return mapsMade(ZovLaAllMinDistance::make(x.getModel(), items, distance, e->getName()));
}

ZovLaObject* mapsExtractCount(mapsExtractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivCountCollectedMapI*>(e);
  KivIntExprI* value = node->getValue();
  // The counted value is passed as a plain integer, so it has to be present and independent of
  // variables. This is checked before the items are extracted.
  if (!value || x.dependsOnVariables(value)) fail();
  ZovLaObject* items = extractCollectedMapItems(x, node->getCollectedMap(), e);
  return mapsMade(ZovLaCount::make(x.getModel(), items, x.evalInt(value), e->getName()));
}

ZovLaObject* extractLex(mapsExtractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivLexCollectedMapI*>(e);
  ZovLaObject* first = extractCollectedMapItems(x, node->getCollectedMap1(), e);
  ZovLaObject* second = extractCollectedMapItems(x, node->getCollectedMap2(), e);
  // The two arrays are compared place by place and must be equally long. The sizes are known only
  // after extraction, and the exception reports both maps with their item counts.
  const std::int64_t n1 = first->getArgumentCount();
  const std::int64_t n2 = second->getArgumentCount();
  if (n1 != n2)
    throw KivNumCollectedMapMismatchSizeException(node->getCollectedMap1(), n1, node->getCollectedMap2(), n2, e);
  return mapsMade(ZovLaLexicographic::make(x.getModel(), first, second, e->getName()));
}

// The index of an element over a collected map, rebased to 0 when the map's first index value is
// not 0.
ZovLaObject* elementIndex(mapsExtractor& x, KivIntExprI* index, KivNumCollectedMapI* map) {
  if (!index) fail();
  ZovLaObject* la = x.extractOperand(index);
  // La arrays start at 0, so for a map whose first index value is 1, index 3 becomes place 2. When
  // the first value is 0 no subtraction node is made.
  const KivInt first = map->getFirstIndex(evaluatorOf(x));
  if (first != 0) la = mapsMade(ZovLaMinus::make(x.getModel(), la, constant(x, static_cast<double>(first))));
  return la;
}

ZovLaObject* mapsExtractIntElement(mapsExtractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivElementCollectedMapIntExprI*>(e);
  KivNumCollectedMapI* map = KivNumCollectedMap(node->getCollectedMap()).checkedImpl();
  // A map of variables needs an element over La objects. Everything else goes to the integer table
  // below, where a map that does not hold integer values is refused.
  if (map->getType() == KivNumCollectedMap::IntVars) {
    ZovLaObject* index = elementIndex(x, node->getIndex(), map);
    ZovLaObject* items = extractCollectedMapItems(x, map, e);
    return mapsMade(ZovLaObjectElement::make(x.getModel(), index, items, e->getName()));
  }
  ZovLaObject* index = elementIndex(x, node->getIndex(), map);
  ZovLaObject* values = extractCollectedMapIntValues(x, map, e);
  return mapsMade(ZovLaIntElement::make(x.getModel(), index, values, e->getName()));
}

ZovLaObject* mapsExtractNumElement(mapsExtractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivElementCollectedMapNumExprI*>(e);
  KivNumCollectedMapI* map = KivNumCollectedMap(node->getCollectedMap()).checkedImpl();
  // Only float values are accepted, so there is no branch for variables as in the integer element.
  ZovLaObject* values = extractCollectedMapNumValues(x, map, e);
  ZovLaObject* index = elementIndex(x, node->getIndex(), map);
  return mapsMade(ZovLaFloatElement::make(x.getModel(), index, values, e->getName()));
}

// A map of at most one dimension with integer indexes; inverse and pack need this so that index
// values can be turned into array places.
bool isIntIndexedVector(KivNumCollectedMapI* map) { return map->isIntIndexed() && map->getNbDim() <= 1; }

ZovLaObject* extractInverse(mapsExtractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivInverseCollectedMapI*>(e);
  KivNumCollectedMapI* f = KivNumCollectedMap(node->getCollectedMap1()).checkedImpl();
  KivNumCollectedMapI* g = KivNumCollectedMap(node->getCollectedMap2()).checkedImpl();
  if (!isIntIndexedVector(f) || !isIntIndexedVector(g)) fail();
  // The values of f are index values of g and the other way round, so each map is rebased by the
  // other's indexing. If g starts at 1, f(i) = 3 becomes place 2 in g. Both conversions gather
  // their links in one slot, which is added once after the inverse has been made.
  ZovLaObject* slot = nullptr;
  ZovLaObject* fp = KivLaQelMaps::makePositions(x, f, g, slot, e);
  ZovLaObject* gp = KivLaQelMaps::makePositions(x, g, f, slot, e);
  ZovLaObject* inverse = mapsMade(ZovLaInverse::make(x.getModel(), fp, gp, e->getName()));
  if (slot) mark(x, slot);
  return inverse;
}

ZovLaObject* mapsExtractPack(mapsExtractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivPackCollectedMapI*>(e);
  KivNumCollectedMapI* load = KivNumCollectedMap(node->getLoad()).checkedImpl();
  KivNumCollectedMapI* where = KivNumCollectedMap(node->getWhere()).checkedImpl();
  KivNumCollectedMapI* weight = KivNumCollectedMap(node->getWeight()).checkedImpl();
  if (!isIntIndexedVector(load) || where->getNbDim() >= 2 || weight->getNbDim() > 1 ||
      weight->getType() != KivNumCollectedMap::IntValues)
    fail();
  ZovLaObject* loads = extractCollectedMapItems(x, load, e);
  ZovLaObject* slot = nullptr;
  // The items of `where` name bins by the index values of `load`, so they are rebased by that map:
  // with loads indexed from 1, bin 1 becomes place 0. The weights stay plain integers, which is
  // why their kind is checked above.
  ZovLaObject* bins = KivLaQelMaps::makePositions(x, where, load, slot, e);
  ZovLaObject* weights = extractCollectedMapIntValues(x, weight, e);
  // The number of bins used is optional, and null stands for its absence.
  ZovLaObject* used = node->getNumBinUsed() ? x.extractOperand(node->getNumBinUsed()) : nullptr;
  ZovLaObject* pack = mapsMade(ZovLaPack::make(x.getModel(), loads, bins, weights, used, e->getName()));
  if (slot) mark(x, slot);
  return pack;
}

ZovLaObject* mapsExtractTable(mapsExtractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivTableConstraintMapI*>(e);
  // The tuple set is extracted through the extractor registered for its own class, so table
  // constraints need that registration; without it, or without a set, the extraction ends.
  KivLaObjectExtractor* tuples = x.getObjectExtractorAt(KivTupleSetExprI::GetTypeIndex());
  if (!tuples || !node->getValues()) fail();
  ZovLaObject* set = tuples->extract(x, node->getValues());
  if (!set) fail();
  ZovLaObject* vars = x.getObjectArray(node->getExprs().getImpl());
  ZovLaModel* model = x.getModel();
  // The same variables and tuples serve both forms: a compatible table lists the permitted
  // combinations, any other the excluded ones.
  if (node->getCompatible()) return mapsMade(ZovLaAllowedAssignments::make(model, vars, set, e->getName()));
  return mapsMade(ZovLaForbiddenAssignments::make(model, vars, set, e->getName()));
}

}  // namespace

namespace {

// The extractor is a template argument, so each instantiation is a plain function of one common
// signature. That lets the rows of the table below store it as a pointer, although
// registerQelFunction needs the function at compile time.
template <ZovLaObject* (*Fn)(KivLaQelExtractorI&, KivExtractableI*)>
void add(KivLaQelExtractorSet& set, KivInt typeIndex) {
  set.registerQelFunction<Fn>(typeIndex);
}

}  // namespace

void KivLaQelRegisterMapExtractors(KivLaQelExtractorSet& set) {
  struct Row {
    // Kept as a function and called only when the row is registered, so building the table asks
    // for no type index.
    KivInt (*typeIndex)();
    void (*add)(KivLaQelExtractorSet& set, KivInt typeIndex);
  };
  // One registration per class: the constraints over collected maps, then the sub-map families
  // (root and deeper forms share their family's extractor), then the forall, whose instances are
  // extracted combination by combination (a later registration of the class table replaces it).
  const Row rows[] = {
      {&KivAllDiffCollectedMapI::GetTypeIndex, &add<&extractOverItems<KivAllDiffCollectedMapI, ZovLaAlldiff>>},
      {&KivStrongCollectedMapI::GetTypeIndex, &add<&extractOverItems<KivStrongCollectedMapI, ZovLaStrong>>},
      {&KivAllMinDistanceCollectedMapI::GetTypeIndex, &add<&mapsExtractAllMinDistance>},
      {&KivCountCollectedMapI::GetTypeIndex, &add<&mapsExtractCount>},
      {&KivStandardDeviationCollectedMapI::GetTypeIndex, &add<&mapsExtractStandardDeviation>},
      {&KivLexCollectedMapI::GetTypeIndex, &add<&extractLex>},
      {&KivElementCollectedMapIntExprI::GetTypeIndex, &add<&mapsExtractIntElement>},
      {&KivElementCollectedMapNumExprI::GetTypeIndex, &add<&mapsExtractNumElement>},
      {&KivInverseCollectedMapI::GetTypeIndex, &add<&extractInverse>},
      {&KivPackCollectedMapI::GetTypeIndex, &add<&mapsExtractPack>},
      {&KivTableConstraintMapI::GetTypeIndex, &add<&mapsExtractTable>},
      {&KivIntSubMapRootI::GetTypeIndex, &add<&extractSubMap<IntValueCells>>},
      {&KivIntSubMapSubI::GetTypeIndex, &add<&extractSubMap<IntValueCells>>},
      {&KivNumSubMapRootI::GetTypeIndex, &add<&extractSubMap<NumValueCells>>},
      {&KivNumSubMapSubI::GetTypeIndex, &add<&extractSubMap<NumValueCells>>},
      {&KivIntExprSubMapRootI::GetTypeIndex, &add<&extractSubMap<IntExprCells>>},
      {&KivIntExprSubMapSubI::GetTypeIndex, &add<&extractSubMap<IntExprCells>>},
      {&KivNumExprSubMapRootI::GetTypeIndex, &add<&extractSubMap<NumExprCells>>},
      {&KivNumExprSubMapSubI::GetTypeIndex, &add<&extractSubMap<NumExprCells>>},
      {&KivIntDExprI::GetTypeIndex, &add<&extractDExpr<KivIntDExprI, IntExprCells>>},
      {&KivNumDExprI::GetTypeIndex, &add<&extractDExpr<KivNumDExprI, NumExprCells>>},
      {&KivForAllI::GetTypeIndex, &add<&KivLaQelExtractForall>},
  };
  for (const Row& row : rows) row.add(set, row.typeIndex());
}
