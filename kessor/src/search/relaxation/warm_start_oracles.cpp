// The warm-start oracles and their goals.
#include <algorithm>
#include <new>

#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/lp_relaxation.h"
#include "zovp/search/warm_start.h"
#include "zovp/solver/solver.h"

namespace {

// Reserves n cells of each array of a family (released first when too small); the arrays go back
// to the allocator with their size.
template <class T, std::size_t N>
void warmReserve(ZovAllocator* allocator, std::int64_t& capacity, T* (&arrays)[N], std::int64_t n) {
  // Growing does not carry the old contents over, so a caller must rewrite the cells it needs.
  // With room for 8, a request for 5 keeps the arrays as they are and a request for 12 replaces
  // them all.
  if (capacity >= n) return;
  for (T*& a : arrays) {
    if (a && capacity > 0) allocator->free(a, static_cast<std::uint64_t>(capacity) * sizeof(T));
    a = nullptr;
  }
  // The capacity stays at -1 until the whole family is allocated. If an allocation throws, the
  // tests on capacity > 0 then keep the blocks already given back from being freed a second time.
  capacity = -1;
  // A request for zero still gets one cell, so the capacity recorded below is positive and the
  // arrays are not null.
  const std::int64_t cells = n > 0 ? n : 1;
  for (T*& a : arrays) {
    a = static_cast<T*>(allocator->allocate(static_cast<std::uint64_t>(cells) * sizeof(T)));
    if (!a) throw std::bad_alloc();
  }
  capacity = cells;
}

// Only the caller's local array of pointers is nulled here, so the caller must also clear the
// members it copied them from. The capacity of -1 makes the next reservation allocate, even one
// for zero cells.
template <class T, std::size_t N>
void warmRelease(ZovAllocator* allocator, std::int64_t& capacity, T* (&arrays)[N]) {
  for (T*& a : arrays) {
    if (a && capacity > 0) allocator->free(a, static_cast<std::uint64_t>(capacity) * sizeof(T));
    a = nullptr;
  }
  capacity = -1;
}

// An optional interval with a single start and end is not fixed, since its presence is still open.
bool warmIsFixed(const ZovsIntervalVarI* x) {
  return x->isAbsent() || (x->isPresent() && x->getStartMin() == x->getStartMax() && x->getEndMin() == x->getEndMax());
}

}  // namespace

KivsWarmStartOracleI::KivsWarmStartOracleI(ZovManagerI* manager)
    : manager_(manager), allocator_(ZovsPersistentAllocator(manager)) {}

void KivsWarmStartOracleI::releaseDecisions() {
  std::int64_t* arrays[3] = {decisionInterval_, decisionKind_, decisionValue_};
  warmRelease(allocator_, decisionCapacity_, arrays);
  decisionInterval_ = decisionKind_ = decisionValue_ = nullptr;
}

void KivsWarmStartOracleI::releaseRanges() {
  double* arrays[6] = {presenceMin_, presenceMax_, startMin_, startMax_, endMin_, endMax_};
  warmRelease(allocator_, rangeCapacity_, arrays);
  presenceMin_ = presenceMax_ = startMin_ = startMax_ = endMin_ = endMax_ = nullptr;
  rangeCount_ = 0;
}

// The decision count is reset here because releaseDecisions leaves it alone, whereas releaseRanges
// clears its own count.
void KivsWarmStartOracleI::end() {
  releaseDecisions();
  releaseRanges();
  decisionCount_ = 0;
}

// The given default stands in when no ranges are stored, when the interval has a negative registry
// index, or when its index lies past the last stored range.
double KivsWarmStartOracleI::range(const double* values, const ZovsIntervalVarI* x, double absent) const {
  const std::int64_t i = x->getRegistryIndex();
  return values && i >= 0 && i < rangeCount_ ? values[i] : absent;
}

void KivsWarmStartOracleI::reserveRanges(std::int64_t n) {
  double* arrays[6] = {presenceMin_, presenceMax_, startMin_, startMax_, endMin_, endMax_};
  warmReserve(allocator_, rangeCapacity_, arrays, n);
  presenceMin_ = arrays[0];
  presenceMax_ = arrays[1];
  startMin_ = arrays[2];
  startMax_ = arrays[3];
  endMin_ = arrays[4];
  endMax_ = arrays[5];
}

