// Access to tuple collections by name, path and position: navigation of tuple sets, the lock, the
// collection-column ownership switch and the iterator of tuple sets.
#include "kiv/collection_column.h"
#include "kiv/collection_exceptions.h"
#include "kiv/collection_navigation.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_iterator.h"

// ---- columns ---------------------------------------------------------------------------------------

KivInt KivTupleCollectionI::getColumnIndex(const char* name) const {
  KivSymbolI* symbol = name ? env_->findSymbol(name) : nullptr;
  if (!symbol) return -1;
  return schema_->getColumnIndex(symbol);
}

KivInt KivTupleCollectionI::getFlatIndexOfPath(const KivIntArray& path) const {
  return schema_->getFlatIndexOfPath(path);
}

// Switches only the columns that really are collection columns; null entries and other column
// types at the listed positions are skipped. The flat array is built for this call and freed on
// return.
void KivTupleCollectionI::setCollectionColumnsOwnValues(KivBool owns) {
  const KivIntArray& positions = schema_->getCollectionColumns();
  if (positions.isEmpty() || positions.getSize() == 0) return;
  KivOwned<KivAnyFixedArrayI> flat(buildFlatDataColumns());
  for (KivInt k = 0; k < positions.getSize(); ++k) {
    auto* column = static_cast<KivDiscreteDataCollectionI*>(flat->get(positions[k]));
    if (column && column->isType(KivCollectionColumnI::GetTypeInfo()))
      static_cast<KivCollectionColumnI*>(column)->setOwnsValues(owns);
  }
}

// A null argument undoes one lock. The count is tested before anything changes, so an unlock too
// many throws with the collection and its columns untouched. The lock is passed on to the flat
// columns to keep them in step with the collection.
void KivTupleCollectionI::setReferencedBy(KivDataCollectionI* by) {
  if (!by && getReferenceCount() <= 0) throw KivWrongUsage("ASSERT FAILED: lock cannot be negative");
  KivAnyCollectionI::setReferencedBy(by);
  if (!flatDataColumns_) return;
  for (KivInt f = 0; f < flatDataColumns_->getSize(); ++f) {
    auto* column = static_cast<KivDiscreteDataCollectionI*>(flatDataColumns_->get(f));
    if (column) column->setReferencedBy(by);
  }
}

KivTupleCellArrayI* KivTupleCollectionI::makeEmptyCells(KivGenAlloc* allocator) const {
  return new (allocator) KivTupleCellArrayI(allocator, KivInt(0));
}

// ---- navigation --------------------------------------------------------------------------------------

KivTupleI* KivTupleSetI::fillAt(KivTupleI* result, KivInt position) {
  if (result->getCollection() != this) result->setCollection(this, true);
  result->setIndex(position);
  return result;
}

// Finds the position in this set of a tuple that may belong to another collection. Its index is
// checked against its own collection first, so a null tuple, or one at -1 such as after an empty
// selection, throws the caller's message without a search.
KivInt KivTupleSetI::positionOf(KivTupleI* t, const char* notFound) {
  // A tuple standing outside its own collection designates nothing.
  KivTupleCollectionI* owner = t ? t->getCollection() : nullptr;
  bool inside = owner && t->getIndex() >= 0 && t->getIndex() < owner->getSize();
  KivInt p = inside ? getIndexOfTuple(t) : -1;
  if (p == -1) throw KivWrongUsage(notFound);
  return p;
}

KivTupleI* KivTupleSetI::getFirst(KivTupleI* result) {
  // The argument tells the two failures apart: 1 here, 0 in getLast().
  if (size_ == 0) throw KivFirstLastElementNotFoundException(1);
  return fillAt(result, 0);
}

KivTupleI* KivTupleSetI::getLast(KivTupleI* result) {
  // Without this test an empty set would put the tuple at position -1.
  if (size_ == 0) throw KivFirstLastElementNotFoundException(0);
  return fillAt(result, size_ - 1);
}

// The position of t is found before result is filled, so the same tuple may be passed for both. A
// step that fails throws and leaves result unchanged.
KivTupleI* KivTupleSetI::getNext(KivTupleI* result, KivTupleI* t, KivInt n) {
  KivInt p = positionOf(t, "KivTupleSetI::getNext: tuple not found");
  KivInt q = 0;
  if (!KivStepPosition(p, n, size_, KivNavNext, q))
    throw KivWrongUsage("KivTupleSetI::getNext: out of bound operation");
  return fillAt(result, q);
}

KivTupleI* KivTupleSetI::getPrevious(KivTupleI* result, KivTupleI* t, KivInt n) {
  KivInt p = positionOf(t, "KivTupleSetI::getPrevious: tuple not found");
  KivInt q = 0;
  if (!KivStepPosition(p, n, size_, KivNavPrevious, q))
    throw KivWrongUsage("KivTupleSetI::getPrevious: out of bound operation");
  return fillAt(result, q);
}

KivTupleI* KivTupleSetI::getNextC(KivTupleI* result, KivTupleI* t, KivInt n) {
  KivInt p = positionOf(t, "KivTupleSetI::getNextC: tuple not found");
  KivInt q = 0;
  // The outcome of the step is not tested, so unlike getNext() this method raises no out of bound
  // error of its own. A tuple that is not found still throws above.
  KivStepPosition(p, n, size_, KivNavNextC, q);
  return fillAt(result, q);
}

KivTupleI* KivTupleSetI::getPreviousC(KivTupleI* result, KivTupleI* t, KivInt n) {
  KivInt p = positionOf(t, "KivTupleSetI::getPreviousC: tuple not found");
  KivInt q = 0;
  KivStepPosition(p, n, size_, KivNavPreviousC, q);
  return fillAt(result, q);
}

// The iterator is allocated for the caller and already stands on the first tuple; for an empty set
// it is not ok.
KivDataIterator* KivTupleSetI::iterator(KivGenAlloc* allocator) {
  return new (allocator) KivTupleIterator(allocator, this);
}

// Adds the keys of rows that are not indexed yet, so the table covers the set as it is now. The
// set keeps ownership, and emptyKeyIndex() deletes the key cells, so neither keys nor entries may
// be held across it.
KivTupleCells2IndexHash* KivTupleSetI::getOrBuildKeyIndex() {
  indexKeys();
  return keyIndex_;
}
