// Tuples and tuple sets in scripts: the classes "KivTuple" (fields by name, field names, equality and
// printing) and "KivTupleSet" (find, get, add, contains and remove by fields).
#include <cmath>
#include <string>

#include "kiv/data_collection.h"
#include "kiv/data_column.h"
#include "kiv/env.h"
#include "kiv/qel_object.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_collection_errors.h"
#include "kiv/tuple_schema.h"
#include "kivqel/error_handler.h"
#include "kivqel/error_reports.h"
#include "kivqel/exception.h"
#include "kivqel/private/type.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "wuxscript/array.h"
#include "wuxscript/iterators.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

namespace {

constexpr const char* Unit = "src/script/tuples";
constexpr std::int64_t TupleCacheCapacity = 3;

const char* schemaName(KivTupleSchemaI* schema) {
  return schema != nullptr && schema->getName() != nullptr ? schema->getName() : "";
}

// The tuple set's name, else its schema's.
const char* setName(KivTupleCollectionI* set) {
  return set->getName() != nullptr ? set->getName() : schemaName(set->getSchema());
}

// The refusals of a tuple set that reach scripts as data errors: a duplicated key or tuple, an
// immutable set, a reference that names nothing.
bool isTupleRefusal(const KivException& e) {
  return dynamic_cast<const KivTupleCollection::DuplicatedException*>(&e) != nullptr ||
         dynamic_cast<const KivDataCollection::ImmutableException*>(&e) != nullptr ||
         dynamic_cast<const KivTupleCollection::UnknownReference*>(&e) != nullptr ||
         dynamic_cast<const KivIntDataColumnI::UnknownReference*>(&e) != nullptr ||
         dynamic_cast<const KivNumDataColumnI::UnknownReference*>(&e) != nullptr ||
         dynamic_cast<const KivAnyDataColumnI::UnknownReference*>(&e) != nullptr;
}

// The value of a top-level column of a tuple as a script value.
WuxStatus fieldValue(KivQelScriptHostRecord* r, KivTupleI* tuple, KivInt column, WuxHValuePtr& result) {
  WuxVM* vm = r->getContext()->getVM();
  KivTupleSchemaI* schema = tuple->getSchema();
  switch (schema->getColumn(column)->getType()) {
    case KivColumnInt:
      vm->makeNumber(static_cast<double>(tuple->getIntValue(column)), result);
      return WUX_STAT_OK;
    case KivColumnNum:
      vm->makeNumber(tuple->getNumValue(column), result);
      return WUX_STAT_OK;
    case KivColumnSymbol: {
      const char* text = tuple->getStringValue(column);
      vm->makeString(text != nullptr ? text : "", result);
      return WUX_STAT_OK;
    }
    case KivColumnIntCollection:
      return KivQelScriptConvertCollection(r->getContext(), tuple->getIntCollectionValue(column), nullptr, result);
    case KivColumnNumCollection:
      return KivQelScriptConvertCollection(r->getContext(), tuple->getNumCollectionValue(column), nullptr, result);
    case KivColumnSymbolCollection:
      return KivQelScriptConvertCollection(r->getContext(), tuple->getAnyCollectionValue(column), nullptr, result);
    default:
      throw KivQelInternal("get tuple component", Unit, __LINE__);
  }
}

// Whether a field of the tuple equals a script value (numbers by value, symbols by text).
bool fieldEquals(KivTupleI* tuple, KivInt column, WuxHValue* value) {
  switch (tuple->getSchema()->getColumn(column)->getType()) {
    case KivColumnInt:
    case KivColumnNum: {
      double x = 0;
      if (value->getType() != WUX_TYPE_NUMBER || value->toNumber(x) != WUX_STAT_OK) return false;
      return tuple->getNumValue(column) == x;
    }
    case KivColumnSymbol: {
      WuxHValuePtr text;
      if (value->toStringQuiet(text) || !text) return false;
      const char* mine = tuple->getStringValue(column);
      return std::string(mine != nullptr ? mine : "") == text.as<WuxHString>()->getRep()->chars();
    }
    default:
      return false;
  }
}

class FieldNameIterator : public WuxHPropIterator {
public:
  FieldNameIterator(WuxVM* vm, KivTupleSchemaI* schema) : WuxHPropIterator(vm), schema_(schema) {}
  const char* getClassName() const override { return "KivQelScriptHTuplePropIterator"; }
  WuxStatus next(WuxHValuePtr& result) override {
    if (schema_ == nullptr || ++column_ >= schema_->getNbColumns()) return WUX_STAT_NOT_FOUND;
    getVM()->makeString(schema_->getColumnName(column_), result);
    return WUX_STAT_OK;
  }

private:
  KivTupleSchemaI* schema_;
  KivInt column_ = -1;
};

class TupleProxy : public KivQelScriptHProxy {
public:
  using KivQelScriptHProxy::KivQelScriptHProxy;
  const char* getClassName() const override { return "KivQelScriptHTuple"; }

  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override {
    if (isDeleted()) return raiseDeletedProxy();
    const WuxStatus method = WuxHHostProxy::getNamedProperty(name, result);
    if (method != WUX_STAT_NOT_FOUND) return method;
    if (cacheLookup(name->getName(), result) == WUX_STAT_OK) return WUX_STAT_OK;
    KivQelScriptHostRecord* r = getRecord();
    auto* tuple = static_cast<KivTupleI*>(r->getObject());
    const KivInt column = columnOf(tuple, name->getName());
    if (column < 0) return noComponent(tuple, name->getName());
    if (fieldValue(r, tuple, column, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
    cacheInsert(name->getName(), result);
    return WUX_STAT_OK;
  }

  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    if (isDeleted()) return raiseDeletedProxy();
    const WuxStatus method = WuxHHostProxy::setNamedProperty(name, value);
    if (method != WUX_STAT_NOT_FOUND) return method;
    auto* tuple = static_cast<KivTupleI*>(getRecord()->getObject());
    const KivInt column = columnOf(tuple, name->getName());
    if (column < 0) return noComponent(tuple, name->getName());
    // Fields of tuples held in sets are part of the set's keys and order: they are not changed here.
    return getVM()->raiseCannotSetProperty(name, value);
  }

  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    return setNamedProperty(name, value);
  }

  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    KivTupleSchemaI* schema = isDeleted() ? nullptr : static_cast<KivTupleI*>(getRecord()->getObject())->getSchema();
    result = new FieldNameIterator(getVM(), schema);
    return WUX_STAT_OK;
  }

