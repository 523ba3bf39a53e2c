// The parallel search with 1 to 4 workers, in the opportunistic mode and in the synchronized
// (reproducible) mode, each as the defaults have it (every worker searches the whole space) and
// split into sub-problems (ParallelSplitNbProblemPerWorker 30: each worker searches its share of
// the combinations of the leading decision variables), and with the defaults (Workers and
// ParallelMode Auto), beside Gecode's parallel branch and bound with as many threads: the Golomb
// rulers of 9, 10 and 11 marks (optima 44, 55 and 72; 10 also with depth-first workers), the
// 30-item 0-1 knapsack of the automatic search bench (optimum 724) and a warehouse location of 8
// warehouses and 24 stores, each solved without goal. Per run: the best value, whether the search
// proved it, the wall-clock seconds (the workers run on threads of their own, so thread CPU time
// would miss their work) and the branches of all workers. Each mode's lines carry the ratio to one
// worker; the synchronized lines also the ratio to the opportunistic mode at the same worker count
// and the number of rendez-vous; Gecode's lines the ratio of the synchronized mode's time to
// Gecode's at the same thread count. A time limit (60 s by default) keeps a run that does not
// finish from holding the others up; such a run reports status "limit".
//
// Where the workers wait, on the lines of several workers: "idle" is the workers' idle clocks (the
// rendez-vous of the synchronized mode, the monitor, a full event queue) over workers x wall time;
// "off-cpu" the share of the workers' own search time (from their start to their end) spent off
// the processor, whatever the reason (locks, barrier, the scheduler of a loaded machine), from the
// threads' CPU clocks; "ended early" the share of workers x wall time after a worker's own end
// (a split search whose shares are uneven). A second line under each row of several workers gives
// the master thread's processor share of the wall time ("M cpu"), then each worker up to its end:
// its search type, a "*" when it explored its whole space, its branches, its idle and
// off-processor shares of its own search time, and its processor time a branch ("us/br"). Each
// model ends with its speed-up goals, for the defaults and for the split search: with 4 workers
// the opportunistic mode at least 2.5 times faster than one worker, the synchronized mode at
// least 2 times, and more workers never slower than fewer.
//
//   kessor_parallel_search_bench [time limit in seconds, 60] [seeds] [whole] [rows=NAMES]
//   [workers=COUNTS] [name=value...]
//   [model names..., all by default: golomb9 golomb10 golomb11 golomb10df knapsack30 warehouse]
//
// "whole" leaves the split rows out. "seeds" adds, for each model, one worker with the seeds of
// workers 2 to 4: the spread of one search's time that independent searches of the whole space
// could at best exploit. "rows=" runs, besides the one worker's row, only the rows named, comma-
// separated, each as an engine and its threads are printed ("rows=sync4,opport2"; "defaults" and
// "gecode" for those rows), to profile or repeat one configuration; the goals are told for the
// rows that ran. "workers=" gives the worker counts of the rows of several workers, comma-separated
// and rising ("workers=2,4,8"; 2, 3 and 4 by default, at most 64); "more workers never slower" then
// compares each count with the one listed before it. Any other name=value sets that solver
// parameter on every solve of ours after the bench's own settings ("SynchronizeByDeterministicTime=1",
// "ParallelSynchronizationTicks=10000").
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../kessor/tests/modelling_search_models.h"
#include "kessor_bench_auto_knapsack.h"
#include "kessor_bench_gecode.h"
#include "kessor_bench_models.h"
#include "kessor_bench_parameters.h"
#include "kessor_bench_worker_clocks.h"
#include "zovp/kernel/manager.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/solver/parameters.h"

#ifdef KIV_HAVE_GECODE
#include "kessor_bench_gecode_models.h"
#endif

