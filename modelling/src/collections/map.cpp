/*
 * Stores a multi-dimensional map as a tree: a map of n dimensions holds an array of sub-maps of n
 * - 1 dimensions, down to leaves whose cells are words read under the leaf's tag. At each level
 * the first indexer turns a key into a position, and the position selects the cell or sub-map.
 * Maps own their sub-maps, whereas schemas and collection items are shared and counted through the
 * environment's end-collection callback if there is one. The index-set builders create the tree
 * first and tag its levels afterwards, so items can be stored only once that is done.
 */
#include "kiv/map.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "base/array_geometry.h"
#include "kiv/data_collection.h"
#include "kiv/end_collection_callback.h"
#include "kiv/env.h"
#include "kiv/env_reserve.h"
#include "kiv/exception.h"
#include "kiv/extractable.h"
#include "kiv/map_exceptions.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/scope_guard.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_schema.h"

KIV_RTTI_DEFINE(KivAbstractMapI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivMapI, KivAbstractMapI)

namespace {

constexpr const char* DimensionMismatch = "KivMapI::getAt/setAT number of dimensions mismatch";
constexpr const char* NotSubMap = "Map Item is not a submap.";
constexpr const char* TypesMismatch = "KivMapI::setAt types mismatch.";
constexpr const char* NoIndexer = "Attempt to copy a Map without indexer.";

// The callback to count references with; none while the environment ends.
KivEndCollectionCallbackI* callbackOf(KivEnvI* env) {
  // Callers take null as a sign to skip the counting, so nothing is counted or given back while
  // objects are being torn down with their environment.
  if (!env || env->isEnding()) return nullptr;
  return env->getEndCollectionCallback();
}

// The word holds the address of a KivDataCollectionI, so it must be cast to that type first; the
// conversion to the base class can then adjust the pointer where needed.
KivRttiEnvObjectI* collectionObject(KivInt word) {
  return static_cast<KivDataCollectionI*>(reinterpret_cast<void*>(word));
}

// A value that is a collection: no expression bit, not a pattern, one of the collection bits.
bool isCollectionValue(const KivQelObject& value) {
  std::int32_t tag = value.getTag();
  if ((tag & KivTagObject) != 0 || tag == KivTagTuplePattern) return false;
  return (tag & (KivTagIntCollection | KivTagNumCollection | KivTagAnyCollection | KivTagTupleCollection)) != 0;
}

// Appends the items of a constant tuple pattern, nested patterns flattened depth first, as the
// components of a tuple.
void appendPatternComponents(const KivTuplePatternI* pattern, KivQelObjectArray& components) {
  // A pattern such as <1, <2, 3>, 4> yields the components 1, 2, 3, 4 in that order.
  for (KivInt i = 0, n = pattern->getItemCount(); i < n; ++i) {
    KivQelObject item = pattern->getItem(i);
    auto* nested = item.getTag() == KivTagTuplePattern ? static_cast<KivExtractableI*>(item.getPointer()) : nullptr;
    if (nested && nested->isType(KivTuplePatternI::GetTypeInfo()))
      appendPatternComponents(static_cast<const KivTuplePatternI*>(nested), components);
    else
      components.add(item);
  }
}

// The position in a tuple-set indexer of the tuple whose cells are a constant pattern's items;
// -1 for a null object; KivWrongUsage for an object that is no pattern and for an item that is not
// an integer, float or symbol.
KivInt patternPosition(KivEnvI* env, KivDiscreteDataCollectionI* indexer, KivExtractableI* object) {
  if (!object) return -1;
  if (!object->isType(KivTuplePatternI::GetTypeInfo())) throw KivWrongUsage("KivTupleMap::get/set Index type mismatch");
  auto* pattern = static_cast<const KivTuplePatternI*>(object);
  KivQelObjectArray components(env, 0);
  // Takes charge of the component array, so that it is deleted even when the flattening or the
  // position lookup throws.
  KivOwned<KivArrayI> componentsArray(components.getImpl());
  appendPatternComponents(pattern, components);
  return KivTupleComponentsPosition(indexer, components);
}

KivArrayI* newItems(KivEnvI* env, KivInt n, KivInt itemSize) {
  KivGenAlloc* allocator = env->getAllocator();
  return new (allocator) KivArrayI(allocator, n, itemSize);
}

// The item array of a level being made and the sub-maps put in it so far: all of them end on
// unwind unless the new level takes the array over.
class MadeSubMaps {
public:
  MadeSubMaps(KivEnvI* env, KivInt n) : items_(newItems(env, n, 8)) {}
  ~MadeSubMaps() {
    // Only the first made_ cells hold sub-maps, so the loop stops there and not at the array's
    // size. After release() items_ is null and nothing is deleted.
    if (items_)
      for (KivInt i = 0; i < made_; ++i) delete items_->get<KivMapI*>(i);
  }
  MadeSubMaps(const MadeSubMaps&) = delete;
  MadeSubMaps& operator=(const MadeSubMaps&) = delete;

  // Fills the cells in order and takes ownership of the sub-map. At most as many calls are allowed
  // as the array has cells.
  void add(KivMapI* sub) { items_->get<KivMapI*>(made_++) = sub; }
  KivInt made() const { return made_; }
  KivArrayI* get() const { return items_.get(); }
  [[nodiscard]] KivArrayI* release() { return items_.release(); }

private:
  KivOwned<KivArrayI> items_;
  KivInt made_ = 0;
};

}  // namespace

// Compares the whole tag, unlike isCollectionValue(), which looks at single bits. It decides for a
// leaf's item tag whether the cells hold counted collections.
bool KivIsCollectionItemTag(std::int32_t tag) {
  return tag == KivTagIntCollection || tag == KivTagNumCollection || tag == KivTagAnyCollection ||
         tag == KivTagTupleCollection;
}

KivMapLeafVisitor::~KivMapLeafVisitor() = default;

// ==== item display ================================================================================

namespace {
// What the language shows beyond every tagged value: tuples, and maps in nested brackets.
bool displayTupleOrMap(const KivObjectBase& value, std::ostream& os) {
  if (value.getTag() == KivTagTuple) {
    KivDisplayTuple(os, static_cast<const KivTupleI*>(value.getPointer()));
    return true;
  }
  if ((value.getTag() & KivTagMap) == 0) return false;
  // A null map prints nothing but still counts as displayed.
  if (auto* map = static_cast<const KivAbstractMapI*>(value.getPointer())) map->display(os);
  return true;
}
}  // namespace

