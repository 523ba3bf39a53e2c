// The automatic search (the restart search, search type left unset) through the CP solver object,
// one worker, beside our own depth-first search, Gecode's depth-first search and Gecode's restarts
// with a Luby cutoff, on instances generated here with fixed seeds:
//   golomb9/10/11 the Golomb rulers of 9, 10 and 11 marks, optima 44, 55 and 72 proved
//   knapsack30/40 0-1 knapsacks of 30 and 40 items, value maximised, optimum by dynamic programming
//   warehouse16/24 warehouse location of 8 warehouses and 16 or 24 stores (16: optimum by cbc)
//   myciel4       colouring of the Mycielski graph of 23 vertices with 5 colours, minimum proved
//   myciel5       colouring of the Mycielski graph of 47 vertices with 6 colours, first solution
//   magic6/8      magic squares of order 6 and 8, first solution
//   queens500     500 queens, first solution
//   carseq100     car sequencing of 100 cars with five capacity options, first solution
// Per run: the best value (or "-" for a first solution), the status (optimal, feasible, limit),
// branches (Gecode: nodes), fails, thread CPU seconds, and for the restart search its dives, proofs
// and strategy statistics; each Gecode line carries the ratio of our time to its time. The timed
// solve does not replay its best solution, so our solution is read from a second solve with the
// replay on (one worker: the same search) and checked against the instance, and our value against
// the independent optimum where there is one: "WRONG" marks a mismatch. A summary table ends the
// run, with the goal of each instance: our time at most twice Gecode's better run, or a first
// solution within the time limit; for the proofs of the Golomb rulers of 9 and 10 marks and of the
// knapsacks, our time at most three times our depth-first search's, and for the ruler of 11 marks
// at most twice Gecode's depth-first search.
//
// Then the fixed cost of a solve on two tiny models, sendmore (SEND + MORE = MONEY) and queens8 (8
// queens, first solution): each solved with the solver's defaults, the search type and the workers
// left to it (so as many workers as processors), from a new environment, many times over; the wall
// time of its extraction and solve beside Gecode's depth-first search to the first solution, per
// solve (goal: 5 ms, judged on the best and on the median solve); then the same with one worker and
// with four.
//
// Then the public problems as users write them (bench/data/qel_cp): each model run through the
// language with the solver's defaults, beside its MiniZinc twin run by `minizinc --solver gecode`
// (whole runs, wall seconds; goal: ours within three times MiniZinc's):
//   nonogram      50 x 50, each line's clue an automaton given to allowedAssignments, first solution
//   openstacks    15 customers and 15 products, fewest open stacks
//   stilllife     the densest still life on 7 x 7
//   allinterval   the all-interval series of 12 counted
//   tsp           14 cities, successors through element, shortest tour
//   queencolour   the 7 x 7 queen graph coloured with 7 colours, first solution
//   photo         11 persons in a row, most neighbour preferences met
// Each figure is the best of the rounds (3 by default), the runs taking turns within a round.
//
// Arguments: [time limit in seconds, 60] [instance names..., all by default] [name=value...]
// [--ours-only] [--rounds=N] [--public-dfs] [--public-nodes] [--public-phases] [--public-param=name=value]
// [--gecode-rulers-by-size]:
// the solver
// parameters given as name=value are set on each of our solves (SearchType=24 for the depth-first search, Workers=1 for
// one worker, for example);
// --ours-only skips the peers' runs, for a profiler; --public-dfs runs each public problem a second time with our
// depth-first search (SearchType=24 after the parameters of the command line), its whole run printed beside the
// default's; --public-nodes prints under each public problem the branches, fails and search time of its best run
// of ours (and of our depth-first search) beside the nodes, fails and solve time that MiniZinc's statistics (-s)
// give for Gecode, with the microseconds a branch of each; --public-phases prints under each public run of ours
// the fails its restart search spent in each optimisation state and its strategies' starts (the runs then skip
// the replay of the best solution after the search, which would prepare the default search again and clear them);
// --public-param replaces the integer parameter of the public
// problems that have one (n=10 for the all-interval series of 10, for example); --gecode-rulers-by-size gives Gecode's
// runs of the Golomb rulers the branching of the first goal of our depth-first search (smallest domain, smallest value)
// in place of the marks in order, so that the trees of the two depth-first searches compare.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "../kessor/tests/modelling_search_models.h"
#include "kessor_bench_auto_knapsack.h"
#include "kessor_bench_cars.h"
#include "kessor_bench_gecode.h"
#include "kessor_bench_models.h"
#include "kessor_bench_parameters.h"
#include "kessor_bench_worker_clocks.h"
#include "kessor_restart_statistics.h"
#include "qel_cp_run.h"
#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/solver/parameters.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/minimodel.hh>
#include <gecode/search.hh>

#include "kessor_bench_gecode_models.h"
#endif

#ifndef KIV_QEL_CP_DATA_DIR
#error "KIV_QEL_CP_DATA_DIR must name bench/data/qel_cp"
#endif

