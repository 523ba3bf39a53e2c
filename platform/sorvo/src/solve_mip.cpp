// Mixed-integer optimisation through Cbc's standard driver.
#include "callbacks.h"
#include "coin_support.h"
#include "general.h"
#include "params.h"

#include <CbcEventHandler.hpp>
#include <CbcModel.hpp>
#include <CbcSOS.hpp>
#include <CbcSolver.hpp>
#include <CglCutGenerator.hpp>
#include <ClpSimplex.hpp>
#include <CoinFinite.hpp>
#include <CoinPackedVector.hpp>
#include <OsiAuxInfo.hpp>
#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>

#include <algorithm>
#include <cmath>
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
};

// What the callbacks of one branch and bound share: the registered functions, the problem's
// lazy constraints and user cuts, the search they see and whether one of them asked to stop.
struct CallbackRun {
  SvoEnvironment* env = nullptr;
  const SvoProblem* p = nullptr;
  double dir = 1.0;
  double tolerance = 1e-6;
  double integerTolerance = 1e-6;
  const CbcModel* model = nullptr;
  int columns = 0;  // of the search's own solver
  bool aborted = false;

  const CallbackTable& table() const { return env->callbacks; }
  bool hasLazy() const { return !p->lazy.empty() || table().lazy != nullptr; }
  bool hasUserCuts() const { return !p->userCuts.empty() || table().userCut != nullptr; }
  bool controlsSearch() const { return hasLazy() || hasUserCuts(); }

  // The informational and MIP callbacks after a node.
  void afterNode() {
    const CallbackTable& t = table();
    if (t.info == nullptr && t.mip == nullptr) return;
    CallbackCall call;
    call.problem = p;
    call.model = model;
    call.dir = dir;
    CurrentCall current(&call);
    if (t.info != nullptr && t.info(env, &call, SVO_CALLBACK_MIP, t.infoHandle) != 0) aborted = true;
    if (!aborted && t.mip != nullptr && t.mip(env, &call, SVO_CALLBACK_MIP, t.mipHandle) != 0) aborted = true;
  }

  // The rows x must satisfy: the stored rows it violates, then the rows the callback adds (the
  // lazy-constraint callback sees integral candidates only).
  std::vector<CutRow> cutsAt(const double* x, bool lazy, bool integral) {
    std::vector<CutRow> rows = violatedRows(lazy ? p->lazy : p->userCuts, x, tolerance);
    SVOCONTROLCALLBACKFUNC* f = lazy ? table().lazy : table().userCut;
    if (f == nullptr || (lazy && !integral) || aborted) return rows;
    CallbackCall call;
    call.problem = p;
    call.model = model;
    call.dir = dir;
    call.x = x;
    call.objval = p->objectiveAt(x, false);
    call.cuts = &rows;
    CurrentCall current(&call);
    int action = 0;
    if (f(env, &call, lazy ? SVO_CALLBACK_MIP_CUT_FEAS : SVO_CALLBACK_MIP_CUT_LOOP,
          lazy ? table().lazyHandle : table().userCutHandle, &action) != 0)
      aborted = true;
    return rows;
  }

  bool integralAt(const double* x) const {
    for (int j = 0; j < p->ncols(); ++j) {
      char t = p->ctype[static_cast<size_t>(j)];
      if ((t == 'I' || t == 'B' || t == 'N') && std::fabs(x[j] - std::round(x[j])) > integerTolerance) return false;
    }
    return true;
  }
};

