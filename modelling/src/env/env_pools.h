// The environment's allocator: size-class pools of cells carved from chunks, and lists of
// separately allocated large blocks.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#include "kiv/env.h"
#include "kiv/types.h"

class KivEnvI;

// Large pages shared by the chunks of an environment's pools: once the pools have taken ArenaFrom
// bytes of chunks from the heap, their regular chunks and the reserved batches that fit in a page
// are carved one after another from large pages (one page fault fills many chunks of many pools,
// where chunks of their own would each fault page by page). Below that the chunks come from the
// heap: a small model touches fewer small pages than the first large page costs to fault in (2 MB
// zeroed, at times compacted first). The pages are freed with the environment; a pool never frees a
// carved chunk.
//
// The environment's large blocks of whole KiB up to CarvedBlockMax bytes (the blocks of its arrays)
// are carved from the same pages once they carve: an array read across many blocks then misses
// the processor's address translations far less often than across the small pages of the heap. A
// carved block given back waits for the next block of its size (one list per size in KiB); the
// pages take them all back with the environment.
class KivEnvChunkArena {
public:
  static constexpr std::size_t ArenaFrom = std::size_t{1} << 20;
  // The bytes of a page that are carved (in front of them: the page's link word and a padding word).
  static constexpr std::size_t PageRoom = (std::size_t{2} << 20) - 16;
  static constexpr std::size_t CarvedBlockMax = std::size_t{256} << 10;

  KivEnvChunkArena() = default;
  KivEnvChunkArena(const KivEnvChunkArena&) = delete;
  KivEnvChunkArena& operator=(const KivEnvChunkArena&) = delete;
  ~KivEnvChunkArena();

  // Whether chunks are carved (the pools took ArenaFrom bytes of chunks from the heap).
  bool carves() const { return heapBytes >= ArenaFrom; }
  // The room left on the current page.
  std::size_t room() const { return static_cast<std::size_t>(end - next); }
  // `bytes` (a multiple of 8, at most PageRoom) from the current page, or from a new one when it
  // has less room (the rest of the old one stays unused); KivMemoryException when out of memory.
  void* carve(std::size_t bytes);

  // Whether a large block of `size` bytes is carved.
  bool carvesBlock(std::size_t size) const {
    return carves() && size % 1024 == 0 && size != 0 && size <= CarvedBlockMax;
  }

  // Chunk bytes the pools took from the heap.
  std::size_t heapBytes = 0;
  // The head of the list of carved blocks of `size` bytes given back (linked through their headers).
  void*& freeBlocksOf(std::size_t size) { return freeBlocks[(size >> 10) - 1]; }

private:
  // The carved blocks given back, by size in KiB (k: k + 1 KiB).
  void* freeBlocks[CarvedBlockMax >> 10] = {};
  char* next = nullptr;
  char* end = nullptr;
  // The pages, each linked to the one before by its first word.
  void* pages = nullptr;
};

// Doubly linked list of large blocks, newest at the head. Each block has a header of three words
// in front of the address handed out: the requested size, the next newer block, the next older one.
class KivEnvLargeBlockList {
public:
  explicit KivEnvLargeBlockList(KivInt tag) : tag(tag) {}

  static constexpr std::size_t HeaderWords = 3;

  void* head = nullptr;  // header address of the newest block
  KivInt bytes = 0;      // sum of the requested sizes of the blocks in the list
  KivInt tag;            // cell size for a pool's list, -1 for the environment's own list
  // (The environment's own list) the large pages its pools' chunks are carved from, null before
  // the first chunk; freed with the list.
  KivEnvChunkArena* chunkArena = nullptr;
};

// One size class.
class KivEnvSizePool {
public:
  explicit KivEnvSizePool(KivInt cellSize) : cellSize(cellSize) {}

  // Sets the pool pooled or unpooled; an unpooled pool gets its own block list.
  void setPooled(bool on);
  // Takes a new chunk from the system and carves it; returns one cell, the rest become the fresh
  // cells, handed out backwards through the chunk (leftovers go to the smaller classes of `env`).
  // Only called when the pool has no free, fresh or later cell.
  static void* refill(KivEnvSizePool* pool, KivEnvI* env);
  // Room for `count` more cells in one chunk sized to them, ahead of every cell free so far and
  // handed out in address order: a large batch of objects takes one refill instead of many (a
  // chunk carved from `arena`, when given, if it carves and the chunk fits in one of its pages;
  // else, below two large pages, a mapped block of KivBigMemory whose pages are faulted in at once
  // and kept for reuse when it is given back, counted in the arena's heap bytes). Nothing happens
  // for an unpooled pool or for fewer cells than a regular chunk holds.
  static void reserve(KivEnvSizePool* pool, std::size_t count, KivEnvChunkArena* arena = nullptr);
  // Frees the chunks (pooled) or the blocks and the list (unpooled).
  void releaseAll();
  // Bytes counted for the memory usage.
  KivInt usage() const;

