#include "env/env_pools.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kiv/big_memory.h"
#include "kiv/env.h"
#include "kiv/env_reserve.h"
#include "kiv/exception.h"

namespace {

struct BlockHeader {
  std::size_t size;
  BlockHeader* newer;
  BlockHeader* older;
};
static_assert(sizeof(BlockHeader) == KivEnvLargeBlockList::HeaderWords * sizeof(void*));

// Words of a cell of `cellSize` bytes.
KivInt wordsOf(KivInt cellSize) { return (cellSize + 7) / 8; }

constexpr std::size_t LargePage = KivBigMemory::LargePage;

// `bytes` (a multiple of LargePage) aligned to a large page and marked for large pages: far fewer
// page faults while it fills.
void* largePageAlloc(std::size_t bytes) {
  void* memory = KivBigMemory::largePages(bytes);
  if (memory == nullptr) throw KivMemoryException();
  return memory;
}

}  // namespace

void* KivEnvPools::systemAlloc(std::size_t size) {
  void* p = std::malloc(size != 0 ? size : 1);
  if (p == nullptr) throw KivMemoryException();
  return p;
}

namespace {

// Whether a large block of `size` bytes is mapped (see KivBigMemory) rather than from malloc.
bool isMapped(std::size_t size) { return sizeof(BlockHeader) + size >= KivBigMemory::Threshold; }

// In the size word of a carved block's header.
constexpr std::size_t Carved = std::size_t{1} << 62;

// A block of the arena's (see KivEnvChunkArena): one given back before, else a new one carved. Not
// linked into the list; its size carries the Carved bit.
void* carveBlock(KivEnvLargeBlockList* list, KivEnvChunkArena* arena, std::size_t size, bool zeroed) {
  void*& waiting = arena->freeBlocksOf(size);
  BlockHeader* block;
  if (waiting != nullptr) {
    block = static_cast<BlockHeader*>(waiting);
    waiting = block->older;
  } else {
    block = static_cast<BlockHeader*>(arena->carve(sizeof(BlockHeader) + size));
  }
  block->size = size | Carved;
  block->newer = nullptr;
  block->older = nullptr;
  list->bytes += static_cast<KivInt>(size);
  if (zeroed) std::memset(block + 1, 0, size);
  return block + 1;
}

// Frees a large block by the way it was allocated.
void freeBlock(BlockHeader* block) {
  if (isMapped(block->size))
    KivBigMemory::release(block);
  else
    std::free(block);
}

}  // namespace

void* KivEnvPools::allocLarge(KivEnvLargeBlockList* list, std::size_t size, bool zeroed) {
  if (size > SIZE_MAX - sizeof(BlockHeader)) throw KivMemoryException();
  if (list->chunkArena != nullptr && list->chunkArena->carvesBlock(size))
    return carveBlock(list, list->chunkArena, size, zeroed);
  BlockHeader* block;
  if (isMapped(size)) {
    block = static_cast<BlockHeader*>(zeroed ? KivBigMemory::allocateZeroed(sizeof(BlockHeader) + size)
                                             : KivBigMemory::allocate(sizeof(BlockHeader) + size));
    if (block == nullptr) throw KivMemoryException();
  } else {
    // From the heap, its whole pages faulted in at once (its owner fills it) before it is cleared.
    block = static_cast<BlockHeader*>(systemAlloc(sizeof(BlockHeader) + size));
    KivBigMemory::fillHeapPages(block, sizeof(BlockHeader) + size);
    if (zeroed) std::memset(block + 1, 0, size);
  }
  block->size = size;
  block->newer = nullptr;
  block->older = static_cast<BlockHeader*>(list->head);
  if (block->older != nullptr) block->older->newer = block;
  list->head = block;
  list->bytes += static_cast<KivInt>(size);
  return block + 1;
}

void KivEnvPools::freeLarge(KivEnvLargeBlockList* list, void* p) {
  BlockHeader* block = static_cast<BlockHeader*>(p) - 1;
  if ((block->size & Carved) != 0) {
    const std::size_t size = block->size & ~Carved;
    void*& waiting = list->chunkArena->freeBlocksOf(size);
    block->older = static_cast<BlockHeader*>(waiting);
    waiting = block;
    list->bytes -= static_cast<KivInt>(size);
    return;
  }
  if (block->newer != nullptr)
    block->newer->older = block->older;
  else
    list->head = block->older;
  if (block->older != nullptr) block->older->newer = block->newer;
  list->bytes -= static_cast<KivInt>(block->size);
  freeBlock(block);
}

