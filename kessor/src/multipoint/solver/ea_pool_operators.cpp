/*
 * Moves offspring into an evolutionary solver's population and hands back the solutions that were
 * rejected or displaced. Both selectors work on pools owned by the solver, testing each offspring
 * for equality against the population and archive; one simply adds it, the other trades it for a
 * victim. The single result argument is overwritten as the loops advance, so it ends with the last
 * solution reported. A listener tells the solver about additions to a pool, and a factory serves
 * the first partial solution.
 */
#include "zovp/multipoint/solver/ea_pool_operators.h"

#include <limits>

#include "zovp/kernel/manager.h"
#include "zovp/multipoint/base/iim_exceptions.h"
#include "zovp/multipoint/solver/ea_decoder.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivKSRIIMKivEAPopulationListenerI, KivKSRListenerI)

KivKSRIIMKivEAPopulationListenerI::~KivKSRIIMKivEAPopulationListenerI() = default;

void KivKSRIIMKivEAPopulationListenerI::handleEvent(const KivKSREvent& event) {
  // The cast relies on this type test; events of other types are ignored.
  if (event.isType(KivKSRSolutionPool::AddedEvent::GetTypeInfo()))
    eaSolver_->onNewSolution(static_cast<const KivKSRSolutionPool::AddedEvent&>(event).getSolution());
}

KivTypeToken KivKSRIIMKivEAPopulationListenerI::getEventType(const KivKSRAnyPoolI*) const {
  return KivKSRSolutionPool::AddedEvent::GetTypeInfo();
}

KIV_RTTI_DEFINE_NAMED(KivKSRAddOffspringToPopulationI, KivEASolutionSelector, "KivKSRAddOffspringToPopulationI")
KIV_RTTI_DEFINE_NAMED(KivKSREASolverReplaceParentI, KivEASolutionSelector, "KivKSREASolverReplaceParentI")
KIV_RTTI_DEFINE(KivKSRIIMKivInvokeZovGoalOperatorI, KivKSRPoolOperatorI)

namespace ea_pool_operators {

bool sameObjective(const KivKSREASolverI* eaSolver, KivSolutionI* a, KivSolutionI* b) {
  const KivKSREvaluatorI<KivSolution>* objective = eaSolver->objectiveEvaluator;
  // Without an objective or an evaluator, objectives count as equal, which leaves the decision to
  // the remaining tests in KivEAAreEqual.
  if (!eaSolver->getSolver()->getObjective() || !objective) return true;
  return objective->evaluate(KivSolution(a), eaSolver->comparisonContext, nullptr) ==
         objective->evaluate(KivSolution(b), eaSolver->comparisonContext, nullptr);
}

bool isDuplicate(const KivKSREASolverI* eaSolver, KivSolutionI* offspring) {
  // Allowing duplicates skips both pool scans, so even a solution already in the population is
  // accepted again.
  if (eaSolver->getSettings().allowDuplicates) return false;
  return KivEAIsAlreadyIn(eaSolver, eaSolver->population, offspring) ||
         KivEAIsAlreadyIn(eaSolver, eaSolver->archive, offspring);
}

KivKSRSolutionPoolI* population(const KivKSREASolverI* eaSolver) {
  // Throwing here lets callers use the returned pool without a null check.
  if (!eaSolver->population) throw KivKSRIIMEmptyHandleException("KivKSRSolutionPool: using empty handle");
  return eaSolver->population;
}

// -1 when a comes before b by the comparator; a missing comparator orders nothing.
int order(const KivKSRComparatorI<KivSolution>* comparator, KivSolutionI* a, KivSolutionI* b, void* context) {
  return comparator ? comparator->compare(KivSolution(a), KivSolution(b), context, nullptr) : 0;
}

}  // namespace ea_pool_operators

bool KivEAAreEqual(const KivKSREASolverI* eaSolver, KivSolutionI* member, KivSolutionI* solution) {
  const KivEAIncompleteDecoderI* decoder = eaSolver->getSettings().decoder;
  // Different completions settle the matter before any objective is evaluated or solution contents
  // compared.
  if (decoder && decoder->getCompletion(member) != decoder->getCompletion(solution)) return false;
  if (!ea_pool_operators::sameObjective(eaSolver, member, solution)) return false;
  return member == solution || member->isEqual(solution);
}

bool KivEAIsAlreadyIn(const KivKSREASolverI* eaSolver, const KivKSRSolutionPoolI* pool, KivSolutionI* solution) {
  // A pool that was never created contains nothing, so isDuplicate works without an archive.
  if (!pool) return false;
  for (std::int64_t i = 0; i < pool->getSize(); ++i)
    if (KivEAAreEqual(eaSolver, static_cast<KivSolutionI*>(pool->get(i)), solution)) return true;
  return false;
}

