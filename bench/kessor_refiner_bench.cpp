// An infeasible model of 1,000 constraints whose only minimal conflict has 3 members
// (x0 + x1 >= 15, x0 <= 7, x1 <= 7, and 997 constraints xi <= 9 that take no part), refined by
// each of the four minimal-set algorithms: the sub-solver checks and the time of each.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/kessor.h"
#include "zovp/refiner/conflict_refiner.h"

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  const char* names[] = {"D", "AD", "SAAD", "LSAAD"};
  KivEnv env;
  KivModel model(env);
  std::vector<KivIntVar> x;
  for (int i = 0; i < n - 1; ++i) x.emplace_back(env, 0, 10);
  model.add(x[0] + x[1] >= 15);
  model.add(x[0] <= 7);
  model.add(x[1] <= 7);
  for (int i = 2; i < n - 1; ++i) model.add(x[i] <= 9);
  std::printf("constraints: %d\n", n);
  for (int algorithm = 0; algorithm < 4; ++algorithm) {
    KivCP cp(env);
    cp.getImpl()->setOut(env.getImpl()->getNullStream());
    cp.getImpl()->setParameterValue(66, algorithm);
    cp.getImpl()->extract(model.getImpl());
    auto start = std::chrono::steady_clock::now();
    ZovConflictRefiner* refiner = cp.getImpl()->getConflictRefiner();
    bool found = refiner->refineConflict();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    KivConstraintArray conflict(env, 0);
    KivIntArray statuses(env, 0);
    refiner->getConflict(conflict, statuses);
    std::printf("%-6s found %d, size %ld, sub-solver checks %ld, time %.3f s\n", names[algorithm], found ? 1 : 0,
                static_cast<long>(conflict.getSize()), static_cast<long>(refiner->getIterations()), seconds);
    cp.end();
  }
  env.end();
  return 0;
}
