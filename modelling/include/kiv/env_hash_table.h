// The chained hash tables of the modelling layer. Memory for the bucket array and the nodes comes
// from an allocator object (normally an environment's); the hash and equality functions are data
// held by the table, so that each key family only chooses two functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "kiv/memory.h"
#include "kiv/types.h"

class KivEnv;
class KivEnvI;

// ---- hash and equality functions ---------------------------------------------------------------

// 64-bit integer mix (arithmetic right shifts, wrapping arithmetic).
KivInt KivMixInteger(KivInt k);
// |KivMixInteger(k) rem n|, in 0 .. n-1.
KivInt KivHashInteger(KivInt k, KivInt n);
// KivHashInteger of the address read as a signed 64-bit integer.
KivInt KivHashAddress(void* address, KivInt n);
// Golden-ratio hash with the unsigned conversion of the product (NaN and out-of-range: 2^63).
KivInt KivHashFloatUnsigned(KivNum x, KivInt n);
// Golden-ratio hash with the product clamped to the exact-integer range (NaN: -2^63).
KivInt KivHashFloat(KivNum x, KivInt n);
// ELF hash of a NUL-terminated text, bytes taken as signed; a null text hashes as the empty one.
KivInt KivHashString(const char* text, KivInt n);
// The word KivHashString reduces (KivReduceWordUnsigned), for tables that keep their keys' words.
std::uint64_t KivStringHashWord(const char* text);
// Bucket of an integer range by its bounds (unbounded sides replaced by 13 and 113).
KivInt KivHashIntRangeBounds(KivInt lb, KivInt ub, KivInt n);
// Bucket of a numeric range by its bounds (infinite sides replaced by -14.0 and 27.0).
KivInt KivHashNumRangeBounds(KivNum lb, KivNum ub, KivInt n);

// Reductions of a key's hash word to a bucket in 0 .. n-1: the word modulo n as an unsigned
// number, or |word rem n| with the word read as a signed number (that of KivHashInteger).
KivInt KivReduceWordUnsigned(std::uint64_t word, KivInt n);
KivInt KivReduceWordSigned(std::uint64_t word, KivInt n);
using KivWordReduction = KivInt (*)(std::uint64_t word, KivInt n);

KivBool KivEqualKeys(KivInt a, KivInt b);
KivBool KivEqualAddresses(void* a, void* b);
// Equal as IEEE doubles: 0.0 equals -0.0, a NaN equals nothing.
KivBool KivEqualFloats(KivNum a, KivNum b);
// Same bytes up to the NUL; two null texts are equal, a null and a text are not.
KivBool KivEqualStrings(const char* a, const char* b);

// Where a table takes its memory from: an allocator object, a memory manager or an environment.
struct KivTableMemory {
  KivTableMemory(KivGenAlloc* allocator) : alloc(allocator) {}
  KivTableMemory(const KivMemoryManager& memoryManager) : alloc(memoryManager.getImpl()) {}
  KivTableMemory(const KivEnv& env);
  KivTableMemory(KivEnvI* env);
  KivGenAlloc* alloc;
};

namespace kiv_detail {
// KivWrongUsage "Hash function returned bad index".
[[noreturn]] void hashTableBadIndex();
// KivWrongUsage for a bucket count below 1.
[[noreturn]] void hashTableBadBucketCount();
// KivEmptyHandleException for a table without memory manager.
[[noreturn]] void hashTableNoMemory();
}  // namespace kiv_detail

// ---- the table ---------------------------------------------------------------------------------

// A table whose KeepsWords is true can be given a word function (keepWords): each entry then
// keeps its key's hash word, a walk compares words before it compares keys, and a rehash reduces
// the kept words instead of hashing the keys again. The bucket of a key is the same either way
// (the word function and its reduction agree with the hash function).
template <class K, class V, bool KeepsWords = false>
class KivEnvHashTable : public KivMemoryManagerObjectI {
  struct NoWord {};

public:
  using HashFunction = KivInt (*)(K key, KivInt n);
  using EqualFunction = KivBool (*)(K stored, K key);
  using WordFunction = std::uint64_t (*)(K key);

