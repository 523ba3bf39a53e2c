#include "kivqel/model.h"

#include <string>
#include <utility>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/end_watch.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/language_extractors.h"
#include "kiv/model.h"
#include "kiv/tuple_collection.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/exception.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/element.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/solver_bound_model.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/private/type.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"

KIV_RTTI_DEFINE(KivQelModelI, KivDestroyableI)
KIV_RTTI_DEFINE(KivQelSorvoModelI, KivQelModelI)

KivQelModelI::KivQelModelI(KivEnvI* env, KivQelModelDefinitionI* definition)
    : KivQelModelI(env, definition, definition->getSettings()) {}

KivQelModelI::KivQelModelI(KivEnvI* env, KivQelModelDefinitionI* definition, KivQelSettingsI* settings)
    : KivDestroyableI(env), definition_(definition), settings_(settings), elementCache_(env, 31) {
  if (settings_ != nullptr) settings_->incUseCount();
  delayExtraction_ = settings_ == nullptr || settings_->getDelayExtraction();
}

namespace {

[[noreturn]] void algorithmMismatch(KivQelModelDefinitionI* definition, const char* asked) {
  KivQelAlgorithmMismatch error;
  error.addStringArgument(asked).addStringArgument(KivQelAlgorithmName(definition->getAlgorithm()));
  throw error;
}

}  // namespace

KivSorvo KivQelModelI::getSorvo() const { algorithmMismatch(definition_, "SORVO"); }

KivAlgorithmI* KivQelModelI::getCP() const { algorithmMismatch(definition_, "CP"); }

class KivQelModelI::EngineEndWatcher final : public KivEndWatcher {
public:
  EngineEndWatcher(KivQelModelI* model, KivExtractableI* watched)
      : model_(model), env_(watched->getEnv()), watched_(watched) {
    KivWatchEnd(watched_, this);
  }
  ~EngineEndWatcher() {
    if (watched_ != nullptr) KivUnwatchEnd(env_, watched_, this);
  }
  EngineEndWatcher(const EngineEndWatcher&) = delete;
  EngineEndWatcher& operator=(const EngineEndWatcher&) = delete;

  void referentEnded(KivExtractableI*) override { watched_ = nullptr; }
  void watchedEnvEnded(KivEnvI*) override {
    watched_ = nullptr;
    model_->engineEnvEnds();
  }

private:
  KivQelModelI* model_;
  KivEnvI* env_;
  KivExtractableI* watched_;
};

void KivQelModelI::EngineEndWatcherDeleter::operator()(EngineEndWatcher* watcher) const { delete watcher; }

bool KivQelModelI::isGenerationElsewhere() const {
  return generatedModel_ != nullptr && generatedModel_->getEnv() != getEnv();
}

void KivQelModelI::watchEngineEnd() {
  if (isGenerationElsewhere() && engineWatcher_ == nullptr)
    engineWatcher_.reset(new EngineEndWatcher(this, generatedModel_));
}

void KivQelModelI::unwatchEngineEnd() { engineWatcher_.reset(); }

KivQelModelI::~KivQelModelI() {
  // Script values of the model or of its elements, wherever a script made them, end first.
  KivQelScriptModelEnds(this);
  endChangeListener();
  // While the environment ends it frees the generated objects and the element handles itself
  // (unless the generation lives on the solver object's environment, which goes on), and the links
  // of the data source list.
  const bool envEnding = getEnv()->isEnding();
  if (!envEnding || isGenerationElsewhere()) endGeneration();
  if (envEnding) return;
  // The links are the model object's own; the sources are their makers'.
  for (SourceLink* link = sources_; link != nullptr;) {
    SourceLink* next = link->next;
    env_->free(link, sizeof(SourceLink));
    link = next;
  }
}

void KivQelModelI::endGeneration() {
  clearCaches(true);
  unwatchEngineEnd();
  removeIntegerRelaxation();
  if (generatedModel_ != nullptr) {
    // Every object the generation made ends with the generated model.
    if (parentModel_ != nullptr && parentModel_->getGeneratedModel() != nullptr)
      parentModel_->getGeneratedModel()->remove(generatedModel_);
    if (loader_ != nullptr) {
      loader_->releaseDecisionExprCells();
      loader_->getFactory().endModel();
    }
    generatedModel_->end();
    generatedModel_ = nullptr;
  }
  // The element table gives back the references it holds while the loader still holds its own.
  if (table_ != nullptr) table_->endAll();
}

KivQelScripting* KivQelModelI::getScripting() {
  if (scripting_ == nullptr && scriptingAllowed_) {
    scripting_.reset(new (env_) KivQelScripting(this));
    // Made after the declarations ended, it takes the blocks it is given as post-processing ones.
    if (loader_ != nullptr && loader_->isPostProcessing()) scripting_->enterPostProcessing();
  }
  return scripting_.get();
}

