// Numeric function nodes: integer division (by an expression, by a constant, of a constant),
// powers and squares, absolute value and sign, the roundings, exponential and logarithm, and the
// checked conversion of a number to an integer; with their builders. Each node holds one reference
// on each operand (the node templates of kiv/expr_node.h) and is created unnamed with reference
// count 0. Displays use the modelling-layer form when the environment's display-style bit (0x20)
// is set, else the modelling-language form.
//
// Integer division and remainder by 0 at evaluation raise KivWrongUsage "can not divide by 0"; the
// one quotient that does not fit (the most negative integer by -1) raises
// KivIntExpr::KivOverflowOccurred "overflow occurred in division".
#pragma once

#include <iosfwd>

#include "kiv/expr.h"
#include "kiv/expr_node.h"
#include "kiv/types.h"

#define KIV_FUNCTION_NODE_COMMON()                      \
  KIV_EXTRACTABLE_HOOKS_DECLARE()                       \
public:                                                 \
  static void InitTypeIndex() { (void)GetTypeIndex(); } \
  void display(std::ostream& os) const override;        \
  KivNum eval(KivAlgorithmI* algorithm) override;

// ---- integer division -----------------------------------------------------------------------------

// left / right, the quotient truncated toward zero.
class KivIntDivI : public KivBinaryNodeI<KivIntDivI, KivIntExprI, KivIntExprI> {
  KIV_RTTI_DECLARE(KivIntDivI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivIntDivI(KivEnvI* env, KivIntExprI* left, KivIntExprI* right) : KivBinaryNodeI(env, left, right) {}
};

// expr / value.
class KivIntDivCstI : public KivUnaryNodeI<KivIntDivCstI, KivIntExprI, KivIntExprI, KivInt> {
  KIV_RTTI_DECLARE(KivIntDivCstI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivIntDivCstI(KivEnvI* env, KivIntExprI* expr, KivInt value) : KivUnaryNodeI(env, expr, value) {}
};

// value / expr.
class KivIntRecDivCstI : public KivUnaryNodeI<KivIntRecDivCstI, KivIntExprI, KivIntExprI, KivInt> {
  KIV_RTTI_DECLARE(KivIntRecDivCstI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivIntRecDivCstI(KivEnvI* env, KivIntExprI* expr, KivInt value) : KivUnaryNodeI(env, expr, value) {}
};

// expr % value (the remainder of the truncated division, sign of the dividend).
class KivIntModuloCstI : public KivUnaryNodeI<KivIntModuloCstI, KivIntExprI, KivIntExprI, KivInt> {
  KIV_RTTI_DECLARE(KivIntModuloCstI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivIntModuloCstI(KivEnvI* env, KivIntExprI* expr, KivInt value) : KivUnaryNodeI(env, expr, value) {}
};

// value % expr.
class KivIntRecModuloCstI : public KivUnaryNodeI<KivIntRecModuloCstI, KivIntExprI, KivIntExprI, KivInt> {
  KIV_RTTI_DECLARE(KivIntRecModuloCstI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivIntRecModuloCstI(KivEnvI* env, KivIntExprI* expr, KivInt value) : KivUnaryNodeI(env, expr, value) {}
};

// ---- powers ---------------------------------------------------------------------------------------

// left ^ right.
class KivNumPowerI : public KivBinaryNodeI<KivNumPowerI, KivNumExprI> {
  KIV_RTTI_DECLARE(KivNumPowerI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivNumPowerI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right) : KivBinaryNodeI(env, left, right) {}
  bool isIntegerValued() const override;
};

// ---- one-operand functions ------------------------------------------------------------------------

// "<modelName>(" e ") " in the modelling form, "<languageName>(" e ")" in the language form.
void KivDisplayFunctionCall(const KivEnvI* env, std::ostream& os, const KivExtractableI* e, const char* modelName,
                            const char* languageName);

// Common part of the one-operand functions over a numeric operand, with a numeric (Root
// KivNumExprI) or an integer (Root KivIntExprI) result and an optional constant.
template <class Derived, class Root, class Value = KivNoValue>
class KivUnaryFunctionI : public KivUnaryNodeI<Derived, Root, KivNumExprI, Value> {
protected:
  using KivUnaryNodeI<Derived, Root, KivNumExprI, Value>::KivUnaryNodeI;
};

// Common part of the numeric one-operand functions (not a run-time class of its own).
template <class Derived, class Value = KivNoValue>
class KivNumUnaryFunctionI : public KivUnaryFunctionI<Derived, KivNumExprI, Value> {
public:
  // The operand's answer (the exponential and the logarithm answer false).
  bool isIntegerValued() const override { return KivAreIntegerValued(this->getExpr()); }

protected:
  using KivUnaryFunctionI<Derived, KivNumExprI, Value>::KivUnaryFunctionI;
};

// Common part of the integer one-operand functions (not a run-time class of its own).
template <class Derived>
using KivIntUnaryFunctionI = KivUnaryFunctionI<Derived, KivIntExprI>;

#define KIV_NUM_UNARY_FUNCTION(Class)                                           \
  class Class : public KivNumUnaryFunctionI<Class> {                            \
    KIV_RTTI_DECLARE(Class)                                                     \
    KIV_FUNCTION_NODE_COMMON()                                                  \
  public:                                                                       \
    Class(KivEnvI* env, KivNumExprI* expr) : KivNumUnaryFunctionI(env, expr) {} \
  };

KIV_NUM_UNARY_FUNCTION(KivNumSquareI)  // v x v
KIV_NUM_UNARY_FUNCTION(KivNumAbsI)     // v without its sign bit
KIV_NUM_UNARY_FUNCTION(KivNumFloorI)
KIV_NUM_UNARY_FUNCTION(KivNumCeilI)
KIV_NUM_UNARY_FUNCTION(KivNumRoundI)   // floor(v + 0.5)
KIV_NUM_UNARY_FUNCTION(KivNumTruncI)   // toward zero, clamped to +-(2^53-1)
KIV_NUM_UNARY_FUNCTION(KivNumFractI)   // distance to the integer part, never negative
KIV_NUM_UNARY_FUNCTION(KivDistToIntI)  // distance to the nearest integer (halves away from zero)

#undef KIV_NUM_UNARY_FUNCTION

// expr ^ exponent for a constant exponent.
class KivNumPowerCstI : public KivNumUnaryFunctionI<KivNumPowerCstI, KivNum> {
  KIV_RTTI_DECLARE(KivNumPowerCstI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivNumPowerCstI(KivEnvI* env, KivNumExprI* expr, KivNum exponent) : KivNumUnaryFunctionI(env, expr, exponent) {}
  bool isIntegerValued() const override;
  KivNum getExponent() const { return value_; }
};

// value ^ expr for a constant base.
class KivNumRecPowerCstI : public KivNumUnaryFunctionI<KivNumRecPowerCstI, KivNum> {
  KIV_RTTI_DECLARE(KivNumRecPowerCstI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivNumRecPowerCstI(KivEnvI* env, KivNumExprI* expr, KivNum base) : KivNumUnaryFunctionI(env, expr, base) {}
  // False: a negative exponent may make a fraction of any base.
  bool isIntegerValued() const override;
  KivNum getBase() const { return value_; }
};

class KivExponentI : public KivNumUnaryFunctionI<KivExponentI> {
  KIV_RTTI_DECLARE(KivExponentI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivExponentI(KivEnvI* env, KivNumExprI* expr) : KivNumUnaryFunctionI(env, expr) {}
  bool isIntegerValued() const override;
};

class KivLogI : public KivNumUnaryFunctionI<KivLogI> {
  KIV_RTTI_DECLARE(KivLogI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivLogI(KivEnvI* env, KivNumExprI* expr) : KivNumUnaryFunctionI(env, expr) {}
  bool isIntegerValued() const override;
};

// 1, -1 or 0 (NaN gives 0).
class KivSgnI : public KivIntUnaryFunctionI<KivSgnI> {
  KIV_RTTI_DECLARE(KivSgnI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivSgnI(KivEnvI* env, KivNumExprI* expr) : KivUnaryFunctionI(env, expr) {}
};

// v x v of an integer operand.
class KivIntSquareI : public KivIntUnaryFunctionI<KivIntSquareI> {
  KIV_RTTI_DECLARE(KivIntSquareI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivIntSquareI(KivEnvI* env, KivNumExprI* expr) : KivUnaryFunctionI(env, expr) {}
};

// The operand's value when it is an exact integer; KivWrongUsage
// "KivNumToIntI::eval : expr is not IntExpr" otherwise.
class KivNumToIntI : public KivIntUnaryFunctionI<KivNumToIntI> {
  KIV_RTTI_DECLARE(KivNumToIntI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivNumToIntI(KivEnvI* env, KivNumExprI* expr) : KivUnaryFunctionI(env, expr) {}
};

// ---- minima, maxima and the integer absolute value --------------------------------------------------

// The smaller (Max: the larger) of two operands; the Int classes over integer operands.
#define KIV_EXTREMUM_NODE(Class, Root)                                                                    \
  class Class : public KivBinaryNodeI<Class, Root, Root> {                                                \
    KIV_RTTI_DECLARE(Class)                                                                               \
    KIV_FUNCTION_NODE_COMMON()                                                                            \
  public:                                                                                                 \
    Class(KivEnvI* env, Root* left, Root* right) : KivBinaryNodeI<Class, Root, Root>(env, left, right) {} \
  };

KIV_EXTREMUM_NODE(KivNumMinI, KivNumExprI)
KIV_EXTREMUM_NODE(KivNumMaxI, KivNumExprI)
KIV_EXTREMUM_NODE(KivIntMinI, KivIntExprI)
KIV_EXTREMUM_NODE(KivIntMaxI, KivIntExprI)

#undef KIV_EXTREMUM_NODE

// The smaller (Max: the larger) of an operand and a constant (an integer constant for the Int
// classes).
#define KIV_EXTREMUM_CST_NODE(Class, Root, Value)                                                               \
  class Class : public KivUnaryNodeI<Class, Root, Root, Value> {                                                \
    KIV_RTTI_DECLARE(Class)                                                                                     \
    KIV_FUNCTION_NODE_COMMON()                                                                                  \
  public:                                                                                                       \
    Class(KivEnvI* env, Root* expr, Value value) : KivUnaryNodeI<Class, Root, Root, Value>(env, expr, value) {} \
  };

KIV_EXTREMUM_CST_NODE(KivNumMinCstI, KivNumExprI, KivNum)
KIV_EXTREMUM_CST_NODE(KivNumMaxCstI, KivNumExprI, KivNum)
KIV_EXTREMUM_CST_NODE(KivIntMinCstI, KivIntExprI, KivInt)
KIV_EXTREMUM_CST_NODE(KivIntMaxCstI, KivIntExprI, KivInt)

#undef KIV_EXTREMUM_CST_NODE

// |v| of an integer operand.
class KivIntAbsI : public KivIntUnaryFunctionI<KivIntAbsI> {
  KIV_RTTI_DECLARE(KivIntAbsI)
  KIV_FUNCTION_NODE_COMMON()
public:
  KivIntAbsI(KivEnvI* env, KivNumExprI* expr) : KivUnaryFunctionI(env, expr) {}
};

#undef KIV_FUNCTION_NODE_COMMON

// ---- builders -------------------------------------------------------------------------------------
// An empty operand raises KivEmptyHandleException.

KivNumExprArg KivAbs(const KivNumExprArg& e);
KivNumExprArg KivCeil(const KivNumExprArg& e);
KivNumExprArg KivFloor(const KivNumExprArg& e);
KivNumExprArg KivTrunc(const KivNumExprArg& e);
KivNumExprArg KivFract(const KivNumExprArg& e);
KivNumExprArg KivDistToInt(const KivNumExprArg& e);
KivNumExprArg KivExponent(const KivNumExprArg& e);
KivNumExprArg KivLog(const KivNumExprArg& e);
KivNumExprArg KivQelRound(const KivNumExprArg& e);
KivIntExprArg KivSgn(const KivNumExprArg& e);
KivIntExprArg KivNumToInt(const KivNumExprArg& e);
// log(e) / ln 10 and log(e) / ln 2.
KivNumExprArg KivLog10(const KivNumExprArg& e);
KivNumExprArg KivLog2(const KivNumExprArg& e);

// a / b truncated: the constant quotient when both are integer constants and b divides a exactly;
// KivWrongUsage "KivDiv: mixing mismatch Environments" for operands of different environments.
KivIntExprArg KivDiv(const KivIntExprArg& a, const KivIntExprArg& b);
// e / x: KivWrongUsage "can not divide by 0" for x = 0.
KivIntExprArg KivDiv(const KivIntExprArg& e, KivInt x);
// x / e.
KivIntExprArg KivDiv(KivInt x, const KivIntExprArg& e);
inline KivIntExprArg KivDiv(const KivIntExprArg& e, int x) { return KivDiv(e, static_cast<KivInt>(x)); }
inline KivIntExprArg KivDiv(int x, const KivIntExprArg& e) { return KivDiv(static_cast<KivInt>(x), e); }
// e ^ f: e itself for the constant exponent 1, the square for 2 (a quadratic expression for a
// variable); KivWrongUsage "KivPower: mixing mismatch environments" for operands of different
// environments.
KivNumExprArg KivPower(const KivNumExprArg& e, const KivNumExprArg& f);
// e ^ x for a constant exponent, and x ^ e for a constant base.
KivNumExprArg KivPower(const KivNumExprArg& e, KivNum x);
KivNumExprArg KivPower(KivNum x, const KivNumExprArg& e);
// e % x and x % e with a constant; KivWrongUsage "can not divide by 0" for e % 0.
KivIntExprArg operator%(const KivIntExprArg& e, KivInt x);
KivIntExprArg operator%(KivInt x, const KivIntExprArg& e);
inline KivIntExprArg operator%(const KivIntExprArg& e, int x) { return e % static_cast<KivInt>(x); }
inline KivIntExprArg operator%(int x, const KivIntExprArg& e) { return static_cast<KivInt>(x) % e; }
