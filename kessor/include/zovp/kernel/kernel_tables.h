// Shared tables and small reversible structures of the kernel: the kernel hash table, demon lists,
// the integer map and the clocks that time limits read.
#pragma once

#include <cstdint>

class ZovManagerI;
class ZovKSRConstraintI;
class ZovKSRDemonI;
class ZovKSRExprI;
class ZovReversibleAlloc;

// Chained hash table on the solver heap; insertions are recorded on the trail.
class ZovKSRHashTable {
public:
  // The hash an object was inserted with is kept beside it: lookups compare it before touching the
  // object, and growth moves entries by it.
  struct Node {
    void* object;
    Node* next;
    std::uint64_t hash;
  };
  using HashFunction = std::uint64_t (*)(const void* object);
  // `hash` is how the owner hashes its objects; the table itself goes by the hash each entry was
  // inserted with.
  ZovKSRHashTable(ZovManagerI* manager, std::int64_t buckets, double loadFactor, HashFunction hash);
  // Inserts an object at the bucket of its hash, reversibly; grows past the load factor.
  void insert(void* object, std::uint64_t hash);
  Node* bucket(std::uint64_t hash) const { return buckets_[slotOf(hash)]; }
  // The bucket of a hash: its bits mixed, so that keys made from aligned addresses spread.
  std::uint64_t slotOf(std::uint64_t hash) const {
    return ((hash * 0x9E3779B97F4A7C15ull) >> 32) & static_cast<std::uint64_t>(bucketCount_ - 1);
  }
  std::int64_t getCount() const { return count_; }
  std::int64_t getBucketCount() const { return bucketCount_; }
  // Shared-object lookup: the first object of the hash's bucket of the given class token that
  // represents the key (expression table: ZovKSRExprI objects; constraint table: constraints).
  // Constraints with equal arguments have equal hashes, so only entries inserted with this hash are
  // asked.
  ZovKSRExprI* findExpr(std::uint64_t hash, std::int64_t typeInfo, const void* key) const;
  ZovKSRConstraintI* findConstraint(std::uint64_t hash, std::int64_t typeInfo, const void* key) const;

private:
  ZovManagerI* manager_;
  std::int64_t count_;
  std::int64_t bucketCount_;
  double loadFactor_;
  Node** buckets_;
};

// The kernel's table of shared constraints, open-addressed: a slot holds a constraint and the hash
// it was inserted with, so that a lookup reads one run of adjacent slots and asks a constraint only
// when its hash is the one looked for (a chained table would read a node elsewhere on the heap for
// every entry of the bucket: in a model of millions of constraints each such read is a cache miss).
// Insertions are recorded on the trail; a backtrack empties the slots filled since, the latest
// first, which leaves every earlier entry's run whole, and goes back to the slot array of the time.
// An insertion into a slot array made since the last choice point, whose pointer is on the trail,
// needs no record: the backtrack goes back to the earlier array and cuts this one off the heap.
class ZovKSRConstraintTable {
public:
  ZovKSRConstraintTable(ZovManagerI* manager, std::int64_t slots);
  void insert(ZovKSRConstraintI* constraint, std::uint64_t hash);
  // The constraint of the given class token that represents the key among those inserted with this
  // hash; of several, the one inserted last.
  ZovKSRConstraintI* findConstraint(std::uint64_t hash, std::int64_t typeInfo, const void* key) const;
  std::int64_t getCount() const { return count_; }
  std::int64_t getBucketCount() const { return slotCount_; }

private:
  struct Slot {
    ZovKSRConstraintI* constraint;
    std::uint64_t hash;
  };
  std::uint64_t homeOf(std::uint64_t hash) const {
    return ((hash * 0x9E3779B97F4A7C15ull) >> 32) & static_cast<std::uint64_t>(slotCount_ - 1);
  }
  void grow();
  ZovManagerI* manager_;
  std::int64_t count_;
  std::int64_t slotCount_;
  Slot* slots_;
  // The save stamp when the slot array was made: a backtrack that goes back to an earlier array
  // leaves a later stamp here, which never equals a save stamp again.
  std::uint64_t slotsStamp_;
  // The save stamp of the count's last record on the trail.
  std::uint64_t countStamp_;
  // Whether the growth that made the slot array recorded the earlier array on the trail.
  bool slotsRecorded_ = false;
};

// Hash of an interned integer array's elements.
std::uint64_t ZovHashIntArray(std::int64_t len, const std::int64_t* elements);

// Reversible, null-terminated list of demons that grows by doubling on the solver heap.
class ZovDemonList {
public:
  void init() {
    items_ = nullptr;
    count_ = 0;
    stamp_ = 0;
  }
  void append(ZovManagerI* manager, ZovKSRDemonI* demon);
  void prepend(ZovManagerI* manager, ZovKSRDemonI* demon);
  // Attaches unless already present.
  void add(ZovManagerI* manager, ZovKSRDemonI* demon);
  ZovKSRDemonI* const* begin() const { return items_; }
  std::int64_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::int64_t getCapacity() const;

private:
  void growFor(ZovManagerI* manager);
  ZovKSRDemonI** items_;
  std::int64_t count_;
  std::uint64_t stamp_;
};

// Growable array of variable pointers on the manager's general allocator: first capacity 4, then
// doubling.
struct ZovDoublingArray {
  std::int64_t count;
  std::int64_t capacity;
  ZovReversibleAlloc* allocator;
  void** items;
  void init(ZovReversibleAlloc* alloc);
  void add(void* item);
};

// Integer-keyed map that switches from hashing to a direct array when its keys are dense enough.
class ZovIntMap {
public:
  static constexpr std::int64_t Absent = INT64_MIN;
  explicit ZovIntMap(ZovManagerI* manager);
  // 0 when the key was already there, else 1.
  int add(std::int64_t key, std::int64_t value);
  void densify(double factor);
  bool contains(std::int64_t key) const;
  std::int64_t find(std::int64_t key) const;
  // Values in key order (dense) or bucket order (hash); count words from the manager.
  std::int64_t* values() const;
  std::int64_t getCount() const { return count_; }
  bool isDense() const { return dense_ != nullptr; }

private:
  struct Node {
    std::int64_t key;
    std::int64_t value;
    Node* next;
  };
  ZovManagerI* manager_;
  std::int64_t* dense_;
  std::int64_t count_;
  std::int64_t min_;
  std::int64_t max_;
  Node** buckets_;
  std::int64_t mask_;
  Node* sentinel_;
};

// Seconds since the base time of the wall clock.
double ZovElapsedTime();
double ZovClockSeconds();
void ZovResetElapsedBase();

// Accumulating timer over a clock function.
struct ZovTimer {
  double accumulated = 0;
  double start = -1.0;
  double (*clock)() = nullptr;
  void setup();
  void begin() { start = clock(); }
  void stop() {
    if (start >= 0) accumulated += clock() - start;
    start = -1.0;
  }
  double getTime() const { return start >= 0 ? accumulated + clock() - start : accumulated; }
};
