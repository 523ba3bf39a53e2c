// Growable arrays of the La model: object tables, name tables, users and candidate lists,
// location tables and traversal stacks, all one template over a trivially copyable element.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "zovp/sched/functions.h"

class KivGenAlloc;
class ZovAllocator;
class ZovLaObject;

// The buffer of a growable array: from the heap when there is one, else from the owner allocator,
// else from the general-purpose allocator. KivMemoryException when no buffer comes back.
void* ZovLaArrayAllocate(KivGenAlloc* heap, ZovAllocator* owner, std::uint64_t bytes);
// KivMemoryException.
[[noreturn]] void ZovLaThrowNoMemory();
void ZovLaArrayFree(KivGenAlloc* heap, ZovAllocator* owner, void* buffer, std::uint64_t bytes);

// Grows to the smallest power of two at least the wanted size; new slots are zero until a caller
// fills them (growTo, push). Releasing gives the buffer back by the route it came from.
template <class T>
class ZovLaArray {
  static_assert(std::is_trivially_copyable_v<T>, "La arrays copy their elements as bytes");

public:
  KivGenAlloc* heap = nullptr;
  std::int64_t capacity = 0;
  std::int64_t size = 0;
  T* buffer = nullptr;
  ZovAllocator* owner = nullptr;

  ZovLaArray() = default;
  explicit ZovLaArray(ZovAllocator* ownerAllocator) : owner(ownerAllocator) {}
  ZovLaArray(const ZovLaArray&) = delete;
  ZovLaArray& operator=(const ZovLaArray&) = delete;
  ~ZovLaArray() { release(); }

  T& operator[](std::int64_t i) { return buffer[i]; }
  const T& operator[](std::int64_t i) const { return buffer[i]; }
  bool empty() const { return size == 0; }
  T* begin() { return buffer; }
  T* end() { return buffer + size; }
  const T* begin() const { return buffer; }
  const T* end() const { return buffer + size; }

  // Capacity becomes the smallest power of two at least `wanted` (nothing when it already is).
  void reserve(std::int64_t wanted) {
    if (wanted <= capacity) return;
    std::int64_t c = 1;
    while (c < wanted) c <<= 1;
    reserveExact(c);
  }
  // Capacity becomes exactly `exact` (the size is cut when it is larger); 0 releases the buffer.
  void reserveExact(std::int64_t exact) {
    if (exact == capacity) return;
    if (exact <= 0) {
      release();
      return;
    }
    T* fresh = static_cast<T*>(ZovLaArrayAllocate(heap, owner, static_cast<std::uint64_t>(exact) * sizeof(T)));
    if (size > exact) size = exact;
    if (size > 0) std::memcpy(static_cast<void*>(fresh), buffer, static_cast<std::uint64_t>(size) * sizeof(T));
    std::memset(static_cast<void*>(fresh + size), 0, static_cast<std::uint64_t>(exact - size) * sizeof(T));
    if (buffer) ZovLaArrayFree(heap, owner, buffer, static_cast<std::uint64_t>(capacity) * sizeof(T));
    buffer = fresh;
    capacity = exact;
  }
  void release() {
    if (buffer) ZovLaArrayFree(heap, owner, buffer, static_cast<std::uint64_t>(capacity) * sizeof(T));
    buffer = nullptr;
    capacity = 0;
    size = 0;
  }
  // Size at least `n`, the new slots set to `fill`.
  void growTo(std::int64_t n, const T& fill) {
    if (n <= size) return;
    reserve(n);
    for (std::int64_t i = size; i < n; ++i) buffer[i] = fill;
    size = n;
  }
  void push(const T& value) {
    if (size == capacity) {
      T copy = value;  // the value may live in the buffer that grows
      reserve(size + 1);
      buffer[size++] = copy;
      return;
    }
    buffer[size++] = value;
  }
  T pop() { return buffer[--size]; }
  T& back() { return buffer[size - 1]; }
  void clear() { size = 0; }
  // Capacity exactly the size (released when empty).
  void trim() { reserveExact(size); }
};

// (object, count) pairs: garbage-collection candidates, traversal stacks, maps by index.
struct ZovLaObjectPair {
  ZovLaObject* object;
  std::int64_t value;
};

using ZovLaPtrArray = ZovLaArray<ZovLaObject*>;
using ZovLaPairArray = ZovLaArray<ZovLaObjectPair>;

// The allocators of the engine function objects that La step functions, segmented functions,
// transition matrices and interval arrays own are those of the scheduling engine's functions.