void KivQelModelI::engineEnvEnds() {
  // Script values of the model's elements end before the elements do.
  KivQelScriptModelElementsEnd(this);
  KivAlgorithmI* algorithm = getSolvingAlgorithm();
  endChangeListener();
  labelCallback_.reset();
  if (algorithm != nullptr) {
    if (KivQelGetAttachedModel(algorithm) == this) KivQelDetachModel(algorithm, this);
    if (generatedModel_ != nullptr && algorithm->getModel() == generatedModel_) algorithm->clearExtracted();
  }
  endGeneration();
  // In the order the model object's end deletes them.
  relaxationIterator_.reset();
  conflictIterator_.reset();
  scriptingAllowed_ = false;
  scripting_.reset();
  loader_.reset();
  table_.reset();
  // The getters read the solver object, which ends with its environment.
  activeGetter_ = nullptr;
  defaultGetter_ = nullptr;
  poolGetter_ = nullptr;
  generationOk_ = false;
  if (algorithm != nullptr) algorithmEnded(algorithm);
}

std::vector<KivQelDataSourceI*> KivQelModelI::getDataSources() const {
  std::vector<KivQelDataSourceI*> sources;
  for (const SourceLink* link = sources_; link != nullptr; link = link->next) sources.push_back(link->source);
  return sources;
}

void KivQelModelI::addDataSource(KivQelDataSourceI* source) {
  if (source == nullptr) KivQelThrowText("KivQelModel::addDataSource: no data source");
  for (SourceLink* link = sources_; link != nullptr; link = link->next) {
    if (link->source == source) {
      KivQelErrorHandlerI* handler = settings_ != nullptr ? settings_->getErrorHandler() : nullptr;
      if (handler != nullptr) {
        KivQelMessageImpl message(KivQelKeyId::INTERFACE_061_MODEL_DUPLICATE_DATA_SOURCE);
        message.addStringArgument(source->getName() != nullptr ? source->getName() : "?");
        handler->reportWarning(message, nullptr);
      }
      return;
    }
  }
  SourceLink* link = new (env_) SourceLink{source, nullptr};
  if (lastSource_ == nullptr) {
    sources_ = link;
  } else {
    lastSource_->next = link;
  }
  lastSource_ = link;
  ++sourceCount_;
}

void KivQelModelI::extract(KivModelI*) {}

KivAlgorithmI* KivQelModelI::getSolvingAlgorithm() const { return nullptr; }

void KivQelModelI::checkGenerated(const char* operation) const {
  if (!generated_) {
    std::string text = std::string(operation) + ": the model has not been generated.";
    KivQelThrowText(text.c_str());
  }
}

KivQelElementI* KivQelModelI::getElement(const char* name) {
  if (table_ == nullptr) {
    throw KivQelElementTable::ElementUndefined(name);
  }
  KivQelElementI* element = nullptr;
  if (name != nullptr && elementCache_.lookup(name, element) == 0) return element;
  element = table_->makeElement(name, generated_ && getSolvingAlgorithm() != nullptr ? getSolutionGetter() : nullptr);
  elementCache_.add(element->getName(), element);
  return element;
}

void KivQelModelI::dropElement(const char* name) {
  KivQelElementI* element = nullptr;
  if (name == nullptr || elementCache_.lookup(name, element) != 0) return;
  // The key is the handle's own name: it goes before the handle.
  elementCache_.remove(name);
  delete element;
}

void KivQelModelI::dropElementHandles() {
  std::vector<KivQelElementI*> handles;
  handles.reserve(static_cast<std::size_t>(elementCache_.getEntryCount()));
  for (auto it = elementCache_.iterator(); it.ok(); ++it) handles.push_back(it.getValue());
  elementCache_.clear();
  for (KivQelElementI* element : handles) delete element;
}

bool KivQelModelI::memoryEmphasis() const { return settings_ != nullptr && settings_->getMemoryEmphasis(); }

void KivQelModelI::endElement(const char* name) {
  if (table_ == nullptr) {
    KivQelExceptionImpl error(KivQelKeyId::GENERATE_200_ELEMENT_UNDEFINED);
    error.addStringArgument(name != nullptr ? name : "");
    throw error;
  }
  table_->endNamedElement(name);
  dropElement(name);
  if (memoryEmphasis()) dropSetIndexes();
}

void KivQelModelI::elementChanged(const char* name) {
  dropElement(name);
  if (table_ != nullptr) table_->clearSolutionCache();
}

