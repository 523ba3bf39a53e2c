// Hash table from 64-bit integers to 64-bit integers on an allocator: chained entries of four words
// (key, hash, next, value); the bucket count doubles when the entries outgrow it.
#pragma once

#include <cstdint>

#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/types.h"

template <class K, class V>
class KivBasicHashTable;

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
