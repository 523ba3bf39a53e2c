// The solution getter's evaluator bridge, its evaluations of expressions against the solution,
// and the warning about objects the solver never received.
#include "kivqel/private/solution_getter_bridge.h"

#include <sstream>

#include "kiv/algorithm.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/model_evaluator.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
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
  // The result is null when env is null, when it has no default evaluator, or when that evaluator
  // is not a KivModelEvaluatorI, so callers have to test it.
  return env != nullptr ? dynamic_cast<KivModelEvaluatorI*>(env->getDefaultEvaluator()) : nullptr;
}

// ---- the bridge -------------------------------------------------------------------------------------

KivQelSolutionGetterBridge::KivQelSolutionGetterBridge(KivEnvI* env, KivQelSolutionGetterI* getter)
    : KivModelEvaluatorSolutionGetterI(env, getter->getAlgorithm()), getter_(getter) {
  KivModelEvaluatorI* evaluator = KivQelDefaultModelEvaluator(env);
  install(slots_[0], evaluator);
  KivAlgorithmI* algorithm = getter->getAlgorithm();
  auto* own = algorithm != nullptr ? dynamic_cast<KivModelEvaluatorI*>(algorithm->getModelEvaluator()) : nullptr;
  // An algorithm may answer with the environment's default evaluator. Installing on it twice would
  // save this bridge as its own previous getter in the second slot, and the destructor would then
  // put a dying bridge back.
  if (own != evaluator) install(slots_[1], own);
}

// The displaced getter is read and saved before it is removed, since the destructor needs it
// later. A null evaluator leaves the slot untouched, and the destructor passes over a slot that
// has no evaluator.
void KivQelSolutionGetterBridge::install(Slot& slot, KivModelEvaluatorI* evaluator) {
  if (evaluator == nullptr) return;
  slot.previous = evaluator->getSolutionGetter();
  if (slot.previous != nullptr) evaluator->removeSolutionGetter(slot.previous);
  evaluator->setSolutionGetter(this);
  slot.evaluator = evaluator;
}

// Each evaluator first lets go of the bridge and then gets its former getter back. The saved
// getter is a plain pointer that the bridge does not own, so it has to outlive the bridge.
KivQelSolutionGetterBridge::~KivQelSolutionGetterBridge() {
  for (Slot& slot : slots_) {
    if (slot.evaluator == nullptr) continue;
    slot.evaluator->removeSolutionGetter(this);
    if (slot.previous != nullptr) slot.evaluator->setSolutionGetter(slot.previous);
  }
}

KivNum KivQelSolutionGetterBridge::getValue(KivNumVarI* var) { return getter_->getNumValue(var); }

KivNum KivQelSolutionGetterBridge::getSlack(KivExtractableI* constraint) {
  // The cast yields null for an extractable that is not a KivConstraintI, and getter_ is then
  // asked with null. The two methods below hand on their argument in the same way.
  return getter_->getSlack(dynamic_cast<KivConstraintI*>(constraint));
}

KivNum KivQelSolutionGetterBridge::getDual(KivExtractableI* constraint) {
  return getter_->getDual(dynamic_cast<KivConstraintI*>(constraint));
}

KivNum KivQelSolutionGetterBridge::getReducedCost(KivExtractableI* variable) {
  return getter_->getReducedCost(dynamic_cast<KivNumVarI*>(variable));
}

bool KivQelSolutionGetterBridge::hasSchedule() { return getter_->hasScheduleValues(); }

KivInt KivQelSolutionGetterBridge::getIntervalValue(KivIntervalVarI* interval, KivInt kind) {
  return getter_->getIntervalValue(interval, kind);
}

bool KivQelSolutionGetterBridge::getSequenceOrder(KivIntervalSequenceVarI* sequence,
                                                  std::vector<KivIntervalVarI*>& order) {
  // The order is filled in first. The returned flag tells whether the solution has schedule values
  // at all, not whether this sequence was found.
  getter_->getSequenceOrder(sequence, order);
  return getter_->hasScheduleValues();
}

bool KivQelSolutionGetterBridge::getAtomHeight(KivExtractableI* atom, KivInt& height) {
  return getter_->getAtomHeight(atom, height);
}

KivInt KivQelSolutionGetterBridge::getStateFunctionValue(KivExtractableI* function, KivInt query, KivInt argument) {
  // This cast is unchecked, unlike the ones above, so function must really be a
  // KivStateFunctionExprI.
  return getter_->getStateValue(static_cast<KivStateFunctionExprI*>(function), query, argument);
}

