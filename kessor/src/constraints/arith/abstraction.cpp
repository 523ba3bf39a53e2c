#include "zovp/constraints/arith/abstraction.h"

#include <algorithm>

#include "constraints/domain_walk.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_handles.h"
#include "zovp/vars/int_set.h"
#include "zovp/vars/int_var.h"

namespace {

using ZovKSRAbstractVarXDemonI = ZovOwnerDemonT<ZovKSRAbstractVarI, &ZovKSRAbstractVarI::propagateFromSource>;
using ZovKSRAbstractVarYDemonI = ZovOwnerDemonT<ZovKSRAbstractVarI, &ZovKSRAbstractVarI::propagateFromTarget>;
using ZovKSRAbstractIntVarXDemonI = ZovOwnerDemonT<ZovKSRAbstractIntVarI, &ZovKSRAbstractIntVarI::propagateFromSource>;
using ZovKSRAbstractIntVarTFDemonI =
    ZovOwnerDemonT<ZovKSRAbstractIntVarI, &ZovKSRAbstractIntVarI::propagateFromBoolean>;

// The first value of x outside the set.
bool findOutside(const ZovKSRIntVarI* x, const ZovKSRIntSetI* set, std::int64_t& witness) {
  return !ZovWalkDomain(x, [&](std::int64_t v) {
    if (set->containsValue(v)) return true;
    witness = v;
    return false;
  });
}

// Calls f with each member of the set that x may take until f answers false, scanning the set
// or x's domain, whichever is smaller (a domain can hold far more values than any walk ends);
// answers whether every call answered true.
template <class F>
bool abstractionMembersIn(const ZovKSRIntVarI* x, const ZovKSRIntSetI* set, F f) {
  if (set->getSize() < x->getSize()) {
    for (std::int64_t p = set->firstMember(), last = set->lastMember(); p >= 0; p = set->nextMember(p)) {
      const std::int64_t v = set->valueAt(p);
      if (x->isInDomain(v) && !f(v)) return false;
      if (p == last) break;
    }
    return true;
  }
  return ZovWalkDomain(x, [&](std::int64_t v) { return !set->containsValue(v) || f(v); });
}

// Calls f with each member of the set that left x's domain since x's last propagation, scanning
// the set when it holds fewer values than the range x had, else the values x lost.
template <class F>
void abstractionRemovedMembers(ZovKSRIntVarI* x, const ZovKSRIntSetI* set, F f) {
  if (static_cast<double>(set->getSize()) <
      static_cast<double>(x->getOldMax()) - static_cast<double>(x->getOldMin()) + 1) {
    for (std::int64_t p = set->firstMember(), last = set->lastMember(); p >= 0; p = set->nextMember(p)) {
      const std::int64_t v = set->valueAt(p);
      if (x->isInDelta(v)) f(v);
      if (p == last) break;
    }
    return;
  }
  ZovKSRIntVarDeltaIterator removed(x);
  for (std::int64_t v; removed.next(v);)
    if (set->containsValue(v)) f(v);
}

}  // namespace

ZovKSRIntSetI* ZovKSRMakeAbstractionSet(ZovManagerI* manager, std::int64_t n, const std::int64_t* values) {
  if (n <= 0) return manager->make<ZovKSRIntSetI>(manager, std::int64_t{0}, nullptr, false);
  auto [lo, hi] = std::minmax_element(values, values + n);
  // A range wider than the engine's integers can hold counts as sparse.
  if (static_cast<double>(*hi) - static_cast<double>(*lo) + 1 < 10.0 * static_cast<double>(n)) {
    auto* set = manager->make<ZovKSRIntSetI>(manager, *lo, *hi, false);
    for (std::int64_t i = 0; i < n; ++i) set->add(set->positionOf(values[i]));
    return set;
  }
  return manager->make<ZovKSRIntSetI>(manager, n, values, true, true);
}

// ---------------------------------------------------------------- target link

ZovKSRAbstractVarI::ZovKSRAbstractVarI(ZovKSRIntVarI* y, ZovKSRIntVarI* x, const ZovKSRIntSetI* set, std::int64_t a)
    : ZovKSRConstraintI(y->getManager()), y_(y), x_(x), set_(set), a_(a), outWitness_(x->getMin() - 1) {}

