// The script class framework: host records, the script context, the base of the language's script
// classes, their registration in a new interpreter, and language messages raised as script errors.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kiv/env.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/message.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/loader.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/context.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "kivqel/settings.h"
#include "wuxscript/exception.h"
#include "wuxscript/ide.h"
#include "wuxscript/vm.h"

namespace {

constexpr const char* proxiesUnit = "src/script/proxies.h";

// Resolves script file names relative to the model definition.
class FileFinderBridge : public WuxFileFinder {
public:
  explicit FileFinderBridge(KivQelScriptContext* context) : context_(context) {}
  std::string findFile(const char* name) override {
    const std::string path = context_->resolvePath(name);
    return !path.empty() && KivQelFileExists(path.c_str()) ? path : std::string();
  }

private:
  KivQelScriptContext* context_;
};

// Marks an interpreter as one of the language's.
class ScriptFactoryClass : public WuxHostProxyClass {
public:
  const char* getName() override { return KivQelScriptNames::ScriptFactory; }
};

// Every live script context, so that a model or an interpreter that ends reaches the records that
// other contexts made of it. Contexts of several threads may come and go at once; a visit may end
// further contexts (the lock is taken again by the same thread).
struct ProxiesContextRegistry {
  std::recursive_mutex mutex;
  std::vector<KivQelScriptContext*> contexts;
};

ProxiesContextRegistry& proxiesContexts() {
  static ProxiesContextRegistry registry;
  return registry;
}

void proxiesRegisterContext(KivQelScriptContext* context) {
  ProxiesContextRegistry& registry = proxiesContexts();
  std::lock_guard<std::recursive_mutex> lock(registry.mutex);
  registry.contexts.push_back(context);
}

void proxiesUnregisterContext(KivQelScriptContext* context) {
  ProxiesContextRegistry& registry = proxiesContexts();
  std::lock_guard<std::recursive_mutex> lock(registry.mutex);
  std::erase(registry.contexts, context);
}

// Visits the contexts registered now that are still registered when their turn comes.
template <class Visit>
void proxiesEachContext(Visit visit) {
  ProxiesContextRegistry& registry = proxiesContexts();
  std::lock_guard<std::recursive_mutex> lock(registry.mutex);
  const std::vector<KivQelScriptContext*> contexts = registry.contexts;
  for (KivQelScriptContext* context : contexts)
    if (std::find(registry.contexts.begin(), registry.contexts.end(), context) != registry.contexts.end())
      visit(context);
}

}  // namespace

// ---- host records ----------------------------------------------------------------------------------

KivQelScriptContext* KivQelScriptHostRecord::getContext() const {
  if (context == nullptr) throw KivQelAssertFailed(proxiesUnit, __LINE__);
  return context;
}

void* KivQelScriptHostRecord::getObject() const {
  KivQelScriptContext* c = getContext();
  if (object == nullptr) throw KivQelAssertFailed(proxiesUnit, __LINE__);
  c->setCurrentLine(KivQelScriptRunningLine(c->getVM()));
  return object;
}

KivQelModelI* KivQelScriptHostRecord::getOwner() const {
  if (owner == nullptr) throw KivQelAssertFailed(proxiesUnit, __LINE__);
  return owner;
}

KivEnvI* KivQelScriptHostRecord::getEnv() const { return getContext()->getEnv(); }

// ---- the script context ----------------------------------------------------------------------------

KivQelScriptContext::KivQelScriptContext(KivQelModelI* model)
    : model_(model), env_(model->getEnv()), vm_(model->getSettings()->getVm()) {
  if (vm_ == nullptr) throw KivQelAssertFailed(proxiesUnit, __LINE__);
  superClass_ = findClass(KivQelScriptNames::Super);
  fileFinder_ = std::make_unique<FileFinderBridge>(this);
  vm_->addFileFinder(fileFinder_.get());
  proxiesRegisterContext(this);
}

