// The model object's steps after a solve: post-processing, result publishers, never-used warnings,
// and the main block entry.
#include "kiv/env.h"
#include "kiv/scope_guard.h"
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
#include "kivqel/profiler_section.h"
#include "kivqel/result_publisher.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"
#include "kivqel/value.h"

// Takes a solved model through its post-processing: a solution is ensured, stale values are
// dropped, the post-processing blocks run, and then the result publishers get their turn. The
// publishers borrow the model and the error handler from the run that calls them, and reach
// elements through that model. Scope guards close the profiler sections and the controller's run
// in reverse order of their opening. The flag forceUsageDone_ links the forced loading of elements
// with the never-used warnings, so that one makes the other unnecessary.
KIV_RTTI_DEFINE(KivQelResultPublisherI, KivRttiEnvObjectI)

namespace {

constexpr const char* modelPostModelUnit = "src/kivqelmodel";
constexpr const char* SourceUnit = "src/kivqeldatasource";

// Profiler section kinds of the model's steps.
constexpr int PostProcessingSection = 7;
constexpr int PublishResultsSection = 8;
constexpr int UserSection = 10;

}  // namespace

// ---- result publishers ----------------------------------------------------------------------------

KivQelResultPublisherI::~KivQelResultPublisherI() = default;

// Raises an assertion failure while no handler is set, so callers need not test the result for
// null; publishResults sets it just before publish.
KivQelErrorHandlerI* KivQelResultPublisherI::getErrorHandler() const {
  if (errorHandler_ == nullptr) throw KivQelAssertFailed(SourceUnit, 1993);
  return errorHandler_;
}

KivQelModelI* KivQelResultPublisherI::getModel() const {
  if (model_ == nullptr) throw KivQelAssertFailed(SourceUnit, 1980);
  return model_;
}

KivQelElementI* KivQelResultPublisherI::getElement(const char* name) const { return getModel()->getElement(name); }

// A leading \x01 marks the rest of the text as an element's name: "\x01out" gives the text value
// of the element "out", while "out" and null come back unchanged. A missing table, an unknown name
// and a value that is not text all raise the same error, carrying the name.
const char* KivQelResultPublisherI::resolveText(const char* text) const {
  if (text == nullptr || text[0] != '\x01') return text;
  const char* name = text + 1;
  KivQelElementTable* table = getModel()->getElementTable();
  const KivQelValue* value = table != nullptr ? table->find(name) : nullptr;
  if (value == nullptr || value->getKind() != KivQelValue::Text) {
    KivQelExceptionImpl error(KivQelKeyId::DATA_018_DATA_LOADER_ELEMENT_STRING_UNDEFINED);
    error.addStringArgument(name);
    throw error;
  }
  return value->getText();
}

// ---- the model's steps ------------------------------------------------------------------------------

void KivQelModelI::addResultPublisher(KivQelResultPublisherI* publisher) { resultPublishers_.push_back(publisher); }

void KivQelModelI::postProcess() {
  if (postProcessListener_ != nullptr) postProcessListener_->postProcessingBegins(this);
  KivQelProfilerI* profiler = settings_->getProfiler();
  // The runtime's section is closed first so that post-processing is not counted in it.
  if (profiler != nullptr) profiler->closeSection(UserSection);
  ensureSolution();
  if (loader_ == nullptr) throw KivQelAssertFailed(modelPostModelUnit, 3088);
  // Solution collections of an earlier solve are stale now, and so are the values of the elements
  // declared for post-processing: they are computed again when read.
  clearCaches(true);
  // The flag stays set when a step raises; the listener then hears no end.
  loader_->setPostProcessingFlag(true);
  {
    // The runtime's "USER" section opens again however the steps end.
    KivAtScopeExit reopenUser([profiler] {
      if (profiler != nullptr) profiler->beginSection(UserSection, nullptr);
    });
    // Declared after reopenUser and so destroyed before it: this section closes before the "USER"
    // section opens again.
    KivQelProfilerSection section(settings_, PostProcessingSection, nullptr);
    KivQelExecutionControllerI* controller = settings_->getExecutionController();
    controller->beginModelRun(this);
    // Stays false only when a step raises, and the guard then reports the run's end with 0.
    bool told = false;
    KivAtScopeExit endRun([&] {
      if (!told) controller->endModelRun(this, 0);
    });
    runPostProcessingBlocks();
    if (settings_->getForceUsage()) {
      // Loading everything counts as use, so the flag set next suppresses the never-used check
      // below.
      table_->loadAll(true);
      forceUsageDone_ = true;
    }
    publishResults();
    if (settings_->getWarnings() && !settings_->getSkipWarnNeverUsedElements() && !forceUsageDone_) checkNeverUsed();
    // Set before the call, so that the guard does not report a second end if endModelRun itself
    // raises.
    told = true;
    controller->endModelRun(this, settings_->getErrorHandler()->ok());
  }
  loader_->setPostProcessingFlag(false);
  if (postProcessListener_ != nullptr) postProcessListener_->postProcessingEnded(this);
}

void KivQelModelI::publishResults() {
  KivQelErrorHandlerI* handler = settings_->getErrorHandler();
  for (KivQelResultPublisherI* publisher : resultPublishers_) {
    // A null entry is noticed only when its turn comes, after the publishers before it have
    // published.
    if (publisher == nullptr) throw KivQelAssertFailed(modelPostModelUnit, 2861);
    KivQelProfilerSection section(settings_, PublishResultsSection, publisher->getName());
    publisher->setModel(this);
    publisher->setErrorHandler(handler);
    publisher->publish();
  }
}

// Reports once at most through postProcess, which tests the flag set here; without an element
// table the flag stays as it was.
void KivQelModelI::checkNeverUsed() {
  if (table_ == nullptr) return;
  // With a main block, post-processing elements may be read by a later post-processing run.
  table_->reportNeverUsed(scripting_ != nullptr && scripting_->getMainBlock() != nullptr);
  forceUsageDone_ = true;
}

KivQelPostProcessListenerI::~KivQelPostProcessListenerI() = default;

// A repeated call does nothing. The model is taken off the environment's list only when there is
// no local environment and the list still exists.
void KivQelModelI::releaseFromEnvironment() {
  if (released_) return;
  released_ = true;
  if (env_->getLocalEnv() == nullptr && env_->destroyables != nullptr) env_->removeDestroyable(this);
}

bool KivQelModelI::isCloudMode() { return KivQelGetCloudMode(); }

// The name is resolved against the model source's name, or against null when there is no
// definition or source.
const char* KivQelModelI::resolveModelRelative(const char* name) {
  KivQelModelSourceI* source = definition_ != nullptr ? definition_->getModelSource() : nullptr;
  return settings_->getResourceResolver()->resolve(source != nullptr ? source->getName() : nullptr, name);
}
