// What a callback asks the library about the call it runs in, and how it acts on it: progress of
// the search, values of the candidate, cuts and lazy constraints, abort.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kiv/array_handles.h"
#include "kiv/comparison.h"
#include "kiv/linear_expr.h"
#include "kiv/objective.h"
#include "kiv/range_constraint.h"
#include "kiv/sorvo_callbacks.h"
#include "kiv/variables.h"
#include "sorvo/sorvo.h"

namespace {

// A sparse row over the solver's columns; repeated columns merge.
struct SparseRow {
  // One slot number per solver column, with -1 for a column not yet in the row. This makes the
  // merge a direct lookup, at the cost of an array as long as the column count for each row built.
  explicit SparseRow(KivInt columns) : position(static_cast<size_t>(columns), -1) {}
  std::vector<int> position;
  std::vector<int> index;
  std::vector<double> value;
  double lower = -std::numeric_limits<double>::infinity();
  double upper = std::numeric_limits<double>::infinity();

  // Terms 2 and 3 on the same column become a single entry 5. Terms that cancel leave an entry
  // with value 0 rather than being removed.
  void addTerm(int column, double coef) {
    int& at = position[static_cast<size_t>(column)];
    if (at < 0) {
      at = static_cast<int>(index.size());
      index.push_back(column);
      value.push_back(coef);
    } else {
      value[static_cast<size_t>(at)] += coef;
    }
  }
};

bool addCells(KivSorvoI* solver, SparseRow& row, const KivTermCell* cell, double factor) {
  for (; cell != nullptr; cell = cell->next)
    row.addTerm(static_cast<int>(solver->getColumnIndex(cell->variable)), factor * cell->coefficient);
  return true;
}

// The terms of a linear expression (or a single variable) with the factor; its constant, times
// the factor, is added to `constant`. False for a non-linear expression.
bool addLinearTerms(KivSorvoI* solver, SparseRow& row, KivNumExprI* expr, double factor, double& constant) {
  // A null expression fails all the casts and ends in false, so callers need no null test of their
  // own. False is returned before the row or the constant is touched.
  if (auto* var = dynamic_cast<KivNumVarI*>(expr)) {
    row.addTerm(static_cast<int>(solver->getColumnIndex(var)), factor);
    return true;
  }
  if (auto* lin = dynamic_cast<KivNumLinTermI*>(expr)) {
    // An expression with parts is refused as a whole, because only its constant and its plain
    // terms are read here.
    if (lin->hasParts()) return false;
    constant += factor * lin->getConstant();
    return addCells(solver, row, lin->getFirstTerm(), factor);
  }
  if (auto* lin = dynamic_cast<KivIntLinTermI*>(expr)) {
    if (lin->hasParts()) return false;
    constant += factor * lin->getConstant();
    return addCells(solver, row, lin->getFirstTerm(), factor);
  }
  return false;
}

// Brings a constraint to the form lower <= terms <= upper, with all variables on the left and all
// constants in the bounds. Anything other than a range or an ==, <= or >= comparison of linear
// expressions throws InvalidCutException.
SparseRow makeRow(KivSorvoI* solver, KivConstraintI* constraint) {
  SparseRow row(solver->getNcols());
  if (auto* range = dynamic_cast<KivRangeI*>(constraint)) {
    double constant = 0;
    if (range->getExpr() == nullptr || !addLinearTerms(solver, row, range->getExpr(), 1.0, constant))
      throw KivSorvo::InvalidCutException(constraint);
    row.lower = range->getLB();
    row.upper = range->getUB();
    // The constant moves from the expression to the bounds: 2 <= x + 5 <= 8 becomes -3 <= x <= 3.
    // Infinite bounds are left alone, since shifting one could give a value that no longer passes
    // the infinity tests of the callers.
    if (row.lower > -KivSorvoI::Infinity) row.lower -= constant;
    if (row.upper < KivSorvoI::Infinity) row.upper -= constant;
    return row;
  }
  auto* comparison = dynamic_cast<KivBinaryNumConstraintI*>(constraint);
  const bool eq = dynamic_cast<KivNumEqI*>(constraint) != nullptr;
  const bool le = dynamic_cast<KivNumLeI*>(constraint) != nullptr;
  const bool ge = dynamic_cast<KivNumGeI*>(constraint) != nullptr;
  if (comparison == nullptr || !(eq || le || ge)) throw KivSorvo::InvalidCutException(constraint);
  double left = 0, right = 0;
  if (!addLinearTerms(solver, row, comparison->getLeft(), 1.0, left) ||
      !addLinearTerms(solver, row, comparison->getRight(), -1.0, right))
    throw KivSorvo::InvalidCutException(constraint);
  // For x + 3 <= y + 5, left is 3 and right is -5, so the row is x - y with upper bound -3 + 5 =
  // 2.
  const double bound = -left - right;  // right was gathered with factor -1
  if (eq || ge) row.lower = bound;
  if (eq || le) row.upper = bound;
  return row;
}

}  // namespace