  struct Node {
    Node* next;
    K key;
    V value;
    [[no_unique_address]] std::conditional_t<KeepsWords, std::uint64_t, NoWord> word;
  };

  // An empty table of n buckets (n >= 1) whose bucket array is allocated at once.
  KivEnvHashTable(KivTableMemory memory, KivInt n, HashFunction hash, EqualFunction equal)
      : KivMemoryManagerObjectI(memory.alloc), hash_(hash), equal_(equal) {
    if (memory.alloc == nullptr) kiv_detail::hashTableNoMemory();
    if (n < 1) kiv_detail::hashTableBadBucketCount();
    bucketCount_ = n;
    buckets_ = newBuckets(n);
  }
  KivEnvHashTable(const KivEnvHashTable&) = delete;
  KivEnvHashTable& operator=(const KivEnvHashTable&) = delete;
  ~KivEnvHashTable() override { clear(); }

  // Inserts at the head of the key's chain without looking for an equal key; returns 0.
  KivInt add(K key, V value) {
    ensureBuckets();
    const Probe probe = probeOf(key);
    link(probe, key, value);
    return 0;
  }
  // Inserts unless an equal key is present: 0 inserted, 2 present (nothing changed).
  KivInt addUnique(K key, V value) {
    ensureBuckets();
    const Probe probe = probeOf(key);
    for (Node* node = buckets_[probe.bucket]; node; node = node->next)
      if (matches(node, key, probe)) return 2;
    link(probe, key, value);
    return 0;
  }
  // 0 and the value of the first equal key in chain order, or 1 when absent (value untouched).
  KivInt lookup(K key, V& value) const {
    Node* node = findNode(key);
    if (!node) return 1;
    value = node->value;
    return 0;
  }
  KivInt find(K key, V& value) const { return lookup(key, value); }
  KivBool contains(K key) const { return findNode(key) != nullptr ? 1 : 0; }
  // Replaces the value of the first equal key: 0 done, 1 absent (nothing inserted).
  KivInt set(K key, V value) {
    ensureBuckets();
    const Probe probe = probeOf(key);
    for (Node* node = buckets_[probe.bucket]; node; node = node->next) {
      if (matches(node, key, probe)) {
        node->value = value;
        return 0;
      }
    }
    return 1;
  }
  // Unlinks and frees the first equal key: 0 removed, 1 absent. The table never shrinks.
  KivInt remove(K key) {
    ensureBuckets();
    const Probe probe = probeOf(key);
    const KivInt i = probe.bucket;
    Node* previous = nullptr;
    for (Node* node = buckets_[i]; node; previous = node, node = node->next) {
      if (matches(node, key, probe)) {
        (previous ? previous->next : buckets_[i]) = node->next;
        freeNode(node);
        --entryCount_;
        return 0;
      }
    }
    return 1;
  }
  // Gives the table m buckets (m >= 1) and relinks every node. Every new index is checked before
  // anything moves, so a faulty hash function leaves the table as it was.
  void rehash(KivInt m) {
    if (m < 1) kiv_detail::hashTableBadBucketCount();
    if (buckets_ && !keepsWords()) {
      for (KivInt b = 0; b < bucketCount_; ++b)
        for (Node* node = buckets_[b]; node; node = node->next) (void)index(node->key, m);
    }
    Node** fresh = newBuckets(m);
    Node** old = buckets_;
    KivInt oldCount = bucketCount_;
    buckets_ = fresh;
    bucketCount_ = m;
    if (!old) return;
    for (KivInt b = 0; b < oldCount; ++b) {
      Node* node = old[b];
      while (node) {
        Node* next = node->next;
        KivInt j = bucketOfNode(node, m);
        node->next = fresh[j];
        fresh[j] = node;
        node = next;
      }
    }
    memoryManager_->free(old, sizeof(Node*) * static_cast<std::size_t>(oldCount));
  }
  // Frees every node and the bucket array; the bucket count stays.
  void clear() {
    if (buckets_) {
      for (KivInt b = 0; b < bucketCount_; ++b) {
        Node* node = buckets_[b];
        while (node) {
          Node* next = node->next;
          freeNode(node);
          node = next;
        }
      }
      memoryManager_->free(buckets_, sizeof(Node*) * static_cast<std::size_t>(bucketCount_));
      buckets_ = nullptr;
    }
    entryCount_ = 0;
  }

