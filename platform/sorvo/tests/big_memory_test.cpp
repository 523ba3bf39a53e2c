// Big-array memory: blocks on either side of the mapping threshold keep their bytes through every
// growth and shrink, mapped blocks start zero and at a large page, carved block lists never overlap.
#include "kiv/big_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include <sys/mman.h>

namespace {

constexpr std::size_t Page = KivBigMemory::LargePage;

// Fills bytes [from, to) of p with a pattern of the position.
void fill(void* p, std::size_t from, std::size_t to) {
  auto* bytes = static_cast<unsigned char*>(p);
  for (std::size_t k = from; k < to; ++k) bytes[k] = static_cast<unsigned char>(k * 7 + 3);
}

// The first byte of [0, n) that does not hold the pattern, n when all do.
std::size_t firstWrong(const void* p, std::size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (std::size_t k = 0; k < n; ++k)
    if (bytes[k] != static_cast<unsigned char>(k * 7 + 3)) return k;
  return n;
}

bool allZero(const void* p, std::size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (std::size_t k = 0; k < n; ++k)
    if (bytes[k] != 0) return false;
  return true;
}

TEST(BigMemory, BlocksAroundTheThresholdKeepTheirBytesThroughGrowthAndShrinking) {
  // Sizes across both thresholds and across page boundaries, in the order a block goes through
  // them: heap growth, heap to small pages, small-page growth, small pages to large pages, mapping
  // growth (in place or moved), mapping cuts down to small pages, mapping to heap, heap to
  // mapping again.
  constexpr std::size_t From = KivBigMemory::MapFrom;
  const std::size_t steps[] = {
      0,        100,      4000,     From - 17,    From - 16,    From,          From + 1, 300000, Page - 64, Page,
      Page + 1, 3 * Page, 3 * Page, 7 * Page + 5, 2 * Page + 9, 2 * Page - 16, Page / 2, 10,     70000,     5 * Page};
  void* p = nullptr;
  std::size_t valid = 0;
  for (std::size_t bytes : steps) {
    void* q = KivBigMemory::reallocate(p, bytes);
    ASSERT_NE(q, nullptr) << bytes;
    p = q;
    if (bytes < valid) valid = bytes;
    EXPECT_EQ(firstWrong(p, valid), valid) << "after resizing to " << bytes;
    EXPECT_EQ(KivBigMemory::isMapped(p), bytes >= From) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    if (bytes >= KivBigMemory::Threshold) {
      EXPECT_EQ((reinterpret_cast<std::uintptr_t>(p) - KivBigMemory::Header) % Page, 0u) << bytes;
    }
    fill(p, valid, bytes);
    valid = bytes;
  }
  KivBigMemory::release(p);
  KivBigMemory::release(nullptr);
}

TEST(BigMemory, MappedBlockMovesWhenTheAddressSpaceAfterItIsTaken) {
  // A block of large pages and one of small pages (which grows into large pages), each fenced in.
  struct Case {
    std::size_t bytes, mappedBytes, grown;
  };
  const std::size_t small = 40000;
  const Case cases[] = {{3 * Page, KivBigMemory::roundUp(3 * Page + KivBigMemory::Header), 9 * Page},
                        {small, (small + KivBigMemory::Header + 4095) / 4096 * 4096, 300000},
                        {small, (small + KivBigMemory::Header + 4095) / 4096 * 4096, 3 * Page}};
  for (const Case& c : cases) {
    void* p = KivBigMemory::allocate(c.bytes);
    ASSERT_NE(p, nullptr);
    fill(p, 0, c.bytes);
    // Take the address range right after the block's mapping, so that it cannot grow in place.
    char* end = static_cast<char*>(p) - KivBigMemory::Header + c.mappedBytes;
    void* blocker = mmap(end, Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    void* q = KivBigMemory::reallocate(p, c.grown);
    ASSERT_NE(q, nullptr);
    if (blocker != MAP_FAILED) {
      EXPECT_NE(q, p) << c.bytes << " to " << c.grown;
      munmap(blocker, Page);
    }
    EXPECT_EQ(firstWrong(q, c.bytes), c.bytes);
    // The grown part is fresh from the kernel.
    EXPECT_TRUE(allZero(static_cast<char*>(q) + c.bytes, c.grown - c.bytes));
    KivBigMemory::release(q);
  }
}

TEST(BigMemory, ZeroedBlocksAreZeroOnBothSidesOfTheThreshold) {
  for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{5000}, KivBigMemory::MapFrom,
                            std::size_t{200000}, Page - 1, Page, 3 * Page + 7}) {
    void* p = KivBigMemory::allocateZeroed(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allZero(p, bytes)) << bytes;
    KivBigMemory::release(p);
  }
}

TEST(BigMemory, RefusedSizesLeaveTheBlockAsItWas) {
  EXPECT_EQ(KivBigMemory::allocate(SIZE_MAX - 8), nullptr);
  void* p = KivBigMemory::allocate(Page);
  ASSERT_NE(p, nullptr);
  fill(p, 0, Page);
  EXPECT_EQ(KivBigMemory::reallocate(p, SIZE_MAX / 2), nullptr);
  EXPECT_EQ(firstWrong(p, Page), Page);
  KivBigMemory::release(p);
}

TEST(BigMemory, CarvedBlocksAreAlignedDistinctAndFreedOnce) {
  for (std::size_t blockBytes : {std::size_t{64}, std::size_t{512}, std::size_t{32768}, Page / 8}) {
    const std::size_t perPage = Page / blockBytes;
    const std::size_t count = 2 * perPage + perPage / 2 + 1;
    std::vector<char*> blocks;
    std::set<char*> starts;
    for (std::size_t index = 0; index < count; ++index) {
      void* block = KivBigMemory::nextBlock(blocks.empty() ? nullptr : blocks.back(), index, blockBytes);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
      blocks.push_back(static_cast<char*>(block));
      starts.insert(static_cast<char*>(block));
      // Every byte written: a block overlapping another or outside its memory shows under ASan.
      std::memset(block, static_cast<int>(index & 0xFF), blockBytes);
    }
    EXPECT_EQ(starts.size(), count);
    for (std::size_t index = 0; index < count; ++index)
      EXPECT_EQ(static_cast<unsigned char>(blocks[index][blockBytes - 1]), index & 0xFF) << blockBytes << " " << index;
    std::size_t owners = 0;
    for (std::size_t index = 0; index < count; ++index)
      if (KivBigMemory::ownsBlock(index, blockBytes)) {
        ++owners;
        std::free(blocks[index]);
      }
    EXPECT_EQ(owners, perPage + 2);
  }
}

TEST(BigMemory, ContainersGrowAcrossTheThreshold) {
  std::vector<long long, KivBigAllocator<long long>> values;
  for (long long k = 0; k < 1000000; ++k) values.push_back(k * 3);
  for (long long k = 0; k < 1000000; k += 999) ASSERT_EQ(values[static_cast<std::size_t>(k)], k * 3);
  values.resize(10);
  values.shrink_to_fit();
  EXPECT_EQ(values[9], 27);
}

}  // namespace
