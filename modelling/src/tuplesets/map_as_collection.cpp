// One-dimension maps seen as integer or float collections.
#include "kiv/map_as_collection.h"

#include <limits>
#include <ostream>

#include "kiv/data_iterator.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/qel_object.h"

KIV_RTTI_DEFINE(KivIntMapAsCollectionI, KivIntCollectionI)
KIV_RTTI_DEFINE(KivNumMapAsCollectionI, KivNumCollectionI)

namespace {

// A new zero-filled one-dimension map over the indexer whose items carry the tag.
KivMapI* newMap(KivEnvI* env, KivDiscreteDataCollectionI* indexer, std::int32_t tag) {
  auto* map = new (env) KivMapI(env, 1, indexer, KivInt(sizeof(KivInt)));
  map->setItemType(tag);
  return map;
}

// The map's copy in its own environment (null env) or in another one, under the collection's name.
template <class Collection>
Collection* copyOver(const Collection* source, KivEnvI* env, KivMapI* map) {
  // The new collection takes over the map and may delete it in its destructor, so callers must
  // pass a fresh copy, never the source's own map.
  auto* copy = new (env) Collection(env, map);
  if (source->getName()) copy->setName(source->getName());
  return copy;
}

}  // namespace

// Presents a map as a collection without caching anything: size, values and indexer are read from
// the map on each call. The collection owns the map it is given.
template <class Base, class Value, class Array>
KivMapAsCollectionBase<Base, Value, Array>::KivMapAsCollectionBase(KivEnvI* env, KivMapI* map) : Base(env), map_(map) {}

template <class Base, class Value, class Array>
KivMapAsCollectionBase<Base, Value, Array>::~KivMapAsCollectionBase() {
  // The map is deleted only while the environment is neither ending nor carrying an end-collection
  // callback. In those two cases just the pointer is dropped.
  if (map_ && !this->env_->isEnding() && !this->env_->hasEndCollectionCallback()) delete map_;
  map_ = nullptr;
}

template <class Base, class Value, class Array>
bool KivMapAsCollectionBase<Base, Value, Array>::isMapAsCollection() const {
  return true;
}

template <class Base, class Value, class Array>
void KivMapAsCollectionBase<Base, Value, Array>::display(std::ostream& os) const {
  os << getArray();
}

// Leaves the map untouched, so the size and the values are the same after the call.
template <class Base, class Value, class Array>
void KivMapAsCollectionBase<Base, Value, Array>::empty() {}

template <class Base, class Value, class Array>
KivInt KivMapAsCollectionBase<Base, Value, Array>::getSize() const {
  return map_->getSize();
}

// Goes through the derived class's getValue, so its index checks and messages apply here too.
template <class Base, class Value, class Array>
KivObjectBase KivMapAsCollectionBase<Base, Value, Array>::getValueAt(KivInt i) const {
  return KivObjectBase(this->getValue(i));
}

// Relies on the item type that Make gives the map: KivTagInt for integer collections, KivTagNum
// for float ones.
template <class Base, class Value, class Array>
Array KivMapAsCollectionBase<Base, Value, Array>::getArray() const {
  return Array(map_->getItems());
}

// Linear scan with exact equality, so in a float collection a value that differs only by rounding
// is not found.
template <class Base, class Value, class Array>
bool KivMapAsCollectionBase<Base, Value, Array>::contains(Value value) const {
  Array values = getArray();
  for (KivInt i = 0, n = values.getSize(); i < n; ++i)
    if (values[i] == value) return true;
  return false;
}

template <class Base, class Value, class Array>
KivDiscreteDataCollectionI* KivMapAsCollectionBase<Base, Value, Array>::getIndexer() const {
  return map_->getIndexer(0);
}

// Bounds check shared by both getValue methods, which pass their own messages so that the error
// names the concrete class. With 3 items, indices 0 to 2 are valid, -1 throws the first message
// and 3 the second.
template <class Base, class Value, class Array>
Value KivMapAsCollectionBase<Base, Value, Array>::valueAt(KivInt i, const char* negative,
                                                          const char* outOfBound) const {
  if (i < 0) throw KivWrongUsage(negative);
  if (i >= getSize()) throw KivWrongUsage(outOfBound);
  return getArray()[i];
}

// The template's members are defined in this source, so other sources can link only against the
// instantiations listed here. A further value type needs its own line.
template class KivMapAsCollectionBase<KivIntCollectionI, KivInt, KivIntArray>;
template class KivMapAsCollectionBase<KivNumCollectionI, KivNum, KivNumArray>;

// ---- integer maps --------------------------------------------------------------------------------

KivIntMapAsCollectionI::~KivIntMapAsCollectionI() = default;

KivIntMapAsCollectionI* KivIntMapAsCollectionI::Make(KivEnvI* env, KivDiscreteDataCollectionI* indexer) {
  return new (env) KivIntMapAsCollectionI(env, newMap(env, indexer, KivTagInt));
}

// The map is cloned first and then wrapped in the same environment, so the two collections share
// no map and can be destroyed independently.
KivIntMapAsCollectionI* KivIntMapAsCollectionI::makeClone() { return copyOver(this, env_, map_->makeClone()); }
KivIntMapAsCollectionI* KivIntMapAsCollectionI::makeCopy(KivEnvI* env) {
  return copyOver(this, env, map_->makeCopy(env));
}
std::int32_t KivIntMapAsCollectionI::getDataType() const { return KivDataTypeIntMapAsCollection; }

KivDataIterator* KivIntMapAsCollectionI::iterator(KivGenAlloc* allocator) {
  // The range runs from -9007199254740991 to 9007199254740991, within which every integer has an
  // exact double representation.
  constexpr KivInt bound = (KivInt(1) << 53) - 1;
  return new (allocator) KivIntDefaultDataIterator(allocator, this, -bound, bound);
}

KivInt KivIntMapAsCollectionI::getValue(KivInt i) const {
  return valueAt(i, "KivIntMapAsCollectionI::getValue(KivInt index): index is negative",
                 "KivIntMapAsCollectionI::getValue(KivInt index): index is out of bound");
}

// ---- float maps ----------------------------------------------------------------------------------

KivNumMapAsCollectionI::~KivNumMapAsCollectionI() = default;

KivNumMapAsCollectionI* KivNumMapAsCollectionI::Make(KivEnvI* env, KivDiscreteDataCollectionI* indexer) {
  // Differs from the integer Make only in the tag, which must match the array type that getArray
  // builds.
  return new (env) KivNumMapAsCollectionI(env, newMap(env, indexer, KivTagNum));
}

KivNumMapAsCollectionI* KivNumMapAsCollectionI::makeClone() { return copyOver(this, env_, map_->makeClone()); }
KivNumMapAsCollectionI* KivNumMapAsCollectionI::makeCopy(KivEnvI* env) {
  return copyOver(this, env, map_->makeCopy(env));
}
std::int32_t KivNumMapAsCollectionI::getDataType() const { return KivDataTypeNumMapAsCollection; }

KivDataIterator* KivNumMapAsCollectionI::iterator(KivGenAlloc* allocator) {
  // The iterator is created from the caller's allocator and, unlike the integer one, takes no
  // bounds.
  return new (allocator) KivNumDefaultDataIterator(allocator, this);
}

KivNum KivNumMapAsCollectionI::getValue(KivInt i) const {
  return valueAt(i, "KivNumMapAsCollectionI::getValue(KivInt index): index is negative",
                 "KivNumMapAsCollectionI::getValue(KivInt index): index is out of bound");
}
