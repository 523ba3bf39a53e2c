// Projects and run configurations seen from flow-control scripts: "KivQelMain.KivQelProject" makes
// run configurations of a project file; "KivQelMain.KivQelRunConfiguration" gives a run's solver,
// model and settings, made on demand.
#include <string>
#include <vector>

#include "kiv/sorvo.h"
#include "kivqel/data_source.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/project.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/context.h"
#include "kivqel/settings.h"
#include "script/flow_class.h"
#include "wuxscript/message.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"
#include "zovp/solver/solver.h"

namespace {

namespace Names = KivQelScriptNames;

// The running model's error handler and settings go to a run configuration made from a script.
void adoptRunningModel(KivQelRunConfigurationI* config, KivQelModelI* running) {
  config->setErrorHandler(running->getSettings()->getErrorHandler());
  config->setSettings(running->getSettings());
}

class FlowClass : public KivQelScriptFlowClass {
public:
  using KivQelScriptFlowClass::KivQelScriptFlowClass;
  bool hasConstructor() override { return true; }
};

// ---- projects -------------------------------------------------------------------------------------------

const char* const ProjectMethods[] = {"end", "makeRunConfiguration", nullptr};

class ProjectClass : public FlowClass {
public:
  using FlowClass::FlowClass;
  const char* getName() override { return Names::MainProject; }
  const char* const* getMethodNames() override { return ProjectMethods; }

  // The project file name, resolved against the running model's definition.
  WuxStatus construct(WuxHSymbol*, int argc, const WuxHValuePtr* argv, void*& host) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
    std::string name;
    if (!KivQelScriptStringArgument(argv[0], name)) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* running = currentModelRecord();
    auto* model = static_cast<KivQelModelI*>(running->getObject());
    const std::string resolved = KivQelScriptResolveForReading(model, name.c_str());
    host = running->getContext()->makeRecord(
        new (env_) KivQelProjectI(env_, resolved.empty() ? name.c_str() : resolved.c_str()), nullptr);
    return WUX_STAT_OK;
  }

