// Lookup index of tuple collections, key index of tuple sets and the per-row cell records.
#include <memory>

#include "kiv/collection_column.h"
#include "kiv/data_column.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/tuple_collection.h"
#include "tuple_column_kind.h"

namespace {

constexpr KivInt LookupBuckets = 31;

int classOf(KivDiscreteDataCollectionI* column) { return KivTupleColumnKind::of(column).hashClass(column); }

}  // namespace

// Takes one hash class per flat column, in column order, and lets the list pick the hash and
// equality functions. With keyColumns only the key columns count, which fits the cells of
// makeKeyCells(); otherwise each flat column counts, which fits those of getTupleCells(). An index
// must be filled and searched with cells of the shape its functions were chosen for.
void KivTupleCollectionI::chooseFunctions(bool keyColumns, KivCellHashFunction& hash,
                                          KivCellEqualFunction& equal) const {
  KivIntArray classes(KivEnv(env_), 0);
  if (keyColumns) {
    const KivIntArray& keys = schema_->getFlatKeyIndexes();
    for (KivInt j = 0; j < keys.getSize(); ++j) classes.add(classOf(getFlatDataColumn(keys[j])));
  } else {
    for (KivInt f = 0; f < flatDataColumns_->getSize(); ++f) classes.add(classOf(getFlatDataColumn(f)));
  }
  KivInt n = classes.getSize();
  int small[64];
  int* list = small;
  std::unique_ptr<int[]> heap;
  // Up to 64 classes stay in the stack buffer; from 65 on a heap array is used, freed on return
  // even if a later call throws.
  if (n > 64) {
    heap = std::make_unique<int[]>(static_cast<std::size_t>(n));
    list = heap.get();
  }
  for (KivInt i = 0; i < n; ++i) list[i] = static_cast<int>(classes[i]);
  classes.end();
  KivChooseCellHashFunctions(list, n, hash, equal);
}

// Creates an empty table only; indexRows() fills it. A second call keeps the existing table.
void KivTupleCollectionI::buildLookupIndex() {
  if (lookupIndex_) return;
  KivCellHashFunction hash;
  KivCellEqualFunction equal;
  chooseFunctions(false, hash, equal);
  KivGenAlloc* alloc = env_->getAllocator();
  lookupIndex_ = new (alloc) KivTupleCells2ArrayIndexHash(alloc, LookupBuckets, hash, equal);
  lookupIndexedRows_ = 0;
}

// Indexes just the rows added since the last call. Outside sets, equal rows share one entry that
// lists their row numbers: rows A, B, A give A with 0 and 2, and B with 1.
void KivTupleCollectionI::indexRows() {
  buildLookupIndex();
  KivGenAlloc* alloc = env_->getAllocator();
  // A set has one entry per row, so the entry count is also the next row to index. Duplicates
  // would break that equality, hence the separate lookupIndexedRows_ counter below.
  if (isTupleSet()) {
    // Every row of a set is distinct.
    for (KivInt r = lookupIndex_->getEntryCount(); r < size_; ++r) {
      KivTupleCellArrayI* cells = getTupleCells(r);
      auto* rows = new (alloc) KivArrayI(alloc, 0, 8);
      rows->add(r);
      lookupIndex_->add(cells, rows);
    }
    lookupIndexedRows_ = size_;
    return;
  }
  for (KivInt r = lookupIndexedRows_; r < size_; ++r) {
    KivTupleCellArrayI* cells = getTupleCells(r);
    KivArrayI* rows = nullptr;
    if (lookupIndex_->hasBuckets() && lookupIndex_->lookup(cells, rows) == 0) {
      rows->add(r);
      // The entry found already has its own equal key cells, so this copy would leak.
      delete cells;
    } else {
      rows = new (alloc) KivArrayI(alloc, 0, 8);
      rows->add(r);
      lookupIndex_->add(cells, rows);
    }
    // Advanced row by row, so that a throw midway does not make the next call list the finished
    // rows twice.
    lookupIndexedRows_ = r + 1;
  }
}

void KivTupleCollectionI::emptyRowTuples() {
  if (!rowTuples_.isEmpty()) rowTuples_.setSize(0);
}