// Turns the saved solution into (interval, kind, value) triplets, with one walk to size the arrays
// and a second to fill them. On false the stored decisions are left as they were, so the caller
// must go by the result.
bool KivsWarmStartOracleI::collectDecisions(ZovsSchedulerI* scheduler, const KivSolutionI* solution) {
  solution_ = solution;
  KivCPI* cp = scheduler->getManager()->getSolver();
  if (!solution || !cp) return false;
  // Walks the solution's intervals; write is false for the count, true for the entries.
  auto walk = [&](bool write) {
    std::int64_t n = 0;
    auto add = [&](std::int64_t interval, std::int64_t kind, std::int64_t value) {
      if (write) {
        decisionInterval_[n] = interval;
        decisionKind_[n] = kind;
        decisionValue_[n] = value;
      }
      ++n;
    };
    for (KivSavedIntervalIterator it{KivSolution(const_cast<KivSolutionI*>(solution))}; it.ok(); ++it) {
      // Saved intervals with no engine interval, or whose engine interval is already absent, give
      // no decision.
      ZovsIntervalVarI* r = cp->findEngineInterval(*it);
      if (!r || r->isAbsent()) continue;
      const KivSavedIntervalI* saved = it.getElement();
      const std::int64_t i = r->getRegistryIndex();
      const bool optional = !r->isPresent();
      const std::int64_t sMin = saved->getStartMin(), sMax = saved->getStartMax();
      const std::int64_t eMin = saved->getEndMin(), eMax = saved->getEndMax();
      if (saved->isPresent() && optional) add(i, 0, 1);
      // A bound is kept only if it tightens the current one. With a start in 0..100, a saved
      // minimum of 20 gives (i, 2, 20). A saved minimum of 120 is dropped for a present interval,
      // which could not meet it, but kept for an optional one.
      if (r->getStartMin() < sMin && (sMin <= r->getStartMax() || optional)) add(i, 2, sMin);
      if (r->getEndMin() < eMin && (eMin <= r->getEndMax() || optional)) add(i, 4, eMin);
      if (saved->isAbsent() && optional) add(i, 1, 0);
      if (sMax < r->getStartMax() && (sMax >= r->getStartMin() || optional)) add(i, 3, sMax);
      if (eMax < r->getEndMax() && (eMax >= r->getEndMin() || optional)) add(i, 5, eMax);
    }
    return n;
  };
  const std::int64_t count = walk(false);
  if (count == 0) return false;
  std::int64_t* arrays[3] = {decisionInterval_, decisionKind_, decisionValue_};
  warmReserve(allocator_, decisionCapacity_, arrays, count);
  decisionInterval_ = arrays[0];
  decisionKind_ = arrays[1];
  decisionValue_ = arrays[2];
  // Nothing may change the intervals between the two walks, or this one would write a different
  // number of entries than was reserved.
  walk(true);
  decisionCount_ = count;
  return true;
}

// A uniform shuffle by swapping each entry with one at or after it. The three arrays are swapped
// together, since a decision is the same index in all of them. The order matters because each
// decision that is kept narrows what the later ones meet.
void KivsWarmStartOracleI::shuffleDecisions(ZovsSchedulerI* scheduler) {
  KivRandomBaseI* random = scheduler->getManager()->getSolver()->getRandom();
  for (std::int64_t i = 0; i < decisionCount_; ++i) {
    const std::int64_t j = i + random->getInt(decisionCount_ - i);
    std::swap(decisionInterval_[i], decisionInterval_[j]);
    std::swap(decisionKind_[i], decisionKind_[j]);
    std::swap(decisionValue_[i], decisionValue_[j]);
  }
}

// A decision is settled when it already holds or can no longer hold. For kind 2 with value 20, a
// start in 25..40 is settled, and so is 0..10 on a present interval; 0..10 on an optional interval
// and 0..40 on either are still to be tried.
bool KivsWarmStartOracleI::isDecisionSettled(ZovsSchedulerI* scheduler, std::int64_t i) const {
  const ZovsIntervalVarI* x = scheduler->getInterval(decisionInterval_[i]);
  if (x->isAbsent()) return true;
  const std::int64_t v = decisionValue_[i];
  const bool present = x->isPresent();
  switch (decisionKind_[i]) {
    case 0:
    case 1:
      // Absence was handled above, so presence here means that kind 0 already holds and kind 1 is
      // ruled out.
      return present;
    case 2:
      return x->getStartMin() >= v || (x->getStartMax() < v && present);
    case 3:
      return v >= x->getStartMax() || (v < x->getStartMin() && present);
    case 4:
      return x->getEndMin() >= v || (x->getEndMax() < v && present);
    case 5:
      return v >= x->getEndMax() || (v < x->getEndMin() && present);
    default:
      return false;
  }
}

void KivsWarmStartOracleI::applyDecision(ZovsSchedulerI* scheduler, std::int64_t i) {
  // The order must match the kind numbers written by collectDecisions, as the kind is used as the
  // index.
  static constexpr std::int32_t Kinds[] = {ZovsDecideSetPresent,  ZovsDecideSetAbsent, ZovsDecideSetStartMin,
                                           ZovsDecideSetStartMax, ZovsDecideSetEndMin, ZovsDecideSetEndMax};
  const std::int64_t kind = decisionKind_[i];
  if (kind < 0 || kind > 5) return;
  scheduler->applyObjectDecision(scheduler->getInterval(decisionInterval_[i]), Kinds[kind], decisionValue_[i]);
}

