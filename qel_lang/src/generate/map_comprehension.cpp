// Arrays defined by comprehension (every combination of the generators stores one computed cell at
// its computed keys, under the error handler, naming the failing cell), and the transfers between
// collected maps, maps and arrays.
#include <sstream>
#include <string>

#include "kiv/adv_model_evaluator.h"
#include "kiv/array_handles.h"
#include "kiv/checked_cast.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/generator.h"
#include "kiv/map.h"
#include "kiv/map_handles.h"
#include "kiv/scope_guard.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_expr.h"
#include "kiv/tuple_map.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/message.h"
#include "kivqel/private/expander.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/map_helper.h"

namespace {

constexpr const char* mapComprehensionUnit = "src/maphelper";

[[noreturn]] void notAnExtractable() { throw KivWrongUsage("ASSERT FAILED: Map Item is not an extractable."); }

// The item tag of the map's last level.
std::int32_t leafTag(KivAbstractMapI* map) {
  auto* level = dynamic_cast<KivMapI*>(map);
  while (level != nullptr && level->getLevelTag() == KivTagMap && level->getSize() > 0)
    level = static_cast<KivMapI*>(static_cast<KivAbstractMapI*>(level->getAtAbsoluteIndex(0).getPointer()));
  return level != nullptr ? level->getLevelTag() : KivTagTuple;
}

class MyInitAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  MyInitAction(const KivQelLocationI* location, KivAbstractMapI* map, const KivExtractableArray& generators,
               const KivQelObjectArray& indexes, const KivQelObject& value)
      : TryCatchAction(map->getEnv()),
        location_(location),
        map_(map),
        generators_(generators),
        indexes_(indexes),
        value_(value) {}
  ~MyInitAction() override { keys_.end(); }

  void execute() override {
    keys_ = KivQelObjectArray(getEnv(), indexes_.getSize());
    auto* tuples = dynamic_cast<KivTupleMapI*>(map_);
    if (tuples != nullptr) {
      tupleFill(tuples);
    } else {
      plainFill();
    }
    keys_.end();
  }

  void conclude(KivQelErrorHandlerI* handler) override {
    if (hasError() == 0) return;
    std::string cell = "[?]";
    if (!keys_.isEmpty()) {
      std::ostringstream text;
      KivQelMapHelper::printKeyedName(text, map_->getName(), keys_);
      cell = KivQelDisplayedName(text.str());
    }
    KivQelMessageImpl message(KivQelKeyId::GENERATE_118_LOADER_ARRAY_ITEM_INIT_FAIL);
    message.addStringArgument(cell);
    handler->reportError(message, location_);
  }

  const KivQelLocationI* getLocation() const override { return location_; }

private:
  KivAdvModelEvaluatorI* evaluator() const {
    KivAdvModelEvaluatorI* evaluator = KivAdvModelEvaluatorI::DefaultOf(getEnv());
    if (evaluator == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty KivAdvModelEvaluator handle");
    return evaluator;
  }

  // The keys of the current combination; an indexer of tuples makes a pattern a tuple of it.
  void evaluateKeys(KivAdvModelEvaluatorI* evaluator) {
    for (KivInt d = 0; d < indexes_.getSize(); ++d) {
      auto* tuples = dynamic_cast<KivTupleSetI*>(map_->getIndexer(d));
      keys_.set(d, evaluator->evaluate(indexes_.get(d), tuples));
    }
  }

  // The evaluator hands out a constant's tuple or its node's own tuple, which stay theirs; only a
  // copy it made for another result environment is the caller's to delete.
  static void releaseTuple(KivAdvModelEvaluatorI* evaluator, KivExtractableI* expression, KivTupleI* tuple) {
    if (tuple == nullptr || KivCheckedCast<KivTupleConstI>(expression) != nullptr) return;
    if (evaluator->getTupleValueOf(expression).getPointer() == static_cast<KivRttiEnvObjectI*>(tuple)) return;
    delete tuple;
  }

  // The tuples the evaluation made for pattern keys end with their combination.
  void releasePatternKeys() {
    for (KivInt d = 0; d < indexes_.getSize(); ++d) {
      if (indexes_.get(d).getTag() != KivTagTuplePattern) continue;
      const KivQelObject key = keys_.get(d);
      if (key.getTag() == KivTagTuple)
        releaseTuple(evaluator(), static_cast<KivExtractableI*>(indexes_.get(d).getPointer()),
                     static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(key.getPointer())));
      keys_.set(d, KivQelObject());
    }
  }