// Returns true only if at least one offspring was a duplicate. The population grows during the
// loop, so duplicates within one batch are caught too: given equal candidates A and B, A is added,
// then B matches it and becomes the result.
bool KivKSRAddOffspringToPopulationI::select(KivSolution& result, const KivKSRSolutionPool& candidates, void*,
                                             KivKSRCacheSet*) const {
  KivKSRSolutionPoolI* population = ea_pool_operators::population(eaSolver_);
  bool reported = false;
  for (std::int64_t i = 0; i < candidates.getSize(); ++i) {
    KivSolutionI* offspring = candidates[i].getImpl();
    if (ea_pool_operators::isDuplicate(eaSolver_, offspring)) {
      result = KivSolution(offspring);
      reported = true;
    } else {
      population->add(offspring);
    }
  }
  return reported;
}

// Picks the solution to be replaced, or null when there are no candidates or only the protected
// one. Distance zero wins at once; otherwise invertedRanking decides, and the smaller distance to
// the offspring breaks ties.
KivSolutionI* KivKSREASolverReplaceParentI::findVictim(KivSolutionI* offspring,
                                                       const KivKSRSolutionPoolI* candidates) const {
  using ea_pool_operators::order;
  void* context = eaSolver_->comparisonContext;
  KivKSRSolutionPoolI* population = ea_pool_operators::population(eaSolver_);
  KivSolutionI* protectedMember = nullptr;
  if (population->getSize() > 0) {
    auto* best = static_cast<KivSolutionI*>(population->get(0));
    // A lone member is compared with itself, so a ranking that calls it equal to itself leaves it
    // replaceable.
    auto* second = population->getSize() > 1 ? static_cast<KivSolutionI*>(population->get(1)) : best;
    // The first member is protected only if it ranks strictly ahead of the second; on a tie
    // neither is spared.
    if (order(eaSolver_->ranking, best, second, context) < 0) protectedMember = best;
  }
  const KivEAEncodingI* encoding = eaSolver_->getSettings().encoding;
  KivSolutionI* victim = nullptr;
  double distance = std::numeric_limits<double>::infinity();
  for (std::int64_t i = 0; candidates && i < candidates->getSize() && distance > 0; ++i) {
    auto* candidate = static_cast<KivSolutionI*>(candidates->get(i));
    if (candidate == protectedMember) continue;
    // Without an encoding each distance is 0, so the first unprotected candidate becomes the
    // victim.
    const double d = encoding ? encoding->distance(offspring, candidate) : 0.0;
    if (d == 0) {
      victim = candidate;
      distance = 0;
      break;
    }
    const int o = victim ? order(eaSolver_->invertedRanking, candidate, victim, context) : -1;
    // With tied candidates at distances 3, 2 and 5, the second replaces the first and the third is
    // passed over.
    if (!victim || o < 0 || (o == 0 && d < distance)) {
      victim = candidate;
      distance = d;
    }
  }
  return victim;
}

bool KivKSREASolverReplaceParentI::select(KivSolution& result, const KivKSRSolutionPool& candidates, void*,
                                          KivKSRCacheSet*) const {
  KivKSRSolutionPoolI* population = ea_pool_operators::population(eaSolver_);
  // A lone offspring competes with the parents, a larger batch with the whole population. That
  // pool is read live, so an offspring added earlier in the batch can be a later victim.
  const KivKSRSolutionPoolI* victims = candidates.getSize() == 1 ? eaSolver_->parents : population;
  bool reported = false;
  for (std::int64_t i = 0; i < candidates.getSize(); ++i) {
    KivSolutionI* offspring = candidates[i].getImpl();
    // The victim is chosen before the offspring is added; otherwise the offspring could match
    // itself at distance zero.
    KivSolutionI* victim = findVictim(offspring, victims);
    reported = true;
    // With no victim, or for a duplicate, the offspring itself is handed back and the population
    // stays as it was.
    if (!victim || ea_pool_operators::isDuplicate(eaSolver_, offspring)) {
      result = KivSolution(offspring);
      continue;
    }
    population->add(offspring);
    result = KivSolution(victim);
    population->remove(victim);
  }
  return reported;
}

KivKSRIIMKivInvokeZovGoalOperatorI::~KivKSRIIMKivInvokeZovGoalOperatorI() = default;

ZovKSRPoolOperatorI* KivKSRIIMKivInvokeZovGoalOperatorI::extract(KivCPI* solver) const {
  return solver->getManager()->make<ZovIIMKivInvokeZovGoalOperatorI>(solver, goal_);
}

KivSolution KivEAPartialSolutionFactoryI::makeSolution() {
  // getPartialSolutions creates the pool on demand, so only emptiness needs a check; an empty pool
  // gives an empty solution handle.
  KivKSRSolutionPoolI* pool = eaSolver_->getPartialSolutions();
  return pool->getSize() > 0 ? pool->getSolution(0) : KivSolution();
}

KivSolution KivEAPartialSolutionFactoryI::makeSolution(const KivSolution&, KivCPI*) { return makeSolution(); }
