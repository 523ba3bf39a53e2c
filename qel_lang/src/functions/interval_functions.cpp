// The calls of the built-in functions over one or two interval variables: the accessors
// "startOf", "endOf", "lengthOf", "sizeOf" (with and without the value of an absent interval),
// "presenceOf", the relations between presence statuses ("implies", "impliesNot", "orWith",
// "equivalent", "opposite"), the eight precedences ("endBeforeStart" and its kin, with and
// without a delay), the evaluations of a function at a time of an interval ("startEval" and its
// kin) and the forbidden times ("forbidStart", "forbidEnd", "forbidExtent"). Each builds one
// scheduling object; the constraints are recorded with the factory, the expressions are not.
#include "functions/scheduling_operands.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kivqel/private/function_calls.h"
#include "kivqel/private/madrigo_factory.h"

namespace {

using namespace kivqel_scheduling;
using Factory = KivQelMadrigoFactory;
using Args = KivQelValueList;

// The argument as an interval expression.
KivIntervalExprI* intervalArg(const Args& args, KivInt position) { return intervalExprOf(args.get(position)); }

// The argument as a piecewise-linear or step function.
KivAdvPiecewiseFunctionExprI* functionArg(const Args& args, KivInt position) {
  return operandOf<KivAdvPiecewiseFunctionExprI>(args.get(position),
                                                 "ASSERT FAILED: accessing KivExtractable through 0 handle");
}

// startOf(a) and its kin: the time of the given kind, 0 for an absent interval.
template <KivInt Kind>
KivQelValue& accessor(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivEnvI* env = factory.getEnv();
  return KivQelObjectResult(result, new (env) KivIntervalVarExprI(env, intervalArg(args, 0), Kind, KivInt{0}));
}

// startOf(a, v) and its kin: v for an absent interval.
template <KivInt Kind>
KivQelValue& accessorOrAbsent(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalExprI* interval = intervalArg(args, 0);
  KivIntExprArg absent = factory.toIntExpr(args.get(1));
  KivEnvI* env = factory.getEnv();
  return KivQelObjectResult(result, new (env) KivIntervalVarExprI(env, interval, Kind, absent.getImpl()));
}

KivQelValue& presenceOf(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory, new (env) KivExecuteI(env, intervalArg(args, 0)));
}

template <std::int32_t Relation>
KivQelValue& statusRelation(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory,
                 new (env) KivStatusRelationI(env, Relation, intervalArg(args, 0), intervalArg(args, 1)));
}

// The two-interval form has no delay expression (delay 0); the three-argument form's delay is the
// third argument.
template <KivPrecedenceType Type>
KivQelValue& precedence(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalExprI* first = intervalArg(args, 0);
  KivIntervalExprI* second = intervalArg(args, 1);
  KivEnvI* env = factory.getEnv();
  KivPrecedenceI* ct =
      args.getCount() > 2 ? new (env) KivPrecedenceI(env, first, Type, second, factory.toIntExpr(args.get(2)).getImpl())
                          : new (env) KivPrecedenceI(env, first, Type, second, KivInt{0});
  return tracked(result, factory, ct);
}

// startEval(a, f) and its kin: f at the time of the given kind, 0 for an absent interval; with a
// third argument that argument for an absent interval.
template <KivInt Kind>
KivQelValue& evaluation(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalExprI* interval = intervalArg(args, 0);
  KivAdvPiecewiseFunctionExprI* function = functionArg(args, 1);
  KivNumExprI* absent = args.getCount() > 2 ? factory.toNumExpr(args.get(2)).getImpl() : nullptr;
  KivEnvI* env = factory.getEnv();
  return KivQelObjectResult(result, new (env) KivIntervalVarEvalI(env, interval, Kind, function, absent));
}

template <std::int32_t Kind>
KivQelValue& forbidTimes(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalExprI* interval = intervalArg(args, 0);
  KivAdvPiecewiseFunctionExprI* function = functionArg(args, 1);
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory, new (env) KivAdvForbidTimesI(env, interval, Kind, function));
}

}  // namespace

namespace B = KivQelBuiltins;

