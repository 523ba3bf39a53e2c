/*
 * Draws a random integer each time it is evaluated, from a generator the node refers to and a
 * bound that is itself an expression.
 */
#include "kiv/random_expr.h"

#include <cmath>
#include <ostream>

#include "kiv/exception.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"
#include "kiv/numeric_functions.h"
#include "kiv/random.h"

KIV_RTTI_DEFINE(KivIntRandomExprI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntRandomExprI)

KivIntRandomExprI::KivIntRandomExprI(KivEnvI* env, KivRandomBaseI* random, KivIntExprI* bound)
    : KivIntExprI(env), random_(random), bound_(bound) {}

KivIntRandomExprI::~KivIntRandomExprI() = default;

KivNum KivIntRandomExprI::eval(KivAlgorithmI* algorithm) {
  // Truncation goes toward zero before the test: a bound of 0.7 becomes 0 and is refused, while
  // -6.9 becomes -6 and draws with 6.
  const auto n = static_cast<KivInt>(std::trunc(bound_->eval(algorithm)));
  if (n == 0) throw KivWrongUsage("Modulo by 0");
  // The draw comes from this expression's generator, so that reseeding it repeats the draws.
  return static_cast<KivNum>(random_->getInt(n < 0 ? -n : n));
}

void KivIntRandomExprI::display(std::ostream& os) const { KivDisplayFunctionCall(env_, os, bound_, "rand", "rand"); }

void KivIntRandomExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, bound_.get());
  visitor->endVisit(this);
}

KivExtractableI* KivIntRandomExprI::makeClone(KivEnvI* env) const {
  KivOperandRef<KivIntExprI> copy(KivCopyOperand(env, bound_.get()));
  // The clone uses the same generator as the original, so evaluating either one advances the draws
  // of both.
  KivExtractableI* node = new (env) KivIntRandomExprI(env, random_, copy.get());
  copy.letGo();
  return node;
}