bool ZovKSRAbstractVarI::findOutWitness() { return findOutside(x_, set_, outWitness_); }

void ZovKSRAbstractVarI::post() {
  x_->whenDomain(manager_->make<ZovKSRAbstractVarXDemonI>(this, "ZovKSRAbstractVarXDemon"));
  y_->whenDomain(manager_->make<ZovKSRAbstractVarYDemonI>(this, "ZovKSRAbstractVarYDemon"));
}

void ZovKSRAbstractVarI::propagate() {
  ZovWalkDomain(y_, [&](std::int64_t v) {
    if (v != a_ && (!set_->containsValue(v) || !x_->isInDomain(v))) y_->removeValue(v);
    return true;
  });
  // Every value of x is in S: y = x, so y keeps a only when a is a member that x may take.
  if (!findOutWitness() && !(set_->containsValue(a_) && x_->isInDomain(a_))) y_->removeValue(a_);
  // y without a: x is in S and equal to y (also when y never held a, which no event tells).
  if (!y_->isInDomain(a_)) {
    x_->setDomain(y_);
    return;
  }
  abstractionMembersIn(x_, set_, [&](std::int64_t v) {
    if (!y_->isInDomain(v)) x_->removeValue(v);
    return true;
  });
}

void ZovKSRAbstractVarI::propagateFromSource() {
  if (x_->isInDelta(outWitness_) && !findOutWitness()) {
    y_->setDomain(x_);
    return;
  }
  // x may still leave the set, so y keeps the abstract value even when x loses it as a member.
  abstractionRemovedMembers(x_, set_, [&](std::int64_t v) {
    if (v != a_) y_->removeValue(v);
  });
}

void ZovKSRAbstractVarI::propagateFromTarget() {
  if (y_->isInDelta(a_)) {
    x_->setDomain(y_);
    return;
  }
  // Only members of the set stand for themselves in y.
  abstractionRemovedMembers(y_, set_, [&](std::int64_t v) { x_->removeValue(v); });
}

// ---------------------------------------------------------------- 0-1 link

ZovKSRAbstractIntVarI::ZovKSRAbstractIntVarI(ZovKSRIntVarI* b, ZovKSRIntVarI* x, const ZovKSRIntSetI* set)
    : ZovKSRConstraintI(b->getManager()),
      b_(b),
      x_(x),
      set_(set),
      inWitness_(x->getMin() - 1),
      outWitness_(x->getMin() - 1) {}

bool ZovKSRAbstractIntVarI::findInWitness() {
  return !abstractionMembersIn(x_, set_, [&](std::int64_t v) {
    inWitness_ = v;
    return false;
  });
}

bool ZovKSRAbstractIntVarI::findOutWitness() { return findOutside(x_, set_, outWitness_); }

void ZovKSRAbstractIntVarI::post() {
  x_->whenDomain(manager_->make<ZovKSRAbstractIntVarXDemonI>(this, "ZovKSRAbstractIntVarXDemon"));
  b_->whenValue(manager_->make<ZovKSRAbstractIntVarTFDemonI>(this, "ZovKSRAbstractIntVarTFDemon"));
}

void ZovKSRAbstractIntVarI::propagateFromBoolean() {
  if (!b_->isFixed()) return;
  if (b_->getValue() == 1)
    x_->setDomain(set_);
  else
    x_->removeValues(set_);
}

void ZovKSRAbstractIntVarI::propagate() {
  // b is a truth value: a b that may take other values is narrowed to 0 and 1 first.
  b_->setRange(0, 1);
  propagateFromBoolean();
  if (!findInWitness()) b_->setValue(0);
  if (!findOutWitness()) b_->setValue(1);
}

void ZovKSRAbstractIntVarI::propagateFromSource() {
  if (x_->isInDelta(inWitness_) && !findInWitness()) {
    b_->setValue(0);
    return;
  }
  if (x_->isInDelta(outWitness_) && !findOutWitness()) b_->setValue(1);
}

// ---------------------------------------------------------------- array forms

