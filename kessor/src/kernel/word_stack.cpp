#include "zovp/kernel/word_stack.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>

#include "kiv/exception.h"
#include "zovp/kernel/error_reporter.h"
#include "zovp/kernel/manager.h"

namespace {
std::uint64_t* newWords(std::uint64_t n) {
  auto* words = new (std::nothrow) std::uint64_t[n];
  if (!words) throw KivMemoryException();
  return words;
}
}  // namespace

ZovWordStack::ZovWordStack(ZovManagerI* manager)
    : current_(nullptr), first_(nullptr), cursor_(nullptr), index_(0), memoryInUse_(StackBytes), manager_(manager) {
  first_ = current_ = newChunk(ChunkWords, 0, nullptr);
  cursor_ = first_->words;
}

ZovWordStack::~ZovWordStack() { freeChunksFrom(first_); }

ZovWordStack::Chunk* ZovWordStack::newChunk(std::uint64_t capacity, std::uint64_t base, Chunk* previous) {
  std::unique_ptr<Chunk> owned(new (std::nothrow) Chunk);
  if (!owned) throw KivMemoryException();
  owned->words = newWords(capacity);
  Chunk* chunk = owned.release();
  chunk->capacity = capacity;
  chunk->base = base;
  chunk->previous = previous;
  chunk->next = nullptr;
  chunk->serial = previous ? previous->serial + 1 : 0;
  memoryInUse_ += capacity * 8 + ChunkRecordBytes;
  return chunk;
}

void ZovWordStack::freeChunksFrom(Chunk* chunk) {
  if (chunk && far_ && far_->serial >= chunk->serial) far_ = nullptr;
  while (chunk) {
    Chunk* next = chunk->next;
    memoryInUse_ -= chunk->capacity * 8 + ChunkRecordBytes;
    delete[] chunk->words;
    delete chunk;
    chunk = next;
  }
}

void ZovWordStack::internalError(const char* text) const {
  if (manager_) manager_->getErrorReporter()->reportPointer(25, "internal error", text, this);
  ZovKSRReportEmptyHandle(25, "internal error", text);
}

void ZovWordStack::grow(std::uint64_t n) {
  std::uint64_t size = n > ChunkWords ? n : ChunkWords;
  if (current_->base == index_) {
    if (current_ == first_) {
      freeChunksFrom(first_);
      first_ = current_ = nullptr;
      first_ = current_ = newChunk(size, 0, nullptr);
      cursor_ = current_->words;
      if (index_ != 0) internalError("non null index for empty stack");
      return;
    }
    Chunk* empty = current_;
    current_ = empty->previous;
    current_->next = nullptr;
    freeChunksFrom(empty);
  }
  if (Chunk* next = current_->next) {
    if (next->capacity >= n) {
      next->base = index_;
      current_ = next;
      cursor_ = next->words;
      return;
    }
    current_->next = nullptr;
    freeChunksFrom(next);
  }
  Chunk* chunk = newChunk(size, index_, current_);
  current_->next = chunk;
  current_ = chunk;
  cursor_ = chunk->words;
}

std::uint64_t ZovWordStack::pop() {
  std::uint64_t i = index_ - 1;
  if (current_->base != 0 && i <= current_->base) {
    if (!current_->previous) internalError("unstacking an empty stack");
    current_ = current_->previous;
    index_ = i;
    cursor_ = current_->words + (i - current_->base);
    return *cursor_;
  }
  index_ = i;
  --cursor_;
  return *cursor_;
}

void ZovWordStack::setIndexAcross(std::uint64_t a) {
  if (a == index_) return;
  Chunk* from = current_;
  Chunk* f = far_;
  if (a < index_) {
    // The chunk the walk back would stop at: the last one before the current whose base is below a.
    if (f && f->serial < current_->serial && (f->base == 0 || a > f->base) && f->next && a <= f->next->base) {
      current_ = f;
    } else {
      while (current_->base != 0 && a <= current_->base) {
        if (!current_->previous) internalError("unstacking an empty stack");
        current_ = current_->previous;
      }
    }
  } else {
    // The chunk the walk forward would stop at: the first one after the current that reaches a.
    if (f && f->serial > current_->serial && a < f->base + f->capacity && f->previous &&
        a >= f->previous->base + f->previous->capacity) {
      current_ = f;
    } else {
      while (a >= current_->base + current_->capacity) {
        if (!current_->next) internalError("stacking a full stack");
        current_ = current_->next;
      }
    }
  }
  if (current_ != from) far_ = from;
  index_ = a;
  cursor_ = current_->words + (a - current_->base);
}