namespace {

using kessor_auto::Knapsack;
using kessor_auto::knapsackOptimum;
using kessor_auto::Lcg;
using kessor_auto::makeKnapsack;
using kessor_auto::modelKnapsack;
using kessor_bench::threadSeconds;
using kessor_cars::CarSequencing;
using kessor_cars::makeCarSequencing;
using Values = std::vector<std::int64_t>;

// The solver parameters of the command line.
kessor_bench::ParameterSettings parameterSettings;

// Whether Gecode searches the rulers by smallest domain, smallest value (the first goal of our
// depth-first search) instead of the marks in order, smallest value.
bool gecodeRulersBySize = false;

// Whether each public run of ours prints its restart search's figures (--public-phases).
bool publicPhases = false;

// ---- instances ----------------------------------------------------------------------------------

struct Graph {
  int vertices = 0;
  std::vector<std::pair<int, int>> edges;  // 0-based
};

// The Mycielski graph of the given level: level 2 is the single edge, each level above adds a
// shadow of every vertex (joined to the neighbours of its original) and an apex joined to every
// shadow; level 3 is the 5-cycle, 4 the Groetzsch graph (11 vertices), 5 has 23 and 6 has 47.
// Graph k needs k colours. Named after the level of their colours: myciel4 needs 5, myciel5 needs 6.
Graph mycielskiGraph(int level) {
  Graph g{2, {{0, 1}}};
  for (int l = 2; l < level; ++l) {
    const int n = g.vertices;
    const std::size_t m = g.edges.size();
    for (std::size_t e = 0; e < m; ++e) {
      const auto [u, v] = g.edges[e];
      g.edges.emplace_back(u, n + v);
      g.edges.emplace_back(v, n + u);
    }
    for (int i = 0; i < n; ++i) g.edges.emplace_back(n + i, 2 * n);
    g.vertices = 2 * n + 1;
  }
  return g;
}

// ---- checks of our solutions ----------------------------------------------------------------------

// An empty string when the solution (the values of the model's decision variables, and the
// objective when there is one) holds, else what is wrong.
using Check = std::function<std::string(const Values&, std::int64_t objective)>;

std::string checkKnapsack(const Knapsack& k, const Values& take, std::int64_t best) {
  std::int64_t weight = 0, value = 0;
  for (std::size_t i = 0; i < take.size(); ++i) {
    weight += take[i] * k.weight[i];
    value += take[i] * k.value[i];
  }
  if (weight > k.capacity) return "over the capacity";
  if (value != best) return "value differs from the objective";
  return "";
}

std::string checkColouring(const Graph& g, int colours, const Values& c) {
  for (const auto& [u, v] : g.edges)
    if (c[u] == c[v]) return "two neighbours share a colour";
  for (std::int64_t x : c)
    if (x < 1 || x > colours) return "colour out of range";
  return "";
}

std::string checkMagic(int n, const Values& x) {
  if (std::set<std::int64_t>(x.begin(), x.end()).size() != x.size()) return "cells not all different";
  const std::int64_t sum = n * (n * n + 1) / 2;
  std::int64_t d1 = 0, d2 = 0;
  for (int i = 0; i < n; ++i) {
    std::int64_t row = 0, col = 0;
    for (int j = 0; j < n; ++j) row += x[i * n + j], col += x[j * n + i];
    if (row != sum || col != sum) return "a line off the magic sum";
    d1 += x[i * n + i];
    d2 += x[i * n + n - 1 - i];
  }
  return d1 == sum && d2 == sum ? "" : "a diagonal off the magic sum";
}

std::string checkQueens(const Values& q) {
  std::set<std::int64_t> rows, up, down;
  for (std::size_t i = 0; i < q.size(); ++i) {
    const auto d = static_cast<std::int64_t>(i);
    if (!rows.insert(q[i]).second || !up.insert(q[i] + d).second || !down.insert(q[i] - d).second)
      return "two queens attack each other";
  }
  return "";
}

std::string checkCars(const CarSequencing& c, const Values& slot) {
  for (std::size_t k = 0; k < c.demand.size(); ++k)
    if (std::count(slot.begin(), slot.end(), static_cast<std::int64_t>(k)) != c.demand[k]) return "demand not met";
  for (std::size_t o = 0; o < c.p.size(); ++o) {
    std::vector<int> has;
    for (std::int64_t k : slot) has.push_back(c.hasOption[k][o]);
    if (!kessor_cars::withinCapacity(has, c.p[o], c.q[o])) return "an option over its capacity";
  }
  return "";
}

// ---- our models ------------------------------------------------------------------------------------

using Builder = std::function<std::vector<KivIntVar>(const KivEnv&, const KivModel&)>;

// Colours 1..colours; with minimise, the largest colour used is minimised.
std::vector<KivIntVar> modelColouring(const KivEnv& env, const KivModel& model, const Graph& g, int colours,
                                      bool minimise) {
  std::vector<KivIntVar> c;
  KivIntExprArray all(env, 0);
  for (int v = 0; v < g.vertices; ++v) {
    c.emplace_back(env, 1, colours);
    all.add(c.back());
  }
  for (const auto& [u, v] : g.edges) model.add(KivDiff(env, c[u], c[v]));
  if (minimise) model.add(KivMinimize(env, KivMax(all)));
  return c;
}

// slot[i] is the class of the i-th car; has[o][i] = option o of that class (an element); every
// window of q[o] slots holds at most p[o] cars with option o; each class appears its demand times.
std::vector<KivIntVar> modelCars(const KivEnv& env, const KivModel& model, const CarSequencing& c) {
  const int classes = static_cast<int>(c.demand.size());
  std::vector<KivIntVar> slot;
  KivIntExprArray slots(env, 0);
  for (int i = 0; i < c.cars; ++i) {
    slot.emplace_back(env, 0, classes - 1);
    slots.add(slot.back());
  }
  for (int k = 0; k < classes; ++k) model.add(KivCount(slots, k) == c.demand[k]);
  for (std::size_t o = 0; o < c.p.size(); ++o) {
    KivNumExprArray option(env, 0);
    for (int k = 0; k < classes; ++k) option.add(KivNumExprArg(env, c.hasOption[k][o]));
    std::vector<KivIntVar> has;
    for (int i = 0; i < c.cars; ++i) {
      has.emplace_back(env, 0, 1);
      model.add(option[slot[i]] - has.back() == 0);
    }
    for (int start = 0; start + c.q[o] <= c.cars; ++start) {
      KivNumExprArg window = has[start];
      for (int i = 1; i < c.q[o]; ++i) window = window + has[start + i];
      model.add(window <= c.p[o]);
    }
  }
  return slot;
}

// ---- runs ----------------------------------------------------------------------------------------------

struct Run {
  bool found = false;
  std::int64_t best = -1;  // the objective, when the instance has one
  const char* status = "limit";
  double seconds = 0;
  kessor_bench::SearchFigures figures;  // Gecode: nodes as branches, its fails
  std::string wrong;                    // what our check found, empty when the solution holds
};

// Whether the run did what the instance asks: prove the optimum, or find a first solution.
bool done(const Run& r, bool optimise) { return optimise ? std::string(r.status) == "optimal" : r.found; }

// One solve by the automatic search. Without the replay of the best solution (the timed run) the
// values are not in force after the search; with it (the checking run) they are read and checked.
Run solveOurs(const Builder& build, bool optimise, double limit, const Check& check, bool replay,
              bool depthFirst = false) {
  KivEnv env;
  Run run;
  {
    KivModel model(env);
    const std::vector<KivIntVar> vars = build(env, model);
    KivCP cp(env);
    KivCPI* solver = cp.getImpl();
    // The automatic search: the search type is left unset.
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    cp.setParameterValue(ZovParamTimeLimit, limit);
    // One worker: the figures are those of the sequential search, on the solving thread.
    cp.setParameterValue(ZovParamWorkers, 1);
    // No replay of the best solution after the timed search: it would prepare the default search
    // again.
    cp.setParameterValue(29, replay ? 1 : 0);
    kessor_bench::applyParameters(solver, parameterSettings);
    if (depthFirst) cp.setParameterValue(ZovParamSearchType, ZovDepthFirst);
    solver->extract(model.getImpl());
    const double t0 = threadSeconds();
    run.found = cp.solve();
    run.seconds = threadSeconds() - t0;
    const bool exhausted = solver->getManager()->getAbortKind() == ZovManagerI::Exhausted;
    if (run.found) {
      if (optimise) run.best = static_cast<std::int64_t>(cp.getObjValue());
      // Without the replay the solver leaves its status at feasible: the search ended by exhausting
      // its tree (the proof) or by the limit.
      run.status = optimise && exhausted ? "optimal" : "feasible";
      if (replay) {
        try {
          Values values;
          for (const KivIntVar& v : vars) values.push_back(cp.getValue(KivIntExpr(v)));
          run.wrong = check(values, run.best);
        } catch (const KivCP::Exception& e) {
          run.wrong = std::string("no values after the solve: ") + e.getMessage();
        }
      }
    } else if (exhausted) {
      run.status = "infeasible";
      run.wrong = "no solution";
    }
    run.figures = kessor_bench::searchFigures(solver);
    cp.end();
    model.end();
  }
  env.end();
  return run;
}

#ifdef KIV_HAVE_GECODE
// ---- Gecode models -------------------------------------------------------------------------------------

using kessor_auto::KnapsackSpace;
using kessor_bench::Branching;

// Colours 1..colours, neighbours different; the cost is the largest colour (minimised only when
// the search is a branch and bound).
class ColouringSpace : public Gecode::IntMinimizeSpace {
public:
  ColouringSpace(const Graph& g, int colours, const Branching& branching)
      : c(*this, g.vertices, 1, colours), largest(*this, 1, colours) {
    for (const auto& [u, v] : g.edges) Gecode::rel(*this, c[u], Gecode::IRT_NQ, c[v]);
    Gecode::max(*this, c, largest);
    branching.post(*this, c);
  }
  ColouringSpace(ColouringSpace& other) : Gecode::IntMinimizeSpace(other) {
    c.update(*this, other.c);
    largest.update(*this, other.largest);
  }
  Gecode::Space* copy() override { return new ColouringSpace(*this); }
  Gecode::IntVar cost() const override { return largest; }
  Gecode::IntVarArray c;
  Gecode::IntVar largest;
};

// Gecode's search of the model: a branch and bound to its end when optimising, else the first
// solution; depth-first, or restarts with a Luby cutoff of scale 100. The best value comes from
// the space's cost().
template <class Space>
Run gecodeSolve(Space* root, bool optimise, bool luby, double limit) {
  Gecode::Search::Options options;
  Gecode::Search::TimeStop stop(static_cast<unsigned long>(limit * 1000));
  options.stop = &stop;
  if (luby) options.cutoff = Gecode::Search::Cutoff::luby(100);
  Run run;
  const double t0 = threadSeconds();
  auto drive = [&](auto& engine) {
    delete root;
    while (Space* s = engine.next()) {
      run.found = true;
      if constexpr (requires { s->cost(); }) run.best = s->cost().val();
      delete s;
      if (!optimise) break;
    }
    run.seconds = threadSeconds() - t0;
    const Gecode::Search::Statistics st = engine.statistics();
    run.figures.branches = static_cast<std::int64_t>(st.node);
    run.figures.fails = static_cast<std::int64_t>(st.fail);
    if (run.found)
      run.status = optimise && !engine.stopped() ? "optimal" : "feasible";
    else if (!engine.stopped())
      run.status = "infeasible";
    if (!optimise) run.best = -1;
  };
  if (optimise && luby) {
    Gecode::RBS<Space, Gecode::BAB> engine(root, options);
    drive(engine);
  } else if (optimise) {
    Gecode::BAB<Space> engine(root, options);
    drive(engine);
  } else if (luby) {
    Gecode::RBS<Space, Gecode::DFS> engine(root, options);
    drive(engine);
  } else {
    Gecode::DFS<Space> engine(root, options);
    drive(engine);
  }
  return run;
}

// The branching of the restarts: the variable of the largest accumulated failure count per domain
// size, ties broken at random, with the value choice of the depth-first branching.
Branching restartBranching(const Branching& depthFirst) {
  return {Gecode::INT_VAR_AFC_SIZE_MAX(0.99), depthFirst.val, true, 1};
}
#endif

// ---- cbc on the warehouse's MIP ---------------------------------------------------------------------

struct CbcResult {
  bool ran = false, optimal = false;
  std::int64_t objective = -1;
};

// The warehouse location as a MIP in LP format: open[w] and assign[s][w] binary, each store
// assigned once to an open warehouse, at most capacity[w] stores a warehouse, the fixed and supply
// costs minimised; solved by the cbc program when it is on the PATH.
CbcResult cbcWarehouse(const kessor_bench::Warehouse& d) {
  CbcResult result;
  if (std::system("command -v cbc > /dev/null 2>&1") != 0) return result;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("kessor_auto_search_bench." + std::to_string(static_cast<long>(getpid())));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "warehouse.lp").string();
  if (FILE* f = std::fopen(file.c_str(), "w")) {
    std::fprintf(f, "Minimize\n obj:");
    for (int w = 0; w < d.warehouses; ++w) std::fprintf(f, " + %d o%d", d.fixed[w], w);
    for (int s = 0; s < d.stores; ++s)
      for (int w = 0; w < d.warehouses; ++w) std::fprintf(f, " + %d x%d_%d", d.cost[s][w], s, w);
    std::fprintf(f, "\nSubject To\n");
    for (int s = 0; s < d.stores; ++s) {
      std::fprintf(f, " a%d:", s);
      for (int w = 0; w < d.warehouses; ++w) std::fprintf(f, " + x%d_%d", s, w);
      std::fprintf(f, " = 1\n");
      for (int w = 0; w < d.warehouses; ++w) std::fprintf(f, " l%d_%d: x%d_%d - o%d <= 0\n", s, w, s, w, w);
    }
    for (int w = 0; w < d.warehouses; ++w) {
      std::fprintf(f, " c%d:", w);
      for (int s = 0; s < d.stores; ++s) std::fprintf(f, " + x%d_%d", s, w);
      std::fprintf(f, " - %d o%d <= 0\n", d.capacity[w], w);
    }
    std::fprintf(f, "Binary\n");
    for (int w = 0; w < d.warehouses; ++w) std::fprintf(f, " o%d\n", w);
    for (int s = 0; s < d.stores; ++s)
      for (int w = 0; w < d.warehouses; ++w) std::fprintf(f, " x%d_%d\n", s, w);
    std::fprintf(f, "End\n");
    std::fclose(f);
    const std::string command = "cbc " + file + " -solve -quit 2>&1";
    if (FILE* p = popen(command.c_str(), "r")) {
      result.ran = true;
      char line[512];
      while (std::fgets(line, sizeof line, p)) {
        const std::string text = line;
        if (text.find("Optimal solution found") != std::string::npos) result.optimal = true;
        const std::size_t at = text.find("Objective value:");
        if (at != std::string::npos) result.objective = std::llround(std::atof(text.c_str() + at + 16));
      }
      pclose(p);
    }
  }
  std::filesystem::remove_all(dir);
  return result;
}

