// Piecewise-linear expressions: f(e) for a numeric expression e and a piecewise-linear function f
// of one variable, given by breakpoints and the slopes between them anchored at one known point
// (the slopes form), or by points and their values extended by a first and a last slope (the
// points form). In the slopes form a breakpoint listed twice in a row marks a jump whose height is
// the value of the zero-length segment between the two.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/expr.h"
#include "kiv/types.h"

class KivExprPiecewiseLinearI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivExprPiecewiseLinearI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  enum Form : KivInt { PointsForm = 0, SlopesForm = 1 };

  // Takes one reference on the operand (which may be null: the constant 0) and the two arrays over.
  // Slopes form: points = breakpoints, values = slopes, first / last = anchor abscissa / ordinate.
  // Points form: points = abscissas, values = ordinates, first / last = slopes before / after.
  KivExprPiecewiseLinearI(KivEnvI* env, KivNumExprI* expr, KivInt form, KivArrayI* points, KivArrayI* values,
                          KivNum first, KivNum last);
  // Deletes both arrays and releases the operand.
  ~KivExprPiecewiseLinearI() override;
  static void InitTypeIndex() { (void)GetTypeIndex(); }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // "piecewiselinear(" operand (or "0 ") ", " points ", " values ", " first ", " last ")" in the slopes
  // form; first before the arrays in the points form.
  void display(std::ostream& os) const override;
  KivNum eval(KivAlgorithmI* algorithm) override;
  bool isIntegerValued() const override;

  // The function's value at x. KivWrongUsage when the arrays do not have the sizes of their form.
  KivNum valueAt(KivNum x) const;

  KivNumExprI* getExpr() const { return expr_; }
  KivInt getForm() const { return form_; }
  KivNumArray getPoints() const { return KivNumArray(points_); }
  KivNumArray getValues() const { return KivNumArray(values_); }
  KivNum getFirst() const { return first_; }
  KivNum getLast() const { return last_; }

private:
  KivNum slopesValue(KivNum x) const;
  KivNum pointsValue(KivNum x) const;

  KivNumExprI* expr_;
  KivInt form_;
  KivArrayI* points_;
  KivArrayI* values_;
  KivNum first_;
  KivNum last_;
};

// The slopes form; KivEmptyHandleException "Using empty handle." for an empty expression or array.
KivNumExprArg KivPiecewiseLinear(const KivNumExprArg& e, const KivNumArray& breakpoints, const KivNumArray& slopes,
                                 KivNum anchorX, KivNum anchorY);
// The points form; the same errors.
KivNumExprArg KivPiecewiseLinear(const KivNumExprArg& e, KivNum firstSlope, const KivNumArray& points,
                                 const KivNumArray& values, KivNum lastSlope);
