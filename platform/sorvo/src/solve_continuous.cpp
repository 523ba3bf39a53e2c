// Continuous optimisation (LP and convex QP) through Clp.
#include "coin_support.h"
#include "params.h"
#include "solver.h"

#include "kiv/big_memory.h"

#include <malloc.h>

#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>
#include <CoinFinite.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace sorvo {

bool quadraticIsConvex(const SvoProblem& p) {
  std::vector<int> pos(static_cast<size_t>(p.ncols()), -1);
  std::vector<int> idx;
  for (int j = 0; j < static_cast<int>(p.q.size()); ++j)
    if (!p.q[static_cast<size_t>(j)].empty()) {
      pos[static_cast<size_t>(j)] = static_cast<int>(idx.size());
      idx.push_back(j);
    }
  const size_t k = idx.size();
  if (k == 0 || k > 1500) return true;
  double dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
  std::vector<double> m(k * k, 0.0);
  double scale = 0;
  for (size_t a = 0; a < k; ++a)
    for (const Entry& e : p.q[static_cast<size_t>(idx[a])]) {
      size_t b = static_cast<size_t>(pos[static_cast<size_t>(e.ind)]);
      m[a * k + b] = dir * e.val;
      scale = std::max(scale, std::fabs(e.val));
    }
  const double tol = 1e-9 * std::max(scale, 1.0) * static_cast<double>(k);
  // LDL' without pivoting; a zero pivot needs a zero column below it.
  std::vector<double> d(k, 0.0);
  for (size_t j = 0; j < k; ++j) {
    double dj = m[j * k + j];
    for (size_t t = 0; t < j; ++t) dj -= m[j * k + t] * m[j * k + t] * d[t];
    if (dj < -tol) return false;
    bool zero = dj <= tol;
    d[j] = zero ? 0.0 : dj;
    for (size_t i = j + 1; i < k; ++i) {
      double v = m[i * k + j];
      for (size_t t = 0; t < j; ++t) v -= m[i * k + t] * m[j * k + t] * d[t];
      if (zero) {
        if (std::fabs(v) > tol) return false;
        m[i * k + j] = 0.0;
      } else {
        m[i * k + j] = v / dj;
      }
    }
  }
  return true;
}

namespace {

// Clp's choice of the primal simplex's start (its special option 1) without its "idiot" crash: that
// phase watches neither the stop handler nor the time limit, and on transportation-like LPs it alone
// costs several times the whole simplex.
constexpr int kPrimalStartWithoutIdiot = 5;

// Whether p has many more columns than rows (transportation-like LPs).
bool wide(const SvoProblem& p) {
  constexpr long long kWide = 10;
  return p.ncols() >= kWide * std::max(p.nrows(), 1);
}

// The automatic method: for wide LPs the dual simplex with perturbation switched on (as Clp's own
// program runs it: without perturbation their highly degenerate dual stalls in ties, whatever
// their costs), elsewhere Clp's automatic choice.
ClpSolve::SolveType solveTypeFor(const SvoProblem& p, int alg, int crossover) {
  switch (alg) {
    case SVO_ALG_AUTOMATIC:
    case SVO_ALG_CONCURRENT:
      return wide(p) ? ClpSolve::useDual : ClpSolve::automatic;
    case SVO_ALG_PRIMAL:
      return ClpSolve::usePrimal;
    case SVO_ALG_BARRIER:
      return crossover < 0 ? ClpSolve::useBarrierNoCross : ClpSolve::useBarrier;
    case SVO_ALG_SIFTING:
      return ClpSolve::usePrimalorSprint;
    default:
      return ClpSolve::useDual;
  }
}

// Clp's perturbation switched on (its own program's default).
constexpr int kPerturbationOn = 50;

// Solves the feasibility problem (zero objective) of p's continuous form: 0 feasible (x filled),
// 1 infeasible, 2 undecided.
int feasibility(const SvoProblem& p, const SolveContext& ctx, LogHandler& log, std::vector<double>& x) {
  CoinData d;
  if (buildCoinData(p, false, false, d)) return 2;
  std::fill(d.obj.begin(), d.obj.end(), 0.0);
  ClpSimplex model;
  setUp(model, p, d, ctx, log);
  model.primal();
  if (model.problemStatus() == 0) {
    const double* sol = model.primalColumnSolution();
    x.assign(sol, sol + p.ncols());
    return 0;
  }
  return model.problemStatus() == 1 ? 1 : 2;
}

// What the model holds a copy of is given back by the problem while the optimiser runs, and taken
// back from the model's copy once it is done, so that it is not held twice through the solve:
//  - the matrix entries, when the loaded copy has the store's columns and lengths and keeps every
//    element (Clp drops elements below its small-element value); a column without entries may have
//    one in the model (a row added for the solve). Taken back only when the copy still has those
//    lengths and the digest of the entries taken before the loan;
//  - the objective and the column bounds, when each value comes back exactly from COIN's form
//    (infinities as COIN_DBL_MAX, the objective in minimisation form), and taken back only with the
//    digest of the values taken before the loan.
// Nothing of the problem may be read between the loan and giveBack.
class ProblemLoan {
public:
  ProblemLoan(SvoProblem& p, ClpSimplex& model) : p_(p), store_(p.cols), model_(model), bytesLent_(p.cols.bytes()) {
    lendMatrix();
    lendColumns();
  }
  ~ProblemLoan() {
    if (!store_.entriesReleased() && !columnsLent_) return;
    // Only when what was lent cannot be taken back (no memory for it while unwinding): the problem
    // is left without columns rather than with arrays that do not match its columns.
    try {
      (void)giveBack();
    } catch (const std::bad_alloc&) {
      p_.dropAllColumns();
      columnsLent_ = false;
    }
  }
  ProblemLoan(const ProblemLoan&) = delete;
  ProblemLoan& operator=(const ProblemLoan&) = delete;

