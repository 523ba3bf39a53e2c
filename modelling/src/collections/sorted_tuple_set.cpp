#include "kiv/sorted_tuple_set.h"

#include <ostream>

#include "collections/named_copy.h"
#include "kiv/collection_column.h"
#include "kiv/data_column.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/sort_kind.h"
#include "kiv/sorted_set.h"
#include "kiv/tuple_cell.h"

KIV_RTTI_DEFINE(KivSortedTupleSetI, KivTupleSetI)
KIV_RTTI_DEFINE(KivAscSortedTupleSetI, KivSortedTupleSetI)
KIV_RTTI_DEFINE(KivDescSortedTupleSetI, KivSortedTupleSetI)

namespace {

KivIntArray copyTable(KivEnvI* env, const KivIntArray& table) {
  KivIntArray copy(KivEnv(env), 0);
  if (!table.isEmpty() && table.getSize() > 0) copy.add(table);
  return copy;
}

bool isCollectionColumn(const KivDiscreteDataCollectionI* column) {
  return column->isIntCollectionColumn() || column->isNumCollectionColumn() || column->isAnyCollectionColumn();
}

}  // namespace

KivSortedTupleSetI::KivSortedTupleSetI(KivEnvI* env, KivTupleSchemaI* schema)
    : KivTupleSetI(env, schema), indexToRow_(KivEnv(env), 0), rowToIndex_(KivEnv(env), 0) {}

KivSortedTupleSetI::KivSortedTupleSetI(KivEnvI* env, KivSortedTupleSetI* other)
    : KivTupleSetI(env, other),
      indexToRow_(copyTable(env, other->indexToRow_)),
      rowToIndex_(copyTable(env, other->rowToIndex_)) {}

KivSortedTupleSetI::~KivSortedTupleSetI() {
  indexToRow_.end();
  rowToIndex_.end();
}

void KivSortedTupleSetI::display(std::ostream& os) const {
  auto* self = const_cast<KivSortedTupleSetI*>(this);
  for (KivInt i = 0, n = getSize(); i < n; ++i) self->getTupleCellsCached(positionToRow(i))->display(os);
}

void KivSortedTupleSetI::suspendSorting() { sorting_ = 0; }

void KivSortedTupleSetI::resumeSorting(bool) {
  sorting_ = 1;
  sort(true);
}

KivInt KivSortedTupleSetI::rowToPosition(KivInt row) const {
  if (row < 0 || row >= rowToIndex_.getSize()) return -1;
  return rowToIndex_[row];
}

KivInt KivSortedTupleSetI::positionToRow(KivInt position) const {
  if (position < 0 || position >= indexToRow_.getSize()) return -1;
  return indexToRow_[position];
}

void KivSortedTupleSetI::clear() {
  KivTupleSetI::clear();
  indexToRow_.clear();
  rowToIndex_.clear();
}

KivInt KivSortedTupleSetI::keyPositionCount() const {
  const KivIntArray& keys = schema_->getFlatKeyIndexes();
  const KivIntArray& collections = schema_->getCollectionColumns();
  KivInt count = 0;
  for (KivInt i = 0, n = keys.getSize(); i < n; ++i)
    if (collections.isEmpty() || !collections.contains(keys[i])) ++count;
  return count;
}

void KivSortedTupleSetI::buildRecords(KivSortRecords& records) const {
  const KivIntArray& keys = schema_->getFlatKeyIndexes();
  const KivIntArray& collections = schema_->getCollectionColumns();
  KivInt n = records.getSize();
  if (!hasReferenceColumns()) {
    KivInt entry = 0;
    for (KivInt i = 0, m = keys.getSize(); i < m; ++i) {
      KivInt k = keys[i];
      if (!collections.isEmpty() && collections.contains(k)) continue;
      KivDiscreteDataCollectionI* column = getFlatDataColumn(k);
      for (KivInt r = 0; r < n; ++r) {
        KivElementComparator* comparator = nullptr;
        if (column->isIntDataColumn())
          comparator = new (env_) KivNumberElementComparator<KivInt>(env_, column->getIntValue(r));
        else if (column->isNumDataColumn())
          comparator = new (env_) KivNumberElementComparator<KivNum>(env_, column->getNumValue(r));
        else if (column->isAnyDataColumn() && !isCollectionColumn(column))
          comparator =
              new (env_) KivSymbolElementComparator(env_, KivSymbol(static_cast<KivSymbolI*>(column->getAnyValue(r))));
        if (comparator) records.setComparator(r, entry, comparator);
      }
      ++entry;
    }
    return;
  }
  for (KivInt r = 0; r < n; ++r) {
    KivOwned<KivTupleCellArrayI> cells(makeKeyCells(r));
    for (KivInt j = 0, m = cells->getSize(); j < m && j < records.getKeyCount(); ++j) {
      const KivTupleCell& cell = (*cells)[j];
      KivElementComparator* comparator = nullptr;
      if (cell.isInt()) {
        comparator = new (env_) KivNumberElementComparator<KivInt>(env_, cell.getWord());
      } else if (cell.isNum()) {
        comparator = new (env_) KivNumberElementComparator<KivNum>(env_, cell.getNum());
      } else if (cell.isAny()) {
        auto* object = static_cast<KivQelBaseObjectI*>(cell.getObject());
        if (object && object->isSymbol())
          comparator = new (env_) KivSymbolElementComparator(env_, KivSymbol(static_cast<KivSymbolI*>(object)));
      }
      if (comparator) records.setComparator(r, j, comparator);
    }
  }
}

