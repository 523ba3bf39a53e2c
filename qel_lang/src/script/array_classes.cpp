// Arrays in scripts: the classes "KivMap" and "KivMap_sub": indexing, cells, slices, the
// solution values of arrays of variables, iteration and printing.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "collection_support.h"
#include "kiv/data_collection.h"
#include "kiv/end_collection_callback.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/int_fixed_array.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/properties.h"
#include "kiv/qel_object.h"
#include "kiv/ranges.h"
#include "kiv/scope_guard.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kivqel/data_serializer.h"
#include "kivqel/exception.h"
#include "kivqel/message.h"
#include "kivqel/model.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/type.h"
#include "kivqel/refcount.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/evaluating_serializer.h"
#include "kivqel/script/values.h"
#include "kivqel/solution_getter.h"
#include "script_objects.h"
#include "wuxscript/array.h"
#include "wuxscript/iterators.h"
#include "wuxscript/message.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

using namespace KivQelScriptCollections;

namespace {

// Lets scripts read, write, iterate and print the engine's arrays through proxies that hold a
// record of the engine object. The class picks one of two proxies for a record: one for a plain
// map, one for a level of an array of tuples. A key is first turned into a position in the index
// set, then the cell is taken from a small cache or from the map. A cell that is itself an array
// becomes a proxy one level down that refers back to its parent. Solution values and leaf items
// are computed by the class, across all dimensions.
constexpr std::int64_t ArrayCacheCapacity = 4;

// Gives an empty text for a null value, for a failed conversion and for one that yields no string,
// so callers cannot tell these cases apart.
std::string textOf(WuxHValue* value) {
  WuxHValuePtr text;
  if (value == nullptr || value->toStringQuiet(text) || !text) return {};
  return text.as<WuxHString>()->getRep()->chars();
}

// Follows named types through however many links to the type they stand for. The answer is null
// for a null type and for one that is no array, so it needs a test before use.
const KivQelArrayType* arrayTypeOf(const KivQelType* type) {
  while (const auto* named = dynamic_cast<const KivQelNamedType*>(type)) type = named->getReferent();
  return dynamic_cast<const KivQelArrayType*>(type);
}

// What positionOf answers for a key of a tuple set that is no tuple.
constexpr KivInt NotATupleKey = -2;

// The position of a key in an index set: integers, numbers, texts (as symbols) and tuples; -1 when
// absent, NotATupleKey for a tuple set's key that is no "KivTuple" value.
KivInt positionOf(KivEnvI* env, KivDiscreteDataCollectionI* indexer, WuxHValue* key) {
  // A KivWrongUsage thrown in this block counts as an absent key, so the script gets the
  // out-of-bound message instead of an engine exception.
  try {
    auto* proxy = dynamic_cast<KivQelScriptHProxy*>(key);
    // Asked first, so a tuple set's key does not reach the number and text lookups further down.
    if (indexer->isTupleCollection() &&
        (proxy == nullptr || std::string(proxy->getHostClass()->getName()) != KivQelScriptNames::Tuple))
      return NotATupleKey;
    if (proxy != nullptr) {
      // The class name is what permits the static cast on the next line. A tuple that has been
      // deleted is reported as absent.
      if (proxy->isDeleted() || std::string(proxy->getHostClass()->getName()) != KivQelScriptNames::Tuple) return -1;
      auto* tuple = static_cast<KivTupleI*>(proxy->getRecord()->object);
      // Members are compared with isEqual rather than by pointer, so an equal tuple held in
      // another object is found too. The search is linear in the size of the set and runs on each
      // access, since the cell cache is asked only once the position is known.
      for (KivInt i = 0; i < indexer->getSize(); ++i) {
        KivObjectBase item = indexer->getValueAt(i);
        auto* other = dynamic_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(item.getPointer()));
        if (other != nullptr && other->isEqual(tuple)) return i;
      }
      return -1;
    }
    if (indexer->isIntCollection()) {
      double x = 0;
      // For an integer set the key must already be a number; a text that looks like one is absent.
      // The set of numbers below makes no such test and takes whatever toNumber converts.
      if (key->getType() != WUX_TYPE_NUMBER || key->toNumber(x) != WUX_STAT_OK) return -1;
      // Refuses what is not a whole number within 2147483647 on either side of zero: 2.5 and NaN
      // fail the first test, 3e9 and infinity the second. Both have to come before the cast, which
      // has no defined result for a value that does not fit.
      if (std::trunc(x) != x || std::fabs(x) > 2147483647.0) return -1;
      return indexer->getIndex(static_cast<KivInt>(x));
    }
    if (indexer->isNumCollection()) {
      double x = 0;
      if (key->toNumber(x) != WUX_STAT_OK) return -1;
      return indexer->getIndex(static_cast<KivNum>(x));
    }
    if (indexer->isAnyCollection()) {
      const std::string text = textOf(key);
      // The set holds symbols, so the key's text is made into one before the lookup. A number used
      // as key is therefore looked up by its text.
      return indexer->getIndex(static_cast<KivAny>(env->makeSymbol(text.c_str())));
    }
  } catch (const KivWrongUsage&) {
  }
  return -1;
}

// The refusal of a key that positionOf did not find: RT_WRONG_TYPE for a tuple set's key that is
// no tuple, else SCRIPT_010 with the map's name and the key.
WuxStatus raiseAbsentKey(WuxVM* vm, const char* mapName, KivInt position, WuxHValue* key) {
  if (position == NotATupleKey) return vm->raise(RT_WRONG_TYPE, KivQelScriptNames::Tuple, WuxHValuePtr(key));
  std::vector<WuxHValuePtr> values{WuxHValuePtr(key)};
  return KivQelScriptRaiseMessage(vm, nullptr, "SCRIPT_010-SCRIPTING_MAP_OUT_OF_BOUND",
                                  {mapName != nullptr ? mapName : ""}, &values);
}

// ---- arrays -------------------------------------------------------------------------------------------