  // The cell of the current combination for a map of the given item tag.
  KivQelObject cellValue(KivAdvModelEvaluatorI* evaluator, std::int32_t itemTag, bool plainNumbers) {
    const std::int32_t tag = value_.getTag();
    constexpr std::int32_t collections[][2] = {{KivTagIntCollection, KivTagIntCollection},
                                               {KivTagNumCollection, KivTagNumCollection},
                                               {KivTagAnyCollection, KivTagAnyCollection},
                                               {KivTagTupleCollection, KivTagTupleCollection}};
    for (const auto& [bit, stored] : collections) {
      if ((tag & bit) == 0) continue;
      if (value_.holdsExtractable() && bit != KivTagTupleCollection) {
        KivDiscreteDataCollectionI* set = evaluator->evaluateCollectionCopy(value_.getExtractable());
        return KivQelObject(stored, reinterpret_cast<KivInt>(set));
      }
      if (bit == KivTagIntCollection && tag != KivTagIntCollection)
        throw KivWrongUsage("ASSERT FAILED: Map Item is not a collection of int.");
      if (bit == KivTagNumCollection && tag != KivTagNumCollection)
        throw KivWrongUsage("ASSERT FAILED: Map Item is not a collection of num.");
      return value_;
    }
    const bool objectCells = itemTag == KivTagObject || itemTag == KivTagIntCollection ||
                             itemTag == KivTagNumCollection || itemTag == (KivTagPiecewiseFunction | KivTagObject) ||
                             itemTag == (KivTagCumulFunction | KivTagObject);
    if (objectCells && !value_.holdsExtractable()) notAnExtractable();
    if (itemTag == KivTagIntCollection || itemTag == KivTagNumCollection) {
      KivDiscreteDataCollectionI* set = evaluator->evaluateCollectionCopy(value_.getExtractable());
      return KivQelObject(itemTag, reinterpret_cast<KivInt>(set));
    }
    if (itemTag == KivTagObject) {
      // The value's copy with the current index values substituted, made by the expander (one
      // outermost copy per combination).
      auto* expander = dynamic_cast<KivAdvExpanderI*>(getEnv()->getExpander());
      void* object = nullptr;
      if (expander == nullptr || !expander->extractImpl(value_.getExtractable(), object) || object == nullptr)
        notAnExtractable();
      auto* copy = static_cast<KivExtractableI*>(object);
      return KivQelObject(copy);
    }
    KivQelObject cell = evaluator->evaluate(value_);
    if (plainNumbers && (cell.getTag() & KivTagInt) != 0) {
      if (cell.getTag() != KivTagInt) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer.");
      cell = KivQelObject(static_cast<KivNum>(cell.getWord()));
    }
    return cell;
  }

  void plainFill() {
    const KivInt size = map_->getTotalSize();
    if (size == 0) return;
    KivAdvModelEvaluatorI* evaluator = this->evaluator();
    KivComprehensionI* comprehension = new (getEnv()) KivComprehensionI(getEnv(), generators_);
    KivAtScopeExit endComprehension([comprehension] { comprehension->end(); });
    const std::int32_t itemTag = leafTag(map_);
    const bool plainNumbers = dynamic_cast<KivMapI*>(map_) != nullptr && itemTag == KivTagNum;
    KivInt count = 0;
    for (KivAdvModelEvaluator::Iterator it(evaluator, comprehension); it.ok(); ++it) {
      evaluateKeys(evaluator);
      map_->setAt(keys_, cellValue(evaluator, itemTag, plainNumbers));
      releasePatternKeys();
      ++count;
    }
    if (itemTag == KivTagObject && count < size) {
      KivQelExceptionImpl partial(KivQelKeyId::GENERATE_214_ELEMENT_PARTIAL_ARRAY);
      partial.addStringArgument(map_->getName() != nullptr ? KivQelDisplayedName(map_->getName()) : "?");
      partial.addIntArgument(static_cast<std::int32_t>(size)).addIntArgument(static_cast<std::int32_t>(count));
      throw partial;
    }
  }

  // Each combination's tuple, evaluated in the map's tuple collection, is copied into the map at
  // its keys.
  void tupleFill(KivTupleMapI* map) {
    KivAdvModelEvaluatorI* evaluator = this->evaluator();
    KivComprehensionI* comprehension = new (getEnv()) KivComprehensionI(getEnv(), generators_);
    KivAtScopeExit endComprehension([comprehension] { comprehension->end(); });
    auto* lines = dynamic_cast<KivTupleSetI*>(map->getTuples());
    for (KivAdvModelEvaluator::Iterator it(evaluator, comprehension); it.ok(); ++it) {
      evaluateKeys(evaluator);
      if ((value_.getTag() & KivTagTuple) != 0 && !value_.holdsExtractable()) {
        map->setAt(keys_, value_);
      } else if ((value_.getTag() & (KivTagTuple | KivTagTuplePattern)) != 0) {
        // A pattern or a tuple expression: its tuple is stored at the keys, which copies its values.
        auto* expression = static_cast<KivExtractableI*>(value_.getPointer());
        KivTupleI* tuple = evaluator->evaluateTuple(expression, lines);
        KivAtScopeExit release([evaluator, expression, tuple] { releaseTuple(evaluator, expression, tuple); });
        map->setAt(keys_, tuple);
      } else {
        map->setAt(keys_, evaluator->evaluate(value_, lines));
      }
      releasePatternKeys();
    }
  }

  const KivQelLocationI* location_;
  KivAbstractMapI* map_;
  KivExtractableArray generators_;
  KivQelObjectArray indexes_;
  KivQelObject value_;
  KivQelObjectArray keys_;
};

