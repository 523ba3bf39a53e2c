// Collection columns and reference columns of tuple collections.
#include "kiv/collection_column.h"

#include <iostream>
#include <ostream>

#include "kiv/collection_handles.h"
#include "kiv/end_collection_callback.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/map_as_collection.h"
#include "kiv/ordered_set.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"

KIV_RTTI_DEFINE(KivCollectionColumnI, KivAnyDataColumnI)
KIV_RTTI_DEFINE(KivIntCollectionColumnI, KivCollectionColumnI)
KIV_RTTI_DEFINE(KivNumCollectionColumnI, KivCollectionColumnI)
KIV_RTTI_DEFINE(KivAnyCollectionColumnI, KivCollectionColumnI)
KIV_RTTI_DEFINE(KivTupleRefDataColumnI, KivIntDataColumnI)

namespace {

// Null and objects of another type both give null, so callers treat a non-collection like an
// absent one. The value must be null or point to a KivRtti, as the type test runs on it.
KivDiscreteDataCollectionI* asCollection(KivAny value) {
  if (!value) return nullptr;
  auto* rtti = static_cast<KivRtti*>(value);
  return rtti->isType(KivDiscreteDataCollectionI::GetTypeInfo()) ? static_cast<KivDiscreteDataCollectionI*>(rtti)
                                                                 : nullptr;
}

KivBool equalCollections(KivAny a, KivAny b) { return KivEqualCollections(asCollection(a), asCollection(b)) ? 1 : 0; }

// Hashes just the first element; null and empty collections go to 0. Collections that start alike,
// such as 3, 5 and 3, 8, share a bucket and are told apart by equalCollections.
KivInt hashFirstAny(KivAny value, KivInt n) {
  KivDiscreteDataCollectionI* c = asCollection(value);
  if (!c || c->getSize() == 0) return 0;
  return KivHashInteger(reinterpret_cast<KivInt>(c->getAnyValue(0)), n);
}

KivInt hashFirstInt(KivAny value, KivInt n) {
  KivDiscreteDataCollectionI* c = asCollection(value);
  if (!c || c->getSize() == 0) return 0;
  return KivHashInteger(c->getIntValue(0), n);
}

KivInt hashFirstNum(KivAny value, KivInt n) {
  KivDiscreteDataCollectionI* c = asCollection(value);
  if (!c || c->getSize() == 0) return 0;
  return KivHashFloat(c->getNumValue(0), n);
}

}  // namespace

// ---- collection columns --------------------------------------------------------------------------

KivCollectionColumnI::KivCollectionColumnI(KivEnvI* env, KivDiscreteDataCollectionI* indexer)
    : KivAnyDataColumnI(env, 0), indexer_(indexer) {}

KivCollectionColumnI::KivCollectionColumnI(KivEnvI* env, KivDiscreteDataCollectionI* indexer,
                                           const KivAnyArray& collections, KivDiscreteDataCollectionI* defaultValue)
    : KivAnyDataColumnI(env, 0), indexer_(indexer) {
  // The default is copied first, so that rows which held the old default can point to the copy and
  // are still recognized by pointer. Rows d, x, null with default d become d', x', null, where d'
  // is also the new default.
  KivDiscreteDataCollectionI* defaultCopy =
      defaultValue ? static_cast<KivDiscreteDataCollectionI*>(defaultValue->makeCopy(env)) : nullptr;
  defaultValue_ = defaultCopy;
  KivInt n = collections.getSize();
  values_.setSize(n);
  for (KivInt r = 0; r < n; ++r) {
    KivDiscreteDataCollectionI* c = asCollection(collections[r]);
    if (c == nullptr)
      values_[r] = nullptr;
    else if (c == defaultValue)
      values_[r] = defaultCopy;
    else
      values_[r] = c->makeCopy(env);
  }
}

