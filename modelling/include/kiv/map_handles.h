// Map handles and map iterators. KivMap<T> is a handle over one map implementation whose leaf
// items are read as T (an integer, a float's bits, a symbol, a modelling object or a collection
// handle); copies share the map, null is the empty handle. KivMapIterator walks the leaf items of a
// map in row-major order (the last dimension fastest) without building tagged values.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kiv/array_handles.h"
#include "kiv/collection_handles.h"
#include "kiv/extractable.h"
#include "kiv/map.h"
#include "kiv/memory.h"
#include "kiv/symbol_table.h"

class KivAlgorithmI;
class KivCumulFunctionExpr;

// Walks the leaf item words of a map in row-major order. The map must outlive the iterator and
// keep its shape while it is walked.
class KivMapIterator : public KivMemoryManagerObjectI {
public:
  // Starts over the map at once when it is not null.
  KivMapIterator(KivGenAlloc* allocator, KivMapI* map);
  // On the allocator of the map's environment (the evaluator is not used).
  KivMapIterator(KivMapI* map, KivAlgorithmI* evaluator);
  ~KivMapIterator() override;
  KivMapIterator(const KivMapIterator&) = delete;
  KivMapIterator& operator=(const KivMapIterator&) = delete;

  // Moves to the next leaf item; the new ok().
  virtual bool next();
  // Moves the walk one step at a depth (the deeper positions restart at 0); whether it still
  // stands on an item.
  virtual bool advance(KivInt level);
  // Stands on the first leaf item of the map; returns the dimension count (or the failing size: 0
  // for a missing indexer, a negative size as it was found). ok() is false when the map is empty.
  virtual KivInt start(KivMapI* map);

  bool ok() const { return ok_; }
  // The current leaf item word, to write it: the store goes without any test or counting, and the
  // leaf level's content stamp moves (the slot is written before the level is read again).
  KivInt* getCurrentSlot() const;
  // The current leaf item word, read.
  KivInt getCurrentWord() const;
  KivMapI* getMap() const { return map_; }

private:
  void freeArrays();

  KivMapI* map_ = nullptr;
  KivIntArray sizes_;
  KivIntArray positions_;
  KivArray levels_;
  bool ok_ = false;
};

// Whether no key carries the expression bit (an empty array answers true).
bool KivMapKeysAreConstant(const KivQelObjectArray& keys);

namespace kiv_detail {
// The refusals shared by the handle instances.
[[noreturn]] void mapHandleFailure(const char* message);
KivMapI* checkedMapImpl(KivAbstractMapI* impl, const char* message);
KivMapI* uniDimensionalMap(KivAbstractMapI* impl);
KivMapI* multiDimensionalMap(KivAbstractMapI* impl);
void checkMapPosition(KivMapI* map, KivInt i);
KivMapI* typedMap(const KivEnv& env, const KivArray& indexers, std::int32_t leafTag);
KivMapI* typedMap(const KivEnv& env, KivDiscreteDataCollectionI* indexer, std::int32_t leafTag);
// Collection items: the tagged value of a handle, the item of a key array checked against the
// expected tags, and the store of a new collection with its reference handling.
KivQelObject collectionValue(const KivDiscreteDataCollection& collection, std::int32_t tag);
KivDiscreteDataCollectionI* collectionAt(KivMapI* map, const KivQelObjectArray& keys, std::int32_t tagA,
                                         std::int32_t tagB, const char* message);
void storeCollection(KivMapI* map, KivInt position, KivDiscreteDataCollectionI* old, const KivQelObject& value);
void storeCollection(KivMapI* map, const KivQelObjectArray& keys, KivDiscreteDataCollectionI* old,
                     const KivQelObject& value);
KivExtractableArray makeItemArray(KivAbstractMapI* impl);
void fillWithEmptySets(KivAbstractMapI* impl, std::int32_t sortKind);
// Cumul function items: the store of a new expression (the replaced one is ended), the filling of a
// new map with empty expressions.
void storeCumulFunction(KivAbstractMapI* impl, KivInt position, KivExtractableI* expression);
void fillWithEmptyCumulFunctions(KivAbstractMapI* impl);

// What a leaf item of each instance is, as a collection item: its tags (0 for no collection).
template <class T>
struct MapItemKind {
  static constexpr std::int32_t tag = 0;
  static constexpr std::int32_t otherTag = 0;
  static constexpr const char* notOfKind = "";
};
template <>
struct MapItemKind<KivIntCollection> {
  static constexpr std::int32_t tag = KivTagIntCollection;
  static constexpr std::int32_t otherTag = KivTagIntCollection;
  static constexpr const char* notOfKind = "ASSERT FAILED: Map Item is not a collection of int.";
};
template <>
struct MapItemKind<KivNumCollection> {
  static constexpr std::int32_t tag = KivTagNumCollection;
  static constexpr std::int32_t otherTag = KivTagNumCollection;
  static constexpr const char* notOfKind = "ASSERT FAILED: Map Item is not a collection of num.";
};
template <>
struct MapItemKind<KivAnyCollection> {
  static constexpr std::int32_t tag = KivTagAnyCollection;
  static constexpr std::int32_t otherTag = KivTagTupleCollection;
  static constexpr const char* notOfKind = "ASSERT FAILED: Map Item is not a collection of any.";
};
}  // namespace kiv_detail