// The queries and actions below get their manager here, so a callback object used outside a
// running call throws instead of passing stale call data to the library.
KivCallbackManager* KivSorvo::CallbackI::current() const {
  if (manager_ == nullptr || !manager_->inCall())
    throw KivWrongUsage("callback queries and actions are only available while the callback runs");
  return manager_;
}

void KivSorvo::OptimizationCallbackI::abort() {
  KivCallbackManager* m = current();
  // A result of 1 is what sets this apart from takeOver, which also stops the list of callbacks
  // but leaves 0 as the result.
  m->result = 1;
  m->stop = 1;
}

KivSorvoI* KivSorvo::OptimizationCallbackI::getSolver() const { return current()->getSolver(); }

// The library writes the answer through a pointer, so the item asked for must be one it delivers
// as a double; other kinds of item have their own readers below.
KivNum KivSorvo::MIPInfoCallbackI::numberInfo(int item) const {
  KivCallbackManager* m = current();
  double value = 0;
  m->getSolver()->check(SVOLgetcallbackinfo(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), item, &value));
  return value;
}

KivInt KivSorvo::MIPInfoCallbackI::countInfo(int item) const {
  KivCallbackManager* m = current();
  SVOSIZE value = 0;
  m->getSolver()->check(SVOLgetcallbackinfo(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), item, &value));
  return value;
}

KivInt KivSorvo::MIPInfoCallbackI::getNnodes() const { return countInfo(SVO_CBINFO_NODE_COUNT); }
KivInt KivSorvo::MIPInfoCallbackI::getNremainingNodes() const { return countInfo(SVO_CBINFO_NODES_LEFT); }
KivInt KivSorvo::MIPInfoCallbackI::getNiterations() const { return countInfo(SVO_CBINFO_MIP_ITERATIONS); }
KivNum KivSorvo::MIPInfoCallbackI::getIncumbentObjValue() const { return numberInfo(SVO_CBINFO_BEST_INTEGER); }
KivNum KivSorvo::MIPInfoCallbackI::getBestObjValue() const { return numberInfo(SVO_CBINFO_BEST_REMAINING); }
KivNum KivSorvo::MIPInfoCallbackI::getMIPRelativeGap() const { return numberInfo(SVO_CBINFO_MIP_REL_GAP); }

bool KivSorvo::MIPInfoCallbackI::hasIncumbent() const {
  KivCallbackManager* m = current();
  // Read into an int of its own, not through numberInfo or countInfo, whose receiving variables
  // have other types.
  int feasible = 0;
  m->getSolver()->check(
      SVOLgetcallbackinfo(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), SVO_CBINFO_MIP_FEAS, &feasible));
  return feasible != 0;
}

int KivSorvo::MIPInfoCallbackI::getThreadNumber() const {
  KivCallbackManager* m = current();
  int thread = 0;
  m->getSolver()->check(
      SVOLgetcallbackinfo(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), SVO_CBINFO_THREAD_NUM, &thread));
  return thread;
}

