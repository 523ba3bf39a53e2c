// One-dimension maps seen as collections: the values of an array column of a tuple, in the order
// of the map's index collection.
#pragma once

#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/data_collection.h"

class KivMapI;

// The shared part of the integer and float twins: Base is KivIntCollectionI or KivNumCollectionI,
// Value KivInt or KivNum, Array the value array handle.
template <class Base, class Value, class Array>
class KivMapAsCollectionBase : public Base {
public:
  // Takes the map over (deleted with the collection unless an end-collection callback counts it).
  KivMapAsCollectionBase(KivEnvI* env, KivMapI* map);
  ~KivMapAsCollectionBase() override;

  bool isMapAsCollection() const override;
  // The value array printed as an array.
  void display(std::ostream& os) const override;
  // Nothing: the map keeps its size.
  void empty() override;
  // The size of the map's index collection.
  KivInt getSize() const override;
  KivObjectBase getValueAt(KivInt i) const override;
  // The map's value array (shared).
  Array getArray() const override;
  bool contains(Value value) const override;
  // The value at an index as a float (content comparisons and hashes read values this way).
  KivNum getNumValue(KivInt i) const override { return static_cast<KivNum>(this->getValue(i)); }

  KivMapI* getMap() const { return map_; }
  // The index collection of the map.
  KivDiscreteDataCollectionI* getIndexer() const;

protected:
  // The value at an index; the refusals name the class.
  Value valueAt(KivInt i, const char* negative, const char* outOfBound) const;

  KivMapI* map_;
};

class KivIntMapAsCollectionI : public KivMapAsCollectionBase<KivIntCollectionI, KivInt, KivIntArray> {
  KIV_RTTI_DECLARE(KivIntMapAsCollectionI)
public:
  KivIntMapAsCollectionI(KivEnvI* env, KivMapI* map) : KivMapAsCollectionBase(env, map) {}
  // A new zero-filled integer map over the indexer, seen as a collection.
  static KivIntMapAsCollectionI* Make(KivEnvI* env, KivDiscreteDataCollectionI* indexer);
  ~KivIntMapAsCollectionI() override;

  KivIntMapAsCollectionI* makeClone() override;
  KivIntMapAsCollectionI* makeCopy(KivEnvI* env) override;
  // 21.
  std::int32_t getDataType() const override;
  KivDataIterator* iterator(KivGenAlloc* allocator) override;
  // KivWrongUsage "KivIntMapAsCollectionI::getValue(KivInt index): index is negative" / "... index
  // is out of bound".
  KivInt getValue(KivInt i) const override;
  KivInt getIntValue(KivInt i) const override { return getValue(i); }
};

class KivNumMapAsCollectionI : public KivMapAsCollectionBase<KivNumCollectionI, KivNum, KivNumArray> {
  KIV_RTTI_DECLARE(KivNumMapAsCollectionI)
public:
  KivNumMapAsCollectionI(KivEnvI* env, KivMapI* map) : KivMapAsCollectionBase(env, map) {}
  static KivNumMapAsCollectionI* Make(KivEnvI* env, KivDiscreteDataCollectionI* indexer);
  ~KivNumMapAsCollectionI() override;

  KivNumMapAsCollectionI* makeClone() override;
  KivNumMapAsCollectionI* makeCopy(KivEnvI* env) override;
  // 22.
  std::int32_t getDataType() const override;
  KivDataIterator* iterator(KivGenAlloc* allocator) override;
  KivNum getValue(KivInt i) const override;
};
