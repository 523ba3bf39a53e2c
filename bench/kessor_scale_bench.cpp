// The CP engine at scale beside Gecode, in one run, at three sizes a factor 4 apart: thread seconds,
// branches, branches a second and peak memory of each solve (the peak resident size of a child
// process less its size before the model), each row group with its goal and whether it is met.
//   chain N      x[i] != x[i+1] over 1..4, depth first to the first solution: the time per branch at
//                the largest size within 1.5 times that at the smallest (linear time)
//   chain 8w     the same at 10^5 with 8 workers, depth first and with the default search type
//                ("a"): a solution found within the time limit
//   sum01 N      sum of N 0-1 variables equal to N / 2, depth first to the first solution (N / 2
//                branches): branches a second at the largest size within 1.5 times the smallest's
//   chain01 N    N 0-1 variables in a chain x[i] != x[i+1], depth first, at 6.25 10^4, 2.5 10^5 and 10^6:
//                at most 400 bytes a variable at 10^6, and the extraction's time a variable (presolve
//                and conversion included) at 10^6 within 1.5 times that at 6.25 10^4 (linear time)
//   alldiff N    all different over N variables in 1..N, depth first within a time limit: at most
//                2048 MB at 10^5, and the bytes a variable not growing with N (not N^2 memory)
// Gecode 6.2 solves the same models with the same branching (first unbound variable, smallest
// value; the chain and the sum keep no copies on the way down, so that its time is linear too). Its
// runs are held to an address space of KIV_SCALE_BENCH_GECODE_MB megabytes above the child's start
// (4096 by default; 0: no limit): with its copies the all-different over 2.5 10^4 and 10^5 variables
// takes 7 to 17 GB, which a shared machine does not have; a run over the limit shows "failed".
// Arguments: [rows...] among chain workers workers-auto sum01 chain01 alldiff (all by default); or
// "extract01 N" to extract and solve the 0-1 chain over N variables in this process, "solve1 ROW N" the
// kessor solve of a row's model over N variables in this process (chain, sum01, chain01, alldiff; "solve1
// ROW N S" within S seconds), or
// "alldiff1 N S" the all-different over N variables depth first within S seconds (for a profiler);
// "extract01 N live" ends the process right after the solve, so that a heap profiler's list of blocks
// not freed is what the search held at its end.
#include <sys/resource.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "kessor_bench_gecode.h"
#include "kiv/modelling.h"
#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/search.hh>
#endif

