#include "zovp/kernel/kernel_tables.h"

#include <chrono>
#include <cstring>

#include "kiv/number.h"
#include "zovp/kernel/allocators.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"

// The bucket index is masked, so the count is a power of two (an owner asking for 17 gets 32).
ZovKSRHashTable::ZovKSRHashTable(ZovManagerI* manager, std::int64_t buckets, double loadFactor, HashFunction)
    : manager_(manager), count_(0), bucketCount_(1), loadFactor_(loadFactor) {
  while (bucketCount_ < buckets) bucketCount_ <<= 1;
  if (!manager_) ZovKSRReportEmptyHandle(39, "empty manager", "ZovManager::getHeap");
  buckets_ = static_cast<Node**>(manager_->alloc(bucketCount_ * sizeof(Node*)));
  std::memset(buckets_, 0, bucketCount_ * sizeof(Node*));
}

void ZovKSRHashTable::insert(void* object, std::uint64_t hash) {
  Node** slot = &buckets_[slotOf(hash)];
  manager_->saveValue(slot);
  Node* node = static_cast<Node*>(manager_->alloc(sizeof(Node)));
  node->object = object;
  node->hash = hash;
  node->next = *slot;
  *slot = node;
  manager_->setReversible(count_, count_ + 1);
  if (count_ <= bucketCount_ * loadFactor_) return;
  Node** old = buckets_;
  std::int64_t oldCount = bucketCount_;
  manager_->saveValue(&bucketCount_);
  manager_->saveValue(&buckets_);
  bucketCount_ *= 2;
  buckets_ = static_cast<Node**>(manager_->alloc(bucketCount_ * sizeof(Node*)));
  std::memset(buckets_, 0, bucketCount_ * sizeof(Node*));
  for (std::int64_t b = 0; b < oldCount; ++b) {
    for (Node* n = old[b]; n;) {
      Node* next = n->next;
      Node** to = &buckets_[slotOf(n->hash)];
      manager_->saveValue(&n->next);
      n->next = *to;
      *to = n;
      n = next;
    }
  }
}

ZovKSRExprI* ZovKSRHashTable::findExpr(std::uint64_t hash, std::int64_t typeInfo, const void* key) const {
  for (Node* n = bucket(hash); n; n = n->next) {
    auto* e = static_cast<ZovKSRExprI*>(n->object);
    if (e->getTypeInfo() == typeInfo && e->represents(key)) return e;
  }
  return nullptr;
}

ZovKSRConstraintI* ZovKSRHashTable::findConstraint(std::uint64_t hash, std::int64_t typeInfo, const void* key) const {
  for (Node* n = bucket(hash); n; n = n->next) {
    if (n->hash != hash) continue;
    auto* c = static_cast<ZovKSRConstraintI*>(n->object);
    if (c->getTypeInfo() == typeInfo && c->represents(key)) return c;
  }
  return nullptr;
}

// At most half of the slots are filled, so that a run ends soon; the count is a power of two.
ZovKSRConstraintTable::ZovKSRConstraintTable(ZovManagerI* manager, std::int64_t slots)
    : manager_(manager), count_(0), slotCount_(2) {
  while (slotCount_ < slots) slotCount_ <<= 1;
  if (!manager_) ZovKSRReportEmptyHandle(39, "empty manager", "ZovManager::getHeap");
  slotsStamp_ = manager_->getStamp();
  countStamp_ = ~std::uint64_t{0};
  slots_ = static_cast<Slot*>(manager_->alloc(slotCount_ * sizeof(Slot)));
  std::memset(slots_, 0, slotCount_ * sizeof(Slot));
}

