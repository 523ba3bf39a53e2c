// The solution getter's evaluator bridge, its evaluations of expressions against the solution,
// and the warning about objects the solver never received.
#include "kivqel/private/solution_getter_bridge.h"

#include <sstream>

#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/model_evaluator.h"
#include "kiv/variables.h"
#include "kivqel/error_handler.h"
#include "kivqel/error_reports.h"
#include "kivqel/exception.h"
#include "kivqel/message.h"
#include "kivqel/model.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/printer.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"

KIV_RTTI_DEFINE(KivQelSolutionGetterBridge, KivModelEvaluatorSolutionGetterI)

KivModelEvaluatorI* KivQelDefaultModelEvaluator(KivEnvI* env) {
  return env != nullptr ? dynamic_cast<KivModelEvaluatorI*>(env->getDefaultEvaluator()) : nullptr;
}

// ---- the bridge -------------------------------------------------------------------------------------

KivQelSolutionGetterBridge::KivQelSolutionGetterBridge(KivEnvI* env, KivQelSolutionGetterI* getter)
    : KivModelEvaluatorSolutionGetterI(env, getter->getAlgorithm()),
      getter_(getter),
      evaluator_(KivQelDefaultModelEvaluator(env)) {
  if (evaluator_ == nullptr) return;
  previous_ = evaluator_->getSolutionGetter();
  if (previous_ != nullptr) evaluator_->removeSolutionGetter(previous_);
  evaluator_->setSolutionGetter(this);
}

KivQelSolutionGetterBridge::~KivQelSolutionGetterBridge() {
  if (evaluator_ == nullptr) return;
  evaluator_->removeSolutionGetter(this);
  if (previous_ != nullptr) evaluator_->setSolutionGetter(previous_);
}

KivNum KivQelSolutionGetterBridge::getValue(KivNumVarI* var) {
  return getter_->getValue(static_cast<KivNumExprI*>(var));
}

KivNum KivQelSolutionGetterBridge::getSlack(KivExtractableI* constraint) {
  return getter_->getSlack(dynamic_cast<KivConstraintI*>(constraint));
}

KivNum KivQelSolutionGetterBridge::getDual(KivExtractableI* constraint) {
  return getter_->getDual(dynamic_cast<KivConstraintI*>(constraint));
}

KivNum KivQelSolutionGetterBridge::getReducedCost(KivExtractableI* variable) {
  return getter_->getReducedCost(dynamic_cast<KivNumVarI*>(variable));
}

bool KivQelSolutionGetterBridge::isRelaxed() const {
  KivQelModelI* model = getter_->getModel();
  return model != nullptr && model->getIntegerRelaxation() != nullptr;
}

// ---- the getter's side ------------------------------------------------------------------------------

KivQelSolutionBridgeSlot::~KivQelSolutionBridgeSlot() { delete bridge; }

void KivQelSolutionGetterI::acquireBridge() {
  if (bridge_.users == 0 && bridge_.bridge == nullptr)
    bridge_.bridge = new (getEnv()) KivQelSolutionGetterBridge(getEnv(), this);
  ++bridge_.users;
  if (!hasSolution()) throw KivQelNoSolutionAvailable();
}

void KivQelSolutionGetterI::releaseBridge() {
  if (bridge_.users > 0) --bridge_.users;
  if (bridge_.users > 0) return;
  delete bridge_.bridge;
  bridge_.bridge = nullptr;
}

void KivQelSolutionGetterI::releaseBridgeHandle(KivQelSolutionGetterI* getter) {
  if (getter != nullptr) getter->releaseBridge();
}

namespace {

// Holds one user of the getter's bridge for the duration of an evaluation.
class BridgeUse {
public:
  explicit BridgeUse(KivQelSolutionGetterI* getter) : getter_(getter) {
    try {
      getter_->acquireBridge();
    } catch (...) {
      getter_->releaseBridge();
      throw;
    }
  }
  ~BridgeUse() { getter_->releaseBridge(); }
  BridgeUse(const BridgeUse&) = delete;
  BridgeUse& operator=(const BridgeUse&) = delete;

private:
  KivQelSolutionGetterI* getter_;
};

KivModelEvaluatorI* evaluatorOf(KivQelSolutionGetterI* getter) {
  KivModelEvaluatorI* evaluator = KivQelDefaultModelEvaluator(getter->getEnv());
  if (evaluator == nullptr) throw KivQelNoSolutionAvailable();
  return evaluator;
}

}  // namespace

KivInt KivQelSolutionGetterI::evalIntExpr(KivIntExprI* expression) {
  BridgeUse use(this);
  return evaluatorOf(this)->evaluate(expression);
}

KivNum KivQelSolutionGetterI::evalNumExpr(KivNumExprI* expression) {
  BridgeUse use(this);
  return evaluatorOf(this)->evaluate(expression);
}

// ---- objects the solver never received -------------------------------------------------------------

bool KivQelDefaultSolutionGetterI::warnsUnextracted() const {
  KivQelSettingsI* settings = model_ != nullptr ? model_->getSettings() : nullptr;
  if (settings == nullptr || !settings->getNames() || !settings->getWarnings()) return false;
  KivQelErrorHandlerI* handler = settings->getErrorHandler();
  return handler != nullptr && handler->getMaxWarnings() - handler->getWarningCount() > 1;
}

void KivQelSolutionGetterI::warnUnextracted(const KivExtractableI* object) const {
  if (object == nullptr || !warnsUnextracted() || reported_.addUnique(const_cast<KivExtractableI*>(object), 0) != 0)
    return;
  std::ostringstream name;
  if (object->getName() != nullptr) KivQelPrintName(name, object->getName());
  KivQelMessageImpl message(KivQelKeyId::GENERATE_206_ELEMENT_OBSOLETE_VAR);
  message.addStringArgument(name.str());
  model_->getSettings()->getErrorHandler()->reportWarning(message, KivQelGetLocation(object));
}
