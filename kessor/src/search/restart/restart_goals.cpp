#include "zovp/search/restart/restart_goals.h"

#include "zovp/search/default_search.h"
#include "zovp/search/restart/restart_search.h"
#include "zovp/search/restart_limit.h"
#include "zovp/search/strong_inference.h"
#include "zovp/solver/solver.h"

namespace {

// The family of restart goals: each holds the restart search and its own fields, and runs one step
// given as a function of both.
template <class Fields, ZovKSRGoalI* (*Step)(ZovKSRGoalI*, ZovRestartSearch*, Fields&)>
class RestartGoalI final : public ZovKSRGoalI {
public:
  RestartGoalI(ZovRestartSearch* s, const char* text, Fields f)
      : ZovKSRGoalI(s->getManager()), search_(s), text_(text), fields_(f) {}
  ZovKSRGoalI* execute() override { return Step(this, search_, fields_); }

protected:
  const char* getClassText() const override { return text_; }

private:
  ZovRestartSearch* search_;
  const char* text_;
  Fields fields_;
};

template <class Fields, ZovKSRGoalI* (*Step)(ZovKSRGoalI*, ZovRestartSearch*, Fields&)>
ZovKSRGoalI* make(ZovRestartSearch* s, const char* text, Fields f) {
  return s->getManager()->make<RestartGoalI<Fields, Step>>(s, text, f);
}

struct None {};
struct Loop {
  ZovRestartExtendState* state;
  std::int64_t* cell;
  // The loop's body, made at its first turn on the loop's level (where the loop goal itself was
  // made) and run again at every turn.
  ZovKSRGoalI* body = nullptr;
};
struct State {
  ZovRestartExtendState* state;
};
struct RestartCell {
  std::int64_t* cell;
};
struct Dive {
  ZovKSRGoalI* goal;
  const ZovKSRObjectiveValue* lo;
  const ZovKSRObjectiveValue* hi;
  std::int64_t failLimit;
  std::int64_t* hit;
};
struct Cells {
  ZovOptimizeCells* cells;
};
struct Limit {
  std::int64_t failLimit;
};
struct Branch {
  std::int64_t stepSize;
  std::int64_t freeCount;
  std::int64_t failLimit;
};
struct Record {
  const ZovRestartSolution* record;
};
struct Size {
  std::int64_t limit;
};

// A solution reported before is refused without counting a fail: it is no failure of the model,
// and a dive's fail limit would otherwise have to outgrow the number of solutions already
// reported before any dive could exhaust its tree.
void refuseReported(ZovRestartSearch* s, bool remember = true) {
  if (!s->reportOnce(remember)) s->getManager()->failUncounted(nullptr);
}

// A model without objective has a solution: a caller that asks for another enumerates. Restarting
// would search the explored part again (the no-goods that cover it are bounded in number and
// purged), so the dive under way ends and the next one searches the rest of the tree once, depth
// first without fail limit.
void completeAfterSolution(ZovRestartSearch* s, ZovRestartExtendState* state) {
  if (s->getSolver()->getObjective() || state->completing) return;
  state->completing = 1;
  if (state->diveLimit) state->diveLimit->reachNow();
}

ZovKSRGoalI* loopStart(ZovKSRGoalI*, ZovRestartSearch* s, None&) { return s->startDecisionLoop(); }

// Stands on the solution the starting point gave, or fails when it gave none.
ZovKSRGoalI* startingPoint(ZovKSRGoalI*, ZovRestartSearch* s, None&) {
  if (!s->tryStartingPoint() || !s->reportOnce()) s->getManager()->fail();
  return nullptr;
}

// With a starting point, its solution comes first; the restart loop is the alternative, so that
// asking for another solution goes on with the loop (which refuses the one already reported).
ZovKSRGoalI* decision(ZovKSRGoalI*, ZovRestartSearch* s, None&) {
  if (!s->getDefaultSearch()->getStartingPoint()) return s->startDecisionLoop();
  return ZovOr(make<None, &startingPoint>(s, "ZovRestartStartingPointGoal", None{}),
               make<None, &loopStart>(s, "ZovRestartDecisionGoal", None{}));
}

// The next dive of the loop, made inside the loop's choice point: what it allocates is reclaimed
// when the dive is over, instead of piling up at the loop's level for as long as the loop runs.
ZovKSRGoalI* loopDive(ZovKSRGoalI*, ZovRestartSearch* s, Loop& f) { return s->nextDecision(f.state, f.cell); }

ZovKSRGoalI* decisionLoop(ZovKSRGoalI* self, ZovRestartSearch* s, Loop& f) {
  if (*f.cell == 0) s->getSolver()->fail();
  if (!f.body) {
    ZovManagerI* m = s->getManager();
    f.body = ZovOr(ZovOr(make<Loop, &loopDive>(s, "ZovRestartDecisionLoopGoal", f), ZovGoalFail(m)), self);
  }
  return f.body;
}

// A later dive can reach a solution an earlier one reported (the no-goods that would forbid it may
// have been dropped or purged): it is refused and the dive goes on.
ZovKSRGoalI* foundSolution(ZovKSRGoalI*, ZovRestartSearch* s, State& f) {
  // The dive that searches the rest of an enumeration's tree meets each of its solutions once: it
  // only refuses those of the dives before it, and keeps no record of its own.
  refuseReported(s, f.state->completing != 2);
  s->recordSolution(false);
  completeAfterSolution(s, f.state);
  return nullptr;
}

ZovKSRGoalI* newSolution(ZovKSRGoalI*, ZovRestartSearch* s, None&) {
  refuseReported(s);
  return nullptr;
}

ZovKSRGoalI* optimizationLoop(ZovKSRGoalI* self, ZovRestartSearch* s, RestartCell& f) {
  ZovManagerI* m = s->getManager();
  if (*f.cell != 0) {
    *f.cell = 0;
    m->fail();
  }
  return ZovOr(ZovOr(ZovRestartOptimizationCall(s, f.cell), ZovGoalFail(m)), self);
}

ZovKSRGoalI* optimizationCall(ZovKSRGoalI*, ZovRestartSearch* s, RestartCell& f) {
  if (s->optimize()) return nullptr;
  // A limit that has been reached stops the search at once.
  if (ZovKSRSearchLimitI* limit = s->getManager()->getTopLimit()) limit->check();
  *f.cell = 1;
  s->getManager()->fail();
}

ZovKSRGoalI* diveStep(ZovKSRGoalI*, ZovRestartSearch* s, Dive& f) {
  if (const ZovKSRObjective* objective = s->getSolver()->getObjective()) objective->postBounds(*f.lo, *f.hi);
  return ZovLimitSearch(f.goal, s->getManager()->make<ZovKSRRestartLimitI>(s->getManager(), f.failLimit, f.hit));
}

ZovKSRGoalI* callNext(ZovKSRGoalI*, ZovRestartSearch* s, Cells& f) {
  f.cells->result = s->step(*f.cells);
  return nullptr;
}

ZovKSRGoalI* improve(ZovKSRGoalI*, ZovRestartSearch* s, RestartCell& f) {
  *f.cell = 0;
  s->improveConstraints();
  *f.cell = s->fixLoop();
  return nullptr;
}

ZovKSRGoalI* startFeasible(ZovKSRGoalI*, ZovRestartSearch* s, None&) {
  s->startFeasible();
  return nullptr;
}

ZovKSRGoalI* startProof(ZovKSRGoalI*, ZovRestartSearch* s, RestartCell& f) {
  *f.cell = 1;
  s->proofConstraints();
  *f.cell = 0;
  return nullptr;
}

ZovKSRGoalI* extendStep(ZovKSRGoalI*, ZovRestartSearch* s, State& f) {
  if (s->extend(f.state)) return nullptr;
  return ZovGoalFail(s->getManager());
}

ZovKSRGoalI* extendFound(ZovKSRGoalI*, ZovRestartSearch* s, State& f) {
  refuseReported(s);
  f.state->foundSolution = 1;
  completeAfterSolution(s, f.state);
  return nullptr;
}

ZovKSRGoalI* fixStep(ZovKSRGoalI*, ZovRestartSearch* s, Limit& f) {
  s->applyFragment();
  ZovManagerI* m = s->getManager();
  return ZovLimitSearch(s->getStrategySet().makeCompletionGoal(), ZovKSRSingleCountLimit(m, f.failLimit));
}

ZovKSRGoalI* treeFixStep(ZovKSRGoalI*, ZovRestartSearch* s, Limit& f) {
  std::int64_t a = 0, b = 0;
  s->treeFixSetUp(a, b);
  return ZovOrWithLabel(ZovBranchFixGoal(s, a, b, f.failLimit), ZovBranchFixGoal(s, a, b, f.failLimit), nullptr);
}

ZovKSRGoalI* branchFixStep(ZovKSRGoalI* self, ZovRestartSearch* s, Branch& f) {
  if (s->fixSome(f.stepSize, f.freeCount)) return ZovOrWithLabel(self, self, nullptr);
  ZovManagerI* m = s->getManager();
  return ZovLimitSearch(s->getStrategySet().makeCompletionGoal(), ZovKSRSingleCountLimit(m, f.failLimit));
}

ZovKSRGoalI* gentleFixStep(ZovKSRGoalI*, ZovRestartSearch* s, Record& f) {
  s->gentleFix(f.record);
  return nullptr;
}

}  // namespace

