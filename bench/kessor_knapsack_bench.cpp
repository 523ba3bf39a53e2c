// A 0-1 knapsack of 30 and of 40 items solved to optimality by branch and bound, beside the same
// model in Gecode (linear constraints, branch and bound) when Gecode was found at configure time:
// thread CPU time, nodes, propagations and the ratio of the times (the model: kessor_bench_knapsack.h).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kessor_bench_knapsack.h"

// The item counts may be given as arguments (30 and 40 by default).
int main(int argc, char** argv) {
  std::vector<int> sizes = {30, 40};
  if (argc > 1) sizes.clear();
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  kessor_bench::printOptimumHeader();
  for (int n : sizes) {
    kessor_bench::Knapsack k = kessor_bench::makeKnapsack(n);
    char name[32];
    std::snprintf(name, sizeof name, "knapsack %d items", n);
    kessor_bench::Optimum e = kessor_bench::knapsackEngine(k);
    kessor_bench::printOptimum(name, "kessor", e, 0);
#ifdef KIV_HAVE_GECODE
    kessor_bench::Optimum g = kessor_bench::knapsackGecode(k);
    kessor_bench::printOptimum(name, "gecode", g, e.seconds / g.seconds);
#endif
  }
  return 0;
}
