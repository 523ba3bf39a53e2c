/*
 * Stores a reversible set of integers as a bitmap over positions, with a sort and a hash table to
 * support it. A position stands either for offset_ plus itself or, for sparse input, for an entry
 * of the sorted values_ table, which index_ searches in the other direction. Updates save a word
 * before they change it and keep the member count in a reversible cell beside the bits. The scans
 * work on positions, and they rely on the bits past count_ in the last word staying zero.
 */
#include "zovp/vars/int_set.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"

// ---------------------------------------------------------------------------------------------
// Array sort

namespace {

// Items of w words compared through the caller's function; swaps word by word.
struct WordItems {
  std::uint64_t* base;
  std::int64_t words;
  int (*compare)(const void*, const void*);
  std::uint64_t* at(std::int64_t i) const { return base + i * words; }
  void swap(std::int64_t i, std::int64_t j) const {
    std::uint64_t* a = at(i);
    std::uint64_t* b = at(j);
    for (std::int64_t k = 0; k < words; ++k) {
      std::uint64_t t = a[k];
      a[k] = b[k];
      b[k] = t;
    }
  }
  bool less(std::int64_t i, std::int64_t j) const { return compare(at(i), at(j)) < 0; }
};

void selectionSort(const WordItems& items, std::int64_t lo, std::int64_t hi) {
  for (std::int64_t i = lo; i < hi; ++i) {
    std::int64_t best = i;
    for (std::int64_t j = i + 1; j <= hi; ++j)
      if (items.less(j, best)) best = j;
    if (best != i) items.swap(i, best);
  }
}

// Quicksort on [lo, hi]: recursion on the upper part, a loop on the lower part; the recursion
// depth is bounded by the partitions' sizes as in any quicksort over engine-sized arrays.
void quickSort(const WordItems& items, std::int64_t lo, std::int64_t hi) {
  // Both bounds are inclusive, and ranges of fewer than ten items drop out of the loop to the
  // selection sort below.
  while (hi - lo + 1 >= 10) {
    std::int64_t pivot = lo + (hi - lo) / 2;
    std::int64_t i = lo, j = hi;
    while (i <= j) {
      while (items.less(i, pivot)) ++i;
      while (items.less(pivot, j)) --j;
      if (i <= j) {
        if (i != j) {
          items.swap(i, j);
          // pivot is an index and not a copy of the item, so it has to follow the item when a swap
          // moves it; otherwise later comparisons would use a different item.
          if (pivot == i)
            pivot = j;
          else if (pivot == j)
            pivot = i;
        }
        ++i;
        --j;
      }
    }
    // The smaller part is recursed into so that the stack stays logarithmic.
    if (j - lo < hi - i) {
      if (lo < j) quickSort(items, lo, j);
      lo = i;
    } else {
      if (i < hi) quickSort(items, i, hi);
      hi = j;
    }
  }
  if (lo < hi) selectionSort(items, lo, hi);
}

}  // namespace

void ZovSortArray(void* items, std::int64_t count, std::int64_t itemSize, int (*compare)(const void*, const void*)) {
  if (count < 2) return;
  // WordItems moves whole 64-bit words, so item sizes that are not a multiple of 8 go to qsort.
  // Neither route promises to keep equal items in their original order.
  if (itemSize % 8 != 0) {
    std::qsort(items, static_cast<std::size_t>(count), static_cast<std::size_t>(itemSize), compare);
    return;
  }
  quickSort(WordItems{static_cast<std::uint64_t*>(items), itemSize / 8, compare}, 0, count - 1);
}

// ---------------------------------------------------------------------------------------------
// Value-index table

