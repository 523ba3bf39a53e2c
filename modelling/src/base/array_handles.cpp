// Array handles: constructors, searches, conversion and printing.
#include "kiv/array_handles.h"

#include <cstdarg>
#include <ostream>

#include "kiv/env.h"

namespace kiv_detail {

// Builds integer and number arrays from literal arguments, searches them, removes a value,
// converts integers to numbers and prints them. Each value constructor starts its base with size 0
// and appends through impl_->add, so the array grows to n elements in argument order. Searches
// walk the elements with operator[] and exact ==. An empty handle raises an exception before impl_
// is used, but the exception type differs between methods.
KivGenAlloc* arrayAllocatorOf(const KivEnv& env) {
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  return env.getImpl()->getAllocator();
}

KivArrayI* newArray(KivGenAlloc* allocator, KivInt n) { return new (allocator) KivArrayI(allocator, n, 8); }

void arrayEmptyHandle(const char* message) {
  if (message == nullptr) throw KivEmptyHandleException();
  throw KivEmptyHandleException(message);
}

// The break follows every tenth element: i = 9 and i = 19 give a newline, i = 10 gives a space.
const char* arraySeparatorAfter(KivInt i) { return (i + 1) % 10 == 0 ? ",\n" : ", "; }

void printArraySeparator(std::ostream& os, KivInt i) { os << arraySeparatorAfter(i); }

}  // namespace kiv_detail

// ---- KivIntArray --------------------------------------------------------------------------------

KivIntArray::KivIntArray(const KivEnv& env, KivInt n, KivInt value) : KivHandleArray<KivInt>(env, 0) {
  if (n != 1) throw KivWrongUsage("KivIntArray::KivIntArray: n != 1");
  impl_->add(value);
}

// Every value after second must be passed as an int, because va_arg reads that type; another type
// there is undefined behaviour. n must equal the number of values passed, since nothing else marks
// their end.
KivIntArray::KivIntArray(const KivEnv& env, KivInt n, int first, KivInt second, ...) : KivHandleArray<KivInt>(env, 0) {
  if (n < 2) throw KivWrongUsage("KivIntArray::KivIntArray: n must be >= 2");
  impl_->add(static_cast<KivInt>(first));
  impl_->add(second);
  va_list rest;
  va_start(rest, second);
  // Starts at 2 because first and second are already stored; n = 4 reads two more values.
  for (KivInt k = 2; k < n; ++k) impl_->add(static_cast<KivInt>(va_arg(rest, int)));
  va_end(rest);
}

bool KivIntArray::contains(KivInt value) const {
  if (impl_ == nullptr) throw KivWrongUsage("Empty Handle in KivIntArray::contains");
  KivInt n = impl_->getSize();
  for (KivInt i = 0; i < n; ++i)
    if ((*this)[i] == value) return true;
  return false;
}

void KivIntArray::remove(KivInt value) const {
  if (impl_ == nullptr) throw KivWrongUsage("Empty Handle in KivIntArray::remove");
  // Searches from the end, so the last occurrence goes: removing 4 from {4, 7, 4} leaves {4, 7}.
  // An absent value changes nothing.
  for (KivInt i = impl_->getSize() - 1; i >= 0; --i) {
    if ((*this)[i] == value) {
      impl_->removeRange(i, 1);
      return;
    }
  }
}

KivNumArray KivIntArray::toNumArray() const {
  if (impl_ == nullptr) kiv_detail::arrayEmptyHandle();
  // The result is made in the environment of this array's own memory manager, so no environment
  // has to be passed in.
  KivEnv env(impl_->getMemoryManager());
  KivInt n = impl_->getSize();
  KivNumArray result(env, n);
  for (KivInt i = 0; i < n; ++i) result[i] = static_cast<KivNum>((*this)[i]);
  return result;
}

std::ostream& operator<<(std::ostream& os, const KivIntArray& array) { return KivPrintArray(os, array); }

// ---- KivNumArray --------------------------------------------------------------------------------

KivNumArray::KivNumArray(const KivEnv& env, KivInt n, KivNum value) : KivHandleArray<KivNum>(env, 0) {
  if (n != 1) throw KivWrongUsage("KivNumArray::KivNumArray: n != 1");
  impl_->add(value);
}

// Only second can carry a fraction; first and the values after second are ints, converted to
// KivNum one by one.
KivNumArray::KivNumArray(const KivEnv& env, KivInt n, int first, KivNum second, ...) : KivHandleArray<KivNum>(env, 0) {
  if (n < 2) throw KivWrongUsage("KivNumArray::KivNumArray: n must be >=2");
  impl_->add(static_cast<KivNum>(first));
  impl_->add(second);
  va_list rest;
  va_start(rest, second);
  for (KivInt k = 2; k < n; ++k) impl_->add(static_cast<KivNum>(va_arg(rest, int)));
  va_end(rest);
}

// Comparison is exact, with no tolerance, and a NaN is never found because it is unequal to
// itself.
bool KivNumArray::contains(KivNum x) const {
  if (impl_ == nullptr) throw KivEmptyHandleException("Empty Handle in KivNumArray::contains");
  KivInt n = impl_->getSize();
  for (KivInt i = 0; i < n; ++i)
    if ((*this)[i] == x) return true;
  return false;
}

std::ostream& operator<<(std::ostream& os, const KivNumArray& array) { return KivPrintArray(os, array); }
