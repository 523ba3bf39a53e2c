// Test-only engine objects: a reporter that throws and goals that record what the search does.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zovp/kessor.h"

// A report turned into an exception, as the solver object's reporter does.
struct ReportedError : std::runtime_error {
  int code;
  ReportedError(int c, const std::string& what) : std::runtime_error(what), code(c) {}
};

class ThrowingReporter : public ZovKSRErrorReporter {
public:
  void raise(int code) override { throw ReportedError(code, "report " + std::to_string(code)); }
};

// The kernel's tests run over the engine's domain variables.
using TestIntVar = ZovDomainIntVarI;

// A goal running a function; the function returns the next goal.
class FunctionGoal : public ZovKSRGoalI {
public:
  FunctionGoal(ZovManagerI* m, ZovKSRGoalI* (*f)(ZovManagerI*, void*), void* data)
      : ZovKSRGoalI(m), f_(f), data_(data) {}
  ZovKSRGoalI* execute() override { return f_(manager_, data_); }

private:
  ZovKSRGoalI* (*f_)(ZovManagerI*, void*);
  void* data_;
};

inline ZovKSRGoalI* makeGoal(ZovManagerI* m, ZovKSRGoalI* (*f)(ZovManagerI*, void*), void* data = nullptr) {
  return m->make<FunctionGoal>(m, f, data);
}

// Full binary tree of the given depth: each leaf is a solution.
struct TreeGoal : ZovKSRGoalI {
  TreeGoal(ZovManagerI* m, int depth) : ZovKSRGoalI(m), depth(depth) {}
  ZovKSRGoalI* execute() override {
    if (depth == 0) return nullptr;
    return ZovOrWithLabel(manager_->make<TreeGoal>(manager_, depth - 1), manager_->make<TreeGoal>(manager_, depth - 1),
                          nullptr);
  }
  int depth;
};

// Counts the solutions of a goal.
inline std::int64_t countSolutions(ZovManagerI& m, ZovKSRGoalI* goal) {
  ZovKSRSearchI* s = m.startNewSearch(goal);
  std::int64_t n = 0;
  while (s->next()) ++n;
  s->end();
  return n;
}