  // 0, or SVOERR_SOLVER_FAILED when the model's copy no longer holds what was lent.
  int giveBack() {
    // The solve's working memory went back to the C heap, and large arrays taken back are mapped
    // afresh: that memory is handed to the system first rather than held beside them.
    if (bytesLent_ >= KivBigMemory::Threshold) returnFreeHeap();
    const int matrix = giveBackMatrix();
    const int columns = giveBackColumns();
    return matrix ? matrix : columns;
  }

private:
  static void returnFreeHeap() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  }

  double direction() const { return p_.objsen == SVO_MAX ? -1.0 : 1.0; }

  void lendMatrix() {
    if (!matchesShape()) return;
    const double small = model_.getSmallElementValue();
    for (size_t j = 0; j < store_.size(); ++j) {
      const double* values = store_[j].values();
      for (size_t k = 0; k < store_.length(j); ++k)
        if (std::fabs(values[k]) < small) return;
    }
    matrixDigest_ = store_.digest();
    store_.releaseEntries();
  }

  int giveBackMatrix() {
    if (!store_.entriesReleased()) return 0;
    if (!matchesShape()) {
      store_.dropEntries();
      return SVOERR_SOLVER_FAILED;
    }
    const CoinPackedMatrix* m = model_.matrix();
    const CoinBigIndex* starts = m->getVectorStarts();
    const int* rows = m->getIndices();
    const double* values = m->getElements();
    store_.restoreEntries([&](size_t j, int* toRows, double* toValues) {
      const size_t count = store_.length(j);
      if (count == 0) return;
      const auto from = static_cast<size_t>(starts[j]);
      std::copy(rows + from, rows + from + count, toRows);
      std::copy(values + from, values + from + count, toValues);
    });
    return store_.digest() == matrixDigest_ ? 0 : SVOERR_SOLVER_FAILED;
  }

  // Whether the model's matrix has the store's columns, with the same lengths (a column empty in
  // the store may have entries of rows added for the solve).
  bool matchesShape() const {
    const CoinPackedMatrix* m = model_.matrix();
    if (m == nullptr || !m->isColOrdered() || static_cast<size_t>(m->getNumCols()) != store_.size()) return false;
    const int* lengths = m->getVectorLengths();
    for (size_t j = 0; j < store_.size(); ++j)
      if (static_cast<size_t>(lengths[j]) != store_.length(j) && store_.length(j) != 0) return false;
    return true;
  }

  // A digest of the objective and the bounds (the bits of each value).
  static unsigned long long columnsDigest(const double* obj, const double* lb, const double* ub, size_t n) {
    unsigned long long h = 1469598103934665603ull;
    auto mix = [&h](double v) {
      unsigned long long bits = 0;
      std::memcpy(&bits, &v, sizeof bits);
      h = (h ^ bits) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    };
    for (size_t j = 0; j < n; ++j) {
      mix(obj[j]);
      mix(lb[j]);
      mix(ub[j]);
    }
    return h;
  }

  void lendColumns() {
    const size_t n = p_.obj.size();
    if (n == 0 || p_.lb.size() != n || p_.ub.size() != n || static_cast<size_t>(model_.numberColumns()) != n) return;
    const double dir = direction();
    for (size_t j = 0; j < n; ++j) {
      const double lo = p_.lb[j], hi = p_.ub[j], c = p_.obj[j];
      if (fromCoin(toCoin(lo)) != lo || fromCoin(toCoin(hi)) != hi || !isFinite(c) || dir * (dir * c) != c) return;
    }
    columnsDigest_ = columnsDigest(p_.obj.data(), p_.lb.data(), p_.ub.data(), n);
    SlotArray<double>().swap(p_.obj);
    SlotArray<double>().swap(p_.lb);
    SlotArray<double>().swap(p_.ub);
    columnsLent_ = true;
  }

  int giveBackColumns() {
    if (!columnsLent_) return 0;
    const size_t n = store_.size();
    SlotArray<double> obj, lb, ub;
    obj.resize(n);
    lb.resize(n);
    ub.resize(n);
    int rc = SVOERR_SOLVER_FAILED;
    if (static_cast<size_t>(model_.numberColumns()) == n) {
      const double* lower = model_.columnLower();
      const double* upper = model_.columnUpper();
      const double* cost = model_.objective();
      const double dir = direction();
      for (size_t j = 0; j < n; ++j) {
        obj[j] = dir * cost[j];
        lb[j] = fromCoin(lower[j]);
        ub[j] = fromCoin(upper[j]);
      }
      if (columnsDigest(obj.data(), lb.data(), ub.data(), n) == columnsDigest_) rc = 0;
    }
    if (rc) {
      // The values are lost: the columns keep their places with the defaults of a new column.
      std::fill(obj.begin(), obj.end(), 0.0);
      std::fill(lb.begin(), lb.end(), 0.0);
      std::fill(ub.begin(), ub.end(), SVO_INFBOUND);
    }
    p_.obj.swap(obj);
    p_.lb.swap(lb);
    p_.ub.swap(ub);
    columnsLent_ = false;
    return rc;
  }

