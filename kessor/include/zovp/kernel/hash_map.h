// The engine's general map from 64-bit keys (object addresses or plain integers) to pointer-sized
// values: chained buckets on the manager's heap, growth through a table of primes, and updates that
// can be undone by the manager's trail.
#pragma once

#include <cstdint>

class ZovManagerI;

class ZovKSRHashMap {
public:
  struct Entry {
    std::uint64_t key;
    void* value;
    Entry* next;
  };
  struct Bucket {
    std::int64_t count;
    Entry* head;
  };

  // With 0 buckets the array stays null until the first insertion, which gives the table 17.
  ZovKSRHashMap(ZovManagerI* manager, std::int64_t bucketCount);
  // Frees nothing: the memory belongs to the manager's heap.
  virtual ~ZovKSRHashMap();

  // The bucket index of a key for a table of n buckets.
  static std::int64_t hash(std::uint64_t key, std::int64_t n) {
    return static_cast<std::int64_t>(((key >> 16) ^ (key & 0xFFFF)) % static_cast<std::uint64_t>(n));
  }
  std::int64_t bucketOf(std::uint64_t key) const { return bucketCount_ > 0 ? hash(key, bucketCount_) : 0; }

  // The value of the newest entry with the key, or null.
  void* find(std::uint64_t key) const;
  bool contains(std::uint64_t key) const;
  // Adds an entry at the head of the bucket without looking for the key.
  void insert(std::int64_t bucket, std::uint64_t key, void* value) { add(bucket, key, value, false); }
  void insertReversibly(std::int64_t bucket, std::uint64_t key, void* value) { add(bucket, key, value, true); }
  // Replaces the value of an entry with the key in the bucket, or inserts one.
  void set(std::int64_t bucket, std::uint64_t key, void* value, bool reversible);
  // Unlinks the newest entry with the key; an absent key changes nothing.
  void remove(std::uint64_t key, bool reversible);

  ZovManagerI* getManager() const { return manager_; }
  std::int64_t getBucketCount() const { return bucketCount_; }
  std::int64_t getEntryCount() const { return entryCount_; }
  const Bucket* getBucket(std::int64_t i) const { return buckets_[i]; }
  Bucket* const* getBuckets() const { return buckets_; }

  // The largest bucket count growth reaches (process-wide; the last prime of the growth table at
  // start).
  static std::int64_t getLargestBucketCount();
  static void setLargestBucketCount(std::int64_t n);

private:
  void add(std::int64_t bucket, std::uint64_t key, void* value, bool reversible);
  void growIfNeeded(std::int64_t bucket, bool reversible);
  void rehash(std::int64_t n, bool reversible);
  Bucket** newBuckets(std::int64_t n);

  ZovManagerI* manager_;
  Bucket** buckets_;
  std::int64_t bucketCount_;
  std::int64_t entryCount_;
};
