// Reference counts of shared collections: counts, holds, releases with and without deletion.
#include <gtest/gtest.h>

#include "kiv/data_column.h"
#include "kiv/env.h"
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
