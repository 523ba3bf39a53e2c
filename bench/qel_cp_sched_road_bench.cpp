// Scheduling models to the engine: `pert.mod` of the scheduling acceptance models over generated
// project networks of 2,500, 10,000 and 40,000 tasks, through the language's CP road in a child
// process (compile, generation, then the first propagation, at which the solver extracts,
// presolves and converts the model and propagates it once; no search), beside
// `minizinc -c` (flattening only) on a MiniZinc twin of the model this program writes; and the job
// shop model over 15 x 10 and 50 x 20 instances, beside `minizinc -c` on the acceptance models'
// MiniZinc job shop. Goal: at most MiniZinc's time at every size.
//
// Project networks: x := (1103515245 x + 12345) mod 2^31, a draw in [0, m) is (x >> 16) mod m,
// x0 = the seed printed. Task t (1-based) has duration 1 + draw(10); every task t > 1 gets
// 1 + draw(3) arcs <t - 1 - draw(min(t - 1, 50)), t, draw(5)>, a repeated pair counting once.
// Job shops: per job the machines in a random order (Fisher-Yates with draw), durations
// 1 + draw(99).
//
//   qel_cp_sched_road_bench <scratch dir> [rounds (3)] [seed (119)]
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qel_cp_run.h"

namespace {

struct Draw {
  std::uint64_t x;
  std::int64_t operator()(std::int64_t m) {
    x = (1103515245 * x + 12345) % 2147483648ULL;
    return static_cast<std::int64_t>((x >> 16) % static_cast<std::uint64_t>(m));
  }
};

struct Network {
  std::vector<std::int64_t> duration;
  std::vector<std::array<std::int64_t, 3>> arcs;  // before, after, delay
};

Network projectNetwork(std::int64_t n, std::uint64_t seed) {
  Draw draw{seed};
  Network net;
  for (std::int64_t t = 0; t < n; ++t) net.duration.push_back(1 + draw(10));
  std::set<std::pair<std::int64_t, std::int64_t>> seen;
  for (std::int64_t t = 2; t <= n; ++t) {
    const std::int64_t k = 1 + draw(3);
    for (std::int64_t i = 0; i < k; ++i) {
      const std::int64_t before = t - 1 - draw(std::min<std::int64_t>(t - 1, 50));
      const std::int64_t delay = draw(5);
      if (seen.insert({before, t}).second) net.arcs.push_back({before, t, delay});
    }
  }
  return net;
}

// The data of pert.mod, and its MiniZinc twin with the same data.
void writeNetwork(const Network& net, const std::string& dir) {
  std::ofstream dat(dir + "/pert.dat");
  dat << "n = " << net.duration.size() << ";\nduration = [";
  for (std::size_t i = 0; i < net.duration.size(); ++i) dat << (i ? ", " : "") << net.duration[i];
  dat << "];\narcs = {";
  for (std::size_t i = 0; i < net.arcs.size(); ++i)
    dat << (i ? ", " : "") << "<" << net.arcs[i][0] << "," << net.arcs[i][1] << "," << net.arcs[i][2] << ">";
  dat << "};\n";
  std::ofstream dzn(dir + "/pert.dzn");
  dzn << "n = " << net.duration.size() << ";\nm = " << net.arcs.size() << ";\nduration = [";
  for (std::size_t i = 0; i < net.duration.size(); ++i) dzn << (i ? ", " : "") << net.duration[i];
  for (int column = 0; column < 3; ++column) {
    dzn << "];\n" << (column == 0 ? "before" : column == 1 ? "after" : "delay") << " = [";
    for (std::size_t i = 0; i < net.arcs.size(); ++i) dzn << (i ? ", " : "") << net.arcs[i][column];
  }
  dzn << "];\n";
}

// The twin of pert.mod: a start per task, each arc as end plus delay before the next start, the
// makespan minimised.
const char* const PertTwin = R"(int: n;
int: m;
set of int: Tasks = 1..n;
array[Tasks] of int: duration;
array[1..m] of int: before;
array[1..m] of int: after;
array[1..m] of int: delay;
int: H = sum(duration) + sum(delay);
array[Tasks] of var 0..H: start;
constraint forall(a in 1..m)(start[before[a]] + duration[before[a]] + delay[a] <= start[after[a]]);
var 0..H: makespan;
constraint forall(t in Tasks)(start[t] + duration[t] <= makespan);
solve minimize makespan;
)";

// The scheduling acceptance models `pert.mod` and `jobshop.mod`, and the MiniZinc job shop of their
// references.
const char* const PertModel =
    R"(// Project network: tasks with durations and precedences with delays; the earliest makespan is the longest path.
using CP;
int n = ...;
range Tasks = 1..n;
int duration[Tasks] = ...;
tuple Arc { int before; int after; int delay; };
{Arc} arcs = ...;
dvar interval task[t in Tasks] size duration[t];
minimize max(t in Tasks) endOf(task[t]);
subject to {
  forall(a in arcs) endBeforeStart(task[a.before], task[a.after], a.delay);
}
)";

