// Sets of integers of the evolutionary search: a flat bit set over a range (value = offset +
// position) or over a sorted list of values, and the pair {kind, set} that chooses between the flat
// set and the engine's bit tree once, when the set is made, by the compression threshold.
#pragma once

#include <cstdint>

#include "kiv/random.h"
#include "zovp/vars/bit_tree.h"
#include "zovp/vars/int_set.h"

class ZovManagerI;

// The flat set; its memory is the engine manager's.
class ZovEAIntSet {
public:
  // A set of `size` positions in range mode with the given offset, without storage until fill.
  ZovEAIntSet(ZovManagerI* manager, std::int64_t size, std::int64_t offset = 0);
  ZovEAIntSet(const ZovEAIntSet&) = delete;
  ZovEAIntSet& operator=(const ZovEAIntSet&) = delete;

  // Takes the bit words (a size above 0); full sets every position.
  void fill(bool full);
  // Over the distinct values (any order, repeats allowed): list mode when scattered (span above 100
  // per value, or exact with gaps), else range mode with the gaps removed from a full set.
  void initFromValues(const std::int64_t* values, std::int64_t count, bool full, bool exact);
  bool add(std::int64_t value);
  bool remove(std::int64_t value);
  bool contains(std::int64_t value) const;
  // Error 72 on an empty set.
  std::int64_t getMin() const;
  std::int64_t getMax() const;
  // The next (previous) member position, or p itself.
  std::int64_t nextPosition(std::int64_t p) const;
  std::int64_t previousPosition(std::int64_t p) const;
  // A member of a non-empty set, each equally likely.
  std::int64_t randomMember(KivRandomBaseI* generator) const;
  // The member k steps above value (a value of the set, or any value in list mode).
  std::int64_t memberAfter(std::int64_t value, std::int64_t k) const;

  // -1 when the value has no position.
  std::int64_t positionOf(std::int64_t value) const;
  std::int64_t valueAt(std::int64_t p) const { return values_ ? values_[p] : offset_ + p; }
  bool isMember(std::int64_t p) const { return (bits_[p >> 6] >> (p & 63)) & 1; }
  std::int64_t firstPosition() const;
  std::int64_t getSize() const { return size_; }
  std::int64_t getCount() const { return count_; }
  std::int64_t getOffset() const { return offset_; }
  bool isListMode() const { return values_ != nullptr; }
  ZovManagerI* getManager() const { return manager_; }

private:
  ZovManagerI* manager_;
  std::int64_t size_;
  std::uint64_t* bits_;
  std::int64_t reserved1_ = 0;
  std::int64_t count_;
  std::int64_t* values_;
  ZovIntHashTable* index_;
  std::int64_t reserved2_ = 0;
  std::int64_t offset_;
};

// The flat set or the bit tree, with the same operations on either.
class ZovEAAnyIntSet {
public:
  enum Kind : std::int64_t { Flat = 0, Tree = 1 };
  ZovEAAnyIntSet() : kind_(Flat), set_(nullptr) {}
  ZovEAAnyIntSet(ZovEAIntSet* flat) : kind_(Flat), set_(flat) {}
  ZovEAAnyIntSet(ZovBits::SetI* tree) : kind_(Tree), set_(tree) {}
  Kind getKind() const { return kind_; }
  ZovEAIntSet* getFlat() const { return kind_ == Flat ? static_cast<ZovEAIntSet*>(set_) : nullptr; }
  ZovBits::SetI* getTree() const { return kind_ == Tree ? static_cast<ZovBits::SetI*>(set_) : nullptr; }

  bool add(std::int64_t value) const;
  bool remove(std::int64_t value) const;
  bool contains(std::int64_t value) const;
  std::int64_t getCount() const;
  std::int64_t getMin() const;
  std::int64_t randomMember(KivRandomBaseI* generator) const;
  std::int64_t memberAfter(std::int64_t value, std::int64_t k) const;

  // A walk of the members from the smallest; begin on an empty set reports error 72.
  class Iterator;

private:
  Kind kind_;
  void* set_;
};

class ZovEAAnyIntSet::Iterator {
public:
  explicit Iterator(const ZovEAAnyIntSet& set) : set_(set) {}
  void begin();
  void next();
  bool ok() const { return ok_; }
  std::int64_t operator*() const;

private:
  ZovEAAnyIntSet set_;
  std::int64_t position_ = 0;
  bool ok_ = false;
};

// The threshold of the solver's parameter 1040 (300000 without a solver or when it is 0).
std::int64_t ZovEAIntSetThreshold(ZovManagerI* manager);
// Over a .. b: the bit tree for more than threshold values, else a flat set.
ZovEAAnyIntSet makeRange(ZovManagerI* manager, std::int64_t a, std::int64_t b, bool full);
// Over the values: the bit tree when they span more than threshold values, else a flat set.
ZovEAAnyIntSet makeFromValues(ZovManagerI* manager, std::int64_t count, const std::int64_t* values, bool full);
