// Array slots and tuple columns of the loader: an array read at a key that is not data (an index,
// a decision variable, any expression) becomes the slot expression of its item kind, which the
// model evaluator reads instance by instance; a map held in a tuple field read at such a key the
// evaluable slot in the tuple; a column of a tuple the value it holds or, for a tuple expression,
// the cell expression of its kind.
#include <string>

#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/collection_expr.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/map_as_collection.h"
#include "kiv/map_exceptions.h"
#include "kiv/map_index.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scope_guard.h"
#include "kiv/slot_in_tuple_expr.h"
#include "kiv/sub_map_expr.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell_expr.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kivqel/error_handler.h"
#include "kivqel/error_reports.h"
#include "kivqel/exception.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"

#include "loader_support.h"

using namespace KivQelLoaderSupport;

namespace {

constexpr const char* arraySlotsUnit = "src/loader";

[[noreturn]] void unsupportedTarget(const KivQelType* itemType, std::int32_t line) {
  KivQelExceptionImpl error(KivQelKeyId::INTERNAL_005_INTERNAL_ERROR1_LOC);
  error.addStringArgument("unsupported array slot target")
      .addStringArgument(itemType != nullptr ? itemType->getName() : "?")
      .addStringArgument(arraySlotsUnit)
      .addStringArgument(std::to_string(line).c_str());
  throw error;
}

KivRtti* objectOrNull(const KivQelValue& value) {
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) return nullptr;
  return KivQelMadrigoFactory::objectOf(value);
}

// The map an array value holds: the map itself, or the map behind a map seen as a collection (an
// array field of a tuple).
KivMapI* mapOf(KivRtti* object) {
  if (object == nullptr) return nullptr;
  if (KivMapI* map = mapBehindCollection(object)) return map;
  if (dynamic_cast<KivExtractableI*>(object) != nullptr) return nullptr;
  return static_cast<KivMapI*>(static_cast<KivRttiEnvObjectI*>(object));
}

// The slot of one family: one dimension deeper in a slot expression of the family, else the root
// over the map. The key's index object is made only once the target is known.
template <class Family, class MakeRoot, class MakeIndex>
KivExtractableI* slotOf(MakeRoot root, KivRtti* array, KivMapI* map, const MakeIndex& makeIndex,
                        const KivQelType* itemType) {
  if (auto* parent = dynamic_cast<Family*>(array)) return parent->makeSub(makeIndex());
  if (map != nullptr) return root(map, makeIndex());
  unsupportedTarget(itemType, __LINE__);
}

