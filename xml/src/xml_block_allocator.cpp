/*
 * Serves small blocks from free lists and fresh chunk space, and passes the rest on to the heap. A
 * request is rounded up to a multiple of 8 bytes, which selects its list; an empty list makes the
 * pool cut the block from the current chunk. Blocks carry no header, so release must be told the
 * size that allocate was given. The lists take no lock, so callers must not enter from two threads
 * at once.
 */
#include "xml_block_allocator.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t Granule = 8;
constexpr std::size_t Classes = 8;
constexpr std::size_t LargestSmall = Granule * Classes;
constexpr std::size_t FirstChunk = 4096;

struct FreeBlock {
  FreeBlock* next;
};

class Pool {
public:
  // Read once, because release repeats this test to decide where a block came from.
  Pool() : pooling_(std::getenv("KIV_NO_MEMORY_MANAGER") == nullptr) {}
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void* allocate(std::size_t size) {
    if (!pooling_ || size > LargestSmall) return ::operator new(size);
    const std::size_t index = classOf(size);
    if (FreeBlock* block = free_[index]) {
      free_[index] = block->next;
      return block;
    }
    const std::size_t bytes = (index + 1) * Granule;
    // Both pointers start as null, so the first request also gets its chunk here.
    if (static_cast<std::size_t>(end_ - next_) < bytes) newChunk();
    void* block = next_;
    next_ += bytes;
    return block;
  }

  void release(void* block, std::size_t size) {
    if (block == nullptr) return;
    if (!pooling_ || size > LargestSmall) {
      ::operator delete(block);
      return;
    }
    push(block, classOf(size));
  }

private:
  struct Chunk {
    Chunk* previous;
    std::max_align_t align;
  };

  // Sizes 1 to 8 give 0, 9 gives 1 and 64 gives 7; size 0 shares the smallest class.
  static std::size_t classOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / Granule; }

  void push(void* block, std::size_t index) {
    auto* free = static_cast<FreeBlock*>(block);
    free->next = free_[index];
    free_[index] = free;
  }

  // The rest of the current chunk goes to the free list of its size, then a chunk twice as large.
  void newChunk() {
    // Fewer bytes are left than the request needs: 40 left over for a 64-byte request become one
    // block of class 4.
    for (auto rest = static_cast<std::size_t>(end_ - next_); rest >= Granule;) {
      const std::size_t bytes = std::min(rest - rest % Granule, LargestSmall);
      push(next_, classOf(bytes));
      next_ += bytes;
      rest -= bytes;
    }
    chunkSize_ = chunkSize_ == 0 ? FirstChunk : chunkSize_ * 2;
    auto* chunk = static_cast<Chunk*>(std::malloc(chunkSize_));
    if (chunk == nullptr) throw std::bad_alloc();
    chunk->previous = chunks_;
    chunks_ = chunk;
    next_ = reinterpret_cast<char*>(&chunk->align);
    end_ = reinterpret_cast<char*>(chunk) + chunkSize_;
  }

  bool pooling_;
  FreeBlock* free_[Classes] = {};
  Chunk* chunks_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t chunkSize_ = 0;
};

// Created on first use and kept to the end of the process (documents in static storage may still
// return cells while other statics are destroyed).
Pool& pool() {
  static Pool* const instance = new Pool;
  return *instance;
}

}  // namespace

void* KivXmlBlockAllocator::allocate(std::size_t size) { return pool().allocate(size); }
void KivXmlBlockAllocator::release(void* block, std::size_t size) { pool().release(block, size); }
