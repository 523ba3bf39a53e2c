/*
 * Stores the tuples of a map as rows of one tuple collection, while a separate integer map, the
 * row map, turns index keys into row numbers. An access goes from keys to index positions, from
 * there through the nested levels of the row map to a row, and then to the cells of that row.
 * Reads and writes by row live in the abstract class, which holds the collection; the concrete
 * class adds and owns the row map. Both parts must agree: each leaf of the row map has to name an
 * existing row, so they are created, numbered and copied together. If a key is an expression,
 * reading builds a sub-map expression instead of a tuple.
 */
#include "kiv/tuple_map.h"

#include <ostream>

#include "kiv/array.h"
#include "kiv/collection_column.h"
#include "kiv/data_column.h"
#include "kiv/end_collection_callback.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/int_fixed_array.h"
#include "kiv/owned.h"
#include "kiv/scope_guard.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_sub_map_expr.h"
#include "tuple_column_kind.h"

namespace {

KivTupleCollectionI* checkedCollection(KivTupleCollectionI* collection) {
  if (!collection) throw KivWrongUsage("Empty Handle in KivAbstractTupleMapI::KivAbstractTupleMapI");
  return collection;
}

// Both constructors rely on this check, as they pass a null indexer to the base when the row map
// is null and so get as far as this error.
KivMapI* checkedRowMap(KivMapI* rowMap) {
  if (!rowMap) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getTotalSize");
  return rowMap;
}

// One default row per item of the row map.
KivTupleCollectionI* newRows(KivEnvI* env, KivMapI* rowMap, KivTupleSchemaI* schema) {
  return new (env) KivTupleCollectionI(env, schema, checkedRowMap(rowMap)->getTotalSize());
}

KivTupleI* tupleOf(const KivQelObject& value) {
  if (value.getTag() != KivTagTuple || value.getPointer() == nullptr)
    throw KivWrongUsage("KivTupleMapI::setAt element types mismatch");
  return static_cast<KivTupleI*>(value.getPointer());
}

// Gives every leaf item of a row map the next row number.
class RowNumbering : public KivMapLeafVisitor {
public:
  void visitItems(void*, KivArrayI* items) override {
    for (KivInt i = 0, n = items->getSize(); i < n; ++i) items->get<KivInt>(i) = next_++;
  }
  // Not stopping early matters, because an unvisited leaf would keep a value that is no row
  // number.
  bool isDone() const override { return false; }

private:
  KivInt next_ = 0;
};

}  // namespace

// ==== the abstract map of tuples ===================================================================

KIV_RTTI_DEFINE(KivAbstractTupleMapI, KivAbstractMapI)

KivAbstractTupleMapI::KivAbstractTupleMapI(KivEnvI* env, KivDiscreteDataCollectionI* indexer,
                                           KivTupleCollectionI* collection)
    : KivAbstractTupleMapI(env, indexer, checkedCollection(collection)->makeCopy(env), AdoptTag{}) {}

// Takes over the given collection without copying it; the public constructor passes a copy here,
// so the caller's collection is left alone.
KivAbstractTupleMapI::KivAbstractTupleMapI(KivEnvI* env, KivDiscreteDataCollectionI* indexer,
                                           KivTupleCollectionI* collection, AdoptTag)
    : KivAbstractMapI(env, indexer), tuples_(collection) {
  KivAddCollectionReference(env_, tuples_);
}

KivAbstractTupleMapI::~KivAbstractTupleMapI() { releaseTuples(); }

void KivAbstractTupleMapI::releaseTuples() {
  KivTupleCollectionI* tuples = tuples_;
  // Cleared before the release, so a second call does nothing. That happens regularly, since the
  // derived and the base destructor both call this method.
  tuples_ = nullptr;
  // While the environment is ending, the collection is not touched here.
  if (!tuples || env_->isEnding()) return;
  if (KivEndCollectionCallbackI* callback = env_->getEndCollectionCallback())
    callback->removeReference(tuples);
  else
    delete tuples;
}