void ZovKSRConstraintTable::grow() {
  Slot* old = slots_;
  const std::int64_t oldCount = slotCount_;
  manager_->saveValue(&slotCount_);
  manager_->saveValue(&slots_);
  slotCount_ *= 2;
  slots_ = static_cast<Slot*>(manager_->alloc(slotCount_ * sizeof(Slot)));
  std::memset(slots_, 0, slotCount_ * sizeof(Slot));
  const auto mask = static_cast<std::uint64_t>(slotCount_ - 1);
  // Along the old slots from an empty one (half of them are), so that no run is entered in its
  // middle: entries of one hash keep their order along a run.
  std::int64_t start = 0;
  while (old[start].constraint) ++start;
  for (std::int64_t k = 1; k <= oldCount; ++k) {
    const Slot& entry = old[(start + k) & (oldCount - 1)];
    if (!entry.constraint) continue;
    std::uint64_t at = homeOf(entry.hash);
    while (slots_[at].constraint) at = (at + 1) & mask;
    slots_[at] = entry;
  }
  // An old array made at this stamp is named only by records of this stamp (its slots' and the
  // pointer's), which a backtrack undoes together with cutting the heap below it.
  const std::uint64_t stamp = manager_->getStamp();
  if (slotsStamp_ == stamp)
    if (ZovSolverHeap* heap = manager_->getHeapI())
      heap->giveBack(old, static_cast<std::uint64_t>(oldCount) * sizeof(Slot));
  slotsStamp_ = stamp;
  slotsRecorded_ = manager_->getTrail()->isTrailing();
}

void ZovKSRConstraintTable::insert(ZovKSRConstraintI* constraint, std::uint64_t hash) {
  if (2 * (count_ + 1) > slotCount_) grow();
  const auto mask = static_cast<std::uint64_t>(slotCount_ - 1);
  std::uint64_t at = homeOf(hash);
  while (slots_[at].constraint) at = (at + 1) & mask;
  const std::uint64_t stamp = manager_->getStamp();
  ZovTrail* trail = manager_->getTrail();
  // An emptied slot is known by its constraint alone: the hash word needs no record, and the slot
  // of an array made and recorded at this stamp none at all.
  if (!(slotsRecorded_ && slotsStamp_ == stamp)) manager_->saveValue(&slots_[at].constraint);
  slots_[at].constraint = constraint;
  slots_[at].hash = hash;
  // The count once a save stamp: a backtrack needs its value when the choice point was made.
  // The stamp is taken only with a record made, so that a count changed while trailing was off
  // is recorded at its first change with trailing on.
  if (countStamp_ != stamp && trail->isTrailing()) {
    trail->save(&count_);
    countStamp_ = stamp;
  }
  ++count_;
}

ZovKSRConstraintI* ZovKSRConstraintTable::findConstraint(std::uint64_t hash, std::int64_t typeInfo,
                                                         const void* key) const {
  const auto mask = static_cast<std::uint64_t>(slotCount_ - 1);
  ZovKSRConstraintI* found = nullptr;
  for (std::uint64_t at = homeOf(hash); slots_[at].constraint; at = (at + 1) & mask) {
    if (slots_[at].hash != hash) continue;
    ZovKSRConstraintI* c = slots_[at].constraint;
    if (c->getTypeInfo() == typeInfo && c->represents(key)) found = c;
  }
  return found;
}

void ZovDoublingArray::init(ZovReversibleAlloc* alloc) {
  count = 0;
  capacity = 4;
  allocator = alloc;
  items = static_cast<void**>(alloc->allocate(4 * sizeof(void*)));
  for (int i = 0; i < 4; ++i) items[i] = nullptr;
}

void ZovDoublingArray::add(void* item) {
  if (count == capacity) {
    auto** bigger = static_cast<void**>(allocator->allocate(2 * capacity * sizeof(void*)));
    std::memcpy(bigger, items, capacity * sizeof(void*));
    std::memset(bigger + capacity, 0, capacity * sizeof(void*));
    allocator->free(items, capacity * sizeof(void*));
    items = bigger;
    capacity *= 2;
  }
  items[count++] = item;
}

