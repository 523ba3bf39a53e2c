// The pools and selectors of the multi-point search: insertion and sorting of n solutions in a
// pool against std::vector and std::sort on the same order, and the three selection rules, per
// operation, for three sizes a factor 4 apart.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "kiv/env.h"
#include "kiv/solution.h"
#include "zovp/multipoint/evaluators/evaluators.h"
#include "zovp/multipoint/evaluators/selectors.h"
#include "zovp/multipoint/pools/pools.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Solution values from a table indexed by the solution's place in a side vector.
class BenchValues : public KivKSREvaluatorI<KivSolution> {
public:
  explicit BenchValues(KivGenAlloc* m) : KivKSREvaluatorI<KivSolution>(m) {}
  using KivKSREvaluatorI<KivSolution>::compute;
  double compute(const KivSolution& s, void*, KivKSRCacheSet*) const override { return values.at(s.getImpl()); }
  std::map<KivSolutionI*, double> values;
};

void run(std::int64_t n) {
  KivEnv env;
  KivGenAlloc* m = env.getImpl()->getAllocator();
  env.getImpl()->getRandom()->reSeed(130);
  std::vector<KivSolution> solutions;
  {
    BenchValues values(m);
    for (std::int64_t i = 0; i < n; ++i) {
      solutions.emplace_back(env);
      values.values[solutions.back().getImpl()] = static_cast<double>((i * 7919) % n);
    }
    KivKSRLessThanComparatorI<KivSolution> order(&values);

    auto start = std::chrono::steady_clock::now();
    KivKSRSolutionPoolI pool(m);
    for (const KivSolution& s : solutions) pool.add(s);
    double poolAdd = secondsSince(start);
    start = std::chrono::steady_clock::now();
    std::vector<KivSolutionI*> vec;
    for (const KivSolution& s : solutions) vec.push_back(s.getImpl());
    double vectorAdd = secondsSince(start);

    KivKSRSolutionPoolI uncached(m);
    for (const KivSolution& s : solutions) uncached.add(s);
    start = std::chrono::steady_clock::now();
    uncached.sort(&order, nullptr);
    double poolSortUncached = secondsSince(start);
    uncached.clear();
    KivKSRCacheSet cacheSet(m);
    cacheSet.addCache(&values, values.makeCache(m, 0));
    start = std::chrono::steady_clock::now();
    pool.sort(&order, &cacheSet);
    double poolSort = secondsSince(start);
    start = std::chrono::steady_clock::now();
    std::sort(vec.begin(), vec.end(), [&](KivSolutionI* a, KivSolutionI* b) {
      KivSolution x(a), y(b);
      return order.isBetterThan(&x, &y, nullptr, &cacheSet);
    });
    double vectorSort = secondsSince(start);

    const int selections = 200;
    KivKSRSolutionPool handle(&pool);
    KivRandomSelectorI<KivSolution, KivKSRSolutionPool> random(m, nullptr);
    KivRouletteWheelSelectorI<KivSolution, KivKSRSolutionPool> roulette(m, &values, nullptr);
    KivConstantSolutionPoolEvaluatorI size(m, 4.0);
    KivDynamicTournamentSelectorI<KivSolution, KivKSRSolutionPool> tournament(m, &size, &order, nullptr);
    double perRule[3];
    const KivSelectorI<KivSolution, KivKSRSolutionPool>* rules[3] = {&random, &roulette, &tournament};
    for (int r = 0; r < 3; ++r) {
      KivSolution out;
      start = std::chrono::steady_clock::now();
      for (int i = 0; i < selections; ++i) rules[r]->select(out, handle, nullptr, nullptr);
      perRule[r] = secondsSince(start) / selections;
    }
    std::printf(
        "n=%-7lld add: pool %8.1f ns  vector %8.1f ns | sort: pool %8.1f ns  std::sort %8.1f ns (per element)\n",
        static_cast<long long>(n), 1e9 * poolAdd / n, 1e9 * vectorAdd / n, 1e9 * poolSort / n, 1e9 * vectorSort / n);
    std::printf("           sort without a cache set: pool %8.1f ns per element\n", 1e9 * poolSortUncached / n);
    std::printf("           select (per operation): random %9.1f us  roulette %9.1f us  tournament(4) %9.1f us\n",
                1e6 * perRule[0], 1e6 * perRule[1], 1e6 * perRule[2]);
    pool.clear();
  }
  for (KivSolution& s : solutions) s.end();
  env.end();
}

}  // namespace

int main() {
  std::printf("multi-point pools and selectors (ours beside std::vector / std::sort)\n");
  for (std::int64_t n : {6250, 25000, 100000}) run(n);
  return 0;
}
