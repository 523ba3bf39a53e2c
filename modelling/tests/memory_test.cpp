#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "env/env_pools.h"
#include "env_test_support.h"
#include "kiv/big_memory.h"
#include "kiv/env.h"
#include "kiv/env_reserve.h"
#include "kiv/exception.h"
#include "kiv/local_env.h"
#include "kiv/memory.h"

namespace {

// A pool's free cells in the order they are handed out: the cells given back, the fresh cells,
// the later list.
std::vector<void*> freeOrder(const KivEnvSizePool* pool) {
  std::vector<void*> cells;
  for (void* p = pool->freeList; p != nullptr; p = *static_cast<void**>(p)) cells.push_back(p);
  for (KivInt k = 0; k < pool->freshLeft; ++k) cells.push_back(pool->fresh + k * pool->freshStep);
  for (void* p = pool->later; p != nullptr; p = *static_cast<void**>(p)) cells.push_back(p);
  return cells;
}

// Number of a pool's free cells.
KivInt freeCells(const KivEnvSizePool* pool) { return static_cast<KivInt>(freeOrder(pool).size()); }

// The requested size recorded in a large block's three-word header.
std::size_t blockSize(const void* p) { return *(static_cast<const std::size_t*>(p) - 3); }

// An environment made under the given settings; ended by the destructor.
struct EnvUnder {
  explicit EnvUnder(const char* noManager, const char* limit)
      : noManagerVar("KIV_NO_MEMORY_MANAGER", noManager), limitVar("KIV_MEMORY_MANAGER_LIMIT", limit) {
    env = KivEnv();
  }
  ~EnvUnder() { env.end(); }
  KivEnvI* operator->() const { return env.getImpl(); }
  KivEnvI* get() const { return env.getImpl(); }

  ScopedEnvVar noManagerVar;
  ScopedEnvVar limitVar;
  KivEnv env{static_cast<KivEnvI*>(nullptr)};
};

TEST(SizeClassTest, IndicesOfSizes) {
  struct Case {
    std::size_t size;
    KivInt index;
  };
  const Case cases[] = {{1, 0},     {8, 0},     {9, 1},     {40, 4},    {64, 7},    {65, 8},
                        {128, 8},   {129, 9},   {256, 9},   {257, 10},  {1024, 11}, {1025, 12},
                        {4000, 13}, {4096, 13}, {4097, 14}, {9000, 15}, {16384, 15}};
  for (const Case& c : cases) EXPECT_EQ(c.index, KivEnvPools::sizeClassIndex(c.size)) << c.size;
}

TEST(EnvMemoryTest, DefaultPoolsAndCellSizes) {
  EnvUnder env(nullptr, nullptr);
  EXPECT_EQ(1, env->pooling);
  EXPECT_EQ(1, env->flags & 1);
  EXPECT_EQ(4001, env->limit);
  ASSERT_EQ(14, env->poolCount);
  const KivInt cells[] = {8, 16, 24, 32, 40, 48, 56, 64, 128, 256, 512, 1024, 2048, 4096};
  for (KivInt i = 0; i < 14; ++i) {
    EXPECT_EQ(cells[i], env->pools[i]->cellSize);
    EXPECT_EQ(1, env->pools[i]->pooled);
  }
  EXPECT_EQ(24, env->termCells->cellSize);
  EXPECT_EQ(32, env->quadCells->cellSize);
}

TEST(EnvMemoryTest, RequestsCountTheirCellSize) {
  EnvUnder env(nullptr, nullptr);
  // (The environment's own objects may hold cells of either class already.)
  KivInt base = env->getMemoryUsage();
  const KivInt base40 = env->pools[4]->bytesInUse, base128 = env->pools[8]->bytesInUse;
  void* a = env->alloc(40);
  EXPECT_EQ(base40 + 40, env->pools[4]->bytesInUse);
  EXPECT_EQ(base + 40, env->getMemoryUsage());
  void* b = env->alloc(100);
  EXPECT_EQ(base128 + 128, env->pools[8]->bytesInUse);
  EXPECT_EQ(base + 168, env->getMemoryUsage());
  env->free(b, 100);
  env->free(a, 40);
  EXPECT_EQ(base, env->getMemoryUsage());
  // A released cell is the next one handed out.
  EXPECT_EQ(a, env->alloc(33));
  env->free(a, 33);
}

TEST(EnvMemoryTest, FirstEightByteAllocationCarvesOneChunk) {
  EnvUnder env(nullptr, nullptr);
  // A fresh 8-byte pool (the environment's own one may already be in use by its tables).
  KivEnvSizePool pool(8);
  pool.setPooled(true);
  void* cell = KivEnvPools::popCell(&pool, env.get());
  EXPECT_EQ(501 * 8, pool.bytesReserved);
  EXPECT_EQ(498, freeCells(&pool));
  EXPECT_EQ(8, pool.bytesInUse);
  // The cell returned is the last carved one (word 498 of the chunk); the last word stays idle.
  auto* chunkWords = static_cast<void**>(pool.chunks) + 1;
  EXPECT_EQ(static_cast<void*>(&chunkWords[498]), cell);
  // A cell given back is the next one handed out; then the others, backwards through the chunk.
  KivEnvPools::pushCell(&pool, cell);
  EXPECT_EQ(cell, KivEnvPools::popCell(&pool, env.get()));
  for (int i = 497; i >= 0; --i) {
    void* next = KivEnvPools::popCell(&pool, env.get());
    ASSERT_EQ(static_cast<void*>(&chunkWords[i]), next) << i;
    // Given back at once: the list holds it alone, ahead of the fresh cells.
    KivEnvPools::pushCell(&pool, next);
    ASSERT_EQ(next, KivEnvPools::popCell(&pool, env.get())) << i;
  }
  EXPECT_EQ(0, freeCells(&pool));
  // Then a new chunk, of as many words as the pool holds.
  KivEnvPools::popCell(&pool, env.get());
  EXPECT_EQ(501 * 8 + 502 * 8, pool.bytesReserved);
  pool.releaseAll();
}

TEST(EnvMemoryTest, ChunksGrowWithThePoolUpTo64KB) {
  EnvUnder env(nullptr, nullptr);
  // A fresh 8-byte pool (its leftovers feed no smaller class).
  KivEnvSizePool pool(8);
  pool.setPooled(true);
  const int count = 400000;
  std::vector<void*> cells;
  for (int i = 0; i < count; ++i) cells.push_back(KivEnvPools::popCell(&pool, env.get()));
  // Far fewer chunks than 4 KB ones would take, and no more than twice the memory in use.
  std::size_t chunks = 0;
  for (auto* chunk = static_cast<void**>(pool.chunks); chunk; chunk = static_cast<void**>(chunk[0])) ++chunks;
  EXPECT_LT(chunks, std::size_t{count} * 8 / 4000 / 4);
  EXPECT_GE(pool.bytesReserved, count * 8);
  EXPECT_LE(pool.bytesReserved, 2 * count * 8 + 65544);
  // Every cell handed out is distinct and writable.
  std::sort(cells.begin(), cells.end());
  EXPECT_EQ(cells.end(), std::adjacent_find(cells.begin(), cells.end()));
  for (void* c : cells) std::memset(c, 1, 8);
  pool.releaseAll();
}

// Past 16 MB a pool takes one large page at a time, carved like any chunk (the link word in front,
// cells handed out backwards from the last one).
TEST(EnvMemoryTest, LargePoolsGrowByLargePages) {
  constexpr KivInt LargePage = KivInt{2} << 20;
  EnvUnder env(nullptr, nullptr);
  // An 8-byte pool: its leftovers feed no smaller class.
  KivEnvSizePool pool(8);
  pool.setPooled(true);
  std::vector<void*> cells;
  while (pool.bytesReserved < (KivInt{16} << 20) || pool.freshLeft != 0 || pool.freeList != nullptr)
    cells.push_back(KivEnvPools::popCell(&pool, env.get()));
  const KivInt before = pool.bytesReserved;
  for (int chunk = 0; chunk < 2; ++chunk) {
    void* first = KivEnvPools::popCell(&pool, env.get());
    EXPECT_EQ(before + (chunk + 1) * LargePage, pool.bytesReserved);
    auto* words = static_cast<char*>(pool.chunks);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(words) % LargePage);
    const KivInt n = LargePage / 8 - 2;
    EXPECT_EQ(static_cast<void*>(words + 8 + 8 * (n - 1)), first);
    for (KivInt i = n - 2; i >= 0; --i) {
      void* cell = KivEnvPools::popCell(&pool, env.get());
      ASSERT_EQ(static_cast<void*>(words + 8 + 8 * i), cell) << i;
      std::memset(cell, 0xCD, 8);
    }
    // The last word stays idle.
    EXPECT_EQ(0, freeCells(&pool));
  }
  for (void* cell : cells) std::memset(cell, 0xAB, 8);
  pool.releaseAll();
}

