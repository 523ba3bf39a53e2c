// Tuple objects of tuple collections: registration, finding, commits.
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_path_buffer.h"

// Keeps a list of the tuple objects that a collection owns, finds tuples and hands them back as
// new tuple objects, and writes a tuple's values back to its row. A lookup that cannot use the
// tuple's own index gathers cells and calls find, which gives a row. A tuple object holds a
// position instead, so rowToPosition and positionToRow stand wherever a number passes between the
// search or the write and the tuple.
void KivTupleCollectionI::registerTuple(KivTupleI* tuple) {
  if (!tuple || !tuple->isCollectionOwned() || dependents_.isEmpty()) return;
  dependents_.add(static_cast<KivRttiEnvObjectI*>(tuple));
}

void KivTupleCollectionI::unregisterTuple(KivTupleI* tuple) {
  if (!tuple || !tuple->isCollectionOwned() || dependents_.isEmpty()) return;
  // The list holds the address of the KivRttiEnvObjectI base, as registerTuple stored it, so the
  // comparison needs the same cast; a void pointer made straight from the KivTupleI could differ.
  void* object = static_cast<KivRttiEnvObjectI*>(tuple);
  for (KivInt i = dependents_.getSize() - 1; i >= 0; --i) {
    if (dependents_[i] == object) {
      dependents_.removeRange(i, 1);
      return;
    }
  }
}

void KivTupleCollectionI::endContents() {
  KivInt n = getRegisteredTupleCount();
  if (n == 0 || n % 500 != 0) return;
  // Going from the last entry down means that an entry which leaves the list during its own clear
  // does not shift those still to be visited.
  for (KivInt i = n - 1; i >= 0; --i) static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(dependents_[i]))->clear();
}

KivTupleI* KivTupleCollectionI::makeTuple(KivInt position) { return new (env_) KivTupleI(env_, this, position); }

// A hit gives a newly allocated tuple object, even when the same row was found before; a miss
// gives null.
KivTupleI* KivTupleCollectionI::findTuple(KivTuplePathBufferI* buffer) {
  if (hasReferenceColumns_) throw KivWrongUsage("KivTupleSetI::find with reference is not implemented");
  KivInt row = find(getCellsOfPathBuffer(buffer));
  if (row < 0) return nullptr;
  return makeTuple(rowToPosition(row));
}

KivTupleI* KivTupleCollectionI::findTuple(KivTupleBufferI* buffer) {
  if (hasReferenceColumns_) throw KivWrongUsage("KivTupleSetI::find with reference is not implemented");
  return findTuple(buffer ? buffer->getPathBuffer() : nullptr);
}

namespace {
KivTupleI* tupleOf(const KivTuple& tuple) {
  if (tuple.isEmpty()) throw KivEmptyHandleException("Using empty KivTuple handle");
  return tuple.getImpl();
}
}  // namespace

KivTupleI* KivTupleCollectionI::findTuple(const KivTuple& tuple) {
  if (hasReferenceColumns_) throw KivWrongUsage("KivTupleSetI::find with reference is not implemented");
  KivTupleI* q = tupleOf(tuple);
  if (q->isBuffer()) return findTuple(static_cast<KivTupleBufferI*>(q));
  KivInt position = getIndexOfTuple(q);
  return position < 0 ? nullptr : makeTuple(position);
}

KivBool KivTupleCollectionI::isIn(const KivTuple& tuple) {
  if (hasReferenceColumns_) throw KivWrongUsage("KivTupleSetI::isIn with reference is not implemented");
  KivTupleI* q = tupleOf(tuple);
  if (q->isBuffer()) return isIn(static_cast<KivTupleBufferI*>(q)->getPathBuffer());
  return getIndexOfTuple(q) != -1 ? 1 : 0;
}

KivInt KivTupleCollectionI::getIndexOfTuple(const KivTuple& tuple) { return getIndexOfTuple(tuple.getImpl()); }

