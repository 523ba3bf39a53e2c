/*
 * Keeps successor variables such that the nodes not pointing at themselves form at most one cycle;
 * a node that is its own successor is left out. Fixed successors, found by the first propagation
 * or reported by a value demon, go through addFixedArc, which adds each arc once to the record of
 * chains built so far. addArc then joins two chains, or hands over to closeCycle when the arc
 * returns to the start of its own chain.
 */
#include "zovp/constraints/global/sub_circuit.h"

#include <algorithm>
#include <ostream>

#include "zovp/constraints/cardinality/all_diff.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_var.h"

namespace {

class ZovKSRSubCircuitValueDemonI final : public ZovKSRDemonI {
public:
  ZovKSRSubCircuitValueDemonI(ZovKSRSubCircuitI* owner, std::int64_t node)
      : ZovKSRDemonI(owner->getManager(), owner), node_(node) {}
  void propagate() override { static_cast<ZovKSRSubCircuitI*>(data_)->propagateValue(node_); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovKSRSubCircuitValueDemon"); }

private:
  std::int64_t node_;
};

}  // namespace

ZovKSRSubCircuitI::ZovKSRSubCircuitI(ZovKSRIntVarArray next)
    : ZovKSRConstraintI(next.getManager()),
      n_(next.getSize()),
      chainCount_(ZovRevCell::make(manager_, 0)),
      next_(static_cast<ZovKSRIntVarI**>(manager_->alloc(static_cast<std::uint64_t>(n_) * sizeof(ZovKSRIntVarI*)))),
      chainEnd_(static_cast<ZovRevCell*>(manager_->alloc(static_cast<std::uint64_t>(n_) * sizeof(ZovRevCell)))),
      chainStart_(static_cast<ZovRevCell*>(manager_->alloc(static_cast<std::uint64_t>(n_) * sizeof(ZovRevCell)))),
      added_(static_cast<ZovRevCell*>(manager_->alloc(static_cast<std::uint64_t>(n_) * sizeof(ZovRevCell)))),
      closed_(ZovRevCell::make(manager_, 0)) {
  for (std::int64_t i = 0; i < n_; ++i) {
    next_[i] = next[i]->getIntVar();
    chainEnd_[i] = ZovRevCell::make(manager_, i);
    chainStart_[i] = ZovRevCell::make(manager_, i);
    added_[i] = ZovRevCell::make(manager_, 0);
  }
}

void ZovKSRSubCircuitI::prePost() {
  // The arcs wait for the first propagation: the constraints run before this one's post may still
  // fix successors, which get no demon then.
  for (std::int64_t i = 0; i < n_; ++i) next_[i]->setRange(0, n_ - 1);
}

void ZovKSRSubCircuitI::post() {
  // The all-different reorders the array it is given: it gets its own copy.
  auto* copy = static_cast<ZovKSRIntVarI**>(manager_->alloc(static_cast<std::uint64_t>(n_) * sizeof(ZovKSRIntVarI*)));
  std::copy(next_, next_ + n_, copy);
  addSubConstraint(ZovKSRMakeAllDiff(manager_, n_, copy));
  for (std::int64_t i = 0; i < n_; ++i)
    if (!next_[i]->isFixed()) next_[i]->whenValue(manager_->make<ZovKSRSubCircuitValueDemonI>(this, i));
}

void ZovKSRSubCircuitI::propagate() {
  for (std::int64_t i = 0; i < n_; ++i)
    if (next_[i]->isFixed()) addFixedArc(i);
}

void ZovKSRSubCircuitI::propagateValue(std::int64_t i) { addFixedArc(i); }

void ZovKSRSubCircuitI::addFixedArc(std::int64_t i) {
  // Adding an arc twice would spoil the chain count: a second 0 -> 1 would see neither node alone
  // and lower the count from 1 to 0.
  if (closed_.getValue() != 0 || get(added_, i) != 0) return;
  set(added_, i, 1);
  addArc(i, next_[i]->getValue());
}

void ZovKSRSubCircuitI::closeCycle(std::int64_t i, std::int64_t j) {
  // Marks the cycle j -> ... -> i (at most n steps), then leaves every other node out.
  std::int64_t* onCycle = manager_->getPooledArray(n_);
  std::fill(onCycle, onCycle + n_, 0);
  std::int64_t k = j;
  for (std::int64_t steps = 0; k != i && steps < n_ && next_[k]->isFixed(); ++steps) {
    onCycle[k] = 1;
    k = next_[k]->getValue();
  }
  onCycle[i] = 1;
  // Set before the other nodes are fixed, so that demons woken by those assignments return at once
  // in addFixedArc.
  closed_.setValue(manager_, 1);
  if (k == i)
    for (k = 0; k < n_; ++k)
      if (!onCycle[k]) next_[k]->setValue(k);
  manager_->releasePooledArray(onCycle);
}

// chainEnd_ is kept current at a chain's first node and chainStart_ at its last; inner nodes keep
// old values. chainCount_ covers only chains of two or more nodes.
void ZovKSRSubCircuitI::addArc(std::int64_t i, std::int64_t j) {
  if (i == j) return;
  std::int64_t s = get(chainStart_, i);
  if (j == s) {
    closeCycle(i, j);
    return;
  }
  std::int64_t e = get(chainEnd_, j);
  bool iAlone = s == i && get(chainEnd_, i) == i;
  bool jAlone = e == j && get(chainStart_, j) == j;
  std::int64_t count = chainCount_.getValue();
  if (iAlone && jAlone)
    ++count;
  else if (!iAlone && !jAlone)
    --count;
  chainCount_.setValue(manager_, count);
  set(chainEnd_, s, e);
  set(chainStart_, e, s);
  if (count < 2) return;
  // With two or more chains, closing this one would shut out the others, so its end may not return
  // to its start.
  next_[e]->removeValue(s);
  if (count == 2 && iAlone && jAlone) {
    // The other chain may no longer close on itself either.
    for (std::int64_t k = 0; k < n_; ++k) {
      // Only current chain ends pass the test. With 0 -> 1 present, adding 2 -> 3 raises the count
      // to 2, bars 3 -> 2 above and bars 1 -> 0 here.
      std::int64_t start = get(chainStart_, k);
      if (k != e && start != k && get(chainEnd_, k) == k && get(chainEnd_, start) == k) next_[k]->removeValue(start);
    }
  }
}

ZovKSRConstraintI* ZovSubCircuit(ZovKSRIntVarArray next) { return next.getManager()->make<ZovKSRSubCircuitI>(next); }
