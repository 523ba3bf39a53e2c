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
#include <utility>
#include <vector>

#include "../kessor/tests/modelling_search_models.h"
#include "kessor_bench_gecode.h"
#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/restart_search.h"
#include "zovp/solver/parameters.h"

#ifdef KIV_HAVE_GECODE
#include "kessor_bench_gecode_models.h"
#endif

namespace {

// What one restart strategy of a group did over the solve.
struct StrategyLine {
  std::int64_t group = 0;
  std::string name;
  std::int64_t starts = 0, exits = 0, dives = 0, depthSum = 0, bestDepth = 0;
  double score = 0;
};

struct Run {
  std::int64_t best = -1, branches = 0, fails = 0, dives = 0, proofs = 0;
  std::int64_t phaseFails[8] = {};
  std::vector<StrategyLine> strategies;
  bool optimal = false;
  double seconds = 0;
};

// Parameters given by name on the command line (name=value), set on every solve after the bench's own.
std::vector<std::pair<std::string, double>> extraParameters;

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
    for (const auto& [name, value] : extraParameters) {
      const auto* p = solver->getParameters()->getParameterByName(name.c_str());
      if (!p) {
        std::fprintf(stderr, "unknown parameter %s\n", name.c_str());
        std::exit(2);
      }
      solver->setParameter(p->id, value, true);  // internal parameters too
    }
    solver->extract(model.getImpl());
    const double t0 = kessor_bench::threadSeconds();
    if (cp.solve()) run.best = static_cast<std::int64_t>(cp.getObjValue());
    run.seconds = kessor_bench::threadSeconds() - t0;
    // Without the replay the solver leaves its status at feasible: the search ended by exhausting
    // its tree (the proof) or by the limit.
    run.optimal = run.best >= 0 && solver->getManager()->getAbortKind() == ZovManagerI::Exhausted;
    run.branches = solver->getManager()->getNumberOfBranches();
    run.fails = solver->getManager()->getNumberOfFails();
    if (ZovRestartSearch* r = solver->getDefaultSearch()->getRestartSearch()) {
      run.dives = r->diveCount;
      run.proofs = r->proofCount;
      for (int k = 0; k < 8; ++k) run.phaseFails[k] = r->failsInPhase[k];
      // Strategy j of a group of several runs the j-th applicable completion strategy.
      std::vector<std::string> completions;
      for (const auto& c : solver->getDefaultSearch()->getCompletionStrategies())
        if (c->isApplicable()) completions.emplace_back(c->getName());
      ZovRestartStrategySet& set = r->getStrategySet();
      for (std::int64_t g = 0; g < set.groupCount(); ++g) {
        const auto& strategies = set.getGroup(g)->strategies;
        for (std::size_t j = 0; j < strategies.size(); ++j) {
          const ZovRestartStrategy& s = *strategies[j];
          const char* goalName = s.goal ? s.goal->getName() : nullptr;
          std::string name = goalName && *goalName ? goalName : "";
          if (name.empty()) name = strategies.size() > 1 && j < completions.size() ? completions[j] : "(single)";
          run.strategies.push_back(
              {g, name, s.starts, s.exits, s.dives, s.depthSum, s.bestDepth, s.score(set.evaporationParameter())});
        }
      }
    }
    cp.end();
    model.end();
  }
  env.end();
  return run;
}

void print(const char* model, const char* engine, const Run& r, double ratio) {
  std::printf("%-10s %-10s %5lld %-8s %12lld %12lld %8lld %7lld %9.3f", model, engine, static_cast<long long>(r.best),
              r.optimal ? "optimal" : "limit", static_cast<long long>(r.branches), static_cast<long long>(r.fails),
              static_cast<long long>(r.dives), static_cast<long long>(r.proofs), r.seconds);
  if (ratio > 0) std::printf("   ratio %.2f", ratio);
  std::printf("\n");
  if (r.dives == 0 && r.proofs == 0) return;
  // The fails of the optimisation states: bound, first solution, fragments, dichotomy, proof.
  std::printf(
      "%-10s %-10s fails by state: bound %lld, first solution %lld, replay %lld, fragments %lld, "
      "dichotomy %lld, proof %lld\n",
      model, engine, static_cast<long long>(r.phaseFails[1]), static_cast<long long>(r.phaseFails[2]),
      static_cast<long long>(r.phaseFails[3]), static_cast<long long>(r.phaseFails[5]),
      static_cast<long long>(r.phaseFails[6]), static_cast<long long>(r.phaseFails[7]));
  for (const StrategyLine& s : r.strategies) {
    std::printf("%-10s %-10s group %lld %-44s starts %8lld exits %8lld dives %6lld", model, engine,
                static_cast<long long>(s.group), s.name.c_str(), static_cast<long long>(s.starts),
                static_cast<long long>(s.exits), static_cast<long long>(s.dives));
    if (s.dives > 0)
      std::printf(" depth mean %.1f best %lld", static_cast<double>(s.depthSum) / static_cast<double>(s.dives),
                  static_cast<long long>(s.bestDepth));
    std::printf(" score %.3f\n", s.score);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments: the largest ruler (9), the time limit of a run in seconds (60), then any number of
  // solver parameters as name=value (for example RestartProofEmphasis=0.5), given to every run.
  const int largest = argc > 1 ? std::atoi(argv[1]) : 9;
  const double limit = argc > 2 ? std::atof(argv[2]) : 60.0;
  const int smallest = std::min(8, largest);
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const std::size_t eq = a.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "expected name=value, got %s\n", argv[i]);
      return 2;
    }
    extraParameters.emplace_back(a.substr(0, eq), std::atof(a.c_str() + eq + 1));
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
    gecode.branches = g.nodes;
    gecode.seconds = g.seconds;
    print(name, "gecode", gecode, automatic.seconds / g.seconds);
#endif
  }
  return 0;
}