std::uint64_t ZovWordStack::wordAt(std::uint64_t i) const {
  const Chunk* c = current_;
  while (i < c->base && c->previous) c = c->previous;
  while (i >= c->base + c->capacity && c->next) c = c->next;
  return c->words[i - c->base];
}

std::uint64_t ZovWordStack::wordAt(std::uint64_t i, const Chunk*& chunk) const {
  const Chunk* c = chunk ? chunk : current_;
  // Forward no further than the top chunk: the chunks kept beyond it hold no live words.
  while (c != current_ && c->next && i >= c->next->base) c = c->next;
  while (i < c->base && c->previous) c = c->previous;
  chunk = c;
  return c->words[i - c->base];
}

void ZovWordStack::rewind() {
  current_ = first_;
  cursor_ = first_->words;
  index_ = 0;
}

void ZovTrail::saveValue(void* address) {
  if (!trailingOn_) return;
  std::uint64_t* c0 = cursor_;
  grow(ChunkWords);
  cursor_[0] = reinterpret_cast<std::uintptr_t>(&cursor_);
  cursor_[1] = reinterpret_cast<std::uintptr_t>(c0);
  cursor_[2] = reinterpret_cast<std::uintptr_t>(&current_);
  cursor_[3] = reinterpret_cast<std::uintptr_t>(current_->previous);
  cursor_[4] = reinterpret_cast<std::uintptr_t>(address);
  std::memcpy(cursor_ + 5, address, 8);
  cursor_ += 6;
  index_ += 6;
}

void ZovTrail::restoreTo(std::uint64_t mark) {
  // Undoing stops at the mark, or at the floor when the mark is no entry's position below the top.
  const std::uint64_t stop = mark >= floor_ && mark <= index_ && ((index_ - mark) & 1) == 0 ? mark : floor_;
  const auto cursorWord = reinterpret_cast<std::uintptr_t>(&cursor_);
  const auto chunkWord = reinterpret_cast<std::uintptr_t>(&current_);
  const std::uint64_t tag = runTag();
  std::uint64_t count = 0;
  while (index_ > stop) {
    // The entries of the current chunk, undone with the cursor in a register, down to the stop, the
    // chunk's first word, or an entry that moves the cursor or the chunk (the pair that opens a
    // chunk), which is undone on its own below.
    std::uint64_t* p = cursor_;
    std::uint64_t i = index_;
    const std::uint64_t lowest = std::max(stop, current_->base);
    while (i > lowest) {
      const std::uint64_t address = p[-2];
      if (address == cursorWord || address == chunkWord) break;
      if (address == tag) {
        // A run and its first pair: its words in the order saved (they are distinct words).
        const std::uint64_t run = p[-1];
        const std::uint64_t words = run & RunCountMask;
        const auto distance =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(run >> 32)));
        std::uint64_t at = p[-4];
        for (std::uint64_t k = 0; k < words; ++k, at += distance) std::memcpy(reinterpret_cast<void*>(at), p - 3, 8);
        p -= 4;
        i -= 4;
        count += words;
        continue;
      }
      std::memcpy(reinterpret_cast<void*>(address), p - 1, 8);
      p -= 2;
      i -= 2;
      ++count;
    }
    cursor_ = p;
    index_ = i;
    if (index_ <= stop) break;
    index_ -= 2;
    cursor_ -= 2;
    std::uint64_t address = cursor_[0];
    std::uint64_t value = cursor_[1];
    std::memcpy(reinterpret_cast<void*>(address), &value, 8);
    ++count;
  }
  // What lies below was saved before the position now on top.
  runFloor_ = index_;
  if (manager_) manager_->addWork(static_cast<double>(count) * 9.23773812692);
}

void ZovTrail::reset() {
  rewind();
  runFloor_ = 0;
  floor_ = 0;
  trailingOn_ = 0;
}

void* ZovSolverHeap::allocateBlock(std::uint64_t bytes) {
  auto* block = new (std::nothrow) std::uint64_t[(bytes + 7) / 8 + 1];
  if (!block) throw KivMemoryException();
  if (index_ + 2 >= current_->base + current_->capacity) grow(2);
  put(reinterpret_cast<std::uintptr_t>(block));
  put(BlockMarker);
  return block;
}

