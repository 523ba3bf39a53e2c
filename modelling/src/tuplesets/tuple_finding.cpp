// Adapting, normalizing and finding tuples of tuple collections.
#include <ostream>

#include "kiv/collection_column.h"
#include "kiv/data_column.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/number.h"
#include "kiv/owned.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_path_buffer.h"
#include "tuple_column_kind.h"

namespace {

// Gives null for a null object and for an object of another type, so callers need only one test.
// The pointer is read as a KivRtti, so a cell of kind KivCellAny must hold an object of that base.
KivSymbolI* symbolOf(void* object) {
  if (!object) return nullptr;
  auto* rtti = static_cast<KivRtti*>(object);
  return rtti->isType(KivSymbolI::GetTypeInfo()) ? static_cast<KivSymbolI*>(rtti) : nullptr;
}

// Replaces symbols of another environment by the symbol of the same text made in env. The offset
// lets the column positions of one row serve a flat array of rows: with offset 6 and position 1,
// cell 7 is handled.
void reinternSymbols(KivTupleCellArrayI* cells, const KivIntArray& positions, KivEnvI* env, KivInt offset = 0) {
  if (positions.isEmpty()) return;
  for (KivInt k = 0; k < positions.getSize(); ++k) {
    KivTupleCell& cell = (*cells)[offset + positions[k]];
    if (cell.kind != KivCellAny) continue;
    KivSymbolI* symbol = symbolOf(cell.getObject());
    // Object cells are compared as the object itself, so a symbol of another environment would not
    // match a stored one with the same text.
    if (symbol && symbol->getEnv() != env) cell = KivTupleCell::makeAny(env->makeSymbol(symbol->getText()));
  }
}

}  // namespace

// ---- adapting ------------------------------------------------------------------------------------

void KivTupleCollectionI::adaptCells(KivTupleCellArrayI* cells, const KivTupleSchemaI* sourceSchema) const {
  // Cells made for this very schema already have the right kinds. A null source schema stands for
  // cells of unknown origin, which are converted.
  if (!cells || sourceSchema == schema_) return;
  KivInt n = cells->getSize();
  const KivIntArray* ints;
  const KivIntArray* nums;
  const KivIntArray* symbols;
  // The width decides how the cells are read: as a full row or as key cells, each with its own
  // position lists. Cells of any other width are left unchanged and raise no error here.
  if (n == getFlatWidth()) {
    ints = &schema_->getIntColumns();
    nums = &schema_->getNumColumns();
    symbols = &schema_->getSymbolColumns();
  } else if (n == getKeyWidth()) {
    ints = &schema_->getIntKeyPositions();
    nums = &schema_->getNumKeyPositions();
    symbols = &schema_->getSymbolKeyPositions();
  } else {
    return;
  }
  if (!ints->isEmpty()) {
    for (KivInt k = 0; k < ints->getSize(); ++k) {
      KivTupleCell& cell = (*cells)[(*ints)[k]];
      if (cell.kind == KivCellNum) cell = KivTupleCell::makeInt(KivClampToInt(cell.getNum()));
    }
  }
  if (!nums->isEmpty()) {
    for (KivInt k = 0; k < nums->getSize(); ++k) {
      KivTupleCell& cell = (*cells)[(*nums)[k]];
      // An integer 3 given for a number column becomes the number 3.0. Without this step its kind
      // would differ from that of the stored cells it is compared with.
      if (cell.kind == KivCellInt) cell = KivTupleCell::makeNum(static_cast<KivNum>(cell.value));
    }
  }
  reinternSymbols(cells, *symbols, env_);
}

// Converts by the schema of the given collection, not by that of the object it is called on.
void KivTupleCollectionI::adaptCells(KivTupleCellArrayI* cells, const KivTupleCollectionI* collection,
                                     const KivTupleSchemaI* sourceSchema) {
  collection->adaptCells(cells, sourceSchema);
}

// Cells that are not of full width are taken as key cells without a further check, so the array
// must reach the last symbol key position.
void KivTupleCollectionI::adaptSymbolCells(KivTupleCellArrayI* cells, KivEnvI* env) const {
  if (cells->getSize() == getFlatWidth())
    reinternSymbols(cells, schema_->getSymbolColumns(), env);
  else
    reinternSymbols(cells, schema_->getSymbolKeyPositions(), env);
}