  SvoProblem& p_;
  ColumnStore& store_;
  ClpSimplex& model_;
  size_t bytesLent_;
  unsigned long long matrixDigest_ = 0;
  unsigned long long columnsDigest_ = 0;
  bool columnsLent_ = false;
};

int rowStatus(const ClpSimplex& model, const SvoProblem& p, int i) {
  switch (model.getRowStatus(i)) {
    case ClpSimplex::basic:
      return SVO_BASIC;
    case ClpSimplex::isFree:
    case ClpSimplex::superBasic:
      return SVO_FREE_SUPER;
    case ClpSimplex::atUpperBound:
      return (p.sense[static_cast<size_t>(i)] == 'R' && p.rng[static_cast<size_t>(i)] >= 0) ? SVO_AT_UPPER
                                                                                            : SVO_AT_LOWER;
    default:
      return (p.sense[static_cast<size_t>(i)] == 'R' && p.rng[static_cast<size_t>(i)] < 0) ? SVO_AT_UPPER
                                                                                           : SVO_AT_LOWER;
  }
}

// The simplex status of row i for a basis code as SVOLgetbase gives it (the inverse of rowStatus).
ClpSimplex::Status continuousRowStatus(const SvoProblem& p, int i, int code) {
  if (code == SVO_BASIC) return ClpSimplex::basic;
  if (code == SVO_FREE_SUPER) return ClpSimplex::superBasic;
  const char sense = p.sense[static_cast<size_t>(i)];
  if (sense == 'R') {
    const bool upper = (code == SVO_AT_UPPER) == (p.rng[static_cast<size_t>(i)] >= 0);
    return upper ? ClpSimplex::atUpperBound : ClpSimplex::atLowerBound;
  }
  return sense == 'L' ? ClpSimplex::atUpperBound : ClpSimplex::atLowerBound;
}

// A basis through a starting point (SVOLcopystart). Columns strictly inside their bounds are basic.
// With the point's duals (those of the last solve of a problem like this one), the basis is that of
// complementary slackness: a row whose dual is not 0 stays at its bound, one whose dual is 0 and
// whose activity is off its bounds is basic, and the basis is filled up to the row count with the
// columns at a bound whose reduced cost is 0 (the degenerate basics of that solve), then with rows
// of dual 0. Without duals, rows whose activity is off its bounds are basic and active rows fill
// the basis. `withDuals` tells which was built. False when the point does not fit the problem or
// has more columns inside their bounds than rows.
bool basisFromPoint(ClpSimplex& model, const SvoProblem& p, bool& withDuals) {
  const int n = p.ncols();
  const int m = p.nrows();
  if (n == 0 || p.startX.size() != static_cast<size_t>(n)) return false;
  withDuals = p.startPi.size() == static_cast<size_t>(m) && m > 0;
  constexpr double tolerance = 1e-9;
  const std::vector<double>& x = p.startX;
  auto near = [](double a, double b) { return std::fabs(a - b) <= tolerance * (1 + std::fabs(b)); };
  std::vector<ClpSimplex::Status> columns(static_cast<size_t>(n));
  int basics = 0;
  for (int j = 0; j < n; ++j) {
    const size_t jj = static_cast<size_t>(j);
    if (near(x[jj], p.lb[jj])) {
      columns[jj] = ClpSimplex::atLowerBound;
    } else if (near(x[jj], p.ub[jj])) {
      columns[jj] = ClpSimplex::atUpperBound;
    } else {
      columns[jj] = ClpSimplex::basic;
      ++basics;
    }
  }
  if (basics > m) return false;
  std::vector<double> ax;
  p.activities(x.data(), ax);
  std::vector<ClpSimplex::Status> rows(static_cast<size_t>(m), ClpSimplex::basic);
  // Nonbasic rows that may become basic, and basic rows that may become nonbasic, in that order of
  // preference.
  std::vector<int> active, loose;
  for (int i = 0; i < m; ++i) {
    const size_t ii = static_cast<size_t>(i);
    double lo = 0;
    double hi = 0;
    p.rowBounds(i, lo, hi);
    const double a = ax[ii];
    const bool atBound = near(a, lo) || near(a, hi);
    const bool priced = withDuals && std::fabs(p.startPi[ii]) > tolerance;
    if (atBound || priced) {
      // At the bound nearest to the activity.
      const bool lower = hi >= SVO_INFBOUND || (lo > -SVO_INFBOUND && std::fabs(a - lo) <= std::fabs(a - hi));
      rows[ii] = lower ? ClpSimplex::atLowerBound : ClpSimplex::atUpperBound;
      if (!priced) active.push_back(i);
    } else {
      ++basics;
      loose.push_back(i);
    }
  }
  if (withDuals) {
    // Columns at a bound with a zero reduced cost, smallest first: the given reduced costs, else
    // c - A'pi.
    std::vector<std::pair<double, int>> degenerate;
    for (int j = 0; j < n && basics < m; ++j) {
      const size_t jj = static_cast<size_t>(j);
      if (columns[jj] == ClpSimplex::basic) continue;
      double dj = 0;
      if (p.startDj.size() == static_cast<size_t>(n)) {
        dj = p.startDj[jj];
      } else {
        dj = p.obj[jj];
        for (const Entry& e : p.cols[jj]) dj -= e.val * p.startPi[static_cast<size_t>(e.ind)];
      }
      if (std::fabs(dj) <= 1e-7 * (1 + std::fabs(p.obj[jj]))) degenerate.emplace_back(std::fabs(dj), j);
    }
    std::stable_sort(degenerate.begin(), degenerate.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; basics < m && k < degenerate.size(); ++k, ++basics)
      columns[static_cast<size_t>(degenerate[k].second)] = ClpSimplex::basic;
    // More basics than rows: rows of dual 0 off their bounds go back to the nearest bound.
    for (size_t k = 0; basics > m && k < loose.size(); ++k, --basics) {
      const int i = loose[k];
      double lo = 0;
      double hi = 0;
      p.rowBounds(i, lo, hi);
      const double a = ax[static_cast<size_t>(i)];
      const bool lower = hi >= SVO_INFBOUND || (lo > -SVO_INFBOUND && std::fabs(a - lo) <= std::fabs(a - hi));
      rows[static_cast<size_t>(i)] = lower ? ClpSimplex::atLowerBound : ClpSimplex::atUpperBound;
    }
  }
  // Too few basics: degenerate active rows become basic; too many cannot happen at a vertex, and
  // the factorisation replaces dependent columns by slacks otherwise.
  for (size_t k = 0; basics < m && k < active.size(); ++k, ++basics)
    rows[static_cast<size_t>(active[k])] = ClpSimplex::basic;
  model.createStatus();
  for (int j = 0; j < n; ++j) model.setColumnStatus(j, columns[static_cast<size_t>(j)]);
  for (int i = 0; i < m; ++i) model.setRowStatus(i, rows[static_cast<size_t>(i)]);
  model.setColSolution(x.data());
  return true;
}

