// What a callback call of branch and bound sees, and the guard that makes it the calling thread's
// current call: the query and cut functions accept only the callback data of that call.
#pragma once

#include "problem.h"

#include <vector>

class CbcModel;

namespace sorvo {

struct CallbackCall {
  const SvoProblem* problem = nullptr;
  const CbcModel* model = nullptr;      // the search the call comes from (null: no search data)
  double dir = 1.0;                     // 1 minimisation, -1 maximisation
  const double* x = nullptr;            // candidate or relaxation values, problem's columns first
  double objval = 0;                    // objective at x, in the problem's sense
  std::vector<CutRow>* cuts = nullptr;  // where added rows go (null: the call takes none)
};

// Makes `call` the current call of this thread while it lives.
class CurrentCall {
public:
  explicit CurrentCall(CallbackCall* call);
  ~CurrentCall();
  CurrentCall(const CurrentCall&) = delete;
  CurrentCall& operator=(const CurrentCall&) = delete;
  // The current call when cbdata is it, else null.
  static CallbackCall* check(void* cbdata);

private:
  CallbackCall* previous_;
};

// The rows of `rows` that x violates by more than tol.
std::vector<CutRow> violatedRows(const std::vector<CutRow>& rows, const double* x, double tol);

}  // namespace sorvo
