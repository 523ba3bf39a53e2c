// The model object's caches of the current solution, and what drops them: a change of the
// generated model heard on the solver object's environment, a solve started from a script, the
// start of post-processing.
#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/change.h"
#include "kiv/env.h"
#include "kiv/plugin.h"
#include "kivqel/model.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/solution_getter.h"

// Registered with the plug-in registry of the solver object's environment, tied to the solver
// object: it hears the changes of the objects the solver extracted and the changes that name no
// object, and drops the model object's solution caches.
class KivQelModelI::ChangeListenerNotifierPlugIn : public KivNotifiedPlugIn {
public:
  ChangeListenerNotifierPlugIn(KivEnvI* env, KivAlgorithmI* algorithm, KivQelModelI* model)
      : KivNotifiedPlugIn(env, algorithm), model_(model) {}
  ~ChangeListenerNotifierPlugIn() override;

  void notify(KivChange* change, KivExtractableI*) override {
    if (solverGone_ != 0) {
      getEnv()->getPlugInRegistry()->removeNotified(this);
      return;
    }
    // Before the model is generated there is no solution to answer for; destructions sweep the
    // environment and change none either.
    if (!model_->isGenerated()) return;
    if (change != nullptr && (change->isType(KivRemoveFromAllChange::GetTypeInfo()) ||
                              change->isType(KivDestroyExtractableArray::GetTypeInfo())))
      return;
    model_->clearCaches(false);
  }

  void algorithmRemoved(KivAlgorithmI* algorithm) override {
    if (algorithm == nullptr || static_cast<KivAttachedAlgorithmI*>(algorithm) != getAlgorithm()) return;
    setAlgorithm(nullptr);
    solverGone_ = 1;
    model_->algorithmEnded(algorithm);
  }

private:
  KivQelModelI* model_;
  // Set once the solver object left its environment: the next change unregisters the plug-in.
  KivInt solverGone_ = 0;
};

KivQelModelI::ChangeListenerNotifierPlugIn::~ChangeListenerNotifierPlugIn() = default;

void KivQelModelI::listenToChanges() {
  KivAlgorithmI* algorithm = getSolvingAlgorithm();
  if (algorithm == nullptr || changeListener_ != nullptr) return;
  KivEnvI* env = algorithm->getEnv();
  changeListener_ = new (env) ChangeListenerNotifierPlugIn(env, algorithm, this);
  env->getPlugInRegistry()->addNotified(changeListener_);
}

void KivQelModelI::endChangeListener() {
  if (changeListener_ == nullptr) return;
  KivEnvI* env = changeListener_->getEnv();
  KivPlugInRegistry* registry = env->getPlugInRegistry();
  if (registry != nullptr && registry->hasNotified(changeListener_)) registry->removeNotified(changeListener_);
  // An ending environment gives its memory back at once.
  if (!env->isEnding()) delete changeListener_;
  changeListener_ = nullptr;
}

void KivQelModelI::clearCaches(bool resetPostProcessing) {
  dropElementHandles();
  // The solution collections and the values of the elements declared for post-processing are the
  // values kept for a solution.
  if (table_ != nullptr) {
    table_->clearSolutionCache();
    if (resetPostProcessing) table_->resetPostProcessing();
  }
  KivAdvModelEvaluatorI* generation = nullptr;
  if (loader_ != nullptr) {
    generation = loader_->getFactory().getEvaluator();
    loader_->getFactory().clearEvaluator();
  }
  // The solution getters evaluate through the default evaluator of their environment, whose nodes
  // hold the values of the last solution they read: a solver other than the generation's evaluator
  // (the CP solver's) moves on without telling it.
  KivAlgorithmI* algorithm = getSolvingAlgorithm();
  auto* values = algorithm != nullptr ? dynamic_cast<KivAdvModelEvaluatorI*>(getEnv()->getDefaultEvaluator()) : nullptr;
  if (values != nullptr && values != generation) values->clearExtracted();
}

void KivQelResetAttachedModel(KivAlgorithmI* algorithm) {
  if (KivQelModelI* model = KivQelGetAttachedModel(algorithm)) model->clearCaches(true);
}
