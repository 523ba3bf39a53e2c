// Tables from a range (lower and upper bound) to the shared domain record of variables with those
// bounds. Keys are range objects; two keys are equal when both bounds are equal.
#pragma once

#include "kiv/env_hash_table.h"

class KivIntRangeI;
class KivNumRangeI;
class KivVarDomainI;

template <class R, class V>
class KivSharedDomainHash : public KivEnvHashTable<R*, V> {
public:
  KivSharedDomainHash(KivTableMemory memory, KivInt n, typename KivEnvHashTable<R*, V>::HashFunction hash,
                      typename KivEnvHashTable<R*, V>::EqualFunction equal)
      : KivEnvHashTable<R*, V>(memory, n, hash, equal) {}
};

// Integer range to shared domain record (KivHashIntRangeBounds, equal bounds).
class KivIntSharedDomainHash : public KivSharedDomainHash<KivIntRangeI, KivVarDomainI*> {
public:
  KivIntSharedDomainHash(KivTableMemory memory, KivInt n);
  static KivInt Hash(KivIntRangeI* range, KivInt n);
  static KivBool Equal(KivIntRangeI* stored, KivIntRangeI* key);
};

// Numeric range to shared domain record (KivHashNumRangeBounds, bounds equal as numbers).
class KivNumSharedDomainHash : public KivSharedDomainHash<KivNumRangeI, KivVarDomainI*> {
public:
  KivNumSharedDomainHash(KivTableMemory memory, KivInt n);
  static KivInt Hash(KivNumRangeI* range, KivInt n);
  static KivBool Equal(KivNumRangeI* stored, KivNumRangeI* key);
};
