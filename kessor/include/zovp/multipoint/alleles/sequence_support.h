// What the scheduling allele kinds (alternatives, sequences, precedences, objectives) share: the
// appending of a retained leaf to a forest, the draw of items for the forests of a synthesis, and
// the table from engine intervals to the model intervals that solutions hold.
#pragma once

#include <cstdint>

#include "kiv/memory.h"
#include "zovp/kernel/basic_hash_table.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/base/ea_containers.h"
#include "zovp/multipoint/base/ea_int_sets.h"
#include "zovp/multipoint/base/random_draws.h"
#include "zovp/multipoint/genomes/genomes.h"

class KivAlleleI;
class KivAlleleFactoryI;
class KivGenomeI;
class KivIntervalVarI;
class KivSolution;
struct KivEAEncodedInterval;
class ZovsIntervalVarI;

// Wraps the allele in a leaf of the locus, retains it for the forest and appends it.
void KivEAAppendLeaf(const KivAlleleFactoryI* factory, ZovEADoublingArray<KivGenomeI*>* forest, std::int64_t locus,
                     KivAlleleI* allele);

// The synthesis protocol: for each of the count forests in turn, while the items are not
// exhausted, max(1, binomial(learning ratio, itemCount)) items are drawn without replacement and
// handed to emit(item, forest).

// The model interval of each engine interval of a list (null for an engine interval without one).
class KivEAModelIntervals {
public:
  KivEAModelIntervals(KivGenAlloc* memoryManager, const KivEAEncodedInterval* intervals, std::int64_t count);
  KivIntervalVarI* find(const ZovsIntervalVarI* interval) const { return table_.find(interval); }

private:
  KivBasicHashTable<const ZovsIntervalVarI*, KivIntervalVarI*> table_;
};

// The solver's random generator.
KivRandomBaseI* KivEAGenerator(KivCPI* solver);

// Presence of a model interval in a solution: 1 present, 0 absent, -1 neither (or not held).
int KivEAPresenceIn(const KivSolution& solution, KivIntervalVarI* interval);

template <class Emit>
void KivEASynthesizeItems(const KivAlleleFactoryI* factory, KivCPI* solver, const ZovEAAnyIntSet& items,
                          ZovEADoublingArray<KivGenomeI*>* forests, std::int64_t count, std::int64_t itemCount,
                          Emit emit) {
  const double ratio = factory->synthesizeLearningRatio();
  for (std::int64_t f = 0; f < count && items.getCount() > 0; ++f) {
    std::int64_t m = randomBinomial(solver, ratio, itemCount);
    if (m < 1) m = 1;
    for (std::int64_t k = 0; k < m && items.getCount() > 0; ++k) {
      const std::int64_t item = items.randomMember(KivEAGenerator(solver));
      items.remove(item);
      emit(item, &forests[f]);
    }
  }
}
