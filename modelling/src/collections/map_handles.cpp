/*
 * Walks the leaves of nested maps and backs the typed map handles with checks, stores and bulk
 * fills. A map of several dimensions is a tree: the item arrays of the upper levels hold sub-maps,
 * and those of the last level hold raw words. KivMapIterator keeps a position and an item array
 * per level, and helpers in kiv_detail use it to flatten or fill a map, testing ok() before
 * touching a leaf. Single stores go through setAt and then dispose of the replaced value, whereas
 * the bulk fills write straight into the leaf slots.
 */
#include "kiv/map_handles.h"

#include "kiv/data_collection.h"
#include "kiv/end_collection_callback.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/map_exceptions.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/qel_object.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/sort_kind.h"
#include "kiv/symbol_set.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"

// ==== iterator ====================================================================================

KivMapIterator::KivMapIterator(KivGenAlloc* allocator, KivMapI* map) : KivMemoryManagerObjectI(allocator) {
  if (map) start(map);
}

// The base is initialized before the body runs, so the null test is needed here as well as around
// start().
KivMapIterator::KivMapIterator(KivMapI* map, KivAlgorithmI*)
    : KivMemoryManagerObjectI(map ? static_cast<KivGenAlloc*>(map->getEnv()->getAllocator()) : nullptr) {
  if (map) start(map);
}

KivMapIterator::~KivMapIterator() { freeArrays(); }

void KivMapIterator::freeArrays() {
  sizes_.end();
  positions_.end();
  levels_.end();
}

// Places the walk on the first leaf and returns the number of dimensions. A dimension count below
// 1 or a negative indexer size is returned as it is, and a missing indexer gives 0; ok_ is false
// in these cases. An empty dimension also clears ok_, yet the dimension count is still returned,
// so callers should test ok() rather than the result.
KivInt KivMapIterator::start(KivMapI* map) {
  KivInt n = map->getNbDim();
  if (n < 1) {
    ok_ = false;
    return n;
  }
  ok_ = true;
  // A restart on the same map keeps the arrays and the sizes already read; positions and levels
  // are reset below in either case.
  if (map_ != map || sizes_.isEmpty()) {
    freeArrays();
    map_ = map;
    KivEnv env(map->getEnv());
    sizes_ = KivIntArray(env, n);
    positions_ = KivIntArray(env, n);
    levels_ = KivArray(env, n);
    for (KivInt k = 0; k < n; ++k) {
      KivDiscreteDataCollectionI* indexer = map->getIndexer(k);
      if (!indexer) {
        ok_ = false;
        return 0;
      }
      KivInt size = indexer->getSize();
      if (size < 0) {
        ok_ = false;
        return size;
      }
      sizes_[k] = size;
    }
  }
  levels_[0] = map->getItems();
  for (KivInt k = 0; k < n; ++k) {
    // One empty dimension means there are no leaves at all: sizes 2 and 0 end the walk before it
    // begins.
    if (sizes_[k] == 0) ok_ = false;
    positions_[k] = 0;
    if (k > 0) {
      auto* above = static_cast<KivArrayI*>(levels_[k - 1]);
      // Element 0 may be read only if the level above has items; otherwise this level becomes
      // null, and so do the deeper ones.
      levels_[k] = above && above->getSize() > 0 ? above->get<KivMapI*>(0)->getItems() : nullptr;
    }
  }
  return n;
}

// Works like an odometer whose last dimension turns fastest. With sizes 2 and 3, the positions
// (0,2) overflow at level 1, which is reset to 0 while level 0 moves to 1, giving (1,0). From
// (1,2) level 0 reaches 2 and the result is false, meaning no leaf is left.
bool KivMapIterator::advance(KivInt k) {
  KivInt n = map_->getNbDim();
  if (k < n - 1) {
    if (advance(k + 1)) return true;
    positions_[k + 1] = 0;
    if (++positions_[k] >= sizes_[k]) return false;
    // Moving at level k changes the sub-map below it, so the deeper item arrays are fetched again,
    // from the top down because each is reached through the one before.
    for (KivInt j = k; j < n - 1; ++j)
      levels_[j + 1] = static_cast<KivArrayI*>(levels_[j])->get<KivMapI*>(positions_[j])->getItems();
    return true;
  }
  return ++positions_[k] < sizes_[k];
}

