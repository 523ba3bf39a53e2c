/*
 * Provides a fixed-length integer array whose cells come from the environment's allocator, plus a
 * handle that forwards to the implementation object. The length is set at construction, with a
 * negative one taken as zero, and a zero length means no cell block at all. Indexing checks its
 * bounds and throws KivWrongUsage, and end() on the handle destroys the implementation.
 */
#include "kiv/int_fixed_array.h"

#include <initializer_list>

#include "kiv/env.h"
#include "kiv/exception.h"

namespace {

[[noreturn]] void outOfBounds(KivInt i) {
  if (i < 0) throw KivWrongUsage("ASSERT FAILED: Index out of bounds operation: negative index");
  throw KivWrongUsage(
      "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size of array");
}

KivInt* newCells(KivEnvI* env, KivInt n) {
  return n > 0 ? static_cast<KivInt*>(env->alloc(sizeof(KivInt) * static_cast<std::size_t>(n))) : nullptr;
}

}  // namespace

KivIntFixedArrayI::KivIntFixedArrayI(KivEnvI* env, KivInt n)
    : KivEnvObjectI(env), size_(n > 0 ? n : 0), cells_(newCells(env, size_)) {}

KivIntFixedArrayI::KivIntFixedArrayI(KivEnvI* env, const KivIntFixedArrayI& other)
    : KivEnvObjectI(env), size_(other.size_), cells_(newCells(env, size_)) {
  for (KivInt i = 0; i < size_; ++i) cells_[i] = other.cells_[i];
}

KivIntFixedArrayI::~KivIntFixedArrayI() {
  // The block goes back with its byte size, computed again from size_, so size_ must keep its
  // construction value.
  if (cells_) env_->free(cells_, sizeof(KivInt) * static_cast<std::size_t>(size_));
}

KivInt& KivIntFixedArrayI::operator[](KivInt i) const {
  if (i < 0 || i >= size_) outOfBounds(i);
  return cells_[i];
}

KivIntFixedArray::KivIntFixedArray(KivEnvI* env, KivInt n) : impl_(new (env) KivIntFixedArrayI(env, n)) {}

KivIntFixedArray::KivIntFixedArray(KivEnvI* env, std::initializer_list<KivInt> values)
    : impl_(new (env) KivIntFixedArrayI(env, static_cast<KivInt>(values.size()))) {
  KivInt i = 0;
  for (KivInt v : values) (*impl_)[i++] = v;
}

KivInt& KivIntFixedArray::operator[](KivInt i) const {
  // An empty handle has no cells, so index 0 is refused too.
  if (!impl_) outOfBounds(i);
  return (*impl_)[i];
}

void KivIntFixedArray::end() {
  delete impl_;
  impl_ = nullptr;
}
