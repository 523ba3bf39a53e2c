// The calls of the constraints that tie an interval to an array of intervals ("alternative", with
// an optional cardinality, "span", "synchronize") or two arrays of intervals to each other
// ("isomorphism" and "multipleSpan", optionally with an index array and the index of an absent
// interval). The arrays are taken as extractable collected maps; every constraint is recorded.
#include "functions/scheduling_operands.h"
#include "kiv/collected_map.h"
#include "kiv/env.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kivqel/private/function_calls.h"

namespace {

using namespace kivqel_scheduling;
using Factory = KivQelMadrigoFactory;
using Args = KivQelValueList;

// alternative(a, B), alternative(a, B, n), span(a, B), synchronize(a, B).
template <class Constraint>
KivQelValue& masterAndSlaves(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivIntervalExprI* master = intervalExprOf(args.get(0));
  KivExtractableCollectedMapI* slaves = factory.toExtractableCollectedMap(args.get(1));
  KivEnvI* env = factory.getEnv();
  if constexpr (Constraint::HasCardinality) {
    KivIntExprI* cardinality = args.getCount() > 2 ? factory.toIntExpr(args.get(2)).getImpl() : nullptr;
    return tracked(result, factory, new (env) Constraint(env, master, slaves, cardinality));
  } else {
    return tracked(result, factory, new (env) Constraint(env, master, slaves));
  }
}

// isomorphism (Isomorphism 1) and multipleSpan (0) over two arrays, with the index array and the
// absent index when four arguments are given.
template <KivInt Isomorphism>
KivQelValue& intervalMaps(const KivQelBuiltinFunction&, KivQelValue& result, Factory& factory, const Args& args) {
  KivExtractableCollectedMapI* first = factory.toExtractableCollectedMap(args.get(0));
  KivExtractableCollectedMapI* second = factory.toExtractableCollectedMap(args.get(1));
  KivNumCollectedMapI* indexes = nullptr;
  KivIntExprI* absent = nullptr;
  if (args.getCount() > 3) {
    indexes = factory.expectNumCollectedMap(args.get(2));
    absent = factory.toIntExpr(args.get(3)).getImpl();
  }
  KivEnvI* env = factory.getEnv();
  return tracked(result, factory,
                 new (env) KivAdvIntervalMapConstraintI(env, first, second, indexes, absent, Isomorphism));
}

}  // namespace

namespace B = KivQelBuiltins;

KIV_QEL_BUILTIN_CALL(B::AlternativeCt, masterAndSlaves<KivAdvAlternativeI>);
KIV_QEL_BUILTIN_CALL(B::AlternativeTerCt, masterAndSlaves<KivAdvAlternativeI>);
KIV_QEL_BUILTIN_CALL(B::SynchronizeCt, masterAndSlaves<KivAdvSynchronizeI>);
KIV_QEL_BUILTIN_CALL(B::SpanCt, masterAndSlaves<KivAdvSpanI>);
KIV_QEL_BUILTIN_CALL(B::IsomorphismCt, intervalMaps<1>);
KIV_QEL_BUILTIN_CALL(B::IsomorphismIndexCt, intervalMaps<1>);
KIV_QEL_BUILTIN_CALL(B::MultipleSpanCt, intervalMaps<0>);
KIV_QEL_BUILTIN_CALL(B::MultipleSpanIndexCt, intervalMaps<0>);
