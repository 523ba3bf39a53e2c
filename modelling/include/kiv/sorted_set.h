// Sorted sets: ordered sets of integers, floats or symbols whose element order is kept ascending
// or descending instead of insertion order. Positions, first, last, next and previous follow the
// sorted order. Sorting can be suspended while a set is loaded and resumed once at the end.
//
// Also the element comparators and the sort records with which symbol sets and sorted tuple sets
// order their elements, and the record quicksort.
#pragma once

#include <type_traits>

#include "kiv/array_handles.h"
#include "kiv/memory.h"
#include "kiv/ordered_set.h"
#include "kiv/symbol_table.h"

// ---- element comparators -------------------------------------------------------------------------

// Holds one element value; compare answers the signed difference of this value and another
// comparator's value of the same kind.
class KivElementComparator : public KivEnvObjectI {
public:
  explicit KivElementComparator(KivEnvI* env) : KivEnvObjectI(env) {}
  ~KivElementComparator() override;
  virtual KivNum compare(const KivElementComparator* other) const = 0;
};

// Numbers: this value minus the other. Integers subtract exactly when the difference fits; one that
// does not is at least 2^63 in size and is taken in floats, so extreme keys keep their order.
template <class T>
class KivNumberElementComparator : public KivElementComparator {
public:
  KivNumberElementComparator(KivEnvI* env, T value) : KivElementComparator(env), value_(value) {}
  ~KivNumberElementComparator() override = default;
  KivNum compare(const KivElementComparator* other) const override {
    return compareValue(static_cast<const KivNumberElementComparator*>(other)->value_);
  }
  virtual KivNum compareValue(T value) const {
    if constexpr (std::is_integral_v<T>) {
      T difference = 0;
      if (!__builtin_sub_overflow(value_, value, &difference)) return static_cast<KivNum>(difference);
      return static_cast<KivNum>(value_) - static_cast<KivNum>(value);
    } else {
      return value_ - value;
    }
  }
  T getValue() const { return value_; }

private:
  T value_;
};

// Symbols: the locale collation (strcoll) of the two texts. An empty symbol is refused with
// "ASSERT FAILED: accessing KivSymbol through 0 handle".
class KivSymbolElementComparator : public KivElementComparator {
public:
  KivSymbolElementComparator(KivEnvI* env, KivSymbol symbol) : KivElementComparator(env), symbol_(symbol) {}
  ~KivSymbolElementComparator() override;
  KivNum compare(const KivElementComparator* other) const override;
  virtual KivNum compareValue(KivSymbol symbol) const;
  KivSymbol getSymbol() const { return symbol_; }

private:
  KivSymbol symbol_;
};

// ---- sort records --------------------------------------------------------------------------------

// One record: a list of comparators (one per sort key, in key order; a null entry ends the keys
// that are compared) and the element's position or row before sorting.
struct KivSortRecord {
  KivElementComparator** comparators;
  KivInt keyCount;
  KivInt position;
};

// A temporary array of n records with k comparator entries each, all null at first; it owns the
// comparators put in it and frees everything, in environment memory, when it is destroyed.
class KivSortRecords {
public:
  KivSortRecords(KivEnvI* env, KivInt n, KivInt k);
  ~KivSortRecords();
  KivSortRecords(const KivSortRecords&) = delete;
  KivSortRecords& operator=(const KivSortRecords&) = delete;

  KivInt getSize() const { return n_; }
  KivInt getKeyCount() const { return k_; }
  KivSortRecord& operator[](KivInt i) const { return records_[i]; }
  // Stores a comparator (owned from now on) in entry key of record i (in its original place).
  void setComparator(KivInt i, KivInt key, KivElementComparator* comparator);
  // Sorts the records ascending with the record quicksort.
  void sort();
  // Destroys the comparators of record i.
  void releaseComparators(KivInt i);

private:
  KivEnvI* env_;
  KivInt n_;
  KivInt k_;
  KivSortRecord* records_;
  KivElementComparator** slots_;
};

// Compares two records key by key: 0 at first; stops at a null comparator of the first record or
// at the first result other than exactly 0 (a NaN also stops).
KivNum KivCompareSortRecords(const KivSortRecord& a, const KivSortRecord& b);
// The record quicksort over lo .. hi: the ascending steps of the array sort applied to records.
void KivSortRecordRange(KivSortRecord* records, KivInt lo, KivInt hi);