// Loads the starting basis kept with the problem (SVOLcopybase, SVOLreadcopybase), else one
// through the starting point, into the model; false when neither fits the problem's sizes.
// `fromPoint` is set for a basis of a point without duals, which the primal simplex takes on.
bool loadStartBasis(ClpSimplex& model, const SvoProblem& p, bool& fromPoint) {
  const int n = p.ncols();
  const int m = p.nrows();
  fromPoint = false;
  if (n == 0 || p.startCstat.size() != static_cast<size_t>(n) || p.startRstat.size() != static_cast<size_t>(m)) {
    bool withDuals = false;
    if (!basisFromPoint(model, p, withDuals)) return false;
    fromPoint = !withDuals;
    return true;
  }
  model.createStatus();
  for (int j = 0; j < n; ++j) {
    switch (p.startCstat[static_cast<size_t>(j)]) {
      case SVO_BASIC:
        model.setColumnStatus(j, ClpSimplex::basic);
        break;
      case SVO_AT_UPPER:
        model.setColumnStatus(j, ClpSimplex::atUpperBound);
        break;
      case SVO_FREE_SUPER:
        model.setColumnStatus(j, ClpSimplex::isFree);
        break;
      default:
        model.setColumnStatus(j, ClpSimplex::atLowerBound);
        break;
    }
  }
  for (int i = 0; i < m; ++i) model.setRowStatus(i, continuousRowStatus(p, i, p.startRstat[static_cast<size_t>(i)]));
  return true;
}

// Whether the model's point breaks its basis: a column or row beyond its bounds, or a nonbasic one
// off the bound its status names (or naming an infinite bound), by more than a relative 1e-6.
bool breaksItsBasis(const ClpSimplex& model) {
  constexpr double Tolerance = 1e-6;
  auto beyond = [](double value, double bound) {
    return std::fabs(value - bound) > Tolerance * (1 + std::fabs(bound));
  };
  auto breaks = [&](ClpSimplex::Status status, double value, double lower, double upper) {
    if ((lower > -COIN_DBL_MAX && value < lower && beyond(value, lower)) ||
        (upper < COIN_DBL_MAX && value > upper && beyond(value, upper)))
      return true;
    switch (status) {
      case ClpSimplex::atLowerBound:
      case ClpSimplex::isFixed:
        return lower <= -COIN_DBL_MAX || beyond(value, lower);
      case ClpSimplex::atUpperBound:
        return upper >= COIN_DBL_MAX || beyond(value, upper);
      default:
        return false;
    }
  };
  const double* x = model.primalColumnSolution();
  const double* activity = model.primalRowSolution();
  if (model.statusArray() == nullptr || x == nullptr || activity == nullptr) return false;
  for (int j = 0; j < model.numberColumns(); ++j)
    if (breaks(model.getColumnStatus(j), x[j], model.columnLower()[j], model.columnUpper()[j])) return true;
  for (int i = 0; i < model.numberRows(); ++i)
    if (breaks(model.getRowStatus(i), activity[i], model.rowLower()[i], model.rowUpper()[i])) return true;
  return false;
}

// A problem without columns: every row must admit activity 0.
void solveEmpty(SvoProblem& p, Solution& s) {
  bool feasible = true;
  for (int i = 0; i < p.nrows(); ++i) {
    double lo, hi;
    p.rowBounds(i, lo, hi);
    if (lo > 1e-9 || hi < -1e-9) feasible = false;
  }
  s.hasx = true;
  s.objval = p.objoffset;
  s.bestbound = s.objval;
  s.pfeas = feasible;
  if (s.mip) {
    s.stat = feasible ? SVO_MIP_OPTIMAL : SVO_MIP_INFEASIBLE;
    s.type = feasible ? SVO_PRIMAL_SOLN : SVO_NO_SOLN;
    s.hasx = feasible;
    return;
  }
  s.stat = feasible ? SVO_STAT_OPTIMAL : SVO_STAT_INFEASIBLE;
  s.hasx = feasible;
  s.dfeas = feasible;
  s.hasduals = true;
  s.pi.assign(static_cast<size_t>(p.nrows()), 0.0);
  s.type = SVO_BASIC_SOLN;
}

}  // namespace