bool KivQelSolutionGetterBridge::isRelaxed() const {
  KivQelModelI* model = getter_->getModel();
  return model != nullptr && model->getIntegerRelaxation() != nullptr;
}

// ---- the getter's side ------------------------------------------------------------------------------

KivQelSolutionBridgeSlot::~KivQelSolutionBridgeSlot() { delete bridge; }

// Nested users share one bridge. Two nested uses take the count through 1, 2, 1, 0: the bridge is
// built at the first step, which swaps the evaluators' getters, and deleted at the last, which
// swaps them back.
void KivQelSolutionGetterI::acquireBridge() {
  if (bridge_.users == 0 && bridge_.bridge == nullptr)
    bridge_.bridge = new (getEnv()) KivQelSolutionGetterBridge(getEnv(), this);
  ++bridge_.users;
  if (!hasSolution()) throw KivQelNoSolutionAvailable();
}

void KivQelSolutionGetterI::releaseBridge() {
  // The count stops at zero. A release without a user still reaches the delete, which does nothing
  // on a null bridge.
  if (bridge_.users > 0) --bridge_.users;
  if (bridge_.users > 0) return;
  delete bridge_.bridge;
  bridge_.bridge = nullptr;
}

void KivQelSolutionGetterI::releaseBridgeHandle(KivQelSolutionGetterI* getter) {
  if (getter != nullptr) getter->releaseBridge();
}

KivQelSolutionBridgeUse::KivQelSolutionBridgeUse(KivQelSolutionGetterI* getter) : getter_(getter) {
  // Acquiring counts the user before it checks for a solution; the guard of that one user gives
  // it back when the check raises.
  struct Pending {
    KivQelSolutionGetterI* getter;
    ~Pending() {
      if (getter != nullptr) getter->releaseBridge();
    }
  } pending{getter_};
  getter_->acquireBridge();
  // From here the destructor of the finished object owes the release. With the pointer left set,
  // the count would fall back when the constructor ends, and a sole user would lose its bridge
  // before evaluating.
  pending.getter = nullptr;
}

KivQelSolutionBridgeUse::~KivQelSolutionBridgeUse() { getter_->releaseBridge(); }

namespace {

// A missing default evaluator is reported with the same exception as a missing solution.
KivModelEvaluatorI* evaluatorOf(KivQelSolutionGetterI* getter) {
  KivModelEvaluatorI* evaluator = KivQelDefaultModelEvaluator(getter->getEnv());
  if (evaluator == nullptr) throw KivQelNoSolutionAvailable();
  return evaluator;
}

}  // namespace

KivInt KivQelSolutionGetterI::evalIntExpr(KivIntExprI* expression) {
  // The use has to exist before the evaluator is asked, because the bridge passes the evaluator's
  // requests for variable values on to this getter. It is released after the result is computed,
  // and also when the evaluation throws.
  KivQelSolutionBridgeUse use(this);
  return evaluatorOf(this)->evaluate(expression);
}

KivNum KivQelSolutionGetterI::evalNumExpr(KivNumExprI* expression) {
  KivQelSolutionBridgeUse use(this);
  return evaluatorOf(this)->evaluate(expression);
}

// ---- objects the solver never received -------------------------------------------------------------

bool KivQelDefaultSolutionGetterI::warnsUnextracted() const {
  KivQelSettingsI* settings = model_ != nullptr ? model_->getSettings() : nullptr;
  if (settings == nullptr || !settings->getNames() || !settings->getWarnings()) return false;
  KivQelErrorHandlerI* handler = settings->getErrorHandler();
  // At least two warnings must still be open: with a maximum of 10, a count of 8 passes (2 > 1)
  // and a count of 9 does not.
  return handler != nullptr && handler->getMaxWarnings() - handler->getWarningCount() > 1;
}

void KivQelSolutionGetterI::warnUnextracted(const KivExtractableI* object) const {
  // The order of the tests matters. An object held back because warnings are off or nearly used up
  // never reaches addUnique, so it is not entered in reported_ and can still be warned about
  // later.
  if (object == nullptr || !warnsUnextracted() || reported_.addUnique(const_cast<KivExtractableI*>(object), 0) != 0)
    return;
  std::ostringstream name;
  if (object->getName() != nullptr) KivQelPrintName(name, object->getName());
  KivQelMessageImpl message(KivQelKeyId::GENERATE_206_ELEMENT_OBSOLETE_VAR);
  message.addStringArgument(name.str());
  // The model, its settings and the handler are known to be non-null here, because
  // warnsUnextracted answers false when one of them is missing.
  model_->getSettings()->getErrorHandler()->reportWarning(message, KivQelGetLocation(object));
}
