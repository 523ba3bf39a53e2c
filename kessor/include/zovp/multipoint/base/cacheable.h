// Strategy objects that keep expensive results per search: the cacheable root, the cache interface
// and the LRU hash cache, the cache set that maps an object to its cache, and the untyped and typed
// bases of evaluators, selectors and predicates.
#pragma once

#include <cstdint>

#include "kiv/memory.h"
#include "zovp/kernel/clonable_object.h"

class KivKSRCacheSet;

class KivKSRCacheableObjectI : public KivKSRClonableObjectI {
  KIV_RTTI_DECLARE(KivKSRCacheableObjectI)
public:
  explicit KivKSRCacheableObjectI(KivGenAlloc* memoryManager) : KivKSRClonableObjectI(memoryManager) {}
  ~KivKSRCacheableObjectI() override;
  // Forgets what this object cached in the cache set (for one element, or all with a null element);
  // here nothing and false.
  virtual bool clearCache(KivKSRCacheSet* cacheSet, const void* element) const;
};

// The fold of an 8-byte word, lowest byte first, each following byte xored into the 32-bit value
// rotated left by 3.
std::uint32_t KivKSRHashWord(const void* word);

// The values one object cached, by element.
class KivKSRAnyCacheI : public KivRttiMemoryManagerObjectI {
public:
  // Zero or less for no limit.
  KivKSRAnyCacheI(KivGenAlloc* memoryManager, KivInt maxEntries)
      : KivRttiMemoryManagerObjectI(memoryManager), maxEntries_(maxEntries) {}
  ~KivKSRAnyCacheI() override;
  KivInt getMaxEntries() const { return maxEntries_; }
  // True when the key had a value, which is gone.
  virtual bool remove(const void* key) = 0;
  // The address of the key's value or null; the key's hash goes to `hash` either way.
  virtual void* find(const void* key, std::uint64_t* hash) = 0;
  // Adds the key's value under the hash `find` gave (after a miss).
  virtual void insert(std::uint64_t hash, const void* key, const void* value) = 0;
  virtual void clear() = 0;

protected:
  KivInt maxEntries_;
};

// Numbers by 8-byte key (a handle's implementation address or an integer), chained in power-of-two
// buckets and ordered by recency of use; beyond the maximum the least recently used entry goes
// before an insertion. The cache object lives on the memory manager it was made on; buckets and
// entries come from the entry allocator.
class KivKSRHashCacheBaseI : public KivKSRAnyCacheI {
public:
  KivKSRHashCacheBaseI(KivGenAlloc* memoryManager, KivGenAlloc* entryAlloc, KivInt maxEntries, KivInt initialSize,
                       double loadFactor);
  ~KivKSRHashCacheBaseI() override;
  bool remove(const void* key) override;
  void* find(const void* key, std::uint64_t* hash) override;
  void insert(std::uint64_t hash, const void* key, const void* value) override;
  void clear() override;
  KivInt getBucketCount() const { return bucketCount_; }
  KivInt getCount() const { return count_; }

private:
  struct Entry {
    std::uint64_t key;
    std::uint64_t hash;
    double value;
    Entry* next;
    Entry** link;
    Entry* lessRecent;
    Entry* moreRecent;
  };
  Entry* lookUp(const void* key, std::uint64_t* hash) const;
  void unlinkRecency(Entry* e);
  void pushMostRecent(Entry* e);
  void drop(Entry* e);
  void rehash();
  static void pushHead(Entry** head, Entry* e);

  KivGenAlloc* entryAlloc_;
  KivInt bucketCount_;
  double loadFactor_;
  KivInt count_;
  Entry** buckets_;
  Entry* mostRecent_;
  Entry* leastRecent_;
};

template <class K>
class KivKSRHashCacheI : public KivKSRHashCacheBaseI {
  static_assert(sizeof(K) == 8, "cache keys are 8 bytes");
  KIV_KSR_TEMPLATE_RTTI(KivRttiMemoryManagerObjectI, "KivKSRHashCacheI<KivObject,double>")
public:
  using KivKSRHashCacheBaseI::KivKSRHashCacheBaseI;
};

// The caches of one search, by object address. Owns the caches it holds.
class KivKSRCacheSet {
public:
  explicit KivKSRCacheSet(KivGenAlloc* alloc);
  ~KivKSRCacheSet();
  KivKSRCacheSet(const KivKSRCacheSet&) = delete;
  KivKSRCacheSet& operator=(const KivKSRCacheSet&) = delete;

