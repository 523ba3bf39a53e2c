#include "kiv/tuple_buffer.h"

#include <ostream>

#include "kiv/copy_table.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/scope_guard.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_path_buffer.h"
#include "kiv/tuple_schema.h"

KIV_RTTI_DEFINE(KivTupleBufferI, KivTupleI)

namespace {

constexpr const char* NoSuchPath = "KivTupleBufferI::getIntValue: buffer does not contains this path";
constexpr const char* NotValid = "KivTupleBufferI::makeTupleValue: tuple not valid";

template <class T>
T* tupleBufferCollectionOf(KivAny object) {
  return static_cast<T*>(static_cast<KivDataCollectionI*>(object));
}

}  // namespace

KivTupleBufferI::KivTupleBufferI(KivEnvI* env, KivTupleCollectionI* collection, KivInt index)
    : KivTupleI(env, collection, index), pathBuffer_(new (env) KivTuplePathBufferI(env)) {
  if (index >= 0 && collection) fillFromRow(collection, collection->getRowOfIndex(index));
}

KivTupleBufferI::KivTupleBufferI(KivEnvI* env, KivTupleCollectionI* collection, const KivTupleCellArrayI* cells)
    : KivTupleI(env, collection, -1), pathBuffer_(new (env) KivTuplePathBufferI(env)) {
  KivTupleSchemaI* schema = collection->getSchema();
  KivInt width = schema->getFlatSize();
  KivInt n = cells->getSize();
  KivOnUnwind dropBuffer([this] {
    delete pathBuffer_;
    pathBuffer_ = nullptr;
  });
  if (n == width) {
    for (KivInt f = 0; f < width; ++f) pathBuffer_->addPath(schema->getPathOfFlatIndex(f), (*cells)[f]);
  } else {
    // The cells are the key values, one per flat key position.
    const KivIntArray& keys = schema->getFlatKeyIndexes();
    for (KivInt i = 0, m = keys.getSize(); i < m; ++i) {
      const KivTupleCell& cell = (*cells)[i];
      pathBuffer_->addPath(schema->getPathOfFlatIndex(keys[i]), cell);
    }
  }
  pathBuffer_->setSorted(1);
}

KivTupleBufferI::~KivTupleBufferI() { releasePathBuffer(); }

void KivTupleBufferI::releasePathBuffer() {
  delete pathBuffer_;
  pathBuffer_ = nullptr;
}

KivTuplePathBufferI* KivTupleBufferI::ensurePathBuffer() {
  if (!pathBuffer_) pathBuffer_ = new (env_) KivTuplePathBufferI(env_);
  return pathBuffer_;
}

bool KivTupleBufferI::isComplete() const { return pathBuffer_ && pathBuffer_->isSorted() != 0; }

void KivTupleBufferI::fillFromRow(KivTupleCollectionI* collection, KivInt row) {
  KivTuplePathBufferI* buffer = ensurePathBuffer();
  KivTupleSchemaI* schema = collection->getSchema();
  KivOwned<KivTupleCellArrayI> cells(collection->getTupleCells(row));
  for (KivInt f = 0, width = cells->getSize(); f < width; ++f)
    buffer->addPath(schema->getPathOfFlatIndex(f), (*cells)[f]);
  buffer->setSorted(1);
}

void KivTupleBufferI::readRow(KivInt row) {
  ensurePathBuffer()->clear();
  fillFromRow(collection_, row);
  setIndex(row);
}

void KivTupleBufferI::copyFrom(const KivTupleI* tuple) {
  KivTuplePathBufferI* buffer = ensurePathBuffer();
  if (tuple->getTypeInfo() == KivTupleI::GetTypeInfo()) {
    buffer->clear();
    fillFromRow(tuple->getCollection(), tuple->getRow());
    return;
  }
  auto* other = static_cast<const KivTupleBufferI*>(tuple);
  if (other == this) return;
  buffer->clear();
  if (other->pathBuffer_) {
    buffer->merge(*other->pathBuffer_, -1);
    buffer->setSorted(other->pathBuffer_->isSorted());
  }
}

