// Big-array memory: blocks on either side of the mapping threshold keep their bytes through every
// growth and shrink, mapped blocks start zero and at a large page, carved block lists never overlap.
#include "kiv/big_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t Page = KivBigMemory::LargePage;

// Fills bytes [from, to) of p with a pattern of the position.
void fill(void* p, std::size_t from, std::size_t to) {
  auto* bytes = static_cast<unsigned char*>(p);
  for (std::size_t k = from; k < to; ++k) bytes[k] = static_cast<unsigned char>(k * 7 + 3);
}

// The first byte of [0, n) that does not hold the pattern, n when all do.
// Whether the kernel backs the mapping holding p with large pages (its AnonHugePages in
// /proc/self/smaps).
bool bigMemoryTestInHugePage(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= at && at < to;
      continue;
    }
    long kilobytes = 0;
    if (inside && std::sscanf(line.c_str(), "AnonHugePages: %ld kB", &kilobytes) == 1) return kilobytes > 0;
  }
  return false;
}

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

// Bytes mapped for a block of `bytes` (MapFrom .. Threshold): header and bytes in whole small pages.
std::size_t smallPages(std::size_t bytes) { return (bytes + KivBigMemory::Header + 4095) / 4096 * 4096; }

// Sets or clears an environment variable for a scope; its value before comes back after.
struct ScopedVariable {
  ScopedVariable(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name)) before = old;
    hadValue = std::getenv(name) != nullptr;
    set(value);
  }
  ~ScopedVariable() { set(hadValue ? before.c_str() : nullptr); }
  void set(const char* value) const {
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  const char* name;
  std::string before;
  bool hadValue = false;
};

// A block of small pages that grows to GrowLargeFrom bytes or more moves to large pages (its region
// starts at a large page), and stays in them while it is cut down to that size; below it, it goes
// back to small pages. Its bytes go along every step.
TEST(BigMemory, GrowingBlocksMoveToLargePagesBeforeTheThreshold) {
  constexpr std::size_t Grow = KivBigMemory::GrowLargeFrom;
  static_assert(Grow > KivBigMemory::MapFrom && Grow < KivBigMemory::Threshold);
  const ScopedVariable manager("KIV_NO_MEMORY_MANAGER", nullptr);
  KivBigMemory::giveBackKept();
  const auto atLargePage = [](const void* p) {
    return (reinterpret_cast<std::uintptr_t>(p) - KivBigMemory::Header) % Page == 0;
  };
  struct Step {
    std::size_t bytes;
    bool large;
  };
  const Step steps[] = {{Grow - 4096, false}, {Grow, true},      {Grow + 100000, true}, {Page / 2, true},
                        {Grow, true},         {Grow - 1, false}, {Grow / 2, false},     {3 * Grow, true}};
  void* p = KivBigMemory::allocate(KivBigMemory::MapFrom);
  ASSERT_NE(p, nullptr);
  fill(p, 0, KivBigMemory::MapFrom);
  std::size_t valid = KivBigMemory::MapFrom;
  for (const Step& s : steps) {
    void* q = KivBigMemory::reallocate(p, s.bytes);
    ASSERT_NE(q, nullptr) << s.bytes;
    p = q;
    valid = std::min(valid, s.bytes);
    EXPECT_EQ(firstWrong(p, valid), valid) << s.bytes;
    // (A region of small pages may start at a large page by chance: only large ones are checked.)
    if (s.large) {
      EXPECT_TRUE(atLargePage(p)) << s.bytes;
    }
    fill(p, valid, s.bytes);
    valid = s.bytes;
  }
  // A block of large pages is not kept when it is given back; one allocated at that size (not grown
  // to it) lies in small pages, which are.
  KivBigMemory::release(p);
  EXPECT_EQ(0u, KivBigMemory::keptBytes());
  const std::size_t bytes = Grow + 8192;
  void* fixed = KivBigMemory::allocate(bytes);
  ASSERT_NE(fixed, nullptr);
  fill(fixed, 0, bytes);
  EXPECT_EQ(firstWrong(fixed, bytes), bytes);
  KivBigMemory::release(fixed);
  EXPECT_EQ((bytes + KivBigMemory::Header + 4095) / 4096 * 4096, KivBigMemory::keptBytes());
  KivBigMemory::giveBackKept();
}

