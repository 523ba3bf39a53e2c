// Bound ranging on the optimal basis of a continuous linear optimisation, through Clp's primal
// ranging.
#include "coin_support.h"

#include <sorvo/sorvo.h>

#include <ClpSimplex.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace sorvo {
namespace {

// Clp's status of row i for the library's status `stat` (Clp tells at which of the row's two bounds
// the activity sits; a ranged row with a negative range has its right-hand side as upper bound).
ClpSimplex::Status clpRowStatus(const SvoProblem& p, int i, int stat) {
  if (stat == SVO_BASIC) return ClpSimplex::basic;
  if (stat == SVO_FREE_SUPER) return ClpSimplex::superBasic;
  const size_t ii = static_cast<size_t>(i);
  const char sense = p.sense[ii];
  const bool upper = sense == 'R' ? (stat == SVO_AT_UPPER) == (p.rng[ii] >= 0) : sense == 'L';
  return upper ? ClpSimplex::atUpperBound : ClpSimplex::atLowerBound;
}

ClpSimplex::Status clpColumnStatus(const SvoProblem& p, int j, int stat) {
  switch (stat) {
    case SVO_BASIC:
      return ClpSimplex::basic;
    case SVO_AT_LOWER:
      return ClpSimplex::atLowerBound;
    case SVO_AT_UPPER:
      return ClpSimplex::atUpperBound;
    default: {
      const size_t jj = static_cast<size_t>(j);
      return p.lb[jj] <= -SVO_INFBOUND && p.ub[jj] >= SVO_INFBOUND ? ClpSimplex::isFree : ClpSimplex::superBasic;
    }
  }
}

// A change found by the ratio test, as a distance (Clp gives COIN_DBL_MAX when nothing blocks).
double distance(double v) { return v >= 1e30 ? SVO_INFBOUND : std::fabs(v); }

}  // namespace

// The ranges over which each bound of columns begin..end can move while the basis stays optimal.
// A nonbasic column moves with the bound it sits at, so that bound may move as far as the primal
// ratio test allows (and not across the other bound); the other bound may move from the column's
// value to infinity. Both bounds of a basic or free column are inactive: each may move from the
// column's value away to infinity.
int rangeBounds(SvoProblem& p, int begin, int end, double* lblower, double* lbupper, double* ublower, double* ubupper) {
  const Solution& s = p.sol;
  if (s.mip || p.isMipType() || p.probtype == SVO_PROB_QP || p.probtype == SVO_PROB_QCP) return SVOERR_NOT_FOR_PROBTYPE;
  if (!s.hasbase || (s.stat != SVO_STAT_OPTIMAL && s.stat != SVO_STAT_OPTIMAL_INFEAS)) return SVOERR_NO_SOLUTION;
  if (begin > end) return 0;

  SolveContext ctx(p.env);
  LogHandler log(p.env);
  ClpSimplex model;
  int rc = setUpContinuous(model, p, false, ctx, log);
  if (rc) return rc;
  // Ranges in the problem's own units.
  model.scaling(0);
  const int n = p.ncols();
  const int m = p.nrows();
  std::copy(s.x.begin(), s.x.end(), model.primalColumnSolution());
  for (int j = 0; j < n; ++j) model.setColumnStatus(j, clpColumnStatus(p, j, s.cstat[static_cast<size_t>(j)]));
  for (int i = 0; i < m; ++i) model.setRowStatus(i, clpRowStatus(p, i, s.rstat[static_cast<size_t>(i)]));

  const int count = end - begin + 1;
  std::vector<int> which(static_cast<size_t>(count));
  std::iota(which.begin(), which.end(), begin);
  std::vector<double> up(static_cast<size_t>(count)), down(static_cast<size_t>(count));
  std::vector<int> upBy(static_cast<size_t>(count)), downBy(static_cast<size_t>(count));
  // Clp first confirms the basis (no pivot when it is still optimal) and then ranges on it.
  if (model.primalRanging(count, which.data(), up.data(), upBy.data(), down.data(), downBy.data()) != 0)
    return SVOERR_NO_SOLUTION;

  const double* x = model.primalColumnSolution();
  const double* dj = model.dualColumnSolution();
  for (int k = 0; k < count; ++k) {
    const int j = begin + k;
    const size_t jj = static_cast<size_t>(j);
    const double lo = p.lb[jj], hi = p.ub[jj], value = x[j];
    double lbLo = -SVO_INFBOUND, lbHi = value, ubLo = value, ubHi = SVO_INFBOUND;
    switch (columnStatus(model, j, dj[j])) {
      case SVO_AT_LOWER:
        lbLo = clampInf(lo - distance(down[static_cast<size_t>(k)]));
        lbHi = std::min(clampInf(lo + distance(up[static_cast<size_t>(k)])), hi);
        break;
      case SVO_AT_UPPER:
        ubLo = std::max(clampInf(hi - distance(down[static_cast<size_t>(k)])), lo);
        ubHi = clampInf(hi + distance(up[static_cast<size_t>(k)]));
        break;
      default:
        break;
    }
    lblower[k] = lbLo;
    lbupper[k] = lbHi;
    ublower[k] = ubLo;
    ubupper[k] = ubHi;
  }
  return 0;
}

}  // namespace sorvo