// A map handle whose leaf items are read as T.
template <class T>
class KivMap {
  static_assert(sizeof(T) == sizeof(KivInt), "map items are one word wide");
  using Kind = kiv_detail::MapItemKind<T>;
  static constexpr bool IsCollection = Kind::tag != 0;
  static constexpr bool IsCumulFunction = std::is_same_v<T, KivCumulFunctionExpr>;

public:
  // The typed walk: the current slot read as T.
  class Iterator : public KivMapIterator {
  public:
    Iterator(KivGenAlloc* allocator, KivMapI* map) : KivMapIterator(allocator, map) {}
    Iterator(KivMapI* map, KivAlgorithmI* evaluator) : KivMapIterator(map, evaluator) {}
    ~Iterator() override = default;
    T& operator*() const { return *reinterpret_cast<T*>(getCurrentSlot()); }
  };

  KivMap(KivAbstractMapI* impl = nullptr) : impl_(impl) {}
  // A complete map over the indexers (a KivArray of collections), one level per indexer.
  KivMap(const KivEnv& env, const KivArray& indexers, std::int32_t leafTag)
      : impl_(kiv_detail::typedMap(env, indexers, leafTag)) {}
  // A one-dimensional map over the indexer.
  KivMap(const KivEnv& env, const KivDiscreteDataCollection& indexer, std::int32_t leafTag)
      : impl_(kiv_detail::typedMap(env, indexer.getImpl(), leafTag)) {}

  KivAbstractMapI* getImpl() const { return impl_; }
  KivMapI* getMapImpl() const { return static_cast<KivMapI*>(impl_); }
  bool isEmpty() const { return impl_ == nullptr; }

  // The item word at a position of a one-dimensional map, writable (the map's content stamp moves,
  // as for any slot handed out to write). "ASSERT FAILED: Empty Handle in
  // KivMap::eltAtAbsoluteIndex", "KivMap::eltAtAbsoluteIndex the map is not uni-dimensional.",
  // KivMapOutOfBoundException for a position outside the map.
  T& eltAtAbsoluteIndex(KivInt i) const {
    KivMapI* map = kiv_detail::uniDimensionalMap(impl_);
    kiv_detail::checkMapPosition(map, i);
    return map->getItemsToWrite()->template get<T>(i);
  }
  // The sub-map at a position. "ASSERT FAILED: Empty Handle in KivMap::getAtAbsoluteIndex",
  // "Wrong dimension" for a one-dimensional map, KivMapOutOfBoundException outside the map.
  KivMap getAtAbsoluteIndex(KivInt i) const {
    KivMapI* map = kiv_detail::multiDimensionalMap(impl_);
    kiv_detail::checkMapPosition(map, i);
    return KivMap(map->getItems()->template get<KivMapI*>(i));
  }

