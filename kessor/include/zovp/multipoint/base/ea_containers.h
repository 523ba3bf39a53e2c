// The growable stack of the evolutionary search: zero-filled storage from an allocator, doubling
// from 4, with a range-tested access.
#pragma once

#include <cstdint>
#include <cstring>

#include "kiv/exception.h"
#include "kiv/memory.h"

// Keeps elements in one contiguous block that serves both as a stack and as an indexed list; the
// capacity never shrinks before destroy. Storage is taken in grow alone, which moves elements by
// memcpy, so T must be trivially copyable. Access is tested against the size, not the capacity.
// The allocator must outlive the array, whose destructor gives the block back to it.
template <class T>
class ZovEADoublingArray {
public:
  class OutOfBoundOperation : public KivException {
  public:
    OutOfBoundOperation() : KivException("You tried to access elements of an array outside its bounds") {}
  };

  explicit ZovEADoublingArray(KivGenAlloc* allocator) : items_(nullptr), capacity_(0), size_(0), allocator_(allocator) {
    grow(4);
  }
  ZovEADoublingArray(const ZovEADoublingArray&) = delete;
  ZovEADoublingArray& operator=(const ZovEADoublingArray&) = delete;
  ~ZovEADoublingArray() { destroy(); }

  void push(const T& x) {
    // After destroy the capacity is 0, so this asks for grow(0), which takes room for 4 again.
    if (size_ == capacity_) grow(2 * capacity_);
    items_[size_] = x;
    ++size_;
  }
  T pop() {
    if (size_ <= 0) throw OutOfBoundOperation();
    --size_;
    return items_[size_];
  }
  T& at(std::int64_t i) {
    check(i);
    return items_[i];
  }
  const T& at(std::int64_t i) const {
    check(i);
    return items_[i];
  }
  // The element at i; the later ones move down by one.
  T removeAt(std::int64_t i) {
    check(i);
    T x = items_[i];
    for (std::int64_t k = i + 1; k < size_; ++k) items_[k - 1] = items_[k];
    --size_;
    return x;
  }
  void grow(std::int64_t n) {
    if (capacity_ >= n && n != 0) return;
    std::int64_t target = n == 0 ? 4 : n;
    // From a capacity of 4, grow(20) doubles through 8 and 16 to 32.
    std::int64_t capacity = capacity_ == 0 ? 4 : capacity_;
    while (capacity < target) capacity *= 2;
    std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(T);
    auto* items = static_cast<T*>(allocator_->alloc(bytes));
    std::memset(static_cast<void*>(items), 0, bytes);
    if (size_)
      std::memcpy(static_cast<void*>(items), static_cast<const void*>(items_),
                  static_cast<std::size_t>(size_) * sizeof(T));
    // The block goes back with the byte count it was allocated with, so capacity_ may change only
    // after this line.
    if (items_) allocator_->free(items_, static_cast<std::size_t>(capacity_) * sizeof(T));
    items_ = items;
    capacity_ = capacity;
  }
  // Gives the storage back; the array is then empty without storage.
  void destroy() {
    if (items_) allocator_->free(items_, static_cast<std::size_t>(capacity_) * sizeof(T));
    items_ = nullptr;
    capacity_ = size_ = 0;
  }
  std::int64_t getSize() const { return size_; }
  std::int64_t getCapacity() const { return capacity_; }
  bool isEmpty() const { return size_ == 0; }
  void clear() { size_ = 0; }

private:
  void check(std::int64_t i) const {
    if (i < 0 || i >= size_) throw OutOfBoundOperation();
  }
  T* items_;
  std::int64_t capacity_;
  std::int64_t size_;
  KivGenAlloc* allocator_;
};