KivTupleCellArrayI* KivTupleCollectionI::getRowTuple(KivInt row) const {
  if (rowTuples_.isEmpty() || row < 0 || row >= rowTuples_.getSize()) return nullptr;
  return static_cast<KivTupleCellArrayI*>(rowTuples_[row]);
}

// Inverts the lookup index into an array from row to cells. The array borrows the index keys:
// duplicate rows point to the same cells, and nothing here may be deleted through it.
void KivTupleCollectionI::buildRowTuples() {
  if (rowTuples_.isEmpty()) rowTuples_ = KivArray(KivEnv(env_), 0);
  if (size_ == 0) return;
  buildLookupIndex();
  // A cache of full length counts as current, so a change that keeps the number of rows must empty
  // it first.
  if (rowTuples_.getSize() == size_) return;
  indexRows();
  rowTuples_.setSize(size_);
  for (KivInt r = 0; r < size_; ++r) rowTuples_[r] = nullptr;
  for (auto it = lookupIndex_->iterator(); it.ok(); ++it) {
    KivArrayI* rows = it.getValue();
    for (KivInt k = 0; k < rows->getSize(); ++k) rowTuples_[rows->get<KivInt>(k)] = it.getKey();
  }
}

void KivTupleCollectionI::dropLookupIndex() {
  // This collection's, those of its nested collections and those of the sets its reference columns
  // name.
  forEachLevel([](KivTupleCollectionI* level) { level->dropOwnLookupIndex(); }, true);
}

void KivTupleCollectionI::dropOwnLookupIndex() {
  if (!lookupIndex_) return;
  // The row cache points at the index keys, so it ends before they are deleted.
  rowTuples_.end();
  for (auto it = lookupIndex_->iterator(); it.ok(); ++it) {
    delete it.getKey();
    delete it.getValue();
  }
  lookupIndex_->clear();
  delete lookupIndex_;
  lookupIndex_ = nullptr;
  lookupIndexedRows_ = 0;
}

// ---- key index of tuple sets ---------------------------------------------------------------------

void KivTupleSetI::buildKeyIndex() {
  if (keyIndex_) return;
  KivCellHashFunction hash;
  KivCellEqualFunction equal;
  chooseFunctions(true, hash, equal);
  KivInt half = size_ / 2;
  // Rounds half the row count up to a multiple of 31: 100 rows give 50, then 62 buckets. With 0 or
  // 1 row the result is 0, so 31 is used instead.
  KivInt buckets = 31 * ((half + 30) / 31);
  if (buckets == 0) buckets = 31;
  KivGenAlloc* alloc = env_->getAllocator();
  keyIndex_ = new (alloc) KivTupleCells2IndexHash(alloc, buckets, hash, equal);
}

void KivTupleSetI::indexKeys() {
  buildKeyIndex();
  for (KivInt r = keyIndex_->getEntryCount(); r < size_; ++r) keyIndex_->add(makeKeyCells(r), r);
}

// Deletes the key cells but keeps the table, which indexKeys() then refills from row 0. The row
// cache borrows those cells and must be emptied along with them.
void KivTupleSetI::emptyKeyIndex() {
  if (keyIndex_) {
    for (auto it = keyIndex_->iterator(); it.ok(); ++it) delete it.getKey();
    keyIndex_->clear();
  }
  emptyRowTuples();
}

// Same cache as in the base class, but it points at key cells of the key index, not at full rows.
void KivTupleSetI::buildRowTuples() {
  if (rowTuples_.isEmpty()) rowTuples_ = KivArray(KivEnv(env_), 0);
  if (size_ == 0) return;
  buildKeyIndex();
  indexKeys();
  if (rowTuples_.getSize() == size_) return;
  rowTuples_.setSize(size_);
  for (KivInt r = 0; r < size_; ++r) rowTuples_[r] = nullptr;
  for (auto it = keyIndex_->iterator(); it.ok(); ++it) {
    KivInt row = it.getValue();
    if (row >= 0 && row < size_) rowTuples_[row] = it.getKey();
  }
}

KivTupleCollectionI* KivTupleSetI::dropIndexes() {
  emptyKeyIndex();
  return this;
}
