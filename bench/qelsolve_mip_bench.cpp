// The runner's MIP road against Cbc on three generated mixed-integer problems of at least 10^4 rows:
// capacitated facility location, generalised assignment and multi-item capacitated lot sizing.
//
// Each QEL model with its generated data file is run by the qelsolve program (whole process: time
// and peak memory); the same problem, generated in one process and written as MPS by the Sorvo
// library, is solved by the cbc program twice: with the settings the library gives Cbc (the same
// search), and with cbc's own defaults but the library's relative gap. The optima must agree within
// that gap; the time ratios are printed with the target. Elapsed times depend on what else the
// machine does while each program runs (the programs run one after another); processor times (user
// and system) measure each program's own work, and their ratios are printed beside.
//
//   qelsolve_mip_bench <scratch dir> [size scale (1.0)] [qelsolve program] [cases to run ("012")]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "qel_model_run.h"
#include "sorvo/sorvo.h"

#ifndef KIV_QELSOLVE_PROGRAM
#define KIV_QELSOLVE_PROGRAM "qelsolve"
#endif

namespace {

// The settings the library gives Cbc by default (gaps, tolerances, seed, no preprocessing), as cbc
// options.
std::vector<std::string> libraryCbcSettings() {
  int status = 0;
  SVOENV env = SVOLopenSORVO(&status);
  double gap = 0, absGap = 0, intTol = 0, feasTol = 0;
  int seed = 0;
  SVOLgetdblparam(env, SVO_PARAM_MIPGAP, &gap);
  SVOLgetdblparam(env, SVO_PARAM_MIPABSGAP, &absGap);
  SVOLgetdblparam(env, SVO_PARAM_INTTOL, &intTol);
  SVOLgetdblparam(env, SVO_PARAM_FEASIBILITYTOL, &feasTol);
  SVOLgetintparam(env, SVO_PARAM_RANDOMSEED, &seed);
  SVOLcloseSORVO(&env);
  auto text = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return std::string(buf);
  };
  return {"-ratioGap",        text(gap),     "-allowableGap",  text(absGap),         "-integerTolerance", text(intTol),
          "-primalTolerance", text(feasTol), "-randomCbcSeed", std::to_string(seed), "-preprocess",       "off"};
}

// Reproducible pseudo-random numbers for the generated data.
class Generator {
public:
  explicit Generator(unsigned long seed) : state_(seed) {}
  // Uniform in [0, 1).
  double uniform() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  // Uniform integer in [lo, hi].
  long between(long lo, long hi) { return lo + static_cast<long>(uniform() * static_cast<double>(hi - lo + 1)); }

private:
  unsigned long long state_;
};

// Writes "name = [v v ...];" of a vector.
void writeVector(std::ostream& out, const char* name, const std::vector<double>& v) {
  out << name << " = [";
  for (size_t k = 0; k < v.size(); ++k) out << (k ? " " : "") << v[k];
  out << "];\n";
}

// Writes "name = [[...] [...]];" of a matrix stored by rows.
void writeMatrix(std::ostream& out, const char* name, const std::vector<double>& v, long rows, long columns) {
  out << name << " = [";
  for (long r = 0; r < rows; ++r) {
    out << "\n[";
    for (long c = 0; c < columns; ++c) out << (c ? " " : "") << v[static_cast<size_t>(r * columns + c)];
    out << "]";
  }
  out << "];\n";
}

// The elements every model gives the runner: Id, n, the objective c and the variable array z.
#define RUNNER_ELEMENTS \
  "int Id = ...;\n"     \
  "int n = ...;\n"

// Capacitated facility location: open facilities (fixed costs, capacities) and serve every
// customer's demand from open ones; z[f][k] is the share of customer k served by facility f.
const char* const FacilityModel = RUNNER_ELEMENTS
    "int F = ...;\n"
    "int C = ...;\n"
    "range Facilities = 1..F;\n"
    "range Customers = 1..C;\n"
    "float fixed[Facilities] = ...;\n"
    "float capacity[Facilities] = ...;\n"
    "float demand[Customers] = ...;\n"
    "float cost[Facilities][Customers] = ...;\n"
    "dvar boolean open[Facilities];\n"
    "dvar float+ z[Facilities][Customers] in 0..1;\n"
    "dexpr float c = sum(f in Facilities) fixed[f] * open[f]\n"
    "  + sum(f in Facilities, k in Customers) cost[f][k] * z[f][k];\n"
    "minimize c;\n"
    "subject to {\n"
    "  forall(k in Customers) sum(f in Facilities) z[f][k] == 1;\n"
    "  forall(f in Facilities) sum(k in Customers) demand[k] * z[f][k] <= capacity[f] * open[f];\n"
    "  forall(f in Facilities, k in Customers) z[f][k] <= open[f];\n"
    "}\n";

