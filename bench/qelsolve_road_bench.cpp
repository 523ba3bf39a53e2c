// The runner's whole road against Clp and Cbc on the same problems, with the targets and their ratios
// printed side by side in one run:
//
//   1. the transportation model (P plants x M markets, 2 P M non-zeros) run by the qelsolve program,
//      against the same problem written as free MPS by the Sorvo library and read (and solved) by the
//      clp program (cbc when clp is not installed): time and peak memory of the whole process;
//   2. everything before the library's solve (compile, data, generation, extraction into the library),
//      in one process, against a hand-written program that loads the same problem into Clp column by
//      column;
//   3. the time per non-zero of step 2 from 10^4 to 2 10^6 non-zeros;
//   4. tuple-indexed variables: a tuple set of 62,500 arcs indexing the variables, and the transport
//      model over a tuple set of arcs against the range-indexed one;
//   5. the C++ API road's peak memory (build and extract) against the hand-written Clp load's.
//
// Each measurement runs in a child process of its own (peak memory is the child's high-water mark).
// This machine's speed swings by up to 2x within minutes, so every timing is the best of a few
// rounds, and the roads a ratio compares take turns within each round.
//
//   qelsolve_road_bench <scratch dir> [largest non-zeros (2000000)] [qelsolve program]
//
// For a profiler, one road up to the solve in this process (the model files are those the full run
// writes into the scratch directory):
//
//   qelsolve_road_bench --road <model file> <data file> [repeats (1)]
//
// the tuple-indexed roads alone, every round printed (the scratch directory of a full run):
//
//   qelsolve_road_bench --tuples <scratch dir>
//
// and the C++ API road (build, extract, solve) with its peak memory by stage:
//
//   qelsolve_road_bench --api <plants> <markets> [build+extract only: 0]
//
// and the hand-written Clp load alone, up to the solve:
//
//   qelsolve_road_bench --clp <plants> <markets>
//
// and the library's automatic LP method against the clp program's default, dual and primal
// simplex on the same MPS files: the benchmark's transport (17 distinct costs) and transports with
// real-valued costs (two decimals in [1, 100)) of 2 10^5, 2 10^6 and 8 10^6 non-zeros (up to the
// largest given):
//
//   qelsolve_road_bench --methods <scratch dir> [largest non-zeros (8000000)]
#include <ClpSimplex.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "child_process.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "qel_model_run.h"
#include "sorvo/sorvo.h"
#include "transport_problem.h"

#ifndef KIV_QELSOLVE_PROGRAM
#define KIV_QELSOLVE_PROGRAM "qelsolve"
#endif

