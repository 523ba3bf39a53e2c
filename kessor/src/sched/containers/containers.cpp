/*
 * Provides the storage and ordering helpers of a constraint scheduler: pointer lists, an indexed
 * heap, a hash table, a counting set, step functions over time and index sorts. They differ in how
 * their memory lives. The reversible list takes arrays from the manager and saves a field or slot
 * before overwriting it, while the stack, heap, hash table and step profile use a ZovAllocator and
 * hand their arrays back themselves. The sorts leave the keys alone and permute an index array,
 * charging their effort to the manager through addWork. Step profiles rely on the heap sort to
 * merge new steps in time order.
 */
#include "zovp/sched/containers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/sched/sort_support.h"

// The allocator stays the manager's own; callers only borrow its address. Arrays taken from it
// must be returned with the element count they were allocated with.
ZovAllocator* ZovsPersistentAllocator(ZovManagerI* manager) { return &manager->getFastAllocator(); }

// ---------------------------------------------------------------------------------------------
// Reversible pointer list

void ZovRevPtrStack::init(ZovManagerI* manager, std::int64_t n) {
  // At least two slots, so that doubling in grow always yields a larger capacity. Nothing is saved
  // here: a caller that initialises during search has to save the fields first.
  capacity_ = std::max<std::int64_t>(n, 2);
  items_ = static_cast<void**>(manager->alloc(sizeof(void*) * static_cast<std::uint64_t>(capacity_)));
  top_ = 0;
}

// Moves the list to a block twice as large. The old block is neither changed nor freed, because
// restoring the saved items_ makes it the live array again.
void ZovRevPtrStack::grow(ZovManagerI* manager) {
  std::int64_t capacity = capacity_ * 2;
  auto** items = static_cast<void**>(manager->alloc(sizeof(void*) * static_cast<std::uint64_t>(capacity)));
  if (top_ > 0) std::memcpy(items, items_, sizeof(void*) * static_cast<std::uint64_t>(top_));
  // Both fields are saved before either is overwritten, so that pointer and capacity go back as a
  // matching pair.
  manager->saveValue(&capacity_);
  manager->saveValue(&items_);
  capacity_ = capacity;
  items_ = items;
}

// Appends the pointer and returns its slot. The index holds only until a removal, since removing
// another entry can move the last one into a different slot.
std::int64_t ZovRevPtrStack::pushIndex(ZovManagerI* manager, void* pointer) {
  if (!items_) {
    // A list made empty during search takes its storage on the search heap: undone on backtracking.
    manager->saveValue(&items_);
    manager->saveValue(&capacity_);
    // init overwrites items_ and capacity_ without saving them, so the two saves have to come
    // first.
    init(manager, 2);
  }
  if (top_ == capacity_) grow(manager);
  std::int64_t position = top_;
  // The slot past the top may still hold an entry that was removed earlier. With three entries, a
  // removal lowers top_ to 2 and the next push writes slot 2; going back to top_ 3 is right only
  // if the old content of slot 2 returns as well.
  manager->saveValue(&items_[position]);
  items_[position] = pointer;
  manager->saveValue(&top_);
  ++top_;
  return position;
}

void ZovRevPtrStack::removeAt(ZovManagerI* manager, std::int64_t position) { takeLastInto(manager, position); }

// Removes in constant time by filling the hole with the last entry, so order is not kept. The
// result is the entry that moved, letting a caller correct an index it stored, or null if the last
// entry itself was removed. For A, B, C and position 0 the list becomes C, B and C is returned.
// The position must lie in [0, top_), so the list must not be empty.
void* ZovRevPtrStack::takeLastInto(ZovManagerI* manager, std::int64_t position) {
  void* moved = nullptr;
  std::int64_t last = top_ - 1;
  if (position != last) {
    manager->saveValue(&items_[position]);
    items_[position] = items_[last];
    moved = items_[position];
  }
  manager->saveValue(&top_);
  --top_;
  return moved;
}

// Linear search that removes the first match only; a pointer pushed twice keeps its other entry.
// Returns false and saves nothing if the pointer is absent.
bool ZovRevPtrStack::remove(ZovManagerI* manager, void* pointer) {
  for (std::int64_t i = 0; i < top_; ++i) {
    if (items_[i] == pointer) {
      removeAt(manager, i);
      return true;
    }
  }
  return false;
}

