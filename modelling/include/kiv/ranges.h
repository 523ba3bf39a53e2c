// Ranges: all integers (KivIntRangeI) or all floats (KivNumRangeI) between a lower and an upper
// bound, both included. Integer ranges are full discrete collections computed from their two
// bounds; float ranges only hold and show their bounds. -(2^53-1) and 2^53-1 stand for unbounded
// integer sides. Nothing forces lb <= ub.
#pragma once

#include <iosfwd>

#include "kiv/collection_handles.h"
#include "kiv/data_collection.h"
#include "kiv/data_iterator.h"

class KivIntRangeI : public KivIntAbstractSetI {
  KIV_RTTI_DECLARE(KivIntRangeI)
public:
  KivIntRangeI(KivEnvI* env, KivInt lb, KivInt ub);
  ~KivIntRangeI() override;

  KivIntRangeI* makeClone() override;
  KivIntRangeI* makeCopy(KivEnvI* env) override;
  std::int32_t getDataType() const override;
  bool isIntRange() const override;
  bool isAscSorted() const override;
  // "[" lb " ," ub "]".
  void display(std::ostream& os) const override;

  // 2^53-1 for an unbounded side, 0 when lb is 2^53-1 or ub is -(2^53-1), else ub - lb + 1.
  KivInt getSize() const override;
  KivObjectBase getValueAt(KivInt i) const override;
  // A KivIntRange::Iterator over the whole range.
  KivDataIterator* iterator(KivGenAlloc* allocator) override;
  using KivIntCollectionI::getIndex;
  // Integers only; other kinds are refused with KivWrongUsage "unsupported array slot index".
  KivInt getIndex(KivObjectBase value) const override;
  // v - lb, or -1 outside the range; KivIntExpr::KivOverflowOccurred when the position leaves
  // -(2^53-1) .. 2^53-1.
  KivInt getIndex(KivInt value) const override;
  KivInt getIntValue(KivInt i) const override;

  // lb, lb+1, ..., ub in a new integer array (empty when lb > ub).
  KivIntArray getArray() const override;
  bool contains(KivInt value) const override;
  // lb + i; a negative i or one not below the size is refused with KivWrongUsage.
  KivInt getValue(KivInt i) const override;

  KivInt getNext(KivInt value, KivInt n) const override;
  KivInt getPrevious(KivInt value, KivInt n) const override;
  KivInt getNextC(KivInt value, KivInt n) const override;
  KivInt getPreviousC(KivInt value, KivInt n) const override;
  KivInt getFirst() const override;
  KivInt getLast() const override;
  KivInt getMin() const override;
  KivInt getMax() const override;

  // Replace a bound; a referenced range refuses with KivDataCollection::ImmutableException.
  virtual void setLB(KivInt lb);
  virtual void setUB(KivInt ub);

  KivInt getLB() const { return lb_; }
  KivInt getUB() const { return ub_; }

private:
  KivInt lb_;
  KivInt ub_;
};

class KivNumRangeI : public KivContinuousDataI {
  KIV_RTTI_DECLARE(KivNumRangeI)
public:
  KivNumRangeI(KivEnvI* env, KivNum lb, KivNum ub);
  ~KivNumRangeI() override;

  // Float ranges are data the language runtime counts.
  bool isDataCollection() const override;
  KivNumRangeI* makeClone() override;
  KivNumRangeI* makeCopy(KivEnvI* env) override;
  std::int32_t getDataType() const override;
  bool isNumRange() const override;
  // "[" lb " ," ub "]" with the bounds written as floats.
  void display(std::ostream& os) const override;

  KivNum getLB() const { return lb_; }
  KivNum getUB() const { return ub_; }

private:
  KivNum lb_;
  KivNum ub_;
};

// Handle of an integer range.
class KivIntRange : public KivIntCollection {
public:
  // Walk over a range: positioned on lb at construction; a range with an unbounded side yields lb
  // alone.
  class Iterator : public KivIntDataIterator {
  public:
    Iterator(KivGenAlloc* allocator, KivIntRangeI* range);
    explicit Iterator(KivIntRangeI* range);
    ~Iterator() override;
    bool next() override;
    void reset() override;
    bool isOpen() const override;
    KivInt getMin() const override;
    KivInt getMax() const override;
    // Narrows the walk to the intersection of the range and [l, u], on its first value.
    void setBounds(KivInt l, KivInt u) override;

  private:
    KivIntRangeI* range() const;
  };

  KivIntRange(KivIntRangeI* impl = nullptr) : KivIntCollection(impl) {}
  // A new range in the environment.
  KivIntRange(const KivEnv& env, KivInt lb, KivInt ub);
  KivIntRangeI* getImpl() const;
  // KivEmptyHandleException "KivIntRange: Using empty handle" on an empty handle.
  KivInt getLB() const;
  KivInt getUB() const;
};

// Handle of a float range.
class KivNumRange : public KivDataCollection {
public:
  KivNumRange(KivNumRangeI* impl = nullptr) : KivDataCollection(impl) {}
  // A new range in the environment.
  KivNumRange(const KivEnv& env, KivNum lb, KivNum ub);
  KivNumRangeI* getImpl() const;
  // KivEmptyHandleException "KivNumRange: Using empty handle" on an empty handle.
  KivNum getLB() const;
  KivNum getUB() const;
};