void KivEnvPools::freeList(KivEnvLargeBlockList* list) {
  if (list == nullptr) return;
  auto* block = static_cast<BlockHeader*>(list->head);
  while (block != nullptr) {
    BlockHeader* older = block->older;
    freeBlock(block);
    block = older;
  }
  delete list->chunkArena;
  delete list;
}

KivEnvChunkArena::~KivEnvChunkArena() {
  while (pages != nullptr) {
    void* before = *static_cast<void**>(pages);
    std::free(pages);
    pages = before;
  }
}

void* KivEnvChunkArena::carve(std::size_t bytes) {
  if (room() < bytes) {
    auto* page = static_cast<char*>(largePageAlloc(LargePage));
    *reinterpret_cast<void**>(page) = pages;
    pages = page;
    next = page + (LargePage - PageRoom);
    end = page + LargePage;
  }
  void* chunk = next;
  next += bytes;
  return chunk;
}

namespace {

// The link word of a chunk that is a mapped block of KivBigMemory: the previous chunk's address with
// its lowest bit set (chunks are aligned to at least 16 bytes).
void* markMapped(void* previous) { return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(previous) | 1); }

KivEnvChunkArena* arenaOf(KivEnvI* env) {
  KivEnvLargeBlockList* own = env->largeBlocks;
  if (own->chunkArena == nullptr) own->chunkArena = new KivEnvChunkArena();
  return own->chunkArena;
}

}  // namespace

void KivEnvSizePool::setPooled(bool on) {
  pooled = on ? 1 : 0;
  if (!on && blocks == nullptr) blocks = new KivEnvLargeBlockList(cellSize);
}

void* KivEnvSizePool::refill(KivEnvSizePool* pool, KivEnvI* env) {
  const KivInt d = wordsOf(pool->cellSize);
  // The first chunk of a pool is 500 words; later ones grow with the pool (about doubling it) up to
  // 64 KB: a pool that grows to millions of cells would otherwise spend its time in malloc.
  // A pool past 16 MB takes whole large pages (at most 1/8 of it idle).
  constexpr KivInt LargeFrom = KivInt{16} << 20;
  KivInt w = d;
  if (pool->cellSize <= 4000) w = std::max<KivInt>(500, std::min<KivInt>(pool->bytesReserved / 8, 8192));
  const bool large = pool->cellSize <= 4000 && pool->bytesReserved >= LargeFrom;
  if (large) w = static_cast<KivInt>(LargePage / 8) - 1;
  // Regular chunks are carved from the environment's large pages once its pools have grown: they
  // are not linked (the pool does not free them).
  KivEnvChunkArena* arena = arenaOf(env);
  void** chunk;
  if (!large && pool->cellSize <= 4000 && arena->carves()) {
    // A chunk that does not fit takes the rest of the page when that holds a first chunk's words.
    const auto rest = static_cast<KivInt>(arena->room() / 8) - 1;
    if (rest < w && rest >= 500) w = rest;
    chunk = static_cast<void**>(arena->carve(static_cast<std::size_t>(8 * w + 8)));
  } else {
    chunk = static_cast<void**>(large ? largePageAlloc(LargePage)
                                      : KivEnvPools::systemAlloc(static_cast<std::size_t>(8 * w + 8)));
    if (!large) arena->heapBytes += static_cast<std::size_t>(8 * w + 8);
    chunk[0] = pool->chunks;
    pool->chunks = chunk;
  }
  pool->bytesReserved += 8 * w + 8;
  void** words = chunk + 1;
  if (w == d) return words;

  // The chunk holds n cells from its start; the last one is returned and the others are handed out
  // backwards from the one before it, each touched only then.
  const KivInt n = (w - 1) / d;
  KivInt at = n * d;
  void* cell = &words[at - d];
  pool->freshLeft = n - 1;
  pool->freshStep = -8 * d;
  pool->fresh = n > 1 ? reinterpret_cast<char*>(&words[at - 2 * d]) : nullptr;

  // Leftover words feed the smaller classes.
  KivInt r = w - at;
  while (r > 0) {
    KivInt c = KivEnvPools::sizeClassIndex(static_cast<std::size_t>(8 * r));
    if (c == 0) break;
    KivEnvSizePool* below = env->pools[c - 1];
    KivEnvPools::pushCell(below, &words[at]);
    KivInt used = wordsOf(below->cellSize);
    at += used;
    r -= used;
  }
  return cell;
}

