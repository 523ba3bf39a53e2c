// Rows read out of the storage into cell arrays and path buffers, and the one-pass fill of the
// storage columns of a set loaded into its key index.
#include <vector>

#include "kiv/collection_column.h"
#include "kiv/collection_exceptions.h"
#include "kiv/data_column.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_path_buffer.h"
#include "tuple_column_kind.h"

// ---- cells of rows -------------------------------------------------------------------------------

namespace {
// A negative offset is refused before anything is written.
void checkOffset(KivInt offset) {
  if (offset < 0) throw KivWrongUsage("ASSERT FAILED: Index out of bounds operation: negative index");
}
}  // namespace

// With reference columns the row number of the set need not be the one of the flat column, so
// resolveRow translates it per column; without them the same row holds for each flat column.
KivTupleCell KivTupleCollectionI::flatCellOfRow(KivInt f, KivInt row) const {
  KivInt r = hasReferenceColumns_ ? resolveRow(f, row) : row;
  KivDiscreteDataCollectionI* column = getFlatDataColumn(f);
  return KivTupleColumnKind::of(column).cellOfRow(column, r);
}

// The target must already have as many slots from offset on as there are cells, since they are
// assigned by index and not appended. Both checks come before the first write, so a refused call
// leaves the target as it was.
void KivTupleCollectionI::copyCellsTo(KivTupleCellArrayI* target, KivInt row, KivInt offset) {
  checkOffset(offset);
  if (row < 0 || row >= size_) throw KivIndexOutOfBoundsException(this, row);
  // Here the cells are read straight from the storage columns; otherwise the row tuples are built
  // first and the row is copied from its tuple.
  if (isTupleSet() && hasKeys()) {
    for (KivInt f = 0; f < getFlatWidth(); ++f) (*target)[offset + f] = flatCellOfRow(f, row);
    return;
  }
  buildRowTuples();
  KivTupleCellArrayI* cells = getRowTuple(row);
  for (KivInt i = 0; i < cells->getSize(); ++i) (*target)[offset + i] = (*cells)[i];
}

// Key cells are packed: the j-th key lands at offset + j whatever its flat index. With flat keys
// {0, 2} and offset 1, flat cells 0 and 2 go to slots 1 and 2.
void KivTupleCollectionI::copyKeyCellsTo(KivTupleCellArrayI* target, KivInt row, KivInt offset) {
  checkOffset(offset);
  if (row < 0 || row >= size_) throw KivIndexOutOfBoundsException(this, row);
  const KivIntArray& keys = schema_->getFlatKeyIndexes();
  if (isTupleSet() && hasKeys()) {
    for (KivInt j = 0; j < keys.getSize(); ++j) (*target)[offset + j] = flatCellOfRow(keys[j], row);
    return;
  }
  buildRowTuples();
  KivTupleCellArrayI* cells = getRowTuple(row);
  for (KivInt j = 0; j < keys.getSize(); ++j) (*target)[offset + j] = (*cells)[keys[j]];
}

// Answers whether the caller still has to walk the columns: false once the cells were written
// here, true with reference columns, when nothing has been written. An empty buffer gets its paths
// added; one that already has paths only gets new values.
bool KivTupleCollectionI::startPathBuffer(KivTuplePathBufferI* buffer, KivInt row) {
  if (row < 0 || row >= size_) throw KivIndexOutOfBoundsException(this, row);
  KivInt width = getFlatWidth();
  if (buffer->getSize() == 0 && !hasReferenceColumns_) {
    for (KivInt f = 0; f < width; ++f) {
      KivIntArray path = schema_->getFlatPath(f);
      // getFlatPath hands out the array cached in the schema, so the buffer gets a copy of its
      // own.
      KivIntArray copy(KivArray::copyImpl(path.getImpl()));
      buffer->addPath(copy, flatCellOfRow(f, row));
    }
    return false;
  }
  if (hasReferenceColumns_) return true;
  for (KivInt f = 0; f < width; ++f) {
    KivIntArray path = schema_->getFlatPath(f);
    buffer->setCellValue(path, false, flatCellOfRow(f, row));
  }
  return false;
}

