/*
 * Tests shared objects whose last release only queues them: the solver's memory manager destroys
 * them later, on its next allocation or on a flush. The nodes count their own destructions, so the
 * tests can tell a queued object from a destroyed one. The remaining tests cover the doubling
 * array's growth and bounds checks, and the work memory manager's blocks and strings.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/multipoint/base/shared_objects.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// A binary node whose destruction is counted.
struct SharedObjectsTestNode : KivSharedObjectI {
  // The children arrive as plain pointers, but the holders retain them, so a node keeps its
  // subtrees alive; either may be null.
  SharedObjectsTestNode(KivSharedObjectMakerI* maker, SharedObjectsTestNode* l, SharedObjectsTestNode* r, int* dead)
      : KivSharedObjectI(maker), left(l), right(r), dead(dead) {}
  // The counter is reached through a pointer, so it must outlive the nodes. The child holders
  // release their nodes after this body has run.
  ~SharedObjectsTestNode() override { ++*dead; }
  void display(std::ostream& os) const override { os << "node"; }
  KivSharedObjectHolder<SharedObjectsTestNode> left, right;
  int* dead;
};

// Members are built in the order guard, cp, maker, each needing the one before. The destructor
// ends cp while the environment still exists.
struct SharedObjectsTestSolver {
  MpEnv guard;
  KivCP cp{guard.env};
  MpSolverMaker maker{cp.getImpl()};
  ~SharedObjectsTestSolver() { cp.end(); }
  // The new node has no owner yet; the caller must put it in a holder, which brings its count to
  // 1.
  SharedObjectsTestNode* node(SharedObjectsTestNode* l, SharedObjectsTestNode* r, int* dead) {
    return new (&maker) SharedObjectsTestNode(&maker, l, r, dead);
  }
};

TEST(MultipointSharedObjectsTest, HoldersRetainBeforeTheyRelease) {
  SharedObjectsTestSolver s;
  int dead = 0;
  KivSharedObjectHolder<SharedObjectsTestNode> empty;
  empty = nullptr;
  KivSharedObjectI::release(nullptr);
  KivSharedObjectI::retain(nullptr);
  KivSharedObjectHolder<SharedObjectsTestNode> holder(s.node(nullptr, nullptr, &dead));
  EXPECT_EQ(holder->getRefCount(), 1);
  // Assigning the object to its own holder must leave the count at 1. Releasing first would take
  // it to 0 and queue an object still in use.
  holder = holder.get();
  holder = holder;
  EXPECT_EQ(holder->getRefCount(), 1);
  KivSharedObjectMemoryManagerI* manager = KivSharedObjectMemoryManagerI::get(s.cp.getImpl());
  // Repeated lookups for one solver give the same manager, hence one pending list.
  EXPECT_EQ(manager, KivSharedObjectMemoryManagerI::get(s.cp.getImpl()));
  EXPECT_EQ(manager->getPendingCount(), 0);
  holder = nullptr;
  // Released, not yet destroyed: the next allocation does it.
  EXPECT_EQ(dead, 0);
  EXPECT_EQ(manager->getPendingCount(), 1);
  manager->free(manager->alloc(16), 16);
  EXPECT_EQ(dead, 1);
  EXPECT_EQ(manager->getPendingCount(), 0);
}

TEST(MultipointSharedObjectsTest, SharedSubtreesSurviveAndDeepTreesFreeWithoutRecursion) {
  SharedObjectsTestSolver s;
  KivSharedObjectMemoryManagerI* manager = KivSharedObjectMemoryManagerI::get(s.cp.getImpl());
  int dead = 0;
  SharedObjectsTestNode* leaf = s.node(nullptr, nullptr, &dead);
  KivSharedObjectHolder<SharedObjectsTestNode> first(s.node(leaf, nullptr, &dead));
  KivSharedObjectHolder<SharedObjectsTestNode> second(s.node(nullptr, leaf, &dead));
  // Both parents hold the leaf, so destroying one takes its count from 2 to 1 and leaves it usable
  // through the other.
  EXPECT_EQ(leaf->getRefCount(), 2);
  first = nullptr;
  manager->flush();
  EXPECT_EQ(dead, 1);
  EXPECT_EQ(leaf->getRefCount(), 1);
  EXPECT_EQ(second->right.get(), leaf);
  second = nullptr;
  // The flush also destroys what becomes free while it runs: the second parent goes first, then
  // its leaf, making 1 + 2 = 3.
  manager->flush();
  EXPECT_EQ(dead, 3);

  // A left-deep chain of 100,000 nodes: freed one by one from the pending list.
  dead = 0;
  const int n = 100000;
  KivSharedObjectHolder<SharedObjectsTestNode> root(s.node(nullptr, nullptr, &dead));
  // The new node retains the old root before the holder lets go of it, so no count reaches 0 while
  // the chain grows.
  for (int i = 1; i < n; ++i) root = s.node(root.get(), nullptr, &dead);
  EXPECT_EQ(dead, 0);
  root = nullptr;
  // Only the top node has lost its last holder; each of the others is still held by its parent.
  EXPECT_EQ(manager->getPendingCount(), 1);
  // One allocation drains the whole chain, since each destroyed node queues its left child. Nested
  // destructor calls would go 100,000 levels deep and could exhaust the stack.
  manager->free(manager->alloc(8), 8);
  EXPECT_EQ(dead, n);
  EXPECT_EQ(manager->getPendingCount(), 0);
}

TEST(MultipointSharedObjectsTest, DoublingStackPushesPopsAndTestsItsRange) {
  MpCountingAlloc m;
  {
    // The inner scope destroys the arrays before the allocator's held count is compared with 0.
    ZovEADoublingArray<long long> a(&m);
    EXPECT_EQ(a.getCapacity(), 4);
    try {
      a.pop();
      FAIL();
    } catch (const ZovEADoublingArray<long long>::OutOfBoundOperation& e) {
      EXPECT_STREQ(e.getMessage(), "You tried to access elements of an array outside its bounds");
    }
    std::vector<std::int64_t> capacities;
    for (long long v = 1; v <= 9; ++v) {
      a.push(v);
      capacities.push_back(a.getCapacity());
    }
    // Capacity doubles only when a push finds the array full: at the fifth element, 4 to 8, and at
    // the ninth, 8 to 16.
    EXPECT_EQ(capacities, (std::vector<std::int64_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
    // Removal closes the gap, so 2 moves to index 0. After the pop, 2 to 8 remain: seven elements,
    // with 7 the first invalid index.
    EXPECT_EQ(a.removeAt(0), 1);
    EXPECT_EQ(a.at(0), 2);
    EXPECT_EQ(a.pop(), 9);
    EXPECT_EQ(a.getSize(), 7);
    EXPECT_THROW(a.at(7), ZovEADoublingArray<long long>::OutOfBoundOperation);
    EXPECT_THROW(a.removeAt(-1), ZovEADoublingArray<long long>::OutOfBoundOperation);
    EXPECT_EQ(a.getSize(), 7);
    // Four-byte elements and two levels.
    ZovEADoublingArray<int> codes(&m);
    codes.push(3);
    EXPECT_EQ(codes.at(0), 3);
    ZovEADoublingArray<ZovEADoublingArray<int>*> outer(&m);
    // The outer array stores just the address of codes, which is declared earlier and so outlives
    // it.
    outer.push(&codes);
    EXPECT_EQ(outer.at(0)->at(0), 3);
    EXPECT_THROW(outer.at(0)->at(1), ZovEADoublingArray<int>::OutOfBoundOperation);
    EXPECT_THROW(outer.at(1), ZovEADoublingArray<ZovEADoublingArray<int>*>::OutOfBoundOperation);
  }
  EXPECT_EQ(m.held, 0);
}

TEST(MultipointSharedObjectsTest, WorkMemoryComesFromTheGeneralAllocator) {
  SharedObjectsTestSolver s;
  ZovWorkMemoryManagerI work(s.cp.getImpl());
  auto* p = static_cast<long long*>(work.alloc(64));
  // Index 7 is the last of the eight 8-byte values in 64 bytes, so the write reaches the end of
  // the block.
  p[7] = 1;
  work.free(p, 64);
  // This compares the characters, not the address, of the interned string.
  EXPECT_STREQ(work.intern("abc"), "abc");
}

}  // namespace