void writeFacilityData(const std::string& path, long facilities, long customers) {
  Generator g(11);
  std::vector<double> fx(static_cast<size_t>(facilities)), fy(fx.size()), cx(static_cast<size_t>(customers)),
      cy(cx.size());
  for (size_t f = 0; f < fx.size(); ++f) fx[f] = g.uniform(), fy[f] = g.uniform();
  for (size_t k = 0; k < cx.size(); ++k) cx[k] = g.uniform(), cy[k] = g.uniform();
  std::vector<double> demand(cx.size());
  double total = 0;
  for (double& d : demand) total += d = static_cast<double>(g.between(5, 35));
  std::vector<double> fixed(fx.size()), capacity(fx.size());
  for (size_t f = 0; f < fx.size(); ++f) {
    capacity[f] = std::round(5.0 * total / static_cast<double>(facilities) * (0.5 + g.uniform()));
    fixed[f] = static_cast<double>(g.between(600, 1200)) + std::round(capacity[f] / 4);
  }
  std::vector<double> cost(static_cast<size_t>(facilities * customers));
  for (long f = 0; f < facilities; ++f)
    for (long k = 0; k < customers; ++k) {
      const size_t ff = static_cast<size_t>(f), kk = static_cast<size_t>(k);
      cost[static_cast<size_t>(f * customers + k)] =
          std::round(demand[kk] * 10.0 * std::hypot(fx[ff] - cx[kk], fy[ff] - cy[kk]));
    }
  std::ofstream out(path);
  out << "Id = 1;\nn = 0;\nF = " << facilities << ";\nC = " << customers << ";\n";
  writeVector(out, "fixed", fixed);
  writeVector(out, "capacity", capacity);
  writeVector(out, "demand", demand);
  writeMatrix(out, "cost", cost, facilities, customers);
}

// Generalised assignment: every job to exactly one agent within the agents' capacities, at least
// cost; z[a][j] tells whether agent a does job j.
const char* const AssignmentModel = RUNNER_ELEMENTS
    "int A = ...;\n"
    "int J = ...;\n"
    "range Agents = 1..A;\n"
    "range Jobs = 1..J;\n"
    "float capacity[Agents] = ...;\n"
    "float cost[Agents][Jobs] = ...;\n"
    "float weight[Agents][Jobs] = ...;\n"
    "dvar boolean z[Agents][Jobs];\n"
    "dexpr float c = sum(a in Agents, j in Jobs) cost[a][j] * z[a][j];\n"
    "minimize c;\n"
    "subject to {\n"
    "  forall(j in Jobs) sum(a in Agents) z[a][j] == 1;\n"
    "  forall(a in Agents) sum(j in Jobs) weight[a][j] * z[a][j] <= capacity[a];\n"
    "}\n";

void writeAssignmentData(const std::string& path, long agents, long jobs) {
  Generator g(23);
  std::vector<double> cost(static_cast<size_t>(agents * jobs)), weight(cost.size());
  std::vector<double> capacity(static_cast<size_t>(agents), 0.0);
  for (long a = 0; a < agents; ++a)
    for (long j = 0; j < jobs; ++j) {
      const size_t at = static_cast<size_t>(a * jobs + j);
      weight[at] = static_cast<double>(g.between(5, 25));
      cost[at] = static_cast<double>(g.between(10, 50));
      capacity[static_cast<size_t>(a)] += weight[at];
    }
  // Tight enough that the cheapest agents are full.
  for (double& cap : capacity) cap = std::round(cap * 0.9 / static_cast<double>(agents));
  std::ofstream out(path);
  out << "Id = 1;\nn = 0;\nA = " << agents << ";\nJ = " << jobs << ";\n";
  writeVector(out, "capacity", capacity);
  writeMatrix(out, "cost", cost, agents, jobs);
  writeMatrix(out, "weight", weight, agents, jobs);
}