// The slot of the item type over the array at a key expression (one of the four key families).
template <class KeyArg>
KivExtractableI* slotForKey(KivQelMadrigoFactory& factory, const KivQelType* itemType, KivRtti* array,
                            const KeyArg& key) {
  KivMapI* map = mapOf(array);
  auto makeIndex = [&] { return static_cast<KivMapExtractIndexI*>(KivMakeMapIndex(key)); };
  if (itemType->isDecisionVariable() || itemType->isDecisionExpression()) {
    const KivQelDecisionVarType* decision = itemType->asDecisionVariable();
    const KivQelType* base = decision != nullptr ? decision->getNormalizedBase() : itemType;
    if (base->isFloat()) return slotOf<KivNumExprSubMapExprI>(&makeNumExprSubMapRoot, array, map, makeIndex, itemType);
    if (base->isInt() || base->isBoolean())
      return slotOf<KivIntExprSubMapExprI>(&makeIntExprSubMapRoot, array, map, makeIndex, itemType);
    if (base->isInterval())
      return slotOf<KivIntervalVarSubMapExprI>(&KivIntervalVarSubMapRootI::Make, array, map, makeIndex, itemType);
    if (base->isSequence())
      return slotOf<KivIntervalSequenceVarSubMapExprI>(&KivIntervalSequenceVarSubMapRootI::Make, array, map, makeIndex,
                                                       itemType);
    unsupportedTarget(itemType, __LINE__);
  }
  // A map held in a tuple field (an array field of a tuple expression) or a collection index: the
  // evaluable slot in the tuple over the container and the key.
  const KivQelObject slot(key);
  if (auto* cell = dynamic_cast<KivIntCollectionTupleCellExprI*>(array))
    return factory.makeEvaluableIntMapSlot(cell, slot);
  if (auto* cell = dynamic_cast<KivNumCollectionTupleCellExprI*>(array))
    return factory.makeEvaluableNumMapSlot(cell, slot);
  if (auto* index = dynamic_cast<KivIntCollectionIndexI*>(array))
    return factory.makeEvaluableIntCollectionSlot(index, slot);
  if (auto* index = dynamic_cast<KivNumCollectionIndexI*>(array))
    return factory.makeEvaluableNumCollectionSlot(index, slot);
  if (itemType->isFloat()) return slotOf<KivNumSubMapExprI>(&makeNumSubMapRoot, array, map, makeIndex, itemType);
  if (itemType == &KivQelTypeConstraint) {
    // A constraint is an integer expression: the integer-expression slot.
    return slotOf<KivIntExprSubMapExprI>(&makeIntExprSubMapRoot, array, map, makeIndex, itemType);
  }
  if (itemType->isInt() || itemType->isBoolean())
    return slotOf<KivIntSubMapExprI>(&makeIntSubMapRoot, array, map, makeIndex, itemType);
  if (itemType->isString()) return slotOf<KivSymbolSubMapExprI>(&makeSymbolSubMapRoot, array, map, makeIndex, itemType);
  if (itemType->isSet()) {
    const KivQelType* items = itemType->asSet()->getItemType();
    if (items->isFloat())
      return slotOf<KivNumCollectionSubMapExprI>(&makeNumCollectionSubMapRoot, array, map, makeIndex, itemType);
    if (items->isInt())
      return slotOf<KivIntCollectionSubMapExprI>(&makeIntCollectionSubMapRoot, array, map, makeIndex, itemType);
    if (items->isString())
      return slotOf<KivSymbolCollectionSubMapExprI>(&makeSymbolCollectionSubMapRoot, array, map, makeIndex, itemType);
    if (items->isTuple())
      return slotOf<KivTupleSetSubMapExprI>(&makeTupleSetSubMapRoot, array, map, makeIndex, itemType);
    unsupportedTarget(itemType, __LINE__);
  }
  if (itemType->isTuple()) throw KivQelInternal("unbound tuple map slot", arraySlotsUnit, __LINE__);
  if (itemType->isCumulFunction())
    return slotOf<KivCumulFunctionExprSubMapExprI>(&KivCumulFunctionExprSubMapRootI::Make, array, map, makeIndex,
                                                   itemType);
  if (itemType->isStateFunction())
    return slotOf<KivStateFunctionExprSubMapExprI>(&KivStateFunctionExprSubMapRootI::Make, array, map, makeIndex,
                                                   itemType);
  if (itemType->isPwlFunction() || itemType->isStepFunction())
    return slotOf<KivAdvPiecewiseFunctionExprSubMapExprI>(&KivAdvPiecewiseFunctionSubMapRootI::Make, array, map,
                                                          makeIndex, itemType);
  unsupportedTarget(itemType, __LINE__);
}

[[noreturn]] void unsupportedIndex(std::int32_t line) {
  throw KivQelInternal("unsupported array slot index", arraySlotsUnit, line);
}

}  // namespace

KivMapI* KivQelLoaderSupport::mapBehindCollection(KivRtti* object) {
  if (auto* ints = dynamic_cast<KivIntMapAsCollectionI*>(object)) return ints->getMap();
  if (auto* nums = dynamic_cast<KivNumMapAsCollectionI*>(object)) return nums->getMap();
  return nullptr;
}