// ---- the table ---------------------------------------------------------------------------------------

// The goals of the default search's proofs: within three times our own depth-first search's
// time, or within twice Gecode's depth-first search's.
enum class ProofGoal { None, OwnDepthFirst, GecodeDepthFirst };

struct Instance {
  const char* name;
  bool optimise, maximise;
  // The goal: our time at most twice Gecode's better run, else (report) a first solution within
  // the limit when firstWithinLimit, else none; a proof goal replaces it.
  bool ratioGoal, firstWithinLimit;
  Builder build;
  Check check;
  // The optimum found by an independent method (-1 if none), and the name of the method.
  std::function<std::int64_t()> reference;
  const char* referenceName;
#ifdef KIV_HAVE_GECODE
  std::function<Run(bool luby, double limit)> gecode;
#endif
  ProofGoal proofGoal = ProofGoal::None;
};

const char* const Header = "%-12s %-11s %6s %-10s %12s %12s %8s %7s %9s\n";

void printRun(const char* instance, const char* engine, const Run& r, double ratio) {
  char best[32] = "-";
  if (r.best >= 0) std::snprintf(best, sizeof best, "%lld", static_cast<long long>(r.best));
  std::printf("%-12s %-11s %6s %-10s %12lld %12lld %8lld %7lld %9.3f", instance, engine, best, r.status,
              static_cast<long long>(r.figures.branches), static_cast<long long>(r.figures.fails),
              static_cast<long long>(r.figures.restart.dives), static_cast<long long>(r.figures.restart.proofs),
              r.seconds);
  if (ratio > 0) std::printf("   ours/this %.2f", ratio);
  if (!r.wrong.empty()) std::printf("   WRONG: %s", r.wrong.c_str());
  std::printf("\n");
  kessor_bench::printRestartStatistics(instance, engine, r.figures.restart, 12, 11);
  std::fflush(stdout);
}

