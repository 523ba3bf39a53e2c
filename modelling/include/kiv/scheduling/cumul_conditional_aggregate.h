// Cumul function expressions that stay symbolic until the model is instantiated: the conditional
// choice of two cumul functions, and the sum of a cumul function over the index tuples of a
// comprehension. The atom walk hands them whole to its visitor.
#pragma once

#include <iosfwd>

#include "kiv/conditional_function_expr.h"
#include "kiv/scheduling/cumul_function.h"

class KivComprehensionI;

// condition ? then : else over two cumul functions; the condition is counted.
class KivConditionalCumulFunctionExprI
    : public KivConditionalFunctionExprI<KivCumulFunctionExprI, KivConditionalCumulFunctionExprI> {
  KIV_RTTI_DECLARE(KivConditionalCumulFunctionExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivConditionalCumulFunctionExprI(KivEnvI* env, KivNumExprI* condition, KivCumulFunctionExprI* thenFunction,
                                   KivCumulFunctionExprI* elseFunction);
  ~KivConditionalCumulFunctionExprI() override;

  bool isAtom() const override;
  // The visitor's conditional step, without looking into the two functions.
  void visitAtoms(AtomVisitor& visitor, KivInt& sign) override;
  bool hasDecisionVar() override;
};

// The sum of the body over the index tuples of the comprehension, which the aggregate holds with
// one reference.
class KivAggregateCumulExprI : public KivCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivAggregateCumulExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAggregateCumulExprI(KivEnvI* env, KivComprehensionI* comprehension, KivCumulFunctionExprI* body,
                         const char* name = nullptr);
  // Ends the comprehension unless it is already being destroyed.
  ~KivAggregateCumulExprI() override;

  KivComprehensionI* getComprehension() const { return comprehension_; }
  KivCumulFunctionExprI* getBody() const { return body_; }

  bool isAtom() const override;
  // The visitor's aggregate step.
  void visitAtoms(AtomVisitor& visitor, KivInt& sign) override;
  bool hasDecisionVar() override;
  // Over the copies of the comprehension and the body, with the same name.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // Ends the aggregate when the comprehension or the body is gone.
  void endIfUsingMarked() override;
  // The comprehension, then the body.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivAggregateCumulExprI (" name or id "):  ( " comprehension " , " body " ) " and a line end,
  // both operands as addresses.
  void display(std::ostream& os) const override;

private:
  KivComprehensionI* comprehension_;
  KivCumulFunctionExprI* body_;
};