KivCollectionColumnI::~KivCollectionColumnI() {
  if (env_ == nullptr || env_->isEnding()) return;
  referenceCount_ = 0;
  // Runs while defaultValue_ is still set, since rows that share the default are recognized by
  // that pointer; the default itself is deleted once afterwards.
  releaseValues();
  if (defaultValue_) delete asCollection(defaultValue_);
  defaultValue_ = nullptr;
  values_.setSize(0);
}

// The rows share one object: with n = 1000 there is a single default collection, and getValue
// gives a row its own clone at the first read.
void KivCollectionColumnI::fillRows(KivInt n, KivDiscreteDataCollectionI* defaultValue) {
  setDefaultValue(defaultValue);
  values_.setSize(n);
  for (KivInt r = 0; r < n; ++r) values_[r] = defaultValue;
}

std::int32_t KivCollectionColumnI::getDataType() const {
  throw KivWrongUsage("KivCollectionColumnI does not have a Data Type");
}

bool KivCollectionColumnI::isAnyDataColumn() const { return true; }
// The cheap pointer test comes first. The base class's getIndex, contains, findPositions and
// removeValue go through this method, so in a collection column they match by content.
bool KivCollectionColumnI::sameValue(KivAny a, KivAny b) const { return a == b || equalCollections(a, b); }

// The shared default is left alone because other rows may still point to it. When the environment
// has an end callback, the collection goes to KivRemoveCollectionReference instead of being
// deleted here.
void KivCollectionColumnI::releaseCollection(KivAny value) {
  KivDiscreteDataCollectionI* collection = asCollection(value);
  if (!collection || value == defaultValue_) return;
  if (env_->hasEndCollectionCallback())
    KivRemoveCollectionReference(env_, collection);
  else
    delete collection;
}

// Slots that hold a value are set to null before it is released, so no row keeps a dangling
// pointer. For rows a, b, a the pass at row 0 clears rows 0 and 2 and releases a once; at row 2
// nothing is left to do.
void KivCollectionColumnI::releaseValues() {
  if (!ownsValues_) return;
  KivInt n = values_.getSize();
  for (KivInt r = 0; r < n; ++r) {
    KivAny value = values_[r];
    if (!value || value == defaultValue_) continue;
    // A collection held by several rows is released once.
    for (KivInt s = r; s < n; ++s)
      if (values_[s] == value) values_[s] = nullptr;
    releaseCollection(value);
  }
}

KivCollectionColumnI* KivCollectionColumnI::makeClone() {
  KivCollectionColumnI* copy = makeSameKind(env_, values_, asCollection(defaultValue_));
  copy->ownsValues_ = 0;
  // Index keys are pointers to collections, so the copied collections need an index built from
  // their own values, not a copy of this one.
  if (positionIndex_) copy->rebuildPositionIndex();
  if (getName()) copy->setName(getName());
  return copy;
}

KivCollectionColumnI* KivCollectionColumnI::makeCopy(KivEnvI* env) {
  if (defaultValue_) throw KivWrongUsage("not implemented");
  KivCollectionColumnI* copy = makeSameKind(env, values_, nullptr);
  copy->ownsValues_ = 0;
  if (positionIndex_) copy->rebuildPositionIndex();
  if (getName()) copy->setName(getName());
  return copy;
}

void KivCollectionColumnI::empty() {
  checkMutable();
  // Must precede the base call, which drops the array that still lists the collections.
  releaseValues();
  KivAnyDataColumnI::empty();
}

// Rows still on the shared default are separated here, so a caller that changes the returned
// collection does not change the other rows. Code that reads values_ directly, as getIndex does,
// sees the default and makes no clone.
KivAny KivCollectionColumnI::getValue(KivInt row) const {
  KivAny value = getValueOfRow(row);
  if (value && value == defaultValue_) {
    // Copy on read: the row gets its own clone of the shared default.
    KivAny own = asCollection(value)->makeClone();
    const_cast<KivCollectionColumnI*>(this)->values_[row] = own;
    return own;
  }
  return value;
}

