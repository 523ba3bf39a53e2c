// The block-table array.
#include "kiv/array.h"

#include "base/array_geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

KivArrayError::KivArrayError(const char* message, KivBool copy) : KivException(message, copy) {}
KivArrayError::~KivArrayError() = default;

namespace {

[[noreturn]] void usage(const char* message) { throw KivWrongUsage(message); }

// Number of blocks of 2^shift elements needed to cover n elements.
KivInt blocksFor(KivInt n, KivInt shift) { return (n + (KivInt(1) << shift) - 1) >> shift; }

// Largest block shift reached by growth (blocks of 2^30 elements, capacity 2^60).
constexpr KivInt MaxShift = 30;

// Block shift for a capacity request from scratch: 0 for up to one element, else the least s >= 1
// with 4^s >= request. Requests beyond 2^30 elements are refused.
KivInt shiftFor(KivInt request) {
  if (request > KivArrayI::MaxInitialCapacity) usage("KivArrayI: too many elements requested");
  KivInt shift = 0;
  if (request > 1) {
    shift = 1;
    while ((KivInt(1) << (2 * shift)) < request) ++shift;
  }
  return shift;
}

}  // namespace

KivArrayI::KivArrayI(KivGenAlloc* memoryManager, KivInt n, KivInt elementSize)
    : KivMemoryManagerObjectI(memoryManager), elementSize_(elementSize) {
  if (memoryManager == nullptr) throw KivEmptyHandleException("KivArrayI: no memory manager");
  if (n < 0) usage("KivArrayI: negative number of elements");
  if (elementSize < 1) usage("KivArrayI: element size must be at least 1");
  size_ = n;
  computeGeometry(std::max<KivInt>(n, 1));
  table_ = newTable(KivInt(1) << shift_);
  KivInt blocks = blocksFor(std::max<KivInt>(n, 1), shift_);
  for (KivInt b = 0; b < blocks; ++b) table_[b] = newBlock();
}

KivArrayI::KivArrayI(KivGenAlloc* memoryManager, const KivArrayI& other)
    : KivMemoryManagerObjectI(memoryManager),
      capacity_(other.capacity_),
      elementSize_(other.elementSize_),
      size_(other.size_),
      mask_(other.mask_),
      shift_(other.shift_) {
  if (memoryManager == nullptr) throw KivEmptyHandleException("KivArrayI: no memory manager");
  if (other.table_ == nullptr) {
    // A released array: the copy is released too.
    capacity_ = 0;
    size_ = 0;
    mask_ = 0;
    shift_ = 0;
    return;
  }
  table_ = newTable(KivInt(1) << shift_);
  KivInt blocks = blocksFor(std::max<KivInt>(size_, 1), shift_);
  std::size_t blockBytes = static_cast<std::size_t>(elementSize_) << shift_;
  for (KivInt b = 0; b < blocks; ++b) {
    table_[b] = newBlock();
    if (other.table_[b] != nullptr) std::memcpy(table_[b], other.table_[b], blockBytes);
  }
}

KivArrayI::~KivArrayI() { release(); }

KivInt KivArrayBlockCountFor(KivInt n, KivInt elementSize, std::size_t& blockBytes) {
  const KivInt request = std::max<KivInt>(n, 1);
  if (request > KivArrayI::MaxInitialCapacity || elementSize < 1) return 0;
  const KivInt shift = shiftFor(request);
  blockBytes = static_cast<std::size_t>(elementSize) << shift;
  return blocksFor(request, shift);
}

void KivArrayI::computeGeometry(KivInt request) {
  shift_ = shiftFor(request);
  mask_ = (KivInt(1) << shift_) - 1;
  capacity_ = KivInt(1) << (2 * shift_);
}

void* KivArrayI::newBlock() {
  // Zero from the allocator: memory fresh from the system is not filled again.
  return memoryManager_->allocZeroed(static_cast<std::size_t>(elementSize_) << shift_);
}

void KivArrayI::freeBlock(void* block) {
  memoryManager_->free(block, static_cast<std::size_t>(elementSize_) << shift_);
}

void** KivArrayI::newTable(KivInt entries) {
  std::size_t bytes = sizeof(void*) * static_cast<std::size_t>(entries);
  auto** table = static_cast<void**>(memoryManager_->alloc(bytes));
  for (KivInt i = 0; i < entries; ++i) table[i] = nullptr;
  return table;
}

void KivArrayI::freeTable(void** table, KivInt entries) {
  memoryManager_->free(table, sizeof(void*) * static_cast<std::size_t>(entries));
}

