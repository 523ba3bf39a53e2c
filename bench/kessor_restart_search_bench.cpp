// The automatic search (the restart search) beside the depth-first default search and Gecode's
// branch and bound on the Golomb rulers of 8 marks up to the largest asked (9 by default; optima 34,
// 44, 55), written with the modelling layer and solved without goal by one worker: the length found, whether it was
// proved optimal, the branches and fails, the thread CPU seconds of the solve, and for the restart search the dives,
// proofs, the share of the fails spent proving and the statistics of every restart strategy (its
// starts, completions, dives, mean and best dive depth and learned score). A time limit (60 s by default) keeps a run
// that does not finish from holding the others up; such a run reports status "limit".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../kessor/tests/modelling_search_models.h"
#include "kessor_bench_gecode.h"
#include "kessor_bench_parameters.h"
#include "kessor_restart_statistics.h"
#include "zovp/kernel/manager.h"
#include "zovp/solver/parameters.h"

#ifdef KIV_HAVE_GECODE
#include "kessor_bench_gecode_models.h"
#endif

namespace {

struct Run {
  std::int64_t best = -1;
  kessor_bench::SearchFigures figures;
  bool optimal = false;
  double seconds = 0;
};

// Parameters given by name on the command line (name=value), set on every solve after the bench's own.
kessor_bench::ParameterSettings extraParameters;

// One solve of the Golomb ruler with the default search of the given type (-1 automatic).
Run solveGolomb(int marks, KivInt searchType, double timeLimit) {
  KivEnv env;
  Run run;
  {
    KivModel model(env);
    modelGolomb(env, model, marks);
    KivCP cp(env);
    KivCPI* solver = cp.getImpl();
    cp.setParameterValue(ZovParamSearchType, searchType);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    cp.setParameterValue(ZovParamTimeLimit, timeLimit);
    // One worker: the figures are those of the sequential search, on the solving thread.
    cp.setParameterValue(ZovParamWorkers, 1);
    // No replay of the best solution after the search: it would prepare the default search again.
    cp.setParameterValue(29, 0);
    kessor_bench::applyParameters(solver, extraParameters);
    solver->extract(model.getImpl());
    const double t0 = kessor_bench::threadSeconds();
    if (cp.solve()) run.best = static_cast<std::int64_t>(cp.getObjValue());
    run.seconds = kessor_bench::threadSeconds() - t0;
    // Without the replay the solver leaves its status at feasible: the search ended by exhausting
    // its tree (the proof) or by the limit.
    run.optimal = run.best >= 0 && solver->getManager()->getAbortKind() == ZovManagerI::Exhausted;
    run.figures = kessor_bench::searchFigures(solver);
    cp.end();
    model.end();
  }
  env.end();
  return run;
}

void print(const char* model, const char* engine, const Run& r, double ratio) {
  std::printf("%-10s %-10s %5lld %-8s %12lld %12lld %8lld %7lld %9.3f", model, engine, static_cast<long long>(r.best),
              r.optimal ? "optimal" : "limit", static_cast<long long>(r.figures.branches),
              static_cast<long long>(r.figures.fails), static_cast<long long>(r.figures.restart.dives),
              static_cast<long long>(r.figures.restart.proofs), r.seconds);
  if (ratio > 0) std::printf("   ratio %.2f", ratio);
  std::printf("\n");
  kessor_bench::printRestartStatistics(model, engine, r.figures.restart);
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments: the largest ruler (9), the time limit of a run in seconds (60), then any number of
  // solver parameters as name=value (for example RestartProofEmphasis=0.5), given to every run.
  const int largest = argc > 1 ? std::atoi(argv[1]) : 9;
  const double limit = argc > 2 ? std::atof(argv[2]) : 60.0;
  const int smallest = std::min(8, largest);
  for (int i = 3; i < argc; ++i)
    if (!kessor_bench::takeParameterArgument(argv[i], extraParameters)) {
      std::fprintf(stderr, "expected name=value, got %s\n", argv[i]);
      return 2;
    }
  std::printf("%-10s %-10s %5s %-8s %12s %12s %8s %7s %9s\n", "model", "search", "best", "status", "branches", "fails",
              "dives", "proofs", "seconds");
  for (int marks = smallest; marks <= largest; ++marks) {
    char name[32];
    std::snprintf(name, sizeof name, "golomb %d", marks);
    const Run depthFirst = solveGolomb(marks, ZovDepthFirst, limit);
    const Run automatic = solveGolomb(marks, -1, limit);
    print(name, "DepthFirst", depthFirst, 0);
    print(name, "Auto", automatic, automatic.seconds / depthFirst.seconds);
#ifdef KIV_HAVE_GECODE
    const kessor_bench::Optimum g = kessor_bench::gecodeOptimum(new kessor_bench::GolombSpace(marks));
    Run gecode;
    gecode.best = g.best;
    gecode.optimal = true;
    gecode.figures.branches = g.nodes;
    gecode.seconds = g.seconds;
    print(name, "gecode", gecode, automatic.seconds / g.seconds);
#endif
  }
  return 0;
}
