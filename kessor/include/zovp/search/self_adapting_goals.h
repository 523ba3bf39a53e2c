// The self-adapting goal makers of the default search: a self-adapting choice among the goals of
// one phase, chained phase after phase by self-adapting conjunctions.
#pragma once

#include <vector>

#include "zovp/search/restart/learners.h"

class ZovDefaultSearch;

// A goal as a self-adapting object: it always runs that goal and its feedback goes nowhere.
class KivSelfAdaptingGoalI : public KivSelfAdaptingI {
public:
  KivSelfAdaptingGoalI(KivCPI* solver, ZovKSRGoalI* goal) : KivSelfAdaptingI(solver), goal_(goal) {}
  ZovKSRGoalI* makeGoal() override { return goal_; }
  void notify(double, std::int64_t) override {}

private:
  ZovKSRGoalI* goal_;
};

// One goal stands for itself; several become a self-adapting choice that learns which to run.
// Null for no goal. The objects belong to the solver.
KivSelfAdaptingI* ZovSelfAdaptingOr(const std::vector<ZovKSRGoalI*>& goals, KivCPI* solver);
// The choice of the first phase, then one conjunction per further phase with its choice; with the
// objective asked for and present, a last conjunction with the objective's goal. Null without
// phase goals.
KivSelfAdaptingI* ZovMakeSelfAdaptingSearchGoal(ZovDefaultSearch* search, bool withObjective);
