// A hash set of object addresses: the model evaluator registers in it the evaluation nodes that
// keep dependents, and walks it when it is reset. The same address may be inserted more than once;
// each insertion makes its own node.
#pragma once

#include "kiv/memory.h"
#include "kiv/types.h"

class KivSetTable : public KivEnvObjectI {
public:
  // 31 empty buckets, allocated at once.
  explicit KivSetTable(KivEnvI* env);
  ~KivSetTable() override;
  KivSetTable(const KivSetTable&) = delete;
  KivSetTable& operator=(const KivSetTable&) = delete;

  // Inserts a node at the head of the key's chain; doubles the buckets once there are more than
  // two nodes per bucket. Returns 0.
  KivInt add(const void* key);
  // Removes the first node of the key's chain: 0, or 1 when the key is absent.
  KivInt remove(const void* key);
  // Moves every node into n new buckets.
  void rehash(KivInt n);
  // Frees every node and the buckets; the bucket count is kept for the next insertion.
  void clear();

  KivInt getSize() const { return size_; }
  KivInt getBucketCount() const { return bucketCount_; }
  // Calls f(key) for every node: buckets in order, each chain from its most recent node. Nothing
  // may be inserted or removed during the walk.
  template <class F>
  void forEach(F&& f) const {
    if (!buckets_) return;
    for (KivInt b = 0; b < bucketCount_; ++b)
      for (const Node* node = buckets_[b]; node; node = node->next) f(node->key);
  }

private:
  struct Node {
    Node* next;
    const void* key;
  };
  KivInt bucketOf(const void* key, KivInt n) const;
  Node** newBuckets(KivInt n);
  void ensureBuckets();

  KivInt size_ = 0;
  KivInt bucketCount_ = 31;
  Node** buckets_ = nullptr;
};
