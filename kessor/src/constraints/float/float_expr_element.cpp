/*
 * Ties a float expression y to items[x], where the items are float expressions themselves. One
 * filter serves posting and later events: it confines x to the array, drops positions whose item
 * cannot meet y, and narrows y to the hull of the rest. Once x is fixed, y and the selected item
 * exchange bounds instead. The maker creates y over the current hull and adds the constraint.
 */
#include "zovp/constraints/float/float_expr_element.h"

#include <algorithm>
#include <limits>
#include <ostream>

#include "constraints/domain_walk.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/manager.h"

namespace {
constexpr double floatExprInf = std::numeric_limits<double>::infinity();

// The hull of the items that index can select; lo > hi when there is none.
void selectableHull(ZovKSRFloatExpI** items, std::int64_t n, const ZovKSRIntVarI* index, double& lo, double& hi) {
  lo = floatExprInf;
  hi = -floatExprInf;
  ZovForDomainValues(index, 0, n - 1, [&](std::int64_t i) {
    lo = std::min(lo, items[i]->getMin());
    hi = std::max(hi, items[i]->getMax());
  });
}
}  // namespace

void ZovFloatExprElementEqI::post() {
  using Demon = ZovOwnerDemonT<ZovFloatExprElementEqI, &ZovFloatExprElementEqI::filter>;
  ZovKSRDemonI* demon = manager_->make<Demon>(this, "ZovFloatExprElementEqDemon");
  y_->whenRange(demon);
  x_->whenDomain(demon);
  // Items already out of reach get no demon, since they can no longer be selected below this
  // point.
  ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t i) { items_[i]->whenRange(demon); });
}

void ZovFloatExprElementEqI::propagate() { filter(); }

void ZovFloatExprElementEqI::filter() {
  if (n_ <= 0) manager_->fail();
  x_->setRange(0, n_ - 1);
  if (!x_->isFixed()) {
    const double a = y_->getMin(), b = y_->getMax();
    ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t i) {
      // An item disjoint from y cannot be the selected one: y in [4, 6] drops [0, 3] and keeps [5,
      // 9].
      if (items_[i]->getMin() > b || items_[i]->getMax() < a) x_->removeValue(i);
    });
  }
  // Asked again because the removals above may have left a single position.
  if (x_->isFixed()) {
    // The selected item and y are one value: each takes the other's bounds until both settle.
    ZovKSRFloatExpI* e = items_[x_->getValue()];
    y_->setRange(e->getMin(), e->getMax());
    e->setRange(y_->getMin(), y_->getMax());
    return;
  }
  double lo, hi;
  selectableHull(items_, n_, x_, lo, hi);
  // The items stay untouched while the choice between them is open.
  y_->setRange(lo, hi);
}

bool ZovFloatExprElementEqI::isFalse() const {
  bool meets = false;
  ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t i) {
    // Two ranges overlap when the larger minimum does not exceed the smaller maximum.
    if (std::max(items_[i]->getMin(), y_->getMin()) <= std::min(items_[i]->getMax(), y_->getMax())) meets = true;
  });
  return !meets;
}

void ZovFloatExprElementEqI::metaPostDemon(ZovKSRDemonI* demon) {
  y_->whenRange(demon);
  x_->whenDomain(demon);
  ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t i) { items_[i]->whenRange(demon); });
}

void ZovFloatExprElementEqI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
    return;
  }
  os << "ZovFloatExprElementEq(" << *y_ << ", " << *x_ << ", [";
  for (std::int64_t i = 0; i < n_; ++i) os << (i ? " " : "") << *items_[i];
  os << "])";
}

ZovKSRFloatExpI* ZovKSRFloatExprElement(ZovKSRFloatExpI** items, std::int64_t n, ZovKSRIntVarI* index,
                                        const char* name) {
  ZovManagerI* manager = index->getManager();
  double lo, hi;
  selectableHull(items, n, index, lo, hi);
  // A crossed hull means the index selects no item.
  if (lo > hi) manager->fail();
  ZovKSRFloatExpI* y = ZovKSRFloatVar(manager, lo, hi, name);
  manager->add(manager->make<ZovFloatExprElementEqI>(y, n, items, index));
  return y;
}