// Stops Cbc once the terminate flag is set, the time is up or a callback asked to stop; runs the
// informational callbacks after each node and notes where the incumbent was found.
class CbcStopHandler : public CbcEventHandler {
public:
  CbcStopHandler(const SolveContext* ctx, long long* incumbentNode, CallbackRun* run)
      : ctx_(ctx), incumbentNode_(incumbentNode), run_(run) {}
  CbcStopHandler(const CbcStopHandler& other) = default;
  CbcStopHandler& operator=(const CbcStopHandler&) = default;
  CbcEventHandler* clone() const override { return new CbcStopHandler(*this); }
  CbcAction event(CbcEvent whichEvent) override {
    if ((whichEvent == solution || whichEvent == heuristicSolution) && model_) *incumbentNode_ = model_->getNodeCount();
    // Sub-searches of heuristics report their own nodes: callbacks follow the main search only.
    if (model_ != nullptr && model_->parentModel() == nullptr) {
      run_->model = model_;
      if (whichEvent == node) run_->afterNode();
    }
    if (ctx_->stopRequested() || ctx_->timeUp() || run_->aborted) return stop;
    return noAction;
  }

private:
  const SolveContext* ctx_;
  long long* incumbentNode_;
  CallbackRun* run_;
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

int noCallback(CbcModel*, int) { return 0; }

int runCbc(const SvoProblem& p, const SolveContext& ctx, bool zeroObjective, CbcOutcome& out, CallbackRun& run,
           const std::vector<CutRow>& extraRows, double rayBound = RayBound) {
  const ParamValues& prm = *ctx.env()->params;
  const double feasibilityTolerance = prm.getDouble(SVO_PARAM_FEASIBILITYTOL);
  // The problem as Cbc sees it: p with its general constraints stated by rows, columns and sets.
  SvoProblem q(p.env);
  copyProblem(p, q);
  GeneralStatement statement;
  statement.rayBound = rayBound;
  stateGeneral(q, bigMLimit(feasibilityTolerance), statement);
  CoinData d;
  int rc = buildCoinData(q, true, false, d);
  if (rc) return rc;
  if (zeroObjective) std::fill(d.obj.begin(), d.obj.end(), 0.0);
  const int n = p.ncols();

  LogHandler log(ctx.env());
  ClpStopHandler clpStop(&ctx);
  OsiClpSolverInterface solver;
  solver.passInMessageHandler(&log);
  solver.getModelPtr()->passInEventHandler(&clpStop);
  solver.loadProblem(q.ncols(), q.nrows(), d.start.data(), d.index.empty() ? nullptr : d.index.data(),
                     d.value.empty() ? nullptr : d.value.data(), d.collb.data(), d.colub.data(), d.obj.data(),
                     d.rowlb.data(), d.rowub.data());
  for (int j = 0; j < q.ncols(); ++j) {
    char t = q.ctype[static_cast<size_t>(j)];
    if (t == 'I' || t == 'B' || t == 'N') solver.setInteger(j);
  }
  // A semi-continuous column x in {0} u [l, u] with l > 0 gets a binary z with l z <= x <= u z.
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
    upper.insert(z, -q.ub[jj]);
    solver.addRow(upper, -COIN_DBL_MAX, 0.0);
    CoinPackedVector lower;
    lower.insert(j, 1.0);
    lower.insert(z, -q.lb[jj]);
    solver.addRow(lower, 0.0, COIN_DBL_MAX);
  }

  // Rows that earlier runs found violated at their solution.
  for (const CutRow& r : extraRows) {
    CoinPackedVector row(static_cast<int>(r.ind.size()), r.ind.data(), r.val.data());
    solver.addRow(row, r.sense == 'L' ? -COIN_DBL_MAX : r.rhs, r.sense == 'G' ? COIN_DBL_MAX : r.rhs);
  }
  run.columns = solver.getNumCols();
  // With lazy constraints an integral relaxation is a solution only once the cuts hold.
  OsiBabSolver lazyMode(4);
  if (run.hasLazy()) solver.setAuxiliaryInfo(&lazyMode);