void KivArrayI::grow(KivInt n) {
  if (n <= 0) n = 1;
  if (n <= capacity_) {
    // Within the capacity: only the missing blocks up to the one holding n - 1 are added.
    KivInt d = (size_ - 1) >> shift_;
    KivInt i = (n - 1) >> shift_;
    for (KivInt b = i; b > d && b >= 0 && table_[b] == nullptr; --b) table_[b] = newBlock();
    return;
  }

  void** oldTable = table_;
  KivInt oldShift = shift_;
  KivInt oldEntries = oldTable ? (KivInt(1) << oldShift) : 0;
  std::size_t oldBlockBytes = static_cast<std::size_t>(elementSize_) << oldShift;

  // The new geometry; nothing is changed before the allocations below can fail.
  KivInt capacity = capacity_;
  KivInt shift = shift_;
  if (capacity == 0) {
    shift = shiftFor(n);
    capacity = KivInt(1) << (2 * shift);
  } else {
    while (capacity < n) {
      if (shift >= MaxShift) usage("KivArrayI: too many elements requested");
      capacity *= 4;
      shift += 1;
    }
  }
  KivInt entries = KivInt(1) << shift;
  std::size_t newBlockBytes = static_cast<std::size_t>(elementSize_) << shift;
  auto** table = static_cast<void**>(memoryManager_->alloc(sizeof(void*) * static_cast<std::size_t>(entries)));
  for (KivInt b = 0; b < entries; ++b) table[b] = nullptr;

  // Repack: each new block takes the old blocks that follow in the old table, in order.
  KivInt oldIndex = 0;
  KivInt covering = blocksFor(size_, shift);
  for (KivInt b = 0; b < covering; ++b) {
    auto* block = static_cast<char*>(memoryManager_->allocZeroed(newBlockBytes));
    table[b] = block;
    std::size_t filled = 0;
    while (filled < newBlockBytes && oldIndex < oldEntries && oldTable[oldIndex] != nullptr) {
      std::memcpy(block + filled, oldTable[oldIndex], oldBlockBytes);
      memoryManager_->free(oldTable[oldIndex], oldBlockBytes);
      oldTable[oldIndex] = nullptr;
      ++oldIndex;
      filled += oldBlockBytes;
    }
  }
  // Old blocks not copied, then the old table.
  for (KivInt b = 0; b < oldEntries; ++b)
    if (oldTable[b] != nullptr) memoryManager_->free(oldTable[b], oldBlockBytes);
  if (oldTable != nullptr) memoryManager_->free(oldTable, sizeof(void*) * static_cast<std::size_t>(oldEntries));

  table_ = table;
  capacity_ = capacity;
  shift_ = shift;
  mask_ = (KivInt(1) << shift) - 1;
  // Further blocks until n elements are covered.
  KivInt needed = blocksFor(n, shift);
  for (KivInt b = covering; b < needed; ++b) table_[b] = newBlock();
}

void KivArrayI::ensureIndex(KivInt b) {
  if (b >= capacity_ || table_[b >> shift_] == nullptr) grow(b);
}

void KivArrayI::setSize(KivInt n) {
  if (n < 0) usage("KivArrayI::setSize: negative size");
  ensureIndex(n);
  size_ = n;
}

void KivArrayI::writeValue(KivInt i, const void* value, std::size_t bytes) {
  std::memcpy(at(i), value, std::min<std::size_t>(bytes, static_cast<std::size_t>(elementSize_)));
}

KivInt KivArrayI::add(KivInt value) {
  KivInt b = size_ + 1;
  ensureIndex(b);
  size_ = b;
  writeValue(b - 1, &value, sizeof value);
  return b - 1;
}

KivInt KivArrayI::add(void* value) {
  KivInt b = size_ + 1;
  ensureIndex(b);
  size_ = b;
  writeValue(b - 1, &value, sizeof value);
  return b - 1;
}

KivInt KivArrayI::add(KivNum value) {
  KivInt b = size_ + 1;
  ensureIndex(b);
  size_ = b;
  writeValue(b - 1, &value, sizeof value);
  return b - 1;
}

KivInt KivArrayI::addRecord(const void* data) {
  KivInt b = size_ + 1;
  ensureIndex(b);
  size_ = b;
  std::memcpy(at(b - 1), data, static_cast<std::size_t>(elementSize_));
  return b - 1;
}

void KivArrayI::append(const KivArrayI& other) {
  if (other.elementSize_ != elementSize_) usage("KivArrayI::append: element sizes differ");
  KivInt oldSize = size_;
  KivInt count = other.size_;  // read before growing: other may be this array
  KivInt b = oldSize + count;
  ensureIndex(b);
  size_ = b;
  for (KivInt k = 0; k < count; ++k) std::memcpy(at(oldSize + k), other.at(k), static_cast<std::size_t>(elementSize_));
}

bool KivExceedsFillLimit(KivInt low, KivInt high) {
  if (high < low) return false;
  // Counted without overflow: the difference of two 64-bit values fits in an unsigned one.
  auto count = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  return count >= static_cast<std::uint64_t>(KivArrayI::MaxInitialCapacity);
}

void KivArrayI::removeRange(KivInt i, KivInt count) {
  if (i < 0) throw KivArrayError("invalid index for first element to remove");
  // Compared without forming i + count, which a huge count would overflow.
  if (count < 0 || count > size_ - i) throw KivArrayError("Trying to remove too many elements");
  if (count == 0) return;
  for (KivInt k = i + count; k < size_; ++k) std::memcpy(at(k - count), at(k), static_cast<std::size_t>(elementSize_));
  size_ -= count;
}

void KivArrayI::release() {
  if (table_ != nullptr) {
    KivInt entries = KivInt(1) << shift_;
    for (KivInt b = 0; b < entries; ++b)
      if (table_[b] != nullptr) freeBlock(table_[b]);
    freeTable(table_, entries);
    table_ = nullptr;
  }
  size_ = 0;
  capacity_ = 0;
}
