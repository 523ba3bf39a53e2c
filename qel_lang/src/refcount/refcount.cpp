/*
 * Keeps a counter for each registered data collection, found by object address, and releases it
 * when its count falls below one, deleting the object if asked. A counter can hold others: each
 * new hold adds one to the held count, and a release gives the holds back, so releases run on
 * through the dependencies. The free functions skip objects that are not data collections, fetch
 * the manager from its environment slot and call it, so KivQelCreateRefCountManager has to run
 * before them. Schemas have their own table, but find searches both.
 */
#include "kivqel/refcount.h"

#include <cstring>
#include <vector>

#include "kiv/collection_column.h"
#include "kiv/data_column.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/map.h"
#include "kiv/map_as_collection.h"
#include "kiv/qel_object.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kivqel/exception.h"

KIV_RTTI_DEFINE(KivQelRefCountEndCollectionCallbackI, KivEndCollectionCallbackI)

namespace {

// Goes with a number into each KivQelAssertFailed: 331 for a missing counter, 286 for a failed
// removal from a table.
constexpr const char* refcountUnit = "refcount";

// Null counts as not counted, which lets the free functions accept null and return before they
// touch the manager.
bool counted(const KivRttiEnvObjectI* object) { return object != nullptr && object->isDataCollection(); }

// The map under an integer or float map seen as a collection, or null.
KivMapI* mapUnder(const KivRttiEnvObjectI* object) {
  // The object must not be null; release calls this only after testing its object_.
  if (object->isType(KivIntMapAsCollectionI::GetTypeInfo()))
    return static_cast<const KivIntMapAsCollectionI*>(object)->getMap();
  if (object->isType(KivNumMapAsCollectionI::GetTypeInfo()))
    return static_cast<const KivNumMapAsCollectionI*>(object)->getMap();
  return nullptr;
}

}  // namespace

KivQelRefCounter::~KivQelRefCounter() = default;

// ---- callback ------------------------------------------------------------------------------------

KivQelRefCountEndCollectionCallbackI::~KivQelRefCountEndCollectionCallbackI() {
  // Ending with the environment: the manager goes with it.
  if (manager_ != nullptr) {
    // The manager's destructor deletes callback_ when it is set. Clearing the pointer first keeps
    // the two destructors from deleting each other in turn; the manager does the same from its
    // side.
    manager_->callback_ = nullptr;
    delete manager_;
  }
}

// Creates a missing counter, whereas addDependency needs both counters to exist and throws through
// get.
void KivQelRefCountEndCollectionCallbackI::addReference(KivRttiEnvObjectI* object) {
  if (!counted(object)) return;
  manager_->addRef(manager_->findOrCreate(object));
}

void KivQelRefCountEndCollectionCallbackI::removeReference(KivRttiEnvObjectI* object) {
  // Only null is filtered here, because releaseOrDelete checks for tuples before it applies
  // counted.
  if (object != nullptr) manager_->releaseOrDelete(object);
}

bool KivQelRefCountEndCollectionCallbackI::isCounted(KivRttiEnvObjectI* object) const {
  return manager_->find(object) != nullptr;
}

// Narrower than isCounted: only counters_ is searched, so a schema with a counter gives false here
// and true there.
bool KivQelRefCountEndCollectionCallbackI::isCountedObject(KivRttiEnvObjectI* object) const {
  return manager_->isCountedInObjects(object);
}

void KivQelRefCountEndCollectionCallbackI::addDependency(KivRttiEnvObjectI* holder, KivRttiEnvObjectI* held) {
  manager_->hold(manager_->get(holder), manager_->get(held), false);
}

// ---- manager -----------------------------------------------------------------------------------------

KivQelRefCountManager::KivQelRefCountManager(KivEnvI* env)
    : KivEnvObjectI(env), schemaCounters_(env, 31), counters_(env, 31), callback_(nullptr) {
  callback_ = new (env) KivQelRefCountEndCollectionCallbackI(env, this);
  KivEndCollectionCallbackI::Register(callback_);
}

KivQelRefCountManager::~KivQelRefCountManager() {
  if (callback_ != nullptr) {
    callback_->manager_ = nullptr;
    delete callback_;
  }
  // The counters are walked only while the environment goes on; when it is ending, neither they
  // nor the slot are touched.
  if (!env_->isEnding()) {
    for (auto* table : {&schemaCounters_, &counters_}) {
      for (auto it = table->iterator(); it.ok(); ++it) {
        KivQelRefCounter* counter = it.getValue();
        // The hold array comes from env_->alloc and has to be freed before its counter is deleted.
        // Held counters are not decremented, as this loop deletes them all anyway.
        setHolds(counter, nullptr, 0);
        delete counter;
      }
      table->clear();
    }
    // The slot is cleared only if it still points here, so another manager stored there is kept.
    if (env_->getSlot(KivEnvSlotRefCountManager) == this) env_->setSlot(KivEnvSlotRefCountManager, nullptr);
  }
}

