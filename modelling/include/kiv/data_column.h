// Data columns: the storage of the int, float and symbol (or any) columns of tuple collections.
// A data column is a discrete data collection holding one value per row, with an optional
// referenced collection that every value must belong to, the lock of data collections (it is
// immutable while other collections reference it) and an optional position index from each value
// to the ascending rows holding it, built on demand and kept up to date by every change.
#pragma once

#include <iosfwd>
#include <string>

#include "kiv/any_array.h"
#include "kiv/array_handles.h"
#include "kiv/data_collection.h"
#include "kiv/env_hash_table.h"
#include "kiv/exception.h"

// Position indexes: value to the array of rows holding it (owned by the column).
class KivIntDataTableHash : public KivEnvHashTable<KivInt, KivArrayI*> {
public:
  KivIntDataTableHash(KivTableMemory memory, KivInt n);
};
class KivNumDataTableHash : public KivEnvHashTable<KivNum, KivArrayI*> {
public:
  KivNumDataTableHash(KivTableMemory memory, KivInt n);
};
class KivAnyDataTableHash : public KivEnvHashTable<KivAny, KivArrayI*> {
public:
  KivAnyDataTableHash(KivTableMemory memory, KivInt n);
  // A table with its own functions (collection columns compare their values by content).
  KivAnyDataTableHash(KivTableMemory memory, KivInt n, HashFunction hash, EqualFunction equal);
};

namespace kiv_detail {

// What distinguishes the three data columns.
struct IntColumnTraits {
  using Value = KivInt;
  using Values = KivIntArray;
  using Table = KivIntDataTableHash;
  static bool equal(KivInt a, KivInt b) { return a == b; }
};
struct NumColumnTraits {
  using Value = KivNum;
  using Values = KivNumArray;
  using Table = KivNumDataTableHash;
  static bool equal(KivNum a, KivNum b) { return a == b; }
};
struct AnyColumnTraits {
  using Value = KivAny;
  using Values = KivAnyArray;
  using Table = KivAnyDataTableHash;
  static bool equal(KivAny a, KivAny b) { return a == b; }
};

// Storage, lock tests, reference test and position index shared by the data columns.
template <class Base, class Traits>
class KivDataColumnBase : public Base {
public:
  using Value = typename Traits::Value;
  using Values = typename Traits::Values;
  using Table = typename Traits::Table;

  explicit KivDataColumnBase(KivEnvI* env) : Base(env) {}
  KivDataColumnBase(const KivDataColumnBase&) = delete;
  KivDataColumnBase& operator=(const KivDataColumnBase&) = delete;

  KivInt getSize() const override { return values_.getSize(); }
  bool hasReferencedCollection() const { return referencedCollection_ != nullptr; }
  KivDiscreteDataCollectionI* getReferencedCollection() const { return referencedCollection_; }
  // The stored values (shared, not copied).
  const Values& getValues() const { return values_; }
  // Entry row of the values; KivIndexOutOfBoundsException outside 0 .. size-1.
  Value getValueOfRow(KivInt row) const;
  // A new array of the rows holding the value (equal as the column compares), or an empty handle.
  KivIntArray findPositions(Value value) const;
  Table* getPositionIndex() const { return positionIndex_; }
  bool hasPositionIndex() const { return positionIndex_ != nullptr; }
  // Whether appended values are only stored: no referenced collection to test them against and no
  // position index to enter them in.
  bool storesPlainValues() const { return referencedCollection_ == nullptr && positionIndex_ == nullptr; }
  // Appends n values, read(k) the k-th, to a column that storesPlainValues (no lock test).
  template <class Read>
  void appendPlainValues(KivInt n, Read read) {
    const KivInt first = values_.getSize();
    values_.setSize(first + n);
    for (KivInt k = 0; k < n; ++k) values_[first + k] = read(k);
  }

protected:
  Values values_;
  Table* positionIndex_ = nullptr;
  KivDiscreteDataCollectionI* referencedCollection_ = nullptr;
};

}  // namespace kiv_detail

class KivIntDataColumnI : public kiv_detail::KivDataColumnBase<KivIntAbstractDataColumnI, kiv_detail::IntColumnTraits> {
  KIV_RTTI_DECLARE(KivIntDataColumnI)
public:
  // "Unknown reference in this column": a value missing from the referenced collection.
  class UnknownReference : public KivException {
  public:
    UnknownReference(const KivIntDataColumnI* column, const KivDiscreteDataCollectionI* referenced, KivInt value);
    UnknownReference(const UnknownReference&) = default;
    UnknownReference& operator=(const UnknownReference&) = default;
    ~UnknownReference() override;
    // The printout, built afresh at every call.
    const char* getMessage() const override;
    // "Unknown reference, column: ", the name in double quotes when there is one, " value: " and
    // the value in double quotes, then " not in " and the referenced collection's name in double
    // quotes when it has one.
    void print(std::ostream& os) const override;
    const KivIntDataColumnI* getColumn() const { return column_; }
    const KivDiscreteDataCollectionI* getReferencedCollection() const { return referenced_; }
    KivInt getValue() const { return value_; }