void KivSortedTupleSetI::sort(bool) {
  KivInt size = getSize();
  if (!sorting_) {
    // Rows added while loading take their own row as index until sorting resumes.
    while (rowToIndex_.getSize() < size) {
      KivInt row = rowToIndex_.getSize();
      rowToIndex_.add(row);
      if (indexToRow_.getSize() == row) indexToRow_.add(row);
    }
    return;
  }
  KivInt keyCount = hasReferenceColumns() ? schema_->getFlatKeySize() : keyPositionCount();
  KivSortRecords records(env_, size, keyCount);
  buildRecords(records);
  records.sort();
  if (records.getSize() != indexToRow_.getSize()) {
    indexToRow_.setSize(records.getSize());
    rowToIndex_.setSize(records.getSize());
  }
  fillSortedIndexes(records);
}

void KivSortedTupleSetI::fillSortedIndexes(KivSortRecords&) {
  throw KivWrongUsage("Can not call KivSortedTupleSetI::fillSortedIndexes");
}

void KivSortedTupleSetI::layOut(KivSortRecords& records, bool reverse) {
  KivInt n = records.getSize();
  rowToIndex_.setSize(n);
  indexToRow_.setSize(n);
  for (KivInt k = 0; k < n; ++k) {
    KivInt r = reverse ? n - 1 - k : k;
    KivInt row = records[r].position;
    indexToRow_[k] = row;
    rowToIndex_[row] = k;
    records.releaseComparators(r);
  }
}

KivInt KivSortedTupleSetI::commitWithoutSort(KivTupleCellArrayI* cells, KivBool checkKeys) {
  return KivTupleSetI::addCells(cells, checkKeys);
}

KivInt KivSortedTupleSetI::replaceTuple(KivInt index, KivTupleCellArrayI* cells, KivBool checkKeys) {
  return setLine(positionToRow(index), cells, checkKeys);
}

KivTupleSetI* KivSortedTupleSetI::CopyWithOrder(KivTupleSetI* source, std::int32_t sortKind) {
  KivEnvI* env = source->getEnv();
  bool ascending = sortKind == KivSortKindAscending;
  bool sameOrder = ascending ? source->isAscSorted() : source->isDescSorted();
  if (sameOrder && source->isType(KivSortedTupleSetI::GetTypeInfo())) {
    auto* sorted = static_cast<KivSortedTupleSetI*>(source);
    KivSortedTupleSetI* same = ascending
                                   ? static_cast<KivSortedTupleSetI*>(new (env) KivAscSortedTupleSetI(env, sorted))
                                   : new (env) KivDescSortedTupleSetI(env, sorted);
    same->setKeyColumnsFlag(0);
    return same;
  }
  KivOwned<KivSortedTupleSetI> copy;
  if (ascending)
    copy.reset(new (env) KivAscSortedTupleSetI(env, source->getSchema()));
  else
    copy.reset(new (env) KivDescSortedTupleSetI(env, source->getSchema()));
  copy->setKeyColumnsFlag(0);
  for (KivInt p = 0, n = source->getSize(); p < n; ++p)
    copy->commitWithoutSort(source->getTupleCellsCached(source->getRowOfIndex(p)), 0);
  copy->sort(true);
  return copy.release();
}

// ==== the two directions ==========================================================================

KivAscSortedTupleSetI::~KivAscSortedTupleSetI() = default;
KivAscSortedTupleSetI* KivAscSortedTupleSetI::makeClone() { return makeCopy(env_); }
KivAscSortedTupleSetI* KivAscSortedTupleSetI::makeCopy(KivEnvI* env) {
  return KivNamedLike(new (env) KivAscSortedTupleSetI(env, this), getName());
}
bool KivAscSortedTupleSetI::isAscSorted() const { return true; }
void KivAscSortedTupleSetI::fillSortedIndexes(KivSortRecords& records) { layOut(records, false); }

KivInt KivAscSortedTupleSetI::addCells(KivTupleCellArrayI* cells, KivBool checkKeys) {
  KivInt row = KivTupleSetI::addCells(cells, checkKeys);
  if (row == -1) return -1;
  sort(true);
  return find(cells);
}

KivDescSortedTupleSetI::~KivDescSortedTupleSetI() = default;
KivDescSortedTupleSetI* KivDescSortedTupleSetI::makeClone() { return makeCopy(env_); }
KivDescSortedTupleSetI* KivDescSortedTupleSetI::makeCopy(KivEnvI* env) {
  return KivNamedLike(new (env) KivDescSortedTupleSetI(env, this), getName());
}
bool KivDescSortedTupleSetI::isDescSorted() const { return true; }
void KivDescSortedTupleSetI::fillSortedIndexes(KivSortRecords& records) { layOut(records, true); }

KivInt KivDescSortedTupleSetI::addCells(KivTupleCellArrayI* cells, KivBool checkKeys) {
  KivInt row = KivTupleSetI::addCells(cells, checkKeys);
  if (row == -1) return -1;
  sort(true);
  return find(cells);
}
