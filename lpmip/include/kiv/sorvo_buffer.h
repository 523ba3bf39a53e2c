// The growable buffer of the LP/MIP solver binding: capacity, count and elements in memory of
// KivBigMemory (the C heap for small buffers; large pages, grown without copying, for big ones).
// Rows, index lists and result vectors are assembled in such buffers before they are handed to
// the Sorvo library.
#pragma once

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kiv/big_memory.h"
#include "kiv/exception.h"
#include "kiv/scope_guard.h"
#include "kiv/types.h"

template <class T>
class KivSorvoBuffer {
  static_assert(std::is_trivially_copyable_v<T>, "buffer elements are copied bytewise");

public:
  KivSorvoBuffer() = default;
  // An empty buffer with room for `capacity` elements.
  explicit KivSorvoBuffer(KivInt capacity) { reserve(capacity); }
  // Same capacity and count, elements copied.
  KivSorvoBuffer(const KivSorvoBuffer& other) {
    reserve(other.capacity_);
    count_ = other.count_;
    if (count_ > 0) std::memcpy(data_, other.data_, static_cast<std::size_t>(count_) * sizeof(T));
  }
  KivSorvoBuffer& operator=(const KivSorvoBuffer&) = delete;
  ~KivSorvoBuffer() { KivBigMemory::release(data_); }

  KivInt getCount() const { return count_; }
  KivInt getCapacity() const { return capacity_; }
  bool isEmpty() const { return count_ == 0; }
  T* getData() { return data_; }
  const T* getData() const { return data_; }
  T& operator[](KivInt i) { return data_[i]; }
  const T& operator[](KivInt i) const { return data_[i]; }
  T& back() { return data_[count_ - 1]; }

  // count += n; the capacity becomes the larger of twice the capacity and the new count when it
  // is too small.
  void growBy(KivInt n) {
    KivInt wanted = count_ + n;
    if (wanted > capacity_) reallocate(wanted > 2 * capacity_ ? wanted : 2 * capacity_);
    count_ = wanted;
  }
  // The count becomes n when it is below n (new elements are not initialised); a larger count
  // is kept.
  void lengthen(KivInt n) {
    if (count_ >= n) return;
    if (capacity_ < n) reallocate(n > 2 * capacity_ ? n : 2 * capacity_);
    count_ = n;
  }
  // lengthen, with the new elements set to zero bytes.
  void lengthenZeroed(KivInt n) {
    KivInt old = count_;
    lengthen(n);
    if (count_ > old) std::memset(data_ + old, 0, static_cast<std::size_t>(count_ - old) * sizeof(T));
  }
  void append(const T& value) {
    growBy(1);
    data_[count_ - 1] = value;
  }
  void appendCopies(KivInt n, const T& value) {
    KivInt old = count_;
    growBy(n);
    for (KivInt i = old; i < count_; ++i) data_[i] = value;
  }
  // Sets the capacity (the count is cut when it exceeds it).
  void reserve(KivInt capacity) {
    reallocate(capacity);
    if (count_ > capacity_) count_ = capacity_;
  }
  // Cuts the count to n (nothing when n is not below it).
  void truncate(KivInt n) {
    if (n < count_) count_ = n < 0 ? 0 : n;
  }
  void clear() { count_ = 0; }
  // Exchanges the storage of two buffers.
  void swap(KivSorvoBuffer& other) noexcept {
    std::swap(capacity_, other.capacity_);
    std::swap(count_, other.count_);
    std::swap(data_, other.data_);
  }
  // Removes element i, moving the later ones down.
  void removeAt(KivInt i) {
    if (i < 0 || i >= count_) return;
    if (i + 1 < count_) std::memmove(data_ + i, data_ + i + 1, static_cast<std::size_t>(count_ - i - 1) * sizeof(T));
    --count_;
  }

private:
  // New storage of `capacity` elements; KivMemoryException (previous storage kept) on failure.
  void reallocate(KivInt capacity) {
    if (capacity <= 0) {
      KivBigMemory::release(data_);
      data_ = nullptr;
      capacity_ = 0;
      return;
    }
    void* p = KivBigMemory::reallocate(static_cast<void*>(data_), static_cast<std::size_t>(capacity) * sizeof(T));
    if (!p) throw KivMemoryException();
    data_ = static_cast<T*>(p);
    capacity_ = capacity;
  }

  KivInt capacity_ = 0;
  KivInt count_ = 0;
  T* data_ = nullptr;
};

// Appends block `index` = count of a list of blocks of `bytes` that only grows, blocks that never
// move (see KivBigMemory::nextBlock); KivMemoryException (list unchanged) when out of memory.
template <class T>
T* KivSorvoAppendBlock(KivSorvoBuffer<T*>& blocks, std::size_t bytes) {
  const auto index = static_cast<std::size_t>(blocks.getCount());
  void* p = KivBigMemory::nextBlock(index == 0 ? nullptr : blocks.back(), index, bytes);
  if (p == nullptr) throw KivMemoryException();
  KivOnUnwind drop([&] {
    if (KivBigMemory::ownsBlock(index, bytes)) std::free(p);
  });
  blocks.append(static_cast<T*>(p));
  return static_cast<T*>(p);
}

// Frees the blocks of such a list.
template <class T>
void KivSorvoFreeBlocks(KivSorvoBuffer<T*>& blocks, std::size_t bytes) {
  for (KivInt b = 0; b < blocks.getCount(); ++b)
    if (KivBigMemory::ownsBlock(static_cast<std::size_t>(b), bytes)) std::free(blocks[b]);
}
