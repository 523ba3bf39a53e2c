// Solution collections of scheduling elements: an interval as a tuple of its presence and times, a
// sequence as the tuple set of its intervals in solution order, a cumul or state function as the
// step function of its segments, and the maps of them for arrays; cached under the element's name
// like the maps of numeric solution values.
#include <sstream>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/int_fixed_array.h"
#include "kiv/map.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/scope_guard.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/printer.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/type.h"
#include "kivqel/refcount.h"
#include "kivqel/solution_getter.h"

namespace {

constexpr const char* ScheduleSolutionUnit = "src/elementtable";
// Appended to the source object's display name, so an interval named "a" gives a set named
// "a.solutionValue". The cache key is the plain element name, without this suffix.
constexpr const char* ScheduleSolutionSuffix = ".solutionValue";

// Decides how a new collection is owned. With a reference count manager in the environment it is
// registered and later released by count; without one, KivQelReleaseSolutionCollection deletes it
// directly.
bool scheduleSolutionCounting(KivEnvI* env) { return env->getSlot(KivEnvSlotRefCountManager) != nullptr; }

// Polls for a pending abort, so that a long build can be stopped between two steps. A null handler
// means there is nothing to poll.
void scheduleSolutionAbort(KivQelErrorHandlerI* handler) {
  if (handler != nullptr && handler->getAbortState() != 0) handler->raiseAbort();
}

// Null goes in and comes out as null, so callers can pass the result on to the not-evaluable
// error, which also accepts a null type.
const KivQelType* scheduleSolutionItemType(const KivQelType* type) {
  const KivQelArrayType* array = type != nullptr ? type->asArray() : nullptr;
  return array != nullptr ? array->getInnermostItemType() : type;
}

[[noreturn]] void scheduleSolutionNotEvaluable(const char* name, const KivQelType* type) {
  throw KivQelElementTable::ElementNotEvaluable(name, type != nullptr ? type->getName() : nullptr);
}

// The getter's queries of interval values, in the columns' order: presence, start, end, size.
constexpr KivInt ScheduleIntervalKinds[] = {0, 2, 3, 5};

// Writes cells 0 to 3 in the order of ScheduleIntervalKinds, so the caller's array must hold at
// least four cells. The order has to match the columns of the interval solution schema, because
// cells are matched to columns by index alone.
void scheduleIntervalCells(KivQelSolutionGetterI* getter, KivIntervalVarI* interval, KivTupleCellArrayI& cells) {
  for (KivInt c = 0; c < 4; ++c)
    cells[c] = KivTuplePath::KivTupleCell::makeInt(getter->getIntervalValue(interval, ScheduleIntervalKinds[c]));
}

// One tuple per interval of the sequence in solution order: its display name, its place in that
// order, its declared place, its type (the place without types), its start, end and size.
void scheduleFillSequence(KivEnvI* env, KivQelSolutionGetterI* getter, KivIntervalSequenceVarI* sequence,
                          KivTupleCollectionI* tuples) {
  // The getter fills this list in solution order, and the index in it becomes the tuple's place.
  // An empty list leaves the set without tuples.
  std::vector<KivIntervalVarI*> order;
  getter->getSequenceOrder(sequence, order);
  // Settled once for the whole sequence. Without declared types getTypeOf is not asked, and the
  // place stands in: the third interval gets 2 both as its place and as its type.
  const bool typed = !sequence->getTypes().isEmpty();
  // One array of seven cells serves the whole loop. Each round overwrites cells 0 to 6, so no
  // value of the previous interval can remain in the next tuple.
  KivTupleCellArrayI cells(env->getAllocator(), 7);
  for (KivInt position = 0; position < static_cast<KivInt>(order.size()); ++position) {
    KivIntervalVarI* v = order[static_cast<std::size_t>(position)];
    std::ostringstream name;
    KivQelPrintName(name, KivQelSolutionNameText(v, v->getName()).c_str());
    // The name goes through the name printer before it becomes a symbol. An unnamed interval still
    // gets a text, made of its class name and address by KivQelSolutionNameText.
    cells[0] = KivTuplePath::KivTupleCell::makeAny(env->makeSymbol(name.str().c_str()));
    cells[1] = KivTuplePath::KivTupleCell::makeInt(position);
    cells[2] = KivTuplePath::KivTupleCell::makeInt(sequence->getIndexOf(v));
    cells[3] = KivTuplePath::KivTupleCell::makeInt(typed ? sequence->getTypeOf(v) : position);
    // Starts at 1 to skip the presence query, as this tuple has no presence column. So c = 1 puts
    // the start in cell 4, c = 2 the end in cell 5 and c = 3 the size in cell 6.
    for (KivInt c = 1; c < 4; ++c)
      cells[3 + c] = KivTuplePath::KivTupleCell::makeInt(getter->getIntervalValue(v, ScheduleIntervalKinds[c]));
    tuples->addCells(&cells);
  }
}

// Creates an empty named set and registers it at once if counting is on. The caller is responsible
// for it from here: it either guards the set with a Drop until it is complete or ties it to a map.
KivTupleSetI* scheduleNewTupleSet(KivEnvI* env, KivTupleSchemaI* schema, const std::string& name) {
  auto* set = new (env) KivTupleSetI(env, schema);
  if (scheduleSolutionCounting(env)) KivQelRegisterRef(set);
  set->setName(name.c_str());
  return set;
}

// The modelling object of a cell of a map of scheduling objects.
KivExtractableI* scheduleCellObject(const KivQelObject& item) {
  // Checked before the cast below, which is static and would accept a wrong cell silently.
  if (!item.holdsExtractable()) throw KivWrongUsage("ASSERT FAILED: Map Item is not an extractable.");
  return static_cast<KivExtractableI*>(item.getExtractable());
}

// Walks the leaves of a map of modelling objects with their full positions.
template <class Visit>
void scheduleWalkMap(KivMapI* map, KivIntFixedArray& positions, KivInt depth, Visit& visit) {
  // The tag describes the whole level, so it is read once: the cells are either all sub-maps to
  // descend into or all leaves to visit.
  const bool nested = map->getLevelTag() == KivTagMap;
  for (KivInt i = 0; i < map->getSize(); ++i) {
    // The same array is shared by the whole recursion. At a leaf its entries from 0 to depth have
    // been set by the enclosing loops, and they change as soon as the walk goes on, so a visitor
    // has to use them during its call. A 2 by 3 map is visited as (0,0), (0,1), (0,2), (1,0),
    // (1,1), (1,2).
    positions[depth] = i;
    const KivQelObject item = map->getAtAbsoluteIndex(i);
    if (nested) {
      scheduleWalkMap(static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(item.getPointer())), positions, depth + 1,
                      visit);
    } else {
      // Here i equals positions[depth]. It is passed separately because a visitor that writes into
      // a last-level map needs just this index.
      visit(map, i, positions, item);
    }
  }
}

