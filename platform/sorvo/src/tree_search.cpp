// Branch and bound in the library's own tree of nodes, for the control callbacks: branch,
// node selection, heuristic, incumbent and solve callbacks see and steer every node, and nodes
// carry the user data of the children that branch callbacks make. Node relaxations are solved by
// Clp through its OSI interface, or by a solve callback on the node problem it is handed; a node
// is its column bounds and the rows of the branches that lead to it.
#include "callbacks.h"
#include "coin_support.h"
#include "mip_form.h"
#include "tree_state.h"

#include <CglGomory.hpp>
#include <ClpSimplex.hpp>
#include <CoinPackedVector.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_set>
#include <vector>

namespace sorvo {
namespace {

constexpr int CutRoundsPerNode = 20;
// Rounds of Gomory cuts at a node.
constexpr int GomoryRoundsPerNode = 5;

struct TreeNode {
  NodeView view;
  double bound = -COIN_DBL_MAX;  // relaxation objective of the parent: minimisation form, no offset
  std::vector<double> lb, ub;    // of the solver's columns
  std::vector<CutRow> rows;      // of the branches from the root
  // The library's branch that made the node: its column (-1: none), side ('U' down, 'L' up), the
  // distance of the parent's value from the new bound and the parent's relaxation objective.
  int branched = -1;
  char side = 'U';
  double distance = 0;
  double parentValue = 0;
};

// The relaxation the solver holds, as a problem of the environment in the problem's sense: the
// solver's columns (the problem's first, with their names) and rows, the node's bounds, no
// integrality. Rebuilt for every call that asks for it.
class NodeProblem : public NodeLpSource {
public:
  NodeProblem(const SvoProblem& p, const OsiClpSolverInterface& solver, double dir)
      : p_(p), solver_(solver), dir_(dir) {}
  NodeProblem(const NodeProblem&) = delete;
  NodeProblem& operator=(const NodeProblem&) = delete;
  ~NodeProblem() override { drop(); }

  void newCall() override { current_ = false; }
  SvoProblem* nodeLp() override {
    if (!current_ || !live()) build();
    return lp_;
  }
  // The problem handed out in the current call, null when none was.
  SvoProblem* handedOut() const { return current_ && live() ? lp_ : nullptr; }

private:
  bool live() const { return lp_ != nullptr && isLiveProblem(p_.env, lp_); }
  void drop();
  void build();
  // Copies the solver's relaxation into lp.
  void fill(SvoProblem& lp) const;

  const SvoProblem& p_;
  const OsiClpSolverInterface& solver_;
  const double dir_;
  SvoProblem* lp_ = nullptr;
  bool current_ = false;
};

void NodeProblem::drop() {
  // A callback may have freed it (SVOLfreeprob).
  if (live()) {
    p_.env->problems.erase(lp_);
    delete lp_;
  }
  lp_ = nullptr;
  current_ = false;
}

void NodeProblem::build() {
  drop();
  // The copy is made when the callback first uses the problem: a call that only receives it
  // costs nothing.
  auto lp = std::make_unique<SvoProblem>(p_.env);
  lp->deferred = [this](SvoProblem& q) { fill(q); };
  lp_ = lp.get();
  p_.env->problems.insert(lp.release());
  current_ = true;
}

void NodeProblem::fill(SvoProblem& lp) const {
  lp.name = p_.name;
  lp.objsen = p_.objsen;
  lp.objoffset = p_.objoffset;
  const int n = solver_.getNumCols();
  const int m = solver_.getNumRows();
  std::vector<double> obj(solver_.getObjCoefficients(), solver_.getObjCoefficients() + n);
  for (double& c : obj) c *= dir_;
  std::vector<std::string> names(static_cast<size_t>(n));
  std::vector<const char*> namePtrs(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    if (j < p_.ncols() && static_cast<size_t>(j) < p_.colname.size())
      names[static_cast<size_t>(j)] = p_.colname[static_cast<size_t>(j)];
    namePtrs[static_cast<size_t>(j)] = names[static_cast<size_t>(j)].c_str();
  }
  lp.addCols(n, obj.data(), solver_.getColLower(), solver_.getColUpper(), nullptr, namePtrs.data());
  std::vector<double> rhs(static_cast<size_t>(m)), rng(static_cast<size_t>(m), 0.0);
  std::vector<char> sense(static_cast<size_t>(m));
  const double* lo = solver_.getRowLower();
  const double* hi = solver_.getRowUpper();
  for (int i = 0; i < m; ++i) {
    const size_t ii = static_cast<size_t>(i);
    const bool below = lo[i] > -SVO_INFBOUND, above = hi[i] < SVO_INFBOUND;
    if (below && above && lo[i] == hi[i]) {
      sense[ii] = 'E';
      rhs[ii] = lo[i];
    } else if (below && above) {
      sense[ii] = 'R';
      rhs[ii] = lo[i];
      rng[ii] = hi[i] - lo[i];
    } else if (above) {
      sense[ii] = 'L';
      rhs[ii] = hi[i];
    } else {
      sense[ii] = 'G';
      rhs[ii] = below ? lo[i] : -SVO_INFBOUND;
    }
  }
  lp.addRows(m, rhs.data(), sense.data(), rng.data(), nullptr);
  const CoinPackedMatrix* matrix = solver_.getMatrixByCol();
  std::vector<int> rows, columns;
  std::vector<double> values;
  for (int j = 0; j < n; ++j) {
    const CoinBigIndex start = matrix->getVectorStarts()[j];
    for (int k = 0; k < matrix->getVectorLengths()[j]; ++k) {
      rows.push_back(matrix->getIndices()[start + k]);
      columns.push_back(j);
      values.push_back(matrix->getElements()[start + k]);
    }
  }
  lp.setCoefs(static_cast<long long>(values.size()), rows.data(), columns.data(), values.data());
}

// Whether an integer column of the solver has an infinite bound (or one boxed at the ray bound or
// beyond): only then can branching go on without end.
bool unboundedInteger(const OsiSolverInterface& solver) {
  for (int j = 0; j < solver.getNumCols(); ++j)
    if (solver.isInteger(j) && (solver.getColLower()[j] <= -RayBound || solver.getColUpper()[j] >= RayBound))
      return true;
  return false;
}

// Largest factor a row is multiplied by to make its coefficients integers (0.5 and 0.25 become
// 2 and 1 at 4).
constexpr int LargestRowScale = 12;
// Largest count of equality rows times columns whose combinations a node tests.
constexpr size_t LargestElimination = 1u << 16;

// The greatest common divisor of the coefficients times `scale` when each of them is then an
// integer (of at most 1e9); 0 when one is not.
long long divisorOfScaled(const std::vector<double>& coefficients, int scale) {
  long long divisor = 0;
  for (const double a : coefficients) {
    const double v = std::fabs(a) * scale;
    const double r = std::round(v);
    if (r > 1e9 || std::fabs(v - r) > 1e-9 * std::max(1.0, v)) return 0;
    divisor = std::gcd(divisor, static_cast<long long>(r));
  }
  return divisor;
}

// The least amount by which the objective of one point of the solver's problem can be better than
// another's: the unit its coefficients are integer multiples of when only integer columns have a
// cost (0.25 for 3.5 x + 1.25 y), else 0.
double objectiveStepOf(const OsiSolverInterface& solver) {
  std::vector<double> coefficients;
  for (int j = 0; j < solver.getNumCols(); ++j) {
    const double c = solver.getObjCoefficients()[j];
    if (c == 0) continue;
    if (!solver.isInteger(j)) return 0;
    coefficients.push_back(c);
  }
  if (coefficients.empty()) return 0;
  for (int scale = 1; scale <= LargestRowScale; ++scale) {
    const long long divisor = divisorOfScaled(coefficients, scale);
    if (divisor != 0) return static_cast<double>(divisor) / scale;
  }
  return 0;
}

// Where a row shows that no point has its integer columns at integers.
enum class Proof { None, AtNode, Everywhere };

// How the search ended (Improved: a search of the library's own holds a point better than the
// one it was to beat; Found: one that was to find a point holds one).
enum class Ending { Completed, Aborted, TimeUp, NodeLimit, Unbounded, Improved, Found };

// How one search of the tree runs.
struct TreeSetup {
  // The problem's infinite bounds made finite at `box` (0: they stay).
  double box = 0;
  // A search of the library's own, for what its outcome tells: no callback listens, and it
  // keeps the rows given below besides the stored lazy constraints.
  bool internal = false;
  // Rows valid everywhere that an earlier search learnt (those the lazy-constraint callback added).
  std::vector<CutRow> rows;
  // The nodes the search may process.
  long long nodeLimit = 0;
  // For a search of the library's own, a point of the problem's columns (empty: none): the search
  // ends once its incumbent improves on that point's objective by the relative `BeatenBy`, which
  // is all it was to tell.
  std::vector<double> beat;
  // For a search of the library's own that is to tell whether the problem has a point: it drops
  // the objective and ends at its first point.
  bool pointOnly = false;
  // Whether it may make Gomory cuts (where the problem has integer columns without a bound).
  bool gomoryCuts = true;
  // The artificial bound at which Clp's dual simplex holds columns without a bound, when larger
  // than Clp's own (0: Clp's).
  double dualBound = 0;
};

// The relative margin by which a point of a wider box improves on the smaller box's solution when
// it tells a ray.
constexpr double BeatenBy = 1e-6;
// The budget of nodes of the search of a wider box: this many, and this many times the nodes of
// the searches before it.
constexpr long long ProbeLeastNodes = 100;
constexpr long long ProbeNodesPerNode = 10;

class TreeSearch : public TreeState<TreeNode> {
public:
  TreeSearch(SvoProblem& p, const SolveContext& ctx, CallbackRun& run, OsiClpSolverInterface& solver,
             const TreeSetup& setup)
      : TreeState(*p.env->params, ctx, run, setup.nodeLimit),
        p_(p),
        setup_(setup),
        solver_(solver),
        table_(run.table()),
        n_(p.ncols()),
        nodeProblem_(p, solver, run.dir),
        unboundedIntegers_(unboundedInteger(solver)),
        gomoryCuts_(setup.gomoryCuts && p.env->params->getInt(SVO_PARAM_CUTS) >= 0 && unboundedIntegers_) {
    permanentRows_ = solver.getNumRows();
    problemRows_ = permanentRows_ - static_cast<int>(setup.rows.size());
    if (gomoryCuts_) withoutCuts_.reset(solver.clone());
    objectiveStep_ = objectiveStepOf(solver);
    const int columns = solver.getNumCols();
    problemLower_.assign(solver.getColLower(), solver.getColLower() + columns);
    problemUpper_.assign(solver.getColUpper(), solver.getColUpper() + columns);
    for (double& b : problemLower_)
      if (b <= -RayBound) b = -COIN_DBL_MAX;
    for (double& b : problemUpper_)
      if (b >= RayBound) b = COIN_DBL_MAX;
  }
  TreeSearch(const TreeSearch&) = delete;
  TreeSearch& operator=(const TreeSearch&) = delete;
  ~TreeSearch() override {
    for (auto& node : open_) discard(*node);
  }

