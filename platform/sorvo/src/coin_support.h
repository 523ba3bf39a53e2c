// Glue between a problem and the COIN-OR libraries: matrix and bound arrays, the message handler
// that routes optimiser output to the log channel, and the event handler that stops Clp.
#pragma once

#include "callbacks.h"
#include "solver.h"

#include <ClpEventHandler.hpp>
#include <CoinMessageHandler.hpp>

#include <vector>

class ClpSimplex;

namespace sorvo {

// A problem's data in COIN's form (infinities as COIN_DBL_MAX). The objective is given in
// minimisation form (negated for a maximisation). The matrix is the problem's own column store,
// not a copy: it stays valid while the problem's matrix does not change.
struct CoinData {
  // Column j: entries start[j] .. start[j] + length[j] - 1 of index and value (length null: up to
  // start[j + 1], the store holding no room between columns).
  std::vector<CoinBigIndex> start;
  const int* length = nullptr;
  const int* index = nullptr;
  const double* value = nullptr;
  // A packed copy of the matrix, made only when the store's room between columns takes it past
  // COIN's index range.
  std::vector<int> ownIndex;
  std::vector<double> ownValue;
  std::vector<double> collb, colub, obj, rowlb, rowub;
  // Quadratic objective, lower triangle by columns, minimisation form; empty when none.
  std::vector<CoinBigIndex> qstart;
  std::vector<int> qindex;
  std::vector<double> qvalue;
};

// A bound in COIN's form (the library's infinities as COIN_DBL_MAX), and back.
double toCoin(double v);
double fromCoin(double v);

// Fills `data` from p. With `integerBounds`, binary columns get bounds within [0, 1]; with `packed`,
// the matrix has no room between columns (a packed copy when the store has room).
// Returns SVOERR_TOO_MANY_NONZEROS when the matrix does not fit COIN's index type.
int buildCoinData(const SvoProblem& p, bool integerBounds, bool quadratic, CoinData& data, bool packed = false);

// Loads the data into a Clp model (matrix, bounds, objective, quadratic part); every row of the
// data is loaded, also rows added for the solve beyond the problem's own.
void loadClp(ClpSimplex& model, const SvoProblem& p, const CoinData& d);

// Routes optimiser messages to the log channel when SVO_PARAM_LOGLEVEL is above 0.
class LogHandler : public CoinMessageHandler {
public:
  explicit LogHandler(SvoEnvironment* env);
  int print() override;
  CoinMessageHandler* clone() const override { return new LogHandler(*this); }

private:
  SvoEnvironment* env_;
};

// Stops Clp at the end of an iteration once the terminate flag is set or the time is up.
class ClpStopHandler : public ClpEventHandler {
public:
  // With an LP callback run, the LP callback is called after every simplex iteration and when
  // presolve starts, and stops the run when it asks to.
  explicit ClpStopHandler(const SolveContext* ctx, LpCallbackRun* lp = nullptr) : ctx_(ctx), lp_(lp) {}
  ClpStopHandler(const ClpStopHandler& other) = default;
  ClpStopHandler& operator=(const ClpStopHandler&) = default;
  ClpEventHandler* clone() const override { return new ClpStopHandler(*this); }
  int event(Event whichEvent) override;

private:
  const SolveContext* ctx_;
  LpCallbackRun* lp_;
};

// Loads p's continuous form into the model with the log, the environment's tolerances and limits
// and a stop handler watching the run.
void setUp(ClpSimplex& model, const SvoProblem& p, const CoinData& d, const SolveContext& ctx, LogHandler& log);

// The same with the data of p's continuous form (the quadratic objective with `quadratic`);
// buildCoinData's status.
int setUpContinuous(ClpSimplex& model, const SvoProblem& p, bool quadratic, const SolveContext& ctx, LogHandler& log);

// Whether the convex QP of p's continuous form falls without bound along a ray of its polyhedron
// (Clp's primal QP simplex may cycle on such a problem instead of telling so).
bool hasDescentDirection(const SvoProblem& p, const SolveContext& ctx, LogHandler& log);

// Whether a column off the model's basis could still improve its objective: its reduced cost points
// to a side where it may move, by more than 1e-6.
bool leavesAnImprovingColumn(const ClpSimplex& model);
// Clp's simplex methods call some unbounded problems infeasible: the model's problem is solved
// again, first without its objective from a slack basis, then by the primal simplex with its
// objective from the feasible basis found, which tells an optimum from a ray (status 4 when that
// still ends infeasible; 1 when no feasible basis is found). The iterations of the first solve.
long long resolveFromAFeasibleBasis(ClpSimplex& model);
// The library's status of column j in Clp's basis (dj: its reduced cost in minimisation form, which
// tells the bound a fixed column sits at).
int columnStatus(const ClpSimplex& model, int j, double dj);

// Largest absolute primal violation of x (bounds and rows) for the problem's continuous form.
double maxViolation(const SvoProblem& p, const std::vector<double>& x, const std::vector<double>& ax, bool integrality);

}  // namespace sorvo
