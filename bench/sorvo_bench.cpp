// Loads and solves a transportation LP through the Sorvo library and through Clp directly, in the
// same process, and prints both times and their ratio.
//
//   sorvo_bench [suppliers] [customers]      (defaults 500 x 1000: 500000 columns, 10^6 non-zeros)
#include "sorvo/sorvo.h"

#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>
#include <CoinFinite.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Arc (i, j) is column i * n + j: it appears in supply row i (<= supply) and demand row m + j
// (>= demand). Total supply exceeds total demand, so the problem is feasible.
struct Transport {
  int m = 0, n = 0;
  std::vector<double> cost, supply, demand;
};

Transport generate(int m, int n) {
  Transport t;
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

struct Result {
  double load = 0, solve = 0, objective = 0;
  int status = -1;
};

// Through the library the way the solver binding feeds it: columns, rows and coefficients in the
// problem's change cache, then one optimisation.
Result viaSorvo(const Transport& t) {
  Result r;
  int status = 0;
  SVOENV env = SVOLopenSORVO(&status);
  SVOPROB lp = SVOLcreateprob(env, &status, "transport");
  auto start = Clock::now();
  const int cols = t.m * t.n;
  std::vector<double> lb(static_cast<size_t>(cols), 0.0), ub(static_cast<size_t>(cols), 1e20);
  SVOLEcacheNewCols(env, lp, cols, t.cost.data(), lb.data(), ub.data(), nullptr, nullptr);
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
  SVOLEcacheNewRows(env, lp, t.m + t.n, rhs.data(), sense.data(), nullptr, nullptr);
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
  SVOLEcacheNewNZsByNZ(env, lp, static_cast<SVOSIZE>(rows.size()), rows.data(), colIdx.data(), vals.data());
  SVOLgetnumcols(env, lp);  // adds the pending entries
  r.load = seconds(start);
  start = Clock::now();
  if (SVOLlpopt(env, lp) == 0) {
    r.status = SVOLgetstat(env, lp);
    SVOLgetobjval(env, lp, &r.objective);
  }
  r.solve = seconds(start);
  SVOLcloseSORVO(&env);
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
  ClpSolve options;
  options.setSolveType(ClpSolve::useDual);
  options.setPresolveType(ClpSolve::presolveOn);
  model.initialSolve(options);
  r.status = model.problemStatus();
  r.objective = model.objectiveValue();
  r.solve = seconds(start);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int m = argc > 1 ? std::atoi(argv[1]) : 500;
  int n = argc > 2 ? std::atoi(argv[2]) : 1000;
  if (m <= 0 || n <= 0) {
    std::fprintf(stderr, "usage: sorvo_bench [suppliers] [customers]\n");
    return 2;
  }
  Transport t = generate(m, n);
  std::printf("transportation LP: %d x %d, %d columns, %d rows, %lld non-zeros\n", m, n, m * n, m + n, 2LL * m * n);
  Result clp = viaClp(t);
  Result svo = viaSorvo(t);
  std::printf("Clp directly : load %8.3f s  solve %8.3f s  total %8.3f s  objective %.6f\n", clp.load, clp.solve,
              clp.load + clp.solve, clp.objective);
  std::printf(
      "Sorvo library: load %8.3f s  solve %8.3f s  total %8.3f s  objective %.6f "
      "(status %d)\n",
      svo.load, svo.solve, svo.load + svo.solve, svo.objective, svo.status);
  double ratio = (svo.load + svo.solve) / (clp.load + clp.solve);
  std::printf("ratio Sorvo / Clp: %.3f\n", ratio);
  return svo.status == SVO_STAT_OPTIMAL ? 0 : 1;
}
