#include "kiv/data_iterator.h"

#include <algorithm>
#include <limits>

#include "kiv/data_collection.h"
#include "kiv/env.h"

namespace {

constexpr KivNum PlusInfinity = std::numeric_limits<KivNum>::infinity();

KivGenAlloc* allocatorOf(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection) {
  if (allocator || !collection || !collection->getEnv()) return allocator;
  return collection->getEnv()->getAllocator();
}

const KivIntCollectionI* intCollectionOf(const KivDiscreteDataCollectionI* collection) {
  return collection && collection->isIntCollection() ? static_cast<const KivIntCollectionI*>(collection)
                                                     : nullptr;
}

const KivNumCollectionI* numCollectionOf(const KivDiscreteDataCollectionI* collection) {
  return collection && collection->isNumCollection() ? static_cast<const KivNumCollectionI*>(collection)
                                                     : nullptr;
}

const KivAnyCollectionI* anyCollectionOf(const KivDiscreteDataCollectionI* collection) {
  return collection && collection->isAnyCollection() ? static_cast<const KivAnyCollectionI*>(collection)
                                                     : nullptr;
}

// Reads the values of an integer collection by position. The value array of an integer range is a
// new array at every request, so ranges are read through their positions instead.
class IntValues {
public:
  explicit IntValues(const KivIntCollectionI* collection)
      : collection_(collection), range_(collection && collection->isIntRange()) {
    if (collection_ && !range_) array_ = collection_->getArray();
  }
  KivInt size() const {
    if (!collection_) return 0;
    if (range_) return collection_->getSize();
    return array_.isEmpty() ? 0 : array_.getSize();
  }
  KivInt operator[](KivInt i) const { return range_ ? collection_->getValue(i) : array_[i]; }

private:
  const KivIntCollectionI* collection_;
  bool range_;
  KivIntArray array_;
};

KivNumArray numArrayOf(const KivNumCollectionI* collection) {
  return collection ? collection->getArray() : KivNumArray();
}

KivAnyArray anyArrayOf(const KivAnyCollectionI* collection) {
  return collection ? collection->getArray() : KivAnyArray();
}

KivInt sizeOf(const KivHandleArray<KivNum>& array) { return array.isEmpty() ? 0 : array.getSize(); }
KivInt sizeOf(const KivHandleArray<KivAny>& array) { return array.isEmpty() ? 0 : array.getSize(); }

}  // namespace

// ---- base ----------------------------------------------------------------------------------------

KivDataIterator::KivDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection)
    : KivMemoryManagerObjectI(allocatorOf(allocator, collection)), collection_(collection), ok_(0) {}

KivDataIterator::KivDataIterator(KivDiscreteDataCollectionI* collection)
    : KivDataIterator(nullptr, collection) {}

KivDataIterator::~KivDataIterator() = default;

void KivDataIterator::setCollection(KivDiscreteDataCollectionI* collection) {
  collection_ = collection;
  if (!memoryManager_) memoryManager_ = allocatorOf(nullptr, collection);
}

void KivDataIterator::reset() {}

bool KivDataIterator::isOpen() const { return false; }

// ---- integer family ------------------------------------------------------------------------------

KivIntDataIterator::KivIntDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection,
                                       KivInt lb, KivInt ub)
    : KivDataIterator(allocator, collection), lb_(lb), ub_(ub), current_(0), position_(0) {}

KivIntDataIterator::KivIntDataIterator(KivDiscreteDataCollectionI* collection, KivInt lb, KivInt ub)
    : KivIntDataIterator(nullptr, collection, lb, ub) {}

KivIntDataIterator::~KivIntDataIterator() = default;

void KivIntDataIterator::reset() {
  if (!collection_) {
    ok_ = 0;
    return;
  }
  position_ = -1;
  ok_ = next() ? 1 : 0;
}

KivInt KivIntDataIterator::getMin() const { return -KivIntMax; }
KivInt KivIntDataIterator::getMax() const { return KivIntMax; }

void KivIntDataIterator::setBounds(KivInt l, KivInt u) {
  lb_ = std::max(l, -KivIntMax);
  ub_ = std::min(u, KivIntMax);
  current_ = lb_;
  ok_ = lb_ <= ub_ ? 1 : 0;
  reset();
}

void KivIntDataIterator::narrowBounds(KivInt l, KivInt u) {
  lb_ = std::max(lb_, l);
  ub_ = std::min(ub_, u);
  current_ = lb_;
  ok_ = current_ <= ub_ ? 1 : 0;
}

// ---- float family --------------------------------------------------------------------------------

KivNumDataIterator::KivNumDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection)
    : KivDataIterator(allocator, collection), lb_(-PlusInfinity), ub_(PlusInfinity), current_(0),
      position_(0) {}

KivNumDataIterator::KivNumDataIterator(KivDiscreteDataCollectionI* collection)
    : KivNumDataIterator(nullptr, collection) {}

KivNumDataIterator::~KivNumDataIterator() = default;

void KivNumDataIterator::reset() {
  if (!collection_) {
    ok_ = 0;
    return;
  }
  position_ = -1;
  ok_ = next() ? 1 : 0;
}

void KivNumDataIterator::setBounds(KivNum l, KivNum u) {
  lb_ = std::max(l, -PlusInfinity);
  ub_ = std::min(u, PlusInfinity);
  current_ = lb_;
  ok_ = lb_ <= ub_ ? 1 : 0;
  reset();
}

KivNum KivNumDataIterator::getMin() const { return -PlusInfinity; }
KivNum KivNumDataIterator::getMax() const { return PlusInfinity; }