KivObjectBase KivCollectionColumnI::getValueAt(KivInt row) const {
  KivDiscreteDataCollectionI* c = asCollection(getValue(row));
  if (!c) return KivObjectBase();
  if (c->isIntCollection()) return KivObjectBase(KivIntCollection(static_cast<KivIntCollectionI*>(c)));
  if (c->isNumCollection()) return KivObjectBase(KivNumCollection(static_cast<KivNumCollectionI*>(c)));
  return KivObjectBase(KivAnyCollection(static_cast<KivAnyCollectionI*>(c)));
}

void KivCollectionColumnI::updatePositionIndex(KivInt row, KivAny value, KivBool present) {
  KivAnyDataColumnI::updatePositionIndex(row, value, present);
}

void KivCollectionColumnI::removeValue(KivAny value) {
  KivAnyDataColumnI::removeValue(value);
  if (ownsValues_ && value && value != defaultValue_) releaseCollection(value);
}

void KivCollectionColumnI::removeAt(KivInt row) {
  // Fetched before the removal takes it out of values_. The release waits until getIndex finds no
  // equal collection, since another row may hold the same object.
  KivAny old = getValueOfRow(row);
  KivAnyDataColumnI::removeAt(row);
  if (ownsValues_ && old && old != defaultValue_ && getIndex(old) == -1) releaseCollection(old);
}

void KivCollectionColumnI::setAt(KivInt row, KivAny value) {
  // Comes first, so a rejected collection leaves the column as it was.
  checkValue(asCollection(value));
  KivAny old = getValueOfRow(row);
  // The old collection must outlive this call, which compares index keys by content. Afterwards an
  // entry may still be keyed by it when another row holds an equal collection; getIndex compares
  // by content too, so it is kept in that case.
  KivAnyDataColumnI::setAt(row, value);
  if (ownsValues_ && old && old != value && old != defaultValue_ && getIndex(old) == -1) releaseCollection(old);
}

void KivCollectionColumnI::makePositionIndex() {
  if (positionIndex_) return;
  installIndexFunctions();
}

void KivCollectionColumnI::addAll(KivDiscreteDataCollectionI*) {
  throw KivNotImplemented("KivCollectionColumnI::setIntersection is not implemented");
}

void KivCollectionColumnI::add(KivAny value) {
  checkValue(asCollection(value));
  KivAnyDataColumnI::add(value);
}

void KivCollectionColumnI::setDefaultValue(KivAny value) { defaultValue_ = value; }

// A column with an indexer takes maps and one without takes plain sets; null passes in both.
// Indexers are compared by pointer first, then by content, so maps over two equal index sets are
// accepted.
void KivCollectionColumnI::checkValue(KivDiscreteDataCollectionI* collection) const {
  if (!collection) return;
  bool isMap = collection->isMapAsCollection();
  if ((indexer_ && !isMap) || (!indexer_ && isMap)) throw KivWrongUsage("Mix between array and set in tuples");
  if (!indexer_) return;
  // A column with an indexer is an int or num one, as the any column passes a null indexer, so a
  // map that is not int is cast to num.
  KivDiscreteDataCollectionI* own = collection->isIntCollection()
                                        ? static_cast<KivIntMapAsCollectionI*>(collection)->getIndexer()
                                        : static_cast<KivNumMapAsCollectionI*>(collection)->getIndexer();
  if (own != indexer_ && !KivEqualCollections(own, indexer_))
    throw KivWrongUsage("Indexer of array in tuple is not correct");
}

KivIntCollectionColumnI::KivIntCollectionColumnI(KivEnvI* env, KivDiscreteDataCollectionI* indexer, KivInt n)
    : KivCollectionColumnI(env, indexer) {
  if (n <= 0) return;
  // The default follows the rule that checkValue sets for other values: a map over the indexer
  // when there is one, otherwise a set.
  if (indexer)
    fillRows(n, KivIntMapAsCollectionI::Make(env, indexer));
  else
    fillRows(n, new (env) KivIntSetI(env, false));
}

std::int32_t KivIntCollectionColumnI::getDataType() const { return KivDataTypeIntCollectionColumn; }
bool KivIntCollectionColumnI::isIntCollectionColumn() const { return true; }

