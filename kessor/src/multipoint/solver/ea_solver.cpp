/*
 * Holds the run-time state of an evolutionary solver: its pools, its table of extracted
 * components, its learners and the set of best solutions. It works from its own copy of the
 * settings and creates some objects only when first asked for. Best solutions pass through a
 * non-dominated insertion, after which the recorded criteria tops are updated and the pool is cut
 * to capacity. Teardown follows a fixed order because the pools, the life monitor and the listener
 * depend on one another.
 */
#include "zovp/multipoint/solver/ea_solver.h"

#include <algorithm>

#include "zovp/multipoint/base/iim_exceptions.h"
#include "zovp/multipoint/base/shared_objects.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/solver/ea_decoder.h"
#include "zovp/multipoint/solver/ea_pool_operators.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivKSREASolverI, KivExtensibleRttiMemoryManagerObjectI)

namespace ea_solver {

KivEALearnerHostI* hostOf(KivCPI* solver) { return solver->getCurrentEASolver(); }

// Takes the pointer by reference so that the solver's own member becomes null and later teardown
// steps cannot reach a deleted pool.
void releasePool(KivKSRSolutionPoolI*& pool) {
  delete pool;
  pool = nullptr;
}

// The evolutionary solver's equality of two solutions, as the non-dominated insertion asks it.
class Equality : public KivKSRSolutionEqualityI {
public:
  explicit Equality(const KivKSREASolverI* eaSolver) : eaSolver_(eaSolver) {}
  bool areEqual(const KivSolution& a, const KivSolution& b) const override {
    return KivEAAreEqual(eaSolver_, a.getImpl(), b.getImpl());
  }

private:
  // Not owned; the adapter must not outlive the solver, and insertBestSolution uses it as a
  // temporary.
  const KivKSREASolverI* eaSolver_;
};

// Drops members until the pool holds at most cap: the infeasible ones first (in index order),
// then the oldest. Without a decoder nothing is known to be infeasible.
void trim(KivKSRSolutionPoolI* pool, const KivEAIncompleteDecoderI* decoder, std::int64_t cap) {
  if (decoder) {
    std::int64_t i = 0;
    // After a removal the index stays put, since the next member moves into that place. With cap 3
    // and five members, infeasible at 1 and 4, both are dropped and the three feasible ones
    // remain.
    while (i < pool->getSize() && pool->getSize() > cap) {
      if (decoder->isFeasible(pool->getSolution(i).getImpl()))
        ++i;
      else
        pool->removeAt(i);
    }
  }
  while (pool->getSize() > cap) pool->removeAt(0);
}

// A new best starts the tops of the criteria's spans afresh; a solution added beside the members
// raises them to its own.
void widenBestSpanTop(std::vector<double>& top, const KivSolutionI* solution, bool newBest) {
  const KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(solution);
  // A named local, so that the reference below stays valid for the whole call when the solution
  // carries no data.
  const std::vector<double> none;
  const std::vector<double>& high = data ? data->objectiveHigh : none;
  if (newBest) {
    top = high;
  } else if (top.size() != high.size()) {
    // Tops of different length cannot be matched by criterion, so they are discarded. Once cleared
    // they stay empty until a new best supplies fresh ones.
    top.clear();
  } else {
    // For example, tops {5, 9} and a solution with {7, 4} give {7, 9}.
    for (std::size_t i = 0; i < top.size(); ++i) top[i] = std::max(top[i], high[i]);
  }
}

}  // namespace ea_solver

KivKSREASolverI::KivKSREASolverI(KivGenAlloc* memoryManager, const KivKSREASettings& settings)
    : KivExtensibleRttiMemoryManagerObjectI(memoryManager),
      settings_(memoryManager, settings),
      timer(KivMemoryManager(memoryManager)),
      componentTable_(KivMemoryManager(memoryManager), 2) {
  KivSetEALearnerHostResolver(&ea_solver::hostOf);
  populationListener = new (memoryManager) KivKSRIIMKivEAPopulationListenerI(memoryManager, this);
}

KivKSREASolverI::~KivKSREASolverI() {
  // The pools first: their end events reach the life monitor while it still watches them.
  for (KivKSRSolutionPoolI** pool : {&population, &archive, &acceptable, &bestSolutions, &previousBestSolutions,
                                     &parents, &deads, &partialSolutions, &birthingPool, &synthesize})
    ea_solver::releasePool(*pool);
  // Must come after the pools are released and flush before deleting, so that the dropped pool's
  // elements are ended while the monitor still exists.
  if (lifeMonitor) {
    flushLifeMonitor();
    delete lifeMonitor;
    lifeMonitor = nullptr;
  }
  delete populationListener;
  populationListener = nullptr;
  delete delayedLearnerSet;
  delayedLearnerSet = nullptr;
  delete settings_.encoding;
  settings_.encoding = nullptr;
  // These are the clones made when the settings were copied, so deleting them leaves the caller's
  // entries intact.
  for (std::int64_t i = 0; i < settings_.extraEntries.getSize(); ++i) delete settings_.extraEntries.at(i).value;
  settings_.extraEntries.clear();
  // Unregisters only itself; another evolutionary solver may have become current since. Without
  // this, hostOf would return a deleted object.
  if (settings_.cp && settings_.cp->getCurrentEASolver() == this) settings_.cp->setCurrentEASolver(nullptr);
}