// ==== entries =====================================================================================

const KivTupleCell& KivTupleBufferI::entryCell(const KivIntArray& path) const {
  KivTuplePath* entry = pathBuffer_ ? pathBuffer_->find(path) : nullptr;
  if (!entry) throw KivWrongUsage(NoSuchPath);
  return entry->getCell();
}

const KivTupleCell* KivTupleBufferI::columnCell(KivInt position) const {
  KivTuplePath* entry = pathBuffer_ ? pathBuffer_->findColumn(position) : nullptr;
  return entry ? &entry->getCell() : nullptr;
}

void KivTupleBufferI::setIntValue(const KivIntArray& path, KivInt value) {
  KivIntArray positions = path;
  ensurePathBuffer()->setIntValue(positions, false, value);
}

void KivTupleBufferI::setNumValue(const KivIntArray& path, KivNum value) {
  KivIntArray positions = path;
  ensurePathBuffer()->setNumValue(positions, false, value);
}

void KivTupleBufferI::setAnyValue(const KivIntArray& path, KivAny object) {
  KivIntArray positions = path;
  ensurePathBuffer()->setAnyValue(positions, false, object);
}

void KivTupleBufferI::setIntValue(KivInt position, KivInt value) { ensurePathBuffer()->setIntValue(position, value); }
void KivTupleBufferI::setNumValue(KivInt position, KivNum value) { ensurePathBuffer()->setNumValue(position, value); }
void KivTupleBufferI::setAnyValue(KivInt position, KivAny object) { ensurePathBuffer()->setAnyValue(position, object); }

// ==== getters =====================================================================================

KivInt KivTupleBufferI::getIntValue(const KivIntArray& path) const { return entryCell(path).getIntValue(); }
KivNum KivTupleBufferI::getNumValue(const KivIntArray& path) const { return entryCell(path).getNumValue(); }
KivAny KivTupleBufferI::getAnyValue(const KivIntArray& path) const { return entryCell(path).getObject(); }

KivSymbol KivTupleBufferI::getSymbolValue(const KivIntArray& path) const {
  return KivSymbol(static_cast<KivSymbolI*>(entryCell(path).getObject()));
}

const char* KivTupleBufferI::getStringValue(const KivIntArray& path) const { return getSymbolValue(path).getName(); }

KivIntCollectionI* KivTupleBufferI::getIntCollectionValue(const KivIntArray& path) const {
  return tupleBufferCollectionOf<KivIntCollectionI>(entryCell(path).getObject());
}

KivNumCollectionI* KivTupleBufferI::getNumCollectionValue(const KivIntArray& path) const {
  return tupleBufferCollectionOf<KivNumCollectionI>(entryCell(path).getObject());
}

KivAnyCollectionI* KivTupleBufferI::getAnyCollectionValue(const KivIntArray& path) const {
  return tupleBufferCollectionOf<KivAnyCollectionI>(entryCell(path).getObject());
}

KivInt KivTupleBufferI::getIntValue(KivInt position) const {
  if (const KivTupleCell* cell = columnCell(position)) return cell->getIntValue();
  return KivTupleI::getIntValue(position);
}

KivNum KivTupleBufferI::getNumValue(KivInt position) const {
  if (const KivTupleCell* cell = columnCell(position)) return cell->getNumValue();
  return KivTupleI::getNumValue(position);
}

KivAny KivTupleBufferI::getAnyValue(KivInt position) const {
  if (const KivTupleCell* cell = columnCell(position)) return cell->getObject();
  return KivTupleI::getAnyValue(position);
}

KivSymbol KivTupleBufferI::getSymbolValue(KivInt position) const {
  if (const KivTupleCell* cell = columnCell(position)) return KivSymbol(static_cast<KivSymbolI*>(cell->getObject()));
  return KivTupleI::getSymbolValue(position);
}

const char* KivTupleBufferI::getStringValue(KivInt position) const { return getSymbolValue(position).getName(); }

