// A random integer expression: each evaluation draws an integer in [0, |n|) from a random
// generator, n being the value of the bound expression truncated toward zero.
#pragma once

#include "kiv/expr.h"
#include "kiv/operand_ref.h"

class KivRandomBaseI;

class KivIntRandomExprI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivIntRandomExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Takes one reference on the bound; the generator is shared (its owner keeps it alive).
  KivIntRandomExprI(KivEnvI* env, KivRandomBaseI* random, KivIntExprI* bound);
  ~KivIntRandomExprI() override;

  static void InitTypeIndex() { (void)GetTypeIndex(); }

  KivRandomBaseI* getRandom() const { return random_; }
  KivIntExprI* getBound() const { return bound_.get(); }

  // A draw from the generator; a bound of 0 raises KivWrongUsage "Modulo by 0".
  KivNum eval(KivAlgorithmI* algorithm) override;
  // "rand(" bound ")".
  void display(std::ostream& os) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // Over the same generator and env's copy of the bound.
  KivExtractableI* makeClone(KivEnvI* env) const override;

private:
  KivRandomBaseI* random_;
  KivOperandRef<KivIntExprI> bound_;
};
