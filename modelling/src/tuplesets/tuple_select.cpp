// Select indexes, request-table registries and the select of tuple sets: a request answered through
// the key index, the lookup index of a sub-tuple, the columns' value-to-rows indexes and the
// request caches.
#include <algorithm>
#include <ostream>
#include <sstream>

#include "ascending_rows.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/array.h"
#include "kiv/array_sort.h"
#include "kiv/collection_column.h"
#include "kiv/data_column.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/tuple_change_listener.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_path_buffer.h"
#include "kiv/tuple_request.h"
#include "kiv/tuple_request_cache.h"
#include "tuple_column_kind.h"

// ---- select indexes ------------------------------------------------------------------------------

KivTupleCellArrayI* KivTupleCollectionI::getSizedKeyCellsScratch() {
  if (!keyCellsScratch_) keyCellsScratch_ = newCells(0);
  if (keyCellsScratch_->getSize() != getKeyWidth()) keyCellsScratch_->resize(getKeyWidth());
  return keyCellsScratch_;
}

void KivTupleCollectionI::enableSelectIndexesOnColumn() {
  forEachLevelColumn(
      [](const KivTupleColumnKind& kind, KivDiscreteDataCollectionI* column) { kind.enablePositionIndex(column); });
}

bool KivTupleCollectionI::isSelectIndexEnabled() const {
  // The first column's, followed down through the nested collections that come first.
  const KivTupleCollectionI* level = this;
  while (true) {
    if (level->getColumnCount() == 0) return true;
    KivDiscreteDataCollectionI* column = level->getColumn(0);
    KivTupleCollectionI* nested = nestedLevel(column);
    if (!nested) return KivTupleColumnKind::of(column).hasPositionIndex(column);
    level = nested;
  }
}

// ---- registries of request tables ----------------------------------------------------------------

namespace {
constexpr KivInt RegistryBuckets = 31;

// Destroys the registered tables (and, for the unary registry, the signatures) and empties it.
void emptyRegistry(KivVBHash* registry, bool signatures) {
  if (!registry || (registry->getEntryCount() == 0 && !registry->hasBuckets())) return;
  for (auto it = registry->iterator(); it.ok(); ++it) {
    delete it.getValue();
    if (signatures) delete it.getKey();
  }
  registry->clear();
}
}  // namespace

void KivTupleSetI::makeValueHashes() {
  if (!KivAdvModelEvaluatorI::SlicingCacheOf(env_)) return;
  KivGenAlloc* alloc = env_->getAllocator();
  if (!valueHashA_) valueHashA_ = new (alloc) KivVBHash(alloc, RegistryBuckets);
  if (!valueHashB_) valueHashB_ = new (alloc) KivVBHash(alloc, RegistryBuckets);
}

KivInt KivTupleSetI::registerNaryTable(KivRequestSignatureI* signature, KivMemoryManagerObjectI* table) {
  makeValueHashes();
  if (!valueHashA_) throw KivWrongUsage("KivTupleSetI::registerNaryTable: the slicing cache is off");
  return valueHashA_->addUnique(signature, table);
}

KivInt KivTupleSetI::registerUnaryTable(KivRequestSignatureI* signature, KivMemoryManagerObjectI* table) {
  if (!valueHashA_) makeValueHashes();
  if (!valueHashB_) throw KivWrongUsage("KivTupleSetI::registerUnaryTable: the slicing cache is off");
  return valueHashB_->addUnique(signature, table);
}

KivMemoryManagerObjectI* KivTupleSetI::findNaryTable(KivRequestSignatureI* signature) const {
  KivMemoryManagerObjectI* table = nullptr;
  if (!valueHashA_ || valueHashA_->lookup(signature, table) != 0) return nullptr;
  return table;
}

KivMemoryManagerObjectI* KivTupleSetI::findUnaryTable(KivRequestSignatureI* signature) const {
  KivMemoryManagerObjectI* table = nullptr;
  if (!valueHashB_ || valueHashB_->lookup(signature, table) != 0) return nullptr;
  return table;
}

KivRequestKeyPool* KivTupleSetI::getLocalPool() {
  if (!localPool_) localPool_ = new (env_) KivRequestKeyPool(env_);
  return localPool_;
}

void KivTupleSetI::clearRequestTables() {
  // The caches of the requests read the shared tables: they go first, whoever called.
  if (changeNotifier_) {
    changeNotifier_->forEachListener([](KivDataChangeListenerI* listener) {
      if (listener->isType(KivTupleRequestChangeListenerI::GetTypeInfo()))
        static_cast<KivTupleRequestChangeListenerI*>(listener)->getRequest()->dropCaches();
    });
  }
  emptyRegistry(valueHashA_, false);
  emptyRegistry(valueHashB_, true);
  if (localPool_) localPool_->reset();
}

