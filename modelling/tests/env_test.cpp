/*
 * Checks an environment from creation to end: its initial state, what it lends out or accepts
 * while it lives, and what its end deletes. Tests on the fixture use one environment each and look
 * through the handle at the implementation object behind it. Tests that depend on the pooling
 * variables or count deletions at the end make their own handle, so they control when it is
 * created and ended. Fakes stand in for displays, expanders and local environments, and counters
 * passed by pointer show which destructors ran.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <typeinfo>
#include <vector>

#include "env_test_support.h"
#include "kiv/attached_algorithm.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/exception.h"
#include "kiv/expander.h"
#include "kiv/local_env.h"
#include "kiv/model.h"
#include "kiv/model_evaluator.h"
#include "kiv/timer.h"

namespace {

class EnvTest : public ::testing::Test {
protected:
  KivEnv env_;
  KivEnvI* env() { return env_.getImpl(); }
  // Runs after the test body has returned and its locals are gone. A test that hands the
  // environment a stream or local environment of its own must therefore take it back before
  // returning.
  void TearDown() override { env_.end(); }
};

TEST_F(EnvTest, CreationState) {
  EXPECT_FALSE(env_.isEmpty());
  EXPECT_EQ(0, env()->flags & 0x20);
  EXPECT_FALSE(env()->isVerboseDisplay());
  EXPECT_EQ(&std::cout, &env()->getOutputStream());
  EXPECT_EQ(&std::cerr, &env()->getWarningStream());
  EXPECT_EQ(&std::cerr, &env()->getErrorStream());
  EXPECT_TRUE(env()->getExpandProducts());
  EXPECT_EQ(24, env()->termCellSize);
  EXPECT_EQ(32, env()->quadCellSize);
  // ASSERT is used before a dereference because it leaves the test, so a null pointer gives a
  // failure instead of a crash.
  ASSERT_NE(nullptr, env()->getTimer());
  EXPECT_TRUE(env()->getTimer()->isRunning());
  ASSERT_NE(nullptr, env()->getAllocator());
  EXPECT_EQ(env(), env()->getAllocator()->getEnv());
  ASSERT_NE(nullptr, env()->getIdTable());
  EXPECT_EQ(4096, env()->getIdTable()->getCapacity());
  EXPECT_EQ(0, env()->getIdTable()->getHighWater());
  EXPECT_EQ(nullptr, env()->getLocalEnv());
  EXPECT_EQ(nullptr, env()->getMutex());
  EXPECT_EQ(nullptr, env()->getAlgorithms());
  EXPECT_FALSE(env()->isEnding());
  EXPECT_FALSE(env()->hasDisplayCallback());
}

TEST_F(EnvTest, PoolingFlagFollowsTheVariable) {
  {
    // Declared before the handle so that the variables are in place when it is constructed and are
    // restored only after it is gone.
    PoolingOn on;
    KivEnv pooled;
    EXPECT_EQ(1, pooled.getImpl()->memoryManagerOn);
    EXPECT_EQ(1, pooled.getImpl()->flags & 1);
    pooled.end();
  }
  {
    PoolingOff off;
    KivEnv unpooled;
    EXPECT_EQ(0, unpooled.getImpl()->memoryManagerOn);
    EXPECT_EQ(0, unpooled.getImpl()->flags & 1);
    unpooled.end();
  }
}

TEST_F(EnvTest, NullStreamDiscards) {
  std::ostream& null = env()->getNullStream();
  null << "discarded " << 42 << std::endl;
  EXPECT_TRUE(null.good());
  std::ostringstream captured;
  env()->setOutputStream(captured);
  env()->getOutputStream() << "kept";
  EXPECT_EQ("kept", captured.str());
  env()->setOutputStream(std::cout);
}

TEST_F(EnvTest, HandleEndEmptiesIt) {
  KivEnv other;
  KivEnv copy = other;
  EXPECT_EQ(copy, other);
  other.end();
  EXPECT_TRUE(other.isEmpty());
  other.end();  // an empty handle ends nothing
  EXPECT_THROW(other.getMemoryManager(), KivEmptyHandleException);
}

// A stand-in for the language runtime's display object.
struct FakeDisplay {};

TEST_F(EnvTest, DisplayCallbackRegistersOnce) {
  // The test uses these objects only as addresses. Refusal goes by pointer identity: the same
  // pointer is accepted twice, while a different one throws and leaves the first registered.
  auto* first = reinterpret_cast<KivQelDisplayI*>(new FakeDisplay);
  auto* second = reinterpret_cast<KivQelDisplayI*>(new FakeDisplay);
  env()->registerDisplayCallback(first);
  EXPECT_NO_THROW(env()->registerDisplayCallback(first));
  try {
    env()->registerDisplayCallback(second);
    FAIL() << "a second display object must be refused";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ("KivQelDisplayI::Register : callback is already set", e.getMessage());
  }
  EXPECT_EQ(first, env()->getDisplayCallback());
  EXPECT_TRUE(env()->hasDisplayCallback());
  delete reinterpret_cast<FakeDisplay*>(first);
  delete reinterpret_cast<FakeDisplay*>(second);
}

// Expander factory that records the local environment it sees.
KivLocalEnvI* seenLocal = reinterpret_cast<KivLocalEnvI*>(1);
int factoryCalls = 0;
// Only an address to compare: it points at the counter, not at an algorithm, so nothing may be
// called through it.
KivAlgorithmI* fakeExpander = reinterpret_cast<KivAlgorithmI*>(&factoryCalls);
KivAlgorithmI* makeExpander(KivEnvI* env) {
  ++factoryCalls;
  seenLocal = env->getLocalEnv();
  return fakeExpander;
}

class NullLocalEnv : public KivLocalEnvI {
public:
  using KivLocalEnvI::KivLocalEnvI;
  void* alloc(std::size_t) override { return nullptr; }
  void free(void*, std::size_t) override {}
};

// A plain environment has its default expander and, through it, a base model evaluator; expanding
// into a model reaches the expander instead of failing for want of one.
TEST_F(EnvTest, DefaultExpanderAndEvaluatorOfAPlainEnvironment) {
  KivAlgorithmI* expander = env()->getExpander();
  ASSERT_NE(expander, nullptr);
  // typeid on the dereferenced pointer gives the dynamic type, so a class derived from
  // KivExpanderI would not pass. The dynamic_cast used for the evaluator does accept derived
  // classes.
  EXPECT_EQ(typeid(*expander), typeid(KivExpanderI));
  EXPECT_EQ(env()->getExpander(), expander);
  KivAlgorithmI* evaluator = env()->getDefaultEvaluator();
  ASSERT_NE(evaluator, nullptr);
  EXPECT_NE(dynamic_cast<KivModelEvaluatorI*>(evaluator), nullptr);
  KivModel model(env_);
  KivModel inner(env_);
  try {
    model.expand(inner);
    FAIL() << "expected the base expander's refusal";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "can not call expand");
  }
}

TEST_F(EnvTest, ExpanderIsMadeOnceWithoutTheLocalEnvironment) {
  env()->setExpanderFactory(nullptr);
  // The null answer is not remembered: once a factory is set below, the next request calls it.
  EXPECT_EQ(nullptr, env()->getExpander());  // no factory
  factoryCalls = 0;
  env()->setExpanderFactory(&makeExpander);
  EXPECT_EQ(&makeExpander, env()->getExpanderFactory());
  NullLocalEnv local(env());
  env()->installLocalEnv(&local);
  EXPECT_EQ(fakeExpander, env()->getExpander());
  EXPECT_EQ(fakeExpander, env()->getExpander());
  EXPECT_EQ(1, factoryCalls);
  // seenLocal starts as a non-null value, so null here shows both that the factory ran and that
  // the installed local environment was hidden during the call. The next check shows that it was
  // put back.
  EXPECT_EQ(nullptr, seenLocal);
  EXPECT_EQ(&local, env()->getLocalEnv());
  env()->removeLocalEnv(&local);
  env()->expander = nullptr;  // the fake is not an algorithm to delete
}

void hookA(KivAlgorithmI*) {}
KivAlgorithmI* evaluatorFactory(KivEnvI*, KivAlgorithmI*) { return nullptr; }

TEST_F(EnvTest, HookAccessors) {
  env()->setEvaluatorExtractorHook(&hookA);
  env()->setExpanderExtractorHook(&hookA);
  env()->setEvaluatorFactory(&evaluatorFactory);
  EXPECT_EQ(&hookA, env()->getEvaluatorExtractorHook());
  EXPECT_EQ(&hookA, env()->getExpanderExtractorHook());
  EXPECT_EQ(&evaluatorFactory, env()->getEvaluatorFactory());
  int word = 0;
  env()->setSlot(KivEnvSlotSchedGlobalExtractable, &word);
  EXPECT_EQ(&word, env()->getSlot(KivEnvSlotSchedGlobalExtractable));
}

// An attached algorithm that counts its deletion; it may detach itself when deleted.
class CountedAlgorithm : public KivAttachedAlgorithmI {
public:
  CountedAlgorithm(KivEnvI* env, int* deleted, bool detachItself)
      : env_(env), deleted_(deleted), detachItself_(detachItself) {}
  ~CountedAlgorithm() override {
    ++*deleted_;
    // The object leaves the environment while the end is deleting it, so the end must cope with
    // its set of algorithms changing during the walk.
    if (detachItself_) env_->detachAlgorithm(this);
  }
  bool isExtracted(const KivExtractableI*) const override { return false; }
  void applyChange(KivChange*) override {}
  void applyChangeTo(KivChange*, KivExtractableI*) override {}

private:
  KivEnvI* env_;
  int* deleted_;
  bool detachItself_;
};

TEST(EnvEndTest, EndDeletesTheAttachedAlgorithms) {
  KivEnv env;
  int deleted = 0;
  // The first and last algorithms detach themselves and the middle one does not, which mixes both
  // cases in one end. A skipped algorithm would leave the count below 3, and a repeated deletion
  // would raise it above.
  env.getImpl()->attachAlgorithm(new CountedAlgorithm(env.getImpl(), &deleted, true));
  env.getImpl()->attachAlgorithm(new CountedAlgorithm(env.getImpl(), &deleted, false));
  env.getImpl()->attachAlgorithm(new CountedAlgorithm(env.getImpl(), &deleted, true));
  env.end();
  EXPECT_EQ(3, deleted);
}

TEST_F(EnvTest, MarkArrays) {
  EXPECT_THROW(env()->takeMarkArray(), KivNotSupportedOperation);
  env()->setMarkArraysEnabled(true);
  // Even with no identity given out yet, a new array has room for at least 1000 entries, all zero.
  KivInt* first = env()->takeMarkArray();
  ASSERT_NE(nullptr, first);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(0, first[i]);
  first[0] = 7;
  KivInt* second = env()->takeMarkArray();
  EXPECT_NE(first, second);
  env()->returnMarkArray(first);
  // A returned array is reused as its last user left it.
  KivInt* again = env()->takeMarkArray();
  EXPECT_EQ(first, again);
  EXPECT_EQ(7, again[0]);
  env()->returnMarkArray(again);
  env()->returnMarkArray(second);
}

TEST_F(EnvTest, TooSmallMarkArrayIsReplaced) {
  env()->setMarkArraysEnabled(true);
  KivInt* small = env()->takeMarkArray();
  env()->returnMarkArray(small);
  // Raise the identity count beyond the array's room (identities with no extractable).
  KivEnvIdTable* ids = env()->getIdTable();
  // The high water starts at 0, so these calls hand out identities 0 to 1499 and raise it to 1500.
  // The release loop at the end relies on that numbering.
  for (int i = 0; i < 1500; ++i) ids->newId(nullptr);
  KivInt* bigger = env()->takeMarkArray();
  for (KivInt i = 0; i < ids->getHighWater(); ++i) ASSERT_EQ(0, bigger[i]);
  // Writes index 1499, the highest identity in use, to check that the room reaches up to the high
  // water.
  bigger[ids->getHighWater() - 1] = 1;
  env()->returnMarkArray(bigger);
  for (KivInt i = 1499; i >= 0; --i) ids->releaseId(i);
}

// A local environment that allocates from the environment's pools.
class EnvPoolLocalEnv : public KivLocalEnvI {
public:
  using KivLocalEnvI::KivLocalEnvI;
  // The pools need the size again when memory comes back, so free passes on the size it is given.
  void* alloc(std::size_t size) override { return env_->poolAlloc(size); }
  void free(void* p, std::size_t size) override { env_->poolFree(p, size); }
};

// A destroyable object that counts its deletions.
class CountedDestroyable : public KivDestroyableI {
  KIV_RTTI_DECLARE(CountedDestroyable)
public:
  CountedDestroyable(KivEnvI* env, int* deleted) : KivDestroyableI(env), deleted_(deleted) {}
  ~CountedDestroyable() override { ++*deleted_; }

private:
  int* deleted_;
};
KIV_RTTI_DEFINE(CountedDestroyable, KivDestroyableI)

TEST(EnvEndTest, EndDeletesTheDestroyablesStillFiled) {
  KivEnv env;
  KivEnvI* impl = env.getImpl();
  int deleted = 0;
  new (impl) CountedDestroyable(impl, &deleted);
  auto* early = new (impl) CountedDestroyable(impl, &deleted);
  KivInt used = impl->getMemoryUsage();
  delete early;  // leaves the registry and gives its memory back
  EXPECT_EQ(1, deleted);
  EXPECT_LT(impl->getMemoryUsage(), used);
  // Made while a local environment is installed: not filed, so not deleted by the end.
  EnvPoolLocalEnv local(impl);
  impl->installLocalEnv(&local);
  int unfiledDeleted = 0;
  auto* unfiled = new (impl) CountedDestroyable(impl, &unfiledDeleted);
  impl->removeLocalEnv(&local);
  // The object outlives the installation of the local environment because its memory came from the
  // environment's own pools.
  EXPECT_TRUE(unfiled->isType(KivDestroyableI::GetTypeInfo()));
  env.end();
  // The early deletion and the one object still filed at the end make 2.
  EXPECT_EQ(2, deleted);
  EXPECT_EQ(0, unfiledDeleted);
}

TEST(EnvEndTest, PoolingOffDeletesEveryLiveExtractableOnce) {
  PoolingOff off;
  KivEnv env;
  int deleted = 0;
  // These five plus the one deleted by hand give the expected 6. Deleting the released object
  // again, or deleting the marked one, would give 7.
  for (int i = 0; i < 5; ++i) new (env) EnvTestExtractable(env.getImpl(), &deleted);
  auto* released = new (env) EnvTestExtractable(env.getImpl(), &deleted);
  delete released;  // already gone: not deleted again
  auto* marked = new (env) EnvTestExtractable(env.getImpl(), &deleted);
  env.getImpl()->getIdTable()->mark(marked->getId());  // scheduled, not live: left alone
  env.end();
  // The marked object is not deleted by the end; its memory goes with the block lists.
  EXPECT_EQ(6, deleted);
}

TEST(EnvEndTest, PoolingOnRunsNoExtractableDestructor) {
  PoolingOn on;
  KivEnv env;
  int deleted = 0;
  // Five live objects still give a count of 0, so with pooling on an extractable cannot rely on
  // its destructor to release outside resources when the environment ends.
  for (int i = 0; i < 5; ++i) new (env) EnvTestExtractable(env.getImpl(), &deleted);
  env.end();
  EXPECT_EQ(0, deleted);
}

}  // namespace
