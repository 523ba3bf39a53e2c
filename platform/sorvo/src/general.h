// General constraints of a problem: indicator constraints, minima, maxima, absolute values and
// piecewise-linear functions over columns. The mixed-integer optimiser states them as linear rows
// over binary columns, with big-M values taken from the finite bounds of the columns involved.
#pragma once

#include <string>
#include <vector>

class OsiSolverInterface;
struct SvoProblem;

namespace sorvo {

struct Entry;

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

// Adds the rows and binary columns that state every general constraint of p to the solver, whose
// first p.ncols() columns are p's. SVOERR_GC_INFINITE_BOUND when a big-M value would need a bound
// that is infinite.
int linearizeGeneral(const SvoProblem& p, OsiSolverInterface& solver);

// Value of a piecewise-linear function at x (breakpoints, slopes, anchor).
double piecewiseValue(const GeneralConstraint& g, double x, bool fromRight);

}  // namespace sorvo