  WuxStatus equals(WuxHValue* other, bool reversed, WuxHValuePtr& result) override {
    auto* proxy = dynamic_cast<TupleProxy*>(other);
    if (proxy != nullptr && !isDeleted() && !proxy->isDeleted()) {
      auto* mine = static_cast<KivTupleI*>(getRecord()->object);
      auto* theirs = static_cast<KivTupleI*>(proxy->getRecord()->object);
      result = getVM()->booleanValue(mine == theirs || mine->isEqual(theirs));
      return WUX_STAT_OK;
    }
    return KivQelScriptHProxy::equals(other, reversed, result);
  }

  // The tuple in data-file syntax: "<" fields ">".
  WuxStatus toStringValue(WuxHValuePtr& result) override {
    if (isDeleted()) return defaultString(result);
    KivQelScriptHostRecord* r = getRecord();
    auto* tuple = static_cast<KivTupleI*>(r->getObject());
    KivTupleSchemaI* schema = tuple->getSchema();
    std::string text = "<";
    for (KivInt i = 0; i < schema->getNbColumns(); ++i) {
      if (i > 0) text += ' ';
      WuxHValuePtr value;
      if (fieldValue(r, tuple, i, value) != WUX_STAT_OK) return WUX_STAT_ERROR;
      WuxHValuePtr shown;
      if (value->toStringValue(shown) != WUX_STAT_OK) return WUX_STAT_ERROR;
      const bool quoted = value->getType() == WUX_TYPE_STRING;
      if (quoted) text += '"';
      text += shown.as<WuxHString>()->getRep()->chars();
      if (quoted) text += '"';
    }
    text += ">";
    getVM()->makeString(text.c_str(), result);
    return WUX_STAT_OK;
  }

