/*
 * Remembers computed values in hash caches with least-recently-used eviction, and finds the cache
 * of an object through a cache set. An evaluation asks the set for the evaluator's cache, looks up
 * the element by its first 8 bytes, and on a miss computes the value and inserts it with the hash
 * the failed lookup produced. A cache entry sits in a bucket chain and in a recency list at once,
 * so both must change together. Both tables grow by one doubling helper that relinks entries in
 * place, so their addresses stay valid.
 */
#include "zovp/multipoint/base/cacheable.h"

#include "zovp/kernel/basic_hash_table.h"
#include "zovp/multipoint/base/owning_guard.h"

#include <cstring>

KIV_RTTI_DEFINE(KivKSRCacheableObjectI, KivKSRClonableObjectI)
KIV_RTTI_DEFINE(KivKSRAnyEvaluatorI, KivKSRCacheableObjectI)
KIV_RTTI_DEFINE(KivKSRAnySelectorI, KivKSRCacheableObjectI)
KIV_RTTI_DEFINE(KivKSRAnyPredicateI, KivKSRCacheableObjectI)

KivKSRCacheableObjectI::~KivKSRCacheableObjectI() = default;
KivKSRAnySelectorI::~KivKSRAnySelectorI() = default;
KivKSRAnyPredicateI::~KivKSRAnyPredicateI() = default;
KivKSRAnyEvaluatorI::~KivKSRAnyEvaluatorI() = default;
KivKSRAnyCacheI::~KivKSRAnyCacheI() = default;

bool KivKSRCacheableObjectI::clearCache(KivKSRCacheSet*, const void*) const { return false; }

// Hashes exactly 8 bytes, so word must point to at least that many readable bytes. The copy into a
// byte array avoids any demand on the alignment of the key.
std::uint32_t KivKSRHashWord(const void* word) {
  unsigned char bytes[8];
  std::memcpy(bytes, word, 8);
  return KivHashTableFold(bytes, 8);
}

namespace {

// A zeroed array of n bucket heads from the allocator.
template <class Entry>
Entry** allocateBuckets(KivGenAlloc* alloc, KivInt n) {
  std::size_t bytes = static_cast<std::size_t>(n) * sizeof(Entry*);
  auto* buckets = static_cast<Entry**>(alloc->alloc(bytes));
  std::memset(static_cast<void*>(buckets), 0, bytes);
  return buckets;
}

// Twice as many buckets: every entry, bucket 0 first, goes to the head of the chain of the slot of
// hashOf(entry) in the new array (push links it there); the old array is given back.
template <class Entry, class HashOf, class Push>
Entry** doubleBuckets(KivGenAlloc* alloc, Entry** buckets, KivInt count, HashOf hashOf, Push push) {
  Entry** fresh = allocateBuckets<Entry>(alloc, 2 * count);
  for (KivInt b = 0; b < count; ++b) {
    for (Entry* e = buckets[b]; e;) {
      // push overwrites e->next, so the rest of the old chain has to be remembered first.
      Entry* next = e->next;
      push(&fresh[KivHashTableSlot(hashOf(e), 2 * count)], e);
      e = next;
    }
  }
  alloc->free(buckets, static_cast<std::size_t>(count) * sizeof(Entry*));
  return fresh;
}

}  // namespace

// ---- hash cache -------------------------------------------------------------------------------

KivKSRHashCacheBaseI::KivKSRHashCacheBaseI(KivGenAlloc* memoryManager, KivGenAlloc* entryAlloc, KivInt maxEntries,
                                           KivInt initialSize, double loadFactor)
    : KivKSRAnyCacheI(memoryManager, maxEntries),
      entryAlloc_(entryAlloc),
      bucketCount_(1),
      loadFactor_(loadFactor),
      count_(0),
      buckets_(nullptr),
      mostRecent_(nullptr),
      leastRecent_(nullptr) {
  while (bucketCount_ < initialSize) bucketCount_ *= 2;
  // bucketCount_ is by now the smallest power of two not below initialSize: 100 gives 128, and 1
  // or less gives 1.
  buckets_ = allocateBuckets<Entry>(entryAlloc_, bucketCount_);
}

KivKSRHashCacheBaseI::~KivKSRHashCacheBaseI() {
  // The entries must go before the bucket array, because clear() walks that array to find them.
  clear();
  entryAlloc_->free(buckets_, static_cast<std::size_t>(bucketCount_) * sizeof(Entry*));
}

