// The calls of the cumul-function built-ins: the atoms (pulses and steps on an interval or on fixed
// times), sums, differences and negations of cumul functions, their sum over a comprehension and
// their conditional choice, the heights at an interval's start or end, and the comparisons of a cumul function with
// levels over the whole time line.
#include "functions/scheduling_operands.h"
#include "kiv/aggregate.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/cumul_conditional_aggregate.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kivqel/private/function_calls.h"
#include "kivqel/private/madrigo_factory.h"

namespace {

using namespace kivqel_scheduling;
using Factory = KivQelMadrigoFactory;
using Args = KivQelValueList;

// pulse / stepAtStart / stepAtEnd on an interval with a height, or with a minimum and a maximum
// height when a third argument is given; recorded.
template <KivInt Kind>
KivQelValue& intervalAtom(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalExprI* interval = intervalOf(args.get(0));
  KivIntExprI* height = factory.toIntExpr(args.get(1)).getImpl();
  KivIntExprI* maxHeight = args.getCount() > 2 ? factory.toIntExpr(args.get(2)).getImpl() : nullptr;
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory, new (env) KivAdvCumulVarAtomI(env, Kind, interval, height, maxHeight));
}

// step(t, h): a step at a fixed time; recorded.
KivQelValue& fixedStep(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntExprI* time = factory.toIntExpr(args.get(0)).getImpl();
  KivIntExprI* height = factory.toIntExpr(args.get(1)).getImpl();
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory, new (env) KivAdvCumulConstAtomI(env, time, height));
}

// pulse(start, end, h) on fixed times; recorded.
KivQelValue& fixedPulse(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntExprI* start = factory.toIntExpr(args.get(0)).getImpl();
  KivIntExprI* end = factory.toIntExpr(args.get(1)).getImpl();
  KivIntExprI* height = factory.toIntExpr(args.get(2)).getImpl();
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory, new (env) KivAdvCumulConstAtomI(env, start, end, height));
}

// Where the cumul function and the levels stand among the arguments of a comparison.
enum class Operands { FunctionLevel, LevelFunction, LevelFunctionLevel };

// A comparison of a cumul function with one or two levels: an always-in constraint over the whole
// time line that remembers its written form; recorded.
template <KivCumulComparison Form, Operands Order>
KivQelValue& comparison(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  const bool functionFirst = Order == Operands::FunctionLevel;
  KivCumulFunctionExprI* function = cumulOf(args.get(functionFirst ? 0 : 1));
  KivIntExprI* a = factory.toIntExpr(args.get(functionFirst ? 1 : 0)).getImpl();
  KivIntExprI* b = Order == Operands::LevelFunctionLevel ? factory.toIntExpr(args.get(2)).getImpl() : nullptr;
  return tracked(result, factory, KivMakeCumulComparison(factory.getEnv(), function, Form, a, b));
}

// f + g and f - g (the sum of f and the negation of g); not recorded.
template <bool Difference>
KivQelValue& sum(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivCumulFunctionExprI* left = cumulOf(args.get(0));
  KivCumulFunctionExprI* right = cumulOf(args.get(1));
  if (Difference) right = new (factory.getEnv()) KivNegateCumulFunctionI(right);
  return KivQelObjectResult(result, new (factory.getEnv()) KivAddCumulFunctionsI(left, right));
}

// -f; not recorded.
KivQelValue& negation(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  return KivQelObjectResult(result, new (factory.getEnv()) KivNegateCumulFunctionI(cumulOf(args.get(0))));
}

// sum over a comprehension: the generators come first, the summed cumul function second; recorded.
KivQelValue& aggregate(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivCumulFunctionExprI* body = cumulOf(args.get(1));
  KivComprehensionI* comprehension = factory.makeComprehension(args.get(0));
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory, new (env) KivAggregateCumulExprI(env, comprehension, body));
}

