// The model evaluator's view of a solution getter: while expressions are evaluated against a
// solution, the bridge stands in the environment's default evaluator and forwards its value
// requests to the getter. The data expressions of a model bound to a solver object are evaluated
// by that solver's own model evaluator (post-processing elements, script blocks): the bridge
// stands there too, so that every evaluation of the model reads the same solution.
#pragma once

#include "kivqel/eval/label_callback.h"

class KivModelEvaluatorI;
class KivQelSolutionGetterI;

class KivQelSolutionGetterBridge : public KivModelEvaluatorSolutionGetterI {
  KIV_RTTI_DECLARE(KivQelSolutionGetterBridge)
public:
  // Takes each evaluator's current getter aside (as previous) and installs itself.
  KivQelSolutionGetterBridge(KivEnvI* env, KivQelSolutionGetterI* getter);
  // Removes itself and re-installs the previous getters.
  ~KivQelSolutionGetterBridge() override;
  KivQelSolutionGetterBridge(const KivQelSolutionGetterBridge&) = delete;
  KivQelSolutionGetterBridge& operator=(const KivQelSolutionGetterBridge&) = delete;

  KivNum getValue(KivNumVarI* var) override;
  KivNum getSlack(KivExtractableI* constraint) override;
  KivNum getDual(KivExtractableI* constraint) override;
  KivNum getReducedCost(KivExtractableI* variable) override;
  bool isActive() override { return true; }
  // The schedule of the getter's solution (the CP getter's; other getters hold none).
  bool hasSchedule() override;
  KivInt getIntervalValue(KivIntervalVarI* interval, KivInt kind) override;
  // The getter's neighbours from the first interval on (an order longer than the sequence is
  // refused as cyclic).
  bool getSequenceOrder(KivIntervalSequenceVarI* sequence, std::vector<KivIntervalVarI*>& order) override;
  bool getAtomHeight(KivExtractableI* atom, KivInt& height) override;
  KivInt getStateFunctionValue(KivExtractableI* function, KivInt query, KivInt argument) override;
  // Whether the getter's model holds its integrality relaxation.
  bool isRelaxed() const;
  bool hasConvertedIntegerVariables() const override { return isRelaxed(); }

  KivQelSolutionGetterI* getGetter() const { return getter_; }
  // The getter the default evaluator had before (null when none).
  KivModelEvaluatorSolutionGetterBaseI* getPrevious() const { return slots_[0].previous; }

private:
  struct Slot {
    KivModelEvaluatorI* evaluator = nullptr;
    KivModelEvaluatorSolutionGetterBaseI* previous = nullptr;
  };
  void install(Slot& slot, KivModelEvaluatorI* evaluator);

  KivQelSolutionGetterI* getter_;
  // The default evaluator, then the solver's evaluator when it is another one.
  Slot slots_[2];
};

// The environment's default model evaluator, or null.
KivModelEvaluatorI* KivQelDefaultModelEvaluator(KivEnvI* env);
