/*
 * Gives alleles their random draws, a measure of the remaining search space and a way to run a
 * goal under a temporary propagation limit. Solver access goes through one null check that throws.
 * A limited execution measures the space, solves, classifies the outcome in the context's counters
 * and then restores the old limit.
 */
#include "zovp/multipoint/alleles/allele_rules.h"

#include "kiv/random.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/base/iim_exceptions.h"
#include "zovp/solver/solver.h"

namespace {

KivCPI* alleleRulesSolver(KivCPI* solver) {
  if (!solver) throw KivKSRIIMEmptyHandleException("KivCP: using empty handle");
  return solver;
}

}  // namespace

bool KivAlleleHappens(KivCPI* solver, double p) {
  // Certainty is answered before the solver is touched, so p == 1.0 consumes no random number.
  if (p == 1.0) return true;
  return p > alleleRulesSolver(solver)->getRandom()->nextDouble();
}

std::int64_t KivAlleleRandom(KivCPI* solver, std::int64_t n) {
  return alleleRulesSolver(solver)->getRandom()->getInt(n);
}

std::uint64_t KivAlleleRandomCode(KivCPI* solver) {
  return static_cast<std::uint64_t>(KivAlleleRandom(solver, 2147483647));
}

std::int64_t KivAlleleModelSize(KivCPI* solver) {
  KivCPI* s = alleleRulesSolver(solver);
  return s->getNumberOfIntegerVariables() + s->getNumberOfIntervalSequenceVariables() +
         s->getNumberOfIntervalVariables();
}

double KivAlleleSearchMeasure(KivCPI* solver) { return alleleRulesSolver(solver)->getLogSearchSpace(); }

void KivCountAlleleExecution(const KivAlleleContext& context, bool success, double measureBefore) {
  KivAlleleExecutionCounters* counters = context.counters;
  if (!counters) return;
  if (!success)
    ++counters->failingGenes;
  else if (measureBefore > KivAlleleSearchMeasure(context.solver))
    ++counters->reducingGenes;
  else
    ++counters->intronGenes;
}

int KivAlleleExecuteUnderLimit(const KivAlleleContext& context, ZovKSRGoalI* goal, int restore) {
  KivCPI* solver = alleleRulesSolver(context.solver);
  if (!goal) throw KivKSRIIMEmptyHandleException("ZovGoal: using empty handle");
  ZovPropagationQueue* queue = solver->getManager()->getQueue();
  const std::int64_t oldLimit = queue->getLimit();
  // The limit scales with the model: 10 integer variables and 5 interval variables give 3 * 15 =
  // 45.
  queue->setLimit(3 * KivAlleleModelSize(solver), false);
  const double before = KivAlleleSearchMeasure(solver);
  // The nested solve returns on failure too (its failure does not leave it), so the old limit is
  // always put back.
  const bool result = solver->getManager()->solve(goal, restore != 0);
  // Counting reads the measure again, so it must come after the solve; a success that leaves the
  // measure unchanged counts as an intron.
  KivCountAlleleExecution(context, result, before);
  queue->setLimit(oldLimit, false);
  return result ? 1 : 0;
}
