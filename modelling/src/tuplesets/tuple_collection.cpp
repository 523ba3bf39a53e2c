// Tuple collections: construction, storage columns, flat view, reference tables, rows as cells,
// clearing, copies and ending.
#include "kiv/tuple_collection.h"

#include <atomic>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "kiv/collection_column.h"
#include "kiv/collection_exceptions.h"
#include "kiv/data_column.h"
#include "kiv/end_collection_callback.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_change_listener.h"
#include "tuple_column_kind.h"

KIV_RTTI_DEFINE(KivTupleCollectionI, KivAnyCollectionI)

namespace {

[[noreturn]] void tupleCollectionNegativeIndex() {
  throw KivWrongUsage("ASSERT FAILED: Index out of bounds operation: negative index");
}

[[noreturn]] void tupleCollectionIndexBeyondSize() {
  throw KivWrongUsage(
      "ASSERT FAILED: X& KivArray::operator[] (KivAny i) : Out of bounds operation: index superior to size of array");
}

}  // namespace

// ---- construction --------------------------------------------------------------------------------

KivTupleCollectionI::KivTupleCollectionI(KivEnvI* env, KivTupleSchemaI* schema, NoStorage)
    : KivAnyCollectionI(env), dependents_(KivEnv(env), 0), columns_(KivEnv(env), 0), schema_(schema) {
  if (schema == nullptr) throw KivWrongUsage("KivTupleCollectionI: null schema");
  if (!schema->hasFlatPaths()) schema->buildCollectionTables();
}

KivTupleCollectionI::KivTupleCollectionI(KivEnvI* env, KivTupleSchemaI* schema, KivInt size)
    : KivTupleCollectionI(env, schema, NoStorage{}) {
  init(env, schema, size);
  finishConstruction(env);
}

void KivTupleCollectionI::finishConstruction(KivEnvI* env) {
  flatDataColumns_ = buildFlatDataColumns();
  KivAddCollectionReference(env, schema_);
}

namespace {
// The schema to use in env for a schema of another environment.
KivTupleSchemaI* importSchema(KivEnvI* env, KivTupleSchemaI* schema) {
  if (schema->getEnv() == env) return schema;
  return schema->makeQelClone(env);
}
}  // namespace

KivTupleCollectionI::KivTupleCollectionI(KivEnvI* env, KivTupleCollectionI* other)
    : KivTupleCollectionI(env, importSchema(env, other->schema_), NoStorage{}) {
  // The nested collections are copied level by level, each made with no storage and given copies
  // of its source's columns, then finished from the deepest up: a deep collection takes no call
  // per level.
  std::vector<std::pair<KivTupleCollectionI*, KivTupleCollectionI*>> levels{{this, other}};
  for (std::size_t k = 0; k < levels.size(); ++k) levels[k].first->copyStorageColumns(env, levels[k].second, levels);
  for (std::size_t k = levels.size(); k-- > 0;) {
    KivTupleCollectionI* level = levels[k].first;
    level->flatDataColumns_ = level->buildFlatDataColumns();
    if (level->hasReferenceColumns_) level->buildReferenceTables();
    KivAddCollectionReference(env, level->schema_);
  }
}

void KivTupleCollectionI::copyStorageColumns(
    KivEnvI* env, KivTupleCollectionI* source,
    std::vector<std::pair<KivTupleCollectionI*, KivTupleCollectionI*>>& nested) {
  hasReferenceColumns_ = source->hasReferenceColumns_;
  hasNestedReferences_ = source->hasNestedReferences_;
  size_ = source->size_;
  for (KivInt i = 0, n = source->getColumnCount(); i < n; ++i) {
    KivDiscreteDataCollectionI* column = source->getColumn(i);
    KivTupleCollectionI* sourceLevel = nestedLevel(column);
    if (!sourceLevel) {
      auto* copy = static_cast<KivDiscreteDataCollectionI*>(column->makeCopy(env));
      columns_.add(copy);
      // The copy of a reference column refers to the same set and holds a lock on it as well.
      if (copy->isTupleRefDataColumn())
        static_cast<KivTupleRefDataColumnI*>(copy)->getReferencedSet()->setReferencedBy(this);
      continue;
    }
    auto* level = new (env) KivTupleCollectionI(env, schema_->getSubSchema(i), NoStorage{});
    level->owner_ = this;
    columns_.add(level);
    if (const char* name = sourceLevel->getName()) level->setName(name);
    nested.emplace_back(level, sourceLevel);
  }
}

KivTupleCollectionI* KivTupleCollectionI::nestedLevel(KivDiscreteDataCollectionI* column) {
  if (column == nullptr || column->getDataType() != KivDataTypeTupleCollection) return nullptr;
  return static_cast<KivTupleCollectionI*>(column);
}

void KivTupleCollectionI::forEachLevel(const std::function<void(KivTupleCollectionI*)>& visit, bool referenced) {
  std::vector<KivTupleCollectionI*> levels{this};
  while (!levels.empty()) {
    KivTupleCollectionI* level = levels.back();
    levels.pop_back();
    visit(level);
    if (!level->schema_->hasTupleColumns()) continue;
    for (KivInt i = level->getColumnCount(); i-- > 0;) {
      KivDiscreteDataCollectionI* column = level->getColumn(i);
      if (KivTupleCollectionI* nested = nestedLevel(column))
        levels.push_back(nested);
      else if (referenced && column != nullptr && column->isTupleRefDataColumn())
        levels.push_back(static_cast<KivTupleRefDataColumnI*>(column)->getReferencedSet());
    }
  }
}

