// Tuple-set requests: conditions, canonical order, analysis, sub-requests, caches and printout.
#include "kiv/tuple_request.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_path_buffer.h"
#include "kiv/tuple_request_cache.h"

// Builds requests on a tuple set, each a list of conditions that pair a column path and a
// comparison with a cell, kept in flat column order. analyze works out the kind of the cells and
// whether the conditions cover a key or a whole tuple; it does so once, so the conditions should
// be complete by then. getTail and splitByKey make smaller requests that borrow the same
// conditions. buildCaches ties a request to result tables held by the set and shared by requests
// of equal signature. A change listener drops those caches when the set's tuples change, and lets
// go of the set when it ends.
KIV_RTTI_DEFINE(KivTupleRequestChangeListenerI, KivAbstractTupleChangeListenerI)

// ---- signatures and their registry ---------------------------------------------------------------

KivRequestSignatureI::KivRequestSignatureI(KivEnvI* env, const KivTupleRequestI& request) : KivEnvObjectI(env) {
  // A signature records columns and comparisons but no values: "column 0 = 5" and "column 0 = 9"
  // have the same one and share their tables, where the values form the key.
  KivInt n = request.getSize();
  flatColumnIndexes_ = KivIntArray(KivEnv(env), n);
  comparisonKinds_ = KivIntArray(KivEnv(env), n);
  for (KivInt i = 0; i < n; ++i) {
    flatColumnIndexes_[i] = request.getFlatColumn(i);
    comparisonKinds_[i] = request.getCondition(i)->getComparison();
  }
}

KivRequestSignatureI::~KivRequestSignatureI() {
  flatColumnIndexes_.end();
  comparisonKinds_.end();
}

// Compares place by place, so it relies on the column order that restoreOrder gives the
// conditions.
bool KivRequestSignatureI::isEqual(const KivRequestSignatureI& other) const {
  KivInt n = getSize();
  if (n != other.getSize()) return false;
  for (KivInt i = 0; i < n; ++i)
    if (comparisonKinds_[i] != other.comparisonKinds_[i] || flatColumnIndexes_[i] != other.flatColumnIndexes_[i])
      return false;
  return true;
}

KivVBHash::KivVBHash(KivTableMemory memory, KivInt n) : KivEnvHashTable(memory, n, &hashSignature, &equalSignatures) {}

// Hashes the columns alone. Signatures that differ just in their comparisons fall into the same
// bucket, and equalSignatures tells them apart.
KivInt KivVBHash::hashSignature(KivRequestSignatureI* signature, KivInt n) {
  std::uint64_t h = 0;
  for (KivInt i = 0; i < signature->getSize(); ++i)
    h = h * 4299165699ULL + static_cast<std::uint64_t>(signature->getColumn(i));
  auto s = static_cast<KivInt>(h);
  // The negation is done on the unsigned value, where it cannot overflow, even for the smallest
  // signed number.
  std::uint64_t a = s < 0 ? 0 - h : h;
  // The mask equals a remainder when n is a power of two. For columns 1 and 2, h is 4299165701,
  // and with n = 8 the bucket is 5.
  return static_cast<KivInt>(a & static_cast<std::uint64_t>(n - 1));
}

KivBool KivVBHash::equalSignatures(KivRequestSignatureI* a, KivRequestSignatureI* b) {
  // A null signature equals nothing, not even another null.
  if (!a || !b) return 0;
  return a == b || a->isEqual(*b) ? 1 : 0;
}

// ---- the change listener -------------------------------------------------------------------------

KivTupleRequestChangeListenerI::KivTupleRequestChangeListenerI(KivEnvI* env, KivTupleRequestI* request)
    : KivAbstractTupleChangeListenerI(env), request_(request) {
  moveTo(request->getTupleSet());
}

KivTupleRequestChangeListenerI::~KivTupleRequestChangeListenerI() { moveTo(nullptr); }

// The one place where the listener registers and unregisters, so registeredWith_ always names the
// set whose notifier holds it. A null set just unregisters, which is how the destructor uses it.
void KivTupleRequestChangeListenerI::moveTo(KivTupleSetI* set) {
  if (set == registeredWith_) return;
  if (registeredWith_) registeredWith_->getChangeNotifier()->removeListener(this);
  registeredWith_ = set;
  if (set) set->getChangeNotifier()->addListener(this);
}