KivQelValue KivQelLoader::makeArraySlot(const KivQelType* itemType, const KivQelValue& array, const KivQelValue& key) {
  KivRtti* target = objectOrNull(array);
  if (target == nullptr || itemType == nullptr) unsupportedTarget(itemType, __LINE__);
  if (KivNumCollectedMapI* collected = KivAsNumCollectedMap(target)) {
    // A collected array ("all", an appended array) read at a key: the element expression of the
    // map's item kind over the key as an integer expression (not recorded, as the element
    // function's).
    KivIntExprArg index = factory_.toIntExpr(key);
    const KivNumCollectedMap::Type kind = collected->getType();
    KivExtractableI* element = nullptr;
    if (kind == KivNumCollectedMap::IntValues || kind == KivNumCollectedMap::IntVars) {
      element = new (engineEnv()) KivElementCollectedMapIntExprI(engineEnv(), collected, index.getImpl(), 1);
    } else {
      element = new (engineEnv()) KivElementCollectedMapNumExprI(engineEnv(), collected, index.getImpl(), 1);
    }
    KivQelValue out;
    out.setObject(element);
    out.setType(itemType);
    return out;
  }
  KivExtractableI* made = nullptr;
  switch (key.getKind()) {
    case KivQelValue::Integer:
      made = slotForKey(factory_, itemType, target, factory_.toIntExpr(key));
      break;
    case KivQelValue::Number:
      made = slotForKey(factory_, itemType, target, factory_.toNumExpr(key));
      break;
    case KivQelValue::Text:
      made = slotForKey(factory_, itemType, target, KivSymbolExprArg(factory_.toSymbolExpr(key)));
      break;
    case KivQelValue::Object: {
      const KivQelType* keyType = key.getType();
      KivRtti* object = objectOrNull(key);
      if (object == nullptr || keyType == nullptr) unsupportedIndex(__LINE__);
      if (keyType->isTuple()) {
        // A tuple expression as it is, a tuple of data through its constant expression.
        auto* tuple = dynamic_cast<KivTupleExprI*>(object);
        if (tuple == nullptr && dynamic_cast<KivTupleI*>(object) == nullptr) unsupportedIndex(__LINE__);
        made = slotForKey(factory_, itemType, target,
                          KivTupleExprArg(tuple != nullptr ? tuple : factory_.toTupleExpr(key)));
      } else if (keyType->isFloat() && dynamic_cast<KivNumExprI*>(object) != nullptr) {
        made = slotForKey(factory_, itemType, target, KivNumExprArg(static_cast<KivNumExprI*>(object)));
      } else if ((keyType->isInt() || keyType->isBoolean()) && dynamic_cast<KivIntExprI*>(object) != nullptr) {
        made = slotForKey(factory_, itemType, target, KivIntExprArg(static_cast<KivIntExprI*>(object)));
      } else if (keyType->isString() && dynamic_cast<KivSymbolExprI*>(object) != nullptr) {
        made = slotForKey(factory_, itemType, target, KivSymbolExprArg(static_cast<KivSymbolExprI*>(object)));
      } else {
        unsupportedIndex(__LINE__);
      }
      break;
    }
  }
  KivQelValue out;
  out.setObject(made);
  out.setType(itemType);
  return out;
}

KivQelValue KivQelLoader::makeCheckedArraySlot(const KivQelType* itemType, const KivQelValue& array,
                                               const KivQelValue& key, const KivQelLocationI* location) {
  try {
    KivRtti* target = objectOrNull(array);
    KivNumCollectedMapI* collected = target != nullptr ? KivAsNumCollectedMap(target) : nullptr;
    if (collected != nullptr && key.getKind() == KivQelValue::Integer && evaluator_ != nullptr)
      return readCollectedItem(collected, itemType, key.getInt(), location);
    KivMapI* map = mapOf(target);
    if (map == nullptr || key.getKind() == KivQelValue::Object) return makeArraySlot(itemType, array, key);
    // A map of data at a key of data: the item itself.
    const KivInt position = map->getPosition(KivQelMapHelper::makeMapIndex(key, env_));
    return valueOfItem(map->getAtAbsoluteIndex(position), itemType);
  } catch (const KivMapOutOfBoundException& e) {
    // Reported once, here, where the key was written.
    KivQelErrorReports::report(*handler_, e, location, false);
    throw KivQelHandledError();
  }
}

