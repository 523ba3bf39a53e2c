/*
 * Presents a bit-tree set as an integer domain. Callers speak in values while the set works with
 * indices counted from its universe minimum, so methods shift by that minimum on the way in and
 * back on the way out. A search that finds nothing yields a negative index, and the stepping
 * methods then hand back a value instead of failing. The factory at the end makes such domains
 * through the manager, whose bit store their sets use.
 */
#include "zovp/vars/tree_domain.h"

#include <algorithm>
#include <ostream>

#include "kiv/exception.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/vars/int_expr.h"
#include "zovp/vars/int_set.h"

// ---------------------------------------------------------------------------------------------
// Tree domain

ZovTreeDomainI::ZovTreeDomainI(ZovManagerI* manager, std::int64_t min, std::int64_t max)
    : set_(manager, manager->getBitStore(), min, max, true) {}

namespace {
// The universe runs from the smallest to the largest value, which may come in any order: {7, 3, 5}
// gives the universe 3..7 and sets indices 4, 0 and 2.
ZovBits::SetI setOfValues(ZovManagerI* manager, std::int64_t n, const std::int64_t* values) {
  // Tested before the two dereferences below, since an empty array has no smallest or largest
  // element to read.
  if (n <= 0) ZovRaiseEmptySetError(manager, "Empty array given for full set");
  std::int64_t lo = *std::min_element(values, values + n), hi = *std::max_element(values, values + n);
  ZovBits::SetI set(manager, manager->getBitStore(), lo, hi, false);
  for (std::int64_t i = 0; i < n; ++i) set.add(values[i] - lo);
  return set;
}
}  // namespace

ZovTreeDomainI::ZovTreeDomainI(ZovManagerI* manager, std::int64_t n, const std::int64_t* values)
    : set_(manager, setOfValues(manager, n, values)) {}

bool ZovTreeDomainI::add(std::int64_t v) { return set_.add(getIndex(v)); }
bool ZovTreeDomainI::remove(std::int64_t v) {
  std::int64_t i = getIndex(v);
  return i >= 0 && set_.remove(i);
}
// The ends are shifted without getIndex, so they can fall outside the universe: with a minimum of
// 10, lo = 8 becomes -2.
std::int64_t ZovTreeDomainI::removeRange(std::int64_t lo, std::int64_t hi, ZovKSREventHandlerI* handler) {
  std::int64_t m = set_.getUniverseMin();
  return set_.removeRange(lo - m, hi - m, handler);
}
// Values at or beyond the possible bounds count as having been in; only those strictly between
// them are looked up.
bool ZovTreeDomainI::wasIn(std::int64_t v) const {
  if (v <= getMinPossible() || v >= getMaxPossible()) return true;
  return isIn(v);
}
ZovAbstractIntDomainI* ZovTreeDomainI::copy(ZovManagerI* manager) const {
  return manager->make<ZovTreeDomainI>(manager, set_);
}
// With a universe minimum of 10 and a size of 5, 12 maps to 2, while 9 and 15 give -1.
std::int64_t ZovTreeDomainI::getIndex(std::int64_t v) const {
  std::int64_t i = v - set_.getUniverseMin();
  return i >= 0 && i < set_.getUniverseSize() ? i : -1;
}
// Needs a member at or above bound. No bit is cleared here: only the count drops, by the members
// passed over. With members 3, 5, 8 and a universe minimum of 3, bound 6 finds index 5, counts two
// members in 0..4 and returns 8.
std::int64_t ZovTreeDomainI::newMin(std::int64_t oldMin, std::int64_t bound) {
  std::int64_t m = set_.getUniverseMin();
  std::int64_t found = set_.findFrom(bound - m);
  std::int64_t removed = found == oldMin - m + 1 ? 1 : set_.countRange(oldMin - m, found - 1);
  set_.setSize(set_.getSize() - removed);
  return found + m;
}
std::int64_t ZovTreeDomainI::newMax(std::int64_t oldMax, std::int64_t bound) {
  std::int64_t m = set_.getUniverseMin();
  std::int64_t found = set_.findBefore(bound - m);
  // When the next member is the direct neighbour of the old maximum, only that maximum is lost and
  // no counting is needed.
  std::int64_t removed = found == oldMax - m - 1 ? 1 : set_.countRange(found + 1, oldMax - m);
  set_.setSize(set_.getSize() - removed);
  return found + m;
}
std::int64_t ZovTreeDomainI::getSize() const {
  std::int64_t s = set_.getSize();
  // A negative count from the set is reported as the largest integer.
  return s < 0 ? ZovIntMax : s;
}
std::int64_t ZovTreeDomainI::getMin() const { return set_.getMinIndex() + set_.getUniverseMin(); }
std::int64_t ZovTreeDomainI::getMax() const { return set_.getMaxIndex() + set_.getUniverseMin(); }
std::int64_t ZovTreeDomainI::getNextHigher(std::int64_t v) const {
  std::int64_t m = set_.getUniverseMin();
  // Starting just below the universe makes the search begin at index 0.
  if (v < m) v = m - 1;
  std::int64_t r = set_.findFrom(v - m + 1);
  return r < 0 ? v : r + m;
}
std::int64_t ZovTreeDomainI::getNextLower(std::int64_t v) const {
  std::int64_t m = set_.getUniverseMin();
  if (v <= m) return v;
  std::int64_t r = set_.findBefore(v - m - 1);
  return r < 0 ? v : r + m;
}
std::int64_t ZovTreeDomainI::getNthHigher(std::int64_t v, std::int64_t n) const {
  if (n <= 0) return v;
  std::int64_t m = set_.getUniverseMin();
  std::int64_t r = set_.findNthAfter(std::max(v, m - 1) - m, n);
  return r < 0 ? v : r + m;
}
std::int64_t ZovTreeDomainI::getNthLower(std::int64_t v, std::int64_t n) const {
  if (n <= 0) return v;
  std::int64_t m = set_.getUniverseMin();
  // Clamping to one above the possible maximum lets that maximum count as the first member below
  // v.
  std::int64_t r = set_.findNthBefore(std::min(v, getMaxPossible() + 1) - m, n);
  return r < 0 ? v : r + m;
}
bool ZovTreeDomainI::isIn(std::int64_t v) const {
  std::int64_t i = getIndex(v);
  return i >= 0 && set_.contains(i);
}
void ZovTreeDomainI::display(std::ostream& os) const {
  os << "Tree[";
  set_.display(os);
  os << "]";
}
std::int64_t ZovTreeDomainI::getTypeId() const { return ZovTypeIndexOf<ZovTreeDomainI>(); }

ZovAbstractIntDomainI* ZovSharedTreeDomainFactoryI::makeDomain(ZovManagerI* manager, std::int64_t n,
                                                               const std::int64_t* values) {
  return manager->make<ZovTreeDomainI>(manager, n, values);
}

// Starts with every integer of min..max present, while the overload above keeps the holes between
// its values.
ZovAbstractIntDomainI* ZovSharedTreeDomainFactoryI::makeDomain(ZovManagerI* manager, std::int64_t min,
                                                               std::int64_t max) {
  return manager->make<ZovTreeDomainI>(manager, min, max);
}
