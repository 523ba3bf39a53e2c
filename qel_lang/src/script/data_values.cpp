// Model values as script values: the conversions of typed values, decision objects and tagged map
// items, and back; the array, collection, range and tuple classes that the conversions make.
#include <cmath>

#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/qel_object.h"
#include "kiv/ranges.h"
#include "kiv/symbol_table.h"
#include "kiv/variables.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/private/type.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/values.h"
#include "kivqel/settings.h"
#include "wuxscript/iterators.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

namespace {

constexpr const char* Unit = "src/script/data_values";

WuxStatus wrapIn(KivQelScriptContext* context, const char* className, void* object, KivQelModelI* owner,
                 const KivQelType* declared, WuxHValuePtr& result) {
  if (object == nullptr) {
    result = context->getVM()->undefinedValue();
    return WUX_STAT_OK;
  }
  if (KivQelScriptWrapOwned(context, className, object, owner, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(result.val())) proxy->setDeclaredType(declared);
  return WUX_STAT_OK;
}

// The key of a map level or a collection from a script value: integers, floats and strings (as
// symbols).
bool toKey(KivEnvI* env, WuxHValue* value, KivQelObject& key) {
  if (value->getType() == WUX_TYPE_NUMBER) {
    double x = 0;
    value->toNumber(x);
    if (std::trunc(x) == x && std::fabs(x) < 9.2e18) {
      key = KivQelObject(static_cast<KivInt>(x));
    } else {
      key = KivQelObject(static_cast<KivNum>(x));
    }
    return true;
  }
  if (value->getType() == WUX_TYPE_STRING) {
    key = KivQelObject(env->makeSymbol(static_cast<WuxHString*>(value)->getRep()->chars()));
    return true;
  }
  if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value); proxy != nullptr && !proxy->isDeleted()) {
    if (proxy->getHostClass()->getName() == std::string(KivQelScriptNames::Tuple)) {
      key = KivQelObject(32, reinterpret_cast<KivInt>(proxy->getRecord()->object));
      return true;
    }
  }
  return false;
}

// The items of a collection as script values, for a for-in loop.
class ValueIterator : public WuxHPropIterator {
public:
  ValueIterator(WuxVM* vm, std::vector<WuxHValuePtr> values) : WuxHPropIterator(vm), values_(std::move(values)) {}
  const char* getClassName() const override { return "KivQelScriptHCollectionIterator"; }
  void markReferences(WuxRefVisitor& visitor) override {
    for (WuxHValuePtr& v : values_) visitor.visit(v);
  }
  WuxStatus next(WuxHValuePtr& result) override {
    if (position_ >= values_.size()) return WUX_STAT_NOT_FOUND;
    result = values_[position_++];
    return WUX_STAT_OK;
  }

private:
  std::vector<WuxHValuePtr> values_;
  std::size_t position_ = 0;
};

WuxStatus collectionValues(KivQelScriptContext* context, KivDiscreteDataCollectionI* collection,
                           std::vector<WuxHValuePtr>& out) {
  for (KivInt i = 0; i < collection->getSize(); ++i) {
    WuxHValuePtr value;
    if (KivQelScriptConvertQelObject(context, KivQelObject(collection->getValueAt(i)), value) != WUX_STAT_OK)
      return WUX_STAT_ERROR;
    out.push_back(value);
  }
  return WUX_STAT_OK;
}