namespace {

using kessor_bench::threadSeconds;

struct Run {
  // The resident size after the model was built and after its extraction (this process's figures,
  // read in the child before the report), for the stage line of the memory rows.
  double modelBytes = 0;
  double extractedBytes = 0;
  // Thread seconds of the extraction (presolve and conversion included).
  double extractionSeconds = 0;
  bool ok = false;
  bool found = false;
  double branches = 0;
  double seconds = 0;
  double wall = 0;
  double bytes = 0;
};

// The work in a child process over n variables: its found flag, branches and seconds, and the peak
// memory above the size before it.
Run measured(double n, const std::function<void(Run&)>& work) {
  ChildReport report = inChild([&](ChildReport& r) {
    const double before = residentBytes("VmRSS:");
    Run run;
    work(run);
    r.value[0] = run.found ? 1 : 0;
    r.value[1] = run.branches;
    r.value[2] = run.seconds;
    r.value[3] = run.wall;
    r.value[4] = residentBytes("VmHWM:") - before;
    r.value[5] = run.extractionSeconds;
    if (run.modelBytes > 0)
      std::printf(
          "  (above the start: %.1f MB, %.0f bytes a variable, once the model is built; %.1f MB, %.0f "
          "bytes a variable, once extracted in %.3f s)\n",
          (run.modelBytes - before) / 1048576.0, (run.modelBytes - before) / n,
          (run.extractedBytes - before) / 1048576.0, (run.extractedBytes - before) / n, run.extractionSeconds);
    // What the search added a branch and a variable: the trail of a dive grows with the variables
    // that each branch narrows.
    if (run.modelBytes > 0 && run.branches > 1)
      std::printf("  (the search: %.2f MB a branch, %.1f bytes a variable a branch)\n",
                  (residentBytes("VmHWM:") - run.extractedBytes) / run.branches / 1048576.0,
                  (residentBytes("VmHWM:") - run.extractedBytes) / run.branches / n);
  });
  Run run;
  run.ok = report.ok;
  run.found = report.value[0] != 0;
  run.branches = report.value[1];
  run.seconds = report.value[2];
  run.wall = report.value[3];
  run.bytes = report.value[4];
  run.extractionSeconds = report.value[5];
  return run;
}

using Builder = std::function<void(const KivEnv&, const KivModel&)>;

// One solve through the solver object: depth first on one worker (DepthFirst), or on the given
// workers depth first or with the default search type; within a time limit.
constexpr int DepthFirst = -1;
void solveThrough(Run& run, const Builder& build, int workers, double timeLimit, bool depthFirst = true,
                  bool endAfterSolve = false) {
  KivEnv env;
  {
    KivModel model(env);
    build(env, model);
    run.modelBytes = residentBytes("VmRSS:");
    KivCP cp(env);
    KivCPI* solver = cp.getImpl();
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    if (depthFirst) cp.setParameterValue(ZovParamSearchType, ZovDepthFirst);
    cp.setParameterValue(ZovParamWorkers, workers == DepthFirst ? 1 : workers);
    cp.setParameterValue(ZovParamTimeLimit, timeLimit);
    const double e0 = threadSeconds();
    solver->extract(model.getImpl());
    run.extractionSeconds = threadSeconds() - e0;
    run.extractedBytes = residentBytes("VmRSS:");
    const auto wall = BenchClock::now();
    const double t0 = threadSeconds();
    run.found = cp.solve();
    run.seconds = threadSeconds() - t0;
    run.wall = secondsSince(wall);
    run.branches = static_cast<double>(solver->getManager()->getNumberOfBranches());
    if (endAfterSolve) {
      std::printf("solve %.3f s in %.0f branches, ended before the teardown\n", run.seconds, run.branches);
      std::_Exit(0);
    }
    cp.end();
    model.end();
  }
  env.end();
}

Builder chain(int n, int lo, int hi) {
  return [=](const KivEnv& env, const KivModel& model) {
    std::vector<KivIntVar> x;
    x.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x.emplace_back(env, lo, hi);
    for (int i = 0; i + 1 < n; ++i) model.add(KivDiff(env, x[i], x[i + 1]));
  };
}

Builder sum01(int n) {
  return [=](const KivEnv& env, const KivModel& model) {
    KivNumExprArray all(env, 0);
    for (int i = 0; i < n; ++i) all.add(KivIntVar(env, 0, 1));
    model.add(KivSum(all) == n / 2);
  };
}

Builder allDifferent(int n) {
  return [=](const KivEnv& env, const KivModel& model) {
    KivIntExprArray all(env, 0);
    for (int i = 0; i < n; ++i) all.add(KivIntVar(env, 1, n));
    model.add(KivAllDiff(env, all));
  };
}

enum class Shape { Chain, Sum, AllDifferent };

// A row group: the model's shape, its domain (hi 0: 1..N for the all-different), the time limit,
// and whether Gecode keeps its usual copies on the way down (else none).
struct Model {
  const char* name;
  Shape shape;
  int lo, hi;
  double limit;
  bool gecodeCopies;
};

Builder builderOf(const Model& m, int n) {
  if (m.shape == Shape::Sum) return sum01(n);
  if (m.shape == Shape::AllDifferent) return allDifferent(n);
  return chain(n, m.lo, m.hi);
}

#ifdef KIV_HAVE_GECODE

// The child's address space held to its size now plus KIV_SCALE_BENCH_GECODE_MB (see above).
void limitAddressSpace() {
  const char* text = std::getenv("KIV_SCALE_BENCH_GECODE_MB");
  const double megabytes = text ? std::atof(text) : 4096;
  if (!(megabytes > 0)) return;
  const double bytes = residentBytes("VmSize:") + megabytes * 1048576.0;
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::printf("  (the address space limit was not set)\n");
}

class ScaleSpace : public Gecode::Space {
public:
  ScaleSpace(Shape shape, int n, int lo, int hi) : x(*this, n, lo, hi) {
    if (shape == Shape::Chain)
      for (int i = 0; i + 1 < n; ++i) Gecode::rel(*this, x[i], Gecode::IRT_NQ, x[i + 1]);
    if (shape == Shape::Sum) Gecode::linear(*this, x, Gecode::IRT_EQ, n / 2);
    if (shape == Shape::AllDifferent) Gecode::distinct(*this, x);
    Gecode::branch(*this, x, Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MIN());
  }
  ScaleSpace(ScaleSpace& other) : Gecode::Space(other) { x.update(*this, other.x); }
  Gecode::Space* copy() override { return new ScaleSpace(*this); }
  Gecode::IntVarArray x;
};

// Depth first to the first solution; copies every copyDistance levels, within the time limit.
void gecodeRun(Run& run, Shape shape, int n, int lo, int hi, unsigned copyDistance, double timeLimit) {
  limitAddressSpace();
  const double t0 = threadSeconds();
  Gecode::Search::Options o;
  o.c_d = copyDistance;
  o.a_d = copyDistance;
  Gecode::Search::TimeStop stop(static_cast<unsigned long>(timeLimit * 1000));
  o.stop = &stop;
  Gecode::DFS<ScaleSpace> search(new ScaleSpace(shape, n, lo, hi), o);
  ScaleSpace* s = search.next();
  run.found = s != nullptr;
  delete s;
  run.seconds = threadSeconds() - t0;
  run.branches = static_cast<double>(search.statistics().node);
}
#endif

void printRun(const std::string& row, const char* engine, const Run& r, double n) {
  if (!r.ok) {
    std::printf("%-18s %-8s failed\n", row.c_str(), engine);
    return;
  }
  std::printf("%-18s %-8s %-6s %10.0f %9.3f %12.0f %10.1f %9.0f\n", row.c_str(), engine, r.found ? "found" : "none",
              r.branches, r.seconds, r.seconds > 0 ? r.branches / r.seconds : 0.0, r.bytes / 1048576.0, r.bytes / n);
}

void goalLine(const char* row, const char* what, double ours, double goal, bool atMost) {
  const bool met = atMost ? ours <= goal : ours > goal;
  std::printf("  %-16s %-44s %10.3f   goal %s %g   %s\n", row, what, ours, atMost ? "<=" : ">", goal,
              met ? "met" : "NOT met");
}

// Three sizes a factor 4 apart, ours (depth first) and Gecode's; the runs at each size.
struct Sizes {
  Run ours[3];
  Run gecode[3];
};

// Sizes of 0 are skipped.
Sizes threeSizes(const Model& m, const int (&sizes)[3]) {
  Sizes s;
  for (int k = 0; k < 3 && sizes[k] > 0; ++k) {
    const int n = sizes[k];
    const std::string row = std::string(m.name) + " " + std::to_string(n);
    s.ours[k] = measured(n, [&](Run& r) { solveThrough(r, builderOf(m, n), DepthFirst, m.limit); });
    printRun(row, "kessor", s.ours[k], n);
#ifdef KIV_HAVE_GECODE
    s.gecode[k] = measured(n, [&](Run& r) {
      gecodeRun(r, m.shape, n, m.lo, m.hi == 0 ? n : m.hi, m.gecodeCopies ? 8 : static_cast<unsigned>(n + 1), m.limit);
    });
    printRun(row, "gecode", s.gecode[k], n);
#endif
  }
  return s;
}

double perBranch(const Run& r) { return r.seconds / std::max(r.branches, 1.0); }

constexpr double Limit = 60;

// The row groups' models.
const Model ChainModel{"chain", Shape::Chain, 1, 4, Limit, false};
const Model SumModel{"sum01", Shape::Sum, 0, 1, 20, false};
const Model Chain01Model{"chain01", Shape::Chain, 0, 1, Limit, false};
const Model AllDifferentModel{"alldiff", Shape::AllDifferent, 1, 0, 20, true};

// A figure of ours at the three sizes and the ratios of each size's to the one before it.
void threeSizeLine(const char* row, const char* what, const int (&sizes)[3], const Sizes& s,
                   const std::function<double(const Run&, int)>& figure) {
  std::printf("  %-16s %s at %d / %d / %d: %.3f / %.3f / %.3f (x %.2f, x %.2f)\n", row, what, sizes[0], sizes[1],
              sizes[2], figure(s.ours[0], sizes[0]), figure(s.ours[1], sizes[1]), figure(s.ours[2], sizes[2]),
              figure(s.ours[1], sizes[1]) / figure(s.ours[0], sizes[0]),
              figure(s.ours[2], sizes[2]) / figure(s.ours[1], sizes[1]));
}

double microsecondsABranch(const Run& r, int) { return 1e6 * perBranch(r); }

void chainRows() {
  const int sizes[3] = {10000, 40000, 160000};
  Sizes s = threeSizes(ChainModel, sizes);
  threeSizeLine("chain", "microseconds a branch", sizes, s, microsecondsABranch);
  goalLine("chain", "time a branch at 160000 / at 10000", perBranch(s.ours[2]) / perBranch(s.ours[0]), 1.5, true);
}

void workerRows(bool depthFirstRow, bool autoRow) {
  const int n = 100000;
  for (bool depthFirst : {true, false}) {
    if (!(depthFirst ? depthFirstRow : autoRow)) continue;
    Run r = measured(n, [&](Run& run) { solveThrough(run, chain(n, 1, 4), 8, Limit, depthFirst); });
    const char* row = depthFirst ? "chain 100000 8w" : "chain 100000 8w a";
    std::printf("%-18s %-8s %-6s %10.0f %9.3f %12s %10.1f %9.0f   wall %.3f s\n", row, "kessor",
                r.found ? "found" : "none", r.branches, r.seconds, "", r.bytes / 1048576.0, r.bytes / n, r.wall);
    goalLine(depthFirst ? "chain 8w" : "chain 8w auto", "solution found (1) within the limit", r.found ? 1 : 0, 0,
             false);
  }
}

void sumRows() {
  const int sizes[3] = {12500, 50000, 200000};
  Sizes s = threeSizes(SumModel, sizes);
  threeSizeLine("sum01", "microseconds a branch", sizes, s, microsecondsABranch);
  const double rate = s.ours[2].branches / s.ours[2].seconds;
  goalLine("sum01", "branches a second at 12500 / at 200000", (s.ours[0].branches / s.ours[0].seconds) / rate, 1.5,
           true);
}

void chain01Rows() {
  const int sizes[3] = {62500, 250000, 1000000};
  Sizes s = threeSizes(Chain01Model, sizes);
  threeSizeLine("chain01", "bytes a variable", sizes, s, [](const Run& r, int n) { return r.bytes / n; });
  goalLine("chain01", "bytes a variable at 10^6", s.ours[2].bytes / 1e6, 400, true);
  auto perVariable = [&](int k) { return s.ours[k].extractionSeconds / sizes[k]; };
  std::printf("  %-16s extraction microseconds a variable: %.3f, %.3f, %.3f\n", "chain01", 1e6 * perVariable(0),
              1e6 * perVariable(1), 1e6 * perVariable(2));
  goalLine("chain01", "extraction time a variable at 10^6 / at 62500", perVariable(2) / perVariable(0), 1.5, true);
}

void allDifferentRows() {
  const int sizes[3] = {6250, 25000, 100000};
  Sizes s = threeSizes(AllDifferentModel, sizes);
  threeSizeLine("alldiff", "megabytes", sizes, s, [](const Run& r, int) { return r.bytes / 1048576.0; });
  goalLine("alldiff", "megabytes at 10^5", s.ours[2].bytes / 1048576.0, 2048, true);
  goalLine("alldiff", "bytes a variable at 10^5 / at 6250", (s.ours[2].bytes / 1e5) / (s.ours[0].bytes / 6250), 2,
           true);
}

// The 0-1 chain over n variables extracted (and solved) in this process, for a profiler: "extract01 N".
void extractOnly(int n, bool endAfterSolve) {
  Run run;
  solveThrough(run, chain(n, 0, 1), DepthFirst, Limit, true, endAfterSolve);
  std::printf("extract01 %-8d extraction %.3f s, %.3f us a variable; solve %.3f s\n", n, run.extractionSeconds,
              1e6 * run.extractionSeconds / n, run.seconds);
}

// The kessor solve of a row group's model over n variables in this process, for a profiler: "solve1 ROW N",
// within the row's time limit or the seconds given after N (for a profiler that slows the run down).
int solveOne(const char* name, int n, double limit) {
  for (const Model* m : {&ChainModel, &SumModel, &Chain01Model, &AllDifferentModel}) {
    if (std::strcmp(m->name, name) != 0) continue;
    Run run;
    solveThrough(run, builderOf(*m, n), DepthFirst, limit > 0 ? limit : m->limit);
    std::printf("solve1 %s %d: %s in %.0f branches, extraction %.3f s, solve %.3f s, %.3f us a branch\n", name, n,
                run.found ? "found" : "none", run.branches, run.extractionSeconds, run.seconds, 1e6 * perBranch(run));
    return 0;
  }
  std::printf("solve1: no row %s (chain, sum01, chain01, alldiff)\n", name);
  return 1;
}

// The all-different over n variables depth first within the given seconds, in this process.
void allDifferentOnly(int n, double seconds) {
  Run run;
  solveThrough(run, allDifferent(n), DepthFirst, seconds);
  std::printf("alldiff1 %-8d %s in %.0f branches, %.3f s\n", n, run.found ? "found" : "none", run.branches,
              run.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if ((argc == 3 || (argc == 4 && std::strcmp(argv[3], "live") == 0)) && std::strcmp(argv[1], "extract01") == 0) {
    extractOnly(std::atoi(argv[2]), argc == 4);
    return 0;
  }
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "solve1") == 0)
    return solveOne(argv[2], std::atoi(argv[3]), argc == 5 ? std::atof(argv[4]) : 0);
  if (argc == 4 && std::strcmp(argv[1], "alldiff1") == 0) {
    allDifferentOnly(std::atoi(argv[2]), std::atof(argv[3]));
    return 0;
  }
  std::set<std::string> rows;
  for (int i = 1; i < argc; ++i) rows.insert(argv[i]);
  auto wanted = [&](const char* name) { return rows.empty() || rows.count(name) > 0; };
  std::printf("%-18s %-8s %-6s %10s %9s %12s %10s %9s\n", "row", "engine", "result", "branches", "seconds",
              "branches/s", "peak MB", "bytes/var");
  if (wanted("chain")) chainRows();
  if (wanted("workers") || wanted("workers-auto")) workerRows(wanted("workers"), wanted("workers-auto"));
  if (wanted("sum01")) sumRows();
  if (wanted("chain01")) chain01Rows();
  if (wanted("alldiff")) allDifferentRows();
  return 0;
}