namespace {

// The data of the transportation model, with the elements the runner reads (Id, n).
#define TRANSPORT_DATA             \
  "int Id = ...;\n"                \
  "int n = ...;\n"                 \
  "int P = ...;\n"                 \
  "int M = ...;\n"                 \
  "range Plants = 1..P;\n"         \
  "range Markets = 1..M;\n"        \
  "float supply[Plants] = ...;\n"  \
  "float demand[Markets] = ...;\n" \
  "float cost[Plants][Markets] = ...;\n"

// The range-indexed transportation model; the runner also reads c and the variable array z, which is
// the transport array itself.
const char* const RangeModel = TRANSPORT_DATA
    "dvar float+ z[Plants][Markets];\n"
    "dexpr float c = sum(p in Plants, m in Markets) cost[p][m] * z[p][m];\n"
    "minimize c;\n"
    "subject to {\n"
    "  forall(p in Plants) sum(m in Markets) z[p][m] <= supply[p];\n"
    "  forall(m in Markets) sum(p in Plants) z[p][m] >= demand[m];\n"
    "}\n";

// The same problem with the variables indexed by a tuple set of arcs.
const char* const TupleModel = TRANSPORT_DATA
    "tuple Arc { int p; int m; }\n"
    "{Arc} Arcs = { <p, m> | p in Plants, m in Markets };\n"
    "dvar float+ z[Arcs];\n"
    "dexpr float c = sum(a in Arcs) cost[a.p][a.m] * z[a];\n"
    "minimize c;\n"
    "subject to {\n"
    "  forall(p in Plants) sum(m in Markets) z[<p, m>] <= supply[p];\n"
    "  forall(m in Markets) sum(p in Plants) z[<p, m>] >= demand[m];\n"
    "}\n";

// Variables indexed by a tuple set of arcs whose fields (a text, a number) differ only in the seventh
// digit of the number: only generation, no constraint over them but one sum.
const char* const NamedArcsModel =
    "int N = ...;\n"
    "tuple Arc { string tag; float weight; }\n"
    "{Arc} Arcs = { <\"s\", 1 + i / 1e7> | i in 1..N };\n"
    "dvar float+ x[Arcs] in 0..1;\n"
    "maximize sum(a in Arcs) x[a];\n";

void writeTransportData(const std::string& path, long plants, long markets) {
  std::ofstream out(path);
  out << "Id = 1;\nn = 0;\nP = " << plants << ";\nM = " << markets << ";\n";
  writeTransportArrays(out, plants, markets);
}

// The QEL model run in one process up to the library's solve (compile, data, generation, extraction
// into the library): seconds, peak MB after it, then the solve's seconds and objective.
void qelToSolve(ChildReport& r, const std::string& modelPath, const std::string& dataPath, bool solve) {
  const long faultsBefore = minorPageFaults();
  const auto start = BenchClock::now();
  QelModelRun qel(modelPath);
  KivEnvI* envI = qel.env();
  qel.model()->addDataSource(new (envI) KivQelDataFileReaderI(envI, dataPath.c_str()));
  qel.model()->generate();
  r.value[0] = secondsSince(start);
  r.value[1] = peakMegabytes();
  if (!solve) r.value[2] = static_cast<double>(minorPageFaults() - faultsBefore);
  if (solve) {
    const auto solveStart = BenchClock::now();
    r.value[3] = qel.sorvo().solve() ? qel.sorvo().getObjValue() : -1;
    r.value[2] = secondsSince(solveStart);
  }
}

// The same problem loaded into Clp column by column by a hand-written program: seconds, peak MB;
// then the solve's seconds and objective.
void clpByColumns(ChildReport& r, long plants, long markets, bool solve) {
  const auto start = BenchClock::now();
  ClpSimplex model;
  model.setLogLevel(0);
  // Column-ordered arrays handed to Clp in one load, as a hand-written loader does (growing an
  // empty model with CoinBuild columns fails in CoinPackedMatrix::setDimensions).
  const long columns = plants * markets;
  std::vector<CoinBigIndex> starts(static_cast<std::size_t>(columns) + 1);
  std::vector<int> rows(static_cast<std::size_t>(2 * columns));
  std::vector<double> elements(static_cast<std::size_t>(2 * columns), 1.0);
  std::vector<double> lower(static_cast<std::size_t>(columns), 0.0);
  std::vector<double> upper(static_cast<std::size_t>(columns), COIN_DBL_MAX);
  std::vector<double> cost(static_cast<std::size_t>(columns));
  for (long p = 0; p < plants; ++p) {
    for (long m = 0; m < markets; ++m) {
      const std::size_t j = static_cast<std::size_t>(p * markets + m);
      starts[j] = static_cast<CoinBigIndex>(2 * j);
      rows[2 * j] = static_cast<int>(p);
      rows[2 * j + 1] = static_cast<int>(plants + m);
      cost[j] = costOf(p, m);
    }
  }
  starts[static_cast<std::size_t>(columns)] = static_cast<CoinBigIndex>(2 * columns);
  std::vector<double> rowLower(static_cast<std::size_t>(plants + markets));
  std::vector<double> rowUpper(static_cast<std::size_t>(plants + markets));
  for (long p = 0; p < plants; ++p) {
    rowLower[static_cast<std::size_t>(p)] = -COIN_DBL_MAX;
    rowUpper[static_cast<std::size_t>(p)] = markets * 10.0;
  }
  for (long m = 0; m < markets; ++m) {
    rowLower[static_cast<std::size_t>(plants + m)] = plants * 5.0;
    rowUpper[static_cast<std::size_t>(plants + m)] = COIN_DBL_MAX;
  }
  model.loadProblem(static_cast<int>(columns), static_cast<int>(plants + markets), starts.data(), rows.data(),
                    elements.data(), lower.data(), upper.data(), cost.data(), rowLower.data(), rowUpper.data());
  r.value[0] = secondsSince(start);
  r.value[1] = peakMegabytes();
  if (solve) {
    const auto solveStart = BenchClock::now();
    model.dual();
    r.value[2] = secondsSince(solveStart);
    r.value[3] = model.objectiveValue();
  }
}

// The same problem built through the C++ API and extracted into the library: seconds and peak MB
// after the extraction; the peak MB after the build alone, and after the solve.
void apiRoad(ChildReport& r, long plants, long markets, bool solve = true) {
  const auto start = BenchClock::now();
  KivEnv env;
  KivModel model(env, "transport");
  addTransportProblem(env, model, plants, markets);
  r.value[2] = peakMegabytes();
  KivSorvo sorvo(env);
  sorvo.extract(model);
  r.value[0] = secondsSince(start);
  r.value[1] = peakMegabytes();
  if (solve) sorvo.solve();
  r.value[3] = peakMegabytes();
  sorvo.end();
  env.end();
}

// The problem written as free MPS by the Sorvo library, loaded straight from arrays.
// Costs with two decimals in [1, 100) that take thousands of distinct values.
double realCostOf(long p, long m) {
  return 1 + static_cast<double>((p * 7919 + m * 104729 + p * m * 31) % 9900) / 100.0;
}

void writeMps(const std::string& path, long plants, long markets, bool realCosts = false) {
  int status = 0;
  SVOENV env = SVOLopenSORVO(&status);
  SVOPROB lp = SVOLcreateprob(env, &status, "transport");
  const int columns = static_cast<int>(plants * markets);
  const int rows = static_cast<int>(plants + markets);
  std::vector<double> obj(static_cast<std::size_t>(columns)), lb(static_cast<std::size_t>(columns), 0.0);
  std::vector<double> ub(static_cast<std::size_t>(columns), SVO_INFBOUND), rhs(static_cast<std::size_t>(rows));
  std::vector<char> sense(static_cast<std::size_t>(rows));
  std::vector<SVOSIZE> begin(static_cast<std::size_t>(columns));
  std::vector<int> count(static_cast<std::size_t>(columns), 2), index(static_cast<std::size_t>(2 * columns));
  std::vector<double> value(static_cast<std::size_t>(2 * columns), 1.0);
  for (long p = 0; p < plants; ++p) {
    rhs[static_cast<std::size_t>(p)] = static_cast<double>(markets * 10);
    sense[static_cast<std::size_t>(p)] = 'L';
  }
  for (long m = 0; m < markets; ++m) {
    rhs[static_cast<std::size_t>(plants + m)] = static_cast<double>(plants * 5);
    sense[static_cast<std::size_t>(plants + m)] = 'G';
  }
  for (long p = 0; p < plants; ++p) {
    for (long m = 0; m < markets; ++m) {
      const std::size_t j = static_cast<std::size_t>(p * markets + m);
      obj[j] = realCosts ? realCostOf(p, m) : costOf(p, m);
      begin[j] = static_cast<SVOSIZE>(2 * j);
      index[2 * j] = static_cast<int>(p);
      index[2 * j + 1] = static_cast<int>(plants + m);
    }
  }
  SVOLcopylp(env, lp, columns, rows, SVO_MIN, obj.data(), rhs.data(), sense.data(), begin.data(), count.data(),
             index.data(), value.data(), lb.data(), ub.data(), nullptr);
  SVOLwriteprob(env, lp, path.c_str(), nullptr);
  SVOLfreeprob(env, &lp);
  SVOLcloseSORVO(&env);
}

// Microseconds the first write to a fresh page of memory costs on this machine: what the first run
// of a small model pays for every page it touches.
double freshPageMicroseconds() {
  const std::size_t pages = 4096, bytes = pages * 4096;
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return 0;
  madvise(block, bytes, MADV_NOHUGEPAGE);
  auto* bytesAt = static_cast<volatile char*>(block);
  const auto start = BenchClock::now();
  for (std::size_t k = 0; k < bytes; k += 4096) bytesAt[k] = 1;
  const double seconds = secondsSince(start);
  munmap(block, bytes);
  return 1e6 * seconds / static_cast<double>(pages);
}

struct Size {
  long plants;
  long markets;
};

constexpr int Rounds = 3;
constexpr int TupleRounds = 5;

// Keeps the faster of two child reports by their first value (seconds); a failed report never wins.
void keepFaster(ChildReport& best, const ChildReport& r) {
  if (r.ok && (!best.ok || r.value[0] < best.value[0])) best = r;
}

// Keeps the faster of two program runs; a run that failed wins over none, and never over one that
// ended well, so a failure still shows in the exit code printed.
void keepFaster(ProgramRun& best, const ProgramRun& r) {
  const bool better = best.seconds < 0 || (r.exitCode == 0 && best.exitCode != 0) ||
                      ((r.exitCode == 0) == (best.exitCode == 0) && r.seconds < best.seconds);
  if (better) best = r;
}

// The tuple-indexed roads: the 62,500 named cells, then the transport over a tuple set of arcs and
// over ranges, each the best of TupleRounds runs in children, taking turns (every round printed when
// `verbose`). Two roads of a few tenths of a second whose ratio has a tight target get more rounds
// than the rest: one slow round of either (this machine's swings) would decide it otherwise.
struct TupleRoads {
  ChildReport named, tuple, range;
};
TupleRoads tupleRoads(const std::string& dir, const std::string& tupleModel, const std::string& rangeModel,
                      const std::string& data, bool verbose) {
  const std::string namedModel = dir + "/road_named.mod";
  const std::string namedData = dir + "/road_named.dat";
  std::ofstream(namedModel) << NamedArcsModel;
  std::ofstream(namedData) << "N = 62500;\n";
  TupleRoads roads;
  for (int round = 0; round < TupleRounds; ++round) {
    const ChildReport named = inChild([&](ChildReport& r) { qelToSolve(r, namedModel, namedData, false); });
    const ChildReport tuple = inChild([&](ChildReport& r) { qelToSolve(r, tupleModel, data, false); });
    const ChildReport range = inChild([&](ChildReport& r) { qelToSolve(r, rangeModel, data, false); });
    if (verbose)
      std::printf("round %d: named %.4f s, tuple %.4f s (%.0f page faults), range %.4f s (%.0f page faults)\n",
                  round + 1, named.value[0], tuple.value[0], tuple.value[2], range.value[0], range.value[2]);
    keepFaster(roads.named, named);
    keepFaster(roads.tuple, tuple);
    keepFaster(roads.range, range);
  }
  return roads;
}

// The solve time that the clp program reports ("... iterations time <seconds>", processor time of
// the solve, presolve included) in its output; -1 when it has none.
double clpSolveSeconds(const std::string& output) {
  std::ifstream in(output);
  std::string line;
  double seconds = -1;
  while (std::getline(in, line)) {
    const std::size_t at = line.find("iterations time ");
    if (at != std::string::npos) seconds = std::atof(line.c_str() + at + 16);
  }
  return seconds;
}

// The library's automatic LP method against the clp program's three modes on the same files: the
// solve's processor time on both sides (the whole runs, reading the file included, beside them).
int lpMethods(const std::string& dir, long largest) {
  struct Instance {
    long plants, markets;
    bool realCosts;
  };
  const Instance instances[] = {{1000, 1000, false}, {316, 316, true}, {1000, 1000, true}, {2000, 2000, true}};
  if (!onPath("clp")) {
    std::printf("the clp program is not installed\n");
    return 2;
  }
  const char* const modes[] = {"-solve", "-dualsimplex", "-primalsimplex"};
  std::printf("%-28s %27s %19s %7s  %s\n", "solve seconds (best of rounds)", "clp: default   dual  primal",
              "library  iterations", "/ best", "whole runs: clp default, dual, primal, library");
  double worst = 0;
  for (const Instance& in : instances) {
    const long nonZeros = 2 * in.plants * in.markets;
    if (nonZeros > largest) continue;
    const std::string mps = dir + "/methods.mps";
    const std::string log = dir + "/methods.log";
    inChild([&](ChildReport&) { writeMps(mps, in.plants, in.markets, in.realCosts); });
    double clpSolve[3] = {1e30, 1e30, 1e30};
    ProgramRun clpWhole[3];
    ChildReport ours;
    ours.value[1] = 1e30;
    const int rounds = nonZeros > 4000000 ? 1 : Rounds;
    for (int round = 0; round < rounds; ++round) {
      for (int k = 0; k < 3; ++k) {
        keepFaster(clpWhole[k], runProgram({"clp", mps, modes[k]}, log));
        const double t = clpSolveSeconds(log);
        if (t >= 0) clpSolve[k] = std::min(clpSolve[k], t);
      }
      const ChildReport r = inChild([&](ChildReport& out) {
        const auto start = BenchClock::now();
        int status = 0;
        SVOENV env = SVOLopenSORVO(&status);
        SVOPROB lp = SVOLcreateprob(env, &status, "methods");
        SVOLreadcopyprob(env, lp, mps.c_str(), nullptr);
        const std::clock_t solveStart = std::clock();
        SVOLlpopt(env, lp);
        out.value[1] = static_cast<double>(std::clock() - solveStart) / CLOCKS_PER_SEC;
        out.value[2] = static_cast<double>(SVOLgetitcnt(env, lp));
        out.value[3] = SVOLgetstat(env, lp);
        SVOLfreeprob(env, &lp);
        SVOLcloseSORVO(&env);
        out.value[0] = std::chrono::duration<double>(BenchClock::now() - start).count();
      });
      if (r.ok && r.value[1] < ours.value[1]) ours = r;
    }
    const double best = std::min({clpSolve[0], clpSolve[1], clpSolve[2]});
    const double ratioToBest = ratio(ours.value[1], best);
    worst = std::max(worst, ratioToBest);
    char label[64];
    std::snprintf(label, sizeof label, "%ld x %ld, %s costs", in.plants, in.markets, in.realCosts ? "real" : "17");
    std::printf("%-28s %11.3f %7.3f %7.3f %8.3f %11.0f %7.2f  %.3f %.3f %.3f %.3f%s\n", label, clpSolve[0], clpSolve[1],
                clpSolve[2], ours.value[1], ours.value[2], ratioToBest, clpWhole[0].seconds, clpWhole[1].seconds,
                clpWhole[2].seconds, ours.value[0], ours.value[3] == SVO_STAT_OPTIMAL ? "" : "  (not optimal)");
  }
  printTarget("library automatic method / best clp mode, solve (worst)", worst, 1.1, "x");
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc > 2 && std::strcmp(argv[1], "--tuples") == 0) {
    // The scratch directory of a full run, which holds the models and the data.
    const std::string dir = argv[2];
    const TupleRoads roads = tupleRoads(dir, dir + "/road_tuple.mod", dir + "/road_range.mod", dir + "/road.dat", true);
    std::printf("tuple / range %.3f\n", ratio(roads.tuple.value[0], roads.range.value[0]));
    return 0;
  }
  if (argc > 3 && std::strcmp(argv[1], "--road") == 0) {
    const int repeats = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
    for (int k = 0; k < repeats; ++k) {
      ChildReport r;
      const long faultsBefore = minorPageFaults();
      qelToSolve(r, argv[2], argv[3], false);
      std::printf("to-solve %.6f s, peak %.0f MB, %ld page faults\n", r.value[0], r.value[1],
                  minorPageFaults() - faultsBefore);
    }
    return 0;
  }
  if (argc > 3 && std::strcmp(argv[1], "--clp") == 0) {
    ChildReport r;
    clpByColumns(r, std::atol(argv[2]), std::atol(argv[3]), false);
    std::printf("load %.6f s, peak %.0f MB\n", r.value[0], r.value[1]);
    return 0;
  }
  if (argc > 2 && std::strcmp(argv[1], "--methods") == 0) {
    const std::string dir = argv[2];
    if (!scratchDirectory(dir)) return 2;
    return lpMethods(dir, argc > 3 ? std::atol(argv[3]) : 8000000);
  }
  if (argc > 3 && std::strcmp(argv[1], "--api") == 0) {
    ChildReport r;
    apiRoad(r, std::atol(argv[2]), std::atol(argv[3]), argc <= 4 || std::atoi(argv[4]) != 0);
    std::printf("built %.0f MB, extracted %.0f MB, solved %.0f MB (peaks), build+extract %.3f s\n", r.value[2],
                r.value[1], r.value[3], r.value[0]);
    return 0;
  }
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  if (!scratchDirectory(dir)) return 2;
  const long largest = argc > 2 ? std::atol(argv[2]) : 2000000;
  const std::string qelsolve = argc > 3 ? argv[3] : KIV_QELSOLVE_PROGRAM;
  const Size sizes[] = {{50, 100}, {250, 400}, {500, 1000}, {1000, 1000}};
  Size big = sizes[0];
  for (const Size& s : sizes)
    if (2 * s.plants * s.markets <= largest) big = s;
  const long bigNonZeros = 2 * big.plants * big.markets;
  const std::string rangeModel = dir + "/road_range.mod";
  const std::string tupleModel = dir + "/road_tuple.mod";
  std::ofstream(rangeModel) << RangeModel;
  std::ofstream(tupleModel) << TupleModel;

