// The calls of the one-argument numeric functions and of the conditional operator over
// constraints, integers, floats, strings and tuples, and the string functions. A numeric function computes its value
// itself when its argument is data and builds the modelling expression of the function around a decision expression;
// the conditionals always build their modelling object.
#include <cmath>
#include <cstring>

#include "kiv/adv_model_evaluator.h"
#include "kiv/any_expr.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/number.h"
#include "kiv/numeric_functions.h"
#include "kivqel/private/function_calls.h"
#include "kivqel/private/madrigo_factory.h"

namespace {

using Factory = KivQelMadrigoFactory;
using Args = KivQelValueList;

constexpr KivNum scalarFunctionsIntLimit = 9007199254740991.0;

KivQelValue number(KivNum value) {
  KivQelValue v;
  v.setNum(value);
  return v;
}

KivQelValue integer(KivInt value) {
  KivQelValue v;
  v.setInt(value);
  return v;
}

// ---- values on data -------------------------------------------------------------------------------

KivQelValue absOf(KivNum x) { return number(std::fabs(x)); }
KivQelValue ceilOf(KivNum x) { return number(std::ceil(x)); }
KivQelValue floorOf(KivNum x) { return number(std::floor(x)); }
KivQelValue expOf(KivNum x) { return number(std::exp(x)); }
KivQelValue lnOf(KivNum x) { return number(std::log(x)); }
KivQelValue sqrtOf(KivNum x) { return number(std::pow(x, 0.5)); }
// Never negative: frac(-2.25) is 0.25.
KivQelValue fracOf(KivNum x) { return number(x >= 0 ? x - std::floor(x) : std::ceil(x) - x); }
// Halves go up: round(-2.5) is -2.
KivQelValue roundOf(KivNum x) { return number(std::floor(x + 0.5)); }

// An integer (although the declared result type is float): the whole part toward zero, clamped to
// -(2^53-1)..2^53-1.
KivQelValue truncOf(KivNum x) { return integer(KivClampToInt(x)); }

// Only an exact integer within the limits converts.
KivQelValue ftoiOf(KivNum x) {
  if (!std::isfinite(x) || x < -scalarFunctionsIntLimit || x > scalarFunctionsIntLimit || x != std::trunc(x))
    throw KivBadConversion("Bad Conversion between an integer object and a numeric object.");
  return integer(static_cast<KivInt>(x));
}

// 0 for zero and NaN.
KivQelValue sgnOf(KivNum x) { return integer(x > 0 ? 1 : x < 0 ? -1 : 0); }

// The base-10 logarithm in single precision.
KivQelValue logOf(KivNum x) { return number(static_cast<KivNum>(std::log10(static_cast<float>(x)))); }

// The argument rounded to single precision first.
KivQelValue lgOf(KivNum x) { return number(std::log(static_cast<KivNum>(static_cast<float>(x))) / std::log(2.0)); }

// The distance to the nearest integer, halves rounded away from zero; an infinity gives NaN.
KivQelValue distToIntOf(KivNum x) {
  KivNum nearest = x;
  if (x > 0)
    nearest = x - std::floor(x) < 0.5 ? std::floor(x) : std::ceil(x);
  else if (x < 0)
    nearest = std::ceil(x) - x < 0.5 ? std::ceil(x) : std::floor(x);
  return number(std::fabs(nearest - x));
}

// ---- expressions on decision expressions ----------------------------------------------------------

KivExtractableI* absExpr(Factory&, const KivNumExprArg& e) { return KivAbs(e).getImpl(); }
KivExtractableI* ceilExpr(Factory&, const KivNumExprArg& e) { return KivCeil(e).getImpl(); }
KivExtractableI* floorExpr(Factory&, const KivNumExprArg& e) { return KivFloor(e).getImpl(); }
KivExtractableI* fracExpr(Factory&, const KivNumExprArg& e) { return KivFract(e).getImpl(); }
KivExtractableI* roundExpr(Factory&, const KivNumExprArg& e) { return KivQelRound(e).getImpl(); }
KivExtractableI* truncExpr(Factory&, const KivNumExprArg& e) { return KivTrunc(e).getImpl(); }
KivExtractableI* ftoiExpr(Factory&, const KivNumExprArg& e) { return KivNumToInt(e).getImpl(); }
KivExtractableI* sgnExpr(Factory&, const KivNumExprArg& e) { return KivSgn(e).getImpl(); }
KivExtractableI* sqrtExpr(Factory& f, const KivNumExprArg& e) { return f.makeSqrt(e).getImpl(); }
KivExtractableI* expExpr(Factory&, const KivNumExprArg& e) { return KivExponent(e).getImpl(); }
KivExtractableI* lnExpr(Factory&, const KivNumExprArg& e) { return KivLog(e).getImpl(); }
KivExtractableI* logExpr(Factory&, const KivNumExprArg& e) { return KivLog10(e).getImpl(); }
KivExtractableI* lgExpr(Factory&, const KivNumExprArg& e) { return KivLog2(e).getImpl(); }
KivExtractableI* distToIntExpr(Factory&, const KivNumExprArg& e) { return KivDistToInt(e).getImpl(); }

// A numeric function: an object goes to the expression builder, data to the value.
template <KivQelValue (*Value)(KivNum), KivExtractableI* (*Build)(Factory&, const KivNumExprArg&)>
KivQelValue& numeric(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivQelValue argument = args.get(0);
  if (argument.getKind() == KivQelValue::Object) {
    result = KivQelValue();
    result.setObject(Build(factory, factory.toNumExpr(argument)));
    return result;
  }
  KivNum x = argument.getKind() == KivQelValue::Integer ? static_cast<KivNum>(argument.getInt()) : argument.getNum();
  result = Value(x);
  return result;
}

// ---- random numbers ------------------------------------------------------------------------------

// The argument as an integer expression: data wrapped into a constant term, an object converted.
KivIntExprArg intArgument(Factory& factory, const KivQelValue& argument) {
  if (argument.getKind() == KivQelValue::Object) return factory.toIntExpr(argument);
  KivEnvI* env = factory.getEnv();
  KivInt n = argument.getKind() == KivQelValue::Integer ? argument.getInt()
                                                        : static_cast<KivInt>(std::trunc(argument.getNum()));
  return KivIntExprArg(new (env) KivIntLinTermI(env, n));
}

// rand(n): an expression drawing below n from the factory's random source each time it is
// evaluated; rand(): the same below 2^53-1. Not recorded.
KivQelValue& randomInt(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntExprArg made =
      args.getCount() == 0 ? factory.makeRandomInt() : factory.makeRandomInt(intArgument(factory, args.get(0)));
  result = KivQelValue();
  result.setObject(made.getImpl());
  return result;
}

// srand(seed): the seed's value (computed by the environment's model evaluator), taken without its
// sign, reseeds the factory's random source and is the result.
KivQelValue& reseedRandom(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  const KivQelValue argument = args.get(0);
  KivInt value = 0;
  if (argument.getKind() == KivQelValue::Object) {
    KivIntExprArg seed = factory.toIntExpr(argument);
    value = KivAdvModelEvaluatorI::DefaultOf(factory.getEnv())->evaluate(static_cast<KivIntExprI*>(seed.getImpl()));
  } else {
    value = argument.getKind() == KivQelValue::Integer ? argument.getInt()
                                                       : static_cast<KivInt>(std::trunc(argument.getNum()));
  }
  if (value < 0) value = -value;
  factory.reseed(value);
  result = integer(value);
  return result;
}

// ---- conditionals ---------------------------------------------------------------------------------

// cond ? then : else over constraints: the condition as an integer expression, recorded.
KivQelValue& conditionalConstraint(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory,
                                   const Args& args) {
  KivIntExprArg condition = factory.toIntExpr(args.get(0));
  KivConstraint thenCt = factory.getLiteralConstraint(args.get(1));
  KivConstraint elseCt = factory.getLiteralConstraint(args.get(2));
  KivEnvI* env = factory.getEnv();
  auto* conditional = new (env) KivConditionalConstraintI(env, condition.getImpl(), thenCt.getImpl(), elseCt.getImpl());
  result = KivQelValue();
  result.setObject(factory.track(conditional));
  return result;
}

enum class Branches { Int, Num, Symbol, Tuple };

template <Branches B>
KivQelValue& conditional(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivConstraint condition = factory.getLiteralConstraint(args.get(0));
  KivQelValue a = args.get(1);
  KivQelValue b = args.get(2);
  KivExtractableI* made = nullptr;
  if constexpr (B == Branches::Int)
    made = factory.makeConditionalIntExpr(condition, factory.toIntExpr(a), factory.toIntExpr(b)).getImpl();
  if constexpr (B == Branches::Num)
    made = factory.makeConditionalNumExpr(condition, factory.toNumExpr(a), factory.toNumExpr(b)).getImpl();
  if constexpr (B == Branches::Symbol)
    made = factory.makeConditionalSymbolExpr(condition, factory.toSymbolExpr(a), factory.toSymbolExpr(b));
  if constexpr (B == Branches::Tuple)
    made = factory.makeConditionalTupleExpr(condition, factory.toTupleExpr(a), factory.toTupleExpr(b));
  result = KivQelValue();
  result.setObject(made);
  return result;
}

// length, intValue and floatValue of a text, matchAt of two: their expressions over the texts as
// symbol expressions, computed when they are evaluated; not recorded.
template <auto Make>
KivQelValue& textFunction(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivExtractableI* made = (factory.*Make)(factory.toSymbolExpr(args.get(0)));
  result = KivQelValue();
  result.setObject(made);
  return result;
}

KivQelValue& matchAt(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivSymbolExprI* text = factory.toSymbolExpr(args.get(0));
  KivExtractableI* made = factory.makeSymbolMatchAt(text, factory.toSymbolExpr(args.get(1)));
  result = KivQelValue();
  result.setObject(made);
  return result;
}

}  // namespace

