// The model object bound to the CP solver object, the pretty printer it installs on the solver
// object and the solution getter of its solutions.
#include <memory>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/extractable.h"
#include "kiv/model.h"
#include "kivqel/error_reports.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/printer.h"
#include "kivqel/private/model_label_callback.h"
#include "kivqel/private/solver_bound_model.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "zovp/extraction/qel/qel_cp_extractor.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivQelCpModelI, KivQelModelI)
KIV_RTTI_DEFINE(KivQelCpSolutionGetterI, KivQelDefaultSolutionGetterI)

// ---- pretty printer --------------------------------------------------------------------------------

KivQelCPPrettyPrinter::KivQelCPPrettyPrinter(KivEnvI* env, KivAlgorithmI* algorithm) : algorithm_(algorithm) {
  if (algorithm->hasProperty(KivQelCPPrettyPrintProperty)) throw KivQelAssertFailed("src/kivqelmodel", 3329);
  printer_ = new (env) KivQelPrinterI(env);
  algorithm->setAnyProperty(KivQelCPPrettyPrintProperty, static_cast<KivCPPrettyPrinterCallbackI*>(this));
}

KivQelCPPrettyPrinter::~KivQelCPPrettyPrinter() {
  if (algorithm_ != nullptr && algorithm_->hasProperty(KivQelCPPrettyPrintProperty))
    algorithm_->removeProperty(KivQelCPPrettyPrintProperty);
  delete printer_;
}

void KivQelCPPrettyPrinter::printExtractable(std::ostream& os, const KivExtractableI* extractable) {
  printer_->print(os, extractable);
}

void KivQelCPPrettyPrinter::printName(std::ostream& os, const KivExtractableI* extractable, bool) {
  if (extractable->getName() != nullptr)
    KivQelPrintName(os, extractable->getName());
  else
    printer_->printExtractable(os, extractable);
}

bool KivQelCPPrettyPrinter::getSourceLine(const KivExtractableI* extractable, const char*& file,
                                          std::int32_t& line) const {
  const KivQelLocationI* location = KivQelGetLocation(extractable);
  file = location->getFile();
  line = location->getStartLine();
  return !location->isUnknown();
}

// ---- model object ------------------------------------------------------------------------------------

KivQelCpModelI::KivQelCpModelI(KivEnvI* env, KivQelModelDefinitionI* definition, const KivCP& cp,
                               KivQelSettingsI* settings)
    : KivQelModelI(env, definition, settings), cp_(cp.getImpl()) {
  bindEvaluator(cp_);
  if (cp_ == nullptr) return;
  // A model object attached to the solver object before gives its label callback up.
  if (KivQelModelI* attached = KivQelGetAttachedModel(cp_)) attached->setLabelCallback(nullptr);
  // The extract callback of an earlier model object is forgotten; that model object still owns it.
  if (isExtractionDelayed() && cp_->getExtractCallback() != nullptr) cp_->setExtractCallback(nullptr);
  if (!cp_->hasProperty(KivQelCPPrettyPrintProperty)) prettyPrinter_ = new KivQelCPPrettyPrinter(cp_->getEnv(), cp_);
}

KivQelCpModelI* KivQelCpModelI::create(KivQelSettingsI* settings, KivQelModelDefinitionI* definition, const KivCP& cp) {
  return KivQelCreateBoundModel<KivQelCpModelI>(settings, definition, cp);
}

KivQelCpModelI::~KivQelCpModelI() {
  if (cp_ == nullptr) return;
  // The solver object forgets the extract callback when it is this model object's (also while this
  // environment ends: the solver object may live on another one); another model object that took
  // the solver object over keeps its own.
  if (extractCallback_ != nullptr && cp_->getExtractCallback() == extractCallback_.get())
    cp_->setExtractCallback(nullptr);
  extractCallback_.reset();
  detachProfiler();
  releaseAlgorithmHooks(cp_);
  releaseSolverObject(cp_);
}

void KivQelCpModelI::releaseAlgorithmHooks(KivAlgorithmI* algorithm) {
  if (prettyPrinter_ == nullptr || prettyPrinter_->getAlgorithm() != algorithm) return;
  // While the environment ends the solver object's properties go with it.
  if (algorithm->getEnv()->isEnding()) prettyPrinter_->forgetAlgorithm();
  delete prettyPrinter_;
  prettyPrinter_ = nullptr;
}

void KivQelCpModelI::algorithmEnded(KivAlgorithmI* algorithm) {
  if (algorithm == nullptr || algorithm != cp_) return;
  detachProfiler();
  // The solver object is ending: its properties are left alone.
  if (prettyPrinter_ != nullptr) prettyPrinter_->forgetAlgorithm();
  delete prettyPrinter_;
  prettyPrinter_ = nullptr;
  KivQelModelI::algorithmEnded(algorithm);
  cp_ = nullptr;
}

KivAlgorithmI* KivQelCpModelI::getCP() const {
  getModelDefinition()->checkAlgorithm(KivQelAlgorithmCP);
  return cp_;
}

void KivQelCpModelI::extract(KivModelI* model) {
  if (cp_ == nullptr) return;
  KivCPInstallQelExtractor(cp_);
  cp_->extract(model);
}

bool KivQelCpModelI::handOverForLaterExtraction() {
  // Without a solver object the model object's extraction raises its error.
  if (cp_ == nullptr) return false;
  KivCPInstallQelExtractor(cp_);
  KivModelI* model = getGeneratedModel();
  // A solver object given another model drops what it had extracted.
  if (cp_->getModel() != model && !cp_->isExtracted(model)) cp_->setModel(model);
  if (cp_->getExtractCallback() == nullptr) {
    extractCallback_.reset(new (getEnv()) KivQelExtractCallbackI(getEnv(), this));
    cp_->setExtractCallback(extractCallback_.get());
  }
  return true;
}

void KivQelCpModelI::ExtractCallbackDeleter::operator()(KivQelExtractCallbackI* callback) const { delete callback; }

KivAlgorithmI* KivQelCpModelI::getSolvingAlgorithm() const { return cp_; }

KivQelSolutionGetterI* KivQelCpModelI::makeSolutionGetter() {
  return new (getEnv()) KivQelCpSolutionGetterI(getEnv(), cp_, this);
}

KivQelModel::KivQelModel(const KivQelModelDefinition& definition, const KivCP& cp) : impl_(nullptr) {
  KivQelModelDefinitionI* def = definition.getImpl();
  if (def == nullptr) throw KivQelImplMissing("include/kivqel/kivqelmodeldefinition", 78);
  impl_ = new (def->getEnv()) KivQelCpModelI(def->getEnv(), def, cp, def->getSettings());
}

// ---- solution getter ---------------------------------------------------------------------------------

KivQelCpSolutionGetterI::KivQelCpSolutionGetterI(KivEnvI* env, KivCPI* cp, KivQelModelI* model)
    : KivQelDefaultSolutionGetterI(env, cp, model), cp_(cp) {}

KivQelCpSolutionGetterI::~KivQelCpSolutionGetterI() = default;

bool KivQelCpSolutionGetterI::hasObjective() const { return cp_ != nullptr && cp_->hasObjective(); }

KivNum KivQelCpSolutionGetterI::getObjValue() const {
  if (cp_ == nullptr) throw KivQelNoSolutionAvailable();
  return cp_->getObjValue();
}

KivNum KivQelCpSolutionGetterI::getObjValue(KivInt index) const {
  if (cp_ == nullptr) throw KivQelNoSolutionAvailable();
  return cp_->getObjValue(index);
}