// The level of an array of tuples that a proxy shows, or null when the proxy shows a plain map.
KivQelMapHelper::AbsoluteAccessI* accessOf(void* object) {
  // The record hands its object over as void*, so this cast takes for granted that it is a
  // KivRttiEnvObjectI. The type test then separates an access from a plain map, and the class
  // chooses its proxy and its code path by the answer.
  auto* rtti = static_cast<KivRttiEnvObjectI*>(object);
  if (rtti == nullptr || !rtti->isType(KivQelMapHelper::AbsoluteAccessI::GetTypeInfo())) return nullptr;
  return static_cast<KivQelMapHelper::AbsoluteAccessI*>(rtti);
}

// The index set of an access's level.
KivDiscreteDataCollectionI* levelIndexer(KivQelMapHelper::AbsoluteAccessI* access) {
  // The count of an access is the number of dimensions already passed, so it is also the number of
  // the next one: count 0 leads to indexer 0, count 1 to indexer 1.
  return access->getMap()->getIndexer(access->getCount());
}

// An array written by the data serializer within the context's output limit (" ..." ends a text
// cut there): a map, or a level through its access with modelling objects written by the given
// serializer.
std::string serializeArray(KivQelScriptHostRecord* r, KivMapI* map, KivQelMapHelper::AbsoluteAccessI* access,
                           KivQelExtractableSerializerI* extractables) {
  KivQelScriptContext* context = r->getContext();
  std::ostringstream os;
  std::string text;
  {
    KivQelDataSerializerI serializer(r->getEnv(), context->getSettings(), os, nullptr);
    // A limit of zero or less is not passed on.
    if (context->getOutputLimit() > 0) serializer.setOutputLimit(context->getOutputLimit());
    try {
      // The access wins if both are given; map is used without one, and extractables has an effect
      // only with one.
      if (access != nullptr) {
        serializer.printMapLevel(*access, extractables);
      } else {
        serializer.printMap(map);
      }
      text = os.str();
    } catch (const KivQelExceptionImpl& e) {
      // Just the output limit's own message is absorbed, and the text written so far is kept.
      // Other serializer errors go on to the caller.
      const auto* message = dynamic_cast<const KivQelMessageImpl*>(e.getQelMessage());
      if (message == nullptr || message->getKey() != KivQelKey(KivQelKeyId::INTERFACE_018_SERIALIZER_OUTPUT_LIMIT))
        throw;
      text = os.str() + " ...";
    }
  }
  // The serializer separates the array from what came before it: nothing does here.
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

}  // namespace

// What the proxies of arrays share: a slice keeps the array it was read from alive; an index reads
// a cell.
class KivQelScriptHArray : public KivQelScriptHProxy {
public:
  using KivQelScriptHProxy::KivQelScriptHProxy;
  const char* getClassName() const override { return "KivQelScriptHArray"; }
  // An array and its slice can refer to each other: the array's cell cache holds the slice and
  // parent_ holds the array. The visitor therefore has to be shown parent_ besides what the base
  // class reports.
  void markReferences(WuxRefVisitor& visitor) override {
    KivQelScriptHProxy::markReferences(visitor);
    visitor.visit(parent_);
  }
  void setParent(const WuxHValuePtr& parent) { parent_ = parent; }
  WuxStatus getMethodItem(WuxHValue* key, WuxHValuePtr& result) override { return getItem(key, result); }

private:
  // Set right after a slice's proxy is made from a cell; it stays empty for an array that was not
  // read out of another one.
  WuxHValuePtr parent_;
};

