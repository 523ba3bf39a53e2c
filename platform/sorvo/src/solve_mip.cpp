// Mixed-integer optimisation through Cbc's standard driver.
#include "callbacks.h"
#include "coin_support.h"
#include "general.h"
#include "mip_form.h"
#include "params.h"

#include <CbcModel.hpp>
// After the model: the generator's header does not declare the node class it names.
#include <CbcCutGenerator.hpp>
#include <CbcEventHandler.hpp>
#include <CbcHeuristicFPump.hpp>
#include <CbcSOS.hpp>
#include <CbcSolver.hpp>
#include <CbcTree.hpp>
#include <CglCutGenerator.hpp>
#include <CglFlowCover.hpp>
#include <CglGomory.hpp>
#include <CglLandP.hpp>
#include <CglMixedIntegerRounding.hpp>
#include <CglMixedIntegerRounding2.hpp>
#include <CglProbing.hpp>
#include <ClpSimplex.hpp>
#include <CoinFinite.hpp>
#include <CoinPackedVector.hpp>
#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace sorvo {
namespace {

struct CbcOutcome {
  int status = -1;
  int secondary = -1;
  bool provenInfeasible = false;
  bool continuousUnbounded = false;
  bool hasSolution = false;
  bool atRayBound = false;  // the solution stands for an unbounded ray
  std::vector<double> x;
  std::vector<std::vector<double>> saved;  // further improving solutions
  double bound = -COIN_DBL_MAX;            // minimisation form, no offset
  long long nodes = 0;
  long long iterations = 0;
  long long incumbentNode = -1;
  // Set when a callback asked the run to stop: the search may still finish a heuristic or a node
  // then, and what it finds is not taken; the incumbent the stopping call saw (the solver's
  // columns; empty when there was none) is the run's solution.
  bool stoppedByCallback = false;
  std::vector<double> atStop;
};

// The progress of a Cbc search, for the callbacks.
class CbcSearch : public SearchView {
public:
  const CbcModel* model = nullptr;
  // The number of times each cut generator of the main search had run at the last report.
  std::vector<int> generatorRounds;
  long long nodeCount() const override { return model != nullptr ? model->getNodeCount() : 0; }
  long long openCount() const override {
    auto* tree = model != nullptr ? const_cast<CbcModel*>(model)->tree() : nullptr;
    return tree != nullptr ? tree->size() : 0;
  }
  long long iterations() const override { return model != nullptr ? model->getIterationCount() : 0; }
  bool hasIncumbent() const override { return model != nullptr && model->bestSolution() != nullptr; }
  double incumbent() const override { return model != nullptr ? model->getObjValue() : COIN_DBL_MAX; }
  double bound() const override { return model != nullptr ? model->getBestPossibleObjValue() : -COIN_DBL_MAX; }
};

// The call-site code of the informational and MIP callbacks for a kind of Cbc's cut generators, 0
// for the kinds that have none.
struct GeneratorCode {
  bool (*is)(CglCutGenerator*);
  int code;
};
template <class Generator>
bool isGenerator(CglCutGenerator* g) {
  return dynamic_cast<Generator*>(g) != nullptr;
}
constexpr GeneratorCode GeneratorCodes[] = {
    {isGenerator<CglProbing>, SVO_CALLBACK_MIP_PROBE},
    {isGenerator<CglGomory>, SVO_CALLBACK_MIP_FRACCUT},
    {isGenerator<CglLandP>, SVO_CALLBACK_MIP_DISJCUT},
    {isGenerator<CglFlowCover>, SVO_CALLBACK_MIP_FLOWMIR},
    {isGenerator<CglMixedIntegerRounding>, SVO_CALLBACK_MIP_FLOWMIR},
    {isGenerator<CglMixedIntegerRounding2>, SVO_CALLBACK_MIP_FLOWMIR},
};

int generatorCode(CglCutGenerator* g) {
  for (const GeneratorCode& entry : GeneratorCodes)
    if (g != nullptr && entry.is(g)) return entry.code;
  return 0;
}

// Stops Cbc once the terminate flag is set, the time is up or a callback asked to stop; runs the
// informational callbacks after each node, notes where the incumbent was found and keeps the
// incumbent at the moment a callback of this run asked to stop.
class CbcStopHandler : public CbcEventHandler {
public:
  CbcStopHandler(const SolveContext* ctx, CbcOutcome* out, CallbackRun* run, CbcSearch* search)
      : ctx_(ctx),
        out_(out),
        watchStop_(!run->aborted),
        run_(run),
        search_(search),
        logLevel_(static_cast<int>(std::min<long long>(ctx->env()->params->getInt(SVO_PARAM_LOGLEVEL), 4))) {}
  CbcStopHandler(const CbcStopHandler& other) = default;
  CbcStopHandler& operator=(const CbcStopHandler&) = default;
  CbcEventHandler* clone() const override { return new CbcStopHandler(*this); }
  CbcAction event(CbcEvent whichEvent) override {
    if ((whichEvent == solution || whichEvent == heuristicSolution) && model_ && !out_->stoppedByCallback)
      out_->incumbentNode = model_->getNodeCount();
    // Sub-searches of heuristics report their own nodes: callbacks follow the main search only.
    if (model_ != nullptr && model_->parentModel() == nullptr) {
      // A lazy-constraint or user-cut callback may have asked to stop since the last event; every
      // solution the main search takes is announced by an event first.
      keepIncumbentAtStop();
      // Heuristics' sub-searches share the log and quieten it: the main search's log goes on at
      // the level asked for.
      if (logLevel_ > 0) model_->messageHandler()->setLogLevel(logLevel_);
      search_->model = model_;
      if (whichEvent == node || whichEvent == endSearch) reportCutRounds();
      if (whichEvent == node) run_->afterNode();
      keepIncumbentAtStop();
    }
    if (ctx_->stopRequested() || ctx_->timeUp() || run_->aborted) return stop;
    return noAction;
  }

private:
  void keepIncumbentAtStop() {
    if (!watchStop_ || !run_->aborted || out_->stoppedByCallback) return;
    out_->stoppedByCallback = true;
    if (const double* best = model_->bestSolution()) out_->atStop.assign(best, best + model_->getNumCols());
  }

