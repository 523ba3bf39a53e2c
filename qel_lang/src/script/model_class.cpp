// The class "KivQelModel": the model seen from scripts (its elements are reached through the
// model proxy; the class lists the model's own properties and methods).
#include "kiv/env.h"
#include "kivqel/globals.h"
#include "kivqel/model.h"
#include "kivqel/private/loader.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/values.h"
#include "kivqel/settings.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"

namespace {

const char* const ModelProperties[] = {"modelDefinition",  "dataElements",       "_memoryUsage", "settings",
                                       "conflictIterator", "relaxationIterator", "_all",         nullptr};
enum ModelProperty { ModelDefinition, DataElements, MemoryUsage, Settings, ConflictIterator, RelaxationIterator, All };

// The objects of the model that its properties give, with the class each is shown as.
struct ModelObjectProperty {
  const char* className;
  void* (*object)(KivQelModelI* model);
};
const ModelObjectProperty ModelObjects[] = {
    {KivQelScriptNames::MainModelDefinition, [](KivQelModelI* m) -> void* { return m->getModelDefinition(); }},
    {KivQelScriptNames::MainDataElements, [](KivQelModelI* m) -> void* { return m->makeDataElements(); }},
    {nullptr, nullptr},
    {KivQelScriptNames::Settings, [](KivQelModelI* m) -> void* { return m->getSettings(); }},
    {KivQelScriptNames::ConflictIterator, [](KivQelModelI* m) -> void* { return m->getConflictIterator(); }},
    {KivQelScriptNames::RelaxationIterator, [](KivQelModelI* m) -> void* { return m->getRelaxationIterator(); }},
    {KivQelScriptNames::MainModel, [](KivQelModelI* m) -> void* { return m; }},
};
const char* const modelClassModelMethods[] = {"resolvePath", "_profileEnterOther", "_profileExitOther", "isUsingSorvo",
                                              "isUsingCP",   "applyOpsSettings",   "isRunOnServer",     nullptr};
constexpr int OtherSection = 15;

class modelClassModelClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Model; }
  const char* const* getPropertyNames() override { return ModelProperties; }
  const char* const* getMethodNames() override { return modelClassModelMethods; }
  // Names the class does not list are the model's elements: the proxy looks them up.
  bool rejectsUnknownProperties() override { return false; }

  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    auto* model = static_cast<KivQelModelI*>(r->getObject());
    if (index < 0 || index > All) return WUX_STAT_NOT_FOUND;
    if (index != MemoryUsage) {
      const ModelObjectProperty& property = ModelObjects[index];
      return KivQelScriptWrapOwned(r->getContext(), property.className, property.object(model), nullptr, result);
    }
    KivEnvI* env = r->getEnv();
    KivQelClearAllMapCaches(env);
    vm_->collectGarbage();
    KivInt usage = env->getMemoryUsage();
    // A model generated on an engine environment of its own counts that environment too. The
    // profiler keeps its figures outside the environments, so it has no share to take off here.
    if (model->getSettings()->getMainNewEngineEnv() && model->getLoader() != nullptr) {
      KivEnvI* engine = model->getLoader()->getFactory().getEnv();
      if (engine != nullptr && engine != env) usage += engine->getMemoryUsage();
    }
    return makeNum(static_cast<double>(static_cast<std::int32_t>(usage)), result);
  }

  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    auto* model = static_cast<KivQelModelI*>(r->getObject());
    KivQelProfilerI* profiler = model->getSettings()->getProfiler();
    switch (index) {
      case 0: {
        if (checkArgCount(name, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
        const char* path = nullptr;
        WuxHValuePtr holder;
        if (getStringArg(argv[0], path, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
        const std::string resolved = r->getContext()->resolvePath(path);
        if (resolved.empty()) {
          result = vm_->nullValue();
          return WUX_STAT_OK;
        }
        return makeString(resolved.c_str(), result);
      }
      case 1: {
        if (checkArgCount(name, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
        const char* label = nullptr;
        WuxHValuePtr holder;
        if (getStringArg(argv[0], label, holder) != WUX_STAT_OK) return WUX_STAT_ERROR;
        if (profiler != nullptr) profiler->beginSection(OtherSection, label);
        return WUX_STAT_OK;
      }
      case 2:
        if (checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
        if (profiler != nullptr) profiler->closeSection(OtherSection);
        return WUX_STAT_OK;
      case 3:
        if (checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
        return makeBool(model->isSorvoModel(), result);
      case 4:
        if (checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
        return makeBool(model->isCPModel(), result);
      case 5: {
        if (checkArgCount(name, argc, 2, 2) != WUX_STAT_OK) return WUX_STAT_ERROR;
        const char* file = nullptr;
        const char* settingsName = nullptr;
        WuxHValuePtr fileHolder, nameHolder;
        if (getStringArg(argv[0], file, fileHolder) != WUX_STAT_OK) return WUX_STAT_ERROR;
        // A name that is no text applies nothing.
        const int nameType = argv[1]->getType();
        if (nameType == WUX_TYPE_NULL || nameType == WUX_TYPE_UNDEFINED) return WUX_STAT_OK;
        if (getStringArg(argv[1], settingsName, nameHolder) != WUX_STAT_OK) return WUX_STAT_ERROR;
        model->applyOpsSettings(file, settingsName);
        return WUX_STAT_OK;
      }
      case 6:
        if (checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
        return makeBool(KivQelGetCloudMode(), result);
      default:
        return WUX_STAT_NOT_FOUND;
    }
  }

  void makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) override {
    result = new KivQelScriptHModel(vm_, static_cast<KivQelScriptHostRecord*>(host), asClass, false);
  }
};

}  // namespace

void KivQelScriptMakeModelClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  out.push_back(new modelClassModelClass(env));
}

std::vector<KivQelScriptSuperClass*> KivQelScriptMakeClasses(KivEnvI* env) {
  std::vector<KivQelScriptSuperClass*> classes;
  KivQelScriptMakeModelClasses(env, classes);
  KivQelScriptMakeSorvoClasses(env, classes);
  KivQelScriptMakeDecisionClasses(env, classes);
  KivQelScriptMakeDataClasses(env, classes);
  KivQelScriptMakeNamedClasses(env, classes);
  return classes;
}
