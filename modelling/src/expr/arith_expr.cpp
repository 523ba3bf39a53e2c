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
using kiv_detail::visitOperands;

template <class T>
T* takeRef(T* e) {
  e->incrementReferenceCount();
  return e;
}

void releaseOperand(KivEnvI* env, KivNumExprI* e) {
  if (e) env->releaseExpr(e);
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

KivNumExprI* copyOf(KivEnvI* env, KivExtractableI* e) { return static_cast<KivNumExprI*>(env->getCopy(e)); }

bool isNumConstValue(const KivNumExprI* e, KivNum value) { return KivIsNumConst(e) && e->getConstant() == value; }

}  // namespace

// ---- KivNumTimesI -------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumTimesI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumTimesI)

KivNumTimesI::KivNumTimesI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right)
    : KivNumExprI(env), left_(takeRef(left)), right_(takeRef(right)) {}

KivNumTimesI::~KivNumTimesI() {
  releaseOperand(env_, left_);
  releaseOperand(env_, right_);
}

KivExtractableI* KivNumTimesI::makeClone(KivEnvI* env) const {
  KivNumExprI* a = copyOf(env, left_);
  KivNumExprI* b = copyOf(env, right_);
  if (isNumConstValue(a, 0.0) || isNumConstValue(b, 0.0)) return new (env) KivNumLinTermI(env, 0.0);
  if (KivIsNumConst(a) && KivIsNumConst(b)) return new (env) KivNumLinTermI(env, a->getConstant() * b->getConstant());
  return new (env) KivNumTimesI(env, a, b);
}

void KivNumTimesI::visitSubExtractables(KivExtractableVisitor* visitor) { visitOperands(this, left_, right_, visitor); }

void KivNumTimesI::display(std::ostream& os) const { displayBinary(env_, os, left_, " * ", right_, " * "); }

KivNum KivNumTimesI::eval(KivAlgorithmI* algorithm) { return left_->eval(algorithm) * right_->eval(algorithm); }

bool KivNumTimesI::isIntegerValued() const { return left_->isIntegerValued() && right_->isIntegerValued(); }

// ---- KivNumDivI ---------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumDivI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumDivI)

KivNumDivI::KivNumDivI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right)
    : KivNumExprI(env), left_(takeRef(left)), right_(takeRef(right)) {}

KivNumDivI::~KivNumDivI() {
  releaseOperand(env_, left_);
  releaseOperand(env_, right_);
}

KivExtractableI* KivNumDivI::makeClone(KivEnvI* env) const {
  KivNumExprI* a = copyOf(env, left_);
  if (isNumConstValue(a, 0.0)) return new (env) KivNumLinTermI(env, 0.0);
  if (KivIsIntConst(a) && static_cast<KivIntLinTermI*>(a)->getIntConstant() == 0)
    return new (env) KivIntLinTermI(env, 0);
  return new (env) KivNumDivI(env, a, copyOf(env, right_));
}

void KivNumDivI::visitSubExtractables(KivExtractableVisitor* visitor) { visitOperands(this, left_, right_, visitor); }

void KivNumDivI::display(std::ostream& os) const { displayBinary(env_, os, left_, "/ ", right_, " / "); }

KivNum KivNumDivI::eval(KivAlgorithmI* algorithm) { return left_->eval(algorithm) / right_->eval(algorithm); }

// ---- KivNumTimesCstI ----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumTimesCstI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumTimesCstI)

KivNumTimesCstI::KivNumTimesCstI(KivEnvI* env, KivNumExprI* expr, KivNum value)
    : KivNumExprI(env), expr_(takeRef(expr)), value_(value) {}

KivNumTimesCstI::~KivNumTimesCstI() { releaseOperand(env_, expr_); }

KivExtractableI* KivNumTimesCstI::makeClone(KivEnvI* env) const {
  KivNumExprI* e = copyOf(env, expr_);
  if (KivIsNumConst(e)) {
    KivNum k = e->getConstant();
    return new (env) KivNumLinTermI(env, k == 0.0 ? 0.0 : k * value_);
  }
  return new (env) KivNumTimesCstI(env, e, value_);
}

void KivNumTimesCstI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitOperands(this, expr_, nullptr, visitor);
}

void KivNumTimesCstI::display(std::ostream& os) const { displayExprConst(env_, os, expr_, "* ", value_, " * "); }

KivNum KivNumTimesCstI::eval(KivAlgorithmI* algorithm) { return expr_->eval(algorithm) * value_; }

bool KivNumTimesCstI::isIntegerValued() const { return expr_->isIntegerValued() && KivIsExactInteger(value_); }

// ---- KivNumDivCstI ------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumDivCstI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumDivCstI)

KivNumDivCstI::KivNumDivCstI(KivEnvI* env, KivNumExprI* expr, KivNum value)
    : KivNumExprI(env), expr_(takeRef(expr)), value_(value) {}

KivNumDivCstI::~KivNumDivCstI() { releaseOperand(env_, expr_); }

