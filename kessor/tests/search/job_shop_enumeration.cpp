// The job shops' least measures by enumeration, compiled optimised (see kiv_component's
// TEST_OPTIMIZED): at -O0 under the sanitizers every element access of the relaxation below is a
// call, and the tests enumerate thousands of orders per shop.
#include "job_shop_enumeration.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <vector>

int testLeastOverOrders(const TestJobShop& shop, int (*combine)(int, int), int (*setup)(int, int)) {
  const int J = shop.jobs, M = shop.machines;
  std::vector<std::vector<int>> perms;
  std::vector<int> p(static_cast<std::size_t>(J));
  std::iota(p.begin(), p.end(), 0);
  do perms.push_back(p);
  while (std::next_permutation(p.begin(), p.end()));
  int best = std::numeric_limits<int>::max();
  std::vector<std::size_t> choice(static_cast<std::size_t>(M), 0);
  // Every choice of orders starts from zero starts; each machine's positions are all written again.
  std::vector<std::vector<int>> start(J, std::vector<int>(M, 0));
  std::vector<std::vector<int>> position(M, std::vector<int>(J));
  for (;;) {
    // Earliest starts by repeated relaxation; a cycle shows as no fixed point.
    for (std::vector<int>& row : start) std::fill(row.begin(), row.end(), 0);
    for (int m = 0; m < M; ++m)
      for (int k = 0; k < J; ++k) position[m][perms[choice[m]][k]] = k;
    bool feasible = true;
    for (int round = 0;; ++round) {
      if (round > J * M + 1) {
        feasible = false;
        break;
      }
      bool changed = false;
      for (int j = 0; j < J; ++j)
        for (int o = 0; o < M; ++o) {
          int s = o > 0 ? start[j][o - 1] + shop.ops[j][o - 1].second : 0;
          const int m = shop.ops[j][o].first;
          const int k = position[m][j];
          if (k > 0) {
            const int before = perms[choice[m]][k - 1];
            for (int q = 0; q < M; ++q)
              if (shop.ops[before][q].first == m)
                s = std::max(s, start[before][q] + shop.ops[before][q].second + (setup ? setup(before, j) : 0));
          }
          if (s != start[j][o]) {
            start[j][o] = s;
            changed = true;
          }
        }
      if (!changed) break;
    }
    if (feasible) {
      int value = 0;
      for (int j = 0; j < J; ++j) value = combine(value, start[j][M - 1] + shop.ops[j][M - 1].second);
      best = std::min(best, value);
    }
    int m = 0;
    while (m < M && ++choice[m] == perms.size()) choice[m++] = 0;
    if (m == M) break;
  }
  return best;
}
