// Makes and ends 10^4 CP solver objects on one environment and reports the time per solver; then
// reads a parameter by id 10^7 times (the engine's table access).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "zovp/kessor.h"

int main(int argc, char** argv) {
  const long solvers = argc > 1 ? std::atol(argv[1]) : 10000;
  KivEnv env;
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  for (long i = 0; i < solvers; ++i) {
    KivCP cp(env);
    cp.end();
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("solvers made and ended: %ld, %.2f us per solver\n", solvers, seconds / solvers * 1e6);

  KivCP cp(env);
  const ZovParamManager* table = cp.getImpl()->getParameters();
  const long reads = 10000000;
  const KivInt ids[8] = {1, 9, 12, 24, 90, 1003, 1036, 1116};
  double sum = 0;
  start = Clock::now();
  for (long i = 0; i < reads; ++i) sum += table->getParameter(ids[i & 7])->value;
  seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("parameter reads by id: %ld, %.2f ns per read (sum %g)\n", reads, seconds / reads * 1e9, sum);
  cp.end();
  env.end();
  return 0;
}