void KivTupleRequestChangeListenerI::change() { request_->dropCaches(); }
void KivTupleRequestChangeListenerI::lineChanged(KivInt, KivTupleCellArrayI*) { change(); }
void KivTupleRequestChangeListenerI::tupleAdded(KivInt) { change(); }
void KivTupleRequestChangeListenerI::tuplesAdded(KivInt, KivInt count) {
  // An addition of no tuples leaves the cached results valid.
  if (count > 0) change();
}
void KivTupleRequestChangeListenerI::tupleRemoved(KivInt) { change(); }

void KivTupleRequestChangeListenerI::collectionEnded(KivTupleCollectionI*) {
  // The set's notifier goes with the set: the registration is forgotten, not undone.
  registeredWith_ = nullptr;
  // registeredWith_ is already null, so the moveTo(nullptr) at the end of setTupleSet returns at
  // once and does not call the notifier of the ending set.
  request_->dropCaches();
  request_->setTupleSet(nullptr);
}

// ---- construction and end ------------------------------------------------------------------------

KivTupleRequestI::KivTupleRequestI(KivEnvI* env, KivTupleSchemaI* schema)
    : KivEnvObjectI(env), schema_(schema), conditions_(new (env) KivTuplePathListI(env)) {}

KivTupleRequestI::KivTupleRequestI(KivEnvI* env, KivTupleSetI* set)
    : KivEnvObjectI(env), schema_(set->getSchema()), tupleSet_(set), conditions_(new (env) KivTuplePathListI(env)) {}

KivTupleRequestI::~KivTupleRequestI() {
  // The caches go before the conditions: the keys of the word caches point at cells inside the
  // conditions, which clear deletes.
  delete unaryCache_;
  delete naryCache_;
  unaryCache_ = nullptr;
  naryCache_ = nullptr;
  clear();
  delete changeListener_;
}

// The parts are deleted first because they refer to the same conditions. A part has
// ownsConditions_ at 0 and deletes just its list, so the request that created the conditions
// deletes each of them once. conditions_ ends up null, and even getSize must not be called after
// that.
void KivTupleRequestI::clear() {
  delete tail_;
  delete keyPart_;
  delete restPart_;
  tail_ = keyPart_ = restPart_ = nullptr;
  if (ownsConditions_)
    for (KivInt i = 0; i < conditions_->getSize(); ++i) delete conditions_->get(i);
  delete conditions_;
  conditions_ = nullptr;
}

KivInt KivTupleRequestI::getSize() const { return conditions_->getSize(); }
KivTuplePath* KivTupleRequestI::getCondition(KivInt i) const { return conditions_->get(i); }
KivInt KivTupleRequestI::getFlatColumn(KivInt i) const {
  return schema_->getFlatIndexOfPath(getCondition(i)->getPositions());
}

// ---- conditions ----------------------------------------------------------------------------------

KivTuplePath* KivTupleRequestI::addCondition(const KivIntArray& path, const KivTupleCell& cell,
                                             std::int32_t comparison) {
  // Cached results answer for the old set of conditions, so they go before the list changes.
  // Without a listener no caches have been built by this request.
  if (changeListener_) changeListener_->change();
  KivOwned<KivTuplePath> condition(new (env_) KivTuplePath(env_, path, cell, comparison));
  conditions_->add(condition.get());
  restoreOrder();
  return condition.release();
}

KivTuplePath* KivTupleRequestI::addWithoutCopy(const KivIntArray& path, KivInt value, std::int32_t comparison) {
  // An integer asked of a number column becomes a number condition: 3 is stored as 3.0, so the
  // cell has the column's kind. The reverse is refused, as a number on an integer column throws in
  // addGeWithoutCopy.
  if (schema_->isNumColumnByPath(path)) return addGeWithoutCopy(path, static_cast<KivNum>(value), comparison);
  if (!schema_->isIntColumnByPath(path))
    throw KivWrongUsage("KivTupleRequestI::addWithoutCopy : KivInt request on non Int column");
  return addCondition(path, KivTupleCell::makeInt(value), comparison);
}

KivTuplePath* KivTupleRequestI::addGeWithoutCopy(const KivIntArray& path, KivNum value, std::int32_t comparison) {
  if (!schema_->isNumColumnByPath(path))
    throw KivWrongUsage("KivTupleRequestI::addGeWithoutCopy : KivNum request on non KivNum column");
  return addCondition(path, KivTupleCell::makeNum(value), comparison);
}

