// Tuples and tuple sets in scripts: the classes "KivTuple" (fields read and written by name, field
// names, equality and printing) and "KivTupleSet" (find, get, add, contains and remove by fields).
#include <sstream>
#include <string>

#include "kiv/data_collection.h"
#include "kiv/data_column.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/map_as_collection.h"
#include "kiv/owned.h"
#include "kiv/qel_object.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_collection_errors.h"
#include "kiv/tuple_schema.h"
#include "kivqel/data_serializer.h"
#include "kivqel/error_handler.h"
#include "kivqel/error_reports.h"
#include "kivqel/exception.h"
#include "kivqel/private/type.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "script_objects.h"
#include "tuple_builder.h"
#include "wuxscript/array.h"
#include "wuxscript/iterators.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

namespace {

// Gives scripts access to tuples and tuple sets of the host. A call enters one of the two class
// objects, which takes the native object out of the host record; a set method that needs a tuple
// first turns its arguments into cells with the builder, then searches or changes the set, and
// rows come back as new tuple objects wrapped as script values. A tuple value resolves a name as a
// registered method, then in its small cache, then as a schema column. Field writes are converted
// by column type and go into the collection's row or a free-standing buffer.
constexpr const char* tuplesUnit = "src/script/tuples";
// Slots in the name cache of one tuple value. The slots are reused in a ring, so reading a fourth
// distinct field overwrites the one cached first.
constexpr std::int64_t TupleCacheCapacity = 3;

// Gives an empty text, not null, for a missing schema or name: callers put the result into
// std::string lists for error messages, and a std::string cannot be built from null.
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
  // The tests go by dynamic type, so exceptions derived from these also match. Callers rethrow
  // whatever is not matched here; extending the list therefore changes both field assignment and
  // adding to a set.
  return dynamic_cast<const KivTupleCollection::DuplicatedException*>(&e) != nullptr ||
         dynamic_cast<const KivDataCollection::ImmutableException*>(&e) != nullptr ||
         dynamic_cast<const KivTupleCollection::UnknownReference*>(&e) != nullptr ||
         dynamic_cast<const KivIntDataColumnI::UnknownReference*>(&e) != nullptr ||
         dynamic_cast<const KivNumDataColumnI::UnknownReference*>(&e) != nullptr ||
         dynamic_cast<const KivAnyDataColumnI::UnknownReference*>(&e) != nullptr;
}

// The declared type of a field of a typed tuple (null without one).
const KivQelType* fieldType(const KivQelType* tupleType, const char* name) {
  // An untyped tuple, a type that is no tuple type and a name the type does not know all end in
  // null, which callers take as having no declared type.
  const KivQelTupleType* tuple = tupleType != nullptr ? tupleType->asTuple() : nullptr;
  if (tuple == nullptr) return nullptr;
  const KivInt index = tuple->findComponent(name);
  return index >= 0 ? tuple->getComponentType(index) : nullptr;
}

// A collection field: a set as a collection, an array of values as its map.
WuxStatus collectionField(KivQelScriptHostRecord* r, KivDiscreteDataCollectionI* collection, const KivQelType* type,
                          WuxHValuePtr& result) {
  // Only the int and num wrappers around a map yield a map. A collection that is neither leaves
  // map null and is converted as an ordinary collection.
  KivMapI* map = nullptr;
  if (auto* ints = dynamic_cast<KivIntMapAsCollectionI*>(collection)) map = ints->getMap();
  if (auto* nums = dynamic_cast<KivNumMapAsCollectionI*>(collection)) map = nums->getMap();
  if (map == nullptr) return KivQelScriptConvertCollection(r->getContext(), collection, type, result);
  // The map's value gets the owner of the tuple's own record, so both are tied to the same owner.
  if (KivQelScriptWrapOwned(r->getContext(), KivQelScriptNames::Map, map, r->owner, result) != WUX_STAT_OK)
    return WUX_STAT_ERROR;
  if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(result.val())) proxy->setDeclaredType(type);
  return WUX_STAT_OK;
}

