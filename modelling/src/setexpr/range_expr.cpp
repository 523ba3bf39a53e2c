/*
 * Defines integer and numeric range expressions, the builders that create them from two bounds,
 * and a node that presents an integer range as an integer set. The builders check their operands
 * and allocate the node in the environment of the lower bound.
 */
#include "kiv/range_expr.h"

#include <ostream>

#include "kiv/linear_expr.h"

KIV_SET_EXPR_DEFINE(KivIntRangeExprI, KivIntExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivIntRangeExprI)
KivIntRangeExprI::~KivIntRangeExprI() = default;

KIV_SET_EXPR_DEFINE(KivNumRangeExprI, KivNumExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivNumRangeExprI)
KivNumRangeExprI::~KivNumRangeExprI() = default;

// Being a range itself, this node passes the bounds of the wrapped range to its base and also
// keeps the range in range_, which makeClone needs.
KIV_SET_EXPR_DEFINE(KivIntRangeAsIntSetExprI, KivIntRangeExprI)

KivIntRangeAsIntSetExprI::KivIntRangeAsIntSetExprI(KivEnvI* env, KivIntRangeExprI* range)
    : KivIntRangeExprI(env, range->getLB(), range->getUB()), range_(range) {}
KivIntRangeAsIntSetExprI::~KivIntRangeAsIntSetExprI() = default;

KivExtractableI* KivIntRangeAsIntSetExprI::makeClone(KivEnvI* env) const {
  // The range is copied first, and the constructor then takes the bounds from that copy, so the
  // clone does not point at the bounds of the original.
  KivOperandRef<KivIntRangeExprI> range(KivCopyOperand(env, range_.get()));
  return new (env) KivIntRangeAsIntSetExprI(env, range);
}

void KivIntRangeAsIntSetExprI::display(std::ostream& os) const {
  KivSetDisplay(os) << "set( " << left_ << ".." << right_ << ") ";
}

KivIntExprArg KivIntRangeExpr(const KivIntExprArg& lb, const KivIntExprArg& ub) {
  auto* l = static_cast<KivIntExprI*>(KivCheckedOperand(lb));
  auto* u = static_cast<KivIntExprI*>(KivCheckedOperand(ub));
  return new (l->getEnv()) KivIntRangeExprI(l->getEnv(), l, u);
}

// The plain upper bound is wrapped in a KivIntLinTermI, because a range node holds two
// expressions.
KivIntExprArg KivIntRangeExpr(const KivIntExprArg& lb, KivInt ub) {
  auto* l = static_cast<KivIntExprI*>(KivCheckedOperand(lb));
  KivEnvI* env = l->getEnv();
  return new (env) KivIntRangeExprI(env, l, new (env) KivIntLinTermI(env, ub));
}

KivNumExprArg KivNumRangeExpr(const KivNumExprArg& lb, const KivNumExprArg& ub) {
  auto* l = static_cast<KivNumExprI*>(KivCheckedOperand(lb));
  auto* u = static_cast<KivNumExprI*>(KivCheckedOperand(ub));
  return new (l->getEnv()) KivNumRangeExprI(l->getEnv(), l, u);
}
