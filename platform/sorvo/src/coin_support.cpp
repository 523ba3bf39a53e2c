// COIN-OR glue: data arrays, message routing, stop handling, feasibility measure.
#include "coin_support.h"

#include "params.h"

#include <ClpSimplex.hpp>
#include <CoinFinite.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace sorvo {

// The time limit is read once, here, so changing the parameter later does not affect a context
// already made. The clock is a steady one, so adjusting the system time cannot shorten or lengthen
// a run.
SolveContext::SolveContext(SvoEnvironment* env)
    : env_(env), start_(std::chrono::steady_clock::now()), limit_(env->params->getDouble(SVO_PARAM_TIMELIMIT)) {}

double SolveContext::elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// A limit of 1e75 or more counts as no limit at all.
bool SolveContext::timeUp() const { return limit_ < 1e75 && elapsed() >= limit_; }

// Never negative: with a limit of 10 and 12 seconds gone it gives 0. Without a limit it gives
// 1e30.
double SolveContext::remaining() const {
  if (limit_ >= 1e75) return 1e30;
  return std::max(0.0, limit_ - elapsed());
}

// Everything at or past the threshold becomes infinite, so a bound beyond SVO_INFBOUND comes back
// from fromCoin as SVO_INFBOUND itself.
double toCoin(double v) {
  if (v >= SVO_INFBOUND) return COIN_DBL_MAX;
  if (v <= -SVO_INFBOUND) return -COIN_DBL_MAX;
  return v;
}

double fromCoin(double v) {
  if (v >= COIN_DBL_MAX) return SVO_INFBOUND;
  if (v <= -COIN_DBL_MAX) return -SVO_INFBOUND;
  return v;
}

int buildCoinData(const SvoProblem& p, bool integerBounds, bool quadratic, CoinData& d, bool packed) {
  const int n = p.ncols();
  const int m = p.nrows();
  const ColumnStore& store = p.cols;
  const size_t limit = static_cast<size_t>(std::numeric_limits<CoinBigIndex>::max());
  // Checked before d is touched, so a failing call leaves it as it was.
  if (static_cast<size_t>(store.nonzeros()) > limit) return SVOERR_TOO_MANY_NONZEROS;
  double dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
  d.start.resize(static_cast<size_t>(n) + 1);
  // The starts are slot positions, gaps included, so the slot count must fit the index type too,
  // not just the nonzeros. Three columns with 2 entries and room for 4 each span 12 slots; a
  // packed copy has starts 0, 2, 4, 6.
  if (store.slots() <= limit && (!packed || store.packed())) {
    for (size_t j = 0; j < static_cast<size_t>(n); ++j) d.start[j] = static_cast<CoinBigIndex>(store.begin(j));
    d.start[static_cast<size_t>(n)] = static_cast<CoinBigIndex>(store.slots());
    // A null length makes loadClp choose the overload that ends each column at the next start.
    d.length = store.packed() ? nullptr : store.lengths();
    d.index = store.slots() > 0 ? store.rowIndices() : nullptr;
    d.value = store.slots() > 0 ? store.values() : nullptr;
  } else {
    // This branch appends and leaves length alone, so d must come in fresh.
    d.ownIndex.reserve(static_cast<size_t>(store.nonzeros()));
    d.ownValue.reserve(static_cast<size_t>(store.nonzeros()));
    for (size_t j = 0; j < static_cast<size_t>(n); ++j) {
      d.start[j] = static_cast<CoinBigIndex>(d.ownIndex.size());
      for (const Entry& e : store[j]) {
        d.ownIndex.push_back(e.ind);
        d.ownValue.push_back(e.val);
      }
    }
    d.start[static_cast<size_t>(n)] = static_cast<CoinBigIndex>(d.ownIndex.size());
    // Taken only after the last push_back, since growth may move the arrays. A copy of d would
    // still point into the arrays of its source.
    d.index = d.ownIndex.data();
    d.value = d.ownValue.data();
  }
  d.collb.resize(static_cast<size_t>(n));
  d.colub.resize(static_cast<size_t>(n));
  d.obj.resize(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    size_t jj = static_cast<size_t>(j);
    double lo = p.lb[jj], hi = p.ub[jj];
    // The bounds are intersected with [0, 1], not replaced: [-5, 0.5] becomes [0, 0.5].
    if (integerBounds && p.ctype[jj] == 'B') {
      lo = std::max(lo, 0.0);
      hi = std::min(hi, 1.0);
    }
    d.collb[jj] = toCoin(lo);
    d.colub[jj] = toCoin(hi);
    d.obj[jj] = dir * p.obj[jj];
  }
  d.rowlb.resize(static_cast<size_t>(m));
  d.rowub.resize(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) {
    double lo, hi;
    p.rowBounds(i, lo, hi);
    d.rowlb[static_cast<size_t>(i)] = toCoin(lo);
    d.rowub[static_cast<size_t>(i)] = toCoin(hi);
  }
  // An empty qstart is what tells loadClp that there is no quadratic part.
  d.qstart.clear();
  d.qindex.clear();
  d.qvalue.clear();
  if (quadratic && !p.q.empty()) {
    d.qstart.resize(static_cast<size_t>(n) + 1);
    CoinBigIndex qa = 0;
    for (int j = 0; j < n; ++j) {
      d.qstart[static_cast<size_t>(j)] = qa;
      // In column 2 an entry at row 0 is dropped, while in column 0 one at row 2 is kept.
      for (const Entry& e : p.q[static_cast<size_t>(j)]) {
        if (e.ind < j) continue;  // lower triangle only
        d.qindex.push_back(e.ind);
        d.qvalue.push_back(dir * e.val);
        ++qa;
      }
    }
    d.qstart[static_cast<size_t>(n)] = qa;
  }
  return 0;
}

