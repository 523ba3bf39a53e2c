/*
 * A range constraint whose limits are expressions, so their numbers are unknown until an evaluator
 * computes them. The base range starts out infinite and evaluateBounds fills in the real limits
 * later. References to both limit expressions are held here, while the middle expression is handed
 * to the base class.
 */
#include "kiv/range_with_expr_bounds.h"

#include <limits>
#include <ostream>

#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"

KIV_RTTI_DEFINE(KivRangeWithExprBoundsI, KivRangeI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivRangeWithExprBoundsI)

namespace {
constexpr KivNum rangeWithInfinity = std::numeric_limits<KivNum>::infinity();
}

KivRangeWithExprBoundsI::KivRangeWithExprBoundsI(KivEnvI* env, KivNumExprI* lowerExpr, KivNumExprI* expr,
                                                 KivNumExprI* upperExpr, const char* name)
    : KivRangeI(env, -rangeWithInfinity, expr, rangeWithInfinity, name), lowerExpr_(lowerExpr), upperExpr_(upperExpr) {
  if (lowerExpr_ != nullptr) lowerExpr_->incrementReferenceCount();
  if (upperExpr_ != nullptr) upperExpr_->incrementReferenceCount();
}

KivRangeWithExprBoundsI::~KivRangeWithExprBoundsI() {
  if (lowerExpr_ != nullptr) env_->releaseExpr(lowerExpr_);
  if (upperExpr_ != nullptr) env_->releaseExpr(upperExpr_);
}

// The lower limit is handled first, so if it is unbound the upper one isn't extracted. Both stores
// come last: on false the earlier limits remain. A lower minimum of 2 and an upper maximum of 7
// give the range 2 to 7. The evaluator must not be null.
bool KivRangeWithExprBoundsI::evaluateBounds(KivAdvModelEvaluatorI* evaluator) {
  evaluator->extractOne(lowerExpr_);
  KivEvalNumExprI* lower = KivEvalAsNum(evaluator->getEvalExpr(lowerExpr_));
  if (lower == nullptr || !lower->isBound()) return false;
  evaluator->extractOne(upperExpr_);
  KivEvalNumExprI* upper = KivEvalAsNum(evaluator->getEvalExpr(upperExpr_));
  if (upper == nullptr || !upper->isBound()) return false;
  KivNum lb = lower->getMin();
  KivNum ub = upper->getMax();
  storeLB(lb);
  storeUB(ub);
  return true;
}

KivExtractableI* KivRangeWithExprBoundsI::makeClone(KivEnvI* env) const {
  auto* upper = static_cast<KivNumExprI*>(env->getCopy(upperExpr_));
  auto* expr = static_cast<KivNumExprI*>(env->getCopy(getExpr()));
  auto* lower = static_cast<KivNumExprI*>(env->getCopy(lowerExpr_));
  return new (env) KivRangeWithExprBoundsI(env, lower, expr, upper);
}

// Children are visited in reading order: lower limit, expression, upper limit.
void KivRangeWithExprBoundsI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, lowerExpr_);
  visitor->visitChild(this, getExpr());
  visitor->visitChild(this, upperExpr_);
  visitor->endVisit(this);
}

void KivRangeWithExprBoundsI::display(std::ostream& os) const {
  auto show = [&os](const KivExtractableI* e) {
    if (e != nullptr) e->display(os);
  };
  if (getName() != nullptr) os << getName() << ": ";
  if (env_->isVerboseDisplay()) {
    os << "( ";
    show(lowerExpr_);
    os << " <= ";
    show(getExpr());
    os << " <= ";
    show(upperExpr_);
    os << ") ";
    return;
  }
  // Before evaluation the limits are minus and plus infinity, so they differ and the lower part is
  // printed. Once both are stored as 5, say, it is left out.
  if (!(getLB() == getUB())) {
    show(lowerExpr_);
    os << " <= ";
  }
  show(getExpr());
  os << " <= ";
  show(upperExpr_);
  os << " ";
}
