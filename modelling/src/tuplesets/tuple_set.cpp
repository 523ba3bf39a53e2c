// Tuple sets: construction, copies, ending, listeners and handles; registered tuple objects.
#include <ostream>

#include "kiv/collection_column.h"
#include "kiv/end_collection_callback.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/owned.h"
#include "kiv/sort_kind.h"
#include "kiv/sorted_tuple_set.h"
#include "kiv/tuple.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_change_listener.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_request.h"
#include "kiv/tuple_request_cache.h"
#include "tuple_column_kind.h"

KIV_RTTI_DEFINE(KivTupleSetI, KivTupleCollectionI)

// ---- construction and ending ---------------------------------------------------------------------

KivTupleSetI::KivTupleSetI(KivEnvI* env, KivTupleSchemaI* schema) : KivTupleCollectionI(env, schema, 0) {
  installOwnListener(this);
}

namespace {
KivTupleSchemaI* schemaIn(KivEnvI* env, KivTupleSchemaI* schema) {
  return schema->getEnv() == env ? schema : schema->makeQelClone(env);
}
}  // namespace

KivTupleSetI::KivTupleSetI(KivEnvI* env, KivTupleSetI* other)
    : KivTupleCollectionI(env, schemaIn(env, other->getSchema()), 0) {
  installOwnListener(this);
  KivInt n = other->getSize();
  if (n == 0) return;
  KivGenAlloc* alloc = env->getAllocator();
  KivOwned<KivTupleCellArrayI> c;
  KivOwned<KivAny2AnyHashTable> copies;
  const KivIntArray& collectionPositions = schema_->getCollectionColumns();
  if (!collectionPositions.isEmpty()) copies.reset(new (alloc) KivAny2AnyHashTable(alloc, 31));
  for (KivInt row = 0; row < n; ++row) {
    KivTupleCellArrayI* source = other->getTupleCellsCached(row);
    if (!c)
      c.reset(new (alloc) KivTupleCellArrayI(alloc, *source));
    else
      c->copyFrom(*source);
    adaptCells(c.get(), nullptr);
    adaptSymbolCells(c.get(), env);
    if (copies && c->getSize() == getFlatWidth()) {
      for (KivInt k = 0; k < collectionPositions.getSize(); ++k) {
        KivTupleCell& cell = (*c)[collectionPositions[k]];
        KivDiscreteDataCollectionI* collection = KivCellCollection(cell.getObject());
        if (!collection) continue;
        void* counterpart = nullptr;
        if (copies->lookup(collection, counterpart) != 0) {
          KivDataCollectionI* copy = collection->makeCopy(env);
          counterpart = copy;
          copies->add(collection, counterpart);
        }
        cell = KivTupleCell::makeAny(counterpart);
      }
    }
    addCells(c.get(), 0);
  }
}

KivTupleSetI::~KivTupleSetI() {
  if (env_ == nullptr || env_->isEnding()) return;
  emptyKeyIndex();
  delete keyIndex_;
  keyIndex_ = nullptr;
  KivTupleCollectionChangeNotifierI* notifier = getChangeNotifier();
  notifier->collectionEnded(this);
  if (ownListener_) notifier->removeListener(ownListener_);
  clearRequestTables();
  delete valueHashA_;
  delete valueHashB_;
  delete localPool_;
}

KivTupleSetI* KivTupleSetI::makeClone() {
  auto* copy = new (env_) KivTupleSetI(env_, this);
  if (getName()) copy->setName(getName());
  return copy;
}

KivTupleSetI* KivTupleSetI::makeCopy(KivEnvI* env) {
  (void)env->getDefaultEvaluator();
  return new (env) KivTupleSetI(env, this);
}

std::int32_t KivTupleSetI::getDataType() const { return KivDataTypeTupleSet; }
bool KivTupleSetI::isTupleSet() const { return true; }
bool KivTupleSetI::isArrayLike() const { return false; }
void KivTupleSetI::empty() { clear(); }
KivBool KivTupleSetI::hasKeys() const { return schema_->getFlatSize() != schema_->getFlatKeySize() ? 1 : 0; }
bool KivTupleSetI::rowsEqual(KivInt a, KivInt b) { return a == b; }

void KivTupleSetI::clear() {
  KivTupleCollectionI::clear();
  resetDerived();
}

