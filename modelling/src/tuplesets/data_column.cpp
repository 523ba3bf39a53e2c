// Data columns of tuple collections.
#include "kiv/data_column.h"

#include <limits>
#include <ostream>
#include <sstream>
#include <vector>

#include "kiv/collection_exceptions.h"
#include "kiv/collection_handles.h"
#include "kiv/env.h"
#include "kiv/linear_expr.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_collection.h"

KIV_RTTI_DEFINE(KivIntDataColumnI, KivIntAbstractDataColumnI)
KIV_RTTI_DEFINE(KivNumDataColumnI, KivNumAbstractDataColumnI)
KIV_RTTI_DEFINE(KivAnyDataColumnI, KivAnyAbstractDataColumnI)

namespace {

constexpr KivInt PositionIndexBuckets = 31;
const char* const LockedMessage = "The Collection is referenced by another and is immutable";

// A NaN equals nothing, itself included, so a row that holds one is not found by value.
KivBool equalNums(KivNum a, KivNum b) { return a == b ? 1 : 0; }
// Object values match by address. KivAnyDataColumnI::add also tests for this function to recognize
// a table that compares this way.
KivBool equalWords(KivAny a, KivAny b) { return a == b ? 1 : 0; }

template <class Values>
void dataColumnPrintValues(std::ostream& os, const Values& values) {
  if (values.isEmpty()) return;
  os << "[";
  KivInt n = values.getSize();
  for (KivInt i = 0; i < n; ++i) {
    os << values[i];
    if (i + 1 < n) kiv_detail::printArraySeparator(os, i);
  }
  os << "]";
}

// Destroys the row arrays of a position index and empties it.
template <class Table>
void clearIndex(Table* table) {
  if (!table) return;
  // The table holds bare pointers to the row arrays, so they are deleted before the entries go.
  // The table itself stays: an index with no entries while the column has rows counts as out of
  // date, and the methods that use it rebuild it first.
  for (auto it = table->iterator(); it.ok(); ++it) delete it.getValue();
  table->clear();
}

// Takes the pointer by reference, so that the column's own slot becomes null and later calls see
// that there is no index.
template <class Table>
void destroyIndex(Table*& table) {
  if (!table) return;
  clearIndex(table);
  delete table;
  table = nullptr;
}

// Copy of a position index into another allocator (row arrays copied).
template <class Table>
Table* copyIndex(const Table* source, KivGenAlloc* alloc) {
  if (!source) return nullptr;
  auto* copy = new (alloc) Table(alloc, source->getBucketCount());
  // Keys are copied as they are, so in an object column both indexes point to the same objects.
  // The row arrays are new, because each index deletes its own.
  for (auto it = source->iterator(); it.ok(); ++it)
    copy->add(it.getKey(), new (alloc) KivArrayI(alloc, *it.getValue()));
  return copy;
}

// Rebuilds a position index from the values (created when missing).
template <class Table, class Values>
void rebuildIndex(Table*& table, const Values& values, KivGenAlloc* alloc) {
  // An existing table is reused, and with it its hash and equality functions.
  if (table)
    clearIndex(table);
  else
    table = new (alloc) Table(alloc, PositionIndexBuckets);
  KivInt n = values.getSize();
  // Rows are visited upwards, so the row array of each value is ascending. Values 5, 7, 5 give the
  // entries 5 with rows 0, 2 and 7 with row 1. A lookup result of 0 means that the key was found.
  for (KivInt r = 0; r < n; ++r) {
    KivArrayI* rows = nullptr;
    if (table->lookup(values[r], rows) == 0) {
      rows->add(r);
    } else {
      rows = new (alloc) KivArrayI(alloc, 0, 8);
      rows->add(r);
      table->add(values[r], rows);
    }
  }
}

// Inserts the row at its place in an ascending row array.
void insertAscending(KivIntArray& rows, KivInt row) {
  KivInt n = rows.getSize();
  // The append makes room, then the larger rows shift up by one. Putting 5 into 1, 4, 9 gives 1,
  // 4, 9, 5, then 1, 4, 9, 9, and ends as 1, 4, 5, 9.
  rows.add(row);
  KivInt i = n;
  while (i > 0 && rows[i - 1] > row) {
    rows[i] = rows[i - 1];
    --i;
  }
  rows[i] = row;
}

// The general update of a position index (every entry visited).
template <class Table, class Values, class Value, class Equal>
void updateIndex(Table*& table, const Values& values, KivGenAlloc* alloc, KivInt row, Value value, KivBool present,
                 Equal equal) {
  // The row's former value is not known here, as the caller has already overwritten it, so the row
  // is taken out of whichever entry lists it and then put under the new value. With 5 at rows 0, 2
  // and 7 at row 1, setting row 1 to 5 gives 5 at rows 0, 1, 2 and drops 7.
  if (!table) return;
  if (table->getEntryCount() == 0) {
    // The values already hold the change, so the rebuild covers it and nothing more may be added.
    rebuildIndex(table, values, alloc);
    return;
  }
  bool found = false;
  std::vector<Value> emptied;
  for (auto it = table->iterator(); it.ok(); ++it) {
    // A handle on the entry's own array: changes made through it are changes to the index.
    KivIntArray rows(it.getValue());
    rows.remove(row);
    if (present && equal(it.getKey(), value)) {
      insertAscending(rows, row);
      found = true;
    } else if (rows.getSize() == 0) {
      // Removing the entry here would alter the table under its iterator, so the key is noted and
      // removed after the loop.
      emptied.push_back(it.getKey());
    }
  }
  for (const Value& key : emptied) {
    KivArrayI* rows = nullptr;
    // The lookup fetches the array before the entry goes, since the array has to be deleted
    // separately. A key left without rows would still be seen by getMin and getMax.
    if (table->lookup(key, rows) == 0) {
      table->remove(key);
      delete rows;
    }
  }
  if (present && !found) {
    auto* rows = new (alloc) KivArrayI(alloc, 0, 8);
    rows->add(row);
    table->add(value, rows);
  }
}

// Appending row `row` (a new last row): only its value's entry changes.
template <class Table, class Values, class Value>
void indexAppendedRow(Table*& table, const Values& values, KivGenAlloc* alloc, KivInt row, Value value) {
  if (!table) return;
  if (table->getEntryCount() == 0) {
    // The values already contain the new row, so adding it again after the rebuild would list it
    // twice.
    rebuildIndex(table, values, alloc);
    return;
  }
  KivArrayI* rows = nullptr;
  if (table->lookup(value, rows) == 0) {
    // The new row is larger than those listed, so a plain append keeps the array ascending.
    rows->add(row);
    return;
  }
  rows = new (alloc) KivArrayI(alloc, 0, 8);
  rows->add(row);
  table->add(value, rows);
}

// A column's values and position index, released with the column (not while the environment ends).
template <class Values, class Table>
void releaseStorage(KivEnvI* env, Values& values, Table*& index) {
  if (env == nullptr || env->isEnding()) return;
  values.end();
  destroyIndex(index);
}

// New empty values; the index emptied.
template <class Values, class Table>
void emptyStorage(KivEnvI* env, Values& values, Table* index) {
  // The old array is ended and a new one made, where clearStorage keeps its array and sets the
  // size to 0.
  values.end();
  values = Values(KivEnv(env), 0);
  clearIndex(index);
}

// No rows left; refused while a tier references the column.
template <class Values, class Table>
void clearStorage(KivInt referenceCount, Values& values, Table* index) {
  if (referenceCount > 0) throw KivWrongUsage("Can not clear this column as it is referenced by a tier.");
  values.setSize(0);
  clearIndex(index);
}

// Completes a column's copy: the position index copied into alloc, the name given.
template <class Column, class Table>
Column* completeCopy(Column* copy, Table*& copyIndexSlot, const Table* index, KivGenAlloc* alloc, const char* name) {
  // Without a source index the slot becomes null, so the copy has an index exactly when the source
  // has one.
  copyIndexSlot = copyIndex(index, alloc);
  if (name) copy->setName(name);
  return copy;
}

// The tagged value of an object held by an any column.
KivObjectBase taggedObject(KivAny object) {
  // Null gets the collection tag with 0. Symbols and the three collection kinds are told apart by
  // type; another kind of object keeps its address under the same tag as null.
  if (!object) return KivObjectBase(KivTagAnyCollection, 0);
  auto* rtti = static_cast<KivRtti*>(object);
  if (rtti->isType(KivSymbolI::GetTypeInfo())) return KivObjectBase(static_cast<KivSymbolI*>(rtti));
  if (rtti->isType(KivIntCollectionI::GetTypeInfo()))
    return KivObjectBase(KivIntCollection(static_cast<KivIntCollectionI*>(rtti)));
  if (rtti->isType(KivNumCollectionI::GetTypeInfo()))
    return KivObjectBase(KivNumCollection(static_cast<KivNumCollectionI*>(rtti)));
  if (rtti->isType(KivAnyCollectionI::GetTypeInfo()))
    return KivObjectBase(KivAnyCollection(static_cast<KivAnyCollectionI*>(rtti)));
  return KivObjectBase(KivTagAnyCollection, reinterpret_cast<KivInt>(object));
}

// Leaves a quote open that printColumnEnd closes, so the value has to be printed between the two
// calls.
void printColumnStart(std::ostream& os, const KivDataCollectionI* column) {
  os << "Unknown reference, column: ";
  if (column && column->getName()) os << "\"" << column->getName() << "\"";
  os << " value: \"";
}

void printColumnEnd(std::ostream& os, const KivDiscreteDataCollectionI* referenced) {
  os << "\"";
  if (referenced && referenced->getName()) os << " not in \"" << referenced->getName() << "\"";
}

// The printout of a column's unknown reference.
template <class Column, class Value>
void printUnknownReference(std::ostream& os, const Column* column, const KivDiscreteDataCollectionI* referenced,
                           const Value& value) {
  printColumnStart(os, column);
  os << value;
  printColumnEnd(os, referenced);
}

// The printout of an exception kept in its text buffer.
template <class Exception>
const char* keptMessage(const Exception& e, std::string& text) {
  std::ostringstream os;
  e.print(os);
  // The returned pointer refers to this text, which belongs to the exception: it holds until the
  // next getMessage on the same exception or until the exception is destroyed.
  text = os.str();
  return text.c_str();
}

// A new array of the rows whose value passes the test, owned 1, or an empty handle owned 0.
template <class Values, class Keep>
KivIntArray selectRows(KivEnvI* env, const Values& values, Keep keep, KivBool& owned) {
  KivIntArray found;
  for (KivInt r = 0; r < values.getSize(); ++r) {
    if (keep(values[r])) {
      // Made at the first hit, so a search without result allocates nothing and leaves the caller
      // nothing to end.
      if (found.isEmpty()) found = KivIntArray(KivEnv(env), 0);
      found.add(r);
    }
  }
  owned = found.isEmpty() ? 0 : 1;
  return found;
}

// The index entry's rows (owned 0) or, without index, the found rows (owned 1).
template <class Column, class Value>
KivIntArray selectEqualRows(Column& column, Value value, KivBool& owned) {
  // An owned result is the caller's to end. One from the index is not: it is the index's own
  // array, which later changes to the column may alter or delete.
  if (auto* index = column.getPositionIndex()) {
    // No entries although there are rows means that the index was cleared or not yet filled, so it
    // is rebuilt before the lookup.
    if (index->getEntryCount() == 0 && column.getValues().getSize() > 0) column.rebuildPositionIndex();
    owned = 0;
    KivArrayI* rows = nullptr;
    if (column.getPositionIndex()->lookup(value, rows) != 0) return KivIntArray();
    return KivIntArray(rows);
  }
  KivIntArray found = column.findPositions(value);
  owned = found.isEmpty() ? 0 : 1;
  return found;
}

// Sets the referenced collection once and locks it.
template <class Column>
void linkReferencedCollection(Column* column, KivDiscreteDataCollectionI*& current,
                              KivDiscreteDataCollectionI* collection) {
  // Setting the same collection again does nothing; a different one, or null after a collection,
  // throws.
  if (current == collection) return;
  if (current) throw KivWrongUsage("reference is already set");
  current = collection;
  if (collection) collection->setReferencedBy(column);
}

template <class Column>
void checkEveryReference(const Column& column) {
  if (!column.hasReferencedCollection()) return;
  const auto& values = column.getValues();
  for (KivInt r = 0; r < values.getSize(); ++r) column.checkReference(values[r]);
}

}  // namespace

