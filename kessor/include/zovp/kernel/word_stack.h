// Chunked word stacks: the trail of reversible words, the solver heaps and the engine's other stacks.
#pragma once

#include <cstdint>
#include <cstring>

class ZovManagerI;

// A stack of 64-bit words held in chunks of at least 4000 words. Chunks are kept for reuse when the
// stack shrinks; global indexes run on across chunks.
class ZovWordStack {
public:
  struct Chunk {
    std::uint64_t* words;
    std::uint64_t capacity;
    std::uint64_t base;
    Chunk* previous;
    Chunk* next;
    std::uint64_t serial;  // position in the list of chunks, from 0
  };
  static constexpr std::uint64_t ChunkWords = 4000;
  static constexpr std::uint64_t StackBytes = 56;
  static constexpr std::uint64_t ChunkRecordBytes = 40;

  explicit ZovWordStack(ZovManagerI* manager);
  ZovWordStack(const ZovWordStack&) = delete;
  ZovWordStack& operator=(const ZovWordStack&) = delete;
  ~ZovWordStack();

  void reserve(std::uint64_t n) {
    if (index_ + n >= current_->base + current_->capacity) grow(n);
  }
  void grow(std::uint64_t n);
  std::uint64_t pop();
  // Inline within the current chunk (the position at a chunk's base belongs to the chunk before).
  void setIndex(std::uint64_t a) {
    if (a == index_) return;
    Chunk* c = current_;
    if ((c->base == 0 || a > c->base) && a < c->base + c->capacity) {
      index_ = a;
      cursor_ = c->words + (a - c->base);
      return;
    }
    setIndexAcross(a);
  }
  void setIndexAcross(std::uint64_t a);
  // Pushes one word (reserving room first).
  void push(std::uint64_t word) {
    reserve(1);
    *cursor_++ = word;
    ++index_;
  }
  // Writes a word at the cursor; room must have been reserved.
  void put(std::uint64_t word) {
    *cursor_++ = word;
    ++index_;
  }
  // The word at a global index held by one of the retained chunks.
  std::uint64_t wordAt(std::uint64_t i) const;
  // The same from the chunk of the previous call (null the first time): reading increasing indexes
  // walks the chunks once, where wordAt walks back from the top chunk at every call.
  std::uint64_t wordAt(std::uint64_t i, const Chunk*& chunk) const;

  std::uint64_t getIndex() const { return index_; }
  std::uint64_t* getCursor() const { return cursor_; }
  Chunk* getCurrent() const { return current_; }
  Chunk* getFirst() const { return first_; }
  std::uint64_t getMemoryInUse() const { return memoryInUse_; }
  ZovManagerI* getManager() const { return manager_; }
  // Back to the first chunk, empty; chunks are retained.
  void rewind();

protected:
  Chunk* newChunk(std::uint64_t capacity, std::uint64_t base, Chunk* previous);
  void freeChunksFrom(Chunk* chunk);
  [[noreturn]] void internalError(const char* text) const;

  Chunk* current_;
  Chunk* first_;
  std::uint64_t* cursor_;
  std::uint64_t index_;
  std::uint64_t memoryInUse_;
  ZovManagerI* manager_;
  // The chunk the last move across chunks left: a stack whose index goes back and forth between
  // two far places (the goal stack between its top mark and a deep index) returns to it at once
  // instead of walking every chunk between, which made each decision cost the depth.
  Chunk* far_ = nullptr;
};

// Record of (address, old value) pairs of 64-bit words; undoing writes the old values back.
// Words saved one after the other at a fixed distance apart that held the same old value (the
// bounds of an array of variables that one propagation narrows alike) share one run: the pair of
// the first word, then (the run's tag, distance and count), which later saves of the next word
// lengthen in place. A run grows only above the last position read (getIndex), so that restoring
// to any position read undoes exactly the saves made after it.
class ZovTrail : public ZovWordStack {
public:
  explicit ZovTrail(ZovManagerI* manager) : ZovWordStack(manager), floor_(0), trailingOn_(0) {}

  bool isTrailing() const { return trailingOn_ != 0; }
  void setTrailing(bool on) { trailingOn_ = on ? 1 : 0; }

  // The top position, which is a mark: no run below it grows after this call.
  std::uint64_t getIndex() const {
    runFloor_ = index_;
    return index_;
  }