void KivTupleCollectionI::adaptSymbolRows(KivTupleCellArrayI* rows, KivInt first, KivInt count, KivEnvI* env) const {
  const KivIntArray& positions = schema_->getSymbolColumns();
  if (positions.isEmpty()) return;
  const KivInt width = getFlatWidth();
  // Row r starts at cell r * width: with width 3, first 1 and count 2, the rows starting at cells
  // 3 and 6 are handled.
  for (KivInt r = first; r < first + count; ++r) reinternSymbols(rows, positions, env, r * width);
}

// ---- normalizing ---------------------------------------------------------------------------------

KivTupleCellArrayI* KivTupleCollectionI::expandReferences(KivTupleCellArrayI* c, bool probe) {
  // In cells of full width given for writing, a reference spans all cells of the referenced row;
  // otherwise it is given by its key cells alone.
  bool full = c->getSize() == getFlatWidth();
  KivTupleCellArrayI* n = newCells(0);
  // The member takes the array before it is filled, so releaseNormalizedCells can still delete it
  // when an unknown reference ends the loop early.
  normalizedCells_ = n;
  KivInt i = 0;
  for (KivInt col = 0; col < getColumnCount(); ++col) {
    KivDiscreteDataCollectionI* column = getColumn(col);
    if (column->isTupleRefDataColumn()) {
      auto* reference = static_cast<KivTupleRefDataColumnI*>(column);
      KivTupleCollectionI* referenced = reference->getReferencedSet();
      // Take an integer column and a reference to a set of three flat cells with a one-cell key.
      // The cells [7, a] give g = 1, and the result is 7 followed by the three cells of the row
      // found for a.
      KivInt g = (!probe && full) ? referenced->getFlatWidth() : referenced->getKeyWidth();
      KivTupleCellArray::copySlice(*c, getCellsScratch(), i, g);
      // The search yields a position in the referenced set, which must go through positionToRow
      // before the row's cells are read.
      KivInt position = reference->findReferencedPosition(cellsScratch_);
      if (position < 0) throw KivTupleCollection::UnknownReference(this, referenced, probe ? c : cellsScratch_);
      n->append(*referenced->getTupleCellsCached(referenced->positionToRow(position)));
      i += g;
    } else if (column->getDataType() == KivDataTypeTupleCollection) {
      auto* nested = static_cast<KivTupleCollectionI*>(column);
      KivInt g = (probe || full) ? nested->getFlatWidth() : nested->getKeyWidth();
      for (KivInt k = 0; k < g; ++k) n->add((*c)[i + k]);
      i += g;
    } else {
      n->add((*c)[i]);
      i += 1;
    }
  }
  return n;
}

KivTupleCellArrayI* KivTupleCollectionI::normalizeCells(KivTupleCellArrayI* c) {
  if (normalizedCells_) {
    // While normalized cells are held, nested calls must pass the same array or equal cells and
    // get the held one back. This is how addTuple can normalize again what addCells has already
    // normalized.
    if (c == normalizedCells_) return c;
    if (c->getSize() != normalizedCells_->getSize() || !c->isEqual(*normalizedCells_))
      throw KivWrongUsage("Problem with the normalized tuple");
    return normalizedCells_;
  }
  KivInt n = c->getSize();
  // Here the caller's own array becomes the normalized one without a copy, so later adapting
  // writes into the caller's cells.
  if (!givesReferencesByKey() && (n == getFlatWidth() || n == getKeyWidth())) {
    normalizedCells_ = c;
    return c;
  }
  return expandReferences(c, false);
}

KivTupleCellArrayI* KivTupleCollectionI::normalizeProbe(KivTupleCellArrayI* c) {
  if (normalizedCells_) {
    if (c == normalizedCells_) return c;
    if (c->getSize() != normalizedCells_->getSize() || !c->isEqual(*normalizedCells_))
      throw KivWrongUsage("Problem with the normalized tuple");
    return normalizedCells_;
  }
  // Unlike normalizeCells, this tests the width first: cells of full or key width are used as
  // given, even when the collection gives its references by key. Only other widths are expanded.
  KivInt n = c->getSize();
  if (n == getFlatWidth() || n == getKeyWidth()) {
    normalizedCells_ = c;
    return c;
  }
  if (!givesReferencesByKey()) throw KivWrongUsage("Missing components in the tuple");
  return expandReferences(c, true);
}