// A mapped block of small pages given back is kept, and the next block it can hold takes its start
// (the smallest kept region that fits; the rest stays kept); a zeroed block taken from it is zero.
// The blocks given back lie apart, so that they are not joined.
TEST(BigMemory, SmallMappedBlocksGivenBackAreTakenAgain) {
  // Whether the regions of two mapped blocks of small pages border each other.
  const auto adjacent = [](void* a, std::size_t aBytes, void* b, std::size_t bBytes) {
    const char* ra = static_cast<char*>(a) - KivBigMemory::Header;
    const char* rb = static_cast<char*>(b) - KivBigMemory::Header;
    return ra + smallPages(aBytes) == rb || rb + smallPages(bBytes) == ra;
  };
  const ScopedVariable manager("KIV_NO_MEMORY_MANAGER", nullptr);
  KivBigMemory::giveBackKept();
  struct Case {
    std::size_t first, second, again;  // sizes of the blocks given back, then of the one taken
    int from;                          // which block's region it starts (0: first, 1: second, -1: new)
  };
  const Case cases[] = {{100000, 50000, 40000, 1},
                        {50000, 100000, 40000, 0},
                        {100000, 50000, 60000, 0},
                        {50000, 50000, 50000, 0},
                        {40000, 50000, 200000, -1}};
  for (const Case& c : cases) {
    void* blocks[2] = {KivBigMemory::allocate(c.first), KivBigMemory::allocate(c.second)};
    std::vector<void*> between;  // blocks that came next to the first, kept live
    while (blocks[1] != nullptr && adjacent(blocks[0], c.first, blocks[1], c.second)) {
      between.push_back(blocks[1]);
      blocks[1] = KivBigMemory::allocate(c.second);
    }
    ASSERT_TRUE(blocks[0] != nullptr && blocks[1] != nullptr);
    fill(blocks[0], 0, c.first);
    fill(blocks[1], 0, c.second);
    KivBigMemory::release(blocks[0]);
    KivBigMemory::release(blocks[1]);
    const std::size_t kept = smallPages(c.first) + smallPages(c.second);
    EXPECT_EQ(kept, KivBigMemory::keptBytes());
    void* again = KivBigMemory::allocateZeroed(c.again);
    ASSERT_NE(again, nullptr);
    if (c.from >= 0) {
      EXPECT_EQ(blocks[c.from], again) << c.first << " " << c.second << " " << c.again;
      EXPECT_EQ(kept - smallPages(c.again), KivBigMemory::keptBytes());
    } else {
      EXPECT_EQ(kept, KivBigMemory::keptBytes());
    }
    EXPECT_TRUE(allZero(again, c.again));
    // It grows and shrinks like any mapped block, what it grows by zero.
    fill(again, 0, c.again);
    void* grown = KivBigMemory::reallocate(again, 3 * c.again);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(firstWrong(grown, c.again), c.again);
    EXPECT_TRUE(allZero(static_cast<char*>(grown) + c.again, 2 * c.again));
    KivBigMemory::release(grown);
    for (void* p : between) KivBigMemory::release(p);
    KivBigMemory::giveBackKept();
    EXPECT_EQ(0u, KivBigMemory::keptBytes());
  }
}

// What a block of small pages is cut by is kept, and joined to the block's own region when that is
// given back: the whole region serves the next block of its size. A block that grows takes a kept
// region that holds it: its bytes go along, what it grows by is zero (even where the kept pages held
// other bytes), and the region it leaves is kept in its place.
TEST(BigMemory, KeptRegionsAreJoinedAndServeGrowingBlocks) {
  const ScopedVariable manager("KIV_NO_MEMORY_MANAGER", nullptr);
  KivBigMemory::giveBackKept();
  const std::size_t whole = 3 * 40960 - KivBigMemory::Header, part = 40960 - KivBigMemory::Header;
  void* block = KivBigMemory::allocate(whole);
  ASSERT_NE(block, nullptr);
  fill(block, 0, whole);
  void* cut = KivBigMemory::reallocate(block, part);
  EXPECT_EQ(block, cut);
  EXPECT_EQ(2u * 40960, KivBigMemory::keptBytes());
  EXPECT_EQ(firstWrong(cut, part), part);
  KivBigMemory::release(cut);
  EXPECT_EQ(3u * 40960, KivBigMemory::keptBytes());
  void* again = KivBigMemory::allocate(whole);
  EXPECT_EQ(block, again);
  EXPECT_EQ(0u, KivBigMemory::keptBytes());

  // Growing into a kept region: the region `again` (3 x 40960, full of the pattern) is given back and
  // a smaller block grows into it.
  fill(again, 0, whole);
  void* small = KivBigMemory::allocate(part);
  ASSERT_NE(small, nullptr);
  fill(small, 0, 1000);
  KivBigMemory::release(again);
  void* grown = KivBigMemory::reallocate(small, whole);
  EXPECT_EQ(again, grown);
  EXPECT_EQ(40960u, KivBigMemory::keptBytes());  // the region `small` left
  EXPECT_EQ(1000u, firstWrong(grown, whole));
  EXPECT_TRUE(allZero(static_cast<char*>(grown) + 1000, whole - 1000));
  KivBigMemory::release(grown);
  KivBigMemory::giveBackKept();
}

