/*
 * Tracks the objects an environment has to delete, in a doubly linked list paired with a hash map
 * from object address to list node. The list gives the order of deletion, and the map makes lookup
 * and removal possible without walking the list. Both must change together, which is why removal
 * goes through unlink. The environment makes the registry when the first object is added.
 */
#include <cstdint>
#include <memory>
#include <new>

#include "kiv/destroyable.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/rtti.h"
#include "kiv/scope_guard.h"

// ---- KivPointerHashMap --------------------------------------------------------------------------

KivPointerHashMap::~KivPointerHashMap() {
  // The bucket array is made on first use, so a map that was never searched or filled has none.
  if (buckets_ == nullptr) return;
  for (KivInt i = 0; i < bucketCount_; ++i) {
    Node* n = buckets_[i];
    while (n != nullptr) {
      Node* next = n->next;
      delete n;
      n = next;
    }
  }
  delete[] buckets_;
}

// Drops the low five bits of the address, which differ little between aligned objects, then masks
// the rest. The mask works as a remainder only if bucketCount is a power of two: address 4160
// gives 130, and with 16 buckets 130 & 15 is bucket 2.
KivInt KivPointerHashMap::AddressHash(const void* key, KivInt bucketCount) {
  return KivInt((reinterpret_cast<std::uintptr_t>(key) / 32) & std::uintptr_t(bucketCount - 1));
}

bool KivPointerHashMap::AddressEqual(const void* a, const void* b) { return a == b; }

KivInt KivPointerHashMap::bucketOf(const void* key, KivInt bucketCount) const {
  KivInt index = hash_(key, bucketCount);
  // The hash function is supplied by the caller of the constructor, so its result is checked
  // before it is used as an array index.
  if (index < 0 || index >= bucketCount) throw KivWrongUsage("Hash function returned bad index");
  return index;
}

void KivPointerHashMap::makeBuckets() {
  if (buckets_ != nullptr) return;
  // The trailing parentheses set every bucket to null, which the chain walks rely on to stop.
  buckets_ = new (std::nothrow) Node*[std::size_t(bucketCount_)]();
  if (buckets_ == nullptr) throw KivMemoryException();
}

bool KivPointerHashMap::find(const void* key, void** value) {
  makeBuckets();
  for (Node* n = buckets_[bucketOf(key, bucketCount_)]; n != nullptr; n = n->next) {
    if (equal_(n->key, key)) {
      // The value is optional; insert passes no place for it and only asks whether the key is
      // present.
      if (value != nullptr) *value = n->value;
      return true;
    }
  }
  return false;
}

bool KivPointerHashMap::insert(const void* key, void* value) {
  // A key already present keeps its old value. The call to find also makes the buckets that are
  // used below.
  if (find(key)) return false;
  Node* node = new (std::nothrow) Node{nullptr, key, value};
  if (node == nullptr) throw KivMemoryException();
  Node*& head = buckets_[bucketOf(key, bucketCount_)];
  node->next = head;
  head = node;
  ++count_;
  // Keeps the average chain at two nodes or fewer: with 16 buckets the 33rd entry doubles them to
  // 32. Doubling also keeps a power of two a power of two, as AddressHash needs.
  if (count_ > 2 * bucketCount_) rehash(2 * bucketCount_);
  return true;
}

void KivPointerHashMap::rehash(KivInt bucketCount) {
  std::unique_ptr<Node*[]> held(new (std::nothrow) Node*[std::size_t(bucketCount)]());
  if (held == nullptr) throw KivMemoryException();
  // Every bucket is computed before anything moves, so a bad index leaves the map unchanged.
  for (KivInt i = 0; i < bucketCount_; ++i)
    for (Node* n = buckets_[i]; n != nullptr; n = n->next) bucketOf(n->key, bucketCount);
  Node** fresh = held.release();
  for (KivInt i = 0; i < bucketCount_; ++i) {
    Node* n = buckets_[i];
    while (n != nullptr) {
      // Read before n->next is overwritten, or the rest of the old chain would be lost.
      Node* next = n->next;
      // The hash is used unchecked here because the pass above has already put each key through
      // bucketOf with the same bucket count.
      Node*& head = fresh[hash_(n->key, bucketCount)];
      n->next = head;
      head = n;
      n = next;
    }
  }
  delete[] buckets_;
  buckets_ = fresh;
  bucketCount_ = bucketCount;
}

bool KivPointerHashMap::remove(const void* key) {
  makeBuckets();
  // Walks the links rather than the nodes, so the head of a chain and a node further down are
  // unlinked by the same assignment.
  for (Node** link = &buckets_[bucketOf(key, bucketCount_)]; *link != nullptr; link = &(*link)->next) {
    Node* n = *link;
    if (equal_(n->key, key)) {
      *link = n->next;
      delete n;
      --count_;
      return true;
    }
  }
  return false;
}

// ---- KivDestroyableRegistry ---------------------------------------------------------------------

KivDestroyableRegistry::KivDestroyableRegistry(KivEnvI* env)
    : env_(env),
      index_(new (std::nothrow) KivPointerHashMap(&KivPointerHashMap::AddressHash, &KivPointerHashMap::AddressEqual)) {
  if (index_ == nullptr) throw KivMemoryException();
}

KivDestroyableRegistry::~KivDestroyableRegistry() {
  // Must come before the index is deleted, since unlink removes each object from it.
  deleteAll();
  delete index_;
}

void KivDestroyableRegistry::add(KivDestroyableI* object) {
  // Adding null or an object already registered does nothing, so no object can be deleted twice by
  // deleteAll.
  if (object == nullptr || index_->find(object)) return;
  Node* node = static_cast<Node*>(env_->alloc(sizeof(Node)));
  node->object = object;
  node->prev = nullptr;
  node->next = head_;
  {
    KivOnUnwind freeNode([&] { env_->free(node, sizeof(Node)); });
    index_->insert(object, node);
  }
  if (head_ != nullptr) head_->prev = node;
  // New nodes go to the front, so deleteAll destroys the youngest objects first.
  head_ = node;
}

void KivDestroyableRegistry::unlink(Node* node) {
  if (node->prev != nullptr)
    node->prev->next = node->next;
  else
    head_ = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  // The index entry is removed while the node can still be read; the node is freed last.
  index_->remove(node->object);
  env_->free(node, sizeof(Node));
}

void KivDestroyableRegistry::remove(KivDestroyableI* object) {
  void* node = nullptr;
  // An unknown object is ignored, so a destructor may call this whether or not the object is still
  // registered.
  if (object == nullptr || !index_->find(object, &node)) return;
  unlink(static_cast<Node*>(node));
}

bool KivDestroyableRegistry::contains(KivDestroyableI* object) const { return index_->find(object); }

void KivDestroyableRegistry::deleteAll() {
  while (head_ != nullptr) {
    // The node goes first: the object's destructor then finds nothing to remove, and an object
    // whose destructor does not remove itself cannot keep the loop going.
    KivDestroyableI* object = head_->object;
    unlink(head_);
    delete object;
  }
}

// ---- environment operations ---------------------------------------------------------------------

void KivEnvI::addDestroyable(KivDestroyableI* object) {
  if (destroyables == nullptr) {
    destroyables = new (std::nothrow) KivDestroyableRegistry(this);
    if (destroyables == nullptr) throw KivMemoryException();
  }
  destroyables->add(object);
}

void KivEnvI::removeDestroyable(KivDestroyableI* object) {
  // Without a registry nothing was ever added, so there is nothing to remove.
  if (destroyables != nullptr) destroyables->remove(object);
}