KivTupleCollectionI::~KivTupleCollectionI() {
  if (env_ == nullptr || env_->isEnding()) return;
  // 1. listeners
  if (changeNotifier_) {
    changeNotifier_->collectionEnded(this);
    if (ownListener_) changeNotifier_->removeListener(ownListener_);
  }
  // 2. locks held on referenced collections
  if (hasReferenceColumns_) {
    for (KivInt i = 0; i < getColumnCount(); ++i) {
      KivDiscreteDataCollectionI* column = getColumn(i);
      if (column != nullptr && column->isTupleRefDataColumn())
        static_cast<KivTupleRefDataColumnI*>(column)->getReferencedSet()->setReferencedBy(nullptr);
    }
  }
  // 3. indexes
  dropLookupIndex();
  // 4. storage. The nested collections below this one first leave their parents' columns, so that
  // none deletes another in its own destruction, and are deleted one after another: a deep
  // collection takes no call per level.
  std::vector<KivTupleCollectionI*> nested;
  forEachLevel([&](KivTupleCollectionI* level) {
    if (level != this) nested.push_back(level);
  });
  for (KivTupleCollectionI* level : nested)
    for (KivInt i = 0; i < level->getColumnCount(); ++i)
      if (nestedLevel(level->getColumn(i))) level->columns_[i] = nullptr;
  for (KivInt i = 0; i < getColumnCount(); ++i)
    if (nestedLevel(getColumn(i))) columns_[i] = nullptr;
  for (KivTupleCollectionI* level : nested) delete level;
  for (KivInt i = 0; i < getColumnCount(); ++i) delete getColumn(i);
  columns_.end();
  // 5, 6. scratch arrays; a normalized tuple still held is reported (never raised from here)
  if (normalizedCells_) {
    env_->getErrorStream() << "Problem with the normalized tuple" << std::endl;
    if (normalizedCells_ != currentCells_ && normalizedCells_ != keyCellsScratch_ &&
        normalizedCells_ != cellsScratch_ && normalizedCells_ != pathCellsScratch_ &&
        normalizedCells_ != existingCells_)
      delete normalizedCells_;
    normalizedCells_ = nullptr;
  }
  delete currentCells_;
  delete keyCellsScratch_;
  delete cellsScratch_;
  delete pathCellsScratch_;
  // 7.
  delete existingCells_;
  delete flatDataColumns_;
  delete cellToReferenceColumn_;
  delete storedCellPositions_;
  if (ownListener_) {
    if (ownListener_->isType(KivTupleSetChangeListenerI::GetTypeInfo()))
      static_cast<KivTupleSetChangeListenerI*>(ownListener_)->detach();
    delete ownListener_;
  }
  delete changeNotifier_;
  // 8.
  KivRemoveCollectionReference(env_, schema_);
  // 9. registered tuple objects, last first; the list is forgotten first so that they find
  // nothing to unregister from.
  if (!dependents_.isEmpty()) {
    KivArray dependents = dependents_;
    dependents_ = KivArray();
    for (KivInt i = dependents.getSize() - 1; i >= 0; --i) delete static_cast<KivRttiEnvObjectI*>(dependents[i]);
    dependents.end();
  }
  // 10.
  rowTuples_.end();
}

void KivTupleCollectionI::init(KivEnvI* env, KivTupleSchemaI* schema, KivInt size) {
  if (columns_.getSize() > 0) throw KivWrongUsage("TupleSet has already been initialized");
  schema_ = schema;
  // The nested collections are made level by level, each with no storage at first and given its
  // columns here, then finished from the deepest up (a level's flat columns are those of its own
  // columns and of its nested collections' flat columns): a deep schema takes no call per level.
  std::vector<KivTupleCollectionI*> levels{this};
  for (std::size_t k = 0; k < levels.size(); ++k) levels[k]->addStorageColumns(env, size, levels);
  for (std::size_t k = levels.size() - 1; k > 0; --k) levels[k]->finishConstruction(env);
  setSize(size);
}