KivIntDataTableHash::KivIntDataTableHash(KivTableMemory memory, KivInt n)
    : KivEnvHashTable<KivInt, KivArrayI*>(memory, n, &KivHashInteger, &KivEqualKeys) {}
KivNumDataTableHash::KivNumDataTableHash(KivTableMemory memory, KivInt n)
    : KivEnvHashTable<KivNum, KivArrayI*>(memory, n, &KivHashFloat, &equalNums) {}
// Hashes and compares addresses. Collection columns use the constructor below with functions that
// look at content; hash and equality have to agree, or equal keys would land in different buckets.
KivAnyDataTableHash::KivAnyDataTableHash(KivTableMemory memory, KivInt n)
    : KivEnvHashTable<KivAny, KivArrayI*>(memory, n, &KivHashAddress, &equalWords) {}
KivAnyDataTableHash::KivAnyDataTableHash(KivTableMemory memory, KivInt n, HashFunction hash, EqualFunction equal)
    : KivEnvHashTable<KivAny, KivArrayI*>(memory, n, hash, equal) {}

// ---- shared base ---------------------------------------------------------------------------------

namespace kiv_detail {

template <class Base, class Traits>
typename KivDataColumnBase<Base, Traits>::Value KivDataColumnBase<Base, Traits>::getValueOfRow(KivInt row) const {
  // setAt and removeAt rely on this bounds test: they call the method before they change the
  // array.
  if (row < 0 || row >= values_.getSize()) throw KivIndexOutOfBoundsException(this, row);
  return values_[row];
}

template <class Base, class Traits>
KivIntArray KivDataColumnBase<Base, Traits>::findPositions(Value value) const {
  KivIntArray found;
  KivInt n = values_.getSize();
  for (KivInt r = 0; r < n; ++r) {
    if (Traits::equal(values_[r], value)) {
      if (found.isEmpty()) found = KivIntArray(KivEnv(this->env_), 0);
      found.add(r);
    }
  }
  return found;
}

// The template's members are defined in this source file, so the types used elsewhere have to be
// instantiated here for the linker to find them.
template class KivDataColumnBase<KivIntAbstractDataColumnI, IntColumnTraits>;
template class KivDataColumnBase<KivNumAbstractDataColumnI, NumColumnTraits>;
template class KivDataColumnBase<KivAnyAbstractDataColumnI, AnyColumnTraits>;

}  // namespace kiv_detail