bool KivMapIterator::next() {
  // At the end the walk stays at the end: a further advance would restart the deeper levels.
  if (!ok_) return false;
  ok_ = advance(0);
  return ok_;
}

// Gives write access to the current leaf word, so it may be called only while ok() holds. Writing
// through the pointer bypasses setAt, which is why the map owning the leaf array is told of the
// write first. With one dimension that is map_ itself, otherwise the sub-map selected at the level
// above the last.
KivInt* KivMapIterator::getCurrentSlot() const {
  KivInt last = map_->getNbDim() - 1;
  KivMapI* leaf = last == 0 ? map_ : static_cast<KivArrayI*>(levels_[last - 1])->get<KivMapI*>(positions_[last - 1]);
  leaf->noteContentWrite();
  return &static_cast<KivArrayI*>(levels_[last])->get<KivInt>(positions_[last]);
}

KivInt KivMapIterator::getCurrentWord() const {
  KivInt last = map_->getNbDim() - 1;
  return static_cast<KivArrayI*>(levels_[last])->get<KivInt>(positions_[last]);
}

// A key counts as constant when its tag has no KivTagObject bit; an empty key list counts as
// constant too.
bool KivMapKeysAreConstant(const KivQelObjectArray& keys) {
  KivInt n = keys.isEmpty() ? 0 : keys.getSize();
  for (KivInt i = 0; i < n; ++i)
    if (keys.get(i).getTag() & KivTagObject) return false;
  return true;
}

// ==== handle helpers ==============================================================================