// The numeric collected map's items, one call per item with its key and tagged value.
template <class Visit>
void forEachNumItem(KivNumCollectedMapI* collected, Visit&& visit) {
  if (collected == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty KivNumCollectedMap handle");
  KivAdvModelEvaluatorI* evaluator = KivAdvModelEvaluatorI::DefaultOf(collected->getEnv());
  if (evaluator == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty KivAdvModelEvaluator handle");
  KivNumCollectedMap::Iterator it(collected, evaluator);
  if (it.getImpl() == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty KivNumCollectedMap::Iterator handle");
  KivOnUnwind close([&it] { it.end(); });
  KivInt count = 0;
  for (; it.getImpl()->ok(); it.getImpl()->next(), ++count) visit(it, count);
  it.end();
}

// The extractable collected map's items (of the extractable kind only).
template <class Visit>
void forEachExtractableItem(KivExtractableCollectedMapI* collected, Visit&& visit) {
  KivAdvModelEvaluatorI* evaluator = KivAdvModelEvaluatorI::DefaultOf(collected->getEnv());
  if (evaluator == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty KivAdvModelEvaluator handle");
  KivExtractableCollectedMapIteratorI* it = collected->iterator(evaluator);
  KivAtScopeExit close([it] {
    it->end();
    delete it;
  });
  for (KivInt count = 0; it->ok(); it->next(), ++count) {
    if (collected->getType() != 0)
      throw KivWrongUsage("KivExtractableCollectedMap::Iterator::getIntVar : Bad type of item.");
    visit(it->getKey(), it->getExtractable(), count);
  }
}

}  // namespace

void KivQelMapHelper::InitMapComprehension(KivQelLoader& loader, const KivQelLocationI* location, KivAbstractMapI* map,
                                           const KivExtractableArray& generators, const KivQelObjectArray& indexes,
                                           const KivQelObject& value) {
  loader.getErrorHandler()->tryCatch(new (map->getEnv()) MyInitAction(location, map, generators, indexes, value));
}

void KivQelMapHelper::copyExtractableCollectedMap(KivExtractableCollectedMapI* collected, KivMapI* target) {
  KivQelObjectArray key(target->getEnv(), 1);
  KivAtScopeExit freeKey([&key] { key.end(); });
  KivInt items = 0;
  forEachExtractableItem(collected, [&](KivInt k, KivExtractableI* object, KivInt) {
    key.set(0, KivQelObject(k));
    target->setAt(key, KivQelObject(KivTagIntervalVar | KivTagObject, reinterpret_cast<KivInt>(object)));
    ++items;
  });
  KIV_QEL_ASSERT(items == target->getTotalSize(), mapComprehensionUnit, __LINE__);
}

void KivQelMapHelper::appendExtractableCollectedMap(KivExtractableCollectedMapI* collected,
                                                    KivExtractableArray& array) {
  forEachExtractableItem(collected,
                         [&](KivInt, KivExtractableI* object, KivInt) { array.add(KivExtractable(object)); });
}

void KivQelMapHelper::appendNumCollectedMap(KivNumCollectedMapI* collected, KivIntArray& array) {
  if (collected != nullptr && collected->getType() != KivNumCollectedMap::IntValues)
    throw KivQelInternal("unsupported KivNumCollectedMap::Type", mapComprehensionUnit, __LINE__);
  forEachNumItem(collected, [&](KivNumCollectedMap::Iterator& it, KivInt) { array.add(it.getImpl()->getIntValue()); });
}

void KivQelMapHelper::copyMapContent(KivAbstractMapI* source, KivAbstractMapI* target) { target->copyContent(source); }

namespace {

// The items of a map in row-major order.
template <class Add>
void flatten(KivAbstractMapI* abstract, Add&& add) {
  auto* map = dynamic_cast<KivMapI*>(abstract);
  if (map == nullptr) throw KivWrongUsage("Map Item is not a submap.");
  if (map->getNbDim() < 2) {
    for (KivInt i = 0; i < map->getSize(); ++i) add(map->getAtAbsoluteIndex(i));
    return;
  }
  const KivInt size = map->getIndexer(0)->getSize();
  for (KivInt i = 0; i < size; ++i) {
    const KivQelObject item = map->getAtAbsoluteIndex(i);
    if ((item.getTag() & KivTagMap) == 0) throw KivWrongUsage("Map Item is not a submap.");
    flatten(static_cast<KivAbstractMapI*>(item.getPointer()), add);
  }
}

}  // namespace

void KivQelMapHelper::flattenExtractables(KivAbstractMapI* map, KivExtractableArray& array) {
  flatten(map, [&](const KivQelObject& item) { array.add(KivExtractable(item.getExtractable())); });
}

void KivQelMapHelper::flattenValues(KivAbstractMapI* map, KivIntArray& array) {
  flatten(map, [&](const KivQelObject& item) { array.add(item.getWord()); });
}

void KivQelMapHelper::flattenValues(KivAbstractMapI* map, KivNumArray& array) {
  flatten(map, [&](const KivQelObject& item) { array.add(item.getNumWord()); });
}
