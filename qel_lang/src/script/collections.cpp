// Sets and ranges in scripts: the classes "KivDiscreteDataCollection" and "KivIntRange": members,
// iteration and printing; the script classes of arrays (array_classes.cpp) and tuples join them.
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

// Looks through named types first, since a name may refer to another named type. A null type
// passes through the casts and gives null.
const KivQelType* KivQelScriptCollections::itemTypeOf(const KivQelType* type) {
  while (const auto* named = dynamic_cast<const KivQelNamedType*>(type)) type = named->getReferent();
  const auto* collection = dynamic_cast<const KivQelCollectionType*>(type);
  return collection != nullptr ? collection->getItemType() : nullptr;
}

// Appends to out without clearing it. On a failed conversion it stops with an error, leaving the
// members converted so far in out, so callers must discard the vector in that case.
WuxStatus KivQelScriptCollections::membersOf(KivQelScriptContext* context, KivDiscreteDataCollectionI* collection,
                                             const KivQelType* setType, std::vector<WuxHValuePtr>& out,
                                             KivQelModelI* owner) {
  const KivQelType* tupleType = itemTypeOf(setType);
  // A tuple collection makes a new tuple object for each member it is asked for.
  const bool newTuples = dynamic_cast<KivTupleCollectionI*>(collection) != nullptr;
  for (KivInt i = 0; i < collection->getSize(); ++i) {
    WuxHValuePtr value;
    if (KivQelScriptConvertQelObject(context, KivQelObject(collection->getValueAt(i)), value, owner, newTuples) !=
        WUX_STAT_OK)
      return WUX_STAT_ERROR;
    // Only members wrapped as proxies can carry a declared type; numbers and strings fail the cast
    // and stay as they are.
    if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val()); proxy != nullptr && tupleType != nullptr)
      proxy->setDeclaredType(tupleType);
    out.push_back(value);
  }
  return WUX_STAT_OK;
}

// Matching the name alone is not enough, because another object may carry the same one. The
// element found must hold this very object.
KivQelElementTable* KivQelScriptCollections::tableOfElement(KivQelScriptHostRecord* r, KivRttiEnvObjectI* object,
                                                            const char* name) {
  KivQelModelI* model = r->getContext()->getModel();
  KivQelElementTable* table = model != nullptr ? model->getElementTable() : nullptr;
  // The ended check precedes the lookup, so a name that was ended counts as absent even if the
  // table could still find it.
  if (table == nullptr || name == nullptr || table->isEnded(name)) return nullptr;
  const KivQelValue* element = table->find(name);
  if (element == nullptr || element->getKind() != KivQelValue::Object ||
      static_cast<KivRtti*>(element->getObject()) != object)
    return nullptr;
  return table;
}

namespace {

// ---- sets and ranges ----------------------------------------------------------------------------------

}  // namespace