  std::printf("Transportation model %ld x %ld, %ld non-zeros; times in seconds, memory in MB (peak RSS)\n\n",
              big.plants, big.markets, bigNonZeros);

  // 1. Whole processes.
  const std::string data = dir + "/road.dat";
  writeTransportData(data, big.plants, big.markets);
  const std::string mps = dir + "/road.mps";
  inChild([&](ChildReport&) { writeMps(mps, big.plants, big.markets); });
  const char* lpProgram = onPath("clp") ? "clp" : "cbc";
  ProgramRun qel, lpSolve, lpRead;
  for (int round = 0; round < Rounds; ++round) {
    keepFaster(qel, runProgram({qelsolve, rangeModel, data, dir + "/road.sol", dir + "/road.sum", dir + "/road.mat"}));
    keepFaster(lpSolve, runProgram({lpProgram, mps, "-solve"}));
    keepFaster(lpRead, runProgram({lpProgram, mps, "-quit"}));
  }
  std::printf("(every time below is the best of %d rounds, the roads compared taking turns)\n\n", Rounds);
  std::printf("%-44s %9s %9s\n", "process", "seconds", "MB");
  std::printf("%-44s %9.3f %9.0f  (exit %d)\n", "qelsolve (whole run)", qel.seconds, qel.megabytes, qel.exitCode);
  std::printf("%-44s %9.3f %9.0f\n", (std::string(lpProgram) + " road.mps -solve (read + solve)").c_str(),
              lpSolve.seconds, lpSolve.megabytes);
  std::printf("%-44s %9.3f %9.0f\n", (std::string(lpProgram) + " road.mps (read only)").c_str(), lpRead.seconds,
              lpRead.megabytes);

