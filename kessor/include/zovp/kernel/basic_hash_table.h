// Chained hash table on an allocator, keyed by a small trivially copyable value (a 64-bit integer,
// a pointer, a pair of them): entries of four words (key, hash, next, value) at the head of their
// bucket; the bucket count is a power of two and doubles when the entries outgrow it. Every word
// of the table's own structure (the entry count, a bucket or a link, the bucket count and array)
// is passed to the allocator's saveValue before it changes, so that a table built on an allocator
// that undoes changes on backtrack is undone with it.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/types.h"

// The bucket of a hash among a power of two of buckets. The fold below puts a key's lowest bytes
// in the hash's highest bits, so that a mask alone would leave keys that differ only there (nearby
// addresses, small integers) in one bucket; the hash is spread over the bits first.
inline std::uint64_t KivHashTableSlot(std::uint64_t hash, std::int64_t buckets) {
  return ((hash * 0x9E3779B97F4A7C15ull) >> 32) & static_cast<std::uint64_t>(buckets - 1);
}

// Moves the entries of `old` (count buckets) into `fresh` (twice as many, all null) by their stored
// hash; `save(word)` is told before a stored link changes.
template <class Entry, class Save>
void KivRelinkBuckets(Entry** old, std::int64_t count, Entry** fresh, Save save) {
  for (std::int64_t b = 0; b < count; ++b) {
    for (Entry* e = old[b]; e;) {
      Entry* next = e->next;
      Entry*& head = fresh[KivHashTableSlot(e->hash, 2 * count)];
      save(&e->next);
      e->next = head;
      head = e;
      e = next;
    }
  }
}

// The bucket hash of a key: its bytes in memory order, each folded into a 32-bit value after a
// left rotation by 3 bits.
inline std::uint32_t KivHashTableFold(const unsigned char* bytes, std::size_t size) {
  std::uint32_t h = size ? bytes[0] : 0;
  for (std::size_t i = 1; i < size; ++i) h = ((h << 3) | (h >> 29)) ^ bytes[i];
  return h;
}

template <class K, class V>
class KivBasicHashTable {
  static_assert(std::is_trivially_copy_constructible_v<K> && std::is_trivially_destructible_v<K> &&
                    std::is_trivially_copy_constructible_v<V> && std::is_trivially_destructible_v<V>,
                "hash table keys and values are plain words, hashed by their bytes");

public:
  class Exception : public KivException {
  public:
    explicit Exception(const char* message) : KivException(message) {}
  };
  struct Entry {
    K key;
    std::uint64_t hash;
    Entry* next;
    V value;
  };

  // The bucket count is 1 for a request of at most 1, else the smallest power of two not below it.
  explicit KivBasicHashTable(KivMemoryManager allocator, std::int64_t buckets = 1, double maxLoad = 2.0)
      : allocator_(allocator.getImpl()), buckets_(1), maxLoad_(maxLoad), count_(0), table_(nullptr) {
    while (buckets_ < buckets) buckets_ <<= 1;
    table_ = static_cast<Entry**>(allocator_->alloc(static_cast<std::size_t>(buckets_) * sizeof(Entry*)));
    for (std::int64_t b = 0; b < buckets_; ++b) table_[b] = nullptr;
  }
  KivBasicHashTable(const KivBasicHashTable&) = delete;
  KivBasicHashTable& operator=(const KivBasicHashTable&) = delete;
  // Clears, then gives the bucket array back.
  ~KivBasicHashTable() {
    clear();
    allocator_->free(table_, static_cast<std::size_t>(buckets_) * sizeof(Entry*));
  }

  static std::uint32_t hashOf(const K& key) {
    unsigned char bytes[sizeof(K)];
    std::memcpy(bytes, &key, sizeof(K));
    return KivHashTableFold(bytes, sizeof(K));
  }

  // Whether the key is present. `link` receives the address of the link to the key's entry (or of
  // the null link ending its chain); with `insert` an absent key gets a new entry at the head of
  // its bucket (the table grows first when it holds more than buckets x maximum load entries),
  // whose value the caller stores through the bucket slot that `link` then addresses.
  bool findOrInsert(const K& key, Entry**& link, bool insert) {
    const std::uint32_t hash = hashOf(key);
    link = &table_[KivHashTableSlot(hash, buckets_)];
    for (; *link; link = &(*link)->next)
      if ((*link)->key == key) return true;
    if (!insert) return false;
    if (static_cast<double>(count_) > static_cast<double>(buckets_) * maxLoad_) grow();
    Entry** bucket = &table_[KivHashTableSlot(hash, buckets_)];
    auto* e = static_cast<Entry*>(allocator_->alloc(sizeof(Entry)));
    e->key = key;
    e->hash = hash;
    e->next = *bucket;
    e->value = V{};
    allocator_->saveValue(bucket);
    *bucket = e;
    allocator_->saveValue(&count_);
    ++count_;
    link = bucket;
    return false;
  }
  // The key's entry; when absent and insert is asked, a new one with a zero value.
  Entry* findOrInsert(const K& key, bool insert) {
    Entry** link = nullptr;
    return findOrInsert(key, link, insert) || insert ? *link : nullptr;
  }
  // The value of a present key, else a zero value.
  V find(const K& key) const {
    const Entry* e = findEntry(key);
    return e ? e->value : V{};
  }
  bool contains(const K& key) const { return findEntry(key) != nullptr; }
  // The value of a present key, else Exception "KivBasicHashTable::get(): no entry found".
  V get(const K& key) const {
    const Entry* e = findEntry(key);
    if (!e) throw Exception("KivBasicHashTable::get(): no entry found");
    return e->value;
  }
  // Doubles the bucket count, each entry relinked by its stored hash.
  void grow() {
    const std::int64_t old = buckets_;
    Entry** oldTable = table_;
    auto* fresh = static_cast<Entry**>(allocator_->alloc(static_cast<std::size_t>(2 * old) * sizeof(Entry*)));
    for (std::int64_t b = 0; b < 2 * old; ++b) fresh[b] = nullptr;
    KivRelinkBuckets(oldTable, old, fresh, [this](Entry** word) { allocator_->saveValue(word); });
    allocator_->saveValue(&buckets_);
    buckets_ = 2 * old;
    allocator_->saveValue(&table_);
    table_ = fresh;
    allocator_->free(oldTable, static_cast<std::size_t>(old) * sizeof(Entry*));
  }
  // Unlinks and frees every entry; the bucket array and its size stay.
  void clear() {
    allocator_->saveValue(&count_);
    for (std::int64_t b = 0; b < buckets_; ++b) {
      while (Entry* e = table_[b]) {
        allocator_->saveValue(&table_[b]);
        table_[b] = e->next;
        allocator_->free(e, sizeof(Entry));
        --count_;
      }
    }
  }
  std::int64_t getSize() const { return count_; }
  std::int64_t getBucketCount() const { return buckets_; }
  // Calls f(entry) for every entry, bucket by bucket.
  template <class F>
  void forEach(F&& f) const {
    for (std::int64_t b = 0; b < buckets_; ++b)
      for (Entry* e = table_[b]; e; e = e->next) f(*e);
  }

private:
  const Entry* findEntry(const K& key) const {
    for (const Entry* e = table_[KivHashTableSlot(hashOf(key), buckets_)]; e; e = e->next)
      if (e->key == key) return e;
    return nullptr;
  }
  KivGenAlloc* allocator_;
  std::int64_t buckets_;
  double maxLoad_;
  std::int64_t count_;
  Entry** table_;
};
