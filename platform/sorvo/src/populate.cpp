// Populate: the optimum, then further solutions that differ from every solution found in some
// binary column, each the best one left.
#include "params.h"
#include "solver.h"

#include <algorithm>
#include <cmath>
#include <vector>

using sorvo::onProblem;

namespace {

bool isBinary(const SvoProblem& p, size_t j) {
  char t = p.ctype[j];
  return t == 'B' || (t == 'I' && p.lb[j] >= 0 && p.ub[j] <= 1);
}

// The row that cuts off exactly the binary pattern of x: sum over ones of x_j minus sum over zeros
// of x_j at most (ones - 1).
void excludePattern(SvoProblem& q, const std::vector<int>& binaries, const std::vector<double>& x) {
  double ones = 0;
  std::vector<int> rows, cols;
  std::vector<double> vals;
  const int row = q.nrows();
  for (int j : binaries) {
    bool one = x[static_cast<size_t>(j)] > 0.5;
    ones += one ? 1 : 0;
    rows.push_back(row);
    cols.push_back(j);
    vals.push_back(one ? 1.0 : -1.0);
  }
  const double rhs = ones - 1;
  const char sense = 'L';
  q.addRows(1, &rhs, &sense, nullptr, nullptr);
  q.setCoefs(static_cast<long long>(rows.size()), rows.data(), cols.data(), vals.data());
}

bool samePattern(const std::vector<int>& binaries, const std::vector<double>& a, const std::vector<double>& b) {
  return std::all_of(binaries.begin(), binaries.end(),
                     [&](int j) { return (a[static_cast<size_t>(j)] > 0.5) == (b[static_cast<size_t>(j)] > 0.5); });
}

int populate(SvoProblem& p) {
  int rc = sorvo::optimizeMip(p);
  if (rc || !p.sol.mip || !p.sol.hasx) return rc;
  const auto limit = static_cast<size_t>(p.env->params->getInt(SVO_PARAM_POPULATELIM));
  std::vector<int> binaries;
  for (size_t j = 0; j < p.ctype.size(); ++j)
    if (isBinary(p, j)) binaries.push_back(static_cast<int>(j));
  std::vector<sorvo::PoolSolution> pool;
  for (const sorvo::PoolSolution& s : p.sol.pool) {
    bool known = std::any_of(pool.begin(), pool.end(), [&](const sorvo::PoolSolution& o) {
      return binaries.empty() ? o.x == s.x : samePattern(binaries, o.x, s.x);
    });
    if (!known && pool.size() < limit) pool.push_back(s);
  }
  if (!binaries.empty() && pool.size() < limit) {
    SvoProblem q(p.env);
    sorvo::copyProblem(p, q);
    for (const sorvo::PoolSolution& s : pool) excludePattern(q, binaries, s.x);
    sorvo::SolveContext ctx(p.env);
    while (pool.size() < limit && !ctx.stopRequested() && !ctx.timeUp()) {
      rc = sorvo::optimizeMip(q);
      if (rc) return rc;
      if (!q.sol.hasx || q.sol.x.size() != static_cast<size_t>(p.ncols())) break;
      pool.push_back(sorvo::PoolSolution{p.objectiveAt(q.sol.x.data(), false), q.sol.x});
      excludePattern(q, binaries, q.sol.x);
      p.sol.nodecnt += q.sol.nodecnt;
    }
  }
  const double dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
  std::stable_sort(pool.begin(), pool.end(), [dir](const sorvo::PoolSolution& a, const sorvo::PoolSolution& b) {
    return dir * a.objval < dir * b.objval;
  });
  sorvo::applyPoolFilters(p, pool);
  p.sol.pool = std::move(pool);
  return 0;
}

}  // namespace

extern "C" int SVOLpopulate(SVOENV env, SVOPROB lp) { return onProblem(env, lp, populate); }
