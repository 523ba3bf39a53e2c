// What tuple collections do with a storage column, by the column's kind: integer, number, object,
// collection, nested tuple collection, tuple reference, or another collection. Each kind is one
// implementation of this interface, chosen once through a table on the column's data type; the
// commits, the row writes, the cells of rows, the position indexes, the clearing and the lookup
// functions all go through it, so that a new kind of column is added here and nowhere else.
#pragma once

#include <vector>

#include "kiv/collection_column.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/types.h"

// The collection held by an object cell's value (null when the value is not a collection).
KivDiscreteDataCollectionI* KivCellCollection(void* object);

class KivTupleColumnKind {
public:
  virtual ~KivTupleColumnKind() = default;

  // The kind of a storage column.
  static const KivTupleColumnKind& of(const KivDiscreteDataCollectionI* column);

  // The cell of a stored row.
  virtual KivTupleCell cellOfRow(KivDiscreteDataCollectionI* column, KivInt row) const;
  // Whether two rows hold the same value.
  virtual bool sameRows(KivDiscreteDataCollectionI* column, KivInt a, KivInt b) const;

  // The commit check of the cells from position a (nothing written); answers the number of cells
  // the column takes.
  virtual KivInt checkCells(KivTupleCollectionI* owner, KivDiscreteDataCollectionI* column,
                            const KivTupleCellArrayI* cells, KivInt a) const = 0;
  // Appends a row from the cells at position a; answers the number of cells taken.
  virtual KivInt appendCells(KivTupleCollectionI* owner, KivDiscreteDataCollectionI* column, KivTupleCellArrayI* cells,
                             KivInt a) const = 0;
  // Of count rows whose cells for this column lie from position a on, width cells apart, how many
  // leading ones the column takes as they are: cells that no commit check could refuse, for a
  // column that only stores its values (0 when each row goes through checkCells and appendCells).
  virtual KivInt acceptedRows(const KivDiscreteDataCollectionI*, const KivTupleCellArrayI*, KivInt, KivInt,
                              KivInt) const {
    return 0;
  }
  // Appends count rows taken by acceptedRows, their cells from position a on, width cells apart.
  virtual void appendRows(KivDiscreteDataCollectionI*, const KivTupleCellArrayI*, KivInt, KivInt, KivInt) const {}
  // Overwrites a row from the cells at position a; answers the number of cells taken.
  virtual KivInt writeCells(KivTupleCollectionI* owner, KivDiscreteDataCollectionI* column, KivInt row,
                            KivTupleCellArrayI* cells, KivInt a) const;
  // Overwrites a row of a flat data column with one cell.
  virtual void writeCell(KivDiscreteDataCollectionI* column, KivInt row, const KivTupleCell& cell) const;

  // The position index of the column (the select indexes of a nested collection).
  virtual void clearPositionIndex(KivDiscreteDataCollectionI* column) const;
  virtual void dropPositionIndex(KivDiscreteDataCollectionI* column) const;
  // Gives the column an (empty) position index when it has none (the select indexes of a nested
  // collection).
  virtual void enablePositionIndex(KivDiscreteDataCollectionI* column) const;
  // Whether the column has a position index (a nested collection: its own first column).
  virtual bool hasPositionIndex(const KivDiscreteDataCollectionI* column) const;
  // Removes the row (the later rows move down).
  virtual void removeRow(KivDiscreteDataCollectionI* column, KivInt row) const;
  // Refuses to clear a column that another collection references (nested columns included).
  virtual void checkClearable(KivDiscreteDataCollectionI* column) const;
  virtual void clear(KivDiscreteDataCollectionI* column) const;
  // Checks the stored values against the referenced collection when the default value is not in it.
  virtual void checkDefaultReference(KivDiscreteDataCollectionI*) const {}
  // The class of the column's cells for the choice of the hash and equality functions.
  virtual int hashClass(const KivDiscreteDataCollectionI* column) const;

protected:
  // The tuple collection's own steps on a nested collection (for the kinds, which it befriends).
  static void checkNested(KivTupleCollectionI* nested, const KivTupleCellArrayI* cells, KivInt a);
  static void appendNested(KivTupleCollectionI* nested, KivTupleCellArrayI* cells, KivInt a);
  static void clearNestedIndexes(KivTupleCollectionI* nested);
  static void dropNestedIndexes(KivTupleCollectionI* nested);
  static void removeNestedRow(KivTupleCollectionI* nested, KivInt row);
  static void enableNestedIndexes(KivTupleCollectionI* nested);
  static bool nestedIndexesEnabled(const KivTupleCollectionI* nested);
  static void checkNestedClearable(KivTupleCollectionI* nested);
  static KivTupleCellArrayI* newCells(KivTupleCollectionI* owner);
};

template <class Step>
void KivTupleCollectionI::forEachColumnCells(KivInt offset, Step step) const {
  KivInt a = offset;
  // The storage columns are fixed once the collection is made: read without a bounds test.
  for (KivInt i = 0, n = getColumnCount(); i < n; ++i) {
    auto* column = static_cast<KivDiscreteDataCollectionI*>(columns_[i]);
    a += step(KivTupleColumnKind::of(column), column, a);
  }
}

template <class Enter, class Step, class Leave, class Follow>
void KivTupleCollectionI::forEachNestedColumnCells(KivInt offset, Enter enter, Step step, Leave leave,
                                                   Follow follow) const {
  // The collections whose columns are under way, with the next column and the cell position after
  // the nested or followed collection being walked (allocated on the first one only).
  struct Parent {
    const KivTupleCollectionI* level;
    KivInt next;
    KivInt end;
  };
  std::vector<Parent> parents;
  const KivTupleCollectionI* level = this;
  KivInt i = 0;
  KivInt a = offset;
  while (true) {
    if (i == level->getColumnCount()) {
      if (parents.empty()) return;
      leave(level);
      level = parents.back().level;
      i = parents.back().next;
      a = parents.back().end;
      parents.pop_back();
      continue;
    }
    auto* column = static_cast<KivDiscreteDataCollectionI*>(level->columns_[i++]);
    const KivTupleCollectionI* below = nestedLevel(column);
    if (below) {
      enter(below, a);
    } else if (column->isTupleRefDataColumn()) {
      below = follow(static_cast<KivTupleRefDataColumnI*>(column));
    }
    if (below) {
      parents.push_back({level, i, a + below->getFlatWidth()});
      level = below;
      i = 0;
      continue;
    }
    a += step(KivTupleColumnKind::of(column), const_cast<KivTupleCollectionI*>(level), column, a);
  }
}

template <class Visit>
void KivTupleCollectionI::forEachLevelColumn(Visit visit) {
  forEachLevel([&](KivTupleCollectionI* level) {
    for (KivInt i = 0, n = level->getColumnCount(); i < n; ++i) {
      auto* column = static_cast<KivDiscreteDataCollectionI*>(level->columns_[i]);
      if (!nestedLevel(column)) visit(KivTupleColumnKind::of(column), column);
    }
  });
}