// The value of a top-level column of a tuple as a script value; typed after the field when the
// tuple's proxy is typed.
WuxStatus fieldValue(KivQelScriptHostRecord* r, KivTupleI* tuple, KivInt column, const KivQelType* type,
                     WuxHValuePtr& result) {
  WuxVM* vm = r->getContext()->getVM();
  KivTupleSchemaI* schema = tuple->getSchema();
  // The column is a top-level index, not a flat one, and the caller has already checked that it is
  // not negative.
  switch (schema->getColumn(column)->getType()) {
    case KivColumnInt:
      // Script numbers are doubles. Integers up to 2 to the power 53 in magnitude arrive
      // unchanged; beyond that, neighbouring integers can become the same number.
      vm->makeNumber(static_cast<double>(tuple->getIntValue(column)), result);
      return WUX_STAT_OK;
    case KivColumnNum:
      vm->makeNumber(tuple->getNumValue(column), result);
      return WUX_STAT_OK;
    case KivColumnSymbol: {
      const char* text = tuple->getStringValue(column);
      // A null symbol reads as an empty text, so a script cannot tell it from an empty symbol.
      vm->makeString(text != nullptr ? text : "", result);
      return WUX_STAT_OK;
    }
    case KivColumnTuple: {
      // The sub-tuple is made as a new tuple object, and its value shares the owner of the
      // enclosing tuple's record.
      if (KivQelScriptWrapNewTuple(r->getContext(), tuple->makeTupleValue(column), result, r->owner) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
      // The type is set only when the field has one, so that a null does not wipe out a type the
      // wrapping has already given the value.
      if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(result.val()); proxy != nullptr && type != nullptr)
        proxy->setDeclaredType(type);
      return WUX_STAT_OK;
    }
    case KivColumnIntCollection:
      return collectionField(r, tuple->getIntCollectionValue(column), type, result);
    case KivColumnNumCollection:
      return collectionField(r, tuple->getNumCollectionValue(column), type, result);
    case KivColumnSymbolCollection:
      return KivQelScriptConvertCollection(r->getContext(), tuple->getAnyCollectionValue(column), type, result);
    default:
      // Reached by a column type without a case above; a new column type must be handled here
      // before its fields can be read.
      throw KivQelInternal("get tuple component", tuplesUnit, __LINE__);
  }
}

}  // namespace

// The field names of a tuple: the key fields when its schema declares keys, else every field.
class KivQelScriptHTuplePropIterator : public WuxHPropIterator {
public:
  // The schema may be null, which stands for a deleted tuple; the iteration then ends at once. The
  // pointer is borrowed, so the schema must outlive the iterator.
  KivQelScriptHTuplePropIterator(WuxVM* vm, KivTupleSchemaI* schema) : WuxHPropIterator(vm), schema_(schema) {}
  const char* getClassName() const override { return "KivQelScriptHTuplePropIterator"; }
  WuxStatus next(WuxHValuePtr& result) override {
    if (schema_ == nullptr) return WUX_STAT_NOT_FOUND;
    // Advances before it looks, and skips the other columns when there are keys. With four columns
    // and keys at 0 and 2, the calls give column 0, then column 2, then step over 3 to 4 and
    // report the end.
    do {
      // The bound is tested within the loop because the last columns may not be keys; without it
      // the search would run past the schema.
      if (++column_ >= schema_->getNbColumns()) return WUX_STAT_NOT_FOUND;
    } while (schema_->hasKeys() && !schema_->isKeyColumn(column_));
    getVM()->makeString(schema_->getColumnName(column_), result);
    return WUX_STAT_OK;
  }

private:
  KivTupleSchemaI* schema_;
  // One before the first column, since next() increments before reading.
  KivInt column_ = -1;
};

// The script value of one tuple. Fields are not registered properties: they are found by comparing
// names with the schema's columns at access time, so the same class serves tuples of different
// schemas.
class KivQelScriptHTuple : public KivQelScriptHProxy {
public:
  using KivQelScriptHProxy::KivQelScriptHProxy;
  const char* getClassName() const override { return "KivQelScriptHTuple"; }

  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override {
    if (isDeleted()) return raiseDeletedProxy();
    // Registered members win over columns: a column named getNFields cannot be read by name. Any
    // status but not found, errors included, ends the lookup here.
    const WuxStatus method = WuxHHostProxy::getNamedProperty(name, result);
    if (method != WUX_STAT_NOT_FOUND) return method;
    if (cacheLookup(name->getName(), result) == WUX_STAT_OK) return WUX_STAT_OK;
    KivQelScriptHostRecord* r = getRecord();
    auto* tuple = static_cast<KivTupleI*>(r->getObject());
    const KivInt column = columnOf(tuple, name->getName());
    // An unknown field raises an error instead of reading as undefined, so a misspelt name stops
    // the script.
    if (column < 0) return noComponent(tuple, name->getName());
    if (fieldValue(r, tuple, column, fieldType(getDeclaredType(), name->getName()), result) != WUX_STAT_OK)
      return WUX_STAT_ERROR;
    // Reached only after a successful conversion, so a failed read leaves nothing in the cache.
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
    const WuxStatus s = writeField(tuple, column, name, value);
    // Replaces the value only if the name is already cached, so that the next read does not return
    // the old one. Writing a field that was never read takes no slot from the others.
    if (s == WUX_STAT_OK) cacheReplace(name->getName(), value);
    return s;
  }

