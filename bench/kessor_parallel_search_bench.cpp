// The parallel search with 1, 2 and 4 workers, in the opportunistic mode and in the synchronized
// (reproducible) mode, and with the defaults (Workers and ParallelMode Auto), beside Gecode's
// parallel branch and bound with 1, 2 and 4 threads: the Golomb rulers of 9, 10 and 11 marks
// (optima 44, 55 and 72; 10 also with depth-first workers), the 30-item 0-1 knapsack of the
// automatic search bench (optimum 724) and a warehouse location of 8 warehouses and 24 stores,
// each solved without goal. Per run: the best value, whether the
// search proved it, and the wall-clock seconds (the workers run on threads of their own, so thread CPU time would miss
// their work). Each mode's lines carry the ratio to one worker; the synchronized lines also the
// ratio to the opportunistic mode at the same worker count and the number of rendez-vous; Gecode's
// lines the ratio of the synchronized mode's time to Gecode's at the same thread count. A time
// limit (60 s by default) keeps a run that does not finish from holding the others up; such a run
// reports status "limit". The lines of several workers carry the share of the workers' time spent
// waiting (rendez-vous of the synchronized mode, a full event queue, the end of the search). Each model ends with its
// speed-up goals: with 4 workers the opportunistic mode at least 2.5 times faster than one worker, the synchronized
// mode at least 2 times, and more workers never slower than fewer (2 against 1, 4 against 2).
//
//   kessor_parallel_search_bench [time limit in seconds, 60] [model names..., all by default:
//   golomb9 golomb10 golomb11 golomb10df knapsack30 warehouse]
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../kessor/tests/modelling_search_models.h"
#include "kessor_bench_auto_knapsack.h"
#include "kessor_bench_gecode.h"
#include "kessor_bench_models.h"
#include "zovp/kernel/manager.h"
#include "zovp/solver/parameters.h"

#ifdef KIV_HAVE_GECODE
#include "kessor_bench_gecode_models.h"
#endif