KivAddressHashTable<KivQelRefCounter*>& KivQelRefCountManager::tableOf(const KivRttiEnvObjectI* object) {
  // The type is compared exactly, and it is read from the object, so this must run while the
  // object is still alive.
  return object->getTypeInfo() == KivTupleSchemaI::GetTypeInfo() ? schemaCounters_ : counters_;
}

const KivAddressHashTable<KivQelRefCounter*>& KivQelRefCountManager::tableOf(const KivRttiEnvObjectI* object) const {
  return object->getTypeInfo() == KivTupleSchemaI::GetTypeInfo() ? schemaCounters_ : counters_;
}

KivQelRefCounter* KivQelRefCountManager::find(const KivRttiEnvObjectI* object) const {
  if (object == nullptr) return nullptr;
  // By address alone: the object's own operations are not asked.
  KivQelRefCounter* counter = nullptr;
  const auto key = const_cast<KivRttiEnvObjectI*>(object);
  // A lookup result of 0 means found.
  if (counters_.lookup(key, counter) == 0) return counter;
  return schemaCounters_.lookup(key, counter) == 0 ? counter : nullptr;
}

// For callers that require an earlier registration: a missing counter is an error, not a reason to
// create one.
KivQelRefCounter* KivQelRefCountManager::get(const KivRttiEnvObjectI* object) const {
  KivQelRefCounter* counter = find(object);
  if (counter == nullptr) throw KivQelAssertFailed(refcountUnit, 331);
  return counter;
}

KivQelRefCounter* KivQelRefCountManager::create(KivRttiEnvObjectI* object) {
  // An object registered twice keeps its one counter.
  if (KivQelRefCounter* existing = find(object)) return existing;
  auto* counter = new (env_) KivQelRefCounter(env_, object);
  tableOf(object).add(object, counter);
  return counter;
}

KivQelRefCounter* KivQelRefCountManager::findOrCreate(KivRttiEnvObjectI* object) {
  KivQelRefCounter* counter = find(object);
  return counter != nullptr ? counter : create(object);
}

bool KivQelRefCountManager::isCountedInObjects(const KivRttiEnvObjectI* object) const {
  KivQelRefCounter* counter = nullptr;
  return object != nullptr && counters_.lookup(const_cast<KivRttiEnvObjectI*>(object), counter) == 0;
}

// Takes ownership of an array from env_->alloc with exactly count entries, because the later free
// computes its size from holdCount_. The counts of held counters are left to the caller.
void KivQelRefCountManager::setHolds(KivQelRefCounter* counter, KivQelRefCounter** holds, KivInt count) {
  if (counter->holds_ != nullptr) env_->free(counter->holds_, sizeof(KivQelRefCounter*) * counter->holdCount_);
  counter->holds_ = holds;
  counter->holdCount_ = count;
}

void KivQelRefCountManager::hold(KivQelRefCounter* holder, KivQelRefCounter* held, bool onlyOnce) {
  // With onlyOnce a second hold on the same counter changes nothing; without it each call adds an
  // entry and a reference.
  if (onlyOnce) {
    for (KivInt i = 0; i < holder->holdCount_; ++i)
      if (holder->holds_[i] == held) return;
  }
  // The array grows by exactly one entry: with two holds, three slots are allocated, two copied,
  // and the new one goes to index 2.
  const KivInt n = holder->holdCount_ + 1;
  auto** holds = static_cast<KivQelRefCounter**>(env_->alloc(sizeof(KivQelRefCounter*) * n));
  if (holder->holdCount_ > 0) std::memcpy(holds, holder->holds_, sizeof(KivQelRefCounter*) * holder->holdCount_);
  holds[n - 1] = held;
  // Frees the old array, so it has to come after the copy.
  setHolds(holder, holds, n);
  // One list entry stands for one unit of the held count, which unhold or release later gives
  // back.
  ++held->count_;
}