KivRttiEnvObjectI* KivAbstractTupleMapI::makeQelClone(KivEnvI* env) { return makeCopy(env); }

void KivAbstractTupleMapI::setTuples(KivTupleCollectionI* collection) {
  // Without this test, setting the same collection again would release it and then keep a dangling
  // pointer.
  if (collection == tuples_) return;
  releaseTuples();
  tuples_ = collection;
  KivAddCollectionReference(env_, tuples_);
}

// Index -1 means the new tuple stands on no row until getAtRow() places it.
KivTupleI* KivAbstractTupleMapI::makeTuple() { return tuples_->makeTuple(-1); }

// With reference columns the row is written as one line of cells taken from the path buffer.
// Otherwise the buffer is pointed at the row for the commit, and its own index is restored
// afterwards, even if the commit throws.
void KivAbstractTupleMapI::setAtRow(KivInt row, KivTupleBufferI* buffer) {
  if (tuples_->hasReferenceColumns()) {
    tuples_->setLine(row, tuples_->getCellsOfPathBuffer(buffer->getPathBuffer()));
    return;
  }
  const KivInt saved = buffer->getIndex();
  KivAtScopeExit restore([&] { buffer->setIndex(saved); });
  buffer->setIndex(row);
  tuples_->commitTuple(buffer);
}

namespace {

// A collection column keeps a copy of another set's collection: each set releases what it holds.
void setCollectionCopyAt(KivCollectionColumnI* column, KivInt row, KivAny value) {
  KivDiscreteDataCollectionI* given = KivCellCollection(value);
  if (given == nullptr) {
    column->setAt(row, value);
    return;
  }
  // The copy stays owned here until setAt() has returned, so a throw frees it; after that the
  // column holds it.
  KivOwned<KivDataCollectionI> copy(given->makeCopy(column->getEnv()));
  column->setAt(row, copy.get());
  (void)copy.release();
}

}  // namespace

void KivAbstractTupleMapI::setAtRow(KivInt row, KivTupleI* tuple) {
  if (tuple->isBuffer()) return setAtRow(row, static_cast<KivTupleBufferI*>(tuple));
  KivTupleCollectionI* source = tuple->getCollection();
  // A reference column on either side rules out the column-by-column copy below, so the whole line
  // of cells is set instead.
  if (source->hasReferenceColumns() || tuples_->hasReferenceColumns()) {
    tuples_->setLine(row, source->getTupleCellsCached(tuple->getRow()));
    return;
  }
  const KivInt from = tuple->getRow();
  // One flat index f serves both collections, so the source needs the same flat columns in the
  // same order. The target column's type decides which getter is used on the source.
  for (KivInt f = 0, width = tuples_->getFlatWidth(); f < width; ++f) {
    KivDiscreteDataCollectionI* in = source->getFlatDataColumn(f);
    KivDiscreteDataCollectionI* out = tuples_->getFlatDataColumn(f);
    if (out->isIntDataColumn())
      static_cast<KivIntDataColumnI*>(out)->setAt(row, in->getIntValue(from));
    else if (out->isNumDataColumn())
      static_cast<KivNumDataColumnI*>(out)->setAt(row, in->getNumValue(from));
    else if (out->isType(KivCollectionColumnI::GetTypeInfo()) && static_cast<KivCollectionColumnI*>(out)->ownsValues())
      setCollectionCopyAt(static_cast<KivCollectionColumnI*>(out), row, in->getAnyValue(from));
    else
      static_cast<KivAnyDataColumnI*>(out)->setAt(row, in->getAnyValue(from));
  }
}

void KivAbstractTupleMapI::setAtRow(KivInt row, const KivQelObject& value) { setAtRow(row, tupleOf(value)); }

void KivAbstractTupleMapI::getAtRow(KivInt row, KivTupleI* tuple) {
  if (tuple->isBuffer()) {
    static_cast<KivTupleBufferI*>(tuple)->readRow(row);
    return;
  }
  // A tuple made for another collection is moved to this one first, as the index set next is a
  // position in tuples_.
  if (tuple->getCollection() != tuples_) tuple->setCollection(tuples_, true);
  tuple->setIndex(tuples_->rowToPosition(row));
}