void KivTupleCollectionI::releaseNormalizedCells(KivTupleCellArrayI* cells) {
  // Only an array made by expandReferences is deleted. The caller's cells, which must be passed
  // here, and the shared current cells are merely forgotten.
  if (normalizedCells_ && normalizedCells_ != cells && normalizedCells_ != currentCells_) delete normalizedCells_;
  normalizedCells_ = nullptr;
}

// One array serves all calls, so its contents last only until the next call clears it.
KivTupleCellArrayI* KivTupleCollectionI::getCellsScratch() {
  if (!cellsScratch_)
    cellsScratch_ = newCells(0);
  else
    cellsScratch_->clear();
  return cellsScratch_;
}

// ---- key cells -----------------------------------------------------------------------------------

KivTupleCellArrayI* KivTupleCollectionI::getKeyCellsOf(KivTupleCellArrayI* c) {
  // The result is either the given array or the shared scratch, so the caller must not delete it,
  // and a later call may replace the scratch.
  if (c == keyCellsScratch_ || c->getSize() == getKeyWidth()) return c;
  // The new cells are made before the old scratch is deleted: if making them throws, the member
  // still points to a live array.
  KivTupleCellArrayI* keys = makeKeyCellsOf(c);
  delete keyCellsScratch_;
  keyCellsScratch_ = keys;
  return keys;
}

// The caller owns the result, which is a new array even when the cells already are the key.
KivTupleCellArrayI* KivTupleCollectionI::makeKeyCellsOf(const KivTupleCellArrayI* c, KivGenAlloc* allocator) const {
  if (!allocator) allocator = env_->getAllocator();
  KivInt K = getKeyWidth();
  if (hasKeys()) {
    if (c->getSize() == K) return new (allocator) KivTupleCellArrayI(allocator, *c);
    const KivIntArray& keys = schema_->getFlatKeyIndexes();
    auto* result = new (allocator) KivTupleCellArrayI(allocator, K);
    // With key indexes 0 and 2, the cells [5, 6, 7] give the key [5, 7].
    for (KivInt j = 0; j < K; ++j) (*result)[j] = (*c)[keys[j]];
    return result;
  }
  // Key cells are their own key cells (as getKeyCellsOf takes them): beside a nested column with a
  // key of its own, they are not cells that give the references by their keys.
  if (givesReferencesByKey() && c->getSize() != getFlatWidth() && c->getSize() != K) {
    auto* result = new (allocator) KivTupleCellArrayI(allocator, 0);
    KivInt i = 0;
    for (KivInt col = 0; col < getColumnCount(); ++col) {
      KivDiscreteDataCollectionI* column = getColumn(col);
      if (column->isTupleRefDataColumn()) {
        KivTupleCollectionI* referenced = static_cast<KivTupleRefDataColumnI*>(column)->getReferencedSet();
        KivInt g = referenced->getKeyWidth();
        KivTupleCellArrayI* probe = new (allocator) KivTupleCellArrayI(allocator, 0);
        // The index i walks the given cells, where a reference takes only its key width, while the
        // result grows by the whole referenced row.
        KivTupleCellArray::copySlice(*c, probe, i, g);
        KivInt row = referenced->find(probe);
        delete probe;
        if (row < 0) throw KivTupleCollection::UnknownReference(const_cast<KivTupleCollectionI*>(this), referenced, c);
        result->append(*referenced->getTupleCellsCached(row));
        i += g;
      } else if (column->getDataType() == KivDataTypeTupleCollection) {
        KivInt g = static_cast<KivTupleCollectionI*>(column)->getFlatWidth();
        for (KivInt k = 0; k < g; ++k) result->add((*c)[i + k]);
        i += g;
      } else {
        result->add((*c)[i]);
        i += 1;
      }
    }
    return result;
  }
  // Without keys the whole row is its own key, so a plain copy is enough.
  return new (allocator) KivTupleCellArrayI(allocator, *c);
}

KivTupleCellArrayI* KivTupleCollectionI::makeKeyCells(KivInt row, KivGenAlloc* allocator) const {
  if (!allocator) allocator = env_->getAllocator();
  KivOwned<KivTupleCellArrayI> result(new (allocator)
                                          KivTupleCellArrayI(allocator, schema_->getFlatKeyIndexes().getSize()));
  writeKeyCells(row, result.get());
  return result.release();
}