void KivTupleCollectionI::addStorageColumns(KivEnvI* env, KivInt size, std::vector<KivTupleCollectionI*>& nested) {
  KivInt n = schema_->getNbColumns();
  for (KivInt i = 0; i < n; ++i) {
    KivColumnDefinitionI* definition = schema_->getColumn(i);
    std::int32_t type = definition->getType();
    KivDiscreteDataCollectionI* indexer = nullptr;
    if (!definition->getDimensions().isEmpty() && definition->getDimensions().getSize() > 0)
      indexer = static_cast<KivDiscreteDataCollectionI*>(definition->getDimensions()[0]);
    KivDiscreteDataCollectionI* column;
    switch (type) {
      case KivColumnInt:
        column = new (env) KivIntDataColumnI(env, size);
        break;
      case KivColumnNum:
        column = new (env) KivNumDataColumnI(env, size);
        break;
      case KivColumnTuple: {
        auto* level = new (env) KivTupleCollectionI(env, schema_->getSubSchema(i), NoStorage{});
        level->owner_ = this;
        nested.push_back(level);
        column = level;
        break;
      }
      case KivColumnIntCollection:
        column = new (env) KivIntCollectionColumnI(env, indexer, size);
        break;
      case KivColumnNumCollection:
        column = new (env) KivNumCollectionColumnI(env, indexer, size);
        break;
      case KivColumnSymbolCollection:
        column = new (env) KivAnyCollectionColumnI(env, size);
        break;
      case KivColumnAny:
      case KivColumnSymbol:
        column = new (env) KivAnyDataColumnI(env, size);
        break;
      default:
        throw KivWrongUsage("KivTupleCollectionI::init : column type is unknown");
    }
    if (const char* name = definition->getNameText()) column->setName(name);
    columns_.add(column);
  }
}

void KivTupleCollectionI::setSize(KivInt size) {
  forEachLevel([size](KivTupleCollectionI* level) { level->size_ = size; });
}

std::uint64_t KivTupleCollectionI::nextSerial() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void KivTupleCollectionI::columnOutOfBounds(KivInt i) {
  if (i < 0) tupleCollectionNegativeIndex();
  tupleCollectionIndexBeyondSize();
}

void KivTupleCollectionI::setKeyColumnsFlag(KivInt flag) {
  if (schema_ == nullptr) return;
  const KivIntArray& keys = schema_->getKeyIndexes();
  if (keys.isEmpty()) return;
  for (KivInt k = 0, n = keys.getSize(); k < n; ++k)
    if (KivDiscreteDataCollectionI* column = getColumn(keys[k])) column->setKeyColumnFlag(flag);
}

KivDiscreteDataCollectionI* KivTupleCollectionI::getFlatDataColumn(KivInt f) const {
  return static_cast<KivDiscreteDataCollectionI*>(flatDataColumns_->get(f));
}

KivInt KivTupleCollectionI::getFlatWidth() const {
  return flatDataColumns_ ? flatDataColumns_->getSize() : schema_->getFlatSize();
}

KivInt KivTupleCollectionI::columnFlatWidth(KivInt i) const {
  KivDiscreteDataCollectionI* column = getColumn(i);
  if (column->isTupleRefDataColumn()) return static_cast<KivTupleRefDataColumnI*>(column)->getReferencedWidth();
  if (column->getDataType() == KivDataTypeTupleCollection)
    return static_cast<KivTupleCollectionI*>(column)->getFlatWidth();
  return 1;
}

namespace {
// The flat columns of a nested or referenced collection: those it keeps (they are current, each
// change of its columns rebuilds them), else a new array that `built` owns.
const KivAnyFixedArrayI& flatColumnsOf(const KivTupleCollectionI* collection, KivOwned<KivAnyFixedArrayI>& built) {
  if (KivAnyFixedArrayI* kept = collection->getFlatDataColumns()) return *kept;
  built.reset(collection->buildFlatDataColumns());
  return *built;
}
}  // namespace

KivAnyFixedArrayI* KivTupleCollectionI::buildFlatDataColumns() const {
  auto* flat = new (env_) KivAnyFixedArrayI(env_);
  KivInt n = getColumnCount();
  if (!schema_->hasTupleColumns()) {
    for (KivInt i = 0; i < n; ++i) flat->add(getColumn(i));
    return flat;
  }
  KivInt width = schema_->getFlatSize();
  KivInt p = 0;
  for (KivInt i = 0; i < n && p < width; ++i) {
    KivDiscreteDataCollectionI* column = getColumn(i);
    if (column->isTupleRefDataColumn()) {
      KivTupleCollectionI* referenced = static_cast<KivTupleRefDataColumnI*>(column)->getReferencedSet();
      KivOwned<KivAnyFixedArrayI> built;
      const KivAnyFixedArrayI& sub = flatColumnsOf(referenced, built);
      flat->addAll(sub);
      p += sub.getSize();
    } else if (column->getDataType() == KivDataTypeTupleCollection) {
      auto* nested = static_cast<KivTupleCollectionI*>(column);
      KivOwned<KivAnyFixedArrayI> built;
      flat->addAll(flatColumnsOf(nested, built));
      p += nested->getSchema()->getFlatSize();
    } else {
      flat->add(column);
      p += 1;
    }
  }
  return flat;
}