  CbcModel model(solver);
  model.passInMessageHandler(&log);
  CbcStopHandler cbcStop(&ctx, &out.incumbentNode, &run);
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
      objects.push_back(sets.back().get());
    }
    model.addObjects(static_cast<int>(objects.size()), objects.data());
  }

  // M times the integrality tolerance stays within the feasibility tolerance.
  double integerTolerance = std::max(prm.getDouble(SVO_PARAM_INTTOL), MinIntegerTolerance);
  if (statement.largestM > 0)
    integerTolerance =
        std::max(std::min(integerTolerance, feasibilityTolerance / statement.largestM), MinIntegerTolerance);
  run.tolerance = feasibilityTolerance;
  run.integerTolerance = integerTolerance;

  CbcSolverUsefulData data;
  CbcMain0(model, data);
  std::vector<std::string> args = {"sorvo", "-log",
                                   std::to_string(std::min<long long>(prm.getInt(SVO_PARAM_LOGLEVEL), 4))};
  double left = ctx.remaining();
  if (left < 1e30) {
    args.insert(args.end(), {"-seconds", exactText(std::max(left, 1e-3)), "-timeMode", "elapsed"});
  }
  args.insert(args.end(), {"-ratioGap", exactText(prm.getDouble(SVO_PARAM_MIPGAP)), "-allowableGap",
                           exactText(prm.getDouble(SVO_PARAM_MIPABSGAP)), "-integerTolerance",
                           exactText(integerTolerance), "-primalTolerance", exactText(feasibilityTolerance)});
  args.insert(args.end(), {"-randomCbcSeed", std::to_string(prm.getInt(SVO_PARAM_RANDOMSEED))});
  long long nodeLimit = prm.getInt(SVO_PARAM_NODELIMIT);
  if (nodeLimit < 2147483647LL) args.insert(args.end(), {"-maxNodes", std::to_string(nodeLimit)});
  long long solLimit = prm.getInt(SVO_PARAM_SOLLIMIT);
  if (solLimit < 2147483647LL) args.insert(args.end(), {"-maxSolutions", std::to_string(solLimit)});
  if (prm.getInt(SVO_PARAM_CUTS) < 0) args.insert(args.end(), {"-cutsOnOff", "off"});
  if (prm.getInt(SVO_PARAM_HEURISTICS) < 0) args.insert(args.end(), {"-heuristicsOnOff", "off"});
#if defined(__SANITIZE_ADDRESS__)
  // The zero-half cut generator allocates and frees a very large list on every call; under
  // AddressSanitizer each of those costs fresh pages and a quarantine fill, which makes branch and
  // bound tens of times slower. Instrumented builds do without these cuts.
  args.insert(args.end(), {"-zeroHalfCuts", "off"});
#endif
  // Callbacks see the problem's own columns: no preprocessing then.
  if (!q.sos.empty() || prm.getInt(SVO_PARAM_PRESOLVE) == 0 || run.controlsSearch())
    args.insert(args.end(), {"-preprocess", "off"});
  args.insert(args.end(), {"-solve", "-quit"});
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  CbcMain1(static_cast<int>(argv.size()), argv.data(), model, noCallback, data);
  // The search that the callbacks saw is gone.
  run.model = nullptr;

  out.status = model.status();
  out.secondary = model.secondaryStatus();
  out.provenInfeasible = model.isProvenInfeasible();
  out.continuousUnbounded = model.isContinuousUnbounded() || out.secondary == 7;
  out.nodes = model.getNodeCount();
  out.iterations = model.getIterationCount();
  out.bound = model.getBestPossibleObjValue();
  const double* best = model.bestSolution();
  if (best) {
    out.hasSolution = true;
    out.atRayBound = statement.atRayBound(best);
    out.x.assign(best, best + n);
    statement.settle(out.x);
    for (int k = 0; k < model.numberSavedSolutions(); ++k) {
      const double* s = model.savedSolution(k);
      if (s && !std::equal(s, s + n, best)) {
        out.saved.emplace_back(s, s + n);
        statement.settle(out.saved.back());
      }
    }
  }
  return 0;
}

int withSolution(bool feasible, int withOne, int without) { return feasible ? withOne : without; }

}  // namespace

