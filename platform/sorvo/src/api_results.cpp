// Entry points that optimise and read results.
#include "solver.h"

#include <algorithm>
#include <cmath>
#include <vector>

using sorvo::copyEntries;
using sorvo::countOn;
using sorvo::onProblem;
using sorvo::Solution;

namespace {

// Gate for everything that reads the primal point; callers run it before they touch sol.x or
// sol.objval.
int needX(const SvoProblem& p) { return p.sol.hasx ? 0 : SVOERR_NO_SOLUTION; }

// The mip flag is tested first, so a mixed-integer result is refused as the wrong kind of problem,
// while a continuous result without duals is reported as having no solution.
int needDuals(const SvoProblem& p) {
  if (p.sol.mip) return SVOERR_NOT_FOR_PROBTYPE;
  return p.sol.hasduals ? 0 : SVOERR_NO_SOLUTION;
}

// Computes right-hand side minus row activity for all rows, reusing the activity vector for the
// result. A right-hand side of 10 and an activity of 7 give a slack of 3; a negative value means
// the activity exceeds the right-hand side. x must cover every column.
std::vector<double> slacksAt(const SvoProblem& p, const double* x) {
  std::vector<double> ax;
  p.activities(x, ax);
  for (int i = 0; i < p.nrows(); ++i)
    ax[static_cast<size_t>(i)] = p.rhs[static_cast<size_t>(i)] - ax[static_cast<size_t>(i)];
  return ax;
}

// Point of an infeasibility query: the given x, or the current solution.
int pointOf(const SvoProblem& p, const double* x, const double*& at) {
  // A caller's point is used as it is and its length cannot be checked: it must hold one value per
  // column, indexed by column number and not relative to begin.
  if (x) {
    at = x;
    return 0;
  }
  if (!p.sol.hasx) return SVOERR_NO_SOLUTION;
  // Borrowed from the stored solution, so the pointer is good only while sol.x is not changed.
  at = p.sol.x.data();
  return 0;
}

// Signed distance to the interval: negative below lo, positive above hi, 0 inside. With the
// interval [5, 10], 3 gives -2 and 12 gives 2. A bound at or beyond SVO_INFBOUND counts as absent
// and cannot be violated.
double violation(double v, double lo, double hi) {
  if (lo > -SVO_INFBOUND && v < lo) return v - lo;
  if (hi < SVO_INFBOUND && v > hi) return v - hi;
  return 0.0;
}

// Sum of the magnitudes that a special ordered set does not allow to be non-zero.
double sosViolation(const sorvo::SosSet& s, const double* x) {
  size_t n = s.ind.size();
  std::vector<double> a(n);
  double total = 0;
  for (size_t k = 0; k < n; ++k) {
    a[k] = std::fabs(x[s.ind[k]]);
    total += a[k];
  }
  double keep = 0;
  for (size_t k = 0; k < n; ++k) {
    // What may stay non-zero starting at member k: the member alone, or for type '2' also its
    // successor. Adjacency is the order in s.ind, and the last member has no successor.
    double allowed = a[k] + (s.type == '2' && k + 1 < n ? a[k + 1] : 0.0);
    keep = std::max(keep, allowed);
  }
  // The best permitted choice is kept and the rest is the violation. Magnitudes 1, 4, 2 sum to 7;
  // type '2' keeps 4 + 2 and yields 1, the other case keeps 4 and yields 3. An empty set yields 0.
  return total - keep;
}

// Range answer for kinds of entity of which the problem holds none: the range is judged against a
// count of 0, and no output is written.
int noEntities(int begin, int end) { return sorvo::badRange(begin, end, 0) ? SVOERR_INDEX_RANGE : 0; }

// Checks a pool index and hands out a pointer into sol.pool. The pointer is borrowed and must not
// be kept across a change of the pool; out is left as it was on failure.
int poolEntry(const SvoProblem& p, int soln, const sorvo::PoolSolution*& out) {
  if (soln < 0 || soln >= static_cast<int>(p.sol.pool.size())) return SVOERR_INDEX_RANGE;
  out = &p.sol.pool[static_cast<size_t>(soln)];
  return 0;
}

}  // namespace

