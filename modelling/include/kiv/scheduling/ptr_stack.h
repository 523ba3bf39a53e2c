// A growable stack of pointers whose storage comes from an allocator passed to every operation:
// the stack keeps no allocator, so that many small stacks on one allocator cost three words each.
#pragma once

#include "kiv/types.h"

class KivGenAlloc;

class KivPtrStack {
public:
  // With an allocator: capacity max(initialCapacity, 4) and its storage; without: no storage.
  KivPtrStack(KivGenAlloc* allocator, KivInt initialCapacity);
  KivPtrStack(const KivPtrStack&) = delete;
  KivPtrStack& operator=(const KivPtrStack&) = delete;
  // The storage must be given back with the allocator it came from.
  ~KivPtrStack() = default;
  void release(KivGenAlloc* allocator);

  // Grows (doubling) when full.
  void push(KivGenAlloc* allocator, void* pointer);
  // Doubles the capacity.
  void grow(KivGenAlloc* allocator);
  // Capacity at least max(n, 4).
  void reserve(KivGenAlloc* allocator, KivInt n);

  KivInt getSize() const { return size_; }
  KivInt getCapacity() const { return capacity_; }
  void** getItems() const { return items_; }
  void* get(KivInt i) const { return items_[i]; }
  void* top() const { return items_[size_ - 1]; }
  // Popping lowers the size.
  void pop() { --size_; }
  void setSize(KivInt size) { size_ = size; }

private:
  void moveTo(KivGenAlloc* allocator, KivInt capacity);

  KivInt size_ = 0;
  void** items_ = nullptr;
  KivInt capacity_ = 0;
};