// Takes a snapshot of the current domains by registry index and recounts the fixed intervals,
// which lets the LP step be skipped when nothing is open.
void KivsWarmStartOracleI::storeRanges(ZovsSchedulerI* scheduler) {
  const std::int64_t n = scheduler->getNumberOfIntervals();
  reserveRanges(n);
  fixedCount_ = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const ZovsIntervalVarI* x = scheduler->getInterval(i);
    if (warmIsFixed(x)) ++fixedCount_;
    if (x->isAbsent()) {
      presenceMin_[i] = presenceMax_[i] = 0;
      // An absent interval gets the widest time window, so only its presence range of 0..0 says
      // anything about it.
      startMin_[i] = endMin_[i] = -Bound;
      startMax_[i] = endMax_[i] = Bound;
      continue;
    }
    presenceMin_[i] = x->isPresent() ? 1 : 0;
    presenceMax_[i] = 1;
    startMin_[i] = static_cast<double>(x->getStartMin());
    startMax_[i] = static_cast<double>(x->getStartMax());
    endMin_[i] = static_cast<double>(x->getEndMin());
    endMax_[i] = static_cast<double>(x->getEndMax());
  }
  rangeCount_ = n;
}

// Overrides the time window of one interval and leaves its presence range alone. If the number of
// intervals has changed, all ranges are stored afresh first, which discards earlier overrides.
void KivsWarmStartOracleI::setRange(ZovsSchedulerI* scheduler, const ZovsIntervalVarI* x, double sMin, double sMax,
                                    double eMin, double eMax) {
  if (rangeCount_ != scheduler->getNumberOfIntervals()) storeRanges(scheduler);
  const std::int64_t i = x->getRegistryIndex();
  startMin_[i] = sMin;
  startMax_[i] = sMax;
  endMin_[i] = eMin;
  endMax_[i] = eMax;
}

// Tightens the stored ranges with those of the relaxation and never widens a time window.
void KivsWarmStartOracleI::mergeRelaxation(ZovsSchedulerI* scheduler, const KivsOracleI* relaxation) {
  for (std::int64_t i = 0; i < rangeCount_ && i < scheduler->getNumberOfIntervals(); ++i) {
    const ZovsIntervalVarI* x = scheduler->getInterval(i);
    if (x->isAbsent()) continue;
    // Presence is taken over only while it is fully open; the exact comparison works because
    // storeRanges writes plain 0 and 1.
    if (presenceMin_[i] == 0 && presenceMax_[i] == 1) {
      presenceMin_[i] = relaxation->getPresenceMin(x);
      presenceMax_[i] = relaxation->getPresenceMax(x);
    }
    const double s1 = relaxation->getStartMin(x), s2 = relaxation->getStartMax(x);
    const double e1 = relaxation->getEndMin(x), e2 = relaxation->getEndMax(x);
    // Each bound is clamped to the opposite one so that a window cannot become empty. A stored
    // 10..30 against a relaxed 12.5..20 becomes 12.5..20, while against 40..50 it becomes 30..30.
    if (startMin_[i] < s1) startMin_[i] = std::min(s1, startMax_[i]);
    if (s2 < startMax_[i]) startMax_[i] = std::max(s2, startMin_[i]);
    if (e1 > endMin_[i]) endMin_[i] = std::min(e1, endMax_[i]);
    if (e2 < endMax_[i]) endMax_[i] = std::max(e2, endMin_[i]);
  }
}