struct Summary {
  std::string name, ours, ownDfs, dfs, luby, ratio, goal;
};

// ---- the public problems through the language -------------------------------------------------------

struct PublicRow {
  const char* name;
  QelCpModel run;
};

const PublicRow PublicRows[] = {
    {"nonogram", {"nonogram", "nonogram", nullptr, QelCpMode::First}},
    {"openstacks", {"openstacks", "openstacks", nullptr, QelCpMode::Optimise}},
    {"stilllife", {"stilllife", nullptr, "n=7", QelCpMode::Optimise}},
    {"allinterval", {"allinterval", nullptr, "n=12", QelCpMode::All}},
    {"tsp", {"tsp", "tsp", nullptr, QelCpMode::Optimise}},
    {"queencolour", {"queencolour", nullptr, "n=7", QelCpMode::First}},
    {"photo", {"photo", "photo", nullptr, QelCpMode::Optimise}},
};

// One run with the solver's defaults but the time limit (and the parameters of the command
// line), in a child process of its own: the
// stages and the result come back, the search -1 when the run failed.
QelCpStages publicInChild(const PublicRow& row, const std::string& scratch, double limit,
                          const kessor_bench::ParameterSettings& extra = {}) {
  const ChildReport report = inChild([&](ChildReport& r) {
    // The time limit holds the search only: a run that outlasts it twice over (in the stages
    // before the search) is ended, and reported failed.
    alarm(static_cast<unsigned>(2 * limit + 10));
    kessor_bench::WorkerClocks clocks;
    ZovSetWorkerFaults(&clocks);
    const QelCpStages s = runQelCp(
        KIV_QEL_CP_DATA_DIR, row.run, scratch, true, {{ZovParamTimeLimit, limit}},
        [&extra](KivCP& cp) {
          kessor_bench::applyParameters(cp.getImpl(), parameterSettings);
          kessor_bench::applyParameters(cp.getImpl(), extra);
          // The replay of the best solution prepares the default search again, its figures with it.
          if (publicPhases) cp.getImpl()->setParameterValue(ZovParamAutomaticReplay, 0);
        },
        nullptr,
        [&row](KivCP& cp) {
          if (publicPhases)
            kessor_bench::printRestartStatistics(row.name, "ours", kessor_bench::restartStatistics(cp.getImpl()), 12,
                                                 4);
        });
    const double searchEnd = kessor_bench::wallSeconds();
    ZovSetWorkerFaults(nullptr);
    const std::string workers = clocks.perWorker();
    if (!workers.empty())
      std::printf("  %s:%s\n  %s%s\n", row.name, workers.c_str(), row.name,
                  clocks.startAndEnd(searchEnd - s.search, searchEnd).c_str());
    r.value[0] = s.compile + s.generate + s.presolve;
    r.value[1] = s.search;
    r.value[2] = s.result;
    r.value[3] = static_cast<double>(s.branches);
    r.value[4] = static_cast<double>(s.fails);
  });
  QelCpStages s;
  if (!report.ok) {
    s.search = -1;
    return s;
  }
  s.compile = report.value[0];
  s.search = report.value[1];
  s.result = report.value[2];
  s.branches = static_cast<long long>(report.value[3]);
  s.fails = static_cast<long long>(report.value[4]);
  return s;
}

// The figures of a search beside the peer's: its branches (MiniZinc's nodes), fails and the
// microseconds of search a branch.
std::string publicNodeFigures(const char* who, double branches, double fails, double seconds) {
  char text[160];
  std::snprintf(text, sizeof text, "%s %.0f branches, %.0f fails, %.3f s, %.2f us a branch", who, branches, fails,
                seconds, branches > 0 ? 1e6 * seconds / branches : 0.0);
  return text;
}

// ---- the fixed cost of a solve ------------------------------------------------------------------

// S E N D M O R Y distinct digits, S and M not 0, SEND + MORE = MONEY.
std::string checkSendMore(const Values& l) {
  if (l.size() != 8) return "not eight letters";
  if (std::set<std::int64_t>(l.begin(), l.end()).size() != 8) return "letters not all different";
  if (l[0] == 0 || l[4] == 0) return "a leading zero";
  const std::int64_t s = l[0], e = l[1], n = l[2], d = l[3], m = l[4], o = l[5], r = l[6], y = l[7];
  if (1000 * s + 100 * e + 10 * n + d + 1000 * m + 100 * o + 10 * r + e != 10000 * m + 1000 * o + 100 * n + 10 * e + y)
    return "the sum does not hold";
  return "";
}

// One solve of a tiny model as a user runs it: the solver's defaults (search type and workers left
// to it, its log on and written nowhere), then the solution read and checked. `solve` is the wall
// time of the extraction (presolve and conversion) and of the solve call, `thread` its CPU time on
// the solving thread; `whole` the wall time of the road from a new environment to its end.
struct FixedCost {
  double solve = -1, whole = -1, thread = -1;
  std::int64_t workers = 0;
  std::string wrong;
};