extern "C" {

// Passes 0 where the primal, dual and barrier entry points name an algorithm. The final flag is
// false here, true in SVOLqpopt, and follows p.hasQuad() for the barrier calls.
int SVOLlpopt(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem& p) { return sorvo::optimizeContinuous(p, 0, false); });
}

int SVOLprimopt(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem& p) { return sorvo::optimizeContinuous(p, SVO_ALG_PRIMAL, false); });
}

int SVOLdualopt(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem& p) { return sorvo::optimizeContinuous(p, SVO_ALG_DUAL, false); });
}

int SVOLbaropt(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem& p) { return sorvo::optimizeContinuous(p, SVO_ALG_BARRIER, p.hasQuad()); });
}

int SVOLhybbaropt(SVOENV env, SVOPROB lp, int method) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (method < -1 || method > SVO_ALG_CONCURRENT) return SVOERR_BAD_ARGUMENT;
    return sorvo::optimizeContinuous(p, SVO_ALG_BARRIER, p.hasQuad());
  });
}

int SVOLqpopt(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem& p) { return sorvo::optimizeContinuous(p, 0, true); });
}

int SVOLmipopt(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem& p) { return sorvo::optimizeMip(p); });
}

int SVOLgetstat(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem& p) { return p.sol.stat; });
}

int SVOLsolninfo(SVOENV env, SVOPROB lp, int* solnmethod_p, int* solntype_p, int* pfeasind_p, int* dfeasind_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    const Solution& s = p.sol;
    // A status of 0 stands for no result, so the stored method is reported only after a run.
    // SVOLgetbestobjval and SVOLgetcutoff read the status the same way.
    bool ran = s.stat != 0;
    if (solnmethod_p) *solnmethod_p = ran ? s.method : SVO_ALG_NONE;
    // The stored type counts only together with a point; without one the answer is SVO_NO_SOLN,
    // whatever s.type holds.
    if (solntype_p) *solntype_p = s.hasx ? s.type : SVO_NO_SOLN;
    if (pfeasind_p) *pfeasind_p = s.pfeas ? 1 : 0;
    if (dfeasind_p) *dfeasind_p = s.dfeas ? 1 : 0;
    return 0;
  });
}

int SVOLsolution(SVOENV env, SVOPROB lp, int* lpstat_p, double* objval_p, double* x, double* pi, double* slack,
                 double* dj) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int rc = needX(p);
    if (rc) return rc;
    // Duals are demanded only if the caller asks for them, so a mixed-integer result can be read
    // with pi and dj null. Both gates run before the first write, which leaves the outputs
    // untouched on an error.
    if ((pi || dj) && (rc = needDuals(p))) return rc;
    const Solution& s = p.sol;
    if (lpstat_p) *lpstat_p = s.stat;
    if (objval_p) *objval_p = s.objval;
    // Whole vectors are copied without a range, so x and dj need room for every column, pi and
    // slack for every row.
    if (x) std::copy(s.x.begin(), s.x.end(), x);
    if (pi) std::copy(s.pi.begin(), s.pi.end(), pi);
    if (dj) std::copy(s.dj.begin(), s.dj.end(), dj);
    if (slack) {
      // Slacks are not stored with the solution; they are recomputed from the point, and only on
      // request.
      std::vector<double> sl = slacksAt(p, s.x.data());
      std::copy(sl.begin(), sl.end(), slack);
    }
    return 0;
  });
}

int SVOLgetobjval(SVOENV env, SVOPROB lp, double* objval_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!objval_p) return SVOERR_NULL_POINTER;
    int rc = needX(p);
    if (rc) return rc;
    *objval_p = p.sol.objval;
    return 0;
  });
}

int SVOLgetbestobjval(SVOENV env, SVOPROB lp, double* objval_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!objval_p) return SVOERR_NULL_POINTER;
    if (p.sol.stat == 0) return SVOERR_NO_SOLUTION;
    // A continuous result has no separate bound, so its objective value is the answer and a point
    // is required. A mixed-integer run may report its bound even if it found no point.
    if (!p.sol.mip) {
      int rc = needX(p);
      if (rc) return rc;
      *objval_p = p.sol.objval;
      return 0;
    }
    *objval_p = p.sol.bestbound;
    return 0;
  });
}

