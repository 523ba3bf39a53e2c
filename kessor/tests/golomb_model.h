// The Golomb ruler of n marks through the engine's distance constraints: marks in increasing order
// from 0, their pairwise differences as signed distances, all differences distinct (a global
// minimum distance of 1), the first difference below the last, the length minimised by search.
#pragma once

#include <cstdint>
#include <vector>

#include "zovp/constraints/arith/distance.h"
#include "zovp/constraints/cardinality/global_min_distance.h"
#include "zovp/kessor.h"

struct GolombResult {
  std::int64_t length = -1;
  std::int64_t solutions = 0;
  std::int64_t branches = 0;
  std::int64_t fails = 0;
  std::int64_t propagations = 0;
};

inline GolombResult solveGolomb(int marks, std::int32_t level) {
  ZovManagerI m;
  m.leaveEditMode();
  std::int64_t bound = static_cast<std::int64_t>(marks) * marks;
  std::vector<ZovKSRIntVarI*> x;
  x.push_back(ZovKSRIntVar(&m, 0, 0).getImpl());
  for (int i = 1; i < marks; ++i) x.push_back(ZovKSRIntVar(&m, 1, bound).getImpl());
  for (int i = 0; i + 1 < marks; ++i)
    m.add(ZovKSRLt(x[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(i + 1)]));
  std::int64_t pairs = static_cast<std::int64_t>(marks) * (marks - 1) / 2;
  ZovKSRIntVarArray diffs(&m, pairs);
  std::int64_t p = 0;
  ZovKSRIntExpI* first = nullptr;
  ZovKSRIntExpI* last = nullptr;
  for (int i = 0; i < marks; ++i)
    for (int j = i + 1; j < marks; ++j) {
      ZovKSRIntExpI* d = ZovKSRMakeAsymDistance(x[static_cast<std::size_t>(j)], x[static_cast<std::size_t>(i)]);
      // j - i differences at least 1 + 2 + ... + (j - i).
      d->setMin(static_cast<std::int64_t>(j - i) * (j - i + 1) / 2);
      if (i == 0 && j == 1) first = d;
      if (i == marks - 2 && j == marks - 1) last = d;
      diffs[p++] = d;
    }
  m.add(ZovKSRMakeAllMinDistance(diffs, 1, level));
  m.add(ZovKSRLt(first, last));
  ZovKSRIntExpI* criteria[] = {x.back()};
  auto* objective = m.make<ZovKSRObjective>(&m, ZovKSRObjective::Simple, 1, 1, criteria, nullptr);
  std::int64_t before = m.getNumberOfPropagations();
  ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, marks, x.data())));
  s->addObjectiveFilter(objective);
  GolombResult r;
  while (s->next()) {
    r.length = x.back()->getValue();
    ++r.solutions;
  }
  r.branches = m.getNumberOfBranches();
  r.fails = m.getNumberOfFails();
  s->end();
  r.propagations = m.getNumberOfPropagations() - before;
  return r;
}
