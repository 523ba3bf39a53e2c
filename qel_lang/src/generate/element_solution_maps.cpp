// Solution collections of the element table: maps of the solution values of decision arrays, built
// cell by cell through the solution getter and cached under the element's name until the solution
// changes, and the schemas of scheduling solutions.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/int_fixed_array.h"
#include "kiv/map.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scope_guard.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/message.h"
#include "kivqel/private/element.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/type.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"

namespace {

constexpr const char* elementSolutionTableUnit = "src/elementtable";
// The leading dot of the two schema names has a meaning: clearSolutionCache recognises schemas by
// it and does not release them.
constexpr const char* IntervalSchemaName = ".interval.solution";
constexpr const char* SequenceSchemaName = ".sequence.solution";
constexpr const char* SolutionSuffix = ".solutionValue";

// Tells whether collections of this environment are released by reference count or deleted
// directly. The answer must not change between creating a collection and releasing it.
bool counting(KivEnvI* env) { return env->getSlot(KivEnvSlotRefCountManager) != nullptr; }

// The innermost item type of an array type, else the type itself.
const KivQelType* itemTypeOf(const KivQelType* type) {
  const KivQelArrayType* array = type != nullptr ? type->asArray() : nullptr;
  return array != nullptr ? array->getInnermostItemType() : type;
}

[[noreturn]] void notEvaluable(const char* name, const KivQelType* type) {
  throw KivQelElementTable::ElementNotEvaluable(name, type != nullptr ? type->getName() : nullptr);
}

// Called before each cell is evaluated. Without settings or without a handler there is no abort to
// look for.
void raisePendingAbort(KivQelSettingsI* settings) {
  KivQelErrorHandlerI* handler = settings != nullptr ? settings->getErrorHandler() : nullptr;
  if (handler != nullptr && handler->getAbortState() != 0) handler->raiseAbort();
}

// The cells of a map of solution values, each the getter's value of the source map's item at the
// same positions.
template <bool Int>
class VariableArrayEvaluator : public KivQelMapHelper::Initializer {
public:
  // Keeps plain pointers and owns none of them, so source, destination, getter and settings must
  // outlive the run.
  VariableArrayEvaluator(KivEnvI* env, const KivQelType* type, KivAbstractMapI* source, KivMapI* destination,
                         KivQelSolutionGetterI* getter, KivQelSettingsI* settings)
      : Initializer(env, type), source_(source), destination_(destination), getter_(getter), settings_(settings) {}
  ~VariableArrayEvaluator() override = default;

  // The walk; a destination that was not walked whole loses its name so that it is not cached.
  void run() {
    // The result value is not read, since the caller already holds the destination that the walk
    // fills.
    KivQelValue out;
    evaluate(out);
    if (getCellCount() < destination_->getTotalSize()) destination_->setName(nullptr);
  }

protected:
  KivInt getBigMapThreshold() const override { return settings_ != nullptr ? settings_->getBigMapThreshold() : -1; }
  // Hands out the map built beforehand by solutionMap, already named and registered, so the walk
  // fills that map instead of a new one.
  KivMapI* makeMap() override { return destination_; }
  KivAbstractMapI* getTargetMap() override { return destination_; }

  void initializeCell(KivMapI* subMap, KivInt position) override {
    KivNumExprI* item = sourceItem();
    raisePendingAbort(settings_);
    if constexpr (Int) {
      auto* integer = dynamic_cast<KivIntExprI*>(item);
      // A numeric expression in an integer map is rounded to the nearest integer, with halves
      // going away from zero. A solver value of 2.9999999 becomes 3, where a plain cast would give
      // 2.
      const KivInt value = integer != nullptr ? getter_->evalIntExpr(integer)
                                              : static_cast<KivInt>(std::round(getter_->evalNumExpr(item)));
      subMap->setAt(position, KivQelObject(value));
    } else {
      subMap->setAt(position, KivQelObject(getter_->evalNumExpr(item)));
    }
  }

private:
  // The source's item at the cursor's positions: a map's item in its last-level sub-map, a light
  // expression map's cell (an indexed decision expression) made for the positions.
  KivNumExprI* sourceItem() {
    const KivQelMapHelper::CellCursor* cursor = getCursor();
    const KivInt last = cursor->getDimensionCount() - 1;
    KivQelObject item;
    if (auto* level = dynamic_cast<KivMapI*>(source_)) {
      // Follows the positions of the outer dimensions down to the last-level sub-map. For a
      // one-dimensional map last is 0 and the loop does not run.
      for (KivInt d = 0; d < last; ++d)
        level = static_cast<KivMapI*>(level->getAtAbsoluteIndex(cursor->getPosition(d)).getPointer());
      item = level->getAtAbsoluteIndex(cursor->getPosition(last));
    } else {
      // A light expression map has no sub-maps to descend into, so it is asked with the full
      // positions. The array is ended on leaving this block, even if getAt throws.
      KivIntFixedArray positions(source_->getEnv(), last + 1);
      KivAtScopeExit endPositions([&positions] { positions.end(); });
      for (KivInt d = 0; d <= last; ++d) positions[d] = cursor->getPosition(d);
      item = source_->getAt(positions);
    }
    // A cell without an extractable and an extractable that is not a numeric expression both end
    // as null, so one test rejects both.
    auto* expression = item.holdsExtractable()
                           ? dynamic_cast<KivNumExprI*>(static_cast<KivExtractableI*>(item.getExtractable()))
                           : nullptr;
    if (expression == nullptr) throw KivWrongUsage("ASSERT FAILED: Map Item is not an extractable.");
    return expression;
  }