  // The generators of the kinds the callbacks hear of that ran since the last report: their code,
  // once per kind and report, in the order of the codes.
  void reportCutRounds() {
    const CallbackTable& t = run_->table();
    if (t.info == nullptr && t.mip == nullptr) return;
    std::vector<int>& seen = search_->generatorRounds;
    seen.resize(static_cast<size_t>(std::max(model_->numberCutGenerators(), 0)), 0);
    std::vector<int> codes;
    for (int i = 0; i < model_->numberCutGenerators(); ++i) {
      CbcCutGenerator* g = model_->cutGenerator(i);
      const int entered = g->numberTimesEntered();
      if (entered == seen[static_cast<size_t>(i)]) continue;
      seen[static_cast<size_t>(i)] = entered;
      if (const int code = generatorCode(g->generator())) codes.push_back(code);
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (const int code : codes) run_->afterCuts(code);
  }

  const SolveContext* ctx_;
  CbcOutcome* out_;
  bool watchStop_;  // no callback had asked to stop when the run began
  CallbackRun* run_;
  CbcSearch* search_;
  int logLevel_;
};

// Hands the lazy constraints or the user cuts to Cbc as cuts.
class PoolCutGenerator : public CglCutGenerator {
public:
  PoolCutGenerator(CallbackRun* run, bool lazy) : run_(run), lazy_(lazy) {}
  CglCutGenerator* clone() const override { return new PoolCutGenerator(*this); }
  void generateCuts(const OsiSolverInterface& si, OsiCuts& cs, const CglTreeInfo = CglTreeInfo()) override {
    // Sub-searches of heuristics work on reduced copies whose columns are not the problem's.
    const double* x = si.getColSolution();
    if (x == nullptr || si.getNumCols() != run_->columns) return;
    for (const CutRow& r : run_->cutsAt(x, lazy_, run_->integralAt(x))) {
      OsiRowCut cut;
      cut.setRow(static_cast<int>(r.ind.size()), r.ind.data(), r.val.data());
      cut.setLb(r.sense == 'L' ? -COIN_DBL_MAX : r.rhs);
      cut.setUb(r.sense == 'G' ? COIN_DBL_MAX : r.rhs);
      cut.setGloballyValid(true);
      cs.insertIfNotDuplicate(cut);
    }
  }

private:
  CallbackRun* run_;
  bool lazy_;
};

// Cbc's point (the solver's columns) with its integer columns at their integers: they are
// integral within the integrality tolerance only, and their fractions can gain on the objective
// through the rows (an integer column of an equality with a continuous one, 2.7e-7 off its integer,
// where a row bounding the objective held the relaxation, gained 1.9e-6 with every row kept). Once
// an integer column is off by more than a trace, the continuous columns are solved for again with
// the integer ones fixed, over the problem Cbc was given (`root`); the point rounded alone is taken
// when that fails and it holds within the tolerance.
//
// Cbc checks a candidate by solving its continuous columns with the integer ones fixed, and keeps
// that solve's point with the candidate's objective: far out the solve ended at a worse point (max
// 3 x1 + 3 x2 over 2 x0 + 2 x1 - 3 x2 >= 1e15 and 3 x0 + 3 x2 <= 7e12, x1 in [7e14, 1.7e15] and x2
// integer: x1 at 7.00004e14 with the objective of x1 at 1.7e15). A point whose objective falls short
// of the one Cbc gives it (`claimed`, in the solver's form; NAN: none) has its continuous columns
// solved for the same way, and the point found is taken when it holds and gains on the objective.
// Empty: Cbc's point stays.
std::vector<double> atItsIntegers(const OsiSolverInterface& root, const double* best, double tolerance,
                                  double claimed) {
  bool moved = false;
  const std::vector<double> y = roundedAtIntegers(root, best, moved);
  const double* cost = root.getObjCoefficients();
  const auto objective = [&](const double* x) {
    double sum = 0;
    for (int j = 0; j < root.getNumCols(); ++j) sum += cost[j] * x[j];
    return sum;
  };
  const double at = objective(best);
  const bool fallsShort = !std::isnan(claimed) && at > claimed + 1e-9 * (1 + std::fabs(claimed));
  if (!moved && !fallsShort) return {};
  std::unique_ptr<OsiSolverInterface> lp(root.clone());
  std::vector<double> z = solvedAtIntegers(*lp, y, true);
  if (!moved)
    return !z.empty() && solverHoldsAt(root, z, tolerance) && objective(z.data()) < at ? z : std::vector<double>();
  if (!z.empty() && solverHoldsAt(root, z, tolerance)) return z;
  return solverHoldsAt(root, y, tolerance) ? y : std::vector<double>();
}

// Cbc's point (the solver's columns) with every column within its bounds. Clp holds its primal
// tolerance in the scaled problem, so a column that scaling shrank can leave its bound by the
// tolerance times its scale (a continuous column 2e-6 below its bound of 0 at a tolerance of 1e-6),
// and an integer column can rest a trace beyond its integer bound (-7e-18 for a binary). Such
// columns are brought onto their bounds where the rows still hold there within the tolerance.
// Otherwise, unless `resolve` is false, the continuous columns are solved for again without scaling,
// with the integer ones fixed, and that point, brought onto its bounds the same way, is taken when
// it holds. Empty: Cbc's point stays.
std::vector<double> withinBounds(const OsiSolverInterface& root, const double* x, double tolerance, bool resolve) {
  const int columns = root.getNumCols();
  const auto ontoBounds = [&](std::vector<double>& y) {
    bool moved = false;
    for (int j = 0; j < columns; ++j) {
      double& v = y[static_cast<size_t>(j)];
      const double w = std::max(root.getColLower()[j], std::min(v, root.getColUpper()[j]));
      moved = moved || w != v;
      v = w;
    }
    return moved;
  };
  std::vector<double> y(x, x + columns);
  if (!ontoBounds(y)) return {};
  if (solverHoldsAt(root, y, tolerance)) return y;
  if (!resolve) return {};
  std::unique_ptr<OsiSolverInterface> lp(root.clone());
  lp->setHintParam(OsiDoScale, false, OsiHintDo);
  bool moved = false;
  std::vector<double> z = solvedAtIntegers(*lp, roundedAtIntegers(root, y.data(), moved), true);
  if (z.empty()) return {};
  ontoBounds(z);
  return solverHoldsAt(root, z, tolerance) ? z : std::vector<double>();
}

// The branching priority of special ordered sets (a smaller number is branched on first).
constexpr int SetPriority = 1;

// Whether an integer column of the solver ranges over more than two values.
bool hasGeneralIntegers(const OsiSolverInterface& solver) {
  const double* lower = solver.getColLower();
  const double* upper = solver.getColUpper();
  for (int j = 0; j < solver.getNumCols(); ++j)
    if (solver.isInteger(j) && !solver.isBinary(j) && upper[j] > lower[j]) return true;
  return false;
}

// Whether a column of the solver has no bound on either side.
bool hasFreeColumn(const OsiSolverInterface& solver) {
  for (int j = 0; j < solver.getNumCols(); ++j)
    if (solver.getColLower()[j] <= -solver.getInfinity() && solver.getColUpper()[j] >= solver.getInfinity())
      return true;
  return false;
}

// What a run sets on the model that the driver's search works on: the driver searches a copy of
// the model it is given, with the cutoff increment set back to its own default of 1e-5 unless its
// option changes the increment from the model's value (given the same value as the model's, it
// searched at 1e-5). With 1e-5 past the absolute gap, strong branching cut off the branch holding a
// relaxation at 0 once the other branch gave 7.5e-6, which was called optimal. The run's increment
// is set on the search's model just before branch and bound, which still raises it where the
// objective moves by steps.
//
// The run also marks a problem for which beyondTolerance holds: far out, the small branch and
// bound in which Cbc's feasibility pump combines the points it found ended the process on
// assertions of Clp.
struct SearchSettings {
  double cutoffIncrement = 0;
  bool farOut = false;
};

// Without preprocessing, Cbc's feasibility pump hands the general integer columns it leaves
// fractional to small branch and bounds on reduced copies, over the integer points it gathers, and
// inside those Cbc ends the process: in the pump's first form the copy gave the LP solver row
// indices out of range (8 rows and 8 columns suffice), in its second form (general integer columns
// given rows and columns of their own) the copy's strong branching marked its hot start with row
// indices out of range (58 rows, 52 columns), and far out (sides near 1e15) the copy's first solve
// failed the LP solver's own checks either way. The second form also took 4.7e13 for the optimum of
// a problem whose optimum is 1.014e15 (max -3 x0 + x1 + x2 + 2 x3, x0 - x1 + x2 + 2 x3 <= 1e15, x0 and
// x3 integers). Over general integer columns the pump, just before the search, keeps its first form,
// gathers no points and gives its reduced copies no nodes, so that it runs no small branch and
// bound (it stays on: it finds the first points of such problems, and without it Cbc called a worse
// point optimal).
//
// The driver also lets Clp's simplex end a solve of fewer than 20 iterations without refactorising
// (Clp's option 2048). From a slack basis its dual simplex then ends "optimal" with a free column
// nonbasic at a reduced cost off zero, at a worse point than the LP's optimum. Cbc checks each
// candidate by such a solve, with the candidate's integer columns fixed, and takes its objective
// for the candidate's: a candidate at the optimum came out above the cutoff and was dropped with its
// node, and a worse incumbent was called optimal. Over a free column, branch and bound goes with the
// refactorisation (elsewhere it changes the verdicts of node solves over rows far out, a feasible
// equality near 1e15 among them).
int beforeSearch(CbcModel* model, int whereFrom) {
  constexpr int BeforeBranchAndBound = 3;
  constexpr int GatherPoints = 1;
  constexpr int SecondForm = 4;
  constexpr unsigned SkipLastRefactorisation = 2048;
  if (whereFrom != BeforeBranchAndBound) return 0;
  const auto* settings = static_cast<const SearchSettings*>(model->getApplicationData());
  if (settings != nullptr) model->setDblParam(CbcModel::CbcCutoffIncrement, settings->cutoffIncrement);
  if (auto* clp = dynamic_cast<OsiClpSolverInterface*>(model->solver()); clp != nullptr && hasFreeColumn(*clp)) {
    ClpSimplex& lp = *clp->getModelPtr();
    lp.setSpecialOptions(lp.specialOptions() & ~SkipLastRefactorisation);
  }
  const bool general = hasGeneralIntegers(*model->solver());
  if (!general && (settings == nullptr || !settings->farOut)) return 0;
  for (int i = 0; i < model->numberHeuristics(); ++i)
    if (auto* pump = dynamic_cast<CbcHeuristicFPump*>(model->heuristic(i))) {
      pump->setAccumulate(pump->accumulate() & ~(general ? GatherPoints | SecondForm : GatherPoints));
      if (general) pump->setNumberNodes(0);
    }
  return 0;
}

// Cbc takes a node whose integer columns are all within its integrality tolerance for solved: it
// rounds them, solves for the continuous columns and branches no further, whatever that candidate
// costs. A fraction within the tolerance can gain on the objective far beyond the gaps through the
// rows (x = 9.99e-6 in y + w + 1.00000999 x >= 1.00000999 stood for the y = 9.99e-6 that the rounded
// candidate pays, y costing 1.5: the root's relaxation at 0 was dropped and a point at 1.4985e-5
// called optimal where 0 exists). Cbc therefore branches on every integer column off its integer
// by more than a trace (its candidates are checked at their rounded integers all the same); the
// solutions it hands back are taken by the integrality tolerance asked for.
constexpr double SearchIntegerTolerance = 1e-9;

double searchIntegerTolerance(double integerTolerance) { return std::min(integerTolerance, SearchIntegerTolerance); }

// Cbc checks a candidate by solving for its continuous columns, with the integer ones fixed, at a
// primal tolerance of at most 1e-8, and closes a node whose relaxation is integral whatever that
// candidate costs. A relaxation held at a looser tolerance takes a row for holding where its
// candidate has to pay for it: y + a + 1.000001 b >= 1.000001 held at a = 1, b = 0, y = 0 within
// 1e-6, the candidate paid y = 1e-6, and the root was closed at 1.5e-6 where b = 1 gives 0 exactly.
// The search's relaxations are held at the tolerance its candidates are checked at.
constexpr double CandidateCheckTolerance = 1e-8;

double searchPrimalTolerance(double feasibilityTolerance) {
  return std::min(feasibilityTolerance, CandidateCheckTolerance);
}

// The bound u of the binary switch z of each semi-continuous column x (x <= u z): its upper bound,
// or the smaller one that the rows give it over the other columns' bounds (semi-continuous columns
// read over their hull, 0 included), with a margin for rounding. An upper bound far above what the
// rows let x reach leaves z at x / u in the relaxations, within Cbc's integrality tolerance of 0 for
// a small x: x = 1 in {0} u [1, 1e9] under 0.5 x = 0.5 had its switch taken for 0, the point for
// one that breaks the lower row x >= z, and the problem was called infeasible.
std::vector<double> switchBounds(const SvoProblem& q) {
  const size_t n = static_cast<size_t>(q.ncols());
  std::vector<double> lo(q.lb.begin(), q.lb.end()), hi(q.ub.begin(), q.ub.end());
  const auto switched = [&](size_t j) { return (q.ctype[j] == 'S' || q.ctype[j] == 'N') && q.lb[j] > 0; };
  bool any = false;
  for (size_t j = 0; j < n; ++j) {
    if (q.ctype[j] != 'S' && q.ctype[j] != 'N') continue;
    lo[j] = std::min(lo[j], 0.0);
    hi[j] = std::max(hi[j], 0.0);
    any = any || switched(j);
  }
  std::vector<double> bounds(q.ub.begin(), q.ub.end());
  if (!any || q.nrows() == 0) return bounds;
  bool crossed = false;
  tightenByRows(q, rowsOf(q), lo, hi, [&](int j) {
    const size_t jj = static_cast<size_t>(j);
    crossed = lo[jj] > hi[jj] + 1e-9 * (1 + std::fabs(hi[jj]));
    return crossed;
  });
  // Crossed bounds prove the problem infeasible: the search tells so over the bounds as given.
  if (crossed) return bounds;
  for (size_t j = 0; j < n; ++j)
    if (switched(j)) bounds[j] = std::min(bounds[j], hi[j] + 1e-6 * (1 + std::fabs(hi[j])));
  return bounds;
}

// Whether p's numbers reach where one unit in the last place exceeds the feasibility tolerance: a
// finite bound or side, or a coefficient times a finite bound of its column. Clp's simplex methods
// hold such values to absolute tolerances that the doubles cannot meet, and the small branch and
// bound of Cbc's feasibility pump, over the pump's distance objective, has ended the process there
// on Clp's checks of its own arithmetic (a reduced cost of the wrong sign in the primal pricing, a
// bound taken for an infinite one: min x0 - 2 x1 + 2 x2 over -2 x0 + x1 - 2 x2 = 4e10 with x0
// integer in [8e13, 8.3e13]), once the pump had points to combine. Cbc's rounding heuristic, which does not watch the
// time limit, has run without end there (max -3 x0 - 2 x1 + 3 x2 - 3 x3 over -3 x0 + 2 x1 + 2 x3 = -3 and x1 >= 1e12,
// integers), and with Cbc's probing that search kept x2, which no row holds, at 0 inside its bounds [-4e13, 1e12] and
// called a point 3e12 short of the optimum optimal. Such problems are searched without the rounding heuristic and
// probing, and with a pump that does not combine the points it finds in a small branch and bound (beforeSearch).
bool beyondTolerance(const SvoProblem& p, double tolerance) {
  const double reach = tolerance / std::numeric_limits<double>::epsilon();
  const auto far = [&](double v) { return std::fabs(v) > reach && std::fabs(v) < SVO_INFBOUND; };
  for (int i = 0; i < p.nrows(); ++i) {
    double lo = 0, hi = 0;
    p.rowBounds(i, lo, hi);
    if (far(lo) || far(hi)) return true;
  }
  for (int j = 0; j < p.ncols(); ++j) {
    if (far(p.lb[j]) || far(p.ub[j])) return true;
    double bound = 0;
    for (const double b : {p.lb[j], p.ub[j]})
      if (std::fabs(b) < SVO_INFBOUND) bound = std::max(bound, std::fabs(b));
    for (const Entry& e : p.cols[static_cast<size_t>(j)])
      if (std::fabs(e.val) * bound > reach) return true;
  }
  return false;
}

// `dualBound`, when larger than Clp's, is the artificial bound at which Clp's dual simplex holds the
// columns without a bound of the search's relaxations.
int runCbc(const SvoProblem& p, const SolveContext& ctx, bool zeroObjective, CbcOutcome& out, CallbackRun& run,
           const std::vector<CutRow>& extraRows, double rayBound = RayBound, double dualBound = 0) {
  const ParamValues& prm = *ctx.env()->params;
  const double feasibilityTolerance = prm.getDouble(SVO_PARAM_FEASIBILITYTOL);
  MipSolver mip(p, ctx);
  int rc = mip.load(p, rayBound, zeroObjective);
  if (rc) return rc;
  OsiClpSolverInterface& solver = mip.solver;
  LogHandler& log = mip.log;
  const SvoProblem& q = mip.form.problem();
  const GeneralStatement& statement = mip.form.statement;
  const int n = p.ncols();

  // Rows that earlier runs found violated at their solution.
  for (const CutRow& r : extraRows) addCutRow(solver, r);
  run.columns = solver.getNumCols();

  CbcModel model(solver);
  model.passInMessageHandler(&log);
  CbcSearch search;
  run.search = &search;
  CbcStopHandler cbcStop(&ctx, &out, &run, &search);
  model.passInEventHandler(&cbcStop);
  PoolCutGenerator lazyCuts(&run, true);
  PoolCutGenerator userCuts(&run, false);
  if (run.hasLazy()) model.addCutGenerator(&lazyCuts, 1, "lazy constraints", true, true);
  if (run.hasUserCuts()) model.addCutGenerator(&userCuts, 1, "user cuts", true, false);
  if (!q.sos.empty()) {
    std::vector<std::unique_ptr<CbcSOS>> sets;
    std::vector<OsiObject*> objects;
    for (size_t k = 0; k < q.sos.size(); ++k) {
      const SosSet& s = q.sos[k];
      sets.push_back(std::make_unique<CbcSOS>(&model, static_cast<int>(s.ind.size()), s.ind.data(), s.wt.data(),
                                              static_cast<int>(k), s.type == '2' ? 2 : 1));
      // Sets are branched on before integer columns (whose priority is Cbc's default, 1000), as the
      // cbc program does with the sets of a problem file: with sets and columns of one priority, a
      // solution that strong branching finds among the columns makes Cbc's pseudo-cost decision read
      // a node that does not exist, and the search ends in a segmentation fault.
      sets.back()->setPriority(SetPriority);
      objects.push_back(sets.back().get());
    }
    model.addObjects(static_cast<int>(objects.size()), objects.data());
  }

  const double integerTolerance = integerToleranceOf(prm, statement);
  run.tolerance = feasibilityTolerance;
  run.integerTolerance = integerTolerance;

  CbcSolverUsefulData data;
  CbcMain0(model, data);
  // Set after the driver took its settings from the solver: the driver refuses such values.
  if (auto* clp = dynamic_cast<OsiClpSolverInterface*>(model.solver()); clp != nullptr) {
    ClpSimplex& lp = *clp->getModelPtr();
    if (dualBound > lp.dualBound()) lp.setDualBound(dualBound);
  }
  // Cbc cuts off every node that cannot improve on the incumbent by its cutoff increment, 1e-5 by
  // default: beyond the absolute gap, it kept an incumbent at 1.5e-6 where 0 exists. The increment
  // is at most the absolute gap (Cbc still raises it where the objective moves by steps), set before
  // a start makes the first cutoff.
  SearchSettings settings{std::min(prm.getDouble(SVO_PARAM_MIPABSGAP), 1e-5)};
  model.setDblParam(CbcModel::CbcCutoffIncrement, settings.cutoffIncrement);
  model.setApplicationData(&settings);
  // A start that holds is the first incumbent (the lazy-constraint callback, which would have to
  // see it first, sends its problems to the library's tree).
  if (!zeroObjective && run.table().lazy == nullptr && solver.getNumCols() == n) {
    const std::vector<double> start = startPoint(p, feasibilityTolerance, integerTolerance);
    if (!start.empty() && violatedRows(extraRows, start.data(), feasibilityTolerance).empty())
      model.setBestSolution(start.data(), n, run.dir * (p.objectiveAt(start.data(), false) - p.objoffset), true);
  }
  std::vector<std::string> args = {"sorvo", "-log",
                                   std::to_string(std::min<long long>(prm.getInt(SVO_PARAM_LOGLEVEL), 4))};
  double left = ctx.remaining();
  if (left < 1e30) {
    args.insert(args.end(), {"-seconds", exactText(std::max(left, 1e-3)), "-timeMode", "elapsed"});
  }
  args.insert(args.end(), {"-ratioGap", exactText(prm.getDouble(SVO_PARAM_MIPGAP)), "-allowableGap",
                           exactText(prm.getDouble(SVO_PARAM_MIPABSGAP)), "-integerTolerance",
                           exactText(searchIntegerTolerance(integerTolerance)), "-primalTolerance",
                           exactText(searchPrimalTolerance(feasibilityTolerance))});
  args.insert(args.end(), {"-randomCbcSeed", std::to_string(prm.getInt(SVO_PARAM_RANDOMSEED))});
  long long nodeLimit = prm.getInt(SVO_PARAM_NODELIMIT);
  if (nodeLimit < 2147483647LL) args.insert(args.end(), {"-maxNodes", std::to_string(nodeLimit)});
  long long solLimit = prm.getInt(SVO_PARAM_SOLLIMIT);
  if (solLimit < 2147483647LL) args.insert(args.end(), {"-maxSolutions", std::to_string(solLimit)});
  if (prm.getInt(SVO_PARAM_CUTS) < 0) args.insert(args.end(), {"-cutsOnOff", "off"});
  if (prm.getInt(SVO_PARAM_HEURISTICS) < 0) args.insert(args.end(), {"-heuristicsOnOff", "off"});
  // No greedy heuristics: over integer columns held by a row far out (v <= 1e12 without an
  // objective; x0 + 3 x2 + 3 x3 = 5 beside x0 + x1 + x2 + x3 <= 3e10, minimising x0 + x2 + x3) the
  // greedy equality heuristic runs without end, past the time limit, which it does not watch.
  args.insert(args.end(), {"-greedyHeuristic", "off"});
  if (beyondTolerance(p, feasibilityTolerance)) {
    args.insert(args.end(), {"-roundingHeuristic", "off", "-probingCuts", "off"});
    settings.farOut = true;
  }
#if defined(__SANITIZE_ADDRESS__)
  // The zero-half cut generator allocates and frees a very large list on every call; under
  // AddressSanitizer each of those costs fresh pages and a quarantine fill, which makes branch and
  // bound tens of times slower. Instrumented builds do without these cuts.
  args.insert(args.end(), {"-zeroHalfCuts", "off"});
#endif
  // No preprocessing: Cbc's loses optima (both sides of a row over a binary column, 2 <= 3 b + 4 z
  // <= 6, fix z at 0 and the best point left is called optimal), hands back points that break the
  // rows it was given or whose objective is not the one it reports, and takes feasible problems
  // for infeasible ones. A point found afterwards stands for what it claims.
  args.insert(args.end(), {"-preprocess", "off"});
  // No two-step rounding cuts over general integer columns: at the root of a problem over a
  // piecewise function of a general integer column (x in 1..6, 49 columns) they cut off the optimum
  // -28, raising the root's bound to -25.67, and -25 was called optimal.
  if (hasGeneralIntegers(solver)) args.insert(args.end(), {"-twoMirCuts", "off"});
  args.insert(args.end(), {"-solve", "-quit"});
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  CbcMain1(static_cast<int>(argv.size()), argv.data(), model, beforeSearch, data);
  // The search that the callbacks saw is gone.
  search.model = nullptr;
  run.search = nullptr;

  out.status = model.status();
  out.secondary = model.secondaryStatus();
  out.provenInfeasible = model.isProvenInfeasible();
  out.continuousUnbounded = model.isContinuousUnbounded() || out.secondary == 7;
  out.nodes = model.getNodeCount();
  out.iterations = model.getIterationCount();
  out.bound = model.getBestPossibleObjValue();
  const double* best =
      out.stoppedByCallback ? (out.atStop.empty() ? nullptr : out.atStop.data()) : model.bestSolution();
  // A set ties continuous columns together in a way that the solve at the integers does not know.
  const bool resolve = q.sos.empty();
  const double* found = best;
  std::vector<double> completed;
  if (best && !zeroObjective && resolve) {
    completed = atItsIntegers(solver, best, feasibilityTolerance,
                              out.stoppedByCallback ? NAN : model.getMinimizationObjValue());
    if (!completed.empty()) best = completed.data();
  }
  if (best) {
    if (std::vector<double> bounded = withinBounds(solver, best, feasibilityTolerance, resolve); !bounded.empty()) {
      completed = std::move(bounded);
      best = completed.data();
    }
    out.hasSolution = true;
    out.atRayBound = statement.atRayBound(best);
    out.x.assign(best, best + n);
    statement.settle(out.x);
    for (int k = 0; k < model.numberSavedSolutions(); ++k) {
      const double* s = model.savedSolution(k);
      if (s && !std::equal(s, s + n, found) && !std::equal(s, s + n, best)) {
        const std::vector<double> bounded = withinBounds(solver, s, feasibilityTolerance, resolve);
        if (bounded.empty())
          out.saved.emplace_back(s, s + n);
        else
          out.saved.emplace_back(bounded.begin(), bounded.begin() + n);
        statement.settle(out.saved.back());
        // Found after the stop.
        if (out.stoppedByCallback && objectiveImproves(p, out.saved.back(), out.x)) out.saved.pop_back();
      }
    }
  }
  return 0;
}

// Runs Cbc until its solution keeps the lazy constraints: Cbc may accept a heuristic's candidate
// without asking the lazy-constraint generator, so the solution is checked once more and the run
// repeated with the rows it missed, which `extra` keeps for later runs.
int runKeepingLazy(SvoProblem& p, const SolveContext& ctx, bool zeroObjective, CbcOutcome& out, CallbackRun& run,
                   std::vector<CutRow>& extra, double dualBound = 0) {
  for (;;) {
    out = CbcOutcome{};
    int rc = runCbc(p, ctx, zeroObjective, out, run, extra, RayBound, dualBound);
    if (rc) return rc;
    p.sol.nodecnt += out.nodes;
    p.sol.itcnt += out.iterations;
    p.env->ticks += static_cast<double>(out.iterations + out.nodes);
    if (!out.hasSolution || !run.hasLazy() || run.aborted || ctx.stopRequested() || ctx.timeUp()) return 0;
    std::vector<CutRow> missed = violatedRows(run.cutsAt(out.x.data(), true, true), out.x.data(), run.tolerance);
    if (missed.empty() || run.aborted) return 0;
    extra.insert(extra.end(), missed.begin(), missed.end());
  }
}

// Whether the continuous relaxation of the problem's MIP form is unbounded. Clp's simplex methods
// take some of these relaxations for infeasible ones; with the infinite bounds of the columns made
// finite, once at a large value and once at a far larger one, they solve, and an unbounded
// relaxation shows as two different optima.
int relaxationUnbounded(const SvoProblem& p, const SolveContext& ctx, bool& unbounded) {
  double optimum[2] = {0, 0};
  const double boxes[2] = {1e6, 1e8};
  for (int k = 0; k < 2; ++k) {
    MipSolver mip(p, ctx);
    int rc = mip.load(p, RayBound, false);
    if (rc) return rc;
    OsiClpSolverInterface& lp = mip.solver;
    for (int j = 0; j < lp.getNumCols(); ++j) {
      lp.setContinuous(j);
      if (lp.getColLower()[j] <= -COIN_DBL_MAX) lp.setColLower(j, -boxes[k]);
      if (lp.getColUpper()[j] >= COIN_DBL_MAX) lp.setColUpper(j, boxes[k]);
    }
    lp.initialSolve();
    if (!lp.isProvenOptimal()) {
      unbounded = false;
      return 0;
    }
    optimum[k] = lp.getObjValue();
  }
  unbounded = std::fabs(optimum[1] - optimum[0]) > 1e-6 * (1 + std::fabs(optimum[0]));
  return 0;
}

}  // namespace

bool hasInfiniteBound(const SvoProblem& p) {
  for (int j = 0; j < p.ncols(); ++j)
    if (p.lb[j] <= -SVO_INFBOUND || p.ub[j] >= SVO_INFBOUND) return true;
  return false;
}

namespace {

// The primal simplex's verdict (Clp's problem status) on the continuous relaxation of p's MIP
// form with `rows` added, run afresh (an infeasible verdict checked by resolveFromAFeasibleBasis),
// and at an optimum the largest magnitude of a column or row
// activity there (`reach`).
int primalRelaxation(const SvoProblem& p, const SolveContext& ctx, const std::vector<CutRow>& rows, int& verdict,
                     double& reach, std::vector<double>* optimum = nullptr) {
  MipSolver mip(p, ctx);
  int rc = mip.load(p, RayBound, false);
  if (rc) return rc;
  for (const CutRow& r : rows) addCutRow(mip.solver, r);
  ClpSimplex& lp = *mip.solver.getModelPtr();
  lp.primal();
  // As on the LP road, an infeasible verdict is checked from a feasible basis.
  if (lp.problemStatus() == 1 && !ctx.stopRequested() && !ctx.timeUp()) resolveFromAFeasibleBasis(lp);
  verdict = lp.problemStatus();
  reach = 0;
  if (verdict != 0) return 0;
  const double* x = lp.primalColumnSolution();
  const double* activity = lp.primalRowSolution();
  if (optimum != nullptr) optimum->assign(x, x + p.ncols());
  for (int j = 0; j < lp.numberColumns(); ++j) reach = std::max(reach, std::fabs(x[j]));
  for (int i = 0; i < lp.numberRows(); ++i) reach = std::max(reach, std::fabs(activity[i]));
  return 0;
}

}  // namespace

// Clp's dual simplex holds a column without a bound at an artificial bound (1e10) and calls a
// relaxation whose optimum lies far past it unbounded (max v over v <= 1e15).
int relaxationOptimum(const SvoProblem& p, const SolveContext& ctx, const std::vector<CutRow>& rows, bool& bounded,
                      double& reach) {
  int verdict = -1;
  const int rc = primalRelaxation(p, ctx, rows, verdict, reach);
  bounded = rc == 0 && verdict == 0;
  return rc;
}

void addCutRow(OsiSolverInterface& solver, const CutRow& r) {
  CoinPackedVector row(static_cast<int>(r.ind.size()), r.ind.data(), r.val.data());
  solver.addRow(row, r.sense == 'L' ? -COIN_DBL_MAX : r.rhs, r.sense == 'G' ? COIN_DBL_MAX : r.rhs);
}

std::vector<double> roundedAtIntegers(const OsiSolverInterface& solver, const double* x, bool& moved) {
  constexpr double Trace = 1e-9;
  const int columns = solver.getNumCols();
  std::vector<double> y(x, x + columns);
  moved = false;
  for (int j = 0; j < columns; ++j) {
    if (!solver.isInteger(j)) continue;
    y[static_cast<size_t>(j)] = std::round(x[j]);
    moved = moved || std::fabs(x[j] - y[static_cast<size_t>(j)]) > Trace;
  }
  return y;
}

bool solverHoldsAt(const OsiSolverInterface& solver, const std::vector<double>& y, double tol) {
  for (int j = 0; j < solver.getNumCols(); ++j) {
    const double v = y[static_cast<size_t>(j)];
    if (v < solver.getColLower()[j] - tol || v > solver.getColUpper()[j] + tol) return false;
  }
  std::vector<double> activity(static_cast<size_t>(solver.getNumRows()), 0.0);
  solver.getMatrixByRow()->times(y.data(), activity.data());
  for (int i = 0; i < solver.getNumRows(); ++i) {
    const double a = activity[static_cast<size_t>(i)];
    if (a < solver.getRowLower()[i] - tol || a > solver.getRowUpper()[i] + tol) return false;
  }
  return true;
}

std::vector<double> solvedAtIntegers(OsiSolverInterface& lp, const std::vector<double>& y, bool fromScratch) {
  const int columns = lp.getNumCols();
  for (int j = 0; j < columns; ++j) {
    if (!lp.isInteger(j)) continue;
    const double v = y[static_cast<size_t>(j)];
    if (v < lp.getColLower()[j] || v > lp.getColUpper()[j]) return {};
    lp.setColBounds(j, v, v);
  }
  if (fromScratch)
    lp.initialSolve();
  else
    lp.resolve();
  if (!lp.isProvenOptimal()) return {};
  std::vector<double> z(lp.getColSolution(), lp.getColSolution() + columns);
  for (int j = 0; j < columns; ++j)
    if (lp.isInteger(j)) z[static_cast<size_t>(j)] = y[static_cast<size_t>(j)];
  return z;
}

bool objectiveImproves(const SvoProblem& p, const std::vector<double>& x, const std::vector<double>& y,
                       double relative) {
  const double dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
  const double a = p.objectiveAt(y.data(), false), b = p.objectiveAt(x.data(), false);
  return dir * b < dir * a - relative * (1 + std::fabs(a));
}

std::vector<double> startPoint(const SvoProblem& p, double tolerance, double integerTolerance) {
  std::vector<double> best;
  if (p.hasGeneral() || !p.sos.empty()) return best;
  const size_t n = static_cast<size_t>(p.ncols());
  for (const MipStart& start : p.mipstarts) {
    std::vector<double> x(n, 0.0);
    std::vector<char> given(n, 0);
    for (const Entry& e : start.entries) {
      x[static_cast<size_t>(e.ind)] = e.val;
      given[static_cast<size_t>(e.ind)] = 1;
    }
    if (std::find(given.begin(), given.end(), 0) != given.end()) continue;
    if (!pointHolds(p, x, tolerance, integerTolerance) || !violatedRows(p.lazy, x.data(), tolerance).empty()) continue;
    if (best.empty() || objectiveImproves(p, x, best)) best = std::move(x);
  }
  return best;
}

int loadMipForm(const SvoProblem& p, double feasibilityTolerance, double rayBound, bool zeroObjective, MipForm& form,
                OsiClpSolverInterface& solver) {
  // The problem as branch and bound sees it: p with its general constraints stated by rows,
  // columns and sets, in a copy; p itself when it has none.
  form.statement.rayBound = rayBound;
  if (p.hasGeneral()) {
    copyProblem(p, form.q);
    stateGeneral(form.q, bigMLimit(feasibilityTolerance), form.statement);
    form.stated = &form.q;
  } else {
    form.stated = &p;
  }
  const SvoProblem& q = form.problem();
  // The solver takes the matrix with no room between columns (a packed copy only for the load when
  // the store has room).
  CoinData d;
  int rc = buildCoinData(q, true, false, d, true);
  if (rc) return rc;
  if (zeroObjective) std::fill(d.obj.begin(), d.obj.end(), 0.0);
  solver.loadProblem(q.ncols(), q.nrows(), d.start.data(), d.index, d.value, d.collb.data(), d.colub.data(),
                     d.obj.data(), d.rowlb.data(), d.rowub.data());
  // A row with no finite side binds nothing, but Cbc's mixed-integer rounding cuts take it for one
  // that binds and cut off feasible points with what they derive from it, up to calling a feasible
  // problem infeasible: branch and bound goes without such rows.
  std::vector<int> unbinding;
  for (int i = 0; i < q.nrows(); ++i)
    if (d.rowlb[static_cast<size_t>(i)] <= -COIN_DBL_MAX && d.rowub[static_cast<size_t>(i)] >= COIN_DBL_MAX)
      unbinding.push_back(i);
  if (!unbinding.empty()) solver.deleteRows(static_cast<int>(unbinding.size()), unbinding.data());
  for (int j = 0; j < q.ncols(); ++j) {
    char t = q.ctype[static_cast<size_t>(j)];
    if (t == 'I' || t == 'B' || t == 'N') solver.setInteger(j);
  }
  // A semi-continuous column x in {0} u [l, u] with l > 0 gets a binary z with l z <= x <= u z.
  const std::vector<double> switchBound = switchBounds(q);
  for (int j = 0; j < q.ncols(); ++j) {
    size_t jj = static_cast<size_t>(j);
    char t = q.ctype[jj];
    if ((t != 'S' && t != 'N') || q.lb[jj] <= 0) continue;
    solver.setColLower(j, 0.0);
    CoinPackedVector none;
    solver.addCol(none, 0.0, 1.0, 0.0);
    int z = solver.getNumCols() - 1;
    solver.setInteger(z);
    CoinPackedVector upper;
    upper.insert(j, 1.0);
    upper.insert(z, -switchBound[jj]);
    solver.addRow(upper, -COIN_DBL_MAX, 0.0);
    CoinPackedVector lower;
    lower.insert(j, 1.0);
    lower.insert(z, -q.lb[jj]);
    solver.addRow(lower, 0.0, COIN_DBL_MAX);
  }
  return 0;
}

MipSolver::MipSolver(const SvoProblem& p, const SolveContext& ctx) : form(p.env), log(ctx.env()), stop(&ctx) {
  solver.passInMessageHandler(&log);
  solver.getModelPtr()->passInEventHandler(&stop);
}

int MipSolver::load(const SvoProblem& p, double rayBound, bool zeroObjective) {
  return loadMipForm(p, p.env->params->getDouble(SVO_PARAM_FEASIBILITYTOL), rayBound, zeroObjective, form, solver);
}

double integerToleranceOf(const ParamValues& prm, const GeneralStatement& statement) {
  // M times the integrality tolerance stays within the feasibility tolerance.
  const double feasibilityTolerance = prm.getDouble(SVO_PARAM_FEASIBILITYTOL);
  double integerTolerance = std::max(prm.getDouble(SVO_PARAM_INTTOL), MinIntegerTolerance);
  if (statement.largestM > 0)
    integerTolerance =
        std::max(std::min(integerTolerance, feasibilityTolerance / statement.largestM), MinIntegerTolerance);
  return integerTolerance;
}

void storeMipSolution(SvoProblem& p, std::vector<double> x, const std::vector<std::vector<double>>& saved,
                      bool withQuad) {
  Solution& s = p.sol;
  const double dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
  s.x = std::move(x);
  s.hasx = true;
  s.pfeas = true;
  s.type = SVO_PRIMAL_SOLN;
  // A Q that a mixed-integer linear problem holds was not part of its search.
  s.objval = p.objectiveAt(s.x.data(), withQuad);
  s.pool.push_back(PoolSolution{s.objval, s.x});
  for (const auto& y : saved) s.pool.push_back(PoolSolution{p.objectiveAt(y.data(), withQuad), y});
  std::stable_sort(s.pool.begin(), s.pool.end(),
                   [dir](const PoolSolution& a, const PoolSolution& b) { return dir * a.objval < dir * b.objval; });
  sorvo::applyPoolFilters(p, s.pool);
}

void storeBestBound(SvoProblem& p, double bound, bool feasible) {
  Solution& s = p.sol;
  const double dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
  // Best bound in the problem's sense; without a bound, infinite in the optimisation direction.
  if (s.stat == SVO_MIP_OPTIMAL) {
    s.bestbound = feasible && std::fabs(bound) >= 1e50 ? s.objval : dir * bound + p.objoffset;
  } else if (std::fabs(bound) >= 1e50 || s.stat == SVO_MIP_UNBOUNDED) {
    s.bestbound = -dir * 1e75;
  } else {
    s.bestbound = dir * bound + p.objoffset;
  }
  if (feasible && dir * s.bestbound > dir * s.objval) s.bestbound = s.objval;
}

namespace {

int withSolution(bool feasible, int withOne, int without) { return feasible ? withOne : without; }

// Whether p's MIP form is a continuous problem: no integer, semi-continuous or semi-integer column,
// no special ordered set and no general constraint.
bool continuousForm(const SvoProblem& p) {
  if (!p.sos.empty() || p.hasGeneral()) return false;
  return std::all_of(p.ctype.begin(), p.ctype.end(), [](char t) { return t == 'C'; });
}

// Whether x (p's columns) keeps p's bounds and rows within 1e-9 of the largest magnitude among the
// bound or side and the terms of the row (far out, one unit in the last place exceeds any absolute
// tolerance).
bool farOutHolds(const SvoProblem& p, const std::vector<double>& x) {
  constexpr double Relative = 1e-9;
  if (x.size() != static_cast<size_t>(p.ncols())) return false;
  for (int j = 0; j < p.ncols(); ++j) {
    const double v = x[static_cast<size_t>(j)];
    if (v < p.lb[j] - Relative * (1 + std::fabs(p.lb[j])) || v > p.ub[j] + Relative * (1 + std::fabs(p.ub[j])))
      return false;
  }
  std::vector<double> largest(static_cast<size_t>(p.nrows()), 0.0);
  for (int j = 0; j < p.ncols(); ++j)
    for (const Entry& e : p.cols[static_cast<size_t>(j)]) {
      double& l = largest[static_cast<size_t>(e.ind)];
      l = std::max(l, std::fabs(e.val * x[static_cast<size_t>(j)]));
    }
  std::vector<double> ax;
  p.activities(x.data(), ax);
  for (int i = 0; i < p.nrows(); ++i) {
    double lo = 0, hi = 0;
    p.rowBounds(i, lo, hi);
    const double a = ax[static_cast<size_t>(i)];
    const double scale = 1 + largest[static_cast<size_t>(i)];
    if ((lo > -SVO_INFBOUND && a < lo - Relative * (scale + std::fabs(lo))) ||
        (hi < SVO_INFBOUND && a > hi + Relative * (scale + std::fabs(hi))))
      return false;
  }
  return true;
}

// Whether an integer column of p has an infinite bound.
bool integerWithoutBound(const SvoProblem& p) {
  for (int j = 0; j < p.ncols(); ++j)
    if (static_cast<size_t>(j) < p.ctype.size() && p.ctype[static_cast<size_t>(j)] == 'I' &&
        (p.lb[j] <= -SVO_INFBOUND || p.ub[j] >= SVO_INFBOUND))
      return true;
  return false;
}

// Cbc takes a value of an integer column for a whole number when it equals floor(x + 0.5), which
// the odd integers beyond 2^52 do not (x + 0.5 rounds to the even neighbour): a bound there ends the
// process on an assertion of probing or preprocessing, and a point there is taken for a fractional
// one. Whether an integer column of p can take such values: a finite bound of its own beyond 2^52
// in magnitude, or one that the rows give it over the other columns' bounds before they prove the
// problem infeasible. Semi-continuous and semi-integer columns are read over their hull, 0 included.
bool integerBeyondExactRange(const SvoProblem& p) {
  constexpr double Exact = 4503599627370496.0;  // 2^52
  const auto isInteger = [&](size_t j) { return p.ctype[j] == 'I' || p.ctype[j] == 'B' || p.ctype[j] == 'N'; };
  const auto beyond = [](double b) { return std::fabs(b) > Exact && std::fabs(b) < SVO_INFBOUND; };
  const size_t n = static_cast<size_t>(p.ncols());
  std::vector<double> lo(p.lb.begin(), p.lb.end()), hi(p.ub.begin(), p.ub.end());
  bool any = false;
  for (size_t j = 0; j < n; ++j) {
    if (p.ctype[j] == 'S' || p.ctype[j] == 'N') {
      lo[j] = std::min(lo[j], 0.0);
      hi[j] = std::max(hi[j], 0.0);
    }
    if (!isInteger(j)) continue;
    if (beyond(lo[j]) || beyond(hi[j])) return true;
    any = true;
  }
  if (!any || p.nrows() == 0) return false;
  bool found = false;
  tightenByRows(p, rowsOf(p), lo, hi, [&](int j) {
    const size_t jj = static_cast<size_t>(j);
    // Crossed bounds prove the problem infeasible, and further rounds over them drive the bounds
    // apart without limit: what the search makes of such a problem is its own answer.
    if (lo[jj] > hi[jj] + 1e-9 * (1 + std::fabs(hi[jj]))) return true;
    found = isInteger(jj) && (beyond(lo[jj]) || beyond(hi[jj]));
    return found;
  });
  return found;
}

}  // namespace

int optimizeMip(SvoProblem& p) {
  if (!p.isMipType() && !p.hasGeneral()) {
    bool qp = p.probtype == SVO_PROB_QP;
    return optimizeContinuous(p, 0, qp);
  }
  // A quadratic objective is searched over its QP relaxations; quadratic constraints are not taken.
  const bool quadratic = p.hasQuad() && p.probtype == SVO_PROB_MIQP;
  if (p.hasQuad() && !quadratic && p.probtype != SVO_PROB_MILP) return SVOERR_NOT_SUPPORTED;
  // Semi-continuous columns need a finite upper bound.
  for (int j = 0; j < p.ncols(); ++j) {
    char t = p.ctype[static_cast<size_t>(j)];
    if ((t == 'S' || t == 'N') && p.ub[static_cast<size_t>(j)] >= SVO_INFBOUND) return SVOERR_SEMICONT_NO_UB;
  }
  if (integerBeyondExactRange(p)) return SVOERR_INTEGER_RANGE;

  SolveContext ctx(p.env);
  p.sol = Solution{};
  Solution& s = p.sol;
  s.mip = true;
  s.method = SVO_ALG_MIP;
  if (ctx.stopRequested()) {
    s.stat = SVO_MIP_ABORT_INFEAS;
    return 0;
  }
  const double dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
  if (p.ncols() == 0) {
    // Rows over no columns: feasible exactly when every row admits 0.
    bool feasible = true;
    for (int i = 0; i < p.nrows(); ++i) {
      double lo, hi;
      p.rowBounds(i, lo, hi);
      if (lo > 1e-9 || hi < -1e-9) feasible = false;
    }
    s.stat = feasible ? SVO_MIP_OPTIMAL : SVO_MIP_INFEASIBLE;
    s.hasx = feasible;
    s.pfeas = feasible;
    s.objval = s.bestbound = p.objoffset;
    s.type = feasible ? SVO_PRIMAL_SOLN : SVO_NO_SOLN;
    if (feasible) s.pool.push_back(PoolSolution{s.objval, {}});
    return 0;
  }

  if (quadratic) return optimizeMiqp(p, ctx);
  if (p.env->callbacks.controlsTree()) return searchTree(p, ctx);
  // Cbc's heuristics take some candidates as incumbents before the lazy constraints have been
  // checked (the informational callbacks then read an incumbent that a lazy constraint later cuts
  // off): the library's own tree checks every candidate against the stored rows and the callback
  // first. Cbc keeps the problems the tree cannot branch.
  if (p.env->callbacks.lazy != nullptr || !p.lazy.empty()) {
    bool declined = false;
    const int rc = searchTree(p, ctx, &declined);
    if (!declined) return rc;
  }

  // The point the tree's search without the objective found, if it ran and found one.
  std::vector<double> treePoint;
  if (integerWithoutBound(p)) {
    // Cbc branches without end on integer columns without a bound where rows leave the relaxation
    // feasible along them and no integer point exists (2 x + 2 y between 1 and 1.5 in two rows,
    // or 2 x - 2 y + z = 1 with z in 0..0.5, over free integers x, y): the library's tree, whose
    // Gomory cuts and rows without an integer point close such problems at the root, is asked
    // first, within a small budget, whether there is a point at all.
    bool none = false;
    const int rc = treeFindsNoPoint(p, ctx, none, &treePoint);
    if (rc) return rc;
    if (none) {
      s.stat = SVO_MIP_INFEASIBLE;
      storeBestBound(p, COIN_DBL_MAX, false);
      return 0;
    }
  }

  CallbackRun run;
  run.env = p.env;
  run.p = &p;
  run.dir = dir;
  // Rows of lazy constraints that a solution of an earlier run violated (runKeepingLazy).
  std::vector<CutRow> extra;
  CbcOutcome out;
  int rc = runKeepingLazy(p, ctx, false, out, run, extra);
  if (rc) return rc;
  // Cbc's relaxations are solved by Clp's dual simplex, which calls some far-out optima unbounded
  // (relaxationOptimum). A relaxation with an optimum is searched again with the dual simplex's
  // artificial bound well past that optimum's reach, and the problem is not unbounded whatever that
  // search ends with.
  bool relaxationBounded = false;
  if (out.continuousUnbounded && !run.aborted && !ctx.stopRequested() && !ctx.timeUp()) {
    double reach = 0;
    rc = relaxationOptimum(p, ctx, {}, relaxationBounded, reach);
    if (rc) return rc;
    if (relaxationBounded) {
      rc = runKeepingLazy(p, ctx, false, out, run, extra, DualBoundMargin * reach);
      if (rc) return rc;
    }
  }
  // A problem whose form has no integer column is one LP for Cbc, solved by the dual simplex,
  // which far out calls some unbounded LPs optimal (max x0 + x1 over 2 x0 + x1 >= 1e15, x0 <= 1e15,
  // x1 >= 0 without an upper bound: "optimal" at x1 = 3.125e13), some optimal at a worse point, and
  // some infeasible ones optimal at a point far off their rows, as on the LP road. The primal simplex
  // run afresh tells the ray (Cbc's point is then a point of the unbounded problem), a better optimum
  // that holds, or that no feasible basis exists where Cbc's point breaks the rows.
  bool confirmedInfeasible = false;
  if (out.status == 0 && out.hasSolution && !out.continuousUnbounded && continuousForm(p) && !run.aborted &&
      !ctx.stopRequested() && !ctx.timeUp()) {
    int verdict = -1;
    double reach = 0;
    std::vector<double> optimum;
    rc = primalRelaxation(p, ctx, extra, verdict, reach, &optimum);
    if (rc) return rc;
    if (verdict == 2) {
      out.continuousUnbounded = true;
    } else if (verdict == 0 && farOutHolds(p, optimum) && objectiveImproves(p, optimum, out.x, 1e-9)) {
      out.x = std::move(optimum);
      out.saved.clear();
    } else if (verdict == 1 && !farOutHolds(p, out.x)) {
      out.hasSolution = false;
      out.saved.clear();
      out.provenInfeasible = true;
      confirmedInfeasible = true;
    }
  }
  // Whether x breaks a lazy constraint known so far (asking the callback, unless one stopped).
  auto breaksLazy = [&](const std::vector<double>& x) {
    return run.hasLazy() && (!violatedRows(extra, x.data(), run.tolerance).empty() ||
                             !violatedRows(run.lazyAdded, x.data(), run.tolerance).empty() ||
                             !violatedRows(run.cutsAt(x.data(), true, true), x.data(), run.tolerance).empty());
  };
  // After a callback asked to stop, the lazy-constraint callback is not asked again: only the
  // candidates it let pass are known to keep its rows.
  auto unconfirmed = [&](const std::vector<double>& x) {
    return breaksLazy(x) || (run.aborted && run.table().lazy != nullptr && !run.lazyPassedAt(x));
  };
  if (out.hasSolution && run.hasLazy()) {
    out.saved.erase(std::remove_if(out.saved.begin(), out.saved.end(), unconfirmed), out.saved.end());
    // A callback that added rows and asked to stop in the same call leaves Cbc with the candidate
    // those rows cut off, or with one that Cbc took unchecked: the best kept solution that the
    // callback let pass takes its place.
    if (run.aborted && unconfirmed(out.x)) {
      auto better = [&](const std::vector<double>& a, const std::vector<double>& b) {
        return objectiveImproves(p, a, b);
      };
      auto best = std::min_element(out.saved.begin(), out.saved.end(), better);
      out.hasSolution = best != out.saved.end();
      if (out.hasSolution) {
        out.x = *best;
        out.saved.erase(best);
      }
    }
  }
  s.nodeint = out.incumbentNode;
  bool widerFailed = false;
  if (out.hasSolution && out.atRayBound && !ctx.stopRequested() && !ctx.timeUp()) {
    // A statement column at its artificial bound: with a far larger bound, a better objective
    // tells an unbounded problem; the same one, an optimum that the bound did not cut. That run is
    // the library's own: no callback hears its search, which begins again without an incumbent
    // over values near 1e13. It keeps the stored rows, those the earlier runs missed and those the
    // lazy-constraint callback added.
    const CallbackTable none;
    CallbackRun probe;
    probe.env = p.env;
    probe.p = &p;
    probe.dir = dir;
    probe.callbacks = &none;
    std::vector<CutRow> learnt = extra;
    learnt.insert(learnt.end(), run.lazyAdded.begin(), run.lazyAdded.end());
    CbcOutcome wider;
    rc = runCbc(p, ctx, false, wider, probe, learnt, RayBound * 1e3);
    if (rc) return rc;
    const bool better = wider.hasSolution && objectiveImproves(p, wider.x, out.x, 1e-6);
    out.atRayBound = better || wider.continuousUnbounded;
    // The larger bound holds the solution: a run that ends without a point failed (Cbc has called
    // such problems infeasible over values near 1e13), and tells neither an optimum nor a ray.
    widerFailed = !wider.hasSolution && !wider.continuousUnbounded && wider.status == 0;
  }
  // Set when Cbc's verdict of infeasible is disproved by a point but the problem is not unbounded,
  // or when the run with the larger bound failed.
  bool failedWithPoint = widerFailed;
  if (!out.hasSolution && out.status == 0 && out.provenInfeasible && !confirmedInfeasible && !run.aborted &&
      !ctx.stopRequested() && !ctx.timeUp()) {
    // Cbc takes some unbounded problems for infeasible ones (min b - z, z >= 0 free above, and a
    // row -2.5 y <= -3; a column of an infinite bound that no row holds), and some whose points lie
    // far past the dual simplex's artificial bound (x0 + x1 >= 1e15 and 2 x0 + x1 <= 1e15 over
    // x0 >= 0, x1 >= -100, integers: the one point has x1 = 1e15). A point found without the
    // objective disproves the verdict. The primal simplex on the relaxation then tells a ray (an
    // unbounded problem, the point being one of its points) from an optimum, whose problem is
    // searched again with the artificial bound past the reach of that optimum and of the point.
    // Where the primal simplex tells neither, the relaxation with its infinite bounds made finite
    // tells an unbounded problem from one the optimiser failed on.
    CbcOutcome probe;
    rc = runCbc(p, ctx, true, probe, run, extra);
    if (rc) return rc;
    if (probe.hasSolution && functionsHold(p, probe.x, run.tolerance)) {
      int verdict = -1;
      double reach = 0;
      rc = primalRelaxation(p, ctx, extra, verdict, reach);
      if (rc) return rc;
      bool unbounded = verdict == 2;
      bool searched = false;
      if (verdict == 0 && !ctx.stopRequested() && !ctx.timeUp()) {
        for (const double v : probe.x) reach = std::max(reach, std::fabs(v));
        CbcOutcome again;
        rc = runKeepingLazy(p, ctx, false, again, run, extra, DualBoundMargin * reach);
        if (rc) return rc;
        searched = again.status == 0 && again.hasSolution && !again.provenInfeasible && !again.continuousUnbounded &&
                   !again.atRayBound && !run.aborted;
        if (searched) out = std::move(again);
      } else if (verdict != 2 && hasInfiniteBound(p)) {
        rc = relaxationUnbounded(p, ctx, unbounded);
        if (rc) return rc;
      }
      if (!searched) {
        out.hasSolution = true;
        out.x = probe.x;
        out.provenInfeasible = false;
        out.continuousUnbounded = unbounded;
        failedWithPoint = !unbounded;
      }
    }
  }
  if (!out.hasSolution && out.status == 0 && out.provenInfeasible && !confirmedInfeasible && !run.aborted &&
      !ctx.stopRequested() && !ctx.timeUp() && farOutHolds(p, treePoint)) {
    // Cbc, with the objective and without it, called these problems infeasible where the tree's
    // search for a point found one (2 x0 + 2 x1 + 3 x2 = 9e15 + 1 over integers from 0; the one
    // row -2 x1 = -4e11 beside three more near 1e11): the library's tree searches them.
    bool declined = false;
    rc = searchTree(p, ctx, &declined);
    if (rc || !declined) return rc;
  }
  bool stopped = ctx.stopRequested() || run.aborted;
  bool timeUp = ctx.timeUp();
  bool feasible = out.hasSolution;

  // A run cut short by the terminate flag or the time limit proves nothing: Cbc may take an
  // interrupted relaxation for an infeasible one.
  if (stopped) {
    s.stat = withSolution(feasible, SVO_MIP_ABORT_FEAS, SVO_MIP_ABORT_INFEAS);
  } else if (timeUp) {
    s.stat = withSolution(feasible, SVO_MIP_TIME_LIM_FEAS, SVO_MIP_TIME_LIM_INFEAS);
  } else if (failedWithPoint) {
    s.stat = SVO_MIP_FAIL_FEAS;
  } else if (out.status == 0 && out.provenInfeasible) {
    s.stat = SVO_MIP_INFEASIBLE;
    feasible = false;
  } else if (out.continuousUnbounded && relaxationBounded) {
    s.stat = withSolution(feasible, SVO_MIP_FAIL_FEAS, SVO_MIP_FAIL_INFEAS);
  } else if ((out.continuousUnbounded || out.atRayBound) && feasible) {
    s.stat = SVO_MIP_UNBOUNDED;
  } else if (out.continuousUnbounded) {
    // Unbounded relaxation: look for any integer point to tell unbounded from infeasible.
    CbcOutcome probe;
    rc = runKeepingLazy(p, ctx, true, probe, run, extra);
    if (rc) return rc;
    // Without the objective, Cbc has returned points where a function's value column does not take
    // the function's value, points that break a row (an informational callback's stops between
    // nodes made it keep one), and, when a callback stopped it, points that break a lazy
    // constraint: such a point proves nothing.
    if (probe.hasSolution && (!functionsHold(p, probe.x, run.tolerance) ||
                              !pointHolds(p, probe.x, run.tolerance, run.integerTolerance) || breaksLazy(probe.x))) {
      probe.hasSolution = false;
      probe.provenInfeasible = false;
    }
    if (run.aborted || ctx.stopRequested()) {
      // A callback or the terminate flag stopped the probe: the run ends as a stopped one.
      s.stat = withSolution(probe.hasSolution, SVO_MIP_ABORT_FEAS, SVO_MIP_ABORT_INFEAS);
      if (probe.hasSolution) out.x = probe.x;
      feasible = probe.hasSolution;
    } else if (probe.hasSolution) {
      s.stat = SVO_MIP_UNBOUNDED;
      out.x = probe.x;
      feasible = true;
    } else if (ctx.timeUp()) {
      s.stat = SVO_MIP_TIME_LIM_INFEAS;
    } else if (probe.status == 0 && probe.provenInfeasible) {
      s.stat = SVO_MIP_INFEASIBLE;
    } else {
      s.stat = SVO_MIP_INForUNBD;
    }
  } else if (out.status == 0) {
    if (feasible)
      s.stat = out.secondary == 2 ? SVO_MIP_OPTIMAL_TOL : SVO_MIP_OPTIMAL;
    else
      s.stat = SVO_MIP_INFEASIBLE;
  } else if (out.secondary == 4) {
    s.stat = withSolution(feasible, SVO_MIP_TIME_LIM_FEAS, SVO_MIP_TIME_LIM_INFEAS);
  } else if (out.status == 1 && (out.secondary == 3 || out.secondary == 8)) {
    s.stat = withSolution(feasible, SVO_MIP_NODE_LIM_FEAS, SVO_MIP_NODE_LIM_INFEAS);
  } else if (out.status == 1 && out.secondary == 6) {
    s.stat = feasible ? SVO_MIP_SOL_LIM : SVO_MIP_NODE_LIM_INFEAS;
  } else if (out.status == 5 || out.secondary == 5) {
    s.stat = withSolution(feasible, SVO_MIP_ABORT_FEAS, SVO_MIP_ABORT_INFEAS);
  } else {
    s.stat = withSolution(feasible, SVO_MIP_FAIL_FEAS, SVO_MIP_FAIL_INFEAS);
  }

  if (feasible) storeMipSolution(p, out.x, out.saved);
  storeBestBound(p, out.bound, feasible);
  return 0;
}

}  // namespace sorvo