// ---- unknown references --------------------------------------------------------------------------

static const char* const UnknownReferenceMessage = "Unknown reference in this column";

// Column and referenced collection are kept as pointers, and their names are read when the message
// is printed, so both must still exist then.
KivIntDataColumnI::UnknownReference::UnknownReference(const KivIntDataColumnI* column,
                                                      const KivDiscreteDataCollectionI* referenced, KivInt value)
    : KivException(UnknownReferenceMessage), column_(column), referenced_(referenced), value_(value) {}
KivIntDataColumnI::UnknownReference::~UnknownReference() = default;
void KivIntDataColumnI::UnknownReference::print(std::ostream& os) const {
  printUnknownReference(os, column_, referenced_, value_);
}
const char* KivIntDataColumnI::UnknownReference::getMessage() const { return keptMessage(*this, text_); }

KivNumDataColumnI::UnknownReference::UnknownReference(const KivNumDataColumnI* column,
                                                      const KivDiscreteDataCollectionI* referenced, KivNum value)
    : KivException(UnknownReferenceMessage), column_(column), referenced_(referenced), value_(value) {}
KivNumDataColumnI::UnknownReference::~UnknownReference() = default;
void KivNumDataColumnI::UnknownReference::print(std::ostream& os) const {
  printUnknownReference(os, column_, referenced_, value_);
}
const char* KivNumDataColumnI::UnknownReference::getMessage() const { return keptMessage(*this, text_); }

