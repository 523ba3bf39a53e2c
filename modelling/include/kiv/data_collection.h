// The data collections: one root (KivDataCollectionI) and the class tree down to the abstract sets
// and the abstract data columns, with the virtual interface every collection answers. A collection
// that other objects reference counts those references and refuses every change while the count
// is above 0 (KivDataCollection::ImmutableException).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/any_array.h"
#include "kiv/exception.h"
#include "kiv/qel_base_object.h"
#include "kiv/qel_object.h"
#include "kiv/types.h"

class KivDataCollectionI;
class KivDataIterator;
class KivEnv;
class KivGenAlloc;
class KivPropertyHolder;
class KivSymbolI;
class KivTupleSetI;

// Data-type codes answered by getDataType.
enum KivDataType : std::int32_t {
  KivDataTypeIntRange = 1,
  KivDataTypeNumRange = 2,
  KivDataTypeSymbolSet = 3,
  KivDataTypeIntSet = 4,
  KivDataTypeNumSet = 5,
  KivDataTypeAnySet = 6,
  KivDataTypeIntDataColumn = 7,
  KivDataTypeNumDataColumn = 8,
  KivDataTypeAnyDataColumn = 9,
  KivDataTypeTupleCollection = 11,
  KivDataTypeTupleSet = 12,
  KivDataTypeIntCollectionColumn = 13,
  KivDataTypeNumCollectionColumn = 14,
  KivDataTypeAnyCollectionColumn = 15,
  KivDataTypeTupleRefDataColumn = 16,
  KivDataTypeIntMapAsCollection = 21,
  KivDataTypeNumMapAsCollection = 22,
};

// Handle of a data collection: one pointer, null for an empty handle.
class KivDataCollection {
public:
  // A change refused because the collection is referenced by another object.
  class ImmutableException : public KivException {
  public:
    explicit ImmutableException(const KivDataCollectionI* collection);
    ImmutableException(const ImmutableException&) = default;
    ImmutableException& operator=(const ImmutableException&) = default;
    ~ImmutableException() override;
    // "the Collection ", then " " and the name or "unamed collection", then
    // " is referenced by another and is immutable".
    void print(std::ostream& os) const override;
    const KivDataCollectionI* getCollection() const { return collection_; }

  private:
    const KivDataCollectionI* collection_;
  };

  KivDataCollection(KivDataCollectionI* impl = nullptr) : impl_(impl) {}
  KivDataCollectionI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }
  // The collection's name, null when it has none; KivEmptyHandleException "KivDataCollection::getName".
  const char* getName() const;
  // KivEmptyHandleException "KivDataCollection: Using empty handle" on an empty handle.
  bool isIntSet() const;
  bool isNumSet() const;
  bool operator==(const KivDataCollection& other) const { return impl_ == other.impl_; }

protected:
  KivDataCollectionI* impl_;
};

// ---- root ----------------------------------------------------------------------------------------

class KivDataCollectionI : public KivQelBaseObjectI {
  KIV_RTTI_DECLARE(KivDataCollectionI)
public:
  // No name, no properties, reference count 0.
  explicit KivDataCollectionI(KivEnvI* env);
  // Clears and frees the property holder when there is one.
  ~KivDataCollectionI() override;
  KivDataCollectionI(const KivDataCollectionI&) = delete;
  KivDataCollectionI& operator=(const KivDataCollectionI&) = delete;

  // makeCopy for that environment.
  KivDataCollectionI* makeQelClone(KivEnvI* env) override;

  // Reference count + 1 for a non-null referencing object, - 1 for null.
  virtual void setReferencedBy(KivDataCollectionI* by);
  // A copy in the collection's own environment.
  virtual KivDataCollectionI* makeClone() = 0;
  virtual std::int32_t getDataType() const = 0;
  virtual bool isIntRange() const;
  virtual bool isNumRange() const;
  virtual bool isIntSet() const;
  virtual bool isNumSet() const;
  virtual bool isSymbolSet() const;
  virtual bool isAnySet() const;
  virtual bool isIntDataColumn() const;
  virtual bool isNumDataColumn() const;
  virtual bool isAnyDataColumn() const;
  virtual bool isTupleCollection() const;
  virtual bool isTupleSet() const;
  virtual bool isTupleRefDataColumn() const;
  virtual bool isIntCollectionColumn() const;
  virtual bool isNumCollectionColumn() const;
  virtual bool isAnyCollectionColumn() const;
  virtual bool isIntCollection() const;
  virtual bool isNumCollection() const;
  virtual bool isAnyCollection() const;
  virtual bool isMapAsCollection() const;
  virtual void display(std::ostream& os) const = 0;
  // A copy allocated in the given environment.
  virtual KivDataCollectionI* makeCopy(KivEnvI* env) = 0;