FixedCost fixedCostOurs(const Builder& build, const Check& check, KivInt workers) {
  const auto start = std::chrono::steady_clock::now();
  FixedCost f;
  {
    KivEnv env;
    env.getImpl()->setOutputStream(env.getImpl()->getNullStream());
    {
      KivModel model(env);
      const std::vector<KivIntVar> vars = build(env, model);
      KivCP cp(env);
      kessor_bench::applyParameters(cp.getImpl(), parameterSettings);
      if (workers > 0) cp.getImpl()->setParameterValue(ZovParamWorkers, static_cast<double>(workers));
      const auto t0 = std::chrono::steady_clock::now();
      const double thread0 = threadSeconds();
      cp.getImpl()->extract(model.getImpl());
      const bool found = cp.solve();
      f.solve = kessor_bench::seconds(t0);
      f.thread = threadSeconds() - thread0;
      f.workers = cp.getImpl()->getEffectiveWorkers();
      if (found) {
        Values values;
        for (const KivIntVar& v : vars) values.push_back(static_cast<std::int64_t>(cp.getValue(KivIntExpr(v))));
        f.wrong = check(values, 0);
      } else {
        f.wrong = "no solution";
      }
      cp.end();
      model.end();
    }
    env.end();
  }
  f.whole = kessor_bench::seconds(start);
  return f;
}

#ifdef KIV_HAVE_GECODE
// Gecode's depth-first search to the first solution, the space made, searched and deleted: wall
// seconds, or -1 without a solution.
double fixedCostGecode(const std::function<Gecode::Space*()>& make) {
  const auto start = std::chrono::steady_clock::now();
  Gecode::Space* root = make();
  Gecode::DFS<Gecode::Space> engine(root);
  delete root;
  Gecode::Space* s = engine.next();
  const bool found = s != nullptr;
  delete s;
  const double t = kessor_bench::seconds(start);
  return found ? t : -1;
}
#endif

struct FixedCostRow {
  const char* name;
  Builder build;
  Check check;
#ifdef KIV_HAVE_GECODE
  std::function<Gecode::Space*()> gecode;
#endif
};

// The goal of a solve with the defaults, judged on the best solve and on the median one.
const char* fixedCostGoal(double best, double median) {
  constexpr double Goal = 5e-3;
  return median <= Goal ? "met (best, median)" : best <= Goal ? "met (best), not (median)" : "not met";
}

