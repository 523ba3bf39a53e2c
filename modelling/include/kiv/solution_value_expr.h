// Expressions that stand for values existing only after a solve: the dual value and the slack of a
// constraint and the reduced cost of a variable. They have no value of their own: eval refuses,
// and the model evaluator's nodes ask the evaluator's solution getter.
#pragma once

#include <iosfwd>

#include "kiv/end_watch.h"
#include "kiv/expr.h"
#include "kiv/types.h"

// Shared part: one counted argument (the constraint or variable, or an expression that stands for
// one), given back through the environment's guard. The argument may be an object the solver made
// and ends itself (the row handle of a forall instance): its end is watched, and an ended argument
// is null.
class KivSolutionValueExprI : public KivNumExprI, private KivEndWatcher {
public:
  KivNumExprI* getArgument() const { return argument_; }
  // beginVisit, the argument, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // KivWrongUsage "IMPLEMENT ME": the value comes only through the evaluator.
  KivNum eval(KivAlgorithmI* algorithm) override;

protected:
  KivSolutionValueExprI(KivEnvI* env, KivNumExprI* argument);
  ~KivSolutionValueExprI() override;
  void referentEnded(KivExtractableI* referent) override;

  KivNumExprI* argument_;
};

// The dual value of a constraint.
class KivDualExprI : public KivSolutionValueExprI {
  KIV_RTTI_DECLARE(KivDualExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivDualExprI(KivEnvI* env, KivIntExprI* constraint) : KivSolutionValueExprI(env, constraint) {}
  ~KivDualExprI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // "dual(", the constraint, ")".
  void display(std::ostream& os) const override;
};

// The slack of a constraint.
class KivSlackExprI : public KivSolutionValueExprI {
  KIV_RTTI_DECLARE(KivSlackExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSlackExprI(KivEnvI* env, KivIntExprI* constraint) : KivSolutionValueExprI(env, constraint) {}
  ~KivSlackExprI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // "slack(", the constraint, ")".
  void display(std::ostream& os) const override;
};

// The reduced cost of a variable.
class KivReducedCostExprI : public KivSolutionValueExprI {
  KIV_RTTI_DECLARE(KivReducedCostExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivReducedCostExprI(KivEnvI* env, KivNumExprI* variable) : KivSolutionValueExprI(env, variable) {}
  ~KivReducedCostExprI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // "reducedCost(", the variable, ") ".
  void display(std::ostream& os) const override;
};

// Builders: a new unnamed object in the argument's environment holding one reference on it; an
// empty handle raises KivWrongUsage "ASSERT FAILED: accessing KivExtractable through 0 handle".
KivNumExprArg KivDual(const KivIntExprArg& constraint);
KivNumExprArg KivSlack(const KivIntExprArg& constraint);
KivNumExprArg KivReducedCost(const KivNumExprArg& variable);