  // Records the word at the address when trailing is on: two words, or none when it lengthens the
  // run on top; no allocation on the fast path.
  void save(void* address) {
    if (!trailingOn_) return;
    if (index_ + 2 < current_->base + current_->capacity) {
      std::uint64_t old;
      std::memcpy(&old, address, 8);
      if (joinsTop(reinterpret_cast<std::uintptr_t>(address), old)) return;
      cursor_[0] = reinterpret_cast<std::uintptr_t>(address);
      cursor_[1] = old;
      cursor_ += 2;
      index_ += 2;
    } else {
      saveValue(address);
    }
  }
  // Slow path of save: opens a chunk and writes two bookkeeping entries before the word's entry.
  void saveValue(void* address);
  // Undoes entries from the top until the index equals the mark or reaches the floor.
  void restoreTo(std::uint64_t mark);
  // Forgets every entry without undoing it; trailing off.
  void reset();

private:
  // A run's second pair: the tag's address, then the distance in bytes (signed, high 32 bits) and
  // the count of words (low 32 bits).
  static constexpr std::uint64_t RunCountMask = 0xffffffffu;
  std::uint64_t runTag() const { return reinterpret_cast<std::uintptr_t>(&runFloor_); }
  // Whether the entries on top take the save of (address, old): the run on top when the address is
  // its next word, or the two pairs on top, which become a run of three, when they and the address
  // lie one nonzero distance apart and held the same old value (a run of two would take as many
  // words as its pairs). Only entries at or above runFloor_ within the current chunk.
  bool joinsTop(std::uint64_t address, std::uint64_t old) {
    if (index_ < runFloor_ + 4 || index_ < current_->base + 4) return false;
    const std::uint64_t top = cursor_[-2];
    const std::uint64_t tag = runTag();
    if (top == tag) {
      const std::uint64_t run = cursor_[-1];
      const std::uint64_t count = run & RunCountMask;
      const auto distance = static_cast<std::int64_t>(static_cast<std::int32_t>(run >> 32));
      if (old != cursor_[-3] || count == RunCountMask ||
          address != cursor_[-4] + static_cast<std::uint64_t>(distance * static_cast<std::int64_t>(count)))
        return false;
      cursor_[-1] = run + 1;
      return true;
    }
    if (old != cursor_[-1] || old != cursor_[-3]) return false;
    const std::uint64_t below = cursor_[-4];
    if (below == tag || isBookkeeping(top) || isBookkeeping(below)) return false;
    const auto distance = static_cast<std::int64_t>(top - below);
    if (distance == 0 || distance != static_cast<std::int32_t>(distance) ||
        address - top != static_cast<std::uint64_t>(distance))
      return false;
    cursor_[-2] = tag;
    cursor_[-1] = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(distance)) << 32) | 3;
    return true;
  }
  // The entries that open a chunk record the cursor and the chunk, not a word of the model.
  bool isBookkeeping(std::uint64_t address) const {
    return address == reinterpret_cast<std::uintptr_t>(&cursor_) ||
           address == reinterpret_cast<std::uintptr_t>(&current_);
  }

  std::uint64_t floor_;
  std::int64_t trailingOn_;
  // The last position read: runs start and grow only above it.
  mutable std::uint64_t runFloor_ = 0;
};

// Bump allocator whose position is saved at choice points and restored on backtrack.
class ZovSolverHeap : public ZovWordStack {
public:
  enum Mode : std::int64_t { Inactive = 0, Bump = 1, SeparateBlocks = 2 };
  static constexpr std::uint64_t BlockMarker = 12345;

  ZovSolverHeap(ZovManagerI* manager, Mode mode) : ZovWordStack(manager), mode_(mode) {}
  ~ZovSolverHeap();

  void* allocate(std::uint64_t bytes) {
    if (mode_ != SeparateBlocks) {
      if (bytes == 0) return cursor_;
      std::uint64_t w = ((bytes - 1) / 16) * 2 + 2;
      if (index_ + w >= current_->base + current_->capacity) grow(w);
      void* result = cursor_;
      cursor_ += w;
      index_ += w;
      return result;
    }
    return allocateBlock(bytes);
  }
  void restoreTo(std::uint64_t saved);
  void reset();
  Mode getMode() const { return mode_; }
  void setMode(Mode mode) { mode_ = mode; }

  // Spare blocks. An owner gives back a block of this heap that nothing reaches any more and
  // that no backtrack can make reachable again nor write into while it is in use by another:
  // every record on the trail that holds a pointer to the block or names a word in it was made at
  // one save stamp, that of the block's allocation, with no choice point made since, so that a
  // backtrack undoing any of them goes back to a choice point made before the block and cuts the
  // heap below it (and below what a later user made of it). The block is kept in pieces of 2^k
  // words for allocateSpare, at this stamp or a later one, until the heap is cut back or reset.
  // Bump mode only: nothing is kept otherwise, so that each block stays its own allocation.
  void giveBack(void* block, std::uint64_t bytes);
  // A block for `bytes` (rounded up to 2^k words) from the spares, else a new one.
  void* allocateSpare(std::uint64_t bytes);
  // The words held in spares (for the tests).
  std::uint64_t getSpareWords() const { return spareWords_; }

private:
  static constexpr int SpareClasses = 60;
  struct Spare {
    Spare* next;
  };
  void* allocateBlock(std::uint64_t bytes);
  void freeBlocksAbove(std::uint64_t saved);
  void dropSpares();
  void addSpare(std::uint64_t* block, int sizeClass);
  Mode mode_;
  Spare* spares_[SpareClasses] = {};
  // Bit j set when spares_[j] holds a spare: a request finds its class without passing over the
  // empty ones.
  std::uint64_t spareClasses_ = 0;
  std::uint64_t spareWords_ = 0;
};

class KivCP;
class KivCPI;

// A 64-bit value saved on the trail at most once between two choice points.
struct ZovRevCell {
  std::uint64_t value;
  std::uint64_t stamp;

  void clear() {
    value = 0;
    stamp = 0;
  }
  // A cell holding the value, stamped with the manager's current save stamp (defined with the manager).
  static inline ZovRevCell make(ZovManagerI* manager, std::int64_t v);
  std::int64_t getValue() const { return static_cast<std::int64_t>(value); }
  // Reversible assignment (defined with the manager).
  inline void setValue(ZovManagerI* manager, std::int64_t v);
  // The same through a CP solver, which lends its manager (defined with the solver).
  static ZovRevCell initFromSolver(const KivCP& solver, std::int64_t v);
  void setValueViaSolver(const KivCP& solver, std::int64_t v);
  void setValue(KivCPI* solver, std::int64_t v);
};

// Allocation on a heap (array new when the heap is null or inactive); KivMemoryException on failure.
void* ZovHeapAlloc(std::uint64_t bytes, ZovSolverHeap* heap);
// Allocation on the manager's main solver heap, or array new without manager or active heap.
void* ZovManagerAlloc(std::uint64_t bytes, ZovManagerI* manager);
// Releases what ZovHeapAlloc/ZovManagerAlloc gave with array new (never for heap memory).
void ZovPlatformFree(void* block);