namespace {

// An array of tuples, one level of it per proxy: index sets lead to the next level, the last one to
// the tuples.
class TupleArrayProxy : public KivQelScriptHArray {
public:
  using KivQelScriptHArray::KivQelScriptHArray;
  // Turns the key into a position and answers from the cache if that position is there. Otherwise
  // the cell is made, as an access one level deeper or as a tuple at the last level, and cached
  // for the next read.
  WuxStatus getItem(WuxHValue* key, WuxHValuePtr& result) override {
    // The qualified call matters: an array's own getMethodItem leads straight back to getItem, so
    // a virtual call would not end.
    if (key->getType() == WUX_TYPE_UNDEFINED) return WuxHHostProxy::getMethodItem(key, result);
    // Comes before the record's object is used, because "end" on a whole array finishes that
    // object while script values may still refer to it.
    if (isDeleted()) return raiseDeletedProxy();
    KivQelScriptHostRecord* r = getRecord();
    KivQelMapHelper::AbsoluteAccessI* access = accessOf(r->getObject());
    KivInt position = -1;
    if (cellPosition(access, key, position) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // The cache name is the position, not the key, so different but equal tuples used as keys
    // share one entry.
    const std::string cacheName = std::to_string(position);
    if (cacheLookup(cacheName.c_str(), result) == WUX_STAT_OK) return WUX_STAT_OK;
    const KivQelArrayType* type = arrayTypeOf(getDeclaredType());
    const KivQelType* itemType = type != nullptr ? type->getItemType() : nullptr;
    // With 3 dimensions, counts 0 and 1 give another level, as 0 + 1 and 1 + 1 are below 3; at
    // count 2 the cell is a tuple.
    if (access->getCount() + 1 < access->getMap()->getNbDim()) {
      auto* sub = new (r->getEnv()) KivQelMapHelper::AbsoluteAccessI(*access, position);
      // Every level of an array of tuples is a "KivMap"; only the first is a whole map.
      if (KivQelScriptWrapOwned(r->getContext(), KivQelScriptNames::Map, sub, r->owner, result) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
      if (auto* proxy = dynamic_cast<TupleArrayProxy*>(result.val())) {
        // The declared type loses one array level with each step down, so the deeper proxy can
        // type its own keys and cells in the same way.
        proxy->setDeclaredType(itemType);
        proxy->setParent(WuxHValuePtr(this));
      }
    } else {
      if (KivQelScriptConvertQelObject(r->getContext(), access->get(position), result, r->owner) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
      // The type is passed on only when it is known, so a tuple of an array without a declared
      // type keeps what the conversion gave it.
      if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(result.val()); proxy != nullptr && itemType != nullptr)
        proxy->setDeclaredType(itemType);
    }
    cacheInsert(cacheName.c_str(), result);
    return WUX_STAT_OK;
  }

  // A cell of the last level takes a "KivTuple" value of the array's kind of tuple: its fields are
  // copied into the cell. Levels above hold arrays, which are not assigned; nor are the cells of an
  // indexed decision expression.
  WuxStatus setItem(WuxHValue* key, const WuxHValuePtr& value) override {
    if (key->getType() == WUX_TYPE_UNDEFINED) return WuxHHostProxy::setItem(key, value);
    if (isDeleted()) return raiseDeletedProxy();
    KivQelScriptHostRecord* r = getRecord();
    KivQelMapHelper::AbsoluteAccessI* access = accessOf(r->getObject());
    // Tested before the key is looked up, so an array of decision expressions gives this message
    // even for a key it does not hold.
    if (dynamic_cast<KivAbstractTupleMapI*>(access->getMap()) == nullptr) {
      const char* name = access->getMap()->getName();
      return KivQelScriptRaiseMessage(getVM(), nullptr, "SCRIPT_020-SCRIPTING_ASSIGN_DVAR",
                                      {name != nullptr ? name : ""});
    }
    KivInt position = -1;
    if (cellPosition(access, key, position) != WUX_STAT_OK) return WUX_STAT_ERROR;
    auto* map = dynamic_cast<KivAbstractTupleMapI*>(access->getMap());
    // The kind of map is settled above, so the level decides here: in a two-dimensional array
    // count 0 throws, as 0 + 1 is below 2, and count 1 goes on.
    if (map == nullptr || access->getCount() + 1 < map->getNbDim())
      throw KivQelInternal("assignment not supported for array item type", Unit, __LINE__);
    KivQelScriptHostRecord* given = nullptr;
    // The tuple class turns the value into its host record or fails; the static cast below depends
    // on that.
    if (r->getContext()->findClass(KivQelScriptNames::Tuple)->toRecord(value, given) != WUX_STAT_OK)
      return WUX_STAT_ERROR;
    auto* tuple = static_cast<KivTupleI*>(given->getObject());
    // The cell copies the tuple's columns by position: a tuple of another kind would be misread.
    KivTupleSchemaI* schema = map->getTuples()->getSchema();
    // The same schema object is the quick case. Two separate schemas pass when they compare equal,
    // so a tuple from another set with an equal schema is accepted.
    if (tuple->getSchema() != schema && !(*tuple->getSchema() == *schema)) {
      const KivQelArrayType* type = arrayTypeOf(getDeclaredType());
      const KivQelType* item = type != nullptr ? type->getInnermostItemType() : nullptr;
      return getVM()->raise(RT_WRONG_TYPE, item != nullptr && item->getName() != nullptr ? item->getName() : "KivTuple",
                            value);
    }
    access->set(position, KivQelObject(KivTuple(tuple)));
    // Without this a later read could return the tuple cached before the assignment. While the
    // entry lasts, a read gives back the very value that was assigned.
    cacheReplace(std::to_string(position).c_str(), value);
    return WUX_STAT_OK;
  }

  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    std::vector<WuxHValuePtr> keys;
    // A deleted array iterates over nothing instead of raising an error. Otherwise the members of
    // this level's index set are collected before the iterator is made, so it works on a fixed
    // list of keys.
    if (!isDeleted()) {
      const KivQelArrayType* type = arrayTypeOf(getDeclaredType());
      if (membersOf(getRecord()->getContext(), levelIndexer(accessOf(getRecord()->getObject())),
                    type != nullptr ? type->getIndexerType() : nullptr, keys, getRecord()->owner) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
    }
    result = new KivQelScriptHCollectionPropIterator(getVM(), std::move(keys));
    return WUX_STAT_OK;
  }

  // Decision expressions are written with their values in the solution; without one, the array's
  // name stands for them.
  WuxStatus toStringValue(WuxHValuePtr& result) override {
    if (isDeleted()) return defaultString(result);
    KivQelMapHelper::AbsoluteAccessI* access = accessOf(getRecord()->getObject());
    std::string text;
    if (dynamic_cast<KivAbstractTupleMapI*>(access->getMap()) != nullptr) {
      text = serializeArray(getRecord(), nullptr, access, nullptr);
    } else {
      KivQelModelI* model = getRecord()->getContext()->getModel();
      KivQelSolutionGetterI* getter = model != nullptr ? model->getSolutionGetter() : nullptr;
      if (getter != nullptr && getter->hasSolution()) {
        KivQelScriptEvaluatingSerializerI values(model);
        text = serializeArray(getRecord(), nullptr, access, &values);
      } else {
        const char* name = access->getMap()->getName();
        text = name != nullptr ? name : "";
      }
    }
    getVM()->makeString(text.c_str(), result);
    return WUX_STAT_OK;
  }

  WuxStatus describeAsElement(KivQelValue& value, const KivQelType*) override {
    value.setObject(accessOf(getRecord()->getObject())->getMap());
    value.setType(getDeclaredType());
    return WUX_STAT_OK;
  }

private:
  // The position of the key in the level's index set; SCRIPT_010 when it holds no such key.
  WuxStatus cellPosition(KivQelMapHelper::AbsoluteAccessI* access, WuxHValue* key, KivInt& position) {
    position = positionOf(getRecord()->getEnv(), levelIndexer(access), key);
    if (position >= 0) return WUX_STAT_OK;
    return raiseAbsentKey(getVM(), access->getMap()->getName(), position, key);
  }
};

class ArrayProxy : public KivQelScriptHArray {
public:
  using KivQelScriptHArray::KivQelScriptHArray;

  // Works like the read of a tuple array, but leaves it to readCell to decide what script value a
  // cell becomes. An absent key fails before the cache is touched, so no entry is made for it.
  WuxStatus getItem(WuxHValue* key, WuxHValuePtr& result) override {
    if (key->getType() == WUX_TYPE_UNDEFINED) return WuxHHostProxy::getMethodItem(key, result);
    if (isDeleted()) return raiseDeletedProxy();
    KivMapI* map = mapOf();
    KivInt position = -1;
    if (keyPosition(map, key, position) != WUX_STAT_OK) return WUX_STAT_ERROR;
    const std::string name = std::to_string(position);
    if (cacheLookup(name.c_str(), result) == WUX_STAT_OK) return WUX_STAT_OK;
    if (readCell(map, position, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
    cacheInsert(name.c_str(), result);
    return WUX_STAT_OK;
  }

  WuxStatus setItem(WuxHValue* key, const WuxHValuePtr& value) override {
    if (key->getType() == WUX_TYPE_UNDEFINED) return WuxHHostProxy::setItem(key, value);
    if (isDeleted()) return raiseDeletedProxy();
    KivMapI* map = mapOf();
    KivInt position = -1;
    if (keyPosition(map, key, position) != WUX_STAT_OK) return WUX_STAT_ERROR;
    const KivQelArrayType* type = arrayTypeOf(getDeclaredType());
    // The item type decides how a value is converted on its way into the map, so an assignment
    // cannot do without a declared type. Reading can: readCell accepts a null one.
    if (type == nullptr) throw KivQelAssertFailed(Unit, __LINE__);
    const KivQelType* item = type->getItemType();
    WuxVM* vm = getVM();
    if (item->isDecisionExpression()) {
      // A cell of decision expressions takes an expression (a variable is one too).
      KivQelScriptHostRecord* given = nullptr;
      if (getRecord()->getContext()->findClass(KivQelScriptNames::NumExpr)->toRecord(value, given) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
      map->setAt(position, KivQelObject(static_cast<KivExtractableI*>(given->getObject())));
      cacheReplace(std::to_string(position).c_str(), value);
      return WUX_STAT_OK;
    }
    // Cells that hold decision variables are not replaced. The message names the array by its
    // label, which also exists for a map without a name.
    if (item->isDecisionVariable())
      return KivQelScriptRaiseMessage(vm, nullptr, "SCRIPT_020-SCRIPTING_ASSIGN_DVAR", {labelOf(map)});
    // Starts as the value given; the branches for numbers and texts put in what was really stored.
    // Assigning the number 7 to a cell of texts stores and caches the text "7", so a cached read
    // agrees with a fresh one.
    WuxHValuePtr cached = value;
    if (item->isInt() || item->isBoolean()) {
      int number = 0;
      // The conversion comes before the write, so a value that cannot be converted leaves both the
      // cell and the cache as they were.
      if (value->toIntChecked(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
      map->setAt(position, KivQelObject(static_cast<KivInt>(number)));
      vm->makeNumber(number, cached);
    } else if (item->isFloat()) {
      double number = 0;
      if (value->toNum(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
      map->setAt(position, KivQelObject(static_cast<KivNum>(number)));
      vm->makeNumber(number, cached);
    } else if (item->isString()) {
      const std::string text = textOf(value.val());
      map->setAt(position, KivQelObject(getRecord()->getEnv()->makeSymbol(text.c_str())));
      vm->makeString(text.c_str(), cached);
    } else if (item->isSet()) {
      // The cell shares the set it is given, so the script's own value can stay in cached
      // unchanged.
      if (storeSet(map, position, item, value) != WUX_STAT_OK) return WUX_STAT_ERROR;
    } else {
      throw KivQelInternal("assignment not supported for array item type", Unit, __LINE__);
    }
    cacheReplace(std::to_string(position).c_str(), cached);
    return WUX_STAT_OK;
  }

  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    std::vector<WuxHValuePtr> keys;
    if (!isDeleted()) {
      // A slice is a map of its own whose first index set is the next dimension, so dimension 0 is
      // right at each depth.
      KivDiscreteDataCollectionI* indexer = mapOf()->getIndexer(0);
      if (indexer == nullptr) throw KivQelAssertFailed(Unit, __LINE__);
      const KivQelArrayType* type = arrayTypeOf(getDeclaredType());
      if (membersOf(getRecord()->getContext(), indexer, type != nullptr ? type->getIndexerType() : nullptr, keys,
                    getRecord()->owner) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
    }
    result = new KivQelScriptHCollectionPropIterator(getVM(), std::move(keys));
    return WUX_STAT_OK;
  }

  // The array in data-file syntax: "[" cells "]", nested arrays inside. Arrays of data are written
  // by the data serializer within the context's output limit.
  WuxStatus toStringValue(WuxHValuePtr& result) override {
    if (isDeleted()) return defaultString(result);
    std::string text;
    // Three ways to the text: data goes to the serializer at once, decision items need a solution
    // first, and the rest is converted and printed cell by cell.
    const int kind = itemKind();
    if (kind == DataItems) {
      text = serialize(nullptr);
    } else if (kind == DecisionItems) {
      // Values in the solution; without one, the array's label.
      KivQelModelI* model = getRecord()->getContext()->getModel();
      KivQelSolutionGetterI* getter = model != nullptr ? model->getSolutionGetter() : nullptr;
      if (getter != nullptr && getter->hasSolution()) {
        KivQelScriptEvaluatingSerializerI values(model);
        text = serialize(&values);
      } else {
        text = labelOf(mapOf());
      }
    } else if (printMap(mapOf(), text) != WUX_STAT_OK) {
      return WUX_STAT_ERROR;
    }
    getVM()->makeString(text.c_str(), result);
    return WUX_STAT_OK;
  }

  WuxStatus describeAsElement(KivQelValue& value, const KivQelType*) override {
    value.setObject(getRecord()->object);
    value.setType(getDeclaredType());
    return WUX_STAT_OK;
  }

  WuxStatus checkAssignTo(const KivQelValue& element, const char* name) override {
    auto* other = static_cast<KivMapI*>(element.getObject());
    // Two integer ranges match by their bounds, so 1..3 fits another 1..3 held in a separate
    // object. Any other kind of index set, or a null map on the other side, ends in the mismatch
    // message. Just the first dimension is compared.
    auto* mine = dynamic_cast<KivIntRangeI*>(mapOf()->getIndexer(0));
    auto* theirs = other != nullptr ? dynamic_cast<KivIntRangeI*>(other->getIndexer(0)) : nullptr;
    if (mine != nullptr && theirs != nullptr && mine->getLB() == theirs->getLB() && mine->getUB() == theirs->getUB())
      return WUX_STAT_OK;
    return KivQelScriptRaiseMessage(getVM(), nullptr, "-SCRIPTING_ARRAY_INDEXER_MISMATCH", {name});
  }

  // Valid for records that hold a plain map. makeWrapper sees to that by giving a record with an
  // access the other proxy.
  KivMapI* mapOf() { return static_cast<KivMapI*>(getRecord()->getObject()); }

private:
  // A cell of sets takes a set of the same kind (for tuples, of the same tuple schema): the cell then
  // shares that set, which gains a reference where the environment counts them.
  WuxStatus storeSet(KivMapI* map, KivInt position, const KivQelType* item, const WuxHValuePtr& value) {
    KivQelScriptHostRecord* given = nullptr;
    if (getRecord()->getContext()->findClass(KivQelScriptNames::Collection)->toRecord(value, given) != WUX_STAT_OK)
      return WUX_STAT_ERROR;
    auto* set = static_cast<KivDiscreteDataCollectionI*>(given->getObject());
    const KivQelObject stored{KivDiscreteDataCollection(set)};
    // The tag has to match the map's item tag. Tuple sets must also agree in schema with the set
    // now in the cell; if the cell holds no tuple set, there is nothing to compare and the tag
    // alone decides.
    bool fits = stored.getTag() == map->getItemType();
    if (fits) {
      auto* tuples = dynamic_cast<KivTupleCollectionI*>(set);
      auto* current = dynamic_cast<KivTupleCollectionI*>(
          static_cast<KivRttiEnvObjectI*>(map->getAtAbsoluteIndex(position).getPointer()));
      if (tuples != nullptr && current != nullptr)
        fits = tuples->getSchema() == current->getSchema() || *tuples->getSchema() == *current->getSchema();
    }
    if (!fits)
      return getVM()->raise(RT_WRONG_TYPE, item->getName() != nullptr ? item->getName() : KivQelScriptNames::Collection,
                            value);
    // The cell's reference (sub-maps have no counter of their own to hold it with).
    if (set != nullptr && set->getEnv()->getSlot(KivEnvSlotRefCountManager) != nullptr) KivQelAddRefOrRegister(set);
    map->setAt(position, stored);
    return WUX_STAT_OK;
  }

  static std::string labelOf(KivMapI* map) {
    // A map without a name is labelled by its address, which tells maps apart while they exist but
    // can differ from run to run.
    if (map->getName() != nullptr) return map->getName();
    std::ostringstream label;
    label << "KivMap-" << reinterpret_cast<std::uintptr_t>(map);
    return label.str();
  }

  WuxStatus keyPosition(KivMapI* map, WuxHValue* key, KivInt& position) {
    KivDiscreteDataCollectionI* indexer = map->getIndexer(0);
    // A map without a first index set is no mistake of the script, so it raises an assertion
    // rather than a script error.
    if (indexer == nullptr) throw KivQelAssertFailed(Unit, __LINE__);
    position = positionOf(getRecord()->getEnv(), indexer, key);
    if (position >= 0) return WUX_STAT_OK;
    return raiseAbsentKey(getVM(), map->getName(), position, key);
  }

  WuxStatus readCell(KivMapI* map, KivInt position, WuxHValuePtr& result) {
    KivQelScriptHostRecord* r = getRecord();
    KivQelObject item = map->getAtAbsoluteIndex(position);
    const KivQelArrayType* type = arrayTypeOf(getDeclaredType());
    const KivQelType* itemType = type != nullptr ? type->getItemType() : nullptr;
    // A cell is an array if the map has more dimensions left, or if the declared item type is
    // itself an array, which covers a one-dimensional map whose items are maps.
    if (map->getNbDim() > 1 || (itemType != nullptr && itemType->isArray())) {
      auto* sub = static_cast<KivMapI*>(item.getPointer());
      WuxStatus s = KivQelScriptWrapOwned(r->getContext(), KivQelScriptNames::SubMap, sub, r->owner, result);
      if (s != WUX_STAT_OK) return s;
      if (auto* proxy = dynamic_cast<ArrayProxy*>(result.val())) {
        // The slice is typed one array level lower and refers back to this proxy; both are set
        // before getItem puts it into the cache.
        proxy->setDeclaredType(itemType);
        proxy->setParent(WuxHValuePtr(this));
      }
      return WUX_STAT_OK;
    }
    if (itemType != nullptr && itemType->isSet()) {
      WuxStatus s = KivQelScriptConvertQelObject(r->getContext(), item, result, r->owner);
      if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(result.val())) proxy->setDeclaredType(itemType);
      return s;
    }
    // A cell of a constraint array that no constraint filled (a filtered forall) is null.
    if (itemType != nullptr && itemType->isConstraint() && item.getPointer() == nullptr) {
      result = getVM()->nullValue();
      return WUX_STAT_OK;
    }
    WuxStatus s = KivQelScriptConvertQelObject(r->getContext(), item, result, r->owner);
    // Arrays, sets and tuples pass their declared type on to the proxy of the cell. Cells of other
    // kinds stay as the conversion made them.
    if (s == WUX_STAT_OK && itemType != nullptr && itemType->isTuple()) {
      if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(result.val())) proxy->setDeclaredType(itemType);
    }
    return s;
  }

  enum ItemKind { DataItems, DecisionItems, OtherItems };
  // Integers, numbers or texts; decision variables or expressions (by the declared item type, else
  // by the map's item tag); others.
  int itemKind() {
    const KivQelArrayType* type = arrayTypeOf(getDeclaredType());
    // Without a declared type an array is not taken for decision items: the tag tells data from
    // the rest, and the rest is printed cell by cell, without asking for a solution.
    if (type == nullptr) {
      const std::int32_t tag = mapOf()->getItemType();
      return tag == 4 || tag == 8 || tag == 16 ? DataItems : OtherItems;
    }
    // The innermost type is the same for a nested array and for its slices, so both are printed in
    // the same way.
    const KivQelType* item = type->getInnermostItemType();
    if (item == nullptr) return OtherItems;
    if (item->isDecisionVariable() || item->isDecisionExpression()) return DecisionItems;
    return item->isInt() || item->isFloat() || item->isString() ? DataItems : OtherItems;
  }

  std::string serialize(KivQelExtractableSerializerI* extractables) {
    // Data is passed as the bare map. For decision items an access to the first level is built
    // around the map, because serializeArray uses the serializer for modelling objects only along
    // the path of an access.
    if (extractables == nullptr) return serializeArray(getRecord(), mapOf(), nullptr, nullptr);
    KivQelMapHelper::AbsoluteAccessI access(getRecord()->getEnv(), mapOf());
    return serializeArray(getRecord(), nullptr, &access, extractables);
  }

  // Appends to out, so an inner map writes straight into the text of the outer one: a 2 by 2 array
  // comes out as [[a b] [c d]]. Cells are read from the map and converted anew, past the proxy's
  // cache. After a failure out holds a partial text, which the caller drops.
  WuxStatus printMap(KivMapI* map, std::string& out) {
    out += '[';
    for (KivInt i = 0; i < map->getSize(); ++i) {
      if (i > 0) out += ' ';
      KivQelObject item = map->getAtAbsoluteIndex(i);
      if (map->getNbDim() > 1) {
        if (printMap(static_cast<KivMapI*>(item.getPointer()), out) != WUX_STAT_OK) return WUX_STAT_ERROR;
        continue;
      }
      WuxHValuePtr value;
      KivQelScriptHostRecord* r = getRecord();
      if (KivQelScriptConvertQelObject(r->getContext(), item, value, r->owner) != WUX_STAT_OK) return WUX_STAT_ERROR;
      WuxHValuePtr text;
      if (value->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
      // Asked of the value, because its text no longer shows whether it was a string or a number.
      const bool quoted = value->getType() == WUX_TYPE_STRING;
      if (quoted) out += '"';
      out += text.as<WuxHString>()->getRep()->chars();
      if (quoted) out += '"';
    }
    out += ']';
    return WUX_STAT_OK;
  }
};

// A name's place in this list is the index that getPropertyValue and levelProperty switch on, so a
// new name goes before the closing null and the others keep their places. The method list below is
// tied to EndMethod and LeafItemsMethod in the same way.
const char* const ArrayProperties[] = {"size", "solutionValue", "indexer", "_totalSize", nullptr};
const char* const ArrayMethods[] = {"end", "_getLeafItems", nullptr};
constexpr int EndMethod = 0;
constexpr int LeafItemsMethod = 1;

// Serves whole arrays and, through a subclass, their slices; isWhole tells the two apart. Solution
// value, total size, ending and leaf items belong to whole arrays. A slice answers the two
// properties with not found and the two methods with undefined.
class ArrayClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Map; }
  const char* const* getPropertyNames() override { return ArrayProperties; }
  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    if (KivQelMapHelper::AbsoluteAccessI* access = accessOf(r->getObject())) {
      // Solution values are computed for the whole array at once, so just the first level has
      // them; for a deeper one levelProperty answers not found.
      if (index == 1 && isWhole() && access->getCount() == 0) return solutionValue(r, access->getMap(), result);
      return levelProperty(r, access, index, result);
    }
    auto* map = static_cast<KivMapI*>(r->getObject());
    switch (index) {
      case 0:
        // Counts the cells of the outermost dimension: 2 for a 2 by 3 array.
        return makeNum(static_cast<double>(map->getSize()), result);
      case 1:
        if (!isWhole()) return WUX_STAT_NOT_FOUND;
        return solutionValue(r, map, result);
      case 2:
        return KivQelScriptConvertCollection(r->getContext(), map->getIndexer(0), nullptr, result);
      case 3:
        if (!isWhole()) return WUX_STAT_NOT_FOUND;
        return makeNum(static_cast<double>(map->getTotalSize()), result);
      default:
        return WUX_STAT_NOT_FOUND;
    }
  }
  const char* const* getMethodNames() override { return ArrayMethods; }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    if (index == EndMethod && isWhole()) return end(name, record(host), argc, result);
    // The methods of slices (and of levels below the first of an array of tuples) do nothing.
    KivAbstractMapI* whole = wholeMap(record(host));
    // Calls that do not apply answer undefined with an OK status. This comes before the arguments
    // are counted, so a slice raises no error for a wrong number of them.
    if (index != LeafItemsMethod || !isWhole() || whole == nullptr) {
      result = vm_->undefinedValue();
      return WUX_STAT_OK;
    }
    if (checkArgCount(name, argc, 0, 3) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // -1 means not given. leafItems treats a start or count of zero or less alike: from the first
    // cell, up to the last.
    int start = -1;
    int count = -1;
    if (argc > 0 && getIntArg(argv[0], start) != WUX_STAT_OK) return WUX_STAT_ERROR;
    if (argc > 1 && getIntArg(argv[1], count) != WUX_STAT_OK) return WUX_STAT_ERROR;
    const bool withIndices = argc > 2 && argv[2]->isTrue();
    return leafItems(record(host), whole, start, count, withIndices, result);
  }
  void makeWrapper(void* host, WuxHValuePtr& result) override {
    auto* r = static_cast<KivQelScriptHostRecord*>(host);
    KivQelScriptHProxy* proxy = nullptr;
    if (accessOf(r->object) != nullptr) {
      proxy = new TupleArrayProxy(vm_, r, this);
    } else {
      proxy = new ArrayProxy(vm_, r, this);
    }
    result = proxy;
    // result takes hold of the new proxy first; the cache is then attached through the plain
    // pointer.
    proxy->attachMapCache(r->getEnv(), ArrayCacheCapacity);
  }

protected:
  virtual bool isWhole() const { return true; }

private:
  // "end" of a whole map that is a named model element: the element is ended for good and so is
  // every script value on this record. Any other map is left as it is.
  WuxStatus end(WuxHSymbol* name, KivQelScriptHostRecord* r, int argc, WuxHValuePtr& result) {
    KivAbstractMapI* map = wholeMap(r);
    KivQelElementTable* table = map != nullptr ? tableOfElement(r, map, map->getName()) : nullptr;
    if (table == nullptr) {
      result = vm_->undefinedValue();
      return WUX_STAT_OK;
    }
    // Arguments are counted once the map is known to be a model element; for any other map they
    // are ignored.
    if (checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    // The map's name is needed to end the element, so this is the last use of map; after it only
    // the record is used, to end the script values on it.
    table->endNamedElement(map->getName());
    return endHost(r);
  }
  // The map itself, or the map of an access at its first level; null for a lower level.
  static KivAbstractMapI* wholeMap(KivQelScriptHostRecord* r) {
    KivQelMapHelper::AbsoluteAccessI* access = accessOf(r->getObject());
    if (access == nullptr) return static_cast<KivMapI*>(r->getObject());
    return access->getCount() == 0 ? access->getMap() : nullptr;
  }
  // "size", "indexer" and "_totalSize" of a level of an array of tuples.
  WuxStatus levelProperty(KivQelScriptHostRecord* r, KivQelMapHelper::AbsoluteAccessI* access, int index,
                          WuxHValuePtr& result) {
    KivDiscreteDataCollectionI* indexer = levelIndexer(access);
    switch (index) {
      case 0:
        return makeNum(static_cast<double>(indexer != nullptr ? indexer->getSize() : 0), result);
      case 2:
        return KivQelScriptConvertCollection(r->getContext(), indexer, nullptr, result);
      case 3:
        // The total belongs to the whole map, so a deeper level does not offer it, while size and
        // indexer are those of the level itself.
        if (!isWhole() || access->getCount() != 0) return WUX_STAT_NOT_FOUND;
        return makeNum(static_cast<double>(access->getMap()->getTotalSize()), result);
      default:
        return WUX_STAT_NOT_FOUND;
    }
  }

private:
  // The values in the model's solution of a model element that is an array of decision variables
  // or expressions, as a new array of numbers (integers for integer items) of the same shape; not
  // handled for another array or without a solution.
  WuxStatus solutionValue(KivQelScriptHostRecord* r, KivAbstractMapI* map, WuxHValuePtr& result) {
    KivQelModelI* model = r->getContext()->getModel();
    // Each step of this chain gives null when the one before it did, so the single test of item
    // below covers a missing model, table, name, element or array type. model and element can be
    // used freely after it.
    KivQelElementTable* table = model != nullptr ? model->getElementTable() : nullptr;
    const KivQelValue* element = table != nullptr && map->getName() != nullptr ? table->find(map->getName()) : nullptr;
    const KivQelArrayType* type = element != nullptr ? arrayTypeOf(element->getType()) : nullptr;
    const KivQelType* item = type != nullptr ? type->getInnermostItemType() : nullptr;
    // The table is searched by name, so the object is compared too: a map that merely has the same
    // name as an element is not taken for it.
    if (item == nullptr || element->getObject() != map || !(item->isDecisionVariable() || item->isDecisionExpression()))
      return WUX_STAT_NOT_FOUND;
    KivQelSolutionGetterI* getter = model->getSolutionGetter();
    if (getter == nullptr || !getter->hasSolution()) return WUX_STAT_NOT_FOUND;
    KivEnvI* env = r->getEnv();
    // An item type that answers to both isInt and isFloat is treated as floating.
    const bool integers = item->isInt() && !item->isFloat();
    KivArray indexers(KivEnv(env), 0);
    // The index array and the positions below are temporary and are ended on leaving, also when
    // something throws. values is not among them, as it goes out as the result.
    KivAtScopeExit endIndexers([&indexers] { indexers.end(); });
    // The new array gets the same index sets in the same order, so one set of positions addresses
    // matching cells in both maps.
    for (KivInt d = 0; d < map->getNbDim(); ++d) indexers.add(map->getIndexer(d));
    KivMapI* values = KivMapI::makeFromIndexSets(env, indexers, integers ? KivTagInt : KivTagNum);
    const KivInt dimensions = map->getNbDim();
    KivIntFixedArray positions(env, dimensions);
    KivAtScopeExit endPositions([&positions] { positions.end(); });
    fillSolution(getter, map, values, positions, 0, integers);
    KivQelValue solution;
    solution.setObject(values);
    // The type must follow the same flag as the item tag above, or the declared type would not
    // agree with the cells.
    solution.setType(element->getType()->getSolutionType(!integers));
    return KivQelScriptConvertValue(r->getContext(), solution, result);
  }

  // Handles one dimension per call: positions[level] is set before going deeper, and a cell is
  // read and written once the last dimension is reached. For a 2 by 3 array, level 0 makes two
  // calls and each writes three cells. An empty index set writes nothing.
  static void fillSolution(KivQelSolutionGetterI* getter, KivAbstractMapI* map, KivMapI* values,
                           KivIntFixedArray& positions, KivInt level, bool integers) {
    KivDiscreteDataCollectionI* indexer = map->getIndexer(level);
    const KivInt size = indexer != nullptr ? indexer->getSize() : 0;
    for (KivInt i = 0; i < size; ++i) {
      positions[level] = i;
      if (level + 1 < map->getNbDim()) {
        fillSolution(getter, map, values, positions, level + 1, integers);
        continue;
      }
      auto* expression = dynamic_cast<KivNumExprI*>(static_cast<KivExtractableI*>(map->getAt(positions).getPointer()));
      // A cell without a numeric expression, such as an empty one, gives 0.
      const KivNum value = expression != nullptr ? getter->getNumValue(expression) : 0;
      // Rounded, not cut off: a solver may give 2.9999999 for an integer item, which becomes 3
      // where a plain cast would make it 2.
      values->setAt(positions, integers ? KivQelObject(static_cast<KivInt>(std::llround(value))) : KivQelObject(value));
    }
  }

  // The cells in row-major order from an absolute cell number, each as an object with its "value"
  // and, when asked, its "indices".
  WuxStatus leafItems(KivQelScriptHostRecord* r, KivAbstractMapI* map, int start, int count, bool withIndices,
                      WuxHValuePtr& result) {
    // Tuples of a model element come out typed after the element's kind of tuple.
    const KivQelType* tupleType = nullptr;
    KivQelModelI* model = r->getContext()->getModel();
    KivQelElementTable* table = model != nullptr ? model->getElementTable() : nullptr;
    const KivQelValue* element = table != nullptr && map->getName() != nullptr ? table->find(map->getName()) : nullptr;
    const KivQelArrayType* type =
        element != nullptr && element->getObject() == map ? arrayTypeOf(element->getType()) : nullptr;
    // tupleType stays null for an unnamed map, for one that is not the element itself and for
    // items that are no tuples; the cells then keep the type their conversion gave them.
    if (type != nullptr && type->getInnermostItemType() != nullptr && type->getInnermostItemType()->isTuple())
      tupleType = type->getInnermostItemType();
    KivQelScriptContext* context = r->getContext();
    auto* items = new WuxHArray(vm_, 0, 1.5);
    // result owns the array from here on, so the error returns below have nothing to free, though
    // they may leave it partly filled.
    result = items;
    const KivInt dimensions = map->getNbDim();
    std::vector<KivInt> sizes(static_cast<std::size_t>(std::max<KivInt>(dimensions, 0)));
    // A map without dimensions has no leaf cells, hence 0 rather than the 1 that a product starts
    // from. One empty index set brings the total to 0 as well, and then the loop below does not
    // run and divides by no zero size.
    KivInt total = dimensions > 0 ? 1 : 0;
    for (KivInt d = 0; d < dimensions; ++d) {
      KivDiscreteDataCollectionI* indexer = map->getIndexer(d);
      sizes[static_cast<std::size_t>(d)] = indexer != nullptr ? indexer->getSize() : 0;
      total *= sizes[static_cast<std::size_t>(d)];
    }
    const KivInt first = start > 0 ? start : 0;
    // With 6 cells, start 4 and count 5 give cells 4 and 5, since 9 is cut to the total. A start
    // at or past the total leaves an empty array.
    const KivInt last = count > 0 ? std::min<KivInt>(total, first + count) : total;
    KivIntFixedArray positions(r->getEnv(), dimensions);
    WuxHValuePtr valueName;
    WuxHValuePtr indicesName;
    vm_->makeSymbol("value", valueName);
    vm_->makeSymbol("indices", indicesName);
    for (KivInt cell = first; cell < last; ++cell) {
      // Splits the cell number with the last dimension running fastest. With sizes 2 and 3, cell 4
      // gives 4 % 3 = 1 for the second position and 4 / 3 = 1 for the first.
      for (KivInt d = dimensions - 1, rest = cell; d >= 0; --d) {
        positions[d] = rest % sizes[static_cast<std::size_t>(d)];
        rest /= sizes[static_cast<std::size_t>(d)];
      }
      WuxHValuePtr value;
      if (KivQelScriptConvertQelObject(context, map->getAt(positions), value, r->owner) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
      if (auto* tuple = dynamic_cast<KivQelScriptHProxy*>(value.val()); tuple != nullptr && tupleType != nullptr)
        tuple->setDeclaredType(tupleType);
      WuxHValuePtr object(new WuxHObjectObject(vm_));
      object->putNamedProperty(valueName.as<WuxHSymbol>(), value);
      if (withIndices) {
        auto* indices = new WuxHArray(vm_, 0, 1.5);
        // Holds the new array while it is filled, so it is released if a key cannot be converted.
        WuxHValuePtr held(indices);
        for (KivInt d = 0; d < dimensions; ++d) {
          WuxHValuePtr key;
          // The indices are the members of the index sets, not the positions: in the range 5..7,
          // position 1 gives 6.
          const KivObjectBase item = map->getIndexer(d)->getValueAt(positions[d]);
          if (KivQelScriptConvertQelObject(context, KivQelObject(item), key) != WUX_STAT_OK) return WUX_STAT_ERROR;
          if (indices->setAt(static_cast<unsigned>(d), key) != WUX_STAT_OK) return WUX_STAT_ERROR;
        }
        object->putNamedProperty(indicesName.as<WuxHSymbol>(), held);
      }
      // Items are numbered from 0 whatever the start: with a start of 4, cell 4 becomes item 0.
      if (items->setAt(static_cast<unsigned>(cell - first), object) != WUX_STAT_OK) return WUX_STAT_ERROR;
    }
    return WUX_STAT_OK;
  }
};

// Slices appear under their own class name and inherit the rest from the map class, including
// makeWrapper, so both use the same proxies. The script class hierarchy mirrors this through
// getSuperClass, which finds the map class by name.
class SubArrayClass : public ArrayClass {
public:
  using ArrayClass::ArrayClass;
  const char* getName() override { return KivQelScriptNames::SubMap; }
  WuxHostProxyClass* getSuperClass() override { return findClass(KivQelScriptNames::Map); }

protected:
  bool isWhole() const override { return false; }
};

}  // namespace

// Adds the map class first and then the slice class, which names it as its super class.
void KivQelScriptMakeArrayClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  out.push_back(new ArrayClass(env));
  out.push_back(new SubArrayClass(env));
}
