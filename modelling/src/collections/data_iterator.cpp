/*
 * Walks the elements of a discrete collection one at a time, with an integer, a float and an any
 * family. reset() puts position_ before the first element and calls next(), which stores an
 * element in current_ and reports through ok_ whether it found one. The integer and float families
 * also keep a window [lb_, ub_], and their default next() skips values outside it. A walk has to
 * begin with reset() or setBounds(): the constructors leave position_ at 0, from where next()
 * would move on to position 1.
 */
#include "kiv/data_iterator.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "collections/collection_scans.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"

namespace {

constexpr KivNum dataIteratorPlusInfinity = std::numeric_limits<KivNum>::infinity();

// An allocator given by the caller wins. Otherwise the collection's environment supplies one, and
// the result is null if there is no collection or no environment.
KivGenAlloc* allocatorOf(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection) {
  if (allocator || !collection || !collection->getEnv()) return allocator;
  return collection->getEnv()->getAllocator();
}

// A collection of another kind gives null, just as no collection does, and callers treat both
// alike. The kind is asked first because the static_cast tests nothing.
const KivIntCollectionI* intCollectionOf(const KivDiscreteDataCollectionI* collection) {
  return collection && collection->isIntCollection() ? static_cast<const KivIntCollectionI*>(collection) : nullptr;
}

const KivNumCollectionI* numCollectionOf(const KivDiscreteDataCollectionI* collection) {
  return collection && collection->isNumCollection() ? static_cast<const KivNumCollectionI*>(collection) : nullptr;
}

const KivAnyCollectionI* anyCollectionOf(const KivDiscreteDataCollectionI* collection) {
  return collection && collection->isAnyCollection() ? static_cast<const KivAnyCollectionI*>(collection) : nullptr;
}

// Reads the values of an integer collection by position. The value array of an integer range is a
// new array at every request, so ranges are read through their positions instead.
class IntValues {
public:
  explicit IntValues(const KivIntCollectionI* collection)
      : collection_(collection), range_(collection && collection->isIntRange()) {
    // For a range array_ stays empty, and size() and operator[] go to the collection instead.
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

// Reads the values of a float or any collection through its value array.
template <class T>
class ArrayValues {
public:
  template <class Collection>
  explicit ArrayValues(const Collection* collection) {
    // A null collection leaves the array empty, which size() reports as 0.
    if (collection) array_ = collection->getArray();
  }
  KivInt size() const { return array_.isEmpty() ? 0 : array_.getSize(); }
  T operator[](KivInt i) const { return array_[i]; }

private:
  KivHandleArray<T> array_;
};

using NumValues = ArrayValues<KivNum>;
using AnyValues = ArrayValues<KivAny>;

// The reset of every family: with a collection, the position goes before the first element and
// the first step is taken; without one, the iterator stands on nothing.
template <class Next>
KivBool restartWalk(const KivDiscreteDataCollectionI* collection, KivInt& position, Next next) {
  if (!collection) return 0;
  position = -1;
  return next() ? 1 : 0;
}

// The step of the default integer and float iterators: on to the next value inside [lb, ub]; at
// the end the position is the size. Answers whether a value was found.
template <class Values, class T>
KivBool nextInWindow(const Values& values, KivInt& position, T lb, T ub, T& current) {
  // For the values 3, 8, 12 and the window [5, 10], the first call starts at -1, passes 3 and
  // stops on 8 at position 1. The second passes 12, sets the position to 3 and answers 0. Later
  // calls stay there, and current keeps the last value found.
  KivInt n = values.size();
  while (position + 1 < n) {
    ++position;
    T v = values[position];
    // Both comparisons are false for a NaN, so such a value is skipped even in an unlimited
    // window.
    if (lb <= v && v <= ub) {
      current = v;
      return 1;
    }
  }
  position = n;
  return 0;
}

// The smallest or largest value of a whole collection, for the default iterators.
template <class Values, class T, class Better>
T extremeOf(const Values& values, T start, Better better) {
  return KivExtremeValue(
      values.size(), [&](KivInt i) { return values[i]; }, start, better);
}

}  // namespace

// ---- base ----------------------------------------------------------------------------------------

KivDataIterator::KivDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection)
    : KivMemoryManagerObjectI(allocatorOf(allocator, collection)), collection_(collection), ok_(0) {}

KivDataIterator::KivDataIterator(KivDiscreteDataCollectionI* collection) : KivDataIterator(nullptr, collection) {}

KivDataIterator::~KivDataIterator() = default;

// The walk is not restarted: position_ and ok_ still describe the previous collection until
// reset() runs. An allocator already in place is kept.
void KivDataIterator::setCollection(KivDiscreteDataCollectionI* collection) {
  collection_ = collection;
  if (!memoryManager_) memoryManager_ = allocatorOf(nullptr, collection);
}

void KivDataIterator::reset() {}

bool KivDataIterator::isOpen() const { return false; }

// ---- integer family ------------------------------------------------------------------------------

KivIntDataIterator::KivIntDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection, KivInt lb,
                                       KivInt ub)
    : KivDataIterator(allocator, collection), lb_(lb), ub_(ub), current_(0), position_(0) {}

