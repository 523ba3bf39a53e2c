// Range-keyed tables of shared variable domains.
#include "kiv/shared_domain_hash.h"

#include "kiv/ranges.h"

// Keys tables of shared variable domains by the bounds of a range, so that ranges with the same
// bounds find the same entry whatever object holds them. Hash picks the bucket and Equal confirms
// the match.
KivIntSharedDomainHash::KivIntSharedDomainHash(KivTableMemory memory, KivInt n)
    : KivSharedDomainHash<KivIntRangeI, KivVarDomainI*>(memory, n, &Hash, &Equal) {}

KivInt KivIntSharedDomainHash::Hash(KivIntRangeI* range, KivInt n) {
  return KivHashIntRangeBounds(range->getLB(), range->getUB(), n);
}

KivBool KivIntSharedDomainHash::Equal(KivIntRangeI* stored, KivIntRangeI* key) {
  // Compares the real bounds, because the hash replaces extreme ones and can collide.
  return stored->getUB() == key->getUB() && stored->getLB() == key->getLB() ? 1 : 0;
}

KivNumSharedDomainHash::KivNumSharedDomainHash(KivTableMemory memory, KivInt n)
    : KivSharedDomainHash<KivNumRangeI, KivVarDomainI*>(memory, n, &Hash, &Equal) {}

KivInt KivNumSharedDomainHash::Hash(KivNumRangeI* range, KivInt n) {
  return KivHashNumRangeBounds(range->getLB(), range->getUB(), n);
}

KivBool KivNumSharedDomainHash::Equal(KivNumRangeI* stored, KivNumRangeI* key) {
  // A NaN bound never matches, not even itself.
  return stored->getUB() == key->getUB() && stored->getLB() == key->getLB() ? 1 : 0;
}