namespace kiv_detail {

// Callers rely on this not returning: checkedMapImpl and the dimension checks would otherwise go
// on with a map they have just rejected.
void mapHandleFailure(const char* message) { throw KivWrongUsage(message); }

KivMapI* checkedMapImpl(KivAbstractMapI* impl, const char* message) {
  if (!impl) mapHandleFailure(message);
  return static_cast<KivMapI*>(impl);
}

KivMapI* uniDimensionalMap(KivAbstractMapI* impl) {
  KivMapI* map = checkedMapImpl(impl, "ASSERT FAILED: Empty Handle in KivMap::eltAtAbsoluteIndex");
  if (map->getNbDim() != 1) mapHandleFailure("KivMap::eltAtAbsoluteIndex the map is not uni-dimensional.");
  return map;
}

KivMapI* multiDimensionalMap(KivAbstractMapI* impl) {
  KivMapI* map = checkedMapImpl(impl, "ASSERT FAILED: Empty Handle in KivMap::getAtAbsoluteIndex");
  if (map->getNbDim() <= 1) mapHandleFailure("Wrong dimension");
  return map;
}

// The key of the exception is the indexer's element at the position, or the position itself where
// the indexer has no element (the map's exception rather than the indexer's own error).
void checkMapPosition(KivMapI* map, KivInt i) { map->checkPosition(i); }

KivMapI* typedMap(const KivEnv& env, const KivArray& indexers, std::int32_t leafTag) {
  return KivMapI::makeFromIndexSets(env.getImpl(), indexers, leafTag);
}

KivMapI* typedMap(const KivEnv& env, KivDiscreteDataCollectionI* indexer, std::int32_t leafTag) {
  KivArray indexers(env, 1);
  // The guard is not released, unlike in makeItemArray, because the one-element array is needed
  // only for this call.
  KivOwned<KivArrayI> guard(indexers.getImpl());
  indexers[0] = indexer;
  return KivMapI::makeFromIndexSets(env.getImpl(), indexers, leafTag);
}

KivQelObject collectionValue(const KivDiscreteDataCollection& collection, std::int32_t tag) {
  KivDiscreteDataCollectionI* impl = collection.getImpl();
  // A tuple set headed for a map of any collections gets the more precise tuple tag; a null
  // collection keeps the tag it was given.
  if (tag == KivTagAnyCollection && impl && impl->isTupleSet()) tag = KivTagTupleCollection;
  return KivQelObject(tag, reinterpret_cast<KivInt>(impl));
}

// Two tags are accepted because collectionValue may store a tuple set under a different tag from
// the one requested.
KivDiscreteDataCollectionI* collectionAt(KivMapI* map, const KivQelObjectArray& keys, std::int32_t tagA,
                                         std::int32_t tagB, const char* message) {
  if (!KivMapKeysAreConstant(keys))
    mapHandleFailure("ASSERT FAILED: KivMap::getAt does not accept non constant indices.");
  KivQelObject item = map->getAt(keys);
  if (item.getTag() != tagA && item.getTag() != tagB) mapHandleFailure(message);
  return static_cast<KivDiscreteDataCollectionI*>(item.getPointer());
}

namespace {
// Without an end-collection callback the map owns its collection items: the one replaced goes.
void dropReplaced(KivMapI* map, KivDiscreteDataCollectionI* old, const KivQelObject& value) {
  KivEnvI* env = map->getEnv();
  if (env->getEndCollectionCallback()) return;
  // Storing the collection that is already there must not delete it, since the map still refers to
  // it.
  if (old && static_cast<void*>(old) != value.getPointer()) delete old;
}
}  // namespace

// The implementation's stores count the new collection and release the old one when a callback is
// registered, so each store counts once. The old collection is deleted only after the store
// succeeded, so a refused store leaves the map as it was.
void storeCollection(KivMapI* map, KivInt position, KivDiscreteDataCollectionI* old, const KivQelObject& value) {
  map->setAt(position, value);
  dropReplaced(map, old, value);
}

void storeCollection(KivMapI* map, const KivQelObjectArray& keys, KivDiscreteDataCollectionI* old,
                     const KivQelObject& value) {
  map->setAt(keys, value);
  dropReplaced(map, old, value);
}

// Flattens the leaves in walk order, last dimension fastest: in a 2 by 3 map the item at (1,0)
// lands at index 3. The raw words are copied, so object items are shared with the map, not cloned.
KivExtractableArray makeItemArray(KivAbstractMapI* impl) {
  KivMapI* map = checkedMapImpl(impl, "ASSERT FAILED: Empty Handle in KivMap::getEnv");
  KivEnv env(map->getEnv());
  KivInt n = map->getTotalSize();
  if (n == 0) return KivExtractableArray(env, 0);
  KivExtractableArray items(env, n);
  KivOwned<KivArrayI> guard(items.getImpl());
  KivMapIterator it(map->getEnv()->getAllocator(), map);
  KivInt b = 0;
  for (; it.ok() && b < n; it.next()) items.getImpl()->get<KivInt>(b++) = it.getCurrentWord();
  // If the walk yields fewer leaves than the total size, the array is cut to those filled.
  if (b != n) items.setSize(b);
  // From here the caller has the array; until this point the guard covers a throw during the walk.
  static_cast<void>(guard.release());
  return items;
}

void fillWithEmptySets(KivAbstractMapI* impl, std::int32_t sortKind) {
  KivMapI* map = checkedMapImpl(impl, "ASSERT FAILED: Empty Handle in KivMap::getEnv");
  KivEnvI* envImpl = map->getEnv();
  KivEnv env(envImpl);
  KivTupleSchemaI* schema = map->getItemSchema();
  std::int32_t tag = map->getItemType();
  // One empty plain symbol set, cloned for every leaf.
  KivOwned<KivDataCollectionI> emptySymbols;
  // This condition has to match the final else in the loop, which dereferences emptySymbols.
  if (!schema && tag != KivTagIntCollection && tag != KivTagNumCollection)
    emptySymbols = KivOwned<KivDataCollectionI>(KivSymbolSet(env, false).getImpl());
  KivEndCollectionCallbackI* callback = envImpl->getEndCollectionCallback();
  // A schema takes precedence over the item tag when the kind of set is chosen. Each leaf gets its
  // own set, so filling one later does not alter the others.
  for (KivMapIterator it(envImpl->getAllocator(), map); it.ok(); it.next()) {
    KivDataCollectionI* set = nullptr;
    if (schema)
      set = KivMakeTupleSet(env, KivTupleSchema(schema), sortKind).getImpl();
    else if (tag == KivTagIntCollection)
      set = KivIntSet(env, sortKind).getImpl();
    else if (tag == KivTagNumCollection)
      set = KivNumSet(env, sortKind).getImpl();
    else
      set = emptySymbols->makeClone();
    *it.getCurrentSlot() = reinterpret_cast<KivInt>(static_cast<KivDiscreteDataCollectionI*>(set));
    // The slot was written directly, without setAt, so the reference has to be counted here.
    if (callback) callback->addReference(set);
  }
}

void storeCumulFunction(KivAbstractMapI* impl, KivInt position, KivExtractableI* expression) {
  KivMapI* map = uniDimensionalMap(impl);
  // The position must be checked before the old item is read, because that read goes directly to
  // the item array.
  checkMapPosition(map, position);
  auto* old = map->getItems()->get<KivExtractableI*>(position);
  if (expression == nullptr) throw KivWrongUsage("KivQelObject::KivQelObject KivCumulFunctionExpr: missing impl");
  // Stored first: a refused store leaves the old expression in place and alive.
  map->setAt(position, KivQelObject(KivTagCumulFunctionExpr, reinterpret_cast<KivInt>(expression)));
  // Storing the same expression again must not end it, as the map still holds it.
  if (old != nullptr && old != expression) old->end();
}

void fillWithEmptyCumulFunctions(KivAbstractMapI* impl) {
  KivMapI* map = checkedMapImpl(impl, "ASSERT FAILED: KivMap: Using empty handle");
  KivEnv env(map->getEnv());
  for (KivMapIterator it(map->getEnv()->getAllocator(), map); it.ok(); it.next()) {
    // A separate expression is made for each leaf, since storeCumulFunction ends the one it
    // replaces and a shared one would vanish from the other leaves.
    KivExtractableI* expression = KivCumulFunctionExpr(env).getImpl();
    *it.getCurrentSlot() = reinterpret_cast<KivInt>(expression);
  }
}

}  // namespace kiv_detail