// ---- sorted integer and float sets -----------------------------------------------------------------

// Shared logic of the sorted integer and float sets over their ordered-set base.
template <class Base, class T>
class KivSortedNumberSetBase : public Base {
public:
  explicit KivSortedNumberSetBase(KivEnvI* env) : Base(env, true) {}
  // A copy of the other set's elements, sorting on, no sorted indexes.
  KivSortedNumberSetBase(KivEnvI* env, const Base& other) : Base(env, other) {}
  ~KivSortedNumberSetBase() override;

  void suspendSorting() override { sorting_ = 0; }
  // Sorting on; with rebuildSortedIndexes the sorted indexes are restarted as 0 .. size-1; then
  // the set is sorted.
  void resumeSorting(bool rebuildSortedIndexes) override;
  void dropSortedIndexes() override;
  void sort(bool rebuildIndex) override;
  // Ascending: first and last element; descending: last and first. An empty set raises
  // KivFirstLastElementNotFoundException.
  T getMin() const override;
  T getMax() const override;
  void addAll(const Base* other) override;
  void add(T value) override;
  // The ordered set's own add, without re-sorting.
  void addElement(T value) override;
  // Keeps the elements the other set holds, then sorts them in this set's order.
  void setIntersection(const Base* other) override;

  KivBool getSortingFlag() const { return sorting_; }

protected:
  // Whether a comes after b in this set's order.
  bool after(T a, T b) const { return this->isAscSorted() ? a > b : a < b; }
  bool sameOrder(const Base* other) const { return this->isAscSorted() ? other->isAscSorted() : other->isDescSorted(); }
  // Sorts the element array (with the sorted indexes as companion when given).
  void sortElements(KivArrayI* companion);
  // Appends without any search and enters the value in the position table when there is one.
  void appendInOrder(T value);

  KivIntArray sortedIndexes_;
  KivBool sorting_ = 1;
};

class KivSortedIntSetI : public KivSortedNumberSetBase<KivIntSetI, KivInt> {
  KIV_RTTI_DECLARE(KivSortedIntSetI)
public:
  explicit KivSortedIntSetI(KivEnvI* env) : KivSortedNumberSetBase(env) {}
  KivSortedIntSetI(KivEnvI* env, const KivIntSetI& other) : KivSortedNumberSetBase(env, other) {}
  ~KivSortedIntSetI() override;
  // The sorted indexes, an empty handle when there are none.
  KivIntArray getSortedIndexes() override;
};

class KivAscSortedIntSetI : public KivSortedIntSetI {
  KIV_RTTI_DECLARE(KivAscSortedIntSetI)
public:
  explicit KivAscSortedIntSetI(KivEnvI* env) : KivSortedIntSetI(env) {}
  KivAscSortedIntSetI(KivEnvI* env, const KivIntSetI& other) : KivSortedIntSetI(env, other) {}
  ~KivAscSortedIntSetI() override;
  KivAscSortedIntSetI* makeClone() override;
  KivAscSortedIntSetI* makeCopy(KivEnvI* env) override;
  bool isAscSorted() const override;
};

class KivDescSortedIntSetI : public KivSortedIntSetI {
  KIV_RTTI_DECLARE(KivDescSortedIntSetI)
public:
  explicit KivDescSortedIntSetI(KivEnvI* env) : KivSortedIntSetI(env) {}
  KivDescSortedIntSetI(KivEnvI* env, const KivIntSetI& other) : KivSortedIntSetI(env, other) {}
  ~KivDescSortedIntSetI() override;
  KivDescSortedIntSetI* makeClone() override;
  KivDescSortedIntSetI* makeCopy(KivEnvI* env) override;
  bool isDescSorted() const override;
};

class KivSortedNumSetI : public KivSortedNumberSetBase<KivNumSetI, KivNum> {
  KIV_RTTI_DECLARE(KivSortedNumSetI)
public:
  explicit KivSortedNumSetI(KivEnvI* env) : KivSortedNumberSetBase(env) {}
  KivSortedNumSetI(KivEnvI* env, const KivNumSetI& other) : KivSortedNumberSetBase(env, other) {}
  ~KivSortedNumSetI() override;
};