  KivAbstractMapI* source_;
  KivMapI* destination_;
  KivQelSolutionGetterI* getter_;
  KivQelSettingsI* settings_;
};

}  // namespace

// Releases by the object's real class, so callers can hand over a tuple, a set, a map or a
// function alike. Null is accepted and ignored, which lets guards call it without a test.
void KivQelReleaseSolutionCollection(KivRttiEnvObjectI* collection) {
  if (collection == nullptr) return;
  // A tuple goes with the set it was made in; a function of a solution is ended.
  if (auto* tuple = dynamic_cast<KivTupleI*>(collection)) {
    // The set has to be read before the tuple is deleted, because the tuple is the way to reach
    // it. The recursive call then releases the set by count or by deletion.
    KivTupleCollectionI* set = tuple->getCollection();
    delete tuple;
    KivQelReleaseSolutionCollection(set);
    return;
  }
  if (auto* function = dynamic_cast<KivAdvPiecewiseFunctionI*>(collection)) {
    function->end();
    return;
  }
  if (counting(collection->getEnv())) {
    KivQelReleaseCollectionRef(collection);
  } else {
    delete collection;
  }
}

// Gives a name that can be shown for an object without one, made of its class name, a dash and its
// address. An empty name is still a name and is returned as it is.
std::string KivQelSolutionNameText(const KivRttiEnvObjectI* object, const char* name) {
  if (name != nullptr) return name;
  std::ostringstream text;
  text << object->getClassName() << "-" << static_cast<const void*>(object);
  return text.str();
}

// Interns the name first, as cacheSolution does, so that both use the same key. A null name finds
// nothing. The returned pointer refers into the table and must not be used after
// clearSolutionCache.
const KivQelValue* KivQelElementTable::findSolution(const char* name) const {
  if (name == nullptr) return nullptr;
  auto found = solutions_.find(intern(name));
  return found != solutions_.end() ? &found->second : nullptr;
}

void KivQelElementTable::cacheSolution(const char* name, void* object, const KivQelType* type,
                                       const KivQelLocationI* location) {
  name = intern(name);
  KivQelValue value;
  value.setObject(object);
  value.setType(type);
  value.setLocation(location);
  // An entry that exists is kept, and the name joins the order list just on a real insertion. This
  // way the list holds a name once and its object is released once.
  if (solutions_.emplace(name, value).second) solutionOrder_.push_back(name);
}

// Releases the cached collections in reverse order of creation and then ends the recorded
// functions. Values returned by findSolution are invalid afterwards.
void KivQelElementTable::clearSolutionCache() {
  // The schemas belong to the factory's owner; the maps were made here.
  for (auto it = solutionOrder_.rbegin(); it != solutionOrder_.rend(); ++it) {
    // A solution collection ended by name may be built again.
    ended_.erase(*it);
    // Schemas are passed over, and nothing is released while the environment is ending.
    if (**it == '.' || env_->isEnding()) continue;
    KivQelReleaseSolutionCollection(static_cast<KivRttiEnvObjectI*>(solutions_[*it].getObject()));
  }
  for (const char* name : solutionOrder_) ended_.erase(name);
  solutions_.clear();
  solutionOrder_.clear();
  if (!env_->isEnding())
    for (KivAdvPiecewiseFunctionI* function : solutionFunctions_) function->end();
  solutionFunctions_.clear();
}

