// Hash table from 64-bit integers to 64-bit integers on an allocator: chained entries of four words
// (key, hash, next, value); the bucket count doubles when the entries outgrow it.
#pragma once

#include <cstdint>

#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/types.h"

template <class K, class V>
class KivBasicHashTable;
class KivExtractableI;

// Moves the entries of `old` (count buckets) into `fresh` (twice as many, all null) by their stored
// hash; `save(word)` is told before a stored link changes.
template <class Entry, class Save>
void KivRelinkBuckets(Entry** old, std::int64_t count, Entry** fresh, Save save) {
  const std::uint64_t mask = static_cast<std::uint64_t>(2 * count - 1);
  for (std::int64_t b = 0; b < count; ++b) {
    for (Entry* e = old[b]; e;) {
      Entry* next = e->next;
      Entry*& head = fresh[e->hash & mask];
      save(&e->next);
      e->next = head;
      head = e;
      e = next;
    }
  }
}

template <>
class KivBasicHashTable<KivInt, KivInt> {
public:
  class Exception : public KivException {
  public:
    explicit Exception(const char* message) : KivException(message) {}
  };
  struct Entry {
    KivInt key;
    std::uint64_t hash;
    Entry* next;
    KivInt value;
  };

  explicit KivBasicHashTable(KivMemoryManager allocator);
  KivBasicHashTable(const KivBasicHashTable&) = delete;
  KivBasicHashTable& operator=(const KivBasicHashTable&) = delete;
  // Gives the buckets and entries back to the allocator.
  ~KivBasicHashTable();

  // The key's entry; when absent and insert is asked, a new one with value 0 at the head of its
  // bucket (after growing the table when it holds more than load factor x buckets entries).
  Entry* findOrInsert(KivInt key, bool insert);
  // The value of the key, else Exception "KivBasicHashTable::get(): no entry found".
  KivInt get(KivInt key) const;
  void grow();
  // Removes every entry.
  void clear();
  std::int64_t getSize() const { return count_; }
  std::int64_t getBucketCount() const { return buckets_; }
  // Calls f(entry) for every entry.
  template <class F>
  void forEach(F&& f) const {
    for (std::int64_t b = 0; b < buckets_; ++b)
      for (Entry* e = table_[b]; e; e = e->next) f(*e);
  }
  // The bucket hash: the key's bytes from the lowest, each folded in after a rotation by 3 bits.
  static std::uint32_t hashOf(KivInt key);

private:
  const Entry* find(KivInt key, std::uint64_t hash) const;
  KivMemoryManager allocator_;
  std::int64_t buckets_;
  double loadFactor_;
  std::int64_t count_;
  Entry** table_;
};

// Hash table from modelling objects to integers, keyed by the pointer's bytes: chained entries
// of four words (key, hash, next, value). Every stored word is passed to the allocator's
// saveValue before it changes, so that an allocator that undoes changes on backtrack undoes an
// insertion.
template <>
class KivBasicHashTable<KivExtractableI*, KivInt> {
public:
  struct Entry {
    KivExtractableI* key;
    std::uint64_t hash;
    Entry* next;
    KivInt value;
  };

  // The bucket count is 1 for a request of at most 1, else the smallest power of two not below it.
  KivBasicHashTable(KivMemoryManager allocator, std::int64_t buckets, double maxLoad);
  KivBasicHashTable(const KivBasicHashTable&) = delete;
  KivBasicHashTable& operator=(const KivBasicHashTable&) = delete;
  // Gives the entries and the buckets back to the allocator.
  ~KivBasicHashTable();

  // Whether the key is present. `link` receives the address of the link to the key's entry (or of
  // the null link ending its chain); with `insert` an absent key gets a new entry at the head of
  // its bucket (the table grows first when it holds more than buckets x maximum load entries),
  // whose value the caller stores through the bucket slot that `link` then addresses.
  bool findEntry(KivExtractableI* key, Entry**& link, bool insert);
  // Doubles the bucket count, each entry relinked by its stored hash.
  void grow();
  std::int64_t getSize() const { return count_; }
  std::int64_t getBucketCount() const { return buckets_; }
  static std::uint32_t hashOf(const KivExtractableI* key);

private:
  KivGenAlloc* allocator_;
  std::int64_t buckets_;
  double maxLoad_;
  std::int64_t count_;
  Entry** table_;
};
