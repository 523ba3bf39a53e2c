#include "kiv/saved_domain.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kiv/collection_handles.h"
#include "kiv/env.h"
#include "kiv/ordered_set.h"
#include "kiv/scope_guard.h"

namespace {

// In-place quicksort, the middle element as pivot, ascending.
template <class T>
void quickSort(const KivHandleArray<T>& a, KivInt low, KivInt high) {
  while (low < high) {
    T pivot = a[low + (high - low) / 2];
    KivInt i = low;
    KivInt j = high;
    while (i <= j) {
      while (a[i] < pivot) ++i;
      while (pivot < a[j]) --j;
      if (i <= j) {
        T t = a[i];
        a[i] = a[j];
        a[j] = t;
        ++i;
        --j;
      }
    }
    // Recurse into the smaller part, loop on the larger one.
    if (j - low < high - i) {
      quickSort(a, low, j);
      low = i;
    } else {
      quickSort(a, i, high);
      high = j;
    }
  }
}

template <class Node>
Node** newBuckets(KivGenAlloc* alloc, KivInt count) {
  auto** buckets = static_cast<Node**>(alloc->alloc(static_cast<std::size_t>(count) * sizeof(Node*)));
  std::memset(buckets, 0, static_cast<std::size_t>(count) * sizeof(Node*));
  return buckets;
}

// Moves every node into 2^shift new buckets (bucketIndex gives a value's bucket among count) and
// frees the old bucket array.
template <class Node, class BucketIndex>
void rehash(KivGenAlloc* alloc, Node**& buckets, KivInt& bucketCount, KivInt& bucketShift, KivInt shift,
            BucketIndex bucketIndex) {
  KivInt count = KivInt(1) << shift;
  Node** fresh = newBuckets<Node>(alloc, count);
  for (KivInt b = 0; b < bucketCount; ++b) {
    Node* n = buckets[b];
    while (n != nullptr) {
      Node* next = n->next;
      Node** head = &fresh[bucketIndex(n->value, shift, count)];
      n->next = *head;
      *head = n;
      n = next;
    }
  }
  if (buckets != nullptr) alloc->free(buckets, static_cast<std::size_t>(bucketCount) * sizeof(Node*));
  buckets = fresh;
  bucketCount = count;
  bucketShift = shift;
}

// Frees every node and the bucket array; no buckets are left.
template <class Node>
void freeBuckets(KivGenAlloc* alloc, Node**& buckets, KivInt& bucketCount, KivInt& bucketShift) {
  for (KivInt b = 0; b < bucketCount; ++b) {
    Node* n = buckets[b];
    while (n != nullptr) {
      Node* next = n->next;
      alloc->free(n, sizeof(Node));
      n = next;
    }
  }
  if (buckets != nullptr) alloc->free(buckets, static_cast<std::size_t>(bucketCount) * sizeof(Node*));
  buckets = nullptr;
  bucketCount = 0;
  bucketShift = -1;
}

// Puts the value at the head of its bucket unless it is there already; true when added.
template <class Node, class Value>
bool insertNode(KivGenAlloc* alloc, Node** head, Value value) {
  for (Node* n = *head; n != nullptr; n = n->next)
    if (n->value == value) return false;
  auto* node = static_cast<Node*>(alloc->alloc(sizeof(Node)));
  node->value = value;
  node->next = *head;
  *head = node;
  return true;
}

// The set of the sorted values; the array ends either way.
template <class Set, class Array>
Set setOfSorted(KivEnvI* env, Array sorted) {
  KivAtScopeExit endSorted([&] { sorted.end(); });
  return Set(KivEnv(env), sorted, false);
}

}  // namespace

// ---- KivSavedIntDomainI ---------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivSavedIntDomainI, KivRttiMemoryManagerObjectI)

KivSavedIntDomainI::~KivSavedIntDomainI() = default;

KivSavedIntDomainI::VisitorI::~VisitorI() = default;

bool KivSavedIntDomainI::VisitorI::isActive() const { return true; }

// ---- KivHashSavedIntDomainI -----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivHashSavedIntDomainI, KivSavedIntDomainI)

KivHashSavedIntDomainI::KivHashSavedIntDomainI(KivGenAlloc* memoryManager) : KivSavedIntDomainI(memoryManager) {}

KivHashSavedIntDomainI::~KivHashSavedIntDomainI() { clear(); }

void KivHashSavedIntDomainI::rebuild(KivInt shift) {
  rehash(memoryManager_, buckets_, bucketCount_, bucketShift_, shift,
         [](KivInt value, KivInt, KivInt count) { return value & (count - 1); });
}

void KivHashSavedIntDomainI::add(KivInt value) {
  if (bucketCount_ == 0) rebuild(0);
  if (!insertNode(memoryManager_, bucketOf(value), value)) return;
  ++size_;
  if (size_ > bucketCount_) rebuild(bucketShift_ + 1);
  if (size_ == 1) {
    min_ = max_ = value;
    boundsValid_ = 1;
  } else if (boundsValid_ != 0) {
    if (value < min_) min_ = value;
    if (value > max_) max_ = value;
  }
}