KivNum KivSorvo::ControlCallbackI::getValue(KivNumVarI* var) const {
  KivCallbackManager* m = current();
  const int column = static_cast<int>(m->getSolver()->getColumnIndex(var));
  double value = 0;
  // The column is both ends of the inclusive range, so exactly one value is written into `value`.
  m->getSolver()->check(
      SVOLgetcallbacknodex(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), &value, column, column));
  return value;
}

KivNum KivSorvo::ControlCallbackI::getObjValue() const {
  KivCallbackManager* m = current();
  double value = 0;
  m->getSolver()->check(SVOLgetcallbacknodeobjval(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), &value));
  return value;
}

// Hands the constraint to the library as one or two sparse rows and returns the same pointer. A
// null constraint is returned as it came, but only after the check that a call is running.
KivConstraintI* KivSorvo::ControlCallbackI::addCut(KivConstraintI* constraint, int purgeable) {
  KivCallbackManager* m = current();
  if (constraint == nullptr) return constraint;
  KivSorvoI* solver = m->getSolver();
  const SparseRow row = makeRow(solver, constraint);
  auto add = [&](char sense, double rhs) {
    solver->check(SVOLcutcallbackadd(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(),
                                     static_cast<int>(row.index.size()), rhs, sense, row.index.data(), row.value.data(),
                                     purgeable));
  };
  // Equal bounds need a single 'E' row. Otherwise each finite side gives its own cut: -3 <= x <= 3
  // is added once as 'L' with 3 and once as 'G' with -3, and a row without finite bounds adds
  // nothing.
  if (row.lower == row.upper) {
    add('E', row.upper);
    return constraint;
  }
  if (row.upper < KivSorvoI::Infinity) add('L', row.upper);
  if (row.lower > -KivSorvoI::Infinity) add('G', row.lower);
  return constraint;
}

// ---- node queries and the actions of branch, node and incumbent callbacks ---------------------------

KivSorvo::MIPCallbackI::NodeData::~NodeData() = default;

KivInt KivSorvo::MIPCallbackI::getNodeCount() const { return countInfo(SVO_CBINFO_NODE_COUNT_LONG); }

KivSorvo::MIPCallbackI::NodeData* KivSorvo::MIPCallbackI::getNodeData(KivInt node) const {
  KivCallbackManager* m = current();
  void* data = nullptr;
  m->getSolver()->check(SVOSgetcallbacknodeinfo(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), node,
                                                SVO_NODEINFO_USERHANDLE, &data));
  // The cast relies on the handle having been stored as a NodeData pointer, as branchOnConstraints
  // does. The result is the stored pointer itself, not a copy.
  return static_cast<NodeData*>(data);
}

// The value returned is the depth, asked for with node index 0.
KivInt KivSorvo::MIPCallbackI::getCurrentNodeInfo() const {
  KivCallbackManager* m = current();
  SVOSIZE depth = 0;
  m->getSolver()->check(SVOSgetcallbacknodeinfo(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), 0,
                                                SVO_NODEINFO_DEPTH, &depth));
  return depth;
}

KivNum KivSorvo::MIPCallbackI::getNodeObjValue() const {
  KivCallbackManager* m = current();
  double value = 0;
  m->getSolver()->check(SVOLgetcallbacknodeobjval(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), &value));
  return value;
}

namespace {

// Rows of one child: growing arrays of starts (beginning with 0), right-hand sides, senses,
// indexes and coefficients.
struct BranchRows {
  std::vector<int> begin{0};
  std::vector<double> rhs;
  std::vector<char> sense;
  std::vector<int> index;
  std::vector<double> value;

