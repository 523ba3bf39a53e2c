// The model factory that the built-in functions receive in their call: conversions of argument
// values into modelling-layer expressions and constraints, and the list of the objects made during
// generation. Only the services the operator functions use are here.
#pragma once

#include <vector>

#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kivqel/value.h"

class KivExtractableI;

class KivQelMadrigoFactory {
public:
  explicit KivQelMadrigoFactory(KivEnvI* env) : env_(env) {}
  KivQelMadrigoFactory(const KivQelMadrigoFactory&) = delete;
  KivQelMadrigoFactory& operator=(const KivQelMadrigoFactory&) = delete;

  KivEnvI* getEnv() const { return env_; }
  // An object passes as an integer expression; an integer becomes a constant term, any other datum
  // is truncated toward zero first.
  KivIntExprArg toIntExpr(const KivQelValue& value) const;
  // An object passes as a numeric expression; an integer or a number becomes a constant term.
  KivNumExprArg toNumExpr(const KivQelValue& value) const;
  // A constraint passes; an integer gives the true or false constraint; anything else raises
  // KivWrongUsage "KivQelMadrigoFactory::getLiteralConstraint".
  KivConstraint getLiteralConstraint(const KivQelValue& value) const;
  // Records the object among those made during generation and returns it.
  KivExtractableI* track(KivExtractableI* object);
  // A conjunction: an existing conjunction on either side takes the other operand.
  KivConstraint makeAnd(const KivConstraint& left, const KivConstraint& right);

  const std::vector<KivExtractableI*>& getTracked() const { return tracked_; }

private:
  KivEnvI* env_;
  std::vector<KivExtractableI*> tracked_;
};