void KivNumDataIterator::narrowBounds(KivNum l, KivNum u) {
  lb_ = std::max(lb_, l);
  ub_ = std::min(ub_, u);
  current_ = lb_;
  ok_ = current_ <= ub_ ? 1 : 0;
}

// ---- any family ----------------------------------------------------------------------------------

KivAnyDataIterator::KivAnyDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection)
    : KivDataIterator(allocator, collection), current_(nullptr), position_(0) {}

KivAnyDataIterator::KivAnyDataIterator(KivDiscreteDataCollectionI* collection)
    : KivAnyDataIterator(nullptr, collection) {}

KivAnyDataIterator::~KivAnyDataIterator() = default;

void KivAnyDataIterator::reset() {
  if (!collection_) {
    ok_ = 0;
    return;
  }
  position_ = -1;
  ok_ = next() ? 1 : 0;
}

void KivAnyDataIterator::positionAt(KivAny element) {
  current_ = element;
  if (!collection_) {
    position_ = -1;
    ok_ = 0;
    return;
  }
  position_ = collection_->getSize();
  ok_ = 0;
  KivAnyArray array = anyArrayOf(anyCollectionOf(collection_));
  KivInt n = sizeOf(array);
  for (KivInt i = 0; i < n; ++i) {
    if (array[i] == element) {
      ok_ = 1;
      break;
    }
  }
}

// ---- default iterators ---------------------------------------------------------------------------

KivIntDefaultDataIterator::~KivIntDefaultDataIterator() = default;

bool KivIntDefaultDataIterator::next() {
  const KivIntCollectionI* collection = intCollectionOf(collection_);
  if (!collection) {
    ok_ = 0;
    return false;
  }
  IntValues values(collection);
  KivInt n = values.size();
  while (position_ + 1 < n) {
    ++position_;
    KivInt v = values[position_];
    if (lb_ <= v && v <= ub_) {
      current_ = v;
      ok_ = 1;
      return true;
    }
  }
  position_ = n;
  ok_ = 0;
  return false;
}

KivInt KivIntDefaultDataIterator::getMin() const {
  const KivIntCollectionI* collection = intCollectionOf(collection_);
  if (!collection) return -KivIntMax;
  IntValues values(collection);
  KivInt best = KivIntMax;
  for (KivInt i = 0, n = values.size(); i < n; ++i) best = std::min(best, values[i]);
  return best;
}

KivInt KivIntDefaultDataIterator::getMax() const {
  const KivIntCollectionI* collection = intCollectionOf(collection_);
  if (!collection) return KivIntMax;
  IntValues values(collection);
  KivInt best = -KivIntMax;
  for (KivInt i = 0, n = values.size(); i < n; ++i) best = std::max(best, values[i]);
  return best;
}

KivNumDefaultDataIterator::~KivNumDefaultDataIterator() = default;

bool KivNumDefaultDataIterator::next() {
  const KivNumCollectionI* collection = numCollectionOf(collection_);
  if (!collection) {
    ok_ = 0;
    return false;
  }
  KivNumArray array = numArrayOf(collection);
  KivInt n = sizeOf(array);
  while (position_ + 1 < n) {
    ++position_;
    KivNum v = array[position_];
    if (lb_ <= v && v <= ub_) {
      current_ = v;
      ok_ = 1;
      return true;
    }
  }
  position_ = n;
  ok_ = 0;
  return false;
}

KivNum KivNumDefaultDataIterator::getMin() const {
  const KivNumCollectionI* collection = numCollectionOf(collection_);
  if (!collection) return -PlusInfinity;
  KivNumArray array = numArrayOf(collection);
  KivNum best = PlusInfinity;
  for (KivInt i = 0, n = sizeOf(array); i < n; ++i)
    if (array[i] < best) best = array[i];
  return best;
}

KivNum KivNumDefaultDataIterator::getMax() const {
  const KivNumCollectionI* collection = numCollectionOf(collection_);
  if (!collection) return PlusInfinity;
  KivNumArray array = numArrayOf(collection);
  KivNum best = -PlusInfinity;
  for (KivInt i = 0, n = sizeOf(array); i < n; ++i)
    if (array[i] > best) best = array[i];
  return best;
}

KivAnyDefaultDataIterator::~KivAnyDefaultDataIterator() = default;

bool KivAnyDefaultDataIterator::next() {
  const KivAnyCollectionI* collection = anyCollectionOf(collection_);
  if (!collection) {
    ok_ = 0;
    return false;
  }
  KivAnyArray array = anyArrayOf(collection);
  KivInt n = sizeOf(array);
  if (position_ < n) ++position_;
  ok_ = position_ < n ? 1 : 0;
  if (ok_) current_ = array[position_];
  return ok_ != 0;
}

// ---- dummy iterators -----------------------------------------------------------------------------

KivDummyIntDataIterator::KivDummyIntDataIterator(KivGenAlloc* allocator)
    : KivIntDataIterator(allocator, nullptr, -KivIntMax, KivIntMax) {}
KivDummyIntDataIterator::~KivDummyIntDataIterator() = default;
bool KivDummyIntDataIterator::next() { return false; }

KivDummyNumDataIterator::KivDummyNumDataIterator(KivGenAlloc* allocator)
    : KivNumDataIterator(allocator, nullptr) {}
KivDummyNumDataIterator::~KivDummyNumDataIterator() = default;
bool KivDummyNumDataIterator::next() { return false; }

KivDummyAnyDataIterator::KivDummyAnyDataIterator(KivGenAlloc* allocator)
    : KivAnyDataIterator(allocator, nullptr) {}
KivDummyAnyDataIterator::~KivDummyAnyDataIterator() = default;
bool KivDummyAnyDataIterator::next() { return false; }
