// Adding, committing and overwriting tuples of tuple collections and tuple sets.
#include <deque>
#include <optional>
#include <vector>

#include "kiv/collection_column.h"
#include "kiv/collection_exceptions.h"
#include "kiv/data_column.h"
#include "kiv/end_collection_callback.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/sort_kind.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_change_listener.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_path_buffer.h"
#include "tuple_column_kind.h"

// ---- writing the storage columns -----------------------------------------------------------------

void KivTupleCollectionI::checkCommitLevel(const KivTupleCellArrayI* cells, KivInt offset) const {
  checkNotLocked();
  if (cells->getSize() - offset < getFlatWidth())
    throw KivWrongUsage("KivTupleCollectionI::commit : bad size for commit");
}

// The nested collections are entered by the walk, not by their columns' kinds: a deep collection
// takes no call per level.
void KivTupleCollectionI::checkCommit(const KivTupleCellArrayI* cells, KivInt offset) const {
  checkCommitLevel(cells, offset);
  forEachNestedColumnCells(
      offset, [&](const KivTupleCollectionI* nested, KivInt a) { nested->checkCommitLevel(cells, a); },
      [&](const KivTupleColumnKind& kind, KivTupleCollectionI* owner, KivDiscreteDataCollectionI* column, KivInt a) {
        return kind.checkCells(owner, column, cells, a);
      });
}

void KivTupleCollectionI::writeCommit(KivTupleCellArrayI* cells, KivInt offset) {
  forEachNestedColumnCells(
      offset, [](const KivTupleCollectionI*, KivInt) {},
      [&](const KivTupleColumnKind& kind, KivTupleCollectionI* owner, KivDiscreteDataCollectionI* column, KivInt a) {
        return kind.appendCells(owner, column, cells, a);
      });
}

void KivTupleCollectionI::commit(KivTupleCellArrayI* cells, KivInt offset) {
  checkCommit(cells, offset);
  writeCommit(cells, offset);
}

void KivTupleCollectionI::prepareCollectionCells(KivTupleCellArrayI* cells) {
  const KivIntArray& positions = schema_->getCollectionColumns();
  if (positions.isEmpty() || cells->getSize() != getFlatWidth()) return;
  for (KivInt k = 0; k < positions.getSize(); ++k) {
    KivInt p = positions[k];
    std::int32_t order = schema_->getFlatColumn(p)->getOrderKind();
    if (order != KivOrderAscending && order != KivOrderDescending) continue;
    if (!(*cells)[p].isAny()) continue;  // refused by the commit check
    KivDiscreteDataCollectionI* collection = KivCellCollection((*cells)[p].getObject());
    if (!collection || getSortKind(collection) == order) continue;
    (*cells)[p] = KivTupleCell::makeAny(copyWithOrder(collection, order));
  }
}

void KivTupleCollectionI::addCollectionReferences(const KivTupleCellArrayI* cells) const {
  const KivIntArray& positions = schema_->getCollectionColumns();
  if (positions.isEmpty() || !env_->hasEndCollectionCallback() || cells->getSize() != getFlatWidth()) return;
  for (KivInt k = 0; k < positions.getSize(); ++k)
    KivAddCollectionReference(env_, KivCellCollection((*cells)[positions[k]].getObject()));
}

KivInt KivTupleCollectionI::addCells(KivTupleCellArrayI* cells) {
  NormalizedGuard guard(this, cells);
  KivTupleCellArrayI* n = normalizeCells(cells);
  prepareCollectionCells(n);
  // Every column accepts its value before anything is written.
  checkCommit(n, 0);
  addCollectionReferences(n);
  writeCommit(n, 0);
  setSize(size_ + 1);
  return size_ - 1;
}

KivTupleCollectionI::LineUpdate::LineUpdate(KivTupleCollectionI* collection, KivInt row, KivTupleCellArrayI* cells,
                                            bool nested)
    : row_(row) {
  collection->checkNotLocked();
  if (row < 0 || row >= collection->size_) throw KivIndexOutOfBoundsException(collection, row);
  if (nested)
    collection->dropOwnLookupIndex();
  else
    collection->dropLookupIndex();
  notifier_ = collection->getChangeNotifier();
  if (notifier_) {
    collection->replaceCells(collection->keyCellsScratch_, collection->makeKeyCells(row));
    KivGenAlloc* allocator = collection->env_->getAllocator();
    oldKey_.reset(new (allocator) KivTupleCellArrayI(allocator, *collection->keyCellsScratch_));
  }
  guard_.emplace(collection, cells);
  cells_ = collection->normalizeCells(cells);
  collection->prepareCollectionCells(cells_);
  collection->checkCommit(cells_, 0);
  collection->addCollectionReferences(cells_);
}

