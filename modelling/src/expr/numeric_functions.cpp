#include "kiv/numeric_functions.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>

#include "expr/arith_builders.h"
#include "expr/operand_display.h"
#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/number.h"
#include "kiv/operators.h"
#include "kiv/quad_expr.h"
#include "kiv/variables.h"

namespace {

using kiv_detail::displayBinaryWith;

void displayOperand(std::ostream& os, const KivExtractableI* e) {
  if (e != nullptr) e->display(os);
}

void displayBinary(const KivEnvI* env, std::ostream& os, const KivExtractableI* a, const char* modelSep,
                   const KivExtractableI* b, const char* langSep) {
  displayBinaryWith(
      env, os, [&] { displayOperand(os, a); }, modelSep, [&] { displayOperand(os, b); }, langSep);
}

// A number converted to a 64-bit integer toward zero; NaN gives 0 and values beyond the 64-bit
// range give its ends.
KivInt truncToInt(KivNum v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<KivInt>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<KivInt>::min();
  return static_cast<KivInt>(v);
}

// The truncated quotient, refusing the divisor 0 and the one quotient that does not fit.
KivInt checkedDivide(KivInt a, KivInt b) {
  if (b == 0) throw KivWrongUsage("can not divide by 0");
  if (b == -1 && a == std::numeric_limits<KivInt>::min())
    throw KivIntExpr::KivOverflowOccurred("overflow occurred in division");
  return a / b;
}

KivNumExprI* numOf(const KivNumExprArg& e) {
  if (e.isEmpty()) throw KivEmptyHandleException();
  return e.getImpl();
}

KivIntExprI* intOf(const KivIntExprArg& e) {
  if (e.isEmpty()) throw KivEmptyHandleException();
  return e.getImpl();
}

// Whether y divides x exactly with a representable quotient: the most negative integer by -1 is
// left to the node, whose evaluation reports the overflow.
bool dividesExactly(KivInt x, KivInt y) {
  if (y == 0) return false;
  if (y == -1 && x == std::numeric_limits<KivInt>::min()) return false;
  return x % y == 0;
}

bool intConstant(const KivNumExprI* e, KivInt& value) {
  if (!KivIsIntConst(e)) return false;
  value = static_cast<const KivIntLinTermI*>(e)->getIntConstant();
  return true;
}

}  // namespace

void KivDisplayFunctionCall(const KivEnvI* env, std::ostream& os, const KivExtractableI* e, const char* modelName,
                            const char* languageName) {
  bool verbose = env->isVerboseDisplay();
  os << (verbose ? modelName : languageName) << "(";
  displayOperand(os, e);
  os << (verbose ? ") " : ")");
}

// ---- KivIntDivI --------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntDivI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntDivI)

void KivIntDivI::display(std::ostream& os) const { displayBinary(env_, os, left_, "/ ", right_, " / "); }

KivNum KivIntDivI::eval(KivAlgorithmI* algorithm) {
  KivInt b = truncToInt(right_->eval(algorithm));
  KivInt a = truncToInt(left_->eval(algorithm));
  return static_cast<KivNum>(checkedDivide(a, b));
}

// ---- KivIntDivCstI -----------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntDivCstI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntDivCstI)

void KivIntDivCstI::display(std::ostream& os) const {
  displayBinaryWith(
      env_, os, [&] { displayOperand(os, expr_); }, "/ ", [&] { os << value_; }, " / ");
}

KivNum KivIntDivCstI::eval(KivAlgorithmI* algorithm) {
  return static_cast<KivNum>(checkedDivide(truncToInt(expr_->eval(algorithm)), value_));
}

// ---- KivIntRecDivCstI --------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntRecDivCstI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntRecDivCstI)

void KivIntRecDivCstI::display(std::ostream& os) const {
  displayBinaryWith(
      env_, os, [&] { os << value_; }, "/ ", [&] { displayOperand(os, expr_); }, " / ");
}

KivNum KivIntRecDivCstI::eval(KivAlgorithmI* algorithm) {
  return static_cast<KivNum>(checkedDivide(value_, truncToInt(expr_->eval(algorithm))));
}

// ---- KivNumPowerI ------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumPowerI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumPowerI)

void KivNumPowerI::display(std::ostream& os) const { displayBinary(env_, os, left_, "^ ", right_, " ^ "); }

KivNum KivNumPowerI::eval(KivAlgorithmI* algorithm) {
  KivNum a = left_->eval(algorithm);
  KivNum b = right_->eval(algorithm);
  return std::pow(a, b);
}