KivTuplePath* KivTupleRequestI::addWithoutCopy(const KivIntArray& path, void* value) {
  if (!schema_->isObjectColumnByPath(path))
    throw KivWrongUsage("KivTupleRequestI::addWithoutCopy : KivAny request on non KivAny column");
  // Conditions on objects are always equalities; there is no comparison to pass.
  return addCondition(path, KivTupleCell::makeAny(value), KivRequestEqual);
}

namespace {
KivIntArray pathOf(KivEnvI* env, KivInt n, const KivInt* positions) {
  KivIntArray path(KivEnv(env), n);
  for (KivInt i = 0; i < n; ++i) path[i] = positions[i];
  return path;
}

// Adopts a path until a condition takes it over.
class PathGuard {
public:
  explicit PathGuard(KivIntArray path) : path_(path) {}
  ~PathGuard() { path_.end(); }
  PathGuard(const PathGuard&) = delete;
  PathGuard& operator=(const PathGuard&) = delete;
  const KivIntArray& get() const { return path_; }
  KivIntArray release() {
    KivIntArray p = path_;
    // Emptying the handle keeps the destructor away from an array that now belongs to a condition.
    path_ = KivIntArray();
    return p;
  }

private:
  KivIntArray path_;
};

bool samePath(const KivIntArray& path, KivInt n, const KivInt* positions) {
  if (path.getSize() != n) return false;
  for (KivInt i = 0; i < n; ++i)
    if (path[i] != positions[i]) return false;
  return true;
}
}  // namespace

KivTuplePath* KivTupleRequestI::addInt(KivInt n, const KivInt* positions, KivInt value, std::int32_t comparison) {
  // The guard ends the new path if the column has the wrong type and the call throws. Once the
  // condition exists it holds the array, and release gives it up.
  PathGuard path(pathOf(env_, n, positions));
  KivTuplePath* condition = addWithoutCopy(path.get(), value, comparison);
  (void)path.release();
  return condition;
}

KivTuplePath* KivTupleRequestI::addNum(KivInt n, const KivInt* positions, KivNum value, std::int32_t comparison) {
  PathGuard path(pathOf(env_, n, positions));
  KivTuplePath* condition = addGeWithoutCopy(path.get(), value, comparison);
  (void)path.release();
  return condition;
}

KivTuplePath* KivTupleRequestI::addAny(KivInt n, const KivInt* positions, void* value) {
  // A tuple is no single cell, so it is spread over one condition for each flat column below the
  // path, and the caller gets null in place of a condition.
  if (value && static_cast<KivRtti*>(value)->getTypeInfo() == KivTupleI::GetTypeInfo()) {
    auto* tuple = static_cast<KivTupleI*>(static_cast<KivRtti*>(value));
    KivTupleCollectionI* collection = tuple->getCollection();
    KivTupleCellArrayI* cells = collection->getTupleCellsCached(tuple->getRow());
    KivArray expanded = expandSubTuple(collection->getSchema(), n, positions);
    for (KivInt i = 0; i < expanded.getSize(); ++i) static_cast<KivTuplePath*>(expanded[i])->setCell((*cells)[i]);
    expanded.end();
    return nullptr;
  }
  PathGuard path(pathOf(env_, n, positions));
  KivTuplePath* condition = addWithoutCopy(path.get(), value);
  (void)path.release();
  return condition;
}

// Collects the conditions for the flat columns whose paths start with the given positions, adding
// those that do not exist yet. With flat paths [0], [1], [2, 0] and [2, 1], the position 2 gives
// two conditions, in flat column order.
KivArray KivTupleRequestI::expandSubTuple(KivTupleSchemaI* schema, KivInt n, const KivInt* positions) {
  KivArray out(KivEnv(env_), 0);
  for (KivInt f = 0; f < schema->getFlatSize(); ++f) {
    KivIntArray p = schema->getFlatPath(f);
    if (p.getSize() < n) continue;
    bool prefix = true;
    for (KivInt i = 0; i < n && prefix; ++i) prefix = p[i] == positions[i];
    if (!prefix) continue;
    KivTuplePath* found = nullptr;
    for (KivInt c = 0; c < getSize() && !found; ++c)
      if (getCondition(c)->hasPositions(p)) found = getCondition(c);
    if (!found) {
      // p is the schema's own path, so the condition gets a copy that it can keep.
      PathGuard copy(KivIntArray(KivArray::copyImpl(p.getImpl())));
      std::int32_t type = schema->getFlatColumn(f)->getType();
      // The values 0, 0.0 and null are placeholders of the right kind, which addAny replaces
      // through setCell.
      if (type == KivColumnInt)
        found = addWithoutCopy(copy.get(), KivInt(0), KivRequestEqual);
      else if (type == KivColumnNum)
        found = addGeWithoutCopy(copy.get(), 0.0, KivRequestEqual);
      else
        found = addWithoutCopy(copy.get(), static_cast<void*>(nullptr));
      (void)copy.release();
    }
    out.add(found);
  }
  return out;
}

