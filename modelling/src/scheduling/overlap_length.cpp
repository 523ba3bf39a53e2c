/*
 * Builds the integer expressions that measure the overlap of an interval with another interval or
 * with a range whose bounds are expressions, each allocated in the environment through placement
 * new and wrapped in a handle.
 */
#include "kiv/scheduling/overlap_length.h"

#include "kiv/scheduling/interval_exprs.h"

namespace {

// Turns an empty environment handle into KivWrongUsage before the pointer can reach placement new.
KivEnvI* overlapLengthCheckedEnv(const KivEnv& env) {
  if (env.getImpl() == nullptr) throw KivWrongUsage("ASSERT FAILED: KivEnv: empty handle.");
  return env.getImpl();
}

}  // namespace

KivIntExprArg KivOverlapLength(const KivEnv& env, const KivIntervalVar& a, const KivIntervalVar& b,
                               const KivIntExprArg& defaultValue) {
  KivEnvI* impl = overlapLengthCheckedEnv(env);
  return KivIntExprArg(new (impl) KivOverlapVarExprI(impl, a.getImpl(), b.getImpl(), defaultValue.getImpl()));
}

KivIntExprArg KivOverlapLength(const KivEnv& env, const KivIntervalVar& a, const KivIntExprArg& start,
                               const KivIntExprArg& end, const KivIntExprArg& defaultValue) {
  KivEnvI* impl = overlapLengthCheckedEnv(env);
  if (start.getImpl() == nullptr || end.getImpl() == nullptr)
    throw KivWrongUsage("ASSERT FAILED: KivIntExprArg: empty handle.");
  return KivIntExprArg(
      new (impl) KivOverlapConstExprI(impl, a.getImpl(), start.getImpl(), end.getImpl(), defaultValue.getImpl()));
}