KivAnyDataColumnI::UnknownReference::UnknownReference(const KivAnyDataColumnI* column,
                                                      const KivDiscreteDataCollectionI* referenced, KivAny value)
    : KivException(UnknownReferenceMessage), column_(column), referenced_(referenced), value_(value) {}
KivAnyDataColumnI::UnknownReference::~UnknownReference() = default;
void KivAnyDataColumnI::UnknownReference::print(std::ostream& os) const {
  printUnknownReference(os, column_, referenced_, value_);
}
const char* KivAnyDataColumnI::UnknownReference::getMessage() const { return keptMessage(*this, text_); }

// ---- integer column ------------------------------------------------------------------------------

KivIntDataColumnI::KivIntDataColumnI(KivEnvI* env, KivInt size) : KivDataColumnBase(env) {
  values_ = KivIntArray(KivEnv(env), size > 0 ? size : 0);
}

KivIntDataColumnI::KivIntDataColumnI(KivEnvI* env, const KivIntArray& values, KivInt defaultValue)
    : KivDataColumnBase(env) {
  // Copies the array itself into the allocator of the given environment, which lets makeCopy bring
  // the values into another one.
  values_ = KivIntArray(new (env->getAllocator()) KivArrayI(env->getAllocator(), *values.getImpl()));
  setDefaultValue(defaultValue);
}

KivIntDataColumnI::~KivIntDataColumnI() { releaseStorage(env_, values_, positionIndex_); }

std::int32_t KivIntDataColumnI::getDataType() const { return KivDataTypeIntDataColumn; }
bool KivIntDataColumnI::isIntDataColumn() const { return true; }
void KivIntDataColumnI::display(std::ostream& os) const { dataColumnPrintValues(os, values_); }

KivIntDataColumnI* KivIntDataColumnI::makeClone() {
  auto* copy = new (env_) KivIntDataColumnI(env_, values_, defaultValue_);
  return completeCopy(copy, copy->positionIndex_, positionIndex_, env_->getAllocator(), getName());
}

KivIntDataColumnI* KivIntDataColumnI::makeCopy(KivEnvI* env) {
  // A default other than 0 is refused here, while makeClone takes the default along.
  if (defaultValue_ != 0) throw KivWrongUsage("cloning with defaultValue !!!");
  auto* copy = new (env) KivIntDataColumnI(env, values_, defaultValue_);
  return completeCopy(copy, copy->positionIndex_, positionIndex_, env->getAllocator(), getName());
}

void KivIntDataColumnI::empty() {
  checkMutable();
  emptyStorage(env_, values_, positionIndex_);
}

void KivIntDataColumnI::clearColumn() { clearStorage(referenceCount_, values_, positionIndex_); }

KivObjectBase KivIntDataColumnI::getValueAt(KivInt row) const { return KivObjectBase(getValueOfRow(row)); }

// Scans from row 0 and gives the first match, or -1. The position index is not used, so the cost
// grows with the number of rows; selectEqual is the method that uses the index.
KivInt KivIntDataColumnI::getIndex(KivInt value) const {
  KivInt n = values_.getSize();
  for (KivInt r = 0; r < n; ++r)
    if (values_[r] == value) return r;
  return -1;
}

