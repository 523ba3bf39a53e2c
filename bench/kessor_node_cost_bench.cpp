// The cost of the CP engine's nodes and of a solve beside Gecode, in one run, each row with its goal
// and whether it is met. Times are thread CPU seconds, except the fixed cost of a solve (wall time:
// it includes the start of the workers); memory is the peak resident size of a child process less
// its size before the model, per variable.
//   per node, the same branching (first unbound variable, smallest value) in both engines:
//     knapsack30     0-1 knapsack of 30 items by branch and bound on the objective   goal 1.3x Gecode
//     knapsack30 solver  the knapsack of the automatic search bench as users write it (a weight sum
//                    within the capacity, the value sum maximised), depth first through the
//                    solver on one worker                                           goal 1.3x
//     queens12 dom   12 queens, all solutions, all-different at domain consistency    goal 1.3x
//     crossword, configuration (allowed, forbidden): table constraints, all solutions goal 1.5x
//     golomb9        the Golomb ruler through the global minimum distance            goal 2x
//   fixed cost: SEND+MORE and 8 queens solved with the defaults (search type and workers left to
//     the solver), the wall time of the solve                                       goal 5 ms
//   scale:
//     chain N        x[i] != x[i+1] over 1..4, depth first through the solver, at three sizes a
//                    factor 4 apart: the time per branch at the largest within 1.5 times that at the
//                    smallest (linear time); Gecode at the two smaller sizes
//     sum01          sum of 2*10^5 0-1 variables equal to half of them, depth first: branches a
//                    second in a time limit                                        goal > 15
//     chain01        10^6 0-1 variables in a chain x[i] != x[i+1]: bytes a variable goal <= 400
//     alldiff        all different over 10^5 variables in 1..N, extracted and propagated: megabytes
//                                                                                  goal <= 2048
// Arguments: [rows...] among knapsack (both knapsack rows), knapsack-engine, knapsack-solver, queens table golomb fixed
// chain sum01 chain01 alldiff (all by default).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../kessor/tests/golomb_model.h"
#include "../kessor/tests/modelling_search_models.h"
#include "../kessor/tests/queens_model.h"
#include "child_process.h"
#include "kessor_bench_auto_knapsack.h"
#include "kessor_bench_gecode.h"
#include "kessor_bench_knapsack.h"
#include "kessor_bench_models.h"
#include "kessor_bench_tables.h"
#include "kiv/modelling.h"
#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/search.hh>

#include "kessor_bench_gecode_models.h"
#endif

