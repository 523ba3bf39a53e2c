// Sorted tuple sets: tuple sets whose tuples are presented in the order of their key columns,
// ascending or descending. The stored rows never move: two tables map a tuple's index (its place in
// the sorted order, the index tuples and iterators use) to its row and back, and sorting rebuilds
// them from the key values of all rows.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/tuple_collection.h"

class KivSortRecords;

class KivSortedTupleSetI : public KivTupleSetI {
  KIV_RTTI_DECLARE(KivSortedTupleSetI)
public:
  // An empty set over the schema, sorting on.
  KivSortedTupleSetI(KivEnvI* env, KivTupleSchemaI* schema);
  // A copy of another sorted set on env: its tuples and both tables; nothing is sorted again.
  KivSortedTupleSetI(KivEnvI* env, KivSortedTupleSetI* other);
  ~KivSortedTupleSetI() override;

  // Every tuple in index order, each written as a cell array.
  void display(std::ostream& os) const override;
  void suspendSorting() override;
  // Sorting on, then the tables are rebuilt from all rows.
  void resumeSorting(bool rebuildSortedIndexes) override;
  // Rebuilds the tables from the key values (while sorting is suspended, only gives the rows added
  // since the last sort their own index).
  void sort(bool rebuildIndex) override;
  // -1 for a row or an index out of range.
  KivInt rowToPosition(KivInt row) const override;
  KivInt positionToRow(KivInt position) const override;
  void clear() override;
  // The set's removal, then a sort.
  void removeCells(KivTupleCellArrayI* cells) override;
  // The set's line update, then a sort; the row written, or -1 when the cells are no longer found
  // there.
  KivInt setLine(KivInt row, KivTupleCellArrayI* cells, KivBool check) override;
  using KivTupleSetI::setLine;
  // Lays sorted records out into the two tables; refused here ("Can not call
  // KivSortedTupleSetI::fillSortedIndexes").
  virtual void fillSortedIndexes(KivSortRecords& records);

  // The tuple set's add, without re-sorting.
  KivInt commitWithoutSort(KivTupleCellArrayI* cells, KivBool checkKeys);
  KivInt addCellsUnsorted(KivTupleCellArrayI* cells, KivBool checkKeys) override {
    return commitWithoutSort(cells, checkKeys);
  }
  // Replaces the tuple at an index, then re-sorts; the row, or -1 when the cells are no longer
  // found there.
  KivInt replaceTuple(KivInt index, KivTupleCellArrayI* cells, KivBool checkKeys);

  KivBool getSortingFlag() const { return sorting_; }
  const KivIntArray& getIndexToRow() const { return indexToRow_; }
  const KivIntArray& getRowToIndex() const { return rowToIndex_; }

  // A new sorted set of the requested direction (11 ascending, any other value descending) holding
  // the tuples of the set, in its environment; used by copyWithOrder.
  static KivTupleSetI* CopyWithOrder(KivTupleSetI* source, std::int32_t sortKind);

protected:
  // The sort records of all rows, one comparator per key value.
  void buildRecords(KivSortRecords& records) const;
  KivInt keyPositionCount() const;
  void layOut(KivSortRecords& records, bool reverse);

  KivIntArray indexToRow_;
  KivIntArray rowToIndex_;
  KivBool sorting_ = 1;
};

class KivAscSortedTupleSetI : public KivSortedTupleSetI {
  KIV_RTTI_DECLARE(KivAscSortedTupleSetI)
public:
  KivAscSortedTupleSetI(KivEnvI* env, KivTupleSchemaI* schema) : KivSortedTupleSetI(env, schema) {}
  KivAscSortedTupleSetI(KivEnvI* env, KivSortedTupleSetI* other) : KivSortedTupleSetI(env, other) {}
  ~KivAscSortedTupleSetI() override;

  KivAscSortedTupleSetI* makeClone() override;
  KivAscSortedTupleSetI* makeCopy(KivEnvI* env) override;
  bool isAscSorted() const override;
  // The tuple set's add, then a sort; the row find() gives for the cells afterwards.
  KivInt addCells(KivTupleCellArrayI* cells, KivBool checkKeys) override;
  using KivTupleSetI::addCells;
  void fillSortedIndexes(KivSortRecords& records) override;
};

class KivDescSortedTupleSetI : public KivSortedTupleSetI {
  KIV_RTTI_DECLARE(KivDescSortedTupleSetI)
public:
  KivDescSortedTupleSetI(KivEnvI* env, KivTupleSchemaI* schema) : KivSortedTupleSetI(env, schema) {}
  KivDescSortedTupleSetI(KivEnvI* env, KivSortedTupleSetI* other) : KivSortedTupleSetI(env, other) {}
  ~KivDescSortedTupleSetI() override;

  KivDescSortedTupleSetI* makeClone() override;
  KivDescSortedTupleSetI* makeCopy(KivEnvI* env) override;
  bool isDescSorted() const override;
  KivInt addCells(KivTupleCellArrayI* cells, KivBool checkKeys) override;
  using KivTupleSetI::addCells;
  void fillSortedIndexes(KivSortRecords& records) override;
};