// Writes the hash on a hit and on a miss alike, so that a caller who finds nothing can pass it on
// to insert(). Keys are equal when all 8 bytes match; the test of one byte is a quick filter ahead
// of the full comparison.
KivKSRHashCacheBaseI::Entry* KivKSRHashCacheBaseI::lookUp(const void* key, std::uint64_t* hash) const {
  std::uint32_t h = KivKSRHashWord(key);
  *hash = h;
  std::uint64_t word;
  std::memcpy(&word, key, 8);
  unsigned char first = *static_cast<const unsigned char*>(key);
  for (Entry* e = buckets_[KivHashTableSlot(h, bucketCount_)]; e; e = e->next)
    if (static_cast<unsigned char>(e->key & 0xff) == first && e->key == word) return e;
  return nullptr;
}

// Takes e out of the recency list. A missing neighbour means e was at that end, so the end pointer
// moves instead of a neighbour's link.
void KivKSRHashCacheBaseI::unlinkRecency(Entry* e) {
  if (e->moreRecent)
    e->moreRecent->lessRecent = e->lessRecent;
  else
    mostRecent_ = e->lessRecent;
  if (e->lessRecent)
    e->lessRecent->moreRecent = e->moreRecent;
  else
    leastRecent_ = e->moreRecent;
  e->lessRecent = e->moreRecent = nullptr;
}

void KivKSRHashCacheBaseI::pushMostRecent(Entry* e) {
  e->moreRecent = nullptr;
  e->lessRecent = mostRecent_;
  if (mostRecent_)
    mostRecent_->moreRecent = e;
  else
    leastRecent_ = e;
  mostRecent_ = e;
}

// Removes e from both structures and frees it. e->link is the address of the pointer that leads to
// e, either a bucket head or the next field of the entry before, so no hash and no walk along the
// chain are needed.
void KivKSRHashCacheBaseI::drop(Entry* e) {
  *e->link = e->next;
  // The successor's link pointed into e, which is about to be freed.
  if (e->next) e->next->link = e->link;
  unlinkRecency(e);
  --count_;
  entryAlloc_->free(e, sizeof(Entry));
}

// A hit becomes the most recent entry. The returned pointer leads into the entry itself and holds
// until that entry is dropped by insert(), remove() or clear().
void* KivKSRHashCacheBaseI::find(const void* key, std::uint64_t* hash) {
  Entry* e = lookUp(key, hash);
  if (!e) return nullptr;
  unlinkRecency(e);
  pushMostRecent(e);
  return &e->value;
}

bool KivKSRHashCacheBaseI::remove(const void* key) {
  std::uint64_t hash;
  Entry* e = lookUp(key, &hash);
  if (!e) return false;
  drop(e);
  return true;
}

// Links e in at the front of a chain. The old head's link must now name e->next, since drop()
// writes through it.
void KivKSRHashCacheBaseI::pushHead(Entry** head, Entry* e) {
  e->next = *head;
  if (*head) (*head)->link = &e->next;
  e->link = head;
  *head = e;
}

void KivKSRHashCacheBaseI::rehash() {
  // The stored hashes are used again, so no key is hashed twice. The recency list is untouched,
  // because the entries do not move in memory.
  buckets_ = doubleBuckets(
      entryAlloc_, buckets_, bucketCount_, [](const Entry* e) { return e->hash; }, &pushHead);
  // Doubled after the move, since doubleBuckets() needs the old count to walk and free the old
  // array.
  bucketCount_ *= 2;
}

// Adds an entry without looking for an equal key, so the caller must have missed in find() first
// and must pass the hash from that call. A maxEntries_ of 0 or less means no limit.
void KivKSRHashCacheBaseI::insert(std::uint64_t hash, const void* key, const void* value) {
  if (maxEntries_ > 0)
    while (count_ > maxEntries_) drop(leastRecent_);
  // Growth has to come before the slot is computed below. With 8 buckets and a load factor of 2, a
  // count of 17 exceeds 16 and the table goes to 16 buckets.
  if (static_cast<double>(count_) > static_cast<double>(bucketCount_) * loadFactor_) rehash();
  auto* e = static_cast<Entry*>(entryAlloc_->alloc(sizeof(Entry)));
  std::memcpy(&e->key, key, 8);
  e->hash = hash;
  std::memcpy(&e->value, value, sizeof(double));
  pushHead(&buckets_[KivHashTableSlot(hash, bucketCount_)], e);
  ++count_;
  pushMostRecent(e);
}