KivCollectionColumnI* KivIntCollectionColumnI::makeSameKind(KivEnvI* env, const KivAnyArray& values,
                                                            KivDiscreteDataCollectionI* defaultValue) const {
  return new (env) KivIntCollectionColumnI(env, indexer_, values, defaultValue);
}

void KivIntCollectionColumnI::installIndexFunctions() {
  // makePositionIndex has tested that no index exists; called with one in place, this would lose
  // the old table.
  positionIndex_ =
      new (env_->getAllocator()) KivAnyDataTableHash(env_->getAllocator(), 31, &hashFirstInt, &equalCollections);
}

KivNumCollectionColumnI::KivNumCollectionColumnI(KivEnvI* env, KivDiscreteDataCollectionI* indexer, KivInt n)
    : KivCollectionColumnI(env, indexer) {
  if (n <= 0) return;
  if (indexer)
    fillRows(n, KivNumMapAsCollectionI::Make(env, indexer));
  else
    fillRows(n, new (env) KivNumSetI(env, false));
}

std::int32_t KivNumCollectionColumnI::getDataType() const { return KivDataTypeNumCollectionColumn; }
bool KivNumCollectionColumnI::isNumCollectionColumn() const { return true; }

KivCollectionColumnI* KivNumCollectionColumnI::makeSameKind(KivEnvI* env, const KivAnyArray& values,
                                                            KivDiscreteDataCollectionI* defaultValue) const {
  return new (env) KivNumCollectionColumnI(env, indexer_, values, defaultValue);
}

void KivNumCollectionColumnI::installIndexFunctions() {
  positionIndex_ =
      new (env_->getAllocator()) KivAnyDataTableHash(env_->getAllocator(), 31, &hashFirstNum, &equalCollections);
}

KivAnyCollectionColumnI::KivAnyCollectionColumnI(KivEnvI* env, KivInt n) : KivCollectionColumnI(env, nullptr) {
  if (n <= 0) return;
  auto* set = new (env) KivAnySetI(env, false);
  set->setElementKind(KivDataTypeSymbolSet);
  fillRows(n, set);
}

std::int32_t KivAnyCollectionColumnI::getDataType() const { return KivDataTypeAnyCollectionColumn; }
bool KivAnyCollectionColumnI::isAnyCollectionColumn() const { return true; }
void KivAnyCollectionColumnI::checkValue(KivDiscreteDataCollectionI*) const {}

KivCollectionColumnI* KivAnyCollectionColumnI::makeSameKind(KivEnvI* env, const KivAnyArray& values,
                                                            KivDiscreteDataCollectionI* defaultValue) const {
  return new (env) KivAnyCollectionColumnI(env, values, defaultValue);
}

void KivAnyCollectionColumnI::installIndexFunctions() {
  positionIndex_ =
      new (env_->getAllocator()) KivAnyDataTableHash(env_->getAllocator(), 31, &hashFirstAny, &equalCollections);
}

// ---- reference columns ---------------------------------------------------------------------------

KivTupleRefDataColumnI::KivTupleRefDataColumnI(KivEnvI* env, KivTupleCollectionI* referenced, KivInt n)
    : KivIntDataColumnI(env, n) {
  referencedCollection_ = referenced;
}

KivTupleRefDataColumnI::~KivTupleRefDataColumnI() = default;

std::int32_t KivTupleRefDataColumnI::getDataType() const { return KivDataTypeTupleRefDataColumn; }
// False although the class derives from the int column: the integers are positions in the
// referenced set, not data.
bool KivTupleRefDataColumnI::isIntDataColumn() const { return false; }
bool KivTupleRefDataColumnI::isTupleRefDataColumn() const { return true; }

KivTupleCollectionI* KivTupleRefDataColumnI::getReferencedSet() const {
  return static_cast<KivTupleCollectionI*>(referencedCollection_);
}