void KivQelObject::display(std::ostream& os) const { displayWith(os, &displayTupleOrMap, "_"); }

// ==== abstract map ================================================================================

KivAbstractMapI::KivAbstractMapI(KivEnvI* env, KivDiscreteDataCollectionI* firstIndexer)
    : KivRttiEnvObjectI(env), firstIndexer_(firstIndexer) {
  if (!firstIndexer) return;
  // Large ordered-set indexers are looked up through their position table.
  if (firstIndexer->isType(KivIntSetI::GetTypeInfo())) {
    auto* set = static_cast<KivIntSetI*>(firstIndexer);
    // The flag and the table are set on the indexer itself, so other users of the same set see
    // them too. The flag is set before the table is built.
    set->setWithIndex(true);
    set->buildIndexHash();
  } else if (firstIndexer->isType(KivNumSetI::GetTypeInfo())) {
    auto* set = static_cast<KivNumSetI*>(firstIndexer);
    set->setWithIndex(true);
    set->buildIndexHash();
  } else if (firstIndexer->isType(KivAnySetI::GetTypeInfo())) {
    auto* set = static_cast<KivAnySetI*>(firstIndexer);
    set->setWithIndex(true);
    set->buildIndexHash();
  }
}

KivAbstractMapI::~KivAbstractMapI() {
  keyScratch_.end();
  endAttachments();
}

bool KivAbstractMapI::isDataCollection() const { return true; }

KivRttiEnvObjectI* KivAbstractMapI::makeQelClone(KivEnvI*) {
  throw KivWrongUsage("KivRttiEnvObjectI::makeQelClone not implemented");
}

void KivAbstractMapI::endContents() { endAttachments(); }

KivInt KivAbstractMapI::getNbDefinedItems() { return getTotalSize(); }

// Prints one line per item, with its keys in brackets. Nothing is printed when the map has no
// dimension or when a dimension has no indexer or an empty one, as there is then no combination to
// show.
void KivAbstractMapI::displayWithKeys(std::ostream& os) {
  const KivInt n = getNbDim();
  if (n <= 0) return;
  std::vector<KivDiscreteDataCollectionI*> indexers(static_cast<std::size_t>(n));
  for (KivInt d = 0; d < n; ++d) {
    indexers[d] = getIndexer(d);
    if (indexers[d] == nullptr || indexers[d]->getSize() <= 0) return;
  }
  KivIntFixedArray positions(env_, n);
  // Position arrays are ended by hand, and reading or displaying an item may throw, so the release
  // is tied to leaving the scope.
  KivAtScopeExit freePositions([&positions] { positions.end(); });
  for (KivInt d = 0; d < n; ++d) positions[d] = 0;
  // Each round prints one combination and then steps the positions. With sizes 2 and 3, (0, 2)
  // wraps its last position to 0 and moves on to (1, 0).
  for (;;) {
    os << "[";
    for (KivInt d = 0; d < n; ++d) {
      if (d > 0) os << ", ";
      KivQelObject(indexers[d]->getValueAt(positions[d])).display(os);
    }
    os << "] = ";
    getAt(positions).display(os);
    os << '\n';
    // The last dimension runs fastest.
    KivInt d = n - 1;
    while (d >= 0 && ++positions[d] == indexers[d]->getSize()) positions[d--] = 0;
    // The index falls below zero when the first dimension has wrapped as well, for example after
    // (1, 2) with sizes 2 and 3.
    if (d < 0) return;
  }
}

// Registers an object that ends together with this map. The array is created for the first
// attachment, so a map without any carries none.
void KivAbstractMapI::attach(KivRttiEnvObjectI* object) {
  if (attachments_.isEmpty()) attachments_ = KivArray(KivEnv(env_), 0);
  attachments_.add(object);
}

void KivAbstractMapI::detach(KivRttiEnvObjectI* object) {
  if (attachments_.isEmpty()) return;
  for (KivInt i = 0, n = attachments_.getSize(); i < n; ++i) {
    // Removes the first match and stops, so an object attached twice stays attached once. Leaving
    // at once also keeps the size read before the loop from being used after the removal.
    if (attachments_[i] == object) {
      attachments_.removeRange(i, 1);
      return;
    }
  }
}

void KivAbstractMapI::endAttachments() {
  if (attachments_.isEmpty()) return;
  // The array is taken away first: an attachment that detaches itself while it ends finds nothing.
  KivArray attached = attachments_;
  attachments_ = KivArray();
  for (KivInt i = 0, n = attached.getSize(); i < n; ++i) {
    auto* object = static_cast<KivRttiEnvObjectI*>(attached[i]);
    if (!object) continue;
    // The map's environment is asked first and the object's own one next. With no callback in
    // either, nothing counts the references and the object is deleted directly.
    KivEndCollectionCallbackI* callback = callbackOf(env_);
    if (!callback) callback = callbackOf(object->getEnv());
    if (callback)
      callback->removeReference(object);
    else
      delete object;
  }
  attached.end();
}

// Returns a key array with one slot per dimension, made at first use and shared by later calls. A
// caller must be done with its keys before another one fills them.
KivQelObjectArray KivAbstractMapI::getKeyScratch() {
  if (keyScratch_.isEmpty()) keyScratch_ = KivQelObjectArray(env_, getNbDim());
  return keyScratch_;
}

// Gives back one reference to the map, which may destroy it, so the caller must not touch the map
// afterwards. Without a callback there is no count to lower and the map is deleted at once; while
// the environment ends the call does nothing.
void KivAbstractMapI::releaseRef() {
  if (env_->isEnding()) return;
  if (!env_->getSlot(KivEnvSlotRefCountManager)) throw KivWrongUsage("no refcounter: calling on bad env");
  if (KivEndCollectionCallbackI* callback = env_->getEndCollectionCallback())
    callback->removeReference(this);
  else
    delete this;
}

// ==== stored map: construction and destruction ====================================================

static KivInt indexerSize(KivDiscreteDataCollectionI* indexer) {
  // A missing indexer counts as size 0 and makes an empty item array. KivIntMax and negative sizes
  // are refused before any array is allocated.
  KivInt n = indexer ? indexer->getSize() : 0;
  if (n == KivIntMax) throw KivWrongUsage("Can not use IntMax in initailizer of array");
  if (n < 0) throw KivWrongUsage("Can not use 0 in initailizer of array");
  return n;
}

