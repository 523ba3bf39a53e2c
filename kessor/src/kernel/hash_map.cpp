/*
 * Maps 64-bit keys to pointers with chained buckets, in memory taken from the manager. A new entry
 * goes to the front of its chain, so a lookup meets the newest entry of a key first. After an
 * insertion, the chain length and the average load decide whether the table is rehashed. With
 * reversible set, existing words are recorded through saveValue before they change, so that the
 * manager can put them back.
 */
#include "zovp/kernel/hash_map.h"

#include <vector>

#include "zovp/kernel/manager.h"

namespace {

constexpr std::int64_t Primes[] = {
    29,      53,      89,      149,     239,     383,      613,      983,      1579,     2531,     4051,
    6491,    10391,   16631,   26627,   42611,   68207,    109133,   174613,   279397,   447053,   715289,
    1144477, 1831169, 2929879, 4687829, 7500539, 12000881, 19201411, 30722261, 49155629, 78649007, 125838413};

// One limit shared by all tables, 125838413 until setLargestBucketCount changes it.
std::int64_t largestBucketCount = Primes[sizeof Primes / sizeof Primes[0] - 1];

}  // namespace

std::int64_t ZovKSRHashMap::getLargestBucketCount() { return largestBucketCount; }
void ZovKSRHashMap::setLargestBucketCount(std::int64_t n) { largestBucketCount = n; }

ZovKSRHashMap::ZovKSRHashMap(ZovManagerI* manager, std::int64_t bucketCount)
    : manager_(manager), buckets_(nullptr), bucketCount_(bucketCount), entryCount_(0) {
  if (bucketCount > 0) buckets_ = newBuckets(bucketCount);
}

ZovKSRHashMap::~ZovKSRHashMap() = default;

ZovKSRHashMap::Bucket** ZovKSRHashMap::newBuckets(std::int64_t n) {
  auto** array = static_cast<Bucket**>(manager_->alloc(static_cast<std::uint64_t>(n) * sizeof(Bucket*)));
  auto* records = static_cast<Bucket*>(manager_->alloc(static_cast<std::uint64_t>(n) * sizeof(Bucket)));
  for (std::int64_t i = 0; i < n; ++i) {
    records[i] = Bucket{0, nullptr};
    array[i] = &records[i];
  }
  return array;
}

// Null means either an absent key or a stored null value; contains tells the two apart.
void* ZovKSRHashMap::find(std::uint64_t key) const {
  if (bucketCount_ <= 0) return nullptr;
  for (Entry* e = buckets_[bucketOf(key)]->head; e; e = e->next)
    if (e->key == key) return e->value;
  return nullptr;
}

bool ZovKSRHashMap::contains(std::uint64_t key) const {
  if (bucketCount_ <= 0) return false;
  for (Entry* e = buckets_[bucketOf(key)]->head; e; e = e->next)
    if (e->key == key) return true;
  return false;
}

// Does not look for an existing key: a duplicate hides the older entry until remove takes the
// newer one away. The bucket must be the key's index for the current bucket count.
void ZovKSRHashMap::add(std::int64_t bucket, std::uint64_t key, void* value, bool reversible) {
  if (bucketCount_ <= 0) {
    // A table made without buckets gets the smallest growth size on its first insertion.
    rehash(17, reversible);
    bucket = bucketOf(key);
  }
  Bucket* b = buckets_[bucket];
  if (reversible) {
    manager_->saveValue(&b->head);
    manager_->saveValue(&b->count);
    manager_->saveValue(&entryCount_);
  }
  auto* e = static_cast<Entry*>(manager_->alloc(sizeof(Entry)));
  *e = Entry{key, value, b->head};
  b->head = e;
  ++b->count;
  ++entryCount_;
  growIfNeeded(bucket, reversible);
}

void ZovKSRHashMap::set(std::int64_t bucket, std::uint64_t key, void* value, bool reversible) {
  if (bucketCount_ <= 0) return add(bucket, key, value, reversible);
  for (Entry* e = buckets_[bucket]->head; e; e = e->next) {
    if (e->key != key) continue;
    if (reversible) manager_->saveValue(&e->value);
    e->value = value;
    return;
  }
  add(bucket, key, value, reversible);
}

void ZovKSRHashMap::remove(std::uint64_t key, bool reversible) {
  if (bucketCount_ <= 0) return;
  Bucket* b = buckets_[bucketOf(key)];
  for (Entry** link = &b->head; *link; link = &(*link)->next) {
    if ((*link)->key != key) continue;
    if (reversible) {
      // The link is the bucket's head or the previous entry's next. The removed entry keeps its
      // own next, so restoring this one word puts it back in its place.
      manager_->saveValue(link);
      manager_->saveValue(&b->count);
      manager_->saveValue(&entryCount_);
    }
    *link = (*link)->next;
    --b->count;
    --entryCount_;
    return;
  }
}

void ZovKSRHashMap::growIfNeeded(std::int64_t bucket, bool reversible) {
  std::int64_t average = entryCount_ / bucketCount_;
  // The average is a whole number: with 29 buckets, growth comes at 203 entries (203 / 29 = 7), or
  // from 87 (average 3) if the chain just extended holds at least 13.
  if (!((buckets_[bucket]->count > 12 && average > 2) || average > 6)) return;
  if (bucketCount_ == largestBucketCount) return;
  // From 29 buckets the target is 46 and the first prime not below it is 53; a target past the
  // last prime leaves n at the largest count.
  auto target = static_cast<std::int64_t>(static_cast<float>(bucketCount_) * 1.6f);
  std::int64_t n = largestBucketCount;
  if (target < 17) {
    n = 17;
  } else {
    for (std::int64_t p : Primes) {
      if (p >= target) {
        n = p;
        break;
      }
    }
  }
  rehash(n, reversible);
}

void ZovKSRHashMap::rehash(std::int64_t n, bool reversible) {
  // The old bucket records are only read below, so restoring these two members brings back the old
  // heads and counts; beyond them only the entries' next words need saving.
  if (reversible) {
    manager_->saveValue(&bucketCount_);
    manager_->saveValue(&buckets_);
  }
  Bucket** old = buckets_;
  std::int64_t oldCount = bucketCount_;
  bucketCount_ = n;
  buckets_ = newBuckets(n);
  // Each entry goes to the end of its new chain, so that entries of one key keep their order and
  // find still answers the newest; each next word is recorded once, before its first change.
  std::vector<Entry*> tails(static_cast<std::size_t>(n), nullptr);
  for (std::int64_t i = 0; i < oldCount; ++i) {
    for (Entry* e = old[i]->head; e;) {
      Entry* next = e->next;
      std::int64_t b = bucketOf(e->key);
      if (reversible) manager_->saveValue(&e->next);
      e->next = nullptr;
      if (tails[b])
        tails[b]->next = e;
      else
        buckets_[b]->head = e;
      tails[b] = e;
      ++buckets_[b]->count;
      e = next;
    }
  }
}
