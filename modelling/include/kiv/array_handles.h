// Array handles: one pointer to a KivArrayI of 8-byte elements (integers, numbers, pointers or
// one-pointer handles). Copying a handle shares the array; a null pointer is an empty handle.
#pragma once

#include <concepts>
#include <ostream>
#include <type_traits>

#include "kiv/array.h"
#include "kiv/types.h"

class KivEnv;

namespace kiv_detail {
// The allocator object of an environment (KivEmptyHandleException on an empty handle).
KivGenAlloc* arrayAllocatorOf(const KivEnv& env);
// A new array of n zero-filled 8-byte elements on the allocator.
KivArrayI* newArray(KivGenAlloc* allocator, KivInt n);
// KivEmptyHandleException with the given message ("Using empty handle." when null).
[[noreturn]] void arrayEmptyHandle(const char* message = nullptr);
// The separator that follows element i (0-based) of a printed array, and its writing.
const char* arraySeparatorAfter(KivInt i);
void printArraySeparator(std::ostream& os, KivInt i);

template <class T>
void printArrayElement(std::ostream& os, const T& element) {
  if constexpr (std::is_pointer_v<T>) {
    if (element) element->display(os);
  } else if constexpr (requires { element.getImpl(); }) {
    if (element.getImpl()) element.getImpl()->display(os);
  } else {
    os << element;
  }
}
}  // namespace kiv_detail

// Typed handle over a KivArrayI whose elements are values of T (8 bytes, trivially copyable).
template <class T>
class KivHandleArray {
  static_assert(sizeof(T) == 8, "array elements are 8 bytes wide");
  static_assert(std::is_trivially_copyable_v<T>, "array elements are copied bytewise");

public:
  KivHandleArray(KivArrayI* impl = nullptr) : impl_(impl) {}
  // n zero-filled elements on the environment's allocator object.
  KivHandleArray(const KivEnv& env, KivInt n) : impl_(kiv_detail::newArray(kiv_detail::arrayAllocatorOf(env), n)) {}
  // n zero-filled elements on the memory manager's allocator object.
  KivHandleArray(const KivMemoryManager& memoryManager, KivInt n) : impl_(nullptr) {
    if (memoryManager.isEmpty()) kiv_detail::arrayEmptyHandle();
    impl_ = kiv_detail::newArray(memoryManager.getImpl(), n);
  }

  KivArrayI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }
  KivMemoryManager getMemoryManager() const { return checked()->getMemoryManager(); }

  KivInt getSize() const { return checked()->getSize(); }
  // Element i (no bounds test).
  T& operator[](KivInt i) const { return impl_->template get<T>(i); }
  // Appends one element; returns its place.
  KivInt add(const T& value) const { return checked()->addRecord(&value); }
  // Appends the elements of another array.
  void add(const KivHandleArray& other) const {
    if (other.isEmpty()) kiv_detail::arrayEmptyHandle();
    checked()->append(*other.impl_);
  }
  void setSize(KivInt n) const { checked()->setSize(n); }
  // Removes count elements from position i on (KivArrayError on a bad range).
  void removeRange(KivInt i, KivInt count = 1) const { checked()->removeRange(i, count); }
  void clear() const { checked()->setSize(0); }
  // Deletes the array; the handle becomes empty. Nothing for an empty handle.
  void end() {
    if (impl_) delete impl_;
    impl_ = nullptr;
  }

  bool operator==(const KivHandleArray& other) const { return impl_ == other.impl_; }

protected:
  KivArrayI* checked() const {
    if (!impl_) kiv_detail::arrayEmptyHandle();
    return impl_;
  }
  KivArrayI* impl_;
};

class KivNumArray;