// A block whose region lies across two mappings of the kernel (as one taken from joined kept regions
// may) cannot be remapped as one: it grows by moving to a fresh mapping, its bytes kept, both to
// small pages and to large ones.
TEST(BigMemory, BlockAcrossTwoMappingsGrows) {
  const ScopedVariable manager("KIV_NO_MEMORY_MANAGER", nullptr);
  for (const std::size_t target : {std::size_t{400000}, 3 * Page}) {
    KivBigMemory::giveBackKept();
    const std::size_t bytes = 100000;
    void* block = KivBigMemory::allocate(bytes);
    ASSERT_NE(block, nullptr);
    fill(block, 0, bytes);
    // Different advice on the two halves makes the kernel keep them as two mappings (a kernel
    // without huge pages takes no such advice: nothing to split then).
    char* region = static_cast<char*>(block) - KivBigMemory::Header;
    if (madvise(region + 12 * 4096, 4096 * 13, MADV_NOHUGEPAGE) != 0) {
      KivBigMemory::release(block);
      GTEST_SKIP() << "no advice on huge pages here";
    }
    void* grown = KivBigMemory::reallocate(block, target);
    ASSERT_NE(grown, nullptr) << target;
    EXPECT_EQ(bytes, firstWrong(grown, bytes)) << target;
    EXPECT_TRUE(allZero(static_cast<char*>(grown) + bytes, target - bytes)) << target;
    KivBigMemory::release(grown);
  }
  KivBigMemory::giveBackKept();
}

// What is kept is bounded in bytes and in regions; a block of large pages gives back all of it;
// nothing is kept without the memory manager, nor of blocks from the heap or of large pages.
TEST(BigMemory, KeptRegionsAreBounded) {
  KivBigMemory::giveBackKept();
  {
    const ScopedVariable manager("KIV_NO_MEMORY_MANAGER", nullptr);
    // Bytes: blocks of about a megabyte, more than the bound holds.
    const std::size_t big = 1000000, bigCount = KivBigMemory::KeptBytes / smallPages(big) + 4;
    std::vector<void*> blocks;
    for (std::size_t k = 0; k < bigCount; ++k) blocks.push_back(KivBigMemory::allocate(big));
    for (void* p : blocks) {
      ASSERT_NE(p, nullptr);
      fill(p, 0, 40000);
      KivBigMemory::release(p);
    }
    EXPECT_LE(KivBigMemory::keptBytes(), KivBigMemory::KeptBytes);
    EXPECT_GE(KivBigMemory::keptBytes(), KivBigMemory::KeptBytes - smallPages(big));
    KivBigMemory::giveBackKept();
    // Regions: every other block of a row given back (the live ones between keep them apart), more
    // than the bound on regions, fewer bytes than the bound on bytes.
    const std::size_t count = 2 * (KivBigMemory::KeptRegions + 4);
    blocks.assign(count, nullptr);
    for (std::size_t k = 0; k < count; ++k) blocks[k] = KivBigMemory::allocate(40000);
    for (std::size_t k = 0; k < count; k += 2) KivBigMemory::release(blocks[k]);
    EXPECT_EQ(KivBigMemory::KeptRegions * smallPages(40000), KivBigMemory::keptBytes());
    for (std::size_t k = 1; k < count; k += 2) KivBigMemory::release(blocks[k]);
    void* large = KivBigMemory::allocate(Page);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(0u, KivBigMemory::keptBytes());
    KivBigMemory::release(large);
    void* heap = KivBigMemory::allocate(1000);
    KivBigMemory::release(heap);
    EXPECT_EQ(0u, KivBigMemory::keptBytes());
  }
  const ScopedVariable manager("KIV_NO_MEMORY_MANAGER", "1");
  KivBigMemory::release(KivBigMemory::allocate(40000));
  EXPECT_EQ(0u, KivBigMemory::keptBytes());
}

