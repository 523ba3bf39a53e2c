// The solver's allocators: size classes, counting, the reset of the solve allocator, the
// reversible allocator's hooks.
#include <gtest/gtest.h>

#include <cstring>

#include "zovp/kessor.h"

namespace {

// Checks, through a fresh environment and solver per test, how the allocators round, count and
// release memory. Tests reach the allocators through the solver's implementation pointer and
// compare byte counters around allocations, resets and searches. Goals defined inside the tests
// run as searches, to observe or change memory while the manager is in control.
struct Allocators : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* s = cp.getImpl();
  ~Allocators() override {
    // The solver was built on the environment, so it is ended first.
    cp.end();
    env.end();
  }
};

TEST_F(Allocators, SizeClasses) {
  // Class n has cells of 2^(n-1) bytes and a size takes the smallest that fits: 64 fits class 7
  // exactly, 65 moves to class 8 with 128.
  EXPECT_EQ(ZovKSRSizeAllocatorI::getSizeClass(64), 7);
  EXPECT_EQ(ZovKSRSizeAllocatorI::getCellSize(7), 64u);
  EXPECT_EQ(ZovKSRSizeAllocatorI::getSizeClass(65), 8);
  EXPECT_EQ(ZovKSRSizeAllocatorI::getCellSize(8), 128u);
  EXPECT_EQ(ZovKSRSizeAllocatorI::getSizeClass(1u << 30), 31);
  try {
    ZovKSRSizeAllocatorI::getSizeClass((1u << 30) + 1);
    FAIL();
  } catch (const KivCP::WrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Allocating a block too large");
  }
  EXPECT_THROW(s->getPersistentAlloc()->alloc((std::size_t{1} << 30) + 1), KivCP::WrongUsage);
}

TEST_F(Allocators, InUseAndPeak) {
  for (KivGenAlloc* a :
       {static_cast<KivGenAlloc*>(s->getPersistentAlloc()), static_cast<KivGenAlloc*>(s->getSolveAlloc())}) {
    ZovKSRSizeAllocatorI* sizes = a == s->getPersistentAlloc() ? s->getPersistentAlloc()->getSizeAllocator()
                                                               : s->getSolveAlloc()->getSizeAllocator();
    // Counts are compared with this baseline, so memory already in use does not matter.
    std::uint64_t before = sizes->getCurrentBytes();
    void* p = a->alloc(100);
    std::memset(p, 1, 100);
    void* q = a->alloc(64);
    std::memset(q, 2, 64);
    // The counter adds the sizes asked for, 100 + 64 = 164, not the cells of 128 + 64 = 192.
    EXPECT_EQ(sizes->getCurrentBytes(), before + 164);
    a->free(p, 100);
    a->free(q, 64);
    EXPECT_EQ(sizes->getCurrentBytes(), before);
    // Only a lower bound, as the peak may have been higher before this test's blocks.
    EXPECT_GE(sizes->getPeakBytes(), before + 164);
  }
  EXPECT_STREQ(s->getPersistentAlloc()->getClassName(), "ZovPersistentAlloc");
  EXPECT_STREQ(s->getSolveAlloc()->getClassName(), "ZovSolveAlloc");
  EXPECT_STREQ(s->getGeneralAllocator()->getClassName(), "ZovReversibleAlloc");
  EXPECT_STREQ(s->getPersistentAlloc()->intern("abc"), s->getSolveAlloc()->intern("abc"));
}

TEST_F(Allocators, SolveAllocatorResetStartsAgainAtZero) {
  ZovSolveAlloc* a = s->getSolveAlloc();
  for (int i = 0; i < 1000; ++i) std::memset(a->alloc(40), 0, 40);
  EXPECT_EQ(a->getSizeAllocator()->getCurrentBytes(), 40000u);
  a->reset();
  EXPECT_EQ(a->getSizeAllocator()->getCurrentBytes(), 0u);
  EXPECT_EQ(a->getSizeAllocator()->getPeakBytes(), 0u);
  std::memset(a->alloc(2000), 0, 2000);
  EXPECT_EQ(a->getSizeAllocator()->getCurrentBytes(), 2000u);
}

TEST_F(Allocators, TopLevelSearchStartsWithAnEmptySolveAllocator) {
  ZovManagerI* m = s->getManager();
  struct Goal : ZovKSRGoalI {
    Goal(ZovManagerI* manager, KivCPI* solver) : ZovKSRGoalI(manager), solver(solver) {}
    ZovKSRGoalI* execute() override {
      used = solver->getSolveAlloc()->getSizeAllocator()->getCurrentBytes();
      // Left unfreed, so that the second search has something to clear.
      solver->getSolveAlloc()->alloc(500);
      return nullptr;
    }
    KivCPI* solver;
    // A nonzero start, so that a goal that never ran cannot pass for one that saw 0 bytes.
    std::uint64_t used = 99;
  };
  // Leaves 300 bytes in use before the first search, which must not see them.
  std::memset(s->getSolveAlloc()->alloc(300), 0, 300);
  auto* first = m->make<Goal>(m, s);
  EXPECT_TRUE(m->solve(first, false));
  EXPECT_EQ(first->used, 0u);
  auto* second = m->make<Goal>(m, s);
  EXPECT_TRUE(m->solve(second, false));
  EXPECT_EQ(second->used, 0u);
  EXPECT_STREQ(s->getGeneralAllocator()->intern("abc"), env.getImpl()->intern("abc"));
}

TEST_F(Allocators, ReversibleAllocatorUndoesHookedWrites) {
  ZovManagerI* m = s->getManager();
  ZovReversibleAlloc* a = s->getGeneralAllocator();
  auto* word = static_cast<KivInt*>(a->alloc(sizeof(KivInt)));
  *word = 5;
  m->getTrail()->setTrailing(true);
  ZovKSRIntVar x(m, 0, 1);
  struct Goal : ZovKSRGoalI {
    Goal(ZovManagerI* manager, KivInt* w, ZovReversibleAlloc* al) : ZovKSRGoalI(manager), word(w), alloc(al) {}
    ZovKSRGoalI* execute() override {
      // The old value 5 has to be saved before the write; saved afterwards, 9 would be what the
      // failure brings back.
      alloc->saveInt(word);
      *word = 9;
      manager_->fail();
    }
    KivInt* word;
    ZovReversibleAlloc* alloc;
  };
  m->solve(m->make<Goal>(m, word, a), false);
  EXPECT_EQ(*word, 5);
}

TEST_F(Allocators, CopyStringAndOwnedObjects) {
  char* copy = s->copyString("text");
  EXPECT_STREQ(copy, "text");
  EXPECT_EQ(s->copyString(nullptr), nullptr);
  auto* owned = new KivCPOwnedObjectI;
  EXPECT_EQ(s->addOwnedObject(owned), nullptr);
  // Adding the same object again returns it instead of null, which marks the duplicate.
  EXPECT_EQ(s->addOwnedObject(owned), owned);
}

}  // namespace
