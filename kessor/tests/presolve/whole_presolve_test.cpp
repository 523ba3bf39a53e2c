// The whole list of passes on a model written pairwise: n queens as differences between every two
// queens, their rising and their falling diagonals.
#include <sstream>

#include "presolve_support.h"

namespace {

// q[i] in 0..n-1; with `pairwise`, q[i] != q[j], q[i] + i != q[j] + j and q[i] - i != q[j] - j for
// every i < j, each diagonal term made anew; otherwise three all-different constraints.
std::vector<std::string> buildQueens(PresolveWorld& w, int n, bool pairwise) {
  std::vector<ZovLaObject*> q;
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    names.push_back("q" + std::to_string(i));
    q.push_back(w.var(names.back().c_str(), 0, n - 1));
  }
  auto shifted = [&](int i, int sign) { return ZovLaPlus::make(&w.m, q[i], w.c(sign * i)); };
  if (pairwise) {
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        w.add(ZovLaDiff::make(&w.m, q[i], q[j]));
        for (int sign : {1, -1}) {
          ZovLaObject* a = shifted(i, sign);
          w.add(ZovLaDiff::make(&w.m, a, shifted(j, sign)));
        }
      }
    return names;
  }
  std::vector<ZovLaObject*> up;
  std::vector<ZovLaObject*> down;
  for (int i = 0; i < n; ++i) up.push_back(shifted(i, 1));
  for (int i = 0; i < n; ++i) down.push_back(shifted(i, -1));
  for (auto* terms : {&q, &up, &down}) w.add(ZovLaAlldiff::make(&w.m, w.array(*terms)));
  return names;
}

TEST(WholePresolve, PairwiseQueensBecomeThreeAllDifferentAndSearchLikeThem) {
  constexpr int N = 8;
  PresolveWorld pairwise;
  std::vector<std::string> names = buildQueens(pairwise, N, true);
  CountingAllocator allocator;
  ZovLaModel* presolved = ZovLaPresolve(*pairwise.solver, pairwise.stats, pairwise.m, allocator);
  std::int64_t alldiff = 0;
  std::int64_t others = 0;
  for (ZovLaModel::AddedObjectIterator it(*presolved); it.ok(); ++it) {
    int op = (*it)->getOpCode();
    if (op == ZovLaOp_IntVar) continue;
    if (op == ZovLaOp_Alldiff) {
      ++alldiff;
      EXPECT_EQ((*it)->getArgument(0)->getArgumentCount(), N);
    } else {
      ++others;
    }
  }
  EXPECT_EQ(alldiff, 3);
  EXPECT_EQ(others, 0) << testing::PrintToString(pairwise.constraintsOf(*presolved));
  // The statistics line reports the differences eliminated and the constraints generated.
  EXPECT_GE(pairwise.stats.getEliminated(), 3 * N * (N - 1) / 2);
  EXPECT_EQ(pairwise.stats.getGenerated(), 3);
  std::ostringstream line;
  pairwise.stats.printSummary(line);
  EXPECT_NE(line.str().find("3 constraints generated"), std::string::npos) << line.str();

  PresolveWorld direct;
  buildQueens(direct, N, false);
  ZovLaModel* presolvedDirect = ZovLaPresolve(*direct.solver, direct.stats, direct.m, allocator);
  EngineEnumeration fromPairs = enumerateWithEngine(pairwise.env, *presolved, names);
  EngineEnumeration fromAllDiff = enumerateWithEngine(direct.env, *presolvedDirect, names);
  EXPECT_EQ(fromPairs.found.size(), 92u);
  EXPECT_EQ(fromPairs.found, fromAllDiff.found);
  EXPECT_EQ(fromPairs.branches, fromAllDiff.branches);
  ZovDeleteLaModel(allocator, presolved);
  ZovDeleteLaModel(allocator, presolvedDirect);
  EXPECT_EQ(allocator.live, 0);
}

}  // namespace