const char* const JobShopModel =
    R"(// Job shop: every job runs its operations in order, one machine each; machines run one operation at a time.
using CP;
int nbJobs = ...;
int nbMchs = ...;
range Jobs = 0..nbJobs-1;
range Mchs = 0..nbMchs-1;
tuple Operation { int mch; int pt; };
Operation Ops[Jobs][Mchs] = ...;
dvar interval itvs[j in Jobs][o in Mchs] size Ops[j][o].pt;
dvar sequence mchs[m in Mchs] in all(j in Jobs, o in Mchs : Ops[j][o].mch == m) itvs[j][o];
minimize max(j in Jobs) endOf(itvs[j][nbMchs-1]);
subject to {
  forall(m in Mchs) noOverlap(mchs[m]);
  forall(j in Jobs, o in 0..nbMchs-2) endBeforeStart(itvs[j][o], itvs[j][o+1]);
}
)";

const char* const JobShopTwin = R"(include "disjunctive.mzn";
int: nbJobs; int: nbMchs;
array[1..nbJobs,1..nbMchs] of int: mch;
array[1..nbJobs,1..nbMchs] of int: dur;
int: H = sum(dur);
array[1..nbJobs,1..nbMchs] of var 0..H: s;
var 0..H: makespan;
constraint forall(j in 1..nbJobs, k in 1..nbMchs-1)(s[j,k]+dur[j,k] <= s[j,k+1]);
constraint forall(j in 1..nbJobs)(s[j,nbMchs]+dur[j,nbMchs] <= makespan);
constraint forall(m in 0..nbMchs-1)(
  disjunctive([s[j,k] | j in 1..nbJobs, k in 1..nbMchs where mch[j,k]=m],
              [dur[j,k] | j in 1..nbJobs, k in 1..nbMchs where mch[j,k]=m]));
solve :: int_search([s[j,k] | j in 1..nbJobs, k in 1..nbMchs], smallest, indomain_min) minimize makespan;
output ["makespan = \(makespan)\n"];
)";

// A job shop of nbJobs x nbMchs: the data of jobshop.mod and of the MiniZinc job shop.
void writeJobShop(std::int64_t jobs, std::int64_t machines, std::uint64_t seed, const std::string& dir) {
  Draw draw{seed};
  std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> ops(jobs);
  for (auto& job : ops) {
    std::vector<std::int64_t> order(machines);
    std::iota(order.begin(), order.end(), 0);
    for (std::int64_t i = machines - 1; i > 0; --i) std::swap(order[i], order[draw(i + 1)]);
    for (std::int64_t m : order) job.push_back({m, 1 + draw(99)});
  }
  std::ofstream dat(dir + "/jobshop.dat");
  dat << "nbJobs = " << jobs << ";\nnbMchs = " << machines << ";\nOps = [";
  for (std::int64_t j = 0; j < jobs; ++j) {
    dat << (j ? ", " : "") << "[";
    for (std::int64_t o = 0; o < machines; ++o)
      dat << (o ? ", " : "") << "<" << ops[j][o].first << "," << ops[j][o].second << ">";
    dat << "]";
  }
  dat << "];\n";
  std::ofstream dzn(dir + "/jobshop.dzn");
  dzn << "nbJobs=" << jobs << ";\nnbMchs=" << machines << ";\n";
  for (int part = 0; part < 2; ++part) {
    dzn << (part == 0 ? "mch=[" : "dur=[");
    for (std::int64_t j = 0; j < jobs; ++j) {
      dzn << "|";
      for (std::int64_t o = 0; o < machines; ++o)
        dzn << (o ? "," : "") << (part == 0 ? ops[j][o].first : ops[j][o].second);
    }
    dzn << "|];\n";
  }
}

using Stages = QelCpStages;

// Compile, generation with extraction, presolve and conversion in a child; search -1 when the
// road refused the model (an extraction failed or nothing reached the engine). value[2] holds the
// engine intervals the conversion made.
Stages toEngineInChild(const std::string& dir, const char* model, const std::string& scratch, double& intervals) {
  const ChildReport report = inChild([&](ChildReport& r) {
    try {
      KivInt failed = 0;
      KivInt engineIntervals = 0;
      const Stages s =
          runQelCp(dir, QelCpModel{model, model, nullptr, QelCpMode::Optimise}, scratch, false, {}, [&](KivCP& cp) {
            // The solver extracts, presolves and converts the generated model at its first
            // propagation.
            const auto start = BenchClock::now();
            const bool feasible = cp.getImpl()->propagate();
            r.value[3] = secondsSince(start);
            failed = cp.getImpl()->getFailedExtractionCount() + (feasible ? 0 : 1);
            engineIntervals = cp.getImpl()->getNumberOfIntervalVariables();
          });
      r.value[0] = s.compile;
      r.value[1] = s.generate;
      r.value[2] = static_cast<double>(engineIntervals);
      r.value[4] = failed > 0 || engineIntervals == 0 ? -1 : 0;
    } catch (...) {
      r.value[4] = -1;
    }
  });
  Stages s;
  s.search = report.ok ? report.value[4] : -1;
  s.compile = report.value[0];
  s.generate = report.value[1];
  s.presolve = report.value[3];
  intervals = report.value[2];
  return s;
}