int SVOLgetcutoff(SVOENV env, SVOPROB lp, double* cutoff_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!cutoff_p) return SVOERR_NULL_POINTER;
    if (!p.isMipType()) return SVOERR_NOT_MIP;
    if (p.sol.stat == 0) return SVOERR_NO_SOLUTION;
    // Without a point the cutoff is a huge value on the bad side of the objective: 1e75 when
    // minimising, -1e75 when maximising. Otherwise it is the objective of the current point.
    double dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
    *cutoff_p = p.sol.hasx ? p.sol.objval : dir * 1e75;
    return 0;
  });
}

int SVOLgetmiprelgap(SVOENV env, SVOPROB lp, double* gap_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!gap_p) return SVOERR_NULL_POINTER;
    if (!p.isMipType()) return SVOERR_NOT_MIP;
    // The problem type alone is not enough: the stored result must itself be flagged mip, as only
    // then is bestbound used as a bound here.
    if (!p.sol.mip || !p.sol.hasx) return SVOERR_NO_SOLUTION;
    *gap_p = std::fabs(p.sol.objval - p.sol.bestbound) / (1e-10 + std::fabs(p.sol.objval));
    return 0;
  });
}

int SVOLgetx(SVOENV env, SVOPROB lp, double* x, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int rc = needX(p);
    // The range is checked against the current column count, after the check that a point exists;
    // a call that fails both tests reports the missing solution.
    return rc ? rc : copyEntries(p.sol.x, x, begin, end, p.ncols(), SVOERR_COL_INDEX_RANGE);
  });
}

int SVOLgetpi(SVOENV env, SVOPROB lp, double* pi, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int rc = needDuals(p);
    return rc ? rc : copyEntries(p.sol.pi, pi, begin, end, p.nrows(), SVOERR_ROW_INDEX_RANGE);
  });
}

int SVOLgetdj(SVOENV env, SVOPROB lp, double* dj, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int rc = needDuals(p);
    return rc ? rc : copyEntries(p.sol.dj, dj, begin, end, p.ncols(), SVOERR_COL_INDEX_RANGE);
  });
}

int SVOLboundsa(SVOENV env, SVOPROB lp, int begin, int end, double* lblower, double* lbupper, double* ublower,
                double* ubupper) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    // All four arrays are required, even by a caller interested in one side only, and the range is
    // settled before rangeBounds is entered.
    if (!lblower || !lbupper || !ublower || !ubupper) return SVOERR_NULL_POINTER;
    if (sorvo::badRange(begin, end, p.ncols())) return SVOERR_COL_INDEX_RANGE;
    return sorvo::rangeBounds(p, begin, end, lblower, lbupper, ublower, ubupper);
  });
}

int SVOLgetslack(SVOENV env, SVOPROB lp, double* slack, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int rc = needX(p);
    if (rc) return rc;
    // copyEntries receives the same range, but testing it here avoids computing the activities of
    // all rows for a request that will be refused.
    if (sorvo::badRange(begin, end, p.nrows())) return SVOERR_ROW_INDEX_RANGE;
    return copyEntries(slacksAt(p, p.sol.x.data()), slack, begin, end, p.nrows(), SVOERR_ROW_INDEX_RANGE);
  });
}

int SVOLgetax(SVOENV env, SVOPROB lp, double* ax, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    int rc = needX(p);
    if (rc) return rc;
    if (sorvo::badRange(begin, end, p.nrows())) return SVOERR_ROW_INDEX_RANGE;
    std::vector<double> act;
    // Activities are computed for the whole matrix even if one row is wanted, so reading rows one
    // call at a time repeats the full product.
    p.activities(p.sol.x.data(), act);
    return copyEntries(act, ax, begin, end, p.nrows(), SVOERR_ROW_INDEX_RANGE);
  });
}

int SVOLgetqconstrslack(SVOENV env, SVOPROB lp, double*, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem&) { return noEntities(begin, end); });
}

int SVOLgetxqxax(SVOENV env, SVOPROB lp, double*, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem&) { return noEntities(begin, end); });
}

int SVOLgetbase(SVOENV env, SVOPROB lp, int* cstat, int* rstat) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    // A basis is offered for continuous results only, and it has its own flag: a point can exist
    // without a basis.
    if (p.sol.mip) return SVOERR_NOT_FOR_PROBTYPE;
    if (!p.sol.hasbase) return SVOERR_NO_SOLUTION;
    // Either array may be null. The stored statuses are copied in full, so cstat is sized by
    // columns and rstat by rows.
    if (cstat) std::copy(p.sol.cstat.begin(), p.sol.cstat.end(), cstat);
    if (rstat) std::copy(p.sol.rstat.begin(), p.sol.rstat.end(), rstat);
    return 0;
  });
}