// ---- the nested-reference error ------------------------------------------------------------------

KivTupleSetI::QEL3213::QEL3213(KivTupleSetI* set) : KivException(nullptr), set_(set) {}
KivTupleSetI::QEL3213::~QEL3213() = default;

const char* KivTupleSetI::QEL3213::getMessage() const {
  if (text_.empty()) {
    std::ostringstream os;
    print(os);
    text_ = os.str();
  }
  return text_.c_str();
}

void KivTupleSetI::QEL3213::print(std::ostream& os) const {
  os << "Can not slice with nested constraints on subTuples";
}

// ---- select ----------------------------------------------------------------------------------------

namespace {

// Deletes a row array when the caller owns it.
void dropRows(KivIntArray& rows, KivBool owned) {
  if (owned && !rows.isEmpty()) rows.end();
  rows = KivIntArray();
}

KivIntArray oneRow(KivEnvI* env, KivInt row) {
  KivIntArray rows(KivEnv(env), 1);
  rows[0] = row;
  return rows;
}

}  // namespace

KivIntArray KivTupleSetI::emptyResult(KivBool& owned) const {
  owned = 0;
  return schema_->getReservedList();
}

KivIntArray KivTupleSetI::slice(KivTupleRequestI* q, KivBool& owned) {
  if (q->getSize() == 0) throw KivWrongUsage("bad slicing");
  q->analyze();
  if (q->getSize() == 1) {
    KivIntArray rows = selectCondition(q->getCondition(0), owned);
    if (rows.isEmpty()) return emptyResult(owned);
    return rows;
  }
  // Caches made while the flag was on stay with their request, but are not consulted while it is
  // off; every change of the set drops them whatever the flag says.
  const bool cacheOn = KivAdvModelEvaluatorI::SlicingCacheOf(env_);
  auto lookInCaches = [&](KivIntArray& found) {
    if (!cacheOn) return false;
    if (q->getUnaryCache()) {
      KivInt row = q->getUnaryCache()->lookup();
      if (row != -1) {
        found = oneRow(env_, row);
        owned = 1;
        return true;
      }
    }
    if (q->getNaryCache()) {
      if (KivArrayI* rows = q->getNaryCache()->lookup()) {
        found = KivIntArray(rows);
        owned = 0;
        return true;
      }
    }
    return false;
  };
  KivIntArray found;
  if (lookInCaches(found)) return found;
  if (q->getExactMatch() == KivRequestFlagTrue && hasKeys()) return selectByRequest(q, owned);
  if (!cacheOn || q->getSubTupleMatch() == KivRequestFlagTrue) {
    owned = 1;
    return selectByRequest(q, owned);
  }
  makeValueHashes();
  q->buildCaches(getLocalPool());
  if (lookInCaches(found)) return found;
  KivBool own = 0;
  KivIntArray r = selectByRequest(q, own);
  if (r.isEmpty() || r.getSize() == 0) {
    dropRows(r, own);
    return emptyResult(owned);
  }
  if (!own) r = KivIntArray(new (env_->getAllocator()) KivArrayI(env_->getAllocator(), *r.getImpl()));
  if (!q->getNaryCache()) {
    owned = 1;
    return r;
  }
  if (q->storeInCache(r.getImpl())) {
    owned = r.getSize() == 1 ? 1 : 0;
  } else {
    owned = 1;
  }
  return r;
}

KivIntArray KivTupleSetI::selectByRequest(KivTupleRequestI* q, KivBool& owned) {
  q->analyze();
  // Key split: the key part fixes at most one row, the rest only filters it.
  if (q->getExactMatch() != KivRequestFlagTrue && q->getKeyCovered() == KivRequestFlagTrue && !hasReferenceColumns()) {
    KivTupleRequestI* key = q->splitByKey();
    KivBool own = 0;
    KivIntArray r = slice(key, own);
    if (r.isEmpty()) return emptyResult(owned);
    KivTupleRequestI* rest = q->getRestPart();
    if (r.getSize() > 0 && key->getSize() < q->getSize() && rest) {
      KivTupleCellArrayI* cells = getTupleCellsCached(r[0]);
      bool keep = true;
      for (KivInt i = 0; i < rest->getSize() && keep; ++i) {
        KivTuplePath* c = rest->getCondition(i);
        const KivTupleCell& want = c->getCell();
        const KivTupleCell& have = (*cells)[rest->getFlatColumn(i)];
        if (have.kind != want.kind)
          keep = false;
        else if (want.kind == KivCellNum)
          keep = have.getNum() == want.getNum();
        else
          keep = have.getWord() == want.getWord();
      }
      if (!keep) {
        dropRows(r, own);
        return emptyResult(owned);
      }
    }
    owned = own;
    return r;
  }
  if (hasNestedReferences_ || resolvesNestedRows_)
    for (KivInt i = 0; i < q->getSize(); ++i) checkSlicingPath(q->getCondition(i)->getPositions());
  if (q->getSubTupleMatch() == KivRequestFlagTrue) return sliceSubTuple(q, owned);
  if (q->getExactMatch() != KivRequestFlagTrue) return sliceConjunction(q, owned);
  // Exact match: the key (or the whole tuple) through the key index.
  KivTupleCellArrayI* cells;
  if (hasKeys()) {
    cells = getSizedKeyCellsScratch();
  } else {
    cells = getSizedCurrentCells();
  }
  for (KivInt j = 0; j < q->getSize(); ++j) (*cells)[j] = q->getCondition(j)->getCell();
  adaptCells(cells);
  buildKeyIndex();
  indexKeys();
  KivInt row = -1;
  if (keyIndex_->lookup(cells, row) != 0) return emptyResult(owned);
  owned = 1;
  return oneRow(env_, row);
}

