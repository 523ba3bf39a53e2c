/*
 * Exercises the kernel's memory allocators: cell sizes and usage figures of the pooled fast
 * allocator, size classes, reuse in the static allocator, and heap memory that a backtrack gives
 * back. What can be expected of cells depends on whether pooling is on, so several tests branch or
 * skip on one helper. Later tests drive a manager's own allocator through the modelling layer's
 * interface and check that popState restores the heap index and the recorded words. The last one
 * compares the sums of an allocator list with the figures of its members.
 */
#include <gtest/gtest.h>

#include <string>

#include <cstdlib>
#include <memory>
#include <vector>

#include "test_support.h"

namespace {

bool noPool() { return ZovNoMemoryManager(); }

TEST(FastAllocatorTest, CellSizesAndLargeBlocks) {
  ZovFastAllocator a;
  EXPECT_EQ(a.allocate(0), nullptr);
  std::uint64_t before = a.getCurrentUsage();
  void* small = a.allocate(1);
  void* edge = a.allocate(248);
  void* large = a.allocate(249);
  if (!noPool()) {
    // A pooled cell keeps its size in the upper 32 bits of the 64-bit word just before the
    // returned pointer. The header counts in that size, so 248 bytes plus 8 give 256.
    auto header = [](void* p) { return static_cast<std::uint64_t*>(p)[-1] >> 32; };
    EXPECT_EQ(header(small), 24u);
    EXPECT_EQ(header(edge), 256u);
    EXPECT_EQ(a.getCurrentUsage(), before + 256);  // only the large block counts
  } else {
    // Without pools every request counts, rounded up to a multiple of 8: 1 becomes 8, 248 stays
    // and 249 becomes 256.
    EXPECT_EQ(a.getCurrentUsage(), before + 8 + 248 + 256);
  }
  a.free(small, 1);
  a.free(edge, 248);
  a.free(large, 249);
  EXPECT_EQ(a.getCurrentUsage(), before);
}

TEST(FastAllocatorTest, FullyFreedBlockIsReleasedUnlessItIsTheLast) {
  if (noPool()) GTEST_SKIP() << "pooling is off";
  ZovFastAllocator a;
  std::vector<void*> cells;
  for (int i = 0; i < 700; ++i) cells.push_back(a.allocate(24));  // 32-byte cells, 254 per block
  // Two blocks hold 508 cells, so the other 192 need a third.
  EXPECT_EQ(a.getBlockCount(), 3u);
  for (void* c : cells) a.free(c, 24);
  EXPECT_EQ(a.getBlockCount(), 1u);
  // The free lists hold only the cells of the remaining block.
  EXPECT_LE(a.getFreeListBytes(), ZovFastAllocator::BlockBytes);
  // Allocates once more to show that the free list still works after two blocks were released and
  // their cells taken off it.
  void* again = a.allocate(24);
  a.free(again, 24);
}

TEST(SizeAllocatorTest, SizeClasses) {
  struct Case {
    std::uint64_t bytes;
    int sizeClass;
  };
  // Classes 0 to 7 go in steps of 8 bytes up to 64; from there each class doubles the limit, so 65
  // to 128 is class 8, 129 to 256 is class 9 and 2^30 ends class 31.
  for (Case c : {Case{0, 0}, Case{8, 0}, Case{9, 1}, Case{57, 7}, Case{64, 7}, Case{65, 8}, Case{128, 8}, Case{129, 9},
                 Case{256, 9}, Case{1u << 30, 31}})
    EXPECT_EQ(ZovKSRSizeAllocatorI::getSizeClass(c.bytes), c.sizeClass) << c.bytes;
  // One byte above 2^30 has no class and throws.
  EXPECT_THROW(ZovKSRSizeAllocatorI::getSizeClass((1u << 30) + 1), KivCP::WrongUsage);
}

TEST(SizeAllocatorTest, StaticAllocatorReusesCells) {
  ZovStaticAllocator a;
  void* p = a.allocate(40);
  a.free(p, 40);
  void* q = a.allocate(40);
  if (!noPool()) {
    // The cell just freed is the first one handed out again for the same size.
    EXPECT_EQ(p, q);
  }
  std::vector<void*> big;
  for (int i = 0; i < 50; ++i) big.push_back(a.allocate(3000));
  for (void* b : big) a.free(b, 3000);
  a.free(q, 40);
  a.free(nullptr, 0);
  EXPECT_EQ(a.allocate(0), nullptr);
}

TEST(ReversibleAllocatorTest, MemoryGoesWithTheBacktrack) {
  ZovManagerI m;
  ZovReversibleAllocator a(&m);
  std::uint64_t before = m.getHeapI()->getIndex();
  m.pushState();
  // Read again after pushState, so that the growth checked below can come only from the allocation
  // and not from the push.
  std::uint64_t inState = m.getHeapI()->getIndex();
  a.allocate(100);
  EXPECT_GT(m.getHeapI()->getIndex(), inState);
  // Freeing null is accepted. The 100 bytes themselves are never freed by hand; popState gives
  // them back.
  a.free(nullptr, 100);
  m.popState();
  EXPECT_EQ(m.getHeapI()->getIndex(), before);
}

// The manager's general allocator through the modelling layer's allocator interface.
TEST(GeneralAllocatorTest, ServesTheModellingAllocatorInterface) {
  ZovManagerI m;
  KivGenAlloc* alloc = m.getGeneralAllocator();
  EXPECT_TRUE(alloc->isType(ZovReversibleAlloc::GetTypeInfo()));
  EXPECT_TRUE(alloc->isType(KivGenAlloc::GetTypeInfo()));
  EXPECT_STREQ(alloc->getClassName(), "ZovReversibleAlloc");
  std::uint64_t before = m.getHeapI()->getIndex();
  m.pushState();
  void* p = alloc->alloc(64);
  EXPECT_NE(p, nullptr);
  alloc->free(p, 64);
  m.popState();
  EXPECT_EQ(m.getHeapI()->getIndex(), before);
  // The text lives in a string's own buffer, so its address differs from the literal's. Equal
  // pointers from intern therefore show that it looks symbols up by content and returns its own
  // copy.
  std::string text = "engine symbol";
  const char* a = alloc->intern(text.c_str());
  const char* b = alloc->intern("engine symbol");
  EXPECT_STREQ(a, "engine symbol");
  EXPECT_EQ(a, b);  // one symbol in the manager's environment
  EXPECT_NE(a, text.c_str());
}

}  // namespace

