/*
 * Supplies solver memory from recycled cells, or from one malloc block per request when
 * ZOV_NO_MEMORY_MANAGER is set. The fast allocator cuts cells from large blocks and gives a block
 * back once all its cells are free. The size-class allocator keeps a free list per cell size,
 * filled from a heap, and the static allocator combines it with a heap of its own; the reversible
 * ones forward to the manager. Metered allocators enter themselves in a list that sums their
 * usage. Callers must free with the size they allocated, since it selects the path or pool.
 */
#include "zovp/kernel/allocators.h"

#include <cstdlib>
#include <new>

#include "kiv/exception.h"
#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/manager.h"

bool ZovNoMemoryManager() { return std::getenv("ZOV_NO_MEMORY_MANAGER") != nullptr; }

namespace {
void* platformAllocate(std::uint64_t bytes) {
  // malloc(0) may return null, so one byte is asked for instead and null can only mean failure.
  void* block = std::malloc(bytes ? bytes : 1);
  if (!block) throw KivMemoryException();
  return block;
}
}  // namespace

ZovAllocator::~ZovAllocator() = default;

void ZovMeteredAllocatorList::insertAtHead(ZovMeteredAllocator* allocator) {
  allocator->setNext(head_);
  head_ = allocator;
}

// The list is singly linked, so the predecessor has to be found by walking from the head. An
// allocator that is not in the list is ignored.
void ZovMeteredAllocatorList::unlink(ZovMeteredAllocator* allocator) {
  ZovMeteredAllocator* previous = nullptr;
  for (ZovMeteredAllocator* a = head_; a; previous = a, a = a->getNext()) {
    if (a != allocator) continue;
    if (previous)
      previous->setNext(a->getNext());
    else
      head_ = a->getNext();
    a->setNext(nullptr);
    return;
  }
}

namespace {
template <class Query>
std::uint64_t sumOver(ZovMeteredAllocator* head, Query query) {
  std::uint64_t sum = 0;
  for (ZovMeteredAllocator* a = head; a; a = a->getNext()) sum += (a->*query)();
  return sum;
}
}  // namespace

std::uint64_t ZovMeteredAllocatorList::getCurrentUsage() const {
  return sumOver(head_, &ZovMeteredAllocator::getCurrentUsage);
}
// Adds up the separate peaks. They may have occurred at different times, so the sum can be larger
// than the total ever in use at once.
std::uint64_t ZovMeteredAllocatorList::getPeakUsage() const {
  return sumOver(head_, &ZovMeteredAllocator::getPeakUsage);
}
std::uint64_t ZovMeteredAllocatorList::getFreeListBytes() const {
  return sumOver(head_, &ZovMeteredAllocator::getFreeListBytes);
}

ZovMeteredAllocator::ZovMeteredAllocator(KivCPI* solver, const char* name, ZovMeteredAllocatorList* list)
    : solver_(solver), name_(name), next_(nullptr), list_(list ? list : ZovSolverMeteredList(solver)) {
  if (list_) list_->insertAtHead(this);
}

