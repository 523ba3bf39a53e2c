// What a callback asks the library about the call it runs in, and how it acts on it: progress of
// the search, values of the candidate, cuts and lazy constraints, abort.
#include <cmath>
#include <limits>
#include <vector>

#include "kiv/comparison.h"
#include "kiv/linear_expr.h"
#include "kiv/range_constraint.h"
#include "kiv/sorvo_callbacks.h"
#include "kiv/variables.h"
#include "sorvo/sorvo.h"

namespace {

// A sparse row over the solver's columns; repeated columns merge.
struct SparseRow {
  explicit SparseRow(KivInt columns) : position(static_cast<size_t>(columns), -1) {}
  std::vector<int> position;
  std::vector<int> index;
  std::vector<double> value;
  double lower = -std::numeric_limits<double>::infinity();
  double upper = std::numeric_limits<double>::infinity();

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
  if (auto* var = dynamic_cast<KivNumVarI*>(expr)) {
    row.addTerm(static_cast<int>(solver->getColumnIndex(var)), factor);
    return true;
  }
  if (auto* lin = dynamic_cast<KivNumLinTermI*>(expr)) {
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

SparseRow makeRow(KivSorvoI* solver, KivConstraintI* constraint) {
  SparseRow row(solver->getNcols());
  if (auto* range = dynamic_cast<KivRangeI*>(constraint)) {
    double constant = 0;
    if (range->getExpr() == nullptr || !addLinearTerms(solver, row, range->getExpr(), 1.0, constant))
      throw KivSorvo::InvalidCutException(constraint);
    row.lower = range->getLB();
    row.upper = range->getUB();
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
  const double bound = -left - right;  // right was gathered with factor -1
  if (eq || ge) row.lower = bound;
  if (eq || le) row.upper = bound;
  return row;
}

}  // namespace

KivCallbackManager* KivSorvo::CallbackI::current() const {
  if (manager_ == nullptr || !manager_->inCall())
    throw KivWrongUsage("callback queries and actions are only available while the callback runs");
  return manager_;
}

void KivSorvo::OptimizationCallbackI::abort() {
  KivCallbackManager* m = current();
  m->result = 1;
  m->stop = 1;
}

KivSorvoI* KivSorvo::OptimizationCallbackI::getSolver() const { return current()->getSolver(); }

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
  if (row.lower == row.upper) {
    add('E', row.upper);
    return constraint;
  }
  if (row.upper < KivSorvoI::Infinity) add('L', row.upper);
  if (row.lower > -KivSorvoI::Infinity) add('G', row.lower);
  return constraint;
}
