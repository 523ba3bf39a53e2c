// Collection columns: the storage of the integer-, float- and symbol-collection columns of tuple
// collections, one collection per row, compared by content. Rows created with a size share one
// default collection until a row is read (copy on read). Reference columns store, per row, the
// position of a tuple of another tuple set in place of a sub-tuple.
#pragma once

#include "kiv/data_column.h"

class KivTupleCellArrayI;
class KivTupleCollectionI;

class KivCollectionColumnI : public KivAnyDataColumnI {
  KIV_RTTI_DECLARE(KivCollectionColumnI)
public:
  // Clones and copies: the default copied into env, the values copied (rows holding the default get
  // the default's copy); ownsValues 1.
  KivCollectionColumnI(KivEnvI* env, KivDiscreteDataCollectionI* indexer, const KivAnyArray& collections,
                       KivDiscreteDataCollectionI* defaultValue);
  // The lock is lifted, the stored collections released (the default deleted).
  ~KivCollectionColumnI() override;

  // KivWrongUsage "KivCollectionColumnI does not have a Data Type".
  std::int32_t getDataType() const override;
  bool isAnyDataColumn() const override;
  KivCollectionColumnI* makeClone() override;
  // KivWrongUsage "not implemented" for a column with a default collection.
  KivCollectionColumnI* makeCopy(KivEnvI* env) override;
  // Releases the stored collections (owned ones, not the default), then empties the column.
  void empty() override;
  KivObjectBase getValueAt(KivInt row) const override;
  // The row's collection; a row still holding the shared default gets its own clone of it first.
  KivAny getValue(KivInt row) const override;
  void updatePositionIndex(KivInt row, KivAny value, KivBool present) override;
  void removeValue(KivAny value) override;
  void removeAt(KivInt row) override;
  void setAt(KivInt row, KivAny value) override;
  // An index keyed by content (hash of the first element).
  void makePositionIndex() override;
  // KivNotImplemented "KivCollectionColumnI::setIntersection is not implemented".
  void addAll(KivDiscreteDataCollectionI* collection) override;
  void add(KivAny value) override;
  void setDefaultValue(KivAny value) override;
  // Integer and float columns: "Mix between array and set in tuples" for a map against a set column
  // or a set against an array column; "Indexer of array in tuple is not correct" for a map over
  // another index collection (neither the column's nor equal to it).
  virtual void checkValue(KivDiscreteDataCollectionI* collection) const;
  // Releases every stored collection the column owns (not the default); the rows keep their
  // pointers, so the caller empties the column afterwards.
  void releaseValues();

  KivDiscreteDataCollectionI* getIndexer() const { return indexer_; }
  KivBool ownsValues() const { return ownsValues_; }
  void setOwnsValues(KivBool owns) { ownsValues_ = owns; }

protected:
  KivCollectionColumnI(KivEnvI* env, KivDiscreteDataCollectionI* indexer);
  bool sameValue(KivAny a, KivAny b) const override;
  // Gives a collection that left the column back (end-collection callback, else deletion).
  void releaseCollection(KivAny collection);
  // A new empty column of the same class for clones.
  virtual KivCollectionColumnI* makeSameKind(KivEnvI* env, const KivAnyArray& values,
                                             KivDiscreteDataCollectionI* defaultValue) const = 0;
  virtual void installIndexFunctions() = 0;
  void fillRows(KivInt n, KivDiscreteDataCollectionI* defaultValue);

  KivBool ownsValues_ = 1;
  KivDiscreteDataCollectionI* indexer_ = nullptr;
};

class KivIntCollectionColumnI : public KivCollectionColumnI {
  KIV_RTTI_DECLARE(KivIntCollectionColumnI)
public:
  // n rows sharing one default collection: a new empty integer set, or with an indexer (an array
  // column) a new zero-filled map over it seen as a collection.
  KivIntCollectionColumnI(KivEnvI* env, KivDiscreteDataCollectionI* indexer, KivInt n);
  KivIntCollectionColumnI(KivEnvI* env, KivDiscreteDataCollectionI* indexer, const KivAnyArray& collections,
                          KivDiscreteDataCollectionI* defaultValue)
      : KivCollectionColumnI(env, indexer, collections, defaultValue) {}
  std::int32_t getDataType() const override;
  bool isIntCollectionColumn() const override;

protected:
  KivCollectionColumnI* makeSameKind(KivEnvI* env, const KivAnyArray& values,
                                     KivDiscreteDataCollectionI* defaultValue) const override;
  void installIndexFunctions() override;
};

