// A reversible set of integers over a fixed range [min, max], one bit per value in 64-bit words.
// A removal saves the word it changes on the trail at most once per choice point, and the member
// count likewise, so backtracking gives the set back as it was.
#pragma once

#include <cstdint>

#include "zovp/kernel/word_stack.h"

class ZovManagerI;

class ZovRevBitSet {
public:
  // Made on the manager's heap: full (every value of the range a member) or empty. An empty range
  // (max < min) holds nothing.
  ZovRevBitSet(ZovManagerI* manager, std::int64_t min, std::int64_t max, bool full);
  ZovRevBitSet(const ZovRevBitSet&) = delete;
  ZovRevBitSet& operator=(const ZovRevBitSet&) = delete;

  std::int64_t getMin() const { return min_; }
  std::int64_t getMax() const { return max_; }
  // The number of members.
  std::int64_t getSize() const { return size_.getValue(); }
  bool isEmpty() const { return getSize() == 0; }
  bool contains(std::int64_t v) const;
  // Takes v out; whether it was a member (false outside the range).
  bool remove(std::int64_t v);
  // The smallest member at or above v, max + 1 when none; the largest at or below v, min - 1 when
  // none.
  std::int64_t nextMember(std::int64_t v) const;
  std::int64_t previousMember(std::int64_t v) const;
  std::int64_t firstMember() const { return nextMember(min_); }
  std::int64_t lastMember() const { return previousMember(max_); }

private:
  ZovManagerI* manager_;
  std::int64_t min_;
  std::int64_t max_;
  ZovRevCell size_;
  std::int64_t wordCount_;
  ZovRevCell* words_;
};
