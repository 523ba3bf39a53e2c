// Fixed arrays of integers in environment memory: a size set at creation and one block of cells,
// with bounds-tested access. Maps take positions in them.
#pragma once

#include <initializer_list>

#include "kiv/memory.h"
#include "kiv/types.h"

class KivIntFixedArrayI : public KivEnvObjectI {
public:
  // n cells, not cleared (no storage for n = 0); a negative n counts as 0.
  KivIntFixedArrayI(KivEnvI* env, KivInt n);
  // A copy of the other array's size and cells, in this environment.
  KivIntFixedArrayI(KivEnvI* env, const KivIntFixedArrayI& other);
  KivIntFixedArrayI(const KivIntFixedArrayI&) = delete;
  KivIntFixedArrayI& operator=(const KivIntFixedArrayI&) = delete;
  ~KivIntFixedArrayI() override;

  KivInt getSize() const { return size_; }
  // Cell i: KivWrongUsage "ASSERT FAILED: Index out of bounds operation: negative index" below 0,
  // "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to
  // size of array" at or beyond the size.
  KivInt& operator[](KivInt i) const;

private:
  KivInt size_;
  KivInt* cells_;
};

// Handle of a fixed integer array: one pointer, null for an empty handle.
class KivIntFixedArray {
public:
  KivIntFixedArray(KivIntFixedArrayI* impl = nullptr) : impl_(impl) {}
  // A new array of n cells (not cleared).
  KivIntFixedArray(KivEnvI* env, KivInt n);
  // A new array of the given values.
  KivIntFixedArray(KivEnvI* env, std::initializer_list<KivInt> values);

  KivIntFixedArrayI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }
  // 0 for an empty handle.
  KivInt getSize() const { return impl_ ? impl_->getSize() : 0; }
  // Bounds-tested access; an empty handle counts as an array of size 0.
  KivInt& operator[](KivInt i) const;
  // Deletes the array; the handle becomes empty.
  void end();

private:
  KivIntFixedArrayI* impl_;
};
