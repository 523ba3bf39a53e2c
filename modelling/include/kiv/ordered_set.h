// Ordered sets of integers (KivIntSetI), floats (KivNumSetI) and objects (KivAnySetI: symbols, or
// other objects compared by address). Elements keep the order in which they were first added and
// carry no duplicates; the position of an element is its ordinal ("ord"), and next, previous,
// their circular forms, first and last work on positions.
//
// A set created with its index wanted (withIndex) builds a value-to-position table once it holds
// more than 30 elements and keeps it current from then on; smaller sets are scanned.
#pragma once

#include <iosfwd>

#include "kiv/any_array.h"
#include "kiv/data_collection.h"
#include "kiv/env_hash_table.h"

// The logic the three set classes share (defined with them).
template <class Set>
struct KivOrderedSetOps;

class KivIntSetI : public KivIntAbstractSetI {
  KIV_RTTI_DECLARE(KivIntSetI)
public:
  KivIntSetI(KivEnvI* env, bool withIndex);
  // The values in order, a value already present being skipped.
  KivIntSetI(KivEnvI* env, const KivIntArray& values, bool withIndex);
  // A copy of another set (withIndex and elements).
  KivIntSetI(KivEnvI* env, const KivIntSetI& other);
  ~KivIntSetI() override;

  KivIntSetI* makeClone() override;
  KivIntSetI* makeCopy(KivEnvI* env) override;
  std::int32_t getDataType() const override;
  bool isIntSet() const override;
  bool isArrayLike() const override;
  // "{ 1, 2, 3 }".
  void display(std::ostream& os) const override;
  void releaseIndex() override;
  void empty() override;
  KivInt getSize() const override;
  KivObjectBase getValueAt(KivInt i) const override;
  // A KivIntSet::Iterator.
  KivDataIterator* iterator(KivGenAlloc* allocator) override;
  using KivIntAbstractSetI::getIndex;
  // Integers only; other kinds: KivWrongUsage "unsupported array slot index".
  KivInt getIndex(KivObjectBase value) const override;
  KivInt getIndex(KivAny value) const override;
  KivInt getIndex(KivInt value) const override;
  KivInt getIntValue(KivInt i) const override;

  // The element array itself (shared, not copied).
  KivIntArray getArray() const override;
  bool contains(KivInt value) const override;
  // KivIndexOutOfBoundsException outside 0 .. size-1.
  KivInt getValue(KivInt i) const override;
  KivInt getNext(KivInt value, KivInt n) const override;
  KivInt getPrevious(KivInt value, KivInt n) const override;
  KivInt getNextC(KivInt value, KivInt n) const override;
  KivInt getPreviousC(KivInt value, KivInt n) const override;
  KivInt getFirst() const override;
  KivInt getLast() const override;

  // Destroys the position table; the next add builds a new one when the set is large enough.
  virtual void dropIndexHash();
  virtual void addAll(const KivIntSetI* other);
  virtual void add(KivInt value);
  virtual void addElement(KivInt value);
  // Keeps the elements that the other set contains, in this set's order.
  virtual void setIntersection(const KivIntSetI* other);
  virtual bool intersects(const KivIntSetI* other) const;
  // A new set of the elements of a that b does not contain (this is not used).
  virtual KivIntSetI* makeDifference(const KivIntSetI* a, const KivIntSetI* b) const;

  // The plain union: a clone of the other set when this one is empty and the reverse; else this
  // set's elements followed by the other's elements this one lacks.
  KivIntSetI* makeUnion(const KivIntSetI* other) const;
  void remove(KivInt value);
  // Appends without duplicate test, immutability check or table update.
  void appendElement(KivInt value);
  // The position table, made empty with 31 buckets when there is none; the caller fills it.
  KivInt2IndexHashTable* getIndexHash();
  KivInt2IndexHashTable* getIndexHashIfAny() const { return table_; }
  // Builds the table when withIndex is set, there is none and the set holds more than 30 elements.
  void buildIndexHash();
  // Refills the table, when there is one, with every element and its position.
  void refreshIndexHash();
  bool hasIndex() const { return withIndex_; }
  // Turns the wish for a position table on or off (buildIndexHash builds it when wanted).
  void setWithIndex(bool withIndex) { withIndex_ = withIndex; }

private:
  template <class Set>
  friend struct KivOrderedSetOps;

  bool withIndex_;
  KivIntArray elements_;
  KivInt2IndexHashTable* table_;
};

class KivNumSetI : public KivNumAbstractSetI {
  KIV_RTTI_DECLARE(KivNumSetI)
public:
  KivNumSetI(KivEnvI* env, bool withIndex);
  KivNumSetI(KivEnvI* env, const KivNumArray& values, bool withIndex);
  KivNumSetI(KivEnvI* env, const KivNumSetI& other);
  ~KivNumSetI() override;