// Makes a level with one cell per element of its first indexer. The tag starts at 0 and must be
// set through setItemType() before values can be stored sensibly.
KivMapI::KivMapI(KivEnvI* env, KivInt nbDim, KivDiscreteDataCollectionI* firstIndexer, KivInt itemSize)
    : KivAbstractMapI(env, firstIndexer),
      nbDim_(nbDim),
      items_(nullptr),
      name_(nullptr),
      itemSchema_(nullptr),
      itemTag_(0),
      countsIndexer_(false) {
  items_ = newItems(env, indexerSize(firstIndexer), itemSize);
}

// Takes over an item array that is already filled. If the construction throws, the array still
// belongs to the caller, which is why build() releases its hold only afterwards.
KivMapI::KivMapI(KivEnvI* env, KivInt nbDim, KivDiscreteDataCollectionI* firstIndexer, KivArrayI* items)
    : KivAbstractMapI(env, firstIndexer),
      nbDim_(nbDim),
      items_(items),
      name_(nullptr),
      itemSchema_(nullptr),
      itemTag_(0),
      countsIndexer_(false) {}

static KivDiscreteDataCollectionI* cloneIndexer(KivDiscreteDataCollectionI* indexer) {
  return indexer ? static_cast<KivDiscreteDataCollectionI*>(indexer->makeClone()) : nullptr;
}

// Makes a deep copy of the levels: the indexer is cloned, sub-maps are copied, and the items in
// the leaves are shared with the source. References are taken after the items are in place,
// because the counting walks through them.
KivMapI::KivMapI(KivEnvI* env, const KivMapI& source)
    : KivAbstractMapI(env, cloneIndexer(source.firstIndexer_)),
      nbDim_(source.nbDim_),
      items_(nullptr),
      name_(nullptr),
      itemSchema_(source.itemSchema_),
      itemTag_(source.itemTag_),
      countsIndexer_(false) {
  {
    // A throw in this body skips the destructor, so the name is freed here. The schema pointer is
    // just dropped, since no reference has been taken on it yet.
    KivOnUnwind undo([this] {
      itemSchema_ = nullptr;
      env_->freeString(name_);
      name_ = nullptr;
    });
    setName(source.name_);
    copyItemsFrom(source);
  }
  // The copy holds its own references to what it shares with the source.
  if (KivEndCollectionCallbackI* callback = callbackOf(env_)) {
    if (firstIndexer_) {
      callback->addReference(firstIndexer_);
      // Records that a reference was really taken, so the destructor gives back exactly that one.
      // Maps made by the other constructors leave the flag false and never release their indexer.
      countsIndexer_ = true;
    }
  }
  countSharedReferences();
}

// Fills items_ with copies of the source's cells. A leaf copies its words, so both maps then refer
// to the same objects; a higher level copies each sub-map in that sub-map's own environment, one
// call deeper per dimension.
void KivMapI::copyItemsFrom(const KivMapI& source) {
  if (nbDim_ < 2) {
    KivGenAlloc* allocator = env_->getAllocator();
    items_ = new (allocator) KivArrayI(allocator, *source.items_);
    return;
  }
  if (!firstIndexer_) throw KivWrongUsage(NoIndexer);
  KivInt n = source.itemCount();
  // If copying a later sub-map throws, the copies made before it are deleted with this holder.
  MadeSubMaps items(env_, n);
  for (KivInt i = 0; i < n; ++i) {
    KivMapI* sub = source.subMapAt(i);
    KivEnvI* subEnv = sub->getEnv();
    items.add(new (subEnv) KivMapI(subEnv, *sub));
  }
  items_ = items.release();
}

// Takes one reference on the schema and, in a leaf with a collection tag, one for each cell that
// is not empty. A level with sub-maps counts just its schema, because each sub-map counted its own
// content when it was built.
void KivMapI::countSharedReferences() {
  KivEndCollectionCallbackI* callback = callbackOf(env_);
  if (!callback) return;
  if (itemSchema_) callback->addReference(itemSchema_);
  if (nbDim_ == 1 && KivIsCollectionItemTag(itemTag_)) {
    for (KivInt i = 0, n = itemCount(); i < n; ++i)
      if (KivInt word = items_->get<KivInt>(i)) callback->addReference(collectionObject(word));
  }
}

// Gives back what countSharedReferences() took. It reads the dimension, tag and items, so it must
// run before any of them is cleared.
void KivMapI::releaseContentReferences() {
  KivEndCollectionCallbackI* callback = callbackOf(env_);
  if (!callback) return;
  if (nbDim_ == 1 && KivIsCollectionItemTag(itemTag_) && items_) {
    for (KivInt i = 0, n = itemCount(); i < n; ++i) {
      KivInt& word = items_->get<KivInt>(i);
      if (!word) continue;
      KivInt held = word;
      // The cell is emptied before the reference goes back, since that may end the collection and
      // run code that looks at this map again.
      word = 0;
      noteContentWrite();
      callback->removeReference(collectionObject(held));
    }
  }
  // The member keeps its value here. The destructor clears it right after this call and
  // copyContent() overwrites it, so the reference is not given back twice.
  if (itemSchema_) callback->removeReference(itemSchema_);
}

void KivMapI::deleteSubMaps(KivArrayI* items) noexcept {
  // Each sub-map hands its own sub-maps to the list before it is deleted, so that no deletion runs
  // inside another; one the list cannot take is deleted at once, its levels one call deeper each.
  std::vector<KivMapI*> pending;
  // Growing the list can fail for lack of memory, and this function must not throw, so the sub-map
  // is then deleted in place.
  auto keep = [&pending](KivMapI* sub) {
    try {
      pending.push_back(sub);
    } catch (...) {
      delete sub;
    }
  };
  for (KivInt i = 0, n = items->getSize(); i < n; ++i) keep(items->get<KivMapI*>(i));
  while (!pending.empty()) {
    KivMapI* sub = pending.back();
    pending.pop_back();
    // Once its sub-maps are on the list, the level loses its item array. Its destructor then finds
    // no items and does not come back into this function.
    if (sub->nbDim_ >= 2 && sub->items_) {
      for (KivInt i = 0, n = sub->itemCount(); i < n; ++i) keep(sub->subMapAt(i));
      delete sub->items_;
      sub->items_ = nullptr;
    }
    delete sub;
  }
}

