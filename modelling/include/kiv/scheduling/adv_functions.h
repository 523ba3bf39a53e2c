// Step and piecewise-linear functions whose pieces are expressions ("stepwise", "piecewise") or are
// produced by generators, and the values read from cumul and state functions ("numberOfSegments",
// "segmentStart", "segmentEnd", "segmentValue", "cumulFunctionValue", "stateFunctionValue").
// They record the arguments of one language call, like the constraints of
// kiv/scheduling/adv_constraints.h: expressions are counted, functions are only referred to,
// extraction is refused, copies go over the target environment's copies of the arguments.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/expr.h"
#include "kiv/operand_ref.h"
#include "kiv/piecewise_function_expr.h"

class KivComprehensionI;

// ==== a function given by two arrays of expressions ===============================================

// x: the n breakpoints; y: the n + 1 values (step function) or slopes (piecewise-linear function).
// A piecewise-linear function has an origin (x0, y0); a step function has none.
class KivAdvPiecewiseExprFunctionI : public KivAdvPiecewiseFunctionExprI {
  KIV_RTTI_DECLARE(KivAdvPiecewiseExprFunctionI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Both forms take the two arrays over (each element counted; the arrays are deleted with the
  // function). The step-function form has no origin.
  KivAdvPiecewiseExprFunctionI(KivEnvI* env, const KivNumExprArray& x, const KivNumExprArray& y,
                               const char* name = nullptr);
  KivAdvPiecewiseExprFunctionI(KivEnvI* env, const KivNumExprArray& x, const KivNumExprArray& y, KivNumExprI* x0,
                               KivNumExprI* y0, const char* name = nullptr);
  // Releases every element and deletes both arrays, then releases the origin.
  ~KivAdvPiecewiseExprFunctionI() override;

  const KivNumExprArray& getX() const { return x_; }
  const KivNumExprArray& getY() const { return y_; }
  KivNumExprI* getX0() const { return x0_.get(); }
  KivNumExprI* getY0() const { return y0_.get(); }

  // True without origin.
  bool isStepFunction() const override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // x and y as arrays, then x0 and y0 when present.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // Header, "_x" and "_y" as arrays, "_x0" and "_y0" as addresses.
  void display(std::ostream& os) const override;

private:
  KivNumExprArray x_;
  KivNumExprArray y_;
  KivOperandRef<KivNumExprI> x0_;
  KivOperandRef<KivNumExprI> y0_;
};

// ==== functions whose pieces are produced by generators ===========================================

// The common part: the generator scope (counted), and the breakpoint x and the value or slope y of
// one piece in terms of the generators' indexes (counted). It cannot be copied (the base's
// refusal), visits nothing and keeps the base's display.
class KivAggregateSegmentedFunctionI : public KivAdvPiecewiseFunctionExprI {
  KIV_RTTI_DECLARE(KivAggregateSegmentedFunctionI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // A new generator scope over the generators.
  KivAggregateSegmentedFunctionI(KivEnvI* env, const KivExtractableArray& generators, KivNumExprI* x, KivNumExprI* y,
                                 const char* name = nullptr);
  // Gives the scope back (unless the environment is recycling it), then x and y.
  ~KivAggregateSegmentedFunctionI() override;

  KivComprehensionI* getGenerators() const { return generators_; }
  KivNumExprI* getX() const { return x_.get(); }
  KivNumExprI* getY() const { return y_.get(); }

  // Depends on generator indexes.
  bool isNonground() const override;

protected:
  // Over an existing scope (counted).
  KivAggregateSegmentedFunctionI(KivEnvI* env, KivComprehensionI* generators, KivNumExprI* x, KivNumExprI* y,
                                 const char* name);

  KivComprehensionI* generators_;
  KivOperandRef<KivNumExprI> x_;
  KivOperandRef<KivNumExprI> y_;
};

// A step function over generators with its value after the last breakpoint (counted).
class KivAggregateStepFunctionI : public KivAggregateSegmentedFunctionI {
  KIV_RTTI_DECLARE(KivAggregateStepFunctionI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAggregateStepFunctionI(KivEnvI* env, KivComprehensionI* generators, KivNumExprI* x, KivNumExprI* y,
                            KivNumExprI* lastValue, const char* name = nullptr);
  KivAggregateStepFunctionI(KivEnvI* env, const KivExtractableArray& generators, KivNumExprI* x, KivNumExprI* y,
                            KivNumExprI* lastValue, const char* name = nullptr);
  ~KivAggregateStepFunctionI() override;

  KivNumExprI* getLastValue() const { return lastValue_.get(); }

  bool isStepFunction() const override;
  // Over the copy of the generator scope and of x, y and lastValue.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // The generator scope, x, y, lastValue.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;

private:
  KivOperandRef<KivNumExprI> lastValue_;
};

// A piecewise-linear function over generators with its slope after the last breakpoint and its
// origin (x0, y0), all counted and required.
class KivAggregatePiecewiseFunctionI : public KivAggregateSegmentedFunctionI {
  KIV_RTTI_DECLARE(KivAggregatePiecewiseFunctionI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAggregatePiecewiseFunctionI(KivEnvI* env, KivComprehensionI* generators, KivNumExprI* x, KivNumExprI* y,
                                 KivNumExprI* lastSlope, KivNumExprI* x0, KivNumExprI* y0, const char* name = nullptr);
  KivAggregatePiecewiseFunctionI(KivEnvI* env, const KivExtractableArray& generators, KivNumExprI* x, KivNumExprI* y,
                                 KivNumExprI* lastSlope, KivNumExprI* x0, KivNumExprI* y0, const char* name = nullptr);
  ~KivAggregatePiecewiseFunctionI() override;

  KivNumExprI* getLastSlope() const { return lastSlope_.get(); }
  KivNumExprI* getX0() const { return x0_.get(); }
  KivNumExprI* getY0() const { return y0_.get(); }

  // Over the copy of the generator scope and of x, y, lastSlope, x0 and y0.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // The generator scope, x, y, lastSlope, x0, y0.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;

private:
  KivOperandRef<KivNumExprI> lastSlope_;
  KivOperandRef<KivNumExprI> x0_;
  KivOperandRef<KivNumExprI> y0_;
};

// ==== values read from a cumul or state function ==================================================

// Even kinds read a cumul function, odd kinds a state function.
enum KivSegmentFunctionValueKind : std::int32_t {
  KivCumulNumberOfSegments = 0,
  KivStateNumberOfSegments = 1,
  KivCumulSegmentStart = 2,
  KivStateSegmentStart = 3,
  KivCumulSegmentEnd = 4,
  KivStateSegmentEnd = 5,
  KivCumulSegmentValue = 6,
  KivStateSegmentValue = 7,
  KivCumulValue = 8,
  KivStateValue = 9,
};

class KivSegmentFunctionValueExprI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivSegmentFunctionValueExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // function: a cumul or state function expression (not counted); argument: the segment index or
  // the point (counted), null for the number of segments.
  KivSegmentFunctionValueExprI(KivEnvI* env, std::int32_t kind, KivExtractableI* function, KivIntExprI* argument,
                               const char* name = nullptr);
  ~KivSegmentFunctionValueExprI() override;

  std::int32_t getKind() const { return kind_; }
  KivExtractableI* getFunction() const { return function_; }
  KivIntExprI* getArgument() const { return argument_.get(); }

  // The integer value computed by the environment's default evaluator (the algorithm is not used);
  // KivWrongUsage "KivSegmentFunctionValueExprI::eval: the environment has no model evaluator"
  // without one.
  KivNum eval(KivAlgorithmI* algorithm) override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  // The function, the argument when present.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "KivSegmentFunctionValueExprI (" name or id ")" the kind's text, the function's address, " , "
  // and the argument's display when present, " ) "; KivWrongUsage "ASSERT FAILED: " after the
  // header for a kind outside 0..9.
  void display(std::ostream& os) const override;

private:
  std::int32_t kind_;
  KivExtractableI* function_;
  KivOperandRef<KivIntExprI> argument_;
};