KivQelValue KivQelLoader::readCollectedItem(KivNumCollectedMapI* collected, const KivQelType* itemType, KivInt key,
                                            const KivQelLocationI* location) {
  KivNumCollectedMap::Iterator items(collected, evaluator_);
  KivAtScopeExit close([&items] { items.end(); });
  KivNumCollectedMapIteratorI* it = items.getImpl();
  for (; it->ok(); it->next()) {
    if (it->getKey() != key) continue;
    KivQelValue out;
    switch (collected->getType()) {
      case KivNumCollectedMap::IntValues:
        out.setInt(it->getIntValue());
        break;
      case KivNumCollectedMap::NumValues:
        out.setNum(it->getNumValue());
        break;
      case KivNumCollectedMap::IntVars:
        out.setObject(items.getIntVar());
        break;
      case KivNumCollectedMap::NumVars:
        out.setObject(items.getNumVar());
        break;
    }
    if (itemType != nullptr && itemType->isFloat() && !itemType->isDecisionVariable() &&
        out.getKind() == KivQelValue::Integer)
      out.setNum(static_cast<KivNum>(out.getInt()));
    out.setType(itemType);
    return out;
  }
  // No item at the key: reported here, where the key was written.
  KivQelMessageImpl message(KivQelKeyId::GENERATE_102_LOADER_MAP_OUT_OF_BOUND);
  message.addStringArgument(collected->getName() != nullptr ? collected->getName() : "Unnamed")
      .addStringArgument(std::to_string(key));
  handler_->reportError(message, location);
  throw KivQelHandledError();
}

namespace {

// "Unknown column <name> in <collection> with schema <schema>", the text interned.
[[noreturn]] void unknownColumn(KivEnvI* env, const KivTupleI* tuple, const char* name) {
  const KivTupleCollectionI* collection = tuple->getCollection();
  const char* collectionName = collection != nullptr ? collection->getName() : nullptr;
  const KivTupleSchemaI* schema = tuple->getSchema();
  const char* schemaName = schema != nullptr ? schema->getName() : nullptr;
  std::string text = std::string("Unknown column ") + (name != nullptr ? name : "?") + " in ";
  text += collectionName != nullptr ? std::string(collectionName) + " with schema " : std::string("? with schema ");
  text += schemaName != nullptr ? schemaName : "?";
  throw KivWrongUsage(env->intern(text.c_str()));
}

}  // namespace

KivQelValue KivQelLoader::readTupleColumn(KivTupleI* tuple, KivInt column, const char* name, const KivQelType* type) {
  KivQelValue out;
  try {
    const KivTupleSchemaI* schema = tuple->getSchema();
    const std::int32_t code =
        column >= 0 && schema != nullptr && column < schema->getNbColumns() ? schema->getColumn(column)->getType() : -1;
    switch (code) {
      case KivColumnInt:
        out.setInt(tuple->getIntValue(column));
        break;
      case KivColumnNum:
        out.setNum(tuple->getNumValue(column));
        break;
      case KivColumnSymbol:
        out.setText(env_->makeSymbol(tuple->getStringValue(column))->getName());
        break;
      case KivColumnIntCollection:
      case KivColumnNumCollection:
      case KivColumnSymbolCollection: {
        KivDiscreteDataCollectionI* collection =
            code == KivColumnIntCollection
                ? static_cast<KivDiscreteDataCollectionI*>(tuple->getIntCollectionValue(column))
            : code == KivColumnNumCollection
                ? static_cast<KivDiscreteDataCollectionI*>(tuple->getNumCollectionValue(column))
                : tuple->getAnyCollectionValue(column);
        // An array field is read as the array it holds.
        KivMapI* map = type != nullptr && type->isArray() ? mapOf(collection) : nullptr;
        if (map != nullptr) {
          out.setObject(map);
        } else if (type != nullptr && type->isSet()) {
          out.setObject(objectOfCollection(collection, type));
        } else {
          out.setObject(collection);
        }
        break;
      }
      case KivColumnTuple:
        out.setObject(own(tuple->makeTupleValue(column)));
        break;
      default:
        if (code < 0) tuple->getIntValue(column);
        // Columns of no readable kind read as the null object.
        out.setObject(nullptr);
        break;
    }
  } catch (const KivQelException&) {
    throw;
  } catch (const KivException&) {
    unknownColumn(env_, tuple, name);
  }
  out.setType(type);
  return out;
}