// The item array holds plain pointers and does not delete sub-maps, so these go first. items_ ends
// up null, which the shape queries treat as zero items.
void KivMapI::freeContent() {
  if (nbDim_ >= 2 && items_) deleteSubMaps(items_);
  delete items_;
  items_ = nullptr;
  noteContentWrite();
}

// References are given back first, while the tag, dimension and items still tell what was counted.
// The sub-maps and cells follow, and the indexer comes last.
KivMapI::~KivMapI() {
  releaseContentReferences();
  itemSchema_ = nullptr;
  env_->freeString(name_);
  name_ = nullptr;
  indexers_.end();
  freeContent();
  nbDim_ = 0;
  if (countsIndexer_) {
    countsIndexer_ = false;
    if (KivEndCollectionCallbackI* callback = callbackOf(env_)) callback->removeReference(firstIndexer_);
  }
}

KivMapI* KivMapI::makeQelClone(KivEnvI* env) { return new (env) KivMapI(env, *this); }
KivMapI* KivMapI::makeClone() { return makeQelClone(env_); }
KivMapI* KivMapI::makeCopy(KivEnvI* env) { return makeQelClone(env); }

// The new text is copied before the old one is freed, so passing the map's own name works and a
// failed copy leaves the old name in place. Null removes the name.
void KivMapI::setName(const char* name) {
  char* copy = name ? env_->copyString(name) : nullptr;
  env_->freeString(name_);
  name_ = copy;
}

// ==== shape =======================================================================================

KivInt KivMapI::itemCount() const { return items_ ? items_->getSize() : 0; }

// Reads the cell as a sub-map pointer, which holds only for a level of at least two dimensions and
// a position below itemCount(); callers must have made sure of both.
KivMapI* KivMapI::subMapAt(KivInt position) const { return items_->get<KivMapI*>(position); }

// This is the indexer's present size. It can differ from itemCount(), which was fixed when the
// level was made, so loops over both take the smaller one.
KivInt KivMapI::getSize() const { return firstIndexer_ ? firstIndexer_->getSize() : 0; }

KivInt KivMapI::getTotalSize() {
  KivInt n = getNbDim();
  if (n < 1) return 0;
  KivInt total = 1;
  for (KivInt k = 0; k < n; ++k) {
    KivDiscreteDataCollectionI* indexer = getIndexer(k);
    // A dimension without a known indexer is left out of the product, so sizes 3, none and 4 give
    // 12.
    if (!indexer) continue;
    total *= indexer->getSize();
    if (total == 0) return 0;
  }
  return total;
}

// Collects the indexer of each dimension once and keeps the result until copyContent() drops it.
KivArray KivMapI::getIndexerArray() {
  if (!indexers_.isEmpty()) return indexers_;
  KivArray indexers(KivEnv(env_), nbDim_ > 0 ? nbDim_ : 0);
  if (nbDim_ > 0) indexers[0] = firstIndexer_;
  const KivMapI* level = this;
  for (KivInt k = 1; k < nbDim_; ++k) {
    // The walk goes through the first sub-map of each level, so sub-maps side by side are expected
    // to have matching indexers. Below an empty level there is no sub-map to ask, and the
    // remaining dimensions get null.
    level = level && level->itemCount() > 0 && level->nbDim_ > 1 ? level->subMapAt(0) : nullptr;
    indexers[k] = level ? level->firstIndexer_ : nullptr;
  }
  indexers_ = indexers;
  return indexers_;
}

KivDiscreteDataCollectionI* KivMapI::getIndexer(KivInt i) {
  if (i == 0) return firstIndexer_;
  if (i < 0 || i >= nbDim_) throw KivWrongUsage("Cannot get the #i indexer in KivMapI::getIndexer(KivInt i)");
  return static_cast<KivDiscreteDataCollectionI*>(getIndexerArray()[i]);
}

// Follows the first sub-maps down to a leaf and returns its tag. If a level above the leaves is
// empty the walk ends there, and the tag of that level is returned.
std::int32_t KivMapI::getItemType() const {
  const KivMapI* level = this;
  while (level->nbDim_ > 1 && level->itemCount() > 0) level = level->subMapAt(0);
  return level->itemTag_;
}

// Sets how the leaf cells are read. The words themselves are not converted, so the tag should be
// chosen before items are stored. KivTagMap is applied to this level alone; another tag travels
// down to the leaves.
void KivMapI::setItemType(std::int32_t tag) {
  noteContentWrite();
  if (tag == KivTagMap || nbDim_ < 2) {
    itemTag_ = tag;
    return;
  }
  // The levels below, in a loop: a map nests as deep as it has dimensions.
  std::vector<KivMapI*> pending{this};
  while (!pending.empty()) {
    KivMapI* level = pending.back();
    pending.pop_back();
    level->noteContentWrite();
    if (level->nbDim_ < 2) {
      level->itemTag_ = tag;
      continue;
    }
    KivInt n = level->getSize() < level->itemCount() ? level->getSize() : level->itemCount();
    for (KivInt i = 0; i < n; ++i) pending.push_back(level->subMapAt(i));
    // getAt() and leafLevel() look for this tag before they treat a cell as a sub-map, so each
    // level above the leaves must carry it.
    level->itemTag_ = KivTagMap;
  }
}

// Gives the schema to this level and to the levels below. The new reference is taken before the
// old one is given back, so setting the same schema again cannot end it in between.
void KivMapI::setItemSchema(KivTupleSchemaI* schema) {
  if (nbDim_ >= 2)
    for (KivInt i = 0, n = itemCount(); i < n; ++i) subMapAt(i)->setItemSchema(schema);
  KivTupleSchemaI* old = itemSchema_;
  KivEndCollectionCallbackI* callback = callbackOf(env_);
  if (callback && schema) callback->addReference(schema);
  itemSchema_ = schema;
  if (callback && old) callback->removeReference(old);
}

// For items that are not expressions each cell counts as defined, since a zero word is a valid
// integer or float. For expressions a zero word means that nothing was stored yet, so just the
// others are counted, level by level.
KivInt KivMapI::getNbDefinedItems() {
  if ((getItemType() & KivTagObject) == 0) return getTotalSize();
  if (nbDim_ < 2) {
    KivInt defined = 0;
    for (KivInt i = 0, n = itemCount(); i < n; ++i)
      if (items_->get<KivInt>(i) != 0) ++defined;
    return defined;
  }
  KivInt defined = 0;
  for (KivInt i = 0, n = itemCount(); i < n; ++i) defined += subMapAt(i)->getNbDefinedItems();
  return defined;
}