// Drops the entries but keeps the bucket array at its size, so the cache can be filled again at
// once.
void KivKSRHashCacheBaseI::clear() {
  for (KivInt b = 0; b < bucketCount_; ++b)
    while (buckets_[b]) drop(buckets_[b]);
}

// ---- cache set --------------------------------------------------------------------------------

KivKSRCacheSet::KivKSRCacheSet(KivGenAlloc* alloc)
    : alloc_(alloc), bucketCount_(8), buckets_(allocateBuckets<Entry>(alloc, 8)), count_(0) {}

// The set owns its caches and deletes them along with its own entries.
KivKSRCacheSet::~KivKSRCacheSet() {
  for (KivInt b = 0; b < bucketCount_; ++b) {
    for (Entry* e = buckets_[b]; e;) {
      Entry* next = e->next;
      delete e->cache;
      alloc_->free(e, sizeof(Entry));
      e = next;
    }
  }
  alloc_->free(buckets_, static_cast<std::size_t>(bucketCount_) * sizeof(Entry*));
}

KivKSRAnyCacheI* KivKSRCacheSet::getCache(const void* object) const {
  // The key is the address of the object, so the pointer's own 8 bytes are hashed and not what it
  // points to.
  std::uint32_t h = KivKSRHashWord(&object);
  for (Entry* e = buckets_[KivHashTableSlot(h, bucketCount_)]; e; e = e->next)
    if (e->key == object) return e->cache;
  return nullptr;
}

// Entries of the set store no hash, so it is computed again from the key, unlike in the hash
// cache.
void KivKSRCacheSet::grow() {
  buckets_ = doubleBuckets(
      alloc_, buckets_, bucketCount_, [](const Entry* e) { return std::uint64_t{KivKSRHashWord(&e->key)}; },
      [](Entry** head, Entry* e) {
        e->next = *head;
        *head = e;
      });
  bucketCount_ *= 2;
}

void KivKSRCacheSet::addCache(const void* object, KivKSRAnyCacheI* cache) {
  // At 8 buckets the 17th cache triggers the growth, as the count is then 16.
  if (count_ >= 2 * bucketCount_) grow();
  // If the allocation of the entry throws, the guard deletes the cache; after release() the entry
  // holds it.
  KivKSROwningGuard guard([cache] { delete cache; });
  auto* e = static_cast<Entry*>(alloc_->alloc(sizeof(Entry)));
  guard.release();
  std::uint32_t h = KivKSRHashWord(&object);
  Entry** head = &buckets_[KivHashTableSlot(h, bucketCount_)];
  *e = Entry{object, *head, cache};
  *head = e;
  ++count_;
}

// ---- evaluators -------------------------------------------------------------------------------

double KivKSRAnyEvaluatorI::evaluate(const void* element, void* context, KivKSRCacheSet* cacheSet) const {
  KivKSRAnyCacheI* cache = cacheSet ? cacheSet->getCache(this) : nullptr;
  if (!cache) return compute(element, context, cacheSet);
  // find() fills the hash before it reports a miss, which is why the insert below can use it
  // without hashing again.
  std::uint64_t hash;
  if (void* stored = cache->find(element, &hash)) return *static_cast<double*>(stored);
  double value = compute(element, context, cacheSet);
  cache->insert(hash, element, &value);
  return value;
}

// Gives 0 for equal values and also when either value is NaN, since both tests are then false.
int KivKSRAnyEvaluatorI::compareValues(const void* a, const void* b, void* context, KivKSRCacheSet* cacheSet) const {
  double va = evaluate(a, context, cacheSet);
  double vb = evaluate(b, context, cacheSet);
  if (va < vb) return -1;
  if (vb < va) return 1;
  return 0;
}

// With an element, forgets that one value and tells whether there was one. With null, empties the
// whole cache and returns false.
bool KivKSRAnyEvaluatorI::clearCache(KivKSRCacheSet* cacheSet, const void* element) const {
  KivKSRAnyCacheI* cache = cacheSet ? cacheSet->getCache(this) : nullptr;
  if (!cache) return false;
  if (element) return cache->remove(element);
  cache->clear();
  return false;
}
