// Bin packing minimising the number of used bins through the kernel's search goals: the items (in
// the given order) assigned in turn to their lowest bin, each solution improving on the last.
#pragma once

#include <cstdint>
#include <vector>

#include "zovp/constraints/global/pack.h"
#include "zovp/kessor.h"

struct PackResult {
  std::int64_t bins = -1;
  std::int64_t solutions = 0;
  std::int64_t branches = 0;
  std::int64_t propagations = 0;
};

inline PackResult solveBinPacking(const std::vector<std::int64_t>& weights, std::int64_t capacity,
                                  std::int64_t maxBins) {
  ZovManagerI m;
  m.leaveEditMode();
  auto n = static_cast<std::int64_t>(weights.size());
  ZovKSRIntVarArray loads(&m, maxBins, 0, capacity), where(&m, n, 0, maxBins - 1);
  ZovKSRIntVarI* used = ZovKSRIntVar(&m, 0, maxBins).getImpl();
  m.add(ZovPack(loads, where, ZovKSRIntArray(&m, n, weights.data()), used));
  std::vector<ZovKSRIntVarI*> vars;
  for (std::int64_t i = 0; i < n; ++i) vars.push_back(where[i]->getIntVar());
  ZovKSRIntExpI* criteria[] = {used};
  auto* objective = m.make<ZovKSRObjective>(&m, ZovKSRObjective::Simple, 1, 1, criteria, nullptr);
  std::int64_t before = m.getNumberOfPropagations();
  ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, n, vars.data())));
  s->addObjectiveFilter(objective);
  PackResult r;
  while (s->next()) {
    r.bins = used->getValue();
    ++r.solutions;
  }
  r.branches = m.getNumberOfBranches();
  s->end();
  r.propagations = m.getNumberOfPropagations() - before;
  return r;
}
