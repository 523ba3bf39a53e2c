// The environment's registry of destroyable objects (KivDestroyableI), deleted when it ends, and
// the heap-held pointer map that indexes it.
#pragma once

#include "kiv/types.h"

class KivDestroyableI;
class KivEnvI;

// Chained hash map from addresses to addresses, on the general heap. Its buckets are made on first
// use; it doubles them when it holds more than twice as many entries as buckets.
class KivPointerHashMap {
public:
  // Bucket of a key; must be 0 .. bucketCount-1 ("Hash function returned bad index" otherwise).
  using HashFunction = KivInt (*)(const void* key, KivInt bucketCount);
  using EqualFunction = bool (*)(const void* a, const void* b);

  KivPointerHashMap(HashFunction hash, EqualFunction equal) : hash_(hash), equal_(equal) {}
  ~KivPointerHashMap();
  KivPointerHashMap(const KivPointerHashMap&) = delete;
  KivPointerHashMap& operator=(const KivPointerHashMap&) = delete;

  // True and the value when the key is present.
  bool find(const void* key, void** value = nullptr);
  // False (nothing inserted) when the key is already present.
  bool insert(const void* key, void* value);
  // False when the key is missing.
  bool remove(const void* key);

  KivInt getCount() const { return count_; }
  KivInt getBucketCount() const { return bucketCount_; }

  // (address div 32) masked with bucketCount - 1; addresses compared for equality.
  static KivInt AddressHash(const void* key, KivInt bucketCount);
  static bool AddressEqual(const void* a, const void* b);

private:
  struct Node {
    Node* next;
    const void* key;
    void* value;
  };

  KivInt bucketOf(const void* key, KivInt bucketCount) const;
  void makeBuckets();
  void rehash(KivInt bucketCount);

  KivInt count_ = 0;
  KivInt bucketCount_ = 1;
  HashFunction hash_;
  EqualFunction equal_;
  Node** buckets_ = nullptr;
};

// Every destroyable object of an environment, newest first, indexed by address. Made on the first
// registration; deleting it deletes the objects still filed.
class KivDestroyableRegistry {
public:
  explicit KivDestroyableRegistry(KivEnvI* env);
  ~KivDestroyableRegistry();
  KivDestroyableRegistry(const KivDestroyableRegistry&) = delete;
  KivDestroyableRegistry& operator=(const KivDestroyableRegistry&) = delete;

  // Files the object once (a second registration does nothing).
  void add(KivDestroyableI* object);
  // Unlinks the object; an object not filed is ignored.
  void remove(KivDestroyableI* object);
  bool contains(KivDestroyableI* object) const;
  // Deletes the filed objects, newest first, until none is left.
  void deleteAll();

  KivInt getCount() const { return index_->getCount(); }
  const KivPointerHashMap& getIndex() const { return *index_; }

private:
  struct Node {
    KivDestroyableI* object;
    Node* prev;
    Node* next;
  };

  void unlink(Node* node);

  KivEnvI* env_;
  Node* head_ = nullptr;
  KivPointerHashMap* index_;
};