ZovKSRGoalI* ZovRestartDecisionGoal(ZovRestartSearch* s) {
  return make<None, &decision>(s, "ZovRestartDecisionGoal", None{});
}
ZovKSRGoalI* ZovRestartDecisionLoopGoal(ZovRestartSearch* s, ZovRestartExtendState* state, std::int64_t* cell) {
  return make<Loop, &decisionLoop>(s, "ZovRestartDecisionLoopGoal", Loop{state, cell, nullptr});
}
ZovKSRGoalI* ZovRestartFoundSolutionGoal(ZovRestartSearch* s, ZovRestartExtendState* state) {
  return make<State, &foundSolution>(s, "ZovRestartFoundSolutionGoal", State{state});
}
ZovKSRGoalI* ZovRestartNewSolutionGoal(ZovRestartSearch* s) {
  return make<None, &newSolution>(s, "ZovRestartNewSolutionGoal", None{});
}
ZovKSRGoalI* ZovRestartOptimizationLoop(ZovRestartSearch* s, std::int64_t* cell) {
  return make<RestartCell, &optimizationLoop>(s, "ZovRestartOptimizationLoop", RestartCell{cell});
}
ZovKSRGoalI* ZovRestartOptimizationCall(ZovRestartSearch* s, std::int64_t* cell) {
  return make<RestartCell, &optimizationCall>(s, "ZovRestartOptimizationCall", RestartCell{cell});
}
ZovKSRGoalI* ZovDiveGoal(ZovRestartSearch* s, ZovKSRGoalI* goal, const ZovKSRObjectiveValue* lo,
                         const ZovKSRObjectiveValue* hi, std::int64_t failLimit, std::int64_t* hit) {
  return make<Dive, &diveStep>(s, "ZovDiveGoal", Dive{goal, lo, hi, failLimit, hit});
}
ZovKSRGoalI* ZovCallNext(ZovRestartSearch* s, ZovOptimizeCells* cells) {
  return make<Cells, &callNext>(s, "ZovCallNext", Cells{cells});
}
ZovKSRGoalI* ZovKSRImproveGoal(ZovRestartSearch* s, std::int64_t* cell) {
  return make<RestartCell, &improve>(s, "ZovKSRImproveGoal", RestartCell{cell});
}
ZovKSRGoalI* ZovStartSearchFeasible(ZovRestartSearch* s) {
  return make<None, &startFeasible>(s, "ZovStartSearchFeasible", None{});
}
ZovKSRGoalI* ZovStartSearchObjProof(ZovRestartSearch* s, std::int64_t* flag) {
  return make<RestartCell, &startProof>(s, "ZovStartSearchObjProof", RestartCell{flag});
}
ZovKSRGoalI* ZovExtendGoal(ZovRestartSearch* s, ZovRestartExtendState* state) {
  return make<State, &extendStep>(s, "ZovExtendGoal", State{state});
}
ZovKSRGoalI* ZovExtendFoundSolutionGoal(ZovRestartSearch* s, ZovRestartExtendState* state) {
  return make<State, &extendFound>(s, "ZovExtendFoundSolutionGoal", State{state});
}
ZovKSRGoalI* ZovFixGoal(ZovRestartSearch* s, std::int64_t failLimit) {
  return make<Limit, &fixStep>(s, "ZovFixGoal", Limit{failLimit});
}
ZovKSRGoalI* ZovTreeFixGoal(ZovRestartSearch* s, std::int64_t failLimit) {
  return make<Limit, &treeFixStep>(s, "ZovTreeFixGoal", Limit{failLimit});
}
ZovKSRGoalI* ZovBranchFixGoal(ZovRestartSearch* s, std::int64_t stepSize, std::int64_t freeCount,
                              std::int64_t failLimit) {
  return make<Branch, &branchFixStep>(s, "ZovBranchFixGoal", Branch{stepSize, freeCount, failLimit});
}
ZovKSRGoalI* ZovGentleFixSolutionGoal(ZovRestartSearch* s, const ZovRestartSolution* record) {
  return make<Record, &gentleFixStep>(s, "ZovGentleFixSolutionGoal", Record{record});
}

