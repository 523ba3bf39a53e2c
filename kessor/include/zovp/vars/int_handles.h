// Handles of integer expressions, variables and sets, the set iterator, and the doubling array of
// the manager's batches.
#pragma once

#include <cstdint>
#include <cstring>
#include <iosfwd>

#include "kiv/exception.h"
#include "zovp/kernel/allocators.h"
#include "zovp/vars/int_set.h"
#include "zovp/vars/int_var.h"

class ZovManagerI;

class ZovKSRIntExp {
public:
  ZovKSRIntExp(ZovKSRIntExpI* impl = nullptr) : impl_(impl) {}
  ZovKSRIntExpI* getImpl() const { return impl_; }
  bool isFixed() const { return impl_->isFixed(); }
  std::int64_t getValue() const { return impl_->getValue(); }
  std::int64_t getSize() const { return impl_->getSize(); }
  std::int64_t getMin() const { return impl_->getMin(); }
  std::int64_t getMax() const { return impl_->getMax(); }
  void setValue(std::int64_t v) const { impl_->setValue(v); }
  void setMin(std::int64_t v) const { impl_->setMin(v); }
  void setMax(std::int64_t v) const { impl_->setMax(v); }
  void setRange(std::int64_t a, std::int64_t b) const { impl_->setRange(a, b); }
  void display(std::ostream& os) const { impl_->display(os); }
  const char* getName() const { return impl_->getName(); }
  // The target receives the source's variable unless the source is empty.
  static void getIntVar(ZovKSRIntVarI*& target, const ZovKSRIntExp& source) {
    if (source.impl_) target = source.impl_->getIntVar();
  }
  // Arithmetic makers (int_arith.cpp): they fold constants and cancelling operands, reuse an identical
  // expression of the manager and pick the overflow-safe class when the operands' bounds need it.
  static ZovKSRIntExpI* plus(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
  static ZovKSRIntExpI* minus(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
  static ZovKSRIntExpI* minusConstant(ZovKSRIntExpI* x, std::int64_t c);
  static ZovKSRIntExpI* shifted(ZovKSRIntExpI* x, std::int64_t c);
  static ZovKSRIntExpI* shifted(std::int64_t c, ZovKSRIntExpI* x) { return shifted(x, c); }
  static ZovKSRIntExpI* subtractedFrom(std::int64_t c, ZovKSRIntExpI* x);
  static ZovKSRIntExpI* opposite(ZovKSRIntExpI* x);
  static ZovKSRIntExpI* abs(ZovKSRIntExpI* x);
  static ZovKSRIntExpI* sign(ZovKSRIntExpI* x);
  static ZovKSRIntExpI* square(ZovKSRIntExpI* x);
  // Products (int_mul.cpp): x·y, c·x, c·x for c >= 2, and x·y of two different non-fixed operands.
  static ZovKSRIntExpI* times(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
  static ZovKSRIntExpI* timesConstant(std::int64_t c, ZovKSRIntExpI* x);
  static ZovKSRIntExpI* mulPos(ZovKSRIntExpI* x, std::int64_t c);
  static ZovKSRIntExpI* mul(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
  // Quotients truncated towards zero (int_div.cpp): x / y, x / c and c / y.
  static ZovKSRIntExpI* div(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
  static ZovKSRIntExpI* divByConstant(ZovKSRIntExpI* x, std::int64_t c);
  static ZovKSRIntExpI* divConstant(std::int64_t c, ZovKSRIntExpI* y);
  // Whether x and y are one expression up to its sign or its magnitude (x and -x, x and |x|): each
  // divides the other.
  static bool sameMagnitude(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
  // The sum of n expressions (int_sum.cpp); the entries of terms are replaced by their variables.
  static ZovKSRIntExpI* sum(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI** terms);
  // Whether a bound sum of the terms may leave the engine range.
  static bool sumMayOverflow(std::int64_t n, ZovKSRIntExpI* const* terms);
  // As getIntVar, but an empty source gives null.
  static void getIntVarOrNull(ZovKSRIntVarI*& target, const ZovKSRIntExp& source) {
    target = source.impl_ ? source.impl_->getIntVar() : nullptr;
  }

protected:
  ZovKSRIntExpI* impl_;
};

class ZovKSRIntVar : public ZovKSRIntExp {
public:
  ZovKSRIntVar(ZovKSRIntVarI* impl = nullptr) : ZovKSRIntExp(impl) {}
  // A constant for min = max (counted as a variable), a 0-1 variable for [0, 1], else a domain
  // variable.
  ZovKSRIntVar(ZovManagerI* manager, std::int64_t min, std::int64_t max, const char* name = nullptr);
  ZovKSRIntVar(ZovManagerI* manager, ZovIntValues values, const char* name = nullptr);
  ZovKSRIntVarI* getImpl() const { return static_cast<ZovKSRIntVarI*>(impl_); }
  bool isInDomain(std::int64_t v) const { return getImpl()->isInDomain(v); }
  std::int64_t getNextHigher(std::int64_t v) const { return getImpl()->getNextValue(v); }
  std::int64_t getNextLower(std::int64_t v) const { return getImpl()->getPreviousValue(v); }
  std::int64_t getPreviousMin() const { return getImpl()->getPreviousMin(); }
  std::int64_t getPreviousMax() const { return getImpl()->getPreviousMax(); }
  bool isInDelta(std::int64_t v) const { return getImpl()->isInDelta(v); }
  void removeValue(std::int64_t v) const { getImpl()->removeValue(v); }
  void removeRange(std::int64_t a, std::int64_t b) const { getImpl()->removeRange(a, b); }
  void removeValues(const ZovKSRIntSetI* set) const { getImpl()->removeValues(set); }
  void setDomain(const ZovKSRIntVarI* e) const { getImpl()->setDomain(e); }
  void setDomain(const ZovKSRIntSetI* set) const { getImpl()->setDomain(set); }
  void whenValue(ZovKSRDemonI* d) const { getImpl()->whenValue(d); }
  void whenRange(ZovKSRDemonI* d) const { getImpl()->whenRange(d); }
  void whenDomain(ZovKSRDemonI* d) const { getImpl()->whenDomain(d); }
  void setName(const char* name) const { getImpl()->setName(name); }
};

// Unnamed 0 and 1 are the manager's shared constants; anything else a new constant.
ZovKSRIntVarI* ZovKSRIntConst(ZovManagerI* manager, std::int64_t value, const char* name = nullptr);

class ZovKSRIntSet {
public:
  ZovKSRIntSet(ZovKSRIntSetI* impl = nullptr) : impl_(impl) {}
  ZovKSRIntSet(ZovManagerI* manager, const std::int64_t* values, std::int64_t n, bool exact);
  // [min, max], full or empty; max < min gives an empty set.
  ZovKSRIntSet(ZovManagerI* manager, std::int64_t min, std::int64_t max, bool full);
  ZovKSRIntSetI* getImpl() const { return impl_; }
  bool add(std::int64_t v) const;
  bool remove(std::int64_t v) const;
  bool contains(std::int64_t v) const { return impl_->containsValue(v); }
  std::int64_t getMin() const;
  std::int64_t getMax() const;
  std::int64_t getSize() const { return impl_->getSize(); }

private:
  ZovKSRIntSetI* impl_;
};

class ZovKSRIntSetIterator {
public:
  explicit ZovKSRIntSetIterator(const ZovKSRIntSet& set);
  bool ok() const { return ok_ != 0; }
  std::int64_t operator*() const { return set_->valueAt(position_); }
  ZovKSRIntSetIterator& operator++() {
    std::int64_t p = set_->nextMember(position_);
    ok_ = p != position_;
    position_ = p;
    return *this;
  }

private:
  const ZovKSRIntSetI* set_;
  std::int64_t position_;
  std::int64_t ok_;
};

// Walks an expression's values from its minimum.
class ZovKSRIntExpIterator {
public:
  explicit ZovKSRIntExpIterator(ZovKSRIntVarI* var) : var_(var), value_(var->getMin()), ok_(true) {}
  bool ok() const { return ok_; }
  std::int64_t operator*() const { return value_; }
  ZovKSRIntExpIterator& operator++() {
    std::int64_t n = var_->getNextValue(value_);
    ok_ = n != value_;
    value_ = n;
    return *this;
  }

private:
  ZovKSRIntVarI* var_;
  std::int64_t value_;
  bool ok_;
};

std::ostream& operator<<(std::ostream& os, const ZovKSRIntExp& e);
std::ostream& operator<<(std::ostream& os, const ZovKSRIntSet& s);

class KivKSRDoublingArrayOutOfBound : public KivException {
public:
  KivKSRDoublingArrayOutOfBound() : KivException("You tried to access elements of an array outside its bounds") {}
};

// Growable array on an allocator object; with the manager's general allocator, growth and count are
// restored on backtrack.
template <class T>
class KivKSRDoublingArray {
public:
  explicit KivKSRDoublingArray(KivGenAlloc* alloc, std::int64_t capacity = 4)
      : items_(nullptr), capacity_(0), count_(0), alloc_(alloc) {
    reserve(capacity);
  }
  using OutOfBoundOperation = KivKSRDoublingArrayOutOfBound;
  void add(const T& value) {
    if (count_ == capacity_) reserve(2 * capacity_);
    alloc_->saveInt(&count_);
    items_[count_] = value;
    ++count_;
  }
  void reserve(std::int64_t n) {
    if (capacity_ >= n && n != 0) return;
    std::int64_t capacity = capacity_ == 0 ? 4 : capacity_;
    alloc_->saveInt(&capacity_);
    alloc_->savePointer(&items_);
    while (capacity < n) capacity *= 2;
    auto* items = static_cast<T*>(alloc_->alloc(static_cast<std::size_t>(capacity) * sizeof(T)));
    std::memset(static_cast<void*>(items), 0, static_cast<std::size_t>(capacity) * sizeof(T));
    if (count_) std::memcpy(static_cast<void*>(items), items_, static_cast<std::size_t>(count_) * sizeof(T));
    if (items_) alloc_->free(items_, static_cast<std::size_t>(capacity_) * sizeof(T));
    items_ = items;
    capacity_ = capacity;
  }
  T& operator[](std::int64_t i) {
    if (i < 0 || i >= count_) throw OutOfBoundOperation();
    return items_[i];
  }
  std::int64_t getSize() const { return count_; }
  std::int64_t getCapacity() const { return capacity_; }
  // Gives the block back (for allocators that free one block at a time; the reversible allocator
  // keeps it until the heap is cut).
  void release() {
    if (items_) alloc_->free(items_, static_cast<std::size_t>(capacity_) * sizeof(T));
    items_ = nullptr;
    capacity_ = count_ = 0;
  }

private:
  T* items_;
  KivInt capacity_;
  KivInt count_;
  KivGenAlloc* alloc_;
};