KivQelScriptContext::~KivQelScriptContext() {
  proxiesUnregisterContext(this);
  // The model's elements have ended (the model is deleted, or loads afresh): so have the script
  // values that other contexts made of them. Their objects went with the elements.
  KivQelModelI* model = model_;
  proxiesEachContext([model](KivQelScriptContext* context) {
    context->detachRecordsIf([model](const KivQelScriptHostRecord* record) { return record->owner == model; }, false);
  });
  releaseInterpreter(false);
  detachRecordsIf([](const KivQelScriptHostRecord*) { return true; }, false);
}

void KivQelScriptContext::interpreterEnds() { releaseInterpreter(true); }

void KivQelScriptContext::releaseInterpreter(bool releaseOwned) {
  if (vm_ == nullptr) return;
  detachRecordsIf([](const KivQelScriptHostRecord*) { return true; }, releaseOwned);
  std::map<KivQelModelI*, KivQelMapCache*> caches;
  {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    caches.swap(modelCaches_);
  }
  for (const auto& [model, cache] : caches) KivQelDestroyMapCache(cache);
  vm_->removeFileFinder(fileFinder_.get());
  vm_ = nullptr;
}

KivQelSettingsI* KivQelScriptContext::getSettings() const { return model_->getSettings(); }

KivQelErrorHandlerI* KivQelScriptContext::getErrorHandler() const { return getSettings()->getErrorHandler(); }

KivQelMadrigoFactory* KivQelScriptContext::getFactory() const {
  KivQelLoader* loader = model_->getLoader();
  return loader != nullptr ? &loader->getFactory() : nullptr;
}

KivQelScriptSuperClass* KivQelScriptContext::findClass(const char* name) {
  auto found = classCache_.find(name);
  if (found != classCache_.end()) return found->second;
  auto* descriptor = dynamic_cast<KivQelScriptSuperClass*>(vm_->findByName(name));
  if (descriptor == nullptr) throw KivQelAssertFailed(proxiesUnit, __LINE__);
  classCache_.emplace(name, descriptor);
  return descriptor;
}

const char* KivQelScriptBaseFile(KivQelModelI* model) {
  KivQelModelDefinitionI* definition = model != nullptr ? model->getModelDefinition() : nullptr;
  KivQelModelSourceI* source = definition != nullptr ? definition->getModelSource() : nullptr;
  return source != nullptr ? source->getName() : nullptr;
}

std::string KivQelScriptResolveForReading(KivQelModelI* model, const char* name) {
  KivQelSettingsI* settings = model->getSettings();
  KivQelResourceResolverI* resolver = settings != nullptr ? settings->getResourceResolver() : nullptr;
  const char* path = resolver != nullptr ? resolver->resolve(KivQelScriptBaseFile(model), name) : nullptr;
  return path != nullptr ? KivQelNativePath(path) : std::string();
}

std::string KivQelScriptResolveForWriting(KivQelModelI* model, const char* name) {
  return KivQelNativePath(KivQelResolveFileName(model->getEnv(), name, KivQelScriptBaseFile(model)));
}

std::string KivQelScriptContext::resolvePath(const char* name) const {
  return KivQelScriptResolveForReading(model_, name);
}

KivQelMapCache* KivQelScriptContext::getModelCache(KivQelModelI* model, std::int64_t capacity) {
  std::lock_guard<std::mutex> lock(recordsMutex_);
  KivQelMapCache*& cache = modelCaches_[model];
  if (cache == nullptr) cache = KivQelMakeMapCache(env_, vm_, capacity);
  return cache;
}

void KivQelScriptContext::clearModelCache(KivQelModelI* model) {
  KivQelMapCache* cache = nullptr;
  {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    const auto found = modelCaches_.find(model);
    if (found != modelCaches_.end()) cache = found->second;
  }
  // The values it releases may release their records.
  if (cache != nullptr) cache->clear();
}

KivQelScriptHostRecord* KivQelScriptContext::makeRecord(void* object, KivQelModelI* owner) {
  void* memory = env_->alloc(sizeof(KivQelScriptHostRecord));
  auto* record = new (memory) KivQelScriptHostRecord{this, object, owner};
  std::lock_guard<std::mutex> lock(recordsMutex_);
  records_.insert(record);
  return record;
}

void KivQelScriptContext::forgetRecord(KivQelScriptHostRecord* record) {
  std::lock_guard<std::mutex> lock(recordsMutex_);
  records_.erase(record);
}