// A mapped block of small pages is present from the start, and so is what it grows by: its owner
// fills it, and one call costs less than a page fault a page.
TEST(BigMemory, SmallPagesArePresentWhenMappedOrGrown) {
  const ScopedVariable manager("KIV_NO_MEMORY_MANAGER", "1");
  KivBigMemory::giveBackKept();
  const auto missing = [](void* p, std::size_t bytes) {
    char* base = static_cast<char*>(p) - KivBigMemory::Header;
    const std::size_t pages = smallPages(bytes) / 4096;
    std::vector<unsigned char> flags(pages);
    if (mincore(base, pages * 4096, flags.data()) != 0) return std::size_t{0};
    std::size_t n = 0;
    for (unsigned char v : flags) n += v & 1;
    return pages - n;
  };
  const std::size_t bytes = 40 * 4096;
  void* p = KivBigMemory::allocate(bytes);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(0u, missing(p, bytes));
  fill(p, 0, bytes);
  p = KivBigMemory::reallocate(p, 2 * bytes);
  ASSERT_NE(p, nullptr);
#ifdef MADV_POPULATE_WRITE
  // Grown past an eighth of a large page, the block lies in large pages: one page made present
  // makes the whole large page present, where the kernel had a large page to give (with its
  // memory fragmented it backs the block with small pages instead).
  if (madvise(static_cast<char*>(p) - KivBigMemory::Header, 4096, MADV_POPULATE_WRITE) == 0 &&
      bigMemoryTestInHugePage(p)) {
    EXPECT_EQ(0u, missing(p, 2 * bytes));
  }
#endif
  EXPECT_EQ(firstWrong(p, bytes), bytes);
  KivBigMemory::fillPages(p);
  fill(p, bytes, 2 * bytes);
  EXPECT_EQ(firstWrong(p, 2 * bytes), 2 * bytes);
  KivBigMemory::release(p);
}

// fillHeapPages makes present the pages a block lies on, and for a block in the heap below the
// program break as many after it up to the break; it changes no byte.
TEST(BigMemory, HeapPagesAreFilledAheadOnlyInTheHeap) {
  constexpr std::size_t Page = KivBigMemory::SmallPage;
#ifdef MADV_POPULATE_WRITE
  void* probe = mmap(nullptr, Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  const bool populates = madvise(probe, Page, MADV_POPULATE_WRITE) == 0;
  munmap(probe, Page);
  if (!populates) GTEST_SKIP() << "the kernel does not populate pages on request";
#else
  GTEST_SKIP() << "the kernel does not populate pages on request";
#endif
  const auto present = [](const char* from, std::size_t pages) {
    std::vector<unsigned char> flags(pages);
    if (mincore(const_cast<char*>(from), pages * Page, flags.data()) != 0) return std::string("?");
    std::string s;
    for (unsigned char f : flags) s += (f & 1) != 0 ? '1' : '0';
    return s;
  };

  // A mapping of its own (not the heap): the block's pages only.
  char* region =
      static_cast<char*>(mmap(nullptr, 6 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(region, MAP_FAILED);
  struct Case {
    std::size_t offset, bytes;
    const char* present;  // after the call, with the cases before it
  };
  const Case cases[] = {
      {100, Page - 200, "000000"},          // less than a page: left alone
      {Page + 100, Page, "011000"},         // the two pages it lies on
      {4 * Page + 8, Page + 16, "011011"},  // up to the mapping's end
  };
  // (Mappings lie above the break but in a legacy address-space layout.)
  const bool aboveTheBreak = reinterpret_cast<std::uintptr_t>(region) > reinterpret_cast<std::uintptr_t>(sbrk(0));
  for (const Case& c : cases) {
    KivBigMemory::fillHeapPages(region + c.offset, c.bytes);
    if (aboveTheBreak) {
      EXPECT_EQ(c.present, present(region, 6)) << "block at " << c.offset;
    }
  }
  for (std::size_t k = 0; k < 6 * Page; ++k) ASSERT_EQ(0, region[k]) << k;
  munmap(region, 6 * Page);

  // A block of the heap: its bytes kept, and the pages after it present up to the break.
  std::vector<char> block(3 * Page);
  for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>(k * 7 + 3);
  KivBigMemory::fillHeapPages(block.data(), block.size());
  for (std::size_t k = 0; k < block.size(); ++k) ASSERT_EQ(static_cast<char>(k * 7 + 3), block[k]) << k;
  const auto start = reinterpret_cast<std::uintptr_t>(block.data());
  const auto programBreak = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (start + block.size() <= programBreak) {
    const std::uintptr_t from = start & ~(Page - 1);
    const std::uintptr_t to =
        std::min<std::uintptr_t>((start + 2 * block.size() + Page - 1) & ~(Page - 1), programBreak & ~(Page - 1));
    const std::size_t pages = (to - from) / Page;
    EXPECT_EQ(std::string(pages, '1'), present(reinterpret_cast<char*>(from), pages));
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