  // Free cells come in this order: the cells given back (the free list, newest first), then the
  // fresh cells of the newest chunk, never touched before they are handed out (a pointer bumped by
  // `freshStep` bytes), then the `later` list (what was free when a batch was reserved).
  KivInt pooled = 0;
  KivInt cellSize;
  void* freeList = nullptr;
  void* chunks = nullptr;
  KivInt bytesInUse = 0;
  KivInt bytesReserved = 0;
  KivEnvLargeBlockList* blocks = nullptr;
  // Last cell of the free list (meaningful while the list is not empty).
  void* freeTail = nullptr;
  char* fresh = nullptr;
  KivInt freshLeft = 0;
  KivInt freshStep = 0;
  void* later = nullptr;
};

// The steps of allocation and release.
struct KivEnvPools {
  // Class index of a size (>= 1): (s-1) div 8 up to 64 bytes, then 8 + bit length of (s-1) div 128.
  static KivInt sizeClassIndex(std::size_t size) {
    if (size <= 64) return static_cast<KivInt>((size - 1) / 8);
    return 8 + static_cast<KivInt>(std::bit_width((size - 1) / 128));
  }
  // A cell of the pool; a zeroed one has all its bytes zero (filled, unless it is a block the
  // system gives zero).
  static void* popCell(KivEnvSizePool* pool, KivEnvI* env, bool zeroed = false);
  // The pool KivEnvI::alloc takes a cell of `size` bytes from when nothing stands in its way (no
  // thread or disabled check, no local environment, a size below the large-block limit); null when
  // something does, and alloc must take it.
  static KivEnvSizePool* plainPool(const KivEnvI* env, std::size_t size);
  // Whether a new extractable's identity is the id table's alone: no local environment, class
  // index or deleter to tell (KivEnvI::registerId then does no more).
  static bool plainIdentities(const KivEnvI* env) {
    return env->localEnv == nullptr && env->classIndex == nullptr && env->deleter == nullptr;
  }
  // Gives a cell back to the pool.
  static void pushCell(KivEnvSizePool* pool, void* p);
  // Gives back (address, size) below the environment's limit.
  static void release(KivEnvI* env, void* p, std::size_t size);
  // A block of the list; a zeroed one is asked zero from the system (nothing is filled).
  static void* allocLarge(KivEnvLargeBlockList* list, std::size_t size, bool zeroed = false);
  static void freeLarge(KivEnvLargeBlockList* list, void* p);
  // Frees every block and deletes the list.
  static void freeList(KivEnvLargeBlockList* list);
  // System allocation; KivMemoryException when it fails.
  static void* systemAlloc(std::size_t size);
};

// Inline: every pooled allocation comes here.
inline void* KivEnvPools::popCell(KivEnvSizePool* pool, KivEnvI* env, bool zeroed) {
  void* cell;
  if (pool->pooled) {
    if (pool->freeList != nullptr) {
      cell = pool->freeList;
      pool->freeList = *static_cast<void**>(cell);
    } else if (pool->freshLeft != 0) {
      cell = pool->fresh;
      // (Never stepped past the last one: a backwards chunk ends at its start.)
      if (--pool->freshLeft != 0) pool->fresh += pool->freshStep;
    } else if (pool->later != nullptr) {
      cell = pool->later;
      pool->later = *static_cast<void**>(cell);
    } else {
      cell = KivEnvSizePool::refill(pool, env);
    }
    pool->bytesInUse += pool->cellSize;
    if (zeroed) std::memset(cell, 0, static_cast<std::size_t>(pool->cellSize));
  } else {
    cell = allocLarge(pool->blocks, static_cast<std::size_t>(pool->cellSize), zeroed);
    pool->bytesInUse += pool->cellSize;
    pool->bytesReserved += pool->cellSize;
  }
  return cell;
}

inline KivEnvSizePool* KivEnvPools::plainPool(const KivEnvI* env, std::size_t size) {
  if ((env->ownerThreadSet | env->allocationDisabled) != 0 || env->localEnv != nullptr || size == 0 ||
      static_cast<KivInt>(size) >= env->limit)
    return nullptr;
  const KivInt c = sizeClassIndex(size);
  return c < env->poolCount ? env->pools[c] : nullptr;
}