// The element map of an array of scheduling objects and a new map over its indexers.
KivMapI* scheduleSourceMap(const KivQelValue& value) {
  // The dynamic cast gives null both for a missing object and for an object of another class, so
  // the one test below covers the two cases.
  auto* map = dynamic_cast<KivMapI*>(static_cast<KivRttiEnvObjectI*>(value.getObject()));
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getEnv");
  return map;
}

// Collects the indexers in dimension order, which gives the result map the same shape as the
// source and lets positions in one be used in the other. The caller must end the returned array.
KivArray scheduleIndexers(KivEnvI* env, KivMapI* source) {
  KivArray indexers(KivEnv(env), 0);
  for (KivInt d = 0; d < source->getNbDim(); ++d) indexers.add(source->getIndexer(d));
  return indexers;
}

}  // namespace

// Builds the step function from segment queries: query 0 gives the number of segments, query 2 the
// breakpoint between a segment and the next, query 3 a segment's value. A null function gives
// null. The result is not registered for counting, so whoever receives it has to end it, cache it
// or record it in solutionFunctions_.
KivAdvPiecewiseFunctionI* KivQelMakeFunctionSolution(KivEnvI* env, KivQelSolutionGetterI* getter,
                                                     KivExtractableI* function, bool state,
                                                     KivQelErrorHandlerI* handler) {
  if (function == nullptr) return nullptr;
  // The static casts rely on the state flag matching the object's real class; the callers take the
  // flag from the element's type.
  auto query = [&](KivInt kind, KivInt segment) -> KivInt {
    if (state) return getter->getStateValue(static_cast<KivStateFunctionExprI*>(function), kind, segment);
    return getter->getCumulValue(static_cast<KivCumulFunctionExprI*>(function), kind, segment);
  };
  // The value used where there is no segment: -1 for a state function and 0 for a cumul function.
  const KivNum none = state ? -1.0 : 0.0;
  KivNumArray breakpoints(KivEnv(env), 0);
  KivNumArray values(KivEnv(env), 0);
  // Both arrays are ended on every way out, including an exception from the getter or an abort.
  KivAtScopeExit endArrays([&] {
    breakpoints.end();
    values.end();
  });
  const KivInt n = query(0, -1);
  // With fewer than two segments there is no inner breakpoint, so one is placed at 0 with a value
  // on either side. A cumul function without segments gives values 0 and 0; one with a single
  // segment of value 4 gives 0 before the breakpoint and 4 after it.
  if (n < 2) {
    breakpoints.add(0.0);
    values.add(none);
    values.add(n == 1 ? static_cast<KivNum>(query(3, 0)) : none);
  } else {
    for (KivInt i = 0; i < n; ++i) {
      scheduleSolutionAbort(handler);
      // The last segment adds no breakpoint, which keeps one value more than breakpoints. Three
      // segments give breakpoints from segments 0 and 1 and values from segments 0, 1 and 2.
      if (i < n - 1) breakpoints.add(static_cast<KivNum>(query(2, i)));
      values.add(static_cast<KivNum>(query(3, i)));
    }
  }
  return new (env) KivAdvPiecewiseFunctionI(env, breakpoints, values);
}