ZovKSRGoalI* ZovDefaultRestartGoal(KivCPI* solver) {
  ZovManagerI* m = solver->getManager();
  struct DefaultRestartGoalInternalI final : ZovKSRGoalI {
    DefaultRestartGoalInternalI(ZovManagerI* mgr, KivCPI* s) : ZovKSRGoalI(mgr), solver(s) {}
    ZovKSRGoalI* execute() override {
      ZovRestartSearch* search = solver->getDefaultSearch()->getRestartSearch();
      return search ? search->makeTopGoal() : nullptr;
    }
    const char* getClassText() const override { return "ZovDefaultRestartGoalInternal"; }
    KivCPI* solver;
  };
  return m->make<DefaultRestartGoalInternalI>(m, solver);
}

ZovKSRGoalI* ZovAllowStrongInferenceAndExecute(ZovKSRGoalI* goal) {
  ZovManagerI* m = goal->getManager();
  struct AllowI final : ZovKSRGoalI {
    AllowI(ZovManagerI* mgr, ZovKSRGoalI* g) : ZovKSRGoalI(mgr), goal(g) {}
    ZovKSRGoalI* execute() override {
      manager_->setStrongInference(true);
      return ZovAnd(goal, ZovMakeDisallowStrongInference(manager_));
    }
    const char* getClassText() const override { return "ZovAllowStrongInferenceAndExecute"; }
    ZovKSRGoalI* goal;
  };
  return m->make<AllowI>(m, goal);
}