double flattenSeconds(const std::string& dir, const char* model, const std::string& scratch) {
  const QelCpModel row{model, model, nullptr, QelCpMode::Optimise};
  const ProgramRun run = runProgram(minizincArgs(dir, row, true, scratch), scratch + "/minizinc.out");
  return run.exitCode == 0 ? run.seconds : -1;
}

void keepBest(double& best, double value) {
  if (value >= 0 && (best < 0 || value < best)) best = value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <scratch dir> [rounds (3)] [seed (119)]\n", argv[0]);
    return 2;
  }
  const std::string scratch = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 119;
  if (!scratchDirectory(scratch)) return 2;
  const bool haveMiniZinc = onPath("minizinc");
  if (!haveMiniZinc) std::printf("minizinc is not on the path: its column is left out\n");
  std::ofstream(scratch + "/pert.mod") << PertModel;
  std::ofstream(scratch + "/pert.mzn") << PertTwin;
  std::ofstream(scratch + "/jobshop.mod") << JobShopModel;
  std::ofstream(scratch + "/jobshop.mzn") << JobShopTwin;

  std::printf("Model to engine (best of %d; seconds; seed %llu)\n", rounds, static_cast<unsigned long long>(seed));
  std::printf("%-22s %8s %9s %8s %8s %8s %9s %10s %7s\n", "model", "arcs", "intervals", "compile", "generate",
              "ex+pre+cv", "to engine", "mzn -c", "ratio");
  double perTask[3] = {0, 0, 0};
  const std::int64_t sizes[3] = {2500, 10000, 40000};
  for (int k = 0; k < 3; ++k) {
    const Network net = projectNetwork(sizes[k], seed);
    writeNetwork(net, scratch);
    Stages best;
    best.search = -1;
    double mzn = -1;
    double engineIntervals = 0;
    for (int r = 0; r < rounds; ++r) {
      const Stages s = toEngineInChild(scratch, "pert", scratch, engineIntervals);
      if (s.search >= 0 && (best.search < 0 || s.whole() < best.whole())) best = s;
      if (haveMiniZinc) keepBest(mzn, flattenSeconds(scratch, "pert", scratch));
    }
    char name[32];
    std::snprintf(name, sizeof name, "pert %lld", static_cast<long long>(sizes[k]));
    if (best.search < 0) {
      std::printf("%-22s %8zu %9s refused\n", name, net.arcs.size(), "-");
      continue;
    }
    perTask[k] = best.whole() * 1e6 / static_cast<double>(sizes[k]);
    std::printf("%-22s %8zu %9.0f %8.4f %8.4f %8.4f %9.4f", name, net.arcs.size(), engineIntervals, best.compile,
                best.generate, best.presolve, best.whole());
    if (mzn >= 0)
      std::printf(" %10.4f %6.2fx %s\n", mzn, ratio(best.whole(), mzn), best.whole() <= mzn ? "met" : "NOT met");
    else
      std::printf(" %10s\n", "-");
  }
  for (int k = 1; k < 3; ++k)
    if (perTask[k - 1] > 0 && perTask[k] > 0)
      std::printf("time per task at %lld over %lld: %.2f (1.00 when linear)\n", static_cast<long long>(sizes[k]),
                  static_cast<long long>(sizes[k - 1]), perTask[k] / perTask[k - 1]);

  const std::int64_t shops[2][2] = {{15, 10}, {50, 20}};
  for (const auto& shop : shops) {
    writeJobShop(shop[0], shop[1], seed, scratch);
    char name[32];
    std::snprintf(name, sizeof name, "jobshop %lldx%lld", static_cast<long long>(shop[0]),
                  static_cast<long long>(shop[1]));
    double engineIntervals = 0;
    Stages s;
    s.search = -1;
    for (int r = 0; r < rounds; ++r) {
      const Stages one = toEngineInChild(scratch, "jobshop", scratch, engineIntervals);
      if (one.search >= 0 && (s.search < 0 || one.whole() < s.whole())) s = one;
    }
    double mzn = -1;
    for (int r = 0; r < rounds && haveMiniZinc; ++r) keepBest(mzn, flattenSeconds(scratch, "jobshop", scratch));
    if (s.search < 0) {
      std::printf("%-22s %8s %9s %8s\n", name, "-", "-", "refused");
      continue;
    }
    std::printf("%-22s %8s %9.0f %8.4f %8.4f %8.4f %9.4f", name, "-", engineIntervals, s.compile, s.generate,
                s.presolve, s.whole());
    if (mzn >= 0)
      std::printf(" %10.4f %6.2fx %s\n", mzn, ratio(s.whole(), mzn), s.whole() <= mzn ? "met" : "NOT met");
    else
      std::printf(" %10s\n", "-");
  }
  return 0;
}
