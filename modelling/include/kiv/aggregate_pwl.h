// Piecewise-linear functions over a comprehension: a slope and a breakpoint per combination of the
// generators, a final slope and an anchor point, applied to an argument expression. The model
// evaluator's node of the function builds its breakpoint and slope arrays.
#pragma once

#include <iosfwd>

#include "kiv/expr.h"
#include "kiv/types.h"

class KivComprehensionI;

// Base of the piecewise-linear aggregates: the argument and the comprehension (both counted).
// Abstract: no evaluation, no visit and no copy of its own.
class KivAggregatePwlExprI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivAggregatePwlExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivNumExprI* getArgument() const { return x_; }
  KivComprehensionI* getComprehension() const { return comprehension_; }

protected:
  KivAggregatePwlExprI(KivEnvI* env, KivNumExprI* x, KivComprehensionI* comprehension);
  // Gives back the comprehension, then the argument.
  ~KivAggregatePwlExprI() override;

  KivNumExprI* x_;
  KivComprehensionI* comprehension_;
};

// The function given by points: only a run-time type identity for the extractor tables.
class KivAggregatePointsPwlExprI : public KivAggregatePwlExprI {
  KIV_RTTI_DECLARE(KivAggregatePointsPwlExprI)
};

class KivAggregateSlopesPwlExprI : public KivAggregatePwlExprI {
  KIV_RTTI_DECLARE(KivAggregateSlopesPwlExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // One reference on each of the seven operands.
  KivAggregateSlopesPwlExprI(KivEnvI* env, KivNumExprI* x, KivComprehensionI* comprehension, KivNumExprI* breakpoint,
                             KivNumExprI* slope, KivNumExprI* finalSlope, KivNumExprI* anchorX, KivNumExprI* anchorY);
  // Gives back breakpoint, slope, final slope, anchor x and anchor y (the base then the
  // comprehension and the argument).
  ~KivAggregateSlopesPwlExprI() override;

  KivNumExprI* getBreakpoint() const { return breakpoint_; }
  KivNumExprI* getSlope() const { return slope_; }
  KivNumExprI* getFinalSlope() const { return finalSlope_; }
  KivNumExprI* getAnchorX() const { return anchorX_; }
  KivNumExprI* getAnchorY() const { return anchorY_; }

  // "piecewise{ forall(" comprehension ") " slope " -> " breakpoint " ; " final slope "}(" anchor x
  // "," anchor y ") " argument.
  void display(std::ostream& os) const override;
  // The value of the function that the default evaluator's node builds, at the argument's value
  // under the algorithm; any failure on the way raises KivNotImplemented
  // "KivAggregateSlopesPwlExprI::eval not implemented".
  KivNum eval(KivAlgorithmI* algorithm) override;
  // A new function over the copies of the seven operands.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // beginVisit, the argument, the comprehension, breakpoint, slope, final slope, anchor x, anchor y,
  // endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  bool isNonground() const override;
  bool isAggregate() const override;

private:
  KivNumExprI* breakpoint_;
  KivNumExprI* slope_;
  KivNumExprI* finalSlope_;
  KivNumExprI* anchorX_;
  KivNumExprI* anchorY_;
};

// The builder over a comprehension: the object lives in x's environment and has no name. An empty
// x, breakpoint, slope, final slope, anchor x or anchor y raises KivEmptyHandleException
// "Using empty handle in aggregate KivPiecewiseLinear" (the comprehension is not checked).
KivNumExprArg KivPiecewiseLinear(const KivNumExprArg& x, KivComprehensionI* comprehension,
                                 const KivNumExprArg& breakpoint, const KivNumExprArg& slope,
                                 const KivNumExprArg& finalSlope, const KivNumExprArg& anchorX,
                                 const KivNumExprArg& anchorY);