// A model array or one of its slices: indexed by keys, iterated over the keys of its first level.
class MapProxy : public KivQelScriptHProxy {
public:
  using KivQelScriptHProxy::KivQelScriptHProxy;
  const char* getClassName() const override { return "KivQelScriptHMap"; }
  WuxStatus getItem(WuxHValue* key, WuxHValuePtr& result) override {
    if (isDeleted()) return raiseDeletedProxy();
    KivQelScriptHostRecord* r = getRecord();
    auto* map = static_cast<KivMapI*>(r->getObject());
    KivQelObject k;
    if (!toKey(r->getEnv(), key, k))
      return KivQelScriptRaiseMessage(getVM(), nullptr, "SCRIPT_010-SCRIPTING_MAP_OUT_OF_BOUND", {"?"});
    KivInt position = -1;
    try {
      position = map->getPosition(k);
    } catch (const KivException&) {
      WuxHValuePtr text;
      std::string shown = "?";
      if (!key->toStringQuiet(text) && text) shown = text.as<WuxHString>()->getRep()->chars();
      return KivQelScriptRaiseMessage(getVM(), nullptr, "SCRIPT_010-SCRIPTING_MAP_OUT_OF_BOUND", {shown});
    }
    KivQelObject item = map->getAtAbsoluteIndex(position);
    if (map->getNbDim() > 1) {
      return wrapIn(r->getContext(), KivQelScriptNames::SubMap, item.getPointer(), r->owner, getDeclaredType(), result);
    }
    return KivQelScriptConvertQelObject(r->getContext(), item, result, r->owner);
  }
  WuxStatus getMethodItem(WuxHValue* key, WuxHValuePtr& result) override { return getItem(key, result); }
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    std::vector<WuxHValuePtr> keys;
    if (!isDeleted()) {
      auto* map = static_cast<KivMapI*>(getRecord()->getObject());
      KivDiscreteDataCollectionI* indexer = map->getIndexer(0);
      if (indexer != nullptr && collectionValues(getRecord()->getContext(), indexer, keys) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
    }
    result = new ValueIterator(getVM(), std::move(keys));
    return WUX_STAT_OK;
  }
};

class CollectionProxy : public KivQelScriptHProxy {
public:
  using KivQelScriptHProxy::KivQelScriptHProxy;
  const char* getClassName() const override { return "KivQelScriptHCollection"; }
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    std::vector<WuxHValuePtr> values;
    if (!isDeleted()) {
      auto* collection = static_cast<KivDiscreteDataCollectionI*>(getRecord()->getObject());
      if (collectionValues(getRecord()->getContext(), collection, values) != WUX_STAT_OK) return WUX_STAT_ERROR;
    }
    result = new ValueIterator(getVM(), std::move(values));
    return WUX_STAT_OK;
  }
};

const char* const SizeProperties[] = {"size", nullptr};

class MapClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Map; }
  const char* const* getPropertyNames() override { return SizeProperties; }
  WuxStatus getPropertyValue(WuxHSymbol*, int, void* host, WuxHValuePtr& result) override {
    return makeNum(static_cast<double>(static_cast<KivMapI*>(record(host)->getObject())->getSize()), result);
  }
  void makeWrapper(void* host, WuxHValuePtr& result) override {
    result = new MapProxy(vm_, static_cast<KivQelScriptHostRecord*>(host), this);
  }
};

class SubMapClass : public MapClass {
public:
  using MapClass::MapClass;
  const char* getName() override { return KivQelScriptNames::SubMap; }
  WuxHostProxyClass* getSuperClass() override { return findClass(KivQelScriptNames::Map); }
};

class CollectionClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Collection; }
  const char* const* getPropertyNames() override { return SizeProperties; }
  WuxStatus getPropertyValue(WuxHSymbol*, int, void* host, WuxHValuePtr& result) override {
    auto* collection = static_cast<KivDiscreteDataCollectionI*>(record(host)->getObject());
    return makeNum(static_cast<double>(collection->getSize()), result);
  }
  void makeWrapper(void* host, WuxHValuePtr& result) override {
    result = new CollectionProxy(vm_, static_cast<KivQelScriptHostRecord*>(host), this);
  }
};

class RangeClass : public CollectionClass {
public:
  using CollectionClass::CollectionClass;
  const char* getName() override { return KivQelScriptNames::IntRange; }
  WuxHostProxyClass* getSuperClass() override { return KivQelScriptSuperClass::getSuperClass(); }
};

class TupleSetClass : public CollectionClass {
public:
  using CollectionClass::CollectionClass;
  const char* getName() override { return KivQelScriptNames::TupleSet; }
  WuxHostProxyClass* getSuperClass() override { return findClass(KivQelScriptNames::Collection); }
};

class TupleClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Tuple; }
};

}  // namespace

void KivQelScriptMakeDataClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  out.push_back(new CollectionClass(env));
  out.push_back(new RangeClass(env));
  out.push_back(new MapClass(env));
  out.push_back(new SubMapClass(env));
  out.push_back(new TupleSetClass(env));
  out.push_back(new TupleClass(env));
}

// ---- conversions --------------------------------------------------------------------------------------