void KivQelModelI::dropSetIndexes() {
  if (table_ == nullptr || (!generated_ && generationOk_)) return;
  for (const char* name : table_->getResolvedNames()) {
    const KivQelValue* value = table_->find(name);
    if (value == nullptr || value->getKind() != KivQelValue::Object || value->getType() == nullptr ||
        !value->getType()->isSet() || value->getObject() == nullptr)
      continue;
    auto* collection = static_cast<KivDiscreteDataCollectionI*>(value->getObject());
    // Tuple sets drop their key hashes and row caches, the other sets their position hashes; the
    // indexes are built again on the next lookup.
    if (auto* tuples = dynamic_cast<KivTupleCollectionI*>(collection))
      tuples->dropIndexes();
    else
      collection->releaseIndex();
  }
}

namespace {

// Marks a solver object whose extractors know the language's objects.
constexpr const char* LanguageExtractorsProperty = "__QEL_languageExtractors";

}  // namespace

KivQelSorvoModelI::KivQelSorvoModelI(KivEnvI* env, KivQelModelDefinitionI* definition, const KivSorvo& sorvo)
    : KivQelModelI(env, definition), sorvo_(sorvo) {
  bindSolver();
}

KivQelSorvoModelI::KivQelSorvoModelI(KivEnvI* env, KivQelModelDefinitionI* definition, const KivSorvo& sorvo,
                                     KivQelSettingsI* settings)
    : KivQelModelI(env, definition, settings), sorvo_(sorvo) {
  bindSolver();
}

KivQelSorvoModelI* KivQelSorvoModelI::create(KivQelSettingsI* settings, KivQelModelDefinitionI* definition,
                                             const KivSorvo& sorvo) {
  return KivQelCreateBoundModel<KivQelSorvoModelI>(settings, definition, sorvo);
}

KivSorvo KivQelSorvoModelI::getSorvo() const {
  getModelDefinition()->checkAlgorithm(KivQelAlgorithmSorvo);
  return sorvo_;
}

void KivQelModelI::bindEvaluator(KivAlgorithmI* solver) {
  KivEnvI* env = getEnv();
  KivQelInstallModelEvaluator(env);
  if (env->getExpanderFactory() == nullptr) env->setExpanderFactory(&KivMakeDefaultExpander);
  // A solver object of another environment asks that environment for its evaluator.
  if (solver != nullptr && solver->getEnv() != env) KivQelInstallModelEvaluator(solver->getEnv());
}

void KivQelSorvoModelI::bindSolver() {
  KivSorvoI* solver = sorvo_.getImpl();
  bindEvaluator(solver);
  if (solver != nullptr && !solver->hasProperty(LanguageExtractorsProperty)) {
    KivSorvoInstallLanguageExtractors(solver);
    solver->setIntProperty(LanguageExtractorsProperty, 1);
  }
  listenToChanges();
}

KivQelSorvoModelI::~KivQelSorvoModelI() {
  detachProfiler();
  // The solver object forgets a model object that ends while attached to it, and the generated
  // model it extracted (whose objects end with the model object).
  releaseSolverObject(sorvo_.KivAlgorithm::getImpl());
}

void KivQelModelI::releaseSolverObject(KivAlgorithmI* algorithm) {
  // While the environment ends the solver object goes too, unless it lives on another one.
  if (algorithm == nullptr || (getEnv()->isEnding() && algorithm->getEnv() == getEnv())) return;
  // The solver object's evaluator builds its results on its own environment again.
  KivAdvModelEvaluatorI* evaluator = getLoader() != nullptr ? getLoader()->getFactory().getEvaluator() : nullptr;
  if (evaluator != nullptr && evaluator->getResultEnv() == getEnv() && evaluator->getEnv() != getEnv())
    evaluator->setResultEnv(nullptr);
  if (KivQelGetAttachedModel(algorithm) == this) KivQelDetachModel(algorithm, this);
  if (getGeneratedModel() != nullptr && algorithm->getModel() == getGeneratedModel()) algorithm->clearExtracted();
}

void KivQelSorvoModelI::extract(KivModelI* model) { sorvo_.extract(KivModel(model)); }

// The handle's own pointer: the solver object may be in the middle of its end.
KivAlgorithmI* KivQelSorvoModelI::getSolvingAlgorithm() const { return sorvo_.KivAlgorithm::getImpl(); }

KivQelModel::KivQelModel(const KivQelModelDefinition& definition, const KivSorvo& sorvo) : impl_(nullptr) {
  KivQelModelDefinitionI* def = definition.getImpl();
  if (def == nullptr) throw KivQelImplMissing("include/kivqel/kivqelmodeldefinition", 78);
  impl_ = new (def->getEnv()) KivQelSorvoModelI(def->getEnv(), def, sorvo);
}
