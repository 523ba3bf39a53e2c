// Piecewise-linear and step functions as modelling objects: the root of function expressions, the
// value of such a function at a numeric expression, and the function a condition chooses between
// two of them.
#pragma once

#include <iosfwd>

#include "kiv/conditional_function_expr.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"

class KivAdvExprPiecewiseLinearI;
class KivParameterI;

// The root of function expressions (a function given by data, or a conditional choice of two).
class KivAdvPiecewiseFunctionExprI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivAdvPiecewiseFunctionExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivAdvPiecewiseFunctionExprI(KivEnvI* env, const char* name = nullptr);
  ~KivAdvPiecewiseFunctionExprI() override;
  // Whether the function is a step function; false here.
  virtual bool isStepFunction() const;
  // beginVisit, endVisit: no operands here.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
};

// The value of a function at x (x is counted).
class KivAdvExprPiecewiseLinearI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivAdvExprPiecewiseLinearI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // An algorithm that knows how to evaluate the application installs it here, process-wide.
  using EvalHook = KivNum (*)(KivAlgorithmI* algorithm, KivAdvExprPiecewiseLinearI* expression);
  static EvalHook Evaluator;

  KivAdvExprPiecewiseLinearI(KivEnvI* env, KivNumExprI* x, KivAdvPiecewiseFunctionExprI* function);
  // Over a function object (not an extractable, not owned), shared by copies.
  KivAdvExprPiecewiseLinearI(KivEnvI* env, KivNumExprI* x, KivParameterI* functionObject);
  ~KivAdvExprPiecewiseLinearI() override;

  KivNumExprI* getArgument() const { return x_; }
  KivAdvPiecewiseFunctionExprI* getFunction() const { return function_; }
  KivParameterI* getFunctionObject() const { return functionObject_; }

  // Through the installed hook; without one KivNotImplemented
  // "KivAdvExprPiecewiseLinearI::eval(const KivAlgorithm) const".
  KivNum eval(KivAlgorithmI* algorithm) override;
  // Over the copies of x and of the function expression (or the same function object).
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // x, then the function.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // Writes nothing.
  void display(std::ostream& os) const override;

private:
  KivNumExprI* x_;
  KivAdvPiecewiseFunctionExprI* function_;
  KivParameterI* functionObject_ = nullptr;
};

// The step function applied to x (a new expression on x's environment); KivEmptyHandleException for
// an empty x, KivWrongUsage "KivStepwiseLinear needs a step function!" when the function is not a
// step function.
KivNumExprArg KivStepwiseLinear(const KivNumExprArg& x, KivAdvPiecewiseFunctionExprI* function);

// condition ? then : else over two functions of one kind (both step functions or both
// piecewise-linear); the condition is counted.
class KivConditionalPiecewiseFunctionExprI
    : public KivConditionalFunctionExprI<KivAdvPiecewiseFunctionExprI, KivConditionalPiecewiseFunctionExprI> {
  KIV_RTTI_DECLARE(KivConditionalPiecewiseFunctionExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  static constexpr const char* MixedKindsText =
      "conditional expression: you cannot mix stepwise and piecewise functions in a conditional expression";
  // KivWrongUsage MixedKindsText when one function is a step function and the other is not (also
  // when a copy is made); the condition is then left as it was.
  KivConditionalPiecewiseFunctionExprI(KivEnvI* env, KivNumExprI* condition, KivAdvPiecewiseFunctionExprI* thenFunction,
                                       KivAdvPiecewiseFunctionExprI* elseFunction);
  ~KivConditionalPiecewiseFunctionExprI() override;

  // The then-function's kind (the constructor made the else-function agree).
  bool isStepFunction() const override;
};