  // Each row appends its terms and then the new end, which is the start of the next row. After
  // rows of 2 and 3 terms, `begin` is {0, 2, 5}.
  void add(const SparseRow& row, char s, double r) {
    index.insert(index.end(), row.index.begin(), row.index.end());
    value.insert(value.end(), row.value.begin(), row.value.end());
    sense.push_back(s);
    rhs.push_back(r);
    begin.push_back(static_cast<int>(index.size()));
  }
};

// Takes over the library's handling of the call: later callbacks of the list do not run.
void takeOver(KivCallbackManager* m) {
  // The action word is optional for a call, but result and stop are set in any case.
  if (m->getActionWord() != nullptr) *m->getActionWord() = SVO_CALLBACK_SET;
  m->result = 0;
  m->stop = 1;
}

}  // namespace

// All the constraints together describe one child, since they go to the library in a single call;
// a callback that wants two children calls this twice. The return value is the sequence number the
// library gave the child.
KivInt KivSorvo::BranchCallbackI::branchOnConstraints(const KivExtractableArray& constraints, KivNum estimate,
                                                      NodeData* data) {
  KivCallbackManager* m = current();
  KivSorvoI* solver = m->getSolver();
  BranchRows rows;
  const KivInt n = constraints.isEmpty() ? 0 : constraints.getSize();
  for (KivInt i = 0; i < n; ++i) {
    auto* constraint = static_cast<KivConstraintI*>(constraints.getPointer(i));
    if (constraint == nullptr) continue;
    const SparseRow row = makeRow(solver, constraint);
    if (row.lower == row.upper) {
      rows.add(row, 'E', row.upper);
      continue;
    }
    // A constraint with two different finite bounds takes two rows, so the row count may exceed
    // the number of constraints.
    if (row.upper < KivSorvoI::Infinity) rows.add(row, 'L', row.upper);
    if (row.lower > -KivSorvoI::Infinity) rows.add(row, 'G', row.lower);
  }
  // Drops the closing end so that one start per row remains: {0, 2, 5} becomes {0, 2}. The total
  // number of terms is passed separately.
  rows.begin.pop_back();
  SVOSIZE sequence = 0;
  solver->check(SVOLbranchcallbackbranchconstraints(
      m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), static_cast<int>(rows.rhs.size()),
      static_cast<int>(rows.index.size()), rows.rhs.data(), rows.sense.data(), rows.begin.data(), rows.index.data(),
      rows.value.data(), estimate, data, &sequence));
  // Comes after the check, so a failed branch does not mark the call as handled.
  takeOver(m);
  return sequence;
}

// Marks the call as handled without adding a child, which leaves the node with no branches if none
// was made before.
void KivSorvo::BranchCallbackI::prune() { takeOver(current()); }

void KivSorvo::NodeCallbackI::selectNode(KivInt node) {
  KivCallbackManager* m = current();
  // The optimisation could not go on as the callback asks: the failure reaches the caller of the
  // solve (the library would stop it as aborted with a message on its error channel only).
  const KivInt open = getNodeCount();
  if (node < 0 || node >= open)
    throw KivSorvo::Exception(
        ("Node callback selected node " + std::to_string(node) + " of " + std::to_string(open) + " open nodes.")
            .c_str(),
        -1);
  // Reached only when the test above did not throw, so a refused choice changes neither the
  // selected node nor the control flags.
  if (m->getSelectedNode() != nullptr) *m->getSelectedNode() = node;
  takeOver(m);
}

// Unlike takeOver, this leaves stop and result alone, so rejecting a candidate does not by itself
// keep later callbacks of the list from running.
void KivSorvo::IncumbentCallbackI::reject() {
  KivCallbackManager* m = current();
  if (m->getActionWord() != nullptr) *m->getActionWord() = SVO_CALLBACK_SET;
  if (m->getAcceptance() != nullptr) *m->getAcceptance() = 0;
}