  KivInt getEntryCount() const { return entryCount_; }
  KivInt getSize() const { return entryCount_; }
  KivInt getBucketCount() const { return bucketCount_; }
  bool hasBuckets() const { return buckets_ != nullptr; }
  HashFunction getHashFunction() const { return hash_; }
  EqualFunction getEqualFunction() const { return equal_; }
  WordFunction getWordFunction() const {
    if constexpr (KeepsWords)
      return words_.word;
    else
      return nullptr;
  }
  // Head of chain i (null when the bucket array is absent).
  Node* getBucket(KivInt i) const { return buckets_ ? buckets_[i] : nullptr; }

  // Walks the table in its iteration order: buckets in increasing index, chains from the head.
  class Iterator {
  public:
    explicit Iterator(const KivEnvHashTable& table) : table_(&table) { advanceFrom(0); }
    bool ok() const { return node_ != nullptr; }
    explicit operator bool() const { return ok(); }
    Iterator& operator++() {
      node_ = node_->next;
      if (!node_) advanceFrom(bucket_ + 1);
      return *this;
    }
    K getKey() const { return node_->key; }
    V& getValue() const { return node_->value; }
    Node* getNode() const { return node_; }

  private:
    void advanceFrom(KivInt b) {
      node_ = nullptr;
      if (!table_->buckets_) return;
      for (bucket_ = b; bucket_ < table_->bucketCount_; ++bucket_) {
        if (table_->buckets_[bucket_]) {
          node_ = table_->buckets_[bucket_];
          return;
        }
      }
    }
    const KivEnvHashTable* table_;
    KivInt bucket_ = 0;
    Node* node_ = nullptr;
  };
  Iterator iterator() const { return Iterator(*this); }

protected:
  // Gives the table a word function and its reduction, which must place every key in the bucket
  // the hash function gives it; only while the table is empty (its entries would lack words).
  void keepWords(WordFunction word, KivWordReduction reduction) {
    static_assert(KeepsWords, "the table's nodes keep no hash words");
    if (entryCount_ == 0) {
      words_.word = word;
      words_.reduce = word ? reduction : nullptr;
    }
  }
  bool keepsWords() const {
    if constexpr (KeepsWords)
      return words_.word != nullptr;
    else
      return false;
  }

  // A key's bucket, and its word when the table keeps words.
  struct Probe {
    KivInt bucket;
    std::uint64_t word;
  };
  Probe probeOf(K key) const {
    if constexpr (KeepsWords) {
      if (words_.word != nullptr) {
        const std::uint64_t w = words_.word(key);
        return {words_.reduce(w, bucketCount_), w};
      }
    }
    return {index(key, bucketCount_), 0};
  }
  bool matches(const Node* node, K key, const Probe& probe) const {
    if constexpr (KeepsWords) {
      if (words_.word != nullptr && node->word != probe.word) return false;
    }
    return equal_(node->key, key) != 0;
  }
  KivInt bucketOfNode(const Node* node, KivInt n) const {
    if constexpr (KeepsWords) {
      if (words_.word != nullptr) return words_.reduce(node->word, n);
    }
    return hash_(node->key, n);
  }
  KivInt index(K key, KivInt n) const {
    KivInt i = hash_(key, n);
    if (i < 0 || i >= n) kiv_detail::hashTableBadIndex();
    return i;
  }
  Node* findNode(K key) const {
    if (!buckets_) return nullptr;
    const Probe probe = probeOf(key);
    for (Node* node = buckets_[probe.bucket]; node; node = node->next)
      if (matches(node, key, probe)) return node;
    return nullptr;
  }
  Node** newBuckets(KivInt n) {
    std::size_t bytes = sizeof(Node*) * static_cast<std::size_t>(n);
    Node** buckets = static_cast<Node**>(memoryManager_->alloc(bytes));
    for (KivInt b = 0; b < n; ++b) buckets[b] = nullptr;
    return buckets;
  }
  void ensureBuckets() {
    if (!buckets_) buckets_ = newBuckets(bucketCount_);
  }
  void link(const Probe& probe, K key, V value) {
    const KivInt i = probe.bucket;
    void* place = memoryManager_->alloc(sizeof(Node));
    Node* node = ::new (place) Node{buckets_[i], key, value, {}};
    if constexpr (KeepsWords) node->word = probe.word;
    buckets_[i] = node;
    ++entryCount_;
    if (entryCount_ > 2 * bucketCount_) rehash(2 * bucketCount_);
  }
  void freeNode(Node* node) {
    node->~Node();
    memoryManager_->free(node, sizeof(Node));
  }