void KivHashSavedIntDomainI::addRange(KivInt low, KivInt high) {
  for (KivInt v = low; v <= high; ++v) {
    add(v);
    if (v == std::numeric_limits<KivInt>::max()) break;
  }
}

void KivHashSavedIntDomainI::remove(KivInt value) {
  if (bucketCount_ == 0) return;
  Node** link = bucketOf(value);
  while (*link != nullptr && (*link)->value != value) link = &(*link)->next;
  Node* node = *link;
  if (node == nullptr) return;
  *link = node->next;
  memoryManager_->free(node, sizeof(Node));
  --size_;
  if (size_ < bucketCount_ / 4) rebuild(bucketShift_ - 1);
  if (boundsValid_ != 0 && (value == min_ || value == max_)) boundsValid_ = 0;
  if (size_ == 0) {
    boundsValid_ = 1;
    min_ = KivIntMax;
    max_ = -KivIntMax;
  }
}

void KivHashSavedIntDomainI::removeRange(KivInt low, KivInt high) {
  if (low > high || size_ == 0) return;
  // A range wider than the set is removed by walking the values instead of the range.
  if (static_cast<long double>(high) - static_cast<long double>(low) + 1 > static_cast<long double>(size_)) {
    KivIntArray values = toArray();
    KivInt n = values.getSize();
    for (KivInt i = 0; i < n; ++i)
      if (values[i] >= low && values[i] <= high) remove(values[i]);
    values.end();
    return;
  }
  for (KivInt v = low; v <= high; ++v) {
    remove(v);
    if (v == std::numeric_limits<KivInt>::max()) break;
  }
}

void KivHashSavedIntDomainI::clear() {
  freeBuckets(memoryManager_, buckets_, bucketCount_, bucketShift_);
  size_ = 0;
  boundsValid_ = 1;
  min_ = KivIntMax;
  max_ = -KivIntMax;
}

bool KivHashSavedIntDomainI::contains(KivInt value) const {
  if (bucketCount_ == 0) return false;
  for (const Node* n = *bucketOf(value); n != nullptr; n = n->next)
    if (n->value == value) return true;
  return false;
}

namespace {

class ContainsAllVisitor : public KivSavedIntDomainI::VisitorI {
public:
  explicit ContainsAllVisitor(const KivSavedIntDomainI* domain) : domain_(domain) {}
  void visitValue(KivInt value) override {
    if (!domain_->contains(value)) missing_ = 1;
  }
  bool allContained() const { return missing_ == 0; }

private:
  const KivSavedIntDomainI* domain_;
  KivInt missing_ = 0;
};

class AddVisitor : public KivSavedIntDomainI::VisitorI {
public:
  explicit AddVisitor(KivSavedIntDomainI* domain) : domain_(domain) {}
  void visitValue(KivInt value) override { domain_->add(value); }

private:
  KivSavedIntDomainI* domain_;
};

}  // namespace

bool KivHashSavedIntDomainI::includes(const KivSavedIntDomainI* other) const {
  if (other == nullptr || other->getSize() == 0) return true;
  if (other->getSize() > size_) return false;
  ContainsAllVisitor visitor(this);
  other->visit(&visitor);
  return visitor.allContained();
}

void KivHashSavedIntDomainI::addAll(const KivSavedIntDomainI* other) {
  if (other == nullptr || other == this) return;
  AddVisitor visitor(this);
  other->visit(&visitor);
}

KivIntArray KivHashSavedIntDomainI::toArray() const {
  KivIntArray array(KivMemoryManager(memoryManager_), 0);
  array.getImpl()->grow(size_);
  for (KivInt b = 0; b < bucketCount_; ++b)
    for (const Node* n = buckets_[b]; n != nullptr; n = n->next) array.add(n->value);
  return array;
}

KivIntArray KivHashSavedIntDomainI::toSortedArray() const {
  KivIntArray array = toArray();
  if (array.getSize() > 1) quickSort(array, 0, array.getSize() - 1);
  return array;
}

KivIntSet KivHashSavedIntDomainI::toIntSet() const { return setOfSorted<KivIntSet>(getEnv(), toSortedArray()); }

KivSavedIntDomainI* KivHashSavedIntDomainI::makeClone(KivGenAlloc* allocator) const {
  auto* copy = new (allocator) KivHashSavedIntDomainI(allocator);
  copy->addAll(this);
  return copy;
}

void KivHashSavedIntDomainI::setValues(const KivIntSet& values) {
  clear();
  KivInt n = values.getSize();
  for (KivInt i = 0; i < n; ++i) add(values.getImpl()->getValue(i));
}