class KivNumCollectionColumnI : public KivCollectionColumnI {
  KIV_RTTI_DECLARE(KivNumCollectionColumnI)
public:
  KivNumCollectionColumnI(KivEnvI* env, KivDiscreteDataCollectionI* indexer, KivInt n);
  KivNumCollectionColumnI(KivEnvI* env, KivDiscreteDataCollectionI* indexer, const KivAnyArray& collections,
                          KivDiscreteDataCollectionI* defaultValue)
      : KivCollectionColumnI(env, indexer, collections, defaultValue) {}
  std::int32_t getDataType() const override;
  bool isNumCollectionColumn() const override;

protected:
  KivCollectionColumnI* makeSameKind(KivEnvI* env, const KivAnyArray& values,
                                     KivDiscreteDataCollectionI* defaultValue) const override;
  void installIndexFunctions() override;
};

class KivAnyCollectionColumnI : public KivCollectionColumnI {
  KIV_RTTI_DECLARE(KivAnyCollectionColumnI)
public:
  // n rows sharing a new empty symbol set.
  KivAnyCollectionColumnI(KivEnvI* env, KivInt n);
  KivAnyCollectionColumnI(KivEnvI* env, const KivAnyArray& collections, KivDiscreteDataCollectionI* defaultValue)
      : KivCollectionColumnI(env, nullptr, collections, defaultValue) {}
  std::int32_t getDataType() const override;
  bool isAnyCollectionColumn() const override;
  void checkValue(KivDiscreteDataCollectionI* collection) const override;

protected:
  KivCollectionColumnI* makeSameKind(KivEnvI* env, const KivAnyArray& values,
                                     KivDiscreteDataCollectionI* defaultValue) const override;
  void installIndexFunctions() override;
};

// A reference column: per row, the position of the referenced tuple in the referenced tuple set.
class KivTupleRefDataColumnI : public KivIntDataColumnI {
  KIV_RTTI_DECLARE(KivTupleRefDataColumnI)
public:
  // n rows; the referenced set is recorded (the caller locks it).
  KivTupleRefDataColumnI(KivEnvI* env, KivTupleCollectionI* referenced, KivInt n);
  ~KivTupleRefDataColumnI() override;

  std::int32_t getDataType() const override;
  bool isIntDataColumn() const override;
  bool isTupleRefDataColumn() const override;
  KivTupleRefDataColumnI* makeClone() override;
  KivTupleRefDataColumnI* makeCopy(KivEnvI* env) override;
  // For every row, the cell printout of the referenced tuple.
  void display(std::ostream& os) const override;
  // The referenced tuple as a tagged value.
  KivObjectBase getValueAt(KivInt row) const override;

  KivTupleCollectionI* getReferencedSet() const;
  // The position of the tuple given by the cells in the referenced set, -1 when absent.
  KivInt findReferencedPosition(KivTupleCellArrayI* cells) const;
  // Flat width of the referenced set's schema.
  KivInt getReferencedWidth() const;
  // Appends the position of the referenced tuple given by its full cells; -1 (nothing appended)
  // when it is absent; KivWrongUsage "KivTupleRefDataColumnI::commit : bad size of arguments".
  KivInt commit(KivTupleCellArrayI* cells);
  // Writes the position of the referenced tuple at the row; false when it is absent;
  // KivWrongUsage "KivTupleRefDataColumnI::setLine: index out of bounds".
  bool setLine(KivInt row, KivTupleCellArrayI* cells);
  // Appends the cells of the tuple referred to at the row to the array; KivWrongUsage
  // "KivTupleRefDataColumnI::addTupleCells: out of bound operation".
  void addTupleCells(KivTupleCellArrayI* cells, KivInt row) const;
  // The row of the referenced set holding the tuple referred to at the row (the same refusal).
  KivInt getReferencedRow(KivInt row) const;
  // Writes "[", then "]" and a line break to standard output.
  void dump() const;
  // Removes every row referring to the tuple given by the cells; nothing when no row does.
  void removeByCells(KivTupleCellArrayI* cells);
};