// The script value of both sets and ranges. The code that differs tests for KivIntRangeI or the
// declared type at run time, so the class behind the proxy does not have to be consulted.
class KivQelScriptHCollection : public KivQelScriptHProxy {
public:
  using KivQelScriptHProxy::KivQelScriptHProxy;
  const char* getClassName() const override { return "KivQelScriptHCollection"; }
  // Converts all members up front and iterates over that list, so the loop itself does not read
  // the collection. A deleted proxy gives an empty loop, not an error.
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    std::vector<WuxHValuePtr> values;
    KivDiscreteDataCollectionI* collection = nullptr;
    if (!isDeleted()) {
      const KivQelType* type = getDeclaredType();
      // A range of floats has no next member to step to, so it is refused before any conversion is
      // tried.
      if (type != nullptr && type->isRange() && itemTypeOf(type) != nullptr && itemTypeOf(type)->isFloat())
        return KivQelScriptRaiseMessage(getVM(), nullptr, "SCRIPT_037-SCRIPTING_CANNOT_ITERATE_FLOAT_RANGE", {});
      collection = static_cast<KivDiscreteDataCollectionI*>(getRecord()->getObject());
      if (membersOf(getRecord()->getContext(), collection, type, values, getRecord()->owner) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
      // A range is passed on as null and therefore not locked for the duration of the loop; the
      // other collections are.
      if (dynamic_cast<KivIntRangeI*>(collection) != nullptr) collection = nullptr;
    }
    result = new KivQelScriptHCollectionPropIterator(getVM(), std::move(values), collection);
    return WUX_STAT_OK;
  }
  // The set in data-file syntax: "{" members "}", a range as "lb..ub".
  WuxStatus toStringValue(WuxHValuePtr& result) override {
    if (isDeleted()) return defaultString(result);
    auto* collection = static_cast<KivDiscreteDataCollectionI*>(getRecord()->getObject());
    std::string text;
    if (auto* range = dynamic_cast<KivIntRangeI*>(collection)) {
      // Only the bounds are printed, without visiting the members: a range from 1 to 5 gives
      // "1..5", and one from 5 to 1 still gives "5..1".
      text = std::to_string(range->getLB()) + ".." + std::to_string(range->getUB());
    } else {
      std::vector<WuxHValuePtr> members;
      if (membersOf(getRecord()->getContext(), collection, getDeclaredType(), members, getRecord()->owner) !=
          WUX_STAT_OK)
        return WUX_STAT_ERROR;
      text = "{";
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) text += ' ';
        // Only members that are script strings get quotes: the numbers 1 and 2 print as {1 2}, the
        // strings a and b as {"a" "b"}. The type is taken from the member itself, since after
        // toStringValue every member is a string.
        const bool quoted = members[i]->getType() == WUX_TYPE_STRING;
        if (quoted) text += '"';
        WuxHValuePtr shown;
        if (members[i]->toStringValue(shown) != WUX_STAT_OK) return WUX_STAT_ERROR;
        text += shown.as<WuxHString>()->getRep()->chars();
        if (quoted) text += '"';
      }
      text += "}";
    }
    getVM()->makeString(text.c_str(), result);
    return WUX_STAT_OK;
  }
  WuxStatus describeAsElement(KivQelValue& value, const KivQelType*) override {
    // A model element needs a type, and the proxy has only its declared one to offer, so a proxy
    // that was never given a type is refused with an internal error.
    if (getDeclaredType() == nullptr) throw KivQelAssertFailed(Unit, __LINE__);
    value.setObject(getRecord()->object);
    value.setType(getDeclaredType());
    return WUX_STAT_OK;
  }
  // A sorted or reversed set is assigned only to an element of the same ordering.
  WuxStatus checkAssignTo(const KivQelValue& element, const char* name) override {
    const KivQelType* target = element.getType();
    const KivQelType* mine = getDeclaredType();
    const KivQelSetType* targetSet = target != nullptr && target->isSet() ? target->asSet() : nullptr;
    const KivQelSetType* mySet = mine != nullptr && mine->isSet() ? mine->asSet() : nullptr;
    // The rule concerns two sets only; if either side has no type or is not a set, this check lets
    // the assignment through.
    if (targetSet == nullptr || mySet == nullptr) return WUX_STAT_OK;
    const std::int32_t a = targetSet->getOrder();
    const std::int32_t b = mySet->getOrder();
    // Orders of 1 or less count as equal to each other, higher ones must match exactly. So 0 and 1
    // pass, 2 and 2 pass, but 2 and 0 or 2 and 3 raise the message.
    if (a == b || (a <= 1 && b <= 1)) return WUX_STAT_OK;
    return KivQelScriptRaiseMessage(getVM(), nullptr, "-SCRIPTING_ASSIGN_TYPE",
                                    {nameOf(target), nameOf(mine), name != nullptr ? name : ""});
  }

private:
  // Gives unnamed types an empty string, so the message arguments are never null.
  static const char* nameOf(const KivQelType* type) { return type->getName() != nullptr ? type->getName() : ""; }
};