void KivTupleCollectionI::buildReferenceTables() {
  KivInt width = getFlatWidth();
  delete cellToReferenceColumn_;
  cellToReferenceColumn_ = nullptr;
  getSizedCurrentCells();
  auto* toReference = new (env_) KivIntFixedArrayI(env_, width);
  for (KivInt f = 0; f < width; ++f) (*toReference)[f] = -1;
  KivInt p = 0;
  for (KivInt i = 0; i < getColumnCount(); ++i) {
    KivInt w = columnFlatWidth(i);
    if (getColumn(i)->isTupleRefDataColumn())
      for (KivInt k = 0; k < w; ++k) (*toReference)[p + k] = i;
    p += w;
  }
  cellToReferenceColumn_ = toReference;

  delete storedCellPositions_;
  storedCellPositions_ = nullptr;
  KivIntArray stored(KivEnv(env_), 0);
  p = 0;
  for (KivInt i = 0; i < getColumnCount(); ++i) {
    KivDiscreteDataCollectionI* column = getColumn(i);
    KivInt w = columnFlatWidth(i);
    if (column->isTupleRefDataColumn()) {
      const KivIntArray& keys =
          static_cast<KivTupleRefDataColumnI*>(column)->getReferencedSet()->getSchema()->getFlatKeyIndexes();
      for (KivInt k = 0; k < keys.getSize(); ++k) stored.add(p + keys[k]);
    } else {
      for (KivInt k = 0; k < w; ++k) stored.add(p + k);
    }
    p += w;
  }
  auto* positions = new (env_) KivIntFixedArrayI(env_, stored.getSize());
  for (KivInt k = 0; k < stored.getSize(); ++k) (*positions)[k] = stored[k];
  stored.end();
  storedCellPositions_ = positions;

  // A nested collection's flag covers the collections nested in it.
  resolvesNestedRows_ = false;
  for (KivInt i = 0; i < getColumnCount() && !resolvesNestedRows_; ++i)
    if (KivTupleCollectionI* nested = nestedLevel(getColumn(i)))
      resolvesNestedRows_ = nested->hasReferenceColumns_ != 0;
}

// The nested and referenced collections on the way to the value are entered in a loop: a long
// chain of sets referring to one another takes no call per link.
KivInt KivTupleCollectionI::resolveRow(KivInt f, KivInt r) const {
  if (!hasReferenceColumns_ || !cellToReferenceColumn_) return r;
  const KivTupleCollectionI* level = this;
  while (true) {
    KivInt c = level->cellToReferenceColumn_ ? (*level->cellToReferenceColumn_)[f] : -1;
    if (c == -1) {
      // A position outside the reference columns holds its value at this row, unless a nested
      // collection that covers it has reference columns below.
      if (level->cellToReferenceColumn_ && !level->resolvesNestedRows_) return r;
      KivInt o = 0;
      KivInt i = 0;
      for (KivInt w; f >= o + (w = level->columnFlatWidth(i)); ++i) o += w;
      const KivTupleCollectionI* nested = nestedLevel(level->getColumn(i));
      if (!nested) return r;
      level = nested;
      f -= o;
      continue;
    }
    auto* reference = static_cast<KivTupleRefDataColumnI*>(level->getColumn(c));
    if (r >= reference->getSize()) return -1;
    KivTupleCollectionI* target = reference->getReferencedSet();
    r = target->positionToRow(reference->getValue(r));
    if (!target->hasReferenceColumns()) return r;
    for (KivInt i = 0; i < c; ++i) f -= level->columnFlatWidth(i);
    level = target;
  }
}

KivTupleCollectionI* KivTupleCollectionI::getTupleColumn(KivInt i) const {
  if (i == -1) throw KivWrongUsage("can not get negative column of tupleSet");
  KivDiscreteDataCollectionI* column = getColumn(i);
  if (column->getDataType() == KivDataTypeTupleCollection) return static_cast<KivTupleCollectionI*>(column);
  if (column->isTupleRefDataColumn()) return static_cast<KivTupleRefDataColumnI*>(column)->getReferencedSet();
  throw KivWrongUsage("Bad Column type : Not TupleColumn.");
}

KivTupleCollectionI* KivTupleCollectionI::getTupleColumnAtPath(KivInt n, const KivInt* positions) const {
  const KivTupleCollectionI* collection = this;
  for (KivInt k = 0; k < n; ++k) collection = collection->getTupleColumn(positions[k]);
  return const_cast<KivTupleCollectionI*>(collection);
}

KivTupleCellArrayI* KivTupleCollectionI::makeDefaultValue() const {
  if (hasReferenceColumns_) throw KivWrongUsage("KivTupleCollectionI::makeDefaultValue has reference");
  KivInt n = flatDataColumns_->getSize();
  KivTupleCellArrayI* cells = newCells(n);
  for (KivInt f = 0; f < n; ++f) {
    KivDiscreteDataCollectionI* column = getFlatDataColumn(f);
    if (column->getDataType() == KivDataTypeIntDataColumn)
      (*cells)[f] = KivTupleCell::makeInt(static_cast<KivIntDataColumnI*>(column)->getDefaultValue());
    else if (column->getDataType() == KivDataTypeNumDataColumn)
      (*cells)[f] = KivTupleCell::makeNum(static_cast<KivNumDataColumnI*>(column)->getDefaultValue());
    else if (column->isType(KivAnyDataColumnI::GetTypeInfo()))
      (*cells)[f] = KivTupleCell::makeAny(static_cast<KivAnyDataColumnI*>(column)->getDefaultValue());
    else
      (*cells)[f] = KivTupleCell::makeAny(nullptr);
  }
  return cells;
}

KivInt KivTupleCollectionI::getCellPosition(const KivTupleCellArrayI* cells, KivInt c) const {
  if (cells->getSize() == getFlatWidth()) return c;
  if (!givesReferencesByKey()) return schema_->getFlatKeyIndexes()[c];
  KivInt p = 0;
  for (KivInt i = 0; i < c; ++i) p += columnFlatWidth(i);
  return p;
}

