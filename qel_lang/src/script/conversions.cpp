// Script argument conversions shared by the script classes: script arrays and model arrays into
// arrays of integers, numbers, variables and constraints, script arrays into sets, and the checks of
// parallel array arguments.
#include "kiv/extractable.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/qel_object.h"
#include "kiv/range_constraint.h"
#include "kiv/variables.h"
#include "kivqel/script/context.h"
#include "kivqel/script/values.h"
#include "wuxscript/array.h"
#include "wuxscript/vm.h"

namespace {

// The items of a map in index order, sub-maps walked in turn.
void flatItems(KivMapI* map, std::vector<KivQelObject>& out) {
  // getSize() is taken per level, and more than one dimension means that the items are sub-maps. A
  // 2 by 3 map thus gives six items: the three of the first row, then the three of the second.
  for (KivInt i = 0; i < map->getSize(); ++i) {
    KivQelObject item = map->getAtAbsoluteIndex(i);
    if (map->getNbDim() > 1) {
      auto* sub = static_cast<KivMapI*>(item.getPointer());
      // A null sub-map ends the walk with an exception, not a status; items gathered before it
      // stay in out.
      if (sub == nullptr) throw KivWrongUsage("Map Item is not a submap.");
      flatItems(sub, out);
    } else {
      out.push_back(item);
    }
  }
}

// The map a script value wraps, or null.
KivMapI* mapOf(const WuxHValuePtr& value) {
  auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val());
  if (proxy == nullptr || proxy->isDeleted()) return nullptr;
  const std::string name = proxy->getHostClass()->getName();
  // The names are compared exactly, so just Map and SubMap wrappers pass. The cast below relies on
  // this test, as the stored pointer does not tell its type.
  if (name != KivQelScriptNames::Map && name != KivQelScriptNames::SubMap) return nullptr;
  return static_cast<KivMapI*>(proxy->getRecord()->object);
}

// A null object gives false too, since dynamic_cast of null yields null.
bool isVariable(KivExtractableI* object) { return dynamic_cast<KivNumVarI*>(object) != nullptr; }

// The items of a model array of integers or floats, flattened; false for any other value.
bool numberItems(const WuxHValuePtr& value, std::vector<KivQelObject>& items) {
  KivMapI* map = mapOf(value);
  // A value that is no map gets tag 0 and is refused together with the other item types; items is
  // left untouched then.
  const std::int32_t tag = map != nullptr ? map->getItemType() : 0;
  if (tag != 4 && tag != 8) return false;
  flatItems(map, items);
  return true;
}

}  // namespace

// The value must already be known to be a script array, which the callers test. Null elements are
// skipped, so [1, null, 3] hands over two elements and positions are not kept. The first failing
// conversion stops the walk, and what was converted before it stays in the caller's output.
template <class Convert>
WuxStatus KivQelScriptSuperClass::eachElement(const WuxHValuePtr& value, Convert convert) {
  auto* array = value.as<WuxHArray>();
  for (unsigned i = 0; i < array->getLength(); ++i) {
    WuxHValuePtr element;
    array->getAt(i, element);
    if (!element || element->getType() == WUX_TYPE_NULL) continue;
    if (convert(element) != WUX_STAT_OK) return WUX_STAT_ERROR;
  }
  return WUX_STAT_OK;
}

WuxStatus KivQelScriptSuperClass::toIntArray(const WuxHValuePtr& value, KivIntArray& out) {
  if (value->getType() == WUX_TYPE_ARRAY) {
    return eachElement(value, [&](const WuxHValuePtr& element) {
      int number = 0;
      if (getIntArg(element, number) != WUX_STAT_OK) return WUX_STAT_ERROR;
      out.add(number);
      return WUX_STAT_OK;
    });
  }
  std::vector<KivQelObject> items;
  if (!numberItems(value, items)) return raiseOther(value, "Array argument expected");
  // The tag of each item decides the conversion. Floats are cut toward zero, not rounded: 2.9
  // becomes 2 and -2.9 becomes -2.
  for (const KivQelObject& item : items)
    out.add(item.getTag() == 8 ? static_cast<KivInt>(item.toNum()) : item.getWord());
  return WUX_STAT_OK;
}

WuxStatus KivQelScriptSuperClass::toNumArray(const WuxHValuePtr& value, KivNumArray& out) {
  if (value->getType() == WUX_TYPE_ARRAY) {
    return eachElement(value, [&](const WuxHValuePtr& element) {
      double number = 0;
      if (getNumArg(element, number) != WUX_STAT_OK) return WUX_STAT_ERROR;
      out.add(number);
      return WUX_STAT_OK;
    });
  }
  std::vector<KivQelObject> items;
  if (!numberItems(value, items)) return raiseOther(value, "Array argument expected");
  for (const KivQelObject& item : items) out.add(item.toNum());
  return WUX_STAT_OK;
}

