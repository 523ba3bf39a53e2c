// The La classes of numeric expressions: arithmetic, rounding and transcendental functions,
// aggregates over arrays, element lookups, piecewise-linear functions and the conditional.
#pragma once

#include <cstdint>

#include "zovp/la/la_call.h"

// Arithmetic.
class ZovLaPlus final : public ZovLaOperator<ZovLaPlus, ZovLaOp_Plus, 2, true> {
public:
  using ZovLaOperator::ZovLaOperator;
};
// The class passes itself as the first template argument, so a class added by copying this one
// must change that argument and the op code along with its name. The operand count is 2 and the
// last flag stays at its default, unlike in the sum: a - b and b - a differ, so operand order
// carries meaning.
class ZovLaMinus final : public ZovLaOperator<ZovLaMinus, ZovLaOp_Minus, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
// Negation has an op code of its own with one operand, so a set iterator filtered on the op code
// of the two-operand difference does not return it.
class ZovLaUnaryMinus final : public ZovLaOperator<ZovLaUnaryMinus, ZovLaOp_UnaryMinus, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
// The flag is true here, as for the sum and the binary minimum and maximum, four operations whose
// two operands can be swapped without changing the result.
class ZovLaTimes final : public ZovLaOperator<ZovLaTimes, ZovLaOp_Times, 2, true> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaIntDiv final : public ZovLaOperator<ZovLaIntDiv, ZovLaOp_IntDiv, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaMod final : public ZovLaOperator<ZovLaMod, ZovLaOp_Mod, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaFloatDiv final : public ZovLaOperator<ZovLaFloatDiv, ZovLaOp_FloatDiv, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaPower final : public ZovLaOperator<ZovLaPower, ZovLaOp_Power, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaAbs final : public ZovLaOperator<ZovLaAbs, ZovLaOp_Abs, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaSquare final : public ZovLaOperator<ZovLaSquare, ZovLaOp_Square, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
// Takes its two expressions directly as operands, whereas the aggregate minimum below has a single
// operand, the array that holds the expressions.
class ZovLaBinaryMin final : public ZovLaOperator<ZovLaBinaryMin, ZovLaOp_BinaryMin, 2, true> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaBinaryMax final : public ZovLaOperator<ZovLaBinaryMax, ZovLaOp_BinaryMax, 2, true> {
public:
  using ZovLaOperator::ZovLaOperator;
};

// Aggregates and lookups.
class ZovLaMin final : public ZovLaOperator<ZovLaMin, ZovLaOp_Min, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaMax final : public ZovLaOperator<ZovLaMax, ZovLaOp_Max, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
// The operand count is 1 however many terms are added: the terms are elements of one array object,
// so a sum of five expressions still has one operand.
class ZovLaSum final : public ZovLaOperator<ZovLaSum, ZovLaOp_Sum, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
// Both arrays are plain operands here. The scalar product with constant coefficients is a separate
// call class further down, with its own op code and a fixed operand order.
class ZovLaGeneralScalProd final : public ZovLaOperator<ZovLaGeneralScalProd, ZovLaOp_GeneralScalProd, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaCountDifferent final : public ZovLaOperator<ZovLaCountDifferent, ZovLaOp_CountDifferent, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaIntElement final : public ZovLaOperator<ZovLaIntElement, ZovLaOp_IntElement, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaObjectElement final : public ZovLaOperator<ZovLaObjectElement, ZovLaOp_ObjectElement, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaFloatElement final : public ZovLaOperator<ZovLaFloatElement, ZovLaOp_FloatElement, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaDistance final : public ZovLaOperator<ZovLaDistance, ZovLaOp_Distance, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaAsymDistance final : public ZovLaOperator<ZovLaAsymDistance, ZovLaOp_AsymDistance, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};

// Conversions and functions of one operand.
class ZovLaFloatToInt final : public ZovLaOperator<ZovLaFloatToInt, ZovLaOp_FloatToInt, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaCeil final : public ZovLaOperator<ZovLaCeil, ZovLaOp_Ceil, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaFloor final : public ZovLaOperator<ZovLaFloor, ZovLaOp_Floor, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaSgn final : public ZovLaOperator<ZovLaSgn, ZovLaOp_Sgn, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaRound final : public ZovLaOperator<ZovLaRound, ZovLaOp_Round, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaTrunc final : public ZovLaOperator<ZovLaTrunc, ZovLaOp_Trunc, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaExponent final : public ZovLaOperator<ZovLaExponent, ZovLaOp_Exponent, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaLog final : public ZovLaOperator<ZovLaLog, ZovLaOp_Log, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaDistToInt final : public ZovLaOperator<ZovLaDistToInt, ZovLaOp_DistToInt, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};
class ZovLaFract final : public ZovLaOperator<ZovLaFract, ZovLaOp_Fract, 1> {
public:
  using ZovLaOperator::ZovLaOperator;
};