// ==== typed builders ==============================================================================

KivIntMap KivMakeIntMap(const KivEnv& env, const KivArray& indexers) { return KivIntMap(env, indexers, KivTagInt); }
KivNumMap KivMakeNumMap(const KivEnv& env, const KivArray& indexers) { return KivNumMap(env, indexers, KivTagNum); }
KivIntMap KivMakeIntMap(const KivEnv& env, const KivDiscreteDataCollection& indexer) {
  return KivIntMap(env, indexer, KivTagInt);
}
KivNumMap KivMakeNumMap(const KivEnv& env, const KivDiscreteDataCollection& indexer) {
  return KivNumMap(env, indexer, KivTagNum);
}
KivExtractableMap KivMakeIntVarMap(const KivEnv& env, const KivDiscreteDataCollection& indexer) {
  // Integer and numeric variable maps have the same handle type; the leaf tag is what tells them
  // apart.
  return KivExtractableMap(env, indexer, KivTagIntExpr);
}
KivExtractableMap KivMakeNumVarMap(const KivEnv& env, const KivDiscreteDataCollection& indexer) {
  return KivExtractableMap(env, indexer, KivTagNumExpr);
}
KivAnyCollectionMap KivMakeAnyCollectionMap(const KivEnv& env, const KivDiscreteDataCollection& indexer) {
  // The leaf tag is whatever the conversion of an empty KivAnyCollection yields, which keeps it in
  // step with that conversion.
  return KivAnyCollectionMap(env, indexer, KivQelObject(KivAnyCollection()).getTag());
}