// ==== keys and positions ==========================================================================

KivInt KivMapI::getPosition(const KivQelObject& key) { return findPosition(key, true); }
// The same lookup without the environment test, for tuples that may come from a collection in
// another environment.
KivInt KivMapI::getPositionForEvaluator(const KivQelObject& key) { return findPosition(key, false); }

KivInt KivMapI::findPosition(const KivQelObject& key, bool testTupleEnv) {
  KivDiscreteDataCollectionI* indexer = firstIndexer_;
  if (!indexer) throw KivMapOutOfBoundException(this, key);
  // The lookup value may be replaced below, while the exceptions keep naming the key the caller
  // gave.
  KivObjectBase lookup = key;
  std::int32_t tag = key.getTag();
  KivInt position = -1;
  try {
    if (tag & KivTagSymbol) {
      if (tag != KivTagSymbol) throw KivMapOutOfBoundException(this, key);
      auto* symbol = static_cast<KivSymbolI*>(key.getPointer());
      // Symbols belong to an environment, so one from elsewhere is replaced by the symbol with the
      // same text made in this map's environment.
      if (symbol && symbol->getEnv() != indexer->getEnv()) lookup = KivObjectBase(env_->makeSymbol(symbol->getText()));
    }
    if ((tag & KivTagTuple) && testTupleEnv) {
      auto* tuple = static_cast<KivTupleI*>(key.getPointer());
      if (tuple && KivTupleCollectionEnv(tuple) != indexer->getEnv()) throw KivMapOutOfBoundException(this, key);
    }
    if (tag == KivTagTuple && indexer->isTupleCollection())
      position = KivTuplePositionIn(indexer, static_cast<KivTupleI*>(key.getPointer()));
    else if (tag == KivTagTuplePattern && indexer->isTupleCollection())
      position = patternPosition(env_, indexer, key.getExtractable());
    else if ((tag & KivTagTuplePattern) && indexer->isTupleCollection())
      // A pattern holding expressions has no position until it is valued.
      throw KivMapOutOfBoundException(this, key);
    else
      position = indexer->getIndex(lookup);
  } catch (const KivWrongUsage&) {
    // An indexer that refuses the type of a key is reported like one that lacks the key, so
    // callers have a single exception to handle.
    throw KivMapOutOfBoundException(this, key);
  }
  // The upper bound is the item array and not the indexer. If the indexer has grown from 3 to 4
  // elements since the map was made, position 3 exists there but has no cell here.
  if (position < 0 || position >= itemCount()) throw KivMapOutOfBoundException(this, key);
  return position;
}

// Finds the position of a key in one given dimension without descending through the levels. Unlike
// findPosition(), it separates two failures: a key of the wrong kind gives KivWrongUsage, and a
// key of the right kind that is absent gives KivMapOutOfBoundException.
KivInt KivAbstractMapI::getIndexPosition(const KivQelObject& key, KivInt dimension) {
  static const char* const Mismatch = "KivTupleMap::get/set Index type mismatch";
  KivDiscreteDataCollectionI* indexer = getIndexer(dimension);
  if (!indexer) throw KivWrongUsage("Using KivTupleMap without indexer");
  const std::int32_t tag = key.getTag();
  // Integer and float keys are both accepted by each of these indexers; whether a float matches an
  // integer element is left to the indexer's getIndex().
  const bool numbers = indexer->isIntRange() || indexer->isIntSet() || indexer->isNumSet();
  KivInt position = -1;
  if (tag & KivTagInt) {
    if (!numbers) throw KivWrongUsage(Mismatch);
    if (tag != KivTagInt) throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer.");
    position = indexer->getIndex(KivObjectBase(key));
  } else if (tag & KivTagNum) {
    if (!numbers) throw KivWrongUsage(Mismatch);
    position = indexer->getIndex(KivObjectBase(key));
  } else if ((tag & KivTagSymbol) || tag == KivTagString) {
    if (!indexer->isAnySet()) throw KivWrongUsage(Mismatch);
    KivSymbolI* symbol = nullptr;
    // A string key is first made into a symbol, because the set is searched by symbol.
    if (tag == KivTagString) {
      symbol = env_->makeSymbol(key.getString());
    } else {
      if (tag != KivTagSymbol) throw KivWrongUsage("ASSERT FAILED: Map Item is not a symbol.");
      symbol = key.getSymbol();
      // A foreign symbol is remade here by its text, so that the lookup uses a symbol of this
      // map's environment.
      if (symbol && symbol->getEnv() != env_) symbol = env_->makeSymbol(symbol->getText());
    }
    position = indexer->getIndex(symbol);
  } else if (tag & KivTagTuple) {
    // Only a tuple object: a tuple expression has no position before it is valued.
    if (!indexer->isTupleCollection() || tag != KivTagTuple) throw KivWrongUsage(Mismatch);
    position = KivTuplePositionIn(indexer, static_cast<KivTupleI*>(key.getPointer()));
  } else if (tag & KivTagTuplePattern) {
    if (!indexer->isTupleCollection()) throw KivWrongUsage(Mismatch);
    position = patternPosition(env_, indexer, key.getExtractable());
  } else {
    position = indexer->getIndex(KivObjectBase(key));
  }
  // Only absence is tested, because this class has no item array to compare with; a position from
  // here is valid for the indexer.
  if (position < 0) throw KivMapOutOfBoundException(this, key);
  return position;
}

KivInt KivMapI::positionOfComponents(const KivQelObjectArray& keys) {
  // The keys are the components of a tuple of a tuple-set indexer: they are made into a tuple
  // pattern whose position is looked up. Only plain values (integers, floats, symbols) can be
  // components of a stored tuple; a key that holds a modelling object is refused before a pattern
  // is made, since the pattern would take references on it and its end would give them back.
  // The pattern ends before the exception leaves, so a refusal names the first key.
  KivQelObject first = keys.get(0);
  for (KivInt i = 0, n = keys.getSize(); i < n; ++i)
    if (keys.get(i).isExtractable()) throw KivMapOutOfBoundException(this, first);
  KivTuplePattern pattern(KivEnv(env_), keys);
  KivTuplePatternI* impl = pattern.getImpl();
  KivAtScopeExit endPattern([impl] { impl->end(); });
  try {
    return getPosition(KivQelObject(pattern));
  } catch (const KivMapOutOfBoundException&) {
    throw KivMapOutOfBoundException(this, first);
  }
}

