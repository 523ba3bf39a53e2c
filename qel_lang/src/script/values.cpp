// Value proxies: the host-proxy base with its name cache and the environment's register of caches,
// the model seen from scripts with element access by name, and the root symbol map of a block's
// global names.
#include "kivqel/script/values.h"

#include <cstring>
#include <unordered_map>

#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/owned.h"
#include "kiv/symbol_table.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/type.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "script_objects.h"
#include "wuxscript/environment.h"
#include "wuxscript/iterators.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

namespace {

// Holds the common behaviour of script values that stand for host objects, and the two scopes
// through which a script reaches names. Values keep a small ring cache of names already read; an
// environment-wide register lets these caches be cleared together, even while clearing ends
// further values. A model value looks a name up among registered members, then in its cache, then
// in the element table, and otherwise leaves it to the next scope or raises an error. Writes
// convert the script value before the table changes. The root map keeps a block's globals and
// consults outer scopes before it creates one.
constexpr const char* CacheListName = "__Property_Cache_List__";
// Slots asked for when a model's cache is made. They are reused in a ring, so an eighth distinct
// name takes the place of the first.
constexpr std::int64_t ModelCacheCapacity = 7;

// The environment's register of map caches. It does not own the caches: each one belongs to its
// script value (or to the script context of a model) and leaves the register when that ends. Each
// entry names the interpreter of the cache's value, so that an interpreter that ends takes out its
// own caches only; the other interpreters of the environment keep theirs.
struct CacheEntry {
  // Serves only as a key to compare with; the interpreter is not called through it.
  WuxVM* vm = nullptr;
  bool marked = false;  // removed while the register is being cleared: deleted by the walk
};

// The register lives in the environment as a property, so its users find it by name and need no
// pointer of their own.
class CacheListI : public KivEnvObjectI {
public:
  explicit CacheListI(KivEnvI* env) : KivEnvObjectI(env) {}
  std::unordered_map<KivQelMapCache*, CacheEntry> entries;
  // While this is true, a cache that ends is marked and kept, since the walk may still hold its
  // pointer.
  bool walking = false;
};

// Gives null when there is no register and none is to be created. Clearing and destroying use that
// form, so they do not bring a register into being.
CacheListI* cacheList(KivEnvI* env, bool create) {
  auto* list = env->hasProperty(CacheListName) ? static_cast<CacheListI*>(env->getAnyProperty(CacheListName)) : nullptr;
  if (list == nullptr && create) {
    list = new (env) CacheListI(env);
    env->setAnyProperty(CacheListName, list);
  }
  return list;
}

// Returns the holding pointer, not the bare symbol, so the symbol stays alive for the whole
// expression in which a caller uses it.
WuxHValuePtr valuesSymbolOf(WuxVM* vm, const char* name) {
  WuxHValuePtr symbol;
  vm->makeSymbol(name, symbol);
  return symbol;
}

}  // namespace

// ---- map caches ---------------------------------------------------------------------------------------

KivQelMapCache::~KivQelMapCache() = default;

WuxStatus KivQelMapCache::lookup(const char* name, WuxHValuePtr& value) {
  // Names are made symbols of the environment, and equal texts give the same symbol, so the search
  // compares pointers instead of characters.
  KivSymbolI* key = env_->makeSymbol(name);
  for (std::int64_t i = 0; i < filled_; ++i) {
    if (keys_[static_cast<std::size_t>(i)] == key) {
      value = values_[static_cast<std::size_t>(i)];
      return WUX_STAT_OK;
    }
  }
  return WUX_STAT_NOT_FOUND;
}