// Evaluates any expression at the candidate by letting it call back into the evaluator for its
// variables. A null expression gives 0, even outside a running call, because that test comes
// first.
KivNum KivSorvo::IncumbentCallbackI::evaluate(KivNumExprI* expression) const {
  if (expression == nullptr) return 0;
  KivCallbackManager* m = current();
  SvoEvaluatorI* evaluator = m->getEvaluator();
  if (evaluator == nullptr || m->getCandidate() == nullptr)
    throw KivWrongUsage("the candidate of an incumbent callback cannot be evaluated");
  // The evaluator is bound anew for each evaluation, so its values are those of the candidate of
  // this call and not of an earlier one.
  evaluator->bind(m->getSolver(), m->getCandidate());
  return expression->eval(evaluator);
}

KivNum KivSorvo::IncumbentCallbackI::getValue(KivNumVarI* var) const { return evaluate(var); }

// ---- the evaluator of candidate values ---------------------------------------------------------------

SvoEvaluatorI::SvoEvaluatorI(KivSorvoI* solver) : KivAlgorithmI(solver->getEnv()), solver_(solver) {}

KivNum SvoEvaluatorI::getValue(KivNumVarI* var) {
  const KivInt column = solver_->getColumnIndex(var);
  if (values_ == nullptr) throw KivWrongUsage("the evaluator has no values");
  // The values are laid out by solver column, so the array bound here must cover all the solver's
  // columns.
  return values_[column];
}

KivNum SvoEvaluatorI::getValue(KivObjectiveI* objective) { throw KivSorvo::UnknownExtractableException(objective); }

// ---- the node problem: heuristic and solve callbacks ---------------------------------------------------

SVOPROB KivSorvo::ControlCallbackI::getNodeProblem() const {
  SVOPROB lp = current()->getNodeLp();
  if (lp == nullptr) throw KivWrongUsage("the call of this callback has no node problem");
  return lp;
}

// Solves the node problem with the chosen method, any other value going to the library's general
// LP routine. A failed call goes to check, while a run that ends without an optimum, such as an
// infeasible node, just returns false; getNodeStatus then gives the exact code.
bool KivSorvo::ControlCallbackI::solveNode(int algorithm) const {
  SVOPROB lp = getNodeProblem();
  KivCallbackManager* m = current();
  SVOENV env = m->getLibraryEnv();
  int status = 0;
  switch (algorithm) {
    case SVO_ALG_PRIMAL:
      status = SVOLprimopt(env, lp);
      break;
    case SVO_ALG_DUAL:
      status = SVOLdualopt(env, lp);
      break;
    case SVO_ALG_BARRIER:
      status = SVOLbaropt(env, lp);
      break;
    default:
      status = SVOLlpopt(env, lp);
      break;
  }
  m->getSolver()->check(status);
  return SVOLgetstat(env, lp) == SVO_STAT_OPTIMAL;
}

int KivSorvo::ControlCallbackI::getNodeStatus() const {
  return SVOLgetstat(current()->getLibraryEnv(), getNodeProblem());
}

// Reads the solution of the node problem itself, so that problem has to be solved first, for
// example with solveNode. getValue, by contrast, asks for the node values of the callback.
KivNum KivSorvo::ControlCallbackI::getNodeSolutionValue(KivNumVarI* var) const {
  SVOPROB lp = getNodeProblem();
  KivCallbackManager* m = current();
  const int column = static_cast<int>(m->getSolver()->getColumnIndex(var));
  double value = 0;
  m->getSolver()->check(SVOLgetx(m->getLibraryEnv(), lp, &value, column, column));
  return value;
}

void KivSorvo::HeuristicCallbackI::setBounds(KivNumVarI* var, KivNum lb, KivNum ub) {
  SVOPROB lp = getNodeProblem();
  KivCallbackManager* m = current();
  const int column = static_cast<int>(m->getSolver()->getColumnIndex(var));
  // The same column appears twice, once per side, so both bounds change in one library call.
  const int columns[2] = {column, column};
  const char sides[2] = {'L', 'U'};
  // The library's infinity bounds what it takes.
  auto clamp = [](KivNum v) {
    return v < -KivSorvoI::Infinity ? -KivSorvoI::Infinity : std::min(v, KivSorvoI::Infinity);
  };
  const double bounds[2] = {clamp(lb), clamp(ub)};
  m->getSolver()->check(SVOchgbds(m->getLibraryEnv(), lp, 2, columns, sides, bounds));
}