// Whether a column off the basis could still improve the objective: its reduced cost points to a
// side where it may move (away from the bound it holds, or either way when it is superbasic or
// free), by more than 1e-6. Far out, the dual simplex called an unbounded LP optimal with such a
// column superbasic: max x0 + x1 over 2 x0 + x1 >= 1e15, x0 <= 1e15, x1 >= 0 without an upper bound
// ("optimal" at x1 = 3.125e13, its reduced cost -1).
bool leavesAnImprovingColumn(const ClpSimplex& model) {
  constexpr double Tolerance = 1e-6;
  const double* x = model.primalColumnSolution();
  const double* d = model.dualColumnSolution();
  if (model.statusArray() == nullptr || x == nullptr || d == nullptr) return false;
  const double dir = model.optimizationDirection();
  for (int j = 0; j < model.numberColumns(); ++j) {
    const ClpSimplex::Status status = model.getColumnStatus(j);
    if (status == ClpSimplex::basic || status == ClpSimplex::isFixed) continue;
    const double reduced = dir * d[j];
    const double lower = model.columnLower()[j], upper = model.columnUpper()[j];
    const bool mayRise = upper >= COIN_DBL_MAX || x[j] < upper - Tolerance * (1 + std::fabs(upper));
    const bool mayFall = lower <= -COIN_DBL_MAX || x[j] > lower + Tolerance * (1 + std::fabs(lower));
    if ((reduced < -Tolerance && mayRise) || (reduced > Tolerance && mayFall)) return true;
  }
  return false;
}

long long resolveFromAFeasibleBasis(ClpSimplex& model) {
  const int columns = model.numberColumns();
  const std::vector<double> cost(model.objective(), model.objective() + columns);
  const std::vector<double> none(static_cast<size_t>(columns), 0.0);
  model.chgObjCoefficients(none.data());
  model.allSlackBasis();
  model.primal();
  const bool holds = model.problemStatus() == 0;
  const long long iterations = model.numberIterations();
  model.chgObjCoefficients(cost.data());
  if (holds) {
    model.primal();
    // Still infeasible from a basis that holds: the simplex failed on the problem.
    if (model.problemStatus() == 1) model.setProblemStatus(4);
  } else {
    model.setProblemStatus(1);
  }
  return iterations;
}

// A convex QP, min c'x + x'Qx/2 over a non-empty polyhedron, is unbounded exactly when some direction
// d of the polyhedron's recession cone has Qd = 0 and c'd < 0: the objective falls by t c'd along
// x + t d. Clp's primal QP simplex can cycle without end on such a problem (and looks at no limit
// meanwhile), so it is recognised first, by the LP min c'd over those directions within [-1, 1]^n.
bool hasDescentDirection(const SvoProblem& p, const SolveContext& ctx, LogHandler& log) {
  CoinData d;
  if (buildCoinData(p, false, false, d)) return false;
  // A finite bound keeps the direction on its side; a column with two finite bounds stays put.
  auto cone = [](double lo, double hi, double& coneLo, double& coneHi) {
    coneLo = lo > -COIN_DBL_MAX ? 0.0 : -COIN_DBL_MAX;
    coneHi = hi < COIN_DBL_MAX ? 0.0 : COIN_DBL_MAX;
  };
  for (size_t j = 0; j < d.collb.size(); ++j) {
    cone(d.collb[j], d.colub[j], d.collb[j], d.colub[j]);
    d.collb[j] = std::max(d.collb[j], -1.0);
    d.colub[j] = std::min(d.colub[j], 1.0);
  }
  for (size_t i = 0; i < d.rowlb.size(); ++i) cone(d.rowlb[i], d.rowub[i], d.rowlb[i], d.rowub[i]);
  // Qd = 0: one row per column of Q (Q is symmetric).
  std::vector<CoinBigIndex> starts{0};
  std::vector<int> columns;
  std::vector<double> elements;
  for (const std::vector<Entry>& column : p.q) {
    if (column.empty()) continue;
    for (const Entry& e : column) {
      columns.push_back(e.ind);
      elements.push_back(e.val);
    }
    starts.push_back(static_cast<CoinBigIndex>(columns.size()));
  }
  const size_t qRows = starts.size() - 1;
  const std::vector<double> zeros(qRows, 0.0);
  ClpSimplex model;
  setUp(model, p, d, ctx, log);
  model.addRows(static_cast<int>(qRows), zeros.data(), zeros.data(), starts.data(), columns.data(), elements.data());
  model.dual();
  return model.problemStatus() == 0 && model.objectiveValue() < -1e-7;
}

// Loads p's continuous form into the model, with the log, the environment's tolerances and limits
// and a stop handler watching the run (the model keeps its own copy of the stop handler).
void setUp(ClpSimplex& model, const SvoProblem& p, const CoinData& d, const SolveContext& ctx, LogHandler& log) {
  model.passInMessageHandler(&log);
  loadClp(model, p, d);
  const ParamValues& prm = *ctx.env()->params;
  model.setPrimalTolerance(prm.getDouble(SVO_PARAM_FEASIBILITYTOL));
  model.setDualTolerance(prm.getDouble(SVO_PARAM_OPTIMALITYTOL));
  long long itlim = prm.getInt(SVO_PARAM_ITLIMIT);
  model.setMaximumIterations(itlim > INT_MAX ? INT_MAX : static_cast<int>(itlim));
  double left = ctx.remaining();
  if (left < 1e30) model.setMaximumWallSeconds(std::max(left, 1e-3));
  ClpStopHandler stop(&ctx);
  model.passInEventHandler(&stop);
}

