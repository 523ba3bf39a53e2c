/*
 * Holds raw element pointers in a block of the environment sized exactly to the length, so add and
 * addAll allocate a larger block, copy the pointers and free the old block; the elements
 * themselves are not freed here.
 */
#include "kiv/any_fixed_array.h"

#include "kiv/env.h"
#include "kiv/exception.h"

KivAnyFixedArrayI::~KivAnyFixedArrayI() {
  if (slots_ && env_ && !env_->isEnding()) env_->free(slots_, sizeof(void*) * static_cast<std::size_t>(length_));
  slots_ = nullptr;
  length_ = 0;
}

void KivAnyFixedArrayI::outOfBounds(KivInt i) const {
  if (i < 0) throw KivWrongUsage("ASSERT FAILED: Index out of bounds operation: negative index");
  throw KivWrongUsage(
      "ASSERT FAILED: X& KivArray::operator[] (KivAny i) : Out of bounds operation: index superior to size of array");
}

void KivAnyFixedArrayI::set(KivInt i, void* element) {
  (void)get(i);
  slots_[i] = element;
}

void KivAnyFixedArrayI::add(void* element) {
  auto** slots = static_cast<void**>(env_->alloc(sizeof(void*) * static_cast<std::size_t>(length_ + 1)));
  for (KivInt i = 0; i < length_; ++i) slots[i] = slots_[i];
  slots[length_] = element;
  // The size given must be the old one, so length_ grows afterwards.
  if (slots_) env_->free(slots_, sizeof(void*) * static_cast<std::size_t>(length_));
  slots_ = slots;
  ++length_;
}

void KivAnyFixedArrayI::addAll(const KivAnyFixedArrayI& other) {
  KivInt n = other.length_;
  if (n == 0) return;
  // One allocation serves all n elements, where repeated add would copy the array n times. Adding
  // an array to itself works, because the old slots are read before they are freed.
  auto** slots = static_cast<void**>(env_->alloc(sizeof(void*) * static_cast<std::size_t>(length_ + n)));
  for (KivInt i = 0; i < length_; ++i) slots[i] = slots_[i];
  for (KivInt i = 0; i < n; ++i) slots[length_ + i] = other.slots_[i];
  if (slots_) env_->free(slots_, sizeof(void*) * static_cast<std::size_t>(length_));
  slots_ = slots;
  length_ += n;
}