// ---- rows as cells -------------------------------------------------------------------------------

KivTupleCellArrayI* KivTupleCollectionI::newCells(KivInt n) const {
  return new (env_->getAllocator()) KivTupleCellArrayI(env_->getAllocator(), n);
}

void KivTupleCollectionI::replaceCells(KivTupleCellArrayI*& slot, KivTupleCellArrayI* cells) {
  if (slot == cells) return;
  delete slot;
  slot = cells;
}

void KivTupleCollectionI::appendRowCells(KivTupleCellArrayI* cells, KivInt row) const {
  // The array grows once by the row's width and each cell is written in its place.
  const KivInt base = cells->getSize();
  cells->resize(base + getFlatWidth());
  if (!hasReferenceColumns_) {
    KivInt n = flatDataColumns_->getSize();
    for (KivInt f = 0; f < n; ++f) {
      KivDiscreteDataCollectionI* column = getFlatDataColumn(f);
      (*cells)[base + f] = KivTupleColumnKind::of(column).cellOfRow(column, row);
    }
    return;
  }
  // The nested collections, and the referenced sets that have reference columns themselves, are
  // entered by the walk, not by their columns' kinds: a deep collection or a long chain of sets
  // takes no call per level. The rows of the collections under way wait in `outer`; the columns of
  // a referenced set without reference columns are its flat columns.
  KivInt current = row;
  std::vector<KivInt> outer;
  forEachNestedColumnCells(
      0, [&](const KivTupleCollectionI*, KivInt) { outer.push_back(current); },
      [&](const KivTupleColumnKind& kind, KivTupleCollectionI*, KivDiscreteDataCollectionI* column, KivInt a) {
        if (!column->isTupleRefDataColumn()) {
          (*cells)[base + a] = kind.cellOfRow(column, current);
          return KivInt{1};
        }
        auto* reference = static_cast<KivTupleRefDataColumnI*>(column);
        const KivTupleCollectionI* referenced = reference->getReferencedSet();
        const KivInt referencedRow = reference->getReferencedRow(current);
        const KivInt w = referenced->getFlatWidth();
        for (KivInt k = 0; k < w; ++k) {
          KivDiscreteDataCollectionI* flat = referenced->getFlatDataColumn(k);
          (*cells)[base + a + k] = KivTupleColumnKind::of(flat).cellOfRow(flat, referencedRow);
        }
        return w;
      },
      [&](const KivTupleCollectionI*) {
        current = outer.back();
        outer.pop_back();
      },
      [&](KivTupleRefDataColumnI* reference) -> const KivTupleCollectionI* {
        KivTupleCollectionI* referenced = reference->getReferencedSet();
        if (!referenced->hasReferenceColumns_) return nullptr;
        const KivInt referencedRow = reference->getReferencedRow(current);
        outer.push_back(current);
        current = referencedRow;
        return referenced;
      });
}

KivTupleCellArrayI* KivTupleCollectionI::getTupleCells(KivInt row) const {
  KivOwned<KivTupleCellArrayI> cells(newCells(0));
  appendRowCells(cells.get(), row);
  return cells.release();
}

KivTupleCellArrayI* KivTupleCollectionI::getTupleCellsCached(KivInt row) {
  if (row < 0 || row >= size_) throw KivIndexOutOfBoundsException(this, row);
  if (!currentCells_) currentCells_ = newCells(0);
  currentCells_->clear();
  appendRowCells(currentCells_, row);
  return currentCells_;
}

KivTupleCellArrayI* KivTupleCollectionI::getSizedCurrentCells() {
  KivInt width = getFlatWidth();
  if (!currentCells_)
    currentCells_ = newCells(width);
  else if (currentCells_->getSize() != width)
    currentCells_->resize(width);
  return currentCells_;
}

// ---- data collection operations ------------------------------------------------------------------

std::int32_t KivTupleCollectionI::getDataType() const { return KivDataTypeTupleCollection; }
bool KivTupleCollectionI::isTupleCollection() const { return true; }
bool KivTupleCollectionI::isArrayLike() const { return true; }

KivTupleCollectionI* KivTupleCollectionI::makeQelClone(KivEnvI* env) { return makeCopy(env); }

KivTupleCollectionI* KivTupleCollectionI::makeClone() {
  auto* copy = new (env_) KivTupleCollectionI(env_, this);
  if (getName()) copy->setName(getName());
  return copy;
}

KivTupleCollectionI* KivTupleCollectionI::makeCopy(KivEnvI* env) {
  KivTupleSchemaI* schema = schema_->makeQelClone(env);
  auto* copy = new (env) KivTupleCollectionI(env, schema, 0);
  if (size_ > 0) {
    KivOwned<KivTupleCellArrayI> cells(new (env->getAllocator()) KivTupleCellArrayI(env->getAllocator(), 0));
    for (KivInt row = 0; row < size_; ++row) {
      cells->copyFrom(*getTupleCellsCached(row));
      copy->adaptCells(cells.get(), nullptr);
      copy->addCells(cells.get());
    }
  }
  if (getName()) copy->setName(getName());
  return copy;
}