  // Collection instances: the collection item of the keys. "ASSERT FAILED: KivMap::getAt does not
  // accept non constant indices." for an expression key; the instance's "Map Item is not a
  // collection of ..." text for an item of another kind.
  T getAt(const KivQelObjectArray& keys) const requires IsCollection {
    KivMapI* map = kiv_detail::checkedMapImpl(impl_, "ASSERT FAILED: Empty Handle in KivMap::getAt");
    return T(static_cast<decltype(T().getImpl())>(
        kiv_detail::collectionAt(map, keys, Kind::tag, Kind::otherTag, Kind::notOfKind)));
  }
  // Stores a collection at the keys: the new collection counts one reference for the map, the old
  // one gives its reference back (without an end-collection callback, the old one is deleted
  // after the store unless it is the new one).
  void setAt(const KivQelObjectArray& keys, const T& value) const requires IsCollection {
    T old = getAt(keys);
    kiv_detail::storeCollection(getMapImpl(), keys, old.getImpl(), kiv_detail::collectionValue(value, Kind::tag));
  }
  void setAtAbsoluteIndex(KivInt i, const T& value) const requires IsCollection {
    T old = eltAtAbsoluteIndex(i);
    kiv_detail::storeCollection(getMapImpl(), i, old.getImpl(), kiv_detail::collectionValue(value, Kind::tag));
  }
  // Maps of cumul function expressions (item tag 0x80001): stores the expression at a position of a
  // one-dimensional map and ends the one it replaces (unless it is the same). The checks of
  // eltAtAbsoluteIndex; "KivQelObject::KivQelObject KivCumulFunctionExpr: missing impl" for an empty
  // handle; "KivMapI::setAt types mismatch." for a map of another item tag. A refusal leaves the
  // map and the old expression as they were.
  void setAtAbsoluteIndex(KivInt i, const T& value) const requires IsCumulFunction {
    kiv_detail::storeCumulFunction(impl_, i, value.KivExtractable::getImpl());
  }
  // Every leaf of a new map of cumul function expressions receives a new empty expression of the
  // environment, without name; no reference is counted. "ASSERT FAILED: KivMap: Using empty
  // handle" on an empty handle.
  void fillWithEmptyCumulFunctions() const requires IsCumulFunction { kiv_detail::fillWithEmptyCumulFunctions(impl_); }
  // Fills every leaf of a new map of sets with a new empty set of the sort kind (symbol sets are
  // plain); the old words are not looked at.
  void fillWithEmptySets(std::int32_t sortKind) const requires IsCollection {
    kiv_detail::fillWithEmptySets(impl_, sortKind);
  }

  // A new typed iterator on the allocator, standing on the first item; "ASSERT FAILED: KivMap:
  // Using empty handle" on an empty handle.
  Iterator* iterator(KivGenAlloc* allocator) const {
    KivMapI* map = kiv_detail::checkedMapImpl(impl_, "ASSERT FAILED: KivMap: Using empty handle");
    return new (allocator) Iterator(allocator, map);
  }
  // A new array of every leaf item word, in iteration order; "ASSERT FAILED: Empty Handle in
  // KivMap::getEnv" on an empty handle.
  KivExtractableArray makeItemArray() const { return kiv_detail::makeItemArray(impl_); }

private:
  KivAbstractMapI* impl_;
};

// The item kinds of the language's maps.
using KivIntMap = KivMap<KivInt>;
using KivNumMap = KivMap<KivNum>;
using KivSymbolMap = KivMap<KivSymbol>;
using KivExtractableMap = KivMap<KivExtractable>;
using KivIntCollectionMap = KivMap<KivIntCollection>;
using KivNumCollectionMap = KivMap<KivNumCollection>;
using KivAnyCollectionMap = KivMap<KivAnyCollection>;
using KivCumulFunctionExprMap = KivMap<KivCumulFunctionExpr>;

// The typed builders: complete maps whose leaves carry the tag of their kind, items 0 or empty.
KivIntMap KivMakeIntMap(const KivEnv& env, const KivArray& indexers);
KivNumMap KivMakeNumMap(const KivEnv& env, const KivArray& indexers);
KivIntMap KivMakeIntMap(const KivEnv& env, const KivDiscreteDataCollection& indexer);
KivNumMap KivMakeNumMap(const KivEnv& env, const KivDiscreteDataCollection& indexer);
// One-dimensional maps of integer (tag 5) and float (tag 9) expressions or variables.
KivExtractableMap KivMakeIntVarMap(const KivEnv& env, const KivDiscreteDataCollection& indexer);
KivExtractableMap KivMakeNumVarMap(const KivEnv& env, const KivDiscreteDataCollection& indexer);
// A one-dimensional map of collections whose leaf tag is that of an empty handle (0); the caller
// sets the item type of the whole map once it is nested.
KivAnyCollectionMap KivMakeAnyCollectionMap(const KivEnv& env, const KivDiscreteDataCollection& indexer);