// The schema is made on first request and then shared through the solution cache, without type or
// location. After the cache is cleared, the next request asks the factory again.
KivTupleSchemaI* KivQelElementTable::getIntervalSolutionSchema() {
  if (const KivQelValue* cached = findSolution(IntervalSchemaName))
    return static_cast<KivTupleSchemaI*>(cached->getObject());
  KIV_QEL_ASSERT(factory_ != nullptr, elementSolutionTableUnit, __LINE__);
  KivTupleSchemaI* schema = factory_->makeIntervalSolutionSchema(IntervalSchemaName);
  cacheSolution(IntervalSchemaName, schema, nullptr, nullptr);
  return schema;
}

KivTupleSchemaI* KivQelElementTable::getSequenceSolutionSchema() {
  if (const KivQelValue* cached = findSolution(SequenceSchemaName))
    return static_cast<KivTupleSchemaI*>(cached->getObject());
  KIV_QEL_ASSERT(factory_ != nullptr, elementSolutionTableUnit, __LINE__);
  KivTupleSchemaI* schema = factory_->makeSequenceSolutionSchema(SequenceSchemaName);
  cacheSolution(SequenceSchemaName, schema, nullptr, nullptr);
  return schema;
}

// Shared body of the integer and number maps. An array of decision variables is evaluated into a
// new map, a decision expression array that is not made of variables is refused, and plain data is
// answered by its own map.
template <bool Int>
KivMapI* KivQelElementTable::solutionMap(const char* name, const KivQelValue& value, KivQelSolutionGetterI* getter) {
  const KivQelType* type = value.getType();
  // Only decision arrays take part in the cache. Plain data has no value that depends on the
  // solution, so it is neither looked up nor stored.
  const bool decision = KivQelIsDecisionType(type);
  if (name != nullptr && decision) {
    if (const KivQelValue* cached = findSolution(name))
      return static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(cached->getObject()));
  }
  const KivQelType* item = itemTypeOf(type);
  auto* object = static_cast<KivRttiEnvObjectI*>(value.getObject());
  // Decision-expression arrays are light expression maps or, given by an array value, maps.
  auto* source = dynamic_cast<KivAbstractMapI*>(object);
  if (item == nullptr || !item->isDecisionVariable()) {
    if (item != nullptr && item->isDecisionExpression()) notEvaluable(name, item);
    // Gives null if the object is not an explicit map.
    return dynamic_cast<KivMapI*>(object);
  }
  if (getter == nullptr) notEvaluable(name, item);
  if (object == nullptr) throw KivEmptyHandleException("KivMap::getName : Using empty handle");
  if (source == nullptr) throw KivQelNotYet("solution values of a collected map", elementSolutionTableUnit, __LINE__);
  KivArray indexers(KivEnv(env_), 0);
  KivAtScopeExit endIndexers([&indexers] { indexers.end(); });
  for (KivInt d = 0; d < source->getNbDim(); ++d) indexers.add(source->getIndexer(d));
  KivMapI* map = KivMapI::makeFromIndexSets(env_, indexers, Int ? KivTagInt : KivTagNum);
  // The map is counted from now on, so that whoever ends its last reference releases it.
  if (counting(env_)) KivQelRegisterRef(map);
  const std::string mapName = KivQelSolutionNameText(source, source->getName()) + SolutionSuffix;
  map->setName(mapName.c_str());
  {
    struct Drop {
      KivMapI* map;
      ~Drop() {
        if (map != nullptr) KivQelReleaseSolutionCollection(map);
      }
    } drop{map};
    VariableArrayEvaluator<Int> evaluator(env_, type, source, map, getter, settings_);
    evaluator.run();
    drop.map = nullptr;
  }
  // The evaluator removes the map's name when the walk was incomplete. If 4 of 6 cells were
  // written, the map is still returned but not cached, so a later call evaluates the array anew.
  if (name != nullptr && decision && map->getName() != nullptr) {
    cacheSolution(name, map, type->getSolutionType(false), value.getLocation());
    if (counting(env_)) KivQelAddRef(map);
  }
  return map;
}

// Cells that hold numeric rather than integer expressions are rounded on this path;
// getNumSolutionMap stores them as evaluated.
KivMapI* KivQelElementTable::getIntSolutionMap(const char* name, const KivQelValue& value,
                                               KivQelSolutionGetterI* getter) {
  return solutionMap<true>(name, value, getter);
}

KivMapI* KivQelElementTable::getNumSolutionMap(const char* name, const KivQelValue& value,
                                               KivQelSolutionGetterI* getter) {
  return solutionMap<false>(name, value, getter);
}