void KivTupleCollectionI::display(std::ostream& os) const {
  const char* name = getName();
  os << (name ? name : "TABLE") << " = " << std::endl;
  for (KivInt i = 0; i < getColumnCount(); ++i) {
    KivDiscreteDataCollectionI* column = getColumn(i);
    os << "| ";
    if (column->getName())
      os << column->getName();
    else
      os << "NoName(" << i << ")";
    if (column->isTupleRefDataColumn()) {
      const char* referenced = static_cast<KivTupleRefDataColumnI*>(column)->getReferencedSet()->getName();
      os << "referencing: " << (referenced ? referenced : "a set");
    }
    os << " |";
  }
  os << std::endl;
  auto* self = const_cast<KivTupleCollectionI*>(this);
  for (KivInt row = 0; row < size_; ++row) self->getTupleCellsCached(row)->display(os);
  os << std::endl;
}

KivDataIterator* KivTupleCollectionI::iterator(KivGenAlloc*) {
  throw KivNotImplemented("KivTupleCollectionI::iter: NOT IMPLEMENTED");
}

KivInt KivTupleCollectionI::getIndex(KivObjectBase value) const {
  return getIndex(static_cast<KivAny>(value.getPointer()));
}

KivInt KivTupleCollectionI::getIndex(KivAny) const {
  throw KivNotImplemented("KivTupleCollectionI::getIndex is not implemented");
}

KivAnyArray KivTupleCollectionI::getArray() const {
  throw KivNotImplemented("KivTupleCollectionI::getArray is not implemented");
}

bool KivTupleCollectionI::contains(KivAny) const {
  throw KivNotImplemented("KivTupleCollectionI::contains is not implemented");
}

KivAny KivTupleCollectionI::getValue(KivInt) const {
  throw KivNotImplemented("KivTupleCollectionI::getValue is not implemented");
}

KivTupleCollectionChangeNotifierI* KivTupleCollectionI::getChangeNotifier() { return changeNotifier_; }
KivBool KivTupleCollectionI::hasKeys() const { return 0; }
KivInt KivTupleCollectionI::rowToPosition(KivInt row) const { return row; }
KivInt KivTupleCollectionI::positionToRow(KivInt position) const { return position; }

bool KivTupleCollectionI::rowsEqual(KivInt a, KivInt b) {
  if (a == b) return true;
  KivInt n = flatDataColumns_->getSize();
  for (KivInt f = 0; f < n; ++f) {
    KivInt ra = resolveRow(f, a);
    KivInt rb = resolveRow(f, b);
    KivDiscreteDataCollectionI* column = getFlatDataColumn(f);
    if (!KivTupleColumnKind::of(column).sameRows(column, ra, rb)) return false;
  }
  return true;
}

void KivTupleCollectionI::checkNotLocked() const {
  if (referenceCount_ > 0)
    throw KivDataCollection::ImmutableException(const_cast<KivTupleCollectionI*>(this)->dropIndexes());
}

// The walks below reach the columns of every nested collection through forEachLevelColumn: a deep
// collection takes no call per level.
void KivTupleCollectionI::clearSelectIndexes() {
  forEachLevelColumn(
      [](const KivTupleColumnKind& kind, KivDiscreteDataCollectionI* column) { kind.clearPositionIndex(column); });
}

void KivTupleCollectionI::dropSelectIndexes() {
  forEachLevelColumn(
      [](const KivTupleColumnKind& kind, KivDiscreteDataCollectionI* column) { kind.dropPositionIndex(column); });
}

void KivTupleCollectionI::checkClearable() const {
  auto* self = const_cast<KivTupleCollectionI*>(this);
  self->forEachLevel([](KivTupleCollectionI* level) { level->checkNotLocked(); });
  self->forEachLevelColumn(
      [](const KivTupleColumnKind& kind, KivDiscreteDataCollectionI* column) { kind.checkClearable(column); });
}

void KivTupleCollectionI::clear() {
  // Every column, nested ones included, is checked before any is cleared.
  checkClearable();
  // The lookup index describes the old rows.
  dropLookupIndex();
  forEachLevelColumn([](const KivTupleColumnKind& kind, KivDiscreteDataCollectionI* column) { kind.clear(column); });
  clearSelectIndexes();
  setSize(0);
}

KivTupleCollectionI* KivTupleCollectionI::dropIndexes() {
  dropLookupIndex();
  return this;
}

// ---- reference declarations ----------------------------------------------------------------------

