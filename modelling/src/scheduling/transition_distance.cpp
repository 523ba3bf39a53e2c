/*
 * Stores a square table of integer distances as an environment parameter: one zeroed block holds
 * the cells and an array of row pointers leads into it. Setting a cell through the implementation
 * notifies the users of the parameter, while copying writes the cells directly. The handle's
 * checked functions test the handle and both indexes before they forward to the implementation.
 */
#include "kiv/scheduling/transition_distance.h"

#include <cstddef>
#include <limits>
#include <ostream>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/scheduling/sched_exceptions.h"

KivTransitionDistanceI::KivTransitionDistanceI(KivEnvI* env, KivInt n, const char* name)
    : KivParameterI(env, name), env_(env), n_(n < 0 ? 0 : n) {
  allocateMatrix();
}

KivTransitionDistanceI::~KivTransitionDistanceI() {
  // A table of size 0 has no row array, so there is nothing to give back.
  if (rows_ == nullptr) return;
  // The cells go first because their address is read from rows_[0]. Both sizes must equal the ones
  // used in allocateMatrix.
  if (n_ > 0) memoryManager_->free(rows_[0], sizeof(KivInt) * static_cast<std::size_t>(n_ * n_));
  memoryManager_->free(rows_, sizeof(KivInt*) * static_cast<std::size_t>(n_));
}

void KivTransitionDistanceI::allocateMatrix() {
  if (n_ == 0) return;
  const std::size_t limit = std::numeric_limits<std::size_t>::max();
  const auto n = static_cast<std::size_t>(n_);
  // A size that overflows is passed on as the largest size, so that the allocator fails.
  std::size_t cells = n > limit / n / sizeof(KivInt) ? limit : n * n * sizeof(KivInt);
  std::size_t rowBytes = n > limit / sizeof(KivInt*) ? limit : n * sizeof(KivInt*);
  rows_ = static_cast<KivInt**>(memoryManager_->alloc(rowBytes));
  KivInt* block = nullptr;
  try {
    block = static_cast<KivInt*>(memoryManager_->alloc(cells));
  } catch (...) {
    // An exception here leaves the constructor, so the destructor will not run and the row array
    // has to be freed now.
    memoryManager_->free(rows_, rowBytes);
    rows_ = nullptr;
    throw;
  }
  for (std::size_t i = 0; i < n * n; ++i) block[i] = 0;
  // With n = 3, rows_[1] points at cell 3 and rows_[2] at cell 6, so rows_[i][j] is cell 3 * i +
  // j.
  for (std::size_t i = 0; i < n; ++i) rows_[i] = block + i * n;
}

void KivTransitionDistanceI::setValue(KivInt i, KivInt j, KivInt value) {
  if (i < 0 || i >= n_) throw KivInvalidTransitionIndex("Invalid index in transition distance", this, i);
  if (j < 0 || j >= n_) throw KivInvalidTransitionIndex("Invalid index in transition distance", this, j);
  // Stored before the users are told, so that a user reading the table while notified finds the
  // new value.
  rows_[i][j] = value;
  notifyUsers();
}

// Searches for a detour through k that is shorter than the direct way. With 10 from 0 to 1, 3 from
// 0 to 2 and 4 from 2 to 1, 3 + 4 < 10 gives false. The diagonal is tested too, and sizes 0 and 1
// give true because no k is left.
bool KivTransitionDistanceI::satisfiesTriangleInequality() const {
  for (KivInt i = n_ - 1; i >= 0; --i)
    for (KivInt j = n_ - 1; j >= 0; --j)
      for (KivInt k = n_ - 1; k >= 0; --k) {
        if (k == i || k == j) continue;
        if (rows_[k][j] + rows_[i][k] < rows_[i][j]) return false;
      }
  return true;
}

KivParameterI* KivTransitionDistanceI::copy() const {
  // The copy has its own cells, so later changes to either table do not reach the other.
  auto* result = new (memoryManager_) KivTransitionDistanceI(env_, n_, getName());
  for (KivInt i = 0; i < n_; ++i)
    for (KivInt j = 0; j < n_; ++j) result->rows_[i][j] = rows_[i][j];
  return result;
}

void KivTransitionDistanceI::display(std::ostream& os) const {
  os << (getName() != nullptr ? getName() : "KivTransitionDistance") << "[" << n_ << ":";
  for (KivInt i = 0; i < n_; ++i) {
    if (i > 0) os << ",";
    os << "[";
    for (KivInt j = 0; j < n_; ++j) {
      if (j > 0) os << ",";
      os << rows_[i][j];
    }
    os << "]";
  }
  os << "]";
}

KivTransitionDistance::KivTransitionDistance(const KivEnv& env, KivInt n, const char* name) : impl_(nullptr) {
  KivEnvI* e = env.getImpl();
  if (e == nullptr) throw KivEmptyHandleException();
  impl_ = new (e->getAllocator()) KivTransitionDistanceI(e, n, name);
}

void KivTransitionDistance::end() {
  delete impl_;
  impl_ = nullptr;
}

namespace {

// The handle is tested first because the index tests read the size through it.
void checkCell(const KivTransitionDistanceI* impl, KivInt i, KivInt j) {
  if (impl == nullptr) throw KivWrongUsage("ASSERT FAILED: KivTransitionDistance: empty handle.");
  if (i < 0 || j < 0 || i >= impl->getSize() || j >= impl->getSize())
    throw KivWrongUsage("ASSERT FAILED: KivTransitionDistance: invalid index.");
}

}  // namespace

void KivTransitionDistance::setValueChecked(KivInt i, KivInt j, KivInt value) const {
  checkCell(impl_, i, j);
  // Only this path rejects negative distances; setValue on the implementation takes whatever it is
  // given.
  if (value < 0) throw KivWrongUsage("ASSERT FAILED: KivTransitionDistance: transition distance cannot be negative.");
  impl_->setValue(i, j, value);
}

KivInt KivTransitionDistance::getValueChecked(KivInt i, KivInt j) const {
  checkCell(impl_, i, j);
  return impl_->getValue(i, j);
}