void KivTupleCollectionI::writeKeyCells(KivInt row, KivTupleCellArrayI* cells) const {
  const KivIntArray& keys = schema_->getFlatKeyIndexes();
  // Every cell is part of the key (the flat key indexes ascend, so they are 0 .. W - 1): the row is
  // read in one walk, instead of following the references from the top for each cell.
  if (hasReferenceColumns_ && keys.getSize() == getFlatWidth() && cells->getSize() == keys.getSize()) {
    // appendRowCells adds at the end, so the array is emptied first; otherwise the row would
    // follow the old cells.
    cells->resize(0);
    appendRowCells(cells, row);
    return;
  }
  for (KivInt j = 0; j < keys.getSize(); ++j) {
    KivInt f = keys[j];
    // With references, a flat column may be stored in a referenced collection, so the row number
    // is translated for each column.
    KivInt r = hasReferenceColumns_ ? resolveRow(f, row) : row;
    KivDiscreteDataCollectionI* column = getFlatDataColumn(f);
    (*cells)[j] = KivTupleColumnKind::of(column).cellOfRow(column, r);
  }
}

bool KivTupleSetI::scanForKey(KivTupleCellArrayI* keys, KivInt& row) {
  // Rows can be added before their keys are indexed: with 10 rows and 6 entries, 4 are waiting.
  const KivInt waiting = size_ - (keyIndex_ ? keyIndex_->getEntryCount() : 0);
  // The rows read are summed over the calls, which limits the cost of scanning. With 100 rows and
  // finds that each stop after 30, four scans bring the sum to 120; the fifth call declines and
  // find turns to the index.
  if (waiting <= 0 || keyScanRows_ >= size_ || keys->getSize() != getKeyWidth()) return false;
  KivCellHashFunction hash;
  KivCellEqualFunction equal;
  chooseFunctions(true, hash, equal);
  KivOwned<KivTupleCellArrayI> stored(newCells(keys->getSize()));
  row = -1;
  for (KivInt r = 0; r < size_; ++r) {
    ++keyScanRows_;
    writeKeyCells(r, stored.get());
    if (equal(stored.get(), keys)) {
      row = r;
      break;
    }
  }
  // True means that the scan has answered, not that a row was found: row is still -1 when no row
  // matches.
  return true;
}

// ---- cells of path buffers -------------------------------------------------------------------------

namespace {
void checkBuffer(KivTuplePathBufferI* buffer) {
  if (!buffer) throw KivWrongUsage("ASSERT FAILED: KivTuplePathBuffer: Using empty handle");
}
}  // namespace

KivTupleCellArrayI* KivTupleCollectionI::getPathCells(KivTuplePathBufferI* buffer) {
  checkBuffer(buffer);
  KivInt n = buffer->getSize();
  // Sized to the buffer of every call.
  if (!pathCellsScratch_)
    pathCellsScratch_ = newCells(n);
  else if (pathCellsScratch_->getSize() != n)
    pathCellsScratch_->resize(n);
  // Sorting puts the paths in column order, so that cell i belongs to the i-th path. The cells
  // keep the kinds the paths gave them, as nothing is adapted here.
  if (!buffer->isSorted()) buffer->sortByColumn(this);
  getSizedCurrentCells();
  for (KivInt i = 0; i < n; ++i) (*pathCellsScratch_)[i] = buffer->getPath(i)->getCell();
  return pathCellsScratch_;
}

KivTupleCellArrayI* KivTupleCollectionI::getCellsOfPathBuffer(KivTuplePathBufferI* buffer) {
  checkBuffer(buffer);
  KivTupleCellArrayI* cells = getSizedCurrentCells();
  if (!buffer->isSorted()) buffer->sortByColumn(this);
  // A buffer shorter than the array fills only its first cells. With 4 cells and 2 paths, cells 2
  // and 3 become {0, 0} instead of keeping what the array held before.
  for (KivInt i = 0; i < cells->getSize(); ++i) (*cells)[i] = KivTupleCell{0, 0};
  for (KivInt i = 0; i < buffer->getSize(); ++i) (*cells)[i] = buffer->getPath(i)->getCell();
  adaptCells(cells, nullptr);
  return cells;
}

// Works like getCellsOfPathBuffer, but into a new array that the caller owns and that later calls
// leave alone.
KivTupleCellArrayI* KivTupleCollectionI::makeCellsOfPathBuffer(KivTuplePathBufferI* buffer) {
  checkBuffer(buffer);
  KivOwned<KivTupleCellArrayI> cells(newCells(getFlatWidth()));
  if (!buffer->isSorted()) buffer->sortByColumn(this);
  for (KivInt i = 0; i < buffer->getSize(); ++i) (*cells)[i] = buffer->getPath(i)->getCell();
  adaptCells(cells.get(), nullptr);
  return cells.release();
}

