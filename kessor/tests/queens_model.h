// n queens in the engine run directly: q[i] in 0..n-1 with all-different constraints over q, q + i
// and q - i at an inference level, every solution enumerated by the generate goal (first unbound
// variable, smallest value).
#pragma once

#include <cstdint>
#include <vector>

#include "zovp/kessor.h"

struct QueensResult {
  std::int64_t solutions = 0;
  std::int64_t branches = 0;
  std::int64_t propagations = 0;
};

inline QueensResult solveQueens(int n, std::int32_t level) {
  ZovManagerI m;
  m.leaveEditMode();
  std::vector<ZovKSRIntVarI*> q;
  ZovKSRIntVarArray a(&m, n), b(&m, n), c(&m, n);
  for (int i = 0; i < n; ++i) {
    q.push_back(ZovKSRIntVar(&m, 0, n - 1).getImpl());
    a[i] = q.back();
    b[i] = ZovMakeShiftedVar(q.back(), i);
    c[i] = ZovMakeShiftedVar(q.back(), -i);
  }
  for (ZovKSRIntVarArray* array : {&a, &b, &c}) m.add(ZovKSRMakeAllDiffWithLevel(*array, level));
  std::int64_t before = m.getNumberOfPropagations();
  ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, n, q.data())));
  QueensResult r;
  while (s->next()) ++r.solutions;
  r.branches = m.getNumberOfBranches();
  s->end();
  r.propagations = m.getNumberOfPropagations() - before;
  return r;
}