// x and a segmented function; the condition, the then- and the else-expression.
class ZovLaPiecewiseLinear final : public ZovLaOperator<ZovLaPiecewiseLinear, ZovLaOp_PiecewiseLinear, 2> {
public:
  using ZovLaOperator::ZovLaOperator;
};
// The three operands are told apart by position alone, so code that builds or rewrites this object
// must keep the order condition, then, else.
class ZovLaConditional final : public ZovLaOperator<ZovLaConditional, ZovLaOp_Conditional, 3> {
public:
  using ZovLaOperator::ZovLaOperator;
};

// The coefficients (an integer or float array) first, then the expression array, whatever the
// order of the signature that types it.
class ZovLaScalProd final : public ZovLaCall<ZovLaScalProd, ZovLaOp_ScalProd> {
public:
  using ZovLaCall::ZovLaCall;

  // Forwards unchanged to makeWithCoefficients. A caller whose own signature lists the expressions
  // first must swap them before calling.
  static ZovLaScalProd* make(ZovLaModel* model, ZovLaObject* coefficients, ZovLaObject* expressions,
                             const char* name = nullptr) {
    return makeWithCoefficients(model, coefficients, expressions, name);
  }
  // Both arrays have the same static type, so the compiler does not notice a swap. With
  // coefficients {2, 3} and expressions {x, y} the object stands for 2*x + 3*y.
  static ZovLaScalProd* makeWithCoefficients(ZovLaModel* model, ZovLaObject* coefficients, ZovLaObject* expressions,
                                             const char* name = nullptr) {
    // The operand list fixes the order that readers of the object rely on. The empty braces are
    // the data part: this class names no data type, as everything it needs is an operand.
    return create(model, 0, {coefficients, expressions}, {}, name);
  }
};

// The number of elements of the array equal to the counted value.
class ZovLaCount final : public ZovLaCall<ZovLaCount, ZovLaOp_Count, ZovLaIntData<1>> {
public:
  using ZovLaCall::ZovLaCall;

  // The counted value is a plain integer fixed when the object is built, so it cannot be an
  // expression. For elements 3, 5, 3 and value 3 the count is 2.
  static ZovLaCount* make(ZovLaModel* model, ZovLaObject* array, std::int64_t value, const char* name = nullptr) {
    // Only the array is an operand. The outer braces build the data block and the inner ones its
    // one-element value array.
    return create(model, 0, {array}, {{value}}, name);
  }
  std::int64_t getValue() const { return data_.values[0]; }
};

// The standard deviation of an integer expression array with its two float parameters.
class ZovLaStandardDeviation final
    : public ZovLaCall<ZovLaStandardDeviation, ZovLaOp_StandardDeviation, ZovLaFloatData<2>> {
public:
  using ZovLaCall::ZovLaCall;

  // The two parameters are adjacent doubles, so swapping them compiles silently; they are kept in
  // the order given.
  static ZovLaStandardDeviation* make(ZovLaModel* model, ZovLaObject* array, double first, double second,
                                      const char* name = nullptr) {
    // The braces fill slots 0 and 1 of the data, which getFirst and getSecond read back.
    return create(model, 0, {array}, {{first, second}}, name);
  }
  double getFirst() const { return data_.values[0]; }
  double getSecond() const { return data_.values[1]; }
};

// The two piecewise-linear forms: x and two float arrays as operands, two float parameters in
// the order of the signature. Each empty array is reported (error 147) at the model's current
// location; the object is built all the same.
class ZovLaSlopePiecewiseLinear final
    : public ZovLaCall<ZovLaSlopePiecewiseLinear, ZovLaOp_SlopePiecewiseLinear, ZovLaFloatData<2>> {
public:
  using ZovLaCall::ZovLaCall;

  // Arrays come before both numbers here, while the coordinate form puts its first number ahead of
  // the arrays. A non-null result does not show that the arrays were accepted, because an empty
  // one is only reported.
  static ZovLaSlopePiecewiseLinear* make(ZovLaModel* model, ZovLaObject* x, ZovLaObject* first, ZovLaObject* second,
                                         double firstValue, double secondValue, const char* name = nullptr);
  double getFirst() const { return data_.values[0]; }
  double getSecond() const { return data_.values[1]; }
};

class ZovLaCoordinatePiecewiseLinear final
    : public ZovLaCall<ZovLaCoordinatePiecewiseLinear, ZovLaOp_CoordinatePiecewiseLinear, ZovLaFloatData<2>> {
public:
  using ZovLaCall::ZovLaCall;

  // The numbers surround the two arrays in this signature. Exchanging the two arrays, or the two
  // numbers, still compiles.
  static ZovLaCoordinatePiecewiseLinear* make(ZovLaModel* model, ZovLaObject* x, double firstValue, ZovLaObject* first,
                                              ZovLaObject* second, double secondValue, const char* name = nullptr);
  // The number passed before the arrays; getSecond gives the one passed after them.
  double getFirst() const { return data_.values[0]; }
  double getSecond() const { return data_.values[1]; }
};