// Array of integers.
class KivIntArray : public KivHandleArray<KivInt> {
public:
  KivIntArray(KivArrayI* impl = nullptr) : KivHandleArray<KivInt>(impl) {}
  KivIntArray(const KivHandleArray<KivInt>& other) : KivHandleArray<KivInt>(other) {}
  KivIntArray(const KivEnv& env, KivInt n) : KivHandleArray<KivInt>(env, n) {}
  KivIntArray(const KivMemoryManager& memoryManager, KivInt n) : KivHandleArray<KivInt>(memoryManager, n) {}
  // One element holding value; n other than 1: KivWrongUsage "KivIntArray::KivIntArray: n != 1".
  KivIntArray(const KivEnv& env, KivInt n, KivInt value);
  // n values, the first passed as a 32-bit integer, the second as a 64-bit integer, the others as
  // 32-bit integers; n below 2: KivWrongUsage "KivIntArray::KivIntArray: n must be >= 2".
  KivIntArray(const KivEnv& env, KivInt n, int first, KivInt second, ...);

  // Whether some element equals the value; KivWrongUsage "Empty Handle in KivIntArray::contains".
  bool contains(KivInt value) const;
  // Removes the last occurrence of the value, if any; KivWrongUsage "Empty Handle in KivIntArray::remove".
  void remove(KivInt value) const;
  // A new numeric array on this array's environment holding every element as a number.
  KivNumArray toNumArray() const;
};

// Array of numbers.
class KivNumArray : public KivHandleArray<KivNum> {
public:
  KivNumArray(KivArrayI* impl = nullptr) : KivHandleArray<KivNum>(impl) {}
  KivNumArray(const KivHandleArray<KivNum>& other) : KivHandleArray<KivNum>(other) {}
  KivNumArray(const KivEnv& env, KivInt n) : KivHandleArray<KivNum>(env, n) {}
  KivNumArray(const KivMemoryManager& memoryManager, KivInt n) : KivHandleArray<KivNum>(memoryManager, n) {}
  // One element holding value; n other than 1: KivWrongUsage "KivNumArray::KivNumArray: n != 1".
  KivNumArray(const KivEnv& env, KivInt n, KivNum value);
  // n values, the first passed as a 32-bit integer, the second as a number, the others as 32-bit
  // integers; n below 2: KivWrongUsage "KivNumArray::KivNumArray: n must be >=2".
  KivNumArray(const KivEnv& env, KivInt n, int first, KivNum second, ...);

  // Whether some element equals x as numbers (a NaN equals nothing);
  // KivEmptyHandleException "Empty Handle in KivNumArray::contains".
  bool contains(KivNum x) const;
};

// Array of pointer-sized elements.
class KivArray : public KivHandleArray<void*> {
public:
  KivArray(KivArrayI* impl = nullptr) : KivHandleArray<void*>(impl) {}
  KivArray(const KivEnv& env, KivInt n) : KivHandleArray<void*>(env, n) {}
  KivArray(const KivMemoryManager& memoryManager, KivInt n) : KivHandleArray<void*>(memoryManager, n) {}
  // A copy of the array implementation, allocated through the source's own memory manager
  // (defined with the array copies).
  static KivArrayI* copyImpl(const KivArrayI* source);
};

// Prints "[", the elements separated by "," and a blank (a line break instead of the blank after
// every tenth element), then "]"; nothing for an empty handle. Integers and numbers print as
// numbers; pointers and handles print through their display operation (a null one prints nothing).
template <class T>
std::ostream& KivPrintArray(std::ostream& os, const KivHandleArray<T>& array) {
  if (array.isEmpty()) return os;
  os << "[";
  KivInt n = array.getSize();
  for (KivInt i = 0; i < n; ++i) {
    kiv_detail::printArrayElement(os, array[i]);
    if (i + 1 < n) kiv_detail::printArraySeparator(os, i);
  }
  os << "]";
  return os;
}

// Prints an array of extractables (pointers or handles) as KivPrintArray does.
template <class T>
std::ostream& KivPrintExtractableArray(std::ostream& os, const KivHandleArray<T>& array) {
  return KivPrintArray(os, array);
}

std::ostream& operator<<(std::ostream& os, const KivIntArray& array);
std::ostream& operator<<(std::ostream& os, const KivNumArray& array);
