// Small containers of the scheduling engine: pointer lists that undo themselves on backtrack, plain
// growable pointer stacks, an indexed min-heap, a hash table that frees itself on backtrack,
// counting sets over a range of keys, step profiles, and sorts of index arrays that charge their
// work to the manager's work counter.
#pragma once

#include <cstdint>

class ZovAllocator;
class ZovManagerI;
class ZovsSchedulerI;

// The bounds of the scheduling engine: times lie in [KivIntervalMin, KivIntervalMax]; KivIntMax
// stands for an unbounded level or capacity.
inline constexpr std::int64_t ZovsIntMax = 9007199254740991LL;
inline constexpr std::int64_t ZovsIntMin = -ZovsIntMax;
inline constexpr std::int64_t ZovsHorizon = 4503599627370494LL;
inline constexpr std::int64_t ZovsTimeMin = -ZovsHorizon;
inline constexpr std::int64_t ZovsTimeMax = ZovsHorizon;

// The allocator that outlives choice points: the manager's pooled allocator, released with it.
ZovAllocator* ZovsPersistentAllocator(ZovManagerI* manager);

// A list of pointers on the manager heap; every change of a slot, of the count, of the capacity or of
// the items pointer is recorded on the trail first, so that backtracking restores the list exactly.
class ZovRevPtrStack {
public:
  void init(ZovManagerI* manager, std::int64_t n);
  void push(ZovManagerI* manager, void* pointer) { pushIndex(manager, pointer); }
  std::int64_t pushIndex(ZovManagerI* manager, void* pointer);
  // The last pointer fills the position (when it is not the last) and the count drops.
  void removeAt(ZovManagerI* manager, std::int64_t position);
  // False when the pointer is not in the list.
  bool remove(ZovManagerI* manager, void* pointer);
  // As removeAt; answers the pointer that moved into the position (null when none moved).
  void* takeLastInto(ZovManagerI* manager, std::int64_t position);
  void clearReversibly(ZovManagerI* manager);
  std::int64_t size() const { return top_; }
  std::int64_t capacity() const { return capacity_; }
  void* operator[](std::int64_t i) const { return items_[i]; }
  void** items() const { return items_; }

private:
  void grow(ZovManagerI* manager);
  void** items_ = nullptr;
  std::int64_t top_ = 0;
  std::int64_t capacity_ = 0;
};
// The registry form of the reversible list.
using ZovHeapPtrArray = ZovRevPtrStack;

// A growable pointer stack on an allocator that outlives choice points; not reversible.
class ZovsPtrStack {
public:
  void init(ZovAllocator* allocator, std::int64_t n);
  void push(void* pointer) {
    if (top_ == capacity_) grow();
    items_[top_++] = pointer;
  }
  void* pop() { return items_[--top_]; }
  void* top() const { return items_[top_ - 1]; }
  void grow();
  // Exactly n entries when the capacity is below n; the contents are kept.
  void reserve(std::int64_t n);
  void free();
  void clear() { top_ = 0; }
  bool empty() const { return top_ == 0; }
  std::int64_t size() const { return top_; }
  void* operator[](std::int64_t i) const { return items_[i]; }

private:
  ZovAllocator* allocator_ = nullptr;
  void** items_ = nullptr;
  std::int64_t capacity_ = 0;
  std::int64_t top_ = 0;
};

// A record of the indexed heap.
struct ZovsHeapRecord {
  double key;
  void* payload;
  std::int64_t position;  // -1 when out of the heap
};

// A min-heap of records by key; each record knows its position, so that lowering a key is one sift.
class ZovsIndexedHeap {
public:
  void init(ZovAllocator* allocator, std::int64_t n);
  void insert(ZovsHeapRecord* record);
  ZovsHeapRecord* popMin();
  void decreaseKey(std::int64_t position) { siftUp(position); }
  void clear();
  void free();
  bool empty() const { return top_ == 0; }
  std::int64_t size() const { return top_; }

private:
  void siftUp(std::int64_t position);
  void siftDown(std::int64_t position);
  ZovAllocator* allocator_ = nullptr;
  ZovsHeapRecord** items_ = nullptr;
  std::int64_t capacity_ = 0;
  std::int64_t top_ = 0;
};