ZovEAComponentI* KivKSREASolverI::findComponent(const KivEAComponentI* component) const {
  return componentTable_.find(component);
}

ZovEAComponentI* KivKSREASolverI::getComponent(const KivEAComponentI* component) const {
  ZovEAComponentI* engine = findComponent(component);
  // Unlike findComponent, which returns null for an unknown component, this throws, so callers can
  // use the result directly.
  if (!engine) throw NotExtractedException();
  return engine;
}

void KivKSREASolverI::setComponent(const KivEAComponentI* component, ZovEAComponentI* engine) {
  auto* entry = componentTable_.findOrInsert(component, true);
  // The slot must be passed to savePointer before the assignment, while it still holds the
  // previous engine.
  getMemoryManagerImpl()->savePointer(&entry->value);
  entry->value = engine;
}

KivSharedObjectMemoryManagerI* KivKSREASolverI::getSharedObjectMemoryManager() const {
  return KivSharedObjectMemoryManagerI::get(settings_.cp);
}

bool KivKSREASolverI::isSynthesizePoolEmpty() const { return !synthesize || synthesize->getSize() == 0; }

KivDelayedLearnerSetI* KivKSREASolverI::getOrMakeDelayedLearnerSet() {
  if (!delayedLearnerSet) {
    delayedLearnerSet = new KivDelayedLearnerSetI(getMemoryManager());
    // The configured learners are added only at creation; learners set afterwards do not enter an
    // existing delayed set.
    if (settings_.learners) delayedLearnerSet->getLearnerSet().addAll(*settings_.learners);
  }
  return delayedLearnerSet;
}

KivKSRSolutionPoolI* KivKSREASolverI::getPartialSolutions() {
  if (!partialSolutions)
    partialSolutions = new (getMemoryManagerImpl()) KivKSRSolutionPoolI(getMemoryManagerImpl(), "partialSolutions");
  return partialSolutions;
}

void KivKSREASolverI::flushLifeMonitor() {
  if (lifeMonitor) lifeMonitor->getDroppedPool()->endElements();
}

void KivKSREASolverI::emptyPool(KivKSRSolutionPoolI* pool) {
  // With a life monitor, members are only cleared from the pool; without one, their elements are
  // ended right here. The pool must not be null.
  if (lifeMonitor)
    pool->clear();
  else
    pool->endElements();
}

KivKSREASolverI* KivCurrentEASolver(const KivCPI* solver) { return solver ? solver->getCurrentEASolver() : nullptr; }

void KivSetCurrentEASolver(KivCPI* solver, KivKSREASolverI* eaSolver) { solver->setCurrentEASolver(eaSolver); }

KivAlleleContext KivEAAlleleContextOf(KivCPI* solver) {
  KivKSREASolverI* eaSolver = KivCurrentEASolver(solver);
  // With no current evolutionary solver the context is still usable for its solver, but its gene
  // counters are null.
  return eaSolver ? KivAlleleContext{solver, eaSolver->getGeneCounters()} : KivAlleleContext{solver, nullptr};
}

// Returns the insertion's code unchanged. Code 3 restarts the criteria tops from this solution,
// code 2 widens them and trims the pool, and other codes do neither.
int KivKSREASolverI::insertBestSolution(KivSolutionI* solution) {
  if (!bestSolutions) throw KivKSRIIMEmptyHandleException("KivKSRSolutionPool: using empty handle");
  const KivKSRAnyComparatorI* comparator = fitness;
  // The solver's own fitness comparator takes precedence; the pool's default is the fallback.
  if (!comparator) comparator = bestSolutions->getDefaultComparator();
  const int result = insertNonDominated(ea_solver::Equality(this), KivSolution(solution), bestSolutions, comparator);
  if (result == 2 || result == 3) ea_solver::widenBestSpanTop(bestSpanTop, solution, result == 3);
  // Trimming comes after the tops are widened and does not lower them, so they may exceed what the
  // remaining members reach. An infeasible newcomer can itself be dropped here while the caller
  // still receives 2.
  if (result == 2) ea_solver::trim(bestSolutions, settings_.decoder, settings_.bestSolutionsCapacity);
  return result;
}
