/*
 * Grows an array of raw pointers whose allocator is passed to each call that allocates or frees,
 * so the same allocator must be used throughout. Pushing onto a full stack moves the items to an
 * array of double size.
 */
#include "kiv/scheduling/ptr_stack.h"

#include <cstddef>
#include <limits>

#include "kiv/memory.h"

namespace {
// The byte size of n pointers; a size that overflows becomes the largest size, so that the
// allocator fails.
std::size_t bytesOf(KivInt n) {
  const auto count = static_cast<std::size_t>(n);
  if (n < 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(void*))
    return std::numeric_limits<std::size_t>::max();
  return count * sizeof(void*);
}
constexpr KivInt MinCapacity = 4;
}  // namespace

KivPtrStack::KivPtrStack(KivGenAlloc* allocator, KivInt initialCapacity) {
  if (allocator == nullptr) return;
  capacity_ = initialCapacity > MinCapacity ? initialCapacity : MinCapacity;
  items_ = static_cast<void**>(allocator->alloc(bytesOf(capacity_)));
}

void KivPtrStack::release(KivGenAlloc* allocator) {
  if (items_ != nullptr) allocator->free(items_, bytesOf(capacity_));
  items_ = nullptr;
  capacity_ = 0;
}

// Allocates before touching the old array, and frees that one with the old capacity_, so the
// assignments have to come last.
void KivPtrStack::moveTo(KivGenAlloc* allocator, KivInt capacity) {
  auto** items = static_cast<void**>(allocator->alloc(bytesOf(capacity)));
  for (KivInt i = 0; i < capacity_ && i < capacity; ++i) items[i] = items_[i];
  if (items_ != nullptr) allocator->free(items_, bytesOf(capacity_));
  items_ = items;
  capacity_ = capacity;
}

// A stack without capacity starts at 4 and then goes to 8, 16 and so on.
void KivPtrStack::grow(KivGenAlloc* allocator) { moveTo(allocator, capacity_ > 0 ? capacity_ * 2 : MinCapacity); }

void KivPtrStack::reserve(KivGenAlloc* allocator, KivInt n) {
  KivInt wanted = n > MinCapacity ? n : MinCapacity;
  if (capacity_ >= wanted) return;
  moveTo(allocator, wanted);
}

void KivPtrStack::push(KivGenAlloc* allocator, void* pointer) {
  if (size_ >= capacity_) grow(allocator);
  items_[size_++] = pointer;
}
