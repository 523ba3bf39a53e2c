// Mixed-integer optimisation of a convex quadratic objective: branch and bound over the
// continuous QP relaxations, each solved by Clp's primal QP simplex. A node is the bounds of the
// integer columns; the search dives depth first until it has an incumbent, then takes the node of
// least bound.
#include "callbacks.h"
#include "coin_support.h"
#include "general.h"
#include "mip_form.h"
#include "params.h"
#include "tree_state.h"

#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>
#include <CoinFinite.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace sorvo {
namespace {

struct QpNode {
  double bound = -COIN_DBL_MAX;  // of the parent's relaxation: minimisation form, no offset
  long long depth = 0;
  std::vector<double> lb, ub;  // of the integer columns
};

// How the search ended.
enum class QpEnding { Completed, Aborted, TimeUp, NodeLimit, SolutionLimit };

// The outcome of a node's relaxation.
enum class Relaxation { Optimal, Infeasible, Stopped, Failed };

class QpTree : public TreeState<QpNode> {
public:
  // `base` holds the QP relaxation, `feasibleBase` its linear rows and bounds without objective.
  QpTree(const SvoProblem& q, const SolveContext& ctx, CallbackRun& run, const ClpSimplex& base,
         const ClpSimplex& feasibleBase, double integerTolerance)
      : TreeState(*q.env->params, ctx, run, q.env->params->getInt(SVO_PARAM_NODELIMIT)),
        q_(q),
        base_(base),
        feasibleBase_(feasibleBase),
        integerTolerance_(integerTolerance),
        dir_(run.dir) {
    const ParamValues& prm = *q.env->params;
    solutionLimit_ = prm.getInt(SVO_PARAM_SOLLIMIT);
    tolerance_ = prm.getDouble(SVO_PARAM_FEASIBILITYTOL);
    for (int j = 0; j < q.ncols(); ++j) {
      const char t = q.ctype[static_cast<size_t>(j)];
      if (t == 'I' || t == 'B') integers_.push_back(j);
    }
  }

  QpEnding run();

  double bound() const override;

  bool failed() const { return failed_; }

private:
  double minForm(const double* x) const { return dir_ * (q_.objectiveAt(x, true) - q_.objoffset); }
  size_t chooseNode() const;
  void process(const QpNode& node);
  Relaxation solve(const QpNode& node, std::vector<double>& x, double& value);
  // Rounds the integer columns of x; the point when it satisfies bounds and rows, else false.
  bool rounded(std::vector<double>& x) const;
  void consider(std::vector<double> x);