namespace {

// Clp's primal simplex for a quadratic objective cannot move a column that has no matrix entry off
// its bound to a point between its bounds: it reports the bound as optimal. Each such column with a
// finite bound is given a row of its own in the model handed to Clp, with the column's bounds, which
// changes no solution (the row's dual is 0 once the column's bounds are its own). A free column
// moves without one.
void holdLoneQuadraticColumns(const SvoProblem& p, const CoinData& d, ClpSimplex& model) {
  const int n = p.ncols();
  std::vector<CoinBigIndex> starts{0};
  std::vector<int> columns;
  std::vector<double> ones, lower, upper;
  for (int j = 0; j < n; ++j) {
    size_t jj = static_cast<size_t>(j);
    bool bounded = d.collb[jj] > -COIN_DBL_MAX || d.colub[jj] < COIN_DBL_MAX;
    if (p.cols[jj].empty() && bounded && jj < p.q.size() && !p.q[jj].empty()) {
      columns.push_back(j);
      ones.push_back(1.0);
      lower.push_back(d.collb[jj]);
      upper.push_back(d.colub[jj]);
      starts.push_back(static_cast<CoinBigIndex>(columns.size()));
    }
  }
  if (columns.empty()) return;
  model.addRows(static_cast<int>(columns.size()), lower.data(), upper.data(), starts.data(), columns.data(),
                ones.data());
}

}  // namespace

int setUpContinuous(ClpSimplex& model, const SvoProblem& p, bool quadratic, const SolveContext& ctx, LogHandler& log) {
  CoinData d;
  int rc = buildCoinData(p, false, quadratic, d);
  if (rc != 0) return rc;
  setUp(model, p, d, ctx, log);
  if (quadratic) holdLoneQuadraticColumns(p, d, model);
  return 0;
}

int columnStatus(const ClpSimplex& model, int j, double dj) {
  switch (model.getColumnStatus(j)) {
    case ClpSimplex::basic:
      return SVO_BASIC;
    case ClpSimplex::atUpperBound:
      return SVO_AT_UPPER;
    case ClpSimplex::atLowerBound:
      return SVO_AT_LOWER;
    case ClpSimplex::isFixed:
      return dj < 0 ? SVO_AT_UPPER : SVO_AT_LOWER;
    default:
      return SVO_FREE_SUPER;
  }
}

