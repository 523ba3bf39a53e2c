// Solving through the CP solver object against the engine run directly: n queens (all solutions,
// three all-different constraints, the generate goal in input order, smallest value first) and the
// Golomb ruler (optimal length, asymmetric distances with an all-minimum-distance constraint) as La
// models handed to a KivCP, which presolves, converts and searches them; beside the same engine
// models built and searched directly and beside Gecode with the same branching. Times of the
// solver object are split into preparation (presolve and conversion) and search; the goal is a
// search time within 1.1 times the direct engine's with the same node count. The same models written
// with the modelling layer go the whole road through extraction; n queens with pairwise
// disequalities (100 and 1,000) are only extracted, to see the preparation grow linearly. The
// search log is off in these runs; the Golomb ruler runs once more with the log on (a progress line
// every 1000 branches, written to a stream that discards it) beside the same run with the log off,
// to see what the log costs (goal: under 2%).
#include <cstdlib>
#include <ostream>
#include <streambuf>
#include <vector>

#include "../kessor/tests/golomb_model.h"
#include "../kessor/tests/la_search_models.h"
#include "../kessor/tests/modelling_search_models.h"
#include "../kessor/tests/queens_model.h"
#include "kessor_bench_gecode.h"
#include "kessor_bench_gecode_models.h"

