// Maps: the modelling language's multi-dimensional arrays. A map holds one item (an integer, a
// float, a symbol, a collection or a modelling object) for every combination of elements of its
// indexing collections. KivAbstractMapI fixes the interface every map answers; KivMapI is the
// stored map: a tree whose top level holds, for every element of its first indexer, a sub-map of
// one dimension less, the one-dimensional leaves holding the items themselves.
//
// Keys are tagged values, turned into positions in each level's indexer. Items carry the tag of
// the tagged-value coding: every level above the leaves carries 0x8000 (sub-map), the leaves the
// item kind.
//
// Reference counting: when the environment has an end-collection callback, a map counts one
// reference for each collection item it stores through setAt (and for its item schema on every
// level, and for the indexer clone a copy makes), and gives each back when it lets go of it.
// Copies count the collection items and schema they share, so that every map gives back exactly
// the references it holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/int_fixed_array.h"
#include "kiv/qel_object.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivDiscreteDataCollectionI;
class KivMapI;
class KivTupleSchemaI;

class KivAbstractMapI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivAbstractMapI)
public:
  // Stores the first indexer (not owned). An ordered-set indexer gets its position table turned on
  // (and built once it is large enough), so that key lookups are hashed.
  KivAbstractMapI(KivEnvI* env, KivDiscreteDataCollectionI* firstIndexer);
  // Frees the key scratch and ends the attachments.
  ~KivAbstractMapI() override;
  KivAbstractMapI(const KivAbstractMapI&) = delete;
  KivAbstractMapI& operator=(const KivAbstractMapI&) = delete;

  // Maps are data the language runtime counts.
  bool isDataCollection() const override;
  bool isDataObject() const { return true; }
  // Refused here: "KivRttiEnvObjectI::makeQelClone not implemented".
  KivRttiEnvObjectI* makeQelClone(KivEnvI* env) override;
  // Ends the attachments.
  void endContents() override;

  virtual KivDiscreteDataCollectionI* getIndexer(KivInt i) = 0;
  virtual const char* getName() const = 0;
  virtual void setName(const char* name) = 0;
  virtual KivInt getNbDim() const = 0;
  // The number of leaf items.
  virtual KivInt getTotalSize() = 0;
  // The size of the first indexer.
  virtual KivInt getSize() const = 0;
  // The item addressed by one key per dimension.
  virtual KivQelObject getAt(const KivQelObjectArray& keys) = 0;
  virtual void setAt(const KivQelObjectArray& keys, const KivQelObject& value) = 0;
  // The item at one position per dimension.
  virtual void setAt(const KivIntFixedArray& positions, const KivQelObject& value) = 0;
  virtual KivQelObject getAt(const KivIntFixedArray& positions) = 0;
  virtual void display(std::ostream& os) const = 0;
  // Replaces the content by a copy of another map's.
  virtual void copyContent(KivAbstractMapI* source) = 0;
  // The number of items that are set; getTotalSize() here.
  virtual KivInt getNbDefinedItems();
  // Every item with its keys, in row-major order, one per line: "[" the keys separated by ", "
  // "] = " the item.
  virtual void displayWithKeys(std::ostream& os);

  // The position of a key in the indexer of a dimension, checked against the indexer's kind:
  // KivWrongUsage "Using KivTupleMap without indexer" without one, "KivTupleMap::get/set Index
  // type mismatch" for a key of another kind; KivMapOutOfBoundException(this, key) when the key is
  // not there. A symbol of another environment stands for the symbol of the same text here.
  KivInt getIndexPosition(const KivQelObject& key, KivInt dimension);

  KivDiscreteDataCollectionI* getFirstIndexer() const { return firstIndexer_; }
  // Adds an object to the attachments / removes its first occurrence. Attached objects end when
  // the map ends its contents or is destroyed.
  void attach(KivRttiEnvObjectI* object);
  void detach(KivRttiEnvObjectI* object);
  KivInt getAttachmentCount() const { return attachments_.isEmpty() ? 0 : attachments_.getSize(); }
  // getNbDim() tagged values, made on first use and kept.
  KivQelObjectArray getKeyScratch();
  // Gives back one reference to the map: nothing while the environment ends; KivWrongUsage "no
  // refcounter: calling on bad env" without a reference-count manager; otherwise the end-collection
  // callback's release (the map is deleted at once when there is no callback).
  void releaseRef();

protected:
  // Hands every attachment to an end-collection callback (the map's environment's, else the
  // attachment's) or deletes it; the attachment array is freed first.
  void endAttachments();

  KivArray attachments_;
  KivQelObjectArray keyScratch_;
  KivDiscreteDataCollectionI* firstIndexer_;
};

