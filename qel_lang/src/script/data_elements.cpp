// The data elements of a model seen from scripts: elements read, written and listed by name.
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kivqel/data_source.h"
#include "kivqel/exception.h"
#include "kivqel/script/values.h"
#include "script_objects.h"
#include "wuxscript/iterators.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

namespace {

// Presents a model's data elements to scripts as one object whose property names are the element
// names. A read asks the base proxy first, then the cache, then the element collection, and caches
// what it converted. A write also asks the base proxy first, then converts the script value and
// adds a newly made element under that name. Both refuse a deleted proxy before touching the
// record, since elements() reads the collection out of that record. The two functions at the end
// create this proxy and the model proxy.
constexpr const char* dataElementsUnit = "src/script/data_elements";
constexpr std::int64_t DataElementsCacheCapacity = 5;

}  // namespace

class KivQelScriptHDataElements : public KivQelScriptHProxy {
public:
  KivQelScriptHDataElements(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass)
      : KivQelScriptHProxy(vm, record, hostClass) {
    attachMapCache(record->getEnv(), DataElementsCacheCapacity);
  }
  // The data elements were made for this value alone: they go with it.
  ~KivQelScriptHDataElements() override {
    // A deleted proxy is not asked for its record; the null pointer sends it to the early return
    // below.
    KivQelScriptHostRecord* r = isDeleted() ? nullptr : getRecord();
    // The collection is left alone when the record has a keeper or no context, or when the
    // environment is already ending.
    if (r == nullptr || r->keeper != nullptr || r->context == nullptr || r->context->getEnv()->isEnding()) return;
    delete static_cast<KivQelDataElementsI*>(r->object);
    // Cleared so that the record does not go on pointing at freed memory.
    r->object = nullptr;
  }
  const char* getClassName() const override { return "KivQelScriptHDataElements"; }

  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override {
    if (isDeleted()) return raiseDeletedProxy();
    // Properties known to the base proxy win over a data element of the same name. Only
    // WUX_STAT_NOT_FOUND moves on to the elements; success and error are both final.
    const WuxStatus registered = KivQelScriptHProxy::getNamedProperty(name, result);
    if (registered != WUX_STAT_NOT_FOUND) return registered;
    if (cacheLookup(name->getName(), result) == WUX_STAT_OK) return WUX_STAT_OK;
    KivQelDataElementI* element = elements()->findElement(name->getName());
    if (element == nullptr) return unknown(name);
    // A failed conversion returns before cacheInsert, so the cache receives converted values only.
    if (KivQelScriptConvertValue(getRecord()->getContext(), element->getValue(), result) != WUX_STAT_OK)
      return WUX_STAT_ERROR;
    cacheInsert(name->getName(), result);
    return WUX_STAT_OK;
  }

  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    if (isDeleted()) return raiseDeletedProxy();
    const WuxStatus registered = KivQelScriptHProxy::setNamedProperty(name, value);
    if (registered != WUX_STAT_NOT_FOUND) return registered;
    KivQelDataElementsI* data = elements();
    KivQelDataElementI* element = data->findElement(name->getName());
    KivQelValue converted;
    // An existing element lends its type, so the script value is converted to what the element
    // already holds. A new name has no such type, and the conversion picks one from the value: 3
    // becomes an integer, 2.5 a float.
    if (element != nullptr) converted.setType(element->getValue().getType());
    const WuxStatus status = KivQelScriptToQelValue(getRecord()->getContext(), value, converted.getType(), converted);
    // An error is passed on unchanged. Any other failure means that the value has no data form,
    // and is reported as a property that cannot be set for an existing element, or as an unknown
    // name for a new one.
    if (status == WUX_STAT_ERROR) return status;
    if (status != WUX_STAT_OK) return element != nullptr ? cannotSet(name) : unknown(name);
    // The new element takes the old one's place (and its reference on a counted value).
    data->addDataElement(data->makeElement(name->getName(), converted));
    // A name that had no element has no cached value to replace; its first read fills the cache.
    if (element != nullptr) {
      cacheReplace(name->getName(), value);
    }
    return WUX_STAT_OK;
  }

  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    return setNamedProperty(name, value);
  }

  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    std::vector<const char*> names;
    // Listing a deleted proxy gives an empty iteration, where reading or writing a property raises
    // an error.
    if (!isDeleted()) names = elements()->getNames();
    result = KivQelMakeElementNameIterator(getVM(), std::move(names));
    return WUX_STAT_OK;
  }

private:
  // Callers check isDeleted() first. A live record without a collection is an internal error and
  // throws, so the returned pointer is not null.
  KivQelDataElementsI* elements() {
    auto* data = static_cast<KivQelDataElementsI*>(getRecord()->getObject());
    if (data == nullptr) throw KivQelAssertFailed(dataElementsUnit, __LINE__);
    return data;
  }
  WuxStatus unknown(WuxHSymbol* name) {
    return reportUnknownName("SCRIPT_015-SCRIPTING_NO_DATA_ELEMENT", name->getName());
  }
  WuxStatus cannotSet(WuxHSymbol* name) { return getVM()->raiseCannotSetProperty(name, WuxHValuePtr(this)); }
};

void KivQelScriptMakeDataElementsProxy(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass,
                                       WuxHValuePtr& result) {
  result = new KivQelScriptHDataElements(vm, record, hostClass);
}

void KivQelScriptMakeFlowModelProxy(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass,
                                    WuxHValuePtr& result) {
  result = new KivQelScriptHModel(vm, record, hostClass, true);
}