  // Putting is the same as setting, because the schema fixes the columns and a script cannot add a
  // field.
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    return setNamedProperty(name, value);
  }

  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    // A deleted tuple is enumerated as having no fields, where reading one of its fields raises an
    // error.
    KivTupleSchemaI* schema = isDeleted() ? nullptr : static_cast<KivTupleI*>(getRecord()->getObject())->getSchema();
    result = new KivQelScriptHTuplePropIterator(getVM(), schema);
    return WUX_STAT_OK;
  }

  // Equal: the same record, or equal tuples of related classes.
  WuxStatus equals(WuxHValue* other, bool, WuxHValuePtr& result) override {
    if (isDeleted()) return raiseDeletedProxy();
    auto* proxy = dynamic_cast<KivQelScriptHProxy*>(other);
    bool equal = false;
    // Two values over one record are equal without comparing any fields.
    if (proxy != nullptr && proxy->getRecord() == getRecord()) {
      equal = true;
    } else if (proxy != nullptr) {
      if (proxy->isDeleted()) return proxy->raiseDeletedProxy();
      WuxHostProxyClass* mine = getHostClass();
      WuxHostProxyClass* theirs = proxy->getHostClass();
      // The relation is tested in both directions, so that swapping the operands does not change
      // whether the tuples are compared. The casts below check nothing themselves and depend on
      // this test.
      if (WuxHostProxyDesc::isSubclassOf(mine, theirs) || WuxHostProxyDesc::isSubclassOf(theirs, mine)) {
        auto* a = static_cast<KivTupleI*>(getRecord()->object);
        auto* b = static_cast<KivTupleI*>(proxy->getRecord()->object);
        equal = a == b || a->isEqual(b);
      }
    }
    result = getVM()->booleanValue(equal);
    return WUX_STAT_OK;
  }

  // The tuple in data-file syntax, as the data serializer writes it.
  WuxStatus toStringValue(WuxHValuePtr& result) override {
    if (isDeleted()) return defaultString(result);
    KivQelScriptHostRecord* r = getRecord();
    std::string text;
    try {
      std::ostringstream os;
      KivQelDataSerializerI serializer(r->getEnv(), r->getContext()->getSettings(), os, nullptr);
      serializer.printTupleDefault(static_cast<KivTupleI*>(r->getObject()));
      text = os.str();
      // The serializer separates the item from what came before it: nothing does here.
      text.erase(0, text.find_first_not_of(' '));
    } catch (const KivException& e) {
      // A failure while printing becomes the printed text, so turning a tuple into a string does
      // not throw the serializer's exception into the script.
      text = e.getMessage() != nullptr ? e.getMessage() : "";
    }
    getVM()->makeString(text.c_str(), result);
    return WUX_STAT_OK;
  }

  WuxStatus describeAsElement(KivQelValue& value, const KivQelType*) override {
    value.setObject(getRecord()->object);
    // A type already present in the value wins over the declared one. With neither the call
    // throws, because an element cannot be described without a type.
    if (value.getType() == nullptr) {
      if (getDeclaredType() == nullptr) throw KivQelAssertFailed(tuplesUnit, __LINE__);
      value.setType(getDeclaredType());
    }
    return WUX_STAT_OK;
  }