int optimizeContinuous(SvoProblem& p, int alg, bool quadratic) {
  SolveContext ctx(p.env);
  p.sol = Solution{};
  Solution& s = p.sol;
  const ParamValues& prm = *p.env->params;
  bool useQ = quadratic && p.hasQuad();
  if (!quadratic && p.hasQuad() && (p.probtype == SVO_PROB_QP || p.probtype == SVO_PROB_MIQP))
    return SVOERR_NOT_FOR_PROBTYPE;
  if (useQ && !quadraticIsConvex(p)) return SVOERR_Q_NOT_CONVEX;
  if (alg == 0) alg = static_cast<int>(prm.getInt(useQ ? SVO_PARAM_QPALG : SVO_PARAM_ROOTALG));
  if (alg < 0 || alg > SVO_ALG_CONCURRENT) alg = SVO_ALG_AUTOMATIC;
  const bool automatic = alg == SVO_ALG_AUTOMATIC;
  s.method = automatic ? SVO_ALG_DUAL : alg;
  if (ctx.stopRequested()) {
    s.stat = SVO_STAT_ABORT_USER;
    return 0;
  }
  if (p.ncols() == 0) {
    solveEmpty(p, s);
    return 0;
  }

  LogHandler log(p.env);
  LpCallbackRun lpCallback;
  lpCallback.env = p.env;
  lpCallback.p = &p;
  lpCallback.dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
  // Loads p into a model whose runs the LP callback follows (the model keeps its own copy of the
  // handler).
  auto setUpWatched = [&](ClpSimplex& model) {
    const int built = setUpContinuous(model, p, useQ, ctx, log);
    if (built == 0 && p.env->callbacks.lp != nullptr) {
      ClpStopHandler watch(&ctx, &lpCallback);
      model.passInEventHandler(&watch);
    }
    return built;
  };
  ClpSimplex model;
  int rc = setUpWatched(model);
  if (rc) return rc;

  bool presolve = prm.getInt(SVO_PARAM_PRESOLVE) != 0;
  // Whether a kept basis is the start: the one given, or that of the last solve.
  const bool advanced = prm.getInt(SVO_PARAM_ADVANCE) != 0;
  // A convex QP that falls without bound along a ray is treated as the simplex's dual infeasibility.
  const bool descends = useQ && hasDescentDirection(p, ctx, log);
  if (descends) {
    s.method = SVO_ALG_PRIMAL;
  } else if (useQ) {
    ProblemLoan loan(p, model);
    if (alg == SVO_ALG_BARRIER) {
      ClpSolve options;
      options.setSolveType(ClpSolve::useBarrier);
      options.setPresolveType(ClpSolve::presolveOff);
      model.initialSolve(options);
    } else {
      s.method = SVO_ALG_PRIMAL;
      model.primal();
    }
    if (int lost = loan.giveBack()) return lost;
  } else if (bool fromPoint = false;
             advanced && alg != SVO_ALG_BARRIER && alg != SVO_ALG_SIFTING && loadStartBasis(model, p, fromPoint)) {
    // A kept starting basis (given, or that of the last solve): the simplex goes on from it,
    // without presolve; the primal simplex from the basis of a (feasible) starting point.
    ProblemLoan loan(p, model);
    if (alg == SVO_ALG_PRIMAL || fromPoint) {
      model.primal(1);
    } else {
      model.dual(0);
    }
    if (int lost = loan.giveBack()) return lost;
  } else {
    ClpSolve options;
    const ClpSolve::SolveType type = solveTypeFor(p, alg, static_cast<int>(prm.getInt(SVO_PARAM_CROSSOVER)));
    options.setSolveType(type);
    options.setPresolveType(presolve ? ClpSolve::presolveOn : ClpSolve::presolveOff);
    if (type == ClpSolve::automatic || type == ClpSolve::usePrimal)
      options.setSpecialOption(1, kPrimalStartWithoutIdiot);
    if (type == ClpSolve::useDual) model.setPerturbation(kPerturbationOn);
    ProblemLoan loan(p, model);
    model.initialSolve(options);
    if (int lost = loan.giveBack()) return lost;
  }

  // Clp's simplex methods call some unbounded problems infeasible, with presolve and without (min
  // x0 - 3 x1 over x0 <= 4 unbounded below, x1 in [-1, 5] and 3 x1 <= 3), and far out its dual
  // simplex calls some feasible ones infeasible where every bound is finite (min 2 x0 + x1 - 3 x2 +
  // 3 x3 over four rows with sides up to 6e11 and bounds up to 1e15): the problem without its
  // objective is solved, and from a feasible basis of it the primal simplex with the objective
  // tells an optimum from a ray.
  long long extraIterations = 0;
  if (!useQ && model.problemStatus() == 1 && !ctx.stopRequested() && !ctx.timeUp() && !lpCallback.aborted) {
    extraIterations = model.numberIterations();
    ProblemLoan loan(p, model);
    extraIterations += resolveFromAFeasibleBasis(model);
    if (int lost = loan.giveBack()) return lost;
  }
  // Clp's dual simplex holds a column without a bound at an artificial bound (1e10): it calls a
  // problem whose optimum lies far past it unbounded (max v over v <= 1e15, with presolve and
  // without), and from a basis of that optimum it calls a point near the artificial bound optimal,
  // with the row it holds nonbasic off its side. Over values far out it also calls some infeasible
  // problems optimal, at a point that breaks their rows (-2 x >= 8e12 and 2 x >= 1e12 over x in
  // [-7e12, 7e12]). The primal simplex has no such bound and tells an optimum from a ray, when it
  // starts afresh: run on the model after such a verdict, it stops near the artificial bound too.
  ClpSimplex afresh;
  ClpSimplex* solved = &model;
  const bool withBasis = !(alg == SVO_ALG_BARRIER && prm.getInt(SVO_PARAM_CROSSOVER) < 0);
  const bool misjudged = model.problemStatus() == 2 || (model.problemStatus() == 0 && withBasis &&
                                                        (breaksItsBasis(model) || leavesAnImprovingColumn(model)));
  if (!useQ && misjudged && !ctx.stopRequested() && !ctx.timeUp() && !lpCallback.aborted) {
    extraIterations += model.numberIterations();
    rc = setUpWatched(afresh);
    if (rc) return rc;
    const bool infiniteBound = hasInfiniteBound(p);
    ProblemLoan loan(p, afresh);
    afresh.primal();
    // The primal simplex calls some unbounded problems infeasible (above): over an infinite bound
    // that verdict is checked from a feasible basis, after which it stands (an LP far out that the
    // dual simplex called optimal at a point 2.4e14 off its rows had no feasible basis).
    const bool checked =
        afresh.problemStatus() == 1 && infiniteBound && !ctx.stopRequested() && !ctx.timeUp() && !lpCallback.aborted;
    if (checked) {
      extraIterations += afresh.numberIterations();
      extraIterations += resolveFromAFeasibleBasis(afresh);
    }
    if (int lost = loan.giveBack()) return lost;
    // An infeasible verdict is taken where it was checked or every bound is finite, and a failure
    // tells nothing. The first verdict of unbounded stays then, and a point that breaks its basis
    // is the best one found.
    const int verdict = afresh.problemStatus();
    const bool believed = verdict != 4 && (verdict != 1 || checked || (model.problemStatus() == 0 && !infiniteBound));
    if (believed)
      solved = &afresh;
    else if (model.problemStatus() == 0)
      model.setProblemStatus(4);
  }
  // Clp checks an optimum of the scaled problem against the problem itself with absolute
  // tolerances, which values far out cannot meet (at 1e12 one unit in the last place is 1e-4): it
  // calls such optima optimal with unscaled infeasibilities where their rows hold to the last
  // places (max -3 x0 - 3 x1 + x2 over -3 x0 + x1 + 2 x2 <= 7e12, x0 <= 7e12, x1 in [3e10, 5e11],
  // x2 >= -9e11). The primal simplex goes on from that basis without scaling, and its verdict on
  // the problem as it stands is the answer.
  if (const int sec = solved->secondaryStatus(); !useQ && withBasis && solved->problemStatus() == 0 && sec >= 2 &&
                                                 sec <= 4 && !ctx.stopRequested() && !ctx.timeUp() &&
                                                 !lpCallback.aborted) {
    extraIterations += solved->numberIterations();
    ProblemLoan loan(p, *solved);
    solved->scaling(0);
    solved->primal();
    if (int lost = loan.giveBack()) return lost;
  }

  const int n = p.ncols();
  const int m = p.nrows();
  const double dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
  // The method that ran: the choice made for the automatic method.
  if (automatic && !useQ) s.method = solved->algorithm() < 0 ? SVO_ALG_DUAL : SVO_ALG_PRIMAL;
  s.itcnt = solved->numberIterations() + extraIterations;
  if (alg == SVO_ALG_BARRIER) s.baritcnt = s.itcnt;
  p.env->ticks += static_cast<double>(s.itcnt);
  const double* xs = solved->primalColumnSolution();
  s.x.assign(xs, xs + n);
  s.hasx = true;

  int clpStatus = descends ? 2 : solved->problemStatus();
  // An interrupted run proves nothing about feasibility.
  if (clpStatus != 0 && (ctx.stopRequested() || ctx.timeUp() || lpCallback.aborted)) clpStatus = 5;
  switch (clpStatus) {
    case 0: {
      int sec = solved->secondaryStatus();
      s.stat = (sec >= 2 && sec <= 4) ? SVO_STAT_OPTIMAL_INFEAS : SVO_STAT_OPTIMAL;
      s.pfeas = true;
      s.dfeas = true;
      break;
    }
    case 1:
      s.stat = SVO_STAT_INFEASIBLE;
      break;
    case 2: {
      // Dual infeasible: unbounded when a feasible point exists, else infeasible.
      std::vector<double> x;
      int f = feasibility(p, ctx, log, x);
      if (f == 0) {
        s.stat = SVO_STAT_UNBOUNDED;
        s.x.swap(x);
        s.pfeas = true;
      } else if (f == 1) {
        s.stat = SVO_STAT_INFEASIBLE;
      } else {
        s.stat =
            ctx.stopRequested() ? SVO_STAT_ABORT_USER : (ctx.timeUp() ? SVO_STAT_ABORT_TIME_LIM : SVO_STAT_INForUNBD);
      }
      break;
    }
    case 3:
    case 5:
      if (ctx.stopRequested())
        s.stat = SVO_STAT_ABORT_USER;
      else if (ctx.timeUp() || solved->secondaryStatus() == 9)
        s.stat = SVO_STAT_ABORT_TIME_LIM;
      else
        s.stat = clpStatus == 3 ? SVO_STAT_ABORT_IT_LIM : SVO_STAT_ABORT_USER;
      break;
    default:
      s.stat = 6;  // numerical difficulties: the best point found
      break;
  }

  if (s.stat == SVO_STAT_INFEASIBLE || s.stat == SVO_STAT_INForUNBD) {
    // No point of a proven (or possibly) infeasible problem is offered as a solution.
    s.x.clear();
    s.hasx = false;
    s.pfeas = false;
    s.type = SVO_NO_SOLN;
    return 0;
  }
  std::vector<double> ax;
  p.activities(s.x.data(), ax);
  if (s.stat != SVO_STAT_OPTIMAL && s.stat != SVO_STAT_OPTIMAL_INFEAS && s.stat != SVO_STAT_INFEASIBLE &&
      s.stat != SVO_STAT_UNBOUNDED)
    s.pfeas = maxViolation(p, s.x, ax, false) <= 10 * prm.getDouble(SVO_PARAM_FEASIBILITYTOL);
  // An LP solve of a problem that holds Q ignored it: so does its objective value.
  s.objval = p.objectiveAt(s.x.data(), useQ);
  s.bestbound = s.objval;

  bool simplexEnded = s.stat != SVO_STAT_UNBOUNDED && s.stat != SVO_STAT_INForUNBD && s.stat != SVO_STAT_ABORT_USER;
  if (simplexEnded) {
    const double* pi = solved->dualRowSolution();
    const double* dj = solved->dualColumnSolution();
    s.pi.resize(static_cast<size_t>(m));
    s.dj.resize(static_cast<size_t>(n));
    for (int i = 0; i < m; ++i) s.pi[static_cast<size_t>(i)] = dir * pi[i];
    for (int j = 0; j < n; ++j) s.dj[static_cast<size_t>(j)] = dir * dj[j];
    s.hasduals = true;
    bool basis = solved->statusArray() != nullptr && withBasis;
    if (basis && !useQ) {
      s.cstat.resize(static_cast<size_t>(n));
      s.rstat.resize(static_cast<size_t>(m));
      for (int j = 0; j < n; ++j) s.cstat[static_cast<size_t>(j)] = columnStatus(*solved, j, dj[j]);
      for (int i = 0; i < m; ++i) s.rstat[static_cast<size_t>(i)] = rowStatus(*solved, p, i);
      s.hasbase = true;
      // The start of the next solve, when it may start from a basis: changes of the data, bounds
      // and costs keep it, additions and deletions of rows and columns drop it.
      if (advanced) {
        p.dropStarts();
        p.startCstat = s.cstat;
        p.startRstat = s.rstat;
      }
    }
  }
  s.type = s.hasbase ? SVO_BASIC_SOLN : SVO_PRIMAL_SOLN;
  return 0;
}

}  // namespace sorvo