void KivEnvSizePool::reserve(KivEnvSizePool* pool, std::size_t count, KivEnvChunkArena* arena) {
  // The largest chunk a refill makes, in words.
  constexpr std::size_t RefillWords = 8192;
  // A chunk of at least two large pages is made of whole large pages, all of it cells; a smaller
  // one is carved from the environment's large pages when they carve and it fits in one.
  if (!pool->pooled || pool->cellSize > 4000) return;
  const auto d = static_cast<std::size_t>(wordsOf(pool->cellSize));
  if (count <= RefillWords / d || count > (SIZE_MAX / 8 - 1 - LargePage) / d) return;
  std::size_t bytes = 8 * (count * d + 1);
  const bool large = bytes >= 2 * LargePage;
  if (large) {
    bytes = (bytes + LargePage - 1) / LargePage * LargePage;
    count = (bytes / 8 - 1) / d;
  }
  if (bytes > static_cast<std::size_t>(KivIntMax - pool->bytesReserved)) return;
  void** chunk;
  if (!large && arena != nullptr && arena->carves() && bytes <= KivEnvChunkArena::PageRoom) {
    chunk = static_cast<void**>(arena->carve(bytes));
  } else if (large) {
    chunk = static_cast<void**>(largePageAlloc(bytes));
    chunk[0] = pool->chunks;
    pool->chunks = chunk;
  } else {
    // A mapped block (its pages kept for the next environment when it is given back), every page
    // of which the batch fills: faulted in at once. Its link word is marked (see releaseAll).
    chunk = static_cast<void**>(KivBigMemory::allocate(bytes));
    if (chunk == nullptr) throw KivMemoryException();
    KivBigMemory::fillPages(chunk);
    if (arena != nullptr) arena->heapBytes += bytes;
    chunk[0] = markMapped(pool->chunks);
    pool->chunks = chunk;
  }
  pool->bytesReserved += static_cast<KivInt>(bytes);
  // What was free before comes after the batch, in its order: the free list, the fresh cells
  // (linked now), the later list.
  void* rest = pool->later;
  for (KivInt k = pool->freshLeft; k-- > 0;) {
    void* cell = pool->fresh + k * pool->freshStep;
    *static_cast<void**>(cell) = rest;
    rest = cell;
  }
  if (pool->freeList != nullptr) {
    *static_cast<void**>(pool->freeTail) = rest;
    rest = pool->freeList;
  }
  pool->later = rest;
  pool->freeList = nullptr;
  // The batch's cells are handed out upwards from the chunk's first cell.
  pool->fresh = reinterpret_cast<char*>(chunk + 1);
  pool->freshLeft = static_cast<KivInt>(count);
  pool->freshStep = 8 * static_cast<KivInt>(d);
}

void KivEnvReserveCells(KivEnvI* env, std::size_t size, std::size_t count) {
  if (env->localEnv != nullptr || size == 0 || size > static_cast<std::size_t>(KivIntMax) ||
      static_cast<KivInt>(size) >= env->limit)
    return;
  const KivInt c = KivEnvPools::sizeClassIndex(size);
  if (c < env->poolCount) KivEnvSizePool::reserve(env->pools[c], count, arenaOf(env));
}

void KivEnvSizePool::releaseAll() {
  auto* chunk = static_cast<void**>(chunks);
  while (chunk != nullptr) {
    const auto link = reinterpret_cast<std::uintptr_t>(chunk[0]);
    if ((link & 1) != 0)
      KivBigMemory::release(chunk);
    else
      std::free(chunk);
    chunk = reinterpret_cast<void**>(link & ~std::uintptr_t{1});
  }
  chunks = nullptr;
  freeList = nullptr;
  freeTail = nullptr;
  fresh = nullptr;
  freshLeft = 0;
  later = nullptr;
  KivEnvPools::freeList(blocks);
  blocks = nullptr;
}

KivInt KivEnvSizePool::usage() const {
  if (pooled) return bytesInUse;
  return blocks != nullptr ? blocks->bytes : 0;
}

void KivEnvPools::pushCell(KivEnvSizePool* pool, void* p) {
  if (pool->freeList == nullptr) pool->freeTail = p;
  *static_cast<void**>(p) = pool->freeList;
  pool->freeList = p;
}

void KivEnvPools::release(KivEnvI* env, void* p, std::size_t size) {
  KivInt c = sizeClassIndex(size);
  if (c >= env->poolCount) throw KivMemoryException();
  KivEnvSizePool* pool = env->pools[c];
  if (pool->pooled)
    pushCell(pool, p);
  else
    freeLarge(pool->blocks, p);
  pool->bytesInUse -= pool->cellSize;
}