void KivQelRefCountManager::unhold(KivQelRefCounter* holder, KivQelRefCounter* held) {
  // Searches from the end and removes one entry only: from A, B, A, unholding A leaves A, B. If
  // there is no such hold, nothing changes.
  for (KivInt i = holder->holdCount_ - 1; i >= 0; --i) {
    if (holder->holds_[i] != held) continue;
    const KivInt n = holder->holdCount_ - 1;
    KivQelRefCounter** holds = nullptr;
    if (n > 0) {
      holds = static_cast<KivQelRefCounter**>(env_->alloc(sizeof(KivQelRefCounter*) * n));
      for (KivInt j = 0, k = 0; j < holder->holdCount_; ++j)
        if (j != i) holds[k++] = holder->holds_[j];
    }
    // The list is replaced before the decrement, which may delete the held counter; the holder
    // must not point to it by then.
    setHolds(holder, holds, n);
    decrement(held, true);
    return;
  }
}

void KivQelRefCountManager::decrement(KivQelRefCounter* counter, bool deleteObject) {
  // A count of 2 drops to 1 and stays; 1 drops to 0 and is released, as is a counter already at 0.
  if (--counter->count_ < 1) release(counter, deleteObject);
}

void KivQelRefCountManager::release(KivQelRefCounter* counter, bool deleteObject) {
  if (KivRttiEnvObjectI* object = counter->object_) {
    // A map seen as a collection goes with the map under it: a counted map is held here, so that the
    // holds below release it too; a map without counter is deleted with the collection.
    if (KivMapI* map = mapUnder(object)) {
      if (KivQelRefCounter* mapCounter = find(map)) {
        // Held once only, so a map that the collection already holds does not gain a reference
        // that nobody gives back.
        hold(counter, mapCounter, true);
      } else if (deleteObject) {
        delete map;
      }
    }
    // Removal comes before the delete because tableOf reads the object's type, and so that find no
    // longer reaches this counter while the object is destroyed.
    if (tableOf(object).remove(object) != 0) throw KivQelAssertFailed(refcountUnit, 286);
    counter->object_ = nullptr;
    if (deleteObject) delete object;
  }
  // The holds go from the last added to the first; the list is taken first, so that nothing
  // reaches this counter again.
  std::vector<KivQelRefCounter*> holds(counter->holds_, counter->holds_ + counter->holdCount_);
  setHolds(counter, nullptr, 0);
  delete counter;
  // If A holds B and B has count 1, releasing A brings B to 0 and releases it too. The same
  // deleteObject goes down the whole chain.
  for (auto it = holds.rbegin(); it != holds.rend(); ++it) decrement(*it, deleteObject);
}

void KivQelRefCountManager::releaseOrDelete(KivRttiEnvObjectI* object) {
  // Tuples are deleted at once, whether or not a counter exists.
  if (object->isType(KivTupleI::GetTypeInfo())) {
    delete object;
    return;
  }
  if (!counted(object)) return;
  KivQelRefCounter* counter = find(object);
  // Without a counter no other user is recorded, so the collection is deleted directly.
  if (counter == nullptr) {
    delete object;
    return;
  }
  decrement(counter, true);
}

void KivQelRefCountManager::releaseEnvironment(KivEnvI* env) {
  // The sweep takes every counter of the environment's objects out first, so that a hold between
  // two of them never reaches a counter already released; holds on other counters are given back.
  std::vector<KivQelRefCounter*> sweep;
  for (auto* table : {&schemaCounters_, &counters_}) {
    for (auto it = table->iterator(); it.ok(); ++it) {
      KivQelRefCounter* counter = it.getValue();
      if (counter->object_ != nullptr && counter->object_->getEnv() == env) sweep.push_back(counter);
    }
  }
  // Marks a counter as swept. A release set off below may still decrement a marked one, but 2^60
  // less a few stays far above 1, so it is not released, and above half the mark, which is the
  // test used below.
  constexpr KivInt Swept = KivInt(1) << 60;
  for (KivQelRefCounter* counter : sweep) {
    // Has to precede the clearing of object_, since the table is chosen by the object's type.
    if (tableOf(counter->object_).remove(counter->object_) != 0) throw KivQelAssertFailed(refcountUnit, 286);
    counter->object_ = nullptr;
    counter->count_ = Swept;
  }
  for (KivQelRefCounter* counter : sweep) {
    std::vector<KivQelRefCounter*> holds(counter->holds_, counter->holds_ + counter->holdCount_);
    setHolds(counter, nullptr, 0);
    // Swept counters are passed over, and false keeps the objects of the others from being
    // deleted.
    for (auto it = holds.rbegin(); it != holds.rend(); ++it)
      if ((*it)->count_ < Swept / 2) decrement(*it, false);
  }
  // Counters left in the tables forget their holds on swept ones.
  for (auto* table : {&schemaCounters_, &counters_}) {
    for (auto it = table->iterator(); it.ok(); ++it) {
      KivQelRefCounter* counter = it.getValue();
      std::vector<KivQelRefCounter*> kept;
      for (KivInt i = 0; i < counter->holdCount_; ++i)
        if (counter->holds_[i]->count_ < Swept / 2) kept.push_back(counter->holds_[i]);
      // Lists without swept entries keep their array.
      if (static_cast<KivInt>(kept.size()) == counter->holdCount_) continue;
      KivQelRefCounter** holds = nullptr;
      if (!kept.empty()) {
        holds = static_cast<KivQelRefCounter**>(env_->alloc(sizeof(KivQelRefCounter*) * kept.size()));
        std::memcpy(holds, kept.data(), sizeof(KivQelRefCounter*) * kept.size());
      }
      setHolds(counter, holds, static_cast<KivInt>(kept.size()));
    }
  }
  // Comes last, because the loops above read count_ through pointers to swept counters.
  for (KivQelRefCounter* counter : sweep) delete counter;
}