  private:
    const KivIntDataColumnI* column_;
    const KivDiscreteDataCollectionI* referenced_;
    KivInt value_;
    mutable std::string text_;
  };

  // size rows holding 0.
  KivIntDataColumnI(KivEnvI* env, KivInt size);
  // A copy of the values, then setDefaultValue(defaultValue).
  KivIntDataColumnI(KivEnvI* env, const KivIntArray& values, KivInt defaultValue);
  ~KivIntDataColumnI() override;

  KivIntDataColumnI* makeClone() override;
  std::int32_t getDataType() const override;
  bool isIntDataColumn() const override;
  // The values as an integer array printout.
  void display(std::ostream& os) const override;
  // KivWrongUsage "cloning with defaultValue !!!" when the default is not 0.
  KivIntDataColumnI* makeCopy(KivEnvI* env) override;
  void empty() override;
  KivObjectBase getValueAt(KivInt row) const override;
  using KivIntAbstractDataColumnI::getIndex;
  KivInt getIndex(KivInt value) const override;
  KivInt getIntValue(KivInt row) const override;
  KivNum getNumValue(KivInt row) const override;
  KivIntArray getArray() const override;
  bool contains(KivInt value) const override;
  KivInt getValue(KivInt row) const override;
  KivIntArray getIndexes(KivInt value) const override;
  virtual void removeAt(KivInt row);
  // Without an index the least / greatest value (2^53-1 / -(2^53-1) for an empty column); with one
  // the least / greatest key of the index.
  virtual KivInt getMin() const;
  virtual KivInt getMax() const;

  // Appends (no lock test); the column's UnknownReference when a referenced collection lacks it.
  void add(KivInt value);
  // KivDataCollection::ImmutableException when locked; reference test; stores when different.
  void setAt(KivInt row, KivInt value);
  // The index entry's rows (owned 0) or, without index, the found rows (owned 1); empty handle when
  // none.
  KivIntArray selectEqual(KivInt value, KivBool& owned);
  KivIntArray selectAtLeast(KivInt value, KivBool& owned) const;
  KivIntArray selectAtMost(KivInt value, KivBool& owned) const;
  void updatePositionIndex(KivInt row, KivInt value, KivBool present);
  void rebuildPositionIndex();
  // Creates an empty position index (31 buckets) when there is none.
  void makePositionIndex();
  // Clears and destroys the position index.
  void dropPositionIndex();
  // Destroys the row arrays and empties the position index.
  void clearPositionIndex();
  // KivWrongUsage "Can not clear this column as it is referenced by a tier." when locked.
  void clearColumn();
  void setDefaultValue(KivInt value);
  KivInt getDefaultValue() const { return defaultValue_; }
  // KivWrongUsage "reference is already set" for a second, different collection; locks it.
  void setReferencedCollection(KivDiscreteDataCollectionI* collection);
  void checkReferences() const;

  // The column's UnknownReference when a referenced collection lacks the value.
  void checkReference(KivInt value) const;

protected:
  KivInt defaultValue_ = 0;
};

class KivNumDataColumnI : public kiv_detail::KivDataColumnBase<KivNumAbstractDataColumnI, kiv_detail::NumColumnTraits> {
  KIV_RTTI_DECLARE(KivNumDataColumnI)
public:
  class UnknownReference : public KivException {
  public:
    UnknownReference(const KivNumDataColumnI* column, const KivDiscreteDataCollectionI* referenced, KivNum value);
    UnknownReference(const UnknownReference&) = default;
    UnknownReference& operator=(const UnknownReference&) = default;
    ~UnknownReference() override;
    const char* getMessage() const override;
    void print(std::ostream& os) const override;
    const KivNumDataColumnI* getColumn() const { return column_; }
    const KivDiscreteDataCollectionI* getReferencedCollection() const { return referenced_; }
    KivNum getValue() const { return value_; }

  private:
    const KivNumDataColumnI* column_;
    const KivDiscreteDataCollectionI* referenced_;
    KivNum value_;
    mutable std::string text_;
  };

  KivNumDataColumnI(KivEnvI* env, KivInt size);
  KivNumDataColumnI(KivEnvI* env, const KivNumArray& values, KivNum defaultValue);
  ~KivNumDataColumnI() override;