KivIntArray KivTupleSetI::sliceSubTuple(KivTupleRequestI* q, KivBool& owned) {
  KivInt h = q->getCondition(0)->getPositions()[0];
  KivDiscreteDataCollectionI* column = getColumn(h);
  bool reference = column->isTupleRefDataColumn();
  KivTupleCollectionI* target = getTupleColumn(h);
  KivInt n = q->getSize();
  KivTupleCellArrayI* cells;
  if (n == target->getFlatWidth()) {
    cells = target->getSizedCurrentCells();
  } else {
    cells = target->getSizedKeyCellsScratch();
  }
  for (KivInt i = 0; i < n; ++i) (*cells)[i] = q->getCondition(i)->getCell();
  target->adaptCells(cells);
  if (reference) {
    KivInt row = target->find(cells);
    if (row == -1) return emptyResult(owned);
    KivIntArray rows = static_cast<KivTupleRefDataColumnI*>(column)->selectEqual(row, owned);
    if (rows.isEmpty()) return emptyResult(owned);
    return rows;
  }
  target->indexRows();
  KivTupleCells2ArrayIndexHash* index = target->getLookupIndex();
  KivArrayI* rows = nullptr;
  if (!index || !index->hasBuckets() || index->lookup(cells, rows) != 0 || !rows) return emptyResult(owned);
  owned = 0;
  return KivIntArray(rows);
}

KivIntArray KivTupleSetI::sliceConjunction(KivTupleRequestI* q, KivBool& owned) {
  KivInt n = q->getSize();
  if (n == 1) {
    KivIntArray rows = selectCondition(q->getCondition(0), owned);
    return rows.isEmpty() ? emptyResult(owned) : rows;
  }
  KivBool own1 = 0;
  KivIntArray r1 = selectCondition(q->getCondition(0), own1);
  if (r1.isEmpty()) return emptyResult(owned);
  if (r1.getSize() == 0) {
    owned = own1;
    return r1;
  }
  KivBool own2 = 0;
  KivIntArray r2 = n > 2 ? slice(q->getTail(), own2) : selectCondition(q->getCondition(n - 1), own2);
  if (r2.isEmpty()) {
    dropRows(r1, own1);
    return emptyResult(owned);
  }
  if (r2.getSize() == 0) {
    dropRows(r1, own1);
    owned = own2;
    return r2;
  }
  KivIntArray both = n > 2 ? KivIntersectAscendingRows(env_, r1, r2) : KivIntersectAscendingRows(env_, r2, r1);
  dropRows(r1, own1);
  dropRows(r2, own2);
  if (both.getSize() == 0) {
    both.end();
    return emptyResult(owned);
  }
  owned = 1;
  return both;
}

