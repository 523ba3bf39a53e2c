#include "zovp/multipoint/alleles/sequence_support.h"

#include "kiv/scheduling/interval_var.h"
#include "kiv/solution.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/multipoint/genomes/genomes.h"
#include "zovp/solver/solver.h"

double KivEAMutationProbability(const KivAlleleFactoryI* factory) {
  return factory->getGenomeFactory()->getMutationProbability();
}

double KivEAEncodingRatio(const KivAlleleFactoryI* factory) {
  return factory->getSolver()->getRandom()->nextDouble();
}

double KivEALearningRatio(const KivAlleleFactoryI*) { return 1.0; }

KivAlleleContext KivEAAlleleContext(const KivAlleleFactoryI* factory) {
  KivAlleleContext context;
  context.solver = factory->getSolver();
  return context;
}

void KivEAAppendLeaf(const KivAlleleFactoryI* factory, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus,
                     KivAlleleI* allele) {
  KivKSREALeafI* leaf = factory->makeLeaf(locus, allele);
  KivSharedObjectI::retain(leaf);
  forest->push(leaf);
}

KivRandomBaseI* KivEAGenerator(KivCPI* solver) { return solver->getRandom(); }

KivEAModelIntervals::KivEAModelIntervals(KivGenAlloc* memoryManager, ZovsIntervalVarI* const* engine,
                                         KivIntervalVarI* const* model, std::int64_t count)
    : table_(KivMemoryManager(memoryManager), 1, 2.0) {
  for (std::int64_t i = 0; model && i < count; ++i) table_.findOrInsert(engine[i], true)->value = model[i];
}

int KivEAPresenceIn(const KivSolution& solution, KivIntervalVarI* interval) {
  if (!interval) return -1;
  const KivIntervalVar x(interval);
  if (!solution.contains(x)) return -1;
  if (solution.isPresent(x)) return 1;
  return solution.isAbsent(x) ? 0 : -1;
}
