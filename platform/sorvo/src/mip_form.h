// The problem as branch and bound sees it, shared by Cbc's search and the library's own tree
// search of the control callbacks.
#pragma once

#include "coin_support.h"
#include "general.h"
#include "params.h"
#include "problem.h"
#include "solver.h"

#include <cmath>
#include <vector>

#include <OsiClpSolverInterface.hpp>

namespace sorvo {

// p with its general constraints stated by rows, columns and sets, and how they were stated. A problem
// without general constraints is its own form: it is not copied.
struct MipForm {
  explicit MipForm(SvoEnvironment* env) : q(env) {}
  // The problem as branch and bound sees it: q, or p itself.
  const SvoProblem& problem() const { return *stated; }
  // The copy of p holding the statement (empty when p holds no general constraint).
  SvoProblem q;
  const SvoProblem* stated = &q;
  GeneralStatement statement;
};

// Loads p's branch-and-bound form into the solver, in minimisation form: the form's columns first
// (p's columns, then those of the statement), integer columns marked, then a binary per
// semi-continuous column with a positive lower bound. `zeroObjective` drops the objective.
int loadMipForm(const SvoProblem& p, double feasibilityTolerance, double rayBound, bool zeroObjective, MipForm& form,
                OsiClpSolverInterface& solver);

// Clp for branch and bound. Cbc's driver asks it to keep its work regions (special option 1),
// under which a re-solve works on a reduced copy of the problem ("crunch"); that reduction fails
// an assertion on some problems with singleton rows that preprocessing did not turn into bounds
// (max x + y under x <= 9 and x + y <= 7 over integers), so node problems are re-solved whole.
// Cbc's rounding of an integer column's bounds at a node can cross them (3 <= c4 <= 4 with
// 2 c4 = 7 gives 4 <= c4 <= 3), which the whole re-solve fails an assertion on and ends the
// process: a node whose bounds cross is infeasible without a solve. Bounds that cross by no more
// than rounding are taken as equal.
class BranchClpSolver : public OsiClpSolverInterface {
public:
  BranchClpSolver() = default;
  BranchClpSolver(const BranchClpSolver&) = default;
  BranchClpSolver& operator=(const BranchClpSolver&) = delete;
  OsiSolverInterface* clone(bool copyData = true) const override {
    return copyData ? new BranchClpSolver(*this) : new BranchClpSolver();
  }
  void resolve() override {
    specialOptions_ &= ~1u;
    if (boundsCross()) {
      modelPtr_->setProblemStatus(1);
      modelPtr_->setNumberIterations(0);
      return;
    }
    OsiClpSolverInterface::resolve();
  }

private:
  static bool byRounding(double lower, double upper) { return lower - upper <= 1e-12 * (1 + std::fabs(upper)); }
  bool boundsCross() {
    const int n = getNumCols(), m = getNumRows();
    for (int j = 0; j < n; ++j) {
      const double lower = getColLower()[j], upper = getColUpper()[j];
      if (lower <= upper) continue;
      if (!byRounding(lower, upper)) return true;
      setColUpper(j, lower);
    }
    for (int i = 0; i < m; ++i) {
      const double lower = getRowLower()[i], upper = getRowUpper()[i];
      if (lower <= upper) continue;
      if (!byRounding(lower, upper)) return true;
      setRowUpper(i, lower);
    }
    return false;
  }
};

// A solver for p's branch-and-bound form, with the log and a stop handler watching the run.
struct MipSolver {
  MipSolver(const SvoProblem& p, const SolveContext& ctx);
  // loadMipForm into the solver.
  int load(const SvoProblem& p, double rayBound, bool zeroObjective);

  MipForm form;
  LogHandler log;
  ClpStopHandler stop;
  BranchClpSolver solver;
};

// Adds r to the solver's rows.
void addCutRow(OsiSolverInterface& solver, const CutRow& r);

// Whether the continuous relaxation of p's MIP form, with `rows` added, has an optimum by the
// primal simplex (`bounded`), and then the largest magnitude of a column or row activity there
// (`reach`). Clp's dual simplex calls relaxations whose optimum lies far past its artificial bound
// on free columns (1e10) unbounded; the primal simplex has no such bound.
int relaxationOptimum(const SvoProblem& p, const SolveContext& ctx, const std::vector<CutRow>& rows, bool& bounded,
                      double& reach);
// How far past such an optimum's reach a search sets the dual simplex's artificial bound.
constexpr double DualBoundMargin = 1e3;

// x (the solver's columns) with its integer columns rounded; `moved` tells whether one moved by
// more than a trace, which can gain on the objective worth telling (1e-9).
std::vector<double> roundedAtIntegers(const OsiSolverInterface& solver, const double* x, bool& moved);

// Whether y (the solver's columns) keeps the solver's bounds and rows within the tolerance.
bool solverHoldsAt(const OsiSolverInterface& solver, const std::vector<double>& y, double tol);

// The columns of lp with its integer ones fixed at y's (integers within lp's bounds) and the
// continuous ones solved for, from scratch or from lp's last basis; empty when that has no optimum.
std::vector<double> solvedAtIntegers(OsiSolverInterface& lp, const std::vector<double>& y, bool fromScratch);

// Whether point x (p's columns) has a better objective than point y in p's sense, by more than
// `relative` times 1 + |y's objective|.
bool objectiveImproves(const SvoProblem& p, const std::vector<double>& x, const std::vector<double>& y,
                       double relative = 0);

// The best of p's MIP starts that gives every column a value and keeps p's bounds, integrality,
// rows and stored lazy rows within the tolerances, as the first incumbent of a search; empty when
// none does. Problems with general constraints or special ordered sets take no start.
std::vector<double> startPoint(const SvoProblem& p, double tolerance, double integerTolerance);

// The integrality tolerance of a search over a statement.
double integerToleranceOf(const ParamValues& prm, const GeneralStatement& statement);

// Stores x (p's columns) as the solution of p's mixed-integer optimisation, with the further
// solutions in the pool (best first, filtered); their objective values hold the quadratic part
// with `withQuad`.
void storeMipSolution(SvoProblem& p, std::vector<double> x, const std::vector<std::vector<double>>& saved,
                      bool withQuad = false);
// Stores the best bound (minimisation form, no offset; beyond 1e50: none) once p.sol.stat is set.
void storeBestBound(SvoProblem& p, double bound, bool feasible);

// Branch and bound in the library's own tree, for the control callbacks (sorvo.h). The tree
// branches on columns only: a problem whose form holds special ordered sets is refused with
// SVOERR_NOT_SUPPORTED, or, when `declined` is given, left untouched with *declined set.
int searchTree(SvoProblem& p, const SolveContext& ctx, bool* declined = nullptr);

// Whether the library's tree, searching p without its objective (no callback listens) within a
// small budget of nodes, proves that p has no point (*none); a search that finds one, runs out of
// nodes or is stopped leaves *none false. Problems whose form holds special ordered sets are not
// searched. The point found, if any, goes to `point` when given (it holds the rows to the rounding
// of their terms only).
int treeFindsNoPoint(SvoProblem& p, const SolveContext& ctx, bool& none, std::vector<double>* point = nullptr);

// Branch and bound over the QP relaxations of a convex quadratic objective.
int optimizeMiqp(SvoProblem& p, const SolveContext& ctx);

}  // namespace sorvo