std::uint64_t ZovHashIntArray(std::int64_t len, const std::int64_t* e) {
  std::uint64_t h = 0;
  for (std::int64_t i = 0; i < len; ++i) h = static_cast<std::uint64_t>(e[i]) ^ (h >> 57) ^ (h << 7);
  return h >> 1;
}

// ---------------------------------------------------------------------------------------------
// Demon lists

std::int64_t ZovDemonList::getCapacity() const {
  if (!items_ || count_ == 0) return 0;
  std::int64_t capacity = 2;
  while (capacity < count_ + 1) capacity *= 2;
  return capacity;
}

namespace kernel_tables_lists {
// The arrays come from the solver heap's spares when it has some.
ZovKSRDemonI** allocateItems(ZovManagerI* manager, std::int64_t capacity) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(capacity) * sizeof(void*);
  ZovSolverHeap* heap = manager->getHeapI();
  void* block = heap ? heap->allocateSpare(bytes) : ZovManagerAlloc(bytes, manager);
  return static_cast<ZovKSRDemonI**>(block);
}
}  // namespace kernel_tables_lists

void ZovDemonList::growFor(ZovManagerI* manager) {
  ZovTrail* trail = manager->getTrail();
  if (count_ == 0) {
    // The array is read only while the count is above zero, and an empty list opens a new one: a
    // backtrack to before the opening needs the count alone (one record a list, not two).
    if (trail->isTrailing()) manager->saveValue(&count_);
    items_ = kernel_tables_lists::allocateItems(manager, 2);
    items_[0] = items_[1] = nullptr;
    stamp_ = manager->getStamp();
    return;
  }
  std::int64_t capacity = 2 * count_ + 2;
  auto** items = kernel_tables_lists::allocateItems(manager, capacity);
  std::memcpy(items, items_, count_ * sizeof(void*));
  std::memset(items + count_, 0, (capacity - count_) * sizeof(void*));
  if (stamp_ != manager->getStamp()) {
    if (trail->isTrailing()) manager->saveValue(&items_);
  } else if (ZovSolverHeap* heap = manager->getHeapI()) {
    // Every array of the list was made at this stamp, with no record of its pointer or its slots:
    // the old one (count + 1 words) is out of reach for good.
    heap->giveBack(items_, static_cast<std::uint64_t>(count_ + 1) * sizeof(void*));
  }
  items_ = items;
}

void ZovDemonList::append(ZovManagerI* manager, ZovKSRDemonI* demon) {
  std::int64_t n = count_ + 1;
  if ((n & (n - 1)) == 0) growFor(manager);
  if (stamp_ != manager->getStamp()) {
    manager->saveValue(&items_[count_]);
    manager->saveValue(&count_);
  }
  items_[count_] = demon;
  ++count_;
}

void ZovDemonList::prepend(ZovManagerI* manager, ZovKSRDemonI* demon) {
  std::int64_t n = count_ + 1;
  if ((n & (n - 1)) == 0) growFor(manager);
  if (stamp_ != manager->getStamp()) {
    for (std::int64_t i = 0; i <= count_; ++i) manager->saveValue(&items_[i]);
    manager->saveValue(&count_);
  }
  std::memmove(items_ + 1, items_, count_ * sizeof(void*));
  items_[0] = demon;
  ++count_;
}

void ZovDemonList::add(ZovManagerI* manager, ZovKSRDemonI* demon) {
  for (std::int64_t i = 0; i < count_; ++i)
    if (items_[i] == demon) return;
  if (demon->isUrgent())
    prepend(manager, demon);
  else
    append(manager, demon);
}

// ---------------------------------------------------------------------------------------------
// Integer map