  WuxStatus describeAsElement(KivQelValue& value, const KivQelType*) override {
    value.setObject(getRecord()->object);
    if (value.getType() == nullptr) {
      if (getDeclaredType() == nullptr) throw KivQelAssertFailed(Unit, __LINE__);
      value.setType(getDeclaredType());
    }
    return WUX_STAT_OK;
  }

private:
  KivInt columnOf(KivTupleI* tuple, const char* name) {
    KivTupleSchemaI* schema = tuple->getSchema();
    for (KivInt i = 0; i < schema->getNbColumns(); ++i) {
      const char* column = schema->getColumnName(i);
      if (column != nullptr && std::string(column) == name) return i;
    }
    return -1;
  }
  WuxStatus noComponent(KivTupleI* tuple, const char* name) {
    return KivQelScriptRaiseMessage(getVM(), nullptr, "SCRIPT_012-SCRIPTING_NO_COMPONENT",
                                    {schemaName(tuple->getSchema()), name != nullptr ? name : ""});
  }
};

const char* const TupleMethods[] = {"_getFields", "getFieldName", "getNFields", nullptr};

// "_getFields", "getFieldName" and "getNFields" over a schema.
WuxStatus schemaMethod(WuxHostProxyDesc& desc, WuxVM* vm, int method, WuxHSymbol* name, KivTupleSchemaI* schema,
                       int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
  const KivInt count = schema != nullptr ? schema->getNbColumns() : 0;
  switch (method) {
    case 0: {
      if (desc.checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
      auto* array = new WuxHArray(vm, 0, 1.5);
      result = array;
      for (KivInt i = 0; i < count; ++i) {
        WuxHValuePtr field;
        vm->makeString(schema->getColumnName(i), field);
        array->setAt(static_cast<unsigned>(i), field);
      }
      return WUX_STAT_OK;
    }
    case 1: {
      if (desc.checkArgCount(name, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
      int i = 0;
      if (desc.getIntArg(argv[0], i) != WUX_STAT_OK) return WUX_STAT_ERROR;
      if (i < 0 || i >= count) return vm->raise(RT_OTHER, std::string("field index out of range"), argv[0]);
      return desc.makeString(schema->getColumnName(i), result);
    }
    default:
      if (desc.checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
      return desc.makeNum(static_cast<double>(count), result);
  }
}

class TupleClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Tuple; }
  const char* const* getMethodNames() override { return TupleMethods; }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    auto* tuple = static_cast<KivTupleI*>(record(host)->getObject());
    return schemaMethod(*this, vm_, index, name, tuple->getSchema(), argc, argv, result);
  }
  void makeWrapper(void* host, WuxHValuePtr& result) override {
    auto* proxy = new TupleProxy(vm_, static_cast<KivQelScriptHostRecord*>(host), this);
    result = proxy;
    proxy->attachMapCache(static_cast<KivQelScriptHostRecord*>(host)->getEnv(), TupleCacheCapacity);
  }
};

const char* const TupleSetMethods[] = {"find",    "add",    "clearAllCaches", "get",          "contains",   "addAll",
                                       "addOnly", "remove", "importSet",      "getFieldName", "getNFields", nullptr};
enum TupleSetMethod {
  Find,
  Add,
  ClearAllCaches,
  Get,
  Contains,
  AddAll,
  AddOnly,
  Remove,
  ImportSet,
  FieldName,
  NFields
};

class TupleSetClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::TupleSet; }
  WuxHostProxyClass* getSuperClass() override { return findClass(KivQelScriptNames::Collection); }
  const char* const* getMethodNames() override { return TupleSetMethods; }
  bool rejectsUnknownProperties() override { return false; }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    auto* set = static_cast<KivTupleCollectionI*>(static_cast<KivDiscreteDataCollectionI*>(r->getObject()));
    KivTupleSchemaI* schema = set->getSchema();
    switch (static_cast<TupleSetMethod>(index)) {
      case FieldName:
        return schemaMethod(*this, vm_, 1, name, schema, argc, argv, result);
      case NFields:
        return schemaMethod(*this, vm_, 2, name, schema, argc, argv, result);
      case ClearAllCaches:
        return WUX_STAT_OK;
      case AddAll:
        throw KivQelInternal("NOT YET", Unit, __LINE__);
      case ImportSet: {
        if (checkArgCount(name, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
        KivQelScriptHostRecord* other = nullptr;
        if (findClass(KivQelScriptNames::Collection)->toRecord(argv[0], other) != WUX_STAT_OK) return WUX_STAT_ERROR;
        auto* source = dynamic_cast<KivTupleCollectionI*>(static_cast<KivDiscreteDataCollectionI*>(other->getObject()));
        if (source == nullptr) return WUX_STAT_NOT_FOUND;
        for (KivInt i = 0; i < source->getSize(); ++i) {
          auto* tuple = tupleAt(source, i);
          std::unique_ptr<KivTupleCellArrayI> cells(tuple->getCells());
          set->addCells(cells.get());
        }
        return WUX_STAT_OK;
      }
      case Find:
      case Get:
      case Remove: {
        const KivInt position = find(set, argc, argv, true);
        if (position == -2) return WUX_STAT_ERROR;
        if (position < 0) {
          if (static_cast<TupleSetMethod>(index) == Get) {
            std::vector<WuxHValuePtr> values(argv, argv + argc);
            return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_025-SCRIPTING_TUPLE_NOT_FOUND", {setName(set)},
                                            &values);
          }
          result = static_cast<TupleSetMethod>(index) == Find ? vm_->nullValue() : vm_->undefinedValue();
          return WUX_STAT_OK;
        }
        if (static_cast<TupleSetMethod>(index) == Remove) {
          std::unique_ptr<KivTupleCellArrayI> cells(tupleAt(set, position)->getCells());
          set->removeCells(cells.get());
          return WUX_STAT_OK;
        }
        return wrapTuple(r, tupleAt(set, position), result);
      }
      case Contains: {
        const KivInt position = find(set, argc, argv, false);
        if (position == -2) return WUX_STAT_ERROR;
        return makeBool(position >= 0, result);
      }
      case Add:
      case AddOnly: {
        std::unique_ptr<KivTupleCellArrayI, void (*)(KivTupleCellArrayI*)> cells(nullptr, nullptr);
        if (buildCells(r, schema, argc, argv, cells) != WUX_STAT_OK) return WUX_STAT_ERROR;
        KivInt row = 0;
        try {
          row = set->addCells(cells.get());
        } catch (const KivException& e) {
          // A refusal of the set is reported as the data error it is, and stops the script.
          if (!isTupleRefusal(e)) throw;
          KivQelScriptContext* context = r->getContext();
          KivQelErrorReports::report(*context->getErrorHandler(), e,
                                     KivQelScriptCurrentLocation(vm_, context->getEnv()), false);
          std::vector<WuxHValuePtr> values(argv, argv + argc);
          return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_027-SCRIPTING_TUPLE_CANNOT_ADD", {setName(set)},
                                          &values);
        }
        if (static_cast<TupleSetMethod>(index) == AddOnly) {
          result = vm_->nullValue();
          return WUX_STAT_OK;
        }
        return wrapTuple(r, tupleAt(set, set->getIndexOfRow(row)), result);
      }
    }
    return WUX_STAT_NOT_FOUND;
  }
  void makeWrapper(void* host, WuxHValuePtr& result) override {
    KivQelScriptMakeCollectionProxy(vm_, static_cast<KivQelScriptHostRecord*>(host), this, result);
  }