// Returns quietly for a valid position. For another one it picks the most telling key for the
// exception: the indexer's value if the indexer knows the position, otherwise the position itself,
// so 7 is reported as 7 in a map of five.
void KivMapI::checkPosition(KivInt position) const {
  if (position >= 0 && position < itemCount()) return;
  KivQelObject key(position);
  if (firstIndexer_ && position >= 0 && position < firstIndexer_->getSize()) key = firstIndexer_->getValueAt(position);
  throw KivMapOutOfBoundException(const_cast<KivMapI*>(this), key);
}

// ==== reading and writing =========================================================================

KivQelObject KivMapI::getAtAbsoluteIndex(KivInt position) const {
  // Read once per cell on the generator's road: the bounds test stays here, the report is made apart.
  if (items_ == nullptr || position < 0 || position >= items_->getSize()) checkPosition(position);
  // Every item is kept as one word, and the tag of the level decides how it is read back.
  KivInt word = items_->get<KivInt>(position);
  if (itemTag_ == KivTagInt) return KivQelObject(word);
  // The word already holds the bits of the float, so it is passed with its tag and not converted
  // as a number.
  if (itemTag_ == KivTagNum) return KivQelObject(KivTagNum, word);
  return KivQelObject(itemTag_, word);
}

void KivMapI::setAt(KivInt position, const KivQelObject& value) {
  if (items_ == nullptr || position < 0 || position >= items_->getSize()) checkPosition(position);
  storeCounted(this, position, value);
}

// Writes one cell after checking the value against the level's tag. It touches no references, so
// collection values must come through storeCounted(), and the position must have been checked
// before.
void KivMapI::storeItem(KivInt position, const KivQelObject& value) {
  std::int32_t tag = value.getTag();
  KivInt word = 0;
  // A level that holds sub-maps owns them: nothing may be stored over them.
  if (nbDim_ >= 2) throw KivWrongUsage(TypesMismatch);
  if (itemTag_ == KivTagInt) {
    if (tag != KivTagInt) throw KivWrongUsage(TypesMismatch);
    word = value.getWord();
  } else if (itemTag_ == KivTagNum) {
    if (tag != KivTagNum && tag != KivTagInt) throw KivWrongUsage(TypesMismatch);
    // A float's word holds its bits; an integer is converted.
    word = tag == KivTagNum ? value.getWord() : std::bit_cast<KivInt>(static_cast<KivNum>(value.getWord()));
  } else if (itemTag_ == KivTagObject) {
    // A map of expressions takes a value of any expression kind, as long as the expression bit is
    // set; the other tags below must match exactly.
    if (!value.hasTag(KivTagObject)) throw KivWrongUsage(TypesMismatch);
    word = value.getWord();
  } else {
    if (tag != itemTag_) throw KivWrongUsage(TypesMismatch);
    word = value.getWord();
  }
  // The write is noted after the type checks, so a refused value leaves both the cell and the
  // content mark as they were.
  noteContentWrite();
  items_->get<KivInt>(position) = word;
}

// Reads an item with one key per dimension, going down one level for each key. The number of keys
// must be equal to the number of dimensions.
KivQelObject KivMapI::getAt(const KivQelObjectArray& keys) {
  KivInt n = keys.isEmpty() ? 0 : keys.getSize();
  if (n != nbDim_) throw KivWrongUsage(DimensionMismatch);
  KivMapI* level = this;
  for (KivInt k = 0; k < n; ++k) {
    KivQelObject key = keys.get(k);
    // An expression has no position yet, so the rest of the access becomes an expression on the
    // level reached so far. For m[1][x] that is the sub-map at key 1, with k equal to 1.
    if (key.getTag() & KivTagObject) return level->getSubMapExpr(keys, k);
    KivQelObject item = level->getAtAbsoluteIndex(level->getPosition(key));
    if (k + 1 == n) return item;
    if ((item.getTag() & KivTagMap) == 0) throw KivWrongUsage(NotSubMap);
    level = static_cast<KivMapI*>(item.getPointer());
  }
  // Only a map without dimensions, read with no keys, gets here; otherwise the loop returns at its
  // last key.
  throw KivWrongUsage(DimensionMismatch);
}

// Goes down along all keys but the last and returns the level where the last one is looked up,
// with its position. At least one key is required. With too few keys the result is a level that
// holds sub-maps, on which storeItem() refuses to write.
KivMapI* KivMapI::leafLevel(const KivQelObjectArray& keys, KivInt& position) {
  KivInt n = keys.getSize();
  KivMapI* level = this;
  for (KivInt k = 0; k + 1 < n; ++k) {
    KivQelObject item = level->getAtAbsoluteIndex(level->getPosition(keys.get(k)));
    if ((item.getTag() & KivTagMap) == 0) throw KivWrongUsage(NotSubMap);
    level = static_cast<KivMapI*>(item.getPointer());
  }
  position = level->getPosition(keys.get(n - 1));
  return level;
}

// The same descent with positions instead of keys: each is checked against the cells of its level,
// and no indexer lookup is needed.
KivMapI* KivMapI::leafLevel(const KivIntFixedArray& positions, KivInt& position) {
  KivInt n = positions.getSize();
  KivMapI* level = this;
  for (KivInt k = 0; k + 1 < n; ++k) {
    KivInt p = positions[k];
    level->checkPosition(p);
    if (level->nbDim_ < 2) throw KivWrongUsage(NotSubMap);
    level = level->subMapAt(p);
  }
  // An empty position list asks for index -1 here, which the position array itself refuses.
  position = positions[n - 1];
  level->checkPosition(position);
  return level;
}

// Stores a value and keeps the reference counts of collections right. The order matters: write the
// cell, count the new collection, then give back the old one.
void KivMapI::storeCounted(KivMapI* level, KivInt position, const KivQelObject& value) {
  KivEndCollectionCallbackI* callback = isCollectionValue(value) ? callbackOf(env_) : nullptr;
  // Nothing is counted for the other values.
  if (!callback) {
    level->storeItem(position, value);
    return;
  }
  // The old value is needed after the write, to give its reference back. Its tag also shows
  // whether the level holds numbers, which cannot take a collection.
  const KivQelObject old = level->getAtAbsoluteIndex(position);
  if (old.getTag() == KivTagInt || old.getTag() == KivTagNum)
    throw KivWrongUsage("ASSERT FAILED: Map Item can not be used as an KivAny");
  KivInt previous = level->items_->get<KivInt>(position);
  level->storeItem(position, value);
  {
    // If the new collection cannot be counted, the cell gets its former word back, so the map
    // never holds a collection it has no reference on.
    KivOnUnwind restore([level, position, previous] {
      level->noteContentWrite();
      level->items_->get<KivInt>(position) = previous;
    });
    callback->addReference(collectionObject(value.getWord()));
  }
  // The old collection is released after the new one is counted, so storing a collection over
  // itself cannot end it. An empty cell has nothing to release.
  if (old.getWord() != 0) callback->removeReference(collectionObject(old.getWord()));
}

