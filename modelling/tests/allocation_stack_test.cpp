// Tests of the allocation stack, its generic allocator and KivArrayNew.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>

#include "kiv/allocation_stack.h"

namespace {

KivInt wordsBetween(void* a, void* b) { return (static_cast<char*>(b) - static_cast<char*>(a)) / 8; }

TEST(AllocationStack, RequestsAreRoundedToSixteenBytes) {
  KivAllocationStack stack;
  stack.init();
  struct Case {
    std::size_t bytes;
    KivInt words;
  } cases[] = {{1, 2}, {16, 2}, {17, 4}, {32, 4}, {33, 6}, {100, 14}};
  for (const Case& c : cases) {
    void* before = stack.getTop();
    KivInt used = stack.getUsed();
    void* p = stack.alloc(c.bytes);
    EXPECT_EQ(p, before) << c.bytes;
    EXPECT_EQ(wordsBetween(before, stack.getTop()), c.words) << c.bytes;
    EXPECT_EQ(stack.getUsed() - used, c.words) << c.bytes;
    std::memset(p, 0xAB, c.bytes);
  }
}

TEST(AllocationStack, ZeroBytesReturnTheTopWithoutAdvancing) {
  KivAllocationStack stack;
  stack.init();
  void* top = stack.getTop();
  EXPECT_EQ(stack.alloc(0), top);
  EXPECT_EQ(stack.getTop(), top);
  EXPECT_EQ(stack.getUsed(), 0);
}

TEST(AllocationStack, SizesBeyondASignedWordCountRaiseTheMemoryError) {
  KivAllocationStack stack;
  stack.init();
  void* top = stack.getTop();
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  for (std::size_t bytes : {max, max / 2 + 1, max / 4 + 1}) {
    EXPECT_THROW(stack.alloc(bytes), KivMemoryException) << bytes;
    EXPECT_EQ(stack.getTop(), top) << bytes;
    EXPECT_EQ(stack.getUsed(), 0) << bytes;
  }
  KivStackGenAlloc allocator(&stack);
  EXPECT_THROW(allocator.alloc(max), KivMemoryException);
  EXPECT_EQ(stack.getUsed(), 0);
}

TEST(AllocationStack, ALargeFirstRequestRestartsTheStackOnABlockOfItsSize) {
  KivAllocationStack stack;
  stack.init();
  EXPECT_EQ(stack.getFirst()->capacity, KivAllocationStack::DefaultBlockWords);
  void* p = stack.alloc(20000);  // 2500 words
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(stack.getFirst(), stack.getCurrent());
  EXPECT_EQ(stack.getCurrent()->capacity, 2500);
  EXPECT_EQ(stack.getUsed(), 2500);
  std::memset(p, 0, 20000);
}

TEST(AllocationStack, ALargeLaterRequestGetsANewBlockOfExactlyItsSize) {
  KivAllocationStack stack;
  stack.init();
  stack.alloc(16);
  void* p = stack.alloc(16000);  // 2000 words
  KivAllocationStack::Block* block = stack.getCurrent();
  ASSERT_NE(block, stack.getFirst());
  EXPECT_EQ(block->capacity, 2000);
  EXPECT_EQ(block->start, 2);
  EXPECT_EQ(block->previous, stack.getFirst());
  EXPECT_EQ(p, static_cast<void*>(block->buffer));
  EXPECT_EQ(stack.getUsed(), 2002);
}

TEST(AllocationStack, GrowsWhenTheBlockWouldBeFilledAndReusesBlocksAfterReset) {
  KivAllocationStack stack;
  stack.init();
  // 499 requests of two words leave 998 words used; the next one reaches the end and grows.
  for (int i = 0; i < 499; ++i) stack.alloc(16);
  EXPECT_EQ(stack.getCurrent(), stack.getFirst());
  stack.alloc(16);
  KivAllocationStack::Block* second = stack.getCurrent();
  ASSERT_NE(second, stack.getFirst());
  EXPECT_EQ(second->start, 998);
  EXPECT_EQ(stack.getUsed(), 1000);
  KivInt reserved = stack.getBytesReserved();
  EXPECT_GT(reserved, 2 * 1000 * 8);

  stack.noteFreed(64);
  EXPECT_EQ(stack.getBytesFreed(), 64);
  stack.reset();
  EXPECT_EQ(stack.getCurrent(), stack.getFirst());
  EXPECT_EQ(stack.getTop(), static_cast<void*>(stack.getFirst()->buffer));
  EXPECT_EQ(stack.getUsed(), 0);
  EXPECT_EQ(stack.getBytesFreed(), 0);
  EXPECT_EQ(stack.getFirst()->next, second);  // kept for reuse

  // Filling the first block again moves on to the kept block.
  for (int i = 0; i < 500; ++i) stack.alloc(16);
  EXPECT_EQ(stack.getCurrent(), second);
  EXPECT_EQ(second->start, 998);
  EXPECT_EQ(stack.getBytesReserved(), reserved);

  stack.releaseAll();
  EXPECT_EQ(stack.getFirst(), nullptr);
  EXPECT_EQ(stack.getBytesReserved(), 0);
}

TEST(AllocationStack, NullIndexHasNoMessageButPrintsItsText) {
  KivAllocationStack::NullIndex e;
  EXPECT_STREQ(e.getMessage(), "");
  std::ostringstream os;
  e.print(os);
  EXPECT_EQ(os.str(), "KivAllocationStack: Internal error: non null index for empty stack.");
}

TEST(StackGenAlloc, AllocatesFromTheStackAndOnlyCountsReleases) {
  KivAllocationStack stack;
  stack.init();
  KivStackGenAlloc allocator(&stack);
  EXPECT_TRUE(allocator.isType(KivGenAlloc::GetTypeInfo()));
  EXPECT_STREQ(allocator.getClassName(), "KivStackGenAlloc");
  void* p = allocator.alloc(24);
  EXPECT_EQ(stack.getUsed(), 4);
  allocator.free(p, 24);
  allocator.free(nullptr, 8);
  allocator.free(p, 0);
  EXPECT_EQ(stack.getBytesFreed(), 24);
  EXPECT_EQ(stack.getUsed(), 4);
  const char* a = allocator.intern("abc");
  std::string copy = "abc";
  EXPECT_EQ(allocator.intern(copy.c_str()), a);
  EXPECT_STREQ(a, "abc");

  // KivArrayNew takes the bytes from the stack allocator when one is given, else from the heap.
  void* q = KivArrayNew(10, &allocator);
  EXPECT_EQ(stack.getUsed(), 6);
  KivArrayDelete(q, 10, &allocator);
  void* h = KivArrayNew(10, nullptr);
  ASSERT_NE(h, nullptr);
  std::memset(h, 1, 10);
  KivArrayDelete(h, 10, nullptr);
  EXPECT_EQ(stack.getUsed(), 6);
}

}  // namespace