  WuxStatus callMethod(WuxHSymbol*, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    if (index == 0) {
      if (KivQelScriptCheckArgumentCount(vm_, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
      return end<KivQelProjectI>(host);
    }
    if (KivQelScriptCheckArgumentCount(vm_, argc, 0, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
    std::string name;
    if (argc == 1 && !KivQelScriptStringArgument(argv[0], name)) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* r = record(host);
    if (r->getObject() == nullptr) return vm_->raise(RT_DELETED_PROXY);
    auto* project = static_cast<KivQelProjectI*>(r->getObject());
    KivQelRunConfigurationI* config = project->makeRunConfiguration(argc == 1 ? name.c_str() : nullptr);
    adoptRunningModel(config, runningModel());
    return findClass(Names::MainRunConfiguration)->wrapObject(r->getContext(), config, nullptr, result);
  }
};

// ---- run configurations ---------------------------------------------------------------------------------

const char* const RunConfigurationProperties[] = {"sorvo", "cp", "qelModel", "settings", nullptr};
const char* const RunConfigurationMethods[] = {"end", "endAll", nullptr};
enum RunConfigurationProperty { SorvoProperty, CpProperty, ModelProperty, SettingsProperty };

class RunConfigurationClass : public FlowClass {
public:
  using FlowClass::FlowClass;
  const char* getName() override { return Names::MainRunConfiguration; }
  const char* const* getPropertyNames() override { return RunConfigurationProperties; }
  const char* const* getMethodNames() override { return RunConfigurationMethods; }

  // A model file name and data file names, or a model definition and data elements.
  WuxStatus construct(WuxHSymbol*, int argc, const WuxHValuePtr* argv, void*& host) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 1, 9999) != WUX_STAT_OK) return WUX_STAT_ERROR;
    KivQelScriptHostRecord* running = currentModelRecord();
    auto* model = static_cast<KivQelModelI*>(running->getObject());
    KivQelRunConfigurationI* config = nullptr;
    if (argv[0]->getType() == WUX_TYPE_STRING) {
      std::vector<std::string> names(static_cast<std::size_t>(argc));
      for (int i = 0; i < argc; ++i) {
        std::string& name = names[static_cast<std::size_t>(i)];
        if (!KivQelScriptStringArgument(argv[i], name)) return WUX_STAT_ERROR;
        // The model and data files are named beside the running model's source.
        const std::string resolved = KivQelScriptResolveForReading(model, name.c_str());
        if (!resolved.empty()) name = resolved;
      }
      std::vector<const char*> dataFiles;
      for (std::size_t i = 1; i < names.size(); ++i) dataFiles.push_back(names[i].c_str());
      config = new (env_) KivQelRunConfigurationI(env_, names[0].c_str(), dataFiles);
    } else {
      if (argc < 2) return vm_->raise(RT_NOT_ENOUGH_ARGS);
      KivQelScriptHostRecord* definition = nullptr;
      KivQelScriptHostRecord* data = nullptr;
      if (findClass(Names::MainModelDefinition)->toRecord(argv[0], definition) != WUX_STAT_OK ||
          findClass(Names::MainDataElements)->toRecord(argv[1], data) != WUX_STAT_OK)
        return WUX_STAT_ERROR;
      if (definition->getObject() == nullptr || data->getObject() == nullptr)
        throw KivQelImplMissing("src/script/project_classes", __LINE__);
      config = new (env_) KivQelRunConfigurationI(static_cast<KivQelModelDefinitionI*>(definition->getObject()),
                                                  static_cast<KivQelDataSourceI*>(data->getObject()));
    }
    adoptRunningModel(config, model);
    host = running->getContext()->makeRecord(config, nullptr);
    return WUX_STAT_OK;
  }

  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    KivQelScriptHostRecord* r = record(host);
    auto* config = static_cast<KivQelRunConfigurationI*>(r->getObject());
    if (config == nullptr) return vm_->raise(RT_DELETED_PROXY);
    switch (index) {
      case SorvoProperty:
        return wrap(r, Names::MainSorvo, static_cast<KivAlgorithmI*>(config->getSorvo()), result);
      case CpProperty:
        return wrap(r, Names::MainCp, static_cast<KivAlgorithmI*>(config->getCP()), result);
      case ModelProperty:
        return wrap(r, Names::MainModel, config->getModel(), result);
      default:
        return wrap(r, Names::Settings, config->getSettings(), result);
    }
  }

  WuxStatus setPropertyValue(WuxHSymbol* name, int index, void* host, const WuxHValuePtr& value) override {
    auto* config = static_cast<KivQelRunConfigurationI*>(record(host)->getObject());
    if (config == nullptr) return vm_->raise(RT_DELETED_PROXY);
    KivQelScriptHostRecord* given = nullptr;
    switch (index) {
      case SorvoProperty:
        if (findClass(Names::Sorvo)->toRecord(value, given) != WUX_STAT_OK) return WUX_STAT_ERROR;
        config->setSorvo(static_cast<KivSorvoI*>(static_cast<KivAlgorithmI*>(given->getObject())));
        return WUX_STAT_OK;
      case CpProperty:
        if (findClass(Names::Cp)->toRecord(value, given) != WUX_STAT_OK) return WUX_STAT_ERROR;
        config->setCP(static_cast<KivCPI*>(static_cast<KivAlgorithmI*>(given->getObject())));
        return WUX_STAT_OK;
      case SettingsProperty:
        if (findClass(Names::Settings)->toRecord(value, given) != WUX_STAT_OK) return WUX_STAT_ERROR;
        config->setSettings(static_cast<KivQelSettingsI*>(given->getObject()));
        return WUX_STAT_OK;
      default:
        return vm_->raiseCannotSetProperty(name, value);
    }
  }

  WuxStatus callMethod(WuxHSymbol*, int, void* host, int argc, const WuxHValuePtr*, WuxHValuePtr&) override {
    if (KivQelScriptCheckArgumentCount(vm_, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    return end<KivQelRunConfigurationI>(host);
  }

private:
  WuxStatus wrap(KivQelScriptHostRecord* r, const char* className, void* object, WuxHValuePtr& result) {
    return findClass(className)->wrapObject(r->getContext(), object, nullptr, result);
  }
};

}  // namespace

void KivQelScriptMakeProjectClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  out.push_back(new RunConfigurationClass(env));
  out.push_back(new ProjectClass(env));
}
