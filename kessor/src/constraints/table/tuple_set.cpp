/*
 * Gathers tuples of one arity in a linked list, then freezes them on close into structures for
 * fast lookup. Closing numbers the distinct values of each column, chains the tuples that share a
 * value, and hashes whole tuples for isIn. In Default mode it also sorts the column values and
 * threads skip nodes through the tuples. Tuples can be added only before close, while isIn and
 * getValueIndex depend on what close builds.
 */
#include "zovp/constraints/table/tuple_set.h"

#include "zovp/kernel/error_reporter.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_set.h"

namespace {

template <class T>
T* allocArray(ZovManagerI* manager, std::int64_t n) {
  // An empty set or zero arity yields null here, and the loops over such arrays then run zero
  // times.
  if (n <= 0) return nullptr;
  return static_cast<T*>(manager->alloc(static_cast<std::uint64_t>(n) * sizeof(T)));
}

inline void mix(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c) {
  a -= b, a -= c, a ^= c >> 13;
  b -= c, b -= a, b ^= a << 8;
  c -= a, c -= b, c ^= b >> 13;
  a -= b, a -= c, a ^= c >> 12;
  b -= c, b -= a, b ^= a << 16;
  c -= a, c -= b, c ^= b >> 5;
  a -= b, a -= c, a ^= c >> 3;
  b -= c, b -= a, b ^= a << 10;
  c -= a, c -= b, c ^= b >> 15;
}

// Carries a value's number through the sort, so that ranks can be mapped back to numbers.
struct ValueAndIndex {
  std::int64_t value;
  std::int64_t index;
};

int compareValues(const void* x, const void* y) {
  std::int64_t a = static_cast<const ValueAndIndex*>(x)->value, b = static_cast<const ValueAndIndex*>(y)->value;
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

ZovTupleSet::ZovTupleSet(ZovManagerI* manager, std::int64_t arity)
    : manager_(manager),
      arity_(arity),
      closed_(0),
      bucketMask_(0),
      buckets_(nullptr),
      tuples_(nullptr),
      tupleCount_(0),
      columns_(nullptr),
      mode_(Default) {}

ZovTupleSet* ZovTupleSet::makeEmpty(ZovManagerI* manager) {
  ZovTupleSet* set = manager->make<ZovTupleSet>(manager, 0);
  set->close();
  return set;
}

// Consumes three words per round, then the remaining one or two. For length 5, the round takes
// k[0] to k[2], then c gains 20, b gains k[4] and a gains k[3]. close and isIn must both use this
// function, or lookups would search the wrong bucket.
std::uint64_t ZovTupleSet::hash(const std::int64_t* values, std::int64_t length) {
  std::uint64_t a = 0x9e3779b9, b = 0x9e3779b9, c = 1234321;
  const auto* k = reinterpret_cast<const std::uint64_t*>(values);
  std::int64_t left = length;
  for (; left >= 3; left -= 3, k += 3) {
    a += k[0];
    b += k[1];
    c += k[2];
    mix(a, b, c);
  }
  c += 4 * static_cast<std::uint64_t>(length);
  if (left == 2) b += k[1];
  if (left >= 1) a += k[0];
  mix(a, b, c);
  return c;
}

void ZovTupleSet::add(const std::int64_t* values, std::int64_t length) {
  if (length != arity_) {
    manager_->getErrorReporter()->reportInt(5, "ZovTupleSet::add", "bad array size", length);
    return;
  }
  if (closed_) {
    manager_->getErrorReporter()->reportPointer(55, "ZovTupleSet::add", "the tuple set is already closed", this);
    return;
  }
  // Keeps the caller's pointer, so the array must outlive the set and stay unchanged, or the
  // indexes made by close go stale. Repeated tuples are accepted. Pushing on the front makes the
  // list run from latest to earliest.
  auto* t = static_cast<Tuple*>(manager_->alloc(sizeof(Tuple)));
  *t = Tuple{values, nullptr, nullptr, tuples_, SkipNode{0, nullptr, nullptr, nullptr, t}};
  tuples_ = t;
  ++tupleCount_;
}

// Needs a closed set, and c is not range-checked. The result is the number given in close's walk
// order, not the sorted rank.
std::int64_t ZovTupleSet::getValueIndex(std::int64_t c, std::int64_t v) const {
  std::int64_t i = columns_[c].index->find(v);
  return i == ZovIntMap::Absent ? -1 : i;
}

void ZovTupleSet::close() {
  if (closed_) return;
  const std::int64_t n = tupleCount_;
  columns_ = allocArray<Column>(manager_, arity_);
  // Per-tuple column words, in one block each.
  Tuple** columnNext = allocArray<Tuple*>(manager_, n * arity_);
  std::int64_t j = 0;
  for (Tuple* t = tuples_; t; t = t->next, ++j) t->columnNext = columnNext + j * arity_;

  for (std::int64_t c = 0; c < arity_; ++c) {
    Column& col = columns_[c];
    col.index = manager_->make<ZovIntMap>(manager_);
    std::int64_t count = 0;
    // A new value takes the current count as its number, and a repeat must leave count alone:
    // walking 7, 4, 7 gives 7 number 0, 4 number 1 and a count of 2.
    for (Tuple* t = tuples_; t; t = t->next) count += col.index->add(t->values[c], count);
    col.index->densify(2.0);  // dense when count x 8 >= the values' range
    col.valueCount = count;
    col.heads = allocArray<Tuple*>(manager_, count);
    col.counts = allocArray<std::int64_t>(manager_, count);
    for (std::int64_t i = 0; i < count; ++i) col.heads[i] = nullptr, col.counts[i] = 0;
    col.largestCount = 0;
    col.sortedValues = nullptr;
    col.rankOf = nullptr;
    if (mode_ == Default && count > 0) {
      auto* pairs = allocArray<ValueAndIndex>(manager_, count);
      // Repeated values rewrite the same slot with the same pair, so every slot ends up filled.
      // With 7 as number 0 and 4 as number 1, sortedValues becomes 4, 7 and rankOf becomes 1, 0.
      for (Tuple* t = tuples_; t; t = t->next) {
        std::int64_t i = col.index->find(t->values[c]);
        pairs[i] = ValueAndIndex{t->values[c], i};
      }
      ZovSortArray(pairs, count, sizeof(ValueAndIndex), &compareValues);
      col.sortedValues = allocArray<std::int64_t>(manager_, count);
      col.rankOf = allocArray<std::int64_t>(manager_, count);
      for (std::int64_t r = 0; r < count; ++r) {
        col.sortedValues[r] = pairs[r].value;
        col.rankOf[pairs[r].index] = r;
      }
    }
    // The list runs from the latest tuple, so pushing on the front leaves each value's list in
    // insertion order.
    for (Tuple* t = tuples_; t; t = t->next) {
      std::int64_t i = col.index->find(t->values[c]);
      t->columnNext[c] = col.heads[i];
      col.heads[i] = t;
      if (++col.counts[i] > col.largestCount) col.largestCount = col.counts[i];
    }
  }

  // A power of two lets the mask replace a modulo: 5 tuples give 8 buckets and mask 7, and an
  // empty set gives one bucket and mask 0.
  std::uint64_t buckets = 1;
  while (buckets < static_cast<std::uint64_t>(n)) buckets *= 2;
  bucketMask_ = buckets - 1;
  buckets_ = allocArray<Tuple*>(manager_, static_cast<std::int64_t>(buckets));
  for (std::uint64_t b = 0; b < buckets; ++b) buckets_[b] = nullptr;
  for (Tuple* t = tuples_; t; t = t->next) {
    Tuple*& head = buckets_[hash(t->values, arity_) & bucketMask_];
    t->hashNext = head;
    head = t;
  }
  closed_ = 1;

  // The skip nodes need sortedValues and rankOf, which exist only in Default mode.
  if (mode_ != Default) return;
  std::int64_t* samples = allocArray<std::int64_t>(manager_, n * arity_);
  SkipNode** links = allocArray<SkipNode*>(manager_, n * arity_);
  SkipNode* later = nullptr;
  j = 0;
  for (Tuple* t = tuples_; t; t = t->next, ++j) {
    // Positions follow insertion order although the walk runs backwards: of 3 tuples, the first
    // visited gets 2. nextNode leads to the tuple added just after.
    t->node.position = n - j - 1;
    t->node.samples = samples + j * arity_;
    t->node.links = links + j * arity_;
    t->node.nextNode = later;
    later = &t->node;
  }
  for (std::int64_t c = 0; c < arity_; ++c) {
    const Column& col = columns_[c];
    std::int64_t values = col.valueCount;
    SkipNode** lastByRank = allocArray<SkipNode*>(manager_, values);
    for (std::int64_t r = 0; r < values; ++r) lastByRank[r] = nullptr;
    std::int64_t r = values - 1;
    // Samples cycle down the ranks, and each link leads to the nearest later-added tuple holding
    // the sampled value, or null. For a column added as 4, 7, 4, the last tuple samples 7 with no
    // link, the middle one samples 4 and links to the last, and the first samples 7 and links to
    // the middle.
    for (Tuple* t = tuples_; t; t = t->next) {
      t->node.samples[c] = col.sortedValues[r];
      t->node.links[c] = lastByRank[r];
      // Recorded after the link is read, so a tuple cannot link to itself.
      lastByRank[col.rankOf[col.index->find(t->values[c])]] = &t->node;
      if (--r < 0) r = values - 1;
    }
  }
}

// A wrong length or an open set is reported and also answers false.
bool ZovTupleSet::isIn(const std::int64_t* values, std::int64_t length) const {
  if (length != arity_) {
    manager_->getErrorReporter()->reportInt(5, "ZovTupleSet::isIn", "bad array size", length);
    return false;
  }
  if (!closed_) {
    manager_->getErrorReporter()->reportPointer(56, "ZovTupleSet::isIn", "the tuple set is not closed", this);
    return false;
  }
  // Different tuples can share a bucket, so each candidate is compared value by value.
  for (Tuple* t = buckets_[hash(values, arity_) & bucketMask_]; t; t = t->hashNext) {
    std::int64_t c = 0;
    while (c < arity_ && t->values[c] == values[c]) ++c;
    if (c == arity_) return true;
  }
  return false;
}
