/*
 * Allocates and fills the engine's arrays. Integer and variable arrays are single blocks whose
 * manager and size sit in the two words just before the first element, and the handle points at
 * that element. Float arrays go through a descriptor instead, and expression arrays are objects
 * with a separate block of pointers. Element blocks get their size from one shared function, so
 * counts that are negative or too large are handled in one place.
 */
#include "zovp/kernel/engine_arrays.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/int_expr.h"
#include "zovp/kernel/manager.h"

namespace {

// Bytes of a block of `words` header words and n elements; a count past 64 bits (or a negative
// one) asks for the largest size, so that the allocator fails instead of giving a short block.
std::uint64_t headerBlockBytes(std::int64_t n, std::int64_t words) {
  // For 3 elements and 2 header words this is 5 words, or 40 bytes. Staying below 2^61 words keeps
  // the multiplication by 8 within 64 bits.
  auto total = static_cast<std::uint64_t>(n) + static_cast<std::uint64_t>(words);
  if (n < 0 || total >= (std::uint64_t{1} << 61)) return std::numeric_limits<std::uint64_t>::max();
  return 8 * total;
}

std::int64_t* newIntArray(ZovManagerI* manager, std::int64_t n) {
  // Word 0 holds the manager, word 1 the size, and elements start at word 2, so readers find the
  // size at index -1 and the manager at -2 from the returned pointer.
  auto* block = static_cast<std::int64_t*>(ZovManagerAlloc(headerBlockBytes(n, 2), manager));
  block[0] = reinterpret_cast<std::intptr_t>(manager);
  block[1] = n;
  return block + 2;
}

// Uses four header words, with manager and size in words 2 and 3. Seen from the first element they
// are at -2 and -1, as in the integer array, so both kinds can share one way of reading them. The
// block comes from the manager's heap.
ZovKSRIntExpI** newIntVarArray(ZovManagerI* manager, std::int64_t n) {
  std::uint64_t bytes = headerBlockBytes(n, 4);
  auto* block = static_cast<std::int64_t*>(ZovHeapAlloc(bytes, manager->getHeapI()));
  // Clears the elements as well as the header, so each variable slot starts as null until it is
  // assigned.
  std::memset(block, 0, bytes);
  block[2] = reinterpret_cast<std::intptr_t>(manager);
  block[3] = n;
  return reinterpret_cast<ZovKSRIntExpI**>(block + 4);
}

}  // namespace

ZovKSRIntArray::ZovKSRIntArray(ZovManagerI* manager, std::int64_t n, std::int64_t value)
    : ZovKSRHeaderArray(newIntArray(manager, n)) {
  std::fill(first_, first_ + n, value);
}

ZovKSRIntArray::ZovKSRIntArray(ZovManagerI* manager, std::int64_t n, const std::int64_t* values)
    : ZovKSRHeaderArray(newIntArray(manager, n)) {
  // With n equal to 0 the source is not touched, so values may then be null.
  if (n > 0) std::memcpy(first_, values, static_cast<std::size_t>(n) * 8);
}

bool ZovKSRIntArray::contains(std::int64_t value) const { return std::find(begin(), end(), value) != end(); }

// Counts the elements beyond the first of each value: 4, 7, 4, 4 has two distinct values, so the
// result is 4 - 2 = 2. Sorting works on a copy because unique needs equal values side by side and
// the array must keep its order.
std::int64_t ZovKSRIntArray::countRepeated() const {
  std::vector<std::int64_t> sorted(begin(), end());
  std::sort(sorted.begin(), sorted.end());
  auto distinct = std::unique(sorted.begin(), sorted.end()) - sorted.begin();
  return getSize() - distinct;
}

const std::int64_t* ZovKSRIntArray::makeShared() const { return getManager()->internIntArray(getSize(), first_); }

const std::int64_t* ZovKSRIntArray::makeShared(ZovManagerI* manager, std::int64_t n, const std::int64_t* values) {
  return manager->internIntArray(n, values);
}

ZovKSRIntVarArray::ZovKSRIntVarArray(ZovManagerI* manager, std::int64_t n)
    : ZovKSRHeaderArray(newIntVarArray(manager, n)) {}

// The new array has its own block but holds the same expression pointers, so reassigning a slot in
// one leaves the other unchanged while the expressions are shared.
ZovKSRIntVarArray ZovKSRIntVarArray::copy() const {
  ZovKSRIntVarArray result(getManager(), getSize());
  std::copy(begin(), end(), result.begin());
  return result;
}