// Looks at the kind, path and value but not at the comparison, so "column 1 >= 5" also counts as a
// condition with the value 5.
bool KivTupleRequestI::hasCondition(std::int32_t kind, KivInt n, const KivInt* positions, KivInt word) const {
  for (KivInt i = 0; i < getSize(); ++i) {
    KivTuplePath* c = getCondition(i);
    const KivTupleCell& cell = c->getCell();
    if (cell.kind != kind || !samePath(c->getPositions(), n, positions)) continue;
    // Numbers travel as the bits of a word but are compared as numbers: 0.0 and -0.0 match despite
    // different bits, and a NaN matches nothing. Integers and objects are compared as words.
    if (kind == KivCellNum ? cell.getNum() == std::bit_cast<KivNum>(word) : cell.getWord() == word) return true;
  }
  return false;
}

bool KivTupleRequestI::hasIntCondition(KivInt n, const KivInt* positions, KivInt value) const {
  return hasCondition(KivCellInt, n, positions, value);
}
bool KivTupleRequestI::hasNumCondition(KivInt n, const KivInt* positions, KivNum value) const {
  return hasCondition(KivCellNum, n, positions, std::bit_cast<KivInt>(value));
}
bool KivTupleRequestI::hasAnyCondition(KivInt n, const KivInt* positions, void* value) const {
  return hasCondition(KivCellAny, n, positions, KivTupleCell::makeAny(value).getWord());
}

// Keeps the conditions in flat column order, whatever order they were added in: columns 3 and 1
// become 1 and 3. Signatures compare place by place and would otherwise differ for the same
// request.
void KivTupleRequestI::restoreOrder() {
  KivInt n = getSize();
  if (n < 2) return;
  std::vector<std::pair<KivInt, KivTuplePath*>> order;
  order.reserve(static_cast<std::size_t>(n));
  bool sorted = true;
  for (KivInt i = 0; i < n; ++i) {
    order.emplace_back(getFlatColumn(i), getCondition(i));
    if (i > 0 && order[i].first < order[i - 1].first) sorted = false;
  }
  if (sorted) return;
  // The sort is stable, so two conditions on one column, such as a lower and an upper bound, stay
  // in the order they were added.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (KivInt i = 0; i < n; ++i) conditions_->set(i, order[static_cast<std::size_t>(i)].second);
}

// ---- analysis ------------------------------------------------------------------------------------

void KivTupleRequestI::analyze() {
  KivInt n = getSize();
  // A request without conditions counts as integers, as allInt starts true. An integer beside an
  // object gives the mixed kind, and a number beside either gives the mixed kind with numbers,
  // which needs other caches.
  if (kind_ == KivRequestUnknown) {
    bool allInt = true, allAny = true, allNum = true, anyNum = false;
    for (KivInt i = 0; i < n; ++i) {
      std::int32_t k = getCondition(i)->getCell().kind;
      allInt = allInt && k == KivCellInt;
      allAny = allAny && k == KivCellAny;
      allNum = allNum && k == KivCellNum;
      anyNum = anyNum || k == KivCellNum;
    }
    kind_ = allInt    ? KivRequestInts
            : allAny  ? KivRequestObjects
            : allNum  ? KivRequestNums
            : !anyNum ? KivRequestMixed
                      : KivRequestMixedWithNums;
  }
  if (exactMatch_ == KivRequestFlagUnset) {
    if (!schema_) throw KivWrongUsage("can not use this request: no schema");
    // computeFlags compares the number of conditions with the number of columns, which means
    // something just when no column occurs twice. Two equalities on column 0 of a two-column
    // schema without keys would otherwise pass as an exact match, though column 1 is free.
    bool distinct = true;
    if (n >= 2) {
      std::vector<KivInt> columns;
      for (KivInt i = 0; i < n; ++i) columns.push_back(getFlatColumn(i));
      std::sort(columns.begin(), columns.end());
      distinct = std::adjacent_find(columns.begin(), columns.end()) == columns.end();
    }
    if (distinct) {
      computeFlags();
    } else {
      exactMatch_ = subTupleMatch_ = KivRequestFlagFalse;
      if (keyCovered_ == KivRequestFlagUnset) keyCovered_ = KivRequestFlagFalse;
    }
  }
  if (n == 1) singleCondition_ = 1;
}

