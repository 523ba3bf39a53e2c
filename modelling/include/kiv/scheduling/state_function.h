// State functions (functions of time whose value is a state, with a transition distance or a table
// of transitions) and always-in constraints (a cumul function expression kept within a range of
// levels, or at one level, throughout a time window). The classes only record the model.
#pragma once

#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/constraint.h"
#include "kiv/operand_ref.h"
#include "kiv/scheduling/parameter.h"

class KivCumulFunctionExprI;
class KivTransitionDistanceI;

// The root of state function expressions.
class KivStateFunctionExprI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivStateFunctionExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivStateFunctionExprI(KivEnvI* env, const char* name = nullptr) : KivExtractableI(env, name) {}
  ~KivStateFunctionExprI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override = 0;
  void display(std::ostream& os) const override = 0;
  // No operands here.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
};

class KivStateFunctionI : public KivStateFunctionExprI, public KivParameterUser {
  KIV_RTTI_DECLARE(KivStateFunctionI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Form 0: the transitions are a transition distance of the modelling layer; form 1: a tuple set
  // of the language runtime.
  enum : KivInt { DistanceForm = 0, TupleSetForm = 1 };

  // Form 0. With a distance, a change of kind 2 is sent about the new function, which then
  // registers as a user of the distance.
  KivStateFunctionI(KivEnvI* env, KivTransitionDistanceI* distance, const char* name = nullptr);
  // Form 1; the tuple set (when the handle is not empty) is counted.
  KivStateFunctionI(KivEnvI* env, const KivTupleSetExprArg& transitions, const char* name = nullptr);
  // Withdraws from the distance (a destroyed function must not hear of its changes); form 1
  // releases the tuple set.
  ~KivStateFunctionI() override;

  KivInt getForm() const { return form_; }
  // Form 0: the distance while the function is registered with it, else null.
  KivTransitionDistanceI* getTransitionDistance() const;
  // Form 0: the user record by which the function is registered with its distance, or null.
  KivParameterUserLink* getUserLink() const;
  // Form 1: the tuple set, or null.
  KivTupleSetExprI* getTransitionTable() const { return table_; }

  // Change kind 2.
  void intensityChanged(KivParameterUserLink* link) override;
  // Forgets the distance and the user record.
  void intensityReleased(KivParameterUserLink* link) override;

  bool hasDecisionVar() override;
  // Form 0: the same distance (not copied), registered anew; form 1: the copy of the tuple set.
  // The name is carried over.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Form 0 never ends this way; form 1 ends when its tuple set is gone.
  void endIfUsingMarked() override;
  // The tuple set of form 1.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The name, or "KivStateFunctionI(" id ")".
  void display(std::ostream& os) const override;

private:
  KivInt form_;
  KivParameterUserRegistration* registration_ = nullptr;
  KivOperandRef<KivTupleSetExprI> table_;
};

// The always-in constraint without its window: the function within [level 1, level 2], or equal to
// level 1 when there is no level 2.
class KivExprAlwaysInI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivExprAlwaysInI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // The levels are counted; the function is not. Options 0.
  KivExprAlwaysInI(KivEnvI* env, KivCumulFunctionExprI* function, KivNumExprI* level1, KivNumExprI* level2,
                   const char* name = nullptr);
  ~KivExprAlwaysInI() override;

  KivCumulFunctionExprI* getFunction() const { return function_; }
  KivNumExprI* getLevel2() const { return level2_; }
  bool hasLevel2() const { return level2_ != nullptr; }
  // Bits set by the language runtime's builders of comparisons between a function and levels.
  KivInt getOptions() const { return options_; }
  void setOptions(KivInt options) { options_ = options; }
  // Level 1 (the lower level, or the single level).
  virtual KivNumExprI* getLevel1() const;

  bool hasDecisionVar() override;
  // Ends the constraint when the function or a level is gone.
  void endIfUsingMarked() override;
  // The function, level 1 and level 2, without beginVisit and endVisit (a derived class visits
  // them between its own).
  void visitSubExtractables(KivExtractableVisitor* visitor) override;

protected:
  bool usesGoneOperand() const;

private:
  KivCumulFunctionExprI* function_;
  KivOperandRef<KivNumExprI> level1_;
  KivOperandRef<KivNumExprI> level2_;
  KivInt options_ = 0;
};

// The always-in constraint over a window given by two counted expressions.
class KivAlwaysInIntervalI : public KivExprAlwaysInI {
  KIV_RTTI_DECLARE(KivAlwaysInIntervalI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAlwaysInIntervalI(KivEnvI* env, KivCumulFunctionExprI* function, KivNumExprI* start, KivNumExprI* end,
                       KivNumExprI* level1, KivNumExprI* level2, const char* name = nullptr);
  // Without level 2: the function equals the level throughout the window.
  KivAlwaysInIntervalI(KivEnvI* env, KivCumulFunctionExprI* function, KivNumExprI* start, KivNumExprI* end,
                       KivNumExprI* level, const char* name = nullptr);
  ~KivAlwaysInIntervalI() override;

  KivNumExprI* getStart() const { return start_; }
  KivNumExprI* getEnd() const { return end_; }

  // Over the copies of the function, the window and the levels; name and options carried over.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Ends the constraint when any operand (function, levels, start, end) is gone.
  void endIfUsingMarked() override;
  // The function, level 1, level 2, start, end.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivAlwaysInIntervalI (" name or id "):  " "alwaysIn" or "alwaysEqual" "( " function " , " start
  // " , " end " , " level 1 [" , " level 2] " )" and a line end; function, start and end as addresses.
  void display(std::ostream& os) const override;

private:
  KivOperandRef<KivNumExprI> start_;
  KivOperandRef<KivNumExprI> end_;
};

// Run-time type identities on which the CP extraction's tables are keyed; no object of them is
// made.
class KivAlwaysInI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivAlwaysInI)
public:
  using KivConstraintI::KivConstraintI;
};
class KivStateAlwaysI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivStateAlwaysI)
public:
  using KivConstraintI::KivConstraintI;
};

// Handle of a state function.
class KivStateFunction : public KivExtractable {
public:
  KivStateFunction(KivStateFunctionI* impl = nullptr) : KivExtractable(impl) {}
  // Form 0 over the distance (none for a null one).
  explicit KivStateFunction(const KivEnv& env, KivTransitionDistanceI* distance = nullptr, const char* name = nullptr);
  KivStateFunctionI* getImpl() const { return static_cast<KivStateFunctionI*>(impl_); }
};