void KivQelMapCache::insert(const char* name, const WuxHValuePtr& value) {
  KivSymbolI* key = env_->makeSymbol(name);
  // A capacity of zero or less turns caching off; this also keeps the ring arithmetic below away
  // from an empty array.
  if (capacity_ <= 0) return;
  // The slots are allocated at the first insertion, so a value whose names are never read costs no
  // arrays.
  if (keys_.empty()) {
    keys_.assign(static_cast<std::size_t>(capacity_), nullptr);
    values_.assign(static_cast<std::size_t>(capacity_), WuxHValuePtr());
  }
  // With capacity 3, a, b and c fill slots 0 to 2 and the cursor returns to 0; d then overwrites
  // a, and filled_ stays at 3.
  keys_[static_cast<std::size_t>(cursor_)] = key;
  values_[static_cast<std::size_t>(cursor_)] = value;
  ++cursor_;
  // Must come before the cursor wraps. With capacity 3, the third insertion moves the cursor to 3
  // and filled_ follows; wrapping first would leave filled_ at 2 and the last slot would never be
  // searched.
  if (filled_ < cursor_) filled_ = cursor_;
  if (cursor_ == capacity_) cursor_ = 0;
}

void KivQelMapCache::replace(const char* name, const WuxHValuePtr& value) {
  KivSymbolI* key = env_->makeSymbol(name);
  // A name that is not cached is left out, not inserted: writes refresh what was read before but
  // do not push other names out.
  for (std::int64_t i = 0; i < filled_; ++i) {
    if (keys_[static_cast<std::size_t>(i)] == key) {
      values_[static_cast<std::size_t>(i)] = value;
      return;
    }
  }
}

void KivQelMapCache::clear() {
  // Releasing a value may end proxies whose caches are in the register: take the values out first.
  std::vector<WuxHValuePtr> released;
  for (std::int64_t i = 0; i < filled_; ++i) released.push_back(std::move(values_[static_cast<std::size_t>(i)]));
  // The moved values end when the function returns, after both counters are zero. Code that runs
  // while they end and comes back to this cache finds it empty. The old keys may stay, as nothing
  // beyond filled_ is read.
  filled_ = 0;
  cursor_ = 0;
}

// The cache is registered here, so it has to be ended with KivQelDestroyMapCache; deleting it
// directly would leave its address in the register. Until release() the owner pointer frees it,
// should registration throw.
KivQelMapCache* KivQelMakeMapCache(KivEnvI* env, WuxVM* vm, std::int64_t capacity) {
  KivOwned<KivQelMapCache> cache(new (env) KivQelMapCache(env, capacity));
  cacheList(env, true)->entries.emplace(cache.get(), CacheEntry{vm, false});
  return cache.release();
}

void KivQelDestroyMapCache(KivQelMapCache* cache) {
  if (cache == nullptr) return;
  KivEnvI* env = cache->getEnv();
  // Cleared before the register is searched: releasing the values can end other proxies and change
  // the register, which could invalidate an iterator taken earlier.
  cache->clear();
  if (CacheListI* list = cacheList(env, false); list != nullptr) {
    const auto found = list->entries.find(cache);
    // A walk may have this pointer in its list still to visit, so the entry is marked and the walk
    // deletes the cache at its end.
    if (found != list->entries.end() && list->walking) {
      found->second.marked = true;
      return;
    }
    if (found != list->entries.end()) list->entries.erase(found);
  }
  // Also reached when the register or the entry is already gone, because the interpreter's entries
  // were removed first.
  delete cache;
}

void KivQelClearAllMapCaches(KivEnvI* env) {
  CacheListI* list = cacheList(env, false);
  if (list == nullptr) return;
  list->walking = true;
  // The pointers are copied before anything is cleared, because clearing can run code that adds
  // caches, and that may rehash the map under an iteration.
  std::vector<KivQelMapCache*> caches;
  for (auto& [cache, entry] : list->entries)
    if (!entry.marked) caches.push_back(cache);
  for (KivQelMapCache* cache : caches) {
    // Each cache is looked up again, as clearing an earlier one may have ended it. If cache A
    // holds the last reference to the value that owns cache B, clearing A marks B, and B is then
    // skipped here.
    auto found = list->entries.find(cache);
    if (found != list->entries.end() && !found->second.marked) cache->clear();
  }
  // Only now are the marked caches deleted, when no copied pointer will be used again; unmarked
  // ones stay registered, empty and ready for use.
  for (auto it = list->entries.begin(); it != list->entries.end();) {
    if (it->second.marked) {
      delete it->first;
      it = list->entries.erase(it);
    } else {
      ++it;
    }
  }
  list->walking = false;
}