ZovKSREqAbstractionI::ZovKSREqAbstractionI(ZovKSRIntVarArray ys, ZovKSRIntVarArray xs, const ZovKSRIntSetI* set,
                                           std::int64_t a)
    : ZovKSRConstraintI(ys.getManager()), ys_(ys), xs_(xs), set_(set), a_(a) {
  if (ys.getSize() != xs.getSize())
    manager_->getErrorReporter()->reportInt(5, "ZovEqAbstraction", "bad array size", xs.getSize());
}

void ZovKSREqAbstractionI::post() {
  for (std::int64_t i = 0; i < xs_.getSize(); ++i)
    manager_->add(ZovKSRMakeAbstractVar(ZovKSROwnDomainVar(ys_[i]->getIntVar()),
                                        ZovKSROwnDomainVar(xs_[i]->getIntVar()), set_, a_));
}

ZovKSREqIntAbstractionI::ZovKSREqIntAbstractionI(ZovKSRIntVarArray bs, ZovKSRIntVarArray xs, const ZovKSRIntSetI* set)
    : ZovKSRConstraintI(bs.getManager()), bs_(bs), xs_(xs), set_(set) {
  if (bs.getSize() != xs.getSize())
    manager_->getErrorReporter()->reportInt(5, "ZovEqIntAbstraction", "bad array size", xs.getSize());
}

void ZovKSREqIntAbstractionI::post() {
  for (std::int64_t i = 0; i < xs_.getSize(); ++i)
    manager_->add(ZovKSRMakeAbstractIntVar(ZovKSROwnDomainVar(bs_[i]->getIntVar()),
                                           ZovKSROwnDomainVar(xs_[i]->getIntVar()), set_));
}

// ---------------------------------------------------------------- makers

ZovKSRConstraintI* ZovKSRMakeEqAbstraction(ZovKSRIntVarArray ys, ZovKSRIntVarArray xs, ZovKSRIntArray values,
                                           std::int64_t a) {
  ZovManagerI* m = ys.getManager();
  return m->make<ZovKSREqAbstractionI>(ys, xs, ZovKSRMakeAbstractionSet(m, values.getSize(), values.begin()), a);
}

ZovKSRConstraintI* ZovKSRMakeEqIntAbstraction(ZovKSRIntVarArray bs, ZovKSRIntVarArray xs, ZovKSRIntArray values) {
  ZovManagerI* m = bs.getManager();
  return m->make<ZovKSREqIntAbstractionI>(bs, xs, ZovKSRMakeAbstractionSet(m, values.getSize(), values.begin()));
}

ZovKSRConstraintI* ZovKSRMakeAbstractVar(ZovKSRIntVarI* y, ZovKSRIntVarI* x, const ZovKSRIntSetI* set, std::int64_t a) {
  return y->getManager()->make<ZovKSRAbstractVarI>(y, x, set, a);
}

ZovKSRConstraintI* ZovKSRMakeAbstractIntVar(ZovKSRIntVarI* b, ZovKSRIntVarI* x, const ZovKSRIntSetI* set) {
  return b->getManager()->make<ZovKSRAbstractIntVarI>(b, x, set);
}

ZovKSRIntVarArray ZovKSRMakeAbstractVars(ZovKSRIntVarArray xs, ZovKSRIntArray values, std::int64_t a) {
  ZovManagerI* m = xs.getManager();
  std::int64_t n = values.getSize();
  const ZovKSRIntSetI* set = ZovKSRMakeAbstractionSet(m, n, values.begin());
  auto* domain = static_cast<std::int64_t*>(m->alloc(static_cast<std::uint64_t>(n + 1) * 8));
  std::copy(values.begin(), values.end(), domain);
  domain[n] = a;
  ZovKSRIntVarArray ys(m, xs.getSize());
  for (std::int64_t k = 0; k < xs.getSize(); ++k) {
    ys[k] = ZovKSRIntVar(m, ZovIntValues{domain, n + 1}).getImpl();
    m->add(ZovKSRMakeAbstractVar(ys[k]->getIntVar(), xs[k]->getIntVar(), set, a));
  }
  return ys;
}
