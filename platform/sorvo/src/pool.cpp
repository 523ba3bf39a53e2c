// The solution pool's filters, deletions and the quality report of a solution.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "env.h"
#include "problem.h"
#include "quality.h"

using sorvo::onProblem;

// Starts from a fresh report and raises each figure to the largest violation met, so one bad
// column or row decides it. x is indexed without a check and must hold a value for each column;
// SVOEshowquality compares the sizes first.
sorvo::SolutionQuality sorvo::solutionQuality(const SvoProblem& p, const std::vector<double>& x) {
  SolutionQuality q;
  // A type array that does not match the column count is ignored: the columns then count as
  // continuous and add nothing to the integrality figure.
  const bool typed = p.ctype.size() == static_cast<size_t>(p.ncols());
  for (int j = 0; j < p.ncols(); ++j) {
    const auto k = static_cast<size_t>(j);
    const double v = x[k];
    const char type = typed ? p.ctype[k] : 'C';
    double outside = std::max({0.0, p.lb[k] - v, v - p.ub[k]});
    // These types may also take the value zero, so the nearer of zero and the bounds counts. With
    // bounds 5 to 10 and v = 0.1, the distance to the bounds is 4.9 but the violation is 0.1.
    if (type == 'S' || type == 'N') outside = std::min(outside, std::fabs(v));
    q.bound = std::max(q.bound, outside);
    if (type == 'I' || type == 'B' || type == 'N')
      q.integrality = std::max(q.integrality, std::fabs(v - std::nearbyint(v)));
  }
  std::vector<double> ax;
  p.activities(x.data(), ax);
  for (int i = 0; i < p.nrows(); ++i) {
    double lo, hi;
    p.rowBounds(i, lo, hi);
    q.row = std::max({q.row, lo - ax[static_cast<size_t>(i)], ax[static_cast<size_t>(i)] - hi});
  }
  return q;
}

// Kind 1 sums weighted distances from the reference values, other kinds a plain linear form. With
// weights 1, reference (1, 0) and x = (0, 1) the distance is 2, so a lower limit of 3 refuses x. A
// filter without entries has sum 0.
bool sorvo::PoolFilter::accepts(const std::vector<double>& x) const {
  double sum = 0;
  for (size_t k = 0; k < ind.size(); ++k) {
    double v = x[static_cast<size_t>(ind[k])];
    sum += kind == 1 ? val[k] * std::fabs(v - ref[k]) : val[k] * v;
  }
  return sum >= lb - 1e-9 && sum <= ub + 1e-9;
}

void sorvo::applyPoolFilters(const SvoProblem& p, std::vector<PoolSolution>& pool) {
  if (p.filters.empty()) return;
  pool.erase(std::remove_if(pool.begin(), pool.end(),
                            [&](const PoolSolution& s) {
                              // A solution of another length is kept untested, since the filters'
                              // column indices might lie beyond its end.
                              if (s.x.size() != static_cast<size_t>(p.ncols())) return false;
                              for (const auto& f : p.filters)
                                if (!f.accepts(s.x)) return true;
                              return false;
                            }),
             pool.end());
}

namespace {

int addFilter(SVOENV env, SVOPROB lp, int kind, double lb, double ub, int nzcnt, const int* ind, const double* val,
              const double* ref, const char* name) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (nzcnt < 0) return SVOERR_BAD_ARGUMENT;
    if (nzcnt > 0 && (!ind || (kind == 1 && !ref))) return SVOERR_NULL_POINTER;
    if (lb > ub) return SVOERR_BAD_LUB;
    // Built aside and stored only after the last index has passed, so an error leaves the
    // problem's filters as they were.
    sorvo::PoolFilter f;
    f.kind = kind;
    f.lb = lb;
    f.ub = ub;
    for (int k = 0; k < nzcnt; ++k) {
      if (ind[k] < 0 || ind[k] >= p.ncols()) return SVOERR_COL_INDEX_RANGE;
      f.ind.push_back(ind[k]);
      f.val.push_back(val ? val[k] : 1.0);
      // ref stays empty for the other kind; deleteCols relies on it being either empty or parallel
      // to ind.
      if (kind == 1) f.ref.push_back(ref[k]);
    }
    if (name) f.name = name;
    p.filters.push_back(std::move(f));
    return 0;
  });
}

}  // namespace

extern "C" {

int SVOLgetsolnpoolnumfilters(SVOENV env, SVOPROB lp) {
  return sorvo::countOn(env, lp, 0, [](SvoProblem& p) { return static_cast<int>(p.filters.size()); });
}

int SVOLaddsolnpooldivfilter(SVOENV env, SVOPROB lp, double lower, double upper, int nzcnt, const int* ind,
                             const double* weight, const double* refval, const char* name) {
  return addFilter(env, lp, 1, lower, upper, nzcnt, ind, weight, refval, name);
}

int SVOLaddsolnpoolrngfilter(SVOENV env, SVOPROB lp, double lb, double ub, int nzcnt, const int* ind, const double* val,
                             const char* name) {
  return addFilter(env, lp, 2, lb, ub, nzcnt, ind, val, nullptr, name);
}

int SVOLdelsolnpoolsolns(SVOENV env, SVOPROB lp, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int count = static_cast<int>(p.sol.pool.size());
    // Both ends are inclusive, so an empty pool refuses any range. In a pool of 4, begin 1 and end
    // 2 leave the solutions 0 and 3.
    if (begin < 0 || end >= count || begin > end) return SVOERR_INDEX_RANGE;
    p.sol.pool.erase(p.sol.pool.begin() + begin, p.sol.pool.begin() + end + 1);
    return 0;
  });
}

// The largest bound, row and (for the mixed-integer types) integrality violations of the current
// solution (soln < 0) or of a pool solution, on the results channel.
int SVOEshowquality(SVOENV env, SVOPROB lp, int soln) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    const std::vector<double>* x = &p.sol.x;
    if (soln >= 0) {
      if (soln >= static_cast<int>(p.sol.pool.size())) return SVOERR_INDEX_RANGE;
      x = &p.sol.pool[static_cast<size_t>(soln)].x;
    }
    // hasx is required for a pool solution too, and the size check protects the unchecked indexing
    // in solutionQuality.
    if (!p.sol.hasx || x->size() != static_cast<size_t>(p.ncols())) return SVOERR_NO_SOLUTION;
    const sorvo::SolutionQuality q = sorvo::solutionQuality(p, *x);
    char text[240];
    // n is the length written so far, which is where the integrality line is appended.
    int n = std::snprintf(text, sizeof text, "Max. bound infeasibility   = %.6g\nMax. row infeasibility     = %.6g\n",
                          q.bound, q.row);
    if (p.isMipType())
      std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "Max. integrality violation = %.6g\n",
                    q.integrality);
    sorvo::emit(p.env, sorvo::kResults, text);
    return 0;
  });
}

}  // extern "C"