void KivQelRemovePropertyCacheList(KivEnvI* env, WuxVM* vm) {
  CacheListI* list = cacheList(env, false);
  if (list == nullptr) return;
  // The caches stay with their values, which delete them when they end; a cache marked by a walk
  // under way is left to that walk.
  std::erase_if(list->entries, [vm](const auto& item) { return item.second.vm == vm && !item.second.marked; });
  // The register goes only when no interpreter has entries left and no walk is using it. A cache
  // made later creates a new one.
  if (!list->entries.empty() || list->walking) return;
  delete list;
  env->removeProperty(CacheListName);
}

// ---- the proxy base ----------------------------------------------------------------------------------

KivQelScriptHProxy::KivQelScriptHProxy(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass)
    : WuxHHostProxy(vm, record, hostClass) {}

KivQelScriptHProxy::~KivQelScriptHProxy() {
  // A shared cache is left alone: for a model value it belongs to the script context, and other
  // values may still use it.
  if (ownsCache_) KivQelDestroyMapCache(cache_);
}

KivQelElementI* KivQelScriptHProxy::getElement() const {
  // A deleted value may have outlived the model it was read from.
  return elementModel_ != nullptr && !isDeleted() ? elementModel_->getElement(elementName_) : nullptr;
}

void KivQelScriptHProxy::setElement(KivQelModelI* model, const char* name) {
  elementModel_ = model;
  elementName_ = name;
}

WuxStatus KivQelScriptHProxy::equals(WuxHValue* other, bool reversed, WuxHValuePtr& result) {
  if (isSame(other)) {
    result = getVM()->trueValue();
    return WUX_STAT_OK;
  }
  auto* proxy = dynamic_cast<KivQelScriptHProxy*>(other);
  // Equality here is identity of the host object, not of its contents, and the other value's class
  // must be this one's or derived from it. What does not match is left to the base comparison.
  if (proxy != nullptr && !isDeleted() && !proxy->isDeleted() &&
      WuxHostProxyDesc::isSubclassOf(proxy->getHostClass(), getHostClass()) &&
      proxy->getRecord()->object == getRecord()->object) {
    result = getVM()->trueValue();
    return WUX_STAT_OK;
  }
  return WuxHHostProxy::equals(other, reversed, result);
}

WuxStatus KivQelScriptHProxy::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  const WuxStatus status = WuxHHostProxy::getNamedProperty(name, result);
  // The base access can find the value deleted. Its cached values are then let go, so a dead proxy
  // does not keep others alive; the status is returned as it was.
  if (isDeleted()) cacheClear();
  return status;
}

KivQelMapCache* KivQelScriptHProxy::liveCache() {
  // A shared cache is the context's: once the value is deleted the context may have ended.
  if (!ownsCache_ && cache_ != nullptr && isDeleted()) cache_ = nullptr;
  return cache_;
}

// The point where a derived value chooses its cache: here a private one, while the model value
// overrides this to share the context's.
KivQelMapCache* KivQelScriptHProxy::makeMapCache(KivEnvI* env, std::int64_t capacity) {
  return KivQelMakeMapCache(env, getVM(), capacity);
}

// Not found is a plain answer, with no error raised: unless a derived value overrides this, it
// describes no element.
WuxStatus KivQelScriptHProxy::describeAsElement(KivQelValue&, const KivQelType*) { return WUX_STAT_NOT_FOUND; }

WuxStatus KivQelScriptHProxy::toQelObject(KivQelObject&) { return WUX_STAT_NOT_FOUND; }

WuxStatus KivQelScriptHProxy::checkAssignTo(const KivQelValue&, const char*) { return WUX_STAT_OK; }

