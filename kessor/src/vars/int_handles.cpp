/*
 * Builds integer variables, constants and sets behind small handles that hold a pointer to a
 * manager-made implementation. Constructors pick the implementation from the shape of their
 * arguments. Set updates first turn a value into a position, then change the shared
 * implementation, so another handle on the same object sees the change.
 */
#include "zovp/vars/int_handles.h"

#include <ostream>

#include "zovp/kernel/error_reporter.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/binary_var.h"
#include "zovp/vars/domain_int_var.h"

ZovKSRIntVar::ZovKSRIntVar(ZovManagerI* manager, std::int64_t min, std::int64_t max, const char* name) {
  // Equal bounds are tested first, so (1, 1) gives a constant, (0, 1) a binary variable and (0, 5)
  // a general domain.
  if (min == max) {
    impl_ = manager->make<ZovKSRIntConstI>(manager, min, name);
    manager->bumpRevCounter();
  } else if (min == 0 && max == 1) {
    impl_ = manager->make<ZovBinaryVarI>(manager, name);
  } else {
    impl_ = manager->make<ZovDomainIntVarI>(manager, min, max, name);
  }
}

ZovKSRIntVar::ZovKSRIntVar(ZovManagerI* manager, ZovIntValues values, const char* name)
    : ZovKSRIntExp(manager->make<ZovDomainIntVarI>(manager, values, name)) {}

ZovKSRIntVarI* ZovKSRIntConst(ZovManagerI* manager, std::int64_t value, const char* name) {
  // Unnamed 0 and 1 come from objects the manager shares; a named one gets its own object to carry
  // the name.
  if (!name && value == 0) return manager->getNullIntConst();
  if (!name && value == 1) return manager->getOneIntConst();
  return manager->make<ZovKSRIntConstI>(manager, value, name);
}

ZovKSRIntSet::ZovKSRIntSet(ZovManagerI* manager, const std::int64_t* values, std::int64_t n, bool exact)
    : impl_(manager->make<ZovKSRIntSetI>(manager, n, values, true, exact)) {}

// Reversed bounds take the array constructor with zero values, which returns before it reads the
// null pointer.
ZovKSRIntSet::ZovKSRIntSet(ZovManagerI* manager, std::int64_t min, std::int64_t max, bool full)
    : impl_(max < min ? manager->make<ZovKSRIntSetI>(manager, std::int64_t{0}, nullptr, full)
                      : manager->make<ZovKSRIntSetI>(manager, min, max, full)) {}

// Fails for a value that has no position. Built from {2, 4} with exact set, the set rejects 3;
// without exact, 3 has a position and can be added.
bool ZovKSRIntSet::add(std::int64_t v) const {
  std::int64_t p = impl_->positionOf(v);
  return p >= 0 && impl_->add(p);
}

bool ZovKSRIntSet::remove(std::int64_t v) const {
  std::int64_t p = impl_->positionOf(v);
  return p >= 0 && impl_->remove(p);
}

std::int64_t ZovKSRIntSet::getMin() const {
  // firstMember gives -1 on an empty set, which is no position, so emptiness is reported before
  // valueAt.
  if (impl_->getSize() == 0) ZovRaiseEmptySetError(impl_->getManager(), "getMin");
  return impl_->valueAt(impl_->firstMember());
}

std::int64_t ZovKSRIntSet::getMax() const {
  if (impl_->getSize() == 0) ZovRaiseEmptySetError(impl_->getManager(), "getMax");
  return impl_->valueAt(impl_->lastMember());
}

ZovKSRIntSetIterator::ZovKSRIntSetIterator(const ZovKSRIntSet& set)
    : set_(set.getImpl()), position_(0), ok_(set.getImpl()->getSize() != 0) {
  if (ok_) position_ = set_->firstMember();
}

std::ostream& operator<<(std::ostream& os, const ZovKSRIntExp& e) {
  if (!e.getImpl()) ZovKSRReportEmptyHandle(39, "empty handle", "operator<<");
  e.display(os);
  return os;
}

std::ostream& operator<<(std::ostream& os, const ZovKSRIntSet& s) {
  if (!s.getImpl()) ZovKSRReportEmptyHandle(39, "empty handle", "operator<<");
  s.getImpl()->display(os);
  return os;
}