void KivTupleCollectionI::LineUpdate::finish() {
  guard_.reset();
  if (notifier_) notifier_->lineChanged(row_, oldKey_.get());
}

void KivTupleCollectionI::setLine(KivInt row, KivTupleCellArrayI* cells) {
  LineUpdate update(this, row, cells);
  writeLine(row, update.getCells());
  update.finish();
}

void KivTupleCollectionI::writeLine(KivInt row, KivTupleCellArrayI* n) {
  if (hasReferenceColumns_) {
    // The collections whose lines are under way, this one first: each nested collection of one
    // with reference columns gets a copy of its cells and the steps of its own setLine around its
    // columns; the columns of the collections nested in one without reference columns are written
    // with its cells, as its flat columns.
    struct Level {
      KivTupleCollectionI* collection = nullptr;
      KivInt start = 0;
      KivTupleCellArrayI* cells = nullptr;
      KivOwned<KivTupleCellArrayI> slice;
      std::optional<LineUpdate> update;
    };
    // On an error the lines under way end from the deepest up.
    struct Levels : std::deque<Level> {
      ~Levels() {
        while (!empty()) pop_back();
      }
    } levels;
    Level& own = levels.emplace_back();
    own.collection = this;
    own.cells = n;
    KivInt flatBelow = 0;
    forEachNestedColumnCells(
        0,
        [&](const KivTupleCollectionI* nested, KivInt a) {
          const Level& parent = levels.back();
          if (flatBelow > 0 || !parent.collection->hasReferenceColumns_) {
            ++flatBelow;
            return;
          }
          Level& level = levels.emplace_back();
          level.collection = const_cast<KivTupleCollectionI*>(nested);
          level.start = a;
          level.slice.reset(parent.collection->newCells(0));
          KivTupleCellArray::copySlice(*parent.cells, level.slice.get(), a - parent.start, nested->getFlatWidth());
          level.update.emplace(level.collection, row, level.slice.get(), true);
          level.cells = level.update->getCells();
        },
        [&](const KivTupleColumnKind& kind, KivTupleCollectionI* owner, KivDiscreteDataCollectionI* column, KivInt a) {
          const Level& level = levels.back();
          if (flatBelow == 0 && level.collection->hasReferenceColumns_)
            return kind.writeCells(owner, column, row, level.cells, a - level.start);
          kind.writeCell(column, row, (*level.cells)[a - level.start]);
          return KivInt{1};
        },
        [&](const KivTupleCollectionI*) {
          if (flatBelow > 0) {
            --flatBelow;
            return;
          }
          levels.back().update->finish();
          levels.pop_back();
        });
    return;
  }
  for (KivInt f = 0; f < flatDataColumns_->getSize(); ++f) {
    KivDiscreteDataCollectionI* column = getFlatDataColumn(f);
    KivTupleColumnKind::of(column).writeCell(column, row, (*n)[f]);
  }
}

// ---- tuple sets ----------------------------------------------------------------------------------

bool KivTupleSetI::keepsAsKey(const KivTupleCellArrayI* cells) const {
  return !hasReferenceColumns_ && cells->getSize() == getFlatWidth() && getKeyWidth() == getFlatWidth() &&
         cells->getMemoryManagerImpl() == env_->getAllocator();
}

KivInt KivTupleSetI::addTuple(KivTupleCellArrayI* cells, KivBool checkKeys, KivOwned<KivTupleCellArrayI>* taken) {
  checkNotLocked();
  NormalizedGuard guard(this, cells);
  KivTupleCellArrayI* n = normalizeCells(cells);
  // The key cells stay with this guard until the key index takes them: the given cells themselves
  // when they are the key (the caller reads them only when the row is added), a copy otherwise.
  const bool keep = taken != nullptr && taken->get() == n && keepsAsKey(n);
  KivOwned<KivTupleCellArrayI> k(keep ? taken->release() : makeKeyCellsOf(n));
  adaptCells(k.get(), nullptr);
  buildKeyIndex();
  indexKeys();
  bool inserted;
  if (!checkKeys) {
    keyIndex_->add(k.release(), size_);
    inserted = true;
  } else {
    inserted = keyIndex_->addUnique(k.get(), size_) == 0;
    if (inserted) static_cast<void>(k.release());
  }
  if (!inserted) {
    KivInt r = -1;
    keyIndex_->lookup(k.get(), r);
    if (hasKeys() && n->getSize() == getFlatWidth()) {
      replaceCells(existingCells_, getTupleCells(r));
      if (!existingCells_->isEqual(*n)) throw KivTupleCollection::DuplicatedKey(this, k.get(), r);
    }
    return r;
  }
  setSize(size_ + 1);
  emptyRowTuples();
  return size_ - 1;
}