KivQelMapCache* KivQelScriptHProxy::attachMapCache(KivEnvI* env, std::int64_t capacity) {
  // The previous pointer is overwritten, not destroyed, so a value that owns its cache should have
  // one attached only once.
  cache_ = makeMapCache(env, capacity);
  return cache_;
}

WuxStatus KivQelScriptHProxy::cacheLookup(const char* name, WuxHValuePtr& value) {
  KivQelMapCache* cache = liveCache();
  // A value without a cache behaves like one with an empty cache, so callers need no test of their
  // own.
  return cache != nullptr ? cache->lookup(name, value) : WUX_STAT_NOT_FOUND;
}

void KivQelScriptHProxy::cacheInsert(const char* name, const WuxHValuePtr& value) {
  if (KivQelMapCache* cache = liveCache()) cache->insert(name, value);
}

void KivQelScriptHProxy::cacheReplace(const char* name, const WuxHValuePtr& value) {
  if (KivQelMapCache* cache = liveCache()) cache->replace(name, value);
}

void KivQelScriptHProxy::cacheClear() {
  if (KivQelMapCache* cache = liveCache()) cache->clear();
}

WuxStatus KivQelScriptHProxy::reportUnknownName(const char* key, const char* name) {
  return KivQelScriptRaiseMessage(getVM(), nullptr, key, {name != nullptr ? name : ""});
}

// ---- the model proxy --------------------------------------------------------------------------------

KivQelScriptHModel::KivQelScriptHModel(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass,
                                       bool flow)
    : KivQelScriptHProxy(vm, record, hostClass), flow_(flow) {
  // Tells the base destructor to leave the cache attached below to the script context.
  ownsCache_ = false;
  KivQelScriptContext* context = record->getContext();
  auto* model = static_cast<KivQelModelI*>(record->object);
  // Outside flow control the visible names are fixed when the value is made, so an element
  // declared later is not seen through it. A flow value skips this and asks the table at each
  // access.
  if (!flow_) {
    // The names of the model's table and of its parents, defined and pending.
    for (const KivQelElementTable* table = model->getElementTable(); table != nullptr; table = table->getParent()) {
      for (const char* name : table->getDeclaredNames()) {
        // Names that begin with a dot are kept from scripts, here and when the names are
        // enumerated.
        if (name == nullptr || name[0] == '.') continue;
        WuxHValuePtr symbol = valuesSymbolOf(vm, name);
        // The text stored is that of the interpreter's symbol, and symbols_ holds on to the symbol
        // itself for as long as this value lives.
        names_.insert(symbol.as<WuxHSymbol>()->getName());
        symbols_.push_back(symbol);
      }
    }
  }
  // Called in this constructor, not the base's, so that the virtual makeMapCache resolves to the
  // override below; during the base constructor the base version would run and make a private
  // cache.
  attachMapCache(context->getEnv(), ModelCacheCapacity);
}

KivQelScriptHModel::~KivQelScriptHModel() = default;

KivQelMapCache* KivQelScriptHModel::makeMapCache(KivEnvI*, std::int64_t capacity) {
  KivQelScriptHostRecord* record = getRecord();
  return record->getContext()->getModelCache(static_cast<KivQelModelI*>(record->object), capacity);
}

