// Label callbacks and solution getters. A label callback is told the label of a violated
// labelled constraint, with the generator contexts in which the constraint was met; the model
// evaluator finds it under its any-property "__ForAll_Callback". A solution getter supplies the
// variable values of a solution: while one is set and active, the evaluator's float evaluation of
// a numeric variable answers the getter's value.
#pragma once

#include <vector>

#include "kiv/qel_object.h"
#include "kiv/rtti.h"
#include "kiv/solution_manager.h"
#include "kiv/types.h"

class KivAdvModelEvaluatorI;
class KivExtractableI;
class KivNumVarI;

class KivLabelCallbackI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivLabelCallbackI)
public:
  explicit KivLabelCallbackI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivLabelCallbackI() override;
  // The label text of a violated constraint; the answer goes back to the evaluator.
  virtual KivInt label(const char* text) = 0;
  // label, then the pending flag is cleared.
  virtual KivInt onLabel(const char* text);
  virtual void setEvaluator(KivAdvModelEvaluatorI* evaluator);
  // The labelled constraint being reported; the current object is cleared.
  virtual void update(KivExtractableI* extractable);

  KivAdvModelEvaluatorI* getEvaluator() const { return evaluator_; }
  KivExtractableI* getCurrentExtractable() const { return currentExtractable_; }
  void* getCurrentObject() const { return currentObject_; }

protected:
  KivAdvModelEvaluatorI* evaluator_ = nullptr;
  void* currentObject_ = nullptr;
  KivExtractableI* currentExtractable_ = nullptr;
  KivInt pending_ = 0;
};

// A label callback that follows the generator contexts (the foralls) of the evaluation.
class KivAdvLabelCallbackI : public KivLabelCallbackI {
  KIV_RTTI_DECLARE(KivAdvLabelCallbackI)
public:
  using KivLabelCallbackI::KivLabelCallbackI;
  ~KivAdvLabelCallbackI() override;
  // The first context pushed on an empty stack becomes the outermost one.
  virtual void pushContext(KivExtractableI* context);
  // Removes the innermost context and clears the current object and extractable; the outermost
  // context is cleared when the stack empties.
  virtual void popContext(KivExtractableI* context);
  // The current extractable, and the first word of the record as current object.
  virtual void setCurrent(KivExtractableI* extractable, void** record);

  KivInt getContextCount() const { return static_cast<KivInt>(contexts_.size()); }
  KivExtractableI* getOutermostContext() const { return outermost_; }
  // One language value per generator of the open iterations (the evaluator's makeMapIndexArray),
  // rebuilt when the evaluator moved to another combination since it was built; empty without a
  // context.
  const std::vector<KivQelObject>& getMapIndexArray();
  // A language value evaluated by the callback's evaluator.
  KivQelObject evaluate(const KivQelObject& value);

private:
  std::vector<KivExtractableI*> contexts_;
  KivExtractableI* outermost_ = nullptr;
  KivInt cachedCount_ = -1;
  std::vector<KivQelObject> indexArray_;
};

// The solution values the evaluator reads while the getter is active.
class KivModelEvaluatorSolutionGetterI : public KivModelEvaluatorSolutionGetterBaseI {
  KIV_RTTI_DECLARE(KivModelEvaluatorSolutionGetterI)
public:
  KivModelEvaluatorSolutionGetterI(KivEnvI* env, void* object) : KivModelEvaluatorSolutionGetterBaseI(env, object) {}
  ~KivModelEvaluatorSolutionGetterI() override;
  // The solution value of a numeric variable.
  virtual KivNum getValue(KivNumVarI* var) = 0;
  // The dual value and the slack of a constraint, the reduced cost of a variable (the object may
  // be null when the expression asked about stands for none); 0 here, for getters of solutions
  // without them.
  virtual KivNum getDual(KivExtractableI* constraint);
  virtual KivNum getSlack(KivExtractableI* constraint);
  virtual KivNum getReducedCost(KivExtractableI* variable);
  // False here.
  virtual bool isActive();
};
