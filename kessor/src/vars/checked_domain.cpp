/*
 * Keeps two implementations of the same integer domain side by side and compares their answers.
 * Most operations go through both(), which runs them on each half and writes any difference to
 * standard error. A difference stops nothing: the first half's answer is returned, so callers
 * depend on that half alone. The factory at the end builds both halves from the same values,
 * without which the comparison would mean nothing.
 */
#include "zovp/vars/checked_domain.h"

#include <iostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/vars/int_expr.h"

namespace ZovBits {

namespace {
// The names in the message suit the one instantiation below, with the bit set first and the tree
// second.
void reportDisagreement(const char* operation, std::int64_t argument, std::int64_t first, std::int64_t second) {
  std::cerr << "Checked domain: " << operation << "(" << argument << ") gives " << first << " on the bit set and "
            << second << " on the tree\n";
}
}  // namespace

// Runs f on both halves before comparing, so an operation that changes the domain keeps them in
// step even when the results differ. The casts let one lambda serve both types through the common
// interface. The argument serves only the report, and a bool result is shown as 0 or 1.
template <class First, class Second>
template <class F>
auto CheckedIntSetI<First, Second>::both(const char* operation, std::int64_t argument, F f) const {
  auto a = f(static_cast<ZovAbstractIntDomainI&>(*first_));
  auto b = f(static_cast<ZovAbstractIntDomainI&>(*second_));
  if (a != b) reportDisagreement(operation, argument, static_cast<std::int64_t>(a), static_cast<std::int64_t>(b));
  return a;
}

// Changes both halves; the compared results tell whether v was new to each.
template <class First, class Second>
bool CheckedIntSetI<First, Second>::add(std::int64_t v) {
  return both("add", v, [v](ZovAbstractIntDomainI& d) { return d.add(v); });
}

template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::removeRange(std::int64_t lo, std::int64_t hi,
                                                        ZovKSREventHandlerI* handler) {
  // A running handler defers the removal: it comes back value by value through remove.
  if (handler && handler->isProcessing()) return first_->removeRange(lo, hi, handler);
  std::int64_t a = first_->removeRange(lo, hi, handler);
  // The second half gets no handler, otherwise the same removal would be recorded twice.
  std::int64_t b = second_->removeRange(lo, hi, nullptr);
  if (a != b) reportDisagreement("removeRange", lo, a, b);
  return a;
}

template <class First, class Second>
bool CheckedIntSetI<First, Second>::remove(std::int64_t v) {
  return both("remove", v, [v](ZovAbstractIntDomainI& d) { return d.remove(v); });
}

template <class First, class Second>
bool CheckedIntSetI<First, Second>::wasIn(std::int64_t v) const {
  return both("wasIn", v, [v](ZovAbstractIntDomainI& d) { return d.wasIn(v); });
}

// Each half is copied by its own copy(), so each result must be of that half's domain type for the
// downcasts to hold.
template <class First, class Second>
ZovAbstractIntDomainI* CheckedIntSetI<First, Second>::copy(ZovManagerI* manager) const {
  return manager->make<CheckedIntSetI>(static_cast<FirstDomain*>(first_->copy(manager)),
                                       static_cast<SecondDomain*>(second_->copy(manager)));
}

// There is no result to compare here; a mismatch would show only in a later query such as
// getSize().
template <class First, class Second>
void CheckedIntSetI<First, Second>::setSizeOne() {
  first_->setSizeOne();
  second_->setSizeOne();
}

// Indices agree only over a dense universe: a sparse bit set numbers its listed values.
template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::getValue(std::int64_t index) const {
  // With the listed values 10 and 500, a sparse numbering puts 500 at index 1, whereas the tree
  // counts from the least value and has it at 500 - 10 = 490. Comparing these would report a false
  // difference.
  if (first_->isSparse()) return first_->getValue(index);
  return both("getValue", index, [index](ZovAbstractIntDomainI& d) { return d.getValue(index); });
}

template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::getIndex(std::int64_t v) const {
  if (first_->isSparse()) return first_->getIndex(v);
  return both("getIndex", v, [v](ZovAbstractIntDomainI& d) { return d.getIndex(v); });
}

// Both halves get the same old minimum, but a report names only the bound.
template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::newMin(std::int64_t oldMin, std::int64_t bound) {
  return both("newMin", bound, [=](ZovAbstractIntDomainI& d) { return d.newMin(oldMin, bound); });
}

template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::newMax(std::int64_t oldMax, std::int64_t bound) {
  return both("newMax", bound, [=](ZovAbstractIntDomainI& d) { return d.newMax(oldMax, bound); });
}

// The 0 merely fills the argument slot of the report, as in the other queries without a parameter.
template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::getSize() const {
  return both("getSize", 0, [](ZovAbstractIntDomainI& d) { return d.getSize(); });
}

template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::getMin() const {
  return both("getMin", 0, [](ZovAbstractIntDomainI& d) { return d.getMin(); });
}

template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::getMax() const {
  return both("getMax", 0, [](ZovAbstractIntDomainI& d) { return d.getMax(); });
}

template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::getMinPossible() const {
  return both("getMinPossible", 0, [](ZovAbstractIntDomainI& d) { return d.getMinPossible(); });
}

template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::getMaxPossible() const {
  return both("getMaxPossible", 0, [](ZovAbstractIntDomainI& d) { return d.getMaxPossible(); });
}

template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::getNextHigher(std::int64_t v) const {
  return both("getNextHigher", v, [v](ZovAbstractIntDomainI& d) { return d.getNextHigher(v); });
}

template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::getNextLower(std::int64_t v) const {
  return both("getNextLower", v, [v](ZovAbstractIntDomainI& d) { return d.getNextLower(v); });
}

// A report shows v but not n, so the step count has to be found elsewhere when tracing a
// difference.
template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::getNthHigher(std::int64_t v, std::int64_t n) const {
  return both("getNthHigher", v, [=](ZovAbstractIntDomainI& d) { return d.getNthHigher(v, n); });
}

template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::getNthLower(std::int64_t v, std::int64_t n) const {
  return both("getNthLower", v, [=](ZovAbstractIntDomainI& d) { return d.getNthLower(v, n); });
}

template <class First, class Second>
bool CheckedIntSetI<First, Second>::isIn(std::int64_t v) const {
  return both("isIn", v, [v](ZovAbstractIntDomainI& d) { return d.isIn(v); });
}

// Shows the first half only, the one whose answers callers receive.
template <class First, class Second>
void CheckedIntSetI<First, Second>::display(std::ostream& os) const {
  first_->display(os);
}

// Gives the id of the abstract domain type, not one for this class or its halves.
template <class First, class Second>
std::int64_t CheckedIntSetI<First, Second>::getTypeId() const {
  return ZovTypeIndexOf<ZovAbstractIntDomainI>();
}

// The member bodies are defined in this source file, so another pair of domain types needs its own
// instantiation here to link.
template class CheckedIntSetI<ZovKSRIntSetI, SetI>;

}  // namespace ZovBits

using ZovCheckedDomainI = ZovBits::CheckedIntSetI<ZovKSRIntSetI, ZovBits::SetI>;

// Both halves receive the same array and come from the same manager.
ZovAbstractIntDomainI* ZovCheckedDomainFactoryI::makeDomain(ZovManagerI* manager, std::int64_t n,
                                                            const std::int64_t* values) {
  return manager->make<ZovCheckedDomainI>(manager->make<ZovIntSetDomainI>(manager, n, values),
                                          manager->make<ZovTreeDomainI>(manager, n, values));
}

ZovAbstractIntDomainI* ZovCheckedDomainFactoryI::makeDomain(ZovManagerI* manager, std::int64_t min, std::int64_t max) {
  return manager->make<ZovCheckedDomainI>(manager->make<ZovIntSetDomainI>(manager, min, max),
                                          manager->make<ZovTreeDomainI>(manager, min, max));
}