  KivInt getReferenceCount() const { return referenceCount_; }
  bool isImmutable() const { return referenceCount_ > 0; }
  // KivDataCollection::ImmutableException when the collection is referenced.
  void checkMutable() const;

  // The name, null when the collection has none.
  const char* getName() const;
  // Replaces the name (copied into the persistent allocator); null removes it. Without a property
  // holder, one is made only for a non-null name.
  void setName(const char* name);
  KivPropertyHolder* getPropertyHolder() const { return holder_; }
  // The integer of a named integer property: KivNamedPropertySet::NotPresent when absent,
  // KivNamedPropertySet::BadType when the property is not an integer one.
  KivInt getIntProperty(const char* name) const;
  // Replaces or creates a named integer property.
  void setIntProperty(const char* name, KivInt value);

protected:
  KivPropertyHolder* holder_;
  KivInt referenceCount_;
};

std::ostream& operator<<(std::ostream& os, const KivDataCollectionI& collection);

// Continuous data (float ranges).
class KivContinuousDataI : public KivDataCollectionI {
  KIV_RTTI_DECLARE(KivContinuousDataI)
public:
  explicit KivContinuousDataI(KivEnvI* env) : KivDataCollectionI(env) {}
  ~KivContinuousDataI() override;
};

// ---- discrete collections ------------------------------------------------------------------------

class KivDiscreteDataCollectionI : public KivDataCollectionI {
  KIV_RTTI_DECLARE(KivDiscreteDataCollectionI)
public:
  explicit KivDiscreteDataCollectionI(KivEnvI* env) : KivDataCollectionI(env) {}
  ~KivDiscreteDataCollectionI() override;

  // The flag word a tuple collection stores on the storage of its key columns (0 at first).
  KivInt getKeyColumnFlag() const { return keyColumnFlag_; }
  void setKeyColumnFlag(KivInt flag) { keyColumnFlag_ = flag; }

  // Every discrete collection is data the language runtime counts.
  bool isDataCollection() const override;

  // Sorting control of sorted sets while elements are loaded; nothing here.
  virtual void suspendSorting();
  virtual void resumeSorting(bool rebuildSortedIndexes);
  // The sorted-indexes array of sorted integer sets; an empty handle here.
  virtual KivIntArray getSortedIndexes();
  virtual void dropSortedIndexes();
  // Drops position hashes and select indexes; nothing here.
  virtual void releaseIndex();
  // Removes every element (after the immutability test); nothing here.
  virtual void empty();
  virtual KivInt getSize() const = 0;
  // The element at position i as a tagged value.
  virtual KivObjectBase getValueAt(KivInt i) const = 0;
  // A new data iterator allocated from the allocator; refused here with KivNotImplemented.
  virtual KivDataIterator* iterator(KivGenAlloc* allocator);
  // Positions (0-based) of elements, -1 when absent.
  virtual KivInt getIndex(KivObjectBase value) const;
  virtual KivInt getIndex(KivSymbolI* symbol) const;
  virtual KivInt getIndex(KivAny value) const;
  virtual KivInt getIndex(KivNum value) const;
  virtual KivInt getIndex(KivInt value) const;
  // Elements at positions.
  virtual KivInt getIntValue(KivInt i) const;
  virtual KivNum getNumValue(KivInt i) const;
  virtual KivAny getAnyValue(KivInt i) const;
  // True for plain collections, which may hold an element more than once; false for sets.
  virtual bool isArrayLike() const;
  virtual bool isAscSorted() const;
  virtual bool isDescSorted() const;
  // Sorted sets sort their elements; nothing here.
  virtual void sort(bool rebuildIndex);

