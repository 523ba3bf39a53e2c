/*
 * Gives the scheduling search estimates of when intervals start and end and of their presence.
 * ZovsRequestOracle maps a kind number to an oracle and runs its update while the scheduler has
 * that kind as not started; later requests get the oracle back as it is. The solution-based oracle
 * copies a saved solution into three arrays indexed by registry index, and answers with open times
 * and presence 0 past their filled part. Its update ends by notifying the dependents chained on
 * the oracle.
 */
#include "zovp/search/sched_oracle.h"

#include <new>

#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/lp_relaxation.h"
#include "zovp/search/warm_start.h"
#include "zovp/solver/solver.h"
#include "zovp/solver/stage_entries.h"

namespace {
constexpr double TimeBound = 4503599627370494.0;  // 2^52 - 2
}  // namespace

KivsOracleI::ValueException::ValueException() : KivException("Unbound value in oracle producing a range.") {}

KivsOracleI::DependentI::~DependentI() = default;

KivsOracleI::~KivsOracleI() = default;

void KivsOracleI::display(std::ostream&) const {}

// The flag is saved and set once, but the dependents are told on each call, even when updated_ is
// already 1. The save must precede the write, or the value kept for restoring would be 1.
void KivsOracleI::markUpdated(ZovManagerI* manager) {
  if (updated_ == 0) {
    manager->saveValue(&updated_);
    updated_ = 1;
  }
  for (DependentI* d = dependents_; d; d = d->nextDependent) d->oracleUpdated(this);
}

// Appends at the tail, so dependents hear of an update in the order they were added. The link
// lives in the dependent itself, so it may be in one oracle's list only, and only once.
void KivsOracleI::addDependent(DependentI* dependent) {
  dependent->nextDependent = nullptr;
  if (lastDependent_)
    lastDependent_->nextDependent = dependent;
  else
    dependents_ = dependent;
  lastDependent_ = dependent;
}

void KivsOracleI::throwUnboundValue() { throw ValueException(); }

// ---------------------------------------------------------------------------------------------
// The solution-based oracle. Its arrays live on the manager's general heap, as the oracle does:
// both outlast the branches of the search.

void KivsSolutionBasedOracleI::end() {
  presence_ = start_ = end_ = nullptr;
  // -1 is below any count, so the next reserve allocates even for n = 0.
  capacity_ = -1;
  count_ = -1;
}

// Growing discards the old values instead of copying them; update then fills the fresh arrays from
// the solution.
void KivsSolutionBasedOracleI::reserve(std::int64_t n) {
  if (capacity_ >= n) return;
  end();
  const std::uint64_t bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1)) * sizeof(double);
  presence_ = static_cast<double*>(manager_->getGeneralHeap()->allocate(bytes));
  start_ = static_cast<double*>(manager_->getGeneralHeap()->allocate(bytes));
  end_ = static_cast<double*>(manager_->getGeneralHeap()->allocate(bytes));
  for (std::int64_t i = 0; i < n; ++i) {
    presence_[i] = 0.0;
    start_[i] = -TimeBound;
    end_[i] = TimeBound;
  }
  capacity_ = n;
}

double KivsSolutionBasedOracleI::start(const ZovsIntervalVarI* x) const {
  std::int64_t i = x->getRegistryIndex();
  return i < count_ ? start_[i] : -TimeBound;
}
double KivsSolutionBasedOracleI::endOf(const ZovsIntervalVarI* x) const {
  std::int64_t i = x->getRegistryIndex();
  return i < count_ ? end_[i] : TimeBound;
}
double KivsSolutionBasedOracleI::presence(const ZovsIntervalVarI* x) const {
  std::int64_t i = x->getRegistryIndex();
  return i < count_ ? presence_[i] : 0.0;
}

// A null solution means the one remembered from an earlier call. Intervals that the solution does
// not match, or that are absent in the engine, keep what the arrays held.
std::int64_t KivsSolutionBasedOracleI::update(ZovsSchedulerI* scheduler, KivSolutionI* solution, std::int64_t,
                                              std::int64_t) {
  if (solution) solution_ = solution;
  const std::int64_t n = scheduler->getNumberOfIntervals();
  reserve(n);
  count_ = n;
  KivCPI* cp = manager_->getSolver();
  if (solution_ && cp) {
    for (KivSavedIntervalIterator it{KivSolution(solution_)}; it.ok(); ++it) {
      ZovsIntervalVarI* x = cp->findEngineInterval(*it);
      if (!x || x->isAbsent()) continue;
      const std::int64_t i = x->getRegistryIndex();
      KivSavedIntervalI* saved = it.getElement();
      if (saved->isPresent()) {
        presence_[i] = 1.0;
        start_[i] = static_cast<double>(saved->getStartMin());
        end_[i] = static_cast<double>(saved->getEndMin());
      } else {
        presence_[i] = 0.0;
        start_[i] = -TimeBound;
        end_[i] = TimeBound;
      }
    }
  }
  markUpdated(manager_);
  return 0;
}

// Kinds other than 1 to 4 give null, which the set-statuses search takes as having no oracle.
KivsOracleI* ZovsRequestOracle(ZovsSchedulerI* scheduler, int kind) {
  if (kind == 1) {
    // The LP relaxation: an infeasible or interrupted update fails the branch.
    KivsLPTemporalRelaxationI* relaxation = ZovsGetTemporalRelaxation(scheduler, false);
    if (!scheduler->isOracleStarted(kind)) {
      const std::int64_t result = relaxation->update(scheduler, nullptr, 1, 0);
      scheduler->markOracleStarted(kind);
      if (result == 1 || result == 3) scheduler->getManager()->fail();
    }
    return relaxation;
  }
  if (kind == 3 || kind == 4) {
    // The warm starts, towards the default search's starting point.
    KivsOracleI* oracle = kind == 3 ? static_cast<KivsOracleI*>(ZovsGetWarmStartOracle(scheduler))
                                    : static_cast<KivsOracleI*>(ZovsGetWSLPTemporalRelaxation(scheduler));
    if (!scheduler->isOracleStarted(kind)) {
      KivCPI* cp = scheduler->getManager()->getSolver();
      const KivSolutionI* start = cp ? ZovGetStartingPoint(cp->getDefaultSearch()) : nullptr;
      oracle->update(scheduler, const_cast<KivSolutionI*>(start), 1, 0);
      scheduler->markOracleStarted(kind);
    }
    return oracle;
  }
  if (kind != 2) return nullptr;
  KivsOracleI* oracle = scheduler->getOracle(kind);
  if (!oracle) {
    ZovManagerI* m = scheduler->getManager();
    // Built in place on the general heap and registered with the scheduler, so that later requests
    // find this object and the values in it.
    oracle = new (m->getGeneralHeap()->allocate(sizeof(KivsSolutionBasedOracleI))) KivsSolutionBasedOracleI(m);
    scheduler->setOracle(kind, oracle);
  }
  if (!scheduler->isOracleStarted(kind)) {
    oracle->update(scheduler, nullptr, 1, 0);
    scheduler->markOracleStarted(kind);
  }
  return oracle;
}