  const SvoProblem& q_;
  const ClpSimplex& base_;
  const ClpSimplex& feasibleBase_;
  const double integerTolerance_;
  const double dir_;
  double tolerance_ = 1e-6;
  long long solutionLimit_ = 0;
  std::vector<int> integers_;
  long long solutions_ = 0;
  bool failed_ = false;
};

double QpTree::bound() const {
  double b = std::min(currentBound_, gapPruned_);
  for (const auto& node : open_) b = std::min(b, node->bound);
  if (hasIncumbent_) b = std::min(b, incumbent_);
  return b;
}

QpEnding QpTree::run() {
  auto root = std::make_unique<QpNode>();
  const double* lower = base_.columnLower();
  const double* upper = base_.columnUpper();
  for (int j : integers_) {
    // The integer columns' bounds are whole numbers from the start; a binary column lies in [0, 1].
    double lo = std::ceil(lower[j] - integerTolerance_), hi = std::floor(upper[j] + integerTolerance_);
    if (q_.ctype[static_cast<size_t>(j)] == 'B') {
      lo = std::max(lo, 0.0);
      hi = std::min(hi, 1.0);
    }
    if (lo > hi) return QpEnding::Completed;
    root->lb.push_back(lo);
    root->ub.push_back(hi);
  }
  open_.push_back(std::move(root));
  while (!open_.empty()) {
    if (stopNow()) break;
    if (nodes_ >= nodeLimit_) return QpEnding::NodeLimit;
    if (solutions_ >= solutionLimit_) return QpEnding::SolutionLimit;
    const size_t index = chooseNode();
    std::unique_ptr<QpNode> node = std::move(open_[index]);
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
    currentBound_ = node->bound;
    if (!prunedBy(node->bound)) {
      process(*node);
      ++nodes_;
      run_.afterNode();
    }
    currentBound_ = COIN_DBL_MAX;
  }
  if (run_.aborted || ctx_.stopRequested()) return QpEnding::Aborted;
  if (ctx_.timeUp()) return QpEnding::TimeUp;
  return QpEnding::Completed;
}

size_t QpTree::chooseNode() const {
  // Without an incumbent the last node made (a dive); with one the least bound, the deepest among
  // equal bounds.
  if (!hasIncumbent_) return open_.size() - 1;
  size_t choice = 0;
  for (size_t i = 1; i < open_.size(); ++i) {
    const QpNode& a = *open_[i];
    const QpNode& b = *open_[choice];
    if (a.bound < b.bound || (a.bound == b.bound && a.depth > b.depth)) choice = i;
  }
  return choice;
}

Relaxation QpTree::solve(const QpNode& node, std::vector<double>& x, double& value) {
  // Clp's primal QP simplex can take a node whose start is far from feasible for infeasible: a
  // feasible basis of the node's rows, found by the dual simplex without objective, is its start.
  // Every node starts from the loaded relaxations.
  ClpSimplex feasible(feasibleBase_);
  for (size_t k = 0; k < integers_.size(); ++k) feasible.setColumnBounds(integers_[k], node.lb[k], node.ub[k]);
  feasible.dual();
  iterations_ += feasible.numberIterations();
  if (feasible.problemStatus() != 0) {
    if (ctx_.stopRequested() || ctx_.timeUp()) return Relaxation::Stopped;
    return feasible.problemStatus() == 1 ? Relaxation::Infeasible : Relaxation::Failed;
  }
  auto prepared = [&] {
    auto model = std::make_unique<ClpSimplex>(base_);
    for (size_t k = 0; k < integers_.size(); ++k) model->setColumnBounds(integers_[k], node.lb[k], node.ub[k]);
    return model;
  };
  std::unique_ptr<ClpSimplex> model = prepared();
  const int n = feasible.numberColumns();
  const int m = feasible.numberRows();
  model->createStatus();
  std::copy(feasible.primalColumnSolution(), feasible.primalColumnSolution() + n, model->primalColumnSolution());
  for (int j = 0; j < n; ++j) model->setColumnStatus(j, feasible.getColumnStatus(j));
  // Rows the QP has beyond the linear ones hold single columns: their slacks are basic.
  for (int i = 0; i < model->numberRows(); ++i)
    model->setRowStatus(i, i < m ? feasible.getRowStatus(i) : ClpSimplex::basic);
  model->primal(1);
  iterations_ += model->numberIterations();
  if (model->problemStatus() != 0 && !ctx_.stopRequested() && !ctx_.timeUp()) {
    // Once more by the barrier method.
    model = prepared();
    ClpSolve options;
    options.setSolveType(ClpSolve::useBarrier);
    options.setPresolveType(ClpSolve::presolveOff);
    model->initialSolve(options);
    iterations_ += model->numberIterations();
  }
  if (model->problemStatus() == 0) {
    const double* xs = model->primalColumnSolution();
    x.assign(xs, xs + q_.ncols());
    value = minForm(x.data());
    return Relaxation::Optimal;
  }
  if (ctx_.stopRequested() || ctx_.timeUp()) return Relaxation::Stopped;
  return Relaxation::Failed;
}

bool QpTree::rounded(std::vector<double>& x) const {
  for (size_t k = 0; k < integers_.size(); ++k) {
    const size_t j = static_cast<size_t>(integers_[k]);
    x[j] = std::round(x[j]);
  }
  for (int j = 0; j < q_.ncols(); ++j) {
    const size_t jj = static_cast<size_t>(j);
    if (x[jj] < q_.lb[jj] - tolerance_ || x[jj] > q_.ub[jj] + tolerance_) return false;
  }
  return rowsHold(q_, x, tolerance_);
}

void QpTree::consider(std::vector<double> x) {
  const double value = minForm(x.data());
  if (hasIncumbent_ && value >= incumbent_) {
    saved_.push_back(std::move(x));
    return;
  }
  if (hasIncumbent_) saved_.push_back(std::move(best_));
  best_ = std::move(x);
  incumbent_ = value;
  hasIncumbent_ = true;
  incumbentNode_ = nodes_;
  ++solutions_;
}

void QpTree::process(const QpNode& node) {
  std::vector<double> x;
  double value = 0;
  switch (solve(node, x, value)) {
    case Relaxation::Optimal:
      break;
    case Relaxation::Failed:
      failed_ = true;
      return;
    default:
      return;
  }
  if (prunedBy(value)) return;
  // The most fractional integer column.
  int branchOn = -1;
  double most = 0;
  for (size_t k = 0; k < integers_.size(); ++k) {
    const double v = x[static_cast<size_t>(integers_[k])];
    const double away = std::min(v - std::floor(v), std::ceil(v) - v);
    if (away > integerTolerance_ && away > most) {
      most = away;
      branchOn = static_cast<int>(k);
    }
  }
  std::vector<double> point = x;
  if (rounded(point)) consider(std::move(point));
  if (branchOn < 0) return;
  const size_t k = static_cast<size_t>(branchOn);
  const double v = x[static_cast<size_t>(integers_[k])];
  auto child = [&](bool up) {
    auto c = std::make_unique<QpNode>(node);
    c->bound = value;
    c->depth = node.depth + 1;
    if (up)
      c->lb[k] = std::ceil(v);
    else
      c->ub[k] = std::floor(v);
    return c;
  };
  // The side nearer the relaxation's value is dived into first (it is made last).
  const bool upFirst = v - std::floor(v) >= 0.5;
  open_.push_back(child(!upFirst));
  open_.push_back(child(upFirst));
}

int miqpWithSolution(bool feasible, int withOne, int without) { return feasible ? withOne : without; }

// A relaxation that falls without bound: the problem is unbounded when it has an integer point,
// which a search for any point over the linear rows tells.
int settleUnbounded(SvoProblem& p, const SolveContext& ctx) {
  SvoProblem r(p.env);
  copyProblem(p, r);
  r.q.assign(r.q.size(), {});
  std::fill(r.obj.begin(), r.obj.end(), 0.0);
  r.probtype = SVO_PROB_MILP;
  int rc = optimizeMip(r);
  if (rc) return rc;
  Solution& s = p.sol;
  s.nodecnt += r.sol.nodecnt;
  s.itcnt += r.sol.itcnt;
  if (r.sol.hasx) {
    s.stat = SVO_MIP_UNBOUNDED;
    storeMipSolution(p, r.sol.x, {}, true);
  } else if (r.sol.stat == SVO_MIP_INFEASIBLE) {
    s.stat = SVO_MIP_INFEASIBLE;
  } else if (ctx.stopRequested()) {
    s.stat = SVO_MIP_ABORT_INFEAS;
  } else if (ctx.timeUp()) {
    s.stat = SVO_MIP_TIME_LIM_INFEAS;
  } else {
    s.stat = SVO_MIP_INForUNBD;
  }
  storeBestBound(p, -COIN_DBL_MAX, r.sol.hasx);
  return 0;
}

}  // namespace

