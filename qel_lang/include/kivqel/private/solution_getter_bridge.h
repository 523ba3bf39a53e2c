// The model evaluator's view of a solution getter: while expressions are evaluated against a
// solution, the bridge stands in the environment's default evaluator and forwards its value
// requests to the getter.
#pragma once

#include "kivqel/eval/label_callback.h"

class KivModelEvaluatorI;
class KivQelSolutionGetterI;

class KivQelSolutionGetterBridge : public KivModelEvaluatorSolutionGetterI {
  KIV_RTTI_DECLARE(KivQelSolutionGetterBridge)
public:
  // Takes the evaluator's current getter aside (as previous) and installs itself.
  KivQelSolutionGetterBridge(KivEnvI* env, KivQelSolutionGetterI* getter);
  // Removes itself and re-installs the previous getter.
  ~KivQelSolutionGetterBridge() override;
  KivQelSolutionGetterBridge(const KivQelSolutionGetterBridge&) = delete;
  KivQelSolutionGetterBridge& operator=(const KivQelSolutionGetterBridge&) = delete;

  KivNum getValue(KivNumVarI* var) override;
  KivNum getSlack(KivExtractableI* constraint) override;
  KivNum getDual(KivExtractableI* constraint) override;
  KivNum getReducedCost(KivExtractableI* variable) override;
  bool isActive() override { return true; }
  // Whether the getter's model holds its integrality relaxation.
  bool isRelaxed() const;

  KivQelSolutionGetterI* getGetter() const { return getter_; }
  KivModelEvaluatorSolutionGetterBaseI* getPrevious() const { return previous_; }

private:
  KivQelSolutionGetterI* getter_;
  KivModelEvaluatorI* evaluator_;
  KivModelEvaluatorSolutionGetterBaseI* previous_ = nullptr;
};

// The environment's default model evaluator, or null.
KivModelEvaluatorI* KivQelDefaultModelEvaluator(KivEnvI* env);
