// Removing tuples from collections and sets: by value or by row, every storage column closing the
// gap, the key index renumbered. Sorted sets sort again after a removal or a line update.
#include "kiv/collection_column.h"
#include "kiv/collection_exceptions.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/sorted_tuple_set.h"
#include "kiv/tuple_change_listener.h"
#include "kiv/tuple_collection.h"
#include "tuple_column_kind.h"

namespace {
// Refuses a row outside the collection before anything changes.
void checkRow(const KivTupleCollectionI* collection, KivInt row) {
  if (row < 0 || row >= collection->getSize())
    throw KivIndexOutOfBoundsException(const_cast<KivTupleCollectionI*>(collection), row);
}
}  // namespace

void KivTupleCollectionI::removeRowStorage(KivInt row) {
  checkNotLocked();
  checkRow(this, row);
  // Every level, nested ones included, is checked before any row moves; each then removes the row
  // from its own columns (no call per level).
  forEachLevel([](KivTupleCollectionI* level) { level->checkNotLocked(); });
  forEachLevelColumn(
      [row](const KivTupleColumnKind& kind, KivDiscreteDataCollectionI* column) { kind.removeRow(column, row); });
  setSize(size_ - 1);
}

void KivTupleCollectionI::removeCells(KivTupleCellArrayI* cells) {
  checkNotLocked();
  indexRows();
  NormalizedGuard guard(this, cells);
  KivTupleCellArrayI* n = normalizeCells(cells);
  KivArrayI* rows = nullptr;
  if (!lookupIndex_ || !lookupIndex_->hasBuckets() || lookupIndex_->lookup(n, rows) != 0 || !rows) return;
  KivIntArray found(rows);
  // The rows go from the highest down, so that the lower ones keep their numbers.
  for (KivInt i = found.getSize() - 1; i >= 0; --i) removeRowStorage(found[i]);
  // The other entries hold rows that moved down: the index is built again on its next use.
  dropLookupIndex();
  emptyRowTuples();
}

void KivTupleCollectionI::removeRow(KivInt row) {
  checkNotLocked();
  if (isTupleSet()) throw KivWrongUsage("KivTupleCollectionI::remove called on TupleSet");
  checkRow(this, row);
  KivOwned<KivTupleCellArrayI> cells(getTupleCells(row));
  removeCells(cells.get());
}

void KivTupleSetI::removeCells(KivTupleCellArrayI* cells) {
  checkNotLocked();
  KivTupleCellArrayI* key = getKeyCellsOf(cells);
  buildKeyIndex();
  indexKeys();
  KivInt m = -1;
  if (keyIndex_->lookup(key, m) != 0) return;
  removeKeyEntry(key, m);
  removeRowStorage(m);
  renumberKeyIndex(m);
  if (changeNotifier_) changeNotifier_->tupleRemoved(m);
}

void KivTupleSetI::removeRow(KivInt row) {
  checkNotLocked();
  checkRow(this, row);
  replaceCells(existingCells_, getTupleCells(row));
  removeCells(existingCells_);
}

void KivTupleSetI::renumberKeyIndex(KivInt removed) {
  emptyRowTuples();
  if (!keyIndex_) return;
  for (KivInt b = 0; b < keyIndex_->getBucketCount(); ++b)
    for (auto* node = keyIndex_->getBucket(b); node; node = node->next)
      if (node->value > removed) --node->value;
}

void KivSortedTupleSetI::removeCells(KivTupleCellArrayI* cells) {
  KivInt before = getSize();
  KivTupleSetI::removeCells(cells);
  if (getSize() != before) sort(true);
}

KivInt KivSortedTupleSetI::setLine(KivInt row, KivTupleCellArrayI* cells, KivBool check) {
  KivInt written = KivTupleSetI::setLine(row, cells, check);
  sort(true);
  return find(cells) == written ? written : -1;
}
