/*
 * Exercises the run-time type system: type tokens linked from class to parent, type indexes handed
 * out on demand, and objects that return their memory to the environment or allocator they came
 * from. Asking a class for its index assigns the next free number, whereas asking an object only
 * reads it, and the index tests rest on that difference. Because the assignment lasts for the
 * whole process, those tests measure changes against the last index given instead of fixed
 * numbers. The later tests use a small class hierarchy in a fresh environment, then allocators
 * that count bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "env_test_support.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/rtti.h"

namespace {

// A small hierarchy: RttiTestBase <- RttiTestLeft, RttiTestRight (siblings); RttiTestPlain
// declares no run-time type and answers as RttiTestLeft.
class RttiTestBase : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(RttiTestBase)
public:
  explicit RttiTestBase(KivEnvI* env) : KivRttiEnvObjectI(env) {}
};
// Made larger than its base and able to report its destruction, so that deletion through a base
// pointer can be checked for both the right destructor and the right size.
class RttiTestLeft : public RttiTestBase {
  KIV_RTTI_DECLARE(RttiTestLeft)
public:
  explicit RttiTestLeft(KivEnvI* env, int* destroyed = nullptr) : RttiTestBase(env), destroyed_(destroyed) {}
  ~RttiTestLeft() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }

private:
  // Optional counter owned by the test; it must outlive the object, since the destructor writes to
  // it.
  int* destroyed_;
  char payload_[40] = {};
};
class RttiTestRight : public RttiTestBase {
  KIV_RTTI_DECLARE(RttiTestRight)
public:
  explicit RttiTestRight(KivEnvI* env) : RttiTestBase(env) {}
};
class RttiTestPlain : public RttiTestLeft {
public:
  using RttiTestLeft::RttiTestLeft;
};

// The second argument sets the run-time parent. Token walks, isType and the parent queries follow
// these links, so each must agree with the C++ base.
KIV_RTTI_DEFINE(RttiTestBase, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(RttiTestLeft, RttiTestBase)
KIV_RTTI_DEFINE(RttiTestRight, RttiTestBase)

// Classes only used for index assignment; each test uses its own so that order does not matter.
#define RTTI_INDEX_CLASS(Name)                                                  \
  class Name : public KivRttiMemoryManagerObjectI {                             \
    KIV_RTTI_DECLARE(Name)                                                      \
  public:                                                                       \
    Name() : KivRttiMemoryManagerObjectI(static_cast<KivGenAlloc*>(nullptr)) {} \
  };                                                                            \
  KIV_RTTI_DEFINE(Name, KivRttiMemoryManagerObjectI)

// Type indexes are assigned once per process: the classes come in two generations, and each run
// of a test takes the first generation whose classes are still unasked, so that the tests also
// hold when the run is repeated (a third run has nothing fresh left and is skipped).
#define RTTI_INDEX_GENERATION(G)                 \
  RTTI_INDEX_CLASS(IndexFresh##G)                \
  RTTI_INDEX_CLASS(IndexParent##G)               \
  class IndexChild##G : public IndexParent##G {  \
    KIV_RTTI_DECLARE(IndexChild##G)              \
  };                                             \
  KIV_RTTI_DEFINE(IndexChild##G, IndexParent##G) \
  RTTI_INDEX_CLASS(Race0##G)                     \
  RTTI_INDEX_CLASS(Race1##G)                     \
  RTTI_INDEX_CLASS(Race2##G)                     \
  RTTI_INDEX_CLASS(Race3##G)                     \
  RTTI_INDEX_CLASS(Race4##G) RTTI_INDEX_CLASS(Race5##G) RTTI_INDEX_CLASS(Race6##G) RTTI_INDEX_CLASS(Race7##G)

RTTI_INDEX_GENERATION(A)
RTTI_INDEX_GENERATION(B)

// Whether no class of the list has its index yet (reading an object's index assigns nothing).
template <class... Classes>
bool unasked() {
  // Builds a temporary of each class, which therefore needs a default constructor, and folds with
  // &&, so one class that already has an index makes the whole answer false.
  return ((Classes().getTypeIndex() == 0) && ...);
}

// The result tells whether the check could run, not whether it passed; failed expectations are
// reported separately. False means the class already had its index and nothing was examined.
template <class IndexFresh>
bool indexIsZeroUntilTheClassIsAsked() {
  if (!unasked<IndexFresh>()) return false;
  IndexFresh object;
  EXPECT_EQ(0, object.getTypeIndex());
  // Read just before the class is asked, so the new index must be exactly one more; an index
  // request in between would break the sum.
  KivInt before = KivRtti::GetLastTypeIndex();
  KivInt index = IndexFresh::GetTypeIndex();
  EXPECT_EQ(before + 1, index);
  EXPECT_GE(index, 1);
  EXPECT_EQ(index, object.getTypeIndex());
  // Asking again gives the same index and moves nothing.
  EXPECT_EQ(index, IndexFresh::GetTypeIndex());
  EXPECT_EQ(index, KivRtti::GetLastTypeIndex());
  return true;
}

TEST(RttiTest, IndexIsZeroUntilTheClassIsAsked) {
  // The short circuit keeps generation B untouched while A is still fresh, so one run of the test
  // uses up one generation.
  if (!indexIsZeroUntilTheClassIsAsked<IndexFreshA>() && !indexIsZeroUntilTheClassIsAsked<IndexFreshB>())
    GTEST_SKIP() << "no unasked class left in this process";
}

TEST(RttiTest, ParentIndexOfRootChildrenIsZero) {
  // The root has the fixed index 0, which is also what an object reads while its class is unasked;
  // assigned indexes start at 1.
  EXPECT_EQ(0, KivRtti::GetTypeIndex());
  KivInt before = KivRtti::GetLastTypeIndex();
  // Objects whose class's run-time base is the root answer 0 and move nothing.
  KivRttiMemoryManagerObjectI object(static_cast<KivGenAlloc*>(nullptr));
  EXPECT_EQ(0, object.getParentTypeIndex());
  EXPECT_EQ(KivRtti::GetTypeInfo(), object.getParentTypeInfo());
  EXPECT_EQ(before, KivRtti::GetLastTypeIndex());
}

template <class IndexParent, class IndexChild>
bool parentTypeIndexAssignsTheBaseIndex() {
  // Only the parent has to be fresh here; the expectation on the child further down checks that it
  // has no index either.
  if (!unasked<IndexParent>()) return false;
  IndexChild child;
  KivInt before = KivRtti::GetLastTypeIndex();
  // Asking through the child gives the parent class its index, unlike getTypeIndex on an object,
  // which only reads.
  KivInt parentIndex = child.getParentTypeIndex();
  EXPECT_EQ(before + 1, parentIndex);
  EXPECT_EQ(parentIndex, IndexParent::GetTypeIndex());
  EXPECT_EQ(0, child.getTypeIndex());  // the child itself is still unasked
  EXPECT_EQ(before + 1, KivRtti::GetLastTypeIndex());
  return true;
}

TEST(RttiTest, ParentTypeIndexAssignsTheBaseIndex) {
  if (!parentTypeIndexAssignsTheBaseIndex<IndexParentA, IndexChildA>() &&
      !parentTypeIndexAssignsTheBaseIndex<IndexParentB, IndexChildB>())
    GTEST_SKIP() << "no unasked class left in this process";
}

template <class... Race>
bool concurrentAssignmentGivesEachClassOneDenseIndex() {
  if (!unasked<Race...>()) return false;
  using Fn = KivInt (*)();
  // The order of the pack fixes the positions: fns[i] asks the i-th class. The loops below count
  // to 8, so the pack must hold eight classes.
  const Fn fns[] = {&Race::GetTypeIndex...};
  constexpr int kThreads = 8;
  KivInt before = KivRtti::GetLastTypeIndex();
  // Sized before the threads start, so the outer vector does not move and each thread appends to
  // its own row without a lock.
  std::vector<std::vector<KivInt>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t; the rest is
    // shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      // Each thread starts at a different class, so first requests for different classes compete
      // at the same moment; later rounds repeat requests that are already answered.
      for (int round = 0; round < 8; ++round)
        for (int i = 0; i < 8; ++i) seen[t].push_back(fns[(i + t) % 8]());
    });
  }
  for (auto& th : threads) th.join();
  // Eight distinct values with smallest before + 1 and largest before + 8 leave no room for a gap:
  // after a last index of 5 they must be 6 to 13.
  std::set<KivInt> indices;
  for (int i = 0; i < 8; ++i) indices.insert(fns[i]());
  EXPECT_EQ(8u, indices.size());
  EXPECT_EQ(before + 1, *indices.begin());
  EXPECT_EQ(before + 8, *indices.rbegin());
  EXPECT_EQ(before + 8, KivRtti::GetLastTypeIndex());
  // Recomputes which class produced entry k of thread t. For t = 7 and k = 10, that is round 1, i
  // = 2, and (2 + 7) % 8 = 1, so the entry must equal the index of class 1.
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < static_cast<int>(seen[t].size()); ++k) EXPECT_EQ(fns[((k % 8) + t) % 8](), seen[t][k]);
  return true;
}

TEST(RttiTest, ConcurrentAssignmentGivesEachClassOneDenseIndex) {
  if (!concurrentAssignmentGivesEachClassOneDenseIndex<Race0A, Race1A, Race2A, Race3A, Race4A, Race5A, Race6A,
                                                       Race7A>() &&
      !concurrentAssignmentGivesEachClassOneDenseIndex<Race0B, Race1B, Race2B, Race3B, Race4B, Race5B, Race6B,
                                                       Race7B>())
    GTEST_SKIP() << "no unasked class left in this process";
}

class RttiEnvTest : public ::testing::Test {
protected:
  KivEnv env_;
  KivEnvI* env() { return env_.getImpl(); }
  // Runs after the test body, so objects on the body's stack are destroyed before their
  // environment ends.
  void TearDown() override { env_.end(); }
};

TEST_F(RttiEnvTest, IsTypeWalksTheAncestors) {
  RttiTestLeft left(env());
  EXPECT_TRUE(left.isType(RttiTestLeft::GetTypeInfo()));
  EXPECT_TRUE(left.isType(RttiTestBase::GetTypeInfo()));
  EXPECT_TRUE(left.isType(KivRttiEnvObjectI::GetTypeInfo()));
  EXPECT_TRUE(left.isType(KivRtti::GetTypeInfo()));
  EXPECT_FALSE(left.isType(RttiTestRight::GetTypeInfo()));
  // This class sits on another branch below the root, so it is no ancestor; a null token matches
  // nothing either.
  EXPECT_FALSE(left.isType(KivRttiMemoryManagerObjectI::GetTypeInfo()));
  EXPECT_FALSE(left.isType(nullptr));
}

TEST_F(RttiEnvTest, TokenWalkGivesTheAncestorsThenNull) {
  RttiTestLeft left(env());
  KivTypeToken token = left.getTypeInfo();
  EXPECT_EQ(RttiTestLeft::GetTypeInfo(), token);
  std::vector<KivTypeToken> chain;
  // Starts at the parent, so the object's own token is not in the chain, and stops at the null
  // that follows the root.
  for (KivTypeToken t = KivCallTypeToken(token); t != nullptr; t = KivCallTypeToken(t)) chain.push_back(t);
  const std::vector<KivTypeToken> expected = {RttiTestBase::GetTypeInfo(), KivRttiEnvObjectI::GetTypeInfo(),
                                              KivRtti::GetTypeInfo()};
  EXPECT_EQ(expected, chain);
  EXPECT_EQ(RttiTestBase::GetTypeInfo(), left.getParentTypeInfo());
}

TEST_F(RttiEnvTest, NamesAndUndeclaredClasses) {
  RttiTestLeft left(env());
  RttiTestPlain plain(env());
  KivRttiEnvObjectI root(env());
  EXPECT_STREQ("RttiTestLeft", left.getClassName());
  EXPECT_STREQ("KivRttiEnvObjectI", root.getClassName());
  // A class without its own declarations answers as its nearest declaring base.
  EXPECT_STREQ("RttiTestLeft", plain.getClassName());
  EXPECT_EQ(RttiTestLeft::GetTypeInfo(), plain.getTypeInfo());
  // The class is asked first because reading the index from an object does not assign it;
  // otherwise the object could still answer 0.
  KivInt leftIndex = RttiTestLeft::GetTypeIndex();
  EXPECT_EQ(leftIndex, plain.getTypeIndex());
  EXPECT_EQ(KivRttiEnvObjectI::GetTypeInfo(), root.getTypeInfo());
  EXPECT_EQ(KivRtti::GetTypeInfo(), root.getParentTypeInfo());
  EXPECT_EQ(0, root.getParentTypeIndex());
}

TEST_F(RttiEnvTest, EnvObjectDefaults) {
  RttiTestRight right(env());
  EXPECT_FALSE(right.isDataCollection());
  EXPECT_NO_THROW(right.endContents());
  // FAIL leaves the test if the call returns, and the handler compares the exact message, which
  // names the class that refused.
  try {
    right.makeQelClone(env());
    FAIL() << "makeQelClone should refuse";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ("KivRttiEnvObjectI::makeQelClone not implemented", e.getMessage());
  }
  EXPECT_EQ(env(), right.getEnv());
}

TEST_F(RttiEnvTest, DeletingAnEnvObjectGivesItsMemoryBack) {
  KivInt before = env()->getMemoryUsage();
  int destroyed = 0;
  // The memory is charged to the environment, and the counter passed in shows that the most
  // derived destructor runs exactly once.
  KivRttiEnvObjectI* object = new (env()) RttiTestLeft(env(), &destroyed);
  EXPECT_GT(env()->getMemoryUsage(), before);
  delete object;  // through the base: the dynamic size goes back
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(before, env()->getMemoryUsage());
  // The handle form of the placement.
  RttiTestBase* viaHandle = new (env_) RttiTestRight(env());
  delete viaHandle;
  EXPECT_EQ(before, env()->getMemoryUsage());
}

// A memory-manager object freed through its allocator, which counts what it sees.
class CountingAlloc : public KivGenAlloc {
public:
  void* alloc(std::size_t size) override {
    allocated += size;
    return ::operator new(size);
  }
  // Sums the sizes handed back, so a deletion that reported the base size instead of the real one
  // would show up in the total.
  void free(void* p, std::size_t size) override {
    freed += size;
    ::operator delete(p);
  }
  // Returns the same pointer without copying, so the caller's text must stay alive as long as it
  // is used.
  const char* intern(const char* text) override { return text; }
  std::size_t allocated = 0;
  std::size_t freed = 0;
};

class MmObject : public KivRttiMemoryManagerObjectI {
public:
  using KivRttiMemoryManagerObjectI::KivRttiMemoryManagerObjectI;
  // Makes the object larger than its base, so the size reported on deletion reveals which class
  // was measured.
  double payload[3] = {};
};

TEST(RttiMemoryManagerTest, DeletionFreesThroughTheMemoryManager) {
  CountingAlloc counting;
  // The allocator is passed twice: to placement new, which takes the memory, and to the
  // constructor, which tells the object its manager.
  KivRttiMemoryManagerObjectI* object = new (&counting) MmObject(&counting);
  EXPECT_EQ(sizeof(MmObject), counting.allocated);
  delete object;
  EXPECT_EQ(sizeof(MmObject), counting.freed);
  // Memory-manager objects of a foreign allocator have no environment.
  MmObject onStack(&counting);
  EXPECT_THROW(onStack.getEnv(), KivEnv::IncompatibleMemoryManagerException);
}

TEST(RttiMemoryManagerTest, EnvironmentBehindTheMemoryManager) {
  KivEnv env;
  MmObject object(env.getMemoryManager());
  EXPECT_EQ(env.getImpl(), object.getEnv());
  auto* onEnv = new (env.getMemoryManager()) MmObject(env.getMemoryManager());
  // Measured while the object still exists, so its deletion has to bring the figure down.
  KivInt used = env.getImpl()->getMemoryUsage();
  delete onEnv;
  EXPECT_LT(env.getImpl()->getMemoryUsage(), used);
  env.end();
}

}  // namespace