// Once an environment's pools have taken some memory from the heap, their chunks are carved one
// after another from shared large pages (not linked into the pools: the environment frees them).
TEST(EnvMemoryTest, GrownPoolsCarveTheirChunksFromSharedLargePages) {
  constexpr std::uintptr_t LargePage = std::uintptr_t{2} << 20;
  EnvUnder env(nullptr, nullptr);
  // Fresh pools: an 8-byte one (its leftovers feed no smaller class) and a 1024-byte one.
  KivEnvSizePool small(8);
  small.setPooled(true);
  KivEnvSizePool big(1024);
  big.setPooled(true);
  std::vector<void*> cells;
  const auto carving = [&] {
    const KivEnvChunkArena* arena = env->largeBlocks->chunkArena;
    return arena != nullptr && arena->carves();
  };
  while (!carving() || small.freshLeft != 0) cells.push_back(KivEnvPools::popCell(&small, env.get()));
  void* const lastHeapChunk = small.chunks;
  const KivInt reserved = small.bytesReserved;
  void* carvedSmall = KivEnvPools::popCell(&small, env.get());
  void* carvedBig = KivEnvPools::popCell(&big, env.get());
  EXPECT_EQ(lastHeapChunk, small.chunks);
  EXPECT_EQ(nullptr, big.chunks);
  EXPECT_LT(reserved, small.bytesReserved);
  EXPECT_EQ(4008, big.bytesReserved);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(carvedSmall) / LargePage,
            reinterpret_cast<std::uintptr_t>(carvedBig) / LargePage);
  // The cells of both are usable (ASan sees an overlap or a cell outside the page).
  while (small.freshLeft != 0) cells.push_back(KivEnvPools::popCell(&small, env.get()));
  for (void* cell : cells) std::memset(cell, 0xAB, 8);
  std::memset(carvedSmall, 0xCD, 8);
  std::memset(carvedBig, 0xEF, 1024);
  small.releaseAll();
  big.releaseAll();
}