class KivAscSortedNumSetI : public KivSortedNumSetI {
  KIV_RTTI_DECLARE(KivAscSortedNumSetI)
public:
  explicit KivAscSortedNumSetI(KivEnvI* env) : KivSortedNumSetI(env) {}
  KivAscSortedNumSetI(KivEnvI* env, const KivNumSetI& other) : KivSortedNumSetI(env, other) {}
  ~KivAscSortedNumSetI() override;
  KivAscSortedNumSetI* makeClone() override;
  KivAscSortedNumSetI* makeCopy(KivEnvI* env) override;
  bool isAscSorted() const override;
};

class KivDescSortedNumSetI : public KivSortedNumSetI {
  KIV_RTTI_DECLARE(KivDescSortedNumSetI)
public:
  explicit KivDescSortedNumSetI(KivEnvI* env) : KivSortedNumSetI(env) {}
  KivDescSortedNumSetI(KivEnvI* env, const KivNumSetI& other) : KivSortedNumSetI(env, other) {}
  ~KivDescSortedNumSetI() override;
  KivDescSortedNumSetI* makeClone() override;
  KivDescSortedNumSetI* makeCopy(KivEnvI* env) override;
  bool isDescSorted() const override;
};

// ---- sorted symbol sets --------------------------------------------------------------------------

// An any set of symbols (data-type code 3) kept in the collation order of the texts.
class KivSortedSymbolSetI : public KivAnySetI {
  KIV_RTTI_DECLARE(KivSortedSymbolSetI)
public:
  explicit KivSortedSymbolSetI(KivEnvI* env);
  // A copy of the other set's elements, data-type code 3, sorting on.
  KivSortedSymbolSetI(KivEnvI* env, const KivAnySetI& other);
  ~KivSortedSymbolSetI() override;

  void suspendSorting() override;
  // Sorting on, then the set is sorted; the argument is ignored.
  void resumeSorting(bool rebuildSortedIndexes) override;
  void sort(bool rebuildIndex) override;
  void addAll(const KivAnySetI* other) override;
  // The any set's add, then a sort.
  void add(KivAny element) override;
  // The any set's own add, without re-sorting.
  void addElement(KivAny element) override;
  // Forwards to addElement.
  virtual void addEntry(KivAny element);
  // Builds the element array in the order of sorted records (refused here: "Can not call
  // KivSortedSymbolSetI::makeSortedIndexes").
  virtual void makeSortedIndexes(KivSortRecords& records);
  // Keeps the symbols of the other set that this one holds, in the other's order, then sorts.
  virtual void setIntersection(const KivAnySetI* other);

  KivBool getSortingFlag() const { return sorting_; }

protected:
  // Replaces the elements by the old elements at the records' positions, in record order
  // (reversed when `reverse`).
  void rebuildFromRecords(KivSortRecords& records, bool reverse);

  KivBool sorting_ = 1;
};

class KivAscSortedSymbolSetI : public KivSortedSymbolSetI {
  KIV_RTTI_DECLARE(KivAscSortedSymbolSetI)
public:
  explicit KivAscSortedSymbolSetI(KivEnvI* env) : KivSortedSymbolSetI(env) {}
  KivAscSortedSymbolSetI(KivEnvI* env, const KivAnySetI& other) : KivSortedSymbolSetI(env, other) {}
  ~KivAscSortedSymbolSetI() override;
  KivAscSortedSymbolSetI* makeClone() override;
  KivAscSortedSymbolSetI* makeCopy(KivEnvI* env) override;
  bool isAscSorted() const override;
  void makeSortedIndexes(KivSortRecords& records) override;
};

class KivDescSortedSymbolSetI : public KivSortedSymbolSetI {
  KIV_RTTI_DECLARE(KivDescSortedSymbolSetI)
public:
  explicit KivDescSortedSymbolSetI(KivEnvI* env) : KivSortedSymbolSetI(env) {}
  KivDescSortedSymbolSetI(KivEnvI* env, const KivAnySetI& other) : KivSortedSymbolSetI(env, other) {}
  ~KivDescSortedSymbolSetI() override;
  KivDescSortedSymbolSetI* makeClone() override;
  KivDescSortedSymbolSetI* makeCopy(KivEnvI* env) override;
  bool isDescSorted() const override;
  void makeSortedIndexes(KivSortRecords& records) override;
};
