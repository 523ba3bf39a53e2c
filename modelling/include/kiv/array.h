// The growable array of the modelling layer: fixed-size elements held in equally sized blocks
// reached through a block table. With block size 2^shift the table has 2^shift entries, so the
// capacity is 4^shift; growth within the capacity only adds blocks, a change of geometry repacks
// the elements into larger blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/prefetch.h"
#include "kiv/types.h"

// Error of the generic array (removal of a bad range).
class KivArrayError : public KivException {
public:
  explicit KivArrayError(const char* message = nullptr, KivBool copy = 0);
  KivArrayError(const KivArrayError&) = default;
  KivArrayError& operator=(const KivArrayError&) = default;
  ~KivArrayError() override;
};

// Whether filling the values low .. high one by one (an explicit domain, a saved domain) asks for
// more elements than an array can be made with (KivArrayI::MaxInitialCapacity); false when empty.
bool KivExceedsFillLimit(KivInt low, KivInt high);

class KivArrayI : public KivMemoryManagerObjectI {
public:
  // Largest capacity request when the geometry is computed from scratch.
  static constexpr KivInt MaxInitialCapacity = KivInt(1) << 30;

  // n zero-filled elements of elementSize bytes (n >= 0, elementSize >= 1).
  KivArrayI(KivGenAlloc* memoryManager, KivInt n, KivInt elementSize);
  KivArrayI(const KivMemoryManager& memoryManager, KivInt n, KivInt elementSize)
      : KivArrayI(memoryManager.getImpl(), n, elementSize) {}
  // A copy of other (same geometry and contents) on the given memory manager.
  KivArrayI(KivGenAlloc* memoryManager, const KivArrayI& other);
  KivArrayI(const KivMemoryManager& memoryManager, const KivArrayI& other)
      : KivArrayI(memoryManager.getImpl(), other) {}
  KivArrayI(const KivArrayI&) = delete;
  KivArrayI& operator=(const KivArrayI&) = delete;
  // Gives every block and the table back.
  ~KivArrayI() override;

  // Makes elements 0 .. n-1 addressable (n <= 0 counts as 1).
  void grow(KivInt n);
  // Sets the size, growing first when needed (n >= 0).
  void setSize(KivInt n);
  // Appends one element (the first elementSize bytes of the value, at most 8); returns its place.
  KivInt add(KivInt value);
  KivInt add(void* value);
  KivInt add(KivNum value);
  // Appends one element copied from elementSize bytes at data; returns its place.
  KivInt addRecord(const void* data);
  // Appends the elements of another array of the same element size.
  void append(const KivArrayI& other);
  // Removes count elements from position i on; KivArrayError when i < 0, count < 0 or
  // i + count > size, leaving the array unchanged.
  void removeRange(KivInt i, KivInt count);
  // Gives every block and the table back; the array is then empty with capacity 0 and can grow.
  void release();

  KivInt getSize() const { return size_; }
  KivInt getCapacity() const { return capacity_; }
  KivInt getElementSize() const { return elementSize_; }
  KivInt getShift() const { return shift_; }
  KivInt getMask() const { return mask_; }
  KivInt getBlockSize() const { return mask_ + 1; }
  // Entry b of the block table (null when the block is not allocated or there is no table).
  void* getBlock(KivInt b) const { return table_ ? table_[b] : nullptr; }

  // Address of element i (no bounds test).
  void* at(KivInt i) const { return static_cast<char*>(table_[i >> shift_]) + (i & mask_) * elementSize_; }
  // Element i of an array of 8-byte elements, as T (no bounds test).
  template <class T>
  T& get(KivInt i) const {
    return static_cast<T*>(table_[i >> shift_])[i & mask_];
  }
  // Asks the processor to bring element i of an array of 8-byte elements into its cache ahead of a
  // read (i a position of the array).
  void prefetch(KivInt i) const { KivPrefetch(static_cast<const std::int64_t*>(table_[i >> shift_]) + (i & mask_)); }
  // The same for the entry of element i's block in the block table (what prefetch reads first).
  void prefetchBlockEntry(KivInt i) const { KivPrefetch(table_ + (i >> shift_)); }

private:
  void computeGeometry(KivInt request);
  void* newBlock();
  void freeBlock(void* block);
  void** newTable(KivInt entries);
  void freeTable(void** table, KivInt entries);
  // Grows when index b is not addressable (b >= capacity or its block is missing).
  void ensureIndex(KivInt b);
  void writeValue(KivInt i, const void* value, std::size_t bytes);

  KivInt capacity_ = 0;
  KivInt elementSize_ = 8;
  KivInt size_ = 0;
  KivInt mask_ = 0;
  KivInt shift_ = 0;
  void** table_ = nullptr;
};