private:
  KivInt columnOf(KivTupleI* tuple, const char* name) {
    KivTupleSchemaI* schema = tuple->getSchema();
    // Returns the top-level index of the first column of that name, skipping unnamed columns, or
    // -1. The name must not be null, as it is compared with a std::string.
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

  // Converts the value by the column's type into a cell; 2 for a column that cannot be written.
  WuxStatus cellOf(KivTupleI* tuple, KivInt column, const WuxHValuePtr& value, KivTupleCell& cell) {
    // Sub-tuple and collection columns fall to the default, and writeField turns that status into
    // a refusal to set the property. An error status from a conversion is passed on unchanged.
    switch (tuple->getSchema()->getColumn(column)->getType()) {
      case KivColumnNum: {
        double number = 0;
        if (value->toNum(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
        cell.setNum(number);
        return WUX_STAT_OK;
      }
      case KivColumnInt: {
        // The value passes through a C int, so an integer outside the range of int cannot be
        // written from a script, even into a wider column.
        int number = 0;
        if (value->toIntChecked(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
        cell.setInt(number);
        return WUX_STAT_OK;
      }
      case KivColumnSymbol: {
        WuxHValuePtr text;
        if (value->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
        // The cell refers to a symbol of the tuple's own environment, not to the characters of the
        // script string, so it does not depend on how long that string lives.
        cell.setAny(tuple->getCollectionEnv()->makeSymbol(text.as<WuxHString>()->getRep()->chars()));
        return WUX_STAT_OK;
      }
      default:
        return WUX_STAT_NOT_FOUND;
    }
  }

  // A field of a tuple of a collection is written into the collection (a tuple set keeps its keys
  // unique); one of a free-standing tuple into the tuple itself.
  WuxStatus writeField(KivTupleI* tuple, KivInt column, WuxHSymbol* name, const WuxHValuePtr& value) {
    KivTupleCell cell{};
    const WuxStatus converted = cellOf(tuple, column, value, cell);
    if (converted == WUX_STAT_NOT_FOUND) return getVM()->raiseCannotSetProperty(name, value);
    if (converted != WUX_STAT_OK) return converted;
    KivTupleSchemaI* schema = tuple->getSchema();
    KivTupleCollectionI* collection = tuple->getCollection();
    // A negative index means the tuple is not a member of the collection it names, so it is
    // written like a free-standing one.
    if (collection == nullptr || tuple->getIndex() < 0) {
      auto* buffer = dynamic_cast<KivTupleBufferI*>(tuple);
      if (buffer == nullptr) return getVM()->raiseCannotSetProperty(name, value);
      // Exactly one of these applies, since cellOf gave the cell the kind that belongs to the
      // column.
      if (cell.isInt()) buffer->setIntValue(column, cell.getWord());
      if (cell.isNum()) buffer->setNumValue(column, cell.getNum());
      if (cell.isAny()) buffer->setAnyValue(column, static_cast<KivAny>(static_cast<KivSymbolI*>(cell.getObject())));
      return WUX_STAT_OK;
    }
    const KivInt row = tuple->getRow();
    // The array is owned here and freed on each way out, including when setLine throws.
    KivOwned<KivTupleCellArrayI> cells(tuple->getCells());
    // Cells are stored flat, with sub-tuples spread out. For fields a, a pair, and b, the
    // top-level columns are 0, 1 and 2, but b's cell is at 3 because the pair takes cells 1 and 2.
    const KivInt flat = schema->hasTupleColumns() ? schema->getColumnToFlat()[column] : column;
    KivTupleCell& current = (*cells)[flat];
    // Assigning the value a field already holds ends here, before the set is asked, so it cannot
    // be refused as a duplicate.
    if (KivTupleCellsEqual(current.kind, current.getWord(), cell.kind, cell.getWord())) return WUX_STAT_OK;
    // current refers into the array, so this changes the line that is handed to the collection
    // below; the other cells keep their values.
    current = cell;
    auto* set = dynamic_cast<KivTupleSetI*>(collection);
    // A collection that is not a tuple set has no refusal to translate: whatever setLine throws
    // here leaves the method.
    if (set == nullptr) {
      collection->setLine(row, cells.get());
      return WUX_STAT_OK;
    }
    try {
      set->setLine(row, cells.get(), 1);
    } catch (const KivException& e) {
      if (!isTupleRefusal(e)) throw;
      std::vector<WuxHValuePtr> values{value};
      return KivQelScriptRaiseMessage(getVM(), nullptr, "SCRIPT_011-SCRIPTING_ASSIGN_DUPLICATE_TUPLE",
                                      {setName(set), name->getName()}, &values);
    }
    return WUX_STAT_OK;
  }
};

namespace {

// The position of a name is the method number that schemaMethod switches on. TupleSetClass passes
// 1 and 2 directly, so reordering these names would break the set's methods too.
const char* const TupleMethods[] = {"_getFields", "getFieldName", "getNFields", nullptr};

// "_getFields", "getFieldName" and "getNFields" over a schema.
WuxStatus schemaMethod(WuxHostProxyDesc& desc, WuxVM* vm, int method, WuxHSymbol* name, KivTupleSchemaI* schema,
                       int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
  // Without a schema the count is zero: the field array is empty, every index is refused and the
  // number of fields is 0.
  const KivInt count = schema != nullptr ? schema->getNbColumns() : 0;
  switch (method) {
    case 0: {
      if (desc.checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
      auto* array = new WuxHArray(vm, 0, 1.5);
      // The array is handed to the result before it is filled, so it has a holder while elements
      // are set and on the early error return.
      result = array;
      for (KivInt i = 0; i < count; ++i) {
        WuxHValuePtr field;
        vm->makeString(schema->getColumnName(i), field);
        if (array->setAt(static_cast<unsigned>(i), field) != WUX_STAT_OK) return WUX_STAT_ERROR;
      }
      return WUX_STAT_OK;
    }
    case 1: {
      if (desc.checkArgCount(name, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
      int i = 0;
      if (argv[0]->toIntChecked(i) != WUX_STAT_OK) return WUX_STAT_ERROR;
      // An index outside the columns is refused rather than read.
      if (i < 0 || i >= count) return vm->raise(RT_OTHER, std::string("field index out of range"), argv[0]);
      return desc.makeString(schema->getColumnName(i), result);
    }
    default:
      if (desc.checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
      return desc.makeNum(static_cast<double>(count), result);
  }
}

// Ties the tuple methods and the tuple value together: calls on the value arrive here with the
// host record, and each of them concerns the schema, not the tuple's contents.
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
  // The record keeps an untyped pointer, so the object must have been stored as a KivTupleI for
  // this cast and the deletion to be right.
  void releaseOwnedObject(void* object) override { delete static_cast<KivTupleI*>(object); }
  void makeWrapper(void* host, WuxHValuePtr& result) override {
    auto* proxy = new KivQelScriptHTuple(vm_, static_cast<KivQelScriptHostRecord*>(host), this);
    result = proxy;
    proxy->attachMapCache(static_cast<KivQelScriptHostRecord*>(host)->getEnv(), TupleCacheCapacity);
  }
};

// The order must match the enumeration that follows, because callMethod casts the position to it:
// "get" is fourth in both, which makes it 3.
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
  // Makes a tuple set count as a collection in subclass tests, such as the one importSet applies
  // to its argument.
  WuxHostProxyClass* getSuperClass() override { return findClass(KivQelScriptNames::Collection); }
  const char* const* getMethodNames() override { return TupleSetMethods; }
  bool rejectsUnknownProperties() override { return false; }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    // The pointer is first cast to the collection type it was stored as, then down to the tuple
    // collection. Going straight to the derived type could miss a pointer adjustment between the
    // two.
    auto* set = static_cast<KivTupleCollectionI*>(static_cast<KivDiscreteDataCollectionI*>(r->getObject()));
    KivTupleSchemaI* schema = set->getSchema();
    const auto method = static_cast<TupleSetMethod>(index);
    switch (method) {
      case FieldName:
        return schemaMethod(*this, vm_, 1, name, schema, argc, argv, result);
      case NFields:
        return schemaMethod(*this, vm_, 2, name, schema, argc, argv, result);
      case ClearAllCaches:
        // Collections that are not tuple sets have no request tables here; for them the call
        // succeeds and does nothing.
        if (auto* tupleSet = dynamic_cast<KivTupleSetI*>(set)) tupleSet->clearRequestTables();
        return WUX_STAT_OK;
      case AddAll:
        throw KivQelNotYet("KivTupleSet.addAll()", tuplesUnit, __LINE__);
      case ImportSet:
        return importSet(name, set, argc, argv);
      case Find:
      case Get:
      case Remove:
      case Contains: {
        KivQelScriptTupleBuilder builder(r->getContext(), set, argc, argv);
        // contains needs every field, the others try the key first. In a set keyed by id with a
        // second field name, find(3) searches by key, while find(3, "x") does not fit the key and
        // is built from both fields.
        const WuxStatus built = method == Contains ? builder.build(false, true) : builder.buildKeyFirst();
        if (built != WUX_STAT_OK) return WUX_STAT_ERROR;
        // The cells belong to the builder, which therefore has to live until the search is over. A
        // negative row means that nothing was found.
        const KivInt row = set->find(builder.getCells());
        if (method == Remove) {
          // Removing a tuple that is not in the set is no error and leaves the set as it is.
          if (row >= 0) set->removeRow(row);
          return WUX_STAT_OK;
        }
        if (method == Contains) return makeBool(row >= 0, result);
        // The one difference between get and find: a missing tuple raises an error for get and
        // gives null for find.
        if (row < 0 && method == Get) {
          std::vector<WuxHValuePtr> values(argv, argv + argc);
          return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_025-SCRIPTING_TUPLE_NOT_FOUND", {setName(set)},
                                          &values);
        }
        if (row < 0) {
          result = vm_->nullValue();
          return WUX_STAT_OK;
        }
        return wrapRow(r, set, row, result);
      }
      case Add:
      case AddOnly: {
        KivQelScriptTupleBuilder builder(r->getContext(), set, argc, argv);
        if (builder.build(false, true) != WUX_STAT_OK) return WUX_STAT_ERROR;
        KivInt row = 0;
        try {
          row = set->addCells(builder.getCells());
        } catch (const KivException& e) {
          // A refusal of the set is reported as the data error it is, and stops the script.
          if (!isTupleRefusal(e)) throw;
          KivQelScriptContext* context = r->getContext();
          // The refusal goes to the error handler first, with its own message and the script
          // location; the script error raised next names the set and the arguments. Other
          // exceptions have been rethrown before this point.
          KivQelErrorReports::report(*context->getErrorHandler(), e,
                                     KivQelScriptCurrentLocation(vm_, context->getEnv()), false);
          std::vector<WuxHValuePtr> values(argv, argv + argc);
          return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_027-SCRIPTING_TUPLE_CANNOT_ADD", {setName(set)},
                                          &values);
        }
        // addOnly returns null and so spares the tuple object that add makes for its result.
        if (method == AddOnly) {
          result = vm_->nullValue();
          return WUX_STAT_OK;
        }
        return wrapRow(r, set, row, result);
      }
    }
    return WUX_STAT_NOT_FOUND;
  }
  void makeWrapper(void* host, WuxHValuePtr& result) override {
    KivQelScriptMakeCollectionProxy(vm_, static_cast<KivQelScriptHostRecord*>(host), this, result);
  }

private:
  // A new tuple object of the row, as a "KivTuple" value typed after the set's tuples; the object
  // goes with the value.
  WuxStatus wrapRow(KivQelScriptHostRecord* r, KivTupleCollectionI* set, KivInt row, WuxHValuePtr& result) {
    // find and addCells give rows while makeTuple takes an index, so the row is converted first.
    return KivQelScriptWrapNewTuple(r->getContext(), set->makeTuple(set->getIndexOfRow(row)), result, r->owner);
  }

  // Every tuple of another tuple collection, in order; the set's refusal leaves as it is.
  WuxStatus importSet(WuxHSymbol* name, KivTupleCollectionI* set, int argc, const WuxHValuePtr* argv) {
    if (checkArgCount(name, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
    auto* proxy = dynamic_cast<KivQelScriptHProxy*>(argv[0].val());
    // An argument that is no collection value gives not found, without raising a message of its
    // own.
    if (proxy == nullptr || !isSubclassOf(proxy->getHostClass(), findClass(KivQelScriptNames::Collection)))
      return WUX_STAT_NOT_FOUND;
    if (proxy->isDeleted()) return proxy->raiseDeletedProxy();
    auto* source =
        dynamic_cast<KivTupleCollectionI*>(static_cast<KivDiscreteDataCollectionI*>(proxy->getRecord()->object));
    // A set of other members holds no tuples to import.
    if (source == nullptr) return raiseOther(argv[0], "tuple set argument expected");
    for (KivInt i = 0; i < source->getSize(); ++i) {
      // Each tuple's cells are a fresh array, released at the end of its turn. If an addition
      // throws, the loop stops there, and nothing here takes back the tuples added before.
      KivOwned<KivTupleCellArrayI> cells(source->getTupleCells(source->getRowOfIndex(i)));
      set->addCells(cells.get());
    }
    return WUX_STAT_OK;
  }
};

}  // namespace

void KivQelScriptMakeTupleClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  // The class objects are handed over as bare pointers: nothing here keeps or deletes them.
  out.push_back(new TupleSetClass(env));
  out.push_back(new TupleClass(env));
}