void KivTupleCollectionI::setTupleReferences(const KivIntArray& columns, const KivArray& referenced) {
  if (columns.isEmpty() || referenced.isEmpty() || columns.getSize() != referenced.getSize())
    throw KivWrongUsage("KivTupleCollectionI::setTupleReferences: size problem");
  KivInt n = columns.getSize();
  if (!hasOwnReferenceColumns()) {
    // The rows of a nested collection are those of the collection it is nested in.
    const KivTupleCollectionI* top = this;
    while (top->owner_) top = top->owner_;
    if (size_ > 0 && top->getTypeInfo() != KivTupleCollectionI::GetTypeInfo())
      throw KivWrongUsage("Can not set reference on an non empty Set");
    // A collection referring to this one, or to one it is nested in, reads its columns through its
    // own flat view: while one does, no column is replaced by a reference column.
    for (KivInt i = 0; i < n; ++i) {
      auto* t = static_cast<KivDiscreteDataCollectionI*>(referenced[i]);
      if (!t || !t->isTupleSet()) continue;
      for (const KivTupleCollectionI* level = this; level; level = level->owner_) level->checkNotLocked();
      break;
    }
    // The reference columns are made, and point the rows present at their tuples, before any
    // column is replaced.
    std::vector<KivOwned<KivTupleRefDataColumnI>> made(static_cast<std::size_t>(n));
    for (KivInt i = 0; i < n; ++i) {
      auto* t = static_cast<KivDiscreteDataCollectionI*>(referenced[i]);
      if (t && t->isTupleSet())
        made[static_cast<std::size_t>(i)].reset(
            new (env_) KivTupleRefDataColumnI(env_, static_cast<KivTupleCollectionI*>(t), size_));
    }
    if (size_ > 0) referToRowsPresent(columns, made);
    for (KivInt i = 0; i < n; ++i) {
      KivInt c = columns[i];
      KivDiscreteDataCollectionI* s = getColumn(c);
      auto* t = static_cast<KivDiscreteDataCollectionI*>(referenced[i]);
      if (t && t->isTupleSet()) {
        auto* target = static_cast<KivTupleCollectionI*>(t);
        const char* name = s->getName() ? env_->intern(s->getName()) : nullptr;
        KivTupleRefDataColumnI* reference = made[static_cast<std::size_t>(i)].release();
        if (name) reference->setName(name);
        delete s;
        columns_[c] = static_cast<KivDiscreteDataCollectionI*>(reference);
        if (target->hasReferenceColumns()) hasNestedReferences_ = 1;
        target->setReferencedBy(this);
        hasReferenceColumns_ = 1;
      } else if (s->getDataType() == KivDataTypeIntDataColumn) {
        static_cast<KivIntDataColumnI*>(s)->setReferencedCollection(t);
      } else if (s->getDataType() == KivDataTypeNumDataColumn) {
        static_cast<KivNumDataColumnI*>(s)->setReferencedCollection(t);
      } else if (s->getTypeInfo() == KivAnyDataColumnI::GetTypeInfo()) {
        static_cast<KivAnyDataColumnI*>(s)->setReferencedCollection(t);
      } else {
        throw KivWrongUsage("can not set reference on this column");
      }
    }
    delete flatDataColumns_;
    flatDataColumns_ = buildFlatDataColumns();
    if (hasReferenceColumns_) buildReferenceTables();
    if (hasOwnReferenceColumns()) tellOwnersOfReferences();
    return;
  }
  for (KivInt i = 0; i < n; ++i) {
    KivDiscreteDataCollectionI* s = getColumn(columns[i]);
    auto* t = static_cast<KivDiscreteDataCollectionI*>(referenced[i]);
    if (t && t->isTupleSet()) {
      if (!s->isTupleRefDataColumn() || static_cast<KivTupleRefDataColumnI*>(s)->getReferencedSet() != t)
        throw KivWrongUsage("problem setting the references");
      if (static_cast<KivTupleCollectionI*>(t)->hasReferenceColumns()) hasNestedReferences_ = 1;
    } else if (s->getDataType() == KivDataTypeIntDataColumn) {
      if (static_cast<KivIntDataColumnI*>(s)->getReferencedCollection() != t)
        throw KivWrongUsage("Problem with setting a simple reference");
    } else if (s->getDataType() == KivDataTypeNumDataColumn) {
      if (static_cast<KivNumDataColumnI*>(s)->getReferencedCollection() != t)
        throw KivWrongUsage("Problem with setting a simple reference");
    } else if (s->getTypeInfo() == KivAnyDataColumnI::GetTypeInfo()) {
      if (static_cast<KivAnyDataColumnI*>(s)->getReferencedCollection() != t)
        throw KivWrongUsage("Problem with setting a simple reference");
    } else {
      throw KivWrongUsage("can not set reference on this column");
    }
  }
}

// Each row present refers to the tuple of the referenced set that its sub-tuple holds (the same
// cells, found as any tuple of that set is); one whose cells the set does not hold refuses the
// declaration before anything is written.
void KivTupleCollectionI::referToRowsPresent(const KivIntArray& columns,
                                             const std::vector<KivOwned<KivTupleRefDataColumnI>>& made) {
  // The first flat position and the width of each column to be replaced, in the layout of now.
  std::vector<std::pair<KivInt, KivInt>> slices(made.size(), {0, 0});
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (!made[i]) continue;
    const KivInt c = columns[static_cast<KivInt>(i)];
    getColumn(c);  // refuses a column index out of range
    for (KivInt k = 0; k < c; ++k) slices[i].first += columnFlatWidth(k);
    slices[i].second = columnFlatWidth(c);
  }
  KivOwned<KivTupleCellArrayI> slice(newCells(0));
  for (KivInt row = 0; row < size_; ++row) {
    KivOwned<KivTupleCellArrayI> cells(getTupleCells(row));
    for (std::size_t i = 0; i < made.size(); ++i) {
      KivTupleRefDataColumnI* reference = made[i].get();
      if (!reference) continue;
      slice->clear();
      KivTupleCellArray::copySlice(*cells, slice.get(), slices[i].first, slices[i].second);
      if (slices[i].second != reference->getReferencedWidth() || !reference->setLine(row, slice.get()))
        throw KivTupleCollection::UnknownReference(this, reference->getReferencedSet(), slice.get());
    }
  }
}