// ---- free operations --------------------------------------------------------------------------------

KivQelRefCountManager* KivQelCreateRefCountManager(KivEnvI* env) {
  auto* manager = static_cast<KivQelRefCountManager*>(env->getSlot(KivEnvSlotRefCountManager));
  // A second call for the same environment returns the manager already in the slot.
  if (manager == nullptr) {
    manager = new (env) KivQelRefCountManager(env);
    env->setSlot(KivEnvSlotRefCountManager, manager);
  }
  return manager;
}

KivQelRefCountManager* KivQelGetRefCountManager(KivEnvI* env) {
  auto* manager = static_cast<KivQelRefCountManager*>(env->getSlot(KivEnvSlotRefCountManager));
  if (manager == nullptr) throw KivWrongUsage("no refcounter: calling on bad env");
  return manager;
}

// Makes a counter without calling addRef; an object already registered is left as it is.
void KivQelRegisterRef(KivRttiEnvObjectI* object) {
  if (!counted(object)) return;
  KivQelGetRefCountManager(object->getEnv())->create(object);
}

void KivQelAddRef(KivRttiEnvObjectI* object) {
  if (!counted(object)) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(object->getEnv());
  // The object must have been registered, or get throws; KivQelAddRefOrRegister creates the
  // counter instead.
  manager->addRef(manager->get(object));
}

void KivQelAddRefOrRegister(KivRttiEnvObjectI* object) {
  if (!counted(object)) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(object->getEnv());
  manager->addRef(manager->findOrCreate(object));
}

void KivQelReleaseCollectionRef(KivRttiEnvObjectI* collection) {
  if (!counted(collection)) return;
  // (While the environment ends its counter is gone already: nothing is counted any more.)
  if (collection->getEnv()->isEnding()) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(collection->getEnv());
  // Deletes the collection with its last reference and throws if it has no counter, while
  // KivQelReleaseRef leaves the object alive and ignores a missing counter.
  manager->decrement(manager->get(collection), true);
}

void KivQelReleaseRef(KivRttiEnvObjectI* object) {
  if (!counted(object)) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(object->getEnv());
  if (object->getEnv()->isEnding()) return;
  if (KivQelRefCounter* counter = manager->find(object)) manager->decrement(counter, false);
}

void KivQelAddDependency(KivRttiEnvObjectI* collection, KivRttiEnvObjectI* held) {
  if (!counted(collection) || !counted(held)) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(collection->getEnv());
  // The holder is registered if needed, but the held collection must have a counter already.
  // Repeated calls add repeated holds.
  manager->hold(manager->create(collection), manager->get(held), false);
}

void KivQelAddDependencies(KivRttiEnvObjectI* collection, KivRttiEnvObjectI* const* collections, KivInt n) {
  if (!counted(collection)) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(collection->getEnv());
  KivQelRefCounter* holder = manager->get(collection);
  // A collection listed twice is held once, and entries that are not counted are skipped.
  for (KivInt i = 0; i < n; ++i)
    if (counted(collections[i])) manager->hold(holder, manager->get(collections[i]), true);
}

void KivQelRegisterRefWithDependents(KivRttiEnvObjectI* object, KivRttiEnvObjectI* const* collections, KivInt n) {
  if (!counted(object)) return;
  // The counter must exist before KivQelAddDependencies, which fetches it with get.
  KivQelGetRefCountManager(object->getEnv())->create(object);
  KivQelAddDependencies(object, collections, n);
}

