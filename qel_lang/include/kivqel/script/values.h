// Script values of the language: the host-proxy base with its name cache, the model seen from
// scripts, and the conversions of language values into script values and back.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "kiv/memory.h"
#include "kivqel/script/context.h"
#include "kivqel/value.h"
#include "wuxscript/hostproxy.h"
#include "wuxscript/objects.h"

class KivEnvI;
class KivTupleI;
class WuxHPropIterator;
class KivQelElementI;
class KivQelObject;
class KivQelModelI;
class KivQelType;
class KivSymbolI;

// An iterator over the given element names (a script's for-in over a model or its data elements).
WuxHPropIterator* KivQelMakeElementNameIterator(WuxVM* vm, std::vector<const char*> names);

// Recently read property values of a script value, keyed by name: a ring of fixed capacity.
class KivQelMapCache : public KivEnvObjectI {
public:
  KivQelMapCache(KivEnvI* env, std::int64_t capacity) : KivEnvObjectI(env), capacity_(capacity) {}
  ~KivQelMapCache() override;
  KivQelMapCache(const KivQelMapCache&) = delete;
  KivQelMapCache& operator=(const KivQelMapCache&) = delete;

  // 0 found (value stored), 2 absent.
  WuxStatus lookup(const char* name, WuxHValuePtr& value);
  void insert(const char* name, const WuxHValuePtr& value);
  void replace(const char* name, const WuxHValuePtr& value);
  void clear();
  std::int64_t getFilled() const { return filled_; }

private:
  std::int64_t capacity_;
  std::vector<KivSymbolI*> keys_;
  std::vector<WuxHValuePtr> values_;
  std::int64_t filled_ = 0;
  std::int64_t cursor_ = 0;
};

// Makes a cache entered in the environment's register of caches, for a value of the interpreter.
KivQelMapCache* KivQelMakeMapCache(KivEnvI* env, WuxVM* vm, std::int64_t capacity);
// Releases the cache's values and takes it out of the register (deleted now, or by the walk that
// clears the register).
void KivQelDestroyMapCache(KivQelMapCache* cache);
// Clears every cache of the environment.
void KivQelClearAllMapCaches(KivEnvI* env);
// Takes the caches of the interpreter out of the environment's register (they stay with their
// values); deletes the register when no interpreter has caches left in it.
void KivQelRemovePropertyCacheList(KivEnvI* env, WuxVM* vm);

// Base of every script value that wraps a host record of the language.
class KivQelScriptHProxy : public WuxHHostProxy {
public:
  KivQelScriptHProxy(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass);
  ~KivQelScriptHProxy() override;
  const char* getClassName() const override { return "KivQelScriptHProxy"; }

  WuxStatus equals(WuxHValue* other, bool reversed, WuxHValuePtr& result) override;
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  // The cache this proxy uses; the model proxy shares its model's.
  virtual KivQelMapCache* makeMapCache(KivEnvI* env, std::int64_t capacity);
  // Describes the proxy as the value of an element of the target type (null: any); 2 when it is
  // not convertible.
  virtual WuxStatus describeAsElement(KivQelValue& value, const KivQelType* target);
  // Copies the wrapped object into a tagged value; 2 when it is not convertible.
  virtual WuxStatus toQelObject(KivQelObject& value);
  // Whether this value may be assigned to the element (RT_CANNOT_SET_PROPERTY otherwise).
  virtual WuxStatus checkAssignTo(const KivQelValue& element, const char* name);

  KivQelScriptHostRecord* getRecord() const { return static_cast<KivQelScriptHostRecord*>(getPointer()); }
  bool isDeleted() const { return getPointer() == nullptr; }
  KivQelMapCache* attachMapCache(KivEnvI* env, std::int64_t capacity);
  WuxStatus cacheLookup(const char* name, WuxHValuePtr& value);
  void cacheInsert(const char* name, const WuxHValuePtr& value);
  void cacheReplace(const char* name, const WuxHValuePtr& value);
  void cacheClear();
  // Raises the language message with the name; answers 1.
  WuxStatus reportUnknownName(const char* key, const char* name);
  // The model element this value was read from by name: the model's kept handle of that name
  // (null when the value was not read by name). The model owns the handle; the proxy remembers the
  // model and the name only, so a handle the model dropped since is made again.
  KivQelElementI* getElement() const;
  void setElement(KivQelModelI* model, const char* name);
  const KivQelType* getDeclaredType() const { return declaredType_; }
  void setDeclaredType(const KivQelType* type) { declaredType_ = type; }

protected:
  // The cache when it may be used (null otherwise).
  KivQelMapCache* liveCache();
  KivQelMapCache* cache_ = nullptr;
  bool ownsCache_ = true;

private:
  KivQelModelI* elementModel_ = nullptr;
  const char* elementName_ = nullptr;
  const KivQelType* declaredType_ = nullptr;
};

