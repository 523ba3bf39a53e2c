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
  return objectResult(result, new (env) KivIntervalVarExprI(env, intervalArg(args, 0), Kind, KivInt{0}));
}

// startOf(a, v) and its kin: v for an absent interval.
template <KivInt Kind>
KivQelValue& accessorOrAbsent(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalExprI* interval = intervalArg(args, 0);
  KivIntExprArg absent = factory.toIntExpr(args.get(1));
  KivEnvI* env = factory.getEnv();
  return objectResult(result, new (env) KivIntervalVarExprI(env, interval, Kind, absent.getImpl()));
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
  return objectResult(result, new (env) KivIntervalVarEvalI(env, interval, Kind, function, absent));
}

template <std::int32_t Kind>
KivQelValue& forbidTimes(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalExprI* interval = intervalArg(args, 0);
  KivAdvPiecewiseFunctionExprI* function = functionArg(args, 1);
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory, new (env) KivAdvForbidTimesI(env, interval, Kind, function));
}

namespace B = KivQelBuiltins;

const KivQelCallEntry Calls[] = {
    {KivQelClassKeyOf<B::StartOf>, accessor<KivStartTime>},
    {KivQelClassKeyOf<B::EndOf>, accessor<KivEndTime>},
    {KivQelClassKeyOf<B::LengthOf>, accessor<KivLengthTime>},
    {KivQelClassKeyOf<B::SizeOf>, accessor<KivSizeTime>},
    {KivQelClassKeyOf<B::StartOfBin>, accessorOrAbsent<KivStartTime>},
    {KivQelClassKeyOf<B::EndOfBin>, accessorOrAbsent<KivEndTime>},
    {KivQelClassKeyOf<B::LengthOfBin>, accessorOrAbsent<KivLengthTime>},
    {KivQelClassKeyOf<B::SizeOfBin>, accessorOrAbsent<KivSizeTime>},
    {KivQelClassKeyOf<B::PresenceOf>, presenceOf},
    {KivQelClassKeyOf<B::ImpliesCt>, statusRelation<KivImplies>},
    {KivQelClassKeyOf<B::ImpliesNotCt>, statusRelation<KivImpliesNot>},
    {KivQelClassKeyOf<B::OrWithCt>, statusRelation<KivOrWith>},
    {KivQelClassKeyOf<B::EquivalentCt>, statusRelation<KivEquivalentTo>},
    {KivQelClassKeyOf<B::OppositeCt>, statusRelation<KivOppositeOf>},
    {KivQelClassKeyOf<B::EndBeforeEndBinCt>, precedence<KivEndBeforeEnd>},
    {KivQelClassKeyOf<B::EndBeforeEndTerCt>, precedence<KivEndBeforeEnd>},
    {KivQelClassKeyOf<B::StartBeforeEndBinCt>, precedence<KivStartBeforeEnd>},
    {KivQelClassKeyOf<B::StartBeforeEndTerCt>, precedence<KivStartBeforeEnd>},
    {KivQelClassKeyOf<B::EndAtEndBinCt>, precedence<KivEndAtEnd>},
    {KivQelClassKeyOf<B::EndAtEndTerCt>, precedence<KivEndAtEnd>},
    {KivQelClassKeyOf<B::StartAtEndBinCt>, precedence<KivStartAtEnd>},
    {KivQelClassKeyOf<B::StartAtEndTerCt>, precedence<KivStartAtEnd>},
    {KivQelClassKeyOf<B::EndBeforeStartBinCt>, precedence<KivEndBeforeStart>},
    {KivQelClassKeyOf<B::EndBeforeStartTerCt>, precedence<KivEndBeforeStart>},
    {KivQelClassKeyOf<B::StartBeforeStartBinCt>, precedence<KivStartBeforeStart>},
    {KivQelClassKeyOf<B::StartBeforeStartTerCt>, precedence<KivStartBeforeStart>},
    {KivQelClassKeyOf<B::EndAtStartBinCt>, precedence<KivEndAtStart>},
    {KivQelClassKeyOf<B::EndAtStartTerCt>, precedence<KivEndAtStart>},
    {KivQelClassKeyOf<B::StartAtStartBinCt>, precedence<KivStartAtStart>},
    {KivQelClassKeyOf<B::StartAtStartTerCt>, precedence<KivStartAtStart>},
    {KivQelClassKeyOf<B::StartEvalBin>, evaluation<KivStartTime>},
    {KivQelClassKeyOf<B::StartEvalTer>, evaluation<KivStartTime>},
    {KivQelClassKeyOf<B::EndEvalBin>, evaluation<KivEndTime>},
    {KivQelClassKeyOf<B::EndEvalTer>, evaluation<KivEndTime>},
    {KivQelClassKeyOf<B::LengthEvalBin>, evaluation<KivLengthTime>},
    {KivQelClassKeyOf<B::LengthEvalTer>, evaluation<KivLengthTime>},
    {KivQelClassKeyOf<B::SizeEvalBin>, evaluation<KivSizeTime>},
    {KivQelClassKeyOf<B::SizeEvalTer>, evaluation<KivSizeTime>},
    {KivQelClassKeyOf<B::ForbidStartCt>, forbidTimes<KivForbidStart>},
    {KivQelClassKeyOf<B::ForbidExtentCt>, forbidTimes<KivForbidExtent>},
    {KivQelClassKeyOf<B::ForbidEndCt>, forbidTimes<KivForbidEnd>},
};

}  // namespace

std::span<const KivQelCallEntry> KivQelIntervalCalls() { return Calls; }