namespace {

using kessor_bench::Result;
using kessor_bench::seconds;

// Runs the goal to the end: one solve for an optimisation (its objective read back), else every
// solution of a search; times the search and reads the engine's counters.
void search(KivCP& cp, const KivKSRGoalI* goal, bool optimise, Result& result, std::int64_t& objective) {
  KivCPI* solver = cp.getImpl();
  auto t0 = std::chrono::steady_clock::now();
  if (optimise) {
    cp.solve(goal);
    result.solutions = solver->getSolutionCount();
    objective = static_cast<std::int64_t>(cp.getObjValue());
  } else {
    cp.startNewSearch(goal);
    while (cp.next()) ++result.solutions;
    cp.endSearch();
  }
  result.seconds = seconds(t0);
  result.nodes = solver->getManager()->getNumberOfBranches();
  result.propagations = solver->getManager()->getNumberOfPropagations();
}

struct SolverRun {
  Result result;
  double prepare = 0;
  std::int64_t objective = -1;
};

// Takes every character and keeps none.
class DiscardBuffer final : public std::streambuf {
protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Builds the La model with make, installs it, and runs the search to the end; the search log is
// written (to a discarding stream) only when logged is set.
template <class Make>
SolverRun runSolver(Make make, bool optimise, bool logged = false) {
  KivEnv env;
  SolverRun run;
  DiscardBuffer discard;
  std::ostream sink(&discard);
  {
    KivCP cp(env);
    KivCPI* solver = cp.getImpl();
    solver->setOut(sink);
    solver->setParameterValue(ZovParamLogVerbosity, logged ? ZovValueNormal : ZovValueQuiet);
    solver->setParameterValue(ZovParamLogPeriod, 1000);
    auto t0 = std::chrono::steady_clock::now();
    auto* la =
        new (solver->getPersistentAlloc()->alloc(sizeof(ZovLaModel))) ZovLaModel(solver->getMessageManager(), solver);
    std::vector<ZovLaIntVar*> vars = make(la);
    solver->installModel(la);
    run.prepare = seconds(t0);
    auto* goal = new (env.getImpl()) LaGenerateGoal(env.getImpl(), solver, &vars);
    cp.setParameterValue(29, 0);  // no replay: the engine run has none either
    search(cp, goal, optimise, run.result, run.objective);
    cp.end();
  }
  env.end();
  return run;
}

// A modelling-layer model built by make, extracted into a KivCP (extraction, presolve and
// conversion timed apart by the solver's clocks) and searched to the end.
struct ModelRun {
  Result result;
  double extraction = 0, presolve = 0;
  std::int64_t objective = -1;
};

template <class Make>
ModelRun runModel(Make make, bool optimise) {
  KivEnv env;
  ModelRun run;
  {
    KivModel model(env);
    std::vector<KivIntVar> vars = make(env, model);
    KivCP cp(env);
    KivCPI* solver = cp.getImpl();
    cp.setParameterValue(29, 0);
    solver->setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    auto* goal = new (env.getImpl()) ModelGenerateGoal(env.getImpl(), &vars);
    auto t0 = std::chrono::steady_clock::now();
    solver->extract(model.getImpl());
    run.extraction = seconds(t0);
    run.presolve = solver->getPresolveTime();
    search(cp, goal, optimise, run.result, run.objective);
    cp.end();
    model.end();
  }
  env.end();
  return run;
}

// n queens with pairwise disequalities, only extracted: the whole preparation (extraction with
// presolve and conversion) and presolve with conversion alone.
void prepareQueensPairwise(int n) {
  KivEnv env;
  {
    KivModel model(env);
    std::vector<KivIntVar> q;
    for (int i = 0; i < n; ++i) q.emplace_back(env, 0, n - 1);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        model.add(KivDiff(env, q[i], q[j]));
        model.add(KivDiff(env, q[i] + i, q[j] + j));
        model.add(KivDiff(env, q[i] - i, q[j] - j));
      }
    KivCP cp(env);
    auto t0 = std::chrono::steady_clock::now();
    cp.getImpl()->extract(model.getImpl());
    double all = seconds(t0);
    double presolve = cp.getImpl()->getPresolveTime();
    std::int64_t constraints = 3LL * n * (n - 1) / 2;
    std::printf(
        "queens %4d pairwise: %9lld constraints, extraction %.3f s, of which presolve and conversion "
        "%.3f s; %.0f ns per constraint\n",
        n, static_cast<long long>(constraints), all, presolve, all * 1e9 / static_cast<double>(constraints));
    cp.end();
    model.end();
  }
  env.end();
}

Result engineQueens(int n, std::int32_t level) {
  auto t0 = std::chrono::steady_clock::now();
  QueensResult q = solveQueens(n, level);
  return Result{q.solutions, q.branches, q.propagations, seconds(t0)};
}

void report(const char* model, const Result& direct, const SolverRun& run, const ModelRun& modelled) {
  kessor_bench::printResult(model, "engine", direct);
  kessor_bench::printResult(model, "KivCP/La", run.result, run.result.seconds / direct.seconds);
  std::printf("%-34s %-8s presolve and conversion %.4f s; nodes %s\n", model, "KivCP/La", run.prepare,
              run.result.nodes == direct.nodes ? "equal" : "DIFFER");
  kessor_bench::printResult(model, "KivCP", modelled.result, modelled.result.seconds / direct.seconds);
  std::printf("%-34s %-8s extraction %.4f s, of which presolve and conversion %.4f s; nodes %s\n", model, "KivCP",
              modelled.extraction, modelled.presolve, modelled.result.nodes == direct.nodes ? "equal" : "DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
  // Arguments: queens n (12), Golomb marks (9), repetitions (3, the best time of each kept).
  const int n = argc > 1 ? std::atoi(argv[1]) : 12;
  const int marks = argc > 2 ? std::atoi(argv[2]) : 9;
  const int reps = argc > 3 ? std::atoi(argv[3]) : 3;
  auto best = [&](auto run) {
    auto r = run();
    for (int k = 1; k < reps; ++k) {
      auto again = run();
      if (kessor_bench::Result* a = &again.result; a->seconds < r.result.seconds) r = again;
    }
    return r;
  };
  auto bestModel = [&](auto run) {
    ModelRun r = run();
    for (int k = 1; k < reps; ++k) {
      ModelRun again = run();
      if (again.result.seconds < r.result.seconds) r = again;
    }
    return r;
  };
  kessor_bench::printHeader();
  {
    // The all-different level of the solver's default parameters (AllDiffInferenceLevel Default,
    // DefaultInferenceLevel Basic): 1.
    SolverRun run = best([&] { return runSolver([&](ZovLaModel* la) { return laQueens(la, n); }, false); });
    Result direct = engineQueens(n, 1);
    for (int k = 1; k < reps; ++k) {
      Result again = engineQueens(n, 1);
      if (again.seconds < direct.seconds) direct = again;
    }
    char name[64];
    std::snprintf(name, sizeof name, "queens %d, all solutions", n);
    ModelRun modelled = bestModel(
        [&] { return runModel([&](const KivEnv& env, const KivModel& m) { return modelQueens(env, m, n); }, false); });
    report(name, direct, run, modelled);
#ifdef KIV_HAVE_GECODE
    Result g = kessor_bench::gecodeAllSolutions(new kessor_bench::QueensSpace(n, Gecode::IPL_VAL));
    kessor_bench::printResult(name, "gecode", g, run.result.seconds / g.seconds);
#endif
  }
  {
    SolverRun run = best([&] { return runSolver([&](ZovLaModel* la) { return laGolomb(la, marks); }, true); });
    Result direct;
    for (int k = 0; k < reps; ++k) {
      auto t0 = std::chrono::steady_clock::now();
      GolombResult g = solveGolomb(marks, 1);
      double s = seconds(t0);
      if (k == 0 || s < direct.seconds) direct = Result{g.solutions, g.branches, g.propagations, s};
      if (k == 0) std::printf("golomb %d: direct engine length %lld\n", marks, static_cast<long long>(g.length));
    }
    std::printf("golomb %d: KivCP length %lld\n", marks, static_cast<long long>(run.objective));
    char name[64];
    std::snprintf(name, sizeof name, "golomb %d, optimum", marks);
    ModelRun modelled = bestModel([&] {
      return runModel([&](const KivEnv& env, const KivModel& m) { return modelGolomb(env, m, marks); }, true);
    });
    std::printf("golomb %d: KivCP (modelling layer) length %lld\n", marks, static_cast<long long>(modelled.objective));
    report(name, direct, run, modelled);
#ifdef KIV_HAVE_GECODE
    kessor_bench::Optimum g = kessor_bench::gecodeOptimum(new kessor_bench::GolombSpace(marks));
    std::printf("golomb %d: gecode length %lld\n", marks, static_cast<long long>(g.best));
    Result gr{g.solutions, g.nodes, g.propagations, g.seconds};
    kessor_bench::printResult(name, "gecode", gr, run.result.seconds / g.seconds);
#endif
  }
  {
    // The search log's cost: the same Golomb run with the log on (Normal, a line every 1000
    // branches) and off (Quiet), the best of the repetitions each.
    SolverRun quiet = best([&] { return runSolver([&](ZovLaModel* la) { return laGolomb(la, marks); }, true); });
    SolverRun logged = best([&] { return runSolver([&](ZovLaModel* la) { return laGolomb(la, marks); }, true, true); });
    char name[64];
    std::snprintf(name, sizeof name, "golomb %d, log Quiet", marks);
    kessor_bench::printResult(name, "KivCP/La", quiet.result);
    std::snprintf(name, sizeof name, "golomb %d, log Normal", marks);
    kessor_bench::printResult(name, "KivCP/La", logged.result, logged.result.seconds / quiet.result.seconds);
    std::printf("golomb %d: log Normal beside Quiet %+.2f%%; nodes %s\n", marks,
                100.0 * (logged.result.seconds / quiet.result.seconds - 1.0),
                logged.result.nodes == quiet.result.nodes ? "equal" : "DIFFER");
  }
  for (int size : {100, 1000}) prepareQueensPairwise(size);
  return 0;
}