void KivTupleSetI::resetDerived() {
  if (changeNotifier_) changeNotifier_->change();
  clearRequestTables();
  delete valueHashA_;
  delete valueHashB_;
  valueHashA_ = valueHashB_ = nullptr;
  makeValueHashes();
  dropSelectIndexes();
  dropIndexes();
}

// ---- notifiers and listeners ---------------------------------------------------------------------

KivTupleCollectionChangeNotifierI* KivTupleSetI::getChangeNotifier() { return getChangeNotifierFor(this); }

KivTupleCollectionChangeNotifierI* KivTupleSetI::getChangeNotifierFor(KivTupleCollectionI* owner) {
  if (!changeNotifier_) changeNotifier_ = new (env_) KivTupleCollectionChangeNotifierI(env_, owner);
  return changeNotifier_;
}

void KivTupleCollectionI::attachOwnListener(KivTupleSetI* target) {
  // Every level, nested ones included, through the walk (no call per level).
  forEachLevel([target](KivTupleCollectionI* level) {
    KivEnvI* env = level->env_;
    if (!level->changeNotifier_) level->changeNotifier_ = new (env) KivTupleCollectionChangeNotifierI(env, target);
    auto* listener = new (env) KivTupleSetChangeListenerI(env, target, level->changeNotifier_);
    level->ownListener_ = listener;
    level->changeNotifier_->addListener(listener);
  });
}

void KivTupleSetI::installOwnListener(KivTupleSetI* target) {
  getChangeNotifierFor(target);
  attachOwnListener(target);
}

// ---- handles -------------------------------------------------------------------------------------

KivTupleCollection::KivTupleCollection(KivTupleCollectionI* impl) : KivAnyCollection(impl) {}

KivTupleCollectionI* KivTupleCollection::getImpl() const {
  return static_cast<KivTupleCollectionI*>(KivAnyCollection::getImpl());
}

KivTupleSet::KivTupleSet(KivTupleSetI* impl) : KivTupleCollection(impl) {}

KivTupleSet::KivTupleSet(const KivEnv& env, const KivTupleSchema& schema) : KivTupleCollection(nullptr) {
  if (env.isEmpty() || schema.isEmpty()) throw KivEmptyHandleException("KivTupleSet: Using empty handle");
  impl_ = new (env.getImpl()) KivTupleSetI(env.getImpl(), schema.getImpl());
}

KivTupleSet::KivTupleSet(const KivEnv& env, const KivTupleSchema& schema, std::int32_t sortKind)
    : KivTupleCollection(nullptr) {
  if (env.isEmpty() || schema.isEmpty()) throw KivEmptyHandleException("KivTupleSet: Using empty handle");
  impl_ = KivMakeTupleSet(env, schema, sortKind).getImpl();
}

static KivTupleSetI* tupleSetOf(const KivDiscreteDataCollection& collection) {
  KivDiscreteDataCollectionI* impl = collection.getImpl();
  if (!impl || !impl->isTupleSet()) throw KivWrongUsage("Collection is not of the correct type");
  return static_cast<KivTupleSetI*>(impl);
}

KivTupleSet::KivTupleSet(const KivDiscreteDataCollection& collection) : KivTupleCollection(tupleSetOf(collection)) {}

KivTupleSetI* KivTupleSet::getImpl() const { return static_cast<KivTupleSetI*>(KivTupleCollection::getImpl()); }

KivInt KivTupleSet::getSize() const {
  if (!impl_) throw KivEmptyHandleException("KivTupleSet: Using empty handle");
  return getImpl()->getSize();
}

KivTupleSchemaI* KivTupleSet::getSchema() const {
  if (!impl_) throw KivEmptyHandleException("KivTupleSet: Using empty handle");
  return getImpl()->getSchema();
}

const char* KivTupleSet::getName() const {
  if (!impl_) throw KivEmptyHandleException("KivTupleSet: Using empty handle");
  return getImpl()->getName();
}

void KivTupleSet::setName(const char* name) const {
  if (!impl_) throw KivEmptyHandleException("KivTupleSet: Using empty handle");
  getImpl()->setName(name);
}

KivInt KivTupleSet::commit(const KivTupleBuffer& buffer, KivBool) const {
  if (!impl_) throw KivEmptyHandleException("KivTupleSet: Using empty handle");
  return getImpl()->commitTuple(buffer.getImpl());
}

KivTupleI* KivTupleSet::makeTuple(KivInt position) const { return getImpl()->makeTuple(position); }

void KivTupleSet::end() {
  delete getImpl();
  impl_ = nullptr;
}