namespace {

// The key under which the mark is stored on the collection. It has no leading underscore, unlike
// the name scripts use for it.
constexpr const char* CheckDuplicatesProperty = "checkDuplicates";
// getPropertyValue() receives a position in this list, so the order matters: index 0 is the size
// and the remaining one is the mark. The null ends the list.
const char* const CollectionProperties[] = {"size", "_checkDuplicates", nullptr};
const char* const CollectionMethods[] = {"add",    "contains", "clearAllCaches", "addAll",    "end",       "clear",
                                         "remove", "isSorted", "isReversed",     "isOrdered", "importSet", nullptr};

// The enumerators follow the order of CollectionMethods, because callMethod() casts the position
// of the name to this type. CollectionArgs is indexed the same way: "addAll" is at position 3,
// which is AddAll, and takes 1 argument. A new method must be put at the same place in all three.
enum CollectionMethod {
  Add,
  Contains,
  ClearAllCaches,
  AddAll,
  End,
  Clear,
  Remove,
  IsSorted,
  IsReversed,
  IsOrdered,
  ImportSet
};
constexpr int CollectionArgs[] = {1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1};

class CollectionClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Collection; }
  const char* const* getPropertyNames() override { return CollectionProperties; }
  const char* const* getMethodNames() override { return CollectionMethods; }
  bool rejectsUnknownProperties() override { return false; }
  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    auto* collection = static_cast<KivDiscreteDataCollectionI*>(record(host)->getObject());
    if (index == 0) return makeNum(static_cast<double>(collection->getSize()), result);
    // "_checkDuplicates": the collection's own mark, when it has one.
    try {
      // A collection without the mark throws NotPresent. That is turned into "not found", so the
      // script does not see a false that nobody set.
      return makeBool(collection->getIntProperty(CheckDuplicatesProperty) != 0, result);
    } catch (const KivNamedPropertySet::NotPresent&) {
      return WUX_STAT_NOT_FOUND;
    }
  }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    // ImportSet is the last enumerator and serves as the upper bound; a method added after it has
    // to replace it here.
    if (index < 0 || index > ImportSet) return WUX_STAT_NOT_FOUND;
    // The same count is passed as minimum and maximum, so no method has optional arguments.
    if (checkArgCount(name, argc, CollectionArgs[index], CollectionArgs[index]) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* r = record(host);
    auto* collection = static_cast<KivDiscreteDataCollectionI*>(r->getObject());
    switch (static_cast<CollectionMethod>(index)) {
      case Add:
      case Contains:
      case Remove:
        return member(static_cast<CollectionMethod>(index), r, collection, argv[0], result);
      case ClearAllCaches:
        // Succeeds without doing anything, so scripts that call it keep running.
        return WUX_STAT_OK;
      case AddAll: {
        if (argv[0]->getType() != WUX_TYPE_ARRAY) return raiseOther(argv[0], "Array argument expected");
        auto* array = argv[0].as<WuxHArray>();
        for (unsigned i = 0; i < array->getLength(); ++i) {
          WuxHValuePtr element;
          array->getAt(i, element);
          // Missing and null entries are skipped: [1, null, 3] adds 1 and 3.
          if (!element || element->getType() == WUX_TYPE_NULL) continue;
          WuxHValuePtr ignored;
          // The first member that cannot be added ends the call with an error; those before it
          // stay in the set.
          if (member(Add, r, collection, element, ignored) != WUX_STAT_OK) return WUX_STAT_ERROR;
        }
        return WUX_STAT_OK;
      }
      case End:
        return end(r, collection);
      case Clear:
        collection->empty();
        return WUX_STAT_OK;
      case IsSorted:
        return makeBool(collection->isAscSorted(), result);
      case IsReversed:
        return makeBool(collection->isDescSorted(), result);
      case IsOrdered:
        // True only for a set that is neither ascending nor descending, so exactly one of the
        // three queries holds unless a set reports both directions.
        return makeBool(!collection->isAscSorted() && !collection->isDescSorted(), result);
      case ImportSet: {
        KivQelScriptHostRecord* other = nullptr;
        // The argument must convert to a record of the collection class; otherwise the
        // conversion's error is passed on and nothing is changed.
        if (findClass(KivQelScriptNames::Collection)->toRecord(argv[0], other) != WUX_STAT_OK) return WUX_STAT_ERROR;
        auto* source = static_cast<KivDiscreteDataCollectionI*>(other->getObject());
        if (collection->isTupleSet()) throw KivQelInternal("unsupported tuple set type", Unit, __LINE__);
        std::vector<WuxHValuePtr> members;
        // The source is converted completely before the first add, so importing a set into itself
        // does not read it while it changes. A conversion error likewise leaves the target
        // untouched, while a failing add below keeps the members already added.
        if (membersOf(r->getContext(), source, nullptr, members, other->owner) != WUX_STAT_OK) return WUX_STAT_ERROR;
        for (const WuxHValuePtr& m : members) {
          WuxHValuePtr ignored;
          if (member(Add, r, collection, m, ignored) != WUX_STAT_OK) return WUX_STAT_ERROR;
        }
        return WUX_STAT_OK;
      }
    }
    return WUX_STAT_NOT_FOUND;
  }
  void makeWrapper(void* host, WuxHValuePtr& result) override {
    result = new KivQelScriptHCollection(vm_, static_cast<KivQelScriptHostRecord*>(host), this);
  }