KivInt KivIntDataColumnI::getIntValue(KivInt row) const { return getValueOfRow(row); }
KivNum KivIntDataColumnI::getNumValue(KivInt row) const { return static_cast<KivNum>(getValueOfRow(row)); }
KivIntArray KivIntDataColumnI::getArray() const { return values_; }
bool KivIntDataColumnI::contains(KivInt value) const { return getIndex(value) != -1; }
KivInt KivIntDataColumnI::getValue(KivInt row) const { return getValueOfRow(row); }
KivIntArray KivIntDataColumnI::getIndexes(KivInt value) const { return findPositions(value); }

void KivIntDataColumnI::checkReference(KivInt value) const {
  if (referencedCollection_ && referencedCollection_->getIndex(value) == -1)
    throw UnknownReference(this, referencedCollection_, value);
}

void KivIntDataColumnI::add(KivInt value) {
  // The check comes before any change, so an unknown reference leaves rows and index as they were.
  // The value is then appended before the index is touched, because a rebuild reads values_.
  checkReference(value);
  values_.add(value);
  indexAppendedRow(positionIndex_, values_, env_->getAllocator(), values_.getSize() - 1, value);
}

void KivIntDataColumnI::setAt(KivInt row, KivInt value) {
  checkMutable();
  checkReference(value);
  // An unchanged value needs no pass over the index. A bad row also throws here, before the write
  // below.
  if (getValueOfRow(row) == value) return;
  values_[row] = value;
  updatePositionIndex(row, value, 1);
}

void KivIntDataColumnI::removeAt(KivInt row) {
  checkMutable();
  (void)getValueOfRow(row);
  values_.removeRange(row, 1);
  // The later rows moved down: the index is emptied and rebuilt by its next use.
  clearIndex(positionIndex_);
}

void KivIntDataColumnI::updatePositionIndex(KivInt row, KivInt value, KivBool present) {
  updateIndex(positionIndex_, values_, env_->getAllocator(), row, value, present,
              [](KivInt a, KivInt b) { return a == b; });
}

// Creates the index when there is none, so a call also switches the column to indexed lookup.
void KivIntDataColumnI::rebuildPositionIndex() { rebuildIndex(positionIndex_, values_, env_->getAllocator()); }

void KivIntDataColumnI::makePositionIndex() {
  // The table starts without entries; the first lookup, append or change that meets it empty fills
  // it from the values.
  if (!positionIndex_)
    positionIndex_ = new (env_->getAllocator()) KivIntDataTableHash(env_->getAllocator(), PositionIndexBuckets);
}

// Afterwards selectEqual scans the rows and returns owned arrays, whereas clearPositionIndex keeps
// the table to be refilled at its next use.
void KivIntDataColumnI::dropPositionIndex() { destroyIndex(positionIndex_); }
void KivIntDataColumnI::clearPositionIndex() { clearIndex(positionIndex_); }

KivIntArray KivIntDataColumnI::selectEqual(KivInt value, KivBool& owned) {
  return selectEqualRows(*this, value, owned);
}

// A hash index cannot answer a range, so the rows are scanned with or without one, and a result
// with rows is a new array for the caller to end.
KivIntArray KivIntDataColumnI::selectAtLeast(KivInt value, KivBool& owned) const {
  return selectRows(
      env_, values_, [value](KivInt v) { return v >= value; }, owned);
}

KivIntArray KivIntDataColumnI::selectAtMost(KivInt value, KivBool& owned) const {
  return selectRows(
      env_, values_, [value](KivInt v) { return v <= value; }, owned);
}

namespace {

// The value that beats every other (start when the column is empty): over the index keys when there
// is an index, over the rows otherwise.
template <class Better>
KivInt extremeValue(const KivIntDataColumnI& column, KivInt start, Better better) {
  KivInt best = start;
  if (column.hasPositionIndex()) {
    // An emptied index has no keys and would give start, so it is refilled first.
    if (column.getPositionIndex()->getEntryCount() == 0 && column.getValues().getSize() > 0)
      const_cast<KivIntDataColumnI&>(column).rebuildPositionIndex();
    // Keys are the distinct values, so a repeated value is compared once. This depends on
    // updateIndex dropping keys that have no rows left.
    for (auto it = column.getPositionIndex()->iterator(); it.ok(); ++it)
      if (better(it.getKey(), best)) best = it.getKey();
    return best;
  }
  const KivIntArray& values = column.getValues();
  for (KivInt r = 0; r < values.getSize(); ++r)
    if (better(values[r], best)) best = values[r];
  return best;
}

}  // namespace

KivInt KivIntDataColumnI::getMin() const {
  return extremeValue(*this, KivIntMax, [](KivInt a, KivInt b) { return a < b; });
}

