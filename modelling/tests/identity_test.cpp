#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "env_test_support.h"
#include "kiv/attached_algorithm.h"
#include "kiv/deleter.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/exception.h"
#include "kiv/local_env.h"
#include "kiv/mutex.h"
#include "kiv/variables.h"
#include "quiet_deleter.h"

namespace {

// Distinct fake extractable addresses for the identity table (never dereferenced).
KivExtractableI* fake(int i) {
  static char storage[16384];
  return reinterpret_cast<KivExtractableI*>(&storage[i]);
}

class IdentityTest : public ::testing::Test {
protected:
  KivEnv env_;
  KivEnvI* env() { return env_.getImpl(); }
  KivEnvIdTable* ids() { return env()->getIdTable(); }
  void TearDown() override {
    // Give back what a test left so that the end finds no fake extractable.
    for (KivInt i = ids()->getHighWater() - 1; i >= 0; --i)
      if (!ids()->isFree(i)) ids()->releaseId(i);
    env_.end();
  }
};

TEST_F(IdentityTest, IdentitiesAreReusedLastFreedFirst) {
  EXPECT_EQ(0, ids()->newId(fake(0)));
  EXPECT_EQ(1, ids()->newId(fake(1)));
  EXPECT_EQ(2, ids()->newId(fake(2)));
  EXPECT_EQ(fake(1), ids()->get(1));
  ids()->releaseId(0);
  EXPECT_TRUE(ids()->isFree(0));
  EXPECT_EQ(nullptr, ids()->get(0));
  EXPECT_EQ(3, ids()->getHighWater());
  EXPECT_EQ(0, ids()->newId(fake(3)));
  ids()->releaseId(1);
  ids()->releaseId(2);
  EXPECT_EQ(2, ids()->getHighWater());  // only the top identity lowers it
  EXPECT_EQ(2, ids()->newId(fake(4)));
  EXPECT_EQ(1, ids()->newId(fake(5)));
  EXPECT_EQ(3, ids()->newId(fake(6)));
}

TEST_F(IdentityTest, TableDoublesWhenTheLastSlotIsHandedOut) {
  for (int i = 0; i < 4095; ++i) ASSERT_EQ(i, ids()->newId(fake(i)));
  EXPECT_EQ(4096, ids()->getCapacity());
  EXPECT_EQ(4095, ids()->newId(fake(4095)));
  EXPECT_EQ(8192, ids()->getCapacity());
  EXPECT_EQ(4096, ids()->getHighWater());
  // The old slots survived the copy; the new ones are free.
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(fake(i), ids()->get(i));
  EXPECT_TRUE(ids()->isFree(4096));
  EXPECT_TRUE(ids()->isFree(8191));
  ids()->releaseId(4095);
  EXPECT_EQ(4095, ids()->getHighWater());
  ids()->releaseId(10);
  EXPECT_EQ(4095, ids()->getHighWater());
  EXPECT_EQ(10, ids()->newId(fake(10)));
  EXPECT_EQ(4095, ids()->newId(fake(4095)));
  EXPECT_EQ(4096, ids()->newId(fake(4096)));
}

TEST_F(IdentityTest, EndMarker) {
  KivInt id = ids()->newId(fake(0));
  ids()->mark(id);
  EXPECT_TRUE(ids()->isMarked(id));
  EXPECT_FALSE(ids()->isFree(id));
  EXPECT_EQ(nullptr, ids()->get(id));
  ids()->set(id, fake(0));
  EXPECT_FALSE(ids()->isMarked(id));
  EXPECT_EQ(fake(0), ids()->get(id));
}

// The table against a plain model of it under random handing out and giving back across many
// chunks: the same identities in the same order, every live slot keeping its extractable while the
// table grows, and the capacity doubling as before.
TEST_F(IdentityTest, ChunkedTableMatchesAModelAndNeverMovesSlots) {
  std::vector<KivExtractableI*> model;  // by identity; null when given back
  std::vector<KivInt> given;            // given-back identities, last on top
  std::vector<KivInt> live;
  std::mt19937_64 rng(46);
  KivInt highWater = 0;
  for (int step = 0; step < 200000; ++step) {
    if (live.empty() || rng() % 3 != 0) {
      const auto k = static_cast<int>(model.size() < 16384 ? model.size() : rng() % 16384);
      KivInt expected;
      if (!given.empty()) {
        expected = given.back();
        given.pop_back();
      } else {
        expected = static_cast<KivInt>(model.size());
        model.push_back(nullptr);
      }
      ASSERT_EQ(expected, ids()->newId(fake(k)));
      model[static_cast<std::size_t>(expected)] = fake(k);
      live.push_back(expected);
      highWater = std::max(highWater, expected + 1);
    } else {
      const std::size_t at = rng() % live.size();
      const KivInt id = live[at];
      live[at] = live.back();
      live.pop_back();
      ids()->releaseId(id);
      model[static_cast<std::size_t>(id)] = nullptr;
      given.push_back(id);
      if (id == highWater - 1) --highWater;
    }
  }
  EXPECT_EQ(highWater, ids()->getHighWater());
  KivInt capacity = 4096;
  while (capacity < static_cast<KivInt>(model.size()) + 1) capacity *= 2;
  EXPECT_EQ(capacity, ids()->getCapacity());
  for (std::size_t id = 0; id < model.size(); ++id) {
    ASSERT_EQ(model[id], ids()->get(static_cast<KivInt>(id))) << id;
    ASSERT_EQ(model[id] == nullptr, ids()->isFree(static_cast<KivInt>(id))) << id;
  }
  // Identities never handed out are free, the one past the capacity is out of range.
  EXPECT_TRUE(ids()->isFree(static_cast<KivInt>(model.size())));
  EXPECT_EQ(nullptr, ids()->get(capacity));
}

// Slots never move: a slot's content read through its identity stays put while later chunks are
// added, and a marked slot of the first chunk survives the growth.
TEST_F(IdentityTest, SlotsStayWhileTheTableGrows) {
  const KivInt marked = ids()->newId(fake(1));
  ids()->mark(marked);
  std::vector<KivInt> handed;
  for (int i = 0; i < 40000; ++i) handed.push_back(ids()->newId(nullptr));
  EXPECT_TRUE(ids()->isMarked(marked));
  EXPECT_EQ(nullptr, ids()->get(marked));
  for (KivInt id : handed) {
    ASSERT_FALSE(ids()->isFree(id));
    ASSERT_EQ(nullptr, ids()->getSlot(id));
  }
  ids()->set(marked, fake(1));
  EXPECT_EQ(fake(1), ids()->get(marked));
}

// ---- attached algorithms and the change broadcast ------------------------------------------------

// A refusal as the algorithm base raises it: an exception with a list of refused objects.
class TestRefusal : public KivException, public KivChangeRefusal {
public:
  TestRefusal(const char* message, std::vector<KivExtractableI*> refused, int* ended)
      : KivException(message), refused(std::move(refused)), ended_(ended) {}
  void appendRefused(KivChangeRefusal& other) override {
    auto& o = dynamic_cast<TestRefusal&>(other);
    refused.insert(refused.end(), o.refused.begin(), o.refused.end());
  }
  void endRefusal() override { ++*ended_; }
  std::vector<KivExtractableI*> refused;

private:
  int* ended_;
};

// An algorithm that has a fixed set of extractables extracted and may refuse changes.
class FakeAlgorithm : public KivAttachedAlgorithmI {
public:
  FakeAlgorithm(std::set<const KivExtractableI*> extracted, const char* refuse = nullptr, int* ended = nullptr,
                KivBaseEnvMutex* expectLocked = nullptr)
      : extracted_(std::move(extracted)), refuse_(refuse), ended_(ended), mutex_(expectLocked) {}
  bool isExtracted(const KivExtractableI* e) const override { return extracted_.count(e) != 0; }
  void applyChange(KivChange* change) override {
    broadcasts.push_back(change);
    if (refuse_ != nullptr) throw TestRefusal(refuse_, {}, ended_);
  }
  void applyChangeTo(KivChange* change, KivExtractableI* e) override {
    changes.push_back({change, e});
    if (mutex_ != nullptr) sawLock = static_cast<KivEnvMutex*>(mutex_)->isLockedByCaller();
    if (refuse_ != nullptr) throw TestRefusal(refuse_, {e}, ended_);
  }
  std::vector<std::pair<KivChange*, KivExtractableI*>> changes;
  std::vector<KivChange*> broadcasts;
  bool sawLock = false;

private:
  std::set<const KivExtractableI*> extracted_;
  const char* refuse_;
  int* ended_;
  KivBaseEnvMutex* mutex_;
};

KivChange* change(int i) { return reinterpret_cast<KivChange*>(fake(1000 + i)); }

TEST_F(IdentityTest, AttachAndDetach) {
  FakeAlgorithm a({}), b({}), c({});
  env()->attachAlgorithm(&a);
  env()->attachAlgorithm(&b);
  env()->attachAlgorithm(&c);
  EXPECT_EQ(&c, env()->getAlgorithms());
  EXPECT_EQ(&b, c.getNextAttached());
  env()->detachAlgorithm(&b);
  EXPECT_EQ(&a, c.getNextAttached());
  env()->detachAlgorithm(&b);  // not attached: nothing
  env()->detachAlgorithm(&c);
  EXPECT_EQ(&a, env()->getAlgorithms());
  env()->detachAlgorithm(&a);
  EXPECT_EQ(nullptr, env()->getAlgorithms());
}

TEST_F(IdentityTest, ChangeReachesOnlyAlgorithmsThatExtractedTheObject) {
  FakeAlgorithm has({fake(1)}), hasNot({fake(2)});
  env()->attachAlgorithm(&has);
  env()->attachAlgorithm(&hasNot);
  env()->notifyChange(fake(1), change(0));
  ASSERT_EQ(1u, has.changes.size());
  EXPECT_EQ(change(0), has.changes[0].first);
  EXPECT_EQ(fake(1), has.changes[0].second);
  EXPECT_TRUE(hasNot.changes.empty());
  env()->broadcastChange(change(1));
  EXPECT_EQ(std::vector<KivChange*>{change(1)}, has.broadcasts);
  EXPECT_EQ(std::vector<KivChange*>{change(1)}, hasNot.broadcasts);
  env()->detachAlgorithm(&has);
  env()->detachAlgorithm(&hasNot);
}

TEST_F(IdentityTest, RefusalsAreMergedAfterEveryAlgorithmHeardTheChange) {
  int ended = 0;
  // Attached last = notified first: refuseFirst, accept, refuseSecond.
  FakeAlgorithm refuseSecond({fake(1)}, "second", &ended);
  FakeAlgorithm accept({fake(1)});
  FakeAlgorithm refuseFirst({fake(1)}, "first", &ended);
  env()->attachAlgorithm(&refuseSecond);
  env()->attachAlgorithm(&accept);
  env()->attachAlgorithm(&refuseFirst);
  try {
    env()->notifyChange(fake(1), change(0));
    FAIL() << "the refusals must be raised";
  } catch (const TestRefusal& e) {
    EXPECT_STREQ("first", e.getMessage());
    EXPECT_EQ((std::vector<KivExtractableI*>{fake(1), fake(1)}), e.refused);
  }
  EXPECT_EQ(1, ended);  // the second refusal was ended
  EXPECT_EQ(1u, accept.changes.size());
  EXPECT_EQ(1u, refuseSecond.changes.size());

  ended = 0;
  try {
    env()->broadcastChange(change(1));
    FAIL() << "the refusals must be raised";
  } catch (const TestRefusal& e) {
    EXPECT_STREQ("first", e.getMessage());
  }
  EXPECT_EQ(1, ended);
  EXPECT_EQ(1u, accept.broadcasts.size());
  for (auto* a : {&refuseSecond, &accept, &refuseFirst}) env()->detachAlgorithm(a);
}

TEST_F(IdentityTest, ChangeLockingHoldsTheMutexDuringTheBroadcastOnly) {
  auto* mutex = new KivEnvMutex();
  env()->setMutex(mutex);  // the environment deletes it when it ends
  env()->lockChanges = 1;
  int ended = 0;
  FakeAlgorithm refusing({fake(1)}, "no", &ended, mutex);
  env()->attachAlgorithm(&refusing);
  EXPECT_THROW(env()->notifyChange(fake(1), change(0)), TestRefusal);
  EXPECT_TRUE(refusing.sawLock);
  EXPECT_EQ(0, mutex->getNesting());
  EXPECT_FALSE(mutex->isLockedByCaller());
  env()->lockChanges = 0;
  env()->notifyChange(fake(2), change(0));
  env()->detachAlgorithm(&refusing);
}

// ---- registration of extractables ----------------------------------------------------------------

TEST_F(IdentityTest, ExtractablesGetTheirIdentities) {
  auto* a = new (env()) EnvTestExtractable(env());
  auto* b = new (env()) EnvTestExtractable(env());
  EXPECT_EQ(0, a->getId());
  EXPECT_EQ(1, b->getId());
  EXPECT_EQ(a, ids()->get(0));
  env()->releaseId(a);
  EXPECT_EQ(-1, a->getId());
  EXPECT_TRUE(ids()->isFree(0));
  env()->releaseId(a);  // a second release changes nothing
  auto* c = new (env()) EnvTestExtractable(env());
  EXPECT_EQ(0, c->getId());
  EXPECT_EQ(1, b->getId());
  delete a;
  delete b;  // gives identity 1 back
  EXPECT_TRUE(ids()->isFree(1));
  delete c;
}

// A deleter that records the identity reports.
class IdentityRecordingDeleter : public QuietDeleter {
public:
  IdentityRecordingDeleter(KivEnvI* env, std::vector<KivInt>* added, std::vector<KivInt>* removed)
      : QuietDeleter(env), added_(added), removed_(removed) {}
  void extractableAdded(KivExtractableI* e) override { added_->push_back(e->getId()); }
  void extractableRemoved(KivExtractableI*, KivInt id) override { removed_->push_back(id); }

private:
  std::vector<KivInt>* added_;
  std::vector<KivInt>* removed_;
};

TEST_F(IdentityTest, InstalledDeleterHearsRegistrationAndRelease) {
  std::vector<KivInt> added, removed;
  env()->setDeleter(new (env()) IdentityRecordingDeleter(env(), &added, &removed));
  auto* a = new (env()) EnvTestExtractable(env());
  auto* b = new (env()) EnvTestExtractable(env());
  delete a;
  EXPECT_EQ((std::vector<KivInt>{0, 1}), added);
  EXPECT_EQ((std::vector<KivInt>{0}), removed);
  env()->removeDeleter();
  EXPECT_EQ(nullptr, env()->getDeleter());
  delete b;
  EXPECT_EQ((std::vector<KivInt>{0}), removed);
}

// A local environment whose identity release does nothing, as the solver callbacks' one.
class KeepingLocalEnv : public KivLocalEnvI {
public:
  using KivLocalEnvI::KivLocalEnvI;
  void* alloc(std::size_t size) override { return env_->poolAlloc(size); }
  void free(void* p, std::size_t size) override { env_->poolFree(p, size); }
  KivInt newId(KivExtractableI* e) override {
    ++newIds;
    return KivLocalEnvI::newId(e);
  }
  void releaseId(KivInt) override { ++releasedIds; }
  int newIds = 0;
  int releasedIds = 0;
};

TEST_F(IdentityTest, LocalEnvironmentTakesOverIdentities) {
  KeepingLocalEnv local(env());
  env()->installLocalEnv(&local);
  auto* e = new (env()) EnvTestExtractable(env());
  EXPECT_EQ(0, e->getId());
  EXPECT_EQ(1, local.newIds);
  env()->releaseId(e);
  EXPECT_EQ(1, local.releasedIds);
  EXPECT_EQ(-1, e->getId());
  EXPECT_FALSE(ids()->isFree(0));  // the local environment kept the slot
  delete e;
  env()->removeLocalEnv(&local);
  ids()->releaseId(0);
}

TEST_F(IdentityTest, QuadraticCellsOrderTheirVariablesByIdentity) {
  auto* x = new (env()) KivNumVarI(env(), 0.0, 1.0, 2);
  auto* y = new (env()) KivNumVarI(env(), 0.0, 1.0, 2);
  ASSERT_LT(x->getId(), y->getId());
  KivInt base = env()->getMemoryUsage();
  KivQuadTermCell* xy = env()->newQuadTermCell(x, y, 2.0);
  KivQuadTermCell* yx = env()->newQuadTermCell(y, x, 3.0);
  KivQuadTermCell* xx = env()->newQuadTermCell(x, x, 1.0);
  for (KivQuadTermCell* cell : {xy, yx}) {
    EXPECT_EQ(y, cell->first);
    EXPECT_EQ(x, cell->second);
    EXPECT_EQ(nullptr, cell->next);
  }
  EXPECT_EQ(3.0, yx->coefficient);
  EXPECT_EQ(x, xx->first);
  EXPECT_EQ(x, xx->second);
  EXPECT_EQ(base + 96, env()->getMemoryUsage());
  for (KivQuadTermCell* cell : {xy, yx, xx}) env()->freeQuadTermCell(cell);
  EXPECT_EQ(base, env()->getMemoryUsage());
  delete x;
  delete y;
}

}  // namespace

namespace {

// An identity is stored in 32 bits: a table is never larger than 2^31 slots (refused before any
// memory is taken), and identities near the top keep their value in the object.
TEST_F(IdentityTest, IdentitiesFitThirtyTwoBits) {
  EXPECT_THROW(KivEnvIdTable(env(), (KivInt(1) << 31) + 1), KivMemoryException);
  KivNumVarI* variable = new (env()) KivNumVarI(env(), 0.0, 1.0, KivVarTypeFloat);
  const KivInt id = variable->getId();
  variable->setId((KivInt(1) << 31) - 2);
  EXPECT_EQ((KivInt(1) << 31) - 2, variable->getId());
  variable->setId(id);
  variable->end();
  // A variable is six words (virtual table, environment, property holder, identity and reference
  // count in one word, domain, scratch).
  EXPECT_LE(sizeof(KivNumVarI), 6 * sizeof(void*));
}

}  // namespace