  // 2. Up to the solve, in one process.
  ChildReport qelRoad, clpLoad, api;
  for (int round = 0; round < Rounds; ++round) {
    keepFaster(qelRoad, inChild([&](ChildReport& r) { qelToSolve(r, rangeModel, data, true); }));
    keepFaster(clpLoad, inChild([&](ChildReport& r) { clpByColumns(r, big.plants, big.markets, true); }));
    keepFaster(api, inChild([&](ChildReport& r) { apiRoad(r, big.plants, big.markets); }));
  }
  std::printf("\n%-44s %9s %9s %9s %9s %12s\n", "in one process", "to-solve", "MB", "solve", "objective", "bytes/nz");
  std::printf("%-44s %9.3f %9.0f %9.3f %9.1f %12.0f\n", "QEL: compile+data+generate+extract", qelRoad.value[0],
              qelRoad.value[1], qelRoad.value[2], qelRoad.value[3], qelRoad.value[1] * 1048576.0 / bigNonZeros);
  std::printf("%-44s %9.3f %9.0f %9.3f %9.1f %12.0f\n", "hand-written Clp load, column by column", clpLoad.value[0],
              clpLoad.value[1], clpLoad.value[2], clpLoad.value[3], clpLoad.value[1] * 1048576.0 / bigNonZeros);
  std::printf("%-44s %9.3f %9.0f %9s %9s %12.0f\n", "C++ API: build+extract", api.value[0], api.value[1], "-", "-",
              api.value[1] * 1048576.0 / bigNonZeros);
  std::printf("\n%-44s %9s %12s\n", "C++ API road by stage (peak so far)", "MB", "bytes/nz");
  const double apiStages[] = {api.value[2], api.value[1], api.value[3]};
  const char* const apiStageNames[] = {"model built", "extracted into the library", "solved"};
  for (int k = 0; k < 3; ++k)
    std::printf("%-44s %9.0f %12.0f\n", apiStageNames[k], apiStages[k], apiStages[k] * 1048576.0 / bigNonZeros);