// Multi-item capacitated lot sizing in its facility-location form: x[i][s][t] is the amount of
// item i produced in period s for the demand of period t (s <= t), held from s to t; production z
// of a period needs the item's set-up y there and fits the period's capacity.
const char* const LotSizingModel = RUNNER_ELEMENTS
    "int I = ...;\n"
    "int T = ...;\n"
    "range Items = 1..I;\n"
    "range Periods = 1..T;\n"
    "float setup[Items] = ...;\n"
    "float holding[Items] = ...;\n"
    "float capacity[Periods] = ...;\n"
    "float demand[Items][Periods] = ...;\n"
    "dvar float+ x[Items][Periods][Periods];\n"
    "dvar float+ z[Items][Periods];\n"
    "dvar boolean y[Items][Periods];\n"
    "dexpr float c = sum(i in Items, s in Periods) setup[i] * y[i][s]\n"
    "  + sum(i in Items, s in Periods, t in s..T) holding[i] * (t - s) * x[i][s][t];\n"
    "minimize c;\n"
    "subject to {\n"
    "  forall(i in Items, t in Periods) sum(s in 1..t) x[i][s][t] == demand[i][t];\n"
    "  forall(i in Items, s in Periods, t in s..T) x[i][s][t] <= demand[i][t] * y[i][s];\n"
    "  forall(i in Items, s in Periods) z[i][s] == sum(t in s..T) x[i][s][t];\n"
    "  forall(s in Periods) sum(i in Items) z[i][s] <= capacity[s];\n"
    "}\n";

void writeLotSizingData(const std::string& path, long items, long periods) {
  Generator g(37);
  std::vector<double> demand(static_cast<size_t>(items * periods));
  std::vector<double> setup(static_cast<size_t>(items)), holding(setup.size());
  std::vector<double> capacity(static_cast<size_t>(periods), 0.0);
  double total = 0;
  for (long i = 0; i < items; ++i) {
    setup[static_cast<size_t>(i)] = static_cast<double>(g.between(50, 300));
    holding[static_cast<size_t>(i)] = static_cast<double>(g.between(1, 5));
    for (long t = 0; t < periods; ++t) {
      const double d = g.uniform() < 0.2 ? 0.0 : static_cast<double>(g.between(10, 60));
      demand[static_cast<size_t>(i * periods + t)] = d;
      total += d;
    }
  }
  for (double& cap : capacity) cap = std::round(1.6 * total / static_cast<double>(periods));
  std::ofstream out(path);
  out << "Id = 1;\nn = 0;\nI = " << items << ";\nT = " << periods << ";\n";
  writeVector(out, "setup", setup);
  writeVector(out, "holding", holding);
  writeVector(out, "capacity", capacity);
  writeMatrix(out, "demand", demand, items, periods);
}

// The number after `label` on the first line of the file that has it (NaN when none).
double numberAfter(const std::string& path, const std::string& label) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(label);
    if (at != std::string::npos) return std::strtod(line.c_str() + at + label.size(), nullptr);
  }
  return std::nan("");
}

struct MipCase {
  const char* name;
  const char* model;
  std::function<void(const std::string&)> writeData;
};

}  // namespace