int optimizeMip(SvoProblem& p) {
  if (!p.isMipType() && !p.hasGeneral()) {
    bool qp = p.probtype == SVO_PROB_QP;
    return optimizeContinuous(p, 0, qp);
  }
  if (p.hasQuad() && p.probtype != SVO_PROB_MILP) return SVOERR_NOT_SUPPORTED;
  // Semi-continuous columns need a finite upper bound.
  for (int j = 0; j < p.ncols(); ++j) {
    char t = p.ctype[static_cast<size_t>(j)];
    if ((t == 'S' || t == 'N') && p.ub[static_cast<size_t>(j)] >= SVO_INFBOUND) return SVOERR_SEMICONT_NO_UB;
  }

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

  CallbackRun run;
  run.env = p.env;
  run.p = &p;
  run.dir = dir;
  // Rows of lazy constraints that a solution of an earlier run violated: Cbc may accept a
  // heuristic's candidate without asking the lazy-constraint generator, so every solution is
  // checked once more and the run repeated with the rows it missed.
  std::vector<CutRow> extra;
  CbcOutcome out;
  for (;;) {
    out = CbcOutcome{};
    int rc = runCbc(p, ctx, false, out, run, extra);
    if (rc) return rc;
    s.nodecnt += out.nodes;
    s.itcnt += out.iterations;
    p.env->ticks += static_cast<double>(out.iterations + out.nodes);
    if (!out.hasSolution || !run.hasLazy() || run.aborted || ctx.stopRequested() || ctx.timeUp()) break;
    std::vector<CutRow> missed = violatedRows(run.cutsAt(out.x.data(), true, true), out.x.data(), run.tolerance);
    if (missed.empty() || run.aborted) break;
    extra.insert(extra.end(), missed.begin(), missed.end());
  }
  if (out.hasSolution && run.hasLazy()) {
    auto violates = [&](const std::vector<double>& x) {
      return !violatedRows(extra, x.data(), run.tolerance).empty() ||
             !violatedRows(run.cutsAt(x.data(), true, true), x.data(), run.tolerance).empty();
    };
    out.saved.erase(std::remove_if(out.saved.begin(), out.saved.end(), violates), out.saved.end());
  }
  s.nodeint = out.incumbentNode;
  int rc = 0;
  if (out.hasSolution && out.atRayBound && !ctx.stopRequested() && !ctx.timeUp()) {
    // A statement column at its artificial bound: with a far larger bound, a better objective
    // tells an unbounded problem; the same one, an optimum that the bound did not cut.
    CbcOutcome wider;
    rc = runCbc(p, ctx, false, wider, run, extra, RayBound * 1e3);
    if (rc) return rc;
    double a = p.objectiveAt(out.x.data(), false), b = p.objectiveAt(wider.x.data(), false);
    bool better = wider.hasSolution && dir * b < dir * a - 1e-6 * (1 + std::fabs(a));
    out.atRayBound = better || wider.continuousUnbounded;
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
  } else if (out.status == 0 && out.provenInfeasible) {
    s.stat = SVO_MIP_INFEASIBLE;
    feasible = false;
  } else if ((out.continuousUnbounded || out.atRayBound) && feasible) {
    s.stat = SVO_MIP_UNBOUNDED;
  } else if (out.continuousUnbounded) {
    // Unbounded relaxation: look for any integer point to tell unbounded from infeasible.
    CbcOutcome probe;
    rc = runCbc(p, ctx, true, probe, run, extra);
    if (rc) return rc;
    if (probe.hasSolution) {
      s.stat = SVO_MIP_UNBOUNDED;
      out.x = probe.x;
      feasible = true;
    } else if (ctx.stopRequested()) {
      s.stat = SVO_MIP_ABORT_INFEAS;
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

  if (feasible) {
    s.x = out.x;
    s.hasx = true;
    s.pfeas = true;
    s.type = SVO_PRIMAL_SOLN;
    // Only a mixed-integer linear problem reaches Cbc: a Q it holds was not part of the solve.
    s.objval = p.objectiveAt(s.x.data(), false);
    s.pool.push_back(PoolSolution{s.objval, s.x});
    for (auto& x : out.saved) s.pool.push_back(PoolSolution{p.objectiveAt(x.data(), false), x});
    std::stable_sort(s.pool.begin(), s.pool.end(),
                     [dir](const PoolSolution& a, const PoolSolution& b) { return dir * a.objval < dir * b.objval; });
    sorvo::applyPoolFilters(p, s.pool);
  }
  // Best bound in the problem's sense; without a bound, infinite in the optimisation direction.
  if (s.stat == SVO_MIP_OPTIMAL) {
    s.bestbound = feasible && std::fabs(out.bound) >= 1e50 ? s.objval : dir * out.bound + p.objoffset;
  } else if (std::fabs(out.bound) >= 1e50 || s.stat == SVO_MIP_UNBOUNDED) {
    s.bestbound = -dir * 1e75;
  } else {
    s.bestbound = dir * out.bound + p.objoffset;
  }
  if (feasible && dir * s.bestbound > dir * s.objval) s.bestbound = s.objval;
  return 0;
}

}  // namespace sorvo
