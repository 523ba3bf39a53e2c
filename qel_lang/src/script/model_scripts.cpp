// The model's post-processing script blocks, run with the solution visible to the evaluator.
#include "kiv/algorithm.h"
#include "kiv/constraint.h"
#include "kiv/model_evaluator.h"
#include "kiv/variables.h"
#include "kivqel/eval/label_callback.h"
#include "kivqel/model.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/script/scripting.h"
#include "kivqel/solution_getter.h"

namespace {

// Forwards the evaluator's questions about the solution to the model's getter.
class SolutionBridge : public KivModelEvaluatorSolutionGetterI {
public:
  SolutionBridge(KivEnvI* env, KivQelSolutionGetterI* getter)
      : KivModelEvaluatorSolutionGetterI(env, getter->getAlgorithm()), getter_(getter) {}
  KivNum getValue(KivNumVarI* var) override { return getter_->getValue(static_cast<KivNumExprI*>(var)); }
  KivNum getDual(KivExtractableI* constraint) override {
    auto* c = dynamic_cast<KivConstraintI*>(constraint);
    return c != nullptr && getter_->hasDual(c) ? getter_->getDual(c) : 0;
  }
  KivNum getSlack(KivExtractableI* constraint) override {
    auto* c = dynamic_cast<KivConstraintI*>(constraint);
    return c != nullptr && getter_->hasSlack(c) ? getter_->getSlack(c) : 0;
  }
  KivNum getReducedCost(KivExtractableI* variable) override {
    auto* v = dynamic_cast<KivNumVarI*>(variable);
    return v != nullptr && getter_->hasReducedCost(v) ? getter_->getReducedCost(v) : 0;
  }
  bool isActive() override { return true; }

private:
  KivQelSolutionGetterI* getter_;
};

}  // namespace

KivQelScriptSolutionBridge::KivQelScriptSolutionBridge(KivQelModelI* model) {
  KivQelSolutionGetterI* getter = model->getSolutionGetter();
  if (getter == nullptr || !getter->hasSolution()) throw KivQelNoSolutionAvailable();
  KivAlgorithmI* algorithm = model->getAlgorithm();
  evaluator_ = algorithm != nullptr ? dynamic_cast<KivModelEvaluatorI*>(algorithm->getModelEvaluator()) : nullptr;
  if (evaluator_ == nullptr) return;
  previous_ = evaluator_->getSolutionGetter();
  if (previous_ != nullptr) evaluator_->removeSolutionGetter(previous_);
  bridge_ = new (getter->getEnv()) SolutionBridge(getter->getEnv(), getter);
  evaluator_->setSolutionGetter(bridge_);
}

KivQelScriptSolutionBridge::~KivQelScriptSolutionBridge() {
  if (evaluator_ == nullptr) return;
  evaluator_->removeSolutionGetter(bridge_);
  delete bridge_;
  if (previous_ != nullptr) evaluator_->setSolutionGetter(previous_);
}

void KivQelModelI::runPostProcessingBlocks() {
  if (scripting_ == nullptr) return;
  for (KivQelScriptingThunkInfo* block : scripting_->getPostProcessingBlocks()) {
    scripting_->refreshModelProxy(block);
    KivQelScriptSolutionBridge bridge(this);
    scripting_->runBlock(block);
  }
}