WuxStatus KivQelScriptSuperClass::toExtractableArray(const WuxHValuePtr& value, KivExtractableArray& out,
                                                     const char* className) {
  if (value->getType() == WUX_TYPE_ARRAY) {
    // Looked up once for the whole array. With a class, its toRecord decides what is accepted;
    // without one, the record of a proxy is taken and other values are refused because r stays
    // null.
    KivQelScriptSuperClass* elements = findClass(className);
    return eachElement(value, [&](const WuxHValuePtr& element) {
      KivQelScriptHostRecord* r = nullptr;
      if (elements != nullptr) {
        if (elements->toRecord(element, r) != WUX_STAT_OK) return WUX_STAT_ERROR;
      } else if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(element.val())) {
        r = proxy->getRecord();
      }
      if (r == nullptr) return raiseOther(element, "Array argument expected");
      out.add(KivExtractable(static_cast<KivExtractableI*>(r->getObject())));
      return WUX_STAT_OK;
    });
  }
  KivMapI* map = mapOf(value);
  if (map == nullptr) return raiseOther(value, "Array argument expected");
  const bool variables = std::string(className) == KivQelScriptNames::NumVar;
  const std::int32_t tag = map->getItemType();
  // The bit test lets 4097 through for variables as well, since 4097 is 4096 + 1, while 4 and 8
  // fail it. That is why the items are tested again one by one below. Constraints need exactly
  // 4097.
  const bool accepted = variables ? (tag & 1) != 0 : tag == 4097;
  if (!accepted) return raiseOther(value, variables ? "Array argument expected" : "Array argument mismatch");
  std::vector<KivQelObject> items;
  flatItems(map, items);
  for (const KivQelObject& item : items) {
    auto* object = static_cast<KivExtractableI*>(item.getPointer());
    if (variables && !isVariable(object)) return raiseOther(value, "Array argument expected");
    out.add(KivExtractable(object));
  }
  return WUX_STAT_OK;
}

WuxStatus KivQelScriptSuperClass::addIntsToSet(const WuxHValuePtr& value, KivIntSetI* set) {
  // Model arrays are refused here, unlike in toIntArray. Elements added before a bad one remain in
  // the set.
  if (value->getType() != WUX_TYPE_ARRAY) return raiseOther(value, "Array argument expected");
  return eachElement(value, [&](const WuxHValuePtr& element) {
    int number = 0;
    if (getIntArg(element, number) != WUX_STAT_OK) return WUX_STAT_ERROR;
    set->add(number);
    return WUX_STAT_OK;
  });
}

WuxStatus KivQelScriptSuperClass::addNumsToSet(const WuxHValuePtr& value, KivNumSetI* set) {
  if (value->getType() != WUX_TYPE_ARRAY) return raiseOther(value, "Array argument expected");
  return eachElement(value, [&](const WuxHValuePtr& element) {
    double number = 0;
    if (getNumArg(element, number) != WUX_STAT_OK) return WUX_STAT_ERROR;
    set->add(number);
    return WUX_STAT_OK;
  });
}

WuxStatus KivQelScriptSuperClass::checkSameArrays(const WuxHValuePtr& first, const WuxHValuePtr& second) {
  const char* context = "SCRIPT_036-SCRIPTING_INVALID_METHOD_OR_PROPERTY_CONTEXT";
  if (first->getType() != second->getType())
    return KivQelScriptRaiseMessage(vm_, nullptr, context, {"cannot mix jscript and QEL arrays"});
  if (first->getType() != WUX_TYPE_HOST) return WUX_STAT_OK;
  KivMapI* a = mapOf(first);
  KivMapI* b = mapOf(second);
  // Both are host values at this point; a deleted wrapper, or one that wraps no map, counts as
  // null too.
  if (a == nullptr || b == nullptr) return KivQelScriptRaiseMessage(vm_, nullptr, context, {"null array"});
  // Compares the number of dimensions and the total count, not each dimension: 2 by 3 against 3 by
  // 2 passes with 2 dimensions and 6 items each, while a flat array of 6 against 2 by 3 does not.
  if (a->getNbDim() != b->getNbDim() || a->getTotalSize() != b->getTotalSize())
    return KivQelScriptRaiseMessage(vm_, nullptr, context, {"array size mismatch"});
  return WUX_STAT_OK;
}

// Null stands for three cases: the variable class is not found, the value does not convert, or the
// object is no KivNumVarI. Callers must test the result.
KivNumVarI* KivQelScriptSuperClass::toNumVar(const WuxHValuePtr& value) {
  KivQelScriptHostRecord* r = nullptr;
  KivQelScriptSuperClass* variables = findClass(KivQelScriptNames::NumVar);
  if (variables == nullptr || variables->toRecord(value, r) != WUX_STAT_OK) return nullptr;
  return dynamic_cast<KivNumVarI*>(static_cast<KivExtractableI*>(r->getObject()));
}

WuxStatus KivQelScriptSuperClass::toRangeConstraint(const char* method, const WuxHValuePtr& value, KivRangeI*& out) {
  // Cleared first, so that out is null after each failure, also when the lookup or the conversion
  // returns early.
  out = nullptr;
  KivQelScriptHostRecord* r = nullptr;
  KivQelScriptSuperClass* constraints = findClass(KivQelScriptNames::Constraint);
  if (constraints == nullptr || constraints->toRecord(value, r) != WUX_STAT_OK) return WUX_STAT_ERROR;
  out = dynamic_cast<KivRangeI*>(static_cast<KivExtractableI*>(r->getObject()));
  if (out != nullptr) return WUX_STAT_OK;
  // Reached by a valid constraint that is no KivRangeI; the message carries the name of the
  // calling method.
  return KivQelScriptRaiseMessage(vm_, nullptr, "SCRIPT_036-SCRIPTING_INVALID_METHOD_OR_PROPERTY_CONTEXT", {method});
}
