// Reference counts of shared collections: counts, holds, releases with and without deletion.
#include <gtest/gtest.h>

#include "kiv/data_column.h"
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/map_as_collection.h"
#include "kiv/ranges.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kivqel/qel.h"
#include "qel_test_support.h"

namespace {

// A collection that tells when it is deleted.
class WatchedRange : public KivIntRangeI {
public:
  WatchedRange(KivEnvI* env, int* deleted) : KivIntRangeI(env, 0, 3), deleted_(deleted) {}
  ~WatchedRange() override { ++*deleted_; }

private:
  int* deleted_;
};

// A one-dimension map that tells when it is deleted.
class WatchedMap : public KivMapI {
public:
  WatchedMap(KivEnvI* env, KivDiscreteDataCollectionI* indexer, int* deleted)
      : KivMapI(env, 1, indexer, KivInt(sizeof(KivInt))), deleted_(deleted) {
    setItemType(KivTagInt);
  }
  ~WatchedMap() override { ++*deleted_; }

private:
  int* deleted_;
};

class RefCountTest : public QelEnvTest {
protected:
  void SetUp() override { manager_ = KivQelCreateRefCountManager(env()); }
  WatchedRange* range(int* deleted) { return new (env()) WatchedRange(env(), deleted); }

  KivQelRefCountManager* manager_ = nullptr;
};

TEST_F(RefCountTest, CountsAndReleases) {
  int deleted = 0;
  WatchedRange* a = range(&deleted);
  KivQelRegisterRef(a);
  EXPECT_EQ(manager_->get(a)->getCount(), 0);
  KivQelAddRef(a);
  EXPECT_EQ(manager_->get(a)->getCount(), 1);
  KivQelReleaseCollectionRef(a);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(manager_->find(a), nullptr);

  // Registered and released at once: from 0 to -1, deleted.
  WatchedRange* b = range(&deleted);
  KivQelRegisterRef(b);
  KivQelReleaseCollectionRef(b);
  EXPECT_EQ(deleted, 2);

  // Released without deletion.
  WatchedRange* c = range(&deleted);
  KivQelAddRefOrRegister(c);
  KivQelReleaseRef(c);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(manager_->find(c), nullptr);
  delete c;
}

TEST_F(RefCountTest, HoldsReleaseTheirObjects) {
  int deleted = 0;
  WatchedRange* a = range(&deleted);
  WatchedRange* b = range(&deleted);
  KivQelRegisterRef(b);
  KivQelAddDependency(a, b);
  KivQelAddRef(a);
  EXPECT_EQ(manager_->get(b)->getCount(), 1);
  KivQelReleaseCollectionRef(a);
  EXPECT_EQ(deleted, 2);

  WatchedRange* c = range(&deleted);
  WatchedRange* d = range(&deleted);
  KivQelRegisterRef(c);
  KivQelHoldOrRegister(c, d);
  KivQelHoldOrRegister(c, d);
  EXPECT_EQ(manager_->get(c)->getHoldCount(), 1);
  EXPECT_EQ(manager_->get(d)->getCount(), 1);
  KivQelUnhold(c, d);
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(manager_->get(c)->getHoldCount(), 0);
}

// A tuple set holds the collections its columns refer to, each once; columns without one are passed.
TEST_F(RefCountTest, TupleSetsHoldTheCollectionsTheirColumnsReferTo) {
  int deleted = 0;
  auto* schema = new (env()) KivTupleSchemaI(env(), nullptr);
  schema->addIntColumn("from");
  schema->addIntColumn("to");
  schema->addIntColumn("weight");
  auto* set = new (env()) KivTupleSetI(env(), schema);
  WatchedRange* nodes = range(&deleted);
  for (KivInt column : {0, 1}) static_cast<KivIntDataColumnI*>(set->getColumn(column))->setReferencedCollection(nodes);
  KivQelRegisterRef(set);
  KivQelRegisterRef(nodes);
  KivQelHoldColumnCollections(set);
  EXPECT_EQ(manager_->get(set)->getHoldCount(), 1);
  EXPECT_EQ(manager_->get(nodes)->getCount(), 1);
  KivQelHoldColumnCollections(set);
  EXPECT_EQ(manager_->get(nodes)->getCount(), 1);
  // Not a tuple collection: nothing.
  KivQelHoldColumnCollections(nodes);
  EXPECT_EQ(manager_->get(nodes)->getHoldCount(), 0);
}

// A map seen as a collection takes the map under it along: a map without counter is deleted with it,
// a counted map loses the reference the collection's release gave it.
TEST_F(RefCountTest, MapsSeenAsCollectionsReleaseTheirMaps) {
  int ranges = 0;
  WatchedRange* indexer = range(&ranges);
  KivQelRegisterRef(indexer);
  KivQelAddRef(indexer);
  struct Case {
    bool mapCounted;
    int otherOwners;  // references on the map besides the collection's
    bool deleting;    // released with deletion of the collection
    int mapDeleted;   // deletions of the map seen afterwards
  };
  for (const Case& c : {Case{false, 0, true, 1}, Case{true, 0, true, 1}, Case{true, 1, true, 0},
                        Case{false, 0, false, 0}, Case{true, 0, false, 0}}) {
    SCOPED_TRACE(testing::Message() << c.mapCounted << c.otherOwners << c.deleting);
    int maps = 0;
    auto* map = new (env()) WatchedMap(env(), indexer, &maps);
    if (c.mapCounted) KivQelRegisterRef(map);
    for (int i = 0; i < c.otherOwners; ++i) KivQelAddRef(map);
    auto* collection = new (env()) KivIntMapAsCollectionI(env(), map);
    KivQelAddRefOrRegister(collection);
    if (c.deleting) {
      KivQelReleaseCollectionRef(collection);
    } else {
      KivQelReleaseRef(collection);
    }
    EXPECT_EQ(manager_->find(collection), nullptr);
    EXPECT_EQ(maps, c.mapDeleted);
    if (c.mapCounted) {
      ASSERT_EQ(manager_->find(map) != nullptr, c.otherOwners > 0);
      if (c.otherOwners > 0) {
        EXPECT_EQ(manager_->get(map)->getCount(), c.otherOwners);
      }
    }
    if (!c.deleting) delete collection;
    if (c.mapDeleted == 0) {
      if (manager_->find(map) != nullptr) KivQelReleaseRef(map);
      delete map;
    }
  }
  // The float twin.
  int maps = 0;
  auto* map = new (env()) WatchedMap(env(), indexer, &maps);
  map->setItemType(KivTagNum);
  auto* nums = new (env()) KivNumMapAsCollectionI(env(), map);
  KivQelRegisterRef(nums);
  KivQelReleaseCollectionRef(nums);
  EXPECT_EQ(maps, 1);
  EXPECT_EQ(ranges, 0);
  KivQelReleaseCollectionRef(indexer);
  EXPECT_EQ(ranges, 1);
}

TEST_F(RefCountTest, CallbackAndEnvironmentSweep) {
  int deleted = 0;
  KivEndCollectionCallbackI* callback = env()->getEndCollectionCallback();
  ASSERT_EQ(callback, manager_->getCallback());
  // A collection that was never registered is deleted at once.
  callback->removeReference(range(&deleted));
  EXPECT_EQ(deleted, 1);
  WatchedRange* a = range(&deleted);
  callback->addReference(a);
  EXPECT_TRUE(manager_->getCallback()->isCounted(a));
  WatchedRange* b = range(&deleted);
  KivQelRegisterRef(b);
  KivQelHold(b, a);
  manager_->releaseEnvironment(env());
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(manager_->find(a), nullptr);
  EXPECT_EQ(manager_->find(b), nullptr);
  delete a;
  delete b;
}

TEST(RefCountWithoutManagerTest, RefusesCountedObjectsOnly) {
  KivEnv env;
  auto* range = new (env.getImpl()) KivIntRangeI(env.getImpl(), 0, 1);
  EXPECT_THROW(KivQelRegisterRef(range), KivWrongUsage);
  KivQelRegisterRef(nullptr);
  KivQelAddRefOrRegister(nullptr);
  delete range;
  env.end();
}

}  // namespace