// A small environment's pools take their chunks from the heap, reserved batches included (linked
// into their pool and counted as heap bytes): no large page is faulted in for a model that touches
// fewer small pages than one costs. Past the arena's threshold the next regular chunk and the next
// reserved batch are carved from a large page. Without the memory manager nothing is reserved and no
// chunk is taken. Everything goes back when the environment ends (the sanitizers see a leak).
TEST(EnvMemoryTest, PoolsTakeHeapChunksUntilTheArenaThreshold) {
  for (const char* noManager : {static_cast<const char*>(nullptr), "1"}) {
    EnvUnder env(noManager, nullptr);
    const bool pooled = noManager == nullptr;
    KivEnvSizePool* pool = env->pools[KivEnvPools::sizeClassIndex(64)];
    const auto arena = [&] { return env->largeBlocks->chunkArena; };
    const auto heapBytes = [&] { return arena() != nullptr ? arena()->heapBytes : 0; };
    const auto pageRoom = [&] { return arena() != nullptr ? arena()->room() : 0; };
    struct Cell {
      unsigned char* p;
      unsigned char fill;
    };
    std::vector<Cell> cells;
    const KivInt inUse = pool->bytesInUse;
    const auto take = [&] {
      auto* p = static_cast<unsigned char*>(env->alloc(64));
      const auto fill = static_cast<unsigned char>(cells.size() * 7 + 1);
      std::memset(p, fill, 64);
      cells.push_back({p, fill});
    };
    for (int i = 0; i < 1000; ++i) take();
    // A batch of 5000 cells (320 KB) before the threshold: one heap chunk linked into the pool.
    void* const chunksBefore = pool->chunks;
    const std::size_t heapBefore = heapBytes();
    KivEnvReserveCells(env.get(), 64, 5000);
    const std::size_t batchBytes = 8 * (5000 * 8 + 1);
    if (pooled) {
      ASSERT_NE(chunksBefore, pool->chunks);
      EXPECT_EQ(static_cast<void*>(static_cast<char*>(pool->chunks) + 8), static_cast<void*>(pool->fresh));
      EXPECT_EQ(heapBefore + batchBytes, heapBytes());
      EXPECT_GE(pool->freshLeft, 5000);
    } else {
      EXPECT_EQ(chunksBefore, pool->chunks);
      EXPECT_EQ(heapBefore, heapBytes());
    }
    EXPECT_EQ(0u, pageRoom());
    // Cells up to the threshold still come from the heap.
    while (pooled && heapBytes() < KivEnvChunkArena::ArenaFrom) {
      take();
      ASSERT_EQ(0u, pageRoom());
    }
    if (pooled) {
      // The free cells used up, the next refill is carved from a large page and not linked.
      while (pool->freeList != nullptr || pool->freshLeft != 0 || pool->later != nullptr) take();
      void* const lastHeapChunk = pool->chunks;
      take();
      EXPECT_EQ(lastHeapChunk, pool->chunks);
      EXPECT_LT(0u, pageRoom());
      // A batch that fits in the page's room is carved after it.
      const std::size_t room = pageRoom();
      KivEnvReserveCells(env.get(), 64, 2000);
      EXPECT_EQ(lastHeapChunk, pool->chunks);
      EXPECT_EQ(room - 8 * (2000 * 8 + 1), pageRoom());
      for (int i = 0; i < 3000; ++i) take();
    } else {
      EXPECT_EQ(nullptr, pool->chunks);
      EXPECT_EQ(0u, heapBytes());
    }
    for (const Cell& c : cells) ASSERT_TRUE(std::all_of(c.p, c.p + 64, [&](unsigned char b) { return b == c.fill; }));
    for (const Cell& c : cells) env->free(c.p, 64);
    EXPECT_EQ(inUse, pool->bytesInUse);
  }
}

// Once the arena carves, the environment's large blocks of whole KiB up to its limit are carved from
// its large pages (not linked into the block list, still counted in the memory usage); a block given
// back serves the next one of its size, cleared when asked zero. Other sizes, and every block of an
// environment that has not grown (or has no memory manager), come from the system as before.
TEST(EnvMemoryTest, GrownEnvironmentsCarveTheirArrayBlocks) {
  for (const char* noManager : {static_cast<const char*>(nullptr), "1"}) {
    EnvUnder env(noManager, nullptr);
    const bool pooled = noManager == nullptr;
    KivEnvLargeBlockList* list = env->largeBlocks;
    const auto arena = [&] { return list->chunkArena; };
    const auto carving = [&] { return arena() != nullptr && arena()->carves(); };
    // A block before the arena carves is linked.
    void* early = env->allocZeroed(8192);
    EXPECT_EQ(static_cast<char*>(early) - KivEnvLargeBlockList::HeaderWords * sizeof(void*), list->head);
    std::vector<void*> cells;
    for (int i = 0; i < 20000 && !carving(); ++i) cells.push_back(env->alloc(64));
    ASSERT_EQ(pooled, carving());
    struct Case {
      std::size_t size;
      bool carved;
    };
    const Case cases[] = {{4096, true}, {8192, true}, {262144, true}, {5000, false}, {262144 + 1024, false}};
    for (const Case& c : cases) {
      void* const headBefore = list->head;
      const KivInt bytesBefore = list->bytes;
      const KivInt usageBefore = env->getMemoryUsage();
      auto* p = static_cast<unsigned char*>(env->allocZeroed(c.size));
      ASSERT_TRUE(std::all_of(p, p + c.size, [](unsigned char b) { return b == 0; })) << c.size;
      EXPECT_EQ(c.carved && pooled, headBefore == list->head) << c.size;
      EXPECT_EQ(bytesBefore + static_cast<KivInt>(c.size), list->bytes) << c.size;
      EXPECT_EQ(usageBefore + static_cast<KivInt>(c.size), env->getMemoryUsage()) << c.size;
      std::memset(p, 0xAB, c.size);
      env->free(p, c.size);
      EXPECT_EQ(bytesBefore, list->bytes) << c.size;
      EXPECT_EQ(headBefore, list->head) << c.size;
      // The next block of that size takes the one given back when carved, cleared.
      auto* again = static_cast<unsigned char*>(env->allocZeroed(c.size));
      if (c.carved && pooled) {
        EXPECT_EQ(p, again) << c.size;
      }
      ASSERT_TRUE(std::all_of(again, again + c.size, [](unsigned char b) { return b == 0; })) << c.size;
      // Two live blocks of a size do not overlap (ASan sees a write outside a block).
      auto* other = static_cast<unsigned char*>(env->alloc(c.size));
      EXPECT_TRUE(other + c.size <= again || again + c.size <= other) << c.size;
      std::memset(again, 0x11, c.size);
      std::memset(other, 0x22, c.size);
      EXPECT_EQ(0x11, again[c.size - 1]);
      env->free(other, c.size);
      env->free(again, c.size);
    }
    for (void* cell : cells) env->free(cell, 64);
    env->free(early, 8192);
  }
}

