// The allocation stack: a stack allocator for short-lived data of evaluations. Allocation advances
// a pointer inside a block of 8-byte words, release only counts, and the whole stack is reset at
// once. KivStackGenAlloc puts a stack behind the generic allocator interface.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>

#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/types.h"

class KivAllocationStack {
public:
  // The stack restarted its first block while words were still counted. Has no message; printing
  // it writes "KivAllocationStack: Internal error: non null index for empty stack.".
  class NullIndex : public KivException {
  public:
    NullIndex();
    NullIndex(const NullIndex&) = default;
    NullIndex& operator=(const NullIndex&) = default;
    ~NullIndex() override;
    void print(std::ostream& os) const override;
  };

  // One block of words.
  struct Block {
    KivInt* buffer;
    KivInt capacity;  // in words
    KivInt start;     // value of `used` at which the block began
    Block* previous;
    Block* next;
  };

  // Process-wide default capacity of a block, in words.
  static KivInt DefaultBlockWords;

  KivAllocationStack() = default;
  // Frees every block.
  ~KivAllocationStack();
  KivAllocationStack(const KivAllocationStack&) = delete;
  KivAllocationStack& operator=(const KivAllocationStack&) = delete;

  // Makes the first block (default capacity) and starts the stack on it.
  void init();
  // `size` bytes rounded up to a multiple of 16; 0 bytes gives the current top without advancing.
  // KivMemoryException when a block cannot be allocated.
  void* alloc(std::size_t size);
  // Only counts the bytes given back; the memory returns at the next reset.
  void noteFreed(std::size_t size) { bytesFreed_ += static_cast<KivInt>(size); }
  // Makes the first block current again with nothing used; later blocks stay for reuse.
  void reset();
  // Frees every block; init() starts the stack again.
  void releaseAll();

  Block* getCurrent() const { return current_; }
  Block* getFirst() const { return first_; }
  void* getTop() const { return top_; }
  KivInt getUsed() const { return used_; }
  KivInt getBytesReserved() const { return bytesReserved_; }
  KivInt getBytesFreed() const { return bytesFreed_; }

private:
  Block* newBlock(KivInt words);
  void freeBlock(Block* block);
  // Frees `block` and every block after it.
  void freeFrom(Block* block);
  void grow(KivInt words);

  Block* current_ = nullptr;
  Block* first_ = nullptr;
  KivInt* top_ = nullptr;
  KivInt used_ = 0;
  KivInt bytesReserved_ = 0;
  KivInt bytesFreed_ = 0;
};

// The generic allocator over an allocation stack (not owned): allocation from the stack, release
// only counted, texts interned in a table of its own.
class KivStackGenAlloc : public KivGenAlloc {
  KIV_RTTI_DECLARE(KivStackGenAlloc)
public:
  explicit KivStackGenAlloc(KivAllocationStack* stack);
  ~KivStackGenAlloc() override;

  KivAllocationStack* getStack() const { return stack_; }
  void* alloc(std::size_t size) override;
  // Adds the size to the stack's freed bytes; a null address or size 0 does nothing.
  void free(void* p, std::size_t size) override;
  const char* intern(const char* text) override;

private:
  struct SymbolTable;
  KivAllocationStack* stack_;
  std::unique_ptr<SymbolTable> symbols_;
};

// `size` bytes from the stack allocator when one is given, else from the general heap (to be given
// back with KivArrayDelete); KivMemoryException when no memory is left.
void* KivArrayNew(std::size_t size, KivStackGenAlloc* stack);
// Gives back memory of KivArrayNew: counted by the stack allocator, freed to the heap without one.
void KivArrayDelete(void* p, std::size_t size, KivStackGenAlloc* stack);
