// Replaying a genome: its distinct alleles applied pass by pass in the order of the search phases.
#include "zovp/multipoint/genomes/genome_execution.h"

#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/solver/solver.h"

ZovEAExecuteGenomeI::ZovEAExecuteGenomeI(KivCPI* solver, KivGenomeHolder* current)
    : ZovKSRGoalI(solver->getManager()), solver_(solver), current_(current) {}

std::int64_t ZovEAExecuteGenomeI::getPhaseCount() const { return solver_->getPhaseList().size; }

ZovKSRGoalI* ZovEAExecuteGenomeI::execute() {
  // The holder is read when the goal runs, not when it is built, so the genome may be set in
  // between.
  KivGenomeI* genome = current_->get();
  if (!genome) return nullptr;
  // Upper bound for both buffers: a leaf reached twice counts twice here, but the scanner writes
  // it once.
  const std::int64_t n = genome->getNumberOfLeaves();
  auto* remaining = static_cast<KivAlleleI**>(ZovHeapAlloc(sizeof(KivAlleleI*) * n, solver_->getHeap()));
  auto* kept = static_cast<KivAlleleI**>(ZovHeapAlloc(sizeof(KivAlleleI*) * n, solver_->getHeap()));
  std::int64_t m = 0;
  {
    // The inner block ends the scanner before the first allele executes, so its stack and table
    // are gone by then.
    KivGenomeAlleleScanner scanner(solver_, remaining);
    m = scanner.scan(genome) - remaining;
  }
  const std::int64_t phases = getPhaseCount();
  if (phases < 0) return nullptr;
  const bool ignorePhases = static_cast<std::int64_t>(solver_->getParameterValue(ZovParamMultiPointIgnorePhases)) != 0;
  // The bound is inclusive: with 3 phases, k runs from 0 to 3, and the last pass takes alleles
  // whose phase equals the count, as the base getPhase returns. When phases are ignored, pass 0
  // applies everything and m drops to 0.
  for (std::int64_t k = 0; k <= phases && m > 0; ++k) {
    std::int64_t left = 0;
    for (std::int64_t i = 0; i < m; ++i) {
      KivAlleleI* allele = remaining[i];
      if (ignorePhases || allele->getPhase() == k)
        allele->execute(0);
      else
        kept[left++] = allele;
    }
    // Swapping the two buffers makes the postponed alleles the next input, in unchanged order and
    // without copying.
    KivAlleleI** swap = remaining;
    remaining = kept;
    kept = swap;
    m = left;
  }
  return nullptr;
}

ZovKSRGoalI* ZovEAExecuteGenome(KivCPI* solver, KivGenomeHolder* current) {
  void* memory = ZovHeapAlloc(sizeof(ZovEAExecuteGenomeI), solver->getHeap());
  return new (memory) ZovEAExecuteGenomeI(solver, current);
}