ZovIntMap::ZovIntMap(ZovManagerI* manager)
    : manager_(manager), dense_(nullptr), count_(0), min_(INT64_MAX), max_(INT64_MIN + 1), mask_(7) {
  sentinel_ = static_cast<Node*>(ZovManagerAlloc(sizeof(Node), manager));
  sentinel_->key = 0;
  sentinel_->value = Absent;
  sentinel_->next = nullptr;
  buckets_ = static_cast<Node**>(ZovManagerAlloc(8 * sizeof(Node*), manager));
  for (int i = 0; i < 8; ++i) buckets_[i] = sentinel_;
}

bool ZovIntMap::contains(std::int64_t key) const {
  if (dense_) return key >= min_ && key <= max_ && dense_[key - min_] != Absent;
  for (Node* n = buckets_[key & mask_]; n != sentinel_; n = n->next)
    if (n->key == key) return true;
  return false;
}

std::int64_t ZovIntMap::find(std::int64_t key) const {
  if (dense_) return key >= min_ && key <= max_ ? dense_[key - min_] : Absent;
  sentinel_->key = key;
  Node* n = buckets_[key & mask_];
  while (n->key != key) n = n->next;
  return n->value;
}

int ZovIntMap::add(std::int64_t key, std::int64_t value) {
  if (contains(key)) return 0;
  if (dense_) {
    if (key >= min_ && key <= max_) dense_[key - min_] = value;
  } else {
    if (key < min_) min_ = key;
    if (key > max_) max_ = key;
    if (mask_ < count_) {
      std::int64_t mask = 2 * mask_ + 1;
      auto** buckets = static_cast<Node**>(ZovManagerAlloc((mask + 1) * sizeof(Node*), manager_));
      for (std::int64_t i = 0; i <= mask; ++i) buckets[i] = sentinel_;
      for (std::int64_t b = 0; b <= mask_; ++b) {
        for (Node* n = buckets_[b]; n != sentinel_;) {
          Node* next = n->next;
          n->next = buckets[n->key & mask];
          buckets[n->key & mask] = n;
          n = next;
        }
      }
      buckets_ = buckets;
      mask_ = mask;
    }
    Node* node = static_cast<Node*>(ZovManagerAlloc(sizeof(Node), manager_));
    node->key = key;
    node->value = value;
    node->next = buckets_[key & mask_];
    buckets_[key & mask_] = node;
  }
  ++count_;
  return 1;
}

void ZovIntMap::densify(double factor) {
  if (dense_ || count_ <= 0) return;
  double range = static_cast<double>(max_) - static_cast<double>(min_) + 1.0;
  if (count_ * 4.0 * factor < range) return;
  std::int64_t size = max_ - min_ + 1;
  auto* dense = static_cast<std::int64_t*>(ZovManagerAlloc(size * sizeof(std::int64_t), manager_));
  for (std::int64_t i = 0; i < size; ++i) dense[i] = Absent;
  for (std::int64_t b = 0; b <= mask_; ++b)
    for (Node* n = buckets_[b]; n != sentinel_; n = n->next) dense[n->key - min_] = n->value;
  dense_ = dense;
  buckets_ = nullptr;
}

std::int64_t* ZovIntMap::values() const {
  auto* out = static_cast<std::int64_t*>(ZovManagerAlloc(count_ * sizeof(std::int64_t), manager_));
  std::int64_t k = 0;
  if (dense_) {
    for (std::int64_t i = 0; i <= max_ - min_; ++i)
      if (dense_[i] != Absent) out[k++] = dense_[i];
  } else {
    for (std::int64_t b = 0; b <= mask_; ++b)
      for (Node* n = buckets_[b]; n != sentinel_; n = n->next) out[k++] = n->value;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Clocks

namespace {
double elapsedBase = 0;
}

double ZovClockSeconds() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

double ZovElapsedTime() { return ZovClockSeconds() - elapsedBase; }

void ZovResetElapsedBase() { elapsedBase = ZovClockSeconds(); }

void ZovTimer::setup() {
  accumulated = 0;
  start = -1.0;
  clock = &KivCpuTime;
}