namespace {

constexpr KivInt ParamWorkers = 25;
constexpr KivInt ParamAutomaticReplay = 29;
constexpr KivInt ParamParallelMode = 70;
constexpr KivInt ParamSearchType = 13;
constexpr KivInt ParamSplitPerWorker = 1049;
// The sub-problems per worker of the split rows.
constexpr KivInt SplitPerWorker = 30;
constexpr KivInt DepthFirst = 24;
// The most workers a row of several workers may have ("workers=").
constexpr int MaxWorkers = 64;
constexpr KivInt InfoSynchronizations = 1008;
constexpr KivInt InfoEffectiveWorkers = 16;
constexpr KivInt InfoBranches = 3;
// The seconds the workers of each search type spent waiting (rendez-vous, full queues, the end).
constexpr KivInt InfoIdleTimes[] = {1005, 1006, 1007};

// The values of the parallel mode parameter.
constexpr KivInt Synchronized = 0, Opportunistic = 1, Auto = -1;

// The parameters of the command line, set on every solve.
kessor_bench::ParameterSettings parameterSettings;

struct Run {
  std::int64_t best = -1;
  bool optimal = false;
  double seconds = 0;
  std::int64_t rendezVous = 0;
  std::int64_t branches = 0;
  // The share of the workers' wall time spent waiting; negative for one worker.
  double idleShare = -1;
  // The share of the workers' search time off the processor, and of workers x wall time after
  // their ends; negative for one worker.
  double offCpuShare = -1, endedEarlyShare = -1;
  // The master thread's processor time over the wall time (its own search for one worker).
  double masterCpuShare = 0;
  // The workers one by one (empty for one worker).
  std::string workers;
};

Run solve(const std::function<void(const KivEnv&, const KivModel&)>& build, KivInt workers, KivInt mode,
          KivInt searchType, double timeLimit, KivInt split, KivInt seed = -1) {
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
    solver->restoreParameterValue(ParamSplitPerWorker, static_cast<double>(split));
    if (seed >= 0) cp.setParameterValue(ZovParamRandomSeed, static_cast<double>(seed));
    kessor_bench::applyParameters(solver, parameterSettings);
    solver->extract(model.getImpl());
    kessor_bench::WorkerClocks clocks;
    ZovSetWorkerFaults(&clocks);
    const double masterCpuStart = kessor_bench::threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (cp.solve()) run.best = static_cast<std::int64_t>(cp.getObjValue());
    run.seconds = kessor_bench::seconds(start);
    run.masterCpuShare = run.seconds > 0 ? (kessor_bench::threadCpuSeconds() - masterCpuStart) / run.seconds : 0;
    ZovSetWorkerFaults(nullptr);
    const kessor_bench::WorkerClocks::Shares shares = clocks.shares(kessor_bench::wallSeconds(), run.seconds);
    run.offCpuShare = shares.offCpu;
    run.endedEarlyShare = shares.endedEarly;
    run.workers = clocks.perWorker();
    run.optimal = run.best >= 0 && run.seconds < timeLimit * 0.99;
    run.branches = static_cast<std::int64_t>(solver->getInfoValue(InfoBranches));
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
  std::printf("%-12s %-9s %7d %6lld %-8s %9.3f", model, engine, threads, static_cast<long long>(r.best),
              r.optimal ? "optimal" : "limit", r.seconds);
  if (ratio > 0) std::printf("   %s %.2f", ratioName, ratio);
  if (ratio2 > 0) std::printf("   %s %.2f", ratio2Name, ratio2);
  if (rendezVous >= 0) std::printf("   rendez-vous %lld", static_cast<long long>(rendezVous));
  if (r.idleShare >= 0) std::printf("   idle %.0f%%", 100 * r.idleShare);
  if (r.offCpuShare >= 0) std::printf("   off-cpu %.0f%%", 100 * r.offCpuShare);
  if (r.endedEarlyShare >= 0) std::printf("   ended early %.0f%%", 100 * r.endedEarlyShare);
  if (r.branches > 0) std::printf("   branches %lld", static_cast<long long>(r.branches));
  std::printf("\n");
  if (!r.workers.empty()) std::printf("  [M cpu %.0f%%]%s\n", 100 * r.masterCpuShare, r.workers.c_str());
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
  // Arguments: the time limit of a run in seconds (60), "seeds", then the models to run (all by
  // default).
  const double limit = argc > 1 ? std::atof(argv[1]) : 60.0;
  std::set<std::string> chosen, rows;
  std::vector<int> counts = {2, 3, 4};
  bool seeds = false, whole = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("workers=", 0) == 0) {
      counts.clear();
      for (std::size_t from = 8; from < arg.size();) {
        const std::size_t comma = std::min(arg.find(',', from), arg.size());
        const int n = std::atoi(arg.substr(from, comma - from).c_str());
        if (n >= 2 && n <= MaxWorkers && (counts.empty() || n > counts.back())) counts.push_back(n);
        from = comma + 1;
      }
    } else if (arg.rfind("rows=", 0) == 0) {
      for (std::size_t from = 5; from <= arg.size();) {
        const std::size_t comma = std::min(arg.find(',', from), arg.size());
        rows.insert(arg.substr(from, comma - from));
        from = comma + 1;
      }
    } else if (arg == "seeds") {
      seeds = true;
    } else if (arg == "whole") {
      whole = true;
    } else if (!kessor_bench::takeParameterArgument(argv[i], parameterSettings)) {
      chosen.insert(arg);
    }
  }
  // Whether a row is to run: every row without "rows=".
  const auto runs = [&rows](const char* engine, int threads) {
    return rows.empty() || rows.count(engine + (threads > 0 ? std::to_string(threads) : std::string())) > 0;
  };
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
  std::printf("%-12s %-9s %7s %6s %-8s %9s\n", "model", "engine", "threads", "best", "status", "seconds");
  for (const Model& model : models) {
    if (!chosen.empty() && !chosen.count(model.name)) continue;
    // Seconds by worker count, split or not, and mode.
    double opp[2][MaxWorkers + 1] = {}, sync[2][MaxWorkers + 1] = {};
    const Run one = solve(model.build, 1, Synchronized, model.searchType, limit, 0);
    // One worker searches on the master's thread: neither the mode nor the split plays a part.
    print(model.name, "workers", 1, one, 0, "");
    if (seeds)
      for (KivInt w = 2; w <= 4; ++w) {
        const Run seeded = solve(model.build, 1, Synchronized, model.searchType, limit, 0, 1000 * (w - 1));
        print(model.name, "seed", static_cast<int>(1000 * (w - 1)), seeded, seeded.seconds / one.seconds, "vs seed 0");
      }
    for (int split : {0, 1}) {
      if (split && whole) continue;
      opp[split][1] = sync[split][1] = one.seconds;
      const KivInt perWorker = split ? SplitPerWorker : 0;
      for (int threads : counts) {
        const char* oppName = split ? "opp-split" : "opport";
        if (runs(oppName, threads)) {
          const Run o = solve(model.build, threads, Opportunistic, model.searchType, limit, perWorker);
          opp[split][threads] = o.seconds;
          print(model.name, oppName, threads, o, o.seconds / one.seconds, "vs 1 worker");
        }
        const char* syncName = split ? "syn-split" : "sync";
        if (runs(syncName, threads)) {
          const Run y = solve(model.build, threads, Synchronized, model.searchType, limit, perWorker);
          sync[split][threads] = y.seconds;
          print(model.name, syncName, threads, y, y.seconds / one.seconds, "vs 1 worker",
                opp[split][threads] > 0 ? y.seconds / opp[split][threads] : 0, "vs opport", y.rendezVous);
        }
      }
    }
    if (model.gecode)
      for (int k = -1; k < static_cast<int>(counts.size()); ++k) {
        const int threads = k < 0 ? 1 : counts[static_cast<std::size_t>(k)];
        if (!runs("gecode", threads)) continue;
        const Run g = model.gecode(threads);
        print(model.name, "gecode", threads, g, sync[0][threads] / g.seconds, "sync/gecode");
      }
    // The defaults: every processor the process may use, in the default mode.
    if (runs("defaults", -1)) {
      const Run d = solve(model.build, -1, Auto, model.searchType, limit, 0);
      print(model.name, "defaults", -1, d, d.seconds / one.seconds, "vs 1 worker");
    }
    // A goal is told only when the rows it compares ran.
    const auto ran = [](const double(&s)[MaxWorkers + 1], int a, int b) { return s[a] > 0 && s[b] > 0; };
    const auto goal = [&](const char* what, const char* how, double ratio, double most) {
      std::printf("  %-10s %-13s %-38s %6.2f   goal <= %.2f   %s\n", model.name, how, what, ratio, most,
                  ratio <= most ? "met" : "NOT met");
    };
    for (int split : {0, 1}) {
      if (split && whole) continue;
      const char* how = split ? "split" : "whole space";
      if (ran(opp[split], 4, 1))
        goal("opportunistic 4 workers / 1 worker", how, opp[split][4] / opp[split][1], 1 / 2.5);
      if (ran(sync[split], 4, 1))
        goal("synchronized 4 workers / 1 worker", how, sync[split][4] / sync[split][1], 1 / 2.0);
      // Each count against the one before it (one worker before the first).
      const auto fewer = [&](const char* mode, const double(&s)[MaxWorkers + 1]) {
        for (std::size_t k = 0; k < counts.size(); ++k) {
          const int t = counts[k], before = k == 0 ? 1 : counts[k - 1];
          if (!ran(s, t, before)) continue;
          char what[64];
          std::snprintf(what, sizeof what, "%s %d workers / %d", mode, t, before);
          goal(what, how, s[t] / s[before], 1);
        }
      };
      fewer("opportunistic", opp[split]);
      fewer("synchronized", sync[split]);
    }
  }
  return 0;
}
