// Reversible sets of integers over a fixed universe, the value-to-position hash table of explicit
// universes, and the engine's in-place array sort.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/word_stack.h"

class ZovManagerI;
class ZovKSREventHandlerI;

// Sorts in place; the comparison answers negative, zero or positive like the C library's.
void ZovSortArray(void* items, std::int64_t count, std::int64_t itemSize, int (*compare)(const void*, const void*));

// Maps each value of an explicit universe to its position; built once, never grown.
class ZovIntHashTable {
public:
  ZovIntHashTable(ZovManagerI* manager, std::int64_t n, const std::int64_t* values);
  // The position of the value, or -1.
  std::int64_t find(std::int64_t value) const;
  std::int64_t getBucketCount() const { return size_; }

private:
  struct Entry {
    std::int64_t value;
    std::int64_t position;
    Entry* next;
  };
  std::int64_t size_;
  Entry** buckets_;
};

// A set of integers over a dense range of values (position p is offset + p) or over an explicit
// sorted list of values; membership bits and the size are restored on backtracking.
class ZovKSRIntSetI {
public:
  ZovKSRIntSetI(ZovManagerI* manager, std::int64_t min, std::int64_t max, bool fill);
  // Universe from n values (duplicates ignored); explicit when exact and the values leave gaps, or
  // when the values are sparse (their range above a hundred times their number).
  ZovKSRIntSetI(ZovManagerI* manager, std::int64_t n, const std::int64_t* values, bool fill, bool exact = false);
  ZovKSRIntSetI(ZovManagerI* manager, const ZovKSRIntSetI& other);
  ZovKSRIntSetI(const ZovKSRIntSetI&) = delete;
  ZovKSRIntSetI& operator=(const ZovKSRIntSetI&) = delete;
  // A copy on the manager's heap.
  ZovKSRIntSetI* copy(ZovManagerI* manager) const;

  ZovManagerI* getManager() const { return manager_; }
  std::int64_t getCount() const { return count_; }
  std::int64_t getSize() const { return size_.getValue(); }
  bool isExplicit() const { return values_ != nullptr; }
  std::int64_t getOffset() const { return offset_; }
  const ZovIntHashTable* getIndex() const { return index_; }
  void* getSupport() const { return support_; }
  void setSupport(void* support) { support_ = support; }
  // Value of a position and position of a value (-1 outside the universe).
  std::int64_t valueAt(std::int64_t p) const { return values_ ? values_[p] : offset_ + p; }
  std::int64_t positionOf(std::int64_t v) const {
    if (index_) return index_->find(v);
    std::uint64_t p = static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(offset_);
    return p < static_cast<std::uint64_t>(count_) ? static_cast<std::int64_t>(p) : -1;
  }
  bool isMember(std::int64_t p) const { return (bits_[p >> 6] >> (p & 63)) & 1; }
  bool containsValue(std::int64_t v) const {
    std::int64_t p = positionOf(v);
    return p >= 0 && isMember(p);
  }

  bool remove(std::int64_t p);
  bool add(std::int64_t p);
  void clear();
  // Removes the member values of [min, max]; with a running handler they are handed to its deferral
  // instead. Reports removed values to the handler. Returns the number of members met.
  std::int64_t removeRange(std::int64_t min, std::int64_t max, ZovKSREventHandlerI* handler);
  // Walks members up from the smallest (currentMin) to the first value >= bound; the size drops by
  // the number of members passed; the bits stay.
  std::int64_t raiseMin(std::int64_t currentMin, std::int64_t bound);
  std::int64_t lowerMax(std::int64_t currentMax, std::int64_t bound);
  // Size counter set directly (reversibly), for owners that keep their bounds apart.
  void setSize(std::int64_t size) { size_.setValue(manager_, size); }

  // Word scans: position moves to the next (previous) member in a later (earlier) word.
  bool scanForward(std::int64_t word, std::int64_t& position) const;
  bool scanBackward(std::int64_t word, std::int64_t& position) const;
  // The first member position after p (before p), or p.
  std::int64_t nextMember(std::int64_t p) const;
  std::int64_t previousMember(std::int64_t p) const;
  std::int64_t firstMember() const;
  std::int64_t lastMember() const;
  std::int64_t nthNext(std::int64_t p, std::int64_t k) const;
  std::int64_t nthPrevious(std::int64_t p, std::int64_t k) const;
  // Bisection in an explicit universe: first position with value >= v; last position with value < v.
  std::int64_t positionAbove(std::int64_t v) const;
  std::int64_t positionBelow(std::int64_t v) const;
  bool intersectsRange(std::int64_t min, std::int64_t max) const;
  void display(std::ostream& os) const;

private:
  void init(std::int64_t n, const std::int64_t* values, bool fill, bool exact);
  void allocateBits(bool fill);
  void touchWord(std::int64_t w);

  ZovManagerI* manager_;
  std::int64_t count_;
  std::uint64_t* bits_;
  std::uint64_t* wordStamps_;
  ZovRevCell size_;
  const std::int64_t* values_;
  const ZovIntHashTable* index_;
  void* support_;
  std::int64_t offset_;
};

std::ostream& operator<<(std::ostream& os, const ZovKSRIntSetI& set);
// Reports error 72 "Operation not permitted on an empty set" for the operation.
void ZovRaiseEmptySetError(ZovManagerI* manager, const char* operation);