void KivQelScriptContext::detachRecord(KivQelScriptHostRecord* record, bool releaseOwned) {
  if (vm_ != nullptr) vm_->forgetHostHandle(record);
  // While the environment ends it frees the records and their objects itself.
  if (env_->isEnding()) return;
  // The releasing class lives as long as the interpreter.
  if (releaseOwned && record->ownsObject && record->releaser != nullptr && vm_ != nullptr)
    record->releaser->releaseOwnedObject(record->object);
  record->~KivQelScriptHostRecord();
  env_->free(record, sizeof(KivQelScriptHostRecord));
}

template <class Matches>
void KivQelScriptContext::detachRecordsIf(Matches matches, bool releaseOwned) {
  std::vector<KivQelScriptHostRecord*> detached;
  {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    for (KivQelScriptHostRecord* record : records_)
      if (matches(record)) detached.push_back(record);
    for (KivQelScriptHostRecord* record : detached) records_.erase(record);
  }
  for (KivQelScriptHostRecord* record : detached) detachRecord(record, releaseOwned);
}

void KivQelScriptContext::detachRecordsOf(KivQelModelI* model) {
  detachRecordsIf([model](const KivQelScriptHostRecord* record) { return record->owner == model; }, true);
}

void KivQelScriptContext::detachElementsOf(KivQelModelI* model) {
  // The context's own values read the model's objects (its data elements are no model's own).
  const bool own = model == model_;
  detachRecordsIf([model, own](const KivQelScriptHostRecord* record) { return own || record->owner == model; }, true);
}

void KivQelScriptContext::detachModel(KivQelModelI* model) {
  // The context's own model ends: every value ends before the model's objects do (a tuple that a
  // value owns leaves its set while the set is there).
  const bool own = model == model_;
  detachRecordsIf(
      [model, own](const KivQelScriptHostRecord* record) {
        return own || record->owner == model || record->object == model;
      },
      true);
  // Its values are deleted objects now: a later model at the same place finds nothing of this one.
  KivQelMapCache* ended = nullptr;
  {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    const auto cache = modelCaches_.find(model);
    if (cache == modelCaches_.end() || vm_ == nullptr) return;
    ended = cache->second;
    modelCaches_.erase(cache);
  }
  KivQelDestroyMapCache(ended);
}

void KivQelScriptModelEnds(KivQelModelI* model) {
  if (model == nullptr) return;
  proxiesEachContext([model](KivQelScriptContext* context) { context->detachModel(model); });
}

void KivQelScriptModelElementsEnd(KivQelModelI* model) {
  if (model == nullptr) return;
  proxiesEachContext([model](KivQelScriptContext* context) { context->detachElementsOf(model); });
}

void KivQelScriptInterpreterEnds(WuxVM* vm) {
  proxiesEachContext([vm](KivQelScriptContext* context) {
    if (context->getVM() == vm) context->interpreterEnds();
  });
}

void KivQelScriptContext::wrap(const char* className, void* object, WuxHValuePtr& result) {
  findClass(className)->wrapObject(this, object, nullptr, result);
}

// ---- the super class ---------------------------------------------------------------------------------

KivQelScriptSuperClass::~KivQelScriptSuperClass() { classCache_.clear(); }

WuxHostProxyClass* KivQelScriptSuperClass::getSuperClass() {
  if (isSuperClass_) return nullptr;
  if (superClass_ == nullptr) superClass_ = findClass(KivQelScriptNames::Super);
  return superClass_;
}

WuxStatus KivQelScriptSuperClass::getPropertyValue(WuxHSymbol*, int, void*, WuxHValuePtr&) {
  throw KivQelInternal("pure virtual KivQelScriptSuperClass::getPropertyValue() calles", proxiesUnit, __LINE__);
}

WuxStatus KivQelScriptSuperClass::setPropertyValue(WuxHSymbol* name, int, void*, const WuxHValuePtr&) {
  return raiseCannotSetProperty(name);
}

void KivQelScriptSuperClass::releaseObject(void* host) {
  auto* r = static_cast<KivQelScriptHostRecord*>(host);
  if (r == nullptr || r->context == nullptr) return;
  KivEnvI* env = r->context->getEnv();
  if (env->isEnding()) return;
  if (r->ownsObject) releaseOwnedObject(r->object);
  r->context->forgetRecord(r);
  r->~KivQelScriptHostRecord();
  env->free(r, sizeof(KivQelScriptHostRecord));
}

