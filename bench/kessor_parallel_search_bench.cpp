// The parallel search with 1, 2 and 4 workers, in the opportunistic mode and in the synchronized
// (reproducible) mode, beside Gecode's parallel branch and bound with 1, 2 and 4 threads: the
// Golomb rulers of 10 and 11 marks (optima 55 and 72; 10 also with depth-first workers) and a
// warehouse location of 8 warehouses and 24 stores, each solved without goal. Per run: the best value, whether the
// search proved it, and the wall-clock seconds (the workers run on threads of their own, so thread CPU time would miss
// their work). Each mode's lines carry the ratio to one worker; the synchronized lines also the
// ratio to the opportunistic mode at the same worker count and the number of rendez-vous; Gecode's
// lines the ratio of the synchronized mode's time to Gecode's at the same thread count. A time
// limit (60 s by default) keeps a run that does not finish from holding the others up; such a run
// reports status "limit".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "../kessor/tests/modelling_search_models.h"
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

// The values of the parallel mode parameter.
constexpr KivInt Synchronized = 0, Opportunistic = 1;

struct Run {
  std::int64_t best = -1;
  bool optimal = false;
  double seconds = 0;
  std::int64_t rendezVous = 0;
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
  // Arguments: the time limit of a run in seconds (60).
  const double limit = argc > 1 ? std::atof(argv[1]) : 60.0;
  const kessor_bench::Warehouse warehouse(24);
  struct Model {
    const char* name;
    std::function<void(const KivEnv&, const KivModel&)> build;
    int golombMarks;    // 0 for the warehouse
    KivInt searchType;  // -1: the default (the restart search)
  };
  const Model models[] = {
      {"golomb 10", [](const KivEnv& env, const KivModel& m) { modelGolomb(env, m, 10); }, 10, -1},
      {"golomb 11", [](const KivEnv& env, const KivModel& m) { modelGolomb(env, m, 11); }, 11, -1},
      // Depth-first workers, the search type that proves Golomb 10 within the limit.
      {"golomb 10 df", [](const KivEnv& env, const KivModel& m) { modelGolomb(env, m, 10); }, 10, DepthFirst},
      {"warehouse", [&](const KivEnv& env, const KivModel& m) { kessor_bench::modelWarehouse(env, m, warehouse); }, 0,
       -1},
  };
  std::printf("%-12s %-8s %7s %6s %-8s %9s\n", "model", "engine", "threads", "best", "status", "seconds");
  for (const Model& model : models) {
    double one = 0;
    for (int threads : {1, 2, 4}) {
      // One worker searches on the master's thread: the mode plays no part.
      Run sync;
      if (threads == 1) {
        sync = solve(model.build, threads, Synchronized, model.searchType, limit);
        one = sync.seconds;
        print(model.name, "workers", threads, sync, 0, "");
      } else {
        const Run opp = solve(model.build, threads, Opportunistic, model.searchType, limit);
        print(model.name, "opport", threads, opp, opp.seconds / one, "vs 1 worker");
        sync = solve(model.build, threads, Synchronized, model.searchType, limit);
        print(model.name, "sync", threads, sync, sync.seconds / one, "vs 1 worker", sync.seconds / opp.seconds,
              "vs opport", sync.rendezVous);
      }
#ifdef KIV_HAVE_GECODE
      const Run g = model.golombMarks ? gecodeRun(new kessor_bench::GolombSpace(model.golombMarks), threads, limit)
                                      : gecodeRun(new kessor_bench::WarehouseSpace(warehouse), threads, limit);
      print(model.name, "gecode", threads, g, sync.seconds / g.seconds, "sync/gecode");
#endif
    }
  }
  return 0;
}
