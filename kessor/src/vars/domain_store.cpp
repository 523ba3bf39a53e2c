/*
 * Stores a variable's domain in an integer set and answers neighbour queries on it by turning
 * values into positions and back. The searches share two helpers that return -1 when there is no
 * such member; the public methods turn that into the value they were given, so an unchanged answer
 * means the end. A factory builds these stores unless the manager brings its own.
 */
#include "zovp/vars/domain_store.h"

#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/vars/int_expr.h"

ZovAbstractIntDomainI::~ZovAbstractIntDomainI() = default;
ZovIntVarDomainFactoryI::~ZovIntVarDomainFactoryI() = default;

bool ZovIntSetDomainI::add(std::int64_t v) {
  std::int64_t p = set_.positionOf(v);
  return p >= 0 && set_.add(p);
}

// Answers false just for a hole strictly between the possible ends; values at or beyond them count
// as in, so the caller must check its own bounds first, as isInDelta does.
bool ZovIntSetDomainI::wasIn(std::int64_t v) const {
  if (set_.getCount() == 0) return true;
  if (v <= getMinPossible() || v >= getMaxPossible()) return true;
  return set_.containsValue(v);
}

ZovAbstractIntDomainI* ZovIntSetDomainI::copy(ZovManagerI* manager) const {
  return manager->make<ZovIntSetDomainI>(manager, set_);
}

std::int64_t ZovIntSetDomainI::getSize() const {
  std::int64_t s = set_.getSize();
  return s < 0 ? ZovIntMax : s;
}

std::int64_t ZovIntSetDomainI::getMin() const {
  std::int64_t p = set_.firstMember();
  if (p < 0) ZovRaiseEmptySetError(set_.getManager(), "getMin");
  return set_.valueAt(p);
}

std::int64_t ZovIntSetDomainI::getMax() const {
  std::int64_t p = set_.lastMember();
  if (p < 0) ZovRaiseEmptySetError(set_.getManager(), "getMax");
  return set_.valueAt(p);
}

// Position of the first member above v (below v), or -1.
namespace {
// Values at or above the last one leave early, so v + 1 cannot overflow below. Without an explicit
// list a position is the value minus the offset: with offset 10, v = 12 starts at position 3, and
// nextMember moves on if that is a hole.
std::int64_t positionAfter(const ZovKSRIntSetI& set, std::int64_t v) {
  if (set.getCount() == 0) return -1;
  std::int64_t first = set.valueAt(0);
  std::int64_t last = set.valueAt(set.getCount() - 1);
  if (v >= last) return -1;
  std::int64_t p;
  if (v < first) {
    p = 0;
  } else if (set.isExplicit()) {
    p = set.positionAbove(v + 1);
  } else {
    p = v + 1 - set.getOffset();
  }
  if (set.isMember(p)) return p;
  std::int64_t q = set.nextMember(p);
  return q == p ? -1 : q;
}

std::int64_t positionBefore(const ZovKSRIntSetI& set, std::int64_t v) {
  if (set.getCount() == 0) return -1;
  std::int64_t first = set.valueAt(0);
  std::int64_t last = set.valueAt(set.getCount() - 1);
  if (v <= first) return -1;
  std::int64_t p;
  if (v > last) {
    p = set.getCount() - 1;
  } else if (set.isExplicit()) {
    p = set.positionBelow(v);
  } else {
    p = v - 1 - set.getOffset();
  }
  if (set.isMember(p)) return p;
  std::int64_t q = set.previousMember(p);
  return q == p ? -1 : q;
}
}  // namespace

std::int64_t ZovIntSetDomainI::getNextHigher(std::int64_t v) const {
  std::int64_t p = positionAfter(set_, v);
  return p < 0 ? v : set_.valueAt(p);
}

std::int64_t ZovIntSetDomainI::getNextLower(std::int64_t v) const {
  std::int64_t p = positionBefore(set_, v);
  return p < 0 ? v : set_.valueAt(p);
}

// The first step comes from positionAfter and the other n - 1 from nthNext; a position that did
// not move means too few members. Over 2, 5, 9, two steps from 2 give 9.
std::int64_t ZovIntSetDomainI::getNthHigher(std::int64_t v, std::int64_t n) const {
  if (n <= 0) return v;
  std::int64_t p = positionAfter(set_, v);
  if (p < 0) return v;
  std::int64_t q = set_.nthNext(p, n - 1);
  if (n > 1 && q == p) return v;
  return set_.valueAt(q);
}

std::int64_t ZovIntSetDomainI::getNthLower(std::int64_t v, std::int64_t n) const {
  if (n <= 0) return v;
  std::int64_t p = positionBefore(set_, v);
  if (p < 0) return v;
  std::int64_t q = set_.nthPrevious(p, n - 1);
  if (n > 1 && q == p) return v;
  return set_.valueAt(q);
}

void ZovIntSetDomainI::display(std::ostream& os) const { set_.display(os); }

std::int64_t ZovIntSetDomainI::getTypeId() const { return ZovTypeIndexOf<ZovIntSetDomainI>(); }

ZovAbstractIntDomainI* ZovIntSetDomainFactoryI::makeDomain(ZovManagerI* manager, std::int64_t n,
                                                           const std::int64_t* values) {
  return manager->make<ZovIntSetDomainI>(manager, n, values);
}

ZovAbstractIntDomainI* ZovIntSetDomainFactoryI::makeDomain(ZovManagerI* manager, std::int64_t min, std::int64_t max) {
  return manager->make<ZovIntSetDomainI>(manager, min, max);
}

// The default factory can serve several managers, because the manager is passed to makeDomain and
// not kept.
ZovIntVarDomainFactoryI* ZovGetDomainFactory(ZovManagerI* manager) {
  static ZovIntSetDomainFactoryI bitSets;
  ZovIntVarDomainFactoryI* own = manager->getDomainFactory();
  return own ? own : &bitSets;
}
