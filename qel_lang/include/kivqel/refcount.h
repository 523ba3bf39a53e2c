// Reference counts of the shared data of a run: collections, maps, tuple sets and schemas that
// several owners hold. A counter counts the owners of its object and holds the counters of the
// objects that its object depends on; below 1 the object is released and its holds with it.
#pragma once

#include "kiv/end_collection_callback.h"
#include "kiv/env_hash_table.h"
#include "kiv/memory.h"
#include "kiv/rtti.h"
#include "kiv/types.h"

class KivQelObject;
class KivQelRefCountManager;

class KivQelRefCounter : public KivEnvObjectI {
public:
  KivQelRefCounter(KivEnvI* env, KivRttiEnvObjectI* object) : KivEnvObjectI(env), object_(object) {}
  ~KivQelRefCounter() override;

  KivRttiEnvObjectI* getObject() const { return object_; }
  KivInt getCount() const { return count_; }
  KivInt getHoldCount() const { return holdCount_; }
  KivQelRefCounter* getHold(KivInt i) const { return holds_[i]; }

private:
  friend class KivQelRefCountManager;
  KivRttiEnvObjectI* object_;
  KivInt count_ = 0;
  // The counters this one holds, in the order added; an exact-size array in environment memory.
  KivQelRefCounter** holds_ = nullptr;
  KivInt holdCount_ = 0;
};

// The environment's end-collection callback: the modelling layer's collections report their
// shared references through it.
class KivQelRefCountEndCollectionCallbackI : public KivEndCollectionCallbackI {
  KIV_RTTI_DECLARE(KivQelRefCountEndCollectionCallbackI)
public:
  KivQelRefCountEndCollectionCallbackI(KivEnvI* env, KivQelRefCountManager* manager)
      : KivEndCollectionCallbackI(env), manager_(manager) {}
  ~KivQelRefCountEndCollectionCallbackI() override;

  void addReference(KivRttiEnvObjectI* object) override;
  void removeReference(KivRttiEnvObjectI* object) override;
  bool isCounted(KivRttiEnvObjectI* object) const;
  bool isCountedObject(KivRttiEnvObjectI* object) const;
  void addDependency(KivRttiEnvObjectI* holder, KivRttiEnvObjectI* held);

private:
  friend class KivQelRefCountManager;
  KivQelRefCountManager* manager_;
};

class KivQelRefCountManager : public KivEnvObjectI {
public:
  explicit KivQelRefCountManager(KivEnvI* env);
  ~KivQelRefCountManager() override;

  KivQelRefCounter* find(const KivRttiEnvObjectI* object) const;
  // The existing counter; KivQelAssertFailed ("refcount", 331) when there is none.
  KivQelRefCounter* get(const KivRttiEnvObjectI* object) const;
  KivQelRefCounter* create(KivRttiEnvObjectI* object);
  KivQelRefCounter* findOrCreate(KivRttiEnvObjectI* object);
  // One more owner / one owner less (below 1 the counter is released).
  void addRef(KivQelRefCounter* counter) { ++counter->count_; }
  void decrement(KivQelRefCounter* counter, bool deleteObject);
  // holder holds held: appended to its list, and held gains one.
  void hold(KivQelRefCounter* holder, KivQelRefCounter* held, bool onlyOnce);
  void unhold(KivQelRefCounter* holder, KivQelRefCounter* held);
  void release(KivQelRefCounter* counter, bool deleteObject);
  // Tuples are deleted; uncounted objects left alone; objects without counter deleted; otherwise
  // one owner less with deletion.
  void releaseOrDelete(KivRttiEnvObjectI* object);
  bool isCountedInObjects(const KivRttiEnvObjectI* object) const;
  // Releases, without deleting their objects, the counters of the objects of an environment.
  void releaseEnvironment(KivEnvI* env);
  KivQelRefCountEndCollectionCallbackI* getCallback() const { return callback_; }

private:
  friend class KivQelRefCountEndCollectionCallbackI;
  KivAddressHashTable<KivQelRefCounter*>& tableOf(const KivRttiEnvObjectI* object);
  const KivAddressHashTable<KivQelRefCounter*>& tableOf(const KivRttiEnvObjectI* object) const;
  void setHolds(KivQelRefCounter* counter, KivQelRefCounter** holds, KivInt count);

  KivAddressHashTable<KivQelRefCounter*> schemaCounters_;
  KivAddressHashTable<KivQelRefCounter*> counters_;
  KivQelRefCountEndCollectionCallbackI* callback_;
};

// Makes the environment's manager when it has none.
KivQelRefCountManager* KivQelCreateRefCountManager(KivEnvI* env);
// The environment's manager; KivWrongUsage "no refcounter: calling on bad env" when it has none.
KivQelRefCountManager* KivQelGetRefCountManager(KivEnvI* env);

// The free operations; each does nothing for an object that is not a data collection, and the
// registering, adding and holding ones nothing for null.
void KivQelRegisterRef(KivRttiEnvObjectI* object);
void KivQelAddRef(KivRttiEnvObjectI* object);
void KivQelAddRefOrRegister(KivRttiEnvObjectI* object);
void KivQelReleaseCollectionRef(KivRttiEnvObjectI* collection);
void KivQelReleaseRef(KivRttiEnvObjectI* object);
void KivQelAddDependency(KivRttiEnvObjectI* collection, KivRttiEnvObjectI* held);
void KivQelRegisterRefWithDependents(KivRttiEnvObjectI* object, KivRttiEnvObjectI* const* collections, KivInt n);
void KivQelRegisterRefWithAll(KivRttiEnvObjectI* object, KivRttiEnvObjectI* const* collections, KivInt n,
                              KivRttiEnvObjectI* extra);
void KivQelAddDependencies(KivRttiEnvObjectI* collection, KivRttiEnvObjectI* const* collections, KivInt n);
void KivQelHoldRegistering(KivRttiEnvObjectI* holder, KivRttiEnvObjectI* held);
void KivQelHoldOrRegister(KivRttiEnvObjectI* holder, KivRttiEnvObjectI* held);
void KivQelHold(KivRttiEnvObjectI* holder, KivRttiEnvObjectI* held);
// The tuple collection's existing counter holds, once each, the existing counters of the
// collections its columns refer to: the collection the values of a column must belong to, the
// tuple set a reference column points into. Nothing for an object that is not a tuple collection.
void KivQelHoldColumnCollections(KivRttiEnvObjectI* collection);
void KivQelUnhold(KivRttiEnvObjectI* holder, KivRttiEnvObjectI* held);
// Registers the counted run-time typed object that a tagged value holds, unless it has a counter.
void KivQelRegisterObject(const KivQelObject& value);
