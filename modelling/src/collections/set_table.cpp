#include "kiv/set_table.h"

#include <cstdint>

#include "kiv/env.h"
#include "kiv/env_hash_table.h"
#include "kiv/exception.h"

KivSetTable::KivSetTable(KivEnvI* env) : KivEnvObjectI(env) { buckets_ = newBuckets(bucketCount_); }

KivSetTable::~KivSetTable() { clear(); }

KivInt KivSetTable::bucketOf(const void* key, KivInt n) const {
  KivInt b = KivHashInteger(static_cast<KivInt>(reinterpret_cast<std::intptr_t>(key)), n);
  if (b < 0 || b >= n) throw KivWrongUsage("Hash function returned bad index");
  return b;
}

KivSetTable::Node** KivSetTable::newBuckets(KivInt n) {
  auto** buckets = static_cast<Node**>(env_->alloc(sizeof(Node*) * static_cast<std::size_t>(n)));
  for (KivInt b = 0; b < n; ++b) buckets[b] = nullptr;
  return buckets;
}

void KivSetTable::ensureBuckets() {
  if (!buckets_) buckets_ = newBuckets(bucketCount_);
}

KivInt KivSetTable::add(const void* key) {
  ensureBuckets();
  KivInt b = bucketOf(key, bucketCount_);
  auto* node = static_cast<Node*>(env_->alloc(sizeof(Node)));
  node->key = key;
  node->next = buckets_[b];
  buckets_[b] = node;
  if (2 * bucketCount_ < ++size_) rehash(2 * bucketCount_);
  return 0;
}

void KivSetTable::rehash(KivInt n) {
  Node** fresh = newBuckets(n);
  Node** old = buckets_;
  KivInt oldCount = bucketCount_;
  for (KivInt b = 0; old && b < oldCount; ++b) {
    for (Node* node = old[b]; node;) {
      Node* next = node->next;
      KivInt target = bucketOf(node->key, n);
      node->next = fresh[target];
      fresh[target] = node;
      node = next;
    }
  }
  buckets_ = fresh;
  bucketCount_ = n;
  if (old) env_->free(old, sizeof(Node*) * static_cast<std::size_t>(oldCount));
}

KivInt KivSetTable::remove(const void* key) {
  ensureBuckets();
  Node** link = &buckets_[bucketOf(key, bucketCount_)];
  while (*link && (*link)->key != key) link = &(*link)->next;
  if (!*link) return 1;
  Node* node = *link;
  *link = node->next;
  env_->free(node, sizeof(Node));
  --size_;
  return 0;
}

void KivSetTable::clear() {
  if (buckets_) {
    for (KivInt b = 0; b < bucketCount_; ++b) {
      for (Node* node = buckets_[b]; node;) {
        Node* next = node->next;
        env_->free(node, sizeof(Node));
        node = next;
      }
    }
    env_->free(buckets_, sizeof(Node*) * static_cast<std::size_t>(bucketCount_));
    buckets_ = nullptr;
  }
  size_ = 0;
}
