/*
 * Builds the nodes of the non-linear arithmetic functions (division, modulus, powers, rounding,
 * logarithms and the like) and supplies their type information and tree-walk definitions through
 * macros. A builder first takes the node out of each handle it is given, which rejects empty
 * handles, then allocates the new node in the environment of its operand. Integer division folds
 * constants that divide exactly, and the power of two expressions has shortcuts for the exponents
 * 1 and 2; the other cases become a node that is evaluated later.
 */
#include "kiv/numeric_functions.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>

#include "expr/arith_builders.h"
#include "expr/operator_chain.h"
#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/number.h"
#include "kiv/operators.h"
#include "kiv/quad_expr.h"
#include "kiv/variables.h"

namespace {

// Gate for the numeric builders: since an empty handle throws here, they can use the returned
// pointer without a test of their own, and nothing has been allocated yet when it throws.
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
  // Zero has to be ruled out before the remainder is taken, which would be undefined. The answer
  // "no" sends the callers to an ordinary division node instead of a constant.
  if (y == 0) return false;
  // This test must also come before the remainder: in C++ the smallest integer % -1 is undefined
  // too, because the matching quotient does not fit.
  if (y == -1 && x == std::numeric_limits<KivInt>::min()) return false;
  // 12 by 4 leaves 0 and may be folded to 3; 7 by 2 leaves 1, so no rounding rule has to be chosen
  // here.
  return x % y == 0;
}

// Writes value only when it returns true, so callers read it only after a successful test. The
// cast relies on KivIsIntConst having accepted the node just before.
bool intConstant(const KivNumExprI* e, KivInt& value) {
  if (!KivIsIntConst(e)) return false;
  value = static_cast<const KivIntLinTermI*>(e)->getIntConstant();
  return true;
}

}  // namespace

// The display mode picks the name: modelName when verbose, languageName otherwise, with a space
// after the closing parenthesis in verbose mode only. A null operand gives empty parentheses.
void KivDisplayFunctionCall(const KivEnvI* env, std::ostream& os, const KivExtractableI* e, const char* modelName,
                            const char* languageName) {
  bool verbose = env->isVerboseDisplay();
  os << (verbose ? modelName : languageName) << "(";
  if (e != nullptr) e->display(os);
  os << (verbose ? ") " : ")");
}

// ---- KivIntDivI --------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntDivI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntDivI)

KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivIntDivI)

// ---- KivIntDivCstI -----------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntDivCstI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntDivCstI)

KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivIntDivCstI)

// ---- KivIntRecDivCstI --------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntRecDivCstI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntRecDivCstI)

KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivIntRecDivCstI)

// ---- KivIntModuloCstI, KivIntRecModuloCstI ----------------------------------------------------------

KIV_RTTI_DEFINE(KivIntModuloCstI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntModuloCstI)
KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivIntModuloCstI)
KIV_RTTI_DEFINE(KivIntRecModuloCstI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntRecModuloCstI)
KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivIntRecModuloCstI)

// ---- KivNumPowerI ------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumPowerI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumPowerI)

KIV_OPERATOR_CHAIN_WALKS_DEFINE(KivNumPowerI)

bool KivNumPowerI::isIntegerValued() const { return KivAreIntegerValued(left_, right_); }

// ---- the one-operand functions -----------------------------------------------------------------------

#define KIV_UNARY_FUNCTION_DEFINE(Class, Base) \
  KIV_RTTI_DEFINE(Class, Base)                 \
  KIV_EXTRACTABLE_HOOKS_DEFINE(Class)          \
  KIV_OPERATOR_CHAIN_WALKS_DEFINE(Class)

// The second argument is the parent type and decides which handle can carry the node: KivSgnI and
// KivNumToIntI take a numeric operand but sit under KivIntExprI, which is why makeIntUnary builds
// them.
KIV_UNARY_FUNCTION_DEFINE(KivNumSquareI, KivNumExprI)
KIV_UNARY_FUNCTION_DEFINE(KivNumAbsI, KivNumExprI)
KIV_UNARY_FUNCTION_DEFINE(KivNumFloorI, KivNumExprI)
KIV_UNARY_FUNCTION_DEFINE(KivNumCeilI, KivNumExprI)
KIV_UNARY_FUNCTION_DEFINE(KivNumRoundI, KivNumExprI)
KIV_UNARY_FUNCTION_DEFINE(KivNumTruncI, KivNumExprI)
KIV_UNARY_FUNCTION_DEFINE(KivNumFractI, KivNumExprI)
KIV_UNARY_FUNCTION_DEFINE(KivExponentI, KivNumExprI)
KIV_UNARY_FUNCTION_DEFINE(KivLogI, KivNumExprI)
KIV_UNARY_FUNCTION_DEFINE(KivSgnI, KivIntExprI)
KIV_UNARY_FUNCTION_DEFINE(KivNumToIntI, KivIntExprI)
KIV_UNARY_FUNCTION_DEFINE(KivIntSquareI, KivIntExprI)
KIV_UNARY_FUNCTION_DEFINE(KivIntAbsI, KivIntExprI)
KIV_UNARY_FUNCTION_DEFINE(KivNumPowerCstI, KivNumExprI)
KIV_UNARY_FUNCTION_DEFINE(KivNumRecPowerCstI, KivNumExprI)

