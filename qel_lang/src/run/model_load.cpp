// The model object's road to the solver: generation, loading (the generated model, its element
// table, loader and script support, the loader run under the error handler) and extraction with
// the labels of generated constraints; and the end of the solver object.
#include <string>
#include <utility>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/model.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/model_source.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/model_label_callback.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/profiler.h"
#include "kivqel/profiler_section.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "model_debug_report.h"
#include "sorvo/svodefs.h"

namespace {

constexpr const char* modelLoadModelUnit = "src/kivqelmodel";

// Runs one piece of model work under the error handler.
template <class Work>
class WorkAction : public KivQelErrorHandlerI::TryCatchAction {
public:
  WorkAction(KivEnvI* env, Work work) : TryCatchAction(env), work_(work) {}
  void execute() override { work_(); }

private:
  Work work_;
};

template <class Work>
bool runWork(KivEnvI* env, KivQelErrorHandlerI* handler, Work work) {
  // The error handler takes the action.
  return handler->tryCatch(new (env) WorkAction<Work>(env, work)) != 0;
}

// The distributed-optimisation configuration cannot be read by the solver library of this build.
int readNoVMConfig(SVOENV, const char*) { return SVOERR_DISTRIBUTED; }

}  // namespace

// The file the solver object's model is exported to: the stem of the model's name (else of its
// source's name), prefixed by the base file's folder when there is one, with the extension, in
// the folder of that name unless absolute.
std::string KivQelEngineExportPath(const char* modelName, const char* sourceName, const char* baseFile,
                                   const char* extension) {
  std::string base = modelName != nullptr ? modelName : sourceName != nullptr ? sourceName : "";
  if (baseFile != nullptr) base = std::string(baseFile) + "\\" + base;
  const std::size_t slash = base.find_last_of("\\/");
  std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.erase(dot);
  const std::string file = stem + "." + extension;
  return KivQelJoinRelativePath(file.c_str(), base.c_str());
}

void KivQelModelI::generate() {
  // The process runs in cloud mode from the first model that asks for it.
  if (settings_ != nullptr && settings_->getCloudMode()) KivQelSetCloudMode(true);
  // A model that declares another engine than the model object's stops here
  // ("-MODEL_ALGORITHM_MISMATCH").
  definition_->checkAlgorithm(isCPModel() ? KivQelAlgorithmCP : KivQelAlgorithmSorvo);
  KivQelErrorHandlerI* handler = settings_ != nullptr ? settings_->getErrorHandler() : nullptr;
  if (handler == nullptr) KivQelThrowText("KivQelModel::generate: no error handler");
  if (generated_) {
    handler->reportWarning(KivQelKeyId::INTERFACE_009_MODEL_NOP_GENERATE, nullptr);
    return;
  }
  // A generation that failed once is not tried again; a model loaded for its data only has nothing
  // to extract.
  if (table_ != nullptr && (!generationOk_ || extractionTried_ || loader_->isDataOnly())) throw KivQelCannotGenerate();
  // The solver's solutions are this model's from now on.
  KivQelAttachModel(getAlgorithm(), this);
  attachProfiler();
  load(nullptr);
  if (!generationOk_) throw KivQelCannotGenerate();
  exportExternalDataToSetting();
  if (memoryEmphasis()) dropSetIndexes();
  extractionTried_ = true;
  if (!runWork(env_, handler, [this] { extract(); })) throw KivQelCannotGenerate();
  generated_ = true;
  // Handles kept from before read no solution: they are made again with the solution getter.
  dropElementHandles();
  if (memoryEmphasis()) dropSetIndexes();
  listenToChanges();
  exportEngineModel();
  exportInternalDataToSetting();
}