private:
  static KivTupleI* tupleAt(KivTupleCollectionI* set, KivInt position) {
    KivObjectBase item = set->getValueAt(position);
    return dynamic_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(item.getPointer()));
  }

  WuxStatus wrapTuple(KivQelScriptHostRecord* r, KivTupleI* tuple, WuxHValuePtr& result) {
    return KivQelScriptWrapOwned(r->getContext(), KivQelScriptNames::Tuple, tuple, nullptr, result);
  }

  // The columns the arguments give: the key columns when there are exactly as many arguments and
  // keys are allowed, else every top-level column; an error for another count.
  WuxStatus columnsFor(KivTupleSchemaI* schema, int argc, bool keys, std::vector<KivInt>& columns) {
    std::vector<KivInt> keyColumns;
    for (KivInt i = 0; i < schema->getNbColumns(); ++i)
      if (schema->isKeyColumn(i)) keyColumns.push_back(i);
    if (keys && !keyColumns.empty() && argc == static_cast<int>(keyColumns.size())) {
      columns = keyColumns;
      return WUX_STAT_OK;
    }
    const KivInt count = schema->getNbColumns();
    if (argc < count)
      return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_016-SCRIPTING_TUPLE_COMPONENTS_MISSING",
                                      {std::to_string(count), std::to_string(argc)});
    if (argc > count)
      return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_017-SCRIPTING_TUPLE_TOOMANY_COMPONENTS",
                                      {std::to_string(count), std::to_string(argc)});
    for (KivInt i = 0; i < count; ++i) columns.push_back(i);
    return WUX_STAT_OK;
  }

  // The position of the first tuple whose given fields equal the arguments, -1 when none, -2 after
  // an error.
  KivInt find(KivTupleCollectionI* set, int argc, const WuxHValuePtr* argv, bool keys) {
    std::vector<KivInt> columns;
    if (columnsFor(set->getSchema(), argc, keys, columns) != WUX_STAT_OK) return -2;
    for (KivInt p = 0; p < set->getSize(); ++p) {
      KivTupleI* tuple = tupleAt(set, p);
      bool equal = tuple != nullptr;
      for (std::size_t c = 0; equal && c < columns.size(); ++c) equal = fieldEquals(tuple, columns[c], argv[c].val());
      if (equal) return p;
    }
    return -1;
  }

  // The cells of a new tuple from one argument per top-level column (plain columns only).
  WuxStatus buildCells(KivQelScriptHostRecord* r, KivTupleSchemaI* schema, int argc, const WuxHValuePtr* argv,
                       std::unique_ptr<KivTupleCellArrayI, void (*)(KivTupleCellArrayI*)>& out) {
    std::vector<KivInt> columns;
    if (columnsFor(schema, argc, false, columns) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivEnvI* env = r->getEnv();
    auto* cells = new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), schema->getNbColumns());
    out = std::unique_ptr<KivTupleCellArrayI, void (*)(KivTupleCellArrayI*)>(cells,
                                                                             [](KivTupleCellArrayI* c) { delete c; });
    for (KivInt i = 0; i < schema->getNbColumns(); ++i) {
      const WuxHValuePtr& value = argv[i];
      switch (schema->getColumn(i)->getType()) {
        case KivColumnInt: {
          int number = 0;
          if (value->toIntChecked(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
          (*cells)[i].setInt(number);
          break;
        }
        case KivColumnNum: {
          double number = 0;
          if (value->toNum(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
          (*cells)[i].setNum(number);
          break;
        }
        case KivColumnSymbol: {
          WuxHValuePtr text;
          if (value->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
          (*cells)[i].setAny(env->makeSymbol(text.as<WuxHString>()->getRep()->chars()));
          break;
        }
        default:
          return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_028-SCRIPTING_TUPLE_UNSUPPORTED_COMPONENT", {});
      }
    }
    return WUX_STAT_OK;
  }
};

}  // namespace

void KivQelScriptMakeTupleClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  out.push_back(new TupleSetClass(env));
  out.push_back(new TupleClass(env));
}