KivIntArray KivTupleSetI::selectCondition(KivTuplePath* c, KivBool& owned) {
  owned = 0;
  KivInt b = schema_->getFlatIndexOfPath(c->getPositions());
  const KivIntArray& keys = schema_->getFlatKeyIndexes();
  if (!hasReferenceColumns() && hasKeys() && keys.getSize() == 1 && keys[0] == b &&
      c->getComparison() == KivRequestEqual) {
    if (!keyCellsScratch_) keyCellsScratch_ = newCells(0);
    keyCellsScratch_->resize(1);
    (*keyCellsScratch_)[0] = c->getCell();
    adaptCells(keyCellsScratch_);
    buildKeyIndex();
    indexKeys();
    KivInt row = -1;
    if (keyIndex_->lookup(keyCellsScratch_, row) != 0) return emptyResult(owned);
    owned = 1;
    return oneRow(env_, row);
  }
  checkSlicingPath(c->getPositions());
  KivDiscreteDataCollectionI* column = getFlatDataColumn(b);
  KivIntArray rows;
  const KivTupleCell& cell = c->getCell();
  if (column->isIntDataColumn() || column->isTupleRefDataColumn()) {
    auto* ints = static_cast<KivIntDataColumnI*>(column);
    ints->makePositionIndex();
    KivInt v = cell.getIntValue();
    switch (c->getComparison()) {
      case KivRequestEqual:
        rows = ints->selectEqual(v, owned);
        break;
      case KivRequestAtLeast:
        rows = ints->selectAtLeast(v, owned);
        break;
      case KivRequestAtMost:
        rows = ints->selectAtMost(v, owned);
        break;
      default:
        throw KivWrongUsage("KivIntArray KivTupleSetI::select");
    }
  } else if (column->isNumDataColumn()) {
    auto* nums = static_cast<KivNumDataColumnI*>(column);
    nums->makePositionIndex();
    KivNum v = cell.getNumValue();
    switch (c->getComparison()) {
      case KivRequestEqual:
        rows = nums->selectEqual(v, owned);
        break;
      case KivRequestAtLeast:
        rows = nums->selectAtLeast(v, owned);
        break;
      case KivRequestAtMost:
        rows = nums->selectAtMost(v, owned);
        break;
      default:
        throw KivWrongUsage("KivIntArray KivTupleSetI::select");
    }
  } else {
    auto* objects = static_cast<KivAnyDataColumnI*>(column);
    objects->makePositionIndex();
    rows = objects->selectEqual(cell.getObject(), owned);
  }
  if (!hasReferenceColumns()) return rows;
  if (!cellToReferenceColumn_) throw KivWrongUsage("KivTupleCollectionI::getReferencedColumns should not be called");
  KivInt r = (*cellToReferenceColumn_)[b];
  if (r < 0 || rows.isEmpty() || rows.getSize() == 0) return rows;
  // The rows found are rows of the referenced set: the rows of this set that refer to them.
  auto* reference = static_cast<KivTupleRefDataColumnI*>(getColumn(r));
  KivIntArray out(KivEnv(env_), 0);
  for (KivInt i = 0; i < rows.getSize(); ++i) {
    KivBool refOwned = 0;
    KivIntArray referring = reference->selectEqual(rows[i], refOwned);
    if (referring.isEmpty()) continue;
    out.add(referring);
    dropRows(referring, refOwned);
  }
  dropRows(rows, owned);
  KivSortAscending(out);
  owned = 1;
  return out;
}

void KivTupleSetI::checkSlicingPath(const KivIntArray& path) {
  KivInt n = path.getSize();
  // A path may pass into a referenced set with reference columns, or into a nested collection with
  // reference columns of its own or below it.
  if ((!hasNestedReferences_ && !resolvesNestedRows_) || n < 2) return;
  KivTupleCollectionI* current = this;
  for (KivInt i = 0; i < n - 1; ++i) {
    KivDiscreteDataCollectionI* column = current->getColumn(path[i]);
    if (column->getDataType() == KivDataTypeTupleCollection)
      current = static_cast<KivTupleCollectionI*>(column);
    else if (column->isTupleRefDataColumn())
      current = static_cast<KivTupleRefDataColumnI*>(column)->getReferencedSet();
    else
      throw KivWrongUsage("bad column type");
    if (current->hasReferenceColumns()) throw QEL3213(this);
  }
}

KivIntArray KivIntersectAscendingRows(KivEnvI* env, const KivIntArray& a, const KivIntArray& b) {
  KivInt na = a.getSize(), nb = b.getSize();
  KivIntArray out(KivEnv(env), 0);
  const KivIntArray& shorter = na <= nb ? a : b;
  const KivIntArray& longer = na <= nb ? b : a;
  KivInt ns = shorter.getSize(), nl = longer.getSize();
  if (nl > 100 * ns) {
    KivInt low = 0;
    for (KivInt i = 0; i < ns; ++i) {
      KivInt v = shorter[i];
      KivInt lo = low, hi = nl;
      while (lo < hi) {
        KivInt mid = lo + (hi - lo) / 2;
        if (longer[mid] < v)
          lo = mid + 1;
        else
          hi = mid;
      }
      low = lo;
      if (lo < nl && longer[lo] == v) out.add(v);
    }
    return out;
  }
  KivInt i = 0, j = 0;
  while (i < na && j < nb) {
    if (a[i] < b[j])
      ++i;
    else if (b[j] < a[i])
      ++j;
    else {
      out.add(a[i]);
      ++i;
      ++j;
    }
  }
  return out;
}
