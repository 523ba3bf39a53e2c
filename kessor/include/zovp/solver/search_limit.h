// The limit of every top-level search of the CP solver: the time limit on the solver's solve
// clock, the fail, choice-point, branch and solution limits counted from the search's start, and
// the objective limit. A counter limit of 2^53-1 and a time or objective limit at infinity are off.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/search.h"

class KivCPI;

class KivCPSolverLimitI : public ZovKSRSearchLimitI {
public:
  KivCPSolverLimitI(ZovManagerI* manager, KivCPI* solver, double timeLimit, std::int64_t failLimit,
                    std::int64_t choicePointLimit, std::int64_t branchLimit, std::int64_t solutionLimit,
                    double objectiveLimit);
  // Records the bases once per search: the manager's counters and the solver's solution count.
  void start() override;
  bool isBoundReached() override;
  // At the end of a backtrack: nothing while the search already fails to its root (a stop was
  // made), else the limit test.
  void onBacktrackEnd() override;
  // The periodic test: after every 64th goal the manager executes (the clock is read only then).
  void afterGoal(ZovKSRGoalI* goal) override;
  std::uint32_t getHooks() const override {
    return ZovMonitorHooksOf(this, OnSolution | OnChoicePoint | OnBacktrackEnd | AfterGoal);
  }
  // Each hook is a test of the same counters (and the clock): the limit of a top-level search is a
  // monitor twice, once as the top limit and once from the limited search of the root goal, and is
  // tested once where no monitor runs between. A subclass may count in its hooks: none.
  std::uint32_t getRepeatFreeHooks() const override;
  void display(std::ostream& os) const override;

  void setTimeLimit(double v) { setLimit(timeLimit_, v); }
  void setFailLimit(std::int64_t v) { setLimit(failLimit_, v); }
  void setChoicePointLimit(std::int64_t v) { setLimit(choicePointLimit_, v); }
  void setBranchLimit(std::int64_t v) { setLimit(branchLimit_, v); }
  void setSolutionLimit(std::int64_t v) { setLimit(solutionLimit_, v); }
  void setObjectiveLimit(double v) { setLimit(objectiveLimit_, v); }
  std::int64_t getStartDepth() const { return startDepth_; }
  // The solver's best solution is at least as good as the objective limit.
  bool isObjectiveLimitReached() const;

private:
  KivCPI* solver_;
  std::int64_t startDepth_ = -1;
  double timeLimit_;
  // Checks made since the start; the clock is read at every eighth.
  std::uint64_t timeChecks_ = 0;
  std::int64_t failBase_ = 0, failLimit_;
  std::int64_t choicePointBase_ = 0, choicePointLimit_;
  std::int64_t branchBase_ = 0, branchLimit_;
  std::int64_t solutionBase_ = 0, solutionLimit_;
  double objectiveLimit_;
  // Marks the limit unbounded when none of the limits above is set.
  void noteLimits();
  template <class T>
  void setLimit(T& limit, T v) {
    limit = v;
    noteLimits();
  }
};