bool KivNumPowerI::isIntegerValued() const { return left_->isIntegerValued() && right_->isIntegerValued(); }

// ---- the one-operand functions -----------------------------------------------------------------------

#define KIV_UNARY_FUNCTION_DEFINE(Class, Base, ModelName, LanguageName) \
  KIV_RTTI_DEFINE(Class, Base)                                          \
  KIV_EXTRACTABLE_HOOKS_DEFINE(Class)                                   \
  void Class::display(std::ostream& os) const { displayCall(os, ModelName, LanguageName); }

KIV_UNARY_FUNCTION_DEFINE(KivNumSquareI, KivNumExprI, "KivSquare", "square")
KIV_UNARY_FUNCTION_DEFINE(KivNumAbsI, KivNumExprI, "KivAbs", "abs")
KIV_UNARY_FUNCTION_DEFINE(KivNumFloorI, KivNumExprI, "KivFloor", "floor")
KIV_UNARY_FUNCTION_DEFINE(KivNumCeilI, KivNumExprI, "KivCeil", "ceil")
KIV_UNARY_FUNCTION_DEFINE(KivNumRoundI, KivNumExprI, "KivQelRound", "round")
KIV_UNARY_FUNCTION_DEFINE(KivNumTruncI, KivNumExprI, "KivTrunc", "trunc")
KIV_UNARY_FUNCTION_DEFINE(KivNumFractI, KivNumExprI, "KivFract", "fract")
KIV_UNARY_FUNCTION_DEFINE(KivDistToIntI, KivNumExprI, "KivDistToInt", "distToInt")
KIV_UNARY_FUNCTION_DEFINE(KivExponentI, KivNumExprI, "KivExponent", "exp")
KIV_UNARY_FUNCTION_DEFINE(KivLogI, KivNumExprI, "KivLog", "log")
KIV_UNARY_FUNCTION_DEFINE(KivSgnI, KivIntExprI, "KivSgn", "sgn")
KIV_UNARY_FUNCTION_DEFINE(KivNumToIntI, KivIntExprI, "KivNumToInt", "numToInt")
KIV_UNARY_FUNCTION_DEFINE(KivIntSquareI, KivIntExprI, "KivSquare", "square")
KIV_UNARY_FUNCTION_DEFINE(KivIntAbsI, KivIntExprI, "KivAbs", "abs")

#undef KIV_UNARY_FUNCTION_DEFINE

KivNum KivNumSquareI::eval(KivAlgorithmI* algorithm) {
  KivNum v = expr_->eval(algorithm);
  return v * v;
}

KivNum KivIntSquareI::eval(KivAlgorithmI* algorithm) {
  KivNum v = expr_->eval(algorithm);
  return v * v;
}

KIV_RTTI_DEFINE(KivNumPowerCstI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumPowerCstI)

void KivNumPowerCstI::display(std::ostream& os) const {
  displayBinaryWith(
      env_, os, [&] { displayOperand(os, expr_); }, "^ ", [&] { os << value_; }, " ^ ");
}

KivNum KivNumPowerCstI::eval(KivAlgorithmI* algorithm) { return std::pow(expr_->eval(algorithm), value_); }

bool KivNumPowerCstI::isIntegerValued() const { return expr_->isIntegerValued() && KivIsExactInteger(value_); }

KivNum KivNumAbsI::eval(KivAlgorithmI* algorithm) { return std::fabs(expr_->eval(algorithm)); }

KivNum KivNumFloorI::eval(KivAlgorithmI* algorithm) { return std::floor(expr_->eval(algorithm)); }

KivNum KivNumCeilI::eval(KivAlgorithmI* algorithm) { return std::ceil(expr_->eval(algorithm)); }

KivNum KivNumRoundI::eval(KivAlgorithmI* algorithm) { return KivRoundHalfUp(expr_->eval(algorithm)); }

KivNum KivNumTruncI::eval(KivAlgorithmI* algorithm) {
  return static_cast<KivNum>(KivClampToInt(expr_->eval(algorithm)));
}

KivNum KivNumFractI::eval(KivAlgorithmI* algorithm) {
  KivNum v = expr_->eval(algorithm);
  return v >= 0 ? v - std::floor(v) : std::ceil(v) - v;
}

KivNum KivDistToIntI::eval(KivAlgorithmI* algorithm) {
  KivNum rounded = KivRoundHalfAway(expr_->eval(algorithm));
  return std::fabs(rounded - expr_->eval(algorithm));
}

KivNum KivExponentI::eval(KivAlgorithmI* algorithm) { return std::exp(expr_->eval(algorithm)); }