  KivNumDataColumnI* makeClone() override;
  std::int32_t getDataType() const override;
  bool isNumDataColumn() const override;
  void display(std::ostream& os) const override;
  KivNumDataColumnI* makeCopy(KivEnvI* env) override;
  void empty() override;
  KivObjectBase getValueAt(KivInt row) const override;
  using KivNumAbstractDataColumnI::getIndex;
  KivInt getIndex(KivNum value) const override;
  // KivWrongUsage "KivNumDataColumnI::getIntValue: num is not integer" for a fractional value.
  KivInt getIntValue(KivInt row) const override;
  KivNum getNumValue(KivInt row) const override;
  KivNumArray getArray() const override;
  bool contains(KivNum value) const override;
  KivNum getValue(KivInt row) const override;
  KivIntArray getIndexes(KivNum value) const override;
  void removeAt(KivInt row);

  void add(KivNum value);
  // KivWrongUsage "The Collection is referenced by another and is immutable" when locked.
  void setAt(KivInt row, KivNum value);
  KivIntArray selectEqual(KivNum value, KivBool& owned);
  KivIntArray selectAtLeast(KivNum value, KivBool& owned) const;
  KivIntArray selectAtMost(KivNum value, KivBool& owned) const;
  void updatePositionIndex(KivInt row, KivNum value, KivBool present);
  void rebuildPositionIndex();
  void makePositionIndex();
  void dropPositionIndex();
  void clearPositionIndex();
  void clearColumn();
  void setDefaultValue(KivNum value);
  KivNum getDefaultValue() const { return defaultValue_; }
  void setReferencedCollection(KivDiscreteDataCollectionI* collection);
  void checkReferences() const;

  // The column's UnknownReference when a referenced collection lacks the value.
  void checkReference(KivNum value) const;

protected:
  KivNum defaultValue_ = 0.0;
};

class KivAnyDataColumnI : public kiv_detail::KivDataColumnBase<KivAnyAbstractDataColumnI, kiv_detail::AnyColumnTraits> {
  KIV_RTTI_DECLARE(KivAnyDataColumnI)
public:
  class UnknownReference : public KivException {
  public:
    UnknownReference(const KivAnyDataColumnI* column, const KivDiscreteDataCollectionI* referenced, KivAny value);
    UnknownReference(const UnknownReference&) = default;
    UnknownReference& operator=(const UnknownReference&) = default;
    ~UnknownReference() override;
    const char* getMessage() const override;
    void print(std::ostream& os) const override;
    const KivAnyDataColumnI* getColumn() const { return column_; }
    const KivDiscreteDataCollectionI* getReferencedCollection() const { return referenced_; }
    KivAny getValue() const { return value_; }

  private:
    const KivAnyDataColumnI* column_;
    const KivDiscreteDataCollectionI* referenced_;
    KivAny value_;
    mutable std::string text_;
  };

  // Empty for size <= 0; otherwise size rows holding the empty symbol, which is the default.
  KivAnyDataColumnI(KivEnvI* env, KivInt size);
  KivAnyDataColumnI(KivEnvI* env, const KivAnyArray& values, KivAny defaultValue);
  ~KivAnyDataColumnI() override;

  KivAnyDataColumnI* makeClone() override;
  std::int32_t getDataType() const override;
  bool isAnyDataColumn() const override;
  void display(std::ostream& os) const override;
  KivAnyDataColumnI* makeCopy(KivEnvI* env) override;
  void empty() override;
  KivObjectBase getValueAt(KivInt row) const override;
  using KivAnyAbstractDataColumnI::getIndex;
  KivInt getIndex(KivAny value) const override;
  KivAny getAnyValue(KivInt row) const override;
  KivAnyArray getArray() const override;
  bool contains(KivAny value) const override;
  KivAny getValue(KivInt row) const override;
  KivIntArray getIndexes(KivAny value) const override;

  virtual KivIntArray findPositions(KivAny value) const;
  virtual void updatePositionIndex(KivInt row, KivAny value, KivBool present);
  virtual void removeValue(KivAny value);
  virtual void removeAt(KivInt row);
  // KivWrongUsage "The Collection is referenced by another and is immutable" when locked.
  virtual void setAt(KivInt row, KivAny value);
  virtual KivIntArray selectEqual(KivAny value, KivBool& owned);
  virtual void makePositionIndex();
  virtual void addAll(KivDiscreteDataCollectionI* collection);
  virtual void add(KivAny value);
  virtual void setDefaultValue(KivAny value);

  void rebuildPositionIndex();
  void dropPositionIndex();
  void clearPositionIndex();
  void clearColumn();
  KivAny getDefaultValue() const { return defaultValue_; }
  void setReferencedCollection(KivDiscreteDataCollectionI* collection);
  void checkReferences() const;

  // The column's UnknownReference when a referenced collection lacks the value.
  void checkReference(KivAny value) const;

protected:
  // The value as stored (collection columns override it to compare by content).
  virtual bool sameValue(KivAny a, KivAny b) const;
  KivAny defaultValue_ = nullptr;
};