void KivSorvo::HeuristicCallbackI::setBounds(const KivExtractableArray& vars, const KivNumArray& lbs,
                                             const KivNumArray& ubs) {
  const KivInt n = vars.isEmpty() ? 0 : vars.getSize();
  // Sizes are compared before the first change, so mismatched arrays leave the node problem
  // untouched. With no variables the other two arrays are not looked at.
  if ((n > 0 && (lbs.isEmpty() || ubs.isEmpty())) || (n > 0 && (lbs.getSize() != n || ubs.getSize() != n)))
    throw KivWrongUsage("HeuristicCallbackI::setBounds: arrays of different sizes");
  for (KivInt i = 0; i < n; ++i) setBounds(static_cast<KivNumVarI*>(vars.getPointer(i)), lbs[i], ubs[i]);
}

void KivSorvo::HeuristicCallbackI::setSolution(const KivExtractableArray& vars, const KivNumArray& values) {
  offer(vars, values, nullptr);
}

void KivSorvo::HeuristicCallbackI::setSolution(const KivExtractableArray& vars, const KivNumArray& values,
                                               KivNum objValue) {
  offer(vars, values, &objValue);
}

// Writes a candidate into the array the library supplies for the call. Columns not listed keep the
// value already there, and these values also count in an objective computed here.
void KivSorvo::HeuristicCallbackI::offer(const KivExtractableArray& vars, const KivNumArray& values,
                                         const KivNum* objValue) {
  KivCallbackManager* m = current();
  double* x = m->getHeuristicValues();
  if (x == nullptr) throw KivWrongUsage("the call of this callback takes no solution");
  const KivInt n = vars.isEmpty() ? 0 : vars.getSize();
  if (n > 0 && (values.isEmpty() || values.getSize() != n))
    throw KivWrongUsage("HeuristicCallbackI::setSolution: arrays of different sizes");
  KivSorvoI* solver = m->getSolver();
  // Every variable is looked up before anything is written: a variable without a column leaves
  // the offer as it was.
  std::vector<int> columns(static_cast<size_t>(n));
  for (KivInt i = 0; i < n; ++i)
    columns[static_cast<size_t>(i)] =
        static_cast<int>(solver->getColumnIndex(static_cast<KivNumVarI*>(vars.getPointer(i))));
  // If a variable is listed twice, its later value stands.
  for (KivInt i = 0; i < n; ++i) x[columns[static_cast<size_t>(i)]] = values[i];
  double value = 0;
  // A given objective value is taken as it is, without comparing it with the solution.
  if (objValue != nullptr) {
    value = *objValue;
  } else {
    const int columnCount = static_cast<int>(solver->getNcols());
    std::vector<double> costs(static_cast<size_t>(columnCount));
    SVOENV env = m->getLibraryEnv();
    SVOPROB lp = solver->getSorvoProblem();
    if (columnCount > 0) solver->check(SVOLgetobj(env, lp, costs.data(), 0, columnCount - 1));
    // The offset is the starting value of the sum: with offset 10, costs {2, 3} and x {1, 4}, the
    // objective is 10 + 2 + 12 = 24.
    solver->check(SVOLgetobjoffset(env, lp, &value));
    for (int j = 0; j < columnCount; ++j) value += costs[static_cast<size_t>(j)] * x[j];
  }
  if (m->getHeuristicObjValue() != nullptr) *m->getHeuristicObjValue() = value;
  if (m->getHeuristicCheck() != nullptr) *m->getHeuristicCheck() = 1;
  // Last, so that an exception on the way does not mark the call as handled.
  takeOver(m);
}

void KivSorvo::SolveCallbackI::useSolution() {
  // Called for its test alone: without a node problem it throws before the call is marked as
  // handled.
  getNodeProblem();
  takeOver(current());
}
