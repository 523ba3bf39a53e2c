/*
 * Carries conclusions reached on the task table over to the interval variables and demands, and
 * takes out of the table the tasks it can no longer reason with. The push functions change an
 * interval or a demand only when the new bound is tighter than the current one, after converting
 * from work units if a work mode is on. The overflow checks sum durations or energies, drop
 * optional tasks that would pass the time limit, and clear their mode bit once even the largest
 * sizes stay within it. A dropped task goes through the zero-energy check, which either settles it
 * at once or leaves it flagged as pending. The remaining functions link the table to the
 * precedence graph, whose ranked nodes can be bounded or removed from the task set.
 */
#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/ef_task_table.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"

namespace {

constexpr std::int64_t taskServicesM = ZovsEFTaskTableI::kTimeMax;

// On overflow the wrapped sum is still written to out, so a caller that passes an operand as out
// has lost its old value.
bool addOverflows(std::int64_t a, std::int64_t b, std::int64_t& out) { return __builtin_add_overflow(a, b, &out); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bound pushes and failure

ZovsIntervalVarI* ZovsEFTaskTableI::pushTarget(std::int64_t i) {
  flushMeters();
  manager_->addWork(177.545483735);
  ZovsIntervalVarI* v = demandOf(i)->getInterval();
  return v->isAbsent() ? nullptr : v;
}

// t lies on the unmirrored axis, as no sign is changed here; a caller working on a mirrored table
// has to negate first.
void ZovsEFTaskTableI::pushStartMin(std::int64_t i, std::int64_t t) {
  ZovsIntervalVarI* v = pushTarget(i);
  if (!v) return;
  ZovsDemandI* d = demandOf(i);
  const bool a = inWorkModeA();
  const bool work = inWorkMode();
  // A pulse or a step at start begins to occupy the resource at the interval's start. Any other
  // demand begins at the interval's end, which is why the other branch raises the end min instead.
  if (d->isPulse() || d->isStepAtStart()) {
    // In a work mode t is an amount of work. It is turned back into a time before any comparison
    // with the interval's bounds, which are times; the segment passed along is taken around the
    // bound about to move.
    if (work) {
      std::int64_t from = a ? segmentAtOrBefore(sharedFunction_, v->getStartMin())
                            : segmentEndingAfter(sharedFunction_, v->getStartMin());
      t = fromWorkForward(t, from);
    }
    // A task flagged zero-duration is not pushed beyond its end min: with an end min of 8, a t of
    // 12 becomes 8.
    if (d->isPulse() && (taskFlags_[i] & TaskZeroDuration)) t = std::min(t, v->getEndMin());
    if (t > v->getStartMin()) v->setStartMin(t, 4, kCause);
  } else {
    if (work) {
      std::int64_t from =
          a ? segmentAtOrBefore(sharedFunction_, v->getEndMin()) : segmentEndingAfter(sharedFunction_, v->getEndMin());
      t = fromWorkForward(t, from);
    }
    if (t > v->getEndMin()) v->setEndMin(t, 6, kCause);
  }
}

void ZovsEFTaskTableI::pushEndMax(std::int64_t i, std::int64_t t) {
  ZovsIntervalVarI* v = pushTarget(i);
  if (!v) return;
  if (!demandOf(i)->isPulse()) {
    // A step occupies the resource up to the horizon: it cannot end earlier.
    v->setPresence(false, 10, kCause);
    return;
  }
  if (inWorkMode()) {
    std::int64_t from = inWorkModeA() ? segmentEndingAfter(sharedFunction_, v->getEndMax())
                                      : segmentAtOrBefore(sharedFunction_, v->getEndMax());
    t = fromWorkBackward(t, from);
  }
  // The counterpart of the cap in pushStartMin: the end max of a flagged task is not taken below
  // its start max.
  if (taskFlags_[i] & TaskZeroDuration) t = std::max(t, v->getStartMax());
  if (t < v->getEndMax()) v->setEndMax(t, 7, kCause);
}

void ZovsEFTaskTableI::fail(std::int64_t a, std::int64_t b) {
  flushMeters();
  // Callers give a and b in table coordinates; a mirrored table holds negated times, so the signs
  // are turned back before reporting.
  if (isMirrored()) {
    a = -a;
    b = -b;
  }
  resource_->fail(0, kCause, a, b);
}

void ZovsEFTaskTableI::failOverflow() { fail(-taskServicesM, taskServicesM); }

// Limits task i to duration q. With a positive minimum height the task itself must shrink; with a
// height that may be zero, a q below the current duration forces the height to zero instead.
void ZovsEFTaskTableI::pushDurationMax(std::int64_t i, std::int64_t q) {
  flushMeters();
  manager_->addWork(22.3781515692);
  ZovsDemandI* d = demandOf(i);
  ZovsIntervalVarI* v = d->getInterval();
  if (d->getHeightMin() > 0) {
    if (d->isPulse() && inWorkModeA()) {
      if (q < v->getSizeMax() && !v->isAbsent()) v->setSizeMax(q, 12, kCause);
    } else if (d->isPulse()) {
      // A step lasts up to the horizon, so a shorter duration means a later start: with horizon_
      // 100 and q 30, an est below 70 is raised to 70.
      if (q < v->getLengthMax() && !v->isAbsent()) v->setLengthMax(q, 9, kCause);
    } else if (est_[i] < horizon_ - q) {
      pushStartMin(i, horizon_ - q);
    }
  } else if (q < duration_[i] && d->getHeightMax() > 0 && !d->isNull()) {
    d->setValueMax(0, 14, kCause);
  }
}

void ZovsEFTaskTableI::pushEnergyMax(std::int64_t i, std::int64_t e) {
  flushMeters();
  manager_->addWork(85.9166065023);
  ZovsDemandI* d = demandOf(i);
  std::int64_t h = height(i);
  std::int64_t p = duration_[i];
  // Handled apart because the rounded division below would still grant one unit for e = 0: (0 - 1)
  // / 3 + 1 is 1.
  if (e <= 0) {
    if (h > 0) {
      pushDurationMax(i, 0);
    } else if (p < 1) {
      dropTask(i);
    } else if (0 < d->getHeightMax() && !d->isNull()) {
      d->setValueMax(0, 14, kCause);
    }
    return;
  }
  // Both quotients are rounded up, so neither bound cuts off a value the energy allows: e = 10
  // with height 3 gives 9 / 3 + 1 = 4, and with duration 5 gives a height of at most 2.
  if (h > 0) pushDurationMax(i, (e - 1) / h + 1);
  if (p > 0) {
    std::int64_t cap = (e - 1) / p + 1;
    if (cap < d->getHeightMax() && !d->isNull()) d->setValueMax(cap, 14, kCause);
  }
}

// ---------------------------------------------------------------------------------------------
// Tasks that leave the reasoning

void ZovsEFTaskTableI::dropTask(std::int64_t i) {
  // Must come before checkZeroEnergyTask, which reads duration_[i] to decide where the task still
  // fits.
  if (taskFlags_[i] & TaskZeroDuration) duration_[i] = 0;
  removeTask(i, true);
  taskFlags_[i] |= TaskDropped;
  if (!checkZeroEnergyTask(i)) {
    taskFlags_[i] |= TaskZeroEnergyPending;
    registerGoal(UnsetZeroEnergyGoal, i);
  }
}

// Despite the name, this clears the pending bit; the goal registered is the one named for the
// opposite change, just as dropTask sets the bit and registers the unsetting goal.
void ZovsEFTaskTableI::setZeroEnergyPending(std::int64_t i) {
  taskFlags_[i] &= ~TaskZeroEnergyPending;
  registerGoal(SetZeroEnergyGoal, i);
}

// Returns true when the task is settled and needs no further check, false when it must stay
// pending. A task with energy has to lie entirely before -horizon_ or entirely after horizon_.
bool ZovsEFTaskTableI::checkZeroEnergyTask(std::int64_t i) {
  ZovsDemandI* d = demandOf(i);
  ZovsIntervalVarI* v = d->getInterval();
  std::int64_t p = duration_[i];
  bool modeA = (mode_.value & ModeWorkA) != 0;
  if (d->isNull() || (modeA && (d->getFlags() & (ZovsDemandFlags::NullEnergyDone | ZovsDemandFlags::Null))) ||
      v->isAbsent() || d->getHeightMax() == 0 || (p == 0 && getSizeMax(i) == 0)) {
    setZeroEnergyPending(i);
    return true;
  }
  std::int64_t h = horizon_;
  // nlct_ holds the negated latest end. With h = 100 and p = 5, the task fits before when est <=
  // -105 and after when its latest end is >= 105.
  bool before = -est_[i] - h >= p;
  bool after = -nlct_[i] - h >= p;
  if (!before && !after) {
    if (p <= 0 && modeA) {
      d->makeNullEnergy();
    } else if (d->getHeightMax() >= 0 && !d->isNull()) {
      flushMeters();
      d->setValueMax(-1, 14, kCause);
    }
    setZeroEnergyPending(i);
    return true;
  }
  // With both sides open there is nothing to deduce yet. With one side open, a task that may still
  // have zero height or duration is not bound to that side, so it waits as well.
  if (before && after) return false;
  if (d->getHeightMin() == 0 || p == 0) return false;
  // On a mirrored table "after" means before in real time, so the side is flipped before choosing
  // which real bound to push.
  bool raise = after != isMirrored();
  if (raise)
    pushStartMin(i, h);
  else
    pushEndMax(i, -h);
  setZeroEnergyPending(i);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Overflow

void ZovsEFTaskTableI::checkOverflowUnary() {
  if (taskCount_ == 0) {
    setModeBits(mode_.value & ~ModeOverflowCheck);
    return;
  }
  WorkMeter meter(this, 208.264982429, 9.841499934);
  std::int64_t s = 0;
  std::int64_t r = kMinusInfinity;
  for (std::int64_t k = taskCount_ - 1; k >= 0; --k) {
    std::int64_t i = estOrder_[k];
    meter.count();
    if (isRegular(i)) {
      if (addOverflows(s, duration_[i], s) || s < 0) failOverflow();
    } else {
      r = std::max(r, duration_[i]);
    }
  }
  // The second pass runs the same test on the mirrored table, thus against latest ends, and the
  // last mirror restores the orientation. Both passes can use the same s, since it sums regular
  // tasks and only the others are dropped.
  if (s > taskServicesM || r > taskServicesM) {
    dropOverflowUnary(s);
    sortByEnd();
    mirror();
    dropOverflowUnary(s);
    mirror();
  }
  if (s > taskServicesM) return;
  // The check can be switched off only if the sum stays within the limit with every task at its
  // maximum size, so that later growth of durations cannot break it.
  std::int64_t sum = 0;
  for (std::int64_t k = taskCount_ - 1; k >= 0; --k) {
    meter.count();
    if (addOverflows(sum, getSizeMax(estOrder_[k]), sum) || sum > taskServicesM) return;
  }
  setModeBits(mode_.value & ~ModeOverflowCheck);
}

// s is the total duration of the regular tasks not yet passed in est order, and b the latest
// completion they force. With a limit of 100, a regular task of est 0 and duration 60 gives b =
// 60; an optional task of duration 50 is then dropped, as 100 - 50 < 60.
void ZovsEFTaskTableI::dropOverflowUnary(std::int64_t s) {
  WorkMeter meter(this, 1, 1);
  std::int64_t b = INT64_MIN;
  for (std::int64_t k = 0; k < taskCount_;) {
    std::int64_t i = estOrder_[k];
    meter.count();
    std::int64_t e = est_[i];
    if (isRegular(i)) {
      if (e > INT64_MAX - s) failOverflow();
      b = std::max(b, s + e);
      s -= duration_[i];
      ++k;
      continue;
    }
    std::int64_t p = duration_[i];
    std::int64_t sp;
    if (addOverflows(s, p, sp) || (taskServicesM - p) - s < e || taskServicesM - p < b) {
      // k is not advanced: the removal moves the next task into this position.
      dropTask(i);
      continue;
    }
    ++k;
  }
}

void ZovsEFTaskTableI::checkOverflowCumulative() {
  if (taskCount_ == 0) {
    setModeBits(mode_.value & ~ModeOverflowCheck);
    return;
  }
  std::int64_t s = 0;
  std::int64_t r = kMinusInfinity;
  {
    WorkMeter meter(this, 164.965539809, 2.26346962834);
    for (std::int64_t k = taskCount_ - 1; k >= 0; --k) {
      std::int64_t i = estOrder_[k];
      meter.count();
      if (isRegular(i)) {
        if (addOverflows(s, energy(i), s)) failOverflow();
      } else {
        r = std::max(r, energy(i));
      }
    }
  }
  if (s > taskServicesM || r > taskServicesM) {
    dropOverflowCumulative(s);
    sortByEnd();
    mirror();
    dropOverflowCumulative(s);
    mirror();
  }
  if (s > taskServicesM) return;
  WorkMeter meter(this, 0, 39.9155375701);
  std::int64_t sum = 0;
  for (std::int64_t k = taskCount_ - 1; k >= 0; --k) {
    std::int64_t i = estOrder_[k];
    meter.count();
    std::int64_t hmax = demandOf(i)->getHeightMax();
    // A task that cannot take any height adds no energy, and skipping it keeps a huge size from
    // stopping the test.
    if (hmax <= 0) continue;
    std::int64_t product;
    if (__builtin_mul_overflow(getSizeMax(i), hmax, &product) || product > taskServicesM) return;
    if (addOverflows(sum, product, sum) || sum > taskServicesM) return;
  }
  setModeBits(mode_.value & ~ModeOverflowCheck);
}

void ZovsEFTaskTableI::dropOverflowCumulative(std::int64_t s) {
  WorkMeter meter(this, 1, 1);
  // At least 1, because c is a divisor further down.
  std::int64_t c = std::max<std::int64_t>(capacity_, 1);
  std::int64_t b = -taskServicesM;
  for (std::int64_t k = 0; k < taskCount_;) {
    std::int64_t i = estOrder_[k];
    meter.count();
    std::int64_t f = est_[i];
    // Such a start is left out of the products with c; the task stays in the table, and a regular
    // one keeps its energy in s.
    if (f < -horizon_) {
      ++k;
      continue;
    }
    std::int64_t g = c * f;
    if (isRegular(i)) {
      if (taskServicesM - s < g) failOverflow();
      b = std::max(b, s + g);
      s -= energy(i);
      ++k;
      continue;
    }
    std::uint64_t clip = taskFlags_[i] & (TaskClippedEst | TaskClippedLct);
    std::int64_t h = energy(i);
    // A task clipped on both sides is exempt from the test and stays.
    bool overflows = clip != (TaskClippedEst | TaskClippedLct) &&
                     (s > INT64_MAX - h || (taskServicesM - h) - s < g || taskServicesM - h < b);
    if (!overflows) {
      ++k;
      continue;
    }
    if (clip) {
      // m is the largest energy that still passes the three tests above. The task is pushed so
      // late that at most about m fits before the horizon: m = 25 and c = 4 need 7 units, so with
      // horizon_ 100 the start becomes 93.
      std::int64_t m = std::min({taskServicesM - b, taskServicesM - g - s, INT64_MAX - s});
      if (m < h) {
        std::int64_t e = horizon_ - ((m - 1) / c + 1);
        if (f < e && !isNoPush(i)) raiseEst(i, e);
      }
    } else {
      dropTask(i);
    }
    removeTask(i, true);
    taskFlags_[i] |= TaskDropped;
  }
}

// ---------------------------------------------------------------------------------------------
// Energy-max, precedence graph and sizes

bool ZovsEFTaskTableI::isEnergyMaxDone() {
  // True means every present task has a fixed height and size, and the mode bit is then cleared.
  // Heights are compared even for absent intervals, sizes are not.
  if (regularCount_ < threshold_ || taskCount_ < 2) return false;
  for (std::int64_t k = taskCount_ - 1; k >= 0; --k) {
    std::int64_t i = estOrder_[k];
    ZovsDemandI* d = demandOf(i);
    if (d->getHeightMax() != d->getHeightMin()) return false;
    const ZovsIntervalVarI* v = d->getInterval();
    if (v->isAbsent()) continue;
    // A step has a fixed size when its window is exactly as long as its duration; a pulse when its
    // size (mode A) or its length has equal bounds.
    bool fixed = !d->isPulse()   ? est_[i] + duration_[i] == -nlct_[i]
                 : inWorkModeA() ? v->getSizeMin() == v->getSizeMax()
                                 : v->getLengthMin() == v->getLengthMax();
    if (!fixed) return false;
  }
  setModeBits(mode_.value & ~ModeEnergyMaxUseful);
  return true;
}

// The caller casts the result back to the graph type; the precedence energy run takes null as a
// graph without any records.
void* ZovsEFTaskTableI::getPrecedenceGraph() const { return resource_->getPrecGraph(); }

void ZovsEFTaskTableI::pushRankedChain(std::int64_t t) {
  auto* ct = static_cast<ZovsPrecGraphCtI*>(resource_->getConstraint(ZovsResourceI::PrecGraphSlot));
  if (!ct || !ct->getGraph()) return;
  flushMeters();
  // Only a chain that holds a node is bounded (with no node ranked first the graph's walk would
  // start at the first unranked node), and only once the chain's end has left the task set: the
  // graph ranks a node before its rank event reaches the catcher, and a sweep in between would
  // bound the node by a set that holds it.
  std::int64_t end = isMirrored() ? ct->lastRankedFirstNode() : ct->firstRankedLastNode();
  if (end <= ZovsPrecGraphI::EndNode) return;
  // Nor while any task of the set is ranked already: several nodes can be ranked before their
  // events reach the catchers, and t would count tasks of the chain itself.
  const ZovsPrecGraphI* g = ct->getGraph();
  for (std::int64_t i = 0; i < slotCount_; ++i) {
    if (!isMember(i)) continue;
    std::int64_t node = demandOf(i)->getNodeIndex();
    if (node > ZovsPrecGraphI::EndNode && node < g->getNodeCount() + 2 && g->node(node)->isRanked()) return;
  }
  ZovsDemandI* d = ct->getNodeDemand(end);
  if (d && d->getResource() == resource_ && d->getIndex() >= 0 && d->getIndex() < slotCount_ && isMember(d->getIndex()))
    return;
  // Mirrored, t bounds the ends of the first chain from above; otherwise it bounds the starts of
  // the last chain from below. No single task's bound is at hand to supply a segment, so the
  // conversion gets the last segment or -1.
  if (isMirrored()) {
    t = -t;
    if (inWorkMode()) t = fromWorkBackward(t, sharedFunction_->getCount() - 1);
    ct->capFirstChainEnds(t);
  } else {
    if (inWorkMode()) t = fromWorkForward(t, -1);
    ct->raiseLastChainStarts(t);
  }
}

// Entries of slots that are not members are left as they were, so the array may be read only at
// members.
void ZovsEFTaskTableI::getNodeIndices(std::int64_t* array) const {
  for (std::int64_t i = 0; i < slotCount_; ++i)
    if (isMember(i)) array[i] = demandOf(i)->getNodeIndex();
  manager_->addWork(static_cast<double>(taskCount_ + 1));
}

std::int64_t ZovsEFTaskTableI::getSizeMax(std::int64_t i) const {
  ZovsDemandI* d = demandOf(i);
  // A step may fill its whole window: est 20 and nlct_ -100 give 80.
  if (!d->isPulse()) return -nlct_[i] - est_[i];
  return inWorkModeA() ? d->getInterval()->getSizeMax() : d->getInterval()->getLengthMax();
}

void ZovsEFTaskTableI::removeRanked(bool first, bool counted) {
  auto* ct = static_cast<ZovsPrecGraphCtI*>(resource_->getConstraint(ZovsResourceI::PrecGraphSlot));
  ZovsPrecGraphI* g = ct ? ct->getGraph() : nullptr;
  if (!g) return;
  WorkMeter meter(this, 19.4217459467, 59.3653042139);
  // Walks the slots rather than an order array, since removeTask changes the orders during the
  // loop.
  for (std::int64_t i = 0; i < slotCount_; ++i) {
    std::int64_t node = demandOf(i)->getNodeIndex();
    if (!isMember(i) || node <= 1 || node >= g->getNodeCount()) continue;
    // An exempt node counts as ranked: it leaves with the ranked-first chain.
    const ZovsPrecGraphNode* n = g->node(node);
    if (!(first ? n->isRankedFirst() || (n->status & ZovsPrecGraphNode::Exempt) : n->isRankedLast())) continue;
    meter.count();
    removeTask(i, counted);
  }
}

void ZovsEFTaskTableI::removeRankedFirst() { removeRanked(true, true); }
void ZovsEFTaskTableI::removeRankedLast() { removeRanked(false, true); }