bool KivExponentI::isIntegerValued() const { return false; }

KivNum KivLogI::eval(KivAlgorithmI* algorithm) { return std::log(expr_->eval(algorithm)); }

bool KivLogI::isIntegerValued() const { return false; }

KivNum KivSgnI::eval(KivAlgorithmI* algorithm) {
  KivNum v = expr_->eval(algorithm);
  if (v > 0) return 1.0;
  if (v < 0) return -1.0;
  return 0.0;
}

KivNum KivNumToIntI::eval(KivAlgorithmI* algorithm) {
  KivNum v = expr_->eval(algorithm);
  if (!KivIsExactInteger(v)) throw KivWrongUsage("KivNumToIntI::eval : expr is not IntExpr");
  return static_cast<KivNum>(static_cast<KivInt>(v));
}

// ---- builders ----------------------------------------------------------------------------------------

namespace {

template <class Node>
KivNumExprArg makeUnary(const KivNumExprArg& e) {
  KivNumExprI* operand = numOf(e);
  KivEnvI* env = operand->getEnv();
  return KivNumExprArg(new (env) Node(env, operand));
}

template <class Node>
KivIntExprArg makeIntUnary(const KivNumExprArg& e) {
  KivNumExprI* operand = numOf(e);
  KivEnvI* env = operand->getEnv();
  return KivIntExprArg(new (env) Node(env, operand));
}

}  // namespace

KivNumExprArg KivAbs(const KivNumExprArg& e) { return makeUnary<KivNumAbsI>(e); }
KivNumExprArg KivCeil(const KivNumExprArg& e) { return makeUnary<KivNumCeilI>(e); }
KivNumExprArg KivFloor(const KivNumExprArg& e) { return makeUnary<KivNumFloorI>(e); }
KivNumExprArg KivTrunc(const KivNumExprArg& e) { return makeUnary<KivNumTruncI>(e); }
KivNumExprArg KivFract(const KivNumExprArg& e) { return makeUnary<KivNumFractI>(e); }
KivNumExprArg KivDistToInt(const KivNumExprArg& e) { return makeUnary<KivDistToIntI>(e); }
KivNumExprArg KivExponent(const KivNumExprArg& e) { return makeUnary<KivExponentI>(e); }
KivNumExprArg KivLog(const KivNumExprArg& e) { return makeUnary<KivLogI>(e); }
KivNumExprArg KivQelRound(const KivNumExprArg& e) { return makeUnary<KivNumRoundI>(e); }
KivIntExprArg KivSgn(const KivNumExprArg& e) { return makeIntUnary<KivSgnI>(e); }
KivIntExprArg KivNumToInt(const KivNumExprArg& e) { return makeIntUnary<KivNumToIntI>(e); }

KivNumExprArg KivLog10(const KivNumExprArg& e) { return KivLog(e) / std::numbers::ln10; }

KivNumExprArg KivLog2(const KivNumExprArg& e) { return KivLog(e) / std::numbers::ln2; }

KivIntExprArg KivDiv(const KivIntExprArg& a, const KivIntExprArg& b) {
  KivIntExprI* left = intOf(a);
  KivIntExprI* right = intOf(b);
  if (left->getEnv() != right->getEnv()) throw KivWrongUsage("KivDiv: mixing mismatch Environments");
  KivEnvI* env = left->getEnv();
  KivInt x = 0;
  KivInt y = 0;
  if (intConstant(left, x) && intConstant(right, y) && dividesExactly(x, y))
    return KivIntExprArg(new (env) KivIntLinTermI(env, x / y));
  return KivIntExprArg(new (env) KivIntDivI(env, left, right));
}

KivIntExprArg KivDiv(const KivIntExprArg& e, KivInt x) {
  KivIntExprI* operand = intOf(e);
  if (x == 0) throw KivWrongUsage("can not divide by 0");
  KivEnvI* env = operand->getEnv();
  KivInt k = 0;
  if (intConstant(operand, k) && dividesExactly(k, x)) return KivIntExprArg(new (env) KivIntLinTermI(env, k / x));
  return KivIntExprArg(new (env) KivIntDivCstI(env, operand, x));
}

KivIntExprArg KivDiv(KivInt x, const KivIntExprArg& e) {
  KivIntExprI* operand = intOf(e);
  KivEnvI* env = operand->getEnv();
  KivInt k = 0;
  if (intConstant(operand, k) && dividesExactly(x, k)) return KivIntExprArg(new (env) KivIntLinTermI(env, x / k));
  return KivIntExprArg(new (env) KivIntRecDivCstI(env, operand, x));
}