int SVOgetbase(SVOENV env, SVOPROB lp, int* cstat, int* rstat) { return SVOLgetbase(env, lp, cstat, rstat); }

int SVOLgetcolinfeas(SVOENV env, SVOPROB lp, const double* x, double* infeasout, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    // The infeasibility queries share this order: range, then point, then output array. A null x
    // with no stored solution is therefore reported before a null infeasout.
    if (sorvo::badRange(begin, end, p.ncols())) return SVOERR_COL_INDEX_RANGE;
    const double* at = nullptr;
    int rc = pointOf(p, x, at);
    if (rc) return rc;
    if (begin <= end && !infeasout) return SVOERR_NULL_POINTER;
    for (int j = begin; j <= end; ++j) {
      size_t jj = static_cast<size_t>(j);
      // The point is indexed by absolute column number and the output from 0: for begin = 3,
      // column 5 is read from at[5] and written to infeasout[2].
      infeasout[j - begin] = violation(at[j], p.lb[jj], p.ub[jj]);
    }
    return 0;
  });
}

int SVOLgetrowinfeas(SVOENV env, SVOPROB lp, const double* x, double* infeasout, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (sorvo::badRange(begin, end, p.nrows())) return SVOERR_ROW_INDEX_RANGE;
    const double* at = nullptr;
    int rc = pointOf(p, x, at);
    if (rc) return rc;
    if (begin <= end && !infeasout) return SVOERR_NULL_POINTER;
    std::vector<double> ax;
    // One product serves all rows of the range, so it stays outside the loop.
    p.activities(at, ax);
    for (int i = begin; i <= end; ++i) {
      double lo, hi;
      // rowBounds turns the row into an interval, which lets violation treat all kinds of row
      // alike and give the result its sign.
      p.rowBounds(i, lo, hi);
      infeasout[i - begin] = violation(ax[static_cast<size_t>(i)], lo, hi);
    }
    return 0;
  });
}

int SVOLgetsosinfeas(SVOENV env, SVOPROB lp, const double* x, double* infeasout, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (sorvo::badRange(begin, end, static_cast<int>(p.sos.size()))) return SVOERR_INDEX_RANGE;
    const double* at = nullptr;
    int rc = pointOf(p, x, at);
    if (rc) return rc;
    if (begin <= end && !infeasout) return SVOERR_NULL_POINTER;
    // Unlike the column and row queries this gives a magnitude without a direction, so the value
    // does not become negative.
    for (int k = begin; k <= end; ++k) infeasout[k - begin] = sosViolation(p.sos[static_cast<size_t>(k)], at);
    return 0;
  });
}

int SVOLgetqconstrinfeas(SVOENV env, SVOPROB lp, const double*, double*, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem&) { return noEntities(begin, end); });
}

int SVOLgetindconstrinfeas(SVOENV env, SVOPROB lp, const double* x, double* infeasout, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    const auto& list = p.general[sorvo::IndicatorKind];
    if (sorvo::badRange(begin, end, static_cast<int>(list.size()))) return SVOERR_INDEX_RANGE;
    const double* at = nullptr;
    int rc = pointOf(p, x, at);
    if (rc) return rc;
    if (begin <= end && !infeasout) return SVOERR_NULL_POINTER;
    for (int k = begin; k <= end; ++k) {
      // The violation of the row while the indicator is active, 0 otherwise.
      const sorvo::GeneralConstraint& g = list[static_cast<size_t>(k)];
      // The indicator counts as 1 from 0.5 upwards, and complemented flips the condition. A value
      // of 0.2 with complemented set makes the row active; 0.9 does not. A negative result index
      // means no indicator column, so at is not read and the row counts as inactive.
      bool active = g.result >= 0 && (at[g.result] >= 0.5) != (g.complemented != 0);
      double activity = 0;
      for (size_t t = 0; t < g.linear.ind.size(); ++t) activity += g.linear.val[t] * at[g.linear.ind[t]];
      // Sense 'L' drops the lower side and 'G' the upper side; any other sense keeps both at rhs,
      // which makes it an equality. With 'L', rhs 4 and activity 6 the violation is 2.
      double lo = g.sense == 'L' ? -SVO_INFBOUND : g.rhs;
      double hi = g.sense == 'G' ? SVO_INFBOUND : g.rhs;
      infeasout[k - begin] = active ? violation(activity, lo, hi) : 0.0;
    }
    return 0;
  });
}

