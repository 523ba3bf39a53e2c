// Walks over a variable's domain and the per-position demon shared by the element and table
// constraints.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "zovp/kernel/constraint.h"
#include "zovp/vars/int_var.h"

// The first domain value of x at or above v (x.max + 1 when there is none).
inline std::int64_t ZovFirstValueFrom(const ZovKSRIntVarI* x, std::int64_t v) {
  if (v <= x->getMin()) return x->getMin();
  if (v > x->getMax()) return x->getMax() + 1;
  if (x->isInDomain(v)) return v;
  return x->getNextValue(v);
}

// Calls f(v) for each domain value of x in [lo, hi], in increasing order, until f answers false;
// answers whether f stopped the walk. The next value is read before f runs, so f may remove v.
template <class F>
bool ZovAnyDomainValue(const ZovKSRIntVarI* x, std::int64_t lo, std::int64_t hi, F f) {
  std::int64_t top = std::min(hi, x->getMax());
  for (std::int64_t v = ZovFirstValueFrom(x, lo); v <= top;) {
    std::int64_t next = x->getNextValue(v);
    if (!f(v)) return true;
    if (next == v) break;
    v = next;
  }
  return false;
}

// Calls f(v) for each domain value of x in [lo, hi].
template <class F>
void ZovForDomainValues(const ZovKSRIntVarI* x, std::int64_t lo, std::int64_t hi, F f) {
  ZovAnyDomainValue(x, lo, hi, [&](std::int64_t v) {
    f(v);
    return true;
  });
}

// A demon that runs one routine of its constraint (the data word) for one position.
template <class Owner, void (Owner::*Run)(std::int64_t)>
class ZovPositionDemonT final : public ZovKSRDemonI {
public:
  ZovPositionDemonT(Owner* owner, std::int64_t position, const char* text)
      : ZovKSRDemonI(owner->getManager(), owner), position_(position), text_(text) {}
  void propagate() override { (static_cast<Owner*>(data_)->*Run)(position_); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : text_); }

private:
  std::int64_t position_;
  const char* text_;
};

// Walks the values of x upwards; the visitor may remove the value it is given, and returning false
// stops the walk.
template <class Visit>
bool ZovWalkDomain(const ZovKSRIntVarI* x, Visit visit) {
  for (std::int64_t v = x->getMin();;) {
    std::int64_t next = x->getNextValue(v);
    if (!visit(v)) return false;
    if (next == v) return true;
    v = next;
  }
}

// The propagators that list every value of their variables' domains (a value graph, a partition
// into blocks) build it only up to this many values in all; over wider domains they leave it out
// and rest on their lighter reasoning, which never reads a domain value by value. The budget keeps
// the value graphs of models users solve at the domain levels (an all-different of 4,096
// variables over 4,096 values) and stops only domains no listing could end.
constexpr std::int64_t ZovDomainListBudget = std::int64_t{1} << 24;

// Whether the domains of the n variables hold at most budget values in all (counted with repeats).
inline bool ZovDomainsWithin(std::int64_t n, const ZovKSRIntVarI* const* vars, std::int64_t budget) {
  std::int64_t total = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    total += std::min(vars[i]->getSize(), budget + 1);
    if (total > budget) return false;
  }
  return true;
}

// Whether the values x lost since its handler last ran may number more than count (the bounds'
// moves and the holes, over-counted at worst): a propagator that walks them with the delta iterator
// walks its own count values instead, since a bound can move over the whole integer range at once.
inline bool ZovDeltaLongerThan(const ZovKSRIntVarI* x, std::int64_t count) {
  const std::int64_t below = x->getMin() - x->getOldMin(), above = x->getOldMax() - x->getMax();
  const std::int64_t holes = x->getSizeBefore() - x->getSize();
  return below > count || above > count || holes > count || below + above + holes > count;
}

// Calls f(p) for each position p in [0, n) that the index x lost since its handler last ran: from
// the delta iterator, or by testing each position when a bound moved further (as far as the whole
// integer range).
template <class F>
void ZovForLostPositions(const ZovKSRIntVarI* x, std::int64_t n, F&& f) {
  if (ZovDeltaLongerThan(x, n)) {
    for (std::int64_t p = 0; p < n; ++p)
      if (x->isInDelta(p)) f(p);
    return;
  }
  ZovKSRIntVarDeltaIterator lost(x);
  for (std::int64_t r; lost.next(r);)
    if (r >= 0 && r < n) f(r);
}