// For 3, 9, 4 without an index the best value goes from -KivIntMax to 3, then to 9, and stays
// there. An empty column gives -KivIntMax, as it gives KivIntMax in getMin, so callers who need to
// know must test for rows.
KivInt KivIntDataColumnI::getMax() const {
  return extremeValue(*this, -KivIntMax, [](KivInt a, KivInt b) { return a > b; });
}

void KivIntDataColumnI::setDefaultValue(KivInt value) {
  checkMutable();
  // Rows already in the column keep their values.
  defaultValue_ = value;
}

void KivIntDataColumnI::setReferencedCollection(KivDiscreteDataCollectionI* collection) {
  linkReferencedCollection(this, referencedCollection_, collection);
}

void KivIntDataColumnI::checkReferences() const { checkEveryReference(*this); }

// ---- float column --------------------------------------------------------------------------------

KivNumDataColumnI::KivNumDataColumnI(KivEnvI* env, KivInt size) : KivDataColumnBase(env) {
  values_ = KivNumArray(KivEnv(env), size > 0 ? size : 0);
}

KivNumDataColumnI::KivNumDataColumnI(KivEnvI* env, const KivNumArray& values, KivNum defaultValue)
    : KivDataColumnBase(env) {
  values_ = KivNumArray(new (env->getAllocator()) KivArrayI(env->getAllocator(), *values.getImpl()));
  setDefaultValue(defaultValue);
}

KivNumDataColumnI::~KivNumDataColumnI() { releaseStorage(env_, values_, positionIndex_); }

std::int32_t KivNumDataColumnI::getDataType() const { return KivDataTypeNumDataColumn; }
bool KivNumDataColumnI::isNumDataColumn() const { return true; }
void KivNumDataColumnI::display(std::ostream& os) const { dataColumnPrintValues(os, values_); }

KivNumDataColumnI* KivNumDataColumnI::makeClone() {
  auto* copy = new (env_) KivNumDataColumnI(env_, values_, 0.0);
  return completeCopy(copy, copy->positionIndex_, positionIndex_, env_->getAllocator(), getName());
}

KivNumDataColumnI* KivNumDataColumnI::makeCopy(KivEnvI* env) {
  auto* copy = new (env) KivNumDataColumnI(env, values_, 0.0);
  return completeCopy(copy, copy->positionIndex_, positionIndex_, env->getAllocator(), getName());
}

void KivNumDataColumnI::empty() {
  checkMutable();
  emptyStorage(env_, values_, positionIndex_);
}

void KivNumDataColumnI::clearColumn() { clearStorage(referenceCount_, values_, positionIndex_); }

KivObjectBase KivNumDataColumnI::getValueAt(KivInt row) const { return KivObjectBase(getValueOfRow(row)); }

// Compares exactly, without a tolerance, so values that differ just by rounding do not match.
KivInt KivNumDataColumnI::getIndex(KivNum value) const {
  KivInt n = values_.getSize();
  for (KivInt r = 0; r < n; ++r)
    if (values_[r] == value) return r;
  return -1;
}

KivInt KivNumDataColumnI::getIntValue(KivInt row) const {
  KivNum x = getValueOfRow(row);
  // Refuses to round: 3.0 gives 3, while 2.5 throws.
  if (!KivIsExactInteger(x)) throw KivWrongUsage("KivNumDataColumnI::getIntValue: num is not integer");
  return static_cast<KivInt>(x);
}

KivNum KivNumDataColumnI::getNumValue(KivInt row) const { return getValueOfRow(row); }
KivNumArray KivNumDataColumnI::getArray() const { return values_; }
bool KivNumDataColumnI::contains(KivNum value) const { return getIndex(value) != -1; }
KivNum KivNumDataColumnI::getValue(KivInt row) const { return getValueOfRow(row); }
KivIntArray KivNumDataColumnI::getIndexes(KivNum value) const { return findPositions(value); }

void KivNumDataColumnI::checkReference(KivNum value) const {
  if (referencedCollection_ && referencedCollection_->getIndex(value) == -1)
    throw UnknownReference(this, referencedCollection_, value);
}

void KivNumDataColumnI::add(KivNum value) {
  checkReference(value);
  values_.add(value);
  indexAppendedRow(positionIndex_, values_, env_->getAllocator(), values_.getSize() - 1, value);
}

void KivNumDataColumnI::setAt(KivInt row, KivNum value) {
  // Refused while another collection references this column, so that values looked up here do not
  // change under it.
  if (referenceCount_ > 0) throw KivWrongUsage(LockedMessage);
  checkReference(value);
  if (getValueOfRow(row) == value) return;
  values_[row] = value;
  updatePositionIndex(row, value, 1);
}

void KivNumDataColumnI::removeAt(KivInt row) {
  checkMutable();
  (void)getValueOfRow(row);
  values_.removeRange(row, 1);
  // Rows after the removed one have new numbers, so the entries are dropped rather than corrected.
  clearIndex(positionIndex_);
}