void KivQelRegisterRefWithAll(KivRttiEnvObjectI* object, KivRttiEnvObjectI* const* collections, KivInt n,
                              KivRttiEnvObjectI* extra) {
  if (!counted(object)) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(object->getEnv());
  KivQelRefCounter* holder = manager->create(object);
  // Unlike KivQelAddDependencies, a collection listed twice is held twice here; extra may be null.
  for (KivInt i = 0; i < n; ++i)
    if (counted(collections[i])) manager->hold(holder, manager->get(collections[i]), false);
  if (counted(extra)) manager->hold(holder, manager->get(extra), false);
}

void KivQelHoldRegistering(KivRttiEnvObjectI* holder, KivRttiEnvObjectI* held) {
  if (!counted(holder) || !counted(held)) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(holder->getEnv());
  // Only the holder may be unregistered here; KivQelHoldOrRegister allows that for the held side
  // instead. Both hold once.
  manager->hold(manager->findOrCreate(holder), manager->get(held), true);
}

void KivQelHoldOrRegister(KivRttiEnvObjectI* holder, KivRttiEnvObjectI* held) {
  if (!counted(holder) || !counted(held)) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(holder->getEnv());
  manager->hold(manager->get(holder), manager->findOrCreate(held), true);
}

void KivQelHold(KivRttiEnvObjectI* holder, KivRttiEnvObjectI* held) {
  if (!counted(holder) || !counted(held)) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(holder->getEnv());
  // Needs both counters, and each call adds a hold that takes its own KivQelUnhold to undo.
  manager->hold(manager->get(holder), manager->get(held), false);
}

namespace {

// The collection a column of a tuple collection refers to, or null.
KivDiscreteDataCollectionI* referencedCollection(const KivDiscreteDataCollectionI* column) {
  if (column == nullptr) return nullptr;
  if (column->isType(KivTupleRefDataColumnI::GetTypeInfo()))
    return static_cast<const KivTupleRefDataColumnI*>(column)->getReferencedSet();
  if (column->isType(KivIntDataColumnI::GetTypeInfo()))
    return static_cast<const KivIntDataColumnI*>(column)->getReferencedCollection();
  if (column->isType(KivNumDataColumnI::GetTypeInfo()))
    return static_cast<const KivNumDataColumnI*>(column)->getReferencedCollection();
  if (column->isType(KivAnyDataColumnI::GetTypeInfo()))
    return static_cast<const KivAnyDataColumnI*>(column)->getReferencedCollection();
  // Other kinds of columns refer to nothing that has to be held.
  return nullptr;
}

}  // namespace

void KivQelHoldColumnCollections(KivRttiEnvObjectI* collection) {
  if (!counted(collection) || !collection->isType(KivTupleCollectionI::GetTypeInfo())) return;
  const auto* tuples = static_cast<const KivTupleCollectionI*>(collection);
  KivQelRefCountManager* manager = KivQelGetRefCountManager(collection->getEnv());
  KivQelRefCounter* holder = manager->get(collection);
  for (KivInt i = 0; i < tuples->getColumnCount(); ++i) {
    KivDiscreteDataCollectionI* used = referencedCollection(tuples->getColumn(i));
    // Two columns that refer to the same collection give one hold, and that collection must be
    // registered already.
    if (counted(used)) manager->hold(holder, manager->get(used), true);
  }
}

void KivQelUnhold(KivRttiEnvObjectI* holder, KivRttiEnvObjectI* held) {
  if (!counted(holder) || !counted(held)) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(holder->getEnv());
  // Gives back one hold, which deletes the held collection if it was the last reference.
  manager->unhold(manager->get(holder), manager->get(held));
}

void KivQelRegisterObject(const KivQelObject& value) {
  const std::int32_t tag = value.getTag();
  // Tags whose word points to a run-time typed object that may be counted.
  const bool typed = (tag & (KivTagObject | KivTagIntCollection | KivTagNumCollection | KivTagAnyCollection |
                             KivTagTupleCollection | KivTagMap)) != 0;
  // The tag is tested first, because the word is read as an object pointer only for these six
  // tags.
  if (!typed || value.getPointer() == nullptr) return;
  auto* object = static_cast<KivRttiEnvObjectI*>(value.getPointer());
  if (!counted(object)) return;
  KivQelRefCountManager* manager = KivQelGetRefCountManager(object->getEnv());
  if (manager->find(object) == nullptr) manager->create(object);
}
