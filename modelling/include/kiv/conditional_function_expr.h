// The conditional choice of two function expressions of one family, condition ? then : else; the
// piecewise and the cumul function families each derive their conditional from this template.
// The condition is counted; the two functions are plain pointers.
#pragma once

#include <ostream>

#include "kiv/expr.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"
#include "kiv/operand_ref.h"

template <class Base, class Derived>
class KivConditionalFunctionExprI : public Base {
public:
  KivConditionalFunctionExprI(KivEnvI* env, KivNumExprI* condition, Base* thenFunction, Base* elseFunction)
      : Base(env), condition_(condition), then_(thenFunction), else_(elseFunction) {}

  KivNumExprI* getCondition() const { return condition_; }
  Base* getThen() const { return then_; }
  Base* getElse() const { return else_; }

  // A new conditional over the copies of the condition, the then-function and the else-function,
  // fetched in that order.
  KivExtractableI* makeClone(KivEnvI* env) const override {
    KivOperandRef<KivNumExprI> condition(KivCopyOperand(env, condition_.get()));
    Base* thenCopy = KivCopyOperand(env, then_);
    Base* elseCopy = KivCopyOperand(env, else_);
    return new (env) Derived(env, condition, thenCopy, elseCopy);
  }
  // The condition, the then-function, the else-function.
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    visitor->beginVisit(this);
    for (KivExtractableI* operand : {static_cast<KivExtractableI*>(condition_.get()),
                                     static_cast<KivExtractableI*>(then_), static_cast<KivExtractableI*>(else_)})
      if (operand != nullptr) visitor->visitChild(this, operand);
    visitor->endVisit(this);
  }
  // condition " ? " then " : " else, each by its own display.
  void display(std::ostream& os) const override {
    displayOf(os, condition_.get());
    os << " ? ";
    displayOf(os, then_);
    os << " : ";
    displayOf(os, else_);
  }

private:
  static void displayOf(std::ostream& os, const KivExtractableI* operand) {
    if (operand != nullptr) operand->display(os);
  }

  KivOperandRef<KivNumExprI> condition_;
  Base* then_;
  Base* else_;
};