void KivQelScriptSuperClass::makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) {
  result = new KivQelScriptHProxy(vm_, static_cast<KivQelScriptHostRecord*>(host), asClass);
}

KivQelScriptSuperClass* KivQelScriptSuperClass::findClass(const char* name) {
  auto found = classCache_.find(name);
  if (found != classCache_.end()) return found->second;
  auto* descriptor = dynamic_cast<KivQelScriptSuperClass*>(vm_->findByName(name));
  if (!classCache_.emplace(name, descriptor).second)
    throw KivQelInternal("inconsistent script class cache", proxiesUnit, __LINE__);
  return descriptor;
}

WuxStatus KivQelScriptSuperClass::endHost(KivQelScriptHostRecord* r) {
  if (r == nullptr) throw KivQelAssertFailed(proxiesUnit, __LINE__);
  vm_->forgetHostHandle(r);
  releaseObject(r);
  return WUX_STAT_OK;
}

WuxStatus KivQelScriptSuperClass::toRecord(const WuxHValuePtr& value, KivQelScriptHostRecord*& out) {
  void* host = nullptr;
  if (toHostObject(value, this, host) != WUX_STAT_OK) return WUX_STAT_ERROR;
  out = static_cast<KivQelScriptHostRecord*>(host);
  return WUX_STAT_OK;
}

WuxStatus KivQelScriptSuperClass::wrapObject(KivQelScriptContext* context, void* object, KivQelModelI* owner,
                                             WuxHValuePtr& result, bool owned) {
  if (object == nullptr) {
    result = vm_->nullValue();
    return WUX_STAT_OK;
  }
  KivQelScriptHostRecord* r = context->makeRecord(object, owner);
  r->ownsObject = owned;
  if (owned) r->releaser = this;
  makeWrapper(r, result);
  return WUX_STAT_OK;
}

void KivQelScriptSuperClass::releaseOwnedObject(void*) { throw KivQelAssertFailed(proxiesUnit, __LINE__); }

KivQelScriptHostRecord* KivQelScriptSuperClass::record(void* host) {
  if (host == nullptr) throw KivQelAssertFailed(proxiesUnit, __LINE__);
  return static_cast<KivQelScriptHostRecord*>(host);
}

// ---- messages as script errors -------------------------------------------------------------------------

WuxStatus KivQelScriptRaiseMessage(WuxVM* vm, const WuxHValuePtr* function, const char* key,
                                   const std::vector<std::string>& arguments, const std::vector<WuxHValuePtr>* values) {
  std::vector<const char*> texts;
  texts.reserve(arguments.size());
  for (const std::string& a : arguments) texts.push_back(a.c_str());
  const std::string text = KivQelMessages::formatOrFallback(key, static_cast<int>(texts.size()), texts.data());
  auto array = std::make_unique<WuxHValuePtrArray>(values != nullptr ? static_cast<int>(values->size()) : 0);
  if (values != nullptr) {
    for (std::size_t i = 0; i < values->size(); ++i) (*array)[static_cast<int>(i)] = (*values)[i];
  }
  (void)function;
  auto* error =
      new WuxRuntimeError(vm, nullptr, WuxMessage(vm->getCatalog(), KivQelScriptDummyMessage, text), std::move(array));
  return vm->raiseError(error);
}

// ---- registration ----------------------------------------------------------------------------------------

void KivQelScriptRegisterClasses(WuxVM* vm, KivEnvI* env) {
  KivQelGlobalLock lock;
  vm->registerHostDesc(new KivQelScriptSuperClass(env, true));
  for (KivQelScriptSuperClass* descriptor : KivQelScriptMakeClasses(env)) {
    // The factory marker goes where the class table puts it, before the flow-control classes.
    if (std::strcmp(descriptor->getName(), KivQelScriptNames::MainModelSource) == 0)
      vm->registerHostDesc(new ScriptFactoryClass);
    vm->registerHostDesc(descriptor);
  }
}