int optimizeMiqp(SvoProblem& p, const SolveContext& ctx) {
  if (!quadraticIsConvex(p)) return SVOERR_Q_NOT_CONVEX;
  CallbackRun run;
  run.env = p.env;
  run.p = &p;
  run.dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
  // The tree has no rows of its own to give lazy constraints, cuts or the control callbacks.
  if (!p.sos.empty() || run.controlsSearch() || p.env->callbacks.controlsTree()) return SVOERR_NOT_SUPPORTED;
  for (char t : p.ctype)
    if (t == 'S' || t == 'N') return SVOERR_NOT_SUPPORTED;
  const ParamValues& prm = *p.env->params;
  const double feasibilityTolerance = prm.getDouble(SVO_PARAM_FEASIBILITYTOL);

  // The relaxation: a continuous copy with the general constraints stated by rows and columns.
  SvoProblem q(p.env);
  copyProblem(p, q);
  q.probtype = SVO_PROB_QP;
  GeneralStatement statement;
  if (q.hasGeneral()) {
    stateGeneral(q, bigMLimit(feasibilityTolerance), statement);
    if (!q.sos.empty()) return SVOERR_NOT_SUPPORTED;
  }
  LogHandler log(p.env);
  if (hasDescentDirection(q, ctx, log)) return settleUnbounded(p, ctx);
  ClpSimplex base, feasibleBase;
  int rc = setUpContinuous(base, q, true, ctx, log);
  if (!rc) rc = setUpContinuous(feasibleBase, q, false, ctx, log);
  if (rc) return rc;
  for (int j = 0; j < feasibleBase.numberColumns(); ++j) feasibleBase.setObjectiveCoefficient(j, 0.0);
  run.tolerance = feasibilityTolerance;
  run.integerTolerance = integerToleranceOf(prm, statement);

  Solution& s = p.sol;
  QpEnding ending;
  double bound;
  bool failed;
  std::vector<double> x;
  std::vector<std::vector<double>> saved;
  {
    QpTree tree(q, ctx, run, base, feasibleBase, run.integerTolerance);
    run.search = &tree;
    ending = tree.run();
    run.search = nullptr;
    s.nodecnt += tree.nodeCount();
    s.itcnt += tree.iterations();
    p.env->ticks += static_cast<double>(tree.iterations() + tree.nodeCount());
    s.nodeint = tree.incumbentNode();
    bound = ending == QpEnding::Completed ? tree.finalBound() : tree.bound();
    failed = tree.failed();
    if (tree.hasIncumbent()) {
      x = tree.best();
      saved = tree.saved();
    }
  }
  // The solutions in p's columns.
  const size_t n = static_cast<size_t>(p.ncols());
  const bool feasible = !x.empty();
  if (feasible) {
    x.resize(n);
    statement.settle(x);
    for (auto& y : saved) {
      y.resize(n);
      statement.settle(y);
    }
  }
  switch (ending) {
    case QpEnding::Completed:
      // A node whose relaxation Clp could not solve leaves the search without proof.
      if (failed)
        s.stat = miqpWithSolution(feasible, SVO_MIP_FAIL_FEAS, SVO_MIP_FAIL_INFEAS);
      else
        s.stat = feasible ? SVO_MIP_OPTIMAL : SVO_MIP_INFEASIBLE;
      break;
    case QpEnding::Aborted:
      s.stat = miqpWithSolution(feasible, SVO_MIP_ABORT_FEAS, SVO_MIP_ABORT_INFEAS);
      break;
    case QpEnding::TimeUp:
      s.stat = miqpWithSolution(feasible, SVO_MIP_TIME_LIM_FEAS, SVO_MIP_TIME_LIM_INFEAS);
      break;
    case QpEnding::NodeLimit:
      s.stat = miqpWithSolution(feasible, SVO_MIP_NODE_LIM_FEAS, SVO_MIP_NODE_LIM_INFEAS);
      break;
    case QpEnding::SolutionLimit:
      s.stat = SVO_MIP_SOL_LIM;
      break;
  }
  if (feasible) storeMipSolution(p, x, saved, true);
  storeBestBound(p, bound, feasible);
  return 0;
}

}  // namespace sorvo
