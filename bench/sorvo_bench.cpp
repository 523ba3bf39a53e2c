// Loads two transportation LPs through the Sorvo library and through Clp directly, in the same
// process; solves each through the library with the automatic method, the primal simplex and the
// dual simplex, and with Clp's dual simplex directly; prints the times and, per model, the ratio of
// the automatic method to the better of the two simplex methods (target: at most 1.2).
//
// The two models share their shape (supply rows <=, demand rows >=, one column per arc) and differ in
// their data: "real costs" has random real costs and demands; "integer costs" is the model of
// sorvo_transport_bench (costs 1 + (7p + 13m) mod 17, supply 10 M, demand 5 P), highly degenerate.
//
//   sorvo_bench [suppliers] [customers] [rounds]
//
// Defaults: 1000 x 1000 (10^6 columns, 2 * 10^6 non-zeros), 5 rounds; each method's time is the best
// of its rounds (by processor time).
#include "sorvo/sorvo.h"

#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>
#include <CoinFinite.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Processor time of the process: on a shared machine it varies less with the load than the wall
// clock does (everything here runs on one thread).
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Arc (i, j) is column i * n + j: it appears in supply row i (<= supply) and demand row m + j
// (>= demand). Total supply exceeds total demand, so the problem is feasible.
struct Transport {
  const char* name = "";
  int m = 0, n = 0;
  std::vector<double> cost, supply, demand;
};

Transport realCosts(int m, int n) {
  Transport t;
  t.name = "real costs";
  t.m = m;
  t.n = n;
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> c(1.0, 100.0), d(10.0, 100.0);
  t.cost.resize(static_cast<size_t>(m) * n);
  for (double& v : t.cost) v = c(rng);
  double total = 0;
  for (int j = 0; j < n; ++j) {
    t.demand.push_back(d(rng));
    total += t.demand.back();
  }
  for (int i = 0; i < m; ++i) t.supply.push_back(1.2 * total / m);
  return t;
}

// The model of sorvo_transport_bench: few distinct integer costs, total supply twice the demand.
Transport integerCosts(int m, int n) {
  Transport t;
  t.name = "integer costs";
  t.m = m;
  t.n = n;
  t.cost.resize(static_cast<size_t>(m) * n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) t.cost[static_cast<size_t>(i) * n + j] = 1 + (i * 7 + j * 13) % 17;
  t.supply.assign(static_cast<size_t>(m), 10.0 * n);
  t.demand.assign(static_cast<size_t>(n), 5.0 * m);
  return t;
}

struct Result {
  double load = 0, solve = 0, cpu = 0, objective = 0;
  long long iterations = 0;
  int status = -1;
};

// The problem loaded into the library the way the solver binding feeds it: columns, rows and
// coefficients in the problem's change cache, added at the first query.
struct Loaded {
  SVOENV env = nullptr;
  SVOPROB lp = nullptr;
  double seconds = 0;
  ~Loaded() { SVOLcloseSORVO(&env); }
};

void loadSorvo(const Transport& t, Loaded& l) {
  int status = 0;
  l.env = SVOLopenSORVO(&status);
  l.lp = SVOLcreateprob(l.env, &status, "transport");
  auto start = Clock::now();
  const int cols = t.m * t.n;
  std::vector<double> lb(static_cast<size_t>(cols), 0.0), ub(static_cast<size_t>(cols), 1e20);
  SVOLEcacheNewCols(l.env, l.lp, cols, t.cost.data(), lb.data(), ub.data(), nullptr, nullptr);
  std::vector<char> sense;
  std::vector<double> rhs;
  for (int i = 0; i < t.m; ++i) {
    sense.push_back('L');
    rhs.push_back(t.supply[static_cast<size_t>(i)]);
  }
  for (int j = 0; j < t.n; ++j) {
    sense.push_back('G');
    rhs.push_back(t.demand[static_cast<size_t>(j)]);
  }
  SVOLEcacheNewRows(l.env, l.lp, t.m + t.n, rhs.data(), sense.data(), nullptr, nullptr);
  std::vector<int> rows, colIdx;
  std::vector<double> vals;
  rows.reserve(2 * static_cast<size_t>(cols));
  colIdx.reserve(2 * static_cast<size_t>(cols));
  vals.assign(2 * static_cast<size_t>(cols), 1.0);
  for (int i = 0; i < t.m; ++i)
    for (int j = 0; j < t.n; ++j) {
      rows.push_back(i);
      colIdx.push_back(i * t.n + j);
      rows.push_back(t.m + j);
      colIdx.push_back(i * t.n + j);
    }
  SVOLEcacheNewNZsByNZ(l.env, l.lp, static_cast<SVOSIZE>(rows.size()), rows.data(), colIdx.data(), vals.data());
  SVOLgetnumcols(l.env, l.lp);  // adds the pending entries
  l.seconds = seconds(start);
}

// One optimisation of the loaded problem with the continuous method `method` (SVO_ALG_*).
Result solveSorvo(const Loaded& l, int method) {
  Result r;
  r.load = l.seconds;
  SVOLsetintparam(l.env, SVO_PARAM_ROOTALG, method);
  auto start = Clock::now();
  double cpu = cpuSeconds();
  if (SVOLlpopt(l.env, l.lp) == 0) {
    r.status = SVOLgetstat(l.env, l.lp);
    SVOLgetobjval(l.env, l.lp, &r.objective);
    r.iterations = SVOLgetitcnt(l.env, l.lp);
  }
  r.cpu = cpuSeconds() - cpu;
  r.solve = seconds(start);
  return r;
}