void KivTupleRequestI::computeFlags() {
  KivInt n = getSize();
  bool allEqual = true;
  for (KivInt i = 0; i < n; ++i) allEqual = allEqual && getCondition(i)->getComparison() == KivRequestEqual;
  const KivIntArray& keys = schema_->getFlatKeyIndexes();
  auto covers = [&](KivInt flat) {
    for (KivInt i = 0; i < n; ++i)
      if (getFlatColumn(i) == flat) return true;
    return false;
  };
  bool keysCovered = true;
  for (KivInt j = 0; j < keys.getSize(); ++j) keysCovered = keysCovered && covers(keys[j]);
  bool hasKeys = schema_->hasKeys() != 0;

  // An exact match has equalities on precisely the key columns, or on every flat column if there
  // are no keys. With keys 0 and 1, conditions on 0 and 1 are exact; a further one on 3 makes it
  // inexact, but the key is still covered.
  bool exact = allEqual && (hasKeys ? n == keys.getSize() && keysCovered : n == schema_->getFlatSize());
  exactMatch_ = exact ? KivRequestFlagTrue : KivRequestFlagFalse;

  // A key part has its keyCovered flag set before its analysis.
  if (keyCovered_ == KivRequestFlagUnset) {
    bool covered = hasKeys && n >= keys.getSize() && allEqual && keysCovered;
    keyCovered_ = covered ? KivRequestFlagTrue : KivRequestFlagFalse;
  }

  // Asks whether the conditions together describe one value of a tuple column. Each path must go
  // into the same column: [2, 0] and [2, 1] pass with b = 2, while [2, 0] and [3, 0] or a plain
  // [2] do not.
  bool sub = schema_->hasTupleColumns() && n >= 2 && allEqual;
  KivInt b = -1;
  for (KivInt i = 0; i < n && sub; ++i) {
    const KivIntArray& p = getCondition(i)->getPositions();
    if (p.getSize() < 2)
      sub = false;
    else if (i == 0)
      b = p[0];
    else if (p[0] != b)
      sub = false;
  }
  if (sub) {
    KivTupleSchemaI* s = schema_->getSubSchema(b);
    if (!s) {
      sub = false;
    } else if (s->hasKeys()) {
      if (s->getFlatSize() != n) {
        const KivIntArray& subKeys = s->getFlatKeyIndexes();
        sub = n == subKeys.getSize();
        for (KivInt i = 0; i < n && sub; ++i) sub = subKeys.contains(getFlatColumn(i));
      }
    } else {
      sub = s->getFlatSize() == n;
    }
  }
  subTupleMatch_ = sub ? KivRequestFlagTrue : KivRequestFlagFalse;
}

// ---- sub-requests --------------------------------------------------------------------------------

KivTupleRequestI* KivTupleRequestI::makePart() const {
  // A part works on the same set, or on the schema alone when there is no set, and borrows its
  // conditions from this request. It must not outlive them, and ownsConditions_ is cleared so that
  // it does not delete them.
  KivTupleRequestI* part =
      tupleSet_ ? new (env_) KivTupleRequestI(env_, tupleSet_) : new (env_) KivTupleRequestI(env_, schema_);
  part->ownsConditions_ = 0;
  return part;
}

// The tail is the request without its first condition, built once and kept. Building it builds the
// whole chain: three conditions lead to tails of two, one and none.
KivTupleRequestI* KivTupleRequestI::getTail() {
  if (tail_) return tail_;
  KivOwned<KivTupleRequestI> tail(makePart());
  for (KivInt i = 1; i < getSize(); ++i) tail->conditions_->add(getCondition(i));
  // A uniform kind still holds with one condition less. A mix with numbers may lose its number or
  // become uniform, so the tail works its kind out again.
  if (kind_ != KivRequestMixedWithNums && kind_ != KivRequestUnknown) tail->kind_ = kind_;
  tail->analyze();
  if (getSize() > 1) tail->getTail();
  tail_ = tail.release();
  return tail_;
}