// Walks the leaf item arrays of a map (the collected maps use it).
class KivMapLeafVisitor {
public:
  virtual ~KivMapLeafVisitor();
  // Called with the context and the item array of every one-dimensional level, in order.
  virtual void visitItems(void* context, KivArrayI* items) = 0;
  // Asked before each sub-map; true ends the walk.
  virtual bool isDone() const = 0;
};

class KivMapI : public KivAbstractMapI {
  KIV_RTTI_DECLARE(KivMapI)
public:
  // A level over the first indexer with one zero-filled item of itemSize bytes per element. An
  // indexer of size KivIntMax is refused with "Can not use IntMax in initailizer of array", a
  // negative size with "Can not use 0 in initailizer of array".
  KivMapI(KivEnvI* env, KivInt nbDim, KivDiscreteDataCollectionI* firstIndexer, KivInt itemSize);
  // A level adopting the given item array.
  KivMapI(KivEnvI* env, KivInt nbDim, KivDiscreteDataCollectionI* firstIndexer, KivArrayI* items);
  // A copy of another map in the environment: the first indexer cloned, items copied (collection
  // and object items shared), sub-maps copied.
  KivMapI(KivEnvI* env, const KivMapI& source);
  ~KivMapI() override;

  KivMapI* makeQelClone(KivEnvI* env) override;
  // A copy in the map's own environment.
  KivMapI* makeClone();
  // The same as makeQelClone, for the maps seen as collections.
  KivMapI* makeCopy(KivEnvI* env);

  KivDiscreteDataCollectionI* getIndexer(KivInt i) override;
  const char* getName() const override { return name_; }
  void setName(const char* name) override;
  KivInt getNbDim() const override { return nbDim_; }
  KivInt getTotalSize() override;
  KivInt getSize() const override;
  KivQelObject getAt(const KivQelObjectArray& keys) override;
  void setAt(const KivQelObjectArray& keys, const KivQelObject& value) override;
  void setAt(const KivIntFixedArray& positions, const KivQelObject& value) override;
  KivQelObject getAt(const KivIntFixedArray& positions) override;
  // "[" items "]": ", " between items of a map of at most 15 items, ",\n" otherwise (and a line end
  // after "]").
  void display(std::ostream& os) const override;
  void copyContent(KivAbstractMapI* source) override;
  KivInt getNbDefinedItems() override;

  // The rest of an access whose key k is the first expression key: the chain of sub-map
  // expressions of the item kind, one level per key from k on (defined with the set expressions).
  virtual KivQelObject getSubMapExpr(const KivQelObjectArray& keys, KivInt k);

  // The position of a key in the first indexer; KivMapOutOfBoundException(this level, key) when
  // the key is not there or its lookup is refused.
  KivInt getPosition(const KivQelObject& key);
  // The same without the environment test of tuple keys (for the model evaluator).
  KivInt getPositionForEvaluator(const KivQelObject& key);
  // The item of this level at a position (tag 4 integers, tag 8 floats, else the level's tag and
  // the word); a position outside the level raises KivMapOutOfBoundException.
  KivQelObject getAtAbsoluteIndex(KivInt position) const;
  // Stores a value at a position of this level after the tag check ("KivMapI::setAt types
  // mismatch."), counting collection values as the stores by keys do.
  void setAt(KivInt position, const KivQelObject& value);
  // The item tag of the leaves (following position 0 downwards).
  std::int32_t getItemType() const;
  // Gives every leaf the tag (upper levels keep 0x8000).
  void setItemType(std::int32_t tag);
  // Stores the item schema on every level.
  void setItemSchema(KivTupleSchemaI* schema);
  KivTupleSchemaI* getItemSchema() const { return itemSchema_; }
  // This level's own tag.
  std::int32_t getLevelTag() const { return itemTag_; }
  // The items of this level, to read them; a writer in place takes getItemsToWrite.
  KivArrayI* getItems() const { return items_; }
  // The items of this level to write in place: the content stamp moves first, and the writer
  // stores before anything reads the level again.
  KivArrayI* getItemsToWrite() {
    noteContentWrite();
    return items_;
  }
  // The content stamp of this level: a value of one process-wide clock, taken when the level is
  // made and again by every change of its items, of their tag or of the item array itself. A level
  // and its stamp name one content for the process's lifetime (a level made later at the same
  // address has another stamp), so a reader may keep what it read of a level (its item array,
  // their tag, an item) for as long as the stamp has not moved. The first indexer is fixed; a
  // range's bounds are not covered by the stamp (the clock below moves with them).
  std::uint64_t getContentStamp() const { return contentStamp_; }
  // Moves the content stamp: every writer of this level's items calls it.
  void noteContentWrite() { contentStamp_ = nextContentStamp(); }
  // The process-wide clock of the content stamps, where it is now. It moves whenever a level is
  // made, changed or freed, and whenever an integer range's bound changes: a reader that finds it
  // where it was may keep what it read of any levels and of their ranges' bounds since then.
  static std::uint64_t getContentClock() { return ContentClock.load(std::memory_order_relaxed); }
  // Moves the clock without a level: a change that readers keeping levels must see (a range's bound).
  static void moveContentClock() { nextContentStamp(); }
  // One indexer per dimension (null for a level below an empty one), built once and kept.
  KivArray getIndexerArray();
  // KivMapOutOfBoundException(this level, the indexer's element there, or the position itself when
  // the indexer has none) for a position outside this level's items.
  void checkPosition(KivInt position) const;