ZovMeteredAllocator::~ZovMeteredAllocator() {
  if (list_) list_->unlink(this);
  next_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Fast allocator

ZovFastAllocator::ZovFastAllocator(KivCPI* solver, const char* name, ZovMeteredAllocatorList* list)
    : ZovMeteredAllocator(solver, name, list) {
  init();
}

void ZovFastAllocator::init() {
  // Read once per allocator, because allocate and free must agree on the layout of a cell for as
  // long as it lives.
  pooling_ = ZovNoMemoryManager() ? 0 : 1;
  flag_ = 1;
  blocks_ = 0;
  for (auto& list : freeLists_) list = nullptr;
  // The list of large blocks is a ring through this sentinel, so linking and unlinking need no
  // test for an empty list or an end.
  largeList_.next = largeList_.previous = &largeList_;
  largeBytes_ = 0;
  firstBlock_ = currentBlock_ = nullptr;
  firstBlock_ = currentBlock_ = newBlock(nullptr);
  peak_ = BlockBytes;
}

// Appends a block after previous. The current block is the last of the chain: new blocks go behind
// it, and releasing it steps back to its predecessor.
ZovFastAllocator::Block* ZovFastAllocator::newBlock(Block* previous) {
  auto* block = static_cast<Block*>(platformAllocate(BlockBytes));
  block->owner = this;
  block->remaining = BlockBytes - HeaderBytes;
  block->freed = 0;
  block->next = nullptr;
  block->previous = previous;
  if (previous) previous->next = block;
  ++blocks_;
  return block;
}

void ZovFastAllocator::updatePeak() {
  std::uint64_t now = largeBytes_ + BlockBytes * blocks_;
  if (now > peak_) peak_ = now;
}

void* ZovFastAllocator::allocate(std::uint64_t n) {
  if (n == 0) return nullptr;
  if (n > LargeThreshold || !pooling_) {
    // Two words in front hold the links, and the caller gets the address behind them. For n = 1000
    // that makes 125 words of payload and 1016 bytes from malloc, of which 1000 are counted.
    std::uint64_t words = (n + 7) / 8;
    auto* large = static_cast<LargeBlock*>(platformAllocate((words + 2) * 8));
    largeBytes_ += 8 * words;
    updatePeak();
    large->next = largeList_.next;
    large->previous = &largeList_;
    largeList_.next->previous = large;
    largeList_.next = large;
    return large + 1;
  }
  // Rounds n up to whole words and adds one for the header: 20 bytes become 24 + 8 = 32.
  std::uint64_t s = ((n + 15) / 8) * 8;
  // A freed cell has to hold its header and the two pointers of a FreeCell, hence at least 24
  // bytes.
  if (s < 24) s = 24;
  if (FreeCell* cell = freeLists_[s / 8]) {
    freeLists_[s / 8] = cell->next;
    // link holds the address of the pointer that leads to the cell, here the list head. It must
    // follow every change so that releaseBlock can unlink a cell without searching.
    if (cell->next) cell->next->link = &freeLists_[s / 8];
    auto* header = reinterpret_cast<std::uint64_t*>(cell) - 1;
    // The low half of the header is the cell's offset in its block, so subtracting it from the
    // header's address yields the block. The high half is the cell size, header included.
    auto* block = reinterpret_cast<Block*>(reinterpret_cast<char*>(header) - (*header & 0xffffffffu));
    block->freed -= s;
    return cell;
  }
  // Whatever is left at the end of the old block stays counted in its remaining.
  if (currentBlock_->remaining < s) {
    currentBlock_ = newBlock(currentBlock_);
    updatePeak();
  }
  std::uint64_t offset = BlockBytes - currentBlock_->remaining;
  auto* header = reinterpret_cast<std::uint64_t*>(reinterpret_cast<char*>(currentBlock_) + offset);
  *header = (s << 32) | offset;
  currentBlock_->remaining -= s;
  return header + 1;
}

void ZovFastAllocator::free(void* p, std::uint64_t n) {
  if (n == 0 || !p) return;
  // The same test as in allocate, so n must lead to the same branch. For a pooled cell the size
  // then comes from the header, not from n.
  if (n > LargeThreshold || !pooling_) {
    auto* large = static_cast<LargeBlock*>(p) - 1;
    large->previous->next = large->next;
    large->next->previous = large->previous;
    std::free(large);
    largeBytes_ -= 8 * ((n + 7) / 8);
    return;
  }
  auto* header = static_cast<std::uint64_t*>(p) - 1;
  std::uint64_t s = *header >> 32;
  auto* block = reinterpret_cast<Block*>(reinterpret_cast<char*>(header) - (*header & 0xffffffffu));
  block->freed += s;
  auto* cell = static_cast<FreeCell*>(p);
  cell->next = freeLists_[s / 8];
  cell->link = &freeLists_[s / 8];
  if (cell->next) cell->next->link = &cell->next;
  freeLists_[s / 8] = cell;
  // Untouched space, block header and freed cells together fill the block, so no cell in it is in
  // use. The last block is kept even then, since allocate needs a current block.
  if (block->remaining + HeaderBytes + block->freed == BlockBytes && blocks_ > 1) releaseBlock(block);
}

void ZovFastAllocator::releaseBlock(Block* block) {
  if (block->previous) block->previous->next = block->next;
  if (block->next) block->next->previous = block->previous;
  if (block == firstBlock_) firstBlock_ = block->next;
  if (block == currentBlock_) currentBlock_ = block->previous;
  char* cell = reinterpret_cast<char*>(block) + HeaderBytes;
  // The carved cells lie one after another behind the block header and all are free here, so freed
  // is also the length of the stretch to walk.
  char* end = cell + block->freed;
  // Each cell is taken off its free list before the block goes; otherwise a later allocate would
  // hand out released memory.
  while (cell < end) {
    std::uint64_t s = *reinterpret_cast<std::uint64_t*>(cell) >> 32;
    auto* free = reinterpret_cast<FreeCell*>(cell + 8);
    *free->link = free->next;
    if (free->next) free->next->link = free->link;
    cell += s;
  }
  std::free(block);
  --blocks_;
}

std::uint64_t ZovFastAllocator::getFreeListBytes() const {
  std::uint64_t total = 0;
  for (int i = 0; i < 33; ++i)
    for (FreeCell* c = freeLists_[i]; c; c = c->next) total += static_cast<std::uint64_t>(i) * 8;
  return total;
}

// Blocks are released whole, so cells still held by callers end with the allocator.
ZovFastAllocator::~ZovFastAllocator() {
  Block* block = firstBlock_;
  while (block) {
    Block* next = block->next;
    std::free(block);
    block = next;
  }
  LargeBlock* large = largeList_.next;
  while (large != &largeList_) {
    LargeBlock* next = large->next;
    std::free(large);
    large = next;
  }
}

// ---------------------------------------------------------------------------------------------
// Size-class allocator

std::uint64_t ZovKSRSizeAllocatorI::getCellSize(int c) { return c < 8 ? 8u * (c + 1) : std::uint64_t{128} << (c - 8); }

// Eight classes in steps of 8 up to 64 bytes, then powers of two from 128: 9 bytes give class 1,
// 65 give class 8 and 300 give class 10 with cells of 512. A size of 0 shares class 0.
int ZovKSRSizeAllocatorI::getSizeClass(std::uint64_t n) {
  if (n == 0) return 0;
  if (n <= 64) return static_cast<int>((n - 1) / 8);
  if (n > (std::uint64_t{1} << 30)) throw ZovCPExceptions::WrongUsage(-1, "Allocating a block too large");
  int c = 8;
  while (getCellSize(c) < n) ++c;
  return c;
}

ZovKSRSizeAllocatorI::ZovKSRSizeAllocatorI(ZovManagerI* manager, ZovSolverHeap* heap)
    : manager_(manager), current_(0), peak_(0) {
  for (int c = 0; c < ClassCount; ++c) pools_[c] = Pool{1, heap, getCellSize(c), nullptr, nullptr, 0};
}

ZovKSRSizeAllocatorI::~ZovKSRSizeAllocatorI() = default;

// Must be settled before the first cell is handed out: giveBack expects a FallbackBlock in front
// of an unpooled cell, and a pooled one has none.
void ZovKSRSizeAllocatorI::setPooling(bool on) {
  for (auto& pool : pools_) pool.pooling = on ? 1 : 0;
}

// Frees the unpooled blocks still linked; pooled cells belong to the heap and are left to it. The
// destructor does not do this, so the owner has to call it.
void ZovKSRSizeAllocatorI::releasePools() {
  if (pools_[0].pooling) return;
  for (auto& pool : pools_) {
    if (pool.pooling) continue;
    FallbackBlock* block = pool.fallback;
    while (block) {
      FallbackBlock* next = block->next;
      std::free(block);
      block = next;
    }
    pool.fallback = nullptr;
    pool.fallbackBytes = 0;
  }
}

void ZovKSRSizeAllocatorI::refill(Pool& pool) {
  std::uint64_t size = pool.cellSize;
  if (size <= 4000) {
    char* area = static_cast<char*>(pool.heap->allocate(4000));
    std::uint64_t count = 4000 / size;
    // The first word of a free cell points to the next one and the last holds null. 128-byte cells
    // give 31 per area, with 32 bytes left over.
    for (std::uint64_t i = 0; i < count; ++i)
      *reinterpret_cast<void**>(area + i * size) = i + 1 < count ? area + (i + 1) * size : nullptr;
    pool.freeList = area;
  } else {
    void* cell = pool.heap->allocate(size / 8 * 8);
    *static_cast<void**>(cell) = nullptr;
    pool.freeList = cell;
  }
}

void* ZovKSRSizeAllocatorI::take(Pool& pool) {
  if (!pool.pooling) {
    auto* block = static_cast<FallbackBlock*>(platformAllocate(sizeof(FallbackBlock) + pool.cellSize));
    block->size = pool.cellSize;
    block->previous = nullptr;
    block->next = pool.fallback;
    if (pool.fallback) pool.fallback->previous = block;
    pool.fallback = block;
    pool.fallbackBytes += pool.cellSize;
    return block + 1;
  }
  if (!pool.freeList) refill(pool);
  void* cell = pool.freeList;
  pool.freeList = *static_cast<void**>(cell);
  return cell;
}

void ZovKSRSizeAllocatorI::giveBack(Pool& pool, void* cell) {
  if (!pool.pooling) {
    auto* block = static_cast<FallbackBlock*>(cell) - 1;
    if (block->previous)
      block->previous->next = block->next;
    else
      pool.fallback = block->next;
    if (block->next) block->next->previous = block->previous;
    pool.fallbackBytes -= block->size;
    std::free(block);
    return;
  }
  *static_cast<void**>(cell) = pool.freeList;
  pool.freeList = cell;
}

void* ZovKSRSizeAllocatorI::allocate(std::uint64_t n) {
  // An oversized request throws here, before the counters change. The counters add the requested
  // bytes, not the larger cell size.
  Pool& pool = pools_[getSizeClass(n)];
  current_ += n;
  if (current_ > peak_) peak_ = current_;
  return take(pool);
}

void ZovKSRSizeAllocatorI::free(void* cell, std::uint64_t n) {
  current_ -= n;
  giveBack(pools_[getSizeClass(n)], cell);
}

// ---------------------------------------------------------------------------------------------
// Static, reversible and general allocators

ZovStaticAllocator::ZovStaticAllocator()
    : ZovMeteredAllocator(nullptr, nullptr),
      heap_(nullptr, ZovNoMemoryManager() ? ZovSolverHeap::SeparateBlocks : ZovSolverHeap::Bump),
      sizes_(nullptr, &heap_),
      pooled_(!ZovNoMemoryManager()) {
  sizes_.setPooling(pooled_);
}

ZovStaticAllocator::~ZovStaticAllocator() { sizes_.releasePools(); }

void* ZovStaticAllocator::allocate(std::uint64_t bytes) { return bytes ? sizes_.allocate(bytes) : nullptr; }

void ZovStaticAllocator::free(void* cell, std::uint64_t bytes) {
  if (bytes && cell) sizes_.free(cell, bytes);
}

std::uint64_t ZovStaticAllocator::getPeakUsage() const {
  // The two figures measure different things: with pooling the memory held by the heap, without it
  // the highest sum of requested bytes.
  return pooled_ ? heap_.getMemoryInUse() : sizes_.getPeakBytes();
}

void* ZovReversibleAllocator::allocate(std::uint64_t bytes) { return ZovManagerAlloc(bytes, manager_); }

KIV_RTTI_DEFINE(ZovReversibleAlloc, KivGenAlloc)

ZovReversibleAlloc::~ZovReversibleAlloc() = default;

const char* ZovReversibleAlloc::intern(const char* text) {
  // The environment of the manager's solver, else the manager's own.
  ZovKernelSolverI* solver = manager_->getKernelSolver();
  KivEnvI* env = solver ? solver->kernelEnv() : manager_->getOwnEnv();
  // Without an environment the caller's own pointer comes back, so the text must then outlive its
  // use and equal texts need not share an address.
  return env ? env->intern(text) : text;
}

void* ZovReversibleAlloc::allocate(std::uint64_t bytes) { return ZovManagerAlloc(bytes, manager_); }

void ZovReversibleAlloc::saveValue(void* address) { manager_->saveValue(address); }
