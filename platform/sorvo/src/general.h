// General constraints of a problem: indicator constraints, minima, maxima, absolute values and
// piecewise-linear functions over columns. The mixed-integer optimiser, the problem files and the
// refiner see them through one statement: rows, binary and auxiliary columns and special ordered
// sets added to a copy of the problem.
#pragma once

#include <string>
#include <vector>

struct SvoProblem;

namespace sorvo {

// A linear expression over columns.
struct LinearExpr {
  std::vector<int> ind;
  std::vector<double> val;
};

struct GeneralConstraint {
  enum Type { Indicator, Minimum, Maximum, Absolute, Piecewise };
  Type type = Indicator;
  int result = -1;  // indicator column, or the column that takes the function's value
  // Indicator: active when the indicator column equals 1 (0 when complemented).
  int complemented = 0;
  char sense = 'L';
  double rhs = 0;
  LinearExpr linear;
  // Minimum and maximum: the expressions and the constant (infinite when absent).
  std::vector<LinearExpr> exprs;
  double constant = 0;
  // Absolute value and piecewise-linear function: the argument column.
  int argument = -1;
  std::vector<double> breaks, slopes;
  double anchorX = 0, anchorY = 0;
  std::string name;

  // Renumbers the columns after a deletion (flags: new index or -1); false when a column that
  // the constraint cannot do without was deleted.
  bool remap(const int* flags);
};

// Kinds of the library's general-constraint lists (kind 9 holds absolute values and
// piecewise-linear functions in the order they were added).
constexpr int IndicatorKind = 6;
constexpr int MinimumKind = 7;
constexpr int MaximumKind = 8;
constexpr int FunctionKind = 9;
constexpr int GeneralKinds = 27;

// Artificial bound of the statement's unbounded columns (see GeneralStatement::rays).
constexpr double RayBound = 1e10;

// What stating the general constraints left to do after a solve: functions stated by the rows of
// their convex (or concave) hull leave their value column free on one side, so their value is set
// from their arguments in every solution.
struct GeneralStatement {
  double largestM = 0;  // largest big-M coefficient of the rows
  std::vector<GeneralConstraint> hulls;
  // Columns of the statement that nothing bounds (slacks of indicators and rays of functions
  // over unbounded columns). Branch and bound needs a bounded relaxation, so they get rayBound; a
  // solution with one of them there is checked against a larger bound.
  double rayBound = RayBound;
  std::vector<int> rays;
  bool atRayBound(const double* x) const;
  // Sets the value columns of the hull-stated functions in x (p's columns).
  void settle(std::vector<double>& x) const;
};

// Largest big-M coefficient a statement writes as such for a primal feasibility tolerance: beyond
// it, an indicator holds through a special ordered set, so that M times the integrality tolerance
// stays within the feasibility tolerance at the smallest integrality tolerance used.
double bigMLimit(double feasibilityTolerance);
constexpr double MinIntegerTolerance = 1e-9;

// Appends to q the rows, columns and special ordered sets that state its general constraints and
// empties its general lists; indicator columns become binary. Constraints over unbounded columns
// are stated exactly (rows of a hull, or special ordered sets).
void stateGeneral(SvoProblem& q, double limit, GeneralStatement& statement);
// Whether every function (minimum, maximum, absolute value, piecewise-linear) of p takes its value
// at x, within the tolerance relative to the value.
bool functionsHold(const SvoProblem& p, const std::vector<double>& x, double tolerance);

// Value of a piecewise-linear function at x (breakpoints, slopes, anchor).
double piecewiseValue(const GeneralConstraint& g, double x, bool fromRight);

}  // namespace sorvo