KivIntDataIterator::KivIntDataIterator(KivDiscreteDataCollectionI* collection, KivInt lb, KivInt ub)
    : KivIntDataIterator(nullptr, collection, lb, ub) {}

KivIntDataIterator::~KivIntDataIterator() = default;

void KivIntDataIterator::reset() {
  ok_ = restartWalk(collection_, position_, [this] { return next(); });
}

KivInt KivIntDataIterator::getMin() const { return -KivIntMax; }
KivInt KivIntDataIterator::getMax() const { return KivIntMax; }

void KivIntDataIterator::setBounds(KivInt l, KivInt u) {
  // The bounds are clamped to the integer limits. The answer of the window test is then replaced
  // by that of reset(), so in the default iterator an inverted window such as [7, 3] ends with no
  // value found.
  ok_ = KivOpenWindow(lb_, ub_, current_, std::max(l, -KivIntMax), std::min(u, KivIntMax));
  reset();
}

// Cuts the window down to its overlap with [l, u] and cannot widen it: [0, 10] narrowed by 4 and
// 20 becomes [4, 10]. Nothing is searched, so position_ stays, current_ becomes 4 whether or not
// the collection holds it, and ok_ just says that the window is not empty. Call reset() afterwards
// to stand on an element.
void KivIntDataIterator::narrowBounds(KivInt l, KivInt u) {
  ok_ = KivOpenWindow(lb_, ub_, current_, std::max(lb_, l), std::min(ub_, u));
}

// ---- float family --------------------------------------------------------------------------------

KivNumDataIterator::KivNumDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection)
    : KivDataIterator(allocator, collection),
      lb_(-dataIteratorPlusInfinity),
      ub_(dataIteratorPlusInfinity),
      current_(0),
      position_(0) {}

KivNumDataIterator::KivNumDataIterator(KivDiscreteDataCollectionI* collection)
    : KivNumDataIterator(nullptr, collection) {}

KivNumDataIterator::~KivNumDataIterator() = default;

void KivNumDataIterator::reset() {
  ok_ = restartWalk(collection_, position_, [this] { return next(); });
}

void KivNumDataIterator::setBounds(KivNum l, KivNum u) {
  ok_ =
      KivOpenWindow(lb_, ub_, current_, std::max(l, -dataIteratorPlusInfinity), std::min(u, dataIteratorPlusInfinity));
  reset();
}

KivNum KivNumDataIterator::getMin() const { return -dataIteratorPlusInfinity; }
KivNum KivNumDataIterator::getMax() const { return dataIteratorPlusInfinity; }

// std::max and std::min return their first argument when the comparison is false, so a NaN bound
// leaves that side of the window as it was.
void KivNumDataIterator::narrowBounds(KivNum l, KivNum u) {
  ok_ = KivOpenWindow(lb_, ub_, current_, std::max(lb_, l), std::min(ub_, u));
}

// ---- any family ----------------------------------------------------------------------------------

KivAnyDataIterator::KivAnyDataIterator(KivGenAlloc* allocator, KivDiscreteDataCollectionI* collection)
    : KivDataIterator(allocator, collection), current_(nullptr), position_(0) {}

KivAnyDataIterator::KivAnyDataIterator(KivDiscreteDataCollectionI* collection)
    : KivAnyDataIterator(nullptr, collection) {}

KivAnyDataIterator::~KivAnyDataIterator() = default;

void KivAnyDataIterator::reset() {
  ok_ = restartWalk(collection_, position_, [this] { return next(); });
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
  AnyValues values(anyCollectionOf(collection_));
  for (KivInt i = 0, n = values.size(); i < n; ++i) {
    if (values[i] == element) {
      ok_ = 1;
      break;
    }
  }
}