  Ending run();

  double bound() const override;
  // Whether the search ended as unbounded because Clp called the root relaxation infeasible
  // while it has a point (see rootHasAPoint).
  bool rootMisjudged() const { return rootMisjudged_; }
  bool madeGomoryCut() const { return madeGomoryCut_; }

private:
  double minForm(const double* x) const { return run_.dir * (p_.objectiveAt(x, false) - p_.objoffset); }
  double problemSense(double value) const { return run_.dir * value + p_.objoffset; }
  size_t chooseNode();
  // The open nodes form a heap whose top is the node to process next without a node callback.
  static bool later(const std::unique_ptr<TreeNode>& a, const std::unique_ptr<TreeNode>& b) {
    if (a->bound != b->bound) return a->bound > b->bound;
    if (a->view.depth != b->view.depth) return a->view.depth < b->view.depth;
    return a->view.seqnum > b->view.seqnum;
  }
  void pushOpen(std::unique_ptr<TreeNode> node) {
    open_.push_back(std::move(node));
    std::push_heap(open_.begin(), open_.end(), later);
  }
  std::unique_ptr<TreeNode> takeOpen(size_t index) {
    if (index == 0) {
      std::pop_heap(open_.begin(), open_.end(), later);
    } else {
      std::swap(open_[index], open_.back());
    }
    std::unique_ptr<TreeNode> node = std::move(open_.back());
    open_.pop_back();
    if (index != 0) std::make_heap(open_.begin(), open_.end(), later);
    return node;
  }
  void process(TreeNode& node);
  void apply(const TreeNode& node);
  // Adds the rows the node's problem does not hold yet; whether there was one.
  bool addPermanent(const std::vector<CutRow>& rows, const TreeNode& node);
  void addRow(const CutRow& r);
  // Adds Gomory cuts of the relaxation just solved: at the root to the permanent rows, elsewhere
  // to the node's own rows, which its children inherit; whether one of them cuts off its point.
  bool addGomoryCuts(TreeNode& node, bool root);
  // Solves the node's relaxation: 0 optimal, 1 infeasible, 2 unbounded, 3 stopped.
  int solveRelaxation();
  // Whether the relaxation's optimal point or value lies beyond the infinite bounds.
  bool beyondInfinity() const;
  // Whether the row has no point with its integer columns at integers within the bounds lb, ub.
  bool noIntegerPoint(const int* indices, const double* values, int count, double rowLower, double rowUpper,
                      const double* lb, const double* ub) const;
  // Where the row has no such point: nowhere, under the node's bounds, or, for a row valid
  // everywhere (`permanent`), under the problem's too.
  Proof proofOf(const int* indices, const double* values, int count, double rowLower, double rowUpper,
                bool permanent) const;
  // Where a row of the node has no point with its integer columns at integers, which the
  // relaxation cannot tell.
  Proof rowWithoutIntegerPoint() const;
  // Where a combination of the node's equality rows without continuous columns has none.
  Proof combinationWithoutIntegerPoint() const;
  // Whether the relaxation, which Clp called infeasible, has a point after all: Clp calls some
  // unbounded relaxations over infinite bounds infeasible, never their problem without objective.
  bool rootHasAPoint();
  // The solver's columns at x, the integer ones rounded when the node still holds there (with
  // the continuous ones solved for again when it holds only so).
  std::vector<double> roundedWhereHolds(const double* x) const;
  // The columns of the node with its integer ones fixed at y's and the continuous ones solved for
  // from scratch, without scaling; empty when that has no optimum.
  std::vector<double> solvedAfreshAtIntegers(const std::vector<double>& y) const;
  // The candidate y (the solver's columns) with its continuous columns solved for again, its
  // integer ones fixed, without the Gomory cuts: y itself when that does not gain on the objective.
  std::vector<double> withoutGomoryCuts(const std::vector<double>& y) const;
  // The columns of the problem without the Gomory cuts (its rows, the stored lazy rows and those
  // the callback added) with the integer ones fixed at y's and the continuous ones solved for;
  // empty when that has no point that keeps those rows, or when no Gomory cut was made.
  std::vector<double> solvedWithoutGomoryCuts(const std::vector<double>& y) const;
  // Whether y keeps the node's bounds and rows within the tolerance.
  bool nodeHoldsAt(const std::vector<double>& y) const;
  // Whether y has its integer columns at integers and keeps the node's bounds and the problem's rows
  // within the tolerances, each row's activity summed exactly: only the terms of continuous
  // columns may miss by the precision of their values.
  bool holdsToPrecision(const std::vector<double>& y) const;
  // The fractional part of integer column j at x, of its value within the node's bounds.
  double fractionOf(const double* x, int j) const;
  // By column, how far from an integer a value at relaxation x may lie through the precision of
  // the doubles alone (the integrality tolerance where that is larger).
  std::vector<double> integralWithin(const double* x) const;
  // Whether every integer column's value at relaxation x is held to the integrality tolerance.
  bool fractionsHeld(const double* x) const;
  int mostFractional(const double* x) const;
  // The column to branch on at relaxation x: the best product of the estimated objective gains
  // of both sides (pseudo-costs; the average gain for a column not branched on yet).
  int pseudoCostChoice(const double* x) const;
  // Learns the gain per unit of the branch that made the node, whose relaxation reached `value`.
  void learn(const TreeNode& node, double value);
  int unfixedInteger(const double* x, double& split) const;
  // Offers x (p's columns) as a solution; whether it became the incumbent.
  void consider(const std::vector<double>& x);
  bool incumbentAccepts(std::vector<double>& x, int wherefrom, TreeNode& node);
  bool acceptable(const std::vector<double>& x);
  void heuristic(const double* x, TreeNode& node);
  // Branches the node at relaxation x of value `value` (x null: the relaxation is infeasible).
  void branch(TreeNode& node, const double* x, double value, bool propose, SVOBRANCHCALLBACKFUNC* f, void* handle,
              int wherefrom);
  // The outcome (0 optimal, 1 infeasible, 2 unbounded; -1 none) of a solve callback that solved
  // the node problem itself, with the optimal values and their value (minimisation form).
  int solvedByCallback(std::vector<double>& x, double& value);
  void makeChild(const TreeNode& parent, std::vector<CutRow> rows, int column, char side, double value, double estimate,
                 void* data, long long seqnum);
  void discard(TreeNode& node);
  void dropChildData(std::vector<ChildSpec>& children);
  CallbackCall callAt(const double* x, TreeNode& node, std::vector<const NodeView*>& views);