// Answers from the cache first, so a tuple built earlier is returned even without a getter.
// Otherwise it makes a set of one row and returns a tuple on that row. With a null name nothing is
// looked up or cached, and the caller must pass the tuple to KivQelReleaseSolutionCollection,
// which also releases the set.
KivTupleI* KivQelElementTable::getTupleSolutionValue(const char* name, const KivQelValue& value,
                                                     KivQelSolutionGetterI* getter) {
  if (const KivQelValue* cached = findSolution(name)) return static_cast<KivTupleI*>(cached->getObject());
  if (getter == nullptr) scheduleSolutionNotEvaluable(name, value.getType());
  auto* interval = static_cast<KivIntervalVarI*>(value.getObject());
  KIV_QEL_ASSERT(interval != nullptr, ScheduleSolutionUnit, __LINE__);
  KivTupleSetI* set =
      scheduleNewTupleSet(env_, getIntervalSolutionSchema(),
                          KivQelSolutionNameText(interval, interval->getName()) + ScheduleSolutionSuffix);
  KivTupleI* tuple = nullptr;
  {
    // Releases the set if a getter query, the insertion or makeTuple throws. Once the tuple exists
    // the pointer is cleared, because the set must then live as long as the tuple.
    struct Drop {
      KivTupleSetI* set;
      ~Drop() {
        if (set != nullptr) KivQelReleaseSolutionCollection(set);
      }
    } drop{set};
    KivTupleCellArrayI cells(env_->getAllocator(), 4);
    scheduleIntervalCells(getter, interval, cells);
    set->addCells(&cells);
    // The set was created just above and has received one line, so the tuple is at row 0.
    tuple = set->makeTuple(0);
    drop.set = nullptr;
  }
  if (name != nullptr) cacheSolution(name, tuple, value.getType()->getSolutionType(false), value.getLocation());
  return tuple;
}