WuxStatus KivQelScriptHModel::notAnElement(WuxHSymbol* name, bool write) {
  // The interpreter goes on with the next scope when this value is one of the running scopes and
  // a scope after it defines the name, or when there is a single scope.
  WuxVM* vm = getVM();
  auto* env = vm->currentEnvironment().as<WuxHEnvironment>();
  if (env == nullptr || !env->getParent()) return WUX_STAT_NOT_FOUND;
  bool inChain = false;
  // Walks from the innermost scope outwards. Scopes met before this value have already been asked,
  // so they are passed over until the value finds itself.
  for (; env != nullptr; env = env->getParent().as<WuxHEnvironment>()) {
    if (!inChain) {
      inChain = env->getScope().get() == this;
      continue;
    }
    // A write is left to any scope that follows this one, without asking whether it knows the
    // name.
    if (write) return WUX_STAT_NOT_FOUND;
    WuxHValuePtr found;
    // The value found is dropped, since only its existence counts: the interpreter repeats the
    // lookup in that scope. An error raised by the lookup is passed on.
    const WuxStatus s = env->getScope()->getNamedProperty(name, found);
    if (s == WUX_STAT_OK) return WUX_STAT_NOT_FOUND;
    if (s != WUX_STAT_NOT_FOUND) return s;
  }
  // Reached when no later scope knows the name, and also when this value is not in the chain at
  // all, as when a script reads a member of a model held in a variable.
  return reportUnknownName("SCRIPT_013-SCRIPTING_NO_ELEMENT", name->getName());
}

WuxStatus KivQelScriptHModel::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  const WuxStatus registered = KivQelScriptHProxy::getNamedProperty(name, result);
  const char* text = name->getName();
  // Post-processing again recomputes post-processed elements: cached values are read afresh.
  if (registered == WUX_STAT_OK && std::strcmp(text, "postProcess") == 0) cacheClear();
  if (registered != WUX_STAT_NOT_FOUND) return registered;
  if (!flow_ && !knowsName(text)) return notAnElement(name, false);
  KivQelScriptHostRecord* record = getRecord();
  auto* model = static_cast<KivQelModelI*>(record->object);
  KivQelElementTable* table = model->getElementTable();
  WuxHValuePtr cached;
  if (cacheLookup(text, cached) == WUX_STAT_OK) {
    auto* proxy = dynamic_cast<KivQelScriptHProxy*>(cached.val());
    // Plain values such as numbers are returned without comparing them with the table, so they
    // rely on replacement by the setter or on the cache being cleared.
    if (proxy == nullptr) {
      result = cached;
      return WUX_STAT_OK;
    }
    // A cached proxy is used only while the table still holds the same object under the name. If
    // the element has been redefined or has lost its object, the value is converted afresh below.
    const KivQelValue* current = table != nullptr ? table->find(text) : nullptr;
    if (!proxy->isDeleted() && current != nullptr && current->getKind() == KivQelValue::Object &&
        current->getObject() == proxy->getRecord()->object) {
      result = cached;
      return WUX_STAT_OK;
    }
  }
  if (table == nullptr) return notAnElement(name, false);
  const KivQelValue* value = table->find(text);
  if (value == nullptr) return notAnElement(name, false);
  // A set without a name of its own is named after its element, as element handles do.
  if (value->getKind() == KivQelValue::Object && value->getType() != nullptr && value->getType()->isSet()) {
    auto* collection = static_cast<KivDiscreteDataCollectionI*>(value->getObject());
    // Names the collection itself, not just the script value, so the name remains after the value
    // ends. An existing name is not changed.
    if (collection != nullptr && collection->getName() == nullptr) collection->setName(text);
  }
  KivQelScriptContext* context = record->getContext();
  if (KivQelScriptConvertDecisionValue(context, model, *value, result) != WUX_STAT_OK) return WUX_STAT_ERROR;
  // The value records the element it was read from.
  auto* proxy = dynamic_cast<KivQelScriptHProxy*>(result.val());
  if (proxy != nullptr && !proxy->isDeleted() &&
      WuxHostProxyDesc::isSubclassOf(proxy->getHostClass(), context->getSuperClass())) {
    proxy->setElement(model, model->getElement(text)->getName());
    // A value of another model's element ends with that model.
    KivQelScriptHostRecord* made = proxy->getRecord();
    // An owner set during conversion is kept. Elements of the context's own model get none here,
    // since only another model can end before the context does its work with the value.
    if (made->owner == nullptr && model != context->getModel()) made->owner = model;
  }
  cacheInsert(text, result);
  return WUX_STAT_OK;
}