  SvoProblem& p_;
  const TreeSetup& setup_;
  OsiClpSolverInterface& solver_;
  const CallbackTable& table_;
  const int n_;
  NodeProblem nodeProblem_;
  int permanentRows_ = 0;
  // The rows of the problem's form, first in the solver.
  int problemRows_ = 0;
  std::unordered_set<std::string> permanentKeys_;
  bool solvedOnce_ = false;
  long long sequence_ = 0;
  bool unbounded_ = false;
  bool rootMisjudged_ = false;
  const bool unboundedIntegers_;
  const bool gomoryCuts_;
  // The problem as the search began (rows and bounds), when it makes Gomory cuts; whether it made one.
  std::unique_ptr<OsiSolverInterface> withoutCuts_;
  bool madeGomoryCut_ = false;
  // The problem's column bounds (a box's taken as infinite) and whether a row valid everywhere
  // has no integer point under them.
  std::vector<double> problemLower_, problemUpper_;
  bool noPoint_ = false;
  // Pseudo-costs by column: sums of the objective gain per unit and their counts, down and up.
  std::vector<double> gainDown_, gainUp_;
  std::vector<long long> countDown_, countUp_;
  // The library's branch whose children makeChild is making (-1: none).
  int branchMade_ = -1;
  double branchDistance_ = 0;
  double branchParentValue_ = 0;
};

double TreeSearch::bound() const {
  double b = std::min(currentBound_, gapPruned_);
  // The open nodes are a heap with the least bound on top.
  if (!open_.empty()) b = std::min(b, open_.front()->bound);
  if (hasIncumbent_) b = std::min(b, incumbent_);
  return b;
}

CallbackCall TreeSearch::callAt(const double* x, TreeNode& node, std::vector<const NodeView*>& views) {
  CallbackCall call = run_.call(x);
  views.assign(1, &node.view);
  call.nodes = &views;
  return call;
}

Ending TreeSearch::run() {
  auto root = std::make_unique<TreeNode>();
  const int columns = solver_.getNumCols();
  root->lb.assign(solver_.getColLower(), solver_.getColLower() + columns);
  root->ub.assign(solver_.getColUpper(), solver_.getColUpper() + columns);
  root->view.seqnum = 0;
  // A MIP start that holds (the lazy-constraint and incumbent callbacks agreeing) is the first
  // incumbent.
  std::vector<double> start = startPoint(p_, run_.tolerance, run_.integerTolerance);
  if (!start.empty() && acceptable(start) && incumbentAccepts(start, SVO_CALLBACK_MIP_INCUMBENT, *root))
    consider(start);
  if (run_.aborted) return Ending::Aborted;
  pushOpen(std::move(root));
  while (!open_.empty()) {
    if (stopNow()) break;
    if (nodes_ >= nodeLimit_) return Ending::NodeLimit;
    const size_t index = chooseNode();
    if (run_.aborted) break;
    std::unique_ptr<TreeNode> node = takeOpen(index);
    currentBound_ = node->bound;
    if (!prunedBy(node->bound)) {
      process(*node);
      ++nodes_;
      run_.afterNode();
    }
    discard(*node);
    currentBound_ = COIN_DBL_MAX;
    if (unbounded_) return Ending::Unbounded;
    if (hasIncumbent_ && !setup_.beat.empty() && objectiveImproves(p_, best_, setup_.beat, BeatenBy))
      return Ending::Improved;
    if (hasIncumbent_ && setup_.pointOnly) return Ending::Found;
    if (noPoint_) {
      for (auto& open : open_) discard(*open);
      open_.clear();
    }
  }
  if (run_.aborted || ctx_.stopRequested()) return Ending::Aborted;
  if (ctx_.timeUp()) return Ending::TimeUp;
  return Ending::Completed;
}

size_t TreeSearch::chooseNode() {
  // The least bound; among equal bounds the deepest, then the first made: the heap's top.
  const size_t choice = 0;
  if (table_.node == nullptr) return choice;
  std::vector<const NodeView*> views;
  views.reserve(open_.size());
  for (const auto& node : open_) views.push_back(&node->view);
  CallbackCall call = run_.call(nullptr);
  call.nodes = &views;
  CurrentCall current(&call);
  SVOSIZE selected = static_cast<SVOSIZE>(choice);
  int action = SVO_CALLBACK_DEFAULT;
  if (table_.node(p_.env, &call, SVO_CALLBACK_MIP_NODE, table_.nodeHandle, &selected, &action) != 0 ||
      action == SVO_CALLBACK_FAIL) {
    run_.aborted = true;
    return choice;
  }
  if (action != SVO_CALLBACK_SET) return choice;
  if (selected < 0 || selected >= static_cast<SVOSIZE>(open_.size())) {
    // A node that does not exist: the optimisation cannot go on as the callback wants.
    emit(p_.env, kError,
         "Node callback selected node " + std::to_string(selected) + " of " + std::to_string(open_.size()) +
             " open nodes.\n");
    run_.aborted = true;
    return choice;
  }
  return static_cast<size_t>(selected);
}

void TreeSearch::addRow(const CutRow& r) { addCutRow(solver_, r); }

void TreeSearch::apply(const TreeNode& node) {
  const int extra = solver_.getNumRows() - permanentRows_;
  if (extra > 0) {
    std::vector<int> rows(static_cast<size_t>(extra));
    std::iota(rows.begin(), rows.end(), permanentRows_);
    solver_.deleteRows(extra, rows.data());
  }
  for (int j = 0; j < solver_.getNumCols(); ++j)
    solver_.setColBounds(j, node.lb[static_cast<size_t>(j)], node.ub[static_cast<size_t>(j)]);
  for (const CutRow& r : node.rows) addRow(r);
}

bool TreeSearch::addGomoryCuts(TreeNode& node, bool root) {
  const int columns = solver_.getNumCols();
  const std::vector<double> x(solver_.getColSolution(), solver_.getColSolution() + columns);
  // The generator reads the tableau through the solver. The tree's solver, set up for repeated
  // solves (scaled, with its factorisation and work arrays kept), handed it rows from which it
  // made cuts that cut off the optimum (c4 - c5 <= 19.16 where c4 - c5 = 20 is optimal, beside
  // 2 c4 - 2 c5 + c3 <= 40 over integers): the cuts are made from a copy without those settings,
  // solved again from the same basis.
  std::unique_ptr<OsiSolverInterface> copy(solver_.clone());
  auto* plain = dynamic_cast<OsiClpSolverInterface*>(copy.get());
  if (plain == nullptr) return false;
  plain->setSpecialOptions(0);
  plain->setHintParam(OsiDoInBranchAndCut, false, OsiHintDo);
  plain->getModelPtr()->scaling(0);
  plain->resolve();
  if (!plain->isProvenOptimal()) return false;
  CglGomory gomory;
  OsiCuts found;
  gomory.generateCuts(*plain, found);
  std::vector<CutRow> rows;
  for (int k = 0; k < found.sizeRowCuts(); ++k) {
    const OsiRowCut& cut = found.rowCut(k);
    const CoinPackedVector& row = cut.row();
    for (const char sense : {'G', 'L'}) {
      const double side = sense == 'G' ? cut.lb() : cut.ub();
      if (std::fabs(side) >= COIN_DBL_MAX) continue;
      CutRow r;
      r.ind.assign(row.getIndices(), row.getIndices() + row.getNumElements());
      r.val.assign(row.getElements(), row.getElements() + row.getNumElements());
      r.sense = sense;
      r.rhs = side;
      rows.push_back(std::move(r));
    }
  }
  const bool violated = !violatedRows(rows, x.data(), run_.tolerance).empty();
  if (!rows.empty()) madeGomoryCut_ = true;
  if (root) {
    addPermanent(rows, node);
  } else {
    for (CutRow& r : rows) {
      addRow(r);
      node.rows.push_back(std::move(r));
    }
  }
  return violated;
}

bool TreeSearch::addPermanent(const std::vector<CutRow>& given, const TreeNode& node) {
  // Rows valid everywhere (lazy constraints, user cuts) go before the node's own, each once.
  std::vector<CutRow> rows;
  for (const CutRow& r : given) {
    std::string key(1, r.sense);
    key.append(reinterpret_cast<const char*>(&r.rhs), sizeof r.rhs);
    key.append(reinterpret_cast<const char*>(r.ind.data()), r.ind.size() * sizeof(int));
    key.append(reinterpret_cast<const char*>(r.val.data()), r.val.size() * sizeof(double));
    if (permanentKeys_.insert(std::move(key)).second) rows.push_back(r);
  }
  if (rows.empty()) return false;
  const int extra = solver_.getNumRows() - permanentRows_;
  if (extra > 0) {
    std::vector<int> local(static_cast<size_t>(extra));
    std::iota(local.begin(), local.end(), permanentRows_);
    solver_.deleteRows(extra, local.data());
  }
  for (const CutRow& r : rows) addRow(r);
  permanentRows_ = solver_.getNumRows();
  for (const CutRow& r : node.rows) addRow(r);
  return true;
}

int TreeSearch::solveRelaxation() {
  if (solvedOnce_)
    solver_.resolve();
  else
    solver_.initialSolve();
  solvedOnce_ = true;
  iterations_ += solver_.getIterationCount();
  if (solver_.isProvenOptimal()) return beyondInfinity() ? 2 : 0;
  if (ctx_.stopRequested() || ctx_.timeUp()) return 3;
  if (solver_.isProvenPrimalInfeasible()) return 1;
  if (solver_.isProvenDualInfeasible()) return 2;
  // Clp gave up on the relaxation: solve it again from scratch once before giving up the node.
  solver_.getModelPtr()->allSlackBasis();
  solver_.initialSolve();
  iterations_ += solver_.getIterationCount();
  if (solver_.isProvenOptimal()) return beyondInfinity() ? 2 : 0;
  return solver_.isProvenDualInfeasible() ? 2 : 1;
}

bool TreeSearch::nodeHoldsAt(const std::vector<double>& y) const { return solverHoldsAt(solver_, y, run_.tolerance); }

bool TreeSearch::holdsToPrecision(const std::vector<double>& y) const {
  const double tol = run_.tolerance;
  const double* lb = solver_.getColLower();
  const double* ub = solver_.getColUpper();
  for (int j = 0; j < solver_.getNumCols(); ++j) {
    const double v = y[static_cast<size_t>(j)];
    if (!std::isfinite(v) || v < lb[j] - tol || v > ub[j] + tol) return false;
    if (solver_.isInteger(j) && std::fabs(v - std::round(v)) > run_.integerTolerance) return false;
  }
  // The distance of a row's activity from a side: each product and its rounding error (by a fused
  // multiply-add), then the side, join a sum that keeps its rounding errors apart, which makes the
  // distance exact but for its own last place.
  struct ExactSum {
    double sum = 0, error = 0;
    void add(double term) {
      const double total = sum + term;
      error += std::fabs(sum) >= std::fabs(term) ? (sum - total) + term : (term - total) + sum;
      sum = total;
    }
    double value() const { return sum + error; }
  };
  constexpr double Ulps = 4;
  const double epsilon = std::numeric_limits<double>::epsilon();
  const CoinPackedMatrix* byRow = solver_.getMatrixByRow();
  for (int i = 0; i < problemRows_; ++i) {
    const CoinShallowPackedVector row = byRow->getVector(i);
    ExactSum activity;
    double slack = 0;
    for (int k = 0; k < row.getNumElements(); ++k) {
      const int j = row.getIndices()[k];
      const double a = row.getElements()[k], v = y[static_cast<size_t>(j)];
      const double product = a * v;
      activity.add(product);
      activity.add(std::fma(a, v, -product));
      if (!solver_.isInteger(j)) slack += Ulps * epsilon * std::fabs(product);
    }
    const double margin = tol + slack;
    auto beyond = [&](double side, double sign) {
      ExactSum distance = activity;
      distance.add(-side);
      return sign * distance.value() > margin;
    };
    const double lower = solver_.getRowLower()[i], upper = solver_.getRowUpper()[i];
    if ((lower > -COIN_DBL_MAX && beyond(lower, -1)) || (upper < COIN_DBL_MAX && beyond(upper, 1))) return false;
  }
  return true;
}

std::vector<double> TreeSearch::roundedWhereHolds(const double* x) const {
  // An integral relaxation is integral within the tolerance only, and its fractions can gain on
  // the objective through the rows: an integer column of an equality with a continuous one, 2.7e-7
  // off its integer, moved the continuous column by 8e-7 and gained 1.9e-6 where a bound on the
  // objective held the relaxation there; rounded alone, the integer column left the equality off
  // by 8e-7, within the tolerance, with the gain kept. So once the rounding moves an integer column
  // by more than a trace, the continuous columns are solved for again with the integer ones fixed
  // at their integers; the rounded point is kept when that fails and it holds within the
  // tolerance, the relaxation's otherwise.
  const int columns = solver_.getNumCols();
  bool moved = false;
  const std::vector<double> y = roundedAtIntegers(solver_, x, moved);
  const bool holds = nodeHoldsAt(y);
  if (holds && !moved) return y;
  std::unique_ptr<OsiSolverInterface> fixed(solver_.clone());
  const std::vector<double> z = solvedAtIntegers(*fixed, y, false);
  if (!z.empty() && nodeHoldsAt(z)) return z;
  // From the node's basis, over the scaled problem, Clp solved a continuous column beside integer
  // ones near 1e11 to 1.6e-5 off its value, which broke an equality by 5e-5: the continuous columns
  // are solved for again from scratch, without scaling or the settings of repeated solves.
  const std::vector<double> afresh = solvedAfreshAtIntegers(y);
  if (!afresh.empty() && nodeHoldsAt(afresh)) return afresh;
  // Gomory cuts made from the floating-point tableau can cut off the rounded point by more than
  // the tolerance (5.8e-6 for a cut of coefficients near 4), and the relaxation, integral only
  // within the integrality tolerance, then gains through its fractions (4.5e-6 on the objective
  // over an integer column 1.4e-6 off its integer): without those cuts the rounded point may
  // hold.
  if (!holds) {
    std::vector<double> w = solvedWithoutGomoryCuts(y);
    if (!w.empty()) return w;
  }
  if (holds) return y;
  // The relaxation's point, with its integer columns on their bounds where they rest beyond them:
  // Clp left one a unit in the last place (1.9e-6) below its bound of -1e10.
  std::vector<double> raw(x, x + columns);
  for (int j = 0; j < columns; ++j)
    if (solver_.isInteger(j))
      raw[static_cast<size_t>(j)] =
          std::clamp(raw[static_cast<size_t>(j)], solver_.getColLower()[j], solver_.getColUpper()[j]);
  return raw;
}

std::vector<double> TreeSearch::solvedAfreshAtIntegers(const std::vector<double>& y) const {
  std::unique_ptr<OsiSolverInterface> copy(solver_.clone());
  auto* plain = dynamic_cast<OsiClpSolverInterface*>(copy.get());
  if (plain == nullptr) return {};
  plain->setSpecialOptions(0);
  plain->setHintParam(OsiDoInBranchAndCut, false, OsiHintDo);
  plain->setHintParam(OsiDoScale, false, OsiHintDo);
  plain->getModelPtr()->scaling(0);
  plain->getModelPtr()->allSlackBasis();
  return solvedAtIntegers(*plain, y, true);
}

std::vector<double> TreeSearch::withoutGomoryCuts(const std::vector<double>& y) const {
  // Cuts made from the floating-point tableau can cut into the problem by more than the
  // tolerance: a continuous column of a row with a fractional side, held off the side by 1e-5
  // through a cut, costs the objective 4e-6. The candidate's integer columns, fixed, keep the
  // rows valid everywhere (the lazy constraints among them) but not the cuts.
  const std::vector<double> z = solvedWithoutGomoryCuts(y);
  if (z.empty()) return y;
  return minForm(z.data()) < minForm(y.data()) ? z : y;
}

std::vector<double> TreeSearch::solvedWithoutGomoryCuts(const std::vector<double>& y) const {
  if (!madeGomoryCut_) return {};
  std::unique_ptr<OsiSolverInterface> lp(withoutCuts_->clone());
  for (const CutRow& r : p_.lazy) addCutRow(*lp, r);
  for (const CutRow& r : run_.lazyAdded) addCutRow(*lp, r);
  std::vector<double> z = solvedAtIntegers(*lp, y, true);
  if (!z.empty() && !solverHoldsAt(*lp, z, run_.tolerance)) z.clear();
  return z;
}

bool TreeSearch::rootHasAPoint() {
  const int columns = solver_.getNumCols();
  const double* lb = solver_.getColLower();
  const double* ub = solver_.getColUpper();
  bool infinite = false;
  for (int j = 0; j < columns && !infinite; ++j) infinite = lb[j] <= -COIN_DBL_MAX || ub[j] >= COIN_DBL_MAX;
  if (!infinite) return false;
  const std::vector<double> objective(solver_.getObjCoefficients(), solver_.getObjCoefficients() + columns);
  const std::vector<double> none(static_cast<size_t>(columns), 0.0);
  solver_.setObjective(none.data());
  solver_.getModelPtr()->allSlackBasis();
  solver_.initialSolve();
  iterations_ += solver_.getIterationCount();
  const bool found = solver_.isProvenOptimal();
  solver_.setObjective(objective.data());
  return found;
}

bool TreeSearch::beyondInfinity() const {
  // Clp calls some unbounded relaxations of free columns optimal, at a point that goes past the
  // infinite bounds (max 3 y - 2 z over free y, z with y + 2 z <= -9 and -2 z >= 9: z near -1e20
  // and an objective near 1e21). No finite optimum lies there.
  const double* x = solver_.getColSolution();
  for (int j = 0; j < solver_.getNumCols(); ++j)
    if (std::fabs(x[j]) >= SVO_INFBOUND) return true;
  return std::fabs(solver_.getObjValue()) >= SVO_INFBOUND;
}

bool TreeSearch::noIntegerPoint(const int* indices, const double* values, int count, double rowLower, double rowUpper,
                                const double* lb, const double* ub) const {
  // When the row's columns that the bounds do not fix are all integer columns with coefficients
  // that are integers once the row is scaled, its activity over them is a multiple of their
  // greatest common divisor. No multiple between the row's sides (less the fixed columns' part,
  // within the reach of the bounds), with a margin of the feasibility tolerance and of the
  // integrality tolerance of each column: the row has no point (x2 + 3 x1 + 2 x4 = 6.5 over
  // integers). The margin allows for rounding too, unless every number of the row is an integer
  // and every sum of them stays below 2^53, where the doubles hold them exactly (2 x0 + 2 x1 =
  // 9e15 + 1 has no point, whatever the rounding of 1e-9 of its side would allow).
  constexpr double Exact = 9007199254740992.0;  // 2^53
  auto integral = [](double v) { return std::fabs(v) < COIN_DBL_MAX && v == std::floor(v); };
  double fixedPart = 0, least = 0, most = 0, weight = 0, magnitude = 0;
  bool exact = true;
  std::vector<double> coefficients;
  for (int k = 0; k < count; ++k) {
    const int j = indices[k];
    const double a = values[k];
    if (a == 0) continue;
    exact = exact && integral(a);
    if (lb[j] == ub[j]) {
      fixedPart += a * lb[j];
      exact = exact && integral(lb[j]);
      magnitude += std::fabs(a * lb[j]);
      continue;
    }
    if (!solver_.isInteger(j)) return false;
    coefficients.push_back(a);
    weight += std::fabs(a);
    const double low = a > 0 ? lb[j] : ub[j], high = a > 0 ? ub[j] : lb[j];
    least = std::fabs(low) >= COIN_DBL_MAX || least <= -COIN_DBL_MAX ? -COIN_DBL_MAX : least + a * low;
    most = std::fabs(high) >= COIN_DBL_MAX || most >= COIN_DBL_MAX ? COIN_DBL_MAX : most + a * high;
    for (const double end : {low, high})
      if (std::fabs(end) < COIN_DBL_MAX) {
        exact = exact && integral(end);
        magnitude += std::fabs(a * end);
      }
  }
  if (coefficients.empty()) return false;
  const double lo = std::max(rowLower - fixedPart, least);
  const double hi = std::min(rowUpper - fixedPart, most);
  if (lo <= -COIN_DBL_MAX || hi >= COIN_DBL_MAX) return false;
  double sides = 0;
  for (const double side : {rowLower, rowUpper})
    if (std::fabs(side) < COIN_DBL_MAX) {
      exact = exact && integral(side);
      sides = std::max(sides, std::fabs(side));
    }
  exact = exact && magnitude + sides < Exact;
  for (int scale = 1; scale <= LargestRowScale; ++scale) {
    const long long divisor = divisorOfScaled(coefficients, scale);
    if (divisor == 0) continue;
    const double unit = static_cast<double>(divisor) / scale;
    const double rounding = exact ? 0 : 1e-9 * (std::fabs(fixedPart) + std::fabs(lo) + std::fabs(hi));
    const double margin = run_.tolerance + weight * run_.integerTolerance + rounding;
    return std::ceil((lo - margin) / unit) * unit > hi + margin;
  }
  return false;
}

Proof TreeSearch::proofOf(const int* indices, const double* values, int count, double rowLower, double rowUpper,
                          bool permanent) const {
  if (!noIntegerPoint(indices, values, count, rowLower, rowUpper, solver_.getColLower(), solver_.getColUpper()))
    return Proof::None;
  // A row valid everywhere without a point under the bounds of the problem (those of a box
  // taken as infinite) leaves the problem without one.
  return permanent &&
                 noIntegerPoint(indices, values, count, rowLower, rowUpper, problemLower_.data(), problemUpper_.data())
             ? Proof::Everywhere
             : Proof::AtNode;
}

Proof TreeSearch::rowWithoutIntegerPoint() const {
  const CoinPackedMatrix* byRow = solver_.getMatrixByRow();
  Proof proof = Proof::None;
  for (int i = 0; i < solver_.getNumRows() && proof != Proof::Everywhere; ++i) {
    const CoinShallowPackedVector row = byRow->getVector(i);
    proof = std::max(proof, proofOf(row.getIndices(), row.getElements(), row.getNumElements(), solver_.getRowLower()[i],
                                    solver_.getRowUpper()[i], i < permanentRows_));
  }
  return proof;
}

Proof TreeSearch::combinationWithoutIntegerPoint() const {
  // A continuous column of an equality row can carry the fraction of another row's integer
  // columns (x2 + 4 x1 - 2 x3 - x0 = -1.5 beside 2 x3 - 3 x0 = -8.67 over a continuous x3): the sum
  // of the rows, without x3, has no integer point. The equality rows are combined by elimination
  // of the continuous columns that the node does not fix, and each combination left without them
  // is tested as a row. A combination of equality rows holds at every point of the node.
  const int n = solver_.getNumCols(), m = solver_.getNumRows();
  const double* rowLower = solver_.getRowLower();
  const double* rowUpper = solver_.getRowUpper();
  const double* lb = solver_.getColLower();
  const double* ub = solver_.getColUpper();
  const CoinPackedMatrix* byRow = solver_.getMatrixByRow();
  std::vector<int> equalities;
  bool continuous = false;
  for (int i = 0; i < m; ++i) {
    if (rowLower[i] != rowUpper[i]) continue;
    equalities.push_back(i);
    const CoinShallowPackedVector row = byRow->getVector(i);
    for (int k = 0; k < row.getNumElements() && !continuous; ++k) {
      const int j = row.getIndices()[k];
      continuous = !solver_.isInteger(j) && lb[j] != ub[j];
    }
  }
  // Without a continuous column in them, each row was tested alone.
  const size_t e = equalities.size(), columns = static_cast<size_t>(n);
  if (!continuous || e < 2 || e * columns > LargestElimination) return Proof::None;
  // Dense rows, their sides and whether each combines permanent rows only.
  std::vector<std::vector<double>> a(e, std::vector<double>(columns, 0.0));
  std::vector<double> side(e);
  std::vector<char> permanent(e), pivot(e, 0);
  for (size_t r = 0; r < e; ++r) {
    const int i = equalities[r];
    const CoinShallowPackedVector row = byRow->getVector(i);
    for (int k = 0; k < row.getNumElements(); ++k)
      a[r][static_cast<size_t>(row.getIndices()[k])] += row.getElements()[k];
    side[r] = rowLower[i];
    permanent[r] = i < permanentRows_ ? 1 : 0;
  }
  for (size_t j = 0; j < columns; ++j) {
    if (solver_.isInteger(static_cast<int>(j)) || lb[j] == ub[j]) continue;
    // The row of the largest coefficient that is no pivot yet.
    size_t best = e;
    for (size_t r = 0; r < e; ++r)
      if (!pivot[r] && a[r][j] != 0 && (best == e || std::fabs(a[r][j]) > std::fabs(a[best][j]))) best = r;
    if (best == e) continue;
    pivot[best] = 1;
    for (size_t r = 0; r < e; ++r) {
      if (r == best || a[r][j] == 0) continue;
      const double ratio = a[r][j] / a[best][j];
      for (size_t c = 0; c < columns; ++c) {
        if (a[best][c] == 0) continue;
        const double term = ratio * a[best][c];
        const double before = a[r][c];
        a[r][c] -= term;
        // What is left of terms that cancel is rounding.
        if (std::fabs(a[r][c]) <= 1e-12 * (std::fabs(before) + std::fabs(term))) a[r][c] = 0;
      }
      a[r][j] = 0;
      side[r] -= ratio * side[best];
      permanent[r] = permanent[r] && permanent[best];
    }
  }
  Proof proof = Proof::None;
  std::vector<int> indices;
  std::vector<double> values;
  for (size_t r = 0; r < e && proof != Proof::Everywhere; ++r) {
    if (pivot[r]) continue;
    indices.clear();
    values.clear();
    for (size_t c = 0; c < columns; ++c)
      if (a[r][c] != 0) {
        indices.push_back(static_cast<int>(c));
        values.push_back(a[r][c]);
      }
    proof = std::max(proof, proofOf(indices.data(), values.data(), static_cast<int>(indices.size()), side[r], side[r],
                                    permanent[r] != 0));
  }
  return proof;
}

int TreeSearch::unfixedInteger(const double* x, double& split) const {
  // The first integer column whose bounds still allow another value: [lb, v - 1] and [v, ub] when
  // v is above its lower bound, else [lb, v] and [v + 1, ub].
  const double* lb = solver_.getColLower();
  const double* ub = solver_.getColUpper();
  for (int j = 0; j < solver_.getNumCols(); ++j) {
    if (!solver_.isInteger(j) || ub[j] - lb[j] < 0.5) continue;
    const double v = std::round(x[j]);
    split = v > lb[j] + 0.5 ? v - 1 : v;
    return j;
  }
  return -1;
}

double TreeSearch::fractionOf(const double* x, int j) const {
  // Clp's relaxation may put a column past its bound by the precision of large numbers (1e13 +
  // 0.002 at an upper bound of 1e13, where the next double is 0.002 away): the fraction of such a
  // value is not one to branch on, since one child would be the node again and the other empty.
  const double v = std::max(std::min(x[j], solver_.getColUpper()[j]), solver_.getColLower()[j]);
  return v - std::floor(v);
}

std::vector<double> TreeSearch::integralWithin(const double* x) const {
  // Clp solves a relaxation to the precision of the terms of its rows: where they lie near 1e14,
  // the next double is 0.016 away, and a column of a unique integer point came out 0.016 off its
  // integer (x1 = 69500000000000.016 beside 3 x1 + 2 x2 = 6e13 and x1 + 2 x2 + 2 x0 = 1e12). Such
  // a fraction is no reason to branch: the child that excludes the integer is empty, and Clp called
  // the other infeasible too, over values it cannot hold to the tolerance. A column's value is
  // known to a few units of the last place of the largest term of its rows, divided by its
  // coefficient there.
  constexpr double Ulps = 4;
  const int n = solver_.getNumCols(), m = solver_.getNumRows();
  const CoinPackedMatrix* byRow = solver_.getMatrixByRow();
  std::vector<double> largest(static_cast<size_t>(m), 0.0);
  for (int i = 0; i < m; ++i) {
    const CoinShallowPackedVector row = byRow->getVector(i);
    for (int k = 0; k < row.getNumElements(); ++k)
      largest[static_cast<size_t>(i)] =
          std::max(largest[static_cast<size_t>(i)], std::fabs(row.getElements()[k] * x[row.getIndices()[k]]));
  }
  std::vector<double> reach(static_cast<size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) reach[static_cast<size_t>(j)] = std::fabs(x[j]);
  for (int i = 0; i < m; ++i) {
    const CoinShallowPackedVector row = byRow->getVector(i);
    for (int k = 0; k < row.getNumElements(); ++k) {
      const size_t j = static_cast<size_t>(row.getIndices()[k]);
      const double a = std::fabs(row.getElements()[k]);
      if (a > 0) reach[j] = std::max(reach[j], largest[static_cast<size_t>(i)] / a);
    }
  }
  std::vector<double> within(static_cast<size_t>(n));
  for (size_t j = 0; j < within.size(); ++j)
    within[j] = std::max(run_.integerTolerance, Ulps * std::numeric_limits<double>::epsilon() * reach[j]);
  return within;
}

bool TreeSearch::fractionsHeld(const double* x) const {
  const std::vector<double> within = integralWithin(x);
  for (int j = 0; j < solver_.getNumCols(); ++j)
    if (solver_.isInteger(j) && within[static_cast<size_t>(j)] > run_.integerTolerance) return false;
  return true;
}

int TreeSearch::mostFractional(const double* x) const {
  int choice = -1;
  double best = 0;
  const std::vector<double> within = integralWithin(x);
  for (int j = 0; j < solver_.getNumCols(); ++j) {
    if (!solver_.isInteger(j)) continue;
    const double f = fractionOf(x, j);
    const double away = std::min(f, 1 - f);
    if (away > within[static_cast<size_t>(j)] && away > best) {
      best = away;
      choice = j;
    }
  }
  return choice;
}

void TreeSearch::learn(const TreeNode& node, double value) {
  if (node.branched < 0 || node.distance <= 0) return;
  const size_t j = static_cast<size_t>(node.branched);
  if (gainDown_.size() <= j) {
    const size_t n = static_cast<size_t>(solver_.getNumCols());
    gainDown_.resize(n, 0.0);
    gainUp_.resize(n, 0.0);
    countDown_.resize(n, 0);
    countUp_.resize(n, 0);
  }
  const double gain = std::max(value - node.parentValue, 0.0) / node.distance;
  if (node.side == 'U') {
    gainDown_[j] += gain;
    ++countDown_[j];
  } else {
    gainUp_[j] += gain;
    ++countUp_[j];
  }
}

int TreeSearch::pseudoCostChoice(const double* x) const {
  // Averages over the columns branched on stand for the others.
  double sumDown = 0, sumUp = 0;
  long long seenDown = 0, seenUp = 0;
  for (size_t j = 0; j < gainDown_.size(); ++j) {
    if (countDown_[j] > 0) {
      sumDown += gainDown_[j] / static_cast<double>(countDown_[j]);
      ++seenDown;
    }
    if (countUp_[j] > 0) {
      sumUp += gainUp_[j] / static_cast<double>(countUp_[j]);
      ++seenUp;
    }
  }
  if (seenDown == 0 && seenUp == 0) return mostFractional(x);
  const double averageDown = seenDown > 0 ? sumDown / static_cast<double>(seenDown) : 1.0;
  const double averageUp = seenUp > 0 ? sumUp / static_cast<double>(seenUp) : 1.0;
  constexpr double Least = 1e-6;
  int choice = -1;
  double best = -1;
  const std::vector<double> within = integralWithin(x);
  for (int j = 0; j < solver_.getNumCols(); ++j) {
    if (!solver_.isInteger(j)) continue;
    const double f = fractionOf(x, j);
    if (std::min(f, 1 - f) <= within[static_cast<size_t>(j)]) continue;
    const size_t jj = static_cast<size_t>(j);
    const bool known = jj < gainDown_.size();
    const double down = known && countDown_[jj] > 0 ? gainDown_[jj] / static_cast<double>(countDown_[jj]) : averageDown;
    const double up = known && countUp_[jj] > 0 ? gainUp_[jj] / static_cast<double>(countUp_[jj]) : averageUp;
    const double score = std::max(f * down, Least) * std::max((1 - f) * up, Least);
    if (score > best) {
      best = score;
      choice = j;
    }
  }
  return choice;
}

int TreeSearch::solvedByCallback(std::vector<double>& x, double& value) {
  // The node problem handed out in the solve call, solved there to optimality or infeasibility
  // over the node's columns: its result stands for the node's relaxation (rows or bounds the
  // callback changed included).
  SvoProblem* lp = nodeProblem_.handedOut();
  if (lp == nullptr) return -1;
  iterations_ += lp->sol.itcnt;
  const int n = solver_.getNumCols();
  if (lp->ncols() != n) return -1;
  switch (lp->sol.stat) {
    case SVO_STAT_OPTIMAL:
      if (!lp->sol.hasx || lp->sol.x.size() != static_cast<size_t>(n)) return -1;
      x = lp->sol.x;
      value = 0;
      for (int j = 0; j < n; ++j) value += solver_.getObjCoefficients()[j] * x[static_cast<size_t>(j)];
      return 0;
    case SVO_STAT_INFEASIBLE:
      return 1;
    case SVO_STAT_UNBOUNDED:
      return 2;
    default:
      return -1;
  }
}

void TreeSearch::process(TreeNode& node) {
  apply(node);
  // Calls made at this node can hand out its relaxation.
  struct AtNode {
    CallbackRun& run;
    ~AtNode() { run.nodeLp = nullptr; }
  } atNode{run_};
  run_.nodeLp = &nodeProblem_;
  std::vector<const NodeView*> views;
  // The outcome of a solve callback's own solution of the node (-1: none), its values and value.
  int given = -1;
  std::vector<double> givenX;
  double givenValue = 0;
  if (table_.solve != nullptr) {
    CallbackCall call = callAt(nullptr, node, views);
    CurrentCall current(&call);
    int action = SVO_CALLBACK_DEFAULT;
    if (table_.solve(p_.env, &call, SVO_CALLBACK_MIP_SOLVE, table_.solveHandle, &action) != 0 ||
        action == SVO_CALLBACK_FAIL) {
      run_.aborted = true;
      return;
    }
    if (action == SVO_CALLBACK_SET) given = solvedByCallback(givenX, givenValue);
  }
  int gomoryRounds = 0;
  for (int round = 0;; ++round) {
    const bool byCallback = round == 0 && given >= 0;
    int outcome = byCallback ? given : solveRelaxation();
    if (outcome == 3) return;
    // Branching on integer columns without a bound may never end where a row has no integer
    // point: the node is infeasible, by proof rather than by Clp's verdict.
    Proof proof = outcome == 0 && unboundedIntegers_ ? rowWithoutIntegerPoint() : Proof::None;
    if (proof == Proof::None && outcome == 0 && unboundedIntegers_) proof = combinationWithoutIntegerPoint();
    const bool proven = proof != Proof::None;
    if (proven) outcome = 1;
    // No node can have a point then (an incumbent would say the proof is wrong: the node alone goes).
    if (proof == Proof::Everywhere && !hasIncumbent_) noPoint_ = true;
    if (outcome == 2) {
      unbounded_ = true;
      return;
    }
    if (outcome == 1 && !proven && !byCallback && nodes_ == 0 && node.rows.empty() && rootHasAPoint()) {
      rootMisjudged_ = unbounded_ = true;
      return;
    }
    if (outcome == 1) {
      if (table_.branchNoSolution != nullptr)
        branch(node, nullptr, 0, false, table_.branchNoSolution, table_.branchNoSolutionHandle,
               SVO_CALLBACK_MIP_BRANCH_NOSOLN);
      return;
    }
    // Rows added to the solver below may move its arrays: the relaxation is read again.
    auto relaxation = [&] { return byCallback ? givenX.data() : solver_.getColSolution(); };
    const double* x = relaxation();
    const double value = byCallback ? givenValue : solver_.getObjValue();
    if (round == 0) learn(node, value);
    if (prunedBy(value)) return;
    const bool integral = mostFractional(x) < 0;
    if (run_.hasUserCuts() && round < CutRoundsPerNode) {
      // Every row a callback adds is kept (goal searches hand their cuts over once); the
      // relaxation is solved again when one of them cuts x off.
      std::vector<CutRow> cuts = run_.cutsAt(x, false, integral);
      if (run_.aborted) return;
      const bool violated = !violatedRows(cuts, x, run_.tolerance).empty();
      addPermanent(cuts, node);
      if (violated) continue;
    }
    // Cuts close the gap that branching alone may never close: an integer column without a bound
    // can move along a ray of the relaxation at no cost, and each branch on it leaves a child of
    // the same bound. They are made, for problems with such columns, at the root and at nodes
    // whose relaxation did not rise above their parent's.
    // A cut rests on the fractions of the tableau's values, which the doubles no longer hold once
    // an integer column is known only beyond the integrality tolerance: near 1e13 the cuts of a
    // lattice of two equalities cut off its optimum (x2 = 11, where the rounds of cuts went on to
    // x2 = 12.5), and the search crept along the lattice past it.
    const bool stalled = nodes_ == 0 || value <= node.bound + 1e-9 * (1 + std::fabs(value));
    if (!integral && !byCallback && gomoryCuts_ && stalled && gomoryRounds < GomoryRoundsPerNode && fractionsHeld(x)) {
      ++gomoryRounds;
      if (addGomoryCuts(node, nodes_ == 0)) continue;
    }
    if (!integral) {
      heuristic(relaxation(), node);
      if (run_.aborted) return;
      branch(node, relaxation(), value, true, table_.branch, table_.branchHandle, SVO_CALLBACK_MIP_BRANCH);
      return;
    }
    // The candidate, the lazy-constraint and incumbent callbacks see it with its integer columns
    // rounded where the node holds.
    std::vector<double> rounded = withoutGomoryCuts(roundedWhereHolds(relaxation()));
    // Clp holds rows to a tolerance that grows with their terms: over integer columns near 2^53 its
    // relaxation broke a row by whole units (2 x0 + 2 x1 + 3 x2 = 9e15 + 1 at x2 = 3e15, off by 1),
    // and so did the point rounded from it. Such a point is no solution: the node is split as at a
    // rejected candidate. A search of the library's own only compares objectives (above).
    if (!setup_.internal && !holdsToPrecision(rounded)) {
      branch(node, relaxation(), value, false, table_.branch, table_.branchHandle, SVO_CALLBACK_MIP_BRANCH);
      return;
    }
    if (run_.hasLazy()) {
      std::vector<CutRow> rows = run_.cutsAt(rounded.data(), true, true);
      if (run_.aborted) return;
      const bool violated = !violatedRows(rows, rounded.data(), run_.tolerance).empty();
      const bool added = addPermanent(rows, node);
      if (violated && added) continue;
      // The relaxation was solved with every row the candidate breaks: Clp holds them only to its
      // own precision there (over values near 1e13, a row of small terms off by 2.3e-6), and
      // solving again gives the same point. Such a point is no solution; for a search of the
      // library's own, which only compares objectives, it is as good as its neighbours.
      if (violated && !setup_.internal) {
        branch(node, relaxation(), value, false, table_.branch, table_.branchHandle, SVO_CALLBACK_MIP_BRANCH);
        return;
      }
    }
    std::vector<double> candidate(rounded.begin(), rounded.begin() + n_);
    if (incumbentAccepts(candidate, SVO_CALLBACK_MIP_INCUMBENT, node)) {
      consider(std::vector<double>(rounded.begin(), rounded.begin() + n_));
      return;
    }
    if (run_.aborted) return;
    // A rejected candidate: the node goes on only through the branches of a branch callback.
    branch(node, relaxation(), value, false, table_.branch, table_.branchHandle, SVO_CALLBACK_MIP_BRANCH);
    return;
  }
}

bool TreeSearch::incumbentAccepts(std::vector<double>& x, int wherefrom, TreeNode& node) {
  if (table_.incumbent == nullptr) return true;
  std::vector<const NodeView*> views;
  std::vector<double> values = x;
  CallbackCall call = callAt(values.data(), node, views);
  CurrentCall current(&call);
  int feasible = 1;
  int action = SVO_CALLBACK_DEFAULT;
  if (table_.incumbent(p_.env, &call, wherefrom, table_.incumbentHandle, call.objval, values.data(), &feasible,
                       &action) != 0) {
    run_.aborted = true;
    return false;
  }
  return feasible != 0;
}

void TreeSearch::consider(const std::vector<double>& x) {
  const double value = minForm(x.data());
  if (hasIncumbent_ && value >= incumbent_) {
    saved_.push_back(x);
    return;
  }
  if (hasIncumbent_) saved_.push_back(best_);
  best_ = x;
  incumbent_ = value;
  hasIncumbent_ = true;
  incumbentNode_ = nodes_;
}

bool TreeSearch::acceptable(const std::vector<double>& x) {
  const double tol = run_.tolerance;
  if (!pointHolds(p_, x, tol, run_.integerTolerance)) return false;
  if (!run_.hasLazy()) return true;
  return violatedRows(run_.cutsAt(x.data(), true, true), x.data(), tol).empty() && !run_.aborted;
}

void TreeSearch::heuristic(const double* x, TreeNode& node) {
  if (table_.heuristic == nullptr) return;
  std::vector<double> values(x, x + n_);
  std::vector<const NodeView*> views;
  CallbackCall call = callAt(values.data(), node, views);
  double objval = call.objval;
  int check = 0;
  int action = SVO_CALLBACK_DEFAULT;
  {
    CurrentCall current(&call);
    if (table_.heuristic(p_.env, &call, SVO_CALLBACK_MIP_HEURISTIC, table_.heuristicHandle, &objval, values.data(),
                         &check, &action) != 0 ||
        action == SVO_CALLBACK_FAIL) {
      run_.aborted = true;
      return;
    }
  }
  if (action != SVO_CALLBACK_SET) return;
  if (check != 0 && !acceptable(values)) return;
  if (incumbentAccepts(values, SVO_CALLBACK_MIP_INCUMBENT_HEURSOLN, node)) consider(values);
}

void TreeSearch::makeChild(const TreeNode& parent, std::vector<CutRow> rows, int column, char side, double value,
                           double estimate, void* data, long long seqnum) {
  auto child = std::make_unique<TreeNode>();
  child->bound = currentBound_;
  child->lb = parent.lb;
  child->ub = parent.ub;
  if (column >= 0) {
    const size_t j = static_cast<size_t>(column);
    if (side == 'U')
      child->ub[j] = std::min(child->ub[j], value);
    else
      child->lb[j] = std::max(child->lb[j], value);
  }
  child->rows = parent.rows;
  for (CutRow& r : rows) child->rows.push_back(std::move(r));
  child->view.data = data;
  child->view.depth = parent.view.depth + 1;
  child->view.seqnum = seqnum;
  child->view.objval = problemSense(currentBound_);
  child->view.estimate = estimate;
  if (branchMade_ >= 0) {
    child->branched = branchMade_;
    child->side = side;
    child->distance = branchDistance_;
    child->parentValue = branchParentValue_;
  }
  pushOpen(std::move(child));
}

void TreeSearch::branch(TreeNode& node, const double* x, double value, bool propose, SVOBRANCHCALLBACKFUNC* f,
                        void* handle, int wherefrom) {
  // The library's proposal: the most fractional integer column, down ('U' floor) then up.
  if (x != nullptr) currentBound_ = std::max(currentBound_, value);
  // A rejected integral candidate: the domain of an unfixed integer column is split at its value.
  double split = 0;
  int column = -1;
  if (x != nullptr) {
    column = propose ? pseudoCostChoice(x) : unfixedInteger(x, split);
    if (propose && column >= 0) split = std::floor(x[column]);
  }
  const int nodecnt = column >= 0 ? 2 : 0;
  const int nodebeg[2] = {0, 1};
  const int indices[2] = {column, column};
  const char lu[2] = {'U', 'L'};
  const double bd[2] = {split, split + 1};
  const double estimate = problemSense(currentBound_);
  const double nodeest[2] = {estimate, estimate};
  int action = SVO_CALLBACK_DEFAULT;
  std::vector<ChildSpec> children;
  if (f != nullptr) {
    std::vector<double> values;
    if (x != nullptr) values.assign(x, x + n_);
    std::vector<const NodeView*> views;
    CallbackCall call = callAt(x != nullptr ? values.data() : nullptr, node, views);
    call.children = &children;
    call.sequence = &sequence_;
    CurrentCall current(&call);
    if (f(p_.env, &call, wherefrom, handle, nodecnt > 0 ? '0' : -1, -1, nodecnt, nodecnt, nodebeg, indices, lu, bd,
          nodeest, &action) != 0 ||
        action == SVO_CALLBACK_FAIL) {
      run_.aborted = true;
      dropChildData(children);
      return;
    }
  }
  if (action == SVO_CALLBACK_SET) {
    for (ChildSpec& c : children) makeChild(node, std::move(c.rows), -1, 'L', 0, c.estimate, c.data, c.seqnum);
    return;
  }
  // Children made by a callback that then left the choice to the library are not used.
  dropChildData(children);
  for (int k = 0; k < nodecnt; ++k) {
    branchMade_ = propose ? column : -1;
    branchDistance_ = lu[k] == 'U' ? x[column] - bd[k] : bd[k] - x[column];
    branchParentValue_ = value;
    makeChild(node, {}, column, lu[k], bd[k], nodeest[k], nullptr, ++sequence_);
  }
  branchMade_ = -1;
}

void TreeSearch::discard(TreeNode& node) {
  if (node.view.data != nullptr && table_.deleteNode != nullptr)
    table_.deleteNode(p_.env, SVO_CALLBACK_MIP_DELETENODE, table_.deleteNodeHandle, static_cast<int>(node.view.seqnum),
                      node.view.data);
  node.view.data = nullptr;
}

void TreeSearch::dropChildData(std::vector<ChildSpec>& children) {
  for (ChildSpec& c : children) {
    if (c.data != nullptr && table_.deleteNode != nullptr)
      table_.deleteNode(p_.env, SVO_CALLBACK_MIP_DELETENODE, table_.deleteNodeHandle, static_cast<int>(c.seqnum),
                        c.data);
    c.data = nullptr;
  }
}

int treeWithSolution(bool feasible, int withOne, int without) { return feasible ? withOne : without; }

// What one search of the tree left.
struct TreeResult {
  Ending ending = Ending::Completed;
  double bound = COIN_DBL_MAX;
  std::vector<double> x;
  std::vector<std::vector<double>> saved;
  // Whether the solution has a column boxed at `box` at that box.
  bool atBox = false;
  bool rootMisjudged = false;
  // Whether the search made a Gomory cut.
  bool madeGomoryCut = false;
  // Whether the search completed with its solution optimal only within the gap (the bound is then
  // the least one the gap pruned).
  bool withinGap = false;
  // The rows the lazy-constraint callback added.
  std::vector<CutRow> lazyAdded;
};

// One search of the tree.
int runTree(SvoProblem& p, const SolveContext& ctx, bool* declined, const TreeSetup& setup, TreeResult& out) {
  const ParamValues& prm = *p.env->params;
  const double feasibilityTolerance = prm.getDouble(SVO_PARAM_FEASIBILITYTOL);
  const double box = setup.box;
  MipSolver mip(p, ctx);
  int rc = mip.load(p, RayBound, setup.pointOnly);
  if (rc) return rc;
  OsiClpSolverInterface& solver = mip.solver;
  MipForm& form = mip.form;
  // The tree branches on columns only.
  if (!form.problem().sos.empty()) {
    if (declined == nullptr) return SVOERR_NOT_SUPPORTED;
    *declined = true;
    return 0;
  }
  std::vector<int> boxed;
  if (box > 0)
    for (int j = 0; j < p.ncols(); ++j) {
      const bool below = solver.getColLower()[j] <= -COIN_DBL_MAX, above = solver.getColUpper()[j] >= COIN_DBL_MAX;
      if (!below && !above) continue;
      if (below) solver.setColLower(j, -box);
      if (above) solver.setColUpper(j, box);
      boxed.push_back(j);
    }
  for (const CutRow& r : setup.rows) addCutRow(solver, r);
  solver.setHintParam(OsiDoReducePrint, true, OsiHintTry);
  if (setup.dualBound > 0) {
    // Set up for repeated solves, Clp answered relaxations whose optimum lies past its artificial
    // bound with a point at half that bound, which breaks the rows (max x over x + y <= 1e15:
    // "optimal" at x = 5e17 under a bound of 1e18): a search over such optima solves each
    // relaxation afresh by the primal simplex.
    ClpSimplex& lp = *solver.getModelPtr();
    lp.setDualBound(std::max(lp.dualBound(), setup.dualBound));
    solver.setHintParam(OsiDoDualInInitial, false, OsiHintDo);
    solver.setHintParam(OsiDoDualInResolve, false, OsiHintDo);
  } else {
    // Node after node the relaxation changes only in its bounds (and rows of branches): Clp keeps
    // its factorisation and work arrays between the solves, as it does under Cbc.
    solver.setHintParam(OsiDoInBranchAndCut, true, OsiHintDo);
    solver.setupForRepeatedUse(3, 0);
  }
  // It makes no reduced copy of the model for each solve.
  solver.setSpecialOptions(solver.specialOptions() | 2048);

  const CallbackTable none;
  CallbackRun run;
  run.env = p.env;
  run.p = &p;
  run.dir = p.objsen == SVO_MAX ? -1.0 : 1.0;
  run.tolerance = feasibilityTolerance;
  run.integerTolerance = integerToleranceOf(prm, form.statement);
  run.columns = solver.getNumCols();
  if (setup.internal) run.callbacks = &none;

  Solution& s = p.sol;
  {
    TreeSearch search(p, ctx, run, solver, setup);
    run.search = &search;
    out.ending = search.run();
    out.rootMisjudged = search.rootMisjudged();
    out.madeGomoryCut = search.madeGomoryCut();
    run.search = nullptr;
    s.nodecnt += search.nodeCount();
    s.itcnt += search.iterations();
    p.env->ticks += static_cast<double>(search.iterations() + search.nodeCount());
    s.nodeint = search.incumbentNode();
    out.withinGap = out.ending == Ending::Completed && search.optimalWithinGap();
    out.bound = out.withinGap ? search.finalBound() : search.bound();
    if (search.hasIncumbent()) {
      out.x = search.best();
      out.saved = search.saved();
    }
  }
  out.lazyAdded = std::move(run.lazyAdded);
  if (!out.x.empty()) {
    form.statement.settle(out.x);
    for (auto& y : out.saved) form.statement.settle(y);
    out.atBox = std::any_of(boxed.begin(), boxed.end(),
                            [&](int j) { return std::fabs(out.x[static_cast<size_t>(j)]) >= box * (1 - 1e-6); });
  }
  return 0;
}

}  // namespace

int treeFindsNoPoint(SvoProblem& p, const SolveContext& ctx, bool& none, std::vector<double>* point) {
  none = false;
  bool declined = false;
  TreeSetup setup;
  setup.internal = true;
  setup.pointOnly = true;
  setup.nodeLimit = std::min(p.env->params->getInt(SVO_PARAM_NODELIMIT), ProbeLeastNodes);
  TreeResult result;
  const int rc = runTree(p, ctx, &declined, setup, result);
  if (rc || declined) return rc;
  none = result.ending == Ending::Completed && result.x.empty();
  if (point != nullptr) *point = result.x;
  if (none && result.madeGomoryCut) {
    // A Gomory cut holds at every integer point, not at every point that is one within the
    // tolerances, and the rows of a point whose integer column lies 1e-15 off its integer (c8 ==
    // 5.5 c1 - 43.3279..., 5 c0 + 1.5 c1 == -10.0923...) give a cut, 4 c0 <= -19, that leaves no
    // point at all. The verdict stands unless the search without such cuts finds a point within
    // the same budget (where it runs out, the cuts are what tells).
    TreeSetup plain = setup;
    plain.gomoryCuts = false;
    TreeResult without;
    const int again = runTree(p, ctx, &declined, plain, without);
    if (again || declined) return again;
    none = without.x.empty();
    if (point != nullptr) *point = std::move(without.x);
  }
  return 0;
}

int searchTree(SvoProblem& p, const SolveContext& ctx, bool* declined) {
  const long long nodeLimit = p.env->params->getInt(SVO_PARAM_NODELIMIT);
  TreeResult result;
  TreeSetup first;
  first.nodeLimit = nodeLimit;
  int rc = runTree(p, ctx, declined, first, result);
  if (rc || (declined != nullptr && *declined)) return rc;
  // Lazy rows may bound a problem whose relaxation without them is unbounded, and a root
  // relaxation that Clp called infeasible may be bounded: the search is made again over the
  // problem's infinite bounds boxed.
  const bool lazy = !p.lazy.empty() || p.env->callbacks.lazy != nullptr;
  const double box = RayBound;
  std::vector<CutRow> lazyAdded = std::move(result.lazyAdded);
  if (result.ending == Ending::Unbounded && (lazy || result.rootMisjudged) && hasInfiniteBound(p)) {
    TreeSetup boxed;
    boxed.box = box;
    boxed.nodeLimit = nodeLimit;
    TreeResult within;
    rc = runTree(p, ctx, nullptr, boxed, within);
    if (rc) return rc;
    lazyAdded.insert(lazyAdded.end(), within.lazyAdded.begin(), within.lazyAdded.end());
    // No point within the box tells nothing of the points beyond it (2 x0 + 2 x1 + 3 x2 =
    // 9e15 + 1 has none within 1e10): the first search's verdict and point stay, for the search
    // with the dual simplex's bound past the relaxation's reach (below).
    if (within.ending != Ending::Completed || !within.x.empty()) result = std::move(within);
  }
  bool unbounded = result.ending == Ending::Unbounded;
  // Set when the search of the wider box failed, or ended on its budget of nodes.
  bool widerFailed = false;
  if (result.atBox && result.ending == Ending::Completed) {
    // A solution at the box: with a far larger box, a better objective tells an unbounded problem;
    // the same one, an optimum that the box did not cut. That search is the library's own: its
    // candidates, near 1e13, keep rows only to the rounding of their terms there (1e-3 and more),
    // so no callback is handed them, and none of its points is a solution. It keeps the rows the
    // lazy-constraint callback added to this search.
    //   It ends once it holds a point better than the solution (what it was to tell), and has a
    // budget of nodes: over values near 1e13 it may branch on without end where the smaller box
    // completed, so it takes at most ProbeNodesPerNode times the nodes the searches before it
    // took (and ProbeLeastNodes), within what is left of the node limit.
    TreeSetup widerSetup;
    widerSetup.box = box * 1e3;
    widerSetup.internal = true;
    widerSetup.rows = lazyAdded;
    widerSetup.beat = result.x;
    const long long used = p.sol.nodecnt;
    const long long left = std::max(nodeLimit - used, 0LL);
    const long long budget = ProbeLeastNodes + ProbeNodesPerNode * used;
    widerSetup.nodeLimit = std::min(left, budget);
    TreeResult wider;
    rc = runTree(p, ctx, nullptr, widerSetup, wider);
    if (rc) return rc;
    if (wider.ending == Ending::Improved || wider.ending == Ending::Unbounded) {
      // A point better than the solution, or a relaxation unbounded over the wider box (its
      // objective beyond the infinite bound): an unbounded problem, which keeps the point of the
      // smaller box and takes the bound of the wider one.
      unbounded = true;
      result.bound = wider.bound;
    } else if (wider.ending == Ending::NodeLimit && widerSetup.nodeLimit < left) {
      // The budget ran out, not the node limit: whether a ray lies beyond the box is not known,
      // and the search failed to tell. The solution stays, with the bound of both boxes.
      widerFailed = true;
      result.bound = std::min(result.bound, wider.bound);
    } else if (wider.ending != Ending::Completed) {
      // Stopped (time, node limit, terminate flag): whether a ray lies beyond the box is not known,
      // so the search ends as stopped with the solution of the smaller box, its saved solutions
      // and the bound of both boxes; the wider box's points are its own.
      result.ending = wider.ending;
      result.bound = std::min(result.bound, wider.bound);
    } else if (wider.x.empty()) {
      // The wider box holds the solution of the smaller one: a search of it that completes without
      // a point failed (over values near 1e13 Clp has called relaxations with lazy rows
      // infeasible). The solution stays.
      widerFailed = true;
    } else {
      // An unbounded problem keeps the point of the smaller box (and takes the bound of the
      // wider one).
      unbounded = objectiveImproves(p, wider.x, result.x, BeatenBy);
      if (unbounded) result.bound = wider.bound;
    }
  }
  // Clp's dual simplex holds columns without a bound at an artificial bound (1e10): it calls a
  // relaxation whose optimum lies far past it unbounded, and the boxes above, 1e10 and 1e13, take
  // an optimum beyond them for a ray. A problem whose relaxation has an optimum by the primal
  // simplex is not unbounded: it is searched again with the artificial bound well past that
  // optimum's reach, and a search that still finds no end failed.
  if (unbounded && hasInfiniteBound(p) && !ctx.stopRequested() && !ctx.timeUp()) {
    std::vector<CutRow> valid = p.lazy;
    valid.insert(valid.end(), lazyAdded.begin(), lazyAdded.end());
    bool bounded = false;
    double reach = 0;
    rc = relaxationOptimum(p, ctx, valid, bounded, reach);
    if (rc) return rc;
    if (bounded) {
      TreeSetup far;
      far.nodeLimit = nodeLimit;
      far.dualBound = DualBoundMargin * reach;
      TreeResult before = std::move(result);
      result = TreeResult{};
      rc = runTree(p, ctx, nullptr, far, result);
      if (rc) return rc;
      unbounded = false;
      widerFailed = result.ending == Ending::Unbounded;
      if (result.x.empty() && !before.x.empty()) {
        // The point of the searches before stays: a search that completes without one failed.
        result.x = std::move(before.x);
        result.saved = std::move(before.saved);
        widerFailed = widerFailed || result.ending == Ending::Completed;
      }
    }
  }
  Solution& s = p.sol;
  const bool feasible = !result.x.empty() || (p.ncols() == 0 && result.ending == Ending::Completed);
  bool none = false;
  if (unbounded && !feasible) {
    // An unbounded relaxation without a point: a search without the objective may prove that there
    // is none (rows valid everywhere only cut points off, so those it lacks change nothing).
    rc = treeFindsNoPoint(p, ctx, none);
    if (rc) return rc;
  }
  if (none) {
    s.stat = SVO_MIP_INFEASIBLE;
  } else if (unbounded) {
    s.stat = feasible ? SVO_MIP_UNBOUNDED : SVO_MIP_INForUNBD;
  } else if (widerFailed) {
    s.stat = treeWithSolution(feasible, SVO_MIP_FAIL_FEAS, SVO_MIP_FAIL_INFEAS);
  } else {
    switch (result.ending) {
      case Ending::Completed:
        s.stat = !feasible ? SVO_MIP_INFEASIBLE : result.withinGap ? SVO_MIP_OPTIMAL_TOL : SVO_MIP_OPTIMAL;
        break;
      case Ending::Aborted:
        s.stat = treeWithSolution(feasible, SVO_MIP_ABORT_FEAS, SVO_MIP_ABORT_INFEAS);
        break;
      case Ending::TimeUp:
        s.stat = treeWithSolution(feasible, SVO_MIP_TIME_LIM_FEAS, SVO_MIP_TIME_LIM_INFEAS);
        break;
      case Ending::NodeLimit:
        s.stat = treeWithSolution(feasible, SVO_MIP_NODE_LIM_FEAS, SVO_MIP_NODE_LIM_INFEAS);
        break;
      case Ending::Unbounded:
      case Ending::Improved:
      case Ending::Found:
        break;
    }
  }
  if (feasible) storeMipSolution(p, result.x, result.saved);
  const bool proven = result.ending == Ending::Completed && feasible && !unbounded && !result.withinGap;
  storeBestBound(p, proven || none ? COIN_DBL_MAX : result.bound, feasible);
  return 0;
}

}  // namespace sorvo
