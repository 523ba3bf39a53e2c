// The calls of the global constraints and array statistics: "allDifferent", "allMinDistance",
// "strong", "inverse", "count", "standardDeviation", "lex", "pack", "allowedAssignments" and
// "forbiddenAssignments". Each turns its array arguments into numeric collected maps through the
// model factory and builds one collected-map object of the modelling layer; the constraints are
// recorded with the factory, the two expressions ("count", "standardDeviation") are not.
#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/env.h"
#include "kiv/tuple_set_expr.h"
#include "kivqel/private/function_calls.h"
#include "kivqel/private/madrigo_factory.h"

namespace {

using Factory = KivQelMadrigoFactory;
using Args = KivQelValueList;

// The array argument at the position as a numeric collected map.
KivNumCollectedMapI* arrayArg(Factory& factory, const Args& args, KivInt position) {
  return factory.expectNumCollectedMap(args.get(position));
}

// Whether the object built is entered among the objects recorded for the generated model.
enum class Record { No, Yes };

template <Record R>
KivQelValue& built(KivQelValue& result, Factory& factory, KivExtractableI* object) {
  if constexpr (R == Record::Yes) factory.track(object);
  return KivQelObjectResult(result, object);
}

// One array: allDifferent, strong over an array, standardDeviation.
template <class Object, Record R>
KivQelValue& oneArray(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivNumCollectedMapI* array = arrayArg(factory, args, 0);
  KivEnvI* env = factory.getEnv();
  return built<R>(result, factory, new (env) Object(env, array));
}

// An array and an integer: allMinDistance (the distance), count (the counted value).
template <class Object, Record R>
KivQelValue& arrayAndInt(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivNumCollectedMapI* array = arrayArg(factory, args, 0);
  KivIntExprArg value = factory.toIntExpr(args.get(1));
  KivEnvI* env = factory.getEnv();
  return built<R>(result, factory, new (env) Object(env, array, value.getImpl()));
}

// Two arrays in argument order: inverse, lex.
template <class Object>
KivQelValue& twoArrays(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivNumCollectedMapI* first = arrayArg(factory, args, 0);
  KivNumCollectedMapI* second = arrayArg(factory, args, 1);
  KivEnvI* env = factory.getEnv();
  return built<Record::Yes>(result, factory, new (env) Object(env, first, second));
}

// pack(load, where, weight) and pack(load, where, weight, numBinUsed).
KivQelValue& pack(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivNumCollectedMapI* load = arrayArg(factory, args, 0);
  KivNumCollectedMapI* where = arrayArg(factory, args, 1);
  KivNumCollectedMapI* weight = arrayArg(factory, args, 2);
  KivIntExprI* used = args.getCount() > 3 ? factory.toIntExpr(args.get(3)).getImpl() : nullptr;
  KivEnvI* env = factory.getEnv();
  return built<Record::Yes>(result, factory, new (env) KivPackCollectedMapI(env, load, where, weight, used));
}

// strong(x, y, ...): one strong constraint over the expressions in argument order.
KivQelValue& strongOfExpressions(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory,
                                 const Args& args) {
  KivEnvI* env = factory.getEnv();
  KivExtractableArray expressions(KivEnv(env), 0);
  struct EndArray {
    KivExtractableArray& array;
    ~EndArray() { array.end(); }
  } endArray{expressions};
  for (KivInt i = 0; i < args.getCount(); ++i) expressions.add(factory.toIntExpr(args.get(i)).getImpl());
  return built<Record::Yes>(result, factory, new (env) KivStrongExprArrayI(env, expressions));
}

// allowedAssignments (compatible 1) and forbiddenAssignments (0): the tuple set, then one variable
// per column of its tuples.
template <KivInt Compatible>
KivQelValue& tableConstraint(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivTupleSetExprI* tuples = factory.toTupleSetExpr(args.get(0));
  KivEnvI* env = factory.getEnv();
  // The constraint adopts the array.
  KivNumExprArray variables(KivEnv(env), 0);
  for (KivInt i = 1; i < args.getCount(); ++i) variables.add(KivNumExprArg(factory.toIntExpr(args.get(i)).getImpl()));
  return built<Record::Yes>(result, factory, new (env) KivTableConstraintMapI(env, variables, tuples, Compatible));
}

}  // namespace

namespace B = KivQelBuiltins;

KIV_QEL_BUILTIN_CALL(B::AllDiffCt, oneArray<KivAllDiffCollectedMapI, Record::Yes>);
KIV_QEL_BUILTIN_CALL(B::AllMinDistanceCt, arrayAndInt<KivAllMinDistanceCollectedMapI, Record::Yes>);
KIV_QEL_BUILTIN_CALL(B::StrongCt, oneArray<KivStrongCollectedMapI, Record::Yes>);
KIV_QEL_BUILTIN_CALL(B::StrongMultiArgsCt, strongOfExpressions);
KIV_QEL_BUILTIN_CALL(B::InverseCt, twoArrays<KivInverseCollectedMapI>);
KIV_QEL_BUILTIN_CALL(B::CountCt, arrayAndInt<KivCountCollectedMapI, Record::No>);
KIV_QEL_BUILTIN_CALL(B::StandardDeviationCt, oneArray<KivStandardDeviationCollectedMapI, Record::No>);
KIV_QEL_BUILTIN_CALL(B::LexCt, twoArrays<KivLexCollectedMapI>);
KIV_QEL_BUILTIN_CALL(B::PackCt, pack);
KIV_QEL_BUILTIN_CALL(B::PackIntCt, pack);
KIV_QEL_BUILTIN_CALL(B::AllowedAssignmentsCt, tableConstraint<1>);
KIV_QEL_BUILTIN_CALL(B::ForbiddenAssignmentsCt, tableConstraint<0>);