#undef KIV_UNARY_FUNCTION_DEFINE

bool KivNumPowerCstI::isIntegerValued() const { return KivIsExactInteger(value_) && KivAreIntegerValued(expr_); }

// A negative exponent may make a fraction of any base.
bool KivNumRecPowerCstI::isIntegerValued() const { return false; }

// An integer operand proves nothing here: the exponential of 1 is about 2.718. The answer is a
// cautious one that ignores special operands such as 0.
bool KivExponentI::isIntegerValued() const { return false; }

// As for the exponential, integer operands mostly give fractions: the logarithm of 2 is about
// 0.693.
bool KivLogI::isIntegerValued() const { return false; }

// The distance evaluates its operand twice: its evaluation stays its own.
KIV_RTTI_DEFINE(KivDistToIntI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivDistToIntI)

void KivDistToIntI::display(std::ostream& os) const { kiv_detail::displayExpressionTree(os, this); }

KivNum KivDistToIntI::eval(KivAlgorithmI* algorithm) {
  KivNum rounded = KivRoundHalfAway(expr_->eval(algorithm));
  return std::fabs(rounded - expr_->eval(algorithm));
}

// ---- builders ----------------------------------------------------------------------------------------

namespace {

// Node must have a constructor taking the environment and the operand, in that order. Constants
// are not folded: the absolute value of a constant is still a node.
template <class Node>
KivNumExprArg makeUnary(const KivNumExprArg& e) {
  KivNumExprI* operand = numOf(e);
  KivEnvI* env = operand->getEnv();
  return KivNumExprArg(new (env) Node(env, operand));
}

// Differs from makeUnary only in the handle returned, so Node must be an integer expression
// although its operand is a numeric one.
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

// Change of base: the quotient of two natural logarithms, so 1000 gives 6.908 / 2.303 = 3. The
// result is a scaled KivLogI, not a node type of its own, and KivLog does the check for an empty
// handle.
KivNumExprArg KivLog10(const KivNumExprArg& e) { return KivLog(e) / std::numbers::ln10; }

KivNumExprArg KivLog2(const KivNumExprArg& e) { return KivLog(e) / std::numbers::ln2; }

// Constants 12 and 4 give the constant 3, while 7 and 2 keep a division node. A divisor that is
// the constant 0 is not refused here, unlike in the overload with a plain integer divisor; it also
// becomes a node.
KivIntExprArg KivDiv(const KivIntExprArg& a, const KivIntExprArg& b) {
  KivIntExprI* left = intOf(a);
  KivIntExprI* right = intOf(b);
  if (left->getEnv() != right->getEnv()) throw KivWrongUsage("KivDiv: mixing mismatch Environments");
  KivEnvI* env = left->getEnv();
  KivInt x = 0;
  KivInt y = 0;
  // The order of the tests matters: x and y hold the operands' values only once both intConstant
  // calls have succeeded.
  if (intConstant(left, x) && intConstant(right, y) && dividesExactly(x, y))
    return KivIntExprArg(new (env) KivIntLinTermI(env, x / y));
  return KivIntExprArg(new (env) KivIntDivI(env, left, right));
}

// The divisor is known now, so zero is refused at once instead of being left to evaluation.
KivIntExprArg KivDiv(const KivIntExprArg& e, KivInt x) {
  KivIntExprI* operand = intOf(e);
  if (x == 0) throw KivWrongUsage("can not divide by 0");
  KivEnvI* env = operand->getEnv();
  KivInt k = 0;
  if (intConstant(operand, k) && dividesExactly(k, x)) return KivIntExprArg(new (env) KivIntLinTermI(env, k / x));
  return KivIntExprArg(new (env) KivIntDivCstI(env, operand, x));
}

// Here x is the dividend and the expression the divisor, yet the node takes the expression first.
// With x = 12, a constant divisor 4 folds to 3; a constant 0 or 5 leaves a node.
KivIntExprArg KivDiv(KivInt x, const KivIntExprArg& e) {
  KivIntExprI* operand = intOf(e);
  KivEnvI* env = operand->getEnv();
  KivInt k = 0;
  if (intConstant(operand, k) && dividesExactly(x, k)) return KivIntExprArg(new (env) KivIntLinTermI(env, x / k));
  return KivIntExprArg(new (env) KivIntRecDivCstI(env, operand, x));
}

// A fixed exponent always gives this node, even for 1 or 2; the shortcuts belong to the overload
// that takes two expressions.
KivNumExprArg KivPower(const KivNumExprArg& e, KivNum x) {
  KivNumExprI* base = numOf(e);
  return KivNumExprArg(new (base->getEnv()) KivNumPowerCstI(base->getEnv(), base, x));
}

// The mirror case: x is the base and the expression the exponent.
KivNumExprArg KivPower(KivNum x, const KivNumExprArg& e) {
  KivNumExprI* exponent = numOf(e);
  return KivNumExprArg(new (exponent->getEnv()) KivNumRecPowerCstI(exponent->getEnv(), exponent, x));
}

// The modulus is fixed, so zero can be refused while the model is built.
KivIntExprArg operator%(const KivIntExprArg& e, KivInt x) {
  KivIntExprI* operand = intOf(e);
  if (x == 0) throw KivWrongUsage("can not divide by 0");
  return KivIntExprArg(new (operand->getEnv()) KivIntModuloCstI(operand->getEnv(), operand, x));
}

// The modulus is the expression, whose value is generally unknown at this point, so no test for
// zero is made.
KivIntExprArg operator%(KivInt x, const KivIntExprArg& e) {
  KivIntExprI* operand = intOf(e);
  return KivIntExprArg(new (operand->getEnv()) KivIntRecModuloCstI(operand->getEnv(), operand, x));
}

// Exponent 1 returns the base itself without a new node. Exponent 2 gives a quadratic term for a
// variable and a square node for another base. Other exponents, such as 3 or a variable, give the
// general power node.
KivNumExprArg KivPower(const KivNumExprArg& e, const KivNumExprArg& f) {
  KivNumExprI* base = numOf(e);
  KivNumExprI* exponent = numOf(f);
  if (base->getEnv() != exponent->getEnv()) throw KivWrongUsage("KivPower: mixing mismatch environments");
  KivEnvI* env = base->getEnv();
  // The type is compared exactly, which makes the cast on the next line valid; an exponent node of
  // another type takes the general path.
  if (exponent->getTypeInfo() == KivNumLinTermI::GetTypeInfo() &&
      static_cast<KivNumLinTermI*>(exponent)->isConstant()) {
    KivNum k = exponent->getConstant();
    if (k == 1.0) return KivNumExprArg(base);
    if (k == 2.0) {
      // A squared variable is written as the product of the variable with itself, coefficient 1,
      // so that it is a quadratic expression and not an opaque function node.
      if (base->isType(KivNumVarI::GetTypeInfo())) {
        auto* var = static_cast<KivNumVarI*>(base);
        return KivNumExprArg(new (env) KivNumQuadExprI(env->newQuadTermCell(var, var, 1.0)));
      }
      return KivNumExprArg(new (env) KivNumSquareI(env, base));
    }
  }
  return KivNumExprArg(new (env) KivNumPowerI(env, base, exponent));
}

// ---- minima and maxima -------------------------------------------------------------------------------

#define KIV_EXTREMUM_DEFINE(Class, Root) \
  KIV_RTTI_DEFINE(Class, Root)           \
  KIV_EXTRACTABLE_HOOKS_DEFINE(Class)    \
  KIV_OPERATOR_CHAIN_WALKS_DEFINE(Class)

// The parent type again sets the kind of result: the integer variants stay integer expressions, so
// they can be used as operands where a numeric one would not be accepted.
KIV_EXTREMUM_DEFINE(KivNumMinI, KivNumExprI)
KIV_EXTREMUM_DEFINE(KivNumMaxI, KivNumExprI)
KIV_EXTREMUM_DEFINE(KivIntMinI, KivIntExprI)
KIV_EXTREMUM_DEFINE(KivIntMaxI, KivIntExprI)
KIV_EXTREMUM_DEFINE(KivNumMinCstI, KivNumExprI)
KIV_EXTREMUM_DEFINE(KivNumMaxCstI, KivNumExprI)
KIV_EXTREMUM_DEFINE(KivIntMinCstI, KivIntExprI)
KIV_EXTREMUM_DEFINE(KivIntMaxCstI, KivIntExprI)

#undef KIV_EXTREMUM_DEFINE