KivExtractableI* KivNumDivCstI::makeClone(KivEnvI* env) const {
  KivNumExprI* e = copyOf(env, expr_);
  if (isNumConstValue(e, 0.0)) return new (env) KivNumLinTermI(env, 0.0);
  return new (env) KivNumDivCstI(env, e, value_);
}

void KivNumDivCstI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitOperands(this, expr_, nullptr, visitor);
}

void KivNumDivCstI::display(std::ostream& os) const { displayExprConst(env_, os, expr_, "/ ", value_, "/ "); }

KivNum KivNumDivCstI::eval(KivAlgorithmI* algorithm) { return expr_->eval(algorithm) / value_; }

// ---- KivNumRecDivCstI ---------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumRecDivCstI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumRecDivCstI)

KivNumRecDivCstI::KivNumRecDivCstI(KivEnvI* env, KivNumExprI* expr, KivNum value)
    : KivNumExprI(env), expr_(takeRef(expr)), value_(value) {}

KivNumRecDivCstI::~KivNumRecDivCstI() { releaseOperand(env_, expr_); }

KivExtractableI* KivNumRecDivCstI::makeClone(KivEnvI* env) const {
  return new (env) KivNumRecDivCstI(env, copyOf(env, expr_), value_);
}

void KivNumRecDivCstI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitOperands(this, expr_, nullptr, visitor);
}

void KivNumRecDivCstI::display(std::ostream& os) const { displayConstExpr(env_, os, value_, "/ ", expr_, " / "); }

KivNum KivNumRecDivCstI::eval(KivAlgorithmI* algorithm) { return value_ / expr_->eval(algorithm); }

// ---- KivIntTimesI -------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntTimesI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntTimesI)

KivIntTimesI::KivIntTimesI(KivEnvI* env, KivIntExprI* left, KivIntExprI* right)
    : KivIntExprI(env), left_(takeRef(left)), right_(takeRef(right)) {}

KivIntTimesI::~KivIntTimesI() {
  releaseOperand(env_, left_);
  releaseOperand(env_, right_);
}

KivExtractableI* KivIntTimesI::makeClone(KivEnvI* env) const {
  auto* a = static_cast<KivIntExprI*>(env->getCopy(left_));
  auto* b = static_cast<KivIntExprI*>(env->getCopy(right_));
  auto intConst = [](KivIntExprI* e, KivInt& value) {
    if (!KivIsIntConst(e)) return false;
    value = static_cast<KivIntLinTermI*>(e)->getIntConstant();
    return true;
  };
  KivInt ka = 0, kb = 0;
  bool ca = intConst(a, ka), cb = intConst(b, kb);
  if ((ca && ka == 0) || (cb && kb == 0)) return new (env) KivIntLinTermI(env, 0);
  if (ca && cb) {
    KivNum product = static_cast<KivNum>(ka) * static_cast<KivNum>(kb);
    KivCheckIntRange(product, "overflow occurred in multiplication");
    return new (env) KivIntLinTermI(env, static_cast<KivInt>(product));
  }
  return new (env) KivIntTimesI(env, a, b);
}

void KivIntTimesI::visitSubExtractables(KivExtractableVisitor* visitor) { visitOperands(this, left_, right_, visitor); }

void KivIntTimesI::display(std::ostream& os) const { displayBinary(env_, os, left_, "* ", right_, " * "); }

KivNum KivIntTimesI::eval(KivAlgorithmI* algorithm) { return left_->eval(algorithm) * right_->eval(algorithm); }

// ---- KivIntModuloI ------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntModuloI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntModuloI)

KivIntModuloI::KivIntModuloI(KivEnvI* env, KivIntExprI* left, KivIntExprI* right)
    : KivIntExprI(env), left_(takeRef(left)), right_(takeRef(right)) {}

KivIntModuloI::~KivIntModuloI() {
  releaseOperand(env_, left_);
  releaseOperand(env_, right_);
}

KivExtractableI* KivIntModuloI::makeClone(KivEnvI* env) const {
  return new (env) KivIntModuloI(env, static_cast<KivIntExprI*>(env->getCopy(left_)),
                                 static_cast<KivIntExprI*>(env->getCopy(right_)));
}

void KivIntModuloI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitOperands(this, left_, right_, visitor);
}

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

KivIntTimesCstI::KivIntTimesCstI(KivEnvI* env, KivIntExprI* expr, KivInt value)
    : KivIntExprI(env), expr_(takeRef(expr)), value_(value) {}

KivIntTimesCstI::~KivIntTimesCstI() { releaseOperand(env_, expr_); }

KivExtractableI* KivIntTimesCstI::makeClone(KivEnvI* env) const {
  return new (env) KivIntTimesCstI(env, static_cast<KivIntExprI*>(env->getCopy(expr_)), value_);
}

void KivIntTimesCstI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitOperands(this, expr_, nullptr, visitor);
}

void KivIntTimesCstI::display(std::ostream& os) const { displayExprConst(env_, os, expr_, "* ", value_, " * "); }

KivNum KivIntTimesCstI::eval(KivAlgorithmI* algorithm) { return expr_->eval(algorithm) * static_cast<KivNum>(value_); }