// ---- default iterators ---------------------------------------------------------------------------

KivIntDefaultDataIterator::~KivIntDefaultDataIterator() = default;

bool KivIntDefaultDataIterator::next() {
  const KivIntCollectionI* collection = intCollectionOf(collection_);
  // A side of the window at the integer limit is open: a set may hold integers beyond 2^53 (read
  // by a connector or written in the model), which a walk over the whole set visits.
  const KivInt lb = lb_ <= -KivIntMax ? std::numeric_limits<KivInt>::min() : lb_;
  const KivInt ub = ub_ >= KivIntMax ? std::numeric_limits<KivInt>::max() : ub_;
  // The reader is built anew at each step, while position_ and current_ carry the walk from one
  // step to the next. A collection that does not hold integers gives 0.
  ok_ = collection ? nextInWindow(IntValues(collection), position_, lb, ub, current_) : 0;
  return ok_ != 0;
}

// Covers the whole collection, not the window. Without an integer collection the answer is the
// limit -KivIntMax; an empty one gives KivIntMax, the start of the search.
KivInt KivIntDefaultDataIterator::getMin() const {
  const KivIntCollectionI* collection = intCollectionOf(collection_);
  if (!collection) return -KivIntMax;
  return extremeOf(IntValues(collection), KivIntMax, std::less<KivInt>());
}

KivInt KivIntDefaultDataIterator::getMax() const {
  const KivIntCollectionI* collection = intCollectionOf(collection_);
  if (!collection) return KivIntMax;
  return extremeOf(IntValues(collection), -KivIntMax, std::greater<KivInt>());
}

KivNumDefaultDataIterator::~KivNumDefaultDataIterator() = default;

bool KivNumDefaultDataIterator::next() {
  const KivNumCollectionI* collection = numCollectionOf(collection_);
  ok_ = collection ? nextInWindow(NumValues(collection), position_, lb_, ub_, current_) : 0;
  return ok_ != 0;
}

// Follows the integer version with infinities as limits: an empty collection gives plus infinity,
// a missing one minus infinity.
KivNum KivNumDefaultDataIterator::getMin() const {
  const KivNumCollectionI* collection = numCollectionOf(collection_);
  if (!collection) return -dataIteratorPlusInfinity;
  return extremeOf(NumValues(collection), dataIteratorPlusInfinity, std::less<KivNum>());
}

KivNum KivNumDefaultDataIterator::getMax() const {
  const KivNumCollectionI* collection = numCollectionOf(collection_);
  if (!collection) return dataIteratorPlusInfinity;
  return extremeOf(NumValues(collection), -dataIteratorPlusInfinity, std::greater<KivNum>());
}

KivAnyDefaultDataIterator::~KivAnyDefaultDataIterator() = default;

bool KivAnyDefaultDataIterator::next() {
  const KivAnyCollectionI* collection = anyCollectionOf(collection_);
  if (!collection) {
    ok_ = 0;
    return false;
  }
  AnyValues values(collection);
  KivInt n = values.size();
  // The position stops at the size: with two elements it runs 0, 1, 2 and stays at 2. current_
  // then still holds the last element, so ok_ has to be tested before current_ is used.
  if (position_ < n) ++position_;
  ok_ = position_ < n ? 1 : 0;
  if (ok_) current_ = values[position_];
  return ok_ != 0;
}

// ---- dummy iterators -----------------------------------------------------------------------------

KivDummyIntDataIterator::KivDummyIntDataIterator(KivGenAlloc* allocator)
    : KivIntDataIterator(allocator, nullptr, -KivIntMax, KivIntMax) {}
KivDummyIntDataIterator::~KivDummyIntDataIterator() = default;
// The iterator is built without a collection, so reset() answers 0 before it would reach this
// method.
bool KivDummyIntDataIterator::next() { return false; }

KivDummyNumDataIterator::KivDummyNumDataIterator(KivGenAlloc* allocator) : KivNumDataIterator(allocator, nullptr) {}
KivDummyNumDataIterator::~KivDummyNumDataIterator() = default;
bool KivDummyNumDataIterator::next() { return false; }

KivDummyAnyDataIterator::KivDummyAnyDataIterator(KivGenAlloc* allocator) : KivAnyDataIterator(allocator, nullptr) {}
KivDummyAnyDataIterator::~KivDummyAnyDataIterator() = default;
bool KivDummyAnyDataIterator::next() { return false; }