  // 3. Time per non-zero of the road up to the solve: each size's first run in a fresh process, a
  // second run of it in the same process (what the work costs once the process's code and heap are
  // warm), and the best of that and the runs after it (a process warmed up: its caches, predictors
  // and kept memory settled), which shows how the work itself grows with the model.
  constexpr int WarmRuns = 5;
  std::printf("\n%-10s %10s %12s %9s %12s %10s %12s %10s %12s\n", "non-zeros", "to-solve", "ns/non-zero", "MB",
              "page faults", "repeat", "ns/non-zero", "warm", "ns/non-zero");
  double fastest = 0, slowest = 0, fastestRepeat = 0, slowestRepeat = 0, fastestWarm = 0, slowestWarm = 0;
  for (const Size& s : sizes) {
    const long nonZeros = 2 * s.plants * s.markets;
    if (nonZeros > largest) break;
    const std::string sizeData = dir + "/road_size.dat";
    writeTransportData(sizeData, s.plants, s.markets);
    ChildReport r;
    double repeat = 0, warm = 0;
    for (int round = 0; round < Rounds; ++round) {
      const ChildReport run = inChild([&](ChildReport& out) {
        qelToSolve(out, rangeModel, sizeData, false);
        for (int k = 0; k < WarmRuns; ++k) {
          ChildReport again;
          qelToSolve(again, rangeModel, sizeData, false);
          if (k == 0) out.value[3] = again.value[0];
          out.value[4] = k == 0 ? again.value[0] : std::min(out.value[4], again.value[0]);
        }
      });
      if (run.ok) {
        repeat = repeat == 0 ? run.value[3] : std::min(repeat, run.value[3]);
        warm = warm == 0 ? run.value[4] : std::min(warm, run.value[4]);
      }
      keepFaster(r, run);
    }
    const double perNonZero = 1e9 * r.value[0] / static_cast<double>(nonZeros);
    const double repeatPerNonZero = 1e9 * repeat / static_cast<double>(nonZeros);
    const double warmPerNonZero = 1e9 * warm / static_cast<double>(nonZeros);
    fastest = fastest == 0 ? perNonZero : std::min(fastest, perNonZero);
    slowest = std::max(slowest, perNonZero);
    fastestRepeat = fastestRepeat == 0 ? repeatPerNonZero : std::min(fastestRepeat, repeatPerNonZero);
    slowestRepeat = std::max(slowestRepeat, repeatPerNonZero);
    fastestWarm = fastestWarm == 0 ? warmPerNonZero : std::min(fastestWarm, warmPerNonZero);
    slowestWarm = std::max(slowestWarm, warmPerNonZero);
    std::printf("%-10ld %10.3f %12.1f %9.0f %12.0f %10.3f %12.1f %10.3f %12.1f\n", nonZeros, r.value[0], perNonZero,
                r.value[1], r.value[2], repeat, repeatPerNonZero, warm, warmPerNonZero);
  }
  std::printf(
      "(to-solve is each size's first run in a fresh process, repeat a second run in the same process,\n"
      " warm the best of that and %d more; a fresh page costs %.2f us on this machine)\n",
      WarmRuns - 1, freshPageMicroseconds());