namespace {

using kessor_bench::threadSeconds;

constexpr int Repeats = 3;

// The best of three runs of each (the machine is shared), taken in turns.
template <class A, class B>
void bestInTurns(A& a, B& b, const std::function<A()>& runA, const std::function<B()>& runB) {
  for (int k = 0; k < Repeats; ++k) {
    A x = runA();
    if (k == 0 || x.seconds < a.seconds) a = x;
    B y = runB();
    if (k == 0 || y.seconds < b.seconds) b = y;
  }
}

void goalLine(const char* row, const char* what, double ours, double goal, bool atMost) {
  const bool met = atMost ? ours <= goal : ours > goal;
  std::printf("  %-26s %-34s %10.3f   goal %s %g   %s\n", row, what, ours, atMost ? "<=" : ">", goal,
              met ? "met" : "NOT met");
}

// ---- per node ------------------------------------------------------------------------------------

struct Line {
  std::int64_t nodes = 0;
  double seconds = 0;
  std::string result;
};

void perNodeRow(const char* row, const Line& ours, const Line& gecode, double goal) {
  std::printf("%-26s %-8s %-10s %12lld %10.3f %10.3f us/node\n", row, "kessor", ours.result.c_str(),
              static_cast<long long>(ours.nodes), ours.seconds, 1e6 * ours.seconds / double(ours.nodes));
  if (gecode.nodes == 0) return;
  std::printf("%-26s %-8s %-10s %12lld %10.3f %10.3f us/node\n", row, "gecode", gecode.result.c_str(),
              static_cast<long long>(gecode.nodes), gecode.seconds, 1e6 * gecode.seconds / double(gecode.nodes));
  const double ratio = (ours.seconds / double(ours.nodes)) / (gecode.seconds / double(gecode.nodes));
  goalLine(row, "time per node / Gecode's", ratio, goal, true);
}

std::string number(std::int64_t v) { return std::to_string(v); }

void knapsackRow() {
  const kessor_bench::Knapsack k = kessor_bench::makeKnapsack(30);
  Line ours, gecode;
  auto lineOf = [](const kessor_bench::Optimum& o) { return Line{o.nodes, o.seconds, "best " + number(o.best)}; };
  bestInTurns<Line, Line>(
      ours, gecode, [&] { return lineOf(kessor_bench::knapsackEngine(k)); },
      [&] {
#ifdef KIV_HAVE_GECODE
        return lineOf(kessor_bench::knapsackGecode(k));
#else
        return Line{};
#endif
      });
  perNodeRow("knapsack30", ours, gecode, 1.3);
}

void queensRow() {
  const int n = 12;
  Line ours, gecode;
  bestInTurns<Line, Line>(
      ours, gecode,
      [&] {
        const double t0 = threadSeconds();
        QueensResult q = solveQueens(n, 3);
        return Line{q.branches, threadSeconds() - t0, number(q.solutions) + " sols"};
      },
      [&] {
#ifdef KIV_HAVE_GECODE
        const double t0 = threadSeconds();
        kessor_bench::Result r = kessor_bench::gecodeAllSolutions(new kessor_bench::QueensSpace(n, Gecode::IPL_DOM));
        return Line{r.nodes, threadSeconds() - t0, number(r.solutions) + " sols"};
#else
        return Line{};
#endif
      });
  perNodeRow("queens12 domain", ours, gecode, 1.3);
}

void tableRows() {
  const kessor_bench::TableModel models[] = {kessor_bench::crossword(4, 6, 60, 2026),
                                             kessor_bench::configuration(16, 6, 22, 0.5, false, 7),
                                             kessor_bench::configuration(16, 6, 22, 0.5, true, 7)};
  for (const kessor_bench::TableModel& model : models) {
    Line ours, gecode;
    auto lineOf = [](const kessor_bench::Result& r) { return Line{r.nodes, r.seconds, number(r.solutions) + " sols"}; };
    bestInTurns<Line, Line>(
        ours, gecode, [&] { return lineOf(kessor_bench::tableEngine(model)); },
        [&] {
#ifdef KIV_HAVE_GECODE
          return lineOf(kessor_bench::tableGecode(model));
#else
          return Line{};
#endif
        });
    perNodeRow(model.name, ours, gecode, 1.5);
  }
}

void golombRow() {
  const int marks = 9;
  Line ours, gecode;
  bestInTurns<Line, Line>(
      ours, gecode,
      [&] {
        const double t0 = threadSeconds();
        GolombResult g = solveGolomb(marks, 1);
        return Line{g.branches, threadSeconds() - t0, "best " + number(g.length)};
      },
      [&] {
#if defined(KIV_HAVE_GECODE) && defined(KIV_HAVE_GECODE_MINIMODEL)
        kessor_bench::Optimum o = kessor_bench::gecodeOptimum(new kessor_bench::GolombSpace(marks));
        return Line{o.nodes, o.seconds, "best " + number(o.best)};
#else
        return Line{};
#endif
      });
  perNodeRow("golomb9 min distance", ours, gecode, 2.0);
}

// ---- solves through the solver -------------------------------------------------------------------

using Builder = std::function<std::vector<KivIntVar>(const KivEnv&, const KivModel&)>;

struct Solve {
  bool found = false;
  double objective = 0;
  std::int64_t branches = 0;
  double extractSeconds = 0, seconds = 0, wallSeconds = 0;
};

// One solve of the model: the defaults (search type and workers left to the solver, 0 workers), the
// default search type on the given workers, or depth first on one worker (DepthFirst); within a
// time limit when one is given.
constexpr int DepthFirst = -1;
Solve solveThrough(const Builder& build, int workers, double timeLimit, bool optimise = false) {
  KivEnv env;
  Solve s;
  {
    KivModel model(env);
    build(env, model);
    KivCP cp(env);
    KivCPI* solver = cp.getImpl();
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    if (workers == DepthFirst) {
      cp.setParameterValue(13, ZovDepthFirst);
      cp.setParameterValue(ZovParamWorkers, 1);
    } else if (workers > 0) {
      cp.setParameterValue(ZovParamWorkers, workers);
    }
    if (timeLimit > 0) cp.setParameterValue(ZovParamTimeLimit, timeLimit);
    double t0 = threadSeconds();
    solver->extract(model.getImpl());
    s.extractSeconds = threadSeconds() - t0;
    const auto wall = BenchClock::now();
    t0 = threadSeconds();
    s.found = cp.solve();
    s.seconds = threadSeconds() - t0;
    s.wallSeconds = secondsSince(wall);
    s.branches = solver->getManager()->getNumberOfBranches();
    if (s.found && optimise) s.objective = cp.getObjValue();
    cp.end();
    model.end();
  }
  env.end();
  return s;
}

// The knapsack as users write it, depth first through the solver, beside Gecode's twin with the
// same branching (first unbound variable, smallest value).
void knapsackSolverRow() {
  const kessor_auto::Knapsack k = kessor_auto::makeKnapsack(30);
  const Builder build = [&k](const KivEnv& env, const KivModel& model) {
    return kessor_auto::modelKnapsack(env, model, k);
  };
  Line ours, gecode;
  bestInTurns<Line, Line>(
      ours, gecode,
      [&] {
        Solve s = solveThrough(build, DepthFirst, 0, true);
        return Line{s.branches, s.seconds, "best " + number(static_cast<std::int64_t>(s.objective))};
      },
      [&] {
#ifdef KIV_HAVE_GECODE
        kessor_bench::Optimum o =
            kessor_bench::gecodeOptimum(new kessor_auto::KnapsackSpace(k, kessor_bench::Branching{}));
        return Line{o.nodes, o.seconds, "best " + number(o.best)};
#else
        return Line{};
#endif
      });
  perNodeRow("knapsack30 solver", ours, gecode, 1.3);
}

std::vector<KivIntVar> queens8(const KivEnv& env, const KivModel& model) { return modelQueens(env, model, 8); }

void fixedCostRows() {
  struct Row {
    const char* name;
    Builder build;
  };
  const Row rows[] = {{"send+more default", &kessor_bench::sendMore}, {"queens8 default", &queens8}};
  for (const Row& row : rows) {
    // One, two and four workers, then the defaults: what the workers' start costs.
    Solve best;
    for (int workers : {1, 2, 4, 0}) {
      for (int k = 0; k < Repeats; ++k) {
        Solve s = solveThrough(row.build, workers, 0);
        if (k == 0 || s.wallSeconds < best.wallSeconds) best = s;
      }
      std::printf("%-26s %-8s %-10s %12lld   %s: extract %.4f s, solve %.4f s wall, %.4f s thread\n", row.name,
                  "kessor", best.found ? "found" : "none", static_cast<long long>(best.branches),
                  workers == 0 ? "defaults" : (std::to_string(workers) + " workers").c_str(), best.extractSeconds,
                  best.wallSeconds, best.seconds);
    }
#ifdef KIV_HAVE_GECODE
    double g = 0;
    std::int64_t nodes = 0;
    for (int k = 0; k < Repeats; ++k) {
      const double t0 = threadSeconds();
      kessor_bench::Result r =
          std::strncmp(row.name, "send", 4) == 0
              ? kessor_bench::gecodeAllSolutions(new kessor_bench::SendMoreSpace())
              : kessor_bench::gecodeAllSolutions(new kessor_bench::QueensSpace(8, Gecode::IPL_VAL));
      const double t = threadSeconds() - t0;
      if (k == 0 || t < g) g = t;
      nodes = r.nodes;
    }
    std::printf("%-26s %-8s %-10s %12lld   all solutions %.4f s\n", row.name, "gecode", "",
                static_cast<long long>(nodes), g);
#endif
    goalLine(row.name, "solve wall milliseconds", 1e3 * best.wallSeconds, 5, true);
  }
}

// x[i] != x[i+1] over lo..hi.
Builder chain(int n, int lo, int hi) {
  return [=](const KivEnv& env, const KivModel& model) {
    std::vector<KivIntVar> x;
    x.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x.emplace_back(env, lo, hi);
    for (int i = 0; i + 1 < n; ++i) model.add(KivDiff(env, x[i], x[i + 1]));
    return x;
  };
}

#ifdef KIV_HAVE_GECODE
class ChainSpace : public Gecode::Space {
public:
  explicit ChainSpace(int n) : x(*this, n, 1, 4) {
    for (int i = 0; i + 1 < n; ++i) Gecode::rel(*this, x[i], Gecode::IRT_NQ, x[i + 1]);
    Gecode::branch(*this, x, Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MIN());
  }
  ChainSpace(ChainSpace& other) : Gecode::Space(other) { x.update(*this, other.x); }
  Gecode::Space* copy() override { return new ChainSpace(*this); }
  Gecode::IntVarArray x;
};
#endif

void chainRows() {
  const int sizes[] = {2500, 10000, 40000};
  double perBranch[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const int n = sizes[k];
    Solve best;
    for (int r = 0; r < Repeats; ++r) {
      Solve s = solveThrough(chain(n, 1, 4), DepthFirst, 120);
      if (r == 0 || s.seconds < best.seconds) best = s;
    }
    perBranch[k] = best.seconds / double(std::max<std::int64_t>(best.branches, 1));
    std::printf("%-26s %-8s %-10s %12lld %10.3f %10.3f us/branch\n", ("chain " + number(n)).c_str(), "kessor",
                best.found ? "found" : "none", static_cast<long long>(best.branches), best.seconds, 1e6 * perBranch[k]);
#ifdef KIV_HAVE_GECODE
    // Gecode keeps a copy of the space every few levels: at 40000 the copies outgrow the memory.
    if (n > 10000) continue;
    const double t0 = threadSeconds();
    Gecode::DFS<ChainSpace> search(new ChainSpace(n));
    delete search.next();
    const double g = threadSeconds() - t0;
    std::printf("%-26s %-8s %-10s %12lld %10.3f %10.3f us/node\n", ("chain " + number(n)).c_str(), "gecode", "found",
                static_cast<long long>(search.statistics().node), g, 1e6 * g / double(search.statistics().node));
#endif
  }
  goalLine("chain", "per branch at 40000 / at 2500", perBranch[2] / perBranch[0], 1.5, true);
}

void sumRow() {
  const int n = 200000;
  auto build = [n](const KivEnv& env, const KivModel& model) {
    std::vector<KivIntVar> x;
    KivNumExprArray all(env, 0);
    for (int i = 0; i < n; ++i) {
      x.emplace_back(env, 0, 1);
      all.add(x.back());
    }
    model.add(KivSum(all) == n / 2);
    return x;
  };
  const double limit = 10;
  Solve s = solveThrough(build, DepthFirst, limit);
  const double rate = double(s.branches) / s.seconds;
  std::printf("%-26s %-8s %-10s %12lld %10.3f %10.1f branches/s\n", "sum01 200000", "kessor",
              s.found ? "found" : "limit", static_cast<long long>(s.branches), s.seconds, rate);
  goalLine("sum01 200000", "branches a second", rate, 15, false);
}

// The peak memory of a solve in a child process, less the size before the model.
void memoryRow(const char* row, const Builder& build, int n, double limit, const char* unit, double goal) {
  ChildReport report = inChild([&](ChildReport& r) {
    const double before = residentBytes("VmRSS:");
    Solve s = solveThrough(build, DepthFirst, limit);
    r.value[0] = residentBytes("VmHWM:") - before;
    r.value[1] = double(s.branches);
    r.value[2] = s.seconds;
  });
  if (!report.ok) {
    std::printf("%-26s %-8s failed\n", row, "kessor");
    return;
  }
  const double bytes = report.value[0];
  std::printf("%-26s %-8s %-10s %12lld %10.3f %10.1f MB, %.0f bytes a variable\n", row, "kessor", "",
              static_cast<long long>(report.value[1]), report.value[2], bytes / 1048576.0, bytes / n);
  const bool perVariable = std::strcmp(unit, "bytes a variable") == 0;
  goalLine(row, unit, perVariable ? bytes / n : bytes / 1048576.0, goal, true);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::set<std::string> rows;
  for (int i = 1; i < argc; ++i) rows.insert(argv[i]);
  auto wanted = [&](const char* name) { return rows.empty() || rows.count(name) > 0; };
  std::printf("%-26s %-8s %-10s %12s %10s\n", "row", "engine", "result", "nodes", "seconds");
  // Memory first, while this process is small.
  if (wanted("chain01")) memoryRow("chain01 1000000", chain(1000000, 0, 1), 1000000, 120, "bytes a variable", 400);
  if (wanted("alldiff"))
    memoryRow(
        "alldiff 100000",
        [](const KivEnv& env, const KivModel& model) {
          const int n = 100000;
          std::vector<KivIntVar> x;
          KivIntExprArray all(env, 0);
          for (int i = 0; i < n; ++i) {
            x.emplace_back(env, 1, n);
            all.add(x.back());
          }
          model.add(KivAllDiff(env, all));
          return x;
        },
        100000, 20, "megabytes", 2048);
  if (wanted("knapsack") || wanted("knapsack-engine")) knapsackRow();
  if (wanted("knapsack") || wanted("knapsack-solver")) knapsackSolverRow();
  if (wanted("queens")) queensRow();
  if (wanted("table")) tableRows();
  if (wanted("golomb")) golombRow();
  if (wanted("fixed")) fixedCostRows();
  if (wanted("chain")) chainRows();
  if (wanted("sum01")) sumRow();
  return 0;
}