  KivNumSetI* makeClone() override;
  KivNumSetI* makeCopy(KivEnvI* env) override;
  std::int32_t getDataType() const override;
  bool isNumSet() const override;
  bool isArrayLike() const override;
  void display(std::ostream& os) const override;
  void releaseIndex() override;
  void empty() override;
  KivInt getSize() const override;
  KivObjectBase getValueAt(KivInt i) const override;
  // A KivNumSet::Iterator.
  KivDataIterator* iterator(KivGenAlloc* allocator) override;
  using KivNumAbstractSetI::getIndex;
  // Floats only (looked up as KivObjectBase::toNum); other kinds: "unsupported array slot index".
  KivInt getIndex(KivObjectBase value) const override;
  KivInt getIndex(KivNum value) const override;
  KivInt getIndex(KivInt value) const override;
  KivNum getNumValue(KivInt i) const override;

  KivNumArray getArray() const override;
  bool contains(KivNum value) const override;
  KivNum getValue(KivInt i) const override;
  KivNum getNext(KivNum value, KivInt n) const override;
  KivNum getPrevious(KivNum value, KivInt n) const override;
  KivNum getNextC(KivNum value, KivInt n) const override;
  KivNum getPreviousC(KivNum value, KivInt n) const override;
  KivNum getFirst() const override;
  KivNum getLast() const override;

  virtual void dropIndexHash();
  virtual void addAll(const KivNumSetI* other);
  virtual void add(KivNum value);
  virtual void addElement(KivNum value);
  virtual void setIntersection(const KivNumSetI* other);
  // Whether every element of the other set is in this one (true for an empty other).
  virtual bool containsAll(const KivNumSetI* other) const;
  virtual bool intersects(const KivNumSetI* other) const;
  virtual KivNumSetI* makeDifference(const KivNumSetI* a, const KivNumSetI* b) const;

  // A copy of this set followed by addAll of the other.
  KivNumSetI* makeUnion(const KivNumSetI* other) const;
  void remove(KivNum value);
  void appendElement(KivNum value);
  KivNum2IndexHashTable* getIndexHash();
  KivNum2IndexHashTable* getIndexHashIfAny() const { return table_; }
  void buildIndexHash();
  void refreshIndexHash();
  bool hasIndex() const { return withIndex_; }
  // Turns the wish for a position table on or off (buildIndexHash builds it when wanted).
  void setWithIndex(bool withIndex) { withIndex_ = withIndex; }

private:
  template <class Set>
  friend struct KivOrderedSetOps;

  bool withIndex_;
  KivNumArray elements_;
  KivNum2IndexHashTable* table_;
};

class KivAnySetI : public KivAnyAbstractSetI {
  KIV_RTTI_DECLARE(KivAnySetI)
public:
  KivAnySetI(KivEnvI* env, bool withIndex);
  KivAnySetI(KivEnvI* env, const KivAnyArray& values, bool withIndex);
  // A copy of the elements; the element kind is not copied (6).
  KivAnySetI(KivEnvI* env, const KivAnySetI& other);
  ~KivAnySetI() override;

  // Copies keep the element kind.
  KivAnySetI* makeClone() override;
  KivAnySetI* makeCopy(KivEnvI* env) override;
  // The element kind: 6, or 3 for a set of symbols.
  std::int32_t getDataType() const override;
  bool isAnySet() const override;
  bool isSymbolSet() const override;
  bool isArrayLike() const override;
  // Symbol sets: "{ a, b }"; other sets: the element addresses in brackets.
  void display(std::ostream& os) const override;
  void releaseIndex() override;
  void empty() override;
  KivInt getSize() const override;
  // A symbol as tag 16, any other element as a collection.
  KivObjectBase getValueAt(KivInt i) const override;
  // A KivAnySet::Iterator.
  KivDataIterator* iterator(KivGenAlloc* allocator) override;
  using KivAnyAbstractSetI::getIndex;
  // A symbol directly; a text through the environment's symbol of that text; any other value by
  // its word.
  KivInt getIndex(KivObjectBase value) const override;
  KivInt getIndex(KivAny value) const override;
  KivAny getAnyValue(KivInt i) const override;

  KivAnyArray getArray() const override;
  bool contains(KivAny value) const override;
  KivAny getValue(KivInt i) const override;
  KivAny getNext(KivAny value, KivInt n) const override;
  KivAny getPrevious(KivAny value, KivInt n) const override;
  KivAny getNextC(KivAny value, KivInt n) const override;
  KivAny getPreviousC(KivAny value, KivInt n) const override;
  KivAny getFirst() const override;
  KivAny getLast() const override;

  virtual void dropIndexHash();
  virtual void addAll(const KivAnySetI* other);
  virtual void add(KivAny element);
  virtual KivAnySetI* makeDifference(const KivAnySetI* a, const KivAnySetI* b) const;
  virtual void addElement(KivAny element);

  void setIntersection(const KivAnySetI* other);
  void remove(KivAny element);
  void appendElement(KivAny element);
  KivAny2IndexHashTable* getIndexHash();
  KivAny2IndexHashTable* getIndexHashIfAny() const { return table_; }
  void buildIndexHash();
  void refreshIndexHash();
  bool hasIndex() const { return withIndex_; }
  // Turns the wish for a position table on or off (buildIndexHash builds it when wanted).
  void setWithIndex(bool withIndex) { withIndex_ = withIndex; }

private:
  template <class Set>
  friend struct KivOrderedSetOps;

  bool withIndex_;
  KivAnyArray elements_;
  KivAny2IndexHashTable* table_;
};