KivTupleRefDataColumnI* KivTupleRefDataColumnI::makeClone() {
  auto* copy = new (env_) KivTupleRefDataColumnI(env_, getReferencedSet(), 0);
  // The empty array from the constructor is ended before the handle is replaced, or it would be
  // lost. The new array is a copy, while the referenced set is shared.
  copy->values_.end();
  copy->values_ = KivIntArray(new (env_->getAllocator()) KivArrayI(env_->getAllocator(), *values_.getImpl()));
  if (getName()) copy->setName(getName());
  return copy;
}

KivTupleRefDataColumnI* KivTupleRefDataColumnI::makeCopy(KivEnvI* env) {
  auto* copy = new (env) KivTupleRefDataColumnI(env, getReferencedSet(), 0);
  copy->values_.end();
  copy->values_ = KivIntArray(new (env->getAllocator()) KivArrayI(env->getAllocator(), *values_.getImpl()));
  if (getName()) copy->setName(getName());
  return copy;
}

void KivTupleRefDataColumnI::display(std::ostream& os) const {
  KivTupleCollectionI* set = getReferencedSet();
  for (KivInt r = 0; r < values_.getSize(); ++r) {
    // Stored positions are turned into rows before the set is asked for cells. The cell array
    // belongs to the caller, hence the delete below.
    KivTupleCellArrayI* cells = set->getTupleCells(set->positionToRow(values_[r]));
    cells->display(os);
    delete cells;
  }
}

KivObjectBase KivTupleRefDataColumnI::getValueAt(KivInt row) const {
  return getReferencedSet()->getValueAt(getValueOfRow(row));
}

// Gives -1 for a tuple the set does not hold. Rows and positions are separate numberings of the
// set, and this column stores positions.
KivInt KivTupleRefDataColumnI::findReferencedPosition(KivTupleCellArrayI* cells) const {
  KivTupleCollectionI* set = getReferencedSet();
  KivInt row = set->find(cells);
  return row < 0 ? -1 : set->rowToPosition(row);
}

KivInt KivTupleRefDataColumnI::getReferencedWidth() const { return getReferencedSet()->getFlatWidth(); }

// An unknown tuple adds nothing and gives -1; otherwise the result is the position in the
// referenced set, not the new row of this column.
KivInt KivTupleRefDataColumnI::commit(KivTupleCellArrayI* cells) {
  if (cells->getSize() != getReferencedWidth())
    throw KivWrongUsage("KivTupleRefDataColumnI::commit : bad size of arguments");
  KivInt position = findReferencedPosition(cells);
  if (position < 0) return -1;
  // Written straight to values_: add would run checkReference, which searches the set for the
  // position as if it were a value.
  values_.add(position);
  return position;
}

bool KivTupleRefDataColumnI::setLine(KivInt row, KivTupleCellArrayI* cells) {
  if (row < 0 || row >= values_.getSize()) throw KivWrongUsage("KivTupleRefDataColumnI::setLine: index out of bounds");
  KivInt position = findReferencedPosition(cells);
  if (position < 0) return false;
  values_[row] = position;
  return true;
}

KivInt KivTupleRefDataColumnI::getReferencedRow(KivInt row) const {
  if (row < 0 || row >= values_.getSize())
    throw KivWrongUsage("KivTupleRefDataColumnI::addTupleCells: out of bound operation");
  return getReferencedSet()->positionToRow(values_[row]);
}

void KivTupleRefDataColumnI::addTupleCells(KivTupleCellArrayI* cells, KivInt row) const {
  KivInt referenced = getReferencedRow(row);
  getReferencedSet()->appendRowCells(cells, referenced);
}

void KivTupleRefDataColumnI::dump() const {
  std::cout << "["
            << "]" << std::endl;
}

// The tuple is looked up once and its rows are then found by position; a tuple unknown to the set
// removes nothing.
void KivTupleRefDataColumnI::removeByCells(KivTupleCellArrayI* cells) {
  KivInt position = findReferencedPosition(cells);
  if (position < 0) return;
  // From the last row down, so that the rows still to visit keep their numbers.
  for (KivInt r = values_.getSize() - 1; r >= 0; --r)
    if (values_[r] == position) removeAt(r);
}
