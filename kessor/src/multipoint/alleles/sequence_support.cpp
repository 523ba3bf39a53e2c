#include "zovp/multipoint/alleles/sequence_support.h"

#include "kiv/scheduling/interval_var.h"
#include "kiv/solution.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/multipoint/encoding/tree_encoding.h"
#include "zovp/multipoint/genomes/genomes.h"
#include "zovp/solver/solver.h"

void KivEAAppendLeaf(const KivAlleleFactoryI* factory, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus,
                     KivAlleleI* allele) {
  KivKSREALeafI* leaf = factory->makeLeaf(locus, allele);
  KivSharedObjectI::retain(leaf);
  forest->push(leaf);
}

KivRandomBaseI* KivEAGenerator(KivCPI* solver) { return solver->getRandom(); }

KivEAModelIntervals::KivEAModelIntervals(KivGenAlloc* memoryManager, const KivEAEncodedInterval* intervals,
                                         std::int64_t count)
    : table_(KivMemoryManager(memoryManager), 1, 2.0) {
  for (std::int64_t i = 0; i < count; ++i)
    if (intervals[i].model) table_.findOrInsert(intervals[i].engine, true)->value = intervals[i].model;
}

int KivEAPresenceIn(const KivSolution& solution, KivIntervalVarI* interval) {
  if (!interval) return -1;
  const KivIntervalVar x(interval);
  if (!solution.contains(x)) return -1;
  if (solution.isPresent(x)) return 1;
  return solution.isAbsent(x) ? 0 : -1;
}