void ZovSolverHeap::freeBlocksAbove(std::uint64_t saved) {
  while (index_ > saved) {
    pop();  // the marker
    std::uint64_t block = *(cursor_ - 1);
    --cursor_;
    --index_;
    delete[] reinterpret_cast<std::uint64_t*>(block);
  }
}

void ZovSolverHeap::dropSpares() {
  if (spareWords_ == 0) return;
  for (Spare*& head : spares_) head = nullptr;
  spareClasses_ = 0;
  spareWords_ = 0;
}

void ZovSolverHeap::addSpare(std::uint64_t* block, int sizeClass) {
  auto* spare = reinterpret_cast<Spare*>(block);
  spare->next = spares_[sizeClass];
  spares_[sizeClass] = spare;
  spareClasses_ |= std::uint64_t{1} << sizeClass;
  spareWords_ += std::uint64_t{1} << sizeClass;
}

namespace word_stack_spares {
// The words that allocate takes for a request (a multiple of 2).
std::uint64_t wordsOf(std::uint64_t bytes) { return bytes == 0 ? 0 : ((bytes - 1) / 16) * 2 + 2; }
}  // namespace word_stack_spares

void ZovSolverHeap::giveBack(void* block, std::uint64_t bytes) {
  if (mode_ != Bump || !block) return;
  // Pieces of 2^k words, k >= 1, from the start: each stays 16-byte aligned.
  auto* words = static_cast<std::uint64_t*>(block);
  std::uint64_t left = word_stack_spares::wordsOf(bytes);
  while (left >= 2) {
    int k = 1;
    while (k + 1 < SpareClasses && (std::uint64_t{1} << (k + 1)) <= left) ++k;
    addSpare(words, k);
    words += std::uint64_t{1} << k;
    left -= std::uint64_t{1} << k;
  }
}

void* ZovSolverHeap::allocateSpare(std::uint64_t bytes) {
  // Spares are at most the heap's own blocks: a request beyond any stays with ZovHeapAlloc (which
  // also gives array new for an inactive heap and refuses sizes no machine has).
  if (mode_ != Bump || bytes == 0 || bytes >= (std::uint64_t{1} << 50)) return ZovHeapAlloc(bytes, this);
  const std::uint64_t need = word_stack_spares::wordsOf(bytes);
  int k = 1;
  while ((std::uint64_t{1} << k) < need) ++k;
  // The smallest spare that holds the request; what it has beyond goes back in halves.
  if (const std::uint64_t holding = spareClasses_ & (~std::uint64_t{0} << k)) {
    const int j = std::countr_zero(holding);
    Spare* spare = spares_[j];
    spares_[j] = spare->next;
    if (!spare->next) spareClasses_ &= ~(std::uint64_t{1} << j);
    spareWords_ -= std::uint64_t{1} << j;
    auto* words = reinterpret_cast<std::uint64_t*>(spare);
    for (int h = j - 1; h >= k; --h) addSpare(words + (std::uint64_t{1} << h), h);
    return words;
  }
  return ZovHeapAlloc(bytes, this);
}

void ZovSolverHeap::restoreTo(std::uint64_t saved) {
  dropSpares();
  if (mode_ == SeparateBlocks) {
    freeBlocksAbove(saved);
  } else {
    setIndex(saved);
  }
}

void ZovSolverHeap::reset() {
  dropSpares();
  if (mode_ == SeparateBlocks) freeBlocksAbove(0);
  rewind();
  if (mode_ != SeparateBlocks) mode_ = Bump;
}

ZovSolverHeap::~ZovSolverHeap() {
  if (mode_ == SeparateBlocks) freeBlocksAbove(0);
}

void* ZovHeapAlloc(std::uint64_t bytes, ZovSolverHeap* heap) {
  // No machine gives 2^60 bytes; refusing here keeps the word counts below from wrapping.
  if (bytes >= (std::uint64_t{1} << 60)) throw KivMemoryException();
  if (heap && heap->getMode() != ZovSolverHeap::Inactive) return heap->allocate(bytes);
  auto* block = new (std::nothrow) std::uint64_t[(bytes + 7) / 8 + 1];
  if (!block) throw KivMemoryException();
  return block;
}

void* ZovManagerAlloc(std::uint64_t bytes, ZovManagerI* manager) {
  return ZovHeapAlloc(bytes, manager ? manager->getHeapI() : nullptr);
}

void ZovPlatformFree(void* block) { delete[] static_cast<std::uint64_t*>(block); }