// The model seen from scripts: its registered properties, then its elements by name.
class KivQelScriptHModel : public KivQelScriptHProxy {
public:
  KivQelScriptHModel(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass, bool flow);
  ~KivQelScriptHModel() override;
  const char* getClassName() const override { return "KivQelScriptHModel"; }
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus getPropertyIterator(WuxHValuePtr& result) override;
  KivQelMapCache* makeMapCache(KivEnvI* env, std::int64_t capacity) override;
  bool isFlow() const { return flow_; }
  bool knowsName(const char* symbolText) const { return names_.count(symbolText) != 0; }

private:
  // 2 when the interpreter goes on with the next scope, else SCRIPT_013 is raised.
  WuxStatus notAnElement(WuxHSymbol* name, bool write);
  // Whether the value may be assigned to the element (an interpreter error raised when not).
  static WuxStatus checkAssignable(const WuxHValuePtr& value, const KivQelValue& element, const char* name);
  // Checks the value and converts it into the target record of the element's type; 0 done, 1 an
  // error was raised.
  WuxStatus convertInto(const WuxHValuePtr& value, const char* name, KivQelValue& target);
  bool flow_;
  std::set<const char*> names_;
  std::vector<WuxHValuePtr> symbols_;
};

// The symbol map of a block's global names.
class KivQelScriptHRootSymbolMap : public WuxHSymbolMap {
public:
  KivQelScriptHRootSymbolMap(WuxVM* vm, KivQelErrorHandlerI* handler) : WuxHSymbolMap(vm, 0, 1.0), handler_(handler) {}
  const char* getClassName() const override { return "KivQelScriptHRootSymbolMap"; }
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override;
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override;
  WuxStatus deleteNamedProperty(WuxHSymbol* name) override;
  // The model environment over this map (it holds the map: not counted here).
  void attachEnvironment(const WuxHValuePtr& environment) { environment_ = environment.get(); }
  // Binds a name when the map is built (not a script's define).
  void bind(const char* name, const WuxHValuePtr& value);
  void setIncluding(bool on) { including_ = on; }

private:
  bool plain() const { return including_ || environment_ == nullptr; }
  WuxStatus findOutside(WuxHSymbol* name);
  KivQelErrorHandlerI* handler_;
  WuxHData* environment_ = nullptr;
  bool including_ = false;
};

// The three conversions of model values into script values; 0 done, 1 an error was raised.
WuxStatus KivQelScriptConvertValue(KivQelScriptContext* context, const KivQelValue& value, WuxHValuePtr& result);
WuxStatus KivQelScriptConvertDecisionValue(KivQelScriptContext* context, KivQelModelI* model, const KivQelValue& value,
                                           WuxHValuePtr& result);
// A tagged map item (KivQelObject).
class KivQelObject;
// Modelling objects get records owned by the owner. newTuple: a tuple item is an object made for
// this value alone (KivQelScriptWrapNewTuple).
WuxStatus KivQelScriptConvertQelObject(KivQelScriptContext* context, const KivQelObject& value, WuxHValuePtr& result,
                                       KivQelModelI* owner = nullptr, bool newTuple = false);
// Converts a script value into the language value of the type (its kind and word); 0 done, 1 an
// interpreter error was raised, 2 not convertible.
WuxStatus KivQelScriptToQelValue(KivQelScriptContext* context, const WuxHValuePtr& value, const KivQelType* type,
                                 KivQelValue& out);
// Converts a script value into a tagged value through its proxy's hook; 0 done, 1 an interpreter
// error was raised, 2 not convertible (every value that is not such a proxy).
WuxStatus KivQelScriptToQelObject(const WuxHValuePtr& value, KivQelObject& out);
// A set, range or tuple set as its class's script value (declared type may be null).
class KivDiscreteDataCollectionI;
WuxStatus KivQelScriptConvertCollection(KivQelScriptContext* context, KivDiscreteDataCollectionI* collection,
                                        const KivQelType* type, WuxHValuePtr& result);
// The script value of a set (its members iterate, it prints in data syntax) for a set class.
void KivQelScriptMakeCollectionProxy(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass,
                                     WuxHValuePtr& result);
// The script values of a model's data elements, and of the model for the flow-control classes (every
// element of the model reachable by name).
void KivQelScriptMakeDataElementsProxy(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass,
                                       WuxHValuePtr& result);
void KivQelScriptMakeFlowModelProxy(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass,
                                    WuxHValuePtr& result);
// Wraps the object in the class with a record owned by the model.
WuxStatus KivQelScriptWrapOwned(KivQelScriptContext* context, const char* className, void* object, KivQelModelI* owner,
                                WuxHValuePtr& result);
// Wraps a tuple object made for this script value alone (a row of a set, a sub-tuple): it is
// released with the value. A copy across environments is shown in its place (the tuple is then
// released at once).
// The value ends with the owner model (null: with its context).
WuxStatus KivQelScriptWrapNewTuple(KivQelScriptContext* context, KivTupleI* tuple, WuxHValuePtr& result,
                                   KivQelModelI* owner = nullptr);