  // 4. Tuple-indexed variables.
  const TupleRoads roads = tupleRoads(dir, tupleModel, rangeModel, data, false);
  const ChildReport &named = roads.named, &tuple = roads.tuple, &range = roads.range;
  std::printf("\n%-44s %9s %9s   (best of %d rounds)\n", "tuple-indexed", "to-solve", "MB", TupleRounds);
  std::printf("%-44s %9.3f %9.0f\n", "62,500 cells over a tuple set of named arcs", named.value[0], named.value[1]);
  std::printf("%-44s %9.3f %9.0f\n", "transport over a tuple set of arcs", tuple.value[0], tuple.value[1]);
  std::printf("%-44s %9.3f %9.0f\n", "the same transport over ranges", range.value[0], range.value[1]);

  std::printf("\nTargets\n");
  printTarget("qelsolve time / LP program read + solve", ratio(qel.seconds, lpSolve.seconds), 1.2, "x");
  printTarget("qelsolve peak memory / LP program read + solve", ratio(qel.megabytes, lpSolve.megabytes), 1.5, "x");
  printTarget("QEL up to the solve", qelRoad.value[0], 1.0, "s");
  printTarget("QEL up to the solve / hand-written Clp load", ratio(qelRoad.value[0], clpLoad.value[0]), 2.0, "x");
  printTarget("slowest / fastest time per non-zero (10^4 .. largest)", ratio(slowest, fastest), 1.3, "x");
  printTarget("same, runs repeated in the same process", ratio(slowestRepeat, fastestRepeat), 1.3, "x");
  printTarget("same, a warmed-up process (best of 5 runs after the first)", ratio(slowestWarm, fastestWarm), 1.3, "x");
  printTarget("62,500 tuple-indexed cells generated", named.value[0], 1.0, "s");
  printTarget("tuple-indexed transport / range-indexed", ratio(tuple.value[0], range.value[0]), 1.3, "x");
  printTarget("C++ API peak memory / hand-written Clp load", ratio(api.value[1], clpLoad.value[1]), 1.5, "x");
  return 0;
}