WuxStatus KivQelScriptWrapOwned(KivQelScriptContext* context, const char* className, void* object, KivQelModelI* owner,
                                WuxHValuePtr& result) {
  return context->findClass(className)->wrapObject(context, object, owner, result);
}

WuxStatus KivQelScriptConvertValue(KivQelScriptContext* context, const KivQelValue& value, WuxHValuePtr& result) {
  WuxVM* vm = context->getVM();
  const KivQelType* type = value.getType();
  if (type == nullptr) {
    switch (value.getKind()) {
      case KivQelValue::Integer:
        vm->makeNumber(static_cast<double>(value.getInt()), result);
        return WUX_STAT_OK;
      case KivQelValue::Number:
        vm->makeNumber(value.getNum(), result);
        return WUX_STAT_OK;
      case KivQelValue::Text:
        vm->makeString(value.getText() != nullptr ? value.getText() : "", result);
        return WUX_STAT_OK;
      default:
        result = vm->undefinedValue();
        return WUX_STAT_OK;
    }
  }
  if (type->isArray()) {
    if (value.getObject() == nullptr) throw KivQelAssertFailed(Unit, __LINE__);
    return wrapIn(context, KivQelScriptNames::Map, value.getObject(), nullptr, type, result);
  }
  if (type->isRange()) return wrapIn(context, KivQelScriptNames::IntRange, value.getObject(), nullptr, type, result);
  if (type->isSet()) {
    const KivQelType* actual = type;
    while (const auto* named = dynamic_cast<const KivQelNamedType*>(actual)) actual = named->getReferent();
    const auto* set = dynamic_cast<const KivQelCollectionType*>(actual);
    const bool tuples = set != nullptr && set->getItemType() != nullptr && set->getItemType()->isTuple();
    return wrapIn(context, tuples ? KivQelScriptNames::TupleSet : KivQelScriptNames::Collection, value.getObject(),
                  nullptr, type, result);
  }
  if (type->isInt() || type->isBoolean()) {
    if (type->isDecisionVariable() && value.getKind() == KivQelValue::Object)
      throw KivQelInternal("dvar unexpected", Unit, __LINE__);
    vm->makeNumber(static_cast<double>(value.getKind() == KivQelValue::Number ? value.getNum() : value.getInt()),
                   result);
    return WUX_STAT_OK;
  }
  if (type->isFloat()) {
    if (type->isDecisionVariable() && value.getKind() == KivQelValue::Object)
      throw KivQelInternal("dvar unexpected", Unit, __LINE__);
    vm->makeNumber(value.getKind() == KivQelValue::Integer ? static_cast<double>(value.getInt()) : value.getNum(),
                   result);
    return WUX_STAT_OK;
  }
  if (type->isString()) {
    vm->makeString(value.getText() != nullptr ? value.getText() : "", result);
    return WUX_STAT_OK;
  }
  if (type->isConstraint()) throw KivQelInternal("constraint unexpected", Unit, __LINE__);
  if (type->isTuple()) return wrapIn(context, KivQelScriptNames::Tuple, value.getObject(), nullptr, type, result);
  vm->makeString(type->getName() != nullptr ? type->getName() : "", result);
  return WUX_STAT_OK;
}

WuxStatus KivQelScriptConvertDecisionValue(KivQelScriptContext* context, KivQelModelI* model, const KivQelValue& value,
                                           WuxHValuePtr& result) {
  KivQelErrorHandlerI* handler = model->getSettings()->getErrorHandler();
  if (handler->getAbortState() > 0) handler->raiseAbort();
  const KivQelType* type = value.getType();
  if (type == nullptr) return KivQelScriptConvertValue(context, value, result);
  if (type->isDecisionExpression() && !type->isArray())
    return wrapIn(context, KivQelScriptNames::NumExpr, value.getObject(), model, nullptr, result);
  if (type->isDecisionVariable() && !type->isArray())
    return wrapIn(context, KivQelScriptNames::NumVar, value.getObject(), model, nullptr, result);
  if (type->isConstraint() && !type->isArray()) {
    if (value.getObject() == nullptr) {
      result = context->getVM()->nullValue();
      return WUX_STAT_OK;
    }
    return wrapIn(context, KivQelScriptNames::Constraint, value.getObject(), model, nullptr, result);
  }
  if (type->isArray()) {
    const KivQelType* actual = type;
    while (const auto* named = dynamic_cast<const KivQelNamedType*>(actual)) actual = named->getReferent();
    const auto* array = dynamic_cast<const KivQelArrayType*>(actual);
    const KivQelType* item = array != nullptr ? array->getInnermostItemType() : nullptr;
    if (item != nullptr && (item->isDecisionVariable() || item->isDecisionExpression() || item->isConstraint())) {
      if (value.getObject() == nullptr) throw KivQelAssertFailed(Unit, __LINE__);
      return wrapIn(context, KivQelScriptNames::Map, value.getObject(), model, type, result);
    }
  }
  return KivQelScriptConvertValue(context, value, result);
}