// The three recording operations of the allocator interface put the word on the manager's trail,
// so a change made after them is undone on backtrack.
TEST(GeneralAllocatorTest, RecordingOperationsAreUndoneOnBacktrack) {
  ZovManagerI m;
  KivGenAlloc* alloc = m.getGeneralAllocator();
  KivInt counter = 1;
  int pointee = 0;
  void* pointer = nullptr;
  KivInt other = 10;
  m.pushState();
  // Each word is recorded before it is overwritten, because the trail keeps the value found at the
  // time of the call. Recorded after the assignment, counter would come back as 2.
  alloc->saveInt(&counter);
  counter = 2;
  alloc->savePointer(&pointer);
  pointer = &pointee;
  alloc->saveValue(&other);
  other = 20;
  m.popState();
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(other, 10);
}

// Metered allocators made with a list go at its head and leave it when destroyed, from any place;
// the list sums their figures.
TEST(MeteredAllocatorListTest, LinksAtHeadAndUnlinksOnDestruction) {
  // Declared before the allocators so that it outlives them, since an allocator unlinks itself
  // from the list when destroyed.
  ZovMeteredAllocatorList list;
  auto first = std::make_unique<ZovFastAllocator>(nullptr, "first", &list);
  auto second = std::make_unique<ZovFastAllocator>(nullptr, "second", &list);
  auto third = std::make_unique<ZovFastAllocator>(nullptr, "third", &list);
  ZovFastAllocator unlisted;
  auto names = [&list] {
    std::vector<std::string> out;
    for (ZovMeteredAllocator* a = list.getHead(); a; a = a->getNext()) out.emplace_back(a->getName());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"third", "second", "first"}));
  void* big = second->allocate(1000);
  void* small = third->allocate(16);
  void* freed = first->allocate(40);
  first->free(freed, 40);
  ZovMeteredAllocator* all[] = {first.get(), second.get(), third.get()};
  std::uint64_t current = 0, peak = 0, onLists = 0;
  for (ZovMeteredAllocator* a : all) {
    current += a->getCurrentUsage();
    peak += a->getPeakUsage();
    onLists += a->getFreeListBytes();
  }
  EXPECT_EQ(list.getCurrentUsage(), current);
  EXPECT_EQ(list.getPeakUsage(), peak);
  EXPECT_EQ(list.getFreeListBytes(), onLists);
  // Only the cell freed by first is on a free list: 40 bytes plus the 8-byte header make 48.
  EXPECT_EQ(onLists, noPool() ? 0u : 48u);
  second->free(big, 1000);
  // The three resets cover the places in turn: second leaves from the middle, third from the head,
  // and first as the only one left.
  second.reset();
  EXPECT_EQ(names(), (std::vector<std::string>{"third", "first"}));
  third->free(small, 16);
  third.reset();
  EXPECT_EQ(names(), (std::vector<std::string>{"first"}));
  first.reset();
  EXPECT_EQ(list.getHead(), nullptr);
  EXPECT_EQ(list.getCurrentUsage(), 0u);
}