void KivNumDataColumnI::updatePositionIndex(KivInt row, KivNum value, KivBool present) {
  updateIndex(positionIndex_, values_, env_->getAllocator(), row, value, present,
              [](KivNum a, KivNum b) { return a == b; });
}

void KivNumDataColumnI::rebuildPositionIndex() { rebuildIndex(positionIndex_, values_, env_->getAllocator()); }

void KivNumDataColumnI::makePositionIndex() {
  if (!positionIndex_)
    positionIndex_ = new (env_->getAllocator()) KivNumDataTableHash(env_->getAllocator(), PositionIndexBuckets);
}

void KivNumDataColumnI::dropPositionIndex() { destroyIndex(positionIndex_); }
void KivNumDataColumnI::clearPositionIndex() { clearIndex(positionIndex_); }

KivIntArray KivNumDataColumnI::selectEqual(KivNum value, KivBool& owned) {
  return selectEqualRows(*this, value, owned);
}

KivIntArray KivNumDataColumnI::selectAtLeast(KivNum value, KivBool& owned) const {
  return selectRows(
      env_, values_, [value](KivNum v) { return v >= value; }, owned);
}

KivIntArray KivNumDataColumnI::selectAtMost(KivNum value, KivBool& owned) const {
  return selectRows(
      env_, values_, [value](KivNum v) { return v <= value; }, owned);
}

void KivNumDataColumnI::setDefaultValue(KivNum value) {
  checkMutable();
  defaultValue_ = value;
}

void KivNumDataColumnI::setReferencedCollection(KivDiscreteDataCollectionI* collection) {
  linkReferencedCollection(this, referencedCollection_, collection);
}

void KivNumDataColumnI::checkReferences() const { checkEveryReference(*this); }

// ---- object column -------------------------------------------------------------------------------

KivAnyDataColumnI::KivAnyDataColumnI(KivEnvI* env, KivInt size) : KivDataColumnBase(env) {
  // No default symbol is made without rows. KivCollectionColumnI passes size 0 for this reason to
  // the base and sets its own default and rows.
  if (size <= 0) {
    values_ = KivAnyArray(KivEnv(env), 0);
    return;
  }
  defaultValue_ = env->makeSymbol("");
  values_ = KivAnyArray(KivEnv(env), size);
  for (KivInt r = 0; r < size; ++r) values_[r] = defaultValue_;
}

KivAnyDataColumnI::KivAnyDataColumnI(KivEnvI* env, const KivAnyArray& values, KivAny defaultValue)
    : KivDataColumnBase(env) {
  // The array is copied but the objects are not: both columns then point to the same ones.
  // KivCollectionColumnI copies its collections in its own constructor instead.
  values_ = KivAnyArray(new (env->getAllocator()) KivArrayI(env->getAllocator(), *values.getImpl()));
  defaultValue_ = defaultValue;
}

KivAnyDataColumnI::~KivAnyDataColumnI() { releaseStorage(env_, values_, positionIndex_); }

std::int32_t KivAnyDataColumnI::getDataType() const { return KivDataTypeAnyDataColumn; }
bool KivAnyDataColumnI::isAnyDataColumn() const { return true; }
void KivAnyDataColumnI::display(std::ostream& os) const { dataColumnPrintValues(os, values_); }

KivAnyDataColumnI* KivAnyDataColumnI::makeClone() {
  auto* copy = new (env_) KivAnyDataColumnI(env_, values_, nullptr);
  return completeCopy(copy, copy->positionIndex_, positionIndex_, env_->getAllocator(), getName());
}

KivAnyDataColumnI* KivAnyDataColumnI::makeCopy(KivEnvI* env) {
  auto* copy = new (env) KivAnyDataColumnI(env, values_, nullptr);
  return completeCopy(copy, copy->positionIndex_, positionIndex_, env->getAllocator(), getName());
}

void KivAnyDataColumnI::empty() {
  checkMutable();
  emptyStorage(env_, values_, positionIndex_);
}

void KivAnyDataColumnI::clearColumn() { clearStorage(referenceCount_, values_, positionIndex_); }

// Used by getIndex, findPositions and removeValue. It compares addresses here;
// KivCollectionColumnI replaces it with a comparison of content, so those methods need not be
// written twice.
bool KivAnyDataColumnI::sameValue(KivAny a, KivAny b) const { return a == b; }

KivObjectBase KivAnyDataColumnI::getValueAt(KivInt row) const { return taggedObject(getValueOfRow(row)); }

KivInt KivAnyDataColumnI::getIndex(KivAny value) const {
  KivInt n = values_.getSize();
  for (KivInt r = 0; r < n; ++r)
    if (sameValue(values_[r], value)) return r;
  return -1;
}

// Goes through getValue rather than getValueOfRow, so that a collection column's clone of the
// default on read also happens here.
KivAny KivAnyDataColumnI::getAnyValue(KivInt row) const { return getValue(row); }
KivAnyArray KivAnyDataColumnI::getArray() const { return values_; }
bool KivAnyDataColumnI::contains(KivAny value) const { return getIndex(value) != -1; }
KivAny KivAnyDataColumnI::getValue(KivInt row) const { return getValueOfRow(row); }
KivIntArray KivAnyDataColumnI::getIndexes(KivAny value) const { return findPositions(value); }