KivNumExprArg KivPower(const KivNumExprArg& e, const KivNumExprArg& f) {
  KivNumExprI* base = numOf(e);
  KivNumExprI* exponent = numOf(f);
  if (base->getEnv() != exponent->getEnv()) throw KivWrongUsage("KivPower: mixing mismatch environments");
  KivEnvI* env = base->getEnv();
  if (exponent->getTypeInfo() == KivNumLinTermI::GetTypeInfo() &&
      static_cast<KivNumLinTermI*>(exponent)->isConstant()) {
    KivNum k = exponent->getConstant();
    if (k == 1.0) return KivNumExprArg(base);
    if (k == 2.0) {
      if (base->isType(KivNumVarI::GetTypeInfo())) {
        auto* var = static_cast<KivNumVarI*>(base);
        return KivNumExprArg(new (env) KivNumQuadExprI(env->newQuadTermCell(var, var, 1.0)));
      }
      return KivNumExprArg(new (env) KivNumSquareI(env, base));
    }
  }
  return KivNumExprArg(new (env) KivNumPowerI(env, base, exponent));
}

KivNum KivIntAbsI::eval(KivAlgorithmI* algorithm) { return std::fabs(expr_->eval(algorithm)); }

// ---- minima and maxima -------------------------------------------------------------------------------

// "<modelName>(" a ", " b ") " in the modelling form, "<languageName>(" a ", " b ")" in the language
// form.
namespace {

template <class DisplayLeft, class DisplayRight>
void displayPair(const KivEnvI* env, std::ostream& os, const char* modelName, const char* languageName,
                 DisplayLeft left, DisplayRight right) {
  bool verbose = env->isVerboseDisplay();
  os << (verbose ? modelName : languageName) << "(";
  left();
  os << ", ";
  right();
  os << (verbose ? ") " : ")");
}

KivNum smaller(KivNum a, KivNum b) { return b < a ? b : a; }
KivNum larger(KivNum a, KivNum b) { return b > a ? b : a; }

}  // namespace

#define KIV_EXTREMUM_DEFINE(Class, Root, ModelName, LanguageName, Pick)                                              \
  KIV_RTTI_DEFINE(Class, Root)                                                                                       \
  KIV_EXTRACTABLE_HOOKS_DEFINE(Class)                                                                                \
  void Class::display(std::ostream& os) const {                                                                      \
    displayPair(                                                                                                     \
        env_, os, ModelName, LanguageName, [&] { displayOperand(os, left_); }, [&] { displayOperand(os, right_); }); \
  }                                                                                                                  \
  KivNum Class::eval(KivAlgorithmI* algorithm) { return Pick(left_->eval(algorithm), right_->eval(algorithm)); }

#define KIV_EXTREMUM_CST_DEFINE(Class, Root, ModelName, LanguageName, Pick)                            \
  KIV_RTTI_DEFINE(Class, Root)                                                                         \
  KIV_EXTRACTABLE_HOOKS_DEFINE(Class)                                                                  \
  void Class::display(std::ostream& os) const {                                                        \
    displayPair(                                                                                       \
        env_, os, ModelName, LanguageName, [&] { displayOperand(os, expr_); }, [&] { os << value_; }); \
  }                                                                                                    \
  KivNum Class::eval(KivAlgorithmI* algorithm) { return Pick(expr_->eval(algorithm), static_cast<KivNum>(value_)); }

KIV_EXTREMUM_DEFINE(KivNumMinI, KivNumExprI, "KivMin", "minl", smaller)
KIV_EXTREMUM_DEFINE(KivNumMaxI, KivNumExprI, "KivMax", "maxl", larger)
KIV_EXTREMUM_DEFINE(KivIntMinI, KivIntExprI, "KivMin", "minl", smaller)
KIV_EXTREMUM_DEFINE(KivIntMaxI, KivIntExprI, "KivMax", "maxl", larger)
KIV_EXTREMUM_CST_DEFINE(KivNumMinCstI, KivNumExprI, "KivMin", "minl", smaller)
KIV_EXTREMUM_CST_DEFINE(KivNumMaxCstI, KivNumExprI, "KivMax", "maxl", larger)
KIV_EXTREMUM_CST_DEFINE(KivIntMinCstI, KivIntExprI, "KivMin", "minl", smaller)
KIV_EXTREMUM_CST_DEFINE(KivIntMaxCstI, KivIntExprI, "KivMax", "maxl", larger)

#undef KIV_EXTREMUM_DEFINE
#undef KIV_EXTREMUM_CST_DEFINE