  // Set algebra with this collection as the left operand: a new collection (owned by the caller,
  // in this collection's environment) in the order of the sort kind: 10 a plain set in operand
  // order, 11 an ascending, any other value a descending sorted set. The operands are not changed
  // (the symbol operations mark them as sets of symbols).
  KivDiscreteDataCollectionI* makeIntExclude(KivDiscreteDataCollectionI* right, int sortKind);
  KivDiscreteDataCollectionI* makeIntInter(KivDiscreteDataCollectionI* right, int sortKind);
  KivDiscreteDataCollectionI* makeIntSymExclude(KivDiscreteDataCollectionI* right, int sortKind);
  KivDiscreteDataCollectionI* makeIntUnion(KivDiscreteDataCollectionI* right, int sortKind);
  KivDiscreteDataCollectionI* makeNumExclude(KivDiscreteDataCollectionI* right, int sortKind);
  KivDiscreteDataCollectionI* makeNumInter(KivDiscreteDataCollectionI* right, int sortKind);
  KivDiscreteDataCollectionI* makeNumSymExclude(KivDiscreteDataCollectionI* right, int sortKind);
  KivDiscreteDataCollectionI* makeNumUnion(KivDiscreteDataCollectionI* right, int sortKind);
  KivDiscreteDataCollectionI* makeSymbolExclude(KivDiscreteDataCollectionI* right, int sortKind);
  KivDiscreteDataCollectionI* makeSymbolInter(KivDiscreteDataCollectionI* right, int sortKind);
  KivDiscreteDataCollectionI* makeSymbolSymExclude(KivDiscreteDataCollectionI* right, int sortKind);
  KivDiscreteDataCollectionI* makeSymbolUnion(KivDiscreteDataCollectionI* right, int sortKind);
  // The same four operations on tuple sets (both operands tuple sets, else KivEmptyHandleException
  // "KivTupleSet: Using empty handle"): a new tuple set, plain or sorted over the left operand's
  // schema. The forms with references declare the result's reference columns before filling it.
  KivTupleSetI* makeTupleExclude(KivDiscreteDataCollectionI* right, int sortKind);
  KivTupleSetI* makeTupleInter(KivDiscreteDataCollectionI* right, int sortKind);
  KivTupleSetI* makeTupleSymExclude(KivDiscreteDataCollectionI* right, int sortKind);
  KivTupleSetI* makeTupleUnion(KivDiscreteDataCollectionI* right, int sortKind);
  KivTupleSetI* makeTupleExcludeWithReferences(KivDiscreteDataCollectionI* right, const KivArray& referenced,
                                               const KivIntArray& references, int sortKind);
  KivTupleSetI* makeTupleInterWithReferences(KivDiscreteDataCollectionI* right, const KivArray& referenced,
                                             const KivIntArray& references, int sortKind);
  KivTupleSetI* makeTupleSymExcludeWithReferences(KivDiscreteDataCollectionI* right, const KivArray& referenced,
                                                  const KivIntArray& references, int sortKind);
  KivTupleSetI* makeTupleUnionWithReferences(KivDiscreteDataCollectionI* right, const KivArray& referenced,
                                             const KivIntArray& references, int sortKind);

private:
  KivInt keyColumnFlag_ = 0;
};

class KivIntCollectionI : public KivDiscreteDataCollectionI {
  KIV_RTTI_DECLARE(KivIntCollectionI)
public:
  explicit KivIntCollectionI(KivEnvI* env) : KivDiscreteDataCollectionI(env) {}
  ~KivIntCollectionI() override;

  bool isIntCollection() const override;
  using KivDiscreteDataCollectionI::getIndex;
  KivInt getIndex(KivAny value) const override;
  // The floor of the float, looked up as an integer.
  KivInt getIndex(KivNum value) const override;
  KivInt getIndex(KivInt value) const override;
  KivInt getIntValue(KivInt i) const override;
  KivNum getNumValue(KivInt i) const override;
  KivAny getAnyValue(KivInt i) const override;

  // The values as an integer array.
  virtual KivIntArray getArray() const = 0;
  virtual bool contains(KivInt value) const = 0;
  virtual KivInt getValue(KivInt i) const = 0;
};

class KivNumCollectionI : public KivDiscreteDataCollectionI {
  KIV_RTTI_DECLARE(KivNumCollectionI)
public:
  explicit KivNumCollectionI(KivEnvI* env) : KivDiscreteDataCollectionI(env) {}
  ~KivNumCollectionI() override;

  bool isNumCollection() const override;
  using KivDiscreteDataCollectionI::getIndex;
  KivInt getIndex(KivAny value) const override;
  KivInt getIndex(KivNum value) const override;
  // The integer as a float, looked up as a float.
  KivInt getIndex(KivInt value) const override;
  KivInt getIntValue(KivInt i) const override;
  KivNum getNumValue(KivInt i) const override;
  KivAny getAnyValue(KivInt i) const override;

  virtual KivNumArray getArray() const = 0;
  virtual bool contains(KivNum value) const = 0;
  virtual KivNum getValue(KivInt i) const = 0;
};

class KivAnyCollectionI : public KivDiscreteDataCollectionI {
  KIV_RTTI_DECLARE(KivAnyCollectionI)
public:
  explicit KivAnyCollectionI(KivEnvI* env) : KivDiscreteDataCollectionI(env) {}
  ~KivAnyCollectionI() override;