// The median of the figures (sorted in place).
double fixedCostMedian(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Each row solved `solves` times a round, ours and Gecode's in turns, with the workers left to the
// solver (as many as processors), with one and with four; the best and the median wall time per
// solve. Goal: with the defaults, our extraction and solve within 5 ms (the best of the solves).
void fixedCostRows(const std::vector<FixedCostRow>& rows, int rounds, bool peers) {
  constexpr int Solves = 10;
  constexpr KivInt workerSettings[] = {-1, 1, 4};
  std::printf(
      "\nfixed cost of a solve with the defaults: wall milliseconds per solve, best and median of %d solves\n"
      "(ours: extraction and solve, and its CPU time on the solving thread; whole: from a new environment\n"
      "to its end; Gecode: depth first to the first solution, the space made, searched and deleted)\n",
      rounds * Solves);
  std::printf("%-12s %8s %10s %10s %10s %10s %10s %10s %10s %8s %s\n", "instance", "workers", "best", "median",
              "thread med", "whole best", "whole med", "gecode", "gecode med", "ratio", "goal (5 ms)");
  for (const FixedCostRow& row : rows)
    for (const KivInt setting : workerSettings) {
      std::vector<double> solve, whole, thread, peer;
      std::string wrong;
      std::int64_t workers = 0;
      for (int k = 0; k < rounds * Solves; ++k) {
        const FixedCost f = fixedCostOurs(row.build, row.check, setting);
        solve.push_back(f.solve);
        whole.push_back(f.whole);
        thread.push_back(f.thread);
        workers = f.workers;
        if (!f.wrong.empty()) wrong = f.wrong;
#ifdef KIV_HAVE_GECODE
        if (peers) peer.push_back(fixedCostGecode(row.gecode));
#endif
      }
      const double best = *std::min_element(solve.begin(), solve.end());
      const double bestWhole = *std::min_element(whole.begin(), whole.end());
      const double median = fixedCostMedian(solve), medianWhole = fixedCostMedian(whole);
      char gecode[32] = "-", gecodeMedian[32] = "-", ratio[32] = "-";
      if (!peer.empty() && *std::min_element(peer.begin(), peer.end()) > 0) {
        const double g = *std::min_element(peer.begin(), peer.end());
        std::snprintf(gecode, sizeof gecode, "%.3f", 1e3 * g);
        std::snprintf(gecodeMedian, sizeof gecodeMedian, "%.3f", 1e3 * fixedCostMedian(peer));
        std::snprintf(ratio, sizeof ratio, "%.1f", best / g);
      }
      const double threadMedian = fixedCostMedian(thread);
      std::printf("%-12s %8lld %10.3f %10.3f %10.3f %10.3f %10.3f %10s %10s %8s %s\n", row.name,
                  static_cast<long long>(workers), 1e3 * best, 1e3 * median, 1e3 * threadMedian, 1e3 * bestWhole,
                  1e3 * medianWhole, gecode, gecodeMedian, ratio,
                  !wrong.empty()  ? ("WRONG: " + wrong).c_str()
                  : setting != -1 ? "-"
                                  : fixedCostGoal(best, median));
    }
}

std::string cell(const Run& r, bool optimise) {
  char text[64];
  if (!r.found)
    std::snprintf(text, sizeof text, "%s %.2fs", r.status, r.seconds);
  else if (optimise)
    std::snprintf(text, sizeof text, "%lld %s %.2fs", static_cast<long long>(r.best),
                  std::string(r.status) == "optimal" ? "opt" : "feas", r.seconds);
  else
    std::snprintf(text, sizeof text, "sol %.2fs", r.seconds);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const double limit = argc > 1 ? std::atof(argv[1]) : 60.0;
  if (!(limit > 0)) {
    std::fprintf(stderr, "usage: %s [time limit in seconds > 0] [instance names...]\n", argv[0]);
    return 2;
  }
  const Knapsack knapsack30 = makeKnapsack(30), knapsack40 = makeKnapsack(40);
  const kessor_bench::Warehouse warehouse16(16), warehouse24(24);
  const Graph myciel4 = mycielskiGraph(5), myciel5 = mycielskiGraph(6);
  const CarSequencing cars = makeCarSequencing(100, 20);

  auto golombInstance = [](const char* name, int marks, std::int64_t optimum, ProofGoal goal) {
    Instance in{
        name,
        true,
        false,
        true,
        false,
        [marks](const KivEnv& env, const KivModel& m) { return modelGolomb(env, m, marks); },
        [](const Values& x, std::int64_t) {
          return isGolombRuler(x) ? std::string() : std::string("not a Golomb ruler");
        },
        [optimum] { return optimum; },
        "known",
#ifdef KIV_HAVE_GECODE
        [marks](bool luby, double limit) {
          const Branching depthFirst = gecodeRulersBySize ? kessor_bench::smallestDomain() : Branching{};
          return gecodeSolve(new kessor_bench::GolombSpace(marks, luby ? restartBranching(depthFirst) : depthFirst),
                             true, luby, limit);
        },
#endif
    };
    in.proofGoal = goal;
    return in;
  };
  auto knapsackInstance = [](const char* name, const Knapsack& k) {
    return Instance{
        name,
        true,
        true,
        true,
        false,
        [&k](const KivEnv& env, const KivModel& m) { return modelKnapsack(env, m, k); },
        [&k](const Values& take, std::int64_t value) { return checkKnapsack(k, take, value); },
        [&k] { return static_cast<std::int64_t>(knapsackOptimum(k)); },
        "dynamic programming",
#ifdef KIV_HAVE_GECODE
        [&k](bool luby, double limit) {
          const Branching depthFirst{Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MAX()};
          return gecodeSolve(new KnapsackSpace(k, luby ? restartBranching(depthFirst) : depthFirst), true, luby, limit);
        },
#endif
        ProofGoal::OwnDepthFirst,
    };
  };
  auto warehouseInstance = [](const char* name, const kessor_bench::Warehouse& d, bool ratioGoal, bool withCbc) {
    return Instance{
        name,
        true,
        false,
        ratioGoal,
        false,
        [&d](const KivEnv& env, const KivModel& m) {
          kessor_bench::modelWarehouse(env, m, d);
          return std::vector<KivIntVar>();
        },
        [](const Values&, std::int64_t) { return std::string(); },
        [&d, withCbc]() -> std::int64_t {
          if (!withCbc) return -1;
          const CbcResult r = cbcWarehouse(d);
          return r.ran && r.optimal ? r.objective : -1;
        },
        withCbc ? "cbc" : nullptr,
#ifdef KIV_HAVE_GECODE
        [&d](bool luby, double limit) {
          const Branching depthFirst{};
          return gecodeSolve(new kessor_bench::WarehouseSpace(d, luby ? restartBranching(depthFirst) : depthFirst),
                             true, luby, limit);
        },
#endif
    };
  };
  auto colouringInstance = [](const char* name, const Graph& g, int colours, bool minimise) {
    return Instance{
        name,
        minimise,
        false,
        true,
        false,
        [&g, colours, minimise](const KivEnv& env, const KivModel& m) {
          return modelColouring(env, m, g, colours, minimise);
        },
        [&g, colours](const Values& c, std::int64_t) { return checkColouring(g, colours, c); },
        [colours, minimise]() -> std::int64_t { return minimise ? colours : -1; },
        minimise ? "chromatic number" : nullptr,
#ifdef KIV_HAVE_GECODE
        [&g, colours, minimise](bool luby, double limit) {
          const Branching depthFirst = kessor_bench::smallestDomain();
          return gecodeSolve(new ColouringSpace(g, colours, luby ? restartBranching(depthFirst) : depthFirst), minimise,
                             luby, limit);
        },
#endif
    };
  };
  auto magicInstance = [](const char* name, int n, bool ratioGoal) {
    return Instance{
        name,
        false,
        false,
        ratioGoal,
        !ratioGoal,
        [n](const KivEnv& env, const KivModel& m) { return kessor_bench::magicSquare(env, m, n); },
        [n](const Values& x, std::int64_t) { return checkMagic(n, x); },
        [] { return std::int64_t{-1}; },
        nullptr,
#ifdef KIV_HAVE_GECODE
        [n](bool luby, double limit) {
          const Branching depthFirst = kessor_bench::smallestDomain();
          return gecodeSolve(new kessor_bench::MagicSpace(n, luby ? restartBranching(depthFirst) : depthFirst), false,
                             luby, limit);
        },
#endif
    };
  };

  const std::vector<Instance> instances = {
      golombInstance("golomb9", 9, 44, ProofGoal::OwnDepthFirst),
      golombInstance("golomb10", 10, 55, ProofGoal::OwnDepthFirst),
      golombInstance("golomb11", 11, 72, ProofGoal::GecodeDepthFirst),
      knapsackInstance("knapsack30", knapsack30),
      knapsackInstance("knapsack40", knapsack40),
      warehouseInstance("warehouse16", warehouse16, true, true),
      warehouseInstance("warehouse24", warehouse24, false, false),
      colouringInstance("myciel4", myciel4, 5, true),
      colouringInstance("myciel5", myciel5, 6, false),
      magicInstance("magic6", 6, true),
      magicInstance("magic8", 8, false),
      {"queens500", false, false, false, true,
       [](const KivEnv& env, const KivModel& m) { return modelQueens(env, m, 500); },
       [](const Values& q, std::int64_t) { return checkQueens(q); }, [] { return std::int64_t{-1}; }, nullptr,
#ifdef KIV_HAVE_GECODE
       [](bool luby, double limit) {
         const Branching depthFirst = kessor_bench::smallestDomain();
         return gecodeSolve(
             new kessor_bench::QueensSpace(500, Gecode::IPL_VAL, luby ? restartBranching(depthFirst) : depthFirst),
             false, luby, limit);
       }
#endif
      },
      {"carseq100", false, false, false, true,
       [&cars](const KivEnv& env, const KivModel& m) { return modelCars(env, m, cars); },
       [&cars](const Values& slot, std::int64_t) { return checkCars(cars, slot); }, [] { return std::int64_t{-1}; },
       nullptr,
#ifdef KIV_HAVE_GECODE
       [&cars](bool luby, double limit) {
         const Branching depthFirst{};
         return gecodeSolve(new kessor_cars::CarSpace(cars, luby ? restartBranching(depthFirst) : depthFirst), false,
                            luby, limit);
       }
#endif
      },
  };

  const std::vector<FixedCostRow> fixedRows = {
      {"sendmore", &kessor_bench::sendMore, [](const Values& l, std::int64_t) { return checkSendMore(l); },
#ifdef KIV_HAVE_GECODE
       [] { return static_cast<Gecode::Space*>(new kessor_bench::SendMoreSpace()); }
#endif
      },
      {"queens8", [](const KivEnv& env, const KivModel& m) { return modelQueens(env, m, 8); },
       [](const Values& q, std::int64_t) { return checkQueens(q); },
#ifdef KIV_HAVE_GECODE
       [] { return static_cast<Gecode::Space*>(new kessor_bench::QueensSpace(8, Gecode::IPL_VAL)); }
#endif
      },
  };

  std::set<std::string> chosen;
  bool peers = true, publicDfs = false, publicNodes = false;
  const char* publicParam = nullptr;
  int rounds = 3;
  for (int i = 2; i < argc; ++i)
    if (std::string(argv[i]) == "--ours-only")
      peers = false;
    else if (std::string(argv[i]) == "--public-dfs")
      publicDfs = true;
    else if (std::string(argv[i]) == "--public-nodes")
      publicNodes = true;
    else if (std::string(argv[i]) == "--public-phases")
      publicPhases = true;
    else if (std::string(argv[i]) == "--gecode-rulers-by-size")
      gecodeRulersBySize = true;
    else if (std::string(argv[i]).rfind("--rounds=", 0) == 0)
      rounds = std::max(1, std::atoi(argv[i] + 9));
    else if (std::string(argv[i]).rfind("--public-param=", 0) == 0)
      publicParam = argv[i] + 15;
    else if (!kessor_bench::takeParameterArgument(argv[i], parameterSettings))
      chosen.insert(argv[i]);
  for (const std::string& name : chosen)
    if (std::none_of(instances.begin(), instances.end(), [&](const Instance& i) { return name == i.name; }) &&
        std::none_of(std::begin(PublicRows), std::end(PublicRows),
                     [&](const PublicRow& r) { return name == r.name; }) &&
        std::none_of(fixedRows.begin(), fixedRows.end(), [&](const FixedCostRow& r) { return name == r.name; })) {
      std::fprintf(stderr, "unknown instance %s; the instances are:", name.c_str());
      for (const Instance& i : instances) std::fprintf(stderr, " %s", i.name);
      for (const FixedCostRow& r : fixedRows) std::fprintf(stderr, " %s", r.name);
      for (const PublicRow& r : PublicRows) std::fprintf(stderr, " %s", r.name);
      std::fprintf(stderr, "\n");
      return 2;
    }
  auto wanted = [&](const char* name) { return chosen.empty() || chosen.count(name) > 0; };

  std::printf("time limit %.0f s a run, one worker, thread CPU seconds, best of %d rounds\n", limit, rounds);
  std::printf("knapsack30: %d items, capacity %d; knapsack40: %d items, capacity %d\n",
              static_cast<int>(knapsack30.weight.size()), knapsack30.capacity,
              static_cast<int>(knapsack40.weight.size()), knapsack40.capacity);
  std::printf("myciel4: %d vertices, %d edges; myciel5: %d vertices, %d edges\n", myciel4.vertices,
              static_cast<int>(myciel4.edges.size()), myciel5.vertices, static_cast<int>(myciel5.edges.size()));
  std::printf("carseq100: %d cars, %d classes, demands", cars.cars, static_cast<int>(cars.demand.size()));
  for (int d : cars.demand) std::printf(" %d", d);
  std::printf("\n");
  std::printf(Header, "instance", "engine", "best", "status", "branches", "fails", "dives", "proofs", "seconds");

  std::vector<Summary> summary;
  for (const Instance& in : instances) {
    if (!wanted(in.name)) continue;
    const bool ownDepthFirst = in.proofGoal == ProofGoal::OwnDepthFirst;
    // The rounds: each engine once a round, in turns; the fastest run of each is kept.
    Run ours, oursDepthFirst;
#ifdef KIV_HAVE_GECODE
    Run dfs, luby;
#endif
    auto keepFaster = [](Run& best, const Run& r, int round) {
      if (round == 0 || r.seconds < best.seconds) best = r;
    };
    for (int round = 0; round < rounds; ++round) {
      keepFaster(ours, solveOurs(in.build, in.optimise, limit, in.check, false), round);
      if (ownDepthFirst)
        keepFaster(oursDepthFirst, solveOurs(in.build, in.optimise, limit, in.check, false, true), round);
#ifdef KIV_HAVE_GECODE
      if (peers) {
        keepFaster(dfs, in.gecode(false, limit), round);
        keepFaster(luby, in.gecode(true, limit), round);
      }
#endif
    }
    // The check: the same search again (one worker, so the same tree) with the replay of the best
    // solution, whose values are then read.
    const Run checked = solveOurs(in.build, in.optimise, limit, in.check, true);
    ours.wrong = checked.wrong;
    if (checked.found != ours.found || checked.best != ours.best)
      std::printf("%-12s %-11s the checking solve ended at %s %lld\n", in.name, "auto", checked.status,
                  static_cast<long long>(checked.best));
    if (in.referenceName) {
      const std::int64_t reference = in.reference();
      if (reference < 0) {
        std::printf("%-12s %-11s no proved optimum\n", in.name, in.referenceName);
      } else {
        std::printf("%-12s %-11s optimum %lld\n", in.name, in.referenceName, static_cast<long long>(reference));
        // A proved optimum that differs, or a value beyond the optimum.
        for (Run* r : {&ours, &oursDepthFirst}) {
          const bool beyond = in.maximise ? r->best > reference : r->best < reference;
          if (r->found && (std::string(r->status) == "optimal" ? r->best != reference : beyond))
            r->wrong = "our value " + std::to_string(r->best) + " against " + in.referenceName + "'s " +
                       std::to_string(reference);
        }
      }
    }
    printRun(in.name, "auto", ours, 0);
    if (ownDepthFirst) printRun(in.name, "our DFS", oursDepthFirst, ours.seconds / oursDepthFirst.seconds);
    Summary s{in.name, cell(ours, in.optimise), "-", "-", "-", "-", "-"};
    if (ownDepthFirst) s.ownDfs = cell(oursDepthFirst, in.optimise);
    const bool oursDone = done(ours, in.optimise) && ours.wrong.empty();
#ifdef KIV_HAVE_GECODE
    if (peers) {
      printRun(in.name, "gecode DFS", dfs, ours.seconds / dfs.seconds);
      printRun(in.name, "gecode Luby", luby, ours.seconds / luby.seconds);
      s.dfs = cell(dfs, in.optimise);
      s.luby = cell(luby, in.optimise);
      // Gecode's better run: the faster of those that did what the instance asks.
      double better = -1;
      for (const Run* g : {&dfs, &luby})
        if (done(*g, in.optimise) && (better < 0 || g->seconds < better)) better = g->seconds;
      char ratio[32];
      if (better > 0) {
        std::snprintf(ratio, sizeof ratio, "%.2f", ours.seconds / better);
        s.ratio = ratio;
      } else if (oursDone) {
        s.ratio = "gecode none";
      }
      if (in.ratioGoal) s.goal = oursDone && (better < 0 || ours.seconds <= 2 * better) ? "met" : "not met";
      if (in.proofGoal == ProofGoal::GecodeDepthFirst) {
        std::snprintf(ratio, sizeof ratio, "%.2f DFS", ours.seconds / dfs.seconds);
        s.ratio = ratio;
        s.goal = oursDone && (!done(dfs, in.optimise) || ours.seconds <= 2 * dfs.seconds) ? "met (2x DFS)"
                                                                                          : "not met (2x DFS)";
      }
    }
#else
    if (in.ratioGoal) s.goal = "n/a";
#endif
    if (ownDepthFirst) {
      char ratio[32];
      std::snprintf(ratio, sizeof ratio, "%.2f own", ours.seconds / oursDepthFirst.seconds);
      s.ratio = ratio;
      s.goal = oursDone && ours.seconds <= 3 * oursDepthFirst.seconds ? "met (3x own)" : "not met (3x own)";
    }
    if (in.firstWithinLimit) s.goal = oursDone ? "met" : "not met";
    if (!ours.wrong.empty() || !oursDepthFirst.wrong.empty()) s.goal = "WRONG";
    summary.push_back(s);
  }

  std::printf(
      "\nsummary (goal: ours at most 2x Gecode's better run, or a first solution within the limit;\n"
      "proofs: at most 3x our depth-first search, golomb11 at most 2x Gecode's depth-first search)\n");
  std::printf("%-12s %-22s %-22s %-22s %-22s %-12s %s\n", "instance", "ours", "our DFS", "gecode DFS", "gecode Luby",
              "ratio", "goal");
  for (const Summary& s : summary)
    std::printf("%-12s %-22s %-22s %-22s %-22s %-12s %s\n", s.name.c_str(), s.ours.c_str(), s.ownDfs.c_str(),
                s.dfs.c_str(), s.luby.c_str(), s.ratio.c_str(), s.goal.c_str());

  std::vector<FixedCostRow> fixedWanted;
  for (const FixedCostRow& r : fixedRows)
    if (wanted(r.name)) fixedWanted.push_back(r);
  if (!fixedWanted.empty()) fixedCostRows(fixedWanted, rounds, peers);

  // ---- the public problems through the language, beside MiniZinc ----
  if (std::none_of(std::begin(PublicRows), std::end(PublicRows), [&](const PublicRow& r) { return wanted(r.name); }))
    return 0;
  const std::string scratch = std::filesystem::temp_directory_path() /
                              ("kessor_auto_search_bench." + std::to_string(static_cast<long>(getpid())));
  if (!scratchDirectory(scratch)) return 2;
  const bool haveMiniZinc = peers && onPath("minizinc");
  cpu_set_t affinity;
  CPU_ZERO(&affinity);
  const int processors = sched_getaffinity(0, sizeof affinity, &affinity) == 0 ? CPU_COUNT(&affinity) : 0;
  std::string settings;
  for (const auto& [name, value] : parameterSettings) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    settings += " " + name + "=" + text;
  }
  std::printf(
      "\npublic problems through the language with the defaults (%d processors%s%s), whole runs, wall\n"
      "seconds, best of %d rounds; minizinc --solver gecode on the twin%s%s\n",
      processors, settings.empty() ? "" : ", set:", settings.c_str(), rounds, haveMiniZinc ? "" : " (not run)",
      publicDfs ? "; our DFS: the whole run of our depth-first search and its result" : "");
  std::printf("%-12s %10s %10s %10s %12s %12s %8s %-11s", "model", "search", "whole", "result", "minizinc",
              "mzn result", "ratio", "goal (3x)");
  if (publicDfs) std::printf(" %10s %10s", "our DFS", "DFS result");
  std::printf("\n");
  for (PublicRow row : PublicRows) {
    if (!wanted(row.name)) continue;
    if (publicParam && row.run.param) row.run.param = publicParam;
    QelCpStages best, bestDfs;
    best.search = bestDfs.search = -1;
    double mzn = -1, mznResult = -1, mznNodes = -1, mznFails = -1, mznSolve = -1;
    for (int round = 0; round < rounds; ++round) {
      const QelCpStages s = publicInChild(row, scratch, limit);
      if (s.search >= 0 && (best.search < 0 || s.whole() < best.whole())) best = s;
      if (publicDfs) {
        const QelCpStages d = publicInChild(row, scratch, limit, {{"SearchType", 24}});
        if (d.search >= 0 && (bestDfs.search < 0 || d.whole() < bestDfs.whole())) bestDfs = d;
      }
      if (haveMiniZinc) {
        std::vector<std::string> args = minizincArgs(KIV_QEL_CP_DATA_DIR, row.run, false, scratch);
        args.insert(args.begin() + 3, {"--time-limit", std::to_string(static_cast<long>(limit * 1000))});
        if (publicNodes) args.insert(args.begin() + 3, "-s");
        const std::string output = scratch + "/minizinc.out";
        const ProgramRun run = runProgram(args, output);
        const double result = minizincResult(output, row.run.mode);
        if (run.exitCode == 0 && result >= 0 && (mzn < 0 || run.seconds < mzn)) {
          mzn = run.seconds;
          mznResult = result;
          mznNodes = minizincStatistic(output, "nodes");
          mznFails = minizincStatistic(output, "failures");
          mznSolve = minizincStatistic(output, "solveTime");
        }
      }
    }
    char ours[32] = "failed", result[32] = "-", peer[32] = "-", peerResult[32] = "-", ratioText[32] = "-";
    if (best.search >= 0) {
      std::snprintf(ours, sizeof ours, "%.3f", best.whole());
      std::snprintf(result, sizeof result, "%g", best.result);
    }
    if (mzn >= 0) {
      std::snprintf(peer, sizeof peer, "%.3f", mzn);
      std::snprintf(peerResult, sizeof peerResult, "%g", mznResult);
    }
    // Ours did what the row asks: a first solution found, or the search ended before the limit.
    const bool oursDone =
        best.search >= 0 && (row.run.mode == QelCpMode::First ? best.result >= 1 : best.search < limit);
    const char* goal = oursDone ? "-" : "not met";
    if (oursDone && mzn >= 0) {
      std::snprintf(ratioText, sizeof ratioText, "%.2f", best.whole() / mzn);
      // A count or an optimum that differs from MiniZinc's, when both ended within the limit.
      const bool bothEnded = mzn < limit;
      goal = bothEnded && row.run.mode != QelCpMode::First && best.result != mznResult ? "DIFFERS"
             : best.whole() <= 3 * mzn                                                 ? "met"
                                                                                       : "not met";
    } else if (best.search >= 0 && mzn >= 0) {
      std::snprintf(ratioText, sizeof ratioText, ">%.2f", best.whole() / mzn);
    }
    std::printf("%-12s %10.3f %10s %10s %12s %12s %8s %-11s", row.name, best.search, ours, result, peer, peerResult,
                ratioText, goal);
    if (publicDfs) {
      if (bestDfs.search >= 0)
        std::printf(" %10.3f %10g", bestDfs.whole(), bestDfs.result);
      else
        std::printf(" %10s %10s", "failed", "-");
    }
    std::printf("\n");
    if (publicNodes) {
      std::string line = publicNodeFigures("ours", double(best.branches), double(best.fails), best.search);
      if (publicDfs && bestDfs.search >= 0)
        line += "; our DFS" + publicNodeFigures("", double(bestDfs.branches), double(bestDfs.fails), bestDfs.search);
      if (mznNodes >= 0) line += "; gecode" + publicNodeFigures("", mznNodes, mznFails, mznSolve);
      std::printf("  %s: %s\n", row.name, line.c_str());
    }
  }
  std::filesystem::remove_all(scratch);
  return 0;
}