void KivQelModelI::exportEngineModel() {
  const char* extension = settings_->getEngineExportExtension();
  auto* sorvo = dynamic_cast<KivSorvoI*>(getSolvingAlgorithm());
  if (extension == nullptr || sorvo == nullptr) return;
  KivQelModelSourceI* source = definition_->getModelSource();
  const std::string path =
      KivQelEngineExportPath(modelName_, source != nullptr ? source->getName() : nullptr, baseFile_, extension);
  sorvo->exportModel(KivQelNativePath(path.c_str()).c_str());
}

bool KivQelModelI::loadData() {
  if (table_ != nullptr) return true;
  KivQelErrorHandlerI* handler = settings_ != nullptr ? settings_->getErrorHandler() : nullptr;
  if (handler == nullptr) KivQelThrowText("KivQelModel::loadData: no error handler");
  const KivInt errorsBefore = handler->getErrorCount();
  return runWork(env_, handler, [this] { loadModel(nullptr, true); }) && handler->getErrorCount() == errorsBefore;
}

void KivQelModelI::load(KivQelDataSourceI* dataSource) { loadModel(dataSource, false); }

void KivQelModelI::loadModel(KivQelDataSourceI* dataSource, bool dataOnly) {
  if (generatedModel_ != nullptr) {
    if (!generationOk_) throw KivQelCannotLoad();
    return;
  }
  generationOk_ = false;
  KivQelErrorHandlerI* handler = settings_->getErrorHandler();
  if (!handler->ok()) throw KivQelCannotLoad();
  KivQelExecutionControllerI* controller = settings_->getExecutionController();
  controller->beginModelRun(this);
  // The controller hears the end however loading ends (false when it raised).
  bool told = false;
  KivAtScopeExit endRun([&] {
    if (!told) controller->endModelRun(this, 0);
  });
  bool ready = false;
  {
    KivQelProfilerSection section(settings_, KivQelSectionReadDefinition, definition_->getName());
    ready = definition_->compile();
  }
  if (!ready) {
    // The checks reported their errors; the caller finds generationOk false.
    told = true;
    return;
  }
  // The solver object extracts the generated model: it lives with the generated objects.
  KivEnvI* engineEnv = getEngineEnvironment();
  generatedModel_ = new (engineEnv) KivModelI(engineEnv);
  generatedModel_->setName(definition_->getName());
  watchEngineEnd();
  KivAlgorithmI* algorithm = getSolvingAlgorithm();
  KivQelSetAlgorithmMark(algorithm, definition_->getAlgorithm());
  table_ = std::make_unique<KivQelElementTable>(env_, handler, settings_);
  if (parentModel_ != nullptr) {
    parentModel_->load(nullptr);
    table_->setParent(parentModel_->getElementTable());
  }
  loader_ = std::make_unique<KivQelLoader>(engineEnv, env_, table_.get(), handler, settings_, generatedModel_);
  table_->setFactory(&loader_->getFactory());
  scripting_.reset();
  scriptingAllowed_ = true;
  loader_->setScriptingModel(this);
  // Expressions of data are evaluated by the solver object's model evaluator; without a solver
  // object (a model of the CP engine loaded alone), by the default evaluator of the generation's
  // environment, so that data computes alike whichever engine the model declares.
  auto* evaluator =
      algorithm != nullptr ? dynamic_cast<KivAdvModelEvaluatorI*>(algorithm->getModelEvaluator()) : nullptr;
  if (evaluator == nullptr) evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(engineEnv->getDefaultEvaluator());
  loader_->setEvaluator(evaluator);
  std::vector<KivQelDataSourceI*> sources;
  for (SourceLink* link = sources_; link != nullptr; link = link->next) sources.push_back(link->source);
  if (dataSource != nullptr) sources.push_back(dataSource);
  loader_->setDataSources(std::move(sources));
  loader_->setDataOnly(dataOnly);
  {
    KivQelProfilerSection section(settings_, KivQelSectionLoadModel, getDisplayName());
    KivQelAst* ast = definition_->getAst();
    // An empty model text leaves the tree without a root: there is nothing to load.
    if (KivQelRootNode* root = ast->getRoot()) runWork(env_, handler, [this, root] { root->accept(*loader_); });
    if (dataSource == nullptr && !dataOnly && settings_->getForceUsage()) table_->loadAll();
  }
  generationOk_ = handler->ok() != 0;
  told = true;
  controller->endModelRun(this, generationOk_ ? 1 : 0);
}