KivInt KivTupleSetI::addCells(KivTupleCellArrayI* cells) { return addCells(cells, 1); }

KivInt KivTupleSetI::addCells(KivTupleCellArrayI* cells, KivBool checkKeys) {
  return addCells(cells, checkKeys, nullptr);
}

KivInt KivTupleSetI::addTakenCells(KivTupleCellArrayI* cells) { return addTakenCells(cells, 1); }

KivInt KivTupleSetI::addTakenCells(KivTupleCellArrayI* cells, KivBool checkKeys) {
  KivOwned<KivTupleCellArrayI> taken(cells);
  // Sorted sets place the row themselves.
  if (isAscSorted() || isDescSorted()) return addCells(cells, checkKeys);
  return addCells(cells, checkKeys, &taken);
}

KivInt KivTupleSetI::addCellsCopyingCollections(KivTupleCellArrayI* cells, KivBool checkKeys) {
  const KivIntArray& positions = schema_->getCollectionColumns();
  if (positions.isEmpty() || cells->getSize() != getFlatWidth()) return addCells(cells, checkKeys);
  // The collections made here, deleted unless the set keeps the row.
  struct Made {
    std::vector<KivDiscreteDataCollectionI*> collections;
    bool kept = false;
    ~Made() {
      if (!kept)
        for (KivDiscreteDataCollectionI* collection : collections) delete collection;
    }
  } made;
  made.collections.reserve(static_cast<std::size_t>(positions.getSize()));
  std::vector<void*> given(static_cast<std::size_t>(positions.getSize()), nullptr);
  for (KivInt k = 0; k < positions.getSize(); ++k)
    if ((*cells)[positions[k]].isAny()) given[static_cast<std::size_t>(k)] = (*cells)[positions[k]].getObject();
  // An ordered field gets a copy in its order; any other collection is copied as it is.
  prepareCollectionCells(cells);
  for (KivInt k = 0; k < positions.getSize(); ++k) {
    KivTupleCell& cell = (*cells)[positions[k]];
    if (!cell.isAny()) continue;
    KivDiscreteDataCollectionI* collection = KivCellCollection(cell.getObject());
    if (collection == nullptr) continue;
    if (cell.getObject() != given[static_cast<std::size_t>(k)]) {
      made.collections.push_back(collection);
      continue;
    }
    auto* copy = static_cast<KivDiscreteDataCollectionI*>(collection->makeCopy(env_));
    made.collections.push_back(copy);
    cell = KivTupleCell::makeAny(copy);
  }
  const KivInt size = size_;
  const KivInt row = addCells(cells, checkKeys);
  made.kept = size_ != size;
  return row;
}

bool KivTupleSetI::appendsNewRows() const {
  return !hasReferenceColumns_ && schema_->hasTupleColumns() == 0 && hasKeys() == 0 && !isAscSorted() &&
         !isDescSorted();
}

KivInt KivTupleSetI::appendNewRow(KivTupleCellArrayI* cells) {
  if (!appendsNewRows() || cells->getSize() != getFlatWidth()) {
    KivOwned<KivTupleCellArrayI> copy(newCells(0));
    copy->append(*cells);
    return addTakenCells(copy.release(), 0);
  }
  // The steps of addCells for a new full row of such a set, without the normalization (the cells
  // are the row) and without the key index.
  checkNotLocked();
  prepareCollectionCells(cells);
  adaptSymbolCells(cells, env_);
  checkCommit(cells, 0);
  ++size_;
  emptyRowTuples();
  addCollectionReferences(cells);
  writeCommit(cells, 0);
  if (changeNotifier_) changeNotifier_->tupleAdded(size_ - 1);
  return size_ - 1;
}