namespace {

// Run on backtracking past a decision: when the decision failed (applied still 0) and its failure is
// the only one counted since the decision was made, the failure count goes back to what it was.
class ZovsZeroFailsI final : public ZovKSRGoalI {
public:
  ZovsZeroFailsI(ZovManagerI* m, std::int64_t before) : ZovKSRGoalI(m), before(before) {}
  ZovKSRGoalI* execute() override {
    // With 7 failures before the decision, a count of 8 goes back to 7; a count of 9 is left,
    // since other failures were counted too.
    if (applied == 0 && manager_->getNumberOfFails() == before + 1) manager_->failCountDown();
    return nullptr;
  }
  std::int64_t applied = 0;
  std::int64_t before;
};

// One decision, whose failure is not counted.
struct WarmSetRange {
  KivsWarmStartOracleI* oracle;
  ZovsSchedulerI* scheduler;
  std::int64_t index;
  ZovKSRGoalI* operator()(ZovManagerI* m) const {
    auto* zero = m->make<ZovsZeroFailsI>(m, std::max<std::int64_t>(0, m->getNumberOfFails()));
    // This must come before the decision is applied: a failing decision leaves this function at
    // once, and the goal has to be in place by then.
    m->addReversibleGoal(zero);
    oracle->applyDecision(scheduler, index);
    // Reached only when the decision did not fail, so backtracking past it later leaves the
    // failure count alone.
    zero->applied = 1;
    return nullptr;
  }
};

// Each decision that is not settled is tried in a nested search that keeps it when it holds; a
// decision that fails leaves the state and the failure count as they were.
struct WarmTryRanges {
  KivsWarmStartOracleI* oracle;
  ZovsSchedulerI* scheduler;
  ZovKSRGoalI* operator()(ZovManagerI* m) const {
    for (std::int64_t i = 0; i < oracle->getDecisionCount(); ++i) {
      // Tested just before each try, because the decisions kept so far may have settled this one.
      if (oracle->isDecisionSettled(scheduler, i)) continue;
      // The result is not looked at: a decision that fails is simply dropped and the loop goes on.
      m->solve(ZovMakeActionGoal(m, "ZovsWSOracleSetRange", WarmSetRange{oracle, scheduler, i}), false);
      if (m->isAborting()) m->fail();
    }
    return nullptr;
  }
};

// Runs as the second half of the goal in update, so that the ranges are read while the kept
// decisions are still in force.
struct WarmStoreRanges {
  KivsWarmStartOracleI* oracle;
  ZovsSchedulerI* scheduler;
  ZovKSRGoalI* operator()(ZovManagerI*) const {
    oracle->storeRanges(scheduler);
    return nullptr;
  }
};

}  // namespace

// With decisions to try, they are shuffled, tried one by one and the resulting domains stored, all
// within one nested search. Without any, the current domains are stored directly.
std::int64_t KivsWarmStartOracleI::update(ZovsSchedulerI* scheduler, KivSolutionI* solution, std::int64_t,
                                          std::int64_t) {
  ZovManagerI* m = scheduler->getManager();
  if (collectDecisions(scheduler, solution)) {
    shuffleDecisions(scheduler);
    ZovKSRGoalI* goal = ZovAnd(ZovMakeActionGoal(m, "ZovsWSOracleTryRanges", WarmTryRanges{this, scheduler}),
                               ZovMakeActionGoal(m, "ZovsWSOracleStoreRanges", WarmStoreRanges{this, scheduler}));
    if (!m->solve(goal, true)) m->fail();
  } else {
    storeRanges(scheduler);
  }
  markUpdated(m);
  return 0;
}

// The warm-start oracle is updated first because its ranges bound the LP, whose result is then
// merged back into that same oracle.
std::int64_t KivsWSLPTemporalRelaxationI::update(ZovsSchedulerI* scheduler, KivSolutionI* solution, std::int64_t,
                                                 std::int64_t) {
  target_ = ZovsGetWarmStartOracle(scheduler);
  target_->update(scheduler, solution, 1, 0);
  // When every interval is fixed there is nothing left to tighten, so the LP is not solved.
  if (target_->getRangeCount() != target_->getFixedCount()) {
    relaxation_ = ZovsGetTemporalRelaxation(scheduler, false);
    // A nonzero status leaves the warm-start ranges as they are.
    if (relaxation_->solveWithBounds(scheduler, target_) == 0) target_->mergeRelaxation(scheduler, relaxation_);
  }
  markUpdated(scheduler->getManager());
  return 0;
}

// The oracle is created on first use and then shared through slot 3. The cast relies on that slot
// holding no other type of oracle.
KivsWarmStartOracleI* ZovsGetWarmStartOracle(ZovsSchedulerI* scheduler) {
  if (KivsOracleI* existing = scheduler->getOracle(3)) return static_cast<KivsWarmStartOracleI*>(existing);
  ZovManagerI* m = scheduler->getManager();
  void* memory = ZovsPersistentAllocator(m)->allocate(sizeof(KivsWarmStartOracleI));
  if (!memory) throw std::bad_alloc();
  auto* oracle = new (memory) KivsWarmStartOracleI(m);
  scheduler->setOracle(3, oracle);
  return oracle;
}

// Same scheme with slot 4, which must likewise be kept for this type.
KivsWSLPTemporalRelaxationI* ZovsGetWSLPTemporalRelaxation(ZovsSchedulerI* scheduler) {
  if (KivsOracleI* existing = scheduler->getOracle(4)) return static_cast<KivsWSLPTemporalRelaxationI*>(existing);
  ZovManagerI* m = scheduler->getManager();
  void* memory = ZovsPersistentAllocator(m)->allocate(sizeof(KivsWSLPTemporalRelaxationI));
  if (!memory) throw std::bad_alloc();
  auto* oracle = new (memory) KivsWSLPTemporalRelaxationI();
  scheduler->setOracle(4, oracle);
  return oracle;
}