namespace {
// Reads the counter chosen by the member pointer, but gives 0 for a mixed-integer result. The
// itcnt field serves both kinds of run, so this test keeps its value from showing up under the
// wrong getter.
SVOSIZE continuousCount(SVOENV env, SVOPROB lp, long long Solution::*field) {
  return countOn(env, lp, SVOSIZE{0}, [&](SvoProblem& p) -> SVOSIZE { return p.sol.mip ? 0 : p.sol.*field; });
}
// Mirror of continuousCount: the field is reported only for a mixed-integer result, and none is
// returned otherwise.
SVOSIZE mipCount(SVOENV env, SVOPROB lp, long long Solution::*field, SVOSIZE none) {
  return countOn(env, lp, SVOSIZE{0}, [&](SvoProblem& p) -> SVOSIZE { return p.sol.mip ? p.sol.*field : none; });
}
// For counters that are constantly 0; the handles still pass through countOn, as for the real
// counters.
SVOSIZE zeroCount(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, SVOSIZE{0}, [](SvoProblem&) { return SVOSIZE{0}; });
}
}  // namespace

SVOSIZE SVOLgetitcnt(SVOENV env, SVOPROB lp) { return continuousCount(env, lp, &Solution::itcnt); }
SVOSIZE SVOLgetphase1cnt(SVOENV env, SVOPROB lp) { return continuousCount(env, lp, &Solution::phase1cnt); }
SVOSIZE SVOLgetbaritcnt(SVOENV env, SVOPROB lp) { return continuousCount(env, lp, &Solution::baritcnt); }
SVOSIZE SVOLgetsiftitcnt(SVOENV env, SVOPROB lp) { return zeroCount(env, lp); }
SVOSIZE SVOLgetsiftphase1cnt(SVOENV env, SVOPROB lp) { return zeroCount(env, lp); }
SVOSIZE SVOLgetcrossdexchcnt(SVOENV env, SVOPROB lp) { return zeroCount(env, lp); }
SVOSIZE SVOLgetcrossdpushcnt(SVOENV env, SVOPROB lp) { return zeroCount(env, lp); }
SVOSIZE SVOLgetcrosspexchcnt(SVOENV env, SVOPROB lp) { return zeroCount(env, lp); }
SVOSIZE SVOLgetcrossppushcnt(SVOENV env, SVOPROB lp) { return zeroCount(env, lp); }
int SVOLgetdsbcnt(SVOENV env, SVOPROB lp) { return static_cast<int>(zeroCount(env, lp)); }
int SVOLgetpsbcnt(SVOENV env, SVOPROB lp) { return static_cast<int>(zeroCount(env, lp)); }
SVOSIZE SVOLgetmipitcnt(SVOENV env, SVOPROB lp) { return mipCount(env, lp, &Solution::itcnt, 0); }
SVOSIZE SVOLgetnodecnt(SVOENV env, SVOPROB lp) { return mipCount(env, lp, &Solution::nodecnt, 0); }
SVOSIZE SVOLgetnodeleftcnt(SVOENV env, SVOPROB lp) { return mipCount(env, lp, &Solution::nodeleft, 0); }
// The one counter whose value for a result that is not mixed-integer is -1, so that case can be
// told from a stored 0.
SVOSIZE SVOLgetnodeint(SVOENV env, SVOPROB lp) { return mipCount(env, lp, &Solution::nodeint, -1); }

int SVOLgetsolnpoolnumsolns(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem& p) { return static_cast<int>(p.sol.pool.size()); });
}

int SVOLgetsolnpoolnumreplaced(SVOENV env, SVOPROB lp) {
  return countOn(env, lp, 0, [](SvoProblem&) { return 0; });
}

int SVOLgetsolnpoolobjval(SVOENV env, SVOPROB lp, int soln, double* objval_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!objval_p) return SVOERR_NULL_POINTER;
    const sorvo::PoolSolution* e = nullptr;
    int rc = poolEntry(p, soln, e);
    if (rc) return rc;
    *objval_p = e->objval;
    return 0;
  });
}