namespace {

// Whether a flow-control script may assign a defined element of the type: a scalar data element.
bool valuesIsScalarData(const KivQelType* type) {
  return type != nullptr && !type->isDecisionVariable() && !type->isDecisionExpression() &&
         (type->isInt() || type->isFloat() || type->isString());
}

}  // namespace

WuxStatus KivQelScriptHModel::checkAssignable(const WuxHValuePtr& value, const KivQelValue& element, const char* name) {
  // A host value judges the assignment itself; the number checks below are for plain script
  // values.
  if (auto* proxy = dynamic_cast<KivQelScriptHProxy*>(value.val())) return proxy->checkAssignTo(element, name);
  const KivQelType* type = element.getType();
  // An element without a type sets no condition. For a typed one only int and float are tested
  // here, and other types are left to the conversion.
  if (type == nullptr) return WUX_STAT_OK;
  int asInt = 0;
  double asNum = 0;
  if (type->isInt() && value->toIntChecked(asInt) != WUX_STAT_OK) return WUX_STAT_ERROR;
  if (type->isFloat() && value->toNum(asNum) != WUX_STAT_OK) return WUX_STAT_ERROR;
  return WUX_STAT_OK;
}

WuxStatus KivQelScriptHModel::convertInto(const WuxHValuePtr& value, const char* name, KivQelValue& target) {
  // The target works both ways: it brings in the type to convert to and takes the result. On
  // failure the caller must not store it.
  if (checkAssignable(value, target, name) != WUX_STAT_OK) return WUX_STAT_ERROR;
  const KivQelType* type = target.getType();
  const WuxStatus converted = KivQelScriptToQelValue(getRecord()->getContext(), value, type, target);
  // A success or an error already raised goes back as it is. The remaining status means that the
  // types do not fit, and the message below names both types and the element.
  if (converted == WUX_STAT_ERROR || converted == WUX_STAT_OK) return converted;
  WuxHValuePtr valueType;
  value->typeOf(valueType);
  auto* typeText = valueType.as<WuxHString>();
  return KivQelScriptRaiseMessage(
      getVM(), nullptr, "-SCRIPTING_ASSIGN_TYPE",
      {type != nullptr ? type->getName() : "", typeText != nullptr ? typeText->getRep()->chars() : "", name});
}

WuxStatus KivQelScriptHModel::setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  const WuxStatus registered = KivQelScriptHProxy::setNamedProperty(name, value);
  if (registered != WUX_STAT_NOT_FOUND) return registered;
  const char* text = name->getName();
  auto* model = static_cast<KivQelModelI*>(getRecord()->object);
  KivQelElementTable* table = model->getElementTable();
  // The element's current value, copied, takes the script value; the model hears of the change.
  auto assignCopy = [&](const KivQelValue& current) {
    // Conversion works on a copy, so a value that cannot be converted leaves the table as it was.
    // After success the table is changed before the model is told, so the model finds the new
    // value.
    KivQelValue copy = current;
    if (convertInto(value, text, copy) != WUX_STAT_OK) return WUX_STAT_ERROR;
    table->setValue(text, copy);
    model->elementChanged(text);
    cacheReplace(text, value);
    return WUX_STAT_OK;
  };
  if (table != nullptr && flow_ && table->hasName(text)) {
    // A main block assigns the data of the model, and only scalar values once they are defined.
    if (!table->isMainAssignable(text)) return reportUnknownName("SCRIPT_014-SCRIPTING_MAIN_ASSIGN_ELEMENT", text);
    // Covers an element that has no data yet, either marked as unsupplied or declared but not
    // resolved. It may take a value of its declared type, not only a scalar.
    if (table->isUnsupplied(text) || (table->isPending(text) && !table->isResolved(text))) {
      // Initialised with a value of the declared type; the element keeps its declaration.
      KivQelValue initial;
      initial.setObject(nullptr);
      const KivQelType* declared = table->getPendingType(text);
      // An element that is no longer pending has no pending type, so the type it was resolved with
      // is used.
      initial.setType(declared != nullptr ? declared : table->getResolvedType(text));
      if (convertInto(value, text, initial) != WUX_STAT_OK) return WUX_STAT_ERROR;
      table->redefineElement(text, initial);
      model->elementChanged(text);
    } else {
      const KivQelValue* current = table->find(text);
      // A defined element is overwritten only when it is scalar data; sets, tuples and decision
      // elements get the same refusal as names that may not be assigned.
      if (current == nullptr || !valuesIsScalarData(current->getType()))
        return reportUnknownName("SCRIPT_014-SCRIPTING_MAIN_ASSIGN_ELEMENT", text);
      return assignCopy(*current);
    }
    cacheReplace(text, value);
    return WUX_STAT_OK;
  }
  if (table != nullptr && !flow_ && knowsName(text)) {
    // A known name without a value in the table is not assigned; it goes on to the scope rules
    // below.
    if (const KivQelValue* current = table->find(text)) return assignCopy(*current);
  }
  return notAnElement(name, true);
}