void loadClp(ClpSimplex& model, const SvoProblem& p, const CoinData& d) {
  const int n = p.ncols();
  const int m = static_cast<int>(d.rowlb.size());  // the problem's rows and any added for the solve
  if (d.length)
    model.loadProblem(n, m, d.start.data(), d.index, d.value, d.length, d.collb.data(), d.colub.data(), d.obj.data(),
                      d.rowlb.data(), d.rowub.data());
  else
    model.loadProblem(n, m, d.start.data(), d.index, d.value, d.collb.data(), d.colub.data(), d.obj.data(),
                      d.rowlb.data(), d.rowub.data());
  if (!d.qstart.empty()) model.loadQuadraticObjective(n, d.qstart.data(), d.qindex.data(), d.qvalue.data());
}

LogHandler::LogHandler(SvoEnvironment* env) : env_(env) {
  long long level = env->params->getInt(SVO_PARAM_LOGLEVEL);
  // Clamped to 0..4: a level of 7 gives 4, and -1 gives 0.
  setLogLevel(level <= 0 ? 0 : static_cast<int>(std::min<long long>(level, 4)));
}

int LogHandler::print() {
  // The parameter is read again for each message, so setting it to 0 silences a handler already in
  // use.
  if (env_->params->getInt(SVO_PARAM_LOGLEVEL) <= 0) return 0;
  std::string line = messageBuffer();
  line += '\n';
  emit(env_, kLog, line);
  return 0;
}

// Clp goes on after -1 and stops after 0.
int ClpStopHandler::event(Event whichEvent) {
  if (lp_ != nullptr && model_ != nullptr) {
    if (whichEvent == presolveStart) {
      // No iteration has run yet, so the callback gets the default progress.
      LpProgress progress;
      lp_->call(SVO_CALLBACK_PRESOLVE, progress);
    } else if (whichEvent == endOfIteration) {
      LpProgress progress;
      progress.iterations = model_->numberIterations();
      // Clp works in minimisation form without the constant: back to the problem's sense.
      progress.objective = lp_->dir * model_->rawObjectiveValue() + lp_->p->objoffset;
      progress.primalInfeasibility = model_->sumPrimalInfeasibilities();
      progress.dualInfeasibility = model_->sumDualInfeasibilities();
      progress.primalFeasible = model_->numberPrimalInfeasibilities() == 0;
      progress.dualFeasible = model_->numberDualInfeasibilities() == 0;
      // Clp's algorithm() is positive in the primal simplex and negative in the dual.
      lp_->call(model_->algorithm() > 0 ? SVO_CALLBACK_PRIMAL : SVO_CALLBACK_DUAL, progress);
    }
    // Tested at every event, so a stop the callback asked for does not wait for the next
    // iteration.
    if (lp_->aborted) return 0;
  }
  if (whichEvent != endOfIteration && whichEvent != endOfFactorization) return -1;
  if (ctx_->stopRequested() || ctx_->timeUp()) return 0;
  return -1;
}

// ax must hold the row activities at x; they are not recomputed here. The result is 0 when nothing
// is violated.
double maxViolation(const SvoProblem& p, const std::vector<double>& x, const std::vector<double>& ax,
                    bool integrality) {
  double worst = 0;
  for (int j = 0; j < p.ncols(); ++j) {
    size_t jj = static_cast<size_t>(j);
    double v = x[jj];
    double lo = p.lb[jj], hi = p.ub[jj];
    char t = p.ctype[jj];
    if (integrality && t == 'B') {
      lo = std::max(lo, 0.0);
      hi = std::min(hi, 1.0);
    }
    bool semi = integrality && (t == 'S' || t == 'N');
    // Zero is allowed for these types even outside the bounds: with bounds [2, 10], 0 adds
    // nothing, while 1 is a violation of 1.
    if (semi && std::fabs(v) <= 1e-9) continue;
    if (lo > -SVO_INFBOUND) worst = std::max(worst, lo - v);
    if (hi < SVO_INFBOUND) worst = std::max(worst, v - hi);
    // A value of 2.3 in an integer column counts as 0.3, on the same scale as the bound
    // violations.
    if (integrality && t != 'C' && t != 'S') worst = std::max(worst, std::fabs(v - std::round(v)));
  }
  for (int i = 0; i < p.nrows(); ++i) {
    double lo, hi;
    p.rowBounds(i, lo, hi);
    double v = ax[static_cast<size_t>(i)];
    if (lo > -SVO_INFBOUND) worst = std::max(worst, lo - v);
    if (hi < SVO_INFBOUND) worst = std::max(worst, v - hi);
  }
  return worst;
}

}  // namespace sorvo