bool KivTupleCollectionI::hasOwnReferenceColumns() const {
  for (KivInt i = 0; i < getColumnCount(); ++i)
    if (getColumn(i)->isTupleRefDataColumn()) return true;
  return false;
}

// Only the flat views of this collection and of its owners held the replaced columns. Where the
// widths are those of the schemas, each owner's view has the columns of this collection's reference
// columns at their offsets, which are overwritten; otherwise the owner's view is built again. The
// lookup indexes hashed over the old columns go, those of the other collections stay. An owner's
// reference tables describe its own columns, whose widths stay: they are built when it first learns
// of references below it. A collection declared from the deepest level up thus takes no walk of its
// levels, and no copy of its owners' views, per level.
void KivTupleCollectionI::tellOwnersOfReferences() {
  dropOwnLookupIndex();
  // The first flat position and the width of each reference column here.
  std::vector<std::pair<KivInt, KivInt>> references;
  for (KivInt i = 0, p = 0; i < getColumnCount(); ++i) {
    const KivInt w = columnFlatWidth(i);
    if (getColumn(i)->isTupleRefDataColumn()) references.emplace_back(p, w);
    p += w;
  }
  const KivInt width = flatDataColumns_->getSize();
  bool inPlace = width == schema_->getFlatSize();
  KivInt offset = 0;
  const KivTupleCollectionI* level = this;
  for (KivTupleCollectionI* owner = owner_; owner != nullptr; level = owner, owner = owner->owner_) {
    const KivInt ownerWidth = owner->flatDataColumns_ ? owner->flatDataColumns_->getSize() : -1;
    for (KivInt i = 0; i < owner->getColumnCount() && owner->getColumn(i) != level; ++i)
      offset += owner->columnFlatWidth(i);
    inPlace = inPlace && ownerWidth == owner->schema_->getFlatSize() && offset + width <= ownerWidth;
    if (inPlace) {
      for (const auto& [first, w] : references)
        for (KivInt f = first; f < first + w; ++f) owner->flatDataColumns_->set(offset + f, flatDataColumns_->get(f));
    } else {
      KivAnyFixedArrayI* flat = owner->buildFlatDataColumns();
      delete owner->flatDataColumns_;
      owner->flatDataColumns_ = flat;
    }
    if (!owner->hasReferenceColumns_ || !owner->resolvesNestedRows_ || !owner->cellToReferenceColumn_ ||
        owner->flatDataColumns_->getSize() != ownerWidth) {
      owner->hasReferenceColumns_ = 1;
      owner->buildReferenceTables();
    }
    owner->dropOwnLookupIndex();
  }
}

KivObjectBase KivTupleCollectionI::getValueAt(KivInt position) const {
  if (position < 0 || position >= size_) throw KivIndexOutOfBoundsException(this, position);
  // A tuple object registered with (and ended by) the collection.
  KivTupleI* tuple = const_cast<KivTupleCollectionI*>(this)->makeTuple(position);
  return KivObjectBase(KivTagTuple, reinterpret_cast<KivInt>(static_cast<KivRttiEnvObjectI*>(tuple)));
}

void KivTupleCollectionI::checkReferences() {
  if (hasReferenceColumns_) {
    KivInt b = 0;
    for (KivInt i = 0; i < getColumnCount(); ++i) {
      KivDiscreteDataCollectionI* column = getColumn(i);
      if (!column->isTupleRefDataColumn()) {
        b += columnFlatWidth(i);
        continue;
      }
      auto* reference = static_cast<KivTupleRefDataColumnI*>(column);
      KivTupleCollectionI* target = reference->getReferencedSet();
      KivOwned<KivTupleCellArrayI> defaults(target->makeDefaultValue());
      KivInt width = defaults->getSize();
      if (target->find(defaults.get()) < 0) {
        for (KivInt row = 0; row < reference->getSize(); ++row) {
          if (reference->getValueOfRow(row) != 0) continue;
          KivTupleCellArrayI* cells = getTupleCellsCached(row);
          bool equal = true;
          for (KivInt k = 0; k < width && equal; ++k) {
            const KivTupleCell& a = (*cells)[b + k];
            const KivTupleCell& d = (*defaults)[k];
            if (a.kind != d.kind)
              equal = false;
            else if (a.kind == KivCellNum)
              equal = a.getNum() == d.getNum();
            else
              equal = a.value == d.value;
          }
          if (equal) throw KivTupleCollection::UnknownReference(this, target, cells);
        }
      }
      b += width;
    }
  }
  for (KivInt i = 0; i < getColumnCount(); ++i) {
    KivDiscreteDataCollectionI* column = getColumn(i);
    KivTupleColumnKind::of(column).checkDefaultReference(column);
  }
}
