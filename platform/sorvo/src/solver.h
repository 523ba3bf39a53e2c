// Optimisers of the Sorvo library (through COIN-OR Clp and Cbc).
#pragma once

#include "problem.h"

#include <chrono>

namespace sorvo {

// Limits and stop conditions of one optimisation call.
class SolveContext {
public:
  explicit SolveContext(SvoEnvironment* env);
  SvoEnvironment* env() const { return env_; }
  bool stopRequested() const { return terminateRequested(env_); }
  bool timeUp() const;
  // Seconds left before the time limit (a large number without one).
  double remaining() const;
  double elapsed() const;

private:
  SvoEnvironment* env_;
  std::chrono::steady_clock::time_point start_;
  double limit_;
};

// Continuous optimisation of p (column types ignored). `alg` is an SVO_ALG_* value (0: from the
// root-algorithm parameter). With `quadratic` the quadratic objective is used (and must be
// convex), otherwise it must be absent. Stores the result in p.sol.
int optimizeContinuous(SvoProblem& p, int alg, bool quadratic);

// Whether some column has an infinite bound (only then can the problem be unbounded).
bool hasInfiniteBound(const SvoProblem& p);

// Whether the quadratic objective (in its minimisation form) is positive semi-definite. Large
// dense blocks are not checked.
bool quadraticIsConvex(const SvoProblem& p);

// Branch and bound for a mixed-integer problem type. Stores the result in p.sol.
int optimizeMip(SvoProblem& p);

// Bound ranging of columns begin..end on the optimal basis of p's last continuous linear
// optimisation (arrays of end - begin + 1 numbers, infinite ends as +-SVO_INFBOUND).
// SVOERR_NOT_FOR_PROBTYPE for a mixed-integer or quadratic problem or solution, SVOERR_NO_SOLUTION
// without an optimal basis.
int rangeBounds(SvoProblem& p, int begin, int end, double* lblower, double* lbupper, double* ublower, double* ubupper);

}  // namespace sorvo
