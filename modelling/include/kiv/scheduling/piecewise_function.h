// A function of time given by data, as a modelling object: a piecewise-linear function (slopes and
// breakpoints through a point) or a step function (breakpoints and values). It owns its segmented
// function.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/piecewise_function_expr.h"

class KivNumExprI;
class KivSegmentedFunctionI;

class KivAdvPiecewiseFunctionI : public KivAdvPiecewiseFunctionExprI {
  KIV_RTTI_DECLARE(KivAdvPiecewiseFunctionI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  enum Kind : KivInt { PiecewiseLinear = 0, Step = 1 };

  // Piecewise-linear: "Bad array sizes for segment function" (KivParameterI::Exception) unless
  // slopes has one element more than points and points is not empty.
  KivAdvPiecewiseFunctionI(KivEnvI* env, const KivNumArray& points, const KivNumArray& slopes, double x0, double y0,
                           const char* name = nullptr);
  // Step function: "Bad array sizes for step function" unless values has one element more than x.
  KivAdvPiecewiseFunctionI(KivEnvI* env, const KivNumArray& x, const KivNumArray& values, const char* name = nullptr);
  // Takes the segmented function (on env's allocator) as its own.
  KivAdvPiecewiseFunctionI(KivEnvI* env, KivSegmentedFunctionI* function, KivInt kind, const char* name = nullptr);
  // Destroys the segmented function.
  ~KivAdvPiecewiseFunctionI() override;

  KivSegmentedFunctionI* getSegmentedFunction() const { return function_; }
  KivInt getKind() const { return kind_; }
  bool isStepFunction() const override;

  // The slopes and breakpoints that rebuild the function, appended to the two arrays.
  void getSlopesAndBreakpoints(KivNumArray& slopes, KivNumArray& points) const;
  // The function applied to x.
  KivAdvExprPiecewiseLinearI* makeExpr(KivNumExprI* x);

  // A function of the same kind in env over a copy of the segmented function, named after it.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // "KivAdvPiecewiseFunctionI (" name or id ")", a line end, "  _segFunction " the segmented
  // function's address, a line end.
  void display(std::ostream& os) const override;

private:
  KivSegmentedFunctionI* function_;
  KivInt kind_;
};