  // The object's cache, or null.
  KivKSRAnyCacheI* getCache(const void* object) const;
  // Files the cache for the object (which must have none yet) and takes it over.
  void addCache(const void* object, KivKSRAnyCacheI* cache);
  KivInt getCount() const { return count_; }
  KivInt getBucketCount() const { return bucketCount_; }

private:
  struct Entry {
    const void* key;
    Entry* next;
    KivKSRAnyCacheI* cache;
  };
  void grow();

  KivGenAlloc* alloc_;
  KivInt bucketCount_;
  Entry** buckets_;
  KivInt count_;
};

// A number for an element given by its address.
class KivKSRAnyEvaluatorI : public KivKSRCacheableObjectI {
  KIV_RTTI_DECLARE(KivKSRAnyEvaluatorI)
public:
  explicit KivKSRAnyEvaluatorI(KivGenAlloc* memoryManager) : KivKSRCacheableObjectI(memoryManager) {}
  ~KivKSRAnyEvaluatorI() override;
  // Without a cache for this evaluator false; with an element, whether its value was there (and is
  // gone); with none, the whole cache is emptied and the answer is false.
  bool clearCache(KivKSRCacheSet* cacheSet, const void* element) const override;
  // The uncached value.
  virtual double compute(const void* element, void* context, KivKSRCacheSet* cacheSet) const = 0;
  // A new cache for this evaluator's values, on the memory manager.
  virtual KivKSRAnyCacheI* makeCache(KivGenAlloc* memoryManager, KivInt maxEntries) const = 0;

  // The value through this evaluator's cache in the set, when there is one.
  double evaluate(const void* element, void* context, KivKSRCacheSet* cacheSet) const;
  // -1 when a's value is below b's, 1 when above, else 0 (equal, or NaN on a side); a first.
  int compareValues(const void* a, const void* b, void* context, KivKSRCacheSet* cacheSet) const;
};

template <class T>
class KivKSREvaluatorI : public KivKSRAnyEvaluatorI {
  static_assert(sizeof(T) == 8, "evaluated elements are 8 bytes");
  KIV_KSR_TEMPLATE_RTTI(KivKSRAnyEvaluatorI, "KivKSREvaluatorI <KivObject>")
public:
  explicit KivKSREvaluatorI(KivGenAlloc* memoryManager) : KivKSRAnyEvaluatorI(memoryManager) {}
  using KivKSRAnyEvaluatorI::evaluate;
  double compute(const void* element, void* context, KivKSRCacheSet* cacheSet) const override {
    return compute(*static_cast<const T*>(element), context, cacheSet);
  }
  // The cached value of a typed element.
  virtual double evaluate(const T& element, void* context, KivKSRCacheSet* cacheSet) const {
    return KivKSRAnyEvaluatorI::evaluate(&element, context, cacheSet);
  }
  // The uncached value; 0 here.
  virtual double compute(const T&, void*, KivKSRCacheSet*) const { return 0.0; }
  // One bucket, load factor 2; buckets and entries on this evaluator's memory manager.
  KivKSRAnyCacheI* makeCache(KivGenAlloc* memoryManager, KivInt maxEntries) const override {
    return new (memoryManager) KivKSRHashCacheI<T>(memoryManager, memoryManager_, maxEntries, 1, 2.0);
  }
};

class KivKSRAnySelectorI : public KivKSRCacheableObjectI {
  KIV_RTTI_DECLARE(KivKSRAnySelectorI)
public:
  explicit KivKSRAnySelectorI(KivGenAlloc* memoryManager) : KivKSRCacheableObjectI(memoryManager) {}
  ~KivKSRAnySelectorI() override;
  // Stores the chosen element in the result; true when one was chosen.
  virtual bool select(void* result, const void* collection, void* context, KivKSRCacheSet* cacheSet) const = 0;
};

class KivKSRAnyPredicateI : public KivKSRCacheableObjectI {
  KIV_RTTI_DECLARE(KivKSRAnyPredicateI)
public:
  explicit KivKSRAnyPredicateI(KivGenAlloc* memoryManager) : KivKSRCacheableObjectI(memoryManager) {}
  ~KivKSRAnyPredicateI() override;
  virtual bool test(const void* element, void* context, KivKSRCacheSet* cacheSet) const = 0;
};

template <class T>
class KivKSRPredicateI : public KivKSRAnyPredicateI {
  KIV_KSR_TEMPLATE_RTTI(KivKSRAnyPredicateI, "KivKSRPredicateI<KivObject>")
public:
  explicit KivKSRPredicateI(KivGenAlloc* memoryManager) : KivKSRAnyPredicateI(memoryManager) {}
  bool test(const void* element, void* context, KivKSRCacheSet* cacheSet) const override {
    return test(*static_cast<const T*>(element), context, cacheSet);
  }
  virtual bool test(const T& element, void* context, KivKSRCacheSet* cacheSet) const = 0;
};
