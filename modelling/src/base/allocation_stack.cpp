/*
 * Hands out memory by moving a pointer through a linked chain of malloc'd blocks, counted in
 * KivInt words. Each block records the running word count at which it starts, so comparing that
 * with used_ tells whether the current block is empty or full. reset rewinds to the first block
 * and keeps the chain for reuse, while releaseAll frees it. KivStackGenAlloc puts the general
 * allocator interface on top of such a stack, and the array functions at the end choose between a
 * stack and the heap.
 */
#include "kiv/allocation_stack.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <unordered_set>

// ---- KivAllocationStack::NullIndex --------------------------------------------------------------

KivAllocationStack::NullIndex::NullIndex() : KivException(nullptr) {}
KivAllocationStack::NullIndex::~NullIndex() = default;

void KivAllocationStack::NullIndex::print(std::ostream& os) const {
  os << "KivAllocationStack: Internal error: non null index for empty stack.";
}

// ---- KivAllocationStack -------------------------------------------------------------------------

KivInt KivAllocationStack::DefaultBlockWords = 1000;

KivAllocationStack::~KivAllocationStack() { releaseAll(); }

KivAllocationStack::Block* KivAllocationStack::newBlock(KivInt words) {
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block)));
  if (block == nullptr) throw KivMemoryException();
  block->buffer = static_cast<KivInt*>(std::malloc(static_cast<std::size_t>(words) * sizeof(KivInt)));
  if (block->buffer == nullptr) {
    // The header is given back before throwing, so a failed buffer leaks nothing, and
    // bytesReserved_ is raised only once both allocations have succeeded.
    std::free(block);
    throw KivMemoryException();
  }
  block->capacity = words;
  // The block starts at the current word count, so used_ must be up to date before this call.
  // Linking the block into the chain is left to the caller.
  block->start = used_;
  block->previous = nullptr;
  block->next = nullptr;
  bytesReserved_ += static_cast<KivInt>(sizeof(Block)) + words * static_cast<KivInt>(sizeof(KivInt));
  return block;
}

void KivAllocationStack::freeBlock(Block* block) {
  bytesReserved_ -= static_cast<KivInt>(sizeof(Block)) + block->capacity * static_cast<KivInt>(sizeof(KivInt));
  std::free(block->buffer);
  std::free(block);
}

// Frees the given block and all blocks after it, first cutting the link from the block before.
// current_ and first_ become null if their block goes, so callers set them again afterwards.
void KivAllocationStack::freeFrom(Block* block) {
  if (block == nullptr) return;
  if (block->previous != nullptr) block->previous->next = nullptr;
  while (block != nullptr) {
    Block* next = block->next;
    if (block == current_) current_ = nullptr;
    if (block == first_) first_ = nullptr;
    freeBlock(block);
    block = next;
  }
}

void KivAllocationStack::init() {
  releaseAll();
  used_ = 0;
  bytesFreed_ = 0;
  // Must come before newBlock, which adds its own bytes to this total.
  bytesReserved_ = static_cast<KivInt>(sizeof(KivAllocationStack));
  first_ = current_ = newBlock(DefaultBlockWords);
  top_ = first_->buffer;
}

void KivAllocationStack::grow(KivInt words) {
  // Small requests still get a full default block; a request above the default gets a block of
  // exactly its size.
  KivInt size = std::max(DefaultBlockWords, words);
  if (current_ == nullptr) {
    // Not started yet (or released): a first block of the needed size.
    if (used_ != 0) throw NullIndex();
    if (bytesReserved_ == 0) bytesReserved_ = static_cast<KivInt>(sizeof(KivAllocationStack));
    first_ = current_ = newBlock(size);
    top_ = first_->buffer;
    return;
  }
  if (current_->start == used_) {
    if (current_ == first_) {
      // The empty first block is too small: the stack restarts on a single larger block.
      if (used_ != 0) throw NullIndex();
      freeFrom(first_);
      first_ = current_ = newBlock(size);
      top_ = first_->buffer;
      return;
    }
    // Step back from the empty block; it and the blocks after it go.
    Block* previous = current_->previous;
    // freeFrom clears current_ here, which is why the previous block was saved first.
    freeFrom(current_);
    current_ = previous;
  }
  Block* next = current_->next;
  if (next != nullptr && next->capacity >= words) {
    // A block kept by reset still carries its old start, so it is stamped with the present count
    // before it is used again.
    next->start = used_;
    current_ = next;
  } else {
    // A following block that is too small goes together with the whole tail. This also leaves
    // current_->next null, ready for the new block.
    freeFrom(next);
    Block* block = newBlock(size);
    block->previous = current_;
    current_->next = block;
    current_ = block;
  }
  top_ = current_->buffer;
}