Result viaClp(const Transport& t) {
  Result r;
  auto start = Clock::now();
  const int cols = t.m * t.n;
  std::vector<CoinBigIndex> begin(static_cast<size_t>(cols) + 1);
  std::vector<int> index(2 * static_cast<size_t>(cols));
  std::vector<double> value(2 * static_cast<size_t>(cols), 1.0);
  for (int i = 0; i < t.m; ++i)
    for (int j = 0; j < t.n; ++j) {
      size_t k = static_cast<size_t>(i) * t.n + j;
      begin[k] = static_cast<CoinBigIndex>(2 * k);
      index[2 * k] = i;
      index[2 * k + 1] = t.m + j;
    }
  begin[static_cast<size_t>(cols)] = static_cast<CoinBigIndex>(2 * static_cast<size_t>(cols));
  std::vector<double> lb(static_cast<size_t>(cols), 0.0), ub(static_cast<size_t>(cols), COIN_DBL_MAX);
  std::vector<double> rowlb, rowub;
  for (int i = 0; i < t.m; ++i) {
    rowlb.push_back(-COIN_DBL_MAX);
    rowub.push_back(t.supply[static_cast<size_t>(i)]);
  }
  for (int j = 0; j < t.n; ++j) {
    rowlb.push_back(t.demand[static_cast<size_t>(j)]);
    rowub.push_back(COIN_DBL_MAX);
  }
  ClpSimplex model;
  model.setLogLevel(0);
  model.loadProblem(cols, t.m + t.n, begin.data(), index.data(), value.data(), lb.data(), ub.data(), t.cost.data(),
                    rowlb.data(), rowub.data());
  r.load = seconds(start);
  start = Clock::now();
  double cpu = cpuSeconds();
  ClpSolve options;
  options.setSolveType(ClpSolve::useDual);
  options.setPresolveType(ClpSolve::presolveOn);
  model.initialSolve(options);
  r.status = model.problemStatus();
  r.objective = model.objectiveValue();
  r.iterations = model.numberIterations();
  r.cpu = cpuSeconds() - cpu;
  r.solve = seconds(start);
  return r;
}

void print(const char* label, const Result& r) {
  std::printf("%-22s solve %7.3f s (processor %7.3f s)  iterations %6lld  objective %.6f  (status %d)\n", label,
              r.solve, r.cpu, r.iterations, r.objective, r.status);
}

// The faster of two runs of one method.
Result faster(const Result& a, const Result& b) { return b.status >= 0 && (a.status < 0 || b.cpu < a.cpu) ? b : a; }

// Runs the three methods on model t for `rounds` rounds, prints them with the ratio and answers
// whether every run was optimal.
bool compare(const Transport& t, int rounds) {
  std::printf("\n%s: %d x %d, %d columns, %d rows, %lld non-zeros; best of %d rounds\n", t.name, t.m, t.n, t.m * t.n,
              t.m + t.n, 2LL * t.m * t.n, rounds);
  Result clp = viaClp(t);
  std::printf("load: Clp directly %.3f s, Sorvo library ", clp.load);
  Loaded loaded;
  loadSorvo(t, loaded);
  std::printf("%.3f s\n", loaded.seconds);
  // Each round runs the three methods, starting with a different one, so that no method always
  // comes first.
  const int methods[] = {SVO_ALG_AUTOMATIC, SVO_ALG_PRIMAL, SVO_ALG_DUAL};
  Result best[3];
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 3; ++k) {
      int which = (round + k) % 3;
      best[which] = faster(best[which], solveSorvo(loaded, methods[which]));
    }
  }
  const Result& automatic = best[0];
  const Result& primal = best[1];
  const Result& dual = best[2];
  print("Clp dual directly", clp);
  print("Sorvo automatic", automatic);
  print("Sorvo primal simplex", primal);
  print("Sorvo dual simplex", dual);
  double ratio = automatic.cpu / std::min(primal.cpu, dual.cpu);
  std::printf("%s: ratio automatic / best of primal and dual (processor time): %.3f (target 1.2: %s)\n", t.name, ratio,
              ratio <= 1.2 ? "met" : "not met");
  std::printf("%s: ratio automatic / best of primal and dual (wall clock): %.3f\n", t.name,
              automatic.solve / std::min(primal.solve, dual.solve));
  std::printf("%s: ratio Sorvo dual / Clp dual (processor time): %.3f\n", t.name, dual.cpu / clp.cpu);
  return automatic.status == SVO_STAT_OPTIMAL && primal.status == SVO_STAT_OPTIMAL && dual.status == SVO_STAT_OPTIMAL;
}

}  // namespace

int main(int argc, char** argv) {
  int m = argc > 1 ? std::atoi(argv[1]) : 1000;
  int n = argc > 2 ? std::atoi(argv[2]) : 1000;
  int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  if (m <= 0 || n <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: sorvo_bench [suppliers] [customers] [rounds]\n");
    return 2;
  }
  bool optimal = compare(realCosts(m, n), rounds);
  optimal = compare(integerCosts(m, n), rounds) && optimal;
  return optimal ? 0 : 1;
}