int SVOLgetsolnpoolmeanobjval(SVOENV env, SVOPROB lp, double* meanobjval_p) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    if (!meanobjval_p) return SVOERR_NULL_POINTER;
    // An empty pool has no mean, and this test also keeps the division below from dividing by
    // zero.
    if (p.sol.pool.empty()) return SVOERR_NO_SOLUTION;
    double sum = 0;
    for (const auto& e : p.sol.pool) sum += e.objval;
    *meanobjval_p = sum / static_cast<double>(p.sol.pool.size());
    return 0;
  });
}

int SVOLgetsolnpoolx(SVOENV env, SVOPROB lp, int soln, double* x, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    const sorvo::PoolSolution* e = nullptr;
    int rc = poolEntry(p, soln, e);
    return rc ? rc : copyEntries(e->x, x, begin, end, p.ncols(), SVOERR_COL_INDEX_RANGE);
  });
}

int SVOLgetsolnpoolslack(SVOENV env, SVOPROB lp, int soln, double* slack, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    const sorvo::PoolSolution* e = nullptr;
    int rc = poolEntry(p, soln, e);
    if (rc) return rc;
    if (sorvo::badRange(begin, end, p.nrows())) return SVOERR_ROW_INDEX_RANGE;
    // The pool stores points, not slacks. They are recomputed with the problem's present
    // right-hand side and matrix.
    return copyEntries(slacksAt(p, e->x.data()), slack, begin, end, p.nrows(), SVOERR_ROW_INDEX_RANGE);
  });
}

int SVOLgetsolnpoolqconstrslack(SVOENV env, SVOPROB lp, int soln, double*, int begin, int end) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    const sorvo::PoolSolution* e = nullptr;
    int rc = poolEntry(p, soln, e);
    // The solution index is judged first, so a bad soln is reported even if the range is bad too.
    return rc ? rc : noEntities(begin, end);
  });
}

int SVOLbasicpresolve(SVOENV env, SVOPROB lp, double* redlb, double* redub, int* rstat) {
  return onProblem(env, lp, [&](SvoProblem& p) {
    const int m = p.nrows();
    // Tightening works on copies of the bounds, which are what redlb and redub return; those
    // arrays need room for all columns and may be null.
    std::vector<double> lo(p.lb.begin(), p.lb.end()), hi(p.ub.begin(), p.ub.end());
    // Built once and used twice, for tightening the bounds and for the redundancy test below.
    const std::vector<std::vector<sorvo::Entry>> rows = sorvo::rowsOf(p);
    sorvo::tightenByRows(p, rows, lo, hi, [](int) { return false; });
    if (redlb) std::copy(lo.begin(), lo.end(), redlb);
    if (redub) std::copy(hi.begin(), hi.end(), redub);
    if (rstat) {
      for (int i = 0; i < m; ++i) {
        // amin and amax add up the least and greatest contribution of each entry, which encloses
        // the activity the row can reach within the tightened bounds.
        double rlo, rhi, amin = 0, amax = 0;
        p.rowBounds(i, rlo, rhi);
        for (const sorvo::Entry& e : rows[static_cast<size_t>(i)]) {
          double least, greatest;
          sorvo::contributionRange(e.val, lo[static_cast<size_t>(e.ind)], hi[static_cast<size_t>(e.ind)], least,
                                   greatest);
          amin += least;
          amax += greatest;
        }
        // A row is marked 1 if each of its sides is infinite or already implied by that range,
        // with a tolerance of 1e-9. For x + y <= 3 with both in [0, 1] amax is 2, so it is
        // redundant; with a limit of 1.5 it is not.
        bool redundant = (rlo <= -SVO_INFBOUND || amin >= rlo - 1e-9) && (rhi >= SVO_INFBOUND || amax <= rhi + 1e-9);
        rstat[i] = redundant ? 1 : 0;
      }
    }
    return 0;
  });
}

// SVOLbasicpresolve keeps its work in local vectors and stores no reduced problem, so there is
// nothing of it to release here.
int SVOLfreepresolve(SVOENV env, SVOPROB lp) {
  return onProblem(env, lp, [](SvoProblem&) { return 0; });
}

}  // extern "C"
