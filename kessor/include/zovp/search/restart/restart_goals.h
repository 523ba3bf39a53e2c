// The goals through which the restart search talks to the engine, and a nested search ended when
// its scope closes.
#pragma once

#include <cstdint>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"

class ZovKSRObjectiveValue;
class ZovRestartSearch;
struct ZovOptimizeCells;
struct ZovRestartExtendState;
struct ZovRestartSolution;

// A nested search on a goal, ended when the scope closes (also when an exception leaves it).
class ZovSearchScope {
public:
  ZovSearchScope(ZovManagerI* manager, ZovKSRGoalI* goal) : search_(manager->startNewSearch(goal)) {}
  ZovSearchScope(const ZovSearchScope&) = delete;
  ZovSearchScope& operator=(const ZovSearchScope&) = delete;
  ~ZovSearchScope() {
    if (search_) search_->end();
  }
  ZovKSRSearchI* operator->() const { return search_; }
  void end() {
    ZovKSRSearchI* s = search_;
    search_ = nullptr;
    s->end();
  }

private:
  ZovKSRSearchI* search_;
};

ZovKSRGoalI* ZovRestartDecisionGoal(ZovRestartSearch* search);
ZovKSRGoalI* ZovRestartDecisionLoopGoal(ZovRestartSearch* search, ZovRestartExtendState* state, std::int64_t* cell);
ZovKSRGoalI* ZovRestartFoundSolutionGoal(ZovRestartSearch* search, ZovRestartExtendState* state);
// Fails on a solution the search reported before (the plain portfolio's runs start from the root).
ZovKSRGoalI* ZovRestartNewSolutionGoal(ZovRestartSearch* search);
ZovKSRGoalI* ZovRestartOptimizationLoop(ZovRestartSearch* search, std::int64_t* cell);
ZovKSRGoalI* ZovRestartOptimizationCall(ZovRestartSearch* search, std::int64_t* cell);
ZovKSRGoalI* ZovDiveGoal(ZovRestartSearch* search, ZovKSRGoalI* goal, const ZovKSRObjectiveValue* lo,
                         const ZovKSRObjectiveValue* hi, std::int64_t failLimit, std::int64_t* hit);
ZovKSRGoalI* ZovCallNext(ZovRestartSearch* search, ZovOptimizeCells* cells);
ZovKSRGoalI* ZovKSRImproveGoal(ZovRestartSearch* search, std::int64_t* cell);
ZovKSRGoalI* ZovStartSearchFeasible(ZovRestartSearch* search);
ZovKSRGoalI* ZovStartSearchObjProof(ZovRestartSearch* search, std::int64_t* flag);
ZovKSRGoalI* ZovExtendGoal(ZovRestartSearch* search, ZovRestartExtendState* state);
ZovKSRGoalI* ZovExtendFoundSolutionGoal(ZovRestartSearch* search, ZovRestartExtendState* state);
ZovKSRGoalI* ZovFixGoal(ZovRestartSearch* search, std::int64_t failLimit);
ZovKSRGoalI* ZovTreeFixGoal(ZovRestartSearch* search, std::int64_t failLimit);
ZovKSRGoalI* ZovBranchFixGoal(ZovRestartSearch* search, std::int64_t stepSize, std::int64_t freeCount,
                              std::int64_t failLimit);
ZovKSRGoalI* ZovGentleFixSolutionGoal(ZovRestartSearch* search, const ZovRestartSolution* record);
ZovKSRGoalI* ZovPerformSAC(ZovManagerI* manager, ZovRestartSearch* search, std::int64_t sizeLimit);