  bool isAnyCollection() const override;
  using KivDiscreteDataCollectionI::getIndex;
  KivInt getIndex(KivAny value) const override;
  KivInt getIndex(KivNum value) const override;
  KivInt getIndex(KivInt value) const override;
  KivInt getIntValue(KivInt i) const override;
  KivNum getNumValue(KivInt i) const override;
  KivAny getAnyValue(KivInt i) const override;

  virtual KivAnyArray getArray() const = 0;
  virtual bool contains(KivAny value) const = 0;
  virtual KivAny getValue(KivInt i) const = 0;
};

// ---- abstract sets -------------------------------------------------------------------------------

class KivIntAbstractSetI : public KivIntCollectionI {
  KIV_RTTI_DECLARE(KivIntAbstractSetI)
public:
  explicit KivIntAbstractSetI(KivEnvI* env) : KivIntCollectionI(env) {}
  ~KivIntAbstractSetI() override;

  // The element n positions after / before v; the C forms wrap around circularly.
  virtual KivInt getNext(KivInt value, KivInt n) const = 0;
  virtual KivInt getPrevious(KivInt value, KivInt n) const = 0;
  virtual KivInt getNextC(KivInt value, KivInt n) const = 0;
  virtual KivInt getPreviousC(KivInt value, KivInt n) const = 0;
  virtual KivInt getFirst() const = 0;
  virtual KivInt getLast() const = 0;
  // Smallest / largest value (2^53-1 / -(2^53-1) for an empty set).
  virtual KivInt getMin() const;
  virtual KivInt getMax() const;
};

class KivNumAbstractSetI : public KivNumCollectionI {
  KIV_RTTI_DECLARE(KivNumAbstractSetI)
public:
  explicit KivNumAbstractSetI(KivEnvI* env) : KivNumCollectionI(env) {}
  ~KivNumAbstractSetI() override;

  virtual KivNum getNext(KivNum value, KivInt n) const = 0;
  virtual KivNum getPrevious(KivNum value, KivInt n) const = 0;
  virtual KivNum getNextC(KivNum value, KivInt n) const = 0;
  virtual KivNum getPreviousC(KivNum value, KivInt n) const = 0;
  virtual KivNum getFirst() const = 0;
  virtual KivNum getLast() const = 0;
  // Smallest / largest value (+infinity / -infinity for an empty set; NaN elements are ignored).
  virtual KivNum getMin() const;
  virtual KivNum getMax() const;
};

class KivAnyAbstractSetI : public KivAnyCollectionI {
  KIV_RTTI_DECLARE(KivAnyAbstractSetI)
public:
  explicit KivAnyAbstractSetI(KivEnvI* env) : KivAnyCollectionI(env) {}
  ~KivAnyAbstractSetI() override;

  virtual KivAny getNext(KivAny value, KivInt n) const = 0;
  virtual KivAny getPrevious(KivAny value, KivInt n) const = 0;
  virtual KivAny getNextC(KivAny value, KivInt n) const = 0;
  virtual KivAny getPreviousC(KivAny value, KivInt n) const = 0;
  virtual KivAny getFirst() const = 0;
  virtual KivAny getLast() const = 0;

  // Element kind: 6 for a plain any set, 3 for a set of symbols.
  std::int32_t getElementKind() const { return elementKind_; }
  void setElementKind(std::int32_t kind) { elementKind_ = kind; }

protected:
  std::int32_t elementKind_ = KivDataTypeAnySet;
};

// ---- abstract data columns -----------------------------------------------------------------------

class KivIntAbstractDataColumnI : public KivIntCollectionI {
  KIV_RTTI_DECLARE(KivIntAbstractDataColumnI)
public:
  explicit KivIntAbstractDataColumnI(KivEnvI* env) : KivIntCollectionI(env) {}
  ~KivIntAbstractDataColumnI() override;
  // Every position that holds the value.
  virtual KivIntArray getIndexes(KivInt value) const = 0;
};

class KivNumAbstractDataColumnI : public KivNumCollectionI {
  KIV_RTTI_DECLARE(KivNumAbstractDataColumnI)
public:
  explicit KivNumAbstractDataColumnI(KivEnvI* env) : KivNumCollectionI(env) {}
  ~KivNumAbstractDataColumnI() override;
  virtual KivIntArray getIndexes(KivNum value) const = 0;
};

class KivAnyAbstractDataColumnI : public KivAnyCollectionI {
  KIV_RTTI_DECLARE(KivAnyAbstractDataColumnI)
public:
  explicit KivAnyAbstractDataColumnI(KivEnvI* env) : KivAnyCollectionI(env) {}
  ~KivAnyAbstractDataColumnI() override;
  virtual KivIntArray getIndexes(KivAny value) const = 0;
};