int main(int argc, char* argv[]) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  if (!scratchDirectory(dir)) return 2;
  const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  const std::string qelsolve = argc > 3 ? argv[3] : KIV_QELSOLVE_PROGRAM;
  const std::string chosen = argc > 4 ? argv[4] : "012";
  auto scaled = [scale](long v) {
    return std::max(2L, static_cast<long>(std::lround(static_cast<double>(v) * scale)));
  };
  const MipCase cases[] = {
      {"facility location", FacilityModel, [&](const std::string& path) { writeFacilityData(path, 40, scaled(250)); }},
      {"generalised assignment", AssignmentModel,
       [&](const std::string& path) { writeAssignmentData(path, 5, scaled(10000)); }},
      {"lot sizing", LotSizingModel, [&](const std::string& path) { writeLotSizingData(path, scaled(25), 40); }},
  };
  if (!onPath("cbc")) {
    std::printf("the cbc program is not on the path\n");
    return 1;
  }
  const std::vector<std::string> settings = libraryCbcSettings();
  const double relativeGap = std::atof(settings[1].c_str());
  std::printf(
      "Times in seconds, memory in MB (peak RSS). cbc runs twice on the MPS file: with the settings the\n"
      "library gives Cbc (");
  for (const std::string& s : settings) std::printf(" %s", s.c_str());
  std::printf(
      " ),\nthe same search as qelsolve's, and with its own defaults but the same relative gap. gen: QEL\n"
      "compile, data and generation into the library in one process. cpu: processor time (user and\n"
      "system) of the program; ratio: qelsolve's time over cbc's, elapsed and processor time.\n\n");
  std::printf("%-23s %6s %6s %7s %6s | %8s %7s %5s %11s | %8s %7s %5s %11s | %8s %7s %11s | %5s %5s %5s %5s %s\n",
              "problem", "rows", "cols", "nz", "gen", "qelsolve", "cpu", "MB", "objective", "cbc same", "cpu", "MB",
              "objective", "cbc own", "cpu", "objective", "ratio", "cpu", "own", "cpu", "same optimum");
  double worst = 0, worstOwn = 0, worstCpu = 0, worstOwnCpu = 0;
  bool allSame = true;
  int index = 0;
  for (const MipCase& c : cases) {
    const std::string base = dir + "/mip" + std::to_string(index);
    if (chosen.find(static_cast<char>('0' + index++)) == std::string::npos) continue;
    const std::string model = base + ".mod", data = base + ".dat", mps = base + ".mps";
    std::ofstream(model) << c.model;
    c.writeData(data);
    // The problem as the library holds it after generation, exported as MPS.
    const ChildReport sizes = inChild([&](ChildReport& r) {
      const auto start = BenchClock::now();
      QelModelRun run(model);
      run.model()->addDataSource(new (run.env()) KivQelDataFileReaderI(run.env(), data.c_str()));
      run.model()->generate();
      r.value[3] = secondsSince(start);
      r.value[0] = static_cast<double>(run.sorvo().getImpl()->getNrows());
      r.value[1] = static_cast<double>(run.sorvo().getImpl()->getNcols());
      r.value[2] = static_cast<double>(run.sorvo().getImpl()->getNNZs());
      run.sorvo().getImpl()->exportModel(mps.c_str());
    });
    const ProgramRun qel =
        runProgram({qelsolve, model, data, base + ".sol", base + ".sum", base + ".mat"}, base + ".qelsolve.out");
    std::vector<std::string> cbcSame = {"cbc", mps};
    cbcSame.insert(cbcSame.end(), settings.begin(), settings.end());
    cbcSame.insert(cbcSame.end(), {"-solve", "-quit"});
    const ProgramRun cbc = runProgram(cbcSame, base + ".cbc.out");
    const ProgramRun own = runProgram({"cbc", mps, "-ratioGap", settings[1], "-solve", "-quit"}, base + ".cbcown.out");
    const double qelObjective = numberAfter(base + ".qelsolve.out", "OBJECTIVE:");
    const double cbcObjective = numberAfter(base + ".cbc.out", "Objective value:");
    const double ownObjective = numberAfter(base + ".cbcown.out", "Objective value:");
    // Each stops within the relative gap of its best bound; qelsolve prints two decimals.
    const double tolerance = 2 * relativeGap * std::max(1.0, std::fabs(cbcObjective)) + 0.01;
    const bool ran = sizes.ok && qel.exitCode == 0 && cbc.exitCode == 0 && own.exitCode == 0;
    const bool same = ran && std::fabs(qelObjective - cbcObjective) <= tolerance &&
                      std::fabs(ownObjective - cbcObjective) <= tolerance;
    allSame = allSame && same;
    const double r = ratio(qel.seconds, cbc.seconds), rOwn = ratio(qel.seconds, own.seconds);
    const double rCpu = ratio(qel.cpuSeconds, cbc.cpuSeconds), rOwnCpu = ratio(qel.cpuSeconds, own.cpuSeconds);
    // A case that did not run to its end has no ratio to count (its failure shows in the last column).
    if (ran) {
      worst = std::max(worst, r);
      worstOwn = std::max(worstOwn, rOwn);
      worstCpu = std::max(worstCpu, rCpu);
      worstOwnCpu = std::max(worstOwnCpu, rOwnCpu);
    }
    std::printf(
        "%-23s %6.0f %6.0f %7.0f %6.2f | %8.2f %7.2f %5.0f %11.2f | %8.2f %7.2f %5.0f %11.2f | %8.2f %7.2f %11.2f | "
        "%5.2f %5.2f %5.2f %5.2f %s\n",
        c.name, sizes.value[0], sizes.value[1], sizes.value[2], sizes.value[3], qel.seconds, qel.cpuSeconds,
        qel.megabytes, qelObjective, cbc.seconds, cbc.cpuSeconds, cbc.megabytes, cbcObjective, own.seconds,
        own.cpuSeconds, ownObjective, r, rCpu, rOwn, rOwnCpu, same ? "yes" : "NO");
  }
  std::printf("\nTargets\n");
  printTarget("worst qelsolve time / cbc time, same settings", worst, 1.2, "x");
  printTarget("worst qelsolve time / cbc time, cbc's own defaults", worstOwn, 1.2, "x");
  printTarget("worst qelsolve processor time / cbc's, same settings", worstCpu, 1.2, "x");
  printTarget("worst qelsolve processor time / cbc's, cbc's own defaults", worstOwnCpu, 1.2, "x");
  std::printf("  same optimum on all three: %s\n", allSame ? "yes" : "NO");
  return allSame ? 0 : 1;
}
