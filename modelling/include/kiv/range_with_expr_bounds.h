// A range whose bounds are expressions: lower <= expression <= upper, where the bounds depend on
// data (for instance on index values of an enclosing iteration). The numeric bounds of the range
// are -infinity and +infinity until evaluateBounds fills them through the model evaluator.
#pragma once

#include <iosfwd>

#include "kiv/range_constraint.h"
#include "kiv/types.h"

class KivAdvModelEvaluatorI;

class KivRangeWithExprBoundsI : public KivRangeI {
  KIV_RTTI_DECLARE(KivRangeWithExprBoundsI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // The range base over the expression with infinite bounds (its constant stays in place); one
  // reference on each bound expression.
  KivRangeWithExprBoundsI(KivEnvI* env, KivNumExprI* lowerExpr, KivNumExprI* expr, KivNumExprI* upperExpr,
                          const char* name = nullptr);
  // Releases both bound expressions, then the range releases its expression.
  ~KivRangeWithExprBoundsI() override;

  KivNumExprI* getLowerExpr() const { return lowerExpr_; }
  KivNumExprI* getUpperExpr() const { return upperExpr_; }
  // Extracts the bound expressions into the evaluator; when both nodes are bound, the lower bound
  // becomes the lower node's minimum and the upper bound the upper node's maximum and the answer
  // is true; otherwise nothing changes and the answer is false.
  bool evaluateBounds(KivAdvModelEvaluatorI* evaluator);

  // A new unnamed range over the copies of the upper bound, the expression and the lower bound.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // beginVisit, the lower bound, the expression, the upper bound, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The name and ": " when named; then "( " lower " <= " expr " <= " upper ") " in the modelling-layer
  // display style, else lower " <= " (only when the numeric bounds differ) expr " <= " upper " ".
  void display(std::ostream& os) const override;

private:
  KivNumExprI* lowerExpr_;
  KivNumExprI* upperExpr_;
};