void KivTupleSetI::appendNewRows(KivTupleCellArrayI* rows, KivInt count) {
  if (count <= 0) return;
  const KivInt width = getFlatWidth();
  if (width <= 0 || rows->getSize() < count * width)
    throw KivWrongUsage("KivTupleCollectionI::commit : bad size for commit");
  KivOwned<KivTupleCellArrayI> single;
  auto appendOne = [&](KivInt r) {
    if (!single) single.reset(KivMakeTupleCellArray(env_->getAllocator(), width));
    KivTupleCellArray::copySlice(*rows, single.get(), r * width, width);
    appendNewRow(single.get());
  };
  if (!appendsNewRows() || !schema_->getCollectionColumns().isEmpty()) {
    for (KivInt r = 0; r < count; ++r) appendOne(r);
    return;
  }
  checkNotLocked();
  adaptSymbolRows(rows, 0, count, env_);
  for (KivInt r = 0; r < count;) {
    // The run of rows every column takes as they are (such a set has one cell per column).
    KivInt n = count - r;
    forEachColumnCells(0, [&](const KivTupleColumnKind& kind, KivDiscreteDataCollectionI* column, KivInt a) {
      if (n > 0) n = kind.acceptedRows(column, rows, r * width + a, width, n);
      return 1;
    });
    if (n == 0) {
      appendOne(r++);
      continue;
    }
    forEachColumnCells(0, [&](const KivTupleColumnKind& kind, KivDiscreteDataCollectionI* column, KivInt a) {
      kind.appendRows(column, rows, r * width + a, width, n);
      return 1;
    });
    size_ += n;
    emptyRowTuples();
    if (changeNotifier_) changeNotifier_->tuplesAdded(size_ - n, n);
    r += n;
  }
}

KivInt KivTupleSetI::addCells(KivTupleCellArrayI* cells, KivBool checkKeys, KivOwned<KivTupleCellArrayI>* taken) {
  checkNotLocked();
  KivInt s = size_;
  prepareCollectionCells(cells);
  NormalizedGuard guard(this, cells);
  KivTupleCellArrayI* n = normalizeCells(cells);
  if (n->getSize() == getFlatWidth()) {
    adaptSymbolCells(n, env_);
    // Every column accepts its value before the row is counted.
    checkCommit(n, 0);
  } else {
    // Key cells alone can only name a present tuple.
    KivOwned<KivTupleCellArrayI> k(makeKeyCellsOf(n));
    KivInt row = -1;
    adaptCells(k.get(), nullptr);
    buildKeyIndex();
    indexKeys();
    keyIndex_->lookup(k.get(), row);
    if (row < 0 || !checkKeys) throw KivWrongUsage("KivTupleCollectionI::commit : bad size for commit");
  }
  // The cells may have become the key-index entry; when no row was added they are gone. A new row
  // of a set without keys, given by a caller that knows it new, waits for indexKeys.
  KivInt r;
  if (!checkKeys && taken != nullptr && !hasKeys() && n->getSize() == getFlatWidth()) {
    setSize(size_ + 1);
    emptyRowTuples();
    r = size_ - 1;
  } else {
    r = addTuple(n, checkKeys, taken);
  }
  if (size_ != s + 1) return r;
  addCollectionReferences(n);
  writeCommit(n, 0);
  if (changeNotifier_) changeNotifier_->tupleAdded(size_ - 1);
  return size_ - 1;
}