  // A complete map over the indexers (one per dimension) whose leaves carry the tag.
  static KivMapI* makeFromIndexSets(KivEnvI* env, const KivArray& indexers, std::int32_t leafTag);
  // The same with leaves of modelling objects (tag 1), of constraints (tag 4097).
  static KivMapI* makeFromIndexSets(KivEnvI* env, const KivArray& indexers);
  static KivMapI* makeConstraintsFromIndexSets(KivEnvI* env, const KivArray& indexers);
  // One-dimensional maps over the indexer, every item zero: integers (tag 4), floats (tag 8),
  // modelling objects (tag 1, every item none); makeFromIndexer is the last one.
  static KivMapI* makeIntFromIndexer(KivEnvI* env, KivDiscreteDataCollectionI* indexer);
  static KivMapI* makeNumFromIndexer(KivEnvI* env, KivDiscreteDataCollectionI* indexer);
  static KivMapI* makeExtractableFromIndexer(KivEnvI* env, KivDiscreteDataCollectionI* indexer);
  static KivMapI* makeFromIndexer(KivEnvI* env, KivDiscreteDataCollectionI* indexer);
  // Walks the leaf item arrays; a null map: KivWrongUsage "ASSERT FAILED: Empty Handle in
  // KivMap::getTotalSize".
  static void visitLeafItems(KivMapI* map, KivMapLeafVisitor* visitor, void* context);

private:
  static std::uint64_t nextContentStamp() { return ContentClock.fetch_add(1, std::memory_order_relaxed) + 1; }
  // A complete map over the indexers, made as a recursion over the dimensions would make it, in a
  // loop: a map nests as deep as it has dimensions.
  static KivMapI* build(KivEnvI* env, const KivArray& indexers);
  // Deletes the sub-maps of an item array of sub-maps, level after level in a loop.
  static void deleteSubMaps(KivArrayI* items) noexcept;
  KivInt findPosition(const KivQelObject& key, bool testTupleEnv);
  // The position of the tuple whose components are the keys, in a tuple-set indexer.
  KivInt positionOfComponents(const KivQelObjectArray& keys);
  // The level and the position that the keys but the last lead to.
  KivMapI* leafLevel(const KivQelObjectArray& keys, KivInt& position);
  KivMapI* leafLevel(const KivIntFixedArray& positions, KivInt& position);
  // Stores with reference counting of collection values (the callback's add for the new value,
  // then its release for the old one); a refused store counts nothing.
  void storeCounted(KivMapI* level, KivInt position, const KivQelObject& value);
  KivMapI* subMapAt(KivInt position) const;
  KivInt itemCount() const;
  // Stores a value at a position after the tag check; nothing is counted or released.
  void storeItem(KivInt position, const KivQelObject& value);
  // Counts references to the shared collection items and item schema of a new copy.
  void countSharedReferences();
  // Gives back the references of the collection items and the item schema.
  void releaseContentReferences();
  void freeContent();
  void copyItemsFrom(const KivMapI& source);

  static inline std::atomic<std::uint64_t> ContentClock{0};

  KivInt nbDim_;
  KivArrayI* items_;
  char* name_;
  KivTupleSchemaI* itemSchema_;
  std::int32_t itemTag_;
  KivArray indexers_;
  // Whether this map counted a reference to its first indexer (copies do).
  bool countsIndexer_;
  std::uint64_t contentStamp_ = nextContentStamp();
};

// Whether a tag is one of the collection item kinds (128, 256, 512, 1024).
bool KivIsCollectionItemTag(std::int32_t tag);