  KivInt entryCount_ = 0;
  KivInt bucketCount_ = 0;
  HashFunction hash_;
  EqualFunction equal_;
  Node** buckets_ = nullptr;

private:
  // Only the tables that keep words hold the word function (other tables keep their size).
  struct Words {
    WordFunction word = nullptr;
    KivWordReduction reduce = nullptr;
  };
  [[no_unique_address]] std::conditional_t<KeepsWords, Words, NoWord> words_;
};

// ---- key families ------------------------------------------------------------------------------

template <class V>
class KivIntegerHashTable : public KivEnvHashTable<KivInt, V> {
public:
  KivIntegerHashTable(KivTableMemory memory, KivInt n)
      : KivEnvHashTable<KivInt, V>(memory, n, &KivHashInteger, &KivEqualKeys) {}
};

template <class V>
class KivAddressHashTable : public KivEnvHashTable<void*, V> {
public:
  KivAddressHashTable(KivTableMemory memory, KivInt n)
      : KivEnvHashTable<void*, V>(memory, n, &KivHashAddress, &KivEqualAddresses) {}
};

template <class V>
class KivFloatHashTable : public KivEnvHashTable<KivNum, V> {
public:
  KivFloatHashTable(KivTableMemory memory, KivInt n)
      : KivEnvHashTable<KivNum, V>(memory, n, &KivHashFloatUnsigned, &KivEqualFloats) {}
};

template <class V>
class KivStringHashTable : public KivEnvHashTable<const char*, V> {
public:
  KivStringHashTable(KivTableMemory memory, KivInt n)
      : KivEnvHashTable<const char*, V>(memory, n, &KivHashString, &KivEqualStrings) {}
};

// ---- named instances ---------------------------------------------------------------------------

// Address to address.
class KivAny2AnyHashTable : public KivAddressHashTable<void*> {
public:
  KivAny2AnyHashTable(KivTableMemory memory, KivInt n) : KivAddressHashTable<void*>(memory, n) {}
};

// Address to integer (the environment's cache of per-object answers).
class KivAny2BoolHashTable : public KivAddressHashTable<KivInt> {
public:
  KivAny2BoolHashTable(KivTableMemory memory, KivInt n) : KivAddressHashTable<KivInt>(memory, n) {}
};

// Address to position in a set.
class KivAny2IndexHashTable : public KivAddressHashTable<KivInt> {
public:
  KivAny2IndexHashTable(KivTableMemory memory, KivInt n) : KivAddressHashTable<KivInt>(memory, n) {}
};

// Integer to position in a set.
class KivInt2IndexHashTable : public KivIntegerHashTable<KivInt> {
public:
  KivInt2IndexHashTable(KivTableMemory memory, KivInt n) : KivIntegerHashTable<KivInt>(memory, n) {}
};

// Number to position in a set.
class KivNum2IndexHashTable : public KivFloatHashTable<KivInt> {
public:
  KivNum2IndexHashTable(KivTableMemory memory, KivInt n) : KivFloatHashTable<KivInt>(memory, n) {}
};
