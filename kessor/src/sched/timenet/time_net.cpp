/*
 * Carries time bounds along the arcs of a network in which each arc states target >= source +
 * delay. Nodes for interval starts and ends keep no bounds of their own but read and write the
 * interval, so a change made through an arc is at once visible to the rest of the scheduler. An
 * arc raises the target's min, lowers the source's max and may cut its own delay, as far as its
 * flags allow. Arcs between optional intervals depend on presence relations; demons hand an arc
 * back to the network when those relations or its delay change.
 */
#include "zovp/sched/time_net.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <type_traits>

#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"

namespace {
constexpr std::int64_t timeNetH = ZovsHorizon;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Nodes

ZovsTimeNetNodeI::ZovsTimeNetNodeI(ZovManagerI* manager) {
  in_.init(manager, 2);
  out_.init(manager, 2);
}

ZovsTimeNetNodeI::~ZovsTimeNetNodeI() = default;

// The result tells the caller whether the bound got tighter, so an equal or weaker value ends the
// propagation here.
bool ZovsTimeNetNodeI::setMinChanged(std::int64_t v) {
  if (v <= getMin()) return false;
  setMin(v);
  return true;
}

bool ZovsTimeNetNodeI::setMaxChanged(std::int64_t v) {
  if (v >= getMax()) return false;
  setMax(v);
  return true;
}

void ZovsSourceTimeNetNodeI::setMin(std::int64_t v) {
  if (v != 0) manager_->fail();
}
void ZovsSourceTimeNetNodeI::setMax(std::int64_t v) {
  if (v != 0) manager_->fail();
}
// Never reports a change, so a caller gets no reason to continue from this node.
bool ZovsSourceTimeNetNodeI::setMinChanged(std::int64_t v) {
  setMin(v);
  return false;
}
bool ZovsSourceTimeNetNodeI::setMaxChanged(std::int64_t v) {
  setMax(v);
  return false;
}

std::uint64_t ZovsIntervalTNodeI::getStatus() const { return interval_->getStatus(); }

std::int64_t ZovsIntervalStartNodeI::getMin() const { return interval_->getStartMin(); }
std::int64_t ZovsIntervalStartNodeI::getMax() const { return interval_->getStartMax(); }
// Weaker values are dropped here, so arcs may offer a bound without comparing first. An absent
// interval is left untouched, as its times no longer matter.
void ZovsIntervalStartNodeI::setMin(std::int64_t v) {
  if (v > interval_->getStartMin() && !interval_->isAbsent()) interval_->increaseStartMin(v);
}
void ZovsIntervalStartNodeI::setMax(std::int64_t v) {
  if (v < interval_->getStartMax() && !interval_->isAbsent()) interval_->decreaseStartMax(v);
}
// The result says that v beats the current bound, not that it was written: for an absent interval
// it can be true with nothing changed.
bool ZovsIntervalStartNodeI::setMinChanged(std::int64_t v) {
  if (v <= interval_->getStartMin()) return false;
  if (!interval_->isAbsent()) interval_->increaseStartMin(v);
  return true;
}
bool ZovsIntervalStartNodeI::setMaxChanged(std::int64_t v) {
  if (v >= interval_->getStartMax()) return false;
  if (!interval_->isAbsent()) interval_->decreaseStartMax(v);
  return true;
}

std::int64_t ZovsIntervalEndNodeI::getMin() const { return interval_->getEndMin(); }
std::int64_t ZovsIntervalEndNodeI::getMax() const { return interval_->getEndMax(); }
void ZovsIntervalEndNodeI::setMin(std::int64_t v) {
  if (v > interval_->getEndMin() && !interval_->isAbsent()) interval_->increaseEndMin(v);
}
void ZovsIntervalEndNodeI::setMax(std::int64_t v) {
  if (v < interval_->getEndMax() && !interval_->isAbsent()) interval_->decreaseEndMax(v);
}
// Follows the same rule as the start node: true means v is tighter, even when the interval is
// absent and keeps its bounds.
bool ZovsIntervalEndNodeI::setMinChanged(std::int64_t v) {
  if (v <= interval_->getEndMin()) return false;
  if (!interval_->isAbsent()) interval_->increaseEndMin(v);
  return true;
}
bool ZovsIntervalEndNodeI::setMaxChanged(std::int64_t v) {
  if (v >= interval_->getEndMax()) return false;
  if (!interval_->isAbsent()) interval_->decreaseEndMax(v);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Arcs

ZovsTimeNetArcI::~ZovsTimeNetArcI() = default;

void ZovsTimeNetArcI::attach(ZovsTimeNetI*) {}

// Here m is a lower bound of the source. With m = 10, delay min 3 and target max 20, the delay can
// be at most 10 and the target at least 13. Limiting the delay to -timeNetH from below keeps a
// practically unbounded delay from dragging the sum far out of range.
void ZovsTimeNetArcI::propagateToTarget(std::int64_t m) {
  if (hasVariableDelay() && (flags & PDelay)) setDelayMax(target->getMax() - m);
  if (flags & PTarget) target->setMin(m + std::max(getDelayMin(), -timeNetH));
}

// Mirror case, with M an upper bound of the target. For M = 20, source min 10 and delay min 3, the
// delay is at most 10 and the source at most 17.
void ZovsTimeNetArcI::propagateToSource(std::int64_t M) {
  if (hasVariableDelay() && (flags & PDelay)) setDelayMax(M - source->getMin());
  if (flags & PSource) source->setMax(M - std::max(getDelayMin(), -timeNetH));
}

// Reports only a change of the target. A delay that was cut here does not count, and an arc
// without PTarget gives false.
bool ZovsTimeNetArcI::propagateToTargetChanged(std::int64_t m) {
  if (hasVariableDelay() && (flags & PDelay)) setDelayMax(target->getMax() - m);
  if (!(flags & PTarget)) return false;
  return target->setMinChanged(m + std::max(getDelayMin(), -timeNetH));
}

bool ZovsTimeNetArcI::propagateToSourceChanged(std::int64_t M) {
  if (hasVariableDelay() && (flags & PDelay)) setDelayMax(M - source->getMin());
  if (!(flags & PSource)) return false;
  return source->setMaxChanged(M - std::max(getDelayMin(), -timeNetH));
}

template <class Base>
bool ZovsTimeNetConstDelayArc<Base>::isFixed() const {
  // Decided at compile time by the base: true for full arcs, false for conditional ones, whose
  // effect depends on presence.
  return std::is_same_v<Base, ZovsTimeNetFullArcI>;
}
template class ZovsTimeNetConstDelayArc<ZovsTimeNetFullArcI>;
template class ZovsTimeNetConstDelayArc<ZovsTimeNetCondArcI>;

// The cast is valid only when the end is an interval node; attach checks this before it calls
// here.
ZovsIntervalVarI* ZovsTimeNetCondArcI::sourceInterval() const {
  return static_cast<ZovsIntervalTNodeI*>(source)->getInterval();
}
ZovsIntervalVarI* ZovsTimeNetCondArcI::targetInterval() const {
  return static_cast<ZovsIntervalTNodeI*>(target)->getInterval();
}

// Asks about the pair as source, target, while propagatesToSource asks with the two swapped. An
// arc may therefore push bounds one way and not the other.
bool ZovsTimeNetCondArcI::propagatesToTarget() const {
  ZovsIntervalVarI* a = sourceInterval();
  return a->getScheduler()->impliesPresence(a, targetInterval());
}

bool ZovsTimeNetCondArcI::propagatesToSource() const {
  ZovsIntervalVarI* b = targetInterval();
  return b->getScheduler()->impliesPresence(b, sourceInterval());
}

// The delay may be cut only if the two presences imply each other, so that neither interval can
// exist without the other.
bool ZovsTimeNetCondArcI::propagatesToDelay() const {
  bool bImpliesA, aImpliesB;
  ZovsIntervalVarI* a = sourceInterval();
  a->getScheduler()->getPrecedenceStatus(a, targetInterval(), bImpliesA, aImpliesB);
  return bImpliesA && aImpliesB;
}

void ZovsTimeNetCondArcI::attach(ZovsTimeNetI* network) {
  if (!source->isIntervalNode() || !target->isIntervalNode()) return;
  ZovsIntervalVarI* a = sourceInterval();
  ZovsIntervalVarI* b = targetInterval();
  bool bImpliesA, aImpliesB;
  a->getScheduler()->getPrecedenceStatus(a, b, bImpliesA, aImpliesB);
  // Implications in both directions are the strongest relation the pair can reach, so no demon is
  // needed. Otherwise one is registered to look at the arc again when the pair's presence changes.
  if (bImpliesA && aImpliesB) return;
  ZovManagerI* m = a->getManager();
  a->getScheduler()->addPresencePairDemon(a, b, m->make<ZovsPropagateArcStatusDemonI>(m, network, this));
}

template <class Base>
bool ZovsTimeNetExprDelayArc<Base>::propagatesToDelay() const {
  if constexpr (std::is_same_v<Base, ZovsTimeNetCondArcI>) {
    // Stricter than the base arc: the delay expression exists apart from the intervals, so cutting
    // it while both could still be absent would remove values that remain possible.
    return this->sourceInterval()->isPresent() && this->targetInterval()->isPresent();
  } else {
    return true;
  }
}
template <class Base>
std::int64_t ZovsTimeNetExprDelayArc<Base>::getDelayMin() const {
  // A reversed arc uses the negated expression, which swaps its bounds: values 2 to 7 give delays
  // -7 to -2. The cap on the max keeps the negated value from falling below -timeNetH.
  return reversed_ ? -std::min(expr_->getMax(), timeNetH) : expr_->getMin();
}
template <class Base>
std::int64_t ZovsTimeNetExprDelayArc<Base>::getDelayMax() const {
  return reversed_ ? -expr_->getMin() : expr_->getMax();
}
template <class Base>
void ZovsTimeNetExprDelayArc<Base>::setDelayMin(std::int64_t v) {
  if (reversed_) {
    expr_->setMax(-v);
  } else {
    expr_->setMin(v);
  }
}
// On a reversed arc an upper limit on the delay is a lower limit on the expression: v = -3 sets
// its min to 3.
template <class Base>
void ZovsTimeNetExprDelayArc<Base>::setDelayMax(std::int64_t v) {
  if (reversed_) {
    expr_->setMin(-v);
  } else {
    expr_->setMax(v);
  }
}
template <class Base>
void ZovsTimeNetExprDelayArc<Base>::attach(ZovsTimeNetI* network) {
  // The base goes first, so a conditional arc also gets its presence demon. The event added below
  // covers changes of the expression itself.
  Base::attach(network);
  ZovManagerI* m = expr_->getManager();
  expr_->whenEvent(m->make<ZovsPropagateArcDelayI>(m, network, this, reversed_));
}
template class ZovsTimeNetExprDelayArc<ZovsTimeNetFullArcI>;
template class ZovsTimeNetExprDelayArc<ZovsTimeNetCondArcI>;

// From start to end the delay is the length; from end to start it is the negated length. A length
// of 4 to 9 thus gives 4 to 9 or -9 to -4.
std::int64_t ZovsIntervalVarDurArcI::getDelayMin() const {
  return startToEnd_ ? interval_->getLengthMin() : -interval_->getLengthMax();
}
std::int64_t ZovsIntervalVarDurArcI::getDelayMax() const {
  return startToEnd_ ? interval_->getLengthMax() : -interval_->getLengthMin();
}
// On the end-to-start arc the value turns round: v = -6 lowers the length max to 6. Limits that
// are no tighter, or meant for an absent interval, are ignored.
void ZovsIntervalVarDurArcI::setDelayMin(std::int64_t v) {
  if (interval_->isAbsent()) return;
  if (startToEnd_) {
    if (v > interval_->getLengthMin()) interval_->increaseLengthMin(v);
  } else if (-v < interval_->getLengthMax()) {
    interval_->decreaseLengthMax(-v);
  }
}
void ZovsIntervalVarDurArcI::setDelayMax(std::int64_t v) {
  if (interval_->isAbsent()) return;
  if (startToEnd_) {
    if (v < interval_->getLengthMax()) interval_->decreaseLengthMax(v);
  } else if (-v > interval_->getLengthMin()) {
    interval_->increaseLengthMin(-v);
  }
}

// Works on the interval directly, without looking at the arc's flags. On the start-to-end arc m is
// a start min: with m = 10, length 4 to 9 and end 12 to 16, the length max drops to 6 and the end
// min rises to 14.
bool ZovsIntervalVarDurArcI::propagateToTargetChanged(std::int64_t m) {
  ZovsIntervalVarI* i = interval_;
  if (startToEnd_) {
    if (!i->isAbsent() && i->getEndMax() - m < i->getLengthMax()) i->decreaseLengthMax(i->getEndMax() - m);
    if (m + i->getLengthMin() > i->getEndMin()) {
      if (!i->isAbsent()) i->increaseEndMin(m + i->getLengthMin());
      return true;
    }
    return false;
  }
  // On the end-to-start arc m is an end min. For m = 20, start max 12 and length max 10, the
  // length is at least 8 and the start at least 10.
  if (!i->isAbsent() && m - i->getStartMax() > i->getLengthMin()) i->increaseLengthMin(m - i->getStartMax());
  if (m - i->getLengthMax() > i->getStartMin()) {
    if (!i->isAbsent()) i->increaseStartMin(m - i->getLengthMax());
    return true;
  }
  return false;
}

// On the start-to-end arc M is an end max: for M = 20, start min 13 and length min 4, the length
// max becomes 7 and the start max 16.
bool ZovsIntervalVarDurArcI::propagateToSourceChanged(std::int64_t M) {
  ZovsIntervalVarI* i = interval_;
  if (startToEnd_) {
    if (!i->isAbsent() && M - i->getStartMin() < i->getLengthMax()) i->decreaseLengthMax(M - i->getStartMin());
    if (M - i->getLengthMin() < i->getStartMax()) {
      if (!i->isAbsent()) i->decreaseStartMax(M - i->getLengthMin());
      return true;
    }
    return false;
  }
  // Here M is a start max. With M = 12, end min 20 and length max 10, the length is at least 8 and
  // the end at most 22.
  if (!i->isAbsent() && i->getEndMin() - M > i->getLengthMin()) i->increaseLengthMin(i->getEndMin() - M);
  if (M + i->getLengthMax() < i->getEndMax()) {
    if (!i->isAbsent()) i->decreaseEndMax(M + i->getLengthMax());
    return true;
  }
  return false;
}

void ZovsIntervalVarDurArcI::propagateToTarget(std::int64_t m) { propagateToTargetChanged(m); }
void ZovsIntervalVarDurArcI::propagateToSource(std::int64_t M) { propagateToSourceChanged(M); }

// ---------------------------------------------------------------------------------------------
// Demons

void ZovsPropagateArcStatusDemonI::propagate() {
  // Flags are refreshed before anything else, as propagateArc depends on them. If nothing changed
  // the demon stops; an arc now marked False leaves the network, and any other is propagated under
  // its new flags.
  if (!network_->refreshConditions(arc_)) return;
  if (arc_->flags & ZovsTimeNetArcI::False) {
    network_->removeArc(arc_);
    return;
  }
  network_->propagateArc(arc_);
}

void ZovsPropagateArcStatusDemonI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
  } else {
    os << "ZovsPropagateArcStatusDemon";
  }
}

// A changed delay leaves the presence conditions as they were, so the arc is propagated without
// refreshing them.
void ZovsPropagateArcDelayI::propagate() { network_->propagateArc(arc_); }

void ZovsPropagateArcDelayI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
  } else {
    os << (reversed_ ? "ZovsPropagateRevArcDelay" : "ZovsPropagateArcDelay");
  }
}
