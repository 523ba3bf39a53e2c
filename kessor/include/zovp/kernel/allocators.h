// Engine allocators for memory freed one block at a time: the allocator interface, the metered and
// fast pooled allocators, the size-class allocator, the static and the reversible allocators.
#pragma once

#include <cstdint>

#include "kiv/memory.h"
#include "zovp/kernel/word_stack.h"

class KivCPI;
class ZovManagerI;

// True when "ZOV_NO_MEMORY_MANAGER" is set: every engine block is then a separate allocation.
bool ZovNoMemoryManager();

// Typed allocation over any allocator with allocate(bytes) and free(block, bytes).
template <class A>
class ZovAllocatorAPI {
public:
  template <class T>
  T* allocateArray(std::uint64_t n) {
    return static_cast<T*>(static_cast<A*>(this)->allocate(n * sizeof(T)));
  }
  template <class T>
  void freeArray(T* block, std::uint64_t n) {
    static_cast<A*>(this)->free(block, n * sizeof(T));
  }
};

class ZovAllocator : public ZovAllocatorAPI<ZovAllocator> {
public:
  // The block, null for size 0.
  virtual void* allocate(std::uint64_t bytes) = 0;
  // The caller passes the size it allocated.
  virtual void free(void* block, std::uint64_t bytes) = 0;
  virtual ~ZovAllocator();
};

class ZovMeteredAllocator;

// The list of metered allocators that a solver object keeps for its memory statistics: newest
// first, each allocator linked through its own next field.
class ZovMeteredAllocatorList {
public:
  ZovMeteredAllocatorList() = default;
  ZovMeteredAllocatorList(const ZovMeteredAllocatorList&) = delete;
  ZovMeteredAllocatorList& operator=(const ZovMeteredAllocatorList&) = delete;
  ZovMeteredAllocator* getHead() const { return head_; }
  void insertAtHead(ZovMeteredAllocator* allocator);
  // Walks from the head to the allocator, unlinks it and clears its link; nothing when absent.
  void unlink(ZovMeteredAllocator* allocator);
  // Sums over the listed allocators.
  std::uint64_t getCurrentUsage() const;
  std::uint64_t getPeakUsage() const;
  std::uint64_t getFreeListBytes() const;

private:
  ZovMeteredAllocator* head_ = nullptr;
};

// The list of the solver object's metered allocators (null without solver).
ZovMeteredAllocatorList* ZovSolverMeteredList(KivCPI* solver);

// An allocator that a solver object lists for its memory statistics. Made for a solver object (or
// with a list) it goes at the head of that list and leaves it when destroyed.
class ZovMeteredAllocator : public ZovAllocator {
public:
  ZovMeteredAllocator(KivCPI* solver, const char* name, ZovMeteredAllocatorList* list = nullptr);
  ~ZovMeteredAllocator() override;
  virtual std::uint64_t getCurrentUsage() const = 0;
  virtual std::uint64_t getPeakUsage() const = 0;
  virtual std::uint64_t getFreeListBytes() const { return 0; }
  const char* getName() const { return name_; }
  ZovMeteredAllocator* getNext() const { return next_; }
  void setNext(ZovMeteredAllocator* next) { next_ = next; }

private:
  KivCPI* solver_;
  const char* name_;
  ZovMeteredAllocator* next_;
  ZovMeteredAllocatorList* list_;
};

// Pooled allocator: cells of up to 256 bytes carved from 8192-byte blocks with per-size free lists,
// larger requests (or every request with pooling off) as separate blocks.
class ZovFastAllocator : public ZovMeteredAllocator {
public:
  static constexpr std::uint64_t BlockBytes = 8192;
  static constexpr std::uint64_t HeaderBytes = 40;
  static constexpr std::uint64_t LargeThreshold = 248;

  ZovFastAllocator(KivCPI* solver = nullptr, const char* name = nullptr, ZovMeteredAllocatorList* list = nullptr);
  ~ZovFastAllocator() override;
  void* allocate(std::uint64_t bytes) override;
  void free(void* block, std::uint64_t bytes) override;
  std::uint64_t getCurrentUsage() const override { return largeBytes_ + BlockBytes * blocks_; }
  std::uint64_t getPeakUsage() const override { return peak_; }
  std::uint64_t getFreeListBytes() const override;
  std::uint64_t getBlockCount() const { return blocks_; }
  bool isPooling() const { return pooling_ != 0; }
  void clearFlag() { flag_ = 0; }

private:
  struct Block {
    ZovFastAllocator* owner;
    std::uint64_t remaining;
    std::uint64_t freed;
    Block* next;
    Block* previous;
  };
  struct FreeCell {
    FreeCell* next;
    FreeCell** link;
  };
  struct LargeBlock {
    LargeBlock* next;
    LargeBlock* previous;
  };
  void init();
  Block* newBlock(Block* previous);
  void releaseBlock(Block* block);
  void updatePeak();