// Follows the same path as the interval value: cache, getter check, build under a guard, cache.
// The result is the whole set, with one tuple per interval in the order given by the getter.
KivTupleSetI* KivQelElementTable::getSequenceSolutionValue(const char* name, const KivQelValue& value,
                                                           KivQelSolutionGetterI* getter) {
  if (const KivQelValue* cached = findSolution(name))
    return static_cast<KivTupleSetI*>(static_cast<KivRttiEnvObjectI*>(cached->getObject()));
  if (getter == nullptr) scheduleSolutionNotEvaluable(name, value.getType());
  auto* sequence = static_cast<KivIntervalSequenceVarI*>(value.getObject());
  KIV_QEL_ASSERT(sequence != nullptr, ScheduleSolutionUnit, __LINE__);
  KivTupleSetI* set =
      scheduleNewTupleSet(env_, getSequenceSolutionSchema(),
                          KivQelSolutionNameText(sequence, sequence->getName()) + ScheduleSolutionSuffix);
  {
    struct Drop {
      KivTupleSetI* set;
      ~Drop() {
        if (set != nullptr) KivQelReleaseSolutionCollection(set);
      }
    } drop{set};
    // Runs under the guard, since the getter is queried several times per interval and a failure
    // halfway must not leave a partly filled set behind.
    scheduleFillSequence(env_, getter, sequence, set);
    drop.set = nullptr;
  }
  if (name != nullptr) {
    // The cache keeps an untyped pointer, so the set is stored as the same base class that the
    // lookup at the top casts back from.
    cacheSolution(name, static_cast<KivRttiEnvObjectI*>(set), value.getType()->getSolutionType(false),
                  value.getLocation());
    // The set is both returned and cached. The extra reference keeps the cached one alive when the
    // receiver releases its own.
    if (scheduleSolutionCounting(env_)) KivQelAddRef(set);
  }
  return set;
}

// Needs no guard of its own, because KivQelMakeFunctionSolution creates the function as its last
// step. A null result is returned without being cached, so the next call asks again.
KivAdvPiecewiseFunctionI* KivQelElementTable::getFunctionSolutionValue(const char* name, const KivQelValue& value,
                                                                       KivQelSolutionGetterI* getter) {
  if (const KivQelValue* cached = findSolution(name))
    return static_cast<KivAdvPiecewiseFunctionI*>(static_cast<KivExtractableI*>(cached->getObject()));
  if (getter == nullptr) scheduleSolutionNotEvaluable(name, value.getType());
  // Selects the getter query and the cast used for the object. A value without a type is treated
  // as a cumul function.
  const bool state = value.getType() != nullptr && value.getType()->isStateFunction();
  KivAdvPiecewiseFunctionI* function =
      KivQelMakeFunctionSolution(env_, getter, static_cast<KivExtractableI*>(value.getObject()), state, handler_);
  if (function != nullptr && name != nullptr) {
    cacheSolution(name, static_cast<KivExtractableI*>(function), value.getType()->getSolutionType(false),
                  value.getLocation());
  }
  return function;
}