void KivMapI::setAt(const KivQelObjectArray& keys, const KivQelObject& value) {
  KivInt n = keys.isEmpty() ? 0 : keys.getSize();
  if (n == 0) throw KivWrongUsage(DimensionMismatch);
  // Several keys on a one-dimensional map are the components of a single tuple key: with a
  // tuple-set indexer containing <1, 2>, the keys 1 and 2 address that one cell.
  if (nbDim_ == 1 && n > 1) {
    KivInt position = positionOfComponents(keys);
    storeCounted(this, position, value);
    return;
  }
  KivInt position = -1;
  KivMapI* level = leafLevel(keys, position);
  storeCounted(level, position, value);
}

void KivMapI::setAt(const KivIntFixedArray& positions, const KivQelObject& value) {
  KivInt position = -1;
  KivMapI* level = leafLevel(positions, position);
  storeCounted(level, position, value);
}

KivQelObject KivMapI::getAt(const KivIntFixedArray& positions) {
  KivInt position = -1;
  KivMapI* level = leafLevel(positions, position);
  return level->getAtAbsoluteIndex(position);
}

// ==== copy and display ============================================================================

void KivMapI::copyContent(KivAbstractMapI* source) {
  // These checks come before any change, so an unsuitable source leaves the map untouched.
  if (!source || !source->isType(KivMapI::GetTypeInfo())) throw KivWrongUsage("bad type for KivMapI::copyContent");
  auto* from = static_cast<KivMapI*>(source);
  if (from->getTotalSize() != getTotalSize()) throw KivWrongUsage("size mismatch for QEL maps");
  if (from->nbDim_ != nbDim_) throw KivWrongUsage("size mismatch for QEL maps");
  if (nbDim_ >= 2 && !firstIndexer_) throw KivWrongUsage(NoIndexer);
  // Build the new content first, so that a failure leaves the map as it was.
  KivArrayI* fresh = nullptr;
  if (nbDim_ < 2) {
    // A leaf copies its words as they stand, so the collections among them are shared and have to
    // be counted below.
    KivGenAlloc* allocator = env_->getAllocator();
    fresh = new (allocator) KivArrayI(allocator, *from->items_);
  } else {
    KivInt n = from->itemCount();
    MadeSubMaps made(env_, n);
    for (KivInt i = 0; i < n; ++i) {
      KivMapI* sub = from->subMapAt(i);
      made.add(new (sub->getEnv()) KivMapI(sub->getEnv(), *sub));
    }
    fresh = made.release();
  }
  // The new content counts its references before the old one gives its own back, so that a copy
  // from this map itself never ends an item it keeps.
  KivArrayI* old = items_;
  KivTupleSchemaI* oldSchema = itemSchema_;
  // countSharedReferences() works on the members, so the new content is put in place for the
  // length of that call.
  items_ = fresh;
  itemSchema_ = from->itemSchema_;
  countSharedReferences();
  // The old content returns to the members because the two calls below release and free whatever
  // the members hold.
  items_ = old;
  itemSchema_ = oldSchema;
  releaseContentReferences();
  freeContent();
  items_ = fresh;
  itemSchema_ = from->itemSchema_;
  noteContentWrite();
  // The cached indexers were read from sub-maps that have just been deleted, so the list must be
  // collected again at the next request.
  indexers_.end();
}

void KivMapI::display(std::ostream& os) const {
  if (nbDim_ < 1) return;
  // Up to 15 items the map is shown on one line; a larger one gets a line break after each
  // element. Each level decides for itself: a 4 by 4 map has 16 items and breaks between rows,
  // while each row of 4 stays on one line.
  bool compact = const_cast<KivMapI*>(this)->getTotalSize() <= 15;
  os << "[";
  KivInt n = getSize() < itemCount() ? getSize() : itemCount();
  for (KivInt i = 0; i < n; ++i) {
    if (i > 0) {
      os << ",";
      if (compact)
        os << " ";
      else
        os << std::endl;
    }
    // A sub-map is displayed through its tagged value, which comes back to this method and
    // produces the nested brackets.
    getAtAbsoluteIndex(i).display(os);
  }
  os << "]";
  if (!compact) os << std::endl;
}

// ==== builders and leaf visit =====================================================================

KivMapI* KivMapI::build(KivEnvI* env, const KivArray& indexers) {
  // Builds the levels with an explicit stack instead of recursion. There must be at least one
  // indexer, which makeFromIndexSets() checks beforehand.
  const KivInt n = indexers.getSize();
  auto indexerAt = [&indexers](KivInt k) { return static_cast<KivDiscreteDataCollectionI*>(indexers[k]); };
  if (n == 1) return new (env) KivMapI(env, 1, indexerAt(0), 8);
  // The levels being filled, the outermost first; the one at depth k holds the maps of depth k + 1
  // made so far.
  struct Level {
    Level(KivEnvI* env, KivInt size) : size(size), items(env, size) {}
    KivInt size;
    MadeSubMaps items;
  };
  std::vector<std::unique_ptr<Level>> levels;
  levels.push_back(std::make_unique<Level>(env, indexerSize(indexerAt(0))));
  // For sizes 2, 2 and 3, the outer level opens a middle level, which receives two leaves of 3
  // cells, becomes a two-dimensional map and is added to the outer one; the same happens once more
  // before the outer map is complete. An empty dimension is complete at once, without sub-maps.
  for (;;) {
    Level& top = *levels.back();
    const auto k = static_cast<KivInt>(levels.size()) - 1;
    if (top.items.made() < top.size) {
      // When the next depth is the last one its maps are leaves, and they are made directly
      // without a stack entry.
      if (k + 1 == n - 1) {
        top.items.add(new (env) KivMapI(env, 1, indexerAt(k + 1), 8));
      } else {
        levels.push_back(std::make_unique<Level>(env, indexerSize(indexerAt(k + 1))));
      }
      continue;
    }
    // The level is complete: its map goes to the level above, or is the whole map.
    KivMapI* level = new (env) KivMapI(env, n - k, indexerAt(k), top.items.get());
    static_cast<void>(top.items.release());
    // The constructor leaves the tag at 0, so the level is marked here as holding sub-maps.
    level->itemTag_ = KivTagMap;
    levels.pop_back();
    if (levels.empty()) return level;
    levels.back()->items.add(level);
  }
}