namespace {

constexpr KivInt ParamWorkers = 25;
constexpr KivInt ParamAutomaticReplay = 29;
constexpr KivInt ParamParallelMode = 70;
constexpr KivInt ParamSearchType = 13;
constexpr KivInt DepthFirst = 24;
constexpr KivInt InfoSynchronizations = 1008;
constexpr KivInt InfoEffectiveWorkers = 16;
// The seconds the workers of each search type spent waiting (rendez-vous, full queues, the end).
constexpr KivInt InfoIdleTimes[] = {1005, 1006, 1007};

// The values of the parallel mode parameter.
constexpr KivInt Synchronized = 0, Opportunistic = 1, Auto = -1;

struct Run {
  std::int64_t best = -1;
  bool optimal = false;
  double seconds = 0;
  std::int64_t rendezVous = 0;
  // The share of the workers' wall time spent waiting; negative for one worker.
  double idleShare = -1;
};

Run solve(const std::function<void(const KivEnv&, const KivModel&)>& build, KivInt workers, KivInt mode,
          KivInt searchType, double timeLimit) {
  KivEnv env;
  Run run;
  {
    KivModel model(env);
    build(env, model);
    KivCP cp(env);
    KivCPI* solver = cp.getImpl();
    cp.setParameterValue(ParamWorkers, workers);
    cp.setParameterValue(ParamParallelMode, mode);
    if (searchType >= 0) cp.setParameterValue(ParamSearchType, searchType);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    cp.setParameterValue(ZovParamTimeLimit, timeLimit);
    cp.setParameterValue(ParamAutomaticReplay, 0);
    solver->extract(model.getImpl());
    const auto start = std::chrono::steady_clock::now();
    if (cp.solve()) run.best = static_cast<std::int64_t>(cp.getObjValue());
    run.seconds = kessor_bench::seconds(start);
    run.optimal = run.best >= 0 && run.seconds < timeLimit * 0.99;
    run.rendezVous = static_cast<std::int64_t>(solver->getInfoValue(InfoSynchronizations));
    const double effective = solver->getInfoValue(InfoEffectiveWorkers);
    if (effective > 1 && run.seconds > 0) {
      double idle = 0;
      for (KivInt id : InfoIdleTimes) idle += solver->getInfoValue(id);
      run.idleShare = idle / (effective * run.seconds);
    }
    cp.end();
    model.end();
  }
  env.end();
  return run;
}

// One line of the table; each ratio is printed when positive, the rendez-vous when not negative.
void print(const char* model, const char* engine, int threads, const Run& r, double ratio, const char* ratioName,
           double ratio2 = 0, const char* ratio2Name = "", std::int64_t rendezVous = -1) {
  std::printf("%-12s %-8s %7d %6lld %-8s %9.3f", model, engine, threads, static_cast<long long>(r.best),
              r.optimal ? "optimal" : "limit", r.seconds);
  if (ratio > 0) std::printf("   %s %.2f", ratioName, ratio);
  if (ratio2 > 0) std::printf("   %s %.2f", ratio2Name, ratio2);
  if (rendezVous >= 0) std::printf("   rendez-vous %lld", static_cast<long long>(rendezVous));
  if (r.idleShare >= 0) std::printf("   workers idle %.0f%%", 100 * r.idleShare);
  std::printf("\n");
  std::fflush(stdout);
}

#ifdef KIV_HAVE_GECODE
template <class Space>
Run gecodeRun(Space* root, int threads, double timeLimit) {
  Gecode::Search::Options options;
  options.threads = threads;
  Gecode::Search::TimeStop stop(static_cast<unsigned long>(timeLimit * 1000));
  options.stop = &stop;
  Run run;
  const auto start = std::chrono::steady_clock::now();
  Gecode::BAB<Space> engine(root, options);
  delete root;
  while (Space* s = engine.next()) {
    run.best = s->cost().val();
    delete s;
  }
  run.seconds = kessor_bench::seconds(start);
  run.optimal = run.best >= 0 && !engine.stopped();
  return run;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // Arguments: the time limit of a run in seconds (60), then the models to run (all by default).
  const double limit = argc > 1 ? std::atof(argv[1]) : 60.0;
  std::set<std::string> chosen;
  for (int i = 2; i < argc; ++i) chosen.insert(argv[i]);
  const kessor_bench::Warehouse warehouse(24);
  const kessor_auto::Knapsack knapsack = kessor_auto::makeKnapsack(30);
  struct Model {
    const char* name;
    std::function<void(const KivEnv&, const KivModel&)> build;
    // Gecode's twin, made afresh for each run.
    std::function<Run(int threads)> gecode;
    KivInt searchType;  // -1: the default (the restart search)
  };
#ifdef KIV_HAVE_GECODE
  auto golombGecode = [limit](int marks) {
    return [limit, marks](int threads) { return gecodeRun(new kessor_bench::GolombSpace(marks), threads, limit); };
  };
#define KIV_GECODE_TWIN(...) __VA_ARGS__
#else
#define KIV_GECODE_TWIN(...) nullptr
#endif
  auto golomb = [](int marks) { return [marks](const KivEnv& env, const KivModel& m) { modelGolomb(env, m, marks); }; };
  const Model models[] = {
      {"golomb9", golomb(9), KIV_GECODE_TWIN(golombGecode(9)), -1},
      {"golomb10", golomb(10), KIV_GECODE_TWIN(golombGecode(10)), -1},
      {"golomb11", golomb(11), KIV_GECODE_TWIN(golombGecode(11)), -1},
      // Depth-first workers, the search type that proves Golomb 10 within the limit.
      {"golomb10df", golomb(10), KIV_GECODE_TWIN(golombGecode(10)), DepthFirst},
      {"knapsack30", [&](const KivEnv& env, const KivModel& m) { kessor_auto::modelKnapsack(env, m, knapsack); },
       KIV_GECODE_TWIN([&, limit](int threads) {
         const kessor_bench::Branching depthFirst{Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MAX()};
         return gecodeRun(new kessor_auto::KnapsackSpace(knapsack, depthFirst), threads, limit);
       }),
       -1},
      {"warehouse", [&](const KivEnv& env, const KivModel& m) { kessor_bench::modelWarehouse(env, m, warehouse); },
       KIV_GECODE_TWIN(
           [&, limit](int threads) { return gecodeRun(new kessor_bench::WarehouseSpace(warehouse), threads, limit); }),
       -1},
  };
#undef KIV_GECODE_TWIN
  // The processors of the affinity mask: the defaults' row runs that many workers (less under a quota).
  cpu_set_t affinity;
  CPU_ZERO(&affinity);
  const int processors = sched_getaffinity(0, sizeof affinity, &affinity) == 0 ? CPU_COUNT(&affinity) : 0;
  std::printf("time limit %g s a run; %d processors in the affinity mask\n", limit, processors);
  std::printf("%-12s %-8s %7s %6s %-8s %9s\n", "model", "engine", "threads", "best", "status", "seconds");
  for (const Model& model : models) {
    if (!chosen.empty() && !chosen.count(model.name)) continue;
    // Seconds by worker count (1, 2, 4) and mode.
    double opp[3] = {0, 0, 0}, sync[3] = {0, 0, 0};
    int k = 0;
    for (int threads : {1, 2, 4}) {
      // One worker searches on the master's thread: the mode plays no part.
      Run s;
      if (threads == 1) {
        s = solve(model.build, threads, Synchronized, model.searchType, limit);
        opp[0] = sync[0] = s.seconds;
        print(model.name, "workers", threads, s, 0, "");
      } else {
        const Run o = solve(model.build, threads, Opportunistic, model.searchType, limit);
        opp[k] = o.seconds;
        print(model.name, "opport", threads, o, o.seconds / opp[0], "vs 1 worker");
        s = solve(model.build, threads, Synchronized, model.searchType, limit);
        sync[k] = s.seconds;
        print(model.name, "sync", threads, s, s.seconds / sync[0], "vs 1 worker", s.seconds / o.seconds, "vs opport",
              s.rendezVous);
      }
      if (model.gecode) {
        const Run g = model.gecode(threads);
        print(model.name, "gecode", threads, g, s.seconds / g.seconds, "sync/gecode");
      }
      ++k;
    }
    // The defaults: every processor the process may use, in the default mode.
    const Run d = solve(model.build, -1, Auto, model.searchType, limit);
    print(model.name, "defaults", -1, d, d.seconds / opp[0], "vs 1 worker");
    const auto goal = [&](const char* what, double ratio, double most) {
      std::printf("  %-10s %-44s %8.2f   goal <= %.2f   %s\n", model.name, what, ratio, most,
                  ratio <= most ? "met" : "NOT met");
    };
    goal("opportunistic 4 workers / 1 worker", opp[2] / opp[0], 1 / 2.5);
    goal("synchronized 4 workers / 1 worker", sync[2] / sync[0], 1 / 2.0);
    goal("opportunistic 2 workers / 1 worker", opp[1] / opp[0], 1);
    goal("opportunistic 4 workers / 2 workers", opp[2] / opp[1], 1);
    goal("synchronized 2 workers / 1 worker", sync[1] / sync[0], 1);
    goal("synchronized 4 workers / 2 workers", sync[2] / sync[1], 1);
  }
  return 0;
}