WuxStatus KivQelScriptHModel::putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  const WuxStatus status = setNamedProperty(name, value);
  // A model takes no new properties, so a name that setting leaves to other scopes becomes an
  // error when it is put on the model directly.
  if (status == WUX_STAT_NOT_FOUND) return getVM()->raise(RT_CANNOT_ADD_PROPERTIES, WuxHValuePtr(this));
  return status;
}

// The names of a model's elements, in declaration order; decision elements only with a solution.
class KivQelScriptHElementPropIterator : public WuxHPropIterator {
public:
  // The names are borrowed pointers, so their text must outlive the iterator; the vector itself is
  // moved in and belongs to it.
  KivQelScriptHElementPropIterator(WuxVM* vm, std::vector<const char*> names)
      : WuxHPropIterator(vm), names_(std::move(names)) {}
  const char* getClassName() const override { return "KivQelScriptHElementPropIterator"; }
  WuxStatus next(WuxHValuePtr& result) override {
    if (position_ >= names_.size()) return WUX_STAT_NOT_FOUND;
    getVM()->makeString(names_[position_++], result);
    return WUX_STAT_OK;
  }

private:
  std::vector<const char*> names_;
  std::size_t position_ = 0;
};

WuxHPropIterator* KivQelMakeElementNameIterator(WuxVM* vm, std::vector<const char*> names) {
  return new KivQelScriptHElementPropIterator(vm, std::move(names));
}

WuxStatus KivQelScriptHModel::getPropertyIterator(WuxHValuePtr& result) {
  WuxVM* vm = getVM();
  std::vector<const char*> names;
  // A deleted model gives an iterator without names, and its record is not touched.
  if (!isDeleted()) {
    auto* model = static_cast<KivQelModelI*>(getRecord()->object);
    KivQelElementTable* table = model->getElementTable();
    KivQelSolutionGetterI* getter = table != nullptr ? model->getSolutionGetter() : nullptr;
    const bool withSolution = getter != nullptr && getter->hasSolution();
    if (table != nullptr) {
      for (const char* name : table->getDeclaredNames()) {
        if (name == nullptr || name[0] == '.') continue;
        // The declared type is used while the element is pending, otherwise the type of its
        // resolved value. Asking isResolved first means that listing names calls find only for
        // resolved elements. An element without a known type is listed.
        const KivQelType* type = table->isPending(name) ? table->getPendingType(name) : nullptr;
        if (type == nullptr) {
          const KivQelValue* value = table->isResolved(name) ? table->find(name) : nullptr;
          type = value != nullptr ? value->getType() : nullptr;
        }
        const bool needsSolution = type != nullptr && (type->isDecisionVariable() || type->isDecisionExpression());
        if (!withSolution && needsSolution) continue;
        // The name goes through a symbol because the known names were collected as symbol texts in
        // the constructor.
        if (!flow_ && !knowsName(valuesSymbolOf(vm, name).as<WuxHSymbol>()->getName())) continue;
        names.push_back(name);
      }
    }
  }
  result = KivQelMakeElementNameIterator(vm, std::move(names));
  return WUX_STAT_OK;
}

