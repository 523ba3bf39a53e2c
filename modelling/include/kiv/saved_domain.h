// Saved domains: the explicit value sets a saved variable of a solution carries when its value is
// a domain with holes rather than a pair of bounds. KivSavedIntDomainI is the abstract set of
// 64-bit integers (or object addresses for any-typed variables) with its hash implementation
// KivHashSavedIntDomainI; KivSavedNumDomainI is the hash set of doubles. Both live on the memory
// manager of the solution element that owns them.
#pragma once

#include <limits>

#include "kiv/array_handles.h"
#include "kiv/memory.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivIntSet;
class KivNumSet;

class KivSavedIntDomainI : public KivRttiMemoryManagerObjectI {
  KIV_RTTI_DECLARE(KivSavedIntDomainI)
public:
  // Walks the values of a domain.
  class VisitorI {
  public:
    virtual ~VisitorI();
    // True in every visitor of the modelling layer.
    virtual bool isActive() const;
    virtual void visitValue(KivInt value) = 0;
  };

  explicit KivSavedIntDomainI(KivGenAlloc* memoryManager) : KivRttiMemoryManagerObjectI(memoryManager) {}
  ~KivSavedIntDomainI() override;

  // Adds every integer from low to high inclusive.
  virtual void addRange(KivInt low, KivInt high) = 0;
  virtual void add(KivInt value) = 0;
  virtual void clear() = 0;
  // Whether every value of the other domain is in this one.
  virtual bool includes(const KivSavedIntDomainI* other) const = 0;
  virtual bool contains(KivInt value) const = 0;
  virtual void addAll(const KivSavedIntDomainI* other) = 0;
  // A new array on the domain's allocator, the values in internal order / ascending.
  virtual KivIntArray toArray() const = 0;
  virtual KivIntArray toSortedArray() const = 0;
  // A new set on the allocator's environment built from the sorted values.
  virtual KivIntSet toIntSet() const = 0;
  virtual KivInt getSize() const = 0;
  virtual KivSavedIntDomainI* makeClone(KivGenAlloc* allocator) const = 0;
  virtual void removeRange(KivInt low, KivInt high) = 0;
  // Nothing when the value is absent.
  virtual void remove(KivInt value) = 0;
  // Clears, then adds every value of the set in the set's order.
  virtual void setValues(const KivIntSet& values) = 0;
  // Smallest value, 2^53-1 when empty; largest value, -(2^53-1) when empty.
  virtual KivInt getMin() const = 0;
  virtual KivInt getMax() const = 0;
  // includes in both directions.
  virtual bool isEqual(const KivSavedIntDomainI* other) const = 0;
  // visitValue once per value, in internal order.
  virtual void visit(VisitorI* visitor) const = 0;
};

// Hash set of integers: power-of-two bucket count that doubles when the size exceeds it and halves
// when the size falls below a quarter of it; cached minimum and maximum.
class KivHashSavedIntDomainI : public KivSavedIntDomainI {
  KIV_RTTI_DECLARE(KivHashSavedIntDomainI)
public:
  explicit KivHashSavedIntDomainI(KivGenAlloc* memoryManager);
  // Frees every node and the bucket array.
  ~KivHashSavedIntDomainI() override;
  KivHashSavedIntDomainI(const KivHashSavedIntDomainI&) = delete;
  KivHashSavedIntDomainI& operator=(const KivHashSavedIntDomainI&) = delete;

  void addRange(KivInt low, KivInt high) override;
  void add(KivInt value) override;
  void clear() override;
  bool includes(const KivSavedIntDomainI* other) const override;
  bool contains(KivInt value) const override;
  void addAll(const KivSavedIntDomainI* other) override;
  KivIntArray toArray() const override;
  KivIntArray toSortedArray() const override;
  KivIntSet toIntSet() const override;
  KivInt getSize() const override { return size_; }
  KivSavedIntDomainI* makeClone(KivGenAlloc* allocator) const override;
  void removeRange(KivInt low, KivInt high) override;
  void remove(KivInt value) override;
  void setValues(const KivIntSet& values) override;
  KivInt getMin() const override;
  KivInt getMax() const override;
  bool isEqual(const KivSavedIntDomainI* other) const override;
  void visit(VisitorI* visitor) const override;

  KivInt getBucketCount() const { return bucketCount_; }
  bool areBoundsValid() const { return boundsValid_ != 0; }

private:
  struct Node {
    KivInt value;
    Node* next;
  };
  Node** bucketOf(KivInt value) const { return &buckets_[value & (bucketCount_ - 1)]; }
  void rebuild(KivInt shift);
  void refreshBounds() const;

  KivInt bucketCount_ = 0;
  KivInt bucketShift_ = -1;
  KivInt size_ = 0;
  Node** buckets_ = nullptr;
  mutable KivInt min_ = KivIntMax;
  mutable KivInt max_ = -KivIntMax;
  mutable KivInt boundsValid_ = 1;
};

// Hash set of doubles (no run-time type). Membership is numeric equality.
class KivSavedNumDomainI : public KivMemoryManagerObjectI {
public:
  explicit KivSavedNumDomainI(KivGenAlloc* memoryManager) : KivMemoryManagerObjectI(memoryManager) {}
  // Frees every node and the bucket array.
  ~KivSavedNumDomainI() override;
  KivSavedNumDomainI(const KivSavedNumDomainI&) = delete;
  KivSavedNumDomainI& operator=(const KivSavedNumDomainI&) = delete;

  void add(KivNum value);
  bool contains(KivNum value) const;
  bool includes(const KivSavedNumDomainI* other) const;
  bool isEqual(const KivSavedNumDomainI* other) const;
  // Clears, then adds every value of the other set.
  void assign(const KivSavedNumDomainI* other);
  KivSavedNumDomainI* makeClone(KivGenAlloc* allocator) const;
  // A new array on the domain's allocator, the values in internal order.
  KivNumArray toArray() const;
  // A new set on the allocator's environment built from the values sorted ascending.
  KivNumSet toNumSet() const;
  void clear();

  KivInt getSize() const { return size_; }
  KivInt getBucketCount() const { return bucketCount_; }
  // Cached bounds: +infinity / -infinity when empty.
  KivNum getMin() const { return min_; }
  KivNum getMax() const { return max_; }
  // Calls f(value) once per value, in internal order.
  template <class F>
  void forEach(F f) const {
    for (KivInt b = 0; b < bucketCount_; ++b)
      for (const Node* n = buckets_[b]; n != nullptr; n = n->next) f(n->value);
  }

  // The bucket of a value for a table of 2^shift buckets.
  static KivInt Hash(KivNum value, KivInt shift);

private:
  struct Node {
    KivNum value;
    Node* next;
  };
  void rebuild(KivInt shift);

  KivInt bucketCount_ = 0;
  KivInt bucketShift_ = -1;
  KivInt size_ = 0;
  Node** buckets_ = nullptr;
  KivNum min_ = std::numeric_limits<KivNum>::infinity();
  KivNum max_ = -std::numeric_limits<KivNum>::infinity();
  KivInt boundsValid_ = 1;
};