namespace {
// The stored key of the entry whose key equals `key` and whose row is `row` (null when none).
KivTupleCellArrayI* storedKey(KivTupleCells2IndexHash* index, KivTupleCellArrayI* key, KivInt row) {
  KivInt b = index->getHashFunction()(key, index->getBucketCount());
  for (auto* node = index->getBucket(b); node; node = node->next)
    if (node->value == row && index->getEqualFunction()(node->key, key)) return node->key;
  return nullptr;
}

// Unlinks the entry of that key and row and destroys its key cells.
void removeEntry(KivEnvI* env, KivTupleCells2IndexHash* index, KivTupleCellArrayI* key, KivInt row) {
  if (!index->hasBuckets()) return;
  KivTupleCellArrayI* stored = storedKey(index, key, row);
  if (!stored) return;
  // Entries with an equal key are chained together; the stored key identifies ours.
  KivInt b = index->getHashFunction()(key, index->getBucketCount());
  KivInt before = 0;
  for (auto* node = index->getBucket(b); node && node->key != stored; node = node->next)
    if (index->getEqualFunction()(node->key, key)) ++before;
  if (before == 0) {
    index->remove(stored);
  } else {
    // Another equal key comes first: take the equal keys out and put the others back.
    KivArray kept(KivEnv(env), 0);
    KivIntArray rows(KivEnv(env), 0);
    while (true) {
      KivInt value = -1;
      if (index->lookup(key, value) != 0) break;
      KivTupleCellArrayI* first = storedKey(index, key, value);
      index->remove(key);
      if (first == stored) break;
      kept.add(first);
      rows.add(value);
    }
    for (KivInt i = kept.getSize() - 1; i >= 0; --i) index->add(static_cast<KivTupleCellArrayI*>(kept[i]), rows[i]);
    kept.end();
    rows.end();
  }
  delete stored;
}

// Unlinks every entry of that key and row.
void removeEntries(KivEnvI* env, KivTupleCells2IndexHash* index, KivTupleCellArrayI* key, KivInt row) {
  while (index->hasBuckets() && storedKey(index, key, row)) removeEntry(env, index, key, row);
}
}  // namespace

void KivTupleSetI::removeKeyEntry(KivTupleCellArrayI* key, KivInt row) {
  if (keyIndex_) removeEntry(env_, keyIndex_, key, row);
}

KivInt KivTupleSetI::setLine(KivInt row, KivTupleCellArrayI* cells, KivBool check) {
  checkNotLocked();
  if (row < 0 || row >= size_) throw KivIndexOutOfBoundsException(this, row);
  NormalizedGuard guard(this, cells);
  KivTupleCellArrayI* n = normalizeCells(cells);
  adaptSymbolCells(n, env_);
  checkCommit(n, 0);
  KivTupleCellArrayI* k = getKeyCellsOf(n);
  buildKeyIndex();
  indexKeys();
  KivInt found = -1;
  if (check) {
    KivInt m = -1;
    if (keyIndex_->lookup(k, m) == 0) {
      if (m != row) {
        if (!hasKeys()) throw KivTupleCollection::DuplicatedTuple(this, n, m);
        replaceCells(existingCells_, getTupleCells(m));
        if (!existingCells_->isEqual(*n)) throw KivTupleCollection::DuplicatedKey(this, k, m);
      }
      found = m;
    }
  }
  KivOwned<KivTupleCellArrayI> oldKey(makeKeyCells(row));
  KivOwned<KivTupleCellArrayI> oldCells(getTupleCells(row));
  KivOwned<KivTupleCellArrayI> newKey(makeKeyCellsOf(k));
  if (found == -1) {
    removeKeyEntry(oldKey.get(), row);
    emptyRowTuples();
  }
  try {
    KivTupleCollectionI::setLine(row, n);
  } catch (...) {
    // A refused overwrite (a listener refusing the new key, say) puts the row and its key entry
    // back as they were.
    writeLine(row, oldCells.get());
    removeEntries(env_, keyIndex_, newKey.get(), row);
    removeEntries(env_, keyIndex_, oldKey.get(), row);
    keyIndex_->add(oldKey.release(), row);
    emptyRowTuples();
    throw;
  }
  KivTupleCellArrayI* copy = newKey.release();
  // The set's own listener may have re-keyed the row already.
  KivInt present = -1;
  if (keyIndex_->lookup(copy, present) == 0 && present == row)
    delete copy;
  else
    keyIndex_->add(copy, row);
  if (changeNotifier_) changeNotifier_->change();
  return row;
}

KivInt KivTupleSetI::commitPathBuffer(KivInt row, KivTuplePathBufferI* buffer, KivBool checkKeys) {
  if (row != -1) checkNotLocked();
  if (!buffer) throw KivWrongUsage("ASSERT FAILED: KivTuplePathBuffer: Using empty handle");
  if (!buffer->isSorted()) buffer->sortByColumn(this);
  KivTupleCellArrayI* cells;
  if (buffer->getSize() == getFlatWidth())
    cells = getCellsOfPathBuffer(buffer);
  else if (givesReferencesByKey())
    cells = getPathCells(buffer);
  else
    throw KivWrongUsage("KivTupleSetI::commit: bad size of buffer");
  if (row != -1) return setLine(row, cells, checkKeys);
  return addCells(cells, checkKeys);
}