// Covers from up to but not including to, and each slot in that range must be filled. An empty
// range gives minus the largest integer, one above the type's minimum, which can still be negated
// without overflow.
std::int64_t ZovKSRIntVarArray::maxOfMax(std::int64_t from, std::int64_t to) const {
  std::int64_t result = -std::numeric_limits<std::int64_t>::max();
  for (std::int64_t i = from; i < to; ++i) result = std::max(result, first_[i]->getMax());
  return result;
}

// An empty range gives the largest integer, the neutral value for a minimum.
std::int64_t ZovKSRIntVarArray::minOfMin(std::int64_t from, std::int64_t to) const {
  std::int64_t result = std::numeric_limits<std::int64_t>::max();
  for (std::int64_t i = from; i < to; ++i) result = std::min(result, first_[i]->getMin());
  return result;
}

ZovKSRFloatArray::ZovKSRFloatArray(ZovManagerI* manager, std::int64_t n, double value) : impl_(nullptr) {
  init(manager, n);
  std::fill(impl_->values, impl_->values + impl_->size, value);
}

void ZovKSRFloatArray::init(ZovManagerI* manager, std::int64_t n) {
  // A second init reuses the descriptor and replaces its contents, so whoever holds the same
  // descriptor sees the new array.
  if (!impl_) impl_ = static_cast<Descriptor*>(ZovManagerAlloc(sizeof(Descriptor), manager));
  impl_->manager = manager;
  // Reset before the size is checked, so a rejected count leaves a descriptor that describes an
  // empty array.
  impl_->size = 0;
  impl_->values = nullptr;
  if (n < 0) {
    manager->getErrorReporter()->reportInt(5, "ZOVCOLLARRAY", "bad array size", n);
    return;
  }
  impl_->size = n;
  if (n > 0) impl_->values = static_cast<double*>(ZovManagerAlloc(headerBlockBytes(n, 0), manager));
}

ZovKSRExpArrayI::ZovKSRExpArrayI(ZovManagerI* manager, std::int64_t n)
    : first_(0),
      bound_(n),
      step_(0),
      manager_(manager),
      reserved0_(0),
      name_(nullptr),
      reserved1_(0),
      count_(n),
      elements_(nullptr),
      reserved2_{} {
  // An empty array keeps a null element pointer. A negative count is stored as it is and allocates
  // nothing; the float array's constructor rejects it afterwards.
  if (n <= 0) return;
  std::uint64_t bytes = headerBlockBytes(n, 0);
  elements_ = static_cast<ZovKSRExprI**>(ZovManagerAlloc(bytes, manager));
  std::memset(static_cast<void*>(elements_), 0, bytes);
}

ZovKSRExpArrayI::~ZovKSRExpArrayI() = default;

// The text is copied before the pointer is switched, so the caller's buffer is not kept, and
// backtracking brings the former name back. Null removes the name.
void ZovKSRExpArrayI::setName(const char* name) {
  char* copy = nullptr;
  if (name) {
    std::size_t length = std::strlen(name) + 1;
    copy = static_cast<char*>(ZovManagerAlloc(length, manager_));
    std::memcpy(copy, name, length);
  }
  manager_->setReversible(name_, static_cast<const char*>(copy));
}

ZovKSRFloatVarArrayI::ZovKSRFloatVarArrayI(ZovManagerI* manager, std::int64_t n)
    : ZovKSRExpArrayI(manager, n), reserved3_{} {
  if (n < 0) throw ZovCPExceptions::WrongUsage(-1, "Bad array size on ZovFloatVarArray");
}

ZovKSRFloatVarArrayI::~ZovKSRFloatVarArrayI() = default;

// Unfilled slots are printed as null, since displaying them would dereference nothing. Three slots
// with the middle one empty give name[a null b].
void ZovKSRFloatVarArrayI::display(std::ostream& os) const {
  os << (name_ ? name_ : "ZovFloatVarArrayI") << "[";
  for (std::int64_t i = 0; i < count_; ++i) {
    if (i) os << " ";
    if (elements_[i]) {
      elements_[i]->display(os);
    } else {
      os << "null";
    }
  }
  os << "]";
}

std::ostream& operator<<(std::ostream& os, const ZovKSRExpArrayI& array) {
  array.display(os);
  return os;
}

ZovKSRFloatVarArray::ZovKSRFloatVarArray(ZovManagerI* manager, std::int64_t n)
    : ZovKSRExpArray(manager->make<ZovKSRFloatVarArrayI>(manager, n)) {}
