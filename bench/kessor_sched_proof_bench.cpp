// Proofs of the job-shop acceptance instances (la01-la05, ft06) by the default search without a
// goal: the language's `jobshop.mod` generated on a solver object, one worker, every other
// parameter at its default (then with four workers, then with one worker and `SearchType` DepthFirst, at the
// default no-overlap inference level Basic and at each of Low, Medium and Extended), a time limit per run.
// Printed per instance:
// the makespan found, whether it was proved (status Optimal), the wall time of the solve, branches and fails, beside
// the time the issue records for Gecode 6.2 through MiniZinc (one thread, the better of its
// depth-first search and Luby restarts). A Gecode proof of la02 takes minutes and of la03 a
// quarter of an hour, so the peer's times are the measurements, not a run of this program.
// The goal: la02 and la03 proved within 60 s.
//
//   kessor_sched_proof_bench <acceptance dir> [time limit s (120)] [instances (all)]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qel_cp_run.h"

namespace {

struct ProofInstance {
  const char* name;
  long optimum;
  double gecodeSeconds;  // the measurement; negative when not proved within its limit
};

const ProofInstance ProofInstances[] = {
    {"ft06", 55, 0.04},   {"la01", 666, 0.09}, {"la02", 655, 240.0},
    {"la03", 597, 872.0}, {"la04", 590, 1.1},  {"la05", 593, 0.07},
};

// One row per search: depth first or not, the no-overlap inference level (null: the default) and the
// workers. With four workers the branches and fails are the master's own counters.
struct ProofSearchRow {
  const char* name;
  bool depthFirst;
  const char* noOverlapLevel;
  int workers;
};

const ProofSearchRow ProofSearches[] = {
    {"default", false, nullptr, 1}, {"default x4", false, nullptr, 4}, {"DepthFirst", true, nullptr, 1},
    {"DF+Low", true, "Low", 1},     {"DF+Med", true, "Medium", 1},     {"DF+Ext", true, "Extended", 1},
};

// One run: the makespan found (-1 when none), whether it was proved, time, branches and fails.
QelCpStages proofRun(const std::string& dir, const ProofInstance& in, double limit, const ProofSearchRow& search) {
  const QelCpModel row{"jobshop", in.name, nullptr, QelCpMode::Optimise};
  return runQelCp(dir, row, "", true, {}, [&](KivCP& cp) {
    if (std::getenv("PROOF_LOG")) cp.setParameter("LogVerbosity", "Normal");
    cp.setParameter("Workers", search.workers);
    cp.setParameter("TimeLimit", limit);
    if (search.depthFirst) cp.setParameter("SearchType", "DepthFirst");
    if (search.noOverlapLevel) cp.setParameter("NoOverlapInferenceLevel", search.noOverlapLevel);
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <acceptance dir> [time limit s (120)] [instances (all)]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const double limit = argc > 2 ? std::atof(argv[2]) : 120.0;
  std::printf("Default search, one worker, time limit %.0f s; Gecode: the issue's measurement\n", limit);
  std::printf("%-8s %-10s %8s %8s %7s %10s %12s %10s %9s\n", "instance", "search", "optimum", "found", "proved",
              "seconds", "branches", "fails", "gecode s");
  for (const ProofInstance& in : ProofInstances) {
    if (argc > 3) {
      bool wanted = false;
      for (int a = 3; a < argc; ++a) wanted = wanted || std::string(argv[a]) == in.name;
      if (!wanted) continue;
    }
    for (const ProofSearchRow& search : ProofSearches) {
      const QelCpStages f = proofRun(dir, in, limit, search);
      std::printf("%-8s %-10s %8ld %8.0f %7s %10.2f %12lld %10lld %9.2f\n", in.name, search.name, in.optimum, f.result,
                  f.optimal ? "yes" : "no", f.search, f.branches, f.fails, in.gecodeSeconds);
      std::fflush(stdout);
    }
  }
  return 0;
}