// Maps index positions to interval tuples in two parts: an integer map over the source's indexers
// that holds row numbers, and a tuple collection that holds the cells of those rows.
KivTupleMapI* KivQelElementTable::getTupleSolutionMap(const char* name, const KivQelValue& value,
                                                      KivQelSolutionGetterI* getter) {
  if (const KivQelValue* cached = findSolution(name))
    return static_cast<KivTupleMapI*>(static_cast<KivAbstractMapI*>(cached->getObject()));
  // For an array the error carries the type of the innermost item, not that of the array.
  if (getter == nullptr) scheduleSolutionNotEvaluable(name, scheduleSolutionItemType(value.getType()));
  KivMapI* source = scheduleSourceMap(value);
  KivArray indexers = scheduleIndexers(env_, source);
  KivAtScopeExit endIndexers([&indexers] { indexers.end(); });
  KivMapI* rows = KivMapI::makeFromIndexSets(env_, indexers, KivTagInt);
  auto* map = new (env_) KivTupleMapI(env_, rows, getIntervalSolutionSchema());
  if (scheduleSolutionCounting(env_)) KivQelRegisterRef(map);
  map->setName((KivQelSolutionNameText(source, source->getName()) + ScheduleSolutionSuffix).c_str());
  {
    struct Drop {
      KivTupleMapI* map;
      ~Drop() {
        if (map != nullptr) KivQelReleaseSolutionCollection(map);
      }
    } drop{map};
    // One array of four cells is reused for the whole walk; scheduleIntervalCells overwrites it
    // completely before each setLine.
    KivTupleCellArrayI cells(env_->getAllocator(), 4);
    KivIntFixedArray positions(env_, source->getNbDim());
    KivAtScopeExit endPositions([&positions] { positions.end(); });
    // Ignores the last-level map and index that the walk offers: getRowAt needs the full positions
    // to find the row.
    auto visit = [&](KivMapI*, KivInt, KivIntFixedArray& at, const KivQelObject& item) {
      scheduleIntervalCells(getter, static_cast<KivIntervalVarI*>(scheduleCellObject(item)), cells);
      map->getTuples()->setLine(map->getRowAt(at), &cells);
    };
    scheduleWalkMap(source, positions, 0, visit);
    // The map is complete from here on, so the guard gives it up before it is cached and returned.
    drop.map = nullptr;
  }
  if (name != nullptr) {
    cacheSolution(name, static_cast<KivAbstractMapI*>(map), value.getType()->getSolutionType(false),
                  value.getLocation());
    if (scheduleSolutionCounting(env_)) KivQelAddRef(map);
  }
  return map;
}

// Builds a map with one tuple set per sequence. The map has the source's shape, so the positions
// of the walk also lead to the destination cell.
KivMapI* KivQelElementTable::getSequenceSolutionMap(const char* name, const KivQelValue& value,
                                                    KivQelSolutionGetterI* getter) {
  if (const KivQelValue* cached = findSolution(name))
    return static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(cached->getObject()));
  if (getter == nullptr) scheduleSolutionNotEvaluable(name, scheduleSolutionItemType(value.getType()));
  KivMapI* source = scheduleSourceMap(value);
  KivArray indexers = scheduleIndexers(env_, source);
  KivAtScopeExit endIndexers([&indexers] { indexers.end(); });
  KivMapI* map = KivMapI::makeFromIndexSets(env_, indexers, KivTagTupleCollection);
  if (scheduleSolutionCounting(env_)) KivQelRegisterRef(map);
  const std::string mapName = KivQelSolutionNameText(source, source->getName()) + ScheduleSolutionSuffix;
  map->setName(mapName.c_str());
  {
    struct Drop {
      KivMapI* map;
      ~Drop() {
        if (map != nullptr) KivQelReleaseSolutionCollection(map);
      }
    } drop{map};
    // Fetched once, before the walk, so that the sets of the map share one schema.
    KivTupleSchemaI* schema = getSequenceSolutionSchema();
    KivIntFixedArray positions(env_, source->getNbDim());
    KivAtScopeExit endPositions([&positions] { positions.end(); });
    // The destination's cell at the same positions as the source's.
    auto destination = [&](const KivIntFixedArray& at) {
      KivMapI* level = map;
      // Stops one level short, as the last position is used by setAt. With one dimension the loop
      // does not run and the top map is used; with three it follows at[0] and at[1] and leaves
      // at[2].
      for (KivInt d = 0; d + 1 < at.getSize(); ++d)
        level = static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(level->getAtAbsoluteIndex(at[d]).getPointer()));
      return level;
    };
    auto visit = [&](KivMapI*, KivInt i, KivIntFixedArray& at, const KivQelObject& item) {
      auto* sequence = static_cast<KivIntervalSequenceVarI*>(scheduleCellObject(item));
      KivTupleSetI* set = scheduleNewTupleSet(
          env_, schema, KivQelSolutionNameText(sequence, sequence->getName()) + ScheduleSolutionSuffix);
      KivMapI* level = destination(at);
      // The set goes into the map, and is tied to it when counting is on, before it is filled. If
      // a getter query then fails, the set already hangs on the map that the guard releases.
      level->setAt(i, KivQelObject(KivDiscreteDataCollection(set)));
      if (scheduleSolutionCounting(env_)) KivQelAddDependency(map, set);
      scheduleFillSequence(env_, getter, sequence, set);
    };
    scheduleWalkMap(source, positions, 0, visit);
    drop.map = nullptr;
  }
  if (name != nullptr) {
    cacheSolution(name, static_cast<KivAbstractMapI*>(map), value.getType()->getSolutionType(false),
                  value.getLocation());
    if (scheduleSolutionCounting(env_)) KivQelAddRef(map);
  }
  return map;
}