namespace B = KivQelBuiltins;

KIV_QEL_BUILTIN_CALL(B::Abs, numeric<absOf, absExpr>);
KIV_QEL_BUILTIN_CALL(B::Ceil, numeric<ceilOf, ceilExpr>);
KIV_QEL_BUILTIN_CALL(B::Floor, numeric<floorOf, floorExpr>);
KIV_QEL_BUILTIN_CALL(B::Frac, numeric<fracOf, fracExpr>);
KIV_QEL_BUILTIN_CALL(B::Round, numeric<roundOf, roundExpr>);
KIV_QEL_BUILTIN_CALL(B::Trunc, numeric<truncOf, truncExpr>);
KIV_QEL_BUILTIN_CALL(B::FtoI, numeric<ftoiOf, ftoiExpr>);
KIV_QEL_BUILTIN_CALL(B::Sgn, numeric<sgnOf, sgnExpr>);
KIV_QEL_BUILTIN_CALL(B::Sqrt, numeric<sqrtOf, sqrtExpr>);
KIV_QEL_BUILTIN_CALL(B::Exp, numeric<expOf, expExpr>);
KIV_QEL_BUILTIN_CALL(B::Log, numeric<lnOf, lnExpr>);
KIV_QEL_BUILTIN_CALL(B::Log10, numeric<logOf, logExpr>);
KIV_QEL_BUILTIN_CALL(B::Log2, numeric<lgOf, lgExpr>);
KIV_QEL_BUILTIN_CALL(B::DistToInt, numeric<distToIntOf, distToIntExpr>);
KIV_QEL_BUILTIN_CALL(B::StringLength, textFunction<&Factory::makeSymbolLength>);
KIV_QEL_BUILTIN_CALL(B::StringIntValue, textFunction<&Factory::makeSymbolToInt>);
KIV_QEL_BUILTIN_CALL(B::StringFloatValue, textFunction<&Factory::makeSymbolToFloat>);
KIV_QEL_BUILTIN_CALL(B::StringMatchAt, matchAt);
KIV_QEL_BUILTIN_CALL(B::RandInt, randomInt);
KIV_QEL_BUILTIN_CALL(B::RandInt0, randomInt);
KIV_QEL_BUILTIN_CALL(B::SRand, reseedRandom);
KIV_QEL_BUILTIN_CALL(B::ConditionalCt, conditionalConstraint);
KIV_QEL_BUILTIN_CALL(B::ConditionalInt, conditional<Branches::Int>);
KIV_QEL_BUILTIN_CALL(B::ConditionalNum, conditional<Branches::Num>);
KIV_QEL_BUILTIN_CALL(B::ConditionalString, conditional<Branches::Symbol>);
KIV_QEL_BUILTIN_CALL(B::ConditionalTuple, conditional<Branches::Tuple>);