KivIntCollectionI* KivTupleBufferI::getIntCollectionValue(KivInt position) const {
  if (const KivTupleCell* cell = columnCell(position))
    return tupleBufferCollectionOf<KivIntCollectionI>(cell->getObject());
  return KivTupleI::getIntCollectionValue(position);
}

KivNumCollectionI* KivTupleBufferI::getNumCollectionValue(KivInt position) const {
  if (const KivTupleCell* cell = columnCell(position))
    return tupleBufferCollectionOf<KivNumCollectionI>(cell->getObject());
  return KivTupleI::getNumCollectionValue(position);
}

KivAnyCollectionI* KivTupleBufferI::getAnyCollectionValue(KivInt position) const {
  if (const KivTupleCell* cell = columnCell(position))
    return tupleBufferCollectionOf<KivAnyCollectionI>(cell->getObject());
  return KivTupleI::getAnyCollectionValue(position);
}

KivTupleI* KivTupleBufferI::makeTupleValue(const KivIntArray&) const {
  throw KivWrongUsage("KivTupleBufferI::makeTupleValue is not implemented");
}

KivTupleI* KivTupleBufferI::makeTupleValue(KivInt position) const {
  if (position == -1) throw KivWrongUsage(NotValid);
  return KivTupleI::makeTupleValue(position);
}

KivTupleI* KivTupleBufferI::makeTupleValue(KivSymbol name) const { return makeTupleValue(columnOf(name)); }

// ==== the rest of the tuple interface =============================================================

void KivTupleBufferI::display(std::ostream& os) const {
  if (!pathBuffer_) throw KivWrongUsage("ASSERT FAILED: KivTuplePathBuffer: Using empty handle");
  pathBuffer_->display(os);
}

KivBool KivTupleBufferI::isBuffer() const { return 1; }

KivQelObject KivTupleBufferI::getMapIndex(const KivIntArray&) const {
  throw KivWrongUsage("KivTupleBufferI::getMapIndex : not implemented");
}

KivTupleCellArrayI* KivTupleBufferI::getCells() const {
  if (index_ == -1) return const_cast<KivTupleBufferI*>(this)->ensurePathBuffer()->makeCells(collection_);
  return KivTupleI::getCells();
}

KivTupleI* KivTupleBufferI::makeClone(KivEnvI* env) const {
  KivOwned<KivTupleBufferI> copy(new (env) KivTupleBufferI(env, collection_, -1));
  KivTupleSchemaI* schema = collection_ ? collection_->getSchema() : nullptr;
  const KivIntArray& collectionColumns = schema ? schema->getCollectionColumns() : KivIntArray();
  if (collectionColumns.isEmpty() || collectionColumns.getSize() == 0 || !pathBuffer_) {
    copy->copyFrom(this);
    return copy.release();
  }
  // Collection values are cloned into the new environment; everything else is shared.
  for (KivInt i = 0, n = pathBuffer_->getSize(); i < n; ++i) {
    KivTuplePath* entry = pathBuffer_->getPath(i);
    const KivTupleCell& cell = entry->getCell();
    const KivIntArray& path = entry->getPositions();
    if (cell.isInt()) {
      copy->setIntValue(path, cell.getWord());
    } else if (cell.isNum()) {
      copy->setNumValue(path, cell.getNum());
    } else if (cell.isAny()) {
      KivAny object = cell.getObject();
      if (object && collectionColumns.contains(schema->getFlatIndexOfPath(path)))
        object = KivMakeQelClone(env, static_cast<KivDataCollectionI*>(object));
      copy->setAnyValue(path, object);
    }
  }
  return copy.release();
}

void KivTupleBufferI::clear() {
  if (pathBuffer_) pathBuffer_->clear();
}

KivInt KivTupleBufferI::commit() { return collection_->getIndexOfRow(collection_->commitTuple(this)); }

// ==== handle ======================================================================================

KivTupleBuffer::~KivTupleBuffer() = default;

KivTuplePathBufferI* KivTupleBuffer::getPathBuffer() const {
  if (!impl_) throw KivEmptyHandleException("Using empty KivTupleBuffer handle");
  return getImpl()->getPathBuffer();
}