// Splits the conditions by whether their column belongs to the key: with keys 0 and 2, conditions
// on 0, 1 and 2 give a key part of 0 and 2 and a rest of 1. Both are kept, but the return value is
// the key part, and the rest is reached through restPart_.
KivTupleRequestI* KivTupleRequestI::splitByKey() {
  if (keyPart_) return keyPart_;
  KivOwned<KivTupleRequestI> key(makePart());
  KivOwned<KivTupleRequestI> rest(makePart());
  const KivIntArray& keys = schema_->getFlatKeyIndexes();
  for (KivInt i = 0; i < getSize(); ++i)
    (keys.contains(getFlatColumn(i)) ? key : rest)->conditions_->add(getCondition(i));
  // Set before the analysis, which leaves a flag alone that already has a value.
  key->keyCovered_ = KivRequestFlagTrue;
  if (kind_ != KivRequestMixedWithNums && kind_ != KivRequestUnknown) key->kind_ = kind_;
  key->analyze();
  keyPart_ = key.release();
  restPart_ = rest.release();
  return keyPart_;
}

// ---- caches --------------------------------------------------------------------------------------

template <class Table, class NaryCache, class UnaryCache, class General, class GeneralUnary>
void KivTupleRequestI::buildWordCaches(KivRequestKeyPool* pool, const char* noSetMessage) {
  (void)noSetMessage;
  KivInt n = getSize();
  KivOwned<KivRequestSignatureI> signature(new (env_) KivRequestSignatureI(env_, *this));
  // Up to 32 conditions use tables made for their number of words. Beyond that one general table
  // type serves, and its key starts with the number of conditions: for 40 the key has 41 entries,
  // the count and then the 40 cells.
  bool general = n > 32;
  KivInt m = general ? n + 1 : n;
  auto** key = static_cast<KivInt**>(pool->alloc(sizeof(KivInt*) * static_cast<std::size_t>(m)));
  KivInt first = 0;
  if (general) {
    // The count is kept in a member because the key stores its address, which must stay valid
    // after this method returns.
    arityWord_ = n;
    key[0] = &arityWord_;
    first = 1;
  }
  for (KivInt i = 0; i < n; ++i) {
    const KivTupleCell& cell = getCondition(i)->getCell();
    // The key points at the cells and does not copy them, so a cell set later is seen by the next
    // lookup without building the caches again.
    key[first + i] = const_cast<KivInt*>(&cell.value);
  }
  using NaryTable = typename NaryCache::Table;
  using UnaryTable = typename UnaryCache::Table;
  bool registered = false;
  // The tables belong to the set and are looked up by signature, so a request with the same
  // columns and comparisons reuses the table an earlier one registered.
  auto* nary = static_cast<NaryTable*>(tupleSet_->findNaryTable(signature.get()));
  if (!nary) {
    nary =
        general ? createGeneralCacheHashTable<typename Table::Words, KivArrayI*>(env_, n) : Table::createNary(env_, n);
    tupleSet_->registerNaryTable(signature.get(), nary);
    registered = true;
  }
  auto* unary = static_cast<UnaryTable*>(tupleSet_->findUnaryTable(signature.get()));
  if (!unary) {
    unary = general ? createGeneralCacheHashTable<typename Table::Words, KivInt>(env_, n) : Table::createUnary(env_, n);
    tupleSet_->registerUnaryTable(signature.get(), unary);
    registered = true;
  }
  if (general) {
    naryCache_ = new (env_) General(env_, pool, n, key, nary);
    unaryCache_ = new (env_) GeneralUnary(env_, pool, n, key, unary);
  } else {
    naryCache_ = new (env_) NaryCache(env_, pool, n, key, nary);
    unaryCache_ = new (env_) UnaryCache(env_, pool, n, key, unary);
  }
  // A signature registered here belongs to the set's registry.
  if (registered) (void)signature.release();
}

