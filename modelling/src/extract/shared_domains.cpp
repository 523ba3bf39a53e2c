// Shared domain records of decision variables: one record per range and environment.
#include <limits>

#include "kiv/env.h"
#include "kiv/ranges.h"
#include "kiv/shared_domain_hash.h"
#include "kiv/var_domain.h"

namespace {

// Hands out domain records for integer and float bounds. Without a localEnv, equal bounds are
// looked up in a per-environment hash table that is created on first use, so repeated requests get
// the same record. With a localEnv set, the tables are bypassed and each call makes a new,
// unshared record.
constexpr KivInt SharedDomainBuckets = 31;

KivVarDomainI* newIntDomain(KivEnvI* env, KivInt lower, KivInt upper, bool shared) {
  // Bounds 0 and 1 get the boolean record classes; 0 and 2, or 1 and 1, fall through to the
  // integer ones.
  if (lower == 0 && upper == 1) {
    if (shared) return new (env) KivBoolSharedVarDomainI(0, 1);
    return new (env) KivBoolVarDomainI(0, 1);
  }
  if (shared) return new (env) KivIntSharedVarDomainI(lower, upper);
  return new (env) KivIntVarDomainI(lower, upper);
}

KivIntSharedDomainHash* intDomainTable(KivEnvI* env) {
  if (env->intDomains == nullptr) {
    env->intDomains = new (env->getAllocator()) KivIntSharedDomainHash(env, SharedDomainBuckets);
    // Made together with the table, so code that uses intRangeKey must call intDomainTable first.
    env->intRangeKey = new (env) KivIntRangeI(env, 0, 0);
  }
  return env->intDomains;
}

KivNumSharedDomainHash* numDomainTable(KivEnvI* env) {
  if (env->numDomains == nullptr)
    env->numDomains = new (env->getAllocator()) KivNumSharedDomainHash(env, SharedDomainBuckets);
  return env->numDomains;
}

// The shared record of a range: found in the table, or made and entered under a copy of the range.
template <class Table, class Range, class Make>
KivVarDomainI* sharedDomain(KivEnvI* env, Table* table, Range* key, Make make) {
  KivVarDomainI* domain = nullptr;
  // A result of 0 from find means the key was found and domain is filled in.
  if (table->find(key, domain) == 0) return domain;
  domain = make();
  // The key must be copied: it may be intRangeKey, which the next lookup overwrites, or a probe on
  // the caller's stack.
  table->add(key->makeCopy(env), domain);
  return domain;
}

bool isDefaultNumDomain(KivNum lower, KivNum upper) {
  return lower == 0.0 && upper == std::numeric_limits<KivNum>::infinity();
}

}  // namespace

KivVarDomainI* KivEnvI::getIntDomain(KivInt lower, KivInt upper) {
  if (localEnv != nullptr) return newIntDomain(this, lower, upper, false);
  KivIntSharedDomainHash* table = intDomainTable(this);
  intRangeKey->setLB(lower);
  intRangeKey->setUB(upper);
  return sharedDomain(this, table, intRangeKey, [&] { return newIntDomain(this, lower, upper, true); });
}

KivVarDomainI* KivEnvI::getIntDomain(KivIntRangeI* range) {
  if (range == nullptr) throw KivEmptyHandleException("Using empty handle.");
  KivInt lower = range->getLB();
  KivInt upper = range->getUB();
  if (localEnv != nullptr) return newIntDomain(this, lower, upper, false);
  return sharedDomain(this, intDomainTable(this), range, [&] { return newIntDomain(this, lower, upper, true); });
}

KivVarDomainI* KivEnvI::getNumDomain(KivNum lower, KivNum upper) {
  if (localEnv != nullptr) return new (this) KivNumVarDomainI(lower, upper);
  // Null stands for the bounds 0 to infinity, so callers must accept it as a result; with a
  // localEnv the same bounds yield a real record.
  if (isDefaultNumDomain(lower, upper)) return nullptr;
  // Float ranges keep their bounds for life: the probe is a temporary range with these bounds.
  KivNumRangeI probe(this, lower, upper);
  return getNumDomain(&probe);
}

KivVarDomainI* KivEnvI::getNumDomain(KivNumRangeI* range) {
  if (range == nullptr) throw KivEmptyHandleException("Using empty handle.");
  KivNum lower = range->getLB();
  KivNum upper = range->getUB();
  if (localEnv != nullptr) return new (this) KivNumVarDomainI(lower, upper);
  if (isDefaultNumDomain(lower, upper)) return nullptr;
  return sharedDomain(this, numDomainTable(this), range,
                      [&] { return new (this) KivNumSharedVarDomainI(lower, upper); });
}
