// Models that declare the CP engine run end to end through a model object bound to a KivCP, stage by
// stage (compile, generation with extraction, presolve and conversion, search), beside the same models
// written in MiniZinc and run by `minizinc --solver gecode` as a child process (the column is left
// out when minizinc is not on the path):
//
//   1. the acceptance models, whole run against MiniZinc's whole run (goal: within 2x on each);
//   2. model to engine: n queens with pairwise disequalities at n = 200 and n = 400 (59,700 and
//      239,400 disequalities) through compile, generation, extraction, presolve and conversion,
//      against `minizinc -c` (flattening only) on the same model (goal: at most half of MiniZinc's
//      time, and linear between the sizes).
//
// Every run is a child process of its own; each figure is the best of a few rounds, the two roads
// taking turns within a round. The models and data are in bench/data/qel_cp.
//
//   qel_cp_road_bench <scratch dir> [rounds (3)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qel_cp_run.h"

#ifndef KIV_QEL_CP_DATA_DIR
#error "KIV_QEL_CP_DATA_DIR must name bench/data/qel_cp"
#endif

namespace {

using Mode = QelCpMode;

struct Row {
  const char* name;
  QelCpModel run;
  double expected;  // solutions counted, or the optimum
};

const Row Rows[] = {
    {"queens 10, all", {"queens", nullptr, "n=10", Mode::All}, 724},
    {"queens-pairs 10, all", {"queens_pairs", nullptr, "n=10", Mode::All}, 724},
    {"magic 3, all", {"magic", nullptr, "n=3", Mode::All}, 8},
    {"magic 4, first", {"magic", nullptr, "n=4", Mode::First}, 1},
    {"golomb 8, optimum", {"golomb", nullptr, "m=8", Mode::Optimise}, 34},
    {"money, all", {"money", nullptr, nullptr, Mode::All}, 1},
    {"colour myciel4, optimum", {"colour", "colour", nullptr, Mode::Optimise}, 5},
    {"knapsack 20, optimum", {"knapsack", "knapsack", nullptr, Mode::Optimise}, 452},
    {"sudoku, all", {"sudoku", "sudoku", nullptr, Mode::All}, 1},
    {"cars 10, all", {"cars", "cars", nullptr, Mode::All}, 6},
    {"warehouse 6x12, optimum", {"warehouse", "warehouse", nullptr, Mode::Optimise}, 403},
};

std::string dataDir() { return KIV_QEL_CP_DATA_DIR; }

using Stages = QelCpStages;

// The enumerations run depth first, as the acceptance tests do; an optimum with the defaults.
Stages runQel(const Row& row, const std::string& scratch, bool searchToo) {
  constexpr KivInt SearchTypeParameter = 13;
  constexpr KivNum DepthFirst = 24;
  QelCpParameters parameters;
  if (row.run.mode != Mode::Optimise) parameters.emplace_back(SearchTypeParameter, DepthFirst);
  return runQelCp(dataDir(), row.run, scratch, searchToo, parameters);
}

Stages qelInChild(const Row& row, const std::string& scratch, bool searchToo) {
  const ChildReport report = inChild([&](ChildReport& r) {
    const Stages s = runQel(row, scratch, searchToo);
    r.value[0] = s.compile;
    r.value[1] = s.generate;
    r.value[3] = s.presolve;
    r.value[4] = s.search;
    // The result is checked in the child; a wrong one marks the run failed.
    if (searchToo && s.result != row.expected) {
      std::printf("  %s: result %g, expected %g\n", row.name, s.result, row.expected);
      r.value[4] = -1;
    }
  });
  Stages s;
  if (!report.ok) {
    s.search = -1;
    return s;
  }
  s.compile = report.value[0];
  s.generate = report.value[1];
  s.presolve = report.value[3];
  s.search = report.value[4];
  return s;
}

// Solutions (lines "----------") or the last objective line of MiniZinc's output are not parsed:
// its exit code tells a completed run.
double minizincSeconds(const Row& row, bool flattenOnly, const std::string& scratch) {
  const ProgramRun run = runProgram(minizincArgs(dataDir(), row.run, flattenOnly, scratch), scratch + "/minizinc.out");
  return run.exitCode == 0 ? run.seconds : -1;
}

void keepBest(double& best, double value) {
  if (value >= 0 && (best < 0 || value < best)) best = value;
}

void keepBest(Stages& best, const Stages& s) {
  if (s.search < 0) return;
  if (best.search < 0 || s.whole() < best.whole()) best = s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <scratch dir> [rounds (3)]\n", argv[0]);
    return 2;
  }
  const std::string scratch = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (!scratchDirectory(scratch)) return 2;
  const bool haveMiniZinc = onPath("minizinc");
  if (!haveMiniZinc) std::printf("minizinc is not on the path: its column is left out\n");

