// The run loop of the evolutionary search as engine goals: the entry goal that the default search
// makes for the multi-point search type, the loop that runs one generation in a sandbox and then
// decides whether to stop, restart, report an improved best solution or go on, the restoration of
// the best solution, the improvement cut of the offspring and the scheduling switch of the entry.
// Each goal displays its class name without the trailing I.
#pragma once

#include <cstdint>

#include "zovp/kernel/search.h"

class KivCPI;
class KivKSREASolverI;

// The entry of the multi-point search: chooses the variables to evolve, builds the alternative
// completion goals and hands them to the evolutionary model; the next goal runs after it.
class ZovDefaultEAGoalI : public ZovKSRGoalI {
public:
  ZovDefaultEAGoalI(KivCPI* solver, ZovKSRGoalI* next);
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ZovDefaultEAGoal"; }

private:
  KivCPI* solver_;
  ZovKSRGoalI* next_;
};

// Sets the scheduler's positive-cycle detection of the temporal network.
class ZovsSetTimeNetPositiveCycleDetectionI : public ZovKSRGoalI {
public:
  ZovsSetTimeNetPositiveCycleDetectionI(KivCPI* solver, std::int64_t flag);
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ZovsSetTimeNetPositiveCycleDetection"; }

private:
  KivCPI* solver_;
  std::int64_t flag_;
};

// One turn of the loop: the next generation in a sandbox, then the decision. The turn's goals are
// made once, with the loop: the loop runs at one search node for as long as it lasts, and what a
// turn allocated there would stay until the search ends.
class ZovKSREASolverGoalI : public ZovKSRGoalI {
public:
  ZovKSREASolverGoalI(KivCPI* solver, KivKSREASolverI* eaSolver);
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ZovKSREASolverGoal"; }

private:
  ZovKSRGoalI* turn_;
};

// Runs one generation; always succeeds.
class ZovKSREASolverNextGenerationI : public ZovKSRGoalI {
public:
  ZovKSREASolverNextGenerationI(KivCPI* solver, KivKSREASolverI* eaSolver);
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ZovKSREASolverNextGeneration"; }

private:
  KivKSREASolverI* eaSolver_;
};

// The decision after a generation: stop with the best solution, restart, report an improved best
// solution in a choice point whose other branch goes on, or go on.
class ZovKSREASolverContinueLoopI : public ZovKSRGoalI {
public:
  ZovKSREASolverContinueLoopI(KivCPI* solver, KivKSREASolverI* eaSolver, ZovKSRGoalI* loop);
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ZovKSREASolverContinueLoop"; }

private:
  KivCPI* solver_;
  KivKSREASolverI* eaSolver_;
  ZovKSRGoalI* loop_;
};

// Imposes the best solution on the engine (or runs the settings' restoration goal); fails when the
// solution cannot be restored.
class ZovKSREASolverRestoreBestSolutionI : public ZovKSRGoalI {
public:
  ZovKSREASolverRestoreBestSolutionI(KivCPI* solver, KivKSREASolverI* eaSolver);
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ZovKSREASolverRestoreBestSolution"; }

private:
  KivKSREASolverI* eaSolver_;
};

// The objective cut an offspring must satisfy before its completion search.
class ZovKSREASolverImproveOnI : public ZovKSRGoalI {
public:
  ZovKSREASolverImproveOnI(KivCPI* solver, KivKSREASolverI* eaSolver);
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ZovKSREASolverImproveOn"; }

private:
  KivKSREASolverI* eaSolver_;
};

// Runs its goal, unless improvements are not wanted while the population fills: then the goal is
// dropped for good the first time it runs during the filling.
class ZovKSREASolverUnlessInitializingI : public ZovKSRGoalI {
public:
  ZovKSREASolverUnlessInitializingI(KivCPI* solver, KivKSREASolverI* eaSolver, ZovKSRGoalI* goal);
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ZovKSREASolverUnlessInitializing"; }

private:
  KivCPI* solver_;
  KivKSREASolverI* eaSolver_;
  ZovKSRGoalI* goal_;
};

// The makers, on the solver heap of the CP solver's manager (the entry goal's maker, ZovDefaultEAGoal,
// is declared with the default search that calls it: zovp/search/default_search.h).
ZovKSRGoalI* ZovsSetTimeNetPositiveCycleDetection(KivCPI* solver, std::int64_t flag);
ZovKSRGoalI* ZovKSREASolverGoal(KivCPI* solver, KivKSREASolverI* eaSolver);
ZovKSRGoalI* ZovKSREASolverNextGeneration(KivCPI* solver, KivKSREASolverI* eaSolver);
ZovKSRGoalI* ZovKSREASolverContinueLoop(KivCPI* solver, KivKSREASolverI* eaSolver, ZovKSRGoalI* loop);
ZovKSRGoalI* ZovKSREASolverRestoreBestSolution(KivCPI* solver, KivKSREASolverI* eaSolver);
ZovKSRGoalI* ZovKSREASolverImproveOn(KivCPI* solver, KivKSREASolverI* eaSolver);
ZovKSRGoalI* ZovKSREASolverUnlessInitializing(KivCPI* solver, KivKSREASolverI* eaSolver, ZovKSRGoalI* goal);