void KivHashSavedIntDomainI::refreshBounds() const {
  if (boundsValid_ != 0) return;
  KivInt lo = KivIntMax;
  KivInt hi = -KivIntMax;
  bool first = true;
  for (KivInt b = 0; b < bucketCount_; ++b) {
    for (const Node* n = buckets_[b]; n != nullptr; n = n->next) {
      if (first || n->value < lo) lo = n->value;
      if (first || n->value > hi) hi = n->value;
      first = false;
    }
  }
  min_ = lo;
  max_ = hi;
  boundsValid_ = 1;
}

KivInt KivHashSavedIntDomainI::getMin() const {
  refreshBounds();
  return min_;
}

KivInt KivHashSavedIntDomainI::getMax() const {
  refreshBounds();
  return max_;
}

bool KivHashSavedIntDomainI::isEqual(const KivSavedIntDomainI* other) const {
  if (other == nullptr) return size_ == 0;
  return includes(other) && other->includes(this);
}

void KivHashSavedIntDomainI::visit(VisitorI* visitor) const {
  for (KivInt b = 0; b < bucketCount_; ++b)
    for (const Node* n = buckets_[b]; n != nullptr; n = n->next) visitor->visitValue(n->value);
}

// ---- KivSavedNumDomainI ---------------------------------------------------------------------------------

namespace {

inline KivInt bitOf(std::uint64_t w, KivInt i) { return static_cast<KivInt>((w >> i) & 1u); }

}  // namespace

KivInt KivSavedNumDomainI::Hash(KivNum value, KivInt shift) {
  // Both zeros compare equal: they hash alike.
  if (value == 0.0) value = 0.0;
  std::uint64_t w = std::bit_cast<std::uint64_t>(value);
  KivInt t = w == 0 ? 0 : static_cast<KivInt>(std::countr_zero(w));
  KivInt h = static_cast<KivInt>((w >> 42) & 3u);
  KivInt m = (shift + 1) / 2 - 2;
  for (KivInt i = 0; i <= m; ++i) {
    KivInt k = ((t - i) % 64 + 64) % 64;
    h = 4 * h + 2 * bitOf(w, k) + bitOf(w, 51 - i);
  }
  KivInt count = KivInt(1) << shift;
  return h & (count - 1);
}

KivSavedNumDomainI::~KivSavedNumDomainI() { clear(); }

void KivSavedNumDomainI::rebuild(KivInt shift) {
  rehash(memoryManager_, buckets_, bucketCount_, bucketShift_, shift,
         [](KivNum value, KivInt valueShift, KivInt) { return Hash(value, valueShift); });
}

void KivSavedNumDomainI::add(KivNum value) {
  if (bucketCount_ == 0) rebuild(0);
  if (!insertNode(memoryManager_, &buckets_[Hash(value, bucketShift_)], value)) return;
  ++size_;
  if (size_ > bucketCount_) rebuild(bucketShift_ + 1);
  if (boundsValid_ != 0) {
    if (value > max_) max_ = value;
    if (value < min_) min_ = value;
  }
}

bool KivSavedNumDomainI::contains(KivNum value) const {
  if (bucketCount_ == 0) return false;
  for (const Node* n = buckets_[Hash(value, bucketShift_)]; n != nullptr; n = n->next)
    if (n->value == value) return true;
  return false;
}

bool KivSavedNumDomainI::includes(const KivSavedNumDomainI* other) const {
  if (other == nullptr) return true;
  bool all = true;
  other->forEach([&](KivNum v) {
    if (all && !contains(v)) all = false;
  });
  return all;
}

bool KivSavedNumDomainI::isEqual(const KivSavedNumDomainI* other) const {
  if (other == nullptr) return size_ == 0;
  return includes(other) && other->includes(this);
}

void KivSavedNumDomainI::assign(const KivSavedNumDomainI* other) {
  if (other == this) return;
  clear();
  if (other != nullptr) other->forEach([&](KivNum v) { add(v); });
}

KivSavedNumDomainI* KivSavedNumDomainI::makeClone(KivGenAlloc* allocator) const {
  auto* copy = new (allocator) KivSavedNumDomainI(allocator);
  copy->assign(this);
  return copy;
}

KivNumArray KivSavedNumDomainI::toArray() const {
  KivNumArray array(KivMemoryManager(memoryManager_), 0);
  array.getImpl()->grow(size_);
  forEach([&](KivNum v) { array.add(v); });
  return array;
}

KivNumSet KivSavedNumDomainI::toNumSet() const {
  KivNumArray sorted = toArray();
  if (sorted.getSize() > 1) quickSort(sorted, 0, sorted.getSize() - 1);
  return setOfSorted<KivNumSet>(KivEnvOfAllocator(memoryManager_), sorted);
}

void KivSavedNumDomainI::clear() {
  freeBuckets(memoryManager_, buckets_, bucketCount_, bucketShift_);
  size_ = 0;
  min_ = std::numeric_limits<KivNum>::infinity();
  max_ = -std::numeric_limits<KivNum>::infinity();
  boundsValid_ = 1;
}