// Returns a position, or -1 for no match. A tuple of this collection answers with its own index
// and no search, one from elsewhere is searched by its cells, and a buffer without an index by its
// paths.
KivInt KivTupleCollectionI::getIndexOfTuple(KivTupleI* q) {
  if (size_ == 0 || q == nullptr) return -1;
  KivTupleCollectionI* R = q->getCollection();
  KivInt p = q->getIndex();
  if (R != nullptr && p >= 0) {
    if (R == this) return p;
    // A tuple of another set is looked up by its cells when its columns are this set's (or its
    // key's), an integer cell standing for a float one: a tuple literal is one of its own type.
    const KivTupleSchemaI& other = *R->getSchema();
    const bool whole = other == *schema_ || schema_->equalColumns(other);
    if (!whole && !(other == *schema_->getKeySchema()) && !schema_->getKeySchema()->equalColumns(other)) return -1;
    // adaptCells works on the array it is given, so it gets a copy and the cells cached by R stay
    // as they are.
    KivOwned<KivTupleCellArrayI> cells(new (env_->getAllocator()) KivTupleCellArrayI(
        env_->getAllocator(), *R->getTupleCellsCached(R->positionToRow(p))));
    adaptCells(cells.get(), nullptr);
    KivInt row = find(cells.get());
    return row < 0 ? -1 : rowToPosition(row);
  }
  if (!q->isBuffer()) return -1;
  KivTuplePathBufferI* buffer = static_cast<KivTupleBufferI*>(q)->getPathBuffer();
  if (!buffer) return -1;
  // The cells below are taken by their place in the buffer, so the paths must be in column order
  // first: added for columns 2 and 0, they would give a key starting with column 2's cell.
  if (!buffer->isSorted()) buffer->sortByColumn(this);
  if (buffer->getSize() == getFlatWidth()) {
    KivInt row = find(getCellsOfPathBuffer(buffer));
    return row < 0 ? -1 : rowToPosition(row);
  }
  KivInt K = getKeyWidth();
  if (!keyCellsScratch_)
    keyCellsScratch_ = newCells(K);
  else
    keyCellsScratch_->resize(K);
  for (KivInt i = 0; i < buffer->getSize(); ++i) (*keyCellsScratch_)[i] = buffer->getPath(i)->getCell();
  KivInt row = find(keyCellsScratch_);
  return row < 0 ? -1 : rowToPosition(row);
}

KivInt KivTupleSetI::getIndex(KivAny value) const {
  if (!value) return -1;
  auto* rtti = static_cast<KivRtti*>(value);
  if (!rtti->isType(KivTupleI::GetTypeInfo())) return KivTupleCollectionI::getIndex(value);
  return const_cast<KivTupleSetI*>(this)->getIndexOfTuple(
      static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(rtti)));
}

KivInt KivTupleCollectionI::commitTuple(KivTupleI* tuple) {
  if (!tuple) throw KivEmptyHandleException("Using empty KivTuple handle");
  KivInt index = tuple->getIndex();
  if (index != -1) checkNotLocked();
  if (index == -1) return -1;
  KivTuplePathBufferI* buffer = nullptr;
  if (tuple->isBuffer()) buffer = static_cast<KivTupleBufferI*>(tuple)->getPathBuffer();
  KivInt width = getFlatWidth();
  KivTupleCellArrayI* cells;
  // A buffer of full width supplies the whole row. A narrower one is laid over the row's present
  // cells: with width 3 and one path for flat column 1, cells 0 and 2 keep their values.
  if (buffer && buffer->getSize() == width) {
    cells = getCellsOfPathBuffer(buffer);
  } else {
    cells = getTupleCellsCached(positionToRow(index));
    if (buffer) {
      for (KivInt i = 0; i < buffer->getSize(); ++i) {
        KivTuplePath* path = buffer->getPath(i);
        (*cells)[schema_->getFlatIndexOfPath(path->getPositions())] = path->getCell();
      }
    }
    adaptCells(cells, nullptr);
  }
  setLine(positionToRow(index), cells);
  return index;
}

KivInt KivTupleSetI::commitTuple(KivTupleI* tuple) {
  if (!tuple) throw KivEmptyHandleException("Using empty KivTuple handle");
  KivInt index = tuple->getIndex();
  if (index != -1) checkNotLocked();
  KivTuplePathBufferI* buffer = nullptr;
  if (tuple->isBuffer()) buffer = static_cast<KivTupleBufferI*>(tuple)->getPathBuffer();
  KivInt r = index == -1 ? -1 : positionToRow(index);
  KivInt row;
  if (buffer) {
    row = commitPathBuffer(r, buffer, 1);
  } else {
    if (r == -1) return -1;
    row = r;
  }
  // r is -1 for a buffer that has no index yet, so the tuple takes its index from the row that
  // comes back. The caller gets that row, whereas the base version returns the position.
  tuple->setIndex(rowToPosition(row));
  return row;
}
