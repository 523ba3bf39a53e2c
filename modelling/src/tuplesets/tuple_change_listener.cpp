// Change notifiers and listeners of tuple collections.
#include "kiv/tuple_change_listener.h"

#include "kiv/collection_column.h"
#include "kiv/env.h"
#include "kiv/owned.h"
#include "kiv/tuple_collection.h"

// Passes row changes of a tuple collection on to its listeners and lets a tuple set react to them.
// The notifier forwards each event to the tuple listeners among those registered. The tuple set's
// listener answers most events by dropping derived lookup data, but a changed line is checked for
// duplicates against the key index and then entered in it.
KIV_RTTI_DEFINE(KivAbstractTupleChangeListenerI, KivDataChangeListenerI)
KIV_RTTI_DEFINE(KivTupleCollectionChangeNotifierI, KivDataChangeNotifierI)
KIV_RTTI_DEFINE(KivTupleSetChangeListenerI, KivAbstractTupleChangeListenerI)

namespace {
template <class F>
void forEachTupleListener(const KivDataChangeNotifierI* notifier, F&& f) {
  notifier->forEachListener([&](KivDataChangeListenerI* listener) {
    // The type test makes the downcast valid; listeners of other types are passed over.
    if (listener->isType(KivAbstractTupleChangeListenerI::GetTypeInfo()))
      f(static_cast<KivAbstractTupleChangeListenerI*>(listener));
  });
}
}  // namespace

KivAbstractTupleChangeListenerI::~KivAbstractTupleChangeListenerI() = default;
void KivAbstractTupleChangeListenerI::dataChanged() { change(); }
// By default a batch becomes single events: first 10 and count 3 report rows 10, 11 and 12. A
// listener that can handle a batch at once overrides this.
void KivAbstractTupleChangeListenerI::tuplesAdded(KivInt first, KivInt count) {
  for (KivInt row = first; row < first + count; ++row) tupleAdded(row);
}

KivTupleCollectionChangeNotifierI::~KivTupleCollectionChangeNotifierI() = default;

void KivTupleCollectionChangeNotifierI::change() { notifyChange(); }

void KivTupleCollectionChangeNotifierI::lineChanged(KivInt row, KivTupleCellArrayI* oldKeyCells) {
  // Each listener receives the same oldKeyCells pointer, so none of them may delete it.
  forEachTupleListener(this, [&](KivAbstractTupleChangeListenerI* l) { l->lineChanged(row, oldKeyCells); });
}

void KivTupleCollectionChangeNotifierI::tupleAdded(KivInt row) {
  forEachTupleListener(this, [&](KivAbstractTupleChangeListenerI* l) { l->tupleAdded(row); });
}

void KivTupleCollectionChangeNotifierI::tuplesAdded(KivInt first, KivInt count) {
  forEachTupleListener(this, [&](KivAbstractTupleChangeListenerI* l) { l->tuplesAdded(first, count); });
}

void KivTupleCollectionChangeNotifierI::tupleRemoved(KivInt row) {
  forEachTupleListener(this, [&](KivAbstractTupleChangeListenerI* l) { l->tupleRemoved(row); });
}

void KivTupleCollectionChangeNotifierI::collectionEnded(KivTupleCollectionI* collection) {
  forEachTupleListener(this, [&](KivAbstractTupleChangeListenerI* l) { l->collectionEnded(collection); });
}

// ---- the tuple set's own listener ----------------------------------------------------------------

KivTupleSetChangeListenerI::~KivTupleSetChangeListenerI() {
  if (notifier_ && env_ && !env_->isEnding()) notifier_->removeListener(this);
}

void KivTupleSetChangeListenerI::change() {
  target_->clearRequestTables();
  if (!target_->getSchema()->hasTupleColumns()) return;
  for (KivInt i = 0; i < target_->getColumnCount(); ++i) {
    KivDiscreteDataCollectionI* column = target_->getColumn(i);
    // Both kinds of tuple column lead to another tuple set, held directly or referenced, and it is
    // that set's lookup index that is dropped.
    if (column->getDataType() == KivDataTypeTupleCollection)
      static_cast<KivTupleCollectionI*>(column)->dropLookupIndex();
    else if (column->isTupleRefDataColumn())
      static_cast<KivTupleRefDataColumnI*>(column)->getReferencedSet()->dropLookupIndex();
  }
}

void KivTupleSetChangeListenerI::lineChanged(KivInt row, KivTupleCellArrayI* oldKeyCells) {
  KivOwned<KivTupleCellArrayI> cells(target_->getTupleCells(row));
  // Without declared keys the whole row serves as the key, so any repeated row is a duplicate.
  KivTupleCellArrayI* key = target_->hasKeys() ? target_->getKeyCellsOf(cells.get()) : cells.get();
  // The index has to be built before it is fetched and searched on the next lines.
  target_->buildKeyIndex();
  KivTupleCells2IndexHash* index = target_->getKeyIndex();
  KivInt found = -1;
  if (index->lookup(key, found) == 0) {
    // Finding the row itself is no conflict. With keys, another row under the same key is
    // tolerated only if all its cells are equal; a row with the same key but different other cells
    // raises DuplicatedKey.
    if (found != row) {
      if (!target_->hasKeys()) throw KivTupleCollection::DuplicatedTuple(target_, cells.get(), found);
      KivTupleCellArrayI* other = target_->getTupleCells(found);
      bool equal = other->isEqual(*cells);
      delete other;
      if (!equal) throw KivTupleCollection::DuplicatedKey(target_, key, found);
    }
    if (oldKeyCells) target_->removeKeyEntry(oldKeyCells, row);
  }
  index->add(target_->makeKeyCellsOf(key), row);
}

void KivTupleSetChangeListenerI::tupleAdded(KivInt) { change(); }
// One change covers the whole batch, where the inherited version would repeat the same clearing
// for every row. An empty batch clears nothing.
void KivTupleSetChangeListenerI::tuplesAdded(KivInt, KivInt count) {
  if (count > 0) change();
}
void KivTupleSetChangeListenerI::tupleRemoved(KivInt) { change(); }
void KivTupleSetChangeListenerI::collectionEnded(KivTupleCollectionI*) {}