KIV_QEL_BUILTIN_CALL(B::StartOf, accessor<KivStartTime>);
KIV_QEL_BUILTIN_CALL(B::EndOf, accessor<KivEndTime>);
KIV_QEL_BUILTIN_CALL(B::LengthOf, accessor<KivLengthTime>);
KIV_QEL_BUILTIN_CALL(B::SizeOf, accessor<KivSizeTime>);
KIV_QEL_BUILTIN_CALL(B::StartOfBin, accessorOrAbsent<KivStartTime>);
KIV_QEL_BUILTIN_CALL(B::EndOfBin, accessorOrAbsent<KivEndTime>);
KIV_QEL_BUILTIN_CALL(B::LengthOfBin, accessorOrAbsent<KivLengthTime>);
KIV_QEL_BUILTIN_CALL(B::SizeOfBin, accessorOrAbsent<KivSizeTime>);
KIV_QEL_BUILTIN_CALL(B::PresenceOf, presenceOf);
KIV_QEL_BUILTIN_CALL(B::ImpliesCt, statusRelation<KivImplies>);
KIV_QEL_BUILTIN_CALL(B::ImpliesNotCt, statusRelation<KivImpliesNot>);
KIV_QEL_BUILTIN_CALL(B::OrWithCt, statusRelation<KivOrWith>);
KIV_QEL_BUILTIN_CALL(B::EquivalentCt, statusRelation<KivEquivalentTo>);
KIV_QEL_BUILTIN_CALL(B::OppositeCt, statusRelation<KivOppositeOf>);
KIV_QEL_BUILTIN_CALL(B::EndBeforeEndBinCt, precedence<KivEndBeforeEnd>);
KIV_QEL_BUILTIN_CALL(B::EndBeforeEndTerCt, precedence<KivEndBeforeEnd>);
KIV_QEL_BUILTIN_CALL(B::StartBeforeEndBinCt, precedence<KivStartBeforeEnd>);
KIV_QEL_BUILTIN_CALL(B::StartBeforeEndTerCt, precedence<KivStartBeforeEnd>);
KIV_QEL_BUILTIN_CALL(B::EndAtEndBinCt, precedence<KivEndAtEnd>);
KIV_QEL_BUILTIN_CALL(B::EndAtEndTerCt, precedence<KivEndAtEnd>);
KIV_QEL_BUILTIN_CALL(B::StartAtEndBinCt, precedence<KivStartAtEnd>);
KIV_QEL_BUILTIN_CALL(B::StartAtEndTerCt, precedence<KivStartAtEnd>);
KIV_QEL_BUILTIN_CALL(B::EndBeforeStartBinCt, precedence<KivEndBeforeStart>);
KIV_QEL_BUILTIN_CALL(B::EndBeforeStartTerCt, precedence<KivEndBeforeStart>);
KIV_QEL_BUILTIN_CALL(B::StartBeforeStartBinCt, precedence<KivStartBeforeStart>);
KIV_QEL_BUILTIN_CALL(B::StartBeforeStartTerCt, precedence<KivStartBeforeStart>);
KIV_QEL_BUILTIN_CALL(B::EndAtStartBinCt, precedence<KivEndAtStart>);
KIV_QEL_BUILTIN_CALL(B::EndAtStartTerCt, precedence<KivEndAtStart>);
KIV_QEL_BUILTIN_CALL(B::StartAtStartBinCt, precedence<KivStartAtStart>);
KIV_QEL_BUILTIN_CALL(B::StartAtStartTerCt, precedence<KivStartAtStart>);
KIV_QEL_BUILTIN_CALL(B::StartEvalBin, evaluation<KivStartTime>);
KIV_QEL_BUILTIN_CALL(B::StartEvalTer, evaluation<KivStartTime>);
KIV_QEL_BUILTIN_CALL(B::EndEvalBin, evaluation<KivEndTime>);
KIV_QEL_BUILTIN_CALL(B::EndEvalTer, evaluation<KivEndTime>);
KIV_QEL_BUILTIN_CALL(B::LengthEvalBin, evaluation<KivLengthTime>);
KIV_QEL_BUILTIN_CALL(B::LengthEvalTer, evaluation<KivLengthTime>);
KIV_QEL_BUILTIN_CALL(B::SizeEvalBin, evaluation<KivSizeTime>);
KIV_QEL_BUILTIN_CALL(B::SizeEvalTer, evaluation<KivSizeTime>);
KIV_QEL_BUILTIN_CALL(B::ForbidStartCt, forbidTimes<KivForbidStart>);
KIV_QEL_BUILTIN_CALL(B::ForbidExtentCt, forbidTimes<KivForbidExtent>);
KIV_QEL_BUILTIN_CALL(B::ForbidEndCt, forbidTimes<KivForbidEnd>);