namespace {

// Room in the pools for the item arrays of a complete map over the indexers, level by level: the
// blocks and block tables of a large map come from memory taken at once (in large pages when it is
// large) and lie one after the other in the order the map is built, instead of one pool refill
// after another.
void reserveItemArrays(KivEnvI* env, const KivArray& indexers) {
  // Cells asked for, by size (items are 8 bytes: a table takes a cell of its blocks' size).
  std::vector<std::pair<std::size_t, std::size_t>> cells;
  // The number of item arrays at the current depth, which is the product of the sizes above it.
  // Indexers of 10 and 20 elements need 1 array at the first depth and 10 at the second.
  std::size_t arrays = 1;
  for (KivInt k = 0, n = indexers.getSize(); k < n && arrays != 0; ++k) {
    auto* indexer = static_cast<KivDiscreteDataCollectionI*>(indexers[k]);
    const KivInt size = indexer != nullptr ? indexer->getSize() : 0;
    std::size_t bytes = 0;
    // Each array needs its blocks plus one more cell for the block table, hence the blocks + 1 in
    // the counts below.
    const KivInt blocks = KivArrayBlockCountFor(size, 8, bytes);
    // A size the map refuses, or counts past what the memory could hold: no hint.
    if (blocks == 0 || size < 0 || size == KivIntMax || arrays > (SIZE_MAX / 8) / static_cast<std::size_t>(blocks + 1))
      return;
    // Depths whose blocks have the same byte size are added together, so each size is reserved
    // once with its full count.
    auto same = std::find_if(cells.begin(), cells.end(), [bytes](const auto& c) { return c.first == bytes; });
    if (same == cells.end()) same = cells.insert(cells.end(), {bytes, 0});
    same->second += arrays * static_cast<std::size_t>(blocks + 1);
    if (size > 0 && arrays > (SIZE_MAX / 8) / static_cast<std::size_t>(size)) return;
    arrays *= static_cast<std::size_t>(size);
  }
  // The reservations wait until each depth has been counted, so an early return above reserves
  // nothing. Sizes that are not allowed are left for build() to refuse with its own message.
  for (const auto& [bytes, count] : cells) KivEnvReserveCells(env, bytes, count);
}

}  // namespace

KivMapI* KivMapI::makeFromIndexSets(KivEnvI* env, const KivArray& indexers, std::int32_t leafTag) {
  if (indexers.isEmpty() || indexers.getSize() < 1) throw KivWrongUsage(DimensionMismatch);
  reserveItemArrays(env, indexers);
  KivMapI* map = build(env, indexers);
  // New leaves carry tag 0, so the leaf tag is spread through the finished tree before the map is
  // handed out.
  map->setItemType(leafTag);
  return map;
}

KivMapI* KivMapI::makeFromIndexSets(KivEnvI* env, const KivArray& indexers) {
  return makeFromIndexSets(env, indexers, KivTagObject);
}

KivMapI* KivMapI::makeConstraintsFromIndexSets(KivEnvI* env, const KivArray& indexers) {
  return makeFromIndexSets(env, indexers, KivTagConstraintExpr);
}

namespace {

KivMapI* oneDimension(KivEnvI* env, KivDiscreteDataCollectionI* indexer, std::int32_t tag) {
  auto* map = new (env) KivMapI(env, 1, indexer, 8);
  map->setItemType(tag);
  return map;
}

}  // namespace

KivMapI* KivMapI::makeIntFromIndexer(KivEnvI* env, KivDiscreteDataCollectionI* indexer) {
  return oneDimension(env, indexer, KivTagInt);
}

KivMapI* KivMapI::makeNumFromIndexer(KivEnvI* env, KivDiscreteDataCollectionI* indexer) {
  return oneDimension(env, indexer, KivTagNum);
}

KivMapI* KivMapI::makeExtractableFromIndexer(KivEnvI* env, KivDiscreteDataCollectionI* indexer) {
  return oneDimension(env, indexer, KivTagObject);
}

KivMapI* KivMapI::makeFromIndexer(KivEnvI* env, KivDiscreteDataCollectionI* indexer) {
  return makeExtractableFromIndexer(env, indexer);
}

// Hands the item array of each leaf that is not empty to the visitor, in position order. The
// visitor works on whole arrays, not on single items.
void KivMapI::visitLeafItems(KivMapI* map, KivMapLeafVisitor* visitor, void* context) {
  if (!map) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getTotalSize");
  // A missing or empty first indexer means there are no items, so the visitor is not called at
  // all.
  if (!map->firstIndexer_ || map->firstIndexer_->getSize() == 0) return;
  if (map->getTotalSize() == 0) return;
  if (map->nbDim_ == 1) {
    if (map->itemCount() > 0) visitor->visitItems(context, map->items_);
    return;
  }
  // The levels from the map down to the leaf being visited, each with the position of its next
  // sub-map: a map nests as deep as it has dimensions.
  std::vector<std::pair<KivMapI*, KivInt>> path{{map, 0}};
  while (!path.empty()) {
    auto& [level, next] = path.back();
    // The visitor is asked before each sub-map whether it is done. Once it is, each level left on
    // the path is popped in turn and the loop ends.
    if (next >= level->itemCount() || visitor->isDone()) {
      path.pop_back();
      continue;
    }
    // The position moves on before the sub-map is handled, so the loop continues with the next one
    // when it returns to this level.
    KivMapI* sub = level->subMapAt(next++);
    if (!sub->firstIndexer_ || sub->firstIndexer_->getSize() == 0 || sub->getTotalSize() == 0) continue;
    if (sub->nbDim_ == 1) {
      if (sub->itemCount() > 0) visitor->visitItems(context, sub->items_);
      continue;
    }
    // Growing the path can move its entries and leave the level and next references dangling, so
    // this must remain their last use in the round.
    path.emplace_back(sub, 0);
  }
}