// ---- the root symbol map --------------------------------------------------------------------------------

void KivQelScriptHRootSymbolMap::bind(const char* name, const WuxHValuePtr& value) {
  // Calls the base version on purpose: this class's own putNamedProperty refuses when the map is
  // not plain.
  WuxHSymbolMap::putNamedProperty(valuesSymbolOf(getVM(), name).as<WuxHSymbol>(), value);
}

WuxStatus KivQelScriptHRootSymbolMap::findOutside(WuxHSymbol* name) {
  auto* env = static_cast<WuxHEnvironment*>(environment_);
  if (env == nullptr) return WUX_STAT_NOT_FOUND;
  WuxHValuePtr found;
  // The search starts at the parent of the block's environment, so it does not come back to this
  // map and recurse.
  return WuxHEnvironment::lookupChain(env->getParent().as<WuxHEnvironment>(), name, found);
}

WuxStatus KivQelScriptHRootSymbolMap::getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) {
  const WuxStatus status = WuxHSymbolMap::getNamedProperty(name, result);
  if (status != WUX_STAT_NOT_FOUND || plain()) return status;
  const WuxStatus outside = findOutside(name);
  // Even a name found outside is reported as not found, so that the interpreter continues to the
  // scope that holds it. The lookup here serves to bring out an error.
  return outside == WUX_STAT_ERROR ? outside : WUX_STAT_NOT_FOUND;
}

WuxStatus KivQelScriptHRootSymbolMap::setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  if (plain()) return WuxHSymbolMap::setNamedProperty(name, value);
  WuxHValuePtr type;
  value->typeOf(type);
  // Changes a global that already exists. Only a name new to this map goes on to the steps below.
  const WuxStatus status = WuxHSymbolMap::setNamedProperty(name, value);
  if (status != WUX_STAT_NOT_FOUND) return status;
  // A top-level function goes to the interpreter's global object.
  if (type.get() == getVM()->typeName(WuxVM::TN_FUNCTION).get()) return status;
  // A name defined by an outer scope is left to that scope, so assigning it does not create a
  // global that hides it.
  if (findOutside(name) == WUX_STAT_OK) return WUX_STAT_NOT_FOUND;
  // Without a handler an undeclared name is an error. With one it is only a warning, and the
  // global is then created, so a second assignment finds it above and does not warn again.
  if (handler_ == nullptr)
    return KivQelScriptRaiseMessage(getVM(), nullptr, "SCRIPT_026-SCRIPTING_NO_PROPERTY", {name->getName()});
  KivQelMessageImpl message(KivQelKeyId::SCRIPT_026_SCRIPTING_NO_PROPERTY);
  message.addStringArgument(name->getName());
  handler_->reportWarning(message, KivQelScriptCurrentLocation(getVM(), handler_->getEnv()));
  return WuxHSymbolMap::putNamedProperty(name, value);
}

WuxStatus KivQelScriptHRootSymbolMap::putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  if (plain()) return WuxHSymbolMap::putNamedProperty(name, value);
  // Outside plain mode globals come from bind or from the warned assignment above, so putting a
  // property directly is refused.
  return getVM()->raiseCannotSetProperty(name, value);
}

WuxStatus KivQelScriptHRootSymbolMap::deleteNamedProperty(WuxHSymbol* name) {
  const WuxStatus status = WuxHSymbolMap::deleteNamedProperty(name);
  if (status != WUX_STAT_NOT_FOUND || plain()) return status;
  // A name that belongs to an outer scope is not deleted from here; the status lets the
  // interpreter go on. A name found nowhere raises an error.
  if (findOutside(name) == WUX_STAT_OK) return WUX_STAT_NOT_FOUND;
  return KivQelScriptRaiseMessage(getVM(), nullptr, "SCRIPT_026-SCRIPTING_NO_PROPERTY", {name->getName()});
}
