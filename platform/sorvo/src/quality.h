// The quality of a solution of a problem: its largest violations of the column bounds, of the rows
// and of the integrality of the integer columns.
#pragma once

#include <vector>

struct SvoProblem;

namespace sorvo {

struct SolutionQuality {
  double bound = 0;        // largest distance of a column's value outside its bounds
  double row = 0;          // largest distance of a row's activity outside its bounds
  double integrality = 0;  // largest distance of an integer column's value from the nearest integer
};

// x holds one value per column of p. A semi-continuous column at 0 is within its bounds, and a
// semi-integer one at 0 is integral.
SolutionQuality solutionQuality(const SvoProblem& p, const std::vector<double>& x);

}  // namespace sorvo