  std::int64_t pooling_;
  std::int64_t flag_;
  Block* firstBlock_;
  Block* currentBlock_;
  std::uint64_t blocks_;
  FreeCell* freeLists_[33];
  LargeBlock largeList_;
  std::uint64_t largeBytes_;
  std::uint64_t peak_;
};

// Size-class allocator: 32 classes of 8 .. 64 bytes by eights, then powers of two up to 2^30,
// carved 4000 bytes at a time from a solver heap.
class ZovKSRSizeAllocatorI {
public:
  static constexpr int ClassCount = 32;

  ZovKSRSizeAllocatorI(ZovManagerI* manager, ZovSolverHeap* heap);
  virtual ~ZovKSRSizeAllocatorI();
  void* allocate(std::uint64_t bytes);
  void free(void* cell, std::uint64_t bytes);
  // The class of a request; KivCP-style usage error above 2^30 bytes.
  static int getSizeClass(std::uint64_t bytes);
  static std::uint64_t getCellSize(int sizeClass);
  // Pooling of every class; with pooling off each cell is a separate block.
  void setPooling(bool on);
  // Frees the separate blocks of unpooled classes (pooled cells go with their heap).
  void releasePools();
  std::uint64_t getCurrentBytes() const { return current_; }
  std::uint64_t getPeakBytes() const { return peak_; }

private:
  struct FallbackBlock {
    std::uint64_t size;
    FallbackBlock* next;
    FallbackBlock* previous;
  };
  struct Pool {
    std::int64_t pooling;
    ZovSolverHeap* heap;
    std::uint64_t cellSize;
    void* freeList;
    FallbackBlock* fallback;
    std::uint64_t fallbackBytes;
  };
  void* take(Pool& pool);
  void giveBack(Pool& pool, void* cell);
  void refill(Pool& pool);

  ZovManagerI* manager_;
  Pool pools_[ClassCount];
  std::uint64_t current_;
  std::uint64_t peak_;
};

// Allocator with a heap of its own, for objects that live outside any search.
class ZovStaticAllocator : public ZovMeteredAllocator {
public:
  ZovStaticAllocator();
  ~ZovStaticAllocator() override;
  void* allocate(std::uint64_t bytes) override;
  void free(void* cell, std::uint64_t bytes) override;
  std::uint64_t getCurrentUsage() const override { return heap_.getMemoryInUse(); }
  std::uint64_t getPeakUsage() const override;

private:
  ZovSolverHeap heap_;
  ZovKSRSizeAllocatorI sizes_;
  bool pooled_;
};

// Memory taken back by backtracking: allocation on the manager's solver heap, free does nothing.
class ZovReversibleAllocator : public ZovAllocator {
public:
  explicit ZovReversibleAllocator(ZovManagerI* manager) : manager_(manager) {}
  void* allocate(std::uint64_t bytes) override;
  void free(void*, std::uint64_t) override {}

private:
  ZovManagerI* manager_;
};

// The manager's general allocator, serving the modelling layer's allocator interface: reversible
// memory, word recording on the manager's trail and interning in the manager's environment.
class ZovReversibleAlloc : public KivGenAlloc {
  KIV_RTTI_DECLARE(ZovReversibleAlloc)
public:
  explicit ZovReversibleAlloc(ZovManagerI* manager) : manager_(manager) {}
  ~ZovReversibleAlloc() override;
  void* alloc(std::size_t bytes) override { return allocate(bytes); }
  virtual void* allocate(std::uint64_t bytes);
  // Nothing: the memory comes back when the heap is cut.
  void free(void*, std::size_t) override {}
  // The three recording operations share one body: the word goes on the manager's trail.
  void saveInt(KivInt* address) override { saveValue(address); }
  void savePointer(void* address) override { saveValue(address); }
  void saveValue(void* address) override;
  // The text's symbol in the manager's environment (under its mutex); the text itself when the
  // manager has no environment of its own.
  const char* intern(const char* text) override;
  ZovManagerI* getManager() const { return manager_; }

private:
  ZovManagerI* manager_;
};
