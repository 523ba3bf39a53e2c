// Maps of tuples: multi-dimensional maps whose items are tuples of one schema. All the tuples live
// in one tuple collection, one row per item; beside it a map of integers over the same index sets
// holds the row of every item (rows numbered in row-major order, the last dimension fastest).
// Reading an item gives a tuple bound to the collection at the item's row; writing one copies a
// tuple's values into that row. Reading with an expression among the keys gives a tuple sub-map
// expression (kiv/tuple_sub_map_expr.h) that the model evaluator values later.
//
// Ownership: the map owns its row map and its collection; the collection is counted through the
// environment's end-collection callback while the map holds it (without a callback the map
// destroys it itself).
#pragma once

#include <iosfwd>

#include "kiv/map.h"

class KivIntFixedArrayI;
class KivTupleBufferI;
class KivTupleCollectionI;
class KivTupleI;
class KivTupleSchemaI;

class KivAbstractTupleMapI : public KivAbstractMapI {
  KIV_RTTI_DECLARE(KivAbstractTupleMapI)
public:
  // Over a copy of the collection in env (used by the copies); a null collection raises
  // KivWrongUsage "Empty Handle in KivAbstractTupleMapI::KivAbstractTupleMapI".
  KivAbstractTupleMapI(KivEnvI* env, KivDiscreteDataCollectionI* indexer, KivTupleCollectionI* collection);
  // Gives the collection back.
  ~KivAbstractTupleMapI() override;

  // makeCopy(env).
  KivRttiEnvObjectI* makeQelClone(KivEnvI* env) override;
  virtual KivAbstractTupleMapI* makeCopy(KivEnvI* env) = 0;

  KivTupleCollectionI* getTuples() const { return tuples_; }
  // Gives the current collection back and takes (and counts) the given one.
  void setTuples(KivTupleCollectionI* collection);
  // A new tuple over the collection with index -1.
  KivTupleI* makeTuple();

  // Writes a row: a buffer through its cells, a tuple by its values, a tagged value by the tuple
  // it holds.
  virtual void setAtRow(KivInt row, KivTupleBufferI* buffer);
  virtual void setAtRow(KivInt row, KivTupleI* tuple);
  virtual void setAtRow(KivInt row, const KivQelObject& value);
  // Reads a row: into a buffer (its values and its index), into a tuple (bound to the collection at
  // the row's position), or as a new tuple in a tagged value.
  virtual KivQelObject getAtRow(KivInt row);
  virtual void getAtRow(KivInt row, KivTupleI* tuple);

protected:
  // Takes the collection as it is (counted).
  struct AdoptTag {};
  KivAbstractTupleMapI(KivEnvI* env, KivDiscreteDataCollectionI* indexer, KivTupleCollectionI* collection, AdoptTag);
  // Gives the collection back: through the end-collection callback, else it is destroyed; nothing
  // while the environment ends.
  void releaseTuples();

  KivTupleCollectionI* tuples_;
};

class KivTupleMapI : public KivAbstractTupleMapI {
  KIV_RTTI_DECLARE(KivTupleMapI)
public:
  // Takes the row map (an empty one raises KivWrongUsage "ASSERT FAILED: Empty Handle in
  // KivMap::getTotalSize"), makes a collection of that many default rows over the schema and
  // numbers the row map's items.
  KivTupleMapI(KivEnvI* env, KivMapI* rowMap, KivTupleSchemaI* schema);
  // The copies: over the row map and a copy of the collection in env.
  KivTupleMapI(KivEnvI* env, KivMapI* rowMap, KivTupleCollectionI* collection);
  // Destroys the row map (KivWrongUsage "ASSERT FAILED: Empty Handle in KivMap::end" when it is
  // already gone) and the position scratch; the collection is given back.
  ~KivTupleMapI() override;

  KivDiscreteDataCollectionI* getIndexer(KivInt i) override;
  const char* getName() const override;
  void setName(const char* name) override;
  KivInt getNbDim() const override;
  KivInt getTotalSize() override;
  KivInt getSize() const override;
  // The tuple at the keys, or a tuple sub-map expression when a key is an expression.
  KivQelObject getAt(const KivQelObjectArray& keys) override;
  // The value must hold a tuple: "KivTupleMapI::setAt element types mismatch" otherwise.
  void setAt(const KivQelObjectArray& keys, const KivQelObject& value) override;
  void setAt(const KivIntFixedArray& positions, const KivQelObject& value) override;
  KivQelObject getAt(const KivIntFixedArray& positions) override;
  // "KivTupleMapI", a line break, the collection's table, a line break.
  void display(std::ostream& os) const override;
  // Copies the rows of another map of tuples of the same size and schema ("bad type for
  // KivTupleMapI::copyContent" for another kind of map, "KivTupleMapI::copyContent" otherwise).
  void copyContent(KivAbstractMapI* source) override;
  // In this environment / in env: a copy of the collection and a clone of the row map.
  KivTupleMapI* makeClone();
  KivTupleMapI* makeCopy(KivEnvI* env) override;

  void setAt(const KivIntFixedArray& positions, KivTupleI* tuple);
  void getAt(const KivIntFixedArray& positions, KivTupleI* tuple);
  void setAt(const KivQelObjectArray& keys, KivTupleI* tuple);
  void getAt(const KivQelObjectArray& keys, KivTupleI* tuple);

  KivMapI* getRowMap() const { return rowMap_; }
  // The row of the item at one position per dimension; positions outside the index sets raise
  // the out-of-bound errors of the map.
  KivInt getRowAt(const KivIntFixedArray& positions) const;
  // One position per dimension for the keys (getIndexPosition), in a scratch array kept by the map.
  KivIntFixedArray getIndexPositions(const KivQelObjectArray& keys);

private:
  void numberRows();

  KivIntFixedArrayI* indexPositions_ = nullptr;
  KivMapI* rowMap_;
};

// A map of tuples of the schema over the index sets (one per dimension, in order).
KivTupleMapI* KivMakeTupleMap(KivEnvI* env, const KivArray& indexSets, KivTupleSchemaI* schema);