// Same loop as in the base template, but with sameValue, so that a collection column finds rows of
// equal content.
KivIntArray KivAnyDataColumnI::findPositions(KivAny value) const {
  KivIntArray found;
  KivInt n = values_.getSize();
  for (KivInt r = 0; r < n; ++r) {
    if (sameValue(values_[r], value)) {
      if (found.isEmpty()) found = KivIntArray(KivEnv(env_), 0);
      found.add(r);
    }
  }
  return found;
}

void KivAnyDataColumnI::checkReference(KivAny value) const {
  if (referencedCollection_ && referencedCollection_->getIndex(value) == -1)
    throw UnknownReference(this, referencedCollection_, value);
}

void KivAnyDataColumnI::add(KivAny value) {
  checkReference(value);
  values_.add(value);
  // The short way costs one lookup, the general one a visit to every entry. It is taken for a
  // filled table that compares by address; otherwise updatePositionIndex returns when there is no
  // table, rebuilds an empty one or goes through the entries.
  if (positionIndex_ && positionIndex_->getEntryCount() > 0 && positionIndex_->getEqualFunction() == &equalWords)
    indexAppendedRow(positionIndex_, values_, env_->getAllocator(), values_.getSize() - 1, value);
  else
    updatePositionIndex(values_.getSize() - 1, value, 1);
}

void KivAnyDataColumnI::addAll(KivDiscreteDataCollectionI* collection) {
  if (!collection) return;
  // The size is read once, so adding a column to itself ends after the original rows. Each value
  // goes through add with its reference check; if one is refused, those before it stay.
  KivInt n = collection->getSize();
  for (KivInt i = 0; i < n; ++i) add(collection->getAnyValue(i));
}

void KivAnyDataColumnI::setAt(KivInt row, KivAny value) {
  if (referenceCount_ > 0) throw KivWrongUsage(LockedMessage);
  checkReference(value);
  // Compared by address, not by sameValue: another object with equal content still replaces the
  // old one.
  if (getValueOfRow(row) == value) return;
  values_[row] = value;
  updatePositionIndex(row, value, 1);
}

void KivAnyDataColumnI::removeAt(KivInt row) {
  checkMutable();
  (void)getValueOfRow(row);
  values_.removeRange(row, 1);
  clearIndex(positionIndex_);
}

void KivAnyDataColumnI::removeValue(KivAny value) {
  checkMutable();
  // Works from the last row down, since a removal shifts just the rows already visited. With a, b,
  // a and value a, rows 2 and 0 go and b remains; the index is then cleared once.
  KivInt r = values_.getSize();
  bool removed = false;
  while (r-- > 0) {
    if (sameValue(values_[r], value)) {
      values_.removeRange(r, 1);
      removed = true;
    }
  }
  if (removed) clearIndex(positionIndex_);
}

void KivAnyDataColumnI::updatePositionIndex(KivInt row, KivAny value, KivBool present) {
  if (!positionIndex_) return;
  // Entries are compared with the table's own function, by address or by content, so the update
  // finds the same entry as a lookup would.
  auto equal = positionIndex_->getEqualFunction();
  updateIndex(positionIndex_, values_, env_->getAllocator(), row, value, present,
              [equal](KivAny a, KivAny b) { return equal(a, b) != 0; });
}

void KivAnyDataColumnI::rebuildPositionIndex() {
  // The table has to come from makePositionIndex, which a collection column overrides to install
  // content functions; rebuildIndex on a null table would create one that compares addresses.
  if (!positionIndex_) makePositionIndex();
  rebuildIndex(positionIndex_, values_, env_->getAllocator());
}

void KivAnyDataColumnI::makePositionIndex() {
  if (!positionIndex_)
    positionIndex_ = new (env_->getAllocator()) KivAnyDataTableHash(env_->getAllocator(), PositionIndexBuckets);
}

void KivAnyDataColumnI::dropPositionIndex() { destroyIndex(positionIndex_); }
void KivAnyDataColumnI::clearPositionIndex() { clearIndex(positionIndex_); }

KivIntArray KivAnyDataColumnI::selectEqual(KivAny value, KivBool& owned) {
  return selectEqualRows(*this, value, owned);
}

void KivAnyDataColumnI::setDefaultValue(KivAny value) {
  checkMutable();
  defaultValue_ = value;
}

void KivAnyDataColumnI::setReferencedCollection(KivDiscreteDataCollectionI* collection) {
  linkReferencedCollection(this, referencedCollection_, collection);
}

// Serves a link set after rows were added: setReferencedCollection does not test existing values,
// while this does and throws at the first unknown one.
void KivAnyDataColumnI::checkReferences() const { checkEveryReference(*this); }