void* KivAllocationStack::alloc(std::size_t size) {
  // Does not move the top, so the pointer may equal the one the next allocation returns, and it is
  // null before the first block exists.
  if (size == 0) return top_;
  // A size whose word count does not fit a signed count cannot be had, as on the heap.
  if (size > static_cast<std::size_t>(std::numeric_limits<KivInt>::max() / 2)) throw KivMemoryException();
  // Rounds up to 16-byte units of two words each: sizes 1 to 16 take 2 words, and 17 takes 4.
  KivInt words = 2 * ((static_cast<KivInt>(size) - 1) / 16) + 2;
  // The comparison is >=, so a request that would exactly fill the current block also moves on: at
  // 998 used of 1000, 2 more words call grow.
  if (current_ == nullptr || used_ + words >= current_->start + current_->capacity) grow(words);
  void* result = top_;
  top_ += words;
  used_ += words;
  return result;
}

// All earlier pointers into the stack become invalid here, as later allocations reuse the same
// words. bytesReserved_ stays, because the blocks are kept.
void KivAllocationStack::reset() {
  current_ = first_;
  top_ = first_ != nullptr ? first_->buffer : nullptr;
  used_ = 0;
  bytesFreed_ = 0;
}

void KivAllocationStack::releaseAll() {
  freeFrom(first_);
  first_ = current_ = nullptr;
  top_ = nullptr;
  used_ = 0;
  bytesReserved_ = 0;
}

// ---- KivStackGenAlloc ---------------------------------------------------------------------------

struct KivStackGenAlloc::SymbolTable {
  std::unordered_set<std::string> texts;
};

KIV_RTTI_DEFINE(KivStackGenAlloc, KivGenAlloc)

KivStackGenAlloc::KivStackGenAlloc(KivAllocationStack* stack) : stack_(stack) {}

KivStackGenAlloc::~KivStackGenAlloc() = default;

void* KivStackGenAlloc::alloc(std::size_t size) { return stack_->alloc(size); }

void KivStackGenAlloc::free(void* p, std::size_t size) {
  // Only the size is reported to the stack; the pointer serves just for the null test.
  if (p == nullptr || size == 0) return;
  stack_->noteFreed(size);
}

const char* KivStackGenAlloc::intern(const char* text) {
  if (text == nullptr) return nullptr;
  if (!symbols_) symbols_ = std::make_unique<SymbolTable>();
  // Equal texts yield the same pointer. Set elements do not move on rehash, so it stays valid
  // while the table lives, and a reset of the stack does not affect it.
  return symbols_->texts.emplace(text).first->c_str();
}

// ---- KivArrayNew ------------------------------------------------------------------------------

void* KivArrayNew(std::size_t size, KivStackGenAlloc* stack) {
  if (stack != nullptr) return stack->alloc(size);
  // malloc(0) may return null, which would look like a failure, so one byte is requested instead.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw KivMemoryException();
  return p;
}

// Needs the same stack argument as the matching KivArrayNew, since stack memory must never reach
// std::free.
void KivArrayDelete(void* p, std::size_t size, KivStackGenAlloc* stack) {
  if (stack != nullptr) {
    stack->free(p, size);
    return;
  }
  std::free(p);
}