  std::printf("1. Whole runs (best of %d; seconds)\n", rounds);
  std::printf("%-26s %8s %8s %8s %8s %9s %10s %7s\n", "model", "compile", "gen+extr", "presolve", "search", "whole",
              "minizinc", "ratio");
  for (const Row& row : Rows) {
    Stages best;
    best.search = -1;
    double mzn = -1;
    for (int r = 0; r < rounds; ++r) {
      keepBest(best, qelInChild(row, scratch, true));
      if (haveMiniZinc) keepBest(mzn, minizincSeconds(row, false, scratch));
    }
    if (best.search < 0) {
      std::printf("%-26s failed\n", row.name);
      continue;
    }
    std::printf("%-26s %8.4f %8.4f %8.4f %8.4f %9.4f", row.name, best.compile, best.generate, best.presolve,
                best.search, best.whole());
    if (mzn >= 0)
      std::printf(" %10.4f %6.2fx %s\n", mzn, ratio(best.whole(), mzn), best.whole() <= 2 * mzn ? "met" : "NOT met");
    else
      std::printf(" %10s\n", "-");
  }

  std::printf("\n2. Model to engine, queens with pairwise disequalities (best of %d; seconds)\n", rounds);
  std::printf("%-26s %8s %8s %8s %9s %10s %7s %12s\n", "model", "compile", "gen+extr", "presolve", "to engine",
              "mzn -c", "ratio", "us/disequal.");
  double perConstraint[2] = {0, 0};
  const char* sizes[2] = {"n=200", "n=400"};
  for (int k = 0; k < 2; ++k) {
    const Row row{sizes[k], {"queens_pairs", nullptr, sizes[k], Mode::All}, 0};
    Stages best;
    best.search = -1;
    double mzn = -1;
    for (int r = 0; r < rounds; ++r) {
      Stages s = qelInChild(row, scratch, false);
      keepBest(best, s);
      if (haveMiniZinc) keepBest(mzn, minizincSeconds(row, true, scratch));
    }
    if (best.search < 0) {
      std::printf("queens-pairs %s failed\n", sizes[k]);
      continue;
    }
    const double n = k == 0 ? 200 : 400;
    const double constraints = 3 * n * (n - 1) / 2;
    perConstraint[k] = best.whole() * 1e6 / constraints;
    std::printf("queens-pairs %-13s %8.4f %8.4f %8.4f %9.4f", sizes[k], best.compile, best.generate, best.presolve,
                best.whole());
    if (mzn >= 0)
      std::printf(" %10.4f %6.2fx %12.3f %s\n", mzn, ratio(best.whole(), mzn), perConstraint[k],
                  best.whole() <= 0.5 * mzn ? "met" : "NOT met");
    else
      std::printf(" %10s %7s %12.3f\n", "-", "-", perConstraint[k]);
  }
  if (perConstraint[0] > 0 && perConstraint[1] > 0)
    std::printf("time per disequality at n = 400 over n = 200: %.2f (1.00 when linear)\n",
                perConstraint[1] / perConstraint[0]);
  return 0;
}