void KivQelModelI::extract() {
  if (delayExtraction_ && definition_->getAlgorithm() == KivQelAlgorithmCP && handOverForLaterExtraction()) {
    labelCallback_.reset();
    extracted_ = true;
    return;
  }
  KivAlgorithmI* algorithm = getSolvingAlgorithm();
  if (algorithm == nullptr) throw KivQelAssertFailed(modelLoadModelUnit, 2485);
  {
    // Labelled constraints reach their label elements as the solver object extracts them: the
    // label callback is installed for the extraction and ends with it, however it ends (its bridge
    // gives the solver object its earlier "__ForAll_Callback" back).
    if (loader_->hasLabelledConstraints()) KivQelInstallLabelCallback(this, algorithm->getEnv());
    KivAtScopeExit forget([this] { labelCallback_.reset(); });
    if (auto* sorvo = dynamic_cast<KivSorvoI*>(algorithm)) {
      const char* config = settings_->getVMConfig();
      if (config != nullptr && config[0] != '\0') {
        const char* file = resolveModelRelative(config);
        sorvo->setVMConfig(file != nullptr ? file : config, &readNoVMConfig, nullptr, nullptr);
      }
    }
    extract(generatedModel_);
  }
  extracted_ = true;
  KivQelReportModelDebugInfo(settings_, generatedModel_, algorithm, definition_->getAlgorithm() == KivQelAlgorithmCP);
}

KivEnvI* KivQelModelI::getEngineEnvironment() const {
  if (KivAlgorithmI* algorithm = getSolvingAlgorithm()) {
    const bool newEngineEnv = settings_ == nullptr || settings_->getMainNewEngineEnv();
    return newEngineEnv && algorithm->getEnv() != env_ ? algorithm->getEnv() : env_;
  }
  if (loader_ == nullptr || !loader_->getFactory().isCopyAcross()) return env_;
  // The objects were made for a solver object of another environment, which has gone.
  throw KivQelAssertFailed(modelLoadModelUnit, 3205);
}

KivInt KivQelModelI::runMain() {
  load(nullptr);
  if (scripting_ == nullptr || scripting_->getMainBlock() == nullptr) throw KivQelNoMain();
  const bool wasRunning = runningMain_;
  runningMain_ = true;
  KivQelExecutionControllerI* controller = settings_->getExecutionController();
  KivQelScriptingThunkInfo* main = scripting_->getMainBlock();
  // Element values cached by the scripts are read again.
  scripting_->refreshModelProxy(main);
  controller->beginModelRun(this);
  KivInt result = 0;
  KivAtScopeExit end([&] {
    controller->endModelRun(this, result);
    runningMain_ = wasRunning;
  });
  result = scripting_->runMain();
  return result;
}

void KivQelModelI::algorithmEnded(KivAlgorithmI*) {
  // The solver object's evaluator ends with it: data expressions are evaluated by the default
  // evaluator of the generation's environment from now on.
  if (KivQelLoader* loader = getLoader())
    loader->setEvaluator(dynamic_cast<KivAdvModelEvaluatorI*>(loader->getFactory().getEnv()->getDefaultEvaluator()));
}

void KivQelSorvoModelI::algorithmEnded(KivAlgorithmI* algorithm) {
  if (algorithm == nullptr || algorithm != sorvo_.KivAlgorithm::getImpl()) return;
  detachProfiler();
  KivQelModelI::algorithmEnded(algorithm);
  sorvo_ = KivSorvo();
}