namespace {
// One specialisation for each kind of word lets buildWordCaches pick the matching table makers at
// compile time; another word type would not compile.
template <class W>
struct WordTables;
template <>
struct WordTables<KivRequestIntWords> {
  using Words = KivRequestIntWords;
  static KivMultipleIntHashTable* createNary(KivEnvI* env, KivInt n) { return createIntCacheHashTable(env, n); }
  static KivMultipleUnaryIntHashTable* createUnary(KivEnvI* env, KivInt n) {
    return createIntUnaryCacheHashTable(env, n);
  }
};
template <>
struct WordTables<KivRequestNumWords> {
  using Words = KivRequestNumWords;
  static KivMultipleNumHashTable* createNary(KivEnvI* env, KivInt n) { return createNumCacheHashTable(env, n); }
  static KivMultipleUnaryNumHashTable* createUnary(KivEnvI* env, KivInt n) {
    return createNumUnaryCacheHashTable(env, n);
  }
};
template <>
struct WordTables<KivRequestAnyWords> {
  using Words = KivRequestAnyWords;
  static KivMultipleAnyHashTable* createNary(KivEnvI* env, KivInt n) { return createAnyCacheHashTable(env, n); }
  static KivMultipleUnaryAnyHashTable* createUnary(KivEnvI* env, KivInt n) {
    return createAnyUnaryCacheHashTable(env, n);
  }
};
}  // namespace

// The way for requests that mix numbers with other cells. The tables are shared by signature as in
// buildWordCaches, but the caches receive the request itself and not a key of pointers to words.
void KivTupleRequestI::buildCommonCaches(KivRequestKeyPool* pool) {
  KivOwned<KivRequestSignatureI> signature(new (env_) KivRequestSignatureI(env_, *this));
  bool registered = false;
  auto* nary = static_cast<KivQueryDataTableHash*>(tupleSet_->findNaryTable(signature.get()));
  if (!nary) {
    nary = new (env_->getAllocator()) KivQueryDataTableHash(env_->getAllocator(), 31);
    tupleSet_->registerNaryTable(signature.get(), nary);
    registered = true;
  }
  auto* unary = static_cast<KivQueryUnaryDataTableHash*>(tupleSet_->findUnaryTable(signature.get()));
  if (!unary) {
    unary = new (env_->getAllocator()) KivQueryUnaryDataTableHash(env_->getAllocator(), 31);
    tupleSet_->registerUnaryTable(signature.get(), unary);
    registered = true;
  }
  naryCache_ = new (env_) KivNaryCellCacheI(env_, pool, this, nary);
  unaryCache_ = new (env_) KivNaryCellUnaryCacheI(env_, pool, this, unary);
  if (registered) (void)signature.release();
}

void KivTupleRequestI::buildCaches(KivRequestKeyPool* pool) {
  // Does nothing when the caches exist already, when there are fewer than two conditions, or when
  // the slicing cache is off.
  if (naryCache_ || getSize() < 2 || !KivAdvModelEvaluatorI::SlicingCacheOf(env_)) return;
  static const char* const noSet[] = {
      "KivTupleRequestI::buildIntCaches: no pointer to TupleSet.",
      "KivTupleRequestI::buildNumCaches: no pointer to TupleSet.",
      "KivTupleRequestI::buildAnyCaches: no pointer to TupleSet.",
      "KivTupleRequestI::buildIntCaches: no pointer to TupleSet.",
      "KivTupleRequestI::buildCommonCaches: no pointer to TupleSet.",
  };
  if (!tupleSet_) {
    // The messages are indexed by kind_, so their order has to follow the kind constants. The
    // range test comes first, since a request that was not analysed has no message and simply
    // returns.
    if (kind_ >= KivRequestInts && kind_ <= KivRequestMixedWithNums) throw KivWrongUsage(noSet[kind_]);
    return;
  }
  // The listener is in place before the caches, so that no change can pass them by. It stays after
  // dropCaches, and a later build uses it again.
  if (!changeListener_) changeListener_ = new (env_) KivTupleRequestChangeListenerI(env_, this);
  switch (kind_) {
    // Integers and object pointers can both be read as one word, so the mixed kind without numbers
    // shares the integer caches.
    case KivRequestInts:
    case KivRequestMixed:
      buildWordCaches<WordTables<KivRequestIntWords>, KivSimplifiedNaryIntCacheI, KivSimplifiedNaryIntUnaryCacheI,
                      KivNaryIntCacheI, KivNaryIntUnaryCacheI>(pool, noSet[0]);
      break;
    case KivRequestNums:
      buildWordCaches<WordTables<KivRequestNumWords>, KivSimplifiedNaryNumCacheI, KivSimplifiedNaryNumUnaryCacheI,
                      KivNaryNumCacheI, KivNaryNumUnaryCacheI>(pool, noSet[1]);
      break;
    case KivRequestObjects:
      buildWordCaches<WordTables<KivRequestAnyWords>, KivSimplifiedNaryAnyCacheI, KivSimplifiedNaryAnyUnaryCacheI,
                      KivNaryAnyCacheI, KivNaryAnyUnaryCacheI>(pool, noSet[2]);
      break;
    case KivRequestMixedWithNums:
      buildCommonCaches(pool);
      break;
    default:
      break;
  }
}