WuxStatus KivQelScriptConvertQelObject(KivQelScriptContext* context, const KivQelObject& value, WuxHValuePtr& result,
                                       KivQelModelI* owner) {
  WuxVM* vm = context->getVM();
  const std::int32_t tag = value.getTag();
  const bool extractable = (tag & 1) != 0 || tag == 64;
  if ((tag & 4) != 0 && !extractable) {
    if (tag != 4) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer.");
    vm->makeNumber(static_cast<double>(value.getInt()), result);
    return WUX_STAT_OK;
  }
  if ((tag & 8) != 0 && !extractable) {
    vm->makeNumber(value.toNum(), result);
    return WUX_STAT_OK;
  }
  if ((tag & 2048) != 0) {
    vm->makeString(static_cast<const char*>(value.getPointer()), result);
    return WUX_STAT_OK;
  }
  if ((tag & 16) != 0) {
    if (tag != 16) throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
    KivSymbolI* symbol = value.getSymbol();
    vm->makeString(symbol != nullptr && symbol->getName() != nullptr ? symbol->getName() : "", result);
    return WUX_STAT_OK;
  }
  if ((tag & 32) != 0) return wrapIn(context, KivQelScriptNames::Tuple, value.getPointer(), nullptr, nullptr, result);
  if ((tag & 4096) != 0)
    return wrapIn(context, KivQelScriptNames::Constraint, value.getPointer(), owner, nullptr, result);
  if (extractable) {
    auto* object = static_cast<KivExtractableI*>(value.getPointer());
    if (object == nullptr) {
      result = vm->undefinedValue();
      return WUX_STAT_OK;
    }
    if (dynamic_cast<KivNumVarI*>(object) != nullptr)
      return wrapIn(context, KivQelScriptNames::NumVar, object, owner, nullptr, result);
    if (dynamic_cast<KivNumExprI*>(object) != nullptr)
      return wrapIn(context, KivQelScriptNames::NumExpr, object, owner, nullptr, result);
    result = vm->undefinedValue();
    return WUX_STAT_OK;
  }
  throw KivQelInternal("unsupported index value", Unit, __LINE__);
}

WuxStatus KivQelScriptToQelValue(KivQelScriptContext* context, const WuxHValuePtr& value, const KivQelType* type,
                                 KivQelValue& out) {
  if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val())) return proxy->describeAsElement(out, type);
  const int kind = value->getType();
  if (type != nullptr && (type->isInt() || type->isBoolean())) {
    int number = 0;
    if (value->toIntChecked(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
    out.setInt(number);
    return WUX_STAT_OK;
  }
  if (type != nullptr && type->isFloat()) {
    double number = 0;
    if (value->toNum(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
    out.setNum(number);
    return WUX_STAT_OK;
  }
  if ((type != nullptr && type->isString()) || (type == nullptr && kind == WUX_TYPE_STRING)) {
    WuxHValuePtr text;
    if (value->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
    out.setText(context->getEnv()->intern(text.as<WuxHString>()->getRep()->chars()));
    return WUX_STAT_OK;
  }
  if (type == nullptr && kind == WUX_TYPE_NUMBER) {
    double number = 0;
    value->toNum(number);
    if (std::trunc(number) == number && std::fabs(number) <= 2147483647.0) {
      out.setInt(static_cast<KivInt>(number));
    } else {
      out.setNum(number);
    }
    return WUX_STAT_OK;
  }
  return WUX_STAT_NOT_FOUND;
}