void KivTupleCollectionI::fillPathBuffer(KivTuplePathBufferI* buffer, KivInt row) {
  if (!buffer) throw KivWrongUsage("ASSERT FAILED: KivTuplePathBuffer: Using empty handle");
  // With reference columns, each nested or referenced collection fills a buffer of its own, merged
  // into its parent's under the column's position: the collections under way are on a stack of
  // their own instead of a call per level.
  struct Level {
    KivTupleCollectionI* collection;
    KivInt row;
    KivTuplePathBufferI* buffer;
    // Empty for the outermost level, whose buffer is the caller's; set for the buffers made below.
    KivOwned<KivTuplePathBufferI> own;
    bool columnsLeft;
    // next counts columns and p flat cells: they part after a nested column, which is one column
    // but as many cells as its buffer holds.
    KivInt next = 0;
    KivInt p = 0;
  };
  std::vector<Level> levels;
  levels.push_back(Level{this, row, buffer, {}, startPathBuffer(buffer, row)});
  while (true) {
    Level& level = levels.back();
    KivTupleCollectionI* collection = level.collection;
    if (!level.columnsLeft || level.next == collection->getColumnCount()) {
      if (levels.size() == 1) return;
      // The level is moved out before the pop so that its buffer lives until the merge. The
      // parent's next was advanced when the nested column was entered, hence next - 1 for its
      // position.
      Level done = std::move(levels.back());
      levels.pop_back();
      Level& parent = levels.back();
      parent.buffer->merge(*done.buffer, parent.next - 1);
      parent.p += done.buffer->getSize();
      continue;
    }
    const KivInt i = level.next++;
    KivDiscreteDataCollectionI* column = collection->getColumn(i);
    KivTupleCollectionI* nested = nullptr;
    KivInt nestedRow = level.row;
    if (column->getDataType() == KivDataTypeTupleCollection) {
      nested = static_cast<KivTupleCollectionI*>(column);
    } else if (column->isTupleRefDataColumn()) {
      auto* reference = static_cast<KivTupleRefDataColumnI*>(column);
      nested = reference->getReferencedSet();
      // A reference column stores a position of the referenced set, which is turned into a row
      // there; a nested collection column shares the row of its parent.
      nestedRow = nested->positionToRow(reference->getValueOfRow(level.row));
    }
    if (nested) {
      KivOwned<KivTuplePathBufferI> sub(new (collection->env_) KivTuplePathBufferI(collection->env_));
      KivTuplePathBufferI* subBuffer = sub.get();
      // push_back may move the vector's elements, so level must not be used after it. The new
      // level goes in with columnsLeft false and gets its answer through back().
      levels.push_back(Level{nested, nestedRow, subBuffer, std::move(sub), false});
      levels.back().columnsLeft = nested->startPathBuffer(subBuffer, nestedRow);
      continue;
    }
    KivIntArray path = collection->schema_->getFlatPath(level.p);
    KivIntArray copy(KivArray::copyImpl(path.getImpl()));
    level.buffer->setCellValue(copy, true, KivTupleColumnKind::of(column).cellOfRow(column, level.row));
    ++level.p;
  }
}

// ---- bulk fill -----------------------------------------------------------------------------------

namespace {

// One flat column being filled: its values array sized to the row count.
struct FillTarget {
  enum Kind { Int, Num, Any } kind;
  KivIntArray ints;
  KivNumArray nums;
  KivAnyArray objects;

  void write(KivInt row, const KivTupleCell& cell) {
    switch (kind) {
      case Int:
        ints[row] = cell.getIntValue();
        break;
      case Num:
        nums[row] = cell.getNumValue();
        break;
      case Any:
        objects[row] = cell.getObject();
        break;
    }
  }
};

// The arrays are handles on the column's own values, so what write stores lands in the column with
// nothing to put back. They are sized to n first because rows are written by index, in whatever
// order the key index yields them.
FillTarget fillTargetOf(KivDiscreteDataCollectionI* column, KivInt n) {
  FillTarget target{FillTarget::Any, {}, {}, {}};
  if (column->isIntDataColumn() || column->isTupleRefDataColumn()) {
    target.kind = FillTarget::Int;
    target.ints = static_cast<KivIntDataColumnI*>(column)->getValues();
    target.ints.setSize(n);
  } else if (column->isNumDataColumn()) {
    target.kind = FillTarget::Num;
    target.nums = static_cast<KivNumDataColumnI*>(column)->getValues();
    target.nums.setSize(n);
  } else if (column->isType(KivAnyDataColumnI::GetTypeInfo())) {
    target.objects = static_cast<KivAnyDataColumnI*>(column)->getValues();
    target.objects.setSize(n);
  } else {
    throw KivWrongUsage("KivTupleSetI::fillColumns: unknown column type");
  }
  return target;
}

}  // namespace

