// Label callbacks: the object an algorithm holds under its any-property "__ForAll_Callback". It is
// told of labelled constraints (the constraint, then its label text), and, in its advanced form, of
// the foralls being walked (the generator contexts) and of the instance being reported with its
// marker. The model evaluator reports violated labelled constraints to it, the solver objects the
// labelled constraints they extract; whoever reads the property reads it as a KivLabelCallbackI.
#pragma once

#include <vector>

#include "kiv/qel_object.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivAdvModelEvaluatorI;
class KivExtractableI;

class KivLabelCallbackI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivLabelCallbackI)
public:
  explicit KivLabelCallbackI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivLabelCallbackI() override;
  // The label text of the current constraint; the answer goes back to the caller.
  virtual KivInt label(const char* text) = 0;
  // label, then the per-label word is cleared.
  virtual KivInt onLabel(const char* text);
  virtual void setEvaluator(KivAdvModelEvaluatorI* evaluator);
  // The labelled constraint being reported; the current marker is cleared.
  virtual void update(KivExtractableI* extractable);

  KivAdvModelEvaluatorI* getEvaluator() const { return evaluator_; }
  KivExtractableI* getCurrentExtractable() const { return currentExtractable_; }
  // The marker that stands for the current instance (a forall range), or null.
  KivExtractableI* getCurrentIndexed() const { return currentIndexed_; }
  // Forgets the current marker (a solver object does so before each instance of a forall).
  void clearCurrentIndexed() { currentIndexed_ = nullptr; }
  // The per-label word: cleared before each model element and after each label.
  KivInt getPending() const { return pending_; }
  void setPending(KivInt pending) { pending_ = pending; }

protected:
  KivAdvModelEvaluatorI* evaluator_ = nullptr;
  KivExtractableI* currentIndexed_ = nullptr;
  KivExtractableI* currentExtractable_ = nullptr;
  KivInt pending_ = 0;
};

// A label callback that follows the generator contexts (the foralls) being walked.
class KivAdvLabelCallbackI : public KivLabelCallbackI {
  KIV_RTTI_DECLARE(KivAdvLabelCallbackI)
public:
  using KivLabelCallbackI::KivLabelCallbackI;
  ~KivAdvLabelCallbackI() override;
  // The first context pushed on an empty stack becomes the outermost one.
  virtual void pushContext(KivExtractableI* context);
  // Removes the innermost context and clears the current constraint and marker; the outermost
  // context is cleared when the stack empties.
  virtual void popContext(KivExtractableI* context);
  // The current constraint and the marker of its instance.
  virtual void setCurrent(KivExtractableI* extractable, KivExtractableI* marker);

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
