#include "kiv/arith_expr.h"

#include <cmath>
#include <ostream>

#include "expr/arith_builders.h"
#include "expr/operand_display.h"
#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"

namespace {

using kiv_detail::displayBinaryWith;

using NumCopy = KivOperandRef<KivNumExprI>;
using IntCopy = KivOperandRef<KivIntExprI>;

// A clone folded into a constant: the operand copies stay as they are for the copy table, which may
// hand them to another node of the same copy.
template <class... Copies>
KivExtractableI* folded(KivExtractableI* constant, Copies&... copies) {
  (copies.letGo(), ...);
  return constant;
}

void displayBinary(const KivEnvI* env, std::ostream& os, const KivExtractableI* a, const char* modelSep,
                   const KivExtractableI* b, const char* langSep) {
  displayBinaryWith(
      env, os, [&] { a->display(os); }, modelSep, [&] { b->display(os); }, langSep);
}

template <class C>
void displayExprConst(const KivEnvI* env, std::ostream& os, const KivExtractableI* e, const char* modelSep, C c,
                      const char* langSep) {
  displayBinaryWith(
      env, os, [&] { e->display(os); }, modelSep, [&] { os << c; }, langSep);
}

template <class C>
void displayConstExpr(const KivEnvI* env, std::ostream& os, C c, const char* modelSep, const KivExtractableI* e,
                      const char* langSep) {
  displayBinaryWith(
      env, os, [&] { os << c; }, modelSep, [&] { e->display(os); }, langSep);
}

KivInt truncToInt(KivNum v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<KivInt>(v);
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

void KivNumTimesI::display(std::ostream& os) const { displayBinary(env_, os, left_, " * ", right_, " * "); }

KivNum KivNumTimesI::eval(KivAlgorithmI* algorithm) { return left_->eval(algorithm) * right_->eval(algorithm); }

bool KivNumTimesI::isIntegerValued() const { return left_->isIntegerValued() && right_->isIntegerValued(); }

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

void KivNumDivI::display(std::ostream& os) const { displayBinary(env_, os, left_, "/ ", right_, " / "); }

KivNum KivNumDivI::eval(KivAlgorithmI* algorithm) { return left_->eval(algorithm) / right_->eval(algorithm); }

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

void KivNumTimesCstI::display(std::ostream& os) const { displayExprConst(env_, os, expr_, "* ", value_, " * "); }

KivNum KivNumTimesCstI::eval(KivAlgorithmI* algorithm) { return expr_->eval(algorithm) * value_; }

bool KivNumTimesCstI::isIntegerValued() const { return expr_->isIntegerValued() && KivIsExactInteger(value_); }

// ---- KivNumDivCstI ------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumDivCstI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumDivCstI)

KivExtractableI* KivNumDivCstI::makeClone(KivEnvI* env) const {
  NumCopy e(copyExpr(env));
  if (isNumConstValue(e, 0.0)) return folded(new (env) KivNumLinTermI(env, 0.0), e);
  return cloneOver(env, e);
}

void KivNumDivCstI::display(std::ostream& os) const { displayExprConst(env_, os, expr_, "/ ", value_, "/ "); }

KivNum KivNumDivCstI::eval(KivAlgorithmI* algorithm) { return expr_->eval(algorithm) / value_; }

// ---- KivNumRecDivCstI ---------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumRecDivCstI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumRecDivCstI)

void KivNumRecDivCstI::display(std::ostream& os) const { displayConstExpr(env_, os, value_, "/ ", expr_, " / "); }

KivNum KivNumRecDivCstI::eval(KivAlgorithmI* algorithm) { return value_ / expr_->eval(algorithm); }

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

void KivIntTimesI::display(std::ostream& os) const { displayBinary(env_, os, left_, "* ", right_, " * "); }

KivNum KivIntTimesI::eval(KivAlgorithmI* algorithm) { return left_->eval(algorithm) * right_->eval(algorithm); }

// ---- KivIntModuloI ------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntModuloI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntModuloI)

void KivIntModuloI::display(std::ostream& os) const { displayBinary(env_, os, left_, "% ", right_, " % "); }

KivNum KivIntModuloI::eval(KivAlgorithmI* algorithm) {
  KivInt a = truncToInt(left_->eval(algorithm));
  KivInt b = truncToInt(right_->eval(algorithm));
  // A zero divisor has no remainder: refused like the integer division. The one quotient that does
  // not fit (the most negative integer by -1) has remainder 0.
  if (b == 0) throw KivWrongUsage("can not divide by 0");
  if (b == -1) return 0.0;
  return static_cast<KivNum>(a % b);
}

// ---- KivIntTimesCstI ----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntTimesCstI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntTimesCstI)

void KivIntTimesCstI::display(std::ostream& os) const { displayExprConst(env_, os, expr_, "* ", value_, " * "); }

KivNum KivIntTimesCstI::eval(KivAlgorithmI* algorithm) { return expr_->eval(algorithm) * static_cast<KivNum>(value_); }
