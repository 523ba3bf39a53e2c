#include "kiv/arith_expr.h"

#include <cmath>
#include <ostream>

#include "expr/arith_builders.h"
#include "expr/operator_chain.h"
#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"

namespace {

using NumCopy = KivOperandRef<KivNumExprI>;
using IntCopy = KivOperandRef<KivIntExprI>;

// A clone folded into a constant: the operand copies stay as they are for the copy table, which may
// hand them to another node of the same copy.
template <class... Copies>
KivExtractableI* folded(KivExtractableI* constant, Copies&... copies) {
  (copies.letGo(), ...);
  return constant;
}

bool isNumConstValue(const KivNumExprI* e, KivNum value) { return KivIsNumConst(e) && e->getConstant() == value; }

}  // namespace

// ---- KivNumTimesI -------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumTimesI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumTimesI)

KivExtractableI* KivNumTimesI::makeClone(KivEnvI* env) const {
  NumCopy a(copyLeft(env));
  NumCopy b(copyRight(env));
  if (isNumConstValue(a, 0.0) || isNumConstValue(b, 0.0)) return folded(new (env) KivNumLinTermI(env, 0.0), a, b);
  if (KivIsNumConst(a) && KivIsNumConst(b))
    return folded(new (env) KivNumLinTermI(env, a->getConstant() * b->getConstant()), a, b);
  return cloneOver(env, a, b);
}

KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivNumTimesI)

bool KivNumTimesI::isIntegerValued() const { return KivAreIntegerValued(left_, right_); }

// ---- KivNumDivI ---------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumDivI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumDivI)

KivExtractableI* KivNumDivI::makeClone(KivEnvI* env) const {
  NumCopy a(copyLeft(env));
  if (isNumConstValue(a, 0.0)) return folded(new (env) KivNumLinTermI(env, 0.0), a);
  if (KivIsIntConst(a) && static_cast<KivIntLinTermI*>(a.get())->getIntConstant() == 0)
    return folded(new (env) KivIntLinTermI(env, 0), a);
  NumCopy b(copyRight(env));
  return cloneOver(env, a, b);
}

KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivNumDivI)

// ---- KivNumTimesCstI ----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumTimesCstI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumTimesCstI)

KivExtractableI* KivNumTimesCstI::makeClone(KivEnvI* env) const {
  NumCopy e(copyExpr(env));
  if (KivIsNumConst(e)) {
    KivNum k = e->getConstant();
    return folded(new (env) KivNumLinTermI(env, k == 0.0 ? 0.0 : k * value_), e);
  }
  return cloneOver(env, e);
}

KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivNumTimesCstI)

bool KivNumTimesCstI::isIntegerValued() const { return KivIsExactInteger(value_) && KivAreIntegerValued(expr_); }

// ---- KivNumDivCstI ------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumDivCstI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumDivCstI)

KivExtractableI* KivNumDivCstI::makeClone(KivEnvI* env) const {
  NumCopy e(copyExpr(env));
  if (isNumConstValue(e, 0.0)) return folded(new (env) KivNumLinTermI(env, 0.0), e);
  return cloneOver(env, e);
}

KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivNumDivCstI)

// ---- KivNumRecDivCstI ---------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumRecDivCstI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumRecDivCstI)

KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivNumRecDivCstI)

// ---- KivIntTimesI -------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntTimesI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntTimesI)

KivExtractableI* KivIntTimesI::makeClone(KivEnvI* env) const {
  IntCopy a(copyLeft(env));
  IntCopy b(copyRight(env));
  auto intConst = [](KivIntExprI* e, KivInt& value) {
    if (!KivIsIntConst(e)) return false;
    value = static_cast<KivIntLinTermI*>(e)->getIntConstant();
    return true;
  };
  KivInt ka = 0, kb = 0;
  bool ca = intConst(a, ka), cb = intConst(b, kb);
  if ((ca && ka == 0) || (cb && kb == 0)) return folded(new (env) KivIntLinTermI(env, 0), a, b);
  if (ca && cb) {
    KivNum product = static_cast<KivNum>(ka) * static_cast<KivNum>(kb);
    KivCheckIntRange(product, "overflow occurred in multiplication");
    return folded(new (env) KivIntLinTermI(env, static_cast<KivInt>(product)), a, b);
  }
  return cloneOver(env, a, b);
}

KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivIntTimesI)

// ---- KivIntModuloI ------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntModuloI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntModuloI)

KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivIntModuloI)

// ---- KivIntTimesCstI ----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntTimesCstI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntTimesCstI)

KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivIntTimesCstI)