// An integer hash table whose storage goes away when the search backtracks past its creation.
// Buckets hold their first entry; collisions are chained after it.
class ZovsSelfFreeingHashTable {
public:
  ZovsSelfFreeingHashTable(ZovManagerI* manager, std::int64_t defaultValue, std::int64_t loadPercentage);
  void insert(std::int64_t key, std::int64_t value);
  // The value of the key's first entry, or the default value.
  std::int64_t find(std::int64_t key) const;
  std::int64_t getBucketCount() const { return bucketCount_; }
  std::int64_t getCount() const { return count_; }
  std::int64_t getCollisions() const { return collisions_; }
  // Frees the chains and the buckets; the table is empty (0 buckets) afterwards.
  void release();

private:
  struct Node {
    std::int64_t key;
    std::int64_t value;
    Node* next;
  };
  std::uint64_t bucketOf(std::int64_t key) const;
  void rehash(std::int64_t n);
  void place(std::int64_t key, std::int64_t value);
  ZovManagerI* manager_;
  ZovAllocator* allocator_;
  std::int64_t bucketCount_ = 0;
  Node* buckets_ = nullptr;
  std::uint64_t multiplier_ = 0;
  std::uint64_t addend_ = 0;
  std::int64_t count_ = 0;
  std::int64_t loadPercentage_;
  std::int64_t threshold_ = 0;
  std::int64_t defaultValue_;
  std::int64_t collisions_ = 0;
};

// Counts and values per key of [first, last], with the list of keys counted since the last clear.
class ZovsCountingSet {
public:
  void init(ZovManagerI* manager, std::int64_t first, std::int64_t last);
  void add(std::int64_t key);
  void addWithValue(std::int64_t key, std::int64_t value);
  void clear();
  std::int64_t count(std::int64_t key) const { return counts_[key - first_]; }
  std::int64_t value(std::int64_t key) const { return values_[key - first_]; }
  std::int64_t listedCount() const { return listedCount_; }
  std::int64_t listedKey(std::int64_t i) const { return listed_[i]; }

private:
  std::int64_t* counts_ = nullptr;
  std::int64_t* values_ = nullptr;
  std::int64_t* listed_ = nullptr;
  std::int64_t listedCount_ = 0;
  std::int64_t first_ = 0;
  std::int64_t last_ = -1;
};

// A step function of time: entry k holds values[k] from times[k] until times[k + 1] (the last entry
// until the horizon).
class ZovsStepProfile {
public:
  void init(ZovAllocator* allocator);
  // Adds n steps (time, delta) to the profile.
  void addSteps(ZovManagerI* manager, std::int64_t n, const std::int64_t* times, const std::int64_t* deltas);
  // The largest (smallest) of base and the heights of the items covering each time.
  void buildUpperEnvelope(std::int64_t n, const std::int64_t* starts, const std::int64_t* ends,
                          const std::int64_t* heights, std::int64_t base);
  void buildLowerEnvelope(std::int64_t n, const std::int64_t* starts, const std::int64_t* ends,
                          const std::int64_t* heights, std::int64_t base);
  // Over the entries meeting [a, b): the largest value (-horizon when none), the smallest (+horizon).
  std::int64_t maxOver(std::int64_t a, std::int64_t b) const;
  std::int64_t minOver(std::int64_t a, std::int64_t b) const;
  void free();
  std::int64_t size() const { return count_; }
  std::int64_t timeAt(std::int64_t k) const { return times_[k]; }
  std::int64_t valueAt(std::int64_t k) const { return values_[k]; }

private:
  void reserve(std::int64_t n);
  void buildEnvelope(std::int64_t n, const std::int64_t* starts, const std::int64_t* ends, const std::int64_t* heights,
                     std::int64_t base, bool upper);
  ZovAllocator* allocator_ = nullptr;
  std::int64_t capacity_ = 0;
  std::int64_t count_ = 0;
  std::int64_t* times_ = nullptr;
  std::int64_t* values_ = nullptr;
};

// Sorts indices by keys[index], ascending, charging the manager's work counter. The shaker sort
// answers whether some index moved; after three pairs of passes it hands the rest to the heap sort.
bool ZovsShakerSort(ZovsSchedulerI* scheduler, const std::int64_t* keys, std::int64_t* indices, std::int64_t n);
void ZovsHeapSort(ZovsSchedulerI* scheduler, const std::int64_t* keys, std::int64_t* indices, std::int64_t n);
// The same on a bare manager, with the scratch storage taken from the persistent allocator.
bool ZovsShakerSort(ZovManagerI* manager, const std::int64_t* keys, std::int64_t* indices, std::int64_t n);
void ZovsHeapSort(ZovManagerI* manager, const std::int64_t* keys, std::int64_t* indices, std::int64_t n);