// A result of one row goes to the unary cache as a bare integer, any other, null and empty ones
// included, to the other cache as an array: {17} is stored as 17, {4, 9} as it is. Both caches
// must have been built.
KivBool KivTupleRequestI::storeInCache(KivArrayI* result) {
  if (result && result->getSize() == 1) return unaryCache_->insert(result->get<KivInt>(0));
  return naryCache_->insert(result);
}

// Whatever the slicing-cache flag says now: caches made before it went off must not outlive a
// change of the data they answer for, nor the shared tables the set is about to clear.
void KivTupleRequestI::dropCaches() {
  // The loop follows the rest parts, and the calls inside go down into tails and key parts,
  // because a part may have built caches of its own.
  for (KivTupleRequestI* r = this; r; r = r->restPart_) {
    delete r->unaryCache_;
    delete r->naryCache_;
    r->unaryCache_ = nullptr;
    r->naryCache_ = nullptr;
    if (r->tail_) r->tail_->dropCaches();
    if (r->keyPart_) r->keyPart_->dropCaches();
  }
}

void KivTupleRequestI::setTupleSet(KivTupleSetI* set) {
  // The caches refer to tables of the old set, so they are dropped while that set is still the
  // current one. Setting the same set again keeps them.
  if (tupleSet_ && tupleSet_ != set) dropCaches();
  if (tail_) tail_->setTupleSet(set);
  if (keyPart_) keyPart_->setTupleSet(set);
  if (restPart_) restPart_->setTupleSet(set);
  tupleSet_ = set;
  // The listener moves last, which takes it out of the old set's notifier and into the new one's.
  if (changeListener_) changeListener_->moveTo(set);
}

// ---- printout ------------------------------------------------------------------------------------

void KivTupleRequestI::display(std::ostream& os) const {
  // For a set without a name, column 0 equal to 5 and path [1, 2] at least 3 print as "Select *
  // from table where column(0) = 5  And column(1.2.) >= 3 ", followed by a line break.
  os << "Select * from ";
  const char* name = tupleSet_ ? tupleSet_->getName() : nullptr;
  os << (name ? name : "table") << " where ";
  for (KivInt i = 0; i < getSize(); ++i) {
    KivTuplePath* c = getCondition(i);
    if (i > 0) os << " And ";
    os << "column(";
    const KivIntArray& p = c->getPositions();
    if (p.getSize() == 1) {
      os << p[0];
    } else {
      for (KivInt j = 0; j < p.getSize(); ++j) os << p[j] << ".";
    }
    os << ")";
    switch (c->getComparison()) {
      case KivRequestEqual:
        os << " = ";
        break;
      case KivRequestAtLeast:
        os << " >= ";
        break;
      case KivRequestAtMost:
        os << " <= ";
        break;
      default:
        break;
    }
    const KivTupleCell& cell = c->getCell();
    if (cell.kind == KivCellInt) {
      os << cell.getIntValue() << " ";
    } else if (cell.kind == KivCellNum) {
      os << cell.getNumValue() << " ";
    } else if (cell.kind == KivCellAny) {
      void* object = cell.getObject();
      // A null object is printed as undef, so a condition on null can be told from one whose
      // object has no printed form and leaves just a space.
      if (!object) {
        os << "undef";
      } else {
        auto* rtti = static_cast<KivRtti*>(object);
        if (rtti->isType(KivSymbolI::GetTypeInfo()))
          os << static_cast<KivSymbolI*>(rtti)->getText();
        else if (rtti->isType(KivDiscreteDataCollectionI::GetTypeInfo()))
          os << KivDiscreteDataCollection(static_cast<KivDiscreteDataCollectionI*>(rtti));
        os << " ";
      }
    }
  }
  os << "\n";
}

std::ostream& operator<<(std::ostream& os, const KivTupleRequestI& request) {
  request.display(os);
  return os;
}