TEST(EnvMemoryTest, RefillLeftoversFeedSmallerClasses) {
  EnvUnder env(nullptr, nullptr);
  KivEnvSizePool* pool1024 = env->pools[11];
  if (pool1024->chunks != nullptr) GTEST_SKIP() << "1024-byte pool already used at creation";
  KivInt before[12];
  for (int i = 0; i < 12; ++i) before[i] = freeCells(env->pools[i]);
  void* cell = env->alloc(1000);
  // 500 words: 3 cells of 128 words, 116 words left: one cell each of 512, 256, 128 and 24 bytes
  // (always the class just below the leftover's own class); the last word stays idle.
  EXPECT_EQ(2, freeCells(pool1024));
  const KivInt gained[12] = {0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(before[i] + gained[i], freeCells(env->pools[i])) << i;
  EXPECT_EQ(1024, pool1024->bytesInUse);
  EXPECT_EQ(4008, pool1024->bytesReserved);
  // The 512-byte leftover cell sits right after the three carved cells.
  char* chunkStart = static_cast<char*>(pool1024->chunks) + 8;
  EXPECT_EQ(static_cast<void*>(chunkStart + 3 * 1024), env->pools[10]->freeList);
  env->free(cell, 1000);
}

// A reserved batch is one chunk sized to it (a big one whole large pages, all of them cells), handed
// out in address order before what was free; small batches, unpooled pools and large sizes reserve
// nothing.
TEST(EnvMemoryTest, ReservedCellsComeFromOneChunkInOrder) {
  constexpr std::size_t LargePage = std::size_t{2} << 20;
  for (const std::size_t count : {std::size_t{20000}, std::size_t{100000}}) {
    EnvUnder env(nullptr, nullptr);
    KivEnvSizePool* pool = env->pools[KivEnvPools::sizeClassIndex(64)];
    ASSERT_EQ(64, pool->cellSize);
    // Some cells given back and some fresh ones before the batch.
    void* taken[3] = {env->alloc(64), env->alloc(64), env->alloc(64)};
    env->free(taken[0], 64);
    env->free(taken[2], 64);
    const KivInt reserved = pool->bytesReserved;
    const std::vector<void*> freeBefore = freeOrder(pool);
    ASSERT_NE(0, pool->freshLeft);
    const KivInt freeCount = freeCells(pool);
    KivEnvReserveCells(env.get(), 64, count);
    std::size_t bytes = 8 * (count * 8 + 1);
    if (bytes >= 2 * LargePage) bytes = (bytes + LargePage - 1) / LargePage * LargePage;
    const std::size_t cellCount = (bytes / 8 - 1) / 8;
    EXPECT_GE(cellCount, count);
    EXPECT_EQ(reserved + static_cast<KivInt>(bytes), pool->bytesReserved);
    EXPECT_EQ(freeCount + static_cast<KivInt>(cellCount), freeCells(pool));
    // (A batch below two large pages is carved from the environment's large pages once they carve,
    // else it is a heap chunk linked into the pool.)
    auto* chunkWords = reinterpret_cast<void**>(pool->fresh);
    const KivInt inUse = pool->bytesInUse;
    std::vector<void*> cells;
    for (std::size_t i = 0; i < cellCount; ++i) {
      cells.push_back(env->alloc(64));
      ASSERT_EQ(static_cast<void*>(chunkWords + 8 * i), cells.back()) << i;
      std::memset(cells.back(), 0xAB, 64);
    }
    EXPECT_EQ(inUse + static_cast<KivInt>(64 * cellCount), pool->bytesInUse);
    // Then what was free before, in its order, then a regular refill.
    for (void* cell : freeBefore) {
      cells.push_back(env->alloc(64));
      ASSERT_EQ(cell, cells.back());
    }
    EXPECT_EQ(0, freeCells(pool));
    const KivInt before = pool->bytesReserved;
    cells.push_back(env->alloc(64));
    EXPECT_LT(before, pool->bytesReserved);
    for (void* cell : cells) env->free(cell, 64);
    env->free(taken[1], 64);
    EXPECT_EQ(inUse - 64, pool->bytesInUse);
  }
  struct Case {
    const char* noManager;
    std::size_t size;
    std::size_t count;
  };
  for (const Case& c : {Case{nullptr, 64, 100}, Case{nullptr, 8, 8192}, Case{"1", 64, 20000}, Case{nullptr, 0, 20000},
                        Case{nullptr, 5000, 20000}}) {
    EnvUnder env(c.noManager, nullptr);
    std::vector<KivInt> reserved;
    for (KivInt i = 0; i < env->poolCount; ++i) reserved.push_back(env->pools[i]->bytesReserved);
    KivEnvReserveCells(env.get(), c.size, c.count);
    for (KivInt i = 0; i < env->poolCount; ++i)
      EXPECT_EQ(reserved[static_cast<std::size_t>(i)], env->pools[i]->bytesReserved) << c.size << " " << c.count;
  }
}

// A batch reserved while an earlier one is partly handed out comes first; then the cells given
// back in between, the rest of the earlier batch and what was free before it.
TEST(EnvMemoryTest, NestedReservesKeepTheOrderOfFreeCells) {
  EnvUnder env(nullptr, nullptr);
  KivEnvSizePool* pool = env->pools[KivEnvPools::sizeClassIndex(48)];
  void* first = env->alloc(48);
  const std::vector<void*> beforeFirst = freeOrder(pool);
  KivEnvReserveCells(env.get(), 48, 5000);
  // (The batches are heap chunks or carved from the environment's large pages: their first cells
  // are the fresh ones.)
  char* firstBatch = pool->fresh;
  std::vector<void*> taken;
  for (int i = 0; i < 10; ++i) taken.push_back(env->alloc(48));
  EXPECT_EQ(static_cast<void*>(firstBatch + 48 * 9), taken.back());
  env->free(taken[3], 48);
  env->free(taken[7], 48);
  std::vector<void*> expected = freeOrder(pool);
  ASSERT_EQ(taken[7], expected[0]);
  ASSERT_EQ(taken[3], expected[1]);
  ASSERT_EQ(static_cast<void*>(firstBatch + 48 * 10), expected[2]);
  ASSERT_EQ(beforeFirst,
            std::vector<void*>(expected.end() - static_cast<std::ptrdiff_t>(beforeFirst.size()), expected.end()));
  KivEnvReserveCells(env.get(), 48, 3000);
  char* secondBatch = pool->fresh;
  const KivInt batch = pool->freshLeft;
  EXPECT_GE(batch, 3000);
  for (KivInt i = 0; i < batch; ++i) ASSERT_EQ(static_cast<void*>(secondBatch + 48 * i), env->alloc(48)) << i;
  // A cell given back now comes before the earlier free cells.
  void* again = env->alloc(48);
  EXPECT_EQ(expected[0], again);
  env->free(again, 48);
  for (void* cell : expected) ASSERT_EQ(cell, env->alloc(48));
  EXPECT_EQ(0, freeCells(pool));
  env->free(first, 48);
}

// The chunk of a batch reserved in the heap's stead is a mapped block: given back when its
// environment ends, its pages are kept for the process, and the next environment's batch of the
// same size takes them (the same addresses); the cells are the batch's in both. Without the memory
// manager nothing is reserved or kept.
TEST(EnvMemoryTest, ReservedChunksAreTakenAgainByTheNextEnvironment) {
  struct Case {
    const char* noManager;
    std::size_t size;
    std::size_t count;
    bool again;  // whether the second environment's batch takes the first one's memory
  };
  const Case cases[] = {
      {nullptr, 48, 5000, true}, {nullptr, 64, 5000, true}, {nullptr, 24, 3000, true}, {"1", 48, 5000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    KivBigMemory::giveBackKept();
    char* batches[2] = {nullptr, nullptr};
    for (char*& batch : batches) {
      EnvUnder env(c.noManager, nullptr);
      KivEnvSizePool* pool = env->pools[KivEnvPools::sizeClassIndex(c.size)];
      const KivInt reserved = pool->bytesReserved;
      KivEnvReserveCells(env.get(), c.size, c.count);
      if (c.noManager != nullptr) {
        EXPECT_EQ(reserved, pool->bytesReserved);
        continue;
      }
      batch = pool->fresh;
      ASSERT_GE(pool->freshLeft, static_cast<KivInt>(c.count));
      const std::size_t cellBytes = static_cast<std::size_t>(pool->cellSize);
      for (std::size_t i = 0; i < c.count; ++i) {
        void* cell = env->alloc(c.size);
        ASSERT_EQ(static_cast<void*>(batch + cellBytes * i), cell) << i;
        std::memset(cell, static_cast<int>(i & 0xFF), c.size);
      }
      for (std::size_t i = 0; i < c.count; ++i)
        ASSERT_EQ(static_cast<unsigned char>(i & 0xFF), static_cast<unsigned char>(batch[cellBytes * i])) << i;
    }
    EXPECT_EQ(c.again, batches[0] != nullptr && batches[0] == batches[1]);
    EXPECT_EQ(c.again, KivBigMemory::keptBytes() > 0);
  }
  KivBigMemory::giveBackKept();
}

TEST(EnvMemoryTest, LargeBlocksAndZeroSizes) {
  EnvUnder env(nullptr, nullptr);
  KivInt base = env->getMemoryUsage();
  EXPECT_EQ(nullptr, env->alloc(0));
  EXPECT_NO_THROW(env->free(nullptr, 0));
  EXPECT_NO_THROW(env->free(nullptr, 5000));
  void* big = env->alloc(5000);
  EXPECT_EQ(5000u, blockSize(big));
  EXPECT_EQ(base + 5000, env->getMemoryUsage());
  void* big2 = env->alloc(4001);
  EXPECT_EQ(base + 9001, env->getMemoryUsage());
  std::memset(big, 1, 5000);
  env->free(big, 5000);
  EXPECT_EQ(base + 4001, env->getMemoryUsage());
  env->free(big2, 4001);
  EXPECT_EQ(base, env->getMemoryUsage());
  // A block left allocated is freed by the end (checked by the leak sanitizer).
  env->alloc(100000);
}

TEST(EnvMemoryTest, PoolingOffMakesEveryAllocationABlock) {
  for (const char* value : {"1", "", "0"}) {
    EnvUnder env(value, nullptr);
    EXPECT_EQ(0, env->pooling);
    EXPECT_EQ(0, env->memoryManagerOn);
    EXPECT_EQ(0, env->flags & 1);
    EXPECT_EQ(0, env->pools[0]->pooled);
    EXPECT_EQ(0, env->termCells->pooled);
    KivInt base = env->getMemoryUsage();
    const auto blockBytes = env->pools[8]->blocks->bytes;
    const auto* blockHead = env->pools[8]->blocks->head;
    void* a = env->alloc(40);
    void* b = env->alloc(100);
    EXPECT_EQ(40u, blockSize(a));
    EXPECT_EQ(128u, blockSize(b));
    EXPECT_EQ(base + 168, env->getMemoryUsage());
    EXPECT_EQ(blockBytes + 128, env->pools[8]->blocks->bytes);
    env->free(a, 40);
    EXPECT_EQ(base + 128, env->getMemoryUsage());
    env->free(b, 100);
    EXPECT_EQ(base, env->getMemoryUsage());
    EXPECT_EQ(blockBytes, env->pools[8]->blocks->bytes);
    EXPECT_EQ(blockHead, env->pools[8]->blocks->head);
    env->alloc(24);  // left for the end
  }
}

TEST(EnvMemoryTest, LimitZeroOrNotANumberKeepsOnlyTheSmallClasses) {
  for (const char* value : {"0", "abc", "-5"}) {
    EnvUnder env(nullptr, value);
    EXPECT_EQ(8, env->poolCount) << value;
    EXPECT_LE(env->limit, 0);
    KivInt base = env->getMemoryUsage();
    void* one = env->alloc(1);
    EXPECT_EQ(1u, blockSize(one));
    EXPECT_EQ(base + 1, env->getMemoryUsage());
    env->free(one, 1);
    // With no positive limit, 0 bytes is a large block of 0 bytes.
    void* zero = env->alloc(0);
    EXPECT_NE(nullptr, zero);
    EXPECT_EQ(0u, blockSize(zero));
    env->free(zero, 0);
    EXPECT_EQ(base, env->getMemoryUsage());
  }
}

TEST(EnvMemoryTest, LimitTenThousandAddsLargerClasses) {
  EnvUnder env(nullptr, "  10000");
  EXPECT_EQ(10000, env->limit);
  ASSERT_EQ(16, env->poolCount);
  EXPECT_EQ(16384, env->pools[15]->cellSize);
  void* a = env->alloc(9000);
  EXPECT_EQ(16384, env->pools[15]->bytesInUse);
  KivInt large = env->largeBlocks->bytes;
  void* b = env->alloc(10000);
  EXPECT_EQ(large + 10000, env->largeBlocks->bytes);
  env->free(b, 10000);
  env->free(a, 9000);
  EXPECT_EQ(0, env->pools[15]->bytesInUse);
}

TEST(EnvMemoryTest, OwnerThreadAndDisabledAllocation) {
  EnvUnder env(nullptr, nullptr);
  void* cell = env->alloc(16);
  env->bindOwnerThread();
  EXPECT_TRUE(env->isAllocatorThread());
  bool mismatch = false;
  bool mismatchOnFree = false;
  std::thread other([&] {
    try {
      env->alloc(16);
    } catch (const KivEnvAllocatorThreadMismatch& e) {
      mismatch = std::strcmp(e.getMessage(), "env allocator thread mismatch.") == 0;
    }
    try {
      env->free(cell, 16);
    } catch (const KivEnvAllocatorThreadMismatch&) {
      mismatchOnFree = true;
    }
  });
  other.join();
  EXPECT_TRUE(mismatch);
  EXPECT_TRUE(mismatchOnFree);
  KivInt used = env->getMemoryUsage();
  env->setAllocationDisabled(true);
  EXPECT_THROW(env->alloc(16), KivEnvAllocationDisabled);
  EXPECT_THROW(env->free(cell, 16), KivEnvAllocationDisabled);
  EXPECT_EQ(used, env->getMemoryUsage());  // nothing changed
  env->setAllocationDisabled(false);
  env->unbindOwnerThread();
  env->free(cell, 16);
}

// A local environment that records what goes through it.
class RecordingLocalEnv : public KivLocalEnvI {
public:
  using KivLocalEnvI::KivLocalEnvI;
  void* alloc(std::size_t size) override {
    sizes.push_back(size);
    return ::operator new(size);
  }
  void free(void* p, std::size_t size) override {
    freed.push_back(size);
    ::operator delete(p);
  }
  std::vector<std::size_t> sizes;
  std::vector<std::size_t> freed;
};

TEST(EnvMemoryTest, LocalEnvironmentTakesOverAllocation) {
  EnvUnder env(nullptr, nullptr);
  KivInt base = env->getMemoryUsage();
  RecordingLocalEnv local(env.get());
  env->installLocalEnv(&local);
  void* p = env->alloc(40);
  KivTermCell* cell = env->newTermCell(nullptr, 2.5);
  EXPECT_EQ(base, env->getMemoryUsage());
  env->freeTermCell(cell);
  env->free(p, 40);
  env->removeLocalEnv(&local);
  EXPECT_EQ(nullptr, env->getLocalEnv());
  EXPECT_EQ((std::vector<std::size_t>{40, 24}), local.sizes);
  EXPECT_EQ((std::vector<std::size_t>{24, 40}), local.freed);
}

// Whether the first `size` bytes at p are all zero.
bool allZero(const void* p, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// Zeroed memory is zero however it is made: cells given back dirty and taken again, fresh cells,
// large blocks from the heap and mapped ones, pooled or not, and through a local environment; it is
// counted and given back as alloc's.
TEST(EnvMemoryTest, ZeroedAllocationsAreZeroWhereverTheyComeFrom) {
  const std::size_t mapped = (std::size_t{3} << 20) + 5;
  for (const char* noManager : {static_cast<const char*>(nullptr), "1"}) {
    EnvUnder env(noManager, nullptr);
    for (std::size_t size : {std::size_t{8}, std::size_t{24}, std::size_t{100}, std::size_t{256}, std::size_t{4000},
                             std::size_t{4001}, std::size_t{70000}, mapped}) {
      SCOPED_TRACE(size);
      const KivInt base = env->getMemoryUsage();
      // Dirty memory of that size given back first, so that a pool hands the same cell out again.
      void* dirty = env->alloc(size);
      std::memset(dirty, 0xAB, size);
      const KivInt counted = env->getMemoryUsage() - base;
      env->free(dirty, size);
      void* p = env->allocZeroed(size);
      EXPECT_TRUE(allZero(p, size));
      EXPECT_EQ(base + counted, env->getMemoryUsage());
      // Another, from the fresh cells or a new block, and one through the allocator object.
      void* q = env->allocZeroed(size);
      void* r = env->getAllocator()->allocZeroed(size);
      EXPECT_TRUE(allZero(q, size));
      EXPECT_TRUE(allZero(r, size));
      std::memset(p, 0xCD, size);
      env->free(r, size);
      env->free(q, size);
      env->free(p, size);
      EXPECT_EQ(base, env->getMemoryUsage());
    }
    EXPECT_EQ(nullptr, env->allocZeroed(0));
  }
  EnvUnder env(nullptr, nullptr);
  RecordingLocalEnv local(env.get());
  env->installLocalEnv(&local);
  void* p = env->allocZeroed(40);
  EXPECT_TRUE(allZero(p, 40));
  env->free(p, 40);
  env->removeLocalEnv(&local);
  EXPECT_EQ((std::vector<std::size_t>{40}), local.sizes);
  EXPECT_EQ((std::vector<std::size_t>{40}), local.freed);
}

// An allocator without a zeroed allocation of its own fills what alloc gives.
TEST(EnvMemoryTest, ForeignAllocatorFillsZeroedMemory) {
  struct DirtyAllocator : KivGenAlloc {
    void* alloc(std::size_t size) override {
      void* p = std::malloc(size);
      std::memset(p, 0x5A, size);
      return p;
    }
    void free(void* p, std::size_t) override { std::free(p); }
    const char* intern(const char* text) override { return text; }
  } allocator;
  void* p = allocator.allocZeroed(300);
  EXPECT_TRUE(allZero(p, 300));
  allocator.free(p, 300);
}

TEST(EnvMemoryTest, TermCells) {
  for (const char* noManager : {static_cast<const char*>(nullptr), "1"}) {
    EnvUnder env(noManager, nullptr);
    KivInt base = env->getMemoryUsage();
    KivTermCell* cell = env->newTermCell(nullptr, 3.0);
    EXPECT_EQ(nullptr, cell->variable);
    EXPECT_EQ(nullptr, cell->next);
    EXPECT_EQ(3.0, cell->coefficient);
    EXPECT_EQ(base + 24, env->getMemoryUsage());
    env->freeTermCell(cell);
    EXPECT_EQ(base, env->getMemoryUsage());
    env->newTermCell(nullptr, 1.0);  // left for the end
  }
}

TEST(EnvMemoryTest, CopyAndFreeStrings) {
  EnvUnder env(nullptr, nullptr);
  KivInt base = env->getMemoryUsage();
  EXPECT_EQ(nullptr, env->copyString(nullptr));
  EXPECT_NO_THROW(env->freeString(nullptr));
  char* copy = env->copyString("hello");
  EXPECT_STREQ("hello", copy);
  EXPECT_EQ(base + 8, env->getMemoryUsage());
  env->freeString(copy);
  EXPECT_EQ(base, env->getMemoryUsage());
}

TEST(EnvMemoryTest, MemoryManagerOfAnEnvironment) {
  EnvUnder env(nullptr, nullptr);
  KivMemoryManager manager = env.env.getMemoryManager();
  ASSERT_NE(nullptr, manager.getImpl());
  EXPECT_TRUE(manager.getImpl()->isType(KivMadrigoAlloc::GetTypeInfo()));
  EXPECT_TRUE(manager.getImpl()->isType(KivGenAlloc::GetTypeInfo()));
  EXPECT_TRUE(manager.getImpl()->isType(KivRtti::GetTypeInfo()));
  EXPECT_STREQ("KivMadrigoAlloc", manager.getImpl()->getClassName());
  EXPECT_EQ(env.get(), manager.getEnv());
  EXPECT_EQ(env.get(), KivEnv(manager).getImpl());
  KivInt base = env->getMemoryUsage();
  void* p = manager.alloc(48);
  EXPECT_EQ(base + 48, env->getMemoryUsage());
  manager.free(p, 48);
  manager.getImpl()->free(nullptr, 48);  // nothing
  EXPECT_EQ(base, env->getMemoryUsage());
  EXPECT_THROW(KivMemoryManager().getEnv(), KivEmptyHandleException);
}

class ForeignAlloc : public KivGenAlloc {
public:
  void* alloc(std::size_t size) override { return ::operator new(size); }
  void free(void* p, std::size_t) override { ::operator delete(p); }
  const char* intern(const char* text) override { return text; }
};

TEST(EnvMemoryTest, ForeignAllocatorHasNoEnvironment) {
  ForeignAlloc foreign;
  KivMemoryManager manager(&foreign);
  try {
    KivEnv env(manager);
    FAIL() << "a foreign allocator has no environment";
  } catch (const KivEnv::IncompatibleMemoryManagerException& e) {
    EXPECT_STREQ("Incompatible memory manager", e.getMessage());
  }
}

// An environment object without run-time type gives its memory back on deletion.
class PlainEnvObject : public KivEnvObjectI {
public:
  using KivEnvObjectI::KivEnvObjectI;
  char payload[40] = {};
};
static_assert(sizeof(PlainEnvObject) == 56);

TEST(EnvMemoryTest, EnvObjectsFreeThemselves) {
  EnvUnder env(nullptr, nullptr);
  KivInt base = env->getMemoryUsage();
  KivEnvObjectI* object = new (env.get()) PlainEnvObject(env.get());
  EXPECT_EQ(env->getAllocator(), object->getEnvAllocator());
  EXPECT_EQ(base + 56, env->getMemoryUsage());
  delete object;
  EXPECT_EQ(base, env->getMemoryUsage());
  // Placement on an environment for any type.
  auto* words = new (env.get()) KivInt[4];
  EXPECT_EQ(base + 32, env->getMemoryUsage());
  env->free(words, 4 * sizeof(KivInt));
  EXPECT_EQ(base, env->getMemoryUsage());
}

class MmPlain : public KivMemoryManagerObjectI {
public:
  using KivMemoryManagerObjectI::KivMemoryManagerObjectI;
  char payload[10] = {};
};

TEST(EnvMemoryTest, MemoryManagerObjectsFreeThroughTheirAllocator) {
  EnvUnder env(nullptr, nullptr);
  KivInt base = env->getMemoryUsage();
  KivMemoryManagerObjectI* object = new (env.env.getMemoryManager()) MmPlain(env.env.getMemoryManager());
  EXPECT_GT(env->getMemoryUsage(), base);
  delete object;
  EXPECT_EQ(base, env->getMemoryUsage());
}

// Many allocations and releases of mixed sizes: no cell is handed out twice (every live block keeps
// its fill pattern), and the usage is the sum of the cell sizes of the live small requests plus
// the sizes of the live large ones, with pooling on or off and with several limits.
TEST(EnvMemoryTest, MixedAllocationsKeepTheirContentsAndTheUsage) {
  struct Setting {
    const char* noManager;
    const char* limit;
  };
  const Setting settings[] = {{nullptr, nullptr}, {"1", nullptr}, {nullptr, "10000"}, {nullptr, "0"}, {"1", "300"}};
  for (const Setting& setting : settings) {
    EnvUnder env(setting.noManager, setting.limit);
    std::mt19937_64 rng(99);
    auto cost = [&](std::size_t n) -> KivInt {
      if (static_cast<KivInt>(n) >= env->limit) return static_cast<KivInt>(n);
      if (n == 0) return 0;
      return env->pools[KivEnvPools::sizeClassIndex(n)]->cellSize;
    };
    struct Live {
      unsigned char* p;
      std::size_t n;
      unsigned char fill;
    };
    auto intact = [](const Live& b) {
      for (std::size_t k = 0; k < b.n; ++k)
        if (b.p[k] != b.fill) return false;
      return true;
    };
    std::vector<Live> live;
    const KivInt base = env->getMemoryUsage();
    KivInt expected = 0;
    for (int step = 0; step < 6000; ++step) {
      if (live.empty() || rng() % 3 != 0) {
        std::size_t n = rng() % 4 == 0 ? rng() % 9000 : rng() % 200;
        auto* p = static_cast<unsigned char*>(env->alloc(n));
        auto fill = static_cast<unsigned char>(rng());
        if (n != 0) std::memset(p, fill, n);
        live.push_back({p, n, fill});
        expected += cost(n);
      } else {
        std::size_t i = rng() % live.size();
        ASSERT_TRUE(intact(live[i])) << "size " << live[i].n;
        env->free(live[i].p, live[i].n);
        expected -= cost(live[i].n);
        live[i] = live.back();
        live.pop_back();
      }
      ASSERT_EQ(env->getMemoryUsage() - base, expected);
    }
    for (const Live& b : live) ASSERT_TRUE(intact(b)) << "size " << b.n;
    // What is still live goes with the environment's end.
  }
}

}  // namespace