KivQelObject KivAbstractTupleMapI::getAtRow(KivInt row) {
  KivTupleI* tuple = makeTuple();
  getAtRow(row, tuple);
  return KivQelObject(KivTuple(tuple));
}

// ==== the map of tuples ==============================================================================

KIV_RTTI_DEFINE(KivTupleMapI, KivAbstractTupleMapI)

KivTupleMapI::KivTupleMapI(KivEnvI* env, KivMapI* rowMap, KivTupleSchemaI* schema)
    : KivAbstractTupleMapI(env, rowMap ? rowMap->getFirstIndexer() : nullptr, newRows(env, rowMap, schema), AdoptTag{}),
      rowMap_(rowMap) {
  // The new rows exist already, one per leaf item, so the numbers 0 to size - 1 match them
  // exactly.
  numberRows();
}

// Copies the collection but does not number the row map: its leaves must already hold the matching
// row numbers, as a clone from makeCopy() does.
KivTupleMapI::KivTupleMapI(KivEnvI* env, KivMapI* rowMap, KivTupleCollectionI* collection)
    : KivAbstractTupleMapI(env, rowMap ? rowMap->getFirstIndexer() : nullptr, collection), rowMap_(rowMap) {
  checkedRowMap(rowMap);
}

KivTupleMapI::~KivTupleMapI() {
  delete rowMap_;
  rowMap_ = nullptr;
  delete indexPositions_;
  indexPositions_ = nullptr;
  releaseTuples();
}

void KivTupleMapI::numberRows() {
  RowNumbering numbering;
  KivMapI::visitLeafItems(rowMap_, &numbering, nullptr);
}

KivDiscreteDataCollectionI* KivTupleMapI::getIndexer(KivInt i) { return rowMap_->getIndexer(i); }
const char* KivTupleMapI::getName() const { return rowMap_->getName(); }
void KivTupleMapI::setName(const char* name) { rowMap_->setName(name); }
KivInt KivTupleMapI::getNbDim() const { return rowMap_->getNbDim(); }
KivInt KivTupleMapI::getTotalSize() { return rowMap_->getTotalSize(); }
KivInt KivTupleMapI::getSize() const { return rowMap_->getSize(); }

// Each level but the last holds a pointer to the next map, and the last holds the row number. In a
// 2 by 3 map numbered in index order, positions 1 and 2 pick the second inner map and its third
// item, row 5. One position per dimension is required.
KivInt KivTupleMapI::getRowAt(const KivIntFixedArray& positions) const {
  KivMapI* level = rowMap_;
  const KivInt last = rowMap_->getNbDim() - 1;
  for (KivInt d = 0; d < last; ++d) level = static_cast<KivMapI*>(level->getAtAbsoluteIndex(positions[d]).getPointer());
  return level->getAtAbsoluteIndex(positions[last]).getInt();
}

KivIntFixedArray KivTupleMapI::getIndexPositions(const KivQelObjectArray& keys) {
  const KivInt n = getNbDim();
  // One array is created on first use and shared by later calls, so the next call overwrites
  // positions returned earlier. Use them before converting other keys.
  if (!indexPositions_) indexPositions_ = KivIntFixedArray(env_, n).getImpl();
  KivIntFixedArray positions(indexPositions_);
  for (KivInt d = 0; d < n; ++d) positions[d] = getIndexPosition(keys.get(d), d);
  return positions;
}