void KivTupleSetI::fillColumns() {
  if (size_ == 0 && (!keyIndex_ || keyIndex_->getEntryCount() == 0)) return;
  buildKeyIndex();
  if (hasKeys()) throw KivWrongUsage("Can not call KivTupleSetI::fillColumns on a set with keys");
  checkNotLocked();
  indexKeys();
  KivInt n = keyIndex_->getEntryCount();
  // Collections of ordered collection columns take the column's order, in the entries themselves
  // (collection cells do not take part in the key hash, so the entries stay where they are).
  if (!schema_->getCollectionColumns().isEmpty())
    for (auto it = keyIndex_->iterator(); it.ok(); ++it) prepareCollectionCells(it.getKey());
  if (hasReferenceColumns_) {
    std::vector<FillTarget> targets;
    // One target per column, nested collections included, so that targets[i] matches column i; the
    // target of a nested collection is not written.
    for (KivInt i = 0; i < getColumnCount(); ++i) {
      KivDiscreteDataCollectionI* column = getColumn(i);
      if (column->getDataType() == KivDataTypeTupleCollection)
        targets.push_back(FillTarget{FillTarget::Any, {}, {}, {}});
      else
        targets.push_back(fillTargetOf(column, n));
    }
    for (auto it = keyIndex_->iterator(); it.ok(); ++it) {
      KivTupleCellArrayI* c = it.getKey();
      KivInt r = it.getValue();
      // p is the flat position in the entry where column i begins. For columns of widths 1, 2 and
      // 1 it takes the values 0, 1 and 3.
      KivInt p = 0;
      for (KivInt i = 0; i < getColumnCount(); ++i) {
        KivDiscreteDataCollectionI* column = getColumn(i);
        if (column->isTupleRefDataColumn()) {
          auto* reference = static_cast<KivTupleRefDataColumnI*>(column);
          KivInt w = reference->getReferencedWidth();
          KivTupleCellArray::copySlice(*c, getCellsScratch(), p, w);
          // setLine gets the slice of cells that stands for the referenced tuple; a false answer
          // stops the load with the whole entry in the error.
          if (!reference->setLine(r, cellsScratch_))
            throw KivTupleCollection::UnknownReference(this, reference->getReferencedSet(), c);
          p += w;
        } else if (column->getDataType() == KivDataTypeTupleCollection) {
          auto* nested = static_cast<KivTupleCollectionI*>(column);
          nested->commit(c, p);
          p += nested->getFlatWidth();
        } else {
          targets[static_cast<std::size_t>(i)].write(r, (*c)[p]);
          ++p;
        }
      }
    }
  } else {
    KivInt width = flatDataColumns_->getSize();
    std::vector<FillTarget> targets;
    for (KivInt f = 0; f < width; ++f) targets.push_back(fillTargetOf(getFlatDataColumn(f), n));
    // Both orders write the same cells; this one goes through the index once, the other once per
    // column.
    if (width > 2) {
      for (auto it = keyIndex_->iterator(); it.ok(); ++it)
        for (KivInt f = 0; f < width; ++f) targets[static_cast<std::size_t>(f)].write(it.getValue(), (*it.getKey())[f]);
    } else {
      for (KivInt f = 0; f < width; ++f)
        for (auto it = keyIndex_->iterator(); it.ok(); ++it)
          targets[static_cast<std::size_t>(f)].write(it.getValue(), (*it.getKey())[f]);
    }
  }
  // The value-to-rows indexes were built on the stale columns.
  dropSelectIndexes();
  emptyRowTuples();
  if (!schema_->getCollectionColumns().isEmpty())
    for (auto it = keyIndex_->iterator(); it.ok(); ++it) addCollectionReferences(it.getKey());
  // With reference columns, setLine has already refused unknown references entry by entry.
  if (!hasReferenceColumns_) checkReferences();
}