private:
  // "end" of a set that is a named model element: the element is ended for good, the collection
  // handed back to the environment's end-collection callback in place of the model's loader (only
  // the reference the loader held goes), and every script value on this record ended. A collection
  // that is no model element is left as it is: its holders keep it.
  WuxStatus end(KivQelScriptHostRecord* r, KivDiscreteDataCollectionI* collection) {
    KivQelElementTable* table = tableOfElement(r, collection, collection->getName());
    // Answers with the same status as an unknown method, and leaves the collection and its script
    // values alone.
    if (table == nullptr) return WUX_STAT_NOT_FOUND;
    table->endNamedElement(collection->getName());
    KivQelModelI* model = r->getContext()->getModel();
    // The reference is removed only if disown() reports that the loader held the collection;
    // removing it in other cases would drop a reference that belongs to some other holder.
    if (model->getLoader() != nullptr && model->getLoader()->disown(collection))
      KivRemoveCollectionReference(r->getEnv(), collection);
    return endHost(r);
  }
  // "add", "contains" and "remove" of integer, number and symbol sets.
  WuxStatus member(CollectionMethod method, KivQelScriptHostRecord* r, KivDiscreteDataCollectionI* collection,
                   const WuxHValuePtr& value, WuxHValuePtr& result) {
    // The collection's dynamic type selects the conversion applied to the script value. Add and
    // remove leave result unset, and a value that does not convert returns an error before the set
    // is touched.
    if (auto* set = dynamic_cast<KivIntSetI*>(collection)) {
      int number = 0;
      if (value->toIntChecked(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
      if (method == Contains) return makeBool(set->contains(number), result);
      if (method == Add) set->add(number);
      if (method == Remove) set->remove(number);
      return WUX_STAT_OK;
    }
    if (auto* set = dynamic_cast<KivNumSetI*>(collection)) {
      double number = 0;
      if (value->toNum(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
      if (method == Contains) return makeBool(set->contains(number), result);
      if (method == Add) set->add(number);
      if (method == Remove) set->remove(number);
      return WUX_STAT_OK;
    }
    if (auto* set = dynamic_cast<KivAnySetI*>(collection)) {
      WuxHValuePtr text;
      if (value->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
      // The value is turned into text and then into the environment's symbol for that text, which
      // is what the set stores. The number 5 is therefore added and looked up as the symbol "5".
      KivAny symbol = r->getEnv()->makeSymbol(text.as<WuxHString>()->getRep()->chars());
      if (method == Contains) return makeBool(set->contains(symbol), result);
      if (method == Add) set->add(symbol);
      if (method == Remove) set->remove(symbol);
      return WUX_STAT_OK;
    }
    // Integer collections that are not integer sets, such as ranges, can only be asked whether
    // they contain a number. Adding or removing falls through to the exception below.
    if (collection->isIntCollection() && method == Contains) {
      int number = 0;
      if (value->toIntChecked(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
      return makeBool(static_cast<KivIntCollectionI*>(collection)->contains(number), result);
    }
    throw KivQelInternal("unsupported collection type", Unit, __LINE__);
  }
};

// The order fixes the cases of getPropertyValue(): 0 is the lower bound, 1 the upper, and the
// default case is the size.
const char* const RangeProperties[] = {"LB", "UB", "size", nullptr};

class RangeClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::IntRange; }
  const char* const* getPropertyNames() override { return RangeProperties; }
  bool rejectsUnknownProperties() override { return false; }
  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    // The record holds the general collection type, so the cast checks that it is an integer
    // range; for other collections the three properties are reported as not found.
    auto* range = dynamic_cast<KivIntRangeI*>(static_cast<KivDiscreteDataCollectionI*>(record(host)->getObject()));
    if (range == nullptr) return WUX_STAT_NOT_FOUND;
    switch (index) {
      case 0:
        return makeNum(static_cast<double>(range->getLB()), result);
      case 1:
        return makeNum(static_cast<double>(range->getUB()), result);
      default:
        // A range whose upper bound is below its lower bound holds no integer.
        return makeNum(static_cast<double>(std::max<KivInt>(0, range->getSize())), result);
    }
  }
  void makeWrapper(void* host, WuxHValuePtr& result) override {
    result = new KivQelScriptHCollection(vm_, static_cast<KivQelScriptHostRecord*>(host), this);
  }
};

}  // namespace

// Takes the host class from the caller, so a class other than the two in this table can present
// its objects with the same iteration and printing.
void KivQelScriptMakeCollectionProxy(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass,
                                     WuxHValuePtr& result) {
  result = new KivQelScriptHCollection(vm, record, hostClass);
}

// Wraps a collection under the script class that fits it. A null collection becomes the script's
// undefined value and counts as success.
WuxStatus KivQelScriptConvertCollection(KivQelScriptContext* context, KivDiscreteDataCollectionI* collection,
                                        const KivQelType* type, WuxHValuePtr& result) {
  if (collection == nullptr) {
    result = context->getVM()->undefinedValue();
    return WUX_STAT_OK;
  }
  const KivQelType* item = itemTypeOf(type);
  // Either sign is enough: the collection says it holds tuples, or its declared item type is a
  // tuple. This is tested before the range case, so tuples take precedence when the class name is
  // chosen.
  const bool tuples = collection->isTupleCollection() || (item != nullptr && item->isTuple());
  const char* className = tuples                                               ? KivQelScriptNames::TupleSet
                          : dynamic_cast<KivIntRangeI*>(collection) != nullptr ? KivQelScriptNames::IntRange
                                                                               : KivQelScriptNames::Collection;
  if (KivQelScriptWrapOwned(context, className, collection, nullptr, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // The declared type has to be attached after wrapping. Iteration uses it to refuse float ranges
  // and to type tuple members, and describeAsElement() throws without it.
  if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(result.val())) proxy->setDeclaredType(type);
  return WUX_STAT_OK;
}

// Appends the classes in a fixed order: collections, ranges, arrays, then tuples. The new objects
// are left to the owner of out.
void KivQelScriptMakeDataClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  out.push_back(new CollectionClass(env));
  out.push_back(new RangeClass(env));
  KivQelScriptMakeArrayClasses(env, out);
  KivQelScriptMakeTupleClasses(env, out);
}
