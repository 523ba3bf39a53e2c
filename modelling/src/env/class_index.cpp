/*
 * Groups the environment's extractables by run-time class, in hash buckets of records that are
 * also linked as a tree from parent class to child. Work is deferred: add only queues an object,
 * and lookup files the queue, or after a rebuild request walks the whole identity table, before it
 * searches. recordOf makes missing records, ancestors included. A new index starts with a rebuild
 * pending, and add and remove do nothing until it is done.
 */
#include "kiv/class_index.h"

#include <cstdint>
#include <new>

#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/extractable.h"
#include "kiv/local_env.h"

KivClassIndex* KivClassIndex::Create(KivEnvI* env, KivInt bucketCount) {
  // The bucket count matters only to the call that makes the index; later calls get the existing
  // one whatever they ask for.
  if (env->classIndex == nullptr) env->classIndex = new (env) KivClassIndex(env, bucketCount);
  return env->classIndex;
}

void KivClassIndex::Destroy(KivEnvI* env) {
  KivClassIndex* index = env->classIndex;
  // Unhooked first, so that nothing run by the deletion finds a half-destroyed index through the
  // environment.
  env->classIndex = nullptr;
  delete index;
}

void* KivClassIndex::operator new(std::size_t size, KivEnvI* env) { return env->alloc(size); }

void KivClassIndex::operator delete(void* p, KivEnvI* env) noexcept { env->free(p, sizeof(KivClassIndex)); }

void KivClassIndex::operator delete(KivClassIndex* p, std::destroying_delete_t, std::size_t size) {
  // Read before the destructor runs: the memory goes back through env_, which is a member of the
  // object being destroyed.
  KivEnvI* env = p->env_;
  p->~KivClassIndex();
  env->free(p, size);
}

KivClassIndex::KivClassIndex(KivEnvI* env, KivInt bucketCount)
    : env_(env),
      rebuildPending_(this),
      nodeEnv_(env),
      lastFound_(&endMarker_),
      bucketCount_(1),
      buckets_(nullptr),
      entries_(0),
      endMarker_{nullptr, nullptr, nullptr} {
  while (bucketCount_ < bucketCount) bucketCount_ *= 2;
  // The count is now a power of two, as the mask in bucketOf needs: a request for 100 gives 128,
  // and 1 or less gives 1. An empty bucket points at endMarker_, not at null.
  buckets_ = static_cast<Node**>(env_->alloc(static_cast<std::size_t>(bucketCount_) * sizeof(Node*)));
  for (KivInt i = 0; i < bucketCount_; ++i) buckets_[i] = &endMarker_;
}

KivClassIndex::~KivClassIndex() {
  pending_.clear();
  for (KivInt i = 0; i < bucketCount_; ++i) {
    Node* node = buckets_[i];
    while (node != &endMarker_) {
      Node* next = node->next;
      Record* record = node->record;
      record->members.clear();
      record->~Record();
      env_->free(record, sizeof(Record));
      nodeEnv_->free(node, sizeof(Node));
      node = next;
    }
  }
  env_->free(buckets_, static_cast<std::size_t>(bucketCount_) * sizeof(Node*));
}

void KivClassIndex::add(KivExtractableI* extractable) {
  if (rebuildPending_ == nullptr) pending_.add(extractable);
}

void KivClassIndex::remove(KivExtractableI* extractable) {
  if (rebuildPending_ != nullptr || env_->isEnding()) return;
  // lookup files the queue first, so an object added and removed with no search between is in a
  // record by now.
  Record* record = lookup(extractable->getTypeInfo());
  // An object released from its destructor answers with the class of the part being destroyed;
  // its record is then found by walking the records.
  if (record == nullptr || !record->members.remove(extractable)) removeFromSomeRecord(extractable);
  pending_.remove(extractable);
}

bool KivClassIndex::removeFromSomeRecord(KivExtractableI* extractable) {
  for (KivInt i = 0; i < bucketCount_; ++i)
    for (Node* node = buckets_[i]; node != &endMarker_; node = node->next)
      if (node->record->members.remove(extractable)) return true;
  return false;
}

void KivClassIndex::requestRebuild() {
  rebuildPending_ = this;
  pending_.clear();
}

KivClassIndex::Record* KivClassIndex::lookup(KivTypeToken token) {
  // Filing may make nodes and records that outlive an installed local environment, so that one is
  // set aside while they are allocated.
  KivLocalEnvAside aside(env_);
  file();
  KivInt bucket = bucketOf(token);
  for (Node* node = buckets_[bucket]; node != &endMarker_; node = node->next)
    if (node->key == token) return node->record;
  return nullptr;
}

void KivClassIndex::file() {
  if (rebuildPending_ != nullptr) {
    pending_.clear();
    KivEnvIdTable* ids = env_->getIdTable();
    for (KivInt id = 0, n = ids->getHighWater(); id < n; ++id) {
      KivExtractableI* extractable = ids->get(id);
      if (extractable != nullptr) recordOf(extractable->getTypeInfo())->members.add(extractable);
    }
    rebuildPending_ = nullptr;
    return;
  }
  for (KivExtractableList::Node* node = pending_.getFirst(); node != nullptr; node = node->next)
    recordOf(node->member->getTypeInfo())->members.add(node->member);
  pending_.clear();
}

KivInt KivClassIndex::bucketOf(KivTypeToken token) const {
  auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(token));
  // Drops the three low bits, then masks: with 16 buckets, a token at 0x1048 gives 0x209, and
  // 0x209 & 15 is bucket 9.
  return static_cast<KivInt>(low >> 3) & (bucketCount_ - 1);
}

KivClassIndex::Record* KivClassIndex::recordOf(KivTypeToken token) {
  if (lastFound_ != &endMarker_ && lastFound_->key == token) return lastFound_->record;
  // The marker ends every chain; giving it the token sought makes the loop stop there at the
  // latest, with no separate end test. It keeps that key afterwards, which is why the shortcut
  // above excludes the marker.
  endMarker_.key = token;
  KivInt bucket = bucketOf(token);
  Node* node = buckets_[bucket];
  while (node->key != token) node = node->next;
  lastFound_ = node;
  if (node != &endMarker_) return node->record;

  auto* record = new (env_->alloc(sizeof(Record))) Record{token, nullptr, nullptr, nullptr, {}};
  node = static_cast<Node*>(nodeEnv_->alloc(sizeof(Node)));
  *node = Node{token, record, buckets_[bucket]};
  buckets_[bucket] = node;
  lastFound_ = node;
  ++entries_;
  if (token != KivRtti::GetTypeInfo()) {
    // The new record is already in its bucket when this recurses, and the recursion ends at the
    // root type, a null parent or a record that exists. Children are appended, so siblings keep
    // the order in which they were made.
    KivTypeToken parentToken = KivCallTypeToken(token);
    if (parentToken != nullptr) {
      Record* parent = recordOf(parentToken);
      record->parent = parent;
      Record** link = &parent->firstChild;
      while (*link != nullptr) link = &(*link)->nextSibling;
      *link = record;
    }
  }
  return record;
}