// ---- finding -------------------------------------------------------------------------------------

KivInt KivTupleCollectionI::find(KivTupleCellArrayI* c) {
  // An empty collection answers before the cells are looked at, so cells of a wrong width raise no
  // error then.
  if (size_ == 0) return -1;
  NormalizedGuard guard(this, c);
  KivTupleCellArrayI* n = normalizeProbe(c);
  // Adapting must come before any lookup, as a cell of another kind or a symbol of another
  // environment could miss its row.
  adaptCells(n, nullptr);
  if (!isTupleSet()) {
    // A plain collection answers through its lookup index (whole cells only).
    if (n->getSize() != getFlatWidth()) throw KivWrongUsage("Missing components in the tuple");
    indexRows();
    KivArrayI* rows = nullptr;
    if (lookupIndex_->lookup(n, rows) != 0) return -1;
    // Equal rows of a plain collection share one entry; the first row listed there is the answer.
    return rows->getSize() > 0 ? rows->get<KivInt>(0) : -1;
  }
  auto* set = static_cast<KivTupleSetI*>(this);
  KivInt row = -1;
  // A set without keys may be answered by a scan, which spares building the index for a few finds.
  // An answer of -1 is final too, since the scan has then read every row.
  if (!hasKeys() && set->scanForKey(n, row)) return row;
  set->buildKeyIndex();
  set->indexKeys();
  KivTupleCells2IndexHash* index = set->getKeyIndex();
  if (hasKeys()) {
    KivTupleCellArrayI* keys = getKeyCellsOf(n);
    if (index->lookup(keys, row) != 0) return -1;
    // Key cells alone are answered by the key. Full cells must match the whole row: with column 0
    // as key and [1, 10] stored, [1] finds the row but [1, 20] gives -1.
    if (c->getSize() == keys->getSize()) return row;
    if (n == currentCells_) {
      // When the probe is the shared current cells, the row is read into an array of its own,
      // which is deleted here.
      KivTupleCellArrayI* stored = getTupleCells(row);
      bool equal = stored->getSize() == n->getSize() && n->isEqual(*stored);
      delete stored;
      return equal ? row : -1;
    }
    KivTupleCellArrayI* stored = getTupleCellsCached(row);
    return stored->getSize() == n->getSize() && n->isEqual(*stored) ? row : -1;
  }
  if (index->lookup(n, row) != 0) return -1;
  return row;
}

KivInt KivTupleCollectionI::findNear(KivTupleCellArrayI* c, KivInt guess) {
  // Key cells of a set: the row that holds them is the one its key index answers (keys are unique).
  if (guess < 0 || guess >= size_ || hasReferenceColumns_ || !isTupleSet() || c->getSize() != getKeyWidth())
    return find(c);
  // Cells of one kind and one word are equal under every key equality (an object cell is the
  // object itself); numbers compare by value. Anything else, a number given for an integer
  // column say, is left to find, which adapts the cells first.
  const KivIntArray& keys = schema_->getFlatKeyIndexes();
  const KivTupleCell* probe = c->getCells();
  for (KivInt j = 0; j < keys.getSize(); ++j) {
    KivDiscreteDataCollectionI* column = getFlatDataColumn(keys[j]);
    // Cell j of the probe belongs to flat column keys[j]: with key indexes 0 and 2, the second
    // cell is compared with column 2.
    const KivTupleCell stored = KivTupleColumnKind::of(column).cellOfRow(column, guess);
    const bool same = stored.kind != probe[j].kind ? false
                      : stored.kind == KivCellNum  ? stored.getNum() == probe[j].getNum()
                                                   : stored.value == probe[j].value;
    // One differing cell hands the search to find, so a wrong guess costs time but does not change
    // the answer.
    if (!same) return find(c);
  }
  return guess;
}

KivBool KivTupleCollectionI::isIn(KivTuplePathBufferI* buffer) {
  if (hasReferenceColumns_) throw KivWrongUsage("KivTupleSetI::isIn with reference is not implemented");
  // The buffer is widened to full cells first, so a row must match in all its cells and not only
  // in its key.
  return find(getCellsOfPathBuffer(buffer)) != -1 ? 1 : 0;
}