KivQelValue KivQelLoader::makeTupleColumnExpr(KivTupleExprI* tuple, const char* name, const KivQelType* type) {
  KivSymbolI* column = env_->makeSymbol(name);
  // The column kind follows the component's declared type: an array field is a collection column.
  const KivQelType* kind = type;
  if (kind != nullptr && kind->isArray()) kind = kind->asArray()->getInnermostItemType();
  const KivQelType* items = kind != nullptr && kind->isSet() ? kind->asSet()->getItemType() : nullptr;
  const bool collection = items != nullptr || (type != nullptr && type->isArray());
  if (items == nullptr) items = kind;
  KivExtractableI* made = nullptr;
  if (items == nullptr) {
    made = nullptr;
  } else if (collection && items->isInt()) {
    made = new (engineEnv()) KivIntCollectionTupleCellExprI(engineEnv(), tuple, column);
  } else if (collection && items->isFloat()) {
    made = new (engineEnv()) KivNumCollectionTupleCellExprI(engineEnv(), tuple, column);
  } else if (collection && items->isString()) {
    made = new (engineEnv()) KivSymbolCollectionTupleCellExprI(engineEnv(), tuple, column);
  } else if (collection) {
    made = nullptr;
  } else if (items->isInt() || items->isBoolean()) {
    made = new (engineEnv()) KivIntTupleCellExprI(engineEnv(), tuple, column);
  } else if (items->isFloat()) {
    made = new (engineEnv()) KivNumTupleCellExprI(engineEnv(), tuple, column);
  } else if (items->isString()) {
    made = new (engineEnv()) KivSymbolTupleCellExprI(engineEnv(), tuple, column);
  } else if (items->isTuple()) {
    made = new (engineEnv()) KivTupleTupleCellExprI(engineEnv(), tuple, column);
  }
  if (made == nullptr) throw KivQelInternal("unsupported tuple component", arraySlotsUnit, __LINE__);
  KivQelValue out;
  out.setObject(made);
  out.setType(type);
  return out;
}

// --- The factory's evaluable slots in tuples (not recorded) ---------------------------------------

KivExtractableI* KivQelMadrigoFactory::makeEvaluableIntCollectionSlot(KivExtractableI* container,
                                                                      const KivQelObject& key) {
  return new (env_) KivEvaluableIntCollectionSlotInTuple(env_, container, key);
}

KivExtractableI* KivQelMadrigoFactory::makeEvaluableIntMapSlot(KivExtractableI* container, const KivQelObject& key) {
  return new (env_) KivEvaluableIntMapSlotInTuple(env_, container, key);
}

KivExtractableI* KivQelMadrigoFactory::makeEvaluableNumMapSlot(KivExtractableI* container, const KivQelObject& key) {
  return new (env_) KivEvaluableNumMapSlotInTuple(env_, container, key);
}

KivExtractableI* KivQelMadrigoFactory::makeEvaluableNumCollectionSlot(KivExtractableI* container,
                                                                      const KivQelObject& key) {
  return new (env_) KivEvaluableNumCollectionSlotInTuple(env_, container, key);
}

namespace {

// The tagged key of a language value (symbols are made in the environment).
KivQelObject keyOf(KivEnvI* env, const KivQelValue& value) { return KivQelMapHelper::makeMapIndex(value, env); }

}  // namespace