void ZovRevPtrStack::clearReversibly(ZovManagerI* manager) {
  if (top_ == 0) return;
  // Saving the count is enough: the slots keep their pointers, and later pushes save each slot
  // they overwrite.
  manager->saveValue(&top_);
  top_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Persistent pointer stack

void ZovsPtrStack::init(ZovAllocator* allocator, std::int64_t n) {
  allocator_ = allocator;
  // The floor of 16 also keeps the capacity above zero, which doubling in grow depends on.
  capacity_ = std::max<std::int64_t>(n, 16);
  items_ = allocator_->allocateArray<void*>(static_cast<std::uint64_t>(capacity_));
  top_ = 0;
}

void ZovsPtrStack::grow() {
  std::int64_t capacity = capacity_ * 2;
  auto** items = allocator_->allocateArray<void*>(static_cast<std::uint64_t>(capacity));
  if (top_ > 0) std::memcpy(items, items_, sizeof(void*) * static_cast<std::uint64_t>(top_));
  // The old array is freed with its old size, so capacity_ may change only after this call.
  allocator_->freeArray(items_, static_cast<std::uint64_t>(capacity_));
  items_ = items;
  capacity_ = capacity;
}

// Grows to exactly n, not to a doubled size, and keeps the entries. It never shrinks the stack.
void ZovsPtrStack::reserve(std::int64_t n) {
  if (capacity_ >= n) return;
  auto** items = allocator_->allocateArray<void*>(static_cast<std::uint64_t>(n));
  if (top_ > 0) std::memcpy(items, items_, sizeof(void*) * static_cast<std::uint64_t>(top_));
  allocator_->freeArray(items_, static_cast<std::uint64_t>(capacity_));
  items_ = items;
  capacity_ = n;
}

void ZovsPtrStack::free() {
  if (items_) allocator_->freeArray(items_, static_cast<std::uint64_t>(capacity_));
  items_ = nullptr;
  capacity_ = 0;
  top_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Indexed min-heap (positions from 1)

void ZovsIndexedHeap::init(ZovAllocator* allocator, std::int64_t n) {
  allocator_ = allocator;
  capacity_ = std::max<std::int64_t>(n, 16);
  // Slot 0 stays unused so that the children of p are 2p and 2p + 1; hence one element more than
  // the capacity, here and in each matching free.
  items_ = allocator_->allocateArray<ZovsHeapRecord*>(static_cast<std::uint64_t>(capacity_ + 1));
  top_ = 0;
}

// The heap stores pointers to the caller's records and writes each record's place into its
// position field. A record must therefore outlive its stay in the heap, and its key must not
// change there without a sift.
void ZovsIndexedHeap::insert(ZovsHeapRecord* record) {
  if (capacity_ == top_ + 1) {
    std::int64_t capacity = capacity_ * 2;
    auto** items = allocator_->allocateArray<ZovsHeapRecord*>(static_cast<std::uint64_t>(capacity + 1));
    // Copies slots 0 to top_; the unused slot 0 is included, which gives the + 1.
    std::memcpy(items, items_, sizeof(void*) * static_cast<std::uint64_t>(top_ + 1));
    allocator_->freeArray(items_, static_cast<std::uint64_t>(capacity_ + 1));
    items_ = items;
    capacity_ = capacity;
  }
  ++top_;
  items_[top_] = record;
  record->position = top_;
  siftUp(top_);
}

// Carries the record in r and shifts larger parents down into the hole, writing r once at the end.
// Parents with an equal key stay put. Each shifted record gets its new position at once.
void ZovsIndexedHeap::siftUp(std::int64_t position) {
  ZovsHeapRecord* r = items_[position];
  while (position > 1) {
    std::int64_t parent = position / 2;
    if (items_[parent]->key <= r->key) break;
    items_[position] = items_[parent];
    items_[position]->position = position;
    position = parent;
  }
  items_[position] = r;
  r->position = position;
}

void ZovsIndexedHeap::siftDown(std::int64_t position) {
  ZovsHeapRecord* r = items_[position];
  for (;;) {
    std::int64_t child = position * 2;
    if (child > top_) break;
    // Picks the smaller child; the test child < top_ keeps the read of child + 1 inside the heap
    // when the last parent has a single child.
    if (child < top_ && items_[child + 1]->key < items_[child]->key) ++child;
    if (items_[child]->key >= r->key) break;
    items_[position] = items_[child];
    items_[position]->position = position;
    position = child;
  }
  items_[position] = r;
  r->position = position;
}

// Returns the record with the smallest key, or null on an empty heap. The last record takes the
// root and sinks to its place.
ZovsHeapRecord* ZovsIndexedHeap::popMin() {
  if (top_ == 0) return nullptr;
  ZovsHeapRecord* best = items_[1];
  items_[1] = items_[top_];
  --top_;
  if (top_ > 0) siftDown(1);
  // A position of -1 marks a record as being outside the heap; clear sets the same mark on the
  // records it drops.
  best->position = -1;
  return best;
}

void ZovsIndexedHeap::clear() {
  for (std::int64_t i = 1; i <= top_; ++i) items_[i]->position = -1;
  top_ = 0;
}

void ZovsIndexedHeap::free() {
  if (items_) allocator_->freeArray(items_, static_cast<std::uint64_t>(capacity_ + 1));
  items_ = nullptr;
  capacity_ = 0;
  top_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Self-freeing hash table

namespace {
constexpr std::uint64_t HashModulus = 3037000493ULL;

// Goal that empties the table when executed. It holds a plain pointer, so the table must still
// exist at the same address at that moment.
class ZovsHashTableDeallocI : public ZovKSRGoalI {
public:
  ZovsHashTableDeallocI(ZovManagerI* manager, ZovsSelfFreeingHashTable* table) : ZovKSRGoalI(manager), table_(table) {}
  ZovKSRGoalI* execute() override {
    table_->release();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsHashTableDealloc"; }

private:
  ZovsSelfFreeingHashTable* table_;
};

std::uint64_t drawParameter(ZovManagerI* manager) {
  ZovKSRRandomI* random = manager->getRandom();
  return static_cast<std::uint64_t>(random->getInt(std::numeric_limits<std::int64_t>::max()));
}
}  // namespace

ZovsSelfFreeingHashTable::ZovsSelfFreeingHashTable(ZovManagerI* manager, std::int64_t defaultValue,
                                                   std::int64_t loadPercentage)
    : manager_(manager),
      allocator_(ZovsPersistentAllocator(manager)),
      loadPercentage_(loadPercentage),
      defaultValue_(defaultValue) {
  // Registered on construction, before any bucket exists; release copes with a table that never
  // received a key.
  manager->addReversibleGoal(manager->make<ZovsHashTableDeallocI>(manager, this));
}

// Maps a key to a bucket with the current multiplier, addend and bucket count. It needs a nonzero
// bucketCount_, and any change to the three values makes existing placements invalid. The product
// wraps in unsigned 64-bit arithmetic before the modulus is taken.
std::uint64_t ZovsSelfFreeingHashTable::bucketOf(std::int64_t key) const {
  std::uint64_t h = (static_cast<std::uint64_t>(key) * multiplier_ + addend_) % HashModulus;
  return h % static_cast<std::uint64_t>(bucketCount_);
}

void ZovsSelfFreeingHashTable::place(std::int64_t key, std::int64_t value) {
  ++count_;
  Node& head = buckets_[bucketOf(key)];
  // A head key of -1 means an empty bucket, so -1 is not usable as a key.
  if (head.key == -1) {
    head.key = key;
    head.value = value;
    return;
  }
  // The first entry of a bucket sits in the bucket array itself; only further ones need a node,
  // linked in directly behind the head.
  auto* node = static_cast<Node*>(allocator_->allocate(sizeof(Node)));
  *node = Node{key, value, head.next};
  head.next = node;
  ++collisions_;
}

void ZovsSelfFreeingHashTable::insert(std::int64_t key, std::int64_t value) {
  // An empty table has count and threshold both 0, so the first insert allocates 256 buckets.
  // Later the table doubles on reaching the threshold: with a load percentage of 75, 256 buckets
  // give 192, and the 193rd insert first grows to 512. Existing keys are not looked up, so
  // inserting a key twice stores two entries.
  if (count_ == threshold_) rehash(bucketCount_ == 0 ? 256 : 2 * bucketCount_);
  place(key, value);
}

std::int64_t ZovsSelfFreeingHashTable::find(std::int64_t key) const {
  // Without buckets there is nothing to index, and bucketOf would divide by zero.
  if (bucketCount_ == 0) return defaultValue_;
  const Node& head = buckets_[bucketOf(key)];
  if (head.key == -1) return defaultValue_;
  for (const Node* n = &head; n; n = n->next)
    if (n->key == key) return n->value;
  return defaultValue_;
}

// Replaces the bucket array and places the old entries anew under freshly drawn hash parameters.
// Bucket count, multiplier and addend must be set before the first place call, which reads them
// through bucketOf.
void ZovsSelfFreeingHashTable::rehash(std::int64_t n) {
  Node* old = buckets_;
  std::int64_t oldCount = bucketCount_;
  buckets_ = allocator_->allocateArray<Node>(static_cast<std::uint64_t>(n));
  for (std::int64_t i = 0; i < n; ++i) buckets_[i] = Node{-1, defaultValue_, nullptr};
  bucketCount_ = n;
  multiplier_ = drawParameter(manager_);
  addend_ = drawParameter(manager_);
  // place counts entries and collisions again, so both start from zero.
  count_ = 0;
  collisions_ = 0;
  threshold_ = n * loadPercentage_ / 100;
  for (std::int64_t b = oldCount - 1; b >= 0; --b) {
    Node& head = old[b];
    if (head.key != -1) place(head.key, head.value);
    for (Node* c = head.next; c;) {
      // The successor is read first because the node is freed before the loop moves on; its entry
      // has by then been copied to the new table.
      Node* next = c->next;
      place(c->key, c->value);
      allocator_->free(c, sizeof(Node));
      c = next;
    }
  }
  if (old) allocator_->freeArray(old, static_cast<std::uint64_t>(oldCount));
}

// Frees the chained nodes, then the bucket array. Zeroing count and threshold together leaves the
// table in its empty state, so a second call does nothing and a later insert would allocate again.
void ZovsSelfFreeingHashTable::release() {
  for (std::int64_t b = 0; b < bucketCount_; ++b) {
    for (Node* c = buckets_[b].next; c;) {
      Node* next = c->next;
      allocator_->free(c, sizeof(Node));
      c = next;
    }
  }
  if (buckets_) allocator_->freeArray(buckets_, static_cast<std::uint64_t>(bucketCount_));
  buckets_ = nullptr;
  bucketCount_ = 0;
  count_ = 0;
  collisions_ = 0;
  threshold_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Counting set

void ZovsCountingSet::init(ZovManagerI* manager, std::int64_t first, std::int64_t last) {
  first_ = first;
  last_ = last;
  std::int64_t n = last - first + 1;
  if (n < 0) n = 0;
  auto bytes = static_cast<std::uint64_t>(n) * 8;
  // One block serves two arrays of n entries: the counts, then the list of keys seen. For the
  // range 10 to 14, n is 5 and listed_ starts at counts_ + 5. A reversed range is treated as
  // empty.
  counts_ = static_cast<std::int64_t*>(manager->alloc(2 * bytes));
  values_ = static_cast<std::int64_t*>(manager->alloc(bytes));
  if (n > 0) {
    std::memset(counts_, 0, bytes);
    std::memset(values_, 0, bytes);
  }
  listed_ = counts_ + n;
  listedCount_ = 0;
}

void ZovsCountingSet::add(std::int64_t key) {
  std::int64_t& c = counts_[key - first_];
  // A key is listed only when its count leaves zero, so it appears once and n list slots suffice.
  // The key must lie within first_ and last_; this is not checked.
  if (c == 0) listed_[listedCount_++] = key;
  ++c;
}

void ZovsCountingSet::addWithValue(std::int64_t key, std::int64_t value) {
  add(key);
  // The value is overwritten, not summed: the latest one for a key stays.
  values_[key - first_] = value;
}

// Resets just the listed keys, so the cost follows the number of distinct keys added and not the
// width of the range.
void ZovsCountingSet::clear() {
  for (std::int64_t i = 0; i < listedCount_; ++i) {
    counts_[listed_[i] - first_] = 0;
    values_[listed_[i] - first_] = 0;
  }
  listedCount_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Step profile

void ZovsStepProfile::init(ZovAllocator* allocator) {
  allocator_ = allocator;
  capacity_ = 0;
  count_ = 0;
  times_ = nullptr;
  values_ = nullptr;
}

// Makes room but does not preserve the steps: if the arrays must grow, free drops them and count_
// becomes 0. Callers copy what they still need beforehand.
void ZovsStepProfile::reserve(std::int64_t n) {
  if (capacity_ >= n) return;
  free();
  capacity_ = n;
  times_ = allocator_->allocateArray<std::int64_t>(static_cast<std::uint64_t>(n));
  values_ = allocator_->allocateArray<std::int64_t>(static_cast<std::uint64_t>(n));
}

void ZovsStepProfile::free() {
  if (times_) {
    allocator_->freeArray(times_, static_cast<std::uint64_t>(capacity_));
    allocator_->freeArray(values_, static_cast<std::uint64_t>(capacity_));
  }
  times_ = nullptr;
  values_ = nullptr;
  capacity_ = 0;
  count_ = 0;
}

// Adds n changes to the profile. The stored levels are turned back into differences, joined with
// the new deltas, sorted by time and summed up again. Levels 2 at time 0 and 6 at time 5 become
// deltas 2 and 4; a further delta of -3 at time 5 gives levels 2 and 3.
void ZovsStepProfile::addSteps(ZovManagerI* manager, std::int64_t n, const std::int64_t* times,
                               const std::int64_t* deltas) {
  std::int64_t total = count_ + n;
  std::vector<std::int64_t> t(static_cast<std::size_t>(total));
  std::vector<std::int64_t> d(static_cast<std::size_t>(total));
  std::int64_t previous = 0;
  for (std::int64_t k = 0; k < count_; ++k) {
    t[k] = times_[k];
    d[k] = values_[k] - previous;
    previous = values_[k];
  }
  for (std::int64_t k = 0; k < n; ++k) {
    t[count_ + k] = times[k];
    d[count_ + k] = deltas[k];
  }
  std::vector<std::int64_t> order(static_cast<std::size_t>(total));
  for (std::int64_t k = 0; k < total; ++k) order[k] = k;
  ZovsHeapSort(manager, t.data(), order.data(), total);
  // Comes after the copy into t and d, since the stored arrays are discarded or overwritten from
  // here on.
  reserve(total);
  count_ = 0;
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < total; ++i) {
    std::int64_t k = order[i];
    sum += d[k];
    // Changes at the same time collapse into one step holding the sum after the last of them, so
    // their order in the sort does not matter.
    if (count_ > 0 && times_[count_ - 1] == t[k]) {
      values_[count_ - 1] = sum;
    } else {
      times_[count_] = t[k];
      values_[count_] = sum;
      ++count_;
    }
  }
}

// Replaces the profile by the highest (upper) or lowest height over time, never falling below or
// rising above base respectively. Intervals are half-open. With base 0, height 3 on [2, 6) and
// height 5 on [4, 9) give 0 from ZovsTimeMin, 3 from 2, 5 from 4, 5 from 6 and 0 from 9.
// Neighbouring pieces of equal height are not merged.
void ZovsStepProfile::buildEnvelope(std::int64_t n, const std::int64_t* starts, const std::int64_t* ends,
                                    const std::int64_t* heights, std::int64_t base, bool upper) {
  std::vector<std::int64_t> t;
  t.reserve(static_cast<std::size_t>(2 * n + 2));
  t.push_back(ZovsTimeMin);
  t.push_back(ZovsTimeMax);
  // Intervals that are empty or do not pass base cannot change the result and add no breakpoints.
  // Both loops must apply the same test, as the second expects its starts among the times.
  auto counts = [&](std::int64_t j) { return starts[j] < ends[j] && (upper ? heights[j] > base : heights[j] < base); };
  for (std::int64_t j = 0; j < n; ++j) {
    if (!counts(j)) continue;
    t.push_back(starts[j]);
    t.push_back(ends[j]);
  }
  std::sort(t.begin(), t.end());
  t.erase(std::unique(t.begin(), t.end()), t.end());
  reserve(static_cast<std::int64_t>(t.size()));
  count_ = static_cast<std::int64_t>(t.size());
  for (std::int64_t k = 0; k < count_; ++k) {
    times_[k] = t[k];
    values_[k] = base;
  }
  for (std::int64_t j = 0; j < n; ++j) {
    if (!counts(j)) continue;
    // The start is itself a breakpoint, so the search lands exactly on it, and since the end is
    // one too, the interval covers whole pieces.
    std::int64_t k = std::lower_bound(t.begin(), t.end(), starts[j]) - t.begin();
    for (; k < count_ && times_[k] < ends[j]; ++k)
      values_[k] = upper ? std::max(values_[k], heights[j]) : std::min(values_[k], heights[j]);
  }
}

void ZovsStepProfile::buildUpperEnvelope(std::int64_t n, const std::int64_t* starts, const std::int64_t* ends,
                                         const std::int64_t* heights, std::int64_t base) {
  buildEnvelope(n, starts, ends, heights, base, true);
}

void ZovsStepProfile::buildLowerEnvelope(std::int64_t n, const std::int64_t* starts, const std::int64_t* ends,
                                         const std::int64_t* heights, std::int64_t base) {
  buildEnvelope(n, starts, ends, heights, base, false);
}

// Largest level over the half-open window [a, b), scanning all pieces. A piece lasts until the
// next time, the last one until ZovsTimeMax. If no piece overlaps, ZovsTimeMin is returned.
std::int64_t ZovsStepProfile::maxOver(std::int64_t a, std::int64_t b) const {
  std::int64_t best = ZovsTimeMin;
  bool found = false;
  for (std::int64_t k = 0; k < count_; ++k) {
    std::int64_t end = k + 1 < count_ ? times_[k + 1] : ZovsTimeMax;
    if (times_[k] < b && end > a) {
      best = found ? std::max(best, values_[k]) : values_[k];
      found = true;
    }
  }
  return best;
}

// Counterpart of maxOver with the same window rule; without an overlap it returns ZovsTimeMax.
std::int64_t ZovsStepProfile::minOver(std::int64_t a, std::int64_t b) const {
  std::int64_t best = ZovsTimeMax;
  bool found = false;
  for (std::int64_t k = 0; k < count_; ++k) {
    std::int64_t end = k + 1 < count_ ? times_[k + 1] : ZovsTimeMax;
    if (times_[k] < b && end > a) {
      best = found ? std::min(best, values_[k]) : values_[k];
      found = true;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Sorts

void ZovsHeapSortInto(ZovManagerI* manager, const std::int64_t* keys, std::int64_t* indices, std::int64_t n,
                      ZovsSortPair* pairs) {
  if (n <= 0) return;
  // A 1-based heap of pairs; an even count gets a sentinel so that every parent has two children.
  std::int64_t size = n;
  for (std::int64_t i = 0; i < n; ++i) pairs[i + 1] = ZovsSortPair{indices[i], keys[indices[i]]};
  if (n % 2 == 0) pairs[n + 1] = ZovsSortPair{-1, std::numeric_limits<std::int64_t>::max()};
  std::int64_t last = n % 2 == 0 ? n + 1 : n;
  std::int64_t steps = 0;
  auto sift = [&](std::int64_t p, std::int64_t limit) {
    ZovsSortPair x = pairs[p];
    for (;;) {
      std::int64_t c = 2 * p;
      if (c > limit) break;
      if (c < limit && pairs[c + 1].key < pairs[c].key) ++c;
      if (pairs[c].key >= x.key) break;
      pairs[p] = pairs[c];
      p = c;
      ++steps;
    }
    pairs[p] = x;
  };
  // Builds the heap from the last parent upwards, so both subtrees are already heaps when a node
  // is sifted.
  for (std::int64_t p = last / 2; p >= 1; --p) sift(p, last);
  manager->addWork(85.3182375395 + 5.5391289554 * static_cast<double>(n) + 10.5646087362 * static_cast<double>(steps));
  steps = 0;
  for (std::int64_t i = 0; i < size; ++i) {
    indices[i] = pairs[1].index;
    pairs[1] = pairs[last];
    // The heap keeps its size during extraction: removed entries are replaced by sentinels that
    // sink below smaller keys, so last can stay fixed.
    pairs[last] = ZovsSortPair{-1, std::numeric_limits<std::int64_t>::max()};
    sift(1, last);
  }
  manager->addWork(128.015094653 + 11.2282971637 * static_cast<double>(steps));
}

namespace {

// One bubble pass of the shaker sort over [lo, hi], upwards or downwards, without branches on the
// keys (the lists it meets after a backtrack are out of order at random): the element carried along
// is the larger (upwards) or smaller (downwards) one so far. Returns the exchanges made and sets
// the position of the last one.
template <bool Up>
std::int64_t containersShakerPass(const std::int64_t* keys, std::int64_t* indices, std::int64_t lo, std::int64_t hi,
                                  std::int64_t& lastExchange) {
  constexpr std::int64_t step = Up ? 1 : -1;
  const std::int64_t from = Up ? lo : hi;
  const std::int64_t to = Up ? hi : lo;
  std::int64_t exchanges = 0;
  std::int64_t last = lastExchange;
  std::int64_t carried = indices[from];
  std::int64_t carriedKey = keys[carried];
  for (std::int64_t i = from; i != to; i += step) {
    const std::int64_t next = indices[i + step];
    const std::int64_t nextKey = keys[next];
    // The strict comparison leaves equal keys in their order.
    const bool swap = Up ? carriedKey > nextKey : nextKey > carriedKey;
    indices[i] = swap ? next : carried;
    carried = swap ? carried : next;
    carriedKey = swap ? carriedKey : nextKey;
    // Going up, position i stands for an exchange of i and i + 1, going down of i and i - 1.
    // Without an exchange the caller's value is kept.
    last = swap ? i : last;
    exchanges += swap;
  }
  indices[to] = carried;
  lastExchange = last;
  return exchanges;
}

}  // namespace

// Runs up to three pairs of bubble passes and leaves any rest to heapSort, which suits lists that
// are already nearly sorted. Returns whether the order changed; a sorted list costs one pass and
// gives false, and fewer than two elements give false at once.
bool ZovsShakerSortWith(ZovManagerI* manager, const std::int64_t* keys, std::int64_t* indices, std::int64_t n,
                        void (*heapSort)(void*, const std::int64_t*, std::int64_t*, std::int64_t), void* context) {
  bool moved = false;
  std::int64_t lo = 0;
  std::int64_t hi = n - 1;
  for (int pair = 0; pair < 3; ++pair) {
    if (lo >= hi) return moved;
    std::int64_t lastExchange = lo;
    std::int64_t exchanges = containersShakerPass<true>(keys, indices, lo, hi, lastExchange);
    std::int64_t comparisons = hi - lo - exchanges;
    manager->addWork(50.0887819357 + 2.51388270547 * static_cast<double>(comparisons) +
                     3.87415776192 * static_cast<double>(exchanges));
    if (exchanges == 0) return moved;
    moved = true;
    // Everything above the last exchange is in final order. Keys 1, 3, 2, 4 exchange only at
    // position 1, so hi drops to 1; the downward pass raises lo in the same way.
    hi = lastExchange;
    if (lo >= hi) return moved;
    lastExchange = hi;
    const std::int64_t span = hi - lo;
    exchanges = containersShakerPass<false>(keys, indices, lo, hi, lastExchange);
    comparisons = span - exchanges;
    manager->addWork(85.4595058041 + 1.80216043199 * static_cast<double>(comparisons) +
                     4.05541738189 * static_cast<double>(exchanges));
    if (exchanges == 0) return moved;
    lo = lastExchange;
  }
  // Only the open range is sorted. The keys pointer is not shifted, because the indices refer to
  // the whole key array.
  if (lo < hi) heapSort(context, keys, indices + lo, hi - lo + 1);
  return moved;
}

namespace {
// Adapts ZovsHeapSort to the callback signature; the context must be the manager.
void managerHeapSort(void* context, const std::int64_t* keys, std::int64_t* indices, std::int64_t n) {
  ZovsHeapSort(static_cast<ZovManagerI*>(context), keys, indices, n);
}
}  // namespace

void ZovsHeapSort(ZovManagerI* manager, const std::int64_t* keys, std::int64_t* indices, std::int64_t n) {
  if (n <= 0) return;
  // Allocates a temporary buffer on each call; ZovsHeapSortInto avoids that for callers with a
  // buffer of their own.
  std::vector<ZovsSortPair> pairs(static_cast<std::size_t>(n + 2));
  ZovsHeapSortInto(manager, keys, indices, n, pairs.data());
}

bool ZovsShakerSort(ZovManagerI* manager, const std::int64_t* keys, std::int64_t* indices, std::int64_t n) {
  return ZovsShakerSortWith(manager, keys, indices, n, managerHeapSort, manager);
}