// Builds a map with one step function per cell. The map and the functions have separate owners:
// the map is released like other collections, while the functions are ended by the table.
KivMapI* KivQelElementTable::getFunctionSolutionMap(const char* name, const KivQelValue& value,
                                                    KivQelSolutionGetterI* getter) {
  if (const KivQelValue* cached = findSolution(name))
    return static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(cached->getObject()));
  const KivQelType* item = scheduleSolutionItemType(value.getType());
  if (getter == nullptr) scheduleSolutionNotEvaluable(name, item);
  // One flag serves the whole array, since its items share the innermost item type.
  const bool state = item != nullptr && item->isStateFunction();
  KivMapI* source = scheduleSourceMap(value);
  KivArray indexers = scheduleIndexers(env_, source);
  KivAtScopeExit endIndexers([&indexers] { indexers.end(); });
  KivMapI* map = KivMapI::makeFromIndexSets(env_, indexers, KivTagObject);
  if (scheduleSolutionCounting(env_)) KivQelRegisterRef(map);
  const std::string mapName = KivQelSolutionNameText(source, source->getName()) + ScheduleSolutionSuffix;
  map->setName(mapName.c_str());
  {
    struct Drop {
      KivMapI* map;
      ~Drop() {
        if (map != nullptr) KivQelReleaseSolutionCollection(map);
      }
    } drop{map};
    KivIntFixedArray positions(env_, source->getNbDim());
    KivAtScopeExit endPositions([&positions] { positions.end(); });
    auto destination = [&](const KivIntFixedArray& at) {
      KivMapI* level = map;
      for (KivInt d = 0; d + 1 < at.getSize(); ++d)
        level = static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(level->getAtAbsoluteIndex(at[d]).getPointer()));
      return level;
    };
    auto visit = [&](KivMapI*, KivInt i, KivIntFixedArray& at, const KivQelObject& cell) {
      KivAdvPiecewiseFunctionI* function =
          KivQelMakeFunctionSolution(env_, getter, scheduleCellObject(cell), state, handler_);
      // Recorded before it is stored in the map, so the table can end the function even if storing
      // fails or the map is never cached. clearSolutionCache ends the recorded functions.
      solutionFunctions_.push_back(function);
      destination(at)->setAt(i, KivQelObject(static_cast<KivExtractableI*>(function)));
    };
    scheduleWalkMap(source, positions, 0, visit);
    drop.map = nullptr;
  }
  if (name != nullptr) {
    cacheSolution(name, static_cast<KivAbstractMapI*>(map), value.getType()->getSolutionType(false),
                  value.getLocation());
    // As for the other maps, a counted map gets a second reference for the cache, beside the one
    // that goes to the receiver.
    if (scheduleSolutionCounting(env_)) KivQelAddRef(map);
  }
  return map;
}