KivQelObject KivTupleMapI::getAt(const KivQelObjectArray& keys) {
  const KivInt n = keys.getSize();
  KivInt expressions = 0;
  KivEnvI* env = nullptr;
  for (KivInt i = 0; i < n; ++i) {
    const KivQelObject key = keys.get(i);
    // A single expression key makes the whole access symbolic; plain keys beside it are wrapped as
    // map indexes too.
    if (key.getTag() & KivTagObject) ++expressions;
    if (!env && key.holdsExtractable() && key.getExtractable()) env = key.getExtractable()->getEnv();
  }
  if (expressions == 0) {
    KivTupleI* tuple = makeTuple();
    getAt(keys, tuple);
    return KivQelObject(KivTuple(tuple));
  }
  // The expression is created in the environment of the first key that has one, and in the map's
  // own environment if none does.
  if (!env) env = env_;
  // The first key forms the root and each further key adds one sub-map level. At least one key is
  // present here, because an expression was counted.
  KivTupleSubMapExprI* expression = new (env) KivTupleSubMapRootI(env, env->makeMapIndex(keys.get(0)), this);
  for (KivInt i = 1; i < n; ++i) expression = expression->makeSub(env->makeMapIndex(keys.get(i)));
  return KivQelObject(static_cast<KivExtractableI*>(expression));
}

void KivTupleMapI::setAt(const KivQelObjectArray& keys, const KivQelObject& value) { setAt(keys, tupleOf(value)); }
void KivTupleMapI::setAt(const KivIntFixedArray& positions, const KivQelObject& value) {
  setAtRow(getRowAt(positions), value);
}
KivQelObject KivTupleMapI::getAt(const KivIntFixedArray& positions) { return getAtRow(getRowAt(positions)); }
void KivTupleMapI::setAt(const KivIntFixedArray& positions, KivTupleI* tuple) { setAtRow(getRowAt(positions), tuple); }
void KivTupleMapI::getAt(const KivIntFixedArray& positions, KivTupleI* tuple) { getAtRow(getRowAt(positions), tuple); }
void KivTupleMapI::setAt(const KivQelObjectArray& keys, KivTupleI* tuple) { setAt(getIndexPositions(keys), tuple); }
void KivTupleMapI::getAt(const KivQelObjectArray& keys, KivTupleI* tuple) { getAt(getIndexPositions(keys), tuple); }

void KivTupleMapI::display(std::ostream& os) const {
  os << "KivTupleMapI" << '\n';
  tuples_->display(os);
  os << '\n';
}

void KivTupleMapI::copyContent(KivAbstractMapI* source) {
  if (!source || !source->isType(KivTupleMapI::GetTypeInfo()))
    throw KivWrongUsage("bad type for KivTupleMapI::copyContent");
  KivTupleCollectionI* other = static_cast<KivTupleMapI*>(source)->tuples_;
  // Rows are copied by number, so both sides need the same row count and an equal schema. The row
  // maps are neither compared nor changed.
  if (other->getSize() != tuples_->getSize() || !(*other->getSchema() == *tuples_->getSchema()))
    throw KivWrongUsage("KivTupleMapI::copyContent");
  for (KivInt row = 0, n = other->getSize(); row < n; ++row) tuples_->setLine(row, other->getTupleCellsCached(row));
}

KivTupleMapI* KivTupleMapI::makeClone() { return makeCopy(env_); }

KivTupleMapI* KivTupleMapI::makeCopy(KivEnvI* env) {
  KivOwned<KivMapI> rowMap(rowMap_->makeClone());
  // The constructor copies tuples_ itself, and the cloned row map keeps its row numbers, so both
  // halves of the copy still match. The clone is released only once the new map owns it; if
  // construction throws, KivOwned frees it.
  auto* copy = new (env) KivTupleMapI(env, rowMap.get(), tuples_);
  (void)rowMap.release();
  return copy;
}

KivTupleMapI* KivMakeTupleMap(KivEnvI* env, const KivArray& indexSets, KivTupleSchemaI* schema) {
  // The leaves must be integers, since the constructor writes row numbers into them.
  KivOwned<KivMapI> rowMap(KivMapI::makeFromIndexSets(env, indexSets, KivTagInt));
  auto* map = new (env) KivTupleMapI(env, rowMap.get(), schema);
  (void)rowMap.release();
  return map;
}