KivQelValue KivQelLoader::tupleMapItem(KivQelExpression& e) {
  // The keys of the slots down to the map, outermost first.
  std::vector<KivQelExpression*> keys;
  KivQelExpression* root = &e;
  while (dynamic_cast<KivQelArraySlotExpression*>(root) != nullptr) {
    keys.insert(keys.begin(), root->getSecondOperand());
    root = root->getFirstOperand();
  }
  const KivQelValue array = evaluate(*root, visibleCount_);
  auto* map = array.getKind() == KivQelValue::Object && array.getObject() != nullptr
                  ? dynamic_cast<KivTupleMapI*>(KivQelMadrigoFactory::objectOf(array))
                  : nullptr;
  if (map == nullptr) return KivQelValue();
  if (static_cast<KivInt>(keys.size()) != map->getNbDim()) notSupported("partial tuple map access", map->getName());
  KivQelObjectArray objects(env_, map->getNbDim());
  struct EndKeys {
    KivQelObjectArray& keys;
    ~EndKeys() { keys.end(); }
  } endKeys{objects};
  for (std::size_t d = 0; d < keys.size(); ++d) {
    const KivQelValue key = evaluate(*keys[d], visibleCount_);
    auto* expression = key.getKind() == KivQelValue::Object
                           ? dynamic_cast<KivExtractableI*>(KivQelMadrigoFactory::objectOf(key))
                           : nullptr;
    objects.set(static_cast<KivInt>(d), expression != nullptr ? KivQelObject(expression) : keyOf(env_, key));
  }
  // Data keys give the tuple of the cell; an expression among them the tuple sub-map expression
  // that the evaluator reads per combination.
  const KivQelObject item = map->getAt(objects);
  KivQelValue out;
  if (item.getTag() == KivTagTuple) {
    out.setObject(own(static_cast<KivTupleI*>(item.getPointer())));
  } else {
    out.setObject(item.getExtractable());
  }
  out.setType(e.findType());
  return out;
}

void KivQelLoader::visitArraySlot(KivQelExpression& e) {
  if (e.findType() != nullptr && e.findType()->isTuple()) {
    // An item of a map of tuples, read with data keys.
    KivQelValue item = tupleMapItem(e);
    if (item.getKind() == KivQelValue::Object && item.getObject() != nullptr) {
      result_ = item;
      return;
    }
  }
  KivQelValue array = evaluate(*e.getFirstOperand(), visibleCount_);
  KivQelValue index = evaluate(*e.getSecondOperand(), visibleCount_);
  if (readLightMapSlot(e, array, index, result_)) return;
  if (array.getKind() != KivQelValue::Object || array.getObject() == nullptr)
    notSupported("not an array", array.getType() != nullptr ? array.getType()->getName() : "?");
  // The innermost item type of the array; a slot of a slot keeps the item type of its array.
  const KivQelType* arrayType = array.getType();
  const KivQelType* item =
      arrayType != nullptr && arrayType->isArray() ? arrayType->asArray()->getInnermostItemType() : e.findType();
  KivQelValue out = makeCheckedArraySlot(item, array, index, locationOf(e));
  if (e.findType() != nullptr) out.setType(e.findType());
  result_ = out;
}

void KivQelLoader::visitTupleLocation(KivQelExpression& e) {
  KivQelValue tupleValue = evaluate(*e.getSecondOperand(), visibleCount_);
  KivRtti* object = tupleValue.getKind() == KivQelValue::Object && tupleValue.getObject() != nullptr
                        ? KivQelMadrigoFactory::objectOf(tupleValue)
                        : nullptr;
  if (auto* expression = dynamic_cast<KivTupleExprI*>(object)) {
    // A field of a tuple index or tuple expression.
    result_ = makeTupleColumnExpr(expression, e.getName(), e.findType());
    return;
  }
  auto* tuple = dynamic_cast<KivTupleI*>(object);
  if (tuple == nullptr) throw KivQelInternal("unsupported tuple", "src/loader", __LINE__);
  const KivTupleSchemaI* schema = tuple->getSchema();
  const KivInt column = schema != nullptr ? schema->getColumnIndex(env_->makeSymbol(e.getName())) : -1;
  result_ = readTupleColumn(tuple, column, e.getName(), e.findType());
}