// condition ? f : g over two cumul functions; the expression counts the condition; recorded.
KivQelValue& conditional(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivConstraint condition = factory.getLiteralConstraint(args.get(0));
  KivCumulFunctionExprI* thenFunction = cumulOf(args.get(1));
  KivCumulFunctionExprI* elseFunction = cumulOf(args.get(2));
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory,
                 new (env) KivConditionalCumulFunctionExprI(env, condition.getImpl(), thenFunction, elseFunction));
}

// heightAtStart (AtStart 1) and heightAtEnd (0), with the value of an absent interval when a third
// argument is given (0 otherwise); not recorded.
template <KivInt AtStart>
KivQelValue& height(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalExprI* interval = intervalOf(args.get(0));
  KivCumulFunctionExprI* function = cumulOf(args.get(1));
  KivIntExprI* absentValue = args.getCount() > 2 ? factory.toIntExpr(args.get(2)).getImpl() : nullptr;
  KivEnvI* env = factory.getEnv();
  return KivQelObjectResult(result, new (env) KivAdvCumulHeightExprI(env, AtStart, interval, function, absentValue));
}

namespace B = KivQelBuiltins;
using C = KivCumulComparison;
using O = Operands;

}  // namespace

KIV_QEL_BUILTIN_CALL(B::ConditionalCumulFunction, conditional);
KIV_QEL_BUILTIN_CALL(B::PulseTiInt, intervalAtom<KivPulseAtom>);
KIV_QEL_BUILTIN_CALL(B::StepAtStartTiInt, intervalAtom<KivStepAtStartAtom>);
KIV_QEL_BUILTIN_CALL(B::StepAtEndTiInt, intervalAtom<KivStepAtEndAtom>);
KIV_QEL_BUILTIN_CALL(B::PulseTiIntInt, intervalAtom<KivPulseAtom>);
KIV_QEL_BUILTIN_CALL(B::StepAtStartTiIntInt, intervalAtom<KivStepAtStartAtom>);
KIV_QEL_BUILTIN_CALL(B::StepAtEndTiIntInt, intervalAtom<KivStepAtEndAtom>);
KIV_QEL_BUILTIN_CALL(B::StepIntInt, fixedStep);
KIV_QEL_BUILTIN_CALL(B::PulseIntIntInt, fixedPulse);
KIV_QEL_BUILTIN_CALL(B::CumulFctLEInt, comparison<C::FunctionLeLevel, O::FunctionLevel>);
KIV_QEL_BUILTIN_CALL(B::IntLECumulFct, comparison<C::LevelLeFunction, O::LevelFunction>);
KIV_QEL_BUILTIN_CALL(B::CumulFctGEInt, comparison<C::FunctionGeLevel, O::FunctionLevel>);
KIV_QEL_BUILTIN_CALL(B::IntGECumulFct, comparison<C::LevelGeFunction, O::LevelFunction>);
KIV_QEL_BUILTIN_CALL(B::RangeCtLELECumul, comparison<C::LevelLeFunctionLe, O::LevelFunctionLevel>);
KIV_QEL_BUILTIN_CALL(B::RangeCtGEGECumul, comparison<C::LevelGeFunctionGe, O::LevelFunctionLevel>);
KIV_QEL_BUILTIN_CALL(B::PlusCumulFct, sum<false>);
KIV_QEL_BUILTIN_CALL(B::MinusCumulFct, sum<true>);
KIV_QEL_BUILTIN_CALL(B::NegCumul, negation);
KIV_QEL_BUILTIN_CALL(B::HeightAtStartTiCf, height<1>);
KIV_QEL_BUILTIN_CALL(B::HeightAtEndTiCf, height<0>);
KIV_QEL_BUILTIN_CALL(B::HeightAtStartTiCfInt, height<1>);
KIV_QEL_BUILTIN_CALL(B::HeightAtEndTiCfInt, height<0>);
KIV_QEL_BUILTIN_CALL(B::SumCumulFct, aggregate);