ZovIntHashTable::ZovIntHashTable(ZovManagerI* manager, std::int64_t n, const std::int64_t* values) : size_(1) {
  while (size_ < n) size_ *= 2;
  // size_ is the smallest power of two that is at least n, which makes size_ - 1 a bit mask. Five
  // values give 8 buckets, and 13 lands in bucket 13 & 7 = 5. With n at 0 a single empty bucket
  // remains, so find returns -1.
  buckets_ = static_cast<Entry**>(ZovManagerAlloc(size_ * sizeof(Entry*), manager));
  for (std::int64_t i = 0; i < size_; ++i) buckets_[i] = nullptr;
  if (n <= 0) return;
  // All entries live in one block, linked into their buckets by next, so they are never allocated
  // one by one.
  auto* entries = static_cast<Entry*>(ZovManagerAlloc(n * sizeof(Entry), manager));
  for (std::int64_t i = 0; i < n; ++i) {
    Entry* e = entries + i;
    e->value = values[i];
    e->position = i;
    Entry*& head = buckets_[static_cast<std::uint64_t>(values[i]) & static_cast<std::uint64_t>(size_ - 1)];
    e->next = head;
    head = e;
  }
}

std::int64_t ZovIntHashTable::find(std::int64_t value) const {
  for (Entry* e = buckets_[static_cast<std::uint64_t>(value) & static_cast<std::uint64_t>(size_ - 1)]; e; e = e->next)
    if (e->value == value) return e->position;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Integer set

void ZovRaiseEmptySetError(ZovManagerI* manager, const char* operation) {
  manager->getErrorReporter()->reportExpr(72, operation, "Operation not permitted on an empty set", nullptr);
}

// Dense form: position p stands for min + p. Bounds 5 and 8 give four positions, and reversed
// bounds give none. size_ starts at 0 and rises to count_ only if allocateBits fills the set.
ZovKSRIntSetI::ZovKSRIntSetI(ZovManagerI* manager, std::int64_t min, std::int64_t max, bool fill)
    : manager_(manager),
      count_(max < min ? 0 : max - min + 1),
      bits_(nullptr),
      wordStamps_(nullptr),
      size_(ZovRevCell::make(manager, 0)),
      values_(nullptr),
      index_(nullptr),
      support_(nullptr),
      offset_(min) {
  allocateBits(fill);
}

ZovKSRIntSetI::ZovKSRIntSetI(ZovManagerI* manager, std::int64_t n, const std::int64_t* values, bool fill, bool exact)
    : manager_(manager),
      count_(0),
      bits_(nullptr),
      wordStamps_(nullptr),
      size_(ZovRevCell::make(manager, 0)),
      values_(nullptr),
      index_(nullptr),
      support_(nullptr),
      offset_(0) {
  init(n, values, fill, exact);
}

ZovKSRIntSetI::ZovKSRIntSetI(ZovManagerI* manager, const ZovKSRIntSetI& other)
    : manager_(manager),
      count_(other.count_),
      bits_(nullptr),
      wordStamps_(nullptr),
      size_(ZovRevCell::make(manager, other.getSize())),
      values_(other.values_),
      index_(other.index_),
      support_(nullptr),
      offset_(other.offset_) {
  // Within one manager the copy shares the value table and its index, which are not written after
  // they are built. Another manager gets its own copies, while the membership bits are duplicated
  // in either case.
  if (values_ && manager != other.manager_) {
    auto* copied = static_cast<std::int64_t*>(ZovManagerAlloc(count_ * 8, manager));
    std::memcpy(copied, other.values_, count_ * 8);
    values_ = copied;
    index_ = manager->make<ZovIntHashTable>(manager, count_, copied);
  }
  std::int64_t words = (count_ + 63) / 64;
  bits_ = static_cast<std::uint64_t*>(ZovManagerAlloc(words * 8 + 8, manager));
  wordStamps_ = static_cast<std::uint64_t*>(ZovManagerAlloc(words * 8 + 8, manager));
  if (words) std::memcpy(bits_, other.bits_, words * 8);
  // The new words carry the current stamp, as they hold no older content that would need saving at
  // this point.
  for (std::int64_t w = 0; w < words; ++w) wordStamps_[w] = manager->getStamp();
}

ZovKSRIntSetI* ZovKSRIntSetI::copy(ZovManagerI* manager) const { return manager->make<ZovKSRIntSetI>(manager, *this); }

void ZovKSRIntSetI::allocateBits(bool fill) {
  // Rounds up to whole words: 70 positions need 2. The extra 8 bytes in each allocation keep the
  // request above zero when the set has no positions.
  std::int64_t words = (count_ + 63) / 64;
  bits_ = static_cast<std::uint64_t*>(ZovManagerAlloc(words * 8 + 8, manager_));
  wordStamps_ = static_cast<std::uint64_t*>(ZovManagerAlloc(words * 8 + 8, manager_));
  for (std::int64_t w = 0; w < words; ++w) {
    bits_[w] = 0;
    wordStamps_[w] = manager_->getStamp();
  }
  if (!fill || count_ == 0) return;
  for (std::int64_t w = 0; w < words; ++w) bits_[w] = ~std::uint64_t{0};
  // Clears the bits past the last position. With 70 positions the last word keeps 70 % 64 = 6
  // bits, so its mask is 63. Without this, nextMember could return a position beyond count_.
  if (count_ % 64) bits_[words - 1] = (std::uint64_t{1} << (count_ % 64)) - 1;
  size_.setValue(manager_, count_);
}

namespace {
// Compares instead of subtracting, since a difference of two 64-bit values can overflow or lose
// its sign when cut down to int.
int intSetCompareWords(const void* a, const void* b) {
  std::int64_t x = *static_cast<const std::int64_t*>(a);
  std::int64_t y = *static_cast<const std::int64_t*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
}  // namespace

// Works on a pooled scratch copy, so the caller's array stays as it was and may be unsorted or
// hold duplicates. The scratch array goes back to the pool at the end, after the table has been
// copied out of it.
void ZovKSRIntSetI::init(std::int64_t n, const std::int64_t* values, bool fill, bool exact) {
  if (n <= 0) {
    count_ = 0;
    allocateBits(false);
    return;
  }
  std::int64_t* scratch = manager_->getPooledArray(n);
  std::int64_t lo = values[0], hi = values[0];
  for (std::int64_t i = 0; i < n; ++i) {
    scratch[i] = values[i];
    if (values[i] < lo) lo = values[i];
    if (values[i] > hi) hi = values[i];
  }
  ZovSortArray(scratch, n, 8, &intSetCompareWords);
  // Squeezes out duplicates in place; j counts the distinct values. Input 4, 1, 4 sorts to 1, 4, 4
  // and leaves 1, 4 with j = 2.
  std::int64_t j = 1;
  for (std::int64_t i = 1; i < n; ++i)
    if (scratch[i] != scratch[j - 1]) scratch[j++] = scratch[i];
  double width = static_cast<double>(hi) - static_cast<double>(lo);
  // Chooses the layout. For {1, 2, 4}, hi - lo is 3 and j - 1 is 2, so exact gives a table with
  // three positions, while non-exact input gives four dense positions with 3 cleared afterwards.
  // For {1, 1000} the width 999 exceeds 100 * 2, so the table is used either way.
  if ((hi - lo != j - 1 && exact) || width > 100.0 * static_cast<double>(j)) {
    auto* copied = static_cast<std::int64_t*>(ZovManagerAlloc(j * 8, manager_));
    std::memcpy(copied, scratch, j * 8);
    values_ = copied;
    count_ = j;
    index_ = manager_->make<ZovIntHashTable>(manager_, j, copied);
    allocateBits(fill);
  } else {
    offset_ = lo;
    count_ = hi - lo + 1;
    allocateBits(fill);
    // A dense layout also has positions for the gaps, and filling set their bits, so they are
    // taken out again. An unfilled set has nothing to take out.
    if (fill)
      for (std::int64_t i = 1; i < j; ++i)
        for (std::int64_t v = scratch[i - 1] + 1; v < scratch[i]; ++v) remove(v - offset_);
  }
  manager_->releasePooledArray(scratch);
}

// Must run before the word is written, because it is the old content that has to be saved for
// backtracking.
void ZovKSRIntSetI::touchWord(std::int64_t w) { manager_->saveIfStampChanged(&bits_[w], &wordStamps_[w]); }

// Takes a position, not a value, and returns false without any change when it is not a member. The
// bit and size_ move together here.
bool ZovKSRIntSetI::remove(std::int64_t p) {
  if (!isMember(p)) return false;
  touchWord(p >> 6);
  bits_[p >> 6] &= ~(std::uint64_t{1} << (p & 63));
  size_.setValue(manager_, size_.getValue() - 1);
  return true;
}

bool ZovKSRIntSetI::add(std::int64_t p) {
  if (isMember(p)) return false;
  touchWord(p >> 6);
  bits_[p >> 6] |= std::uint64_t{1} << (p & 63);
  size_.setValue(manager_, size_.getValue() + 1);
  return true;
}

void ZovKSRIntSetI::clear() {
  std::int64_t words = (count_ + 63) / 64;
  for (std::int64_t w = 0; w < words; ++w) {
    // Words that are already zero are skipped, which spares saving them.
    if (!bits_[w]) continue;
    touchWord(w);
    bits_[w] = 0;
  }
  size_.setValue(manager_, 0);
}

// Returns how many members the range covered. If the handler is processing, the removals are only
// deferred and the bits stay set, so the returned count can be ahead of the set's size.
std::int64_t ZovKSRIntSetI::removeRange(std::int64_t min, std::int64_t max, ZovKSREventHandlerI* handler) {
  if (count_ == 0 || max < min) return 0;
  // The first position whose value is at least min; from there only members are visited, in
  // increasing value order, so the work follows the members and not the width of the range.
  std::int64_t p;
  if (values_) {
    p = std::lower_bound(values_, values_ + count_, min) - values_;
  } else if (min <= offset_) {
    p = 0;
  } else {
    // The unsigned difference cannot overflow, however far min lies above offset_. With offset_ 10
    // and min 14, d is 4; a d of count_ or more means that nothing in the set reaches min.
    std::uint64_t d = static_cast<std::uint64_t>(min) - static_cast<std::uint64_t>(offset_);
    p = d < static_cast<std::uint64_t>(count_) ? static_cast<std::int64_t>(d) : count_;
  }
  if (p >= count_) return 0;
  if (!isMember(p)) {
    std::int64_t q = nextMember(p);
    // nextMember returns its own argument when nothing follows, so equality means there is no
    // member from here on.
    if (q == p) return 0;
    p = q;
  }
  std::int64_t n = 0;
  const bool running = handler && handler->isProcessing();
  while (valueAt(p) <= max) {
    const std::int64_t next = nextMember(p);
    const std::int64_t v = valueAt(p);
    ++n;
    if (running) {
      handler->deferRemoval(v, v);
    } else {
      remove(p);
      if (handler) handler->recordRemoval(v, v);
    }
    if (next == p) break;
    p = next;
  }
  return n;
}

// Counts the members below bound out of size_ but leaves their bits set, so the caller has to hold
// the new minimum. Members 1, 3, 6, 8 with bound 5 pass over 1 and 3, drop the size from 4 to 2
// and return 6. currentMin must have a position and some member must be at least bound, as the
// loop stops only there.
std::int64_t ZovKSRIntSetI::raiseMin(std::int64_t currentMin, std::int64_t bound) {
  std::int64_t p = positionOf(currentMin);
  std::int64_t passed = 0;
  while (valueAt(p) < bound) {
    ++passed;
    p = nextMember(p);
  }
  if (passed) size_.setValue(manager_, size_.getValue() - passed);
  return valueAt(p);
}

std::int64_t ZovKSRIntSetI::lowerMax(std::int64_t currentMax, std::int64_t bound) {
  std::int64_t p = positionOf(currentMax);
  std::int64_t passed = 0;
  while (valueAt(p) > bound) {
    ++passed;
    p = previousMember(p);
  }
  if (passed) size_.setValue(manager_, size_.getValue() - passed);
  return valueAt(p);
}

// Starts at the word after the given one. position is a result only when true is returned;
// otherwise it is just where the scan stopped.
bool ZovKSRIntSetI::scanForward(std::int64_t word, std::int64_t& position) const {
  std::int64_t words = (count_ + 63) / 64;
  position = (word + 1) * 64;
  for (std::int64_t w = word + 1; w < words; ++w, position += 64) {
    if (bits_[w]) {
      position += __builtin_ctzll(bits_[w]);
      return true;
    }
  }
  return false;
}

bool ZovKSRIntSetI::scanBackward(std::int64_t word, std::int64_t& position) const {
  position = word * 64 - 1;
  for (std::int64_t w = word - 1; w >= 0; --w, position -= 64) {
    if (bits_[w]) {
      position = w * 64 + 63 - __builtin_clzll(bits_[w]);
      return true;
    }
  }
  return false;
}

std::int64_t ZovKSRIntSetI::nextMember(std::int64_t p) const {
  std::int64_t q = p + 1;
  if (q >= count_) return p;
  // Shifting puts q at bit 0, so the count of trailing zeros is the distance from q. From p = 3
  // with 6 as the next member, q is 4, the count is 2 and the result is 6. p itself need not be a
  // member.
  std::uint64_t rest = bits_[q >> 6] >> (q & 63);
  if (rest) return q + __builtin_ctzll(rest);
  std::int64_t position;
  return scanForward(q >> 6, position) ? position : p;
}

std::int64_t ZovKSRIntSetI::previousMember(std::int64_t p) const {
  std::int64_t q = p - 1;
  if (q < 0) return p;
  // Mirror of nextMember: the shift puts q at bit 63. With q = 10 and 7 the nearest member, bit 7
  // moves to bit 60, three leading zeros are counted, and 10 - 3 gives 7.
  std::uint64_t rest = bits_[q >> 6] << (63 - (q & 63));
  if (rest) return q - __builtin_clzll(rest);
  std::int64_t position;
  return scanBackward(q >> 6, position) ? position : p;
}

std::int64_t ZovKSRIntSetI::firstMember() const {
  if (count_ == 0) return -1;
  if (isMember(0)) return 0;
  std::int64_t p = nextMember(0);
  // Position 0 is already known to be no member, so getting 0 back can only mean that the set is
  // empty.
  return p == 0 ? -1 : p;
}

std::int64_t ZovKSRIntSetI::lastMember() const {
  if (count_ == 0) return -1;
  if (isMember(count_ - 1)) return count_ - 1;
  std::int64_t p = previousMember(count_ - 1);
  return p == count_ - 1 ? -1 : p;
}

// All or nothing: if fewer than k members follow, the result is p itself. With members at 1, 4 and
// 6, two steps from 1 give 6, but three give 1.
std::int64_t ZovKSRIntSetI::nthNext(std::int64_t p, std::int64_t k) const {
  std::int64_t q = p;
  for (std::int64_t i = 0; i < k; ++i) {
    std::int64_t r = nextMember(q);
    if (r == q) return p;
    q = r;
  }
  return q;
}

std::int64_t ZovKSRIntSetI::nthPrevious(std::int64_t p, std::int64_t k) const {
  std::int64_t q = p;
  for (std::int64_t i = 0; i < k; ++i) {
    std::int64_t r = previousMember(q);
    if (r == q) return p;
    q = r;
  }
  return q;
}

// Binary search for the first table value not below v. It reads values_, so it needs the table
// layout, and v must lie above the first value and not above the last. In 2, 5, 9, 12 a search for
// 6 returns position 2, and positionBelow then gives 1.
std::int64_t ZovKSRIntSetI::positionAbove(std::int64_t v) const {
  std::int64_t lo = 0, hi = count_ - 1;
  while (hi - lo > 1) {
    std::int64_t mid = lo + (hi - lo) / 2;
    if (values_[mid] < v)
      lo = mid;
    else
      hi = mid;
  }
  return hi;
}

std::int64_t ZovKSRIntSetI::positionBelow(std::int64_t v) const { return positionAbove(v) - 1; }

bool ZovKSRIntSetI::intersectsRange(std::int64_t min, std::int64_t max) const {
  for (std::int64_t v = min; v <= max; ++v) {
    if (containsValue(v)) return true;
    // Leaves before ++v, which would overflow if max were the largest 64-bit value.
    if (v == max) break;
  }
  return false;
}

void ZovKSRIntSetI::display(std::ostream& os) const {
  os << "[";
  bool first = true;
  for (std::int64_t p = 0; p < count_; ++p) {
    if (!isMember(p)) continue;
    if (!first) os << " ";
    os << valueAt(p);
    first = false;
  }
  os << "]";
}

std::ostream& operator<<(std::ostream& os, const ZovKSRIntSetI& set) {
  set.display(os);
  return os;
}
